/*
 * Checks how a mesh is created, locked, given an attribute table and cloned, by looking at the
 * device buffers behind it. A lock hands out the mesh's contents, and the matching unlock sends
 * changes to the device buffer; the recording buffers count those uploads and keep the last range.
 * Buffers and devices obtained from a mesh carry their own reference, so the tests release them
 * separately from the mesh.
 */
#include <gmock/gmock.h>

#include "platform/testing/device/recording_resources.h"
#include "tests/platform/d3dx/mesh/mesh_fixtures.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST_F(MeshTest, CreateChoosesIndexSizeAndPoolFromOptions) {
  struct Case {
    DWORD options;
    D3DFORMAT indexFormat;
    D3DPOOL pool;
    DWORD usage;
  };
  const Case cases[] = {
      {D3DXMESH_MANAGED, D3DFMT_INDEX16, D3DPOOL_MANAGED, 0},
      {D3DXMESH_MANAGED | D3DXMESH_32BIT, D3DFMT_INDEX32, D3DPOOL_MANAGED, 0},
      {D3DXMESH_SYSTEMMEM, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, 0},
      {0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, 0},
      {D3DXMESH_WRITEONLY | D3DXMESH_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC},
  };
  for (const Case& c : cases) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(2, 4, c.options, SceneFvf, device_, &mesh), S_OK);
    EXPECT_EQ(mesh->GetNumFaces(), 2u);
    EXPECT_EQ(mesh->GetNumVertices(), 4u);
    EXPECT_EQ(mesh->GetFVF(), SceneFvf);
    EXPECT_EQ(mesh->GetOptions(), c.options);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(mesh->GetIndexBuffer(&ib), S_OK);
    D3DINDEXBUFFER_DESC ibDesc;
    ib->GetDesc(&ibDesc);
    EXPECT_EQ(ibDesc.Format, c.indexFormat);
    // Two faces make 6 indices: 24 bytes with 32-bit indices, 12 with 16-bit ones.
    EXPECT_EQ(ibDesc.Size, 6u * (c.indexFormat == D3DFMT_INDEX32 ? 4 : 2));
    EXPECT_EQ(ibDesc.Pool, c.pool);
    EXPECT_EQ(ibDesc.Usage, c.usage);
    ib->Release();
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(mesh->GetVertexBuffer(&vb), S_OK);
    D3DVERTEXBUFFER_DESC vbDesc;
    vb->GetDesc(&vbDesc);
    EXPECT_EQ(vbDesc.Size, 4u * 32);
    EXPECT_EQ(vbDesc.FVF, SceneFvf);
    EXPECT_EQ(vbDesc.Pool, c.pool);
    vb->Release();
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(mesh->GetDevice(&device), S_OK);
    EXPECT_EQ(device, device_);
    device->Release();
    EXPECT_TRUE(ReadAttributeTable(mesh).empty());
    mesh->Release();
  }
}

TEST_F(MeshTest, CreateRefusesWhatCannotBeAMesh) {
  struct Case {
    const char* what;
    DWORD faces, vertices, options, fvf;
  };
  // 16-bit indices reach 0 to 65535, so 65537 vertices are one too many while 65536 pass below.
  // The large face count needs 0x60000000 * 3 * 4 = 0x480000000 bytes; cut to 32 bits that would
  // be 0x80000000, a plausible size, so the product has to be checked in wider arithmetic.
  const Case cases[] = {
      {"no faces", 0, 3, D3DXMESH_MANAGED, SceneFvf},
      {"no vertices", 1, 0, D3DXMESH_MANAGED, SceneFvf},
      {"no position", 1, 3, D3DXMESH_MANAGED, D3DFVF_NORMAL},
      {"too many vertices for 16-bit indices", 1, 65537, D3DXMESH_MANAGED, SceneFvf},
      {"index buffer beyond 4 GiB", 0x60000000u, 3, D3DXMESH_MANAGED | D3DXMESH_32BIT, SceneFvf},
  };
  for (const Case& c : cases) {
    // A non-null start value proves that a refused call writes null to the output instead of
    // leaving it alone.
    ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
    EXPECT_EQ(D3DXCreateMeshFVF(c.faces, c.vertices, c.options, c.fvf, device_, &mesh), D3DERR_INVALIDCALL) << c.what;
    EXPECT_EQ(mesh, nullptr) << c.what;
  }
  ID3DXMesh* mesh = nullptr;
  EXPECT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, SceneFvf, nullptr, &mesh), D3DERR_INVALIDCALL);
  ASSERT_EQ(D3DXCreateMeshFVF(1, 65536, D3DXMESH_MANAGED, SceneFvf, device_, &mesh), S_OK)
      << "65536 vertices are the most 16-bit indices reach";
  mesh->Release();
  ASSERT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_MANAGED | D3DXMESH_32BIT, SceneFvf, device_, &mesh), S_OK);
  mesh->Release();
}

TEST_F(MeshTest, DeviceFailuresReachTheCaller) {
  for (const char* method : {"CreateVertexBuffer", "CreateIndexBuffer"}) {
    device_->InjectFailure(method, E_OUTOFMEMORY);
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, SceneFvf, device_, &mesh), E_OUTOFMEMORY) << method;
    EXPECT_EQ(mesh, nullptr);
  }
}

TEST_F(MeshTest, UnlockCopiesContentsToTheDeviceBuffers) {
  for (DWORD options : {DWORD{D3DXMESH_MANAGED}, D3DXMESH_MANAGED | D3DXMESH_32BIT}) {
    ID3DXMesh* mesh =
        MakeMesh(device_, std::vector<SceneVertex>{At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)}, {0, 2, 1}, {}, options);
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    mesh->GetVertexBuffer(&vb);
    mesh->GetIndexBuffer(&ib);
    // The casts hold because device_ is a recording device and creates buffers of these types.
    auto* recordedVb = static_cast<RecordingVertexBuffer*>(vb);
    auto* recordedIb = static_cast<RecordingIndexBuffer*>(ib);
    float x;
    // A vertex is 32 bytes, so offset 32 is the x of vertex 1.
    std::memcpy(&x, recordedVb->Contents().data() + 32, 4);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(recordedIb->IndexAt(1), 2u);
    EXPECT_EQ(recordedIb->IndexAt(2), 1u);

    // Read-only locks leave the device buffers alone.
    UINT vbUploads = recordedVb->UnlockCount();
    void* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    mesh->UnlockVertexBuffer();
    EXPECT_EQ(recordedVb->UnlockCount(), vbUploads);
    // The lock above is already closed, and the other two were never opened here: an unlock
    // without a lock is an error, not a no-op.
    EXPECT_EQ(mesh->UnlockVertexBuffer(), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->UnlockIndexBuffer(), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->UnlockAttributeBuffer(), D3DERR_INVALIDCALL);
    vb->Release();
    ib->Release();
    mesh->Release();
  }
}

TEST_F(MeshTest, UnlockUploadsOnlyWhatChanged) {
  for (DWORD options : {DWORD{D3DXMESH_MANAGED}, D3DXMESH_MANAGED | D3DXMESH_32BIT}) {
    const UINT indexSize = (options & D3DXMESH_32BIT) ? 4 : 2;
    ID3DXMesh* mesh = MakeMesh(device_, std::vector<SceneVertex>{At(0, 0, 0), At(1, 0, 0), At(0, 1, 0), At(1, 1, 0)},
                               {0, 2, 1, 1, 2, 3}, {}, options);
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    mesh->GetVertexBuffer(&vb);
    mesh->GetIndexBuffer(&ib);
    auto* recordedVb = static_cast<RecordingVertexBuffer*>(vb);
    auto* recordedIb = static_cast<RecordingIndexBuffer*>(ib);

    // One coordinate of vertex 2 changes: only that vertex goes to the device.
    SceneVertex* vertices = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    vertices[2].y = 5.0f;
    // Taken while the lock is open, so the difference of one below is the upload made by this
    // unlock.
    UINT vbUploads = recordedVb->UnlockCount();
    ASSERT_EQ(mesh->UnlockVertexBuffer(), S_OK);
    EXPECT_EQ(recordedVb->UnlockCount(), vbUploads + 1);
    // Offset 64 and size 32: the whole vertex is sent although 4 bytes of it changed. Its y is at
    // 64 + 4.
    EXPECT_EQ(recordedVb->LastLockOffset(), 2 * sizeof(SceneVertex));
    EXPECT_EQ(recordedVb->LastLockSize(), sizeof(SceneVertex));
    float y;
    std::memcpy(&y, recordedVb->Contents().data() + 2 * sizeof(SceneVertex) + 4, 4);
    EXPECT_EQ(y, 5.0f);

    // Indices 1 and 4 change (faces 0 and 1): the span from the first to the last changed index is sent.
    void* indices = nullptr;
    mesh->LockIndexBuffer(0, &indices);
    if (indexSize == 4) {
      static_cast<UINT*>(indices)[1] = 3;
      static_cast<UINT*>(indices)[4] = 0;
    } else {
      static_cast<WORD*>(indices)[1] = 3;
      static_cast<WORD*>(indices)[4] = 0;
    }
    ASSERT_EQ(mesh->UnlockIndexBuffer(), S_OK);
    // Indices 1 to 4 are four entries, so indices 2 and 3 travel along unchanged. With 16-bit
    // indices that is offset 2 and 8 bytes, with 32-bit ones offset 4 and 16 bytes.
    EXPECT_EQ(recordedIb->LastLockOffset(), 1 * indexSize);
    EXPECT_EQ(recordedIb->LastLockSize(), 4 * indexSize);
    EXPECT_EQ(recordedIb->IndexAt(1), 3u);
    EXPECT_EQ(recordedIb->IndexAt(4), 0u);

    // A write lock that changes nothing, and a read-only lock nested around a write, upload nothing more
    // than the write's change.
    UINT ibUploads = recordedIb->UnlockCount();
    mesh->LockIndexBuffer(0, &indices);
    ASSERT_EQ(mesh->UnlockIndexBuffer(), S_OK);
    EXPECT_EQ(recordedIb->UnlockCount(), ibUploads);
    vbUploads = recordedVb->UnlockCount();
    void* outer = nullptr;
    // Locks nest, and each needs its own unlock. The first unlock leaves one lock open, so the
    // change to vertex 0 waits; the second sends it, although the outer lock was read-only. The
    // flags of one lock must therefore not decide for the other.
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &outer);
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    vertices[0].x = -1.0f;
    mesh->UnlockVertexBuffer();
    EXPECT_EQ(recordedVb->UnlockCount(), vbUploads) << "nothing is sent while a lock is still held";
    mesh->UnlockVertexBuffer();
    EXPECT_EQ(recordedVb->UnlockCount(), vbUploads + 1);
    EXPECT_EQ(recordedVb->LastLockOffset(), 0u);
    EXPECT_EQ(recordedVb->LastLockSize(), sizeof(SceneVertex));
    vb->Release();
    ib->Release();
    mesh->Release();
  }
}

TEST_F(MeshTest, AttributeTableIsSetCheckedAndDroppedByWritingIds) {
  Grid grid = MakeGrid(2);  // 8 faces, 9 vertices
  ID3DXMesh* mesh = MakeMesh(device_, grid.vertices, grid.indices);
  const D3DXATTRIBUTERANGE table[] = {{0, 0, 4, 0, 9}, {1, 4, 4, 0, 9}};
  ASSERT_EQ(mesh->SetAttributeTable(table, 2), S_OK);
  auto got = ReadAttributeTable(mesh);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].FaceStart, 4u);
  // The count passed in limits the copy: the table has two entries, but there is room for one.
  DWORD one = 1;
  D3DXATTRIBUTERANGE first;
  ASSERT_EQ(mesh->GetAttributeTable(&first, &one), S_OK);
  EXPECT_EQ(first.FaceCount, 4u);

  // Entries are id, first face, face count, first vertex, vertex count. The first table ends at 6
  // + 3 = 9 of 8 faces, the second at 1 + 9 = 10 of 9 vertices.
  const D3DXATTRIBUTERANGE beyondFaces[] = {{0, 6, 3, 0, 9}};
  const D3DXATTRIBUTERANGE beyondVertices[] = {{0, 0, 8, 1, 9}};
  EXPECT_EQ(mesh->SetAttributeTable(beyondFaces, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(mesh->SetAttributeTable(beyondVertices, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(ReadAttributeTable(mesh).size(), 2u) << "a refused table leaves the old one";

  DWORD* ids = nullptr;
  mesh->LockAttributeBuffer(D3DLOCK_READONLY, &ids);
  mesh->UnlockAttributeBuffer();
  EXPECT_EQ(ReadAttributeTable(mesh).size(), 2u);
  // No id is written, yet the table goes: opening the lock for writing is enough, since the ids
  // may then no longer match the ranges. The read-only lock above keeps it.
  mesh->LockAttributeBuffer(0, &ids);
  mesh->UnlockAttributeBuffer();
  EXPECT_TRUE(ReadAttributeTable(mesh).empty());
  mesh->Release();
}

TEST_F(MeshTest, CloneConvertsFormatAndIndexSize) {
  ID3DXMesh* mesh =
      MakeMesh(device_, std::vector<SceneVertex>{At(0, 0, 0, 0.5f, 0.25f), At(1, 0, 0), At(0, 1, 0)}, {0, 2, 1}, {7});
  ID3DXMesh* clone = nullptr;
  // The clone drops the normal, so each element has to be found by its own offset: the texture
  // coordinate moves from byte 24 to byte 12, and the vertex shrinks from 32 to 12 + 8 = 20 bytes.
  ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED | D3DXMESH_32BIT, D3DFVF_XYZ | D3DFVF_TEX1, device_, &clone), S_OK);
  EXPECT_EQ(clone->GetNumBytesPerVertex(), 20u);
  EXPECT_THAT(ReadIndices(clone), ElementsAre(0u, 2u, 1u));
  EXPECT_THAT(ReadAttributes(clone), ElementsAre(7u));
  // Must match the clone's format field for field, because the vertex data is read as an array of
  // this type.
  struct PositionUv {
    float x, y, z, u, v;
  };
  auto vertices = ReadVertices<PositionUv>(clone);
  EXPECT_EQ(vertices[1].x, 1.0f);
  EXPECT_EQ(vertices[0].u, 0.5f);
  EXPECT_EQ(vertices[0].v, 0.25f);
  clone->Release();
  mesh->Release();
}

}  // namespace

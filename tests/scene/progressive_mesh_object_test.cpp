// ProgressiveMeshObject and MeshInstance on the recording device, with .x files written by the tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/device/recording_device.h"
#include "scene/mesh_instance.h"
#include "scene/progressive_mesh_object.h"
#include "tests/platform/d3dx/pmesh/test_meshes.h"

namespace {

// Position (12 bytes), normal (12) and one pair of texture coordinates (8) make 32 bytes a vertex,
// the stride that the byte counts below rely on.
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// The caller owns the one reference on the returned device. The scene is opened here and stays
// open, so a test can draw at once.
RecordingDevice* NewDevice() {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 64;
  pp.BackBufferHeight = 64;
  pp.Windowed = TRUE;
  auto* device = new RecordingDevice(nullptr, D3DCAPS9{}, pp, nullptr, 0);
  device->BeginScene();
  return device;
}

// A text .x file: a quad of two faces, face 0 with material 0 (red, texture "Red.png"), face 1 with
// material 1 (green, no texture).
std::string WriteTwoMaterialFile() {
  // The 2 passed to mkstemps is the length of the ".x" suffix it must keep. It replaces the six
  // X's in place, so path holds the real file name afterwards.
  char path[] = "/tmp/lod_pmo_XXXXXX.x";
  const int fd = mkstemps(path, 2);
  EXPECT_GE(fd, 0);
  const char* text =
      "xof 0303txt 0032\n"
      "Mesh quad {\n 4;\n 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;;\n"
      " 2;\n 3;0,2,1;, 3;0,3,2;;\n"
      " MeshMaterialList {\n  2;\n  2;\n  0,\n  1;;\n"
      "  Material { 1.0;0.0;0.0;1.0;; 8.0; 0.5;0.5;0.5;; 0.0;0.0;0.0;; TextureFilename { \"Red.png\"; } }\n"
      "  Material { 0.0;1.0;0.0;1.0;; 8.0; 0.5;0.5;0.5;; 0.0;0.0;0.0;; }\n"
      " }\n"
      " MeshTextureCoords {\n  4;\n  0.0;0.0;, 1.0;0.0;, 1.0;1.0;, 0.0;1.0;;\n }\n"
      "}\n";
  EXPECT_EQ(write(fd, text, std::strlen(text)), ssize_t(std::strlen(text)));
  close(fd);
  // The file stays on disk after the descriptor is closed. Removing it is left to whoever keeps
  // the path, which is why tests go through TwoMaterialFile.
  return path;
}

// Gives each test a new recording device and an empty object, and checks at the end that no device
// resource outlives them. Tests may also use local objects, because those are destroyed before
// TearDown counts.
class ProgressiveMeshObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { device_ = NewDevice(); }
  // The order matters. Deleting the object drops its references, unbinding the stream, indices and
  // texture drops those a draw may have left on the device, and only then can the live count be 0.
  // The device itself must last until after the count.
  void TearDown() override {
    delete object_;
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetIndices(nullptr);
    device_->SetTexture(0, nullptr);
    EXPECT_EQ(device_->LiveResourceCount(), 0u) << "a resource leaked";
    device_->Release();
    for (const std::string& f : files_) std::remove(f.c_str());
  }
  // Notes the path so that TearDown removes the file. Each call writes a new file, so two loads in
  // one test read different paths.
  std::string TwoMaterialFile() {
    files_.push_back(WriteTwoMaterialFile());
    return files_.back();
  }
  // Build data of a mesh in the scene files' format.
  void Fill(const pm_test::Mesh& m, DWORD indexSize = 2) {
    // The format goes first: the appends below pass only counts and raw pointers, so the object
    // must already know the vertex stride and the index size.
    object_->SetVertexFormat(kFvf, indexSize);
    ASSERT_EQ(object_->AppendVertices(DWORD(m.vertices.size()), m.vertices.data()), 0);
    // The mesh holds 4-byte indices. The 2-byte copy is made whatever the size asked for, and must
    // live until the last AppendFaces has read from it. It holds the same values only up to 65535.
    std::vector<uint16_t> narrow(m.indices.begin(), m.indices.end());
    const void* indices = indexSize == 2 ? static_cast<const void*>(narrow.data()) : m.indices.data();
    // One AppendFaces per run of equal attribute ids, as the scene builder appends surface by surface.
    DWORD start = 0;
    // The loop runs one past the last face so that the final run is appended too, and the count is
    // tested first so that attributes[f] is not read out of range. With ids {0, 0, 1}, f = 2
    // appends faces 0 and 1 with id 0, and f = 3 appends face 2 with id 1.
    for (DWORD f = 1; f <= m.FaceCount(); ++f) {
      if (f == m.FaceCount() || m.attributes[f] != m.attributes[start]) {
        const BYTE* at = static_cast<const BYTE*>(indices) + size_t(start) * 3 * indexSize;
        // AppendFaces answers with the index of the first face it added. That equals start only if
        // the object had no faces before, so Fill needs an object without build data.
        ASSERT_EQ(object_->AppendFaces(f - start, at, m.attributes[start]), long(start));
        start = f;
      }
    }
  }

  RecordingDevice* device_ = nullptr;
  // A plain pointer, so that a test can delete the object and put a new one in its place. TearDown
  // deletes whichever one is there last.
  ProgressiveMeshObject* object_ = new ProgressiveMeshObject;
  std::vector<std::string> files_;
};

// This hook and the next only give SetHook something to accept or refuse. No test loads a file
// while either is registered, so neither body runs.
IDirect3DTexture9* NoTexture(void*, const char*) { return nullptr; }
DWORD Identity(void*, const char*, const D3DMATERIAL9*, const D3DXEFFECTINSTANCE*) { return 0; }

TEST_F(ProgressiveMeshObjectTest, SetHookRefusesUnknownKindsAndHooksAfterTheMaterialTable) {
  // Kinds 0 to 2 are known, and 3 and -1 lie just outside on either side. Once the material table
  // exists a function is refused, but a null one, which takes a hook away, is still accepted.
  const struct {
    int kind;
    bool withFunction;
    bool tableExists;
    bool accepted;
  } cases[] = {{3, true, false, false}, {-1, true, false, false}, {0, true, false, true}, {2, true, false, true},
               {0, false, true, true},  {1, false, true, true},   {2, false, true, true}, {2, true, true, false},
               {0, true, true, false}};
  for (const auto& c : cases) {
    ProgressiveMeshObject o;
    // Appending entries creates the table without the need to load a file. The result 0 is the
    // index of the first new entry.
    if (c.tableExists) {
      ASSERT_EQ(o.AppendSubsetMaterials(2), 0);
    }
    // One function serves for every kind, since only the answer of SetHook is tested and the hook
    // is not called.
    EXPECT_EQ(o.SetHook(c.kind, c.withFunction ? MeshHookOf(&NoTexture) : nullptr, this), c.accepted)
        << "kind " << c.kind << " function " << c.withFunction << " table " << c.tableExists;
  }
}

TEST_F(ProgressiveMeshObjectTest, BuildDataGrowsInStepsOfOneHundred) {
  // Capacity is the count rounded up to a multiple of 100. 250 gives 300; 100 fits exactly and
  // stays at 100, and one more makes it 200; 99 + 2 = 101 also needs 200. Appending nothing to an
  // empty object allocates nothing.
  const struct {
    DWORD first, second;
    DWORD capacityAfterFirst, capacityAfterSecond;
  } cases[] = {{1, 0, 100, 100}, {250, 0, 300, 300}, {100, 1, 100, 200}, {99, 2, 100, 200}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    ProgressiveMeshObject o;
    o.SetVertexFormat(kFvf, 2);
    // With null data the append only makes room and raises the count, for the caller to fill in
    // later. The result is the index of the first new vertex, so the second call returns c.first
    // even when it adds none.
    EXPECT_EQ(o.AppendVertices(c.first, nullptr), 0);
    EXPECT_EQ(o.VertexCapacity(), c.capacityAfterFirst);
    EXPECT_EQ(o.AppendVertices(c.second, nullptr), long(c.first));
    EXPECT_EQ(o.VertexCapacity(), c.capacityAfterSecond);
    EXPECT_EQ(o.VertexCount(), c.first + c.second);
    EXPECT_EQ(o.AppendFaces(c.first, nullptr, 7), 0);
    EXPECT_EQ(o.FaceCapacity(), c.capacityAfterFirst);
    EXPECT_EQ(o.AppendFaces(c.second, nullptr, 8), long(c.first));
    EXPECT_EQ(o.FaceCapacity(), c.capacityAfterSecond);
  }
  // Vertices written in place survive growth.
  ProgressiveMeshObject o;
  o.SetVertexFormat(kFvf, 2);
  o.AppendVertices(3, nullptr);
  // 3 * 32 bytes are the three vertices at the stride of kFvf.
  std::memset(o.VertexData(), 0x5A, 3 * 32);
  // 203 vertices do not fit the first 100, so the buffer has to grow. VertexData is asked again
  // afterwards because growing may move it.
  o.AppendVertices(200, nullptr);
  for (int i = 0; i < 3 * 32; ++i) ASSERT_EQ(o.VertexData()[i], 0x5A);
  EXPECT_EQ(o.AppendSubsetMaterials(2), 0);
  // The second append returns 2, the index after the entries already there. The checks below read
  // the last of the five to show that new entries start zeroed.
  EXPECT_EQ(o.AppendSubsetMaterials(3), 2);
  EXPECT_EQ(o.SubsetCount(), 5u);
  EXPECT_EQ(o.SubsetMaterials()[4].texture, nullptr);
  EXPECT_EQ(o.SubsetMaterials()[4].material.Diffuse.r, 0.0f);
}

TEST_F(ProgressiveMeshObjectTest, BuildMeshChecksItsInputsAndHonoursTheIndexSize) {
  // The device is valid here and the build data is there in the next refusal, so each of the two
  // preconditions is tested alone.
  EXPECT_EQ(object_->BuildMesh(D3DXMESH_MANAGED, device_, true), D3DERR_INVALIDCALL) << "no build data";
  Fill(pm_test::Sphere(6, 8));
  EXPECT_EQ(object_->BuildMesh(D3DXMESH_MANAGED, nullptr, true), D3DERR_INVALIDCALL) << "no device";
  ASSERT_EQ(object_->BuildMesh(D3DXMESH_MANAGED, device_, false), S_OK);
  // The caller passes only D3DXMESH_MANAGED both times. The 32-bit option has to follow from the
  // index size given to SetVertexFormat.
  EXPECT_EQ(object_->Mesh()->GetOptions() & D3DXMESH_32BIT, 0u);
  EXPECT_NE(object_->VertexData(), nullptr) << "kept when not asked to free";
  // The build data was kept, and Fill needs an object without faces, so the 4-byte run starts from
  // a new one.
  delete object_;
  object_ = new ProgressiveMeshObject;
  Fill(pm_test::Sphere(6, 8), 4);
  ASSERT_EQ(object_->BuildMesh(D3DXMESH_MANAGED, device_, true), S_OK);
  EXPECT_EQ(object_->Mesh()->GetOptions() & D3DXMESH_32BIT, DWORD(D3DXMESH_32BIT));
  // Asked to free, the build removes the buffer and its capacity as well, so the face count below
  // can no longer come from the build data.
  EXPECT_EQ(object_->VertexData(), nullptr);
  EXPECT_EQ(object_->VertexCapacity(), 0u);
  EXPECT_EQ(object_->FaceCount(), pm_test::Sphere(6, 8).FaceCount()) << "answered by the plain mesh now";
}

TEST_F(ProgressiveMeshObjectTest, ThePreparationSequenceMakesAProgressiveMesh) {
  const pm_test::Mesh m = pm_test::Sphere(16, 24, 2);
  Fill(m);
  ASSERT_EQ(object_->BuildMesh(D3DXMESH_MANAGED, device_, true), S_OK);
  object_->WeldVertices(0, nullptr);
  object_->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);
  // 50 is the face count to simplify down to, and the final true lets the plain mesh go, so Mesh()
  // is null from here on.
  ASSERT_EQ(object_->GenerateProgressiveMesh(nullptr, nullptr, 50, D3DXMESHSIMP_FACE, true), S_OK);
  EXPECT_EQ(object_->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr), S_OK);
  EXPECT_EQ(object_->Mesh(), nullptr);
  // The full level still has every face of the source, so welding and optimizing lost none.
  EXPECT_EQ(object_->MaxFaces(), m.FaceCount());
  // The simplifier may be unable to reach the target exactly, so a result up to 20 faces above it
  // is accepted.
  EXPECT_GE(object_->MinFaces(), 50u);
  EXPECT_LE(object_->MinFaces(), 70u);
  // 0 lies below the lowest level and 100000 above the highest, and both must succeed and end
  // inside the range. Only a count within the range is an upper bound on the result, which may be
  // lower because collapsing one edge usually removes two faces.
  for (DWORD n : {0u, 100u, 400u, 100000u}) {
    ASSERT_EQ(object_->SetFaceCount(n), S_OK);
    EXPECT_LE(object_->MinFaces(), object_->FaceCount());
    EXPECT_LE(object_->FaceCount(), object_->MaxFaces());
    if (n >= object_->MinFaces() && n <= object_->MaxFaces()) {
      EXPECT_LE(object_->FaceCount(), n);
    }
    // The log is cleared for each level so that the sum below counts this level's triangles alone.
    // Subsets 0 and 1 together must draw every face of it.
    device_->ClearLog();
    object_->DrawSubset(0);
    object_->DrawSubset(1);
    DWORD drawn = 0;
    for (const RecordedDraw& d : device_->Draws()) drawn += d.primitiveCount;
    EXPECT_EQ(drawn, object_->FaceCount());
  }
  ID3DXBuffer* remap = nullptr;
  // Going to the lowest level makes FaceCount differ from MaxFaces, so the size check can tell
  // which of them the remap buffer follows. It holds 4 bytes per face of the highest level.
  object_->SetFaceCount(0);
  ASSERT_EQ(object_->Optimize(D3DXMESHOPT_VERTEXCACHE, &remap, nullptr), S_OK);
  EXPECT_EQ(remap->GetBufferSize(), object_->MaxFaces() * 4) << "room for every face whatever the level";
  remap->Release();
  EXPECT_EQ(object_->GenerateAdjacency(0.001f), S_OK);
  // Adjacency is three 4-byte neighbour indices for each face, 12 bytes, and covers the current
  // level only.
  EXPECT_EQ(object_->Adjacency()->GetBufferSize(), object_->FaceCount() * 12);
}

// The operations that return a result answer D3DERR_INVALIDCALL, while the draw calls return none
// and must leave the device untouched.
TEST_F(ProgressiveMeshObjectTest, WithoutAMeshOperationsAreRefusedAndDrawingDrawsNothing) {
  EXPECT_EQ(object_->SetFaceCount(10), D3DERR_INVALIDCALL);
  EXPECT_EQ(object_->GenerateAdjacency(0.001f), D3DERR_INVALIDCALL);
  EXPECT_EQ(object_->WeldVertices(0, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(object_->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(object_->GenerateProgressiveMesh(nullptr, nullptr, 50, D3DXMESHSIMP_FACE, true), D3DERR_INVALIDCALL);
  EXPECT_EQ(object_->Device(), nullptr);
  object_->DrawSubset(0);
  object_->DrawAllSubsets();
  EXPECT_TRUE(device_->Draws().empty());
  // A plain mesh without a progressive one: SetFaceCount still needs the progressive mesh.
  Fill(pm_test::Sphere(6, 8));
  ASSERT_EQ(object_->BuildMesh(D3DXMESH_MANAGED, device_, true), S_OK);
  EXPECT_EQ(object_->SetFaceCount(10), D3DERR_INVALIDCALL);
  // A plain mesh has a single level, so both limits are the same number.
  EXPECT_EQ(object_->MinFaces(), object_->MaxFaces());
}

// A Material in a .x file has no ambient colour, so the 1.0 in all four channels must come from
// the loader. The diffuse colours are checked too, to show that they are still those of the file.
TEST_F(ProgressiveMeshObjectTest, WithoutHooksEveryLoadedMaterialHasWhiteAmbient) {
  ASSERT_EQ(object_->LoadFromXFile(TwoMaterialFile().c_str(), D3DXMESH_MANAGED, device_), S_OK);
  ASSERT_EQ(object_->SubsetCount(), 2u);
  for (DWORD i = 0; i < 2; ++i) {
    const D3DCOLORVALUE a = object_->SubsetMaterials()[i].material.Ambient;
    EXPECT_EQ(a.r, 1.0f);
    EXPECT_EQ(a.g, 1.0f);
    EXPECT_EQ(a.b, 1.0f);
    EXPECT_EQ(a.a, 1.0f);
  }
  EXPECT_EQ(object_->SubsetMaterials()[0].material.Diffuse.r, 1.0f);
  EXPECT_EQ(object_->SubsetMaterials()[1].material.Diffuse.g, 1.0f);
  EXPECT_STREQ(object_->Name(), files_.back().c_str());
  // Loading without an attribute hook has created the material table, and from then on SetHook
  // takes no function.
  EXPECT_FALSE(object_->SetHook(AttributeHook, MeshHookOf(&Identity), nullptr)) << "the table exists now";

  // Drawing sets the entry's material and texture before the draw.
  device_->ClearLog();
  object_->DrawSubset(1);
  const std::vector<std::string> calls = device_->CallTexts();
  ASSERT_FALSE(calls.empty());
  // rfind at position 0 tests for a prefix, since the logged text goes on after the name. The
  // texture call must come second and pass null, because material 1 names no texture, and so
  // clears whatever was bound before.
  EXPECT_EQ(calls[0].rfind("SetMaterial", 0), 0u) << calls[0];
  EXPECT_EQ(calls[1], "SetTexture(0, null)");
  EXPECT_EQ(device_->Draws().size(), 1u);
}

// The context handed to the two hooks below. ids has no initial value, so a test that registers
// MapIds must set both entries first; tests of the texture hook leave them unset.
struct HookLog {
  std::vector<std::string> textures;
  DWORD ids[2];
};
// A material without a texture reaches the hook with a null name. It is logged as "(none)" because
// a std::string cannot be made from null.
IDirect3DTexture9* LogTexture(void* context, const char* name) {
  static_cast<HookLog*>(context)->textures.push_back(name ? name : "(none)");
  return nullptr;
}
DWORD MapIds(void* context, const char*, const D3DMATERIAL9* material, const D3DXEFFECTINSTANCE*) {
  const HookLog* log = static_cast<const HookLog*>(context);
  return material->Diffuse.r == 1.0f ? log->ids[0] : log->ids[1];
}

TEST_F(ProgressiveMeshObjectTest, TheTextureHookSeesEachMaterialsTextureName) {
  HookLog log;
  ASSERT_TRUE(object_->SetHook(TextureHook, MeshHookOf(&LogTexture), &log));
  ASSERT_EQ(object_->LoadFromXFile(TwoMaterialFile().c_str(), D3DXMESH_MANAGED, device_), S_OK);
  // The hook runs once per material, in file order, and also for the one without a texture.
  EXPECT_EQ(log.textures, (std::vector<std::string>{"Red.png", "(none)"}));
}

// The context is the texture itself. It is handed out without another reference, so any extra one
// counted in the test was taken by the entry.
IDirect3DTexture9* TextureForNamed(void* context, const char* name) {
  return name != nullptr ? static_cast<IDirect3DTexture9*>(context) : nullptr;
}

TEST_F(ProgressiveMeshObjectTest, EntriesHoldTheirOwnReferenceToTheHooksTexture) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), S_OK);
  ASSERT_TRUE(object_->SetHook(TextureHook, MeshHookOf(&TextureForNamed), texture));
  ASSERT_EQ(object_->LoadFromXFile(TwoMaterialFile().c_str(), D3DXMESH_MANAGED, device_), S_OK);
  EXPECT_EQ(object_->SubsetMaterials()[0].texture, texture);
  EXPECT_EQ(object_->SubsetMaterials()[1].texture, nullptr);
  // AddRef returns the new count: 1 from CreateTexture, 1 from the entry of the red material and 1
  // from this call. The green material's entry is null and adds nothing.
  EXPECT_EQ(texture->AddRef(), 3u) << "the caller's, the entry's and this one";
  texture->Release();
  object_->Reset();
  EXPECT_EQ(texture->Release(), 0u) << "the entry let its reference go";
}

TEST_F(ProgressiveMeshObjectTest, TheAttributeHookRemapsIdsAndTouchesNothingWhenTheyStay) {
  // {5, 3} changes both ids and {0, 1} changes none. {1, 0} swaps them, which fails if ids are
  // rewritten one after the other: 0 becomes 1, then every 1 becomes 0 and both faces end with the
  // same id.
  const struct {
    DWORD first, second;
  } cases[] = {{5, 3}, {0, 1}, {1, 0}};
  for (const auto& c : cases) {
    HookLog log;
    log.ids[0] = c.first;
    log.ids[1] = c.second;
    ProgressiveMeshObject o;
    ASSERT_TRUE(o.SetHook(AttributeHook, MeshHookOf(&MapIds), &log));
    ASSERT_EQ(o.LoadFromXFile(TwoMaterialFile().c_str(), D3DXMESH_MANAGED, device_), S_OK);
    // With an attribute hook the load makes no material table; the ids in the mesh are its result.
    EXPECT_EQ(o.SubsetMaterials(), nullptr);
    DWORD* ids = nullptr;
    ASSERT_EQ(o.Mesh()->LockAttributeBuffer(D3DLOCK_READONLY, &ids), S_OK);
    // Copied out because the pointer is good only while the buffer is locked.
    std::vector<DWORD> got(ids, ids + o.Mesh()->GetNumFaces());
    o.Mesh()->UnlockAttributeBuffer();
    // Sorting makes the comparison independent of the order in which the loaded mesh keeps its
    // faces.
    std::sort(got.begin(), got.end());
    std::vector<DWORD> expected = {c.first, c.second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
}

TEST_F(ProgressiveMeshObjectTest, HooksSurviveResetAndLoading) {
  HookLog log;
  ASSERT_TRUE(object_->SetHook(TextureHook, MeshHookOf(&LogTexture), &log));
  // A reset before anything is loaded must keep the hook too. The one after the first load must
  // also empty the object, leaving an empty name and not a null one.
  object_->Reset();
  ASSERT_EQ(object_->LoadFromXFile(TwoMaterialFile().c_str(), D3DXMESH_MANAGED, device_), S_OK);
  object_->Reset();
  EXPECT_EQ(object_->SubsetMaterials(), nullptr);
  EXPECT_EQ(object_->Mesh(), nullptr);
  EXPECT_STREQ(object_->Name(), "");
  ASSERT_EQ(object_->LoadFromXFile(TwoMaterialFile().c_str(), D3DXMESH_MANAGED, device_), S_OK);
  // Two loads of a file with two materials give four calls.
  EXPECT_EQ(log.textures.size(), 4u) << "the hook ran for both loads";
}

TEST_F(ProgressiveMeshObjectTest, BadPathsAreRefused) {
  EXPECT_EQ(object_->LoadFromXFile(nullptr, D3DXMESH_MANAGED, device_), D3DERR_INVALIDCALL);
  EXPECT_EQ(object_->LoadFromXFile("x.x", D3DXMESH_MANAGED, nullptr), D3DERR_INVALIDCALL);
  // A path that does not fit the name is refused before the loaded mesh is let go.
  const std::string loaded = TwoMaterialFile();
  ASSERT_EQ(object_->LoadFromXFile(loaded.c_str(), D3DXMESH_MANAGED, device_), S_OK);
  // The name has room for 260 characters with its terminator, so 260 is the first length that does
  // not fit. 300 is well beyond.
  for (const size_t length : {size_t(260), size_t(300)}) {
    const std::string longPath(length, 'a');
    EXPECT_EQ(object_->LoadFromXFile(longPath.c_str(), D3DXMESH_MANAGED, device_), D3DERR_INVALIDCALL) << length;
    EXPECT_NE(object_->Mesh(), nullptr);
    EXPECT_STREQ(object_->Name(), loaded.c_str());
  }
  // No such file exists, so this load fails as well, but with another error. That shows the path
  // got past the length check.
  EXPECT_NE(object_->LoadFromXFile(std::string(259, 'a').c_str(), D3DXMESH_MANAGED, device_), D3DERR_INVALIDCALL)
      << "259 characters fit";
  EXPECT_TRUE(FAILED(object_->LoadFromXFile("/nonexistent/file.x", D3DXMESH_MANAGED, device_)));
  // A load that gets past the argument checks lets the earlier mesh go even when it fails, unlike
  // the refused paths above.
  EXPECT_EQ(object_->Mesh(), nullptr);
}

// An effect with two passes that counts its Begin calls. It starts with the creator's one
// reference.
class CountingEffect : public RefCounted<ID3DXEffect> {
 public:
  // The pass count is written even when Begin fails, so a caller that looked at the count and not
  // at the result would draw.
  HRESULT Begin(UINT* passes, DWORD) override {
    ++begins;
    *passes = 2;
    return failBegin ? E_FAIL : S_OK;
  }
  HRESULT BeginPass(UINT) override { return S_OK; }
  HRESULT EndPass() override { return S_OK; }
  HRESULT End() override { return S_OK; }
  int begins = 0;
  bool failBegin = false;
};

ID3DXEffect* GiveEffect(void* context, const D3DXEFFECTINSTANCE*) { return static_cast<ID3DXEffect*>(context); }

TEST_F(ProgressiveMeshObjectTest, AnEffectDrawsOncePerPassAndAFailedBeginDrawsNothing) {
  for (bool fail : {false, true}) {
    auto* effect = new CountingEffect;
    effect->failBegin = fail;
    ProgressiveMeshObject o;
    // The cast comes before the conversion to void* because GiveEffect casts back to ID3DXEffect*.
    // The address that goes in must be that of the base, which can differ from that of the whole
    // object.
    ASSERT_TRUE(o.SetHook(EffectHook, MeshHookOf(&GiveEffect), static_cast<ID3DXEffect*>(effect)));
    ASSERT_EQ(o.LoadFromXFile(TwoMaterialFile().c_str(), D3DXMESH_MANAGED, device_), S_OK);
    // One reference from new and one for each of the two entries.
    EXPECT_EQ(effect->RefCount(), 3u) << "each entry took its own reference";
    device_->ClearLog();
    o.DrawAllSubsets();
    // Two subsets of two passes give four draws. Begin is counted twice in both runs, so a failure
    // in the first subset does not keep the second from being tried.
    EXPECT_EQ(device_->Draws().size(), fail ? 0u : 4u);
    EXPECT_EQ(effect->begins, 2);
    o.Reset();
    EXPECT_EQ(effect->RefCount(), 1u);
    // Gives up the creator's reference, the only one left after Reset.
    effect->Release();
  }
}

TEST_F(ProgressiveMeshObjectTest, SubsetEntriesCanBeAddedAfterALoadThatUsedTheAttributeHook) {
  HookLog log;
  log.ids[0] = 0;
  log.ids[1] = 1;
  ASSERT_TRUE(object_->SetHook(AttributeHook, MeshHookOf(&MapIds), &log));
  ASSERT_EQ(object_->LoadFromXFile(TwoMaterialFile().c_str(), D3DXMESH_MANAGED, device_), S_OK);
  // The load counts two subsets although the attribute hook left no table for them.
  ASSERT_EQ(object_->SubsetCount(), 2u);
  ASSERT_EQ(object_->SubsetMaterials(), nullptr);
  // The new entry gets index 2, after the two counted subsets. The table made now must cover all
  // three, with the first two zeroed as well, which the loop below checks.
  EXPECT_EQ(object_->AppendSubsetMaterials(1), 2);
  ASSERT_NE(object_->SubsetMaterials(), nullptr);
  for (DWORD i = 0; i < 3; ++i) {
    EXPECT_EQ(object_->SubsetMaterials()[i].texture, nullptr);
    EXPECT_EQ(object_->SubsetMaterials()[i].material.Diffuse.g, 0.0f);
  }
}

TEST_F(ProgressiveMeshObjectTest, RebuildingDropsTheAdjacencyOfTheOldMesh) {
  const pm_test::Mesh small = pm_test::Sphere(6, 8);
  Fill(small);
  // The build data is kept so that more can be appended to it and a larger mesh built from the
  // same object.
  ASSERT_EQ(object_->BuildMesh(D3DXMESH_MANAGED, device_, false), S_OK);
  ASSERT_EQ(object_->GenerateAdjacency(0.001f), S_OK);
  std::vector<uint16_t> more(small.indices.begin(), small.indices.end());
  // Indices count from the start of the whole vertex buffer. The second copy of the sphere follows
  // the first, so each of its indices moves up by the first copy's vertex count.
  for (uint16_t& i : more) i = uint16_t(i + small.vertices.size());
  ASSERT_GE(object_->AppendVertices(DWORD(small.vertices.size()), small.vertices.data()), 0);
  ASSERT_GE(object_->AppendFaces(small.FaceCount(), more.data(), 0), 0);
  ASSERT_EQ(object_->BuildMesh(D3DXMESH_MANAGED, device_, true), S_OK);
  ASSERT_EQ(object_->FaceCount(), 2 * small.FaceCount());
  // Having no adjacency and having a new one are both fine. One left from the first build would
  // have half the size needed, as the face count has doubled.
  if (object_->Adjacency() != nullptr) {
    EXPECT_EQ(object_->Adjacency()->GetBufferSize(), object_->FaceCount() * 12);
  }
  // The steps that read adjacency get one of the new mesh's size.
  EXPECT_EQ(object_->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr), S_OK);
  EXPECT_EQ(object_->Adjacency()->GetBufferSize(), object_->FaceCount() * 12);
}

TEST_F(ProgressiveMeshObjectTest, AKeptPlainMeshIsWorkedOnWithAdjacencyOfItsOwnSize) {
  Fill(pm_test::Sphere(16, 24));
  ASSERT_EQ(object_->BuildMesh(D3DXMESH_MANAGED, device_, true), S_OK);
  const DWORD plainFaces = object_->Mesh()->GetNumFaces();
  // The final false keeps the plain mesh beside the progressive one, so the object now holds two
  // meshes with different face counts.
  ASSERT_EQ(object_->GenerateProgressiveMesh(nullptr, nullptr, 50, D3DXMESHSIMP_FACE, false), S_OK);
  ASSERT_EQ(object_->SetFaceCount(0), S_OK);
  // Adjacency made now describes the progressive mesh's current level, far fewer faces than the plain mesh.
  ASSERT_EQ(object_->GenerateAdjacency(0.001f), S_OK);
  ASSERT_LT(object_->Adjacency()->GetBufferSize(), plainFaces * 12);
  // Welding the plain mesh takes plainFaces * 12 bytes of adjacency, more than the buffer just
  // made holds, so the object has to notice the mismatch and make a fitting one.
  EXPECT_EQ(object_->WeldVertices(0, nullptr), S_OK);
  // Makes the adjacency short again, so that the second generation meets the same mismatch.
  ASSERT_EQ(object_->GenerateAdjacency(0.001f), S_OK);
  EXPECT_EQ(object_->GenerateProgressiveMesh(nullptr, nullptr, 50, D3DXMESHSIMP_FACE, false), S_OK);
  // The full face count shows that the new progressive mesh came from the plain mesh and not from
  // the reduced level.
  EXPECT_EQ(object_->MaxFaces(), plainFaces);
}

// The instance only points to its mesh. Here the mesh lives on the stack, so an instance that
// deleted it would break the test, and the mesh must still answer after the instance is gone.
TEST(MeshInstance, StartsAtTheIdentityWithItsMesh) {
  ProgressiveMeshObject mesh;
  MeshInstance* instance = new MeshInstance(&mesh);
  EXPECT_EQ(instance->mesh, &mesh);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(instance->world.m[r][c], r == c ? 1.0f : 0.0f);
  }
  delete instance;  // frees only itself
  EXPECT_EQ(mesh.FaceCount(), 0u);
}

}  // namespace

/*
 * These tests reorder meshes in place with OptimizeInplace and check the result against a CPU-side
 * copy of the input. Most of them build a Source, turn it into a device mesh with MakeMesh,
 * optimize it, and pass the face and vertex remaps to ExpectSameMesh, which looks up the new faces
 * and vertices in that copy. Further checks cover what a remap cannot show: the attribute table,
 * the adjacency output, cache efficiency, vertex numbering, refused requests and a failed
 * allocation. Meshes, remap buffers and vertex buffers obtained on the way must be released before
 * a test ends, because the fixture counts live resources in TearDown.
 */
#include <gmock/gmock.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/d3dx/mesh/parallel.h"
#include "tests/platform/d3dx/mesh/mesh_fixtures.h"

namespace {

using ::testing::ElementsAre;

// The mesh as it was before optimizing. Face f owns indices 3f to 3f + 2 and attributes[f], and
// remap entries are positions in these arrays, so a Source must stay unchanged until the
// comparison is done.
struct Source {
  std::vector<SceneVertex> vertices;
  std::vector<UINT> indices;
  std::vector<DWORD> attributes;
};

// A grid whose faces come in a shuffled order with attribute ids 0..groups-1 spread over the mesh.
Source ShuffledGrid(UINT n, UINT groups, unsigned seed) {
  Grid grid = MakeGrid(n);
  DWORD faces = static_cast<DWORD>(grid.indices.size() / 3);
  std::vector<UINT> order(faces);
  for (UINT i = 0; i < faces; ++i) order[i] = i;
  // A fixed seed repeats the order from run to run, but how std::shuffle draws from the generator
  // is left to the standard library, so tests should not expect one particular face order.
  std::mt19937 random(seed);
  std::shuffle(order.begin(), order.end(), random);
  Source s;
  s.vertices = grid.vertices;
  for (UINT f : order) {
    s.indices.insert(s.indices.end(), grid.indices.begin() + 3 * f, grid.indices.begin() + 3 * f + 3);
    // Attribute bands across the grid, so groups share vertices along their borders.
    UINT row = (f / 2) / n;
    // f is the face's number before shuffling, so the id follows its place in the grid. Integer
    // division hands out whole rows: with n = 12 and groups = 3, rows 0-3 get 0, rows 4-7 get 1
    // and rows 8-11 get 2, which is 96 faces each.
    s.attributes.push_back(groups ? row * groups / n : 0);
  }
  return s;
}

// Compares bits, not values, so 0.0f and -0.0f differ. That suits vertices that are copied but not
// recomputed, and it works because eight floats leave no padding in SceneVertex.
bool SameVertex(const SceneVertex& a, const SceneVertex& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every new face is the old face the remap names, corner for corner, with the same attribute, and the
// vertex remap names where each vertex came from.
void ExpectSameMesh(const Source& before, ID3DXMesh* mesh, const std::vector<DWORD>& faceRemap,
                    const std::vector<DWORD>& vertexRemap) {
  auto indices = ReadIndices(mesh);
  auto vertices = ReadVertices(mesh);
  auto attributes = ReadAttributes(mesh);
  // An ASSERT here ends this helper but not the calling test. Equal sizes, the range check and the
  // seen flags together prove that faceRemap is a permutation: no old face is lost or used twice.
  ASSERT_EQ(faceRemap.size(), attributes.size());
  std::vector<bool> seen(faceRemap.size(), false);
  for (std::size_t f = 0; f < faceRemap.size(); ++f) {
    DWORD old = faceRemap[f];
    ASSERT_LT(old, seen.size());
    EXPECT_FALSE(seen[old]) << "old face " << old << " appears twice";
    seen[old] = true;
    EXPECT_EQ(attributes[f], before.attributes[old]);
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(SameVertex(vertices[indices[3 * f + k]], before.vertices[before.indices[3 * old + k]]))
          << "face " << f << " corner " << k;
    }
  }
  ASSERT_EQ(vertexRemap.size(), vertices.size());
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    EXPECT_TRUE(SameVertex(vertices[v], before.vertices[vertexRemap[v]])) << "vertex " << v;
  }
}

// Returns a copy, so the caller may release the buffer straight afterwards.
std::vector<DWORD> BufferDwords(ID3DXBuffer* buffer) {
  const DWORD* p = static_cast<const DWORD*>(buffer->GetBufferPointer());
  return std::vector<DWORD>(p, p + buffer->GetBufferSize() / 4);
}

// Average number of vertices transformed per face with a cache of cacheSize entries: 3 means that
// every corner misses, and a large regular grid can approach 0.5. The two zeros set no warp or
// primitive group limits. ReadIndices widens 16-bit indices, so both index sizes are measured
// alike.
float Acmr(ID3DXMesh* mesh, UINT cacheSize) {
  auto indices = ReadIndices(mesh);
  return meshopt_analyzeVertexCache(indices.data(), indices.size(), mesh->GetNumVertices(), cacheSize, 0, 0).acmr;
}

// flags go to OptimizeInplace, options to the creation of the mesh, and what becomes the last part
// of the test's name.
struct OptimizeCase {
  const char* what;
  DWORD flags;
  DWORD options;
};

class OptimizeTest : public MeshTest, public ::testing::WithParamInterface<OptimizeCase> {};

TEST_P(OptimizeTest, KeepsEveryFaceAndBuildsTheAttributeTable) {
  const OptimizeCase& c = GetParam();
  const UINT n = 12;
  Source before = ShuffledGrid(n, 3, 7);
  ID3DXMesh* mesh = MakeMesh(device_, before.vertices, before.indices, before.attributes, c.options);
  std::vector<DWORD> adjacency = Adjacency(mesh, 0.0f);
  std::vector<DWORD> faceRemap(mesh->GetNumFaces());
  ID3DXBuffer* vertexRemap = nullptr;
  // The same array serves as adjacency in and out, so this also covers a caller who updates it in
  // place. From here on it holds the new adjacency.
  ASSERT_EQ(mesh->OptimizeInplace(c.flags, adjacency.data(), adjacency.data(), faceRemap.data(), &vertexRemap), S_OK);
  ASSERT_NE(vertexRemap, nullptr);
  ExpectSameMesh(before, mesh, faceRemap, BufferDwords(vertexRemap));
  vertexRemap->Release();
  // Vertices copied by a split keep their positions, so adjacency worked out afresh with epsilon 0
  // still joins faces across attribute borders and can serve as the expected value.
  EXPECT_EQ(Adjacency(mesh, 0.0f), adjacency) << "adjacency out describes the reordered mesh";
  EXPECT_EQ(mesh->GetOptions(), c.options);

  auto attributes = ReadAttributes(mesh);
  EXPECT_TRUE(std::is_sorted(attributes.begin(), attributes.end()));
  auto table = ReadAttributeTable(mesh);
  ASSERT_EQ(table.size(), 3u);
  auto indices = ReadIndices(mesh);
  // Carries the end of one range to the start of the next, so the ranges must touch without gaps:
  // they start at 0, 96 and 192 and end at 288 faces.
  DWORD nextFace = 0;
  for (std::size_t t = 0; t < table.size(); ++t) {
    const D3DXATTRIBUTERANGE& r = table[t];
    EXPECT_EQ(r.AttribId, t);
    EXPECT_EQ(r.FaceStart, nextFace);
    nextFace += r.FaceCount;
    for (DWORD f = r.FaceStart; f < r.FaceStart + r.FaceCount; ++f) {
      EXPECT_EQ(attributes[f], r.AttribId);
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(indices[3 * f + k], r.VertexStart);
        EXPECT_LT(indices[3 * f + k], r.VertexStart + r.VertexCount);
      }
    }
  }
  EXPECT_EQ(nextFace, mesh->GetNumFaces());
  // Each group spans four rows of quads, hence 5 x 13 = 65 vertices, and the ranges start at 0, 65
  // and 130. The total of 195 is the 169 grid vertices plus a second copy of the two border rows
  // of 13. Without splitting, ranges may overlap, so just the containment check above applies.
  if (!(c.flags & D3DXMESHOPT_DONOTSPLIT)) {
    // Split vertex ranges follow one another without overlap and cover every vertex.
    EXPECT_EQ(table[0].VertexStart, 0u);
    EXPECT_EQ(table[1].VertexStart, table[0].VertexCount);
    EXPECT_EQ(table[2].VertexStart + table[2].VertexCount, mesh->GetNumVertices());
    EXPECT_EQ(mesh->GetNumVertices(), (n + 1) * (n + 1) + 2 * (n + 1)) << "two shared rows were split";
  } else {
    EXPECT_EQ(mesh->GetNumVertices(), (n + 1) * (n + 1));
  }
  mesh->Release();
}

// The cache and strip cases do not name an attribute sort, yet the test body expects sorted ids
// and a table from them too.
INSTANTIATE_TEST_SUITE_P(
    Flags, OptimizeTest,
    ::testing::Values(OptimizeCase{"attribute sort", D3DXMESHOPT_ATTRSORT, D3DXMESH_MANAGED},
                      OptimizeCase{"vertex cache", D3DXMESHOPT_VERTEXCACHE, D3DXMESH_MANAGED},
                      OptimizeCase{"vertex cache 32-bit", D3DXMESHOPT_VERTEXCACHE, D3DXMESH_MANAGED | D3DXMESH_32BIT},
                      OptimizeCase{"strip order", D3DXMESHOPT_STRIPREORDER, D3DXMESH_MANAGED},
                      OptimizeCase{"vertex cache without split", D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_DONOTSPLIT,
                                   D3DXMESH_MANAGED}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores here, so "vertex cache 32-bit"
      // becomes "vertex_cache_32bit".
      std::string name = info.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      std::erase(name, '-');
      return name;
    });

TEST_F(MeshTest, AttributeSortIsStableWithinAGroup) {
  Grid grid = MakeGrid(2);  // 8 faces
  Source before{grid.vertices, grid.indices, {1, 0, 1, 0, 1, 0, 1, 0}};
  ID3DXMesh* mesh = MakeMesh(device_, before.vertices, before.indices, before.attributes);
  std::vector<DWORD> faceRemap(8);
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, faceRemap.data(), nullptr), S_OK);
  // The odd faces carry id 0 and come first, then the even ones with id 1, each set in its
  // original order.
  EXPECT_THAT(faceRemap, ElementsAre(1u, 3u, 5u, 7u, 0u, 2u, 4u, 6u));
  mesh->Release();
}

TEST_F(MeshTest, VertexCacheOrderLowersTheMissRate) {
  // Zero groups puts all 3200 faces under id 0, so there is no border to split and the vertex
  // count must stay at 41 x 41.
  Source before = ShuffledGrid(40, 0, 3);
  for (DWORD options : {DWORD{D3DXMESH_MANAGED}, D3DXMESH_MANAGED | D3DXMESH_32BIT}) {
    ID3DXMesh* mesh = MakeMesh(device_, before.vertices, before.indices, before.attributes, options);
    float acmrBefore = Acmr(mesh, 16);
    std::vector<DWORD> adjacency = Adjacency(mesh, 0.0f);
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacency.data(), adjacency.data(), nullptr, nullptr),
              S_OK);
    float acmrAfter = Acmr(mesh, 16);
    // A shuffled grid misses about once per corner; a cache-ordered one nears 0.5 + border effects.
    EXPECT_GT(acmrBefore, 1.5f);
    // Each of the 1681 vertices has to miss at least once, so no order can get below 1681 / 3200,
    // about 0.53.
    EXPECT_LT(acmrAfter, 0.85f);
    EXPECT_EQ(mesh->GetNumVertices(), 41u * 41u);
    mesh->Release();
  }
}

// Groups of 65536 faces and more are ordered in pieces on several threads: the result must still hold
// every face once, with its own corners and attribute, have adjacency that describes it, be cache
// friendly although the faces came shuffled, and come out the same on one thread as on many (the
// pieces follow from the face count alone).
TEST_F(MeshTest, LargeGroupsAreOrderedInPiecesWithTheSameGuarantees) {
  Source before = ShuffledGrid(260, 2, 5);  // 135200 faces in two bands of about 67600
  std::vector<UINT> first;
  for (int run = 0; run < 2; ++run) {
    // Run 0 uses the current thread limit and run 1 a single thread. The value returned here is
    // handed back at the end of run 1, so that the limit of one does not carry over to later
    // tests.
    const std::size_t threads = run == 1 ? mesh_parallel::SetThreadLimit(1) : 0;
    // 261 x 261 = 68121 vertices are too many for 16-bit indices.
    ID3DXMesh* mesh = MakeMesh(device_, before.vertices, before.indices, before.attributes,
                               D3DXMESH_MANAGED | D3DXMESH_32BIT);
    std::vector<DWORD> adjacency = Adjacency(mesh, 0.0f);
    std::vector<DWORD> faceRemap(mesh->GetNumFaces());
    ID3DXBuffer* vertexRemap = nullptr;
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacency.data(), adjacency.data(), faceRemap.data(),
                                    &vertexRemap),
              S_OK);
    ExpectSameMesh(before, mesh, faceRemap, BufferDwords(vertexRemap));
    vertexRemap->Release();
    EXPECT_EQ(Adjacency(mesh, 0.0f), adjacency);
    EXPECT_LT(Acmr(mesh, 16), 0.70f);  // 0.644 in pieces of 13520 faces; the shuffled input is near 3
    auto table = ReadAttributeTable(mesh);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].FaceCount + table[1].FaceCount, mesh->GetNumFaces());
    if (run == 0) first = ReadIndices(mesh);
    else EXPECT_TRUE(ReadIndices(mesh) == first) << "the order depends on the number of threads";
    mesh->Release();
    if (run == 1) mesh_parallel::SetThreadLimit(threads);
  }
}

// Vertices come in order of first use by the new faces, also when a large group (over a million
// corners) is numbered in blocks on several threads and when groups share vertices without splitting,
// small ones or ones large enough to be ordered in pieces.
TEST_F(MeshTest, VerticesAreNumberedInOrderOfFirstUse) {
  struct Case {
    UINT n, groups;
    DWORD flags;
  };
  // In turn: a small group, one of 720000 faces (2160000 corners), three unsplit groups of 15000
  // faces each, and two unsplit groups of 67600, above the 65536 at which ordering in pieces
  // begins.
  for (const Case& c : {Case{12, 1, D3DXMESHOPT_VERTEXCACHE}, Case{600, 1, D3DXMESHOPT_VERTEXCACHE},
                        Case{150, 3, D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_DONOTSPLIT},
                        Case{260, 2, D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_DONOTSPLIT}}) {
    Source before = ShuffledGrid(c.n, c.groups, 3);
    ID3DXMesh* mesh = MakeMesh(device_, before.vertices, before.indices, before.attributes, D3DXMESH_MANAGED | D3DXMESH_32BIT);
    std::vector<DWORD> faceRemap(mesh->GetNumFaces());
    ID3DXBuffer* vertexRemap = nullptr;
    ASSERT_EQ(mesh->OptimizeInplace(c.flags, nullptr, nullptr, faceRemap.data(), &vertexRemap), S_OK);
    ExpectSameMesh(before, mesh, faceRemap, BufferDwords(vertexRemap));
    vertexRemap->Release();
    // seen is the next number not yet used. An index may repeat an earlier vertex or be exactly
    // seen: 0, 1, 2, 2, 1, 3 passes and leaves seen at 4, while 0, 2 fails because 1 was skipped.
    // Ending at the vertex count shows that no vertex is unused.
    UINT seen = 0;
    for (UINT v : ReadIndices(mesh)) {
      ASSERT_LE(v, seen) << "grid " << c.n << ", " << c.groups << " groups";
      if (v == seen) ++seen;
    }
    EXPECT_EQ(seen, mesh->GetNumVertices());
    mesh->Release();
  }
}

// Many faces that start at one vertex and a few that start at each other one, each of them twice (and
// once more turned): every face still comes back once with its own corners.
TEST_F(MeshTest, ManyFacesOnOneFirstCornerKeepTheirIdentity) {
  Source before;
  const UINT ring = 60;
  before.vertices.push_back(At(0, 0, 0));
  for (UINT i = 0; i < ring; ++i) {
    const float a = 6.2831853f * float(i) / float(ring);
    before.vertices.push_back(At(std::cos(a), std::sin(a), 0));
  }
  for (int copy = 0; copy < 2; ++copy) {
    for (UINT i = 0; i < ring; ++i) {
      // The modulo closes the ring: for i = 59 the face is 0, 60, 1. Over both copies, 120 faces
      // start at vertex 0 and two at each rim vertex.
      before.indices.insert(before.indices.end(), {0u, 1 + i, 1 + (i + 1) % ring});
      before.indices.insert(before.indices.end(), {1 + i, 1 + (i + 1) % ring, 0u});
      before.attributes.insert(before.attributes.end(), {0, 0});
    }
  }
  ID3DXMesh* mesh = MakeMesh(device_, before.vertices, before.indices, before.attributes);
  std::vector<DWORD> faceRemap(mesh->GetNumFaces());
  ID3DXBuffer* vertexRemap = nullptr;
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, faceRemap.data(), &vertexRemap), S_OK);
  // The two copies of a face have equal corners, so comparing corners cannot tell them apart. The
  // check for repeated old faces is what catches one copy being named twice.
  ExpectSameMesh(before, mesh, faceRemap, BufferDwords(vertexRemap));
  vertexRemap->Release();
  mesh->Release();
}

TEST_F(MeshTest, IgnoreVertsReordersOnlyFaces) {
  Source before = ShuffledGrid(6, 2, 11);
  ID3DXMesh* mesh = MakeMesh(device_, before.vertices, before.indices, before.attributes);
  std::vector<DWORD> faceRemap(mesh->GetNumFaces());
  ID3DXBuffer* vertexRemap = nullptr;
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_IGNOREVERTS, nullptr, nullptr, faceRemap.data(),
                                  &vertexRemap),
            S_OK);
  // The vertices must stay where they were, so the remap is expected to be the identity.
  auto identity = BufferDwords(vertexRemap);
  for (std::size_t v = 0; v < identity.size(); ++v) EXPECT_EQ(identity[v], v);
  ExpectSameMesh(before, mesh, faceRemap, identity);
  vertexRemap->Release();
  auto table = ReadAttributeTable(mesh);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].FaceCount + table[1].FaceCount, mesh->GetNumFaces());
  mesh->Release();
}

TEST_F(MeshTest, CompactDropsUnusedVerticesInOrder) {
  std::vector<SceneVertex> vertices = {At(9, 9, 9), At(0, 0, 0), At(0, 1, 0), At(8, 8, 8), At(1, 0, 0)};
  ID3DXMesh* mesh = MakeMesh(device_, vertices, {1, 2, 4});
  ID3DXBuffer* vertexRemap = nullptr;
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT, nullptr, nullptr, nullptr, &vertexRemap), S_OK);
  // Vertices 0 and 3 belong to no face. The others close up in their old order, so 1, 2, 4 become
  // 0, 1, 2 and the remap lists their old numbers.
  EXPECT_EQ(mesh->GetNumVertices(), 3u);
  EXPECT_THAT(ReadIndices(mesh), ElementsAre(0u, 1u, 2u));
  EXPECT_THAT(BufferDwords(vertexRemap), ElementsAre(1u, 2u, 4u));
  vertexRemap->Release();
  mesh->Release();
}

TEST_F(MeshTest, OptimizeRefusesContradictoryRequests) {
  Grid grid = MakeGrid(2);
  ID3DXMesh* mesh = MakeMesh(device_, grid.vertices, grid.indices);
  std::vector<DWORD> adjacency = Adjacency(mesh, 0.0f);
  // In turn: no operation at all, two face orders at once, a modifier without an order to modify,
  // and a valid order with the extra bit 0x1.
  const DWORD badFlags[] = {0, D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER, D3DXMESHOPT_IGNOREVERTS,
                            D3DXMESHOPT_VERTEXCACHE | 0x1};
  for (DWORD flags : badFlags) {
    EXPECT_EQ(mesh->OptimizeInplace(flags, adjacency.data(), nullptr, nullptr, nullptr), D3DERR_INVALIDCALL) << flags;
  }
  EXPECT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, adjacency.data(), nullptr, nullptr),
            D3DERR_INVALIDCALL)
      << "adjacency out needs adjacency in";
  DWORD* ids = nullptr;
  mesh->LockAttributeBuffer(0, &ids);
  // The same arguments succeed in other tests, so the refusal here comes from the attribute buffer
  // still being locked.
  EXPECT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  mesh->UnlockAttributeBuffer();
  EXPECT_EQ(mesh->GetNumVertices(), 9u);
  mesh->Release();
}

TEST_F(MeshTest, OptimizeGrowsTheDeviceBufferWhenSplitting) {
  // Every face its own attribute: each shared vertex is copied into every group that uses it.
  Grid grid = MakeGrid(2);
  std::vector<DWORD> ids = {0, 1, 2, 3, 4, 5, 6, 7};
  ID3DXMesh* mesh = MakeMesh(device_, grid.vertices, grid.indices, ids);
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), S_OK);
  // With one face per group nothing can be shared, so 8 faces x 3 corners give 24 vertices in
  // place of 9.
  EXPECT_EQ(mesh->GetNumVertices(), 24u);
  IDirect3DVertexBuffer9* vb = nullptr;
  mesh->GetVertexBuffer(&vb);
  D3DVERTEXBUFFER_DESC desc;
  vb->GetDesc(&desc);
  EXPECT_GE(desc.Size, 24u * 32);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  // GetVertexBuffer handed out a reference of its own, which must be given back as well as the
  // mesh.
  vb->Release();
  mesh->Release();

  mesh = MakeMesh(device_, grid.vertices, grid.indices, ids);
  // Set after MakeMesh, which needs a vertex buffer itself, so that the failure strikes the larger
  // buffer the split asks for.
  device_->InjectFailure("CreateVertexBuffer", E_OUTOFMEMORY);
  EXPECT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), E_OUTOFMEMORY);
  EXPECT_EQ(mesh->GetNumVertices(), 9u) << "a failed optimisation leaves the mesh as it was";
  EXPECT_TRUE(ReadAttributeTable(mesh).empty());
  mesh->Release();
}

}  // namespace

/*
 * Checks D3DXValidMesh and D3DXCleanMesh on hand-built meshes with known defects: bow ties, an
 * edge of three faces, degenerate faces and coincident faces wound both ways. Adjacency ties the
 * steps together: it is computed from the built mesh with epsilon 0 and handed to validation and
 * cleaning, and what cleaning writes back is validated with the cleaned mesh. Message buffers are
 * released by Text, but each test releases its own meshes. The last tests cover input that is
 * refused, where the result code tells a bad call from a bad mesh.
 */
#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "tests/platform/d3dx/mesh/mesh_fixtures.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
constexpr DWORD U = UNUSED32;

// Takes over the caller's reference, copying the text before the Release because the characters
// live in the buffer. A pointer still at null gives an empty string.
std::string Text(ID3DXBuffer* buffer) {
  if (buffer == nullptr) return {};
  std::string text(static_cast<const char*>(buffer->GetBufferPointer()));
  buffer->Release();
  return text;
}

// Valid, with the problems the validator names.
HRESULT Validate(ID3DXMesh* mesh, const std::vector<DWORD>& adjacency, std::string* problems = nullptr) {
  ID3DXBuffer* errors = nullptr;
  HRESULT hr = D3DXValidMesh(mesh, adjacency.data(), &errors);
  std::string text = Text(errors);
  if (problems) *problems = text;
  return hr;
}

struct Cleaned {
  ID3DXMesh* mesh = nullptr;
  std::vector<DWORD> adjacency;
  std::string report;
};

Cleaned Clean(ID3DXMesh* mesh, D3DXCLEANTYPE type, const std::vector<DWORD>& adjacency) {
  Cleaned out;
  // The filler is neither UNUSED32 nor a face number of these meshes, so an entry left unwritten
  // would upset the later checks. The input's size is enough while cleaning adds no faces; the
  // resize below cuts the unused tail, for example from 60 entries to 54 when 20 faces become 18.
  out.adjacency.assign(adjacency.size(), 0xABABABABu);
  ID3DXBuffer* errors = nullptr;
  EXPECT_EQ(D3DXCleanMesh(type, mesh, adjacency.data(), &out.mesh, out.adjacency.data(), &errors), S_OK);
  out.report = Text(errors);
  if (out.mesh) out.adjacency.resize(out.mesh->GetNumFaces() * 3);
  return out;
}

// Two fans of two faces each that meet only in vertex 0, the shape of a bow tie.
std::vector<SceneVertex> BowtieVertices() {
  return {At(0, 0, 0), At(-1, 1, 0), At(-1, 0, 0), At(-1, -1, 0), At(1, -1, 0), At(1, 0, 0), At(1, 1, 0)};
}
const std::vector<UINT> BowtieIndices = {0, 1, 2, 0, 2, 3, 0, 4, 5, 0, 5, 6};

TEST_F(MeshTest, AGridIsValid) {
  Grid grid = MakeGrid(4);
  ID3DXMesh* mesh = MakeMesh(device_, grid.vertices, grid.indices);
  std::string problems;
  EXPECT_EQ(Validate(mesh, Adjacency(mesh, 0.0f), &problems), S_OK);
  EXPECT_EQ(problems, "");
  mesh->Release();
}

TEST_F(MeshTest, BowtieVertexGetsOneCopyPerExtraFan) {
  ID3DXMesh* mesh = MakeMesh(device_, BowtieVertices(), BowtieIndices);
  std::vector<DWORD> adjacency = Adjacency(mesh, 0.0f);
  // Three entries per face, for the edges between corners 0-1, 1-2 and 2-0. Face 0 is (0, 1, 2),
  // so its third edge names face 1; face 1 is (0, 2, 3) and names face 0 through its first.
  EXPECT_THAT(adjacency, ElementsAre(U, U, 1u, 0u, U, U, U, U, 3u, 2u, U, U));
  std::string problems;
  EXPECT_EQ(Validate(mesh, adjacency, &problems), D3DXERR_INVALIDMESH);
  EXPECT_THAT(problems, HasSubstr("vertex 0 is a bowtie"));

  Cleaned cleaned = Clean(mesh, D3DXCLEAN_SIMPLIFICATION, adjacency);
  ASSERT_NE(cleaned.mesh, nullptr);
  EXPECT_EQ(cleaned.mesh->GetNumVertices(), 8u);
  // The first fan keeps vertex 0; the second is moved to the copy, appended as vertex 7 so the old
  // numbers still hold.
  EXPECT_THAT(ReadIndices(cleaned.mesh), ElementsAre(0u, 1u, 2u, 0u, 2u, 3u, 7u, 4u, 5u, 7u, 5u, 6u));
  auto vertices = ReadVertices(cleaned.mesh);
  EXPECT_EQ(vertices[7].x, 0.0f);
  EXPECT_EQ(vertices[7].y, 0.0f);
  EXPECT_EQ(cleaned.adjacency, adjacency) << "splitting a bowtie changes no shared edge";
  EXPECT_EQ(Validate(cleaned.mesh, cleaned.adjacency), S_OK);
  EXPECT_THAT(cleaned.report, HasSubstr("split bowtie vertex 0"));
  EXPECT_EQ(mesh->GetNumVertices(), 7u) << "the input mesh is untouched";
  cleaned.mesh->Release();

  // Back-facing repair alone leaves the bowtie.
  cleaned = Clean(mesh, D3DXCLEAN_BACKFACING, adjacency);
  EXPECT_EQ(cleaned.mesh->GetNumVertices(), 7u);
  EXPECT_EQ(Validate(cleaned.mesh, cleaned.adjacency), D3DXERR_INVALIDMESH);
  cleaned.mesh->Release();
  mesh->Release();
}

// Two closed cones that share their apex: every edge at the apex has two faces, yet the apex joins two
// fans. Beside a small grid and beside one large enough to be checked in blocks on several threads.
TEST_F(MeshTest, AnApexOfTwoClosedFansIsABowtie) {
  for (UINT n : {2u, 200u}) {
    Grid grid = MakeGrid(n);
    const UINT apex = static_cast<UINT>(grid.vertices.size());
    grid.vertices.push_back(At(50, 50, 0));
    for (int cone = 0; cone < 2; ++cone) {
      const UINT ring = static_cast<UINT>(grid.vertices.size());
      const float z = cone == 0 ? -1.0f : 1.0f;
      grid.vertices.insert(grid.vertices.end(), {At(49, 49, z), At(51, 49, z), At(51, 51, z), At(49, 51, z)});
      for (UINT i = 0; i < 4; ++i) {
        // Neighbouring triangles share a side from the apex to the ring, and i + 1 wraps at 4, so
        // the last meets the first and no side at the apex is open. The cones lie on opposite
        // sides in z, hence the swapped winding.
        const UINT a = ring + i, b = ring + (i + 1) % 4;
        grid.indices.insert(grid.indices.end(), {apex, cone == 0 ? b : a, cone == 0 ? a : b});
      }
    }
    ID3DXMesh* mesh = MakeMesh(device_, grid.vertices, grid.indices, {}, D3DXMESH_MANAGED | D3DXMESH_32BIT);
    std::string problems;
    EXPECT_EQ(Validate(mesh, Adjacency(mesh, 0.0f), &problems), D3DXERR_INVALIDMESH) << n;
    EXPECT_EQ(problems, "vertex " + std::to_string(apex) + " is a bowtie: it joins separate fans of faces\n") << n;
    mesh->Release();
  }
}

TEST_F(MeshTest, AFaceLeftOverOnASharedEdgeIsSplitOff) {
  // Faces 0 and 1 run along edge 0-1 in opposite directions and pair up. Face 2 runs along it the
  // same way as face 1 and is left without a partner, touching them through vertices 0 and 1
  // alone.
  ID3DXMesh* mesh =
      MakeMesh(device_, std::vector<SceneVertex>{At(0, 0, 0), At(1, 0, 0), At(0, 1, 0), At(0, -1, 0), At(0, 0, 1)},
               {0, 1, 2, 1, 0, 3, 1, 0, 4});
  std::vector<DWORD> adjacency = Adjacency(mesh, 0.0f);
  EXPECT_EQ(Validate(mesh, adjacency), D3DXERR_INVALIDMESH);
  Cleaned cleaned = Clean(mesh, D3DXCLEAN_SIMPLIFICATION, adjacency);
  EXPECT_EQ(cleaned.mesh->GetNumVertices(), 7u);
  // Face 2 gets copies of both ends, 5 for vertex 1 and 6 for vertex 0, hence 5 + 2 = 7 vertices.
  EXPECT_THAT(ReadIndices(cleaned.mesh), ElementsAre(0u, 1u, 2u, 1u, 0u, 3u, 5u, 6u, 4u));
  EXPECT_EQ(Validate(cleaned.mesh, cleaned.adjacency), S_OK);
  cleaned.mesh->Release();
  mesh->Release();
}

TEST_F(MeshTest, DegenerateFacesAreRemoved) {
  Grid grid = MakeGrid(3);
  std::vector<UINT> indices = grid.indices;
  std::vector<DWORD> attributes(indices.size() / 3, 0);
  // A face with a repeated index and one whose corners coincide through a welded-away copy.
  indices.insert(indices.begin() + 6, {4, 4, 5});
  // Index 6 above is the start of face 2, so the id goes in at 2 as well, or later ids would
  // shift. Ids 9 and 8 belong to the two bad faces; either one left after cleaning means the wrong
  // face was dropped.
  attributes.insert(attributes.begin() + 2, 9);
  grid.vertices.push_back(grid.vertices[5]);
  // Vertex 16 is the copy just appended to the 16 grid vertices: three different indices, but two
  // equal points. This is face 19, after 18 grid faces and the inserted one.
  indices.insert(indices.end(), {5, 16, 6});
  attributes.push_back(8);
  ID3DXMesh* mesh = MakeMesh(device_, grid.vertices, indices, attributes);
  std::vector<DWORD> adjacency = Adjacency(mesh, 0.0f);
  std::string problems;
  EXPECT_EQ(Validate(mesh, adjacency, &problems), D3DXERR_INVALIDMESH);
  EXPECT_THAT(problems, HasSubstr("face 2 is degenerate"));
  EXPECT_THAT(problems, HasSubstr("face 19 is degenerate"));

  Cleaned cleaned = Clean(mesh, D3DXCLEAN_SIMPLIFICATION, adjacency);
  EXPECT_EQ(cleaned.mesh->GetNumFaces(), 18u);
  EXPECT_EQ(ReadIndices(cleaned.mesh), grid.indices);
  for (DWORD id : ReadAttributes(cleaned.mesh)) EXPECT_EQ(id, 0u);
  EXPECT_EQ(Validate(cleaned.mesh, cleaned.adjacency), S_OK);
  EXPECT_EQ(cleaned.adjacency, Adjacency(cleaned.mesh, 0.0f));
  cleaned.mesh->Release();
  mesh->Release();
}

TEST_F(MeshTest, TwoSidedSheetBecomesTwoSheets) {
  // A grid drawn from both sides with the same vertices, as two-sided surfaces are built.
  const UINT n = 3;
  Grid grid = MakeGrid(n);
  std::vector<UINT> indices = grid.indices;
  for (std::size_t f = 0; f < grid.indices.size() / 3; ++f) {
    indices.insert(indices.end(), {grid.indices[3 * f + 2], grid.indices[3 * f + 1], grid.indices[3 * f]});
  }
  ID3DXMesh* mesh = MakeMesh(device_, grid.vertices, indices, {}, D3DXMESH_MANAGED | D3DXMESH_32BIT);
  std::vector<DWORD> adjacency = Adjacency(mesh, 0.0f);
  std::string problems;
  EXPECT_EQ(Validate(mesh, adjacency, &problems), D3DXERR_INVALIDMESH);
  EXPECT_THAT(problems, HasSubstr("back-facing"));

  Cleaned cleaned = Clean(mesh, D3DXCLEAN_SIMPLIFICATION, adjacency);
  const DWORD front = n * n * 2;
  ASSERT_EQ(cleaned.mesh->GetNumFaces(), 2 * front);
  EXPECT_EQ(cleaned.mesh->GetNumVertices(), 2 * (n + 1) * (n + 1));
  EXPECT_TRUE(cleaned.mesh->GetOptions() & D3DXMESH_32BIT);
  // With n = 3 the front is faces 0 to 17 and the back 18 to 35. Each outline has 4 * 3 = 12
  // edges, so 24 entries must be UNUSED32; more would mean a sheet torn open inside.
  UINT borders = 0;
  for (DWORD f = 0; f < 2 * front; ++f) {
    for (int e = 0; e < 3; ++e) {
      DWORD g = cleaned.adjacency[3 * f + e];
      if (g == U) {
        ++borders;
        continue;
      }
      EXPECT_EQ(f < front, g < front) << "face " << f << " is tied to the other side";
    }
  }
  EXPECT_EQ(borders, 2 * 4 * n) << "each sheet keeps its own outline";
  EXPECT_EQ(Validate(cleaned.mesh, cleaned.adjacency), S_OK);
  cleaned.mesh->Release();
  mesh->Release();
}

TEST_F(MeshTest, StacksOfFacesOverTheSamePointsEndValid) {
  // Faces over the same three vertices, 'f' winding one way and 'b' the other, in stacks of any order.
  for (const char* stack : {"fb", "fbb", "fbf", "bff", "fbfb"}) {
    std::vector<UINT> indices;
    for (const char* c = stack; *c; ++c) {
      if (*c == 'f')
        indices.insert(indices.end(), {0, 1, 2});
      else
        indices.insert(indices.end(), {2, 1, 0});
    }
    ID3DXMesh* mesh = MakeMesh(device_, std::vector<SceneVertex>{At(0, 0, 0), At(0, 1, 0), At(1, 0, 0)}, indices);
    std::vector<DWORD> adjacency = Adjacency(mesh, 0.0f);
    EXPECT_EQ(Validate(mesh, adjacency), D3DXERR_INVALIDMESH) << stack;
    Cleaned cleaned = Clean(mesh, D3DXCLEAN_SIMPLIFICATION, adjacency);
    ASSERT_NE(cleaned.mesh, nullptr) << stack;
    // Repeated faces are kept: "fbb" goes in as three faces and comes out as three, separated
    // instead of dropped.
    EXPECT_EQ(cleaned.mesh->GetNumFaces(), std::strlen(stack));
    std::string problems;
    EXPECT_EQ(Validate(cleaned.mesh, cleaned.adjacency, &problems), S_OK) << stack << ": " << problems;
    cleaned.mesh->Release();
    mesh->Release();
  }
}

TEST_F(MeshTest, BrokenIndicesOrAdjacencyAreRefused) {
  Grid grid = MakeGrid(2);
  ID3DXMesh* mesh = MakeMesh(device_, grid.vertices, grid.indices);
  std::vector<DWORD> adjacency = Adjacency(mesh, 0.0f);

  struct Case {
    const char* what;
    std::size_t entry;
    DWORD value;
    bool cleanFails;
  };
  // Each case changes the first edge of face 0 in a mesh of 8 faces. 8 is the first number past
  // the last face and makes cleaning fail; 0 and 5 are real faces, so only validation refuses
  // them.
  const Case cases[] = {
      {"neighbour out of range", 0, 8, true},
      {"own neighbour", 0, 0, false},
      {"one-sided", 0, 5, false},
  };
  for (const Case& c : cases) {
    std::vector<DWORD> broken = adjacency;
    broken[c.entry] = c.value;
    EXPECT_EQ(Validate(mesh, broken), D3DXERR_INVALIDMESH) << c.what;
    ID3DXMesh* out = nullptr;
    HRESULT hr = D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, broken.data(), &out, nullptr, nullptr);
    if (c.cleanFails) {
      EXPECT_EQ(hr, D3DXERR_INVALIDMESH) << c.what;
      EXPECT_EQ(out, nullptr);
    } else {
      // The repair rebuilds adjacency from the coincidence the good links still give.
      ASSERT_EQ(hr, S_OK) << c.what;
      out->Release();
    }
  }

  void* data = nullptr;
  mesh->LockIndexBuffer(0, &data);
  // The grid's vertices are 0 to 8, so 9 is the first index out of range. The adjacency is still
  // the good one.
  static_cast<WORD*>(data)[0] = 9;
  mesh->UnlockIndexBuffer();
  EXPECT_EQ(Validate(mesh, adjacency), D3DXERR_INVALIDMESH);
  ID3DXMesh* out = nullptr;
  EXPECT_EQ(D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, adjacency.data(), &out, nullptr, nullptr),
            D3DXERR_INVALIDMESH);
  // The index is still broken here, yet the result is D3DERR_INVALIDCALL: missing adjacency and an
  // unknown clean type are reported ahead of the mesh's bad contents.
  EXPECT_EQ(D3DXValidMesh(mesh, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, nullptr, &out, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCleanMesh(static_cast<D3DXCLEANTYPE>(4), mesh, adjacency.data(), &out, nullptr, nullptr),
            D3DERR_INVALIDCALL);
  mesh->Release();
}

// The single face repeats vertex 1, so its removal leaves nothing to build a mesh from. The report
// is handed back even though the call fails.
TEST_F(MeshTest, AMeshOfOnlyDegenerateFacesCannotBeCleaned) {
  ID3DXMesh* mesh = MakeMesh(device_, std::vector<SceneVertex>{At(0, 0, 0), At(1, 0, 0)}, {0, 1, 1});
  std::vector<DWORD> adjacency = Adjacency(mesh, 0.0f);
  ID3DXMesh* out = nullptr;
  ID3DXBuffer* errors = nullptr;
  EXPECT_EQ(D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, adjacency.data(), &out, nullptr, &errors),
            D3DXERR_INVALIDMESH);
  EXPECT_EQ(out, nullptr);
  EXPECT_THAT(Text(errors), HasSubstr("no faces are left"));
  mesh->Release();
}

}  // namespace

/*
 * Checks which vertices D3DXWeldVertices merges, which it keeps, and what it writes to its remap
 * and adjacency outputs. Most tests start from a six-vertex square with two copied corners, change
 * one component, flag or input, weld, and read the vertex count: 4 means both copies merged, 5
 * that one stayed, 6 that both stayed. Where no adjacency is passed in, coincident vertices are
 * found by position; where one is passed, it decides which vertices may meet. The last tests use
 * grids, to check the index size and a texture seam. Welding rewrites the mesh in place, so a test
 * that needs the unwelded state again builds a new mesh.
 */
#include <gmock/gmock.h>

#include "tests/platform/d3dx/mesh/mesh_fixtures.h"

namespace {

using ::testing::ElementsAre;
// Marks an edge without a neighbour in the expected adjacency lists.
constexpr DWORD U = UNUSED32;

// The unit square as two faces; vertices 3 and 4 of the second face copy vertices 2 and 1 of the first.
std::vector<SceneVertex> SquareWithCopies() {
  // The shared edge is the diagonal: the first face runs it from vertex 1 to 2, the second from 3
  // to 4, the same two positions in the opposite direction.
  return {At(0, 0, 0), At(0, 1, 0), At(1, 0, 0), At(1, 0, 0), At(0, 1, 0), At(1, 1, 0)};
}
const std::vector<UINT> SquareIndices = {0, 1, 2, 3, 4, 5};

// The struct is 17 floats in a row, the eight texture coordinate sets included, so it can be
// filled as one array. Tests then overwrite the single epsilon they are about.
D3DXWELDEPSILONS AllEpsilons(float value) {
  D3DXWELDEPSILONS eps;
  std::fill_n(reinterpret_cast<float*>(&eps), 17, value);
  return eps;
}

TEST_F(MeshTest, WeldMergesCopiesAndRemapsIndices) {
  ID3DXMesh* mesh = MakeMesh(device_, SquareWithCopies(), SquareIndices);
  D3DXWELDEPSILONS eps = AllEpsilons(0.001f);
  // The outputs start with values that differ from most of the expected ones, so an entry that the
  // weld leaves unwritten shows up.
  std::vector<DWORD> adjacency(6, 0);
  DWORD faceRemap[2] = {9, 9};
  ID3DXBuffer* vertexRemap = nullptr;
  ASSERT_EQ(D3DXWeldVertices(mesh, 0, &eps, nullptr, adjacency.data(), faceRemap, &vertexRemap), S_OK);
  EXPECT_EQ(mesh->GetNumVertices(), 4u);
  EXPECT_THAT(ReadIndices(mesh), ElementsAre(0u, 1u, 2u, 2u, 1u, 3u));
  EXPECT_EQ(ReadVertices(mesh)[3].x, 1.0f);
  EXPECT_EQ(ReadVertices(mesh)[3].y, 1.0f);
  // Three entries per face, one per edge from corner k to the next. After the weld the second face
  // is 2, 1, 3: its edge 2-1 is the first face's edge 1-2, so face 0 has neighbour 1 at its second
  // edge and face 1 has neighbour 0 at its first.
  EXPECT_THAT(adjacency, ElementsAre(U, 1u, U, 0u, U, U));
  EXPECT_THAT(faceRemap, ElementsAre(0u, 1u));
  ASSERT_NE(vertexRemap, nullptr);
  ASSERT_EQ(vertexRemap->GetBufferSize(), 16u);
  const DWORD* remap = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
  // The remap goes from new to old: new vertex 3 was vertex 5 before the weld. Its 16 bytes are
  // one DWORD for each of the 4 vertices left.
  EXPECT_THAT(std::vector<DWORD>(remap, remap + 4), ElementsAre(0u, 1u, 2u, 5u));
  vertexRemap->Release();
  mesh->Release();
}

TEST_F(MeshTest, EachComponentHasItsOwnEpsilon) {
  // Vertex 3 is moved in one component by 0.002; the copy welds when that component's epsilon allows it.
  struct Case {
    const char* component;
    void (*perturb)(SceneVertex&);
    // Null for texture coordinates, because a pointer to member cannot name one element of an
    // array; texcoordSet then picks the element.
    float D3DXWELDEPSILONS::*epsilon;
    int texcoordSet;  // >= 0: the epsilon is Texcoord[set]
  };
  const Case cases[] = {
      {"position", [](SceneVertex& v) { v.x += 0.002f; }, &D3DXWELDEPSILONS::Position, -1},
      {"normal", [](SceneVertex& v) { v.nz -= 0.002f; }, &D3DXWELDEPSILONS::Normal, -1},
      {"texcoord", [](SceneVertex& v) { v.v += 0.002f; }, nullptr, 0},
  };
  for (const Case& c : cases) {
    for (float componentEpsilon : {0.003f, 0.001f}) {
      std::vector<SceneVertex> vertices = SquareWithCopies();
      c.perturb(vertices[3]);
      ID3DXMesh* mesh = MakeMesh(device_, vertices, SquareIndices);
      D3DXWELDEPSILONS eps = AllEpsilons(0.001f);
      if (c.epsilon)
        eps.*c.epsilon = componentEpsilon;
      else
        eps.Texcoord[c.texcoordSet] = componentEpsilon;
      // Coincidence comes from positions, so a moved position needs the position epsilon in both roles.
      ASSERT_EQ(D3DXWeldVertices(mesh, 0, &eps, nullptr, nullptr, nullptr, nullptr), S_OK);
      // Vertex 4 is untouched and merges in both rounds, so only vertex 3 varies: a shift of 0.002
      // fits within 0.003 and leaves 4 vertices, but exceeds 0.001 and leaves 5.
      DWORD expected = componentEpsilon > 0.002f ? 4u : 5u;
      EXPECT_EQ(mesh->GetNumVertices(), expected) << c.component << " epsilon " << componentEpsilon;
      mesh->Release();
    }
  }
}

TEST_F(MeshTest, ColoursCompareAsFractionsOfFullIntensity) {
  struct ColourVertex {
    float x, y, z;
    DWORD colour;
  };
  const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
  for (float epsilon : {0.005f, 0.003f}) {
    // Vertex 3 differs from vertex 2 by one step of red, 0x81 against 0x80. That is 1/255, about
    // 0.0039, so it welds at 0.005 and stays at 0.003.
    std::vector<ColourVertex> vertices = {{0, 0, 0, 0xFF808080u}, {0, 1, 0, 0xFF808080u}, {1, 0, 0, 0xFF808080u},
                                          {1, 0, 0, 0xFF818080u}, {0, 1, 0, 0xFF808080u}, {1, 1, 0, 0xFF808080u}};
    ID3DXMesh* mesh = MakeMesh(device_, vertices, SquareIndices, {}, D3DXMESH_MANAGED, fvf);
    D3DXWELDEPSILONS eps = AllEpsilons(0.001f);
    eps.Diffuse = epsilon;  // one step of 255 is 0.0039
    ASSERT_EQ(D3DXWeldVertices(mesh, 0, &eps, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(mesh->GetNumVertices(), epsilon > 0.004f ? 4u : 5u) << epsilon;
    mesh->Release();
  }
}

TEST_F(MeshTest, BlendIndicesPackedInTheLastWeightWeldWhenEqual) {
  // Position, one blend weight and packed bone indices (D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4); indices
  // 0xFFFFFFFF read as a NaN float, which equals nothing as a number.
  struct SkinVertex {
    float x, y, z, weight;
    DWORD boneIndices;
  };
  const DWORD fvf = 0x008 | 0x1000;
  // Both values are NaN when read as floats, and so are the indices of the other vertices. A
  // numeric comparison would therefore keep vertex 4 apart too and leave 6 vertices. Equal bits
  // must weld, giving 4, and one differing byte must keep vertex 3, giving 5.
  for (DWORD secondIndices : {0xFFFFFFFFu, 0xFFFFFF00u}) {
    std::vector<SkinVertex> vertices = {{0, 0, 0, 1, 0xFFFFFFFFu}, {0, 1, 0, 1, 0xFFFFFFFFu},
                                        {1, 0, 0, 1, 0xFFFFFFFFu}, {1, 0, 0, 1, secondIndices},
                                        {0, 1, 0, 1, 0xFFFFFFFFu}, {1, 1, 0, 1, 0xFFFFFFFFu}};
    ID3DXMesh* mesh = MakeMesh(device_, vertices, SquareIndices, {}, D3DXMESH_MANAGED, fvf);
    D3DXWELDEPSILONS eps = AllEpsilons(0.001f);
    ASSERT_EQ(D3DXWeldVertices(mesh, 0, &eps, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(mesh->GetNumVertices(), secondIndices == 0xFFFFFFFFu ? 4u : 5u) << std::hex << secondIndices;
    mesh->Release();
  }
}

// The copies are within the epsilons throughout, so the adjacency passed in is what makes the
// difference. The first weld removes nothing, which lets the second start from the same six
// vertices.
TEST_F(MeshTest, AdjacencyInDecidesWhichVerticesAreCoincident) {
  ID3DXMesh* mesh = MakeMesh(device_, SquareWithCopies(), SquareIndices);
  D3DXWELDEPSILONS eps = AllEpsilons(0.001f);
  // Adjacency that joins nothing: the copies lie on no shared edge and stay.
  std::vector<DWORD> apart(6, U);
  ASSERT_EQ(D3DXWeldVertices(mesh, 0, &eps, apart.data(), apart.data(), nullptr, nullptr), S_OK);
  EXPECT_EQ(mesh->GetNumVertices(), 6u);
  EXPECT_THAT(apart, ElementsAre(U, U, U, U, U, U));

  // The mesh's own adjacency joins them; in and out may be one buffer.
  std::vector<DWORD> adjacency = Adjacency(mesh, 0.001f);
  ASSERT_EQ(D3DXWeldVertices(mesh, 0, &eps, adjacency.data(), adjacency.data(), nullptr, nullptr), S_OK);
  EXPECT_EQ(mesh->GetNumVertices(), 4u);
  EXPECT_THAT(adjacency, ElementsAre(U, 1u, U, 0u, U, U));
  EXPECT_EQ(Adjacency(mesh, 0.0f), adjacency) << "the adjacency out describes the welded mesh";
  mesh->Release();
}

TEST_F(MeshTest, WeldKeepsAttributeGroupsApartUnlessAllowed) {
  // Writing DWORD{0} gives both list entries one type, which the loop needs to deduce the list.
  // The attributes {0, 1} put the faces in different subsets, so both copies lie across a subset
  // border.
  for (DWORD flags : {DWORD{0}, D3DXWELDEPSILONS_DONOTSPLIT}) {
    ID3DXMesh* mesh = MakeMesh(device_, SquareWithCopies(), SquareIndices, {0, 1});
    D3DXWELDEPSILONS eps = AllEpsilons(0.001f);
    ASSERT_EQ(D3DXWeldVertices(mesh, flags, &eps, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(mesh->GetNumVertices(), flags ? 4u : 6u) << flags;
    mesh->Release();
  }
}

TEST_F(MeshTest, WeldAllIgnoresEveryComponent) {
  std::vector<SceneVertex> vertices = SquareWithCopies();
  vertices[3].nx = 1.0f;
  vertices[4].u = 0.75f;
  ID3DXMesh* mesh = MakeMesh(device_, vertices, SquareIndices);
  D3DXWELDEPSILONS eps = AllEpsilons(0.001f);
  ASSERT_EQ(D3DXWeldVertices(mesh, 0, &eps, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(mesh->GetNumVertices(), 6u);
  // Positions still decide which vertices coincide, so the four distinct corners stay although
  // their other components are ignored.
  ASSERT_EQ(D3DXWeldVertices(mesh, D3DXWELDEPSILONS_WELDALL, &eps, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(mesh->GetNumVertices(), 4u);
  mesh->Release();
}

TEST_F(MeshTest, PartialMatchesAlignTheComponentsThatMatch) {
  std::vector<SceneVertex> vertices = SquareWithCopies();
  vertices[3].nz = 0.9995f;  // within the normal epsilon
  vertices[3].u = 0.5f;      // far from vertex 2's 0
  vertices[4].nz = 0.9995f;  // vertex 4 matches in full once its normal is aligned
  ID3DXMesh* mesh = MakeMesh(device_, vertices, SquareIndices);
  D3DXWELDEPSILONS eps = AllEpsilons(0.001f);
  ASSERT_EQ(D3DXWeldVertices(mesh, D3DXWELDEPSILONS_WELDPARTIALMATCHES, &eps, nullptr, nullptr, nullptr, nullptr),
            S_OK);
  auto welded = ReadVertices(mesh);
  // Vertex 4 merges into vertex 1 while vertex 3 stays because of its u, so index 3 below is still
  // the old vertex 3. The assertion also guards that access.
  ASSERT_EQ(welded.size(), 5u);
  EXPECT_EQ(welded[3].nz, 1.0f) << "the normal took the kept vertex's value";
  EXPECT_EQ(welded[3].u, 0.5f) << "the texture coordinate stays its own";
  mesh->Release();

  // The first weld has already aligned and removed vertices, so the second flag combination needs
  // a new mesh.
  mesh = MakeMesh(device_, vertices, SquareIndices);
  ASSERT_EQ(D3DXWeldVertices(mesh, D3DXWELDEPSILONS_WELDPARTIALMATCHES | D3DXWELDEPSILONS_DONOTREMOVEVERTICES, &eps,
                             nullptr, nullptr, nullptr, nullptr),
            S_OK);
  welded = ReadVertices(mesh);
  ASSERT_EQ(welded.size(), 6u) << "vertices are aligned but none removed";
  EXPECT_EQ(welded[4].nz, 1.0f);
  mesh->Release();
}

TEST_F(MeshTest, WeldRefusesBadMeshes) {
  EXPECT_EQ(D3DXWeldVertices(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  ID3DXMesh* mesh = MakeMesh(device_, SquareWithCopies(), SquareIndices);
  void* data = nullptr;
  mesh->LockVertexBuffer(0, &data);
  EXPECT_EQ(D3DXWeldVertices(mesh, 0, nullptr, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL)
      << "a locked mesh cannot be rewritten";
  // Unlocked first, so that the next refusal can come from the bad index and not from the lock.
  mesh->UnlockVertexBuffer();
  mesh->LockIndexBuffer(0, &data);
  // Entry 4 is the second corner of the second face; 40 is past the last of the six vertices.
  static_cast<WORD*>(data)[4] = 40;
  mesh->UnlockIndexBuffer();
  EXPECT_EQ(D3DXWeldVertices(mesh, 0, nullptr, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  mesh->Release();
}

TEST_F(MeshTest, WeldOf32BitMeshKeepsItsIndexSize) {
  Grid grid = MakeGrid(3);
  // Give every face its own three vertices, as a loader that does not share vertices would.
  std::vector<SceneVertex> vertices;
  std::vector<UINT> indices;
  for (UINT i : grid.indices) {
    indices.push_back(static_cast<UINT>(vertices.size()));
    vertices.push_back(grid.vertices[i]);
  }
  ID3DXMesh* mesh = MakeMesh(device_, vertices, indices, {}, D3DXMESH_MANAGED | D3DXMESH_32BIT);
  std::vector<DWORD> adjacency = Adjacency(mesh, 0.001f);
  ASSERT_EQ(D3DXWeldVertices(mesh, 0, nullptr, adjacency.data(), adjacency.data(), nullptr, nullptr), S_OK);
  // The 4 x 4 grid points are left once the copies made for each face merge. So few would fit
  // 16-bit indices, yet the mesh must keep its 32-bit option.
  EXPECT_EQ(mesh->GetNumVertices(), 16u);
  EXPECT_TRUE(mesh->GetOptions() & D3DXMESH_32BIT);
  EXPECT_EQ(Adjacency(mesh, 0.0f), adjacency);
  mesh->Release();
}

}  // namespace

namespace {

// A 4 x 2 grid whose middle column of vertices is doubled: the right half uses copies with u shifted by
// one, as a texture seam on a cylinder would have them.
struct SeamGrid {
  // The grid's own 25 vertices come first and the 5 copies follow, so the grid's indices stay
  // valid.
  std::vector<SceneVertex> vertices;
  std::vector<UINT> indices;
};
SeamGrid MakeSeamGrid() {
  Grid grid = MakeGrid(4);
  SeamGrid out{grid.vertices, {}};
  // Maps a grid vertex to its copy, or to UNUSED32 where it has none. With five vertices to a row,
  // the middle column is 2, 7, 12, 17, 22 and its copies are 25 to 29.
  std::vector<UINT> copyOf(grid.vertices.size(), UNUSED32);
  for (UINT y = 0; y <= 4; ++y) {
    UINT v = y * 5 + 2;
    copyOf[v] = static_cast<UINT>(out.vertices.size());
    SceneVertex copy = grid.vertices[v];
    copy.u += 1.0f;
    out.vertices.push_back(copy);
  }
  for (std::size_t f = 0; f < grid.indices.size() / 3; ++f) {
    bool right = false;
    // One corner beyond the middle column at x = 2 puts the face on the right. A left face
    // touching that column has no such corner and keeps the original vertices.
    for (int k = 0; k < 3; ++k) right = right || grid.vertices[grid.indices[3 * f + k]].x > 2.0f;
    for (int k = 0; k < 3; ++k) {
      UINT v = grid.indices[3 * f + k];
      out.indices.push_back(right && copyOf[v] != UNUSED32 ? copyOf[v] : v);
    }
  }
  return out;
}

TEST_F(MeshTest, AdjacencyCrossesAWeldedSeam) {
  SeamGrid seam = MakeSeamGrid();
  ID3DXMesh* mesh = MakeMesh(device_, seam.vertices, seam.indices);
  std::vector<DWORD> exact = Adjacency(mesh, 0.0f);
  Grid plain = MakeGrid(4);
  ID3DXMesh* reference = MakeMesh(device_, plain.vertices, plain.indices);
  EXPECT_EQ(exact, Adjacency(reference, 0.0f)) << "coincident positions join across the seam";

  // The weld overwrites its adjacency in place, so it works on a copy and exact remains for the
  // comparisons.
  std::vector<DWORD> adjacency = exact;
  ASSERT_EQ(D3DXWeldVertices(mesh, 0, nullptr, adjacency.data(), adjacency.data(), nullptr, nullptr), S_OK);
  // 25 grid vertices plus 5 copies: their u differs by 1, so none merge. Faces and positions do
  // not change either, which is why the adjacency must come out as it went in.
  EXPECT_EQ(mesh->GetNumVertices(), 30u) << "the seam's texture coordinates keep its copies apart";
  EXPECT_EQ(adjacency, exact);
  EXPECT_EQ(Adjacency(mesh, 0.0f), exact);
  reference->Release();
  mesh->Release();
}

}  // namespace

#include "platform/d3dx/mesh/adjacency.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/platform/d3dx/mesh/mesh_fixtures.h"

namespace {

using ::testing::ElementsAre;
constexpr DWORD U = UNUSED32;

// Two faces over the unit square; the second face's vertices along the diagonal are copies of the first
// face's, moved by `offset`, so adjacency across the diagonal depends on the epsilon.
std::vector<SceneVertex> SquareWithSeam(float dx, float dy, float dz) {
  return {At(0, 0, 0), At(0, 1, 0), At(1, 0, 0), At(1 + dx, 0 + dy, 0 + dz), At(0 + dx, 1 + dy, 0 + dz), At(1, 1, 0)};
}

TEST_F(MeshTest, SharedEdgesPairUpAndBordersStayUnused) {
  ID3DXMesh* mesh = MakeMesh(device_, std::vector<SceneVertex>{At(0, 0, 0), At(0, 1, 0), At(1, 0, 0), At(1, 1, 0)},
                             {0, 1, 2, 2, 1, 3});
  EXPECT_THAT(Adjacency(mesh, 0.0f), ElementsAre(U, 1u, U, 0u, U, U));
  mesh->Release();
}

TEST_F(MeshTest, CoincidentVerticesJoinWithinEpsilonOnEveryAxis) {
  struct Case {
    float dx, dy, dz, epsilon;
    bool adjacent;
  };
  const Case cases[] = {
      {0, 0, 0, 0.0f, true},          {0.0005f, 0, 0, 0.001f, true},   {0, 0.0005f, 0, 0.001f, true},
      {0, 0, -0.0005f, 0.001f, true}, {0.0005f, 0, 0, 0.0001f, false}, {0, 0.002f, 0, 0.001f, false},
      {0, 0, 0.002f, 0.001f, false},  {0.0005f, 0, 0, 0.0f, false},    {0.9f, 0, 0, 0.5f, false},
  };
  for (const Case& c : cases) {
    ID3DXMesh* mesh = MakeMesh(device_, SquareWithSeam(c.dx, c.dy, c.dz), {0, 1, 2, 3, 4, 5});
    auto adjacency = Adjacency(mesh, c.epsilon);
    if (c.adjacent) {
      EXPECT_THAT(adjacency, ElementsAre(U, 1u, U, 0u, U, U))
          << c.dx << " " << c.dy << " " << c.dz << " eps " << c.epsilon;
    } else {
      EXPECT_THAT(adjacency, ElementsAre(U, U, U, U, U, U))
          << c.dx << " " << c.dy << " " << c.dz << " eps " << c.epsilon;
    }
    mesh->Release();
  }
}

TEST_F(MeshTest, NegativeZeroIsTheSamePoint) {
  std::vector<SceneVertex> vertices = SquareWithSeam(0, 0, 0);
  vertices[3].z = -0.0f;
  ID3DXMesh* mesh = MakeMesh(device_, vertices, {0, 1, 2, 3, 4, 5});
  EXPECT_THAT(Adjacency(mesh, 0.0f), ElementsAre(U, 1u, U, 0u, U, U));
  mesh->Release();
}

TEST_F(MeshTest, EdgesMatchOnlyInOppositeDirections) {
  // The second face runs along the shared edge the same way as the first: the faces disagree about
  // which side is in front, so they are not neighbours.
  ID3DXMesh* mesh = MakeMesh(device_, std::vector<SceneVertex>{At(0, 0, 0), At(0, 1, 0), At(1, 0, 0), At(1, 1, 0)},
                             {0, 1, 2, 1, 2, 3});
  EXPECT_THAT(Adjacency(mesh, 0.0f), ElementsAre(U, U, U, U, U, U));
  mesh->Release();
}

TEST_F(MeshTest, AThirdFaceOnAnEdgeStaysABorder) {
  // Faces 1 and 2 both run b -> a against face 0's a -> b; face 1 comes first and takes the edge.
  ID3DXMesh* mesh =
      MakeMesh(device_, std::vector<SceneVertex>{At(0, 0, 0), At(1, 0, 0), At(0, 1, 0), At(0, -1, 0), At(0, 0, 1)},
               {0, 1, 2, 1, 0, 3, 1, 0, 4});
  EXPECT_THAT(Adjacency(mesh, 0.0f), ElementsAre(1u, U, U, 0u, U, U, U, U, U));
  mesh->Release();
}

TEST_F(MeshTest, DegenerateFacesHaveNoNeighbourOnCollapsedEdges) {
  ID3DXMesh* mesh =
      MakeMesh(device_, std::vector<SceneVertex>{At(0, 0, 0), At(0, 1, 0), At(1, 0, 0)}, {0, 1, 2, 2, 1, 1});
  // Face 1 (2, 1, 1) has edges 2->1, 1->1 and 1->2; only 2->1 can meet face 0's 1->2.
  EXPECT_THAT(Adjacency(mesh, 0.0f), ElementsAre(U, 1u, U, 0u, U, U));
  mesh->Release();
}

// Every neighbour runs the shared edge the other way and lists the face back; the outline is border. The
// larger grid (over a million faces) is paired and validated in blocks on several threads.
TEST_F(MeshTest, GridAdjacencyIsSymmetricWithBordersOnTheOutline) {
  for (UINT n : {6u, 725u}) {
    Grid grid = MakeGrid(n);
    ID3DXMesh* mesh = MakeMesh(device_, grid.vertices, grid.indices, {}, D3DXMESH_MANAGED | D3DXMESH_32BIT);
    auto adjacency = Adjacency(mesh, 0.0f);
    const std::vector<UINT>& idx = grid.indices;
    UINT borders = 0;
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
      for (int e = 0; e < 3; ++e) {
        DWORD g = adjacency[3 * f + e];
        if (g == U) {
          ++borders;
          continue;
        }
        ASSERT_LT(g, mesh->GetNumFaces());
        int back = 0, reversed = 0;
        for (int e2 = 0; e2 < 3; ++e2) {
          back += adjacency[3 * g + e2] == f;
          reversed += idx[3 * g + e2] == idx[3 * f + (e + 1) % 3] && idx[3 * g + (e2 + 1) % 3] == idx[3 * f + e];
        }
        ASSERT_EQ(back, 1) << "grid " << n << " face " << f << " edge " << e;
        ASSERT_EQ(reversed, 1) << "grid " << n << " face " << f << " edge " << e;
      }
    }
    EXPECT_EQ(borders, 4 * n);
    EXPECT_EQ(D3DXValidMesh(mesh, adjacency.data(), nullptr), S_OK) << n;
    mesh->Release();
  }
}

TEST_F(MeshTest, ExtremeCoordinatesJoinOnlyWhenEqual) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float seam;  // x of the diagonal's lower end in the first face
    float copy;  // x of its copy in the second face
    float epsilon;
    bool adjacent;
  };
  const Case cases[] = {
      {"huge, equal", 3e38f, 3e38f, 0.001f, true},
      {"huge, one float apart", 3e38f, std::nextafter(3e38f, 0.0f), 0.001f, false},
      {"infinite, equal", inf, inf, 0.001f, true},
      {"NaN never meets anything", nan, nan, 0.001f, false},
      {"NaN, exact comparison of equal bits", nan, nan, 0.0f, true},
  };
  for (const Case& c : cases) {
    std::vector<SceneVertex> vertices = {At(0, 0, 0),      At(0, 1, 0), At(c.seam, 0, 0),
                                         At(c.copy, 0, 0), At(0, 1, 0), At(1, 1, 0)};
    ID3DXMesh* mesh = MakeMesh(device_, vertices, {0, 1, 2, 3, 4, 5});
    auto adjacency = Adjacency(mesh, c.epsilon);
    EXPECT_EQ(adjacency[1] == 1u, c.adjacent) << c.what;
    EXPECT_EQ(adjacency[3] == 0u, c.adjacent) << c.what;
    mesh->Release();
  }
}

TEST_F(MeshTest, AThousandFacesOnOneEdgePairOnlyTheFirstTwo) {
  // A stack a damaged file could hold: every face runs along the edge 0-1, alternating direction.
  std::vector<SceneVertex> vertices = {At(0, 0, 0), At(1, 0, 0)};
  std::vector<UINT> indices;
  for (UINT i = 0; i < 1000; ++i) {
    vertices.push_back(At(0.5f, 1.0f + static_cast<float>(i), 0));
    if (i % 2 == 0)
      indices.insert(indices.end(), {0, 1, i + 2});
    else
      indices.insert(indices.end(), {1, 0, i + 2});
  }
  ID3DXMesh* mesh = MakeMesh(device_, vertices, indices);
  auto adjacency = Adjacency(mesh, 0.0f);
  // Faces pair up along the edge in order: 0 with 1, 2 with 3, ...
  for (UINT f = 0; f < 1000; ++f) EXPECT_EQ(adjacency[3 * f], f ^ 1u) << f;
  mesh->Release();
}

// Representatives from the grid agree with the definition checked pair by pair: each vertex joins the
// lowest earlier representative within epsilon on every axis. Clusters of points around cell corners
// (multiples of 4 * epsilon) exercise every neighbour a lookup may need.
TEST(PointReps, GridAgreesWithPairwiseDefinition) {
  for (float epsilon : {0.001f, 0.25f, 0.0f}) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> corner(0, 3);
    std::uniform_real_distribution<float> jitter(-1.5f, 1.5f);
    std::vector<float> positions;
    const float cell = epsilon > 0 ? 4 * epsilon : 1.0f;
    for (int i = 0; i < 3000; ++i) {
      for (int a = 0; a < 3; ++a) {
        float base = static_cast<float>(corner(random)) * cell;
        positions.push_back(epsilon > 0 ? base + jitter(random) * epsilon : base);
      }
    }
    MeshView view;
    view.vertexCount = 3000;
    view.positions = reinterpret_cast<const BYTE*>(positions.data());
    view.stride = 12;
    std::vector<UINT> reps = PointRepsFromPositions(view, epsilon);
    for (UINT v = 0; v < view.vertexCount; ++v) {
      UINT expected = v;
      for (UINT r = 0; r < v; ++r) {
        if (reps[r] != r) continue;
        bool within = true;
        for (int a = 0; a < 3; ++a)
          within = within && std::fabs(positions[3 * v + a] - positions[3 * r + a]) <= epsilon;
        if (within) {
          expected = r;
          break;
        }
      }
      ASSERT_EQ(reps[v], expected) << "vertex " << v << " epsilon " << epsilon;
    }
  }
}

// The same definition on point sets of other shapes: sparse points with a few near copies and chains of
// points each within epsilon of the next (the sorted sweep), a column of points that share x and y and
// differ in z, points straddling the borders of the sweep's columns, and dense clusters and infinite
// coordinates (which the sweep hands back to the grid). Each must give the pairwise answer.
TEST(PointReps, EveryShapeAgreesWithPairwiseDefinition) {
  const float epsilon = 0.001f;
  const float inf = std::numeric_limits<float>::infinity();
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto sparse = [&] {
    std::vector<float> p;
    for (int i = 0; i < 2000; ++i) {
      const float x = unit(random) * 50, y = unit(random) * 50, z = unit(random) * 50;
      p.insert(p.end(), {x, y, z});
      if (i % 7 == 0) p.insert(p.end(), {x + 0.0006f, y - 0.0004f, z});      // a near copy
      if (i % 11 == 0) p.insert(p.end(), {x + 0.0009f, y, z + 0.0009f});     // and one further on
      if (i % 13 == 0) p.insert(p.end(), {x + 0.0018f, y, z + 0.0018f});     // beyond the first
    }
    return p;
  };
  auto column = [&] {
    std::vector<float> p;
    for (int i = 0; i < 3000; ++i) p.insert(p.end(), {1.0f, 2.0f, 0.0004f * static_cast<float>(i % 1500)});
    return p;
  };
  auto borders = [&] {
    // Pairs far from each other, each a point near a column corner and a partner up to 1.2 epsilon
    // away in every direction, so pairs cross into every neighbouring column in either z order.
    std::vector<float> p;
    for (int i = 0; i < 1500; ++i) {
      const float cell = 4 * epsilon;
      const float x = cell * static_cast<float>(10 * (i % 40)) + (unit(random) - 0.5f) * 0.001f;
      const float y = cell * static_cast<float>(10 * (i / 40)) + (unit(random) - 0.5f) * 0.001f;
      const float z = unit(random);
      p.insert(p.end(), {x, y, z});
      p.insert(p.end(), {x + (unit(random) - 0.5f) * 0.0024f, y + (unit(random) - 0.5f) * 0.0024f,
                         z + (unit(random) - 0.5f) * 0.0024f});
    }
    return p;
  };
  auto clusters = [&] {
    std::vector<float> p;
    for (int i = 0; i < 3000; ++i) p.insert(p.end(), {static_cast<float>(i % 3), 0.0f, unit(random) * 0.0005f});
    return p;
  };
  auto infinite = [&] {
    std::vector<float> p = sparse();
    p.insert(p.end(), {inf, 0, 0, inf, 0, 0, 0, -inf, 1, 0, -inf, 1});
    return p;
  };
  const struct {
    const char* what;
    std::vector<float> positions;
  } cases[] = {{"sparse with near copies", sparse()}, {"one column", column()}, {"column borders", borders()},
               {"dense clusters", clusters()}, {"infinite coordinates", infinite()}};
  for (const auto& c : cases) {
    MeshView view;
    view.vertexCount = static_cast<DWORD>(c.positions.size() / 3);
    view.positions = reinterpret_cast<const BYTE*>(c.positions.data());
    view.stride = 12;
    std::vector<UINT> reps = PointRepsFromPositions(view, epsilon);
    for (UINT v = 0; v < view.vertexCount; ++v) {
      UINT expected = v;
      for (UINT r = 0; r < v; ++r) {
        if (reps[r] != r) continue;
        bool within = true;
        for (int a = 0; a < 3; ++a) {
          const float p = c.positions[3 * v + a], q = c.positions[3 * r + a];
          within = within && (p == q || std::fabs(p - q) <= epsilon);
        }
        if (within) {
          expected = r;
          break;
        }
      }
      ASSERT_EQ(reps[v], expected) << c.what << ", vertex " << v;
    }
  }
}

TEST_F(MeshTest, AdjacencyRefusesBadArguments) {
  ID3DXMesh* mesh = MakeMesh(device_, std::vector<SceneVertex>{At(0, 0, 0), At(0, 1, 0), At(1, 0, 0)}, {0, 1, 2});
  DWORD adjacency[3];
  EXPECT_EQ(mesh->GenerateAdjacency(-1.0f, adjacency), D3DERR_INVALIDCALL);
  EXPECT_EQ(mesh->GenerateAdjacency(0.0f, nullptr), D3DERR_INVALIDCALL);
  void* data = nullptr;
  mesh->LockIndexBuffer(0, &data);
  static_cast<WORD*>(data)[1] = 3;  // one past the last vertex
  mesh->UnlockIndexBuffer();
  EXPECT_EQ(mesh->GenerateAdjacency(0.0f, adjacency), D3DERR_INVALIDCALL);
  mesh->Release();
}

}  // namespace

// The preparation a scene mesh goes through (adjacency, weld, cache order, validation and repair) on
// scanned meshes. Skips when the shared real data is not on this machine.
#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/platform/d3dx/mesh/mesh_fixtures.h"

namespace {

// The first variable that is set wins, even if it is empty, since only a null pointer moves on to
// the next choice. The last resort depends on the working directory.
std::filesystem::path SharedDir() {
  if (const char* dir = std::getenv("LOD_SHARED_DIR")) return dir;
  if (const char* source = std::getenv("LOD_SOURCE_DIR")) return std::filesystem::path(source) / ".." / "shared";
  return "../shared";
}

// Plain OBJ: "v x y z" and "f a b c" lines (1-based, "a/t/n" forms allowed); other lines are skipped.
bool LoadObj(const std::filesystem::path& path, std::vector<SceneVertex>* vertices, std::vector<UINT>* indices) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    // The whole first word is compared, so "vt" and "vn" lines do not pass for positions.
    if (tag == "v") {
      float x, y, z;
      words >> x >> y >> z;
      vertices->push_back(At(x, y, z));
    } else if (tag == "f") {
      // std::stoul stops at the slash, so "12/5/7" reads as 12 and becomes index 11. A 0 wraps
      // round to 0xFFFFFFFF, which the test's range check turns down.
      std::vector<UINT> corners;
      std::string corner;
      while (words >> corner) corners.push_back(static_cast<UINT>(std::stoul(corner)) - 1);
      // Splits a polygon into a fan around its first corner: a, b, c, d gives (a, b, c) and (a, c,
      // d). Fewer than three corners add nothing.
      for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
        indices->insert(indices->end(), {corners[0], corners[k], corners[k + 1]});
      }
    }
  }
  return !vertices->empty() && !indices->empty();
}

struct RealMesh {
  const char* file;
};

class RealMeshTest : public MeshTest, public ::testing::WithParamInterface<RealMesh> {};

TEST_P(RealMeshTest, PreparesForSimplification) {
  std::filesystem::path path = SharedDir() / "realdata" / "meshes" / GetParam().file;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not on this machine";
  std::vector<SceneVertex> vertices;
  std::vector<UINT> indices;
  ASSERT_TRUE(LoadObj(path, &vertices, &indices));
  // The welding epsilon is absolute (0.001, as scenes use it), so bring every scan to a scene's scale:
  // 100 units across. At its own scale of 0.15 units the bunny would lose a quarter of its faces.
  float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
  for (const SceneVertex& v : vertices) {
    const float p[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; ++a) low[a] = std::min(low[a], p[a]), high[a] = std::max(high[a], p[a]);
  }
  // The longest side sets one factor for the three axes, so the shape keeps its proportions: 0.15
  // units gives a factor of about 667.
  float scale = 100.0f / std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
  for (SceneVertex& v : vertices) v.x *= scale, v.y *= scale, v.z *= scale;
  for (UINT i : indices) ASSERT_LT(i, vertices.size());
  // 16-bit indices run from 0 to 65535, enough for exactly 65536 vertices.
  DWORD options = D3DXMESH_MANAGED | (vertices.size() > 65536 ? D3DXMESH_32BIT : 0);
  ID3DXMesh* mesh = MakeMesh(device_, vertices, indices, {}, options);
  const DWORD faces = mesh->GetNumFaces();

  std::vector<DWORD> adjacency = Adjacency(mesh, 0.001f);
  D3DXWELDEPSILONS eps;
  std::fill_n(reinterpret_cast<float*>(&eps), 17, 0.001f);
  // The adjacency is overwritten in place here and again by the cache step, so it keeps describing
  // the mesh that the next step receives.
  ASSERT_EQ(D3DXWeldVertices(mesh, 0, &eps, adjacency.data(), adjacency.data(), nullptr, nullptr), S_OK);
  EXPECT_LE(mesh->GetNumVertices(), vertices.size());
  std::vector<UINT> before = ReadIndices(mesh);
  // ACMR is the number of vertices transformed per triangle, 3 at worst, here with a 16-entry
  // cache. Measuring after the weld leaves the reordering as the one difference between the two
  // values.
  float acmrBefore = meshopt_analyzeVertexCache(before.data(), before.size(), mesh->GetNumVertices(), 16, 0, 0).acmr;
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacency.data(), adjacency.data(), nullptr, nullptr), S_OK);
  std::vector<UINT> after = ReadIndices(mesh);
  float acmrAfter = meshopt_analyzeVertexCache(after.data(), after.size(), mesh->GetNumVertices(), 16, 0, 0).acmr;
  EXPECT_EQ(mesh->GetNumFaces(), faces);
  EXPECT_LT(acmrAfter, acmrBefore);
  EXPECT_LT(acmrAfter, 0.8f);

  ID3DXMesh* source = mesh;
  std::vector<DWORD> sourceAdjacency = adjacency;
  if (D3DXValidMesh(mesh, adjacency.data(), nullptr) != S_OK) {
    std::vector<DWORD> cleanedAdjacency(adjacency.size());
    ID3DXMesh* cleaned = nullptr;
    ASSERT_EQ(
        D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, adjacency.data(), &cleaned, cleanedAdjacency.data(), nullptr),
        S_OK);
    // The buffer was sized for the faces before cleaning; validation needs three entries for each
    // face of the cleaned mesh.
    cleanedAdjacency.resize(cleaned->GetNumFaces() * 3);
    source = cleaned;
    sourceAdjacency = cleanedAdjacency;
  }
  ID3DXBuffer* problems = nullptr;
  EXPECT_EQ(D3DXValidMesh(source, sourceAdjacency.data(), &problems), S_OK)
      << (problems ? static_cast<const char*>(problems->GetBufferPointer()) : "");
  SafeRelease(problems);
  // For 1000 faces the bound is 990, so at least 980 must remain. The 10 gives small meshes more
  // room than one percent would.
  EXPECT_GE(source->GetNumFaces() + 10, faces * 99 / 100) << "cleaning removes only a few faces";
  // Without cleaning, source is the same pointer as mesh and must not be released twice.
  if (source != mesh) source->Release();
  mesh->Release();
}

INSTANTIATE_TEST_SUITE_P(Scans, RealMeshTest,
                         ::testing::Values(RealMesh{"common-3d-test-models/data/stanford-bunny.obj"},
                                           RealMesh{"common-3d-test-models/data/fandisk.obj"},
                                           RealMesh{"draco/maya/draco_maya_tests/res/dragon.obj"}),
                         [](const auto& info) {
                           // GoogleTest accepts letters, digits and underscores in these names, so
                           // "stanford-bunny" becomes "stanfordbunny".
                           std::string name = std::filesystem::path(info.param.file).stem().string();
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace

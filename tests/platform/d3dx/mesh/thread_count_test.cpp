// The mesh operations give the same output on one thread as on many. The mesh is large enough (over
// 2^20 corners) for every pass that splits into blocks to run them on helpers, and has what each pass
// works on: copies of vertices to weld, faces out of order in two subsets, two-sided sheets and a bowtie
// for the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/d3dx/mesh/d3dx_mesh.h"
#include "platform/d3dx/mesh/parallel.h"
#include "tests/platform/d3dx/mesh/mesh_fixtures.h"

namespace {

struct Outputs {
  std::vector<DWORD> firstAdjacency, weldAdjacency, adjacency, faceRemap, vertexRemap, attributes;
  std::vector<UINT> indices;
  std::vector<SceneVertex> vertices;
  std::vector<D3DXATTRIBUTERANGE> table;
  std::string report;
};

// A grid whose every face has vertices of its own (every position shared by up to six copies), faces
// shuffled, the upper half in subset 1, a few faces repeated in the other winding and one extra fan on a
// corner vertex.
void MakeScrambledGrid(UINT n, std::vector<SceneVertex>* vertices, std::vector<UINT>* indices,
                       std::vector<DWORD>* attributes) {
  const Grid grid = MakeGrid(n);
  std::vector<UINT> faces(grid.indices.size() / 3);
  std::iota(faces.begin(), faces.end(), 0u);
  std::shuffle(faces.begin(), faces.end(), std::mt19937(7));
  for (UINT f : faces) {
    for (int k = 0; k < 3; ++k) {
      indices->push_back(static_cast<UINT>(vertices->size()));
      vertices->push_back(grid.vertices[grid.indices[3 * f + k]]);
    }
    attributes->push_back(grid.vertices[grid.indices[3 * f]].y >= n / 2.0f ? 1 : 0);
  }
  for (std::size_t f = 0; f < faces.size(); f += 4099) {
    indices->insert(indices->end(), {(*indices)[3 * f], (*indices)[3 * f + 2], (*indices)[3 * f + 1]});
    attributes->push_back((*attributes)[f]);
  }
  // A second fan on vertex 0 through faces that meet it only at that vertex.
  const UINT base = static_cast<UINT>(vertices->size());
  vertices->push_back(At(-5.0f, -5.0f, 1.0f));
  vertices->push_back(At(-6.0f, -5.0f, 1.0f));
  indices->insert(indices->end(), {0u, base, base + 1});
  attributes->push_back(0);
}

Outputs Prepare(IDirect3DDevice9* device, const std::vector<SceneVertex>& vertices, const std::vector<UINT>& indices,
                const std::vector<DWORD>& attributes) {
  Outputs out;
  ID3DXMesh* mesh = MakeMesh(device, vertices, indices, attributes, D3DXMESH_MANAGED | D3DXMESH_32BIT);
  EXPECT_NE(mesh, nullptr);
  if (mesh == nullptr) return out;
  out.firstAdjacency = Adjacency(mesh, 1e-6f);

  ID3DXBuffer* errors = nullptr;
  EXPECT_EQ(D3DXValidMesh(mesh, out.firstAdjacency.data(), &errors), D3DXERR_INVALIDMESH);
  if (errors != nullptr) {
    out.report.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
    errors->Release();
  }

  D3DXWELDEPSILONS eps{};
  eps.Position = 1e-6f;
  out.weldAdjacency.resize(out.firstAdjacency.size());
  EXPECT_EQ(D3DXWeldVertices(mesh, 0, &eps, out.firstAdjacency.data(), out.weldAdjacency.data(), nullptr, nullptr),
            S_OK);

  out.adjacency.resize(out.weldAdjacency.size());
  out.faceRemap.resize(mesh->GetNumFaces());
  ID3DXBuffer* vertexRemap = nullptr;
  EXPECT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, out.weldAdjacency.data(),
                                  out.adjacency.data(), out.faceRemap.data(), &vertexRemap),
            S_OK);
  if (vertexRemap != nullptr) {
    const DWORD* remap = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
    out.vertexRemap.assign(remap, remap + vertexRemap->GetBufferSize() / 4);
    vertexRemap->Release();
  }
  out.indices = ReadIndices(mesh);
  out.vertices = ReadVertices(mesh);
  out.attributes = ReadAttributes(mesh);
  out.table = ReadAttributeTable(mesh);
  mesh->Release();
  return out;
}

TEST_F(MeshTest, OneThreadAndManyGiveTheSameAdjacencyWeldOrderAndReport) {
  std::vector<SceneVertex> vertices;
  std::vector<UINT> indices;
  std::vector<DWORD> attributes;
  MakeScrambledGrid(420, &vertices, &indices, &attributes);
  ASSERT_GE(indices.size(), mesh_parallel::CheapRangeItems);

  const Outputs many = Prepare(device_, vertices, indices, attributes);
  const std::size_t previous = mesh_parallel::SetThreadLimit(1);
  const Outputs one = Prepare(device_, vertices, indices, attributes);
  mesh_parallel::SetThreadLimit(previous);

  EXPECT_NE(many.report.find("bowtie"), std::string::npos) << many.report.substr(0, 200);
  EXPECT_EQ(many.report, one.report);
  EXPECT_EQ(many.firstAdjacency, one.firstAdjacency);
  EXPECT_EQ(many.weldAdjacency, one.weldAdjacency);
  EXPECT_EQ(many.adjacency, one.adjacency);
  EXPECT_EQ(many.faceRemap, one.faceRemap);
  EXPECT_EQ(many.vertexRemap, one.vertexRemap);
  EXPECT_EQ(many.indices, one.indices);
  EXPECT_EQ(many.attributes, one.attributes);
  ASSERT_EQ(many.vertices.size(), one.vertices.size());
  EXPECT_EQ(std::memcmp(many.vertices.data(), one.vertices.data(), many.vertices.size() * sizeof(SceneVertex)), 0);
  ASSERT_EQ(many.table.size(), one.table.size());
  for (std::size_t i = 0; i < many.table.size(); ++i) {
    EXPECT_EQ(std::memcmp(&many.table[i], &one.table[i], sizeof(D3DXATTRIBUTERANGE)), 0) << "range " << i;
  }
  // Welding joined the copies: fewer vertices than corners.
  EXPECT_LT(many.vertices.size(), vertices.size() / 4);
}

}  // namespace

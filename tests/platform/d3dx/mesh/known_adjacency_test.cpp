// The adjacency a mesh keeps from GenerateAdjacency and carries through weld and the vertex-cache order
// must be exactly what computing it afresh gives. Random meshes are made to hit every reason it may not
// carry: chains of vertices within epsilon (grouped by vertex order), edges of three faces (paired by
// face order), welds that merge across points or move positions, copies made for attribute groups, and
// writes through the locks.
#include <algorithm>
#include <random>

#include "tests/platform/d3dx/mesh/mesh_fixtures.h"

namespace {

constexpr float kEpsilon = 0.001f;

struct Source {
  std::vector<SceneVertex> vertices;
  std::vector<UINT> indices;
  std::vector<DWORD> attributes;
};

// A grid of faces in shuffled order whose corners are often copies of their vertex, nudged along x by
// 0, 0.6 or 1.2 epsilon (so copies form chains), some with another texture coordinate (a seam), plus a
// few faces over an existing edge (three faces on it), in one or two attribute groups.
Source RandomMesh(std::mt19937& random) {
  const UINT n = 3 + random() % 5;
  Grid grid = MakeGrid(n);
  Source s;
  s.vertices = grid.vertices;
  const UINT faces = UINT(grid.indices.size() / 3);
  std::vector<UINT> order(faces);
  for (UINT i = 0; i < faces; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  const bool groups = random() % 2;
  for (UINT f : order) {
    for (int k = 0; k < 3; ++k) {
      UINT v = grid.indices[3 * f + k];
      if (random() % 3 == 0) {
        SceneVertex copy = grid.vertices[v];
        copy.x += kEpsilon * 0.6f * float(random() % 3);
        if (random() % 4 == 0) copy.u += 0.5f;
        v = UINT(s.vertices.size());
        s.vertices.push_back(copy);
      }
      s.indices.push_back(v);
    }
    s.attributes.push_back(groups ? random() % 2 : 0);
  }
  for (UINT extra = random() % 3; extra > 0; --extra) {
    const UINT f = random() % faces;
    s.vertices.push_back(At(float(random() % n), float(random() % n), 1.0f));
    s.indices.insert(s.indices.end(), {s.indices[3 * f + 1], s.indices[3 * f], UINT(s.vertices.size() - 1)});
    s.attributes.push_back(0);
  }
  return s;
}

D3DXWELDEPSILONS Epsilons(float position, float rest) {
  D3DXWELDEPSILONS eps;
  std::fill_n(reinterpret_cast<float*>(&eps), sizeof eps / sizeof(float), rest);
  eps.Position = position;
  return eps;
}

// Adjacency of a copy of the mesh, which keeps nothing from the original.
std::vector<DWORD> FreshAdjacency(ID3DXMesh* mesh, IDirect3DDevice9* device) {
  ID3DXMesh* clone = nullptr;
  EXPECT_EQ(mesh->CloneMeshFVF(mesh->GetOptions(), mesh->GetFVF(), device, &clone), S_OK);
  if (clone == nullptr) return {};
  std::vector<DWORD> out = Adjacency(clone, kEpsilon);
  clone->Release();
  return out;
}

TEST_F(MeshTest, AdjacencyAskedAgainAfterWeldAndOptimiseIsTheFreshOne) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    std::mt19937 random(seed);
    const Source s = RandomMesh(random);
    ID3DXMesh* mesh = MakeMesh(device_, s.vertices, s.indices, s.attributes,
                               D3DXMESH_MANAGED | (random() % 2 ? D3DXMESH_32BIT : 0));
    ASSERT_NE(mesh, nullptr);
    std::vector<DWORD> adjacency = Adjacency(mesh, kEpsilon);
    for (int step = 0; step < 6; ++step) {
      const int op = random() % 8;
      adjacency.resize(mesh->GetNumFaces() * 3);
      DWORD* in = random() % 4 ? adjacency.data() : nullptr;
      HRESULT hr = S_OK;
      if (op <= 2) {
        // Weld at the adjacency's epsilon, beyond it, or with partial matches that move positions.
        const D3DXWELDEPSILONS eps = Epsilons(op == 1 ? 2 * kEpsilon : kEpsilon, op == 0 ? 1.0f : kEpsilon);
        hr = D3DXWeldVertices(mesh, op == 2 ? D3DXWELDEPSILONS_WELDPARTIALMATCHES : 0, &eps, in, nullptr, nullptr,
                              nullptr);
      } else if (op <= 5) {
        const DWORD flags[] = {D3DXMESHOPT_VERTEXCACHE, D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_DONOTSPLIT,
                               D3DXMESHOPT_COMPACT};
        std::vector<DWORD> out(adjacency.size());
        hr = mesh->OptimizeInplace(flags[op - 3], adjacency.data(), out.data(), nullptr, nullptr);
        adjacency = out;
      } else if (op == 6) {
        // A write through the lock moves one vertex onto another's point, sometimes after adjacency was
        // asked for while the lock was open.
        SceneVertex* v = nullptr;
        ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), S_OK);
        if (random() % 2) Adjacency(mesh, kEpsilon);
        v[random() % mesh->GetNumVertices()].x = v[random() % mesh->GetNumVertices()].x;
        mesh->UnlockVertexBuffer();
      } else {
        // Adjacency at another epsilon in between.
        std::vector<DWORD> other(mesh->GetNumFaces() * 3);
        hr = mesh->GenerateAdjacency(random() % 2 ? 0.0f : 0.01f, other.data());
      }
      ASSERT_EQ(hr, S_OK) << "seed " << seed << " step " << step << " op " << op;
      // Sometimes several operations run before adjacency is asked for again.
      if (random() % 3 == 0) continue;
      adjacency = Adjacency(mesh, kEpsilon);
      ASSERT_EQ(adjacency, FreshAdjacency(mesh, device_)) << "seed " << seed << " step " << step << " op " << op;
    }
    mesh->Release();
  }
}

}  // namespace

// Small meshes made by code for the mesh tests, on a recording device.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3dx/mesh/d3dx_mesh.h"
#include "platform/testing/device/recording_device.h"

// The scene files' vertex: position, normal, texture coordinate (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1).
struct SceneVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
constexpr DWORD SceneFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

inline SceneVertex At(float x, float y, float z, float u = 0.0f, float v = 0.0f) {
  return {x, y, z, 0.0f, 0.0f, 1.0f, u, v};
}

inline RecordingDevice* MakeRecordingDevice() {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 64;
  pp.BackBufferHeight = 64;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.Windowed = TRUE;
  return new RecordingDevice(nullptr, D3DCAPS9{}, pp, nullptr, 0);
}

// A mesh of the given vertices (any trivially copyable vertex type matching fvf), 3 indices per face and
// one attribute per face (all 0 when empty).
template <class Vertex>
ID3DXMesh* MakeMesh(IDirect3DDevice9* device, const std::vector<Vertex>& vertices, const std::vector<UINT>& indices,
                    const std::vector<DWORD>& attributes = {}, DWORD options = D3DXMESH_MANAGED, DWORD fvf = SceneFvf) {
  ID3DXMesh* mesh = nullptr;
  DWORD faces = static_cast<DWORD>(indices.size() / 3);
  HRESULT hr = D3DXCreateMeshFVF(faces, static_cast<DWORD>(vertices.size()), options, fvf, device, &mesh);
  EXPECT_EQ(hr, S_OK);
  if (FAILED(hr)) return nullptr;
  EXPECT_EQ(mesh->GetNumBytesPerVertex(), sizeof(Vertex));
  void* data = nullptr;
  mesh->LockVertexBuffer(0, &data);
  std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
  mesh->UnlockVertexBuffer();
  mesh->LockIndexBuffer(0, &data);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (options & D3DXMESH_32BIT)
      static_cast<UINT*>(data)[i] = indices[i];
    else
      static_cast<WORD*>(data)[i] = static_cast<WORD>(indices[i]);
  }
  mesh->UnlockIndexBuffer();
  DWORD* ids = nullptr;
  mesh->LockAttributeBuffer(0, &ids);
  for (DWORD f = 0; f < faces; ++f) ids[f] = attributes.empty() ? 0 : attributes[f];
  mesh->UnlockAttributeBuffer();
  return mesh;
}

inline std::vector<UINT> ReadIndices(ID3DXMesh* mesh) {
  std::vector<UINT> out(mesh->GetNumFaces() * 3);
  void* data = nullptr;
  mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = (mesh->GetOptions() & D3DXMESH_32BIT) ? static_cast<UINT*>(data)[i] : static_cast<WORD*>(data)[i];
  }
  mesh->UnlockIndexBuffer();
  return out;
}

template <class Vertex = SceneVertex>
std::vector<Vertex> ReadVertices(ID3DXMesh* mesh) {
  std::vector<Vertex> out(mesh->GetNumVertices());
  void* data = nullptr;
  mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
  std::memcpy(out.data(), data, out.size() * sizeof(Vertex));
  mesh->UnlockVertexBuffer();
  return out;
}

inline std::vector<DWORD> ReadAttributes(ID3DXMesh* mesh) {
  std::vector<DWORD> out(mesh->GetNumFaces());
  DWORD* data = nullptr;
  mesh->LockAttributeBuffer(D3DLOCK_READONLY, &data);
  std::memcpy(out.data(), data, out.size() * 4);
  mesh->UnlockAttributeBuffer();
  return out;
}

inline std::vector<D3DXATTRIBUTERANGE> ReadAttributeTable(ID3DXMesh* mesh) {
  DWORD size = 0;
  mesh->GetAttributeTable(nullptr, &size);
  std::vector<D3DXATTRIBUTERANGE> table(size);
  if (size) mesh->GetAttributeTable(table.data(), &size);
  return table;
}

inline std::vector<DWORD> Adjacency(ID3DXMesh* mesh, float epsilon) {
  std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);
  EXPECT_EQ(mesh->GenerateAdjacency(epsilon, adjacency.data()), S_OK);
  return adjacency;
}

// An n x n grid of quads in the z = 0 plane, two faces per quad, (n + 1)^2 shared vertices, clockwise
// seen from -z as Direct3D's front faces are.
struct Grid {
  std::vector<SceneVertex> vertices;
  std::vector<UINT> indices;
};
inline Grid MakeGrid(UINT n) {
  Grid grid;
  for (UINT y = 0; y <= n; ++y) {
    for (UINT x = 0; x <= n; ++x) {
      grid.vertices.push_back(At(static_cast<float>(x), static_cast<float>(y), 0.0f, x / float(n), y / float(n)));
    }
  }
  for (UINT y = 0; y < n; ++y) {
    for (UINT x = 0; x < n; ++x) {
      UINT a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      grid.indices.insert(grid.indices.end(), {a, c, b, b, c, d});
    }
  }
  return grid;
}

// Test fixture owning one recording device; it checks that the test released everything it made.
class MeshTest : public ::testing::Test {
 protected:
  void SetUp() override { device_ = MakeRecordingDevice(); }
  void TearDown() override {
    EXPECT_EQ(device_->LiveResourceCount(), 0u) << "a mesh or buffer was not released";
    device_->Release();
  }
  RecordingDevice* device_ = nullptr;
};

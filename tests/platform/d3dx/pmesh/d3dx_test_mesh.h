#pragma once
// A test mesh made into a D3DX mesh on a device, and a D3DX mesh's indices read back, for the tests that
// go through the D3DX progressive-mesh interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/d3dx/mesh/d3dx_mesh.h"
#include "tests/platform/d3dx/pmesh/test_meshes.h"

namespace pm_test {

constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Null (with a failed expectation) when the mesh cannot be made.
inline ID3DXMesh* MakeD3dxMesh(const Mesh& m, DWORD options, IDirect3DDevice9* device) {
  ID3DXMesh* mesh = nullptr;
  EXPECT_EQ(D3DXCreateMeshFVF(m.FaceCount(), DWORD(m.vertices.size()), options, kFvf, device, &mesh), S_OK);
  if (mesh == nullptr) return nullptr;
  void* v = nullptr;
  mesh->LockVertexBuffer(0, &v);
  std::memcpy(v, m.vertices.data(), m.vertices.size() * sizeof(Vertex));
  mesh->UnlockVertexBuffer();
  void* ix = nullptr;
  mesh->LockIndexBuffer(0, &ix);
  for (size_t i = 0; i < m.indices.size(); ++i) {
    if (options & D3DXMESH_32BIT) static_cast<uint32_t*>(ix)[i] = m.indices[i];
    else static_cast<uint16_t*>(ix)[i] = uint16_t(m.indices[i]);
  }
  mesh->UnlockIndexBuffer();
  DWORD* a = nullptr;
  mesh->LockAttributeBuffer(0, &a);
  std::copy(m.attributes.begin(), m.attributes.end(), a);
  mesh->UnlockAttributeBuffer();
  return mesh;
}

inline std::vector<uint32_t> ReadIndices(ID3DXBaseMesh* mesh, size_t count, bool wide) {
  void* data = nullptr;
  EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), S_OK);
  std::vector<uint32_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = wide ? static_cast<uint32_t*>(data)[i] : static_cast<uint16_t*>(data)[i];
  mesh->UnlockIndexBuffer();
  return out;
}

}  // namespace pm_test

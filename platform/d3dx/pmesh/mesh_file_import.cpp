/*
 * Reads a file through assimp, gathers the triangles of its meshes into three growing arrays, and
 * copies those into a newly created D3DX mesh. The arrays are completed first because creation
 * needs the final face and vertex counts, and the vertex count also decides the index width. The
 * importer owns the scene, so everything is copied out while it is alive. The caller receives the
 * mesh only after all three buffers are filled.
 */
#include "platform/d3dx/pmesh/mesh_file_import.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Must match the FVF used below byte for byte, since the array is copied whole: position, normal
// and one texture coordinate pair, eight floats or 32 bytes.
struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};

}  // namespace

HRESULT ImportMeshFile(const char* path, DWORD options, IDirect3DDevice9* device, ID3DXMesh** mesh) {
  if (path == nullptr || device == nullptr || mesh == nullptr) return D3DERR_INVALIDCALL;
  *mesh = nullptr;
  try {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(
        path, aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType);
    if (scene == nullptr) return D3DXERR_INVALIDDATA;
    std::vector<Vertex> vertices;
    std::vector<UINT> indices;
    std::vector<DWORD> attributes;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      const aiMesh* am = scene->mMeshes[m];
      if (!(am->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
      // Indices in the file start at 0 for each mesh, so they are shifted by the vertices already
      // gathered: after a mesh of 100 vertices, index 5 of the next becomes 105.
      const UINT base = UINT(vertices.size());
      for (unsigned i = 0; i < am->mNumVertices; ++i) {
        Vertex v{am->mVertices[i].x, am->mVertices[i].y, am->mVertices[i].z, 0, 0, 0, 0, 0};
        if (am->mNormals) v.nx = am->mNormals[i].x, v.ny = am->mNormals[i].y, v.nz = am->mNormals[i].z;
        // Turns the v axis over, so 0.25 becomes 0.75.
        if (am->mTextureCoords[0]) v.u = am->mTextureCoords[0][i].x, v.v = 1.0f - am->mTextureCoords[0][i].y;
        vertices.push_back(v);
      }
      for (unsigned f = 0; f < am->mNumFaces; ++f) {
        const aiFace& face = am->mFaces[f];
        if (face.mNumIndices != 3) continue;
        indices.insert(indices.end(), {base + face.mIndices[0], base + face.mIndices[1], base + face.mIndices[2]});
        attributes.push_back(am->mMaterialIndex);
      }
    }
    if (indices.empty()) return D3DXERR_INVALIDDATA;
    // With 65535 vertices the highest index is 65534, so 16 bits suffice without using 0xFFFF. The
    // changed options also select the index type written below.
    if (vertices.size() > 65535) options |= D3DXMESH_32BIT;
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    ID3DXMesh* out = nullptr;
    HRESULT hr = D3DXCreateMeshFVF(DWORD(attributes.size()), DWORD(vertices.size()), options, fvf, device, &out);
    if (FAILED(hr)) return hr;
    void* data = nullptr;
    // Each step runs only if those before it succeeded, so a failure falls through to the single
    // release at the end.
    if (SUCCEEDED(hr = out->LockVertexBuffer(0, &data))) {
      std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
      hr = out->UnlockVertexBuffer();
    }
    if (SUCCEEDED(hr) && SUCCEEDED(hr = out->LockIndexBuffer(0, &data))) {
      for (size_t i = 0; i < indices.size(); ++i) {
        if (options & D3DXMESH_32BIT) static_cast<uint32_t*>(data)[i] = indices[i];
        else static_cast<uint16_t*>(data)[i] = uint16_t(indices[i]);
      }
      hr = out->UnlockIndexBuffer();
    }
    DWORD* ids = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(hr = out->LockAttributeBuffer(0, &ids))) {
      std::memcpy(ids, attributes.data(), attributes.size() * sizeof(DWORD));
      hr = out->UnlockAttributeBuffer();
    }
    if (FAILED(hr)) {
      out->Release();
      return hr;
    }
    *mesh = out;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

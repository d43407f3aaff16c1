/*
 * Turns a .x file, or a mesh record already checked, into a D3DX mesh with optional buffers for
 * adjacency, materials and effect instances. D3DXLoadMeshFromXA resolves the name, has a child
 * process parse the file and hands the record to D3DXMeshFromXRecord, which fills the mesh first
 * because adjacency is computed from its contents. Results gather in an Outputs object and reach
 * the caller's pointers only after the last step that can fail. Both entry points null the
 * caller's outputs before checking arguments, so an early return leaves no stale pointer behind.
 */
#include "platform/d3dx/xfile/d3dx_xfile.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/d3dx/files/path_resolver.h"
#include "platform/d3dx/xfile/isolated_x_reader.h"
#include "platform/d3dx/xfile/x_mesh_build.h"

namespace {

// Position takes 12 bytes, normal 12 and texture coordinates 8, so a vertex is 32 bytes.
// D3DFVF_DIFFUSE puts 4 more between normal and texture coordinates.
constexpr DWORD XMeshFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

HRESULT ResultOf(XReadStatus status) {
  switch (status) {
    case XReadStatus::Ok: return S_OK;
    case XReadStatus::ReaderMissing: return E_FAIL;
    case XReadStatus::ReaderTimedOut: return E_ABORT;
    case XReadStatus::ReaderFailed:
    case XReadStatus::ReaderCrashed:
    case XReadStatus::BadRecord: return D3DXERR_INVALIDDATA;
  }
  // Reached only by a value outside the enum. Without a default label, the compiler can warn when
  // a new status has no case.
  return E_FAIL;
}

// Releases what it holds unless Keep() is called: every output is either complete or absent.
struct Outputs {
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer* adjacency = nullptr;
  ID3DXBuffer* materials = nullptr;
  ID3DXBuffer* effects = nullptr;
  ~Outputs() {
    SafeRelease(mesh);
    SafeRelease(adjacency);
    SafeRelease(materials);
    SafeRelease(effects);
  }
};

// Copies the record into the mesh one buffer at a time, unlocking each before locking the next.
// The mesh must have been created with the record's counts and vertex format, since no size is
// checked here. After a failure it may be partly filled, and the caller drops it.
HRESULT FillMesh(const XMeshRecord& record, ID3DXMesh* mesh) {
  // Read back from the mesh, not judged by the vertex count, because a caller may ask for 32-bit
  // indices on a small mesh.
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  const DWORD stride = mesh->GetNumBytesPerVertex();
  void* vertices = nullptr;
  HRESULT hr = mesh->LockVertexBuffer(0, &vertices);
  if (FAILED(hr)) return hr;
  for (uint32_t v = 0; v < record.vertexCount; ++v) {
    auto* out = static_cast<uint8_t*>(vertices) + static_cast<size_t>(v) * stride;
    std::memcpy(out, &record.positions[v * 3], 12);
    std::memcpy(out + 12, &record.normals[v * 3], 12);
    // With colours, vertex 2 starts at byte 72 (stride 36), its colour at 96 and its texture
    // coordinates at 100. Without them it starts at 64 (stride 32) and its texture coordinates at
    // 88.
    size_t offset = 24;
    if (record.hasColors) {
      std::memcpy(out + offset, &record.colors[v], 4);
      offset += 4;
    }
    std::memcpy(out + offset, &record.texCoords[v * 2], 8);
  }
  hr = mesh->UnlockVertexBuffer();
  if (FAILED(hr)) return hr;

  void* indices = nullptr;
  hr = mesh->LockIndexBuffer(0, &indices);
  if (FAILED(hr)) return hr;
  for (size_t i = 0; i < record.indices.size(); ++i) {
    // The cast to 16 bits loses nothing: a parsed record keeps indices below the vertex count, and
    // a mesh above 65535 vertices is made with 32-bit indices.
    if (wide) static_cast<uint32_t*>(indices)[i] = record.indices[i];
    else static_cast<uint16_t*>(indices)[i] = static_cast<uint16_t>(record.indices[i]);
  }
  hr = mesh->UnlockIndexBuffer();
  if (FAILED(hr)) return hr;

  DWORD* attributes = nullptr;
  hr = mesh->LockAttributeBuffer(0, &attributes);
  if (FAILED(hr)) return hr;
  std::memcpy(attributes, record.attributes.data(), record.attributes.size() * 4);
  return mesh->UnlockAttributeBuffer();
}

D3DMATERIAL9 MaterialOf(const XMaterialRecord& m) {
  D3DMATERIAL9 material{};
  material.Diffuse = {m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]};
  material.Specular = {m.specular[0], m.specular[1], m.specular[2], 1.0f};
  material.Emissive = {m.emissive[0], m.emissive[1], m.emissive[2], 1.0f};
  material.Power = m.power;
  return material;
}

// The D3DXMATERIAL array followed by the texture names it points at.
HRESULT MakeMaterials(const std::vector<XMaterialRecord>& records, ID3DXBuffer** buffer) {
  // Two materials, one of them with the texture name "a.bmp", need two D3DXMATERIAL entries plus 6
  // bytes, the sixth being the terminator.
  size_t bytes = records.size() * sizeof(D3DXMATERIAL);
  for (const XMaterialRecord& m : records)
    if (!m.textureName.empty()) bytes += m.textureName.size() + 1;
  HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(bytes), buffer);
  if (FAILED(hr)) return hr;
  auto* base = static_cast<uint8_t*>((*buffer)->GetBufferPointer());
  auto* materials = reinterpret_cast<D3DXMATERIAL*>(base);
  char* names = reinterpret_cast<char*>(base + records.size() * sizeof(D3DXMATERIAL));
  for (size_t i = 0; i < records.size(); ++i) {
    materials[i].MatD3D = MaterialOf(records[i]);
    materials[i].pTextureFilename = nullptr;
    if (!records[i].textureName.empty()) {
      std::memcpy(names, records[i].textureName.c_str(), records[i].textureName.size() + 1);
      materials[i].pTextureFilename = names;
      names += records[i].textureName.size() + 1;
    }
  }
  return S_OK;
}

}  // namespace

HRESULT D3DXMeshFromXRecord(XMeshRecord& record, DWORD options, IDirect3DDevice9* device, ID3DXBuffer** adjacency,
                            ID3DXBuffer** materials, ID3DXBuffer** effectInstances, DWORD* numMaterials,
                            ID3DXMesh** mesh) {
  if (mesh != nullptr) *mesh = nullptr;
  if (adjacency != nullptr) *adjacency = nullptr;
  if (materials != nullptr) *materials = nullptr;
  if (effectInstances != nullptr) *effectInstances = nullptr;
  if (numMaterials != nullptr) *numMaterials = 0;
  if (device == nullptr || mesh == nullptr || record.vertexCount == 0 || record.attributes.empty())
    return D3DERR_INVALIDCALL;
  try {
    // ParseXMeshRecord lets faces of a record without materials use attribute 0 only, so this
    // single entry serves them all. It is added to the caller's record, and the material and
    // effect counts below include it.
    if (record.materials.empty()) {
      XMaterialRecord grey;
      grey.diffuse[0] = grey.diffuse[1] = grey.diffuse[2] = 0.5f;
      grey.diffuse[3] = 1.0f;
      record.materials.push_back(grey);
    }
    // Declared inside the try block so that early returns and a bad_alloc alike release whatever
    // was made so far.
    Outputs made;
    if (record.vertexCount > 0xffff) options |= D3DXMESH_32BIT;
    DWORD fvf = XMeshFvf | (record.hasColors ? D3DFVF_DIFFUSE : 0);
    HRESULT hr = D3DXCreateMeshFVF(record.FaceCount(), record.vertexCount, options, fvf, device, &made.mesh);
    if (FAILED(hr)) return hr;
    hr = FillMesh(record, made.mesh);
    if (FAILED(hr)) return hr;
    if (adjacency != nullptr) {
      hr = D3DXCreateBuffer(record.FaceCount() * 3 * sizeof(DWORD), &made.adjacency);
      if (SUCCEEDED(hr))
        hr = made.mesh->GenerateAdjacency(0.0f, static_cast<DWORD*>(made.adjacency->GetBufferPointer()));
      if (FAILED(hr)) return hr;
    }
    if (materials != nullptr) {
      hr = MakeMaterials(record.materials, &made.materials);
      if (FAILED(hr)) return hr;
    }
    if (effectInstances != nullptr) {
      hr = D3DXCreateBuffer(static_cast<DWORD>(record.materials.size() * sizeof(D3DXEFFECTINSTANCE)), &made.effects);
      if (FAILED(hr)) return hr;
    }

    // Nothing from here on can fail. The caller's pointers were nulled at the top, so each swap
    // leaves null in `made` and its destructor has nothing of the caller's to release.
    std::swap(*mesh, made.mesh);
    if (adjacency != nullptr) std::swap(*adjacency, made.adjacency);
    if (materials != nullptr) std::swap(*materials, made.materials);
    if (effectInstances != nullptr) std::swap(*effectInstances, made.effects);
    if (numMaterials != nullptr) *numMaterials = static_cast<DWORD>(record.materials.size());
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT D3DXLoadMeshFromXA(LPCSTR filename, DWORD options, IDirect3DDevice9* device, ID3DXBuffer** adjacency,
                           ID3DXBuffer** materials, ID3DXBuffer** effectInstances, DWORD* numMaterials,
                           ID3DXMesh** mesh) {
  if (mesh != nullptr) *mesh = nullptr;
  if (adjacency != nullptr) *adjacency = nullptr;
  if (materials != nullptr) *materials = nullptr;
  if (effectInstances != nullptr) *effectInstances = nullptr;
  if (numMaterials != nullptr) *numMaterials = 0;
  if (filename == nullptr || device == nullptr || mesh == nullptr) return D3DERR_INVALIDCALL;

  try {
    std::string path = ResolveFilePath(filename);
    if (path.empty()) return D3DERR_NOTFOUND;
    XMeshRecord record;
    // The status alone decides the result; the reader's detail text is not asked for.
    HRESULT hr = ResultOf(ReadXFileIsolated(path, XReadLimits{}, &record, nullptr));
    if (FAILED(hr)) return hr;
    return D3DXMeshFromXRecord(record, options, device, adjacency, materials, effectInstances, numMaterials, mesh);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

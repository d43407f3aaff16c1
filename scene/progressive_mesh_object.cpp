/*
 * Holds a mesh through its stages: raw arrays filled by the Append methods, a plain D3DX mesh made
 * from them or loaded from an X file, and a progressive mesh generated from the plain one. The
 * stages can exist side by side, so each method picks the one it works on, and the count methods
 * prefer the most processed. One adjacency buffer is shared by the plain and the progressive mesh
 * and is rebuilt when it does not fit. The table of subset materials holds references to textures
 * and effects, which Reset gives back. SetVertexFormat comes before any append, and the appends
 * before BuildMesh.
 */
#include "scene/progressive_mesh_object.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Capacity after growing in whole steps until it holds `needed`; false on overflow.
bool GrownCapacity(DWORD capacity, uint64_t needed, DWORD step, DWORD* out) {
  uint64_t c = capacity;
  // Rounds the shortfall up to whole steps: capacity 100, needed 250 and step 100 give (150 + 99)
  // / 100 = 2 steps, so 300.
  if (c < needed) c += (needed - c + step - 1) / step * step;
  if (c > 0xFFFFFFFFu) return false;
  *out = DWORD(c);
  return true;
}

template <class T>
std::unique_ptr<T[]> Allocate(uint64_t count) {
  // The limit of 2^40 bytes keeps the size from overflowing. Plain elements come back
  // uninitialised, so callers fill them before reading.
  if (count > (uint64_t(1) << 40) / sizeof(T)) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[size_t(count)]);
}

}  // namespace

ProgressiveMeshObject::ProgressiveMeshObject() = default;

ProgressiveMeshObject::~ProgressiveMeshObject() { Reset(); }

// A null function removes a hook at any time, but a new one is refused while a material table
// exists, because its entries were made without it. Reset drops the table and keeps the hooks, so
// they carry over from one load to the next.
bool ProgressiveMeshObject::SetHook(int kind, MeshHookFunction function, void* context) {
  if (kind < 0 || kind >= MeshHookCount) return false;
  if (function != nullptr && subsetMaterials_ != nullptr) return false;
  hooks_[kind] = {function, context};
  return true;
}

// Sets the sizes that the appends and BuildMesh use for their byte offsets. Data already appended
// is not converted.
void ProgressiveMeshObject::SetVertexFormat(DWORD vertexFormat, DWORD indexSize) {
  assert((indexSize == 2 || indexSize == 4) && "SetVertexFormat: indices are 2 or 4 bytes");
  vertexFormat_ = vertexFormat;
  indexSize_ = indexSize;
  vertexSize_ = D3DXGetFVFVertexSize(vertexFormat);
}

// Returns the index of the first new vertex, or -1 with the old data intact. A null source
// reserves the vertices without writing them. The total is capped at 0x7FFFFFFF so that the index
// fits a 32-bit long and cannot be mistaken for -1.
long ProgressiveMeshObject::AppendVertices(DWORD count, const void* source) {
  const uint64_t needed = uint64_t(vertexCount_) + count;
  if (needed > 0x7FFFFFFFu) return -1;
  if (vertexCapacity_ < needed) {
    DWORD capacity = 0;
    if (!GrownCapacity(vertexCapacity_, needed, BuildGrowStep, &capacity)) return -1;
    std::unique_ptr<BYTE[]> data = Allocate<BYTE>(uint64_t(capacity) * vertexSize_);
    if (data == nullptr) return -1;
    // Only the vertices in use are copied; the rest of the old capacity holds nothing yet.
    if (vertexData_ != nullptr) std::memcpy(data.get(), vertexData_.get(), size_t(vertexCount_) * vertexSize_);
    vertexData_ = std::move(data);
    vertexCapacity_ = capacity;
  }
  if (source != nullptr && count > 0) {
    std::memcpy(vertexData_.get() + size_t(vertexCount_) * vertexSize_, source, size_t(count) * vertexSize_);
  }
  const long first = long(vertexCount_);
  vertexCount_ += count;
  return first;
}

// Works like AppendVertices, with three indices and one attribute id for each face. Indices are
// copied as given, so they must already count from the start of the whole vertex array, not from
// the caller's own first vertex.
long ProgressiveMeshObject::AppendFaces(DWORD count, const void* sourceIndices, DWORD attributeId) {
  const uint64_t needed = uint64_t(faceCount_) + count;
  if (needed > 0x7FFFFFFFu) return -1;
  const DWORD faceBytes = 3 * indexSize_;
  if (faceCapacity_ < needed) {
    DWORD capacity = 0;
    if (!GrownCapacity(faceCapacity_, needed, BuildGrowStep, &capacity)) return -1;
    // Both arrays grow or neither does.
    std::unique_ptr<BYTE[]> indices = Allocate<BYTE>(uint64_t(capacity) * faceBytes);
    std::unique_ptr<DWORD[]> attributes = Allocate<DWORD>(capacity);
    if (indices == nullptr || attributes == nullptr) return -1;
    if (indexData_ != nullptr) std::memcpy(indices.get(), indexData_.get(), size_t(faceCount_) * faceBytes);
    if (attributeData_ != nullptr) std::memcpy(attributes.get(), attributeData_.get(), size_t(faceCount_) * sizeof(DWORD));
    indexData_ = std::move(indices);
    attributeData_ = std::move(attributes);
    faceCapacity_ = capacity;
  }
  if (sourceIndices != nullptr && count > 0) {
    std::memcpy(indexData_.get() + size_t(faceCount_) * faceBytes, sourceIndices, size_t(count) * faceBytes);
  }
  for (DWORD i = 0; i < count; ++i) attributeData_[faceCount_ + i] = attributeId;
  const long first = long(faceCount_);
  faceCount_ += count;
  return first;
}

// Grows the table to exactly the new total and returns the index of the first added entry, or -1.
long ProgressiveMeshObject::AppendSubsetMaterials(DWORD count) {
  const uint64_t total = uint64_t(subsetCount_) + count;
  if (total > 0x7FFFFFFFu) return -1;
  std::unique_ptr<SubsetMaterial[]> table = Allocate<SubsetMaterial>(total);
  if (table == nullptr) return -1;
  // A load through the attribute hook counts the file's materials without keeping a table; those
  // entries start empty like the new ones.
  const DWORD kept = subsetMaterials_ != nullptr ? subsetCount_ : 0;
  // The raw texture and effect pointers move with their references, so there is no AddRef here and
  // no Release on the old table.
  for (DWORD i = 0; i < kept; ++i) table[i] = subsetMaterials_[i];
  for (uint64_t i = kept; i < total; ++i) table[i] = SubsetMaterial{};
  subsetMaterials_ = std::move(table);
  const long first = long(subsetCount_);
  subsetCount_ = DWORD(total);
  return first;
}

// The vertex format and index size stay set, so appending can start again at once.
void ProgressiveMeshObject::FreeBuildData() {
  vertexData_.reset();
  indexData_.reset();
  attributeData_.reset();
  vertexCount_ = faceCount_ = vertexCapacity_ = faceCapacity_ = 0;
}

HRESULT ProgressiveMeshObject::BuildMesh(DWORD options, IDirect3DDevice9* device, bool freeBuildData) {
  if (vertexData_ == nullptr || indexData_ == nullptr || attributeData_ == nullptr || device == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  // The old mesh's adjacency would be read as the new one's, past its end when the new mesh is larger.
  SafeRelease(adjacency_);
  SafeRelease(mesh_);
  // The count methods and Optimize prefer a progressive mesh, so one left from the old mesh would
  // hide the new one.
  SafeRelease(progressiveMesh_);
  // The indices are copied byte for byte, so the mesh's index width must match indexSize_.
  if (indexSize_ == 4) options |= D3DXMESH_32BIT;
  HRESULT hr = D3DXCreateMeshFVF(faceCount_, vertexCount_, options, vertexFormat_, device, &mesh_);
  if (FAILED(hr)) return hr;
  void* data = nullptr;
  hr = mesh_->LockVertexBuffer(0, &data);
  if (FAILED(hr)) return hr;
  std::memcpy(data, vertexData_.get(), size_t(vertexCount_) * vertexSize_);
  mesh_->UnlockVertexBuffer();
  hr = mesh_->LockIndexBuffer(0, &data);
  if (FAILED(hr)) return hr;
  std::memcpy(data, indexData_.get(), size_t(faceCount_) * 3 * indexSize_);
  mesh_->UnlockIndexBuffer();
  DWORD* attributes = nullptr;
  hr = mesh_->LockAttributeBuffer(0, &attributes);
  if (FAILED(hr)) return hr;
  std::memcpy(attributes, attributeData_.get(), size_t(faceCount_) * sizeof(DWORD));
  mesh_->UnlockAttributeBuffer();
  if (freeBuildData) FreeBuildData();
  return S_OK;
}

HRESULT ProgressiveMeshObject::LoadFromXFile(const char* path, DWORD options, IDirect3DDevice9* device) {
  if (path == nullptr || device == nullptr) return D3DERR_INVALIDCALL;
  // Tested before Reset, so a refused path leaves the current mesh in place. The strcpy at the end
  // has no bound of its own and relies on this test.
  if (std::strlen(path) >= NameLength) return D3DERR_INVALIDCALL;
  Reset();
  ID3DXBuffer* materials = nullptr;
  ID3DXBuffer* effects = nullptr;
  DWORD n = 0;
  HRESULT hr = D3DXLoadMeshFromXA(path, options, device, &adjacency_, &materials, &effects, &n, &mesh_);
  if (FAILED(hr)) return hr;
  subsetCount_ = n;
  const Hook& attributeHook = hooks_[AttributeHook];
  std::unique_ptr<DWORD[]> remap;
  // Without an attribute hook the object keeps its own material table. With one, the owner handles
  // materials, and only a map from old to new attribute ids is built.
  if (attributeHook.function == nullptr) {
    if (n > 0) {
      subsetMaterials_ = Allocate<SubsetMaterial>(n);
      if (subsetMaterials_ == nullptr) hr = E_OUTOFMEMORY;
      // Reset releases the pointers of every entry, so they must be null even where no hook fills
      // them.
      for (DWORD i = 0; i < n && subsetMaterials_; ++i) subsetMaterials_[i] = SubsetMaterial{};
    }
  } else {
    remap = Allocate<DWORD>(n);
    if (remap == nullptr) hr = E_OUTOFMEMORY;
    // Starts as the identity, so an id the hook never sees maps to itself.
    for (DWORD i = 0; i < n && remap; ++i) remap[i] = i;
  }
  const auto* material = materials ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr;
  const auto* effect = effects ? static_cast<const D3DXEFFECTINSTANCE*>(effects->GetBufferPointer()) : nullptr;
  bool changed = false;
  for (DWORD i = 0; i < n && SUCCEEDED(hr) && material && effect; ++i) {
    if (attributeHook.function == nullptr) {
      SubsetMaterial& entry = subsetMaterials_[i];
      entry.material = material[i].MatD3D;
      // D3DX does not fill in the ambient colour when it reads an X file; white lets ambient light
      // show fully.
      entry.material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
      if (hooks_[TextureHook].function) {
        auto f = reinterpret_cast<TextureHookFunction>(hooks_[TextureHook].function);
        entry.texture = f(hooks_[TextureHook].context, material[i].pTextureFilename);
        if (entry.texture) entry.texture->AddRef();
      }
      if (hooks_[EffectHook].function) {
        auto f = reinterpret_cast<EffectHookFunction>(hooks_[EffectHook].function);
        entry.effect = f(hooks_[EffectHook].context, &effect[i]);
        if (entry.effect) entry.effect->AddRef();
      }
    } else {
      auto f = reinterpret_cast<AttributeHookFunction>(attributeHook.function);
      remap[i] = f(attributeHook.context, material[i].pTextureFilename, &material[i].MatD3D, &effect[i]);
      changed |= remap[i] != i;
    }
  }
  SafeRelease(materials);
  SafeRelease(effects);
  if (FAILED(hr)) return hr;
  if (changed) {
    DWORD* attributes = nullptr;
    hr = mesh_->LockAttributeBuffer(0, &attributes);
    if (FAILED(hr)) return hr;
    // Ids outside the file's material list have no entry to map through and stay as they are.
    const DWORD faces = mesh_->GetNumFaces();
    for (DWORD f = 0; f < faces; ++f) {
      // Each face is mapped once from its original id. With n = 3 and remap {4, 1, 0}, id 2
      // becomes 0 and is not mapped on to 4, while id 7 stays 7.
      if (attributes[f] < n) attributes[f] = remap[attributes[f]];
    }
    mesh_->UnlockAttributeBuffer();
  }
  // Set only on success; after a failed load the name stays empty from Reset.
  std::strcpy(name_, path);
  return S_OK;
}

HRESULT ProgressiveMeshObject::GenerateAdjacency(float epsilon) {
  if (mesh_ == nullptr && progressiveMesh_ == nullptr) return D3DERR_INVALIDCALL;
  SafeRelease(adjacency_);
  // Three neighbours of 4 bytes for each face, so 100 faces take 1200 bytes. The product is 64-bit
  // so that the limit below can catch a size too large for a DWORD.
  const uint64_t bytes = uint64_t(FaceCount()) * 3 * 4;
  if (bytes > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  HRESULT hr = D3DXCreateBuffer(DWORD(bytes), &adjacency_);
  if (FAILED(hr)) return hr;
  DWORD* data = static_cast<DWORD*>(adjacency_->GetBufferPointer());
  return progressiveMesh_ ? progressiveMesh_->GenerateAdjacency(epsilon, data) : mesh_->GenerateAdjacency(epsilon, data);
}

// Adjacency made while a progressive mesh exists describes its current level, not the plain mesh that is
// kept beside it; reading that as the plain mesh's would run past its end.
HRESULT ProgressiveMeshObject::PlainMeshAdjacency() {
  const DWORD bytes = mesh_->GetNumFaces() * 12;
  // The buffer's size tells which mesh it was made for: a plain mesh of 100 faces needs 1200
  // bytes, while a progressive level of 60 faces leaves 720.
  if (adjacency_ != nullptr && adjacency_->GetBufferSize() == bytes) return S_OK;
  // With no progressive mesh, GenerateAdjacency works on the plain one.
  if (progressiveMesh_ == nullptr) return GenerateAdjacency(AdjacencyEpsilon);
  SafeRelease(adjacency_);
  HRESULT hr = D3DXCreateBuffer(bytes, &adjacency_);
  if (FAILED(hr)) return hr;
  return mesh_->GenerateAdjacency(AdjacencyEpsilon, static_cast<DWORD*>(adjacency_->GetBufferPointer()));
}

HRESULT ProgressiveMeshObject::WeldVertices(DWORD flags, const D3DXWELDEPSILONS* epsilons) {
  if (mesh_ == nullptr) return D3DERR_INVALIDCALL;
  HRESULT hr = PlainMeshAdjacency();
  if (FAILED(hr)) return hr;
  D3DXWELDEPSILONS all;
  if (epsilons == nullptr) {
    float* f = reinterpret_cast<float*>(&all);
    // The structure is treated as a run of floats, so every vertex component gets the same
    // tolerance.
    for (size_t i = 0; i < sizeof(all) / sizeof(float); ++i) f[i] = AdjacencyEpsilon;
    epsilons = &all;
  }
  DWORD* adjacency = static_cast<DWORD*>(adjacency_->GetBufferPointer());
  hr = D3DXWeldVertices(mesh_, flags, epsilons, adjacency, adjacency, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  // Welding changes which vertices the faces share, so the adjacency is rebuilt.
  return GenerateAdjacency(AdjacencyEpsilon);
}

// Works on the progressive mesh when there is one, otherwise on the plain mesh in place. A face
// remap buffer holds one DWORD for each face and belongs to the caller.
HRESULT ProgressiveMeshObject::Optimize(DWORD flags, ID3DXBuffer** faceRemapOut, ID3DXBuffer** vertexRemapOut) {
  if (mesh_ == nullptr && progressiveMesh_ == nullptr) return D3DERR_INVALIDCALL;
  HRESULT hr = S_OK;
  if (adjacency_ == nullptr && FAILED(hr = GenerateAdjacency(AdjacencyEpsilon))) return hr;
  DWORD* faceRemap = nullptr;
  if (faceRemapOut != nullptr) {
    *faceRemapOut = nullptr;
    // The progressive mesh reports a remap of all its faces, whatever the current level.
    const DWORD faces = progressiveMesh_ ? progressiveMesh_->GetMaxFaces() : FaceCount();
    hr = D3DXCreateBuffer(faces * 4, faceRemapOut);
    if (FAILED(hr)) return hr;
    faceRemap = static_cast<DWORD*>((*faceRemapOut)->GetBufferPointer());
  }
  if (progressiveMesh_ != nullptr) {
    progressiveMesh_->OptimizeBaseLOD(flags, faceRemap);
    return S_OK;
  }
  DWORD* adjacency = static_cast<DWORD*>(adjacency_->GetBufferPointer());
  hr = mesh_->OptimizeInplace(flags, adjacency, adjacency, faceRemap, vertexRemapOut);
  if (FAILED(hr)) return hr;
  return GenerateAdjacency(AdjacencyEpsilon);
}

HRESULT ProgressiveMeshObject::GenerateProgressiveMesh(const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                                                       const float* vertexWeights, DWORD minValue, DWORD options,
                                                       bool releasePlainMesh) {
  if (mesh_ == nullptr) return D3DERR_INVALIDCALL;
  // Dropped first, so the adjacency below is made for the plain mesh. If a later step fails, the
  // plain mesh is still there.
  SafeRelease(progressiveMesh_);
  HRESULT hr = PlainMeshAdjacency();
  if (FAILED(hr)) return hr;
  ID3DXMesh* source = mesh_;
  ID3DXBuffer* sourceAdjacency = adjacency_;
  // These extra references let the code below release source and sourceAdjacency in the same way,
  // whether they are the object's own or cleaned copies.
  source->AddRef();
  sourceAdjacency->AddRef();
  DWORD* adjacency = static_cast<DWORD*>(adjacency_->GetBufferPointer());
  if (FAILED(D3DXValidMesh(mesh_, adjacency, nullptr))) {
    ID3DXBuffer* cleanedAdjacency = nullptr;
    hr = D3DXCreateBuffer(adjacency_->GetBufferSize(), &cleanedAdjacency);
    if (FAILED(hr)) {
      source->Release();
      sourceAdjacency->Release();
      return hr;
    }
    ID3DXMesh* cleaned = nullptr;
    // Cleaning writes to a new mesh and buffer, so mesh_ and adjacency_ keep their contents.
    hr = D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh_, adjacency, &cleaned,
                       static_cast<DWORD*>(cleanedAdjacency->GetBufferPointer()), nullptr);
    if (FAILED(hr)) {
      cleanedAdjacency->Release();
      source->Release();
      sourceAdjacency->Release();
      return hr;
    }
    source->Release();
    sourceAdjacency->Release();
    source = cleaned;
    sourceAdjacency = cleanedAdjacency;
  }
  hr = D3DXGeneratePMesh(source, static_cast<DWORD*>(sourceAdjacency->GetBufferPointer()), attributeWeights,
                         vertexWeights, minValue, options, &progressiveMesh_);
  source->Release();
  sourceAdjacency->Release();
  // The plain mesh goes only once its replacement exists, so a failure still leaves something to
  // draw.
  if (releasePlainMesh && SUCCEEDED(hr)) SafeRelease(mesh_);
  return hr;
}

HRESULT ProgressiveMeshObject::SetFaceCount(DWORD faceCount) {
  if (progressiveMesh_ == nullptr) return D3DERR_INVALIDCALL;
  return progressiveMesh_->SetNumFaces(faceCount);
}

// Asks the progressive mesh at its current level, then the plain mesh, then the arrays being
// built. The other queries below use the same order.
DWORD ProgressiveMeshObject::VertexCount() const {
  if (progressiveMesh_) return progressiveMesh_->GetNumVertices();
  if (mesh_) return mesh_->GetNumVertices();
  return vertexCount_;
}

DWORD ProgressiveMeshObject::FaceCount() const {
  if (progressiveMesh_) return progressiveMesh_->GetNumFaces();
  if (mesh_) return mesh_->GetNumFaces();
  return faceCount_;
}

DWORD ProgressiveMeshObject::VertexFormat() const {
  if (progressiveMesh_) return progressiveMesh_->GetFVF();
  if (mesh_) return mesh_->GetFVF();
  return vertexFormat_;
}

DWORD ProgressiveMeshObject::MaxFaces() const {
  if (progressiveMesh_) return progressiveMesh_->GetMaxFaces();
  if (mesh_) return mesh_->GetNumFaces();
  return faceCount_;
}

// A plain mesh has a single level, so its minimum and maximum are both its face count.
DWORD ProgressiveMeshObject::MinFaces() const {
  if (progressiveMesh_) return progressiveMesh_->GetMinFaces();
  if (mesh_) return mesh_->GetNumFaces();
  return faceCount_;
}

// GetDevice adds a reference, so the caller must release a non-null result.
IDirect3DDevice9* ProgressiveMeshObject::Device() const {
  IDirect3DDevice9* device = nullptr;
  if (progressiveMesh_) progressiveMesh_->GetDevice(&device);
  else if (mesh_) mesh_->GetDevice(&device);
  return device;
}

// The plain mesh comes first here, the reverse of the count methods. A level chosen with
// SetFaceCount is therefore drawn only once the plain mesh has been released.
ID3DXBaseMesh* ProgressiveMeshObject::DrawnMesh() const {
  if (mesh_) return mesh_;
  return progressiveMesh_;
}

// Draws once without an effect, or once for each pass with one. False means that Begin failed and
// nothing was drawn.
bool ProgressiveMeshObject::DrawWithEffect(ID3DXBaseMesh* drawn, DWORD id, ID3DXEffect* effect) {
  if (effect == nullptr) {
    drawn->DrawSubset(id);
    return true;
  }
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return false;
  for (UINT p = 0; p < passes; ++p) {
    // EndPass may only follow a successful BeginPass, so a failed pass is skipped whole.
    if (FAILED(effect->BeginPass(p))) continue;
    drawn->DrawSubset(id);
    effect->EndPass();
  }
  effect->End();
  return true;
}

void ProgressiveMeshObject::DrawSubset(DWORD attributeId) {
  ID3DXBaseMesh* drawn = DrawnMesh();
  if (drawn == nullptr) return;
  // An id without a table entry is drawn with whatever material and texture the device already
  // has.
  if (subsetMaterials_ != nullptr && attributeId < subsetCount_) {
    const SubsetMaterial& entry = subsetMaterials_[attributeId];
    if (IDirect3DDevice9* device = Device()) {
      device->SetMaterial(&entry.material);
      device->SetTexture(0, entry.texture);
      device->Release();
    }
    DrawWithEffect(drawn, attributeId, entry.effect);
    return;
  }
  drawn->DrawSubset(attributeId);
}

// Draws only ids that have a table entry, and nothing at all without a table. One device reference
// is held across the loop.
void ProgressiveMeshObject::DrawAllSubsets() {
  ID3DXBaseMesh* drawn = DrawnMesh();
  if (drawn == nullptr || subsetMaterials_ == nullptr) return;
  IDirect3DDevice9* device = Device();
  if (device == nullptr) return;
  for (DWORD i = 0; i < subsetCount_; ++i) {
    const SubsetMaterial& entry = subsetMaterials_[i];
    device->SetFVF(VertexFormat());
    device->SetMaterial(&entry.material);
    device->SetTexture(0, entry.texture);
    DrawWithEffect(drawn, i, entry.effect);
  }
  device->Release();
}

void ProgressiveMeshObject::Reset() {
  SafeRelease(adjacency_);
  SafeRelease(mesh_);
  SafeRelease(progressiveMesh_);
  // The table is tested as well as the count, because a load through the attribute hook sets the
  // count without making a table.
  for (DWORD i = 0; subsetMaterials_ && i < subsetCount_; ++i) {
    SafeRelease(subsetMaterials_[i].texture);
    SafeRelease(subsetMaterials_[i].effect);
  }
  subsetMaterials_.reset();
  subsetCount_ = 0;
  FreeBuildData();
  // The sizes are now zero, so SetVertexFormat is needed before the next append.
  vertexSize_ = vertexFormat_ = indexSize_ = 0;
  std::memset(name_, 0, sizeof(name_));
}

// D3DXGeneratePMesh: reads the plain mesh, runs the collapse engine and lays the result out for replay.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/d3dx/mesh/fvf_layout.h"
#include "platform/d3dx/mesh/parallel.h"
#include "platform/d3dx/pmesh/d3dx_pmesh.h"
#include "platform/d3dx/pmesh/pm_simplify.h"
#include "platform/d3dx/pmesh/pmesh_object.h"

// The values come from a default-built pm::Weights instead of being repeated here; components
// without a counterpart in it stay zero from the empty initialiser.
D3DXATTRIBUTEWEIGHTS D3DXDefaultPMeshWeights() {
  const pm::Weights w;
  D3DXATTRIBUTEWEIGHTS out = {};
  out.Position = w.position;
  out.Boundary = w.boundary;
  out.Normal = w.normal;
  out.Texcoord[0] = w.texcoord;
  return out;
}

namespace {

// Holds the three locks of the source mesh for the length of the build.
struct SourceLocks {
  ID3DXMesh* mesh;
  void* vertices = nullptr;
  void* indices = nullptr;
  DWORD* attributes = nullptr;
  HRESULT hr = S_OK;
  // Stops at the first lock that fails and leaves the later pointers null, which is how the
  // destructor knows what to unlock. The caller must test hr before using any pointer.
  explicit SourceLocks(ID3DXMesh* m) : mesh(m) {
    hr = mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices);
    if (FAILED(hr)) return;
    hr = mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices);
    if (FAILED(hr)) return;
    hr = mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
  }
  ~SourceLocks() {
    if (attributes) mesh->UnlockAttributeBuffer();
    if (indices) mesh->UnlockIndexBuffer();
    if (vertices) mesh->UnlockVertexBuffer();
  }
};

// Works in stages: copy and check the indices, simplify, build the replay, then put the vertices
// in the replay's order. *pmesh is written only on success, and std::bad_alloc is left to the
// caller, with the locks released on the way out.
HRESULT Generate(ID3DXMesh* mesh, const D3DXATTRIBUTEWEIGHTS* weights, const float* vertexWeights, DWORD minValue,
                 DWORD options, ID3DXPMesh** pmesh) {
  const DWORD faces = mesh->GetNumFaces(), vertexCount = mesh->GetNumVertices(), fvf = mesh->GetFVF();
  const UINT stride = mesh->GetNumBytesPerVertex();
  const FvfLayout layout = LayoutOfFvf(fvf);
  if (faces == 0 || vertexCount == 0 || !layout.valid) return D3DERR_INVALIDCALL;
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;

  SourceLocks locks(mesh);
  if (FAILED(locks.hr)) return locks.hr;
  mesh_memory::UnsetVector<uint32_t> indices(size_t(faces) * 3);  // every corner is copied in
  std::atomic<bool> outOfRange{false};
  mesh_parallel::ForCheapRanges(indices.size(), [&](size_t first, size_t last, size_t) {
    uint32_t high = 0;
    for (size_t i = first; i < last; ++i) {
      indices[i] = wide ? static_cast<const uint32_t*>(locks.indices)[i] : static_cast<const uint16_t*>(locks.indices)[i];
      high = std::max(high, indices[i]);
    }
    // Each block keeps its own maximum and touches the shared flag at most once. Relaxed order is
    // enough, as the flag publishes no other data. With 100 vertices, index 99 passes and 100
    // fails.
    if (high >= vertexCount) outOfRange.store(true, std::memory_order_relaxed);
  });
  if (outOfRange.load()) return D3DXERR_INVALIDMESH;

  // The replay names attribute slots in 16 bits. Attribute-sorted meshes (every optimised one) are
  // counted in one pass; others are sorted first.
  {
    const DWORD* ids = locks.attributes;
    size_t distinct = 0;
    // In sorted ids a new value starts wherever an id differs from the one before: 0 0 2 2 5
    // counts at faces 0, 2 and 4, giving 3.
    if (std::is_sorted(ids, ids + faces)) {
      for (DWORD f = 0; f < faces; ++f) distinct += f == 0 || ids[f] != ids[f - 1];
    } else {
      // Sorts a copy, because the buffer is locked read-only and its order ties each id to its
      // face.
      std::vector<DWORD> sorted(ids, ids + faces);
      std::sort(sorted.begin(), sorted.end());
      distinct = size_t(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
    }
    // Exactly 65536 ids still fit, as slots 0 to 65535.
    if (distinct > 0x10000) return D3DXERR_INVALIDMESH;
  }

  pm::Input in;
  const BYTE* base = static_cast<const BYTE*>(locks.vertices);
  in.vertexCount = vertexCount;
  // The pointers address each component inside the first vertex, and the shared stride steps to
  // the next one. They point into the locked buffer, so the input is usable only while the locks
  // are held.
  for (const FvfElement& e : layout.elements) {
    const float* at = reinterpret_cast<const float*>(base + e.offset);
    if (e.component == FvfComponent::Position) in.positions = at;
    if (e.component == FvfComponent::Normal && e.floatCount == 3) in.normals = at;
    if (e.component == FvfComponent::Texcoord && e.set == 0 && e.floatCount >= 2) in.texcoords = at;
  }
  in.positionStride = in.normalStride = in.texcoordStride = stride;
  in.vertexWeights = vertexWeights;
  in.faceCount = faces;
  in.indices = indices.data();
  in.attributes = locks.attributes;
  // Without weights, the input keeps the values it was built with.
  if (weights) {
    in.weights.position = weights->Position;
    in.weights.boundary = weights->Boundary;
    in.weights.normal = weights->Normal;
    in.weights.texcoord = weights->Texcoord[0];
  }
  in.limit = options == D3DXMESHSIMP_VERTEX ? pm::Limit::Vertices : pm::Limit::Faces;
  in.minimum = minValue;

  const pm::Sequence sequence = pm::Simplify(in);
  pm::Replay::Layout order;
  pm::Replay replay(in, sequence, &order);
  PMeshObject::Bytes vertices(size_t(vertexCount) * stride);  // every vertex is copied in below
  mesh_parallel::ForRanges(vertexCount, [&](size_t first, size_t last, size_t) {
    for (size_t v = first; v < last; ++v) {
      // vertexOrder[v] is the source vertex that belongs at place v. With a stride of 32 and
      // vertexOrder[0] = 7, bytes 224 to 255 go to 0 to 31. Blocks write separate ranges, so they
      // need no locking.
      std::memcpy(&vertices[v * stride], base + size_t(order.vertexOrder[v]) * stride, stride);
    }
  });

  IDirect3DDevice9* device = nullptr;
  HRESULT hr = mesh->GetDevice(&device);
  if (FAILED(hr)) return hr;
  // The device's reference and the object's buffers go with the object however Init ends: the
  // device's buffer creation may run out of memory by throwing.
  PMeshObject* object = nullptr;
  try {
    object = new PMeshObject(device, mesh->GetOptions(), fvf, stride);
  } catch (...) {
    device->Release();
    throw;
  }
  // Gives back the reference GetDevice added, which was needed only until the object was
  // constructed.
  device->Release();
  try {
    // The replay and the vertices are moved from here, so neither may be read afterwards.
    hr = object->Init(std::move(replay), std::move(vertices), order.indices);
  } catch (...) {
    object->Release();
    throw;
  }
  if (FAILED(hr)) {
    object->Release();
    return hr;
  }
  *pmesh = object;
  return S_OK;
}

}  // namespace

// Clears *pmesh once both pointers are known to be non-null, so later failures leave the caller
// with null. Running out of memory becomes a result code here, after Generate's locals have been
// unwound.
HRESULT D3DXGeneratePMesh(ID3DXMesh* mesh, const DWORD* /*adjacency*/, const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                          const float* vertexWeights, DWORD minValue, DWORD options, ID3DXPMesh** pmesh) {
  if (mesh == nullptr || pmesh == nullptr) return D3DERR_INVALIDCALL;
  *pmesh = nullptr;
  if (options != D3DXMESHSIMP_FACE && options != D3DXMESHSIMP_VERTEX) return D3DERR_INVALIDCALL;
  try {
    return Generate(mesh, attributeWeights, vertexWeights, minValue, options, pmesh);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

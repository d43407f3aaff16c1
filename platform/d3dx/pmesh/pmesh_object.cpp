/*
 * Presents a progressive mesh as a drawable object by keeping vertices and indices twice: in
 * system memory, where they are edited and read back, and in device buffers, which drawing uses.
 * The replay object knows which collapses are applied and how many faces each attribute slot has
 * active. A level change lets it rewrite corners in the system copy, then sends the changed index
 * ranges to the device. Locks hand out the system copy, and the last unlock uploads it if a lock
 * could have written. Init has to succeed first, since it fills both copies and creates the
 * buffers that later calls use.
 */
#include "platform/d3dx/pmesh/pmesh_object.h"

#include <cstring>
#include <new>

#include "platform/d3dx/mesh/adjacency.h"
#include "platform/d3dx/mesh/fvf_layout.h"
#include "platform/d3dx/mesh/parallel.h"
#include "platform/d3dx/pmesh/pm_face_order.h"

// The device reference taken here is held for the object's whole life and given back by the
// destructor, so the caller may release its own.
PMeshObject::PMeshObject(IDirect3DDevice9* device, DWORD options, DWORD fvf, UINT stride)
    : device_(device), options_(options), fvf_(fvf), stride_(stride) {
  device_->AddRef();
}

PMeshObject::~PMeshObject() {
  SafeRelease(vertexBuffer_);
  SafeRelease(indexBuffer_);
  SafeRelease(device_);
}

// Takes over the replay and the vertex bytes and packs the indices to the width this mesh uses. A
// failure part way returns at once; buffers created by then stay in their members for the
// destructor to release.
HRESULT PMeshObject::Init(pm::Replay replay, Bytes vertices, const std::vector<uint32_t>& indices) {
  replay_ = std::move(replay);
  vertices_ = std::move(vertices);
  try {
    indices_.resize(indices.size() * IndexSize());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Left unset by the resize: each block is written, first touched too, by the thread that copies it.
  mesh_parallel::ForCheapRanges(indices.size(), [&](size_t first, size_t last, size_t) {
    if (Uses32BitIndices()) {
      std::memcpy(indices_.data() + first * 4, indices.data() + first, (last - first) * 4);
    } else {
      // The narrowing keeps the low 16 bits, so a mesh without 32-bit indices must have no index
      // above 65535.
      uint16_t* out = reinterpret_cast<uint16_t*>(indices_.data());
      for (size_t i = first; i < last; ++i) out[i] = uint16_t(indices[i]);
    }
  });
  // When both flags are given, managed wins over system memory; with neither, the buffer goes to
  // the default pool. Vertex and index buffers choose independently.
  const D3DPOOL vbPool = (options_ & D3DXMESH_VB_MANAGED) ? D3DPOOL_MANAGED
                         : (options_ & D3DXMESH_VB_SYSTEMMEM) ? D3DPOOL_SYSTEMMEM
                                                               : D3DPOOL_DEFAULT;
  const D3DPOOL ibPool = (options_ & D3DXMESH_IB_MANAGED) ? D3DPOOL_MANAGED
                         : (options_ & D3DXMESH_IB_SYSTEMMEM) ? D3DPOOL_SYSTEMMEM
                                                               : D3DPOOL_DEFAULT;
  HRESULT hr = device_->CreateVertexBuffer(UINT(vertices_.size()), (options_ & D3DXMESH_VB_WRITEONLY) ? D3DUSAGE_WRITEONLY : 0,
                                           fvf_, vbPool, &vertexBuffer_, nullptr);
  if (FAILED(hr)) return hr;
  hr = device_->CreateIndexBuffer(UINT(indices_.size()), (options_ & D3DXMESH_IB_WRITEONLY) ? D3DUSAGE_WRITEONLY : 0,
                                  Uses32BitIndices() ? D3DFMT_INDEX32 : D3DFMT_INDEX16, ibPool, &indexBuffer_, nullptr);
  if (FAILED(hr)) return hr;
  hr = Upload(vertexBuffer_, false, vertices_, 0, UINT(vertices_.size()));
  if (FAILED(hr)) return hr;
  return Upload(indexBuffer_, true, indices_, 0, UINT(indices_.size()));
}

// Copies one byte range from the system copy to the same offset in the device buffer, so first
// applies to both sides. isIndex must match the real type of buffer, because the casts are
// unchecked.
HRESULT PMeshObject::Upload(IDirect3DResource9* buffer, bool isIndex, const Bytes& data, UINT first, UINT bytes) {
  // Direct3D takes a lock size of zero to mean the whole buffer, so an empty range has to stop
  // here.
  if (bytes == 0) return S_OK;
  void* target = nullptr;
  HRESULT hr = isIndex ? static_cast<IDirect3DIndexBuffer9*>(buffer)->Lock(first, bytes, &target, 0)
                       : static_cast<IDirect3DVertexBuffer9*>(buffer)->Lock(first, bytes, &target, 0);
  if (FAILED(hr)) return hr;
  std::memcpy(target, data.data() + first, bytes);
  return isIndex ? static_cast<IDirect3DIndexBuffer9*>(buffer)->Unlock()
                 : static_cast<IDirect3DVertexBuffer9*>(buffer)->Unlock();
}

// Turns a range counted in indices, with last included, into bytes. With 16-bit indices, first 6
// and last 8 become offset 12 and 6 bytes.
HRESULT PMeshObject::UploadDirty(const pm::DirtyRange& dirty) {
  if (dirty.Empty()) return S_OK;
  const UINT size = IndexSize();
  return Upload(indexBuffer_, true, indices_, dirty.first * size, (dirty.last - dirty.first + 1) * size);
}

// Moves the mesh to the level the replay picks for this face count, editing the system indices in
// place and then uploading what changed. The first failed upload ends the loop and is returned,
// while the replay and the system copy are already at the new level.
HRESULT PMeshObject::SetNumFaces(DWORD faces) {
  // The mark has to be taken before the replay moves: ChangedRanges is given it afterwards to find
  // the corners this call touched.
  const uint32_t mark = replay_.CornerMark();
  pm::DirtyRange dirty;
  if (Uses32BitIndices()) replay_.SetNumFaces(faces, reinterpret_cast<uint32_t*>(indices_.data()), &dirty);
  else replay_.SetNumFaces(faces, reinterpret_cast<uint16_t*>(indices_.data()), &dirty);
  // The faces around a moved vertex sit anywhere in the buffer: a small change sends its few ranges
  // rather than the span from its first corner to its last. An upload costs about what sending 10 KB
  // more does (glBufferSubData on llvmpipe: 0.35 us a call, 0.5 us for 4 KB, 1.1 us for 16 KB), and its
  // bytes are copied twice on the way, so gaps of up to 2 KB go along rather than split the upload.
  pm::DirtyRange ranges[16];
  // The gap limit is counted in indices: 2048 bytes are 1024 indices of 16 bits or 512 of 32 bits.
  // The array's 16 entries cap the number of uploads.
  const uint32_t count = replay_.ChangedRanges(mark, dirty, 2048 / IndexSize(), ranges, 16);
  HRESULT hr = S_OK;
  for (uint32_t k = 0; k < count && SUCCEEDED(hr); ++k) hr = UploadDirty(ranges[k]);
  return hr;
}

// The counterpart of SetNumFaces with a vertex count as the target; the mark, the replay and the
// range uploads follow the same order.
HRESULT PMeshObject::SetNumVertices(DWORD vertices) {
  const uint32_t mark = replay_.CornerMark();
  pm::DirtyRange dirty;
  if (Uses32BitIndices()) replay_.SetNumVertices(vertices, reinterpret_cast<uint32_t*>(indices_.data()), &dirty);
  else replay_.SetNumVertices(vertices, reinterpret_cast<uint16_t*>(indices_.data()), &dirty);
  // The faces around a moved vertex sit anywhere in the buffer: a small change sends its few ranges
  // rather than the span from its first corner to its last. An upload costs about what sending 10 KB
  // more does (glBufferSubData on llvmpipe: 0.35 us a call, 0.5 us for 4 KB, 1.1 us for 16 KB), and its
  // bytes are copied twice on the way, so gaps of up to 2 KB go along rather than split the upload.
  pm::DirtyRange ranges[16];
  const uint32_t count = replay_.ChangedRanges(mark, dirty, 2048 / IndexSize(), ranges, 16);
  HRESULT hr = S_OK;
  for (uint32_t k = 0; k < count && SUCCEEDED(hr); ++k) hr = UploadDirty(ranges[k]);
  return hr;
}

// Draws the active faces of one attribute. An id without a slot, or a slot with no face at this
// level, succeeds without touching device state.
HRESULT PMeshObject::DrawSubset(DWORD attribId) {
  const uint32_t slot = replay_.SlotOf(attribId);
  if (slot == replay_.AttributeCount() || replay_.FaceCount(slot) == 0) return S_OK;
  HRESULT hr = device_->SetFVF(fvf_);
  if (SUCCEEDED(hr)) hr = device_->SetStreamSource(0, vertexBuffer_, 0, stride_);
  if (SUCCEEDED(hr)) hr = device_->SetIndices(indexBuffer_);
  if (SUCCEEDED(hr)) {
    // FaceStart counts faces, so it is multiplied by 3 to give the start index. The vertex range
    // runs from 0 to the current vertex count, which covers the active corners.
    hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, replay_.NumVertices(), replay_.FaceStart(slot) * 3,
                                       replay_.FaceCount(slot));
  }
  return hr;
}

HRESULT PMeshObject::GetDevice(IDirect3DDevice9** device) {
  if (device == nullptr) return D3DERR_INVALIDCALL;
  // The caller receives a reference of its own and must release it; the two buffer getters work
  // the same way.
  device_->AddRef();
  *device = device_;
  return S_OK;
}

HRESULT PMeshObject::GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer) {
  if (vertexBuffer == nullptr) return D3DERR_INVALIDCALL;
  vertexBuffer_->AddRef();
  *vertexBuffer = vertexBuffer_;
  return S_OK;
}

HRESULT PMeshObject::GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer) {
  if (indexBuffer == nullptr) return D3DERR_INVALIDCALL;
  indexBuffer_->AddRef();
  *indexBuffer = indexBuffer_;
  return S_OK;
}

// Returns the system copy and leaves the device buffer alone until the matching unlock. Locks
// nest, and the written flag gathers over them: a read-only lock inside a writing one does not
// cancel the upload.
HRESULT PMeshObject::LockVertexBuffer(DWORD flags, void** data) {
  if (data == nullptr) return D3DERR_INVALIDCALL;
  ++vertexLocks_;
  vertexWritten_ |= (flags & D3DLOCK_READONLY) == 0;
  *data = vertices_.data();
  return S_OK;
}

HRESULT PMeshObject::UnlockVertexBuffer() {
  if (vertexLocks_ == 0) return D3DERR_INVALIDCALL;
  // Uploads once, when the outermost lock ends. For a read-only lock followed by a writing one,
  // the first unlock does nothing and the second sends the buffer. All of it goes, since a lock
  // does not say which part was changed.
  if (--vertexLocks_ > 0 || !vertexWritten_) return S_OK;
  vertexWritten_ = false;
  return Upload(vertexBuffer_, false, vertices_, 0, UINT(vertices_.size()));
}

// Works like the vertex lock. The pointer covers the whole index array, including faces that are
// inactive at the current level.
HRESULT PMeshObject::LockIndexBuffer(DWORD flags, void** data) {
  if (data == nullptr) return D3DERR_INVALIDCALL;
  ++indexLocks_;
  indexWritten_ |= (flags & D3DLOCK_READONLY) == 0;
  *data = indices_.data();
  return S_OK;
}

HRESULT PMeshObject::UnlockIndexBuffer() {
  if (indexLocks_ == 0) return D3DERR_INVALIDCALL;
  if (--indexLocks_ > 0 || !indexWritten_) return S_OK;
  indexWritten_ = false;
  return Upload(indexBuffer_, true, indices_, 0, UINT(indices_.size()));
}

// A null table asks for the number of slots. Otherwise size gives the room in the table on entry
// and the entries written on return, so a short table gets the first slots. Slots without active
// faces are listed too, with a face count of 0.
HRESULT PMeshObject::GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) {
  if (size == nullptr) return D3DERR_INVALIDCALL;
  const DWORD count = replay_.AttributeCount();
  if (table == nullptr) {
    *size = count;
    return S_OK;
  }
  const DWORD n = *size < count ? *size : count;
  for (DWORD s = 0; s < n; ++s) {
    table[s] = {replay_.AttributeId(s), replay_.FaceStart(s), replay_.FaceCount(s), 0, replay_.NumVertices()};
  }
  *size = n;
  return S_OK;
}

// Gathers the active corners, slot after slot, into a dense list of 32-bit indices. Active faces
// fill the front of a slot's range and the rest is skipped: with slot 0 at face 0 holding 2 faces
// and slot 1 at face 5 holding 1, indices 0 to 5 and 15 to 17 are taken.
std::vector<UINT> PMeshObject::ActiveIndices() const {
  std::vector<UINT> out;
  out.reserve(size_t(replay_.NumFaces()) * 3);
  for (uint32_t s = 0; s < replay_.AttributeCount(); ++s) {
    const size_t first = size_t(replay_.FaceStart(s)) * 3, end = first + size_t(replay_.FaceCount(s)) * 3;
    for (size_t i = first; i < end; ++i) {
      out.push_back(Uses32BitIndices() ? reinterpret_cast<const uint32_t*>(indices_.data())[i]
                                       : reinterpret_cast<const uint16_t*>(indices_.data())[i]);
    }
  }
  return out;
}

HRESULT PMeshObject::GenerateAdjacency(float epsilon, DWORD* adjacency) {
  // Written as a negated comparison so that a NaN epsilon is rejected along with negative ones.
  if (adjacency == nullptr || !(epsilon >= 0)) return D3DERR_INVALIDCALL;
  std::vector<UINT> active;
  try {
    active = ActiveIndices();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  MeshView view;
  // The view borrows the gathered list, so faces in the adjacency are numbered by their place in
  // it, not by their place in the index buffer.
  view.indices = active.data();
  view.faceCount = replay_.NumFaces();
  view.vertexCount = replay_.NumVertices();
  view.positions = vertices_.data();
  view.stride = stride_;
  try {
    AdjacencyFromPointReps(view, PointRepsFromPositions(view, epsilon), adjacency);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Builds an ordinary mesh from the current level, with faces packed together and vertices
// converted to the requested format. The output pointer is set on full success alone.
HRESULT PMeshObject::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** cloneMesh) {
  if (cloneMesh == nullptr || device == nullptr) return D3DERR_INVALIDCALL;
  const FvfLayout from = LayoutOfFvf(fvf_), to = LayoutOfFvf(fvf);
  if (!to.valid) return D3DERR_INVALIDCALL;
  const std::vector<UINT> active = ActiveIndices();
  const DWORD vertexCount = replay_.NumVertices();
  // 65536 vertices still fit 16-bit indices, as the highest is 65535; one more forces the wide
  // format. The index loop below tests the same options, so it writes the width the mesh was
  // created with.
  if (vertexCount > 65536) options |= D3DXMESH_32BIT;
  ID3DXMesh* mesh = nullptr;
  HRESULT hr = D3DXCreateMeshFVF(replay_.NumFaces(), vertexCount, options, fvf, device, &mesh);
  if (FAILED(hr)) return hr;
  BYTE* v = nullptr;
  hr = mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
  if (SUCCEEDED(hr)) {
    for (DWORD i = 0; i < vertexCount; ++i) {
      const BYTE* src = vertices_.data() + size_t(i) * stride_;
      BYTE* dst = v + size_t(i) * to.size;
      // Elements pair up by component and set, wherever they lie in either format. A target
      // element without a source is not written.
      for (const FvfElement& d : to.elements) {
        for (const FvfElement& s : from.elements) {
          if (s.component != d.component || s.set != d.set) continue;
          // Copies the floats both sides have: from 2 to 3 texture coordinates, 8 bytes are copied
          // and the third value is left as it was. A float count of 0 marks an element copied as 4
          // bytes.
          const UINT bytes = (d.floatCount == 0 ? 4 : (s.floatCount < d.floatCount ? s.floatCount : d.floatCount) * 4);
          std::memcpy(dst + d.offset, src + s.offset, bytes);
        }
      }
    }
    hr = mesh->UnlockVertexBuffer();
  }
  void* ix = nullptr;
  if (SUCCEEDED(hr)) hr = mesh->LockIndexBuffer(0, &ix);
  if (SUCCEEDED(hr)) {
    for (size_t i = 0; i < active.size(); ++i) {
      if (options & D3DXMESH_32BIT) static_cast<uint32_t*>(ix)[i] = active[i];
      else static_cast<uint16_t*>(ix)[i] = uint16_t(active[i]);
    }
    hr = mesh->UnlockIndexBuffer();
  }
  DWORD* attributes = nullptr;
  if (SUCCEEDED(hr)) hr = mesh->LockAttributeBuffer(0, &attributes);
  if (SUCCEEDED(hr)) {
    std::vector<D3DXATTRIBUTERANGE> table;
    DWORD f = 0;
    for (uint32_t s = 0; s < replay_.AttributeCount(); ++s) {
      // Starts are counted in the packed order, not taken from FaceStart, and empty slots get no
      // entry. Counts of 2, 0 and 3 give two ranges, starting at faces 0 and 2. The entry must be
      // added before the inner loop advances f.
      if (replay_.FaceCount(s) > 0) table.push_back({replay_.AttributeId(s), f, replay_.FaceCount(s), 0, vertexCount});
      for (uint32_t k = 0; k < replay_.FaceCount(s); ++k) attributes[f++] = replay_.AttributeId(s);
    }
    hr = mesh->UnlockAttributeBuffer();
    if (SUCCEEDED(hr)) hr = mesh->SetAttributeTable(table.data(), DWORD(table.size()));
  }
  if (FAILED(hr)) {
    mesh->Release();
    return hr;
  }
  *cloneMesh = mesh;
  return S_OK;
}

// Reorders the faces that survive to the coarsest level for the vertex cache, each within its own
// attribute slot, and returns to the level it started from. Without either cache flag nothing
// moves and the remap is the identity.
HRESULT PMeshObject::OptimizeBaseLOD(DWORD flags, DWORD* faceRemap) {
  const uint32_t maxFaces = replay_.MaxFaces();
  std::vector<uint32_t> order;
  try {
    order.resize(maxFaces);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (uint32_t i = 0; i < maxFaces; ++i) order[i] = i;
  if (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) {
    const uint32_t level = replay_.NumFaces();
    // The base faces' corners as they stand at the coarsest level decide the order. Each is its
    // full-detail vertex followed through the records that move it, so neither the index buffer nor the
    // device sees a trip down and back.
    HRESULT hr = SetNumFaces(maxFaces);
    if (FAILED(hr)) return hr;
    auto indexAt = [&](size_t i) -> uint32_t {
      return Uses32BitIndices() ? reinterpret_cast<const uint32_t*>(indices_.data())[i]
                                : reinterpret_cast<const uint16_t*>(indices_.data())[i];
    };
    for (uint32_t s = 0; s < replay_.AttributeCount(); ++s) {
      const uint32_t start = replay_.FaceStart(s), n = replay_.BaseFaceCount(s);
      std::vector<uint32_t> base(size_t(n) * 3);
      for (size_t i = 0; i < base.size(); ++i) base[i] = replay_.CoarsestVertex(indexAt(size_t(start) * 3 + i));
      const std::vector<uint32_t> local = pm::CacheOrder(base, replay_.NumVertices());
      // order maps a new place to the old face. With start 10 and local order 2, 0, 1, places 10,
      // 11 and 12 receive faces 12, 10 and 11.
      for (uint32_t i = 0; i < n; ++i) order[start + i] = start + local[i];
    }
    // Only the base ranges move: permute them as they stand at full detail, then the records, and upload
    // just those ranges (the device holds the rest already). A base already in cache order moves nothing.
    bool identity = true;
    for (uint32_t i = 0; i < maxFaces && identity; ++i) identity = order[i] == i;
    const UINT faceBytes = 3 * IndexSize();
    for (uint32_t s = 0; s < replay_.AttributeCount() && !identity; ++s) {
      const uint32_t start = replay_.FaceStart(s), n = replay_.BaseFaceCount(s);
      if (n == 0) continue;
      // Permuting in place would overwrite faces that are still to be read, so the range is built
      // aside and copied back.
      std::vector<BYTE> permuted(size_t(n) * faceBytes);
      for (uint32_t i = 0; i < n; ++i) {
        std::memcpy(&permuted[size_t(i) * faceBytes], &indices_[size_t(order[start + i]) * faceBytes], faceBytes);
      }
      std::memcpy(&indices_[size_t(start) * faceBytes], permuted.data(), permuted.size());
    }
    // The records must follow the faces before the level is restored below, since replaying them
    // edits corners by their place in the index buffer.
    if (!identity) replay_.PermuteFaces(order);
    for (uint32_t s = 0; s < replay_.AttributeCount() && !identity && SUCCEEDED(hr); ++s) {
      const uint32_t n = replay_.BaseFaceCount(s);
      if (n > 0) hr = Upload(indexBuffer_, true, indices_, replay_.FaceStart(s) * faceBytes, n * faceBytes);
    }
    // Runs even after a failed upload, so that the replay and the system copy go back to the
    // caller's level; the earlier error is the one reported.
    const HRESULT back = SetNumFaces(level);
    if (FAILED(hr)) return hr;
    if (FAILED(back)) return back;
  }
  // faceRemap needs room for the full-detail face count. Faces outside the base ranges map to
  // themselves.
  if (faceRemap) std::memcpy(faceRemap, order.data(), size_t(maxFaces) * sizeof(DWORD));
  return S_OK;
}

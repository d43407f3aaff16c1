/*
 * Keeps a mesh's vertices, indices and attribute ids in system-memory vectors and treats the
 * Direct3D buffers as copies used only for drawing. Locks hand out pointers into those vectors;
 * the unlock that ends the last lock uploads what a writer changed, while Replace swaps in whole
 * new contents and uploads them in full. Two results are derived from the contents and kept until
 * a change drops them: the adjacency last generated, and the list of draw calls that DrawSubset
 * rebuilds when it is marked stale. A new mesh is constructed, then sized by Init, which fills the
 * vectors with zeros and creates the device buffers without writing to them.
 */
#include "platform/d3dx/mesh/mesh_object.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "platform/d3dx/mesh/fvf_layout.h"
#include "platform/d3dx/mesh/parallel.h"

namespace {

// The count may reach 65536 because the highest index is then 65535, the largest a WORD holds.
constexpr DWORD MaxVerticesWith16BitIndices = 65536;

// The managed bit wins when both bits are set, and neither bit means the default pool. The bits
// are parameters because vertex and index buffers have separate option flags.
D3DPOOL PoolOf(DWORD options, DWORD managedBit, DWORD systemBit) {
  if (options & managedBit) return D3DPOOL_MANAGED;
  if (options & systemBit) return D3DPOOL_SYSTEMMEM;
  return D3DPOOL_DEFAULT;
}

DWORD UsageOf(DWORD options, DWORD writeOnlyBit, DWORD dynamicBit) {
  DWORD usage = 0;
  if (options & writeOnlyBit) usage |= D3DUSAGE_WRITEONLY;
  if (options & dynamicBit) usage |= D3DUSAGE_DYNAMIC;
  return usage;
}

// Copies bytes into a device buffer through its own Lock.
template <class Buffer>
HRESULT CopyToDevice(Buffer* buffer, const void* data, std::size_t size, std::size_t offset = 0) {
  // Direct3D 9 reads a Lock of offset 0 and size 0 as a request for the whole buffer, so an empty
  // copy must return before it.
  if (size == 0) return S_OK;
  void* target = nullptr;
  HRESULT hr = buffer->Lock(static_cast<UINT>(offset), static_cast<UINT>(size), &target, 0);
  if (FAILED(hr)) return hr;
  // The offset applies to both sides: data points at the start of the full contents, not at the
  // changed part, and the lock already begins at offset in the buffer.
  std::memcpy(target, static_cast<const BYTE*>(data) + offset, size);
  return buffer->Unlock();
}

// Keeps a copy of contents for finding changes later; an empty copy (no memory) means "all changed".
void Snapshot(const std::vector<BYTE>& contents, std::vector<BYTE>* before) {
  try {
    before->assign(contents.begin(), contents.end());
  } catch (const std::bad_alloc&) {
    // An empty copy differs in size from the contents, which is what makes UploadChanged send
    // everything.
    before->clear();
  }
}

}  // namespace

// Gives null for a null pointer or for an ID3DXMesh of some other class, so callers must test the
// result. No reference is added; the pointer lives only as long as the caller's own.
MeshObject* MeshObject::From(ID3DXMesh* mesh) { return dynamic_cast<MeshObject*>(mesh); }

MeshObject::MeshObject(IDirect3DDevice9* device, DWORD options, DWORD fvf, UINT stride)
    : device_(device), options_(options), fvf_(fvf), stride_(stride) {
  device_->AddRef();
}

MeshObject::~MeshObject() {
  SafeRelease(vertexBuffer_);
  SafeRelease(indexBuffer_);
  SafeRelease(device_);
}

// Sets the face and vertex counts last, once both buffers exist. After a failure the caller
// releases the object, and the destructor frees whatever had been created by then.
HRESULT MeshObject::Init(DWORD numFaces, DWORD numVertices) {
  // The sizes are computed in 64 bits because the device takes 32-bit sizes. For example,
  // 400,000,000 faces with 4-byte indices need 4,800,000,000 bytes, which would wrap to
  // 505,032,704 in 32 bits and pass as a small buffer.
  std::uint64_t vertexBytes = std::uint64_t{numVertices} * stride_;
  std::uint64_t indexBytes = std::uint64_t{numFaces} * 3 * (Uses32BitIndices() ? 4 : 2);
  if (vertexBytes > 0xFFFFFFFFu || indexBytes > 0xFFFFFFFFu) return D3DERR_INVALIDCALL;
  try {
    vertices_.assign(vertexBytes, 0);
    indices_.assign(indexBytes, 0);
    attributes_.assign(numFaces, 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = device_->CreateVertexBuffer(
      static_cast<UINT>(vertexBytes), UsageOf(options_, D3DXMESH_VB_WRITEONLY, D3DXMESH_VB_DYNAMIC), fvf_,
      PoolOf(options_, D3DXMESH_VB_MANAGED, D3DXMESH_VB_SYSTEMMEM), &vertexBuffer_, nullptr);
  if (FAILED(hr)) return hr;
  hr = device_->CreateIndexBuffer(static_cast<UINT>(indexBytes),
                                  UsageOf(options_, D3DXMESH_IB_WRITEONLY, D3DXMESH_IB_DYNAMIC),
                                  Uses32BitIndices() ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                  PoolOf(options_, D3DXMESH_IB_MANAGED, D3DXMESH_IB_SYSTEMMEM), &indexBuffer_, nullptr);
  if (FAILED(hr)) return hr;
  numFaces_ = numFaces;
  numVertices_ = numVertices;
  return S_OK;
}

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** mesh) {
  if (mesh == nullptr) return D3DERR_INVALIDCALL;
  *mesh = nullptr;
  UINT stride = D3DXGetFVFVertexSize(fvf);
  if (device == nullptr || numFaces == 0 || numVertices == 0 || stride == 0) return D3DERR_INVALIDCALL;
  if (!(options & D3DXMESH_32BIT) && numVertices > MaxVerticesWith16BitIndices) return D3DERR_INVALIDCALL;
  MeshObject* object = nullptr;
  try {
    object = new MeshObject(device, options, fvf, stride);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // From here on the object is freed through Release, not delete, since it is reference counted;
  // the caller receives the one reference it was created with.
  HRESULT hr = object->Init(numFaces, numVertices);
  if (FAILED(hr)) {
    object->Release();
    return hr;
  }
  *mesh = object;
  return S_OK;
}

// ---- Contents ---------------------------------------------------------------------------------------

std::vector<UINT> MeshObject::Indices32() const {
  // Blocks write disjoint parts of the output, so the threads need no locking. In the 32-bit case
  // first counts indices while the source is bytes, hence the factor 4.
  std::size_t count = std::size_t{numFaces_} * 3;
  std::vector<UINT> out(count);
  mesh_parallel::ForCheapRanges(count, [&](std::size_t first, std::size_t last, std::size_t) {
    if (Uses32BitIndices()) {
      std::memcpy(out.data() + first, indices_.data() + first * 4, (last - first) * 4);
    } else {
      const WORD* in = reinterpret_cast<const WORD*>(indices_.data());
      for (std::size_t i = first; i < last; ++i) out[i] = in[i];
    }
  });
  return out;
}

bool MeshObject::IndicesInRange() const {
  // The highest index of each block, on a few threads for large meshes: every operation asks first.
  // Callers ask before their own out-of-memory handling begins, and the threads' bookkeeping may run
  // out of memory, so then this thread checks alone.
  std::size_t count = std::size_t{numFaces_} * 3;
  std::atomic<bool> outOfRange{false};
  // Generic over the index type so that 16-bit indices are scanned in place instead of being
  // widened into a new vector first.
  auto check = [&](const auto* in) {
    auto block = [&](std::size_t first, std::size_t last, std::size_t) {
      UINT high = 0;
      for (std::size_t i = first; i < last; ++i) high = std::max<UINT>(high, in[i]);
      // An empty block leaves high at 0, which would count as out of range in a mesh of no
      // vertices, so it is excluded. Blocks only ever set the flag to true, so their order does
      // not matter.
      if (first < last && high >= numVertices_) outOfRange.store(true, std::memory_order_relaxed);
    };
    try {
      mesh_parallel::ForCheapRanges(count, block);
    } catch (const std::bad_alloc&) {
      block(0, count, 0);
    }
  };
  if (Uses32BitIndices()) {
    check(reinterpret_cast<const UINT*>(indices_.data()));
  } else {
    check(reinterpret_cast<const WORD*>(indices_.data()));
  }
  return !outOfRange.load();
}

// The view borrows its pointers: indices32 and this mesh's vertices must both outlive it, and
// neither may be resized meanwhile. The counts come from the mesh, so indices32 must hold three
// entries per face.
MeshView MeshObject::View(const std::vector<UINT>& indices32) const {
  MeshView view;
  view.indices = indices32.data();
  view.faceCount = numFaces_;
  view.vertexCount = numVertices_;
  view.positions = vertices_.data();
  view.stride = stride_;
  return view;
}

// Takes over new contents of any size that fits the mesh's stride and index format. The face count
// is the number of attributes, and the other sizes are checked against it. An open lock is refused
// because its pointer leads into the vectors that are replaced here.
HRESULT MeshObject::Replace(std::vector<BYTE> vertices, DWORD vertexCount, const std::vector<UINT>& indices,
                            std::vector<DWORD> attributes, std::vector<D3DXATTRIBUTERANGE> table) {
  DWORD faceCount = static_cast<DWORD>(attributes.size());
  if (IsLocked() || vertexCount == 0 || faceCount == 0 || indices.size() != std::size_t{faceCount} * 3 ||
      vertices.size() != std::size_t{vertexCount} * stride_) {
    return D3DERR_INVALIDCALL;
  }
  if (!Uses32BitIndices() && vertexCount > MaxVerticesWith16BitIndices) return D3DERR_INVALIDCALL;
  UINT indexSize = Uses32BitIndices() ? 4 : 2;
  // The index bytes are built before any member changes, so running out of memory here leaves the
  // mesh untouched.
  std::vector<BYTE> indexBytes(indices.size() * indexSize);
  if (indexSize == 4) {
    std::memcpy(indexBytes.data(), indices.data(), indexBytes.size());
  } else {
    WORD* out = reinterpret_cast<WORD*>(indexBytes.data());
    for (std::size_t i = 0; i < indices.size(); ++i) out[i] = static_cast<WORD>(indices[i]);
  }

  // Grow the device buffers first, so a failure leaves the mesh as it was.
  IDirect3DVertexBuffer9* newVertexBuffer = nullptr;
  IDirect3DIndexBuffer9* newIndexBuffer = nullptr;
  D3DVERTEXBUFFER_DESC vbDesc{};
  D3DINDEXBUFFER_DESC ibDesc{};
  vertexBuffer_->GetDesc(&vbDesc);
  indexBuffer_->GetDesc(&ibDesc);
  HRESULT hr = S_OK;
  // Buffers grow but never shrink: smaller contents reuse the old buffer and leave its tail
  // unused. A new buffer takes usage and pool from the old one's description, so the creation
  // options carry over.
  if (vertices.size() > vbDesc.Size) {
    hr = device_->CreateVertexBuffer(static_cast<UINT>(vertices.size()), vbDesc.Usage, fvf_, vbDesc.Pool,
                                     &newVertexBuffer, nullptr);
  }
  if (SUCCEEDED(hr) && indexBytes.size() > ibDesc.Size) {
    hr = device_->CreateIndexBuffer(static_cast<UINT>(indexBytes.size()), ibDesc.Usage, ibDesc.Format, ibDesc.Pool,
                                    &newIndexBuffer, nullptr);
  }
  if (FAILED(hr)) {
    SafeRelease(newVertexBuffer);
    SafeRelease(newIndexBuffer);
    return hr;
  }
  // The old buffers are released only after both creations have succeeded.
  if (newVertexBuffer != nullptr) {
    SafeRelease(vertexBuffer_);
    vertexBuffer_ = newVertexBuffer;
  }
  if (newIndexBuffer != nullptr) {
    SafeRelease(indexBuffer_);
    indexBuffer_ = newIndexBuffer;
  }
  known_ = KnownAdjacency();  // a caller that can show it still holds keeps it again afterwards
  vertices_ = std::move(vertices);
  indices_ = std::move(indexBytes);
  attributes_ = std::move(attributes);
  table_ = std::move(table);
  numVertices_ = vertexCount;
  numFaces_ = faceCount;
  // The ranges depend on the table, attributes and indices, all of which have just changed.
  drawRangesValid_ = false;
  hr = UploadVertices();
  if (SUCCEEDED(hr)) hr = UploadIndices();
  return hr;
}

HRESULT MeshObject::UploadVertices() { return CopyToDevice(vertexBuffer_, vertices_.data(), vertices_.size()); }

HRESULT MeshObject::UploadIndices() { return CopyToDevice(indexBuffer_, indices_.data(), indices_.size()); }

// Uploads one span running from the first changed byte to the last, widened to whole elements;
// unchanged bytes between two edits go along with it.
template <class Buffer>
HRESULT MeshObject::UploadChanged(Buffer* buffer, const std::vector<BYTE>& current, const std::vector<BYTE>& before,
                                  UINT elementSize) {
  if (before.size() != current.size()) return CopyToDevice(buffer, current.data(), current.size());
  // Both searches rely on the equal sizes checked above, since mismatch reads as far into before
  // as into current.
  auto first = std::mismatch(current.begin(), current.end(), before.begin()).first;
  if (first == current.end()) return S_OK;
  auto last = std::mismatch(current.rbegin(), current.rend(), before.rbegin()).first.base();
  // Rounds the start down and the end up to element borders. With 12-byte elements and bytes 30 to
  // 40 changed, begin is 24 and the end, one past byte 40, goes from 41 to 48, so elements 2 and 3
  // are sent.
  std::size_t begin = static_cast<std::size_t>(first - current.begin()) / elementSize * elementSize;
  std::size_t end = (static_cast<std::size_t>(last - current.begin()) + elementSize - 1) / elementSize * elementSize;
  return CopyToDevice(buffer, current.data(), std::min(end, current.size()) - begin, begin);
}

// ---- Interface --------------------------------------------------------------------------------------

HRESULT MeshObject::GetDevice(IDirect3DDevice9** device) {
  if (device == nullptr) return D3DERR_INVALIDCALL;
  // The caller gets a reference of its own and must release it.
  device_->AddRef();
  *device = device_;
  return S_OK;
}

HRESULT MeshObject::GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer) {
  if (vertexBuffer == nullptr) return D3DERR_INVALIDCALL;
  vertexBuffer_->AddRef();
  *vertexBuffer = vertexBuffer_;
  return S_OK;
}

HRESULT MeshObject::GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer) {
  if (indexBuffer == nullptr) return D3DERR_INVALIDCALL;
  indexBuffer_->AddRef();
  *indexBuffer = indexBuffer_;
  return S_OK;
}

// Locks nest and all return the same pointer. Read-only locks are counted too, so they also hold
// off the upload and block Replace.
HRESULT MeshObject::LockVertexBuffer(DWORD flags, void** data) {
  if (data == nullptr) return D3DERR_INVALIDCALL;
  *data = vertices_.data();
  ++vertexLocks_;
  // Dropped on every writing lock, not just the first, because the caller may move vertices
  // through the pointer.
  if (!(flags & D3DLOCK_READONLY)) known_ = KnownAdjacency();
  // The snapshot is taken once per write session. Taking it again on a nested lock would record
  // edits already made as the old state, and they would never be uploaded.
  if (!(flags & D3DLOCK_READONLY) && !vertexWrite_) {
    vertexWrite_ = true;
    Snapshot(vertices_, &verticesBefore_);
  }
  return S_OK;
}

HRESULT MeshObject::UnlockVertexBuffer() {
  if (vertexLocks_ == 0) return D3DERR_INVALIDCALL;
  // The upload waits for the last lock to end, even when that one was read-only, and happens only
  // if some lock in the session could write.
  if (--vertexLocks_ > 0 || !vertexWrite_) return S_OK;
  vertexWrite_ = false;
  HRESULT hr = UploadChanged(vertexBuffer_, vertices_, verticesBefore_, stride_);
  // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
  std::vector<BYTE>().swap(verticesBefore_);
  return hr;
}

HRESULT MeshObject::LockIndexBuffer(DWORD flags, void** data) {
  if (data == nullptr) return D3DERR_INVALIDCALL;
  *data = indices_.data();
  ++indexLocks_;
  if (!(flags & D3DLOCK_READONLY)) known_ = KnownAdjacency();
  if (!(flags & D3DLOCK_READONLY) && !indexWrite_) {
    indexWrite_ = true;
    Snapshot(indices_, &indicesBefore_);
  }
  return S_OK;
}

HRESULT MeshObject::UnlockIndexBuffer() {
  if (indexLocks_ == 0) return D3DERR_INVALIDCALL;
  if (--indexLocks_ > 0 || !indexWrite_) return S_OK;
  indexWrite_ = false;
  // Without an attribute table, the draw ranges take their vertex spans from the indices, so index
  // edits make them stale.
  drawRangesValid_ = false;
  HRESULT hr = UploadChanged(indexBuffer_, indices_, indicesBefore_, Uses32BitIndices() ? 4 : 2);
  std::vector<BYTE>().swap(indicesBefore_);
  return hr;
}

HRESULT MeshObject::LockAttributeBuffer(DWORD flags, DWORD** data) {
  if (data == nullptr) return D3DERR_INVALIDCALL;
  *data = attributes_.data();
  ++attributeLocks_;
  // The table describes the old ids, so a writer loses it, and draw ranges then come from runs of
  // equal ids until a new table is set. Attribute ids have no device buffer, so no snapshot or
  // upload is needed.
  if (!(flags & D3DLOCK_READONLY)) {
    table_.clear();
    drawRangesValid_ = false;
  }
  return S_OK;
}

HRESULT MeshObject::UnlockAttributeBuffer() {
  if (attributeLocks_ == 0) return D3DERR_INVALIDCALL;
  --attributeLocks_;
  // Marked stale again here because a draw made while the buffer was locked may have rebuilt the
  // ranges from half-edited ids.
  drawRangesValid_ = false;
  return S_OK;
}

// With a null table this only reports the number of entries. Otherwise size is the caller's
// capacity on entry and the number copied on return, so a short array receives the first entries
// and no error.
HRESULT MeshObject::GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) {
  if (size == nullptr) return D3DERR_INVALIDCALL;
  if (table == nullptr) {
    *size = static_cast<DWORD>(table_.size());
    return S_OK;
  }
  DWORD count = std::min<DWORD>(*size, static_cast<DWORD>(table_.size()));
  std::copy_n(table_.begin(), count, table);
  *size = count;
  return S_OK;
}

HRESULT MeshObject::SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) {
  if (table == nullptr && size > 0) return D3DERR_INVALIDCALL;
  for (DWORD i = 0; i < size; ++i) {
    const D3DXATTRIBUTERANGE& r = table[i];
    // Summed in 64 bits so that a start near the 32-bit limit cannot wrap round to a small end. A
    // range ending exactly at the count is allowed.
    if (std::uint64_t{r.FaceStart} + r.FaceCount > numFaces_ ||
        std::uint64_t{r.VertexStart} + r.VertexCount > numVertices_) {
      return D3DERR_INVALIDCALL;
    }
  }
  // Assigned only after every entry has passed, so a rejected table leaves the old one in place.
  table_.assign(table, table + size);
  drawRangesValid_ = false;
  return S_OK;
}

// Answers from the kept result when epsilon is exactly the same, otherwise finds which vertices
// coincide and derives the neighbours from that. The output needs room for three entries per face.
HRESULT MeshObject::GenerateAdjacency(float epsilon, DWORD* adjacency) {
  // Written as a negated comparison so that NaN is rejected along with negative values.
  if (adjacency == nullptr || !(epsilon >= 0.0f)) return D3DERR_INVALIDCALL;
  // While a buffer is open for writing its contents may still change behind any answer given now.
  const bool writing = vertexWrite_ || indexWrite_;
  if (!writing && !known_.Empty() && known_.epsilon == epsilon) {
    std::copy(known_.adjacency.begin(), known_.adjacency.end(), adjacency);
    return S_OK;
  }
  if (!IndicesInRange()) return D3DERR_INVALIDCALL;
  try {
    // 32-bit indices are read where they are; 16-bit ones are widened first.
    std::vector<UINT> widened;
    if (!Uses32BitIndices()) widened = Indices32();
    MeshView view = View(widened);
    // View was given an empty vector in this case, so its index pointer must be replaced before
    // use.
    if (Uses32BitIndices()) view.indices = reinterpret_cast<const UINT*>(indices_.data());
    // Built in a local and moved in at the end, so running out of memory midway keeps the earlier
    // result whole.
    KnownAdjacency known;
    known.epsilon = epsilon;
    bool pointsFree = false, edgesFree = false;
    known.reps = PointRepsFromPositions(view, epsilon, &pointsFree);
    known.adjacency.resize(std::size_t{numFaces_} * 3);
    AdjacencyFromPointReps(view, known.reps, known.adjacency.data(), &edgesFree);
    known.orderFree = pointsFree && edgesFree;
    std::copy(known.adjacency.begin(), known.adjacency.end(), adjacency);
    if (!writing) known_ = std::move(known);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Creates a mesh of the same counts in the new format, copies the elements both formats have, then
// passes everything through Replace to fill the device buffers. Elements found only in the new
// format keep the zeros Init wrote.
HRESULT MeshObject::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** cloneMesh) {
  if (cloneMesh == nullptr) return D3DERR_INVALIDCALL;
  *cloneMesh = nullptr;
  ID3DXMesh* clone = nullptr;
  HRESULT hr = D3DXCreateMeshFVF(numFaces_, numVertices_, options, fvf, device, &clone);
  if (FAILED(hr)) return hr;
  MeshObject* target = From(clone);
  FvfLayout from = LayoutOfFvf(fvf_);
  FvfLayout to = LayoutOfFvf(fvf);
  for (const FvfElement& dst : to.elements) {
    for (const FvfElement& src : from.elements) {
      // Elements pair by component and set, not by position in the layout, so their offsets may
      // differ.
      if (src.component != dst.component || src.set != dst.set) continue;
      // Copies what both sides can hold: three floats into two gives 8 bytes and drops the third,
      // while two into three leaves the third at zero.
      UINT bytes = std::min(src.floatCount, dst.floatCount) * 4;
      if (src.floatCount == 0 || dst.floatCount == 0) bytes = 4;  // colours
      for (DWORD v = 0; v < numVertices_; ++v) {
        std::memcpy(target->vertices_.data() + std::size_t{v} * target->stride_ + dst.offset,
                    vertices_.data() + std::size_t{v} * stride_ + src.offset, bytes);
      }
    }
  }
  // The vertices are passed by value, so Replace works on a copy and can move it into the member
  // it came from.
  hr = target->Replace(target->vertices_, numVertices_, Indices32(), attributes_, table_);
  if (FAILED(hr)) {
    clone->Release();
    return hr;
  }
  *cloneMesh = clone;
  return S_OK;
}

// ---- Drawing ----------------------------------------------------------------------------------------

void MeshObject::RebuildDrawRanges() {
  drawRanges_.clear();
  if (!table_.empty()) {
    for (const D3DXATTRIBUTERANGE& r : table_) {
      if (r.FaceCount == 0) continue;
      // Neighbouring entries of one id draw as one call.
      if (!drawRanges_.empty()) {
        // Merging needs adjoining faces as well as one id, since a draw call covers a single run
        // of faces. Faces 0 to 9 on vertices 0 to 19, followed by faces 10 to 14 on vertices 30 to
        // 39, become 15 faces over vertices 0 to 39.
        DrawRange& last = drawRanges_.back();
        if (last.attribId == r.AttribId && last.faceStart + last.faceCount == r.FaceStart) {
          DWORD low = std::min(last.vertexStart, r.VertexStart);
          // Worked out before vertexStart is overwritten below, because the old end depends on the
          // old start.
          DWORD high = std::max(last.vertexStart + last.vertexCount, r.VertexStart + r.VertexCount);
          last.faceCount += r.FaceCount;
          last.vertexStart = low;
          last.vertexCount = high - low;
          continue;
        }
      }
      drawRanges_.push_back({r.AttribId, r.FaceStart, r.FaceCount, r.VertexStart, r.VertexCount});
    }
  } else {
    // Without a table, every run of equal attribute ids is one call covering the vertices it uses.
    std::vector<UINT> indices = Indices32();
    for (DWORD f = 0; f < numFaces_;) {
      DWORD id = attributes_[f];
      DWORD end = f;
      UINT low = UNUSED32, high = 0;
      // Runs at least once, as face f has the id just read from it, so low and high always come
      // from real indices. Ids 5, 5, 2 give one range of two faces and one of a single face.
      while (end < numFaces_ && attributes_[end] == id) {
        for (int k = 0; k < 3; ++k) {
          UINT v = indices[3 * end + k];
          low = std::min(low, v);
          high = std::max(high, v);
        }
        ++end;
      }
      // The span is inclusive, hence the added one: indices from 3 to 7 cover five vertices.
      drawRanges_.push_back({id, f, end - f, low, high - low + 1});
      f = end;
    }
  }
  drawRangesValid_ = true;
}

// Draws each range with the given id, of which there can be several when its faces are not
// contiguous. The format, stream and indices set here stay set on the device afterwards.
HRESULT MeshObject::DrawSubset(DWORD attribId) {
  if (!drawRangesValid_) RebuildDrawRanges();
  bool any = false;
  for (const DrawRange& r : drawRanges_) any = any || r.attribId == attribId;
  // An id that no face uses is a success and leaves the device state alone.
  if (!any) return S_OK;
  HRESULT hr = device_->SetFVF(fvf_);
  if (SUCCEEDED(hr)) hr = device_->SetStreamSource(0, vertexBuffer_, 0, stride_);
  if (SUCCEEDED(hr)) hr = device_->SetIndices(indexBuffer_);
  for (const DrawRange& r : drawRanges_) {
    if (FAILED(hr)) break;
    if (r.attribId != attribId) continue;
    // The base vertex is 0 because indices count from the start of the vertex buffer; vertexStart
    // only tells the device the lowest index used. The start is given in indices, three per face.
    hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r.vertexStart, r.vertexCount, r.faceStart * 3,
                                       r.faceCount);
  }
  return hr;
}

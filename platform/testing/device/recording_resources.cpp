/*
 * Keeps buffer and texture bytes in zero-filled vectors and hands out pointers straight into them,
 * so whatever a caller writes through a lock is at once readable through the accessors. Each
 * object takes a device reference and raises the device's live count when made, then undoes both
 * when destroyed, so the device outlives its resources. Buffers count nested locks, while a
 * texture level permits one lock at a time; the lock flags are ignored by both.
 */
#include "platform/testing/device/recording_resources.h"

#include <cassert>
#include <cstdint>
#include <utility>

#include "platform/testing/device/recording_device.h"
#include "platform/testing/device/texture_layout.h"

namespace {

// Resolves a buffer lock range (size 0 = to the end) and checks it lies inside the buffer.
bool ResolveLockRange(UINT bufferSize, UINT offset, UINT size, UINT* resolvedSize) {
  // Must precede the subtraction below, which would wrap for an offset past the end. An offset
  // equal to the buffer size passes and, with size 0, resolves to an empty range.
  if (offset > bufferSize) return false;
  std::uint64_t length = size == 0 ? bufferSize - offset : size;
  // Summed in 64 bits because 32 would wrap: offset 16 with size 0xFFFFFFF8 would come to 8 and
  // pass for a 64-byte buffer.
  if (std::uint64_t{offset} + length > bufferSize) return false;
  *resolvedSize = static_cast<UINT>(length);
  return true;
}

}  // namespace

// ---- Vertex and index buffers ----------------------------------------------------------------------

template <class Interface, class Desc>
RecordingBuffer<Interface, Desc>::RecordingBuffer(RecordingDevice* device, std::string label, const Desc& desc)
    : desc_(desc), device_(device), label_(std::move(label)), contents_(desc.Size, 0) {
  device_->AddRef();
  device_->NoteResourceCreated();
}

// The live count drops before the reference does, because Release may destroy the device and it
// cannot be touched afterwards.
template <class Interface, class Desc>
RecordingBuffer<Interface, Desc>::~RecordingBuffer() {
  RecordingDevice* device = device_;
  device->NoteResourceDestroyed();
  device->Release();
}

template <class Interface, class Desc>
HRESULT RecordingBuffer<Interface, Desc>::GetDevice(IDirect3DDevice9** device) {
  if (device == nullptr) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

// Locks may nest and overlap; each success raises the count and needs its own Unlock. A failed
// call leaves the out pointer, the count and the last range as they were. With a 100-byte buffer,
// offset 40 and size 0 record a last size of 60.
template <class Interface, class Desc>
HRESULT RecordingBuffer<Interface, Desc>::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD /*flags*/) {
  UINT size = 0;
  if (data == nullptr || !ResolveLockRange(desc_.Size, offsetToLock, sizeToLock, &size)) {
    return D3DERR_INVALIDCALL;
  }
  *data = contents_.data() + offsetToLock;
  ++lockCount_;
  lastLockOffset_ = offsetToLock;
  lastLockSize_ = size;
  return D3D_OK;
}

template <class Interface, class Desc>
HRESULT RecordingBuffer<Interface, Desc>::Unlock() {
  // Refusing a surplus unlock keeps the unsigned count from wrapping, which would make IsLocked
  // report true from then on.
  if (lockCount_ == 0) return D3DERR_INVALIDCALL;
  --lockCount_;
  ++unlockCount_;
  return D3D_OK;
}

template <class Interface, class Desc>
HRESULT RecordingBuffer<Interface, Desc>::GetDesc(Desc* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  *desc = desc_;
  return D3D_OK;
}

// The template's members are defined in this source file, so other files can link only against the
// instantiations listed here; a further buffer kind needs its own line.
template class RecordingBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class RecordingBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

UINT RecordingIndexBuffer::IndexAt(UINT i) const {
  assert(i < IndexCount() && "index read past the end of an index buffer");
  // Bytes are assembled lowest first, so the result does not depend on host byte order or
  // alignment: 0x34, 0x12 reads as 0x1234.
  const BYTE* p = Contents().data() + std::size_t{i} * IndexSize();
  if (IndexSize() == 4) {
    return UINT{p[0]} | (UINT{p[1]} << 8) | (UINT{p[2]} << 16) | (UINT{p[3]} << 24);
  }
  return UINT{p[0]} | (UINT{p[1]} << 8);
}

// ---- Texture ----------------------------------------------------------------------------------------

RecordingTexture::RecordingTexture(RecordingDevice* device, std::string label, const D3DSURFACE_DESC& desc, UINT levels)
    : device_(device), label_(std::move(label)), desc_(desc), levels_(levels) {
  TextureLayout layout = LayoutOfTextureFormat(desc.Format);
  assert(layout.bytesPerUnit != 0 && "texture made in a format without a layout");
  // A 10x6 DXT1 texture gets a top level of 3 blocks by 2 rows, pitch 24 and 48 bytes; level 1 is
  // 5x3, pitch 16 and one row of 16 bytes.
  for (UINT i = 0; i < levels; ++i) {
    Level& level = levels_[i];
    level.width = MipLevelSize(desc.Width, i);
    level.height = MipLevelSize(desc.Height, i);
    level.pitch = RowPitch(layout, level.width);
    level.contents.assign(std::size_t{level.pitch} * RowCount(layout, level.height), 0);
  }
  device_->AddRef();
  device_->NoteResourceCreated();
}

RecordingTexture::~RecordingTexture() {
  RecordingDevice* device = device_;
  device->NoteResourceDestroyed();
  device->Release();
}

HRESULT RecordingTexture::GetDevice(IDirect3DDevice9** device) {
  if (device == nullptr) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

DWORD RecordingTexture::GetLevelCount() { return static_cast<DWORD>(levels_.size()); }

// Only the size differs between levels; the other members repeat the top level's description.
HRESULT RecordingTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (desc == nullptr || level >= levels_.size()) return D3DERR_INVALIDCALL;
  *desc = desc_;
  desc->Width = levels_[level].width;
  desc->Height = levels_[level].height;
  return D3D_OK;
}

// A level holds a single lock, so a second one fails until UnlockRect even if the rectangles do
// not touch. Every check comes before the first write, so a failed call changes neither lockedRect
// nor the level.
HRESULT RecordingTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD /*flags*/) {
  if (lockedRect == nullptr || level >= levels_.size()) return D3DERR_INVALIDCALL;
  Level& l = levels_[level];
  if (l.locked) return D3DERR_INVALIDCALL;
  TextureLayout layout = LayoutOfTextureFormat(desc_.Format);
  std::size_t offset = 0;
  if (rect != nullptr) {
    // Left and top are proved non-negative and below right and bottom before those are cast to
    // UINT, so no negative value can turn into a huge one. Empty rectangles are refused.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        static_cast<UINT>(rect->right) > l.width || static_cast<UINT>(rect->bottom) > l.height) {
      return D3DERR_INVALIDCALL;
    }
    UINT left = static_cast<UINT>(rect->left);
    UINT top = static_cast<UINT>(rect->top);
    if (layout.blockCompressed) {
      // Block formats lock whole blocks: the corner must sit on a block boundary.
      if (left % 4 != 0 || top % 4 != 0) return D3DERR_INVALIDCALL;
      offset = std::size_t{top / 4} * l.pitch + std::size_t{left / 4} * layout.bytesPerUnit;
    } else {
      offset = std::size_t{top} * l.pitch + std::size_t{left} * layout.bytesPerUnit;
    }
  }
  // The pitch is the whole level's even for a partial lock, since the rows stay where they are in
  // the level.
  lockedRect->Pitch = static_cast<INT>(l.pitch);
  lockedRect->pBits = l.contents.data() + offset;
  l.locked = true;
  return D3D_OK;
}

HRESULT RecordingTexture::UnlockRect(UINT level) {
  if (level >= levels_.size() || !levels_[level].locked) return D3DERR_INVALIDCALL;
  levels_[level].locked = false;
  return D3D_OK;
}

const std::vector<BYTE>& RecordingTexture::LevelContents(UINT level) const {
  assert(level < levels_.size() && "texture level out of range");
  return levels_[level].contents;
}

UINT RecordingTexture::LevelPitch(UINT level) const {
  assert(level < levels_.size() && "texture level out of range");
  return levels_[level].pitch;
}

bool RecordingTexture::IsLevelLocked(UINT level) const {
  assert(level < levels_.size() && "texture level out of range");
  return levels_[level].locked;
}

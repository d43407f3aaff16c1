// The vertex buffers, index buffers and textures of the recording device. Their contents live in plain
// CPU memory, so tests can read back exactly what a mesh or a texture loader wrote. Each resource holds
// a reference to its device, as Direct3D 9 resources do, and carries a short label ("vb1", "ib2", "tex3")
// by which the device's call log names it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"

class RecordingDevice;

// What vertex and index buffers share: CPU contents, lock bookkeeping and the device reference.
template <class Interface, class Desc>
class RecordingBuffer : public RefCounted<Interface> {
 public:
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(Desc* desc) override;

  const std::string& Label() const { return label_; }
  const std::vector<BYTE>& Contents() const { return contents_; }
  UINT Size() const { return desc_.Size; }
  bool IsLocked() const { return lockCount_ > 0; }
  // Completed Lock/Unlock pairs; tests use it to see whether a buffer was written again.
  UINT UnlockCount() const { return unlockCount_; }
  // Byte range of the latest successful Lock (size resolved: never 0 for a non-empty range).
  UINT LastLockOffset() const { return lastLockOffset_; }
  UINT LastLockSize() const { return lastLockSize_; }

 protected:
  RecordingBuffer(RecordingDevice* device, std::string label, const Desc& desc);
  ~RecordingBuffer() override;

  Desc desc_;

 private:
  RecordingDevice* device_;
  std::string label_;
  std::vector<BYTE> contents_;
  UINT lockCount_ = 0;
  UINT unlockCount_ = 0;
  UINT lastLockOffset_ = 0;
  UINT lastLockSize_ = 0;
};

class RecordingVertexBuffer final : public RecordingBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC> {
 public:
  RecordingVertexBuffer(RecordingDevice* device, std::string label, const D3DVERTEXBUFFER_DESC& desc)
      : RecordingBuffer(device, std::move(label), desc) {}

 private:
  ~RecordingVertexBuffer() override = default;
};

class RecordingIndexBuffer final : public RecordingBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC> {
 public:
  RecordingIndexBuffer(RecordingDevice* device, std::string label, const D3DINDEXBUFFER_DESC& desc)
      : RecordingBuffer(device, std::move(label), desc) {}

  D3DFORMAT Format() const { return desc_.Format; }
  UINT IndexSize() const { return desc_.Format == D3DFMT_INDEX32 ? 4 : 2; }
  UINT IndexCount() const { return desc_.Size / IndexSize(); }
  // Index i widened to 32 bits; i must be below IndexCount().
  UINT IndexAt(UINT i) const;

 private:
  ~RecordingIndexBuffer() override = default;
};

class RecordingTexture : public RefCounted<IDirect3DTexture9> {
 public:
  // levels is the resolved level count (at least 1); desc describes the top level.
  RecordingTexture(RecordingDevice* device, std::string label, const D3DSURFACE_DESC& desc, UINT levels);

  HRESULT GetDevice(IDirect3DDevice9** device) override;
  DWORD GetLevelCount() override;
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  const std::string& Label() const { return label_; }
  D3DFORMAT Format() const { return desc_.Format; }
  // The bytes of one level, rows of pixels (or of 4x4 blocks) packed without padding.
  const std::vector<BYTE>& LevelContents(UINT level) const;
  UINT LevelPitch(UINT level) const;
  bool IsLevelLocked(UINT level) const;

 private:
  ~RecordingTexture() override;

  struct Level {
    UINT width = 0;
    UINT height = 0;
    UINT pitch = 0;
    std::vector<BYTE> contents;
    bool locked = false;
  };

  RecordingDevice* device_;
  std::string label_;
  D3DSURFACE_DESC desc_;
  std::vector<Level> levels_;
};

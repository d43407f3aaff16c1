// Vertex buffers, index buffers and textures of the GL device. Each keeps its contents on the CPU (so it
// can be locked, read and written like a managed Direct3D resource) and in a GL object for drawing;
// Unlock uploads only the part that was locked for writing.
#pragma once

#include <epoxy/gl.h>

#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/gl/render/gl_renderer.h"
#include "platform/gl/render/gl_texture_format.h"

// Links a resource to the renderer that made it. When the renderer goes first it calls Orphan: the GL
// objects are deleted while the context is still current and the resource lives on without them.
class GlResource {
 public:
  GlResource(const GlResource&) = delete;
  GlResource& operator=(const GlResource&) = delete;
  virtual void Orphan() = 0;

  GlResource* nextResource = nullptr;
  GlResource* previousResource = nullptr;

 protected:
  explicit GlResource(GlRenderer* renderer);
  virtual ~GlResource();
  HRESULT OwnerDevice(IDirect3DDevice9** device) const;
  // Around GL calls: the renderer's context, whichever was current.
  GlRenderer::CurrentScope Current() const { return GlRenderer::CurrentScope(renderer_); }
  void DropRenderer();
  GlRenderer* renderer_;
};

// A byte range that grows to cover every write lock until the next upload.
struct DirtyRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  void Add(std::size_t from, std::size_t to) {
    if (begin == end) {
      begin = from;
      end = to;
    } else {
      if (from < begin) begin = from;
      if (to > end) end = to;
    }
  }
  bool Empty() const { return begin == end; }
  void Clear() { begin = end = 0; }
};

// Shared by vertex and index buffers: a CPU copy and a GL buffer object.
class GlBufferStore {
 public:
  bool Create(UINT length);
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
  // uploaded, when given, receives the byte range sent to GL (empty when nothing was).
  HRESULT Unlock(DirtyRange* uploaded = nullptr);
  void DeleteGl();
  GLuint Name() const { return buffer_; }
  UINT Length() const { return static_cast<UINT>(bytes_.size()); }
  const std::uint8_t* Bytes() const { return bytes_.data(); }

 private:
  std::vector<std::uint8_t> bytes_;
  GLuint buffer_ = 0;
  int locks_ = 0;
  DirtyRange dirty_;
};

class GlVertexBuffer final : public RefCounted<IDirect3DVertexBuffer9>, public GlResource {
 public:
  GlVertexBuffer(GlRenderer* renderer, DWORD usage, DWORD fvf, D3DPOOL pool);
  bool Create(UINT length) { return store_.Create(length); }
  HRESULT GetDevice(IDirect3DDevice9** device) override { return OwnerDevice(device); }
  HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override {
    return store_.Lock(offsetToLock, sizeToLock, data, flags);
  }
  HRESULT Unlock() override {
    auto current = Current();
    return store_.Unlock();
  }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  void Orphan() override;
  GLuint Name() const { return store_.Name(); }
  UINT Length() const { return store_.Length(); }

 private:
  ~GlVertexBuffer() override;
  GlBufferStore store_;
  DWORD usage_;
  DWORD fvf_;
  D3DPOOL pool_;
};

class GlIndexBuffer final : public RefCounted<IDirect3DIndexBuffer9>, public GlResource {
 public:
  GlIndexBuffer(GlRenderer* renderer, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  bool Create(UINT length) { return store_.Create(length); }
  HRESULT GetDevice(IDirect3DDevice9** device) override { return OwnerDevice(device); }
  HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override {
    return store_.Lock(offsetToLock, sizeToLock, data, flags);
  }
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  void Orphan() override;
  GLuint Name() const { return store_.Name(); }
  UINT Length() const { return store_.Length(); }
  D3DFORMAT Format() const { return format_; }
  UINT IndexSize() const { return format_ == D3DFMT_INDEX32 ? 4 : 2; }
  // No index written so far exceeds this (it never shrinks, so it may overstate after rewrites).
  UINT MaxIndexBound() const { return maxIndex_; }
  // The smallest and largest index among count indices from first (which must lie in the buffer).
  void IndexRange(UINT first, UINT count, UINT* smallest, UINT* largest) const;

 private:
  ~GlIndexBuffer() override;
  GlBufferStore store_;
  DWORD usage_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  UINT maxIndex_ = 0;  // a new buffer is all zeros
};

class GlTexture final : public RefCounted<IDirect3DTexture9>, public GlResource {
 public:
  // levels 0 makes the whole chain down to 1x1.
  GlTexture(GlRenderer* renderer, const GlTextureFormat& format, DWORD usage, D3DPOOL pool);
  HRESULT Create(UINT width, UINT height, UINT levels);
  HRESULT GetDevice(IDirect3DDevice9** device) override { return OwnerDevice(device); }
  DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  void Orphan() override;
  GLuint Name() const { return texture_; }

 private:
  struct Level {
    UINT width, height;
    std::vector<std::uint8_t> bytes;
    bool locked = false;
    bool writing = false;
    RECT dirty{};  // in pixels, block-aligned for compressed formats
  };
  ~GlTexture() override;
  void Upload(UINT level);

  const GlTextureFormat& format_;
  DWORD usage_;
  D3DPOOL pool_;
  std::vector<Level> levels_;
  GLuint texture_ = 0;
};

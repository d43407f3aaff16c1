/*
 * Keeps each Direct3D buffer or texture as a CPU copy paired with a GL object. A lock hands out a
 * pointer into the CPU copy and notes the region that may be written; unlocking sends that region
 * to GL, so nothing is read back from the driver. Create makes both halves and must succeed before
 * the resource is used. Resources attach to their renderer on construction, and Orphan deletes the
 * GL half and cuts that link, after which locks still work on the CPU copy alone. Texture code
 * also tells the renderer when it disturbs the texture binding, since the renderer remembers what
 * it last bound.
 */
#include "platform/gl/render/gl_resources.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "platform/gl/render/gl_call_count.h"
#include "platform/gl/render/gl_renderer.h"

namespace {

// Errors left by earlier calls must not be taken for this resource's; bounded, as a lost context may
// keep reporting.
void DropStaleGlErrors() {
  for (int i = 0; i < 8 && LOD_GL(glGetError()) != GL_NO_ERROR; ++i) {
  }
}

}  // namespace

// ---- GlResource --------------------------------------------------------------------------------------

GlResource::GlResource(GlRenderer* renderer) : renderer_(renderer) {
  // The renderer's list holds a bare pointer to this object, so every attach needs the matching
  // Detach in DropRenderer before the memory goes.
  if (renderer_ != nullptr) renderer_->Attach(this);
}

// The derived destructors have already run Orphan, which leaves renderer_ null, so for them this
// call does nothing.
GlResource::~GlResource() { DropRenderer(); }

void GlResource::DropRenderer() {
  if (renderer_ != nullptr) renderer_->Detach(this);
  renderer_ = nullptr;
}

// On success the caller owns one reference to the device. With a renderer already gone, or one
// made without an owner, *device is null and the call fails.
HRESULT GlResource::OwnerDevice(IDirect3DDevice9** device) const {
  if (device == nullptr) return D3DERR_INVALIDCALL;
  *device = renderer_ != nullptr ? renderer_->Owner() : nullptr;
  if (*device == nullptr) return D3DERR_INVALIDCALL;
  (*device)->AddRef();
  return D3D_OK;
}

// ---- Buffers -----------------------------------------------------------------------------------------

bool GlBufferStore::Create(UINT length) {
  try {
    // The zero fill gives GL defined contents from the start and makes the index scan of a fresh
    // buffer see only zeros.
    bytes_.assign(length, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Success is judged by glGetError below, so the error queue has to be emptied first.
  DropStaleGlErrors();
  LOD_GL(glGenBuffers(1, &buffer_));
  // The copy-write target is used because no draw reads from it: binding here leaves the array
  // buffer and the vertex array's element buffer as the renderer last set them.
  LOD_GL(glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_));
  LOD_GL(glBufferData(GL_COPY_WRITE_BUFFER, length, bytes_.data(), GL_STATIC_DRAW));
  bool ok = LOD_GL(glGetError()) == GL_NO_ERROR;
  // On failure buffer_ keeps its name, and DeleteGl releases it when the resource is destroyed.
  return ok;
}

// Locks may nest; each success needs its own Unlock. Size 0 means up to the end: with 100 bytes
// and offset 40 it becomes 60, while an explicit 61 is refused.
HRESULT GlBufferStore::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (data == nullptr) return D3DERR_INVALIDCALL;
  *data = nullptr;
  UINT length = Length();
  // This test must come before the subtractions, which are unsigned and would wrap for an offset
  // past the end. Comparing size with length - offset also avoids an overflowing offset + size.
  if (offset > length) return D3DERR_INVALIDCALL;
  if (size == 0) size = length - offset;
  if (size > length - offset) return D3DERR_INVALIDCALL;
  *data = bytes_.data() + offset;
  ++locks_;
  // The range is recorded now because the caller's writes through the pointer can't be observed.
  // Read-only locks add nothing and so cause no upload.
  if ((flags & D3DLOCK_READONLY) == 0) dirty_.Add(offset, offset + size);
  return D3D_OK;
}

// Reports through uploaded the byte range that the last unlock finished, or an empty range on
// failure, while other locks remain, or when nothing was locked for writing.
HRESULT GlBufferStore::Unlock(DirtyRange* uploaded) {
  if (uploaded != nullptr) uploaded->Clear();
  if (locks_ == 0) return D3DERR_INVALIDCALL;
  if (--locks_ > 0 || dirty_.Empty()) return D3D_OK;
  if (uploaded != nullptr) *uploaded = dirty_;
  // An orphaned buffer has no GL name; its range is still reported and cleared, as the CPU copy
  // did change.
  if (buffer_ != 0) {
    LOD_GL(glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_));
    LOD_GL(glBufferSubData(GL_COPY_WRITE_BUFFER, dirty_.begin, dirty_.end - dirty_.begin,
                           bytes_.data() + dirty_.begin));
  }
  dirty_.Clear();
  return D3D_OK;
}

void GlBufferStore::DeleteGl() {
  if (buffer_ != 0) LOD_GL(glDeleteBuffers(1, &buffer_));
  // Zeroing the name lets Orphan run twice, once from the renderer and again from the destructor.
  buffer_ = 0;
}

GlVertexBuffer::GlVertexBuffer(GlRenderer* renderer, DWORD usage, DWORD fvf, D3DPOOL pool)
    : GlResource(renderer), usage_(usage), fvf_(fvf), pool_(pool) {}

GlVertexBuffer::~GlVertexBuffer() { Orphan(); }

void GlVertexBuffer::Orphan() {
  // The context has to be current for the deletion, and it is reached through the renderer, so
  // this comes before DropRenderer.
  auto current = Current();
  store_.DeleteGl();
  DropRenderer();
}

HRESULT GlVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, store_.Length(), fvf_};
  return D3D_OK;
}

GlIndexBuffer::GlIndexBuffer(GlRenderer* renderer, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : GlResource(renderer), usage_(usage), format_(format), pool_(pool) {}

GlIndexBuffer::~GlIndexBuffer() { Orphan(); }

void GlIndexBuffer::Orphan() {
  auto current = Current();
  store_.DeleteGl();
  DropRenderer();
}

// Besides uploading, keeps maxIndex_ as an upper bound on the indices stored. It only grows here:
// overwriting the largest index with a smaller one leaves the bound high, which is conservative.
HRESULT GlIndexBuffer::Unlock() {
  auto current = Current();
  DirtyRange uploaded;
  HRESULT result = store_.Unlock(&uploaded);
  if (!uploaded.Empty()) {
    // Only what was written is read, so keeping the bound costs what changed.
    UINT size = IndexSize();
    // Byte range to whole indices, rounding outwards: for 16-bit indices, bytes 3 to 7 (end
    // excluded) give first 1 and last 4, so indices 1, 2 and 3 are scanned.
    UINT first = static_cast<UINT>(uploaded.begin / size);
    UINT last = static_cast<UINT>((uploaded.end + size - 1) / size);
    // A buffer length that is no multiple of the index size ends in a partial index. With 7 bytes
    // of 16-bit indices, last could be 4 and is cut to 3, keeping the scan inside the copy.
    if (last * size > store_.Length()) last = store_.Length() / size;
    if (last > first) {
      UINT smallest = 0, largest = 0;
      IndexRange(first, last - first, &smallest, &largest);
      maxIndex_ = std::max(maxIndex_, largest);
    }
  }
  return result;
}

// Scans the CPU copy, with no GL call, and returns inclusive bounds. A count of 0 gives 0 and 0.
// The caller must keep the range inside the buffer; the assert checks that only in debug builds.
void GlIndexBuffer::IndexRange(UINT first, UINT count, UINT* smallest, UINT* largest) const {
  assert(static_cast<std::uint64_t>(first) + count <= store_.Length() / IndexSize() && "index range inside the buffer");
  UINT low = 0xffffffffu, high = 0;
  const std::uint8_t* bytes = store_.Bytes();
  if (format_ == D3DFMT_INDEX32) {
    for (UINT i = first; i < first + count; ++i) {
      std::uint32_t index;
      // memcpy reads the index without assuming anything about the alignment or type of the byte
      // storage.
      std::memcpy(&index, bytes + static_cast<std::size_t>(i) * 4, 4);
      low = std::min(low, index);
      high = std::max(high, index);
    }
  } else {
    for (UINT i = first; i < first + count; ++i) {
      std::uint16_t index;
      std::memcpy(&index, bytes + static_cast<std::size_t>(i) * 2, 2);
      low = std::min<UINT>(low, index);
      high = std::max<UINT>(high, index);
    }
  }
  *smallest = count > 0 ? low : 0;
  *largest = high;
}

HRESULT GlIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  *desc = {format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, store_.Length()};
  return D3D_OK;
}

// ---- Textures ----------------------------------------------------------------------------------------

GlTexture::GlTexture(GlRenderer* renderer, const GlTextureFormat& format, DWORD usage, D3DPOOL pool)
    : GlResource(renderer), format_(format), usage_(usage), pool_(pool) {}

GlTexture::~GlTexture() { Orphan(); }

void GlTexture::Orphan() {
  auto current = Current();
  if (texture_ != 0) {
    // Must precede the deletion's effects on later binds: GL unbinds a deleted texture and may
    // hand out its name again, so a remembered binding would wrongly skip the next bind.
    if (renderer_ != nullptr) renderer_->TextureGone(texture_);
    LOD_GL(glDeleteTextures(1, &texture_));
  }
  texture_ = 0;
  DropRenderer();
}

// Needs the GL context current and a renderer, as it switches to neither by itself. A failure
// after the GL name is made leaves it for Orphan to delete.
HRESULT GlTexture::Create(UINT width, UINT height, UINT levels) {
  if (width == 0 || height == 0) return D3DERR_INVALIDCALL;
  UINT fullChain = 1;
  // Counts halvings of the larger side: 256 x 64 takes 8 steps to reach 1, so the full chain is 9
  // levels. A request for 0 or for more than 9 then gets 9.
  for (UINT size = std::max(width, height); size > 1; size /= 2) ++fullChain;
  if (levels == 0 || levels > fullChain) levels = fullChain;
  try {
    levels_.resize(levels);
    UINT w = width, h = height;
    for (Level& level : levels_) {
      level.width = w;
      level.height = h;
      level.bytes.assign(GlTextureLevelSize(format_, w, h), 0);
      // The shorter side stays at 1 while the longer one goes on halving, as in 4 x 1, 2 x 1, 1 x
      // 1.
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
    }
  } catch (const std::bad_alloc&) {
    levels_.clear();
    return E_OUTOFMEMORY;
  }
  DropStaleGlErrors();
  LOD_GL(glGenTextures(1, &texture_));
  LOD_GL(glActiveTexture(GL_TEXTURE0));
  LOD_GL(glBindTexture(GL_TEXTURE_2D, texture_));
  // The bind above went past the renderer's record of unit 0, so that record has to be dropped.
  renderer_->TextureGone(0);
  LOD_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0));
  // GL's default maximum level is far higher; a chain stopping short of 1 x 1 would then count as
  // incomplete under mipmap filters.
  LOD_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1)));
  LOD_GL(glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, format_.swizzle));
  // With GL's default alignment of 4, a row of three 2-byte pixels would be read as 8 bytes
  // instead of 6.
  LOD_GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
  LOD_GL(glPixelStorei(GL_UNPACK_ROW_LENGTH, 0));
  // Every level gets its storage here, which is what allows Upload to replace parts with the
  // SubImage calls.
  for (UINT i = 0; i < levels; ++i) {
    const Level& level = levels_[i];
    if (format_.compressed) {
      LOD_GL(glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), format_.internalFormat,
                                    static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height), 0,
                                    static_cast<GLsizei>(level.bytes.size()), level.bytes.data()));
    } else {
      LOD_GL(glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(format_.internalFormat),
                          static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height), 0,
                          format_.pixelFormat, format_.pixelType, level.bytes.data()));
    }
  }
  GLenum error = LOD_GL(glGetError());
  if (error == GL_OUT_OF_MEMORY) return E_OUTOFMEMORY;
  if (error != GL_NO_ERROR) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT GlTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (desc == nullptr || level >= levels_.size()) return D3DERR_INVALIDCALL;
  *desc = {format_.format, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0, levels_[level].width,
           levels_[level].height};
  return D3D_OK;
}

// Unlike buffers, a level takes one lock at a time, though different levels may be locked
// together. Empty, inverted or outlying rectangles are refused, and on failure lockedRect holds a
// null pointer.
HRESULT GlTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  if (lockedRect == nullptr) return D3DERR_INVALIDCALL;
  *lockedRect = {0, nullptr};
  if (level >= levels_.size() || levels_[level].locked) return D3DERR_INVALIDCALL;
  Level& target = levels_[level];
  RECT area{0, 0, static_cast<LONG>(target.width), static_cast<LONG>(target.height)};
  if (rect != nullptr) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > area.right || rect->bottom > area.bottom) {
      return D3DERR_INVALIDCALL;
    }
    area = *rect;
    if (format_.compressed) {
      // Whole blocks only, as Direct3D locks block-compressed levels.
      if (area.left % 4 != 0 || area.top % 4 != 0) return D3DERR_INVALIDCALL;
      // The far edges round up to whole blocks and may pass the level's edge: in a level 10 wide,
      // 4 to 9 becomes 4 to 12. Upload clips this again for GL.
      area.right = std::min<LONG>((area.right + 3) & ~3, (static_cast<LONG>(target.width) + 3) & ~3);
      area.bottom = std::min<LONG>((area.bottom + 3) & ~3, (static_cast<LONG>(target.height) + 3) & ~3);
    }
  } else if (format_.compressed) {
    area.right = (area.right + 3) & ~3;
    area.bottom = (area.bottom + 3) & ~3;
  }
  UINT pitch = GlTexturePitch(format_, target.width);
  // For compressed formats the pitch spans one row of blocks, so pixel positions are divided by 4:
  // left 8, top 4 lies one pitch plus two blocks in.
  std::size_t offset = format_.compressed
                           ? (static_cast<std::size_t>(area.top) / 4) * pitch +
                                 (static_cast<std::size_t>(area.left) / 4) * format_.bytesPerBlock
                           : static_cast<std::size_t>(area.top) * pitch +
                                 static_cast<std::size_t>(area.left) * format_.bytesPerBlock;
  lockedRect->Pitch = static_cast<INT>(pitch);
  lockedRect->pBits = target.bytes.data() + offset;
  target.locked = true;
  target.writing = (flags & D3DLOCK_READONLY) == 0;
  target.dirty = area;
  return D3D_OK;
}

HRESULT GlTexture::UnlockRect(UINT level) {
  if (level >= levels_.size() || !levels_[level].locked) return D3DERR_INVALIDCALL;
  Level& target = levels_[level];
  target.locked = false;
  // An orphaned texture has no name and skips the upload. Orphan clears name and renderer
  // together, so a non-zero name also means Upload may use renderer_.
  if (target.writing && texture_ != 0) {
    auto current = Current();
    Upload(level);
  }
  target.writing = false;
  return D3D_OK;
}

void GlTexture::Upload(UINT level) {
  const Level& source = levels_[level];
  const RECT& area = source.dirty;
  UINT pitch = GlTexturePitch(format_, source.width);
  LOD_GL(glActiveTexture(GL_TEXTURE0));
  LOD_GL(glBindTexture(GL_TEXTURE_2D, texture_));
  renderer_->TextureGone(0);
  LOD_GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
  GLsizei width = area.right - area.left;
  GLsizei height = area.bottom - area.top;
  if (format_.compressed) {
    // Blocks reaching past a level smaller than 4 pixels still cover only the level.
    GLsizei clippedWidth = std::min<GLsizei>(width, static_cast<GLsizei>(source.width) - area.left);
    GLsizei clippedHeight = std::min<GLsizei>(height, static_cast<GLsizei>(source.height) - area.top);
    std::size_t rowBytes = static_cast<std::size_t>(width / 4) * format_.bytesPerBlock;
    std::size_t rows = static_cast<std::size_t>(height / 4);
    const std::uint8_t* first = source.bytes.data() + (area.top / 4) * static_cast<std::size_t>(pitch) +
                                (area.left / 4) * static_cast<std::size_t>(format_.bytesPerBlock);
    // One call suffices only when the blocks lie contiguously, either because they fill the whole
    // pitch or because there is a single row.
    if (rowBytes == pitch || rows == 1) {
      LOD_GL(glCompressedTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), area.left, area.top,
                                       clippedWidth, clippedHeight, format_.internalFormat,
                                       static_cast<GLsizei>(rowBytes * rows), first));
    } else {
      // A narrower rectangle of blocks: send it one row of blocks at a time.
      for (std::size_t row = 0; row < rows; ++row) {
        GLint y = area.top + static_cast<GLint>(row * 4);
        // The last row may be cut by the level's edge: at height 6, the row at y 4 is sent with
        // height 2.
        GLsizei h = std::min<GLsizei>(4, static_cast<GLsizei>(source.height) - y);
        LOD_GL(glCompressedTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), area.left, y, clippedWidth,
                                         h, format_.internalFormat, static_cast<GLsizei>(rowBytes),
                                         first + row * pitch));
      }
    }
    return;
  }
  // Makes GL step by full level rows through the CPU copy while it takes only the rectangle's
  // width from each.
  LOD_GL(glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(source.width)));
  const std::uint8_t* first = source.bytes.data() + static_cast<std::size_t>(area.top) * pitch +
                              static_cast<std::size_t>(area.left) * format_.bytesPerBlock;
  LOD_GL(glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), area.left, area.top, width, height,
                         format_.pixelFormat, format_.pixelType, first));
  // Row length is context state; left set, it would skew later uploads that expect tightly packed
  // rows.
  LOD_GL(glPixelStorei(GL_UNPACK_ROW_LENGTH, 0));
}

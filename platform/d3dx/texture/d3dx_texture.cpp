/*
 * Turns encoded image bytes into a Direct3D 9 texture. Both public entry points end in FromBytes,
 * the file version after resolving the name and loading the bytes. FromBytes decodes to one RGBA
 * image, fills the caller's description from it and passes it to CreateFromImage, which settles
 * format, size and level count before asking the device for a texture. The levels are then written
 * from largest to smallest, each reduced from the one before. No state is kept between calls;
 * failures come back as HRESULT codes.
 */
#include "platform/d3dx/texture/d3dx_texture.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/d3dx/files/file_bytes.h"
#include "platform/d3dx/files/path_resolver.h"
#include "platform/d3dx/image/image_decoders.h"
#include "platform/d3dx/image/image_resample.h"
#include "platform/d3dx/image/texel_format.h"

namespace {

// 256 MiB (268,435,456 bytes), applied to files read by name; the in-memory entry point does not
// use it.
constexpr size_t MaxImageFileBytes = 256u << 20;

// Decides one side at a time, so width and height may follow different rules. For a 300-texel
// side, 0 gives 512, D3DX_FROM_FILE gives 300, and an explicit 200 stays 200 without rounding.
UINT ChooseSize(UINT asked, UINT fileSize) {
  if (asked == 0 || asked == D3DX_DEFAULT) return RoundUpToPowerOfTwo(fileSize);
  if (asked == D3DX_DEFAULT_NONPOW2 || asked == D3DX_FROM_FILE) return fileSize;
  return asked;
}

ResampleFilter ScaleFilterOf(DWORD filter) {
  // The mask drops flags above the low byte: D3DX_FILTER_POINT with D3DX_FILTER_DITHER is 0x80002
  // and still selects Point. Linear and box scale as Triangle.
  DWORD kind = filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : (filter & 0xff);
  return (kind == D3DX_FILTER_NONE || kind == D3DX_FILTER_POINT) ? ResampleFilter::Point : ResampleFilter::Triangle;
}

D3DFORMAT FileFormatOf(const Image& image) { return image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8; }

void ApplyColorKey(Image* image, D3DCOLOR key) {
  // The key is packed as ARGB while texels are stored as R, G, B, A bytes, so 0xFFFF00FF matches
  // the bytes FF 00 FF FF. Alpha must match too.
  uint8_t r = (key >> 16) & 0xff, g = (key >> 8) & 0xff, b = key & 0xff, a = key >> 24;
  bool any = false;
  for (size_t i = 0; i < image->TexelCount(); ++i) {
    uint8_t* t = &image->rgba[i * 4];
    if (t[0] == r && t[1] == g && t[2] == b && t[3] == a) {
      t[0] = t[1] = t[2] = t[3] = 0;
      any = true;
    }
  }
  // A match gives an opaque image alpha, which makes a format of D3DFMT_UNKNOWN resolve to
  // A8R8G8B8. That is why keying runs before the format is picked.
  image->hasAlpha |= any;
}

HRESULT WriteLevel(IDirect3DTexture9* texture, UINT level, const Image& image, D3DFORMAT format) {
  D3DLOCKED_RECT locked{};
  HRESULT hr = texture->LockRect(level, &locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  StoreImage(image, format, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
  return texture->UnlockRect(level);
}

HRESULT CreateFromImage(IDirect3DDevice9* device, Image& image, UINT width, UINT height, UINT mipLevels,
                        DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, D3DCOLOR colorKey,
                        IDirect3DTexture9** texture) {
  if (colorKey != 0) ApplyColorKey(&image, colorKey);
  if (format == D3DFMT_UNKNOWN) format = FileFormatOf(image);
  TexelFormatInfo info;
  if (!FindTexelFormat(format, &info)) return D3DERR_INVALIDCALL;

  UINT targetWidth = ChooseSize(width, image.width);
  UINT targetHeight = ChooseSize(height, image.height);
  D3DCAPS9 caps{};
  // If the caps query fails, or a maximum is 0, that limit is not applied. Both sides shrink
  // together even when one is too large: 4096x1024 under a 2048 limit becomes 2048x512.
  if (SUCCEEDED(device->GetDeviceCaps(&caps))) {
    // Halving keeps powers of two powers of two and the aspect ratio as it was.
    while ((caps.MaxTextureWidth != 0 && targetWidth > caps.MaxTextureWidth) ||
           (caps.MaxTextureHeight != 0 && targetHeight > caps.MaxTextureHeight)) {
      targetWidth = std::max(1u, targetWidth / 2);
      targetHeight = std::max(1u, targetHeight / 2);
    }
  }
  // Counted from the reduced size, so a request for 12 levels at 256x64 is cut to the 9 that
  // exist.
  UINT fullChain = FullMipCount(targetWidth, targetHeight);
  UINT levels = (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? fullChain : std::min(mipLevels, fullChain);
  if (usage & D3DUSAGE_AUTOGENMIPMAP) levels = 1;

  IDirect3DTexture9* created = nullptr;
  HRESULT hr = device->CreateTexture(targetWidth, targetHeight, levels, usage, format, pool, &created, nullptr);
  if (FAILED(hr)) return hr;
  try {
    // The sizes are compared before the move, and after it the caller's image no longer holds the
    // texels.
    Image level = (targetWidth == image.width && targetHeight == image.height)
                      ? std::move(image)
                      : ResizeImage(image, targetWidth, targetHeight, ScaleFilterOf(filter));
    for (UINT i = 0; i < levels && SUCCEEDED(hr); ++i) {
      if (i > 0) level = HalveImage(level);
      hr = WriteLevel(created, i, level, format);
    }
  } catch (const std::bad_alloc&) {
    // Handled here instead of in the callers, so that the texture already created is still
    // released below.
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }
  *texture = created;
  return D3D_OK;
}

HRESULT FromBytes(IDirect3DDevice9* device, const uint8_t* data, size_t size, UINT width, UINT height,
                  UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, D3DCOLOR colorKey,
                  D3DXIMAGE_INFO* srcInfo, IDirect3DTexture9** texture) {
  Image image;
  ImageError error = DecodeImage(data, size, DecodeLimits{}, &image);
  if (error == ImageError::OutOfMemory) return E_OUTOFMEMORY;
  if (error != ImageError::None) return D3DXERR_INVALIDDATA;
  // Filled before CreateFromImage, which may key or move the image, so it describes the file as
  // decoded. It stays filled if creating the texture then fails.
  if (srcInfo != nullptr) {
    *srcInfo = D3DXIMAGE_INFO{image.width, image.height, 1, 1, FileFormatOf(image), D3DRTYPE_TEXTURE,
                              static_cast<D3DXIMAGE_FILEFORMAT>(image.kind)};
  }
  return CreateFromImage(device, image, width, height, mipLevels, usage, format, pool, filter, colorKey, texture);
}

}  // namespace

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT dataSize, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD /*mipFilter*/, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* /*palette*/,
                                            IDirect3DTexture9** texture) {
  // Cleared ahead of the argument checks, so every failure leaves the caller with null.
  if (texture != nullptr) *texture = nullptr;
  if (device == nullptr || data == nullptr || dataSize == 0 || texture == nullptr) return D3DERR_INVALIDCALL;
  return FromBytes(device, static_cast<const uint8_t*>(data), dataSize, width, height, mipLevels, usage, format,
                   pool, filter, colorKey, srcInfo, texture);
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR srcFile, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD /*mipFilter*/, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                     PALETTEENTRY* /*palette*/, IDirect3DTexture9** texture) {
  if (texture != nullptr) *texture = nullptr;
  if (device == nullptr || srcFile == nullptr || texture == nullptr) return D3DERR_INVALIDCALL;
  std::string path = ResolveFilePath(srcFile);
  if (path.empty()) return D3DERR_NOTFOUND;
  std::vector<unsigned char> bytes;
  try {
    switch (ReadFileBytes(path, MaxImageFileBytes, &bytes)) {
      case FileReadResult::Ok: break;
      case FileReadResult::Missing: return D3DERR_NOTFOUND;
      case FileReadResult::Unreadable:
      case FileReadResult::TooLarge: return D3DXERR_INVALIDDATA;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return FromBytes(device, bytes.data(), bytes.size(), width, height, mipLevels, usage, format, pool, filter,
                   colorKey, srcInfo, texture);
}

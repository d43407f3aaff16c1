// BMP through SDL2's reader, which knows the RLE and bit-field variants real files use. SDL allocates
// the whole surface from the header's dimensions, so the header is checked against the limits first.
// SDL refuses bit-field masks that match none of its pixel formats (4-bit channels, 10-bit channels,
// channels in unusual order); those 16- and 32-bit files are read here from their masks instead, after
// the BITMAPINFOHEADER family's layout: masks after a 40-byte header or inside a longer one.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/d3dx/image/image_decoders.h"

namespace {

uint32_t ReadU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Width and height from the file and info headers; false when they are missing.
bool HeaderSize(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
  if (size < 14 + 12) return false;
  uint32_t infoSize = ReadU32(data + 14);
  if (infoSize == 12) {  // OS/2 core header: 16-bit sizes
    *width = ReadU16(data + 18);
    *height = ReadU16(data + 20);
    return true;
  }
  if (infoSize < 16 || size < 14 + 12) return false;
  *width = static_cast<int32_t>(ReadU32(data + 18));
  int32_t h = static_cast<int32_t>(ReadU32(data + 22));
  *height = h < 0 ? -static_cast<int64_t>(h) : h;
  return true;
}

// One channel from a masked texel, scaled to 8 bits; `fallback` when the mask is empty.
uint8_t MaskedChannel(uint32_t texel, uint32_t mask, uint8_t fallback) {
  if (mask == 0) return fallback;
  int shift = __builtin_ctz(mask);
  uint32_t bits = static_cast<uint32_t>(__builtin_popcount(mask));
  uint64_t value = (texel & mask) >> shift;
  uint64_t maximum = bits >= 32 ? 0xffffffffull : ((1ull << bits) - 1);
  return static_cast<uint8_t>((value * 255 + maximum / 2) / maximum);
}

// Uncompressed 16- and 32-bit files with channel masks; NotAnImage when the file is of another kind.
ImageError DecodeMasked(const uint8_t* data, size_t size, Image* image) {
  if (size < 54) return ImageError::NotAnImage;
  uint32_t infoSize = ReadU32(data + 14);
  uint16_t bits = ReadU16(data + 28);
  uint32_t compression = ReadU32(data + 30);
  if (infoSize < 40 || (bits != 16 && bits != 32) || (compression != 3 && compression != 6)) return ImageError::NotAnImage;
  uint32_t masks[4] = {0, 0, 0, 0};
  size_t maskCount = compression == 6 || infoSize >= 56 ? 4 : 3;
  if (14 + 40 + maskCount * 4 > size) return ImageError::Corrupt;
  for (size_t i = 0; i < maskCount; ++i) masks[i] = ReadU32(data + 54 + 4 * i);
  if (masks[0] == 0 && masks[1] == 0 && masks[2] == 0) return ImageError::Corrupt;
  int32_t width = static_cast<int32_t>(ReadU32(data + 18));
  int32_t height = static_cast<int32_t>(ReadU32(data + 22));
  bool topDown = height < 0;
  uint64_t rows = topDown ? -static_cast<int64_t>(height) : height;
  uint32_t offset = ReadU32(data + 10);
  uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  if (offset > size || stride * rows > size - offset) return ImageError::Corrupt;
  Image out;
  out.width = static_cast<uint32_t>(width);
  out.height = static_cast<uint32_t>(rows);
  out.kind = ImageFileKind::Bmp;
  out.rgba.resize(out.TexelCount() * 4);
  bool anyAlpha = false;
  for (uint32_t r = 0; r < out.height; ++r) {
    const uint8_t* row = data + offset + r * stride;
    uint32_t y = topDown ? r : out.height - 1 - r;
    for (uint32_t x = 0; x < out.width; ++x) {
      uint32_t texel = bits == 16 ? ReadU16(row + 2 * x) : ReadU32(row + 4 * x);
      uint8_t* dst = out.Texel(x, y);
      for (int c = 0; c < 3; ++c) dst[c] = MaskedChannel(texel, masks[c], 0);
      dst[3] = MaskedChannel(texel, masks[3], 255);
      anyAlpha |= masks[3] != 0 && dst[3] != 0;
    }
  }
  // A declared alpha channel that is zero everywhere means none, as SDL's reader takes it.
  if (masks[3] != 0 && !anyAlpha)
    for (size_t i = 0; i < out.TexelCount(); ++i) out.rgba[i * 4 + 3] = 255;
  out.hasAlpha = masks[3] != 0 && anyAlpha;
  *image = std::move(out);
  return ImageError::None;
}

}  // namespace

ImageError DecodeBmp(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image) {
  *image = Image{};
  if (!LooksLikeBmp(data, size)) return ImageError::NotAnImage;
  int64_t width = 0, height = 0;
  if (!HeaderSize(data, size, &width, &height)) return ImageError::Corrupt;
  if (width <= 0 || height <= 0) return ImageError::Corrupt;
  // No palette holds more than 256 colours; a larger count is damage (and would make the reader take
  // pixel data for palette entries).
  if (ReadU32(data + 14) >= 40 && size >= 50 && ReadU16(data + 28) <= 8 && ReadU32(data + 46) > 256)
    return ImageError::Corrupt;
  if (!limits.Allows(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) return ImageError::TooLarge;

  SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size > 0x7fffffff ? 0x7fffffff : size));
  if (stream == nullptr) return ImageError::OutOfMemory;
  SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
  if (loaded == nullptr) {
    try {
      ImageError masked = DecodeMasked(data, size, image);
      return masked == ImageError::NotAnImage ? ImageError::Corrupt : masked;
    } catch (const std::bad_alloc&) {
      *image = Image{};
      return ImageError::OutOfMemory;
    }
  }
  bool alpha = loaded->format->Amask != 0;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (rgba == nullptr) return ImageError::OutOfMemory;

  ImageError result = ImageError::None;
  try {
    image->width = static_cast<uint32_t>(rgba->w);
    image->height = static_cast<uint32_t>(rgba->h);
    image->hasAlpha = alpha;
    image->kind = ImageFileKind::Bmp;
    image->rgba.resize(image->TexelCount() * 4);
    if (SDL_LockSurface(rgba) != 0) {
      result = ImageError::Corrupt;
    } else {
      for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(image->Texel(0, static_cast<uint32_t>(y)), static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
      }
      SDL_UnlockSurface(rgba);
    }
  } catch (const std::bad_alloc&) {
    result = ImageError::OutOfMemory;
  }
  SDL_FreeSurface(rgba);
  if (result != ImageError::None) *image = Image{};
  return result;
}

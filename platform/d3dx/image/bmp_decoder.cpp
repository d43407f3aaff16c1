// BMP through SDL2's reader, which knows the RLE and bit-field variants real files use. SDL allocates
// the whole surface from the header's dimensions, so the header is checked against the limits first.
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

}  // namespace

ImageError DecodeBmp(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image) {
  *image = Image{};
  if (!LooksLikeBmp(data, size)) return ImageError::NotAnImage;
  int64_t width = 0, height = 0;
  if (!HeaderSize(data, size, &width, &height)) return ImageError::Corrupt;
  if (width <= 0 || height <= 0) return ImageError::Corrupt;
  if (!limits.Allows(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) return ImageError::TooLarge;

  SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size > 0x7fffffff ? 0x7fffffff : size));
  if (stream == nullptr) return ImageError::OutOfMemory;
  SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
  if (loaded == nullptr) return ImageError::Corrupt;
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

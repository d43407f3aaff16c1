// TGA through stb_image. TGA has no signature, and stb_image's own test accepts almost any bytes, so the
// header is checked strictly here first (image type, depths, colour map, enough data for an
// uncompressed image); only then does stb_image decode it.
#include <cstdlib>
#include <cstring>
#include <new>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>

#include "platform/d3dx/image/image_decoders.h"

namespace {

struct TgaHeader {
  uint8_t idLength, colorMapType, imageType;
  uint16_t mapFirst, mapLength;
  uint8_t mapEntryBits;
  uint16_t width, height;
  uint8_t pixelBits, descriptor;
};

bool ParseHeader(const uint8_t* d, size_t size, TgaHeader* h) {
  if (size < 18) return false;
  h->idLength = d[0];
  h->colorMapType = d[1];
  h->imageType = d[2];
  h->mapFirst = static_cast<uint16_t>(d[3] | (d[4] << 8));
  h->mapLength = static_cast<uint16_t>(d[5] | (d[6] << 8));
  h->mapEntryBits = d[7];
  h->width = static_cast<uint16_t>(d[12] | (d[13] << 8));
  h->height = static_cast<uint16_t>(d[14] | (d[15] << 8));
  h->pixelBits = d[16];
  h->descriptor = d[17];
  return true;
}

// The header rules of the TGA 2.0 format for the image types we read.
bool Plausible(const TgaHeader& h, size_t size) {
  if (h.colorMapType > 1) return false;
  uint8_t base = h.imageType & ~8u;
  if (base < 1 || base > 3 || (h.imageType & ~11u) != 0) return false;
  bool mapped = base == 1;
  if (mapped && (h.colorMapType != 1 || h.pixelBits != 8)) return false;
  if (h.colorMapType == 1) {
    if (h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 && h.mapEntryBits != 32) return false;
    if (mapped && h.mapLength == 0) return false;
  }
  if (base == 2 && h.pixelBits != 15 && h.pixelBits != 16 && h.pixelBits != 24 && h.pixelBits != 32) return false;
  if (base == 3 && h.pixelBits != 8 && h.pixelBits != 16) return false;
  if (h.width == 0 || h.height == 0) return false;
  uint64_t mapBytes = h.colorMapType == 1 ? static_cast<uint64_t>(h.mapLength) * ((h.mapEntryBits + 7) / 8) : 0;
  uint64_t dataStart = 18ull + h.idLength + mapBytes;
  if (dataStart >= size) return false;
  bool compressed = (h.imageType & 8) != 0;
  uint64_t pixelBytes = static_cast<uint64_t>(h.width) * h.height * ((h.pixelBits + 7) / 8);
  // An RLE image holds at least one packet header and one pixel per 128 pixels.
  uint64_t minimum = compressed ? (static_cast<uint64_t>(h.width) * h.height + 127) / 128 : pixelBytes;
  return size - dataStart >= minimum;
}

}  // namespace

ImageError DecodeTga(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image) {
  *image = Image{};
  TgaHeader header;
  if (data == nullptr || !ParseHeader(data, size, &header) || !Plausible(header, size)) return ImageError::NotAnImage;
  if (!limits.Allows(header.width, header.height)) return ImageError::TooLarge;
  if (size > 0x7fffffff) return ImageError::TooLarge;
  int width = 0, height = 0, components = 0;
  stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &components, 4);
  if (pixels == nullptr) return ImageError::Corrupt;
  ImageError result = ImageError::None;
  try {
    image->width = static_cast<uint32_t>(width);
    image->height = static_cast<uint32_t>(height);
    image->hasAlpha = components == 2 || components == 4;
    image->kind = ImageFileKind::Tga;
    image->rgba.assign(pixels, pixels + image->TexelCount() * 4);
  } catch (const std::bad_alloc&) {
    result = ImageError::OutOfMemory;
    *image = Image{};
  }
  stbi_image_free(pixels);
  return result;
}

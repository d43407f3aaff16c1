// TGA after Truevision's "TGA File Format" version 2.0 (1989): image types 1, 2, 3 (colour-mapped, true-colour,
// grey) and their run-length forms 9, 10, 11; 8, 15, 16, 24 and 32-bit pixels; colour maps of 15, 16,
// 24 or 32-bit entries starting at any first index; both origin bits. TGA has no signature, so the
// header is checked strictly and anything implausible is "not an image" rather than decoded noise.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/d3dx/image/image_decoders.h"

namespace {

struct TgaHeader {
  uint8_t idLength, colorMapType, imageType;
  uint16_t mapFirst, mapLength;
  uint8_t mapEntryBits;
  uint16_t width, height;
  uint8_t pixelBits, descriptor;
};

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool Plausible(const TgaHeader& h) {
  if (h.colorMapType > 1) return false;
  uint8_t base = h.imageType & 7u;
  if (base < 1 || base > 3 || (h.imageType & ~11u) != 0) return false;
  if (h.colorMapType == 1 && h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 &&
      h.mapEntryBits != 32)
    return false;
  if (base == 1 && (h.colorMapType != 1 || h.mapLength == 0 || (h.pixelBits != 8 && h.pixelBits != 16))) return false;
  if (base == 2 && h.pixelBits != 15 && h.pixelBits != 16 && h.pixelBits != 24 && h.pixelBits != 32) return false;
  if (base == 3 && h.pixelBits != 8 && h.pixelBits != 16) return false;
  if ((h.descriptor & 0xc0) != 0) return false;  // interleaved storage was never used
  return h.width != 0 && h.height != 0;
}

// A 15/16/24/32-bit little-endian BGR(A) value to RGBA.
void FromColor(const uint8_t* p, uint32_t bits, bool useAlpha, uint8_t* out) {
  if (bits == 15 || bits == 16) {
    uint16_t v = U16(p);
    uint8_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
    out[1] = static_cast<uint8_t>((g << 3) | (g >> 2));
    out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    out[3] = (bits == 16 && useAlpha) ? ((v & 0x8000) ? 255 : 0) : 255;
    return;
  }
  out[0] = p[2];
  out[1] = p[1];
  out[2] = p[0];
  out[3] = (bits == 32 && useAlpha) ? p[3] : 255;
}

}  // namespace

ImageError DecodeTga(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image) {
  *image = Image{};
  if (data == nullptr || size < 18) return ImageError::NotAnImage;
  TgaHeader h{data[0], data[1], data[2], U16(data + 3), U16(data + 5), data[7],
              U16(data + 12), U16(data + 14), data[16], data[17]};
  if (!Plausible(h)) return ImageError::NotAnImage;
  if (!limits.Allows(h.width, h.height)) return ImageError::TooLarge;

  const uint32_t base = h.imageType & 7u;
  const bool rle = (h.imageType & 8u) != 0;
  const uint32_t pixelBytes = (h.pixelBits + 7u) / 8u;
  const uint32_t entryBytes = (h.mapEntryBits + 7u) / 8u;
  uint8_t alphaBits = h.descriptor & 15;
  size_t offset = 18u + h.idLength;
  const uint8_t* map = nullptr;
  if (h.colorMapType == 1) {
    size_t mapBytes = static_cast<size_t>(h.mapLength) * entryBytes;
    if (mapBytes > size - std::min(size, offset)) return ImageError::NotAnImage;
    map = data + offset;
    offset += mapBytes;
  }
  if (offset >= size) return ImageError::NotAnImage;
  const size_t texels = static_cast<size_t>(h.width) * h.height;
  // An uncompressed image must be all there; a run-length one needs a byte per 128 texels at least.
  size_t minimum = rle ? (texels + 127) / 128 : texels * pixelBytes;
  if (size - offset < minimum) return ImageError::NotAnImage;

  // Alpha: 32-bit true-colour and 32-bit maps carry it unless the descriptor says zero attribute bits;
  // 16-bit values carry one bit when the descriptor says so.
  bool mapAlpha = h.mapEntryBits == 32 || (h.mapEntryBits == 16 && alphaBits == 1);
  bool pixelAlpha = base == 2 && ((h.pixelBits == 32 && alphaBits != 0) || (h.pixelBits == 16 && alphaBits == 1));
  bool hasAlpha = base == 1 ? mapAlpha : pixelAlpha;

  Image out;
  out.width = h.width;
  out.height = h.height;
  out.kind = ImageFileKind::Tga;
  try {
    out.rgba.resize(texels * 4);
  } catch (const std::bad_alloc&) {
    return ImageError::OutOfMemory;
  }

  auto decodePixel = [&](const uint8_t* p, uint8_t* rgba) -> bool {
    if (base == 3) {
      rgba[0] = rgba[1] = rgba[2] = p[0];
      rgba[3] = 255;
      return true;
    }
    if (base == 2) {
      FromColor(p, h.pixelBits, pixelAlpha, rgba);
      return true;
    }
    uint32_t index = pixelBytes == 2 ? U16(p) : p[0];
    if (index < h.mapFirst || index - h.mapFirst >= h.mapLength) return false;
    FromColor(map + (index - h.mapFirst) * entryBytes, h.mapEntryBits, mapAlpha, rgba);
    return true;
  };

  // Decode in file order, then place rows and columns by the origin bits.
  std::vector<uint8_t> ordered;
  try {
    ordered.resize(texels * 4);
  } catch (const std::bad_alloc&) {
    return ImageError::OutOfMemory;
  }
  size_t done = 0;
  while (done < texels) {
    uint32_t count = 1;
    bool repeat = false;
    if (rle) {
      if (offset >= size) return ImageError::Corrupt;
      uint8_t packet = data[offset++];
      count = (packet & 0x7f) + 1u;
      repeat = (packet & 0x80) != 0;
      if (count > texels - done) count = static_cast<uint32_t>(texels - done);  // a run past the end is cut
    } else {
      count = static_cast<uint32_t>(texels);
    }
    if (repeat) {
      if (size - offset < pixelBytes) return ImageError::Corrupt;
      uint8_t rgba[4];
      if (!decodePixel(data + offset, rgba)) return ImageError::Corrupt;
      offset += pixelBytes;
      for (uint32_t i = 0; i < count; ++i) std::memcpy(&ordered[(done + i) * 4], rgba, 4);
    } else {
      if ((size - offset) / pixelBytes < count) return ImageError::Corrupt;
      for (uint32_t i = 0; i < count; ++i) {
        if (!decodePixel(data + offset, &ordered[(done + i) * 4])) return ImageError::Corrupt;
        offset += pixelBytes;
      }
    }
    done += count;
  }
  bool rightToLeft = (h.descriptor & 0x10) != 0, topToBottom = (h.descriptor & 0x20) != 0;
  for (uint32_t row = 0; row < h.height; ++row) {
    uint32_t y = topToBottom ? row : h.height - 1 - row;
    for (uint32_t column = 0; column < h.width; ++column) {
      uint32_t x = rightToLeft ? h.width - 1 - column : column;
      std::memcpy(out.Texel(x, y), &ordered[(static_cast<size_t>(row) * h.width + column) * 4], 4);
    }
  }
  // Files that declare alpha but leave it all zero mean "no alpha" (a common exporter habit).
  if (hasAlpha) {
    bool anyVisible = false;
    for (size_t i = 0; i < texels && !anyVisible; ++i) anyVisible = out.rgba[i * 4 + 3] != 0;
    if (!anyVisible) {
      for (size_t i = 0; i < texels; ++i) out.rgba[i * 4 + 3] = 255;
      hasAlpha = false;
    }
  }
  out.hasAlpha = hasAlpha;
  *image = std::move(out);
  return ImageError::None;
}

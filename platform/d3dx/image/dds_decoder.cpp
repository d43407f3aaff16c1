// DDS: the 128-byte header of "DDS " and DDS_HEADER, then the top level, which is all the loader uses
// (mip levels are made again at the requested count). Reads DXT1 to DXT5 and uncompressed RGB,
// RGBA, luminance and alpha surfaces of 8 to 32 bits with any channel masks. Row pitches come from the
// width, never from the header, which real files often get wrong.
#include <bit>
#include <cstring>
#include <new>

#include "platform/d3dx/image/dxt_blocks.h"
#include "platform/d3dx/image/image_decoders.h"

namespace {

constexpr uint32_t PixelAlphaPixels = 0x1;
constexpr uint32_t PixelAlphaOnly = 0x2;
constexpr uint32_t PixelFourCC = 0x4;
constexpr uint32_t PixelRgb = 0x40;
constexpr uint32_t PixelLuminance = 0x20000;
constexpr size_t HeaderBytes = 128;

// Built byte by byte, so the result is little-endian on any host and the pointer needs no
// alignment. The top byte is cast first because shifting it as a signed int could run into the
// sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
// Packs the text with the same byte order as the header field, so the two compare as plain
// integers.
uint32_t FourCC(const char* s) { return U32(reinterpret_cast<const uint8_t*>(s)); }

// One channel from a masked texel, scaled to 8 bits; `fallback` when the mask is empty.
uint8_t Channel(uint32_t texel, uint32_t mask, uint8_t fallback) {
  // Besides supplying the fallback, this keeps an empty mask from reaching the division below,
  // where `maximum` would be 0.
  if (mask == 0) return fallback;
  int shift = std::countr_zero(mask);
  uint32_t bits = static_cast<uint32_t>(std::popcount(mask));
  // Shifts the field down to bit 0, then scales it from 0..maximum to 0..255, rounding to nearest.
  // With mask 0xF800 and texel 0x8000 the value is 16 of 31, and (16 * 255 + 15) / 31 gives 132.
  // The arithmetic is 64-bit because a field of 32 bits times 255 does not fit in 32.
  uint64_t value = (texel & mask) >> shift;
  uint64_t maximum = bits >= 32 ? 0xffffffffull : ((1ull << bits) - 1);
  return static_cast<uint8_t>((value * 255 + maximum / 2) / maximum);
}

}  // namespace

ImageError DecodeDds(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image) {
  *image = Image{};
  if (!LooksLikeDds(data, size)) return ImageError::NotAnImage;
  // The size test comes first because it covers the header reads below, the last of which ends at
  // byte 108. 124 is the size that DDS_HEADER states for itself, without the four magic bytes.
  if (size < HeaderBytes || U32(data + 4) != 124) return ImageError::Corrupt;
  uint32_t height = U32(data + 12), width = U32(data + 16);
  uint32_t pixelFlags = U32(data + 80), fourCC = U32(data + 84), bitCount = U32(data + 88);
  uint32_t masks[4] = {U32(data + 92), U32(data + 96), U32(data + 100), U32(data + 104)};
  // Tested apart from the limits because `Allows` also refuses zero, and that would be reported as
  // TooLarge.
  if (width == 0 || height == 0) return ImageError::Corrupt;
  if (!limits.Allows(width, height)) return ImageError::TooLarge;
  const uint8_t* pixels = data + HeaderBytes;
  size_t available = size - HeaderBytes;

  // Decoding goes into a local image that is moved out only at the end, so an error return leaves
  // `*image` in its cleared state.
  Image out;
  out.width = width;
  out.height = height;
  out.kind = ImageFileKind::Dds;
  try {
    out.rgba.resize(out.TexelCount() * 4);
  } catch (const std::bad_alloc&) {
    return ImageError::OutOfMemory;
  }

  if (pixelFlags & PixelFourCC) {
    DxtKind kind;
    bool premultiplied = false;
    if (fourCC == FourCC("DXT1")) kind = DxtKind::Dxt1;
    else if (fourCC == FourCC("DXT2") || fourCC == FourCC("DXT3")) kind = DxtKind::Dxt3, premultiplied = fourCC == FourCC("DXT2");
    else if (fourCC == FourCC("DXT4") || fourCC == FourCC("DXT5")) kind = DxtKind::Dxt5, premultiplied = fourCC == FourCC("DXT4");
    else return ImageError::Corrupt;
    // Sides that are not multiples of 4 still occupy whole blocks: 5x5 texels take 2x2 blocks,
    // which is 32 bytes in DXT1.
    uint64_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    // One check of the whole surface up front lets the block loop read without testing each block.
    if (blocksWide * blocksHigh * DxtBlockBytes(kind) > available) return ImageError::Corrupt;
    bool anyTransparent = false;
    uint8_t texels[64];
    for (uint64_t by = 0; by < blocksHigh; ++by) {
      for (uint64_t bx = 0; bx < blocksWide; ++bx) {
        DecompressDxtBlock(kind, pixels + (by * blocksWide + bx) * DxtBlockBytes(kind), texels);
        for (uint32_t t = 0; t < 16; ++t) {
          uint64_t x = bx * 4 + t % 4, y = by * 4 + t / 4;
          // Blocks on the right and bottom edges may hold padding texels outside the image, which
          // have no place in `out`.
          if (x >= width || y >= height) continue;
          uint8_t* dst = out.Texel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
          std::memcpy(dst, texels + 4 * t, 4);
          // DXT2 and DXT4 store colour already multiplied by alpha, so it is divided out here: 64
          // at alpha 128 becomes 128. A stored colour can exceed its alpha (200 at alpha 100 gives
          // 510), hence the clamp. Alpha 0 is skipped, as it would divide by zero.
          if (premultiplied && dst[3] != 0) {
            for (int c = 0; c < 3; ++c) {
              uint32_t v = (dst[c] * 255u + dst[3] / 2) / dst[3];
              dst[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
            }
          }
          anyTransparent |= dst[3] != 255;
        }
      }
    }
    // A DXT1 file has no flag consulted here for its alpha, so it counts as having alpha only if a
    // texel inside the image decoded as transparent. The other kinds carry an alpha block and
    // report alpha even when every texel is opaque.
    out.hasAlpha = kind != DxtKind::Dxt1 || anyTransparent;
  } else if (pixelFlags & (PixelRgb | PixelLuminance | PixelAlphaOnly)) {
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return ImageError::Corrupt;
    uint32_t bytesPerTexel = bitCount / 8;
    uint64_t rowBytes = static_cast<uint64_t>(width) * bytesPerTexel;
    if (rowBytes * height > available) return ImageError::Corrupt;
    // RGB takes precedence when several flags are set, then luminance; a surface is alpha-only
    // when neither is present.
    bool luminance = (pixelFlags & PixelLuminance) != 0 && (pixelFlags & PixelRgb) == 0;
    bool alphaOnly = (pixelFlags & (PixelRgb | PixelLuminance)) == 0;
    // The alpha mask counts only when a flag declares alpha. Otherwise it becomes 0, and `Channel`
    // then returns its fallback of 255.
    uint32_t alphaMask = (pixelFlags & (PixelAlphaPixels | PixelAlphaOnly)) ? masks[3] : 0;
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* row = pixels + y * rowBytes;
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t texel = 0;
        // Gathers the texel in little-endian order, so that the masks apply at every depth: bytes
        // 00 F8 become 0xF800.
        for (uint32_t b = 0; b < bytesPerTexel; ++b) texel |= static_cast<uint32_t>(row[x * bytesPerTexel + b]) << (8 * b);
        uint8_t* dst = out.Texel(x, y);
        if (alphaOnly) {
          dst[0] = dst[1] = dst[2] = 0;
        } else if (luminance) {
          dst[0] = dst[1] = dst[2] = Channel(texel, masks[0], 0);
        } else {
          for (int c = 0; c < 3; ++c) dst[c] = Channel(texel, masks[c], 0);
        }
        dst[3] = Channel(texel, alphaMask, 255);
      }
    }
    out.hasAlpha = alphaMask != 0;
  } else {
    return ImageError::Corrupt;
  }
  *image = std::move(out);
  return ImageError::None;
}

/*
 * Converts between 8-bit RGBA images and Direct3D texel layouts, with constant tables describing
 * each supported format. FindTexelFormat and the row helpers give the sizes needed to lay out a
 * level; StoreImage and ReadStoredImage then look the format up again for themselves, trying block
 * formats first and plain ones second. Both directions share the same table rows, so one entry
 * fixes how a format is written and how it is read. Name lookup uses a separate table at the end.
 */
#include "platform/d3dx/image/texel_format.h"

#include <array>
#include <cassert>
#include <cstring>
#include <strings.h>

#include "platform/d3dx/image/dxt_blocks.h"

namespace {

// Bit widths and positions of the channels of a plain format; luminance formats put L in the red slot.
struct PlainLayout {
  D3DFORMAT format;
  uint8_t bytes;
  // A width of 0 means the format lacks that channel; its shift is then ignored.
  uint8_t rBits, rShift, gBits, gShift, bBits, bShift, aBits, aShift, xBits, xShift;
  bool luminance;
};

// Shifts count from the lowest bit of the little-endian texel value: R5G6B5 has red in bits 11 to
// 15, green in 5 to 10 and blue in 0 to 4.
constexpr PlainLayout PlainLayouts[] = {
    {D3DFMT_A8R8G8B8, 4, 8, 16, 8, 8, 8, 0, 8, 24, 0, 0, false},
    {D3DFMT_X8R8G8B8, 4, 8, 16, 8, 8, 8, 0, 0, 0, 8, 24, false},
    {D3DFMT_R8G8B8, 3, 8, 16, 8, 8, 8, 0, 0, 0, 0, 0, false},
    {D3DFMT_R5G6B5, 2, 5, 11, 6, 5, 5, 0, 0, 0, 0, 0, false},
    {D3DFMT_X1R5G5B5, 2, 5, 10, 5, 5, 5, 0, 0, 0, 1, 15, false},
    {D3DFMT_A1R5G5B5, 2, 5, 10, 5, 5, 5, 0, 1, 15, 0, 0, false},
    {D3DFMT_A4R4G4B4, 2, 4, 8, 4, 4, 4, 0, 4, 12, 0, 0, false},
    {D3DFMT_X4R4G4B4, 2, 4, 8, 4, 4, 4, 0, 0, 0, 4, 12, false},
    {D3DFMT_R3G3B2, 1, 3, 5, 3, 2, 2, 0, 0, 0, 0, 0, false},
    {D3DFMT_A8R3G3B2, 2, 3, 5, 3, 2, 2, 0, 8, 8, 0, 0, false},
    {D3DFMT_A8B8G8R8, 4, 8, 0, 8, 8, 8, 16, 8, 24, 0, 0, false},
    {D3DFMT_X8B8G8R8, 4, 8, 0, 8, 8, 8, 16, 0, 0, 8, 24, false},
    {D3DFMT_L8, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, true},
    {D3DFMT_A8, 1, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, false},
};

struct BlockLayout {
  D3DFORMAT format;
  DxtKind kind;
  bool premultiplied;
};

// DXT2 and DXT4 use the same block coding as DXT3 and DXT5. They differ only in the premultiplied
// flag, which is consulted when storing and not when reading.
constexpr BlockLayout BlockLayouts[] = {
    {D3DFMT_DXT1, DxtKind::Dxt1, false}, {D3DFMT_DXT2, DxtKind::Dxt3, true}, {D3DFMT_DXT3, DxtKind::Dxt3, false},
    {D3DFMT_DXT4, DxtKind::Dxt5, true},  {D3DFMT_DXT5, DxtKind::Dxt5, false},
};

// The result points into a constant table, so it stays valid for the whole run; null means the
// format is not a plain one.
const PlainLayout* FindPlain(D3DFORMAT format) {
  for (const PlainLayout& layout : PlainLayouts)
    if (layout.format == format) return &layout;
  return nullptr;
}
const BlockLayout* FindBlock(D3DFORMAT format) {
  for (const BlockLayout& layout : BlockLayouts)
    if (layout.format == format) return &layout;
  return nullptr;
}

// Adding 127 before dividing by 255 rounds to nearest. For 128 in 5 bits: (128 * 31 + 127) / 255 =
// 16.
uint32_t Quantise(uint8_t value, uint8_t bits) {
  uint32_t maximum = (1u << bits) - 1;
  return (value * maximum + 127) / 255;
}
// Masks off the bits above the channel, so callers only need to shift. For 16 in 5 bits: (16 * 255
// + 15) / 31 = 132, which Quantise turns back into 16. The early return for a width of 0 avoids
// dividing by zero.
uint8_t Expand(uint32_t value, uint8_t bits) {
  if (bits == 0) return 0;
  uint32_t maximum = (1u << bits) - 1;
  return static_cast<uint8_t>(((value & maximum) * 255 + maximum / 2) / maximum);
}

// The weights add up to 65536, so a grey texel keeps its exact value; 32768 is one half, for
// rounding.
uint8_t Luminance(const uint8_t* texel) {
  // ITU-R BT.601 weights, in fixed point.
  return static_cast<uint8_t>((texel[0] * 19595u + texel[1] * 38470u + texel[2] * 7471u + 32768u) >> 16);
}

}  // namespace

// On success exactly one of the two size fields is nonzero, which is how the row helpers tell
// block formats from plain ones. On failure info is left untouched.
bool FindTexelFormat(D3DFORMAT format, TexelFormatInfo* info) {
  if (const PlainLayout* plain = FindPlain(format)) {
    *info = {format, plain->bytes, 0, plain->aBits > 0};
    return true;
  }
  if (const BlockLayout* block = FindBlock(format)) {
    *info = {format, 0, DxtBlockBytes(block->kind), block->kind != DxtKind::Dxt1};
    return true;
  }
  return false;
}

// Partial blocks count as whole ones: a width of 5 needs (5 + 3) / 4 = 2 blocks. No alignment
// padding is added, so 5 texels of R8G8B8 take 15 bytes.
uint32_t FormatRowBytes(const TexelFormatInfo& info, uint32_t width) {
  return info.blockBytes != 0 ? (width + 3) / 4 * info.blockBytes : width * info.bytesPerTexel;
}

uint32_t FormatRowCount(const TexelFormatInfo& info, uint32_t height) {
  return info.blockBytes != 0 ? (height + 3) / 4 : height;
}

void StoreImage(const Image& image, D3DFORMAT format, uint8_t* destination, int pitch) {
  if (const BlockLayout* block = FindBlock(format)) {
    uint32_t blockBytes = DxtBlockBytes(block->kind);
    uint8_t texels[64];
    for (uint32_t by = 0; by < (image.height + 3) / 4; ++by) {
      // The cast makes the product signed; without it a negative pitch would wrap in unsigned
      // arithmetic.
      uint8_t* row = destination + static_cast<ptrdiff_t>(by) * pitch;
      for (uint32_t bx = 0; bx < (image.width + 3) / 4; ++bx) {
        // Texels beyond a small level's edge repeat the edge, so they do not pull the end points.
        for (uint32_t t = 0; t < 16; ++t) {
          // In a level 2 texels wide, the block columns read x = 0, 1, 1, 1.
          uint32_t x = std::min(bx * 4 + t % 4, image.width - 1), y = std::min(by * 4 + t / 4, image.height - 1);
          std::memcpy(texels + 4 * t, image.Texel(x, y), 4);
          if (block->premultiplied) {
            // Only the colour bytes change, so all three are scaled by the original alpha: 200 at
            // alpha 128 becomes 100.
            for (int c = 0; c < 3; ++c) texels[4 * t + c] = static_cast<uint8_t>((texels[4 * t + c] * texels[4 * t + 3] + 127) / 255);
          }
        }
        CompressDxtBlock(block->kind, texels, row + bx * blockBytes);
      }
    }
    return;
  }
  const PlainLayout* layout = FindPlain(format);
  assert(layout != nullptr && "StoreImage needs a format FindTexelFormat accepts");
  // Quantisation per channel width, looked up rather than divided per texel.
  static const auto quantised = [] {
    // Indexed by channel width, 0 to 8. Row 0 stays all zero, so the references taken below are
    // valid even for channels a format lacks.
    std::array<std::array<uint8_t, 256>, 9> table{};
    for (uint8_t bits = 1; bits <= 8; ++bits)
      for (uint32_t v = 0; v < 256; ++v) table[bits][v] = static_cast<uint8_t>(Quantise(static_cast<uint8_t>(v), bits));
    return table;
  }();
  const auto& r = quantised[layout->rBits];
  const auto& g = quantised[layout->gBits];
  const auto& b = quantised[layout->bBits];
  const auto& a = quantised[layout->aBits];
  // For X1R5G5B5 this is 1 << 15, or 0x8000, which every texel value starts from.
  const uint32_t filler = layout->xBits ? ((1u << layout->xBits) - 1) << layout->xShift : 0;
  // Gives the same bytes as the general loop below, since quantising to 8 bits changes nothing and
  // the filler sets the X byte to 0xff.
  if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
    // The formats most textures use: bytes blue, green, red, alpha (or 0xff).
    const bool keepAlpha = format == D3DFMT_A8R8G8B8;
    for (uint32_t y = 0; y < image.height; ++y) {
      uint8_t* out = destination + static_cast<ptrdiff_t>(y) * pitch;
      const uint8_t* texel = image.Texel(0, y);
      for (uint32_t x = 0; x < image.width; ++x, texel += 4, out += 4) {
        out[0] = texel[2];
        out[1] = texel[1];
        out[2] = texel[0];
        out[3] = keepAlpha ? texel[3] : 0xff;
      }
    }
    return;
  }
  for (uint32_t y = 0; y < image.height; ++y) {
    uint8_t* row = destination + static_cast<ptrdiff_t>(y) * pitch;
    const uint8_t* texel = image.Texel(0, y);
    for (uint32_t x = 0; x < image.width; ++x, texel += 4) {
      uint32_t value = filler;
      // Luminance goes through the red slot; the green and blue widths are 0 for such formats, so
      // those steps are skipped.
      uint8_t red = layout->luminance ? Luminance(texel) : texel[0];
      if (layout->rBits) value |= static_cast<uint32_t>(r[red]) << layout->rShift;
      if (layout->gBits) value |= static_cast<uint32_t>(g[texel[1]]) << layout->gShift;
      if (layout->bBits) value |= static_cast<uint32_t>(b[texel[2]]) << layout->bShift;
      if (layout->aBits) value |= static_cast<uint32_t>(a[texel[3]]) << layout->aShift;
      if (layout->bytes == 4) {
        std::memcpy(row + x * 4, &value, 4);  // little-endian, as Direct3D lays texels out
      } else {
        // Writes the low byte first: pure red in R5G6B5 is 0xF800, stored as 00 then F8.
        for (uint32_t k = 0; k < layout->bytes; ++k) row[x * layout->bytes + k] = static_cast<uint8_t>(value >> (8 * k));
      }
    }
  }
}

// The caller must supply enough source data for the size and pitch, as nothing here checks it. A
// failed allocation leaves as an exception.
Image ReadStoredImage(const uint8_t* source, int pitch, D3DFORMAT format, uint32_t width, uint32_t height) {
  Image image;
  image.width = width;
  image.height = height;
  image.rgba.resize(image.TexelCount() * 4);
  if (const BlockLayout* block = FindBlock(format)) {
    image.hasAlpha = block->kind != DxtKind::Dxt1;
    uint8_t texels[64];
    for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
      for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
        DecompressDxtBlock(block->kind, source + static_cast<ptrdiff_t>(by) * pitch + bx * DxtBlockBytes(block->kind), texels);
        for (uint32_t t = 0; t < 16; ++t) {
          uint32_t x = bx * 4 + t % 4, y = by * 4 + t / 4;
          // A block always yields 16 texels, so those beyond the level are dropped: at width 6 the
          // second block keeps only columns 4 and 5.
          if (x < width && y < height) std::memcpy(image.Texel(x, y), texels + 4 * t, 4);
        }
      }
    }
    return image;
  }
  const PlainLayout* layout = FindPlain(format);
  assert(layout != nullptr && "ReadStoredImage needs a format FindTexelFormat accepts");
  image.hasAlpha = layout->aBits > 0;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = source + static_cast<ptrdiff_t>(y) * pitch;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t value = 0;
      for (uint32_t b = 0; b < layout->bytes; ++b) value |= static_cast<uint32_t>(row[x * layout->bytes + b]) << (8 * b);
      uint8_t* texel = image.Texel(x, y);
      texel[0] = Expand(value >> layout->rShift, layout->rBits);
      texel[1] = layout->luminance ? texel[0] : Expand(value >> layout->gShift, layout->gBits);
      texel[2] = layout->luminance ? texel[0] : Expand(value >> layout->bShift, layout->bBits);
      // Without an alpha channel the texel must be opaque, whereas Expand would return 0 for a
      // width of 0.
      texel[3] = layout->aBits ? Expand(value >> layout->aShift, layout->aBits) : 255;
    }
  }
  return image;
}

namespace {

struct FormatName {
  D3DFORMAT format;
  const char* name;
};

// Covers the same formats as the two layout tables. A format added there needs a row here too, or
// it can be stored but not named.
constexpr FormatName FormatNames[] = {
    {D3DFMT_A8R8G8B8, "A8R8G8B8"}, {D3DFMT_X8R8G8B8, "X8R8G8B8"}, {D3DFMT_R8G8B8, "R8G8B8"},
    {D3DFMT_R5G6B5, "R5G6B5"},     {D3DFMT_X1R5G5B5, "X1R5G5B5"}, {D3DFMT_A1R5G5B5, "A1R5G5B5"},
    {D3DFMT_A4R4G4B4, "A4R4G4B4"}, {D3DFMT_X4R4G4B4, "X4R4G4B4"}, {D3DFMT_R3G3B2, "R3G3B2"},
    {D3DFMT_A8R3G3B2, "A8R3G3B2"}, {D3DFMT_A8B8G8R8, "A8B8G8R8"}, {D3DFMT_X8B8G8R8, "X8B8G8R8"},
    {D3DFMT_L8, "L8"},             {D3DFMT_A8, "A8"},             {D3DFMT_DXT1, "DXT1"},
    {D3DFMT_DXT2, "DXT2"},         {D3DFMT_DXT3, "DXT3"},         {D3DFMT_DXT4, "DXT4"},
    {D3DFMT_DXT5, "DXT5"},
};

}  // namespace

const char* TexelFormatName(D3DFORMAT format) {
  for (const FormatName& entry : FormatNames)
    if (entry.format == format) return entry.name;
  return nullptr;
}

// After the optional prefix the whole name must match, so "d3dfmt_dxt1" finds DXT1 but "DXT" finds
// nothing. On failure the output is not written.
bool TexelFormatFromName(const char* name, D3DFORMAT* format) {
  if (name == nullptr) return false;
  if (strncasecmp(name, "D3DFMT_", 7) == 0) name += 7;
  for (const FormatName& entry : FormatNames) {
    if (strcasecmp(entry.name, name) == 0) {
      *format = entry.format;
      return true;
    }
  }
  return false;
}

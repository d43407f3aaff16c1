/*
 * Writes BMP, TGA and DDS files into byte vectors, field by field, for the decoder tests. Each
 * public writer puts a header first and then the texels in the order and padding its format asks
 * for, with the little-endian Put16 and Put32 below them all. Nothing is validated, so the callers
 * must pass images whose rgba matches their width and height.
 */
#include "image_bytes.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

// Appends the low 16 bits, low byte first, and drops anything above them.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

Bytes BmpHeaders(const Image& image, uint32_t bits, uint32_t compression, uint32_t paletteEntries,
                 uint32_t dataSize, bool topDown) {
  Bytes b = {'B', 'M'};
  // Pixels start after the 14-byte file header, the 40-byte info header and four bytes per palette
  // entry. A 24-bit file has no palette, so its offset is 54.
  uint32_t offset = 14 + 40 + paletteEntries * 4;
  Put32(b, offset + dataSize);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, image.width);
  // A negative height marks rows stored from the top down; 2 becomes 0xFFFFFFFE.
  Put32(b, topDown ? static_cast<uint32_t>(-static_cast<int32_t>(image.height)) : image.height);
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, compression);
  Put32(b, dataSize);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, paletteEntries);
  Put32(b, 0);
  return b;
}

}  // namespace

Image KnownPicture() {
  Image image;
  image.width = 3;
  image.height = 2;
  image.hasAlpha = true;
  image.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 10, 20, 30, 128};
  return image;
}

Bytes Bmp24(const Image& image, bool topDown) {
  // BMP rows are padded to a multiple of four bytes: three texels take 9 bytes and fill 12.
  uint32_t rowBytes = (image.width * 3 + 3) & ~3u;
  Bytes b = BmpHeaders(image, 24, 0, 0, rowBytes * image.height, topDown);
  for (uint32_t r = 0; r < image.height; ++r) {
    uint32_t y = topDown ? r : image.height - 1 - r;
    size_t start = b.size();
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* t = image.Texel(x, y);
      b.insert(b.end(), {t[2], t[1], t[0]});
    }
    b.resize(start + rowBytes, 0);
  }
  return b;
}

Bytes Bmp8(const Image& image, bool rle) {
  std::map<uint32_t, uint8_t> index;
  std::vector<uint32_t> palette;
  std::vector<uint8_t> indices;
  for (size_t i = 0; i < image.TexelCount(); ++i) {
    const uint8_t* t = &image.rgba[i * 4];
    // With red in the high bits, Put32 later writes the key as blue, green, red and zero, which is
    // the order of a BMP palette entry.
    uint32_t key = t[0] << 16 | t[1] << 8 | t[2];
    if (!index.count(key)) {
      // Colours are numbered in the order they first appear, so the palette position is the index.
      index[key] = static_cast<uint8_t>(palette.size());
      palette.push_back(key);
    }
    indices.push_back(index[key]);
  }
  Bytes data;
  for (uint32_t r = 0; r < image.height; ++r) {
    uint32_t y = image.height - 1 - r;
    if (rle) {
      // Each texel becomes a run of length 1. The pair 0, 0 ends a row, and 0, 1 after the last
      // row ends the bitmap.
      for (uint32_t x = 0; x < image.width; ++x) data.insert(data.end(), {1, indices[y * image.width + x]});
      data.insert(data.end(), {0, 0});
    } else {
      size_t start = data.size();
      for (uint32_t x = 0; x < image.width; ++x) data.push_back(indices[y * image.width + x]);
      // Uncompressed index rows are padded like any BMP row; the RLE rows need no padding because
      // they carry their own end marks.
      data.resize(start + ((image.width + 3) & ~3u), 0);
    }
  }
  if (rle) data.insert(data.end(), {0, 1});
  Bytes b = BmpHeaders(image, 8, rle ? 1 : 0, static_cast<uint32_t>(palette.size()), static_cast<uint32_t>(data.size()), false);
  for (uint32_t c : palette) Put32(b, c);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes Tga(const Image& image, int bits, bool rle, bool topDown) {
  // These 12 bytes, the two sizes, the depth and the descriptor make up the 18-byte TGA header. No
  // image ID or colour map follows, so pixels start right after it.
  Bytes b = {0, 0, static_cast<uint8_t>(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, image.width);
  Put16(b, image.height);
  b.push_back(static_cast<uint8_t>(bits));
  // Bit 0x20 puts the origin at the top left, and the low four bits give the number of alpha bits.
  b.push_back(static_cast<uint8_t>((topDown ? 0x20 : 0) | (bits == 32 ? 8 : 0)));
  for (uint32_t r = 0; r < image.height; ++r) {
    uint32_t y = topDown ? r : image.height - 1 - r;
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* t = image.Texel(x, y);
      if (rle) b.push_back(0);  // a raw packet of one pixel
      b.insert(b.end(), {t[2], t[1], t[0]});
      if (bits == 32) b.push_back(t[3]);
    }
  }
  return b;
}

namespace {
// Builds the 4-byte magic and the 124-byte header, 128 bytes in all, for a single mip level.
// Height comes before width, unlike in the other formats here.
Bytes DdsHeader(uint32_t width, uint32_t height, uint32_t pixelFlags, uint32_t fourCC, uint32_t bits,
                const uint32_t masks[4]) {
  Bytes b = {'D', 'D', 'S', ' '};
  Put32(b, 124);
  Put32(b, 0x1007);
  Put32(b, height);
  Put32(b, width);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 1);
  for (int i = 0; i < 11; ++i) Put32(b, 0);
  Put32(b, 32);
  Put32(b, pixelFlags);
  Put32(b, fourCC);
  Put32(b, bits);
  for (int i = 0; i < 4; ++i) Put32(b, masks[i]);
  Put32(b, 0x1000);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  return b;
}
}  // namespace

Bytes Dds32(const Image& image) {
  const uint32_t masks[4] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
  // Flag 0x41 announces RGB masks with alpha; Dds565 uses 0x40, without alpha, and DdsBlocks 0x4,
  // for a FourCC.
  Bytes b = DdsHeader(image.width, image.height, 0x41, 0, 32, masks);
  for (size_t i = 0; i < image.TexelCount(); ++i) {
    const uint8_t* t = &image.rgba[i * 4];
    b.insert(b.end(), {t[2], t[1], t[0], t[3]});
  }
  return b;
}

Bytes Dds565(const Image& image) {
  const uint32_t masks[4] = {0xf800, 0x07e0, 0x001f, 0};
  Bytes b = DdsHeader(image.width, image.height, 0x40, 0, 16, masks);
  for (size_t i = 0; i < image.TexelCount(); ++i) {
    const uint8_t* t = &image.rgba[i * 4];
    // Adding 127 before dividing by 255 rounds to nearest. The texel (10, 20, 30) becomes 1, 5 and
    // 4, packed as 2212.
    uint32_t v = ((t[0] * 31 + 127) / 255) << 11 | ((t[1] * 63 + 127) / 255) << 5 | ((t[2] * 31 + 127) / 255);
    Put16(b, v);
  }
  return b;
}

Bytes DdsBlocks(const char* fourCC, uint32_t width, uint32_t height, const Bytes& blocks) {
  const uint32_t masks[4] = {0, 0, 0, 0};
  uint32_t code;
  // Exactly four characters are copied, so fourCC must have that many. On a little-endian machine
  // Put32 writes them back in reading order.
  std::memcpy(&code, fourCC, 4);
  Bytes b = DdsHeader(width, height, 0x4, code, 0, masks);
  b.insert(b.end(), blocks.begin(), blocks.end());
  return b;
}

std::string SharedDir() {
  const char* fromEnvironment = std::getenv("LOD_SHARED_DIR");
  std::string dir = fromEnvironment ? fromEnvironment : "../shared";
  // The directory counts only if it has a realdata folder; otherwise the result is empty, even
  // when the environment names one.
  return std::filesystem::is_directory(dir + "/realdata") ? dir : std::string();
}

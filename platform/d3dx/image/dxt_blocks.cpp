// Block layouts after the S3TC / DXTn format as Direct3D 9 stores it: a 64-bit colour block of two
// RGB565 end points and 2-bit indices, preceded in DXT3 by 4-bit alpha per texel and in DXT5 by two
// 8-bit alpha end points and 3-bit indices. Colour compression is stb_dxt's (Fabian Giesen's rygdxt).
#include "platform/d3dx/image/dxt_blocks.h"

#include <cstring>

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

namespace {

// Copies the top bits of each field into the low bits left free, so that the full range is
// reached: 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
void Expand565(uint16_t c, uint8_t out[3]) {
  uint8_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
  out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
  out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
}

void DecodeColor(const uint8_t* block, bool allowThreeColor, uint8_t texels[64]) {
  uint16_t c0 = static_cast<uint16_t>(block[0] | (block[1] << 8));
  uint16_t c1 = static_cast<uint16_t>(block[2] | (block[3] << 8));
  uint8_t palette[4][4];
  Expand565(c0, palette[0]);
  Expand565(c1, palette[1]);
  palette[0][3] = palette[1][3] = 255;
  // The order of the raw 565 values selects the mode in DXT1. DXT3 and DXT5 colour blocks pass
  // false, so they get four colours whatever the order.
  bool four = !allowThreeColor || c0 > c1;
  for (int i = 0; i < 3; ++i) {
    if (four) {
      // Adding 1 before dividing by 3 rounds to nearest: end points 255 and 0 give 170 and 85.
      palette[2][i] = static_cast<uint8_t>((2 * palette[0][i] + palette[1][i] + 1) / 3);
      palette[3][i] = static_cast<uint8_t>((palette[0][i] + 2 * palette[1][i] + 1) / 3);
    } else {
      palette[2][i] = static_cast<uint8_t>((palette[0][i] + palette[1][i]) / 2);
      palette[3][i] = 0;
    }
  }
  palette[2][3] = 255;
  palette[3][3] = four ? 255 : 0;
  uint32_t indices = block[4] | (block[5] << 8) | (block[6] << 16) | (static_cast<uint32_t>(block[7]) << 24);
  // Texel 0 uses the lowest two bits. All four bytes are copied, alpha included, so a separate
  // alpha block must be decoded after this call.
  for (int t = 0; t < 16; ++t) std::memcpy(texels + 4 * t, palette[(indices >> (2 * t)) & 3], 4);
}

}  // namespace

void CompressDxtBlock(DxtKind kind, const uint8_t texels[64], uint8_t* block) {
  switch (kind) {
    case DxtKind::Dxt1:
      stb_compress_dxt_block(block, texels, 0, STB_DXT_HIGHQUAL);
      break;
    case DxtKind::Dxt3:
      for (int t = 0; t < 16; t += 2) {
        // Rounds 8-bit alpha to 0..15: 128 gives 2047 / 255 = 8, which decodes to 8 * 17 = 136.
        // The even texel goes in the low nibble, as the decoder expects.
        uint8_t low = static_cast<uint8_t>((texels[4 * t + 3] * 15 + 127) / 255);
        uint8_t high = static_cast<uint8_t>((texels[4 * (t + 1) + 3] * 15 + 127) / 255);
        block[t / 2] = static_cast<uint8_t>(low | (high << 4));
      }
      stb_compress_dxt_block(block + 8, texels, 0, STB_DXT_HIGHQUAL);
      break;
    case DxtKind::Dxt5:
      // With its alpha argument set, stb_dxt writes all 16 bytes, the alpha block first and the
      // colour block after it.
      stb_compress_dxt_block(block, texels, 1, STB_DXT_HIGHQUAL);
      break;
  }
}

void DecompressDxtBlock(DxtKind kind, const uint8_t* block, uint8_t texels[64]) {
  if (kind == DxtKind::Dxt1) {
    DecodeColor(block, true, texels);
    return;
  }
  // Colour goes first because it sets every alpha to 255; the code below then overwrites those
  // bytes.
  DecodeColor(block + 8, false, texels);
  if (kind == DxtKind::Dxt3) {
    for (int t = 0; t < 16; ++t) {
      uint8_t nibble = (block[t / 2] >> ((t & 1) * 4)) & 15;
      texels[4 * t + 3] = static_cast<uint8_t>(nibble * 17);
    }
    return;
  }
  uint8_t a0 = block[0], a1 = block[1];
  uint8_t alpha[8] = {a0, a1};
  // The order of the end points selects the palette: six values in between, or four plus exact 0
  // and 255. For 255 and 0 the first step is (6 * 255 + 3) / 7 = 219.
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) alpha[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1 + 3) / 7);
  } else {
    for (int i = 1; i < 5; ++i) alpha[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1 + 2) / 5);
    alpha[6] = 0;
    alpha[7] = 255;
  }
  // The 3-bit indices cross byte boundaries, so all 48 bits are joined first; texel 15 uses bits
  // 45 to 47.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int t = 0; t < 16; ++t) texels[4 * t + 3] = alpha[(bits >> (3 * t)) & 7];
}

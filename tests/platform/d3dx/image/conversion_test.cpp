/*
 * Checks the image arithmetic between decoding and storing: mip sizes and halving, resizing, and
 * packing RGBA texels into Direct3D formats. The expected values are worked out by hand or
 * recomputed from the source texels. The format tests go both ways, through StoreImage and then
 * ReadStoredImage, and allow only the loss that the format's channel widths or block compression
 * bring.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "image_bytes.h"
#include "platform/d3dx/image/image_resample.h"
#include "platform/d3dx/image/texel_format.h"

namespace {

// Fills an image with repeatable noise from a linear congruential generator, so a failure shows
// the same texels on each run. Alpha is noise as well.
Image Filled(uint32_t width, uint32_t height, uint32_t seed) {
  Image image;
  image.width = width;
  image.height = height;
  image.hasAlpha = true;
  image.rgba.resize(image.TexelCount() * 4);
  uint32_t state = seed;
  for (uint8_t& byte : image.rgba) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    // Seed 1 gives state 1015568748 and so a first byte of 60.
    byte = static_cast<uint8_t>(state >> 24);
  }
  return image;
}

}  // namespace

TEST(ImageConversion, SizesRoundUpToPowersOfTwo) {
  struct Case {
    // Zero becomes 1, as no texture side can be empty. Above 0x80000000 the next power does not
    // fit in 32 bits, so the result stays at the largest one that does.
    uint32_t value, expected;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {227, 256}, {1000, 1024}, {0x80000001u, 0x80000000u}};
  for (const Case& c : cases) EXPECT_EQ(RoundUpToPowerOfTwo(c.value), c.expected) << c.value;
  struct Chain {
    // The longer side sets the count: 64 x 256 needs 9 levels, from 256 down to 1. Odd sides halve
    // rounding down, so 3 x 5 goes to 1 x 2 and then 1 x 1.
    uint32_t width, height, levels;
  } chains[] = {{1, 1, 1}, {2, 1, 2}, {256, 256, 9}, {64, 256, 9}, {2048, 2048, 12}, {3, 5, 3}};
  for (const Chain& c : chains) EXPECT_EQ(FullMipCount(c.width, c.height), c.levels) << c.width << "x" << c.height;
}

TEST(ImageConversion, MipLevelsAreTheRoundedBoxMean) {
  Image source = Filled(4, 2, 1);
  Image half = HalveImage(source);
  ASSERT_EQ(half.width, 2u);
  ASSERT_EQ(half.height, 1u);
  for (uint32_t x = 0; x < 2; ++x) {
    for (int c = 0; c < 4; ++c) {
      int sum = source.Texel(2 * x, 0)[c] + source.Texel(2 * x + 1, 0)[c] + source.Texel(2 * x, 1)[c] +
                source.Texel(2 * x + 1, 1)[c];
      // Adding 2 before the division rounds to nearest: a sum of 6 gives 2, where plain division
      // would give 1.
      EXPECT_EQ(half.Texel(x, 0)[c], (sum + 2) / 4);
    }
  }
  // Once a side is 1 the box is 2x1.
  Image last = HalveImage(half);
  ASSERT_EQ(last.width, 1u);
  ASSERT_EQ(last.height, 1u);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(last.Texel(0, 0)[c], (half.Texel(0, 0)[c] + half.Texel(1, 0)[c] + 1) / 2);
}

TEST(ImageConversion, ResizingKeepsFlatAreasAndInterpolatesBetween) {
  Image two;
  two.width = 2;
  two.height = 1;
  two.rgba = {0, 0, 0, 255, 200, 100, 40, 255};
  Image wide = ResizeImage(two, 4, 1, ResampleFilter::Triangle);
  // Texel centres at 0.5 / 4 * 2 - 0.5 = -0.25, 0.25, 0.75, 1.25 in the source.
  const int expectedRed[4] = {0, 50, 150, 200};
  // The outer centres lie beyond the first and last source centres and take the edge values. The
  // second is a quarter of the way from 0 to 200, hence 50.
  for (uint32_t x = 0; x < 4; ++x) EXPECT_NEAR(wide.Texel(x, 0)[0], expectedRed[x], 1) << x;
  Image point = ResizeImage(two, 4, 2, ResampleFilter::Point);
  // Output columns 0 and 1 fall in source column 0, columns 2 and 3 in source column 1; both rows
  // read the single source row.
  EXPECT_EQ(point.Texel(1, 1)[0], 0);
  EXPECT_EQ(point.Texel(2, 0)[0], 200);
  // Shrinking averages everything under the wider tent: a flat image stays flat.
  Image flat = Filled(1, 1, 3);
  Image big = ResizeImage(flat, 7, 5, ResampleFilter::Triangle);
  Image small = ResizeImage(big, 2, 2, ResampleFilter::Triangle);
  // The comparison is exact, so filter weights that did not add up to one would show as a shift in
  // level.
  for (uint32_t i = 0; i < 4; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(small.rgba[i * 4 + c], flat.rgba[c]);
}

TEST(ImageConversion, PlainFormatsStoreRoundedChannels) {
  Image texel;
  texel.width = texel.height = 1;
  texel.rgba = {200, 100, 50, 128};
  struct Case {
    D3DFORMAT format;
    // Formats with an unused alpha field expect it filled with ones, as in 0xffc86432 and the top
    // bit of X1R5G5B5.
    uint32_t stored;  // the texel's bits
  } cases[] = {
      {D3DFMT_A8R8G8B8, 0x80c86432}, {D3DFMT_X8R8G8B8, 0xffc86432}, {D3DFMT_A8B8G8R8, 0x803264c8},
      {D3DFMT_R8G8B8, 0xc86432},
      // 200*31/255 = 24.3 -> 24, 100*63/255 = 24.7 -> 25, 50*31/255 = 6.1 -> 6
      {D3DFMT_R5G6B5, (24u << 11) | (25u << 5) | 6u},
      {D3DFMT_X1R5G5B5, 0x8000u | (24u << 10) | (12u << 5) | 6u},
      {D3DFMT_A1R5G5B5, 0x8000u | (24u << 10) | (12u << 5) | 6u},  // 128 rounds to 1
      {D3DFMT_A4R4G4B4, (8u << 12) | (12u << 8) | (6u << 4) | 3u},
      {D3DFMT_L8, 124},  // BT.601: 59.8 + 58.7 + 5.7
      {D3DFMT_A8, 128},
  };
  for (const Case& c : cases) {
    TexelFormatInfo info;
    ASSERT_TRUE(FindTexelFormat(c.format, &info));
    uint8_t bytes[4] = {0, 0, 0, 0};
    StoreImage(texel, c.format, bytes, 4);
    // Texels are stored low byte first. The cast keeps a high byte of 128 or more from overflowing
    // a signed int when shifted by 24.
    uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    // Four-byte formats need their own case, because shifting a 32-bit value by 32 is undefined.
    uint32_t mask = info.bytesPerTexel == 4 ? 0xffffffffu : ((1u << (8 * info.bytesPerTexel)) - 1);
    EXPECT_EQ(value & mask, c.stored) << c.format;
    // Reading back loses no more than the channel widths allow.
    Image back = ReadStoredImage(bytes, 4, c.format, 1, 1);
    // The coarsest channel here has 4 bits and steps of 17, so rounding can move a value by up to
    // 8.5.
    int tolerance = info.bytesPerTexel == 2 ? 9 : 0;
    // These two formats keep a single value per texel, from which the three colours cannot be
    // recovered.
    if (c.format == D3DFMT_A8 || c.format == D3DFMT_L8) continue;
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(back.rgba[ch], texel.rgba[ch], tolerance) << c.format;
  }
  TexelFormatInfo info;
  EXPECT_FALSE(FindTexelFormat(D3DFMT_D24S8, &info));
  EXPECT_FALSE(FindTexelFormat(D3DFMT_UNKNOWN, &info));
}

TEST(ImageConversion, DxtOutputDecodesBackWithinTolerance) {
  // Colours along a line through colour space, with varying alpha, as smooth texture areas are: the
  // four colours of a block represent them closely.
  Image gradient;
  gradient.width = 16;
  gradient.height = 8;
  gradient.hasAlpha = true;
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      // t reaches 22 at most, so the channels stay within a byte: 220, 30 and 170 at the far
      // corner. Alpha is x * 17, which lands on the 16 levels DXT3 can hold.
      uint32_t t = x + y;
      gradient.rgba.insert(gradient.rgba.end(), {static_cast<uint8_t>(t * 10), static_cast<uint8_t>(250 - t * 10),
                                                 static_cast<uint8_t>(60 + t * 5), static_cast<uint8_t>(x * 17)});
    }
  }
  struct Case {
    D3DFORMAT format;
    int colorTolerance, alphaTolerance;
    bool keepsAlpha;
  } cases[] = {{D3DFMT_DXT1, 12, 0, false}, {D3DFMT_DXT3, 12, 9, true}, {D3DFMT_DXT5, 12, 6, true}};
  for (const Case& c : cases) {
    TexelFormatInfo info;
    ASSERT_TRUE(FindTexelFormat(c.format, &info));
    uint32_t pitch = FormatRowBytes(info, gradient.width);
    // Sizes count blocks, not texels: 16 x 8 is 4 x 2 blocks, so 64 bytes for DXT1 and 128 for the
    // other two.
    std::vector<uint8_t> stored(pitch * FormatRowCount(info, gradient.height));
    StoreImage(gradient, c.format, stored.data(), static_cast<int>(pitch));
    Image back = ReadStoredImage(stored.data(), static_cast<int>(pitch), c.format, gradient.width, gradient.height);
    for (size_t i = 0; i < gradient.TexelCount(); ++i) {
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(back.rgba[i * 4 + ch], gradient.rgba[i * 4 + ch], c.colorTolerance) << c.format;
      if (c.keepsAlpha) {
        EXPECT_NEAR(back.rgba[i * 4 + 3], gradient.rgba[i * 4 + 3], c.alphaTolerance) << c.format;
      }
    }
  }
  // DXT3 alpha is exact to the nearest of 16 steps.
  Image texel;
  texel.width = texel.height = 1;
  texel.rgba = {255, 255, 255, 100};
  // Even a single texel occupies a whole 16-byte block; the low four bits of its first byte are
  // that texel's alpha.
  uint8_t block[16];
  StoreImage(texel, D3DFMT_DXT3, block, 16);
  EXPECT_EQ(block[0] & 15, 6);  // 100 * 15 / 255 = 5.9
}

TEST(ImageConversion, BlockRowsCoverPartialBlocks) {
  TexelFormatInfo info;
  ASSERT_TRUE(FindTexelFormat(D3DFMT_DXT3, &info));
  EXPECT_EQ(FormatRowBytes(info, 1), 16u);
  // Nine texels reach into a third block of 16 bytes. The plain format below counts 2 bytes per
  // texel and one row per line.
  EXPECT_EQ(FormatRowBytes(info, 9), 48u);
  EXPECT_EQ(FormatRowCount(info, 2), 1u);
  ASSERT_TRUE(FindTexelFormat(D3DFMT_R5G6B5, &info));
  EXPECT_EQ(FormatRowBytes(info, 9), 18u);
  EXPECT_EQ(FormatRowCount(info, 9), 9u);
}

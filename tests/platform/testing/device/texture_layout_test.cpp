/*
 * Checks the arithmetic that turns a texture format and a level size into row pitch, row count and
 * mip chain length, with compressed formats measured in 4x4 blocks.
 */
#include "platform/testing/device/texture_layout.h"

#include <gtest/gtest.h>

namespace {

struct LevelCase {
  D3DFORMAT format;
  UINT width, height, level;
  UINT pitch, rows;
};

// Block formats round partial blocks up; plain formats are bytes per pixel times width.
TEST(TextureLayout, PitchAndRowsOfLevels) {
  // A 6x6 DXT5 level takes 2 x 2 blocks of 16 bytes: pitch 32, two rows. Level 7 of 256x64 is 2x1
  // pixels, as the height stops at 1, so its pitch is 8.
  const LevelCase cases[] = {
      {D3DFMT_A8R8G8B8, 256, 64, 0, 1024, 64}, {D3DFMT_A8R8G8B8, 256, 64, 7, 8, 1}, {D3DFMT_R5G6B5, 10, 6, 1, 10, 3},
      {D3DFMT_R8G8B8, 5, 5, 0, 15, 5},         {D3DFMT_DXT1, 64, 64, 0, 128, 16},   {D3DFMT_DXT1, 64, 64, 5, 8, 1},
      {D3DFMT_DXT3, 64, 32, 0, 256, 8},        {D3DFMT_DXT5, 6, 6, 0, 32, 2},       {D3DFMT_DXT3, 64, 32, 6, 16, 1},
  };
  for (const LevelCase& c : cases) {
    TextureLayout layout = LayoutOfTextureFormat(c.format);
    ASSERT_NE(layout.bytesPerUnit, 0u) << c.format;
    EXPECT_EQ(RowPitch(layout, MipLevelSize(c.width, c.level)), c.pitch) << c.format << " level " << c.level;
    EXPECT_EQ(RowCount(layout, MipLevelSize(c.height, c.level)), c.rows) << c.format << " level " << c.level;
  }
}

TEST(TextureLayout, FormatsWithoutTexelsHaveNoLayout) {
  for (D3DFORMAT f : {D3DFMT_UNKNOWN, D3DFMT_D24S8, D3DFMT_D16, D3DFMT_INDEX16, D3DFMT_VERTEXDATA}) {
    EXPECT_EQ(LayoutOfTextureFormat(f).bytesPerUnit, 0u) << f;
  }
}

TEST(TextureLayout, FullChainReachesOnePixel) {
  EXPECT_EQ(FullMipChainLength(1, 1), 1u);
  EXPECT_EQ(FullMipChainLength(256, 256), 9u);
  EXPECT_EQ(FullMipChainLength(256, 4), 9u);
  // 300 halves with rounding down: 150, 75, 37, 18, 9, 4, 2, 1.
  EXPECT_EQ(FullMipChainLength(300, 2), 9u);
  EXPECT_EQ(MipLevelSize(4, 5), 1u);
}

}  // namespace

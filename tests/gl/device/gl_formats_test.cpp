// Display pixel formats map to Direct3D's three adapter formats by their channel sizes, and the
// surface tables say what GL must deliver for each back-buffer and depth-stencil format.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/gl/gl_formats.h"

namespace {

// Only the bits per channel decide, not their order or padding: BGR888 swaps red and blue and
// RGB24 has no spare byte, yet both give X8R8G8B8. Four-bit and ten-bit channels, palettes and YUV
// have no display format and give D3DFMT_UNKNOWN.
TEST(GlFormats, DisplayFormatsBySdlChannelSizes) {
  struct Row {
    Uint32 sdl;
    D3DFORMAT format;
  };
  const Row rows[] = {
      {SDL_PIXELFORMAT_RGB888, D3DFMT_X8R8G8B8},   {SDL_PIXELFORMAT_ARGB8888, D3DFMT_X8R8G8B8},
      {SDL_PIXELFORMAT_BGR888, D3DFMT_X8R8G8B8},   {SDL_PIXELFORMAT_RGB24, D3DFMT_X8R8G8B8},
      {SDL_PIXELFORMAT_RGB565, D3DFMT_R5G6B5},     {SDL_PIXELFORMAT_BGR565, D3DFMT_R5G6B5},
      {SDL_PIXELFORMAT_RGB555, D3DFMT_X1R5G5B5},   {SDL_PIXELFORMAT_ARGB1555, D3DFMT_X1R5G5B5},
      {SDL_PIXELFORMAT_RGB444, D3DFMT_UNKNOWN},    {SDL_PIXELFORMAT_ARGB2101010, D3DFMT_UNKNOWN},
      {SDL_PIXELFORMAT_INDEX8, D3DFMT_UNKNOWN},    {SDL_PIXELFORMAT_UNKNOWN, D3DFMT_UNKNOWN},
      {SDL_PIXELFORMAT_YV12, D3DFMT_UNKNOWN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(SDL_GetPixelFormatName(row.sdl));
    EXPECT_EQ(DisplayFormatOfSdl(row.sdl), row.format);
  }
}

TEST(GlFormats, OnlyFormatsWithAnExactGlFormAreListed) {
  struct Row {
    D3DFORMAT format;
    bool color;
    bool depth;
  };
  // No row is true in both columns. A8R3G3B2 is absent although R3G3B2, with the same colour bits,
  // is listed.
  const Row rows[] = {
      {D3DFMT_X8R8G8B8, true, false}, {D3DFMT_A2B10G10R10, true, false}, {D3DFMT_R3G3B2, true, false},
      {D3DFMT_A8R3G3B2, false, false}, {D3DFMT_D32, false, true},         {D3DFMT_D24S8, false, true},
      {D3DFMT_D24X4S4, false, false},  {D3DFMT_D15S1, false, false},      {D3DFMT_DXT3, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    EXPECT_EQ(FindGlColorFormat(row.format) != nullptr, row.color);
    EXPECT_EQ(FindGlDepthFormat(row.format) != nullptr, row.depth);
  }
  // Fatal, because the next line reads through the pointer.
  ASSERT_NE(FindGlColorFormat(D3DFMT_X8R8G8B8), nullptr);
  EXPECT_LT(FindGlColorFormat(D3DFMT_X8R8G8B8)->alpha, 0) << "X formats take whatever alpha GL gives";
  // A format with real alpha names the bits it needs, where an X format holds a negative number.
  EXPECT_EQ(FindGlColorFormat(D3DFMT_A1R5G5B5)->alpha, 1);
  EXPECT_EQ(FindGlDepthFormat(D3DFMT_D24S8)->stencil, 8);
  for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5}) EXPECT_TRUE(IsDisplayFormat(format));
  // Being a colour format is not enough: A8R8G8B8 has the colour bits of X8R8G8B8, but its alpha
  // keeps it from being a display format.
  for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN, D3DFMT_A1R5G5B5}) EXPECT_FALSE(IsDisplayFormat(format));
}

}  // namespace

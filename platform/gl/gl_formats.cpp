/*
 * Translates Direct3D surface formats into OpenGL renderbuffer formats, and SDL display formats
 * into Direct3D ones, from two constant tables. A lookup walks one table and returns a pointer
 * into it, so the result stays valid for the whole run and must not be freed. The SDL direction
 * uses no table: it counts the bits in each colour mask and compares the three counts with the
 * display formats.
 */
#include "platform/gl/gl_formats.h"

#include <SDL2/SDL.h>

namespace {

// Colour formats. X formats ignore alpha; A8R3G3B2 and the rest of Direct3D's list have no GL renderbuffer.
constexpr GlSurfaceFormat ColorFormats[] = {
    {D3DFMT_R8G8B8, GL_RGB8, 8, 8, 8, -1, 0, 0},
    {D3DFMT_A8R8G8B8, GL_RGBA8, 8, 8, 8, 8, 0, 0},
    {D3DFMT_X8R8G8B8, GL_RGB8, 8, 8, 8, -1, 0, 0},
    {D3DFMT_R5G6B5, GL_RGB565, 5, 6, 5, -1, 0, 0},
    {D3DFMT_X1R5G5B5, GL_RGB5, 5, 5, 5, -1, 0, 0},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, 5, 5, 5, 1, 0, 0},
    {D3DFMT_A4R4G4B4, GL_RGBA4, 4, 4, 4, 4, 0, 0},
    {D3DFMT_X4R4G4B4, GL_RGB4, 4, 4, 4, -1, 0, 0},
    {D3DFMT_R3G3B2, GL_R3_G3_B2, 3, 3, 2, -1, 0, 0},
    {D3DFMT_A2B10G10R10, GL_RGB10_A2, 10, 10, 10, 2, 0, 0},
};

// Depth-stencil formats. D24X4S4 and D15S1 have no GL form (no 4- or 1-bit stencil beside depth).
constexpr GlSurfaceFormat DepthFormats[] = {
    {D3DFMT_D32, GL_DEPTH_COMPONENT32, 0, 0, 0, 0, 32, 0},
    {D3DFMT_D24X8, GL_DEPTH_COMPONENT24, 0, 0, 0, 0, 24, 0},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, 0, 0, 0, 0, 16, 0},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, 0, 0, 0, 0, 24, 8},
};

// The array reference lets the compiler supply the length, so a table can grow without a count to
// update. A format missing from the table gives null, which callers must test.
template <size_t N>
const GlSurfaceFormat* Find(const GlSurfaceFormat (&table)[N], D3DFORMAT format) {
  for (const GlSurfaceFormat& entry : table) {
    if (entry.format == format) return &entry;
  }
  return nullptr;
}

// Each round clears the lowest set bit, so the loop runs once per set bit: 0xF800 takes five
// rounds and gives 5, and an empty mask gives 0.
int Bits(Uint32 mask) {
  int bits = 0;
  for (; mask != 0; mask &= mask - 1) ++bits;
  return bits;
}

}  // namespace

const GlSurfaceFormat* FindGlColorFormat(D3DFORMAT format) { return Find(ColorFormats, format); }
const GlSurfaceFormat* FindGlDepthFormat(D3DFORMAT format) { return Find(DepthFormats, format); }

bool IsDisplayFormat(D3DFORMAT format) {
  return format == D3DFMT_X8R8G8B8 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_R5G6B5;
}

D3DFORMAT DisplayFormatOfSdl(unsigned sdlPixelFormat) {
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  // An SDL format that cannot be expressed as masks ends here as unknown.
  if (SDL_PixelFormatEnumToMasks(sdlPixelFormat, &bpp, &r, &g, &b, &a) != SDL_TRUE) return D3DFMT_UNKNOWN;
  // Only the widths count, not the channel order, and the alpha mask is ignored: masks F800, 07E0
  // and 001F give 5, 6, 5 and so R5G6B5.
  const int red = Bits(r), green = Bits(g), blue = Bits(b);
  if (red == 8 && green == 8 && blue == 8) return D3DFMT_X8R8G8B8;
  if (red == 5 && green == 6 && blue == 5) return D3DFMT_R5G6B5;
  if (red == 5 && green == 5 && blue == 5) return D3DFMT_X1R5G5B5;
  return D3DFMT_UNKNOWN;
}

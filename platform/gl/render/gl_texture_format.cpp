#include "platform/gl/render/gl_texture_format.h"

#include <epoxy/gl.h>

namespace {

constexpr GLint Rgba[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
constexpr GLint Rgb1[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
constexpr GLint Alpha[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
constexpr GLint Luminance[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};

#define SWZ(s) {s[0], s[1], s[2], s[3]}

// Direct3D's ARGB formats are little-endian words, so in memory they read B, G, R, A: GL's BGRA with the
// reversed packed types.
const GlTextureFormat Formats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, SWZ(Rgba), 4, false},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, SWZ(Rgb1), 4, false},
    {D3DFMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, SWZ(Rgba), 4, false},
    {D3DFMT_X8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, SWZ(Rgb1), 4, false},
    {D3DFMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, SWZ(Rgb1), 3, false},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, SWZ(Rgb1), 2, false},
    {D3DFMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, SWZ(Rgb1), 2, false},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, SWZ(Rgba), 2, false},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, SWZ(Rgba), 2, false},
    {D3DFMT_X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, SWZ(Rgb1), 2, false},
    {D3DFMT_R3G3B2, GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, SWZ(Rgb1), 1, false},
    {D3DFMT_A2B10G10R10, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, SWZ(Rgba), 4, false},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, SWZ(Alpha), 1, false},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, SWZ(Luminance), 1, false},
    // DXT2 and DXT4 are the premultiplied twins of DXT3 and DXT5; the blocks decode the same.
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, SWZ(Rgba), 8, true},
    {D3DFMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, SWZ(Rgba), 16, true},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, SWZ(Rgba), 16, true},
    {D3DFMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, SWZ(Rgba), 16, true},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, SWZ(Rgba), 16, true},
};

}  // namespace

const GlTextureFormat* FindGlTextureFormat(D3DFORMAT format) {
  for (const GlTextureFormat& entry : Formats) {
    if (entry.format == format) return &entry;
  }
  return nullptr;
}

bool GlTextureFormatSupported(D3DFORMAT format) {
  const GlTextureFormat* entry = FindGlTextureFormat(format);
  if (entry == nullptr) return false;
  if (entry->compressed) return epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  return true;
}

UINT GlTexturePitch(const GlTextureFormat& format, UINT width) {
  if (format.compressed) return ((width + 3) / 4) * format.bytesPerBlock;
  return width * format.bytesPerBlock;
}

std::size_t GlTextureLevelSize(const GlTextureFormat& format, UINT width, UINT height) {
  std::size_t rows = format.compressed ? (height + 3) / 4 : height;
  return rows * GlTexturePitch(format, width);
}

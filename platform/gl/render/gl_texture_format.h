// How each Direct3D texture format is stored in OpenGL: the bytes Direct3D lays out in memory are
// uploaded unchanged, and GL's format, type and swizzle make them sample as Direct3D samples them
// (X formats as opaque, A8 as black with alpha, L8 as grey, DXTn as S3TC blocks).
#pragma once

#include <epoxy/gl.h>

#include <cstddef>

#include "platform/d3d9/d3d9_types.h"

struct GlTextureFormat {
  D3DFORMAT format;
  GLenum internalFormat;
  GLenum pixelFormat;  // 0 for block-compressed formats
  GLenum pixelType;    // 0 for block-compressed formats
  GLint swizzle[4];    // GL_TEXTURE_SWIZZLE_RGBA
  UINT bytesPerBlock;  // bytes per pixel, or per 4x4 block when compressed
  bool compressed;
};

// The format's description, or null when textures of that format cannot be made.
const GlTextureFormat* FindGlTextureFormat(D3DFORMAT format);

// True when textures of the format can be made on this GL context (DXT needs S3TC).
bool GlTextureFormatSupported(D3DFORMAT format);

// Byte size of one row of pixels (or of 4x4 blocks) and of a whole level of the given size.
UINT GlTexturePitch(const GlTextureFormat& format, UINT width);
std::size_t GlTextureLevelSize(const GlTextureFormat& format, UINT width, UINT height);

// Storing an Image level in a Direct3D texture format, and reading one back. Channel widths are
// converted with rounding to nearest (no dithering, so results are reproducible); "X" bits are written
// as ones. DXT1 stores colour only, DXT2 and DXT4 store colour premultiplied by alpha.
#pragma once

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3dx/image/image.h"

struct TexelFormatInfo {
  D3DFORMAT format;
  uint32_t bytesPerTexel;  // 0 for block-compressed formats
  uint32_t blockBytes;     // bytes per 4x4 block, 0 for plain formats
  bool hasAlpha;
};

// False for a format this loader cannot store.
bool FindTexelFormat(D3DFORMAT format, TexelFormatInfo* info);

// Bytes of one row of texels (or of 4x4 blocks) and the number of such rows, for a level of that size.
uint32_t FormatRowBytes(const TexelFormatInfo& info, uint32_t width);
uint32_t FormatRowCount(const TexelFormatInfo& info, uint32_t height);

// Writes `image` in `format`, `pitch` bytes apart per row (of texels or blocks). The format must be
// one FindTexelFormat accepts.
void StoreImage(const Image& image, D3DFORMAT format, uint8_t* destination, int pitch);

// Reads a level of `format` back into RGBA texels.
Image ReadStoredImage(const uint8_t* source, int pitch, D3DFORMAT format, uint32_t width, uint32_t height);

// The Direct3D name of a format without its prefix ("X8R8G8B8", "DXT3"), or null for one this loader
// does not store; and the format of such a name (letter case ignored, "D3DFMT_" allowed in front).
const char* TexelFormatName(D3DFORMAT format);
bool TexelFormatFromName(const char* name, D3DFORMAT* format);

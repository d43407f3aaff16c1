// Memory layout of texture levels as the recording device keeps them: bytes per pixel for plain
// formats, 4x4 blocks for the DXT formats. The formats are those the viewer creates textures in (its
// texture-format preference lists) and the back-buffer formats.
#pragma once

#include <cstddef>

#include "platform/d3d9/d3d9_types.h"

struct TextureLayout {
  bool blockCompressed = false;
  UINT bytesPerUnit = 0;  // bytes per pixel, or per 4x4 block when blockCompressed; 0 = not a texture format
};

// The layout of a format, or bytesPerUnit 0 for formats that cannot hold texture contents.
TextureLayout LayoutOfTextureFormat(D3DFORMAT format);

// Width or height of mip level `level` of a texture whose top level is `size`: halved per level, at least 1.
UINT MipLevelSize(UINT size, UINT level);

// Number of levels of a full mip chain down to 1x1.
UINT FullMipChainLength(UINT width, UINT height);

// Bytes of one row of pixels (or of 4x4 blocks) of a level `width` wide, and the row count of a level
// `height` high.
UINT RowPitch(const TextureLayout& layout, UINT width);
UINT RowCount(const TextureLayout& layout, UINT height);

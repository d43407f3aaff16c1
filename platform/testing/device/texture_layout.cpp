/*
 * Turns a format and a level size into byte counts by treating a row as units, which are single
 * pixels or 4x4 blocks. A level's storage is RowPitch times RowCount, both taken from the layout
 * found here and the sizes MipLevelSize gives.
 */
#include "platform/testing/device/texture_layout.h"

namespace {

// D3DFMT_A2R10G10B10, a back-buffer format the shared declarations do not name.
constexpr D3DFORMAT FormatA2R10G10B10 = static_cast<D3DFORMAT>(35);

struct FormatRow {
  D3DFORMAT format;
  TextureLayout layout;
};

constexpr FormatRow FormatTable[] = {
    {D3DFMT_A8R8G8B8, {false, 4}}, {D3DFMT_X8R8G8B8, {false, 4}},    {D3DFMT_A8B8G8R8, {false, 4}},
    {D3DFMT_X8B8G8R8, {false, 4}}, {D3DFMT_A2B10G10R10, {false, 4}}, {FormatA2R10G10B10, {false, 4}},
    {D3DFMT_R8G8B8, {false, 3}},   {D3DFMT_R5G6B5, {false, 2}},      {D3DFMT_X1R5G5B5, {false, 2}},
    {D3DFMT_A1R5G5B5, {false, 2}}, {D3DFMT_A4R4G4B4, {false, 2}},    {D3DFMT_X4R4G4B4, {false, 2}},
    {D3DFMT_A8R3G3B2, {false, 2}}, {D3DFMT_R3G3B2, {false, 1}},      {D3DFMT_A8, {false, 1}},
    {D3DFMT_L8, {false, 1}},       {D3DFMT_DXT1, {true, 8}},         {D3DFMT_DXT2, {true, 16}},
    {D3DFMT_DXT3, {true, 16}},     {D3DFMT_DXT4, {true, 16}},        {D3DFMT_DXT5, {true, 16}},
};

}  // namespace

TextureLayout LayoutOfTextureFormat(D3DFORMAT format) {
  for (const FormatRow& row : FormatTable) {
    if (row.format == format) return row.layout;
  }
  return {};
}

UINT MipLevelSize(UINT size, UINT level) {
  // Shifting a 32-bit value by 32 or more is undefined, and any size has shrunk to 1 by then.
  if (level >= 32) return 1;
  UINT s = size >> level;
  return s == 0 ? 1 : s;
}

// Only the larger side decides: 256x64 gives 9 levels.
UINT FullMipChainLength(UINT width, UINT height) {
  UINT largest = width > height ? width : height;
  UINT levels = 1;
  while (largest > 1) {
    largest >>= 1;
    ++levels;
  }
  return levels;
}

UINT RowPitch(const TextureLayout& layout, UINT width) {
  // Partial blocks count as whole ones, so a width of 5 takes 2 blocks.
  UINT units = layout.blockCompressed ? (width + 3) / 4 : width;
  return units * layout.bytesPerUnit;
}

UINT RowCount(const TextureLayout& layout, UINT height) { return layout.blockCompressed ? (height + 3) / 4 : height; }

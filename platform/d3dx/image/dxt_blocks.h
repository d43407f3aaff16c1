// DXT1 to DXT5 blocks: compression of one 4x4 block of RGBA texels (colour through stb_dxt), and
// decompression for DDS files and for checking what was stored.
#pragma once

#include <cstdint>

enum class DxtKind { Dxt1, Dxt3, Dxt5 };

// Bytes per 4x4 block.
constexpr uint32_t DxtBlockBytes(DxtKind kind) { return kind == DxtKind::Dxt1 ? 8 : 16; }

// texels: 16 RGBA texels, row by row. DXT1 stores colour only (alpha is dropped), DXT3 4-bit explicit
// alpha rounded to nearest, DXT5 interpolated alpha.
void CompressDxtBlock(DxtKind kind, const uint8_t texels[64], uint8_t* block);

// Writes 16 RGBA texels. DXT1 blocks in three-colour mode give transparent black for index 3.
void DecompressDxtBlock(DxtKind kind, const uint8_t* block, uint8_t texels[64]);

// Image files written byte by byte in the layouts the formats define, so the decoders are checked
// against independent encodings, plus the known picture they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx/image/image.h"

using Bytes = std::vector<uint8_t>;

// 3 x 2 texels: red, green, blue / white, black, (10, 20, 30, 128).
Image KnownPicture();

Bytes Bmp24(const Image& image, bool topDown);
// 8-bit palette BMP; the picture's texels (alpha ignored) must number at most 256 colours.
Bytes Bmp8(const Image& image, bool rle);
// type 2 (24 or 32 bits) or type 10 (RLE 32 bits); origin bottom-left unless topDown.
Bytes Tga(const Image& image, int bits, bool rle, bool topDown);
// Uncompressed 32-bit A8R8G8B8 or 16-bit R5G6B5 DDS.
Bytes Dds32(const Image& image);
Bytes Dds565(const Image& image);
// A DDS holding the given DXT blocks for an image of width x height.
Bytes DdsBlocks(const char* fourCC, uint32_t width, uint32_t height, const Bytes& blocks);

std::string SharedDir();  // empty when the shared data is absent

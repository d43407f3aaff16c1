// PNG and JPEG writing through libpng and libjpeg-turbo, for fixtures, benchmarks and tools that need
// image files made by code.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx/image/image.h"

enum class PngLayout { Rgba, Rgb, Gray, Palette };

// Writes the image as a PNG of that layout (Palette needs at most 256 distinct texels, with tRNS for
// any that are not opaque); `interlaced` uses Adam7. Empty on failure.
std::vector<uint8_t> EncodePng(const Image& image, PngLayout layout, bool interlaced = false);

// Writes the image's colour as a baseline (or progressive) JPEG of the given quality. Empty on failure.
std::vector<uint8_t> EncodeJpeg(const Image& image, int quality, bool progressive = false);

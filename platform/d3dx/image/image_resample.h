// Scaling an Image: to any size (the power-of-two rounding of texture loading), and halving for mip
// levels.
#pragma once

#include "platform/d3dx/image/image.h"

enum class ResampleFilter {
  Point,     // nearest texel
  Triangle,  // tent filter: bilinear when enlarging, widened to the scale when shrinking
};

// A copy of `source` scaled to width x height (both at least 1).
Image ResizeImage(const Image& source, uint32_t width, uint32_t height, ResampleFilter filter);

// The next mip level: each texel the rounded mean of the 2x2 box above it (1x2 or 2x1 once a side is 1).
Image HalveImage(const Image& source);

// The number of levels of a full chain down to 1x1.
uint32_t FullMipCount(uint32_t width, uint32_t height);

// The smallest power of two at least `value` (1 for 0), saturating at 2^31.
uint32_t RoundUpToPowerOfTwo(uint32_t value);

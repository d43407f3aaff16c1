// Separable resampling with a triangle (tent) kernel, after Heckbert's "Filtering by repeated
// integration" / the classic zoom filters of Graphics Gems III: for a scale s < 1 the kernel is widened
// by 1/s so every source texel contributes. Texel centres sit at half-integers.
#include "platform/d3dx/image/image_resample.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

// The source texels that feed one target texel along one axis: a run starting at `first`, with
// weights that add up to 1 apart from float rounding.
struct Tap {
  uint32_t first;
  std::vector<float> weights;
};

std::vector<Tap> TentTaps(uint32_t sourceSize, uint32_t targetSize) {
  std::vector<Tap> taps(targetSize);
  double scale = static_cast<double>(targetSize) / sourceSize;
  // The radius is in source texels: 1 when enlarging, and 2 when 8 texels shrink to 4.
  double radius = scale < 1.0 ? 1.0 / scale : 1.0;
  for (uint32_t i = 0; i < targetSize; ++i) {
    // Maps the target texel's centre into source indices. For 8 to 4, texel 0 has its centre at
    // 0.5, between source texels 0 and 1.
    double centre = (i + 0.5) / scale - 0.5;
    // The +1 and -1 leave out texels exactly one radius away, whose weight would be 0. In the 8 to
    // 4 case the range -1..2 is then clipped to 0..2.
    int64_t lo = static_cast<int64_t>(std::floor(centre - radius)) + 1;
    int64_t hi = static_cast<int64_t>(std::ceil(centre + radius)) - 1;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, static_cast<int64_t>(sourceSize) - 1);
    Tap& tap = taps[i];
    double total = 0;
    std::vector<double> w;
    for (int64_t s = lo; s <= hi; ++s) {
      double weight = 1.0 - std::abs(s - centre) / radius;
      w.push_back(weight > 0 ? weight : 0);
      total += w.back();
    }
    if (total <= 0) {  // the centre lies outside the source: take the nearest edge texel
      int64_t nearest = std::clamp<int64_t>(std::llround(centre), 0, sourceSize - 1);
      tap.first = static_cast<uint32_t>(nearest);
      tap.weights = {1.0f};
      continue;
    }
    tap.first = static_cast<uint32_t>(lo);
    // Dividing by the total makes up for texels clipped at the border, which would otherwise
    // darken the edges. Weights 0.75, 0.75 and 0.25 become about 0.43, 0.43 and 0.14.
    for (double weight : w) tap.weights.push_back(static_cast<float>(weight / total));
  }
  return taps;
}

uint8_t ToByte(float value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

Image ResizeImage(const Image& source, uint32_t width, uint32_t height, ResampleFilter filter) {
  assert(width > 0 && height > 0 && source.width > 0 && source.height > 0 && "resize needs texels");
  // Equal sizes return the texels unchanged, whichever filter was asked for.
  if (width == source.width && height == source.height) return source;
  Image out;
  out.width = width;
  out.height = height;
  out.hasAlpha = source.hasAlpha;
  out.kind = source.kind;
  out.rgba.resize(out.TexelCount() * 4);
  if (filter == ResampleFilter::Point) {
    for (uint32_t y = 0; y < height; ++y) {
      // Scales the index and rounds down, which stays below the source height because y is below
      // `height`: from 3 rows to 4, row 3 reads 9 / 4 = 2. The product is 64-bit so that large
      // sizes do not overflow.
      uint32_t sy = static_cast<uint32_t>((static_cast<uint64_t>(y) * source.height) / height);
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t sx = static_cast<uint32_t>((static_cast<uint64_t>(x) * source.width) / width);
        std::copy_n(source.Texel(sx, sy), 4, out.Texel(x, y));
      }
    }
    return out;
  }
  // The taps depend only on the position along their own axis, so each list is computed once and
  // reused for every row or column.
  std::vector<Tap> across = TentTaps(source.width, width);
  std::vector<Tap> down = TentTaps(source.height, height);
  // Horizontal pass into floats, then vertical into bytes.
  std::vector<float> rows(static_cast<size_t>(width) * source.height * 4);
  // The intermediate image has the target width but still the source height. It stays in floats,
  // so values are rounded to bytes once, after the vertical pass.
  for (uint32_t y = 0; y < source.height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      const Tap& tap = across[x];
      for (size_t k = 0; k < tap.weights.size(); ++k) {
        const uint8_t* texel = source.Texel(tap.first + static_cast<uint32_t>(k), y);
        for (int c = 0; c < 4; ++c) sum[c] += tap.weights[k] * texel[c];
      }
      std::copy_n(sum, 4, &rows[(static_cast<size_t>(y) * width + x) * 4]);
    }
  }
  for (uint32_t y = 0; y < height; ++y) {
    const Tap& tap = down[y];
    for (uint32_t x = 0; x < width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < tap.weights.size(); ++k) {
        const float* texel = &rows[((static_cast<size_t>(tap.first) + k) * width + x) * 4];
        for (int c = 0; c < 4; ++c) sum[c] += tap.weights[k] * texel[c];
      }
      uint8_t* dst = out.Texel(x, y);
      for (int c = 0; c < 4; ++c) dst[c] = ToByte(sum[c]);
    }
  }
  return out;
}

Image HalveImage(const Image& source) {
  Image out;
  // Halving rounds down, so for a width of 5 the result is 2 wide and the last source column
  // contributes nothing.
  out.width = std::max(1u, source.width / 2);
  out.height = std::max(1u, source.height / 2);
  out.hasAlpha = source.hasAlpha;
  out.kind = source.kind;
  out.rgba.resize(out.TexelCount() * 4);
  // A side that is already 1 is not halved, so its box is one texel deep in that direction.
  uint32_t stepX = source.width > 1 ? 2 : 1, stepY = source.height > 1 ? 2 : 1;
  if (stepX == 2 && stepY == 2) {
    // The common case, every box whole: two source rows per destination row.
    for (uint32_t y = 0; y < out.height; ++y) {
      const uint8_t* upper = source.Texel(0, 2 * y);
      const uint8_t* lower = source.Texel(0, std::min(2 * y + 1, source.height - 1));
      uint8_t* dst = out.Texel(0, y);
      for (uint32_t x = 0; x < out.width; ++x, upper += 8, lower += 8, dst += 4) {
        // Adding 2 before the shift rounds to nearest, with halves going up: 0, 0, 1 and 1 give 4
        // >> 2 = 1.
        for (int c = 0; c < 4; ++c) dst[c] = static_cast<uint8_t>((upper[c] + upper[c + 4] + lower[c] + lower[c + 4] + 2) >> 2);
      }
    }
    return out;
  }
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.width; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (uint32_t dy = 0; dy < stepY; ++dy) {
        for (uint32_t dx = 0; dx < stepX; ++dx) {
          const uint8_t* texel = source.Texel(std::min(x * stepX + dx, source.width - 1), std::min(y * stepY + dy, source.height - 1));
          for (int c = 0; c < 4; ++c) sum[c] += texel[c];
        }
      }
      // The box holds two texels here, or one for a 1x1 source. Adding half the count rounds as
      // above: 3 and 4 give 8 / 2 = 4.
      uint32_t count = stepX * stepY;
      uint8_t* dst = out.Texel(x, y);
      for (int c = 0; c < 4; ++c) dst[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

// Halves the sides by the same rule as `HalveImage`, so the count matches the chain it produces:
// 8x3, 4x1, 2x1 and 1x1 make 4 levels.
uint32_t FullMipCount(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  while (width > 1 || height > 1) {
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
    ++levels;
  }
  return levels;
}

// Doubles from 1 until the value is reached, so 5 gives 8 and 8 stays 8. The bound at 2^31 ends
// the loop for larger values; one more shift would give 0, and the loop would not finish.
uint32_t RoundUpToPowerOfTwo(uint32_t value) {
  uint32_t result = 1;
  while (result < value && result < 0x80000000u) result <<= 1;
  return result;
}

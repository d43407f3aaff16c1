/*
 * Produces repeatable random numbers and smooth noise fields from integer mixing and basic
 * floating-point arithmetic. Random carries a state that advances with each draw, so the order of
 * calls affects every later value. The noise functions hold no state: Noise3 hashes the eight
 * lattice points around a position, and Fbm3 and Ridged3 sum it over several octaves.
 */
#include "tools/default_scene/noise.h"

#include <cmath>

namespace default_scene {

std::uint64_t Random::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, which a double holds exactly, and divides by 2^53, so the largest result
// is just below 1.
double Random::Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

double Random::Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

std::uint32_t Random::Below(std::uint32_t n) { return static_cast<std::uint32_t>(Uniform() * n); }

std::uint32_t Hash(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed) {
  std::uint32_t h = seed * 0x27D4EB2Du;
  h ^= static_cast<std::uint32_t>(x) * 0x8DA6B343u;
  h ^= static_cast<std::uint32_t>(y) * 0xD8163841u;
  h ^= static_cast<std::uint32_t>(z) * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

namespace {

double Fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

// Perlin's 12 cube-edge gradient directions, padded to 16 by repeating four of them so a 4-bit pick is
// uniform enough and needs no division.
constexpr double Gradients[16][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                     {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                     {1, 1, 0},  {-1, 1, 0},  {0, -1, 1}, {0, -1, -1}};

// The remainder of a negative number is negative in C++, so it is shifted up: with period 8, -1
// becomes 7 and 8 becomes 0. A period of zero or less returns the coordinate unchanged.
std::int32_t Wrap(std::int32_t v, std::int32_t period) {
  if (period <= 0) return v;
  const std::int32_t m = v % period;
  return m < 0 ? m + period : m;
}

}  // namespace

double Noise3(double x, double y, double z, std::uint32_t seed, std::int32_t px, std::int32_t py, std::int32_t pz) {
  // Floor, unlike a plain cast, also rounds down below zero: -0.25 lies in cell -1 at offset 0.75,
  // so the field stays continuous across the origin.
  const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy), iz = static_cast<std::int32_t>(fz);
  const std::int32_t xs[2] = {Wrap(ix, px), Wrap(ix + 1, px)};
  const std::int32_t ys[2] = {Wrap(iy, py), Wrap(iy + 1, py)};
  const std::int32_t zs[2] = {Wrap(iz, pz), Wrap(iz + 1, pz)};
  const double dx = x - fx, dy = y - fy, dz = z - fz;
  double corner[8];
  for (int c = 0; c < 8; ++c) {
    const int ox = c & 1, oy = (c >> 1) & 1, oz = (c >> 2) & 1;
    // The top four bits of the hash pick one of the 16 gradients. Bits 0, 1 and 2 of c select the
    // far side in x, y and z, the order in which the blends below pair the corners.
    const double* g = Gradients[Hash(xs[ox], ys[oy], zs[oz], seed) >> 28];
    corner[c] = g[0] * (dx - ox) + g[1] * (dy - oy) + g[2] * (dz - oz);
  }
  const double u = Fade(dx), v = Fade(dy), w = Fade(dz);
  const double x00 = corner[0] + (corner[1] - corner[0]) * u;
  const double x10 = corner[2] + (corner[3] - corner[2]) * u;
  const double x01 = corner[4] + (corner[5] - corner[4]) * u;
  const double x11 = corner[6] + (corner[7] - corner[6]) * u;
  const double y0 = x00 + (x10 - x00) * v;
  const double y1 = x01 + (x11 - x01) * v;
  return y0 + (y1 - y0) * w;
}

double Fbm3(double x, double y, double z, int octaves, std::uint32_t seed, std::int32_t px, std::int32_t py,
            std::int32_t pz) {
  double sum = 0.0, weight = 1.0, total = 0.0, scale = 1.0;
  for (int o = 0; o < octaves; ++o) {
    // Each octave gets its own seed so that the layers are unrelated. Periods grow with the
    // frequency, so a period of 4 becomes 4, 8, 16 and the sum still repeats every 4 input units.
    sum += weight * Noise3(x * scale, y * scale, z * scale, seed + static_cast<std::uint32_t>(o) * 131u,
                           px * static_cast<std::int32_t>(scale), py * static_cast<std::int32_t>(scale),
                           pz * static_cast<std::int32_t>(scale));
    total += weight;
    weight *= 0.5;
    scale *= 2.0;
  }
  // Dividing by the summed weights keeps the range independent of the octave count, which must be
  // at least 1 or this is 0 / 0.
  return sum / total;
}

double Ridged3(double x, double y, double z, int octaves, std::uint32_t seed) {
  double sum = 0.0, weight = 1.0, total = 0.0, scale = 1.0;
  for (int o = 0; o < octaves; ++o) {
    // Noise crossing zero gives the peak value 1, and squaring narrows the ridge around it.
    const double n = 1.0 - std::fabs(Noise3(x * scale, y * scale, z * scale, seed + 977u * o));
    sum += weight * n * n;
    total += weight;
    weight *= 0.5;
    scale *= 2.0;
  }
  return sum / total;
}

}  // namespace default_scene

#pragma once
// Deterministic pseudo-random numbers and lattice noise for the generated meshes and images.
//
// Gradient noise after Perlin, "Improving Noise" (SIGGRAPH 2002): a pseudo-random gradient at each
// integer lattice point, blended with the quintic fade 6t^5 - 15t^4 + 10t^3. Gradients come from an
// integer hash of the lattice point and a seed (no permutation table), so any number of independent
// fields exist and a period can be imposed by wrapping the lattice coordinates, which makes textures
// tile. Fractal sums (fBm) add octaves at doubling frequency and halving weight.

#include <cstdint>

namespace default_scene {

// SplitMix64-style generator: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // Uniform in [0, 1).
  double Uniform();
  // Uniform in [lo, hi).
  double Range(double lo, double hi);
  // Uniform integer in [0, n).
  std::uint32_t Below(std::uint32_t n);

 private:
  std::uint64_t state_;
};

std::uint32_t Hash(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed);

// Gradient noise in about [-1, 1]. A period of 0 on an axis leaves that axis unbounded; a positive
// period makes the field repeat every `period` units along it.
double Noise3(double x, double y, double z, std::uint32_t seed, std::int32_t periodX = 0, std::int32_t periodY = 0,
              std::int32_t periodZ = 0);

// Sum of `octaves` octaves of Noise3, normalised to about [-1, 1]. Periods double with the frequency.
double Fbm3(double x, double y, double z, int octaves, std::uint32_t seed, std::int32_t periodX = 0,
            std::int32_t periodY = 0, std::int32_t periodZ = 0);

// 1 - |noise| summed over octaves, squared: sharp ridges, about [0, 1].
double Ridged3(double x, double y, double z, int octaves, std::uint32_t seed);

}  // namespace default_scene

/*
 * Computes the scene's surface pictures texel by texel from noise, hashes and simple geometry. The
 * gas giant is evaluated on directions of the unit sphere, so its map closes around the seam and
 * at the poles. The rock, hull and window pictures pass their noise a period equal to the number
 * of noise units across the picture, which makes them tile. The painters share no changing state,
 * and their noise seeds are constants except in RockImage, where the caller supplies one.
 */
#include "tools/default_scene/textures.h"

#include <cmath>

#include "tools/default_scene/det_math.h"
#include "tools/default_scene/mesh_draft.h"
#include "tools/default_scene/noise.h"

namespace default_scene {

namespace {

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) { return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)}; }
Rgb Scale(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }

// Piecewise-linear palette over [0, 1], stops evenly spaced, t wrapped into range.
Rgb Palette(const Rgb* stops, int count, double t) {
  // Values outside the range wrap, so -0.25 becomes 0.75. With 8 stops, t = 0.5 gives x = 3.5, an
  // even mix of stops 3 and 4.
  t -= std::floor(t);
  const double x = t * (count - 1);
  const int i = static_cast<int>(x);
  // A tiny negative t can round up to exactly 1 after wrapping; this keeps stops[i + 1] within the
  // array.
  if (i >= count - 1) return stops[count - 1];
  return Mix(stops[i], stops[i + 1], x - i);
}

// Direction on the unit sphere of texel (x, y) of a latitude-longitude map, as the sphere meshes map it.
Vec3 MapDirection(int x, int y, int width, int height) {
  // Half a texel is added to sample centres, so no row falls exactly on a pole.
  const double phi = 2.0 * Pi * (x + 0.5) / width;
  const double theta = Pi * (y + 0.5) / height;
  return {Sin(theta) * Cos(phi), Cos(theta), Sin(theta) * Sin(phi)};
}

}  // namespace

Image GasGiantImage(int width, int height) {
  // The first and last stops are equal, so the colour does not jump where Palette wraps.
  static const Rgb bands[] = {{0.93, 0.86, 0.72}, {0.80, 0.62, 0.44}, {0.95, 0.90, 0.80}, {0.66, 0.45, 0.30},
                              {0.88, 0.76, 0.58}, {0.74, 0.56, 0.42}, {0.97, 0.93, 0.85}, {0.93, 0.86, 0.72}};
  const Vec3 storm = Normalize({0.55, -0.38, -0.74});
  Image img(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Vec3 d = MapDirection(x, y, width, height);
      // Latitude bands bent by turbulence stretched along the direction of rotation.
      const double swirl = Fbm3(d.x * 3.0, d.y * 9.0, d.z * 3.0, 5, 11u);
      // The much higher frequency along y flattens the noise into thin streaks that follow the
      // latitude.
      const double fine = Fbm3(d.x * 12.0, d.y * 40.0, d.z * 12.0, 2, 12u);
      double t = d.y * 2.2 + 0.18 * swirl + 0.03 * fine;
      // From pole to pole d.y * 2.2 covers 4.4, which halves to 2.2 passes through the palette
      // before turbulence is added.
      Rgb c = Palette(bands, 8, t * 0.5 + 0.5);
      // The storm: an oval vortex with a darker rim.
      const Vec3 o = d - storm;
      // e is 1 on the edge of the oval, about 0.27 from the centre sideways and 0.13 vertically.
      const double e = (o.x * o.x + o.z * o.z) * 14.0 + o.y * o.y * 60.0;
      if (e < 1.6) {
        const double core = 1.0 - SmoothStep(0.0, 1.0, e);
        // The rim rises from e = 0.7, peaks at 1 and is back to zero at 1.6, so the cutoff above
        // leaves no visible edge.
        const double rim = SmoothStep(0.7, 1.0, e) * (1.0 - SmoothStep(1.0, 1.6, e));
        c = Mix(c, Rgb{0.78, 0.36, 0.22}, core * (0.8 + 0.2 * fine));
        c = Scale(c, 1.0 - 0.25 * rim);
      }
      const double shade = 0.92 + 0.08 * Noise3(d.x * 25.0, d.y * 25.0, d.z * 25.0, 13u);
      img.Set(x, y, c.r * shade, c.g * shade, c.b * shade);
    }
  }
  return img;
}

Image PlanetRingImage(int width, int height) {
  Image img(width, height);
  // Density depends on u alone and is worked out once per column; y adds nothing but grain.
  for (int x = 0; x < width; ++x) {
    const double u = (x + 0.5) / width;
    // Ringlets of varying density, a wide gap two thirds out, fading at both edges.
    double density = 0.55 + 0.35 * Fbm3(u * 40.0, 0.5, 0.5, 4, 21u) + 0.1 * Noise3(u * 180.0, 0.5, 0.5, 22u);
    // Between u = 0.63 and 0.68 both steps are complete and 15% of the density remains.
    density *= 1.0 - 0.85 * SmoothStep(0.60, 0.63, u) * (1.0 - SmoothStep(0.68, 0.71, u));
    // The edge factor runs from 0.2 to 1, so the borders darken without going to zero density.
    density *= SmoothStep(0.0, 0.08, u) * (1.0 - SmoothStep(0.9, 1.0, u)) * 0.8 + 0.2;
    const Rgb c = Mix(Rgb{0.35, 0.30, 0.26}, Rgb{0.92, 0.84, 0.70}, Clamp(density, 0.0, 1.0));
    for (int y = 0; y < height; ++y) {
      const double grain = 0.96 + 0.04 * Noise3(u * 60.0, y * 0.7, 3.5, 23u);
      img.Set(x, y, c.r * grain, c.g * grain, c.b * grain);
    }
  }
  return img;
}

Image RockImage(int size, std::uint32_t seed) {
  Image img(size, size);
  // Craters as dark bowls with bright rims, placed on the torus of the tile so they wrap.
  struct Crater {
    double x, y, r;
  };
  Random rnd(seed);
  Crater craters[60];
  // Braces fix the order of the draws. Multiplying two of them favours small craters, with radii
  // between 0.01 and 0.06 of the tile.
  for (Crater& c : craters) c = {rnd.Uniform(), rnd.Uniform(), 0.01 + 0.05 * rnd.Uniform() * rnd.Uniform()};
  const int period = 6;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) / size, v = (y + 0.5) / size;
      const double n = Fbm3(u * period, v * period, 0.3, 5, seed, period, period, 0);
      const double m = Fbm3(u * period * 2, v * period * 2, 7.1, 2, seed + 5u, period * 2, period * 2, 0);
      double light = 0.50 + 0.30 * n + 0.12 * m;
      for (const Crater& c : craters) {
        double dx = u - c.x, dy = v - c.y;
        // Takes the shorter way round the tile: a distance of 0.9 becomes -0.1, so a crater cut by
        // one edge continues at the opposite one.
        dx -= std::floor(dx + 0.5);
        dy -= std::floor(dy + 0.5);
        const double d = std::sqrt(dx * dx + dy * dy) / c.r;
        // Distance is in crater radii: the bowl is darkest at the centre, with 0.22 taken off, and
        // the rim is brightest at d = 1, fading out by 1.3.
        if (d < 1.0)
          light -= 0.22 * (1.0 - d * d);
        else if (d < 1.3)
          light += 0.12 * (1.0 - (d - 1.0) / 0.3);
      }
      const double tint = 0.5 + 0.5 * Fbm3(u * 3, v * 3, 2.2, 2, seed + 9u, 3, 3, 0);
      const Rgb c = Mix(Rgb{0.50, 0.47, 0.44}, Rgb{0.56, 0.45, 0.36}, tint);
      img.Set(x, y, c.r * light * 1.4, c.g * light * 1.4, c.b * light * 1.4);
    }
  }
  return img;
}

Image HullImage(int size) {
  Image img(size, size);
  const int panels = 8;
  const double cell = static_cast<double>(size) / panels;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int px = static_cast<int>(x / cell), py = static_cast<int>(y / cell);
      // Every other row of panels is split in two, as plating is laid.
      const bool split = (py % 2) == 1;
      // The two halves of a split panel hash differently and so get their own tone.
      const int sub = split ? static_cast<int>((x - px * cell) / (cell / 2)) : 0;
      const std::uint32_t h = Hash(px, py, sub, 41u);
      // The low byte sets the tone, from 0.62 to 0.78, and the bits above it choose the hatches,
      // so the two do not go together.
      double tone = 0.62 + 0.16 * ((h & 0xFF) / 255.0);
      const double fx = x - px * cell, fy = y - py * cell;
      // Distance in texels to the nearest panel edge. For a cell of 32, texels 0 and 31 both give
      // 0, so adjoining panels form a dark line two texels wide.
      const double seam = std::fmin(std::fmin(fx, cell - 1 - fx), std::fmin(fy, cell - 1 - fy));
      double sx = fx;
      if (split) sx = std::fmod(fx, cell / 2);
      // Unsplit panels get the whole cell size as their distance, large enough to leave the seam
      // tests to the outer edges.
      const double splitSeam = split ? std::fmin(sx, cell / 2 - 1 - sx) : cell;
      if (seam < 1.0 || splitSeam < 1.0)
        tone *= 0.45;
      else if (seam < 2.0 || splitSeam < 2.0)
        tone *= 0.85;
      // Rivets along the panel edges.
      const double rx = std::fmod(fx, 8.0) - 4.0;
      if (seam >= 3.0 && seam < 5.0 && rx * rx < 2.5) tone *= 0.8;
      // Hatches on a few panels.
      if ((h >> 8) % 7 == 0 && fx > cell * 0.25 && fx < cell * 0.75 && fy > cell * 0.3 && fy < cell * 0.7) {
        tone *= (fx < cell * 0.27 || fx > cell * 0.73 || fy < cell * 0.32 || fy > cell * 0.68) ? 0.6 : 0.9;
      }
      const double grime = 0.9 + 0.1 * Fbm3(x * 8.0 / size, y * 8.0 / size, 0.5, 4, 42u, 8, 8, 0);
      const double t = tone * grime;
      img.Set(x, y, t * 0.97, t * 0.98, t);
    }
  }
  return img;
}

Image WindowsImage(int width, int height) {
  Image img(width, height);
  const int columns = 32;  // windows around per tile
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = (x + 0.5) / width, v = (y + 0.5) / height;
      const double grime = 0.88 + 0.12 * Fbm3(u * 16, v * 4, 1.5, 3, 51u, 16, 4, 0);
      double r = 0.55 * grime, g = 0.56 * grime, b = 0.58 * grime;
      // Two rows of windows around the outer wall of the ring, a dark stripe between decks.
      const double cu = u * columns - std::floor(u * columns);
      const int col = static_cast<int>(u * columns);
      for (int row = 0; row < 2; ++row) {
        const double v0 = row == 0 ? 0.36 : 0.56, v1 = v0 + 0.08;
        if (v >= v0 && v < v1 && cu > 0.2 && cu < 0.8) {
          const std::uint32_t h = Hash(col, row, 0, 52u);
          // Three of the four values of the low two bits mean lit. Bits 4 to 6 then vary the green
          // from 0.86 to 0.96, so lit windows differ slightly in warmth.
          const bool lit = (h & 3u) != 0;
          r = lit ? 1.0 : 0.10;
          g = lit ? 0.86 + 0.1 * ((h >> 4 & 7u) / 7.0) : 0.12;
          b = lit ? 0.55 : 0.16;
        }
      }
      if (v > 0.49 && v < 0.51) r *= 0.5, g *= 0.5, b *= 0.5;
      img.Set(x, y, r, g, b);
    }
  }
  return img;
}

Image SolarPanelImage(int size) {
  Image img(size, size);
  const int cells = 8;
  const double cell = static_cast<double>(size) / cells;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double fx = std::fmod(x, cell), fy = std::fmod(y, cell);
      // The gap lies on two sides of a cell only; the next cell, or the next tile, supplies the
      // other two.
      const bool gap = fx < 2 || fy < 2;
      // Eight lines per cell. The first falls inside the gap, which is tested first and hides it,
      // so seven show when the cell is 32 texels.
      const bool finger = std::fmod(fy, cell / 8) < 1.0;
      const std::uint32_t h = Hash(static_cast<int>(x / cell), static_cast<int>(y / cell), 0, 61u);
      const double tone = 0.85 + 0.15 * ((h & 0xFF) / 255.0);
      if (gap) {
        img.Set(x, y, 0.75, 0.76, 0.80);
      } else if (finger) {
        img.Set(x, y, 0.30 * tone, 0.36 * tone, 0.55 * tone);
      } else {
        img.Set(x, y, 0.08 * tone, 0.13 * tone, 0.38 * tone);
      }
    }
  }
  return img;
}

}  // namespace default_scene

/*
 * Paints the six cube faces by turning each texel into a direction from the cube's centre and
 * colouring that direction. For each face the smooth background is sampled on a coarse grid,
 * blended up to full size together with the sun's glow, and then the stars are added on top. The
 * stars must come last because the first pass sets texels outright. One star list serves all the
 * faces, so a star near an edge lands consistently on both sides of it.
 */
#include "tools/default_scene/skybox_images.h"

#include <cmath>

#include "tools/default_scene/det_math.h"
#include "tools/default_scene/noise.h"

namespace default_scene {

// Corners 0 to 1 give a face's u direction and corners 0 to 3 its v direction. SkyboxImages relies
// on this order and on each face lying 10 units from the centre.
const std::array<SkyFace, SkyboxFaces>& SkyFaces() {
  static const std::array<SkyFace, SkyboxFaces> faces = {{
      {{{-10, 10, 10}, {10, 10, 10}, {10, -10, 10}, {-10, -10, 10}}},
      {{{10, 10, -10}, {-10, 10, -10}, {-10, -10, -10}, {10, -10, -10}}},
      {{{-10, 10, -10}, {-10, 10, 10}, {-10, -10, 10}, {-10, -10, -10}}},
      {{{10, 10, 10}, {10, 10, -10}, {10, -10, -10}, {10, -10, 10}}},
      {{{-10, 10, -10}, {10, 10, -10}, {10, 10, 10}, {-10, 10, 10}}},
      {{{-10, -10, 10}, {10, -10, 10}, {10, -10, -10}, {-10, -10, -10}}},
  }};
  return faces;
}

namespace {

struct Star {
  Vec3 direction;
  double brightness;  // peak added intensity
  double radius;      // splat radius in texels
  double r, g, b;     // tint
};

std::vector<Star> MakeStars(int count) {
  // The seed is fixed and the draws are taken in a set order, so an extra draw inside the loop
  // would move all the stars after it.
  Random rnd(0x5747A125ull);
  std::vector<Star> stars;
  stars.reserve(count);
  for (int i = 0; i < count; ++i) {
    // Uniform on the sphere: uniform height, uniform angle.
    const double y = rnd.Range(-1.0, 1.0);
    const double phi = rnd.Range(0.0, 2.0 * Pi);
    const double ring = std::sqrt(1.0 - y * y);
    Star s;
    s.direction = {ring * Cos(phi), y, ring * Sin(phi)};
    // Many faint stars, few bright ones.
    const double m = rnd.Uniform();
    // The fourth power holds most stars near the minimum: m = 0.5 gives a brightness of about 0.30
    // and a radius of 1.1, while m near 1 approaches 1.0 and 2.5.
    s.brightness = 0.25 + 0.75 * m * m * m * m;
    s.radius = 0.9 + 1.6 * m * m * m;
    const double temperature = rnd.Uniform();
    // The lowest 30% of draws are bluish, the top 15% orange and the rest nearly white.
    s.r = temperature < 0.3 ? 0.75 : (temperature > 0.85 ? 1.0 : 0.95);
    s.g = temperature > 0.85 ? 0.82 : 0.92;
    s.b = temperature < 0.3 ? 1.0 : (temperature > 0.85 ? 0.62 : 0.95);
    stars.push_back(s);
  }
  return stars;
}

constexpr int BackgroundStep = 4;

// Background colour of a direction: nebula and galaxy band.
void Background(Vec3 d, double* r, double* g, double* b) {
  const Vec3 bandNormal = Normalize({0.3, 0.85, -0.42});
  // This is the sine of the angle between d and the plane of the band, so the band fades out about
  // 20 degrees either side of that plane.
  const double across = Dot(d, bandNormal);
  const double band = 1.0 - SmoothStep(0.0, 0.35, std::fabs(across));
  const double dust = Fbm3(d.x * 3.0 + 4.0, d.y * 3.0, d.z * 3.0, 5, 71u);
  const double cloud = Clamp(0.5 + 0.9 * Fbm3(d.x * 1.6, d.y * 1.6 + 2.0, d.z * 1.6, 5, 72u), 0.0, 1.0);
  const double glowBand = band * Clamp(0.55 + 0.8 * dust, 0.0, 1.0);
  // Cubing suppresses middling values, 0.5 dropping to 0.125, which leaves separate clouds rather
  // than an even haze.
  const double nebula = IntPow(cloud, 3);
  *r = 0.010 + 0.11 * glowBand + 0.09 * nebula;
  *g = 0.010 + 0.09 * glowBand + 0.03 * nebula;
  *b = 0.022 + 0.12 * glowBand + 0.14 * nebula;
}

// Brightness of the sun's disc and halo seen in direction d.
double SunGlow(Vec3 d, Vec3 towardSun) {
  const double c = Dot(d, towardSun);
  // Both exponents are even, so without this test a second glow would appear opposite the sun.
  // Both vectors must have unit length. The centre gets 1.85, and 5 degrees away about 0.33 is
  // left, nearly all from the wide halo.
  if (c <= 0.0) return 0.0;
  return IntPow(c, 60) * 0.35 + IntPow(c, 900) * 1.5;
}

}  // namespace

std::array<Image, SkyboxFaces> SkyboxImages(int size, Vec3 towardSun) {
  std::array<Image, SkyboxFaces> images = {Image(size, size), Image(size, size), Image(size, size),
                                           Image(size, size), Image(size, size), Image(size, size)};
  const std::vector<Star> stars = MakeStars(5200);
  for (int k = 0; k < SkyboxFaces; ++k) {
    const SkyFace& face = SkyFaces()[k];
    const Vec3 origin = face.corner[0];
    const Vec3 du = face.corner[1] - face.corner[0], dv = face.corner[3] - face.corner[0];
    const Vec3 normal = Normalize(origin + du * 0.5 + dv * 0.5);
    Image& img = images[k];
    // The nebula and the galaxy band are smooth: take them on a coarse grid (texel centres of every
    // BackgroundStep-th texel, edges included) and blend between; the sun's glow is sharp and per texel.
    const int cells = size / BackgroundStep;
    std::vector<double> coarse(static_cast<std::size_t>(cells + 1) * (cells + 1) * 3);
    for (int j = 0; j <= cells; ++j) {
      for (int i = 0; i <= cells; ++i) {
        const Vec3 p = origin + du * (static_cast<double>(i) / cells) + dv * (static_cast<double>(j) / cells);
        double* c = &coarse[(static_cast<std::size_t>(j) * (cells + 1) + i) * 3];
        Background(Normalize(p), &c[0], &c[1], &c[2]);
      }
    }
    for (int y = 0; y < size; ++y) {
      // Grid points sit on texel borders, hence the half texel: texel 5 lies at 1.375, that is
      // 0.375 of the way from point 1 to point 2.
      const double gy = (y + 0.5) / BackgroundStep;
      // Holding the cell at cells - 1 or below keeps the j + 1 row read by the blend inside the
      // grid.
      const int j = static_cast<int>(gy) < cells ? static_cast<int>(gy) : cells - 1;
      const double ty = gy - j;
      for (int x = 0; x < size; ++x) {
        const double gx = (x + 0.5) / BackgroundStep;
        const int i = static_cast<int>(gx) < cells ? static_cast<int>(gx) : cells - 1;
        const double tx = gx - i;
        double rgb[3];
        for (int ch = 0; ch < 3; ++ch) {
          auto at = [&](int a, int b) { return coarse[(static_cast<std::size_t>(b) * (cells + 1) + a) * 3 + ch]; };
          rgb[ch] = Lerp(Lerp(at(i, j), at(i + 1, j), tx), Lerp(at(i, j + 1), at(i + 1, j + 1), tx), ty);
        }
        const Vec3 p = origin + du * ((x + 0.5) / size) + dv * ((y + 0.5) / size);
        const double halo = SunGlow(Normalize(p), towardSun);
        img.Set(x, y, rgb[0] + halo, rgb[1] + halo * 0.93, rgb[2] + halo * 0.78);
      }
    }
    // Stars: project each onto the face plane; those landing within a splat of the face draw on it,
    // so a star on an edge shows on both faces.
    for (const Star& s : stars) {
      const double facing = Dot(s.direction, normal);
      // A cube corner seen from the centre has a facing of about 0.58, so stars that can touch the
      // face pass. The test also drops those behind the face and keeps the division below away
      // from zero.
      if (facing <= 0.3) continue;
      // Stretches the direction until it meets the face plane 10 units away: a facing of 0.5
      // scales it by 20.
      const Vec3 q = s.direction * (10.0 / facing);
      const double u = Dot(q - origin, du) / Dot(du, du), v = Dot(q - origin, dv) / Dot(dv, dv);
      // Texel centres lie at whole numbers here, so u = 0.5 on 1024 texels gives 511.5, midway
      // between texels 511 and 512.
      const double cx = u * size - 0.5, cy = v * size - 0.5;
      const int reach = static_cast<int>(s.radius) + 1;
      if (cx < -reach || cy < -reach || cx > size + reach || cy > size + reach) continue;
      for (int y = static_cast<int>(std::floor(cy)) - reach; y <= static_cast<int>(std::floor(cy)) + reach + 1; ++y) {
        for (int x = static_cast<int>(std::floor(cx)) - reach; x <= static_cast<int>(std::floor(cx)) + reach + 1; ++x) {
          if (x < 0 || y < 0 || x >= size || y >= size) continue;
          const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (s.radius * s.radius);
          if (d2 >= 1.0) continue;
          // The weight falls smoothly to zero at the splat's radius; half way out d2 is 0.25 and
          // 0.56 of the brightness is left.
          const double w = (1.0 - d2) * (1.0 - d2) * s.brightness;
          img.Add(x, y, w * s.r, w * s.g, w * s.b);
        }
      }
    }
  }
  return images;
}

}  // namespace default_scene

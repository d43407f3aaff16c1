/*
 * Computes in double precision the colour a lit vertex should have, as a pure function of its
 * arguments with no shared state. LightVertex brings the vertex and then each light into camera
 * space, sums the lights' ambient, diffuse and specular contributions separately, and applies the
 * material and the clamp only after the last light. PixelOf then turns that result into the 8-bit
 * values a test compares with a drawn pixel. Matrices follow the row-vector convention throughout:
 * a product applies its left factor first, and translation sits in the fourth row.
 */
#include "tests/gl/render/lighting_reference.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace {

struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(Vec a) { return std::sqrt(Dot(a, a)); }
// A zero vector comes back unchanged instead of dividing by zero. That happens for a point light
// with no Direction, or when the eye and light directions cancel out.
Vec Normalized(Vec a) {
  double l = Length(a);
  return l > 0 ? a * (1.0 / l) : a;
}

// Multiplies the row vector (v, w) by m and drops the fourth component. Points pass w = 1 to pick
// up the translation row; directions pass w = 0 so that they only turn and scale.
Vec RowTimes(const D3DVECTOR& v, double w, const D3DMATRIX& m) {
  return {v.x * m._11 + v.y * m._21 + v.z * m._31 + w * m._41, v.x * m._12 + v.y * m._22 + v.z * m._32 + w * m._42,
          v.x * m._13 + v.y * m._23 + v.z * m._33 + w * m._43};
}

struct Rgb {
  double r = 0, g = 0, b = 0;
};
void AddScaled(Rgb& sum, const D3DCOLORVALUE& c, double s) {
  sum.r += c.r * s;
  sum.g += c.g * s;
  sum.b += c.b * s;
}
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

LitVertex LightVertex(const LightingSetup& setup, const D3DVECTOR& position, const D3DVECTOR& normal) {
  D3DMATRIX worldView = MultiplyMatrices(setup.world, setup.view);
  Vec p = RowTimes(position, 1.0, worldView);
  // Normals go through the inverse transpose: as a row vector, n * transpose(inverse(WV)).
  D3DMATRIX inverse = InvertMatrix(worldView);
  // Each component takes a row of the inverse, not a column, which does the transposing. Under a
  // uniform scale of 2 the inverse holds 0.5, so normals come out half as long unless normalised
  // below.
  Vec n = {normal.x * inverse._11 + normal.y * inverse._12 + normal.z * inverse._13,
           normal.x * inverse._21 + normal.y * inverse._22 + normal.z * inverse._23,
           normal.x * inverse._31 + normal.y * inverse._32 + normal.z * inverse._33};
  if (setup.normalizeNormals) n = Normalized(n);
  // The viewer sits at the camera-space origin, or infinitely far back along -z.
  Vec toEye = setup.localViewer ? Normalized(p * -1.0) : Vec{0, 0, -1};

  Rgb ambient, diffuse, specular;
  for (const D3DLIGHT9& light : setup.lights) {
    Vec toLight;
    double attenuation = 1, spot = 1;
    Vec direction = Normalized(RowTimes(light.Direction, 0.0, setup.view));
    if (light.Type == D3DLIGHT_DIRECTIONAL) {
      toLight = direction * -1.0;
    } else {
      Vec lightPosition = RowTimes(light.Position, 1.0, setup.view);
      double d = Length(lightPosition - p);
      // This skips the light's ambient part as well. A vertex at exactly Range is still lit.
      if (d > light.Range) continue;  // out of range: the light adds nothing
      toLight = Normalized(lightPosition - p);
      double denominator = light.Attenuation0 + light.Attenuation1 * d + light.Attenuation2 * d * d;
      // With all three factors zero the light is left unattenuated. With 0.2, 0.01 and 0.0004 at
      // distance 50 the denominator is 0.2 + 0.5 + 1.0 = 1.7, giving about 0.59.
      attenuation = denominator > 0 ? 1.0 / denominator : 1.0;
      if (light.Type == D3DLIGHT_SPOT) {
        double rho = Dot(toLight * -1.0, direction);
        // Theta and Phi are full cone angles, hence the halving. A larger cosine means nearer the
        // axis, so cosTheta is the inner limit.
        double cosTheta = std::cos(light.Theta / 2.0), cosPhi = std::cos(light.Phi / 2.0);
        if (rho > cosTheta) {
          spot = 1;
        } else if (rho <= cosPhi) {
          spot = 0;
        } else {
          // Here cosPhi < rho <= cosTheta, so the divisor is positive and the base lies in (0, 1].
          // With Theta 0.5 and Phi 1.2 the cosines are 0.969 and 0.825; rho 0.9 gives about 0.52,
          // or 0.14 with Falloff 3.
          spot = std::pow((rho - cosPhi) / (cosTheta - cosPhi), light.Falloff);
        }
      }
    }
    // Added before the facing test, so surfaces turned away still receive the light's ambient.
    AddScaled(ambient, light.Ambient, attenuation * spot);
    double nDotL = Dot(n, toLight);
    if (nDotL <= 0) continue;  // a surface facing away gets neither diffuse nor specular light
    AddScaled(diffuse, light.Diffuse, nDotL * attenuation * spot);
    if (setup.specularEnable) {
      Vec h = Normalized(toEye + toLight);
      double nDotH = std::max(Dot(n, h), 0.0);
      AddScaled(specular, light.Specular, std::pow(nDotH, setup.material.Power) * attenuation * spot);
    }
  }
  const D3DMATERIAL9& m = setup.material;
  // The colour is packed as 0xAARRGGBB: 0x00203040 gives 32, 48 and 64 over 255.
  double ga[3] = {((setup.ambient >> 16) & 0xff) / 255.0, ((setup.ambient >> 8) & 0xff) / 255.0,
                  (setup.ambient & 0xff) / 255.0};
  // Zeroing keeps specular at 0 when the block below is skipped.
  LitVertex lit{};
  // The scene ambient joins the lights' ambient but is not attenuated. Clamping waits until here,
  // so several lights may sum past 1 before a dark material scales them down.
  lit.diffuse[0] = static_cast<float>(Clamp01(m.Emissive.r + m.Ambient.r * (ga[0] + ambient.r) + m.Diffuse.r * diffuse.r));
  lit.diffuse[1] = static_cast<float>(Clamp01(m.Emissive.g + m.Ambient.g * (ga[1] + ambient.g) + m.Diffuse.g * diffuse.g));
  lit.diffuse[2] = static_cast<float>(Clamp01(m.Emissive.b + m.Ambient.b * (ga[2] + ambient.b) + m.Diffuse.b * diffuse.b));
  lit.diffuse[3] = static_cast<float>(Clamp01(m.Diffuse.a));
  if (setup.specularEnable) {
    lit.specular[0] = static_cast<float>(Clamp01(m.Specular.r * specular.r));
    lit.specular[1] = static_cast<float>(Clamp01(m.Specular.g * specular.g));
    lit.specular[2] = static_cast<float>(Clamp01(m.Specular.b * specular.b));
  }
  return lit;
}

void PixelOf(const LitVertex& lit, int rgb[3]) {
  for (int i = 0; i < 3; ++i) {
    // Two clamped terms can still exceed 1, as 0.8 + 0.5 does, so the sum is clamped again. Halves
    // round away from zero: 0.5 gives 127.5, then 128.
    rgb[i] = static_cast<int>(std::lround(Clamp01(lit.diffuse[i] + lit.specular[i]) * 255.0));
  }
}

D3DMATRIX IdentityMatrix() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1;
  return m;
}

D3DMATRIX MultiplyMatrices(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(a.m[i][k]) * b.m[k][j];
      r.m[i][j] = static_cast<float>(sum);
    }
  }
  return r;
}

// Reduces the left half of a 4x8 array to the identity; the same row operations turn the identity
// in the right half into the inverse.
D3DMATRIX InvertMatrix(const D3DMATRIX& source) {
  double a[4][8];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      a[i][j] = source.m[i][j];
      a[i][j + 4] = i == j ? 1 : 0;
    }
  }
  for (int column = 0; column < 4; ++column) {
    int pivot = column;
    for (int row = column + 1; row < 4; ++row) {
      if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) pivot = row;
    }
    assert(std::fabs(a[pivot][column]) > 1e-12 && "test matrices are invertible");
    for (int j = 0; j < 8; ++j) std::swap(a[column][j], a[pivot][j]);
    double scale = 1.0 / a[column][column];
    for (int j = 0; j < 8; ++j) a[column][j] *= scale;
    for (int row = 0; row < 4; ++row) {
      if (row == column) continue;
      // Copied first, because the loop overwrites a[row][column] while later columns still need
      // its old value.
      double factor = a[row][column];
      for (int j = 0; j < 8; ++j) a[row][j] -= factor * a[column][j];
    }
  }
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(a[i][j + 4]);
  }
  return r;
}

D3DVECTOR TransformPoint(const D3DVECTOR& v, const D3DMATRIX& m) {
  Vec r = RowTimes(v, 1.0, m);
  // The divide matters for projective matrices; affine ones give w = 1. The matrix must not send
  // the point to w = 0.
  double w = v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44;
  return {static_cast<float>(r.x / w), static_cast<float>(r.y / w), static_cast<float>(r.z / w)};
}

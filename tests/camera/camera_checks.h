// Shared checks for the camera tests: independent geometry in double precision.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera.h"
#include "tests/platform/d3dx/math/math_expect.h"

constexpr double TestPi = 3.14159265358979323846;

inline double Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

inline D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
  double len = std::sqrt(Dot(v, v));
  return {float(v.x / len), float(v.y / len), float(v.z / len)};
}

// v rotated about the unit direction of axis by degrees (left-handed, as the D3DX rotations),
// by Rodrigues' formula on the vector.
inline D3DXVECTOR3 Rotated(const D3DXVECTOR3& v, const D3DXVECTOR3& axis, double degrees) {
  D3DXVECTOR3 k = Unit(axis);
  double a = degrees * TestPi / 180, c = std::cos(a), s = std::sin(a), kv = Dot(k, v);
  double cx = double(k.y) * v.z - double(k.z) * v.y, cy = double(k.z) * v.x - double(k.x) * v.z,
         cz = double(k.x) * v.y - double(k.y) * v.x;
  return {float(v.x * c + cx * s + k.x * kv * (1 - c)), float(v.y * c + cy * s + k.y * kv * (1 - c)),
          float(v.z * c + cz * s + k.z * kv * (1 - c))};
}

// The camera's axes are unit length, mutually perpendicular and left-handed (right = up x look).
inline void ExpectOrthonormal(const Camera& camera, double tolerance = 1e-5) {
  const D3DXVECTOR3 &r = camera.Right(), &u = camera.Up(), &l = camera.Look();
  EXPECT_NEAR(Dot(r, r), 1, tolerance);
  EXPECT_NEAR(Dot(u, u), 1, tolerance);
  EXPECT_NEAR(Dot(l, l), 1, tolerance);
  EXPECT_NEAR(Dot(r, u), 0, tolerance);
  EXPECT_NEAR(Dot(u, l), 0, tolerance);
  EXPECT_NEAR(Dot(l, r), 0, tolerance);
  D3DXVECTOR3 cross(u.y * l.z - u.z * l.y, u.z * l.x - u.x * l.z, u.x * l.y - u.y * l.x);
  ExpectNear(cross, r, float(tolerance) * 10);
}

// No element is NaN or infinite.
inline void ExpectFinite(const D3DXMATRIX& m) {
  for (UINT r = 0; r < 4; ++r)
    for (UINT c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(m(r, c))) << "element _" << r + 1 << c + 1;
}

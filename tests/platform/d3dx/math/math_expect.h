// Comparisons with a tolerance for the math tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "platform/d3dx/math/d3dx_math.h"

inline void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void ExpectNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f) {
  for (UINT r = 0; r < 4; ++r)
    for (UINT c = 0; c < 4; ++c)
      EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "element _" << r + 1 << c + 1;
}

// Readable failure messages (the types convert to float*, which gtest would print as an address).
inline void PrintTo(const D3DXVECTOR3& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const D3DXMATRIX& m, std::ostream* os) {
  for (UINT r = 0; r < 4; ++r)
    *os << (r ? " | " : "[") << m(r, 0) << " " << m(r, 1) << " " << m(r, 2) << " " << m(r, 3);
  *os << "]";
}

/*
 * Checks the D3DX three-component vector functions and operators with values worked out by hand.
 * Besides plain results it covers the edge cases that callers lean on: zero and tiny lengths, a w
 * of 0, and an output that is also an input. Each test builds its own vectors, so none depends on
 * another.
 */
#include <cmath>

#include "tests/platform/d3dx/math/math_expect.h"

namespace {

TEST(Vec3Normalize, GivesUnitVectorsAndKeepsZeroExactlyZero) {
  struct Case {
    D3DXVECTOR3 in, out;
  } cases[] = {
      {{3, 4, 0}, {0.6f, 0.8f, 0}},
      {{0, 0, -7}, {0, 0, -1}},
      {{1, 1, 1}, {0.57735027f, 0.57735027f, 0.57735027f}},
      {{1e-20f, 0, 0}, {1, 0, 0}},  // tiny but not zero still normalises
  };
  // The 1e-20 case squares to 1e-40, below the smallest normal float of about 1.18e-38, so a
  // length computed carelessly in float could lose precision or become zero.
  for (const Case& c : cases) {
    D3DXVECTOR3 out;
    EXPECT_EQ(D3DXVec3Normalize(&out, &c.in), &out);
    ExpectNear(out, c.out);
  }
  // The output starts at 5 so that a zero afterwards proves it was written.
  D3DXVECTOR3 zero(0, 0, 0), out(5, 5, 5);
  D3DXVec3Normalize(&out, &zero);
  EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));  // exact, no NaN
  // Equality treats -0 and 0 as the same value, so the sign bit is checked separately.
  EXPECT_FALSE(std::signbit(out.x) || std::isnan(out.y));
}

TEST(Vec3Normalize, OutMayAliasInput) {
  D3DXVECTOR3 v(0, -2, 0);
  D3DXVec3Normalize(&v, &v);
  EXPECT_EQ(v, D3DXVECTOR3(0, -1, 0));
}

TEST(Vec3Products, LengthDotCrossKnownValues) {
  struct Case {
    D3DXVECTOR3 a, b;
    float dot;
    D3DXVECTOR3 cross;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, 0, {0, 0, 1}},    {{0, 1, 0}, {0, 0, 1}, 0, {1, 0, 0}},
      {{0, 0, 1}, {1, 0, 0}, 0, {0, 1, 0}},    {{0, 1, 0}, {1, 0, 0}, 0, {0, 0, -1}},
      {{1, 2, 3}, {4, 5, 6}, 32, {-3, 6, -3}}, {{2, 0, 0}, {-3, 0, 0}, -6, {0, 0, 0}},
  };
  // For (1,2,3) and (4,5,6) the dot product is 4 + 10 + 18 = 32, and the cross product starts with
  // 2*6 - 3*5 = -3.
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&c.a, &c.b), c.dot);
    D3DXVECTOR3 out;
    EXPECT_EQ(D3DXVec3Cross(&out, &c.a, &c.b), &out);
    EXPECT_EQ(out, c.cross);
    // In place: the result is computed before out is written.
    D3DXVECTOR3 a = c.a;
    D3DXVec3Cross(&a, &a, &c.b);
    EXPECT_EQ(a, c.cross);
  }
  D3DXVECTOR3 v(2, 3, 6);
  EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 7.0f);
  EXPECT_FLOAT_EQ(D3DXVec3LengthSq(&v), 49.0f);
}

TEST(Vec3Transform, CoordDividesByWAndNormalIgnoresTranslation) {
  D3DXMATRIX move;
  D3DXMatrixTranslation(&move, 10, 20, 30);
  D3DXVECTOR3 p(1, 2, 3), out;
  EXPECT_EQ(D3DXVec3TransformCoord(&out, &p, &move), &out);
  EXPECT_EQ(out, D3DXVECTOR3(11, 22, 33));
  // A normal is a direction, transformed as if its w were 0, so the translation row adds nothing.
  EXPECT_EQ(D3DXVec3TransformNormal(&out, &p, &move), &out);
  EXPECT_EQ(out, D3DXVECTOR3(1, 2, 3));

  // A matrix whose w column is (0, 0, 1, 0) gives w = z: the coordinate is divided by z.
  D3DXMATRIX perspective;
  D3DXMatrixIdentity(&perspective);
  perspective._34 = 1;
  perspective._44 = 0;
  D3DXVECTOR3 q(4, 6, 2);
  D3DXVec3TransformCoord(&out, &q, &perspective);
  ExpectNear(out, {2, 3, 1});
  // w of 0: the zero vector, never infinity.
  D3DXVECTOR3 onEyePlane(4, 6, 0);
  D3DXVec3TransformCoord(&out, &onEyePlane, &perspective);
  EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));

  // In place.
  D3DXVec3TransformCoord(&p, &p, &move);
  EXPECT_EQ(p, D3DXVECTOR3(11, 22, 33));
}

TEST(Vec3Operators, ArithmeticAndEquality) {
  D3DXVECTOR3 a(1, 2, 3), b(4, 6, 8);
  EXPECT_EQ(a + b, D3DXVECTOR3(5, 8, 11));
  EXPECT_EQ(b - a, D3DXVECTOR3(3, 4, 5));
  EXPECT_EQ(a * 2, D3DXVECTOR3(2, 4, 6));
  EXPECT_EQ(2 * a, D3DXVECTOR3(2, 4, 6));
  EXPECT_EQ(b / 2, D3DXVECTOR3(2, 3, 4));
  EXPECT_EQ(-a, D3DXVECTOR3(-1, -2, -3));
  EXPECT_NE(a, b);
  D3DXVECTOR3 c = a;
  c += b;
  c -= a;
  // Adding b and taking a away leaves (4,6,8), which halves to (2,3,4).
  c *= 0.5f;
  EXPECT_EQ(c, D3DXVECTOR3(2, 3, 4));
  EXPECT_EQ(D3DXVECTOR3(), D3DXVECTOR3(0, 0, 0));
  const float raw[3] = {7, 8, 9};
  EXPECT_EQ(D3DXVECTOR3(raw), D3DXVECTOR3(7, 8, 9));
}

}  // namespace

/*
 * Checks the D3DX matrix functions against matrices worked out by hand, known point mappings and a
 * rotation computed separately in double precision. Vectors are rows multiplied from the left, so
 * translation sits in the fourth row and the left factor of a product acts first. Many tests build
 * a matrix and then send points through D3DXVec3TransformCoord or D3DXVec3TransformNormal, so a
 * fault in those shows up here as well. Results that floats hold exactly are compared with
 * EXPECT_EQ, while those involving trigonometry or division go through ExpectNear. The tests share
 * no state and can run in any order.
 */
#include <cmath>

#include "tests/platform/d3dx/math/math_expect.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// D3DXMatrixIdentity returns the pointer it was given; dereferencing it in the return statement
// copies the matrix before the local goes away.
D3DXMATRIX Identity() {
  D3DXMATRIX m;
  return *D3DXMatrixIdentity(&m);
}

// Rodrigues' formula in double precision, worked on the vector rather than through a matrix:
// v' = v cos a + (k x v) sin a + k (k . v)(1 - cos a), k the unit axis.
D3DXVECTOR3 RotateReference(const D3DXVECTOR3& v, D3DXVECTOR3 axis, double angle) {
  // The components are widened before multiplying so the products keep double precision. The axis
  // need not be a unit vector but must not be zero, as its length is the divisor below.
  double len = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
  double kx = axis.x / len, ky = axis.y / len, kz = axis.z / len;
  double c = std::cos(angle), s = std::sin(angle), kv = kx * v.x + ky * v.y + kz * v.z;
  // The cross product k x v, whose order sets the direction of turn. For k = (0,0,1) and v =
  // (1,0,0) it is (0,1,0), so 90 degrees takes x to y, as the D3DXMatrixRotationZ case expects.
  double cx = ky * v.z - kz * v.y, cy = kz * v.x - kx * v.z, cz = kx * v.y - ky * v.x;
  return {float(v.x * c + cx * s + kx * kv * (1 - c)), float(v.y * c + cy * s + ky * kv * (1 - c)),
          float(v.z * c + cz * s + kz * kv * (1 - c))};
}

TEST(Matrix, ElementAccessIsRowThenColumn) {
  D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_EQ(m(0, 1), 2);
  EXPECT_EQ(m(3, 0), 13);  // _41: the translation row
  EXPECT_EQ(m._34, 12);
  // Written through the call operator and read back by member name: both must reach the same
  // element.
  m(2, 3) = 99;
  EXPECT_EQ(m._34, 99);
  EXPECT_EQ(D3DXMATRIX(), D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  D3DXMATRIX identity = Identity();
  EXPECT_TRUE(D3DXMatrixIsIdentity(&identity));
  EXPECT_FALSE(D3DXMatrixIsIdentity(&m));
}

TEST(Matrix, MultiplyAppliesTheLeftMatrixFirst) {
  D3DXMATRIX move, turn, both;
  D3DXMatrixTranslation(&move, 1, 0, 0);
  D3DXMatrixRotationY(&turn, float(Pi / 2));
  // Move then turn: (0,0,0) -> (1,0,0) -> (0,0,-1). Turn then move: (0,0,0) -> (0,0,0) -> (1,0,0).
  D3DXVECTOR3 origin(0, 0, 0), out;
  EXPECT_EQ(D3DXMatrixMultiply(&both, &move, &turn), &both);
  ExpectNear(*D3DXVec3TransformCoord(&out, &origin, &both), {0, 0, -1});
  D3DXMATRIX reversed = turn * move;
  ExpectNear(*D3DXVec3TransformCoord(&out, &origin, &reversed), {1, 0, 0});

  D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  D3DXMATRIX b(2, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 2, 3, 1);
  // The first row is 1*2 + 4*1 = 6, 3*1 + 4*2 = 11, 2*1 + 4*3 = 14 and 4*1 = 4. Neither factor is
  // symmetric, so swapped factors or swapped indices would show.
  D3DXMATRIX expected(6, 11, 14, 4, 18, 23, 30, 8, 30, 35, 46, 12, 42, 47, 62, 16);
  EXPECT_EQ(a * b, expected);
  // The output may be the left factor or, further down, the right one. The product must be
  // complete before it is stored, or later elements would be computed from overwritten ones.
  D3DXMATRIX inPlace = a;
  D3DXMatrixMultiply(&inPlace, &inPlace, &b);
  EXPECT_EQ(inPlace, expected);
  inPlace = b;
  D3DXMatrixMultiply(&inPlace, &a, &inPlace);
  EXPECT_EQ(inPlace, expected);
  EXPECT_EQ(a * Identity(), a);
}

TEST(Matrix, TranslationScalingTranspose) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 3, -4, 5);
  EXPECT_EQ(m, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, -4, 5, 1));
  D3DXMatrixScaling(&m, 2, 3, 4);
  EXPECT_EQ(m, D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1));
  D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  // In place: each pair across the diagonal has to be swapped, as plain copying would lose one of
  // the two values.
  D3DXMatrixTranspose(&a, &a);
  EXPECT_EQ(a, D3DXMATRIX(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
}

TEST(Matrix, BasisRotationsAreLeftHanded) {
  // Left-handed: a positive angle about an axis turns clockwise when looking from the axis' tip.
  struct Case {
    D3DXMATRIX* (*rotate)(D3DXMATRIX*, float);
    D3DXVECTOR3 in, out;
  } cases[] = {
      {D3DXMatrixRotationX, {0, 1, 0}, {0, 0, 1}},
      {D3DXMatrixRotationY, {0, 0, 1}, {1, 0, 0}},
      {D3DXMatrixRotationY, {1, 0, 0}, {0, 0, -1}},
      {D3DXMatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    D3DXMATRIX m;
    D3DXVECTOR3 out;
    c.rotate(&m, float(Pi / 2));
    ExpectNear(*D3DXVec3TransformNormal(&out, &c.in, &m), c.out);
  }
}

TEST(Matrix, RotationAxisMatchesRodriguesForArbitraryAxes) {
  struct Case {
    D3DXVECTOR3 axis;
    float degrees;
  } cases[] = {
      {{1, 0, 0}, 90},     {{0, 1, 0}, -30},           {{0, 0, 1}, 45},   {{1, 1, 1}, 120}, {{0, 5, 0}, 60},
      {{-2, 1, 0.5f}, 17}, {{0.3f, -0.9f, 0.1f}, 359}, {{1, 2, 3}, -200},
  };
  // The three unit vectors read out the rows of the matrix one by one; the last probe mixes all
  // components and is not of unit length.
  const D3DXVECTOR3 probes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1.5f, -2, 0.25f}};
  for (const Case& c : cases) {
    D3DXMATRIX m;
    // Kept in double for the reference and narrowed only for the function under test. Several axes
    // in the table are not unit vectors, so that function has to normalise them itself.
    double radians = c.degrees * Pi / 180;
    EXPECT_EQ(D3DXMatrixRotationAxis(&m, &c.axis, float(radians)), &m);
    for (const D3DXVECTOR3& p : probes) {
      D3DXVECTOR3 out;
      ExpectNear(*D3DXVec3TransformNormal(&out, &p, &m), RotateReference(p, c.axis, radians));
    }
    // A rotation: no translation, w column untouched.
    EXPECT_EQ(m._14, 0);
    EXPECT_EQ(m._24, 0);
    EXPECT_EQ(m._34, 0);
    EXPECT_EQ(m._41, 0);
    EXPECT_EQ(m._44, 1);
  }
  // The (1,1,1) diagonal by 120 degrees cycles the axes x -> y -> z -> x.
  D3DXMATRIX m;
  D3DXVECTOR3 diagonal(1, 1, 1), x(1, 0, 0), out;
  D3DXMatrixRotationAxis(&m, &diagonal, float(2 * Pi / 3));
  ExpectNear(*D3DXVec3TransformNormal(&out, &x, &m), {0, 1, 0});
}

TEST(Matrix, RotationAboutTheZeroAxisIsTheIdentity) {
  D3DXMATRIX m;
  D3DXVECTOR3 zero(0, 0, 0);
  // The angle is not zero, so an identity can only come from the handling of the axis.
  D3DXMatrixRotationAxis(&m, &zero, 1.0f);
  EXPECT_TRUE(D3DXMatrixIsIdentity(&m));
}

TEST(Matrix, PerspectiveFovLHKnownValuesAndDepthRange) {
  D3DXMATRIX m;
  EXPECT_EQ(D3DXMatrixPerspectiveFovLH(&m, float(Pi / 2), 2.0f, 1.0f, 11.0f), &m);
  // With a 90 degree field of view the y scale is 1 / tan(45) = 1, and the aspect of 2 halves it
  // to 0.5 for x. The depth terms are 11 / (11 - 1) = 1.1 and -1 * 1.1 = -1.1.
  ExpectNear(m, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0));

  // The application's projection: 70 degrees, 4:3, planes 1.01 and 5000.
  const float fov = 70 * 0.017453292f, zn = 1.01f, zf = 5000;
  D3DXMatrixPerspectiveFovLH(&m, fov, 640.0f / 480.0f, zn, zf);
  // Half the field of view in radians: 70 * Pi / 360 is 35 degrees.
  double yScale = 1 / std::tan(70 * Pi / 360);
  EXPECT_NEAR(m._22, yScale, 1e-5);
  EXPECT_NEAR(m._11, yScale * 480 / 640, 1e-5);
  struct DepthCase {
    float z, depth;
  } depths[] = {{zn, 0.0f}, {zf, 1.0f}};
  for (const DepthCase& d : depths) {
    D3DXVECTOR3 p(0, 0, d.z), out;
    // TransformCoord divides by w, which this matrix sets to the point's z, so the near plane must
    // land on 0 and the far plane on 1.
    EXPECT_NEAR(D3DXVec3TransformCoord(&out, &p, &m)->z, d.depth, 1e-5);
  }
  // The top edge of the field of view lands on y = 1.
  D3DXVECTOR3 top(0, float(100 * std::tan(70 * Pi / 360)), 100), out;
  EXPECT_NEAR(D3DXVec3TransformCoord(&out, &top, &m)->y, 1.0f, 1e-5);
}

TEST(Matrix, LookAtLHKnownViews) {
  struct Case {
    D3DXVECTOR3 eye, at, up;
    // The columns hold the right, up and view axes, and the fourth row holds minus their dot
    // products with the eye. In the second case the view is (-1,0,0) and up x view gives right =
    // (0,0,1); the last translation term is -(-1 * 5) = 5.
    D3DXMATRIX expected;
  } cases[] = {
      // Behind the origin looking along +z: only the translation row.
      {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1)},
      // On +x looking back along -x: right is +z.
      {{5, 0, 0}, {0, 0, 0}, {0, 1, 0}, D3DXMATRIX(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1)},
      // An up that is not perpendicular to the view still gives an orthonormal frame.
      {{0, 0, 0}, {0, 0, 3}, {0, 1, 1}, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixLookAtLH(&m, &c.eye, &c.at, &c.up), &m);
    ExpectNear(m, c.expected);
  }
}

TEST(Matrix, LookAtLHMovesTheEyeToTheOriginAndTheTargetOntoPlusZ) {
  const D3DXVECTOR3 eyes[] = {{1, 2, 3}, {-40, 7, 0.5f}, {0, 100, -3}};
  const D3DXVECTOR3 targets[] = {{0, 0, 0}, {3, -2, 8}};
  D3DXVECTOR3 up(0, 1, 0);
  for (const D3DXVECTOR3& eye : eyes)
    for (const D3DXVECTOR3& at : targets) {
      D3DXMATRIX m;
      D3DXMatrixLookAtLH(&m, &eye, &at, &up);
      D3DXVECTOR3 out, d = at - eye;
      // The tolerance is wider than the default because the eye coordinates reach 100, where
      // neighbouring floats are already about 8e-6 apart.
      ExpectNear(*D3DXVec3TransformCoord(&out, &eye, &m), {0, 0, 0}, 1e-4f);
      ExpectNear(*D3DXVec3TransformCoord(&out, &at, &m), {0, 0, D3DXVec3Length(&d)}, 1e-4f);
      // The upper 3x3 is a rotation: its columns are orthonormal.
      D3DXMATRIX r = m, t, product;
      // The translation is cleared first; otherwise the product with the transpose could not be
      // the identity even for a perfect rotation.
      r._41 = r._42 = r._43 = 0;
      D3DXMatrixTranspose(&t, &r);
      ExpectNear(*D3DXMatrixMultiply(&product, &r, &t), Identity());
    }
}

// In all three cases up x view is the zero vector. Normalising it by plain division would compute
// 0 / 0 and spread NaN through the matrix.
TEST(Matrix, LookAtLHWithoutAFrameStaysFinite) {
  struct Case {
    D3DXVECTOR3 eye, at, up;
  } cases[] = {
      {{1, 2, 3}, {1, 2, 3}, {0, 1, 0}},  // no view direction
      {{0, 0, 0}, {0, 5, 0}, {0, 1, 0}},  // up along the view
      {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}},  // no up
  };
  for (const Case& c : cases) {
    D3DXMATRIX m;
    D3DXMatrixLookAtLH(&m, &c.eye, &c.at, &c.up);
    for (UINT r = 0; r < 4; ++r)
      for (UINT col = 0; col < 4; ++col) EXPECT_TRUE(std::isfinite(m(r, col)));
    EXPECT_EQ(m._11, 0);  // the right axis cannot be formed
  }
}

TEST(Matrix, InverseUndoesAndSingularIsRefused) {
  D3DXMATRIX turn, scale, move, m, inverse, product;
  D3DXVECTOR3 axis(1, -2, 0.5f);
  D3DXMatrixRotationAxis(&turn, &axis, 0.7f);
  D3DXMatrixScaling(&scale, 2, 3, 4);
  D3DXMatrixTranslation(&move, 5, -6, 7);
  m = scale * turn * move;
  float det = 0;
  ASSERT_EQ(D3DXMatrixInverse(&inverse, &det, &m), &inverse);
  // Rotation and translation leave the determinant alone, so it is the product of the scales, 2 *
  // 3 * 4 = 24.
  EXPECT_NEAR(det, 24, 1e-4);
  ExpectNear(*D3DXMatrixMultiply(&product, &m, &inverse), Identity());

  D3DXMatrixPerspectiveFovLH(&m, 1.0f, 1.5f, 1, 100);
  // The determinant is optional: a null pointer must be accepted. The check below also puts the
  // inverse on the left, the other order from the one above.
  ASSERT_NE(D3DXMatrixInverse(&inverse, nullptr, &m), nullptr);
  ExpectNear(*D3DXMatrixMultiply(&product, &inverse, &m), Identity(), 1e-4f);

  // The second row is twice the first, so the determinant is 0 and no inverse exists.
  D3DXMATRIX singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1);
  D3DXMATRIX untouched(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9), out = untouched;
  EXPECT_EQ(D3DXMatrixInverse(&out, &det, &singular), nullptr);
  // det still held about 24 from the first call, so reading 0 proves it is written even when the
  // inversion is refused, while the output matrix keeps its old contents.
  EXPECT_EQ(det, 0);
  EXPECT_EQ(out, untouched);
}

TEST(Matrix, ArithmeticOperators) {
  D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_EQ(a + a, a * 2);
  EXPECT_EQ(2 * a, a * 2);
  EXPECT_EQ(a - a, D3DXMATRIX());
  // Multiplying and dividing by a power of two is exact in floats, so strict equality holds.
  EXPECT_EQ((a * 4) / 4, a);
  EXPECT_EQ(-a, a * -1);
  D3DXMATRIX b = a;
  b *= Identity();
  EXPECT_EQ(b, a);
  const float raw[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(D3DXMATRIX(raw), a);
}

}  // namespace

// D3DXMATRIX element access and arithmetic operators.
#include <cassert>

#include "platform/d3dx/math/d3dx_math.h"

// Lets matrices be built, indexed, combined and compared as values. Matrix products go through
// D3DXMatrixMultiply; the other binary operators copy the left operand and apply the compound form
// to the copy, so a change to a compound operator reaches them too. Array input is read row by
// row, so element 7 lands in m[1][3].
D3DXMATRIX::D3DXMATRIX(const float* sixteen) : D3DMATRIX{} {
  assert(sixteen != nullptr && "D3DXMATRIX from a null array");
  for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = sixteen[i];
}

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
                       float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44)
    : D3DMATRIX{} {
  _11 = f11, _12 = f12, _13 = f13, _14 = f14;
  _21 = f21, _22 = f22, _23 = f23, _24 = f24;
  _31 = f31, _32 = f32, _33 = f33, _34 = f34;
  _41 = f41, _42 = f42, _43 = f43, _44 = f44;
}

// Indices count from zero while the named elements count from one: (3, 0) is _41. A negative
// argument converts to a large UINT and so fails the same assert.
float& D3DXMATRIX::operator()(UINT row, UINT col) {
  assert(row < 4 && col < 4 && "D3DXMATRIX element out of range");
  return m[row][col];
}

float D3DXMATRIX::operator()(UINT row, UINT col) const {
  assert(row < 4 && col < 4 && "D3DXMATRIX element out of range");
  return m[row][col];
}

// Passes this as both output and left operand, relying on D3DXMatrixMultiply finishing its local
// result before storing it. The other matrix takes effect after this one.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other) {
  D3DXMatrixMultiply(this, this, &other);
  return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& other) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] += other.m[r][c];
  return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& other) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] -= other.m[r][c];
  return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] *= f;
  return *this;
}

// One reciprocal serves all sixteen elements, so results can differ in the last bit from dividing
// each. With f = 0, nonzero elements become infinite and zeros become NaN.
D3DXMATRIX& D3DXMATRIX::operator/=(float f) { return *this *= 1.0f / f; }

D3DXMATRIX D3DXMATRIX::operator-() const { return *this * -1.0f; }

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const {
  D3DXMATRIX r;
  D3DXMatrixMultiply(&r, this, &other);
  return r;
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& other) const {
  D3DXMATRIX r(*this);
  return r += other;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& other) const {
  D3DXMATRIX r(*this);
  return r -= other;
}

D3DXMATRIX D3DXMATRIX::operator*(float f) const {
  D3DXMATRIX r(*this);
  return r *= f;
}

D3DXMATRIX D3DXMATRIX::operator/(float f) const {
  D3DXMATRIX r(*this);
  return r /= f;
}

// Exact comparison: -0 equals 0, and a matrix holding a NaN is unequal even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m[r][c] != other.m[r][c]) return false;
  return true;
}

// Vector and matrix math with the D3DX names and meaning: row vectors multiplied from the left,
// row-major matrices with the translation in the fourth row, left-handed coordinates, 32-bit floats.
//
// Every function takes its inputs by pointer and writes its result through the out pointer, which it
// also returns, so calls nest as in D3DX. The out pointer may alias any input: results are computed
// into a local first. Pointers must not be null (asserted).
//
// Where D3DX would divide by zero we give a finite answer instead, so no NaN or infinity leaks into a
// transform:
//   - D3DXVec3Normalize of the zero vector is the zero vector;
//   - D3DXVec3TransformCoord with a homogeneous w of 0 gives the zero vector;
//   - D3DXMatrixRotationAxis about the zero axis is the identity (no axis, no rotation);
//   - D3DXMatrixLookAtLH without a frame (eye == at, or up along the view) gives zero axes;
//   - D3DXMatrixPerspectiveFovLH asserts aspect != 0 and zn != zf (callers guard, see camera/).
#pragma once

#include "platform/d3d9/d3d9_types.h"

struct D3DXVECTOR3 : public D3DVECTOR {
  // Zero rather than indeterminate: a default-made vector is never garbage.
  constexpr D3DXVECTOR3() : D3DVECTOR{0.0f, 0.0f, 0.0f} {}
  constexpr D3DXVECTOR3(float x_, float y_, float z_) : D3DVECTOR{x_, y_, z_} {}
  constexpr D3DXVECTOR3(const D3DVECTOR& v) : D3DVECTOR{v} {}  // NOLINT: implicit like D3DX
  explicit D3DXVECTOR3(const float* xyz);

  operator float*() { return &x; }
  operator const float*() const { return &x; }

  D3DXVECTOR3& operator+=(const D3DXVECTOR3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  D3DXVECTOR3& operator-=(const D3DXVECTOR3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  D3DXVECTOR3& operator*=(float f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
  }
  D3DXVECTOR3& operator/=(float f) {
    float inv = 1.0f / f;
    x *= inv;
    y *= inv;
    z *= inv;
    return *this;
  }

  D3DXVECTOR3 operator+() const { return *this; }
  D3DXVECTOR3 operator-() const { return {-x, -y, -z}; }
  D3DXVECTOR3 operator+(const D3DXVECTOR3& v) const { return {x + v.x, y + v.y, z + v.z}; }
  D3DXVECTOR3 operator-(const D3DXVECTOR3& v) const { return {x - v.x, y - v.y, z - v.z}; }
  D3DXVECTOR3 operator*(float f) const { return {x * f, y * f, z * f}; }
  D3DXVECTOR3 operator/(float f) const {
    float inv = 1.0f / f;
    return {x * inv, y * inv, z * inv};
  }
  friend D3DXVECTOR3 operator*(float f, const D3DXVECTOR3& v) { return {f * v.x, f * v.y, f * v.z}; }

  bool operator==(const D3DXVECTOR3& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const D3DXVECTOR3& v) const { return !(*this == v); }
};

struct D3DXMATRIX : public D3DMATRIX {
  // Zero rather than indeterminate (D3DX leaves it unset); use D3DXMatrixIdentity for the identity.
  constexpr D3DXMATRIX() : D3DMATRIX{} {}
  constexpr D3DXMATRIX(const D3DMATRIX& m) : D3DMATRIX{m} {}  // NOLINT: implicit like D3DX
  explicit D3DXMATRIX(const float* sixteen);
  D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
             float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44);

  // Element access by zero-based row and column (row 3 holds the translation).
  float& operator()(UINT row, UINT col);
  float operator()(UINT row, UINT col) const;

  operator float*() { return &_11; }
  operator const float*() const { return &_11; }

  D3DXMATRIX& operator*=(const D3DXMATRIX& m);
  D3DXMATRIX& operator+=(const D3DXMATRIX& m);
  D3DXMATRIX& operator-=(const D3DXMATRIX& m);
  D3DXMATRIX& operator*=(float f);
  D3DXMATRIX& operator/=(float f);

  D3DXMATRIX operator+() const { return *this; }
  D3DXMATRIX operator-() const;
  // this * m: applies this first, then m (row vectors).
  D3DXMATRIX operator*(const D3DXMATRIX& m) const;
  D3DXMATRIX operator+(const D3DXMATRIX& m) const;
  D3DXMATRIX operator-(const D3DXMATRIX& m) const;
  D3DXMATRIX operator*(float f) const;
  D3DXMATRIX operator/(float f) const;
  friend D3DXMATRIX operator*(float f, const D3DXMATRIX& m) { return m * f; }

  bool operator==(const D3DXMATRIX& m) const;
  bool operator!=(const D3DXMATRIX& m) const { return !(*this == m); }
};

// ---- Vectors ---------------------------------------------------------------------------------------
float D3DXVec3Length(const D3DXVECTOR3* v);
float D3DXVec3LengthSq(const D3DXVECTOR3* v);
float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s);
// Unit vector in the direction of v; the zero vector stays zero.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);
// (x, y, z, 1) * m, divided by the resulting w (a w of 0 gives the zero vector).
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// (x, y, z, 0) * m: directions and normals, no translation.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);

// ---- Matrices --------------------------------------------------------------------------------------
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m);
// out = a * b: a transform that applies a first, then b.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);
// The inverse of m, or null (out untouched) when m is singular. determinant may be null.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz);
// Rotations by angle radians, clockwise when looking along the axis towards the origin (left-handed).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
// Rotation about an arbitrary axis through the origin; the axis need not be unit length.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle);
// Left-handed perspective projection: fovy is the vertical field of view in radians, aspect is width /
// height; depth maps zn to 0 and zf to 1.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf);
// Left-handed view matrix of an eye at eye looking at at, with up the rough up direction. Columns 1 to 3
// are the right, up and look axes; row 4 moves the eye to the origin. Without a frame (eye == at, or up
// along the view direction) the axes that cannot be formed come out as zero, never NaN.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);

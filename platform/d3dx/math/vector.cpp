// Three-component vector operations with D3DX semantics (32-bit float arithmetic throughout).
#include <cassert>
#include <cmath>

#include "platform/d3dx/math/d3dx_math.h"

// Computes lengths, products, unit vectors and matrix transforms of three-component vectors. The
// cross product, normalising and the transforms finish reading their inputs before storing, so the
// output may be an input, as when D3DXMatrixLookAtLH normalises in place. Normalising takes its
// length from the squared length, so the range limits of that sum carry over. Points and
// directions have separate transforms: only the one for points applies row 4 and divides by w.
D3DXVECTOR3::D3DXVECTOR3(const float* xyz) : D3DVECTOR{} {
  assert(xyz != nullptr && "D3DXVECTOR3 from a null array");
  x = xyz[0];
  y = xyz[1];
  z = xyz[2];
}

// Enough for comparing distances without a square root. Squaring narrows the range: components
// above roughly 1.8e19 overflow to infinity.
float D3DXVec3LengthSq(const D3DXVECTOR3* v) {
  assert(v != nullptr && "D3DXVec3LengthSq: null vector");
  return v->x * v->x + v->y * v->y + v->z * v->z;
}

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3LengthSq(v)); }

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  assert(a != nullptr && b != nullptr && "D3DXVec3Dot: null vector");
  return a->x * b->x + a->y * b->y + a->z * b->z;
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  assert(out != nullptr && a != nullptr && b != nullptr && "D3DXVec3Cross: null vector");
  // Swapping a and b negates the result; X cross Y gives Z.
  D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
  *out = r;
  return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  assert(out != nullptr && a != nullptr && b != nullptr && "D3DXVec3Add: null vector");
  *out = *a + *b;
  return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  assert(out != nullptr && a != nullptr && b != nullptr && "D3DXVec3Subtract: null vector");
  *out = *a - *b;
  return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s) {
  assert(out != nullptr && v != nullptr && "D3DXVec3Scale: null vector");
  *out = *v * s;
  return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  assert(out != nullptr && v != nullptr && "D3DXVec3Normalize: null vector");
  float length = D3DXVec3Length(v);
  // The player's friction step normalises a zero velocity every frame it stands still: zero must stay
  // exactly zero, not become NaN.
  if (length == 0.0f) {
    *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return out;
  }
  // (3, 4, 0) has length 5, so inv is 0.2 and the result (0.6, 0.8, 0). If the length overflowed
  // to infinity, inv is 0 and finite components come out as zero.
  float inv = 1.0f / length;
  *out = D3DXVECTOR3(v->x * inv, v->y * inv, v->z * inv);
  return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  assert(out != nullptr && v != nullptr && m != nullptr && "D3DXVec3TransformCoord: null argument");
  // Treats v as (x, y, z, 1), which is why row 4 is added whole.
  float x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41;
  float y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42;
  float z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43;
  float w = v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44;
  // A point on the projection's eye plane has no image; answer zero rather than infinity.
  if (w == 0.0f) {
    *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return out;
  }
  // Translations, scalings and rotations give w = 1, so this changes nothing for them. Under a
  // perspective matrix, points behind the eye have a negative w and are still divided, which flips
  // the signs of x and y.
  float inv = 1.0f / w;
  *out = D3DXVECTOR3(x * inv, y * inv, z * inv);
  return out;
}

// Leaves out row 4, so translation has no effect on a direction. The length is not restored:
// scaling x by 2 turns (1, 1, 0) into (2, 1, 0).
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  assert(out != nullptr && v != nullptr && m != nullptr && "D3DXVec3TransformNormal: null argument");
  D3DXVECTOR3 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31, v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
  *out = r;
  return out;
}

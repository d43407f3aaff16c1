// Matrix builders and products with D3DX semantics: row vectors (v' = v * M), translation in row 4,
// left-handed rotations and projections. The inverse uses the adjugate (cofactor) formula, expanded
// through 2x2 sub-determinants of the top and bottom row pairs (Laplace expansion).
#include <cassert>
#include <cmath>

#include "platform/d3dx/math/d3dx_math.h"

// Fills caller-supplied matrices and returns the same pointer, so calls can be nested as
// arguments. Products, transposes and inverses are formed in a local and copied to the output
// last, so the output may also be an input. The translation, scaling and rotation builders start
// from the identity written here and overwrite only the elements they need, leaving the null check
// on the output to this call. Only the inverse can fail: it then returns null and leaves the
// output matrix as it was.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  assert(out != nullptr && "D3DXMatrixIdentity: null matrix");
  *out = D3DXMATRIX();
  out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
  return out;
}

// Compares exactly, with no tolerance: -0 counts as 0, a NaN gives false, and a rotation by a
// rounded full turn usually fails because its sine is not quite zero.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
  assert(m != nullptr && "D3DXMatrixIsIdentity: null matrix");
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m->m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

// With row vectors, a takes effect before b. Scaling by 2 and then translating by 5 takes x = 1 to
// 7; with the operands swapped it becomes 12.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  assert(out != nullptr && a != nullptr && b != nullptr && "D3DXMatrixMultiply: null matrix");
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                  a->m[i][3] * b->m[3][j];
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
  assert(out != nullptr && m != nullptr && "D3DXMatrixTranspose: null matrix");
  // Writing straight into out would break an in-place transpose: m[0][1] would be overwritten
  // before m[1][0] had read it.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
  assert(out != nullptr && m != nullptr && "D3DXMatrixInverse: null matrix");
  const auto& a = m->m;
  // 2x2 determinants of rows 0-1 (s) and rows 2-3 (c), for the six column pairs.
  float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  // Each top-row pair meets the bottom-row pair over the other two columns, so s0 (columns 0, 1)
  // goes with c5 (columns 2, 3). For diag(2, 4, 5, 1), s0 = 8 and c5 = 5, giving 40.
  float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // Stored before the singularity test, so a caller gets the determinant even when the inverse
  // fails.
  if (determinant != nullptr) *determinant = det;
  // Only an exact zero, an infinity or a NaN is refused; a tiny determinant still goes through.
  if (det == 0.0f || !std::isfinite(det)) return nullptr;
  float inv = 1.0f / det;
  D3DXMATRIX r;
  // Column j of the result holds the cofactors of source row j. Columns 0 and 1 therefore use the
  // bottom-pair c terms, columns 2 and 3 the top-pair s terms. In the diagonal example this
  // element is 4 * 5 / 40 = 0.5.
  r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
  r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
  r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
  r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;
  r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
  r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
  r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
  r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;
  r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
  r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
  r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
  r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;
  r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
  r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
  r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
  r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  D3DXMatrixIdentity(out);
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
  return out;
}

// A zero factor flattens that axis, and D3DXMatrixInverse then returns null.
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  D3DXMatrixIdentity(out);
  out->_11 = sx;
  out->_22 = sy;
  out->_33 = sz;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
  D3DXMatrixIdentity(out);
  float s = std::sin(angle), c = std::cos(angle);
  out->_22 = c;
  out->_23 = s;
  // The minus sits below the diagonal because vectors are rows: at 90 degrees (0, 1, 0) picks up
  // row 2 and becomes (0, 0, 1).
  out->_32 = -s;
  out->_33 = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
  D3DXMatrixIdentity(out);
  float s = std::sin(angle), c = std::cos(angle);
  out->_11 = c;
  // The signs are mirrored compared with X and Z, so that a positive angle turns +Z towards +X.
  out->_13 = -s;
  out->_31 = s;
  out->_33 = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
  D3DXMatrixIdentity(out);
  float s = std::sin(angle), c = std::cos(angle);
  out->_11 = c;
  out->_12 = s;
  out->_21 = -s;
  out->_22 = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
  assert(axis != nullptr && "D3DXMatrixRotationAxis: null axis");
  D3DXVECTOR3 n;
  D3DXVec3Normalize(&n, axis);
  D3DXMatrixIdentity(out);
  // A zero axis stays zero after normalising. Without this return the diagonal would be
  // cos(angle), a scale instead of a rotation.
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return out;
  float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
  // Rodrigues' rotation written for row vectors: the transpose of the column-vector form.
  out->_11 = t * n.x * n.x + c;
  // For the axis (0, 0, 1) this gives s and _21 gives -s, matching D3DXMatrixRotationZ.
  out->_12 = t * n.x * n.y + s * n.z;
  out->_13 = t * n.x * n.z - s * n.y;
  out->_21 = t * n.x * n.y - s * n.z;
  out->_22 = t * n.y * n.y + c;
  out->_23 = t * n.y * n.z + s * n.x;
  out->_31 = t * n.x * n.z + s * n.y;
  out->_32 = t * n.y * n.z - s * n.x;
  out->_33 = t * n.z * n.z + c;
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
  assert(out != nullptr && "D3DXMatrixPerspectiveFovLH: null matrix");
  assert(aspect != 0.0f && "D3DXMatrixPerspectiveFovLH: zero aspect ratio");
  assert(zn != zf && "D3DXMatrixPerspectiveFovLH: near and far planes coincide");
  // fovy is the full vertical angle in radians. At 90 degrees yScale is 1, and an aspect of 2 then
  // gives an xScale of 0.5.
  float yScale = 1.0f / std::tan(fovy * 0.5f);
  float xScale = yScale / aspect;
  *out = D3DXMATRIX();
  out->_11 = xScale;
  out->_22 = yScale;
  // Together with _43 this maps zn to 0 and zf to 1 after the divide by w. For zn = 1 and zf = 5
  // the terms are 1.25 and -1.25, so z = 5 gives (6.25 - 1.25) / 5 = 1.
  out->_33 = zf / (zf - zn);
  // Copies view depth into w, which D3DXVec3TransformCoord divides by.
  out->_34 = 1.0f;
  out->_43 = -zn * zf / (zf - zn);
  return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  assert(out != nullptr && eye != nullptr && at != nullptr && up != nullptr &&
         "D3DXMatrixLookAtLH: null argument");
  D3DXVECTOR3 zAxis = *at - *eye;
  D3DXVec3Normalize(&zAxis, &zAxis);
  D3DXVECTOR3 xAxis;
  // The operand order sets the handedness: up +Y and forward +Z give right +X. If up is parallel
  // to the view direction the product is zero, and the x and y axes both collapse to zero.
  D3DXVec3Cross(&xAxis, up, &zAxis);
  D3DXVec3Normalize(&xAxis, &xAxis);
  D3DXVECTOR3 yAxis;
  // Needs no normalising, since both operands are unit length and perpendicular.
  D3DXVec3Cross(&yAxis, &zAxis, &xAxis);
  // The axes go into columns, which inverts the camera's rotation, and row 4 moves the eye to the
  // origin. An eye at (0, 0, -5) looking at the origin gets _43 = 5, the origin's depth in view.
  D3DXVECTOR3 e = *eye;
  *out = D3DXMATRIX(xAxis.x, yAxis.x, zAxis.x, 0.0f,  //
                    xAxis.y, yAxis.y, zAxis.y, 0.0f,  //
                    xAxis.z, yAxis.z, zAxis.z, 0.0f,  //
                    -D3DXVec3Dot(&xAxis, &e), -D3DXVec3Dot(&yAxis, &e), -D3DXVec3Dot(&zAxis, &e), 1.0f);
  return out;
}

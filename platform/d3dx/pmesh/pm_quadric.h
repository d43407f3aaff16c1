#pragma once
// Quadric error metric with appearance attributes.
//
// Sources: M. Garland and P. Heckbert, "Surface Simplification Using Quadric Error Metrics", SIGGRAPH 1997
// (plane quadrics, boundary planes); H. Hoppe, "New Quadric Metric for Simplifying Meshes with Appearance
// Attributes", IEEE Visualization 1999 (per-attribute gradients on each face, sparse storage of
// 11 + 4m coefficients for m attributes).
//
// Departures: the position part lives once per position while the attribute part lives per vertex (the
// vertices at a texture or normal seam share a position but each keeps its own attributes), and the
// collapses are half-edge collapses, so the quadrics are only ever evaluated at an existing vertex and
// never minimised. A face's plane weighs its area plus a share of the mean face area (see
// WorkingMesh::Build), rather than its area alone; the attribute part keeps Hoppe's area weighting.
#include <cmath>
#include <cstdint>

namespace pm {

// Squared distance to a set of weighted planes: p'Ap + 2b'p + c.
struct PositionQuadric {
  double a00 = 0, a01 = 0, a02 = 0, a11 = 0, a12 = 0, a22 = 0;
  double b0 = 0, b1 = 0, b2 = 0, c = 0;

  // Adds the plane n.p + d = 0 (n of unit length) with weight w.
  void AddPlane(double nx, double ny, double nz, double d, double w) {
    a00 += w * nx * nx; a01 += w * nx * ny; a02 += w * nx * nz;
    a11 += w * ny * ny; a12 += w * ny * nz; a22 += w * nz * nz;
    b0 += w * d * nx; b1 += w * d * ny; b2 += w * d * nz;
    c += w * d * d;
  }
  void Add(const PositionQuadric& q) {
    a00 += q.a00; a01 += q.a01; a02 += q.a02; a11 += q.a11; a12 += q.a12; a22 += q.a22;
    b0 += q.b0; b1 += q.b1; b2 += q.b2; c += q.c;
  }
  double Eval(const double* p) const {
    const double x = p[0], y = p[1], z = p[2];
    return x * (a00 * x + 2 * (a01 * y + a02 * z + b0)) + y * (a11 * y + 2 * (a12 * z + b1)) +
           z * (a22 * z + 2 * b2) + c;
  }
};

// The attribute part of Hoppe's quadric for m attributes, laid out in one array of Size(m) doubles:
// A (6), b (3), c, the summed weight, then per attribute its summed gradient (3) and offset.
// Error for one face and attribute j: w (g.p + d - s_j)^2.
namespace attribute_quadric {

constexpr uint32_t Size(uint32_t m) { return 11 + 4 * m; }

inline void Add(double* dst, const double* src, uint32_t m) {
  for (uint32_t i = 0; i < Size(m); ++i) dst[i] += src[i];
}

// One face: corners p[0..2] (3 doubles each), attributes s[0..2] (m floats each), unit weights per
// attribute scaled by weight (the face area).
inline void AddFace(double* q, const double* p0, const double* p1, const double* p2, const float* s0,
                    const float* s1, const float* s2, const float* attributeWeights, uint32_t m, double weight) {
  const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  const double d11 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
  const double d12 = e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2];
  const double d22 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
  const double det = d11 * d22 - d12 * d12;
  if (!(det > 1e-30)) return;  // no plane, no gradient
  const double inv = 1.0 / det;
  q[10] += weight;  // s_j^2 has coefficient weight * w_j^2 for every attribute j
  for (uint32_t j = 0; j < m; ++j) {
    const double w = weight * attributeWeights[j] * attributeWeights[j];
    if (w == 0) continue;
    const double ds1 = double(s1[j]) - s0[j], ds2 = double(s2[j]) - s0[j];
    const double a = (ds1 * d22 - ds2 * d12) * inv, b = (ds2 * d11 - ds1 * d12) * inv;
    const double g[3] = {a * e1[0] + b * e2[0], a * e1[1] + b * e2[1], a * e1[2] + b * e2[2]};
    const double d = s0[j] - (g[0] * p0[0] + g[1] * p0[1] + g[2] * p0[2]);
    q[0] += w * g[0] * g[0]; q[1] += w * g[0] * g[1]; q[2] += w * g[0] * g[2];
    q[3] += w * g[1] * g[1]; q[4] += w * g[1] * g[2]; q[5] += w * g[2] * g[2];
    q[6] += w * d * g[0]; q[7] += w * d * g[1]; q[8] += w * d * g[2];
    q[9] += w * d * d;
    double* t = q + 11 + 4 * j;
    t[0] += w * g[0]; t[1] += w * g[1]; t[2] += w * g[2]; t[3] += w * d;
  }
}

// Error at position p with attribute values s.
inline double Eval(const double* q, const double* p, const float* s, const float* attributeWeights, uint32_t m) {
  const double x = p[0], y = p[1], z = p[2];
  double e = x * (q[0] * x + 2 * (q[1] * y + q[2] * z + q[6])) + y * (q[3] * y + 2 * (q[4] * z + q[7])) +
             z * (q[5] * z + 2 * q[8]) + q[9];
  for (uint32_t j = 0; j < m; ++j) {
    const double* t = q + 11 + 4 * j;
    const double sj = s[j];
    const double wj = q[10] * attributeWeights[j] * attributeWeights[j];
    e += wj * sj * sj - 2 * sj * (t[0] * x + t[1] * y + t[2] * z + t[3]);
  }
  return e;
}

}  // namespace attribute_quadric
}  // namespace pm

/*
 * Samples points on each of two triangle meshes and measures how far each one lies from the other
 * mesh, then condenses the squared distances into RMS and maximum figures. For each direction
 * OneWay builds a grid over the target mesh, feeds it the source's used vertices and then random
 * points on its faces, and adds to the caller's totals. The grid narrows the search to triangles
 * near the point, and an exact point-to-triangle test settles each one. Distances stay squared
 * until MeasureDistance takes the roots at the end.
 */
#include "platform/d3dx/pmesh/pm_surface_distance.h"

#include <algorithm>
#include <cmath>

namespace pm {
namespace {

struct V3 {
  double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The stride counts bytes, so the pointer is stepped as char; widening to size_t keeps stride
// times index from wrapping at 32 bits on large buffers.
V3 Vertex(const TriangleSoup& m, uint32_t i) {
  const float* p = reinterpret_cast<const float*>(reinterpret_cast<const char*>(m.positions) + size_t(m.stride) * i);
  return {p[0], p[1], p[2]};
}

// Closest point on triangle abc to p (C. Ericson, "Real-Time Collision Detection", 5.1.5).
double SquaredDistanceToTriangle(V3 p, V3 a, V3 b, V3 c) {
  const V3 ab = b - a, ac = c - a, ap = p - a;
  const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  V3 q;
  if (d1 <= 0 && d2 <= 0) {
    q = a;
  } else {
    const V3 bp = p - b;
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) {
      q = b;
    } else {
      const double vc = d1 * d4 - d3 * d2;
      if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        // d1 - d3 equals the squared length of ab, so the quotient is the fraction along the edge.
        // With ab of length 2 and p above its first quarter, d1 = 1 and d3 = -3, giving 1 / 4.
        q = a + ab * (d1 / (d1 - d3));
      } else {
        const V3 cp = p - c;
        const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
        if (d6 >= 0 && d5 <= d6) {
          q = c;
        } else {
          const double vb = d5 * d2 - d1 * d6;
          if (vb <= 0 && d2 >= 0 && d6 <= 0) {
            q = a + ac * (d2 / (d2 - d6));
          } else {
            const double va = d3 * d6 - d5 * d4;
            if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
              q = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
            } else {
              const double denom = 1.0 / (va + vb + vc);
              q = a + ab * (vb * denom) + ac * (vc * denom);
            }
          }
        }
      }
    }
  }
  const V3 d = p - q;
  return Dot(d, d);
}

// Holds a reference to the mesh, which must outlive the grid. Queries write the stamps, so one
// grid cannot serve two threads at once.
class TriangleGrid {
 public:
  explicit TriangleGrid(const TriangleSoup& m) : mesh_(m) {
    lo_ = {INFINITY, INFINITY, INFINITY};
    V3 hi = {-INFINITY, -INFINITY, -INFINITY};
    for (size_t f = 0; f < m.faceCount * 3; ++f) {
      const V3 p = Vertex(m, m.indices[f]);
      lo_ = {std::min(lo_.x, p.x), std::min(lo_.y, p.y), std::min(lo_.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const V3 extent = hi - lo_;
    const double volume = std::max(extent.x, 1e-12) * std::max(extent.y, 1e-12) * std::max(extent.z, 1e-12);
    // Aims at about one cell per face: a box of volume 8 with 8 faces gets cells of side 1. The
    // next line's lower bounds keep a flat or thin mesh, whose volume is near zero, to at most 257
    // cells per axis.
    cell_ = std::cbrt(volume / std::max<double>(1, double(m.faceCount)));
    cell_ = std::max({cell_, extent.x / 256, extent.y / 256, extent.z / 256, 1e-12});
    // The extra cell takes points on the upper face of the box: an extent of 10 with cells of 1
    // needs index 10, hence 11 cells.
    n_[0] = std::max(1, int(extent.x / cell_) + 1);
    n_[1] = std::max(1, int(extent.y / cell_) + 1);
    n_[2] = std::max(1, int(extent.z / cell_) + 1);
    const size_t cells = size_t(n_[0]) * n_[1] * n_[2];
    begin_.assign(cells + 1, 0);
    // Two passes: count, then fill, each triangle into every cell its bounding box touches.
    for (int pass = 0; pass < 2; ++pass) {
      for (uint32_t f = 0; f < m.faceCount; ++f) {
        int l[3], h[3];
        Box(f, l, h);
        for (int x = l[0]; x <= h[0]; ++x)
          for (int y = l[1]; y <= h[1]; ++y)
            for (int z = l[2]; z <= h[2]; ++z) {
              const size_t c = Index(x, y, z);
              if (pass == 0) ++begin_[c + 1];
              else items_[fill_[c]++] = f;
            }
      }
      if (pass == 0) {
        // Counts were stored one place up, so the running sum turns them into start offsets:
        // counts 2, 0, 3 give 0, 2, 2, 5. Cell c then owns items begin_[c] up to begin_[c + 1],
        // and fill_ is the write cursor of the second pass.
        for (size_t c = 0; c < cells; ++c) begin_[c + 1] += begin_[c];
        items_.resize(begin_[cells]);
        fill_.assign(begin_.begin(), begin_.end() - 1);
      }
    }
    stamp_.assign(m.faceCount, 0);
  }

  double SquaredDistance(V3 p) {
    if (mesh_.faceCount == 0) return INFINITY;
    // Stamps start at 0 and the time is raised before use, so a new query finds no triangle
    // already marked, without clearing the array.
    ++time_;
    int c[3];
    Cell(p, c);
    double best = INFINITY;
    const int maxR = std::max({n_[0], n_[1], n_[2]});
    for (int r = 0; r <= maxR; ++r) {
      for (int x = c[0] - r; x <= c[0] + r; ++x) {
        if (x < 0 || x >= n_[0]) continue;
        for (int y = c[1] - r; y <= c[1] + r; ++y) {
          if (y < 0 || y >= n_[1]) continue;
          for (int z = c[2] - r; z <= c[2] + r; ++z) {
            if (z < 0 || z >= n_[2]) continue;
            // Only the shell at r is visited, as the inner cells were searched in earlier rounds.
            if (std::max({std::abs(x - c[0]), std::abs(y - c[1]), std::abs(z - c[2])}) != r) continue;
            const size_t cell = Index(x, y, z);
            for (uint32_t i = begin_[cell]; i < begin_[cell + 1]; ++i) {
              const uint32_t f = items_[i];
              if (stamp_[f] == time_) continue;
              stamp_[f] = time_;
              const uint32_t* t = &mesh_.indices[size_t(f) * 3];
              best = std::min(best, SquaredDistanceToTriangle(p, Vertex(mesh_, t[0]), Vertex(mesh_, t[1]), Vertex(mesh_, t[2])));
            }
          }
        }
      }
      // Everything not yet searched lies outside the block of cells around c, at least this far away.
      const V3 blockLo = {lo_.x + (c[0] - r) * cell_, lo_.y + (c[1] - r) * cell_, lo_.z + (c[2] - r) * cell_};
      const V3 blockHi = {lo_.x + (c[0] + r + 1) * cell_, lo_.y + (c[1] + r + 1) * cell_, lo_.z + (c[2] + r + 1) * cell_};
      const double gap = std::min({p.x - blockLo.x, blockHi.x - p.x, p.y - blockLo.y, blockHi.y - p.y, p.z - blockLo.z,
                                   blockHi.z - p.z});
      // With cells of 1 and p 0.3 from the nearest wall, a best of 0.25 exceeds 0.09 and the
      // search goes on; at r = 1 the gap is 1.3 and it stops. For p outside the grid the gap stays
      // negative until the block reaches around it.
      if (gap > 0 && best <= gap * gap) break;
    }
    return best;
  }

 private:
  void Cell(V3 p, int* c) const {
    const double v[3] = {(p.x - lo_.x) / cell_, (p.y - lo_.y) / cell_, (p.z - lo_.z) / cell_};
    // Clamping sends a point outside the box to the nearest border cell, where its search starts.
    for (int k = 0; k < 3; ++k) c[k] = std::clamp(int(std::floor(v[k])), 0, n_[k] - 1);
  }
  void Box(uint32_t f, int* l, int* h) const {
    const uint32_t* t = &mesh_.indices[size_t(f) * 3];
    int a[3], b[3], d[3];
    Cell(Vertex(mesh_, t[0]), a);
    Cell(Vertex(mesh_, t[1]), b);
    Cell(Vertex(mesh_, t[2]), d);
    for (int k = 0; k < 3; ++k) {
      l[k] = std::min({a[k], b[k], d[k]});
      h[k] = std::max({a[k], b[k], d[k]});
    }
  }
  size_t Index(int x, int y, int z) const { return (size_t(z) * n_[1] + y) * n_[0] + x; }

  const TriangleSoup& mesh_;
  V3 lo_;
  double cell_ = 1;
  int n_[3] = {1, 1, 1};
  std::vector<uint32_t> begin_, fill_, items_, stamp_;
  uint32_t time_ = 0;
};

uint64_t Next(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// Keeps the top 53 bits, which a double holds exactly, and divides by 2^53, so the result is at
// least 0 and below 1.
double Uniform(uint64_t& s) { return double(Next(s) >> 11) * (1.0 / 9007199254740992.0); }

// Sums squared distances from samples of `from` to `to`; updates the maximum.
void OneWay(const TriangleSoup& from, const TriangleSoup& to, uint32_t samples, uint64_t seed, double* sum,
            size_t* count, double* maximum, V3* where) {
  if (from.faceCount == 0) return;
  TriangleGrid grid(to);
  // The samples are drawn from the triangles in an order of their own, each from its corner of least
  // coordinates on, so that the same surface gets the same samples whatever the order of its faces and
  // of their corners: a progressive mesh lays its faces out by when they leave, and a change to its
  // coarse levels then moved the sampled Hausdorff distance of an unchanged fine level by a fifth.
  struct Corners {
    V3 p[3];
  };
  auto less = [](const V3& a, const V3& b) {
    return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
  };
  std::vector<Corners> tri(from.faceCount);
  for (size_t f = 0; f < from.faceCount; ++f) {
    const uint32_t* t = &from.indices[f * 3];
    const V3 c[3] = {Vertex(from, t[0]), Vertex(from, t[1]), Vertex(from, t[2])};
    // Picks the least corner; the next line rotates the triangle to start there, which keeps its
    // winding.
    const int k = less(c[1], c[0]) ? (less(c[2], c[1]) ? 2 : 1) : (less(c[2], c[0]) ? 2 : 0);
    tri[f] = {{c[k], c[(k + 1) % 3], c[(k + 2) % 3]}};
  }
  std::sort(tri.begin(), tri.end(), [&](const Corners& a, const Corners& b) {
    for (int i = 0; i < 3; ++i) {
      if (less(a.p[i], b.p[i])) return true;
      if (less(b.p[i], a.p[i])) return false;
    }
    return false;
  });
  std::vector<double> cdf(from.faceCount);
  double total = 0;
  for (size_t f = 0; f < from.faceCount; ++f) {
    const V3 a = tri[f].p[0], b = tri[f].p[1], c = tri[f].p[2];
    const V3 n = Cross(b - a, c - a);
    total += 0.5 * std::sqrt(Dot(n, n));
    cdf[f] = total;
  }
  auto add = [&](V3 p) {
    const double d = grid.SquaredDistance(p);
    *sum += d;
    ++*count;
    if (d > *maximum) {
      *maximum = d;
      *where = p;
    }
  };
  // Only vertices that faces use are sampled, each index once. They weigh as much in the mean as
  // the random samples.
  std::vector<uint8_t> usedVertex(from.vertexCount, 0);
  for (size_t i = 0; i < from.faceCount * 3; ++i) {
    const uint32_t v = from.indices[i];
    if (!usedVertex[v]) {
      usedVertex[v] = 1;
      add(Vertex(from, v));
    }
  }
  uint64_t s = seed;
  // A surface without area has nothing to draw from and gives its vertices only.
  for (uint32_t i = 0; i < samples && total > 0; ++i) {
    const double r = Uniform(s) * total;
    // Picks faces in proportion to area: areas 1 and 3 give sums 1 and 4, so r = 2.5 selects the
    // second. The clamp keeps the index on the last face at the end of the table.
    const size_t f = std::min<size_t>(size_t(std::lower_bound(cdf.begin(), cdf.end(), r) - cdf.begin()), from.faceCount - 1);
    double u = Uniform(s), v = Uniform(s);
    // Folds the far half of the unit square back onto the triangle, keeping the samples uniform:
    // (0.8, 0.7) becomes (0.2, 0.3).
    if (u + v > 1) {
      u = 1 - u;
      v = 1 - v;
    }
    const V3 a = tri[f].p[0], b = tri[f].p[1], c = tri[f].p[2];
    add(a + (b - a) * u + (c - a) * v);
  }
}

}  // namespace

SurfaceDistance MeasureDistance(const TriangleSoup& a, const TriangleSoup& b, uint32_t samplesPerSurface, uint64_t seed) {
  double sum = 0, maximum = 0, second = 0, sumB = 0;
  size_t count = 0, countB = 0;
  V3 whereA = {0, 0, 0}, whereB = {0, 0, 0};
  OneWay(a, b, samplesPerSurface, seed, &sum, &count, &maximum, &whereA);
  OneWay(b, a, samplesPerSurface, seed + 1, &sumB, &countB, &second, &whereB);
  SurfaceDistance d;
  d.rmsFromFirst = count ? std::sqrt(sum / double(count)) : 0;
  d.rmsFromSecond = countB ? std::sqrt(sumB / double(countB)) : 0;
  // The totals are merged only after the per-direction values are taken. The combined RMS weighs
  // samples, not directions: sums 3 over 3 samples and 9 over 1 give the root of 3, not the
  // average of 1 and 3.
  sum += sumB;
  count += countB;
  // Compared before maximum is overwritten below; a tie reports the first surface.
  d.onSecond = second > maximum;
  const V3 w = d.onSecond ? whereB : whereA;
  d.where[0] = w.x, d.where[1] = w.y, d.where[2] = w.z;
  maximum = std::max(maximum, second);
  d.rms = count ? std::sqrt(sum / double(count)) : 0;
  d.hausdorff = std::sqrt(maximum);
  return d;
}

double BoundingDiagonal(const TriangleSoup& m) {
  V3 lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
  for (size_t i = 0; i < m.faceCount * 3; ++i) {
    const V3 p = Vertex(m, m.indices[i]);
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // With no faces the bounds are still inverted infinities, and the result is 0.
  if (!(hi.x >= lo.x)) return 0;
  const V3 e = hi - lo;
  return std::sqrt(Dot(e, e));
}

}  // namespace pm

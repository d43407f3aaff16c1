#include "platform/d3dx/pmesh/pm_collapse_check.h"

#include <algorithm>
#include <cmath>

namespace pm {
namespace {

// Squared distance from p to the triangle abc, by the Voronoi regions of its corners and edges (C. Ericson,
// "Real-Time Collision Detection", 2005, 5.1.5).
double PointTriangleDistance2(const double* p, const double* a, const double* b, const double* c) {
  const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
  // The squared distance from p to a + s ab + t ac.
  auto at = [&](double s, double t) {
    const double d[3] = {ap[0] - s * ab[0] - t * ac[0], ap[1] - s * ab[1] - t * ac[1], ap[2] - s * ab[2] - t * ac[2]};
    return dot(d, d);
  };
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return at(0, 0);
  const double bp[3] = {p[0] - b[0], p[1] - b[1], p[2] - b[2]};
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return at(1, 0);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return at(d1 / (d1 - d3), 0);
  const double cp[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return at(0, 1);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return at(0, d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
    const double t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return at(1 - t, t);
  }
  const double denom = va + vb + vc;
  if (!(denom > 0)) return at(0, 0);
  return at(vb / denom, vc / denom);
}

}  // namespace

CollapseChecker::CollapseChecker(const WorkingMesh& mesh)
    : mesh_(mesh),
      neighbour_(mesh.positionCount, Neighbour{0, 0, 0, 0, 0, 0}) {}

bool CollapseChecker::PrepareFrom(uint32_t u, bool withCorners) {
  // The same position again with nothing changed (a queued move refused, then the best one sought).
  if (u == preparedFor_ && (preparedCorners_ || !withCorners)) return preparedResult_;
  preparedFor_ = u;
  preparedCorners_ = withCorners;
  preparedResult_ = Ring(u, withCorners);
  return preparedResult_;
}

bool CollapseChecker::Ring(uint32_t u, bool withCorners) {
  u_ = u;
  ringCount_ = 0;
  edgeCornerCount_ = 0;
  if (++stamp_ == 0) {  // wrapped: old stamps could collide
    for (Neighbour& w : neighbour_) w.stamp = 0;
    stamp_ = 1;
    creaseStamp_ = 0;
    sideStamp_ = 0;
    movedStamp_ = 0;
  }
  if (mesh_.weight[u] <= 0) return false;  // a weight of zero pins the vertex
  if (mesh_.vertexBegin[u + 1] - mesh_.vertexBegin[u] > kMaxVerticesPerPosition) return false;
  __builtin_prefetch(&mesh_.vertexList[mesh_.vertexBegin[u]]);  // read at the end of every check that passes
  const uint32_t* list = mesh_.faces.Begin(u);
  const uint32_t n = mesh_.faces.Count(u);
  if (n == 0 || n > kMaxRing) return false;
  // The position's faces are scattered over the mesh by then: ask for all of them at once rather than
  // waiting for one after the other.
  for (uint32_t i = 0; i < n; ++i) __builtin_prefetch(&mesh_.face[list[i]]);
  bool spilled = false;  // a neighbour with more than two entries (see CornersOf)
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t f = list[i];
    const uint32_t flags = mesh_.face[f].flags;
    if (flags & WorkingMesh::kFaceDegenerate) continue;
    const uint32_t a = mesh_.face[f].attribute;
    const uint32_t* p = mesh_.face[f].position;
    // A live face holds u once; found without branches, which were mispredicted one face in three.
    const uint32_t ku = uint32_t(p[1] == u) + 2 * uint32_t(p[2] == u);
    const uint32_t fromVertex = mesh_.face[f].corner[ku];
    // A twin adds its corners (its vertices move too) but not to the count of faces on its edges.
    const uint16_t counted = (flags & WorkingMesh::kFaceTwin) ? 0 : 1;
    for (uint32_t step = 1; step < 3; ++step) {
      const uint32_t k = ku + step < 3 ? ku + step : ku + step - 3;
      const uint32_t w = p[k];
      Neighbour& nw = neighbour_[w];
      if (nw.stamp != stamp_) {
        if (ringCount_ == kMaxRing) return false;
        nw = {stamp_, a, 0, 0, uint8_t(ringCount_), 0};
        cornerCount_[ringCount_] = 0;
        ring_[ringCount_++] = w;
      }
      if (withCorners) {
        uint8_t& taken = cornerCount_[nw.ringIndex];
        if (taken < 2) edgeCorners_[2 * nw.ringIndex + taken++] = {w, fromVertex, mesh_.face[f].corner[k], i};
        else spilled = true;
      }
      nw.count = uint16_t(nw.count + counted);
      if (nw.attribute != a) nw.attributeDiffers = 1;
    }
  }
  cornersSpilled_ = withCorners && spilled;
  if (cornersSpilled_) {
    // Taken again from the faces in the same order, and grouped by a counting sort by neighbour, stable,
    // so that each neighbour's entries keep their order.
    edgeCornerCount_ = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const WorkingMesh::Face& g = mesh_.face[list[i]];
      if (g.flags & WorkingMesh::kFaceDegenerate) continue;
      const uint32_t* p = g.position;
      const uint32_t ku = p[0] == u ? 0 : p[1] == u ? 1 : 2;
      for (uint32_t step = 1; step < 3; ++step) {
        const uint32_t k = ku + step < 3 ? ku + step : ku + step - 3;
        cornerScratch_[edgeCornerCount_++] = {p[k], g.corner[ku], g.corner[k], i};
      }
    }
    for (uint32_t i = 0; i <= ringCount_; ++i) cornerBegin_[i] = 0;
    for (uint32_t i = 0; i < edgeCornerCount_; ++i) ++cornerBegin_[neighbour_[cornerScratch_[i].position].ringIndex + 1];
    for (uint32_t i = 0; i < ringCount_; ++i) cornerBegin_[i + 1] = uint16_t(cornerBegin_[i + 1] + cornerBegin_[i]);
    uint16_t next[kMaxRing];
    for (uint32_t i = 0; i < ringCount_; ++i) next[i] = cornerBegin_[i];
    for (uint32_t i = 0; i < edgeCornerCount_; ++i) {
      edgeCorners_[next[neighbour_[cornerScratch_[i].position].ringIndex]++] = cornerScratch_[i];
    }
  }
  // Borders, attribute boundaries and edges of more than two faces are the lines a position on them may
  // only move along. Where two meet (a line through the position) it moves along the line, onto the next
  // position of it; where three or more meet (a junction) it moves along one of them (a border, if the
  // position is on one), and the planes on borders and boundaries charge for the others it bends. The
  // end of a single line stays, or the line would shorten at no cost.
  if (regionOf_) {
    if (regionOf_[u] != region_) return false;
    for (uint32_t i = 0; i < ringCount_; ++i) {
      if (regionOf_[ring_[i]] != region_) return false;
    }
  }
  features_ = 0;
  borders_ = 0;
  for (uint32_t i = 0; i < ringCount_; ++i) {
    const Neighbour& nw = neighbour_[ring_[i]];
    features_ += IsFeature(nw);
    borders_ += nw.count == 1;
    // Every cost and check reads the neighbours' places, and a check the target's face list.
    __builtin_prefetch(&mesh_.position[ring_[i]]);
    mesh_.faces.Prefetch(ring_[i]);
  }
  return features_ != 1;
}

bool CollapseChecker::EdgeAllowed(uint32_t v) const {
  const Neighbour& nv = neighbour_[v];
  if (nv.stamp != stamp_) return false;
  // On a border, only along the border: an edge from one border position to another that is not itself
  // border would pinch the surface there.
  return features_ == 0 || (borders_ > 0 ? nv.count == 1 : IsFeature(nv));
}

double CollapseChecker::Cost(uint32_t v) const {
  const double* pv = mesh_.Position(v);
  double cost = mesh_.positionQuadric[u_].Eval(pv) + pv[3];
  const uint32_t m = mesh_.attributeCount;
  if (m > 0) {
    // Each distinct (from, to) pair once for the moving vertex, each target once for itself.
    uint32_t first, last;
    CornersOf(neighbour_[v].ringIndex, &first, &last);
    for (uint32_t i = first; i < last; ++i) {
      const EdgeCorner& e = edgeCorners_[i];
      bool seenPair = false, seenTarget = false;
      for (uint32_t j = first; j < i; ++j) {
        const EdgeCorner& o = edgeCorners_[j];
        seenTarget |= o.toVertex == e.toVertex;
        seenPair |= o.toVertex == e.toVertex && o.fromVertex == e.fromVertex;
      }
      const float* s = &mesh_.attributes[size_t(e.toVertex) * m];
      if (!seenPair) cost += attribute_quadric::Eval(mesh_.AttributeQuadric(e.fromVertex), pv, s, mesh_.attributeWeights, m);
      if (!seenTarget) cost += attribute_quadric::Eval(mesh_.AttributeQuadric(e.toVertex), pv, s, mesh_.attributeWeights, m);
    }
  }
  return std::max(cost, 0.0) * mesh_.weight[u_];
}

void CollapseChecker::FindSides() const {
  sideStamp_ = stamp_;
  const uint32_t u = u_;
  const double* pu = mesh_.Position(u);
  const uint32_t* listU = mesh_.faces.Begin(u);
  const uint32_t nu = mesh_.faces.Count(u);
  for (uint32_t i = 0; i < nu; ++i) {
    const WorkingMesh::Face& f = mesh_.face[listU[i]];
    Side& s = side_[i];
    if (f.flags & WorkingMesh::kFaceDegenerate) {
      s.a = s.b = kNone;
      continue;
    }
    const uint32_t* p = f.position;
    const uint32_t ku = uint32_t(p[1] == u) + 2 * uint32_t(p[2] == u);  // a live face holds u once
    s.a = p[ku == 2 ? 0 : ku + 1];
    s.b = p[ku == 0 ? 2 : ku - 1];
    const double* a = mesh_.Position(s.a);
    const double* b = mesh_.Position(s.b);
    const double ea[3] = {a[0] - pu[0], a[1] - pu[1], a[2] - pu[2]};
    const double eb[3] = {b[0] - pu[0], b[1] - pu[1], b[2] - pu[2]};
    double* n0 = s.normal;
    n0[0] = ea[1] * eb[2] - ea[2] * eb[1];
    n0[1] = ea[2] * eb[0] - ea[0] * eb[2];
    n0[2] = ea[0] * eb[1] - ea[1] * eb[0];
    s.length2 = n0[0] * n0[0] + n0[1] * n0[1] + n0[2] * n0[2];
  }
}

bool CollapseChecker::KeepsOrientation(uint32_t v) const {
  if (sideStamp_ != stamp_) FindSides();
  const double* pv = mesh_.Position(v);
  const uint32_t nu = mesh_.faces.Count(u_);
  movedTo_ = kNone;
  for (uint32_t i = 0; i < nu; ++i) {
    Side& s = side_[i];
    if (s.a == kNone || s.a == v || s.b == v) continue;  // degenerate, or removed by the collapse
    const double* a = mesh_.Position(s.a);
    const double* b = mesh_.Position(s.b);
    const double* n0 = s.normal;
    const double fa[3] = {a[0] - pv[0], a[1] - pv[1], a[2] - pv[2]};
    const double fb[3] = {b[0] - pv[0], b[1] - pv[1], b[2] - pv[2]};
    double* n1 = s.moved;
    n1[0] = fa[1] * fb[2] - fa[2] * fb[1];
    n1[1] = fa[2] * fb[0] - fa[0] * fb[2];
    n1[2] = fa[0] * fb[1] - fa[1] * fb[0];
    const double dot = n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2];
    const double l1 = n1[0] * n1[0] + n1[1] * n1[1] + n1[2] * n1[2];
    s.movedLength2 = l1;
    if (!(dot > 0) || dot * dot < kMinTurnCosine * kMinTurnCosine * s.length2 * l1) return false;
  }
  movedTo_ = v;
  movedStamp_ = stamp_;
  return true;
}

bool CollapseChecker::Check(uint32_t v, CollapsePlan* plan, bool oriented) {
  const uint32_t u = u_;
  const uint32_t edgeFaces = neighbour_[v].count;
  // Most candidates that fail, fail here; the test reads only u's fan, which is in cache, and spares
  // them the walk over v's faces below.
  if (!oriented && !KeepsOrientation(v)) return false;
  if (++stampV_ == 0) {
    for (Neighbour& w : neighbour_) w.linkStamp = 0;
    stampV_ = 1;
  }
  const uint32_t sv = stampV_;

  // Link condition: the neighbours u and v share are exactly those opposite their edge.
  const uint32_t* listV = mesh_.faces.Begin(v);
  const uint32_t nv = mesh_.faces.Count(v);
  for (uint32_t i = 0; i < nv; ++i) __builtin_prefetch(&mesh_.face[listV[i]]);
  for (uint32_t i = 0; i < nv; ++i) {
    const uint32_t* p = mesh_.face[listV[i]].position;
    neighbour_[p[0]].linkStamp = sv;
    neighbour_[p[1]].linkStamp = sv;
    neighbour_[p[2]].linkStamp = sv;
  }
  uint32_t common = 0;
  for (uint32_t i = 0; i < ringCount_; ++i) {
    const uint32_t w = ring_[i];
    common += uint32_t(w != v) & uint32_t(neighbour_[w].linkStamp == sv);  // no branch: either way as often
  }
  if (common != edgeFaces) return false;

  // Vertex map from the faces on the edge: each one tells where its vertex at u goes.
  plan->mapCount = 0;
  uint32_t first, last;
  CornersOf(neighbour_[v].ringIndex, &first, &last);
  for (uint32_t i = first; i < last; ++i) {
    const EdgeCorner& e = edgeCorners_[i];
    uint32_t j = 0;
    while (j < plan->mapCount && plan->mapFrom[j] != e.fromVertex) ++j;
    if (j == plan->mapCount) {
      plan->mapFrom[j] = e.fromVertex;
      plan->mapTo[j] = e.toVertex;
      ++plan->mapCount;
    } else if (plan->mapTo[j] != e.toVertex) {
      return false;  // the seam would open on one side
    }
  }
  if (plan->mapCount == 0) return false;
  if (mesh_.twinCount > 0 && !SidesAgree(v)) return false;

  // The faces that stay: each must keep its vertex mapped (its orientation and area were tested first)
  // and must not land on a face that exists already.
  const double* pv = mesh_.Position(v);
  const uint32_t* listU = mesh_.faces.Begin(u);
  const uint32_t nu = mesh_.faces.Count(u);
  uint32_t cornersPerMap[kMaxVerticesPerPosition];  // set as map entries appear: most use a few
  for (uint32_t j = 0; j < plan->mapCount; ++j) cornersPerMap[j] = 0;
  plan->removedFaces = 0;
  plan->extraCost = 0;
  plan->landing = kNone;
  for (uint32_t i = 0; i < nu; ++i) {
    const uint32_t f = listU[i];
    const uint32_t* p = mesh_.face[f].position;
    if ((p[0] == v) | (p[1] == v) | (p[2] == v)) {
      ++plan->removedFaces;
      continue;
    }
    // A live face holds u once, and its corner is found without branches; a degenerate one may hold it
    // twice.
    const bool live = !(mesh_.face[f].flags & WorkingMesh::kFaceDegenerate);
    const uint32_t first = live ? uint32_t(p[1] == u) + 2 * uint32_t(p[2] == u) : 0;
    uint32_t ku = 3;
    for (uint32_t k = first, end = live ? first + 1 : 3; k < end; ++k) {
      if (!live && p[k] != u) continue;
      ku = k;
      const uint32_t c = mesh_.face[f].corner[k];
      uint32_t j = 0;
      while (j < plan->mapCount && plan->mapFrom[j] != c) ++j;
      if (j == plan->mapCount) {
        // A vertex at u whose faces do not reach the edge (a sector between two seams): it goes onto the
        // vertex at v with the nearest attributes, and the attribute error of that choice is charged.
        if (j == kMaxVerticesPerPosition) return false;
        plan->mapFrom[j] = c;
        plan->mapTo[j] = NearestVertexAt(v, c);
        cornersPerMap[j] = 0;
        ++plan->mapCount;
        const uint32_t m = mesh_.attributeCount;
        if (m > 0) {
          const float* s = &mesh_.attributes[size_t(plan->mapTo[j]) * m];
          plan->extraCost += attribute_quadric::Eval(mesh_.AttributeQuadric(c), pv, s, mesh_.attributeWeights, m);
        }
      }
      if (++cornersPerMap[j] > kMaxCornersPerVertex) return false;
    }
    if (mesh_.face[f].flags & WorkingMesh::kFaceDegenerate) continue;
    const uint32_t pa = p[(ku + 1) % 3], pb = p[(ku + 2) % 3];
    if (neighbour_[pa].linkStamp == sv && neighbour_[pb].linkStamp == sv) {
      const uint32_t g = FaceAt(v, pa, pb);
      if (g != kNone) {
        // Only the last collapse of a closed tetrahedron may land a face on another: the two then lie
        // back to back, a closed sheet of two faces, which the next collapse of it takes away whole.
        const uint32_t* q = mesh_.face[g].position;
        const uint32_t kv = q[0] == v ? 0 : q[1] == v ? 1 : 2;
        const bool backToBack = q[kv + 1 < 3 ? kv + 1 : kv - 2] == pb;
        if (!backToBack || nu != 3 || nv != 3 || plan->landing != kNone) return false;
        plan->landing = f;
        plan->landingOn = g;
      }
    }
  }
  if (plan->removedFaces > 127) return false;
  // Vertices at u that no face uses go along with the first target.
  const uint32_t vb = mesh_.vertexBegin[u], ve = mesh_.vertexBegin[u + 1];
  for (uint32_t i = vb; i < ve; ++i) {
    const uint32_t w = mesh_.vertexList[i];
    uint32_t j = 0;
    while (j < plan->mapCount && plan->mapFrom[j] != w) ++j;
    if (j == plan->mapCount) {
      plan->mapFrom[plan->mapCount] = w;
      plan->mapTo[plan->mapCount] = plan->mapTo[0];
      ++plan->mapCount;
    }
  }
  plan->from = u;
  plan->to = v;
  return true;
}

bool CollapseChecker::Evaluate(uint32_t u, uint32_t v, CollapsePlan* plan) {
  if (!PrepareFrom(u) || !EdgeAllowed(v) || !Check(v, plan)) return false;
  plan->cost = Cost(v) + plan->extraCost * mesh_.weight[u] + ReachCost(v);
  return true;
}

bool CollapseChecker::SidesAgree(uint32_t v) const {
  // Each face the collapse removes joins its two other edges into one: the faces left on them must be
  // two-sided if it was, one-sided if not. Where a two-sided sheet meets one-sided faces, the one-sided
  // faces are closed only by the sheet's back, and taking the sheet away would leave their edge open.
  const uint32_t u = u_;
  const uint32_t* listU = mesh_.faces.Begin(u);
  const uint32_t* listV = mesh_.faces.Begin(v);
  const uint32_t nu = mesh_.faces.Count(u), nv = mesh_.faces.Count(v);
  for (uint32_t i = 0; i < nu; ++i) {
    const WorkingMesh::Face& f = mesh_.face[listU[i]];
    const uint32_t* p = f.position;
    if ((f.flags & WorkingMesh::kFaceDegenerate) || (p[0] != v && p[1] != v && p[2] != v)) continue;
    const uint32_t w = p[0] != u && p[0] != v ? p[0] : p[1] != u && p[1] != v ? p[1] : p[2];
    const bool sided = mesh_.TwoSided(listU[i]);
    auto agree = [&](const uint32_t* list, uint32_t n, uint32_t other) {
      for (uint32_t j = 0; j < n; ++j) {
        const uint32_t* q = mesh_.face[list[j]].position;
        const bool hasW = q[0] == w || q[1] == w || q[2] == w;
        const bool hasOther = q[0] == other || q[1] == other || q[2] == other;
        if (hasW && !hasOther && mesh_.TwoSided(list[j]) != sided) return false;
      }
      return true;
    };
    if (!agree(listU, nu, v) || !agree(listV, nv, u)) return false;
  }
  return true;
}

uint32_t CollapseChecker::FaceAt(uint32_t v, uint32_t a, uint32_t b) const {
  // The face that u's face (u, a, b) would land on at v; only asked when a and b both neighbour v.
  const uint32_t* list = mesh_.faces.Begin(v);
  for (uint32_t i = 0; i < mesh_.faces.Count(v); ++i) {
    const WorkingMesh::Face& g = mesh_.face[list[i]];
    if (g.flags & WorkingMesh::kFaceDegenerate) continue;
    const uint32_t* p = g.position;
    if ((p[0] == a || p[1] == a || p[2] == a) && (p[0] == b || p[1] == b || p[2] == b)) return list[i];
  }
  return kNone;
}

double CollapseChecker::ReachCost(uint32_t v, double room, bool* whole) const {
  if (whole) *whole = true;
  if (reachWeight_ == 0) return 0;
  const uint32_t u = u_;
  const double* pu = mesh_.Position(u);
  const double* pv = mesh_.Position(v);
  const double du[3] = {pu[0] - pv[0], pu[1] - pv[1], pu[2] - pv[2]};
  const uint32_t* listU = mesh_.faces.Begin(u);
  const uint32_t nu = mesh_.faces.Count(u);
  if (sideStamp_ != stamp_) FindSides();
  // The new faces' normals, unless KeepsOrientation(v) has just found them in the same products.
  if (!(movedTo_ == v && movedStamp_ == stamp_)) {
    for (uint32_t i = 0; i < nu; ++i) {
      Side& s = side_[i];
      if (s.a == kNone || s.a == v || s.b == v) continue;  // degenerate, or removed by the collapse
      const double* a = mesh_.Position(s.a);
      const double* b = mesh_.Position(s.b);
      const double fa[3] = {a[0] - pv[0], a[1] - pv[1], a[2] - pv[2]};
      const double fb[3] = {b[0] - pv[0], b[1] - pv[1], b[2] - pv[2]};
      s.moved[0] = fa[1] * fb[2] - fa[2] * fb[1];
      s.moved[1] = fa[2] * fb[0] - fa[0] * fb[2];
      s.moved[2] = fa[0] * fb[1] - fa[1] * fb[0];
      s.movedLength2 = s.moved[0] * s.moved[0] + s.moved[1] * s.moved[1] + s.moved[2] * s.moved[2];
    }
    movedTo_ = v;
    movedStamp_ = stamp_;
  }
  // How far v lies off the planes of u's creases.
  if (creaseStamp_ != stamp_) FindCreases();
  double crease = 0;
  for (uint32_t i = 0; i < creaseCount_; ++i) {
    const double* m = creasePlane_[i];
    const double h = m[0] * du[0] + m[1] * du[1] + m[2] * du[2];
    crease += h * h;
  }
  double away = 0, areaAway = 0, area = 0;  // summed over the new faces: plain and by area
  uint32_t newFaces = 0;
  if (away_) {
    for (uint32_t i = 0; i < nu; ++i) {
      const Side& s = side_[i];
      if (s.a == kNone || s.a == v || s.b == v) continue;
      area += std::sqrt(s.movedLength2);
      ++newFaces;
    }
    for (uint32_t i = 0; i < nu; ++i) {
      const Side& s = side_[i];
      if (s.a == kNone || s.a == v || s.b == v) continue;
      const double* a = mesh_.Position(s.a);
      const double* b = mesh_.Position(s.b);
      // The new face's centre against the old faces at its corner a, which take in the face it replaces.
      // That face first, since it is mostly the nearest: an old face whose plane lies further from the
      // centre than the nearest so far cannot come nearer. A little slack keeps the skip clear of
      // rounding, so that the minimum stays the one a search of every face finds; a face without a normal
      // is never skipped.
      const double c[3] = {(pv[0] + a[0] + b[0]) / 3, (pv[1] + a[1] + b[1]) / 3, (pv[2] + a[2] + b[2]) / 3};
      // Every caller prepared the ring with its corners, whose entries for a are those faces.
      uint32_t first, last;
      CornersOf(neighbour_[s.a].ringIndex, &first, &last);
      const uint32_t* qi = mesh_.face[listU[i]].position;
      double d = std::min<double>(INFINITY, PointTriangleDistance2(c, mesh_.Position(qi[0]), mesh_.Position(qi[1]), mesh_.Position(qi[2])));
      const double cu[3] = {c[0] - pu[0], c[1] - pu[1], c[2] - pu[2]};
      for (uint32_t j = first; j < last; ++j) {
        const uint32_t k = edgeCorners_[j].face;
        if (k == i) continue;
        const Side& o = side_[k];
        const double g = o.normal[0] * cu[0] + o.normal[1] * cu[1] + o.normal[2] * cu[2];
        if (g * g > (d * (1 + 1e-6) + 1e-18) * o.length2) continue;
        const uint32_t* q = mesh_.face[listU[k]].position;
        d = std::min(d, PointTriangleDistance2(c, mesh_.Position(q[0]), mesh_.Position(q[1]), mesh_.Position(q[2])));
      }
      away += d;  // the face it replaces is among them: d is finite
      areaAway += d * std::sqrt(s.movedLength2);
      if (whole) {
        // What is summed so far, over all the new faces, with the creases and without u's own distance,
        // is a lower bound on the cost, in the same steps as the whole below (so no larger after
        // rounding): once it fills the room, the caller needs no more.
        const double part = kAwayWeight * std::max(away / newFaces, area > 0 ? areaAway / area : 0.0) + kCreaseWeight * crease;
        const double bound = reachWeight_ * mesh_.planeWeight[u] * part * mesh_.weight[u];
        if (bound >= room) {
          *whole = false;
          return bound;
        }
      }
    }
  }
  // Squared distance from u to the nearest face that stays; v is a corner of every one of them.
  double nearest = du[0] * du[0] + du[1] * du[1] + du[2] * du[2];
  for (uint32_t i = 0; i < nu; ++i) {
    const Side& s = side_[i];
    if (s.a == kNone || s.a == v || s.b == v) continue;
    // The distance to the face's plane is a lower bound on the distance to the face, and cheap.
    const double* n = s.moved;
    const double h = n[0] * du[0] + n[1] * du[1] + n[2] * du[2];
    if (h * h < nearest * s.movedLength2) {
      nearest = std::min(nearest, PointTriangleDistance2(pu, pv, mesh_.Position(s.a), mesh_.Position(s.b)));
    }
  }
  // The larger of the plain mean and the mean by area: a large new face that stands off the old surface
  // weighs in the RMS distance by its area, a small one in the Hausdorff distance all the same.
  if (newFaces > 0) nearest += kAwayWeight * std::max(away / newFaces, area > 0 ? areaAway / area : 0.0);
  nearest += kCreaseWeight * crease;
  return reachWeight_ * mesh_.planeWeight[u] * nearest * mesh_.weight[u];
}

void CollapseChecker::FindCreases() const {
  creaseStamp_ = stamp_;
  creaseCount_ = 0;
  if (sideStamp_ != stamp_) FindSides();
  const uint32_t u = u_;
  const double* pu = mesh_.Position(u);
  // Each edge at u (by its neighbour's place in the ring) with the unit normal of the first face seen on
  // it; the second face decides, a third finds a line already.
  struct Edge {
    double n[3];
    uint32_t faces;
  };
  Edge edge[kMaxRing];
  for (uint32_t i = 0; i < ringCount_; ++i) edge[i].faces = 0;
  const uint32_t nu = mesh_.faces.Count(u);
  for (uint32_t i = 0; i < nu; ++i) {
    const Side& s = side_[i];
    if (s.a == kNone) continue;
    const double len = std::sqrt(s.length2);
    if (!(len > 0)) continue;
    const double n[3] = {s.normal[0] / len, s.normal[1] / len, s.normal[2] / len};
    const uint32_t w[2] = {s.a, s.b};
    for (int side = 0; side < 2; ++side) {
      Edge& e = edge[neighbour_[w[side]].ringIndex];
      if (e.faces++ == 0) {
        e.n[0] = n[0], e.n[1] = n[1], e.n[2] = n[2];
        continue;
      }
      if (e.faces > 2) continue;
      const double* n0 = e.n;
      if (n0[0] * n[0] + n0[1] * n[1] + n0[2] * n[2] >= kCreaseCosine) continue;
      // The planes through the edge perpendicular to each of its faces, as on a border.
      const double* q = mesh_.Position(w[side]);
      const double d[3] = {q[0] - pu[0], q[1] - pu[1], q[2] - pu[2]};
      for (const double* fn : {n0, n}) {
        double m[3] = {d[1] * fn[2] - d[2] * fn[1], d[2] * fn[0] - d[0] * fn[2], d[0] * fn[1] - d[1] * fn[0]};
        const double ml = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        if (!(ml > 0)) continue;
        double* out = creasePlane_[creaseCount_++];
        for (int k = 0; k < 3; ++k) out[k] = m[k] / ml;
      }
    }
  }
}

uint32_t CollapseChecker::NearestVertexAt(uint32_t v, uint32_t from) const {
  // By normal and texture coordinate, weighted or not: the closest look wins.
  constexpr uint32_t n = WorkingMesh::kAppearanceSize;
  const float* a = &mesh_.appearance[size_t(from) * n];
  uint32_t best = mesh_.vertexList[mesh_.vertexBegin[v]];
  double bestDistance = INFINITY;
  for (uint32_t i = mesh_.vertexBegin[v]; i < mesh_.vertexBegin[v + 1]; ++i) {
    const uint32_t w = mesh_.vertexList[i];
    const float* b = &mesh_.appearance[size_t(w) * n];
    double d = 0;
    for (uint32_t j = 0; j < n; ++j) d += (double(a[j]) - b[j]) * (double(a[j]) - b[j]);
    if (d < bestDistance) {
      bestDistance = d;
      best = w;
    }
  }
  return best;
}

bool CollapseChecker::Best(uint32_t u, CollapsePlan* plan) {
  if (!PrepareFrom(u)) return false;
  // The costs from the quadrics first, which are cheap.
  uint32_t n = 0;
  for (uint32_t i = 0; i < ringCount_; ++i) {
    const uint32_t v = ring_[i];
    if (!EdgeAllowed(v)) continue;
    const Candidate c{Cost(v), v};
    uint32_t j = n++;
    while (j > 0 && candidates_[j - 1].cost > c.cost) {
      candidates_[j] = candidates_[j - 1];
      --j;
    }
    candidates_[j] = c;
  }
  if (n > 0) {
    plan->floor = candidates_[0].cost;
    __builtin_prefetch(mesh_.faces.Begin(candidates_[0].position));  // the first to be checked, most often
  }
  // Best first by the full cost: the reach cost is cheaper to find than the checks, so it is found for the
  // candidates in order of their cost before it while that is below the cheapest full cost found, and
  // the checks run in order of the full cost until one passes. The attribute cost of vertices mapped by
  // nearest attributes is only known from the checks; when there is some, the search goes on while a
  // candidate may still come in cheaper.
  //
  // A reach cost is only found as far as it matters: once what it has summed reaches the bound, the
  // candidate cannot be next, and it keeps that sum as a lower bound of its total (whole false). Should
  // the bound rise past it (the cheaper ones fail their checks), the candidate comes first among the
  // open ones by that lower bound before it would by its total, and its total is then found in full:
  // the candidate taken next is always the one of the least total, the first of equal ones, as when
  // every total is found in full.
  double total[kMaxRing];
  bool open[kMaxRing], whole[kMaxRing];
  uint32_t known = 0;
  double best = INFINITY;
  uint32_t bestIndex = kNone, planIndex = kNone;  // planIndex: the candidate whose check the plan holds
  for (;;) {
    uint32_t next = kNone;
    for (;;) {
      next = kNone;
      for (uint32_t i = 0; i < known; ++i) {
        if (open[i] && (next == kNone || total[i] < total[next])) next = i;
      }
      if (next != kNone && !whole[next]) {
        total[next] = candidates_[next].cost + ReachCost(candidates_[next].position);
        whole[next] = true;
        continue;
      }
      const double bound = next == kNone ? best : std::min(best, total[next]);
      if (known == n || !(candidates_[known].cost < bound)) break;
      // A candidate that turns a face over is out before its reach cost is paid for: it would fail the
      // check, so the cheapest one that passes stays the same.
      const uint32_t v = candidates_[known].position;
      open[known] = KeepsOrientation(v);
      total[known] = INFINITY;
      whole[known] = true;
      if (open[known]) {
        // The check reads v's faces, which are cold: ask for them while the reach cost is found.
        const uint32_t* listV = mesh_.faces.Begin(v);
        for (uint32_t i = 0, nv = mesh_.faces.Count(v); i < nv; ++i) __builtin_prefetch(&mesh_.face[listV[i]]);
        total[known] = candidates_[known].cost + ReachCost(v, bound - candidates_[known].cost, &whole[known]);
      }
      ++known;
    }
    if (next == kNone || !(total[next] < best)) break;
    open[next] = false;
    planIndex = next;
    if (!Check(candidates_[next].position, plan, /*oriented=*/true)) continue;
    const double full = total[next] + plan->extraCost * mesh_.weight[u];
    if (full < best) {
      best = full;
      bestIndex = next;
    }
    if (plan->extraCost == 0) break;  // nothing open costs less than this
  }
  if (bestIndex == kNone) return false;
  if (planIndex != bestIndex) Check(candidates_[bestIndex].position, plan, /*oriented=*/true);
  plan->cost = best;
  return true;
}

}  // namespace pm

namespace pm {

bool CollapseChecker::Cheapest(uint32_t u, CollapsePlan* plan) {
  if (!PrepareFrom(u, mesh_.attributeCount > 0)) return false;
  bool found = false;
  for (uint32_t i = 0; i < ringCount_; ++i) {
    const uint32_t v = ring_[i];
    if (!EdgeAllowed(v)) continue;
    const double cost = Cost(v);
    if (!found || cost < plan->cost) {
      plan->cost = cost;
      plan->to = v;
      found = true;
    }
  }
  plan->from = u;
  plan->floor = plan->cost;
  return found;
}

}  // namespace pm

#include "platform/d3dx/pmesh/pm_collapse_check.h"

#include <algorithm>
#include <cmath>

namespace pm {

CollapseChecker::CollapseChecker(const WorkingMesh& mesh)
    : mesh_(mesh),
      stampU_(mesh.positionCount, 0),
      stampV_(mesh.positionCount, 0),
      countU_(mesh.positionCount, 0),
      attributeU_(mesh.positionCount, 0),
      attributeDiffers_(mesh.positionCount, 0) {}

bool CollapseChecker::PrepareFrom(uint32_t u) {
  u_ = u;
  ringCount_ = 0;
  if (++stamp_ == 0) {  // wrapped: old stamps could collide
    std::fill(stampU_.begin(), stampU_.end(), 0);
    stamp_ = 1;
  }
  if (mesh_.weight[u] <= 0) return false;  // a weight of zero pins the vertex
  if (mesh_.vertexBegin[u + 1] - mesh_.vertexBegin[u] > kMaxVerticesPerPosition) return false;
  const uint32_t* list = mesh_.faces.Begin(u);
  const uint32_t n = mesh_.faces.Count(u);
  if (n == 0) return false;
  uint32_t firstAttribute = kNone;
  attributeBoundary_ = false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t f = list[i];
    if (mesh_.faceFlags[f] & WorkingMesh::kFaceDegenerate) continue;
    const uint32_t a = mesh_.faceAttribute[f];
    if (firstAttribute == kNone) firstAttribute = a;
    else if (a != firstAttribute) attributeBoundary_ = true;
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t w = mesh_.PositionOfCorner(f, k);
      if (w == u) continue;
      if (stampU_[w] != stamp_) {
        if (ringCount_ == kMaxRing) return false;
        stampU_[w] = stamp_;
        countU_[w] = 0;
        attributeU_[w] = a;
        attributeDiffers_[w] = 0;
        ring_[ringCount_++] = w;
      }
      ++countU_[w];
      if (attributeU_[w] != a) attributeDiffers_[w] = 1;
    }
  }
  uint32_t borderEdges = 0, boundaryEdges = 0;
  for (uint32_t i = 0; i < ringCount_; ++i) {
    const uint32_t c = countU_[ring_[i]];
    if (c > 2) return false;  // non-manifold edge: never touched
    if (c == 1) ++borderEdges;
    else if (attributeDiffers_[ring_[i]]) ++boundaryEdges;
  }
  border_ = borderEdges > 0;
  if (border_ && borderEdges != 2) return false;
  if (attributeBoundary_ && (boundaryEdges != 2 || border_)) return false;
  return true;
}

bool CollapseChecker::EvaluateTo(uint32_t v, CollapsePlan* plan) {
  const uint32_t u = u_;
  uint32_t& stampV = stampVCounter_;
  const uint32_t edgeFaces = countU_[v];
  if (stampU_[v] != stamp_ || edgeFaces == 0) return false;
  if (border_ && edgeFaces != 1) return false;
  if (attributeBoundary_ && (edgeFaces != 2 || !attributeDiffers_[v])) return false;

  // Link condition: the neighbours u and v share are exactly those opposite their edge.
  if (++stampV == 0) {
    std::fill(stampV_.begin(), stampV_.end(), 0);
    stampV = 1;
  }
  const uint32_t sv = stampV;
  const uint32_t* listV = mesh_.faces.Begin(v);
  const uint32_t nv = mesh_.faces.Count(v);
  for (uint32_t i = 0; i < nv; ++i) {
    const uint32_t f = listV[i];
    for (uint32_t k = 0; k < 3; ++k) stampV_[mesh_.PositionOfCorner(f, k)] = sv;
  }
  uint32_t common = 0;
  for (uint32_t i = 0; i < ringCount_; ++i) {
    const uint32_t w = ring_[i];
    if (w != v && stampV_[w] == sv) ++common;
  }
  if (common != edgeFaces) return false;

  const double* pv = &mesh_.position[v * 3];
  const uint32_t* listU = mesh_.faces.Begin(u);
  const uint32_t nu = mesh_.faces.Count(u);
  plan->mapCount = 0;
  plan->removedFaces = 0;
  // Vertex map from the faces on the edge: each one tells where its vertex at u goes.
  for (uint32_t i = 0; i < nu; ++i) {
    const uint32_t f = listU[i];
    const uint32_t* c = &mesh_.corner[f * 3];
    uint32_t cu = kNone, cv = kNone;
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t p = mesh_.positionOf[c[k]];
      if (p == u) cu = c[k];
      else if (p == v) cv = c[k];
    }
    if (cv == kNone) continue;
    ++plan->removedFaces;
    uint32_t j = 0;
    while (j < plan->mapCount && plan->mapFrom[j] != cu) ++j;
    if (j == plan->mapCount) {
      plan->mapFrom[j] = cu;
      plan->mapTo[j] = cv;
      ++plan->mapCount;
    } else if (plan->mapTo[j] != cv) {
      return false;  // the seam would open on one side
    }
  }
  if (plan->removedFaces > 127) return false;

  // The faces that stay: each must keep its vertex mapped, its orientation and some area, and must not
  // close a pocket (all three of its edges existing already).
  uint32_t cornersPerMap[kMaxVerticesPerPosition] = {};
  for (uint32_t i = 0; i < nu; ++i) {
    const uint32_t f = listU[i];
    const uint32_t* c = &mesh_.corner[f * 3];
    uint32_t ku = 3;
    bool hasV = false;
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t p = mesh_.positionOf[c[k]];
      if (p == v) hasV = true;
      if (p == u) {
        ku = k;
        uint32_t j = 0;
        while (j < plan->mapCount && plan->mapFrom[j] != c[k]) ++j;
        if (j == plan->mapCount) return false;  // a vertex at u with no faces on the edge
        if (++cornersPerMap[j] > kMaxCornersPerVertex) return false;
      }
    }
    if (hasV || (mesh_.faceFlags[f] & WorkingMesh::kFaceDegenerate)) continue;
    const uint32_t pa = mesh_.positionOf[c[(ku + 1) % 3]], pb = mesh_.positionOf[c[(ku + 2) % 3]];
    if (stampV_[pa] == sv && stampV_[pb] == sv) return false;
    const double* a = &mesh_.position[pa * 3];
    const double* b = &mesh_.position[pb * 3];
    const double* pu = &mesh_.position[u * 3];
    const double ea[3] = {a[0] - pu[0], a[1] - pu[1], a[2] - pu[2]};
    const double eb[3] = {b[0] - pu[0], b[1] - pu[1], b[2] - pu[2]};
    const double n0[3] = {ea[1] * eb[2] - ea[2] * eb[1], ea[2] * eb[0] - ea[0] * eb[2], ea[0] * eb[1] - ea[1] * eb[0]};
    const double fa[3] = {a[0] - pv[0], a[1] - pv[1], a[2] - pv[2]};
    const double fb[3] = {b[0] - pv[0], b[1] - pv[1], b[2] - pv[2]};
    const double n1[3] = {fa[1] * fb[2] - fa[2] * fb[1], fa[2] * fb[0] - fa[0] * fb[2], fa[0] * fb[1] - fa[1] * fb[0]};
    const double dot = n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2];
    const double l0 = n0[0] * n0[0] + n0[1] * n0[1] + n0[2] * n0[2];
    const double l1 = n1[0] * n1[0] + n1[1] * n1[1] + n1[2] * n1[2];
    if (!(dot > 0) || dot * dot < kMinTurnCosine * kMinTurnCosine * l0 * l1) return false;
  }
  // Vertices at u that no face uses go along with the first target.
  const uint32_t vb = mesh_.vertexBegin[u], ve = mesh_.vertexBegin[u + 1];
  if (plan->mapCount == 0) return false;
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

  double cost = mesh_.positionQuadric[u].Eval(pv) + mesh_.positionQuadric[v].Eval(pv);
  const uint32_t m = mesh_.attributeCount;
  if (m > 0) {
    for (uint32_t j = 0; j < plan->mapCount; ++j) {
      const float* s = &mesh_.attributes[size_t(plan->mapTo[j]) * m];
      cost += attribute_quadric::Eval(mesh_.AttributeQuadric(plan->mapFrom[j]), pv, s, mesh_.attributeWeights, m);
      cost += attribute_quadric::Eval(mesh_.AttributeQuadric(plan->mapTo[j]), pv, s, mesh_.attributeWeights, m);
    }
  }
  plan->from = u;
  plan->to = v;
  plan->cost = std::max(cost, 0.0) * mesh_.weight[u];
  return true;
}

bool CollapseChecker::Evaluate(uint32_t u, uint32_t v, CollapsePlan* plan) {
  return PrepareFrom(u) && EvaluateTo(v, plan);
}

bool CollapseChecker::Best(uint32_t u, CollapsePlan* plan) {
  if (!PrepareFrom(u)) return false;
  bool found = false;
  CollapsePlan candidate;
  // ring_ may be read while EvaluateTo runs; it does not change it.
  for (uint32_t i = 0; i < ringCount_; ++i) {
    if (EvaluateTo(ring_[i], &candidate) && (!found || candidate.cost < plan->cost)) {
      *plan = candidate;
      found = true;
    }
  }
  return found;
}

}  // namespace pm

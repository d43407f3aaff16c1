#include "platform/d3dx/pmesh/pm_face_order.h"

#include <meshoptimizer.h>

#include <numeric>
#include <unordered_map>

namespace pm {

std::vector<uint32_t> CacheOrder(const std::vector<uint32_t>& indices, uint32_t vertexCount) {
  const size_t faces = indices.size() / 3;
  std::vector<uint32_t> order(faces);
  if (faces == 0) return order;
  // The few base faces of a large mesh use a few of its vertices: numbered by first use, meshoptimizer's
  // tables cover those alone. Its order follows which corners are shared, except where it runs out of
  // cached vertices and takes the lowest-numbered vertex with faces left; there first use stands in for
  // the mesh's numbering, which is as good a guess at locality and the same on every run.
  std::vector<uint32_t> local(indices.size());
  uint32_t localCount = 0;
  {
    std::unordered_map<uint32_t, uint32_t> numberOf;
    numberOf.reserve(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
      const uint32_t v = indices[i] < vertexCount ? indices[i] : vertexCount;
      local[i] = numberOf.emplace(v, localCount).first->second;
      if (local[i] == localCount) ++localCount;
    }
  }
  std::vector<uint32_t> optimized(indices.size());
  meshopt_optimizeVertexCache(optimized.data(), local.data(), local.size(), localCount);
  // meshoptimizer returns indices, not faces: find each output face among the input faces by its corners
  // (rotation is kept, so the corner order identifies the face; equal faces are interchangeable).
  std::unordered_multimap<uint64_t, uint32_t> byCorners;
  byCorners.reserve(faces);
  auto key = [](const uint32_t* c) {
    // The smallest corner first, keeping the cyclic order.
    int k = 0;
    if (c[1] < c[k]) k = 1;
    if (c[2] < c[k]) k = 2;
    const uint64_t a = c[k], b = c[(k + 1) % 3], d = c[(k + 2) % 3];
    return (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ (d * 0x165667B19E3779F9ull);
  };
  for (uint32_t f = 0; f < faces; ++f) byCorners.emplace(key(&local[f * 3]), f);
  std::vector<uint8_t> used(faces, 0);
  for (uint32_t i = 0; i < faces; ++i) {
    const uint32_t* c = &optimized[i * 3];
    auto [lo, hi] = byCorners.equal_range(key(c));
    for (auto it = lo; it != hi; ++it) {
      const uint32_t f = it->second;
      if (used[f]) continue;
      const uint32_t* g = &local[f * 3];
      bool same = false;
      for (int r = 0; r < 3 && !same; ++r) same = g[r] == c[0] && g[(r + 1) % 3] == c[1] && g[(r + 2) % 3] == c[2];
      if (!same) continue;
      used[f] = 1;
      order[i] = f;
      break;
    }
  }
  return order;
}

namespace {
template <class Index>
double AcmrOf(const Index* indices, size_t indexCount, uint32_t vertexCount, uint32_t cacheSize) {
  if (indexCount < 3) return 0;
  std::vector<uint32_t> stamp(vertexCount, 0);
  uint32_t time = cacheSize + 1, misses = 0;
  for (size_t i = 0; i < indexCount; ++i) {
    const uint32_t v = indices[i];
    if (v >= vertexCount) continue;
    if (time - stamp[v] > cacheSize) {
      stamp[v] = time++;
      ++misses;
    }
  }
  return double(misses) / double(indexCount / 3);
}
}  // namespace

double Acmr(const uint32_t* indices, size_t indexCount, uint32_t vertexCount, uint32_t cacheSize) {
  return AcmrOf(indices, indexCount, vertexCount, cacheSize);
}
double Acmr(const uint16_t* indices, size_t indexCount, uint32_t vertexCount, uint32_t cacheSize) {
  return AcmrOf(indices, indexCount, vertexCount, cacheSize);
}

}  // namespace pm

// The sampled surface distance the benches judge the error by.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/d3dx/pmesh/pm_surface_distance.h"
#include "tests/platform/d3dx/pmesh/test_meshes.h"

namespace {

pm::TriangleSoup SoupOf(const pm_test::Mesh& m, const std::vector<uint32_t>& indices) {
  pm::TriangleSoup s;
  s.positions = &m.vertices[0].x;
  s.stride = sizeof(pm_test::Vertex);
  s.vertexCount = uint32_t(m.vertices.size());
  s.indices = indices.data();
  s.faceCount = indices.size() / 3;
  return s;
}

TEST(SurfaceDistance, SameSurfaceInAnyFaceOrderGetsTheSameSamples) {
  // A progressive mesh lays out its faces by when they leave: the same level must measure the same
  // however the rest of the sequence moved its faces about.
  const pm_test::Mesh fine = pm_test::Sphere(24, 48, 1, 0.05f), coarse = pm_test::Sphere(6, 12);
  std::vector<uint32_t> shuffled = coarse.indices;
  std::mt19937 rng(3);
  std::vector<uint32_t> order(coarse.FaceCount());
  for (uint32_t f = 0; f < order.size(); ++f) order[f] = f;
  std::shuffle(order.begin(), order.end(), rng);
  for (uint32_t f = 0; f < order.size(); ++f) {
    const uint32_t* t = &coarse.indices[order[f] * 3];
    const uint32_t r = f % 3;  // the corners turned round, the winding kept
    for (uint32_t k = 0; k < 3; ++k) shuffled[f * 3 + k] = t[(k + r) % 3];
  }
  const pm::SurfaceDistance a = pm::MeasureDistance(SoupOf(fine, fine.indices), SoupOf(coarse, coarse.indices), 20000, 5);
  const pm::SurfaceDistance b = pm::MeasureDistance(SoupOf(fine, fine.indices), SoupOf(coarse, shuffled), 20000, 5);
  EXPECT_GT(a.hausdorff, 0.0);
  EXPECT_DOUBLE_EQ(a.hausdorff, b.hausdorff);
  EXPECT_NEAR(a.rms, b.rms, 1e-12 * a.rms);
  EXPECT_NEAR(a.rmsFromSecond, b.rmsFromSecond, 1e-12 * a.rms);
}

}  // namespace

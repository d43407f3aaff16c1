// The collapse engine on plain arrays: every level it offers must be a sound mesh.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <new>
#include <set>
#include <utility>

#include "platform/d3dx/pmesh/pm_parallel.h"
#include "platform/d3dx/pmesh/pm_replay.h"
#include "platform/d3dx/pmesh/pm_simplify.h"
#include "tests/platform/d3dx/pmesh/test_meshes.h"

namespace {

using pm_test::Mesh;
using pm_test::InputOf;

struct Built {
  pm::Replay replay;
  pm::Replay::Layout layout;
  std::vector<uint32_t> indices;  // the live index buffer
};

Built Build(const pm::Input& in) {
  Built b;
  const pm::Sequence seq = pm::Simplify(in);
  b.replay = pm::Replay(in, seq, &b.layout);
  b.indices = b.layout.indices;
  return b;
}

// Checks one level: indices in the active vertex prefix, each slot's faces from its attribute, every
// edge (by position) used by at most two faces with opposite directions, exactly two on closed meshes (no
// crack), and every face turned the way it was at full detail.
// previous: each face's normal at the level before (empty at the first call); a face that stays may
// turn but never flip.
void CheckLevel(const Mesh& m, const Built& b, int orientation, std::vector<std::array<float, 3>>* previous = nullptr) {
  const pm::Replay& r = b.replay;
  std::map<std::pair<uint32_t, uint32_t>, int> edges;  // directed edges by position
  auto positionOf = [&](uint32_t newVertex) {
    const pm_test::Vertex& v = m.vertices[b.layout.vertexOrder[newVertex]];
    // Positions are compared exactly: vertices of a seam share them bit for bit.
    static std::map<std::tuple<float, float, float>, uint32_t> ids;
    return ids.emplace(std::make_tuple(v.x, v.y, v.z), uint32_t(ids.size())).first->second;
  };
  uint32_t total = 0;
  for (uint32_t s = 0; s < r.AttributeCount(); ++s) {
    total += r.FaceCount(s);
    for (uint32_t i = r.FaceStart(s); i < r.FaceStart(s) + r.FaceCount(s); ++i) {
      ASSERT_EQ(m.attributes[b.layout.faceOrder[i]], r.AttributeId(s));
      uint32_t p[3];
      float x[3][3];
      for (int k = 0; k < 3; ++k) {
        const uint32_t v = b.indices[i * 3 + k];
        ASSERT_LT(v, r.NumVertices()) << "face " << i << " uses an inactive vertex";
        p[k] = positionOf(v);
        const pm_test::Vertex& vv = m.vertices[b.layout.vertexOrder[v]];
        x[k][0] = vv.x, x[k][1] = vv.y, x[k][2] = vv.z;
      }
      ASSERT_TRUE(p[0] != p[1] && p[1] != p[2] && p[0] != p[2]) << "degenerate face at " << r.NumFaces();
      for (int k = 0; k < 3; ++k) ++edges[{p[k], p[(k + 1) % 3]}];
      const float e1[3] = {x[1][0] - x[0][0], x[1][1] - x[0][1], x[1][2] - x[0][2]};
      const float e2[3] = {x[2][0] - x[0][0], x[2][1] - x[0][1], x[2][2] - x[0][2]};
      const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      if (previous) {
        std::array<float, 3>& before = (*previous)[i];
        if (before[0] != 0 || before[1] != 0 || before[2] != 0) {
          ASSERT_GT(before[0] * n[0] + before[1] * n[1] + before[2] * n[2], 0)
              << "face " << i << " flipped by the collapse to " << r.NumFaces() << " faces";
        }
        before = {n[0], n[1], n[2]};
      }
      if (orientation != 0) {
        const float c[3] = {x[0][0] + x[1][0] + x[2][0], x[0][1] + x[1][1] + x[2][1], x[0][2] + x[1][2] + x[2][2]};
        // Facing away from the centre; a face whose plane runs through the centre (say from pole to pole)
        // is edge-on, not flipped, so the test allows rounding either way.
        const float d = n[0] * c[0] + n[1] * c[1] + n[2] * c[2];
        const float scale = std::sqrt((n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) * (c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
        ASSERT_GT(d * orientation, -1e-4f * scale) << "face " << i << " flipped at " << r.NumFaces() << " faces";
      }
    }
  }
  ASSERT_EQ(total, r.NumFaces());
  for (const auto& [e, count] : edges) {
    ASSERT_EQ(count, 1) << "an edge is used twice in one direction (non-manifold) at " << r.NumFaces();
    if (m.closed) {
      ASSERT_EQ(edges.count({e.second, e.first}), 1u) << "crack at " << r.NumFaces() << " faces";
    }
  }
}

struct Case {
  const char* name;
  Mesh mesh;
  uint32_t minimum;
  int orientation;        // +1/-1: faces face away from / towards the centre (convex meshes); 0: not checked
  uint32_t expectAtMost;  // the minimum reached must be at or below this
};

class EngineLevels : public ::testing::TestWithParam<int> {};

std::vector<Case> Cases() {
  return {
      {"seamed sphere", pm_test::Sphere(12, 16), 50, -1, 60},
      {"bumpy seamed sphere", pm_test::Sphere(20, 24, 1, 0.15f), 50, 0, 80},
      {"sphere of three attribute bands", pm_test::Sphere(12, 16, 3), 50, -1, 90},
      {"grid with a border", pm_test::Grid(10, 0.1f), 20, 0, 30},
      {"cube", pm_test::Cube(), 50, 1, 12},
      // Fans at the simplifier's limit of 256 faces around a position and past it, which the fuzzer's
      // small meshes never reach: the disc's centre costs nothing and goes first when it may.
      {"bipyramid of 256 faces per apex", pm_test::Bipyramid(256), 50, -1, 60},
      {"bipyramid of 300 faces per apex", pm_test::Bipyramid(300), 50, -1, 60},
      {"disc of 256 faces", pm_test::Disc(256), 20, 0, 20},
      {"disc of 300 faces", pm_test::Disc(300), 20, 0, 20},
      // Below a twelfth of the faces the new faces' distance back to the old ones joins the cost.
      {"bumpy seamed sphere below a twelfth", pm_test::Sphere(20, 24, 1, 0.15f), 20, 0, 24},
      {"wavy grid below a twelfth", pm_test::Grid(10, 0.1f), 4, 0, 6},
  };
}

TEST_P(EngineLevels, EveryLevelIsSoundAndTheRoundTripIsExact) {
  const Case c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  const pm::Input in = InputOf(c.mesh, c.minimum);
  Built b = Build(in);
  const pm::Replay& r = b.replay;
  EXPECT_EQ(r.MaxFaces(), c.mesh.FaceCount());
  EXPECT_LE(r.MinFaces(), c.expectAtMost);
  EXPECT_GE(r.MinFaces(), std::min(c.minimum, c.mesh.FaceCount()));
  const std::vector<uint32_t> full = b.indices;

  pm::DirtyRange dirty;
  std::vector<std::array<float, 3>> normals(r.MaxFaces(), {0, 0, 0});
  CheckLevel(c.mesh, b, c.orientation, &normals);
  for (uint32_t n = r.MaxFaces(); n-- > r.MinFaces();) {
    const uint32_t before = r.NumFaces();
    b.replay.SetNumFaces(n, b.indices.data(), &dirty);
    ASSERT_LE(r.NumFaces(), n);
    ASSERT_LT(r.NumFaces(), before);
    CheckLevel(c.mesh, b, c.orientation, &normals);
    if (HasFatalFailure()) return;
    n = r.NumFaces();
    if (n == r.MinFaces()) break;
  }
  EXPECT_EQ(r.NumFaces(), r.MinFaces());
  EXPECT_EQ(r.NumVertices(), r.MinVertices());
  b.replay.SetNumFaces(r.MaxFaces(), b.indices.data(), &dirty);
  EXPECT_EQ(r.NumFaces(), r.MaxFaces());
  EXPECT_EQ(r.NumVertices(), r.MaxVertices());
  EXPECT_EQ(b.indices, full);
}

INSTANTIATE_TEST_SUITE_P(Meshes, EngineLevels, ::testing::Range(0, int(Cases().size())));

TEST(Engine, SetNumFacesReachesTheLargestCountNotAboveTheRequest) {
  const Mesh m = pm_test::Sphere(12, 16);
  Built b = Build(InputOf(m, 50));
  // Every count the sequence offers, found by walking down one collapse at a time.
  std::set<uint32_t> offered;
  pm::DirtyRange dirty;
  for (uint32_t n = b.replay.MaxFaces();; n = b.replay.NumFaces() - 1) {
    b.replay.SetNumFaces(n, b.indices.data(), &dirty);
    offered.insert(b.replay.NumFaces());
    if (b.replay.NumFaces() == b.replay.MinFaces()) break;
  }
  const struct {
    uint32_t request;
  } requests[] = {{0}, {1}, {51}, {100}, {101}, {199}, {300}, {b.replay.MaxFaces() - 1}, {b.replay.MaxFaces()}, {100000}};
  for (const auto& q : requests) {
    for (uint32_t from : {b.replay.MinFaces(), b.replay.MaxFaces()}) {
      b.replay.SetNumFaces(from, b.indices.data(), &dirty);
      b.replay.SetNumFaces(q.request, b.indices.data(), &dirty);
      auto it = offered.upper_bound(q.request);
      const uint32_t expected = it == offered.begin() ? b.replay.MinFaces() : *std::prev(it);
      EXPECT_EQ(b.replay.NumFaces(), expected) << "request " << q.request << " from " << from;
    }
  }
}

TEST(Engine, SetNumVerticesStopsAtWholeCollapses) {
  const Mesh m = pm_test::Sphere(12, 16);
  Built b = Build(InputOf(m, 50));
  pm::DirtyRange dirty;
  for (uint32_t n : {0u, 40u, 100u, 150u, 1000u}) {
    b.replay.SetNumVertices(n, b.indices.data(), &dirty);
    EXPECT_LE(b.replay.NumVertices(), std::max(n, b.replay.MinVertices()));
    CheckLevel(m, b, -1);
  }
}

TEST(Engine, TheVertexLimitStopsAtTheMinimumVertexCount) {
  const Mesh m = pm_test::Sphere(12, 16);
  pm::Input in = InputOf(m, 40);
  in.limit = pm::Limit::Vertices;
  Built b = Build(in);
  EXPECT_GE(b.replay.MinVertices(), 40u);
  EXPECT_LE(b.replay.MinVertices(), 44u);
}

TEST(Engine, PinnedVerticesNeverMove) {
  const Mesh m = pm_test::Grid(8);
  pm::Input in = InputOf(m, 0);
  std::vector<float> weights(m.vertices.size(), 1.0f);
  weights[40] = 0;  // the centre of the grid
  in.vertexWeights = weights.data();
  Built b = Build(in);
  pm::DirtyRange dirty;
  b.replay.SetNumFaces(0, b.indices.data(), &dirty);
  bool used = false;
  for (uint32_t v : b.indices) used |= b.layout.vertexOrder[v] == 40;
  EXPECT_TRUE(used);
}

TEST(Engine, OnlyTheChangedIndicesAreReportedDirty) {
  const Mesh m = pm_test::Sphere(20, 24);
  Built b = Build(InputOf(m, 50));
  pm::DirtyRange none;
  b.replay.SetNumFaces(b.replay.MaxFaces(), b.indices.data(), &none);
  EXPECT_TRUE(none.Empty());
  std::vector<uint32_t> before = b.indices;
  pm::DirtyRange dirty;
  b.replay.SetNumFaces(b.replay.MaxFaces() - 20, b.indices.data(), &dirty);
  ASSERT_FALSE(dirty.Empty());
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] != b.indices[i]) {
      EXPECT_GE(i, dirty.first);
      EXPECT_LE(i, dirty.last);
    }
  }
}

}  // namespace

TEST(Engine, BlocksThatRunOutOfMemoryOnHelperThreadsReachTheCaller) {
  // The simplifier's setup runs in blocks on helper threads for large meshes; a block that cannot get
  // its memory must come back as bad_alloc, which D3DXGeneratePMesh turns into E_OUTOFMEMORY, instead
  // of ending the process. Every block but the first throws, so this holds on any number of cores.
  EXPECT_THROW(pm::ForRanges(1u << 20,
                             [](uint32_t begin, uint32_t) {
                               if (begin != 0) throw std::bad_alloc();
                             }),
               std::bad_alloc);
}

// A mesh large enough to be simplified in blocks on several threads first: the sequence must be the one
// a single thread gives, and its levels must be as sound as the serial loop's.
TEST(Engine, BlocksGiveOneSoundSequenceOnAnyNumberOfThreads) {
  const Mesh m = pm_test::Sphere(200, 200, 3, 0.1f);
  ASSERT_GE(m.FaceCount(), 65536u);
  const pm::Input in = InputOf(m, 50);
  const pm::Sequence one = pm::Simplify(in, 1);
  for (int run = 0; run < 2; ++run) {  // on the library's threads, twice: blocks finish in any order
    SCOPED_TRACE(run);
    const pm::Sequence other = pm::Simplify(in);
    EXPECT_EQ(other.collapseBegin, one.collapseBegin);
    EXPECT_EQ(other.moved, one.moved);
    EXPECT_EQ(other.target, one.target);
    EXPECT_EQ(other.cornerBegin, one.cornerBegin);
    EXPECT_EQ(other.corners, one.corners);
    EXPECT_EQ(other.removedBegin, one.removedBegin);
    EXPECT_EQ(other.removed, one.removed);
  }
  Built b;
  b.replay = pm::Replay(in, one, &b.layout);
  b.indices = b.layout.indices;
  const pm::Replay& r = b.replay;
  EXPECT_LE(r.MinFaces(), 100u);
  const std::vector<uint32_t> full = b.indices;
  pm::DirtyRange dirty;
  // Levels in the blocks' share, around where the blocks stop and the serial loop goes on, and below,
  // each with the few collapses after it (no face flips in one step).
  for (uint32_t n : {70000u, 40000u, 20000u, 16000u, 12000u, 8000u, 1000u, 100u}) {
    std::vector<std::array<float, 3>> normals(r.MaxFaces(), {0, 0, 0});
    b.replay.SetNumFaces(n, b.indices.data(), &dirty);
    for (uint32_t step = 0; step < 4 && !HasFatalFailure(); ++step) {
      CheckLevel(m, b, 0, &normals);
      b.replay.SetNumFaces(r.NumFaces() - 1, b.indices.data(), &dirty);
    }
    if (HasFatalFailure()) return;
  }
  b.replay.SetNumFaces(r.MaxFaces(), b.indices.data(), &dirty);
  EXPECT_EQ(b.indices, full);
}

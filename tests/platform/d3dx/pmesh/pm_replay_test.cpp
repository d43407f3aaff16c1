// The replay's two record layouts and its dirty range, on meshes small enough to walk level by level.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/d3dx/pmesh/pm_replay.h"
#include "platform/d3dx/pmesh/pm_simplify.h"
#include "tests/platform/d3dx/pmesh/test_meshes.h"

namespace {

using pm_test::Mesh;
using pm_test::InputOf;

struct Case {
  const char* name;
  Mesh mesh;
};

std::vector<Case> Cases() {
  return {{"seamed sphere", pm_test::Sphere(12, 16)},
          {"sphere of three attribute bands", pm_test::Sphere(12, 16, 3)},
          {"grid with a border", pm_test::Grid(10, 0.1f)}};
}

class ReplayLayouts : public ::testing::TestWithParam<int> {};

// The narrow layout (3-byte corners, targets packed with the count) and the wide one must give the same
// index buffer at every level, in 16 bits as in 32, and all must come back to full detail bit for bit.
TEST_P(ReplayLayouts, NarrowAndWideGiveTheSameLevels) {
  const Case c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  const pm::Input in = InputOf(c.mesh, 20);
  const pm::Sequence seq = pm::Simplify(in);
  pm::Replay::Layout layout, wideLayout;
  const pm::Replay narrow(in, seq, &layout), wide(in, seq, &wideLayout, false);
  ASSERT_EQ(layout.indices, wideLayout.indices);
  EXPECT_LT(narrow.RefinementBytes(), wide.RefinementBytes());
  struct Run {
    pm::Replay replay;
    std::vector<uint32_t> wide;
    std::vector<uint16_t> small;
  };
  const std::vector<uint16_t> small(layout.indices.begin(), layout.indices.end());
  Run runs[] = {{narrow, layout.indices, {}}, {wide, layout.indices, {}}, {narrow, {}, small}, {wide, {}, small}};
  pm::DirtyRange dirty;
  // One collapse down, or the smallest request up that splits one (a split needs room for all it adds).
  auto step = [&](bool down, bool byVertices) {
    for (Run& r : runs) {
      const uint32_t from = byVertices ? r.replay.NumVertices() : r.replay.NumFaces(), faces = r.replay.NumFaces();
      for (uint32_t d = 1; r.replay.NumFaces() == faces; ++d) {
        ASSERT_LE(d, 1000u) << "no request moves the replay";
        const uint32_t n = down ? from - d : from + d;
        if (!r.wide.empty()) {
          byVertices ? r.replay.SetNumVertices(n, r.wide.data(), &dirty) : r.replay.SetNumFaces(n, r.wide.data(), &dirty);
        } else {
          byVertices ? r.replay.SetNumVertices(n, r.small.data(), &dirty) : r.replay.SetNumFaces(n, r.small.data(), &dirty);
        }
      }
    }
    for (const Run& r : runs) {
      ASSERT_EQ(r.replay.NumFaces(), runs[0].replay.NumFaces());
      for (uint32_t s = 0; s < r.replay.AttributeCount(); ++s) ASSERT_EQ(r.replay.FaceCount(s), runs[0].replay.FaceCount(s));
      if (!r.wide.empty()) {
        ASSERT_EQ(r.wide, runs[0].wide) << "at " << r.replay.NumFaces() << " faces";
      } else {
        ASSERT_TRUE(std::equal(r.small.begin(), r.small.end(), runs[0].wide.begin())) << "16 bits at " << r.replay.NumFaces();
      }
    }
  };
  // Down by faces, up by vertices, down by vertices, up by faces: every path through both loops.
  for (int pass = 0; pass < 2; ++pass) {
    while (runs[0].replay.NumFaces() > runs[0].replay.MinFaces()) ASSERT_NO_FATAL_FAILURE(step(true, pass == 1));
    while (runs[0].replay.NumFaces() < runs[0].replay.MaxFaces()) ASSERT_NO_FATAL_FAILURE(step(false, pass == 0));
  }
  EXPECT_EQ(runs[0].wide, layout.indices);
}

// After the base faces are reordered, each change still reports a dirty range that holds every index it
// changed and starts and ends at changed indices, in both directions and both layouts.
TEST_P(ReplayLayouts, TheDirtyRangeIsTightAfterReorderingTheBaseFaces) {
  const Case c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  const pm::Input in = InputOf(c.mesh, 20);
  const pm::Sequence seq = pm::Simplify(in);
  for (bool compact : {true, false}) {
    SCOPED_TRACE(compact ? "narrow" : "wide");
    pm::Replay::Layout layout;
    pm::Replay replay(in, seq, &layout, compact);
    // Reverse each attribute's base faces, in the records and in the index buffer alike.
    std::vector<uint32_t> order(replay.MaxFaces());
    std::iota(order.begin(), order.end(), 0u);
    for (uint32_t s = 0; s < replay.AttributeCount(); ++s) {
      std::reverse(order.begin() + replay.FaceStart(s), order.begin() + replay.FaceStart(s) + replay.BaseFaceCount(s));
    }
    replay.PermuteFaces(order);
    std::vector<uint32_t> live(layout.indices.size());
    for (uint32_t f = 0; f < replay.MaxFaces(); ++f) {
      for (uint32_t k = 0; k < 3; ++k) live[f * 3 + k] = layout.indices[order[f] * 3 + k];
    }
    const std::vector<uint32_t> full = live;
    for (bool down : {true, false}) {
      for (;;) {
        const uint32_t n = replay.NumFaces();
        if (down ? n == replay.MinFaces() : n == replay.MaxFaces()) break;
        const std::vector<uint32_t> before = live;
        pm::DirtyRange dirty;
        // Two collapses down or a few splits up, so that one range spans several changes.
        if (down) {
          replay.SetNumFaces(n - 1, live.data(), &dirty);
          replay.SetNumFaces(replay.NumFaces() - 1, live.data(), &dirty);
        } else {
          replay.SetNumFaces(n + 8, live.data(), &dirty);
          ASSERT_GT(replay.NumFaces(), n) << "eight faces are room for a split";
        }
        ASSERT_FALSE(dirty.Empty());
        ASSERT_LT(dirty.last, live.size());
        EXPECT_NE(before[dirty.first], live[dirty.first]) << "at " << n;
        EXPECT_NE(before[dirty.last], live[dirty.last]) << "at " << n;
        for (size_t i = 0; i < live.size(); ++i) {
          if (before[i] != live[i]) {
            ASSERT_TRUE(i >= dirty.first && i <= dirty.last) << i << " at " << n;
          }
        }
      }
    }
    EXPECT_EQ(live, full);
  }
}

// Permuted base faces are the same faces as before at every level, face for face through the order,
// whichever records reach them; and at the coarsest level each base corner holds the vertex that
// CoarsestVertex follows its full-detail vertex to.
TEST_P(ReplayLayouts, PermutedBaseFacesStayTheSameFacesAtEveryLevel) {
  const Case c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  const pm::Input in = InputOf(c.mesh, 20);
  const pm::Sequence seq = pm::Simplify(in);
  for (bool compact : {true, false}) {
    SCOPED_TRACE(compact ? "narrow" : "wide");
    pm::Replay::Layout layout;
    pm::Replay reference(in, seq, &layout, compact);
    pm::Replay replay = reference;
    // Rotate each attribute's base faces by one, so that every base face moves.
    std::vector<uint32_t> order(replay.MaxFaces());
    std::iota(order.begin(), order.end(), 0u);
    for (uint32_t s = 0; s < replay.AttributeCount(); ++s) {
      const auto first = order.begin() + replay.FaceStart(s);
      if (replay.BaseFaceCount(s) > 1) std::rotate(first, first + 1, first + replay.BaseFaceCount(s));
    }
    replay.PermuteFaces(order);
    std::vector<uint32_t> expected = layout.indices, live(layout.indices.size());
    for (uint32_t f = 0; f < replay.MaxFaces(); ++f) {
      for (uint32_t k = 0; k < 3; ++k) live[f * 3 + k] = layout.indices[order[f] * 3 + k];
    }
    pm::DirtyRange dirty;
    auto same = [&] {
      for (uint32_t f = 0; f < replay.MaxFaces(); ++f) {
        for (uint32_t k = 0; k < 3; ++k) {
          if (live[f * 3 + k] != expected[order[f] * 3 + k]) return false;
        }
      }
      return true;
    };
    for (uint32_t n = replay.MaxFaces(); n > replay.MinFaces(); n = replay.NumFaces()) {
      reference.SetNumFaces(n - 1, expected.data(), &dirty);
      replay.SetNumFaces(n - 1, live.data(), &dirty);
      ASSERT_TRUE(same()) << "down at " << replay.NumFaces();
    }
    for (uint32_t s = 0; s < replay.AttributeCount(); ++s) {
      for (uint32_t i = replay.FaceStart(s) * 3; i < (replay.FaceStart(s) + replay.BaseFaceCount(s)) * 3; ++i) {
        ASSERT_EQ(live[i], replay.CoarsestVertex(layout.indices[order[i / 3] * 3 + i % 3])) << "corner " << i;
      }
    }
    while (replay.NumFaces() < replay.MaxFaces()) {
      reference.SetNumFaces(reference.NumFaces() + 8, expected.data(), &dirty);
      replay.SetNumFaces(replay.NumFaces() + 8, live.data(), &dirty);
      ASSERT_EQ(replay.NumFaces(), reference.NumFaces());
      ASSERT_TRUE(same()) << "up at " << replay.NumFaces();
    }
  }
}

// The ranges a change is uploaded in hold every index it changed, are sorted and apart by more than the
// gap asked to be closed, and start and end at changed indices; when the cap on ranges bites, every gap
// left open is at least as wide as every gap closed. Changes of one collapse and of a few, down and up,
// in both layouts and under several caps and gaps; a change of more corners than get ranges of their own (the whole
// way down) gets its dirty range as its one range.
TEST_P(ReplayLayouts, ChangedRangesHoldWhatAChangeWrote) {
  const Case c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  const pm::Input in = InputOf(c.mesh, 20);
  const pm::Sequence seq = pm::Simplify(in);
  for (bool compact : {true, false}) {
    const struct {
      uint32_t cap, closeGap;
    } limits[] = {{1, 16}, {3, 0}, {16, 0}, {16, 16}, {16, 200}};
    for (const auto [cap, closeGap] : limits) {
      SCOPED_TRACE(testing::Message() << (compact ? "narrow" : "wide") << ", at most " << cap << " ranges, gaps of "
                                      << closeGap << " closed");
      pm::Replay::Layout layout;
      pm::Replay replay(in, seq, &layout, compact);
      std::vector<uint32_t> live = layout.indices;
      pm::DirtyRange ranges[16];
      for (uint32_t faces : {2u, 10u}) {
        for (bool down : {true, false}) {
          for (;;) {
            const uint32_t n = replay.NumFaces();
            if (down ? n == replay.MinFaces() : n == replay.MaxFaces()) break;
            const std::vector<uint32_t> before = live;
            const uint32_t mark = replay.CornerMark();
            pm::DirtyRange dirty;
            replay.SetNumFaces(down ? n - std::min(n, faces) : n + faces, live.data(), &dirty);
            ASSERT_NE(replay.NumFaces(), n);
            std::vector<uint32_t> changed;
            for (uint32_t i = 0; i < live.size(); ++i) {
              if (before[i] != live[i]) changed.push_back(i);
            }
            const uint32_t count = replay.ChangedRanges(mark, dirty, closeGap, ranges, cap);
            ASSERT_GE(count, 1u);
            ASSERT_LE(count, cap);
            uint32_t widestClosed = 0, narrowestOpen = 0xFFFFFFFFu;
            size_t k = 0;  // next changed index
            for (uint32_t r = 0; r < count; ++r) {
              ASSERT_LE(ranges[r].first, ranges[r].last);
              if (r > 0) {
                ASSERT_GT(ranges[r].first, ranges[r - 1].last + 1 + closeGap) << "range " << r;
                narrowestOpen = std::min(narrowestOpen, ranges[r].first - ranges[r - 1].last);
              }
              ASSERT_LT(k, changed.size());
              ASSERT_EQ(changed[k], ranges[r].first) << "range " << r << " at " << n;
              for (++k; k < changed.size() && changed[k] <= ranges[r].last; ++k) {
                widestClosed = std::max(widestClosed, changed[k] - changed[k - 1]);
              }
              ASSERT_EQ(changed[k - 1], ranges[r].last) << "range " << r << " at " << n;
            }
            ASSERT_EQ(k, changed.size()) << "a changed index outside every range at " << n;
            if (count == cap && cap > 1) {
              ASSERT_LE(widestClosed, narrowestOpen) << "at " << n;
            }
          }
        }
      }
      const uint32_t mark = replay.CornerMark();
      pm::DirtyRange dirty;
      replay.SetNumFaces(0, live.data(), &dirty);
      ASSERT_GT(replay.CornerMark() - mark, pm::Replay::kRangeCorners);
      ASSERT_EQ(replay.ChangedRanges(mark, dirty, closeGap, ranges, cap), 1u);
      EXPECT_EQ(ranges[0].first, dirty.first);
      EXPECT_EQ(ranges[0].last, dirty.last);
      EXPECT_EQ(replay.ChangedRanges(replay.CornerMark(), pm::DirtyRange{}, closeGap, ranges, cap), 0u) << "nothing written";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, ReplayLayouts, ::testing::Range(0, 3));

// A mesh of several attributes whose sequence removes nothing (a cube, one attribute per side) keeps each
// subset's own count when the level is set, rather than all faces counted into the first subset.
TEST(Replay, SubsetsOfAMeshThatCannotSimplifyKeepTheirCounts) {
  Mesh cube = pm_test::Cube();
  for (uint32_t f = 0; f < cube.FaceCount(); ++f) cube.attributes[f] = f / 2;
  pm::Input in = InputOf(cube, 20);
  in.minimum = 50;
  const pm::Sequence seq = pm::Simplify(in);
  ASSERT_EQ(seq.CollapseCount(), 0u);
  for (bool compact : {true, false}) {
    pm::Replay::Layout layout;
    pm::Replay replay(in, seq, &layout, compact);
    pm::DirtyRange dirty;
    for (uint32_t n : {0u, 12u, 1000u}) {
      replay.SetNumFaces(n, layout.indices.data(), &dirty);
      replay.SetNumVertices(n, layout.indices.data(), &dirty);
      ASSERT_EQ(replay.AttributeCount(), 6u);
      for (uint32_t s = 0; s < 6; ++s) EXPECT_EQ(replay.FaceCount(s), 2u) << "slot " << s << " after " << n;
    }
    EXPECT_TRUE(dirty.Empty());
  }
}

}  // namespace

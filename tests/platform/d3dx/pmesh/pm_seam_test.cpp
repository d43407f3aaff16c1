// Surfaces the plain closed-mesh rules would hold still: two-sided sheets (front and back faces over the
// same positions), edges of more than two faces, and small fans. Every level must stay as sound as the
// input: no new open edge, no edge used by more faces than before, no flipped face, the sheet's two sides
// together, and the simplification must actually get somewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/d3dx/pmesh/pm_replay.h"
#include "platform/d3dx/pmesh/pm_simplify.h"
#include "tests/platform/d3dx/pmesh/test_meshes.h"

namespace {

using pm_test::Mesh;
using pm_test::Vertex;

// A wavy n x n grid seen from both sides. The back faces wind the other way; with ownBackVertices they
// use copies of the vertices with the normal turned round (as cleaning leaves a two-sided sheet),
// otherwise the very same vertices (as some exporters write it).
Mesh TwoSidedSheet(uint32_t n, bool ownBackVertices, uint32_t backAttribute) {
  Mesh m = pm_test::Grid(n, 0.15f);
  m.closed = true;  // every edge has a face on each side
  const uint32_t count = uint32_t(m.vertices.size()), faces = m.FaceCount();
  if (ownBackVertices) {
    for (uint32_t v = 0; v < count; ++v) {
      Vertex b = m.vertices[v];
      b.nx = -b.nx, b.ny = -b.ny, b.nz = -b.nz;
      m.vertices.push_back(b);
    }
  }
  const uint32_t offset = ownBackVertices ? count : 0;
  for (uint32_t f = 0; f < faces; ++f) {
    m.indices.insert(m.indices.end(), {m.indices[f * 3] + offset, m.indices[f * 3 + 2] + offset, m.indices[f * 3 + 1] + offset});
    m.attributes.push_back(backAttribute);
  }
  return m;
}

// `pages` wavy sheets of 4 x 3 quads meeting along one spine on the x axis: every spine edge has a face
// of each page.
Mesh Book(uint32_t pages) {
  Mesh m;
  m.closed = false;
  const uint32_t along = 4, out = 3;
  for (uint32_t i = 0; i <= along; ++i) m.vertices.push_back({float(i) / along, 0, 0, 0, 1, 0, float(i) / along, 0});
  for (uint32_t p = 0; p < pages; ++p) {
    const float angle = 6.2831853f * p / pages, c = std::cos(angle), s = std::sin(angle);
    auto at = [&](uint32_t i, uint32_t j) { return j == 0 ? i : along + 1 + p * (along + 1) * out + (j - 1) * (along + 1) + i; };
    for (uint32_t j = 1; j <= out; ++j) {
      for (uint32_t i = 0; i <= along; ++i) {
        const float r = 0.3f * j, lift = 0.05f * std::sin(3.0f * i + j);
        m.vertices.push_back({float(i) / along, r * c - lift * s, r * s + lift * c, -s, c, 0, float(i) / along, float(j) / out});
      }
    }
    for (uint32_t j = 0; j < out; ++j) {
      for (uint32_t i = 0; i < along; ++i) {
        const uint32_t a = at(i, j), b = at(i + 1, j), d = at(i, j + 1), e = at(i + 1, j + 1);
        m.indices.insert(m.indices.end(), {a, b, e, a, e, d});
        m.attributes.insert(m.attributes.end(), {0, 0});
      }
    }
  }
  return m;
}

// Three faces around a raised centre: an open fan whose centre has three neighbours.
Mesh Umbrella() {
  Mesh m;
  m.closed = false;
  m.vertices = {{0, 0.1f, 0, 0, 1, 0, 0.5f, 0.5f}, {1, 0, 0, 0, 1, 0, 1, 0.5f}, {-0.5f, 0, 0.87f, 0, 1, 0, 0, 1}, {-0.5f, 0, -0.87f, 0, 1, 0, 0, 0}};
  m.indices = {0, 1, 3, 0, 3, 2, 0, 2, 1};
  m.attributes = {0, 0, 0};
  return m;
}

// A flat disc of `segments` faces around one centre, its texture laid straight on it. Flat-shaded, every
// face has vertices of its own, so the centre carries one vertex per face.
Mesh Disc(uint32_t segments, bool flatShaded) {
  Mesh m;
  m.closed = false;
  auto vertex = [&](float x, float z) { return Vertex{x, 0, z, 0, 1, 0, 0.5f + 0.5f * x, 0.5f + 0.5f * z}; };
  if (!flatShaded) m.vertices.push_back(vertex(0, 0));
  for (uint32_t s = 0; s < segments; ++s) {
    const float a = 6.2831853f * s / segments, b = 6.2831853f * ((s + 1) % segments) / segments;
    if (flatShaded) {
      const uint32_t base = uint32_t(m.vertices.size());
      m.vertices.insert(m.vertices.end(), {vertex(0, 0), vertex(std::cos(b), std::sin(b)), vertex(std::cos(a), std::sin(a))});
      m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
    } else {
      m.vertices.push_back(vertex(std::cos(a), std::sin(a)));
      m.indices.insert(m.indices.end(), {0, 1 + (s + 1) % segments, 1 + s});
    }
    m.attributes.push_back(0);
  }
  return m;
}

// A closed tetrahedron: the smallest closed surface. It may fold flat into two faces back to back and go.
Mesh Tetrahedron() {
  Mesh m;
  m.vertices = {{1, 1, 1, 1, 1, 1, 0, 0}, {1, -1, -1, 1, -1, -1, 1, 0}, {-1, 1, -1, -1, 1, -1, 0, 1}, {-1, -1, 1, -1, -1, 1, 1, 1}};
  m.indices = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2};
  m.attributes = {0, 0, 0, 0};
  return m;
}

// A face and a copy of it turned the same way, and a two-sided flap on their edge. The copy is no back
// of the face: taking the flap away would leave their edge open.
Mesh FlapOnACopiedFace() {
  Mesh m;
  m.closed = false;
  m.vertices = {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0.5f, 1, 0, 0, 0, 1, 0, 1}, {0.5f, -1, 0.3f, 0, 0, 1, 1, 1}};
  m.indices = {0, 1, 2, 2, 0, 1, 3, 1, 0, 3, 0, 1};
  m.attributes = {0, 1, 0, 1};
  return m;
}

using pm_test::InputOf;

struct Level {
  size_t openEdges = 0;     // directed edges (by position) without the reverse
  size_t repeatedEdges = 0;  // uses of a directed edge beyond the first
  size_t crowdedEdges = 0;  // undirected edges of more than two faces
  bool sidesTogether = true;  // every face has its reverse
};

struct Walk {
  const Mesh& mesh;
  pm::Replay replay;
  pm::Replay::Layout layout;
  std::vector<uint32_t> indices;
  std::map<std::tuple<float, float, float>, uint32_t> ids;
  std::vector<std::array<float, 3>> normals;  // per face slot, at the level before

  Walk(const Mesh& m, const pm::Input& in) : mesh(m) {
    replay = pm::Replay(in, pm::Simplify(in), &layout);
    indices = layout.indices;
    normals.assign(replay.MaxFaces(), {0, 0, 0});
  }
  uint32_t PositionOf(uint32_t v) {
    const Vertex& x = mesh.vertices[layout.vertexOrder[v]];
    return ids.emplace(std::make_tuple(x.x, x.y, x.z), uint32_t(ids.size())).first->second;
  }

  // Checks what every level must keep and returns what may only shrink.
  Level Check() {
    Level level;
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    std::multiset<std::array<uint32_t, 3>> faces;  // rotated so the smallest position comes first
    for (uint32_t s = 0; s < replay.AttributeCount(); ++s) {
      for (uint32_t i = replay.FaceStart(s); i < replay.FaceStart(s) + replay.FaceCount(s); ++i) {
        EXPECT_EQ(mesh.attributes[layout.faceOrder[i]], replay.AttributeId(s)) << "a face left its subset";
        uint32_t p[3];
        float x[3][3];
        for (int k = 0; k < 3; ++k) {
          const uint32_t v = indices[i * 3 + k];
          if (v >= replay.NumVertices()) {
            ADD_FAILURE() << "face " << i << " uses an inactive vertex at " << replay.NumFaces() << " faces";
            return level;
          }
          p[k] = PositionOf(v);
          const Vertex& w = mesh.vertices[layout.vertexOrder[v]];
          x[k][0] = w.x, x[k][1] = w.y, x[k][2] = w.z;
        }
        EXPECT_TRUE(p[0] != p[1] && p[1] != p[2] && p[0] != p[2]) << "degenerate face at " << replay.NumFaces();
        for (int k = 0; k < 3; ++k) ++edges[{p[k], p[(k + 1) % 3]}];
        const int r = p[0] < p[1] ? (p[0] < p[2] ? 0 : 2) : (p[1] < p[2] ? 1 : 2);
        faces.insert({p[r], p[(r + 1) % 3], p[(r + 2) % 3]});
        const float e1[3] = {x[1][0] - x[0][0], x[1][1] - x[0][1], x[1][2] - x[0][2]};
        const float e2[3] = {x[2][0] - x[0][0], x[2][1] - x[0][1], x[2][2] - x[0][2]};
        const std::array<float, 3> n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const std::array<float, 3>& before = normals[i];
        if (before != std::array<float, 3>{0, 0, 0}) {
          EXPECT_GT(before[0] * n[0] + before[1] * n[1] + before[2] * n[2], 0) << "face " << i << " flipped at " << replay.NumFaces();
        }
        normals[i] = n;
      }
    }
    std::map<std::pair<uint32_t, uint32_t>, int> undirected;
    for (const auto& [e, count] : edges) {
      level.repeatedEdges += count - 1;
      if (!edges.count({e.second, e.first})) ++level.openEdges;
      undirected[{std::min(e.first, e.second), std::max(e.first, e.second)}] += count;
    }
    for (const auto& [e, count] : undirected) level.crowdedEdges += count > 2;
    for (const auto& f : faces) {
      const std::array<uint32_t, 3> back = {f[0], f[2], f[1]};  // still starts at its smallest
      level.sidesTogether &= faces.count(back) == faces.count(f);
    }
    return level;
  }
};

struct Case {
  const char* name;
  Mesh mesh;
  uint32_t minimum;
  uint32_t expectMinFaces;
  bool twoSided;          // both sides stay together at every level
};

std::vector<Case> Cases() {
  return {
      // Open surfaces can go all the way: the last face of a sheet leaves with its border.
      {"two-sided sheet with its own back vertices", TwoSidedSheet(8, true, 0), 0, 0, true},
      {"two-sided sheet sharing its vertices", TwoSidedSheet(8, false, 0), 0, 0, true},
      {"two-sided sheet with another material behind", TwoSidedSheet(8, true, 1), 0, 0, true},
      {"three pages on one spine", Book(3), 0, 0, false},
      {"four pages on one spine", Book(4), 0, 0, false},
      {"umbrella of three faces", Umbrella(), 0, 0, false},
      {"tetrahedron", Tetrahedron(), 0, 0, false},
      {"disc of 200 faces round one vertex", Disc(200, false), 0, 0, false},
      {"flat-shaded disc of 120 vertices at its centre", Disc(120, true), 0, 0, false},
      {"two-sided flap on a copied face", FlapOnACopiedFace(), 0, 4, false},
  };
}

class SeamLevels : public ::testing::TestWithParam<int> {};

TEST_P(SeamLevels, EveryLevelIsAsSoundAsTheInputAndTheMeshSimplifies) {
  const Case c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  Walk w(c.mesh, InputOf(c.mesh, c.minimum));
  const std::vector<uint32_t> full = w.indices;
  const Level input = w.Check();
  EXPECT_EQ(w.replay.MaxFaces(), c.mesh.FaceCount());
  EXPECT_EQ(w.replay.MinFaces(), c.expectMinFaces);
  pm::DirtyRange dirty;
  for (uint32_t n = w.replay.MaxFaces(); n > w.replay.MinFaces();) {
    w.replay.SetNumFaces(n - 1, w.indices.data(), &dirty);
    ASSERT_LT(w.replay.NumFaces(), n);
    n = w.replay.NumFaces();
    const Level level = w.Check();
    if (HasFailure()) return;
    ASSERT_LE(level.openEdges, input.openEdges) << "a crack at " << n << " faces";
    ASSERT_LE(level.repeatedEdges, input.repeatedEdges) << "at " << n << " faces";
    ASSERT_LE(level.crowdedEdges, input.crowdedEdges) << "at " << n << " faces";
    if (c.twoSided) {
      ASSERT_TRUE(level.sidesTogether) << "the sides parted at " << n << " faces";
    }
  }
  w.replay.SetNumFaces(w.replay.MaxFaces(), w.indices.data(), &dirty);
  EXPECT_EQ(w.indices, full);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, SeamLevels, ::testing::Range(0, 10));

// A position with many faces or many vertices moves like any other: on a flat disc with its texture laid
// straight, taking the centre away is the one collapse that costs nothing, so it comes first.
TEST(SeamRules, ACrowdedCentreMovesFirst) {
  for (const bool flatShaded : {false, true}) {
    SCOPED_TRACE(flatShaded ? "flat-shaded" : "shared centre");
    const Mesh m = Disc(flatShaded ? 120 : 200, flatShaded);
    Walk w(m, InputOf(m, 0));
    pm::DirtyRange dirty;
    w.replay.SetNumFaces(w.replay.MaxFaces() - 1, w.indices.data(), &dirty);
    ASSERT_EQ(w.replay.NumFaces(), w.replay.MaxFaces() - 2);
    for (uint32_t i = 0; i < w.replay.NumFaces() * 3; ++i) {
      const Vertex& v = m.vertices[w.layout.vertexOrder[w.indices[i]]];
      ASSERT_FALSE(v.x == 0 && v.z == 0) << "the centre is still in use";
    }
  }
}

// Random faces between jittered points of a 4 x 4 x 4 grid (so positions repeat), every face or every
// other face with its back: two-sided sheets meeting one-sided faces, copies, fans of sheets. No level
// may be less sound than the input. (Soups of one-sided faces alone, with copies turned the same way, can
// still crowd an edge; that is older than the rules for sheets and not asked here.)
TEST(SeamRules, RandomTwoSidedSoupsStayAsSoundAsTheInput) {
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto jitter = [](uint32_t a, uint32_t b) { return float(((a * 73856093u) ^ (b * 19349663u)) % 1000) / 3000.0f; };
  for (int soup = 0; soup < 1000; ++soup) {
    Mesh m;
    m.closed = false;
    const uint32_t vertices = 4 + next() % 20, faces = 1 + next() % 40;
    for (uint32_t i = 0; i < vertices; ++i) {
      const uint32_t x = next() % 4, y = next() % 4, z = next() % 4;
      m.vertices.push_back({x + jitter(x, y * 7 + z), y + jitter(y, z * 7 + x), z + jitter(z, x * 7 + y), 0, 1, 0,
                            float(next() % 3), float(next() % 3)});
    }
    auto place = [&](uint32_t i) {
      const Vertex& v = m.vertices[i];
      return std::make_tuple(v.x, v.y, v.z);
    };
    for (uint32_t f = 0; f < faces; ++f) {
      const uint32_t a = next() % vertices, b = next() % vertices, c = next() % vertices;
      if (place(a) == place(b) || place(b) == place(c) || place(a) == place(c)) continue;
      m.indices.insert(m.indices.end(), {a, b, c});
      m.attributes.push_back(next() % 2);
      if (soup % 2 == 0 || next() % 2 == 0) {
        m.indices.insert(m.indices.end(), {a, c, b});
        m.attributes.push_back(next() % 2);
      }
    }
    if (m.FaceCount() == 0) continue;
    SCOPED_TRACE(soup);
    Walk w(m, InputOf(m, 0));
    const Level input = w.Check();
    pm::DirtyRange dirty;
    for (uint32_t n = w.replay.MaxFaces(); n > w.replay.MinFaces();) {
      w.replay.SetNumFaces(n - 1, w.indices.data(), &dirty);
      n = w.replay.NumFaces();
      const Level level = w.Check();
      if (HasFailure()) return;
      ASSERT_LE(level.openEdges, input.openEdges) << "a crack at " << n << " faces";
      ASSERT_LE(level.repeatedEdges, input.repeatedEdges) << "at " << n << " faces";
      ASSERT_LE(level.crowdedEdges, input.crowdedEdges) << "at " << n << " faces";
    }
  }
}

}  // namespace

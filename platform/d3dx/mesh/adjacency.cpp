// Sources: uniform-grid neighbour search (cells at least twice the query radius, as in fixed-radius
// near-neighbour hashing); disjoint-set union-find with path halving (Tarjan and van Leeuwen, "Worst-case
// analysis of set union algorithms", JACM 1984).
#include "platform/d3dx/mesh/adjacency.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "platform/d3dx/mesh/d3dx_mesh.h"

namespace {

// Open-addressing map from a 64-bit cell key to the newest representative in that cell; older ones
// follow through a per-vertex `next` chain, so the whole grid costs two arrays and no per-cell storage.
class CellTable {
 public:
  explicit CellTable(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity <<= 1;
    keys_.assign(capacity, 0);
    heads_.assign(capacity, UNUSED32);
    mask_ = capacity - 1;
  }
  // The slot of key, created empty if missing.
  UINT& Head(std::uint64_t key) {
    std::size_t slot = Mix(key) & mask_;
    while (heads_[slot] != UNUSED32 && keys_[slot] != key) slot = (slot + 1) & mask_;
    keys_[slot] = key;
    return heads_[slot];
  }
  UINT Find(std::uint64_t key) const {
    std::size_t slot = Mix(key) & mask_;
    while (heads_[slot] != UNUSED32) {
      if (keys_[slot] == key) return heads_[slot];
      slot = (slot + 1) & mask_;
    }
    return UNUSED32;
  }

 private:
  static std::size_t Mix(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
  }
  std::vector<std::uint64_t> keys_;
  std::vector<UINT> heads_;
  std::size_t mask_ = 0;
};

std::uint64_t HashCoords(std::int64_t x, std::int64_t y, std::int64_t z) {
  std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
  return h;
}

std::uint32_t FloatKey(float f) {
  if (f == 0.0f) f = 0.0f;  // -0 and +0 are the same point
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Cell coordinate of a value in cells of the given size. Values too large for a cell number can only be
// within epsilon of themselves (floats that far out are spaced wider than the cells), so their own bits
// serve as the cell, offset past every real cell number.
std::int64_t CellOf(float value, double cellSize) {
  double c = std::floor(static_cast<double>(value) / cellSize);
  if (c > -1e15 && c < 1e15) return static_cast<std::int64_t>(c);
  return (std::int64_t{1} << 60) + FloatKey(value);
}

bool Within(const float* a, const float* b, float epsilon) {
  for (int i = 0; i < 3; ++i) {
    if (!(a[i] == b[i] || std::fabs(a[i] - b[i]) <= epsilon)) return false;  // equal infinities meet too
  }
  return true;
}

class UnionFind {
 public:
  explicit UnionFind(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0u); }
  UINT Find(UINT x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }
  // The smaller root wins, so every set ends up represented by its lowest member.
  void Join(UINT a, UINT b) {
    a = Find(a);
    b = Find(b);
    if (a < b)
      parent_[b] = a;
    else if (b < a)
      parent_[a] = b;
  }

 private:
  std::vector<UINT> parent_;
};

}  // namespace

std::vector<UINT> PointRepsFromPositions(const MeshView& mesh, float epsilon) {
  std::vector<UINT> reps(mesh.vertexCount);
  std::vector<UINT> next(mesh.vertexCount, UNUSED32);
  CellTable cells(mesh.vertexCount);

  if (!(epsilon > 0.0f)) {
    for (UINT v = 0; v < mesh.vertexCount; ++v) {
      const float* p = mesh.Position(v);
      std::uint64_t key = HashCoords(FloatKey(p[0]), FloatKey(p[1]), FloatKey(p[2]));
      UINT& head = cells.Head(key);
      UINT found = UNUSED32;
      for (UINT r = head; r != UNUSED32; r = next[r]) {
        const float* q = mesh.Position(r);
        if (FloatKey(p[0]) == FloatKey(q[0]) && FloatKey(p[1]) == FloatKey(q[1]) && FloatKey(p[2]) == FloatKey(q[2])) {
          found = r;  // chains run newest first; keep going to reach the lowest
        }
      }
      if (found != UNUSED32) {
        reps[v] = found;
      } else {
        reps[v] = v;
        next[v] = head;
        head = v;
      }
    }
    return reps;
  }

  // Cells four epsilons wide: [x - eps, x + eps] reaches into a neighbouring cell only from the outer
  // quarters of a cell, so a vertex looks into 1 to 8 cells, about 3.4 on average. (A small margin keeps
  // rounding from hiding a neighbour.)
  double cellSize = 4.0 * static_cast<double>(epsilon);
  constexpr double Margin = 1e-6;
  for (UINT v = 0; v < mesh.vertexCount; ++v) {
    const float* p = mesh.Position(v);
    if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) {
      reps[v] = v;  // within no distance of anything; kept out of the grid so NaNs cannot pile up in a cell
      continue;
    }
    std::int64_t cell[3];
    int low[3], high[3];
    for (int a = 0; a < 3; ++a) {
      cell[a] = CellOf(p[a], cellSize);
      double frac = static_cast<double>(p[a]) / cellSize - static_cast<double>(cell[a]);
      low[a] = frac < 0.25 + Margin ? -1 : 0;
      high[a] = frac > 0.75 - Margin ? 1 : 0;
    }
    UINT found = UNUSED32;
    for (int dx = low[0]; dx <= high[0]; ++dx) {
      for (int dy = low[1]; dy <= high[1]; ++dy) {
        for (int dz = low[2]; dz <= high[2]; ++dz) {
          for (UINT r = cells.Find(HashCoords(cell[0] + dx, cell[1] + dy, cell[2] + dz)); r != UNUSED32; r = next[r]) {
            if (r < found && Within(p, mesh.Position(r), epsilon)) found = r;
          }
        }
      }
    }
    if (found != UNUSED32) {
      reps[v] = found;
    } else {
      reps[v] = v;
      UINT& head = cells.Head(HashCoords(cell[0], cell[1], cell[2]));
      next[v] = head;
      head = v;
    }
  }
  return reps;
}

std::vector<UINT> PointRepsFromAdjacency(const MeshView& mesh, const DWORD* adjacency) {
  UnionFind sets(mesh.vertexCount);
  const UINT* idx = mesh.indices;
  for (DWORD f = 0; f < mesh.faceCount; ++f) {
    for (int e = 0; e < 3; ++e) {
      DWORD g = adjacency[3 * f + e];
      if (g >= mesh.faceCount || g == f) continue;
      UINT a = idx[3 * f + e];
      UINT b = idx[3 * f + (e + 1) % 3];
      // The neighbour's edge that points back at f. When it lists f on several edges, the one whose
      // corners match (a, b) in reverse wins, then the one with the nearest positions.
      int chosen = -1;
      float best = 0.0f;
      for (int e2 = 0; e2 < 3; ++e2) {
        if (adjacency[3 * g + e2] != f) continue;
        UINT c = idx[3 * g + e2];
        UINT d = idx[3 * g + (e2 + 1) % 3];
        float distance;
        if (c == b && d == a) {
          distance = -1.0f;
        } else {
          distance = 0.0f;
          for (int k = 0; k < 3; ++k) {
            distance += std::fabs(mesh.Position(a)[k] - mesh.Position(d)[k]) +
                        std::fabs(mesh.Position(b)[k] - mesh.Position(c)[k]);
          }
          if (std::isnan(distance)) distance = 3.0e38f;
        }
        if (chosen < 0 || distance < best) {
          chosen = e2;
          best = distance;
        }
      }
      if (chosen < 0) continue;
      sets.Join(a, idx[3 * g + (chosen + 1) % 3]);
      sets.Join(b, idx[3 * g + chosen]);
    }
  }
  std::vector<UINT> reps(mesh.vertexCount);
  for (UINT v = 0; v < mesh.vertexCount; ++v) reps[v] = sets.Find(v);
  return reps;
}

void AdjacencyFromPointReps(const MeshView& mesh, const std::vector<UINT>& reps, DWORD* adjacency) {
  const DWORD edgeCount = mesh.faceCount * 3;
  const UINT* idx = mesh.indices;
  auto from = [&](DWORD fe) { return reps[idx[fe]]; };
  auto to = [&](DWORD fe) { return reps[idx[fe - fe % 3 + (fe % 3 + 1) % 3]]; };
  // Directed edges grouped by their starting representative (counting sort), then by their end, in face
  // order within a group: all edges a -> b form one run, found by binary search.
  std::vector<UINT> start(mesh.vertexCount + 1, 0);
  for (DWORD fe = 0; fe < edgeCount; ++fe) {
    if (from(fe) != to(fe)) ++start[from(fe) + 1];
  }
  for (UINT v = 0; v < mesh.vertexCount; ++v) start[v + 1] += start[v];
  std::vector<UINT> edges(start[mesh.vertexCount]);
  {
    std::vector<UINT> fill(start.begin(), start.end() - 1);
    for (DWORD fe = 0; fe < edgeCount; ++fe) {
      if (from(fe) != to(fe)) edges[fill[from(fe)]++] = fe;
    }
  }
  for (UINT v = 0; v < mesh.vertexCount; ++v) {
    if (start[v + 1] - start[v] > 1) {
      // Ties keep face order through the edge number itself, so no stable sort (and its buffer) is needed.
      std::sort(edges.begin() + start[v], edges.begin() + start[v + 1],
                [&](UINT x, UINT y) { return to(x) != to(y) ? to(x) < to(y) : x < y; });
    }
  }
  // cursor[i] for the first edge i of a run: no edge of the run before it is still free. Runs are used
  // up in order, so a long stack of faces on one edge costs no more than a short one.
  std::vector<UINT> cursor(edges.size());
  for (UINT i = 0; i < edges.size(); ++i) cursor[i] = i;

  for (DWORD fe = 0; fe < edgeCount; ++fe) adjacency[fe] = UNUSED32;
  for (DWORD fe = 0; fe < edgeCount; ++fe) {
    if (adjacency[fe] != UNUSED32) continue;
    UINT a = from(fe), b = to(fe);
    if (a == b) continue;
    DWORD f = fe / 3;
    auto runEnd = edges.begin() + start[b + 1];
    auto run =
        std::lower_bound(edges.begin() + start[b], runEnd, a, [&](UINT e, UINT target) { return to(e) < target; });
    if (run == runEnd || to(*run) != a) continue;
    UINT first = static_cast<UINT>(run - edges.begin());
    UINT i = cursor[first];
    while (i < start[b + 1] && to(edges[i]) == a && adjacency[edges[i]] != UNUSED32) ++i;
    cursor[first] = i;
    // The free edge may belong to f itself (a face such as (a, b, a)); then take the next free one.
    for (; i < start[b + 1] && to(edges[i]) == a; ++i) {
      DWORD other = edges[i];
      if (adjacency[other] != UNUSED32 || other / 3 == f) continue;
      adjacency[fe] = other / 3;
      adjacency[other] = f;
      break;
    }
  }
}

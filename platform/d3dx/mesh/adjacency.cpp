// Sources: uniform-grid neighbour search (cells at least twice the query radius, as in fixed-radius
// near-neighbour hashing), here also as sort and sweep over grid columns (the "sweep and prune" of Cohen,
// Lin, Manocha and Ponamgi, "I-COLLIDE", I3D 1995, with an LSD radix sort); disjoint-set union-find with
// path halving (Tarjan and van Leeuwen, "Worst-case analysis of set union algorithms", JACM 1984).
#include "platform/d3dx/mesh/adjacency.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>

#include "platform/d3dx/mesh/d3dx_mesh.h"
#include "platform/d3dx/mesh/parallel.h"
#include "platform/d3dx/mesh/radix_sort.h"
#include "platform/d3dx/mesh/unset_allocator.h"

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

std::vector<UINT> GridPointReps(const MeshView& mesh, float epsilon);
bool SweepPointReps(const MeshView& mesh, float epsilon, std::vector<UINT>* reps, bool* orderFree);

}  // namespace

std::vector<UINT> PointRepsFromPositions(const MeshView& mesh, float epsilon, bool* orderFree) {
  std::vector<UINT> reps;
  bool free = false;
  if (epsilon > 0.0f && SweepPointReps(mesh, epsilon, &reps, &free)) {
    if (orderFree) *orderFree = free;
    return reps;
  }
  // Bit-equal positions group the same way in any order; the grid's clusters are not checked.
  if (orderFree) *orderFree = !(epsilon > 0.0f);
  return GridPointReps(mesh, epsilon);
}

namespace {

std::vector<UINT> GridPointReps(const MeshView& mesh, float epsilon) {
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

// The steps of SweepPointReps (further below), in the order it takes them: the grid of columns, every
// vertex's entry, the entries sorted into columns, the pairs within epsilon, the representatives.

// A vertex's place in the sweep: its column, then its z within the column.
struct SweepEntry {
  std::uint64_t column;
  std::uint32_t z;  // z as an unsigned key in the order of the floats (-0 as +0)
  UINT vertex;
};

// NaN vertices get a column past every real one and are dropped after the sort.
constexpr std::uint64_t NoColumn = ~std::uint64_t{0};

// Cells cellSize wide in x and y, counted from the lowest cell any vertex lies in. Columns numbered row
// by row: (x, y) is x * rows + y, so a column's neighbours in the next row are rows - 1, rows and
// rows + 1 further on.
struct ColumnGrid {
  double cellSize;
  double lowX, lowY;
  std::uint64_t rows;
};

// Reads every position; fills *grid. False when a coordinate is too large for a cell number (or z is
// infinite) or the cells span too many rows or columns to number, so that the grid search must decide.
bool FindColumnGrid(const MeshView& mesh, double cellSize, ColumnGrid* grid) {
  const DWORD n = mesh.vertexCount;
  constexpr double CellLimit = 1e15;
  // The cell range first, so that columns can be numbered as the entries are made; blocks of vertices
  // find their own ranges, which then combine (minimum and maximum do not depend on the order).
  struct Bounds {
    double lowX = 1e300, lowY = 1e300, highX = -1e300, highY = -1e300;
    bool fits = true;
  };
  std::vector<Bounds> blockBounds(mesh_parallel::RangeBlocks(n));
  mesh_parallel::ForRanges(n, [&](std::size_t first, std::size_t last, std::size_t) {
    Bounds& b = blockBounds[first / mesh_parallel::RangeBlock];
    for (std::size_t v = first; v < last; ++v) {
      const float* p = mesh.Position(static_cast<UINT>(v));
      if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) continue;  // within no distance of anything
      const double cx = std::floor(static_cast<double>(p[0]) / cellSize);
      const double cy = std::floor(static_cast<double>(p[1]) / cellSize);
      if (!(cx > -CellLimit && cx < CellLimit && cy > -CellLimit && cy < CellLimit) || std::isinf(p[2])) {
        b.fits = false;
        return;
      }
      b.lowX = std::min(b.lowX, cx), b.highX = std::max(b.highX, cx);
      b.lowY = std::min(b.lowY, cy), b.highY = std::max(b.highY, cy);
    }
  });
  Bounds all;
  for (const Bounds& b : blockBounds) {
    if (!b.fits) return false;
    all.lowX = std::min(all.lowX, b.lowX), all.highX = std::max(all.highX, b.highX);
    all.lowY = std::min(all.lowY, b.lowY), all.highY = std::max(all.highY, b.highY);
  }
  if (all.lowX > all.highX) all.lowX = all.highX = all.lowY = all.highY = 0;  // every vertex is NaN
  if (all.highX - all.lowX >= 2147483647.0 || all.highY - all.lowY >= 2147483647.0) return false;
  *grid = {cellSize, all.lowX, all.lowY, static_cast<std::uint64_t>(all.highY - all.lowY) + 1};
  return true;
}

// Reads every position, which must all fit grid; returns one entry a vertex, in vertex order.
mesh_memory::UnsetVector<SweepEntry> MakeEntries(const MeshView& mesh, const ColumnGrid& grid) {
  const DWORD n = mesh.vertexCount;
  mesh_memory::UnsetVector<SweepEntry> entries(n);  // every vertex's entry is written below
  mesh_parallel::ForRanges(n, [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t v = first; v < last; ++v) {
      const float* p = mesh.Position(static_cast<UINT>(v));
      if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) {
        entries[v] = {NoColumn, 0, static_cast<UINT>(v)};
        continue;
      }
      const double cx = std::floor(static_cast<double>(p[0]) / grid.cellSize) - grid.lowX;
      const double cy = std::floor(static_cast<double>(p[1]) / grid.cellSize) - grid.lowY;
      std::uint32_t bits = FloatKey(p[2]);
      bits = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
      entries[v] = {static_cast<std::uint64_t>(cx) * grid.rows + static_cast<std::uint64_t>(cy), bits, static_cast<UINT>(v)};
    }
  });
  return entries;
}

// Sorts the entries by column, then by z within each column, and drops the NaN vertices' entries.
void SortEntries(mesh_memory::UnsetVector<SweepEntry>& entries) {
  {
    mesh_memory::UnsetVector<SweepEntry> scratch;
    mesh_sort::RadixSort(entries, scratch, [](const SweepEntry& e) { return e.column; });
  }
  while (!entries.empty() && entries.back().column == NoColumn) entries.pop_back();
  // Then by z within each column; columns are short unless the mesh is far denser than epsilon.
  auto byZ = [](const SweepEntry& a, const SweepEntry& b) { return a.z < b.z; };
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t end = i + 1;
    while (end < entries.size() && entries[end].column == entries[i].column) ++end;
    if (end - i > 1) std::sort(entries.begin() + i, entries.begin() + end, byZ);
    i = end;
  }
}

// The sorted entries as the pair search reads them: their coordinates in sweep order, and where each
// column starts (with one start more, at the end, that closes the last column).
struct SortedColumns {
  // Reads the sorted entries (which must outlive this) and their positions in mesh.
  SortedColumns(const MeshView& mesh, const mesh_memory::UnsetVector<SweepEntry>& sorted, std::uint64_t gridRows)
      : entries(sorted), rows(gridRows), xs(sorted.size()), ys(sorted.size()), zs(sorted.size()) {
    const std::size_t count = entries.size();
    mesh_parallel::ForRanges(count, [&](std::size_t first, std::size_t last, std::size_t) {
      for (std::size_t i = first; i < last; ++i) {
        const float* p = mesh.Position(entries[i].vertex);
        xs[i] = p[0], ys[i] = p[1], zs[i] = p[2];
      }
    });
    for (std::size_t i = 0; i < count; ++i) {
      if (i == 0 || entries[i].column != entries[i - 1].column) columnStart.push_back(i);
    }
    columnStart.push_back(count);
  }
  std::size_t Columns() const { return columnStart.size() - 1; }
  // The column number of the c-th column present.
  std::uint64_t Key(std::size_t c) const { return entries[columnStart[c]].column; }
  // The lowest column number among column k's neighbours in the next row.
  std::uint64_t NextRowFirst(std::uint64_t k) const { return k % rows > 0 ? k + rows - 1 : k + rows; }

  const mesh_memory::UnsetVector<SweepEntry>& entries;
  const std::uint64_t rows;
  mesh_memory::UnsetVector<float> xs, ys, zs;
  std::vector<std::size_t> columnStart;
};

// One block of columns' part of the pair search: the pairs it finds, and its candidates not yet added
// to the count that all blocks share.
class BlockSweep {
 public:
  // Candidates a block counts on its own before it adds them to the shared count.
  static constexpr std::size_t CandidateStep = 4096;

  BlockSweep(const SortedColumns& columns, float epsilon, std::size_t budget, std::atomic<std::size_t>& shared,
             std::vector<std::uint64_t>& pairs)
      : columns_(columns), epsilon_(epsilon), budget_(budget), shared_(shared), pairs_(pairs) {}

  // Sweeps the columns [firstColumn, lastColumn), each within itself and with its neighbours after it
  // (which may lie past lastColumn, read only); stops once the shared count passes the budget, and adds
  // what it counted to the shared count before it returns.
  void Run(std::size_t firstColumn, std::size_t lastColumn) {
    const SortedColumns& cs = columns_;
    const std::size_t columns = cs.Columns();
    // First column at or after the current one's neighbours in the next row.
    std::size_t nextRow = firstColumn;
    if (firstColumn < columns) {
      const std::uint64_t first = cs.NextRowFirst(cs.Key(firstColumn));
      std::size_t lo = firstColumn, hi = columns;
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (cs.Key(mid) < first) lo = mid + 1;
        else hi = mid;
      }
      nextRow = lo;
    }
    const std::uint64_t rows = cs.rows;
    const std::vector<std::size_t>& columnStart = cs.columnStart;
    for (std::size_t c = firstColumn; c < lastColumn && !overBudget_; ++c) {
      const std::uint64_t k = cs.Key(c);
      const std::uint64_t y = k % rows;
      SweepColumn(columnStart[c], columnStart[c + 1]);
      if (c + 1 < columns && y + 1 < rows && cs.Key(c + 1) == k + 1) {
        SweepColumns(columnStart[c], columnStart[c + 1], columnStart[c + 1], columnStart[c + 2]);
      }
      const std::uint64_t first = cs.NextRowFirst(k);
      while (nextRow < columns && cs.Key(nextRow) < first) ++nextRow;
      for (std::size_t d = nextRow; d < columns && cs.Key(d) <= k + rows + 1; ++d) {
        if (cs.Key(d) == k + rows + 1 && y + 1 >= rows) break;
        SweepColumns(columnStart[c], columnStart[c + 1], columnStart[d], columnStart[d + 1]);
      }
    }
    shared_.fetch_add(candidates_, std::memory_order_relaxed);
  }

 private:
  bool Near(float a, float b) const { return a == b || std::fabs(a - b) <= epsilon_; }

  // Counts one candidate; false once this block or another has passed the budget.
  bool CountOne() {
    if (overBudget_) return false;
    if (++candidates_ < CandidateStep) return true;
    overBudget_ = shared_.fetch_add(candidates_, std::memory_order_relaxed) + candidates_ > budget_;
    candidates_ = 0;
    return !overBudget_;
  }

  // Keeps entries i and j, already within epsilon in z, as a pair when they are within it in x and y.
  void Consider(std::size_t i, std::size_t j) {
    if (Near(columns_.xs[i], columns_.xs[j]) && Near(columns_.ys[i], columns_.ys[j])) {
      UINT a = columns_.entries[i].vertex, b = columns_.entries[j].vertex;
      if (a < b) std::swap(a, b);
      pairs_.push_back(std::uint64_t{a} << 32 | b);
    }
  }

  // Within a column: each entry with the ones after it, while z stays within epsilon.
  void SweepColumn(std::size_t begin, std::size_t end) {
    const mesh_memory::UnsetVector<float>& zs = columns_.zs;
    for (std::size_t i = begin; i < end; ++i) {
      for (std::size_t j = i + 1; j < end && Near(zs[i], zs[j]); ++j) {
        if (!CountOne()) return;
        Consider(i, j);
      }
    }
  }

  // Between two columns: for each entry of the first, the window of the second within epsilon in z.
  // The window's lower end only moves forward, since the first column's z only grows.
  void SweepColumns(std::size_t begin, std::size_t end, std::size_t otherBegin, std::size_t otherEnd) {
    const mesh_memory::UnsetVector<float>& zs = columns_.zs;
    std::size_t low = otherBegin;
    for (std::size_t i = begin; i < end; ++i) {
      while (low < otherEnd && zs[low] < zs[i] && !Near(zs[low], zs[i])) ++low;
      for (std::size_t j = low; j < otherEnd && (zs[j] <= zs[i] || Near(zs[i], zs[j])); ++j) {
        if (!CountOne()) return;
        Consider(i, j);
      }
    }
  }

  const SortedColumns& columns_;
  const float epsilon_;
  const std::size_t budget_;
  std::atomic<std::size_t>& shared_;
  std::vector<std::uint64_t>& pairs_;
  std::size_t candidates_ = 0;  // not yet added to the shared count
  bool overBudget_ = false;
};

// Reads the sorted columns of a mesh of vertexCount vertices; fills *pairsOut, unsorted. False, with
// *pairsOut left empty, once the candidates pass the budget.
bool FindNearPairs(const SortedColumns& columns, float epsilon, DWORD vertexCount, std::vector<std::uint64_t>* pairsOut) {
  const DWORD n = vertexCount;
  // Pairs (later vertex, earlier vertex) within epsilon on every axis, found by blocks of columns on a
  // few threads for large meshes (each block looks ahead into the columns after it, read only). The
  // pairs are sorted afterwards, so the blocks' order does not matter. The blocks share one count of
  // candidates, added to in steps, and all stop once it passes the budget: a hostile mesh with a dense
  // cluster in every block would otherwise cost each block the whole budget in time and in pairs held.
  // The count passes the budget exactly when one thread's count would, so the answer is the same.
  const std::size_t budget = 8 * std::size_t{n} + 4096;
  std::atomic<std::size_t> sharedCandidates{0};
  std::vector<std::vector<std::uint64_t>> blockPairs(mesh_parallel::RangeBlocks(columns.Columns()));
  mesh_parallel::ForRanges(columns.Columns(), [&](std::size_t firstColumn, std::size_t lastColumn, std::size_t) {
    std::vector<std::uint64_t>& pairs = blockPairs[firstColumn / mesh_parallel::RangeBlock];
    BlockSweep(columns, epsilon, budget, sharedCandidates, pairs).Run(firstColumn, lastColumn);
  });
  if (sharedCandidates.load() > budget) return false;
  std::vector<std::uint64_t>& pairs = *pairsOut;
  std::size_t total = 0;
  for (const auto& b : blockPairs) total += b.size();
  pairs.reserve(total);
  for (const auto& b : blockPairs) pairs.insert(pairs.end(), b.begin(), b.end());
  return true;
}

// Sorts the pairs (later vertex in the high half), so that each vertex's partners come together and in
// vertex order, and drops the repeats.
void SortPairs(std::vector<std::uint64_t>& pairs) {
  {
    std::vector<std::uint64_t> scratch;
    mesh_sort::RadixSort(pairs, scratch, [](std::uint64_t p) { return p; });
  }
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

// Reads the sorted pairs; fills reps, which must be the identity before.
void JoinInVertexOrder(const std::vector<std::uint64_t>& pairs, std::vector<UINT>& reps) {
  // In vertex order, each vertex's earlier partners are final; the lowest representative among them wins.
  for (std::size_t i = 0; i < pairs.size();) {
    const UINT v = static_cast<UINT>(pairs[i] >> 32);
    UINT found = UNUSED32;
    for (; i < pairs.size() && static_cast<UINT>(pairs[i] >> 32) == v; ++i) {
      const UINT u = static_cast<UINT>(pairs[i]);
      if (reps[u] == u && u < found) found = u;
    }
    if (found != UNUSED32) reps[v] = found;
  }
}

// Reads the sorted pairs and the representatives they decided; true when any order of the vertices
// would have decided the same.
bool PairsOnlyInsidePoints(const std::vector<std::uint64_t>& pairs, const std::vector<UINT>& reps) {
  // Order free when the pairs are exactly the pairs inside each point: none joins two points, and a point
  // of k vertices has all k (k - 1) / 2 of them.
  for (std::uint64_t p : pairs) {
    if (reps[static_cast<UINT>(p >> 32)] != reps[static_cast<UINT>(p)]) return false;
  }
  const std::size_t n = reps.size();
  std::size_t inside = 0;
  std::vector<UINT> members(n, 0);
  for (UINT v = 0; v < n; ++v) {
    if (reps[v] != v) ++members[reps[v]];
  }
  for (UINT v = 0; v < n; ++v) inside += std::size_t{members[v]} * (members[v] + 1) / 2;
  return inside == pairs.size();
}

// The same representatives as the grid, found by sorting instead of hashing. Vertices are sorted into
// columns (cells four epsilons wide in x and y) and by z within a column; every pair within epsilon then
// lies in one column or in two neighbouring ones, inside a window of z, and a sweep over the sorted
// columns finds all such pairs with sequential reads only. The pairs decide the representatives in
// vertex order, exactly as the grid does: a vertex joins the lowest earlier representative it is within
// epsilon of. Vertices with no partner (almost all, on a welded mesh) cost nothing in that last step.
//
// Returns false, having decided nothing, when the sweep does not suit the input: coordinates too large
// for cell numbers (they need the grid's bit-pattern cells) or so many candidates that dense clusters
// would make the pair list quadratic (the grid keeps only representatives and stays linear).
bool SweepPointReps(const MeshView& mesh, float epsilon, std::vector<UINT>* repsOut, bool* orderFree) {
  const DWORD n = mesh.vertexCount;
  ColumnGrid grid;
  if (!FindColumnGrid(mesh, 4.0 * static_cast<double>(epsilon), &grid)) return false;
  mesh_memory::UnsetVector<SweepEntry> entries = MakeEntries(mesh, grid);
  SortEntries(entries);
  const SortedColumns columns(mesh, entries, grid.rows);
  std::vector<std::uint64_t> pairs;
  if (!FindNearPairs(columns, epsilon, n, &pairs)) return false;

  std::vector<UINT>& reps = *repsOut;
  reps.resize(n);
  for (UINT v = 0; v < n; ++v) reps[v] = v;
  *orderFree = true;
  if (pairs.empty()) return true;
  SortPairs(pairs);
  JoinInVertexOrder(pairs, reps);
  *orderFree = PairsOnlyInsidePoints(pairs, reps);
  return true;
}

}  // namespace

std::vector<UINT> PointRepsFromAdjacency(const MeshView& mesh, const DWORD* adjacency) {
  const UINT* idx = mesh.indices;
  // The vertex pairs that shared edges join, found in blocks of faces on a few threads for large
  // meshes; the joins then run in face order on one (a set's lowest member wins whatever the order).
  std::vector<std::vector<std::uint64_t>> joins(mesh_parallel::RangeBlocks(mesh.faceCount));
  mesh_parallel::ForRanges(mesh.faceCount, [&](std::size_t first, std::size_t last, std::size_t) {
    std::vector<std::uint64_t>& out = joins[first / mesh_parallel::RangeBlock];
    for (std::size_t face = first; face < last; ++face) {
      const DWORD f = static_cast<DWORD>(face);
      for (int e = 0; e < 3; ++e) {
        DWORD g = adjacency[3 * f + e];
        if (g >= mesh.faceCount || g == f) continue;
        UINT a = idx[3 * f + e];
        UINT b = idx[3 * f + (e + 1) % 3];
        // The neighbour's edge that points back at f. When it lists f on several edges, the one whose
        // corners match (a, b) in reverse wins, then the one with the nearest positions. An edge over
        // the same two vertices joins nothing, which on a welded mesh is every edge.
        const DWORD* back = adjacency + 3 * std::size_t{g};
        const UINT* corners = idx + 3 * std::size_t{g};
        if ((back[0] == f && corners[0] == b && corners[1] == a) ||
            (back[1] == f && corners[1] == b && corners[2] == a) ||
            (back[2] == f && corners[2] == b && corners[0] == a)) {
          continue;
        }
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
        out.push_back(std::uint64_t{a} << 32 | idx[3 * g + (chosen + 1) % 3]);
        out.push_back(std::uint64_t{b} << 32 | idx[3 * g + chosen]);
      }
    }
  });
  std::vector<UINT> reps(mesh.vertexCount);
  if (std::all_of(joins.begin(), joins.end(), [](const auto& block) { return block.empty(); })) {
    // No edge joins two vertices (every welded mesh): each vertex is its own point.
    mesh_parallel::ForCheapRanges(mesh.vertexCount, [&](std::size_t first, std::size_t last, std::size_t) {
      for (std::size_t v = first; v < last; ++v) reps[v] = static_cast<UINT>(v);
    });
    return reps;
  }
  UnionFind sets(mesh.vertexCount);
  for (const std::vector<std::uint64_t>& block : joins) {
    for (std::uint64_t pair : block) sets.Join(static_cast<UINT>(pair >> 32), static_cast<UINT>(pair));
  }
  for (UINT v = 0; v < mesh.vertexCount; ++v) reps[v] = sets.Find(v);
  return reps;
}

void AdjacencyFromPointReps(const MeshView& mesh, const std::vector<UINT>& reps, DWORD* adjacency, bool* orderFree) {
  // Edge numbers fit in 31 bits: an index buffer holds at most 4 GB, so at most 2^30 indices.
  const DWORD edgeCount = mesh.faceCount * 3;
  const UINT* idx = mesh.indices;
  mesh_parallel::ForCheapRanges(edgeCount, [&](std::size_t first, std::size_t last, std::size_t) {
    std::fill(adjacency + first, adjacency + last, UNUSED32);
  });
  // Pairing is decided edge by edge in face order, and an edge a -> b only ever pairs with an edge
  // b -> a, so each undirected edge {a, b} can be settled on its own, provided its directed edges are
  // taken in face order. Directed edges are grouped by their lower end (a counting sort), then sorted by
  // upper end and edge number within a group: one undirected edge is one run of neighbouring entries, in
  // face order. An entry is (upper end << 32 | edge << 1 | runs from the lower end). Since each group
  // is sorted whole, the counting and the filling may go in any order, and run in blocks of faces on a
  // few threads for large meshes.
  std::vector<UINT> start(std::size_t{mesh.vertexCount} + 1, 0);
  mesh_memory::UnsetVector<UINT> ends(edgeCount);  // every corner's point is written by the count
  // Shared counters only when blocks run at once.
  const bool atOnce = mesh.faceCount >= mesh_parallel::CheapRangeItems;
  auto count = [&](UINT& slot) {
    if (atOnce) std::atomic_ref<UINT>(slot).fetch_add(1, std::memory_order_relaxed);
    else ++slot;
  };
  mesh_parallel::ForCheapRanges(mesh.faceCount, [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t f = first; f < last; ++f) {
      const UINT r0 = reps[idx[3 * f]], r1 = reps[idx[3 * f + 1]], r2 = reps[idx[3 * f + 2]];
      ends[3 * f] = r0, ends[3 * f + 1] = r1, ends[3 * f + 2] = r2;
      if (r0 != r1) count(start[std::min(r0, r1) + 1]);
      if (r1 != r2) count(start[std::min(r1, r2) + 1]);
      if (r2 != r0) count(start[std::min(r2, r0) + 1]);
    }
  });
  for (UINT v = 0; v < mesh.vertexCount; ++v) start[v + 1] += start[v];
  mesh_memory::UnsetVector<std::uint64_t> entries(start[mesh.vertexCount]);  // the fill writes each once
  {
    std::vector<UINT> fill(start.begin(), start.end() - 1);
    mesh_parallel::ForCheapRanges(mesh.faceCount, [&](std::size_t first, std::size_t last, std::size_t) {
      for (std::size_t fe = 3 * first; fe < 3 * last; ++fe) {
        const UINT a = ends[fe], b = ends[fe - fe % 3 + (fe % 3 == 2 ? 0 : fe % 3 + 1)];
        if (a == b) continue;
        const bool fromLow = a < b;
        UINT& slot = fill[fromLow ? a : b];
        const UINT at = atOnce ? std::atomic_ref<UINT>(slot).fetch_add(1, std::memory_order_relaxed) : slot++;
        entries[at] = std::uint64_t{fromLow ? b : a} << 32 | std::uint64_t{fe} << 1 | fromLow;
      }
    });
  }
  mesh_memory::UnsetVector<UINT>().swap(ends);
  // Settles one run: each edge in face order takes the first free edge of the other direction that
  // belongs to another face. cursor[d] marks the first edge of direction d that may still be free, so a
  // deep stack of faces on one edge costs no more than a short one. Runs touch only their own edges, so
  // blocks of vertices are settled on several threads with the same result.
  std::vector<std::vector<std::uint64_t>> scratch(2 * mesh_parallel::RangeSlots(mesh.vertexCount));
  auto settle = [&](std::size_t begin, std::size_t end, std::vector<std::uint64_t>* runEdges) {
    if (end - begin == 2) {
      const std::uint64_t x = entries[begin], y = entries[begin + 1];
      const DWORD ex = static_cast<DWORD>(x) >> 1, ey = static_cast<DWORD>(y) >> 1;
      if ((x & 1) != (y & 1) && ex / 3 != ey / 3) adjacency[ex] = ey / 3, adjacency[ey] = ex / 3;
      return;
    }
    runEdges[0].clear(), runEdges[1].clear();
    for (std::size_t i = begin; i < end; ++i) runEdges[entries[i] & 1].push_back(entries[i]);
    std::size_t cursor[2] = {0, 0};
    std::size_t next[2] = {0, 0};  // the next edge of each direction in face order
    while (next[0] < runEdges[0].size() || next[1] < runEdges[1].size()) {
      int d;
      if (next[0] == runEdges[0].size()) d = 1;
      else if (next[1] == runEdges[1].size()) d = 0;
      else d = runEdges[0][next[0]] < runEdges[1][next[1]] ? 0 : 1;
      const DWORD fe = static_cast<DWORD>(runEdges[d][next[d]++]) >> 1;
      if (adjacency[fe] != UNUSED32) continue;
      const std::vector<std::uint64_t>& other = runEdges[1 - d];
      std::size_t& i = cursor[1 - d];
      while (i < other.size() && adjacency[static_cast<DWORD>(other[i]) >> 1] != UNUSED32) ++i;
      for (std::size_t j = i; j < other.size(); ++j) {
        const DWORD e = static_cast<DWORD>(other[j]) >> 1;
        if (adjacency[e] != UNUSED32 || e / 3 == fe / 3) continue;
        adjacency[fe] = e / 3;
        adjacency[e] = fe / 3;
        break;
      }
    }
  };
  std::atomic<bool> crowded{false};  // some edge has more than two face edges
  mesh_parallel::ForRanges(mesh.vertexCount, [&](std::size_t firstVertex, std::size_t lastVertex, std::size_t slot) {
    for (std::size_t v = firstVertex; v < lastVertex; ++v) {
      const auto begin = entries.begin() + start[v], end = entries.begin() + start[v + 1];
      if (end - begin < 2) continue;
      if (end - begin <= 16) {
        for (auto i = begin + 1; i < end; ++i) {
          const std::uint64_t e = *i;
          auto j = i;
          for (; j > begin && *(j - 1) > e; --j) *j = *(j - 1);
          *j = e;
        }
      } else {
        std::sort(begin, end);
      }
      for (auto run = begin; run < end;) {
        auto runEnd = run + 1;
        while (runEnd < end && (*runEnd >> 32) == (*run >> 32)) ++runEnd;
        if (runEnd - run > 2) crowded.store(true, std::memory_order_relaxed);
        if (runEnd - run > 1) {
          settle(static_cast<std::size_t>(run - entries.begin()), static_cast<std::size_t>(runEnd - entries.begin()),
                 &scratch[2 * slot]);
        }
        run = runEnd;
      }
    }
  });
  if (orderFree) *orderFree = !crowded.load();
}

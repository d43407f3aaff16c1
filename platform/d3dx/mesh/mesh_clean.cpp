// Validation and repair of meshes before simplification. A simplifier walks the fan of faces around
// each vertex through adjacency, so it needs: indices and adjacency in range and symmetric, no
// degenerate faces, every vertex index used by one fan only (a vertex shared by fans that touch only
// at that vertex is a "bowtie"), and no two faces over the same three vertices in opposite winding
// (a two-sided sheet), whose adjacency would tie the front and the back together. These are the
// manifold conditions under which edge collapses are defined (Hoppe et al., "Mesh Optimization",
// SIGGRAPH 1993, on legal edge collapses; Hoppe, "Progressive Meshes", SIGGRAPH 1996).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <string>

#include "platform/d3dx/mesh/mesh_object.h"
#include "platform/d3dx/mesh/parallel.h"
#include "platform/d3dx/mesh/radix_sort.h"
#include "platform/d3dx/mesh/unset_allocator.h"

namespace {

constexpr std::size_t MaxReportedLines = 100;

class Report {
 public:
  void Add(const std::string& line) {
    if (count_++ < MaxReportedLines) text_ += line + "\n";
  }
  bool Empty() const { return count_ == 0; }
  HRESULT Deliver(ID3DXBuffer** buffer) {
    if (buffer == nullptr) return S_OK;
    *buffer = nullptr;
    if (count_ > MaxReportedLines) text_ += "(" + std::to_string(count_ - MaxReportedLines) + " more)\n";
    if (text_.empty()) return S_OK;
    HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(text_.size() + 1), buffer);
    if (FAILED(hr)) return hr;
    std::memcpy((*buffer)->GetBufferPointer(), text_.c_str(), text_.size() + 1);
    return S_OK;
  }

 private:
  std::string text_;
  std::size_t count_ = 0;
};

bool SamePosition(const MeshView& mesh, UINT a, UINT b) {
  return std::memcmp(mesh.Position(a), mesh.Position(b), 12) == 0;
}

// A face is degenerate when two corners are one vertex, one point by adjacency, or at one position.
bool Degenerate(const MeshView& mesh, const UINT* face, const std::vector<UINT>& reps) {
  for (int k = 0; k < 3; ++k) {
    UINT a = face[k], b = face[(k + 1) % 3];
    if (a == b || reps[a] == reps[b] || SamePosition(mesh, a, b)) return true;
  }
  return false;
}

// The fan of every corner (3f + k): corners of one vertex index belong to one fan when their faces
// are adjacent across an edge through that corner. Returns the fan's root corner (its lowest) per
// corner; faces that `skip` marks get no fan (their corners stay their own root).
//
// Every join is between corners of one vertex index, so each vertex's corners are settled on their
// own: a small union-find over the vertex's corners (listed in corner order by a counting sort), the
// vertices in blocks on a few threads for large meshes.
// bowties, when given, is set when some vertex's corners fall in more than one fan.
std::vector<UINT> CornerFans(const std::vector<UINT>& indices, DWORD faceCount, DWORD vertexCount,
                             const DWORD* adjacency, const std::vector<bool>& skip, bool* bowties = nullptr) {
  const std::size_t cornerCount = std::size_t{faceCount} * 3;
  std::vector<UINT> roots(cornerCount);
  for (std::size_t c = 0; c < cornerCount; ++c) roots[c] = static_cast<UINT>(c);
  std::vector<UINT> start(std::size_t{vertexCount} + 1, 0);
  for (DWORD f = 0; f < faceCount; ++f) {
    if (skip[f]) continue;
    for (int k = 0; k < 3; ++k) ++start[indices[3 * f + k] + 1];
  }
  for (std::size_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
  std::vector<UINT> corners(start[vertexCount]);
  {
    std::vector<UINT> fill(start.begin(), start.end() - 1);
    for (DWORD f = 0; f < faceCount; ++f) {
      if (skip[f]) continue;
      for (int k = 0; k < 3; ++k) corners[fill[indices[3 * f + k]]++] = 3 * f + k;
    }
  }
  std::vector<std::vector<UINT>> scratch(mesh_parallel::RangeSlots(vertexCount));
  std::atomic<bool> anyBowtie{false};
  mesh_parallel::ForRanges(vertexCount, [&](std::size_t first, std::size_t last, std::size_t slot) {
    std::vector<UINT>& parent = scratch[slot];
    auto find = [&](UINT x) {
      while (parent[x] != x) x = parent[x] = parent[parent[x]];
      return x;
    };
    const UINT* const idx = indices.data();
    for (std::size_t v = first; v < last; ++v) {
      const UINT* list = corners.data() + start[v];
      const UINT count = start[v + 1] - start[v];
      if (count < 2) continue;
      parent.resize(count);
      for (UINT i = 0; i < count; ++i) parent[i] = i;
      for (UINT i = 0; i < count; ++i) {
        const UINT c = list[i];
        const DWORD f = c / 3;
        const UINT k = c - 3 * f;
        // The two edges through corner k: the one it starts and the one it ends.
        const DWORD edges[2] = {adjacency[3 * f + k], adjacency[3 * f + (k == 0 ? 2 : k - 1)]};
        for (const DWORD g : edges) {
          if (g >= faceCount || g == f || skip[g]) continue;
          for (UINT k2 = 0; k2 < 3; ++k2) {
            if (idx[3 * g + k2] != v) continue;
            // The neighbour's corner in the sorted list; most vertices have a handful of corners.
            const UINT target = 3 * g + k2;
            UINT j = 0;
            if (count <= 16) {
              while (j < count && list[j] < target) ++j;
            } else {
              j = static_cast<UINT>(std::lower_bound(list, list + count, target) - list);
            }
            const UINT a = find(i), b = find(j);
            if (a != b) parent[std::max(a, b)] = std::min(a, b);  // the lowest corner stays the root
          }
        }
      }
      bool oneFan = true;
      for (UINT i = 0; i < count; ++i) {
        const UINT root = find(i);
        roots[list[i]] = list[root];
        oneFan &= root == 0;
      }
      if (!oneFan) anyBowtie.store(true, std::memory_order_relaxed);
    }
  });
  if (bowties) *bowties = anyBowtie.load();
  return roots;
}

// True when every vertex index's corners (outside skipped faces) are one fan, found without the
// corner lists CornerFans builds: from each vertex's lowest corner the fan is walked both ways around
// the vertex, across the edges through it, to faces that have the same vertex index. Every step is a
// join CornerFans makes too, and a corner is only ever reached from its own vertex and counted once, so
// walks that reach every corner prove each vertex one fan. Walks that stop short (a true bowtie, or
// adjacency that turns a walk back) prove nothing, and false sends the caller to CornerFans.
bool EveryVertexOneFan(const std::vector<UINT>& indices, DWORD faceCount, DWORD vertexCount, const DWORD* adjacency,
                       const std::vector<std::uint8_t>& skip) {
  const std::size_t cornerCount = std::size_t{faceCount} * 3;
  std::vector<UINT> firstCorner(vertexCount, UNUSED32);
  std::vector<std::size_t> blockCorners(mesh_parallel::RangeBlocks(faceCount), 0);
  mesh_parallel::ForRanges(faceCount, [&](std::size_t first, std::size_t last, std::size_t) {
    std::size_t corners = 0;
    for (std::size_t f = first; f < last; ++f) {
      if (skip[f]) continue;
      corners += 3;
      for (int k = 0; k < 3; ++k) {
        std::atomic_ref<UINT> at(firstCorner[indices[3 * f + k]]);
        const UINT c = static_cast<UINT>(3 * f + k);
        UINT seen = at.load(std::memory_order_relaxed);
        while (c < seen && !at.compare_exchange_weak(seen, c, std::memory_order_relaxed)) {
        }
      }
    }
    blockCorners[first / mesh_parallel::RangeBlock] = corners;
  });
  std::vector<std::uint8_t> visited(cornerCount, 0);  // each corner is only ever walked by its own vertex
  std::vector<std::size_t> blockReached(mesh_parallel::RangeBlocks(vertexCount), 0);
  mesh_parallel::ForRanges(vertexCount, [&](std::size_t firstVertex, std::size_t lastVertex, std::size_t) {
    std::size_t reached = 0;
    for (std::size_t v = firstVertex; v < lastVertex; ++v) {
      const UINT start = firstCorner[v];
      if (start == UNUSED32) continue;
      visited[start] = 1;
      ++reached;
      // side 0 crosses the edge a corner starts, side 1 the edge it ends.
      for (int side = 0; side < 2; ++side) {
        UINT c = start;
        for (;;) {
          const DWORD f = c / 3;
          const UINT k = c - 3 * f;
          const DWORD g = adjacency[3 * f + (side == 0 ? k : (k == 0 ? 2 : k - 1))];
          if (g >= faceCount || g == f || skip[g]) break;
          const UINT* corner = &indices[3 * std::size_t{g}];
          const UINT next = corner[0] == v ? 3 * g : corner[1] == v ? 3 * g + 1 : corner[2] == v ? 3 * g + 2 : UNUSED32;
          if (next == UNUSED32 || visited[next]) break;
          visited[next] = 1;
          ++reached;
          c = next;
        }
      }
    }
    blockReached[firstVertex / mesh_parallel::RangeBlock] = reached;
  });
  std::size_t corners = 0, reached = 0;
  for (std::size_t n : blockCorners) corners += n;
  for (std::size_t n : blockReached) reached += n;
  return reached == corners;
}

// Faces over the same three points in opposite winding (points through `reps`, so copies of a vertex
// count as the vertex): back[f] for each face that winds the other way than the first face over the same
// points. Faces are grouped by their sorted points.
std::vector<bool> BackFacingFaces(const std::vector<UINT>& indices, DWORD faceCount, const std::vector<UINT>& reps,
                                  const std::vector<bool>& skip) {
  // Faces bucketed by their lowest point (a stable sort, so face order holds within a bucket), then
  // sorted by the other two points within a bucket, which is short unless many faces meet at one point.
  struct Entry {
    UINT point[3];
    UINT face;
  };
  // Each face's sorted points are found once, in blocks on a few threads for large meshes; the
  // bucketing then only moves them.
  mesh_memory::UnsetVector<Entry> byFace(faceCount);  // every face's entry is written below
  mesh_parallel::ForRanges(faceCount, [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t f = first; f < last; ++f) {
      Entry e{{reps[indices[3 * f]], reps[indices[3 * f + 1]], reps[indices[3 * f + 2]]}, static_cast<UINT>(f)};
      if (e.point[0] > e.point[1]) std::swap(e.point[0], e.point[1]);
      if (e.point[1] > e.point[2]) std::swap(e.point[1], e.point[2]);
      if (e.point[0] > e.point[1]) std::swap(e.point[0], e.point[1]);
      byFace[f] = e;
    }
  });
  // Buckets by lowest point in face order: a stable radix sort of the kept faces, on a few threads for
  // large meshes.
  mesh_memory::UnsetVector<Entry> entries;
  if (std::find(skip.begin(), skip.end(), true) == skip.end()) {
    entries.swap(byFace);
  } else {
    for (DWORD f = 0; f < faceCount; ++f) {
      if (!skip[f]) entries.push_back(byFace[f]);
    }
    mesh_memory::UnsetVector<Entry>().swap(byFace);
  }
  {
    mesh_memory::UnsetVector<Entry> scratch;
    mesh_sort::RadixSort(entries, scratch, [](const Entry& e) { return e.point[0]; });
  }
  auto less = [](const Entry& a, const Entry& b) {
    for (int k = 1; k < 3; ++k) {
      if (a.point[k] != b.point[k]) return a.point[k] < b.point[k];
    }
    return a.face < b.face;
  };
  // True when g runs through f's points in the opposite cycle.
  auto reversed = [&](DWORD f, DWORD g) {
    UINT a[3], b[3];
    for (int k = 0; k < 3; ++k) a[k] = reps[indices[3 * f + k]], b[k] = reps[indices[3 * g + k]];
    for (int r = 0; r < 3; ++r) {
      if (a[0] == b[r] && a[1] == b[(r + 2) % 3] && a[2] == b[(r + 1) % 3]) return true;
    }
    return false;
  };
  // Buckets are independent: each block of entries takes the buckets that begin in it (into bytes:
  // threads must not share the words of a bit vector). Where the buckets begin is found before any is
  // sorted, since a block that looked across its border for the end of a bucket would read entries the
  // block owning that bucket is moving.
  std::vector<std::uint8_t> isBack(faceCount, 0);
  const std::size_t count = entries.size();
  const std::size_t blocks = mesh_parallel::RangeBlocks(count);
  constexpr std::size_t Block = mesh_parallel::RangeBlock;
  auto startsBucket = [&](std::size_t p) { return p == 0 || entries[p].point[0] != entries[p - 1].point[0]; };
  std::vector<std::size_t> firstStart(blocks + 1, count);  // the first bucket at or after each block
  mesh_parallel::ForCheapRanges(count, [&](std::size_t first, std::size_t last, std::size_t) {
    std::size_t p = first;
    while (p < last && !startsBucket(p)) ++p;
    firstStart[first / Block] = p < last ? p : count;
  });
  for (std::size_t b = blocks; b-- > 0;) firstStart[b] = std::min(firstStart[b], firstStart[b + 1]);
  mesh_parallel::ForRanges(count, [&](std::size_t first, std::size_t, std::size_t) {
    const std::size_t block = first / Block;
    const std::size_t begin = std::max(first, firstStart[block]), limit = firstStart[block + 1];
    for (std::size_t p = begin; p < limit;) {
      std::size_t bucketEnd = p + 1;
      while (bucketEnd < limit && !startsBucket(bucketEnd)) ++bucketEnd;
      if (bucketEnd - p > 1) {
        const auto bucket = entries.begin() + p, end = entries.begin() + bucketEnd;
        std::sort(bucket, end, less);
        for (auto groupBegin = bucket; groupBegin < end;) {
          auto groupEnd = groupBegin + 1;
          while (groupEnd < end && std::equal(groupEnd->point, groupEnd->point + 3, groupBegin->point)) ++groupEnd;
          // The group's first face sets the front's winding; every face winding the other way is a back
          // face, so neither side keeps two faces of opposite winding however deep the stack.
          for (auto i = groupBegin + 1; i < groupEnd; ++i) isBack[i->face] = reversed(i->face, groupBegin->face);
          groupBegin = groupEnd;
        }
      }
      p = bucketEnd;
    }
  });
  return std::vector<bool>(isBack.begin(), isBack.end());
}

}  // namespace

HRESULT D3DXValidMesh(ID3DXMesh* meshIn, const DWORD* adjacency, ID3DXBuffer** errorsAndWarnings) {
  if (errorsAndWarnings != nullptr) *errorsAndWarnings = nullptr;
  MeshObject* mesh = meshIn ? MeshObject::From(meshIn) : nullptr;
  if (mesh == nullptr || adjacency == nullptr) return D3DERR_INVALIDCALL;
  try {
    Report report;
    const DWORD faceCount = mesh->GetNumFaces();
    if (!mesh->IndicesInRange()) {
      report.Add("an index is not below the vertex count " + std::to_string(mesh->GetNumVertices()));
      HRESULT hr = report.Deliver(errorsAndWarnings);
      return FAILED(hr) ? hr : D3DXERR_INVALIDMESH;
    }
    std::vector<UINT> indices = mesh->Indices32();
    // Checks one face's adjacency, writing what is wrong into report when one is given. Blocks of faces
    // are checked on a few threads first; only when something is wrong are the lines written, in
    // face order, by a second pass.
    auto checkFace = [&](DWORD f, Report* out) {
      bool wrong = false;
      for (int e = 0; e < 3; ++e) {
        DWORD g = adjacency[3 * f + e];
        if (g == UNUSED32) continue;
        auto where = [&] { return "face " + std::to_string(f) + " edge " + std::to_string(e); };
        if (g >= faceCount) {
          wrong = true;
          if (out) out->Add(where() + ": neighbour " + std::to_string(g) + " out of range");
        } else if (g == f) {
          wrong = true;
          if (out) out->Add(where() + ": the face is its own neighbour");
        } else if (adjacency[3 * g] != f && adjacency[3 * g + 1] != f && adjacency[3 * g + 2] != f) {
          wrong = true;
          if (out) out->Add(where() + ": neighbour " + std::to_string(g) + " does not list it back");
        }
      }
      return wrong;
    };
    std::vector<std::uint8_t> blockWrong(mesh_parallel::RangeBlocks(faceCount), 0);
    mesh_parallel::ForRanges(faceCount, [&](std::size_t first, std::size_t last, std::size_t) {
      bool wrong = false;
      for (std::size_t f = first; f < last; ++f) wrong |= checkFace(static_cast<DWORD>(f), nullptr);
      blockWrong[first / mesh_parallel::RangeBlock] = wrong;
    });
    if (std::find(blockWrong.begin(), blockWrong.end(), 1) != blockWrong.end()) {
      for (DWORD f = 0; f < faceCount; ++f) checkFace(f, &report);
    }
    MeshView view = mesh->View(indices);
    std::vector<UINT> reps = PointRepsFromAdjacency(view, adjacency);
    std::vector<std::uint8_t> isDegenerate(faceCount, 0);
    mesh_parallel::ForRanges(faceCount, [&](std::size_t first, std::size_t last, std::size_t) {
      for (std::size_t f = first; f < last; ++f) isDegenerate[f] = Degenerate(view, &indices[3 * f], reps);
    });
    const bool anyDegenerate = std::find(isDegenerate.begin(), isDegenerate.end(), 1) != isDegenerate.end();
    std::vector<bool> degenerate(faceCount, false);
    for (DWORD f = 0; anyDegenerate && f < faceCount; ++f) {
      if (isDegenerate[f]) {
        degenerate[f] = true;
        report.Add("face " + std::to_string(f) + " is degenerate");
      }
    }
    // A mesh whose every vertex walks round as one fan has no bowtie to report and needs no fan roots.
    bool bowties = false;
    std::vector<UINT> roots;
    if (!EveryVertexOneFan(indices, faceCount, mesh->GetNumVertices(), adjacency, isDegenerate)) {
      roots = CornerFans(indices, faceCount, mesh->GetNumVertices(), adjacency, degenerate, &bowties);
    }
    // The bowties are reported in corner order, which only a pass over every corner gives; a mesh
    // without one needs no such pass.
    std::vector<UINT> firstRoot(bowties ? mesh->GetNumVertices() : 0, UNUSED32);
    std::vector<bool> reported(bowties ? mesh->GetNumVertices() : 0, false);
    for (UINT c = 0; bowties && c < roots.size(); ++c) {
      if (degenerate[c / 3]) continue;
      UINT v = indices[c];
      if (firstRoot[v] == UNUSED32) {
        firstRoot[v] = roots[c];
      } else if (firstRoot[v] != roots[c] && !reported[v]) {
        reported[v] = true;
        report.Add("vertex " + std::to_string(v) + " is a bowtie: it joins separate fans of faces");
      }
    }
    std::vector<bool> back = BackFacingFaces(indices, faceCount, reps, degenerate);
    for (DWORD f = 0; f < faceCount; ++f) {
      if (back[f]) report.Add("face " + std::to_string(f) + " lies on the points of another face, back-facing");
    }
    bool valid = report.Empty();
    HRESULT hr = report.Deliver(errorsAndWarnings);
    if (FAILED(hr)) return hr;
    return valid ? S_OK : D3DXERR_INVALIDMESH;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT D3DXCleanMesh(D3DXCLEANTYPE cleanType, ID3DXMesh* meshIn, const DWORD* adjacencyIn, ID3DXMesh** meshOut,
                      DWORD* adjacencyOut, ID3DXBuffer** errorsAndWarnings) {
  if (errorsAndWarnings != nullptr) *errorsAndWarnings = nullptr;
  if (meshOut != nullptr) *meshOut = nullptr;
  MeshObject* mesh = meshIn ? MeshObject::From(meshIn) : nullptr;
  if (mesh == nullptr || adjacencyIn == nullptr || meshOut == nullptr || mesh->IsLocked() ||
      (cleanType & ~DWORD{D3DXCLEAN_SIMPLIFICATION})) {
    return D3DERR_INVALIDCALL;
  }
  try {
    Report report;
    const DWORD faceCount = mesh->GetNumFaces();
    const DWORD vertexCount = mesh->GetNumVertices();
    const UINT stride = mesh->GetNumBytesPerVertex();
    bool adjacencyInRange = true;
    for (std::size_t i = 0; i < std::size_t{faceCount} * 3; ++i) {
      if (adjacencyIn[i] != UNUSED32 && adjacencyIn[i] >= faceCount) adjacencyInRange = false;
    }
    if (!mesh->IndicesInRange() || !adjacencyInRange) {
      report.Add(adjacencyInRange ? "an index is not below the vertex count" : "an adjacency entry is out of range");
      HRESULT hr = report.Deliver(errorsAndWarnings);
      return FAILED(hr) ? hr : D3DXERR_INVALIDMESH;
    }
    const std::vector<UINT> oldIndices = mesh->Indices32();
    const MeshView oldView = mesh->View(oldIndices);
    const std::vector<UINT> oldReps = PointRepsFromAdjacency(oldView, adjacencyIn);

    // Degenerate faces go: they have no fan to collapse into.
    std::vector<UINT> indices;
    std::vector<DWORD> attributes;
    indices.reserve(oldIndices.size());
    for (DWORD f = 0; f < faceCount; ++f) {
      if (Degenerate(oldView, &oldIndices[3 * f], oldReps)) {
        report.Add("removed degenerate face " + std::to_string(f));
        continue;
      }
      indices.insert(indices.end(), oldIndices.begin() + 3 * f, oldIndices.begin() + 3 * f + 3);
      attributes.push_back(mesh->Attributes()[f]);
    }
    const DWORD newFaceCount = static_cast<DWORD>(attributes.size());
    if (newFaceCount == 0) {
      report.Add("no faces are left");
      HRESULT hr = report.Deliver(errorsAndWarnings);
      return FAILED(hr) ? hr : D3DXERR_INVALIDMESH;
    }
    std::vector<BYTE> vertices = mesh->Vertices();
    std::vector<UINT> origin(vertexCount);  // the input vertex each vertex copies
    std::iota(origin.begin(), origin.end(), 0u);
    auto copyVertex = [&](UINT v) {
      UINT copy = static_cast<UINT>(origin.size());
      vertices.resize(vertices.size() + stride);
      std::memcpy(vertices.data() + std::size_t{copy} * stride, vertices.data() + std::size_t{v} * stride, stride);
      origin.push_back(origin[v]);
      return copy;
    };

    // Back-facing faces move onto vertices of their own, shared among the back faces, so the front and
    // the back become two sheets.
    std::vector<bool> none(newFaceCount, false);
    std::vector<bool> back(newFaceCount, false);
    if (cleanType & D3DXCLEAN_BACKFACING) back = BackFacingFaces(indices, newFaceCount, oldReps, none);
    std::vector<bool> usedByFront(vertexCount, false);
    for (DWORD f = 0; f < newFaceCount; ++f) {
      if (back[f]) continue;
      for (int k = 0; k < 3; ++k) usedByFront[indices[3 * f + k]] = true;
    }
    std::vector<UINT> backCopy(vertexCount, UNUSED32);
    std::vector<bool> onBack(vertexCount, false);
    for (DWORD f = 0; f < newFaceCount; ++f) {
      if (!back[f]) continue;
      report.Add("gave back-facing face " + std::to_string(f) + " vertices of its own");
      for (int k = 0; k < 3; ++k) {
        UINT& v = indices[3 * f + k];
        if (usedByFront[v]) {
          if (backCopy[v] == UNUSED32) backCopy[v] = copyVertex(v);
          v = backCopy[v];
        } else {
          onBack[v] = true;
        }
      }
    }
    onBack.resize(origin.size(), true);  // every copy so far belongs to the back

    // Coincidence after the split: the input's, kept apart between front and back.
    std::vector<UINT> reps(origin.size());
    {
      std::vector<UINT> first(std::size_t{vertexCount} * 2, UNUSED32);
      for (UINT v = 0; v < origin.size(); ++v) {
        UINT& slot = first[std::size_t{oldReps[origin[v]]} * 2 + (onBack[v] ? 1 : 0)];
        if (slot == UNUSED32) slot = v;
        reps[v] = slot;
      }
    }
    MeshView view;
    view.indices = indices.data();
    view.faceCount = newFaceCount;
    view.vertexCount = static_cast<DWORD>(origin.size());
    view.positions = vertices.data();
    view.stride = stride;
    std::vector<DWORD> adjacency(indices.size());
    AdjacencyFromPointReps(view, reps, adjacency.data());

    // Each further fan of a vertex index gets a copy of the vertex. The edges through a bowtie vertex
    // join faces of one fan only, so the adjacency stays as it is.
    if (cleanType & D3DXCLEAN_BOWTIES) {
      std::vector<UINT> roots = CornerFans(indices, newFaceCount, static_cast<DWORD>(origin.size()), adjacency.data(), none);
      std::vector<UINT> firstRoot(origin.size(), UNUSED32);
      std::vector<UINT> fanVertex(indices.size(), UNUSED32);
      for (UINT c = 0; c < indices.size(); ++c) {
        UINT v = indices[c];
        UINT root = roots[c];
        if (firstRoot[v] == UNUSED32) {
          firstRoot[v] = root;
          fanVertex[root] = v;
        } else if (fanVertex[root] == UNUSED32) {
          fanVertex[root] = copyVertex(v);
          report.Add("split bowtie vertex " + std::to_string(origin[v]));
        }
        indices[c] = fanVertex[root];
      }
    }

    const DWORD newVertexCount = static_cast<DWORD>(origin.size());
    IDirect3DDevice9* device = nullptr;
    mesh->GetDevice(&device);
    ID3DXMesh* cleaned = nullptr;
    HRESULT hr = D3DXCreateMeshFVF(newFaceCount, newVertexCount, mesh->GetOptions(), mesh->GetFVF(), device, &cleaned);
    device->Release();
    if (FAILED(hr)) return hr;
    hr = MeshObject::From(cleaned)->Replace(std::move(vertices), newVertexCount, indices, std::move(attributes), {});
    if (SUCCEEDED(hr)) hr = report.Deliver(errorsAndWarnings);
    if (FAILED(hr)) {
      cleaned->Release();
      return hr;
    }
    if (adjacencyOut != nullptr) std::copy(adjacency.begin(), adjacency.end(), adjacencyOut);
    *meshOut = cleaned;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// In-place reordering of a mesh: compaction, sorting by attribute, and vertex-cache or strip ordering
// within each attribute group. The cache ordering itself is meshoptimizer's (Forsyth-style
// meshopt_optimizeVertexCache, or meshopt_optimizeVertexCacheStrip for strip order); this file keeps
// what D3DX adds around it: stable attribute groups, one attribute-table entry per group, vertices in
// order of first use, vertices shared between groups split so each group's vertices are one range
// (unless D3DXMESHOPT_DONOTSPLIT), and face and vertex remaps with adjacency carried along.
#include <meshoptimizer.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>

#include "platform/d3dx/mesh/mesh_object.h"
#include "platform/d3dx/mesh/parallel.h"
#include "platform/d3dx/mesh/radix_sort.h"
#include "platform/d3dx/mesh/unset_allocator.h"

namespace {

constexpr DWORD ReorderFlags =
    D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER;
constexpr DWORD KnownFlags =
    ReorderFlags | D3DXMESHOPT_IGNOREVERTS | D3DXMESHOPT_DONOTSPLIT | D3DXMESHOPT_DEVICEINDEPENDENT;

// Reorders the faces [begin, end) of `order` (old face numbers) for the vertex cache. meshoptimizer
// returns reordered index triples; each is matched back to an unused face with the same corners, so the
// faces keep their own winding and identity.
void CacheOrderGroup(const std::vector<UINT>& indices, std::vector<UINT>& order, std::size_t begin, std::size_t end,
                     bool strip, std::vector<UINT>& localOf) {
  std::size_t faces = end - begin;
  if (faces < 2) return;
  // Local vertex numbers in first-use order keep meshoptimizer's work proportional to the group.
  // localOf maps mesh vertices to local ones and is all UNUSED32 again when this returns.
  std::vector<UINT> groupVertices;
  groupVertices.reserve(faces + 2);
  mesh_memory::UnsetVector<UINT> local(faces * 3);  // written whole below, as are the other tables
  for (std::size_t i = 0; i < faces; ++i) {
    const UINT* corner = &indices[3 * std::size_t{order[begin + i]}];
    for (int k = 0; k < 3; ++k) {
      UINT& l = localOf[corner[k]];
      if (l == UNUSED32) {
        l = static_cast<UINT>(groupVertices.size());
        groupVertices.push_back(corner[k]);
      }
      local[3 * i + k] = l;
    }
  }
  for (UINT v : groupVertices) localOf[v] = UNUSED32;
  const std::size_t localCount = groupVertices.size();
  mesh_memory::UnsetVector<UINT> optimized(local.size());
  if (strip) {
    meshopt_optimizeVertexCacheStrip(optimized.data(), local.data(), local.size(), localCount);
  } else {
    meshopt_optimizeVertexCache(optimized.data(), local.data(), local.size(), localCount);
  }

  // The group's faces bucketed by first corner, in face order, to find each output triangle's face: the
  // first unused face of its bucket with the same other two corners. A long bucket (many faces starting
  // at one vertex) is sorted by the other two corners instead and searched by bisection, and a run of
  // equal corners is handed out in order through its cursor, so even thousands of identical faces cost
  // one step each; both hand out the lowest unused face of a run.
  constexpr UINT ShortBucket = 32;
  std::vector<UINT> start(localCount + 1, 0);
  for (std::size_t t = 0; t < faces; ++t) ++start[local[3 * t] + 1];
  for (std::size_t v = 0; v < localCount; ++v) start[v + 1] += start[v];
  mesh_memory::UnsetVector<UINT> byCorner(faces);
  {
    std::vector<UINT> fill(start.begin(), start.end() - 1);
    for (std::size_t t = 0; t < faces; ++t) byCorner[fill[local[3 * t]]++] = static_cast<UINT>(t);
  }
  auto rest = [&](UINT t) { return std::pair<UINT, UINT>(local[3 * t + 1], local[3 * t + 2]); };
  bool anyLong = false;
  for (std::size_t v = 0; v < localCount; ++v) {
    if (start[v + 1] - start[v] > ShortBucket) {
      anyLong = true;
      std::sort(byCorner.begin() + start[v], byCorner.begin() + start[v + 1],
                [&](UINT x, UINT y) { return rest(x) != rest(y) ? rest(x) < rest(y) : x < y; });
    }
  }
  std::vector<UINT> cursor;
  if (anyLong) {
    cursor.resize(faces);
    for (UINT i = 0; i < faces; ++i) cursor[i] = i;
  }
  std::vector<std::uint8_t> used(faces, 0);
  auto take = [&](UINT a, UINT b, UINT c) -> UINT {
    const UINT first = start[a], last = start[a + 1];
    if (last - first <= ShortBucket) {
      for (UINT i = first; i < last; ++i) {
        const UINT t = byCorner[i];
        if (!used[t] && local[3 * t + 1] == b && local[3 * t + 2] == c) {
          used[t] = 1;
          return t;
        }
      }
      return UNUSED32;
    }
    const std::pair<UINT, UINT> key(b, c);
    auto end = byCorner.begin() + last;
    auto it = std::lower_bound(byCorner.begin() + first, end, key,
                               [&](UINT t, const std::pair<UINT, UINT>& k) { return rest(t) < k; });
    if (it == end || rest(*it) != key) return UNUSED32;
    std::size_t head = static_cast<std::size_t>(it - byCorner.begin());
    std::size_t i = cursor[head];
    if (i >= last || rest(byCorner[i]) != key) return UNUSED32;
    cursor[head] = static_cast<UINT>(i + 1);
    return byCorner[i];
  };

  mesh_memory::UnsetVector<UINT> newOrder(faces);
  for (std::size_t t = 0; t < faces; ++t) {
    const UINT* tri = &optimized[3 * t];
    UINT match = UNUSED32;
    // meshoptimizer keeps each triangle's corner order; look under the other rotations to be safe.
    for (int rot = 0; rot < 3 && match == UNUSED32; ++rot) {
      match = take(tri[rot], tri[(rot + 1) % 3], tri[(rot + 2) % 3]);
    }
    if (match == UNUSED32) return;  // cannot happen with a faithful reordering; keep the old order
    newOrder[t] = order[begin + match];
  }
  std::copy(newOrder.begin(), newOrder.end(), order.begin() + static_cast<std::ptrdiff_t>(begin));
}

// Large groups are ordered in pieces, several at once: first along a Morton curve through the face
// centres, so that each piece is a compact patch of surface, then each piece on its own. A group is cut
// into as many pieces of equal size as it takes to keep each at CacheChunkFaces or fewer, so the pieces
// are fixed by the face count alone and the order does not depend on how many threads there are.
// meshoptimizer orders about 3 M faces/s here, so a piece of 32k faces took 11 ms and a 100k-face mesh
// waited for it on four threads; pieces of 16k or fewer cut the step by a quarter to a third on the
// 100k-face test meshes. A piece starts with a cold cache and its border vertices are loaded by both
// sides: the ACMR (cache 16) rose from .668-.685 to .672-.687 on the four test meshes above the
// threshold (8k pieces: .675-.690), and their progressive meshes' errors at 10 % and 1 % moved within
// the noise of the sample points. Smaller groups are ordered whole, as before.
constexpr std::size_t CacheChunkFaces = 16384;
constexpr std::size_t ChunkedGroupFaces = 65536;

// Sorts order[begin, end) stably by the Morton code of each face's centre. Vertices are first placed in
// a grid of 1024 cells an axis over the bounds of the mesh, so a face reads three 4-byte cells rather
// than three whole vertices; coordinates that are not finite go to the lowest cell.
void SortAlongMortonCurve(const std::vector<UINT>& indices, const BYTE* vertices, UINT stride, DWORD vertexCount,
                          std::vector<UINT>& order, std::size_t begin, std::size_t end) {
  float low[3] = {3e38f, 3e38f, 3e38f}, high[3] = {-3e38f, -3e38f, -3e38f};
  auto position = [&](std::size_t v, int a) {
    float value;
    std::memcpy(&value, vertices + v * stride + 4 * a, 4);
    return value;
  };
  // Blocks find their own bounds, which then combine: minimum and maximum do not depend on the order.
  struct Bounds {
    float low[3] = {3e38f, 3e38f, 3e38f}, high[3] = {-3e38f, -3e38f, -3e38f};
  };
  std::vector<Bounds> blockBounds(mesh_parallel::RangeBlocks(vertexCount));
  mesh_parallel::ForCheapRanges(vertexCount, [&](std::size_t first, std::size_t last, std::size_t) {
    Bounds& b = blockBounds[first / mesh_parallel::RangeBlock];
    for (std::size_t v = first; v < last; ++v) {
      for (int a = 0; a < 3; ++a) {
        const float c = position(v, a);
        if (c < b.low[a]) b.low[a] = c;
        if (c > b.high[a]) b.high[a] = c;
      }
    }
  });
  for (const Bounds& b : blockBounds) {
    for (int a = 0; a < 3; ++a) {
      if (b.low[a] < low[a]) low[a] = b.low[a];
      if (b.high[a] > high[a]) high[a] = b.high[a];
    }
  }
  float scale[3];
  for (int a = 0; a < 3; ++a) {
    const float extent = high[a] - low[a];
    scale[a] = extent > 0.0f && extent < 3e38f ? 1023.0f / extent : 0.0f;
  }
  mesh_memory::UnsetVector<std::uint32_t> cells(vertexCount);  // 10 bits an axis
  mesh_parallel::ForRanges(vertexCount, [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t v = first; v < last; ++v) {
      std::uint32_t cell = 0;
      for (int a = 0; a < 3; ++a) {
        const float q = (position(v, a) - low[a]) * scale[a];
        cell |= (q >= 0.0f ? static_cast<std::uint32_t>(std::min(q, 1023.0f)) : 0u) << (10 * a);
      }
      cells[v] = cell;
    }
  });
  auto spread = [](std::uint32_t x) {  // bit i of x goes to bit 3i
    x &= 0x3FF;
    x = (x | (x << 16)) & 0x030000FF;
    x = (x | (x << 8)) & 0x0300F00F;
    x = (x | (x << 4)) & 0x030C30C3;
    x = (x | (x << 2)) & 0x09249249;
    return x;
  };
  struct Keyed {
    std::uint32_t key;
    UINT face;
  };
  mesh_memory::UnsetVector<Keyed> keyed(end - begin);
  mesh_parallel::ForRanges(keyed.size(), [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t i = first; i < last; ++i) {
      const UINT face = order[begin + i];
      const UINT* corner = &indices[3 * std::size_t{face}];
      const std::uint32_t c0 = cells[corner[0]], c1 = cells[corner[1]], c2 = cells[corner[2]];
      std::uint32_t key = 0;
      for (int a = 0; a < 3; ++a) {
        const std::uint32_t centre =
            (((c0 >> (10 * a)) & 0x3FF) + ((c1 >> (10 * a)) & 0x3FF) + ((c2 >> (10 * a)) & 0x3FF)) / 3;
        key |= spread(centre) << a;
      }
      keyed[i] = {key, face};
    }
  });
  mesh_memory::UnsetVector<Keyed> scratch;
  mesh_sort::RadixSort(keyed, scratch, [](const Keyed& k) { return k.key; });
  mesh_parallel::ForCheapRanges(keyed.size(), [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t i = first; i < last; ++i) order[begin + i] = keyed[i].face;
  });
}

// The lowest and highest of values[begin, end), in blocks on a few threads for long ranges.
std::pair<UINT, UINT> IndexRange(const std::vector<UINT>& values, std::size_t begin, std::size_t end) {
  std::vector<std::pair<UINT, UINT>> blocks(mesh_parallel::RangeBlocks(end - begin), {UNUSED32, 0});
  mesh_parallel::ForCheapRanges(end - begin, [&](std::size_t first, std::size_t last, std::size_t) {
    UINT low = UNUSED32, high = 0;
    for (std::size_t i = begin + first; i < begin + last; ++i) low = std::min(low, values[i]), high = std::max(high, values[i]);
    blocks[first / mesh_parallel::RangeBlock] = {low, high};
  });
  std::pair<UINT, UINT> all(UNUSED32, 0);
  for (const auto& b : blocks) all.first = std::min(all.first, b.first), all.second = std::max(all.second, b.second);
  return all;
}

// Lowers slot to at most value; several threads may lower one slot at once.
inline void LowerTo(UINT& slot, UINT value) {
  std::atomic_ref<UINT> at(slot);
  UINT seen = at.load(std::memory_order_relaxed);
  while (value < seen && !at.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// Numbers the vertices of corners in order of first use: vertexOrder (new -> old) lists the used
// vertices, newCorners[i] is corner i's new number. The first use of every vertex is found first (the
// lowest corner on it), so that blocks of corners can then be numbered at once, each from the count of
// first uses in the blocks before it; the numbers are the ones a single pass in order gives.
void FirstUse(const mesh_memory::UnsetVector<UINT>& corners, DWORD vertexCount, std::vector<UINT>* vertexOrder,
              std::vector<UINT>* newCorners) {
  const std::size_t n = corners.size();
  if (n < mesh_parallel::CheapRangeItems) {
    // Short enough for one pass on this thread.
    std::vector<UINT> newOf(vertexCount, UNUSED32);
    vertexOrder->clear();
    for (std::size_t i = 0; i < n; ++i) {
      UINT& number = newOf[corners[i]];
      if (number == UNUSED32) {
        number = static_cast<UINT>(vertexOrder->size());
        vertexOrder->push_back(corners[i]);
      }
      (*newCorners)[i] = number;
    }
    return;
  }
  std::vector<UINT> firstAt(vertexCount, UNUSED32);
  mesh_parallel::ForRanges(n, [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t i = first; i < last; ++i) LowerTo(firstAt[corners[i]], static_cast<UINT>(i));
  });
  std::vector<UINT> before(mesh_parallel::RangeBlocks(n) + 1, 0);
  mesh_parallel::ForRanges(n, [&](std::size_t first, std::size_t last, std::size_t) {
    UINT count = 0;
    for (std::size_t i = first; i < last; ++i) count += firstAt[corners[i]] == i;
    before[first / mesh_parallel::RangeBlock + 1] = count;
  });
  for (std::size_t b = 1; b < before.size(); ++b) before[b] += before[b - 1];
  vertexOrder->resize(before.back());
  mesh_memory::UnsetVector<UINT> newOf(vertexCount);  // set for every vertex a corner uses, the only ones read
  mesh_parallel::ForRanges(n, [&](std::size_t first, std::size_t last, std::size_t) {
    UINT next = before[first / mesh_parallel::RangeBlock];
    for (std::size_t i = first; i < last; ++i) {
      const UINT v = corners[i];
      if (firstAt[v] == i) {
        (*vertexOrder)[next] = v;
        newOf[v] = next++;
      }
    }
  });
  // A vertex's number is written by the block of its first corner, so the corners read them only now.
  mesh_parallel::ForRanges(n, [&](std::size_t first, std::size_t last, std::size_t) {
    for (std::size_t i = first; i < last; ++i) (*newCorners)[i] = newOf[corners[i]];
  });
}

}  // namespace

HRESULT MeshObject::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                    ID3DXBuffer** vertexRemap) {
  if (vertexRemap != nullptr) *vertexRemap = nullptr;
  if ((flags & ~KnownFlags) || !(flags & ReorderFlags) ||
      ((flags & D3DXMESHOPT_VERTEXCACHE) && (flags & D3DXMESHOPT_STRIPREORDER)) ||
      (adjacencyOut != nullptr && adjacencyIn == nullptr) || IsLocked() || !IndicesInRange()) {
    return D3DERR_INVALIDCALL;
  }
  const bool sortByAttribute =
      (flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) != 0;
  const bool cacheOrder = (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) != 0;
  const bool keepVertices = (flags & D3DXMESHOPT_IGNOREVERTS) != 0;
  const bool split = sortByAttribute && !(flags & D3DXMESHOPT_DONOTSPLIT);

  try {
    const std::vector<UINT> oldIndices = Indices32();

    // Face order (new -> old).
    std::vector<UINT> order(numFaces_);
    std::iota(order.begin(), order.end(), 0u);
    if (sortByAttribute && !std::is_sorted(attributes_.begin(), attributes_.end())) {
      std::stable_sort(order.begin(), order.end(), [&](UINT a, UINT b) { return attributes_[a] < attributes_[b]; });
    }
    // Attribute groups as [begin, end) ranges of the new order.
    std::vector<std::size_t> groupStarts;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i == 0 || attributes_[order[i]] != attributes_[order[i - 1]]) groupStarts.push_back(i);
    }
    groupStarts.push_back(order.size());
    if (cacheOrder) {
      const bool strip = (flags & D3DXMESHOPT_STRIPREORDER) != 0;
      std::vector<UINT> localOf(numVertices_, UNUSED32);
      for (std::size_t g = 0; g + 1 < groupStarts.size(); ++g) {
        const std::size_t begin = groupStarts[g], end = groupStarts[g + 1];
        if (end - begin < ChunkedGroupFaces) {
          CacheOrderGroup(oldIndices, order, begin, end, strip, localOf);
          continue;
        }
        SortAlongMortonCurve(oldIndices, vertices_.data(), stride_, numVertices_, order, begin, end);
        const std::size_t faces = end - begin;
        const std::size_t chunks = (faces + CacheChunkFaces - 1) / CacheChunkFaces;
        std::vector<std::vector<UINT>> scratch(mesh_parallel::ThreadsFor(chunks));
        scratch[0].swap(localOf);
        for (std::vector<UINT>& s : scratch) s.resize(numVertices_, UNUSED32);
        mesh_parallel::ForEach(chunks, [&](std::size_t c, std::size_t slot) {
          CacheOrderGroup(oldIndices, order, begin + c * faces / chunks, begin + (c + 1) * faces / chunks, strip,
                          scratch[slot]);
        });
        localOf.swap(scratch[0]);
      }
    }

    // The faces' corners in the new order, gathered once so that what follows reads them in sequence.
    mesh_memory::UnsetVector<UINT> reordered(oldIndices.size());
    mesh_parallel::ForRanges(order.size(), [&](std::size_t first, std::size_t last, std::size_t) {
      for (std::size_t i = first; i < last; ++i) {
        for (int k = 0; k < 3; ++k) reordered[3 * i + k] = oldIndices[3 * std::size_t{order[i]} + k];
      }
    });

    // Vertex order (new -> old) and the new indices.
    std::vector<UINT> newIndices(oldIndices.size());
    std::vector<UINT> vertexOrder;
    std::vector<D3DXATTRIBUTERANGE> table;
    if (keepVertices) {
      vertexOrder.resize(numVertices_);
      std::iota(vertexOrder.begin(), vertexOrder.end(), 0u);
      newIndices.assign(reordered.begin(), reordered.end());
    } else if (!sortByAttribute) {
      // Compaction only: drop unused vertices, keep the others in their order.
      std::vector<UINT> newOf(numVertices_, UNUSED32);
      for (UINT v : oldIndices) newOf[v] = 0;
      for (UINT v = 0; v < numVertices_; ++v) {
        if (newOf[v] == 0) {
          newOf[v] = static_cast<UINT>(vertexOrder.size());
          vertexOrder.push_back(v);
        }
      }
      for (std::size_t i = 0; i < reordered.size(); ++i) newIndices[i] = newOf[reordered[i]];
    } else if (groupStarts.size() == 2 || !split) {
      // First use in the new face order, over one run of faces: no vertex is copied.
      FirstUse(reordered, numVertices_, &vertexOrder, &newIndices);
    } else {
      // First use in the new face order; a vertex met again in a later group is copied for that group.
      std::vector<UINT> newOf(numVertices_, UNUSED32);
      std::vector<UINT> groupOf(numVertices_, UNUSED32);
      for (std::size_t g = 0; g + 1 < groupStarts.size(); ++g) {
        for (std::size_t i = groupStarts[g]; i < groupStarts[g + 1]; ++i) {
          for (int k = 0; k < 3; ++k) {
            UINT v = reordered[3 * i + k];
            if (newOf[v] == UNUSED32 || groupOf[v] != g) {
              newOf[v] = static_cast<UINT>(vertexOrder.size());
              groupOf[v] = static_cast<UINT>(g);
              vertexOrder.push_back(v);
            }
            newIndices[3 * i + k] = newOf[v];
          }
        }
      }
    }
    if (sortByAttribute) {
      for (std::size_t g = 0; g + 1 < groupStarts.size(); ++g) {
        const auto [low, high] = IndexRange(newIndices, 3 * groupStarts[g], 3 * groupStarts[g + 1]);
        table.push_back({attributes_[order[groupStarts[g]]], static_cast<DWORD>(groupStarts[g]),
                         static_cast<DWORD>(groupStarts[g + 1] - groupStarts[g]), low, high - low + 1});
      }
    } else {
      // The table's entries keep their faces; only their vertex ranges follow the compaction.
      table = table_;
      for (D3DXATTRIBUTERANGE& r : table) {
        UINT low = UNUSED32, high = 0;
        for (std::size_t i = 3 * std::size_t{r.FaceStart}; i < 3 * (std::size_t{r.FaceStart} + r.FaceCount); ++i) {
          low = std::min(low, newIndices[i]);
          high = std::max(high, newIndices[i]);
        }
        r.VertexStart = r.FaceCount ? low : 0;
        r.VertexCount = r.FaceCount ? high - low + 1 : 0;
      }
    }

    mesh_memory::UnsetVector<UINT>().swap(reordered);
    std::vector<BYTE> newVertices(vertexOrder.size() * stride_);
    mesh_parallel::ForRanges(vertexOrder.size(), [&](std::size_t first, std::size_t last, std::size_t) {
      for (std::size_t v = first; v < last; ++v) {
        std::memcpy(newVertices.data() + v * stride_, vertices_.data() + std::size_t{vertexOrder[v]} * stride_,
                    stride_);
      }
    });
    std::vector<DWORD> newAttributes(numFaces_);
    mesh_parallel::ForRanges(order.size(), [&](std::size_t first, std::size_t last, std::size_t) {
      for (std::size_t i = first; i < last; ++i) newAttributes[i] = attributes_[order[i]];
    });

    ID3DXBuffer* remapBuffer = nullptr;
    if (vertexRemap != nullptr) {
      HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(vertexOrder.size() * 4), &remapBuffer);
      if (FAILED(hr)) return hr;
      std::memcpy(remapBuffer->GetBufferPointer(), vertexOrder.data(), vertexOrder.size() * 4);
    }
    // Adjacency follows the faces to their new numbers.
    mesh_memory::UnsetVector<UINT> newFaceOf;  // order is a permutation: every face gets its number
    auto renumber = [&](const DWORD* adjacency) {
      if (newFaceOf.empty()) {
        newFaceOf.resize(numFaces_);
        mesh_parallel::ForRanges(order.size(), [&](std::size_t first, std::size_t last, std::size_t) {
          for (std::size_t i = first; i < last; ++i) newFaceOf[order[i]] = static_cast<UINT>(i);
        });
      }
      std::vector<DWORD> out(oldIndices.size());
      mesh_parallel::ForRanges(order.size(), [&](std::size_t first, std::size_t last, std::size_t) {
        for (std::size_t i = first; i < last; ++i) {
          for (int e = 0; e < 3; ++e) {
            DWORD g = adjacency[3 * std::size_t{order[i]} + e];
            out[3 * i + e] = g < numFaces_ ? newFaceOf[g] : UNUSED32;
          }
        }
      });
      return out;
    };
    std::vector<DWORD> newAdjacency;
    if (adjacencyOut != nullptr) newAdjacency = renumber(adjacencyIn);

    // The kept adjacency of an order-free mesh only renumbers: each point is the same set of positions
    // whatever the vertex order (its new representative is its first vertex in the new order; a dropped
    // unused vertex leaves the rest of its point as it was, and a vertex copied for another attribute
    // group joins its original's point), and no edge depends on the face order. Faces keep their corners
    // in order, so edge e of new face i is edge e of old face order[i]. When the caller's adjacency is
    // the kept one, as in the progressive mesh's preparation, its renumbering is the new kept one.
    KnownAdjacency known = TakeKnownAdjacency();
    bool adjacencyKept = false;  // the caller's new adjacency is the kept one
    if (!known.Empty() && known.orderFree && known.reps.size() == numVertices_) {
      // Not passes of a few nanoseconds an item: each reads two tables at random and the first locks a
      // word, so they run on helpers from 32k vertices (igea's 537k took 9-12 ms on one thread).
      std::vector<UINT> first(numVertices_, UNUSED32);  // new number of each point's first vertex
      std::vector<UINT> reps(vertexOrder.size());
      mesh_parallel::ForRanges(vertexOrder.size(), [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i) LowerTo(first[known.reps[vertexOrder[i]]], static_cast<UINT>(i));
      });
      mesh_parallel::ForRanges(vertexOrder.size(), [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i) reps[i] = first[known.reps[vertexOrder[i]]];
      });
      known.reps.swap(reps);
      std::atomic<bool> differs{adjacencyOut == nullptr};
      if (adjacencyOut != nullptr) {
        mesh_parallel::ForCheapRanges(known.adjacency.size(), [&](std::size_t begin, std::size_t end, std::size_t) {
          if (!std::equal(known.adjacency.begin() + begin, known.adjacency.begin() + end, adjacencyIn + begin)) {
            differs.store(true, std::memory_order_relaxed);
          }
        });
      }
      const bool same = !differs.load();
      if (same) {
        known.adjacency.swap(newAdjacency);  // handed out from there below
        adjacencyKept = true;
      } else {
        known.adjacency = renumber(known.adjacency.data());
      }
    } else {
      known = KnownAdjacency();
    }

    DWORD vertexCount = static_cast<DWORD>(vertexOrder.size());
    HRESULT hr = Replace(std::move(newVertices), vertexCount, newIndices, std::move(newAttributes), std::move(table));
    if (FAILED(hr)) {
      SafeRelease(remapBuffer);
      return hr;
    }
    if (adjacencyOut != nullptr) {
      const std::vector<DWORD>& result = adjacencyKept ? known.adjacency : newAdjacency;
      mesh_parallel::ForCheapRanges(result.size(), [&](std::size_t first, std::size_t last, std::size_t) {
        std::copy(result.begin() + first, result.begin() + last, adjacencyOut + first);
      });
    }
    if (!known.Empty()) KeepKnownAdjacency(std::move(known));
    if (faceRemap != nullptr) std::copy(order.begin(), order.end(), faceRemap);
    if (vertexRemap != nullptr) *vertexRemap = remapBuffer;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

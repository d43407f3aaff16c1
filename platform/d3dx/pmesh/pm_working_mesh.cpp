#include "platform/d3dx/pmesh/pm_working_mesh.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "platform/d3dx/pmesh/pm_morton.h"
#include "platform/d3dx/pmesh/pm_parallel.h"

namespace pm {

void FaceLists::Init(const std::vector<uint32_t>& counts, size_t room) {
  const size_t n = counts.size();
  slot_.resize(n);
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) {
    slot_[i] = {uint32_t(total), 0, counts[i]};
    total += counts[i];
  }
  // Reserved before the lists are placed: growing the arena later copies every list, and on a large mesh
  // the blocks' room taken bit by bit moved it twice (igea: 40 MB copied and faulted in, 45 ms).
  data_.reserve(total + std::max(room, total / 2 + 16));
  data_.resize(total);
}

void FaceLists::Push(uint32_t p, uint32_t face) {
  Slot& s = slot_[p];
  if (s.count == s.capacity) {
    const uint32_t newCapacity = std::max<uint32_t>(8, s.capacity * 2);
    const size_t newBegin = data_.size();
    data_.resize(newBegin + newCapacity);
    std::memcpy(data_.data() + newBegin, data_.data() + s.begin, s.count * sizeof(uint32_t));
    s.begin = uint32_t(newBegin);
    s.capacity = newCapacity;
  }
  data_[s.begin + s.count++] = face;
}

FaceLists::Region FaceLists::Reserve(size_t size) {
  Region r;
  r.next = data_.size();
  data_.resize(data_.size() + size);
  r.end = data_.size();
  return r;
}

void FaceLists::Push(uint32_t p, uint32_t face, Region* region) {
  Slot& s = slot_[p];
  if (s.count == s.capacity) {
    const uint32_t newCapacity = std::max<uint32_t>(8, s.capacity * 2);
    const size_t newBegin = region->next;
    assert(newBegin + newCapacity <= region->end);
    region->next += newCapacity;
    std::memcpy(data_.data() + newBegin, data_.data() + s.begin, s.count * sizeof(uint32_t));
    s.begin = uint32_t(newBegin);
    s.capacity = newCapacity;
  }
  data_[s.begin + s.count++] = face;
}

void FaceLists::PushShared(uint32_t p, uint32_t face) {
  Slot& s = slot_[p];
  const uint32_t at = std::atomic_ref<uint32_t>(s.count).fetch_add(1, std::memory_order_relaxed);
  assert(at < s.capacity);
  data_[s.begin + at] = face;
}

void FaceLists::SortEach(const uint32_t* key) {
  ForRanges(uint32_t(slot_.size()), [&](uint32_t begin, uint32_t end) {
    for (uint32_t p = begin; p < end; ++p) {
      const Slot& s = slot_[p];
      uint32_t* list = data_.data() + s.begin;
      for (uint32_t i = 1; i < s.count; ++i) {
        const uint32_t f = list[i], k = key[f];
        uint32_t j = i;
        for (; j > 0 && key[list[j - 1]] > k; --j) list[j] = list[j - 1];
        list[j] = f;
      }
    }
  });
}

void FaceLists::Compact(const std::vector<uint32_t>& kept, const std::vector<uint32_t>& newFace) {
  std::vector<Slot> slot(kept.size());
  size_t total = 0;
  for (size_t i = 0; i < kept.size(); ++i) total += slot_[kept[i]].count;
  Arena data;
  data.reserve(total + total / 2 + 16);
  data.resize(total);
  size_t at = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    const uint32_t count = slot_[kept[i]].count;
    slot[i] = {uint32_t(at), count, count};
    at += count;
  }
  ForRanges(uint32_t(kept.size()), [&](uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) {
      const Slot& s = slot_[kept[i]];
      for (uint32_t j = 0; j < s.count; ++j) data[slot[i].begin + j] = newFace[data_[s.begin + j]];
    }
  });
  slot_.swap(slot);
  data_.swap(data);
}

void FaceLists::Remove(uint32_t p, uint32_t face) {
  Slot& s = slot_[p];
  uint32_t* list = data_.data() + s.begin;
  for (uint32_t i = 0; i < s.count; ++i) {
    if (list[i] == face) {
      list[i] = list[--s.count];
      return;
    }
  }
  assert(!"FaceLists::Remove: face not in the list");
}

namespace {

uint64_t HashPosition(const float* p) {
  uint32_t bits[3];
  std::memcpy(bits, p, 12);
  for (uint32_t& b : bits) {
    if (b == 0x80000000u) b = 0;  // -0 and +0 are the same place
  }
  uint64_t h = bits[0] * 0x9E3779B97F4A7C15ull;
  h ^= (h >> 29) + bits[1] * 0xBF58476D1CE4E5B9ull;
  h ^= (h >> 31) + bits[2] * 0x94D049BB133111EBull;
  return h ^ (h >> 32);
}

bool SamePosition(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

const float* At(const float* base, uint32_t stride, uint32_t i) {
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(base) + size_t(stride) * i);
}

}  // namespace

void WorkingMesh::GroupTwins() {
  // Faces over the same three positions in opposite order. A two-sided sheet (front and back faces over
  // the same positions, as cleaning or an exporter leaves them) is then a plain sheet to the checks, and
  // the positions inside it are no longer held by edges of four faces. Reorder has sorted the faces by
  // their lowest position, in input order among those of one position, so faces over the same positions
  // meet in one short run, read in order; runs share nothing, so a few threads take them in turns.
  auto lowest = [&](uint32_t f) {
    const uint32_t* p = face[f].position;
    return std::min({p[0], p[1], p[2]});
  };
  std::vector<uint32_t> first(faceCount, kNone);  // per twin: the face it is the back of
  // The first face over some positions takes the first later face turned the other way as its back;
  // each face has one back, and a copy of a face lies on the same side and stays a face of its own.
  auto pair = [&](uint32_t g, uint32_t f) {
    const uint32_t* a = face[f].position;
    const uint32_t* b = face[g].position;
    const uint32_t k = b[0] == a[0] ? 0 : b[1] == a[0] ? 1 : 2;
    if ((face[g].flags & kFaceTwinned) || b[k == 2 ? 0 : k + 1] != a[2]) return false;
    first[f] = g;
    face[f].flags |= kFaceTwin;
    face[g].flags |= kFaceTwinned;
    return true;
  };
  auto larger = [&](uint32_t f) {  // the two larger positions
    const uint32_t* p = face[f].position;
    const uint32_t hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return uint64_t(hi) << 32 | (p[0] ^ p[1] ^ p[2] ^ hi ^ lo);
  };
  std::atomic<uint32_t> twins{0};
  ForRanges(faceCount, [&](uint32_t begin, uint32_t end) {
    // The runs that start in [begin, end).
    while (begin > 0 && begin < faceCount && lowest(begin) == lowest(begin - 1)) ++begin;
    while (end < faceCount && lowest(end) == lowest(end - 1)) ++end;
    uint32_t found = 0;
    std::vector<std::pair<uint64_t, uint32_t>> run;
    uint32_t bucket[8];
    for (uint32_t at = begin, next; at < end; at = next) {
      const uint32_t p = lowest(at);
      for (next = at + 1; next < end && lowest(next) == p; ++next) {
      }
      uint32_t n = 0;
      for (uint32_t f = at; f < next && n <= 8; ++f) {
        if (!(face[f].flags & kFaceDegenerate)) {
          if (n < 8) bucket[n] = f;
          ++n;
        }
      }
      if (n < 2) continue;
      if (n <= 8) {
        uint64_t keys[8];
        for (uint32_t j = 0; j < n; ++j) {
          keys[j] = larger(bucket[j]);
          uint32_t i = 0;
          while (i < j && keys[i] != keys[j]) ++i;
          if (i < j) found += pair(bucket[i], bucket[j]);
        }
        continue;
      }
      run.clear();
      for (uint32_t f = at; f < next; ++f) {
        if (!(face[f].flags & kFaceDegenerate)) run.push_back({larger(f), f});
      }
      std::sort(run.begin(), run.end());
      const uint32_t m = uint32_t(run.size());
      for (uint32_t i = 0, j = 1; i < m; i = j, j = i + 1) {
        for (; j < m && run[j].first == run[i].first; ++j) found += pair(run[i].second, run[j].second);
      }
    }
    twins += found;
  });
  twinCount = twins;
  if (twinCount == 0) return;

  // One attribute id per pair, standing for the attributes of both faces.
  std::vector<uint64_t> low(faceCount), high(faceCount);
  for (uint32_t f = 0; f < faceCount; ++f) low[f] = high[f] = uint64_t(face[f].attribute) + 1;
  std::vector<uint8_t> grouped(faceCount, 0);
  for (uint32_t f = 0; f < faceCount; ++f) {
    if (first[f] == kNone) continue;
    const uint32_t g = first[f];
    const uint64_t a = uint64_t(face[f].attribute) + 1;
    if (!grouped[g]) low[g] = high[g] = a;
    else {
      low[g] = std::min(low[g], a);
      high[g] = std::max(high[g], a);
    }
    grouped[g] = 1;
  }
  using Key = std::tuple<uint32_t, uint64_t, uint64_t>;
  std::vector<Key> key(faceCount);
  for (uint32_t f = 0; f < faceCount; ++f) {
    const uint32_t g = first[f] == kNone ? f : first[f];
    // Ungrouped faces have a twin part of zero, which no group has.
    key[f] = grouped[g] ? Key{face[g].attribute, low[g], high[g]} : Key{face[g].attribute, 0, 0};
  }
  std::vector<Key> ids(key);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (uint32_t f = 0; f < faceCount; ++f) {
    face[f].attribute = uint32_t(std::lower_bound(ids.begin(), ids.end(), key[f]) - ids.begin());
  }
}

void WorkingMesh::FindPositions(const Input& in, std::vector<uint32_t>* firstVertex) {
  // An open-addressing table in parts by the top bits of a vertex's slot, each part filled by one thread
  // in vertex order, so that every vertex finds the first vertex at its place as one pass would. A part
  // wraps round within itself; when the hashes crowd one part (a mesh built to collide), one part, the
  // whole table, takes every vertex.
  uint32_t tableBits = 4;
  while ((uint64_t(1) << tableBits) < uint64_t(vertexCount) * 2) ++tableBits;
  const uint32_t tableSize = 1u << tableBits;
  std::vector<uint32_t> slotOf(vertexCount);
  ForRanges(vertexCount, [&](uint32_t begin, uint32_t end) {
    for (uint32_t v = begin; v < end; ++v) slotOf[v] = uint32_t(HashPosition(At(in.positions, in.positionStride, v))) & (tableSize - 1);
  });
  constexpr uint32_t kPartBits = 4;
  uint32_t partShift = tableBits;
  if (vertexCount >= 2 * mesh_parallel::RangeBlock && tableBits > kPartBits + 8) {
    partShift = tableBits - kPartBits;
    uint32_t inPart[1u << kPartBits] = {};
    for (uint32_t v = 0; v < vertexCount; ++v) ++inPart[slotOf[v] >> partShift];
    for (uint32_t count : inPart) {
      if (count > (1u << partShift) / 4 * 3) partShift = tableBits;  // at most three quarters full
    }
  }
  std::vector<uint32_t> table(tableSize, kNone);
  auto fill = [&](std::size_t part, std::size_t) {
    const uint32_t base = uint32_t(part) << partShift, mask = (1u << partShift) - 1;
    for (uint32_t v = 0; v < vertexCount; ++v) {
      uint32_t slot = slotOf[v];
      if ((slot >> partShift) != part) continue;
      const float* p = At(in.positions, in.positionStride, v);
      while (table[slot] != kNone && !SamePosition(At(in.positions, in.positionStride, table[slot]), p)) {
        slot = base | ((slot + 1) & mask);
      }
      if (table[slot] == kNone) table[slot] = v;
      positionOf[v] = table[slot];
    }
  };
  if (partShift == tableBits) fill(0, 0);
  else mesh_parallel::ForEach(std::size_t(1) << (tableBits - partShift), fill);
  // Positions are numbered in the order their first vertices come.
  firstVertex->clear();
  for (uint32_t v = 0; v < vertexCount; ++v) {
    const uint32_t first = positionOf[v];
    if (first == v) {
      positionOf[v] = uint32_t(firstVertex->size());
      firstVertex->push_back(v);
    } else {
      positionOf[v] = positionOf[first];  // first < v: numbered already
    }
  }
}

void WorkingMesh::Build(const Input& in, size_t faceListRoom) {
  vertexCount = in.vertexCount;
  faceCount = in.faceCount;

  // Positions: vertices with bit-identical coordinates are one position (welding with tolerances is the
  // caller's step before this one).
  positionOf.resize(vertexCount);
  {
    std::vector<uint32_t> firstVertex;
    FindPositions(in, &firstVertex);
    positionCount = uint32_t(firstVertex.size());

    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t v : firstVertex) {
      const float* p = At(in.positions, in.positionStride, v);
      for (int k = 0; k < 3; ++k) {
        if (std::isfinite(p[k])) {
          lo[k] = std::min(lo[k], double(p[k]));
          hi[k] = std::max(hi[k], double(p[k]));
        }
      }
    }
    double extent = 0;
    for (int k = 0; k < 3; ++k) {
      if (hi[k] >= lo[k]) extent += (hi[k] - lo[k]) * (hi[k] - lo[k]);
      else lo[k] = 0;
    }
    const double scale = extent > 0 ? 1.0 / std::sqrt(extent) : 1.0;
    position.resize(positionCount);
    ForRanges(positionCount, [&](uint32_t begin, uint32_t end) {
      for (uint32_t i = begin; i < end; ++i) {
        const float* p = At(in.positions, in.positionStride, firstVertex[i]);
        for (int k = 0; k < 3; ++k) position[i].value[k] = std::isfinite(p[k]) ? (p[k] - lo[k]) * scale : 0.0;
        position[i].value[3] = 0;
      }
    });
  }


  // Appearance: all of it for choosing among a position's vertices, and the weighted part that varies
  // over the mesh for the quadrics (a component without weight, or equal at every vertex, would only
  // cost time there).
  appearance.assign(size_t(vertexCount) * kAppearanceSize, 0.0f);
  for (uint32_t v = 0; v < vertexCount; ++v) {
    float* a = &appearance[size_t(v) * kAppearanceSize];
    if (in.normals) {
      const float* n = At(in.normals, in.normalStride, v);
      for (int k = 0; k < 3; ++k) a[k] = std::isfinite(n[k]) ? n[k] : 0.0f;
    }
    if (in.texcoords) {
      const float* t = At(in.texcoords, in.texcoordStride, v);
      for (int k = 0; k < 2; ++k) a[3 + k] = std::isfinite(t[k]) ? t[k] : 0.0f;
    }
  }
  auto varies = [&](uint32_t first, uint32_t count) {
    for (uint32_t v = 1; v < vertexCount; ++v) {
      for (uint32_t k = first; k < first + count; ++k) {
        if (appearance[size_t(v) * kAppearanceSize + k] != appearance[k]) return true;
      }
    }
    return false;
  };
  uint32_t component[kAppearanceSize];
  attributeCount = 0;
  if (in.normals && in.weights.normal > 0 && varies(0, 3)) {
    for (uint32_t k = 0; k < 3; ++k) {
      component[attributeCount] = k;
      attributeWeights[attributeCount++] = in.weights.normal;
    }
  }
  if (in.texcoords && in.weights.texcoord > 0 && varies(3, 2)) {
    for (uint32_t k = 3; k < 5; ++k) {
      component[attributeCount] = k;
      attributeWeights[attributeCount++] = in.weights.texcoord;
    }
  }
  attributes.resize(size_t(vertexCount) * attributeCount);
  for (uint32_t v = 0; v < vertexCount; ++v) {
    for (uint32_t j = 0; j < attributeCount; ++j) {
      attributes[size_t(v) * attributeCount + j] = appearance[size_t(v) * kAppearanceSize + component[j]];
    }
  }

  weight.assign(positionCount, 1.0f);
  if (in.vertexWeights) {
    std::vector<uint8_t> seen(positionCount, 0);
    for (uint32_t v = 0; v < vertexCount; ++v) {
      const float w = std::isfinite(in.vertexWeights[v]) && in.vertexWeights[v] > 0 ? in.vertexWeights[v] : 0.0f;
      const uint32_t p = positionOf[v];
      weight[p] = seen[p] ? std::max(weight[p], w) : w;
      seen[p] = 1;
    }
  }

  // Faces.
  face.resize(faceCount);
  ForRanges(faceCount, [&](uint32_t begin, uint32_t end) {
    for (uint32_t f = begin; f < end; ++f) {
      Face& g = face[f];
      for (uint32_t k = 0; k < 3; ++k) {
        g.corner[k] = in.indices[size_t(f) * 3 + k];
        g.position[k] = positionOf[g.corner[k]];
      }
      g.attribute = in.attributes ? in.attributes[f] : 0;
      const uint32_t a = g.position[0], b = g.position[1], c = g.position[2];
      g.flags = kFaceAlive | ((a == b || b == c || a == c) ? kFaceDegenerate : 0);
    }
  });
  // From here on positions and faces carry their own numbers; faceOf[input face] is the face's.
  const std::vector<uint32_t> faceOf = Reorder(faceListRoom);
  GroupTwins();

  // Quadrics: every face's plane and attribute gradients, and planes along borders and boundaries. Each
  // quadric sums its planes in input face order, as one pass over the faces would add them, so that the
  // sums do not depend on how the work is split.
  const double positionWeight = double(in.weights.position) * in.weights.position;
  const double boundaryWeight = double(in.weights.boundary) * in.weights.boundary;
  struct FacePlane {
    double n[3], d, area;
  };
  UnsetVector<FacePlane> plane(faceCount);
  UnsetVector<double> inputArea(faceCount);
  // Per face: bit k set when edge k (corner k to k + 1) is a border or attribute boundary, bit 3 when
  // the face has a plane at all.
  UnsetVector<uint8_t> edgeFlags(faceCount);
  constexpr uint8_t kHasPlane = 8;
  ForRanges(faceCount, [&](uint32_t begin, uint32_t end) {
    for (uint32_t f = begin; f < end; ++f) {
      const double* p[3];
      for (int k = 0; k < 3; ++k) p[k] = Position(PositionOfCorner(f, k));
      const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
      const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
      double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      FacePlane& fp = plane[f];
      fp.area = 0.5 * len;
      inputArea[faceInput[f]] = fp.area;  // degenerate faces too: the mean area counts every face
      edgeFlags[f] = 0;
      if ((face[f].flags & kFaceDegenerate) || !(len > 0)) continue;
      for (double& x : n) x /= len;
      fp.n[0] = n[0], fp.n[1] = n[1], fp.n[2] = n[2];
      fp.d = -(n[0] * p[0][0] + n[1] * p[0][1] + n[2] * p[0][2]);
      uint8_t flags = kHasPlane;
      for (int k = 0; boundaryWeight > 0 && k < 3; ++k) {
        const uint32_t pa = PositionOfCorner(f, k), pb = PositionOfCorner(f, (k + 1) % 3);
        uint32_t sharing = 0;
        bool otherAttribute = false;
        const uint32_t* list = faces.Begin(pa);
        for (uint32_t i = 0; i < faces.Count(pa); ++i) {
          const uint32_t g = list[i];
          if (g == f || (face[g].flags & kFaceDegenerate)) continue;
          if (twinCount > 0 && SamePositions(f, g)) continue;  // the other side of the sheet
          if (PositionOfCorner(g, 0) == pb || PositionOfCorner(g, 1) == pb || PositionOfCorner(g, 2) == pb) {
            ++sharing;
            otherAttribute |= face[g].attribute != face[f].attribute;
          }
        }
        if (sharing == 0 || otherAttribute) flags |= uint8_t(1u << k);
      }
      edgeFlags[f] = flags;
    }
  });
  double meanArea = 0;
  for (uint32_t i = 0; i < faceCount; ++i) meanArea += inputArea[i];
  meanArea /= std::max<uint32_t>(1, faceCount);
  // Each plane weighs its face's area plus half the mean face area: area alone lets the many small faces
  // of detailed regions outvote thin features (the Hausdorff distance suffers), a constant alone lets
  // small faces outvote large ones (the RMS distance suffers); the mix did better than either on the
  // test scans.
  constexpr double kUniformShare = 0.5;
  edgePlaneWeight = boundaryWeight;
  edgePlaneArea = 2 * kUniformShare * meanArea;

  // Each position's own faces, in input order (the lists' order), give its planes.
  positionQuadric.resize(positionCount);
  planeWeight.assign(positionCount, 0.0f);
  ForRanges(positionCount, [&](uint32_t begin, uint32_t end) {
    for (uint32_t q = begin; q < end; ++q) {
      PositionQuadric& sum = positionQuadric[q];
      sum = PositionQuadric{};
      double weights = 0;
      const uint32_t* list = faces.Begin(q);
      for (uint32_t i = 0; i < faces.Count(q); ++i) {
        const uint32_t f = list[i];
        const uint8_t flags = edgeFlags[f];
        if (!(flags & kHasPlane)) continue;
        const FacePlane& fp = plane[f];
        PositionQuadric facePlane;
        const double faceWeight = (fp.area + kUniformShare * meanArea) * positionWeight;
        facePlane.AddPlane(fp.n[0], fp.n[1], fp.n[2], fp.d, faceWeight);
        sum.Add(facePlane);
        weights += faceWeight;
        // Borders and attribute boundaries: a plane through the edge, perpendicular to the face.
        for (int k = 0; k < 3; ++k) {
          if (!(flags & (1u << k))) continue;
          const uint32_t pa = PositionOfCorner(f, k), pb = PositionOfCorner(f, (k + 1) % 3);
          if (pa != q && pb != q) continue;
          const double* a = Position(pa);
          const double* b = Position(pb);
          const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
          double m[3] = {e[1] * fp.n[2] - e[2] * fp.n[1], e[2] * fp.n[0] - e[0] * fp.n[2], e[0] * fp.n[1] - e[1] * fp.n[0]};
          const double ml = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
          if (!(ml > 0)) continue;
          for (double& x : m) x /= ml;
          PositionQuadric edge;
          const double edgeWeight = boundaryWeight * (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] + 2 * kUniformShare * meanArea);
          edge.AddPlane(m[0], m[1], m[2], -(m[0] * a[0] + m[1] * a[1] + m[2] * a[2]), edgeWeight);
          sum.Add(edge);
          weights += edgeWeight;
        }
      }
      SetSelfError(q, sum.Eval(Position(q)));
      planeWeight[q] = float(weights);
    }
  });

  // The attribute part per vertex, in input face order.
  const uint32_t qs = attribute_quadric::Size(attributeCount);
  attributeQuadric.clear();  // nothing reads them without attributes
  if (attributeCount > 0) {
    attributeQuadric.assign(size_t(vertexCount) * qs, 0.0);
    std::vector<double> faceQuadric(qs);
    for (uint32_t i = 0; i < faceCount; ++i) {
      const uint32_t f = faceOf[i];
      if (!(edgeFlags[f] & kHasPlane)) continue;
      const double* p[3];
      for (int k = 0; k < 3; ++k) p[k] = Position(PositionOfCorner(f, k));
      std::fill(faceQuadric.begin(), faceQuadric.end(), 0.0);
      const uint32_t* w = face[f].corner;
      attribute_quadric::AddFace(faceQuadric.data(), p[0], p[1], p[2], &attributes[size_t(w[0]) * attributeCount],
                                 &attributes[size_t(w[1]) * attributeCount], &attributes[size_t(w[2]) * attributeCount],
                                 attributeWeights, attributeCount, plane[f].area);
      for (int k = 0; k < 3; ++k) attribute_quadric::Add(AttributeQuadric(w[k]), faceQuadric.data(), attributeCount);
    }
  }
}

std::vector<uint32_t> WorkingMesh::Reorder(size_t faceListRoom) {
  const uint32_t n = positionCount;
  // Ten bits per axis (cells of a thousandth of the box) is as fine as positions need; ties in input order.
  std::vector<uint32_t> code(n);
  ForRanges(n, [&](uint32_t begin, uint32_t end) {
    for (uint32_t p = begin; p < end; ++p) code[p] = MortonCode(position[p].value);
  });
  std::vector<uint32_t> order = MortonOrder(code);
  std::vector<uint32_t> newPosition(n);
  ForRanges(n, [&](uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) newPosition[order[i]] = i;
  });
  positionKey = std::move(order);
  code = {};

  // Gathered on a few threads, each new entry from its old one.
  const uint32_t* oldOf = positionKey.data();
  {
    UnsetVector<Place> moved(n);
    std::vector<float> movedWeight(n);
    ForRanges(n, [&](uint32_t begin, uint32_t end) {
      for (uint32_t i = begin; i < end; ++i) moved[i] = position[oldOf[i]], movedWeight[i] = weight[oldOf[i]];
    });
    position.swap(moved);
    weight.swap(movedWeight);
  }
  ForRanges(vertexCount, [&](uint32_t begin, uint32_t end) {
    for (uint32_t v = begin; v < end; ++v) positionOf[v] = newPosition[positionOf[v]];
  });
  // Each position's vertices in input order.
  vertexBegin.assign(n + 1, 0);
  for (uint32_t v = 0; v < vertexCount; ++v) ++vertexBegin[positionOf[v] + 1];
  for (uint32_t i = 0; i < n; ++i) vertexBegin[i + 1] += vertexBegin[i];
  vertexList.resize(vertexCount);
  {
    std::vector<uint32_t> fill(vertexBegin.begin(), vertexBegin.end() - 1);
    for (uint32_t v = 0; v < vertexCount; ++v) vertexList[fill[positionOf[v]]++] = v;
  }

  // Faces follow their lowest corner, in input order among those of one position: a counting sort whose
  // counts and moves run on a few threads, its placing on one.
  std::vector<uint32_t> lowest(faceCount);
  ForRanges(faceCount, [&](uint32_t begin, uint32_t end) {
    for (uint32_t f = begin; f < end; ++f) {
      uint32_t* p = face[f].position;
      for (int k = 0; k < 3; ++k) p[k] = newPosition[p[k]];
      lowest[f] = std::min({p[0], p[1], p[2]});
    }
  });
  std::vector<uint32_t> start(n + 1, 0);
  for (uint32_t f = 0; f < faceCount; ++f) ++start[lowest[f] + 1];
  for (uint32_t i = 0; i < n; ++i) start[i + 1] += start[i];
  std::vector<uint32_t> newFace(faceCount);
  faceInput.resize(faceCount);
  for (uint32_t f = 0; f < faceCount; ++f) {
    const uint32_t i = start[lowest[f]]++;
    newFace[f] = i;
    faceInput[i] = f;
  }
  lowest = {};
  {
    UnsetVector<Face> moved(faceCount);
    ForRanges(faceCount, [&](uint32_t begin, uint32_t end) {
      for (uint32_t i = begin; i < end; ++i) moved[i] = face[faceInput[i]];
    });
    face.swap(moved);
  }

  // The lists hold each position's faces in input order, as they were built. Counted and filled on a few
  // threads in the new face order, which walks the mesh (the input's may jump at every face), then put
  // in input order list by list, which leaves no trace of how the threads took their turns.
  std::vector<uint32_t> counts(n, 0);
  ForRanges(faceCount, [&](uint32_t begin, uint32_t end) {
    for (uint32_t g = begin; g < end; ++g) {
      const uint32_t a = face[g].position[0], b = face[g].position[1], c = face[g].position[2];
      std::atomic_ref<uint32_t>(counts[a]).fetch_add(1, std::memory_order_relaxed);
      if (b != a) std::atomic_ref<uint32_t>(counts[b]).fetch_add(1, std::memory_order_relaxed);
      if (c != a && c != b) std::atomic_ref<uint32_t>(counts[c]).fetch_add(1, std::memory_order_relaxed);
    }
  });
  faces.Init(counts, faceListRoom);
  ForRanges(faceCount, [&](uint32_t begin, uint32_t end) {
    for (uint32_t g = begin; g < end; ++g) {
      const uint32_t a = face[g].position[0], b = face[g].position[1], c = face[g].position[2];
      faces.PushShared(a, g);
      if (b != a) faces.PushShared(b, g);
      if (c != a && c != b) faces.PushShared(c, g);
    }
  });
  faces.SortEach(faceInput.data());
  return newFace;
}

template <class Keep>
uint32_t WorkingMesh::NumberKept(uint32_t count, const Keep& keep, std::vector<uint32_t>* newNumber,
                                 std::vector<uint32_t>* kept) {
  // Counted per range, then numbered per range from the ranges' sums.
  std::vector<uint32_t> first(mesh_parallel::RangeBlocks(count) + 1, 0);
  ForRanges(count, [&](uint32_t begin, uint32_t end) {
    uint32_t c = 0;
    for (uint32_t i = begin; i < end; ++i) c += keep(i) ? 1 : 0;
    first[begin / mesh_parallel::RangeBlock + 1] = c;
  });
  for (size_t r = 1; r < first.size(); ++r) first[r] += first[r - 1];
  const uint32_t total = first.back();
  newNumber->resize(count);
  if (kept) kept->resize(total);
  ForRanges(count, [&](uint32_t begin, uint32_t end) {
    uint32_t at = first[begin / mesh_parallel::RangeBlock];
    for (uint32_t i = begin; i < end; ++i) {
      if (!keep(i)) {
        (*newNumber)[i] = kNone;
        continue;
      }
      (*newNumber)[i] = at;
      if (kept) (*kept)[at] = i;
      ++at;
    }
  });
  return total;
}

void WorkingMesh::Compact() {
  std::vector<uint32_t> kept;  // old numbers of the positions kept
  std::vector<uint32_t> newPosition, newFace;
  NumberKept(positionCount, [&](uint32_t p) { return faces.Count(p) > 0; }, &newPosition, &kept);
  const uint32_t alive = NumberKept(faceCount, [&](uint32_t f) { return (face[f].flags & kFaceAlive) != 0; }, &newFace, nullptr);
  const uint32_t n = uint32_t(kept.size());
  {
    // In one pass on a few threads: each pass of its own woke the threads again.
    UnsetVector<Place> place(n);
    UnsetVector<PositionQuadric> quadric(n);
    std::vector<float> keptWeight(n), keptPlaneWeight(n);
    std::vector<uint32_t> key(n);
    ForRanges(n, [&](uint32_t begin, uint32_t end) {
      for (uint32_t i = begin; i < end; ++i) {
        const uint32_t p = kept[i];
        place[i] = position[p];
        quadric[i] = positionQuadric[p];
        keptWeight[i] = weight[p];
        keptPlaneWeight[i] = planeWeight[p];
        key[i] = positionKey[p];
      }
    });
    position.swap(place);
    positionQuadric.swap(quadric);
    weight.swap(keptWeight);
    planeWeight.swap(keptPlaneWeight);
    positionKey.swap(key);
  }
  {
    std::vector<uint32_t> begin(n + 1, 0), list;
    for (uint32_t i = 0; i < n; ++i) begin[i + 1] = begin[i] + (vertexBegin[kept[i] + 1] - vertexBegin[kept[i]]);
    list.resize(begin[n]);
    for (uint32_t i = 0; i < n; ++i) {
      std::copy(vertexList.begin() + vertexBegin[kept[i]], vertexList.begin() + vertexBegin[kept[i] + 1], list.begin() + begin[i]);
    }
    vertexBegin.swap(begin);
    vertexList.swap(list);
  }
  ForRanges(vertexCount, [&](uint32_t begin, uint32_t end) {
    for (uint32_t v = begin; v < end; ++v) {
      if (positionOf[v] != kNone) positionOf[v] = newPosition[positionOf[v]];
    }
  });
  {
    UnsetVector<Face> moved(alive);
    std::vector<uint32_t> input(alive);
    ForRanges(faceCount, [&](uint32_t begin, uint32_t end) {
      for (uint32_t f = begin; f < end; ++f) {
        if (newFace[f] == kNone) continue;
        Face g = face[f];
        for (uint32_t& p : g.position) p = newPosition[p];
        moved[newFace[f]] = g;
        input[newFace[f]] = faceInput[f];
      }
    });
    face.swap(moved);
    faceInput.swap(input);
  }
  faces.Compact(kept, newFace);
  positionCount = n;
  faceCount = alive;
}

void WorkingMesh::AddBorderPlanes(uint32_t f) {
  // As Build weighs them, with the face's plane as it stands now.
  const double* p[3];
  for (int k = 0; k < 3; ++k) p[k] = Position(PositionOfCorner(f, k));
  const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(len > 0) || !(edgePlaneWeight > 0)) return;
  for (double& x : n) x /= len;
  for (int k = 0; k < 3; ++k) {
    const uint32_t pa = PositionOfCorner(f, k), pb = PositionOfCorner(f, (k + 1) % 3);
    const double* a = Position(pa);
    const double* b = Position(pb);
    const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    double m[3] = {e[1] * n[2] - e[2] * n[1], e[2] * n[0] - e[0] * n[2], e[0] * n[1] - e[1] * n[0]};
    const double ml = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    if (!(ml > 0)) continue;
    for (double& x : m) x /= ml;
    PositionQuadric edge;
    edge.AddPlane(m[0], m[1], m[2], -(m[0] * a[0] + m[1] * a[1] + m[2] * a[2]),
                  edgePlaneWeight * (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] + edgePlaneArea));
    positionQuadric[pa].Add(edge);
    positionQuadric[pb].Add(edge);
  }
  for (int k = 0; k < 3; ++k) SetSelfError(PositionOfCorner(f, k), positionQuadric[PositionOfCorner(f, k)].Eval(p[k]));
}

}  // namespace pm

#include "platform/d3dx/pmesh/pm_replay.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/d3dx/pmesh/pm_face_order.h"
#include "platform/d3dx/pmesh/pm_parallel.h"

namespace pm {
namespace {

// Passes of a few nanoseconds an item run on helpers only over long spans (see ForCheapRanges).
template <typename Body>
void ForCheap(uint32_t count, const Body& body) {
  mesh_parallel::ForCheapRanges(count, [&body](size_t begin, size_t end, size_t) { body(uint32_t(begin), uint32_t(end)); });
}

// Scatters (each item writes one place of a table at random) cost a cache miss an item once the table
// outgrows the cache, so they run on helpers from a quarter of the cheap passes' span: on the 1M-face
// mesh they took 1.5-5 ms each on one thread. Below it they run as the cheap passes do, in the same blocks.
template <typename Body>
void ForScatter(uint32_t count, const Body& body) {
  if (count >= mesh_parallel::CheapRangeItems / 4) ForRanges(count, body);
  else ForCheap(count, body);
}

// A face no collapse removes, or a vertex no record moves (not yet numbered).
constexpr uint32_t kBase = 0xFFFFFFFFu;

// When each face leaves (kBase: never), from the sequence's removed faces.
std::vector<uint32_t> RemovalTimes(const Sequence& seq, uint32_t faceCount) {
  std::vector<uint32_t> removedAt(faceCount, kBase);
  ForRanges(seq.CollapseCount(), [&](uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) {
      for (uint32_t k = seq.removedBegin[i]; k < seq.removedBegin[i + 1]; ++k) removedAt[seq.removed[k]] = i;
    }
  });
  return removedAt;
}

// Record of each moved vertex, as its new number: the vertex moved by record j becomes
// vertexCount - 1 - j. The vertices no record moves are left kBase, for NumberBaseVertices.
std::vector<uint32_t> NumberMovedVertices(const Sequence& seq, uint32_t vertexCount) {
  std::vector<uint32_t> newVertex(vertexCount, kBase);
  ForScatter(uint32_t(seq.moved.size()), [&](uint32_t first, uint32_t last) {
    for (uint32_t r = first; r < last; ++r) newVertex[seq.moved[r]] = vertexCount - 1 - r;
  });
  return newVertex;
}

// Vertex order: the moved vertices last (numbered already); the others first, in order of first use
// by the base faces' corners (base), then in their own order. firstMoved is the count of the others.
void NumberBaseVertices(const std::vector<uint32_t>& base, [[maybe_unused]] uint32_t firstMoved,
                        std::vector<uint32_t>* newVertex) {
  std::vector<uint32_t>& number = *newVertex;
  uint32_t next = 0;
  for (uint32_t v : base) {
    if (number[v] == kBase) number[v] = next++;
  }
  for (uint32_t v = 0; v < number.size(); ++v) {
    if (number[v] == kBase) number[v] = next++;
  }
  assert(next == firstMoved && "every vertex gets exactly one place");
}

// inverse[order[i]] = i for every i; order must be a permutation of its own size.
void Invert(const std::vector<uint32_t>& order, std::vector<uint32_t>* inverse) {
  inverse->resize(order.size());
  uint32_t* const to = inverse->data();
  ForScatter(uint32_t(order.size()), [&](uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) to[order[i]] = i;
  });
}

// The full-detail index buffer: the input's faces in faceOrder, their corners in the new vertex numbers.
void RenumberIndices(const Input& in, const std::vector<uint32_t>& faceOrder, const std::vector<uint32_t>& newVertex,
                     std::vector<uint32_t>* indices) {
  indices->resize(faceOrder.size() * 3);
  uint32_t* const to = indices->data();
  ForRanges(uint32_t(faceOrder.size()), [&](uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) {
      const uint32_t* from = in.indices + size_t(faceOrder[i]) * 3;
      for (uint32_t k = 0; k < 3; ++k) to[size_t(i) * 3 + k] = newVertex[from[k]];
    }
  });
}

}  // namespace

Replay::Replay(const Input& in, const Sequence& seq, Layout* layout, bool compact) {
  vertexCount_ = in.vertexCount;
  const uint32_t faceCount = in.faceCount;
  collapseCount_ = seq.CollapseCount();
  // Every face leaves at most once and every vertex moves at most once, so the scatters below write
  // each entry from one item only and run in blocks on a few threads for large meshes; the layout is
  // the same on any number of threads.
  const std::vector<uint32_t> removedAt = RemovalTimes(seq, faceCount);
  SortAttributes(in.attributes, faceCount);
  const std::vector<uint32_t> slotOf = FaceSlots(in.attributes, faceCount);  // empty for one slot
  std::vector<uint32_t> newVertex = NumberMovedVertices(seq, vertexCount_);

  // Face order: per slot, the base faces in vertex-cache order, then the removed faces, last removed first.
  CountFaces(removedAt, slotOf, uint32_t(seq.removed.size()));
  std::vector<uint32_t>& faceOrder = layout->faceOrder;
  faceOrder.assign(faceCount, 0);
  PlaceBaseFaces(removedAt, slotOf, &faceOrder);
  PlaceRemovedFaces(seq, slotOf, &faceOrder);
  const std::vector<uint32_t> base = CacheOrderBaseFaces(in, seq, newVertex, &faceOrder);
#ifndef NDEBUG
  CheckBaseCorners(in, seq, faceOrder, base);
#endif
  std::vector<uint32_t> newFace;
  Invert(faceOrder, &newFace);

  NumberBaseVertices(base, vertexCount_ - uint32_t(seq.moved.size()), &newVertex);
  Invert(newVertex, &layout->vertexOrder);
  RenumberIndices(in, faceOrder, newVertex, &layout->indices);

  WriteRecords(seq, newVertex, newFace, compact);
  MarkCollapses(seq, slotOf);
  maxFaces_ = faces_ = faceCount;
  minFaces_ = faceCount - uint32_t(seq.removed.size());
  active_ = faceMax_;
}

void Replay::SortAttributes(const uint32_t* ids, uint32_t faceCount) {
  // Attribute slots in increasing id. Optimised meshes come sorted by attribute, and most have one.
  if (ids == nullptr || faceCount == 0) {
    attributeId_.assign(1, 0);
  } else if (std::is_sorted(ids, ids + faceCount)) {
    for (uint32_t f = 0; f < faceCount; ++f) {
      if (f == 0 || ids[f] != ids[f - 1]) attributeId_.push_back(ids[f]);
    }
  } else {
    attributeId_.assign(ids, ids + faceCount);
    std::sort(attributeId_.begin(), attributeId_.end());
    attributeId_.erase(std::unique(attributeId_.begin(), attributeId_.end()), attributeId_.end());
  }
  assert(attributeId_.size() <= 0x10000 && "more attribute slots than the replay can name");
}

std::vector<uint32_t> Replay::FaceSlots(const uint32_t* ids, uint32_t faceCount) const {
  std::vector<uint32_t> slotOf;  // read only when there are several slots
  if (attributeId_.size() > 1) {
    slotOf.resize(faceCount);
    ForCheap(faceCount, [&](uint32_t first, uint32_t last) {
      for (uint32_t f = first; f < last; ++f) slotOf[f] = SlotOf(ids[f]);
    });
  }
  return slotOf;
}

void Replay::CountFaces(const std::vector<uint32_t>& removedAt, const std::vector<uint32_t>& slotOf,
                        uint32_t removedCount) {
  const uint32_t slots = AttributeCount(), faceCount = uint32_t(removedAt.size());
  faceStart_.assign(slots, 0);
  faceMax_.assign(slots, 0);
  faceBase_.assign(slots, 0);
  if (slots == 1) {
    // Every removed face leaves once, so the base is what they leave.
    faceMax_[0] = faceCount;
    faceBase_[0] = faceCount - removedCount;
  } else {
    for (uint32_t f = 0; f < faceCount; ++f) {
      ++faceMax_[slotOf[f]];
      if (removedAt[f] == kBase) ++faceBase_[slotOf[f]];
    }
  }
  for (uint32_t s = 1; s < slots; ++s) faceStart_[s] = faceStart_[s - 1] + faceMax_[s - 1];
}

void Replay::PlaceBaseFaces(const std::vector<uint32_t>& removedAt, const std::vector<uint32_t>& slotOf,
                            std::vector<uint32_t>* faceOrderOut) const {
  std::vector<uint32_t>& faceOrder = *faceOrderOut;
  const uint32_t faceCount = uint32_t(removedAt.size());
  if (AttributeCount() == 1) {
    // The base faces in face order, each block of faces from the count of base faces before it.
    const uint32_t blocks = uint32_t(mesh_parallel::RangeBlocks(faceCount));
    std::vector<uint32_t> before(blocks + 1, 0);
    ForRanges(faceCount, [&](uint32_t first, uint32_t last) {
      uint32_t n = 0;
      for (uint32_t f = first; f < last; ++f) n += removedAt[f] == kBase;
      before[first / mesh_parallel::RangeBlock + 1] = n;
    });
    for (uint32_t b = 0; b < blocks; ++b) before[b + 1] += before[b];
    ForRanges(faceCount, [&](uint32_t first, uint32_t last) {
      uint32_t at = before[first / mesh_parallel::RangeBlock];
      for (uint32_t f = first; f < last; ++f) {
        if (removedAt[f] == kBase) faceOrder[at++] = f;
      }
    });
  } else {
    std::vector<uint32_t> baseFill(faceStart_);
    for (uint32_t f = 0; f < faceCount; ++f) {
      if (removedAt[f] == kBase) faceOrder[baseFill[slotOf[f]]++] = f;
    }
  }
}

void Replay::PlaceRemovedFaces(const Sequence& seq, const std::vector<uint32_t>& slotOf,
                               std::vector<uint32_t>* faceOrderOut) const {
  std::vector<uint32_t>& faceOrder = *faceOrderOut;
  if (AttributeCount() == 1) {
    // Collapse i's faces go after those of every later collapse.
    const uint32_t removedEnd = seq.removedBegin[collapseCount_], at = faceBase_[0];
    ForCheap(collapseCount_, [&](uint32_t first, uint32_t last) {
      for (uint32_t i = first; i < last; ++i) {
        const uint32_t to = at + removedEnd - seq.removedBegin[i + 1];
        for (uint32_t k = seq.removedBegin[i]; k < seq.removedBegin[i + 1]; ++k) {
          faceOrder[to + k - seq.removedBegin[i]] = seq.removed[k];
        }
      }
    });
  } else {
    std::vector<uint32_t> removedFill(AttributeCount());
    for (uint32_t s = 0; s < AttributeCount(); ++s) removedFill[s] = faceStart_[s] + faceBase_[s];
    for (uint32_t i = collapseCount_; i-- > 0;) {
      for (uint32_t k = seq.removedBegin[i]; k < seq.removedBegin[i + 1]; ++k) {
        const uint32_t f = seq.removed[k];
        faceOrder[removedFill[slotOf[f]]++] = f;
      }
    }
  }
}

std::vector<uint32_t> Replay::CacheOrderBaseFaces(const Input& in, const Sequence& seq,
                                                  const std::vector<uint32_t>& newVertex,
                                                  std::vector<uint32_t>* faceOrderOut) const {
  std::vector<uint32_t>& faceOrder = *faceOrderOut;
  const uint32_t firstMoved = vertexCount_ - uint32_t(seq.moved.size());
  // The base level's corners, for the base faces only (the cache order and the vertex order read no
  // others): every corner on a moved vertex is rewritten by that vertex's record, so a base corner ends
  // on the last vertex of its chain of targets.
  auto coarsest = [&](uint32_t v) {
    while (newVertex[v] != kBase && newVertex[v] >= firstMoved) v = seq.target[vertexCount_ - 1 - newVertex[v]];
    return v;
  };
  std::vector<uint32_t> base;  // 3 per base face, in the order of faceOrder's base ranges
  std::vector<uint32_t> slotIndices, reordered;
  for (uint32_t s = 0; s < AttributeCount(); ++s) {
    slotIndices.clear();
    for (uint32_t i = 0; i < faceBase_[s]; ++i) {
      const uint32_t f = faceOrder[faceStart_[s] + i];
      for (uint32_t k = 0; k < 3; ++k) slotIndices.push_back(coarsest(in.indices[size_t(f) * 3 + k]));
    }
    const std::vector<uint32_t> order = CacheOrder(slotIndices, vertexCount_);
    reordered.resize(faceBase_[s]);
    for (uint32_t i = 0; i < faceBase_[s]; ++i) {
      reordered[i] = faceOrder[faceStart_[s] + order[i]];
      base.insert(base.end(), &slotIndices[size_t(order[i]) * 3], &slotIndices[size_t(order[i]) * 3] + 3);
    }
    std::copy(reordered.begin(), reordered.end(), faceOrder.begin() + faceStart_[s]);
  }
  return base;
}

#ifndef NDEBUG
void Replay::CheckBaseCorners(const Input& in, const Sequence& seq, const std::vector<uint32_t>& faceOrder,
                              const std::vector<uint32_t>& base) const {
  // The chains agree with every record applied in turn.
  std::vector<uint32_t> applied(in.indices, in.indices + size_t(in.faceCount) * 3);
  for (uint32_t r = 0; r < seq.moved.size(); ++r) {
    for (uint32_t k = seq.cornerBegin[r]; k < seq.cornerBegin[r + 1]; ++k) applied[seq.corners[k]] = seq.target[r];
  }
  size_t b = 0;
  for (uint32_t s = 0; s < AttributeCount(); ++s) {
    for (uint32_t i = 0; i < faceBase_[s]; ++i, b += 3) {
      const uint32_t f = faceOrder[faceStart_[s] + i];
      assert(std::equal(&applied[size_t(f) * 3], &applied[size_t(f) * 3] + 3, &base[b]) && "base corner off its chain");
    }
  }
}
#endif

void Replay::WriteRecords(const Sequence& seq, const std::vector<uint32_t>& newVertex,
                          const std::vector<uint32_t>& newFace, bool compact) {
  // Records. Each record's corners are its own bytes, so blocks of records are written at once.
  const uint32_t records = uint32_t(seq.moved.size());
  wideLayout_ = !compact || vertexCount_ > Narrow::kMask + 1 || newFace.size() * 3 > Narrow::kMask + 1;
  if (wideLayout_) wide_.resize(records);
  else narrow_.resize(records);
  const uint32_t cornerBytes = wideLayout_ ? Wide::kCornerBytes : Narrow::kCornerBytes;
  // Every record writes its own corners, which together cover the table; only the padding is set here.
  assert(seq.cornerBegin[0] == 0 && seq.cornerBegin[records] == seq.corners.size() && "records cover the corners");
  corners_.resize(seq.corners.size() * cornerBytes + 4);
  std::fill(corners_.end() - 4, corners_.end(), uint8_t{0});
  ForRanges(records, [&](uint32_t first, uint32_t last) {
    uint32_t sorted[256];  // one record's corners, in the increasing order WriteCorners relies on
    for (uint32_t r = first; r < last; ++r) {
      const uint32_t t = newVertex[seq.target[r]];
      const uint32_t n = seq.cornerBegin[r + 1] - seq.cornerBegin[r];
      assert(n <= 0xFF && "corner count checked by the simplifier");
      if (wideLayout_) wide_[r] = t | uint64_t(n) << Wide::kShift;
      else narrow_[r] = t | n << Narrow::kShift;
      const uint32_t* c = &seq.corners[seq.cornerBegin[r]];
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t corner = newFace[c[k] / 3] * 3 + c[k] % 3;
        uint32_t j = k;
        for (; j > 0 && sorted[j - 1] > corner; --j) sorted[j] = sorted[j - 1];
        sorted[j] = corner;
      }
      uint8_t* out = &corners_[size_t(seq.cornerBegin[r]) * cornerBytes];
      for (uint32_t k = 0; k < n; ++k) {
        for (uint32_t b = 0; b < cornerBytes; ++b) *out++ = uint8_t(sorted[k] >> (8 * b));
      }
    }
  });
}

void Replay::MarkCollapses(const Sequence& seq, const std::vector<uint32_t>& slotOf) {
  const bool slots = AttributeCount() > 1;
  info_.assign(seq.moved.size(), 0);
  if (slots) removedSlot_.resize(seq.removed.size());
  ForCheap(collapseCount_, [&](uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) {
      const uint32_t removed = seq.removedBegin[i + 1] - seq.removedBegin[i];
      assert(removed <= 0x7F && "removed-face count checked by the simplifier");
      info_[seq.collapseBegin[i + 1] - 1] = uint8_t(0x80 | removed);
      if (slots) {
        for (uint32_t k = seq.removedBegin[i]; k < seq.removedBegin[i + 1]; ++k) {
          removedSlot_[k] = uint16_t(slotOf[seq.removed[k]]);
        }
      }
    }
  });
}

uint32_t Replay::SlotOf(uint32_t attributeId) const {
  const auto it = std::lower_bound(attributeId_.begin(), attributeId_.end(), attributeId);
  if (it == attributeId_.end() || *it != attributeId) return AttributeCount();
  return uint32_t(it - attributeId_.begin());
}

void Replay::PermuteFaces(const std::vector<uint32_t>& order) {
  assert(collapses_ == 0 && "faces are permuted at full detail only");
  // Only base faces move, and they are a few at the start of each range: the records that reach one
  // are found from their first corner (corners are kept in increasing order, and the moved faces' index
  // positions lie in [low, high)), and only those are remapped and sorted again.
  uint32_t low = 0xFFFFFFFFu, high = 0;
  for (uint32_t i = 0; i < order.size(); ++i) {
    if (order[i] != i) low = std::min(low, 3 * i), high = 3 * i + 3;
  }
  if (low >= high) return;
  std::vector<uint32_t> newPosition(order.size());
  for (uint32_t i = 0; i < order.size(); ++i) newPosition[order[i]] = i;
  auto moved = [&](uint32_t c) { return c >= low && c < high && newPosition[c / 3] != c / 3; };
  std::vector<uint32_t> sorted;
  size_t corner = 0;
  for (uint32_t r = 0; r < info_.size(); ++r) {
    const uint32_t n = uint32_t(wideLayout_ ? wide_[r] >> Wide::kShift : narrow_[r] >> Narrow::kShift);
    if (n == 0 || CornerAt(corner) >= high) {
      corner += n;
      continue;
    }
    bool any = false;
    sorted.clear();
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t c = CornerAt(corner + k);
      any |= moved(c);
      sorted.push_back(moved(c) ? newPosition[c / 3] * 3 + c % 3 : c);
    }
    if (any) {
      std::sort(sorted.begin(), sorted.end());
      for (uint32_t k = 0; k < n; ++k) SetCorner(corner + k, sorted[k]);
    }
    corner += n;
  }
}

uint32_t Replay::CoarsestVertex(uint32_t v) const {
  const uint32_t mask = wideLayout_ ? Wide::kMask : Narrow::kMask;
  // Record r moves vertex vertexCount - 1 - r; the vertices no record moves stay.
  while (v < vertexCount_ && v >= MinVertices()) {
    const uint32_t r = vertexCount_ - 1 - v;
    v = uint32_t(wideLayout_ ? wide_[r] : narrow_[r]) & mask;
  }
  return v;
}

uint32_t Replay::ChangedRanges(uint32_t mark, const DirtyRange& dirty, uint32_t closeGap, DirtyRange* ranges,
                              uint32_t maxRanges) const {
  if (dirty.Empty() || maxRanges == 0) return 0;
  const uint32_t from = std::min(mark, corner_), n = std::max(mark, corner_) - from;
  if (n == 0 || n > kRangeCorners || maxRanges == 1) {
    ranges[0] = dirty;
    return 1;
  }
  const uint32_t bytes = wideLayout_ ? Wide::kCornerBytes : Narrow::kCornerBytes;
  const uint32_t mask = wideLayout_ ? Wide::kMask : Narrow::kMask;
  const uint8_t* const c = corners_.data() + size_t(from) * bytes;  // padded: the last corner reads as 4 bytes
  uint32_t at[kRangeCorners];
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t x;
    std::memcpy(&x, c + size_t(k) * bytes, 4);
    at[k] = x & mask;
  }
  std::sort(at, at + n);
  const uint32_t m = uint32_t(std::unique(at, at + n) - at);
  // The gaps left open, by the position before them: those too wide to send, and of those the widest.
  uint32_t open[kRangeCorners];
  uint32_t gaps = 0;
  for (uint32_t i = 0; i + 1 < m; ++i) {
    if (at[i + 1] - at[i] - 1 > closeGap) open[gaps++] = i;
  }
  if (gaps > maxRanges - 1) {
    const auto wider = [&at](uint32_t a, uint32_t b) { return at[a + 1] - at[a] > at[b + 1] - at[b]; };
    std::nth_element(open, open + (maxRanges - 1), open + gaps, wider);
    gaps = maxRanges - 1;
    std::sort(open, open + gaps);
  }
  uint32_t count = 0, start = at[0];
  for (uint32_t g = 0; g < gaps; ++g) {
    ranges[count].first = start, ranges[count].last = at[open[g]];
    ++count;
    start = at[open[g] + 1];
  }
  ranges[count].first = start, ranges[count].last = at[m - 1];
  return count + 1;
}

uint32_t Replay::CornerAt(size_t i) const {
  const uint32_t bytes = wideLayout_ ? Wide::kCornerBytes : Narrow::kCornerBytes;
  uint32_t c = 0;
  for (uint32_t b = 0; b < bytes; ++b) c |= uint32_t(corners_[i * bytes + b]) << (8 * b);
  return c;
}

void Replay::SetCorner(size_t i, uint32_t position) {
  const uint32_t bytes = wideLayout_ ? Wide::kCornerBytes : Narrow::kCornerBytes;
  for (uint32_t b = 0; b < bytes; ++b) corners_[i * bytes + b] = uint8_t(position >> (8 * b));
}

size_t Replay::RefinementBytes() const {
  return narrow_.size() * sizeof(uint32_t) + wide_.size() * sizeof(uint64_t) + info_.size() + corners_.size() +
         removedSlot_.size() * sizeof(uint16_t) + attributeId_.size() * 5 * sizeof(uint32_t);
}

}  // namespace pm

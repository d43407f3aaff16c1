#include "platform/d3dx/pmesh/pm_replay.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/d3dx/pmesh/pm_face_order.h"

namespace pm {

Replay::Replay(const Input& in, const Sequence& seq, Layout* layout, bool compact) {
  vertexCount_ = in.vertexCount;
  const uint32_t faceCount = in.faceCount;
  const uint32_t records = uint32_t(seq.moved.size());
  collapseCount_ = seq.CollapseCount();
  constexpr uint32_t kBase = 0xFFFFFFFFu;

  // When each face leaves (kBase: never).
  std::vector<uint32_t> removedAt(faceCount, kBase);
  for (uint32_t i = 0; i < collapseCount_; ++i) {
    for (uint32_t k = seq.removedBegin[i]; k < seq.removedBegin[i + 1]; ++k) removedAt[seq.removed[k]] = i;
  }

  // Attribute slots in increasing id.
  std::vector<uint32_t> faceAttribute(faceCount);
  for (uint32_t f = 0; f < faceCount; ++f) faceAttribute[f] = in.attributes ? in.attributes[f] : 0;
  attributeId_ = faceAttribute;
  std::sort(attributeId_.begin(), attributeId_.end());
  attributeId_.erase(std::unique(attributeId_.begin(), attributeId_.end()), attributeId_.end());
  if (attributeId_.empty()) attributeId_.push_back(0);
  const uint32_t slots = uint32_t(attributeId_.size());
  assert(slots <= 0x10000 && "more attribute slots than the replay can name");
  std::vector<uint32_t> slotOf(faceCount);
  for (uint32_t f = 0; f < faceCount; ++f) slotOf[f] = SlotOf(faceAttribute[f]);

  // The base level's corners: every collapse applied to a copy of the indices.
  std::vector<uint32_t> base(in.indices, in.indices + size_t(faceCount) * 3);
  for (uint32_t r = 0; r < records; ++r) {
    for (uint32_t k = seq.cornerBegin[r]; k < seq.cornerBegin[r + 1]; ++k) base[seq.corners[k]] = seq.target[r];
  }

  // Face order: per slot, the base faces in vertex-cache order, then the removed faces, last removed first.
  faceStart_.assign(slots, 0);
  faceMax_.assign(slots, 0);
  faceBase_.assign(slots, 0);
  for (uint32_t f = 0; f < faceCount; ++f) {
    ++faceMax_[slotOf[f]];
    if (removedAt[f] == kBase) ++faceBase_[slotOf[f]];
  }
  for (uint32_t s = 1; s < slots; ++s) faceStart_[s] = faceStart_[s - 1] + faceMax_[s - 1];
  std::vector<uint32_t>& faceOrder = layout->faceOrder;
  faceOrder.assign(faceCount, 0);
  {
    std::vector<uint32_t> baseFill(slots), removedFill(slots);
    for (uint32_t s = 0; s < slots; ++s) {
      baseFill[s] = faceStart_[s];
      removedFill[s] = faceStart_[s] + faceBase_[s];
    }
    for (uint32_t f = 0; f < faceCount; ++f) {
      if (removedAt[f] == kBase) faceOrder[baseFill[slotOf[f]]++] = f;
    }
    for (uint32_t i = collapseCount_; i-- > 0;) {
      for (uint32_t k = seq.removedBegin[i]; k < seq.removedBegin[i + 1]; ++k) {
        const uint32_t f = seq.removed[k];
        faceOrder[removedFill[slotOf[f]]++] = f;
      }
    }
    std::vector<uint32_t> slotIndices;
    for (uint32_t s = 0; s < slots; ++s) {
      slotIndices.clear();
      for (uint32_t i = 0; i < faceBase_[s]; ++i) {
        const uint32_t f = faceOrder[faceStart_[s] + i];
        slotIndices.insert(slotIndices.end(), &base[f * 3], &base[f * 3] + 3);
      }
      const std::vector<uint32_t> order = CacheOrder(slotIndices, vertexCount_);
      std::vector<uint32_t> reordered(faceBase_[s]);
      for (uint32_t i = 0; i < faceBase_[s]; ++i) reordered[i] = faceOrder[faceStart_[s] + order[i]];
      std::copy(reordered.begin(), reordered.end(), faceOrder.begin() + faceStart_[s]);
    }
  }
  std::vector<uint32_t> newFace(faceCount);
  for (uint32_t i = 0; i < faceCount; ++i) newFace[faceOrder[i]] = i;

  // Vertex order: the vertex moved by record j becomes vertexCount - 1 - j; the others come first, in
  // order of first use by the base faces.
  std::vector<uint32_t> newVertex(vertexCount_, kBase);
  for (uint32_t r = 0; r < records; ++r) newVertex[seq.moved[r]] = vertexCount_ - 1 - r;
  uint32_t next = 0;
  for (uint32_t i = 0; i < faceCount; ++i) {
    const uint32_t f = faceOrder[i];
    if (removedAt[f] != kBase) continue;
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t v = base[f * 3 + k];
      if (newVertex[v] == kBase) newVertex[v] = next++;
    }
  }
  for (uint32_t v = 0; v < vertexCount_; ++v) {
    if (newVertex[v] == kBase) newVertex[v] = next++;
  }
  assert(next == vertexCount_ - records && "every vertex gets exactly one place");
  layout->vertexOrder.assign(vertexCount_, 0);
  for (uint32_t v = 0; v < vertexCount_; ++v) layout->vertexOrder[newVertex[v]] = v;

  layout->indices.resize(size_t(faceCount) * 3);
  for (uint32_t i = 0; i < faceCount; ++i) {
    for (uint32_t k = 0; k < 3; ++k) layout->indices[i * 3 + k] = newVertex[in.indices[faceOrder[i] * 3 + k]];
  }

  // Records.
  wideLayout_ = !compact || vertexCount_ > Narrow::kMask + 1 || size_t(faceCount) * 3 > Narrow::kMask + 1;
  info_.assign(records, 0);
  if (wideLayout_) wide_.resize(records);
  else narrow_.resize(records);
  corners_.assign(seq.corners.size() * (wideLayout_ ? Wide::kCornerBytes : Narrow::kCornerBytes) + 4, 0);
  std::vector<uint32_t> sorted;  // one record's corners, in the increasing order WriteCorners relies on
  for (uint32_t r = 0; r < records; ++r) {
    const uint32_t t = newVertex[seq.target[r]];
    const uint32_t n = seq.cornerBegin[r + 1] - seq.cornerBegin[r];
    assert(n <= 0xFF && "corner count checked by the simplifier");
    if (wideLayout_) wide_[r] = t | uint64_t(n) << Wide::kShift;
    else narrow_[r] = t | n << Narrow::kShift;
    sorted.clear();
    for (uint32_t k = seq.cornerBegin[r]; k < seq.cornerBegin[r + 1]; ++k) {
      const uint32_t c = seq.corners[k];
      sorted.push_back(newFace[c / 3] * 3 + c % 3);
    }
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t k = 0; k < n; ++k) SetCorner(seq.cornerBegin[r] + k, sorted[k]);
  }
  if (slots > 1) removedSlot_.resize(seq.removed.size());
  for (uint32_t i = 0; i < collapseCount_; ++i) {
    const uint32_t removed = seq.removedBegin[i + 1] - seq.removedBegin[i];
    assert(removed <= 0x7F && "removed-face count checked by the simplifier");
    info_[seq.collapseBegin[i + 1] - 1] = uint8_t(0x80 | removed);
    if (slots > 1) {
      for (uint32_t k = seq.removedBegin[i]; k < seq.removedBegin[i + 1]; ++k) {
        removedSlot_[k] = uint16_t(slotOf[seq.removed[k]]);
      }
    }
  }

  maxFaces_ = faces_ = faceCount;
  minFaces_ = faceCount - uint32_t(seq.removed.size());
  active_ = faceMax_;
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

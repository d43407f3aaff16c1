#pragma once
// Replay of a collapse sequence in both directions at a cost proportional to the change (H. Hoppe,
// "Efficient Implementation of Progressive Meshes", Computers & Graphics 22(1), 1998: the vertex and
// face orders below are his, the record layout is our own).
//
// The vertices are renumbered so that the active ones are always a prefix: the vertex moved by record j
// of the sequence becomes vertex count - 1 - j. Each attribute's faces are ordered so that its active
// faces are a prefix of its range: the faces no collapse removes first, then the faces removed by the
// last collapse, and so on back to the first. A collapse then only rewrites the corners that pointed at
// its moved vertices and shortens the face prefixes; a vertex split writes the same corners back. The
// vertex buffer never changes.
//
// Per moved vertex the replay keeps its target (4 bytes), its corner count (1 byte) and one byte that
// marks the last vertex of a collapse with the number of faces the collapse removes; per rewritten
// corner its place in the index buffer (4 bytes); and, only for meshes of several attributes, the
// attribute slot of each removed face (2 bytes).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/pmesh/pm_input.h"
#include "platform/d3dx/pmesh/pm_sequence.h"

namespace pm {

// Index positions written by a change, for uploading only that range. Empty when first > last.
struct DirtyRange {
  uint32_t first = 0xFFFFFFFFu, last = 0;
  bool Empty() const { return first > last; }
  void Add(uint32_t i) {
    first = i < first ? i : first;
    last = i > last ? i : last;
  }
};

class Replay {
 public:
  struct Layout {
    std::vector<uint32_t> vertexOrder;  // new vertex i is input vertex vertexOrder[i]
    std::vector<uint32_t> faceOrder;    // new face i is input face faceOrder[i]
    std::vector<uint32_t> indices;      // 3 per face at full detail, new numbering
  };

  Replay() = default;
  // Orders vertices and faces (each attribute's faces kept together, attributes in increasing id) and
  // writes the full-detail mesh in that order into layout. The replay starts at full detail.
  Replay(const Input& input, const Sequence& sequence, Layout* layout);

  uint32_t MaxFaces() const { return maxFaces_; }
  uint32_t MinFaces() const { return minFaces_; }
  uint32_t MaxVertices() const { return vertexCount_; }
  uint32_t MinVertices() const { return vertexCount_ - uint32_t(target_.size()); }
  uint32_t NumFaces() const { return faces_; }
  uint32_t NumVertices() const { return vertexCount_ - record_; }
  uint32_t CollapsesApplied() const { return collapses_; }
  uint32_t CollapseCount() const { return collapseCount_; }

  uint32_t AttributeCount() const { return uint32_t(attributeId_.size()); }
  uint32_t AttributeId(uint32_t slot) const { return attributeId_[slot]; }
  uint32_t FaceStart(uint32_t slot) const { return faceStart_[slot]; }
  uint32_t FaceCount(uint32_t slot) const { return active_[slot]; }  // active faces now
  uint32_t MaxFaceCount(uint32_t slot) const { return faceMax_[slot]; }
  // Slot of an attribute id, or AttributeCount() when no face has it.
  uint32_t SlotOf(uint32_t attributeId) const;

  // Moves to the largest face count not above n that the sequence offers, clamped to [MinFaces,
  // MaxFaces]. indices is the index buffer in the new numbering (16- or 32-bit); the positions written
  // are added to dirty. Allocates nothing.
  template <class Index>
  void SetNumFaces(uint32_t n, Index* indices, DirtyRange* dirty);
  // The same for vertex counts.
  template <class Index>
  void SetNumVertices(uint32_t n, Index* indices, DirtyRange* dirty);

  // Base faces of each attribute (the faces no collapse removes) may be reordered freely: order[i] is
  // the old position of the face that goes to position i, for i in the base ranges; all other entries
  // must be the identity. Call at full detail only; rewrites the corner records.
  void PermuteFaces(const std::vector<uint32_t>& order);
  uint32_t BaseFaceCount(uint32_t slot) const { return faceBase_[slot]; }

  // Bytes of refinement data kept beyond the vertex and index buffers.
  size_t RefinementBytes() const;

 private:
  template <class Index>
  void CollapseNext(Index* indices, DirtyRange* dirty);
  template <class Index>
  void SplitPrevious(Index* indices, DirtyRange* dirty);

  uint32_t vertexCount_ = 0, maxFaces_ = 0, minFaces_ = 0, collapseCount_ = 0;
  std::vector<uint32_t> attributeId_, faceStart_, faceMax_, faceBase_, active_;
  std::vector<uint32_t> target_;
  std::vector<uint8_t> cornerCount_, info_;  // info: 0x80 last record of a collapse | faces removed
  std::vector<uint32_t> corners_;
  std::vector<uint16_t> removedSlot_;  // empty for one attribute
  static constexpr uint32_t kPrefetchDistance = 24;  // corners
  // Prefetching pays once the index buffer outgrows the caches (a few MB); below, it only costs.
  static constexpr uint32_t kPrefetchFromIndices = 1u << 20;
  bool prefetch_ = false;
  // Where the replay stands.
  uint32_t record_ = 0, corner_ = 0, removed_ = 0, faces_ = 0, collapses_ = 0;
};

template <class Index>
inline void Replay::CollapseNext(Index* indices, DirtyRange* dirty) {
  for (;;) {
    const uint32_t r = record_++;
    const uint32_t n = cornerCount_[r];
    const Index t = Index(target_[r]);
    const uint32_t* c = corners_.data() + corner_;
    // The corners ahead are known: fetch their index-buffer lines while these are written.
    const uint32_t ahead = prefetch_ && corner_ + n + kPrefetchDistance < corners_.size() ? kPrefetchDistance : 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (ahead) __builtin_prefetch(indices + c[i + ahead], 1);
      indices[c[i]] = t;
      dirty->Add(c[i]);
    }
    corner_ += n;
    const uint8_t info = info_[r];
    if (info & 0x80) {
      const uint32_t removed = info & 0x7F;
      if (removedSlot_.empty()) {
        active_[0] -= removed;
      } else {
        for (uint32_t k = 0; k < removed; ++k) --active_[removedSlot_[removed_++]];
      }
      faces_ -= removed;
      ++collapses_;
      return;
    }
  }
}

template <class Index>
inline void Replay::SplitPrevious(Index* indices, DirtyRange* dirty) {
  const uint32_t removed = info_[record_ - 1] & 0x7F;
  if (removedSlot_.empty()) {
    active_[0] += removed;
  } else {
    for (uint32_t k = 0; k < removed; ++k) ++active_[removedSlot_[--removed_]];
  }
  faces_ += removed;
  --collapses_;
  do {
    const uint32_t r = --record_;
    const uint32_t n = cornerCount_[r];
    corner_ -= n;
    const Index u = Index(vertexCount_ - 1 - r);
    const uint32_t* c = corners_.data() + corner_;
    const bool ahead = prefetch_ && corner_ >= kPrefetchDistance;
    for (uint32_t i = 0; i < n; ++i) {
      if (ahead) __builtin_prefetch(indices + c[int(i) - int(kPrefetchDistance)], 1);
      indices[c[i]] = u;
      dirty->Add(c[i]);
    }
  } while (record_ > 0 && !(info_[record_ - 1] & 0x80));
}

template <class Index>
void Replay::SetNumFaces(uint32_t n, Index* indices, DirtyRange* dirty) {
  if (n < minFaces_) n = minFaces_;
  while (faces_ > n && collapses_ < collapseCount_) CollapseNext(indices, dirty);
  while (collapses_ > 0 && faces_ + (info_[record_ - 1] & 0x7F) <= n) SplitPrevious(indices, dirty);
}

template <class Index>
void Replay::SetNumVertices(uint32_t n, Index* indices, DirtyRange* dirty) {
  while (NumVertices() > n && collapses_ < collapseCount_) CollapseNext(indices, dirty);
  while (collapses_ > 0) {
    uint32_t k = 1;  // vertices the previous collapse moved
    while (record_ - k > 0 && !(info_[record_ - k - 1] & 0x80)) ++k;
    if (NumVertices() + k > n) break;
    SplitPrevious(indices, dirty);
  }
}

}  // namespace pm

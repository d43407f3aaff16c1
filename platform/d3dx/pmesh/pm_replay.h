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
// Per moved vertex the replay keeps one word of its target and its corner count, and one byte that
// marks the last vertex of a collapse with the number of faces the collapse removes; per rewritten
// corner its place in the index buffer; and, only for meshes of several attributes, the attribute slot
// of each removed face (2 bytes). Up to 2^24 vertices and 2^24 index positions (5.5 M faces) the word
// has 4 bytes (24-bit target) and a corner 3, about 15 bytes per vertex in all; larger meshes take 8
// and 4. The narrow layout also moves less memory per change.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/pmesh/pm_input.h"
#include "platform/d3dx/pmesh/pm_sequence.h"
#include "platform/d3dx/mesh/unset_allocator.h"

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
  // compact = false keeps the wide layout even where the narrow one fits (for tests of the wide one).
  Replay(const Input& input, const Sequence& sequence, Layout* layout, bool compact = true);

  uint32_t MaxFaces() const { return maxFaces_; }
  uint32_t MinFaces() const { return minFaces_; }
  uint32_t MaxVertices() const { return vertexCount_; }
  uint32_t MinVertices() const { return vertexCount_ - uint32_t(info_.size()); }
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

  // Where the replay stands in its corner records. A change writes exactly the corners recorded between
  // the mark before it and the mark after it, whichever way it went.
  uint32_t CornerMark() const { return corner_; }
  // The index positions a change wrote, as at most maxRanges ranges for uploading: dirty is its single
  // range and mark the CornerMark() from before it. A change of up to kRangeCorners corners has them
  // sorted and merged, closing every gap of up to closeGap unwritten indices (cheaper to send than
  // another upload) and then the smallest gaps until maxRanges are left; a larger change spreads its
  // corners over most of its span anyway and gets dirty as its one range. Returns the range count, 0
  // when dirty is empty. Costs what the change wrote and allocates nothing.
  static constexpr uint32_t kRangeCorners = 256;
  uint32_t ChangedRanges(uint32_t mark, const DirtyRange& dirty, uint32_t closeGap, DirtyRange* ranges,
                         uint32_t maxRanges) const;

  // Base faces of each attribute (the faces no collapse removes) may be reordered freely: order[i] is
  // the old position of the face that goes to position i, for i in the base ranges; all other entries
  // must be the identity. Call at full detail only; rewrites the corner records.
  // Only the records with a corner in a moved face are rewritten.
  void PermuteFaces(const std::vector<uint32_t>& order);
  uint32_t BaseFaceCount(uint32_t slot) const { return faceBase_[slot]; }
  // The vertex a corner on vertex v points at once every collapse is applied: the target of the record
  // that moves v, and that target's own target while it moves too. (Every corner on a moved vertex is
  // rewritten by its record, so this is what SetNumFaces(0) leaves in a base face.)
  uint32_t CoarsestVertex(uint32_t v) const;

  // Bytes of refinement data kept beyond the vertex and index buffers.
  size_t RefinementBytes() const;

 private:
  // Record word: target | corner count << kShift; corners kCornerBytes each, read as 4 little-endian
  // bytes and masked. kMask holds a target or a corner.
  struct Narrow {
    using Word = uint32_t;
    static constexpr uint32_t kShift = 24, kCornerBytes = 3, kMask = 0xFFFFFFu;
  };
  struct Wide {
    using Word = uint64_t;
    static constexpr uint32_t kShift = 32, kCornerBytes = 4, kMask = 0xFFFFFFFFu;
  };
  template <class L>
  const typename L::Word* Words() const {
    if constexpr (sizeof(typename L::Word) == 4) return narrow_.data();
    else return wide_.data();
  }
  // Collapse while the faces (kVertices: vertices) are above limit; split while the previous collapse's
  // faces (vertices) fit under it.
  // kSlots: the mesh has several attributes, whose face counts move one by one.
  template <bool kVertices, class L, bool kSlots, class Index>
  void Collapse(uint32_t limit, Index* indices, DirtyRange* dirty);
  template <bool kVertices, class L, bool kSlots, class Index>
  void Split(uint32_t limit, Index* indices, DirtyRange* dirty);
  // Collapses (or splits) to limit with the loop made for this mesh's layout.
  template <bool kVertices, class Index>
  void Move(uint32_t limit, bool collapse, Index* indices, DirtyRange* dirty);
  uint32_t CornerAt(size_t i) const;
  void SetCorner(size_t i, uint32_t position);

  // The constructor's steps, in the order it runs them. removedAt[f] is when face f leaves, slotOf[f]
  // its attribute slot (empty for one slot), newVertex[v] the new number of input vertex v.
  // Fills attributeId_ from the faces' attribute ids (none: one slot of id 0).
  void SortAttributes(const uint32_t* ids, uint32_t faceCount);
  // Each face's slot, for several slots only. Needs attributeId_.
  std::vector<uint32_t> FaceSlots(const uint32_t* ids, uint32_t faceCount) const;
  // Fills faceStart_, faceMax_ and faceBase_: each slot's range, its size and its base faces.
  void CountFaces(const std::vector<uint32_t>& removedAt, const std::vector<uint32_t>& slotOf,
                  uint32_t removedCount);
  // Writes each slot's base faces into the start of its range, in input order. Needs CountFaces.
  void PlaceBaseFaces(const std::vector<uint32_t>& removedAt, const std::vector<uint32_t>& slotOf,
                      std::vector<uint32_t>* faceOrder) const;
  // Writes the removed faces after each slot's base, last removed first. Needs CountFaces.
  void PlaceRemovedFaces(const Sequence& seq, const std::vector<uint32_t>& slotOf,
                         std::vector<uint32_t>* faceOrder) const;
  // Reorders each slot's base faces for the vertex cache and returns their corners at the base level,
  // in that order. Needs the faces placed and the moved vertices numbered (newVertex).
  std::vector<uint32_t> CacheOrderBaseFaces(const Input& in, const Sequence& seq,
                                            const std::vector<uint32_t>& newVertex,
                                            std::vector<uint32_t>* faceOrder) const;
  // Asserts that base holds what every record applied in turn leaves in the base faces (debug builds).
  void CheckBaseCorners(const Input& in, const Sequence& seq, const std::vector<uint32_t>& faceOrder,
                        const std::vector<uint32_t>& base) const;
  // Chooses the layout and fills the record words and corners_, in the new vertex and face numbers
  // (newFace[f]: the new place of input face f). Needs every vertex numbered.
  void WriteRecords(const Sequence& seq, const std::vector<uint32_t>& newVertex,
                    const std::vector<uint32_t>& newFace, bool compact);
  // Fills info_ (each collapse's last record marked with its removed faces) and removedSlot_.
  void MarkCollapses(const Sequence& seq, const std::vector<uint32_t>& slotOf);

  uint32_t vertexCount_ = 0, maxFaces_ = 0, minFaces_ = 0, collapseCount_ = 0;
  std::vector<uint32_t> attributeId_, faceStart_, faceMax_, faceBase_, active_;
  bool wideLayout_ = false;
  mesh_memory::UnsetVector<uint32_t> narrow_;  // one of these two holds the record words
  mesh_memory::UnsetVector<uint64_t> wide_;
  std::vector<uint8_t> info_;  // 0x80 last record of a collapse | faces removed
  // and 4 bytes of padding, so that the last corner reads as 4 bytes
  mesh_memory::UnsetVector<uint8_t> corners_;
  std::vector<uint16_t> removedSlot_;  // empty for one attribute
  // Where the replay stands.
  uint32_t record_ = 0, corner_ = 0, removed_ = 0, faces_ = 0, collapses_ = 0;
};

// Points n corners at v, four at a time: the count is 2 to 5 for most records, and one round written
// straight out, then a loop that seldom runs, is predicted where a loop of n is not. A short round
// repeats the record's last corner, which writes the same value twice; which corner each of the four
// is comes from a small table rather than from branches on n. Each record's corners are kept in
// increasing order, so its first and last corner are all the dirty range needs.
template <class L, class Index>
[[gnu::always_inline]] inline void WriteCorners(const uint8_t* c, uint32_t n, Index v, Index* indices, uint32_t* first,
                                                uint32_t* last) {
  auto at = [c](uint32_t byte) {
    uint32_t x;
    __builtin_memcpy(&x, c + byte, 4);
    return x & L::kMask;
  };
  constexpr uint32_t b = L::kCornerBytes;
  // Byte offsets of the second, third and fourth corner written for 1, 2, 3 and 4 or more corners.
  static constexpr uint32_t kRound[4] = {0, b | b << 8 | b << 16, b | 2 * b << 8 | 2 * b << 16,
                                         b | 2 * b << 8 | 3 * b << 16};
  if (n == 0) return;
  const uint32_t round = kRound[std::min(n, 4u) - 1];
  const uint32_t a0 = at(0), a1 = at(round & 0xFF), a2 = at(round >> 8 & 0xFF);
  uint32_t a3 = at(round >> 16);
  indices[a0] = v, indices[a1] = v, indices[a2] = v, indices[a3] = v;
  for (uint32_t i = 4; i < n; i += 4) {
    const uint32_t end = n - 1;
    const uint32_t b0 = at(i * b), b1 = at(std::min(i + 1, end) * b), b2 = at(std::min(i + 2, end) * b);
    a3 = at(std::min(i + 3, end) * b);
    indices[b0] = v, indices[b1] = v, indices[b2] = v, indices[a3] = v;
  }
  *first = std::min(*first, a0), *last = std::max(*last, a3);
}

// The replay's place is copied into locals for the whole change: the index buffer may be uint32_t, and
// stores through it would otherwise make the compiler reload every member after each corner.
template <bool kVertices, class L, bool kSlots, class Index>
inline void Replay::Collapse(uint32_t limit, Index* indices, DirtyRange* dirty) {
  uint32_t record = record_, corner = corner_, removedAt = removed_, faces = faces_, collapses = collapses_;
  uint32_t first = dirty->first, last = dirty->last;
  const typename L::Word* const words = Words<L>();
  const uint8_t* const info = info_.data();
  const uint8_t* const corners = corners_.data();
  const uint16_t* const slots = removedSlot_.data();
  uint32_t* const active = active_.data();
  while (collapses < collapseCount_ && (kVertices ? vertexCount_ - record : faces) > limit) {
    uint32_t in;
    do {
      const uint32_t r = record++;
      const typename L::Word w = words[r];
      const uint32_t n = uint32_t(w >> L::kShift);
      const Index t = Index(uint32_t(w) & L::kMask);
      WriteCorners<L>(corners + size_t(corner) * L::kCornerBytes, n, t, indices, &first, &last);
      corner += n;
      in = info[r];
    } while (!(in & 0x80));
    const uint32_t removed = in & 0x7F;
    if (kSlots) {
      for (uint32_t k = 0; k < removed; ++k) --active[slots[removedAt++]];
    }
    faces -= removed;
    ++collapses;
  }
  if (!kSlots && !active_.empty()) active[0] = faces;
  record_ = record, corner_ = corner, removed_ = removedAt, faces_ = faces, collapses_ = collapses;
  dirty->first = first, dirty->last = last;
}

template <bool kVertices, class L, bool kSlots, class Index>
inline void Replay::Split(uint32_t limit, Index* indices, DirtyRange* dirty) {
  uint32_t record = record_, corner = corner_, removedAt = removed_, faces = faces_, collapses = 0;
  uint32_t first = dirty->first, last = dirty->last;
  const typename L::Word* const words = Words<L>();
  const uint8_t* const info = info_.data();
  const uint8_t* const corners = corners_.data();
  const uint16_t* const slots = removedSlot_.data();
  uint32_t* const active = active_.data();
  uint32_t u = vertexCount_ - 1 - record;  // the vertex the next split brings back, less one
  while (record > 0) {
    const uint32_t removed = info[record - 1] & 0x7F;
    if (kVertices) {
      uint32_t k = 1;  // vertices the previous collapse moved
      while (record - k > 0 && !(info[record - k - 1] & 0x80)) ++k;
      if (vertexCount_ - record + k > limit) break;
    } else if (faces + removed > limit) {
      break;
    }
    if (kSlots) {
      for (uint32_t k = 0; k < removed; ++k) ++active[slots[--removedAt]];
    }
    faces += removed;
    ++collapses;  // counted up here, taken off at the end
    do {
      const uint32_t n = uint32_t(words[--record] >> L::kShift);
      corner -= n;
      WriteCorners<L>(corners + size_t(corner) * L::kCornerBytes, n, Index(++u), indices, &first, &last);
    } while (record > 0 && !(info[record - 1] & 0x80));
  }
  if (!kSlots && !active_.empty()) active[0] = faces;
  record_ = record, corner_ = corner, removed_ = removedAt, faces_ = faces, collapses_ -= collapses;
  dirty->first = first, dirty->last = last;
}

template <bool kVertices, class Index>
void Replay::Move(uint32_t limit, bool collapse, Index* indices, DirtyRange* dirty) {
  // By attribute count, not by removedSlot_: a mesh of several attributes that no collapse can touch
  // has no removed faces, and the one-attribute path would count all its faces into the first slot.
  const bool slots = active_.size() > 1;
  if (wideLayout_) {
    if (slots) collapse ? Collapse<kVertices, Wide, true>(limit, indices, dirty) : Split<kVertices, Wide, true>(limit, indices, dirty);
    else collapse ? Collapse<kVertices, Wide, false>(limit, indices, dirty) : Split<kVertices, Wide, false>(limit, indices, dirty);
  } else {
    if (slots) collapse ? Collapse<kVertices, Narrow, true>(limit, indices, dirty) : Split<kVertices, Narrow, true>(limit, indices, dirty);
    else collapse ? Collapse<kVertices, Narrow, false>(limit, indices, dirty) : Split<kVertices, Narrow, false>(limit, indices, dirty);
  }
}

template <class Index>
void Replay::SetNumFaces(uint32_t n, Index* indices, DirtyRange* dirty) {
  if (n < minFaces_) n = minFaces_;
  Move<false>(n, faces_ > n, indices, dirty);
}

template <class Index>
void Replay::SetNumVertices(uint32_t n, Index* indices, DirtyRange* dirty) {
  Move<true>(n, NumVertices() > n, indices, dirty);
}

}  // namespace pm

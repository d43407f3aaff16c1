#pragma once
// The result of simplification: a sequence of half-edge collapses from full detail to the minimum, in the
// input's own vertex and face numbering. Each collapse moves every vertex at one position onto a vertex
// at a neighbouring position (several vertices share a position at a seam), removes the faces on the
// edge between the two positions and points the remaining corners of the moved vertices at their targets.
#include <cstdint>
#include <vector>

namespace pm {

struct Sequence {
  // Per collapse i: its moved vertices are records [collapseBegin[i], collapseBegin[i + 1]) and its
  // removed faces are removed[removedBegin[i] .. removedBegin[i + 1]).
  std::vector<uint32_t> collapseBegin{0};
  std::vector<uint32_t> removedBegin{0};
  std::vector<uint32_t> removed;

  // Per record r: the vertex that leaves, the vertex that takes its place, and the corners (face * 3 +
  // corner) that pointed at it and now point at the target: corners[cornerBegin[r] .. cornerBegin[r + 1]).
  std::vector<uint32_t> moved;
  std::vector<uint32_t> target;
  std::vector<uint32_t> cornerBegin{0};
  std::vector<uint32_t> corners;

  uint32_t CollapseCount() const { return uint32_t(collapseBegin.size() - 1); }
};

}  // namespace pm

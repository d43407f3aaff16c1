#pragma once
// Morton (Z-order) codes of places in the unit box, and the order they sort to. The simplifier numbers
// its positions along this curve so that neighbours lie near each other in memory, and cuts its blocks
// from it so that each block is a compact piece of the surface.
#include <cstdint>
#include <vector>

namespace pm {

// Ten bits per axis (cells of a thousandth of the box), x in the lowest bit. Each coordinate is clamped
// to [0, 1]; with shift > 0 it is moved on by shift and wrapped round into [0, 1), so that the cells'
// borders fall elsewhere.
uint32_t MortonCode(const double place[3], double shift = 0.0);

// The indices 0 .. code.size() - 1 by increasing code, ties in index order.
std::vector<uint32_t> MortonOrder(const std::vector<uint32_t>& code);

}  // namespace pm

#pragma once
// Splits a loop over independent items across a few threads when there are enough items to pay for
// them. Each item's result depends on the item alone, so the outcome is the one a single thread gives.
// The mesh library's blocks do the work: a block that runs out of memory on a helper thread comes back
// to the caller as std::bad_alloc (the entry points answer E_OUTOFMEMORY), and when no thread can be
// started the calling thread does every block.
#include <cstddef>
#include <cstdint>

#include "platform/d3dx/mesh/parallel.h"

namespace pm {

// Calls body(begin, end) over consecutive ranges covering [0, count).
template <typename Body>
void ForRanges(uint32_t count, const Body& body) {
  mesh_parallel::ForRanges(count, [&body](std::size_t begin, std::size_t end, std::size_t) {
    body(uint32_t(begin), uint32_t(end));
  });
}

}  // namespace pm

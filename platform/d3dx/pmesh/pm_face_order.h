#pragma once
// Face order for the post-transform vertex cache: within the freedom the replay leaves (the faces no
// collapse removes may go in any order), faces are drawn in the order of T. Forsyth, "Linear-Speed
// Vertex Cache Optimisation" (2006), as meshoptimizer implements it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pm {

// The order of the given faces (3 indices each, below vertexCount): result[i] is the face drawn i-th.
std::vector<uint32_t> CacheOrder(const std::vector<uint32_t>& indices, uint32_t vertexCount);

// Average cache misses per triangle for a FIFO cache of the given size.
double Acmr(const uint32_t* indices, size_t indexCount, uint32_t vertexCount, uint32_t cacheSize = 16);
double Acmr(const uint16_t* indices, size_t indexCount, uint32_t vertexCount, uint32_t cacheSize = 16);

}  // namespace pm

#include "platform/d3dx/pmesh/pm_morton.h"

#include <algorithm>

namespace pm {
namespace {

// The low 10 bits of x, three apart.
uint32_t Spread3(uint32_t x) {
  x &= 0x3FF;
  x = (x | x << 16) & 0x30000FFu;
  x = (x | x << 8) & 0x300F00Fu;
  x = (x | x << 4) & 0x30C30C3u;
  x = (x | x << 2) & 0x9249249u;
  return x;
}

}  // namespace

uint32_t MortonCode(const double place[3], double shift) {
  uint32_t code = 0;
  for (int k = 0; k < 3; ++k) {
    double x = std::min(std::max(place[k], 0.0), 1.0);
    if (shift > 0) {
      x += shift;
      if (x >= 1.0) x -= 1.0;
    }
    code |= Spread3(uint32_t(x * 1023.0)) << k;
  }
  return code;
}

std::vector<uint32_t> MortonOrder(const std::vector<uint32_t>& code) {
  const uint32_t n = uint32_t(code.size());
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  // Two stable counting passes of 15 bits. Below a few thousand entries their 2 x 32768 buckets cost
  // more than the entries themselves (the fuzzer's meshes of 64 spent most of their time there), and a
  // stable comparison sort gives the same order.
  constexpr uint32_t kCountingFrom = 4096;
  if (n < kCountingFrom) {
    std::stable_sort(order.begin(), order.end(), [&code](uint32_t a, uint32_t b) { return code[a] < code[b]; });
    return order;
  }
  std::vector<uint32_t> sorted(n), bucket(1u << 15);
  for (int shift = 0; shift < 30; shift += 15) {
    std::fill(bucket.begin(), bucket.end(), 0);
    for (uint32_t i = 0; i < n; ++i) ++bucket[(code[i] >> shift) & 0x7FFF];
    uint32_t total = 0;
    for (uint32_t& b : bucket) {
      const uint32_t c = b;
      b = total;
      total += c;
    }
    for (uint32_t i = 0; i < n; ++i) sorted[bucket[(code[order[i]] >> shift) & 0x7FFF]++] = order[i];
    order.swap(sorted);
  }
  return order;
}

}  // namespace pm

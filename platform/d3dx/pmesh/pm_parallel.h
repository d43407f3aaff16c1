#pragma once
// Splits a loop over independent items across a few threads when there are enough items to pay for
// them. Each item's result depends on the item alone, so the outcome is the one a single thread gives.
#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace pm {

// Calls body(begin, end) over consecutive ranges covering [0, count).
template <typename Body>
void ForRanges(uint32_t count, const Body& body) {
  constexpr uint32_t kMinimumPerThread = 16384, kMaxThreads = 4;
  const uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
  const uint32_t threads = std::min({kMaxThreads, hardware, count / kMinimumPerThread});
  if (threads <= 1) {
    body(0u, count);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  const uint32_t step = (count + threads - 1) / threads;
  for (uint32_t t = 1; t < threads; ++t) {
    const uint32_t begin = std::min(count, t * step), end = std::min(count, begin + step);
    pool.emplace_back([&body, begin, end] { body(begin, end); });
  }
  body(0u, std::min(count, step));
  for (std::thread& t : pool) t.join();
}

}  // namespace pm

// Counts every heap allocation made through operator new in the executable that includes this header
// (include it in exactly one source file). Every form is replaced, so new and delete always pair with
// malloc and free, also under the sanitizers.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long> allocationCount{0};
// Set to make the next allocation fail (nothrow forms return null, the others throw std::bad_alloc).
inline std::atomic<bool> failNextAllocation{false};

namespace allocation_counter {
inline void* Allocate(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (failNextAllocation.exchange(false)) return nullptr;
  return std::malloc(size != 0 ? size : 1);
}
}  // namespace allocation_counter

// GCC cannot see that the replacements pair malloc with free and warns about the pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (void* p = allocation_counter::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = allocation_counter::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocation_counter::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocation_counter::Allocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

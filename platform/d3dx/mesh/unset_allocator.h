// An allocator for std::vector that leaves new elements unset (default-initialised), for large tables
// that are filled whole before they are read: a pass on several threads then touches their memory first,
// instead of one thread clearing it beforehand. On this machine one thread's first touch of 12 MB of
// fresh memory took 12-14 ms (2.5 ms for memory the allocator had kept).
#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace mesh_memory {

template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

}  // namespace mesh_memory

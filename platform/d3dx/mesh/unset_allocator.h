// An allocator for std::vector that leaves new elements unset, for large tables that are filled whole
// before they are read: a pass on several threads then touches their memory first, instead of one thread
// clearing it beforehand. On this machine one thread's first touch of 12 MB of fresh memory took 12-14 ms
// (2.5 ms for memory the allocator had kept); the progressive mesh engine's faces, planes and quadrics on
// the 1M-face test mesh (130 MB) took 60 ms to clear, as long as filling them.
//
// A type that comes to life with its storage (copied as bytes, nothing to destroy) is left unset even
// when it has default member initialisers (a quadric starts at zero when it is summed into, not here);
// others are constructed as usual.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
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
  void construct(U* p) {
    if constexpr (!(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>)) ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

}  // namespace mesh_memory

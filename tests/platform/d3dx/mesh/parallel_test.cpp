// The mesh library's threads: every piece runs once on a slot no other running piece holds, and the call
// returns only when every piece is done, also when one runs out of memory on a helper or when the
// helpers are busy with other calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/d3dx/mesh/parallel.h"

namespace {

TEST(MeshParallel, EveryPieceRunsOnceOnItsOwnSlotBeforeTheCallReturns) {
  for (std::size_t count : {1u, 2u, 7u, 40u}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<std::atomic<int>> runs(count);
      std::vector<std::atomic<int>> busy(mesh_parallel::ThreadsFor(count));
      std::atomic<bool> sharedSlot{false}, slotOutOfRange{false};
      mesh_parallel::ForEach(count, [&](std::size_t i, std::size_t slot) {
        if (slot >= busy.size()) {
          slotOutOfRange = true;
          return;
        }
        if (busy[slot]++ != 0) sharedSlot = true;
        // Pieces on helpers end well after the caller runs out of pieces to take.
        if (slot != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++runs[i];
        --busy[slot];
      });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << "piece " << i << " of " << count;
      ASSERT_FALSE(sharedSlot);
      ASSERT_FALSE(slotOutOfRange);
    }
  }
}

TEST(MeshParallel, AHelperOutOfMemoryReachesTheCallerAfterThePiecesRunning) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> running{0};
    bool thrown = false;
    try {
      mesh_parallel::ForEach(16, [&](std::size_t i, std::size_t slot) {
        ++running;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --running;
        if (i == 3 || (slot != 0 && i > 8)) throw std::bad_alloc();
      });
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    ASSERT_TRUE(thrown);
    ASSERT_EQ(running.load(), 0) << "a piece still ran after the call returned";
  }
}

// Any exception, not only running out of memory, comes back to the caller, and only once no piece is
// running: one left on a helper would end the process, and one leaving the caller early would unwind
// what helpers still use.
TEST(MeshParallel, AnyExceptionReachesTheCallerAfterThePiecesRunning) {
  for (int round = 0; round < 20; ++round) {
    for (bool onHelper : {false, true}) {
      if (onHelper && mesh_parallel::ThreadsFor(16) == 1) continue;  // on one thread no helper exists to throw
      std::atomic<int> running{0};
      std::atomic<bool> callerRan{false}, helperRan{false};
      bool thrown = false;
      try {
        mesh_parallel::ForEach(16, [&](std::size_t, std::size_t slot) {
          ++running;
          (slot == 0 ? callerRan : helperRan) = true;
          // The side that is not to throw waits until the other has taken a piece: on a busy machine a
          // helper may wake only after the caller took every piece, or the helpers may take them all.
          const std::atomic<bool>& other = onHelper ? helperRan : callerRan;
          const bool waits = onHelper ? slot == 0 : slot != 0;
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (waits && !other && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          --running;
          if (onHelper ? slot != 0 : slot == 0) throw std::length_error("piece");
        });
      } catch (const std::length_error&) {
        thrown = true;
      }
      ASSERT_TRUE(thrown);
      ASSERT_EQ(running.load(), 0) << "a piece still ran after the call returned";
    }
  }
}

// With the limit at one thread every piece runs on the caller, in order, so the steps built on these
// calls can be compared with their runs on many threads.
TEST(MeshParallel, ALimitOfOneRunsEveryPieceOnTheCallerInOrder) {
  const std::size_t previous = mesh_parallel::SetThreadLimit(1);
  std::mutex mutex;
  std::vector<std::size_t> seen;
  bool otherThread = false;
  const std::thread::id caller = std::this_thread::get_id();
  mesh_parallel::ForRanges(5 * mesh_parallel::RangeBlock, [&](std::size_t first, std::size_t, std::size_t slot) {
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back(first);
    otherThread |= slot != 0 || std::this_thread::get_id() != caller;
  });
  const std::size_t one = mesh_parallel::ThreadsFor(100);
  mesh_parallel::SetThreadLimit(previous);
  EXPECT_EQ(one, 1u);
  EXPECT_FALSE(otherThread);
  std::vector<std::size_t> inOrder;
  for (std::size_t b = 0; b < 5; ++b) inOrder.push_back(b * mesh_parallel::RangeBlock);
  EXPECT_EQ(seen, inOrder);
  EXPECT_EQ(mesh_parallel::ThreadLimit(), previous);
}

// The helpers are shared: calls made from inside pieces, and from several threads at once, each finish
// with all their pieces run, whatever the helpers are busy with.
TEST(MeshParallel, CallsFromInsidePiecesAndFromOtherThreadsAllFinish) {
  constexpr std::size_t outer = 12, inner = 9;
  std::vector<std::atomic<int>> runs(3 * outer * inner);
  auto nested = [&](std::size_t base) {
    mesh_parallel::ForEach(outer, [&, base](std::size_t i, std::size_t) {
      mesh_parallel::ForEach(inner, [&, base, i](std::size_t j, std::size_t) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++runs[base + i * inner + j];
      });
    });
  };
  std::thread a(nested, 0), b(nested, outer * inner);
  nested(2 * outer * inner);
  a.join();
  b.join();
  for (std::size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 1) << "piece " << k;
}

}  // namespace

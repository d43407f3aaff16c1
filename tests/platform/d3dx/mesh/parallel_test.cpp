// The mesh library's threads: every piece runs once on a slot no other running piece holds, and the call
// returns only when every piece is done, also when one runs out of memory on a helper.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

}  // namespace

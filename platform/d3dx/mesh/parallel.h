// Runs independent pieces of work on a few threads. Each piece writes only its own part of the output,
// so the result is the same whatever the number of threads or the order the pieces finish in.
// An exception thrown by a piece (std::bad_alloc above all) comes back to the caller once no piece is
// running; when no thread can be started the calling thread does all the pieces.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace mesh_parallel {

// At most this many threads, the calling one included. The progressive mesh engine cuts a large mesh
// into 16 blocks; at 8 threads each ran two in turn, and 16 took the whole preparation of the 100k-face
// test meshes 8-20 % faster (the 1M-face one 5-15 %), with the same output. The other steps are memory
// bound and gain little from more, and a mesh is prepared while the scene loads, not while it is drawn.
constexpr unsigned MaxThreads = 16;

// The most threads a call uses, the calling one included: MaxThreads or the machine's cores, or fewer
// when the environment sets LOD_MESH_THREADS, read once. One thread gives the same output as many, so
// LOD_MESH_THREADS=1 is how that is checked on whole runs.
std::size_t ThreadLimit();

// Lowers or restores the limit for the rest of the process (tests compare outputs on one thread and on
// many); returns the previous limit. Not while a call runs: callers size scratch memory by ThreadsFor
// before their pieces start.
std::size_t SetThreadLimit(std::size_t limit);

// How many threads ForEach uses for count pieces, the calling one included.
inline std::size_t ThreadsFor(std::size_t count) {
  return std::max<std::size_t>(1, std::min(count, ThreadLimit()));
}

namespace detail {

// What the threads of one ForEach share. The helpers own it with the caller, so a helper that wakes
// after every piece is taken still finds it, and leaves without touching the caller's work.
struct Pieces {
  explicit Pieces(std::size_t n) : count(n) {}
  const std::size_t count;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable allFinished;
  std::size_t finished = 0;  // pieces run or skipped, under mutex
  std::exception_ptr error;  // the first piece's exception, under mutex
  void Finish(std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex);
    finished += n;
    if (finished == count) allFinished.notify_all();
  }
  void Fail(std::exception_ptr thrown) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!error) error = std::move(thrown);
    failed.store(true, std::memory_order_relaxed);
  }
};

// Hands run(slot), for slots 1 to helpers, to up to `helpers` of the library's parked threads (fewer when
// fewer could be started, none once the process is ending) and returns at once. The threads are started
// on first use and end at exit, so a call pays a wake-up, not a thread start. Throws std::bad_alloc.
void StartHelpers(std::size_t helpers, std::function<void(std::size_t)> run);

}  // namespace detail

// Calls work(i, slot) for every i in [0, count), each exactly once; slot (below ThreadsFor(count))
// names the thread, so a piece may use scratch memory of its thread's own.
//
// The caller takes pieces too and returns once every piece is done, without waiting for helpers that
// have nothing left to do: on a busy machine a thread may wake milliseconds late (a call of 4 to 8 empty
// pieces took 0.1 to 3.7 ms to join new threads), and the progressive mesh's preparation of a
// 100k-face mesh makes about 42 calls. A helper that comes late takes no piece and touches only what it
// shares with the others.
template <class Work>
void ForEach(std::size_t count, Work work) {
  if (count == 0) return;
  const std::size_t threads = ThreadsFor(count);
  const std::shared_ptr<detail::Pieces> pieces = std::make_shared<detail::Pieces>(count);
  Work* const shared = &work;
  auto run = [pieces, shared](std::size_t slot) {
    std::size_t taken = 0;
    for (std::size_t i; (i = pieces->next.fetch_add(1)) < pieces->count; ++taken) {
      if (pieces->failed.load(std::memory_order_relaxed)) continue;  // after a failure the rest are skipped
      // Nothing may leave a piece: on a helper it would end the process, and on the caller it would
      // unwind the work that helpers still run.
      try {
        (*shared)(i, slot);
      } catch (...) {
        pieces->Fail(std::current_exception());
      }
    }
    if (taken > 0) pieces->Finish(taken);
  };
  if (threads > 1) {
    try {
      detail::StartHelpers(threads - 1, run);
    } catch (const std::bad_alloc&) {
      // No helpers: this thread takes every piece.
    }
  }
  run(0);
  {
    std::unique_lock<std::mutex> lock(pieces->mutex);
    pieces->allFinished.wait(lock, [&] { return pieces->finished == count; });
  }
  if (pieces->failed.load(std::memory_order_relaxed)) {
    if (pieces->error) std::rethrow_exception(pieces->error);
    throw std::bad_alloc();  // the exception could not be kept
  }
}

// Calls work(begin, end, slot) over consecutive ranges that cover [0, count): one call on the calling
// thread for short spans, blocks of RangeBlock on several threads for long ones. slot is below
// RangeSlots(count).
constexpr std::size_t RangeBlock = 16384;
inline std::size_t RangeBlocks(std::size_t count) {
  return count < 2 * RangeBlock ? 1 : (count + RangeBlock - 1) / RangeBlock;
}
inline std::size_t RangeSlots(std::size_t count) {
  return RangeBlocks(count) == 1 ? 1 : ThreadsFor(RangeBlocks(count));
}
template <class Work>
void ForRanges(std::size_t count, Work work) {
  const std::size_t blocks = RangeBlocks(count);
  if (blocks == 1) {
    work(std::size_t{0}, count, std::size_t{0});
    return;
  }
  ForEach(blocks, [&](std::size_t block, std::size_t slot) {
    work(block * RangeBlock, std::min(count, (block + 1) * RangeBlock), slot);
  });
}

// ForRanges for passes that cost a few nanoseconds an item (copies, fills, scans): waking helpers on a
// busy machine costs more than such a pass over fewer than CheapRangeItems items, so shorter ones run
// their blocks in turn on the calling thread (the same blocks, so per-block results line up).
constexpr std::size_t CheapRangeItems = std::size_t{1} << 20;
template <class Work>
void ForCheapRanges(std::size_t count, Work work) {
  if (count >= CheapRangeItems) {
    ForRanges(count, work);
    return;
  }
  const std::size_t blocks = RangeBlocks(count);
  if (blocks == 1) {
    work(std::size_t{0}, count, std::size_t{0});
    return;
  }
  for (std::size_t block = 0; block < blocks; ++block) {
    work(block * RangeBlock, std::min(count, (block + 1) * RangeBlock), std::size_t{0});
  }
}

}  // namespace mesh_parallel

// The mesh library's helper threads: a few threads parked on a queue of calls, started on first use and
// joined when the process ends, so no thread is left running while the process tears down.
#include "platform/d3dx/mesh/parallel.h"

#include <cstdlib>
#include <deque>
#include <system_error>

namespace mesh_parallel::detail {
namespace {

std::size_t LimitFromEnvironment() {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  std::size_t limit = std::min<std::size_t>(hardware, MaxThreads);
  if (const char* text = std::getenv("LOD_MESH_THREADS"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    const unsigned long wanted = std::strtoul(text, &end, 10);
    if (*end == '\0' && wanted >= 1) limit = std::min<std::size_t>(limit, wanted);
  }
  return limit;
}

struct Call {
  std::function<void(std::size_t)> run;
  std::size_t slots;     // helpers wanted: slots 1 to slots
  std::size_t taken = 0;  // slots handed out, under the pool's mutex
};

class Pool {
 public:
  ~Pool();
  void Start(std::size_t helpers, std::function<void(std::size_t)> run);

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Call>> calls_;
  std::vector<std::thread> threads_;
  bool started_ = false;
  bool stopping_ = false;
};

// Set once the pool is gone, so a call made while static objects are destroyed runs on its own thread.
std::atomic<bool> poolGone{false};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

Pool::~Pool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  poolGone = true;
}

void Pool::Start(std::size_t helpers, std::function<void(std::size_t)> run) {
  auto call = std::make_shared<Call>(Call{std::move(run), 0});
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) {
      started_ = true;
      // As many as the environment allows, whatever limit a test set: a call never asks for more.
      const std::size_t wanted = LimitFromEnvironment() - 1;
      try {
        threads_.reserve(wanted);
        while (threads_.size() < wanted) threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error&) {
        // Fewer threads than hoped; callers take whatever pieces no helper takes.
      } catch (const std::bad_alloc&) {
        // Memory ran short for a moment: the next call starts the rest, rather than leaving the
        // process short of helpers for good.
        started_ = false;
      }
    }
    // A call never waits for a slot no thread can take, so each one asks for no more than there are.
    call->slots = std::min(helpers, threads_.size());
    if (call->slots == 0) return;
    calls_.push_back(call);
  }
  if (call->slots == 1) {
    wake_.notify_one();
  } else {
    wake_.notify_all();
  }
}

void Pool::Serve() {
  for (;;) {
    std::shared_ptr<Call> call;
    std::size_t slot = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
      if (stopping_) return;  // the callers take the pieces of anything still queued
      call = calls_.front();
      slot = ++call->taken;
      if (call->taken == call->slots) calls_.pop_front();
    }
    call->run(slot);
  }
}

// Read on every call, so kept apart from the pool's mutex; 0 until first asked.
std::atomic<std::size_t> threadLimit{0};

}  // namespace

void StartHelpers(std::size_t helpers, std::function<void(std::size_t)> run) {
  if (poolGone) return;
  ThePool().Start(helpers, std::move(run));
}

}  // namespace mesh_parallel::detail

namespace mesh_parallel {

std::size_t ThreadLimit() {
  std::size_t limit = detail::threadLimit.load(std::memory_order_relaxed);
  if (limit == 0) {
    limit = detail::LimitFromEnvironment();
    detail::threadLimit.store(limit, std::memory_order_relaxed);
  }
  return limit;
}

std::size_t SetThreadLimit(std::size_t limit) {
  const std::size_t previous = ThreadLimit();
  detail::threadLimit.store(std::clamp<std::size_t>(limit, 1, MaxThreads), std::memory_order_relaxed);
  return previous;
}

}  // namespace mesh_parallel

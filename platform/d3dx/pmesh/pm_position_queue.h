#pragma once
// A min-heap of positions keyed by collapse cost, with each position at most once: a changed cost moves
// the position in place instead of leaving a stale entry behind, so the heap never outgrows the mesh and
// no time goes into popping the dead. Four children per node: half the levels of a binary heap, so a
// move touches half the cache lines, and a node's children share one or two lines.
#include <cmath>
#include <cstdint>
#include <vector>

namespace pm {

class PositionQueue {
 public:
  // key: per position, what orders equal costs (a number that does not depend on memory order).
  PositionQueue(uint32_t positions, const uint32_t* key) : where_(positions, kAbsent), key_(key) {}

  bool Empty() const { return heap_.empty(); }
  bool Contains(uint32_t p) const { return where_[p] != kAbsent; }
  uint32_t Top() const { return heap_[0].position; }
  // The top's cheapest child, which comes to the top when the top leaves or grows dearer; all bits set
  // when the top is alone.
  uint32_t Second() const {
    const uint32_t n = uint32_t(heap_.size());
    if (n < 2) return kAbsent;
    uint32_t child = 1;
    const uint32_t end = 1 + kArity < n ? 1 + kArity : n;
    for (uint32_t c = 2; c < end; ++c) {
      if (Before(heap_[c], heap_[child])) child = c;
    }
    return heap_[child].position;
  }
  float TopCost() const { return heap_[0].cost; }

  // Inserts the position or moves it to its new cost.
  void Set(uint32_t p, float cost) {
    if (where_[p] == kAbsent) {
      where_[p] = uint32_t(heap_.size());
      heap_.push_back({cost, p});
      Up(where_[p]);
      return;
    }
    const uint32_t i = where_[p];
    const float old = heap_[i].cost;
    if (cost == old) return;  // already in its place
    heap_[i].cost = cost;
    if (cost < old) Up(i);
    else Down(i);
  }

  // Starts from every position at cost[p], leaving out those at infinity, in time linear in their number:
  // the order it gives is the one of inserting them one by one, since ties are broken by key.
  void Fill(const float* cost) {
    heap_.clear();
    const uint32_t n = uint32_t(where_.size());
    for (uint32_t p = 0; p < n; ++p) {
      if (cost[p] == INFINITY) {
        where_[p] = kAbsent;
        continue;
      }
      where_[p] = uint32_t(heap_.size());
      heap_.push_back({cost[p], p});
    }
    for (uint32_t i = uint32_t(heap_.size() / kArity + 1); i-- > 0;) {
      if (i < heap_.size()) Down(i);
    }
  }

  // The same for the listed positions alone (the queue must be empty), in time linear in their number.
  void Fill(const uint32_t* list, uint32_t count, const float* cost) {
    heap_.clear();
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t p = list[i];
      if (cost[p] == INFINITY) continue;
      where_[p] = uint32_t(heap_.size());
      heap_.push_back({cost[p], p});
    }
    for (uint32_t i = uint32_t(heap_.size() / kArity + 1); i-- > 0;) {
      if (i < heap_.size()) Down(i);
    }
  }

  // Empties the queue in time linear in what it holds.
  void Clear() {
    for (const Item& item : heap_) where_[item.position] = kAbsent;
    heap_.clear();
  }

  void Remove(uint32_t p) {
    const uint32_t i = where_[p];
    if (i == kAbsent) return;
    where_[p] = kAbsent;
    const Item last = heap_.back();
    heap_.pop_back();
    if (i == heap_.size()) return;
    heap_[i] = last;
    where_[last.position] = i;
    Up(i);
    Down(where_[last.position]);
  }

 private:
  static constexpr uint32_t kAbsent = 0xFFFFFFFFu;
  static constexpr uint32_t kArity = 4;
  struct Item {
    float cost;
    uint32_t position;
  };
  // Ties go to the lower key so that the order does not depend on the heap's history.
  bool Before(const Item& a, const Item& b) const {
    return a.cost < b.cost || (a.cost == b.cost && key_[a.position] < key_[b.position]);
  }
  void Up(uint32_t i) {
    const Item item = heap_[i];
    while (i > 0) {
      const uint32_t parent = (i - 1) / kArity;
      if (!Before(item, heap_[parent])) break;
      heap_[i] = heap_[parent];
      where_[heap_[i].position] = i;
      i = parent;
    }
    heap_[i] = item;
    where_[item.position] = i;
  }
  void Down(uint32_t i) {
    const Item item = heap_[i];
    const uint32_t n = uint32_t(heap_.size());
    for (;;) {
      const uint32_t first = kArity * i + 1;
      if (first >= n) break;
      uint32_t child = first;
      const uint32_t end = first + kArity < n ? first + kArity : n;
      // Which child is least cannot be foretold: a branch here was mispredicted on most levels, so the
      // choice goes by a conditional move, and only equal costs (rare but on flat parts) take the branch
      // to the keys. The same order as Before.
      float least = heap_[first].cost;
      for (uint32_t c = first + 1; c < end; ++c) {
        const float cost = heap_[c].cost;
        bool before = cost < least;
        if (__builtin_expect(cost == least, 0)) before = key_[heap_[c].position] < key_[heap_[child].position];
        child = before ? c : child;
        least = before ? cost : least;
      }
      if (!Before(heap_[child], item)) break;
      heap_[i] = heap_[child];
      where_[heap_[i].position] = i;
      i = child;
    }
    heap_[i] = item;
    where_[item.position] = i;
  }

  std::vector<Item> heap_;
  std::vector<uint32_t> where_;
  const uint32_t* key_;
};

}  // namespace pm

// Least-significant-digit radix sort of records by an unsigned key, 11 bits per pass (a 2048-entry
// histogram stays in the first-level cache). Digits that are the same in every record cost neither a
// histogram nor a pass, so keys that use few bits sort in few passes. Stable, as LSD radix sort is:
// sorting by a minor key first and a major key second sorts by both.
//
// Long inputs (ParallelRecords and more) are cut into fixed blocks that count and scatter on a few
// threads, a pass at a time: each block's records go to the places its own histogram and the blocks
// before it leave for them, which is where one thread would put them, so the result is the same on any
// number of threads (a stable sort has only one result).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/mesh/parallel.h"

namespace mesh_sort {

constexpr std::size_t ParallelRecords = std::size_t{1} << 18;

// Sorts records by key(record) (an unsigned integer of up to 64 bits). scratch is resized to match;
// both are vectors of the same kind (a vector that leaves new records unset spares clearing scratch).
template <class Records, class Key>
void RadixSort(Records& records, Records& scratch, Key key) {
  using Record = typename Records::value_type;
  constexpr int DigitBits = 11;
  constexpr std::size_t Buckets = std::size_t{1} << DigitBits;
  using KeyType = decltype(key(records[0]));
  constexpr int Digits = (static_cast<int>(sizeof(KeyType)) * 8 + DigitBits - 1) / DigitBits;
  const std::size_t n = records.size();
  if (n < 2) return;
  const std::size_t blocks = mesh_parallel::RangeBlocks(n);
  constexpr std::size_t Block = mesh_parallel::RangeBlock;
  // Only digits in which some keys differ need a histogram and a pass.
  const std::uint64_t first = key(records[0]);
  std::vector<std::uint64_t> blockDiffering(blocks, 0);
  mesh_parallel::ForCheapRanges(n, [&](std::size_t begin, std::size_t end, std::size_t) {
    std::uint64_t d = 0;
    for (std::size_t i = begin; i < end; ++i) d |= static_cast<std::uint64_t>(key(records[i])) ^ first;
    blockDiffering[begin / Block] = d;
  });
  std::uint64_t differing = 0;
  for (std::uint64_t d : blockDiffering) differing |= d;
  int used[Digits];
  int usedCount = 0;
  for (int d = 0; d < Digits; ++d) {
    if ((differing >> (d * DigitBits)) & (Buckets - 1)) used[usedCount++] = d;
  }
  if (usedCount == 0) return;
  scratch.resize(n);
  auto digit = [&](const Record& r, int shift) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key(r)) >> shift) & (Buckets - 1));
  };
  if (n < ParallelRecords) {
    // One counting pass finds the histograms of every digit at once.
    std::vector<std::uint32_t> counts(Buckets * usedCount, 0);
    for (const Record& r : records) {
      const std::uint64_t k = key(r);
      for (int u = 0; u < usedCount; ++u) ++counts[u * Buckets + ((k >> (used[u] * DigitBits)) & (Buckets - 1))];
    }
    for (int u = 0; u < usedCount; ++u) {
      std::uint32_t* count = &counts[u * Buckets];
      std::uint32_t sum = 0;
      for (std::size_t b = 0; b < Buckets; ++b) {
        const std::uint32_t c = count[b];
        count[b] = sum;
        sum += c;
      }
      const int shift = used[u] * DigitBits;
      for (const Record& r : records) scratch[count[digit(r, shift)]++] = r;
      records.swap(scratch);
    }
    return;
  }
  // A block's histogram depends on which records the previous pass left in it, so each pass counts.
  std::vector<std::uint32_t> counts(Buckets * blocks);
  for (int u = 0; u < usedCount; ++u) {
    const int shift = used[u] * DigitBits;
    mesh_parallel::ForRanges(n, [&](std::size_t begin, std::size_t end, std::size_t) {
      std::uint32_t* count = &counts[begin / Block * Buckets];
      std::fill(count, count + Buckets, 0u);
      for (std::size_t i = begin; i < end; ++i) ++count[digit(records[i], shift)];
    });
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < Buckets; ++b) {
      for (std::size_t k = 0; k < blocks; ++k) {
        const std::uint32_t c = counts[k * Buckets + b];
        counts[k * Buckets + b] = sum;
        sum += c;
      }
    }
    mesh_parallel::ForRanges(n, [&](std::size_t begin, std::size_t end, std::size_t) {
      std::uint32_t* place = &counts[begin / Block * Buckets];
      for (std::size_t i = begin; i < end; ++i) scratch[place[digit(records[i], shift)]++] = records[i];
    });
    records.swap(scratch);
  }
}

}  // namespace mesh_sort

// Least-significant-digit radix sort of records by an unsigned key, 11 bits per pass (a 2048-entry
// histogram stays in the first-level cache). Digits that are the same in every record cost neither a
// histogram nor a pass, so keys that use few bits sort in few passes; one counting pass finds the
// histograms of all the others at once. Stable, as LSD radix sort is: sorting by a minor key first and a major key second sorts by both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mesh_sort {

// Sorts records by key(record) (an unsigned integer of up to 64 bits). scratch is resized to match.
template <class Record, class Key>
void RadixSort(std::vector<Record>& records, std::vector<Record>& scratch, Key key) {
  constexpr int DigitBits = 11;
  constexpr std::size_t Buckets = std::size_t{1} << DigitBits;
  using KeyType = decltype(key(records[0]));
  constexpr int Digits = (static_cast<int>(sizeof(KeyType)) * 8 + DigitBits - 1) / DigitBits;
  const std::size_t n = records.size();
  if (n < 2) return;
  // Only digits in which some keys differ need a histogram and a pass.
  const std::uint64_t first = key(records[0]);
  std::uint64_t differing = 0;
  for (const Record& r : records) differing |= static_cast<std::uint64_t>(key(r)) ^ first;
  int used[Digits];
  int usedCount = 0;
  for (int d = 0; d < Digits; ++d) {
    if ((differing >> (d * DigitBits)) & (Buckets - 1)) used[usedCount++] = d;
  }
  if (usedCount == 0) return;
  std::vector<std::uint32_t> counts(Buckets * usedCount, 0);
  for (const Record& r : records) {
    const std::uint64_t k = key(r);
    for (int u = 0; u < usedCount; ++u) ++counts[u * Buckets + ((k >> (used[u] * DigitBits)) & (Buckets - 1))];
  }
  scratch.resize(n);
  for (int u = 0; u < usedCount; ++u) {
    std::uint32_t* count = &counts[u * Buckets];
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < Buckets; ++b) {
      const std::uint32_t c = count[b];
      count[b] = sum;
      sum += c;
    }
    const int shift = used[u] * DigitBits;
    for (const Record& r : records) scratch[count[(static_cast<std::uint64_t>(key(r)) >> shift) & (Buckets - 1)]++] = r;
    records.swap(scratch);
  }
}

}  // namespace mesh_sort

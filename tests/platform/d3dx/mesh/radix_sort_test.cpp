// The radix sort is stable and sorts by the whole key, on one thread for short inputs and in blocks on
// several for long ones: its result is the one std::stable_sort gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/d3dx/mesh/radix_sort.h"

namespace {

struct Record {
  std::uint64_t key;
  std::uint32_t id;
};

TEST(RadixSort, MatchesAStableSort) {
  struct Case {
    std::size_t count;
    std::uint64_t mask;  // the key bits that vary
  };
  // Few distinct keys (long runs of equal keys), 30-bit keys, keys whose only varying bits lie high,
  // full 64-bit keys; each short and long.
  const std::size_t longer = mesh_sort::ParallelRecords + 1003;
  for (const Case& c : {Case{1000, 0x7}, Case{1000, 0x3FFFFFFF}, Case{longer, 0x7}, Case{longer, 0x3FFFFFFF},
                        Case{longer, 0xFFull << 40}, Case{longer, ~0ull}}) {
    std::mt19937_64 random(c.count ^ c.mask);
    std::vector<Record> records(c.count);
    for (std::uint32_t i = 0; i < c.count; ++i) records[i] = {random() & c.mask, i};
    std::vector<Record> expected = records;
    std::stable_sort(expected.begin(), expected.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
    std::vector<Record> scratch;
    mesh_sort::RadixSort(records, scratch, [](const Record& r) { return r.key; });
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      ASSERT_EQ(records[i].id, expected[i].id) << "at " << i << " of " << c.count << ", mask " << std::hex << c.mask;
    }
  }
}

}  // namespace

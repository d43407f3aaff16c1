// Running out of memory at any allocation of an enumeration: the enumeration ends with E_OUTOFMEMORY,
// what was already appended stays whole, and nothing leaks (the sanitizer build checks that).
// This executable replaces the global operator new so a test can make the n-th allocation fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "device/application_device_enumerator.h"
#include "platform/testing/direct3d/test_direct3d.h"
#include "tests/device/catalogue_text.h"
#include "tests/device/test_machines.h"

namespace {
// Allocations left before one fails; negative: never fail.
long allocationsLeft = -1;
long allocationsMade = 0;
}  // namespace

// GCC warns (wrongly) that the free below meets memory from new once it inlines these replacements.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (allocationsLeft == 0) throw std::bad_alloc();
  if (allocationsLeft > 0) --allocationsLeft;
  ++allocationsMade;
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

TestMachine ThreeAdapters() {
  TestMachine machine = Typical();
  for (UINT i = 1; i < 3; ++i) {
    TestAdapter adapter = machine.adapters[0];
    adapter.description = "Card " + std::to_string(i);
    adapter.deviceTypes = {Hal(i), Ref(i)};
    machine.adapters.push_back(adapter);
  }
  return machine;
}

TEST(EnumerationOutOfMemory, EveryAllocationFailureEndsCleanly) {
  auto* direct3D = new TestDirect3D(ThreeAdapters());
  std::string full;
  long needed = 0;
  {
    // The test Direct3D's query counters allocate on first use; run once so only the enumerator allocates.
    ApplicationDeviceEnumerator warmUp;
    ASSERT_EQ(warmUp.Enumerate(direct3D), S_OK);
  }
  {
    ApplicationDeviceEnumerator enumerator;
    allocationsMade = 0;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
    needed = allocationsMade;
    full = CatalogueText(enumerator.GetAdapters());
  }
  ASSERT_GT(needed, 20);

  for (long failAt = 0; failAt < needed; ++failAt) {
    SCOPED_TRACE("allocation " + std::to_string(failAt));
    ApplicationDeviceEnumerator enumerator;
    allocationsLeft = failAt;
    const HRESULT result = enumerator.Enumerate(direct3D);
    allocationsLeft = -1;
    ASSERT_EQ(result, E_OUTOFMEMORY);
    const std::string partial = CatalogueText(enumerator.GetAdapters());
    EXPECT_EQ(full.compare(0, partial.size(), partial), 0) << "only whole adapters were kept:\n" << partial;
    EXPECT_LT(partial.size(), full.size());
  }
  EXPECT_EQ(direct3D->Release(), 0u);
}

}  // namespace

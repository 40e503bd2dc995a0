// AddressSanitizer reports a read one byte past an engine heap block, or of a freed
// block, though both stay inside the heap's region (death tests: each report ends a
// child process). Sanitizer builds only.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/system/heap_poison.h"
#include "engine/system/memory_allocator.h"

namespace zeb2 {
namespace {

volatile uint8_t g_bySink = 0;

void ReadByte(const uint8_t* p) { g_bySink = *static_cast<const volatile uint8_t*>(p); }

TEST(MemoryAllocatorPoisonDeath, ReadsPastABlockOrOfAFreedBlockAreReported) {
  if (!heap_poison::kEnabled) GTEST_SKIP() << "the heaps poison their regions in sanitizer builds only";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<uint8_t> region(8192);
  CMemoryAllocator alloc;
  ASSERT_TRUE(alloc.Initialize(region.data(), region.size(), 4, 4, 16));
  // One size ends inside a sanitizer granule, the other on its boundary; both leave
  // slack in their 16-byte units and have a block in use behind them.
  for (size_t n : {size_t{100}, size_t{40}}) {
    SCOPED_TRACE(n);
    auto* p = static_cast<uint8_t*>(alloc.Alloc(n));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(alloc.Alloc(16), nullptr);
    ReadByte(p + n - 1);
    EXPECT_DEATH(ReadByte(p + n), "use-after-poison");
    alloc.Free(p);
    EXPECT_DEATH(ReadByte(p + n / 2), "use-after-poison");
  }
  alloc.Detach();
}

}  // namespace
}  // namespace zeb2

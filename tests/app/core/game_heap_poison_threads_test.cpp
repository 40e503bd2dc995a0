// AddressSanitizer reports a read one byte past a block heap block, or of a freed
// block, though both stay inside the heap's region (death tests: each report ends a
// child process). Sanitizer builds only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/core/game_heap.h"
#include "engine/system/heap_poison.h"

namespace {

volatile uint8_t g_byHeapSink = 0;

void ReadHeapByte(const uint8_t* p) { g_byHeapSink = *static_cast<const volatile uint8_t*>(p); }

TEST(GameHeapPoisonDeath, ReadsPastABlockOrOfAFreedBlockAreReported) {
  if (!zeb2::heap_poison::kEnabled) GTEST_SKIP() << "the heaps poison their regions in sanitizer builds only";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr size_t kRegionSize = 16384;
  std::unique_ptr<uint8_t, decltype(&std::free)> pRegion(static_cast<uint8_t*>(std::aligned_alloc(64, kRegionSize)),
                                                          &std::free);
  CGameHeap heap;
  ASSERT_TRUE(heap.LayRegion(pRegion.get(), kRegionSize));
  // One size ends inside a sanitizer granule, the other on its boundary; a block in
  // use follows each.
  for (size_t n : {size_t{100}, size_t{64}}) {
    SCOPED_TRACE(n);
    auto* p = static_cast<uint8_t*>(heap.AllocAligned(n, 16));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(heap.AllocAligned(16, 16), nullptr);
    ReadHeapByte(p + n - 1);
    EXPECT_DEATH(ReadHeapByte(p + n), "use-after-poison");
    heap.Free(p);
    EXPECT_DEATH(ReadHeapByte(p + n / 2), "use-after-poison");
  }
  ASSERT_TRUE(heap.ForgetRegion());
}

}  // namespace

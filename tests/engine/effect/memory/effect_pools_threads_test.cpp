// The buddy heap under two threads, and AddressSanitizer's report of reads of freed
// effect memory (death tests: each report ends a child process).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/effect/memory/effect_buddy_heap.h"
#include "engine/effect/memory/effect_node_pool.h"
#include "engine/system/heap_poison.h"
#include "tests/engine/effect/effect_heap_fixture.h"

namespace zeb2 {
namespace {

// Two effect workers share one heap: each takes and gives back 100,000 blocks of
// mixed orders, keeping a few at a time, and checks that nobody wrote into them.
TEST(EffectBuddyHeapThreads, TwoThreadsAllocateAndFreeAHundredThousandBlocksEach) {
  test::CReservationHeap heap(4 << 20);
  ASSERT_TRUE(heap.IsReady());
  S_EFFECT_BUDDY_BLOCK* pRoot = EffectBuddyCreate(heap.Get(), 1 << 20);
  ASSERT_NE(pRoot, nullptr);
  constexpr int kBlocks = 100000;
  constexpr int kKept = 8;
  // Each worker writes only to its own two counters, so they need no lock; the test reads them
  // after both joins.
  auto worker = [pRoot](uint8_t byFill, int* pnFailures, int* pnRefused) {
    S_EFFECT_BUDDY_BLOCK* apKept[kKept] = {};
    uint32_t adwOrder[kKept] = {};
    for (int i = 0; i < kBlocks; ++i) {
      // A slot comes round again after eight turns, so a block is held while both threads make
      // other allocations, then checked and freed.
      const int slot = i % kKept;
      if (apKept[slot]) {
        const auto* p = static_cast<const uint8_t*>(EffectBuddyPayload(apKept[slot]));
        const size_t n = (size_t{1} << adwOrder[slot]) - sizeof(S_EFFECT_BUDDY_BLOCK);
        // Samples the first byte and each 61st after it; in a 64-byte block that is the first byte
        // alone.
        for (size_t k = 0; k < n; k += 61) *pnFailures += p[k] != byFill;
        *pnFailures += !EffectBuddyFree(apKept[slot]);
      }
      // Orders run from 6 to 10, 64 bytes to 1 KiB. With fill 0xA5 (165) the first three turns
      // give 165 % 5 = 0, 172 % 5 = 2 and 179 % 5 = 4: orders 6, 8 and 10.
      adwOrder[slot] = 6 + static_cast<uint32_t>(i * 7 + byFill) % 5;
      apKept[slot] = EffectBuddyAlloc(pRoot, adwOrder[slot]);
      // The slot stays null after a refusal, so its next turn has nothing to check or free.
      if (!apKept[slot]) {
        ++*pnRefused;
        continue;
      }
      std::memset(EffectBuddyPayload(apKept[slot]), byFill, (size_t{1} << adwOrder[slot]) - sizeof(S_EFFECT_BUDDY_BLOCK));
    }
    // Up to eight blocks are still held when the loop ends; the root can merge back into one block
    // only once they are freed.
    for (S_EFFECT_BUDDY_BLOCK* p : apKept) {
      if (p) *pnFailures += !EffectBuddyFree(p);
    }
  };
  int nFailuresA = 0, nFailuresB = 0, nRefusedA = 0, nRefusedB = 0;
  // The fills differ, so a block handed to both workers shows the wrong byte to one of them.
  std::thread a(worker, uint8_t{0xA5}, &nFailuresA, &nRefusedA);
  std::thread b(worker, uint8_t{0x5A}, &nFailuresB, &nRefusedB);
  a.join();
  b.join();
  EXPECT_EQ(nFailuresA + nFailuresB, 0);
  // Sixteen live blocks can touch at most 16 of the heap's 1,024 pieces of 1 KiB, so a refusal
  // would point to blocks lost or not merged.
  EXPECT_EQ(nRefusedA + nRefusedB, 0) << "16 blocks of at most 1 KiB always fit";
  const S_EFFECT_BUDDY_BLOCK h = EffectBuddyReadHeader(pRoot);
  EXPECT_EQ(h.bySplitCount, 0);
  EXPECT_EQ(h.wFlags, kEffectBlockRoot);
  EffectBuddyDestroy(pRoot);
}

volatile uint8_t g_bySink = 0;
// The volatile read and the volatile sink keep the compiler from dropping a load whose value
// nobody uses.
void ReadByte(const void* p) { g_bySink = *static_cast<const volatile uint8_t*>(p); }

TEST(EffectPoolsPoisonDeath, ReadsOfFreedEffectMemoryAreReported) {
  if (!heap_poison::kEnabled) GTEST_SKIP() << "the pools poison their memory in sanitizer builds only";
  // In this style the child process runs the test again from its start up to the death statement,
  // so the setup above that statement has to be repeatable.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::CReservationHeap heap(1 << 20);
  ASSERT_TRUE(heap.IsReady());
  S_EFFECT_BUDDY_BLOCK* pRoot = EffectBuddyCreate(heap.Get(), 4096);
  ASSERT_NE(pRoot, nullptr);
  S_EFFECT_BUDDY_BLOCK* pBlock = EffectBuddyAlloc(pRoot, 8);
  // Keeps part of the heap in use, so pBlock is freed inside a living heap that does not become
  // one free block again.
  S_EFFECT_BUDDY_BLOCK* pKept = EffectBuddyAlloc(pRoot, 8);
  ASSERT_TRUE(pBlock && pKept);
  auto* pPayload = static_cast<uint8_t*>(EffectBuddyPayload(pBlock));
  // The same address is read before and after the free: this read must pass, which shows that the
  // later report comes from the free and not from a bad offset.
  ReadByte(pPayload + 100);
  EXPECT_DEATH(ReadByte(pPayload - 1), "use-after-poison") << "the block's header";
  ASSERT_TRUE(EffectBuddyFree(pBlock));
  EXPECT_DEATH(ReadByte(pPayload + 100), "use-after-poison");

  const S_EFFECT_NODE_DESC desc{32, 0};
  S_EFFECT_NODE_POOL* pPool = EffectNodePoolCreate(heap.Get(), &desc, 4);
  ASSERT_NE(pPool, nullptr);
  S_EFFECT_NODE* pNode = EffectNodeAlloc(pPool, nullptr);
  ASSERT_NE(pNode, nullptr);
  // Offset 20 lies inside the 32-byte node, so the read is allowed until the node is freed.
  ReadByte(reinterpret_cast<uint8_t*>(pNode) + 20);
  EffectNodeFree(pPool, pNode);
  EXPECT_DEATH(ReadByte(reinterpret_cast<uint8_t*>(pNode) + 20), "use-after-poison");
  EffectNodePoolsFree(pPool);
  ASSERT_TRUE(EffectBuddyFree(pKept));
  EffectBuddyDestroy(pRoot);
}

}  // namespace
}  // namespace zeb2

// What AddressSanitizer sees of the buddy heap and the node pools in sanitizer builds:
// of a block in use the bytes behind its header, of a pool its fields and the nodes in
// use; headers, free blocks and free nodes are poisoned. Skipped in other builds.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/effect/memory/effect_buddy_heap.h"
#include "engine/effect/memory/effect_node_pool.h"
#include "engine/system/heap_poison.h"
#include "tests/engine/effect/effect_heap_fixture.h"

namespace zeb2 {
namespace {

// Follows the poison over memory as blocks and nodes are taken and freed, comparing exact byte
// ranges after each step. EveryBytePoisoned asks about one byte at a time, so a single open byte
// in a range fails it. The tests pair it with a check that the caller's range is open, which
// catches poison that reaches too far as well as poison that stops short. The fixture skips the
// tests where poisoning is not built in, since their expectations could not hold there.
bool EveryBytePoisoned(const void* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!heap_poison::IsPoisoned(static_cast<const uint8_t*>(p) + i, 1)) return false;
  return true;
}

class EffectPoolsPoisonTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!heap_poison::kEnabled) GTEST_SKIP() << "the pools poison their memory in sanitizer builds only";
    ASSERT_TRUE(m_Heap.IsReady());
  }
  test::CReservationHeap m_Heap{1 << 20};
};

TEST_F(EffectPoolsPoisonTest, OnlyTheBytesOfABlockInUseAreTheCallers) {
  S_EFFECT_BUDDY_BLOCK* pRoot = EffectBuddyCreate(m_Heap.Get(), 1024);
  ASSERT_NE(pRoot, nullptr);
  auto* pBytes = reinterpret_cast<uint8_t*>(pRoot);
  EXPECT_TRUE(EveryBytePoisoned(pBytes, 1024)) << "a fresh heap is all free";
  // Order 8 is 256 bytes: the 1,024 split into 512 and 512, then the lower half into 256 and 256.
  // The lowest piece is handed out, so the block starts at the root's own address.
  S_EFFECT_BUDDY_BLOCK* pBlock = EffectBuddyAlloc(pRoot, 8);
  ASSERT_EQ(pBlock, pRoot);
  EXPECT_TRUE(EveryBytePoisoned(pBytes, 8)) << "the header";
  EXPECT_FALSE(heap_poison::IsPoisoned(pBytes + 8, 248)) << "the caller's bytes";
  EXPECT_TRUE(EveryBytePoisoned(pBytes + 256, 768)) << "the free buddies with their headers";
  S_EFFECT_BUDDY_BLOCK* pOther = EffectBuddyAlloc(pRoot, 9);
  ASSERT_EQ(reinterpret_cast<uint8_t*>(pOther), pBytes + 512);
  // The upper half starts at 512; behind its 8-byte header the caller has 520 to 1,023, which is
  // 504 bytes.
  EXPECT_FALSE(heap_poison::IsPoisoned(pBytes + 520, 504));
  ASSERT_TRUE(EffectBuddyFree(pBlock));
  // The range covers the freed 256 bytes and the free 256 beside them, so the header opened for
  // neither use nor merging may remain readable.
  EXPECT_TRUE(EveryBytePoisoned(pBytes, 512)) << "freed";
  ASSERT_TRUE(EffectBuddyFree(pOther));
  EXPECT_TRUE(EveryBytePoisoned(pBytes, 1024));
  EffectBuddyDestroy(pRoot);
}

TEST_F(EffectPoolsPoisonTest, FreeNodesAndTheBlockHeaderArePoisoned) {
  const S_EFFECT_NODE_DESC desc{32, 0};
  S_EFFECT_NODE_POOL* pPool = EffectNodePoolCreate(m_Heap.Get(), &desc, 4);
  ASSERT_NE(pPool, nullptr);
  EXPECT_TRUE(EveryBytePoisoned(&pPool->block, sizeof pPool->block));
  // The range starts at the first field behind the block header and ends where the pool's header
  // does, just before the nodes.
  EXPECT_FALSE(heap_poison::IsPoisoned(&pPool->wNodeCount, kEffectNodePoolHeaderSize - sizeof pPool->block));
  auto* pNodes = reinterpret_cast<uint8_t*>(EffectNodePoolFirstNode(pPool));
  EXPECT_TRUE(EveryBytePoisoned(pNodes, 4 * 32));
  S_EFFECT_NODE* pNode = EffectNodeAlloc(pPool, nullptr);
  ASSERT_EQ(reinterpret_cast<uint8_t*>(pNode), pNodes);
  EXPECT_FALSE(heap_poison::IsPoisoned(pNode, 32));
  // Taking one node opens its 32 bytes only; the other 96 of the 128 stay poisoned.
  EXPECT_TRUE(EveryBytePoisoned(pNodes + 32, 3 * 32));
  EffectNodeFree(pPool, pNode);
  EXPECT_TRUE(EveryBytePoisoned(pNodes, 4 * 32));
  EffectNodePoolsFree(pPool);
}

}  // namespace
}  // namespace zeb2

// Node pools: their size, the free and used lists, chains of pools, pools over a
// shared heap's blocks, and what goes back to whom.
#include "engine/effect/memory/effect_node_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/effect/memory/effect_buddy_heap.h"
#include "tests/engine/effect/effect_heap_fixture.h"

namespace zeb2 {
namespace {

// Takes node pools through their whole life on a fresh 1 MiB reservation heap: a pool is created
// from the allocator or laid out over a buddy block, hands out nodes from its free list, tracks
// them on a doubly linked used list and takes them back. The fixture records the heap's figures
// before a test and compares them afterwards, so each test must give back its pools and the buddy
// heap it made. Chains are linked by hand, and allocation then starts from the first pool.
uint8_t* NodeBytes(void* p) { return static_cast<uint8_t*>(p); }

// The used list from its head, newest first.
std::vector<S_EFFECT_NODE*> UsedList(S_EFFECT_NODE_POOL* pPool) {
  std::vector<S_EFFECT_NODE*> nodes;
  S_EFFECT_NODE* pPrev = nullptr;
  // The walk checks both directions at once: the head must have a null back link, and each later
  // node must point back to the one just visited. A mismatch is reported but does not stop the
  // walk.
  for (S_EFFECT_NODE* p = pPool->pUsedHead; p; p = p->pNext.get()) {
    EXPECT_EQ(p->pPrev.get(), pPrev) << "the back link";
    EXPECT_EQ(p->wState, kEffectNodeInUse);
    nodes.push_back(p);
    pPrev = p;
  }
  return nodes;
}

class EffectNodePoolTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Heap.IsReady());
    // Taken once the heap is ready and before a test allocates, so whatever a test leaves behind
    // shows up as a difference in TearDown.
    m_Baseline = m_Heap.Figures();
  }
  void TearDown() override { EXPECT_EQ(m_Heap.Figures(), m_Baseline) << "every pool given back"; }

  test::CReservationHeap m_Heap{1 << 20};
  test::CReservationHeap::SFigures m_Baseline{};
  // A pool keeps the address of its descriptor, not just the values, so the descriptor has to
  // outlive the pool. Of the second word only the low half, 0x1234, reaches a node's wWord1.
  const S_EFFECT_NODE_DESC m_Desc{48, 0xBEEF1234u};
};

TEST_F(EffectNodePoolTest, APoolHoldsItsNodesInAddressOrderBehindItsHeader) {
  S_EFFECT_NODE_POOL* pPool = EffectNodePoolCreate(m_Heap.Get(), &m_Desc, 10);
  ASSERT_NE(pPool, nullptr);
  const S_EFFECT_BUDDY_BLOCK block = EffectBuddyReadHeader(&pPool->block);
  EXPECT_EQ(block.byOrder, 10) << "at least 1 KiB";
  EXPECT_EQ(block.wFlags, kEffectBlockRoot | kEffectBlockInUse | kEffectBlockFreeHeap);
  // dwSize counts 480 bytes of nodes plus the header, not the full 1 KiB of the block, which is
  // why the pool holds exactly 10 nodes although the block has room left.
  EXPECT_EQ(block.dwSize, 48u * 10 + kEffectNodePoolHeaderSize) << "the bytes it has";
  EXPECT_EQ(EffectBuddyFindHeader(&pPool->block)->dwLockFlag, 0u) << "pools take no lock";
  EXPECT_EQ(pPool->wNodeCount, 10);
  EXPECT_EQ(pPool->wInUse, 0);
  EXPECT_EQ(pPool->pDescriptor, &m_Desc);
  EXPECT_EQ(pPool->pUsedHead, nullptr);
  EXPECT_EQ(pPool->pFreeHead, EffectNodePoolFirstNode(pPool));

  std::vector<S_EFFECT_NODE*> taken;
  for (int i = 0; i < 10; ++i) {
    S_EFFECT_NODE_POOL* pFrom = nullptr;
    S_EFFECT_NODE* pNode = EffectNodeAlloc(pPool, &pFrom);
    ASSERT_NE(pNode, nullptr);
    EXPECT_EQ(pFrom, pPool);
    EXPECT_EQ(NodeBytes(pNode), NodeBytes(EffectNodePoolFirstNode(pPool)) + 48 * i) << "address order";
    EXPECT_EQ(pNode->dwSize, 48u);
    EXPECT_EQ(pNode->wWord1, 0x1234) << "the descriptor's second word, low half";
    EXPECT_EQ(pNode->wState, kEffectNodeInUse);
    taken.push_back(pNode);
  }
  EXPECT_EQ(pPool->wInUse, 10);
  EXPECT_EQ(EffectNodeAlloc(pPool, nullptr), nullptr) << "full";
  EXPECT_EQ(UsedList(pPool), (std::vector<S_EFFECT_NODE*>{taken.rbegin(), taken.rend()})) << "newest first";

  // Out of the middle, the head and the tail of the used list.
  EffectNodeFree(pPool, taken[4]);
  EffectNodeFree(pPool, taken[9]);
  EffectNodeFree(pPool, taken[0]);
  EXPECT_EQ(pPool->wInUse, 7);
  // The list ran from taken[9] down to taken[0]; removing 4, 9 and 0 must leave the others in
  // their order, with the links joined across each gap.
  EXPECT_EQ(UsedList(pPool), (std::vector<S_EFFECT_NODE*>{taken[8], taken[7], taken[6], taken[5], taken[3],
                                                           taken[2], taken[1]}));
  EXPECT_EQ(pPool->pFreeHead, taken[0]) << "freed nodes go to the head of the free list";
  EffectNodeFree(pPool, taken[0]);  // a second free is refused
  EXPECT_EQ(pPool->wInUse, 7);
  // The free list is last in, first out: frees of 4, 9 and 0 come back as 0, 9 and 4. Had the
  // refused second free linked taken[0] again, the pool would hand out the same node twice.
  EXPECT_EQ(EffectNodeAlloc(pPool, nullptr), taken[0]);
  EXPECT_EQ(EffectNodeAlloc(pPool, nullptr), taken[9]);
  EXPECT_EQ(EffectNodeAlloc(pPool, nullptr), taken[4]);
  EXPECT_EQ(EffectNodeAlloc(pPool, nullptr), nullptr);

  // All ten nodes are in use here. The reset takes them back without single frees and rebuilds the
  // free list by address, dropping the order that earlier frees had left.
  EffectNodePoolsReset(pPool);
  EXPECT_EQ(pPool->wInUse, 0);
  EXPECT_EQ(pPool->pUsedHead, nullptr);
  EXPECT_EQ(EffectNodeAlloc(pPool, nullptr), taken[0]) << "address order again";
  EffectNodePoolsFree(pPool);
}

TEST_F(EffectNodePoolTest, AllocationWalksTheChainPastFullAndEmptyPools) {
  S_EFFECT_NODE_POOL* pEmpty = EffectNodePoolCreate(m_Heap.Get(), &m_Desc, 0);
  S_EFFECT_NODE_POOL* pOne = EffectNodePoolCreate(m_Heap.Get(), &m_Desc, 1);
  S_EFFECT_NODE_POOL* pTwo = EffectNodePoolCreate(m_Heap.Get(), &m_Desc, 2);
  ASSERT_TRUE(pEmpty && pOne && pTwo);
  EXPECT_EQ(pEmpty->wNodeCount, 0) << "no room for a node";
  EXPECT_EQ(pEmpty->pFreeHead, nullptr);
  // Both directions are set, because allocation and reset go forward from the pool they are given,
  // while unlinking also has to mend the back pointer of the following pool.
  pEmpty->pNextPool = pOne;
  pOne->pPrevPool = pEmpty;
  pOne->pNextPool = pTwo;
  pTwo->pPrevPool = pOne;

  S_EFFECT_NODE_POOL* pFrom = nullptr;
  // The chain has room for 0 + 1 + 2 nodes, so three calls succeed: the first is served by pOne,
  // the next two by pTwo. pFrom names the owner, which the caller needs to free the node.
  S_EFFECT_NODE* a = EffectNodeAlloc(pEmpty, &pFrom);
  EXPECT_EQ(pFrom, pOne);
  S_EFFECT_NODE* b = EffectNodeAlloc(pEmpty, &pFrom);
  EXPECT_EQ(pFrom, pTwo);
  S_EFFECT_NODE* c = EffectNodeAlloc(pEmpty, &pFrom);
  EXPECT_EQ(pFrom, pTwo);
  ASSERT_TRUE(a && b && c);
  // Cleared first, or the pTwo left by the last success would hide what a failed call reports.
  pFrom = nullptr;
  EXPECT_EQ(EffectNodeAlloc(pEmpty, &pFrom), nullptr) << "every pool full";
  EXPECT_EQ(pFrom, nullptr);

  EffectNodeFree(pTwo, b);
  EXPECT_EQ(EffectNodeAlloc(pEmpty, &pFrom), b);

  // Unlinking the middle pool joins its neighbours.
  EffectNodePoolUnlink(pOne);
  EXPECT_EQ(pEmpty->pNextPool, pTwo);
  EXPECT_EQ(pTwo->pPrevPool, pEmpty);
  EXPECT_EQ(pOne->pNextPool, nullptr);
  EXPECT_EQ(pOne->pPrevPool, nullptr);
  // Resetting from pEmpty now reaches pTwo directly. pOne still counts its node, which shows that
  // the unlink really took it out of the walk.
  EffectNodePoolsReset(pEmpty);
  EXPECT_EQ(pTwo->wInUse, 0);
  EXPECT_EQ(pOne->wInUse, 1) << "no longer in the chain";
  EffectNodePoolsFree(pOne);
  // One call gives back both pEmpty and the linked pTwo; pOne needed its own call because it had
  // left the chain.
  EffectNodePoolsFree(pEmpty);
}

TEST_F(EffectNodePoolTest, APoolOverASharedHeapBlockGoesBackToThatHeap) {
  S_EFFECT_BUDDY_BLOCK* pRoot = EffectBuddyCreate(m_Heap.Get(), 1 << 14);
  ASSERT_NE(pRoot, nullptr);
  const S_EFFECT_NODE_DESC desc{64, 0};
  const uint32_t dwOrder = EffectNodePoolOrder(desc.dwNodeSize, 20);
  // 20 x 64 is 1,280 bytes, already more than 1 KiB, so the order rises to 11. One node of 16
  // bytes still gets order 10, the smallest used for a pool.
  EXPECT_EQ(dwOrder, 11u) << "20 x 64 + the header needs 2 KiB";
  EXPECT_EQ(EffectNodePoolOrder(16, 1), 10u);
  // 0x10000 x 0x10000 is 2^32, which would wrap to 0 in 32 bits and look like a tiny pool. Order 0
  // is the answer for a size that cannot be served.
  EXPECT_EQ(EffectNodePoolOrder(0x10000, 0x10000), 0u) << "beyond 2^30";

  S_EFFECT_BUDDY_BLOCK* pBlock = EffectBuddyAlloc(pRoot, dwOrder);
  ASSERT_NE(pBlock, nullptr);
  S_EFFECT_NODE_POOL* pPool = EffectNodePoolLayOut(pBlock, &desc);
  ASSERT_NE(pPool, nullptr);
  // Unlike a created pool, one laid out over a block takes its node count from the block's full
  // size, so it can hold more than the 20 nodes the order was worked out for.
  EXPECT_EQ(pPool->wNodeCount, (2048 - kEffectNodePoolHeaderSize) / 64) << "as many as the block holds";
  EXPECT_NE(EffectNodeAlloc(pPool, nullptr), nullptr);
  // Read while the root still holds its 16 KiB from the allocator. Freeing the pool, even with a
  // node in use, must return the block to the buddy heap and leave these figures alone.
  const auto before = m_Heap.Figures();
  EffectNodePoolsFree(pPool);
  EXPECT_EQ(m_Heap.Figures(), before) << "nothing back to the allocator";
  EXPECT_EQ(EffectBuddyReadHeader(pRoot).bySplitCount, 0) << "the heap whole again";
  EffectBuddyDestroy(pRoot);
}

TEST_F(EffectNodePoolTest, DescriptorsAndMemoryAPoolCannotUseAreRefused) {
  // A node needs 16 bytes for its size, two 16-bit words and two 32-bit links, so 12 is too few;
  // 18 has the room but is not a multiple of 4.
  const S_EFFECT_NODE_DESC tooSmall{12, 0};
  const S_EFFECT_NODE_DESC unaligned{18, 0};
  EXPECT_EQ(EffectNodePoolCreate(m_Heap.Get(), &tooSmall, 4), nullptr);
  EXPECT_EQ(EffectNodePoolCreate(m_Heap.Get(), &unaligned, 4), nullptr);
  EXPECT_EQ(EffectNodePoolCreate(m_Heap.Get(), nullptr, 4), nullptr);
  EXPECT_EQ(EffectNodePoolCreate(nullptr, &m_Desc, 4), nullptr);
  // 48 x 0x7FFFFFFF is about 103 billion bytes. In 32 bits the sum with the header would wrap to
  // the header size less 48, a request that would wrongly fit.
  EXPECT_EQ(EffectNodePoolCreate(m_Heap.Get(), &m_Desc, 0x7FFFFFFF), nullptr) << "beyond any heap";
  // Memory outside the reservation cannot hold 32-bit node links.
  std::vector<uint8_t> region(1 << 14);
  CMemoryAllocator outside;
  ASSERT_TRUE(outside.Initialize(region.data(), region.size(), 4, 4, 16));
  EXPECT_EQ(EffectNodePoolCreate(&outside, &m_Desc, 4), nullptr);
  // A refused pool must not leave a block behind in the allocator it was asked to use.
  EXPECT_EQ(outside.CountBlocks(), 0);
  outside.Detach();
}

}  // namespace
}  // namespace zeb2

// Node pools keep their free list lazily: a pool's nodes stay out of memory until
// particles use them, nodes come out in the order a free list written up front gives,
// and the nodes a pool has not handed out are never taken back as in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/effect/memory/effect_buddy_heap.h"
#include "engine/effect/memory/effect_node_pool.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tests/support/resident_pages.h"

namespace zeb2 {
namespace {

size_t ResidentPages(const void* p, size_t nSize) {
  const int nResident = test_support::CountResidentPages(p, nSize);
  EXPECT_GE(nResident, 0);
  return static_cast<size_t>(std::max(nResident, 0));
}

S_EFFECT_NODE* NodeAt(S_EFFECT_NODE_POOL* pPool, uint32_t i) {
  return reinterpret_cast<S_EFFECT_NODE*>(reinterpret_cast<uint8_t*>(EffectNodePoolFirstNode(pPool)) +
                                          size_t{i} * pPool->pDescriptor->dwNodeSize);
}

// A pool's free list written in full at every lay-out: each node's next link in
// place, freed nodes pushed at the head.
class CWrittenFreeList {
 public:
  explicit CWrittenFreeList(uint32_t dwCount) : m_dwCount(dwCount) { Reset(); }
  void Reset() {
    m_Free.clear();
    for (uint32_t i = 0; i < m_dwCount; ++i) m_Free.push_back(i);
    m_InUse.assign(m_dwCount, false);
  }
  bool HasFree() const { return !m_Free.empty(); }
  uint32_t Head() const { return m_Free.front(); }
  uint32_t Alloc() {
    const uint32_t i = m_Free.front();
    m_Free.pop_front();
    m_InUse[i] = true;
    return i;
  }
  void Free(uint32_t i) {
    if (!m_InUse[i]) return;  // refused
    m_InUse[i] = false;
    m_Free.push_front(i);
  }
  bool InUse(uint32_t i) const { return m_InUse[i]; }
  uint32_t InUseCount() const { return static_cast<uint32_t>(std::count(m_InUse.begin(), m_InUse.end(), true)); }

 private:
  uint32_t m_dwCount;
  std::deque<uint32_t> m_Free;
  std::vector<bool> m_InUse;
};

class EffectNodePoolLazyTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_Heap.IsReady()); }

  test::CReservationHeap m_Heap{8 << 20};
};

TEST_F(EffectNodePoolLazyTest, AFreshPoolLeavesItsNodesUntouchedUntilTheyAreHandedOut) {
  const S_EFFECT_NODE_DESC desc{256, 0xABCD0042u};
  constexpr uint32_t kCount = 8000;  // 2 MB of nodes
  S_EFFECT_NODE_POOL* pPool = EffectNodePoolCreate(m_Heap.Get(), &desc, kCount);
  ASSERT_NE(pPool, nullptr);
  ASSERT_EQ(pPool->wNodeCount, kCount);
  const uint8_t* pNodes = reinterpret_cast<uint8_t*>(EffectNodePoolFirstNode(pPool));
  const size_t nNodeBytes = size_t{kCount} * desc.dwNodeSize;
  // The first page holds the pool fields, the last one the heap's header of the block
  // behind the pool.
  EXPECT_LE(ResidentPages(pNodes, nNodeBytes), 2u) << "the pages the heap writes at the pool's ends only";

  // Handing out 40 nodes touches the pages those nodes lie on, and no others.
  std::vector<S_EFFECT_NODE*> taken;
  for (int i = 0; i < 40; ++i) taken.push_back(EffectNodeAlloc(pPool, nullptr));
  ASSERT_EQ(taken.back(), NodeAt(pPool, 39));
  EXPECT_EQ(taken.back()->dwSize, 256u);
  EXPECT_EQ(taken.back()->wWord1, 0x0042);
  const size_t nUsedPages = ResidentPages(pNodes, 40 * desc.dwNodeSize);
  EXPECT_GE(nUsedPages, 2u);
  EXPECT_LE(ResidentPages(pNodes, nNodeBytes), nUsedPages + 1);

  // A reset and a second round over the same nodes touch nothing new.
  for (S_EFFECT_NODE* pNode : taken) EffectNodeFree(pPool, pNode);
  EffectNodePoolsReset(pPool);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(EffectNodeAlloc(pPool, nullptr), taken[i]);
  EXPECT_LE(ResidentPages(pNodes, nNodeBytes), nUsedPages + 1);
  EffectNodePoolsFree(pPool);
}

TEST_F(EffectNodePoolLazyTest, ABlockOfASharedHeapIsLaidOutWithoutTouchingItsNodes) {
  S_EFFECT_BUDDY_BLOCK* pRoot = EffectBuddyCreate(m_Heap.Get(), 1 << 22);
  ASSERT_NE(pRoot, nullptr);
  const S_EFFECT_NODE_DESC desc{512, 0};
  S_EFFECT_BUDDY_BLOCK* pBlock = EffectBuddyAlloc(pRoot, 21);
  ASSERT_NE(pBlock, nullptr);
  S_EFFECT_NODE_POOL* pPool = EffectNodePoolLayOut(pBlock, &desc);
  ASSERT_NE(pPool, nullptr);
  EXPECT_EQ(pPool->wNodeCount, ((1u << 21) - kEffectNodePoolHeaderSize) / 512);
  EXPECT_LE(ResidentPages(EffectNodePoolFirstNode(pPool), size_t{pPool->wNodeCount} * 512), 1u)
      << "the page of the pool fields only";
  EffectNodePoolsFree(pPool);
  EffectBuddyDestroy(pRoot);
}

// Seeded runs of takes, gives and resets over a chain of three pools: every node, the
// free heads and the counts are those of free lists written in full.
TEST_F(EffectNodePoolLazyTest, NodesComeOutInTheOrderOfAFreeListWrittenInFull) {
  const S_EFFECT_NODE_DESC desc{48, 0x5555u};
  const uint32_t kCounts[3] = {5, 1, 9};
  for (uint32_t dwSeed : {1u, 7u, 1234u, 99991u}) {
    SCOPED_TRACE(dwSeed);
    S_EFFECT_NODE_POOL* apPool[3] = {};
    std::vector<CWrittenFreeList> models;
    for (int p = 0; p < 3; ++p) {
      apPool[p] = EffectNodePoolCreate(m_Heap.Get(), &desc, kCounts[p]);
      ASSERT_NE(apPool[p], nullptr);
      models.emplace_back(kCounts[p]);
      if (p > 0) {
        apPool[p - 1]->pNextPool = apPool[p];
        apPool[p]->pPrevPool = apPool[p - 1];
      }
    }
    uint32_t dwState = dwSeed;
    auto next = [&dwState](uint32_t n) {
      dwState = dwState * 1664525u + 1013904223u;
      return (dwState >> 8) % n;
    };
    for (int step = 0; step < 3000; ++step) {
      const uint32_t dwAction = next(100);
      if (dwAction < 55) {
        S_EFFECT_NODE_POOL* pFrom = nullptr;
        S_EFFECT_NODE* pNode = EffectNodeAlloc(apPool[0], &pFrom);
        int p = 0;
        while (p < 3 && !models[p].HasFree()) ++p;
        if (p == 3) {
          ASSERT_EQ(pNode, nullptr) << "step " << step;
          continue;
        }
        ASSERT_EQ(pFrom, apPool[p]) << "step " << step;
        ASSERT_EQ(pNode, NodeAt(apPool[p], models[p].Alloc())) << "step " << step;
        EXPECT_EQ(pNode->wState, kEffectNodeInUse);
        EXPECT_EQ(pNode->dwSize, 48u);
      } else if (dwAction < 97) {
        // Any node, in use or not: a node not in use is refused.
        const uint32_t p = next(3);
        const uint32_t i = next(kCounts[p]);
        EffectNodeFree(apPool[p], NodeAt(apPool[p], i));
        models[p].Free(i);
      } else {
        const uint32_t p = next(3);
        EffectNodePoolsReset(apPool[p]);
        for (uint32_t q = p; q < 3; ++q) models[q].Reset();
      }
      for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(apPool[p]->wInUse, models[p].InUseCount()) << "step " << step << " pool " << p;
        ASSERT_EQ(apPool[p]->pFreeHead, models[p].HasFree() ? NodeAt(apPool[p], models[p].Head()) : nullptr)
            << "step " << step << " pool " << p;
      }
    }
    EffectNodePoolsFree(apPool[0]);
  }
}

TEST_F(EffectNodePoolLazyTest, NodesNotHandedOutSinceALayOutOrResetAreNotTakenBackAsInUse) {
  const S_EFFECT_NODE_DESC desc{64, 0};
  S_EFFECT_NODE_POOL* pPool = EffectNodePoolCreate(m_Heap.Get(), &desc, 6);
  ASSERT_NE(pPool, nullptr);
  S_EFFECT_NODE* a = EffectNodeAlloc(pPool, nullptr);
  S_EFFECT_NODE* b = EffectNodeAlloc(pPool, nullptr);
  ASSERT_TRUE(a && b);
  EffectNodeFree(pPool, NodeAt(pPool, 4));  // never handed out
  EXPECT_EQ(pPool->wInUse, 2);
  EXPECT_EQ(pPool->pFreeHead, NodeAt(pPool, 2));

  // After a reset the nodes that were in use are free again.
  EffectNodePoolsReset(pPool);
  EffectNodeFree(pPool, b);
  EXPECT_EQ(pPool->wInUse, 0);
  EXPECT_EQ(pPool->pFreeHead, a);
  EXPECT_EQ(EffectNodeAlloc(pPool, nullptr), a);
  EXPECT_EQ(EffectNodeAlloc(pPool, nullptr), b);
  EffectNodePoolsFree(pPool);
}

// A node's first use is reported once per lay-out: a reset keeps the count, and a pool
// marked used reports none.
TEST_F(EffectNodePoolLazyTest, FirstUsesAreReportedOncePerLayOut) {
  const S_EFFECT_NODE_DESC desc{32, 0};
  S_EFFECT_NODE_POOL* pPool = EffectNodePoolCreate(m_Heap.Get(), &desc, 4);
  ASSERT_NE(pPool, nullptr);
  auto take = [&] {
    bool bFirst = false;
    EXPECT_NE(EffectNodeAlloc(pPool, nullptr, &bFirst), nullptr);
    return bFirst;
  };
  EXPECT_TRUE(take());
  EXPECT_TRUE(take());
  EffectNodeFree(pPool, NodeAt(pPool, 0));
  EXPECT_FALSE(take()) << "node 0 again";
  EXPECT_TRUE(take()) << "node 2";
  EffectNodePoolsReset(pPool);
  EXPECT_FALSE(take());
  EXPECT_FALSE(take());
  EXPECT_FALSE(take());
  EXPECT_TRUE(take()) << "node 3, never used before";
  EffectNodePoolsReset(pPool);
  EffectNodePoolMarkUsed(pPool);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(take());
  EffectNodePoolsFree(pPool);
}

}  // namespace
}  // namespace zeb2

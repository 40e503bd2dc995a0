// The buddy heap: sizes, splitting and merging, refusals, and a long random run checked
// against a model of which bytes are whose.
#include "engine/effect/memory/effect_buddy_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "tests/engine/effect/effect_heap_fixture.h"

namespace zeb2 {
namespace {

uint8_t* BlockBytes(S_EFFECT_BUDDY_BLOCK* p) { return reinterpret_cast<uint8_t*>(p); }
// The offset counts bytes from the given block, not blocks, so At(pRoot, 256) is the header 256
// bytes into the root.
S_EFFECT_BUDDY_BLOCK* At(S_EFFECT_BUDDY_BLOCK* p, size_t n) { return reinterpret_cast<S_EFFECT_BUDDY_BLOCK*>(BlockBytes(p) + n); }

// The fixture notes the backing heap's figures before each test and compares them afterwards. A
// test must therefore destroy every root it creates, or TearDown fails even when its own checks
// passed.
class EffectBuddyHeapTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Heap.IsReady());
    m_Baseline = m_Heap.Figures();
  }
  void TearDown() override { EXPECT_EQ(m_Heap.Figures(), m_Baseline) << "every heap given back"; }

  test::CReservationHeap m_Heap{4 << 20};
  test::CReservationHeap::SFigures m_Baseline{};
};

// Sizes round up to a power of two with a floor of 1024: 1025 becomes 2048 (order 11) and 5000
// becomes 8192 (order 13), while an exact power such as 0x100000 keeps its own order 20. The size
// counts the whole root block, with its block header inside it.
TEST_F(EffectBuddyHeapTest, TheRootIsTheSmallestPowerOfTwoOfAtLeast1024) {
  struct SCase {
    uint32_t dwSize, dwOrder;
  } const cases[] = {{0, 10}, {1, 10}, {1000, 10}, {1024, 10}, {1025, 11}, {5000, 13}, {0x100000, 20}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.dwSize);
    S_EFFECT_BUDDY_BLOCK* pRoot = EffectBuddyCreate(m_Heap.Get(), c.dwSize);
    ASSERT_NE(pRoot, nullptr);
    const S_EFFECT_BUDDY_BLOCK h = EffectBuddyReadHeader(pRoot);
    EXPECT_EQ(h.byOrder, c.dwOrder);
    EXPECT_EQ(h.bySplitCount, 0);
    EXPECT_EQ(h.wFlags, kEffectBlockRoot);
    EXPECT_EQ(h.dwSize, 1u << c.dwOrder);
    S_EFFECT_HEAP_HEADER* pHeader = EffectBuddyFindHeader(pRoot);
    // The heap header lies directly in front of the root block, outside the power-of-two size, and
    // it remembers the allocator the memory came from.
    ASSERT_EQ(reinterpret_cast<uint8_t*>(pHeader), BlockBytes(pRoot) - kEffectHeapHeaderSize);
    EXPECT_EQ(pHeader->pAllocator, m_Heap.Get());
    EXPECT_EQ(pHeader->dwLockFlag, 1u);
    EXPECT_GE(m_Heap.Figures().dwUsed, m_Baseline.dwUsed + kEffectHeapHeaderSize + (1u << c.dwOrder));
    // Destroying the root in each round keeps the lower bound above meaningful; roots left from
    // earlier rounds would already satisfy it.
    EffectBuddyDestroy(pRoot);
  }
  EXPECT_EQ(EffectBuddyCreate(m_Heap.Get(), 0x40000001u), nullptr) << "above 2^30";
  EXPECT_EQ(EffectBuddyCreate(nullptr, 1000), nullptr);
  // 5000 rounds up to 8192, more than this heap's whole 4096.
  test::CReservationHeap small(4096);
  EXPECT_EQ(EffectBuddyCreate(small.Get(), 5000), nullptr) << "no room";
}

TEST_F(EffectBuddyHeapTest, Order8FromAFreshOrder10RootSplitsTwiceAndMergesBack) {
  S_EFFECT_BUDDY_BLOCK* pRoot = EffectBuddyCreate(m_Heap.Get(), 1000);
  ASSERT_NE(pRoot, nullptr);
  // The root has 1024 bytes. Reaching order 8 takes two halvings: the first leaves a free buddy of
  // 512 at offset 512, the second one of 256 at offset 256. The lower half is kept each time, so
  // the block handed out starts at the root itself.
  S_EFFECT_BUDDY_BLOCK* pBlock = EffectBuddyAlloc(pRoot, 8);
  EXPECT_EQ(pBlock, pRoot) << "the root's own part";
  S_EFFECT_BUDDY_BLOCK h = EffectBuddyReadHeader(pRoot);
  EXPECT_EQ(h.bySplitCount, 2);
  // The root flag survives the allocation, so the same header serves as both the heap's root and a
  // block in use.
  EXPECT_EQ(h.wFlags, kEffectBlockRoot | kEffectBlockInUse);
  const S_EFFECT_BUDDY_BLOCK b9 = EffectBuddyReadHeader(At(pRoot, 512));
  const S_EFFECT_BUDDY_BLOCK b8 = EffectBuddyReadHeader(At(pRoot, 256));
  EXPECT_EQ(b9.byOrder, 9);
  EXPECT_EQ(b9.dwSize, 512u);
  EXPECT_EQ(b9.wFlags, 0);
  EXPECT_EQ(b8.byOrder, 8);
  EXPECT_EQ(b8.dwSize, 256u);
  EXPECT_EQ(b8.bySplitCount, 0);
  // The caller's bytes: behind the header up to 256.
  std::memset(EffectBuddyPayload(pBlock), 0x5A, 256 - sizeof(S_EFFECT_BUDDY_BLOCK));
  EXPECT_EQ(EffectBuddyReadHeader(At(pRoot, 256)).byOrder, 8) << "the buddy's header untouched";

  // Three more of order 8: the buddy of order 8, then the order-9 buddy split in two.
  S_EFFECT_BUDDY_BLOCK* p2 = EffectBuddyAlloc(pRoot, 8);
  S_EFFECT_BUDDY_BLOCK* p3 = EffectBuddyAlloc(pRoot, 8);
  S_EFFECT_BUDDY_BLOCK* p4 = EffectBuddyAlloc(pRoot, 8);
  EXPECT_EQ(p2, At(pRoot, 256));
  EXPECT_EQ(p3, At(pRoot, 512));
  EXPECT_EQ(p4, At(pRoot, 768));
  // Four blocks of 256 bytes fill all 1024, so even the smallest order finds no room.
  EXPECT_EQ(EffectBuddyAlloc(pRoot, 8), nullptr) << "full";
  EXPECT_EQ(EffectBuddyAlloc(pRoot, 4), nullptr);
  EXPECT_EQ(EffectBuddyFindHeader(p4), EffectBuddyFindHeader(pRoot));

  // p3's buddy p4 is still in use, so this free merges nothing.
  EXPECT_TRUE(EffectBuddyFree(p3));
  EXPECT_TRUE(EffectBuddyFree(pBlock));
  EXPECT_EQ(EffectBuddyReadHeader(pRoot).bySplitCount, 2) << "its last buddy is still in use";
  // With p2 free, the halves at 0 and 256 join into 512 bytes and the root's split count drops
  // from 2 to 1. It stops there because the upper 512 is still split, with p4 in use.
  EXPECT_TRUE(EffectBuddyFree(p2));
  EXPECT_EQ(EffectBuddyReadHeader(pRoot).bySplitCount, 1);
  // This last free cascades: p4 joins p3 into the upper 512, which then joins the lower 512 into
  // the full root.
  EXPECT_TRUE(EffectBuddyFree(p4));
  h = EffectBuddyReadHeader(pRoot);
  EXPECT_EQ(h.bySplitCount, 0) << "merged upward into the root";
  EXPECT_EQ(h.wFlags, kEffectBlockRoot);
  EXPECT_EQ(EffectBuddyAlloc(pRoot, 10), pRoot) << "the whole heap again";
  EXPECT_TRUE(EffectBuddyFree(pRoot));
  EffectBuddyDestroy(pRoot);
}

TEST_F(EffectBuddyHeapTest, RefusalsSayWhyAndChangeNothing) {
  S_EFFECT_BUDDY_BLOCK* pRoot = EffectBuddyCreate(m_Heap.Get(), 4096);
  ASSERT_NE(pRoot, nullptr);
  // 4096 is order 12, so 13 asks for twice the heap.
  EXPECT_EQ(EffectBuddyAlloc(pRoot, 13), nullptr) << "above the heap's order";
  EXPECT_EQ(EffectBuddyAlloc(pRoot, 3), nullptr) << "too small to hold its header";
  EXPECT_EQ(EffectBuddyAlloc(nullptr, 8), nullptr);
  EXPECT_EQ(EffectBuddyReadHeader(pRoot).bySplitCount, 0);
  EXPECT_FALSE(EffectBuddyFree(pRoot)) << "not in use";

  // Order 9 splits the order 12 root three times and the free merges it back. The second free then
  // meets a header without the in-use flag and is refused.
  S_EFFECT_BUDDY_BLOCK* pBlock = EffectBuddyAlloc(pRoot, 9);
  ASSERT_NE(pBlock, nullptr);
  EXPECT_TRUE(EffectBuddyFree(pBlock));
  EXPECT_FALSE(EffectBuddyFree(pBlock)) << "a second free";
  EXPECT_FALSE(EffectBuddyFree(nullptr));

  // Blocks that never came from a heap: headers that lead nowhere.
  alignas(16) uint8_t abyForeign[4096] = {};
  // With neither a root flag nor a size, this header gives the search no heap to reach, so it ends
  // with null.
  auto* pZero = reinterpret_cast<S_EFFECT_BUDDY_BLOCK*>(abyForeign + 2048);
  EXPECT_EQ(EffectBuddyFindHeader(pZero), nullptr) << "a zero header";
  EXPECT_FALSE(EffectBuddyFree(pZero));
  // A chain whose parent is not larger than its child.
  auto* pChild = reinterpret_cast<S_EFFECT_BUDDY_BLOCK*>(abyForeign + 1024);
  *pChild = {8, 0, kEffectBlockInUse, 256};
  *reinterpret_cast<S_EFFECT_BUDDY_BLOCK*>(abyForeign + 1024 - 256) = {8, 1, 0, 256};
  // The child at 1024 is 256 bytes long, so its supposed parent lies at 768. That one also has
  // order 8, and a block split off must come from a larger one. Stopping here keeps the search
  // from walking on through foreign memory.
  EXPECT_EQ(EffectBuddyFindHeader(pChild), nullptr);
  EXPECT_FALSE(EffectBuddyFree(pChild));
  EXPECT_EQ(EffectBuddyAlloc(pChild, 4), nullptr);
  // An order no heap has.
  *pChild = {31, 0, kEffectBlockRoot | kEffectBlockInUse, 256};
  // The root flag alone is not enough: the order must also be one a heap can have, and creation
  // refuses sizes above 2^30.
  EXPECT_EQ(EffectBuddyFindHeader(pChild), nullptr);
  EffectBuddyDestroy(pRoot);
}

// Random orders allocated and freed in random order; the live blocks never overlap,
// each keeps the pattern written into it, and the heap is whole again at the end.
TEST_F(EffectBuddyHeapTest, ARandomRunKeepsBlocksApartAndEndsWhole) {
  constexpr uint32_t kRootOrder = 16;
  S_EFFECT_BUDDY_BLOCK* pRoot = EffectBuddyCreate(m_Heap.Get(), 1u << kRootOrder);
  ASSERT_NE(pRoot, nullptr);
  // The fixed seed makes the run repeatable, so a step number in a failure message leads to the
  // same state again.
  std::mt19937 rng(20240427);
  struct SLive {
    S_EFFECT_BUDDY_BLOCK* pBlock;
    uint32_t dwOrder;
    uint8_t byFill;
  };
  std::vector<SLive> live;
  uint32_t dwRefused = 0;
  // The part checked starts behind the block header: an order 4 block has 16 bytes less the
  // header. Headers are left out because the heap rewrites them as it splits and merges.
  auto check = [&](const SLive& l) {
    const uint8_t* p = static_cast<const uint8_t*>(EffectBuddyPayload(l.pBlock));
    const size_t n = (size_t{1} << l.dwOrder) - sizeof(S_EFFECT_BUDDY_BLOCK);
    return std::all_of(p, p + n, [&](uint8_t b) { return b == l.byFill; });
  };
  for (int step = 0; step < 4000; ++step) {
    // Allocating in 55 of 100 steps makes the live set tend to grow until the 65536 bytes run
    // short and requests are refused. An empty list forces an allocation, so the other branch can
    // always pick a block.
    if (live.empty() || rng() % 100 < 55) {
      // Orders run from 4 to 12, that is 16 to 4096 bytes.
      const uint32_t dwOrder = 4 + rng() % 9;
      S_EFFECT_BUDDY_BLOCK* p = EffectBuddyAlloc(pRoot, dwOrder);
      if (!p) {
        ++dwRefused;
        continue;
      }
      // Alignment is measured from the root, not from address zero: a block of order n starts at a
      // multiple of 2^n inside the heap.
      const size_t nStart = BlockBytes(p) - BlockBytes(pRoot);
      ASSERT_EQ(nStart % (size_t{1} << dwOrder), 0u) << "aligned to its size";
      ASSERT_LE(nStart + (size_t{1} << dwOrder), size_t{1} << kRootOrder);
      for (const SLive& l : live) {
        const size_t nOther = BlockBytes(l.pBlock) - BlockBytes(pRoot);
        // Two ranges are apart when either one ends at or before the start of the other.
        ASSERT_TRUE(nStart + (size_t{1} << dwOrder) <= nOther || nOther + (size_t{1} << l.dwOrder) <= nStart)
            << "blocks overlap at step " << step;
      }
      const SLive l{p, dwOrder, static_cast<uint8_t>(rng())};
      std::memset(EffectBuddyPayload(p), l.byFill, (size_t{1} << dwOrder) - sizeof(S_EFFECT_BUDDY_BLOCK));
      live.push_back(l);
    } else {
      const size_t i = rng() % live.size();
      ASSERT_TRUE(check(live[i])) << "a block's bytes changed at step " << step;
      ASSERT_TRUE(EffectBuddyFree(live[i].pBlock));
      // The last entry fills the gap, which keeps removal cheap; the order of the list carries no
      // meaning.
      live[i] = live.back();
      live.pop_back();
    }
  }
  EXPECT_GT(dwRefused, 0u) << "the heap filled up at times";
  for (const SLive& l : live) {
    EXPECT_TRUE(check(l));
    EXPECT_TRUE(EffectBuddyFree(l.pBlock));
  }
  // Once the remaining blocks are freed, a split count of 0 and the root flag alone show that
  // every split was undone, whatever the order of the frees.
  const S_EFFECT_BUDDY_BLOCK h = EffectBuddyReadHeader(pRoot);
  EXPECT_EQ(h.bySplitCount, 0);
  EXPECT_EQ(h.wFlags, kEffectBlockRoot);
  EffectBuddyDestroy(pRoot);
}

}  // namespace
}  // namespace zeb2

// What AddressSanitizer sees of the block heap in sanitizer builds: of each block
// exactly the bytes its caller asked for, nothing of the headers, the alignment slack
// or the free space, and the whole region again once the heap lets it go. Skipped in
// other builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/core/game_heap.h"
#include "engine/system/dx9_system.h"
#include "engine/system/heap_poison.h"
#include "tests/app/core/game_heap_inspector.h"

namespace {

using zeb2::heap_poison::IsPoisoned;

struct PoisonRegionDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using PoisonRegion = std::unique_ptr<uint8_t, PoisonRegionDeleter>;
PoisonRegion MakePoisonRegion(size_t nSize) {
  return PoisonRegion(static_cast<uint8_t*>(std::aligned_alloc(64, (nSize + 63) / 64 * 64)));
}

bool EveryBytePoisoned(const void* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!IsPoisoned(static_cast<const uint8_t*>(p) + i, 1)) return false;
  return true;
}

class GameHeapPoisonTest : public testing::Test {
 protected:
  static constexpr size_t kRegionSize = 64 * 1024;
  void SetUp() override {
    if (!zeb2::heap_poison::kEnabled) GTEST_SKIP() << "the heaps poison their regions in sanitizer builds only";
    ASSERT_TRUE(m_Heap.LayRegion(m_pRegion.get(), kRegionSize));
  }

  // Exactly [p, p + n) is the caller's: from its block's start (the header and the
  // alignment slack) to the next block's header included, nothing else is.
  void ExpectExactly(const void* p, size_t n) {
    const auto* pByte = static_cast<const uint8_t*>(p);
    const auto dwData = static_cast<uint32_t>(pByte - m_pRegion.get());
    std::vector<CGameHeapInspector::SBlock> blocks;
    ASSERT_EQ(CGameHeapInspector::Check(m_Heap, &blocks), "");
    for (const CGameHeapInspector::SBlock& b : blocks) {
      if (b.dwData != dwData) continue;
      EXPECT_FALSE(IsPoisoned(p, n)) << "the requested bytes";
      EXPECT_TRUE(EveryBytePoisoned(m_pRegion.get() + b.dwOffset, dwData - b.dwOffset)) << "header and slack";
      EXPECT_TRUE(EveryBytePoisoned(pByte + n, b.dwOffset + b.dwSize + 16 - dwData - n)) << "the rest";
      return;
    }
    ADD_FAILURE() << "no block has its payload at " << dwData;
  }

  PoisonRegion m_pRegion = MakePoisonRegion(kRegionSize);
  CGameHeap m_Heap;
};

TEST_F(GameHeapPoisonTest, TheLaidRegionIsTheHeapsAloneUntilItIsForgotten) {
  EXPECT_TRUE(EveryBytePoisoned(m_pRegion.get(), kRegionSize));
  ASSERT_NE(m_Heap.AllocAligned(100, 16), nullptr);
  ASSERT_TRUE(m_Heap.ForgetRegion());
  EXPECT_FALSE(IsPoisoned(m_pRegion.get(), kRegionSize));

  // Laid over another region: the first goes back to its owner; so does the second
  // when the heap goes.
  PoisonRegion pFirst = MakePoisonRegion(4096), pSecond = MakePoisonRegion(4096);
  auto pHeap = std::make_unique<CGameHeap>();
  ASSERT_TRUE(pHeap->LayRegion(pFirst.get(), 4096));
  ASSERT_TRUE(pHeap->LayRegion(pSecond.get(), 4096));
  EXPECT_FALSE(IsPoisoned(pFirst.get(), 4096));
  EXPECT_TRUE(EveryBytePoisoned(pSecond.get(), 4096));
  pHeap.reset();
  EXPECT_FALSE(IsPoisoned(pSecond.get(), 4096));
}

TEST_F(GameHeapPoisonTest, EveryRequestGetsExactlyItsBytes) {
  struct SCase {
    size_t nSize, nAlignment;
  } const cases[] = {{1, 16}, {13, 16}, {16, 16}, {100, 4}, {100, 64}, {40, 256}, {4000, 16}, {7, 1024}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nSize << " aligned " << c.nAlignment);
    void* p = m_Heap.AllocAligned(c.nSize, c.nAlignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.nAlignment, 0u);
    ExpectExactly(p, c.nSize);
    std::memset(p, 0x5A, c.nSize);
  }
  // A whole block: everything behind its header.
  for (size_t n : {32, 48, 256}) {
    S_GAME_HEAP_BLOCK* pBlock = m_Heap.AllocBlock(n);
    ASSERT_NE(pBlock, nullptr);
    ExpectExactly(m_Heap.GetBlockData(pBlock), n - 16);
  }
}

TEST_F(GameHeapPoisonTest, FreedBlocksArePoisonedAndMergedSpaceStaysSo) {
  auto* a = static_cast<uint8_t*>(m_Heap.AllocAligned(100, 16));
  auto* b = static_cast<uint8_t*>(m_Heap.AllocAligned(200, 16));
  auto* c = static_cast<uint8_t*>(m_Heap.AllocAligned(300, 16));
  ASSERT_TRUE(a && b && c);
  m_Heap.Free(b);
  EXPECT_TRUE(EveryBytePoisoned(b, 200));
  ExpectExactly(a, 100);
  ExpectExactly(c, 300);
  m_Heap.Free(c);
  m_Heap.Free(a);
  EXPECT_TRUE(EveryBytePoisoned(m_pRegion.get(), kRegionSize));
  EXPECT_EQ(m_Heap.GetFreeBytes(), kRegionSize - 16);
  // A refused free (twice, or inside a block) changes nothing of it either.
  auto* d = static_cast<uint8_t*>(m_Heap.AllocAligned(64, 16));
  m_Heap.Free(d + 16);
  ExpectExactly(d, 64);
  m_Heap.Free(d);
  m_Heap.Free(d);
  EXPECT_TRUE(EveryBytePoisoned(d, 64));
}

// The engine allocators nest inside: their object in a heap block, their regions
// poisoned by them and given back whole when they are released.
TEST_F(GameHeapPoisonTest, TheEngineAllocatorsPoisonTheirBlocksUntilReleased) {
  constexpr size_t kSystemBlockSize = 1024 * 1024;
  PoisonRegion pSystemBlock = MakePoisonRegion(kSystemBlockSize);
  PoisonRegion pEngineBlock = MakePoisonRegion(CGameHeap::kEngineHeapBlockSize);
  PoisonRegion pMediumBlock = MakePoisonRegion(CGameHeap::kMediumBlockSize);
  ASSERT_EQ(zeb2::CDX9System::GetInstance(), nullptr) << "an earlier test left the engine system alive";
  ASSERT_NE(zeb2::CDX9System::Create(pSystemBlock.get(), kSystemBlockSize), nullptr);
  ASSERT_TRUE(m_Heap.InitEngineAllocator(pEngineBlock.get()));
  ASSERT_TRUE(m_Heap.InitMediumAllocator(pMediumBlock.get()));
  for (zeb2::IMemoryAllocator* pAllocator : {m_Heap.GetEngineAllocator(), m_Heap.GetMediumAllocator()}) {
    auto* p = static_cast<uint8_t*>(pAllocator->Alloc(100));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(IsPoisoned(p, 100));
    EXPECT_TRUE(IsPoisoned(p + 100, 1));
    EXPECT_TRUE(IsPoisoned(p - 1, 1));
    pAllocator->Free(p);
    EXPECT_TRUE(IsPoisoned(p, 1));
  }
  m_Heap.DetachMediumAllocator();
  m_Heap.ReleaseEngineAllocator();
  EXPECT_FALSE(IsPoisoned(pEngineBlock.get(), CGameHeap::kEngineHeapBlockSize));
  EXPECT_FALSE(IsPoisoned(pMediumBlock.get(), CGameHeap::kMediumBlockSize));
  EXPECT_TRUE(EveryBytePoisoned(m_pRegion.get(), kRegionSize)) << "the allocator object's block is free again";
  while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
}

}  // namespace

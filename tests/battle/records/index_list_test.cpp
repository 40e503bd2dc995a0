/*
 * Checks a first-in, first-out ring and an array list of indices, both of which refuse a new value
 * when full instead of growing. They work over storage the caller attaches. InitIndexList8 and
 * InitIndexList16 also accept no storage and then take the elements from the engine allocator,
 * which makes the list their owner. The engine fixture sets up that allocator; the plain tests run
 * without it.
 */
#include "battle/records/index_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/core/game_heap.h"
#include "tests/battle/records/battle_heap_fixture.h"
#include "engine/system/dx9_system.h"

namespace {

// Widens the elements in use to 32 bits, so that lists of every width compare with the same kind
// of vector.
template <typename T>
std::vector<uint32_t> Elements(const S_INDEX_LIST_T<T>& list) {
  return std::vector<uint32_t>(list.m_pElement, list.m_pElement + list.m_dwCount);
}

TEST(IndexRing, IsFirstInFirstOutAcrossTheWrapAndDropsPushesWhenFull) {
  uint32_t adwStorage[3] = {};
  S_INDEX_RING ring;
  ring.Attach(adwStorage, 3);
  EXPECT_TRUE(ring.Push(1));
  EXPECT_TRUE(ring.Push(2));
  // Popping here moves the head to slot 1, which makes the fourth push wrap.
  EXPECT_EQ(ring.Pop(99), 1u);
  EXPECT_TRUE(ring.Push(3));
  EXPECT_TRUE(ring.Push(4));  // written at slot (1 + 2) mod 3 = 0
  EXPECT_EQ(adwStorage[0], 4u);
  // With 2, 3 and 4 held, the new value is dropped; the oldest is not overwritten.
  EXPECT_FALSE(ring.Push(5));
  EXPECT_EQ(ring.m_dwCount, 3u);
  EXPECT_EQ(ring.Pop(99), 2u);
  EXPECT_EQ(ring.Pop(99), 3u);
  EXPECT_EQ(ring.Pop(99), 4u);

  const uint32_t dwHead = ring.m_dwHead;
  EXPECT_EQ(ring.Pop(99), 99u);  // empty: the none value, the ring unchanged
  EXPECT_EQ(ring.m_dwHead, dwHead);
  EXPECT_EQ(ring.m_dwCount, 0u);

  S_INDEX_RING noStorage;
  EXPECT_FALSE(noStorage.Push(1));
  EXPECT_EQ(noStorage.Pop(7), 7u);
}

TEST(IndexList, AppendsUntilFullAndAppendUniqueIndexSkipsValuesItHolds) {
  uint32_t adwStorage[3] = {};
  S_INDEX_LIST list;
  list.Attach(adwStorage, 3);
  AppendUniqueIndex(&list, 7);
  AppendUniqueIndex(&list, 7);
  AppendUniqueIndex(&list, 8);
  EXPECT_EQ(Elements(list), (std::vector<uint32_t>{7, 8}));
  EXPECT_TRUE(list.Append(7));  // a plain append does not look
  EXPECT_FALSE(list.Append(9));
  // 10 is not in the list, but the list is full, so it is dropped without a report.
  AppendUniqueIndex(&list, 10);
  EXPECT_EQ(Elements(list), (std::vector<uint32_t>{7, 8, 7}));
  // A null list is accepted and ignored.
  AppendUniqueIndex(nullptr, 1);
}

TEST(IndexList, RemoveByteAtClosesTheGapAndIgnoresPositionsAtOrPastTheCount) {
  const struct {
    uint32_t m_dwPosition;
    std::vector<uint32_t> m_Expected;
  } aCases[] = {
      {0, {2, 3, 4}},
      {1, {1, 3, 4}},
      {3, {1, 2, 3}},
      {4, {1, 2, 3, 4}},
      {200, {1, 2, 3, 4}},
  };
  for (const auto& c : aCases) {
    // Six bytes for four elements leave room behind the count, where a shift that runs too far
    // would show.
    uint8_t abyStorage[6] = {};
    S_INDEX_LIST8 list;
    ASSERT_TRUE(InitIndexList8(&list, abyStorage, 6));
    for (uint8_t b = 1; b <= 4; ++b) list.Append(b);
    RemoveByteAt(&list, c.m_dwPosition);
    EXPECT_EQ(Elements(list), c.m_Expected) << "position " << c.m_dwPosition;
    EXPECT_EQ(abyStorage[5], 0);  // nothing written past the count
  }
}

TEST(IndexList, InitOverStorageZeroFillsItAndOwnsNothing) {
  // The fives make the zero fill visible.
  uint16_t awStorage[4] = {5, 5, 5, 5};
  S_INDEX_LIST16 list;
  ASSERT_TRUE(InitIndexList16(&list, awStorage, 4));
  EXPECT_EQ(list.m_pElement, awStorage);
  EXPECT_EQ(list.m_dwCapacity, 4u);
  EXPECT_EQ(list.m_dwCount, 0u);
  EXPECT_EQ(list.m_bOwned, 0);
  for (uint16_t w : awStorage) EXPECT_EQ(w, 0);
  EXPECT_FALSE(InitIndexList16(nullptr, awStorage, 4));
}

TEST(IndexList, WithoutStorageAndWithoutTheEngineAllocatorInitFails) {
  // The heap is a singleton, so an allocator left by another test would let the init below
  // succeed.
  ASSERT_EQ(GetGameHeap().GetEngineAllocator(), nullptr);
  S_INDEX_LIST16 list;
  EXPECT_FALSE(InitIndexList16(&list, nullptr, 8));
  EXPECT_EQ(list.m_pElement, nullptr);
  EXPECT_FALSE(list.Append(1));
}

// The owned case needs the engine allocator: the engine system and a heap to hold
// the allocator object.
class IndexListEngineTest : public BattleHeapTest {
 protected:
  static constexpr size_t kSystemBlockSize = 1024 * 1024;
  IndexListEngineTest() : BattleHeapTest(64 * 1024) {}
  // The heap region comes first because the allocator object is placed in it, and the engine
  // system has to exist before the allocator is made.
  void SetUp() override {
    BattleHeapTest::SetUp();
    ASSERT_NE(zeb2::CDX9System::Create(m_pSystemBlock.get(), kSystemBlockSize), nullptr);
    ASSERT_TRUE(GetGameHeap().InitEngineAllocator(m_pEngineBlock.get()));
  }
  // Undoes SetUp in reverse. The system is released until no instance is left, and the heap region
  // goes last.
  void TearDown() override {
    GetGameHeap().ReleaseEngineAllocator();
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
    BattleHeapTest::TearDown();
  }

  // Memory from std::aligned_alloc has to go back through std::free, not delete.
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> m_pSystemBlock{static_cast<uint8_t*>(std::aligned_alloc(16, kSystemBlockSize))};
  // std::aligned_alloc wants a multiple of the alignment, so the size is rounded up to 16: 100
  // would become 112.
  std::unique_ptr<uint8_t, Free> m_pEngineBlock{
      static_cast<uint8_t*>(std::aligned_alloc(16, (CGameHeap::kEngineHeapBlockSize + 15) / 16 * 16))};
};

TEST_F(IndexListEngineTest, WithoutStorageTheElementsComeFromTheEngineAllocatorAndGoBackWithTheList) {
  zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
  const uint32_t dwUsedBefore = pAllocator->GetUsedSize();
  {
    // Both lists end with this scope, so the size compared after it includes what their
    // destructors gave back.
    S_INDEX_LIST16 list;
    ASSERT_TRUE(InitIndexList16(&list, nullptr, 40));
    EXPECT_EQ(list.m_bOwned, 1);
    EXPECT_EQ(list.m_dwCapacity, 40u);
    EXPECT_GT(pAllocator->GetUsedSize(), dwUsedBefore);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(list.m_pElement[i], 0) << i;

    S_INDEX_LIST8 bytes;
    ASSERT_TRUE(InitIndexList8(&bytes, nullptr, 3));
    // Laid over fixed storage again: the owned elements go back first.
    uint8_t abyStorage[2];
    ASSERT_TRUE(InitIndexList8(&bytes, abyStorage, 2));
    EXPECT_EQ(bytes.m_bOwned, 0);
  }
  EXPECT_EQ(pAllocator->GetUsedSize(), dwUsedBefore);
}

}  // namespace

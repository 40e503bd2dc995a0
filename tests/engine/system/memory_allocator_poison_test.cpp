// What AddressSanitizer sees of an engine heap in sanitizer builds: of each block
// exactly the bytes its caller asked for, nothing of the heap's own bytes, and the
// whole region again once the heap lets it go. Skipped in other builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/system/heap_poison.h"
#include "engine/system/memory_allocator.h"
#include "tests/engine/system/allocator_inspector_fixture.h"

namespace zeb2 {
namespace {

bool EveryBytePoisoned(const void* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!heap_poison::IsPoisoned(static_cast<const uint8_t*>(p) + i, 1)) return false;
  return true;
}

class MemoryAllocatorPoisonTest : public testing::Test {
 protected:
  static constexpr size_t kRegionSize = 16384;
  void SetUp() override {
    if (!heap_poison::kEnabled) GTEST_SKIP() << "the heaps poison their regions in sanitizer builds only";
    ASSERT_TRUE(m_Alloc.Initialize(m_Region.data(), kRegionSize, 4, 4, 16));
  }
  void TearDown() override { m_Alloc.Detach(); }

  // The bytes of p's block behind the first n: up to the next block's header.
  uint32_t PayloadOf(const void* p) const {
    for (const auto& b : CMemoryAllocatorInspector::Inspect(m_Alloc).blocks)
      if (b.pPayload == p) return static_cast<uint32_t>(b.nSize < 0 ? -b.nSize : b.nSize);
    ADD_FAILURE() << "no block for " << p;
    return 0;
  }
  // Exactly [p, p + n) is the caller's; the header before and the slack behind are not.
  void ExpectExactly(const void* p, size_t n) {
    const auto* pByte = static_cast<const uint8_t*>(p);
    EXPECT_FALSE(heap_poison::IsPoisoned(p, n)) << "the requested bytes";
    EXPECT_TRUE(EveryBytePoisoned(pByte - 16, 16)) << "the header";
    EXPECT_TRUE(EveryBytePoisoned(pByte + n, PayloadOf(p) - n + 16)) << "the slack and the next header";
  }

  std::vector<uint8_t> m_Region = std::vector<uint8_t>(kRegionSize);
  CMemoryAllocator m_Alloc;
};

TEST_F(MemoryAllocatorPoisonTest, AFreshHeapIsTheAllocatorsAloneUntilItLetsTheRegionGo) {
  const uint32_t uEnd = kRegionSize / 16 * 16;
  EXPECT_TRUE(EveryBytePoisoned(m_Region.data(), uEnd)) << "bin table, header and free space";
  void* p = m_Alloc.Alloc(100);
  ASSERT_NE(p, nullptr);
  m_Alloc.Reset();
  EXPECT_TRUE(EveryBytePoisoned(m_Region.data(), uEnd)) << "reset forgets the block";
  ASSERT_NE(m_Alloc.Alloc(100), nullptr);
  m_Alloc.Detach();
  EXPECT_FALSE(heap_poison::IsPoisoned(m_Region.data(), kRegionSize)) << "the owner's whole region again";
  // Laid again, and then over a second region: the first goes back to its owner.
  ASSERT_TRUE(m_Alloc.Initialize(m_Region.data(), kRegionSize, 4, 4, 16));
  std::vector<uint8_t> other(4096);
  ASSERT_TRUE(m_Alloc.Initialize(other.data(), other.size(), 4, 4, 16));
  EXPECT_FALSE(heap_poison::IsPoisoned(m_Region.data(), kRegionSize));
  EXPECT_TRUE(heap_poison::IsPoisoned(other.data(), other.size()));
  m_Alloc.Detach();
}

TEST_F(MemoryAllocatorPoisonTest, EveryRequestGetsExactlyItsBytes) {
  struct SCase {
    size_t nSize, nAlignment;
    bool bClear;
  } const cases[] = {
      {1, 0, false},   {7, 0, false},   {8, 0, false},    {13, 16, false}, {16, 0, false},
      {100, 0, true},  {100, 64, false}, {33, 256, true}, {200, 32, false}, {4000, 0, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nSize << " aligned " << c.nAlignment);
    void* p = c.bClear ? m_Alloc.CallocAligned(c.nSize, c.nAlignment) : m_Alloc.AllocAligned(c.nSize, c.nAlignment);
    ASSERT_NE(p, nullptr);
    ExpectExactly(p, c.nSize);
    std::memset(p, 0x5A, c.nSize);
  }
  EXPECT_EQ(CMemoryAllocatorInspector::Check(m_Alloc), "");
  // A request of nothing gets a block but no byte.
  const auto* pNone = static_cast<const uint8_t*>(m_Alloc.Alloc(0));
  ASSERT_NE(pNone, nullptr);
  EXPECT_TRUE(EveryBytePoisoned(pNone, 16));
}

TEST_F(MemoryAllocatorPoisonTest, FreedBlocksArePoisonedAndMergedSpaceStaysSo) {
  auto* a = static_cast<uint8_t*>(m_Alloc.Alloc(100));
  auto* b = static_cast<uint8_t*>(m_Alloc.Alloc(200));
  auto* c = static_cast<uint8_t*>(m_Alloc.Alloc(300));
  ASSERT_TRUE(a && b && c);
  m_Alloc.Free(b);
  EXPECT_TRUE(EveryBytePoisoned(b, 208));
  ExpectExactly(a, 100);
  ExpectExactly(c, 300);
  m_Alloc.Free(a);
  m_Alloc.Free(c);
  EXPECT_TRUE(EveryBytePoisoned(m_Region.data(), kRegionSize / 16 * 16));
  EXPECT_EQ(m_Alloc.CountBlocks(), 0);
}

TEST_F(MemoryAllocatorPoisonTest, ReallocationsGiveExactlyTheNewSizeAndKeepTheContents) {
  auto* p = static_cast<uint8_t*>(m_Alloc.Alloc(20));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 20; ++i) p[i] = static_cast<uint8_t>(i + 1);
  // In place: growing within the block and shrinking move the boundary.
  ASSERT_EQ(m_Alloc.Realloc(p, 30), p);
  ExpectExactly(p, 30);
  ASSERT_EQ(m_Alloc.Realloc(p, 5), p);
  ExpectExactly(p, 5);
  ASSERT_EQ(m_Alloc.Realloc(p, 20), p);
  // Moved: the new block holds the contents, the old one is poisoned.
  auto* q = static_cast<uint8_t*>(m_Alloc.Realloc(p, 500));
  ASSERT_NE(q, nullptr);
  ASSERT_NE(q, p);
  ExpectExactly(q, 500);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(q[i], i + 1) << i;
  EXPECT_TRUE(EveryBytePoisoned(p, 32));
  // Moved to a new alignment with fewer bytes than the old block copies.
  auto* r = static_cast<uint8_t*>(m_Alloc.ReallocAligned(q, 10, 256));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 256, 0u);
  ExpectExactly(r, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r[i], i + 1) << i;
  EXPECT_EQ(CMemoryAllocatorInspector::Check(m_Alloc), "");
}

// Alignments below the sanitizer's 8-byte granule put payloads and headers into shared
// granules: a block's bytes must never be taken from it by a neighbour's poison.
TEST_F(MemoryAllocatorPoisonTest, ByteAlignedBlocksKeepTheirBytesWhileNeighboursComeAndGo) {
  m_Alloc.Detach();
  ASSERT_TRUE(m_Alloc.Initialize(m_Region.data() + 3, kRegionSize - 3, 0, 4, 16));
  std::vector<std::pair<uint8_t*, size_t>> blocks;
  for (size_t n : {1, 3, 5, 9, 13, 17, 22, 31}) {
    auto* p = static_cast<uint8_t*>(m_Alloc.Alloc(n));
    ASSERT_NE(p, nullptr);
    blocks.emplace_back(p, n);
  }
  for (size_t i = 0; i < blocks.size(); i += 2) m_Alloc.Free(blocks[i].first);
  for (size_t i = 1; i < blocks.size(); i += 2) {
    const auto [p, n] = blocks[i];
    EXPECT_FALSE(heap_poison::IsPoisoned(p, n)) << n;
    EXPECT_TRUE(heap_poison::IsPoisoned(p + n + 8, 1)) << n << ": the next header";
    std::memset(p, 0x11, n);
  }
  EXPECT_EQ(CMemoryAllocatorInspector::Check(m_Alloc), "");
}

}  // namespace
}  // namespace zeb2

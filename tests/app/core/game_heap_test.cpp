#include "app/core/game_heap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/system/dx9_system.h"
#include "platform/memory.h"
#include "platform/os.h"
#include "tests/app/core/game_heap_inspector.h"
#include "tests/support/resident_pages.h"

namespace {

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

AlignedBuffer MakeBuffer(size_t nSize) {
  return AlignedBuffer(static_cast<uint8_t*>(std::aligned_alloc(4096, (nSize + 4095) / 4096 * 4096)));
}

// A heap over its own small region.
class GameHeapTest : public testing::Test {
 protected:
  static constexpr size_t kRegionSize = 64 * 1024;
  void SetUp() override { ASSERT_TRUE(m_Heap.LayRegion(m_pRegion.get(), kRegionSize)); }

  uint32_t OffsetOf(const void* p) const {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - m_pRegion.get());
  }
  // Block list and heap fields as they are now, for "nothing changed" checks.
  std::string Snapshot() const {
    std::string s = CGameHeapInspector::RegionBytes(m_Heap);
    s += std::to_string(m_Heap.GetFreeBytes()) + "/" + std::to_string(CGameHeapInspector::Rover(m_Heap)) + "/" +
         std::to_string(CGameHeapInspector::LastBlock(m_Heap));
    return s;
  }

  AlignedBuffer m_pRegion = MakeBuffer(kRegionSize);
  CGameHeap m_Heap;
};

TEST(GameHeapRegion, LayingChecksTheRegionAndMakesOneFreeBlock) {
  AlignedBuffer pBuffer = MakeBuffer(8192);
  std::memset(pBuffer.get(), 0xAB, 8192);
  struct SCase {
    void* pRegion;
    size_t nSize;
    bool bLaid;
  } const cases[] = {
      {nullptr, 4096, false},
      {pBuffer.get(), 0, false},
      {pBuffer.get(), 16, false},
      {pBuffer.get(), 31, false},
      {pBuffer.get(), 40, false},               // not a whole number of headers
      {pBuffer.get() + 8, 4096, false},         // not 16-byte aligned
      {pBuffer.get(), size_t{1} << 32, false},  // offsets would not fit (never touched)
      {pBuffer.get(), 32, true},
      {pBuffer.get(), 8192, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.nSize);
    CGameHeap heap;
    EXPECT_EQ(heap.LayRegion(c.pRegion, c.nSize), c.bLaid);
    if (!c.bLaid) {
      EXPECT_EQ(heap.GetRegionSize(), 0u);
      EXPECT_EQ(heap.GetFreeBytes(), 0u);
      EXPECT_EQ(heap.AllocAligned(16, 16), nullptr);
      continue;
    }
    std::vector<CGameHeapInspector::SBlock> blocks;
    ASSERT_EQ(CGameHeapInspector::Check(heap, &blocks), "");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].dwSize, c.nSize - 16);
    EXPECT_EQ(heap.GetFreeBytes(), c.nSize - 16);
    // Zero-filled apart from the one header.
    const std::string bytes = CGameHeapInspector::RegionBytes(heap);
    for (size_t i = 16; i < c.nSize; ++i) ASSERT_EQ(bytes[i], 0) << i;
  }
  // The smallest region holds only a header: nothing ever fits.
  CGameHeap tiny;
  ASSERT_TRUE(tiny.LayRegion(pBuffer.get(), 32));
  EXPECT_EQ(tiny.AllocBlock(16), nullptr);
  EXPECT_EQ(tiny.AllocAligned(1, 1), nullptr);
}

using test_support::CountResidentPages;

TEST(GameHeapRegion, ARegionFromTheLargeBlocksIsClearedWithoutBeingWritten) {
  constexpr size_t kSize = 16 << 20;
  auto* pBlock = static_cast<uint8_t*>(plat::GlobalAlloc(plat::GPTR, kSize));
  ASSERT_NE(pBlock, nullptr);
  CGameHeap heap;
  // Fresh from the system: only the page of the first header is touched.
  ASSERT_TRUE(heap.LayRegion(pBlock, kSize));
  EXPECT_EQ(CountResidentPages(pBlock, kSize), 1);

  // Used, then laid again: cleared, and the pages it used went back to the system.
  auto* p = static_cast<uint8_t*>(heap.AllocAligned(kSize / 2, 16));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xAB, kSize / 2);
  ASSERT_TRUE(heap.ForgetRegion());
  ASSERT_TRUE(heap.LayRegion(pBlock, kSize));
  EXPECT_EQ(CountResidentPages(pBlock, kSize), 1);
  const std::string bytes = CGameHeapInspector::RegionBytes(heap);
  for (size_t i = 16; i < kSize; ++i) ASSERT_EQ(bytes[i], 0) << i;
  std::vector<CGameHeapInspector::SBlock> blocks;
  ASSERT_EQ(CGameHeapInspector::Check(heap, &blocks), "");
  EXPECT_EQ(blocks.size(), 1u);
  ASSERT_TRUE(heap.ForgetRegion());
  plat::GlobalFree(pBlock);
}

TEST(GameHeapRegion, AFreedLargeBlockGivesItsPagesBackAndItsNeighboursKeepTheirBytes) {
  constexpr size_t kSize = 16 << 20;
  constexpr size_t kLarge = 1 << 20;
  auto* pRegion = static_cast<uint8_t*>(plat::GlobalAlloc(plat::GPTR, kSize));
  ASSERT_NE(pRegion, nullptr);
  CGameHeap heap;
  ASSERT_TRUE(heap.LayRegion(pRegion, kSize));
  // A pack unpacked between two small records, all written.
  auto* pBefore = static_cast<uint8_t*>(heap.AllocAligned(1000, 16));
  auto* pLarge = static_cast<uint8_t*>(heap.AllocAligned(kLarge, 16));
  auto* pAfter = static_cast<uint8_t*>(heap.AllocAligned(1000, 16));
  ASSERT_TRUE(pBefore && pLarge && pAfter);
  std::memset(pBefore, 0x11, 1000);
  std::memset(pLarge, 0x22, kLarge);
  std::memset(pAfter, 0x33, 1000);
  // The pages the block touches, from the one its payload starts in.
  const auto nPage = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto uFirst = reinterpret_cast<uintptr_t>(pLarge) / nPage * nPage;
  const size_t nSpan = (reinterpret_cast<uintptr_t>(pLarge) + kLarge + nPage - 1) / nPage * nPage - uFirst;
  const auto residentPages = [&] { return CountResidentPages(reinterpret_cast<void*>(uFirst), nSpan); };
  ASSERT_EQ(residentPages(), static_cast<int>(nSpan / nPage));

  heap.Free(pLarge);
  // At most the pages it shares with its neighbours' headers and bytes stay.
  EXPECT_LE(residentPages(), 2);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(pBefore[i], 0x11) << i;
    ASSERT_EQ(pAfter[i], 0x33) << i;
  }
  ASSERT_EQ(CGameHeapInspector::Check(heap), "");
  // The heap hands out large blocks as before.
  auto* pAgain = static_cast<uint8_t*>(heap.AllocAligned(kLarge, 16));
  ASSERT_NE(pAgain, nullptr);
  std::memset(pAgain, 0x44, kLarge);
  heap.Free(pAgain);
  heap.Free(pBefore);
  heap.Free(pAfter);
  std::vector<CGameHeapInspector::SBlock> blocks;
  ASSERT_EQ(CGameHeapInspector::Check(heap, &blocks), "");
  EXPECT_EQ(blocks.size(), 1u);
  EXPECT_EQ(heap.GetFreeBytes(), kSize - 16);
  ASSERT_TRUE(heap.ForgetRegion());
  plat::GlobalFree(pRegion);
}

// A screen's many small buffers, freed one by one in any order: each is below the size
// whose pages go back on their own, but the run they free together is not.
TEST(GameHeapRegion, SmallBlocksFreedIntoALargeRunGiveTheirPagesBack) {
  constexpr size_t kSize = 16 << 20;
  constexpr size_t kSmall = 8192;
  constexpr int kCount = 64;
  auto* pRegion = static_cast<uint8_t*>(plat::GlobalAlloc(plat::GPTR, kSize));
  ASSERT_NE(pRegion, nullptr);
  CGameHeap heap;
  ASSERT_TRUE(heap.LayRegion(pRegion, kSize));
  auto* pBefore = static_cast<uint8_t*>(heap.AllocAligned(1000, 16));
  std::vector<uint8_t*> small;
  for (int i = 0; i < kCount; ++i) small.push_back(static_cast<uint8_t*>(heap.AllocAligned(kSmall, 16)));
  auto* pAfter = static_cast<uint8_t*>(heap.AllocAligned(1000, 16));
  ASSERT_TRUE(pBefore && pAfter);
  for (uint8_t* p : small) {
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, kSmall);
  }
  std::memset(pBefore, 0x11, 1000);
  std::memset(pAfter, 0x33, 1000);
  const auto nPage = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto uFirst = reinterpret_cast<uintptr_t>(small.front()) / nPage * nPage;
  const size_t nSpan = (reinterpret_cast<uintptr_t>(small.back()) + kSmall + nPage - 1) / nPage * nPage - uFirst;
  const auto residentPages = [&] { return CountResidentPages(reinterpret_cast<void*>(uFirst), nSpan); };
  const int nWritten = residentPages();
  ASSERT_EQ(nWritten, static_cast<int>(nSpan / nPage));

  // One block freed among used ones: a small run, left as it is.
  heap.Free(small[10]);
  EXPECT_EQ(residentPages(), nWritten);
  // Every second block, then the rest: the run grows past the size and its pages go.
  for (int i = 0; i < kCount; i += 2) {
    if (i != 10) heap.Free(small[i]);
  }
  for (int i = 1; i < kCount; i += 2) heap.Free(small[i]);
  EXPECT_LE(residentPages(), 2) << "of " << nWritten;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(pBefore[i], 0x11) << i;
    ASSERT_EQ(pAfter[i], 0x33) << i;
  }
  ASSERT_EQ(CGameHeapInspector::Check(heap), "");
  // The run is handed out again, reading zero where its pages went back.
  auto* pAgain = static_cast<uint8_t*>(heap.AllocAligned(kCount * kSmall / 2, 16));
  ASSERT_NE(pAgain, nullptr);
  EXPECT_EQ(pAgain[kSmall * 4], 0);
  std::memset(pAgain, 0x44, kCount * kSmall / 2);
  heap.Free(pAgain);
  heap.Free(pBefore);
  heap.Free(pAfter);
  ASSERT_EQ(CGameHeapInspector::Check(heap), "");
  EXPECT_EQ(heap.GetFreeBytes(), kSize - 16);
  ASSERT_TRUE(heap.ForgetRegion());
  plat::GlobalFree(pRegion);
}

TEST(GameHeapRegion, NothingIsHandedOutBeforeTheRegionIsLaidOrAfterItIsForgotten) {
  CGameHeap heap;
  int nLocal = 0;
  EXPECT_EQ(heap.AllocBlock(32), nullptr);
  EXPECT_EQ(heap.AllocAligned(64, 16), nullptr);
  heap.Free(&nLocal);  // refused, no crash
  heap.Free(nullptr);
  EXPECT_EQ(heap.GetFreeBytes(), 0u);
  EXPECT_EQ(heap.GetEngineAllocator(), nullptr);

  AlignedBuffer pRegion = MakeBuffer(4096);
  ASSERT_TRUE(heap.LayRegion(pRegion.get(), 4096));
  EXPECT_NE(heap.AllocAligned(64, 16), nullptr);
  ASSERT_TRUE(heap.ForgetRegion());
  EXPECT_EQ(heap.AllocAligned(64, 16), nullptr);
  EXPECT_EQ(heap.AllocBlock(32), nullptr);
  EXPECT_EQ(heap.GetRegionSize(), 0u);
}

TEST_F(GameHeapTest, ABlockIsTakenOnlyWhenMoreThanAHeaderStaysBehind) {
  const uint32_t dwFirst = kRegionSize - 16;  // size of the one free block
  struct SCase {
    size_t n;
    bool bTaken;
  } const cases[] = {
      {dwFirst, false},       {dwFirst - 16, false},  // remainder of exactly one header
      {dwFirst - 32, true},   {16, true},
      {0, false},             {24, false},  // not whole block sizes
      {0xFFFFFFF0u, false},   // n + 16 would wrap in 32 bits
      {SIZE_MAX & ~size_t{15}, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.n);
    S_GAME_HEAP_BLOCK* pBlock = m_Heap.AllocBlock(c.n);
    ASSERT_EQ(pBlock != nullptr, c.bTaken);
    ASSERT_EQ(CGameHeapInspector::Check(m_Heap), "");
    if (!pBlock) {
      EXPECT_EQ(m_Heap.GetFreeBytes(), dwFirst);
      continue;
    }
    EXPECT_EQ(OffsetOf(pBlock), 0u);
    EXPECT_EQ(CGameHeapInspector::ReadHeader(m_Heap, pBlock).dwSize, c.n);
    EXPECT_EQ(m_Heap.GetBlockData(pBlock), m_pRegion.get() + 16);
    EXPECT_EQ(m_Heap.GetFreeBytes(), dwFirst - c.n);
    EXPECT_EQ(CGameHeapInspector::Rover(m_Heap), c.n);
    EXPECT_EQ(CGameHeapInspector::LastBlock(m_Heap), c.n);
    m_Heap.Free(m_Heap.GetBlockData(pBlock));
    EXPECT_EQ(m_Heap.GetFreeBytes(), dwFirst);
  }
}

TEST_F(GameHeapTest, AlignedRequestsTakeSizePlusAlignmentPlus30RoundedDown) {
  struct SCase {
    size_t nSize, nAlignment;
    uint32_t dwBlock;  // bytes the block takes
  } const cases[] = {
      {1, 16, 32},     {100, 16, 144}, {2, 16, 48}, {100, 1, 128},
      {100, 256, 384}, {4000, 4096, 8112},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nSize << " aligned " << c.nAlignment);
    EXPECT_EQ(CGameHeap::GetAlignedBlockSize(c.nSize, c.nAlignment), c.dwBlock);
    const uint32_t dwFreeBefore = m_Heap.GetFreeBytes();
    const uint32_t dwOffset = CGameHeapInspector::Rover(m_Heap);
    auto* p = static_cast<uint8_t*>(m_Heap.AllocAligned(c.nSize, c.nAlignment));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.nAlignment, 0u);
    EXPECT_EQ(m_Heap.GetFreeBytes(), dwFreeBefore - c.dwBlock);
    EXPECT_GE(OffsetOf(p), dwOffset + 16);
    EXPECT_LE(OffsetOf(p) + c.nSize, dwOffset + c.dwBlock);
    std::memset(p, 0x5A, c.nSize);
    ASSERT_EQ(CGameHeapInspector::Check(m_Heap), "");
  }
}

TEST_F(GameHeapTest, RequestsThatCannotBeDescribedOrServedFail) {
  const std::string before = Snapshot();
  struct SCase {
    size_t nSize, nAlignment;
  } const cases[] = {
      {0, 16},                  // nothing asked
      {16, 0},                  // no alignment
      {16, 3},     {16, 48},    // not powers of two
      {SIZE_MAX, 16},           {SIZE_MAX - 20, 16},  // would wrap the block size
      {UINT32_MAX, 16},         {UINT32_MAX - 40, 16},
      {16, size_t{1} << 40},    {16, size_t{1} << 31},
      {kRegionSize, 16},        // more than the heap holds
      {kRegionSize - 16 - 46, 16},  // exactly the free bytes: no remainder
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nSize << " aligned " << c.nAlignment);
    EXPECT_EQ(m_Heap.AllocAligned(c.nSize, c.nAlignment), nullptr);
  }
  EXPECT_EQ(Snapshot(), before);
  // The largest request that leaves a remainder succeeds.
  EXPECT_NE(m_Heap.AllocAligned(kRegionSize - 16 - 46 - 32, 16), nullptr);
}

TEST_F(GameHeapTest, FreeingTheNewestBlockMergesItWithTheTailAndPullsTheRoverBack) {
  void* a = m_Heap.AllocAligned(100, 16);
  void* b = m_Heap.AllocAligned(200, 16);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const uint32_t dwB = 144;  // a's block is 144 bytes
  EXPECT_EQ(CGameHeapInspector::Rover(m_Heap), dwB + 240);

  m_Heap.Free(b);
  std::vector<CGameHeapInspector::SBlock> blocks;
  ASSERT_EQ(CGameHeapInspector::Check(m_Heap, &blocks), "");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].dwOffset, dwB);
  EXPECT_EQ(blocks[1].dwSize, kRegionSize - 16 - dwB);
  EXPECT_EQ(CGameHeapInspector::Rover(m_Heap), dwB);
  EXPECT_EQ(CGameHeapInspector::LastBlock(m_Heap), dwB);
  EXPECT_EQ(m_Heap.GetFreeBytes(), kRegionSize - 16 - 144);

  // The next allocation reuses the same place.
  EXPECT_EQ(m_Heap.AllocAligned(200, 16), b);
}

TEST_F(GameHeapTest, FreeingMergesWithBothNeighbours) {
  void* p[4];
  for (void*& q : p) ASSERT_NE(q = m_Heap.AllocAligned(48, 16), nullptr);  // 80-byte blocks
  m_Heap.Free(p[0]);
  m_Heap.Free(p[2]);
  std::vector<CGameHeapInspector::SBlock> blocks;
  ASSERT_EQ(CGameHeapInspector::Check(m_Heap, &blocks), "");
  EXPECT_EQ(blocks.size(), 5u);
  EXPECT_EQ(CGameHeapInspector::Rover(m_Heap), 0u);
  m_Heap.Free(p[1]);  // joins 0, 1 and 2
  ASSERT_EQ(CGameHeapInspector::Check(m_Heap, &blocks), "");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].dwSize, 3 * 80u);
  m_Heap.Free(p[3]);  // joins everything
  ASSERT_EQ(CGameHeapInspector::Check(m_Heap, &blocks), "");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(m_Heap.GetFreeBytes(), kRegionSize - 16);
  EXPECT_EQ(CGameHeapInspector::LastBlock(m_Heap), 0u);
}

TEST_F(GameHeapTest, TheSearchRunsFromTheRoverThenWrapsToTheStart) {
  S_GAME_HEAP_BLOCK* a = m_Heap.AllocBlock(1024);
  S_GAME_HEAP_BLOCK* b = m_Heap.AllocBlock(1024);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  m_Heap.Free(m_Heap.GetBlockData(a));
  EXPECT_EQ(CGameHeapInspector::Rover(m_Heap), 0u);
  // a's 1024 bytes are too small, so the block comes from the tail and the rover
  // moves past the free block at 0.
  S_GAME_HEAP_BLOCK* c = m_Heap.AllocBlock(2048);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(OffsetOf(c), 2048u);
  EXPECT_EQ(CGameHeapInspector::Rover(m_Heap), 4096u);

  // While the first pass finds room, a fitting block before the rover is not used.
  S_GAME_HEAP_BLOCK* d = m_Heap.AllocBlock(256);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(OffsetOf(d), 4096u);

  // Leave a tail of 512 bytes: too small for the next request, which only the block
  // at the start can serve.
  const uint32_t dwTail = kRegionSize - 16 - 4352;
  ASSERT_NE(m_Heap.AllocBlock(dwTail - 512), nullptr);
  S_GAME_HEAP_BLOCK* e = m_Heap.AllocBlock(512);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(OffsetOf(e), 0u);
  EXPECT_EQ(CGameHeapInspector::Rover(m_Heap), 512u);
  ASSERT_EQ(CGameHeapInspector::Check(m_Heap), "");
  // Nothing is left that fits 512 now: the free blocks are 512 bytes each.
  EXPECT_EQ(m_Heap.AllocBlock(512), nullptr);
  ASSERT_EQ(CGameHeapInspector::Check(m_Heap), "");
}

TEST_F(GameHeapTest, FreeRefusesForeignAndFreedPointersAndChangesNothing) {
  auto* a = static_cast<uint8_t*>(m_Heap.AllocAligned(100, 16));
  auto* b = static_cast<uint8_t*>(m_Heap.AllocAligned(100, 64));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  m_Heap.Free(a);
  const std::string before = Snapshot();

  int nLocal = 0;
  std::vector<uint8_t> other(64);
  void* const foreign[] = {
      a,                                 // freed already
      b + 1,                             // inside a payload
      b + 32,                            // inside a payload, where one could start
      m_pRegion.get() + CGameHeapInspector::LastBlock(m_Heap) + 16,  // where a free block's would be
      b - 16,                            // a header's neighbourhood
      m_pRegion.get(),                   // the first header
      m_pRegion.get() + kRegionSize - 8, // the region's tail
      m_pRegion.get() + kRegionSize,     // one past the region
      &nLocal,
      other.data(),
  };
  plat::EnableDebugOutput(true);
  for (void* p : foreign) {
    testing::internal::CaptureStderr();
    m_Heap.Free(p);
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostic.find("CGameHeap::Free"), std::string::npos) << p;
    EXPECT_EQ(Snapshot(), before) << p;
  }
  plat::EnableDebugOutput(false);

  m_Heap.Free(b);
  EXPECT_EQ(m_Heap.GetFreeBytes(), kRegionSize - 16);
  ASSERT_EQ(CGameHeapInspector::Check(m_Heap), "");
}

// Steps of one random sequence. The heap is full and fragmented (some 400 blocks, four
// fifths in use) by about 2,000 steps; every seed below has reached a refusal and a
// search that wraps to the start by 5,000.
constexpr int kHeapPropertySteps = 6000;
constexpr int kHeapPropertyMinimumSteps = 2000;
// A sequence stops early, once past the minimum with both paths reached, when it has
// taken this long: a slow or busy machine checks a shorter prefix of the same sequence
// (each step checks the whole block list, so the sanitizer builds are the slow ones).
constexpr auto kHeapPropertyTimeBudget = std::chrono::seconds(1);

// Random sequences of the three operations, checked after every step against the
// rules of the block list and a record of what the test holds.
TEST(GameHeapProperty, RandomOperationsKeepTheBlockListSound) {
  constexpr size_t kRegion = 256 * 1024;
  constexpr size_t kAlignments[] = {1, 2, 4, 8, 16, 16, 16, 32, 64, 256, 4096};
  struct SLive {
    uint8_t* p;
    size_t nSize;
    size_t nAlignment;
    uint32_t dwBlockSize;  // only for AllocBlock, whose size is exact
    uint8_t byFill;
  };

  for (uint32_t uSeed : {1u, 7u, 1234u, 99991u}) {
    SCOPED_TRACE(uSeed);
    AlignedBuffer pRegion = MakeBuffer(kRegion);
    CGameHeap heap;
    ASSERT_TRUE(heap.LayRegion(pRegion.get(), kRegion));
    std::mt19937 rng(uSeed);
    std::vector<SLive> live;
    uint8_t byNextFill = 1;
    int nWrapped = 0, nRefused = 0;  // the sequence must reach both paths

    // The block a request of n must get: first fit from the rover, else from the
    // start; kNoBlock when none fits.
    auto expectedPlace = [&](const std::vector<CGameHeapInspector::SBlock>& blocks, uint64_t n) {
      const uint32_t dwRover = CGameHeapInspector::Rover(heap);
      for (int pass = 0; pass < 2; ++pass)
        for (const auto& blk : blocks) {
          if ((pass == 0) != (blk.dwOffset >= dwRover)) continue;
          if (blk.dwData == CGameHeap::kNoBlock && blk.dwSize > n + 16) return blk.dwOffset;
        }
      return CGameHeap::kNoBlock;
    };

    const auto start = std::chrono::steady_clock::now();
    std::vector<CGameHeapInspector::SBlock> blocks;
    for (int nStep = 0; nStep < kHeapPropertySteps; ++nStep) {
      if (nStep >= kHeapPropertyMinimumSteps && nWrapped > 0 && nRefused > 0 &&
          std::chrono::steady_clock::now() - start > kHeapPropertyTimeBudget) {
        break;
      }
      ASSERT_EQ(CGameHeapInspector::Check(heap, &blocks), "") << "step " << nStep;
      const uint32_t uOp = rng() % 100;
      if (uOp < 42 && !live.empty()) {
        const size_t i = rng() % live.size();
        const SLive l = live[i];
        const uint8_t* pOverwritten = std::find_if(l.p, l.p + l.nSize, [&](uint8_t by) { return by != l.byFill; });
        ASSERT_EQ(pOverwritten, l.p + l.nSize) << "payload overwritten at byte " << (pOverwritten - l.p) << ", step "
                                                << nStep;
        heap.Free(l.p);
        live[i] = live.back();
        live.pop_back();
        continue;
      }
      const bool bBlock = uOp >= 85;
      size_t nSize, nAlignment = 16, n;
      if (bBlock) {
        n = 16 * (1 + rng() % (rng() % 8 == 0 ? 1024 : 32));
        nSize = n - 16;
      } else {
        nSize = 1 + rng() % (rng() % 8 == 0 ? 16384 : 512);
        nAlignment = kAlignments[rng() % std::size(kAlignments)];
        n = CGameHeap::GetAlignedBlockSize(nSize, nAlignment);
      }
      const uint32_t dwExpected =
          (!bBlock && heap.GetFreeBytes() < n) ? CGameHeap::kNoBlock : expectedPlace(blocks, n);
      if (dwExpected == CGameHeap::kNoBlock)
        ++nRefused;
      else if (dwExpected < CGameHeapInspector::Rover(heap))
        ++nWrapped;
      uint8_t* p;
      if (bBlock) {
        S_GAME_HEAP_BLOCK* pBlock = heap.AllocBlock(n);
        ASSERT_EQ(pBlock ? static_cast<uint32_t>(reinterpret_cast<uint8_t*>(pBlock) - pRegion.get())
                         : CGameHeap::kNoBlock,
                  dwExpected)
            << "step " << nStep;
        p = static_cast<uint8_t*>(heap.GetBlockData(pBlock));
      } else {
        p = static_cast<uint8_t*>(heap.AllocAligned(nSize, nAlignment));
        if (p) {
          ASSERT_NE(dwExpected, CGameHeap::kNoBlock) << "step " << nStep;
          const uint32_t dwOffset = static_cast<uint32_t>(p - pRegion.get());
          ASSERT_GE(dwOffset, dwExpected + 16) << "step " << nStep;
          ASSERT_LT(dwOffset, dwExpected + n) << "step " << nStep;
          ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % nAlignment, 0u);
        } else {
          ASSERT_EQ(dwExpected, CGameHeap::kNoBlock) << "step " << nStep;
        }
      }
      if (!p) continue;
      if (nSize) std::memset(p, byNextFill, nSize);
      live.push_back({p, nSize, nAlignment, bBlock ? static_cast<uint32_t>(n) : 0u, byNextFill});
      byNextFill = static_cast<uint8_t>(byNextFill % 250 + 1);
    }

    EXPECT_GT(nWrapped, 0);
    EXPECT_GT(nRefused, 0);

    // Every block in use is one the test holds, with its payload inside the block.
    ASSERT_EQ(CGameHeapInspector::Check(heap, &blocks), "");
    std::map<uint32_t, CGameHeapInspector::SBlock> byData;
    for (const auto& blk : blocks)
      if (blk.dwData != CGameHeap::kNoBlock) byData[blk.dwData] = blk;
    ASSERT_EQ(byData.size(), live.size());
    for (const SLive& l : live) {
      const auto it = byData.find(static_cast<uint32_t>(l.p - pRegion.get()));
      ASSERT_NE(it, byData.end());
      EXPECT_LE(it->second.dwData + l.nSize, it->second.dwOffset + it->second.dwSize);
      if (l.dwBlockSize) {
        EXPECT_EQ(it->second.dwSize, l.dwBlockSize);
      }
    }

    std::shuffle(live.begin(), live.end(), rng);
    for (const SLive& l : live) {
      heap.Free(l.p);
      ASSERT_EQ(CGameHeapInspector::Check(heap), "");
    }
    ASSERT_EQ(CGameHeapInspector::Check(heap, &blocks), "");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].dwSize, kRegion - 16);
    EXPECT_EQ(heap.GetFreeBytes(), kRegion - 16);
  }
}

// The index's searches against an ordered set, over sizes from one word to several
// summary levels, with members clustered, spread far apart and at both ends.
TEST(GameHeapUnitSet, SearchesFindTheNearestMembersAtAnyDistance) {
  constexpr uint32_t kNone = CGameHeapUnitSet::kNone;
  for (uint32_t dwUnits : {1u, 2u, 63u, 64u, 65u, 4097u, 300000u, (1u << 24) + 5}) {
    SCOPED_TRACE(dwUnits);
    CGameHeapUnitSet set;
    ASSERT_TRUE(set.Reset(dwUnits));
    std::set<uint32_t> reference;
    std::mt19937 rng(dwUnits);
    auto pick = [&]() -> uint32_t {
      switch (rng() % 4) {
        case 0: return rng() % dwUnits;
        case 1: return rng() % std::min(dwUnits, 200u);
        case 2: return dwUnits - 1 - rng() % std::min(dwUnits, 200u);
        default: {
          if (reference.empty()) return 0;
          const uint32_t dwNear = *std::next(reference.begin(), static_cast<long>(rng() % reference.size()));
          const uint32_t dwStep = rng() % 130;
          return rng() % 2 ? std::min(dwUnits - 1, dwNear + dwStep) : dwNear - std::min(dwNear, dwStep);
        }
      }
    };
    auto check = [&](uint32_t dwAt) {
      const auto next = reference.lower_bound(dwAt);
      const auto after = reference.upper_bound(dwAt);
      ASSERT_EQ(set.FindNext(dwAt), next == reference.end() ? kNone : *next) << "next from " << dwAt;
      ASSERT_EQ(set.FindPrev(dwAt), after == reference.begin() ? kNone : *std::prev(after)) << "prev from " << dwAt;
      ASSERT_EQ(set.Contains(dwAt), reference.count(dwAt) == 1) << dwAt;
    };
    check(0);
    check(dwUnits - 1);
    for (int nStep = 0; nStep < 3000; ++nStep) {
      const uint32_t dwUnit = pick();
      // Grow to a few hundred members, then thin out again.
      if (rng() % 100 < (nStep < 1500 ? 70u : 30u)) {
        set.Insert(dwUnit);
        reference.insert(dwUnit);
      } else {
        set.Erase(dwUnit);
        reference.erase(dwUnit);
      }
      check(pick());
      check(dwUnit);
      if (dwUnit > 0) check(dwUnit - 1);
      if (dwUnit + 1 < dwUnits) check(dwUnit + 1);
    }
    // Beyond the last unit nothing follows, and the search back starts at the last.
    EXPECT_EQ(set.FindNext(dwUnits), kNone);
    EXPECT_EQ(set.FindPrev(kNone), reference.empty() ? kNone : *reference.rbegin());
    for (uint32_t dwUnit : std::vector<uint32_t>(reference.begin(), reference.end())) set.Erase(dwUnit);
    EXPECT_EQ(set.FindNext(0), kNone);
    EXPECT_EQ(set.FindPrev(dwUnits - 1), kNone);
  }
}

// --- the engine allocators --------------------------------------------------------

class GameHeapEngineTest : public GameHeapTest {
 protected:
  static constexpr size_t kSystemBlockSize = 1024 * 1024;
  void SetUp() override {
    GameHeapTest::SetUp();
    ASSERT_EQ(zeb2::CDX9System::GetInstance(), nullptr) << "an earlier test left the engine system alive";
    ASSERT_NE(zeb2::CDX9System::Create(m_pSystemBlock.get(), kSystemBlockSize), nullptr);
  }
  void TearDown() override {
    m_Heap.ReleaseEngineAllocator();
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
  }

  AlignedBuffer m_pSystemBlock = MakeBuffer(kSystemBlockSize);
  AlignedBuffer m_pEngineBlock = MakeBuffer(CGameHeap::kEngineHeapBlockSize);
  AlignedBuffer m_pMediumBlock = MakeBuffer(CGameHeap::kMediumBlockSize);
};

TEST_F(GameHeapEngineTest, TheEngineAllocatorExistsOnlyBetweenInitAndRelease) {
  zeb2::CSafeMemoryAllocator* pSystemAllocator = zeb2::CDX9System::GetAllocator();
  EXPECT_EQ(m_Heap.GetEngineAllocator(), nullptr);

  ASSERT_TRUE(m_Heap.InitEngineAllocator(m_pEngineBlock.get()));
  zeb2::IMemoryAllocator* pAllocator = m_Heap.GetEngineAllocator();
  ASSERT_NE(pAllocator, nullptr);
  // The object lives in a block of this heap; its lock comes from the engine system.
  EXPECT_EQ(m_Heap.GetFreeBytes(),
            kRegionSize - 16 - CGameHeap::GetAlignedBlockSize(sizeof(zeb2::CExclusiveSafeMemoryAllocator), 16));
  EXPECT_GE(reinterpret_cast<uint8_t*>(pAllocator), m_pRegion.get());
  EXPECT_LT(reinterpret_cast<uint8_t*>(pAllocator), m_pRegion.get() + kRegionSize);
  EXPECT_EQ(pSystemAllocator->CountBlocks(), 1);
  // 14,680,064 bytes under a 64-byte bin table, in 16-byte units.
  EXPECT_EQ(pAllocator->GetCapacity(), (CGameHeap::kEngineAllocatorSize - 64) / 16 * 16);
  auto* p = static_cast<uint8_t*>(pAllocator->Alloc(pAllocator->GetLargestFreeSize()));
  ASSERT_NE(p, nullptr);
  EXPECT_GE(p, m_pEngineBlock.get());
  EXPECT_LE(p + pAllocator->GetLargestFreeSize(), m_pEngineBlock.get() + CGameHeap::kEngineAllocatorSize);
  pAllocator->Free(p);

  EXPECT_FALSE(m_Heap.InitEngineAllocator(m_pEngineBlock.get()));  // one at a time
  EXPECT_EQ(m_Heap.GetEngineAllocator(), pAllocator);
  EXPECT_FALSE(m_Heap.LayRegion(m_pRegion.get(), kRegionSize));  // the object lives there
  EXPECT_FALSE(m_Heap.ForgetRegion());

  m_Heap.ReleaseEngineAllocator();
  EXPECT_EQ(m_Heap.GetEngineAllocator(), nullptr);
  EXPECT_EQ(m_Heap.GetFreeBytes(), kRegionSize - 16);
  EXPECT_EQ(pSystemAllocator->CountBlocks(), 0);  // the lock is gone
  m_Heap.ReleaseEngineAllocator();                // nothing left to release
  EXPECT_EQ(m_Heap.GetEngineAllocator(), nullptr);

  // Laid again after a release.
  ASSERT_TRUE(m_Heap.InitEngineAllocator(m_pEngineBlock.get()));
  EXPECT_NE(m_Heap.GetEngineAllocator(), nullptr);
}

TEST_F(GameHeapEngineTest, InitFailsCleanlyWithoutRoomOrWithoutTheEngineSystem) {
  zeb2::CSafeMemoryAllocator* pSystemAllocator = zeb2::CDX9System::GetAllocator();
  CGameHeap unlaid;
  EXPECT_FALSE(unlaid.InitEngineAllocator(m_pEngineBlock.get()));
  EXPECT_EQ(unlaid.GetEngineAllocator(), nullptr);
  EXPECT_EQ(pSystemAllocator->CountBlocks(), 0);  // the lock was returned

  EXPECT_FALSE(m_Heap.InitEngineAllocator(nullptr));
  EXPECT_EQ(m_Heap.GetEngineAllocator(), nullptr);

  while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
  EXPECT_FALSE(m_Heap.InitEngineAllocator(m_pEngineBlock.get()));
  EXPECT_EQ(m_Heap.GetEngineAllocator(), nullptr);
  EXPECT_EQ(m_Heap.GetFreeBytes(), kRegionSize - 16);
}

TEST_F(GameHeapEngineTest, DestroyingTheHeapReleasesWhatIsLeft) {
  zeb2::CSafeMemoryAllocator* pSystemAllocator = zeb2::CDX9System::GetAllocator();
  AlignedBuffer pRegion = MakeBuffer(4096);
  auto pHeap = std::make_unique<CGameHeap>();
  ASSERT_TRUE(pHeap->LayRegion(pRegion.get(), 4096));
  ASSERT_TRUE(pHeap->InitEngineAllocator(m_pEngineBlock.get()));
  EXPECT_EQ(pSystemAllocator->CountBlocks(), 1);
  pHeap.reset();
  EXPECT_EQ(pSystemAllocator->CountBlocks(), 0);
}

TEST_F(GameHeapEngineTest, TheMediumAllocatorServesItsBlockUntilDetached) {
  zeb2::IMemoryAllocator* pMedium = m_Heap.GetMediumAllocator();
  EXPECT_EQ(pMedium->Alloc(64), nullptr);
  ASSERT_TRUE(m_Heap.InitMediumAllocator(m_pMediumBlock.get()));
  EXPECT_EQ(pMedium->GetCapacity(), (CGameHeap::kMediumBlockSize - 64) / 16 * 16);
  auto* p = static_cast<uint8_t*>(pMedium->Alloc(1000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_GE(p, m_pMediumBlock.get());
  EXPECT_LE(p + 1000, m_pMediumBlock.get() + CGameHeap::kMediumBlockSize);
  m_Heap.DetachMediumAllocator();
  EXPECT_EQ(pMedium->Alloc(64), nullptr);
  EXPECT_FALSE(m_Heap.InitMediumAllocator(nullptr));
}

TEST(GameHeapSingleton, GameHeapAllocUsesTheSingleton) {
  CGameHeap& heap = GetGameHeap();
  EXPECT_EQ(&heap, &GetGameHeap());
  ASSERT_EQ(heap.GetRegionSize(), 0u) << "another test laid the singleton's region";
  EXPECT_EQ(GameHeapAlloc(16, 64), nullptr);

  AlignedBuffer pRegion = MakeBuffer(16384);
  ASSERT_TRUE(heap.LayRegion(pRegion.get(), 16384));
  auto* p = static_cast<uint8_t*>(GameHeapAlloc(16, 200));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_GE(p, pRegion.get());
  EXPECT_LT(p, pRegion.get() + 16384);
  EXPECT_EQ(GameHeapAlloc(16, 0), nullptr);
  heap.Free(p);
  EXPECT_EQ(heap.GetFreeBytes(), 16384u - 16);
  ASSERT_TRUE(heap.ForgetRegion());
}

// Objects built in the heap: built in a block, destroyed and their block returned on the undo.
struct SCounted {
  SCounted() { ++s_nLive; }
  ~SCounted() { --s_nLive; }
  int32_t m_nValue = 7;
  alignas(16) uint8_t m_abyPad[48] = {};
  static inline int32_t s_nLive = 0;
};

TEST(GameHeapSingleton, MakeInHeapBuildsAndDestroyInHeapUndoes) {
  CGameHeap& heap = GetGameHeap();
  ASSERT_EQ(heap.GetRegionSize(), 0u) << "another test laid the singleton's region";
  EXPECT_EQ(MakeInHeap<SCounted>(), nullptr) << "no region: no object";
  EXPECT_EQ(SCounted::s_nLive, 0);

  AlignedBuffer pRegion = MakeBuffer(16384);
  ASSERT_TRUE(heap.LayRegion(pRegion.get(), 16384));
  SCounted* pObject = MakeInHeap<SCounted>();
  ASSERT_NE(pObject, nullptr);
  EXPECT_EQ(SCounted::s_nLive, 1);
  EXPECT_EQ(pObject->m_nValue, 7);
  EXPECT_GE(reinterpret_cast<uint8_t*>(pObject), pRegion.get());
  EXPECT_LT(reinterpret_cast<uint8_t*>(pObject), pRegion.get() + 16384);

  DestroyInHeap(&pObject);
  EXPECT_EQ(pObject, nullptr);
  EXPECT_EQ(SCounted::s_nLive, 0);
  EXPECT_EQ(heap.GetFreeBytes(), 16384u - 16) << "the block went back";
  DestroyInHeap(&pObject);  // a cleared pointer is left alone
  EXPECT_EQ(SCounted::s_nLive, 0);
  ASSERT_TRUE(heap.ForgetRegion());
}

}  // namespace

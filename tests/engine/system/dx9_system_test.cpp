/*
 * Checks the engine's single system object, which sits at the end of a block the caller supplies
 * and runs its allocator over the rest. Critical sections and threads are reference-counted blocks
 * from that allocator, so its block count shows whether they were returned. The clock cases swap
 * in a virtual clock to get exact times. Further cases cover the locking heaps, debug printing and
 * the random generator.
 */
#include "engine/system/dx9_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/system/debug_print.h"
#include "platform/clock.h"
#include "platform/headless/crt_rand.h"
#include "tests/engine/system/allocator_inspector_fixture.h"
#include "tests/engine/system/system_fixture.h"

namespace zeb2 {
namespace {

TEST_F(EngineSystemTest, CreatingTwiceSharesTheObjectUntilBothReferencesGo) {
  // Each successful call adds a reference to the existing object, so the fixture's one and these
  // two make 3.
  EXPECT_EQ(CDX9System::Create(m_pBlock.get(), kBlockSize), m_pSystem);
  EXPECT_EQ(CDX9System::Create(nullptr, 0), m_pSystem);  // later calls ignore the block
  EXPECT_EQ(m_pSystem->GetRefCount(), 3);
  EXPECT_EQ(CDX9System::ReleaseResource(m_pSystem), 2);
  EXPECT_EQ(m_pSystem->Release(), 1);
  EXPECT_EQ(CDX9System::GetInstance(), m_pSystem);
  EXPECT_EQ(CDX9System::ReleaseResource(m_pSystem), 0);
  // Once the last reference is gone, the static accessors answer null instead of reaching into the
  // old object.
  EXPECT_EQ(CDX9System::GetInstance(), nullptr);
  EXPECT_EQ(CDX9System::GetAllocator(), nullptr);
  EXPECT_EQ(CDX9System::CreateCriticalSection(), nullptr);

  // A new system can be made over the same block afterwards.
  m_pSystem = CDX9System::Create(m_pBlock.get(), kBlockSize);
  // The old pointer went stale with the last release, so the fixture's member now holds the new
  // object, whose count starts again at 1.
  ASSERT_NE(m_pSystem, nullptr);
  EXPECT_EQ(m_pSystem->GetRefCount(), 1);
  EXPECT_EQ(CDX9System::GetAllocator()->CountBlocks(), 0);
}

TEST_F(EngineSystemTest, SitsAtTheEndOfItsBlockWithTheAllocatorOverTheRest) {
  const uint8_t* pBlock = m_pBlock.get();
  const auto* pObject = reinterpret_cast<const uint8_t*>(m_pSystem);
  EXPECT_EQ(pObject + sizeof(CDX9System), pBlock + kBlockSize);

  CSafeMemoryAllocator* pAllocator = CDX9System::GetAllocator();
  ASSERT_NE(pAllocator, nullptr);
  // 16 bins of 4 bytes, then 16-byte blocks up to the object.
  EXPECT_EQ(pAllocator->GetCapacity(), (static_cast<uint32_t>(pObject - pBlock) - 64) / 16 * 16);
  // One free block spans the empty heap, and its header takes 16 bytes of the capacity.
  EXPECT_EQ(pAllocator->GetLargestFreeSize(), pAllocator->GetCapacity() - 16);
  // Taking the largest block in one piece shows both limits: the payload starts after the bin
  // table and ends before the system object.
  auto* p = static_cast<uint8_t*>(pAllocator->Alloc(pAllocator->GetLargestFreeSize()));
  ASSERT_NE(p, nullptr);
  EXPECT_GE(p, pBlock + 64);
  EXPECT_LE(p + pAllocator->GetCapacity() - 16, pObject);
  pAllocator->Free(p);
}

TEST(EngineSystem, BlocksTooSmallForTheObjectAreRefused) {
  // A system left over from elsewhere would make Create hand back that object and ignore the sizes
  // tested here.
  ASSERT_EQ(CDX9System::GetInstance(), nullptr);
  std::vector<uint8_t> block(sizeof(CDX9System) + 256 + 16);
  // Rounds up to a multiple of 16: an address ending in 0x08 becomes 0x17, then 0x10 of the same
  // line. The spare 16 bytes in the vector make room for this shift.
  auto* pAligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block.data()) + 15) & ~uintptr_t{15});
  EXPECT_EQ(CDX9System::Create(pAligned, sizeof(CDX9System)), nullptr);
  EXPECT_EQ(CDX9System::Create(pAligned, 0), nullptr);
  EXPECT_EQ(CDX9System::Create(nullptr, 1 << 20), nullptr);
  EXPECT_EQ(CDX9System::GetInstance(), nullptr);

  // Larger than the object but with no room for a heap: the system exists, its
  // allocator refuses everything.
  CDX9System* pSystem = CDX9System::Create(pAligned, sizeof(CDX9System) + 16);
  ASSERT_NE(pSystem, nullptr);
  // The 16 bytes left over cannot hold even the 64-byte bin table. A count of -1 means there is no
  // heap, as distinct from 0 for an empty one.
  EXPECT_EQ(CDX9System::GetAllocator()->CountBlocks(), -1);
  EXPECT_EQ(CDX9System::CreateCriticalSection(), nullptr);
  EXPECT_EQ(CDX9System::ReleaseResource(pSystem), 0);
}

// Runs each case on a virtual clock that moves when told to. The cases leave their system alive,
// and TearDown releases it until no instance remains, before the real clock returns. The block is
// a member, so it outlives that release.
class EngineSystemClock : public testing::Test {
 protected:
  void SetUp() override { plat::UseVirtualClock(); }
  void TearDown() override {
    while (CDX9System* pSystem = CDX9System::GetInstance()) CDX9System::ReleaseResource(pSystem);
    // Process-wide state that one of the cases turns off, put back for whatever runs next.
    plat::SetPerformanceCounterAvailable(true);
    plat::UseRealClock();
  }
  std::vector<uint8_t> m_block = std::vector<uint8_t>(1 << 16);
};

TEST_F(EngineSystemClock, WithoutACounterTimeIsTheRuntimeClockInMilliseconds) {
  // Must come before Create, so that the system finds no counter from the start.
  plat::SetPerformanceCounterAvailable(false);
  ASSERT_NE(CDX9System::Create(m_block.data(), m_block.size()), nullptr);
  EXPECT_FALSE(CDX9System::GetInstance()->IsHighResCounterInUse());
  EXPECT_EQ(CDX9System::GetFrequency(), 1000);
  const int64_t llStart = CDX9System::GetTime();
  // A quarter of the counter's frequency is a quarter of a second, which at 1000 units per second
  // is 250.
  plat::AdvanceVirtualClock(plat::kCounterFrequency / 4);  // 250 ms
  EXPECT_EQ(CDX9System::GetTime() - llStart, 250);
}

TEST_F(EngineSystemClock, WithACounterTimeIsInCounterTicks) {
  ASSERT_NE(CDX9System::Create(m_block.data(), m_block.size()), nullptr);
  CDX9System* pSystem = CDX9System::GetInstance();
  if (!pSystem->IsTimeStampCounterAvailable()) GTEST_SKIP() << "processor without a time-stamp counter";
  EXPECT_TRUE(pSystem->IsHighResCounterInUse());
  EXPECT_EQ(CDX9System::GetFrequency(), plat::kCounterFrequency);
  const int64_t llStart = CDX9System::GetTime();
  // Ticks come through unscaled, one for one.
  plat::AdvanceVirtualClock(12345);
  EXPECT_EQ(CDX9System::GetTime() - llStart, 12345);
}

TEST_F(EngineSystemTest, CriticalSectionsComeFromTheEngineAllocatorAndGoBack) {
  CSafeMemoryAllocator* pAllocator = CDX9System::GetAllocator();
  CDX9CriticalSection* pSection = CDX9System::CreateCriticalSection();
  ASSERT_NE(pSection, nullptr);
  EXPECT_EQ(pSection->GetRefCount(), 1);
  // The system object lies outside the heap, so the section is the one block counted.
  EXPECT_EQ(pAllocator->CountBlocks(), 1);
  pSection->Enter();
  pSection->Enter();  // recursive, like the host's
  pSection->Leave();
  pSection->Leave();
  EXPECT_EQ(CDX9System::AddRefResource(pSection), 2);
  EXPECT_EQ(CDX9System::ReleaseResource(pSection), 1);
  // Dropping one of two references must not free the block; the last one does.
  EXPECT_EQ(pAllocator->CountBlocks(), 1);
  EXPECT_EQ(CDX9System::ReleaseResource(pSection), 0);
  EXPECT_EQ(pAllocator->CountBlocks(), 0);

  // No room: null, and nothing is left behind.
  std::vector<void*> fill;
  while (void* p = pAllocator->Alloc(pAllocator->GetLargestFreeSize())) fill.push_back(p);
  // The loop took the largest free block until Alloc gave null, so the heap is full. Comparing
  // counts around the failed calls shows that they kept nothing.
  const int32_t nBlocks = pAllocator->CountBlocks();
  EXPECT_EQ(CDX9System::CreateCriticalSection(), nullptr);
  // The entry and priority index are valid, which leaves lack of memory as the reason for the
  // null.
  EXPECT_EQ(CDX9System::CreateSimpleThread([](CDX9SimpleThread*, void*) { return 0u; }, nullptr, 0, 3), nullptr);
  EXPECT_EQ(pAllocator->CountBlocks(), nBlocks);
  for (void* p : fill) pAllocator->Free(p);
}

TEST_F(EngineSystemTest, ExclusiveAllocatorHoldsAReferenceToItsLock) {
  CDX9CriticalSection* pLock = CDX9System::CreateCriticalSection();
  ASSERT_NE(pLock, nullptr);
  std::vector<uint8_t> region(64 * 1024);
  {
    // The inner scope ends the heap's life, and its destructor gives back the lock reference taken
    // here: the count goes from 2 to 1.
    CExclusiveSafeMemoryAllocator heap(pLock);
    EXPECT_EQ(pLock->GetRefCount(), 2);
    ASSERT_TRUE(heap.Initialize(region.data(), region.size(), 4, 4, 16));
    void* p = heap.Calloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.CountBlocks(), 1);
    EXPECT_EQ(CMemoryAllocatorInspector::Check(CMemoryAllocatorInspector::Inner(heap)), "");
    heap.Free(p);
    heap.Detach();
    EXPECT_EQ(heap.CountBlocks(), -1);
  }
  EXPECT_EQ(pLock->GetRefCount(), 1);
  CDX9System::ReleaseResource(pLock);

  // Without a lock the heap refuses to initialize, so later calls behave as on a detached heap.
  CExclusiveSafeMemoryAllocator unlocked(nullptr);
  EXPECT_FALSE(unlocked.Initialize(region.data(), region.size(), 4, 4, 16));
  EXPECT_EQ(unlocked.Alloc(16), nullptr);
  EXPECT_EQ(unlocked.CountBlocks(), -1);
}

TEST_F(EngineSystemTest, SafeAllocatorKeepsTheHeapRulesUnderTheLock) {
  std::vector<uint8_t> region(16 * 1024);
  CSafeMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(region.data(), region.size(), 4, 4, 16));
  void* a = heap.Alloc(0);
  void* b = heap.AllocAligned(100, 256);
  void* c = heap.Realloc(a, 300);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 256, 0u);
  EXPECT_EQ(heap.CountBlocks(), 2);
  // Payloads round up to multiples of 16: 100 becomes 112 and 300 becomes 304. The zero-size block
  // no longer counts after the Realloc.
  EXPECT_EQ(heap.GetUsedSize(), 112u + 304u);
  // Shrinking at the same alignment keeps the block where it is.
  EXPECT_EQ(heap.ReallocAligned(b, 64, 256), b);
  heap.Free(c);
  heap.Free(b);
  // Both blocks have merged back into one, which costs a single header.
  EXPECT_EQ(heap.GetLargestFreeSize(), heap.GetCapacity() - 16);
  // Left allocated so that Reset has a live block to discard.
  heap.Alloc(64);
  heap.Reset();
  EXPECT_EQ(heap.CountBlocks(), 0);
  heap.Detach();
  EXPECT_EQ(heap.Alloc(64), nullptr);
  EXPECT_EQ(heap.GetCapacity(), 0u);
}

TEST(DebugPrint, FormatsToTheDebuggerOutputAndCutsLongMessages) {
  plat::EnableDebugOutput(true);
  testing::internal::CaptureStderr();
  DebugPrintf("CXolBuffer::Alloc(%u)\n", 4096u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "CXolBuffer::Alloc(4096)\n");

  const std::string strLong(3000, 'x');
  testing::internal::CaptureStderr();
  DebugPrintf("%s|%d", strLong.c_str(), 7);
  const std::string strOut = testing::internal::GetCapturedStderr();
  plat::EnableDebugOutput(false);
  // One byte of the buffer goes to the terminator. The 3000 x's already overfill it, so the "|7"
  // that follows is lost.
  EXPECT_EQ(strOut, std::string(kDebugPrintBufferSize - 1, 'x'));
}

TEST(RandInt, DrawsFromTheRuntimeGeneratorOfTheCallingThread) {
  plat::crt_srand(1234);
  std::vector<int> first;
  for (int i = 0; i < 100; ++i) first.push_back(RandInt());
  plat::crt_srand(1234);
  // Seeding the runtime generator again repeats the sequence only if RandInt draws from that
  // generator.
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(RandInt(), first[i]);
    EXPECT_GE(first[i], 0);
    EXPECT_LE(first[i], 0x7FFF);
  }
}

}  // namespace
}  // namespace zeb2

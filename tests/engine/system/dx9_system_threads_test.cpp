/*
 * Checks engine threads from creation to destruction. A new thread waits for its start event, runs
 * the entry and ends; it holds a reference to its own object, so the creator may release first and
 * the thread then frees itself. Since nothing can be joined after such a release, those cases
 * watch the allocator's block count instead. Data passed to an entry lives on the test's stack and
 * must outlast the thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "engine/system/dx9_system.h"
#include "tests/engine/system/system_fixture.h"

namespace zeb2 {
namespace {

using EngineThreadTest = EngineSystemTest;

// Carries settings to the entry and results back. The results are atomic because the test may read
// them while the thread runs; the plain fields are set before the start event.
struct Probe {
  std::atomic<bool> bRan{false};
  std::atomic<CDX9SimpleThread*> pSeenThread{nullptr};
  plat::HANDLE hGo = nullptr;  // manual-reset; the entry waits for it when set
  uint32_t dwExitCode = 0;
};

uint32_t ProbeEntry(CDX9SimpleThread* pThread, void* pUser) {
  auto* pProbe = static_cast<Probe*>(pUser);
  // Stored before the wait and bRan after it, so bRan means that the entry got past the event.
  pProbe->pSeenThread.store(pThread);
  if (pProbe->hGo) plat::WaitForSingleObject(pProbe->hGo, plat::INFINITE);
  pProbe->bRan.store(true);
  return pProbe->dwExitCode;
}

// Polls until the engine allocator holds nBlocks blocks; false after about 10 s.
bool WaitForBlockCount(int32_t nBlocks) {
  for (int i = 0; i < 10'000; ++i) {
    // A thread that frees itself leaves no object to wait on, so polling is the way to notice.
    if (CDX9System::GetAllocator()->CountBlocks() == nBlocks) return true;
    plat::Sleep(1);
  }
  return false;
}

TEST_F(EngineThreadTest, EntryRunsAfterTheStartEventAndJoinReturnsItsCode) {
  Probe probe;
  probe.dwExitCode = 4321;
  CDX9SimpleThread* pThread = CDX9System::CreateSimpleThread(&ProbeEntry, &probe, 32768, 2);
  ASSERT_NE(pThread, nullptr);
  EXPECT_EQ(pThread->GetUserValue(), &probe);
  EXPECT_NE(pThread->GetThreadId(), 0u);
  // Gives a thread that ignored its start event time to run and be caught.
  plat::Sleep(20);
  EXPECT_FALSE(probe.bRan.load()) << "the entry ran before its start event";

  ASSERT_TRUE(plat::SetEvent(pThread->GetStartEvent()));
  EXPECT_EQ(pThread->Join(), 4321u);
  EXPECT_TRUE(probe.bRan.load());
  EXPECT_EQ(probe.pSeenThread.load(), pThread);
  // Already ended: the same code again at once.
  EXPECT_EQ(pThread->Join(), 4321u);
  // The thread had dropped its own reference by the time Join returned, so the creator's is the
  // last.
  EXPECT_EQ(CDX9System::ReleaseResource(pThread), 0);
  EXPECT_EQ(CDX9System::GetAllocator()->CountBlocks(), 0);
}

TEST_F(EngineThreadTest, ExitCodeEqualToStillActiveDoesNotHangJoin) {
  Probe probe;
  // This is also the value an exit-code query gives for a running thread, so a Join that polled
  // for a different code would never return.
  probe.dwExitCode = plat::STILL_ACTIVE;
  CDX9SimpleThread* pThread = CDX9System::CreateSimpleThread(&ProbeEntry, &probe, 32768, 3);
  ASSERT_NE(pThread, nullptr);
  plat::SetEvent(pThread->GetStartEvent());
  EXPECT_EQ(pThread->Join(), plat::STILL_ACTIVE);
  CDX9System::ReleaseResource(pThread);
}

TEST_F(EngineThreadTest, ThreadReleasedByItsCreatorDestroysItselfWhenItEnds) {
  Probe probe;
  // Manual-reset and not signalled: it holds the entry back, so the thread is certain to be alive
  // for the two checks after the release.
  probe.hGo = plat::CreateEvent(true, false);
  CDX9SimpleThread* pThread = CDX9System::CreateSimpleThread(&ProbeEntry, &probe, 32768, 2);
  ASSERT_NE(pThread, nullptr);
  plat::SetEvent(pThread->GetStartEvent());
  // The creator lets go while the entry still runs (or has not even begun).
  EXPECT_EQ(CDX9System::ReleaseResource(pThread), 1);
  EXPECT_EQ(CDX9System::GetAllocator()->CountBlocks(), 1);
  plat::SetEvent(probe.hGo);
  EXPECT_TRUE(WaitForBlockCount(0)) << "the thread object was not returned";
  EXPECT_TRUE(probe.bRan.load());
  // Closed last, because the entry waits on this handle.
  plat::CloseHandle(probe.hGo);
}

TEST_F(EngineThreadTest, ReleasingRightAfterTheStartSignalIsSafe) {
  // The creator's release races with the new thread's first steps; the thread must
  // never touch a freed object (AddressSanitizer watches this).
  for (int i = 0; i < 200; ++i) {
    Probe probe;
    CDX9SimpleThread* pThread = CDX9System::CreateSimpleThread(&ProbeEntry, &probe, 0, 3);
    ASSERT_NE(pThread, nullptr);
    plat::SetEvent(pThread->GetStartEvent());
    // The result is not checked: it may be 1 or 0, depending on whether the thread has already
    // finished.
    CDX9System::ReleaseResource(pThread);
    // Also keeps probe alive until the thread is done with it, as it goes out of scope with each
    // round.
    ASSERT_TRUE(WaitForBlockCount(0));
  }
}

TEST_F(EngineThreadTest, PriorityIndexSelectsTheRecordedPriority) {
  // The Windows priority values from idle (-15) to time-critical (15). Index 3 is normal, the one
  // several other cases pass.
  const int kExpected[7] = {-15, -2, -1, 0, 1, 2, 15};
  for (int32_t i = 0; i < 7; ++i) {
    Probe probe;
    CDX9SimpleThread* pThread = CDX9System::CreateSimpleThread(&ProbeEntry, &probe, 16384, i);
    ASSERT_NE(pThread, nullptr);
    EXPECT_EQ(plat::GetThreadPriority(pThread->GetHandle()), kExpected[i]) << "index " << i;
    plat::SetEvent(pThread->GetStartEvent());
    // Joined before probe goes out of scope, since the entry still writes to it.
    pThread->Join();
    CDX9System::ReleaseResource(pThread);
  }
  for (int32_t i : {-1, 7, 100}) {
    Probe probe;
    EXPECT_EQ(CDX9System::CreateSimpleThread(&ProbeEntry, &probe, 16384, i), nullptr) << "index " << i;
  }
  EXPECT_EQ(CDX9System::CreateSimpleThread(nullptr, nullptr, 16384, 3), nullptr);
  // Neither the refused calls nor the finished threads left a block behind.
  EXPECT_EQ(CDX9System::GetAllocator()->CountBlocks(), 0);
}

uint32_t DeepEntry(CDX9SimpleThread*, void*) {
  // Uses far more stack than the few bytes asked for.
  volatile uint8_t buffer[64 * 1024];
  // Writing every 512 bytes touches each page of the 64 KiB, so a stack that is too small would
  // fault here. The volatile buffer keeps the writes from being optimized away.
  for (size_t i = 0; i < sizeof buffer; i += 512) buffer[i] = static_cast<uint8_t>(i);
  return buffer[512];
}

TEST_F(EngineThreadTest, StackSizesAreMinimums) {
  CDX9SimpleThread* pThread = CDX9System::CreateSimpleThread(&DeepEntry, nullptr, 1, 3);
  ASSERT_NE(pThread, nullptr);
  plat::SetEvent(pThread->GetStartEvent());
  // buffer[512] holds 512 cut to a byte, which is 0.
  EXPECT_EQ(pThread->Join(), 512u % 256);
  CDX9System::ReleaseResource(pThread);
}

struct SharedCount {
  CDX9CriticalSection* pSection;
  int nRounds;
};

uint32_t CountingEntry(CDX9SimpleThread*, void* pUser) {
  auto* pShared = static_cast<SharedCount*>(pUser);
  for (int i = 0; i < pShared->nRounds; ++i) {
    // Each pair leaves the count as it was. The test's own reference keeps it from reaching zero,
    // so no thread destroys the section.
    CDX9System::AddRefResource(pShared->pSection);
    CDX9System::ReleaseResource(pShared->pSection);
  }
  return 0;
}

TEST_F(EngineThreadTest, SharedReferenceCountsHoldUnderConcurrentUse) {
  SharedCount shared{CDX9System::CreateCriticalSection(), 5000};
  ASSERT_NE(shared.pSection, nullptr);
  std::vector<CDX9SimpleThread*> threads;
  // All eight are created before any is started, so that their loops overlap as much as possible.
  for (int i = 0; i < 8; ++i) {
    threads.push_back(CDX9System::CreateSimpleThread(&CountingEntry, &shared, 0, 3));
    ASSERT_NE(threads.back(), nullptr);
  }
  for (auto* pThread : threads) plat::SetEvent(pThread->GetStartEvent());
  for (auto* pThread : threads) {
    EXPECT_EQ(pThread->Join(), 0u);
    CDX9System::ReleaseResource(pThread);
  }
  // After 8 * 5000 pairs just the creator's reference may remain; an update lost between threads
  // would show as another number.
  EXPECT_EQ(shared.pSection->GetRefCount(), 1);
  EXPECT_EQ(CDX9System::ReleaseResource(shared.pSection), 0);
  EXPECT_EQ(CDX9System::GetAllocator()->CountBlocks(), 0);
}

}  // namespace
}  // namespace zeb2

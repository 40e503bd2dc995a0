// Threads, their handles and exit codes, and the objects threads share, on the real
// clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/os.h"
#include "tests/platform/test_virtual_clock.h"

namespace {

using namespace plat;
using plat_test::JoinThread;
using plat_test::StartThread;

// ResumeThread returns the suspend count from before the call, so a thread created suspended gives
// 1 and a second call, made after it has ended, gives 0.
TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<bool> bRan{false};
  HANDLE hThread = StartThread(
      [&] {
        bRan = true;
        return 7u;
      },
      CREATE_SUSPENDED);
  ASSERT_NE(hThread, nullptr);
  // Gives a thread that started too early time to set the flag; without the pause the next check
  // could pass by luck.
  Sleep(20);
  EXPECT_FALSE(bRan);
  uint32_t dwExitCode = 0;
  EXPECT_TRUE(GetExitCodeThread(hThread, &dwExitCode));
  EXPECT_EQ(dwExitCode, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(hThread, 0), WAIT_TIMEOUT);

  EXPECT_EQ(ResumeThread(hThread), 1u);
  EXPECT_EQ(WaitForSingleObject(hThread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(bRan);
  EXPECT_EQ(ResumeThread(hThread), 0u);
  // The handle of an ended thread stays signalled for every waiter.
  EXPECT_EQ(WaitForSingleObject(hThread, 0), WAIT_OBJECT_0);
  EXPECT_EQ(JoinThread(hThread), 7u);
}

// Start routine that fails the test if it is ever entered.
uint32_t NeverRuns(void*) {
  ADD_FAILURE() << "a thread closed before it was resumed ran";
  return 0;
}

TEST(Threads, SuspendedThreadClosedUnresumedLeavesNothingBehind) {
  uint32_t dwId = 0;
  HANDLE hThread = CreateThread(0, &NeverRuns, nullptr, CREATE_SUSPENDED, &dwId);
  ASSERT_NE(hThread, nullptr);
  // The identifier is given out at creation, before the thread has run at all.
  EXPECT_NE(dwId, 0u);
  EXPECT_TRUE(CloseHandle(hThread));
}

TEST(Threads, ExitCodeIsStillActiveUntilTheThreadEnds) {
  HANDLE hGo = CreateEvent(false, false);
  // The exit code carries the result of the wait: 42 if the event woke the thread, 1 if the wait
  // failed, so the join checks both.
  HANDLE hThread = StartThread([&] { return WaitForSingleObject(hGo, INFINITE) == WAIT_OBJECT_0 ? 42u : 1u; });
  ASSERT_NE(hThread, nullptr);
  uint32_t dwExitCode = 0;
  EXPECT_TRUE(GetExitCodeThread(hThread, &dwExitCode));
  EXPECT_EQ(dwExitCode, STILL_ACTIVE);
  SetEvent(hGo);
  EXPECT_EQ(JoinThread(hThread), 42u);
  // Closed only after the join, because the thread waits on this event.
  CloseHandle(hGo);
}

TEST(Threads, ThreadReturningTheStillActiveCodeCanBeJoined) {
  // With this exit code, polling GetExitCodeThread could not tell an ended thread from a running
  // one.
  HANDLE hThread = StartThread([] { return STILL_ACTIVE; });
  ASSERT_NE(hThread, nullptr);
  // The handle, not the exit code, tells that the thread has ended.
  EXPECT_EQ(WaitForSingleObject(hThread, 10'000), WAIT_OBJECT_0);
  EXPECT_EQ(JoinThread(hThread), STILL_ACTIVE);
}

TEST(Threads, HandleClosedWhileTheThreadRunsFreesEverythingWhenItEnds) {
  constexpr int kThreads = 4;
  HANDLE hGo = CreateEvent(false, false);
  // Starts at 0 and counts the threads that got past the start, at most four.
  HANDLE hDone = CreateSemaphore(0, kThreads);
  std::vector<HANDLE> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The handles are captured by value, so a thread still ending after the test returns refers to
    // none of its locals.
    threads.push_back(StartThread([hGo, hDone] {
      WaitForSingleObject(hGo, INFINITE);
      // The event resets itself after waking one waiter. Each woken thread therefore sets it
      // again, and the single SetEvent below starts all four in a chain.
      SetEvent(hGo);  // pass the start on
      ReleaseSemaphore(hDone, 1, nullptr);
      return 0u;
    }));
    ASSERT_NE(threads.back(), nullptr);
  }
  // Closed before the start is given, so all four threads are still blocked when their handles go.
  for (HANDLE hThread : threads) EXPECT_TRUE(CloseHandle(hThread));
  EXPECT_EQ(WaitForSingleObject(threads[0], 0), WAIT_FAILED);  // the handle is gone
  SetEvent(hGo);
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(WaitForSingleObject(hDone, 10'000), WAIT_OBJECT_0);
  // Each thread sets hGo before it releases the semaphore, so after four counted releases none of
  // them uses hGo any more.
  CloseHandle(hGo);
  CloseHandle(hDone);
  // The threads may still be ending; the leak check at exit covers their objects.
}

// Each requested size is below the 196,608 bytes the thread puts on its stack, so the thread can
// finish only if it gets more than it asked for.
TEST(Threads, SmallRequestedStacksAreRaisedToASafeMinimum) {
  for (size_t nRequested : {size_t{0}, size_t{2048}, size_t{32768}}) {
    HANDLE hThread = StartThread(
        [] {
          volatile unsigned char buffer[192 * 1024];
          std::memset(const_cast<unsigned char*>(buffer), 1, sizeof(buffer));
          // The last byte written becomes the exit code, so a join result of 1 shows that the
          // buffer was filled to its end.
          return static_cast<uint32_t>(buffer[sizeof(buffer) - 1]);
        },
        0, nRequested);
    ASSERT_NE(hThread, nullptr);
    EXPECT_EQ(JoinThread(hThread), 1u) << nRequested;
  }
}

// A valid start routine, so that the requests with SIZE_MAX can fail only because of the stack
// size.
uint32_t ReturnOne(void*) { return 1; }

TEST(Threads, ImpossibleRequestsCreateNothing) {
  EXPECT_EQ(CreateThread(SIZE_MAX, &ReturnOne, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(CreateThread(0, nullptr, nullptr, 0, nullptr), nullptr);
  // A suspended thread the host cannot start stays suspended and can still be closed.
  HANDLE hThread = CreateThread(SIZE_MAX, &ReturnOne, nullptr, CREATE_SUSPENDED, nullptr);
  // The same size that was refused above is accepted here, because a suspended thread meets the
  // host's limit only when it is resumed.
  ASSERT_NE(hThread, nullptr);
  // All bits set is ResumeThread's error value, distinct from any real suspend count.
  EXPECT_EQ(ResumeThread(hThread), 0xFFFFFFFFu);
  uint32_t dwExitCode = 0;
  EXPECT_TRUE(GetExitCodeThread(hThread, &dwExitCode));
  EXPECT_EQ(dwExitCode, STILL_ACTIVE);
  EXPECT_TRUE(CloseHandle(hThread));
}

TEST(Threads, IdentifiersAreDistinctAndSeenByTheThreadItself) {
  uint32_t dwReported = 0;
  std::atomic<uint32_t> dwSeen{0};
  HANDLE hThread = StartThread(
      [&] {
        dwSeen = GetCurrentThreadId();
        return 0u;
      },
      0, 0, &dwReported);
  ASSERT_NE(hThread, nullptr);
  // Both identifiers are compared only after the join, when the thread has surely stored its own.
  JoinThread(hThread);
  EXPECT_NE(dwReported, 0u);
  EXPECT_EQ(dwSeen, dwReported);
  EXPECT_NE(GetCurrentThreadId(), dwReported);
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
}

TEST(Threads, PriorityAndAffinityAreRecordedPerThread) {
  HANDLE hGo = CreateEvent(false, false);
  std::atomic<int> nSeenPriority{0};
  std::atomic<uintptr_t> dwSeenAffinity{0};
  // Starts suspended, so the values set from outside are recorded before the thread runs. It then
  // reads them back itself, which shows that they belong to the thread and not to the caller.
  HANDLE hThread = StartThread(
      [&] {
        WaitForSingleObject(hGo, INFINITE);
        nSeenPriority = GetThreadPriority(GetCurrentThread());
        // The call returns the previous mask, so it also serves to read what was set from outside.
        dwSeenAffinity = SetThreadAffinityMask(GetCurrentThread(), 1);
        return 0u;
      },
      CREATE_SUSPENDED);
  ASSERT_NE(hThread, nullptr);
  SYSTEM_INFO info;
  GetSystemInfo(&info);

  EXPECT_EQ(GetThreadPriority(hThread), THREAD_PRIORITY_NORMAL);
  // Ends on a priority other than the normal one, so the later checks can tell a kept value from a
  // default.
  for (int nPriority : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_NORMAL,
                        THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_BELOW_NORMAL}) {
    EXPECT_TRUE(SetThreadPriority(hThread, nPriority));
    EXPECT_EQ(GetThreadPriority(hThread), nPriority);
  }
  // 3 and -3 lie just outside the ordinary levels -2 to 2, and 16 and -16 just beyond the two
  // extremes, 15 and -15.
  for (int nBad : {3, -3, 16, -16}) EXPECT_FALSE(SetThreadPriority(hThread, nBad)) << nBad;
  EXPECT_EQ(GetThreadPriority(hThread), THREAD_PRIORITY_BELOW_NORMAL);

  // The returned previous mask shows that a new thread starts with every active processor allowed.
  EXPECT_EQ(SetThreadAffinityMask(hThread, info.dwActiveProcessorMask), info.dwActiveProcessorMask);
  EXPECT_EQ(SetThreadAffinityMask(hThread, 0), 0u);  // no processor: refused, mask kept
  ResumeThread(hThread);
  SetEvent(hGo);
  JoinThread(hThread);
  EXPECT_EQ(nSeenPriority, THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_EQ(dwSeenAffinity, info.dwActiveProcessorMask);

  // The calling thread has its own record; a bad handle reports the error value.
  const int nMine = GetThreadPriority(GetCurrentThread());
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
  // Puts the old priority back, since later tests run on this same thread.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), nMine));
  const uintptr_t dwMine = SetThreadAffinityMask(GetCurrentThread(), 1);
  EXPECT_NE(dwMine, 0u);
  // Restores the old mask, and returns the 1 that the line before had set.
  EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), dwMine), 1u);
  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
  // An event is not a thread, so the call fails with 0.
  EXPECT_EQ(SetThreadAffinityMask(hGo, 1), 0u);
  CloseHandle(hGo);
}

TEST(Threads, InterlockedAndCriticalSectionCountsAreExact) {
  volatile int32_t lAtomic = 0;
  int64_t nLocked = 0;
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  constexpr int kThreads = 6;
  constexpr int kRounds = 20'000;
  std::vector<HANDLE> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(StartThread([&] {
      for (int n = 0; n < kRounds; ++n) {
        // Done outside the section, so this count relies on the interlocked call alone, while the
        // plain nLocked relies on the section. Both must reach 6 * 20,000 = 120,000.
        InterlockedIncrement(&lAtomic);
        EnterCriticalSection(&section);
        EnterCriticalSection(&section);  // recursive entry by the owner
        ++nLocked;
        LeaveCriticalSection(&section);
        // Two entries need two leaves; after only one, the section would still be owned and the
        // other threads would block.
        LeaveCriticalSection(&section);
      }
      return 0u;
    }));
  }
  for (HANDLE hThread : threads) JoinThread(hThread);
  EXPECT_EQ(lAtomic, kThreads * kRounds);
  EXPECT_EQ(nLocked, int64_t{kThreads} * kRounds);
  DeleteCriticalSection(&section);
}

TEST(Threads, TryEnterFailsWhileAnotherThreadHoldsTheSection) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  // The try has to come from another thread, because the owner itself may enter again.
  HANDLE hThread = StartThread([&] {
    if (!TryEnterCriticalSection(&section)) return 0u;
    // Leaves what it entered, so that the section is not still owned when the thread ends.
    LeaveCriticalSection(&section);
    return 1u;
  });
  EXPECT_EQ(JoinThread(hThread), 0u);
  LeaveCriticalSection(&section);
  hThread = StartThread([&] {
    if (!TryEnterCriticalSection(&section)) return 0u;
    LeaveCriticalSection(&section);
    return 1u;
  });
  EXPECT_EQ(JoinThread(hThread), 1u);
  DeleteCriticalSection(&section);
}

TEST(Threads, RealTimeOutOnARunningThread) {
  HANDLE hGo = CreateEvent(true, false);
  HANDLE hThread = StartThread([&] { return WaitForSingleObject(hGo, INFINITE); });
  // Read before the wait begins, so the measured time covers all of it: the wait may take longer
  // than 20 ms, but not less.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(hThread, 20), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  SetEvent(hGo);
  EXPECT_EQ(JoinThread(hThread), WAIT_OBJECT_0);
  CloseHandle(hGo);
}

TEST(Threads, ManyWaitersOnOneThreadAllWakeWhenItEnds) {
  HANDLE hGo = CreateEvent(true, false);
  HANDLE hTarget = StartThread([&] { return WaitForSingleObject(hGo, INFINITE); });
  std::vector<HANDLE> waiters;
  for (int i = 0; i < 3; ++i) waiters.push_back(StartThread([&] { return WaitForSingleObject(hTarget, INFINITE); }));
  // Lets the waiters block first. One that comes late still passes, because an ended thread stays
  // signalled.
  Sleep(10);
  SetEvent(hGo);
  for (HANDLE hWaiter : waiters) EXPECT_EQ(JoinThread(hWaiter), WAIT_OBJECT_0);
  // Joined after the waiters, which still need this handle for their own wait.
  JoinThread(hTarget);
  CloseHandle(hGo);
}

}  // namespace

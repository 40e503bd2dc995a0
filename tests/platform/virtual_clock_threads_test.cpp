// The virtual clock with several threads: time moves only when every participating
// thread sleeps or waits, and the readings are the same on every run.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <vector>

#include "platform/clock.h"
#include "platform/os.h"
#include "tests/platform/test_virtual_clock.h"

namespace {

using namespace plat;
using plat_test::JoinThread;
using plat_test::Now;
using plat_test::StartThread;
using plat_test::VirtualClockTest;

TEST_F(VirtualClockTest, SleepersWakeAtTheSameTimesOnEveryRun) {
  for (int nRun = 0; nRun < 200; ++nRun) {
    UseVirtualClock();
    std::array<int64_t, 5> a{};
    std::array<int64_t, 3> b{};
    HANDLE hA = StartThread([&] {
      for (int64_t& t : a) {
        Sleep(3);
        t = Now();
      }
      return 0u;
    });
    HANDLE hB = StartThread([&] {
      for (int64_t& t : b) {
        Sleep(5);
        t = Now();
      }
      return 0u;
    });
    JoinThread(hA);
    JoinThread(hB);
    ASSERT_EQ(a, (std::array<int64_t, 5>{30'000, 60'000, 90'000, 120'000, 150'000})) << "run " << nRun;
    ASSERT_EQ(b, (std::array<int64_t, 3>{50'000, 100'000, 150'000})) << "run " << nRun;
    ASSERT_EQ(Now(), 150'000) << "run " << nRun;
  }
}

TEST_F(VirtualClockTest, WorkerSleepingInALoopFinishesWithoutRealWaiting) {
  const auto start = std::chrono::steady_clock::now();
  HANDLE hWorker = StartThread([] {
    for (int i = 0; i < 600; ++i) Sleep(100);
    return 5u;
  });
  EXPECT_EQ(JoinThread(hWorker), 5u);
  EXPECT_EQ(Now(), 600LL * 100 * 10'000);  // one virtual minute
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(VirtualClockTest, JoinPollingTheExitCodeWithShortSleeps) {
  // The engine's join: read the exit code, sleep while the thread still runs. (The poll
  // period does not divide the worker's sleep, so no wake-up ties with its end.)
  HANDLE hWorker = StartThread([] {
    Sleep(10);
    return 3u;
  });
  uint32_t dwExitCode = STILL_ACTIVE;
  int nPolls = 0;
  while (GetExitCodeThread(hWorker, &dwExitCode) && dwExitCode == STILL_ACTIVE) {
    Sleep(3);
    ++nPolls;
  }
  EXPECT_EQ(dwExitCode, 3u);
  EXPECT_EQ(nPolls, 4);
  EXPECT_EQ(Now(), 120'000);
  CloseHandle(hWorker);
}

TEST_F(VirtualClockTest, WaitEndsAtTheSignalOrAtTheTimeOut) {
  HANDLE hEvent = CreateEvent(false, false);
  // Signalled after 20 ms: the 50 ms wait ends then.
  HANDLE hSignaller = StartThread([&] {
    Sleep(20);
    SetEvent(hEvent);
    return 0u;
  });
  EXPECT_EQ(WaitForSingleObject(hEvent, 50), WAIT_OBJECT_0);
  EXPECT_EQ(Now(), 200'000);
  JoinThread(hSignaller);

  // Signalled after 80 ms: the wait times out at 50 ms, the signal still comes at 80.
  hSignaller = StartThread([&] {
    Sleep(80);
    SetEvent(hEvent);
    return 0u;
  });
  EXPECT_EQ(WaitForSingleObject(hEvent, 50), WAIT_TIMEOUT);
  EXPECT_EQ(Now(), 700'000);
  JoinThread(hSignaller);
  EXPECT_EQ(Now(), 1'000'000);
  EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_OBJECT_0);

  // A thread handle's wait times out the same way.
  hSignaller = StartThread([] {
    Sleep(30);
    return 0u;
  });
  EXPECT_EQ(WaitForSingleObject(hSignaller, 10), WAIT_TIMEOUT);
  EXPECT_EQ(Now(), 1'100'000);
  JoinThread(hSignaller);
  EXPECT_EQ(Now(), 1'300'000);
  CloseHandle(hEvent);
}

TEST_F(VirtualClockTest, ReleasedWaiterRunsBeforeItsSignallerCanSleep) {
  // The signaller sleeps right after the signal. The woken waiter must be counted as
  // running at once, or time would jump before it reads the counter.
  for (int nRun = 0; nRun < 200; ++nRun) {
    UseVirtualClock();
    HANDLE hEvent = CreateEvent(false, false);
    HANDLE hSemaphore = CreateSemaphore(0, 1);
    std::atomic<int64_t> nEventWake{-1}, nSemaphoreWake{-1};
    HANDLE hEventWaiter = StartThread([&] {
      WaitForSingleObject(hEvent, INFINITE);
      nEventWake = Now();
      return 0u;
    });
    HANDLE hSemaphoreWaiter = StartThread([&] {
      WaitForSingleObject(hSemaphore, INFINITE);
      nSemaphoreWake = Now();
      return 0u;
    });
    Sleep(1);  // both waiters are blocked by now
    SetEvent(hEvent);
    ReleaseSemaphore(hSemaphore, 1, nullptr);
    Sleep(50);
    JoinThread(hEventWaiter);
    JoinThread(hSemaphoreWaiter);
    ASSERT_EQ(nEventWake, 10'000) << "run " << nRun;
    ASSERT_EQ(nSemaphoreWake, 10'000) << "run " << nRun;
    CloseHandle(hEvent);
    CloseHandle(hSemaphore);
  }
}

TEST_F(VirtualClockTest, SuspendedThreadDoesNotHoldTimeBack) {
  std::atomic<int64_t> nSeen{-1};
  HANDLE hThread = StartThread(
      [&] {
        Sleep(2);
        nSeen = Now();
        return 0u;
      },
      CREATE_SUSPENDED);
  Sleep(5);
  EXPECT_EQ(Now(), 50'000);
  EXPECT_EQ(ResumeThread(hThread), 1u);
  JoinThread(hThread);
  EXPECT_EQ(nSeen, 70'000);
}

// Starts a thread that blocks on hObject and records its place in the order of wakes;
// returns once the thread is blocked (virtual time only moves when it is).
HANDLE StartBlockedWaiter(HANDLE hObject, int nId, std::vector<int>& order, CRITICAL_SECTION& section) {
  HANDLE hThread = StartThread([hObject, nId, &order, &section] {
    const uint32_t dwResult = WaitForSingleObject(hObject, INFINITE);
    EnterCriticalSection(&section);
    order.push_back(nId);
    LeaveCriticalSection(&section);
    return dwResult;
  });
  Sleep(1);
  return hThread;
}

TEST_F(VirtualClockTest, WaitersAreReleasedOldestFirst) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  std::vector<int> order;
  HANDLE hSemaphore = CreateSemaphore(0, 3);
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i) threads.push_back(StartBlockedWaiter(hSemaphore, i, order, section));
  for (int i = 0; i < 2; ++i) {
    ReleaseSemaphore(hSemaphore, 1, nullptr);
    // A virtual time-out, so a wrong order fails instead of hanging.
    ASSERT_EQ(WaitForSingleObject(threads[i], 1000), WAIT_OBJECT_0) << i;
    EXPECT_EQ(JoinThread(threads[i]), WAIT_OBJECT_0);
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  // Two counts release the remaining two waiters and leave nothing over.
  ReleaseSemaphore(hSemaphore, 2, nullptr);
  EXPECT_EQ(JoinThread(threads[2]), WAIT_OBJECT_0);
  EXPECT_EQ(JoinThread(threads[3]), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(hSemaphore, 0), WAIT_TIMEOUT);

  // An auto-reset event releases one waiter per signal, in order, and stays unsignalled.
  order.clear();
  HANDLE hAuto = CreateEvent(false, false);
  threads.clear();
  for (int i = 0; i < 2; ++i) threads.push_back(StartBlockedWaiter(hAuto, i, order, section));
  SetEvent(hAuto);
  ASSERT_EQ(WaitForSingleObject(threads[0], 1000), WAIT_OBJECT_0);
  EXPECT_EQ(JoinThread(threads[0]), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(threads[1], 100), WAIT_TIMEOUT);  // the second still waits
  EXPECT_EQ(WaitForSingleObject(hAuto, 0), WAIT_TIMEOUT);
  SetEvent(hAuto);
  EXPECT_EQ(JoinThread(threads[1]), WAIT_OBJECT_0);
  EXPECT_EQ(order, (std::vector<int>{0, 1}));

  // A manual-reset event releases every waiter and stays signalled.
  HANDLE hManual = CreateEvent(true, false);
  threads.clear();
  for (int i = 0; i < 3; ++i) threads.push_back(StartBlockedWaiter(hManual, i, order, section));
  SetEvent(hManual);
  for (HANDLE hThread : threads) EXPECT_EQ(JoinThread(hThread), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(hManual, 0), WAIT_OBJECT_0);

  CloseHandle(hSemaphore);
  CloseHandle(hAuto);
  CloseHandle(hManual);
  DeleteCriticalSection(&section);
}

TEST_F(VirtualClockTest, ClosingAnObjectReleasesItsWaitersWithAFailure) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  std::vector<int> order;
  HANDLE hEvent = CreateEvent(true, false);
  HANDLE hThread = StartBlockedWaiter(hEvent, 0, order, section);
  CloseHandle(hEvent);
  EXPECT_EQ(JoinThread(hThread), WAIT_FAILED);
  DeleteCriticalSection(&section);
}

// The device hand-over between the main thread and a background job: two semaphores
// of maximum 1, a flag the job raises while it waits for its turn.
struct SHandOver {
  HANDLE hDeviceTurn = CreateSemaphore(0, 1);
  HANDLE hResume = CreateSemaphore(0, 1);
  CRITICAL_SECTION section;
  bool bWaitingForDevice = false;
  std::vector<int64_t> turns;
  SHandOver() { InitializeCriticalSection(&section); }
  ~SHandOver() {
    DeleteCriticalSection(&section);
    CloseHandle(hDeviceTurn);
    CloseHandle(hResume);
  }
  void SetWaiting(bool bWaiting) {
    EnterCriticalSection(&section);
    bWaitingForDevice = bWaiting;
    LeaveCriticalSection(&section);
  }
  bool IsWaiting() {
    EnterCriticalSection(&section);
    const bool bWaiting = bWaitingForDevice;
    LeaveCriticalSection(&section);
    return bWaiting;
  }
};

TEST_F(VirtualClockTest, DeviceHandOverRunsTheSameWayEveryTime) {
  for (int nRun = 0; nRun < 50; ++nRun) {
    UseVirtualClock();
    SHandOver handOver;
    HANDLE hJob = StartThread([&] {
      for (int i = 0; i < 3; ++i) {
        Sleep(7);  // loading between device steps
        handOver.SetWaiting(true);
        WaitForSingleObject(handOver.hDeviceTurn, INFINITE);
        handOver.SetWaiting(false);
        handOver.turns.push_back(Now());
        Sleep(2);  // device work while the main thread is parked
        ReleaseSemaphore(handOver.hResume, 1, nullptr);
      }
      return 0u;
    });
    int nFrames = 0;
    for (;;) {
      Sleep(16);  // the rest of the frame
      ++nFrames;
      if (WaitForSingleObject(hJob, 0) == WAIT_OBJECT_0) break;
      if (handOver.IsWaiting()) {
        ReleaseSemaphore(handOver.hDeviceTurn, 1, nullptr);
        WaitForSingleObject(handOver.hResume, INFINITE);
      }
    }
    JoinThread(hJob);
    // Turns come at the first frame boundary after each 7 ms load.
    ASSERT_EQ(handOver.turns, (std::vector<int64_t>{160'000, 340'000, 520'000})) << "run " << nRun;
    ASSERT_EQ(nFrames, 4) << "run " << nRun;
  }
}

TEST_F(VirtualClockTest, WaitForAnyWakesAtTheFirstSignalAndAllAtTheLast) {
  HANDLE ahEvents[2] = {CreateEvent(false, false), CreateEvent(false, false)};
  HANDLE hSignaller = plat_test::StartThread([&] {
    Sleep(40);
    SetEvent(ahEvents[1]);
    Sleep(40);
    SetEvent(ahEvents[1]);
    Sleep(40);
    SetEvent(ahEvents[0]);
    return 0u;
  });
  const int64_t nStart = Now();
  EXPECT_EQ(WaitForMultipleObjects(2, ahEvents, false, INFINITE), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(Now() - nStart, 40 * 10'000);
  // Event 1 is signalled again at 80 ms, but all are there only at 120 ms.
  EXPECT_EQ(WaitForMultipleObjects(2, ahEvents, true, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(Now() - nStart, 120 * 10'000);
  EXPECT_EQ(WaitForMultipleObjects(2, ahEvents, false, 15), WAIT_TIMEOUT);
  EXPECT_EQ(Now() - nStart, 135 * 10'000);
  plat_test::JoinThread(hSignaller);
  for (HANDLE h : ahEvents) CloseHandle(h);
}

}  // namespace

// Events, semaphores, waits, critical sections and interlocked counters, seen from a
// single thread.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/clock.h"
#include "platform/kernel_object.h"
#include "platform/os.h"
#include "tests/platform/test_virtual_clock.h"

namespace {

using namespace plat;
using plat_test::Now;
using plat_test::VirtualClockTest;

// The event starts signalled, so the first wait succeeds without a SetEvent and uses that signal
// up.
TEST(Events, AutoResetReleasesOneWaitPerSignal) {
  HANDLE hEvent = CreateEvent(false, true);
  ASSERT_NE(hEvent, nullptr);
  EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(hEvent));
  EXPECT_TRUE(SetEvent(hEvent));  // signals do not add up
  EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
  // A reset withdraws a signal that no wait has taken yet.
  EXPECT_TRUE(SetEvent(hEvent));
  EXPECT_TRUE(ResetEvent(hEvent));
  EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(hEvent));
}

TEST(Events, ManualResetStaysSignalledUntilReset) {
  HANDLE hEvent = CreateEvent(true, false);
  ASSERT_NE(hEvent, nullptr);
  EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(hEvent));
  // A successful wait leaves a manual-reset event signalled, so repeated waits all pass.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(hEvent));
  EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(hEvent));
}

// Counts by taking: each successful wait lowers the semaphore by one, so it is left at zero and
// the next release starts from there. Use it on semaphores only; a signalled manual-reset event
// would keep the loop running forever.
int CountAvailable(HANDLE hSemaphore) {
  int nCount = 0;
  while (WaitForSingleObject(hSemaphore, 0) == WAIT_OBJECT_0) ++nCount;
  return nCount;
}

TEST(Semaphores, CountsStayWithinTheMaximum) {
  HANDLE hSemaphore = CreateSemaphore(2, 3);
  ASSERT_NE(hSemaphore, nullptr);
  EXPECT_EQ(CountAvailable(hSemaphore), 2);

  int32_t lPrevious = -1;
  // The count was just drained, so the previous value is 0 and the count becomes 2.
  EXPECT_TRUE(ReleaseSemaphore(hSemaphore, 2, &lPrevious));
  EXPECT_EQ(lPrevious, 0);
  // 2 + 2 would pass the maximum of 3: refused, count and output untouched.
  lPrevious = -1;
  EXPECT_FALSE(ReleaseSemaphore(hSemaphore, 2, &lPrevious));
  EXPECT_EQ(lPrevious, -1);
  // The previous value of 2 shows that the refused release added nothing; this one fills the
  // semaphore to its maximum of 3.
  EXPECT_TRUE(ReleaseSemaphore(hSemaphore, 1, &lPrevious));
  EXPECT_EQ(lPrevious, 2);
  EXPECT_FALSE(ReleaseSemaphore(hSemaphore, 1, nullptr));
  // A release must add at least one; zero and negative amounts are refused whatever the count is.
  EXPECT_FALSE(ReleaseSemaphore(hSemaphore, 0, nullptr));
  EXPECT_FALSE(ReleaseSemaphore(hSemaphore, -1, nullptr));
  EXPECT_EQ(CountAvailable(hSemaphore), 3);
  EXPECT_TRUE(CloseHandle(hSemaphore));
}

TEST(Semaphores, ImpossibleCountsCreateNothing) {
  struct Case {
    int32_t lInitial, lMaximum;
  };
  // In turn: a maximum of zero, a negative start, a start above the maximum, and a negative
  // maximum.
  for (const Case& c : {Case{0, 0}, Case{-1, 1}, Case{2, 1}, Case{0, -5}}) {
    EXPECT_EQ(CreateSemaphore(c.lInitial, c.lMaximum), nullptr) << c.lInitial << "/" << c.lMaximum;
  }
  // The largest count must not overflow on release.
  HANDLE hSemaphore = CreateSemaphore(INT32_MAX, INT32_MAX);
  ASSERT_NE(hSemaphore, nullptr);
  // Added in 32 bits, INT32_MAX + INT32_MAX would wrap to -2 and seem to fit below the maximum, so
  // the limit check has to work without that sum.
  EXPECT_FALSE(ReleaseSemaphore(hSemaphore, INT32_MAX, nullptr));
  EXPECT_TRUE(CloseHandle(hSemaphore));
}

// Covers three kinds of bad handle: a live object of the wrong kind, an object already closed, and
// values that never named an object.
TEST(Handles, BadOrClosedHandlesFailWithoutBeingTouched) {
  HANDLE hEvent = CreateEvent(true, true);
  HANDLE hSemaphore = CreateSemaphore(1, 1);
  // Each call is refused on an object of the other kind.
  EXPECT_FALSE(SetEvent(hSemaphore));
  EXPECT_FALSE(ResetEvent(hSemaphore));
  EXPECT_FALSE(ReleaseSemaphore(hEvent, 1, nullptr));
  // ResumeThread returns a count rather than a flag, so its failure value is all bits set.
  EXPECT_EQ(ResumeThread(hEvent), 0xFFFFFFFFu);
  uint32_t dwExitCode = 0;
  EXPECT_FALSE(GetExitCodeThread(hSemaphore, &dwExitCode));

  EXPECT_TRUE(CloseHandle(hEvent));
  EXPECT_TRUE(CloseHandle(hSemaphore));
  // The handles now dangle; the calls must recognise that without reading the memory.
  EXPECT_EQ(WaitForSingleObject(hEvent, INFINITE), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(hEvent));
  EXPECT_FALSE(ReleaseSemaphore(hSemaphore, 1, nullptr));

  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  // The endless time-out matters here: a bad handle has to fail at once, or the test would hang.
  EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, INFINITE), WAIT_FAILED);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  // Closing the handle from GetCurrentThread reports success, and the running thread carries on.
  EXPECT_TRUE(CloseHandle(GetCurrentThread()));
}

// Now() counts in units of 100 ns, so one millisecond is 10'000 units and the 50 ms wait moves the
// clock from 0 to 500'000.
TEST_F(VirtualClockTest, WaitTimeOutMovesVirtualTimeByExactlyTheTimeOut) {
  HANDLE hEvent = CreateEvent(false, false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(hEvent, 50), WAIT_TIMEOUT);
  EXPECT_EQ(Now(), 500'000);
  // A zero time-out only polls, so the clock stays where it is.
  EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
  EXPECT_EQ(Now(), 500'000);
  // Ten virtual minutes cost no real time.
  EXPECT_EQ(WaitForSingleObject(hEvent, 600'000), WAIT_TIMEOUT);
  EXPECT_EQ(Now(), 500'000 + 600'000LL * 10'000);
  // The bound is in real time and generous: it fails only if the virtual wait really sleeps.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A signalled object is taken without time passing.
  SetEvent(hEvent);
  EXPECT_EQ(WaitForSingleObject(hEvent, 1000), WAIT_OBJECT_0);
  EXPECT_EQ(Now(), 500'000 + 600'000LL * 10'000);
  CloseHandle(hEvent);
}

// Needs the real clock, so the test stops at once if a virtual one is still installed. The lower
// bound is the rule under test; the upper one leaves room for a busy machine.
TEST(RealClock, WaitTimeOutWaitsAtLeastTheTimeOut) {
  ASSERT_FALSE(IsVirtualClock());
  HANDLE hSemaphore = CreateSemaphore(0, 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(hSemaphore, 30), WAIT_TIMEOUT);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(30));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  CloseHandle(hSemaphore);
}

// Every successful entry, TryEnterCriticalSection included, needs its own leave: three entries
// here, then three leaves.
TEST(CriticalSections, AreRecursiveForTheOwningThread) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  LeaveCriticalSection(&section);
  DeleteCriticalSection(&section);
}

// Increment and decrement return the new value, while the exchange forms return the value from
// before the call.
TEST(Interlocked, ReturnTheDocumentedValues) {
  volatile int32_t lValue = 5;
  EXPECT_EQ(InterlockedIncrement(&lValue), 6);
  EXPECT_EQ(InterlockedDecrement(&lValue), 5);
  EXPECT_EQ(InterlockedExchange(&lValue, 9), 5);
  // Returns the old 9 and stores 9 - 4 = 5.
  EXPECT_EQ(InterlockedExchangeAdd(&lValue, -4), 9);
  EXPECT_EQ(lValue, 5);
  EXPECT_EQ(InterlockedCompareExchange(&lValue, 7, 4), 5);  // no match: unchanged
  EXPECT_EQ(lValue, 5);
  // The returned 5 equals the comparand, which is how a caller knows that the swap took place.
  EXPECT_EQ(InterlockedCompareExchange(&lValue, 7, 5), 5);
  EXPECT_EQ(lValue, 7);
  lValue = INT32_MAX;
  EXPECT_EQ(InterlockedIncrement(&lValue), INT32_MIN);  // wraps like the host's
}

TEST(WaitForMultiple, AnyTakesTheLowestSignalledAndAllTakesEveryOne) {
  // Events 0 and 1 reset automatically and event 2 is manual, so the waits below show both what is
  // taken and what stays signalled.
  HANDLE ahEvents[3] = {CreateEvent(false, false), CreateEvent(false, false), CreateEvent(true, false)};
  EXPECT_EQ(WaitForMultipleObjects(3, ahEvents, false, 0), WAIT_TIMEOUT);
  SetEvent(ahEvents[2]);
  SetEvent(ahEvents[1]);
  // Events 1 and 2 are both signalled; the lower index wins, although event 2 was set first.
  EXPECT_EQ(WaitForMultipleObjects(3, ahEvents, false, 0), WAIT_OBJECT_0 + 1);  // auto reset: taken
  EXPECT_EQ(WaitForMultipleObjects(3, ahEvents, false, 0), WAIT_OBJECT_0 + 2);  // manual: stays
  EXPECT_EQ(WaitForMultipleObjects(3, ahEvents, true, 0), WAIT_TIMEOUT);        // event 0 is not set
  SetEvent(ahEvents[0]);
  SetEvent(ahEvents[1]);
  // A wait for all reports WAIT_OBJECT_0 on success, since no single index stands for the whole
  // set.
  EXPECT_EQ(WaitForMultipleObjects(3, ahEvents, true, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ahEvents[0], 0), WAIT_TIMEOUT);  // all were acquired together
  EXPECT_EQ(WaitForSingleObject(ahEvents[1], 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(ahEvents[2], 0), WAIT_OBJECT_0);

  const HANDLE ahTwice[2] = {ahEvents[2], ahEvents[2]};
  // The same handle twice is refused when waiting for all, even though the event is signalled;
  // waiting for any accepts it and reports the first index.
  EXPECT_EQ(WaitForMultipleObjects(2, ahTwice, true, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(2, ahTwice, false, 0), WAIT_OBJECT_0);
  // An empty set and a null array are failures, not time-outs.
  EXPECT_EQ(WaitForMultipleObjects(0, ahEvents, false, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(1, nullptr, false, 0), WAIT_FAILED);
  for (HANDLE h : ahEvents) EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(WaitForMultipleObjects(1, ahEvents, false, 0), WAIT_FAILED);  // closed
}

TEST_F(VirtualClockTest, TickCountFollowsTheClockAndWrapsAt32Bits) {
  EXPECT_EQ(GetTickCount(), 0u);
  const int64_t nStart = Now();
  EXPECT_EQ(GetTickCount(), 0u);
  EXPECT_EQ(Now(), nStart);  // reading the tick count does not move time
  HANDLE hEvent = CreateEvent(false, false);
  const HANDLE ahOne[1] = {hEvent};
  // The wait on several objects moves virtual time just as the single wait does: 250 ms gives a
  // tick count of 250.
  EXPECT_EQ(WaitForMultipleObjects(1, ahOne, false, 250), WAIT_TIMEOUT);
  EXPECT_EQ(GetTickCount(), 250u);
  CloseHandle(hEvent);
  // Just before the 32-bit count wraps; elapsed times subtract unsigned across it.
  AdvanceVirtualClock((int64_t{0xFFFFFFFF} - 250 - 9) * 10'000);
  // The clock stood at 250 ms and moved on by 0xFFFFFFFF - 259 ms, which leaves it at 0xFFFFFFFF -
  // 9 = 0xFFFFFFF6, ten ticks before the wrap.
  const uint32_t dwBefore = GetTickCount();
  EXPECT_EQ(dwBefore, 0xFFFFFFF6u);
  Sleep(30);
  const uint32_t dwAfter = GetTickCount();
  // Ten of the 30 ms reach the wrap to 0 and the other 20 remain. The unsigned difference of 20
  // and 0xFFFFFFF6 still gives 30.
  EXPECT_EQ(dwAfter, 20u);
  EXPECT_EQ(dwAfter - dwBefore, 30u);
}

}  // namespace

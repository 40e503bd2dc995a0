// The performance counter, sleep, wall time and processor information on the virtual
// and the real clock, from a single thread.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include "platform/clock.h"
#include "platform/os.h"
#include "tests/platform/test_virtual_clock.h"

namespace {

using namespace plat;
using plat_test::Now;
using plat_test::VirtualClockTest;

TEST_F(VirtualClockTest, SleepAdvancesTheCounterByExactlyItsLength) {
  int64_t nFrequency = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(&nFrequency));
  EXPECT_EQ(nFrequency, 10'000'000);
  EXPECT_EQ(Now(), 0);
  Sleep(5);
  EXPECT_EQ(Now(), 50'000);
  Sleep(0);  // a yield: time stands still
  EXPECT_EQ(Now(), 50'000);
  Sleep(1000);
  EXPECT_EQ(Now(), 10'050'000);
  EXPECT_EQ(plat::clock(), 1005);
}

TEST_F(VirtualClockTest, SwitchingOnAgainRestartsAtZero) {
  Sleep(7);
  SetVirtualTicksPerRead(3);
  UseVirtualClock();
  EXPECT_TRUE(IsVirtualClock());
  EXPECT_EQ(Now(), 0);
  EXPECT_EQ(Now(), 0);  // ticks per read back at 0
  UseRealClock();
  EXPECT_FALSE(IsVirtualClock());
  EXPECT_GT(Now(), 0);
  UseVirtualClock();
}

TEST_F(VirtualClockTest, CounterReadsAdvanceTimeWhenAsked) {
  SetVirtualTicksPerRead(1'000);
  EXPECT_EQ(Now(), 0);
  EXPECT_EQ(Now(), 1'000);
  // A pacing loop that yields and polls the counter reaches its target.
  const int64_t nTarget = Now() + 166'666;
  int nReads = 0;
  while (Now() < nTarget) {
    Sleep(0);
    ++nReads;
  }
  EXPECT_EQ(nReads, 166);
  // Other readers of the clock do not count as counter reads.
  const int64_t nBefore = Now();
  plat::clock();
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  EXPECT_EQ(Now(), nBefore + 1'000);

  SetVirtualTicksPerRead(0);
  AdvanceVirtualClock(123);
  const int64_t nAfter = Now();
  EXPECT_EQ(nAfter, nBefore + 2'000 + 123);
  AdvanceVirtualClock(-50);  // time never goes back
  EXPECT_EQ(Now(), nAfter);
}

TEST_F(VirtualClockTest, WithoutACounterTheMillisecondClockStillRuns) {
  SetPerformanceCounterAvailable(false);
  int64_t nValue = -1;
  EXPECT_FALSE(QueryPerformanceFrequency(&nValue));
  EXPECT_EQ(nValue, 0);
  nValue = -1;
  EXPECT_FALSE(QueryPerformanceCounter(&nValue));
  EXPECT_EQ(nValue, 0);
  EXPECT_EQ(plat::clock(), 0);
  Sleep(1234);
  EXPECT_EQ(plat::clock(), 1234);
  SetPerformanceCounterAvailable(true);
  EXPECT_EQ(Now(), 12'340'000);
}

uint64_t FileTimeValue(const FILETIME& ft) { return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; }

TEST_F(VirtualClockTest, WallTimeFollowsTheCounterFromAFixedDate) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  // 2010-01-01 00:00:00 UTC in 100 ns since 1601.
  const uint64_t kStart = 129'067'776'000'000'000ull;
  EXPECT_EQ(FileTimeValue(ft), kStart);
  SYSTEMTIME st;
  GetLocalTime(&st);
  EXPECT_EQ(st.wYear, 2010);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wDayOfWeek, 5);  // a Friday
  EXPECT_EQ(st.wHour + st.wMinute + st.wSecond + st.wMilliseconds, 0);

  // One day, one hour, one minute, one second and one millisecond later.
  Sleep(90'061'001);
  GetSystemTimeAsFileTime(&ft);
  EXPECT_EQ(FileTimeValue(ft), kStart + 900'610'010'000ull);
  GetLocalTime(&st);
  EXPECT_EQ(st.wYear, 2010);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 2);
  EXPECT_EQ(st.wDayOfWeek, 6);
  EXPECT_EQ(st.wHour, 1);
  EXPECT_EQ(st.wMinute, 1);
  EXPECT_EQ(st.wSecond, 1);
  EXPECT_EQ(st.wMilliseconds, 1);

  // Past a month and a leap day: 2012-02-29 12:00 is 789 days and 12 h after the start.
  AdvanceVirtualClock((789LL * 86'400'000 + 12 * 3'600'000 - 90'061'001) * 10'000);
  GetLocalTime(&st);
  EXPECT_EQ(st.wYear, 2012);
  EXPECT_EQ(st.wMonth, 2);
  EXPECT_EQ(st.wDay, 29);
  EXPECT_EQ(st.wDayOfWeek, 3);  // a Wednesday
  EXPECT_EQ(st.wHour, 12);
}

TEST(RealClock, CounterAndMillisecondClockMoveWithRealTime) {
  ASSERT_FALSE(IsVirtualClock());
  const int64_t nStart = Now();
  const int32_t nStartMs = plat::clock();
  Sleep(20);
  const int64_t nEnd = Now();
  EXPECT_GE(nEnd - nStart, 200'000);
  EXPECT_LT(nEnd - nStart, 50'000'000);
  EXPECT_GE(plat::clock() - nStartMs, 19);  // whole milliseconds, each rounded down
}

// The host's wall clock in whole seconds. Not time(): glibc reads a coarse clock
// there, which can lag the precise one that the platform reads by a tick.
static std::time_t HostSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

TEST(RealClock, WallTimeMatchesTheHost) {
  ASSERT_FALSE(IsVirtualClock());
  const std::time_t before = HostSeconds();
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  SYSTEMTIME st;
  GetLocalTime(&st);
  const std::time_t after = HostSeconds();

  const int64_t nUnixSeconds = static_cast<int64_t>(FileTimeValue(ft) / 10'000'000ull) - 11'644'473'600LL;
  EXPECT_GE(nUnixSeconds, before);
  EXPECT_LE(nUnixSeconds, after);

  std::tm local{};
  localtime_r(&after, &local);
  if (before == after) {  // same second: every field but the milliseconds must match
    EXPECT_EQ(st.wYear, local.tm_year + 1900);
    EXPECT_EQ(st.wMonth, local.tm_mon + 1);
    EXPECT_EQ(st.wDay, local.tm_mday);
    EXPECT_EQ(st.wDayOfWeek, local.tm_wday);
    EXPECT_EQ(st.wHour, local.tm_hour);
    EXPECT_EQ(st.wMinute, local.tm_min);
    EXPECT_EQ(st.wSecond, local.tm_sec);
  }
  EXPECT_LT(st.wMilliseconds, 1000);
}

TEST(SystemInfo, ReportsTheHostsProcessorsAndPageSize) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  EXPECT_EQ(info.dwNumberOfProcessors, static_cast<uint32_t>(CPU_COUNT(&set)));
  EXPECT_EQ(__builtin_popcountll(info.dwActiveProcessorMask), static_cast<int>(info.dwNumberOfProcessors));
  EXPECT_EQ(info.dwActiveProcessorMask & 1, 1u);
  EXPECT_EQ(info.dwPageSize, static_cast<uint32_t>(sysconf(_SC_PAGESIZE)));
}

}  // namespace

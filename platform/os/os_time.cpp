// Counter, sleep, wall time and processor information.
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/clock.h"
#include "platform/clock_internal.h"
#include "platform/os.h"

namespace plat {
namespace {

using namespace std::chrono;

// Read by both performance counter queries. Relaxed order is enough because no other data is
// published through it.
std::atomic<bool> g_bCounterAvailable{true};

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeOfUnixEpoch = 116'444'736'000'000'000;
// Wall time of tick 0 of the virtual clock: 2010-01-01 00:00:00 UTC, which is also its
// local time, so readings do not depend on the machine's time zone.
constexpr sys_days kVirtualStartDate = sys_days{year{2010} / January / 1};

// A function-local static, so the first caller fixes the time even if that is another static
// initializer running before the anchor below. Real-clock readings of clock() count from it.
steady_clock::time_point StartUpTime() {
  static const steady_clock::time_point start = steady_clock::now();
  return start;
}
// Fixes the start-up time while the program loads.
const steady_clock::time_point g_startUpAnchor = StartUpTime();

using FileTimeTicks = duration<int64_t, std::ratio<1, 10'000'000>>;

// Takes one virtual tick as 100 ns: 10,000,000 ticks give 2010-01-01 00:00:01.
FileTimeTicks VirtualWallTime(int64_t nTicks) {
  return duration_cast<FileTimeTicks>(kVirtualStartDate.time_since_epoch()) + FileTimeTicks(nTicks);
}

// The caller splits the time beforehand: timeOfDay counts from midnight of day and must be under
// 24 hours. Weekdays count from Sunday as 0, so 2010-01-01, a Friday, gives 5.
void FillSystemTime(sys_days day, FileTimeTicks timeOfDay, SYSTEMTIME* pTime) {
  const year_month_day ymd(day);
  const hh_mm_ss<FileTimeTicks> hms(timeOfDay);
  pTime->wYear = static_cast<uint16_t>(static_cast<int>(ymd.year()));
  pTime->wMonth = static_cast<uint16_t>(static_cast<unsigned>(ymd.month()));
  pTime->wDay = static_cast<uint16_t>(static_cast<unsigned>(ymd.day()));
  pTime->wDayOfWeek = static_cast<uint16_t>(weekday(day).c_encoding());
  pTime->wHour = static_cast<uint16_t>(hms.hours().count());
  pTime->wMinute = static_cast<uint16_t>(hms.minutes().count());
  pTime->wSecond = static_cast<uint16_t>(hms.seconds().count());
  // Cut, not rounded: 0.1239999 s gives 123, so the field never reaches 1000.
  pTime->wMilliseconds = static_cast<uint16_t>(duration_cast<milliseconds>(hms.subseconds()).count());
}

}  // namespace

// Affects only the two performance counter queries; clock() and GetTickCount() go on working.
void SetPerformanceCounterAvailable(bool bAvailable) {
  g_bCounterAvailable.store(bAvailable, std::memory_order_relaxed);
}

// On failure a non-null *pCount is set to 0, so it never keeps a stale value. The read passes true
// where GetTickCount passes false, because only this one may move the virtual clock.
bool QueryPerformanceCounter(int64_t* pCount) {
  if (!pCount) return false;
  if (!g_bCounterAvailable.load(std::memory_order_relaxed)) {
    *pCount = 0;
    return false;
  }
  *pCount = detail::ReadCounterTicks(true);
  return true;
}

// Tests the same flag as QueryPerformanceCounter, so both report the counter missing together.
bool QueryPerformanceFrequency(int64_t* pFrequency) {
  if (!pFrequency) return false;
  if (!g_bCounterAvailable.load(std::memory_order_relaxed)) {
    *pFrequency = 0;
    return false;
  }
  *pFrequency = kCounterFrequency;
  return true;
}

void Sleep(uint32_t dwMilliseconds) {
  if (dwMilliseconds == 0) {
    // On the virtual clock a loop that yields and polls the counter waits for time,
    // which only its own reads move while no other participant runs; handing the
    // processor to other programs then only slows it down on a busy machine.
    if (!detail::IsSoleRunningParticipant()) std::this_thread::yield();
    return;
  }
  // The first test spares real-time sleeps the scheduler lock. It is repeated under the lock
  // because the clock mode may have changed in between; if so, control falls through to the real
  // sleep.
  if (IsVirtualClock()) {
    detail::SchedulerLock lock(detail::g_schedulerMutex);
    if (detail::IsVirtualLocked()) {
      // There is no object to wait for, so only the passing of virtual time ends this block.
      detail::BlockLocked(lock, nullptr, dwMilliseconds);
      return;
    }
  }
  std::this_thread::sleep_for(milliseconds(dwMilliseconds));
}

bool SwitchToThread() {
  std::this_thread::yield();
  return true;
}

// Virtual time counts from tick 0, real time from StartUpTime(). The result is cut to 32 bits and
// turns negative after 2^31 ms, about 24.8 days.
int32_t clock() {
  int64_t nTicks = 0;
  int64_t nMilliseconds = 0;
  if (detail::ReadVirtualTicks(&nTicks))
    nMilliseconds = nTicks / detail::kTicksPerMillisecond;
  else
    nMilliseconds = duration_cast<milliseconds>(steady_clock::now() - StartUpTime()).count();
  return static_cast<int32_t>(nMilliseconds);
}

// Keeps the low 32 bits, so the count wraps after about 49.7 days. A span from 0xFFFFFFF0 to
// 0x00000010 still gives 32 ms when subtracted unsigned.
uint32_t GetTickCount() {
  return static_cast<uint32_t>(static_cast<uint64_t>(detail::ReadCounterTicks(false) / detail::kTicksPerMillisecond));
}

void GetSystemTimeAsFileTime(FILETIME* pTime) {
  if (!pTime) return;
  int64_t nTicks = 0;
  FileTimeTicks sinceUnixEpoch;
  if (detail::ReadVirtualTicks(&nTicks))
    sinceUnixEpoch = VirtualWallTime(nTicks);
  else
    sinceUnixEpoch = duration_cast<FileTimeTicks>(system_clock::now().time_since_epoch());
  // Moves the origin from 1970 to 1601 before splitting into halves. Virtual tick 0 becomes
  // 129,067,776,000,000,000.
  const auto uValue = static_cast<uint64_t>(sinceUnixEpoch.count() + kFileTimeOfUnixEpoch);
  pTime->dwLowDateTime = static_cast<uint32_t>(uValue);
  pTime->dwHighDateTime = static_cast<uint32_t>(uValue >> 32);
}

void GetLocalTime(SYSTEMTIME* pTime) {
  if (!pTime) return;
  int64_t nTicks = 0;
  if (detail::ReadVirtualTicks(&nTicks)) {
    const sys_time<FileTimeTicks> wall(VirtualWallTime(nTicks));
    // Rounds down to midnight, so wall - day is the time of day that FillSystemTime needs. No time
    // zone is applied on this path.
    const sys_days day = floor<days>(wall);
    FillSystemTime(day, wall - day, pTime);
    return;
  }
  // A single reading supplies both the calendar fields and the milliseconds; two readings could
  // straddle a second and disagree.
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 110, 0 and 1 mean 2010-01-01.
  const sys_days day = sys_days{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
  const auto subsecond = duration_cast<milliseconds>(now.time_since_epoch()) % std::chrono::seconds(1);
  FillSystemTime(day,
                 hours(local.tm_hour) + minutes(local.tm_min) + std::chrono::seconds(local.tm_sec) +
                     duration_cast<FileTimeTicks>(subsecond),
                 pTime);
}

void GetSystemInfo(SYSTEM_INFO* pInfo) {
  if (!pInfo) return;
  long nProcessors = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the processors this process may run on: one confined to 4 of 16 reports 4. The online
  // count, and then 1, serve only when that gives nothing.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) nProcessors = CPU_COUNT(&set);
  if (nProcessors <= 0) nProcessors = sysconf(_SC_NPROCESSORS_ONLN);
  if (nProcessors <= 0) nProcessors = 1;
  const long nPageSize = sysconf(_SC_PAGESIZE);
  constexpr long kMaskBits = static_cast<long>(sizeof(uintptr_t) * 8);
  pInfo->dwNumberOfProcessors = static_cast<uint32_t>(nProcessors);
  // Sets one low bit per processor counted, not the host's own processor numbers: 4 gives 0xF.
  // Shifting by the full width of the type would be undefined, so from that count on all bits are
  // set.
  pInfo->dwActiveProcessorMask =
      nProcessors >= kMaskBits ? ~uintptr_t{0} : (uintptr_t{1} << nProcessors) - 1;
  pInfo->dwPageSize = nPageSize > 0 ? static_cast<uint32_t>(nPageSize) : 4096u;
}

}  // namespace plat

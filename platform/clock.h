// The time source behind the performance counter, Sleep and waits with a time-out.
// The game runs on the real clock; tests switch to the virtual clock, on which time
// moves only when every thread created through this layer (and the thread that
// switched the clock on) is asleep or blocked in a wait: it then jumps to the
// earliest wake-up. So sleeps and time-outs cost no real time and give the same
// readings on every run.
//
// On the virtual clock:
// - a thread created suspended takes part from its resume on; a thread that ends
//   leaves; threads not created through this layer do not hold time back;
// - a thread waiting to enter a critical section counts as running, so a thread must
//   not sleep while holding a critical section another participant waits for: time
//   would stand still for good;
// - a loop that only yields (Sleep(0)) and polls the counter needs ticks per read;
//   its yield gives up the processor only while another participant runs;
// - a thread that waits for another one to finish blocks on an object (an event, a
//   semaphore) or sleeps: one that only yields counts as running, so time stands still
//   for good once the thread it waits for sleeps;
// - wall time (GetSystemTimeAsFileTime, GetLocalTime) starts at 2010-01-01 00:00:00
//   UTC, which is also the local time, and clock() at 0; both follow the counter.
#pragma once

#include <cstdint>

namespace plat {

// Counter ticks per second of both clocks (100 ns ticks).
constexpr int64_t kCounterFrequency = 10'000'000;

// Switches to the virtual clock starting at tick 0 (call while no other thread of
// this layer runs). The calling thread counts as the one running thread.
void UseVirtualClock();
// Back to the real clock (same restriction).
void UseRealClock();
bool IsVirtualClock();

// Virtual clock only: every counter read advances time by this many ticks (default 0),
// for code that polls the counter in a loop without sleeping.
void SetVirtualTicksPerRead(int64_t ticks);
// Virtual clock only: moves time forward by the given ticks at once.
void AdvanceVirtualClock(int64_t ticks);

// Host capability switch for tests: when false, QueryPerformanceFrequency and
// QueryPerformanceCounter fail as on a machine without a high-resolution counter.
void SetPerformanceCounterAvailable(bool bAvailable);

}  // namespace plat

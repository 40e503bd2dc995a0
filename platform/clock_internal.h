// Internals shared by the clock, the waitable objects and the threads of the
// platform layer. Not for use outside platform/.
//
// One lock guards every waitable object, the list of blocked threads and the virtual
// clock, so that a signal, a time-out and a jump of virtual time are always seen in
// one consistent order.
//
// Virtual clock accounting: the clock keeps the number of participating threads that
// are running (not asleep and not blocked in a wait). A participant that blocks lowers
// the count; a signaller that releases a blocked participant raises it again at once,
// so the released thread is running before the signaller can go to sleep itself. When
// the count reaches zero, time jumps to the earliest deadline of the blocked threads
// and those threads wake. Critical sections are not part of this accounting: under the
// virtual clock a thread must not sleep while another thread waits for a critical
// section it holds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/kernel_object.h"

namespace plat::detail {

// The lock of every waitable object and of the clock.
extern std::mutex g_schedulerMutex;
using SchedulerLock = std::unique_lock<std::mutex>;

constexpr int64_t kNoDeadline = INT64_MAX;
constexpr int64_t kTicksPerMillisecond = 10'000;

// Base of the objects WaitForSingleObject accepts. Both calls run under the lock.
struct CWaitable : KernelObject {
  virtual bool IsSignalled() const = 0;
  // Takes one signal for a satisfied wait (auto-reset events reset, semaphores count down).
  virtual void Acquire() = 0;
};

// Live waitable objects, so that a closed or foreign handle fails cleanly instead of
// being dereferenced. All under the lock.
void RegisterWaitableLocked(CWaitable* pObject);
void UnregisterWaitableLocked(CWaitable* pObject);
// The waitable a handle names, or null when it names none that is alive.
CWaitable* FindWaitableLocked(HANDLE hObject);

// Blocks the calling thread until pObject is signalled (and acquired for it), or until
// dwMilliseconds pass on the clock in use. pObject null: a plain sleep. Returns
// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED when the object was closed meanwhile.
// The caller has already checked that the object is not signalled.
uint32_t BlockLocked(SchedulerLock& lock, CWaitable* pObject, uint32_t dwMilliseconds);
// The same for several objects: any one of them (WAIT_OBJECT_0 + its index, acquired
// for the caller) or, with bWaitAll, all of them at once (WAIT_OBJECT_0, each acquired).
// The array must stay valid while the thread blocks.
uint32_t BlockManyLocked(SchedulerLock& lock, CWaitable* const* ppObjects, uint32_t nObjects, bool bWaitAll,
                         uint32_t dwMilliseconds);

// Wakes the threads blocked on pObject, oldest first, for as long as it stays
// signalled, acquiring it for each (a thread waiting for all of its objects only when
// every one of them is signalled).
void WakeWaitersLocked(CWaitable* pObject);
// Wakes every thread blocked on pObject with WAIT_FAILED (the object is going away).
void FailWaitersLocked(CWaitable* pObject);

// --- virtual clock state (under the lock) ------------------------------------
bool IsVirtualLocked();
// Identifies one period of the virtual clock; a new one begins with every switch.
uint64_t ClockGenerationLocked();
// A thread created through this layer starts running as a participant of the current
// virtual clock period.
void AddRunningParticipantLocked();
// A participant leaves (its thread ends); time may move on.
void RemoveRunningParticipantLocked(uint64_t uGeneration);
// Marks the calling thread as a participant of the given period.
void SetCurrentThreadParticipant(uint64_t uGeneration);

// True on the virtual clock when the calling thread is a participant and no other
// participant runs: nothing a yield could let run would move the virtual world on.
bool IsSoleRunningParticipant();

// Counter in ticks of kCounterFrequency: the virtual time, or the host's monotonic
// clock. A read of the virtual clock advances it by the configured ticks per read when
// bCountAsRead is set.
int64_t ReadCounterTicks(bool bCountAsRead);
// The virtual time in ticks without counting a read; false on the real clock.
bool ReadVirtualTicks(int64_t* pTicks);

}  // namespace plat::detail

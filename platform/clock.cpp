#include "platform/clock.h"

#include <atomic>
#include <chrono>

#include "platform/clock_internal.h"

namespace plat {
namespace detail {

std::mutex g_schedulerMutex;

namespace {

// A thread blocked in a sleep or a wait. Lives on that thread's stack; linked into the
// wait list, oldest first, while the thread is blocked.
struct SWaitNode {
  CWaitable* const* ppObjects = nullptr;  // none for a sleep
  uint32_t nObjects = 0;
  bool bWaitAll = false;
  int64_t nDeadline = kNoDeadline;  // virtual ticks
  bool bParticipant = false;
  bool bWoken = false;
  uint32_t dwResult = WAIT_TIMEOUT;
  std::condition_variable cv;
  SWaitNode* pPrev = nullptr;
  SWaitNode* pNext = nullptr;
};

// Everything below is guarded by g_schedulerMutex except where marked atomic.
SWaitNode* g_pFirstWaiter = nullptr;
SWaitNode* g_pLastWaiter = nullptr;

std::atomic<bool> g_bVirtual{false};
uint64_t g_uGeneration = 0;
int64_t g_nVirtualNow = 0;
int64_t g_nTicksPerRead = 0;
// Participants of the current period that are neither asleep nor blocked.
int64_t g_nRunning = 0;

thread_local uint64_t t_uParticipantGeneration = 0;

bool IsCurrentThreadParticipantLocked() {
  return g_bVirtual.load(std::memory_order_relaxed) && t_uParticipantGeneration == g_uGeneration;
}

void LinkLocked(SWaitNode* pNode) {
  pNode->pPrev = g_pLastWaiter;
  pNode->pNext = nullptr;
  if (g_pLastWaiter)
    g_pLastWaiter->pNext = pNode;
  else
    g_pFirstWaiter = pNode;
  g_pLastWaiter = pNode;
}

void UnlinkLocked(SWaitNode* pNode) {
  if (pNode->pPrev)
    pNode->pPrev->pNext = pNode->pNext;
  else
    g_pFirstWaiter = pNode->pNext;
  if (pNode->pNext)
    pNode->pNext->pPrev = pNode->pPrev;
  else
    g_pLastWaiter = pNode->pPrev;
  pNode->pPrev = pNode->pNext = nullptr;
}

// The woken thread counts as running from here on, before it has even been scheduled.
// Notified under the lock: the node lives on the waiter's stack and may be gone once
// the lock is released.
void WakeLocked(SWaitNode* pNode, uint32_t dwResult) {
  UnlinkLocked(pNode);
  pNode->bWoken = true;
  pNode->dwResult = dwResult;
  if (pNode->bParticipant) ++g_nRunning;
  pNode->cv.notify_one();
}

void WakeExpiredLocked() {
  for (SWaitNode* pNode = g_pFirstWaiter; pNode;) {
    SWaitNode* pNext = pNode->pNext;
    if (pNode->nDeadline <= g_nVirtualNow) WakeLocked(pNode, pNode->nObjects ? WAIT_TIMEOUT : WAIT_OBJECT_0);
    pNode = pNext;
  }
}

// While no participant runs, time jumps to the earliest deadline. Threads that do not
// participate do not hold time back, so the loop goes on when only they woke.
void AdvanceWhileIdleLocked() {
  while (g_bVirtual.load(std::memory_order_relaxed) && g_nRunning == 0) {
    int64_t nEarliest = kNoDeadline;
    for (SWaitNode* pNode = g_pFirstWaiter; pNode; pNode = pNode->pNext)
      if (pNode->nDeadline < nEarliest) nEarliest = pNode->nDeadline;
    // Everyone waits without a time-out: only a thread outside the accounting can help.
    if (nEarliest == kNoDeadline) return;
    if (nEarliest > g_nVirtualNow) g_nVirtualNow = nEarliest;
    WakeExpiredLocked();
  }
}

void MoveVirtualTimeLocked(int64_t nTicks) {
  if (nTicks <= 0) return;
  g_nVirtualNow += nTicks;
  WakeExpiredLocked();
}

int64_t RealCounterTicks() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return ns.count() / 100;
}

// Index of pObject among the node's objects, or -1.
int IndexIn(const SWaitNode& node, const CWaitable* pObject) {
  for (uint32_t i = 0; i < node.nObjects; ++i)
    if (node.ppObjects[i] == pObject) return static_cast<int>(i);
  return -1;
}

}  // namespace

uint32_t BlockLocked(SchedulerLock& lock, CWaitable* pObject, uint32_t dwMilliseconds) {
  return BlockManyLocked(lock, pObject ? &pObject : nullptr, pObject ? 1 : 0, false, dwMilliseconds);
}

uint32_t BlockManyLocked(SchedulerLock& lock, CWaitable* const* ppObjects, uint32_t nObjects, bool bWaitAll,
                         uint32_t dwMilliseconds) {
  SWaitNode node;
  node.ppObjects = ppObjects;
  node.nObjects = nObjects;
  node.bWaitAll = bWaitAll;
  if (g_bVirtual.load(std::memory_order_relaxed)) {
    if (dwMilliseconds != INFINITE)
      node.nDeadline = g_nVirtualNow + static_cast<int64_t>(dwMilliseconds) * kTicksPerMillisecond;
    node.bParticipant = IsCurrentThreadParticipantLocked();
    LinkLocked(&node);
    if (node.bParticipant) {
      --g_nRunning;
      AdvanceWhileIdleLocked();
    }
    node.cv.wait(lock, [&] { return node.bWoken; });
    return node.dwResult;
  }

  LinkLocked(&node);
  if (dwMilliseconds == INFINITE) {
    node.cv.wait(lock, [&] { return node.bWoken; });
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    if (!node.cv.wait_until(lock, deadline, [&] { return node.bWoken; })) {
      UnlinkLocked(&node);
      node.dwResult = WAIT_TIMEOUT;
    }
  }
  return node.dwResult;
}

void WakeWaitersLocked(CWaitable* pObject) {
  for (SWaitNode* pNode = g_pFirstWaiter; pNode && pObject->IsSignalled();) {
    SWaitNode* pNext = pNode->pNext;
    const int nIndex = IndexIn(*pNode, pObject);
    if (nIndex >= 0 && !pNode->bWaitAll) {
      pObject->Acquire();
      WakeLocked(pNode, WAIT_OBJECT_0 + static_cast<uint32_t>(nIndex));
    } else if (nIndex >= 0) {
      // A wait for all of them is satisfied only when every object is signalled at once.
      bool bAll = true;
      for (uint32_t i = 0; i < pNode->nObjects && bAll; ++i) bAll = pNode->ppObjects[i]->IsSignalled();
      if (bAll) {
        for (uint32_t i = 0; i < pNode->nObjects; ++i) pNode->ppObjects[i]->Acquire();
        WakeLocked(pNode, WAIT_OBJECT_0);
      }
    }
    pNode = pNext;
  }
}

void FailWaitersLocked(CWaitable* pObject) {
  for (SWaitNode* pNode = g_pFirstWaiter; pNode;) {
    SWaitNode* pNext = pNode->pNext;
    if (IndexIn(*pNode, pObject) >= 0) WakeLocked(pNode, WAIT_FAILED);
    pNode = pNext;
  }
}

bool IsVirtualLocked() { return g_bVirtual.load(std::memory_order_relaxed); }

uint64_t ClockGenerationLocked() { return g_uGeneration; }

void AddRunningParticipantLocked() { ++g_nRunning; }

void RemoveRunningParticipantLocked(uint64_t uGeneration) {
  if (!g_bVirtual.load(std::memory_order_relaxed) || uGeneration != g_uGeneration) return;
  --g_nRunning;
  AdvanceWhileIdleLocked();
}

void SetCurrentThreadParticipant(uint64_t uGeneration) { t_uParticipantGeneration = uGeneration; }

bool IsSoleRunningParticipant() {
  if (!g_bVirtual.load(std::memory_order_acquire)) return false;
  SchedulerLock lock(g_schedulerMutex);
  return IsCurrentThreadParticipantLocked() && g_nRunning == 1;
}

int64_t ReadCounterTicks(bool bCountAsRead) {
  if (!g_bVirtual.load(std::memory_order_acquire)) return RealCounterTicks();
  SchedulerLock lock(g_schedulerMutex);
  if (!g_bVirtual.load(std::memory_order_relaxed)) return RealCounterTicks();
  const int64_t nNow = g_nVirtualNow;
  if (bCountAsRead) MoveVirtualTimeLocked(g_nTicksPerRead);
  return nNow;
}

bool ReadVirtualTicks(int64_t* pTicks) {
  if (!g_bVirtual.load(std::memory_order_acquire)) return false;
  SchedulerLock lock(g_schedulerMutex);
  if (!g_bVirtual.load(std::memory_order_relaxed)) return false;
  *pTicks = g_nVirtualNow;
  return true;
}

}  // namespace detail

void UseVirtualClock() {
  using namespace detail;
  SchedulerLock lock(g_schedulerMutex);
  ++g_uGeneration;
  g_nVirtualNow = 0;
  g_nTicksPerRead = 0;
  g_nRunning = 1;
  t_uParticipantGeneration = g_uGeneration;
  g_bVirtual.store(true, std::memory_order_release);
}

void UseRealClock() {
  using namespace detail;
  SchedulerLock lock(g_schedulerMutex);
  ++g_uGeneration;
  g_nRunning = 0;
  g_bVirtual.store(false, std::memory_order_release);
}

bool IsVirtualClock() { return detail::g_bVirtual.load(std::memory_order_acquire); }

void SetVirtualTicksPerRead(int64_t ticks) {
  detail::SchedulerLock lock(detail::g_schedulerMutex);
  detail::g_nTicksPerRead = ticks > 0 ? ticks : 0;
}

void AdvanceVirtualClock(int64_t ticks) {
  detail::SchedulerLock lock(detail::g_schedulerMutex);
  if (detail::IsVirtualLocked()) detail::MoveVirtualTimeLocked(ticks);
}

}  // namespace plat

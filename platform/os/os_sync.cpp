// Events, semaphores, waits and handle closing.
#include <unordered_set>

#include "platform/clock_internal.h"
#include "platform/os.h"

namespace plat {
namespace detail {

namespace {

// Holds each waitable from its registration until CloseHandle removes it, so membership is what
// makes a handle valid. The callers here hold g_schedulerMutex around reads and changes.
std::unordered_set<const KernelObject*>& LiveWaitables() {
  static auto* pSet = new std::unordered_set<const KernelObject*>();  // outlives static destructors
  return *pSet;
}

// With manual reset the event stays signalled through any number of waits until Reset. Otherwise
// the wait that acquires it clears it, and two Set calls with no wait in between still let only
// one wait through.
class CEvent final : public CWaitable {
 public:
  CEvent(bool bManualReset, bool bSignalled) : m_bManualReset(bManualReset), m_bSignalled(bSignalled) {}
  bool IsSignalled() const override { return m_bSignalled; }
  void Acquire() override {
    if (!m_bManualReset) m_bSignalled = false;
  }
  void Set() { m_bSignalled = true; }
  void Reset() { m_bSignalled = false; }

 private:
  const bool m_bManualReset;
  bool m_bSignalled;
};

// The count stays between 0 and the maximum. Acquire does not check it, so it may only follow a
// true IsSignalled under the same lock; otherwise the count would go negative.
class CSemaphore final : public CWaitable {
 public:
  CSemaphore(int32_t lInitial, int32_t lMaximum) : m_lCount(lInitial), m_lMaximum(lMaximum) {}
  bool IsSignalled() const override { return m_lCount > 0; }
  void Acquire() override { --m_lCount; }
  bool Release(int32_t lCount, int32_t* plPrevious) {
    // Compares with the room left instead of adding first, so a huge lCount cannot overflow. With
    // count 3 and maximum 5, releasing 3 is refused because 3 > 2, and neither the count nor
    // *plPrevious is touched.
    if (lCount <= 0 || lCount > m_lMaximum - m_lCount) return false;
    if (plPrevious) *plPrevious = m_lCount;
    m_lCount += lCount;
    return true;
  }

 private:
  int32_t m_lCount;
  const int32_t m_lMaximum;
};

// Null both for a handle that is not live and for a live object of another kind, which is why
// SetEvent on a semaphore returns false.
template <class T>
T* FindLocked(HANDLE hObject) {
  return dynamic_cast<T*>(FindWaitableLocked(hObject));
}

}  // namespace

void RegisterWaitableLocked(CWaitable* pObject) { LiveWaitables().insert(pObject); }

void UnregisterWaitableLocked(CWaitable* pObject) { LiveWaitables().erase(pObject); }

CWaitable* FindWaitableLocked(HANDLE hObject) {
  // Only the pointer is compared until it is known to name a live waitable.
  if (!LiveWaitables().count(hObject)) return nullptr;
  return static_cast<CWaitable*>(hObject);
}

}  // namespace detail

using namespace detail;

HANDLE CreateEvent(bool bManualReset, bool bInitialState) {
  auto* pEvent = new CEvent(bManualReset, bInitialState);
  SchedulerLock lock(g_schedulerMutex);
  RegisterWaitableLocked(pEvent);
  return pEvent;
}

bool SetEvent(HANDLE hEvent) {
  SchedulerLock lock(g_schedulerMutex);
  CEvent* pEvent = FindLocked<CEvent>(hEvent);
  if (!pEvent) return false;
  pEvent->Set();
  // Runs after the state has changed and under the same lock, so the waiters are judged by the new
  // state.
  WakeWaitersLocked(pEvent);
  return true;
}

bool ResetEvent(HANDLE hEvent) {
  SchedulerLock lock(g_schedulerMutex);
  CEvent* pEvent = FindLocked<CEvent>(hEvent);
  if (!pEvent) return false;
  pEvent->Reset();
  return true;
}

HANDLE CreateSemaphore(int32_t lInitialCount, int32_t lMaximumCount) {
  // Rejected before anything is allocated; CSemaphore relies on starting within 0 to a positive
  // maximum.
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) return nullptr;
  auto* pSemaphore = new CSemaphore(lInitialCount, lMaximumCount);
  SchedulerLock lock(g_schedulerMutex);
  RegisterWaitableLocked(pSemaphore);
  return pSemaphore;
}

bool ReleaseSemaphore(HANDLE hSemaphore, int32_t lReleaseCount, int32_t* plPreviousCount) {
  SchedulerLock lock(g_schedulerMutex);
  CSemaphore* pSemaphore = FindLocked<CSemaphore>(hSemaphore);
  if (!pSemaphore || !pSemaphore->Release(lReleaseCount, plPreviousCount)) return false;
  WakeWaitersLocked(pSemaphore);
  return true;
}

uint32_t WaitForSingleObject(HANDLE hObject, uint32_t dwMilliseconds) {
  SchedulerLock lock(g_schedulerMutex);
  CWaitable* pObject = FindWaitableLocked(hObject);
  if (!pObject) return WAIT_FAILED;
  // A signalled object is taken at once whatever the timeout, so a timeout of 0 is a poll that can
  // still consume an event or a semaphore count.
  if (pObject->IsSignalled()) {
    pObject->Acquire();
    return WAIT_OBJECT_0;
  }
  if (dwMilliseconds == 0) return WAIT_TIMEOUT;
  // The lock has been held since the check above, so no SetEvent or ReleaseSemaphore can fall
  // between finding the object unsignalled and starting to block.
  return BlockLocked(lock, pObject, dwMilliseconds);
}

uint32_t WaitForMultipleObjects(uint32_t nCount, const HANDLE* pHandles, bool bWaitAll, uint32_t dwMilliseconds) {
  // The upper limit also keeps the writes to apObjects within the array.
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !pHandles) return WAIT_FAILED;
  SchedulerLock lock(g_schedulerMutex);
  CWaitable* apObjects[MAXIMUM_WAIT_OBJECTS];
  for (uint32_t i = 0; i < nCount; ++i) {
    apObjects[i] = FindWaitableLocked(pHandles[i]);
    // Each handle is resolved before any object is acquired, so a bad one fails the call without
    // consuming anything.
    if (!apObjects[i]) return WAIT_FAILED;
    // One object twice in a wait for all would have to be acquired twice at once.
    if (bWaitAll)
      for (uint32_t j = 0; j < i; ++j)
        if (apObjects[j] == apObjects[i]) return WAIT_FAILED;
  }
  if (bWaitAll) {
    // Checks all objects before acquiring the first. If an auto-reset event is signalled but a
    // semaphore beside it is at 0, the event keeps its signal for other waits.
    bool bAll = true;
    for (uint32_t i = 0; i < nCount && bAll; ++i) bAll = apObjects[i]->IsSignalled();
    if (bAll) {
      for (uint32_t i = 0; i < nCount; ++i) apObjects[i]->Acquire();
      return WAIT_OBJECT_0;
    }
  } else {
    // The lowest index wins and only that object is changed: with objects 1 and 2 of three
    // signalled, 1 is acquired, WAIT_OBJECT_0 + 1 is returned and 2 stays signalled.
    for (uint32_t i = 0; i < nCount; ++i) {
      if (apObjects[i]->IsSignalled()) {
        apObjects[i]->Acquire();
        return WAIT_OBJECT_0 + i;
      }
    }
  }
  if (dwMilliseconds == 0) return WAIT_TIMEOUT;
  return BlockManyLocked(lock, apObjects, nCount, bWaitAll, dwMilliseconds);
}

bool CloseHandle(HANDLE hObject) {
  if (!hObject || hObject == INVALID_HANDLE_VALUE) return false;
  if (hObject == GetCurrentThread()) return true;  // the pseudo handle needs no closing
  {
    SchedulerLock lock(g_schedulerMutex);
    if (CWaitable* pObject = FindWaitableLocked(hObject)) {
      // Later calls with this handle fail instead of touching freed memory; threads
      // still blocked on it are released with a failure.
      UnregisterWaitableLocked(pObject);
      FailWaitersLocked(pObject);
    }
  }
  // Called with the lock released, since a thread's CloseFromHandle takes g_schedulerMutex itself
  // and may join the ended thread. The object may be deleted by this call, so hObject is not used
  // afterwards.
  hObject->CloseFromHandle();
  return true;
}

}  // namespace plat

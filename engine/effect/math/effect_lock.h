// The shared effect lock: one reference-counted critical section behind one global,
// under which every random draw of the effect engine and the fill of its noise tables
// run. Each effect system holds a reference while it exists: the first creates the lock
// through the engine system, the last one's release clears the global.
//
// Without a lock (no effect system, so no effect worker) the guarded operations run
// unlocked.
#pragma once

#include "engine/system/dx9_system.h"

namespace zeb2 {

// Takes a reference on the shared lock, creating it when there is none. The count
// changes under the engine system's resource lock. False without an engine system, or
// when it has no room for the lock.
bool AcquireEffectLock();
// Drops a reference; the last clears the global and destroys the lock.
void ReleaseEffectLock();
// The lock, or null when no effect system holds one.
CDX9CriticalSection* GetEffectLock();

// Holds the shared lock, when there is one, for its scope.
class CEffectLockScope {
 public:
  CEffectLockScope() : m_pLock(GetEffectLock()) {
    if (m_pLock) m_pLock->Enter();
  }
  ~CEffectLockScope() {
    if (m_pLock) m_pLock->Leave();
  }
  CEffectLockScope(const CEffectLockScope&) = delete;
  CEffectLockScope& operator=(const CEffectLockScope&) = delete;

 private:
  CDX9CriticalSection* m_pLock;
};

}  // namespace zeb2

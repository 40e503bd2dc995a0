#include "engine/effect/math/effect_lock.h"

#include <atomic>

namespace zeb2 {

namespace {
// Read by the effect workers on every draw; written only while effect systems are made
// or destroyed, when no worker runs.
std::atomic<CDX9CriticalSection*> g_pEffectLock{nullptr};
}  // namespace

bool AcquireEffectLock() {
  plat::CRITICAL_SECTION* pResourceLock = CDX9System::GetResourceLock();
  if (!pResourceLock) return false;
  plat::EnterCriticalSection(pResourceLock);
  bool bHeld = true;
  if (CDX9CriticalSection* pLock = g_pEffectLock.load(std::memory_order_relaxed)) {
    CDX9System::AddRefResource(pLock);
  } else if (CDX9CriticalSection* pNew = CDX9System::CreateCriticalSection()) {
    g_pEffectLock.store(pNew, std::memory_order_release);
  } else {
    bHeld = false;
  }
  plat::LeaveCriticalSection(pResourceLock);
  return bHeld;
}

void ReleaseEffectLock() {
  plat::CRITICAL_SECTION* pResourceLock = CDX9System::GetResourceLock();
  if (!pResourceLock) return;
  plat::EnterCriticalSection(pResourceLock);
  if (CDX9CriticalSection* pLock = g_pEffectLock.load(std::memory_order_relaxed)) {
    // The global goes before the lock, so nobody picks up a destroyed one.
    if (pLock->GetRefCount() == 1) g_pEffectLock.store(nullptr, std::memory_order_release);
    CDX9System::ReleaseResource(pLock);
  }
  plat::LeaveCriticalSection(pResourceLock);
}

CDX9CriticalSection* GetEffectLock() { return g_pEffectLock.load(std::memory_order_acquire); }

}  // namespace zeb2

#include "actor/resources/act_load_progress.h"

void CActLoadProgress::Begin(uint32_t dwTotal) {
  m_dwDone.store(0, std::memory_order_relaxed);
  m_dwTotal.store(dwTotal, std::memory_order_relaxed);
}

void CActLoadProgress::Step() {
  // Only the job counts, so a plain read before the store is enough.
  const uint32_t dwDone = m_dwDone.load(std::memory_order_relaxed);
  if (dwDone >= m_dwTotal.load(std::memory_order_relaxed)) return;
  m_dwDone.store(dwDone + 1, std::memory_order_relaxed);
}

CActLoadProgress& GetActLoadProgress() {
  static CActLoadProgress s_Progress;
  return s_Progress;
}

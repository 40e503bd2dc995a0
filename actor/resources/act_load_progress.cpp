#include "actor/resources/act_load_progress.h"

#include "app/loading_progress.h"

void CActLoadProgress::Begin(uint32_t dwTotal) {
  m_dwDone = 0;
  m_dwTotal = dwTotal;
}

void CActLoadProgress::Step() {
  if (m_dwDone >= m_dwTotal) return;
  ++m_dwDone;
  SetLoadingProgress(static_cast<int32_t>(uint64_t{m_dwDone} * kLoadingProgressComplete / m_dwTotal));
}

CActLoadProgress& GetActLoadProgress() {
  static CActLoadProgress s_Progress;
  return s_Progress;
}

// The work budget of one effect, the scope that makes a thread's work count against it
// and the lookup of its records' costs.
#include "engine/effect/object/effect_work_budget.h"

#include "engine/effect/object/effect_spawn_budget.h"

#include <algorithm>
#include <atomic>

namespace zeb2 {

namespace {
thread_local S_EFFECT_WORK_BUDGET* t_pWorkBudget = nullptr;
std::atomic<uint32_t> g_dwCutsNoted{0};
thread_local const S_EFFECT_IMAGE_WORK* t_pWorkImage = nullptr;

const S_EFFECT_RECORD_WORK* LowerBound(const S_EFFECT_RECORD_WORK* pBegin, const S_EFFECT_RECORD_WORK* pEnd,
                                       uint32_t dwAt) {
  return std::lower_bound(pBegin, pEnd, dwAt,
                          [](const S_EFFECT_RECORD_WORK& r, uint32_t dw) { return r.dwAt < dw; });
}
}  // namespace

const S_EFFECT_RECORD_WORK* S_EFFECT_IMAGE_WORK::FindAnew(const uint8_t* pRecord) const {
  if (pRecords == nullptr || pImage == nullptr || pRecord < pImage) return nullptr;
  const uint64_t nAt = uint64_t{dwImageAt} + static_cast<uint64_t>(pRecord - pImage);
  if (nAt > 0xFFFFFFFFu) return nullptr;
  const S_EFFECT_RECORD_WORK* p = LowerBound(pRecords, pRecords + dwCount, static_cast<uint32_t>(nAt));
  return p != pRecords + dwCount && p->dwAt == nAt ? p : nullptr;
}

S_EFFECT_IMAGE_WORK EffectImageWorkOf(const S_EFFECT_DATA_WORK* pData, uint32_t dwAt, uint32_t dwSize,
                                      const uint8_t* pImage) {
  S_EFFECT_IMAGE_WORK out;
  if (pData == nullptr || pData->pRecords == nullptr) return out;
  const S_EFFECT_RECORD_WORK* pEnd = pData->pRecords + pData->dwCount;
  const S_EFFECT_RECORD_WORK* pFirst = LowerBound(pData->pRecords, pEnd, dwAt);
  const S_EFFECT_RECORD_WORK* pLast = LowerBound(pFirst, pEnd, static_cast<uint32_t>(std::min<uint64_t>(
                                                                   uint64_t{dwAt} + dwSize, 0xFFFFFFFFu)));
  out.pRecords = pFirst;
  out.dwCount = static_cast<uint32_t>(pLast - pFirst);
  out.dwImageAt = dwAt;
  out.pImage = pImage;
  return out;
}

CEffectWorkScope::CEffectWorkScope(S_EFFECT_WORK_BUDGET* pBudget, const S_EFFECT_IMAGE_WORK* pImage)
    : m_pPreviousBudget(t_pWorkBudget), m_pPreviousImage(t_pWorkImage) {
  t_pWorkBudget = pBudget;
  t_pWorkImage = pImage;
}

CEffectWorkScope::~CEffectWorkScope() {
  t_pWorkBudget = m_pPreviousBudget;
  t_pWorkImage = m_pPreviousImage;
}

S_EFFECT_WORK_BUDGET* EffectWorkBudgetInScope() { return t_pWorkBudget; }

const S_EFFECT_RECORD_WORK* EffectRecordWorkInScope(const uint8_t* pRecord) {
  return t_pWorkImage != nullptr ? t_pWorkImage->Find(pRecord) : nullptr;
}

void EffectWorkNoteCut() { g_dwCutsNoted.fetch_add(1, std::memory_order_relaxed); }
uint32_t EffectWorkCutsNoted() { return g_dwCutsNoted.load(std::memory_order_relaxed); }

bool EffectWorkTake(uint32_t n, uint32_t dwWhat) {
  if (t_pWorkBudget == nullptr || t_pWorkBudget->Take(n, dwWhat)) return true;
  // A try the work cut is one the effect would have taken: its spawn budget notes the
  // refusal, so what the next step is expected to ask does not shrink to what this one
  // was let take.
  if ((dwWhat & kEffectWorkCutTries) != 0) EffectSpawnBudgetNoteRefused();
  return false;
}

}  // namespace zeb2

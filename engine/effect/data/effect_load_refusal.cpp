// The refusal the load checks of one thread noted last.
#include "engine/effect/data/effect_load_refusal.h"

namespace zeb2 {

namespace {
thread_local S_EFFECT_LOAD_REFUSAL t_Refusal;
}  // namespace

void EffectClearLoadRefusal() { t_Refusal = S_EFFECT_LOAD_REFUSAL{}; }

void EffectNoteLoadRefusal(const char* pszCheck, const char* pszWhy, const uint8_t* pRecord) {
  if (t_Refusal.pszWhy == nullptr) {
    t_Refusal.pszCheck = pszCheck;
    t_Refusal.pszWhy = pszWhy;
  }
  if (t_Refusal.pRecord == nullptr) t_Refusal.pRecord = pRecord;
}

const S_EFFECT_LOAD_REFUSAL& EffectLoadRefusal() { return t_Refusal; }

}  // namespace zeb2

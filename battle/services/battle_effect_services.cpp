/*
 * Passes effect requests from the battle state to the registered effect provider, and turns them
 * into a debug line when there is none. The wrappers share one atomic pointer, which each loads
 * once per call. The calls that return a bool hand back the provider's answer, or false without
 * one. No report is limited to a single print, so a request repeated without a provider prints
 * again.
 */
#include "battle/services/battle_effect_services.h"

#include <atomic>

#include "engine/system/debug_print.h"

namespace {
std::atomic<IBattleEffectServices*> g_pBattleEffectServices{nullptr};
}  // namespace

// Stores the pointer without taking ownership, so the object has to outlive its use. Release here
// and acquire in the getter make the object's earlier set-up visible to other threads.
void RegisterBattleEffectServices(IBattleEffectServices* pServices) {
  g_pBattleEffectServices.store(pServices, std::memory_order_release);
}

IBattleEffectServices* GetBattleEffectServices() { return g_pBattleEffectServices.load(std::memory_order_acquire); }

void PlayItemEffect(uint32_t dwItem) {
  if (IBattleEffectServices* pEffects = GetBattleEffectServices()) {
    pEffects->PlayItemEffect(dwItem);
    return;
  }
  zeb2::DebugPrintf("PlayItemEffect(%u): the effects are not registered; no effect plays\n", dwItem);
}

bool PlayEffect(uint32_t dwType, const float (&vPosition)[4]) {
  if (IBattleEffectServices* pEffects = GetBattleEffectServices()) return pEffects->PlayEffect(dwType, vPosition);
  zeb2::DebugPrintf("PlayEffect(%u): the effects are not registered; no effect plays\n", dwType);
  return false;
}

void PlaySiegeStageEffect(const S_COLL_PIECE* pObject, int32_t nOldPercent, int32_t nNewPercent) {
  if (IBattleEffectServices* pEffects = GetBattleEffectServices()) {
    pEffects->PlaySiegeStageEffect(pObject, nOldPercent, nNewPercent);
    return;
  }
  // Reports just the two percentages; pObject is passed on above and is not dereferenced here.
  zeb2::DebugPrintf("PlaySiegeStageEffect(%d, %d): the effects are not registered; no effect plays\n", nOldPercent,
                    nNewPercent);
}

bool AddStageEffectEntry(uint32_t dwKind, const float (&vPoint)[4], const float (&vSecond)[4], uint32_t dwEffect,
                         int32_t nLifetime) {
  if (IBattleEffectServices* pEffects = GetBattleEffectServices())
    return pEffects->AddStageEffectEntry(dwKind, vPoint, vSecond, dwEffect, nLifetime);
  // Names dwEffect and not dwKind, the same number EndStageEffectEntry reports, so the lines for
  // placing and ending an entry can be matched.
  zeb2::DebugPrintf("AddStageEffectEntry(%u): the effects are not registered; nothing is placed\n", dwEffect);
  return false;
}

bool EndStageEffectEntry(uint32_t dwEffect) {
  if (IBattleEffectServices* pEffects = GetBattleEffectServices()) return pEffects->EndStageEffectEntry(dwEffect);
  zeb2::DebugPrintf("EndStageEffectEntry(%u): the effects are not registered; nothing is ended\n", dwEffect);
  return false;
}

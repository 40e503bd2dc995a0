/*
 * Keeps one pointer for each of two interfaces and passes the HUD's questions through them. A
 * question loads its pointer anew on each call, so registration may come late or be replaced
 * between calls. Answers are gathered in locals, forced into range and only then copied out, which
 * lets callers pass null for a value they do not need.
 */
#include "ui/hud_services.h"

#include <atomic>

#include "engine/system/debug_print.h"

namespace {

// Not owned: nothing here deletes the object, so whoever registers it must keep it alive until
// another pointer or null is stored. The release store pairs with the acquire load in the getter.
std::atomic<IHudAiServices*> g_pHudAiServices{nullptr};
std::atomic<IHudActorServices*> g_pHudActorServices{nullptr};

// The HUD asks every frame; each missing answer is reported once.
enum E_UNREGISTERED_CALL : uint32_t {
  kCallSiegeTarget,
  kCallStageObject,
  kCallBaseStrength,
  kCallBaseObject,
  kCallOfficerEntry,
  kCallKinds,
};
// Indexed by E_UNREGISTERED_CALL and not reset, so a kind stays silent after its first report even
// if services come and go.
std::atomic<bool> g_abReported[kCallKinds] = {};

// The exchange returns the old flag, so only the first call for a kind prints.
void ReportOnce(E_UNREGISTERED_CALL eCall, const char* pszText) {
  if (!g_abReported[eCall].exchange(true, std::memory_order_relaxed)) zeb2::DebugPrintf("%s", pszText);
}

}  // namespace

void RegisterHudAiServices(IHudAiServices* pServices) { g_pHudAiServices.store(pServices, std::memory_order_release); }

IHudAiServices* GetHudAiServices() { return g_pHudAiServices.load(std::memory_order_acquire); }

void RegisterHudActorServices(IHudActorServices* pServices) {
  g_pHudActorServices.store(pServices, std::memory_order_release);
}

IHudActorServices* GetHudActorServices() { return g_pHudActorServices.load(std::memory_order_acquire); }

bool HudFindPlayerSiegeTarget(uint32_t dwPlayer, S_HUD_SIEGE_TARGET* pTarget) {
  S_HUD_SIEGE_TARGET target;
  bool bFound = false;
  if (IHudAiServices* pAi = GetHudAiServices()) {
    bFound = dwPlayer < 2 && pAi->FindPlayerSiegeTarget(dwPlayer, &target);
  } else {
    ReportOnce(kCallSiegeTarget, "FindPlayerSiegeTarget: the battle AI is not registered; no siege target\n");
  }
  // The services may have filled part of the struct before answering false; this drops such
  // leftovers.
  if (!bFound) target = S_HUD_SIEGE_TARGET{};
  if (pTarget != nullptr) *pTarget = target;
  return bFound;
}

bool HudFindPlayerStageObject(uint32_t dwPlayer, S_HUD_STAGE_OBJECT* pObject) {
  S_HUD_STAGE_OBJECT object;
  bool bFound = false;
  if (IHudAiServices* pAi = GetHudAiServices()) {
    bFound = dwPlayer < 2 && pAi->FindPlayerStageObject(dwPlayer, &object);
  } else {
    ReportOnce(kCallStageObject, "FindPlayerStageObject: the battle AI is not registered; no stage object\n");
  }
  if (!bFound) object = S_HUD_STAGE_OBJECT{};
  // Holds for found objects too, so a caller can divide by the maximum.
  if (object.m_nMax < 1) object.m_nMax = 1;
  if (pObject != nullptr) *pObject = object;
  return bFound;
}

int32_t HudGetBaseStrength(uint32_t dwBase) {
  if (IHudAiServices* pAi = GetHudAiServices()) return pAi->GetBaseStrength(dwBase);
  ReportOnce(kCallBaseStrength, "GetBaseStrength: the battle AI is not registered; strength 0\n");
  return 0;
}

void HudGetBaseObjectValues(uint32_t dwBase, uint32_t dwObject, int32_t* pnValue, int32_t* pnMax) {
  int32_t nValue = 0;
  int32_t nMax = 1;
  if (IHudAiServices* pAi = GetHudAiServices()) {
    pAi->GetBaseObjectValues(dwBase, dwObject, &nValue, &nMax);
  } else {
    ReportOnce(kCallBaseObject, "GetBaseObjectValues: the battle AI is not registered; value 0\n");
  }
  if (nMax < 1) nMax = 1;
  if (pnValue != nullptr) *pnValue = nValue;
  if (pnMax != nullptr) *pnMax = nMax;
}

uint32_t HudGetActorOfficerEntry(uint32_t dwActor) {
  if (IHudActorServices* pActors = GetHudActorServices()) {
    const uint32_t dwEntry = pActors->GetActorOfficerEntry(dwActor);
    // Folds larger values into the one none value: 149 passes, 151 becomes 150.
    return dwEntry < kHudNoOfficerEntry ? dwEntry : kHudNoOfficerEntry;
  }
  ReportOnce(kCallOfficerEntry, "GetActorOfficerEntry: the actors are not registered; no officer entry\n");
  return kHudNoOfficerEntry;
}

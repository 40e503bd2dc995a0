/*
 * Passes the HUD's questions and post-effect requests on to four registered interfaces, each held
 * in an atomic pointer. A wrapper fetches its interface, gives a none answer or does nothing when
 * it is absent, checks player, view or slot numbers where it has a limit for them, and then makes
 * the call. Answers that go through a local copy reach the caller whole, while the view and horse
 * queries hand the caller's pointer straight to the interface. Some wrappers share a report flag,
 * so the first report silences the others.
 */
#include "ui/services/hud_services.h"

#include <atomic>

#include "engine/system/debug_print.h"

namespace {

// Not owned: registering stores the pointer and nothing here deletes it, so the object must
// outlive its registration. Storing null takes it off.
std::atomic<IHudAiServices*> g_pHudAiServices{nullptr};
std::atomic<IHudActorServices*> g_pHudActorServices{nullptr};
std::atomic<IHudViewServices*> g_pHudViewServices{nullptr};
std::atomic<IHudEffectServices*> g_pHudEffectServices{nullptr};

// The HUD asks every frame; each missing answer is reported once.
enum E_UNREGISTERED_CALL : uint32_t {
  kCallSiegeTarget,
  kCallStageObject,
  kCallBaseStrength,
  kCallBaseObject,
  kCallOfficerEntry,
  // Shared by the queries that go through HudActors and by HudForEachCharacter, so one message
  // stands for them all.
  kCallActorState,
  // Shared by HudGetViewMatrices and HudGetViewCamera.
  kCallViewMatrices,
  kCallPostEffect,
  // Count of the kinds above, which sizes the flag array; a new kind goes before it.
  kCallKinds,
};
std::atomic<bool> g_abReported[kCallKinds] = {};

// exchange returns the old flag, so of several callers just one sees false and prints. Relaxed
// order is enough because the flag guards no other data.
void ReportOnce(E_UNREGISTERED_CALL eCall, const char* pszText) {
  if (!g_abReported[eCall].exchange(true, std::memory_order_relaxed)) zeb2::DebugPrintf("%s", pszText);
}

}  // namespace

// The release store pairs with the acquire load in the getter: whoever reads the pointer also sees
// what was written to the object before it was registered.
void RegisterHudAiServices(IHudAiServices* pServices) { g_pHudAiServices.store(pServices, std::memory_order_release); }

IHudAiServices* GetHudAiServices() { return g_pHudAiServices.load(std::memory_order_acquire); }

void RegisterHudActorServices(IHudActorServices* pServices) {
  g_pHudActorServices.store(pServices, std::memory_order_release);
}

IHudActorServices* GetHudActorServices() { return g_pHudActorServices.load(std::memory_order_acquire); }

void RegisterHudViewServices(IHudViewServices* pServices) {
  g_pHudViewServices.store(pServices, std::memory_order_release);
}

IHudViewServices* GetHudViewServices() { return g_pHudViewServices.load(std::memory_order_acquire); }

void RegisterHudEffectServices(IHudEffectServices* pServices) {
  g_pHudEffectServices.store(pServices, std::memory_order_release);
}

IHudEffectServices* GetHudEffectServices() { return g_pHudEffectServices.load(std::memory_order_acquire); }

bool HudFindPlayerSiegeTarget(uint32_t dwPlayer, S_HUD_SIEGE_TARGET* pTarget) {
  S_HUD_SIEGE_TARGET target;
  bool bFound = false;
  if (IHudAiServices* pAi = GetHudAiServices()) {
    // Player 2 or above is refused before the interface is asked and gives the same none values as
    // no target.
    bFound = dwPlayer < 2 && pAi->FindPlayerSiegeTarget(dwPlayer, &target);
  } else {
    ReportOnce(kCallSiegeTarget, "FindPlayerSiegeTarget: the battle AI is not registered; no siege target\n");
  }
  // The interface may have filled in part of the target before it returned false, so the none
  // values are put back.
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
  // Raised even for a found object, so a caller can divide by the maximum: 0 or -5 becomes 1.
  if (object.m_nMax < 1) object.m_nMax = 1;
  if (pObject != nullptr) *pObject = object;
  return bFound;
}

// dwBase is passed on as it is; its range is left to the interface.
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
    // Callers need to test for one none value: 149 stays 149, while 150, 200 or 0xffffffff all
    // come out as 150.
    return dwEntry < kHudNoOfficerEntry ? dwEntry : kHudNoOfficerEntry;
  }
  ReportOnce(kCallOfficerEntry, "GetActorOfficerEntry: the actors are not registered; no officer entry\n");
  return kHudNoOfficerEntry;
}

namespace {

// The actor services; null (said once) when they are not registered.
IHudActorServices* HudActors() {
  IHudActorServices* pActors = GetHudActorServices();
  if (pActors == nullptr) ReportOnce(kCallActorState, "HUD actor query: the actors are not registered; no actor\n");
  return pActors;
}

}  // namespace

bool HudGetActorLife(uint32_t dwActor, S_HUD_LIFE* pLife) {
  S_HUD_LIFE life;
  IHudActorServices* pActors = HudActors();
  const bool bFound = pActors != nullptr && pActors->GetActorLife(dwActor, &life);
  // A false answer gives zeros for all three values, whatever the interface wrote.
  if (!bFound) life = S_HUD_LIFE{};
  if (pLife != nullptr) *pLife = life;
  return bFound;
}

bool HudIsActorActive(uint32_t dwActor) {
  IHudActorServices* pActors = HudActors();
  return pActors != nullptr && pActors->IsActorActive(dwActor);
}

uint32_t HudGetActorStateNumber(uint32_t dwActor) {
  IHudActorServices* pActors = HudActors();
  return pActors != nullptr ? pActors->GetActorStateNumber(dwActor) : kHudNoActorState;
}

bool HudIsActorModelVisible(uint32_t dwActor) {
  IHudActorServices* pActors = HudActors();
  return pActors != nullptr && pActors->IsActorModelVisible(dwActor);
}

bool HudGetActorHeadPoint(uint32_t dwActor, S_VECTOR4* pvHead) {
  S_VECTOR4 vHead{0.0f, 0.0f, 0.0f, 1.0f};
  IHudActorServices* pActors = HudActors();
  const bool bFound = pActors != nullptr && pActors->GetActorHeadPoint(dwActor, &vHead);
  if (!bFound) vHead = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  if (pvHead != nullptr) *pvHead = vHead;
  return bFound;
}

bool HudGetPlayerState(uint32_t dwPlayer, S_HUD_PLAYER_STATE* pState) {
  IHudActorServices* pActors = HudActors();
  // A null pState is a failure here, where HudGetActorLife takes null and still answers. The
  // interface writes to a local, so a refused call leaves *pState as it was.
  if (pActors == nullptr || dwPlayer >= 2 || pState == nullptr) return false;
  S_HUD_PLAYER_STATE state;
  if (!pActors->GetPlayerHudState(dwPlayer, &state)) return false;
  *pState = state;
  return true;
}

bool HudGetViewMatrices(uint32_t dwView, S_HUD_VIEW_MATRICES* pMatrices) {
  IHudViewServices* pViews = GetHudViewServices();
  if (pViews == nullptr) {
    ReportOnce(kCallViewMatrices, "GetViewMatrices: the views are not registered; no view\n");
    return false;
  }
  // Tested after the registration, so a missing interface is reported even for a wrong view.
  if (dwView > 1 || pMatrices == nullptr) return false;
  // No local copy: on false, *pMatrices holds whatever the interface left there.
  return pViews->GetViewMatrices(dwView, pMatrices);
}

void HudForEachCharacter(uint32_t dwView, PFN_HUD_CHARACTER pfn, void* pContext) {
  // Fetched without HudActors, so the report carries this call's own text.
  IHudActorServices* pActors = GetHudActorServices();
  if (pActors == nullptr) {
    ReportOnce(kCallActorState, "ForEachHudCharacter: the actors are not registered; no character\n");
    return;
  }
  if (dwView > 1 || pfn == nullptr) return;
  pActors->ForEachHudCharacter(dwView, pfn, pContext);
}

bool HudGetPlayerHorseMarker(uint32_t dwPlayer, uint32_t dwView, S_HUD_HORSE_MARKER* pMarker) {
  IHudActorServices* pActors = GetHudActorServices();
  // A missing interface gives false without a debug line, unlike the queries above.
  if (pActors == nullptr || dwPlayer > 1 || dwView > 1 || pMarker == nullptr) return false;
  return pActors->GetPlayerHorseMarker(dwPlayer, dwView, pMarker);
}

bool HudGetViewCamera(uint32_t dwView, S_HUD_VIEW_CAMERA* pCamera) {
  IHudViewServices* pViews = GetHudViewServices();
  if (pViews == nullptr) {
    ReportOnce(kCallViewMatrices, "GetViewCamera: the views are not registered; no view\n");
    return false;
  }
  if (dwView > 1 || pCamera == nullptr) return false;
  return pViews->GetViewCamera(dwView, pCamera);
}

// k is not checked here, and both outputs are required.
bool HudGetStageGimmickProgress(uint32_t k, float* pfRatio, int32_t* pnState) {
  IHudViewServices* pViews = GetHudViewServices();
  if (pViews == nullptr || pfRatio == nullptr || pnState == nullptr) return false;
  return pViews->GetStageGimmickProgress(k, pfRatio, pnState);
}

void HudSetPostEffectRequest(uint32_t dwView, uint32_t dwSlot, bool bEnabled, int32_t nIndex, float fValue) {
  IHudEffectServices* pEffects = GetHudEffectServices();
  if (pEffects == nullptr) {
    ReportOnce(kCallPostEffect, "Post-effect request: the post effects are not registered; no request\n");
    return;
  }
  // Slots 0 to 5 pass; slot 6 is dropped without a message.
  if (dwView > 1 || dwSlot >= kHudPostEffectSlots) return;
  pEffects->SetPostEffectRequest(dwView, dwSlot, bEnabled, nIndex, fValue);
}

void HudResetPostEffectRequests() {
  IHudEffectServices* pEffects = GetHudEffectServices();
  if (pEffects == nullptr) {
    ReportOnce(kCallPostEffect, "Post-effect request: the post effects are not registered; no request\n");
    return;
  }
  pEffects->ResetPostEffectRequests();
}

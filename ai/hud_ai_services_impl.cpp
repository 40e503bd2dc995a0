/*
 * Answers the HUD's questions about siege targets, stage objects and bases by forwarding them to
 * the locators and base functions. One shared instance serves the HUD once
 * RegisterHudAiServicesImpl has run. Output pointers may be null, and a failed lookup still fills
 * the others with default values.
 */
#include "ai/hud_ai_services_impl.h"

#include "ai/rules/player_locators.h"
#include "ai/troop/base_strength.h"
#include "battle/core/battle_state.h"
#include "stage/managers/base_post_operations.h"

// The locators' none values are the HUD's.
static_assert(kLocateNoPlan == kHudNoSidePlan && kLocateNoBase == kHudNoBase && kLocateNoGate == kHudNoBaseObject);
// Locator results are copied into the HUD's structures without translation, so differing none
// values must stop the build.
static_assert(kLocateNoZone == kHudNoStageObject && kLocateNoSide == kHudNoSide);
static_assert(kLocateNoGate == S_BASE::kPostCount, "a base object is one of the base's posts");

namespace {

CHudAiServices g_HudAiServices;

}  // namespace

bool CHudAiServices::FindPlayerSiegeTarget(uint32_t dwPlayer, S_HUD_SIEGE_TARGET* pTarget) {
  S_HUD_SIEGE_TARGET target;
  const bool bFound = LocatePlayerSiegeOrGate(dwPlayer, &target.m_dwSidePlan, &target.m_dwBase, &target.m_dwObject);
  // Drops whatever the locator may have written before failing.
  if (!bFound) target = S_HUD_SIEGE_TARGET{};
  if (pTarget != nullptr) *pTarget = target;
  return bFound;
}

bool CHudAiServices::FindPlayerStageObject(uint32_t dwPlayer, S_HUD_STAGE_OBJECT* pObject) {
  uint32_t dwZone = kHudNoStageObject, dwSide = kHudNoSide, dwValue = 0, dwMax = 1;
  // A zone query object, when set, is passed to the locator; otherwise the overload without one is
  // used.
  const bool bFound = m_pZoneQueries != nullptr
                          ? LocatePlayerGimmickZone(*m_pZoneQueries, dwPlayer, &dwZone, &dwSide, &dwValue, &dwMax)
                          : LocatePlayerGimmickZone(dwPlayer, &dwZone, &dwSide, &dwValue, &dwMax);
  S_HUD_STAGE_OBJECT object;
  if (bFound) {
    // The locator keeps values below 1e9, so they fit the HUD's signed numbers.
    object.m_dwIndex = dwZone;
    object.m_dwSide = dwSide;
    object.m_nValue = static_cast<int32_t>(dwValue);
    // A maximum of 0 becomes 1, so a value-to-maximum ratio never divides by zero.
    object.m_nMax = static_cast<int32_t>(dwMax < 1 ? 1 : dwMax);
  }
  if (pObject != nullptr) *pObject = object;
  return bFound;
}

// The leading :: is needed: without it the name finds this method, which would call itself without
// end.
int32_t CHudAiServices::GetBaseStrength(uint32_t dwBase) { return ::GetBaseStrength(dwBase); }

void CHudAiServices::GetBaseObjectValues(uint32_t dwBase, uint32_t dwObject, int32_t* pnValue, int32_t* pnMax) {
  int32_t nValue = 0;
  int32_t nMax = 1;
  const CBattleState* pState = GetBattleState();
  // An index out of range or a missing battle state yields 0 of 1.
  if (pState != nullptr && dwBase < kBaseCount && dwObject < S_BASE::kPostCount) {
    const S_BASE& base = pState->m_Base[dwBase];
    nValue = GetBaseObjectValue(base, dwObject);
    nMax = GetBaseObjectMax(base, dwObject);
  }
  if (pnValue != nullptr) *pnValue = nValue;
  if (pnMax != nullptr) *pnMax = nMax;
}

void RegisterHudAiServicesImpl() { RegisterHudAiServices(&g_HudAiServices); }

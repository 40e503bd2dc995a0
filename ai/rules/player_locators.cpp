/*
 * Answers where a player stands by testing the position of his officer entry's actor against
 * rectangles, and hands back plain numbers. The siege search goes through the side plans first and
 * asks for a base post only when no plan's rectangle holds him. The gimmick search walks the
 * current stage's row of a fixed table and gets event, side and life through a query interface, so
 * the stage's managers can be swapped for another source. Both searches write their "none" values
 * before anything can fail, and each output pointer may be null.
 */
#include "ai/rules/player_locators.h"

#include <algorithm>
#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/rules/battle_announcements.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/officer_entry.h"
#include "battle/core/side_plan.h"
#include "battle/troops/player_info.h"
#include "battle/troops/side_troop_queries.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_scenario_manager.h"

namespace {

// Fills the unused places of the table. The zone search skips it by its kind, so its rectangle of
// zeros is not tested.
constexpr S_STAGE_GIMMICK_ZONE kNoStageZone{kStageZoneNoKind, 0, 0, 0, 0, 0, kStageZoneNoEvent};
// Gimmick kinds that carry a zone: a gate's main object and the guardian.
constexpr int16_t kZoneKindGate = 64;
constexpr int16_t kZoneKindGuardian = 76;
// World units per table unit: an m_nX0 of 310 is a position of 31000.
constexpr float kStageZoneUnit = 100.0f;
// Values are whole numbers for the HUD; anything beyond this is not a life.
constexpr float kZoneValueLimit = 1.0e9f;

// The row number is the stage number, so stages without a zone still need their row. An event of 0
// is a real event to be tested, since none is -1; in stage 10 zone 0 waits for event 0 and zone 1
// for event 2.
constexpr S_STAGE_GIMMICK_ZONE kStageZones[kStageZoneStageCount][kStageZonesPerStage] = {
    {{kZoneKindGate, 0, 310, 420, 340, 440, 0}, kNoStageZone},  // 0
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {{kZoneKindGate, 1, 510, 450, 515, 460, 0}, kNoStageZone},  // 3
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {{kZoneKindGate, 0, 590, 480, 610, 510, 0}, {kZoneKindGate, 1, 630, 480, 650, 510, 2}},  // 10
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {{kZoneKindGuardian, 0, 420, 360, 450, 410, 5}, kNoStageZone},  // 16
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
    {kNoStageZone, kNoStageZone},
};

// The stage's own managers; no answer while the stage has none.
class CStageGimmickZoneQueries final : public IGimmickZoneQueries {
 public:
  // Without a scenario manager an event counts as not yet in effect, which keeps a zone that waits
  // for one hidden.
  bool TestEvent(uint32_t dwEvent) const override {
    const CStageScenarioManager* pScenario = CStageScenarioManager::Get();
    return pScenario != nullptr && pScenario->TestEvent(dwEvent);
  }
  // Without a gimmick manager this answers false and leaves *pnSide as it was; the two life
  // queries do the same with their outputs.
  bool GetSide(uint32_t dwKind, uint32_t dwIndex, int32_t* pnSide) const override {
    const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
    return pGimmicks != nullptr && pGimmicks->GetGimmickSide(dwKind, dwIndex, pnSide);
  }
  bool GetLife(uint32_t dwKind, uint32_t dwIndex, float* pfLife) const override {
    const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
    return pGimmicks != nullptr && pGimmicks->GetGimmickLife(dwKind, dwIndex, pfLife);
  }
  bool GetMaxLife(uint32_t dwKind, uint32_t dwIndex, float* pfMax) const override {
    const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
    return pGimmicks != nullptr && pGimmicks->GetGimmickMaxLife(dwKind, dwIndex, pfMax);
  }
};

// The actor of the player's officer entry; null without one.
const CActData* LocatorPlayerActor(uint32_t dwPlayer) {
  if (dwPlayer >= kMaxPlayers) return nullptr;
  const int32_t nOfficer = GetPlayerInfo().m_Player[dwPlayer].m_nOfficer;
  if (nOfficer < 0 || nOfficer >= static_cast<int32_t>(kOfficerEntryCount)) return nullptr;
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return nullptr;
  return pMgr->m_pActWorld->FindActorByNumber(nOfficer);
}

// Halves round up, so a life of 0.4 gives 0 and 0.5 gives 1. The upper limit keeps the rounded
// number within a 32-bit long.
uint32_t RoundZoneValue(float fValue) {
  if (!(fValue > 0.0f)) return 0;  // negative or not a number
  return static_cast<uint32_t>(std::lround(std::min(fValue, kZoneValueLimit)));
}

// Only x and z count, the height in vPosition[1] is ignored. The zone of stage 0 covers x 31000 to
// 34000 and z 42000 to 44000.
bool IsInStageZone(const S_STAGE_GIMMICK_ZONE& zone, const float (&vPosition)[4]) {
  return vPosition[0] >= zone.m_nX0 * kStageZoneUnit && vPosition[0] <= zone.m_nX1 * kStageZoneUnit &&
         vPosition[2] >= zone.m_nZ0 * kStageZoneUnit && vPosition[2] <= zone.m_nZ1 * kStageZoneUnit;
}

template <typename T>
void SetLocatorOut(T* pOut, T value) {
  if (pOut != nullptr) *pOut = value;
}

}  // namespace

// A place without a zone inside the table gives an entry of kind 78, not null, so the caller has
// to test the kind too.
const S_STAGE_GIMMICK_ZONE* GetStageGimmickZone(uint32_t dwStage, uint32_t dwZone) {
  if (dwStage >= kStageZoneStageCount || dwZone >= kStageZonesPerStage) return nullptr;
  return &kStageZones[dwStage][dwZone];
}

bool LocatePlayerSiegeOrGate(uint32_t dwPlayer, uint32_t* pdwPlan, uint32_t* pdwBase, uint32_t* pdwGate) {
  SetLocatorOut(pdwPlan, kLocateNoPlan);
  SetLocatorOut(pdwBase, kLocateNoBase);
  SetLocatorOut(pdwGate, kLocateNoGate);
  const CBattleState* pState = GetBattleState();
  const CActData* pActor = LocatorPlayerActor(dwPlayer);
  if (pState == nullptr || pActor == nullptr) return false;
  // This search measures from m_vPrevPos while the gimmick zone search uses m_vPos, so the two may
  // see a moving player at different points.
  const float(&vPosition)[4] = pActor->m_vPrevPos;
  for (uint32_t dwPlan = 0; dwPlan < kSideCount; ++dwPlan) {
    const S_SIDE_PLAN& plan = pState->m_SidePlan[dwPlan];
    // A plan without a valid attacking side is no siege and is passed over. Where rectangles
    // overlap, the lowest plan number wins.
    const bool bAttacked = plan.m_nAttacker >= 0 && plan.m_nAttacker < static_cast<int32_t>(kSideCount);
    if (bAttacked && plan.m_nState != S_SIDE_PLAN::kStateFinished && IsInSidePlanRect(plan, vPosition)) {
      // Base and gate keep their "none" values here: a siege plan hides the gate zone beneath it.
      SetLocatorOut(pdwPlan, dwPlan);
      return true;
    }
  }
  // The actor was found, so LocatorPlayerActor has already checked both the player and his officer
  // number, and they can be used as indices.
  const uint32_t dwOfficer = static_cast<uint32_t>(GetPlayerInfo().m_Player[dwPlayer].m_nOfficer);
  const uint32_t dwArea = GetOfficerEntryAreaId(pState->m_OfficerEntry[dwOfficer]);
  // Locals stand in for the caller's pointers, which may be null, and start at "none" for a search
  // that finds nothing.
  uint32_t dwBase = kLocateNoBase;
  uint32_t dwGate = kLocateNoGate;
  const bool bFound = FindBasePostAt(vPosition, dwArea, &dwBase, &dwGate);
  SetLocatorOut(pdwBase, dwBase);
  SetLocatorOut(pdwGate, dwGate);
  return bFound;
}

bool LocatePlayerGimmickZone(uint32_t dwPlayer, uint32_t* pdwZone, uint32_t* pdwSide, uint32_t* pdwValue,
                             uint32_t* pdwMax) {
  const CStageGimmickZoneQueries queries;
  return LocatePlayerGimmickZone(queries, dwPlayer, pdwZone, pdwSide, pdwValue, pdwMax);
}

bool LocatePlayerGimmickZone(const IGimmickZoneQueries& queries, uint32_t dwPlayer, uint32_t* pdwZone,
                             uint32_t* pdwSide, uint32_t* pdwValue, uint32_t* pdwMax) {
  SetLocatorOut(pdwZone, kLocateNoZone);
  SetLocatorOut(pdwSide, kLocateNoSide);
  SetLocatorOut(pdwValue, 0u);
  SetLocatorOut(pdwMax, 1u);
  const int32_t nStage = GetGameModeState().m_nStage;
  const CActData* pActor = LocatorPlayerActor(dwPlayer);
  if (nStage < 0 || nStage >= static_cast<int32_t>(kStageZoneStageCount) || pActor == nullptr) return false;
  for (uint32_t z = 0; z < kStageZonesPerStage; ++z) {
    const S_STAGE_GIMMICK_ZONE& zone = kStageZones[nStage][z];
    if (zone.m_nKind == kStageZoneNoKind) continue;
    // The cast to unsigned is reached only after -1 has been ruled out.
    if (zone.m_nEvent != kStageZoneNoEvent && !queries.TestEvent(static_cast<uint32_t>(zone.m_nEvent))) continue;
    const uint32_t dwKind = static_cast<uint32_t>(zone.m_nKind);
    const uint32_t dwIndex = static_cast<uint32_t>(zone.m_nIndex);
    // Starts at 3, which fails the range test below should a query answer true without filling it.
    int32_t nSide = static_cast<int32_t>(kLocateNoSide);
    if (!queries.GetSide(dwKind, dwIndex, &nSide) || nSide < 0 || nSide >= static_cast<int32_t>(kSideCount)) continue;
    // The zones are shown for the enemies of player 0's side, for either player.
    if (!IsSideHostileToPlayer(0, static_cast<uint32_t>(nSide))) continue;
    float fValue = 0.0f;
    float fMax = 0.0f;
    if (!queries.GetLife(dwKind, dwIndex, &fValue) || !queries.GetMaxLife(dwKind, dwIndex, &fMax)) continue;
    // Life is tested before rounding, so a gimmick at 0.4 still has its zone shown, with a value
    // of 0.
    if (!(fValue > 0.0f) || !IsInStageZone(zone, pActor->m_vPos)) continue;
    SetLocatorOut(pdwZone, z);
    SetLocatorOut(pdwSide, static_cast<uint32_t>(nSide));
    SetLocatorOut(pdwValue, RoundZoneValue(fValue));
    // At least 1, so that a ratio of life to maximum cannot divide by zero.
    SetLocatorOut(pdwMax, std::max(RoundZoneValue(fMax), 1u));
    return true;
  }
  return false;
}

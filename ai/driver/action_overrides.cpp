/*
 * Decides whether an officer must drop what it is doing for something more urgent. ChooseOverride
 * runs a fixed list of tests from top to bottom and returns the action id of the first that
 * applies, or ACT_KEEP when none does. The tests read the officer record, its unit and troop AI,
 * the battle state and the AI world parts, and answer false when a part they need is absent.
 * Several of them draw random numbers, set officer flags or store a spot key in target slot 0, so
 * moving a test changes more than its priority.
 */
#include "ai/driver/action_overrides.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "ai/driver/officer_rules.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/navigation/area_node_cells.h"
#include "ai/navigation/battle_spot_places.h"
#include "ai/navigation/destination_choices.h"
#include "ai/navigation/navigation_map.h"
#include "ai/route/route_search.h"
#include "ai/route/route_walks.h"
#include "ai/route/stage_probes.h"
#include "ai/troop/base_ai_gates.h"
#include "ai/unit/unit_engagement.h"
#include "ai/unit/unit_goals.h"
#include "ai/world/ai_param_lookups.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/region_entries.h"
#include "ai/world/world_tables.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

// Actions the rules name or protect.
enum : int32_t {
  kOvrIdle = 0,
  kOvrMotionPressB2 = 1,
  kOvrMotionGuard = 2,
  kOvrMotionPush135 = 3,
  kOvrMotionPressB0 = 4,
  kOvrHoldUnitPost = 5,
  kOvrLeaveWaterArea = 6,
  kOvrLeavePlane1Cell = 7,
  kOvrReturnToUnit = 8,
  kOvrRallyCry = 9,
  kOvrBoostFace = 10,
  kOvrBoostLast = 11,
  kOvrDismount = 13,
  kOvrAttackGate = 15,
  kOvrBaseDefenceFire = 17,
  kOvrSpotApproach = 18,
  kOvrSpotLast = 20,
  kOvrSpotApproachOpponent = 21,
  kOvrWaterSpotApproach = 24,
  kOvrClearTroopPath = 29,
  kOvrLeaveGimmickCell = 30,
  kOvrMountedGuardPlayer = 31,
  kOvrLeaveRegion = 32,
  kOvrWander = 35,
  kOvrSpecialAttack = 36,
  kOvrAvoidPlayers = 37,
  kOvrBackOffNearPlayer = 40,
  kOvrWalkOn = 43,
  kOvrVeer = 44,
  kOvrCounter = 53,
  kOvrPlanMarch = 122,
};

// While this is null, OvrTakeStageSpotNear fails, so neither the high-post rule nor the climb to
// an opponent can be chosen.
PFN_REGISTER_OVERRIDE_SPOT g_pfnOvrRegisterSpot = nullptr;

// n must stay below 32, or the shift is undefined. Callers compare a side with kSideCount first,
// and OvrRowFlag splits its flag number at 32.
constexpr uint32_t OvrBit(uint32_t n) { return 1u << n; }

constexpr uint8_t kOvrRoleDefeated = 18;
constexpr int32_t kOvrChallengeScenario = 49;
constexpr int32_t kOvrWaterStage = 12;
constexpr uint32_t kOvrTroopHoldMode = 9;    // troop AI mode that keeps its officers at their post
constexpr uint32_t kOvrTroopOrderBackOff = 4;
constexpr uint32_t kOvrTroopOrderRally = 5;
constexpr uint32_t kOvrUnitModeReturn = 3;
constexpr uint32_t kOvrUnitModeToArea = 10;
// Troops from here up to kTroopCount are the garrisons, one for a base in base order: troop 63
// belongs to base 3.
constexpr uint32_t kOvrFirstGarrisonTroop = 60;
constexpr uint32_t kOvrBaseInPlay = 1;       // capture state of a standing base
constexpr int32_t kOvrLastSpecialUnitType = 40;
// Mount actors are numbered from here, so actor 153 has horse AI record 3.
constexpr uint32_t kOvrHorseActorBase = 150;
constexpr float kOvrSpecialStockReach = 1000.0f;  // a player's unit spends its stock on opponents this close
constexpr float kOvrBoostFrames = 900.0f;         // the boost's length in frames
constexpr float kOvrBoostFramesMarked = 1800.0f;  // ... for an ambush unit once it is marked
constexpr float kOvrPi = std::numbers::pi_v<float>;
// Percent chances indexed by level / 5, with the last entry serving every level from 15 up.
constexpr uint32_t kOvrGuardChance[4] = {0, 12, 25, 50};

// Measures on the ground plane and leaves out height (element 1). Rules that care about height
// compare it themselves.
float OvrDistance(const float (&a)[4], const float (&b)[4]) {
  const float dx = a[0] - b[0];
  const float dz = a[2] - b[2];
  return std::sqrt(dx * dx + dz * dz);
}

// Yields 0 to 99. A rule that gives up below 95 therefore goes on in 5 of 100 values, and one that
// gives up from 10 upwards goes on in 10.
uint32_t OvrDraw100() { return DrawRandom() % 100; }
bool OvrDraw1In75() { return DrawRandom() % 75 == 0; }

bool OvrFlag(const S_OFFICER_AI& officer, uint32_t dwBits) { return (officer.m_dwFlags & dwBits) != 0; }
bool OvrModeFlag(uint32_t dwBits) { return GetGameModeState().TestFlags(dwBits); }
bool OvrTimedMode() { return OvrModeFlag(kGameModeFlagChallenge); }
bool OvrInAction(const S_OFFICER_AI& officer, std::initializer_list<int32_t> actions) {
  for (int32_t n : actions) {
    if (officer.m_nAction == n) return true;
  }
  return false;
}
bool OvrRoleIn(const S_OFFICER_AI& officer, std::initializer_list<uint8_t> roles) {
  for (uint8_t n : roles) {
    if (officer.m_nRole == n) return true;
  }
  return false;
}
// A facing outside -pi..pi stands for no wish. A NaN fails both comparisons and so counts as no
// wish too.
bool OvrHasWish(const S_OFFICER_AI& officer) {
  return officer.m_fWantFacing >= -kOvrPi && officer.m_fWantFacing <= kOvrPi;
}
// A player's unit driven by the computer (game-mode bit 1 and the player-unit bit).
bool OvrIsPlayerUnitUnderAi(const S_OFFICER_AI& officer) {
  return OvrModeFlag(kGameModeFlagDemo) && OvrFlag(officer, kOfficerAiPlayerUnit);
}

CActData* OvrActor(const S_OFFICER_AI& officer) { return FindOfficerActor(static_cast<int32_t>(officer.m_nId)); }

bool OvrRowFlag(const S_OFFICER_AI& officer, uint32_t dwFlag) {
  const CActData* pActor = OvrActor(officer);
  if (pActor == nullptr) return false;
  // The row flags lie in two 32-bit masks: flag 16 is bit 16 of the first, flag 56 is bit 24 of
  // the second. The mask not concerned stays 0.
  const uint32_t dwMaskA = dwFlag < 32 ? OvrBit(dwFlag) : 0;
  const uint32_t dwMaskB = dwFlag >= 32 ? OvrBit(dwFlag - 32) : 0;
  return TestMotionRowFlags(pActor, pActor->m_nMotion, dwMaskA, dwMaskB);
}

const S_OFFICER_ENTRY* OvrEntry(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && officer.m_nId < kOfficerEntryCount ? &pState->m_OfficerEntry[officer.m_nId] : nullptr;
}
uint32_t OvrSide(const S_OFFICER_AI& officer) {
  const S_OFFICER_ENTRY* pEntry = OvrEntry(officer);
  // kSideCount stands for no side. Callers that index a side table or shift by the side must rule
  // it out first.
  return pEntry != nullptr ? pEntry->m_dwSide : kSideCount;
}
S_TROOP_AI* OvrTroopAi(const S_OFFICER_AI& officer) {
  return officer.m_pUnitAi != nullptr ? officer.m_pUnitAi->m_pTroopAi : nullptr;
}
uint32_t OvrTroopIndex(const S_OFFICER_AI& officer) {
  const S_TROOP_AI* pTroopAi = OvrTroopAi(officer);
  // kTroopCount stands for no troop, and OvrTroop and SetTroopSpecialState both reject it, so the
  // result can be passed on unchecked.
  return pTroopAi != nullptr ? pTroopAi->m_dwTroop : kTroopCount;
}
const S_TROOP* OvrTroop(uint32_t dwTroop) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && dwTroop < kTroopCount ? &pState->m_Troop[dwTroop] : nullptr;
}
const S_AREA_NODE* OvrNode(uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && dwNode < kAreaNodeCount ? &pState->m_AreaNode[dwNode] : nullptr;
}
// The id is signed because officer slots may hold negative values. Those, and ids past the table,
// give null.
const S_OFFICER_AI* OvrRecord(int32_t nId) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pOfficerAi == nullptr || nId < 0 || nId >= static_cast<int32_t>(kOfficerAiCount)) {
    return nullptr;
  }
  return &pParts->m_pOfficerAi[nId];
}
// The active opponent, or null.
const S_OFFICER_AI* OvrOpponent(const S_OFFICER_AI& officer) {
  return IsLinkedActive(&officer) ? officer.m_pLinked : nullptr;
}
AiParamTable OvrParamTable() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pAiParam == nullptr) return {};
  return {pParts->m_pAiParam, pParts->m_dwAiParamRows};
}
CAttackPartyTable* OvrParties() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  return pParts != nullptr ? pParts->m_pAttackParties : nullptr;
}

// The stage-action spot near the point, registered in the first spot table; its key
// goes into target slot 0.
bool OvrTakeStageSpotNear(S_OFFICER_AI& officer, const float (&vPoint)[4]) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pSpots == nullptr || g_pfnOvrRegisterSpot == nullptr) return false;
  float vSpot[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float fFacing = 0.0f;
  // Target slot 0 is written after both the place lookup and the registration have succeeded, so a
  // failure leaves the officer's earlier target in place.
  if (!GetStageActionSpotPosition(vPoint, vSpot, &fFacing)) return false;
  const int32_t nKey = g_pfnOvrRegisterSpot(pParts->m_pSpots, vSpot, fFacing, GetAiWorldFrame());
  if (nKey == -1) return false;
  officer.m_nTarget[0] = nKey;
  return true;
}

// The officer's life ratio (whole life over whole maximum) lies in lo..hi; no maximum
// gives no ratio.
bool OvrLifeRatioIn(const S_OFFICER_AI& officer, float fLow, float fHigh) {
  const CActData* pActor = OvrActor(officer);
  if (pActor == nullptr) return false;
  // Both values lose their fraction before the division: life 60.9 of 150.2 is 60 / 150 = 0.4. A
  // maximum below 1 becomes 0 and is refused on the next line, which prevents a division by zero.
  const float fMax = std::trunc(pActor->m_Life.m_fLifeMax);
  if (!(fMax > 0.0f)) return false;
  const float fRatio = std::trunc(pActor->m_Life.m_fLife) / fMax;
  return fRatio >= fLow && fRatio <= fHigh;
}
bool OvrOpponentWithin(const S_OFFICER_AI& officer, float fLow, float fHigh) {
  const S_OFFICER_AI* pOpponent = OvrOpponent(officer);
  if (pOpponent == nullptr) return false;
  const float d = OvrDistance(officer.m_vPos, pOpponent->m_vPos);
  // Both ends are inclusive, so at exactly 1000 an opponent is in the 1000..2000 band and also
  // still close enough to hold back the plan task.
  return d >= fLow && d <= fHigh;
}

}  // namespace

void SetOverrideSpotRegistrar(PFN_REGISTER_OVERRIDE_SPOT pfnRegister) { g_pfnOvrRegisterSpot = pfnRegister; }

// ---- Troop special states ------------------------------------------------------------------

uint32_t GetTroopSpecialState(uint32_t dwTroop) {
  // The special state is kept in the troop's m_dwMarked field, the same one ShouldUseSpecial reads
  // for its ready and used checks.
  const S_TROOP* pTroop = OvrTroop(dwTroop);
  return pTroop != nullptr ? pTroop->m_dwMarked : kTroopSpecialNone;
}

void SetTroopSpecialState(uint32_t dwTroop, uint32_t dwState) {
  CBattleState* pState = GetBattleState();
  if (pState != nullptr && dwTroop < kTroopCount) pState->m_Troop[dwTroop].m_dwMarked = dwState;
}

void MarkTroopSpecialUsed(uint32_t dwOfficer) {
  // An id past the table becomes kOfficerAiCount, for which OvrRecord returns null, so nothing is
  // marked. An officer without a troop yields kTroopCount, which SetTroopSpecialState ignores.
  const S_OFFICER_AI* pOfficer = OvrRecord(static_cast<int32_t>(dwOfficer < kOfficerAiCount ? dwOfficer : kOfficerAiCount));
  if (pOfficer != nullptr) SetTroopSpecialState(OvrTroopIndex(*pOfficer), kTroopSpecialUsed);
}

bool IsOfficerInSpecialState(const S_OFFICER_AI& officer) {
  const CActData* pActor = OvrActor(officer);
  // The state lasts as long as its effect timer is above zero; no separate flag is consulted.
  return pActor != nullptr && pActor->m_aEffectTimer[kEffectTimerSpecial].fTime > 0.0f;
}

// ---- Rule tests ----------------------------------------------------------------------------

bool IsMotionRow56Set(const S_OFFICER_AI& officer) { return OvrRowFlag(officer, 56); }
bool IsMotionRow16Set(const S_OFFICER_AI& officer) { return OvrRowFlag(officer, 16); }

bool ShouldGuardInMotion9(const S_OFFICER_AI& officer) {
  // Picks the two chance entries around the level. Level 7 gives a = 1 and b = 2, so the chance
  // lies between 12 and 25; level 20 gives 4, capped to 3 for both, so both ends are 50.
  const uint32_t a = officer.m_nLevel / 5 < 3 ? officer.m_nLevel / 5 : 3;
  const uint32_t b = a + 1 < 3 ? a + 1 : 3;
  const uint32_t dwChance = LerpAiParamByLevel(officer.m_nLevel, kOvrGuardChance[a], kOvrGuardChance[b]);
  // The draw comes before the kind and motion tests, so a random number is used up on every call,
  // whatever the officer is doing. Swapping them would shift the random sequence for everything
  // after.
  if (OvrDraw100() >= dwChance) return false;
  return IsKind9To21(&officer) && IsMotionFlag9Set(&officer);
}

bool ShouldCounter(const S_OFFICER_AI& officer) {
  // The lowest difficulty has no counters, except in demo mode.
  if (!OvrModeFlag(kGameModeFlagDemo) && GetGameModeState().m_nDifficulty == 0) return false;
  if (officer.m_nRole != 9 || OvrOpponent(officer) == nullptr) return false;
  if (!IsMotionFlag22Set(&officer) || !IsMotionFlag2Active(&officer)) return false;
  if (!PassesLifeAndTimeDraw(&officer)) return false;
  const bool bSetB = OvrFlag(officer, kOfficerAiParameterSetB);
  // An opponent within a quarter turn of the officer's facing uses one parameter byte and an
  // opponent further round uses another. Both depend on AI kind, level and parameter set.
  const uint32_t dwChance = IsFacingLinkedWithin(officer, kOvrPi / 2.0f)
                                ? GetAiParamByte3(OvrParamTable(), officer.m_nAiKind, officer.m_nLevel, bSetB)
                                : GetAiParamByte12(OvrParamTable(), officer.m_nAiKind, officer.m_nLevel, bSetB);
  // Integer halving rounds down, so a table value of 25 leaves a 12 percent chance.
  return RandomPercent(dwChance / 2);
}

bool IsOnForeignHorse(const S_OFFICER_AI& officer) {
  if (!IsRiding(&officer) || !IsCloseCombatKind(&officer)) return false;
  const CActData* pActor = OvrActor(officer);
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pActor == nullptr || pActor->m_pMount == nullptr || pParts == nullptr || pParts->m_pHorseAi == nullptr) {
    return false;
  }
  // The subtraction is signed so that a mount actor numbered below 150 turns negative and is
  // refused, instead of indexing far outside the horse records.
  const int32_t nHorse = pActor->m_pMount->m_nOfficer - static_cast<int32_t>(kOvrHorseActorBase);
  if (nHorse < 0 || nHorse >= static_cast<int32_t>(kHorseAiCount)) return false;
  // The horse is foreign when its AI record names another officer as owner. ChooseOverride answers
  // this with a dismount.
  return pParts->m_pHorseAi[nHorse].m_nOwner != officer.m_nId;
}

bool ShouldVeer(const S_OFFICER_AI& officer) {
  if (!OvrRoleIn(officer, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 16, 17})) return false;
  // Any one of three signs is enough: no route was found, the officer is in area 0, or it wants to
  // face somewhere yet is flagged as standing.
  return OvrFlag(officer, kOfficerAiNoRoute) || officer.m_nAreaId == 0 ||
         (OvrHasWish(officer) && OvrFlag(officer, kOfficerAiStanding));
}

bool IsOverrideProtected(const S_OFFICER_AI& officer) {
  // ChooseOverride asks this after the motion, dismount, veer and walk-on rules, so those can
  // still break into these actions while all later rules are held off.
  return OvrInAction(officer, {7, 15, 24, 25, 26, 29, 30, 31, 32, 42});
}

bool IsOverrideExempt(const S_OFFICER_AI& officer) {
  // Unlike the protected actions, these are checked near the end of ChooseOverride and hold off
  // just its last five rules: plan march, special attack, climb, base defence and backing off.
  return OvrInAction(officer, {17, 21, 22, 23, 36, 40, 122});
}

bool ShouldAttackGate(S_OFFICER_AI& officer) {
  if (!OvrRoleIn(officer, {0, 6, 9, 10})) return false;
  // Goes on in one call of ten, so an officer near a closed gate turns to it after some delay and
  // not at once.
  if (OvrDraw100() >= 10) return false;
  // The troop AI keeps no gate flag, so a gate found counts at once.
  return FindNearestClosedGate(officer.m_nAreaId, OvrSide(officer), officer.m_vPos, 2000.0f) != -1;
}

bool ShouldLeaveRegion(const S_OFFICER_AI& officer) {
  // Lets 20 draws of 100 through, before the region table is searched.
  if (OvrDraw100() < 80) return false;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pRegion == nullptr) return false;
  const std::span<const S_REGION_ENTRY> regions(pParts->m_pRegion, kRegionEntryCount);
  float vOut[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (!FindRegionEntryKind2(regions, vOut, officer.m_vPos)) return false;
  const S_OFFICER_AI* pOpponent = OvrOpponent(officer);
  // An opponent standing in such a region as well keeps the officer there, so the fight is not
  // broken off. vOut is scratch space for the lookup; its contents are not used.
  return pOpponent == nullptr || !FindRegionEntryKind2(regions, vOut, pOpponent->m_vPos);
}

bool ShouldGuardMountedNearPlayer(const S_OFFICER_AI& officer) {
  // The draw is made before the riding test, so officers on foot use up a random number here too.
  // 5 draws of 100 go on.
  if (OvrDraw100() < 95 || !IsRiding(&officer)) return false;
  return GetNearestPlayerDistance(GetPlayerInfo(), officer.m_vPos) <= 300.0f;
}

bool ShouldClearTroopPath(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || officer.m_nPlanSide >= kOfficerAiNoPlanSide || officer.m_nRole == 11) return false;
  if (IsInRecoveryMotion(&officer)) return false;
  // The plan's first target troop: role troop 1 (slot 0 is its leading troop).
  const int32_t nTroop = pState->m_SidePlan[officer.m_nPlanSide].m_nTroop[1];
  // A negative troop number means the plan has no such troop. It must be caught before the cast to
  // unsigned and before it indexes m_pTroopAi below.
  const S_TROOP* pTroop = nTroop >= 0 ? OvrTroop(static_cast<uint32_t>(nTroop)) : nullptr;
  if (pTroop == nullptr || pTroop->m_dwSide >= kSideCount || (pTroop->m_wFlags & S_TROOP::kFlagsOutOfPlay) != 0) {
    return false;
  }
  const uint32_t dwLeader = GetTroopLeaderUnit(*pTroop);
  if (dwLeader >= kUnitCount || pState->m_Unit[dwLeader].m_dwOfficerEntry >= kOfficerEntryCount) return false;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pTroopAi == nullptr) return false;
  const S_TROOP_AI& troopAi = pParts->m_pTroopAi[nTroop];
  // The officer must share the troop's area node, so one that is near in distance but in another
  // node is not asked to move.
  if (troopAi.m_byNode != officer.m_nAreaId) return false;
  float vAhead[4];
  OffsetPositionByAngle(troopAi.m_vPos, troopAi.m_fFacing, 1000.0f, vAhead);
  // The circle has radius 500 around a point 1000 ahead of the troop. An officer straight ahead at
  // 700 is 300 from that point and must clear the way; one at 400 is 600 from it and need not.
  return OvrDistance(vAhead, officer.m_vPos) <= 500.0f;
}

bool ShouldLeaveStatus5Cell(const S_OFFICER_AI& officer) {
  if (!OvrModeFlag(kGameModeFlagGimmickFloors)) return false;
  const S_AREA_NODE* pNode = OvrNode(officer.m_nAreaId);
  // An officer whose own area node already has status 5 is left alone. The rule is for one whose
  // recorded node is another while its position falls in a status 5 cell.
  if (pNode != nullptr && pNode->m_nStatus == 5) return false;
  const S_AREA_CELL_COORDS cell = GetAreaCellOfPosition(officer.m_vPos);
  return IsInStatus5AreaNode(cell.m_dwX, cell.m_dwZ);
}

bool ShouldTakeWaterSpot(S_OFFICER_AI& officer) {
  if (OvrDraw100() < 80) return false;
  const S_AREA_NODE* pNode = OvrNode(officer.m_nAreaId);
  if (pNode == nullptr || (pNode->m_nStatus != 3 && pNode->m_nStatus != 4) || !IsStunned(&officer)) return false;
  // Special kinds and riders are refused, with one exception: a rider of a close-combat kind may
  // still take the spot.
  if (IsSpecialKindOrRiding(&officer) && !(IsRiding(&officer) && IsCloseCombatKind(&officer))) return false;
  if (GetGameModeState().m_nStage == kOvrWaterStage && !OvrFlag(officer, kOfficerAiSpotByRoute) &&
      IsRouteSearchComplete(g_pRouteSearch)) {
    float vNode[4];
    uint32_t dwNode = kAreaNodeCount;
    // With no way out to a node of another status, the officer is switched to the search by route.
    // The flag is not cleared here, so later calls skip this block and go straight to that search.
    // The node and position found are not used further.
    if (!FindClosestNodeNotStatus3Or4(officer.m_nAreaId, vNode, &dwNode)) officer.m_dwFlags |= kOfficerAiSpotByRoute;
  }
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pSpots == nullptr) return false;
  const int32_t nKey = OvrFlag(officer, kOfficerAiSpotByRoute)
                           ? PickNearestSpotByRoute(*pParts->m_pSpots, officer.m_nAreaId, officer.m_vPos)
                           : FindSpotInNodeWithinRadius(*pParts->m_pSpots, officer.m_nAreaId, officer.m_vPos, 2000.0f);
  // The switch to the route search stands even if no spot is found this time.
  if (nKey == -1) return false;
  officer.m_nTarget[0] = nKey;
  return true;
}

bool ShouldTakeHighSpot(S_OFFICER_AI& officer) {
  const S_UNIT_AI* pUnit = officer.m_pUnitAi;
  if (pUnit == nullptr || (pUnit->m_dwFlags & kUnitAiWallPost) == 0 || (pUnit->m_dwFlags & kUnitAiHasTarget) != 0) {
    return false;
  }
  if (OvrFlag(officer, kOfficerAiRouteBlocked2) || IsSpecialKindOrRiding(&officer)) return false;
  // The probe starts at height 10000 above the post so that the ground lookup can meet a wall top
  // or other structure over the terrain.
  float p[4] = {pUnit->m_vPost[0], 10000.0f, pUnit->m_vPost[2], pUnit->m_vPost[3]};
  // The post counts as raised when its collision ground is at least 500 above the bare terrain.
  // The negated form also refuses a NaN height.
  if (!(GetCollisionGroundHeightAt(p) >= GetTerrainHeightAt(p) + 500.0f)) return false;
  // An officer already up and within 1000 of the post has arrived; without this test it would be
  // sent to the approach spot again and again.
  if (OvrDistance(officer.m_vPos, p) <= 1000.0f && IsHighAboveGround(officer.m_vPos)) return false;
  return OvrTakeStageSpotNear(officer, p);
}

bool ShouldReturnToUnit(const S_OFFICER_AI& officer) {
  if (OvrTimedMode() || officer.m_nPlanSide != kOfficerAiNoPlanSide || IsJobByte9Set(&officer)) return false;
  const S_UNIT_AI* pUnit = officer.m_pUnitAi;
  if (pUnit == nullptr) return false;
  const uint32_t dwTroop = OvrTroopIndex(officer);
  if (dwTroop >= kOvrFirstGarrisonTroop && dwTroop < kTroopCount) {
    uint32_t dwA = kAreaNodeCount;
    uint32_t dwB = kAreaNodeCount;
    GetGarrisonBaseInfo(pUnit, &dwA, &dwB);
    // Standing in either of the garrison's two nodes counts as being home.
    if (officer.m_nAreaId == dwA || officer.m_nAreaId == dwB) return false;
    // A garrison officer goes back only if the way to the second node meets neither a block nor a
    // foreign base.
    return !RouteMeetsBlockOrForeignBase(officer.m_nAreaId, dwB, OvrSide(officer));
  }
  const bool bCutOff = OvrFlag(officer, kOfficerAiCutOff);
  // For field troops the cut-off flag works both ways. A unit in return mode calls the officer
  // back unless it is cut off; in other modes it goes back because it is cut off, provided it has
  // no active opponent.
  if (pUnit->m_dwMode == kOvrUnitModeReturn) return !bCutOff;
  return bCutOff && !IsLinkedActive(&officer);
}

bool ShouldRally(S_OFFICER_AI& officer) {
  if (OvrTimedMode() || OvrIsPlayerUnitUnderAi(officer)) return false;
  // The plan's homecoming rallies without the effect flag. Just the second path, a troop sent to
  // the player, sets it, so the order of the two tests decides which officers carry it.
  if (OvrFlag(officer, kOfficerAiPlanHome)) return true;
  const S_TROOP_AI* pTroopAi = OvrTroopAi(officer);
  if (pTroopAi == nullptr || (pTroopAi->m_dwFlags & kTroopAiSentToPlayer) == 0) return false;
  officer.m_dwFlags |= kOfficerAiRallyEffect;
  return true;
}

bool ShouldBoost(S_OFFICER_AI& officer) {
  if (OvrTimedMode() || OvrModeFlag(kGameModeFlagHaltAll) || OvrIsPlayerUnitUnderAi(officer)) return false;
  const bool bClose = IsCloseCombatKind(&officer);
  const S_UNIT_AI* pUnit = officer.m_pUnitAi;
  const S_TROOP_AI* pTroopAi = OvrTroopAi(officer);
  // A unit flagged for ambush gets this boost unless its troop's grade is already raised.
  // Everything else falls through to the base effect below.
  if (pUnit != nullptr && (pUnit->m_dwFlags & (kUnitAiAmbush | kUnitAiAmbushMarked)) != 0 &&
      (pTroopAi == nullptr || (pTroopAi->m_dwFlags & kTroopAiGradeRaised) == 0)) {
    // Officers of other than close-combat kinds get 4 to 12 seconds, spread by id: officer 13 gets
    // 4 + 13 % 9 = 8, or 16 once the unit is marked. The largest value, 24, fits the byte.
    uint32_t dwSeconds = bClose ? 4 : 4 + officer.m_nId % 9;
    const bool bMarked = (pUnit->m_dwFlags & kUnitAiAmbushMarked) != 0;
    if (bMarked) dwSeconds *= 2;
    officer.m_nActionCount = static_cast<uint8_t>(dwSeconds);
    // The actor's attack-up timer is the boost the damage chain reads.
    if (CActData* pActor = OvrActor(officer); pActor != nullptr) {
      const float fFrames = bMarked ? kOvrBoostFramesMarked : kOvrBoostFrames;
      pActor->m_aEffectTimer[kEffectTimerAttackUp] = {fFrames, fFrames};
    }
    return true;
  }
  const S_AREA_NODE* pNode = OvrNode(officer.m_nAreaId);
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pNode == nullptr || pNode->m_byBaseIndex >= kBaseCount || pParts == nullptr || pParts->m_pBaseAi == nullptr) {
    return false;
  }
  // The second source of a boost is a fresh hostile effect on the base the officer stands in. It
  // sets a count of 4 to 10 but leaves the attack-up timer alone.
  if (!IsFreshHostileEffectOnBase(pParts->m_pBaseAi[pNode->m_byBaseIndex], OvrSide(officer))) return false;
  officer.m_nActionCount = static_cast<uint8_t>(bClose ? 4 : 4 + officer.m_nId % 7);
  return true;
}

bool ShouldStartPlanTask(const S_OFFICER_AI& officer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (officer.m_nPlanSide >= kOfficerAiNoPlanSide || pParts == nullptr || pParts->m_pSideAi == nullptr) return false;
  // Once the side's plan has its started bit, no officer is sent to begin it again. This test
  // reads the bit and does not set it.
  if ((pParts->m_pSideAi[officer.m_nPlanSide].m_byFlags & kSideAiStarted) != 0) return false;
  return !OvrOpponentWithin(officer, 0.0f, 1000.0f);
}

bool IsOpponentAt1000To2000(const S_OFFICER_AI& officer) { return OvrOpponentWithin(officer, 1000.0f, 2000.0f); }
bool IsOpponentAt3000To4000(const S_OFFICER_AI& officer) { return OvrOpponentWithin(officer, 3000.0f, 4000.0f); }
// The two life bands overlap: a ratio of 0.5 passes A alone, 0.35 passes both and 0.2 passes B
// alone. Both need the opponent within 500.
bool IsOpponentCloseAtLifeA(const S_OFFICER_AI& officer) {
  return OvrOpponentWithin(officer, 0.0f, 500.0f) && OvrLifeRatioIn(officer, 0.3f, 0.6f);
}
bool IsOpponentCloseAtLifeB(const S_OFFICER_AI& officer) {
  return OvrOpponentWithin(officer, 0.0f, 500.0f) && OvrLifeRatioIn(officer, 0.15f, 0.4f);
}

bool IsNearHostileTroop(const S_OFFICER_AI& officer) {
  const S_TROOP_AI* pOwn = OvrTroopAi(officer);
  const CBattleState* pState = GetBattleState();
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pOwn == nullptr || pState == nullptr || pParts == nullptr || pParts->m_pTroopAi == nullptr) return false;
  // Applies to a troop holding its post under a rally order. ChooseOverride returns earlier for a
  // holding troop unless the officer's first route-blocked flag is set, so from there this can
  // succeed only for such officers.
  if (pOwn->m_dwMoveState != kOvrTroopHoldMode || pOwn->m_dwTacticalOrder != kOvrTroopOrderRally) return false;
  const S_TROOP* pOwnTroop = OvrTroop(pOwn->m_dwTroop);
  if (pOwnTroop == nullptr || pOwnTroop->m_dwSide >= kSideCount) return false;
  const uint32_t dwMask = pState->m_Side[pOwnTroop->m_dwSide].m_dwHostileMask;
  for (uint32_t t = 0; t < kTroopCount; ++t) {
    const S_TROOP_AI& other = pParts->m_pTroopAi[t];
    if ((other.m_dwFlags & kTroopAiActive) == 0) continue;
    const uint32_t dwSide = pState->m_Troop[t].m_dwSide;
    // The side is checked before the shift, since a troop may belong to no side.
    if (dwSide >= kSideCount || (dwMask & OvrBit(dwSide)) == 0) continue;
    if (!AreNodesWithin1500(other.m_byNode, pOwn->m_byNode)) continue;
    // Measures from troop to troop, not from the officer, so the officer may itself be far from
    // the hostile troop.
    if (OvrDistance(other.m_vPos, pOwn->m_vPos) <= 1000.0f) return true;
  }
  return false;
}

bool ShouldUseSpecial(const S_OFFICER_AI& officer) {
  const CAttackPartyTable* pTable = OvrParties();
  const CBattleState* pState = GetBattleState();
  const S_OFFICER_ENTRY* pEntry = OvrEntry(officer);
  if (pTable == nullptr || pState == nullptr || pEntry == nullptr) return false;
  // A player's unit under computer control spends its actor's own special stock on an
  // opponent close by, unless its power-up already runs.
  if (OvrIsPlayerUnitUnderAi(officer)) {
    // This path needs neither the troop's ready state nor leadership, and it comes before the
    // check for a special already running, so that check does not hold it back. If it fails, the
    // ordinary rules below still apply.
    const CActData* pActor = OvrActor(officer);
    if (pActor != nullptr && pActor->m_cLevel > 0 && !IsOfficerInSpecialState(officer) &&
        OvrOpponentWithin(officer, 0.0f, kOvrSpecialStockReach)) {
      return true;
    }
  }
  if (pTable->m_bSpecialActive != 0) return false;
  // Only the leader of a troop's leading unit, of a troop of a computer side whose
  // special setting allows it.
  const S_TROOP_AI* pTroopAi = OvrTroopAi(officer);
  if (pEntry->m_dwMember != 0 || pTroopAi == nullptr || !IsTroopLeader(officer.m_pUnitAi)) return false;
  if ((pTroopAi->m_dwFlags & kTroopAiInSideEvent) != 0) return false;
  const S_TROOP* pTroop = OvrTroop(pTroopAi->m_dwTroop);
  if (pTroop == nullptr || pTroop->m_dwMarked == kTroopSpecialUsed) return false;
  // A troop of no side (3 or more) has no side setting to read.
  const uint32_t dwSide = pTroop->m_dwSide;
  if (dwSide >= kSideCount || IsPlayerSide(dwSide)) return false;
  // The side's setting has three steps: 0 forbids specials, 1 allows them for unit types up to 40,
  // and anything higher allows them for all types.
  const uint32_t dwSetting = pState->m_Side[dwSide].m_dwMarkedCount;
  if (dwSetting == 0) return false;
  if (dwSetting == 1 && pEntry->m_dwUnitType > static_cast<uint32_t>(kOvrLastSpecialUnitType)) return false;
  const S_UNIT_TYPE* pType = GetUnitTypeData(pEntry->m_dwUnitType);
  if (pType == nullptr) return false;
  const bool bReady = pTroop->m_dwMarked == kTroopSpecialReady;
  const S_AREA_NODE* pNode = OvrNode(officer.m_nAreaId);
  const uint32_t dwBase = pNode != nullptr ? pNode->m_byBaseIndex : kBaseCount;
  switch (pType->m_nWord[S_UNIT_TYPE::kWordSpecialClass]) {
    case 0:
    case 1:
      // The 1 in 75 draw is made only if the opponent is not at 1000 to 2000, so an opponent at
      // that distance triggers the special without delay.
      return bReady && (IsOpponentAt1000To2000(officer) || (OvrDraw1In75() && IsNearHostileTroop(officer)));
    case 2:
      // Here the draw stands in front of all three conditions, so even a well-placed opponent sets
      // off the special in just one call of 75.
      return bReady && OvrDraw1In75() &&
             (IsOpponentAt3000To4000(officer) || IsOpponentAt1000To2000(officer) || IsNearHostileTroop(officer));
    case 3:
      return bReady && (IsOpponentCloseAtLifeA(officer) || IsOpponentCloseAtLifeB(officer));
    case 4:
      // The lower life band acts at once, while the upper one must also win the draw. The officer
      // thus tends to hold the special until its life is low.
      return bReady && ((OvrDraw1In75() && IsOpponentCloseAtLifeA(officer)) || IsOpponentCloseAtLifeB(officer));
    case 5:
    case 6:
    case 7:
    case 8: {
      bool bBase = false;
      // A troop that is not ready may still act when it stands at a base in play that belongs to
      // no side or to one its own side is not hostile to.
      if (!bReady && dwBase < kBaseCount) {
        const S_BASE& base = pState->m_Base[dwBase];
        bBase = base.m_dwKind == kOvrBaseInPlay &&
                (base.m_dwSide >= kSideCount || (pState->m_Side[dwSide].m_dwHostileMask & OvrBit(base.m_dwSide)) == 0);
      }
      return (bReady || bBase) && (IsOpponentAt1000To2000(officer) || IsOpponentCloseAtLifeA(officer));
    }
    case 9:
    case 10: {
      // For these classes any base area replaces readiness, whoever holds the base.
      const bool bPre = bReady || dwBase < kBaseCount;
      if (bPre && IsOpponentCloseAtLifeA(officer)) return true;
      return pType->m_nWord[S_UNIT_TYPE::kWordSpecialClass] == 10 && bPre && OvrDraw1In75() &&
             IsNearHostileTroop(officer);
    }
    case 11:
    case 12: {
      const S_OFFICER_AI* pOpponent = OvrOpponent(officer);
      // Standing at least 200 above the opponent replaces readiness.
      const bool bPre = bReady || (pOpponent != nullptr && officer.m_vPos[1] >= pOpponent->m_vPos[1] + 200.0f);
      return bPre && (IsOpponentAt1000To2000(officer) || IsOpponentCloseAtLifeA(officer));
    }
    default:
      return false;
  }
}

bool ShouldClimbToOpponent(S_OFFICER_AI& officer) {
  const S_OFFICER_AI* pOpponent = OvrOpponent(officer);
  if (pOpponent == nullptr || IsRangedKind(&officer)) return false;
  // The opponent must be both high above the ground under it and at least 500 above the officer;
  // on a shared hill or wall there is nothing to climb.
  if (!IsHighAboveGround(pOpponent->m_vPos) || !(pOpponent->m_vPos[1] >= officer.m_vPos[1] + 500.0f)) return false;
  // An officer tied to a plan may leave it to climb only with group class 0, no officer named in
  // slot 0 and a unit that is not in mode 10. An id at or past kOfficerAiCount marks the slot as
  // empty.
  const bool bFree = officer.m_nPlanSide == kOfficerAiNoPlanSide ||
                     (officer.m_nGroupClass == 0 && officer.m_nOfficer[0] >= static_cast<int32_t>(kOfficerAiCount) &&
                      officer.m_pUnitAi != nullptr && officer.m_pUnitAi->m_dwMode != kOvrUnitModeToArea);
  if (!bFree) return false;
  return OvrTakeStageSpotNear(officer, pOpponent->m_vPos);
}

bool ShouldDefendGarrisonBase(const S_OFFICER_AI& officer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (officer.m_nRole != 1 || pParts == nullptr || pParts->m_pBaseAssault == nullptr) return false;
  const S_BASE_ASSAULT& assault = *pParts->m_pBaseAssault;
  // The cue has run out once its frame count reaches the run length, and a base number out of
  // range means there is no cue.
  if (assault.m_dwBase >= kBaseCount || assault.m_dwFrameCount >= assault.m_dwRunLength) return false;
  const uint32_t dwTroop = OvrTroopIndex(officer);
  // Field troops get kBaseCount, which cannot match because the cue's base was already checked to
  // be below it.
  const uint32_t dwGarrison = dwTroop >= kOvrFirstGarrisonTroop && dwTroop < kTroopCount
                                  ? dwTroop - kOvrFirstGarrisonTroop
                                  : kBaseCount;
  return assault.m_dwBase == dwGarrison;
}

bool ShouldBackOffNearPlayer(const S_OFFICER_AI& officer) {
  if (OvrDraw100() < 95) return false;
  const S_TROOP_AI* pTroopAi = OvrTroopAi(officer);
  if (pTroopAi == nullptr || pTroopAi->m_dwTacticalOrder != kOvrTroopOrderBackOff) return false;
  const S_OFFICER_AI* pPlayer = OvrRecord(officer.m_nOfficer[2]);
  if (pPlayer == nullptr || OvrDistance(officer.m_vPos, pPlayer->m_vPos) > 500.0f) return false;
  // A player in the middle of an attack, by its attack flags, does not make the officer back off.
  return !IsAttackFlag4Or6Or13Set(pPlayer);
}

// ---- The choice ----------------------------------------------------------------------------

int32_t ChooseOverride(S_OFFICER_AI& officer) {
  // A defeated officer is settled before anything else, so none of the later tests can draw a
  // random number or change its record.
  if (officer.m_nRole == kOvrRoleDefeated) return kOvrIdle;
  if (OvrTimedMode() && GetGameModeState().m_nScenario == kOvrChallengeScenario && IsRiding(&officer)) {
    return kOvrWander;
  }
  // The motion reactions, the counter and the dismount stand ahead of every ACT_KEEP return, so
  // they can break into any action, protected ones included.
  if (IsMotionRow56Set(officer)) return kOvrMotionPressB2;
  if (ShouldGuardInMotion9(officer)) return kOvrMotionGuard;
  if (ShouldCounter(officer)) return kOvrCounter;
  if (IsMotionRow16Set(officer)) return kOvrMotionPush135;
  if (IsFighterInMotion416To418(&officer)) return kOvrMotionPressB0;
  if (IsOnForeignHorse(officer)) return kOvrDismount;
  // A walk-on or veer under way is left to its own decision; without this the two rules below
  // could choose it again on each call.
  if (officer.m_nAction == kOvrWalkOn || officer.m_nAction == kOvrVeer) return ACT_KEEP;
  if (ShouldVeer(officer)) return kOvrVeer;
  if (OvrHasWish(officer) && OvrFlag(officer, kOfficerAiSteered)) return kOvrWalkOn;
  if (IsOverrideProtected(officer)) return ACT_KEEP;
  if (officer.m_nRole != 7) {
    const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
    if (pParts != nullptr && pParts->m_pNavMap != nullptr && pParts->m_pNavMap->IsPositionInPlane1(officer.m_vPos)) {
      return kOvrLeavePlane1Cell;
    }
  }
  if (ShouldAttackGate(officer)) return kOvrAttackGate;
  if (ShouldLeaveRegion(officer)) return kOvrLeaveRegion;
  if (ShouldGuardMountedNearPlayer(officer)) return kOvrMountedGuardPlayer;
  if (ShouldClearTroopPath(officer)) return kOvrClearTroopPath;
  if (ShouldLeaveStatus5Cell(officer)) return kOvrLeaveGimmickCell;
  if (ShouldTakeWaterSpot(officer)) return kOvrWaterSpotApproach;
  if (officer.m_nAction == kOvrHoldUnitPost || officer.m_nAction == kOvrAvoidPlayers) return ACT_KEEP;
  // A holding troop ends the search here for its officers, so returning, rallying, boosting and
  // specials are not considered. The route-blocked flag lets an officer past.
  if (const S_TROOP_AI* pTroopAi = OvrTroopAi(officer);
      pTroopAi != nullptr && pTroopAi->m_dwMoveState == kOvrTroopHoldMode && !OvrFlag(officer, kOfficerAiRouteBlocked1)) {
    return OvrRoleIn(officer, {16, 17}) ? kOvrAvoidPlayers : kOvrHoldUnitPost;
  }
  if (const S_OFFICER_ENTRY* pEntry = OvrEntry(officer); pEntry != nullptr && (pEntry->m_byFlags & OvrBit(2)) != 0) {
    return kOvrAvoidPlayers;
  }
  if (officer.m_nAction >= kOvrSpotApproach && officer.m_nAction <= kOvrSpotLast) return ACT_KEEP;
  if (ShouldTakeHighSpot(officer)) return kOvrSpotApproach;
  if (officer.m_nAction == kOvrLeaveWaterArea || officer.m_nAction == kOvrReturnToUnit) return ACT_KEEP;
  if (ShouldReturnToUnit(officer)) return kOvrReturnToUnit;
  // ShouldTakeWaterSpot also looks for this state and comes earlier, so an officer arrives here
  // when that rule failed its draw or found no spot.
  if (IsStunned(&officer)) return kOvrLeaveWaterArea;
  if (IsNotKind22To28Or33(&officer)) {
    // An officer already in the rally or boost actions stays there, so ShouldRally and ShouldBoost
    // cannot reset its flags, action count or timer halfway.
    if (officer.m_nAction >= kOvrRallyCry && officer.m_nAction <= kOvrBoostLast) return ACT_KEEP;
    if (ShouldRally(officer)) return kOvrRallyCry;
    if (ShouldBoost(officer)) return kOvrBoostFace;
  }
  if (IsOverrideExempt(officer)) return ACT_KEEP;
  if (ShouldStartPlanTask(officer)) return kOvrPlanMarch;
  if (ShouldUseSpecial(officer)) return kOvrSpecialAttack;
  if (ShouldClimbToOpponent(officer)) return kOvrSpotApproachOpponent;
  if (ShouldDefendGarrisonBase(officer)) return kOvrBaseDefenceFire;
  if (ShouldBackOffNearPlayer(officer)) return kOvrBackOffNearPlayer;
  return ACT_KEEP;
}

/*
 * Wears down a siege by arithmetic and random draws, one side plan at a time.
 * StepSideSiegeAttrition checks the plan's state and the frame, then runs steps that depend on
 * each other: whether role troop 3 still holds decides if the leader of role troop 1 or the siege
 * object is worn. Value losses go through SiegeWearValue, which hands a unit at zero to the defeat
 * check shared with the unit strategy code. The steps draw from one generator, so reordering them
 * or adding a draw changes the numbers later code receives.
 */
#include "ai/side/siege_attrition.h"

#include <algorithm>
#include <cstdint>

#include "app/core/game_random.h"
#include "ai/side/side_ai.h"
#include "ai/side/side_posts.h"
#include "ai/troop/troop_think.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

// Frame and side are both taken modulo this, which spreads the plans over different frames: side 2
// steps on frames 2, 302 and 602.
constexpr uint32_t kSiegeWearPeriod = 300;
constexpr uint32_t kSiegeShiftChance = 95;  // a draw below this shifts nothing
constexpr uint32_t kSiegeRoleTroop1 = 1;
constexpr uint32_t kSiegeRoleTroop3 = 3;
// Troop records from this index on are not counted toward the defenders' pressure.
constexpr uint32_t kSiegeOfficerTroops = 36;
constexpr uint32_t kSiegePressureCount = 2;
constexpr uint32_t kSiegeFullValue = 1000;
constexpr uint32_t kSiegeLossSteps = 7;
// Indexed by the plan's m_nCount clamped to 0 .. 6, so a negative count gives 1.0 and a count of 9
// gives 6.3.
constexpr float kSiegeFactor[kSiegeLossSteps] = {1.0f, 1.2f, 1.8f, 3.3f, 5.0f, 5.6f, 6.3f};

// Single-precision values multiplied in double precision and rounded back.
float SiegeMul(float a, float b) { return static_cast<float>(static_cast<double>(a) * b); }

// A plan pointer also proves that the battle state exists. The steps that use the helpers below
// fetch the plan first, which is why those helpers use GetBattleState() without a test.
S_SIDE_PLAN* SiegePlan(uint32_t dwSide) {
  CBattleState* pState = GetBattleState();
  return pState != nullptr && dwSide < kSideCount ? &pState->m_SidePlan[dwSide] : nullptr;
}

S_SIDE_AI* SiegeSideAi(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwSide) {
  return dwSide < world.sideAi.size() ? &world.sideAi[dwSide] : nullptr;
}

// Folds negative and too large side fields into kSideCount, the single value the callers test for
// as no side.
uint32_t SiegeSideOf(int32_t nSide) { return nSide >= 0 && nSide < static_cast<int32_t>(kSideCount) ? static_cast<uint32_t>(nSide) : kSideCount; }

// A role troop of the plan that exists and has a side.
const S_TROOP* SiegeRoleTroop(const S_SIDE_PLAN& plan, uint32_t dwRole) {
  const int32_t nTroop = plan.m_nTroop[dwRole];
  if (nTroop < 0 || nTroop >= static_cast<int32_t>(kTroopCount)) return nullptr;
  const S_TROOP& troop = GetBattleState()->m_Troop[nTroop];
  return troop.m_dwSide < kSideCount ? &troop : nullptr;
}

bool SiegeUnitInPlay(uint32_t dwUnit) {
  return dwUnit < kUnitCount && (GetBattleState()->m_Unit[dwUnit].m_byFlags & S_UNIT::kFlagsOutOfPlay) == 0;
}

// Only bit 0 matters here, the leader's slot: set in the first mask and clear in the second.
bool SiegeLeaderAbstract(const S_UNIT& unit) { return (unit.m_dwFirstMask & 1u) != 0 && (unit.m_dwSecondMask & 1u) == 0; }

// A player's troop stands in the plan rectangle.
bool SiegePlayerInRect(const S_SIDE_PLAN& plan) {
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwCount = std::min<uint32_t>(info.m_dwPlayerCount, kMaxPlayers);
  for (uint32_t p = 0; p < dwCount; ++p) {
    const int32_t nTroop = info.m_Player[p].m_nTroop;
    if (nTroop < 0 || nTroop >= static_cast<int32_t>(kTroopCount)) continue;
    if (IsInSidePlanRect(plan, GetBattleState()->m_Troop[nTroop].m_vPos)) return true;
  }
  return false;
}

// The leader unit of role troop 1 when it is in play and abstract; 300 otherwise (also
// when the troop's leader position lies past its members).
uint32_t SiegeAbstractRole1Leader(const S_SIDE_PLAN& plan) {
  const S_TROOP* pTroop = SiegeRoleTroop(plan, kSiegeRoleTroop1);
  if (pTroop == nullptr) return kUnitCount;
  const uint32_t dwLeader = GetTroopMemberUnit(*pTroop, pTroop->m_dwLeaderPosition);
  if (!SiegeUnitInPlay(dwLeader) || !SiegeLeaderAbstract(GetBattleState()->m_Unit[dwLeader])) return kUnitCount;
  return dwLeader;
}

// Role troop 3 keeps a unit in play among the members at the plan's kind-0 targets.
bool SiegeRole3Holds(const S_SIDE_PLAN& plan) {
  const S_TROOP* pTroop = SiegeRoleTroop(plan, kSiegeRoleTroop3);
  if (pTroop == nullptr) return false;
  // Only the first m_nGroup2Count members are looked at, fewer if the troop is smaller; a unit in
  // play further down the list does not make the troop hold.
  const uint32_t dwEntries = std::min(plan.m_nGroup2Count, pTroop->m_Members.m_dwCount);
  for (uint32_t i = 0; i < dwEntries; ++i) {
    if (SiegeUnitInPlay(GetTroopMemberUnit(*pTroop, i))) return true;
  }
  return false;
}

// Another plan's siege is over: the remaining defenders press four times as hard.
float SiegeOtherPlanFactor(uint32_t dwSide) {
  const CBattleState* pState = GetBattleState();
  // The first match settles it, so two finished plans still give a factor of 4, not 16.
  for (uint32_t s = 0; s < kSideCount; ++s) {
    const S_SIDE_PLAN& other = pState->m_SidePlan[s];
    if (s != dwSide && SiegeSideOf(other.m_nSide) < kSideCount && other.m_nState == S_SIDE_PLAN::kStateFinished) return 4.0f;
  }
  return 1.0f;
}

bool SiegePlayerOnSide(uint32_t dwSide) {
  const CPlayerInfo& info = GetPlayerInfo();
  return dwSide < kSideCount && (info.m_Player[0].m_nSide == static_cast<int32_t>(dwSide) ||
                                 info.m_Player[1].m_nSide == static_cast<int32_t>(dwSide));
}

// A value worn by n, kept within 0 .. 1000, with the leader's defeat when it runs out.
void SiegeWearValue(uint32_t dwUnit, int64_t n) {
  // The subtraction is done in 64 bits, so a loss larger than the value lands on 0 instead of
  // wrapping. The defeat check acts on any value of 0, so callers must skip units already there or
  // the defeat would be counted twice.
  S_UNIT& unit = GetBattleState()->m_Unit[dwUnit];
  unit.m_dwStrength = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{unit.m_dwStrength} - n, 0, kSiegeFullValue));
  CheckUnitValueDefeat(dwUnit, kAiNoUnit);
}

}  // namespace

void StepSideSiegeAttrition(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwSide) {
  const S_SIDE_PLAN* pPlan = SiegePlan(dwSide);
  if (pPlan == nullptr || SiegeSideOf(pPlan->m_nSide) >= kSideCount || pPlan->m_nState != S_SIDE_PLAN::kStateInRect) return;
  if (world.dwFrame % kSiegeWearPeriod != dwSide % kSiegeWearPeriod) return;
  ShiftSideWorkToKind5(world, dwSide);
  WearRoleTroop3(world, dwSide);
  WearRole1Leader(world, dwSide);
  WearPlanSiegeObject(world, dwSide);
}

void ShiftSideWorkToKind5(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwSide) {
  S_SIDE_AI* pSide = SiegeSideAi(world, dwSide);
  if (pSide == nullptr) return;
  // The draw runs from 0 to 99 and only 95 to 99 go on. It is spent before the assignments are
  // looked at, so a number is used up even when a gathering crew then stops the shift.
  if (DrawRandom() % 100 < kSiegeShiftChance) return;
  // A crew already gathering at a kind-5 target keeps the work where it is.
  for (const S_SIDE_AI_ASSIGNMENT& assignment : pSide->m_Assignment) {
    if ((assignment.m_byFlags & kSidePostActive) != 0 && (assignment.m_byFlags & kSidePostClosed) != 0) return;
  }
  uint32_t dwKind3 = 0;
  uint32_t dwKind5 = 0;
  // Both picks must succeed before anything is changed; otherwise a kind-3 slot could be released
  // with no kind-5 assignment to take over.
  const bool bKind3 = PickFarClosedKind3Slot(*pSide, &dwKind3);
  const bool bKind5 = PickVacantKind5Assignment(*pSide, &dwKind5);
  if (!bKind3 || !bKind5 || dwKind3 >= S_SIDE_AI::kKind3Count || dwKind5 >= S_SIDE_AI::kAssignmentCount) return;
  ReleaseKind3Slot(&pSide->m_Kind3[dwKind3]);
  pSide->m_Assignment[dwKind5].m_byFireCountdown = kKind5FireDelay;
}

void WearRoleTroop3(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwSide) {
  const S_SIDE_PLAN* pPlan = SiegePlan(dwSide);
  if (pPlan == nullptr || SiegePlayerInRect(*pPlan)) return;
  const S_TROOP* pTroop = SiegeRoleTroop(*pPlan, kSiegeRoleTroop3);
  if (pTroop == nullptr) return;
  // The loop steps k before using it, so a draw of 2 tries members 3, 0, 1, 2. Each of the first
  // four positions is tried at most once, and one past the member count uses up its try.
  uint32_t k = DrawRandom() & 3u;
  uint32_t dwVictim = kUnitCount;
  for (uint32_t dwTry = 0; dwTry < 4 && dwVictim == kUnitCount; ++dwTry) {
    k = (k + 1) & 3u;
    if (k >= pTroop->m_Members.m_dwCount) continue;
    const uint32_t dwUnit = GetTroopMemberUnit(*pTroop, k);
    if (SiegeUnitInPlay(dwUnit) && SiegeLeaderAbstract(GetBattleState()->m_Unit[dwUnit])) dwVictim = dwUnit;
  }
  // A victim already at zero ends the step; no other member is tried in its place.
  if (dwVictim == kUnitCount || GetBattleState()->m_Unit[dwVictim].m_dwStrength == 0) return;
  SiegeWearValue(dwVictim, GetDefenderPressure(world, dwSide));
}

// The result lies between 0 and 400. One computer troop, no player defending and no other plan
// finished gives 25 * 1 * 2 * 1 = 50; two troops with another plan finished give 25 * 2 * 2 * 4 =
// 400.
int32_t GetDefenderPressure(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwSide) {
  const S_SIDE_PLAN* pPlan = SiegePlan(dwSide);
  if (pPlan == nullptr) return 0;
  const uint32_t dwDefender = SiegeSideOf(pPlan->m_nAttacker);
  const CBattleState* pState = GetBattleState();
  uint32_t n = 0;
  const size_t nTroops = std::min<size_t>(world.troopAi.size(), kSiegeOfficerTroops);
  for (size_t t = 0; t < nTroops && n < kSiegePressureCount; ++t) {
    // The index t serves both arrays: the AI record at t belongs to the battle troop at t.
    const S_TROOP_AI& record = world.troopAi[t];
    if ((record.m_dwFlags & kTroopAiActive) == 0 || record.m_bySidePlan != dwSide) continue;
    if (IsPlayerTroop(static_cast<uint32_t>(t))) continue;
    if (dwDefender < kSideCount && pState->m_Troop[t].m_dwSide == dwDefender) ++n;
  }
  const float f1 = SiegePlayerOnSide(dwDefender) ? 1.0f : 2.0f;
  const float f2 = SiegeOtherPlanFactor(dwSide);
  return static_cast<int32_t>(25.0f * static_cast<float>(n) * f1 * f2);
}

void WearRole1Leader(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwSide) {
  (void)world;
  const S_SIDE_PLAN* pPlan = SiegePlan(dwSide);
  if (pPlan == nullptr) return;
  const uint32_t dwLeader = SiegeAbstractRole1Leader(*pPlan);
  // The tests come before the draw, so a blocked step takes no number from the generator.
  if (dwLeader == kUnitCount || SiegePlayerInRect(*pPlan) || !SiegeRole3Holds(*pPlan)) return;
  // Gives 200, 250, 300 or 350. The number is drawn even if the leader's value turns out to be 0.
  const int64_t nWear = int64_t{(DrawRandom() & 3u) + 4u} * 50;
  if (GetBattleState()->m_Unit[dwLeader].m_dwStrength > 0) SiegeWearValue(dwLeader, nWear);
}

void WearPlanSiegeObject(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwSide) {
  const S_SIDE_PLAN* pPlan = SiegePlan(dwSide);
  S_SIDE_AI* pSide = SiegeSideAi(world, dwSide);
  if (pPlan == nullptr || pSide == nullptr) return;
  // The opposite condition on role troop 3 from WearRole1Leader, so while that troop holds the
  // leader is worn and the object is spared. A defeated leader loses its slot 0 bit and stops
  // counting as abstract, which ends the wear on the object too.
  if (SiegeAbstractRole1Leader(*pPlan) == kUnitCount || SiegeRole3Holds(*pPlan)) return;
  // The base is 0.2 percent of the object's maximum. For a maximum of 10000, no player side
  // defending, no other plan finished and a count of 4, the wear is 2 * 20 * 1 * 5 * 5 = 1000.
  const float m = static_cast<float>(static_cast<double>(GetSidePlanObjectMax(*pPlan)) * 0.002);
  const float f1 = IsPlayerSide(SiegeSideOf(pPlan->m_nAttacker)) ? 1.0f : 2.0f;
  const float f2 = SiegeOtherPlanFactor(dwSide);
  const float f3 = kSiegeFactor[std::clamp<int32_t>(pPlan->m_nCount, 0, kSiegeLossSteps - 1)];
  const int32_t nWear = static_cast<int32_t>(SiegeMul(SiegeMul(SiegeMul(SiegeMul(f1, m), f2), f3), 5.0f));
  if (IsKind4SlotOpen(pSide->m_Kind4)) WearKind4Target(pSide->m_Kind4, nWear);
}

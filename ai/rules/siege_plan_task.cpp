/*
 * Drives the side plans through their idle, attack, in-rectangle and finished states and keeps the
 * siege object, the area links and the role troops in step with them. SetUpSidePlans has to run
 * first, because it deploys troops and fills in the watched numbers that later steps read.
 * SidePlanTask then handles one plan a call: SiegePlanStep makes any state change, and the
 * resulting state decides whether crews are revived, messages posted and points watched. The steps
 * share the plan record's state, timer and flags, and none of them leaves the finished state
 * again.
 */
#include "ai/rules/siege_plan_task.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/background_job.h"
#include "ai/rules/battle_announcements.h"
#include "ai/rules/plan_messages.h"
#include "ai/rules/role_troops.h"
#include "ai/rules/runtime_event_builder.h"
#include "ai/side/side_plan_rect.h"
#include "ai/troop/troop_release.h"
#include "ai/unit/member_steps.h"
#include "ai/unit/troop_withdrawal.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/side_plan.h"
#include "battle/events/event_manager.h"
#include "battle/services/battle_ai_services.h"
#include "battle/services/battle_stage_services.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/side_troop_queries.h"
#include "battle/troops/unit_member_spawner.h"

namespace battle_ai {

namespace {

// Part numbers for the value and percent queries on the siege object: 1 is the main part, 2 goes
// with m_Part2, and 3 to 6 pair with m_Group1 entries 0 to 3.
constexpr uint32_t kSiegeTaskMainPart = 1;
constexpr uint32_t kSiegeTaskPart2 = 2;
constexpr uint32_t kSiegeTaskFirstKind2Part = 3;
constexpr uint32_t kSiegeTaskKind2Count = 4;
constexpr uint32_t kSiegeTaskWatchedPart2 = 3;  // watched numbers 0-2
constexpr uint32_t kSiegeTaskNoMember = 10;
constexpr uint32_t kSiegeTaskLastArmy = 16;  // army ids above it take no part
constexpr int32_t kSiegeTaskRestored = 100;
// Troop and unit flags: bits 0 and 2 = out of play (troop), out of action (unit).
constexpr uint16_t kSiegeTaskTroopOut = 0x5;
constexpr uint8_t kSiegeTaskUnitOut = 0x5;
// Plan messages and their runtime event parameters.
constexpr uint32_t kSiegeMsgBroken = 10;
constexpr uint32_t kSiegeMsgInPlace = 41;
constexpr uint32_t kSiegeMsgPart2Freed = 44;
constexpr uint32_t kSiegeMsgPart2Taken = 46;
constexpr uint32_t kSiegeKindArmy = 2;
constexpr uint32_t kSiegeKindPlan = 3;
constexpr uint32_t kSiegeKindNone = 5;
constexpr uint32_t kSiegeNoTag = 3;
constexpr uint32_t kSiegeNoArmy = 17;

S_SIDE_PLAN* SiegeTaskPlan(uint32_t dwPlan) {
  CBattleState* pState = GetBattleState();
  return pState != nullptr && dwPlan < kSideCount ? &pState->m_SidePlan[dwPlan] : nullptr;
}

// Folds each value outside 0 to 2, negative ones included, into one no-side value, which callers
// detect by comparing with kSideCount.
uint32_t SiegeTaskSide(int32_t nSide) {
  return nSide >= 0 && nSide < static_cast<int32_t>(kSideCount) ? static_cast<uint32_t>(nSide) : kSiegePlanNoSide;
}

uint32_t SiegeTaskObject(const S_SIDE_PLAN& plan) {
  return S_SIDE_PLAN::kFirstSiegeObject + SiegeTaskSide(plan.m_nSide);
}

uint32_t SiegeTaskPlayer0Side() { return SiegeTaskSide(GetPlayerInfo().m_Player[0].m_nSide); }

// Role troop r's record; null for a slot of 80 or more.
S_TROOP* SiegeRoleTroop(const S_SIDE_PLAN& plan, uint32_t dwRole) {
  // The unsigned cast turns a negative slot into a huge number, so the single range check covers
  // it too.
  const uint32_t dwTroop = static_cast<uint32_t>(plan.m_nTroop[dwRole]);
  return dwTroop < kTroopCount ? &GetBattleState()->m_Troop[dwTroop] : nullptr;
}

uint32_t SiegeRoleTroopIndex(const S_SIDE_PLAN& plan, uint32_t dwRole) {
  const uint32_t dwTroop = static_cast<uint32_t>(plan.m_nTroop[dwRole]);
  return dwTroop < kTroopCount ? dwTroop : kSiegePlanNoTroop;
}

bool IsSiegeTroopInPlay(const S_TROOP* pTroop) {
  return pTroop != nullptr && (pTroop->m_wFlags & kSiegeTaskTroopOut) == 0;
}

// Member n's unit record; null when the troop is missing or has no such member.
S_UNIT* SiegeMemberUnit(const S_TROOP* pTroop, uint32_t n) {
  if (pTroop == nullptr) return nullptr;
  const uint32_t dwUnit = GetTroopMemberUnit(*pTroop, n);
  return dwUnit < kUnitCount ? &GetBattleState()->m_Unit[dwUnit] : nullptr;
}

// A missing unit does not count as out, which keeps the revive steps from acting on a member that
// does not exist.
bool IsSiegeUnitOut(const S_UNIT* pUnit) { return pUnit != nullptr && (pUnit->m_byFlags & kSiegeTaskUnitOut) != 0; }

// Every member of the role troop out of action; a missing troop has none in action.
bool AllRoleMembersOut(const S_SIDE_PLAN& plan, uint32_t dwRole) {
  const uint32_t dwTroop = SiegeRoleTroopIndex(plan, dwRole);
  // An empty slot counts as beaten, so a plan without role troop 2 is judged by role troop 1
  // alone.
  return dwTroop >= kTroopCount || AllTroopMembersOutOfAction(dwTroop);
}

// The completion value of part p; -1 when the object or part is missing, so that a
// missing part is neither restored nor destroyed.
int32_t SiegePartPercent(const S_SIDE_PLAN& plan, uint32_t dwPart) {
  int32_t nPercent = 0;
  return SiegeGetPartPercent(SiegeTaskObject(plan), dwPart, &nPercent) ? nPercent : -1;
}

bool HasSiegeObject(const S_SIDE_PLAN& plan) {
  float fValue = 0.0f;
  return SiegeGetPartValue(SiegeTaskObject(plan), kSiegeTaskMainPart, &fValue);
}

void CheckSiegeUnitNearPlayer(uint32_t dwUnit) {
  if (CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner()) pSpawner->CheckUnitNearPlayer(dwUnit);
}

bool IsEventScriptBusy() {
  const CEventManager* pManager = GetEventManager();
  return pManager != nullptr && pManager->IsBusy();
}

uint32_t SiegeArmyOf(uint32_t dwSide) {
  return dwSide < kSideCount ? GetBattleState()->m_Side[dwSide].m_dwArmy : kSiegeNoArmy;
}
uint32_t SiegeTagOf(uint32_t dwSide) {
  return dwSide < kSideCount ? GetBattleState()->m_Side[dwSide].m_dwTeam : kSiegeNoTag;
}

// Plan message m naming the defending army and the plan, pinged at the siege object.
void PostSidePlanMessage(uint32_t dwPlan, const S_SIDE_PLAN& plan, uint32_t dwMessage) {
  const uint32_t dwDefender = SiegeTaskSide(plan.m_nAttacker);
  CRuntimeEventBuilder event(kAnnounceIdCapture);
  event.PingCellAt(plan.m_Object.m_vPos);
  event.Message(dwMessage, kSiegeKindArmy, SiegeArmyOf(dwDefender), kSiegeKindPlan, dwPlan, SiegeTagOf(dwDefender),
                kSiegeNoTag);
  event.Post();
}

// Message m naming one army, pinged at the part-2 point.
void PostPart2Message(const S_SIDE_PLAN& plan, uint32_t dwMessage, uint32_t dwSide) {
  CRuntimeEventBuilder event(kAnnounceId);
  event.PingCellAt(plan.m_Part2.m_vPos);
  event.Message(dwMessage, kSiegeKindArmy, SiegeArmyOf(dwSide), kSiegeKindNone, 0, SiegeTagOf(dwSide), kSiegeNoTag);
  event.Post();
}

// The unit a watched number names: a member of role troop 5 in play; null otherwise.
const S_UNIT* WatchedSiegeUnit(const S_SIDE_PLAN& plan, int32_t nNumber) {
  if (nNumber < 0 || nNumber >= static_cast<int32_t>(kSiegeTaskNoMember)) return nullptr;
  const S_UNIT* pUnit = SiegeMemberUnit(SiegeRoleTroop(plan, 5), static_cast<uint32_t>(nNumber));
  return pUnit != nullptr && (pUnit->m_byFlags & S_UNIT::kFlagsOutOfPlay) == 0 ? pUnit : nullptr;
}

struct S_SIEGE_WATCH {
  bool m_bPresent = false;
  bool m_bNear = false;
};

// Adds to the watch result and never clears it, so several numbers can be fed into one watch. The
// distance is taken over x and z only; height is ignored.
void WatchSiegeNumber(const S_SIDE_PLAN& plan, int32_t nNumber, const S_SIDE_PLAN_POINT& point, S_SIEGE_WATCH& watch) {
  const S_UNIT* pUnit = WatchedSiegeUnit(plan, nNumber);
  if (pUnit == nullptr) return;
  watch.m_bPresent = true;
  const float dx = pUnit->m_vPos[0] - point.m_vPos[0];
  const float dz = pUnit->m_vPos[2] - point.m_vPos[2];
  if (std::sqrt(dx * dx + dz * dz) <= kSiegeWatchNear) watch.m_bNear = true;
}

// The first side other than the attacking one, with an army that takes part, that has
// a troop in the rectangle; the troop found goes to *pdwTroop.
uint32_t FindSideInPlanRect(uint32_t dwPlan, const S_SIDE_PLAN& plan, uint32_t* pdwTroop) {
  const CBattleState* pState = GetBattleState();
  for (uint32_t s = 0; s < kSideCount; ++s) {
    if (static_cast<int32_t>(s) == plan.m_nSide || pState->m_Side[s].m_dwArmy > kSiegeTaskLastArmy) continue;
    uint32_t dwLast = kSiegePlanNoTroop;
    CountSideTroopsInPlanRect(s, dwPlan, false, &dwLast);
    if (dwLast < kTroopCount) {
      *pdwTroop = dwLast;
      return s;
    }
  }
  *pdwTroop = kSiegePlanNoTroop;
  return kSiegePlanNoSide;
}

uint32_t CountDefendersInPlanRect(uint32_t dwPlan, const S_SIDE_PLAN& plan) {
  const uint32_t dwDefender = SiegeTaskSide(plan.m_nAttacker);
  if (dwDefender >= kSideCount) return 0;
  uint32_t dwLast = kSiegePlanNoTroop;
  return CountSideTroopsInPlanRect(dwDefender, dwPlan, false, &dwLast);
}

void MarkRoleTroopWithdrawing(const S_SIDE_PLAN& plan, uint32_t dwRole, bool bNeedSide) {
  const S_TROOP* pTroop = SiegeRoleTroop(plan, dwRole);
  if (!IsSiegeTroopInPlay(pTroop) || (bNeedSide && pTroop->m_dwSide >= kSideCount)) return;
  SetTroopWithdrawMark(SiegeRoleTroopIndex(plan, dwRole));
}

// The gate's two links: the node behind the object toward the area ahead of it, then
// that neighbour back toward the area behind.
void SetPlanGateLinks(const S_SIDE_PLAN& plan, uint8_t byForwardFlag, uint8_t byForwardKind, uint8_t byBackFlag,
                      uint8_t byBackKind, bool bInvalidate) {
  const S_SIDE_PLAN_POINT& object = plan.m_Object;
  const uint32_t dwBehind = GetAreaIdBehind(object);
  float vBehind[4];
  float vAhead[4];
  GetPointAlongHeading(object.m_vPos, WrapHeading(static_cast<double>(object.m_fHeading) + std::numbers::pi),
                       kSiegeGateLinkReach, vBehind);
  GetPointAlongHeading(object.m_vPos, object.m_fHeading, kSiegeGateLinkReach, vAhead);
  // The first call returns the neighbour it linked and the second call starts from that node, so
  // the two cannot change places.
  const uint32_t dwFront = SetAreaNodeLinkTowardPosition(dwBehind, vAhead, byForwardFlag, byForwardKind);
  SetAreaNodeLinkTowardPosition(dwFront, vBehind, byBackFlag, byBackKind);
  // Routes already searched may rest on the old links. With false the links change without
  // dropping the search or raising the two change counters.
  if (!bInvalidate) return;
  if (IBattleAiServices* pAi = GetBattleAiServices()) pAi->InvalidateRouteSearch();
  CBattleState* pState = GetBattleState();
  ++pState->m_CoarseGrid.m_dwLinkChangeCount;
  ++pState->m_dwAreaChangeCount;
}

}  // namespace

// A valid part-2 point is the only mark of a siege plan. On a fresh start a plan without one has
// its role troops released and keeps just its gate links.
bool IsSiegePlan(const S_SIDE_PLAN& plan) { return plan.m_Part2.m_bValid != 0; }

bool IsPlanDefenderFriendly(const S_SIDE_PLAN& plan) {
  const uint32_t dwDefender = SiegeTaskSide(plan.m_nAttacker);
  return dwDefender < kSideCount && !IsSideHostile(SiegeTaskPlayer0Side(), dwDefender);
}

// Judged from player 0's side. It is also false for a plan that is not in use, so code that
// negates it must know first that the plan is in use.
bool IsPlanAttackerHostile(const S_SIDE_PLAN& plan) {
  const uint32_t dwAttacker = SiegeTaskSide(plan.m_nSide);
  return dwAttacker < kSideCount && IsSideHostile(SiegeTaskPlayer0Side(), dwAttacker);
}

bool IsAnySiegePlanEnded() {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  for (const S_SIDE_PLAN& plan : pState->m_SidePlan) {
    if (SiegeTaskSide(plan.m_nSide) < kSideCount && IsSiegePlan(plan) && plan.m_nState == S_SIDE_PLAN::kStateFinished) {
      return true;
    }
  }
  return false;
}

void SetPlanGateLinksOpen(uint32_t dwPlan, bool bInvalidate) {
  if (const S_SIDE_PLAN* pPlan = SiegeTaskPlan(dwPlan)) SetPlanGateLinks(*pPlan, 2, 2, 2, 2, bInvalidate);
}

void SetPlanGateLinksHeld(uint32_t dwPlan, bool bOneWay) {
  const S_SIDE_PLAN* pPlan = SiegeTaskPlan(dwPlan);
  if (pPlan == nullptr) return;
  if (bOneWay) {
    SetPlanGateLinks(*pPlan, 0, 1, 1, 0, true);
  } else {
    SetPlanGateLinks(*pPlan, 1, 1, 1, 1, false);
  }
}

// Only role troops 0, 5 and 4 are marked to withdraw; troops 1, 2 and 3 stay as they are. The
// siege object itself is not touched either.
void EndSidePlan(uint32_t dwPlan) {
  S_SIDE_PLAN* pPlan = SiegeTaskPlan(dwPlan);
  if (pPlan == nullptr) return;
  if (IsSiegePlan(*pPlan)) {
    for (uint32_t dwRole : {0u, 5u, 4u}) MarkRoleTroopWithdrawing(*pPlan, dwRole, true);
  }
  pPlan->m_nState = S_SIDE_PLAN::kStateFinished;
  SetPlanGateLinksOpen(dwPlan, true);
}

// Makes at most one state change a call. Idle turns to attack when a troop of a side other than
// m_nSide is in the rectangle, and attack turns to in-rectangle when role troop 0 gets there. Both
// active states can fall back to idle, and a broken object finishes the plan from any state.
void SiegePlanStep(uint32_t dwPlan) {
  S_SIDE_PLAN* pPlan = SiegeTaskPlan(dwPlan);
  if (pPlan == nullptr) return;
  S_SIDE_PLAN& plan = *pPlan;
  // Read before EndSidePlan overwrites the state, because the broken message is posted only for a
  // plan that was active.
  const int32_t nEntry = plan.m_nState;
  const bool bActive = nEntry == S_SIDE_PLAN::kStateAttack || nEntry == S_SIDE_PLAN::kStateInRect;
  // Comes before the done and siege tests, so a broken object also ends plans that those tests
  // would skip.
  if (IsSidePlanObjectBroken(plan)) {
    EndSidePlan(dwPlan);
    if (bActive) PostSidePlanMessage(dwPlan, plan, kSiegeMsgBroken);
    return;
  }
  if (plan.m_bDone != 0 || !IsSiegePlan(plan)) return;

  if (nEntry == S_SIDE_PLAN::kStateIdle) {
    uint32_t dwFound = kSiegePlanNoTroop;
    const uint32_t dwSide = FindSideInPlanRect(dwPlan, plan, &dwFound);
    if (dwSide < kSideCount) {
      plan.m_nState = S_SIDE_PLAN::kStateAttack;
      // A full period makes the first reminder wait one interval, while 0 lets
      // SiegeProgressMessages post as soon as its other conditions hold.
      plan.m_nTimer = IsPlanDefenderFriendly(plan) ? plan.m_nTimerPeriod : 0;
      if (IsSidePlanObjectClosed(plan)) OpenSidePlanObject(plan);
      SetPlanGateLinksHeld(dwPlan, true);
      // The first side found is stored as the defender and the role troops are deployed for it.
      // When the plan has fallen back to idle and wakes again, that side is kept and only the
      // withdraw marks of role troops 0 and 4 are lifted, so nothing is deployed twice.
      if (SiegeTaskSide(plan.m_nAttacker) >= kSideCount) {
        plan.m_nAttacker = static_cast<int32_t>(dwSide);
        AssignSidePlanParts(plan);
        DeployPlanRoleTroop0(dwPlan);
        DeployPlanRoleTroop1(dwPlan);
        DeployPlanRoleTroop2(dwPlan);
        DeployPlanRoleTroop4(dwPlan, dwFound);
      } else {
        for (uint32_t dwRole : {0u, 4u}) {
          if (SiegeRoleTroopIndex(plan, dwRole) < kTroopCount) ClearTroopWithdrawMark(SiegeRoleTroopIndex(plan, dwRole));
        }
      }
      return;
    }
    if (IsSidePlanObjectOpen(plan)) {
      CloseSidePlanObject(plan);
      SetPlanGateLinksOpen(dwPlan, false);
    }
    return;
  }

  if (nEntry == S_SIDE_PLAN::kStateAttack) {
    // If role troop 0 has not arrived, control runs on, so the fallback test below covers the
    // attack state as well.
    const S_TROOP* pGuard = SiegeRoleTroop(plan, 0);
    if (IsSiegeTroopInPlay(pGuard) && IsInSidePlanRect(plan, pGuard->m_vPos)) {
      plan.m_nState = S_SIDE_PLAN::kStateInRect;
      PostSidePlanMessage(dwPlan, plan, kSiegeMsgInPlace);
      return;
    }
  }

  // Sends the plan back to idle without finishing it. The attacker must not be hostile to player
  // 0's side, no defender may be in the rectangle, and role troops 1 and 2 must have no member in
  // action. A plan with a hostile attacker therefore does not return to idle here.
  if (!IsPlanAttackerHostile(plan) && bActive && CountDefendersInPlanRect(dwPlan, plan) == 0 &&
      AllRoleMembersOut(plan, 1) && AllRoleMembersOut(plan, 2)) {
    plan.m_nState = S_SIDE_PLAN::kStateIdle;
    MarkRoleTroopWithdrawing(plan, 0, false);
    MarkRoleTroopWithdrawing(plan, 4, false);
    if (IsSidePlanObjectOpen(plan)) {
      CloseSidePlanObject(plan);
      SetPlanGateLinksOpen(dwPlan, true);
    }
    PostPlanTakenMessage(dwPlan);
  }
}

// Works the gate of a plan marked done: open while a side other than m_nSide has a troop in the
// rectangle, closed otherwise. The tests of the object's state make each branch act only on a
// change, and the plan stays idle with no troops deployed.
void QuietSiegeGateStep(uint32_t dwPlan) {
  const S_SIDE_PLAN* pPlan = SiegeTaskPlan(dwPlan);
  if (pPlan == nullptr) return;
  uint32_t dwFound = kSiegePlanNoTroop;
  if (FindSideInPlanRect(dwPlan, *pPlan, &dwFound) < kSideCount) {
    if (!IsSidePlanObjectClosed(*pPlan)) return;
    OpenSidePlanObject(*pPlan);
    SetPlanGateLinksHeld(dwPlan, false);
  } else {
    if (!IsSidePlanObjectOpen(*pPlan)) return;
    CloseSidePlanObject(*pPlan);
    SetPlanGateLinksOpen(dwPlan, false);
  }
}

// Brings back member 0 of role troop 1 once part 2 is at 100 percent. At 99 nothing happens, and a
// missing part reads as -1, so its crew stays out.
void ReviveSiegeCrewLeader(uint32_t dwPlan) {
  const S_SIDE_PLAN* pPlan = SiegeTaskPlan(dwPlan);
  if (pPlan == nullptr || !IsSiegePlan(*pPlan)) return;
  S_TROOP* pCrew = SiegeRoleTroop(*pPlan, 1);
  const S_UNIT* pUnit = SiegeMemberUnit(pCrew, 0);
  if (!IsSiegeUnitOut(pUnit) || SiegePartPercent(*pPlan, kSiegeTaskPart2) < kSiegeTaskRestored) return;
  const S_SIDE_PLAN_POINT& point = pPlan->m_Part2;
  const uint32_t dwUnit = GetTroopMemberUnit(*pCrew, 0);
  ReviveUnit(dwUnit, point.m_fHeading, &point.m_vPos);
  // The troop record has to follow its revived member, or the troop's position and heading would
  // stay at their old values.
  std::copy(std::begin(point.m_vPos), std::end(point.m_vPos), pCrew->m_vPos);
  pCrew->m_fWord10 = point.m_fHeading;
  CheckSiegeUnitNearPlayer(dwUnit);
}

// Pairs member i of role troop 2 with part 3 + i, so member 2 comes back when part 5 reaches 100.
// Unlike the part-2 leader, these members are revived without a given position and the troop
// record is not moved.
void ReviveSiegeCrewMembers(uint32_t dwPlan) {
  const S_SIDE_PLAN* pPlan = SiegeTaskPlan(dwPlan);
  if (pPlan == nullptr || pPlan->m_Group1[0].m_bValid == 0) return;
  const S_TROOP* pCrews = SiegeRoleTroop(*pPlan, 2);
  const uint32_t dwCount = std::min(pPlan->m_nGroup1Count, kSiegeTaskKind2Count);
  for (uint32_t i = 0; i < dwCount && pCrews != nullptr; ++i) {
    if (!IsSiegeUnitOut(SiegeMemberUnit(pCrews, i))) continue;
    if (SiegePartPercent(*pPlan, kSiegeTaskFirstKind2Part + i) < kSiegeTaskRestored) continue;
    const uint32_t dwUnit = GetTroopMemberUnit(*pCrews, i);
    ReviveUnit(dwUnit, 0.0f, nullptr);
    CheckSiegeUnitNearPlayer(dwUnit);
  }
}

// Keeps a two-state watch in m_byFlag[0]: set when watched units of role troop 5 have taken the
// point, cleared when none of them is near. The flag changes wherever the players are, but the
// messages need a player in the rectangle, so a change that happens without one is not reported
// later.
void WatchSiegePart2Point(uint32_t dwPlan) {
  S_SIDE_PLAN* pPlan = SiegeTaskPlan(dwPlan);
  if (pPlan == nullptr || !IsPlanAttackerHostile(*pPlan)) return;
  S_SIDE_PLAN& plan = *pPlan;
  S_SIEGE_WATCH watch;
  for (uint32_t k = 0; k < kSiegeTaskWatchedPart2 && !watch.m_bNear; ++k) {
    WatchSiegeNumber(plan, plan.m_nValue[k], plan.m_Part2, watch);
  }
  uint8_t& byWarned = plan.m_byFlag[0];
  if (byWarned != 0) {
    if (watch.m_bNear) return;
    byWarned = 0;
    if (!IsPlayerInPlanRect(dwPlan)) return;
    // The freed message needs all the watched members to be out of play. Members that have only
    // moved away clear the flag without it.
    if (!watch.m_bPresent) PostPart2Message(plan, kSiegeMsgPart2Freed, SiegeTaskSide(plan.m_nAttacker));
    const uint32_t dwScouts = SiegeRoleTroopIndex(plan, 3);
    if (!AllTroopMembersWithoutLeader(dwScouts)) PostRoleTroop3Message(dwPlan);
    return;
  }
  if (!watch.m_bNear) return;
  const S_TROOP* pCrew = SiegeRoleTroop(plan, 1);
  if (pCrew == nullptr) return;
  const S_UNIT* pLeader = SiegeMemberUnit(pCrew, pCrew->m_dwLeaderPosition);
  // The point counts as taken only with the crew leader out and the part at exactly 0; the -1 of a
  // missing part does not pass.
  if (!IsSiegeUnitOut(pLeader) || SiegePartPercent(plan, kSiegeTaskPart2) != 0) return;
  byWarned = 1;
  if (IsPlayerInPlanRect(dwPlan)) PostPart2Message(plan, kSiegeMsgPart2Taken, SiegeTaskSide(plan.m_nSide));
}

// Follows the part-2 watch, but with one watched unit for each target. The arrays run in parallel:
// target 1 uses m_nValue[4], m_byFlag[2], member 1 of role troop 2 and part 4.
void WatchSiegeTargetPoints(uint32_t dwPlan) {
  S_SIDE_PLAN* pPlan = SiegeTaskPlan(dwPlan);
  if (pPlan == nullptr || !IsPlanAttackerHostile(*pPlan)) return;
  S_SIDE_PLAN& plan = *pPlan;
  const uint32_t dwCount = std::min(plan.m_nGroup1Count, kSiegeTaskKind2Count);
  for (uint32_t i = 0; i < dwCount; ++i) {
    S_SIEGE_WATCH watch;
    WatchSiegeNumber(plan, plan.m_nValue[kSiegeTaskWatchedPart2 + i], plan.m_Group1[i], watch);
    uint8_t& byWarned = plan.m_byFlag[1 + i];
    if (byWarned == 0) {
      if (!watch.m_bNear || !IsSiegeUnitOut(SiegeMemberUnit(SiegeRoleTroop(plan, 2), i))) continue;
      if (SiegePartPercent(plan, kSiegeTaskFirstKind2Part + i) != 0) continue;
      byWarned = 1;
      if (IsPlayerInPlanRect(dwPlan)) PostSiegeTargetMessage(dwPlan, i, false);
    } else if (!watch.m_bNear) {
      byWarned = 0;
      if (IsPlayerInPlanRect(dwPlan) && !watch.m_bPresent) PostSiegeTargetMessage(dwPlan, i, true);
    }
  }
}

// Counts the timer down once a call and posts a reminder when it reaches 0. While the event script
// is busy or no player is in the rectangle the timer waits at 0, and the reminder goes out on the
// first call that meets the conditions.
void SiegeProgressMessages(uint32_t dwPlan) {
  S_SIDE_PLAN* pPlan = SiegeTaskPlan(dwPlan);
  if (pPlan == nullptr) return;
  S_SIDE_PLAN& plan = *pPlan;
  if (IsPlanDefenderFriendly(plan) && plan.m_nState == S_SIDE_PLAN::kStateAttack) {
    plan.m_nTimer = std::max(plan.m_nTimer - 1, 0);
    if (!IsEventScriptBusy() && IsPlayerInPlanRect(dwPlan) && plan.m_nTimer == 0) {
      plan.m_nTimer = plan.m_nTimerPeriod;
      if (IsSiegeTroopInPlay(SiegeRoleTroop(plan, 0))) PostPlanDefendMessage(dwPlan);
    }
  }
  if (!IsPlanAttackerHostile(plan) && plan.m_nState == S_SIDE_PLAN::kStateInRect) {
    plan.m_nTimer = std::max(plan.m_nTimer - 1, 0);
    if (!IsEventScriptBusy() && IsPlayerInPlanRect(dwPlan) && !(AllRoleMembersOut(plan, 1) && AllRoleMembersOut(plan, 2)) &&
        CountDefendersInPlanRect(dwPlan, plan) == 0 && plan.m_nTimer == 0) {
      plan.m_nTimer = plan.m_nTimerPeriod;
      PostSiegeCrewsMessage(dwPlan);
    }
  } else if (plan.m_nState == S_SIDE_PLAN::kStateAttack || plan.m_nState == S_SIDE_PLAN::kStateFinished) {
    return;
  }
  // Without an object there is nothing to be half broken.
  if (plan.m_bHalfReported != 0 || !HasSiegeObject(plan)) return;
  // Widened to 64 bits so that the value times 100 cannot wrap. With a maximum of 1000, a value of
  // 499 gives 49 and is reported, while 500 gives 50 and is not.
  const uint64_t qwValue = static_cast<uint32_t>(GetSidePlanObjectValue(plan));
  const uint64_t qwMax = static_cast<uint32_t>(GetSidePlanObjectMax(plan));
  if (qwValue * 100 / qwMax < 50) {
    plan.m_bHalfReported = 1;
    PostSiegeHalfDamageMessage(dwPlan);
  }
}

// While the halt flag is set the plan stands still, its message timer included.
void SidePlanTask(uint32_t dwPlan) {
  S_SIDE_PLAN* pPlan = SiegeTaskPlan(dwPlan);
  if (pPlan == nullptr || SiegeTaskSide(pPlan->m_nSide) >= kSideCount) return;
  if (GetGameModeState().TestFlags(kGameModeFlagHaltAll)) return;
  S_SIDE_PLAN& plan = *pPlan;
  if (plan.m_nState == S_SIDE_PLAN::kStateFinished) {
    if (!IsSidePlanObjectBroken(plan) && IsSidePlanObjectOpen(plan)) CloseSidePlanObject(plan);
    return;
  }
  SiegePlanStep(dwPlan);
  // Reads the state again after the step, so a plan that has just turned to attack is worked on in
  // the same call.
  switch (plan.m_nState) {
    case S_SIDE_PLAN::kStateIdle:
      if (plan.m_bDone != 0 && IsSiegePlan(plan)) QuietSiegeGateStep(dwPlan);
      return;
    case S_SIDE_PLAN::kStateAttack:
    case S_SIDE_PLAN::kStateInRect:
      // A missing object cannot be started; the steps go on without it.
      if (IsSidePlanObjectClosed(plan)) OpenSidePlanObject(plan);
      ReviveSiegeCrewLeader(dwPlan);
      ReviveSiegeCrewMembers(dwPlan);
      SiegeProgressMessages(dwPlan);
      WatchSiegePart2Point(dwPlan);
      WatchSiegeTargetPoints(dwPlan);
      return;
    default:
      return;
  }
}

// Prepares the plans in use. In a resumed battle only SetUpSidePlan runs for them, so this
// function leaves the role troops, watched numbers and flags as it finds them.
void SetUpSidePlans() {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || IsBackgroundJobStopRequested()) return;
  const bool bResume = GetGameModeState().TestFlags(kGameModeFlagResume);
  for (uint32_t p = 0; p < kSideCount; ++p) {
    S_SIDE_PLAN& plan = pState->m_SidePlan[p];
    if (SiegeTaskSide(plan.m_nSide) >= kSideCount) continue;
    SetUpSidePlan(plan);
    if (bResume) continue;
    if (!IsSiegePlan(plan)) {
      // The slot lets go of the troop too: a pooled troop is no plan's role troop.
      for (int32_t& nTroop : plan.m_nTroop) {
        if (static_cast<uint32_t>(nTroop) < kTroopCount) ReleaseSpareTroop(static_cast<uint32_t>(nTroop));
        nTroop = static_cast<int32_t>(kTroopCount);
      }
      SetPlanGateLinksHeld(p, true);
      continue;
    }
    DeployPlanRoleTroop3(p);
    // Role troop 5 and the watched numbers are set up only when the attacker is hostile to player
    // 0's side; both watch functions repeat this test.
    if (!IsPlanAttackerHostile(plan)) continue;
    DeployPlanRoleTroop5(p);
    // Watched numbers are member positions in role troop 5: 0 to 2 for the part-2 point and 3 to 6
    // for up to four targets.
    for (uint32_t k = 0; k < kSiegeTaskWatchedPart2; ++k) plan.m_nValue[k] = static_cast<int32_t>(k);
    // The points start as taken, so a taken message can come only after the flag has been cleared
    // once.
    plan.m_byFlag[0] = 1;
    const uint32_t dwCount = std::min(plan.m_nGroup1Count, kSiegeTaskKind2Count);
    for (uint32_t i = 0; i < dwCount; ++i) {
      plan.m_nValue[kSiegeTaskWatchedPart2 + i] = static_cast<int32_t>(kSiegeTaskWatchedPart2 + i);
      plan.m_byFlag[1 + i] = 1;
    }
  }
}

}  // namespace battle_ai

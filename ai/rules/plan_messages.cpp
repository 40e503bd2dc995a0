/*
 * Turns a side plan's turning points into announcement events. A poster looks up its plan, returns
 * false if there is none, then fills a builder on the stack with map pings and one message, and
 * returns what Post gives. A message takes its number, two kind and value pairs, and two side
 * tags. The posters only read the battle state and leave the plan unchanged.
 */
#include "ai/rules/plan_messages.h"

#include "ai/rules/battle_announcements.h"
#include "ai/rules/runtime_event_builder.h"
#include "battle/core/battle_state.h"
#include "battle/troops/record_operations.h"

namespace {

// A kind tells how the value after it is meant; with the none kind the value passed is 0.
constexpr uint32_t kPlanKindArmy = 2;
constexpr uint32_t kPlanKindPlan = 3;
constexpr uint32_t kPlanKindNumber = 4;
constexpr uint32_t kPlanKindNone = 5;
constexpr uint32_t kPlanNoTag = 3;
constexpr uint32_t kPlanNoArmy = 17;
constexpr uint32_t kPlanRole3PingCount = 4;
constexpr uint32_t kPlanCrewPingCount = 5;

// Null without a battle or for an index outside the plans. The helpers below use GetBattleState()
// untested, so a poster must get a plan from here before calling them.
const S_SIDE_PLAN* PlanOf(uint32_t dwPlan) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && dwPlan < kSideCount ? &pState->m_SidePlan[dwPlan] : nullptr;
}

// The plan's two sides: the attacking side is the plan's own, the defending side the
// one that came to take its place (3 until one has).
uint32_t PlanAttacker(const S_SIDE_PLAN& plan) { return static_cast<uint32_t>(plan.m_nSide); }
uint32_t PlanDefender(const S_SIDE_PLAN& plan) { return static_cast<uint32_t>(plan.m_nAttacker); }

// The sides arrive cast to unsigned, so a plan field of -1 becomes 4294967295, fails the range
// test and yields tag 3, or army 17 below, instead of indexing m_Side.
uint32_t PlanSideTag(uint32_t dwSide) {
  return dwSide < kSideCount ? GetBattleState()->m_Side[dwSide].m_dwTeam : kPlanNoTag;
}

uint32_t PlanSideArmy(uint32_t dwSide) {
  return dwSide < kSideCount ? GetBattleState()->m_Side[dwSide].m_dwArmy : kPlanNoArmy;
}

// Pings at the cells of the in-play members of a role troop, in member order, while
// fewer than dwLimit pings are in the event.
void PingRoleTroopMembers(CRuntimeEventBuilder& event, const S_SIDE_PLAN& plan, uint32_t dwRole, uint32_t dwLimit) {
  const CBattleState* pState = GetBattleState();
  const uint32_t dwTroop = static_cast<uint32_t>(plan.m_nTroop[dwRole]);
  if (dwTroop >= kTroopCount) return;
  const S_TROOP& troop = pState->m_Troop[dwTroop];
  // The limit counts the pings already in the event, not those of this call. Members out of play
  // are passed over without using up a ping, and a unit index out of range ends the list.
  for (uint32_t n = 0; event.GetFirstCount() < dwLimit; ++n) {
    const uint32_t dwUnit = GetTroopMemberUnit(troop, n);
    if (dwUnit >= kUnitCount) return;
    const S_UNIT& unit = pState->m_Unit[dwUnit];
    if ((unit.m_byFlags & S_UNIT::kFlagsOutOfPlay) == 0) event.PingCellAt(unit.m_vPos);
  }
}

}  // namespace

bool PostPlanTakenMessage(uint32_t dwPlan) {
  const S_SIDE_PLAN* pPlan = PlanOf(dwPlan);
  if (pPlan == nullptr) return false;
  const uint32_t dwSide = PlanAttacker(*pPlan);
  CRuntimeEventBuilder event(kAnnounceIdCapture);
  event.PingCellAt(pPlan->m_Object.m_vPos);
  event.Message(42, kPlanKindArmy, PlanSideArmy(dwSide), kPlanKindPlan, dwPlan, PlanSideTag(dwSide), kPlanNoTag);
  return event.Post();
}

bool PostPlanDefendMessage(uint32_t dwPlan) {
  const S_SIDE_PLAN* pPlan = PlanOf(dwPlan);
  if (pPlan == nullptr) return false;
  CRuntimeEventBuilder event(kAnnounceIdCall);
  const uint32_t dwGuard = static_cast<uint32_t>(pPlan->m_nTroop[0]);
  // The ping is optional: with no valid troop in role 0 the message still goes out, only without a
  // place.
  if (dwGuard < kTroopCount) event.PingCellAt(GetBattleState()->m_Troop[dwGuard].m_vPos);
  event.Message(43, kPlanKindPlan, dwPlan, kPlanKindNone, 0, kPlanNoTag, kPlanNoTag);
  return event.Post();
}

bool PostSiegeTargetMessage(uint32_t dwPlan, uint32_t dwTarget, bool bFreed) {
  const S_SIDE_PLAN* pPlan = PlanOf(dwPlan);
  if (pPlan == nullptr || dwTarget >= S_SIDE_PLAN::kGroup1Count) return false;
  // A freed target is announced for the defending side as message 45, otherwise for the attacking
  // side as message 47.
  const uint32_t dwSide = bFreed ? PlanDefender(*pPlan) : PlanAttacker(*pPlan);
  CRuntimeEventBuilder event(kAnnounceId);
  event.PingCellAt(pPlan->m_Group1[dwTarget].m_vPos);
  event.Message(bFreed ? 45 : 47, kPlanKindArmy, PlanSideArmy(dwSide), kPlanKindNone, 0, PlanSideTag(dwSide),
                kPlanNoTag);
  return event.Post();
}

bool PostSiegeCrewCountMessage(uint32_t dwPlan, uint32_t dwUnit, uint32_t dwCount) {
  const S_SIDE_PLAN* pPlan = PlanOf(dwPlan);
  if (pPlan == nullptr || dwUnit >= kUnitCount) return false;
  const uint32_t dwTag = PlanSideTag(PlanAttacker(*pPlan));
  CRuntimeEventBuilder event(kAnnounceId);
  event.PingCellAt(GetBattleState()->m_Unit[dwUnit].m_vPos);
  // A count of 0 has its own message, 49, which carries no number.
  if (dwCount > 0) {
    event.Message(48, kPlanKindPlan, dwPlan, kPlanKindNumber, dwCount, dwTag, kPlanNoTag);
  } else {
    event.Message(49, kPlanKindPlan, dwPlan, kPlanKindNone, 0, dwTag, kPlanNoTag);
  }
  return event.Post();
}

bool PostRoleTroop3Message(uint32_t dwPlan) {
  const S_SIDE_PLAN* pPlan = PlanOf(dwPlan);
  if (pPlan == nullptr) return false;
  CRuntimeEventBuilder event(kAnnounceId);
  // Message 50 is posted even when no member could be pinged.
  PingRoleTroopMembers(event, *pPlan, 3, kPlanRole3PingCount);
  event.Message(50, kPlanKindNone, 0, kPlanKindNone, 0, kPlanNoTag, kPlanNoTag);
  return event.Post();
}

bool PostSiegeCrewsMessage(uint32_t dwPlan) {
  const S_SIDE_PLAN* pPlan = PlanOf(dwPlan);
  if (pPlan == nullptr) return false;
  CRuntimeEventBuilder event(kAnnounceIdCall);
  // Both roles share the five pings and role 1 goes first: three members in play there leave two
  // for role 2, five leave none.
  PingRoleTroopMembers(event, *pPlan, 1, kPlanCrewPingCount);
  PingRoleTroopMembers(event, *pPlan, 2, kPlanCrewPingCount);
  event.Message(51, kPlanKindNone, 0, kPlanKindNone, 0, kPlanNoTag, kPlanNoTag);
  return event.Post();
}

bool PostSiegeHalfDamageMessage(uint32_t dwPlan) {
  const S_SIDE_PLAN* pPlan = PlanOf(dwPlan);
  if (pPlan == nullptr) return false;
  const uint32_t dwSide = PlanAttacker(*pPlan);
  CRuntimeEventBuilder event(kAnnounceIdCapture);
  event.PingCellAt(pPlan->m_Object.m_vPos);
  event.Message(52, kPlanKindPlan, dwPlan, kPlanKindNone, 0, PlanSideTag(dwSide), kPlanNoTag);
  return event.Post();
}

/*
 * Answers yes-or-no questions about units from their AI records, the battle state and the world
 * tables, without changing any of them. A record leads to its unit, and the unit to its troop and
 * job row; small lookups in the unnamed namespace follow these links and absorb missing ones. The
 * engagement tests build on each other: CanUnitReach settles whether a fight is possible at all,
 * the node tests look at the route between the two units, and PassesLeash picks one distance limit
 * from the state of the unit's troop. CanUnitEngage runs the whole chain, while
 * CanUnitEngageCandidate runs a shorter one for callers that have already checked the candidate's
 * troop.
 */
#include "ai/unit/unit_engagement.h"

#include <cmath>

#include "ai/route/ai_geometry.h"
#include "ai/route/route_search.h"
#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

// Job row bytes 9 and 10: the unit counts as immobile and keeps no post; the unit
// ignores node adjacency and uses the long leashes.
constexpr uint32_t kEngageJobImmobile = 1;
constexpr uint32_t kEngageJobLongReach = 2;

// S_TROOP flags2 bits of the plan roles.
constexpr uint16_t kTroopRoleRally = 1u << 5;
constexpr uint16_t kTroopRoleBit7 = 1u << 7;
constexpr uint16_t kTroopRoleBit9 = 1u << 9;

// Tactical kinds and movement states the tests ask about.
constexpr uint32_t kTacticalHoldPoint = 5;
constexpr uint32_t kTacticalHoldSpot = 6;
constexpr uint32_t kTacticalMarchToPoint = 9;
constexpr uint32_t kTacticalGoToBase = 11;
constexpr uint32_t kMoveWaitBySpot = 3;
constexpr uint32_t kMoveMarch = 4;
constexpr uint32_t kMovePursueTarget = 7;
constexpr uint32_t kMoveEscort = 8;

// Where a leash has a Target twin, the twin is 2000 longer and applies to the unit's current
// target, so a target near the limit is not dropped and picked up again with every small movement.
// The troop and guard leashes have one value for both cases.
constexpr float kSelfLeash = 6000.0f;
constexpr float kSelfLeashTarget = 8000.0f;
constexpr float kTroopLeash = 6000.0f;
constexpr float kGuardLeash = 4000.0f;
constexpr float kPostLeashLong = 6000.0f;
constexpr float kPostLeashLongTarget = 8000.0f;
constexpr float kPostLeashShort = 4000.0f;
constexpr float kPostLeashShortTarget = 6000.0f;
constexpr float kMoveGoalReach = 200.0f;

// Uses elements 0 and 2 only, so a difference in height never counts towards a leash. The squares
// are summed in double, which keeps rounding small until the final cast.
float EngageDistance(const float (&vA)[4], const float (&vB)[4]) {
  const double dDx = static_cast<double>(vA[0]) - static_cast<double>(vB[0]);
  const double dDz = static_cast<double>(vA[2]) - static_cast<double>(vB[2]);
  return static_cast<float>(std::sqrt(dDx * dDx + dDz * dDz));
}

// The common entry to the battle tables: a null record, no battle or a unit number out of range
// all end as nullptr here, so the helpers built on it need only that one check.
const S_UNIT* EngageUnitOf(const S_UNIT_AI* pRecord) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || pRecord == nullptr || pRecord->m_dwUnit >= kUnitCount) return nullptr;
  return &pState->m_Unit[pRecord->m_dwUnit];
}

const S_TROOP* EngageTroopOf(const S_UNIT_AI* pRecord) {
  const S_UNIT* pUnit = EngageUnitOf(pRecord);
  if (pUnit == nullptr || pUnit->m_dwTroop >= kTroopCount) return nullptr;
  // The battle state needs no second null check, since EngageUnitOf returns a unit only when there
  // is a battle.
  return &GetBattleState()->m_Troop[pUnit->m_dwTroop];
}

// The unit's job row; a unit without a row reads as a row of zeros (it does not move).
const S_JOB_DATA& EngageJobOf(const S_UNIT_AI* pRecord) {
  // Static because the function returns a reference, which must outlive the call. With this row
  // both job flags read as clear, so such a unit heeds node adjacency and gets the short post
  // leashes.
  static const S_JOB_DATA kNoJob{};
  const S_UNIT* pUnit = EngageUnitOf(pRecord);
  const S_JOB_DATA* pJob = pUnit != nullptr ? GetJobData(pUnit->m_dwJob) : nullptr;
  return pJob != nullptr ? *pJob : kNoJob;
}

// dwByte indexes m_abyFlag without a range check; pass one of the kEngageJob constants.
bool EngageJobFlag(const S_UNIT_AI* pRecord, uint32_t dwByte) { return EngageJobOf(pRecord).m_abyFlag[dwByte] != 0; }

bool IsEngageRecordActive(const S_UNIT_AI* pRecord) { return pRecord != nullptr && (pRecord->m_dwFlags & kUnitAiActive) != 0; }

// Reads pRecord unchecked, so callers must rule out null first. dwBit may combine several bits,
// and one of them being set is enough.
bool EngageTroopFlag(const S_UNIT_AI* pRecord, uint32_t dwBit) {
  return pRecord->m_pTroopAi != nullptr && (pRecord->m_pTroopAi->m_dwFlags & dwBit) != 0;
}

bool EngageTroopRole(const S_UNIT_AI* pRecord, uint16_t wBit) {
  const S_TROOP* pTroop = EngageTroopOf(pRecord);
  return pTroop != nullptr && (pTroop->m_wFlags2 & wBit) != 0;
}

// The range test must come first, as it keeps numbers that name no node out of the status lookup.
bool IsEngageWallNode(uint32_t dwNode) { return dwNode < kAreaNodeCount && IsNodeStatus3Or4(dwNode); }

// The node tests of an engagement for a unit that heeds node adjacency: the candidate's
// node is no wall or gate, the route's next node exists and is none, and the nodes are
// close.
bool PassesNodeTests(const S_UNIT_AI* pUnit, const S_UNIT_AI* pCandidate) {
  if (IsEngageWallNode(pCandidate->m_byNode)) return false;
  const uint32_t dwNext = GetNextAreaNodeOnRoute(pUnit->m_byNode, pCandidate->m_byNode, false, false);
  // A next node out of range means the route search gave no usable step, which refuses the
  // engagement before the status lookup is made.
  if (dwNext >= kAreaNodeCount || IsNodeStatus3Or4(dwNext)) return false;
  return AreNodesWithin1500(pUnit->m_byNode, pCandidate->m_byNode);
}

// The candidate's node is the unit's, or the unit's node links to it with flag 2.
bool IsAdjacentForEngagement(const S_UNIT_AI* pUnit, const S_UNIT_AI* pCandidate) {
  return pCandidate->m_byNode == pUnit->m_byNode || IsLinkFlag2(pUnit->m_byNode, pCandidate->m_byNode);
}

// Needs a unit with a troop AI, which both callers check. Holding ground wins over escorting: with
// tactical order 5 and movement state 8 the post leash applies, not the troop leash. A job with
// the immobile flag never counts as holding, so it falls through to the other two.
bool PassesLeash(std::span<const S_TROOP_AI> troopAi, const S_UNIT_AI* pUnit, const S_UNIT_AI* pCandidate) {
  if (IsUnitHoldingGround(pUnit)) return IsWithinPostLeash(pUnit, pCandidate);
  if (pUnit->m_pTroopAi->m_dwMoveState == kMoveEscort) return IsWithinTroopLeash(troopAi, pUnit, pCandidate);
  return IsWithinSelfLeash(pUnit, pCandidate);
}

}  // namespace

// ---- Sides and players ------------------------------------------------------------------

bool IsSideNotHostileTo(uint32_t dwSide, const S_AREA_PRESENCE& census) {
  return census.m_byBaseSide < kSideCount && !IsSideHostile(dwSide, census.m_byBaseSide);
}

uint32_t GetUnitTroopSide(const S_UNIT_AI* pRecord) {
  const S_TROOP* pTroop = EngageTroopOf(pRecord);
  // A missing troop and a stored side out of range both become kAiNoSide, so callers have a single
  // value to test for.
  return pTroop != nullptr && pTroop->m_dwSide < kSideCount ? pTroop->m_dwSide : kAiNoSide;
}

bool IsUnitHostileTo(const S_UNIT_AI* pCandidate, const S_UNIT_AI* pUnit) {
  return IsSideHostile(GetUnitTroopSide(pUnit), GetUnitTroopSide(pCandidate));
}

uint32_t GetPlayerSlotOfUnit(uint32_t dwUnit) {
  // Without this test a unit number of 0xFFFFFFFF would turn into -1 in the signed comparison
  // below and could match a slot that holds -1.
  if (dwUnit >= kUnitCount) return kMaxPlayers;
  const CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; p < kMaxPlayers; ++p) {
    if (info.m_Player[p].m_nUnit == static_cast<int32_t>(dwUnit)) return p;
  }
  return kMaxPlayers;
}

bool IsPlayerUnit(uint32_t dwUnit) { return GetPlayerSlotOfUnit(dwUnit) < kMaxPlayers; }

bool IsMarkedPlayerUnit(std::span<const uint8_t, 2> playerMarks, const S_UNIT_AI* pRecord) {
  if (pRecord == nullptr) return false;
  const uint32_t dwSlot = GetPlayerSlotOfUnit(pRecord->m_dwUnit);
  // The slot test guards the index: a unit that belongs to no player yields kMaxPlayers, one past
  // the last mark.
  return dwSlot < kMaxPlayers && playerMarks[dwSlot] != 0;
}

// ---- Unit state ---------------------------------------------------------------------------

bool IsTroopLeader(const S_UNIT_AI* pRecord) {
  const S_TROOP* pTroop = EngageTroopOf(pRecord);
  // A null record has no troop, so the first half fails before pRecord is read.
  return pTroop != nullptr && GetTroopMemberUnit(*pTroop, pTroop->m_dwLeaderPosition) == pRecord->m_dwUnit;
}

bool IsUnitInStatus3Or4Node(const S_UNIT_AI* pRecord) {
  return pRecord != nullptr && IsEngageWallNode(pRecord->m_byNode);
}

bool IsUnitInGatewayCell(const S_UNIT_AI* pRecord) {
  if (GetBattleState() == nullptr || pRecord == nullptr) return false;
  const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(pRecord->m_vPos));
  // Both halves are needed: a unit standing in such a cell while its record names another node
  // does not count.
  return cell.m_byBaseSlot < kBaseSlotCount && cell.m_byDefaultNode == pRecord->m_byNode;
}

bool UnitRoutesOverAllLinks(const S_UNIT_AI* pRecord) {
  if (pRecord == nullptr || pRecord->m_pTroopAi == nullptr) return false;
  return EngageTroopFlag(pRecord, kTroopAiAllLinksAdvance | kTroopAiInSideEvent) || pRecord->m_bySidePlan < kSideCount ||
         pRecord->m_pTroopAi->m_dwTacticalOrder == kTacticalMarchToPoint;
}

bool IsTroopAdvancingFreely(const S_UNIT_AI* pRecord) {
  if (pRecord == nullptr || pRecord->m_pTroopAi == nullptr) return false;
  return pRecord->m_pTroopAi->m_dwMoveState == kMoveMarch && (pRecord->m_dwFlags & kUnitAiBlockedAhead) == 0;
}

bool IsUnitHoldingGround(const S_UNIT_AI* pRecord) {
  if (pRecord == nullptr || pRecord->m_pTroopAi == nullptr || EngageJobFlag(pRecord, kEngageJobImmobile)) return false;
  const S_TROOP_AI& troop = *pRecord->m_pTroopAi;
  return troop.m_dwTacticalOrder == kTacticalHoldPoint || troop.m_dwTacticalOrder == kTacticalHoldSpot ||
         troop.m_dwMoveState == kMoveWaitBySpot;
}

bool IsUnitImmobile(const S_UNIT_AI* pRecord) {
  if (pRecord == nullptr) return false;
  const S_JOB_DATA& job = EngageJobOf(pRecord);
  // A unit without a job row counts as immobile, because its zero row gives a speed of 0, whereas
  // a null record gives false above.
  return job.m_nValue5 == 0 || job.m_abyFlag[kEngageJobImmobile] != 0;
}

bool IsUnitJobFlagged(const S_UNIT_AI* pRecord) { return pRecord != nullptr && EngageJobFlag(pRecord, kEngageJobImmobile); }

bool IsRallyTroopLeader(const S_UNIT_AI* pRecord) { return EngageTroopRole(pRecord, kTroopRoleRally) && IsTroopLeader(pRecord); }

bool IsTroopRoleBit9Set(const S_UNIT_AI* pRecord) { return EngageTroopRole(pRecord, kTroopRoleBit9); }

bool IsTroopRoleBit7Set(const S_UNIT_AI* pRecord) { return EngageTroopRole(pRecord, kTroopRoleBit7); }

bool IsUnitAtMoveGoal(const S_UNIT_AI* pRecord) {
  return pRecord != nullptr && pRecord->m_byNode == pRecord->m_byMoveGoalNode &&
         EngageDistance(pRecord->m_vPos, pRecord->m_vMoveGoal) <= kMoveGoalReach;
}

// ---- Engagement ---------------------------------------------------------------------------

bool CanUnitSeekTarget(const S_UNIT_AI* pUnit) {
  if (!IsEngageRecordActive(pUnit) || pUnit->m_pTroopAi == nullptr) return false;
  const S_TROOP_AI& troop = *pUnit->m_pTroopAi;
  if ((troop.m_dwFlags & kTroopAiCallBit) != 0) return false;
  if (troop.m_dwTacticalOrder == kTacticalMarchToPoint || troop.m_dwTacticalOrder == kTacticalGoToBase) return false;
  // A marching troop keeps its units from looking for targets only while the way is clear; once a
  // unit's blocked-ahead flag is set, this test lets it through.
  if (IsTroopAdvancingFreely(pUnit) || IsRallyTroopLeader(pUnit)) return false;
  // Units in a wall or gate node do not look for targets, except those whose job has the immobile
  // flag.
  if (!EngageJobFlag(pUnit, kEngageJobImmobile) && IsUnitInStatus3Or4Node(pUnit)) return false;
  return !IsUnitInGatewayCell(pUnit);
}

bool IsUnitTargetable(const S_UNIT_AI* pCandidate) {
  if (!IsEngageRecordActive(pCandidate) || pCandidate->m_pTroopAi == nullptr) return false;
  if ((pCandidate->m_pTroopAi->m_dwFlags & kTroopAiNoTarget) != 0) return false;
  const S_TROOP* pTroop = EngageTroopOf(pCandidate);
  // A candidate without a troop record is not refused here; only a troop that exists and is halted
  // rules it out.
  if (pTroop != nullptr && (pTroop->m_wFlags & S_TROOP::kFlagHalted) != 0) return false;
  return !IsUnitInGatewayCell(pCandidate);
}

bool CanUnitReach(const S_UNIT_AI* pUnit, const S_UNIT_AI* pCandidate) {
  if (pUnit == nullptr || pCandidate == nullptr || !IsUnitTargetable(pCandidate) ||
      !IsUnitHostileTo(pCandidate, pUnit)) {
    return false;
  }
  if (!EngageJobFlag(pUnit, kEngageJobLongReach) && !IsAdjacentForEngagement(pUnit, pCandidate)) return false;
  const S_UNIT* pU = EngageUnitOf(pUnit);
  const S_UNIT* pC = EngageUnitOf(pCandidate);
  if (pU == nullptr || pC == nullptr) return false;
  // A unit whose members exist only in the abstract fights only units in the same
  // state, and the other way round.
  const uint32_t dwPu = pU->m_dwFirstMask, dwMu = pU->m_dwSecondMask;
  // Only the two extremes exclude each other. A unit with masks 0x0F and 0 is refused against a
  // candidate with 0x07 and 0x07, but accepted against one with 0x07 and 0x03, whose masks are
  // neither equal nor half empty. Two empty masks count as equal.
  const uint32_t dwPc = pC->m_dwFirstMask, dwMc = pC->m_dwSecondMask;
  if (dwPu != 0 && dwMu == 0 && dwPc == dwMc) return false;
  if (dwPu == dwMu && dwPc != 0 && dwMc == 0) return false;
  return true;
}

bool CanUnitEngage(std::span<const S_TROOP_AI> troopAi, const S_UNIT_AI* pUnit, const S_UNIT_AI* pCandidate) {
  if (!CanUnitReach(pUnit, pCandidate) || pUnit->m_pTroopAi == nullptr) return false;
  const S_TROOP_AI& troop = *pUnit->m_pTroopAi;
  // While the troop pursues another troop, its units may engage members of that troop only,
  // however near other enemies are.
  if (troop.m_dwMoveState == kMovePursueTarget) {
    const S_UNIT* pC = EngageUnitOf(pCandidate);
    if (pC == nullptr || pC->m_dwTroop != troop.m_dwMoveTroop) return false;
  }
  // Adjacency is not tested again, since CanUnitReach has already done so for the same jobs.
  if (!EngageJobFlag(pUnit, kEngageJobLongReach) && !PassesNodeTests(pUnit, pCandidate)) return false;
  return PassesLeash(troopAi, pUnit, pCandidate);
}

bool CanUnitEngageCandidate(std::span<const S_TROOP_AI> troopAi, const S_UNIT_AI* pUnit,
                            const S_UNIT_AI* pCandidate) {
  // Does not repeat the hostility, no-target, halted and mask tests of CanUnitReach, nor the limit
  // to a pursued troop, so a true result here does not imply that CanUnitEngage is true. The
  // active test also covers a null candidate.
  if (pUnit == nullptr || pUnit->m_pTroopAi == nullptr || !IsEngageRecordActive(pCandidate) || IsUnitInGatewayCell(pCandidate)) {
    return false;
  }
  if (!EngageJobFlag(pUnit, kEngageJobLongReach)) {
    if (!IsAdjacentForEngagement(pUnit, pCandidate) || !PassesNodeTests(pUnit, pCandidate)) return false;
  }
  return PassesLeash(troopAi, pUnit, pCandidate);
}

bool IsWithinSelfLeash(const S_UNIT_AI* pUnit, const S_UNIT_AI* pCandidate) {
  if (pUnit == nullptr || pCandidate == nullptr) return false;
  // At a distance of 7000 the current target is still within the leash, while a new candidate is
  // refused.
  const float fLeash = pCandidate == pUnit->m_pTarget ? kSelfLeashTarget : kSelfLeash;
  return EngageDistance(pUnit->m_vPos, pCandidate->m_vPos) <= fLeash;
}

bool IsWithinTroopLeash(std::span<const S_TROOP_AI> troopAi, const S_UNIT_AI* pUnit, const S_UNIT_AI* pCandidate) {
  if (pUnit == nullptr || pCandidate == nullptr || pUnit->m_pTroopAi == nullptr) return false;
  const uint32_t dwTroop = pUnit->m_pTroopAi->m_dwMoveTroop;
  // The troop number is checked against the span as well as the constant, because the caller
  // decides how many records it hands over.
  if (dwTroop >= kTroopCount || dwTroop >= troopAi.size() || (troopAi[dwTroop].m_dwFlags & kTroopAiActive) == 0) {
    return IsWithinSelfLeash(pUnit, pCandidate);
  }
  // Measured from the escorted troop, not from the unit: a candidate 5000 from that troop passes
  // even if the unit itself is 9000 away from it.
  return EngageDistance(pCandidate->m_vPos, troopAi[dwTroop].m_vPos) <= kTroopLeash;
}

bool IsWithinPostLeash(const S_UNIT_AI* pUnit, const S_UNIT_AI* pCandidate) {
  if (pUnit == nullptr || pCandidate == nullptr) return false;
  // With a side plan or an unreachable post, the post is no useful centre, so the limit is drawn
  // around the unit instead.
  if (pUnit->m_bySidePlan < kSideCount || (pUnit->m_dwFlags & kUnitAiPostUnreachable) != 0) {
    return IsWithinSelfLeash(pUnit, pCandidate);
  }
  if ((pUnit->m_dwFlags & kUnitAiGuarding) != 0) {
    const uint16_t wUnit = GetOpenRouteDistance(pUnit->m_byNode, pUnit->m_byPostNode);
    const uint16_t wCandidate = GetOpenRouteDistance(pCandidate->m_byNode, pUnit->m_byPostNode);
    // A guarding unit is not drawn away from its post: with route distances of 3 for the unit and
    // 5 for the candidate it refuses, while an equal or smaller distance for the candidate goes on
    // to the leash around the unit.
    if (wUnit < wCandidate) return false;
    return EngageDistance(pUnit->m_vPos, pCandidate->m_vPos) <= kGuardLeash;
  }
  const bool bTarget = pCandidate == pUnit->m_pTarget;
  const float fLeash = EngageJobFlag(pUnit, kEngageJobLongReach) ? (bTarget ? kPostLeashLongTarget : kPostLeashLong)
                                                          : (bTarget ? kPostLeashShortTarget : kPostLeashShort);
  // Measured from the post, so the limit does not move along with the unit during a chase. For a
  // candidate 5000 from the post, a job without long reach keeps it as current target but refuses
  // it as a new one; a job with long reach accepts both.
  return EngageDistance(pCandidate->m_vPos, pUnit->m_vPost) <= fLeash;
}

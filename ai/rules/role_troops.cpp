/*
 * Deploys the six role troops of a siege plan and an event troop at a base, reports the crews left
 * at a siege engine and turns a spawned troop's strength into its outpost's control. Each role's
 * function has RolePlan check the plan, its target entry and the troop number, takes the attacker
 * or m_nSide as the owner, then deploys a numbered template with an order and marks the troop with
 * its role's flag. The adjustments to members, placing them or putting them out of action, come
 * after the deploy call. A failed check ends a deployment before any record is changed.
 */
#include "ai/rules/role_troops.h"

#include <algorithm>
#include <cstring>

#include "ai/rules/battle_announcements.h"
#include "ai/rules/plan_messages.h"
#include "ai/side/side_plan_rect.h"
#include "ai/unit/troop_setup.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

constexpr float kRoleAheadNear = 200.0f;
constexpr float kRoleAheadFar = 2000.0f;
// The spot of an order that names none. Only the event troop replaces it, with its base number.
constexpr uint32_t kRoleSpotNone = 100;
// One past the last node, used as "no node" in orders and as a start; kRoleNodeMax is the highest
// real one.
constexpr uint32_t kRoleNodeNone = kAreaNodeCount;
constexpr uint32_t kRoleNodeMax = kAreaNodeCount - 1;
constexpr uint32_t kRoleEventTemplate = 14;
constexpr int32_t kRoleCrewUnitKind = 15;

// The plan and its role troop when the role's target entry is present; null plan
// otherwise.
S_SIDE_PLAN* RolePlan(uint32_t dwPlan, uint32_t dwRole, const S_SIDE_PLAN_POINT& (*pfnEntry)(const S_SIDE_PLAN&)) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwPlan >= kSideCount) return nullptr;
  S_SIDE_PLAN& plan = pState->m_SidePlan[dwPlan];
  // The entry depends on the role: roles 0, 1, 4 and 5 need m_Part2, role 2 the first entry of
  // m_Group1 and role 3 the first of m_Group2.
  if (pfnEntry(plan).m_bValid == 0) return nullptr;
  // After this check the callers cast the same troop number to unsigned and use it as an index
  // without testing it again. They also rely on the battle state being present.
  const int32_t nTroop = plan.m_nTroop[dwRole];
  if (nTroop < 0 || nTroop >= static_cast<int32_t>(kTroopCount)) return nullptr;
  return &plan;
}

const S_SIDE_PLAN_POINT& RoleEntry1(const S_SIDE_PLAN& plan) { return plan.m_Part2; }
const S_SIDE_PLAN_POINT& RoleEntry2(const S_SIDE_PLAN& plan) { return plan.m_Group1[0]; }
const S_SIDE_PLAN_POINT& RoleEntry6(const S_SIDE_PLAN& plan) { return plan.m_Group2[0]; }

// Folds negative and too large side numbers into kSideCount, so callers need a single comparison.
uint32_t RoleSide(int32_t nSide) {
  return nSide >= 0 && nSide < static_cast<int32_t>(kSideCount) ? static_cast<uint32_t>(nSide) : kSideCount;
}

// The area node of a target entry's position, capped at 127.
uint32_t RoleEntryNode(const S_SIDE_PLAN_POINT& entry) {
  // The position is turned into a grid cell first, then into the area within that cell. The cap
  // below keeps the result a valid node number even if the look-up gives a larger one.
  const uint32_t dwNode = GetAreaIdAtPosition(GetAreaCell(GetAreaCellOfPosition(entry.m_vPos)), entry.m_vPos);
  return std::min(dwNode, kRoleNodeMax);
}

S_TEMPLATE_ORDER RoleOrder(uint32_t dwCampaign, uint32_t dwTactical, uint32_t dwNode, const float (&vTarget)[4]) {
  S_TEMPLATE_ORDER order{dwCampaign, dwTactical, kRoleSpotNone, dwNode, {}};
  std::memcpy(order.m_vTarget, vTarget, sizeof(order.m_vTarget));
  return order;
}

void MarkRoleTroop(uint32_t dwTroop, uint32_t dwRole) {
  S_TROOP& troop = GetBattleState()->m_Troop[dwTroop];
  // The shift binds tighter than the |, so only the role bit moves: role 0 sets kTroopFlags2Role0
  // itself, role 3 the bit three places higher. Flags already set are kept.
  troop.m_wFlags2 |= static_cast<uint16_t>(kTroopFlags2Bit11 | kTroopFlags2KeepWhenEmpty | kTroopFlags2Role0 << dwRole);
}

// Clears strength and counts but leaves the unit's position and its place in the member list. The
// flags are overwritten, not added to, so earlier flags are lost.
void PutOutOfAction(S_UNIT& unit) {
  unit.m_dwFirstMask = 0;
  unit.m_dwSecondMask = 0;
  UnitSoldiersAlive(unit) = 0;
  unit.m_dwStrength = 0;
  UnitSecondValue(unit) = 0;
  UnitRespawnedCount(unit) = 0;
  unit.m_byFlags = kUnitFlagsOutOfAction;
}

void StandAtEntry(S_UNIT& unit, const S_SIDE_PLAN_POINT& entry) {
  std::memcpy(unit.m_vPos, entry.m_vPos, sizeof(unit.m_vPos));
  // The unit's heading is kept in m_fValue6.
  unit.m_fValue6 = entry.m_fHeading;
  unit.m_dwAreaNode = RoleEntryNode(entry);
}

void PlaceTroopAtEntry(S_TROOP& troop, const S_SIDE_PLAN_POINT& entry) {
  std::memcpy(troop.m_vPos, entry.m_vPos, sizeof(troop.m_vPos));
  TroopHeading(troop) = entry.m_fHeading;
}

// Members below the count stand at the entries from the first on (put out of action
// when bOut); the rest are out of action. The count stops at the member count.
void SpreadMembers(uint32_t dwTroop, const S_SIDE_PLAN_POINT* pEntries, uint32_t dwEntries, uint32_t dwCount,
                   bool bOut) {
  CBattleState& state = *GetBattleState();
  const S_TROOP& troop = state.m_Troop[dwTroop];
  // The smallest of the three bounds both the entry array and the member list. With a count of 2,
  // a troop of 6 has members 0 and 1 placed and members 2 to 5 put out of action.
  const uint32_t dwPlaced = std::min({dwCount, dwEntries, troop.m_Members.m_dwCount});
  for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) {
    const uint32_t dwUnit = troop.m_Members.m_pElement[i];
    // An invalid member number still uses up its index, so member i belongs to entry i whatever
    // happens to the others.
    if (dwUnit >= kUnitCount) continue;
    S_UNIT& unit = state.m_Unit[dwUnit];
    if (i < dwPlaced) {
      StandAtEntry(unit, pEntries[i]);
      // Putting the unit out of action does not touch its position, so it stays at the entry while
      // out.
      if (bOut) PutOutOfAction(unit);
    } else {
      PutOutOfAction(unit);
    }
  }
}

// Measured from the plan's siege object along its own heading; roles 0 and 4 use 200 units, role 5
// uses 2000.
void AheadPoint(const S_SIDE_PLAN& plan, float fDistance, float (&vOut)[4]) {
  GetPointAlongHeading(plan.m_Object.m_vPos, plan.m_Object.m_fHeading, fDistance, vOut);
}

bool IsPlayersSide(uint32_t dwSide) {
  // Both player records are compared, whatever the number of players.
  const CPlayerInfo& info = GetPlayerInfo();
  return info.m_Player[0].m_nSide == static_cast<int32_t>(dwSide) ||
         info.m_Player[1].m_nSide == static_cast<int32_t>(dwSide);
}

}  // namespace

void DeployPlanRoleTroop0(uint32_t dwPlan) {
  S_SIDE_PLAN* pPlan = RolePlan(dwPlan, 0, RoleEntry1);
  if (pPlan == nullptr) return;
  const uint32_t dwSide = RoleSide(pPlan->m_nAttacker);
  if (dwSide >= kSideCount) return;
  uint32_t dwLast = kTroopCount;
  // The troop reported in dwLast becomes the starting point of the guards. Without a troop of the
  // attacker in the rectangle nothing is deployed.
  const uint32_t n = CountSideTroopsInPlanRect(dwSide, dwPlan, false, &dwLast);
  if (n == 0 || dwLast >= kTroopCount) return;
  CBattleState& state = *GetBattleState();
  const S_TROOP& last = state.m_Troop[dwLast];
  float vStart[4];
  // Copied, not referenced, because a base's position may replace it below.
  std::memcpy(vStart, last.m_vPos, sizeof(vStart));
  uint32_t dwStartNode = GetTroopLeaderArea(last);
  const uint32_t dwAheadNode = GetAreaIdAhead(pPlan->m_Object);
  if (n == 1 && (last.m_wFlags2 & S_TROOP::kFlags2PlayerTroop) != 0) {
    // A player alone in the rectangle: the guards come from the side's nearest base.
    const uint32_t dwNode = FindNearestBaseOfSide(dwSide, dwAheadNode, nullptr);
    // If the side has no base to offer, the guards start at the player's own troop after all.
    if (dwNode < kAreaNodeCount) {
      dwStartNode = dwNode;
      std::memcpy(vStart, state.m_AreaNode[dwNode].m_vPos, sizeof(vStart));
    }
  }
  float vAhead[4];
  AheadPoint(*pPlan, kRoleAheadNear, vAhead);
  const uint32_t dwTroop = static_cast<uint32_t>(pPlan->m_nTroop[0]);
  // The troop starts at vStart in node dwStartNode and is ordered to the point 200 units ahead of
  // the siege object. The start node has to change together with vStart, as above, or the two
  // would name different places.
  DeployTemplateTroop(1, dwTroop, dwSide, vStart, GetHeadingBetween(vAhead, vStart),
                      RoleOrder(6, 0, dwAheadNode, vAhead), dwStartNode);
  MarkRoleTroop(dwTroop, 0);
  // Only a siege by a side that a player belongs to is announced.
  if (IsPlayersSide(dwSide)) AnnounceRoleTroop0(dwPlan);
}

void DeployPlanRoleTroop1(uint32_t dwPlan) {
  S_SIDE_PLAN* pPlan = RolePlan(dwPlan, 1, RoleEntry1);
  if (pPlan == nullptr) return;
  const uint32_t dwSide = RoleSide(pPlan->m_nAttacker);
  if (dwSide >= kSideCount) return;
  const S_SIDE_PLAN_POINT& entry = pPlan->m_Part2;
  const uint32_t dwTroop = static_cast<uint32_t>(pPlan->m_nTroop[1]);
  // The troop is deployed at the entry it is ordered to, so neither the order nor the start names
  // a node.
  DeployTemplateTroop(2, dwTroop, dwSide, entry.m_vPos, entry.m_fHeading, RoleOrder(7, 0, kRoleNodeNone, entry.m_vPos),
                      kRoleNodeNone);
  MarkRoleTroop(dwTroop, 1);
  CBattleState& state = *GetBattleState();
  S_TROOP& troop = state.m_Troop[dwTroop];
  PlaceTroopAtEntry(troop, entry);
  // The crew leader waits out of action at the point until the part is restored.
  if (troop.m_Members.m_dwCount == 0) return;
  const uint32_t dwLeader = GetTroopLeaderUnit(troop);
  if (dwLeader >= kUnitCount) return;
  S_UNIT& leader = state.m_Unit[dwLeader];
  StandAtEntry(leader, entry);
  // Only the leader is put out of action here; the other members stay as the deployment left them.
  PutOutOfAction(leader);
}

void DeployPlanRoleTroop2(uint32_t dwPlan) {
  S_SIDE_PLAN* pPlan = RolePlan(dwPlan, 2, RoleEntry2);
  if (pPlan == nullptr) return;
  const uint32_t dwSide = RoleSide(pPlan->m_nAttacker);
  if (dwSide >= kSideCount) return;
  const S_SIDE_PLAN_POINT& entry = pPlan->m_Group1[0];
  const uint32_t dwTroop = static_cast<uint32_t>(pPlan->m_nTroop[2]);
  DeployTemplateTroop(3, dwTroop, dwSide, entry.m_vPos, entry.m_fHeading, RoleOrder(4, 0, kRoleNodeNone, entry.m_vPos),
                      kRoleNodeNone);
  MarkRoleTroop(dwTroop, 2);
  PlaceTroopAtEntry(GetBattleState()->m_Troop[dwTroop], entry);
  // With the last argument true every valid member ends up out of action. The count decides only
  // which of them stand at the targets of m_Group1, one for each target.
  SpreadMembers(dwTroop, pPlan->m_Group1, S_SIDE_PLAN::kGroup1Count, pPlan->m_nGroup1Count, true);
}

void DeployPlanRoleTroop3(uint32_t dwPlan) {
  S_SIDE_PLAN* pPlan = RolePlan(dwPlan, 3, RoleEntry6);
  if (pPlan == nullptr) return;
  // Owned by m_nSide, unlike roles 0, 1, 2 and 4, which belong to the attacker.
  const uint32_t dwSide = RoleSide(pPlan->m_nSide);
  if (dwSide >= kSideCount) return;
  const S_SIDE_PLAN_POINT& entry = pPlan->m_Group2[0];
  const uint32_t dwTroop = static_cast<uint32_t>(pPlan->m_nTroop[3]);
  DeployTemplateTroop(4, dwTroop, dwSide, entry.m_vPos, entry.m_fHeading, RoleOrder(4, 0, kRoleNodeNone, entry.m_vPos),
                      kRoleNodeNone);
  MarkRoleTroop(dwTroop, 3);
  PlaceTroopAtEntry(GetBattleState()->m_Troop[dwTroop], entry);
  // Here the placed members stay in action, one at each entry of m_Group2, and only the surplus is
  // put out.
  SpreadMembers(dwTroop, pPlan->m_Group2, S_SIDE_PLAN::kGroup2Count, pPlan->m_nGroup2Count, false);
}

void DeployPlanRoleTroop4(uint32_t dwPlan, uint32_t dwFromTroop) {
  S_SIDE_PLAN* pPlan = RolePlan(dwPlan, 4, RoleEntry1);
  if (pPlan == nullptr || dwFromTroop >= kTroopCount) return;
  const uint32_t dwSide = RoleSide(pPlan->m_nAttacker);
  if (dwSide >= kSideCount) return;
  CBattleState& state = *GetBattleState();
  // The calling troop lends only its position and its leader's area as the start; the side comes
  // from the plan's attacker, not from this troop.
  const S_TROOP& from = state.m_Troop[dwFromTroop];
  float vStart[4];
  std::memcpy(vStart, from.m_vPos, sizeof(vStart));
  float vAhead[4];
  AheadPoint(*pPlan, kRoleAheadNear, vAhead);
  const uint32_t dwTroop = static_cast<uint32_t>(pPlan->m_nTroop[4]);
  DeployTemplateTroop(12, dwTroop, dwSide, vStart, GetHeadingBetween(vAhead, vStart),
                      RoleOrder(4, 0, GetAreaIdAhead(pPlan->m_Object), vAhead), GetTroopLeaderArea(from));
  MarkRoleTroop(dwTroop, 4);
  // The second guard troop keeps a few more members than there are kind-2 targets.
  const uint32_t dwKeep = std::max(2 * pPlan->m_nGroup1Count + 1, 4u);
  const S_TROOP& troop = state.m_Troop[dwTroop];
  // The number kept is twice the targets plus one, but at least 4: one target keeps 4 members, two
  // keep 5 and three keep 7. Members from that index on are put out of action.
  for (uint32_t i = dwKeep; i < troop.m_Members.m_dwCount; ++i) {
    const uint32_t dwUnit = troop.m_Members.m_pElement[i];
    if (dwUnit < kUnitCount) PutOutOfAction(state.m_Unit[dwUnit]);
  }
}

void DeployPlanRoleTroop5(uint32_t dwPlan) {
  S_SIDE_PLAN* pPlan = RolePlan(dwPlan, 5, RoleEntry1);
  if (pPlan == nullptr) return;
  const uint32_t dwSide = RoleSide(pPlan->m_nSide);
  if (dwSide >= kSideCount) return;
  float vAhead[4];
  AheadPoint(*pPlan, kRoleAheadFar, vAhead);
  const uint32_t dwTroop = static_cast<uint32_t>(pPlan->m_nTroop[5]);
  // This troop appears at its ordered point, 2000 units ahead of the siege object, and takes the
  // object's heading.
  DeployTemplateTroop(13, dwTroop, dwSide, vAhead, pPlan->m_Object.m_fHeading,
                      RoleOrder(4, 5, GetAreaIdAhead(pPlan->m_Object), vAhead), kRoleNodeNone);
  MarkRoleTroop(dwTroop, 5);
  // Once some siege plan has ended, the later siege troops come weaker.
  CBattleState& state = *GetBattleState();
  // All plans are looked at, this one included. A finished plan counts only if it has a valid side
  // and a valid m_Part2, and the first such plan is enough, since the level is set to 1 and not
  // lowered step by step.
  for (const S_SIDE_PLAN& plan : state.m_SidePlan) {
    if (RoleSide(plan.m_nSide) < kSideCount && plan.m_Part2.m_bValid != 0 &&
        plan.m_nState == S_SIDE_PLAN::kStateFinished) {
      state.m_Troop[dwTroop].m_dwLevel = 1;
      break;
    }
  }
}

// Returns the number of the new troop, or the troop count when nothing was deployed.
uint32_t SpawnEventTroopAtBase(uint32_t dwSide, uint32_t dwBase) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwSide >= kSideCount || dwBase >= kBaseCount) return kTroopCount;
  CBattleState& state = *pState;
  const S_BASE& base = state.m_Base[dwBase];
  const uint32_t dwBaseNode = base.m_dwPlaceNode;
  uint32_t dwFrom = dwBaseNode;
  // The troop comes from the node of the base's slot when the slot is valid and m_byFlag is 0.
  // Otherwise it starts at the base's own node, and start and goal are the same point.
  if (base.m_dwPlaceSlot < kBaseSlotCount && base.m_byFlag == 0) dwFrom = state.m_BaseSlot[base.m_dwPlaceSlot].m_byNode;
  if (dwFrom >= kAreaNodeCount || dwBaseNode >= kAreaNodeCount) return kTroopCount;
  const float(&vFrom)[4] = state.m_AreaNode[dwFrom].m_vPos;
  const float(&vBase)[4] = state.m_AreaNode[dwBaseNode].m_vPos;
  const float fHeading = GetHeadingBetween(vBase, vFrom);
  // Allocated only after side, base and both nodes have passed their checks, so a bad argument
  // does not use up a troop.
  const uint32_t dwTroop = AllocateTemplateTroop(kRoleEventTemplate, dwSide);
  if (dwTroop >= kTroopCount) return kTroopCount;
  S_TEMPLATE_ORDER order = RoleOrder(8, 6, dwBaseNode, vBase);
  // The order names the base itself as its spot, in addition to the base's node.
  order.m_dwSpot = dwBase;
  DeployTemplateTroop(kRoleEventTemplate, dwTroop, dwSide, vFrom, fHeading, order, dwFrom);
  // The side remembers only its latest event troop; the next one overwrites the number.
  state.m_Side[dwSide].m_dwWord18 = dwTroop;
  return dwTroop;
}

void AnnounceSiegeCrewCount(uint32_t dwUnit) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwUnit >= kUnitCount) return;
  const S_UNIT& unit = pState->m_Unit[dwUnit];
  const S_UNIT_TYPE* pType = GetUnitTypeData(unit.m_dwUnitType);
  // Units of any other kind are passed over, so callers may hand in any unit number.
  if (pType == nullptr || pType->m_nWord[S_UNIT_TYPE::kWordKind] != kRoleCrewUnitKind) return;
  const uint32_t dwPlan = FindSidePlanOfTroopAnyRole(unit.m_dwTroop);
  // The count is told only while a player is inside the plan's rectangle.
  if (dwPlan >= kSideCount || !IsPlayerInPlanRect(dwPlan)) return;
  const S_TROOP& troop = pState->m_Troop[unit.m_dwTroop];
  uint32_t dwCount = 0;
  for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) {
    const uint32_t dwMember = troop.m_Members.m_pElement[i];
    // Members out of play or with an invalid number are left out of the count, but a result of 0
    // is posted too, as it has a message of its own.
    if (dwMember < kUnitCount && (pState->m_Unit[dwMember].m_byFlags & S_UNIT::kFlagsOutOfPlay) == 0) ++dwCount;
  }
  PostSiegeCrewCountMessage(dwPlan, dwUnit, dwCount);
}

void UpdateOutpostFromSpawnedTroop(const CCoarseCellGrid::S_SPAWNED_TROOP& record) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || record.m_dwCell >= CCoarseCellGrid::kCellCount) return;
  // Stays 0 for a record without a valid troop, so its outpost is still updated and loses all
  // control.
  uint32_t dwPercent = 0;
  if (record.m_dwTroop < kTroopCount) {
    const S_TROOP& troop = pState->m_Troop[record.m_dwTroop];
    // Sums are 64 bits wide so that the multiplication by 100 cannot overflow.
    uint64_t qwTotal = 0;
    uint64_t qwHave = 0;
    // With bit 2 set in the troop's flags both sums stay 0, which gives 0 percent.
    if ((troop.m_wFlags & (1u << 2)) == 0) {
      for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) {
        const uint32_t dwUnit = troop.m_Members.m_pElement[i];
        if (dwUnit >= kUnitCount) continue;
        S_UNIT& unit = pState->m_Unit[dwUnit];
        // Every valid member adds its full capacity to the total, whatever its state, so losses
        // lower the percentage.
        qwTotal += UnitCapacity(unit) + 19u;
        if ((unit.m_byFlags & (1u << 2)) != 0) continue;
        // The 19 added to the total is matched here only while bit 1 of the unit's flags is clear.
        // Two units of capacity 81 total 200: one with all 81 alive adds 100, the other with bit 2
        // set adds nothing, which makes 50 percent.
        qwHave += (unit.m_byFlags & (1u << 1)) == 0 ? UnitSoldiersAlive(unit) + 19u : UnitSoldiersAlive(unit);
      }
    }
    // A troop without members has nothing left to count.
    dwPercent = qwTotal != 0 ? static_cast<uint32_t>(qwHave * 100 / qwTotal) : 0;
  }
  // Cells are numbered along x first, outposts along z first, so the number has to be taken apart
  // and rebuilt. In a grid 8 wide, cell 10 is x 2 and z 1, which is outpost 17.
  const uint32_t dwX = record.m_dwCell % CCoarseCellGrid::kGridSize;
  const uint32_t dwZ = record.m_dwCell / CCoarseCellGrid::kGridSize;
  CCoarseCellGrid::S_OUTPOST& outpost = pState->m_CoarseGrid.m_Outpost[dwX * CCoarseCellGrid::kGridSize + dwZ];
  outpost.m_byControl = static_cast<uint8_t>(std::min(dwPercent, 100u));
  // The division drops fractions, so 199 of 200 gives 99 percent and the outpost is not ready;
  // only a full troop reaches 100.
  outpost.m_byReady = dwPercent == 100 ? 1 : 0;
  // The troop count means no troop: the outpost keeps the percentage but no link to the troop it
  // came from.
  outpost.m_byTroop = static_cast<uint8_t>(kTroopCount);
}

/*
 * Keeps a unit's move goal, post and stand point in its AI record and answers placement questions
 * about the unit. Each setter copies the requested point, passes it with its node through one
 * shared relocation, and stores what comes back, so a stored goal may differ from the one asked
 * for. The lookups go from the AI record to the battle unit by index, then on to its job row or
 * base, and fall back to a none value where a link is missing. The stand setter also keeps the
 * map's hash in step with the stored stand point.
 */
#include "ai/unit/unit_goals.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "ai/route/ai_geometry.h"
#include "ai/navigation/destination_choices.h"
#include "ai/navigation/goal_points.h"
#include "ai/navigation/navigation_map.h"
#include "ai/unit/unit_engagement.h"
#include "ai/world/ai_records.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/records/base_record.h"
#include "battle/tables/param_tables.h"

namespace {

// RelocateGoal treats a node whose base slot byte is below this as a gateway; 24 and above is
// plain.
constexpr uint32_t kGoalNoGateway = 24;
// Tactical kind of a troop that marches to a point through gateways as they are.
constexpr uint32_t kGoalTacticalMarchToPoint = 9;
// In this scenario a troop with flag bit 16 keeps its gateway goals.
constexpr int32_t kGoalGatewayScenario = 49;
constexpr uint32_t kGoalTroopKeepsGateway = 1u << 16;
constexpr uint32_t kGoalFormationSlots = 30;
// Job rows hold ranges and offsets in hundreds: a table value of 3 means 300 units.
constexpr float kGoalUnitsPerStep = 100.0f;

enum class EGoalKind { kMove, kPost, kStand };

void GoalCopy(float (&vTo)[4], const float (&vFrom)[4]) { std::memcpy(vTo, vFrom, sizeof(vTo)); }

// The index is checked before the array is touched. Null covers a missing battle state, a missing
// record and an index out of range, so callers need one test.
const S_UNIT* GoalUnitOf(const S_UNIT_AI* pRecord) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || pRecord == nullptr || pRecord->m_dwUnit >= kUnitCount) return nullptr;
  return &pState->m_Unit[pRecord->m_dwUnit];
}

// The base a garrison unit serves; 20 for any other unit.
uint32_t GoalGarrisonBase(const S_UNIT_AI* pRecord) {
  // Garrison troops follow one another in base order, so the base is a subtraction: with the first
  // at 60, troop 63 serves base 3.
  const S_UNIT* pUnit = GoalUnitOf(pRecord);
  if (pUnit == nullptr || pUnit->m_dwTroop < kFirstBaseTroop || pUnit->m_dwTroop >= kTroopCount) return kBaseCount;
  return pUnit->m_dwTroop - kFirstBaseTroop;
}

// A unit without a troop AI answers false, so its goals do leave gateways.
bool GoalKeepsGateway(const S_UNIT_AI* pRecord) {
  const S_TROOP_AI* pTroop = pRecord->m_pTroopAi;
  if (pTroop == nullptr) return false;
  if (pTroop->m_dwTacticalOrder == kGoalTacticalMarchToPoint) return true;
  return GetGameModeState().m_nScenario == kGoalGatewayScenario && (pTroop->m_dwFlags & kGoalTroopKeepsGateway) != 0;
}

// The shared relocation of a requested goal: out of a gateway node, then onto a point
// the unit can reach.
void RelocateGoal(const S_UNIT_GOAL_WORLD& world, const S_UNIT_AI* pRecord, EGoalKind eKind, float (&vPoint)[4],
                  uint32_t* pdwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  // The range test must stand before the array access: a request with no node (128) skips the
  // gateway step and goes on with its point unchanged.
  if (!GoalKeepsGateway(pRecord) && *pdwNode < kAreaNodeCount &&
      pState->m_AreaNode[*pdwNode].m_byBaseSlot < kGoalNoGateway) {
    float vPlain[4];
    uint32_t dwPlain = kAiNoNode;
    // Point and node are replaced together so that they keep naming the same place. If no plain
    // node is found, the gateway goal stands.
    if (FindNearestPlainNode(*pdwNode, vPlain, &dwPlain) && dwPlain < kAreaNodeCount) {
      GoalCopy(vPoint, vPlain);
      *pdwNode = dwPlain;
    }
  }
  // These units keep the exact point, though the gateway step above has already applied to them.
  if (world.m_pNavMap == nullptr || IsUnitImmobile(pRecord) || (pRecord->m_dwFlags & kUnitAiWallPost) != 0 ||
      IsRallyTroopLeader(pRecord)) {
    return;
  }
  float vFound[4];
  uint32_t dwFound = kAiNoNode;
  const bool bFound =
      eKind == EGoalKind::kStand
          ? FindFreeStandCell(*world.m_pNavMap, vPoint, *pdwNode, GoalGarrisonBase(pRecord) < kBaseCount, vFound, &dwFound)
          : GetPathPointTowardNode(*world.m_pNavMap, vPoint, *pdwNode, true, vFound, &dwFound);
  // A failed search is not an error: the point and node from the step above are kept.
  if (bFound) {
    GoalCopy(vPoint, vFound);
    *pdwNode = dwFound;
  }
}

// The record holds a node in one byte. Without this test an id of 256 would wrap to 0 and name a
// real node; here it becomes the none value.
uint8_t GoalNodeByte(uint32_t dwNode) { return static_cast<uint8_t>(dwNode < kAreaNodeCount ? dwNode : kAiNoNode); }

}  // namespace

void ResetUnitAiTarget(S_UNIT_AI* pRecord) {
  if (pRecord == nullptr) return;
  // Only the walk is forgotten: the move goal, post and stand point stay, so the unit can set out
  // for the same goal again.
  GoalCopy(pRecord->m_vWaypoint, pRecord->m_vPos);
  pRecord->m_byWaypointNode = pRecord->m_byNode;
  pRecord->m_byActionRequest = 0;
  for (int32_t& nSlot : pRecord->m_nActionSlot) nSlot = -1;
  // With the cached-cell bit clear, QueryUnitRouteCell ignores the old cell coordinates and asks
  // for a route again.
  pRecord->m_dwFlags &= ~(kUnitAiMoving | kUnitAiCachedCell | kUnitAiStuck);
}

void SetUnitMoveGoal(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, const float (&vPoint)[4], uint32_t dwNode,
                     float fFacing) {
  if (pRecord == nullptr) return;
  float p[4];
  // The relocation rewrites its point in place, so it gets a copy and the caller's point stays as
  // it was.
  GoalCopy(p, vPoint);
  RelocateGoal(world, pRecord, EGoalKind::kMove, p, &dwNode);
  GoalCopy(pRecord->m_vMoveGoal, p);
  pRecord->m_byMoveGoalNode = GoalNodeByte(dwNode);
  pRecord->m_fGoalFacing = fFacing;
}

void SetUnitPostGoal(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, const float (&vPoint)[4], uint32_t dwNode) {
  if (pRecord == nullptr) return;
  float p[4];
  GoalCopy(p, vPoint);
  RelocateGoal(world, pRecord, EGoalKind::kPost, p, &dwNode);
  GoalCopy(pRecord->m_vPost, p);
  pRecord->m_byPostNode = GoalNodeByte(dwNode);
}

void SetUnitStandGoal(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, const float (&vPoint)[4], uint32_t dwNode,
                      float fFacing) {
  if (pRecord == nullptr) return;
  float p[4];
  GoalCopy(p, vPoint);
  RelocateGoal(world, pRecord, EGoalKind::kStand, p, &dwNode);
  // Must be read before m_vStand is overwritten, or the count would be taken from the new cell and
  // the old one would keep a unit that has left.
  const S_AREA_CELL_COORDS oldCell = GetAreaCellOfPosition(pRecord->m_vStand);
  GoalCopy(pRecord->m_vStand, p);
  pRecord->m_byStandNode = GoalNodeByte(dwNode);
  pRecord->m_fStandFacing = fFacing;
  if (world.m_pNavMap != nullptr) {
    COfficerSpatialHash& hash = world.m_pNavMap->GetHash();
    // Removal and addition come as a pair; when both cells are the same the count ends where it
    // began.
    hash.RemoveUnitFromCell(oldCell);
    hash.AddUnitToCell(GetAreaCellOfPosition(p));
  }
}

void GetAreaNodePoint(uint32_t dwNode, float (&vOut)[4], uint32_t* pdwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) {
    vOut[0] = vOut[1] = vOut[2] = 0.0f;
    vOut[3] = 1.0f;
    *pdwNode = kAiNoNode;
    return;
  }
  GoalCopy(vOut, pState->m_AreaNode[dwNode].m_vPos);
  *pdwNode = dwNode;
}

float GetUnitAttackRange(const S_UNIT_AI* pRecord) {
  const S_UNIT* pUnit = GoalUnitOf(pRecord);
  const S_JOB_DATA* pJob = pUnit != nullptr ? GetJobData(pUnit->m_dwJob) : nullptr;
  if (pJob == nullptr) return 0.0f;
  // The value 12 gives 1200. The product is formed in double, where a 32-bit value times 100 is
  // exact, and is rounded once to float.
  return static_cast<float>(static_cast<double>(static_cast<uint32_t>(pJob->m_nValue4)) * kGoalUnitsPerStep);
}

void GetUnitFormationOffset(const S_UNIT_AI* pRecord, uint32_t dwSlot, float fAngle, float (&vOut)[4]) {
  vOut[0] = vOut[1] = vOut[2] = vOut[3] = 0.0f;
  const S_UNIT* pUnit = GoalUnitOf(pRecord);
  const S_JOB_DATA* pJob = pUnit != nullptr ? GetJobData(pUnit->m_dwJob) : nullptr;
  if (pJob == nullptr || dwSlot >= kGoalFormationSlots) return;
  // Worked case: table values 2 and 5 give dX 200 and dZ 500. At angle 0 the offset is (200, 500);
  // after a quarter turn it is (500, -200).
  const double dX = static_cast<double>(pJob->m_nTableA[dwSlot]) * kGoalUnitsPerStep;
  const double dZ = static_cast<double>(pJob->m_nTableB[dwSlot]) * kGoalUnitsPerStep;
  const double dSin = std::sin(static_cast<double>(fAngle));
  const double dCos = std::cos(static_cast<double>(fAngle));
  vOut[0] = static_cast<float>(dZ * dSin + dX * dCos);
  vOut[2] = static_cast<float>(dZ * dCos - dX * dSin);
}

void GetGarrisonBaseInfo(const S_UNIT_AI* pRecord, uint32_t* pdwBaseNode, uint32_t* pdwPostNode) {
  *pdwBaseNode = *pdwPostNode = kAiNoNode;
  const uint32_t dwBase = GoalGarrisonBase(pRecord);
  if (dwBase >= kBaseCount) return;
  // The battle state needs no null test here: a base below kBaseCount is found only when there is
  // one.
  const uint32_t dwNode = GetBattleState()->m_Base[dwBase].m_dwPlaceNode;
  *pdwBaseNode = dwNode < kAreaNodeCount ? dwNode : kAiNoNode;
  *pdwPostNode = pRecord->m_byPostNode;
}

void GetUnitPostPlacement(const S_UNIT_AI* pRecord, float (&vOut)[4], uint32_t* pdwNode, float* pfFacing) {
  // The record is read at once, so it must not be null. These values are the answer for a unit
  // outside a garrison.
  GoalCopy(vOut, pRecord->m_vPost);
  *pdwNode = pRecord->m_byPostNode;
  *pfFacing = pRecord->m_fFacing;
  const uint32_t dwBase = GoalGarrisonBase(pRecord);
  if (dwBase >= kBaseCount) return;
  const S_UNIT* pUnit = GoalUnitOf(pRecord);
  // A found base implies a found unit. The modulo lets members share slots: with 9 points, member
  // 13 takes slot 4.
  const S_BASE::S_POINT& slot = GetBattleState()->m_Base[dwBase].m_Point[pUnit->m_dwWord5 % S_BASE::kPointCount];
  *pfFacing = std::bit_cast<float>(slot.m_dwWord);  // the slot's heading word
}

// Corners -5 and 2 sum to -3 and give -1, not -2.
void GetRectCentre(int32_t nX0, int32_t nZ0, int32_t nX1, int32_t nZ1, int32_t* pnX, int32_t* pnZ) {
  // Summed in 64 bits: two large corners do not overflow.
  *pnX = static_cast<int32_t>((int64_t{nX0} + nX1) / 2);
  *pnZ = static_cast<int32_t>((int64_t{nZ0} + nZ1) / 2);
}

bool ChooseUnitMoveTarget(const S_UNIT_GOAL_WORLD& world, const S_UNIT_AI* pRecord, float (&vOut)[4],
                          uint32_t* pdwNode, float* pfFacing) {
  // On this early exit the outputs are left untouched, so a caller must test the result before
  // reading them.
  if (world.m_pfnChooseMoveTarget == nullptr || pRecord == nullptr) return false;
  return world.m_pfnChooseMoveTarget(world.m_SideAi, pRecord, vOut, pdwNode, pfFacing);
}

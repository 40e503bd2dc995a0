/*
 * Moves the battle units that no officer on the field is driving, and keeps the others in line
 * with their officer records. StepUnitStrategy is the per-frame entry: it picks one mode for the
 * unit, then runs the ride tracking, whose gimmick index and offset, kept in the unit AI record,
 * select and feed the next frame's ride. StepUnitTowardWaypoint works out a walk without changing
 * the unit, and PlaceUnitAt then stores the result. Modes that break off a walk also reset the
 * unit's AI target. Outposts are worn just before a walking step, so they wear at the walk's pace.
 */
#include "ai/unit/unit_abstract_move.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/officer/officer_ai_record.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/battle_spot_places.h"
#include "ai/navigation/destination_choices.h"
#include "ai/navigation/goal_points.h"
#include "ai/route/stage_probes.h"
#include "ai/unit/unit_engagement.h"
#include "ai/unit/unit_goals.h"
#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/troop_call.h"
#include "engine/system/math_values.h"

namespace {

constexpr uint32_t kAbstractThinkPeriod = 60;
constexpr float kAbstractStepFrames = 60.0f;  // a step covers a second of walking
constexpr float kAbstractDetourRadius = 2000.0f;
constexpr float kAbstractScatterRadius = 3000.0f;
constexpr float kAbstractSpotStandOff = 250.0f;
constexpr float kAbstractCarryTolerance = 250.0f;
constexpr uint8_t kAbstractLostFloorLimit = 30;
// One below 128, the value for no node, so the placement functions here never store "no node" in a
// unit.
constexpr uint8_t kAbstractHighestStoredNode = 127;
constexpr uint32_t kAbstractOutpostWear = 25;
constexpr uint32_t kAbstractOutpostHeavyWear = 100;
constexpr uint32_t kAbstractHeavyWearLevel = 3;
constexpr uint32_t kAbstractOutpostFull = 100;
constexpr int32_t kAbstractStillStage = 22;
constexpr uint32_t kAbstractMaxJob = 28;
constexpr uint16_t kAbstractLeaderFacingFlag = 1u << 5;  // troop flags2: leaders keep their goal facing
// With these two split values the walk takes a cell's default and first node as they stand; with
// any other value it asks which node holds the exact position.
constexpr uint8_t kAbstractSplitWhole = 0;
constexpr uint8_t kAbstractSplitStage = 5;

S_UNIT_AI* AbstractRecord(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit) {
  return dwUnit < world.unitAi.size() ? &world.unitAi[dwUnit] : nullptr;
}

bool AbstractActive(const S_UNIT_AI* pRecord) {
  return pRecord != nullptr && (pRecord->m_dwFlags & kUnitAiActive) != 0;
}

bool AbstractEmbodied(const S_UNIT& unit) { return (unit.m_dwFirstMask & 1u) != 0 && (unit.m_dwSecondMask & 1u) != 0; }

void AbstractCopy(float (&vOut)[4], const float (&vIn)[4]) { std::copy(std::begin(vIn), std::end(vIn), vOut); }

// Clears the ride offset only. The count of missed floors is left alone, so a caller that wants it
// restarted must clear it as well.
void AbstractResetStrategy(S_UNIT_AI* pRecord) {
  pRecord->m_vStrategy[0] = pRecord->m_vStrategy[1] = pRecord->m_vStrategy[2] = 0.0f;
  pRecord->m_vStrategy[3] = 1.0f;
}

// One step of 2 pi toward (-pi, pi].
float AbstractWrapOnce(float fAngle) {
  // Corrects by a single turn, so the input may lie at most one turn outside the range. -pi counts
  // as outside and becomes pi.
  const double d = fAngle;
  if (d > zeb2::kPi) return static_cast<float>(d - zeb2::kTwoPi);
  if (d <= -static_cast<double>(zeb2::kPi)) return static_cast<float>(d + zeb2::kTwoPi);
  return fAngle;
}

float AbstractJobSpeed(const S_UNIT& unit) {
  // Jobs above 28 read the entry of job 28. A missing entry gives speed 0, which outside a current
  // leaves a moving unit in place with its heading kept.
  const S_JOB_DATA* pJob = GetJobData(std::min(unit.m_dwJob, kAbstractMaxJob));
  return pJob != nullptr ? static_cast<float>(pJob->m_nValue5) : 0.0f;
}

// Holds back only the abstract walk and the outpost wear tied to it; rides, scattering and spot
// jumps do not ask this and go on.
bool AbstractStillStage() {
  const CGameModeState& mode = GetGameModeState();
  return mode.TestFlags(kGameModeFlagChallenge) && mode.m_nStage == kAbstractStillStage;
}

CCoarseCellGrid::S_OUTPOST* AbstractOutpost(uint32_t dwX, uint32_t dwZ) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwX >= CCoarseCellGrid::kGridSize || dwZ >= CCoarseCellGrid::kGridSize) return nullptr;
  // Entries are stored x first: x selects a run of kGridSize entries and z the entry within it.
  // Swapping the two would reach another cell's outpost without failing the range check.
  return &pState->m_CoarseGrid.m_Outpost[dwX * CCoarseCellGrid::kGridSize + dwZ];
}

void AbstractWaterFlow(const S_UNIT_MOVE_WORLD& world, const float (&vPosition)[4], float* pfHeading,
                       float* pfStrength) {
  if (world.probes.pfnWaterFlow != nullptr) {
    world.probes.pfnWaterFlow(vPosition, pfHeading, pfStrength);
  } else {
    GetWaterFlow(vPosition, pfHeading, pfStrength);
  }
}

uint32_t AbstractGimmickUnder(const S_UNIT_MOVE_WORLD& world, const float (&vPosition)[4]) {
  return world.probes.pfnGimmickUnder != nullptr ? world.probes.pfnGimmickUnder(vPosition)
                                                 : FindGimmickUnderPosition(vPosition);
}

// The ship's facing is dropped. Ride offsets are kept along the map axes, so a rider's offset does
// not turn when the ship does.
void AbstractShipPose(const S_UNIT_MOVE_WORLD& world, uint32_t dwGimmick, float (&vPosition)[4], uint32_t* pdwNode) {
  float fFacing = 0.0f;
  if (world.probes.pfnShipPose != nullptr) {
    world.probes.pfnShipPose(dwGimmick, &fFacing, vPosition, pdwNode);
  } else {
    GetGimmickShipPose(dwGimmick, &fFacing, vPosition, pdwNode);
  }
}

}  // namespace

bool IsUnitStrategyPhase(uint32_t dwFrame, uint32_t dwUnit) {
  // Spreads the units over the 60 frames: unit 130 has remainder 10 and so steps on frames 10, 70,
  // 130 and so on, together with units 10, 70, 190 and 250.
  return dwFrame % kAbstractThinkPeriod == dwUnit % kAbstractThinkPeriod;
}

void StepUnitStrategy(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, bool bActed) {
  S_UNIT_AI* pRecord = AbstractRecord(world, dwUnit);
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (!AbstractActive(pRecord) || pUnit == nullptr) return;
  // The order sets the priority. An embodied unit must not be moved by the abstract modes, and a
  // rider is carried before its node is looked at. These first three modes run every frame; only
  // the last group waits for the unit's phase.
  if (AbstractEmbodied(*pUnit)) {
    SyncUnitFromOfficerAi(world, dwUnit);
  } else if (pRecord->m_nAwaitedGimmick != kAiNoGimmick) {
    RideGimmickStep(world, dwUnit, static_cast<uint32_t>(pRecord->m_nAwaitedGimmick));
  } else if (pUnit->m_dwAreaNode == 0) {
    RelocateUnplacedUnit(world, dwUnit);
  } else if (IsUnitStrategyPhase(world.dwFrame, dwUnit)) {
    // Stuck goes before at-spot, and each handler clears just its own flag, so a unit with both
    // flags scatters on this phase and can jump on the next.
    if ((pRecord->m_dwFlags & kUnitAiStuck) != 0) {
      ScatterStuckUnit(world, dwUnit);
    } else if ((pRecord->m_dwFlags & kUnitAiAtSpot) != 0) {
      JumpUnitToSpot(world, dwUnit);
    } else {
      StepUnitAbstractMove(world, dwUnit, bActed);
    }
  }
  // Runs after the move because it measures the offset from the unit's new position; measured
  // before, a step taken on deck would be undone by the next carry.
  TrackUnitGimmickRide(world, dwUnit);
}

// ---- placement ---------------------------------------------------------------------------

void PlaceUnitAt(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, uint32_t dwNode, const float (&vPosition)[4],
                 float fHeading) {
  S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (pUnit == nullptr) return;
  pUnit->m_dwAreaNode = std::min<uint32_t>(dwNode, kAbstractHighestStoredNode);
  AbstractCopy(pUnit->m_vPos, vPosition);
  const S_UNIT_AI* pRecord = AbstractRecord(world, dwUnit);
  const S_TROOP* pTroop = FindBattleTroop(pUnit->m_dwTroop);
  // Leadership alone is not enough: the record, the troop and the flag are all needed, otherwise
  // the caller's heading is stored. Unlike MoveUnitToInNode, this function leaves the troop's
  // position and the walk target as they are.
  const bool bLeaderFacing = pRecord != nullptr && pTroop != nullptr &&
                             (pTroop->m_wFlags2 & kAbstractLeaderFacingFlag) != 0 && IsTroopLeader(pRecord);
  pUnit->m_fValue6 = bLeaderFacing ? pRecord->m_fGoalFacing : fHeading;
}

void MoveUnitToInNode(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, uint32_t dwNode, const float (&vPosition)[4]) {
  S_UNIT_AI* pRecord = AbstractRecord(world, dwUnit);
  S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (!AbstractActive(pRecord) || pUnit == nullptr) return;
  // The position may be one of the unit's own fields' copies: take it first.
  float vPoint[4];
  AbstractCopy(vPoint, vPosition);
  AbstractCopy(pUnit->m_vPos, vPoint);
  pUnit->m_dwAreaNode = std::min<uint32_t>(dwNode, kAbstractHighestStoredNode);
  // The troop's position is a copy of its leader's, so it has to be written with it here. The
  // unit's heading is not touched.
  if (S_TROOP* pTroop = FindBattleTroop(pUnit->m_dwTroop); pTroop != nullptr && GetTroopLeaderUnit(*pTroop) == dwUnit) {
    AbstractCopy(pTroop->m_vPos, vPoint);
  }
  ResetUnitAiTarget(pRecord);
}

void MoveUnitTo(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, const float (&vPosition)[4]) {
  if (!AbstractActive(AbstractRecord(world, dwUnit))) return;
  // The node is looked up from the target point, not from where the unit stands now.
  MoveUnitToInNode(world, dwUnit, GetAreaNodeOfRecord(vPosition), vPosition);
}

// ---- the abstract walk -------------------------------------------------------------------

void StepUnitAbstractMove(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, bool bActed) {
  if (AbstractStillStage() || FindBattleUnit(dwUnit) == nullptr) return;
  WearNearbyOutposts(dwUnit);
  uint32_t dwNode = kAiNoNode;
  float vPoint[4];
  float fHeading = 0.0f;
  // With the unit or its record missing the outputs stay unwritten, a case StepUnitStrategy rules
  // out before it gets here.
  StepUnitTowardWaypoint(world, dwUnit, &dwNode, vPoint, &fHeading, bActed);
  PlaceUnitAt(world, dwUnit, dwNode, vPoint, fHeading);
}

void StepUnitTowardWaypoint(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, uint32_t* pdwNode, float (&vOut)[4],
                            float* pfHeading, bool bHalfSpeed) {
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  const S_UNIT_AI* pRecord = AbstractRecord(world, dwUnit);
  if (pUnit == nullptr || pRecord == nullptr) return;
  const uint32_t A = pUnit->m_dwAreaNode;
  float P[4];
  AbstractCopy(P, pUnit->m_vPos);
  const float H = pUnit->m_fValue6;
  *pdwNode = A;
  // Node and position start as the present ones, so each early return below means standing still
  // and only has to settle the heading.
  AbstractCopy(vOut, P);
  if ((pRecord->m_dwFlags & kUnitAiMoving) == 0) {
    *pfHeading = TurnTowardLimited(pRecord->m_fGoalFacing, H);
    return;
  }
  const float fDx = pRecord->m_vWaypoint[0] - P[0];
  const float fDz = pRecord->m_vWaypoint[2] - P[2];
  // Already on the waypoint in the ground plane. Leaving here also keeps the division by the
  // distance further down away from zero.
  if (fDx == 0.0f && fDz == 0.0f) {
    *pfHeading = TurnTowardLimited(pRecord->m_fGoalFacing, H);
    return;
  }
  const float fYaw = static_cast<float>(std::atan2(static_cast<double>(fDx), static_cast<double>(fDz)));
  // A job speed of 10 gives a step of 600, or 300 at half speed.
  float s = AbstractJobSpeed(*pUnit) * kAbstractStepFrames * (bHalfSpeed ? 0.5f : 1.0f);
  if (A < kAreaNodeCount && IsNodeStatus3Or4(A)) {
    float fCurrent = 0.0f;
    float fChange = 0.0f;
    GetWaterCurrentEffect(world, P, fYaw, &fCurrent, &fChange);
    s += fChange;
    // The opposing current is stronger than the walk. With a step of 200 and a change of -300, s
    // is -100 and the unit is carried 100 downstream instead of walking.
    if (s < 0.0f) {
      DriftUnitWithCurrent(dwUnit, pdwNode, vOut, pfHeading, fCurrent, -s);
      return;
    }
  }
  if (s == 0.0f) {
    *pfHeading = H;
    return;
  }
  *pfHeading = TurnTowardLimited(fYaw, H);
  const float d = std::sqrt(fDx * fDx + fDz * fDz);
  float Q[4];
  // Lands exactly on the waypoint rather than past it. Otherwise the step is shared along the
  // direction: with offsets 600 and 800 the distance is 1,000, and a step of 600 moves the unit
  // 360 in x and 480 in z.
  if (s >= d) {
    AbstractCopy(Q, pRecord->m_vWaypoint);
  } else {
    Q[0] = P[0] + s * fDx / d;
    Q[1] = P[1];
    Q[2] = P[2] + s * fDz / d;
    Q[3] = P[3];
    ClampToMapBounds(Q);
  }
  const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(Q));
  uint32_t m = kAiNoNode;
  uint32_t f = kAiNoNode;
  if (cell.m_bySplit == kAbstractSplitWhole || cell.m_bySplit == kAbstractSplitStage) {
    m = cell.m_byDefaultNode;
    f = cell.m_byFirstNode;
  } else {
    // Only one node comes out of a split cell, so f stays 128 and cannot match the unit's node,
    // which is stored as 127 at most.
    m = GetAreaIdAtPosition(cell, Q);
  }
  const uint32_t W = pRecord->m_byWaypointNode;
  // The target may lie in the present node or in the waypoint's node; only the second changes the
  // node.
  if (m == A || f == A) {
    AbstractCopy(vOut, Q);
  } else if (W < kAreaNodeCount && (m == W || f == W)) {
    // A waypoint without a node (128) is never matched by a cell's empty part.
    *pdwNode = W;
    AbstractCopy(vOut, Q);
  } else {
    // The straight step would enter a third node. The unit keeps its node and goes to a random
    // point in it, so the next step tries from another place.
    PickRandomPointInNode(A, P, kAbstractDetourRadius, vOut);
  }
}

float TurnTowardLimited(float fTarget, float fCurrent) {
  // The signed shortest turn from the current angle to the target. From 3.0 to -1.5 it is about
  // 1.78, more than a quarter turn, so the result is 3.0 + 1.57 = 4.57, wrapped to about -1.71.
  const float d = WrapAngleDelta(fTarget, fCurrent);
  float fResult = fTarget;
  if (d > zeb2::kHalfPi) {
    fResult = fCurrent + zeb2::kHalfPi;
  } else if (d < -zeb2::kHalfPi) {
    fResult = fCurrent - zeb2::kHalfPi;
  }
  return AbstractWrapOnce(fResult);
}

void GetWaterCurrentEffect(const S_UNIT_MOVE_WORLD& world, const float (&vPosition)[4], float fYaw,
                           float* pfCurrentHeading, float* pfChange) {
  float c = kAiNoHeading;
  float k = 0.0f;
  AbstractWaterFlow(world, vPosition, &c, &k);
  *pfCurrentHeading = 0.0f;
  *pfChange = 0.0f;
  if (k == 0.0f) return;
  const float a = AbsAngleDelta(fYaw, c);
  // The loss grows evenly with the angle, and within a quarter turn of the current a gain is
  // added. For k = 300: 300 straight with it, -75 + 150 = 75 at 45 degrees, 0 at 60, -150 at 90
  // and -300 against it.
  float fChange = -k * a / zeb2::kPi;
  if (a < zeb2::kHalfPi) fChange += k * (1.0f - a / zeb2::kHalfPi);
  *pfCurrentHeading = c;
  *pfChange = fChange;
}

void DriftUnitWithCurrent(uint32_t dwUnit, uint32_t* pdwNode, float (&vOut)[4], float* pfHeading,
                          float fCurrentHeading, float fDistance) {
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (pUnit == nullptr) return;
  const uint32_t A = pUnit->m_dwAreaNode;
  const double dHeading = fCurrentHeading;
  // Sine goes to x and cosine to z, matching the atan2(dx, dz) used for the walk's yaw.
  float Q[4] = {static_cast<float>(pUnit->m_vPos[0] + std::sin(dHeading) * fDistance), pUnit->m_vPos[1],
                static_cast<float>(pUnit->m_vPos[2] + std::cos(dHeading) * fDistance), 1.0f};
  for (uint32_t i = 0; i < 3; ++i) Q[i] = std::clamp(Q[i], 0.0f, kMapClampMax);
  uint32_t dwMain = kAiNoNode;
  uint32_t dwPart = kAiNoNode;
  GetAreaNodeAt(Q, &dwMain, &dwPart);
  // Stricter than a walk: the waypoint's node is not accepted either, so a current never carries a
  // unit across a node border.
  if (dwMain == A || dwPart == A) {
    AbstractCopy(vOut, Q);
  } else {
    AbstractCopy(vOut, pUnit->m_vPos);
  }
  *pdwNode = A;
  *pfHeading = pUnit->m_fValue6;
}

// ---- embodied units and rides ------------------------------------------------------------

void SyncUnitFromOfficerAi(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit) {
  S_UNIT_AI* pRecord = AbstractRecord(world, dwUnit);
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  // An officer entry beyond the record table leaves the unit where it is.
  if (pRecord == nullptr || pUnit == nullptr || pUnit->m_dwOfficerEntry >= world.officerAi.size()) return;
  const S_OFFICER_AI& officer = world.officerAi[pUnit->m_dwOfficerEntry];
  const float vPoint[4] = {officer.m_vPos[0], 0.0f, officer.m_vPos[2], 1.0f};
  PlaceUnitAt(world, dwUnit, officer.m_nAreaId, vPoint, officer.m_fFacing);
  ResetUnitAiTarget(pRecord);
}

void RideGimmickStep(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, uint32_t dwGimmick) {
  S_UNIT_AI* pRecord = AbstractRecord(world, dwUnit);
  if (pRecord == nullptr || FindBattleUnit(dwUnit) == nullptr) return;
  // On its phase the unit first tries a full-speed step of its own. If that is accepted the carry
  // is skipped for this frame, and the tracking afterwards takes the new place as the offset.
  if (IsUnitStrategyPhase(world.dwFrame, dwUnit)) {
    uint32_t n = kAiNoNode;
    float Q[4];
    float h = 0.0f;
    StepUnitTowardWaypoint(world, dwUnit, &n, Q, &h, false);
    const bool bFloorNode = n < kAreaNodeCount && IsNodeStatus5(n);
    // In a floor node the step must still end over the same gimmick. Outside one it must have
    // reached the waypoint's node, which is how a unit leaves the ship; the tracking then ends the
    // ride.
    if ((bFloorNode && AbstractGimmickUnder(world, Q) == dwGimmick) || (!bFloorNode && n == pRecord->m_byWaypointNode)) {
      PlaceUnitAt(world, dwUnit, n, Q, h);
      return;
    }
  }
  float S[4];
  uint32_t a = kAiNoNode;
  AbstractShipPose(world, dwGimmick, S, &a);
  // A ship that is not in a floor node carries nobody, and the unit stays put for this frame.
  if (a >= kAreaNodeCount || !IsNodeStatus5(a)) return;
  float C[4];
  for (uint32_t i = 0; i < 3; ++i) C[i] = S[i] + pRecord->m_vStrategy[i];
  C[3] = S[3];
  for (float& c : C) c = std::clamp(c, 0.0f, kMapClampMax);
  uint32_t dwMain = kAiNoNode;
  uint32_t dwPart = kAiNoNode;
  GetAreaNodeAt(C, &dwMain, &dwPart);
  // An offset that would put the unit outside the ship's node is given up for the ship's own
  // position.
  if (dwMain != a && dwPart != a) AbstractCopy(C, S);
  C[1] = 0.0f;
  // The unit is carried either way; a place more than 250 from the position in its AI record only
  // costs it its walk target.
  if (GetDistanceXZ(pRecord->m_vPos, C) > kAbstractCarryTolerance) ResetUnitAiTarget(pRecord);
  PlaceUnitAt(world, dwUnit, a, C, pRecord->m_fFacing);
}

void TrackUnitGimmickRide(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit) {
  if (!GetGameModeState().TestFlags(kGameModeFlagGimmickFloors)) return;
  S_UNIT_AI* pRecord = AbstractRecord(world, dwUnit);
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  const CBattleState* pState = GetBattleState();
  if (pRecord == nullptr || pUnit == nullptr || pState == nullptr) return;
  const uint32_t A = pUnit->m_dwAreaNode;
  if (A < kAreaNodeCount && IsNodeStatus5(A)) {
    const uint32_t g = AbstractGimmickUnder(world, pUnit->m_vPos);
    if (g != kNoGimmick) {
      pRecord->m_nAwaitedGimmick = static_cast<int32_t>(g);
      pRecord->m_byStrategyCount = 0;
      float S[4];
      uint32_t dwShipNode = kAiNoNode;
      AbstractShipPose(world, g, S, &dwShipNode);
      // Ship position plus this offset gives back the unit's place, which is the sum
      // RideGimmickStep makes. With the unit at x 1,200 and the ship at 1,000 the offset is 200,
      // and a ship moved to 1,050 carries the unit to 1,250.
      for (uint32_t i = 0; i < 3; ++i) pRecord->m_vStrategy[i] = pUnit->m_vPos[i] - S[i];
      pRecord->m_vStrategy[3] = pUnit->m_vPos[3];
      return;
    }
    // Bridges short gaps: the first 30 misses in a row only count, with gimmick and offset kept so
    // the ride goes on, and the next miss releases the unit. A floor found in between restarts the
    // count.
    if (pRecord->m_byStrategyCount < kAbstractLostFloorLimit) {
      ++pRecord->m_byStrategyCount;
      return;
    }
    AbstractResetStrategy(pRecord);
    pRecord->m_nAwaitedGimmick = kAiNoGimmick;
  } else {
    AbstractResetStrategy(pRecord);
    pRecord->m_byStrategyCount = 0;
    pRecord->m_nAwaitedGimmick = kAiNoGimmick;
    // A node whose own cell lies in a floor node: the unit may stand on a deck.
    const uint32_t dwOwn = std::min<uint32_t>(A, kAreaNodeCount - 1);
    const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(pState->m_AreaNode[dwOwn].m_vPos));
    // An ordinary node ends here. Only a node whose centre cell has a floor node as its first node
    // goes on to the search below, as does a unit just released.
    if (cell.m_byFirstNode >= kAreaNodeCount || !IsNodeStatus5(cell.m_byFirstNode)) return;
  }
  // An embodied unit follows its officer's place, so moving it here would be overwritten on the
  // next frame.
  if (AbstractEmbodied(*pUnit) || world.pNavMap == nullptr) return;
  float vPoint[4];
  uint32_t dwNode = kAiNoNode;
  if (FindReachablePointInNode(*world.pNavMap, pUnit->m_vPos, A, vPoint, &dwNode)) {
    MoveUnitToInNode(world, dwUnit, dwNode, vPoint);
  }
}

// ---- spots, stuck units, units outside every area ----------------------------------------

void JumpUnitToSpot(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit) {
  S_UNIT_AI* pRecord = AbstractRecord(world, dwUnit);
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (pRecord == nullptr || pUnit == nullptr) return;
  // Cleared before the checks that can fail, so a jump that finds no spot is not tried again until
  // the flag is set anew.
  pRecord->m_dwFlags &= ~static_cast<uint32_t>(kUnitAiAtSpot);
  if (world.pSpots == nullptr) return;
  const int32_t nKey = PickNearestSpotByRoute(*world.pSpots, pUnit->m_dwAreaNode, pUnit->m_vPos);
  if (nKey == -1) return;
  const S_BATTLE_SPOT* pSpot = nullptr;
  for (const S_BATTLE_SPOT& spot : world.pSpots->m_B) {
    // Entries without a node are skipped, and the first one left with the key is taken if several
    // share it.
    if (spot.m_byNode < kAiNoNode && spot.m_nKey == nKey) {
      pSpot = &spot;
      break;
    }
  }
  if (pSpot == nullptr) return;
  float q[4];
  // Half a turn added to the spot's facing points behind it. A facing of 3.0 becomes 6.14, wrapped
  // to about -0.14.
  OffsetPositionByAngle(pSpot->m_vPos, AbstractWrapOnce(pSpot->m_fFacing + zeb2::kPi), kAbstractSpotStandOff, q);
  uint32_t dwMain = kAiNoNode;
  uint32_t dwPart = kAiNoNode;
  GetAreaNodeAt(q, &dwMain, &dwPart);
  ResetUnitAiTarget(pRecord);
  // The more specific part node wins when the point has one; the main node is the fallback.
  PlaceUnitAt(world, dwUnit, dwPart < kAreaNodeCount ? dwPart : dwMain, q, pRecord->m_fFacing);
}

void ScatterStuckUnit(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit) {
  S_UNIT_AI* pRecord = AbstractRecord(world, dwUnit);
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (pRecord == nullptr || pUnit == nullptr) return;
  // Clearing the flag makes this a single jump; the next phase walks again unless the unit is
  // marked stuck once more.
  pRecord->m_dwFlags &= ~static_cast<uint32_t>(kUnitAiStuck);
  const uint32_t A = pUnit->m_dwAreaNode;
  float vPoint[4];
  PickRandomPointInNode(A, pUnit->m_vPos, kAbstractScatterRadius, vPoint);
  MoveUnitToInNode(world, dwUnit, A, vPoint);
}

void RelocateUnplacedUnit(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit) {
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (pUnit == nullptr) return;
  float vPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Area cells near the unit are tried first and the nearest node only if none is found. When both
  // fail the origin is used, written afresh whatever the searches left in the point.
  if (!FindNearbyAreaCellPoint(pUnit->m_vPos, vPoint) && !FindNearestAreaNodePoint(pUnit->m_vPos, vPoint)) {
    vPoint[0] = vPoint[1] = vPoint[2] = 0.0f;
    vPoint[3] = 1.0f;
  }
  MoveUnitTo(world, dwUnit, vPoint);
}

// ---- outposts ----------------------------------------------------------------------------

bool WearNearbyOutposts(uint32_t dwUnit) {
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (pUnit == nullptr) return false;
  uint32_t x = 0;
  uint32_t z = 0;
  GetCoarseCell(pUnit->m_vPos, &x, &z);
  constexpr uint32_t kLast = CCoarseCellGrid::kGridSize - 1;
  // The border tests come before the subtraction because the cell numbers are unsigned and 0 - 1
  // would wrap. A unit wears at most one outpost per step, and the cell it stands in is not tried.
  if (x > 0 && WearOutpost(dwUnit, x - 1, z)) return true;
  if (x < kLast && WearOutpost(dwUnit, x + 1, z)) return true;
  if (z > 0 && WearOutpost(dwUnit, x, z - 1)) return true;
  return z < kLast && WearOutpost(dwUnit, x, z + 1);
}

// Takes the cell before the unit, while WearOutpost takes the unit first. All three are plain
// uint32_t, so the compiler does not notice a swapped call.
bool CanUnitWearOutpost(uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwUnit) {
  const CCoarseCellGrid::S_OUTPOST* pOutpost = AbstractOutpost(dwCellX, dwCellZ);
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  const CBattleState* pState = GetBattleState();
  if (pOutpost == nullptr || pUnit == nullptr || pState == nullptr) return false;
  // An outpost that is not ready cannot be worn, so one worn down to 0 drops out here until it is
  // made ready again.
  if (pOutpost->m_byReady == 0 || pOutpost->m_bySide >= kSideCount) return false;
  const S_TROOP* pTroop = FindBattleTroop(pUnit->m_dwTroop);
  if (pTroop == nullptr || pTroop->m_dwSide >= kSideCount) return false;
  if (!pState->IsSideHostile(pTroop->m_dwSide, pOutpost->m_bySide)) return false;
  // Lying next to the unit in the grid is not enough: its node and the outpost's node must also be
  // linked with this flag.
  return IsNodeLinkFlag2(pUnit->m_dwAreaNode, pOutpost->m_byAreaNode, false);
}

bool WearOutpost(uint32_t dwUnit, uint32_t dwCellX, uint32_t dwCellZ) {
  if (!CanUnitWearOutpost(dwCellX, dwCellZ, dwUnit)) return false;
  CCoarseCellGrid::S_OUTPOST* pOutpost = AbstractOutpost(dwCellX, dwCellZ);
  // The check above has already found the outpost, the unit and its troop, so they are used
  // without further tests.
  const S_TROOP* pTroop = FindBattleTroop(FindBattleUnit(dwUnit)->m_dwTroop);
  const uint32_t dwWear = pTroop->m_dwLevelCopy >= kAbstractHeavyWearLevel ? kAbstractOutpostHeavyWear : kAbstractOutpostWear;
  const uint32_t dwControl = std::min<uint32_t>(pOutpost->m_byControl, kAbstractOutpostFull);
  // Compared before subtracting, so the unsigned value cannot wrap below 0. From 100, a troop
  // under level 3 needs four steps (75, 50, 25, 0); one of level 3 or more needs a single step.
  pOutpost->m_byControl = static_cast<uint8_t>(dwControl > dwWear ? dwControl - dwWear : 0);
  if (pOutpost->m_byControl == 0) pOutpost->m_byReady = 0;
  return true;
}

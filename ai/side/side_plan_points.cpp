/*
 * Turns posts of the side AI into places on the map: positions, facings and area nodes. A post's
 * kind and index become a number in one flat list of the plan's points, the number becomes an
 * entry, and the entry's position is used as stored or moved along or against its heading. Getters
 * that find no plan or entry work from a fixed origin entry, while the find and pick functions
 * report failure and leave their outputs alone. The code keeps no state of its own; it reads the
 * battle state and the side record.
 */
#include "ai/side/side_plan_points.h"

#include <cmath>
#include <limits>

#include "app/core/game_random.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/goal_points.h"
#include "ai/route/stage_probes.h"
#include "ai/side/side_ai.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"
#include "battle/services/battle_stage_services.h"
#include "battle/troops/record_operations.h"

namespace {

enum : uint32_t { kPointKind0 = 0, kPointKind1 = 1, kPointKind2 = 2, kPointKind3 = 3, kPointKind4 = 4, kPointKind5 = 5 };

// First entries of each list.
constexpr uint32_t kEntryPart2 = 1;
constexpr uint32_t kEntryKind2 = 2;
constexpr uint32_t kEntryKind0 = 6;
constexpr uint32_t kEntryKind3 = 10;
constexpr uint32_t kEntryKind5 = 20;
// Stand points follow the targets: 40-43 for part 2, 44-59 as four for each of the four kind-2
// targets, then two for each kind-3 target from 60 on. GetSidePlanEntry and GetSidePlanTargetPose
// both rely on these bounds, so a changed list length shifts the numbers after it.
constexpr uint32_t kEntryPart2Stands = 40;
constexpr uint32_t kEntryKind2Stands = 44;
constexpr uint32_t kEntryKind3Stands = 60;
constexpr uint32_t kKind2StandsPerTarget = 4;
constexpr uint32_t kKind3StandsPerTarget = 2;

constexpr float kKind3StandBack = 70.0f;
constexpr float kKind3RearBack = 150.0f;
constexpr float kKind5RearBackB = 250.0f;
constexpr float kKind5RearBackC = 400.0f;
// Comes on top of kKind5RearBackB, so the offset point of a kind-5 post lies 250 + 800 = 1050
// behind its target.
constexpr float kKind5OffsetFurther = 800.0f;
constexpr float kRallyAhead = 2200.0f;
constexpr float kRallyAheadFar = 3000.0f;
constexpr float kFormationAhead = 1000.0f;
constexpr float kFormationAheadFar = 3000.0f;
constexpr float kFormationAheadMiddle = 2000.0f;
// Picked by the low two bits of k, the sign giving the side: k = 1 is 1000 to one side, k = 2 is
// 2000 to the other.
constexpr float kFormationSideways[4] = {1000.0f, -1000.0f, 2000.0f, -2000.0f};
// Compared with the absolute angle off the facing, so 45 degrees admits a cone 90 degrees wide,
// and the 30 degrees below one of 60.
constexpr float kPickArc = zeb2::kPi / 4.0f;
constexpr float kStandPickArc = zeb2::kPi / 6.0f;
constexpr float kPickElevation = zeb2::kPi / 4.0f;

// Role troops whose members the pickers send people to.
constexpr uint32_t kPickRoleKind1 = 1;
constexpr uint32_t kPickRoleKind2 = 2;
constexpr uint32_t kPickRoleKind0 = 3;
constexpr uint32_t kPart2 = 2;
// Target i of kind 2 goes with siege part 3 + i, so four targets use parts 3 to 6.
constexpr uint32_t kFirstKind2Part = 3;
// The pickers hold slots for four targets of kinds 0 and 2.
constexpr uint32_t kPickMaxCount = 4;

// Has to stay one object handed out by reference: GetSidePlanTargetPose recognises a missing entry
// by this address, which a copy with equal values would not match.
const S_SIDE_PLAN_POINT kOriginEntry{{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 0, 0};

// Entry n of the post's plan; the origin entry without plan or entry.
const S_SIDE_PLAN_POINT& PostEntry(const S_SIDE_POST_TARGET& post, uint32_t n) {
  const S_SIDE_PLAN* pPlan = GetSidePlanAt(post.m_dwPlan);
  const S_SIDE_PLAN_POINT* pEntry = pPlan != nullptr ? GetSidePlanEntry(*pPlan, n) : nullptr;
  return pEntry != nullptr ? *pEntry : kOriginEntry;
}

// The entry a post stands for; past the end of the list when the index lies outside
// its kind's list.
uint32_t PostEntryNumber(const S_SIDE_POST_TARGET& post) {
  // The index is checked for its kind because a larger one would land in the next list: index 4 of
  // kind 2 would be entry 6, the first kind-0 target. Kind 1 ignores the index, and kind 4 takes
  // the default, entry 0.
  const uint32_t i = post.m_dwIndex;
  switch (post.m_dwKind) {
    case kPointKind0: return i < S_SIDE_AI::kKind0Count ? kEntryKind0 + i : kSidePlanEntryCount;
    case kPointKind1: return kEntryPart2;
    case kPointKind2: return i < S_SIDE_AI::kKind2Count ? kEntryKind2 + i : kSidePlanEntryCount;
    case kPointKind3: return i < S_SIDE_AI::kKind3Count ? kEntryKind3 + i : kSidePlanEntryCount;
    case kPointKind5: return i < S_SIDE_AI::kAssignmentCount ? kEntryKind5 + i : kSidePlanEntryCount;
    default: return 0;
  }
}

// The entry of the post's index in another kind's list.
uint32_t ListEntryNumber(uint32_t dwFirst, uint32_t dwListCount, uint32_t dwIndex) {
  // Bounded by the list the caller names, not by the post's own kind; an index outside gives a
  // number for which GetSidePlanEntry returns null.
  return dwIndex < dwListCount ? dwFirst + dwIndex : kSidePlanEntryCount;
}

// Half a turn from the facing, so that an offset along the result runs backwards from the target.
float BehindYaw(float fFacing) { return WrapAngleDelta(fFacing, -zeb2::kPi); }

void CopyPosition(const float (&vIn)[4], float (&vOut)[4]) {
  for (int i = 0; i < 4; ++i) vOut[i] = vIn[i];
}

void PointBehind(const S_SIDE_PLAN_POINT& entry, float fDistance, float (&vOut)[4]) {
  OffsetPositionByAngle(entry.m_vPos, BehindYaw(entry.m_fHeading), fDistance, vOut);
}

uint32_t MainNodeAt(const float (&vPosition)[4]) {
  uint32_t dwMain = kAiNoNode;
  uint32_t dwPart = kAiNoNode;
  GetAreaNodeAt(vPosition, &dwMain, &dwPart);
  return dwMain;
}

// The stored nodes of the area cell under the position.
void CellNodesUnder(const float (&vPosition)[4], uint32_t* pdwMain, uint32_t* pdwPart) {
  const S_AREA_CELL_COORDS cell = GetAreaCellXZ(vPosition[0], vPosition[2]);
  GetAreaCellNodes(cell.m_dwX, cell.m_dwZ, pdwMain, pdwPart);
}

void SetNode(uint32_t* pdwNode, uint32_t dwNode) {
  if (pdwNode != nullptr) *pdwNode = dwNode;
}

const S_SIDE_PLAN_POINT& Kind4Entry(const S_SIDE_AI& side) {
  const S_SIDE_PLAN* pPlan = GetSideAiPlan(side);
  return pPlan != nullptr ? pPlan->m_Object : kOriginEntry;
}

// Goes fAhead along the object's heading and takes the facing from there back to the object, so a
// unit at the point looks at its target.
void RallyPoint(const S_SIDE_AI& side, float fAhead, float (&vOut)[4], uint32_t* pdwNode, float* pfFacing) {
  const S_SIDE_PLAN_POINT& target = Kind4Entry(side);
  float vPoint[4];
  OffsetPositionByAngle(target.m_vPos, target.m_fHeading, fAhead, vPoint);
  CopyPosition(vPoint, vOut);
  SetNode(pdwNode, MainNodeAt(vPoint));
  if (pfFacing != nullptr) *pfFacing = GetYawTo(vPoint, target.m_vPos);
}

void FormationPoint(const S_SIDE_AI& side, uint32_t k, float fAhead, float (&vOut)[4], uint32_t* pdwNode) {
  const S_SIDE_PLAN_POINT& target = Kind4Entry(side);
  float vPoint[4];
  OffsetPositionByAngle(target.m_vPos, target.m_fHeading, fAhead, vPoint);
  const double dOffset = kFormationSideways[k & 3u];
  const double dFacing = target.m_fHeading;
  // With heading 0 and k = 0 this adds 1000 to x and leaves z alone.
  vPoint[0] = static_cast<float>(vPoint[0] + dOffset * std::cos(dFacing));
  vPoint[2] = static_cast<float>(vPoint[2] - dOffset * std::sin(dFacing));
  // The sideways step can pass the map edge. Clamping before the node lookup keeps the node and
  // the written position on the same spot.
  ClampToMapBounds(vPoint);
  CopyPosition(vPoint, vOut);
  SetNode(pdwNode, MainNodeAt(vPoint));
}

bool IsUnitInPlay(uint32_t dwUnit) {
  const CBattleState* pState = GetBattleState();
  // The range test stands before the array read, so a number past the units answers false. Any one
  // of the out-of-play bits is enough to fail.
  return pState != nullptr && dwUnit < kUnitCount && (pState->m_Unit[dwUnit].m_byFlags & S_UNIT::kFlagsOutOfPlay) == 0;
}

// Member i of the plan's role troop is a unit in play while the plan is active.
bool IsRoleMemberInPlay(const S_SIDE_PLAN& plan, uint32_t dwRole, uint32_t i) {
  // The pickers pair member i with target i, so the order of members in the role troop decides
  // which target counts as manned.
  if (!IsSidePlanActive(plan)) return false;
  const S_TROOP* pTroop = GetSidePlanRoleTroop(plan, dwRole);
  return pTroop != nullptr && IsUnitInPlay(GetTroopMemberUnit(*pTroop, i));
}

// The leader of role troop 1, in play, of a side, while the plan is active; 300 else.
uint32_t Kind1LeaderInPlay(const S_SIDE_PLAN& plan) {
  if (!IsSidePlanActive(plan)) return kAiNoUnit;
  const S_TROOP* pTroop = GetSidePlanRoleTroop(plan, kPickRoleKind1);
  if (pTroop == nullptr || pTroop->m_dwSide >= kSideCount) return kAiNoUnit;
  const uint32_t dwLeader = GetTroopMemberUnit(*pTroop, pTroop->m_dwLeaderPosition);
  return IsUnitInPlay(dwLeader) ? dwLeader : kAiNoUnit;
}

int32_t PartPercent(const S_SIDE_PLAN& plan, uint32_t dwPart) {
  const uint32_t dwObject = GetSidePlanSiegeObject(plan);
  int32_t nPercent = 0;
  // A missing siege object and a failed query both read as 0, the same as a part with nothing
  // left, so the pickers do not count such a part as usable.
  return dwObject != 0 && SiegeGetPartPercent(dwObject, dwPart, &nPercent) ? nPercent : 0;
}

// The point's height from the top surface under it; whether it lies within the arc
// of the facing and the elevation limit.
bool PassesPickTests(const float (&vFrom)[4], float fFacing, float (&vPoint)[4], bool bTestFacing, float fArc,
                     bool bTestElevation) {
  // The surface height has to replace the stored one before the elevation test uses it. vPoint
  // changes even when a test fails, which is why the pickers pass a local point and write vOut
  // after success.
  vPoint[1] = kHighProbeHeight;
  vPoint[1] = GetTopSurfaceHeight(vPoint);
  // With an arc of 45 degrees, a point 40 degrees off the facing is kept and one 50 degrees off is
  // dropped.
  if (bTestFacing && AbsAngleDelta(GetYawTo(vFrom, vPoint), fFacing) > fArc) return false;
  if (bTestElevation && GetAbsElevationAngle(vFrom, vPoint) > kPickElevation) return false;
  return true;
}

// A stored count of 6 gives 4, which keeps the index the pickers derive from it within the four
// posts.
uint32_t PickCount(uint32_t dwStored) { return dwStored < kPickMaxCount ? dwStored : kPickMaxCount; }

}  // namespace

// The tests climb through the first entries, so each needs just an upper bound and must keep its
// place in the order. Entry 13 is caught by the kind-5 bound and gives m_Group3[3]; entry 50 gives
// m_Group1Points[6], stand 2 of kind-2 target 1.
const S_SIDE_PLAN_POINT* GetSidePlanEntry(const S_SIDE_PLAN& plan, uint32_t n) {
  if (n == 0) return &plan.m_Object;
  if (n == kEntryPart2) return &plan.m_Part2;
  if (n < kEntryKind0) return &plan.m_Group1[n - kEntryKind2];
  if (n < kEntryKind3) return &plan.m_Group2[n - kEntryKind0];
  if (n < kEntryKind5) return &plan.m_Group3[n - kEntryKind3];
  if (n < kEntryPart2Stands) return &plan.m_Group4[n - kEntryKind5];
  if (n < kEntryKind2Stands) return &plan.m_Part2Points[n - kEntryPart2Stands];
  if (n < kEntryKind3Stands) return &plan.m_Group1Points[n - kEntryKind2Stands];
  if (n < kSidePlanEntryCount) return &plan.m_Group3Points[n - kEntryKind3Stands];
  return nullptr;
}

// Null for a missing battle state or a plan number of kSideCount or more; further up that null
// becomes the origin entry or a false result.
S_SIDE_PLAN* GetSidePlanAt(uint32_t dwPlan) {
  CBattleState* pState = GetBattleState();
  return pState != nullptr && dwPlan < kSideCount ? &pState->m_SidePlan[dwPlan] : nullptr;
}

const S_SIDE_PLAN* GetSideAiPlan(const S_SIDE_AI& side) { return GetSidePlanAt(side.m_byPlan); }

const S_TROOP* GetSidePlanRoleTroop(const S_SIDE_PLAN& plan, uint32_t dwRole) {
  const CBattleState* pState = GetBattleState();
  // dwRole indexes the array directly, so it must be a valid role number. The stored troop number
  // is signed, and both ends are tested before it is used as an index.
  const int32_t nTroop = plan.m_nTroop[dwRole];
  if (pState == nullptr || nTroop < 0 || nTroop >= static_cast<int32_t>(kTroopCount)) return nullptr;
  return &pState->m_Troop[nTroop];
}

uint32_t GetSidePlanSiegeObject(const S_SIDE_PLAN& plan) {
  // Built from the attacking side, not from the plan's own number: side 2 gives the first siege
  // object plus 2. A plan without an attacking side gives 0, which PartPercent takes as none.
  return plan.m_nSide >= 0 && plan.m_nSide < static_cast<int32_t>(kSideCount)
             ? S_SIDE_PLAN::kFirstSiegeObject + static_cast<uint32_t>(plan.m_nSide)
             : 0;
}

void GetSidePlanTargetPosition(const S_SIDE_POST_TARGET& post, float (&vOut)[4]) {
  // The entry's valid mark is not looked at; where an absent target matters, test the post's
  // active bit first, as GetKind0TargetPoint does.
  CopyPosition(PostEntry(post, PostEntryNumber(post)).m_vPos, vOut);
}

float GetSidePlanTargetFacing(const S_SIDE_POST_TARGET& post) {
  return PostEntry(post, PostEntryNumber(post)).m_fHeading;
}

void GetSidePlanTargetPose(const S_SIDE_POST_TARGET& post, uint32_t n, float (&vOut)[4], float* pfFacing) {
  uint32_t dwEntry = kSidePlanEntryCount;
  if (post.m_dwKind == kPointKind2) {
    if (post.m_dwIndex < S_SIDE_AI::kKind2Count && n < kKind2StandsPerTarget) {
      // Index 1 and n = 2 give 44 + 4 + 2 = 50. Without the bound on n, n = 4 would reach the next
      // target's first stand.
      dwEntry = kEntryKind2Stands + kKind2StandsPerTarget * post.m_dwIndex + n;
    }
  } else if (post.m_dwKind == kPointKind3) {
    if (post.m_dwIndex < S_SIDE_AI::kKind3Count && n < kKind3StandsPerTarget) {
      dwEntry = kEntryKind3Stands + kKind3StandsPerTarget * post.m_dwIndex + n;
    }
  } else if (n < S_SIDE_PLAN::kPart2PointCount) {
    // The remaining kinds share the part 2 stands, whatever their index.
    dwEntry = kEntryPart2Stands + n;
  }
  const S_SIDE_PLAN_POINT& entry = PostEntry(post, dwEntry);
  // The address test keeps a missing entry at the origin itself rather than 70 away from it.
  if (post.m_dwKind == kPointKind3 && &entry != &kOriginEntry) {
    PointBehind(entry, kKind3StandBack, vOut);
  } else {
    CopyPosition(entry.m_vPos, vOut);
  }
  if (pfFacing != nullptr) *pfFacing = entry.m_fHeading;
}

// Reads the kind-3 list whatever the post's kind, and starts from the target entry, not from a
// stand entry as GetSidePlanTargetPose does. The facing stays the target's heading, so it points
// from the rear point towards the target.
void GetSidePlanRearPoint(const S_SIDE_POST_TARGET& post, float (&vOut)[4], float* pfFacing) {
  const S_SIDE_PLAN_POINT& entry = PostEntry(post, ListEntryNumber(kEntryKind3, S_SIDE_AI::kKind3Count, post.m_dwIndex));
  PointBehind(entry, kKind3RearBack, vOut);
  if (pfFacing != nullptr) *pfFacing = entry.m_fHeading;
}

void GetSidePlanRearPointB(const S_SIDE_POST_TARGET& post, float (&vOut)[4]) {
  const S_SIDE_PLAN_POINT& entry =
      PostEntry(post, ListEntryNumber(kEntryKind5, S_SIDE_AI::kAssignmentCount, post.m_dwIndex));
  PointBehind(entry, kKind5RearBackB, vOut);
}

void GetSidePlanRearPointC(const S_SIDE_POST_TARGET& post, float (&vOut)[4], float* pfFacing) {
  const S_SIDE_PLAN_POINT& entry =
      PostEntry(post, ListEntryNumber(kEntryKind5, S_SIDE_AI::kAssignmentCount, post.m_dwIndex));
  PointBehind(entry, kKind5RearBackC, vOut);
  if (pfFacing != nullptr) *pfFacing = entry.m_fHeading;
}

void GetSidePlanOffsetPoint(const S_SIDE_POST_TARGET& post, float (&vOut)[4]) {
  float vRear[4];
  GetSidePlanRearPointB(post, vRear);
  // The rear point comes from the kind-5 list but the facing from the post's own kind, so the two
  // moves share one line when the post is of kind 5.
  OffsetPositionByAngle(vRear, BehindYaw(GetSidePlanTargetFacing(post)), kKind5OffsetFurther, vOut);
}

void GetSideAiRallyPoint(const S_SIDE_AI& side, float (&vOut)[4], uint32_t* pdwNode, float* pfFacing) {
  RallyPoint(side, kRallyAhead, vOut, pdwNode, pfFacing);
}

void GetSideAiRallyPointFar(const S_SIDE_AI& side, float (&vOut)[4], uint32_t* pdwNode, float* pfFacing) {
  RallyPoint(side, kRallyAheadFar, vOut, pdwNode, pfFacing);
}

void GetSideFormationPointNear(const S_SIDE_AI& side, uint32_t k, float (&vOut)[4], uint32_t* pdwNode) {
  FormationPoint(side, k, kFormationAhead, vOut, pdwNode);
}

void GetSideFormationPointFar(const S_SIDE_AI& side, uint32_t k, float (&vOut)[4], uint32_t* pdwNode) {
  // Bit 2 of k picks the depth and the low two bits the sideways step: k = 6 stands 3000 ahead and
  // 2000 sideways, k = 2 is 2000 ahead with the same step.
  FormationPoint(side, k, (k & 4u) != 0 ? kFormationAheadFar : kFormationAheadMiddle, vOut, pdwNode);
}

bool GetKind0TargetPoint(const S_SIDE_AI& side, uint32_t dwIndex, float (&vOut)[4], uint32_t* pdwNode) {
  if (dwIndex >= S_SIDE_AI::kKind0Count) return false;
  const S_SIDE_AI_SLOT& slot = side.m_Kind0[dwIndex];
  if ((slot.m_byFlags & kSidePostActive) == 0) return false;
  GetSidePlanTargetPosition(slot, vOut);
  uint32_t dwMain = kAiNoNode;
  uint32_t dwPart = kAiNoNode;
  CellNodesUnder(vOut, &dwMain, &dwPart);
  // The part node wins when the cell has one, with the main node as fallback; GetKind2TargetPoint
  // reports the main node alone.
  SetNode(pdwNode, dwPart < kAiNoNode ? dwPart : dwMain);
  return true;
}

bool GetKind2TargetPoint(const S_SIDE_AI& side, uint32_t dwIndex, float (&vOut)[4], uint32_t* pdwNode) {
  if (dwIndex >= S_SIDE_AI::kKind2Count) return false;
  const S_SIDE_AI_SLOT& slot = side.m_Kind2[dwIndex];
  if ((slot.m_byFlags & kSidePostActive) == 0) return false;
  GetSidePlanTargetPosition(slot, vOut);
  uint32_t dwMain = kAiNoNode;
  uint32_t dwPart = kAiNoNode;
  CellNodesUnder(vOut, &dwMain, &dwPart);
  SetNode(pdwNode, dwMain);
  return true;
}

bool GetKind1AnchorPoint(const S_SIDE_AI& side, float (&vOut)[4], uint32_t* pdwNode) {
  const S_SIDE_PLAN* pPlan = GetSideAiPlan(side);
  // A role-1 leader in play comes first, with his current position and node, even if the kind-1
  // post is not active. The fixed target below serves when there is no such leader, and it does
  // need the active post.
  if (pPlan != nullptr && IsSidePlanActive(*pPlan)) {
    const S_TROOP* pTroop = GetSidePlanRoleTroop(*pPlan, kPickRoleKind1);
    const uint32_t dwLeader = pTroop != nullptr ? GetTroopMemberUnit(*pTroop, pTroop->m_dwLeaderPosition) : kAiNoUnit;
    if (IsUnitInPlay(dwLeader)) {
      // The battle state cannot be null here, since IsUnitInPlay has just answered true.
      const S_UNIT& leader = GetBattleState()->m_Unit[dwLeader];
      CopyPosition(leader.m_vPos, vOut);
      SetNode(pdwNode, leader.m_dwAreaNode);
      return true;
    }
  }
  if ((side.m_Kind1.m_byFlags & kSidePostActive) == 0) return false;
  GetSidePlanTargetPosition(side.m_Kind1, vOut);
  uint32_t dwMain = kAiNoNode;
  uint32_t dwPart = kAiNoNode;
  CellNodesUnder(vOut, &dwMain, &dwPart);
  SetNode(pdwNode, dwMain);
  return true;
}

bool FindNearestActivePlanSlot(const S_SIDE_AI& side, const float (&vFrom)[4], float (&vOut)[4], uint32_t* pdwNode) {
  float fBest = std::numeric_limits<float>::max();
  bool bFound = false;
  for (const S_SIDE_AI_SLOT& slot : side.m_Kind3) {
    // Just the active bit is tested, so a post closed to workers is still a candidate.
    if ((slot.m_byFlags & kSidePostActive) == 0) continue;
    float vTarget[4];
    GetSidePlanTargetPosition(slot, vTarget);
    const float fDistance = GetGroundDistance(vFrom, vTarget);
    if (fDistance < fBest) {
      fBest = fDistance;
      CopyPosition(vTarget, vOut);
      bFound = true;
    }
  }
  // One node lookup for the final winner, after the loop; with no active post neither output is
  // written.
  if (bFound) SetNode(pdwNode, MainNodeAt(vOut));
  return bFound;
}

int32_t FindNearestClosedKind5Assignment(const S_SIDE_AI& side, const float (&vFrom)[4]) {
  float fBest = std::numeric_limits<float>::max();
  int32_t nBest = -1;
  for (uint32_t i = 0; i < S_SIDE_AI::kAssignmentCount; ++i) {
    const S_SIDE_AI_ASSIGNMENT& post = side.m_Assignment[i];
    // Both bits are required: an active post still open to workers is skipped, and so is a closed
    // bit on an inactive post.
    if ((post.m_byFlags & (kSidePostActive | kSidePostClosed)) != (kSidePostActive | kSidePostClosed)) continue;
    float vRear[4];
    GetSidePlanRearPointB(post, vRear);
    // Distance is measured to the point 250 behind the target, not to the target. The strict
    // comparison keeps the lower index on a tie.
    const float fDistance = GetGroundDistance(vFrom, vRear);
    if (fDistance < fBest) {
      fBest = fDistance;
      nBest = static_cast<int32_t>(i);
    }
  }
  if (nBest < 0) return -1;
  // The plan number takes the handle's side part: plan 1 and index 7 give 65536 + 5 * 256 + 7 =
  // 66823. The -1 above is read as no post by GetSideAiSlotByHandle.
  return MakeSidePostHandle(side.m_byPlan, kPointKind5, static_cast<uint32_t>(nBest));
}

bool PickKind1TargetPoint(const S_SIDE_AI& side, const float (&vFrom)[4], float fFacing, float (&vOut)[4],
                          uint32_t* pdwNode) {
  const S_SIDE_PLAN* pPlan = GetSideAiPlan(side);
  if (pPlan == nullptr) return false;
  // Usable in two ways: the role-1 leader is in play, or part 2 has some percent left and a value
  // above zero.
  const bool bUsable = Kind1LeaderInPlay(*pPlan) != kAiNoUnit ||
                       (PartPercent(*pPlan, kPart2) > 0 && GetSidePlanPartValue(*pPlan) > 0);
  if (!bUsable) return false;
  float vPoint[4];
  uint32_t dwNode = kAiNoNode;
  if (!GetKind1AnchorPoint(side, vPoint, &dwNode)) return false;
  if (!PassesPickTests(vFrom, fFacing, vPoint, true, kPickArc, true)) return false;
  CopyPosition(vPoint, vOut);
  SetNode(pdwNode, dwNode);
  return true;
}

bool PickKind2TargetPoint(const S_SIDE_AI& side, const float (&vFrom)[4], float fFacing, float (&vOut)[4],
                          uint32_t* pdwNode) {
  const S_SIDE_PLAN* pPlan = GetSideAiPlan(side);
  if (pPlan == nullptr) return false;
  const uint32_t n = PickCount(pPlan->m_nGroup1Count);
  // Leaves before the draw, so an empty list takes no random number.
  if (n == 0) return false;
  const uint32_t s = RandomInt(n);
  // Visits each index once from a random start: n = 4 and s = 1 give 2, 3, 0, 1. A target that
  // fails a test hands over to the next, and false means that none of the n passed.
  for (uint32_t k = 1; k <= n; ++k) {
    const uint32_t i = (s + k) % n;
    const bool bUsable = IsRoleMemberInPlay(*pPlan, kPickRoleKind2, i) ||
                         (PartPercent(*pPlan, kFirstKind2Part + i) != 0 && GetSidePlanGroup1Value(*pPlan, i) != 0);
    if (!bUsable) continue;
    float vPoint[4];
    uint32_t dwNode = kAiNoNode;
    if (!GetKind2TargetPoint(side, i, vPoint, &dwNode)) continue;
    if (!PassesPickTests(vFrom, fFacing, vPoint, true, kPickArc, true)) continue;
    CopyPosition(vPoint, vOut);
    SetNode(pdwNode, dwNode);
    return true;
  }
  return false;
}

bool PickSidePlanStandPoint(const S_SIDE_AI& side, const float (&vFrom)[4], float fFacing, bool bTestFacing,
                            bool bTestElevation, float (&vOut)[4], uint32_t* pdwNode) {
  const S_SIDE_PLAN* pPlan = GetSideAiPlan(side);
  if (pPlan == nullptr) return false;
  const uint32_t n = PickCount(pPlan->m_nGroup2Count);
  if (n == 0) return false;
  const uint32_t s = RandomInt(n);
  for (uint32_t k = 1; k <= n; ++k) {
    const uint32_t i = (s + k) % n;
    // A member in play is required here; unlike in PickKind2TargetPoint, a siege part cannot stand
    // in for him.
    if (!IsRoleMemberInPlay(*pPlan, kPickRoleKind0, i)) continue;
    float vPoint[4];
    uint32_t dwNode = kAiNoNode;
    if (!GetKind0TargetPoint(side, i, vPoint, &dwNode)) continue;
    // With both tests switched off the call still sets the point's height to the surface, so it
    // cannot be skipped.
    if (!PassesPickTests(vFrom, fFacing, vPoint, bTestFacing, kStandPickArc, bTestElevation)) continue;
    CopyPosition(vPoint, vOut);
    SetNode(pdwNode, dwNode);
    return true;
  }
  return false;
}

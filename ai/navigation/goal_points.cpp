/*
 * Turns a wish to enter a node, stand in one or step aside into a concrete position. The node
 * finders share one shape: the outputs are first filled with the start, the start itself is then
 * tested, and otherwise a fixed ring of cells is probed until a predicate accepts one. Because the
 * outputs hold the start before the search, a failed search needs no repair afterwards. The step
 * finders instead try one or two computed points and send the answer through a common exit. The
 * grids, node statuses and stand counts read here come from the battle state and the navigation
 * map, so those must be built first.
 */
#include "ai/navigation/goal_points.h"

#include <cmath>
#include <cstring>

#include "app/core/game_random.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/ai_geometry.h"
#include "ai/navigation/area_node_cells.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/navigation_map.h"
#include "ai/navigation/path_search.h"
#include "ai/route/unit_presence.h"
#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"

namespace {

constexpr int32_t kStatusFloor = 5;
// Half the side of an area cell, or two navigation cells, so a step often stays in the officer's
// area cell and yet changes its navigation cell.
constexpr float kStepLength = 500.0f;
constexpr float kListedUnitReach = 1000.0f;
// Compared with <=, so a cell already holding one stand is still accepted and one holding two is
// refused.
constexpr uint8_t kStandLimit = 1;
constexpr uint32_t kRandomPointTries = 10;
constexpr double kPi = zeb2::kPi;
constexpr double kHalfPi = zeb2::kHalfPi;
constexpr double kQuarterPi = 0.5 * zeb2::kHalfPi;
constexpr double kDegree = kPi / 180.0;

void CopyGoalPoint(float (&vTo)[4], const float (&vFrom)[4]) { std::memcpy(vTo, vFrom, sizeof(vTo)); }

// The range check comes before the index into m_AreaNode, so callers may pass a "no node" value
// and simply compare the result.
int32_t GoalNodeStatus(uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return S_AREA_NODE::kStatusUnused;
  return pState->m_AreaNode[dwNode].m_nStatus;
}

// Without the range check a cell byte of 200 would match a wanted node 200, though no such node
// exists.
bool CellBelongsTo(const S_AREA_CELL& cell, uint32_t dwNode) {
  return dwNode < kAreaNodeCount && (cell.m_byDefaultNode == dwNode || cell.m_byFirstNode == dwNode);
}

// The link-mode membership of a cell; the matched node when it belongs.
bool MatchCell(const S_AREA_CELL& cell, uint32_t dwNode, bool bLinkMode, uint32_t* pdwMatched) {
  if (dwNode >= kAreaNodeCount) return false;
  if (bLinkMode) {
    if (!CellBelongsTo(cell, dwNode)) return false;
    *pdwMatched = dwNode;
    return true;
  }
  // The first-part node is asked before the main one, so when both link, the first-part node is
  // the one reported. When neither links, the output keeps its earlier value.
  if (IsNodeLinkFlag2(dwNode, cell.m_byFirstNode, false)) {
    *pdwMatched = cell.m_byFirstNode;
    return true;
  }
  if (IsNodeLinkFlag2(dwNode, cell.m_byDefaultNode, false)) {
    *pdwMatched = cell.m_byDefaultNode;
    return true;
  }
  return false;
}

// The cell stands on gimmick-floor ground that a mover heading for a node other than
// a status-5 one leaves alone.
bool FailsStatusFilter(uint32_t dwWanted, uint32_t dwX, uint32_t dwZ) {
  // A wanted node of status 5 switches the filter off, since its own ground is what the filter
  // would refuse.
  return GoalNodeStatus(dwWanted) != kStatusFloor && IsInStatus5AreaNode(dwX, dwZ);
}

// Tries the start cell plus each ring offset on a grid of the size; the first cell the
// test takes.
template <typename TEST>
bool ProbeCells(uint32_t dwGridSize, uint32_t dwX, uint32_t dwZ, TEST&& test, uint32_t* pdwOutX, uint32_t* pdwOutZ) {
  for (const auto& offset : AreaCellProbeOffsets) {
    // Signed 64-bit sums let an offset of -1 from column 0 give -1, which the next test drops;
    // unsigned sums would wrap to a huge index.
    const int64_t nX = int64_t{dwX} + offset[0];
    const int64_t nZ = int64_t{dwZ} + offset[1];
    if (nX < 0 || nZ < 0 || nX >= dwGridSize || nZ >= dwGridSize) continue;
    if (test(static_cast<uint32_t>(nX), static_cast<uint32_t>(nZ))) {
      *pdwOutX = static_cast<uint32_t>(nX);
      *pdwOutZ = static_cast<uint32_t>(nZ);
      return true;
    }
  }
  return false;
}

// The area cell holding navigation cell (x, z).
S_AREA_CELL_COORDS AreaCellOfNavCell(uint32_t dwX, uint32_t dwZ) {
  // Multiplying before dividing keeps the grouping right: navigation cells 4 to 7 give 1000 to
  // 1750 units and so all fall in area cell 1.
  return S_AREA_CELL_COORDS{dwX * kNavCellUnits / 1000, dwZ * kNavCellUnits / 1000};
}

// Probe over area cells for any cell the predicate takes; its centre.
template <typename TEST>
bool ProbeAreaCentre(const float (&vFrom)[4], TEST&& test, float (&vOut)[4], S_AREA_CELL_COORDS* pCell) {
  const S_AREA_CELL_COORDS start = GetAreaCellOfPosition(vFrom);
  uint32_t dwX = 0;
  uint32_t dwZ = 0;
  // The outputs are written only after a hit, which is what lets callers put their fallback
  // position in vOut beforehand.
  if (!ProbeCells(kAreaGridSize, start.m_dwX, start.m_dwZ, test, &dwX, &dwZ)) return false;
  AreaCellToPosition(dwX, dwZ, vOut);
  if (pCell != nullptr) *pCell = S_AREA_CELL_COORDS{dwX, dwZ};
  return true;
}

bool IsInNodeAt(const float (&vPosition)[4], uint32_t dwNode) {
  // Both start at a value that no valid node equals, so a lookup that sets neither cannot produce
  // a match.
  uint32_t dwMain = kAreaNodeCount;
  uint32_t dwPart = kAreaNodeCount;
  GetAreaNodeAt(vPosition, &dwMain, &dwPart);
  return dwNode < kAreaNodeCount && (dwMain == dwNode || dwPart == dwNode);
}

// A step point the officer may take: in its own node, on a navigation cell free there.
bool IsStepAccepted(const CNavigationMap& map, const float (&vPoint)[4], uint32_t dwNode) {
  // Node membership has to be tested separately, because outside shared cells the blocked test
  // ignores which node is asked about.
  if (!IsInNodeAt(vPoint, dwNode)) return false;
  const S_NAV_CELL_COORDS nav = GetNavCellCoords(vPoint);
  return !map.IsCellBlocked(nav.m_dwX, nav.m_dwZ, dwNode);
}

// A quarter turn from the yaw: to the left, or to the right when the officer's unit AI
// flag bit 0 says so.
float QuarterTurn(const S_OFFICER_AI& officer, float fYaw) {
  // An officer without a unit AI record turns left, the same as one whose bit 0 is clear.
  const bool bRight = officer.m_pUnitAi != nullptr && (officer.m_pUnitAi->m_dwFlags & 1u) != 0;
  return WrapAngleDelta(static_cast<float>(fYaw + (bRight ? -kHalfPi : kHalfPi)), 0.0f);
}

// Common exit of the step finders. A refused point is replaced by the officer's own position, and
// the node is the officer's own in both cases, since an accepted point has already been shown to
// lie in it.
bool FinishStep(const S_OFFICER_AI& officer, bool bAccepted, const float (&vPoint)[4], float (&vOut)[4],
                uint32_t* pdwOutNode) {
  if (bAccepted) {
    CopyGoalPoint(vOut, vPoint);
  } else {
    CopyGoalPoint(vOut, officer.m_vPos);
  }
  *pdwOutNode = officer.m_nAreaId;
  return bAccepted;
}

}  // namespace

S_AREA_CELL_COORDS GetAreaCellXZ(float fX, float fZ) {
  const float vPosition[4] = {fX, 0.0f, fZ, 1.0f};
  return GetAreaCellOfPosition(vPosition);
}

bool IsSquareClearInNode(const CNavigationMap& map, uint32_t dwNode, const float (&vCentre)[4], float fHalfSize) {
  const float vLow[4] = {static_cast<float>(static_cast<double>(vCentre[0]) - fHalfSize), 0.0f,
                         static_cast<float>(static_cast<double>(vCentre[2]) - fHalfSize), 1.0f};
  const float vHigh[4] = {static_cast<float>(static_cast<double>(vCentre[0]) + fHalfSize), 0.0f,
                          static_cast<float>(static_cast<double>(vCentre[2]) + fHalfSize), 1.0f};
  // Each bound clamped to the map; a negative size gives the empty square of no cells.
  const S_NAV_CELL_COORDS navLow = GetNavCellCoords(vLow);
  const S_NAV_CELL_COORDS navHigh = GetNavCellCoords(vHigh);
  // The coarse pass runs first because one area cell stands for sixteen navigation cells, so a bad
  // square is usually refused early. With a centre at 5000 on both axes and a half size of 600,
  // the bounds are 4400 and 5600: area cells 4 to 5, then navigation cells 17 to 22, making 4 and
  // 36 cells to test.
  const S_AREA_CELL_COORDS areaLow = GetAreaCellOfPosition(vLow);
  const S_AREA_CELL_COORDS areaHigh = GetAreaCellOfPosition(vHigh);
  for (uint32_t x = areaLow.m_dwX; x <= areaHigh.m_dwX; ++x) {
    for (uint32_t z = areaLow.m_dwZ; z <= areaHigh.m_dwZ; ++z) {
      if (!IsAreaCellPassableForNode(x, z, dwNode, map, true)) return false;
    }
  }
  for (uint32_t x = navLow.m_dwX; x <= navHigh.m_dwX; ++x) {
    for (uint32_t z = navLow.m_dwZ; z <= navHigh.m_dwZ; ++z) {
      // The planes are read directly instead of through IsCellBlocked, so horses and troops
      // standing there do not count, and a shared cell needs both of its planes clear.
      if (map.TestPlane0(x, z) || map.TestPlane1(x, z)) return false;
      if (!CellBelongsTo(GetAreaCell(AreaCellOfNavCell(x, z)), dwNode)) return false;
    }
  }
  return true;
}

uint32_t CountSideOfficersAround(const CNavigationMap& map, uint32_t dwSide, const float (&vPosition)[4]) {
  const S_NAV_CELL_COORDS cell = GetNavCellCoords(vPosition);
  return map.GetHash().CountSideOfficersAround(cell.m_dwX, cell.m_dwZ, dwSide);
}

// Removal comes first so that a move within one cell keeps a full count: 255 drops to 254 and
// returns to 255, whereas adding first would stay at 255 and then lose one. If the old cell is
// already at 0, the new one still gains a stand.
void MoveStandMark(CNavigationMap& map, const float (&vOld)[4], const float (&vNew)[4]) {
  map.GetHash().RemoveUnitFromCell(GetAreaCellOfPosition(vOld));
  map.GetHash().AddUnitToCell(GetAreaCellOfPosition(vNew));
}

bool IsStepTowardListedUnits(const CNavigationMap& map, std::span<const S_UNIT_AI> unitAi, uint32_t dwUnit,
                             float fYaw) {
  if (dwUnit >= unitAi.size()) return false;
  const float(&vOwn)[4] = unitAi[dwUnit].m_vPos;
  float vAhead[4];
  OffsetPositionByAngle(vOwn, fYaw, kStepLength, vAhead);
  const float fAhead = GetNearestTrackedUnitDistance(map.GetHash(), unitAi, vAhead, dwUnit);
  if (fAhead > kListedUnitReach) return false;
  // Being near is not enough; the step must also shorten the distance. A unit 300 straight ahead
  // is 200 away after the step and gives true, but one 200 ahead is overshot, ends 300 behind and
  // gives false.
  return fAhead < GetNearestTrackedUnitDistance(map.GetHash(), unitAi, vOwn, dwUnit);
}

bool FindAreaCellTowardNode(const CNavigationMap& map, S_AREA_CELL_COORDS start, uint32_t dwNode, bool bLinkMode,
                            S_AREA_CELL_COORDS* pOut, uint32_t* pdwOutNode) {
  *pOut = start;
  *pdwOutNode = dwNode;
  // This shortcut ignores both the link mode and the blocked bitmap, so a mover already on
  // status-5 ground is not sent elsewhere because its cell is marked blocked.
  if (GoalNodeStatus(dwNode) == kStatusFloor && CellBelongsTo(GetAreaCell(start), dwNode)) return true;
  // Rejected candidates may overwrite this during the probe. It is still right after a hit,
  // because the accepted cell has just passed MatchCell itself.
  uint32_t dwMatched = dwNode;
  auto test = [&](uint32_t dwX, uint32_t dwZ) {
    if (!MatchCell(GetAreaCell(S_AREA_CELL_COORDS{dwX, dwZ}), dwNode, bLinkMode, &dwMatched)) return false;
    return !map.IsAreaBlocked(dwX, dwZ) && !FailsStatusFilter(dwNode, dwX, dwZ);
  };
  uint32_t dwX = 0;
  uint32_t dwZ = 0;
  if (!ProbeCells(kAreaGridSize, start.m_dwX, start.m_dwZ, test, &dwX, &dwZ)) return false;
  *pOut = S_AREA_CELL_COORDS{dwX, dwZ};
  *pdwOutNode = dwMatched;
  return true;
}

bool FindNavCellTowardNode(const CNavigationMap& map, S_NAV_CELL_COORDS start, uint32_t dwNode, bool bLinkMode,
                           S_NAV_CELL_COORDS* pOut, uint32_t* pdwOutNode) {
  *pOut = start;
  *pdwOutNode = dwNode;
  if (GoalNodeStatus(dwNode) == kStatusFloor && IsCellInAreaNode(start.m_dwX, start.m_dwZ, dwNode)) return true;
  uint32_t dwMatched = dwNode;
  auto test = [&](uint32_t dwX, uint32_t dwZ) {
    const S_AREA_CELL_COORDS area = AreaCellOfNavCell(dwX, dwZ);
    if (!MatchCell(GetAreaCell(area), dwNode, bLinkMode, &dwMatched)) return false;
    // The blocked test takes the matched node, not the wanted one, because a shared cell picks its
    // plane by node. With the link mode clear, the wanted node may not be in the cell at all, and
    // a shared cell would then count as blocked.
    return !map.IsCellBlocked(dwX, dwZ, dwMatched) && !FailsStatusFilter(dwNode, area.m_dwX, area.m_dwZ);
  };
  uint32_t dwX = 0;
  uint32_t dwZ = 0;
  if (!ProbeCells(kNavGridSize, start.m_dwX, start.m_dwZ, test, &dwX, &dwZ)) return false;
  *pOut = S_NAV_CELL_COORDS{dwX, dwZ};
  *pdwOutNode = dwMatched;
  return true;
}

bool GetPathPointTowardNode(const CNavigationMap& map, const float (&vFrom)[4], uint32_t dwNode, bool bLinkMode,
                            float (&vOut)[4], uint32_t* pdwOutNode) {
  CopyGoalPoint(vOut, vFrom);
  *pdwOutNode = dwNode;
  if (GoalNodeStatus(dwNode) == kStatusFloor && IsInNodeAt(vFrom, dwNode)) return true;
  const S_AREA_CELL_COORDS area = GetAreaCellOfPosition(vFrom);
  const S_NAV_CELL_COORDS nav = GetNavCellCoords(vFrom);
  // A mover already on free ground of the node keeps its exact position; going through the probes
  // would pull it to a cell centre.
  if (CellBelongsTo(GetAreaCell(area), dwNode) && !map.IsCellBlocked(nav.m_dwX, nav.m_dwZ, dwNode)) return true;
  S_AREA_CELL_COORDS found{};
  uint32_t dwAreaNode = dwNode;
  if (!FindAreaCellTowardNode(map, area, dwNode, bLinkMode, &found, &dwAreaNode)) return false;
  S_NAV_CELL_COORDS navFound{};
  uint32_t dwNavNode = dwNode;
  // Starts the fine search in the middle of the area cell: area cell 10 covers navigation cells 40
  // to 43, and 42 begins at 10500 units. The second search is needed because an area cell can pass
  // as open while some of its sixteen navigation cells are blocked.
  const S_NAV_CELL_COORDS navStart{4 * found.m_dwX + 2, 4 * found.m_dwZ + 2};
  // Matching is done afresh here, so the reported node comes from this search, which may end in a
  // different area cell from the first one.
  if (!FindNavCellTowardNode(map, navStart, dwNode, bLinkMode, &navFound, &dwNavNode)) return false;
  GetNavCellCenter(navFound.m_dwX, navFound.m_dwZ, vOut);
  *pdwOutNode = dwNavNode;
  return true;
}

bool FindFreeStandCell(const CNavigationMap& map, const float (&vFrom)[4], uint32_t dwNode, bool bLinkMode,
                       float (&vOut)[4], uint32_t* pdwOutNode) {
  CopyGoalPoint(vOut, vFrom);
  *pdwOutNode = dwNode;
  const COfficerSpatialHash& hash = map.GetHash();
  const S_AREA_CELL_COORDS start = GetAreaCellOfPosition(vFrom);
  if (!map.IsAreaBlocked(start.m_dwX, start.m_dwZ) && !CellBelongsTo(GetAreaCell(start), dwNode) &&
      hash.GetUnitCount(start) <= kStandLimit) {
    return true;
  }
  uint32_t dwMatched = dwNode;
  // A start cell that failed the test above is tried again here under the membership rule. If it
  // passes now, the result is the centre of that cell and not vFrom.
  auto test = [&](uint32_t dwX, uint32_t dwZ) {
    const S_AREA_CELL_COORDS cell{dwX, dwZ};
    if (map.IsAreaBlocked(dwX, dwZ) || FailsStatusFilter(dwNode, dwX, dwZ)) return false;
    return MatchCell(GetAreaCell(cell), dwNode, bLinkMode, &dwMatched) && hash.GetUnitCount(cell) <= kStandLimit;
  };
  if (!ProbeAreaCentre(vFrom, test, vOut, nullptr)) return false;
  *pdwOutNode = dwMatched;
  return true;
}

bool FindReachablePointInNode(const CNavigationMap& map, const float (&vFrom)[4], uint32_t dwNode, float (&vOut)[4],
                              uint32_t* pdwOutNode) {
  CopyGoalPoint(vOut, vFrom);
  *pdwOutNode = dwNode;
  const S_AREA_CELL_COORDS start = GetAreaCellOfPosition(vFrom);
  if (IsNodeStatus3Or4(dwNode) && !IsInStatus5AreaNode(start.m_dwX, start.m_dwZ) &&
      CellBelongsTo(GetAreaCell(start), dwNode) && !map.IsAreaBlocked(start.m_dwX, start.m_dwZ)) {
    return true;
  }
  // The wanted node plays no part in the probe: a cell of any node with status 3 or 4 will do, so
  // the result can lie in a different node from the one asked for.
  auto test = [&](uint32_t dwX, uint32_t dwZ) {
    if (map.IsAreaBlocked(dwX, dwZ) || IsInStatus5AreaNode(dwX, dwZ)) return false;
    const S_AREA_CELL& cell = GetAreaCell(S_AREA_CELL_COORDS{dwX, dwZ});
    return IsNodeStatus3Or4(cell.m_byFirstNode) || IsNodeStatus3Or4(cell.m_byDefaultNode);
  };
  S_AREA_CELL_COORDS found{};
  // The node is read from the found cell and is its main one, even if only the first part
  // qualified. A cell with first part 12 of status 3 and main node 4 reports 4.
  if (!ProbeAreaCentre(vFrom, test, vOut, &found)) return false;
  *pdwOutNode = GetAreaCell(found).m_byDefaultNode;
  return true;
}

bool GetReachablePointNearTroop(const CNavigationMap& map, const float (&vFrom)[4], uint32_t dwNode,
                                float (&vOut)[4]) {
  CopyGoalPoint(vOut, vFrom);
  const S_AREA_CELL_COORDS start = GetAreaCellOfPosition(vFrom);
  // A node of 128 or more fails the membership test, so such a call goes on to the probe, where
  // the start cell can still be chosen but yields its centre.
  if (!IsNodeStatus3Or4(dwNode) && CellBelongsTo(GetAreaCell(start), dwNode) &&
      !map.IsAreaBlocked(start.m_dwX, start.m_dwZ)) {
    return true;
  }
  auto test = [&](uint32_t dwX, uint32_t dwZ) {
    if (map.IsAreaBlocked(dwX, dwZ)) return false;
    const S_AREA_CELL& cell = GetAreaCell(S_AREA_CELL_COORDS{dwX, dwZ});
    // Both nodes must be free of status 3 and 4, while FindReachablePointInNode is content with
    // either one having it.
    return !IsNodeStatus3Or4(cell.m_byFirstNode) && !IsNodeStatus3Or4(cell.m_byDefaultNode);
  };
  return ProbeAreaCentre(vFrom, test, vOut, nullptr);
}

bool FindNearbyAreaCellPoint(const float (&vPosition)[4], float (&vOut)[4]) {
  CopyGoalPoint(vOut, vPosition);
  auto test = [](uint32_t dwX, uint32_t dwZ) {
    // Only the main node is looked at. Blocked cells are not filtered out, so the point may lie on
    // ground that cannot be walked.
    const uint8_t byMain = GetAreaCell(S_AREA_CELL_COORDS{dwX, dwZ}).m_byDefaultNode;
    return byMain >= 1 && byMain < kAreaNodeCount;
  };
  return ProbeAreaCentre(vPosition, test, vOut, nullptr);
}

bool FindStepAwayPoint(const CNavigationMap& map, const S_OFFICER_AI& officer, const float (&vTarget)[4],
                       float (&vOut)[4], uint32_t* pdwOutNode) {
  const uint32_t dwNode = officer.m_nAreaId;
  const CBattleState* pState = GetBattleState();
  float vPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Must precede the lookup of the node's centre, which indexes m_AreaNode with this id.
  if (pState == nullptr || dwNode >= kAreaNodeCount) return FinishStep(officer, false, vPoint, vOut, pdwOutNode);
  const float(&vCentre)[4] = pState->m_AreaNode[dwNode].m_vPos;
  const float fOwn = GetYawTo(officer.m_vPos, vCentre);
  const float fTarget = GetYawTo(vTarget, vCentre);
  // A bearing more than 45 degrees from the target's means the officer is not on the target's side
  // of the centre. Carrying the target's bearing on past the centre then gives a point with the
  // centre between it and the target.
  if (AbsAngleDelta(fTarget, fOwn) > kQuarterPi) {
    OffsetPositionByAngle(vCentre, fTarget, kStepLength, vPoint);
    if (IsStepAccepted(map, vPoint, dwNode)) return FinishStep(officer, true, vPoint, vOut, pdwOutNode);
  }
  // Measured from the officer, not from the centre, so this step goes sideways to the line joining
  // the two.
  OffsetPositionByAngle(officer.m_vPos, QuarterTurn(officer, fOwn), kStepLength, vPoint);
  return FinishStep(officer, IsStepAccepted(map, vPoint, dwNode), vPoint, vOut, pdwOutNode);
}

bool FindStepBackPoint(const CNavigationMap& map, const S_OFFICER_AI& officer, float fYaw, float (&vOut)[4],
                       uint32_t* pdwOutNode) {
  // Needs no range check of its own: IsStepAccepted refuses a node of 128 or more, and the
  // officer's position is returned.
  const uint32_t dwNode = officer.m_nAreaId;
  float vPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float fBack = WrapAngleDelta(static_cast<float>(fYaw + kPi), 0.0f);
  OffsetPositionByAngle(officer.m_vPos, fBack, kStepLength, vPoint);
  if (IsStepAccepted(map, vPoint, dwNode)) return FinishStep(officer, true, vPoint, vOut, pdwOutNode);
  // Turns from the original yaw, not from fBack; a quarter turn from the reversed yaw would come
  // out on the opposite side.
  OffsetPositionByAngle(officer.m_vPos, QuarterTurn(officer, fYaw), kStepLength, vPoint);
  return FinishStep(officer, IsStepAccepted(map, vPoint, dwNode), vPoint, vOut, pdwOutNode);
}

bool PickRandomPointInNode(uint32_t dwNode, const float (&vPosition)[4], float fRadius, float (&vOut)[4]) {
  // Truncated toward zero; a radius that is no number or out of range draws no distance.
  const uint32_t dwRadius =
      fRadius >= 2.0f && fRadius < 4294967296.0f ? static_cast<uint32_t>(fRadius) : 0u;
  // With a radius below 2 the tries all test the same point, but each still draws an angle and so
  // advances the random sequence.
  for (uint32_t i = 0; i < kRandomPointTries; ++i) {
    const double dAngle = WrapAngleDelta(static_cast<float>(RandomInt(360) * kDegree), 0.0f);
    const double dDistance = dwRadius >= 2 ? static_cast<double>(RandomInt(dwRadius)) : 0.0;
    // Yaw 0 points along +z: an angle of 90 degrees with a distance of 400 adds 400 to x and
    // nothing to z.
    const float vPoint[4] = {static_cast<float>(vPosition[0] + std::sin(dAngle) * dDistance), vPosition[1],
                             static_cast<float>(vPosition[2] + std::cos(dAngle) * dDistance), 1.0f};
    // Clamping comes before the node test, so the point tested is the point returned. The loop
    // writes vOut and then reads vPosition again, so the two must not share storage.
    ClampVec4Components(vOut, vPoint, 0.0f, kMapClampMax);
    vOut[3] = 1.0f;
    if (IsInNodeAt(vOut, dwNode)) return true;
  }
  // Replaces the last rejected try, which is still in vOut.
  CopyGoalPoint(vOut, vPosition);
  return false;
}

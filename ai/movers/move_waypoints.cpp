/*
 * Picks the next point and area node a mover heads for, in two stages. The area stage turns the
 * target into a route cell and tries strategies in a fixed order until one answers. The navigation
 * stage then refines that point, unless the area stage called its answer final. State that
 * outlasts a call sits in the mover's own record, reached through pointers: a strategy may store a
 * cell, set one of two pending bits and answer with the mover's own position, and a later call
 * uses that cell in place of a route search. The follow functions run a shorter pair of stages
 * over many of the same helpers.
 */
#include "ai/movers/move_waypoints.h"

#include "ai/movers/nav_operations.h"

#include <cmath>

#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/navigation_map.h"
#include "ai/navigation/path_search.h"
#include "ai/route/route_search.h"
#include "ai/navigation/route_waypoints.h"
#include "ai/route/stage_probes.h"
#include "ai/troop/base_ai_gates.h"
#include "ai/unit/unit_goals.h"
#include "ai/world/ai_records.h"
#include "ai/world/region_entries.h"
#include "ai/world/world_tables.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"

namespace {

// One past the last node index, so "less than this" serves both as the test for a real node and as
// the bounds check before the node array is read.
constexpr uint32_t kWaypointNoNode = kAreaNodeCount;
// Equals the mover's default slot; a slot of 30 or more gets no formation offset.
constexpr uint32_t kWaypointNoSlot = 30;
constexpr float kWaypointPassageArc = 2.0943952f;  // 120 degrees
constexpr float kWaypointPassageNear = 250.0f;
constexpr int32_t kWaypointHeldBackAction = 5;

// The area-level chooser's outputs besides the waypoint.
struct S_WAYPOINT_AREA_LEVEL {
  bool m_bAcross = false;      // the waypoint steps into the next node
  // Cancels the probe request in ChooseMoveWaypoint, even when the navigation level answers with a
  // straight run.
  bool m_bClosedSide = false;  // the step cell does not open toward the own node
};

// The fourth component counts too: a NaN there alone makes the whole point unusable.
bool IsWaypointFinite(const float (&v)[4]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
}

void CopyWaypointVec(float (&vOut)[4], const float (&vIn)[4]) {
  for (int i = 0; i < 4; ++i) vOut[i] = vIn[i];
}

bool IsSameWaypointAreaCell(S_AREA_CELL_COORDS a, S_AREA_CELL_COORDS b) { return a.m_dwX == b.m_dwX && a.m_dwZ == b.m_dwZ; }

bool IsSameWaypointNavCell(S_NAV_CELL_COORDS a, S_NAV_CELL_COORDS b) { return a.m_dwX == b.m_dwX && a.m_dwZ == b.m_dwZ; }

// The mover stays: its own position and area.
void StayAtMover(const S_WAYPOINT_MOVER& mover, float (&vOut)[4], uint32_t* pdwOutArea) {
  CopyWaypointVec(vOut, mover.m_vPos);
  *pdwOutArea = mover.m_dwArea;
}

void SetMoverFlags(S_WAYPOINT_MOVER& mover, uint32_t dwSet, uint32_t dwClear) {
  // Clears before it sets, so a bit named in both masks ends up set. Flags 0110 with set 0001 and
  // clear 0010 become 0101.
  if (mover.m_pdwFlags != nullptr) *mover.m_pdwFlags = (*mover.m_pdwFlags & ~dwClear) | dwSet;
}

bool HasMoverFlag(const S_WAYPOINT_MOVER& mover, uint32_t dwBit) {
  // A bit of 0 reads as not set, so a mover whose bits were left at their defaults has no pending
  // cell.
  return dwBit != 0 && mover.m_pdwFlags != nullptr && (*mover.m_pdwFlags & dwBit) != 0;
}

// The same two fields hold either an area cell or a navigation cell. Callers must set the matching
// pending bit and clear the other one's meaning with it, or the cell is later read on the wrong
// grid.
void StoreMoverPendingCell(S_WAYPOINT_MOVER& mover, uint32_t dwX, uint32_t dwZ) {
  if (mover.m_pdwStoredX != nullptr) *mover.m_pdwStoredX = dwX;
  if (mover.m_pdwStoredZ != nullptr) *mover.m_pdwStoredZ = dwZ;
}

// The pending cell, kept on its grid (area or navigation) whatever the record holds.
uint32_t MoverStoredX(const S_WAYPOINT_MOVER& mover, uint32_t dwGrid) {
  const uint32_t dwX = mover.m_pdwStoredX != nullptr ? *mover.m_pdwStoredX : 0;
  // A value past the grid becomes its last cell: with a grid of 10, a stored 12 reads as 9. The
  // grid size must be at least 1, since 0 - 1 would wrap round.
  return dwX < dwGrid ? dwX : dwGrid - 1;
}
uint32_t MoverStoredZ(const S_WAYPOINT_MOVER& mover, uint32_t dwGrid) {
  const uint32_t dwZ = mover.m_pdwStoredZ != nullptr ? *mover.m_pdwStoredZ : 0;
  return dwZ < dwGrid ? dwZ : dwGrid - 1;
}

// The result points into the live battle state and is not owned; it is null without a battle state
// or for an index that names no node.
const S_AREA_NODE* WaypointNode(uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && dwNode < kWaypointNoNode ? &pState->m_AreaNode[dwNode] : nullptr;
}

// The link from node a to node b; null when either names no node or there is none.
const S_AREA_LINK* FindWaypointLink(uint32_t dwA, uint32_t dwB) {
  const S_AREA_NODE* pNode = WaypointNode(dwA);
  if (pNode == nullptr || dwB >= kWaypointNoNode) return nullptr;
  // The search runs over node a's links, so direction matters: the link from a to b and the one
  // from b to a are separate entries with their own flag and kind bytes.
  const uint32_t dwSlot = FindAreaNodeLink(dwA, dwB);
  return dwSlot < S_AREA_NODE::kLinkCount ? &pNode->m_Link[dwSlot] : nullptr;
}

// The route flag of the mover before the unreachable test.
bool RouteAllLinks(const S_WAYPOINT_MOVER& mover) { return mover.m_bAlwaysAllLinks || mover.m_bHeldBack; }

// Adds the formation offset (officers only) to a step point; the shifted point counts
// only while it stays in the step's area cell.
void ApplyFormationOffset(const S_WAYPOINT_MOVER& mover, float fAngle, float (&vStep)[4]) {
  // Without officer rules, a unit or a real slot the step point stays as it is.
  if (!mover.m_bOfficerRules || mover.m_pUnit == nullptr || mover.m_dwFormationSlot >= kWaypointNoSlot) return;
  float vOffset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  GetUnitFormationOffset(mover.m_pUnit, mover.m_dwFormationSlot, fAngle, vOffset);
  float vShifted[4];
  for (int i = 0; i < 4; ++i)
    vShifted[i] = static_cast<float>(static_cast<double>(vStep[i]) + static_cast<double>(vOffset[i]));
  // Clamped before the cells are compared, so the point tested is the point used. The offset is
  // kept whole or dropped whole: if the step's cell spans x 2000 to 3000, a step at 2900 with an
  // offset of 200 would land at 3100 in the next cell, so 2900 stays.
  ClampToMapBounds(vShifted);
  if (IsSameWaypointAreaCell(GetAreaCellOfPosition(vShifted), GetAreaCellOfPosition(vStep))) CopyWaypointVec(vStep, vShifted);
}

// ---- Area level ---------------------------------------------------------------------------

bool TryRegionPassageWaypoint(const S_WAYPOINT_CONTEXT& context, const S_WAYPOINT_MOVER& mover,
                              uint32_t dwTargetArea, float (&vOut)[4], uint32_t* pdwOutArea) {
  // Only a mover that has to leave its node needs a passage; the same node or no route hands over
  // to the next strategy.
  const uint32_t dwNext = GetNextAreaNodeOnRoute(mover.m_dwArea, dwTargetArea, RouteAllLinks(mover), false);
  if (dwNext == mover.m_dwArea || dwNext >= kWaypointNoNode) return false;
  const S_AREA_CELL_COORDS own = GetAreaCellOfPosition(mover.m_vPos);
  float vA[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float vB[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (!FindRegionEntryKind0(context.m_Regions, vA, vB, own.m_dwX, own.m_dwZ, mover.m_dwArea)) return false;
  const float fToA = GetYawTo(mover.m_vPos, vA);
  const float fToB = GetYawTo(mover.m_vPos, vB);
  // Point A belongs to the own node and point B to the next one. A comes first while both lie
  // roughly the same way and A is still far: 90 degrees apart with A 400 units off gives A, but
  // with A 200 units off gives B. A mover standing between the two sees them about 180 degrees
  // apart and also goes on to B.
  if (AbsAngleDelta(fToB, fToA) < kWaypointPassageArc && GetDistanceXZ(mover.m_vPos, vA) > kWaypointPassageNear) {
    CopyWaypointVec(vOut, vA);
    *pdwOutArea = mover.m_dwArea;
  } else {
    CopyWaypointVec(vOut, vB);
    *pdwOutArea = dwNext;
  }
  return true;
}

bool TryRouteWaypoint(const S_WAYPOINT_CONTEXT& context, const S_WAYPOINT_MOVER& mover, const float (&vTarget)[4],
                      uint32_t dwTargetArea, bool* pbAllLinks, S_AREA_CELL_COORDS* pCell, uint32_t* pdwArea) {
  // A pending area cell stands in for the route search. The caller's all-links value is left alone
  // here, so it must be set before the call.
  if (HasMoverFlag(mover, mover.m_dwPendingAreaBit)) {
    *pCell = {MoverStoredX(mover, kAreaGridSize), MoverStoredZ(mover, kAreaGridSize)};
    *pdwArea = mover.m_dwArea;
    return true;
  }
  bool bAllLinks = RouteAllLinks(mover);
  // An officer that is not held back first asks over open links; when that gives no next node, the
  // search widens to all links, so a closed link on the way does not leave it without a route.
  if (!bAllLinks && GetNextAreaNodeOnRoute(mover.m_dwArea, dwTargetArea, false, false) >= kWaypointNoNode)
    bAllLinks = true;
  *pbAllLinks = bAllLinks;
  if (context.m_pNavMap == nullptr) return false;
  S_WAYPOINT_QUERY query{GetAreaCellOfPosition(vTarget), GetAreaCellOfPosition(mover.m_vPos), mover.m_dwArea,
                         dwTargetArea, bAllLinks, true};
  // Nodes of status 3 or 4 use the lookup that also takes the mover's water heading; the others
  // search by cells alone.
  const bool bRecord = IsNodeStatus3Or4(mover.m_dwArea);
  // The strict query goes first, and the same query is repeated with strictness off only if it
  // finds nothing.
  for (bool bStrict : {true, false}) {
    query.m_bStrict = bStrict;
    const bool bFound =
        bRecord ? FindRouteWaypointByRecord(context.m_pRouteCache, *context.m_pNavMap, query, mover.m_fWaterHeading,
                                            pCell, pdwArea)
                : FindRouteWaypointByCells(context.m_pRouteCache, *context.m_pNavMap, query, pCell, pdwArea);
    if (bFound) return true;
  }
  return false;
}

bool TryFormationNodeStep(const S_WAYPOINT_CONTEXT& context, const S_WAYPOINT_MOVER& mover, S_AREA_CELL_COORDS cell,
                          uint32_t dwNext, float (&vOut)[4], uint32_t* pdwOutArea, bool* pbClosedSide) {
  if (dwNext == mover.m_dwArea) return false;
  // Told before the link is tested, so an officer that has to wait below has still announced its
  // crossing to the base AI.
  if (mover.m_bOfficerRules && !context.m_BaseAi.empty())
    OnTroopCrossesArea(context.m_BaseAi, mover.m_dwArea, dwNext, mover.m_dwTroop, mover.m_dwSide);
  // A link without this flag makes the mover wait, and the answer still counts as found. Returning
  // false would let the later strategies treat a cell of the next node as a goal inside the own
  // node.
  if (!IsLinkFlag2(mover.m_dwArea, dwNext)) {
    StayAtMover(mover, vOut, pdwOutArea);
    return true;
  }
  const uint32_t dwBackSlot = FindAreaNodeLink(dwNext, mover.m_dwArea);
  const S_AREA_CELL& record = GetAreaCell(cell);
  // The cell keeps one link mask for its first node and another for its other node. The bit at the
  // slot leading back to the own node tells whether the cell opens that way: for slot 2, mask 0x05
  // is open and mask 0x03 is closed. The slot is checked first, so the shift never uses a "no
  // link" value.
  const uint8_t byMask = record.m_byFirstNode == dwNext ? record.m_byFileByte : record.m_byFlags;
  *pbClosedSide = dwBackSlot >= S_AREA_NODE::kLinkCount || ((byMask >> dwBackSlot) & 1u) == 0;
  float vStep[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (context.m_pNavMap != nullptr) GetAreaCellStep(*context.m_pNavMap, cell.m_dwX, cell.m_dwZ, dwNext, vStep);
  // The offset turns with the unit's facing here, so its members keep one common formation across
  // the border; a detour uses the mover's own facing instead.
  const float fUnitHeading = mover.m_pUnit != nullptr ? mover.m_pUnit->m_fFacing : 0.0f;
  ApplyFormationOffset(mover, fUnitHeading, vStep);
  CopyWaypointVec(vOut, vStep);
  *pdwOutArea = dwNext;
  return true;
}

// The step into the next node of the follow chain: over any link with a non-zero flag
// or kind byte, without formation offset or gate request.
bool TryAdjacentNodeStep(const S_WAYPOINT_CONTEXT& context, const S_WAYPOINT_MOVER& mover, S_AREA_CELL_COORDS cell,
                         uint32_t dwNext, float (&vOut)[4], uint32_t* pdwOutArea) {
  if (dwNext == mover.m_dwArea || dwNext >= kWaypointNoNode || mover.m_dwArea >= kWaypointNoNode) return false;
  const S_AREA_LINK* pLink = FindWaypointLink(mover.m_dwArea, dwNext);
  // A link with both bytes zero hands over to the next strategy, where TryFormationNodeStep would
  // make the mover wait.
  if (pLink == nullptr || (pLink->m_byFlag == 0 && pLink->m_byKind == 0)) return false;
  float vStep[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (context.m_pNavMap != nullptr) GetAreaCellStep(*context.m_pNavMap, cell.m_dwX, cell.m_dwZ, dwNext, vStep);
  CopyWaypointVec(vOut, vStep);
  *pdwOutArea = dwNext;
  return true;
}

bool TryStraightAreaLine(const S_WAYPOINT_CONTEXT& context, const S_WAYPOINT_MOVER& mover, const float (&vTarget)[4],
                         uint32_t dwTargetArea, S_AREA_CELL_COORDS cell, bool bFollow, float (&vOut)[4],
                         uint32_t* pdwOutArea) {
  if (context.m_pNavMap == nullptr) return false;
  const CNavigationMap& map = *context.m_pNavMap;
  const S_AREA_CELL_COORDS own = GetAreaCellOfPosition(mover.m_vPos);
  float vPoint[4];
  // The exact target is used only when the route has reached its cell and the mover is already in
  // its node; until then the position of the route cell serves as the goal.
  if (IsSameWaypointAreaCell(cell, GetAreaCellOfPosition(vTarget)) && mover.m_dwArea == dwTargetArea)
    CopyWaypointVec(vPoint, vTarget);
  else
    AreaCellToPosition(cell.m_dwX, cell.m_dwZ, vPoint);
  const bool bNavOpen = bFollow ? TestNavLineC(map, mover.m_vPos, vPoint, mover.m_dwArea)
                                : TestNavLineA(map, mover.m_vPos, vPoint, mover.m_dwArea);
  // Widened to signed 64 bits because the cell coordinates are unsigned: from cell 5 to cell 3
  // must give -2, not a huge number.
  const int64_t nDx = static_cast<int64_t>(cell.m_dwX) - own.m_dwX;
  const int64_t nDz = static_cast<int64_t>(cell.m_dwZ) - own.m_dwZ;
  // Three ways to accept the line: the area line and the navigation line are both open; the cell
  // is the own one or shares an edge with it (a diagonal neighbour counts 1 + 1 = 2 and fails); or
  // the area line passes with the looser flag, whatever the navigation line says. The navigation
  // stage still examines the point afterwards.
  const bool bTaken =
      (IsAreaLinePassable(map, own.m_dwX, own.m_dwZ, cell.m_dwX, cell.m_dwZ, false, mover.m_dwArea) && bNavOpen) ||
      (nDx < 0 ? -nDx : nDx) + (nDz < 0 ? -nDz : nDz) <= 1 ||
      IsAreaLinePassable(map, own.m_dwX, own.m_dwZ, cell.m_dwX, cell.m_dwZ, true, mover.m_dwArea);
  if (!bTaken) return false;
  CopyWaypointVec(vOut, vPoint);
  *pdwOutArea = mover.m_dwArea;
  return true;
}

bool TryLineDetourWaypoint(const S_WAYPOINT_CONTEXT& context, const S_WAYPOINT_MOVER& mover, S_AREA_CELL_COORDS cell,
                           bool bAllLinks, bool bOffset, float (&vOut)[4], uint32_t* pdwOutArea) {
  if (context.m_pNavMap == nullptr) return false;
  S_AREA_CELL_COORDS side{};
  // The side cell is searched within the own node, so the answer keeps the own area even when the
  // route goes on into another node.
  if (!FindLineDetour(*context.m_pNavMap, GetAreaCellOfPosition(mover.m_vPos), cell, mover.m_dwArea, bAllLinks, &side))
    return false;
  float vStep[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  GetAreaCellStep(*context.m_pNavMap, side.m_dwX, side.m_dwZ, mover.m_dwArea, vStep);
  if (bOffset) ApplyFormationOffset(mover, mover.m_fFacing, vStep);
  CopyWaypointVec(vOut, vStep);
  *pdwOutArea = mover.m_dwArea;
  return true;
}

// A cached route's intermediate cell becomes the pending area cell; the mover starts
// for it at its next think.
bool TryCachedRouteWaypoint(const S_WAYPOINT_CONTEXT& context, S_WAYPOINT_MOVER& mover, S_AREA_CELL_COORDS cell,
                            bool bAllLinks, bool bFollow, float (&vOut)[4], uint32_t* pdwOutArea) {
  if (context.m_pNavMap == nullptr || context.m_pRouteCache == nullptr) return false;
  S_AREA_CELL_COORDS step{};
  if (!context.m_pRouteCache->FindOrAdd(*context.m_pNavMap, mover.m_dwArea, GetAreaCellOfPosition(mover.m_vPos), cell,
                                        bAllLinks, bFollow, &step))
    return false;
  StoreMoverPendingCell(mover, step.m_dwX, step.m_dwZ);
  // The fields now hold an area cell. In the main chain the navigation bit must go, because
  // ChooseAreaWaypoint tests it first and would read the cell on the navigation grid; a follow
  // call leaves that bit as it is.
  SetMoverFlags(mover, mover.m_dwPendingAreaBit, bFollow ? 0 : mover.m_dwPendingNavBit);
  StayAtMover(mover, vOut, pdwOutArea);
  return true;
}

bool TryAreaNodeCentreCell(S_WAYPOINT_MOVER& mover, S_AREA_CELL_COORDS cell, float (&vOut)[4], uint32_t* pdwOutArea) {
  const S_AREA_NODE* pNode = WaypointNode(mover.m_dwArea);
  if (pNode == nullptr) return false;
  const S_AREA_CELL_COORDS centre = GetAreaCellOfPosition(pNode->m_vPos);
  // Going to the centre helps only if it is a new goal. A mover already in that cell would gain
  // nothing, and the route cell itself has just failed with the strategies before this one.
  if (IsSameWaypointAreaCell(centre, GetAreaCellOfPosition(mover.m_vPos)) || IsSameWaypointAreaCell(centre, cell)) return false;
  StoreMoverPendingCell(mover, centre.m_dwX, centre.m_dwZ);
  SetMoverFlags(mover, mover.m_dwPendingAreaBit, mover.m_dwPendingNavBit);
  StayAtMover(mover, vOut, pdwOutArea);
  return true;
}

// True when the waypoint is final.
bool ChooseAreaWaypoint(const S_WAYPOINT_CONTEXT& context, S_WAYPOINT_MOVER& mover, const float (&vTarget)[4],
                        uint32_t dwTargetArea, float (&vOut)[4], uint32_t* pdwOutArea, S_WAYPOINT_AREA_LEVEL* pLevel) {
  // A pending navigation cell skips the whole area level, region passages included. The false
  // result still sends its centre through the navigation level, which checks the way to it.
  if (HasMoverFlag(mover, mover.m_dwPendingNavBit)) {
    GetNavCellCenter(MoverStoredX(mover, kNavGridSize), MoverStoredZ(mover, kNavGridSize), vOut);
    *pdwOutArea = mover.m_dwArea;
    return false;
  }
  // Comes before the route search, and its answer is final: the navigation level is skipped and no
  // probe is asked for.
  if (TryRegionPassageWaypoint(context, mover, dwTargetArea, vOut, pdwOutArea)) return true;
  S_AREA_CELL_COORDS cell{};
  uint32_t dwCellArea = kWaypointNoNode;
  bool bAllLinks = RouteAllLinks(mover);
  if (!TryRouteWaypoint(context, mover, vTarget, dwTargetArea, &bAllLinks, &cell, &dwCellArea)) {
    StayAtMover(mover, vOut, pdwOutArea);
    return true;
  }
  if (TryFormationNodeStep(context, mover, cell, dwCellArea, vOut, pdwOutArea, &pLevel->m_bClosedSide)) {
    // Set even when the mover waits at a link, so the navigation level may see a crossing whose
    // waypoint area is still the own node.
    pLevel->m_bAcross = true;
    return false;
  }
  if (TryStraightAreaLine(context, mover, vTarget, dwTargetArea, cell, false, vOut, pdwOutArea)) return false;
  // Officers' cached routes follow the route flag; horses ask without it both times.
  const bool bCacheFlag = mover.m_bOfficerRules && bAllLinks;
  // Detour and cached route are tried with the route flag first, then without all links, and the
  // node's centre comes last. The chain stops at the first success, so at most one of them stores
  // a pending cell.
  if (TryLineDetourWaypoint(context, mover, cell, bAllLinks, true, vOut, pdwOutArea) ||
      TryCachedRouteWaypoint(context, mover, cell, bCacheFlag, false, vOut, pdwOutArea) ||
      TryLineDetourWaypoint(context, mover, cell, false, true, vOut, pdwOutArea) ||
      TryCachedRouteWaypoint(context, mover, cell, false, false, vOut, pdwOutArea) ||
      TryAreaNodeCentreCell(mover, cell, vOut, pdwOutArea))
    return false;
  // Dropping both pending bits makes the next call search a fresh route instead of heading again
  // for a cell that nothing reached.
  SetMoverFlags(mover, mover.m_dwNoRouteBit, mover.m_dwPendingAreaBit | mover.m_dwPendingNavBit);
  StayAtMover(mover, vOut, pdwOutArea);
  return true;
}

// ---- Navigation level -------------------------------------------------------------------

// True when the answer is a straight run the mover must probe.
bool ChooseNavWaypoint(const S_WAYPOINT_CONTEXT& context, S_WAYPOINT_MOVER& mover, const float (&vWay)[4],
                       uint32_t dwWayArea, bool bAcross, float (&vOut)[4], uint32_t* pdwOutArea) {
  float vW[4];
  CopyWaypointVec(vW, vWay);
  const uint32_t dwOwn = mover.m_dwArea;
  // Without a map no line can be checked, so the waypoint passes through unchanged and the mover
  // is told to probe.
  if (context.m_pNavMap == nullptr) {
    CopyWaypointVec(vOut, vW);
    *pdwOutArea = dwWayArea;
    return true;
  }
  const CNavigationMap& map = *context.m_pNavMap;
  // A crossing has to be tested against both nodes; a line tested for the own node alone would not
  // cover the part beyond the border.
  const bool bDirect =
      bAcross ? TestNavLineB(map, mover.m_vPos, dwOwn, vW, dwWayArea) : TestNavLineA(map, mover.m_vPos, vW, dwOwn);
  if (bDirect) {
    CopyWaypointVec(vOut, vW);
    *pdwOutArea = dwWayArea;
    return false;
  }
  const S_NAV_CELL_COORDS own = GetNavCellCoords(mover.m_vPos);
  const bool bStuck = bAcross ? map.IsCellBlockedForNodes(own.m_dwX, own.m_dwZ, dwOwn, dwWayArea)
                              : !IsPositionFreeInNode(map, mover.m_vPos, dwOwn);
  // From a blocked cell no detour is searched: the mover heads straight for the waypoint to get
  // out.
  if (bStuck) {
    CopyWaypointVec(vOut, vW);
    *pdwOutArea = dwWayArea;
    if (!bAcross || dwWayArea == dwOwn) return true;
    const S_AREA_LINK* pLink = FindWaypointLink(dwWayArea, dwOwn);
    // For a crossing, the probe is asked for only when the link back from the waypoint's node to
    // the own node exists with a non-zero flag.
    return pLink != nullptr && pLink->m_byFlag != 0;
  }
  const S_NAV_CELL_COORDS way = GetNavCellCoords(vW);
  S_NAV_CELL_COORDS detour{};
  const bool bDetour = bAcross ? FindNavDetourStepInNode(map, own, way, dwOwn, dwWayArea, &detour)
                               : FindNavDetourStep(map, own, way, dwOwn, &detour);
  if (bDetour) {
    // The lattice index differs between movers, so several of them sent through the same cell need
    // not aim at the same point.
    GetCellLatticePoint(detour.m_dwX, detour.m_dwZ, mover.m_dwLatticeIndex, vOut);
    ClampToMapBounds(vOut);
    uint32_t dwMain = kWaypointNoNode;
    uint32_t dwPart = kWaypointNoNode;
    // The detour point may already lie over the border. It counts as the waypoint's node if either
    // node found there is that node; otherwise, and for every move within one node, the own area
    // is given.
    GetAreaNodeAt(vOut, &dwMain, &dwPart);
    *pdwOutArea = bAcross && (dwMain == dwWayArea || dwPart == dwWayArea) ? dwWayArea : dwOwn;
    return false;
  }
  S_NAV_CELL_COORDS free{};
  if (FindNavFreeCellOnLine(map, own, way, dwOwn, &free)) {
    // The mover stands still for this call. The stored cell becomes the goal of the next one,
    // through the first test in ChooseAreaWaypoint, and the area bit is cleared because both kinds
    // share the fields.
    StoreMoverPendingCell(mover, free.m_dwX, free.m_dwZ);
    SetMoverFlags(mover, mover.m_dwPendingNavBit, mover.m_dwPendingAreaBit);
    StayAtMover(mover, vOut, pdwOutArea);
    return false;
  }
  // Nothing worked: the pending cell is given up so that a new route is searched next time, and
  // the mover runs straight on with probing.
  SetMoverFlags(mover, 0, mover.m_dwPendingAreaBit | mover.m_dwPendingNavBit);
  CopyWaypointVec(vOut, vW);
  *pdwOutArea = dwWayArea;
  return true;
}

// ---- Follow chain -------------------------------------------------------------------------

bool ChooseFollowAreaWaypoint(const S_WAYPOINT_CONTEXT& context, S_WAYPOINT_MOVER& mover, const float (&vTarget)[4],
                              uint32_t dwTargetArea, float (&vOut)[4], uint32_t* pdwOutArea) {
  S_AREA_CELL_COORDS cell{};
  uint32_t dwCellArea = kWaypointNoNode;
  bool bFound = false;
  if (HasMoverFlag(mover, mover.m_dwPendingAreaBit)) {
    cell = {MoverStoredX(mover, kAreaGridSize), MoverStoredZ(mover, kAreaGridSize)};
    dwCellArea = mover.m_dwArea;
    bFound = true;
  } else if (context.m_pNavMap != nullptr) {
    // Asks over all links from the start, so there is no separate reachability test as in
    // TryRouteWaypoint.
    S_WAYPOINT_QUERY query{GetAreaCellOfPosition(vTarget), GetAreaCellOfPosition(mover.m_vPos), mover.m_dwArea,
                           dwTargetArea, true, true};
    for (bool bStrict : {true, false}) {
      query.m_bStrict = bStrict;
      if (FindRouteWaypointToLinkedNode(context.m_pRouteCache, *context.m_pNavMap, query, &cell, &dwCellArea)) {
        bFound = true;
        break;
      }
    }
  }
  if (!bFound) {
    StayAtMover(mover, vOut, pdwOutArea);
    return true;
  }
  // A link that cannot be stepped over does not end the search here; the strategies below still
  // get their turn.
  if (TryAdjacentNodeStep(context, mover, cell, dwCellArea, vOut, pdwOutArea)) return false;
  if (TryStraightAreaLine(context, mover, vTarget, dwTargetArea, cell, true, vOut, pdwOutArea)) return false;
  const bool bAllLinks = RouteAllLinks(mover);
  // Same order as in ChooseAreaWaypoint, but without formation offsets, and the first cached
  // lookup follows the route flag for horses too.
  if (TryLineDetourWaypoint(context, mover, cell, bAllLinks, false, vOut, pdwOutArea) ||
      TryCachedRouteWaypoint(context, mover, cell, bAllLinks, true, vOut, pdwOutArea) ||
      TryLineDetourWaypoint(context, mover, cell, false, false, vOut, pdwOutArea) ||
      TryCachedRouteWaypoint(context, mover, cell, false, true, vOut, pdwOutArea) ||
      TryAreaNodeCentreCell(mover, cell, vOut, pdwOutArea))
    return false;
  SetMoverFlags(mover, 0, mover.m_dwPendingAreaBit);
  StayAtMover(mover, vOut, pdwOutArea);
  return true;
}

void ChooseFollowNavWaypoint(const S_WAYPOINT_MOVER& mover, const float (&vWay)[4], uint32_t dwWayArea,
                             float (&vOut)[4], uint32_t* pdwOutArea) {
  float vW[4];
  CopyWaypointVec(vW, vWay);
  if (TestNavLineSouka(mover.m_vPos, vW)) {
    CopyWaypointVec(vOut, vW);
    *pdwOutArea = dwWayArea;
    return;
  }
  const S_NAV_CELL_COORDS own = GetNavCellCoords(mover.m_vPos);
  const S_NAV_CELL_COORDS way = GetNavCellCoords(vW);
  // With the line closed, the mover goes one cell nearer at a time. When both points share a cell,
  // its centre is the answer, so the step function is not asked for a direction that does not
  // exist.
  const S_NAV_CELL_COORDS next = IsSameWaypointNavCell(own, way) ? way : StepNavCellToward(own, way);
  GetNavCellCenter(next.m_dwX, next.m_dwZ, vOut);
  uint32_t dwMain = kWaypointNoNode;
  uint32_t dwPart = kWaypointNoNode;
  // The area comes from the node under the chosen cell's centre, not from the waypoint, since a
  // single step may still be far from the waypoint's node. Nothing is stored, so the next call
  // works it out again.
  GetAreaNodeAt(vOut, &dwMain, &dwPart);
  *pdwOutArea = dwMain;
}

// A chain answer that is not finite leaves the mover in place.
bool KeepWaypointFinite(const S_WAYPOINT_MOVER& mover, float (&vOut)[4], uint32_t* pdwOutArea) {
  if (IsWaypointFinite(vOut)) return true;
  StayAtMover(mover, vOut, pdwOutArea);
  return false;
}

// Held back means a side plan is assigned, the action is 5, or the troop carries one of two flags.
// Such an officer routes over all links at once. Without a unit or troop record only the first two
// count.
bool IsOfficerHeldBackForRoute(const S_OFFICER_AI& officer) {
  if (officer.m_nPlanSide < kOfficerAiNoPlanSide || officer.m_nAction == kWaypointHeldBackAction) return true;
  const S_TROOP_AI* pTroop = officer.m_pUnitAi != nullptr ? officer.m_pUnitAi->m_pTroopAi : nullptr;
  return pTroop != nullptr && (pTroop->m_dwFlags & (kTroopAiAllLinksAdvance | kTroopAiInSideEvent)) != 0;
}

}  // namespace

// Position, area and facing are copied, while the stored cell and flags are pointers into the
// record. Build a new mover after the officer has moved, and do not keep one longer than its
// record.
S_WAYPOINT_MOVER MakeOfficerWaypointMover(S_OFFICER_AI* pOfficer) {
  S_WAYPOINT_MOVER mover;
  CopyWaypointVec(mover.m_vPos, pOfficer->m_vPos);
  mover.m_dwArea = pOfficer->m_nAreaId;
  mover.m_fFacing = pOfficer->m_fFacing;
  mover.m_fWaterHeading = pOfficer->m_fWaterHeading;
  mover.m_pdwStoredX = &pOfficer->m_nStoredCell[0];
  mover.m_pdwStoredZ = &pOfficer->m_nStoredCell[1];
  mover.m_pdwFlags = &pOfficer->m_dwFlags;
  mover.m_dwPendingAreaBit = kOfficerAiStoredAreaCell;
  mover.m_dwPendingNavBit = kOfficerAiStoredNavCell;
  mover.m_dwNoRouteBit = kOfficerAiNoRoute;
  mover.m_dwLatticeIndex = pOfficer->m_nId;
  mover.m_bGimmickHold = (pOfficer->m_dwFlags & kOfficerAiOnGimmickFloor) != 0;
  mover.m_bHeldBack = IsOfficerHeldBackForRoute(*pOfficer);
  mover.m_bOfficerRules = true;
  mover.m_pUnit = pOfficer->m_pUnitAi;
  mover.m_fSteerDistance = 300.0f;
  mover.m_fTurnSense = 1.0f;
  const CBattleState* pState = GetBattleState();
  // The id is checked before it indexes the entries; otherwise slot 30 and side 3 remain, which
  // means no formation offset.
  if (pState != nullptr && pOfficer->m_nId < kOfficerEntryCount) {
    const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[pOfficer->m_nId];
    mover.m_dwFormationSlot = entry.m_dwMember;
    mover.m_dwSide = entry.m_dwSide;
  }
  if (pOfficer->m_pUnitAi != nullptr && pOfficer->m_pUnitAi->m_pTroopAi != nullptr)
    mover.m_dwTroop = pOfficer->m_pUnitAi->m_pTroopAi->m_dwTroop;
  return mover;
}

S_WAYPOINT_MOVER MakeHorseWaypointMover(S_HORSE_AI* pHorse) {
  S_WAYPOINT_MOVER mover;
  CopyWaypointVec(mover.m_vPos, pHorse->m_vPos);
  mover.m_dwArea = GetAreaNodeOfRecord(pHorse->m_vPos);
  mover.m_fFacing = pHorse->m_fFacing;
  mover.m_fWaterHeading = pHorse->m_fGimmickHeading;
  mover.m_pdwStoredX = &pHorse->m_nPendingCellX;
  mover.m_pdwStoredZ = &pHorse->m_nPendingCellZ;
  mover.m_pdwFlags = &pHorse->m_dwFlags;
  mover.m_dwPendingAreaBit = kHorseAiPendingAreaCell;
  mover.m_dwPendingNavBit = kHorseAiPendingNavCell;
  mover.m_dwNoRouteBit = kHorseAiNoRoute;
  mover.m_dwLatticeIndex = pHorse->m_nHorseIndex;
  mover.m_bGimmickHold = (pHorse->m_dwFlags & kHorseAiOnGimmickFloor) != 0;
  mover.m_bAlwaysAllLinks = true;
  mover.m_bOfficerRules = false;
  mover.m_fSteerDistance = 300.0f;
  // Odd and even horses turn opposite ways (horse 3 gets 1, horse 4 gets -1), so neighbours in the
  // pool do not all swerve to the same side.
  mover.m_fTurnSense = (pHorse->m_nHorseIndex & 1u) != 0 ? 1.0f : -1.0f;
  return mover;
}

bool ChooseMoveWaypoint(const S_WAYPOINT_CONTEXT& context, S_WAYPOINT_MOVER& mover, float (&vOut)[4],
                        uint32_t* pdwOutArea, const float (&vTarget)[4], uint32_t dwTargetArea) {
  // Tested before any cell, angle or node is derived from the two points.
  if (!IsWaypointFinite(vTarget) || !IsWaypointFinite(mover.m_vPos)) {
    StayAtMover(mover, vOut, pdwOutArea);
    return false;
  }
  if (mover.m_bGimmickHold) {
    const uint32_t dwGimmick = FindGimmickUnderPosition(mover.m_vPos);
    // On a gimmick in state 2 the mover stays put, unless the target lies in the same node and on
    // a gimmick as well, which need not be the same one.
    if (dwGimmick != kNoGimmick && IsGimmickInState2(dwGimmick) &&
        !(dwTargetArea == mover.m_dwArea && FindGimmickUnderPosition(vTarget) != kNoGimmick)) {
      StayAtMover(mover, vOut, pdwOutArea);
      return false;
    }
  }
  // A target off the map is sought at the map's edge.
  float vOnMap[4];
  CopyWaypointVec(vOnMap, vTarget);
  ClampToMapBounds(vOnMap);
  float vArea[4];
  uint32_t dwArea = kWaypointNoNode;
  S_WAYPOINT_AREA_LEVEL level;
  // A final answer from the area level returns false: there is no straight run left to probe.
  if (ChooseAreaWaypoint(context, mover, vOnMap, dwTargetArea, vArea, &dwArea, &level)) {
    CopyWaypointVec(vOut, vArea);
    *pdwOutArea = dwArea;
    KeepWaypointFinite(mover, vOut, pdwOutArea);
    return false;
  }
  const bool bSteer = ChooseNavWaypoint(context, mover, vArea, dwArea, level.m_bAcross, vOut, pdwOutArea);
  if (!KeepWaypointFinite(mover, vOut, pdwOutArea)) return false;
  // A straight run is probed only if the step's cell opens toward the own node; with a closed side
  // the caller gets the waypoint without a probe request.
  return bSteer && !level.m_bClosedSide;
}

bool ChooseMoveWaypoint(const S_WAYPOINT_CONTEXT& context, S_OFFICER_AI* pOfficer, float (&vOut)[4],
                        uint32_t* pdwOutArea, const float (&vTarget)[4], uint32_t dwTargetArea) {
  // The mover is a temporary, yet the pending cell and flags survive the call because they are
  // written through its pointers into the officer's record.
  S_WAYPOINT_MOVER mover = MakeOfficerWaypointMover(pOfficer);
  return ChooseMoveWaypoint(context, mover, vOut, pdwOutArea, vTarget, dwTargetArea);
}

void ChooseFollowWaypoint(const S_WAYPOINT_CONTEXT& context, S_WAYPOINT_MOVER& mover, const float (&vTarget)[4],
                          uint32_t dwTargetArea, float (&vOut)[4], uint32_t* pdwOutArea) {
  if (!IsWaypointFinite(vTarget) || !IsWaypointFinite(mover.m_vPos)) {
    StayAtMover(mover, vOut, pdwOutArea);
    return;
  }
  float vOnMap[4];
  CopyWaypointVec(vOnMap, vTarget);
  ClampToMapBounds(vOnMap);
  float vArea[4];
  uint32_t dwArea = kWaypointNoNode;
  // Only an answer that is not final goes through the navigation step; a mover left without a
  // route keeps its own position.
  if (ChooseFollowAreaWaypoint(context, mover, vOnMap, dwTargetArea, vArea, &dwArea)) {
    CopyWaypointVec(vOut, vArea);
    *pdwOutArea = dwArea;
  } else {
    ChooseFollowNavWaypoint(mover, vArea, dwArea, vOut, pdwOutArea);
  }
  KeepWaypointFinite(mover, vOut, pdwOutArea);
}

void ChooseFollowWaypoint(const S_WAYPOINT_CONTEXT& context, S_OFFICER_AI* pOfficer, const float (&vTarget)[4],
                          uint32_t dwTargetArea, float (&vOut)[4], uint32_t* pdwOutArea) {
  S_WAYPOINT_MOVER mover = MakeOfficerWaypointMover(pOfficer);
  ChooseFollowWaypoint(context, mover, vTarget, dwTargetArea, vOut, pdwOutArea);
}

// Concrete points for a wish to reach an area node or to step aside: probe searches
// over the area cells (1,000 units) and navigation cells (250 units) around a start,
// and the small grid queries they share. A probe search tries the start cell plus each
// of the 37 ring offsets (AreaCellProbeOffsets) in order, skips cells off its grid and
// takes the first that passes. Every goal point answers a bool and, on failure, gives
// the start position and node back.
//
// A cell belongs to node n when its main or first-part node is n (never for n of 128
// or more). The link-mode membership: with link mode set the cell belongs to n (the
// matched node is n); with it clear, n links with flag and kind 2 to the cell's
// first-part node (matched) or else to its main node (matched). The status filter
// skips a cell standing in a status-5 node on gimmick-floor stages unless n itself
// has status 5.
#pragma once

#include <cstdint>
#include <span>

#include "battle/core/area_grid.h"

class CNavigationMap;
struct S_OFFICER_AI;
struct S_UNIT_AI;

// ---- Grid queries -------------------------------------------------------------------------

// The area cell of (x, z): each truncated toward zero, divided by 1,000, kept on 0-95.
S_AREA_CELL_COORDS GetAreaCellXZ(float fX, float fZ);
// Whether the square of half size h around the centre lies clear inside node n: no
// area cell under it is area-blocked or outside n, none is a diagonal or half split
// (1-4) whose main node is n (a shared split (5) whose first part is n passes), and no
// navigation cell under it is set in plane 0 or 1 or lies outside n.
bool IsSquareClearInNode(const CNavigationMap& map, uint32_t dwNode, const float (&vCentre)[4], float fHalfSize);
// Active officers of side s in the 3 x 3 navigation cells around the position's cell.
uint32_t CountSideOfficersAround(const CNavigationMap& map, uint32_t dwSide, const float (&vPosition)[4]);
// One stand moves from the old position's area cell (its count not below 0) to the
// new one's (not above 255).
void MoveStandMark(CNavigationMap& map, const float (&vOld)[4], const float (&vNew)[4]);
// From 500 along the yaw from unit u's position, the nearest listed unit other than u
// is within 1,000 and nearer than from u's own position. False for no unit.
bool IsStepTowardListedUnits(const CNavigationMap& map, std::span<const S_UNIT_AI> unitAi, uint32_t dwUnit,
                             float fYaw);

// ---- Goal points --------------------------------------------------------------------------

// A point on a free navigation cell of node n (or of the node the link mode matches)
// toward which a mover at from can go: from itself when it stands inside a status-5 n
// or in n on a free navigation cell; else the centre of the free navigation cell found
// around the centre of the area cell that FindAreaCellTowardNode finds.
bool GetPathPointTowardNode(const CNavigationMap& map, const float (&vFrom)[4], uint32_t dwNode, bool bLinkMode,
                            float (&vOut)[4], uint32_t* pdwOutNode);
// Probe over area cells: membership by link mode, not area-blocked, the status filter.
// A start cell inside a status-5 n is taken at once.
bool FindAreaCellTowardNode(const CNavigationMap& map, S_AREA_CELL_COORDS start, uint32_t dwNode, bool bLinkMode,
                            S_AREA_CELL_COORDS* pOut, uint32_t* pdwOutNode);
// Probe over navigation cells: membership of the area cell holding the candidate, the
// cell not blocked for the matched node, the status filter. A start cell inside a
// status-5 n is taken at once.
bool FindNavCellTowardNode(const CNavigationMap& map, S_NAV_CELL_COORDS start, uint32_t dwNode, bool bLinkMode,
                           S_NAV_CELL_COORDS* pOut, uint32_t* pdwOutNode);
// A stand goal: from itself when its area cell is not area-blocked, lies outside n and
// holds at most one stand; else the centre of the first probed area cell that is not
// area-blocked, passes the status filter and the link-mode membership and holds at
// most one stand.
bool FindFreeStandCell(const CNavigationMap& map, const float (&vFrom)[4], uint32_t dwNode, bool bLinkMode,
                       float (&vOut)[4], uint32_t* pdwOutNode);
// A point on a wall or gate: from itself when n is one and from's cell belongs to it,
// is not area-blocked and not in a status-5 node; else the centre of the first probed
// cell that is neither and whose first-part or main node is a wall or gate, with the
// cell's main node.
bool FindReachablePointInNode(const CNavigationMap& map, const float (&vFrom)[4], uint32_t dwNode, float (&vOut)[4],
                              uint32_t* pdwOutNode);
// A point off the walls and gates: from itself when n is none or not a wall or gate and
// from's cell belongs to n and is not area-blocked; else the centre of the first probed
// cell that is not area-blocked and neither of whose nodes is a wall or gate.
bool GetReachablePointNearTroop(const CNavigationMap& map, const float (&vFrom)[4], uint32_t dwNode, float (&vOut)[4]);
// The centre of the first probed area cell whose main node is 1-127.
bool FindNearbyAreaCellPoint(const float (&vPosition)[4], float (&vOut)[4]);
// A point 500 from officer o inside its own node on a free navigation cell, away from
// the target: from its node's centre along the target's bearing to that centre when
// that differs from o's own by more than pi/4, else (or when refused) a quarter turn
// from o's bearing to the centre, to the side its unit AI flag bit 0 chooses.
bool FindStepAwayPoint(const CNavigationMap& map, const S_OFFICER_AI& officer, const float (&vTarget)[4],
                       float (&vOut)[4], uint32_t* pdwOutNode);
// A point 500 from officer o straight back from the yaw, else a quarter turn to the
// side its unit AI flag bit 0 chooses; accepted as in FindStepAwayPoint.
bool FindStepBackPoint(const CNavigationMap& map, const S_OFFICER_AI& officer, float fYaw, float (&vOut)[4],
                       uint32_t* pdwOutNode);
// Up to ten random points within the radius of the position (the position itself for
// a radius below 2, one angle drawn each time) until one lies in node n; the position
// itself after ten misses (false).
bool PickRandomPointInNode(uint32_t dwNode, const float (&vPosition)[4], float fRadius, float (&vOut)[4]);

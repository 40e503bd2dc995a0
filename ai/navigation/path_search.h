// Where to put the feet once the route search has said which area node comes next:
// grid searches over the 96 x 96 area cells and the 384 x 384 navigation cells. Line
// walks, scans and detour corners that slide along obstacles, dead-end tests, a step
// to a neighbour cell, the best cell of a node or of a small window, the cell through
// which a node is left toward the next one, and the point a mover is sent to inside a
// cell.
//
// Every search is a pure function of the battle state's area cells, the navigation map
// and its arguments; each answers a bool and always leaves a usable cell in its
// outputs (the start or centre cell when nothing better was found). Cells off their
// grid are never free, so no walk leaves the grid.
#pragma once

#include <cstdint>

#include "ai/navigation/navigation_map.h"
#include "battle/core/area_grid.h"

// ---- Cell tests ---------------------------------------------------------------------------
// Each search family uses one test throughout; the grid size bounds its walks.

// Area cells: the passage test for a node.
struct S_AREA_PASSAGE_TEST {
  static constexpr uint32_t kGridSize = kAreaGridSize;
  const CNavigationMap* m_pMap;
  uint32_t m_dwNode;
  bool m_bStrict;
  bool IsFree(uint32_t dwX, uint32_t dwZ) const;
};

// Navigation cells free for one node and lying in it.
struct S_NAV_NODE_TEST {
  static constexpr uint32_t kGridSize = kNavGridSize;
  const CNavigationMap* m_pMap;
  uint32_t m_dwNode;
  bool IsFree(uint32_t dwX, uint32_t dwZ) const;
};

// Navigation cells free for either of two nodes.
struct S_NAV_NODE_PAIR_TEST {
  static constexpr uint32_t kGridSize = kNavGridSize;
  const CNavigationMap* m_pMap;
  uint32_t m_dwNodeA;
  uint32_t m_dwNodeB;
  bool IsFree(uint32_t dwX, uint32_t dwZ) const;
};

// Navigation cells whose centre lies outside the stage's SoukaArea.
struct S_NAV_SOUKA_TEST {
  static constexpr uint32_t kGridSize = kNavGridSize;
  bool IsFree(uint32_t dwX, uint32_t dwZ) const;
};

// The passage test: with strict, a shared cell (split 5) whose first part is the node
// passes at once, a diagonal cell (split 1-4) whose main node is the node fails at
// once, and any other cell fails when its area is blocked; then the cell passes when
// either of its nodes is the node.
bool IsAreaCellPassableForNode(uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwNode, const CNavigationMap& map,
                               bool bStrict);

// ---- Line walks ---------------------------------------------------------------------------

// Walks the cells of the straight line from (x0, z0) to (x1, z1): the start and end
// cells first, then every cell between them, one per step along the axis of the larger
// difference (z on equal differences), the other coordinate gaining the slope toward
// the end cell. step(major-axis-is-x, x, z, fMinor) is called for each cell between,
// with the accumulated minor coordinate; the walk fails at the first cell it refuses.
template <typename TEST, typename STEP>
bool WalkCellLine(const TEST& test, uint32_t dwX0, uint32_t dwZ0, uint32_t dwX1, uint32_t dwZ1, STEP&& step) {
  if (!test.IsFree(dwX0, dwZ0) || !test.IsFree(dwX1, dwZ1)) return false;
  const int32_t nDx = static_cast<int32_t>(dwX1) - static_cast<int32_t>(dwX0);
  const int32_t nDz = static_cast<int32_t>(dwZ1) - static_cast<int32_t>(dwZ0);
  const bool bMajorX = (nDx < 0 ? -nDx : nDx) > (nDz < 0 ? -nDz : nDz);
  const int32_t nMajorDiff = bMajorX ? nDx : nDz;
  const int32_t nSteps = nMajorDiff < 0 ? -nMajorDiff : nMajorDiff;
  if (nSteps == 0) return true;
  const int32_t nMajorStep = nMajorDiff < 0 ? -1 : 1;
  const float fSlope = static_cast<float>(static_cast<double>(bMajorX ? nDz : nDx) / nSteps);
  int32_t nMajor = static_cast<int32_t>(bMajorX ? dwX0 : dwZ0);
  float fMinor = static_cast<float>(bMajorX ? dwZ0 : dwX0);
  // The accumulated sum may drift past an end on long lines; the cell stays between them.
  const uint32_t dwMinorLow = bMajorX ? (dwZ0 < dwZ1 ? dwZ0 : dwZ1) : (dwX0 < dwX1 ? dwX0 : dwX1);
  const uint32_t dwMinorHigh = bMajorX ? (dwZ0 < dwZ1 ? dwZ1 : dwZ0) : (dwX0 < dwX1 ? dwX1 : dwX0);
  for (int32_t i = 1; i < nSteps; ++i) {
    nMajor += nMajorStep;
    fMinor = static_cast<float>(static_cast<double>(fMinor) + fSlope);
    uint32_t dwMinor = fMinor > 0.0f ? static_cast<uint32_t>(fMinor) : 0u;
    dwMinor = dwMinor < dwMinorLow ? dwMinorLow : (dwMinor > dwMinorHigh ? dwMinorHigh : dwMinor);
    const uint32_t dwX = bMajorX ? static_cast<uint32_t>(nMajor) : dwMinor;
    const uint32_t dwZ = bMajorX ? dwMinor : static_cast<uint32_t>(nMajor);
    if (!step(bMajorX, dwX, dwZ, fMinor)) return false;
  }
  return true;
}

// Area cells, family D.
bool IsAreaLinePassable(const CNavigationMap& map, uint32_t dwX0, uint32_t dwZ0, uint32_t dwX1, uint32_t dwZ1,
                        bool bStrict, uint32_t dwNode);
// Navigation cells free in the node between the two positions' cells; where the line
// runs between two cells of the minor axis, the further one must be free as well.
bool TestNavLineA(const CNavigationMap& map, const float (&vA)[4], const float (&vB)[4], uint32_t dwNode);
bool TestNavLineA(const CNavigationMap& map, S_NAV_CELL_COORDS a, S_NAV_CELL_COORDS b, uint32_t dwNode);
// Both ends and every cell between free for either node.
bool TestNavLineB(const CNavigationMap& map, const float (&vA)[4], uint32_t dwNodeA, const float (&vB)[4],
                  uint32_t dwNodeB);
// Every cell of the line, both ends included, inside the stage's SoukaArea.
bool TestNavLineSouka(const float (&vA)[4], const float (&vB)[4]);

// ---- Scans, sweeps and detour corners -----------------------------------------------------
// Instantiated for the four tests above.

// From x0 toward x1 (inclusive) along row z: the last x such that every cell from x0
// to it is free; x0 when x0 itself is not free. ScanCellsZ is the same along column x.
template <typename TEST>
uint32_t ScanCellsX(const TEST& test, uint32_t dwX0, uint32_t dwZ, uint32_t dwX1);
template <typename TEST>
uint32_t ScanCellsZ(const TEST& test, uint32_t dwX, uint32_t dwZ0, uint32_t dwZ1);
// For z from z0 toward z1, while (x0, z) is free and its row scans from x0 all the way
// to x': the last z that passed; z0 when the first fails. SweepCellsX is the same with
// the axes exchanged (columns from z0 to z', x from x0 toward x1).
template <typename TEST>
uint32_t SweepCellsZ(const TEST& test, uint32_t dwX0, uint32_t dwZ0, uint32_t dwXEnd, uint32_t dwZ1);
template <typename TEST>
uint32_t SweepCellsX(const TEST& test, uint32_t dwX0, uint32_t dwZ0, uint32_t dwZEnd, uint32_t dwX1);
// The far corner of the largest free rectangle grown from the start toward the target,
// first along the axis of the larger difference (x on equal differences).
template <typename TEST>
S_AREA_CELL_COORDS FindDetourCorner(const TEST& test, uint32_t dwX0, uint32_t dwZ0, uint32_t dwX1, uint32_t dwZ1);
// A box walk: at most 8 moves, each a scan along the axis of the larger difference
// (chosen once; x on equal differences) toward the target's coordinate, then a scan
// along the other axis; true on arrival, false when a move's second leg does not
// advance or after the 8th move.
template <typename TEST>
bool IsBoxWalkReachable(const TEST& test, uint32_t dwX, uint32_t dwZ, uint32_t dwTargetX, uint32_t dwTargetZ);
// The start is a dead end toward the target unless its neighbour that lies toward the
// target is free along x (first) or z. A start that is the target is always a dead
// end here; IsAreaCellDeadEnd says no for it.
template <typename TEST>
bool IsCellDeadEnd(const TEST& test, uint32_t dwX0, uint32_t dwZ0, uint32_t dwX1, uint32_t dwZ1);

bool IsAreaCellDeadEnd(const CNavigationMap& map, S_AREA_CELL_COORDS start, S_AREA_CELL_COORDS target, uint32_t dwNode,
                       bool bStrict);
bool IsNavCellDeadEnd(const CNavigationMap& map, S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target, uint32_t dwNode);
bool IsNavCellDeadEndForNodes(const CNavigationMap& map, S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target,
                              uint32_t dwNodeA, uint32_t dwNodeB);

// ---- Neighbour steps and best cells -------------------------------------------------------

// The passable neighbour of the start (order -x, +x, -z, +z; the earlier wins ties)
// nearest the target by |dx| + |dz|. With bWater, a neighbour more than pi/2 off the
// water current at the start cell's centre is refused. None: the start and false.
bool StepToNeighbourCell(const CNavigationMap& map, S_AREA_CELL_COORDS start, S_AREA_CELL_COORDS target, uint32_t dwNode,
                         bool bStrict, bool bWater, S_AREA_CELL_COORDS* pOut);
// The cell of the node's list that a box walk reaches from the start and from which
// one reaches the target, with the shortest way start - cell - target between cell
// centres (the first of equals). With bWater, a cell more than pi/2 off a running
// current at the start is refused. None: the start and false.
bool FindBestCellInNode(const CNavigationMap& map, uint32_t dwNode, S_AREA_CELL_COORDS start, S_AREA_CELL_COORDS target,
                        bool bStrict, bool bWater, S_AREA_CELL_COORDS* pOut);
// The same over the 11 x 11 navigation cells around the start, free in the node; the
// start and the target must be free, and the current is always heeded.
bool FindBestNavCellNear(const CNavigationMap& map, uint32_t dwNode, S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target,
                         S_NAV_CELL_COORDS* pOut);

// ---- Exit cells -------------------------------------------------------------------------

// The cell of the next node that a mover standing on area cell c crosses into: c itself
// when it is split diagonally and the next node owns a part of it; else the first of
// its neighbours -z, -x, +x, +z that the next node's part may be entered by from c and
// that is marked as its way back toward the from node and passable for it (or, with
// bLooser, that merely belongs to it). False with c when none.
bool FindCrossingCell(const CNavigationMap& map, S_AREA_CELL_COORDS cell, uint32_t dwFrom, uint32_t dwNext, bool bStrict,
                      bool bLooser, S_AREA_CELL_COORDS* pOut);
// The cell of the from node's list through which it is left toward the next node:
// passable for the from node, marked as its way out through the link slot to the next
// node, and with a crossing into it. The start cell itself wins at once; otherwise the
// smallest distance start - cell - goal by |dx| + |dz| (the first of equals). None: the
// start and false.
bool FindExitCell(const CNavigationMap& map, uint32_t dwFrom, uint32_t dwNext, S_AREA_CELL_COORDS start,
                  S_AREA_CELL_COORDS goal, bool bStrict, bool bLooser, S_AREA_CELL_COORDS* pOut);
// The same without the way-out mark, the looser crossing always allowed.
bool FindExitCellToward(const CNavigationMap& map, uint32_t dwFrom, uint32_t dwNext, S_AREA_CELL_COORDS start,
                        S_AREA_CELL_COORDS goal, bool bStrict, S_AREA_CELL_COORDS* pOut);
// The exit cells whose centre lies within pi/2 of the heading from the start cell's
// centre, ranked by |dx| + |dz| from the start; the start itself wins at once. When none
// lies in the arc, the last exit cell outside it. None: the start and false.
bool FindExitCellInArc(const CNavigationMap& map, uint32_t dwFrom, uint32_t dwNext, S_AREA_CELL_COORDS start,
                       float fHeading, bool bStrict, bool bLooser, S_AREA_CELL_COORDS* pOut);

// ---- Points inside cells ------------------------------------------------------------------

// The point of area cell (cx, cz) that a mover of the node is sent to: for a diagonal
// cell the centre moved 250 along both axes into the node's part; else the centre, or,
// when plane 1 marks some of the cell's navigation cells, the centre of its first clear
// one (the inner four first).
void GetAreaCellStep(const CNavigationMap& map, uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwNode,
                     float (&vOut)[4]);
// Point k of the 7 x 7 lattice 25 apart around navigation cell (x, z)'s centre (k = 24
// the centre); the lattice repeats from k = 49 on, and the result k / 49 tells the
// caller that its points are used up.
uint32_t GetCellLatticePoint(uint32_t dwX, uint32_t dwZ, uint32_t dwIndex, float (&vOut)[4]);

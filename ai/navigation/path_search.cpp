/*
 * Answers local movement questions on two grids, the coarse area cells and the navigation cells,
 * four of which span an area cell along each axis. Small test objects with an IsFree(x, z)
 * predicate decide whether a cell may be entered, and the line walks, scans, sweeps and box walks
 * take such a test, so one algorithm serves both grids. The searches over a node's cells or over a
 * window build on these and keep the cheapest candidate that passes. Exit searches also combine
 * the link masks of two neighbouring nodes. No results are cached here: they are worked out from
 * the battle state and the map as they stand at the call.
 */
#include "ai/navigation/path_search.h"

#include <cmath>

#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/route/stage_probes.h"
#include "battle/core/battle_state.h"

namespace {

constexpr float kHalfPiF = zeb2::kHalfPi;
// One past the last link slot; a slot number at or above this counts as no link between the two
// nodes.
constexpr uint32_t kNoLinkSlot = S_AREA_NODE::kLinkCount;

// Splits 1 to 4 divide a cell diagonally between two nodes. Split 5 also has two nodes but no
// diagonal, so it is handled separately wherever it matters.
bool IsDiagonalSplit(uint8_t bySplit) { return bySplit >= 1 && bySplit <= 4; }

// Coordinates are unsigned, so the larger must come first or the difference would wrap.
uint32_t AbsDiff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// One cell toward the end coordinate.
uint32_t StepToward(uint32_t dwFrom, uint32_t dwTo) { return dwTo > dwFrom ? dwFrom + 1 : dwFrom - 1; }

void CellCentre(S_AREA_CELL_COORDS cell, float (&vOut)[4]) { AreaCellToPosition(cell.m_dwX, cell.m_dwZ, vOut); }

// x-z distance between two points, in single precision.
float PlaneDistance(const float (&vA)[4], const float (&vB)[4]) {
  // Products and sums are formed in double and rounded to single afterwards. Plain float
  // arithmetic would round at other points and could change which of two nearly equal cells wins a
  // search.
  const float fDx = static_cast<float>(static_cast<double>(vB[0]) - vA[0]);
  const float fDz = static_cast<float>(static_cast<double>(vB[2]) - vA[2]);
  const float fSum = static_cast<float>(static_cast<double>(fDx) * fDx + static_cast<double>(fDz) * fDz);
  return std::sqrt(fSum);
}

// Length of the two straight legs through the cell. Obstacles are ignored here, so callers must
// check reachability themselves.
float PathCost(const float (&vStart)[4], const float (&vCell)[4], const float (&vTarget)[4]) {
  return static_cast<float>(static_cast<double>(PlaneDistance(vStart, vCell)) + PlaneDistance(vCell, vTarget));
}

// The cell list of a node; empty without a battle or for a node of 128 or more.
struct S_CELL_LIST {
  const uint16_t* m_pCell = nullptr;
  uint32_t m_dwCount = 0;
};

// The result points into the battle state's own list and copies nothing, so it must not be kept
// beyond the life of that state.
S_CELL_LIST GetNodeCells(uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return {};
  const S_INDEX_LIST16& list = pState->m_AreaNode[dwNode].m_Cells;
  if (list.m_pElement == nullptr) return {};
  // The smaller of count and capacity is used so that a count larger than the array cannot lead
  // the loops past its end.
  return {list.m_pElement, list.m_dwCount < list.m_dwCapacity ? list.m_dwCount : list.m_dwCapacity};
}

// The link-slot mask of the node's part of the cell: the first part's when the node is
// the cell's first-part node, else the main part's.
uint8_t PartMask(const S_AREA_CELL& cell, uint32_t dwNode) {
  // A node that owns neither part also gets the main part's mask, so ownership has to be tested
  // separately, as the callers do through the passability test.
  return cell.m_byFirstNode == dwNode ? cell.m_byFileByte : cell.m_byFlags;
}

// The slot is range-checked before the shift, so a missing link simply reads as a clear bit.
bool HasMaskBit(uint8_t byMask, uint32_t dwSlot) { return dwSlot < kNoLinkSlot && ((byMask >> dwSlot) & 1u) != 0; }

// Whether the part of the diagonal cell n that belongs to the next node may be entered
// from its neighbour c.
bool MayEnterPart(const S_AREA_CELL& n, S_AREA_CELL_COORDS nc, S_AREA_CELL_COORDS c, bool bFirstPart) {
  // Both comparisons include equality. For a side neighbour one axis is equal, which makes both of
  // its flags true and leaves the decision to the other axis.
  const bool bXUp = c.m_dwX >= nc.m_dwX, bXDown = c.m_dwX <= nc.m_dwX;
  const bool bZUp = c.m_dwZ >= nc.m_dwZ, bZDown = c.m_dwZ <= nc.m_dwZ;
  // The first part of split 1 lies toward +x and +z: it can be entered from the neighbour at x + 1
  // or z + 1, and the main part from x - 1 or z - 1. These sides must agree with kFirstPartSign in
  // GetAreaCellStep.
  switch (n.m_bySplit) {
    case 1: return bFirstPart ? bXUp && bZUp : bXDown && bZDown;
    case 2: return bFirstPart ? bXUp && bZDown : bXDown && bZUp;
    case 3: return bFirstPart ? bXDown && bZDown : bXUp && bZUp;
    case 4: return bFirstPart ? bXDown && bZUp : bXUp && bZDown;
    default: return true;
  }
}

bool SameCell(S_AREA_CELL_COORDS a, S_AREA_CELL_COORDS b) { return a.m_dwX == b.m_dwX && a.m_dwZ == b.m_dwZ; }

uint32_t CellManhattan(S_AREA_CELL_COORDS a, S_AREA_CELL_COORDS b) {
  return AbsDiff(a.m_dwX, b.m_dwX) + AbsDiff(a.m_dwZ, b.m_dwZ);
}

// A cell of the from node that is a way out toward the next node.
class CExitTest {
 public:
  // The link slot is looked up once here because Passes runs for each cell of the node. The map is
  // held by reference and must outlive the test.
  CExitTest(const CNavigationMap& map, uint32_t dwFrom, uint32_t dwNext, bool bStrict, bool bLooser, bool bMask)
      : m_Map(map),
        m_dwFrom(dwFrom),
        m_dwNext(dwNext),
        m_dwSlot(FindAreaNodeLink(dwFrom, dwNext)),
        m_bStrict(bStrict),
        m_bLooser(bLooser),
        m_bMask(bMask) {}

  // The cell must be passable for the from node, carry the link bit toward the next node when the
  // mask is wanted, and have a crossing. The crossing cell itself is discarded; a caller that
  // needs it calls FindCrossingCell again.
  bool Passes(S_AREA_CELL_COORDS cell) const {
    if (!IsAreaCellPassableForNode(cell.m_dwX, cell.m_dwZ, m_dwFrom, m_Map, m_bStrict)) return false;
    if (m_bMask && !HasMaskBit(PartMask(GetAreaCell(cell), m_dwFrom), m_dwSlot)) return false;
    S_AREA_CELL_COORDS crossing;
    return FindCrossingCell(m_Map, cell, m_dwFrom, m_dwNext, m_bStrict, m_bLooser, &crossing);
  }

 private:
  const CNavigationMap& m_Map;
  uint32_t m_dwFrom;
  uint32_t m_dwNext;
  uint32_t m_dwSlot;
  bool m_bStrict;
  // Lets a neighbour without the back link bit count as a crossing if the next node owns part of
  // it.
  bool m_bLooser;
  bool m_bMask;
};

// The exit cell nearest start and goal together; the start itself at once.
bool FindNearestExit(const CExitTest& test, uint32_t dwFrom, S_AREA_CELL_COORDS start, S_AREA_CELL_COORDS goal,
                     S_AREA_CELL_COORDS* pOut) {
  const S_CELL_LIST list = GetNodeCells(dwFrom);
  bool bFound = false;
  uint32_t dwBest = 0;
  S_AREA_CELL_COORDS best = start;
  for (uint32_t i = 0; i < list.m_dwCount; ++i) {
    const S_AREA_CELL_COORDS cell = AreaCellOfNumber(list.m_pCell[i]);
    if (!test.Passes(cell)) continue;
    // By the triangle inequality no other cell can cost less than the start, whose cost is the
    // plain distance to the goal. Returning now saves the rest of the list and settles ties in
    // favour of not moving.
    if (SameCell(cell, start)) {
      *pOut = cell;
      return true;
    }
    const uint32_t dwCost = CellManhattan(start, cell) + CellManhattan(goal, cell);
    // The strict comparison keeps the earliest cell in list order when costs are equal.
    if (!bFound || dwCost < dwBest) {
      bFound = true;
      dwBest = dwCost;
      best = cell;
    }
  }
  *pOut = best;
  // Without an exit the output holds the start cell, so only the return value tells failure from
  // success.
  return bFound;
}

// Navigation cells inside the stage's SoukaArea (the walk that must stay in it).
struct S_NAV_IN_SOUKA_TEST {
  bool IsFree(uint32_t dwX, uint32_t dwZ) const {
    return dwX < kNavGridSize && dwZ < kNavGridSize && IsCellCenterInSoukaArea(dwX, dwZ);
  }
};

}  // namespace

// ---- Cell tests ---------------------------------------------------------------------------

bool S_AREA_PASSAGE_TEST::IsFree(uint32_t dwX, uint32_t dwZ) const {
  // Area-cell test for the templates below; strictness is carried in the test object, so the
  // algorithms need not know about it.
  return IsAreaCellPassableForNode(dwX, dwZ, m_dwNode, *m_pMap, m_bStrict);
}

// IsCellFreeInNode with one look at the area cell: line walks test it a hundred times a
// call.
bool S_NAV_NODE_TEST::IsFree(uint32_t dwX, uint32_t dwZ) const {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwX >= kNavGridSize || dwZ >= kNavGridSize || m_dwNode >= kAreaNodeCount) return false;
  // Dividing by 4 turns a navigation cell into its area cell: x = 10 belongs to area column 2. The
  // bounds check above keeps the index inside the array.
  const S_AREA_CELL& cell = pState->m_AreaCell[AreaCellIndex(S_AREA_CELL_COORDS{dwX / 4, dwZ / 4})];
  const bool bMain = cell.m_byDefaultNode == m_dwNode;
  if (!bMain && cell.m_byFirstNode != m_dwNode) return false;
  const uint32_t dwBit = dwZ * kNavGridSize + dwX;
  if (((m_pMap->m_byOccupied[dwBit >> 3] >> (dwBit & 7)) & 1u) != 0) return false;
  // In a split 5 cell each part has its own obstacle plane: plane 1 for the main node, plane 0 for
  // the first-part node. In other cells a bit in either plane blocks. If one node holds both
  // parts, the main rule applies.
  if (cell.m_bySplit == 5) return bMain ? !m_pMap->TestPlane1(dwX, dwZ) : !m_pMap->TestPlane0(dwX, dwZ);
  return !m_pMap->TestPlane0(dwX, dwZ) && !m_pMap->TestPlane1(dwX, dwZ);
}

bool S_NAV_NODE_PAIR_TEST::IsFree(uint32_t dwX, uint32_t dwZ) const {
  return dwX < kNavGridSize && dwZ < kNavGridSize && !m_pMap->IsCellBlockedForNodes(dwX, dwZ, m_dwNodeA, m_dwNodeB);
}

bool S_NAV_SOUKA_TEST::IsFree(uint32_t dwX, uint32_t dwZ) const {
  // Free here means outside the SoukaArea, the reverse of S_NAV_IN_SOUKA_TEST, which
  // TestNavLineSouka uses.
  return dwX < kNavGridSize && dwZ < kNavGridSize && !IsCellCenterInSoukaArea(dwX, dwZ);
}

bool IsAreaCellPassableForNode(uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwNode, const CNavigationMap& map,
                               bool bStrict) {
  // Coordinates that wrapped below zero are huge unsigned values and fail here too, before the
  // cell array is read.
  if (dwCellX >= kAreaGridSize || dwCellZ >= kAreaGridSize || dwNode >= kAreaNodeCount) return false;
  const S_AREA_CELL& cell = GetAreaCell(S_AREA_CELL_COORDS{dwCellX, dwCellZ});
  if (bStrict) {
    // This must come before the blocked-area test: the first-part node of a split 5 cell passes
    // even when the area's blocked bit is set.
    if (cell.m_bySplit == 5 && cell.m_byFirstNode == dwNode) return true;
    // A strict search refuses a diagonal cell to its main node whatever the blocked bit says.
    // Without strict, owning either part is enough and blocked areas are ignored.
    if (IsDiagonalSplit(cell.m_bySplit) && cell.m_byDefaultNode == dwNode) return false;
    if (map.IsAreaBlocked(dwCellX, dwCellZ)) return false;
  }
  return cell.m_byDefaultNode == dwNode || cell.m_byFirstNode == dwNode;
}

// ---- Line walks ---------------------------------------------------------------------------

bool IsAreaLinePassable(const CNavigationMap& map, uint32_t dwX0, uint32_t dwZ0, uint32_t dwX1, uint32_t dwZ1,
                        bool bStrict, uint32_t dwNode) {
  const S_AREA_PASSAGE_TEST test{&map, dwNode, bStrict};
  return WalkCellLine(test, dwX0, dwZ0, dwX1, dwZ1,
                      [&test](bool, uint32_t dwX, uint32_t dwZ, float) { return test.IsFree(dwX, dwZ); });
}

bool TestNavLineA(const CNavigationMap& map, S_NAV_CELL_COORDS a, S_NAV_CELL_COORDS b, uint32_t dwNode) {
  const S_NAV_NODE_TEST test{&map, dwNode};
  return WalkCellLine(test, a.m_dwX, a.m_dwZ, b.m_dwX, b.m_dwZ,
                      [&test](bool bMajorX, uint32_t dwX, uint32_t dwZ, float fMinor) {
                        if (!test.IsFree(dwX, dwZ)) return false;
                        const uint32_t dwMinor = bMajorX ? dwZ : dwX;
                        // With x as the major axis and cell z = 10, a minor value of 10.0 needs
                        // only cell 10, while 10.4 also needs cell 11. The second cell must pass
                        // the full node test, so a line along the node's border can fail on a cell
                        // owned by another node.
                        if (!(fMinor > static_cast<float>(dwMinor)) || !(fMinor < static_cast<float>(dwMinor + 1)))
                          return true;
                        // The line runs between two cells: the further one must be free too.
                        return bMajorX ? test.IsFree(dwX, dwMinor + 1) : test.IsFree(dwMinor + 1, dwZ);
                      });
}

bool TestNavLineA(const CNavigationMap& map, const float (&vA)[4], const float (&vB)[4], uint32_t dwNode) {
  return TestNavLineA(map, GetNavCellCoords(vA), GetNavCellCoords(vB), dwNode);
}

// Tests just the visited cell, without the second cell that TestNavLineA demands, so a line
// grazing a blocked neighbour still passes.
bool TestNavLineB(const CNavigationMap& map, const float (&vA)[4], uint32_t dwNodeA, const float (&vB)[4],
                  uint32_t dwNodeB) {
  const S_NAV_NODE_PAIR_TEST test{&map, dwNodeA, dwNodeB};
  const S_NAV_CELL_COORDS a = GetNavCellCoords(vA);
  const S_NAV_CELL_COORDS b = GetNavCellCoords(vB);
  return WalkCellLine(test, a.m_dwX, a.m_dwZ, b.m_dwX, b.m_dwZ,
                      [&test](bool, uint32_t dwX, uint32_t dwZ, float) { return test.IsFree(dwX, dwZ); });
}

// Obstacle planes, occupancy and nodes play no part here; the line only has to stay inside the
// area.
bool TestNavLineSouka(const float (&vA)[4], const float (&vB)[4]) {
  const S_NAV_IN_SOUKA_TEST test;
  const S_NAV_CELL_COORDS a = GetNavCellCoords(vA);
  const S_NAV_CELL_COORDS b = GetNavCellCoords(vB);
  return WalkCellLine(test, a.m_dwX, a.m_dwZ, b.m_dwX, b.m_dwZ,
                      [&test](bool, uint32_t dwX, uint32_t dwZ, float) { return test.IsFree(dwX, dwZ); });
}

// ---- Scans, sweeps and detour corners -----------------------------------------------------

template <typename TEST>
uint32_t ScanCellsX(const TEST& test, uint32_t dwX0, uint32_t dwZ, uint32_t dwX1) {
  // Returns the last free cell before an obstacle: from 3 toward 8 with 6 blocked, the result is
  // 5. A blocked start also returns the start, so callers that care must test that cell
  // themselves.
  if (!test.IsFree(dwX0, dwZ)) return dwX0;
  uint32_t dwX = dwX0;
  while (dwX != dwX1) {
    const uint32_t dwNext = StepToward(dwX, dwX1);
    if (!test.IsFree(dwNext, dwZ)) break;
    dwX = dwNext;
  }
  return dwX;
}

template <typename TEST>
uint32_t ScanCellsZ(const TEST& test, uint32_t dwX, uint32_t dwZ0, uint32_t dwZ1) {
  if (!test.IsFree(dwX, dwZ0)) return dwZ0;
  uint32_t dwZ = dwZ0;
  while (dwZ != dwZ1) {
    const uint32_t dwNext = StepToward(dwZ, dwZ1);
    if (!test.IsFree(dwX, dwNext)) break;
    dwZ = dwNext;
  }
  return dwZ;
}

// Moves row by row from dwZ0 toward dwZ1 while the whole run from dwX0 to dwXEnd is free, and
// returns the last complete row. If the first row already fails, the result is dwZ0.
template <typename TEST>
uint32_t SweepCellsZ(const TEST& test, uint32_t dwX0, uint32_t dwZ0, uint32_t dwXEnd, uint32_t dwZ1) {
  uint32_t dwLast = dwZ0;
  for (uint32_t dwZ = dwZ0;; dwZ = StepToward(dwZ, dwZ1)) {
    // The separate IsFree matters when dwX0 equals dwXEnd: the scan would then report success even
    // on a blocked cell.
    if (!test.IsFree(dwX0, dwZ) || ScanCellsX(test, dwX0, dwZ, dwXEnd) != dwXEnd) break;
    dwLast = dwZ;
    // The end must be caught before the loop steps, because StepToward moves one cell down when
    // both coordinates are equal.
    if (dwZ == dwZ1) break;
  }
  return dwLast;
}

// The same sweep with the axes exchanged: whole columns from dwZ0 to dwZEnd, advancing in x.
template <typename TEST>
uint32_t SweepCellsX(const TEST& test, uint32_t dwX0, uint32_t dwZ0, uint32_t dwZEnd, uint32_t dwX1) {
  uint32_t dwLast = dwX0;
  for (uint32_t dwX = dwX0;; dwX = StepToward(dwX, dwX1)) {
    if (!test.IsFree(dwX, dwZ0) || ScanCellsZ(test, dwX, dwZ0, dwZEnd) != dwZEnd) break;
    dwLast = dwX;
    if (dwX == dwX1) break;
  }
  return dwLast;
}

// Scans the longer axis first, with ties going to x, then widens that run sideways while it stays
// fully free. From (2, 2) to (8, 5) with (6, 2) blocked, the scan stops at x = 5; if row 4 is
// blocked between x = 2 and 5, the corner is (5, 3). The result is in the cells of the test's
// grid, even for navigation tests.
template <typename TEST>
S_AREA_CELL_COORDS FindDetourCorner(const TEST& test, uint32_t dwX0, uint32_t dwZ0, uint32_t dwX1, uint32_t dwZ1) {
  if (AbsDiff(dwZ1, dwZ0) > AbsDiff(dwX1, dwX0)) {
    const uint32_t dwZ = ScanCellsZ(test, dwX0, dwZ0, dwZ1);
    return {SweepCellsX(test, dwX0, dwZ0, dwZ, dwX1), dwZ};
  }
  const uint32_t dwX = ScanCellsX(test, dwX0, dwZ0, dwX1);
  return {dwX, SweepCellsZ(test, dwX0, dwZ0, dwX, dwZ1)};
}

// Greedy walk that alternates long- and short-axis scans and never moves away from the target, so
// it stays in the box between both cells. False therefore does not prove that no path exists. When
// start and target are the same cell it returns true without that cell having to be free.
template <typename TEST>
bool IsBoxWalkReachable(const TEST& test, uint32_t dwX, uint32_t dwZ, uint32_t dwTargetX, uint32_t dwTargetZ) {
  constexpr uint32_t kMoves = 8;
  // The leading axis is chosen once from the initial distances and kept for all rounds.
  const bool bMajorX = AbsDiff(dwTargetX, dwX) >= AbsDiff(dwTargetZ, dwZ);
  for (uint32_t i = 0; i < kMoves; ++i) {
    bool bAdvanced;
    if (bMajorX) {
      dwX = ScanCellsX(test, dwX, dwZ, dwTargetX);
      const uint32_t dwNewZ = ScanCellsZ(test, dwX, dwZ, dwTargetZ);
      bAdvanced = dwNewZ != dwZ;
      dwZ = dwNewZ;
    } else {
      dwZ = ScanCellsZ(test, dwX, dwZ, dwTargetZ);
      const uint32_t dwNewX = ScanCellsX(test, dwX, dwZ, dwTargetX);
      bAdvanced = dwNewX != dwX;
      dwX = dwNewX;
    }
    // Arrival is checked before progress, because the first leg alone can reach the target when
    // the other axis is already aligned.
    if (dwX == dwTargetX && dwZ == dwTargetZ) return true;
    // Progress is judged by the second leg alone. If it did not move, the next first leg would
    // start on the same line and stop at the same obstacle.
    if (!bAdvanced) return false;
  }
  return false;
}

// Looks only at the one or two side steps that bring the cell closer to the target. Equal cells
// have no such step and give true.
template <typename TEST>
bool IsCellDeadEnd(const TEST& test, uint32_t dwX0, uint32_t dwZ0, uint32_t dwX1, uint32_t dwZ1) {
  if (dwX0 < dwX1 && test.IsFree(dwX0 + 1, dwZ0)) return false;
  if (dwX0 > dwX1 && test.IsFree(dwX0 - 1, dwZ0)) return false;
  if (dwZ0 < dwZ1 && test.IsFree(dwX0, dwZ0 + 1)) return false;
  if (dwZ0 > dwZ1 && test.IsFree(dwX0, dwZ0 - 1)) return false;
  return true;
}

// The template bodies live in this source file, so each test type used elsewhere needs an
// instantiation here or its callers will not link.
#define TV_PATH_SEARCH_INSTANTIATE(TEST)                                                                   \
  template uint32_t ScanCellsX<TEST>(const TEST&, uint32_t, uint32_t, uint32_t);                           \
  template uint32_t ScanCellsZ<TEST>(const TEST&, uint32_t, uint32_t, uint32_t);                           \
  template uint32_t SweepCellsZ<TEST>(const TEST&, uint32_t, uint32_t, uint32_t, uint32_t);                \
  template uint32_t SweepCellsX<TEST>(const TEST&, uint32_t, uint32_t, uint32_t, uint32_t);                \
  template S_AREA_CELL_COORDS FindDetourCorner<TEST>(const TEST&, uint32_t, uint32_t, uint32_t, uint32_t); \
  template bool IsBoxWalkReachable<TEST>(const TEST&, uint32_t, uint32_t, uint32_t, uint32_t);             \
  template bool IsCellDeadEnd<TEST>(const TEST&, uint32_t, uint32_t, uint32_t, uint32_t);

TV_PATH_SEARCH_INSTANTIATE(S_AREA_PASSAGE_TEST)
TV_PATH_SEARCH_INSTANTIATE(S_NAV_NODE_TEST)
TV_PATH_SEARCH_INSTANTIATE(S_NAV_NODE_PAIR_TEST)
TV_PATH_SEARCH_INSTANTIATE(S_NAV_SOUKA_TEST)
#undef TV_PATH_SEARCH_INSTANTIATE

bool IsAreaCellDeadEnd(const CNavigationMap& map, S_AREA_CELL_COORDS start, S_AREA_CELL_COORDS target, uint32_t dwNode,
                       bool bStrict) {
  // Arriving is not a dead end, yet the template would report one because no closer step remains.
  if (SameCell(start, target)) return false;
  return IsCellDeadEnd(S_AREA_PASSAGE_TEST{&map, dwNode, bStrict}, start.m_dwX, start.m_dwZ, target.m_dwX,
                       target.m_dwZ);
}

bool IsNavCellDeadEnd(const CNavigationMap& map, S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target, uint32_t dwNode) {
  return IsCellDeadEnd(S_NAV_NODE_TEST{&map, dwNode}, start.m_dwX, start.m_dwZ, target.m_dwX, target.m_dwZ);
}

bool IsNavCellDeadEndForNodes(const CNavigationMap& map, S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target,
                              uint32_t dwNodeA, uint32_t dwNodeB) {
  return IsCellDeadEnd(S_NAV_NODE_PAIR_TEST{&map, dwNodeA, dwNodeB}, start.m_dwX, start.m_dwZ, target.m_dwX,
                       target.m_dwZ);
}

// ---- Neighbour steps and best cells -------------------------------------------------------

bool StepToNeighbourCell(const CNavigationMap& map, S_AREA_CELL_COORDS start, S_AREA_CELL_COORDS target, uint32_t dwNode,
                         bool bStrict, bool bWater, S_AREA_CELL_COORDS* pOut) {
  struct S_CANDIDATE {
    int32_t m_nDx, m_nDz;
    float m_fDirection;
  };
  // Headings run from 0 at +z through half pi at +x to pi at -z. The order of the entries also
  // decides ties, since a later step must be strictly cheaper.
  static constexpr S_CANDIDATE kCandidates[4] = {
      {-1, 0, -kHalfPiF}, {1, 0, kHalfPiF}, {0, -1, zeb2::kPi}, {0, 1, 0.0f}};
  float fCurrent = kAiNoHeading;
  if (bWater) {
    float vCentre[4];
    CellCentre(start, vCentre);
    fCurrent = ProbeWaterInStatus3Node(vCentre);
  }
  bool bFound = false;
  float fBest = 0.0f;
  S_AREA_CELL_COORDS best = start;
  for (const S_CANDIDATE& c : kCandidates) {
    // Signed 64-bit arithmetic turns a step left of column 0 into -1, which the range check
    // rejects, instead of a wrapped value.
    const int64_t nX = static_cast<int64_t>(start.m_dwX) + c.m_nDx;
    const int64_t nZ = static_cast<int64_t>(start.m_dwZ) + c.m_nDz;
    if (nX < 0 || nZ < 0 || nX >= kAreaGridSize || nZ >= kAreaGridSize) continue;
    const S_AREA_CELL_COORDS cell{static_cast<uint32_t>(nX), static_cast<uint32_t>(nZ)};
    if (!IsAreaCellPassableForNode(cell.m_dwX, cell.m_dwZ, dwNode, map, bStrict)) continue;
    // Steps more than a quarter turn away from the current are dropped. A current of 0.5 allows +z
    // and +x, but not -x or -z.
    if (fCurrent != kAiNoHeading && AbsAngleDelta(c.m_fDirection, fCurrent) > kHalfPiF) continue;
    // The start's own distance is not compared, so the chosen neighbour can lie further from the
    // target than the start does.
    const float fCost = static_cast<float>(AbsDiff(target.m_dwX, cell.m_dwX)) +
                        static_cast<float>(AbsDiff(target.m_dwZ, cell.m_dwZ));
    if (!bFound || fCost < fBest) {
      bFound = true;
      fBest = fCost;
      best = cell;
    }
  }
  *pOut = best;
  return bFound;
}

// Picks the node cell with the shortest start-cell-target route for which both legs pass the box
// walk. On failure the output stays at the start.
bool FindBestCellInNode(const CNavigationMap& map, uint32_t dwNode, S_AREA_CELL_COORDS start, S_AREA_CELL_COORDS target,
                        bool bStrict, bool bWater, S_AREA_CELL_COORDS* pOut) {
  *pOut = start;
  const S_CELL_LIST list = GetNodeCells(dwNode);
  if (list.m_dwCount == 0) return false;
  float vStart[4], vTarget[4];
  CellCentre(start, vStart);
  CellCentre(target, vTarget);
  float fCurrent = kAiNoHeading;
  if (bWater) {
    float fStrength = 0.0f;
    GetWaterFlow(vStart, &fCurrent, &fStrength);
    // Still water has no direction to respect, so its heading is replaced by the no-heading value.
    if (!(fStrength > 0.0f)) fCurrent = kAiNoHeading;
  }
  const S_AREA_PASSAGE_TEST test{&map, dwNode, bStrict};
  bool bFound = false;
  float fBest = 0.0f;
  for (uint32_t i = 0; i < list.m_dwCount; ++i) {
    const S_AREA_CELL_COORDS cell = AreaCellOfNumber(list.m_pCell[i]);
    float vCell[4];
    CellCentre(cell, vCell);
    if (IsOutsideFrontArc(fCurrent, vCell, vStart)) continue;
    const float fCost = PathCost(vStart, vCell, vTarget);
    // The cheap cost comparison runs before the two box walks. Skipping cells that cannot win does
    // not change the result, only the work.
    if (bFound && !(fCost < fBest)) continue;
    if (!IsBoxWalkReachable(test, start.m_dwX, start.m_dwZ, cell.m_dwX, cell.m_dwZ)) continue;
    if (!IsBoxWalkReachable(test, cell.m_dwX, cell.m_dwZ, target.m_dwX, target.m_dwZ)) continue;
    bFound = true;
    fBest = fCost;
    *pOut = cell;
  }
  return bFound;
}

bool FindBestNavCellNear(const CNavigationMap& map, uint32_t dwNode, S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target,
                         S_NAV_CELL_COORDS* pOut) {
  constexpr uint32_t kReach = 5;
  *pOut = start;
  const S_NAV_NODE_TEST test{&map, dwNode};
  // A zero-length box walk accepts a blocked cell, so both ends are tested here. It also avoids
  // trying the whole window when no walk could succeed.
  if (!test.IsFree(start.m_dwX, start.m_dwZ) || !test.IsFree(target.m_dwX, target.m_dwZ)) return false;
  float vStart[4], vTarget[4];
  GetNavCellCenter(start.m_dwX, start.m_dwZ, vStart);
  GetNavCellCenter(target.m_dwX, target.m_dwZ, vTarget);
  float fCurrent = kAiNoHeading, fStrength = 0.0f;
  GetWaterFlow(vStart, &fCurrent, &fStrength);
  if (!(fStrength > 0.0f)) fCurrent = kAiNoHeading;
  // The window is 11 x 11 cells, clipped to the grid. The comparison comes before the subtraction
  // because 3 - 5 would wrap; at the far edge 381 + 5 is cut to 383.
  const uint32_t dwX0 = start.m_dwX > kReach ? start.m_dwX - kReach : 0;
  const uint32_t dwZ0 = start.m_dwZ > kReach ? start.m_dwZ - kReach : 0;
  const uint32_t dwX1 = start.m_dwX + kReach < kNavGridSize ? start.m_dwX + kReach : kNavGridSize - 1;
  const uint32_t dwZ1 = start.m_dwZ + kReach < kNavGridSize ? start.m_dwZ + kReach : kNavGridSize - 1;
  bool bFound = false;
  float fBest = 0.0f;
  for (uint32_t dwZ = dwZ0; dwZ <= dwZ1; ++dwZ) {
    for (uint32_t dwX = dwX0; dwX <= dwX1; ++dwX) {
      float vCell[4];
      GetNavCellCenter(dwX, dwZ, vCell);
      if (IsOutsideFrontArc(fCurrent, vCell, vStart)) continue;
      const float fCost = PathCost(vStart, vCell, vTarget);
      if (bFound && !(fCost < fBest)) continue;
      if (!IsBoxWalkReachable(test, start.m_dwX, start.m_dwZ, dwX, dwZ)) continue;
      // The target may lie far outside the window; only the intermediate cell is limited to it.
      if (!IsBoxWalkReachable(test, dwX, dwZ, target.m_dwX, target.m_dwZ)) continue;
      bFound = true;
      fBest = fCost;
      *pOut = {dwX, dwZ};
    }
  }
  return bFound;
}

// ---- Exit cells -------------------------------------------------------------------------

bool FindCrossingCell(const CNavigationMap& map, S_AREA_CELL_COORDS cell, uint32_t dwFrom, uint32_t dwNext, bool bStrict,
                      bool bLooser, S_AREA_CELL_COORDS* pOut) {
  *pOut = cell;
  if (dwFrom >= kAreaNodeCount || dwNext >= kAreaNodeCount || cell.m_dwX >= kAreaGridSize ||
      cell.m_dwZ >= kAreaGridSize)
    return false;
  const S_AREA_CELL& own = GetAreaCell(cell);
  // A diagonal cell shared with the next node is its own crossing, as the change of node happens
  // inside it. Neither link bits nor neighbours are needed then.
  if (IsDiagonalSplit(own.m_bySplit) && (own.m_byDefaultNode == dwNext || own.m_byFirstNode == dwNext)) return true;
  // The next node's way back toward the from node.
  const uint32_t dwBackSlot = FindAreaNodeLink(dwNext, dwFrom);
  if (dwBackSlot >= kNoLinkSlot) return false;
  // The first neighbour that qualifies in this order is returned, not the one nearest to a goal.
  static constexpr int32_t kNeighbours[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
  for (const auto& d : kNeighbours) {
    const int64_t nX = static_cast<int64_t>(cell.m_dwX) + d[0];
    const int64_t nZ = static_cast<int64_t>(cell.m_dwZ) + d[1];
    if (nX < 0 || nZ < 0 || nX >= kAreaGridSize || nZ >= kAreaGridSize) continue;
    const S_AREA_CELL_COORDS nc{static_cast<uint32_t>(nX), static_cast<uint32_t>(nZ)};
    const S_AREA_CELL& n = GetAreaCell(nc);
    const bool bFirstPart = n.m_byFirstNode == dwNext;
    if (IsDiagonalSplit(n.m_bySplit) && !MayEnterPart(n, nc, cell, bFirstPart)) continue;
    bool bQualifies;
    // A neighbour with the back link bit must also be passable. The looser rule applies only when
    // the bit is missing and asks for ownership alone, so it does not rescue a linked neighbour
    // that is blocked.
    if (HasMaskBit(PartMask(n, dwNext), dwBackSlot))
      bQualifies = IsAreaCellPassableForNode(nc.m_dwX, nc.m_dwZ, dwNext, map, bStrict);
    else
      bQualifies = bLooser && (n.m_byDefaultNode == dwNext || bFirstPart);
    if (bQualifies) {
      *pOut = nc;
      return true;
    }
  }
  return false;
}

bool FindExitCell(const CNavigationMap& map, uint32_t dwFrom, uint32_t dwNext, S_AREA_CELL_COORDS start,
                  S_AREA_CELL_COORDS goal, bool bStrict, bool bLooser, S_AREA_CELL_COORDS* pOut) {
  // Requires the link bit on the from node's side; bLooser decides whether the neighbour's back
  // bit is required as well.
  return FindNearestExit(CExitTest(map, dwFrom, dwNext, bStrict, bLooser, true), dwFrom, start, goal, pOut);
}

bool FindExitCellToward(const CNavigationMap& map, uint32_t dwFrom, uint32_t dwNext, S_AREA_CELL_COORDS start,
                        S_AREA_CELL_COORDS goal, bool bStrict, S_AREA_CELL_COORDS* pOut) {
  // Drops the link bit on the from side and accepts neighbours without the back bit. Unless a
  // diagonal cell is shared, the next node must still have a link back.
  return FindNearestExit(CExitTest(map, dwFrom, dwNext, bStrict, true, false), dwFrom, start, goal, pOut);
}

bool FindExitCellInArc(const CNavigationMap& map, uint32_t dwFrom, uint32_t dwNext, S_AREA_CELL_COORDS start,
                       float fHeading, bool bStrict, bool bLooser, S_AREA_CELL_COORDS* pOut) {
  const CExitTest test(map, dwFrom, dwNext, bStrict, bLooser, true);
  const S_CELL_LIST list = GetNodeCells(dwFrom);
  float vStart[4];
  CellCentre(start, vStart);
  bool bInArc = false, bOutside = false;
  uint32_t dwBest = 0;
  S_AREA_CELL_COORDS best = start, lastOutside = start;
  for (uint32_t i = 0; i < list.m_dwCount; ++i) {
    const S_AREA_CELL_COORDS cell = AreaCellOfNumber(list.m_pCell[i]);
    if (!test.Passes(cell)) continue;
    // An exit at the start is taken before the arc is considered, since it requires no movement.
    if (SameCell(cell, start)) {
      *pOut = cell;
      return true;
    }
    float vCell[4];
    CellCentre(cell, vCell);
    if (IsOutsideFrontArc(fHeading, vCell, vStart)) {
      bOutside = true;
      // Fallback for when nothing lies in the arc: the last such cell in list order, not the
      // nearest.
      lastOutside = cell;
      continue;
    }
    // Only the distance from the start counts, because this search has a heading instead of a
    // goal.
    const uint32_t dwCost = CellManhattan(start, cell);
    if (!bInArc || dwCost < dwBest) {
      bInArc = true;
      dwBest = dwCost;
      best = cell;
    }
  }
  *pOut = bInArc ? best : lastOutside;
  // Finding exits only outside the arc is also a success, so true does not mean that the heading
  // was respected.
  return bInArc || bOutside;
}

// ---- Points inside cells ------------------------------------------------------------------

void GetAreaCellStep(const CNavigationMap& map, uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwNode,
                     float (&vOut)[4]) {
  // A quarter of the 1,000-unit area cell, which moves the point from the centre, on the dividing
  // diagonal, into one of the two parts.
  constexpr float kPartStep = 250.0f;
  const uint32_t dwX = dwCellX < kAreaGridSize ? dwCellX : kAreaGridSize - 1;
  const uint32_t dwZ = dwCellZ < kAreaGridSize ? dwCellZ : kAreaGridSize - 1;
  AreaCellToPosition(dwX, dwZ, vOut);
  const S_AREA_CELL& cell = GetAreaCell(S_AREA_CELL_COORDS{dwX, dwZ});
  if (IsDiagonalSplit(cell.m_bySplit)) {
    // Signs toward the first part; the main part lies the other way.
    static constexpr float kFirstPartSign[5][2] = {{0, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    // For split 2 the first-part node gets +250 in x and -250 in z, and any other node gets the
    // opposite.
    const float fSign = cell.m_byFirstNode == dwNode ? 1.0f : -1.0f;
    vOut[0] += fSign * kFirstPartSign[cell.m_bySplit][0] * kPartStep;
    vOut[2] += fSign * kFirstPartSign[cell.m_bySplit][1] * kPartStep;
    return;
  }
  // The first-part node keeps the centre, because plane 1, examined below, concerns only the main
  // part of such a cell.
  if (cell.m_bySplit == 5 && cell.m_byFirstNode == dwNode) return;
  const uint32_t dwNavX = dwX * 4, dwNavZ = dwZ * 4;
  bool bAnySet = false;
  for (uint32_t dz = 0; dz < 4 && !bAnySet; ++dz)
    for (uint32_t dx = 0; dx < 4 && !bAnySet; ++dx) bAnySet = map.TestPlane1(dwNavX + dx, dwNavZ + dz);
  // With no plane 1 obstacle in the 16 navigation cells, the area cell's centre stands.
  if (!bAnySet) return;
  // The four inner cells are tried first, so the point stays close to the centre; the next loop
  // covers the outer ring.
  for (uint32_t dz = 1; dz <= 2; ++dz)
    for (uint32_t dx = 1; dx <= 2; ++dx)
      if (!map.TestPlane1(dwNavX + dx, dwNavZ + dz)) return GetNavCellCenter(dwNavX + dx, dwNavZ + dz, vOut);
  for (uint32_t dz = 0; dz < 4; ++dz)
    for (uint32_t dx = 0; dx < 4; ++dx)
      if (!map.TestPlane1(dwNavX + dx, dwNavZ + dz)) return GetNavCellCenter(dwNavX + dx, dwNavZ + dz, vOut);
  // All 16 cells are set, so an inner cell is returned anyway. The caller gets a point but no sign
  // that it is blocked.
  GetNavCellCenter(dwNavX + 1, dwNavZ + 1, vOut);
}

// Numbers 49 points on a 7 x 7 lattice around the cell centre, with offsets from -75 to 75. Index
// 24 is the centre itself. The return value counts completed lattices: index 50 gives offset (-50,
// -75) and returns 1.
uint32_t GetCellLatticePoint(uint32_t dwX, uint32_t dwZ, uint32_t dwIndex, float (&vOut)[4]) {
  constexpr int32_t kSpacing = 25;
  const int32_t nOffsetX = (static_cast<int32_t>(dwIndex % 7) - 3) * kSpacing;
  const int32_t nOffsetZ = (static_cast<int32_t>((dwIndex / 7) % 7) - 3) * kSpacing;
  // Cell 2 has its centre at 2 * 250 + 125 = 625, and the offset is added to that.
  vOut[0] = static_cast<float>(static_cast<int64_t>(dwX) * kNavCellUnits + kNavCellUnits / 2 + nOffsetX);
  vOut[1] = 0.0f;
  vOut[2] = static_cast<float>(static_cast<int64_t>(dwZ) * kNavCellUnits + kNavCellUnits / 2 + nOffsetZ);
  vOut[3] = 1.0f;
  return dwIndex / 49;
}

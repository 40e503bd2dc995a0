#include "ai/navigation/path_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "tests/ai/route/area_paint_fixture.h"

namespace {

using XZ = std::pair<uint32_t, uint32_t>;

// Records every cell a walk looks at, and refuses the cells it is told to.
struct S_RECORDING_TEST {
  std::vector<XZ>* m_pSeen;
  std::vector<XZ> m_Blocked;
  bool IsFree(uint32_t dwX, uint32_t dwZ) const {
    m_pSeen->push_back({dwX, dwZ});
    for (const XZ& c : m_Blocked)
      if (c == XZ{dwX, dwZ}) return false;
    return true;
  }
};

// Walks the line with the recording test; the cells between the ends in order.
std::vector<XZ> WalkBetween(uint32_t dwX0, uint32_t dwZ0, uint32_t dwX1, uint32_t dwZ1) {
  std::vector<XZ> seen, between;
  const S_RECORDING_TEST test{&seen, {}};
  EXPECT_TRUE(WalkCellLine(test, dwX0, dwZ0, dwX1, dwZ1, [&](bool, uint32_t dwX, uint32_t dwZ, float) {
    between.push_back({dwX, dwZ});
    return test.IsFree(dwX, dwZ);
  }));
  return between;
}

using PathSearchTest = ai_test::AreaPaintTest;

// ---- Passage test -------------------------------------------------------------------------

TEST_F(PathSearchTest, PassageTestByNodeSplitAndBlockedArea) {
  SetCell(0, 0, 128, 1, 0);
  SetCell(1, 0, 2, 1, 0);
  SetCell(2, 0, 1, 3, 5);
  SetCell(3, 0, 2, 1, 2);
  SetCell(4, 0, 128, 1, 0);
  BlockArea(4, 0);
  SetCell(5, 0, 1, 2, 5);
  BlockArea(5, 0);
  struct Case {
    uint32_t m_dwX;
    uint32_t m_dwNode;
    bool m_bLoose, m_bStrict;
  };
  const Case aCases[] = {
      {0, 1, true, true},     // main node
      {1, 2, true, true},     // first-part node
      {1, 3, false, false},   // neither
      {2, 1, true, true},     // shared cell, its first part
      {3, 1, true, false},    // diagonal cell: its main node is refused when strict
      {3, 2, true, true},     //   and its first part is not
      {4, 1, true, false},    // blocked area
      {5, 1, true, true},     // a shared cell's first part passes though its area is blocked
      {5, 2, true, false},    //   its main part does not
      {0, 128, false, false}, // no node
      {96, 1, false, false},  // off the grid
  };
  for (const Case& c : aCases) {
    EXPECT_EQ(IsAreaCellPassableForNode(c.m_dwX, 0, c.m_dwNode, Map(), false), c.m_bLoose) << c.m_dwX << " " << c.m_dwNode;
    EXPECT_EQ(IsAreaCellPassableForNode(c.m_dwX, 0, c.m_dwNode, Map(), true), c.m_bStrict) << c.m_dwX << " " << c.m_dwNode;
  }
  // Cell 128 of a cell with no first part never counts as node 128.
  EXPECT_FALSE(IsAreaCellPassableForNode(0, 0, 128, Map(), true));
}

TEST_F(PathSearchTest, NavNodeTestAgreesWithTheNavigationMapsCellTest) {
  std::array<uint8_t, kNavPlaneBytes> plane0{}, plane1{};
  uint32_t dwSeed = 99;
  const auto next = [&dwSeed] { return (dwSeed = dwSeed * 1103515245u + 12345u) >> 8; };
  for (uint32_t i = 0; i < 48 * kNavGridSize; ++i) {
    if (next() % 4 == 0) plane0[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    if (next() % 4 == 0) plane1[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  }
  Map().Build(plane0, plane1);
  for (uint32_t x = 0; x < 12; ++x)
    for (uint32_t z = 0; z < 12; ++z)
      SetCell(x, z, static_cast<uint8_t>(next() % 4), static_cast<uint8_t>(next() % 4), static_cast<uint8_t>(next() % 7));
  for (int32_t i = 0; i < 200; ++i) Map().MarkCells(0, static_cast<int32_t>(next() % 48), static_cast<int32_t>(next() % 48));
  for (uint32_t dwNode : {0u, 1u, 2u, 3u, 128u})
    for (uint32_t z = 0; z < 49; ++z)
      for (uint32_t x = 0; x < 49; ++x)
        ASSERT_EQ(S_NAV_NODE_TEST({&Map(), dwNode}).IsFree(x, z), IsCellFreeInNode(Map(), x, z, dwNode))
            << x << "," << z << " node " << dwNode;
}

// ---- Line walks ---------------------------------------------------------------------------

TEST_F(PathSearchTest, LineWalkTestsTheEndsFirstAndFailsBeforeTheMiddle) {
  for (const XZ& blocked : {XZ{0, 0}, XZ{6, 3}}) {
    std::vector<XZ> seen;
    const S_RECORDING_TEST test{&seen, {blocked}};
    bool bStepped = false;
    EXPECT_FALSE(WalkCellLine(test, 0, 0, 6, 3, [&](bool, uint32_t, uint32_t, float) { return bStepped = true; }));
    EXPECT_FALSE(bStepped);
    EXPECT_EQ(seen.front(), (XZ{0, 0}));
    EXPECT_LE(seen.size(), 2u);
  }
  // The same cell at both ends is the whole line.
  std::vector<XZ> seen;
  EXPECT_TRUE(WalkCellLine(S_RECORDING_TEST{&seen, {}}, 7, 7, 7, 7, [](bool, uint32_t, uint32_t, float) { return false; }));
}

TEST_F(PathSearchTest, LineWalkCellsByDirection) {
  struct Case {
    uint32_t m_dwX0, m_dwZ0, m_dwX1, m_dwZ1;
    std::vector<XZ> m_Between;
  };
  const Case aCases[] = {
      // An exact diagonal: one cell a step.
      {0, 0, 5, 5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {5, 5, 0, 0, {{4, 4}, {3, 3}, {2, 2}, {1, 1}}},
      // Major x, slope 1/2, and back: the minor coordinate moves toward the end cell.
      {0, 0, 6, 3, {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {6, 3, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}}},
      // Equal differences walk along z; major z going down with x going up.
      {2, 8, 5, 2, {{2, 7}, {3, 6}, {3, 5}, {4, 4}, {4, 3}}},
      // Straight along each axis.
      {3, 3, 3, 0, {{3, 2}, {3, 1}}},
      {0, 4, 3, 4, {{1, 4}, {2, 4}}},
  };
  for (const Case& c : aCases) {
    EXPECT_EQ(WalkBetween(c.m_dwX0, c.m_dwZ0, c.m_dwX1, c.m_dwZ1), c.m_Between)
        << c.m_dwX0 << "," << c.m_dwZ0 << " -> " << c.m_dwX1 << "," << c.m_dwZ1;
  }
}

TEST_F(PathSearchTest, LineWalksInEveryDirectionStayBetweenTheirEnds) {
  const XZ aEnds[] = {{383, 200}, {383, 383}, {200, 383}, {0, 383}, {0, 200}, {0, 0}, {200, 0}, {383, 0},
                        {383, 1},   {1, 383},   {0, 1},     {382, 0}};
  for (const XZ& from : {XZ{200, 200}, XZ{0, 0}, XZ{383, 383}, XZ{5, 370}}) {
    for (const XZ& to : aEnds) {
      const std::vector<XZ> between = WalkBetween(from.first, from.second, to.first, to.second);
      const uint32_t dwMajor = std::max(std::max(from.first, to.first) - std::min(from.first, to.first),
                                        std::max(from.second, to.second) - std::min(from.second, to.second));
      EXPECT_EQ(between.size(), dwMajor > 0 ? dwMajor - 1 : 0);
      for (const XZ& c : between) {
        EXPECT_GE(c.first, std::min(from.first, to.first));
        EXPECT_LE(c.first, std::max(from.first, to.first));
        EXPECT_GE(c.second, std::min(from.second, to.second));
        EXPECT_LE(c.second, std::max(from.second, to.second));
      }
    }
  }
}

TEST_F(PathSearchTest, NavLineATestsTheSideCellWhereTheLineRunsBetweenTwo) {
  Paint(0, 0, 4, 4, 1);
  Map().m_byOccupied[0] = 0;
  const S_NAV_CELL_COORDS a{0, 0}, b{8, 4};
  EXPECT_TRUE(TestNavLineA(Map(), a, b, 1));
  // Slope 1/2: the side cell (x, minor + 1) is tested on the odd steps only.
  struct Case {
    uint32_t m_dwX, m_dwZ;
    bool m_bPasses;
  } const aCases[] = {{1, 1, false}, {3, 2, false}, {2, 2, true}, {4, 3, true}, {2, 1, false}, {5, 2, false}};
  for (const Case& c : aCases) {
    std::memset(Map().m_byOccupied, 0, sizeof(Map().m_byOccupied));
    Map().MarkCells(0, static_cast<int32_t>(c.m_dwX), static_cast<int32_t>(c.m_dwZ));
    EXPECT_EQ(TestNavLineA(Map(), a, b, 1), c.m_bPasses) << c.m_dwX << "," << c.m_dwZ;
  }
  // A cell of another node on the way.
  std::memset(Map().m_byOccupied, 0, sizeof(Map().m_byOccupied));
  SetCell(1, 0, 128, 2, 0);
  EXPECT_FALSE(TestNavLineA(Map(), a, b, 1));
  // The position form reads the positions' cells.
  const float vA[4] = {100.0f, 0.0f, 100.0f, 1.0f}, vB[4] = {1900.0f, 0.0f, 300.0f, 1.0f};
  EXPECT_TRUE(TestNavLineA(Map(), vA, vA, 1));
  EXPECT_FALSE(TestNavLineA(Map(), vA, vB, 1));
}

TEST_F(PathSearchTest, NavLineBAndTheAreaLine) {
  Paint(0, 0, 1, 0, 1);
  Paint(2, 0, 3, 0, 2);
  const float vA[4] = {100.0f, 0.0f, 100.0f, 1.0f}, vB[4] = {3900.0f, 0.0f, 100.0f, 1.0f};
  EXPECT_TRUE(TestNavLineB(Map(), vA, 1, vB, 2));
  Map().MarkCells(0, 9, 0);
  EXPECT_FALSE(TestNavLineB(Map(), vA, 1, vB, 2));

  // The area line: a blocked area is refused only when strict.
  EXPECT_FALSE(IsAreaLinePassable(Map(), 0, 0, 3, 0, false, 1));
  Paint(0, 1, 5, 1, 1);
  EXPECT_TRUE(IsAreaLinePassable(Map(), 0, 1, 5, 1, true, 1));
  BlockArea(3, 1);
  EXPECT_TRUE(IsAreaLinePassable(Map(), 0, 1, 5, 1, false, 1));
  EXPECT_FALSE(IsAreaLinePassable(Map(), 0, 1, 5, 1, true, 1));
  // Without a stage no cell lies in the SoukaArea.
  EXPECT_FALSE(TestNavLineSouka(vA, vB));
}

// ---- Scans, sweeps, detour corners, dead ends, box walks ----------------------------------

TEST_F(PathSearchTest, ScansAndSweepsStopAtTheFirstRefusedCell) {
  // Row z = 0 at the top.
  PaintRows(1, {
                   "......#...",
                   "....#.....",
                   "..........",
                   "#.........",
               });
  const S_AREA_PASSAGE_TEST test{&Map(), 1, false};
  EXPECT_EQ(ScanCellsX(test, 0, 0, 9), 5u);
  EXPECT_EQ(ScanCellsX(test, 9, 0, 0), 7u);
  EXPECT_EQ(ScanCellsX(test, 2, 0, 2), 2u);
  EXPECT_EQ(ScanCellsX(test, 6, 0, 9), 6u) << "a refused start returns itself";
  EXPECT_EQ(ScanCellsZ(test, 4, 0, 3), 0u);
  EXPECT_EQ(ScanCellsZ(test, 0, 0, 9), 2u);
  EXPECT_EQ(ScanCellsZ(test, 0, 3, 0), 3u);
  // Rows 0 .. 3 from x = 0 to 3: row 3 starts refused.
  EXPECT_EQ(SweepCellsZ(test, 0, 0, 3, 3), 2u);
  // From x = 0 to 5 the second row fails.
  EXPECT_EQ(SweepCellsZ(test, 0, 0, 5, 3), 0u);
  EXPECT_EQ(SweepCellsZ(test, 0, 3, 4, 0), 3u) << "a sweep whose first row fails returns its start";
  // Columns x = 1 .. 9 over z = 0 .. 2: column 4 is cut at z = 1.
  EXPECT_EQ(SweepCellsX(test, 1, 0, 2, 9), 3u);
  EXPECT_EQ(SweepCellsX(test, 9, 2, 0, 0), 7u);
}

TEST_F(PathSearchTest, DetourCornerGrowsAlongTheMajorAxisFirst) {
  PaintRows(1, {
                   "........",
                   "........",
                   ".....#..",
                   "........",
                   "...#....",
                   "........",
               });
  const S_AREA_PASSAGE_TEST test{&Map(), 1, false};
  struct Case {
    XZ m_Start, m_Target, m_Corner;
  } const aCases[] = {
      // Along x to the end of row 0, then down while whole rows 0..7 stay free.
      {{0, 0}, {7, 3}, {7, 1}},
      // Along z first: column 0 to z = 5, then across while the columns stay free.
      {{0, 0}, {3, 5}, {2, 5}},
      // Toward lower coordinates: row 4 stops at x = 4, row 2 is cut inside 7..4.
      {{7, 4}, {0, 2}, {4, 3}},
  };
  for (const Case& c : aCases) {
    const S_AREA_CELL_COORDS corner =
        FindDetourCorner(test, c.m_Start.first, c.m_Start.second, c.m_Target.first, c.m_Target.second);
    EXPECT_EQ((XZ{corner.m_dwX, corner.m_dwZ}), c.m_Corner) << c.m_Start.first << "," << c.m_Start.second;
  }
}

TEST_F(PathSearchTest, DeadEndsLookOnlyTowardTheTarget) {
  PaintRows(1, {
                   "..#",
                   ".#.",
                   "...",
               });
  struct Case {
    XZ m_Start, m_Target;
    bool m_bArea, m_bNav;
  } const aCases[] = {
      {{1, 0}, {2, 1}, true, true},     // x + 1 and z + 1 both refused
      {{1, 0}, {0, 0}, false, false},   // x - 1 is free
      {{0, 1}, {0, 2}, false, false},   // z + 1 is free
      {{0, 1}, {2, 1}, true, true},     // only x is looked at, and (1, 1) is refused
      {{1, 2}, {1, 0}, true, true},     // z - 1 refused
      {{2, 2}, {2, 2}, false, true},    // the area form: a start at the target is no dead end
  };
  for (const Case& c : aCases) {
    const S_AREA_CELL_COORDS s{c.m_Start.first, c.m_Start.second}, t{c.m_Target.first, c.m_Target.second};
    EXPECT_EQ(IsAreaCellDeadEnd(Map(), s, t, 1, false), c.m_bArea) << s.m_dwX << "," << s.m_dwZ;
    EXPECT_EQ(IsCellDeadEnd(S_AREA_PASSAGE_TEST{&Map(), 1, false}, s.m_dwX, s.m_dwZ, t.m_dwX, t.m_dwZ), c.m_bNav);
  }
  // Navigation cells: one refused cell beside the start.
  Paint(10, 10, 11, 11, 2);
  Map().MarkCells(0, 41, 40);
  EXPECT_TRUE(IsNavCellDeadEnd(Map(), {40, 40}, {45, 40}, 2));
  EXPECT_FALSE(IsNavCellDeadEnd(Map(), {40, 40}, {45, 42}, 2));
  EXPECT_TRUE(IsNavCellDeadEndForNodes(Map(), {40, 40}, {45, 40}, 2, 3));
  EXPECT_FALSE(IsNavCellDeadEndForNodes(Map(), {40, 40}, {40, 44}, 2, 3));
}

TEST_F(PathSearchTest, BoxWalkTakesAtMostEightMoves) {
  // A staircase: each move goes one cell along x, then one along z.
  std::vector<std::pair<uint32_t, uint32_t>> cells;
  for (uint32_t i = 0; i <= 9; ++i) {
    cells.push_back({i, i});
    cells.push_back({i + 1, i});
  }
  for (const auto& [x, z] : cells) SetCell(x, z, 128, 1, 0);
  const S_AREA_PASSAGE_TEST test{&Map(), 1, false};
  EXPECT_TRUE(IsBoxWalkReachable(test, 0, 0, 8, 8)) << "eight moves";
  EXPECT_FALSE(IsBoxWalkReachable(test, 0, 0, 9, 9)) << "nine moves";
  EXPECT_TRUE(IsBoxWalkReachable(test, 3, 3, 3, 3));
  EXPECT_TRUE(IsBoxWalkReachable(test, 9, 9, 2, 1)) << "back down the stairs";
  EXPECT_FALSE(IsBoxWalkReachable(test, 9, 9, 1, 1));
  // A move whose second leg does not advance ends the walk.
  EXPECT_FALSE(IsBoxWalkReachable(test, 0, 0, 10, 8));
}

// ---- Neighbour step, best cells -----------------------------------------------------------

TEST_F(PathSearchTest, NeighbourStepTakesTheNearestPassableNeighbourAndTiesToMinusX) {
  Paint(0, 0, 9, 9, 1);
  S_AREA_CELL_COORDS out{};
  // (4, 5) and (5, 6) both cost 1 toward (4, 6).
  EXPECT_TRUE(StepToNeighbourCell(Map(), {5, 5}, {4, 6}, 1, false, true, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{4, 5}));
  EXPECT_TRUE(StepToNeighbourCell(Map(), {5, 5}, {5, 9}, 1, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{5, 6}));
  SetCell(5, 6, 128, 2, 0);
  EXPECT_TRUE(StepToNeighbourCell(Map(), {5, 5}, {5, 9}, 1, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{4, 5}));
  // The grid's corner has two neighbours; none passable gives the start.
  EXPECT_TRUE(StepToNeighbourCell(Map(), {0, 0}, {0, 0}, 1, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{1, 0}));
  EXPECT_FALSE(StepToNeighbourCell(Map(), {30, 30}, {0, 0}, 1, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{30, 30}));
}

TEST_F(PathSearchTest, BestCellInNodeIsTheShortestWayThatBoxWalksReach) {
  PaintRows(3, {
                   ".#.",
                   ".#.",
                   "...",
               });
  S_AREA_CELL_COORDS out{};
  // No box walk goes straight from (0, 0) round the wall to (2, 0); of the cells that
  // one reaches and that reach the target, (1, 2) makes the shortest way.
  const S_AREA_PASSAGE_TEST test{&Map(), 3, false};
  ASSERT_FALSE(IsBoxWalkReachable(test, 0, 0, 2, 0));
  ASSERT_TRUE(FindBestCellInNode(Map(), 3, {0, 0}, {2, 0}, false, true, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{1, 2}));
  // Where the start reaches the target itself, the start is the shortest way.
  ASSERT_TRUE(FindBestCellInNode(Map(), 3, {0, 0}, {2, 2}, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{0, 0}));
  // A target outside the node: nothing reaches it, the start and false.
  EXPECT_FALSE(FindBestCellInNode(Map(), 3, {2, 2}, {5, 5}, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{2, 2}));
  EXPECT_FALSE(FindBestCellInNode(Map(), 128, {0, 0}, {2, 0}, false, false, &out));
}

TEST_F(PathSearchTest, BestNavCellNearSearchesTheWindowAroundTheStart) {
  Paint(0, 0, 9, 9, 1);
  S_NAV_CELL_COORDS out{};
  // Straight line free: the target's side of the window wins.
  ASSERT_TRUE(FindBestNavCellNear(Map(), 1, {20, 20}, {30, 20}, &out));
  EXPECT_EQ(out.m_dwZ, 20u);
  EXPECT_GE(out.m_dwX, 20u);
  // A refused target or start: the start and false.
  Map().MarkCells(0, 30, 20);
  EXPECT_FALSE(FindBestNavCellNear(Map(), 1, {20, 20}, {30, 20}, &out));
  EXPECT_EQ(out.m_dwX, 20u);
  EXPECT_FALSE(FindBestNavCellNear(Map(), 1, {30, 20}, {20, 20}, &out));
  // The window is clipped at the grid's corner.
  ASSERT_TRUE(FindBestNavCellNear(Map(), 1, {0, 0}, {0, 3}, &out));
  EXPECT_EQ(out.m_dwX, 0u);
}

// ---- Exit cells -------------------------------------------------------------------------

class ExitCellTest : public ai_test::AreaPaintTest {
 protected:
  // Node 1 on x 0-4, node 2 on x 5-9 (z 0-4); node 1's slot 3 leads to 2, node 2's
  // slot 1 back to 1. Node 1's cells at x = 4, z 1-3 are marked as its ways out and
  // node 2's cells at x = 5 as its ways back.
  void SetUp() override {
    AreaPaintTest::SetUp();
    std::vector<std::pair<uint32_t, uint32_t>> a, b;
    for (uint32_t z = 0; z <= 4; ++z)
      for (uint32_t x = 0; x <= 9; ++x) {
        SetCell(x, z, 128, x < 5 ? 1 : 2, 0);
        (x < 5 ? a : b).push_back({x, z});
      }
    SetNodeCellList(1, a);
    SetNodeCellList(2, b);
    Link(1, 3, 2, 1);
    for (uint32_t z = 1; z <= 3; ++z) {
      Cell(4, z).m_byFlags = 1u << 3;
      Cell(5, z).m_byFlags = 1u << 1;
    }
  }
};

TEST_F(ExitCellTest, ExitCellNearestStartAndGoalOrTheStartAtOnce) {
  S_AREA_CELL_COORDS out{};
  ASSERT_TRUE(FindExitCell(Map(), 1, 2, {0, 0}, {9, 0}, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{4, 1}));
  ASSERT_TRUE(FindExitCell(Map(), 1, 2, {0, 4}, {9, 4}, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{4, 3}));
  ASSERT_TRUE(FindExitCell(Map(), 1, 2, {4, 2}, {9, 4}, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{4, 2})) << "standing on an exit";
  // Without the mark the crossing is refused unless the looser rule allows it.
  for (uint32_t z = 1; z <= 3; ++z) Cell(5, z).m_byFlags = 0;
  EXPECT_FALSE(FindExitCell(Map(), 1, 2, {0, 0}, {9, 0}, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{0, 0}));
  ASSERT_TRUE(FindExitCell(Map(), 1, 2, {0, 0}, {9, 0}, false, true, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{4, 1}));
  // The finder toward the next node ignores the way-out marks: (4, 0) is nearer.
  ASSERT_TRUE(FindExitCellToward(Map(), 1, 2, {0, 0}, {9, 0}, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{4, 0}));
  // Nodes without a link: no slot bit matches.
  EXPECT_FALSE(FindExitCell(Map(), 1, 3, {0, 0}, {9, 0}, false, true, &out));
}

TEST_F(ExitCellTest, CrossingCellByNeighbourOrderAndDiagonalParts) {
  S_AREA_CELL_COORDS out{};
  ASSERT_TRUE(FindCrossingCell(Map(), {4, 2}, 1, 2, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{5, 2}));
  // A diagonal cell that node 2 owns a part of is its own crossing.
  SetCell(4, 2, 2, 1, 1);
  ASSERT_TRUE(FindCrossingCell(Map(), {4, 2}, 1, 2, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{4, 2}));
  SetCell(4, 2, 128, 1, 0);
  // Split 3's first part (node 2) lies toward lower x and z: (4, 2) lies at lower x, so
  // it may enter; split 1's first part lies toward higher x and z: it may not.
  SetCell(5, 2, 2, 9, 3);
  Cell(5, 2).m_byFileByte = 1u << 1;
  ASSERT_TRUE(FindCrossingCell(Map(), {4, 2}, 1, 2, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{5, 2}));
  Cell(5, 2).m_bySplit = 1;
  EXPECT_FALSE(FindCrossingCell(Map(), {4, 2}, 1, 2, false, true, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{4, 2}));
}

TEST_F(ExitCellTest, ExitCellInArcRanksTheCellsAheadAndFallsBackToOneBehind) {
  S_AREA_CELL_COORDS out{};
  // Heading +x from (2, 0): every exit lies ahead; the nearest is (4, 1).
  ASSERT_TRUE(FindExitCellInArc(Map(), 1, 2, {2, 0}, zeb2::kHalfPi, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{4, 1}));
  // Heading +z from (2, 2): (4, 2) and (4, 3) lie within pi/2, (4, 3) is not nearer.
  ASSERT_TRUE(FindExitCellInArc(Map(), 1, 2, {2, 2}, 0.0f, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{4, 2}));
  // From (3, 2) heading -x every exit lies behind: the last one in list order answers.
  ASSERT_TRUE(FindExitCellInArc(Map(), 1, 2, {3, 2}, -zeb2::kHalfPi, false, false, &out));
  EXPECT_EQ((XZ{out.m_dwX, out.m_dwZ}), (XZ{4, 3}));
  EXPECT_FALSE(FindExitCellInArc(Map(), 1, 3, {3, 2}, 0.0f, false, false, &out));
}

// ---- Points inside cells ------------------------------------------------------------------

TEST_F(PathSearchTest, AreaCellStepByPartAndPlane1) {
  struct Case {
    uint8_t m_bySplit;
    uint32_t m_dwNode;
    float m_fX, m_fZ;
  } const aCases[] = {
      {1, 1, 250.0f, 250.0f},  {1, 2, -250.0f, -250.0f}, {2, 1, 250.0f, -250.0f},
      {3, 1, -250.0f, -250.0f}, {4, 1, -250.0f, 250.0f},  {4, 2, 250.0f, -250.0f},
  };
  for (const Case& c : aCases) {
    SetCell(10, 20, 1, 2, c.m_bySplit);
    float v[4];
    GetAreaCellStep(Map(), 10, 20, c.m_dwNode, v);
    EXPECT_EQ(v[0], 10500.0f + c.m_fX);
    EXPECT_EQ(v[2], 20500.0f + c.m_fZ);
  }
  // Plain and shared cells: the centre until plane 1 marks a navigation cell.
  std::array<uint8_t, kNavPlaneBytes> plane0{}, plane1{};
  const auto set = [&](uint32_t x, uint32_t z) { plane1[(z * kNavGridSize + x) / 8] |= 1u << ((z * kNavGridSize + x) % 8); };
  SetCell(10, 20, 1, 2, 0);
  float v[4];
  GetAreaCellStep(Map(), 10, 20, 2, v);
  EXPECT_EQ(v[0], 10500.0f);
  set(40, 80);  // an outer cell: the first inner one, (41, 81), is clear
  Map().Build(plane0, plane1);
  GetAreaCellStep(Map(), 10, 20, 2, v);
  EXPECT_EQ(v[0], 41 * 250.0f + 125.0f);
  EXPECT_EQ(v[2], 81 * 250.0f + 125.0f);
  for (uint32_t z = 81; z <= 82; ++z)
    for (uint32_t x = 41; x <= 42; ++x) set(x, z);
  Map().Build(plane0, plane1);
  GetAreaCellStep(Map(), 10, 20, 2, v);
  EXPECT_EQ(v[0], 41 * 250.0f + 125.0f) << "the inner four taken: the first clear of all sixteen";
  EXPECT_EQ(v[2], 80 * 250.0f + 125.0f);
  // A shared cell's first part is sent to the centre.
  SetCell(10, 20, 1, 2, 5);
  GetAreaCellStep(Map(), 10, 20, 1, v);
  EXPECT_EQ(v[0], 10500.0f);
  for (uint32_t z = 80; z <= 83; ++z)
    for (uint32_t x = 40; x <= 43; ++x) set(x, z);
  Map().Build(plane0, plane1);
  GetAreaCellStep(Map(), 10, 20, 2, v);
  EXPECT_EQ(v[0], 41 * 250.0f + 125.0f) << "all sixteen set: navigation cell (1, 1)";
  EXPECT_EQ(v[2], 81 * 250.0f + 125.0f);
  // A cell off the grid is read as the edge cell.
  GetAreaCellStep(Map(), 500, 500, 2, v);
  EXPECT_EQ(v[0], 95500.0f);
}

TEST_F(PathSearchTest, CellLatticePoints) {
  struct Case {
    uint32_t m_dwK;
    float m_fDx, m_fDz;
    uint32_t m_dwRound;
  } const aCases[] = {{0, -75, -75, 0}, {24, 0, 0, 0}, {6, 75, -75, 0}, {48, 75, 75, 0}, {49, -75, -75, 1}, {98, -75, -75, 2}};
  for (const Case& c : aCases) {
    float v[4];
    EXPECT_EQ(GetCellLatticePoint(2, 3, c.m_dwK, v), c.m_dwRound);
    EXPECT_EQ(v[0], 625.0f + c.m_fDx) << c.m_dwK;
    EXPECT_EQ(v[2], 875.0f + c.m_fDz) << c.m_dwK;
    EXPECT_EQ(v[3], 1.0f);
  }
}

}  // namespace

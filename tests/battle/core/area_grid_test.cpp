/*
 * Checks the queries that turn a battle position into an area node, and the ones that read links,
 * route distances and cell lists of a node. The split and stage tests write one cell, then query a
 * position inside it; the geometry tests compare coordinates with cell numbers; the node tests
 * fill the node tables directly. Stage and AI doubles take the place of the services and record
 * what is asked of them, so unwanted calls fail a test as well as wrong answers. Battle state,
 * mode flags and the random seed are reached through global accessors, so an answer depends on
 * what was set before the query. Node numbers from 128 up mean no node.
 */
#include "battle/core/area_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "battle/core/battle_geometry.h"
#include "tests/battle/core/battle_block_fixture.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/battle/services/battle_stage_double.h"

namespace {

using Calls = std::vector<std::string>;

// C++ leaves the conversion of NaN or infinity to an integer undefined, so the grid functions have
// to settle these values before they convert. The tests expect NaN in cell 0 and the infinities in
// the edge cell on their side.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The split cell of the tests: cell (3, 7), first part node 11, default node 22.
constexpr uint32_t kCellX = 3;
constexpr uint32_t kCellZ = 7;
// The two nodes differ from each other and from 128, the answer for no node, so a result tells
// which branch produced it.
constexpr uint8_t kFirst = 11;
constexpr uint8_t kDefault = 22;

class AreaGridTest : public BattleBlockTest {
 protected:
  // A position at local coordinates (lx, lz) of the test cell, high above the ground.
  static void InCell(float fLx, float fLz, float (&vPosition)[4]) {
    // Local (600, 399) becomes world (3600, 7399). X and Z use different cell numbers, so a query
    // that swaps the axes reads another cell.
    vPosition[0] = kCellX * 1000.0f + fLx;
    vPosition[1] = 10000.0f;
    vPosition[2] = kCellZ * 1000.0f + fLz;
    vPosition[3] = 1.0f;
  }
};

TEST_F(AreaGridTest, SplitKindsDecideTheFirstPartOnAndOffTheDiagonals) {
  struct Case {
    uint8_t m_bySplit;
    float m_fLx, m_fLz;
    // Kept apart from the node because the two disagree for split 5: the cell part test says true
    // there, while the node lookup still gives the default node as long as no stage is loaded.
    bool m_bFirstPart;  // IsInFirstCellPart
    uint32_t m_dwNode;  // GetAreaIdAtPosition and GetAreaIdAt
  };
  // The points sit on a diagonal or one unit beside it, where a wrong comparison shows. For split
  // 1, (600.9, 399.9) truncates to 600 + 399 = 999 and misses the first part, although the
  // untruncated sum of 1000.8 would reach it. Splits 3 and 4 are the exact complements of 1 and 2,
  // so the diagonal changes sides with them.
  const Case aCases[] = {
      // 0: never, whatever the first node says
      {0, 0, 0, false, kDefault},
      {0, 999, 999, false, kDefault},
      // 1: lx + lz >= 1000, the diagonal itself in the first part
      {1, 600, 400, true, kFirst},
      {1, 600, 399, false, kDefault},
      {1, 600.9f, 399.9f, false, kDefault},  // compared as truncated integers
      {1, 999, 999, true, kFirst},
      // 2: lx >= lz, the diagonal itself in the first part
      {2, 500, 500, true, kFirst},
      {2, 499, 500, false, kDefault},
      {2, 500, 499, true, kFirst},
      // 3: lx + lz < 1000, the diagonal itself not
      {3, 600, 400, false, kDefault},
      {3, 600, 399, true, kFirst},
      {3, 0, 0, true, kFirst},
      // 4: lx < lz, the diagonal itself not
      {4, 500, 500, false, kDefault},
      {4, 499, 500, true, kFirst},
      {4, 500, 499, false, kDefault},
      // 5: the caller asks the stage, which is not loaded here
      {5, 100, 900, true, kDefault},
      // 6 and above: off the battlefield
      {6, 0, 0, false, kDefault},
      {6, 999, 999, false, kDefault},
      {7, 999, 0, false, kDefault},
      {200, 0, 999, false, kDefault},
      {255, 500, 500, false, kDefault},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE("split " + std::to_string(c.m_bySplit) + " at " + std::to_string(c.m_fLx) + ", " +
                 std::to_string(c.m_fLz));
    // The same record is rewritten for each case, so nothing of the previous split kind remains.
    const S_AREA_CELL& cell = SetCell(kCellX, kCellZ, kFirst, kDefault, c.m_bySplit);
    float vPosition[4];
    InCell(c.m_fLx, c.m_fLz, vPosition);
    EXPECT_EQ(IsInFirstCellPart(cell, AreaLocalCoordinate(vPosition[0]), AreaLocalCoordinate(vPosition[2])),
              c.m_bFirstPart);
    EXPECT_EQ(GetAreaIdAtPosition(cell, vPosition), c.m_dwNode);
    const S_AREA_CELL_COORDS coords = GetAreaCellOfPosition(vPosition);
    // Compares addresses, not contents: the lookup has to reach the very record that was written,
    // since another cell could hold equal values.
    EXPECT_EQ(&GetAreaCell(coords), &cell);
    // Finds the cell from the position itself, while the query above was handed the cell; both
    // ways must end at the same node.
    EXPECT_EQ(GetAreaIdAt(vPosition), c.m_dwNode);
  }
}

TEST_F(AreaGridTest, CoordinatesOffTheBattlefieldClampToTheEdgeCells) {
  struct Case {
    float m_fCoordinate;
    uint32_t m_dwCell;
  };
  // The last cell ends below 96000: 95999.9 / 1000 truncates to 95, and 96000 would give 96 but is
  // held at 95. The huge values would overflow a 32-bit integer if they were converted before
  // being clamped.
  const Case aCases[] = {
      {-1.0f, 0},     {0.0f, 0},   {999.99f, 0}, {1000.0f, 1}, {95999.0f, 95}, {95999.9f, 95},
      {96000.0f, 95}, {1e30f, 95}, {-1e30f, 0},  {kNaN, 0},    {kInf, 95},     {-kInf, 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.m_fCoordinate);
    // The other axis stays at 4500, which is cell 4, so clamping one coordinate must not disturb
    // its neighbour and exchanged axes are noticed.
    const float vOnX[4] = {c.m_fCoordinate, 0.0f, 4500.0f, 1.0f};
    const float vOnZ[4] = {4500.0f, 0.0f, c.m_fCoordinate, 1.0f};
    EXPECT_EQ(GetAreaCellOfPosition(vOnX).m_dwX, c.m_dwCell);
    EXPECT_EQ(GetAreaCellOfPosition(vOnX).m_dwZ, 4u);
    EXPECT_EQ(GetAreaCellOfPosition(vOnZ).m_dwX, 4u);
    EXPECT_EQ(GetAreaCellOfPosition(vOnZ).m_dwZ, c.m_dwCell);
  }

  // The clamped cell's own node answers, in the grid's record order x * 96 + z.
  SetCell(0, 95, 128, 44, 0);
  // Two opposite corners get different nodes: x 0, z 95 is record 95, while x 95, z 0 is record
  // 9120. With the record order reversed, 44 and 45 would change places.
  SetCell(95, 0, 128, 45, 0);
  const float vFarCorner[4] = {-1.0f, 0.0f, 96000.0f, 1.0f};
  const float vOtherCorner[4] = {kNaN, 0.0f, 0.0f, 1.0f};
  const float vBeyond[4] = {96000.0f, 0.0f, -5.0f, 1.0f};
  EXPECT_EQ(GetAreaIdAt(vFarCorner), 44u);
  EXPECT_EQ(GetAreaIdAt(vBeyond), 45u);
  // Compared with whatever the fixture put in record 0, as this test never writes that cell.
  EXPECT_EQ(GetAreaIdAt(vOtherCorner), m_pState->m_AreaCell[0].m_byDefaultNode);

  // Inside a cell: the truncated coordinate's remainder, with the coordinate's sign.
  EXPECT_EQ(AreaLocalCoordinate(1999.9f), 999);
  // Cell and local coordinate treat a position below zero differently: the cell clamps to 0, but
  // the local value stays negative. -1500.5 truncates to -1500, whose remainder by 1000 is -500.
  EXPECT_EQ(AreaLocalCoordinate(-1.0f), -1);
  EXPECT_EQ(AreaLocalCoordinate(-1500.5f), -500);
  EXPECT_EQ(AreaLocalCoordinate(kNaN), 0);
  // 3e9 lies beyond the signed 32-bit range. The exact remainder is left open here; the magnitude
  // just has to stay below one cell.
  EXPECT_LT(std::abs(AreaLocalCoordinate(3e9f)), 1000);
  EXPECT_LT(std::abs(AreaLocalCoordinate(-kInf)), 1000);
}

// Uses no fixture, because converting coordinates needs no battle state. Area cells are 1000 units
// wide and navigation cells 250, so 95750 falls in area cell 95 and navigation cell 383, the last
// of both grids.
TEST(AreaAndNavCells, OneCoordinateGivesBothGridsCells) {
  struct Case {
    float m_fCoordinate;
    uint32_t m_dwArea;
    uint32_t m_dwNav;
  };
  const Case aCases[] = {
      {0.0f, 0, 0},        {249.9f, 0, 0},      {250.0f, 0, 1},     {999.9f, 0, 3},       {1000.0f, 1, 4},
      {95749.9f, 95, 382}, {95750.0f, 95, 383}, {95999.0f, 95, 383}, {95999.9f, 95, 383}, {96000.0f, 95, 383},
      {-1.0f, 0, 0},       {-0.5f, 0, 0},       {-1e30f, 0, 0},     {1e30f, 95, 383},     {kNaN, 0, 0},
      {kInf, 95, 383},     {-kInf, 0, 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.m_fCoordinate);
    // 1300 is area cell 1 and navigation cell 5 (1300 / 250 = 5.2), which keeps the fixed axis
    // distinguishable from the tested one.
    const float vOnX[4] = {c.m_fCoordinate, 0.0f, 1300.0f, 1.0f};
    const float vOnZ[4] = {1300.0f, 0.0f, c.m_fCoordinate, 1.0f};
    EXPECT_EQ(GetAreaCellOfPosition(vOnX).m_dwX, c.m_dwArea);
    EXPECT_EQ(GetNavCellCoords(vOnX).m_dwX, c.m_dwNav);
    EXPECT_EQ(GetNavCellCoords(vOnX).m_dwZ, 5u);
    EXPECT_EQ(GetNavCellCoords(vOnZ).m_dwX, 5u);
    EXPECT_EQ(GetNavCellCoords(vOnZ).m_dwZ, c.m_dwNav);
  }
}

TEST(AreaAndNavCells, NavCentresAndTheirCellsAgree) {
  struct Case {
    uint32_t m_dwX, m_dwZ;
    float m_fX, m_fZ;
  };
  // A centre is the cell number times 250 plus 125: cell 7 gives 1875 and cell 200 gives 50125.
  // Both ends of the grid are included.
  const Case aCases[] = {{0, 0, 125.0f, 125.0f}, {383, 383, 95875.0f, 95875.0f}, {7, 200, 1875.0f, 50125.0f}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::to_string(c.m_dwX) + ", " + std::to_string(c.m_dwZ));
    // Prefilled with -1 so that a component the function fails to write cannot pass by accident.
    float vCentre[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    GetNavCellCenter(c.m_dwX, c.m_dwZ, vCentre);
    EXPECT_EQ(vCentre[0], c.m_fX);
    EXPECT_EQ(vCentre[1], 0.0f);
    EXPECT_EQ(vCentre[2], c.m_fZ);
    EXPECT_EQ(vCentre[3], 1.0f);
    // The way back must return the same cell, so the centre has to lie clearly inside it and not
    // on a border.
    const S_NAV_CELL_COORDS back = GetNavCellCoords(vCentre);
    EXPECT_EQ(back.m_dwX, c.m_dwX);
    EXPECT_EQ(back.m_dwZ, c.m_dwZ);
  }
  // Every navigation cell lies inside the area cell of its centre: four by four.
  for (uint32_t dwCell = 0; dwCell < kNavGridSize; ++dwCell) {
    float vCentre[4];
    GetNavCellCenter(dwCell, 0, vCentre);
    ASSERT_EQ(GetAreaCellOfPosition(vCentre).m_dwX, dwCell / 4) << dwCell;
  }
}

TEST_F(AreaGridTest, CellCentresAndCellNumbers) {
  float vCentre[4];
  // Area centres add half of 1000: 12 becomes 12500 and 95 becomes 95500. The height is written as
  // 0, not looked up.
  AreaCellToPosition(12, 95, vCentre);
  EXPECT_EQ(vCentre[0], 12500.0f);
  EXPECT_EQ(vCentre[1], 0.0f);
  EXPECT_EQ(vCentre[2], 95500.0f);
  EXPECT_EQ(vCentre[3], 1.0f);

  // Node lists number cells z * 96 + x; the record array is x * 96 + z.
  const S_AREA_CELL_COORDS cell = AreaCellOfNumber(7 * 96 + 40);
  EXPECT_EQ(cell.m_dwX, 40u);
  EXPECT_EQ(cell.m_dwZ, 7u);
  // The same cell has two numbers: 7 * 96 + 40 = 712 in node lists, but 40 * 96 + 7 = 3847 in the
  // record array. Using one where the other is meant reads the cell mirrored across the diagonal.
  EXPECT_EQ(AreaCellNumber(cell), 7u * 96 + 40);
  EXPECT_EQ(AreaCellIndex(cell), 40u * 96 + 7);
  // 9216 is one past the last cell number 9215, and gives cell (0, 0) in place of a row beyond the
  // grid.
  EXPECT_EQ(AreaCellOfNumber(96 * 96).m_dwX, 0u);
  EXPECT_EQ(AreaCellOfNumber(96 * 96).m_dwZ, 0u);
  // Coordinates beyond the grid read as a cell off the battlefield.
  const S_AREA_CELL& outside = GetAreaCell({96, 0});
  // Index 96 * 96 + 0 lies one past the array. The answer must not be the last record either,
  // which is what limiting the index would return.
  EXPECT_NE(&outside, &m_pState->m_AreaCell[96 * 96 - 1]);
  EXPECT_EQ(outside.m_bySplit, S_AREA_CELL::kSplitOutside);
  EXPECT_EQ(outside.m_byDefaultNode, 128);
}

TEST_F(AreaGridTest, KindFiveGivesTheDefaultNodeUntilTheStageIsLoadedThenAsksTheStage) {
  constexpr uint32_t kLoaded = kGameModeFlagStageLoaded;
  constexpr uint32_t kFloors = kGameModeFlagGimmickFloors;
  struct Case {
    const char* m_pszName;
    uint32_t m_dwFlags;
    bool m_bStage;  // a stage is registered
    bool m_bGimmickFloor;
    // Bit 0x2 is the one that matters: 0xFD sets the rest of the low byte, and the query still
    // ends after the flag check with the default node.
    uint32_t m_dwCellFlags;
    bool m_bGround;
    uint32_t m_dwNode;
    // Names in the order asked. The gimmick floor comes first and settles the matter if found;
    // otherwise the cell flag decides whether stamp and ground follow.
    Calls m_Calls;
  };
  const Case aCases[] = {
      {"stage not loaded", kFloors, true, true, 0x2, true, kDefault, {}},
      {"gimmick floor", kLoaded | kFloors, true, true, 0x2, true, kFirst, {"gimmick floor"}},
      {"gimmick floor on a stage without them", kLoaded, true, true, 0x0, true, kDefault, {"cell flag 1"}},
      {"stage ground under the position",
       kLoaded | kFloors,
       true,
       false,
       0x2,
       true,
       kFirst,
       {"gimmick floor", "cell flag 1", "stamp", "ground"}},
      {"stage ground marked, none found", kLoaded, true, false, 0x2, false, kDefault, {"cell flag 1", "stamp", "ground"}},
      {"other cell flags only", kLoaded, true, false, 0xFD, true, kDefault, {"cell flag 1"}},
      {"no stage registered", kLoaded | kFloors, false, true, 0x2, true, kDefault, {}},
  };
  const S_AREA_CELL& cell = SetCell(kCellX, kCellZ, kFirst, kDefault, 5);
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.m_pszName);
    // Flags outlive a loop pass, so they are cleared first; otherwise the loaded flag of one case
    // would still hold in the next.
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(c.m_dwFlags);
    float vPosition[4];
    InCell(250.5f, 750.25f, vPosition);
    CBattleStageDouble stage;
    // Has to follow the double's construction, so that no stage is registered when the query runs.
    // The double itself stays alive to show that it was not called.
    if (!c.m_bStage) RegisterBattleStageServices(nullptr);
    stage.m_bGimmickFloor = c.m_bGimmickFloor;
    stage.m_dwCellFlags = c.m_dwCellFlags;
    stage.m_bGround = c.m_bGround;

    EXPECT_EQ(GetAreaIdAtPosition(cell, vPosition), c.m_dwNode);
    EXPECT_EQ(stage.CallNames(), c.m_Calls);
    for (const auto& call : stage.m_aCalls) {
      // The stamp call is left out of the position check. The others must receive the caller's
      // world position unchanged, fractions included, and not truncated local coordinates.
      if (call.m_Name == "stamp") continue;
      EXPECT_EQ(call.m_vPosition[0], vPosition[0]) << call.m_Name;
      EXPECT_EQ(call.m_vPosition[1], vPosition[1]) << call.m_Name;
      EXPECT_EQ(call.m_vPosition[2], vPosition[2]) << call.m_Name;
    }
    // Asked again, the stage is asked again: nothing is cached.
    stage.m_aCalls.clear();
    EXPECT_EQ(GetAreaIdAtPosition(cell, vPosition), c.m_dwNode);
    EXPECT_EQ(stage.CallNames(), c.m_Calls);
  }
}

TEST_F(AreaGridTest, TestCellAreaAnswersForTheDefaultNodeAndTheFirstPart) {
  struct Case {
    uint8_t m_bySplit;
    float m_fLx, m_fLz;
    uint32_t m_dwNode;
    bool m_bDefault, m_bFirstPart;
  };
  // The default flag ignores the position: split 1 at (900, 900) lies in the first part, yet
  // asking for the default node still gives true. 11 + 256 would match node 11 if the number were
  // cut to a byte, so the comparison must use its full width.
  const Case aCases[] = {
      {0, 900, 900, kDefault, true, false},
      {0, 900, 900, kFirst, false, false},
      {1, 900, 900, kFirst, false, true},
      {1, 100, 100, kFirst, false, false},
      {1, 900, 900, kDefault, true, false},
      {4, 100, 900, kFirst, false, true},
      {5, 100, 100, kFirst, false, true},  // counted as lying in it, the stage not asked
      {6, 900, 900, kFirst, false, false},
      {6, 900, 900, kDefault, true, false},
      {1, 900, 900, 128, false, false},
      {1, 900, 900, 11 + 256, false, false},
  };
  CBattleStageDouble stage;
  // With the stage loaded and registered, the empty call list at the end shows that this query
  // never asks it, rather than that the flag held it back.
  GetGameModeState().SetFlagBits(kGameModeFlagStageLoaded);
  for (const Case& c : aCases) {
    SCOPED_TRACE("split " + std::to_string(c.m_bySplit) + " node " + std::to_string(c.m_dwNode));
    const S_AREA_CELL& cell = SetCell(kCellX, kCellZ, kFirst, kDefault, c.m_bySplit);
    float vPosition[4];
    InCell(c.m_fLx, c.m_fLz, vPosition);
    const S_CELL_AREA_TEST result = TestCellArea(cell, c.m_dwNode, vPosition);
    EXPECT_EQ(result.m_bDefault, c.m_bDefault);
    EXPECT_EQ(result.m_bFirstPart, c.m_bFirstPart);
  }
  EXPECT_TRUE(stage.m_aCalls.empty());

  // A cell off the battlefield names node 128 as its default; 128 is no node.
  const S_AREA_CELL& outside = SetCell(0, 0, 128, 128, 6);
  const float vOrigin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  EXPECT_FALSE(TestCellArea(outside, 128, vOrigin).m_bDefault);
}

TEST_F(AreaGridTest, LinkQueriesStopAtTheFirstLinkToTheNeighbour) {
  S_AREA_NODE& node = m_pState->m_AreaNode[9];
  // The first number is the neighbour. A link counts as open here with 2 in both other fields;
  // {12, 2, 1} and {13, 0, 2} each fail on one of them.
  node.m_Link[0] = {5, 1, 2};
  node.m_Link[1] = {7, 2, 2};
  node.m_Link[2] = {5, 2, 2};  // a second link to 5, open, never looked at
  node.m_Link[3] = {12, 2, 1};
  node.m_Link[4] = {13, 0, 2};

  EXPECT_EQ(FindAreaNodeLink(9, 5), 0u);
  EXPECT_EQ(FindAreaNodeLink(9, 7), 1u);
  EXPECT_EQ(FindAreaNodeLink(9, 12), 3u);
  // 8 is one past the last link slot and means not found, so callers have to compare with it
  // before using the result as an index.
  EXPECT_EQ(FindAreaNodeLink(9, 40), 8u);
  EXPECT_EQ(FindAreaNodeLink(9, 128), 5u);  // the first empty slot
  EXPECT_EQ(FindAreaNodeLink(9, 5 + 256), 8u);

  // The first link to 5, in slot 0, is not open and ends the search; the open one in slot 2 does
  // not count.
  EXPECT_EQ(FindOpenAreaNodeLink(9, 5), 8u);
  EXPECT_EQ(FindOpenAreaNodeLink(9, 7), 1u);
  EXPECT_EQ(FindOpenAreaNodeLink(9, 12), 8u);
  EXPECT_EQ(FindOpenAreaNodeLink(9, 13), 8u);
  EXPECT_EQ(FindOpenAreaNodeLink(9, 40), 8u);
}

TEST_F(AreaGridTest, RouteDistanceReadsTheRowTheRouteSearchMakesCurrent) {
  constexpr uint32_t kNode = 17;
  constexpr uint32_t kTarget = 90;
  S_AREA_NODE& node = m_pState->m_AreaNode[kNode];
  struct Case {
    const char* m_pszName;
    // Entries from 128 up block nothing, so {200, 255} behaves like {128, 128}. One entry below
    // 128, in either place, is enough to make the working row unusable.
    uint8_t m_abyBlocked[2];
    uint8_t m_byReady;
    uint8_t m_byAlternate;
    bool m_bRefresh;
    uint16_t m_wDistance;
    bool m_bRebuilt;
  };
  // Working all-links row 111 (777 once rebuilt), published row 333.
  const Case aCases[] = {
      {"complete", {128, 128}, 1, 0, false, 111, false},
      {"complete, alternate tables", {200, 255}, 1, 1, true, 111, false},
      {"not ready", {128, 128}, 0, 0, false, 333, false},
      {"blocked pair", {128, 4}, 1, 0, false, 333, false},
      {"blocked pair", {4, 128}, 1, 0, false, 333, false},
      {"blocked pair, refresh", {4, 6}, 1, 0, true, 777, true},
      {"not ready, refresh", {128, 128}, 0, 0, true, 777, true},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.m_pszName);
    // Written again for each case, because a rebuild leaves 777 in the working row.
    node.m_wRoute[1][kTarget] = 111;
    node.m_wRoute[3][kTarget] = 333;
    CBattleAiDouble ai;
    ai.m_RouteState.m_abyBlockedNode[0] = c.m_abyBlocked[0];
    ai.m_RouteState.m_abyBlockedNode[1] = c.m_abyBlocked[1];
    ai.m_RouteState.m_byReady = c.m_byReady;
    ai.m_RouteState.m_byAlternate = c.m_byAlternate;
    // Acts as the rebuild by changing the working row. Getting 777 rather than 111 proves that the
    // distance is read after the rebuild, not before.
    ai.m_OnBuildAllLinksRow = [&](uint32_t dwTarget) { m_pState->m_AreaNode[kNode].m_wRoute[1][dwTarget] = 777; };
    EXPECT_EQ(GetAreaRouteDistance(kNode, kTarget, c.m_bRefresh), c.m_wDistance);
    // A refresh rebuilds the requested target's row once, and only if that row is not current: the
    // alternate tables case asks for a refresh and rebuilds nothing.
    EXPECT_EQ(ai.m_adwRebuiltRows, c.m_bRebuilt ? std::vector<uint32_t>{kTarget} : std::vector<uint32_t>{});
  }

  // Without the AI no row is current: the published row.
  node.m_wRoute[3][kTarget] = 333;
  EXPECT_EQ(GetAreaRouteDistance(kNode, kTarget, false), 333);
  // No node, no target: unreached, and nothing rebuilt.
  CBattleAiDouble ai;
  // 0xffff is the distance for unreached. Refresh is requested in both calls, so the number check
  // has to come before any rebuild.
  EXPECT_EQ(GetAreaRouteDistance(kNode, 128, true), 0xffff);
  EXPECT_EQ(GetAreaRouteDistance(128, kTarget, true), 0xffff);
  EXPECT_TRUE(ai.m_adwRebuiltRows.empty());
}

TEST_F(AreaGridTest, SideMarksAndTheNodesCells) {
  S_AREA_NODE& node = m_pState->m_AreaNode[6];
  EXPECT_FALSE(HasAreaSideMark(6));
  node.m_bySideByte[2] = 2;
  EXPECT_TRUE(HasAreaSideMark(6));
  // Slot 2 is emptied before slot 0 is set, so the next true can come from slot 0 alone. Of the
  // values tried, 0 and 2 count as marks, while 3 and 0xff do not.
  node.m_bySideByte[2] = 0xff;
  node.m_bySideByte[0] = 0;
  EXPECT_TRUE(HasAreaSideMark(6));
  node.m_bySideByte[0] = 3;
  EXPECT_FALSE(HasAreaSideMark(6));

  // Empty list: cell (0, 0) and no draw.
  const uint32_t dwSeed = GetRandomSeed();
  EXPECT_EQ(GetAreaNodeFirstCell(6).m_dwX, 0u);
  EXPECT_EQ(GetAreaNodeRandomCell(6).m_dwZ, 0u);
  EXPECT_EQ(GetRandomSeed(), dwSeed);

  SetNodeCells(6, {{5, 9}, {17, 2}, {40, 88}});
  EXPECT_EQ(GetAreaNodeFirstCell(6).m_dwX, 5u);
  EXPECT_EQ(GetAreaNodeFirstCell(6).m_dwZ, 9u);
  const uint32_t adwX[] = {5, 17, 40};
  const uint32_t adwZ[] = {9, 2, 88};
  for (int i = 0; i < 6; ++i) {
    // Predicts the pick by drawing once itself, then puts the seed back so that the query repeats
    // the same draw. The final seed must match too, since an extra draw would shift every later
    // random result.
    const uint32_t dwBefore = GetRandomSeed();
    const uint32_t dwPick = DrawRandom() % 3;
    const uint32_t dwAfter = GetRandomSeed();
    SetRandomSeed(dwBefore);
    const S_AREA_CELL_COORDS cell = GetAreaNodeRandomCell(6);
    EXPECT_EQ(cell.m_dwX, adwX[dwPick]);
    EXPECT_EQ(cell.m_dwZ, adwZ[dwPick]);
    EXPECT_EQ(GetRandomSeed(), dwAfter) << "one draw";
  }

  // A list of one: that cell, no draw.
  SetNodeCells(7, {{60, 61}});
  const uint32_t dwBefore = GetRandomSeed();
  // A draw modulo 1 would pick the same cell, so the unchanged seed below is what shows that the
  // draw is skipped.
  EXPECT_EQ(GetAreaNodeRandomCell(7).m_dwX, 60u);
  EXPECT_EQ(GetAreaNodeRandomCell(7).m_dwZ, 61u);
  EXPECT_EQ(GetRandomSeed(), dwBefore);
}

TEST_F(AreaGridTest, NodesOfOneHundredTwentyEightAndMoreAnswerNone) {
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    // Gives the nodes a findable link and a side mark, so a number wrongly cut down to a valid one
    // would return a real answer: 256 reduced to a byte is node 0.
    m_pState->m_AreaNode[n].m_Link[0] = {3, 2, 2};
    m_pState->m_AreaNode[n].m_bySideByte[0] = 0;
  }
  CBattleAiDouble ai;
  ai.m_RouteState.m_byReady = 1;
  const uint32_t dwSeed = GetRandomSeed();
  for (const uint32_t dwNode : {128u, 129u, 255u, 256u, 1000u, 0xffffffffu}) {
    SCOPED_TRACE(dwNode);
    EXPECT_EQ(FindAreaNodeLink(dwNode, 3), 8u);
    EXPECT_EQ(FindOpenAreaNodeLink(dwNode, 3), 8u);
    EXPECT_EQ(GetAreaRouteDistance(dwNode, 3, true), 0xffff);
    EXPECT_EQ(GetAreaRouteDistance(3, dwNode, true), 0xffff);
    EXPECT_FALSE(HasAreaSideMark(dwNode));
    EXPECT_EQ(GetAreaNodeFirstCell(dwNode).m_dwX, 0u);
    EXPECT_EQ(GetAreaNodeRandomCell(dwNode).m_dwZ, 0u);
  }
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  EXPECT_TRUE(ai.m_adwRebuiltRows.empty());
}

TEST_F(AreaGridTest, BattleTimeInWholeSeconds) {
  // 60 frames make a second and the remainder is dropped: 3599 / 60 gives 59, and 324000 / 60
  // gives 5400.
  const uint32_t aFrames[][2] = {{0, 0}, {59, 0}, {60, 1}, {3599, 59}, {324000, 5400}};
  for (const auto& frames : aFrames) {
    GetGameModeState().m_dwFrame = frames[0];
    EXPECT_EQ(GetBattleTimeSeconds(), frames[1]) << frames[0];
  }
}

TEST(AreaGridWithoutBattle, EveryQueryAnswersNone) {
  // Stops the test if a battle state is still present, as the answers below would then come from
  // its data.
  ASSERT_EQ(GetBattleState(), nullptr);
  const float vPosition[4] = {3500.0f, 0.0f, 7500.0f, 1.0f};
  EXPECT_EQ(GetAreaIdAt(vPosition), 128u);
  EXPECT_EQ(GetAreaCell(GetAreaCellOfPosition(vPosition)).m_bySplit, S_AREA_CELL::kSplitOutside);
  // With a battle, asking for 128 finds the first empty slot; the answer 8 shows that no node is
  // read at all.
  EXPECT_EQ(FindAreaNodeLink(0, 128), 8u);
  EXPECT_EQ(FindOpenAreaNodeLink(0, 1), 8u);
  EXPECT_EQ(GetAreaRouteDistance(0, 1, true), 0xffff);
  EXPECT_FALSE(HasAreaSideMark(0));
  EXPECT_EQ(GetAreaNodeFirstCell(0).m_dwX, 0u);
  EXPECT_EQ(GetAreaNodeRandomCell(0).m_dwX, 0u);
}

}  // namespace

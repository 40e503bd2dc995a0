// The unit waypoint step: crossing into the next node (and waiting behind a closed
// link while the gate is asked), the goal taken directly from next door, the strict
// strategies before the loose ones, and a unit marked stuck when nothing works.
#include "ai/unit/unit_waypoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "ai/battle_world.h"
#include "ai/navigation/path_search.h"
#include "ai/route/route_search.h"
#include "ai/troop/base_ai_row.h"
#include "ai/world/ai_records.h"
#include "battle/records/base_record.h"
#include "tests/ai/ai_units_fixture.h"

namespace {

constexpr uint32_t kWaypointUnit = 10;
constexpr uint32_t kWaypointTroop = 3;
constexpr uint32_t kWaypointGateCommandOpen = 4;

// Node 1 on area cells x 0-4 and node 2 on x 5-9 (z 0-4), linked by node 1's slot 3
// and node 2's slot 1, node 1's cells x = 4 marked as its ways out toward 2 and node
// 2's x = 5 as its ways back. Node 2 is base 0's node (side 0), whose gate 0 stands in
// front of it in node 1. Node 5 stands apart on x 20-24. Unit 10 of troop 3 (side 0).
class UnitWaypointTest : public ai_test::AiUnitsTest {
 protected:
  void SetUp() override {
    AiUnitsTest::SetUp();
    std::vector<std::pair<uint32_t, uint32_t>> a, b, c;
    for (uint32_t z = 0; z <= 4; ++z)
      for (uint32_t x = 0; x <= 9; ++x) {
        SetCell(x, z, 128, x < 5 ? 1 : 2, 0);
        (x < 5 ? a : b).push_back({x, z});
        SetCell(x + 20, z, 128, 5, 0);
        if (x < 5) c.push_back({x + 20, z});
      }
    SetNodeCellList(1, a);
    SetNodeCellList(2, b);
    SetNodeCellList(5, c);
    LinkNodes(2);
    for (uint32_t z = 0; z <= 4; ++z) {
      Cell(4, z).m_byFlags = 1u << 3;
      Cell(5, z).m_byFlags = 1u << 1;
    }
    PlaceNode(1, 2, 2);
    PlaceNode(2, 7, 2);
    PlaceNode(5, 22, 2);
    S_BASE& base = m_pState->m_Base[0];
    base.m_dwIndex = 0;
    base.m_dwSide = 0;
    base.m_dwPlaceKind = 1;
    base.m_dwPlaceNode = 2;
    m_pState->m_AreaNode[2].m_byBaseIndex = 0;
    base.m_Post[0].m_dwState = 1;
    base.m_Post[0].m_dwAreaNode = 1;
    base.m_Post[0].m_vPos[0] = 5000.0f;
    StartBaseAiRow(&World().m_BaseAi[0], 0);
    ASSERT_TRUE(CRouteSearch::Create());
    g_pRouteSearch->BuildAll();
    PlaceTroop(kWaypointTroop, 0, 1, 0.0f, 0.0f);
    m_pU = &PlaceUnit(kWaypointUnit, kWaypointTroop, 1, 0.0f, 0.0f);
    m_Goals = MakeUnitGoalWorld(World());
  }
  void TearDown() override {
    CRouteSearch::Destroy();
    AiUnitsTest::TearDown();
  }
  S_AREA_CELL& Cell(uint32_t x, uint32_t z) { return m_pState->m_AreaCell[x * kAreaGridSize + z]; }
  void SetNodeCellList(uint32_t dwNode, std::vector<std::pair<uint32_t, uint32_t>> cells) {
    std::sort(cells.begin(), cells.end(), [](const auto& l, const auto& r) {
      return l.second * kAreaGridSize + l.first < r.second * kAreaGridSize + r.first;
    });
    S_AREA_NODE& node = m_pState->m_AreaNode[dwNode];
    node.m_Cells.Attach(m_pState->m_awAreaCellPool + m_dwPoolUsed, static_cast<uint32_t>(cells.size()));
    m_dwPoolUsed += static_cast<uint32_t>(cells.size());
    for (const auto& [x, z] : cells) node.m_Cells.Append(static_cast<uint16_t>(z * kAreaGridSize + x));
  }
  void LinkNodes(uint8_t byFlag) {
    m_pState->m_AreaNode[1].m_Link[3] = {2, byFlag, 2};
    m_pState->m_AreaNode[2].m_Link[1] = {1, byFlag, 2};
  }
  void PlaceNode(uint32_t dwNode, uint32_t dwCellX, uint32_t dwCellZ) {
    S_AREA_NODE& node = m_pState->m_AreaNode[dwNode];
    node.m_nStatus = 0;
    node.m_vPos[0] = static_cast<float>(dwCellX * 1000 + 500);
    node.m_vPos[2] = static_cast<float>(dwCellZ * 1000 + 500);
  }
  void BlockArea(uint32_t x, uint32_t z) {
    const uint32_t dwBit = z * kAreaGridSize + x;
    World().m_NavMap.m_byBlockedArea[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
  }
  // The unit at the centre of cell (x, z) in its node, its goal at cell (gx, gz).
  void Walk(uint32_t x, uint32_t z, uint8_t byNode, uint32_t gx, uint32_t gz, uint8_t byGoalNode) {
    m_pU->m_vPos[0] = static_cast<float>(x * 1000 + 500);
    m_pU->m_vPos[2] = static_cast<float>(z * 1000 + 500);
    m_pU->m_byNode = byNode;
    m_pU->m_vMoveGoal[0] = static_cast<float>(gx * 1000 + 400);
    m_pU->m_vMoveGoal[2] = static_cast<float>(gz * 1000 + 600);
    m_pU->m_byMoveGoalNode = byGoalNode;
    m_pU->m_dwFlags = kUnitAiActive;
    World().m_RouteCache.Clear();
  }
  void Next() { NextUnitWaypoint(m_Goals, m_pU, m_vOut, &m_dwNode); }
  bool AtOwnPlace() const {
    return m_vOut[0] == m_pU->m_vPos[0] && m_vOut[2] == m_pU->m_vPos[2] && m_dwNode == m_pU->m_byNode;
  }
  uint32_t GateCommand() const { return m_pState->m_Base[0].m_Post[0].m_dwWord; }

  S_UNIT_AI* m_pU = nullptr;
  S_UNIT_GOAL_WORLD m_Goals;
  uint32_t m_dwPoolUsed = 0;
  float m_vOut[4] = {};
  uint32_t m_dwNode = 0;
};

TEST_F(UnitWaypointTest, OnTheExitCellTheUnitCrossesOrWaitsWhileTheGateIsAsked) {
  // Through an open link: the point of the cell crossed into, in node 2.
  Walk(4, 2, 1, 8, 2, 2);
  Next();
  EXPECT_FLOAT_EQ(m_vOut[0], 5500.0f);
  EXPECT_FLOAT_EQ(m_vOut[2], 2500.0f);
  EXPECT_EQ(m_dwNode, 2u);
  EXPECT_EQ(GateCommand(), kWaypointGateCommandOpen) << "the base's gate on the way is asked to open";
  // Behind a link without flag 2: the unit waits at the border, the gate asked again.
  m_pState->m_Base[0].m_Post[0].m_dwWord = 0;
  LinkNodes(1);
  Walk(4, 2, 1, 8, 2, 2);
  Next();
  EXPECT_TRUE(AtOwnPlace());
  EXPECT_EQ(GateCommand(), kWaypointGateCommandOpen);
  EXPECT_EQ(m_pU->m_dwFlags & (kUnitAiStuck | kUnitAiCachedCell), 0u);
  // Short of the exit cell the unit heads for it in its own node.
  Walk(1, 2, 1, 8, 2, 2);
  Next();
  EXPECT_FLOAT_EQ(m_vOut[0], 4500.0f);
  EXPECT_EQ(m_dwNode, 1u);
}

TEST_F(UnitWaypointTest, AGoalCellNextDoorIsTakenDirectlyEvenWhereTheLineIsBlocked) {
  BlockArea(2, 2);
  Walk(1, 2, 1, 2, 2, 1);
  Next();
  EXPECT_FLOAT_EQ(m_vOut[0], 2400.0f) << "the move goal itself";
  EXPECT_FLOAT_EQ(m_vOut[2], 2600.0f);
  EXPECT_EQ(m_dwNode, 1u);
  // Two cells off over the same blocked cell the line test refuses it.
  Walk(1, 2, 1, 3, 2, 1);
  Next();
  EXPECT_NE(m_vOut[0], 3400.0f);
  // Over free cells the goal is taken from afar.
  Walk(0, 0, 1, 3, 0, 1);
  Next();
  EXPECT_FLOAT_EQ(m_vOut[0], 3400.0f);
  EXPECT_FLOAT_EQ(m_vOut[2], 600.0f);
}

TEST_F(UnitWaypointTest, TheStrictStrategiesComeBeforeTheLooseOnes) {
  // A wall of blocked cells at x = 3, z 0-3, in node 1: the way from (0, 0) to (4, 0)
  // runs round it through (3, 4). Strictly the detour is a dead end and the best cell
  // of the node is found instead; loosely (blocks ignored) the detour would answer.
  for (uint32_t z = 0; z <= 3; ++z) BlockArea(3, z);
  Walk(0, 0, 1, 4, 0, 1);
  float vLoose[4];
  uint32_t dwLoose = 0;
  ASSERT_TRUE(TryDetourStep(m_Goals, m_pU, {4, 0}, false, vLoose, &dwLoose));
  ASSERT_FALSE(TryDetourStep(m_Goals, m_pU, {4, 0}, true, vLoose, &dwLoose));
  Next();
  EXPECT_TRUE(AtOwnPlace()) << "the cached cell is walked to from the next step on";
  ASSERT_NE(m_pU->m_dwFlags & kUnitAiCachedCell, 0u);
  EXPECT_EQ(m_pU->m_nCachedCellZ, 4) << "round the wall";
  // The next step starts from the cached cell.
  S_AREA_CELL_COORDS cell{};
  uint32_t dwNode = 0;
  ASSERT_TRUE(QueryUnitRouteCell(m_Goals, m_pU, &cell, &dwNode));
  EXPECT_EQ(cell.m_dwX, static_cast<uint32_t>(m_pU->m_nCachedCellX));
  EXPECT_EQ(cell.m_dwZ, 4u);
  EXPECT_EQ(dwNode, 1u);
}

TEST_F(UnitWaypointTest, WhenEveryStrategyFailsTheUnitStaysAndIsStuck) {
  // At node 1's centre cell with a cached cell in unlinked node 5: no crossing, no
  // goal in the node, no detour, no best cell, and the centre is where it stands.
  Walk(2, 2, 1, 22, 2, 5);
  m_pU->m_dwFlags |= kUnitAiCachedCell;
  m_pU->m_nCachedCellX = 22;
  m_pU->m_nCachedCellZ = 2;
  Next();
  EXPECT_TRUE(AtOwnPlace());
  EXPECT_EQ(m_pU->m_dwFlags & kUnitAiCachedCell, 0u);
  EXPECT_NE(m_pU->m_dwFlags & kUnitAiStuck, 0u);
  // Away from the centre the centre cell is cached instead, and the unit is not stuck.
  Walk(0, 0, 1, 22, 2, 5);
  m_pU->m_dwFlags |= kUnitAiCachedCell;
  m_pU->m_nCachedCellX = 22;
  m_pU->m_nCachedCellZ = 2;
  Next();
  EXPECT_TRUE(AtOwnPlace());
  EXPECT_EQ(m_pU->m_dwFlags & kUnitAiStuck, 0u);
  EXPECT_EQ(m_pU->m_nCachedCellX, 2);
  EXPECT_EQ(m_pU->m_nCachedCellZ, 2);
  // Without a route cell (no route to node 5, nothing cached) the unit keeps its place
  // without being marked.
  Walk(1, 1, 1, 22, 2, 5);
  Next();
  EXPECT_TRUE(AtOwnPlace());
  EXPECT_EQ(m_pU->m_dwFlags & kUnitAiStuck, 0u);
}

TEST_F(UnitWaypointTest, ACachedCellOffTheGridIsReadBackOnIt) {
  Walk(1, 1, 1, 3, 3, 1);
  m_pU->m_dwFlags |= kUnitAiCachedCell;
  m_pU->m_nCachedCellX = -7;
  m_pU->m_nCachedCellZ = 400;
  S_AREA_CELL_COORDS cell{};
  uint32_t dwNode = 0;
  ASSERT_TRUE(QueryUnitRouteCell(m_Goals, m_pU, &cell, &dwNode));
  EXPECT_EQ(cell.m_dwX, 0u);
  EXPECT_EQ(cell.m_dwZ, 95u);
  // Whatever the strategies then give, the cell they cache lies on the grid.
  Next();
  if ((m_pU->m_dwFlags & kUnitAiCachedCell) != 0) {
    EXPECT_GE(m_pU->m_nCachedCellX, 0);
    EXPECT_LE(m_pU->m_nCachedCellX, 95);
    EXPECT_GE(m_pU->m_nCachedCellZ, 0);
    EXPECT_LE(m_pU->m_nCachedCellZ, 95);
  }
}

}  // namespace

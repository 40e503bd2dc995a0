#include "ai/navigation/goal_points.h"

#include <gtest/gtest.h>

#include "app/core/game_random.h"
#include "battle/core/game_mode_state.h"
#include "tests/ai/route/destination_fixture.h"

namespace {

using ai_test::DestinationTest;

class GoalPointsTest : public DestinationTest {
 protected:
  void SetPlane0(uint32_t dwX, uint32_t dwZ) {
    const uint32_t dwBit = dwZ * kNavGridSize + dwX;
    Map().m_byPlane0[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
  }
  void Stands(uint32_t dwX, uint32_t dwZ, uint32_t dwCount) {
    for (uint32_t i = 0; i < dwCount; ++i) Map().GetHash().AddUnitToCell({dwX, dwZ});
  }
};

TEST_F(GoalPointsTest, PathPointTowardNode) {
  float vFrom[4];
  float vOut[4];
  uint32_t dwNode = 0;
  // Inside status-5 node 5 the point stays, even on a blocked navigation cell.
  At(vFrom, 20300.0f, 10400.0f);
  SetPlane0(81, 41);
  ASSERT_TRUE(GetPathPointTowardNode(Map(), vFrom, 5, true, vOut, &dwNode));
  EXPECT_EQ(vOut[0], 20300.0f);
  EXPECT_EQ(vOut[2], 10400.0f);
  EXPECT_EQ(dwNode, 5u);
  // Inside node 4 on a free cell: the point itself.
  At(vFrom, 16300.0f, 10400.0f);
  ASSERT_TRUE(GetPathPointTowardNode(Map(), vFrom, 4, true, vOut, &dwNode));
  EXPECT_EQ(vOut[0], 16300.0f);
  // From node 3 toward node 4: the centre navigation cell of node 4's nearest cell.
  At(vFrom, 15200.0f, 10400.0f);
  ASSERT_TRUE(GetPathPointTowardNode(Map(), vFrom, 4, true, vOut, &dwNode));
  EXPECT_EQ(vOut[0], 16625.0f);
  EXPECT_EQ(vOut[2], 10625.0f);
  EXPECT_EQ(dwNode, 4u);
  // Without link mode a cell counts when node 4 links to its node by flag and kind 2:
  // from node 3 itself, node 3's own cell.
  ASSERT_TRUE(GetPathPointTowardNode(Map(), vFrom, 4, false, vOut, &dwNode));
  EXPECT_EQ(vOut[0], 15125.0f + 500.0f);
  EXPECT_EQ(dwNode, 3u);
  // Nothing of node 6 lies within three cells: the start back, false.
  ASSERT_FALSE(GetPathPointTowardNode(Map(), vFrom, 6, true, vOut, &dwNode));
  EXPECT_EQ(vOut[0], 15200.0f);
  EXPECT_EQ(dwNode, 6u);
}

TEST_F(GoalPointsTest, StatusFilterSkipsGimmickFloorGround) {
  // Node 2's centre stands on a cell whose first part is status-5 node 5: on stages with
  // gimmick floors every cell of node 2 counts as status-5 ground.
  SetCell(12, 10, 5, 2, 5);
  GetGameModeState().SetFlagBits(kGameModeFlagGimmickFloors);
  S_AREA_CELL_COORDS cell{};
  uint32_t dwNode = 0;
  EXPECT_FALSE(FindAreaCellTowardNode(Map(), {11, 10}, 2, true, &cell, &dwNode));
  EXPECT_TRUE(FindAreaCellTowardNode(Map(), {19, 10}, 5, true, &cell, &dwNode)) << "wanted node 5 itself";
  GetGameModeState().ClearFlagBits(kGameModeFlagGimmickFloors);
  ASSERT_TRUE(FindAreaCellTowardNode(Map(), {11, 10}, 2, true, &cell, &dwNode));
  EXPECT_EQ(cell.m_dwX, 12u);
}

TEST_F(GoalPointsTest, FreeStandCellKeepsAStartOutsideTheNodeOnly) {
  float vFrom[4];
  float vOut[4];
  uint32_t dwNode = 0;
  const struct {
    float m_fX;
    uint32_t m_dwStandsAt16;
    bool m_bFound;
    float m_fOutX;
  } kCases[] = {
      {15200.0f, 0, true, 15200.0f},  // node 3's cell, outside n: kept
      {16200.0f, 0, true, 16500.0f},  // inside n: its own cell's centre
      {16200.0f, 1, true, 16500.0f},  // one stand is still room
      {16200.0f, 2, true, 17500.0f},  // full: the next cell of node 4
  };
  for (const auto& c : kCases) {
    m_pWorld->m_NavMap.GetHash().ClearUnitCounts();
    Stands(16, 10, c.m_dwStandsAt16);
    At(vFrom, c.m_fX, 10200.0f);
    EXPECT_EQ(FindFreeStandCell(Map(), vFrom, 4, true, vOut, &dwNode), c.m_bFound) << c.m_fX;
    EXPECT_EQ(vOut[0], c.m_fOutX) << c.m_fX << " with " << c.m_dwStandsAt16;
  }
  // A crowded start outside n is not kept either.
  m_pWorld->m_NavMap.GetHash().ClearUnitCounts();
  Stands(15, 10, 2);
  At(vFrom, 15200.0f, 10200.0f);
  ASSERT_TRUE(FindFreeStandCell(Map(), vFrom, 4, true, vOut, &dwNode));
  EXPECT_EQ(vOut[0], 16500.0f);
}

TEST_F(GoalPointsTest, RandomPointBelowRadius2DrawsTenAngles) {
  float vPos[4];
  float vOut[4];
  At(vPos, 10500.0f, 10500.0f);  // node 1
  SetRandomSeed(99);
  EXPECT_FALSE(PickRandomPointInNode(4, vPos, 1.9f, vOut));
  uint32_t dwSeed = 99;
  for (int i = 0; i < 10; ++i) dwSeed = dwSeed * 1103515245u + 12345u;
  EXPECT_EQ(GetRandomSeed(), dwSeed) << "ten angle draws, no distance draws";
  EXPECT_EQ(vOut[0], 10500.0f);
  SetRandomSeed(99);
  ASSERT_TRUE(PickRandomPointInNode(1, vPos, 1.9f, vOut));
  EXPECT_EQ(GetRandomSeed(), 99u * 1103515245u + 12345u) << "one angle draw";
  EXPECT_EQ(vOut[0], 10500.0f);
  // A wide radius: the point found lies in the node, within the radius.
  SetRandomSeed(7);
  ASSERT_TRUE(PickRandomPointInNode(1, vPos, 900.0f, vOut));
  EXPECT_LE(std::hypot(vOut[0] - 10500.0f, vOut[2] - 10500.0f), 900.0f);
  EXPECT_EQ(GetAreaCellXZ(vOut[0], vOut[2]).m_dwZ, 10u);
}

TEST_F(GoalPointsTest, SquareClearInNode) {
  float vCentre[4];
  const struct {
    float m_fX;
    float m_fHalf;
    uint32_t m_dwNode;
    bool m_bClear;
  } kCases[] = {
      {16500.0f, 400.0f, 4, true},
      {17500.0f, 400.0f, 4, true},
      {17500.0f, 600.0f, 4, false},   // touches cell 18, split with main node 4
      {16500.0f, 600.0f, 4, false},   // touches cell 15 of node 3
      {16500.0f, 400.0f, 3, false},
      {18500.0f, 100.0f, 5, true},    // cell 18's first part is node 5, its main node 4
  };
  for (const auto& c : kCases) {
    At(vCentre, c.m_fX, 10500.0f);
    EXPECT_EQ(IsSquareClearInNode(Map(), c.m_dwNode, vCentre, c.m_fHalf), c.m_bClear) << c.m_fX << " " << c.m_fHalf;
  }
  At(vCentre, 16500.0f, 10500.0f);
  SetPlane0(66, 42);
  EXPECT_FALSE(IsSquareClearInNode(Map(), 4, vCentre, 400.0f)) << "a set navigation cell";
  // A shared cell whose first part is the node passes the area test.
  SetCell(18, 10, 4, 9, 5);
  At(vCentre, 18500.0f, 10500.0f);
  EXPECT_TRUE(IsSquareClearInNode(Map(), 4, vCentre, 100.0f));
}

TEST_F(GoalPointsTest, MoveStandMarkOnOneCellAndAcross) {
  const COfficerSpatialHash& hash = Map().GetHash();
  float vA[4];
  float vB[4];
  At(vA, 16200.0f, 10200.0f);
  At(vB, 16900.0f, 10900.0f);  // the same cell
  MoveStandMark(Map(), vA, vB);
  EXPECT_EQ(hash.GetUnitCount({16, 10}), 1) << "0 stays 0, then rises to 1";
  Stands(16, 10, 2);
  MoveStandMark(Map(), vA, vB);
  EXPECT_EQ(hash.GetUnitCount({16, 10}), 3);
  float vFar[4];
  At(vFar, -500.0f, 200000.0f);  // off the map: the edge cell (0, 95)
  MoveStandMark(Map(), vA, vFar);
  EXPECT_EQ(hash.GetUnitCount({16, 10}), 2);
  EXPECT_EQ(hash.GetUnitCount({0, 95}), 1);
  Stands(0, 95, 300);
  MoveStandMark(Map(), vB, vFar);
  EXPECT_EQ(hash.GetUnitCount({0, 95}), 255);
}

TEST_F(GoalPointsTest, ReachablePointsAndNearbyCells) {
  float vFrom[4];
  float vOut[4];
  uint32_t dwNode = 0;
  m_pState->m_AreaNode[3].m_nStatus = 3;  // node 3 a wall
  At(vFrom, 15200.0f, 10200.0f);
  ASSERT_TRUE(FindReachablePointInNode(Map(), vFrom, 3, vOut, &dwNode));
  EXPECT_EQ(vOut[0], 15200.0f);
  At(vFrom, 16200.0f, 10200.0f);
  ASSERT_TRUE(FindReachablePointInNode(Map(), vFrom, 4, vOut, &dwNode));
  EXPECT_EQ(vOut[0], 15500.0f) << "the nearest wall cell";
  EXPECT_EQ(dwNode, 3u);
  ASSERT_TRUE(GetReachablePointNearTroop(Map(), vFrom, 4, vOut));
  EXPECT_EQ(vOut[0], 16200.0f);
  At(vFrom, 15200.0f, 10200.0f);
  ASSERT_TRUE(GetReachablePointNearTroop(Map(), vFrom, 3, vOut));
  EXPECT_EQ(vOut[0], 15500.0f);
  EXPECT_EQ(vOut[2], 11500.0f) << "the first probed cell whose nodes are no walls: (15, 11), under no node";
  At(vFrom, 50500.0f, 50500.0f);
  EXPECT_FALSE(FindNearbyAreaCellPoint(vFrom, vOut));
  At(vFrom, 9200.0f, 12500.0f);
  ASSERT_TRUE(FindNearbyAreaCellPoint(vFrom, vOut));
  EXPECT_EQ(vOut[0], 10500.0f);
  EXPECT_EQ(vOut[2], 12500.0f) << "(10, 12) of node 8 is the first probed cell with a node";
}

TEST_F(GoalPointsTest, StepAwayAndStepBack) {
  S_OFFICER_AI officer{};
  S_UNIT_AI unit;
  officer.m_pUnitAi = &unit;
  officer.m_nAreaId = 4;
  At(officer.m_vPos, 16200.0f, 10500.0f);  // node 4's centre is (16500, 10500)
  float vOut[4];
  uint32_t dwNode = 0;
  float vTarget[4];
  At(vTarget, 16500.0f, 11500.0f);  // the target's bearing to the centre is -z, a quarter off
  ASSERT_TRUE(FindStepAwayPoint(Map(), officer, vTarget, vOut, &dwNode));
  EXPECT_NEAR(vOut[0], 16500.0f, 0.01f);
  EXPECT_NEAR(vOut[2], 10000.0f, 0.01f) << "500 from the centre, away from the target";
  EXPECT_EQ(dwNode, 4u);
  // The target behind the officer: a quarter turn from its bearing (+x, yaw pi/2) to
  // yaw pi (-z).
  At(vTarget, 15000.0f, 10500.0f);
  ASSERT_TRUE(FindStepAwayPoint(Map(), officer, vTarget, vOut, &dwNode));
  EXPECT_NEAR(vOut[0], 16200.0f, 0.01f);
  EXPECT_NEAR(vOut[2], 10000.0f, 0.01f);
  // Flag bit 0 turns the other way, to yaw 0 (+z): cell (16, 11) lies under no node.
  unit.m_dwFlags = 1;
  EXPECT_FALSE(FindStepAwayPoint(Map(), officer, vTarget, vOut, &dwNode));
  EXPECT_EQ(vOut[2], 10500.0f);
  EXPECT_EQ(dwNode, 4u);
  unit.m_dwFlags = 0;
  // Back from yaw +x lies node 3: refused; the quarter turn (yaw pi, -z) is taken.
  ASSERT_TRUE(FindStepBackPoint(Map(), officer, 1.5707964f, vOut, &dwNode));
  EXPECT_NEAR(vOut[0], 16200.0f, 0.01f);
  EXPECT_NEAR(vOut[2], 10000.0f, 0.01f);
  // Back from yaw -x is free in node 4.
  ASSERT_TRUE(FindStepBackPoint(Map(), officer, -1.5707964f, vOut, &dwNode));
  EXPECT_NEAR(vOut[0], 16700.0f, 0.01f);
  // An officer under no node stays where it is.
  officer.m_nAreaId = 128;
  EXPECT_FALSE(FindStepAwayPoint(Map(), officer, vTarget, vOut, &dwNode));
  EXPECT_EQ(vOut[0], 16200.0f);
  EXPECT_EQ(dwNode, 128u);
}

TEST_F(GoalPointsTest, StepTowardListedUnits) {
  std::span<S_UNIT_AI> units = m_pWorld->m_UnitAi;
  At(units[0].m_vPos, 10000.0f, 10000.0f);
  At(units[1].m_vPos, 10000.0f, 11200.0f);
  Map().GetHash().AddTrackedUnit(0);
  Map().GetHash().AddTrackedUnit(1);
  for (S_UNIT_AI& unit : units.first(2)) unit.m_dwFlags |= kUnitAiActive;
  EXPECT_TRUE(IsStepTowardListedUnits(Map(), units, 0, 0.0f)) << "700 ahead, 1,200 from where it stands";
  EXPECT_FALSE(IsStepTowardListedUnits(Map(), units, 0, 3.1415927f)) << "1,700 away";
  At(units[1].m_vPos, 10000.0f, 10400.0f);
  EXPECT_FALSE(IsStepTowardListedUnits(Map(), units, 0, 3.1415927f)) << "farther than from the start";
  EXPECT_FALSE(IsStepTowardListedUnits(Map(), units, 300, 0.0f));
}

}  // namespace

#include "ai/navigation/navigation_map.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/battle_world.h"
#include "tests/battle/core/battle_block_fixture.h"

namespace {

using Plane = std::array<uint8_t, kNavPlaneBytes>;

void SetNavBit(Plane& plane, uint32_t dwX, uint32_t dwZ) {
  const uint32_t dwBit = dwZ * kNavGridSize + dwX;
  plane[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
}

// Sets the first n of the 16 navigation cells of area cell (cx, cz).
void FillArea(Plane& plane, uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwCount) {
  for (uint32_t i = 0; i < dwCount; ++i) SetNavBit(plane, dwCellX * 4 + i % 4, dwCellZ * 4 + i / 4);
}

class NavigationMapTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    m_pWorld = std::make_unique<CBattleWorld>();
    m_nSavedStage = GetGameModeState().m_nStage;
    GetGameModeState().m_nStage = 2;
    for (S_AREA_CELL& cell : m_pState->m_AreaCell) cell.m_bySplit = 0;
  }
  void TearDown() override {
    SetBattleActionMgr(nullptr);
    GetGameModeState().m_nStage = m_nSavedStage;
    BattleBlockTest::TearDown();
  }
  CNavigationMap& Map() { return m_pWorld->m_NavMap; }
  void Build() { Map().Build(m_Plane0, m_Plane1); }
  S_AREA_CELL& Cell(uint32_t dwX, uint32_t dwZ) { return m_pState->m_AreaCell[dwX * kAreaGridSize + dwZ]; }
  uint32_t CountOccupied() const {
    uint32_t n = 0;
    for (uint32_t z = 0; z < kNavGridSize; ++z)
      for (uint32_t x = 0; x < kNavGridSize; ++x) n += m_pWorld->m_NavMap.IsOccupied(x, z) ? 1 : 0;
    return n;
  }

  std::unique_ptr<CBattleWorld> m_pWorld;
  Plane m_Plane0{};
  Plane m_Plane1{};
  int32_t m_nSavedStage = 0;
};

TEST_F(NavigationMapTest, BlockedAreasByPlaneCountsAndSplit) {
  struct Case {
    uint32_t m_dwX, m_dwZ, m_dwPlane0, m_dwPlane1;
    uint8_t m_bySplit;
    bool m_bBlocked;
  };
  const std::vector<Case> aCases = {
      {1, 1, 12, 10, 0, false},  // 12 of plane 0 and 10 of plane 1 leave it free
      {2, 1, 0, 11, 0, true},    // 11 of plane 1
      {3, 1, 13, 0, 0, true},    // 13 of plane 0
      {4, 1, 0, 0, 1, true},     // diagonal splits 1 to 4
      {5, 1, 0, 0, 4, true},
      {6, 1, 16, 16, 5, true},   // shared cells count their planes
      {7, 1, 0, 0, 5, false},
      {1, 2, 0, 0, 0, false},
  };
  for (const Case& c : aCases) {
    FillArea(m_Plane0, c.m_dwX, c.m_dwZ, c.m_dwPlane0);
    FillArea(m_Plane1, c.m_dwX, c.m_dwZ, c.m_dwPlane1);
    Cell(c.m_dwX, c.m_dwZ).m_bySplit = c.m_bySplit;
  }
  Build();
  for (const Case& c : aCases) EXPECT_EQ(Map().IsAreaBlocked(c.m_dwX, c.m_dwZ), c.m_bBlocked) << c.m_dwX << "," << c.m_dwZ;
  // The blocked-area bit of (cx, cz) is number cz * 96 + cx.
  EXPECT_EQ(Map().m_byBlockedArea[(1 * 96 + 2) / 8] & (1u << ((1 * 96 + 2) % 8)), 1u << ((1 * 96 + 2) % 8));
}

TEST_F(NavigationMapTest, Stage7KeepsTwoCellsOpen) {
  for (const auto& [dwX, dwZ] : {std::pair{17u, 43u}, std::pair{17u, 44u}, std::pair{17u, 45u}}) {
    FillArea(m_Plane0, dwX, dwZ, 16);
    Cell(dwX, dwZ).m_bySplit = 2;
  }
  GetGameModeState().m_nStage = 7;
  Build();
  EXPECT_FALSE(Map().IsAreaBlocked(17, 43));
  EXPECT_FALSE(Map().IsAreaBlocked(17, 44));
  EXPECT_TRUE(Map().IsAreaBlocked(17, 45));
  GetGameModeState().m_nStage = 6;
  Map().BuildBlockedAreas();
  EXPECT_TRUE(Map().IsAreaBlocked(17, 43));
}

// A shared cell (split 5) is free for its main node where plane 1 is clear, for its
// first-part node where plane 0 is clear, and blocked for every other node.
TEST_F(NavigationMapTest, SharedCellRulesPerNode) {
  S_AREA_CELL& shared = Cell(2, 2);
  shared.m_bySplit = 5;
  shared.m_byDefaultNode = 10;
  shared.m_byFirstNode = 11;
  SetNavBit(m_Plane0, 8, 8);  // plane 0 only
  SetNavBit(m_Plane1, 9, 8);  // plane 1 only
  SetNavBit(m_Plane0, 0, 0);  // a plain cell
  Build();
  struct Case {
    uint32_t m_dwX, m_dwZ, m_dwNode;
    bool m_bBlocked;
  };
  for (const Case& c : std::vector<Case>{{8, 8, 10, false},
                                         {9, 8, 10, true},
                                         {8, 8, 11, true},
                                         {9, 8, 11, false},
                                         {10, 8, 12, true},
                                         {0, 0, 12, true},
                                         {1, 0, 12, false},
                                         {384, 0, 12, true}}) {
    EXPECT_EQ(Map().IsCellBlocked(c.m_dwX, c.m_dwZ, c.m_dwNode), c.m_bBlocked)
        << c.m_dwX << "," << c.m_dwZ << " node " << c.m_dwNode;
  }
  EXPECT_FALSE(Map().IsCellBlockedForNodes(9, 8, 12, 11));
  EXPECT_TRUE(Map().IsCellBlockedForNodes(9, 8, 12, 10));
  // Occupancy blocks every node.
  Map().MarkCells(0, 8, 8);
  EXPECT_TRUE(Map().IsCellBlocked(8, 8, 10));
  EXPECT_TRUE(IsCellFreeInNode(Map(), 10, 10, 11));
  EXPECT_FALSE(IsCellFreeInNode(Map(), 1, 0, 11)) << "free but not the node's";
}

TEST_F(NavigationMapTest, MarkCellsClipsToTheGrid) {
  Build();
  Map().MarkCells(1, 0, 383);
  EXPECT_EQ(CountOccupied(), 4u);
  EXPECT_TRUE(Map().IsOccupied(1, 382));
  Map().MarkCells(2, -10, 5);  // entirely off the grid
  Map().MarkCells(0, 400, 5);
  EXPECT_EQ(CountOccupied(), 4u);
}

// A horse at navigation cell (0, 0) marks one cell, a side-plan troop at (0, 383) four.
TEST_F(NavigationMapTest, HorseAndPlanTroopOccupancy) {
  auto pActors = std::make_unique<CActWorld>();
  CActionMgr mgr;
  mgr.m_pActWorld = pActors.get();
  SetBattleActionMgr(&mgr);
  ASSERT_TRUE(pActors->m_HorseList.Append(&pActors->m_aHorse[3]));
  m_pWorld->m_HorseAi[3].m_vPos[0] = 100.0f;
  m_pWorld->m_HorseAi[3].m_vPos[2] = 200.0f;

  S_SIDE_PLAN& plan = m_pState->m_SidePlan[1];
  plan.m_nSide = 0;
  plan.m_nAttacker = 2;
  plan.m_nDefender = 3;  // the object holder's field is not read
  plan.m_nTroop[1] = 12;
  m_pState->m_Troop[12].m_wFlags = 0;
  m_pWorld->m_TroopAi[12].m_vPos[0] = 10.0f;
  m_pWorld->m_TroopAi[12].m_vPos[2] = 95990.0f;
  m_pWorld->m_NavMap.GetHash().AddTrackedUnit(7);  // inactive: pruned

  Build();
  Map().MarkHorseOccupancy(m_pWorld->m_HorseAi, m_pWorld->m_TroopAi, m_pWorld->m_UnitAi);
  EXPECT_EQ(CountOccupied(), 5u);
  EXPECT_TRUE(Map().IsOccupied(0, 0));
  EXPECT_TRUE(Map().IsOccupied(1, 382));
  EXPECT_EQ(Map().GetHash().GetTrackedUnit(0), COfficerSpatialHash::kTrackedNone);

  // A troop out of play, or a plan without both sides, marks nothing; the plane is
  // rebuilt each time.
  m_pState->m_Troop[12].m_wFlags = 4;
  Map().MarkHorseOccupancy(m_pWorld->m_HorseAi, m_pWorld->m_TroopAi, m_pWorld->m_UnitAi);
  EXPECT_EQ(CountOccupied(), 1u);
  m_pState->m_Troop[12].m_wFlags = 0;
  plan.m_nAttacker = 3;
  Map().MarkHorseOccupancy(m_pWorld->m_HorseAi, m_pWorld->m_TroopAi, m_pWorld->m_UnitAi);
  EXPECT_EQ(CountOccupied(), 1u);
}

TEST_F(NavigationMapTest, Plane1TestsAndPointAhead) {
  SetNavBit(m_Plane1, 383, 4);
  SetNavBit(m_Plane1, 4, 4);
  Build();
  const float vPos[4] = {95900.0f, 0.0f, 1100.0f, 1.0f};
  EXPECT_TRUE(Map().IsPointAheadInPlane1(vPos, 1.5707964f, 5000.0f)) << "clamped to cell 383";
  const float vInCell[4] = {1100.0f, 0.0f, 1100.0f, 1.0f};
  EXPECT_TRUE(Map().IsPositionInPlane1(vInCell));
  Cell(1, 1).m_bySplit = 5;
  Cell(1, 1).m_byFirstNode = 3;
  Cell(1, 1).m_byDefaultNode = 4;
  // Without the stage's boundary test the position lies in the main node's part.
  EXPECT_TRUE(Map().IsPositionInPlane1(vInCell));
}

}  // namespace

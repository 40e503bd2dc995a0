/*
 * Checks where a node's spawn point falls and which cells a side may leave through. Both tests
 * open the battle first, then overwrite cells, nodes and base slots in its state, since the
 * functions read that state at each call.
 */
#include "ai/route/area_node_spawn.h"

#include <gtest/gtest.h>

#include "battle/core/area_grid.h"
#include "tests/ai/ai_battle_fixture.h"

namespace ai_test {
namespace {

using AreaNodeSpawnTest = AiBattleTest;

// Node 1 owns cells (2, 0) and (3, 0), listed in that order; its point is moved to
// (2,600, 0, 400) so that it differs from every cell centre.
TEST_F(AreaNodeSpawnTest, SpawnPointIsTheFirstUnsplitCellOrTheNodesOwnPoint) {
  OpenBattle();
  struct S_CASE {
    const char* m_pName;
    uint8_t m_bySplit2;  // split kinds of cells (2, 0) and (3, 0)
    uint8_t m_bySplit3;
    float m_fX;
    float m_fZ;
  };
  // Kind 1 on the first cell passes the search on to (3, 0), centre (3500, 500); kind 5 there ends
  // it at the node's own point, although (3, 0) is unsplit.
  const S_CASE aCases[] = {
      {"first cell unsplit", 0, 0, 2500.0f, 500.0f},
      {"first cell split diagonally", 1, 0, 3500.0f, 500.0f},
      {"every cell split", 2, 4, 2600.0f, 400.0f},
      {"own cell split by the stage", 5, 0, 2600.0f, 400.0f},
  };
  S_AREA_NODE& node = State().m_AreaNode[1];
  ASSERT_GE(node.m_Cells.m_dwCount, 2u);
  // Cell lists store z * 96 + x, so (2, 0) is 2; m_AreaCell is indexed x * 96 + z, so the same
  // cell is 192 there.
  ASSERT_EQ(node.m_Cells.m_pElement[0], 2u);
  node.m_vPos[0] = 2600.0f;
  node.m_vPos[2] = 400.0f;
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    State().m_AreaCell[2 * 96].m_bySplit = c.m_bySplit2;
    State().m_AreaCell[3 * 96].m_bySplit = c.m_bySplit3;
    float vPoint[4];
    GetAreaNodeSpawnPoint(1, vPoint);
    EXPECT_EQ(vPoint[0], c.m_fX);
    EXPECT_EQ(vPoint[2], c.m_fZ);
    EXPECT_EQ(vPoint[3], 1.0f);
  }
  float vNone[4] = {9.0f, 9.0f, 9.0f, 9.0f};
  GetAreaNodeSpawnPoint(kAreaNodeCount, vNone);
  EXPECT_EQ(vNone[0], 0.0f);
  EXPECT_EQ(vNone[3], 1.0f);
}

TEST_F(AreaNodeSpawnTest, ExitCellsAreGatewaysWithoutABaseOrOfTheSidesOwnBase) {
  OpenBattle();
  const float vAt[4] = {40500.0f, 0.0f, 7500.0f, 1.0f};  // cell (40, 7)
  EXPECT_FALSE(IsExitCellForSide(0, vAt)) << "no gateway";
  State().m_AreaCell[40 * 96 + 7].m_byBaseSlot = 9;
  // kBaseCount is one past the last base and means none, which opens the gateway to both sides.
  State().m_BaseSlot[9].m_byBase = static_cast<uint8_t>(kBaseCount);
  EXPECT_TRUE(IsExitCellForSide(0, vAt));
  EXPECT_TRUE(IsExitCellForSide(1, vAt));
  State().m_BaseSlot[9].m_byBase = 6;
  State().m_Base[6].m_dwSide = 1;
  EXPECT_FALSE(IsExitCellForSide(0, vAt));
  EXPECT_TRUE(IsExitCellForSide(1, vAt));
}

}  // namespace
}  // namespace ai_test

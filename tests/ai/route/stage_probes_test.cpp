/*
 * Checks the stage probes where each answer can be worked out by hand: flat ground, a few area
 * cells given to nodes, and links between those nodes. A test lays the ground, writes cells and
 * links into the shared battle state, then probes a point. Drop checks use both sources, as a
 * crossing with no way back counts whatever the heights. The other tests cover the answers given
 * without ships, water or a stage.
 */
#include "ai/route/stage_probes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ai/route/ai_geometry.h"
#include "ai/world/world_tables.h"
#include "tests/battle/core/battle_block_fixture.h"
#include "tests/support/flat_landscape.h"

namespace {

constexpr uint32_t kMovingFloors = 1u << 15;

// A flat near ground of 250-unit cells over the map's first 8000 x 8000 units, at the
// given height; no stage objects, no water.
class StageProbesTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    for (S_AREA_NODE& node : m_pState->m_AreaNode) node.m_nStatus = 0;
  }
  void TearDown() override {
    // Runs after tests that laid no ground too, so Remove has to accept that case.
    m_Ground.Remove();
    BattleBlockTest::TearDown();
  }
  void LayGround(uint16_t wHeight) {
    m_Ground.Lay(wHeight);
  }
  // Area cell (x, z) belongs to the node, plain.
  void Cell(uint32_t dwX, uint32_t dwZ, uint8_t byNode, uint8_t byFirstMask = 0, uint8_t byMainMask = 0) {
    // x is the major index. A cell is 1000 units a side, so z 2950 falls in cell (2, 2) and z 3050
    // in cell (2, 3).
    S_AREA_CELL& cell = m_pState->m_AreaCell[dwX * kAreaGridSize + dwZ];
    // Starting from a blank cell lets a second call replace the masks of the first; the link test
    // relies on this.
    cell = S_AREA_CELL{};
    cell.m_byDefaultNode = byNode;
    cell.m_byFirstNode = 128;
    cell.m_byFileByte = byFirstMask;
    // Bit n marks link slot n of the cell's node as a way out from this cell.
    cell.m_byFlags = byMainMask;
    cell.m_bySplit = 0;
  }
  void Link(uint32_t dwA, uint32_t dwSlot, uint32_t dwB) {
    // Writes one direction only; a two-way link needs a second call with the nodes swapped.
    m_pState->m_AreaNode[dwA].m_Link[dwSlot] = S_AREA_LINK{static_cast<uint8_t>(dwB), 2, 2};
  }

  CFlatLandscape m_Ground;
};

TEST_F(StageProbesTest, HeightsOutsideTheMapAreZeroAndFindNoDeck) {
  LayGround(40);
  const float vInside[4] = {0.0f, 0.0f, 100.0f, 1.0f};
  EXPECT_FLOAT_EQ(GetTopSurfaceHeight(vInside), 40.0f) << "x = 0 is inside";
  EXPECT_FLOAT_EQ(GetTerrainHeightAt(vInside), 40.0f);
  // The third point lies over the laid ground, so its zeros come from the height below 0, not from
  // missing ground.
  const float aOutside[][4] = {{96000.0f, 0.0f, 100.0f, 1.0f}, {100.0f, 0.0f, 96000.0f, 1.0f},
                               {100.0f, -1.0f, 100.0f, 1.0f}};
  for (const auto& v : aOutside) {
    EXPECT_EQ(GetTopSurfaceHeight(v), 0.0f);
    EXPECT_EQ(GetTerrainHeightAt(v), 0.0f);
    EXPECT_EQ(GetCollisionGroundHeightAt(v), 0.0f);
    EXPECT_EQ(GetWaterHeightAt(v), 0.0f);
    EXPECT_FALSE(IsOnBoatDeck(v));
  }
  EXPECT_FALSE(IsOverWater(vInside)) << "no water at all";
  EXPECT_EQ(ProbeWaterInStatus3Node(vInside), kAiNoHeading);
}

// Flat ground inside one node: only the height margin decides.
TEST_F(StageProbesTest, DropAheadByHeight) {
  LayGround(100);
  // Facing 0 looks along z, so from z 2200 the point 200 ahead is z 2400, still in this cell, and
  // no link is crossed.
  Cell(2, 2, 5);
  const float aOrigin[][4] = {{2500.0f, 300.0f, 2200.0f, 1.0f}, {2500.0f, 301.0f, 2200.0f, 1.0f},
                              {2500.0f, 100.0f, 2200.0f, 1.0f}};
  EXPECT_FALSE(IsDropAhead(aOrigin[0], 0.0f, 200.0f)) << "exactly 200 above the surface ahead";
  EXPECT_TRUE(IsDropAhead(aOrigin[1], 0.0f, 200.0f)) << "201 above";
  EXPECT_FALSE(IsDropAhead(aOrigin[2], 0.0f, 200.0f)) << "flat";
  // Under no node nothing is judged.
  const float vOffGraph[4] = {50000.0f, 9000.0f, 50000.0f, 1.0f};
  // At 9000 the height alone would make this a drop; the missing node is what prevents it.
  EXPECT_FALSE(IsDropAhead(vOffGraph, 0.0f, 200.0f));
}

// Node 5 (cell (2, 2)) links to node 6 (cell (2, 3)) through the origin's cell; the
// way back decides.
TEST_F(StageProbesTest, OneWayLinkIsADropWhateverTheHeights) {
  // Ground and origin are both at 0, so a drop here can come only from the links. The origin's z
  // 2900 plus 200 is 3100, inside node 6's cell.
  LayGround(0);
  Cell(2, 2, 5, 0, 1u << 3);  // main node 5: a way out through slot 3
  Cell(2, 3, 6, 0, 0);
  Link(5, 3, 6);
  const float vOrigin[4] = {2500.0f, 0.0f, 2900.0f, 1.0f};
  EXPECT_TRUE(IsDropAhead(vOrigin, 0.0f, 200.0f)) << "no link back from 6";
  Link(6, 1, 5);
  EXPECT_TRUE(IsDropAhead(vOrigin, 0.0f, 200.0f)) << "a link back, not marked in the cell ahead";
  Cell(2, 3, 6, 0, 1u << 1);
  EXPECT_FALSE(IsDropAhead(vOrigin, 0.0f, 200.0f)) << "two-way: back to the heights";
  // The link from 5 to 6 still stands, but without its bit in this cell it is not a way out from
  // here.
  Cell(2, 2, 5, 0, 0);
  EXPECT_FALSE(IsDropAhead(vOrigin, 0.0f, 200.0f)) << "the origin's cell is no way out toward 6";
}

// TestPositionAhead probes 200 ahead of the position, or 300 with its flag.
TEST_F(StageProbesTest, PositionAheadReaches300WithItsFlag) {
  LayGround(0);
  for (uint32_t z = 0; z < 8; ++z) Cell(2, z, 5);
  Cell(2, 3, 6);
  Link(5, 0, 6);
  Cell(2, 2, 5, 0, 1u << 0);  // one way from 5 into 6 from cell (2, 2)
  // From z 2750 the point 200 ahead is 2950 (cell (2, 2), node 5), 300 ahead 3050 (node 6).
  const float vPos[4] = {2500.0f, 0.0f, 2750.0f, 1.0f};
  EXPECT_FALSE(TestPositionAhead(vPos, 0.0f, false));
  EXPECT_TRUE(TestPositionAhead(vPos, 0.0f, true));
}

TEST_F(StageProbesTest, MovingFloorsNeedFlag15) {
  const float vPos[4] = {1000.0f, 0.0f, 1000.0f, 1.0f};
  // The facing starts at 9 and the node at 0, so the 0 and 128 read back must have been written by
  // the call.
  float fFacing = 9.0f;
  float vShip[4] = {5.0f, 5.0f, 5.0f, 5.0f};
  uint32_t dwNode = 0;
  EXPECT_EQ(FindGimmickUnderPosition(vPos), kNoGimmick);
  EXPECT_FALSE(IsGimmickInState2(0));
  GetGimmickShipPose(0, &fFacing, vShip, &dwNode);
  EXPECT_EQ(fFacing, 0.0f);
  EXPECT_EQ(dwNode, 128u);

  GetGameModeState().SetFlagBits(kMovingFloors);
  EXPECT_EQ(FindGimmickUnderPosition(vPos), kNoGimmick) << "no ships on this stage";
  EXPECT_FALSE(IsGimmickInState2(kNoGimmick));
  fFacing = 9.0f;
  dwNode = 0;
  GetGimmickShipPose(7, &fFacing, vShip, &dwNode);  // past the ship count
  EXPECT_EQ(fFacing, 0.0f);
  EXPECT_EQ(vShip[0], 0.0f);
  EXPECT_EQ(vShip[1], 0.0f);
  EXPECT_EQ(vShip[2], 0.0f);
  EXPECT_EQ(vShip[3], 1.0f);
  EXPECT_EQ(dwNode, 128u);
}

TEST_F(StageProbesTest, NoStageMeansNoSpotNoSoukaAndAFreeSpot) {
  const float vPos[4] = {1000.0f, 0.0f, 1000.0f, 1.0f};
  float vSpot[4] = {};
  float fFacing = 0.0f;
  EXPECT_FALSE(GetStageActionSpotPosition(vPos, vSpot, &fFacing));
  EXPECT_FALSE(IsCellCenterInSoukaArea(3, 3));

  // Filled with values a reset spot never holds, so each check below proves a write. A free spot
  // has key -1, node 128 and w 1.
  S_BATTLE_SPOT spot;
  spot.m_vPos[0] = 7.0f;
  spot.m_nKey = 1203;
  spot.m_byNode = 4;
  spot.m_byThirdCount = 2;
  spot.m_nFirstNumber = 51;
  ResetBattleSpot(&spot);
  EXPECT_EQ(spot.m_vPos[0], 0.0f);
  EXPECT_EQ(spot.m_vPos[3], 1.0f);
  EXPECT_EQ(spot.m_nKey, -1);
  EXPECT_EQ(spot.m_byNode, 128);
  EXPECT_EQ(spot.m_byThirdCount, 0);
  EXPECT_EQ(spot.m_nFirstNumber, -1);
}

}  // namespace

#include "ai/navigation/battle_spot_places.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/battle_spots.h"
#include "ai/battle_world.h"
#include "tests/battle/core/battle_block_fixture.h"

namespace {

// Area nodes 1 and 2 (walls, status 3) and node 3 (status 0) on cells of row z = 0;
// spots registered through the world's tables.
class BattleSpotPlacesTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    m_pWorld = std::make_unique<CBattleWorld>();
    for (uint32_t x = 0; x < 96; ++x) SetCell(x, 0, 128, 3, 0);
    SetCell(10, 0, 128, 1, 0);
    SetCell(11, 0, 128, 2, 0);
    m_pState->m_AreaNode[1].m_nStatus = 3;
    m_pState->m_AreaNode[2].m_nStatus = 3;
    m_pState->m_AreaNode[3].m_nStatus = 0;
  }
  S_BATTLE_SPOT_TABLES& Spots() { return m_pWorld->m_Spots; }
  std::span<const S_OFFICER_AI> Officers() { return m_pWorld->m_OfficerAi; }
  // Officer i active at the position doing the action.
  void Officer(uint32_t i, float fX, float fZ, int32_t nAction) {
    S_OFFICER_AI& officer = m_pWorld->m_OfficerAi[i];
    officer.m_dwFlags |= kOfficerAiActive;
    officer.m_vPos[0] = fX;
    officer.m_vPos[2] = fZ;
    officer.m_nAction = nAction;
  }
  // Route cost from node a to node b, as the published all-links row holds it (no
  // route search runs).
  void Route(uint32_t a, uint32_t b, uint16_t wCost) { m_pState->m_AreaNode[a].m_wRoute[3][b] = wCost; }

  std::unique_ptr<CBattleWorld> m_pWorld;
};

TEST_F(BattleSpotPlacesTest, KeysComeFromTheClampedCell) {
  const float vOff[4] = {120000.0f, 0.0f, -40.0f, 1.0f};  // beyond x = 95,999 and below z = 0
  const float vEdge[4] = {95100.0f, 0.0f, 900.0f, 1.0f};
  ASSERT_EQ(RegisterBattleSpot(&Spots(), vEdge, 0.5f, 3), 9500);
  EXPECT_EQ(RegisterBattleSpot(&Spots(), vOff, 1.0f, 9), 9500);
  const S_BATTLE_SPOT* pSpot = FindBattleSpotA(&Spots(), 9500);
  ASSERT_NE(pSpot, nullptr);
  EXPECT_EQ(pSpot->m_vPos[0], 95100.0f);
  EXPECT_EQ(pSpot->m_dwLastTouch, 3u);
}

TEST_F(BattleSpotPlacesTest, TableASpotIsFreed601FramesAfterItsLastTouch) {
  // Key 1200 counts on frames mod 60 = 0; the frames below are off it.
  const float vPos[4] = {12500.0f, 0.0f, 500.0f, 1.0f};
  ASSERT_EQ(RegisterBattleSpot(&Spots(), vPos, 0.0f, 1001), 1200);
  S_BATTLE_SPOT& spot = Spots().m_A[7];
  UpdateBattleSpotA(&spot, 1601, Officers());
  EXPECT_EQ(spot.m_byNode, 3) << "600 frames after registration";
  UpdateBattleSpotA(&spot, 1602, Officers());
  EXPECT_EQ(spot.m_byNode, kAiNoNode) << "601 frames after registration";
  // A place taken renews the spot.
  ASSERT_EQ(RegisterBattleSpot(&Spots(), vPos, 0.0f, 1001), 1200);
  TakeNextIndexA(&Spots().m_A[7], 1300);
  UpdateBattleSpotA(&Spots().m_A[7], 1602, Officers());
  EXPECT_EQ(Spots().m_A[7].m_byNode, 3);
  UpdateBattleSpotA(&Spots().m_A[7], 1901, Officers());
  EXPECT_EQ(Spots().m_A[7].m_byNode, kAiNoNode);
}

TEST_F(BattleSpotPlacesTest, TableASpotOnLevelGroundIsFreedOnItsFrame) {
  // No stage: terrain and collision ground are both 0, so nothing walls the spot.
  const float vPos[4] = {12500.0f, 0.0f, 500.0f, 1.0f};
  ASSERT_EQ(RegisterBattleSpot(&Spots(), vPos, 0.0f, 100), 1200);
  UpdateBattleSpotA(&Spots().m_A[7], 119, Officers());
  EXPECT_EQ(Spots().m_A[7].m_byNode, 3);
  UpdateBattleSpotA(&Spots().m_A[7], 120, Officers());
  EXPECT_EQ(Spots().m_A[7].m_byNode, kAiNoNode);
}

TEST_F(BattleSpotPlacesTest, TakingPlacesCountsUpAndEndsAtMinusOne) {
  S_BATTLE_SPOT spot;
  spot.m_byNode = 3;
  spot.m_dwFirstPlaces = 5;
  spot.m_nFirstNumber = 50;
  spot.m_dwSecondPlaces = 1;
  spot.m_nSecondNumber = 60;
  for (int32_t n = 50; n < 54; ++n) EXPECT_EQ(TakeNextIndexA(&spot, 7), n);
  EXPECT_EQ(TakeNextIndexA(&spot, 8), 54);
  EXPECT_EQ(spot.m_nFirstNumber, -1);
  EXPECT_EQ(spot.m_dwFirstPlaces, 0u);
  EXPECT_EQ(TakeNextIndexA(&spot, 9), -1);
  EXPECT_EQ(spot.m_dwLastTouch, 9u) << "a refused take still touches the spot";
  EXPECT_EQ(TakeNextIndexB(&spot, 10), 60);
  EXPECT_EQ(spot.m_nSecondNumber, -1);
  EXPECT_EQ(TakeNextIndexB(&spot, 11), -1);
}

TEST_F(BattleSpotPlacesTest, CountingAndRefillOnTheSpotsFrame) {
  const float vPos[4] = {20500.0f, 0.0f, 500.0f, 1.0f};
  ASSERT_EQ(RegisterBattleSpotB(&Spots(), vPos, 0.0f, 0), 2000);  // counts on frames mod 60 = 20
  S_BATTLE_SPOT& spot = Spots().m_B[7];
  Officer(0, 20500.0f, 1000.0f, 19);   // 500 away: counts
  Officer(1, 20500.0f, 1001.0f, 22);   // 501 away
  Officer(2, 20100.0f, 500.0f, 23);
  Officer(3, 20600.0f, 500.0f, 3);
  Officer(4, 20500.0f, 500.0f, 25);
  m_pWorld->m_OfficerAi[4].m_dwFlags = 0;  // inactive
  Officer(5, 20500.0f, 500.0f, 7);
  UpdateBattleSpotB(&spot, 19, Officers());
  EXPECT_EQ(spot.m_dwFirstPlaces, 0u) << "not its frame";
  UpdateBattleSpotB(&spot, 80, Officers());
  EXPECT_EQ(spot.m_byFirstCount, 1);
  EXPECT_EQ(spot.m_bySecondCount, 1);
  EXPECT_EQ(spot.m_byThirdCount, 1);
  EXPECT_EQ(spot.m_dwFirstPlaces, 5u);
  EXPECT_EQ(spot.m_nFirstNumber, 50);
  EXPECT_EQ(spot.m_dwSecondPlaces, 0u) << "someone holds the second place";
  // Five officers at the first actions keep the first offer as it was.
  for (uint32_t i = 10; i < 15; ++i) Officer(i, 20500.0f, 500.0f, 19);
  m_pWorld->m_OfficerAi[2].m_dwFlags = 0;
  spot.m_dwFirstPlaces = 2;
  UpdateBattleSpotB(&spot, 140, Officers());
  EXPECT_EQ(spot.m_byFirstCount, 6);
  EXPECT_EQ(spot.m_dwFirstPlaces, 2u);
  EXPECT_EQ(spot.m_dwSecondPlaces, 1u);
  EXPECT_EQ(spot.m_nSecondNumber, 60);
}

TEST_F(BattleSpotPlacesTest, TableBIsFreedWhenItAndThePointBehindItAreWalls) {
  // Facing +x (pi/2): the point behind lies 250 toward -x.
  const struct {
    float m_fX;
    bool m_bFreed;
  } kCases[] = {
      {11100.0f, true},   // node 2, behind in node 1: both walls
      {11300.0f, true},   // node 2, behind in node 2
      {10100.0f, false},  // node 1, behind in node 3
      {12100.0f, false},  // node 3, behind in node 2
  };
  for (const auto& c : kCases) {
    ResetBattleSpotTables(&Spots());
    const float vPos[4] = {c.m_fX, 0.0f, 500.0f, 1.0f};
    const int32_t nKey = RegisterBattleSpotB(&Spots(), vPos, 1.5707964f, 0);
    ASSERT_GE(nKey, 0);
    S_BATTLE_SPOT& spot = Spots().m_B[7];
    // B spots never expire: frame 6,000 on the key's frame of the second.
    UpdateBattleSpotB(&spot, 6000 + static_cast<uint32_t>(nKey % 60), Officers());
    EXPECT_EQ(spot.m_byNode >= kAiNoNode, c.m_bFreed) << c.m_fX;
  }
}

TEST_F(BattleSpotPlacesTest, PickNearestSpotByRouteKeepsLoweringTheBestRoute) {
  const float vP[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  auto Put = [&](uint32_t i, uint8_t byNode, float fX, int32_t nKey) {
    S_BATTLE_SPOT& spot = Spots().m_B[i];
    spot.m_byNode = byNode;
    spot.m_vPos[0] = fX;
    spot.m_nKey = nKey;
  };
  // Spot 1 at route 10 and 100 from p; spot 2 at route 5 and 200 from p: spot 1.
  Put(1, 11, 100.0f, 111);
  Put(2, 12, 200.0f, 222);
  Route(20, 11, 10);
  Route(20, 12, 5);
  EXPECT_EQ(PickNearestSpotByRoute(Spots(), 20, vP), 111);
  // Equal routes: the later spot only when it is nearer.
  Route(20, 12, 10);
  EXPECT_EQ(PickNearestSpotByRoute(Spots(), 20, vP), 111);
  Spots().m_B[2].m_vPos[0] = 50.0f;
  EXPECT_EQ(PickNearestSpotByRoute(Spots(), 20, vP), 222);
  // Unreached spots never count; none at all gives -1.
  Route(20, 12, 65535);
  Route(20, 11, 65535);
  EXPECT_EQ(PickNearestSpotByRoute(Spots(), 20, vP), -1);
}

TEST_F(BattleSpotPlacesTest, SpotInNodeWithinRadius) {
  const float vPos[4] = {20500.0f, 0.0f, 500.0f, 1.0f};
  ASSERT_EQ(RegisterBattleSpotB(&Spots(), vPos, 0.0f, 0), 2000);
  const float vNear[4] = {20500.0f, 0.0f, 900.0f, 1.0f};
  EXPECT_EQ(FindSpotInNodeWithinRadius(Spots(), 3, vNear, 400.0f), 2000);
  EXPECT_EQ(FindSpotInNodeWithinRadius(Spots(), 3, vNear, 399.0f), -1);
  EXPECT_EQ(FindSpotInNodeWithinRadius(Spots(), 2, vNear, 400.0f), -1);
}

TEST_F(BattleSpotPlacesTest, RoutedPointAhead) {
  const float vPos[4] = {12500.0f, 0.0f, 500.0f, 1.0f};
  ASSERT_EQ(RegisterBattleSpotB(&Spots(), vPos, 1.5707964f, 0), 1200);
  float vOut[4] = {};
  GetRoutedPointAhead(m_pWorld->m_NavMap, Spots().m_B[7], vOut);
  EXPECT_NEAR(vOut[0], 13300.0f, 0.01f) << "800 ahead lies free in the spot's node";
  EXPECT_NEAR(vOut[2], 500.0f, 0.01f);
  // Facing -x, 800 ahead is wall node 2: the path point is the centre of the first
  // free navigation cell around the centre of node 3's nearest area cell (12, 0).
  Spots().m_B[7].m_fFacing = -1.5707964f;
  GetRoutedPointAhead(m_pWorld->m_NavMap, Spots().m_B[7], vOut);
  EXPECT_NEAR(vOut[0], 12625.0f, 0.01f);
  EXPECT_NEAR(vOut[2], 625.0f, 0.01f);
  // No path into a node without cells: the point ahead itself.
  Spots().m_B[7].m_byNode = 9;
  GetRoutedPointAhead(m_pWorld->m_NavMap, Spots().m_B[7], vOut);
  EXPECT_NEAR(vOut[0], 11700.0f, 0.01f);
}

}  // namespace

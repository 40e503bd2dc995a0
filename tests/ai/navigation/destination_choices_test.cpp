#include "ai/navigation/destination_choices.h"

#include <gtest/gtest.h>

#include "ai/route/route_walks.h"
#include "battle/troops/player_info.h"
#include "tests/ai/route/destination_fixture.h"

namespace {

using ai_test::DestinationTest;

TEST_F(DestinationTest, ClosedGatesByRadius) {
  S_BASE& base = m_pState->m_Base[2];
  base.m_Post[0].m_dwState = 1;
  At(base.m_Post[0].m_vPos, 10500.0f, 12000.0f);
  base.m_Post[1].m_dwState = 1;
  At(base.m_Post[1].m_vPos, 10501.0f, 12000.0f);
  base.m_Post[2].m_dwState = 2;  // open
  At(base.m_Post[2].m_vPos, 10600.0f, 12000.0f);
  const struct {
    uint32_t m_dwNode;
    uint32_t m_dwSide;
    float m_fX;
    float m_fRadius;
    int32_t m_nKey;
  } kCases[] = {
      {8, 0, 10500.0f, 0.0f, 2 * 256 + 0},  // a gate standing on the position
      {8, 0, 10500.5f, 0.0f, -1},           // half a unit off both gates
      {8, 0, 10500.5f, 0.5f, 2 * 256 + 0},  // equals: the first gate
      {8, 0, 10501.0f, 0.0f, 2 * 256 + 1},
      {8, 0, 10600.0f, 0.0f, -1},           // an open gate is no closed gate
      {8, 1, 10500.0f, 5.0f, -1},           // side 1's own base
      {2, 0, 10500.0f, 5.0f, -1},           // node 2 has no link to node 8
      {1, 0, 10500.0f, 5.0f, -1},           // node 1's own base (base 1) wins and has no gate
  };
  for (const auto& c : kCases) {
    float vPos[4];
    At(vPos, c.m_fX, 12000.0f);
    EXPECT_EQ(FindNearestClosedGate(c.m_dwNode, c.m_dwSide, vPos, c.m_fRadius), c.m_nKey)
        << "node " << c.m_dwNode << " side " << c.m_dwSide << " x " << c.m_fX << " r " << c.m_fRadius;
  }
}

TEST_F(DestinationTest, ABaseAtTheAskingNodeWinsOverANearerOne) {
  float vNearBase2[4];
  At(vNearBase2, 10500.0f, 12500.0f);
  EXPECT_EQ(FindHostileBaseForGate(0, vNearBase2, 1), 1u);
  EXPECT_EQ(FindHostileBaseForGate(0, vNearBase2, 8), 2u);
  m_pState->m_Base[1].m_dwKind = 2;  // out of play
  EXPECT_EQ(FindHostileBaseForGate(0, vNearBase2, 1), 2u) << "linked from node 1 by an open link";
  EXPECT_EQ(FindHostileBaseForGate(1, vNearBase2, 1), 20u) << "base 2 is side 1's own";

  m_pState->m_Base[1].m_dwKind = 0;
  // Base 1 comes first in index order, yet base 2 at the asking node 8 wins.
  const struct {
    uint32_t m_dwNode;
    uint32_t m_dwBase;
  } kByRoute[] = {{1, 1}, {8, 2}, {4, 1}, {128, 1}};
  for (const auto& c : kByRoute) EXPECT_EQ(FindNearestBaseByRoute(c.m_dwNode), c.m_dwBase) << c.m_dwNode;
}

TEST_F(DestinationTest, FriendlyBases) {
  // Base 2 (side 1) has no gateway entry; give it entry 1 for the nearest friendly base.
  EXPECT_EQ(FindNearestFriendlyBase(1, 1), 20u);
  m_pState->m_Base[2].m_dwPlaceSlot = 1;
  EXPECT_EQ(FindNearestFriendlyBase(1, 1), 2u);
  EXPECT_EQ(FindNearestFriendlyBase(1, 0), 20u);
  // Near node 1 by link; a side that fights side 1 never counts it friendly.
  EXPECT_EQ(FindFriendlyBaseNearNode(1, 1), 2u);
  EXPECT_EQ(FindFriendlyBaseNearNode(0, 1), 20u);
  EXPECT_EQ(FindFriendlyBaseNearNode(2, 1), 2u) << "side 2 fights nobody";
  EXPECT_EQ(FindFriendlyBaseNearNode(1, 6), 20u) << "node 6 is out of reach";
  m_pState->m_Base[2].m_byFlag = 0;
  EXPECT_EQ(FindFriendlyBaseNearNode(1, 1), 20u) << "not usable";
}

TEST_F(DestinationTest, SideBaseNearestThePlayers) {
  CPlayerInfo& info = GetPlayerInfo();
  info.m_dwPlayerCount = 2;
  info.m_Player[0].m_nTroop = 80;  // none
  info.m_Player[1].m_nTroop = 4;
  m_pWorld->m_TroopAi[4].m_byNode = 3;
  Base(1, 1);
  EXPECT_EQ(FindSideBaseNearestPlayers(m_pWorld->m_TroopAi, 1), 1u);
  m_pWorld->m_TroopAi[4].m_byNode = 8;
  EXPECT_EQ(FindSideBaseNearestPlayers(m_pWorld->m_TroopAi, 1), 2u);
  info.m_Player[1].m_nTroop = 80;
  EXPECT_EQ(FindSideBaseNearestPlayers(m_pWorld->m_TroopAi, 1), 20u) << "no player stands anywhere";
}

TEST_F(DestinationTest, AClearRouteGatewayBeatsANearerBlockedOne) {
  float vPos[4];
  At(vPos, 1.0f, 2.0f);
  float vOut[4];
  uint32_t dwNode = 0;
  ASSERT_LT(AllCost(1, 7), AllCost(1, 4));
  ASSERT_TRUE(RouteMeetsBlock(1, 7));
  ASSERT_TRUE(FindNearestAnyGatewayNode(1, vPos, vOut, &dwNode));
  EXPECT_EQ(dwNode, 4u);
  EXPECT_EQ(vOut[0], 16500.0f);
  ASSERT_TRUE(FindNearestGatewayNode(m_pWorld->m_SideAi, 1, 0, vPos, vOut, &dwNode));
  EXPECT_EQ(dwNode, 4u);
  // Only the blocked entry left: it is taken.
  m_pState->m_BaseSlot[1].m_byNode = 128;
  ASSERT_TRUE(FindNearestAnyGatewayNode(1, vPos, vOut, &dwNode));
  EXPECT_EQ(dwNode, 7u);
  // An entry whose base is another side's is not open; none left gives a and the position.
  m_pState->m_BaseSlot[0].m_byBase = 2;
  EXPECT_FALSE(IsGateNodeOpenFor(0, 0));
  EXPECT_TRUE(IsGateNodeOpenFor(0, 1));
  EXPECT_FALSE(FindNearestGatewayNode(m_pWorld->m_SideAi, 1, 0, vPos, vOut, &dwNode));
  EXPECT_EQ(dwNode, 1u);
  EXPECT_EQ(vOut[0], 1.0f);
  m_pState->m_Base[2].m_dwKind = 1;  // captured: open for nobody
  EXPECT_FALSE(IsGateNodeOpenFor(0, 1));
}

TEST_F(DestinationTest, UnreachedCostsStillCompeteAndLoseOnlyToReachableOnes) {
  float vPos[4];
  At(vPos, 5.0f, 5.0f);
  float vOut[4];
  uint32_t dwNode = 0;
  ASSERT_EQ(AllCost(1, 6), 65535u);
  ASSERT_TRUE(FindNearestStatus1Node(1, vPos, vOut, &dwNode));
  EXPECT_EQ(dwNode, 3u) << "node 3 reached beats node 6 unreached";
  m_pState->m_AreaNode[3].m_nStatus = 0;
  ASSERT_TRUE(FindNearestStatus1Node(1, vPos, vOut, &dwNode));
  EXPECT_EQ(dwNode, 6u) << "unreached, still the only one";
  EXPECT_EQ(vOut[0], 30500.0f);
  m_pState->m_AreaNode[6].m_nStatus = 0;
  EXPECT_FALSE(FindNearestStatus1Node(1, vPos, vOut, &dwNode));
  EXPECT_EQ(dwNode, 1u);
  EXPECT_EQ(vOut[0], 5.0f);
}

TEST_F(DestinationTest, AreaNodeSearches) {
  float vOut[4];
  uint32_t dwNode = 0;
  m_pState->m_AreaNode[2].m_nStatus = 3;
  m_Search.BuildAll();
  ASSERT_TRUE(FindClosestNodeNotStatus3Or4(2, vOut, &dwNode));
  EXPECT_EQ(dwNode, 1u) << "first of the equal neighbours 1 and 3";
  // Node 4 and node 7 hold gateway entries; from the far side node 5 is nearest.
  ASSERT_TRUE(FindNearestPlainNode(5, vOut, &dwNode));
  EXPECT_EQ(dwNode, 5u);
  ASSERT_TRUE(FindNearestPlainNode(4, vOut, &dwNode));
  EXPECT_EQ(dwNode, 3u);
  float vPos[4];
  At(vPos, 29000.0f, 29000.0f);
  ASSERT_TRUE(FindNearestAreaNodePoint(vPos, vOut));
  EXPECT_EQ(vOut[0], 30500.0f);
}

class CensusSpotTest : public DestinationTest {
 protected:
  // Census record i watches the node for side s's base (3: none).
  void Spot(uint32_t i, uint8_t byNode, uint8_t bySide) {
    m_pWorld->m_Census[i].m_byNode = byNode;
    m_pWorld->m_Census[i].m_byBaseSide = bySide;
  }
  CensusRecords Census() const { return m_pWorld->m_Census; }
};

TEST_F(CensusSpotTest, CapturableSpots) {
  Spot(30, 4, 3);
  Spot(31, 3, 1);
  Spot(32, 2, 0);  // side 0's own: no target for side 0
  const struct {
    uint32_t m_dwSide;
    uint32_t m_dwNode;
    uint32_t m_dwSpot;
  } kCases[] = {{0, 1, 31}, {0, 4, 30}, {0, 5, 30}, {1, 1, 32}, {1, 3, 30}};
  for (const auto& c : kCases) {
    EXPECT_EQ(FindNearestCapturableSpot(Census(), c.m_dwSide, c.m_dwNode), c.m_dwSpot)
        << "side " << c.m_dwSide << " node " << c.m_dwNode;
  }
  // Spot 31 taken as a heading by side 0's troops: the unmarked one, farther, first.
  m_pWorld->m_Census[31].m_byHeading[0] = 1;
  EXPECT_EQ(FindNearestCapturableSpot(Census(), 0, 1), 30u);
  EXPECT_EQ(FindNearestCapturableSpot(Census(), 0, 3), 31u) << "a spot at the node is taken at once";
  m_pWorld->m_Census[30].m_byHeading[0] = 2;
  EXPECT_EQ(FindNearestCapturableSpot(Census(), 0, 1), 31u) << "all marked: the nearest";
}

TEST_F(CensusSpotTest, SpotsOnTheWayAndStagingSpots) {
  Spot(40, 3, 3);
  Spot(41, 8, 3);  // off the way from 1 to 4
  EXPECT_EQ(FindNextSpotTowardNode(Census(), 0, 1, 4, false), 40u);
  EXPECT_EQ(FindNextSpotTowardNode(Census(), 0, 1, 4, true), 40u);
  EXPECT_EQ(FindNextSpotTowardNode(Census(), 0, 2, 2, false), 100u) << "a = b: no way, no spot";
  EXPECT_EQ(FindNextSpotTowardNode(Census(), 0, 4, 4, true), 100u);
  EXPECT_EQ(FindNextSpotTowardNode(Census(), 0, 1, 2, false), 100u) << "3 lies beyond 2";

  Spot(42, 5, 3);
  EXPECT_EQ(FindStagingSpot(Census(), 1, 42), 40u) << "node 3 lies between 1 and 5; node 8 does not";
  EXPECT_EQ(FindStagingSpot(Census(), 1, 41), 100u);
  EXPECT_EQ(FindStagingSpot(Census(), 1, 100), 100u);
  EXPECT_EQ(FindStagingSpot(Census(), 1, 7), 100u) << "a record that watches no node";
}

TEST_F(CensusSpotTest, ContestedSpotsAndHostileSidesInANode) {
  Spot(50, 3, 3);
  S_AREA_PRESENCE& record = m_pWorld->m_Census[50];
  record.m_byPresent[0] = 1;
  EXPECT_EQ(FindContestedSpot(Census(), 3, 0), 100u) << "no enemy there";
  record.m_byPresent[1] = 1;
  EXPECT_EQ(FindContestedSpot(Census(), 3, 0), 50u);
  EXPECT_EQ(FindContestedSpot(Census(), 2, 0), 50u) << "within 1,500 with one troop there";
  record.m_byPresent[0] = 2;
  EXPECT_EQ(FindContestedSpot(Census(), 2, 0), 100u) << "two troops there already";
  EXPECT_EQ(FindContestedSpot(Census(), 3, 0), 50u);

  Map().GetHash().MarkSideNear(3, 1);
  EXPECT_TRUE(IsHostileSideInNode(Map(), 0, 3));
  EXPECT_FALSE(IsHostileSideInNode(Map(), 1, 3));
  EXPECT_FALSE(IsHostileSideInNode(Map(), 0, 4));
}

TEST_F(DestinationTest, AssaultOriginIsARandomHostileTroopAtMidRange) {
  // Base 2 (side 1) at node 8, centre (10500, 12500).
  auto Troop = [&](uint32_t t, uint32_t dwSide, float fX) {
    m_pState->m_Troop[t].m_dwSide = dwSide;
    S_TROOP_AI& record = m_pWorld->m_TroopAi[t];
    record.m_dwFlags |= kTroopAiActive;
    At(record.m_vPos, fX, 12500.0f);
    record.m_vPos[1] = 777.0f;
  };
  Troop(0, 0, 10500.0f + 4999.0f);  // too near
  Troop(1, 0, 10500.0f + 10001.0f);  // too far
  Troop(2, 1, 10500.0f + 6000.0f);   // the base's own side
  Troop(40, 0, 10500.0f + 6000.0f);  // not an officer troop
  float vOut[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  EXPECT_FALSE(PickAssaultOriginTroop(m_pWorld->m_TroopAi, 2, vOut));
  EXPECT_EQ(vOut[0], -1.0f);
  Troop(3, 0, 10500.0f + 5000.0f);
  const uint32_t dwSeed = GetRandomSeed();
  ASSERT_TRUE(PickAssaultOriginTroop(m_pWorld->m_TroopAi, 2, vOut));
  EXPECT_EQ(GetRandomSeed(), dwSeed) << "one candidate: no draw";
  EXPECT_EQ(vOut[0], 15500.0f);
  EXPECT_EQ(vOut[1], 0.0f) << "the top surface (no stage: 0)";
  Troop(4, 0, 10500.0f - 10000.0f);
  m_pState->m_Troop[3].m_wFlags |= S_TROOP::kFlagHalted;
  Troop(5, 0, 10500.0f);
  m_pWorld->m_TroopAi[5].m_vPos[2] = 12500.0f + 7000.0f;
  SetRandomSeed(1);
  const uint32_t dwPick = (1u * 1103515245u + 12345u) >> 16 & 0xffffu;
  ASSERT_TRUE(PickAssaultOriginTroop(m_pWorld->m_TroopAi, 2, vOut));
  EXPECT_EQ(vOut[0], dwPick % 2 == 0 ? 500.0f : 10500.0f);
}

}  // namespace

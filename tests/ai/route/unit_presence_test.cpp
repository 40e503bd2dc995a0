/*
 * Checks how the spatial hash records who is where: unit counts per area cell, a mask of the sides
 * near each node, and a list of tracked units. Tests write units, troops and officers straight
 * into the world's tables, run one update, and read the hash back. Sides and routes come from the
 * battle state, so both have to be set before the update. The last test reaches the same updates
 * through the map's own frame call.
 */
#include "ai/route/unit_presence.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "ai/battle_world.h"
#include "ai/route/route_search.h"
#include "battle/troops/player_info.h"
#include "tests/battle/core/battle_block_fixture.h"

namespace {

class UnitPresenceTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    m_pWorld = std::make_unique<CBattleWorld>();
    CPlayerInfo& players = GetPlayerInfo();
    // The player info outlives the test, so both unit numbers are kept here and put back in
    // TearDown.
    m_anSavedUnit[0] = players.m_Player[0].m_nUnit;
    m_anSavedUnit[1] = players.m_Player[1].m_nUnit;
    // 300 is above every unit number placed below, so no unit is left out as a player's until a
    // test asks for it.
    players.m_Player[0].m_nUnit = 300;
    players.m_Player[1].m_nUnit = 300;
    // No routes: only a node itself, or a row set by a test, is within reach.
    for (S_AREA_NODE& node : m_pState->m_AreaNode) {
      node.m_nStatus = 0;
      for (auto& row : node.m_wRoute)
        for (uint16_t& w : row) w = kRouteUnreached;
    }
    // A unit points at its troop's AI entry, and the number there ties that entry to the troop
    // record holding the side.
    for (uint32_t t = 0; t < kTroopCount; ++t) m_pWorld->m_TroopAi[t].m_dwTroop = t;
  }
  void TearDown() override {
    GetPlayerInfo().m_Player[0].m_nUnit = m_anSavedUnit[0];
    GetPlayerInfo().m_Player[1].m_nUnit = m_anSavedUnit[1];
    BattleBlockTest::TearDown();
  }
  COfficerSpatialHash& Hash() { return m_pWorld->m_NavMap.GetHash(); }
  // Unit u active at (x, z) in node, of troop t.
  S_UNIT_AI& Unit(uint32_t dwUnit, float fX, float fZ, uint8_t byNode = 128, uint32_t dwTroop = 0) {
    // Height is left untouched. The returned reference lets a test move or deactivate the unit
    // later.
    S_UNIT_AI& unit = m_pWorld->m_UnitAi[dwUnit];
    unit.m_dwFlags = kUnitAiActive;
    unit.m_vPos[0] = fX;
    unit.m_vPos[2] = fZ;
    unit.m_byNode = byNode;
    unit.m_pTroopAi = &m_pWorld->m_TroopAi[dwTroop];
    return unit;
  }

  std::unique_ptr<CBattleWorld> m_pWorld;
  int32_t m_anSavedUnit[2] = {};
};

TEST_F(UnitPresenceTest, CountsStopAt255AndLeaveOutThePlayersUnits) {
  // 270 units in one cell must read 255; a byte that wrapped would show 270 - 256 = 14.
  for (uint32_t u = 0; u < 270; ++u) Unit(u, 1500.0f, 2500.0f);
  Unit(280, 5500.0f, 500.0f);
  Unit(281, 5500.0f, 500.0f);
  Unit(282, 5500.0f, 500.0f).m_dwFlags = 0;  // inactive
  // Of the three units in cell (5, 0), 281 is now a player's and 282 is inactive, which leaves
  // only 280.
  GetPlayerInfo().m_Player[1].m_nUnit = 281;
  CountUnitsPerAreaCell(Hash(), m_pWorld->m_UnitAi);
  EXPECT_EQ(Hash().GetUnitCount({1, 2}), 255);
  EXPECT_EQ(Hash().GetUnitCount({5, 0}), 1);
  // A second count starts from zero.
  m_pWorld->m_UnitAi[280].m_dwFlags = 0;
  CountUnitsPerAreaCell(Hash(), m_pWorld->m_UnitAi);
  EXPECT_EQ(Hash().GetUnitCount({5, 0}), 0);
}

// A unit's side bit follows it from node to node; a troop heading for a base (movement
// state 9) marks nothing; officers mark by their entry's side.
TEST_F(UnitPresenceTest, SideMasksFollowAMovedUnit) {
  m_pState->m_Troop[4].m_dwSide = 1;
  m_pState->m_Troop[5].m_dwSide = 2;
  m_pState->m_Troop[6].m_dwSide = 3;  // no side: a shift past the mask
  S_UNIT_AI& mover = Unit(10, 0.0f, 0.0f, 20, 4);
  Unit(11, 0.0f, 0.0f, 40, 6);
  S_UNIT_AI& away = Unit(12, 0.0f, 0.0f, 20, 5);
  m_pWorld->m_TroopAi[5].m_dwMoveState = kTroopMoveToBase;

  // Each call rebuilds the mask of the one node it is given. Node 20 gets bit 1 from unit 10 and
  // nothing from unit 12, whose troop is heading for a base.
  UpdateSidesNear(Hash(), 20, m_pWorld->m_UnitAi, m_pWorld->m_OfficerAi);
  UpdateSidesNear(Hash(), 30, m_pWorld->m_UnitAi, m_pWorld->m_OfficerAi);
  UpdateSidesNear(Hash(), 40, m_pWorld->m_UnitAi, m_pWorld->m_OfficerAi);
  EXPECT_EQ(Hash().GetSidesNear(20), 1u << 1);
  EXPECT_EQ(Hash().GetSidesNear(30), 0u);
  EXPECT_EQ(Hash().GetSidesNear(40), 0u);

  mover.m_byNode = 30;
  m_pWorld->m_TroopAi[5].m_dwMoveState = 0;
  // A move affects two nodes, so both are refreshed: node 20 loses bit 1 and gains bit 2 from unit
  // 12, while node 30 gains bit 1.
  UpdateSidesNear(Hash(), 20, m_pWorld->m_UnitAi, m_pWorld->m_OfficerAi);
  UpdateSidesNear(Hash(), 30, m_pWorld->m_UnitAi, m_pWorld->m_OfficerAi);
  EXPECT_EQ(Hash().GetSidesNear(20), 1u << 2);
  EXPECT_EQ(Hash().GetSidesNear(30), 1u << 1);

  // Reach over a route shorter than 1500.
  away.m_byNode = 50;
  // The route is read from the unit's node toward the asked node, so unit 12 in node 50 still
  // counts for node 20.
  m_pState->m_AreaNode[50].m_wRoute[kRouteRowPublishedOpen][20] = 1499;
  m_pWorld->m_OfficerAi[3].m_dwFlags = kOfficerAiActive;
  m_pWorld->m_OfficerAi[3].m_nAreaId = 20;
  m_pState->m_OfficerEntry[3].m_dwSide = 0;
  UpdateSidesNear(Hash(), 20, m_pWorld->m_UnitAi, m_pWorld->m_OfficerAi);
  EXPECT_EQ(Hash().GetSidesNear(20), (1u << 2) | (1u << 0));

  // A node out of use keeps its mask.
  m_pState->m_AreaNode[20].m_nStatus = 6;
  // Back in node 20, side 1 would turn the mask from 5 into 7; it stays 5 because the node is
  // skipped.
  mover.m_byNode = 20;
  UpdateSidesNear(Hash(), 20, m_pWorld->m_UnitAi, m_pWorld->m_OfficerAi);
  EXPECT_EQ(Hash().GetSidesNear(20), (1u << 2) | (1u << 0));
}

TEST_F(UnitPresenceTest, TrackedUnitsNearAndPruned) {
  const float vPos[4] = {1000.0f, 0.0f, 1000.0f, 1.0f};
  // An empty list gives the largest float, which no distance limit can accept.
  EXPECT_EQ(GetNearestTrackedUnitDistance(Hash(), m_pWorld->m_UnitAi, vPos, 300), std::numeric_limits<float>::max());
  EXPECT_FALSE(IsTrackedUnitNear(Hash(), m_pWorld->m_UnitAi, vPos, 300));
  // The three units stand 900, 1000 and 1001 from the probe point, on both sides of the limit of
  // 1000.
  Unit(8, 1000.0f, 1900.0f);
  Unit(9, 1000.0f, 2000.0f);
  Unit(10, 1000.0f, 2001.0f);
  // Added with the farthest first, so the nearest has to be searched for and the slot order can be
  // checked after pruning.
  for (const uint32_t u : {10u, 8u, 9u}) Hash().AddTrackedUnit(u);
  EXPECT_FLOAT_EQ(GetNearestTrackedUnitDistance(Hash(), m_pWorld->m_UnitAi, vPos, 300), 900.0f);
  EXPECT_TRUE(IsTrackedUnitNear(Hash(), m_pWorld->m_UnitAi, vPos, 300));
  // The last argument names a unit to ignore; without unit 8, unit 9 decides, and the limit itself
  // counts as near.
  EXPECT_TRUE(IsTrackedUnitNear(Hash(), m_pWorld->m_UnitAi, vPos, 8)) << "unit 9 at exactly 1000";
  m_pWorld->m_UnitAi[9].m_dwFlags = 0;
  PruneTrackedUnits(Hash(), m_pWorld->m_UnitAi);
  EXPECT_EQ(Hash().GetTrackedUnit(0), 10);
  EXPECT_EQ(Hash().GetTrackedUnit(1), 8);
  EXPECT_EQ(Hash().GetTrackedUnit(2), COfficerSpatialHash::kTrackedNone);
  EXPECT_FALSE(IsTrackedUnitNear(Hash(), m_pWorld->m_UnitAi, vPos, 8)) << "unit 10 at 1001";
}

// The map's frame drives the counts once a second and one node's mask every frame.
TEST_F(UnitPresenceTest, MapRefreshesOnItsPhases) {
  m_pState->m_Troop[0].m_dwSide = 0;
  Unit(1, 1500.0f, 2500.0f, 5, 0);
  m_pWorld->m_NavMap.UpdateOnceASecond(61, m_pWorld->m_UnitAi, m_pWorld->m_OfficerAi);
  EXPECT_EQ(Hash().GetUnitCount({1, 2}), 0) << "not on a second";
  EXPECT_EQ(Hash().GetSidesNear(61), 0u);
  // Frame 61 refreshes node 61, so the unit shows up there only once it stands in that node.
  m_pWorld->m_UnitAi[1].m_byNode = 61;
  m_pWorld->m_NavMap.UpdateOnceASecond(61, m_pWorld->m_UnitAi, m_pWorld->m_OfficerAi);
  EXPECT_EQ(Hash().GetSidesNear(61), 1u);
  // Frame 120 falls on a whole second, so the cell count that was still 0 at frame 61 is now
  // taken.
  m_pWorld->m_NavMap.UpdateOnceASecond(120, m_pWorld->m_UnitAi, m_pWorld->m_OfficerAi);
  EXPECT_EQ(Hash().GetUnitCount({1, 2}), 1);
}

}  // namespace

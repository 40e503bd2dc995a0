// The unit tests and engagement rules: the leashes by distance, the guarding unit's
// route test, gateway cells, the abstract-against-abstract rule and hostility by the
// side word, over units placed in a battle-state block.
#include "ai/unit/unit_engagement.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/ai/ai_units_fixture.h"

namespace {

using ai_test::AiUnitsTest;

// Job 1: byte 10 set (long reach); job 2: byte 9 set (immobile); job 3: moves.
constexpr uint32_t kJobLongReach = 1;
constexpr uint32_t kJobImmobile = 2;
constexpr uint32_t kJobWalker = 3;

class UnitEngagementTest : public AiUnitsTest {
 protected:
  void SetUp() override {
    AiUnitsTest::SetUp();
    JobFileRecord longReach{}, immobile{}, walker{};
    longReach[0] = immobile[0] = walker[0] = 1;
    longReach[4] = 1, longReach[7] = 10;
    immobile[3] = 1, immobile[7] = 10;
    walker[7] = 10;
    WriteJobs({{kJobLongReach, longReach}, {kJobImmobile, immobile}, {kJobWalker, walker}});
    SetHostile(0, 1);
    SetHostile(1, 0);
    // Troop 0 (side 0) with unit 10, troop 1 (side 1) with unit 20, both in node 1
    // (status 0, its own route cost 0).
    m_pState->m_AreaNode[1].m_nStatus = 0;
    SetRouteCost(1, 1, 0);
    PlaceTroop(0, 0, 1, 0.0f, 0.0f);
    PlaceTroop(1, 1, 1, 0.0f, 0.0f);
    m_pU = &PlaceUnit(10, 0, 1, 10000.0f, 10000.0f);
    m_pC = &PlaceUnit(20, 1, 1, 10000.0f, 10000.0f);
    m_pState->m_Unit[10].m_dwJob = kJobWalker;
    m_pState->m_Unit[20].m_dwJob = kJobWalker;
  }
  void MoveCandidate(float fX, float fZ) { m_pC->m_vPos[0] = fX, m_pC->m_vPos[2] = fZ; }
  bool Engage() { return CanUnitEngage(World().m_TroopAi, m_pU, m_pC); }

  S_UNIT_AI* m_pU = nullptr;
  S_UNIT_AI* m_pC = nullptr;
};

TEST_F(UnitEngagementTest, TheCurrentTargetKeepsTwoThousandMoreLeash) {
  struct Case {
    const char* name;
    bool bHolding;     // tactical kind 5: the post leash
    uint32_t dwJob;
    bool bTarget;      // the candidate is the unit's current target
    float fDistance;   // from the unit (self leash) or from its post (post leash)
    bool bEngages;
  };
  const Case cases[] = {
      {"self, new, 6000", false, kJobWalker, false, 6000.0f, true},
      {"self, new, 6001", false, kJobWalker, false, 6001.0f, false},
      {"self, target, 8000", false, kJobWalker, true, 8000.0f, true},
      {"self, target, 8001", false, kJobWalker, true, 8001.0f, false},
      {"post, new, 4000", true, kJobWalker, false, 4000.0f, true},
      {"post, new, 4001", true, kJobWalker, false, 4001.0f, false},
      {"post, target, 6000", true, kJobWalker, true, 6000.0f, true},
      {"post, target, 6001", true, kJobWalker, true, 6001.0f, false},
      {"post, long reach, new, 6000", true, kJobLongReach, false, 6000.0f, true},
      {"post, long reach, new, 6001", true, kJobLongReach, false, 6001.0f, false},
      {"post, long reach, target, 8000", true, kJobLongReach, true, 8000.0f, true},
      {"post, long reach, target, 8001", true, kJobLongReach, true, 8001.0f, false},
  };
  // The post lies 3000 off the unit, so the post leash is measured from the post.
  m_pU->m_vPost[0] = 13000.0f, m_pU->m_vPost[2] = 10000.0f;
  for (const Case& c : cases) {
    m_pState->m_Unit[10].m_dwJob = c.dwJob;
    World().m_TroopAi[0].m_dwTacticalOrder = c.bHolding ? 5 : 0;
    m_pU->m_pTarget = c.bTarget ? m_pC : nullptr;
    const float fFromX = c.bHolding ? m_pU->m_vPost[0] : m_pU->m_vPos[0];
    MoveCandidate(fFromX, 10000.0f + c.fDistance);
    EXPECT_EQ(Engage(), c.bEngages) << c.name;
    EXPECT_EQ(CanUnitEngageCandidate(World().m_TroopAi, m_pU, m_pC), c.bEngages) << c.name;
  }
}

TEST_F(UnitEngagementTest, AGuardingUnitRefusesCandidatesFartherFromItsPostByRoute) {
  // Post in node 3; the unit in node 1 (cost 500 to the post). Nodes 1 and 2 linked
  // by an open link, both close.
  for (uint8_t n : {1, 2}) m_pState->m_AreaNode[n].m_nStatus = 0;
  m_pState->m_AreaNode[1].m_Link[0] = {2, 2, 2};
  m_pState->m_AreaNode[2].m_Link[0] = {1, 2, 2};
  SetRouteCost(1, 3, 500);
  SetRouteCost(1, 2, 100);
  m_pU->m_byPostNode = 3;
  m_pU->m_dwFlags |= kUnitAiGuarding;
  World().m_TroopAi[0].m_dwTacticalOrder = 5;
  m_pC->m_byNode = 2;
  MoveCandidate(10000.0f, 12000.0f);
  SetRouteCost(2, 3, 501);
  EXPECT_FALSE(Engage()) << "one route unit farther from the post";
  SetRouteCost(2, 3, 500);
  EXPECT_TRUE(Engage()) << "as far as the unit";
  MoveCandidate(10000.0f, 14001.0f);
  EXPECT_FALSE(Engage()) << "the guard leash is 4000 from the unit";
  // Without the guarding flag the post leash (4000 around the post) applies.
  m_pU->m_dwFlags &= ~kUnitAiGuarding;
  m_pU->m_vPost[0] = 10000.0f, m_pU->m_vPost[2] = 14000.0f;
  SetRouteCost(2, 3, 9000);
  EXPECT_TRUE(Engage());
}

TEST_F(UnitEngagementTest, AUnitInAGatewayCellOfItsNodeNeitherSeeksNorIsTargeted) {
  S_AREA_CELL& cell = SetCell(10, 10, 128, 1, 0);
  EXPECT_TRUE(CanUnitSeekTarget(m_pU));
  EXPECT_TRUE(IsUnitTargetable(m_pC));
  cell.m_byBaseSlot = 4;
  EXPECT_TRUE(IsUnitInGatewayCell(m_pU));
  EXPECT_FALSE(CanUnitSeekTarget(m_pU));
  EXPECT_FALSE(IsUnitTargetable(m_pC));
  EXPECT_FALSE(Engage());
  EXPECT_FALSE(CanUnitEngageCandidate(World().m_TroopAi, m_pU, m_pC));
  // The cell's main node is another node: the unit only stands beside the gateway.
  cell.m_byDefaultNode = 2;
  EXPECT_TRUE(CanUnitSeekTarget(m_pU));
  EXPECT_TRUE(IsUnitTargetable(m_pC));
  // A position off the map reads the edge cell, never another.
  m_pU->m_vPos[0] = -5.0e9f;
  EXPECT_FALSE(IsUnitInGatewayCell(m_pU));
}

TEST_F(UnitEngagementTest, AbstractMembersFightOnlyAbstractMembers) {
  struct Case {
    uint32_t dwPu, dwMu, dwPc, dwMc;
    bool bReach;
  };
  // P present, M materialised (on the field).
  const Case cases[] = {
      {1, 1, 1, 1, true},    // both on the field
      {1, 0, 1, 0, true},    // both abstract
      {1, 0, 1, 1, false},   // abstract against embodied
      {1, 1, 1, 0, false},   // embodied against abstract
      {3, 1, 3, 1, true},    // both partly on the field
      {0, 0, 1, 0, false},   // nothing present reads as embodied: no abstract target
  };
  for (const Case& c : cases) {
    m_pState->m_Unit[10].m_dwFirstMask = c.dwPu, m_pState->m_Unit[10].m_dwSecondMask = c.dwMu;
    m_pState->m_Unit[20].m_dwFirstMask = c.dwPc, m_pState->m_Unit[20].m_dwSecondMask = c.dwMc;
    EXPECT_EQ(CanUnitReach(m_pU, m_pC), c.bReach) << c.dwPu << c.dwMu << c.dwPc << c.dwMc;
  }
}

TEST_F(UnitEngagementTest, OnlyTheSideWordMakesEnemies) {
  EXPECT_TRUE(IsUnitHostileTo(m_pC, m_pU));
  m_pState->m_Side[0].m_dwHostileMask = 0;  // side 0 no longer fights side 1
  EXPECT_FALSE(IsUnitHostileTo(m_pC, m_pU));
  EXPECT_TRUE(IsUnitHostileTo(m_pU, m_pC)) << "side 1 still fights side 0";
  EXPECT_FALSE(CanUnitReach(m_pU, m_pC));
  EXPECT_TRUE(CanUnitReach(m_pC, m_pU));
  m_pState->m_Troop[1].m_dwSide = 3;
  EXPECT_FALSE(CanUnitReach(m_pC, m_pU)) << "a troop of no side fights nobody";

  S_AREA_PRESENCE census;
  for (const auto& [bySide, bExpected] : {std::pair<uint8_t, bool>{0, false}, {1, true}, {2, true}, {3, false}}) {
    census.m_byBaseSide = bySide;
    EXPECT_EQ(IsSideNotHostileTo(1, census), bExpected) << int(bySide);
  }
}

TEST_F(UnitEngagementTest, NodeTestsAndTroopState) {
  // A wall node, a missing link and a pursued troop all refuse; long reach skips the
  // node tests.
  m_pState->m_AreaNode[1].m_nStatus = 3;
  EXPECT_FALSE(Engage()) << "candidate in a wall node";
  m_pState->m_Unit[10].m_dwJob = kJobLongReach;
  EXPECT_TRUE(Engage());
  m_pState->m_Unit[10].m_dwJob = kJobWalker;
  m_pState->m_AreaNode[1].m_nStatus = 0;
  m_pC->m_byNode = 2;
  m_pState->m_AreaNode[2].m_nStatus = 0;
  EXPECT_FALSE(Engage()) << "no flag-2 link to the candidate's node";
  m_pC->m_byNode = 1;
  World().m_TroopAi[0].m_dwMoveState = 7;
  World().m_TroopAi[0].m_dwMoveTroop = 5;
  EXPECT_FALSE(Engage()) << "pursuing another troop";
  World().m_TroopAi[0].m_dwMoveTroop = 1;
  EXPECT_TRUE(Engage());
  // Escorting troop 1's AI record: 6000 around it; an inactive record falls back to
  // the self leash.
  World().m_TroopAi[0].m_dwMoveState = 8;
  World().m_TroopAi[1].m_vPos[0] = 30000.0f;
  EXPECT_FALSE(Engage());
  World().m_TroopAi[1].m_dwFlags = 0;
  EXPECT_TRUE(Engage());
  // Seeking: a call or a march to a base stops it.
  World().m_TroopAi[0].m_dwMoveState = 0;
  World().m_TroopAi[0].m_dwTacticalOrder = 11;
  EXPECT_FALSE(CanUnitSeekTarget(m_pU));
  World().m_TroopAi[0].m_dwTacticalOrder = 0;
  World().m_TroopAi[0].m_dwFlags |= kTroopAiCallBit;
  EXPECT_FALSE(CanUnitSeekTarget(m_pU));
}

TEST_F(UnitEngagementTest, LeaderPlayersAndJobTests) {
  S_TROOP& troop = m_pState->m_Troop[0];
  troop.m_dwLeaderPosition = 0;
  EXPECT_TRUE(IsTroopLeader(m_pU));
  troop.m_dwLeaderPosition = 1;  // past the one member: no unit, not unit 0
  EXPECT_FALSE(IsTroopLeader(m_pU));
  PlaceUnit(0, 0, 1, 0.0f, 0.0f);  // unit 0 joins as member 1
  troop.m_dwLeaderPosition = 5;
  EXPECT_FALSE(IsTroopLeader(&World().m_UnitAi[0]));

  SetUpPlayer(1, 0, 7, 10);
  EXPECT_EQ(GetPlayerSlotOfUnit(10), 1u);
  EXPECT_EQ(GetPlayerSlotOfUnit(20), 2u);
  EXPECT_EQ(GetPlayerSlotOfUnit(300), 2u);
  EXPECT_FALSE(IsMarkedPlayerUnit(World().m_abyPlayerMarked, m_pU));
  World().m_abyPlayerMarked[1] = 1;
  EXPECT_TRUE(IsMarkedPlayerUnit(World().m_abyPlayerMarked, m_pU));
  EXPECT_FALSE(IsMarkedPlayerUnit(World().m_abyPlayerMarked, m_pC));

  m_pState->m_Unit[10].m_dwJob = kJobImmobile;
  EXPECT_TRUE(IsUnitImmobile(m_pU));
  EXPECT_FALSE(IsUnitHoldingGround(m_pU)) << "an immobile unit holds no post";
  m_pState->m_Unit[10].m_dwJob = kJobWalker;
  EXPECT_FALSE(IsUnitImmobile(m_pU));
  m_pState->m_Unit[10].m_dwJob = 0;  // a row without speed
  EXPECT_TRUE(IsUnitImmobile(m_pU));
  m_pState->m_Unit[10].m_dwJob = 0xffffffffu;  // no row at all
  EXPECT_TRUE(IsUnitImmobile(m_pU));
  EXPECT_FALSE(IsUnitJobFlagged(m_pU));
}

}  // namespace

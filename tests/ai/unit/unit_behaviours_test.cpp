// The unit behaviours: the fight's side step and chase, the plan moves' moving flag,
// the idle unit whose goal the goal setter moved, the goals the walking modes take, the
// spot arrival and the mode change's reset.
#include "ai/unit/unit_behaviours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>

#include "app/core/game_random.h"
#include "ai/route/ai_geometry.h"
#include "tests/ai/unit/unit_behaviour_fixture.h"

namespace {

using ai_test::UnitBehaviourTest;

// Adds two helpers to the shared fixture. The tests call the behaviours directly, each acting on
// the record m_Context points at, so a test that looks at another unit has to swap
// m_Context.m_pRecord first.
class UnitBehavioursTest : public UnitBehaviourTest {
 protected:
  bool Moving(const S_UNIT_AI* p) const { return (p->m_dwFlags & kUnitAiMoving) != 0; }
  // Compares x, z and the node but not the height. The checks are EXPECTs, so a loop over cases
  // runs on after a mismatch and pszName tells which case failed.
  void ExpectGoalAt(const S_UNIT_AI* p, float fX, float fZ, uint32_t dwNode, const char* pszName) {
    EXPECT_FLOAT_EQ(p->m_vMoveGoal[0], fX) << pszName;
    EXPECT_FLOAT_EQ(p->m_vMoveGoal[2], fZ) << pszName;
    EXPECT_EQ(p->m_byMoveGoalNode, dwNode) << pszName;
  }
};

// The mode call is made twice because entering a mode resets state while repeating the current one
// must not. A behaviour run on every think in the same mode would otherwise lose its timer and its
// moving flag each time.
TEST_F(UnitBehavioursTest, ANewModeRestartsTheTimerAndPutsTheWaypointAtTheUnit) {
  m_pU->m_dwMode = 5;
  m_pU->m_dwBehaviourTimer = 40;
  m_pU->m_dwFlags |= kUnitAiMoving | kUnitAiCachedCell | kUnitAiAtSpot;
  m_pU->m_vWaypoint[0] = 1.0f;
  m_pU->m_byWaypointNode = 2;
  SetUnitBehaviourMode(m_Context, 5);
  EXPECT_EQ(m_pU->m_dwBehaviourTimer, 40u) << "the same mode changes nothing";
  EXPECT_TRUE(Moving(m_pU));
  SetUnitBehaviourMode(m_Context, 6);
  EXPECT_EQ(m_pU->m_dwMode, 6u);
  EXPECT_EQ(m_pU->m_dwBehaviourTimer, 0u);
  EXPECT_FLOAT_EQ(m_pU->m_vWaypoint[0], m_pU->m_vPos[0]);
  EXPECT_EQ(m_pU->m_byWaypointNode, 1u);
  EXPECT_EQ(m_pU->m_dwFlags & (kUnitAiMoving | kUnitAiCachedCell), 0u);
  EXPECT_TRUE(m_pU->m_dwFlags & kUnitAiAtSpot) << "only moving and the cached cell are cleared";
}

TEST_F(UnitBehavioursTest, AFighterInRangeStepsAQuarterHalfOrThreeQuartersTurnOffItsTarget) {
  // The target stands 500 ahead (+z): yaw 0, in range (1000).
  AimAtEnemy();
  std::set<uint32_t> seen;
  for (uint32_t dwSeed = 1; dwSeed <= 30; ++dwSeed) {
    // The seed is set twice: once so the test can predict the draw, and again so the behaviour
    // makes the same draw. This holds only while the side step's first draw is RandomInt(3).
    SetRandomSeed(dwSeed);
    const uint32_t k = RandomInt(3) + 1;
    SetRandomSeed(dwSeed);
    RunFightBehaviour(m_Context);
    const float fDx = m_pU->m_vMoveGoal[0] - m_pU->m_vPos[0];
    const float fDz = m_pU->m_vMoveGoal[2] - m_pU->m_vPos[2];
    // With the target at yaw 0, k = 1 gives the offset (+1000, 0), k = 2 gives (0, -1000) and k =
    // 3 gives (-1000, 0). No draw steps toward the target.
    const double dExpected = k * zeb2::kHalfPi;
    EXPECT_NEAR(fDx, 1000.0 * std::sin(dExpected), 0.5) << dwSeed;
    EXPECT_NEAR(fDz, 1000.0 * std::cos(dExpected), 0.5) << dwSeed;
    EXPECT_FLOAT_EQ(m_pU->m_fGoalFacing, 0.0f) << "keeps facing the target";
    EXPECT_EQ(m_pU->m_byMoveGoalNode, 1u);
    EXPECT_EQ(m_pU->m_dwMode, 5u);
    EXPECT_TRUE(Moving(m_pU));
    seen.insert(k);
  }
  // Guards the loop itself: the thirty seeds must between them have produced all three turns, or
  // part of the formula went untested.
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(UnitBehavioursTest, TheSideStepStandsWhenItsPointLeavesTheNodeOrLiesInABlockedCell) {
  AimAtEnemy();
  // The three step cells around the unit's cell (10, 10); the target is at +z.
  const uint32_t aStep[3][2] = {{11, 10}, {10, 9}, {9, 10}};
  // The spoil functions capture the test object, not its records, so they stay valid when SetUp
  // runs again for the next case.
  struct Case {
    const char* name;
    std::function<void(uint32_t, uint32_t)> spoil;
  };
  const Case cases[] = {
      {"in node 2", [this](uint32_t x, uint32_t z) { SetCell(x, z, 128, 2, 0); }},
      {"blocked", [this](uint32_t x, uint32_t z) { BlockArea(x, z); }},
  };
  for (const Case& c : cases) {
    // Rebuilds the world so that cells repainted for one case do not also spoil the next.
    // AimAtEnemy has to follow, since SetUp places the units anew.
    TearDown();
    SetUp();
    AimAtEnemy();
    // All three candidate cells are spoiled, so whichever turn a seed draws is refused and the
    // expected goal, the unit's own place, does not depend on the draw.
    for (const auto& cell : aStep) c.spoil(cell[0], cell[1]);
    for (uint32_t dwSeed = 1; dwSeed <= 12; ++dwSeed) {
      SetRandomSeed(dwSeed);
      RunFightBehaviour(m_Context);
      ExpectGoalAt(m_pU, 10500.0f, 10500.0f, 1, c.name);
      EXPECT_FLOAT_EQ(m_pU->m_fGoalFacing, 0.0f) << c.name;
    }
  }
}

TEST_F(UnitBehavioursTest, AFighterOutOfRangeChasesOnlyInsideItsGarrisonGround) {
  // The target 3500 ahead: out of range.
  m_pT->m_vPos[2] = 14000.0f;
  AimAtEnemy();
  RunFightBehaviour(m_Context);
  ExpectGoalAt(m_pU, 10500.0f, 14000.0f, 1, "a field troop chases");

  // Unit 30 garrisons base 0 (node 2), its post in node 3.
  PlaceTroop(60, 0, 1, 10500.0f, 10500.0f);
  S_UNIT_AI& g = PlaceAbstractUnit(30, 60, 1, 10500.0f, 10500.0f);
  m_pState->m_Base[0].m_dwPlaceNode = 2;
  g.m_byPostNode = 3;
  // AimAtEnemy only aims m_pU, so the garrison unit gets its target by hand. The fight behaviour
  // is run here with the pointer alone, without the has-target flag.
  g.m_pTarget = m_pT;
  // A facing unlike the expected 0 shows that the goal facing is worked out from the target and
  // not carried over from the unit.
  g.m_fFacing = 2.0f;
  m_Context.m_pRecord = &g;
  // The target is still in node 1, which is neither the base's node 2 nor the unit's post node 3.
  EXPECT_FALSE(IsTargetInGarrisonGround(m_Context));
  RunFightBehaviour(m_Context);
  ExpectGoalAt(&g, 10500.0f, 10500.0f, 1, "outside its ground the garrison holds");
  EXPECT_FLOAT_EQ(g.m_fGoalFacing, 0.0f) << "facing the target";
  // Node and position are separate fields and both must be moved: the ground test is expected to
  // follow the node, while the chase goal takes the position. x = 17000 is cell 17, inside node 2.
  m_pT->m_byNode = 2;
  m_pT->m_vPos[0] = 17000.0f;
  EXPECT_TRUE(IsTargetInGarrisonGround(m_Context));
  RunFightBehaviour(m_Context);
  ExpectGoalAt(&g, 17000.0f, 14000.0f, 2, "in the base's node");
  EXPECT_FLOAT_EQ(g.m_fGoalFacing, GetYawTo(g.m_vPos, m_pT->m_vPos));
  m_pT->m_byNode = 3;
  EXPECT_TRUE(IsTargetInGarrisonGround(m_Context)) << "in the unit's post area";
}

// Every case starts from the 3500 distance at which a field troop's unit does chase, so a goal
// left at the unit's own place can only come from the condition the case adds.
TEST_F(UnitBehavioursTest, AFighterHoldsFacingATargetItMustNotChase) {
  m_pT->m_vPos[2] = 14000.0f;  // out of range
  struct Case {
    const char* name;
    std::function<void()> setUp;
  };
  const Case cases[] = {
      {"the target's troop marches (kind 9)", [this] { World().m_TroopAi[1].m_dwTacticalOrder = 9; }},
      {"the target's troop advances freely", [this] { World().m_TroopAi[1].m_dwMoveState = 4; }},
      {"the target rejoins its troop", [this] { m_pT->m_dwMode = 3; }},
      {"a wall post", [this] { m_pU->m_dwFlags |= kUnitAiWallPost; }},
      {"holding ground, the target 8001 from the post",
       [this] {
         World().m_TroopAi[0].m_dwTacticalOrder = 5;
         m_pT->m_vPos[2] = 10500.0f + 8001.0f;
       }},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    // Must come before the case's own setup, because the last case overwrites this distance with
    // its 8001.
    m_pT->m_vPos[2] = 14000.0f;
    AimAtEnemy();
    c.setUp();
    RunFightBehaviour(m_Context);
    ExpectGoalAt(m_pU, 10500.0f, 10500.0f, 1, c.name);
    EXPECT_FLOAT_EQ(m_pU->m_fGoalFacing, 0.0f) << c.name;
  }
  // A holding unit still chases a target close to its post.
  TearDown();
  SetUp();
  // Same order as in the last case above, but the target is 3500 from the post instead of 8001, so
  // the order alone does not forbid the chase.
  World().m_TroopAi[0].m_dwTacticalOrder = 5;
  m_pT->m_vPos[2] = 14000.0f;
  AimAtEnemy();
  RunFightBehaviour(m_Context);
  ExpectGoalAt(m_pU, 10500.0f, 14000.0f, 1, "holding, the target near the post");
}

TEST_F(UnitBehavioursTest, AnEmbodiedFighterKeepsToItsPost) {
  AimAtEnemy();
  // Both masks are set to put the unit on the field as an actor; the fixture clears them for
  // abstract units. The target is 500 away, a distance at which an abstract unit would side step.
  m_pState->m_Unit[10].m_dwFirstMask = m_pState->m_Unit[10].m_dwSecondMask = 1;
  // The post is moved off the unit's position, otherwise holding the post and standing still would
  // give the same goal.
  m_pU->m_vPost[0] = 12500.0f, m_pU->m_vPost[2] = 12500.0f;
  SetRandomSeed(5);
  RunFightBehaviour(m_Context);
  ExpectGoalAt(m_pU, 12500.0f, 12500.0f, 1, "embodied");
  // Any draw would have advanced the seed from 5, so this catches a side step that was drawn and
  // then discarded.
  EXPECT_EQ(GetRandomSeed(), 5u) << "no side-step draw";
}

TEST_F(UnitBehavioursTest, PlanHoldOutNeverSetsMovingWhileTheOtherPlanMovesDo) {
  SetPlanPoint(13500.0f, 12500.0f, 1);
  // Set by hand so that the first run can show the flag being cleared by the mode change. The
  // second run stays in mode 12, where nothing is reset, and shows that the behaviour itself
  // leaves the flag alone.
  m_pU->m_dwFlags |= kUnitAiMoving;
  RunPlanMoveBehaviour(m_Context, 12);
  EXPECT_FALSE(Moving(m_pU)) << "entering mode 12 clears moving";
  ExpectGoalAt(m_pU, 13500.0f, 12500.0f, 1, "mode 12");
  RunPlanMoveBehaviour(m_Context, 12);
  EXPECT_FALSE(Moving(m_pU)) << "and mode 12 never sets it";
  // Each pass enters a different mode, which clears the flag, so finding it set means that this
  // mode's run set it again.
  for (uint32_t dwMode : {9u, 10u, 11u}) {
    RunPlanMoveBehaviour(m_Context, dwMode);
    EXPECT_TRUE(Moving(m_pU)) << dwMode;
    EXPECT_EQ(m_pU->m_dwMode, dwMode);
  }
  // An immobile unit stands in modes 9 and 10, not in 11.
  SetJob(m_pU, kJobImmobile);
  // The plan point is still on offer at (13500, 12500); the immobile unit must ignore it and take
  // its own place as goal.
  for (uint32_t dwMode : {9u, 10u}) {
    RunPlanMoveBehaviour(m_Context, dwMode);
    EXPECT_FALSE(Moving(m_pU)) << dwMode;
    ExpectGoalAt(m_pU, 10500.0f, 10500.0f, 1, "immobile");
  }
  RunPlanMoveBehaviour(m_Context, 11);
  EXPECT_TRUE(Moving(m_pU));
  // Without a plan point the unit walks to where it stands.
  ai_test::g_TestPlanPoint.m_bFound = false;
  SetJob(m_pU, kJobWalker);
  // The unit is already in mode 11, so no mode change resets anything here: the goal itself must
  // be replaced, not left on the old plan point.
  RunPlanMoveBehaviour(m_Context, 11);
  ExpectGoalAt(m_pU, 10500.0f, 10500.0f, 1, "no plan point");
}

TEST_F(UnitBehavioursTest, AnIdleUnitWalksWhenTheGoalSetterMovedItsGoal) {
  RunIdleBehaviour(m_Context);
  EXPECT_FALSE(Moving(m_pU));
  ExpectGoalAt(m_pU, 10500.0f, 10500.0f, 1, "a plain node");
  EXPECT_FLOAT_EQ(m_pU->m_vWaypoint[0], m_pU->m_vMoveGoal[0]);
  // Node 1 is a gateway node: the goal moves to the nearest plain node, node 2.
  m_pState->m_AreaNode[1].m_byBaseSlot = 3;
  RunIdleBehaviour(m_Context);
  EXPECT_TRUE(Moving(m_pU));
  // Node 2 is the other plain node on the map and is linked to node 1 at cost 500, so it is the
  // one the goal setter can pick.
  EXPECT_EQ(m_pU->m_byMoveGoalNode, 2u);
  EXPECT_EQ(m_pU->m_byWaypointNode, 2u) << "the waypoint stays on the goal";
  // A marching troop keeps gateway goals; an immobile unit never walks.
  World().m_TroopAi[0].m_dwTacticalOrder = 9;
  RunIdleBehaviour(m_Context);
  EXPECT_FALSE(Moving(m_pU));
  // Takes the marching order away again, so that the job alone has to keep the unit from walking
  // to node 2.
  World().m_TroopAi[0].m_dwTacticalOrder = 0;
  SetJob(m_pU, kJobImmobile);
  RunIdleBehaviour(m_Context);
  EXPECT_FALSE(Moving(m_pU));
  EXPECT_EQ(m_pU->m_dwMode, 0u);
}

TEST_F(UnitBehavioursTest, TheWalkingModesTakeTheirGoalsFromTheTroop) {
  // Troop position, step point, follower's post and the two facings all differ, so the goal and
  // facing found in a case identify the source they were taken from. The leader's post stays at
  // (10500, 10500).
  S_TROOP_AI& troop = World().m_TroopAi[0];
  troop.m_vPos[0] = 12500.0f, troop.m_vPos[2] = 10500.0f;
  troop.m_fFacing = 0.5f;
  troop.m_vStepPoint[0] = 14500.0f, troop.m_vStepPoint[2] = 12500.0f;
  troop.m_byStepNode = 1;
  troop.m_fStepFacing = 1.5f;
  m_pF->m_vPost[0] = 9500.0f, m_pF->m_vPost[2] = 8500.0f;
  struct Case {
    const char* name;
    S_UNIT_AI* pUnit;
    std::function<void()> run;
    float fX, fZ, fFacing;
  };
  // The cases share one world without a reset, so their order matters: the wall case turns node 2
  // into a wall and puts the troop there, and must come after the plain follower's rejoin.
  const Case cases[] = {
      {"go to post, leader: the troop's step facing", m_pU, [this] { RunGoToPostBehaviour(m_Context); }, 10500.0f,
       10500.0f, 1.5f},
      {"go to post, follower: the troop's facing", m_pF, [this] { RunGoToPostBehaviour(m_Context); }, 9500.0f,
       8500.0f, 0.5f},
      {"rejoin, leader: the troop's step", m_pU, [this] { RunRejoinTroopBehaviour(m_Context); }, 14500.0f, 12500.0f,
       1.5f},
      {"rejoin, follower: the troop", m_pF, [this] { RunRejoinTroopBehaviour(m_Context); }, 12500.0f, 10500.0f, 0.5f},
      {"rejoin, follower of a troop on a wall: the troop's step", m_pF,
       [this] {
         m_pState->m_AreaNode[2].m_nStatus = 3;
         World().m_TroopAi[0].m_byNode = 2;
         RunRejoinTroopBehaviour(m_Context);
       },
       14500.0f, 12500.0f, 1.5f},
      {"troop state 10: the troop's step", m_pF, [this] { RunTroopState10Behaviour(m_Context); }, 14500.0f, 12500.0f,
       1.5f},
  };
  for (const Case& c : cases) {
    m_Context.m_pRecord = c.pUnit;
    c.run();
    // Node 1 is right even for the wall case, where the troop is in node 2: the goal's node comes
    // from the troop's step along with the point.
    ExpectGoalAt(c.pUnit, c.fX, c.fZ, 1, c.name);
    EXPECT_FLOAT_EQ(c.pUnit->m_fGoalFacing, c.fFacing) << c.name;
    EXPECT_TRUE(Moving(c.pUnit)) << c.name;
  }
}

TEST_F(UnitBehavioursTest, AMarchingTroopsUnitKeepsAnOpenGatewayGoalElseTakesTheNearestOpenGateway) {
  // The troop marches (kind 9) to gateway entry 5 in node 2.
  S_TROOP_AI& troop = World().m_TroopAi[0];
  troop.m_dwTacticalOrder = 9;
  troop.m_vStepPoint[0] = 18500.0f, troop.m_vStepPoint[2] = 12500.0f;
  troop.m_byStepNode = 2;
  // The node names entry 5 and the entry names node 2 back; its second field is the base, where 20
  // stands for none.
  m_pState->m_AreaNode[2].m_byBaseSlot = 5;
  m_pState->m_BaseSlot[5] = {2, 20};
  RunTroopGoalBehaviour(m_Context);
  EXPECT_EQ(m_pU->m_dwMode, 2u);
  EXPECT_TRUE(Moving(m_pU));
  ExpectGoalAt(m_pU, 18500.0f, 12500.0f, 2, "an entry without a base is open");
  // The entry's base belongs to the enemy: no gateway is open, the unit keeps its place.
  m_pState->m_BaseSlot[5].m_byBase = 0;
  m_pState->m_Base[0].m_dwSide = 1;
  m_pState->m_Base[0].m_dwKind = 0;
  RunTroopGoalBehaviour(m_Context);
  // Entry 5 is the one gateway on this map, so once it is closed there is no other to fall back
  // on.
  ExpectGoalAt(m_pU, 10500.0f, 10500.0f, 1, "no open gateway");
}

TEST_F(UnitBehavioursTest, TheSpotBehaviourMarksArrivalWithinTwoHundred) {
  m_pState->m_AreaNode[1].m_wRoute[3][1] = 0;  // all-links cost to itself
  S_BATTLE_SPOT& spot = World().m_Spots.m_B[0];
  spot.m_byNode = 1;
  spot.m_nKey = 1010;
  spot.m_vPos[0] = 10700.0f, spot.m_vPos[2] = 10500.0f;
  RunSpotBehaviour(m_Context);
  EXPECT_EQ(m_pU->m_dwMode, 4u);
  ExpectGoalAt(m_pU, 10700.0f, 10500.0f, 1, "the spot");
  EXPECT_TRUE(m_pU->m_dwFlags & kUnitAiAtSpot);
  // Cleared by hand, since a mode change leaves this flag alone and a leftover from the first run
  // would look like an arrival. The spot then moves from exactly 200 away, which counts as
  // arrived, to 201, which does not.
  m_pU->m_dwFlags &= ~kUnitAiAtSpot;
  spot.m_vPos[0] = 10701.0f;
  RunSpotBehaviour(m_Context);
  EXPECT_FALSE(m_pU->m_dwFlags & kUnitAiAtSpot) << "201 away";
  EXPECT_TRUE(Moving(m_pU));
}

}  // namespace

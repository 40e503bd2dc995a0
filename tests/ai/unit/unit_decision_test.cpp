// The unit decision tree and its mode handlers: which behaviour the tree picks, how a
// handler drops back to the tree when its condition fails, the sticky gate mode's
// random leave, and the leave test of the rejoin mode.
#include "ai/unit/unit_decision.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "app/core/game_random.h"
#include "tests/ai/unit/unit_behaviour_fixture.h"

namespace {

using ai_test::UnitBehaviourTest;

// Plan-role bits of S_TROOP flags2.
constexpr uint16_t kRoleFarRally = 1u << 4;
// The role bits are independent and may be set together; some tests combine two of them to show
// which one the tree asks first.
constexpr uint16_t kRoleRally = 1u << 5;
constexpr uint16_t kRoleStandA = 1u << 6;
constexpr uint16_t kRoleStandB = 1u << 7;
constexpr uint16_t kRoleHoldIn = 1u << 8;
constexpr uint16_t kRoleHoldOut = 1u << 9;

// Drives the decision tree through the same entry the mode handlers use, where mode 0 stands for a
// fresh decision. The result is read back from unit 10's record, so Decide is meaningful only
// while the context points at that unit.
class UnitDecisionTest : public UnitBehaviourTest {
 protected:
  uint32_t Decide() {
    RunUnitBehaviourEntry(m_Context, 0);
    return m_pU->m_dwMode;
  }
  // The plan modes depend on three things agreeing: the unit's own plan, the plan the troop-role
  // lookup answers, and the troop's role bits. Plan 0 is used for both lookups; tests that need a
  // mismatch overwrite one of them afterwards.
  void WorkForPlan(uint16_t wRoles) {
    m_pU->m_bySidePlan = 0;
    ai_test::g_dwTestTroopPlan = 0;
    SetTroopRoles(0, wRoles);
  }
};

TEST_F(UnitDecisionTest, TheTreePicksTheFirstBehaviourWhoseTestHolds) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    uint32_t dwMode;
  };
  // Each case adds one situation to a fresh world in which the tree would otherwise choose the
  // post, mode 1. Cases with two roles set pin the order of the tests, not just the tests.
  const Case cases[] = {
      {"nothing to do but the post", [] {}, 1},
      {"troop state 10 at the move goal's node",
       [this] { World().m_TroopAi[0].m_dwMoveState = 10; }, 8},
      {"an engageable target", [this] { AimAtEnemy(); }, 5},
      {"an engageable target, immobile",
       [this] {
         AimAtEnemy();
         SetJob(m_pU, kJobImmobile);
       },
       6},
      {"far rally and rally: far rally is asked first",
       [this] { WorkForPlan(kRoleFarRally | kRoleRally); }, 14},
      {"rally, leader", [this] { WorkForPlan(kRoleRally); }, 13},
      {"rally, but not the leader",
       [this] {
         WorkForPlan(kRoleRally);
         // Moves the leadership to the troop's other position, so unit 10 no longer leads. The
         // rally role then does not apply to it and the tree goes on to the post.
         m_pState->m_Troop[0].m_dwLeaderPosition = 1;
       },
       1},
      {"hold in without a plan point", [this] { WorkForPlan(kRoleHoldIn); }, 11},
      {"hold out at the plan point",
       [this] {
         WorkForPlan(kRoleHoldOut);
         // The point is 1500 from the unit and in the same node, near enough for the hold itself
         // to be chosen over an advance.
         SetPlanPoint(12000.0f, 10500.0f, 1);
       },
       12},
      {"hold in, far from the plan point: advance",
       [this] {
         WorkForPlan(kRoleHoldIn);
         SetPlanPoint(19000.0f, 10500.0f, 2);
         // Moves the unit 13000 from the plan point, which lies in the linked node 2. The same
         // role that gave mode 11 without a plan point now gives the advance, mode 10.
         m_pU->m_vPos[0] = 6000.0f;
       },
       10},
      {"stand A before stand B", [this] { WorkForPlan(kRoleStandA | kRoleStandB); }, 15},
      {"stand B", [this] { WorkForPlan(kRoleStandB); }, 16},
      {"plan roles without a side plan",
       [this] {
         WorkForPlan(kRoleStandA);
         // Has to follow WorkForPlan, which sets the plan to 0. The tests use 3 for a unit without
         // a side plan, and the role bits alone must not bring about a plan mode.
         m_pU->m_bySidePlan = 3;
       },
       1},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    c.setUp();
    EXPECT_EQ(Decide(), c.dwMode) << c.name;
  }
}

TEST_F(UnitDecisionTest, TheTroopsStateTenAtTheGoalNodeLeavesTheUnitIdle) {
  World().m_TroopAi[0].m_dwMoveState = 10;
  EXPECT_FALSE(IsMoveToPostWanted(m_Context));
  // SetUp puts the move goal in the unit's own node 1. Moving it to node 2 is enough to make the
  // walk to the post wanted again, with the troop still in state 10.
  m_pU->m_byMoveGoalNode = 2;
  EXPECT_TRUE(IsMoveToPostWanted(m_Context));
  AimAtEnemy();
  EXPECT_FALSE(IsMoveToPostWanted(m_Context)) << "a target to fight";
}

TEST_F(UnitDecisionTest, GoToPostDropsToIdleWhenItsTargetBecomesEngageable) {
  m_pU->m_dwMode = 1;
  RunUnitBehaviourEntry(m_Context, 1);
  EXPECT_EQ(m_pU->m_dwMode, 1u);
  // A new target costs one think: the go-to-post handler only drops to idle, and the fight is
  // chosen when the entry next runs with mode 0.
  AimAtEnemy();
  RunUnitBehaviourEntry(m_Context, 1);
  EXPECT_EQ(m_pU->m_dwMode, 0u) << "the handler falls back to idle on that think";
  RunUnitBehaviourEntry(m_Context, m_pU->m_dwMode);
  EXPECT_EQ(m_pU->m_dwMode, 5u) << "and the next think fights";
}

// Runs each handler twice in the same world, first without its condition and then with it, so the
// condition is the only difference between dropping to idle and staying.
TEST_F(UnitDecisionTest, EachHandlerKeepsItsModeOnlyWhileItsConditionHolds) {
  struct Case {
    const char* name;
    uint32_t dwMode;
    std::function<void()> hold;  // makes the condition true
  };
  const Case cases[] = {
      {"troop goal: order kind 9", 2, [this] { World().m_TroopAi[0].m_dwTacticalOrder = 9; }},
      {"fight: a target", 5, [this] { AimAtEnemy(); }},
      {"hold: a target, immobile", 6,
       [this] {
         AimAtEnemy();
         SetJob(m_pU, kJobImmobile);
       }},
      {"troop state 10", 8, [this] { World().m_TroopAi[0].m_dwMoveState = 10; }},
      {"plan move: the side AI not started", 9, [this] { m_pU->m_bySidePlan = 1; }},
      {"stand A", 15, [this] { WorkForPlan(kRoleStandA); }},
      {"stand B", 16, [this] { WorkForPlan(kRoleStandB); }},
      {"rally", 13, [this] { WorkForPlan(kRoleRally); }},
      {"far rally", 14, [this] { WorkForPlan(kRoleFarRally); }},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    // The mode is passed to the entry and also held in the record, and the two must agree, as they
    // do on a real think. It is set again before the second run because the first one left the
    // record at 0.
    m_pU->m_dwMode = c.dwMode;
    RunUnitBehaviourEntry(m_Context, c.dwMode);
    EXPECT_EQ(m_pU->m_dwMode, 0u) << c.name << ": without its condition";
    c.hold();
    m_pU->m_dwMode = c.dwMode;
    RunUnitBehaviourEntry(m_Context, c.dwMode);
    EXPECT_EQ(m_pU->m_dwMode, c.dwMode) << c.name;
  }
  // Mode 9 ends once the plan's side AI has started.
  m_pU->m_bySidePlan = 1;
  // Indexed by the unit's plan, 1: the flag has to be on the side AI of the plan the unit works
  // for.
  World().m_SideAi[1].m_byFlags = kSideAiStarted;
  m_pU->m_dwMode = 9;
  RunUnitBehaviourEntry(m_Context, 9);
  EXPECT_EQ(m_pU->m_dwMode, 0u);
}

TEST_F(UnitDecisionTest, RallyModesWithoutATroopPlanIdle) {
  // The unit works for plan 0 but the troop-role lookup finds no plan for its troop.
  WorkForPlan(kRoleFarRally | kRoleRally);
  // WorkForPlan made the lookup answer 0; overriding it leaves a unit that has a plan in a troop
  // that has none.
  ai_test::g_dwTestTroopPlan = 3;
  for (uint32_t dwMode : {13u, 14u}) {
    m_pU->m_dwMode = dwMode;
    RunUnitBehaviourEntry(m_Context, dwMode);
    EXPECT_EQ(m_pU->m_dwMode, 0u) << dwMode;
  }
  // The result is idle and not the post's mode 1, so a rally role without a troop plan does not
  // send the unit back to its post.
  EXPECT_EQ(Decide(), 0u);
  // With the plan found, far rally walks to the far rally point.
  ai_test::g_dwTestTroopPlan = 0;
  EXPECT_EQ(Decide(), 14u);
  // The far hook answers 10500 + 3000. The near rally hook would have given 12700, so this also
  // tells the two hooks apart.
  EXPECT_FLOAT_EQ(m_pU->m_vMoveGoal[0], 13500.0f);
  EXPECT_TRUE(m_pU->m_dwFlags & kUnitAiMoving);
}

TEST_F(UnitDecisionTest, PlanAdvanceStepsOnlyOverALiveLinkTowardThePlanNode) {
  // The plan point lies in node 3, reached from node 1 through node 2 (all-links costs
  // in the published rows); the unit is far from it.
  m_pU->m_bySidePlan = 0;
  SetPlanPoint(40000.0f, 10500.0f, 3);
  // The fixture prepares only nodes 1 and 2, so node 3 gets its status and its no-base index here.
  m_pState->m_AreaNode[3].m_nStatus = 0;
  m_pState->m_AreaNode[3].m_byBaseIndex = 20;
  // Writes one direction of the cost table that ranks neighbours by their distance to the plan
  // node. At first node 2 at 500 beats the unit's own node at 1000.
  auto allLinks = [&](uint32_t a, uint32_t b, uint16_t w) { m_pState->m_AreaNode[a].m_wRoute[3][b] = w; };
  allLinks(1, 3, 1000);
  allLinks(2, 3, 500);
  EXPECT_TRUE(ShouldPlanAdvance(m_Context)) << "node 2 is closer over a flag-2 link";
  m_pState->m_AreaNode[1].m_Link[0].m_byFlag = 1;
  EXPECT_FALSE(ShouldPlanAdvance(m_Context)) << "a flag-1 link is a step but not passable";
  m_pState->m_AreaNode[2].m_byBaseIndex = 4;
  EXPECT_TRUE(ShouldPlanAdvance(m_Context)) << "a base node is always worth the step";
  m_pState->m_AreaNode[1].m_Link[0].m_byFlag = 0;
  EXPECT_FALSE(ShouldPlanAdvance(m_Context)) << "a link of flag 0 is never a step";
  m_pState->m_AreaNode[1].m_Link[0].m_byFlag = 2;
  // Node 2 now costs the same 1000 as the unit's node, and a tie is not closer. Its base index is
  // still 4, so even a base node is refused when it brings the unit no nearer.
  allLinks(2, 3, 1000);
  EXPECT_FALSE(ShouldPlanAdvance(m_Context)) << "no neighbour is closer than the unit's own node";
  // Already there: the plan node close by and the point within 3000.
  allLinks(2, 3, 500);
  m_pState->m_AreaNode[2].m_byBaseIndex = 20;
  // 13000 is 2500 from the unit and counts as there; 13501 below is 3001 away, just past the
  // limit, and calls for an advance.
  SetPlanPoint(13000.0f, 10500.0f, 2);
  EXPECT_FALSE(ShouldPlanAdvance(m_Context));
  SetPlanPoint(13501.0f, 10500.0f, 2);
  EXPECT_TRUE(ShouldPlanAdvance(m_Context)) << "a direct live link to the plan node";
  ai_test::g_TestPlanPoint.m_bFound = false;
  EXPECT_FALSE(ShouldPlanAdvance(m_Context)) << "no plan point";
}

TEST_F(UnitDecisionTest, TheGateModeIsLeftOnATenPercentDrawEvenWhileTheGateStaysClosed) {
  // Base 0 of side 1 stands in the unit's node with gate 0 closed 1000 away.
  S_BASE& base = m_pState->m_Base[0];
  base.m_dwKind = 0;
  base.m_dwSide = 1;
  base.m_dwPlaceNode = 1;
  base.m_Post[0].m_dwState = 1;
  base.m_Post[0].m_vPos[0] = 10500.0f, base.m_Post[0].m_vPos[2] = 11500.0f;
  SetRandomSeed(777);
  uint32_t dwExpected = 0;
  // Replays the 200 draws the thinks are expected to make. The counts agree reliably only if each
  // think draws RandomInt(100) exactly once, since an extra draw would shift all later ones.
  for (int i = 0; i < 200; ++i) dwExpected += RandomInt(100) < 10 ? 1 : 0;
  SetRandomSeed(777);
  uint32_t dwLeft = 0;
  for (int i = 0; i < 200; ++i) {
    // Set on every pass, because a think that leaves the mode puts the record back to 0.
    m_pU->m_dwMode = 7;
    RunUnitBehaviourEntry(m_Context, 7);
    if (m_pU->m_dwMode == 0) {
      ++dwLeft;
    } else {
      EXPECT_EQ(m_pU->m_nActionSlot[1], 0) << "the gate noted: base 0, gate 0";
    }
  }
  EXPECT_EQ(dwLeft, dwExpected) << "one draw per think";
  // About 20 of 200 are expected at ten percent. The loose bounds ensure that the equality above
  // was not met by a sequence that never leaves, or nearly always does.
  EXPECT_GT(dwLeft, 5u);
  EXPECT_LT(dwLeft, 40u);
  // Without a closed gate in reach the mode ends on the first think.
  base.m_Post[0].m_dwState = 0;
  SetRandomSeed(1);
  // At ten percent a draw would rarely end the mode, so twenty exits in a row must come from the
  // missing gate.
  for (int i = 0; i < 20; ++i) {
    m_pU->m_dwMode = 7;
    RunUnitBehaviourEntry(m_Context, 7);
    EXPECT_EQ(m_pU->m_dwMode, 0u);
  }
}

TEST_F(UnitDecisionTest, TheSpotModeLastsOnWallsAndGatesWhileTheUnitIsAbstract) {
  m_pU->m_dwMode = 4;
  RunUnitBehaviourEntry(m_Context, 4);
  EXPECT_EQ(m_pU->m_dwMode, 0u) << "node 1 is no wall";
  m_pState->m_AreaNode[1].m_nStatus = 3;
  m_pU->m_dwMode = 4;
  RunUnitBehaviourEntry(m_Context, 4);
  EXPECT_EQ(m_pU->m_dwMode, 4u);
  S_UNIT& unit = m_pState->m_Unit[10];
  // Only one of the two masks is set, which still counts as abstract; the mode ends once the
  // second is set as well.
  unit.m_dwFirstMask = 1;
  RunUnitBehaviourEntry(m_Context, 4);
  EXPECT_EQ(m_pU->m_dwMode, 4u) << "present but not materialised";
  unit.m_dwSecondMask = 1;
  RunUnitBehaviourEntry(m_Context, 4);
  EXPECT_EQ(m_pU->m_dwMode, 0u) << "on the field as an actor";
}

TEST_F(UnitDecisionTest, RejoinIsLeftWithinTwoThousandOfThePost) {
  // The follower's post lies in its own node; the unit stands d from it.
  S_UNIT_AI& f = *m_pF;
  m_Context.m_pRecord = &f;
  f.m_vPost[0] = 8000.0f, f.m_vPost[2] = 10500.0f;
  struct Case {
    const char* name;
    float fDistance;
    std::function<void()> setUp;
    bool bLeave;
  };
  // The cases change the follower's record in place, and the loop restores the fields they touch.
  // A case that changes another field needs its reset added there.
  const Case cases[] = {
      {"2000 from the post", 2000.0f, [] {}, true},
      {"2001 from the post", 2001.0f, [] {}, false},
      {"a side plan", 5000.0f, [this] { m_pF->m_bySidePlan = 2; }, true},
      {"guarding with a target", 5000.0f,
       [this] {
         m_pF->m_dwFlags |= kUnitAiGuarding;
         m_pF->m_pTarget = m_pT;
       },
       true},
      {"no route to the post", 5000.0f, [this] { m_pF->m_byPostNode = 5; }, true},
      {"a flag-1 link on the way", 5000.0f,
       [this] {
         m_pF->m_byPostNode = 2;
         m_pState->m_AreaNode[1].m_Link[0] = {2, 1, 2};
       },
       true},
      {"the post's node 2000 away by route", 5000.0f,
       [this] {
         // The link to node 2 has flag 2 again, and node 2 is nearer to node 3 (1000) than the
         // unit's node is (2000). The way is open, and a route cost of 2000 does not count as
         // being within 2000 of the post.
         m_pF->m_byPostNode = 3;
         SetRouteCost(1, 3, 2000);
         SetRouteCost(2, 3, 1000);
       },
       false},
  };
  for (const Case& c : cases) {
    f.m_bySidePlan = 3;
    f.m_dwFlags &= ~kUnitAiGuarding;
    f.m_pTarget = nullptr;
    f.m_byPostNode = 1;
    m_pState->m_AreaNode[1].m_Link[0] = {2, 2, 2};
    f.m_vPos[0] = 8000.0f + c.fDistance;
    // Runs after the resets so that its changes win. Only the position is moved, not the node: at
    // most x = 13000, which is still in node 1.
    c.setUp();
    EXPECT_EQ(ShouldLeaveRejoin(m_Context), c.bLeave) << c.name;
  }
  // The leader leaves unless its troop holds ground.
  m_Context.m_pRecord = m_pU;
  // Far from its post, where a follower would keep rejoining; the leader leaves at any distance
  // until order 5 makes the troop hold ground.
  m_pU->m_vPos[0] = 30000.0f;
  EXPECT_TRUE(ShouldLeaveRejoin(m_Context));
  World().m_TroopAi[0].m_dwTacticalOrder = 5;
  EXPECT_FALSE(ShouldLeaveRejoin(m_Context));
}

TEST_F(UnitDecisionTest, AGarrisonRejoinLastsWhileTheTroopHeadsForTheBaseOverNoFlagTwoLink) {
  // Troop 60 garrisons base 0, whose node is 2.
  PlaceTroop(60, 0, 1, 10500.0f, 10500.0f);
  S_UNIT_AI& g = PlaceAbstractUnit(30, 60, 1, 10500.0f, 10500.0f);
  m_pState->m_Base[0].m_dwPlaceNode = 2;
  // Keeps the unit outside its post area, which would end the rejoin by itself, as the last check
  // shows.
  g.m_byPostNode = 3;
  m_Context.m_pRecord = &g;
  EXPECT_TRUE(ShouldLeaveRejoin(m_Context)) << "the troop is not heading for its base";
  World().m_TroopAi[60].m_dwMoveState = kTroopMoveToBase;
  EXPECT_TRUE(ShouldLeaveRejoin(m_Context)) << "flag-2 link to the base node";
  // The garrison's rule runs opposite to the follower's above: a flag-2 link to the base node ends
  // the rejoin, while a flag-1 link lets it go on.
  m_pState->m_AreaNode[1].m_Link[0] = {2, 1, 1};
  EXPECT_FALSE(ShouldLeaveRejoin(m_Context));
  g.m_byPostNode = 1;
  EXPECT_TRUE(ShouldLeaveRejoin(m_Context)) << "in its post area";
}

}  // namespace

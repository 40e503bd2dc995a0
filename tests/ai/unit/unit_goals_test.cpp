// The unit goal setters (gateway relocation, the path point, the stand counts), the
// placement helpers (formation offsets, attack range, garrison slots, rectangle centre)
// and the side-plan move target, over a battle block with plan 0 of side 0 active.
#include "ai/unit/unit_goals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

#include "ai/battle_world.h"
#include "ai/route/ai_geometry.h"
#include "ai/side/side_plan_points.h"
#include "ai/world/ai_records.h"
#include "battle/core/game_mode_state.h"
#include "tests/ai/side/side_plan_fixture.h"

namespace {

constexpr uint32_t kGoalsJobWalker = 1;  // moves, range 15 (1500 units), offsets per slot
constexpr uint32_t kGoalsJobStill = 2;   // move speed 0
constexpr uint32_t kGoalsUnit = 10;
constexpr uint32_t kGoalsTroop = 5;

// Unit 10 of troop 5 (side 0) in node 1 at (2500, 0, 2500). Nodes 1 and 2 are plain,
// node 3 is a gateway (its base slot 4); by open-links cost node 2 is nearer to 3.
class UnitGoalsTest : public side_test::SidePlanTest {
 protected:
  void SetUp() override {
    SidePlanTest::SetUp();
    JobFileRecord walker{}, still{};
    walker[0] = still[0] = 1;
    walker[6] = 15;
    walker[7] = 10;
    // Slot k: x = k - 4, z = 2 (hundreds).
    for (int k = 0; k < 30; ++k) walker[8 + k] = k % 9 - 4, walker[38 + k] = 2;
    WriteJobs({{kGoalsJobWalker, walker}, {kGoalsJobStill, still}});
    for (uint8_t n : {1, 2, 3}) m_pState->m_AreaNode[n].m_nStatus = 0;
    m_pState->m_AreaNode[2].m_vPos[0] = 7500.0f;
    m_pState->m_AreaNode[2].m_vPos[2] = 2500.0f;
    m_pState->m_AreaNode[3].m_byBaseSlot = 4;
    SetRouteCost(1, 3, 500);
    SetRouteCost(2, 3, 100);
    PlaceTroop(kGoalsTroop, 0, 1, 2500.0f, 2500.0f);
    m_pU = &PlaceUnit(kGoalsUnit, kGoalsTroop, 1, 2500.0f, 2500.0f);
    Job(kGoalsJobStill);
    m_Goals = MakeUnitGoalWorld(World());
  }
  void TearDown() override {
    GetGameModeState().m_nScenario = 0;
    SidePlanTest::TearDown();
  }
  void Job(uint32_t dwJob) { m_pState->m_Unit[kGoalsUnit].m_dwJob = dwJob; }
  S_TROOP_AI& TroopAi() { return World().m_TroopAi[kGoalsTroop]; }
  S_TROOP& Troop() { return m_pState->m_Troop[kGoalsTroop]; }

  S_UNIT_AI* m_pU = nullptr;
  S_UNIT_GOAL_WORLD m_Goals;
};

TEST_F(UnitGoalsTest, ResetForgetsTheWalkButNotTheGoals) {
  m_pU->m_vWaypoint[0] = 9000.0f;
  m_pU->m_byWaypointNode = 7;
  m_pU->m_vMoveGoal[0] = 8000.0f;
  m_pU->m_byActionRequest = 3;
  m_pU->m_nActionSlot[1] = 4;
  m_pU->m_dwFlags |= kUnitAiMoving | kUnitAiCachedCell | kUnitAiStuck | kUnitAiHasTarget;
  ResetUnitAiTarget(m_pU);
  EXPECT_FLOAT_EQ(m_pU->m_vWaypoint[0], 2500.0f);
  EXPECT_EQ(m_pU->m_byWaypointNode, 1);
  EXPECT_FLOAT_EQ(m_pU->m_vMoveGoal[0], 8000.0f);
  EXPECT_EQ(m_pU->m_byActionRequest, 0);
  for (int32_t nSlot : m_pU->m_nActionSlot) EXPECT_EQ(nSlot, -1);
  EXPECT_EQ(m_pU->m_dwFlags, kUnitAiActive | kUnitAiHasTarget);
}

TEST_F(UnitGoalsTest, GatewayGoalsLandOnTheNearestPlainNodeUnlessTheTroopKeepsThem) {
  struct Case {
    const char* name;
    uint32_t dwTacticalKind;
    int32_t nScenario;
    bool bFlag16;
    bool bMoved;
  };
  const Case cases[] = {
      {"plain order", 0, 0, false, true},
      {"march to a point (kind 9)", 9, 0, false, false},
      {"scenario 49 without flag 16", 0, 49, false, true},
      {"scenario 49 with flag 16", 0, 49, true, false},
      {"flag 16 in another scenario", 0, 12, true, true},
  };
  const float vGate[4] = {40000.0f, 0.0f, 40000.0f, 1.0f};
  for (const Case& c : cases) {
    TroopAi().m_dwTacticalOrder = c.dwTacticalKind;
    TroopAi().m_dwFlags = kTroopAiActive | (c.bFlag16 ? 1u << 16 : 0u);
    GetGameModeState().m_nScenario = c.nScenario;
    SetUnitMoveGoal(m_Goals, m_pU, vGate, 3, 0.5f);
    SetUnitPostGoal(m_Goals, m_pU, vGate, 3);
    SetUnitStandGoal(m_Goals, m_pU, vGate, 3, -0.5f);
    const uint8_t byNode = c.bMoved ? 2 : 3;
    const float fX = c.bMoved ? 7500.0f : 40000.0f;
    EXPECT_EQ(m_pU->m_byMoveGoalNode, byNode) << c.name;
    EXPECT_EQ(m_pU->m_byPostNode, byNode) << c.name;
    EXPECT_EQ(m_pU->m_byStandNode, byNode) << c.name;
    EXPECT_FLOAT_EQ(m_pU->m_vMoveGoal[0], fX) << c.name;
    EXPECT_FLOAT_EQ(m_pU->m_vPost[0], fX) << c.name;
    EXPECT_FLOAT_EQ(m_pU->m_vStand[0], fX) << c.name;
  }
  EXPECT_FLOAT_EQ(m_pU->m_fGoalFacing, 0.5f);
  EXPECT_FLOAT_EQ(m_pU->m_fStandFacing, -0.5f);
  // Without a plain node in use the gateway goal stays.
  m_pState->m_AreaNode[1].m_nStatus = m_pState->m_AreaNode[2].m_nStatus = 6;
  TroopAi().m_dwTacticalOrder = 0;
  GetGameModeState().m_nScenario = 0;
  SetUnitMoveGoal(m_Goals, m_pU, vGate, 3, 0.0f);
  EXPECT_EQ(m_pU->m_byMoveGoalNode, 3);
}

TEST_F(UnitGoalsTest, AMobileUnitTakesThePathPointTowardTheNodeAWallPostDoesNot) {
  // Node 1 on area cells (0..4, 0..4); the requested point lies three cells east of it.
  for (uint32_t x = 0; x <= 4; ++x)
    for (uint32_t z = 0; z <= 4; ++z) SetCell(x, z, 128, 1, 0);
  const float vAsked[4] = {7500.0f, 0.0f, 2500.0f, 1.0f};
  Job(kGoalsJobWalker);
  SetUnitMoveGoal(m_Goals, m_pU, vAsked, 1, 0.0f);
  EXPECT_LT(m_pU->m_vMoveGoal[0], 5000.0f) << "moved onto node 1's ground";
  EXPECT_EQ(m_pU->m_byMoveGoalNode, 1);
  for (const auto& [pName, dwJob, dwFlags] :
       {std::tuple{"immobile", kGoalsJobStill, 0u}, std::tuple{"wall post", kGoalsJobWalker, uint32_t{kUnitAiWallPost}}}) {
    Job(dwJob);
    m_pU->m_dwFlags = kUnitAiActive | dwFlags;
    SetUnitMoveGoal(m_Goals, m_pU, vAsked, 1, 0.0f);
    EXPECT_FLOAT_EQ(m_pU->m_vMoveGoal[0], 7500.0f) << pName;
  }
}

TEST_F(UnitGoalsTest, AStandMarkMovesBetweenCellsAndSaturates) {
  COfficerSpatialHash& hash = World().m_NavMap.GetHash();
  const S_AREA_CELL_COORDS a{2, 2};
  const S_AREA_CELL_COORDS b{30, 40};
  const float vB[4] = {30500.0f, 0.0f, 40500.0f, 1.0f};
  const float vA[4] = {2500.0f, 0.0f, 2500.0f, 1.0f};
  // From A (3 units) to B (7): 2 and 8.
  m_pU->m_vStand[0] = m_pU->m_vStand[2] = 2500.0f;
  for (int i = 0; i < 3; ++i) hash.AddUnitToCell(a);
  for (int i = 0; i < 7; ++i) hash.AddUnitToCell(b);
  SetUnitStandGoal(m_Goals, m_pU, vB, 1, 0.0f);
  EXPECT_EQ(hash.GetUnitCount(a), 2);
  EXPECT_EQ(hash.GetUnitCount(b), 8);
  // Back from a full B to A (2): B 254, A 3.
  for (int i = 0; i < 300; ++i) hash.AddUnitToCell(b);
  SetUnitStandGoal(m_Goals, m_pU, vA, 1, 0.0f);
  EXPECT_EQ(hash.GetUnitCount(b), 254);
  EXPECT_EQ(hash.GetUnitCount(a), 3);
  // Saturation: an empty old cell stays 0, a full new cell stays 255.
  while (hash.GetUnitCount(a) > 0) hash.RemoveUnitFromCell(a);
  hash.AddUnitToCell(b);
  SetUnitStandGoal(m_Goals, m_pU, vB, 1, 0.0f);
  EXPECT_EQ(hash.GetUnitCount(a), 0);
  EXPECT_EQ(hash.GetUnitCount(b), 255);
  EXPECT_FLOAT_EQ(m_pU->m_vStand[0], 30500.0f);
}

TEST_F(UnitGoalsTest, FormationOffsetsTurnWithTheFacing) {
  struct Case {
    uint32_t dwSlot;
    float fAngle;
    float fX, fZ;
  };
  // Slot 1: (-300, 200); slot 6: (200, 200); slot 30 is past the table.
  const float kHalfPi = 1.5707964f;
  const Case cases[] = {
      {1, 0.0f, -300.0f, 200.0f},      {6, 0.0f, 200.0f, 200.0f},
      {1, kHalfPi, 200.0f, 300.0f},    {1, -kHalfPi, -200.0f, -300.0f},
      {6, 3.14159265f, -200.0f, -200.0f}, {30, 0.0f, 0.0f, 0.0f},
  };
  Job(kGoalsJobWalker);
  for (const Case& c : cases) {
    float v[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    GetUnitFormationOffset(m_pU, c.dwSlot, c.fAngle, v);
    EXPECT_NEAR(v[0], c.fX, 1e-3f) << c.dwSlot << " at " << c.fAngle;
    EXPECT_NEAR(v[2], c.fZ, 1e-3f) << c.dwSlot << " at " << c.fAngle;
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[3], 0.0f);
  }
  EXPECT_FLOAT_EQ(GetUnitAttackRange(m_pU), 1500.0f);
  Job(kGoalsJobStill);
  EXPECT_FLOAT_EQ(GetUnitAttackRange(m_pU), 0.0f);
}

TEST_F(UnitGoalsTest, RectCentresRoundTowardZero) {
  struct Case {
    int32_t x0, z0, x1, z1, x, z;
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const Case cases[] = {
      {-3, 0, 0, 0, -1, 0},        {3, 0, 0, 0, 1, 0},     {0, -5, 0, 2, 0, -1},
      {1000, 2000, 3001, 5000, 2000, 3500}, {kMax, kMax, kMax, kMax, kMax, kMax},
  };
  for (const Case& c : cases) {
    int32_t x = 7, z = 7;
    GetRectCentre(c.x0, c.z0, c.x1, c.z1, &x, &z);
    EXPECT_EQ(x, c.x) << c.x0 << "," << c.x1;
    EXPECT_EQ(z, c.z) << c.z0 << "," << c.z1;
  }
}

TEST_F(UnitGoalsTest, AGarrisonUnitTakesItsBaseSlotsHeading) {
  // Unit 10 becomes member 11 of troop 62, the garrison of base 2 at node 9: slot 2.
  m_pState->m_Unit[kGoalsUnit].m_dwTroop = 62;
  m_pState->m_Unit[kGoalsUnit].m_dwWord5 = 11;
  m_pState->m_Base[2].m_dwPlaceNode = 9;
  m_pState->m_Base[2].m_Point[2].m_dwWord = std::bit_cast<uint32_t>(1.25f);
  m_pU->m_vPost[0] = 4321.0f;
  m_pU->m_byPostNode = 8;
  m_pU->m_fFacing = -2.0f;
  float v[4];
  uint32_t dwNode = 0, dwPost = 0;
  float fFacing = 0.0f;
  GetUnitPostPlacement(m_pU, v, &dwNode, &fFacing);
  EXPECT_FLOAT_EQ(v[0], 4321.0f);
  EXPECT_EQ(dwNode, 8u);
  EXPECT_FLOAT_EQ(fFacing, 1.25f);
  GetGarrisonBaseInfo(m_pU, &dwNode, &dwPost);
  EXPECT_EQ(dwNode, 9u);
  EXPECT_EQ(dwPost, 8u);
  // A field troop's unit keeps its own facing and has no base.
  m_pState->m_Unit[kGoalsUnit].m_dwTroop = kGoalsTroop;
  GetUnitPostPlacement(m_pU, v, &dwNode, &fFacing);
  EXPECT_FLOAT_EQ(fFacing, -2.0f);
  GetGarrisonBaseInfo(m_pU, &dwNode, &dwPost);
  EXPECT_EQ(dwNode, 128u);
  EXPECT_EQ(dwPost, 128u);
  // Node points: the centre, and the none point for no node.
  GetAreaNodePoint(2, v, &dwNode);
  EXPECT_FLOAT_EQ(v[0], 7500.0f);
  EXPECT_EQ(dwNode, 2u);
  GetAreaNodePoint(128, v, &dwNode);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[3], 1.0f);
  EXPECT_EQ(dwNode, 128u);
}

// Plan 0's kind-1 anchor is target entry 1 at (1100, 0, 2000) in node 4 (its cells
// (1, 1) and (1, 2)); the kind-4 target is entry 0 at (1000, 0, 2000). The unit is
// member 4 of its troop, and the plan watches member 4 as its kind-1 member 2.
class UnitMoveTargetTest : public UnitGoalsTest {
 protected:
  void SetUp() override {
    UnitGoalsTest::SetUp();
    SetCell(1, 1, 128, 4, 0);
    SetCell(1, 2, 128, 4, 0);
    for (int32_t& nValue : Plan().m_nValue) nValue = -1;
    Plan().m_nValue[2] = 4;
    m_pState->m_Unit[kGoalsUnit].m_dwWord5 = 4;
    m_pU->m_bySidePlan = 0;
  }
  bool Choose() { return ChooseUnitMoveTarget(m_Goals, m_pU, m_vOut, &m_dwNode, &m_fFacing); }

  float m_vOut[4] = {};
  uint32_t m_dwNode = 0;
  float m_fFacing = 0.0f;
};

TEST_F(UnitMoveTargetTest, AWatchedMemberStandsAroundTheAnchor) {
  float vAnchor[4];
  uint32_t dwAnchorNode = 0;
  ASSERT_TRUE(GetKind1AnchorPoint(Side(), vAnchor, &dwAnchorNode));
  ASSERT_EQ(dwAnchorNode, 4u);
  Troop().m_wFlags2 = 1u << 8;
  ASSERT_TRUE(Choose());
  // -120 degrees from the anchor, 100 out; facing the kind-4 target (west, -pi/2).
  EXPECT_NEAR(m_vOut[0], 1100.0f - 86.6025f, 1e-2f);
  EXPECT_NEAR(m_vOut[2], 2000.0f - 50.0f, 1e-2f);
  EXPECT_EQ(m_dwNode, 4u);
  EXPECT_NEAR(m_fFacing, -1.5707964f, 1e-6f);
  // Role bit 9 faces from the target toward the anchor.
  Troop().m_wFlags2 = 1u << 9;
  ASSERT_TRUE(Choose());
  EXPECT_NEAR(m_fFacing, 1.5707964f, 1e-6f);
  // A place that leaves the anchor's node falls back to the anchor itself.
  SetCell(1, 1, 128, 5, 0);
  ASSERT_TRUE(Choose());
  EXPECT_FLOAT_EQ(m_vOut[0], 1100.0f);
  EXPECT_FLOAT_EQ(m_vOut[2], 2000.0f);
  // Watched member 0 stands straight ahead (+z) of the anchor.
  SetCell(1, 1, 128, 4, 0);
  Plan().m_nValue[2] = -1;
  Plan().m_nValue[0] = 4;
  ASSERT_TRUE(Choose());
  EXPECT_NEAR(m_vOut[0], 1100.0f, 1e-3f);
  EXPECT_NEAR(m_vOut[2], 2100.0f, 1e-3f);
}

TEST_F(UnitMoveTargetTest, RolesAndSidesChooseTheirPlaces) {
  // Defending side 0 (the second side field), attacking side 1 (the first).
  Plan().m_nAttacker = 0;
  Plan().m_nSide = 1;
  Plan().m_nValue[2] = -1;  // no watched member: the formation points
  float vTarget[4];
  GetSidePlanTargetPosition(S_SIDE_POST_TARGET(Side().m_Kind4), vTarget);
  struct Case {
    const char* name;
    uint16_t wRole;
    uint32_t dwTroopSide;
    bool bFound;
  };
  const Case cases[] = {
      {"far rally (bit 4)", 1u << 4, 0, true}, {"own place (bit 6)", 1u << 6, 0, true},
      {"own place (bit 7)", 1u << 7, 2, true}, {"defender", 0, 0, true},
      {"attacker", 0, 1, true},                {"neither side", 0, 2, false},
      {"watched role, nobody watched", 1u << 8, 1, true},
  };
  m_pU->m_vPos[0] = 777.0f;
  m_pU->m_fFacing = 0.25f;
  for (const Case& c : cases) {
    Troop().m_wFlags2 = c.wRole;
    Troop().m_dwSide = c.dwTroopSide;
    m_dwNode = 99;
    ASSERT_EQ(Choose(), c.bFound) << c.name;
    if (!c.bFound) continue;
    float vWant[4];
    uint32_t dwWant = 0;
    float fWant = 0.0f;
    if (c.wRole == 1u << 4) {
      GetSideAiRallyPointFar(Side(), vWant, &dwWant, &fWant);
    } else if (c.wRole == 1u << 6 || c.wRole == 1u << 7) {
      vWant[0] = 777.0f, vWant[2] = 2500.0f, dwWant = 1, fWant = 0.25f;
    } else if (c.dwTroopSide == 0) {
      GetSideFormationPointFar(Side(), 4, vWant, &dwWant);
      fWant = GetYawTo(vWant, vTarget);
    } else {
      GetSideFormationPointNear(Side(), 4, vWant, &dwWant);
      fWant = GetYawTo(vTarget, vWant);
    }
    EXPECT_FLOAT_EQ(m_vOut[0], vWant[0]) << c.name;
    EXPECT_FLOAT_EQ(m_vOut[2], vWant[2]) << c.name;
    EXPECT_EQ(m_dwNode, dwWant) << c.name;
    EXPECT_FLOAT_EQ(m_fFacing, fWant) << c.name;
  }
  // A holding unit (tactical kind 5) whose troop goal does not open onto the formation
  // point keeps the troop's goal.
  Job(kGoalsJobWalker);
  Troop().m_wFlags2 = 0;
  Troop().m_dwSide = 1;
  TroopAi().m_dwTacticalOrder = 5;
  TroopAi().m_vStepPoint[0] = 31000.0f;
  TroopAi().m_byStepNode = 6;
  TroopAi().m_fStepFacing = 2.5f;
  ASSERT_TRUE(Choose());
  EXPECT_FLOAT_EQ(m_vOut[0], 31000.0f);
  EXPECT_EQ(m_dwNode, 6u);
  EXPECT_FLOAT_EQ(m_fFacing, 2.5f);
  // No side plan, or no chooser in the goal world: no target.
  m_pU->m_bySidePlan = 3;
  EXPECT_FALSE(Choose());
  m_pU->m_bySidePlan = 0;
  m_Goals.m_pfnChooseMoveTarget = nullptr;
  EXPECT_FALSE(Choose());
}

}  // namespace

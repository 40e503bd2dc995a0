// Units of two hostile troops on a small painted map for the decision tree and the
// behaviours: node 1 covers area cells 5-15 x 5-15, node 2 cells 16-20 x 5-15, linked
// both ways (flag and kind 2) at open-links cost 500. Troop 0 (side 0) has unit 10 as
// its leader and unit 11; troop 1 (side 1) has unit 20. Units are abstract (not on the
// field as actors) and walk (job 3, attack range 1000); job 2 is immobile.
//
// The think context carries the world's records, a test side-plan chooser that answers
// m_Plan while m_bPlanFound, and the rally hooks with a test side-plan lookup.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "ai/unit/unit_ai_think.h"
#include "ai/unit/unit_behaviours.h"
#include "ai/unit/unit_think_context.h"
#include "tests/ai/ai_units_fixture.h"

namespace ai_test {

struct S_TEST_PLAN_POINT {
  bool m_bFound = false;
  float m_vPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t m_dwNode = 128;
  float m_fFacing = 0.0f;
};

// The plan point the test chooser answers and the plan the troop-role lookup answers.
inline S_TEST_PLAN_POINT g_TestPlanPoint;
inline uint32_t g_dwTestTroopPlan = 3;

class UnitBehaviourTest : public AiUnitsTest {
 protected:
  static constexpr uint32_t kJobImmobile = 2;
  static constexpr uint32_t kJobWalker = 3;
  static constexpr float kRange = 1000.0f;

  void SetUp() override {
    AiUnitsTest::SetUp();
    JobFileRecord immobile{}, walker{};
    immobile[0] = walker[0] = 1;
    immobile[3] = 1, immobile[7] = 10;
    walker[6] = 10, walker[7] = 10;  // range 10 hundreds, speed 10
    WriteJobs({{kJobImmobile, immobile}, {kJobWalker, walker}});
    SetHostile(0, 1);
    SetHostile(1, 0);

    for (uint8_t n : {1, 2}) {
      S_AREA_NODE& node = m_pState->m_AreaNode[n];
      node.m_nStatus = 0;
      node.m_byBaseIndex = 20;
      node.m_byBaseSlot = 24;
      SetRouteCost(n, n, 0);
    }
    m_pState->m_AreaNode[1].m_vPos[0] = 10500.0f, m_pState->m_AreaNode[1].m_vPos[2] = 10500.0f;
    m_pState->m_AreaNode[2].m_vPos[0] = 18500.0f, m_pState->m_AreaNode[2].m_vPos[2] = 10500.0f;
    m_pState->m_AreaNode[1].m_Link[0] = {2, 2, 2};
    m_pState->m_AreaNode[2].m_Link[0] = {1, 2, 2};
    SetRouteCost(1, 2, 500);
    SetRouteCost(2, 1, 500);
    for (uint32_t x = 5; x <= 20; ++x) {
      for (uint32_t z = 5; z <= 15; ++z) SetCell(x, z, 128, x <= 15 ? 1 : 2, 0);
    }

    PlaceTroop(0, 0, 1, 10500.0f, 10500.0f);
    PlaceTroop(1, 1, 1, 12500.0f, 10500.0f);
    m_pU = &PlaceAbstractUnit(10, 0, 1, 10500.0f, 10500.0f);
    m_pF = &PlaceAbstractUnit(11, 0, 1, 11500.0f, 10500.0f);
    m_pT = &PlaceAbstractUnit(20, 1, 1, 10500.0f, 11000.0f);
    m_pState->m_Troop[0].m_dwLeaderPosition = 0;
    m_pState->m_Troop[1].m_dwLeaderPosition = 0;
    for (S_UNIT_AI* p : {m_pU, m_pF, m_pT}) {
      for (float* v : {p->m_vMoveGoal, p->m_vWaypoint, p->m_vPost}) {
        v[0] = p->m_vPos[0], v[2] = p->m_vPos[2];
      }
      p->m_byMoveGoalNode = p->m_byWaypointNode = p->m_byPostNode = p->m_byNode;
    }

    m_World.m_pTroopAi = World().m_TroopAi;
    m_World.m_pUnitAi = World().m_UnitAi;
    m_World.m_pSpots = &World().m_Spots;
    m_World.m_Goals.m_pNavMap = &World().m_NavMap;
    m_World.m_Goals.m_pRouteCache = &World().m_RouteCache;
    m_World.m_Goals.m_BaseAi = World().m_BaseAi;
    m_World.m_Goals.m_SideAi = World().m_SideAi;
    m_World.m_Goals.m_pfnChooseMoveTarget = &ChooseTestPlanPoint;
    m_Context.m_pRecord = m_pU;
    m_Context.m_pWorld = &m_World;

    g_TestPlanPoint = S_TEST_PLAN_POINT{};
    g_dwTestTroopPlan = 3;
    S_UNIT_THINK_HOOKS thinkHooks;
    thinkHooks.m_pfnFindSidePlanOfTroopRole = [](uint32_t) { return g_dwTestTroopPlan; };
    SetUnitThinkHooks(thinkHooks);
    S_UNIT_BEHAVIOUR_HOOKS behaviourHooks;
    behaviourHooks.m_pfnGetSideAiRallyPoint = &TestRallyPoint<2200>;
    behaviourHooks.m_pfnGetSideAiRallyPointFar = &TestRallyPoint<3000>;
    SetUnitBehaviourHooks(behaviourHooks);
  }
  void TearDown() override {
    SetUnitThinkHooks(S_UNIT_THINK_HOOKS{});
    SetUnitBehaviourHooks(S_UNIT_BEHAVIOUR_HOOKS{});
    AiUnitsTest::TearDown();
  }

  // Unit u in troop t, walking, not on the field as an actor.
  S_UNIT_AI& PlaceAbstractUnit(uint32_t dwUnit, uint32_t dwTroop, uint8_t byNode, float fX, float fZ) {
    S_UNIT_AI& record = PlaceUnit(dwUnit, dwTroop, byNode, fX, fZ);
    S_UNIT& unit = m_pState->m_Unit[dwUnit];
    unit.m_dwFirstMask = unit.m_dwSecondMask = 0;
    unit.m_dwJob = kJobWalker;
    unit.m_dwAreaNode = byNode;
    return record;
  }
  void SetJob(const S_UNIT_AI* pRecord, uint32_t dwJob) { m_pState->m_Unit[pRecord->m_dwUnit].m_dwJob = dwJob; }
  void SetTroopRoles(uint32_t dwTroop, uint16_t wRoles) { m_pState->m_Troop[dwTroop].m_wFlags2 = wRoles; }
  void BlockArea(uint32_t dwX, uint32_t dwZ) {
    const uint32_t dwBit = dwZ * 96 + dwX;
    World().m_NavMap.m_byBlockedArea[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
  }
  void SetPlanPoint(float fX, float fZ, uint32_t dwNode) {
    g_TestPlanPoint.m_bFound = true;
    g_TestPlanPoint.m_vPoint[0] = fX, g_TestPlanPoint.m_vPoint[2] = fZ;
    g_TestPlanPoint.m_dwNode = dwNode;
  }
  // The unit's target is the enemy unit 20.
  void AimAtEnemy() {
    m_pU->m_pTarget = m_pT;
    m_pU->m_dwFlags |= kUnitAiHasTarget;
  }

  static bool ChooseTestPlanPoint(std::span<const S_SIDE_AI>, const S_UNIT_AI*, float (&vOut)[4], uint32_t* pdwNode,
                                  float* pfFacing) {
    if (!g_TestPlanPoint.m_bFound) return false;
    for (int i = 0; i < 4; ++i) vOut[i] = g_TestPlanPoint.m_vPoint[i];
    *pdwNode = g_TestPlanPoint.m_dwNode;
    *pfFacing = g_TestPlanPoint.m_fFacing;
    return true;
  }
  // A rally point d along +x from node 1's centre, in node 1.
  template <int kDistance>
  static void TestRallyPoint(const S_SIDE_AI&, float (&vOut)[4], uint32_t* pdwNode, float* pfFacing) {
    vOut[0] = 10500.0f + kDistance, vOut[1] = 0.0f, vOut[2] = 10500.0f, vOut[3] = 1.0f;
    *pdwNode = 1;
    *pfFacing = 1.0f;
  }

  S_UNIT_THINK_WORLD m_World;
  S_UNIT_THINK_CONTEXT m_Context;
  S_UNIT_AI* m_pU = nullptr;  // unit 10, troop 0's leader
  S_UNIT_AI* m_pF = nullptr;  // unit 11, troop 0's follower
  S_UNIT_AI* m_pT = nullptr;  // unit 20, troop 1's leader
};

}  // namespace ai_test

#include "ai/rules/role_troops.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/unit/troop_setup.h"
#include "battle/core/side_plan.h"
#include "battle/troops/record_operations.h"
#include "tests/ai/unit/troop_setup_fixture.h"

namespace {

using troop_setup_test::TroopSetupTest;

constexpr uint16_t kRoleCommonBits = kTroopFlags2Bit11 | kTroopFlags2KeepWhenEmpty;

void SetPoint(S_SIDE_PLAN_POINT& point, float fX, float fZ, float fHeading) {
  point.m_vPos[0] = fX;
  point.m_vPos[1] = 0.0f;
  point.m_vPos[2] = fZ;
  point.m_vPos[3] = 1.0f;
  point.m_fHeading = fHeading;
  point.m_bValid = 1;
}

bool IsOutOfAction(const S_UNIT& unit) {
  return unit.m_byFlags == 6 && unit.m_dwWord8 == 0 && unit.m_dwFirstMask == 0 && unit.m_dwSecondMask == 0 &&
         unit.m_dwStrength == 0 && unit.m_dwWord13 == 0 && unit.m_dwWord17 == 0;
}

// Side 0 (troop 0 at 3500, 1500) attacks with plan 0; side 1 (troop 1 at 2500, 1500)
// defends it. The plan's object stands at (2000, 2000) facing +z, its rectangle covers
// x 0-8000, z 0-4000, and its role troops are six spare troops.
class RoleTroopsTest : public TroopSetupTest {
 protected:
  void OpenPlanBattle() {
    for (uint32_t n : {1u, 2u, 3u, 4u, 13u}) m_aTemplates[n] = TemplateRow(3);
    m_aTemplates[12] = TemplateRow(6);
    m_aTemplates[14] = TemplateRow(2);
    OpenBattle({{0, Row(0, 35, 15, {{335, 1}})}, {1, Row(1, 25, 15, {{336, 1}})}});
    S_SIDE_PLAN& plan = Plan();
    plan.m_nSide = 0;
    plan.m_nAttacker = 1;
    for (int32_t& nTroop : plan.m_nTroop) nTroop = static_cast<int32_t>(PopSpareTroop());
    SetPoint(plan.m_Object, 2000.0f, 2000.0f, 0.0f);
    SetPoint(plan.m_Part2, 1000.0f, 1000.0f, 0.25f);
    for (uint32_t i = 0; i < 2; ++i) {
      SetPoint(plan.m_Group1[i], 1000.0f + 200.0f * static_cast<float>(i), 3000.0f, 0.5f);
      SetPoint(plan.m_Group2[i], 6000.0f + 200.0f * static_cast<float>(i), 1000.0f, 0.75f);
    }
    plan.m_nGroup1Count = 2;
    plan.m_nGroup2Count = 2;
    plan.m_nRectX0 = 0;
    plan.m_nRectZ0 = 0;
    plan.m_nRectX1 = 8000;
    plan.m_nRectZ1 = 4000;
  }

  static S_SIDE_PLAN& Plan(uint32_t p = 0) { return State().m_SidePlan[p]; }
  static uint32_t RoleTroop(uint32_t r, uint32_t p = 0) { return static_cast<uint32_t>(Plan(p).m_nTroop[r]); }
};

TEST_F(RoleTroopsTest, WithoutThePart2PointOnlyRoles2And3Deploy) {
  OpenPlanBattle();
  Plan().m_Part2.m_bValid = 0;
  Plan().m_nGroup1Count = 0;
  DeployPlanRoleTroop0(0);
  DeployPlanRoleTroop1(0);
  DeployPlanRoleTroop2(0);
  DeployPlanRoleTroop3(0);
  DeployPlanRoleTroop4(0, 1);
  DeployPlanRoleTroop5(0);
  for (uint32_t r : {0u, 1u, 4u, 5u}) {
    EXPECT_EQ(Troop(RoleTroop(r)).m_dwSide, 3u) << "role " << r;
    EXPECT_EQ(Troop(RoleTroop(r)).m_Members.m_dwCount, 0u) << "role " << r;
  }

  // Role 2, kind-2 count 0: every member out of action, none moved to a target.
  const S_TROOP& crews = Troop(RoleTroop(2));
  EXPECT_EQ(crews.m_dwSide, 1u);
  EXPECT_EQ(crews.m_wFlags2 & (kRoleCommonBits | kTroopFlags2Role0 << 2), kRoleCommonBits | kTroopFlags2Role0 << 2);
  EXPECT_NE(crews.m_wFlags2 & kTroopFlags2Dynamic, 0u);
  EXPECT_FLOAT_EQ(crews.m_vPos[2], 3000.0f);
  ASSERT_EQ(crews.m_Members.m_dwCount, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(IsOutOfAction(Member(RoleTroop(2), i))) << i;
    EXPECT_NE(Member(RoleTroop(2), i).m_fValue6, 0.5f) << i;
  }

  // Role 3 for the attacking side: members 0 and 1 at kind-0 targets 0 and 1 keep
  // their values, member 2 is out of action.
  const uint32_t t3 = RoleTroop(3);
  EXPECT_EQ(Troop(t3).m_dwSide, 0u);
  EXPECT_NE(Troop(t3).m_wFlags2 & kTroopFlags2Role0 << 3, 0u);
  ASSERT_EQ(Troop(t3).m_Members.m_dwCount, 3u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(Member(t3, i).m_vPos[0], 6000.0f + 200.0f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(Member(t3, i).m_fValue6, 0.75f);
    EXPECT_EQ(Member(t3, i).m_dwAreaNode, 1u);
    EXPECT_EQ(Member(t3, i).m_dwWord8, 2u);
    EXPECT_EQ(Member(t3, i).m_byFlags, 0u);
  }
  EXPECT_TRUE(IsOutOfAction(Member(t3, 2)));
}

TEST_F(RoleTroopsTest, DefendingRolesDeployAroundThePlan) {
  OpenPlanBattle();
  DeployPlanRoleTroop0(0);
  DeployPlanRoleTroop1(0);
  DeployPlanRoleTroop2(0);
  DeployPlanRoleTroop4(0, 1);

  // Role 0 starts at the defender in the rectangle, facing the point 200 ahead of the
  // object, with campaign kind 6 toward it.
  const uint32_t t0 = RoleTroop(0);
  EXPECT_EQ(Troop(t0).m_dwSide, 1u);
  EXPECT_NE(Troop(t0).m_wFlags2 & kTroopFlags2Role0, 0u);
  EXPECT_FLOAT_EQ(Member(t0, 0).m_vPos[0], 2500.0f);
  EXPECT_NEAR(Troop(t0).m_fWord10, std::atan2(-500.0f, 700.0f), 0.02f);
  EXPECT_EQ(TroopAi(t0).m_dwCampaignOrder, 6u);
  EXPECT_FLOAT_EQ(TroopAi(t0).m_vTacticalPoint[2], 2200.0f);
  EXPECT_EQ(Troop(t0).m_Members.m_dwCount, 4u);  // template 1 takes a reserve

  // Role 1: troop and leader at the part-2 point, the leader out of action there.
  const uint32_t t1 = RoleTroop(1);
  EXPECT_FLOAT_EQ(Troop(t1).m_vPos[0], 1000.0f);
  EXPECT_FLOAT_EQ(Troop(t1).m_fWord10, 0.25f);
  EXPECT_FLOAT_EQ(Member(t1, 0).m_vPos[2], 1000.0f);
  EXPECT_EQ(Member(t1, 0).m_dwAreaNode, 0u);
  EXPECT_TRUE(IsOutOfAction(Member(t1, 0)));
  EXPECT_FALSE(IsOutOfAction(Member(t1, 1)));
  EXPECT_EQ(TroopAi(t1).m_dwCampaignOrder, 7u);

  // Role 2 with two kind-2 targets: members 0 and 1 at them, out of action; member 2
  // out of action where it stood.
  const uint32_t t2 = RoleTroop(2);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(Member(t2, i).m_vPos[0], 1000.0f + 200.0f * static_cast<float>(i)) << i;
    EXPECT_EQ(Member(t2, i).m_dwAreaNode, 0u);
  }
  for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(IsOutOfAction(Member(t2, i))) << i;

  // Role 4 from troop 1: members from max(2 x 2 + 1, 4) = 5 on are out of action.
  const uint32_t t4 = RoleTroop(4);
  EXPECT_NE(Troop(t4).m_wFlags2 & kTroopFlags2Role0 << 4, 0u);
  EXPECT_FLOAT_EQ(Member(t4, 0).m_vPos[0], 2500.0f);
  ASSERT_EQ(Troop(t4).m_Members.m_dwCount, 7u);
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(IsOutOfAction(Member(t4, i)), i >= 5) << i;
}

TEST_F(RoleTroopsTest, Role5IsFoundInItsPlanBeforeAnyDefenderCame) {
  OpenPlanBattle();
  Plan().m_nAttacker = 3;
  DeployPlanRoleTroop5(0);
  const uint32_t t5 = RoleTroop(5);
  EXPECT_EQ(Troop(t5).m_dwSide, 0u);
  EXPECT_NE(Troop(t5).m_wFlags2 & kTroopFlags2Role0 << 5, 0u);
  EXPECT_FLOAT_EQ(Member(t5, 0).m_vPos[2], 4000.0f);  // 2000 ahead of the object
  EXPECT_EQ(Member(t5, 0).m_dwAreaNode, 2u);
  EXPECT_EQ(Troop(t5).m_dwLevel, 2u);
  EXPECT_EQ(TroopAi(t5).m_dwTacticalOrder, 5u);
  EXPECT_EQ(FindSidePlanOfTroopAnyRole(t5), 0u);

  // Once a siege plan has ended, a new role-5 troop comes at base level 1.
  S_SIDE_PLAN& ended = Plan(1);
  ended.m_nSide = 1;
  ended.m_Part2.m_bValid = 1;
  ended.m_nState = S_SIDE_PLAN::kStateFinished;
  S_SIDE_PLAN& next = Plan(2);
  next.m_nSide = 0;
  next.m_Object = Plan().m_Object;
  next.m_Part2 = Plan().m_Part2;
  next.m_nTroop[5] = static_cast<int32_t>(PopSpareTroop());
  DeployPlanRoleTroop5(2);
  EXPECT_EQ(Troop(RoleTroop(5, 2)).m_dwLevel, 1u);
}

TEST_F(RoleTroopsTest, EventTroopLeavesFromTheBaseGateUnlessTheSideIsFull) {
  OpenPlanBattle();
  S_BASE& base = State().m_Base[3];
  base.m_dwPlaceNode = 1;
  base.m_dwPlaceSlot = 5;
  base.m_byFlag = 0;
  State().m_BaseSlot[5].m_byNode = 0;
  const uint32_t t = SpawnEventTroopAtBase(0, 3);
  ASSERT_LT(t, kTroopCount);
  EXPECT_EQ(State().m_Side[0].m_dwWord18, t);
  EXPECT_FLOAT_EQ(Member(t, 0).m_vPos[0], 1500.0f);  // node 0, the gate's
  EXPECT_NEAR(Troop(t).m_fWord10, 1.5707964f, 0.02f);
  const S_TROOP_AI& ai = TroopAi(t);
  EXPECT_EQ(ai.m_dwCampaignOrder, 8u);
  EXPECT_EQ(ai.m_dwTacticalOrder, 6u);
  EXPECT_EQ(ai.m_byTacticalSpot, 3u);
  EXPECT_EQ(ai.m_byTacticalNode, 1u);
  EXPECT_FLOAT_EQ(ai.m_vTacticalPoint[0], 5500.0f);

  // On alert the troop leaves from the base's own node.
  base.m_byFlag = 1;
  const uint32_t t2 = SpawnEventTroopAtBase(1, 3);
  ASSERT_LT(t2, kTroopCount);
  EXPECT_FLOAT_EQ(Member(t2, 0).m_vPos[0], 5500.0f);

  // A side holding six plain dynamic troops gets none, and keeps its event troop.
  while (State().m_Side[0].m_SpareList.m_dwCount < 6) {
    const uint32_t dwTroop = PopSpareTroop();
    ASSERT_LT(dwTroop, kTroopCount);
    State().m_Side[0].m_SpareList.Append(static_cast<uint8_t>(dwTroop));
  }
  EXPECT_EQ(SpawnEventTroopAtBase(0, 3), kTroopCount);
  EXPECT_EQ(State().m_Side[0].m_dwWord18, t);
}

TEST_F(RoleTroopsTest, OutpostControlFollowsTheSoldiersLeft) {
  m_aTemplates[5] = TemplateRow(3);
  OpenBattle({});
  const uint32_t t = AllocateTemplateTroop(5, 0);
  ASSERT_LT(t, kTroopCount);
  const float vPos[4] = {3500.0f, 0.0f, 1500.0f, 1.0f};
  DeployTemplateTroop(5, t, 0, vPos, 0.0f, S_TEMPLATE_ORDER{4, 0, 100, 128, {}}, 128);
  const CCoarseCellGrid::S_SPAWNED_TROOP record{t, 0, 5 * 24 + 7};
  const CCoarseCellGrid::S_OUTPOST& outpost = State().m_CoarseGrid.m_Outpost[7 * 24 + 5];
  State().m_CoarseGrid.m_Outpost[7 * 24 + 5].m_byTroop = static_cast<uint8_t>(t);

  UpdateOutpostFromSpawnedTroop(record);  // three full members
  EXPECT_EQ(outpost.m_byControl, 100u);
  EXPECT_EQ(outpost.m_byReady, 1u);
  EXPECT_EQ(outpost.m_byTroop, 80u);

  Member(t, 1).m_dwWord8 = 1;  // one soldier short: 62 of 63
  UpdateOutpostFromSpawnedTroop(record);
  EXPECT_EQ(outpost.m_byControl, 98u);
  EXPECT_EQ(outpost.m_byReady, 0u);

  Member(t, 2).m_byFlags = 2;  // without its leader: its soldiers alone
  UpdateOutpostFromSpawnedTroop(record);
  EXPECT_EQ(outpost.m_byControl, 68u);  // (21 + 20 + 2) x 100 / 63

  Troop(t).m_Members.Clear();  // no members: nothing to divide
  UpdateOutpostFromSpawnedTroop(record);
  EXPECT_EQ(outpost.m_byControl, 0u);
  EXPECT_EQ(outpost.m_byReady, 0u);

  // A record without an outpost cell changes nothing.
  State().m_CoarseGrid.m_Outpost[0].m_byControl = 40;
  UpdateOutpostFromSpawnedTroop({t, 0, CCoarseCellGrid::kCellCount});
  EXPECT_EQ(State().m_CoarseGrid.m_Outpost[0].m_byControl, 40u);
}

}  // namespace

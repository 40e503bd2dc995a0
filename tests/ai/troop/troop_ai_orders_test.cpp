/*
 * Checks how a troop AI record gets its targets, first from the battle troop's leader and then
 * from the order setters. StartTroop builds the troop and its members before initialising the
 * record, since the record takes its place and facing from the leader. Setters then aim one layer
 * (campaign, tactical or movement) at a troop, a spot or a point, and the tests read back the
 * node, point and target fields.
 */
#include "ai/troop/troop_ai_orders.h"

#include <gtest/gtest.h>

#include "tests/ai/unit/member_steps_fixture.h"

namespace ai_test {
namespace {

class TroopAiOrdersTest : public MemberStepsTest {
 protected:
  // Troop 10 in play, its leader (the second member) at (4500, 500) in node 2 facing
  // 0.5; with bFixed the troop keeps to its given targets (second flag word bit 5).
  S_TROOP_AI& StartTroop(bool bFixed) {
    // The troop's x of 0, the first member's 500 and the leader's 4500 all differ, so a value
    // taken from the wrong source shows up.
    S_TROOP& troop = MakeTroop(10, 0, 0.0f, 500.0f);
    if (bFixed) troop.m_wFlags2 = 1u << 5;
    AddMember(10, kJobFour, 500.0f, 500.0f, 0);
    const uint32_t dwLeader = AddMember(10, kJobFour, 4500.0f, 500.0f, 2);
    Unit(dwLeader).m_fValue6 = 0.5f;
    troop.m_dwLeaderPosition = 1;
    S_TROOP_AI& record = World().m_TroopAi[10];
    InitTroopAiFromTroop(&record, 10);
    return record;
  }
};

TEST_F(TroopAiOrdersTest, StartFromTheTroopTakesTheLeadersPlaceForEveryTarget) {
  S_TROOP_AI& record = StartTroop(true);
  EXPECT_NE(record.m_dwFlags & kTroopAiActive, 0u);
  EXPECT_EQ(record.m_byNode, 2);
  EXPECT_EQ(record.m_vPos[0], 4500.0f);
  EXPECT_EQ(record.m_fFacing, 0.5f);
  EXPECT_EQ(record.m_dwCampaignOrder, kAiNoCampaignOrder);
  for (const uint8_t byNode : {record.m_byTacticalNode, record.m_byMoveNode, record.m_byStepNode}) EXPECT_EQ(byNode, 2);
  for (const float* p : {record.m_vTacticalPoint, record.m_vMovePoint, record.m_vStepPoint}) EXPECT_EQ(p[0], 4500.0f);
  EXPECT_EQ(record.m_fStepFacing, 0.5f);

  // The leader position beyond the list: member 0 leads.
  State().m_Troop[10].m_dwLeaderPosition = 7;
  // Two members make 7 an invalid index, so x falls back to 500 instead of 4500.
  InitTroopAiFromTroop(&record, 10);
  EXPECT_EQ(record.m_vPos[0], State().m_Unit[0].m_vPos[0]);

  // A troop out of play gets only the reset.
  State().m_Troop[10].m_wFlags = 4;
  // The record still holds the earlier start's values, which proves that the reset clears them.
  InitTroopAiFromTroop(&record, 10);
  EXPECT_EQ(record.m_dwFlags, 0u);
  EXPECT_EQ(record.m_byStepNode, kAiNoNode);
}

TEST_F(TroopAiOrdersTest, SettersAimAtTheirTroopSpotOrPoint) {
  S_TROOP_AI& record = StartTroop(true);
  S_TROOP_AI& other = World().m_TroopAi[11];
  other.m_byNode = 4;
  other.m_vPos[0] = 8500.0f;

  // The target comes from the AI record of troop 11, the one place where 8500 was written.
  SetTacticalOrderTroop(&record, 3, 11);
  EXPECT_EQ(record.m_dwTacticalOrder, 3u);
  EXPECT_EQ(record.m_dwTacticalTroop, 11u);
  EXPECT_EQ(record.m_byTacticalNode, 4);
  EXPECT_EQ(record.m_vTacticalPoint[0], 8500.0f);

  // Census record 1 watches node 2; record 50 none.
  World().m_Census[1].m_byNode = 2;
  World().m_Census[50].m_byNode = kAiNoNode;
  // The spot leads to its node and the node to its centre: spot 1, node 2, that node's position.
  SetMovementStateSpot(&record, 5, 1);
  EXPECT_EQ(record.m_dwMoveState, 5u);
  EXPECT_EQ(record.m_byMoveSpot, 1);
  EXPECT_EQ(record.m_byMoveNode, 2);
  EXPECT_EQ(record.m_vMovePoint[0], State().m_AreaNode[2].m_vPos[0]);
  // With no node behind the spot the point becomes the origin with w 1, and the earlier target
  // troop 11 is dropped.
  SetTacticalOrderSpot(&record, 6, 50);
  EXPECT_EQ(record.m_byTacticalNode, kAiNoNode);
  EXPECT_EQ(record.m_vTacticalPoint[0], 0.0f);
  EXPECT_EQ(record.m_vTacticalPoint[3], 1.0f);
  EXPECT_EQ(record.m_dwTacticalTroop, kAiNoTroop);

  const float vPoint[4] = {123.0f, 0.0f, 456.0f, 1.0f};
  // An explicit point is kept as given, and spot 1 from the previous movement order is forgotten.
  SetMovementStatePoint(&record, 4, 5, vPoint);
  EXPECT_EQ(record.m_byMoveNode, 5);
  EXPECT_EQ(record.m_vMovePoint[2], 456.0f);
  EXPECT_EQ(record.m_byMoveSpot, kAiNoSpot);

  SetCampaignOrderAtNode(&record, 1, 5, vPoint);
  EXPECT_EQ(record.m_dwCampaignOrder, 1u);
  EXPECT_EQ(record.m_byCampaignNode, 5);
  SetCampaignOrder(&record, 8);
  EXPECT_EQ(record.m_byCampaignNode, kAiNoNode);
  EXPECT_EQ(record.m_vCampaignPoint[0], 0.0f);

  // Clearing a layer returns it to the troop's own place.
  SetMovementState(&record, 0);
  EXPECT_EQ(record.m_byMoveNode, 2);
  EXPECT_EQ(record.m_vMovePoint[0], 4500.0f);
  EXPECT_EQ(record.m_dwMoveTroop, kAiNoTroop);
}

TEST_F(TroopAiOrdersTest, ACampaignTargetOnAGatewayMovesToTheNearestPlainNode) {
  S_TROOP_AI& record = StartTroop(true);
  for (S_AREA_NODE& node : State().m_AreaNode) node.m_byBaseSlot = 24;
  State().m_AreaNode[3].m_byBaseSlot = 2;  // a gateway node
  const float vPoint[4] = {6500.0f, 0.0f, 500.0f, 1.0f};
  SetCampaignOrderAtNode(&record, 1, 3, vPoint);
  // Node 3 is centred on x 6500, with nodes 2 and 4 both 2000 away, so the test accepts any valid
  // node but 3.
  EXPECT_NE(record.m_byCampaignNode, 3);
  EXPECT_LT(record.m_byCampaignNode, kAiNoNode);
  EXPECT_EQ(record.m_vCampaignPoint[0], State().m_AreaNode[record.m_byCampaignNode].m_vPos[0]);
}

}  // namespace
}  // namespace ai_test

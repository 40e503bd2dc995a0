// A troop taking up its side's event: each kind's check with its request, modifier
// timer and confirmation.
#include "ai/orders/troop_side_events.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "ai/troop/troop_ai_orders.h"
#include "tests/ai/troop/troop_think_fixture.h"
#include "tests/ai/unit/troop_setup_fixture.h"

namespace ai_test {
namespace {

class TroopSideEventsTest : public TroopThinkTest {
 protected:
  // Troop 5 of side 1 (fighting side 0) at node 1, its tactical target troop 3 (side 0,
  // active); a capturable spot (census 3) at node 2 and side 1's base 0 at node 1.
  void SetUp() override {
    TroopThinkTest::SetUp();
    SetHostile(1, 0);
    Troop(5, 1, 1, 1000.0f, 1000.0f, 10);
    Troop(3, 0, 2, 3000.0f, 1000.0f, 20);
    World().m_Census[3].m_byNode = 2;
    SetRouteCost(1, 2, 10);
    S_BASE& base = m_pState->m_Base[0];
    base.m_dwKind = 0;
    base.m_dwSide = 1;
    base.m_byFlag = 1;
    base.m_dwPlaceNode = 1;
    m_World = ThinkWorld();
  }
  S_TROOP_AI& Record() { return World().m_TroopAi[5]; }
  S_SIDE_EVENT& Event() { return World().m_SideEvent[1]; }
  // The check of kind k on troop 5 from a fresh event and troop, with a timer cap.
  bool Check(uint32_t dwKind, uint8_t bySuccesses, uint32_t dwCap) {
    Requests().ResetRequests();
    Event() = S_SIDE_EVENT{};
    Event().m_bySide = 1;
    Event().m_byKind = static_cast<uint8_t>(dwKind);
    Event().m_bySuccesses = bySuccesses;
    S_TROOP_AI& record = Record();
    record.m_dwFlags = kTroopAiActive;
    SetTacticalOrderTroop(&record, 3, 3);
    for (S_BOUNDED_VALUE& timer : m_pState->m_Troop[5].m_Gauge) timer = {0, dwCap};
    return CheckSideEventForTroop(m_World, 5, dwKind);
  }
  S_TROOP_THINK_WORLD m_World;
};

TEST_F(TroopSideEventsTest, EachKindsCheckGivesItsPartTimerRequestAndConfirmation) {
  struct S_CASE {
    uint32_t m_dwKind;
    uint32_t m_dwCap;
    uint32_t m_dwTimer;       // modifier timer index
    uint32_t m_dwSeconds;     // its seconds left afterwards
    S_BATTLE_REQUEST m_Request;
    uint8_t m_byFlags;        // the event's flags afterwards
  };
  const S_CASE cases[] = {
      {1, 9999, 0, 60, {4, 5, 80, 20}, 1},
      {1, 45, 0, 45, {4, 5, 80, 20}, 1},
      {2, 9999, 0, 120, {5, 5, 80, 0}, 1},
      {3, 200, 0, 200, {6, 5, 3, 20}, 1},
      {5, 9999, 1, 300, {8, 5, 3, 20}, 3},
      {6, 9999, 1, 300, {9, 3, 3, 20}, 3},
  };
  for (const S_CASE& c : cases) {
    ASSERT_TRUE(Check(c.m_dwKind, 0, c.m_dwCap)) << "kind " << c.m_dwKind;
    EXPECT_NE(Record().m_dwFlags & kTroopAiInSideEvent, 0u) << "kind " << c.m_dwKind;
    EXPECT_EQ(m_pState->m_Troop[5].m_Gauge[c.m_dwTimer].m_dwValue, c.m_dwSeconds) << "kind " << c.m_dwKind;
    const S_BATTLE_REQUEST& request = Requests().m_Request[0];
    EXPECT_EQ(request.m_byKind, c.m_Request.m_byKind) << "kind " << c.m_dwKind;
    EXPECT_EQ(request.m_byTroop, c.m_Request.m_byTroop) << "kind " << c.m_dwKind;
    EXPECT_EQ(request.m_bySecond, c.m_Request.m_bySecond) << "kind " << c.m_dwKind;
    EXPECT_EQ(request.m_byBase, c.m_Request.m_byBase) << "kind " << c.m_dwKind;
    EXPECT_EQ(Event().m_byFlags, c.m_byFlags) << "kind " << c.m_dwKind;
    EXPECT_EQ(Event().m_bySuccesses, 1) << "kind " << c.m_dwKind;
  }
  // Kinds 1 and 2 aim the tactical order at their spot or base.
  Check(1, 0, 9999);
  EXPECT_EQ(Record().m_byTacticalSpot, 3);
  Check(2, 0, 9999);
  EXPECT_EQ(Record().m_byTacticalSpot, 0);
}

TEST_F(TroopSideEventsTest, LaterSuccessesPostNothingAndKindSixStopsAtFive) {
  for (const uint32_t dwKind : {5u, 6u}) {
    ASSERT_TRUE(Check(dwKind, 1, 9999));
    EXPECT_EQ(Requests().m_Request[0].m_byKind, kBattleRequestFree) << dwKind;
    EXPECT_EQ(Event().m_bySuccesses, 2) << dwKind;
  }
  EXPECT_TRUE(Check(6, 4, 9999));
  EXPECT_FALSE(Check(6, 5, 9999));
  EXPECT_EQ(Record().m_dwFlags & kTroopAiInSideEvent, 0u);
  EXPECT_EQ(m_pState->m_Troop[5].m_Gauge[1].m_dwValue, 0u);
  EXPECT_EQ(Event().m_byFlags, 0);
  EXPECT_EQ(Event().m_bySuccesses, 5);

  Check(1, 255, 9999);
  EXPECT_EQ(Event().m_bySuccesses, 255) << "the count saturates";
}

TEST_F(TroopSideEventsTest, FailedChecksConfirmNothing) {
  // Kind 6 with an inactive commander troop: the troop's part and timer stay set.
  World().m_TroopAi[3].m_dwFlags = 0;
  EXPECT_FALSE(Check(6, 0, 9999));
  EXPECT_NE(Record().m_dwFlags & kTroopAiInSideEvent, 0u);
  EXPECT_EQ(m_pState->m_Troop[5].m_Gauge[1].m_dwValue, 300u);
  EXPECT_EQ(Event().m_byFlags, 0);
  EXPECT_EQ(Requests().m_Request[0].m_byKind, kBattleRequestFree);

  // Kind 1 without a capturable spot and kind 2 without a friendly base drop the order.
  World().m_Census[3].m_byNode = kAiNoNode;
  m_pState->m_Base[0].m_byFlag = 0;
  for (const uint32_t dwKind : {1u, 2u}) {
    EXPECT_FALSE(Check(dwKind, 0, 9999)) << dwKind;
    EXPECT_EQ(Record().m_dwTacticalOrder, 0u) << dwKind;
    EXPECT_EQ(Record().m_dwFlags & kTroopAiInSideEvent, 0u) << dwKind;
    EXPECT_EQ(Event().m_bySuccesses, 0) << dwKind;
  }

  // Kind 4 when no event troop can be made at the named base; kinds outside 1-6.
  EXPECT_FALSE(Check(4, 0, 9999));
  EXPECT_EQ(Record().m_dwTacticalOrder, 3u) << "the order stays when nothing was made";
  for (const uint32_t dwKind : {0u, 7u}) EXPECT_FALSE(Check(dwKind, 0, 9999)) << dwKind;
  EXPECT_FALSE(CheckSideEventForTroop(m_World, 80, 1));
}

// Kind 4 on a set-up battle whose templates can make the event troop; troop 1 (side 1)
// takes it up.
class TroopSideEventKind4Test : public troop_setup_test::TroopSetupTest {};

TEST_F(TroopSideEventKind4Test, AnEventTroopIsMadeAtTheBaseAndTheTroopStands) {
  m_aTemplates[14] = TemplateRow(2);
  OpenBattle({{0, Row(0, 35, 15, {{335, 1}})}, {1, Row(1, 25, 15, {{336, 1}})}});
  ASSERT_TRUE(CBattleRequestBlock::Create());
  CBattleWorld& world = *GetBattleWorld();
  S_BASE& base = State().m_Base[3];
  base.m_dwPlaceNode = 1;
  base.m_dwPlaceSlot = 24;
  S_TROOP_AI& record = TroopAi(1);
  SetTacticalOrderSpot(&record, 6, 3);
  SetMovementState(&record, 5);
  world.m_SideEvent[1].m_byKind = 4;
  S_TROOP_THINK_WORLD think;
  think.m_pTroopAi = world.m_TroopAi;
  think.m_pUnitAi = world.m_UnitAi;
  think.m_pCensus = world.m_Census;
  think.m_pSideAi = world.m_SideAi;
  think.m_pSideEvent = world.m_SideEvent;
  think.m_pMessages = &world.m_Messages;
  think.m_pRequests = GetBattleRequestBlock();

  EXPECT_TRUE(CheckSideEventForTroop(think, 1, 4));
  const uint32_t dwNew = State().m_Side[1].m_dwWord18;
  ASSERT_LT(dwNew, kTroopCount);
  EXPECT_NE(TroopAi(dwNew).m_dwFlags & kTroopAiInSideEvent, 0u);
  EXPECT_EQ(record.m_dwTacticalOrder, 0u);
  EXPECT_EQ(record.m_dwMoveState, 0u);
  const S_BATTLE_REQUEST& request = GetBattleRequestBlock()->m_Request[0];
  EXPECT_EQ(request.m_byKind, 7);
  EXPECT_EQ(request.m_byTroop, 1);
  EXPECT_EQ(request.m_bySecond, 80);
  EXPECT_EQ(request.m_byBase, 3);
  EXPECT_EQ(world.m_SideEvent[1].m_bySuccesses, 1);
  EXPECT_EQ(world.m_SideEvent[1].m_byFlags, 1);
  CBattleRequestBlock::Destroy();
}

}  // namespace
}  // namespace ai_test

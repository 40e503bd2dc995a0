// The message services through the registered AI and the real event manager: the
// scripted order of event action 220 reaches the troop's mailbox, and a scenario
// troop's repeat waits 120 seconds beside the battle's own class guard.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ai/battle_ai_providers.h"
#include "ai/battle_ai_services_impl.h"
#include "battle/events/event_manager.h"
#include "battle/rules/troop_messages.h"
#include "tests/ai/ai_battle_fixture.h"
#include "tools/battle/event_script_writer.h"

namespace {

using ai_test::AiBattleTest;

class AiMessageServicesTest : public AiBattleTest {
 protected:
  // The battle is opened first, so the services and the event manager are registered over a world
  // that already exists.
  void SetUp() override {
    AiBattleTest::SetUp();
    OpenBattle();
    RegisterBattleAiServices(&m_Services);
    m_Manager.Init();
    SetEventManager(&m_Manager);
  }
  void TearDown() override {
    SetEventManager(nullptr);
    m_Manager.EndBattle();
    RegisterBattleAiServices(nullptr);
    AiBattleTest::TearDown();
  }

  CBattleAiServices m_Services;
  CEventManager m_Manager;
  // Held by the fixture so that the script's bytes stay alive until after TearDown has ended the
  // manager's battle.
  std::vector<uint8_t> m_Section;
};

TEST_F(AiMessageServicesTest, EventAction220PutsAScriptedOrderInTheTroopsMailbox) {
  for (uint32_t t = 0; t < 3; ++t) State().m_Troop[t].m_wFlags = 0;
  // Troop 1: campaign order 3, tactical order 2, target troop 0, value 21, at cell
  // (4, 0) (node 2).
  S_EVENT_SOURCE event;
  event.m_dwNumber = 0;
  event.m_dwId = 100;
  event.m_Trigger = EventCondition(40, {});
  event.m_Then = {EventAction(220, {1, 3, 2, 1, 0, 1, 21, 1, 4, 0, 0})};
  CEventScriptWriter writer;
  writer.Add(event);
  m_Section = writer.Build();
  ASSERT_TRUE(m_Manager.LoadEvents(m_Section));
  m_Manager.Update();

  const S_BATTLE_MESSAGE& order = World().m_Messages.m_MailboxA[1];
  EXPECT_EQ(order.m_dwAddressee, 1u);
  EXPECT_EQ(order.m_dwCampaignOrder, 3u);
  EXPECT_EQ(order.m_dwTacticalOrder, 2u);
  EXPECT_EQ(order.m_dwTargetTroop, 0u);
  EXPECT_EQ(order.m_dwSideEvent, 7u) << "no side event";
  EXPECT_EQ(order.m_dwState, 0u);
  // At 60 frames a second, 18000 frames are 300 seconds.
  EXPECT_EQ(order.m_dwLifetime, 18000u);
  EXPECT_EQ(order.m_byTargetSpot, 21);
  EXPECT_EQ(order.m_byTargetNode, 2);
  EXPECT_EQ(order.m_bySide, 3);
  // Area cells are 1000 units wide and the order aims at the middle of one: cell (4, 0) gives 4 *
  // 1000 + 500 = 4500 and 0 + 500 = 500.
  EXPECT_EQ(order.m_vPoint[0], 4500.0f);
  EXPECT_EQ(order.m_vPoint[2], 500.0f);
  // The order must land in one mailbox only, so the troop's slot in the other table is still free.
  EXPECT_EQ(World().m_Messages.m_MailboxB[1].m_dwState, kBattleMessageFree);
  // The queue's update ages it like any message.
  World().m_Messages.Update();
  EXPECT_EQ(order.m_dwAge, 1u);
}

TEST_F(AiMessageServicesTest, AScenarioTroopsRepeatWaits120SecondsBesideTheBattlesClassGuard) {
  S_TROOP& scenario = State().m_Troop[2];
  scenario.m_wFlags2 |= S_TROOP::kFlags2FromScenario;
  scenario.m_dwUnitType = 400;
  State().m_Troop[0].m_dwUnitType = 400;
  // Time is set by writing the frame counter directly, 60 frames to the second, so no other part
  // of the battle runs in between.
  const auto at = [](uint32_t dwSecond) { GetGameModeState().m_dwFrame = dwSecond * 60; };
  at(0);
  ASSERT_TRUE(TryPostTroopMessage(2, 3));
  at(1);
  ASSERT_TRUE(TryPostTroopMessage(0, 4)) << "the battle's last class is now 4";
  at(70);
  // At second 70 the last class posted is 4, so the battle's guard no longer holds back a 3. Troop
  // 2 posted its own 3 at second 0, and 70 is less than 120.
  EXPECT_FALSE(TryPostTroopMessage(2, 3)) << "past the battle's 60 s, within the troop's 120 s";
  EXPECT_EQ(State().m_Mission.m_nLastTroopMessage, 4) << "a refusal stamps nothing";
  at(120);
  // Exactly 120 seconds is long enough; the limit itself counts as passed.
  EXPECT_TRUE(TryPostTroopMessage(2, 3));
  at(130);
  EXPECT_TRUE(TryPostTroopMessage(2, 6)) << "messages above 5 never wait";
}

}  // namespace

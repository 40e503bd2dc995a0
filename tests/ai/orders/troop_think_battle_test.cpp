// The troop think on a writer-built battle: the flag bits the battle state's event
// actions set, and a long replay of every troop's timers and thinks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/game_random.h"
#include "ai/battle_ai_services_impl.h"
#include "ai/battle_ai_providers.h"
#include "ai/rules/battle_requests.h"
#include "ai/orders/troop_think_loop.h"
#include "ai/troop/troop_ai_orders.h"
#include "ai/troop/troop_ai_record.h"
#include "ai/unit/member_steps.h"
#include "battle/events/event_actions.h"
#include "battle/events/event_script.h"
#include "battle/services/battle_ai_services.h"
#include "battle/troops/player_info.h"
#include "tests/ai/ai_battle_fixture.h"
#include "tools/battle/event_script_writer.h"

namespace ai_test {
namespace {

class TroopThinkBattleTest : public AiBattleTest {
 protected:
  void TearDown() override {
    RegisterBattleAiServices(nullptr);
    CBattleRequestBlock::Destroy();
    AiBattleTest::TearDown();
  }
  // The battle opened, the AI's services in place of the set-up's double, every troop
  // in play started from its troop.
  void Open() {
    OpenBattle();
    ASSERT_TRUE(CBattleRequestBlock::Create());
    RegisterBattleAiServices(&m_Services);
    for (S_TROOP_AI& record : World().m_TroopAi) {
      if (IsTroopInPlay(record.m_dwTroop)) RestartTroopAi(&record);
    }
  }
  S_TROOP_THINK_WORLD ThinkWorld() {
    CBattleWorld& world = World();
    S_TROOP_THINK_WORLD think;
    think.m_pTroopAi = world.m_TroopAi;
    think.m_pUnitAi = world.m_UnitAi;
    think.m_pCensus = world.m_Census;
    think.m_pSideAi = world.m_SideAi;
    think.m_pSideEvent = world.m_SideEvent;
    think.m_pMessages = &world.m_Messages;
    think.m_pRequests = GetBattleRequestBlock();
    think.m_dwFrame = world.m_dwFrameCounter;
    return think;
  }
  // One frame of the troop AI as the world runs it: the message ages, the record timers,
  // then the thinks in troop order.
  void Frame() {
    CBattleWorld& world = World();
    ++world.m_dwFrameCounter;
    world.m_Messages.Update();
    for (S_TROOP_AI& record : world.m_TroopAi) UpdateTroopAiTimers(&record, world.m_dwFrameCounter);
    const S_TROOP_THINK_WORLD think = ThinkWorld();
    for (S_TROOP_AI& record : world.m_TroopAi) ThinkTroopAi(think, world.m_TroopThink, &record);
  }
  static uint32_t RunAction(const EventWords& words) {
    std::vector<uint8_t> code(4 + 4 * words.size(), 0);
    std::memcpy(code.data() + 4, words.data(), 4 * words.size());
    return ExecuteEventAction(0, S_EVENT_CODE{code.data(), static_cast<uint32_t>(code.size())}, 4);
  }
  // 36,000 frames with a notice for side 1 (pursue troop 0) at frame 6,000: the order
  // texts and order layers of troops 0-35 every 600 frames. Sets bOrdered when a troop
  // held a tactical order or movement state at a sample.
  std::vector<std::string> Replay(bool* pbOrdered) {
    std::vector<std::string> samples;
    CBattleWorld& world = World();
    for (uint32_t f = 1; f <= 36000; ++f) {
      if (f == 6000) {
        S_BATTLE_MESSAGE notice;
        notice.m_dwState = 0;
        notice.m_bySide = 1;
        notice.m_dwTacticalOrder = 3;
        notice.m_dwTargetTroop = 0;
        notice.m_dwLifetime = 600;
        world.m_Messages.Post(notice);
      }
      Frame();
      if (f % 600 != 0) continue;
      std::string sample;
      for (uint32_t t = 0; t < kScenarioTroopCount; ++t) {
        const S_TROOP_AI& record = world.m_TroopAi[t];
        if (record.m_dwTacticalOrder != 0 || record.m_dwMoveState != 0) *pbOrdered = true;
        sample += GetTroopOrderText(t);
        sample += "|" + std::to_string(record.m_dwCampaignOrder) + "," + std::to_string(record.m_dwTacticalOrder) +
                  "," + std::to_string(record.m_dwMoveState) + "," + std::to_string(record.m_byStepNode) + ";";
      }
      samples.push_back(sample);
    }
    return samples;
  }
  static uint32_t PlayerTroop() { return static_cast<uint32_t>(GetPlayerInfo().m_Player[0].m_nTroop); }

  CBattleAiServices m_Services;
};

TEST_F(TroopThinkBattleTest, HaltingComputerOfficersStopsTheirThinksOrders) {
  Open();
  const uint32_t dwPlayer = PlayerTroop();
  ASSERT_LT(dwPlayer, 3u);
  const uint32_t dwPlayerSide = State().m_Troop[dwPlayer].m_dwSide;
  for (uint32_t t = 0; t < 3; ++t) {
    SetCampaignOrder(&World().m_TroopAi[t], 4);
    SetTacticalOrder(&World().m_TroopAi[t], 5);
    SetMovementState(&World().m_TroopAi[t], 1);
  }
  RunAction(EventAction(kActionHaltComputerOfficers, {0}));
  for (uint32_t t = 0; t < 3; ++t) {
    const bool bComputer = t != dwPlayer;
    EXPECT_EQ((World().m_TroopAi[t].m_dwFlags & kTroopAiCallBit) != 0, bComputer) << "troop " << t;
  }
  for (uint32_t t = 0; t < 3; ++t) {
    EXPECT_EQ(State().m_Troop[t].m_dwActionState, uint32_t{S_TROOP::kActionNone}) << "before its think, troop " << t;
  }
  // Thirteen frames: every troop has thought once; the menus' action icon follows.
  for (uint32_t f = 0; f < 13; ++f) Frame();
  for (uint32_t t = 0; t < 3; ++t) {
    const uint32_t dwAction = State().m_Troop[t].m_dwActionState;
    if (t == dwPlayer) {
      EXPECT_EQ(dwAction, uint32_t{S_TROOP::kActionNone}) << "the player's troop";
      continue;
    }
    const S_TROOP_AI& record = World().m_TroopAi[t];
    const bool bFought = State().IsSideHostile(dwPlayerSide, State().m_Troop[t].m_dwSide);
    if (bFought) {
      // Marked halted: the withdrawal override drops its hold for the way out.
      EXPECT_NE(State().m_Troop[t].m_wFlags & (1u << 3), 0u) << "troop " << t;
      EXPECT_EQ(record.m_dwTacticalOrder, 9u) << "troop " << t;
      EXPECT_NE(record.m_dwMoveState, 1u) << "troop " << t;
      EXPECT_EQ(dwAction, uint32_t{S_TROOP::kActionRetreat}) << "troop " << t;
    } else {
      EXPECT_EQ(record.m_dwTacticalOrder, 5u) << "troop " << t;
      EXPECT_LT(dwAction, uint32_t{S_TROOP::kActionNone}) << "troop " << t;
      EXPECT_NE(dwAction, uint32_t{S_TROOP::kActionRetreat}) << "troop " << t;
    }
  }
}

TEST_F(TroopThinkBattleTest, ScriptFlagBitsReachComputerTroopsOnly) {
  Open();
  const uint32_t dwPlayer = PlayerTroop();
  ASSERT_LT(dwPlayer, 3u);
  const uint32_t dwComputer = dwPlayer == 1 ? 0 : 1;
  for (const uint32_t dwKind : {1u, 2u}) {
    const uint32_t dwBit = 1u << (16 + dwKind);
    RunAction(EventAction(kActionSetTroopAiFlag, {dwComputer, dwKind, 1}));
    RunAction(EventAction(kActionSetTroopAiFlag, {dwPlayer, dwKind, 1}));
    EXPECT_NE(World().m_TroopAi[dwComputer].m_dwFlags & dwBit, 0u) << dwKind;
    EXPECT_EQ(World().m_TroopAi[dwPlayer].m_dwFlags & dwBit, 0u) << dwKind;
    RunAction(EventAction(kActionSetTroopAiFlag, {dwComputer, dwKind, 0}));
    EXPECT_EQ(World().m_TroopAi[dwComputer].m_dwFlags & dwBit, 0u) << dwKind;
  }
  // Bit 17 makes the troop no target for the hostile-troop tests.
  RunAction(EventAction(kActionSetTroopAiFlag, {dwComputer, 1, 1}));
  for (uint32_t t = 0; t < 3; ++t) {
    EXPECT_FALSE(IsActiveHostileTroop(&World().m_TroopAi[dwComputer], World().m_TroopAi[t])) << t;
  }
}

TEST_F(TroopThinkBattleTest, ThirtySixThousandFramesGiveTheSameOrdersTwiceFromOneSeed) {
  std::vector<std::vector<std::string>> runs;
  for (int nRun = 0; nRun < 2; ++nRun) {
    if (nRun > 0) {
      RegisterBattleAiServices(nullptr);
      CBattleRequestBlock::Destroy();
      CBattleWorld::Destroy();
      ReleaseBattleWork();
      DestroyBattleState();
      CloseLinkDataArchive();
    }
    SetRandomSeed(12345);
    Open();
    SetRandomSeed(4242);
    // Troop 0 advances on node 5, troop 1 hunts, troop 2 holds node 4.
    const float vFar[4] = {10500.0f, 0.0f, 500.0f, 1.0f};
    const float vHold[4] = {8500.0f, 0.0f, 500.0f, 1.0f};
    SetCampaignOrderAtNode(&World().m_TroopAi[0], 1, 5, vFar);
    SetCampaignOrder(&World().m_TroopAi[1], 0);
    SetCampaignOrderAtNode(&World().m_TroopAi[2], 4, 4, vHold);
    bool bOrdered = false;
    runs.push_back(Replay(&bOrdered));
    EXPECT_TRUE(bOrdered) << "the troops took orders";
  }
  ASSERT_EQ(runs[0].size(), 60u);
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
}  // namespace ai_test

// The battle AI end to end on a writer-built battle with the AI's services registered:
// the load, then frames in the battle's order (the world's action-AI step, the world's
// update, one route-search step, the unit strategy pass, the battle state's frame step
// with the scheduler and the players), officer-AI hooks as doubles. Two runs from one seed give the same
// snapshot bytes; a restart leaves the scheduler of a fresh battle.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "app/core/game_random.h"
#include "battle/ai/battle_ai_load.h"
#include "battle/ai/battle_world.h"
#include "battle/ai/battle_world_snapshot.h"
#include "battle/ai/rules/battle_requests.h"
#include "battle/ai/route/route_search.h"
#include "battle/ai/unit_strategy_ai.h"
#include "battle/ai/world/officer_ai_hooks.h"
#include "battle/state/battle_setup.h"
#include "battle/state/core/battle_task_scheduler.h"
#include "tests/battle/ai/unit/troop_setup_fixture.h"

namespace {

uint32_t g_dwEndToEndOfficerSteps = 0;
void EndToEndOfficerDriver(CAttackPartyTable*) { ++g_dwEndToEndOfficerSteps; }

using EndToEndTaskRow = std::tuple<PFN_BATTLE_TASK, uint32_t, uint32_t, uint32_t>;

std::vector<EndToEndTaskRow> EndToEndSchedulerRows() {
  CBattleTaskScheduler& scheduler = CBattleTaskScheduler::GetInstance();
  std::vector<EndToEndTaskRow> rows;
  for (uint32_t i = 0; i < scheduler.GetCount(); ++i) {
    const S_BATTLE_TASK& task = scheduler.GetEntries()[i];
    rows.emplace_back(task.m_pfnCallback, task.m_dwArgument, task.m_dwPeriod, task.m_dwCountdown);
  }
  return rows;
}

class BattleAiEndToEndTest : public troop_setup_test::TroopSetupTest {
 protected:
  static constexpr uint32_t kEndToEndFrames = 3600;
  static constexpr uint32_t kEndToEndSeed = 777;

  void SetUp() override {
    TroopSetupTest::SetUp();
    for (uint32_t n : {1u, 2u, 3u, 4u, 13u}) m_aTemplates[n] = TemplateRow(3);
    S_OFFICER_AI_HOOKS hooks;
    hooks.m_pfnUpdateOfficerAi = &EndToEndOfficerDriver;
    SetOfficerAiHooks(hooks);
    g_dwEndToEndOfficerSteps = 0;
  }
  void TearDown() override {
    SetOfficerAiHooks(S_OFFICER_AI_HOOKS{});
    CloseEndToEndBattle();
    TroopSetupTest::TearDown();
  }

  // Side 0's officer troops 0 and 2 in node 2, side 1's troop 1 in node 1; the AI
  // loaded as the battle load does.
  void OpenEndToEndBattle() {
    SetRandomSeed(kEndToEndSeed);
    OpenBattle({{0, Row(0, 15, 15, {{335, 1}, {340, 2}})},
                {1, Row(1, 65, 15, {{336, 1}, {341, 2}})},
                {2, Row(0, 25, 55, {{337, 1}, {342, 2}})}});
    ASSERT_TRUE(CBattleRequestBlock::Create());
    GetBattleRequestBlock()->ResetRequests();
    LoadBattleAi();
  }

  void CloseEndToEndBattle() {
    RegisterBattleAiServices(nullptr);
    CRouteSearch::Destroy();
    CBattleRequestBlock::Destroy();
    CBattleWorld::Destroy();
    ReleaseBattleWork();
    DestroyBattleState();
    CloseLinkDataArchive();
  }

  // One battle frame of the AI in the battle's order.
  static void RunEndToEndFrame() {
    CBattleWorld& world = *GetBattleWorld();
    world.UpdateActionAi();
    world.Update();
    if (g_pRouteSearch != nullptr) g_pRouteSearch->Step(&world.m_RouteCache);
    UpdateUnitStrategyAi(world);
    BattleStateFrameStep();
  }

  // A minute of frames; at frame 600 side 1 is told to pursue troop 0 (a notice as
  // the side AI and the event script post them).
  std::vector<uint8_t> RunAndCapture() {
    for (uint32_t f = 0; f < kEndToEndFrames; ++f) {
      if (f == 600) {
        S_BATTLE_MESSAGE notice;
        notice.m_dwState = 0;
        notice.m_bySide = 1;
        notice.m_dwTacticalOrder = 3;
        notice.m_dwTargetTroop = 0;
        notice.m_dwLifetime = 600;
        GetBattleWorld()->m_Messages.Post(notice);
      }
      RunEndToEndFrame();
    }
    std::vector<uint8_t> bytes(CBattleSnapshot::kImageSize);
    EXPECT_TRUE(CBattleSnapshot::Capture(*GetBattleWorld(), bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
  }
};

TEST_F(BattleAiEndToEndTest, TroopsThinkOverAMinuteAndTwoRunsFromOneSeedAgree) {
  OpenEndToEndBattle();
  if (HasFatalFailure()) return;
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> before;
  for (uint32_t t = 0; t < 3; ++t) {
    const S_TROOP_AI& troop = GetBattleWorld()->m_TroopAi[t];
    before.emplace_back(troop.m_dwTacticalOrder, troop.m_dwCampaignOrder, troop.m_dwTacticalTroop);
  }
  const std::vector<uint8_t> first = RunAndCapture();
  EXPECT_EQ(GetBattleWorld()->m_dwFrameCounter, kEndToEndFrames);
  EXPECT_EQ(g_dwEndToEndOfficerSteps, kEndToEndFrames) << "the officer AI driver runs once a frame";
  uint32_t dwChanged = 0;
  for (uint32_t t = 0; t < 3; ++t) {
    const S_TROOP_AI& troop = GetBattleWorld()->m_TroopAi[t];
    if (before[t] != std::make_tuple(troop.m_dwTacticalOrder, troop.m_dwCampaignOrder, troop.m_dwTacticalTroop)) {
      ++dwChanged;
    }
  }
  EXPECT_GT(dwChanged, 0u) << "the officer troops' orders or targets change";
  const S_TROOP_AI& pursuer = GetBattleWorld()->m_TroopAi[1];
  EXPECT_EQ(pursuer.m_dwTacticalTroop, 0u) << "side 1's troop takes up the pursuit of troop 0";
  EXPECT_EQ(pursuer.m_byStepNode, 2) << "its step leads to troop 0's node";


  CloseEndToEndBattle();
  OpenEndToEndBattle();
  if (HasFatalFailure()) return;
  EXPECT_EQ(RunAndCapture(), first) << "one seed, one battle";
}

TEST_F(BattleAiEndToEndTest, ARestartLeavesAFreshBattlesTasksAndRunsAgain) {
  OpenEndToEndBattle();
  if (HasFatalFailure()) return;
  const std::vector<EndToEndTaskRow> fresh = EndToEndSchedulerRows();
  ASSERT_FALSE(fresh.empty());
  for (uint32_t f = 0; f < 600; ++f) RunEndToEndFrame();

  RestartBattle();
  RestartBattleAi();
  EXPECT_EQ(EndToEndSchedulerRows(), fresh) << "the scheduler holds a fresh battle's tasks and phases";
  EXPECT_EQ(GetBattleWorld()->m_dwFrameCounter, 0u);
  for (uint32_t f = 0; f < 600; ++f) RunEndToEndFrame();
  EXPECT_EQ(GetBattleWorld()->m_dwFrameCounter, 600u);
}

}  // namespace

// The battle AI end to end on a writer-built battle with the AI's services registered:
// the load, then frames in the battle's order (the world's action-AI step, the world's
// update, one route-search step, the unit strategy pass, the battle state's frame step
// with the scheduler and the players), officer-AI hooks as doubles. Two runs from one seed give the same
// snapshot bytes; a restart leaves the scheduler of a fresh battle.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <tuple>
#include <vector>

#include "app/core/game_random.h"
#include "app/game_flow.h"
#include "tools/ai_data_writer.h"
#include "battle/ai/ai_data_files.h"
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
  static constexpr uint32_t kEndToEndBase = 0;
  static constexpr uint8_t kEndToEndBaseNode = 1;
  static constexpr uint8_t kEndToEndBaseKind = 7;
  static constexpr int32_t kEndToEndNamedType = 7;

  int32_t m_iSavedFlowStage = 0;

  void SetUp() override {
    TroopSetupTest::SetUp();
    for (uint32_t n : {1u, 2u, 3u, 4u, 13u}) m_aTemplates[n] = TemplateRow(3);
    m_iSavedFlowStage = GetGameFlow()->m_iStage;
    GetGameFlow()->m_iStage = kStage;
    // Every job walks: 20 a frame.
    std::vector<JobFileRecord> aJobs(kJobCount);
    for (uint32_t j = 0; j < kJobCount; ++j) {
      aJobs[j].fill(0);
      aJobs[j][0] = static_cast<int32_t>(j);
      aJobs[j][1] = static_cast<int32_t>(100 * j);
      aJobs[j][7] = 20;
    }
    const std::vector<uint8_t> abyJobs = BuildJobFile(aJobs);
    ASSERT_TRUE(ParseJobFile(abyJobs.data(), abyJobs.size()));
    S_OFFICER_AI_HOOKS hooks;
    hooks.m_pfnUpdateOfficerAi = &EndToEndOfficerDriver;
    SetOfficerAiHooks(hooks);
    g_dwEndToEndOfficerSteps = 0;
  }
  void TearDown() override {
    SetOfficerAiHooks(S_OFFICER_AI_HOOKS{});
    CloseEndToEndBattle();
    GetGameFlow()->m_iStage = m_iSavedFlowStage;
    TroopSetupTest::TearDown();
  }

  // The ground: node 1 on cells x 0-3, z 0-3; node 2 on cells x 4-7, z 0-3; node 3 on
  // cells x 0-3, z 4-7; nodes 2 and 3 both joined to node 1 by open links. Side 0's
  // troop 0 stands in node 2 beside side 0's base 0 (node 2), side 0's troop 2 in node 3,
  // side 1's troop 1 (a named officer's) in node 1. The AI's two data files watch nodes
  // 1-3. The AI is loaded as the battle load does.
  void OpenEndToEndBattle() {
    SetRandomSeed(kEndToEndSeed);
    const std::vector<uint8_t> abyTemplates = BuildTmpArmyFile(m_aTemplates);
    ASSERT_TRUE(ParseTmpArmyFile(abyTemplates.data(), abyTemplates.size()));
    CScenarioFileWriter scenario;
    SetSides(&scenario);
    scenario.m_Troops[0] = Row(0, 65, 15, {{335, 1}, {340, 2}});
    scenario.m_Troops[1] = Row(1, 15, 15, {{336, 1}, {341, 2}});
    scenario.m_Troops[2] = Row(0, 25, 55, {{kEndToEndNamedType, 1}, {342, 2}});
    for (int32_t& nWord : scenario.m_anWords) nWord = -1;
    scenario.m_anWords[2 + kEndToEndBase] = 1;
    CAreaFileWriter area;
    area.m_Nodes[1] = {0, 1, 1, 0, {0xff, 0, 0}};
    area.m_Nodes[2] = {0, 5, 1, 0, {0xff, 0, 0}};
    area.m_Nodes[3] = {0, 1, 5, 0, {0xff, 0, 0}};
    // A cell's flags byte: the link slots of its node the cell leads to (every cell
    // leads to every link here).
    for (uint8_t x = 0; x < 8; ++x) {
      for (uint8_t z = 0; z < 4; ++z) {
        area.Cell(x, z) = x < 4 ? S_AREA_FILE_CELL{128, 1, 0, 0x3, 0} : S_AREA_FILE_CELL{128, 2, 0, 0x1, 0};
      }
    }
    for (uint8_t x = 0; x < 4; ++x) {
      for (uint8_t z = 4; z < 8; ++z) area.Cell(x, z) = {128, 3, 0, 0x1, 0};
    }
    area.m_Links[1][0] = {2, 2, 2};
    area.m_Links[2][0] = {1, 2, 2};
    area.m_Links[1][1] = {3, 2, 2};
    area.m_Links[3][0] = {1, 2, 2};
    area.m_Bases[kEndToEndBase] = {kEndToEndBaseKind, kEndToEndBaseNode, 24};
    tools::CAiParamFileWriter param;
    tools::CStageAiFileWriter stageAi;
    for (uint8_t n = 0; n < 3; ++n) stageAi.m_Census[n] = static_cast<uint8_t>(n + 1);
    CLinkDataWriter writer;
    writer.SetPlain(kScenarioFileId + kScenario, scenario.Build());
    writer.SetPlain(kAreaFileId + kStage, area.Build());
    writer.SetPlain(kAiParamFileId, param.Write());
    writer.SetPlain(kStageAiFileId + kStage, stageAi.Write());
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
    ASSERT_NE(CreateBattleState(), nullptr);
    ASSERT_TRUE(CBattleWorld::Create());
    GetBattleWorld()->Init();
    RegisterBattleAiServices(&m_Services);
    ASSERT_TRUE(SetupBattle());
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

  // What a run shows without the test touching a record: the area nodes each troop's
  // members stood in, and the frames at which base 0 changed hands.
  struct S_END_TO_END_WATCH {
    std::array<std::set<uint32_t>, 3> m_aTroopNodes;
    std::vector<std::pair<uint32_t, uint32_t>> m_BaseOwners;  // (frame, new owner)
    bool m_bPursuit = false;  // troop 1 after troop 0, its step toward troop 0's node
  };

  static void WatchEndToEndFrame(uint32_t dwFrame, S_END_TO_END_WATCH* pWatch) {
    for (uint32_t t = 0; t < 3; ++t) {
      const S_TROOP& troop = Troop(t);
      for (uint32_t n = 0; n < troop.m_Members.m_dwCount; ++n) {
        const S_UNIT& unit = State().m_Unit[troop.m_Members.m_pElement[n]];
        if ((unit.m_byFlags & S_UNIT::kFlagsOutOfPlay) == 0) pWatch->m_aTroopNodes[t].insert(unit.m_dwAreaNode);
      }
    }
    const S_TROOP_AI& pursuer = TroopAi(1);
    if (pursuer.m_dwTacticalTroop == 0 && pursuer.m_byStepNode == 2) pWatch->m_bPursuit = true;
    const uint32_t dwOwner = State().m_Base[kEndToEndBase].m_dwSide;
    if (pWatch->m_BaseOwners.empty() || pWatch->m_BaseOwners.back().second != dwOwner) {
      pWatch->m_BaseOwners.emplace_back(dwFrame, dwOwner);
    }
  }

  // A minute of frames; at frame 600 side 1 is told to pursue troop 0 (a notice as
  // the side AI and the event script post them).
  std::vector<uint8_t> RunAndCapture(S_END_TO_END_WATCH* pWatch = nullptr) {
    S_END_TO_END_WATCH watch;
    if (pWatch == nullptr) pWatch = &watch;
    WatchEndToEndFrame(0, pWatch);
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
      WatchEndToEndFrame(f + 1, pWatch);
    }
    std::vector<uint8_t> bytes(CBattleSnapshot::kImageSize);
    EXPECT_TRUE(CBattleSnapshot::Capture(*GetBattleWorld(), bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
  }
};

TEST_F(BattleAiEndToEndTest, TroopsThinkWalkAndTakeABaseAndTwoRunsFromOneSeedAgree) {
  OpenEndToEndBattle();
  if (HasFatalFailure()) return;
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> before;
  for (uint32_t t = 0; t < 3; ++t) {
    const S_TROOP_AI& troop = GetBattleWorld()->m_TroopAi[t];
    before.emplace_back(troop.m_dwTacticalOrder, troop.m_dwCampaignOrder, troop.m_dwTacticalTroop);
  }
  S_END_TO_END_WATCH watch;
  const std::vector<uint8_t> first = RunAndCapture(&watch);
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
  EXPECT_TRUE(watch.m_bPursuit) << "side 1's troop takes up the pursuit of troop 0, its step toward troop 0's node";

  // Side 0's troops walk out of their nodes to side 1's troop in node 1.
  EXPECT_EQ(watch.m_aTroopNodes[0], (std::set<uint32_t>{1, 2})) << "troop 0 walks from node 2 to node 1";
  EXPECT_EQ(watch.m_aTroopNodes[2], (std::set<uint32_t>{1, 3})) << "troop 2 walks from node 3 to node 1";
  // Side 1's base in node 1, without strength, goes to side 0 once troop 2's named
  // officer stands in its node; nothing gives it back within the minute.
  ASSERT_EQ(watch.m_BaseOwners.size(), 2u);
  EXPECT_EQ(watch.m_BaseOwners[0], (std::pair<uint32_t, uint32_t>{0, 1}));
  EXPECT_EQ(watch.m_BaseOwners[1].second, 0u);
  EXPECT_GT(watch.m_BaseOwners[1].first, 0u);
  EXPECT_EQ(Troop(2).m_dwBase, kEndToEndBase) << "the taking troop holds the base";

  CloseEndToEndBattle();
  OpenEndToEndBattle();
  if (HasFatalFailure()) return;
  S_END_TO_END_WATCH again;
  EXPECT_EQ(RunAndCapture(&again), first) << "one seed, one battle";
  EXPECT_EQ(again.m_BaseOwners, watch.m_BaseOwners);
}

TEST_F(BattleAiEndToEndTest, ARestartLeavesAFreshBattlesTasksAndRunsAgain) {
  OpenEndToEndBattle();
  if (HasFatalFailure()) return;
  const std::vector<EndToEndTaskRow> fresh = EndToEndSchedulerRows();
  ASSERT_FALSE(fresh.empty());
  S_END_TO_END_WATCH watch;
  const std::vector<uint8_t> first = RunAndCapture(&watch);
  ASSERT_EQ(State().m_Base[kEndToEndBase].m_dwSide, 0u);

  RestartBattle();
  RestartBattleAi();
  EXPECT_EQ(EndToEndSchedulerRows(), fresh) << "the scheduler holds a fresh battle's tasks and phases";
  EXPECT_EQ(GetBattleWorld()->m_dwFrameCounter, 0u);
  EXPECT_EQ(State().m_Base[kEndToEndBase].m_dwSide, 1u) << "the base is side 1's again";
  for (uint32_t t = 0; t < 3; ++t) {
    EXPECT_NE(GetBattleWorld()->m_TroopAi[t].m_dwFlags & kTroopAiActive, 0u) << "troop " << t << "'s AI runs";
  }

  // The retried battle runs as the first did: the troops walk and the base is taken.
  S_END_TO_END_WATCH again;
  RunAndCapture(&again);
  EXPECT_EQ(GetBattleWorld()->m_dwFrameCounter, kEndToEndFrames);
  EXPECT_EQ(again.m_aTroopNodes, watch.m_aTroopNodes);
  ASSERT_EQ(again.m_BaseOwners.size(), 2u);
  EXPECT_EQ(again.m_BaseOwners[1].second, 0u);
}

}  // namespace

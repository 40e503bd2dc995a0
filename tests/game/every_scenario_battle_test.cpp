// Every battle the game's tables can offer sets up on the sample data: each scenario of
// every campaign step, of free mode's list, of the attract loop's demo deck and of the
// challenge courses is set up and loaded by the game's own battle screen (its set-up,
// the background load of the stage and every file it reads, the start), in a whole run
// of the game in this process, then left before its first battle frame. A scenario whose
// stage lacks a file the load reads ends the battle at its load, and the run says which.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/game_flow.h"
#include "app/game_systems.h"
#include "app/routine.h"
#include "app/save/chara_record.h"
#include "app/save/game_data.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "game/battle/main_routine.h"
#include "game/game_flow_driver.h"
#include "platform/message_box.h"
#include "screens/battle_menus.h"
#include "stage/collision/cell_maps.h"
#include "tests/game/sample_game_run_fixture.h"
#include "tools/sample/front/sample_challenge.h"
#include "ui/resources/ui_common_resources.h"

namespace {

// Where a player meets the battle, which decides the mode it is played in.
enum class EBattleFrom { kFreeMode, kDemo, kCampaign, kCourse };

const char* Describe(EBattleFrom from) {
  switch (from) {
    case EBattleFrom::kFreeMode: return "free mode";
    case EBattleFrom::kDemo: return "demo deck";
    case EBattleFrom::kCampaign: return "campaign";
    default: return "course";
  }
}

struct S_OFFERED_BATTLE {
  int32_t iScenario = 0;
  EBattleFrom from = EBattleFrom::kFreeMode;
  int32_t iCampaign = 0;  // a campaign step's campaign and step
  int32_t iStep = 0;
  int32_t aiChara[2] = {0, static_cast<int32_t>(kCharaNone)};
  int32_t iPlayers = 1;
};

std::string Describe(const S_OFFERED_BATTLE& battle) {
  std::string s = "scenario " + std::to_string(battle.iScenario) + " (stage " +
                  std::to_string(GetScenarioStage(battle.iScenario)) + ", " + Describe(battle.from);
  if (battle.from == EBattleFrom::kCampaign) {
    s += " " + std::to_string(battle.iCampaign) + " step " + std::to_string(battle.iStep);
  }
  return s + ")";
}

// Every battle the game's tables offer, each scenario once, in the mode of the first
// place that offers it: free mode's list of a new game, the demo deck, the campaigns'
// steps in order, the challenge courses. So every mode's set-up is among them.
std::vector<S_OFFERED_BATTLE> OfferedBattles() {
  std::vector<S_OFFERED_BATTLE> battles;
  std::set<int32_t> seen;
  const auto add = [&](const S_OFFERED_BATTLE& battle) {
    if (seen.insert(battle.iScenario).second) battles.push_back(battle);
  };
  const auto pNew = std::make_unique<CGameData>();
  for (int32_t n = 0; n < static_cast<int32_t>(kScenarioCount); ++n) {
    if (pNew->m_aScenarioRecord[n].m_byAvailable != 0) add({n, EBattleFrom::kFreeMode, 0, 0, {10, 41}, 1});
  }
  // The deck of a game that has every scenario: each row once, with two of its
  // characters a new game has; one- and two-player demos in turn.
  const auto pAll = std::make_unique<CGameData>();
  for (S_SCENARIO_RECORD& record : pAll->m_aScenarioRecord) record.m_byAvailable = 1;
  uint8_t abyRows[kDemoRowCount] = {};
  S_DEMO_DECK deck{abyRows, kDemoRowCount, 0, 0};
  CollectDemoCandidates(&deck, *pAll);
  for (uint32_t k = 0; deck.m_dwCount > 0; ++k) {
    uint32_t dwScenario = 0, dwChara1 = 0, dwChara2 = 0;
    PickDemoBattle(&deck, *pAll, &dwScenario, &dwChara1, &dwChara2);
    add({static_cast<int32_t>(dwScenario), EBattleFrom::kDemo, 0, 0,
         {static_cast<int32_t>(dwChara1), static_cast<int32_t>(dwChara2)}, 1 + static_cast<int32_t>(k % 2)});
  }
  for (int32_t c = 0; c < static_cast<int32_t>(kCampaignCount); ++c) {
    for (int32_t s = 0; s < kCampaignStepCount; ++s) add({GetCampaignScenario(c, s), EBattleFrom::kCampaign, c, s});
  }
  for (int32_t k = 0; k < tools::kSampleCourseCount; ++k) {
    add({tools::kSampleCourseScenario + k, EBattleFrom::kCourse, 0, 0, {k, 41}, 1});
  }
  return battles;
}

// The game flow as the battle's mode leaves it before its battle screen: the free and
// demo battles as the attract loop prepares them, a campaign step as the campaign's own
// set-up does, a course as the challenge does (a record of the character's own); and the
// loading pictures chosen for it.
void PrepareFlow(const S_OFFERED_BATTLE& battle, S_BATTLE_ARGS* pArgs) {
  *pArgs = S_BATTLE_ARGS{};
  pArgs->demo = battle.from == EBattleFrom::kDemo;
  IGameFlowDriver* pDriver = GetGameFlowDriver();
  ASSERT_NE(pDriver, nullptr);
  pDriver->PrepareDemoBattle(static_cast<uint32_t>(battle.iScenario), static_cast<uint32_t>(battle.aiChara[0]),
                             static_cast<uint32_t>(battle.aiChara[1]), battle.iPlayers);
  CGameFlow* pFlow = GetGameFlow();
  if (battle.from == EBattleFrom::kCampaign) {
    pFlow->StartCampaign(battle.iCampaign, 1);
    pFlow->m_SaveBlock.m_iStep = battle.iStep;
    pFlow->SetupCampaign();
  } else if (battle.from == EBattleFrom::kCourse) {
    pFlow->m_iMode = kFlowModeChallenge;
    pFlow->m_iDifficulty = 1;
    BuildDefaultCharaRecord(&pFlow->m_aCharacter[0], static_cast<uint32_t>(battle.aiChara[0]),
                            GetGameData()->m_aCharaRecord);
  } else if (battle.from == EBattleFrom::kFreeMode) {
    pFlow->m_iDifficulty = 1;
  }
  ASSERT_EQ(pFlow->m_iScenario, battle.iScenario);
  if (CUiCommonResources* pUi = GetUiCommonResources()) pUi->SelectLoadingPictures(*pFlow);
}

// What one battle's start found.
struct S_STARTED {
  int32_t iScenario = -1;
  int32_t iStage = -1;
  bool bCellMaps = false;
  uint32_t dwTroops = 0;
};

class EveryScenarioBattleTest : public game_test::SampleDataTest, public testing::WithParamInterface<int32_t> {};

// The offered battles in a few runs of the game (a run's start-up and shut-down cost
// more than a battle's load); each battle ends at its start.
constexpr int32_t kRuns = 4;

TEST_P(EveryScenarioBattleTest, SetsUpAndLoadsOnTheSampleData) {
  std::vector<S_OFFERED_BATTLE> battles;
  const std::vector<S_OFFERED_BATTLE> all = OfferedBattles();
  for (size_t i = static_cast<size_t>(GetParam()); i < all.size(); i += kRuns) battles.push_back(all[i]);
  ASSERT_FALSE(battles.empty());

  std::vector<S_STARTED> started;
  std::vector<int32_t> results;
  std::vector<std::string> boxes;
  game_test::SAttractDemoOptions options = SampleOptions();
  options.bDrawBattle = false;
  options.atBattleStart = [&] {
    S_STARTED s;
    const CGameModeState& mode = GetGameModeState();
    s.iScenario = mode.m_nScenario;
    s.iStage = mode.m_nStage;
    s.bCellMaps = g_pCellMaps != nullptr;
    if (const CBattleState* pState = GetBattleState()) {
      for (uint32_t t = 0; t < kScenarioTroopCount; ++t) s.dwTroops += pState->m_Army.m_Troop[t].m_nSide != -1 ? 1 : 0;
    }
    started.push_back(s);
    // Left before its first frame: the load is what is checked.
    if (auto* pBattle = dynamic_cast<CMainRoutine*>(GetCurrentRoutine())) pBattle->m_iResult = 1;
  };
  options.play = [&] {
    // Without the loading screen's confirmation and the briefing's start, a battle
    // starts as soon as its load ends.
    RegisterBattleLoadingScreen(nullptr);
    RegisterBattlePauseMenu(nullptr);
    StartDeferredGameSystems();
    plat::ClearMessageBoxRecords();
    for (const S_OFFERED_BATTLE& battle : battles) {
      S_BATTLE_ARGS args;
      PrepareFlow(battle, &args);
      // A battle that cannot be set up asks whether to go on: yes, so the run goes on to
      // the next battle and tells of each that fails.
      plat::QueueMessageBoxAnswer(plat::IDYES);
      const size_t nBoxes = plat::GetMessageBoxRecords().size();
      const size_t nStarted = started.size();
      results.push_back(RunRoutineOfKind(kRoutineBattle, &args));
      if (started.size() == nStarted) started.push_back(S_STARTED{});
      const std::vector<plat::SMessageBoxRecord> records = plat::GetMessageBoxRecords();
      boxes.push_back(records.size() > nBoxes ? records.back().text : "");
      if (records.size() == nBoxes) plat::ClearMessageBoxRecords();  // the unused answer too
    }
  };
  const game_test::SAttractDemoRun run = game_test::RunSampleGame(m_dir, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_EQ(run.sStopReason, "");
  ASSERT_EQ(started.size(), battles.size());
  ASSERT_EQ(results.size(), battles.size());
  for (size_t i = 0; i < battles.size(); ++i) {
    const S_OFFERED_BATTLE& battle = battles[i];
    SCOPED_TRACE(Describe(battle));
    EXPECT_EQ(started[i].iScenario, battle.iScenario) << "the battle did not start: its set-up or load failed";
    EXPECT_EQ(started[i].iStage, GetScenarioStage(battle.iScenario));
    EXPECT_TRUE(started[i].bCellMaps);
    EXPECT_GT(started[i].dwTroops, 0u);
    EXPECT_EQ(results[i], 1) << "left at its start";
    EXPECT_EQ(boxes[i], "") << "the player was told";
  }
  // Each battle set up, started and torn down, none failed.
  std::vector<std::string> steps;
  for (size_t i = 0; i < battles.size(); ++i) steps.insert(steps.end(), {"set-up", "start", "tear-down"});
  EXPECT_EQ(run.battleSteps, steps);
  EXPECT_EQ(run.heapAfterTeardown, run.heapBeforeSetup) << "the last battle gave back what it took";
}

INSTANTIATE_TEST_SUITE_P(Runs, EveryScenarioBattleTest, testing::Range(0, kRuns),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return "Run" + std::to_string(info.param);
                         });

// The offered battles cover every scenario a campaign step, the demo deck and the
// courses name, each mode among them.
TEST(EveryScenarioBattleTable, HoldsEveryOfferedScenarioOnceAndEveryMode) {
  const std::vector<S_OFFERED_BATTLE> battles = OfferedBattles();
  std::set<int32_t> scenarios;
  std::set<EBattleFrom> modes;
  for (const S_OFFERED_BATTLE& battle : battles) {
    EXPECT_TRUE(scenarios.insert(battle.iScenario).second) << battle.iScenario;
    modes.insert(battle.from);
  }
  for (int32_t c = 0; c < static_cast<int32_t>(kCampaignCount); ++c) {
    for (int32_t s = 0; s < kCampaignStepCount; ++s) EXPECT_TRUE(scenarios.contains(GetCampaignScenario(c, s)));
  }
  for (int32_t k = 0; k < tools::kSampleCourseCount; ++k) {
    EXPECT_TRUE(scenarios.contains(tools::kSampleCourseScenario + k));
  }
  EXPECT_EQ(modes.size(), 4u);
  // The stages that read the high-water cell maps are among them.
  for (int32_t iScenario : {3, 4, 5, 29, 30, 31, 32}) EXPECT_TRUE(scenarios.contains(iScenario)) << iScenario;
}

}  // namespace

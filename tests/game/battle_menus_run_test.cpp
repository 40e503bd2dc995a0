// The battle screen's menus in whole runs of the game on the sample data, in this
// process: the real start-up registers the real pre-battle and pause menu, the real
// loading screen and the real timed battle menu, and a player at the keyboard (the key
// pilot) goes through them while the sample battle loads and runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_states.h"
#include "app/game_flow.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/save/battle_snapshot.h"
#include "battle/tables/battle_texts.h"
#include "game/battle/main_routine.h"
#include "game/game_flow_driver.h"
#include "platform/input.h"
#include "screens/battle_menus.h"
#include "screens/pause/pause_menu.h"
#include "screens/pause/pause_menu_pages.h"
#include "tests/game/attract_demo_run.h"
#include "tests/game/key_pilot.h"
#include "tests/game/sample_game_run_fixture.h"
#include "tools/sample/battle/sample_actors.h"
#include "ui/widgets/message_box.h"

namespace {

namespace fs = std::filesystem;
using game_test::CKeyPilot;

using game_test::SampleGameRunTest;

// --- what the pilot reads ------------------------------------------------------------------

using game_test::BattleInPhase;
// The pause menu's main list of a mode, taking input.
bool MainList(int32_t nMode) {
  const CPauseMenu* pMenu = GetPauseMenu();
  return (BattleInPhase(kBattlePhaseBriefing) || BattleInPhase(kBattlePhasePause)) && pMenu != nullptr &&
         pMenu->m_nOpenMode == nMode && pMenu->m_nState == CPauseMenu::kStateMainMenu && pMenu->m_nStep == 1;
}
std::vector<int32_t> Items() {
  const CPauseMenu& menu = *GetPauseMenu();
  return std::vector<int32_t>(menu.m_anItems, menu.m_anItems + menu.m_nItemCount);
}
bool BoxWaits() { return GetMessageBox() != nullptr && GetMessageBox()->m_nState == 2; }
// The computer troops the pause menu lists, as its battle information page shows them:
// "troop:strength:action" (the member total behind the bar, the icon's cell).
std::vector<std::string> ShownTroops() {
  std::vector<std::string> shown;
  const CPauseMenu* pMenu = GetPauseMenu();
  const CBattleState* pState = GetBattleState();
  if (pMenu == nullptr || pState == nullptr) return shown;
  const S_PAUSE_BATTLE_LISTS& lists = pMenu->m_Lists;
  for (uint32_t k = 0; k < S_PAUSE_BATTLE_LISTS::kListCount; ++k) {
    for (uint32_t i = 0; i < std::min(lists.m_adwCount[k], S_PAUSE_BATTLE_LISTS::kListCapacity); ++i) {
      const uint32_t t = lists.m_adwTroop[k][i];
      if (t >= kTroopCount || static_cast<int32_t>(t) == lists.m_anPlayerTroop[0] ||
          static_cast<int32_t>(t) == lists.m_anPlayerTroop[1]) {
        continue;
      }
      const S_TROOP& troop = pState->m_Troop[t];
      shown.push_back(std::to_string(t) + ":" + std::to_string(troop.m_dwMemberTotal) + ":" +
                      std::to_string(troop.m_dwActionState));
    }
  }
  return shown;
}
// Every shown troop has fighters and an action with an icon or standby.
bool ShowsStrengthAndAction(const std::vector<std::string>& shown) {
  if (shown.empty()) return false;
  for (const std::string& row : shown) {
    const size_t nFirst = row.find(':');
    const size_t nSecond = row.find(':', nFirst + 1);
    if (std::stoul(row.substr(nFirst + 1, nSecond - nFirst - 1)) == 0) return false;
    if (std::stoul(row.substr(nSecond + 1)) >= S_TROOP::kActionNone) return false;
  }
  return true;
}

// --- pilot steps ---------------------------------------------------------------------------

// Moves player 1's cursor to a command of the main list of a mode.
void ToCommand(CKeyPilot& pilot, int32_t nMode, int32_t nCommand) {
  pilot.Add("to command " + std::to_string(nCommand), [nMode, nCommand](CKeyPilot& p) {
    if (!MainList(nMode)) return false;
    const CPauseMenu& menu = *GetPauseMenu();
    int32_t nRow = -1;
    for (int32_t i = 0; i < menu.m_nItemCount; ++i) nRow = menu.m_anItems[i] == nCommand ? i : nRow;
    if (nRow < 0) return false;
    if (menu.m_anCursor[0] == nRow) return true;
    p.Press(menu.m_anCursor[0] < nRow ? plat::DIK_DOWN : plat::DIK_UP);
    return false;
  });
}
// Chooses a command: to its row, then decide.
void Choose(CKeyPilot& pilot, int32_t nMode, int32_t nCommand) {
  ToCommand(pilot, nMode, nCommand);
  pilot.AddPress("choose " + std::to_string(nCommand), plat::DIK_RETURN);
}
// A page opens from its command, is looked at for a while and closed with cancel; back
// on the main list.
void OpenAndClosePage(CKeyPilot& pilot, int32_t nMode, int32_t nCommand, int32_t nPageState) {
  Choose(pilot, nMode, nCommand);
  pilot.AddWait("page " + std::to_string(nPageState) + " shown", [nPageState] {
    const CPauseMenu* pMenu = GetPauseMenu();
    return pMenu != nullptr && pMenu->m_nState == nPageState && pMenu->m_nStep == 1;
  });
  // Cancel is read once the page's panels have opened, which takes a page's own time:
  // it is pressed every half second until the page closes.
  pilot.Add("page " + std::to_string(nPageState) + " closed", [nMode, nPageState](CKeyPilot& p) {
    if (MainList(nMode)) return true;
    const CPauseMenu* pMenu = GetPauseMenu();
    if (pMenu->m_nState == nPageState && pMenu->m_nStep == 1 && p.StepFrames() % 30 == 0) p.Press(plat::DIK_ESCAPE);
    return false;
  });
}

// The pause menu's main list of a mode once the battle has paused.
void Pause(CKeyPilot& pilot, int32_t nMode) {
  game_test::AddPause(pilot);
  pilot.AddWait("pause menu " + std::to_string(nMode), [nMode] { return MainList(nMode); });
}

// The free battle on the sample data: scenario 0, the first demo character for one
// player, difficulty 1 (three interim saves).
void PrepareFreeBattle() {
  GetGameFlowDriver()->PrepareDemoBattle(0, static_cast<uint32_t>(tools::kSampleDemoCharacters[0]), 0, 1);
  GetGameFlow()->m_iDifficulty = 1;
}

// The real battle screen on the sample battle with the real menus, free mode: the
// pre-battle menu shows and commands 2 to 5 open and close their pages; 10 starts the
// load, whose screen waits for decide; player 1's pause opens mode 1, whose log page
// opens and closes and whose interim save writes save.dat; back to the battle, a second
// pause quits it with result 2. The save read back from the file is resumed: the menu
// opens in mode 2, the battle loads with the saves left of the save, and its quit again
// gives 2, after which the free mode leaves for the title.
TEST_F(SampleGameRunTest, FreeBattleMenusPagesInterimSaveResumeAndQuit) {
  CKeyPilot pilot;
  std::vector<int32_t> briefingItems, pauseItems, afterSaveItems, resumeItems, resumePauseItems;
  std::vector<std::string> shownAtSave, shownAtResume;
  int32_t nPauseMode = -1, nResumeMode = -1, nSavesAtResume = -1;
  std::string sSaveNotice;
  // The pre-battle menu: commands 2 to 5 with their pages, then start.
  pilot.AddWait("pre-battle menu", [&] {
    if (!MainList(kPauseMenuBriefing)) return false;
    briefingItems = Items();
    return true;
  });
  OpenAndClosePage(pilot, 0, CPauseMenu::kCmdConditions, CPauseMenuPages::kStateConditions);
  OpenAndClosePage(pilot, 0, CPauseMenu::kCmdMissions, CPauseMenuPages::kStateMissions);
  OpenAndClosePage(pilot, 0, CPauseMenu::kCmdObjective, CPauseMenuPages::kStateObjective);
  OpenAndClosePage(pilot, 0, CPauseMenu::kCmdBattleInfo, CPauseMenuPages::kStateBattleInfo);
  Choose(pilot, 0, CPauseMenu::kCmdStart);
  pilot.AddWait("loading", [] { return BattleInPhase(kBattlePhaseLoading); });
  game_test::AddLoadAndStart(pilot);
  game_test::AddPlayFrames(pilot, 60);
  // Player 1's pause: the log page, the interim save, back to the battle.
  Pause(pilot, kPauseMenuInBattle);
  pilot.AddWait("pause items", [&] {
    pauseItems = Items();
    nPauseMode = GetPauseMenuMode();
    return true;
  });
  OpenAndClosePage(pilot, 1, CPauseMenu::kCmdBattleLog, CPauseMenuPages::kStateBattleLog);
  Choose(pilot, 1, CPauseMenu::kCmdInterimSave);
  game_test::AddAnswer(pilot, "save: yes", true);
  pilot.Add("save: notice", [&](CKeyPilot& p) {
    const CPauseMenu* pMenu = GetPauseMenu();
    if (pMenu == nullptr || pMenu->m_nStep < 6 || !BoxWaits()) return false;
    sSaveNotice = pMenu->m_szText;
    return p.Press(plat::DIK_RETURN);
  });
  pilot.AddWait("after the save", [&] {
    if (!MainList(kPauseMenuInBattle)) return false;
    afterSaveItems = Items();
    shownAtSave = ShownTroops();
    return true;
  });
  Choose(pilot, 1, CPauseMenu::kCmdBack);
  game_test::AddPlayFrames(pilot, 30);
  // The second pause quits.
  Pause(pilot, kPauseMenuInBattle);
  Choose(pilot, 1, CPauseMenu::kCmdQuit);
  game_test::AddAnswer(pilot, "quit: yes", true);
  // The resumed battle: its menu in mode 2, back, the load, a pause and the quit.
  pilot.AddWait("resume menu", [&] {
    if (!MainList(kPauseMenuBriefingResume)) return false;
    resumeItems = Items();
    nResumeMode = GetPauseMenuMode();
    shownAtResume = ShownTroops();
    return true;
  });
  Choose(pilot, 2, CPauseMenu::kCmdBack);
  game_test::AddLoadAndStart(pilot);
  pilot.AddWait("resumed battle", [&] {
    nSavesAtResume = GetGameModeState().m_nSavesLeft;
    return true;
  });
  game_test::AddPlayFrames(pilot, 10);
  Pause(pilot, kPauseMenuInBattle);
  pilot.AddWait("resumed pause items", [&] {
    resumePauseItems = Items();
    return true;
  });
  Choose(pilot, 1, CPauseMenu::kCmdQuit);
  game_test::AddAnswer(pilot, "resumed quit: yes", true);

  int32_t nFirstResult = -1, nFlowState = -1;
  bool bSavedAfterFirst = false;
  std::vector<uint8_t> file;
  std::unique_ptr<CGameData> pMemory;
  game_test::SAttractDemoOptions options = Options();
  options.play = [&] {
    pilot.Install();
    PrepareFreeBattle();
    S_BATTLE_ARGS args;
    nFirstResult = RunRoutineOfKind(kRoutineBattle, &args);
    GetSaveDataWorker()->WaitUntilIdle();
    std::ifstream in(SaveFile(), std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    bSavedAfterFirst = file.size() == kGameDataImageSize;
    pMemory = std::make_unique<CGameData>(*GetGameData());
    if (bSavedAfterFirst) {
      // The game data as a later start would read it from the file, then its resume.
      std::memcpy(static_cast<void*>(GetGameData()), file.data(), file.size());
      nFlowState = AppStateFreeMode(kAppStateFreeModeResume);
    }
    pilot.Uninstall();
  };
  const game_test::SAttractDemoRun run = game_test::RunSampleGame(m_dir, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_EQ(pilot.Failure(), "") << "steps done: " << testing::PrintToString(pilot.Done());
  EXPECT_TRUE(pilot.Finished());

  EXPECT_EQ(briefingItems, (std::vector<int32_t>{0, 2, 3, 5, 4, 9, 10}));
  EXPECT_EQ(nPauseMode, kPauseMenuInBattle);
  EXPECT_EQ(pauseItems, (std::vector<int32_t>{1, 2, 3, 5, 6, 8, 9, 11}));
  EXPECT_EQ(sSaveNotice, GetSystemMessageText(58)) << "the save was written";
  EXPECT_EQ(afterSaveItems, (std::vector<int32_t>{1, 2, 3, 5, 6, 9, 11})) << "the save's command goes";
  // The battle under way: the information page has strength bars and action icons.
  EXPECT_TRUE(ShowsStrengthAndAction(shownAtSave)) << testing::PrintToString(shownAtSave);
  EXPECT_EQ(nFirstResult, 2) << "quit from the pause";

  // save.dat holds the game data with a valid interim save of free mode, scenario 0, two
  // saves left, as the game held it.
  ASSERT_TRUE(bSavedAfterFirst) << file.size();
  auto pRead = std::make_unique<CGameData>();
  std::memcpy(static_cast<void*>(pRead.get()), file.data(), file.size());
  EXPECT_TRUE(pRead->m_InterimSave.IsValid());
  EXPECT_EQ(std::memcmp(&pRead->m_InterimSave, &pMemory->m_InterimSave, sizeof(CInterimSave)), 0);
  uint32_t dwSize = 0;
  const uint8_t* pRules = pRead->m_InterimSave.GetSection(kInterimSaveRules, &dwSize);
  ASSERT_GE(dwSize, offsetof(S_BATTLE_SNAPSHOT, m_GameMode) + sizeof(S_GAME_MODE_IMAGE));
  S_GAME_MODE_IMAGE image;
  std::memcpy(&image, pRules + offsetof(S_BATTLE_SNAPSHOT, m_GameMode), sizeof(image));
  EXPECT_EQ(image.m_nSavesLeft, 2);

  // The resume.
  EXPECT_EQ(nResumeMode, kPauseMenuBriefingResume);
  EXPECT_EQ(resumeItems, (std::vector<int32_t>{1, 2, 3, 5, 6, 11}));
  EXPECT_EQ(shownAtResume, shownAtSave) << "the resumed battle shows its troops as they were saved";
  EXPECT_EQ(nSavesAtResume, 2) << "the resumed battle's rules come from the save";
  EXPECT_EQ(resumePauseItems, (std::vector<int32_t>{1, 2, 3, 5, 6, 8, 9, 11}));
  EXPECT_EQ(run.iBattleResult, 2);
  EXPECT_EQ(nFlowState, kAppStateTitle);
  EXPECT_EQ(run.battleSteps, (std::vector<std::string>{"set-up", "start", "tear-down", "set-up", "start", "tear-down"}));
  EXPECT_EQ(run.heapAfterTeardown, run.heapBeforeSetup) << "before the set-up: " << game_test::Describe(run.heapBeforeSetup)
                                                       << "\nafter the tear-down: " << game_test::Describe(run.heapAfterTeardown);
}

}  // namespace

// The challenge mode in whole runs of the game on the sample data, in this process: the
// flow driver runs the real course select, character select, battle screen (with the
// real loading screen and timed battle menu) and challenge result on the sample course,
// a player at the keyboard (the key pilot) going through them. The battles are cut
// short by setting the battle clock forward to shortly before the course's time limit,
// and the score of course 0 (the KO count) is set by the test.
#include <gtest/gtest.h>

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
#include "app/game_systems.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "engine/render/dx9_device_resources.h"
#include "game/battle/main_routine.h"
#include "game/game_flow_driver.h"
#include "platform/input.h"
#include "screens/challenge/challenge_result_routine.h"
#include "screens/challenge/course_sel_routine.h"
#include "screens/pause/timed_battle_menu.h"
#include "screens/story/charasel_routine.h"
#include "tests/game/key_pilot.h"
#include "tests/game/sample_game_run_fixture.h"
#include "ui/widgets/message_box.h"

namespace {

using game_test::BattleInPhase;
using game_test::CKeyPilot;
using game_test::SampleGameRunTest;

template <class T>
T* Current() {
  return dynamic_cast<T*>(GetCurrentRoutine());
}

// The screens a run visited, in order, by their kinds. A routine is made in the same
// heap block as the one before it, so a visit is told by its screen's type; the flows
// here never show one screen twice in a row.
struct SVisits {
  std::vector<int32_t> kinds;
  // Each battle's result as it ended.
  std::vector<int32_t> battleResults;
  int32_t iLastKind = -1;
  bool bBattleEnded = false;

  void Watch() {
    const IRoutine* pNow = GetCurrentRoutine();
    int32_t iKind = -1;
    if (dynamic_cast<const CCourseSelRoutine*>(pNow)) iKind = kRoutineCourseSelect;
    if (dynamic_cast<const CCharaSelRoutine*>(pNow)) iKind = kRoutineCharaSelect;
    if (dynamic_cast<const CMainRoutine*>(pNow)) iKind = kRoutineBattle;
    if (dynamic_cast<const CChallengeResultRoutine*>(pNow)) iKind = kRoutineChallengeResult;
    if (iKind >= 0 && iKind != iLastKind) {
      kinds.push_back(iKind);
      bBattleEnded = false;
    }
    if (iKind >= 0) iLastKind = iKind;
    const auto* pBattle = dynamic_cast<const CMainRoutine*>(pNow);
    if (pBattle != nullptr && !bBattleEnded && pBattle->m_iResult != kRoutineResultRunning) {
      battleResults.push_back(pBattle->m_iResult);
      bBattleEnded = true;
    }
  }
};

// --- pilot steps ---------------------------------------------------------------------------

// The course select's first course, decided once the wheel takes input; done when the
// character select shows.
void ChooseFirstCourse(CKeyPilot& pilot) {
  pilot.Add("course 0", [](CKeyPilot& p) {
    if (Current<CCharaSelRoutine>() != nullptr) return true;
    const CCourseSelRoutine* pCourses = Current<CCourseSelRoutine>();
    if (pCourses != nullptr && pCourses->m_nState == CCourseSelRoutine::kStateChoosing && pCourses->m_nCourse == 0 &&
        p.StepFrames() % 10 == 0) {
      p.Press(plat::DIK_RETURN);
    }
    return false;
  });
}
// The character under the cursor, decided until the battle screen runs.
void ChooseCharacter(CKeyPilot& pilot) {
  pilot.AddWait("character select", [] { return Current<CCharaSelRoutine>() != nullptr; });
  pilot.Add("character", [](CKeyPilot& p) {
    if (Current<CMainRoutine>() != nullptr) return true;
    if (Current<CCharaSelRoutine>() != nullptr && p.StepFrames() % 10 == 0) p.Press(plat::DIK_RETURN);
    return false;
  });
}
// The battle runs a few frames, then its clock is set forward to ten frames before the
// time limit; the KO count is held at nKos until the battle has ended.
void PlayToTheTimeLimit(CKeyPilot& pilot, int32_t nKos) {
  game_test::AddLoadAndStart(pilot);
  game_test::AddPlayFrames(pilot, 5);
  pilot.Add("time limit", [nKos](CKeyPilot& p) {
    if (Current<CMainRoutine>() == nullptr) return true;
    CGameModeState& mode = GetGameModeState();
    if (p.StepFrames() == 1 && mode.m_dwTimeLimit > 10 && mode.m_dwFrame + 10 < mode.m_dwTimeLimit) {
      mode.m_dwFrame = mode.m_dwTimeLimit - 10;
    }
    GetPlayerInfo().m_Player[0].m_nKoCount = nKos;
    return false;
  });
}
// The challenge result: the count ended with decide and the next decide taken; with a
// rank, the save question answered and its notice acknowledged; then the command menu's
// row chosen (1 again, 2 character select, 3 leave).
struct SResultSeen {
  int32_t nValue = -2;
  int32_t nRank = -1;
  uint32_t dwNotice = 0;
};
void RunResult(CKeyPilot& pilot, bool bRanked, bool bSave, int32_t nRow, SResultSeen* pSeen) {
  pilot.Add("result counted", [pSeen](CKeyPilot& p) {
    const CChallengeResultRoutine* pResult = Current<CChallengeResultRoutine>();
    if (pResult == nullptr) return false;
    if (pResult->m_nState != CChallengeResultRoutine::kStateEnter &&
        pResult->m_nState != CChallengeResultRoutine::kStateResult) {
      pSeen->nValue = pResult->m_nValue;
      pSeen->nRank = pResult->m_nRank;
      return true;
    }
    if (p.StepFrames() % 20 == 0) p.Press(plat::DIK_RETURN);
    return false;
  });
  if (bRanked) {
    game_test::AddAnswer(pilot, bSave ? "save: yes" : "save: no", bSave);
    pilot.Add("save notice", [pSeen](CKeyPilot& p) {
      const CChallengeResultRoutine* pResult = Current<CChallengeResultRoutine>();
      if (pResult == nullptr) return false;
      const bool bNotice = pResult->m_nState == CChallengeResultRoutine::kStateSaving ||
                           pResult->m_nState == CChallengeResultRoutine::kStateNotSaved;
      if (!bNotice || pResult->m_nStep != 1 || GetMessageBox()->m_nState != 2) return false;
      pSeen->dwNotice = pResult->m_dwNoticeRow;
      return p.Press(plat::DIK_RETURN);
    });
  }
  pilot.Add("result row " + std::to_string(nRow), [nRow](CKeyPilot& p) {
    const CChallengeResultRoutine* pResult = Current<CChallengeResultRoutine>();
    if (pResult == nullptr || pResult->m_nState != CChallengeResultRoutine::kStateMenu) return false;
    if (pResult->m_nCursor != nRow) {
      p.Press(plat::DIK_DOWN);
      return false;
    }
    return p.Press(plat::DIK_RETURN);
  });
}

// The sample's first course from the title's challenge entry: the flow driver from its
// course select. The run's game data is a first run's, with the preset tables.
void PlayChallenge(int32_t* pnFlowState, CKeyPilot& pilot) {
  pilot.Install();
  *pnFlowState = RunChallengeFlow();
  GetSaveDataWorker()->WaitUntilIdle();
  pilot.Uninstall();
}

// RunChallengeFlow with the real screens on the sample course: the first result (a new
// record) is saved and played again; the second (fifth place) is not saved and goes to
// the character select; the third (below the table) leaves for the title. The table in
// memory holds exactly the two results entered; save.dat holds the first alone.
TEST_F(SampleGameRunTest, ChallengeAgainCharacterSelectAndLeaveEnterOnlyTheirResults) {
  CKeyPilot pilot;
  SVisits visits;
  pilot.watch = [&visits] { visits.Watch(); };
  SResultSeen aSeen[3];
  ChooseFirstCourse(pilot);
  ChooseCharacter(pilot);
  PlayToTheTimeLimit(pilot, 1600);
  RunResult(pilot, true, true, 1, &aSeen[0]);
  PlayToTheTimeLimit(pilot, 1250);
  RunResult(pilot, true, false, 2, &aSeen[1]);
  ChooseCharacter(pilot);
  PlayToTheTimeLimit(pilot, 100);
  RunResult(pilot, false, false, 3, &aSeen[2]);

  int32_t nFlowState = -1;
  int32_t nChara = -1;
  std::unique_ptr<CGameData> pBefore, pAfter;
  std::vector<uint8_t> file;
  game_test::SAttractDemoOptions options = Options();
  options.play = [&] {
    pBefore = std::make_unique<CGameData>(*GetGameData());
    PlayChallenge(&nFlowState, pilot);
    nChara = GetGameFlow()->m_aiCharacterId[0];
    pAfter = std::make_unique<CGameData>(*GetGameData());
    std::ifstream in(SaveFile(), std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const game_test::SAttractDemoRun run = game_test::RunSampleGame(m_dir, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_EQ(pilot.Failure(), "") << "steps done: " << testing::PrintToString(pilot.Done());
  EXPECT_EQ(nFlowState, kAppStateTitle);
  EXPECT_EQ(visits.kinds, (std::vector<int32_t>{kRoutineCourseSelect, kRoutineCharaSelect, kRoutineBattle,
                                                kRoutineChallengeResult, kRoutineBattle, kRoutineChallengeResult,
                                                kRoutineCharaSelect, kRoutineBattle, kRoutineChallengeResult}));
  EXPECT_EQ(visits.battleResults, (std::vector<int32_t>{0, 0, 0})) << "each battle ran to its time limit";
  EXPECT_EQ(aSeen[0].nValue, 1600);
  EXPECT_EQ(aSeen[0].nRank, 1);
  EXPECT_EQ(aSeen[0].dwNotice, 58u) << "saved";
  EXPECT_EQ(aSeen[1].nValue, 1250);
  EXPECT_EQ(aSeen[1].nRank, 5);
  EXPECT_EQ(aSeen[1].dwNotice, 57u) << "not saved";
  EXPECT_EQ(aSeen[2].nValue, 100);
  EXPECT_EQ(aSeen[2].nRank, 0);

  // The tables: course 0 gained the two entered rows, nothing else changed.
  ASSERT_TRUE(pBefore && pAfter);
  ASSERT_GE(nChara, 0);
  const auto byChara = static_cast<uint8_t>(nChara);
  auto withFirst = std::make_unique<CGameData>(*pBefore);
  EXPECT_EQ(withFirst->InsertRankingEntry(0, S_RANKING_ENTRY{1600, byChara, 0}), 0u);
  auto withBoth = std::make_unique<CGameData>(*withFirst);
  EXPECT_EQ(withBoth->InsertRankingEntry(0, S_RANKING_ENTRY{1250, byChara, 0}), 4u);
  EXPECT_EQ(std::memcmp(pAfter->m_aRanking, withBoth->m_aRanking, sizeof(pAfter->m_aRanking)), 0);
  EXPECT_EQ(pAfter->m_aRanking[0][0].m_wValue, 1600);
  EXPECT_EQ(pAfter->m_aRanking[0][4].m_wValue, 1250);
  ASSERT_EQ(file.size(), kGameDataImageSize);
  EXPECT_EQ(std::memcmp(file.data() + offsetof(CGameData, m_aRanking), withFirst->m_aRanking,
                        sizeof(withFirst->m_aRanking)),
            0)
      << "the file holds the saved result alone";
}

// The battle screen's restart step, counted around the real one.
int g_nRestarts = 0;
void CountRestart(CMainRoutine& routine) {
  ++g_nRestarts;
  GetDefaultMainRoutineSteps().pfnRestartBattle(routine);
}

// Moves the timed menu's cursor to a row once it takes input.
void TimedMenuRow(CKeyPilot& pilot, int32_t nRow) {
  pilot.Add("timed menu row " + std::to_string(nRow), [nRow](CKeyPilot& p) {
    const CTimedBattleMenu* pMenu = GetTimedBattleMenuObject();
    if (!BattleInPhase(kBattlePhasePause) || pMenu == nullptr ||
        pMenu->m_nState != CTimedBattleMenu::kStateSelecting || pMenu->m_Command.m_nState != 2) {
      return false;
    }
    if (pMenu->m_nCursor == nRow) return true;
    p.Press(plat::DIK_DOWN);
    return false;
  });
}

// The timed battle menu's codes through the battle screen on the sample course: back to
// the battle (1, cancel) resumes it; restart (2) runs the battle screen's restart phase,
// whose restart step puts the battle clock back, and the battle goes on; character
// select (4) ends the battle with 1 and the flow returns to the character select; in the
// next battle, leave (3) ends it with 2 and the flow leaves for the title. The pause
// shows the frame the battle captured as the menu's inset.
TEST_F(SampleGameRunTest, TimedMenuCodesActThroughTheBattleScreen) {
  CKeyPilot pilot;
  SVisits visits;
  pilot.watch = [&visits] { visits.Watch(); };
  bool bInsetShowsCapture = false;
  uint32_t dwClockBeforeRestart = 0, dwClockAfterRestart = ~0u;
  bool bRestartPhaseSeen = false;
  int32_t nRestartsSeen = -1;
  ChooseFirstCourse(pilot);
  ChooseCharacter(pilot);
  game_test::AddLoadAndStart(pilot);
  game_test::AddPlayFrames(pilot, 30);
  // Code 1: cancel closes the menu at once.
  game_test::AddPause(pilot);
  TimedMenuRow(pilot, 3);
  pilot.AddWait("inset", [&] {
    const CTimedBattleMenu* pMenu = GetTimedBattleMenuObject();
    zeb2::CDX9Texture* pCapture = GetSceneTargets()->apTarget[0];
    bInsetShowsCapture = pCapture != nullptr && pMenu->m_Picture.m_Picture.m_pTexture == pCapture->GetEntry() &&
                         !pMenu->m_Picture.m_Picture.m_Prim.IsHidden();
    return true;
  });
  pilot.AddPress("back", plat::DIK_ESCAPE);
  pilot.AddWait("battle again", [] { return BattleInPhase(kBattlePhasePlay); });
  game_test::AddPlayFrames(pilot, 60);
  // Code 2: restart.
  game_test::AddPause(pilot);
  pilot.AddWait("clock", [&] {
    dwClockBeforeRestart = GetGameModeState().m_dwFrame;
    return true;
  });
  TimedMenuRow(pilot, 0);
  pilot.AddPress("restart", plat::DIK_RETURN);
  game_test::AddAnswer(pilot, "restart: yes", true);
  pilot.Add("restarted", [&](CKeyPilot&) {
    bRestartPhaseSeen = bRestartPhaseSeen || BattleInPhase(kBattlePhaseRestart);
    if (!bRestartPhaseSeen || !BattleInPhase(kBattlePhasePlay)) return false;
    dwClockAfterRestart = GetGameModeState().m_dwFrame;
    nRestartsSeen = g_nRestarts;
    return true;
  });
  game_test::AddPlayFrames(pilot, 30);
  // Code 4: back to the character select.
  game_test::AddPause(pilot);
  TimedMenuRow(pilot, 1);
  pilot.AddPress("character select", plat::DIK_RETURN);
  game_test::AddAnswer(pilot, "character select: yes", true);
  ChooseCharacter(pilot);
  game_test::AddLoadAndStart(pilot);
  game_test::AddPlayFrames(pilot, 30);
  // Code 3: leave.
  game_test::AddPause(pilot);
  TimedMenuRow(pilot, 2);
  pilot.AddPress("leave", plat::DIK_RETURN);
  game_test::AddAnswer(pilot, "leave: yes", true);

  int32_t nFlowState = -1;
  g_nRestarts = 0;
  game_test::SAttractDemoOptions options = Options();
  options.play = [&] {
    GetMainRoutineSteps().pfnRestartBattle = CountRestart;
    PlayChallenge(&nFlowState, pilot);
    GetMainRoutineSteps().pfnRestartBattle = GetDefaultMainRoutineSteps().pfnRestartBattle;
  };
  const game_test::SAttractDemoRun run = game_test::RunSampleGame(m_dir, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_EQ(pilot.Failure(), "") << "steps done: " << testing::PrintToString(pilot.Done());
  EXPECT_TRUE(bInsetShowsCapture) << "the inset draws the frame captured at the pause";
  EXPECT_TRUE(bRestartPhaseSeen);
  EXPECT_EQ(nRestartsSeen, 1);
  EXPECT_GT(dwClockBeforeRestart, 60u);
  EXPECT_LT(dwClockAfterRestart, dwClockBeforeRestart) << "the restarted battle's clock starts again";
  EXPECT_EQ(visits.kinds, (std::vector<int32_t>{kRoutineCourseSelect, kRoutineCharaSelect, kRoutineBattle,
                                                kRoutineCharaSelect, kRoutineBattle}));
  EXPECT_EQ(visits.battleResults, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(nFlowState, kAppStateTitle);
  EXPECT_EQ(g_nRestarts, 1);
}

}  // namespace

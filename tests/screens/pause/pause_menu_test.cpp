// The pause menu stepped frame by frame on the sample game data over a small hand-made
// battle: the command lists of each mode, the two players' cursors and ready flags,
// the pause and cancel shortcuts, the join, the closing results and their ranking,
// the quit flag, the interim save with real captures and writes, the information
// panels, the header's reads and the heap given back on release.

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

#include "app/application.h"
#include "app/core/game_heap.h"
#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "app/screen_fade.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/save/battle_snapshot.h"
#include "battle/tables/battle_texts.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "platform/input.h"
#include "platform/shell.h"
#include "screens/battle_menus.h"
#include "screens/pause/pause_menu.h"
#include "screens/pause/pause_menu_host.h"
#include "screens/pause/pause_menu_pages.h"
#include "screens/screen_music.h"
#include "tests/screens/save_report_checks.h"
#include "tests/support/screen_harness.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/screen_fader.h"
#include "ui/text/font_set.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"

namespace pause_menu_test {

namespace fs = std::filesystem;

constexpr uint64_t kColour = InputBit(1);
constexpr uint64_t kCancel = InputBit(2);
constexpr uint64_t kConfirm = InputBit(3);
constexpr uint64_t kPause = InputBit(8);
constexpr uint64_t kDown = InputBit(12);

class CMusicDouble final : public IScreenMusic {
 public:
  void Request(uint32_t dwTrack, bool, float) override { m_adwRequests.push_back(dwTrack); }
  void Stop(uint32_t dwFadeMs) override { m_adwStops.push_back(dwFadeMs); }
  bool IsPlaying() override { return false; }
  std::vector<uint32_t> m_adwRequests, m_adwStops;
};

class CSeDouble final : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float) override { m_adwPlayed.push_back(dwId); }
  std::vector<uint32_t> m_adwPlayed;
};

class CHostDouble final : public IRoutineHost {
 public:
  bool IsQuitRequested() override { return m_bQuit; }
  void PumpMessages() override {}
  void ServiceSoundDevice() override {}
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override { *pnX = *pnY = 0; }
  bool m_bQuit = false;
};

class PauseMenuTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(CMessageBox::Create(), nullptr);
    RegisterScreenFaderAsScreenFade();
    RegisterUiSoundServices(&m_Se);
    RegisterScreenMusic(&m_Music);
    SetRoutineHost(&m_Host);
    m_pSavedFlow = std::make_unique<CGameFlow>(*GetGameFlow());
    m_pSavedData = std::make_unique<CGameData>(*GetGameData());
    CGameFlow& flow = *GetGameFlow();
    flow.m_iMode = 2;
    flow.m_iStage = 0;
    flow.m_iPlayers = 1;
    flow.m_aiCharacterId[0] = 3;
    flow.m_aiCharacterId[1] = 41;
    flow.m_aiHorse[0] = flow.m_aiHorse[1] = 8;
    flow.m_aCharacter[0].Reset(3);
    flow.m_aCharacter[1].Reset(5);
    CGameModeState& mode = GetGameModeState();
    m_nSavedSaves = mode.m_nSavesLeft;
    m_nSavedDifficulty = mode.m_nDifficulty;
    mode.m_nSavesLeft = 2;
    mode.m_nDifficulty = 1;
    mode.m_dwFrame = 600;
    mode.m_dwTimeLimit = 36000;
    MakeBattle();
  }
  void TearDown() override {
    ReleasePauseMenuObject();
    DestroyBattleState();
    GetPlayerInfo().m_Player[0].m_nTroop = GetPlayerInfo().m_Player[1].m_nTroop = 80;
    CGameModeState& mode = GetGameModeState();
    mode.m_nSavesLeft = m_nSavedSaves;
    mode.m_nDifficulty = m_nSavedDifficulty;
    mode.m_dwFrame = 0;
    mode.m_dwTimeLimit = kDefaultTimeLimit;
    if (m_bWorker) GetSaveDataWorker()->Release();
    RegisterInterimSaveHooks(kInterimSaveRules, {});
    plat::SetDocumentsFolderOverride(nullptr);
    if (!m_Documents.empty()) fs::remove_all(m_Documents);
    *GetGameFlow() = *m_pSavedFlow;
    *GetGameData() = *m_pSavedData;
    SetRoutineHost(nullptr);
    RegisterScreenMusic(nullptr);
    RegisterUiSoundServices(nullptr);
    RegisterScreenFade(nullptr);
    CMessageBox::Destroy();
    ScreenHarnessTest::TearDown();
  }

  // Two sides: the players' side in slot 0 with troops 0 to 3 (troop 0 player 1's,
  // troop 1 player 2's), the enemy in slot 1 with troops 10 and 11.
  void MakeBattle() {
    CBattleState* pState = CreateBattleState();
    ASSERT_NE(pState, nullptr);
    for (S_BATTLE_SIDE& side : pState->m_Side) side.m_dwArmy = 17;
    auto side = [&](uint32_t s, uint32_t k, uint32_t dwArmy, std::initializer_list<uint32_t> troops) {
      S_BATTLE_SIDE& r = pState->m_Side[s];
      r.m_dwArmy = dwArmy;
      r.m_dwTeam = k;
      r.m_dwCommanderTroop = *troops.begin();
      for (uint32_t t : troops) {
        r.m_TroopList.Append(static_cast<uint8_t>(t));
        pState->m_Troop[t].m_vPos[0] = 1000.0f * static_cast<float>(t);
        pState->m_Troop[t].m_vPos[2] = 500.0f;
        pState->m_Troop[t].m_dwUnitType = 300;
      }
    };
    side(0, 0, 2, {0, 1, 2, 3});
    side(1, 1, 5, {10, 11});
    GetPlayerInfo().m_Player[0].m_nTroop = 0;
    GetPlayerInfo().m_Player[1].m_nTroop = 1;
  }

  CPauseMenu& Make(int32_t nMode, bool bTwoPlayers = false) {
    if (bTwoPlayers) {
      GetGameFlow()->m_aiCharacterId[1] = 5;
      GetGameFlow()->m_iPlayers = 2;
    }
    EXPECT_TRUE(GetPauseMenuHost().CreatePauseMenu());
    GetPauseMenuHost().OpenPauseMenu(nMode);
    return *GetPauseMenu();
  }
  // One frame with the given pressed bits of each player; the menu's answer.
  int32_t Step(uint64_t qwFirst = 0, uint64_t qwSecond = 0, uint64_t qwRepeatFirst = 0) {
    S_INPUT_RECORD& a = GetInputRecord(0);
    S_INPUT_RECORD& b = GetInputRecord(1);
    a.pressed = qwFirst;
    a.held = qwFirst;
    a.repeat = qwRepeatFirst;
    b.pressed = b.held = qwSecond;
    b.repeat = 0;
    const int32_t nResult = GetPauseMenuHost().UpdatePauseMenu();
    GetPauseMenuHost().DrawPauseMenu();
    a = S_INPUT_RECORD{};
    b = S_INPUT_RECORD{};
    return nResult;
  }
  // Frames until the main list takes input (at most n).
  void ToMainList(CPauseMenu& menu, int32_t n = 200) {
    for (int32_t i = 0; i < n && !(menu.m_nState == CPauseMenu::kStateMainMenu && menu.m_nStep == 1); ++i) Step();
    ASSERT_EQ(menu.m_nState, CPauseMenu::kStateMainMenu);
    ASSERT_EQ(menu.m_nStep, 1);
  }
  // Frames until the message box is shown, waiting for an answer or a confirmation.
  void ToBoxShown(CPauseMenu& menu) {
    for (int32_t i = 0; i < 100 && GetMessageBox()->m_nState != 2; ++i) Step();
    ASSERT_EQ(GetMessageBox()->m_nState, 2) << "state " << menu.m_nState << " step " << menu.m_nStep;
  }
  // Runs frames until the menu answers (at most n); 0 when it did not.
  int32_t RunToResult(int32_t n = 200) {
    for (int32_t i = 0; i < n; ++i)
      if (const int32_t r = Step(); r != 0) return r;
    return 0;
  }
  std::vector<int32_t> Items(const CPauseMenu& menu) {
    return std::vector<int32_t>(menu.m_anItems, menu.m_anItems + menu.m_nItemCount);
  }
  void UseDocuments() {
    std::string pattern = (fs::temp_directory_path() / "tv_pause_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_Documents = pattern;
    plat::SetDocumentsFolderOverride(m_Documents.c_str());
    ASSERT_TRUE(GetSaveDataWorker()->Init());
    m_bWorker = true;
    ASSERT_TRUE(RegisterBattleSnapshotHooks());
  }

  CSeDouble m_Se;
  CMusicDouble m_Music;
  CHostDouble m_Host;
  std::unique_ptr<CGameFlow> m_pSavedFlow;
  std::unique_ptr<CGameData> m_pSavedData;
  int32_t m_nSavedSaves = 0;
  int32_t m_nSavedDifficulty = 0;
  std::string m_Documents;
  bool m_bWorker = false;
};

TEST_F(PauseMenuTest, CommandListsByModePlayersAndSaves) {
  struct Case {
    int32_t nMode;
    bool bTwo;
    int32_t nSaves;
    std::vector<int32_t> items;
  };
  const Case cases[] = {
      {0, false, 2, {0, 2, 3, 5, 4, 9, 10}},
      {0, true, 2, {0, 2, 3, 5, 4, 7, 9, 10}},
      {1, false, 2, {1, 2, 3, 5, 6, 8, 9, 11}},
      {1, false, 4, {1, 2, 3, 5, 6, 8, 9, 11}},
      {1, false, 0, {1, 2, 3, 5, 6, 9, 11}},
      {2, false, 2, {1, 2, 3, 5, 6, 11}},
  };
  CPauseMenu& menu = Make(0);
  for (const Case& c : cases) {
    GetGameModeState().m_nSavesLeft = c.nSaves;
    menu.m_bTwoPlayers = c.bTwo;
    menu.Open(c.nMode);
    EXPECT_EQ(Items(menu), c.items) << c.nMode << " " << c.bTwo << " " << c.nSaves;
    EXPECT_EQ(menu.m_nChosen, CPauseMenu::kCmdNone);
    EXPECT_EQ(menu.m_nChooser, 2);
  }
  // The character sub-lists: by mode, and the horse information only with a horse.
  struct Sub {
    int32_t nMode, nHorse;
    std::vector<int32_t> items;
  };
  for (const Sub& s : {Sub{0, 3, {12, 13, 14}}, Sub{1, 3, {15, 16, 14}}, Sub{1, 7, {15, 16, 14}},
                       Sub{1, 8, {15, 14}}, Sub{2, -1, {15, 14}}}) {
    menu.Open(s.nMode);
    GetGameFlow()->m_aiHorse[0] = s.nHorse;
    menu.m_nChooser = 0;
    menu.BuildSubList();
    EXPECT_EQ(std::vector<int32_t>(menu.m_anSubItems, menu.m_anSubItems + menu.m_nSubCount), s.items) << s.nMode;
  }
}

TEST_F(PauseMenuTest, OpenAsksForThePauseMusicInTheBriefingsOnly) {
  CPauseMenu& menu = Make(0);
  EXPECT_EQ(m_Music.m_adwRequests, (std::vector<uint32_t>{29}));
  menu.Open(1);
  EXPECT_EQ(m_Music.m_adwRequests.size(), 1u);
  menu.Open(2);
  EXPECT_EQ(m_Music.m_adwRequests, (std::vector<uint32_t>{29, 29}));
  // Closing a briefing stops it with a 200 ms fade; closing the pause leaves it.
  ToMainList(menu);
  Step(kConfirm);  // the cursor is on command 1; choose the last instead
  m_Music.m_adwStops.clear();
  menu.SetState(CPauseMenu::kStateClosing);
  EXPECT_EQ(m_Music.m_adwStops, (std::vector<uint32_t>{200}));
  menu.Open(1);
  m_Music.m_adwStops.clear();
  menu.SetState(CPauseMenu::kStateClosing);
  EXPECT_TRUE(m_Music.m_adwStops.empty());
}

TEST_F(PauseMenuTest, TwoPlayersStartTogether) {
  CPauseMenu& menu = Make(0, true);
  ToMainList(menu);
  // Both move to the last item (command 10) with the pause button, then player 1 chooses.
  Step(kPause, kPause);
  EXPECT_EQ(menu.m_anCursor[0], 7);
  EXPECT_EQ(menu.m_anCursor[1], 7);
  EXPECT_EQ(menu.m_nChosen, CPauseMenu::kCmdNone);
  Step(kConfirm);
  EXPECT_TRUE(menu.m_abReady[0]);
  EXPECT_EQ(menu.m_Command.m_anCursor[0], CCommand::kNoCursor);
  EXPECT_EQ(menu.m_nChosen, CPauseMenu::kCmdNone);
  EXPECT_EQ(menu.m_nState, CPauseMenu::kStateMainMenu);
  // A ready player's cancel takes the cursor back.
  Step(kCancel);
  EXPECT_FALSE(menu.m_abReady[0]);
  EXPECT_EQ(menu.m_Command.m_anCursor[0], 7);
  // Ready again; the second player's choice starts the battle.
  Step(kConfirm);
  Step(0, kConfirm);
  EXPECT_EQ(menu.m_nChosen, CPauseMenu::kCmdStart);
  EXPECT_EQ(menu.m_nChooser, 1);
  EXPECT_EQ(menu.m_nState, CPauseMenu::kStateClosing);
  EXPECT_EQ(RunToResult(), 1);
}

TEST_F(PauseMenuTest, OnePlayerStartsAtOnce) {
  CPauseMenu& menu = Make(0);
  ToMainList(menu);
  Step(kPause);  // to the last item
  EXPECT_EQ(menu.m_nState, CPauseMenu::kStateMainMenu);
  Step(kPause);  // on it: chosen
  EXPECT_EQ(menu.m_nChosen, CPauseMenu::kCmdStart);
  EXPECT_EQ(RunToResult(), 1);
}

// The frame's main title is the battle's title strip: page 1 of the stage picture that
// the common resources hold for the battle, not a page of the UI sheet.
TEST_F(PauseMenuTest, TheMainTitleIsTheBattlesTitleStrip) {
  CUiCommonResources* pUi = GetUiCommonResources();
  GetGameFlow()->m_iScenario = 0;
  GetGameFlow()->m_aiCharacterId[0] = static_cast<int32_t>(tools::SampleBattleCharacters()[0]);
  pUi->SelectLoadingPictures(*GetGameFlow());
  ASSERT_NE(pUi->m_pStagePicture, nullptr) << "the sample's stage picture";
  CPauseMenu& menu = Make(1);
  ToMainList(menu);
  const CPrimSprt& title = menu.m_Frame.m_aTitle[menu.m_Frame.m_nTitle];
  EXPECT_EQ(menu.m_Frame.m_abyTitleVisible[menu.m_Frame.m_nTitle], 1);
  EXPECT_EQ(title.m_pTexture, pUi->m_pStagePicture->GetEntry(1));
  EXPECT_NE(title.m_pTexture, GetUiSheet(pUi)->GetEntry(1));
  pUi->ReleaseLoadingPictures();
}

TEST_F(PauseMenuTest, PauseCancelAndCursorWrap) {
  CPauseMenu& menu = Make(1);
  ToMainList(menu);
  Step(0, 0, InputBit(11));  // up from the first item wraps to the last
  EXPECT_EQ(menu.m_anCursor[0], 7);
  Step(0, 0, kDown);
  EXPECT_EQ(menu.m_anCursor[0], 0);
  // Cancel in the pause chooses "back to the battle" at once.
  Step(kCancel);
  EXPECT_EQ(menu.m_nChosen, CPauseMenu::kCmdBack);
  EXPECT_EQ(menu.m_anCursor[0], 7);
  EXPECT_EQ(RunToResult(), 1);
  // In the briefing cancel does nothing in the main list.
  menu.Open(0);
  ToMainList(menu);
  Step(kCancel);
  EXPECT_EQ(menu.m_nState, CPauseMenu::kStateMainMenu);
  EXPECT_EQ(menu.m_nChosen, CPauseMenu::kCmdNone);
}

TEST_F(PauseMenuTest, MapControlSticksAddAndKeysTurn) {
  CPauseMenu& menu = Make(0, true);
  ToMainList(menu);
  for (int i = 0; i < 60; ++i) Step();  // the fly-in has ended
  const float fYaw = menu.m_Map.m_Camera.m_fYaw;
  const float fStep = CPauseMapView::kTurnStep;
  // Both players' sticks turn in the same frame: two steps.
  GetInputRecord(0).cameraX = 255;
  GetInputRecord(1).cameraX = 200;
  GetPauseMenuHost().UpdatePauseMenu();
  EXPECT_NEAR(menu.m_Map.m_Camera.m_fYaw, fYaw + 2.0f * fStep, 1e-5f);
  // One stick back, the other's second axis closes the view.
  GetInputRecord(0).cameraX = 0;
  GetInputRecord(1).cameraX = 127;
  GetInputRecord(1).cameraY = 10;
  GetPauseMenuHost().UpdatePauseMenu();
  EXPECT_NEAR(menu.m_Map.m_Camera.m_fYaw, fYaw + fStep, 1e-5f);
  EXPECT_FLOAT_EQ(menu.m_Map.m_Camera.m_fDistance, 1188.0f);
  EXPECT_FLOAT_EQ(menu.m_Map.m_Camera.m_fHeight, 526.0f);
  GetInputRecord(0) = S_INPUT_RECORD{};
  GetInputRecord(1) = S_INPUT_RECORD{};
  // Held keys in a one-player pause. Player 1's default key map binds them to the
  // camera stick as well: each moves the camera once a frame, not twice (Page Down
  // turns, End closes the view).
  menu.m_bTwoPlayers = false;
  menu.Open(1);
  ToMainList(menu);
  for (int i = 0; i < 60; ++i) Step();
  const float fYaw1 = menu.m_Map.m_Camera.m_fYaw;
  Script().PressKey(plat::DIK_NEXT);
  Script().PressKey(plat::DIK_END);
  for (int i = 0; i < 3; ++i) {
    UpdateInput();
    GetPauseMenuHost().UpdatePauseMenu();
  }
  EXPECT_NEAR(menu.m_Map.m_Camera.m_fYaw, fYaw1 + 3.0f * fStep, 1e-5f);
  EXPECT_FLOAT_EQ(menu.m_Map.m_Camera.m_fDistance, 1200.0f - 36.0f);
  EXPECT_FLOAT_EQ(menu.m_Map.m_Camera.m_fHeight, 500.0f + 78.0f);
  Script().ReleaseKey(plat::DIK_NEXT);
  Script().ReleaseKey(plat::DIK_END);
  UpdateInput();
  // Without the key map's camera keys the keys act alone: End closes, Delete turns back.
  ResetInputRecords();
  GetInputRecord(0) = S_INPUT_RECORD{};
  const float fYaw2 = menu.m_Map.m_Camera.m_fYaw;
  Script().PressKey(plat::DIK_DELETE);
  UpdateInput();
  GetInputRecord(0).cameraX = 127;  // as if no stick were bound to the key
  GetInputRecord(0).cameraY = 127;
  GetPauseMenuHost().UpdatePauseMenu();
  EXPECT_NEAR(menu.m_Map.m_Camera.m_fYaw, fYaw2 - fStep, 1e-5f);
  Script().ReleaseKey(plat::DIK_DELETE);
  UpdateInput();
}

TEST_F(PauseMenuTest, SecondPlayerJoinsTheBriefing) {
  CPauseMenu& menu = Make(0);
  ToMainList(menu);
  m_Se.m_adwPlayed.clear();
  Step(0, kPause);
  EXPECT_TRUE(menu.m_bJoinRequested);
  EXPECT_EQ(m_Se.m_adwPlayed, (std::vector<uint32_t>{10}));
  EXPECT_EQ(menu.m_nState, CPauseMenu::kStateJoinMessage);
  ToBoxShown(menu);
  EXPECT_STREQ(menu.m_szText, GetSystemMessageText(2));
  // The message stays 120 frames after the box has opened.
  for (int i = 0; i < 120; ++i) ASSERT_EQ(Step(), 0) << i;
  EXPECT_EQ(menu.m_nState, CPauseMenu::kStateJoinMessage);
  Step();
  EXPECT_EQ(menu.m_nState, CPauseMenu::kStateClosing);
  EXPECT_EQ(RunToResult(), 3);

  // F12 on the keyboard joins as well.
  menu.Open(0);
  ToMainList(menu);
  Script().PressKey(plat::DIK_F12);
  UpdateInput();
  ASSERT_TRUE(IsKeyPressed(plat::DIK_F12));
  GetPauseMenuHost().UpdatePauseMenu();
  EXPECT_TRUE(menu.m_bJoinRequested);
  Script().ReleaseKey(plat::DIK_F12);
  UpdateInput();
}

TEST_F(PauseMenuTest, NoJoinInThePauseOrWithTwoPlayers) {
  for (bool bTwo : {false, true}) {
    CPauseMenu& menu = Make(bTwo ? 0 : 1, bTwo);
    ToMainList(menu);
    m_Se.m_adwPlayed.clear();
    Step(0, bTwo ? 0 : kPause);
    if (!bTwo) {
      EXPECT_TRUE(m_Se.m_adwPlayed.empty());
    }
    EXPECT_FALSE(menu.m_bJoinRequested);
    EXPECT_EQ(menu.m_nState, CPauseMenu::kStateMainMenu);
    ReleasePauseMenuObject();
  }
}

TEST_F(PauseMenuTest, ClosedRanksQuitLeftJoin) {
  CPauseMenu& menu = Make(0);
  struct Case {
    bool bQuit, bLeft, bJoin;
    int32_t nResult;
  };
  for (const Case& c : {Case{true, true, true, 2}, Case{false, true, true, 4}, Case{false, false, true, 3},
                        Case{false, false, false, 1}}) {
    menu.SetState(CPauseMenu::kStateClosed);
    menu.m_bQuit = c.bQuit;
    menu.m_bPlayerLeft = c.bLeft;
    menu.m_bJoinRequested = c.bJoin;
    menu.m_bJoinAllowed = false;
    EXPECT_EQ(menu.Update(), c.nResult);
  }
}

TEST_F(PauseMenuTest, QuitFlagEndsEveryStateButTheSavesWrite) {
  CPauseMenu& menu = Make(1);
  ToMainList(menu);
  for (int32_t nState : {0, 1, 2, 4, 5, 6, 15, 16, 17}) {
    menu.SetState(nState);
    m_Host.m_bQuit = true;
    EXPECT_EQ(Step(), 2) << nState;
    m_Host.m_bQuit = false;
  }
  // A quit confirmation left open: the box is not closed by the answer 2.
  menu.Open(1);
  ToMainList(menu);
  Step(0, 0, InputBit(11));
  Step(0, 0, InputBit(11));  // command 9
  Step(kConfirm);
  EXPECT_EQ(menu.m_nState, CPauseMenu::kStateQuitConfirm);
  ToBoxShown(menu);
  m_Host.m_bQuit = true;
  EXPECT_EQ(Step(), 2);
  EXPECT_EQ(GetMessageBox()->m_nState, 2);
  // While the save writes the flag is ignored.
  menu.m_bLeaveNowCheck = false;
  EXPECT_EQ(Step(), 0);
  m_Host.m_bQuit = false;
}

TEST_F(PauseMenuTest, QuitAndLeaveConfirmations) {
  CPauseMenu& menu = Make(0, true);
  ToMainList(menu);
  // Player 2 stays on row 0; player 1 goes to command 7 (leave) and is asked; no.
  for (int i = 0; i < 5; ++i) Step(0, 0, kDown);
  Step(kConfirm);
  EXPECT_EQ(menu.m_nChosen, CPauseMenu::kCmdLeave);
  EXPECT_EQ(menu.m_nState, CPauseMenu::kStateLeaveConfirm);
  EXPECT_EQ(menu.m_Command.m_anCursor[1], CCommand::kNoCursor);
  ToBoxShown(menu);
  EXPECT_STREQ(menu.m_szText, GetSystemMessageText(3));
  EXPECT_EQ(GetMessageBox()->m_nCursor, 1);  // on no
  EXPECT_EQ(menu.m_Command.m_byFreezeShown, 1);
  Step(kConfirm);  // no
  for (int i = 0; i < 30 && menu.m_nState != CPauseMenu::kStateMainMenu; ++i) Step();
  EXPECT_EQ(menu.m_nState, CPauseMenu::kStateMainMenu);
  EXPECT_EQ(menu.m_Command.m_byFreezeShown, 0);
  EXPECT_EQ(menu.m_Command.m_anCursor[1], 0);  // player 2's cursor shown again
  ToMainList(menu);
  // Yes this time: the second player leaves.
  Step(kConfirm);
  ToBoxShown(menu);
  Step(kCancel);  // cancel answers no as well
  for (int i = 0; i < 30 && menu.m_nState != CPauseMenu::kStateMainMenu; ++i) Step();
  ToMainList(menu);
  Step(kConfirm);
  ToBoxShown(menu);
  Step(0, 0, InputBit(13));  // the cursor to yes
  Step(kConfirm);  // the box takes the answer; the menu reads it the next frame
  Step();
  EXPECT_TRUE(menu.m_bPlayerLeft);
  EXPECT_EQ(RunToResult(), 4);

  // The quit question of the briefing uses row 6, of the pause row 7.
  for (int32_t nMode : {0, 1}) {
    menu.Open(nMode);
    ToMainList(menu);
    for (int i = 0; i < 6; ++i) Step(0, 0, kDown);  // command 9 is row 6 in both lists
    ASSERT_EQ(menu.m_anItems[menu.m_anCursor[0]], CPauseMenu::kCmdQuit);
    Step(kConfirm);
    ToBoxShown(menu);
    EXPECT_STREQ(menu.m_szText, GetSystemMessageText(nMode == 0 ? 6 : 7));
    Step(0, 0, InputBit(13));
    Step(kConfirm);
    Step();
    EXPECT_TRUE(menu.m_bQuit);
    EXPECT_EQ(RunToResult(), 2);
  }
}

TEST_F(PauseMenuTest, CharacterListAndInformationPanels) {
  GetGameFlow()->m_aiHorse[0] = 2;
  GetGameData()->m_aHorseRecord[2].m_iBreed = 1;
  GetGameData()->m_aHorseRecord[2].m_iSkills = 0x5;
  GetGameFlow()->m_aCharacter[0].m_weaponSlots[0].m_dwAbilityBits = 0x3;
  CPauseMenu& menu = Make(1);
  ToMainList(menu);
  Step(kConfirm);  // command 1
  for (int i = 0; i < 60 && !(menu.m_nState == CPauseMenu::kStateCharacterMenu && menu.m_nStep == 1); ++i) Step();
  ASSERT_EQ(menu.m_nState, CPauseMenu::kStateCharacterMenu);
  EXPECT_EQ(menu.m_Status.m_nState == 0 || menu.m_Status.m_nState == 2, true);
  EXPECT_EQ(menu.m_Map.GetMarker(3, 0)->m_nLook, S_MAP_MARKER::kLookHighlighted);
  for (int i = 0; i < 60 && menu.m_Command.m_nState != 2; ++i) Step();
  // Weapon information: the panel opens, the detail pop-up follows the held button.
  Step(kConfirm);
  for (int i = 0; i < 60 && menu.m_WeaponInfo.m_nState != 2; ++i) Step();
  ASSERT_EQ(menu.m_nState, CPauseMenu::kStateWeaponInfo);
  ASSERT_EQ(menu.m_WeaponInfo.m_nState, 2);
  GetInputRecord(0).held = InputBit(6);
  GetPauseMenuHost().UpdatePauseMenu();
  EXPECT_EQ(menu.m_Popup.m_dwState, CBitListPopup::kStateOpen);
  GetInputRecord(0) = S_INPUT_RECORD{};
  Step(kCancel);
  for (int i = 0; i < 60 && menu.m_nState != CPauseMenu::kStateCharacterMenu; ++i) Step();
  EXPECT_EQ(menu.m_nState, CPauseMenu::kStateCharacterMenu);
  // Horse information (second row), then back to the main list.
  for (int i = 0; i < 60 && !(menu.m_nStep == 1 && menu.m_Command.m_nState == 2); ++i) Step();
  Step(0, 0, kDown);
  Step(kConfirm);
  for (int i = 0; i < 60 && menu.m_HorseInfo.m_nState != 2; ++i) Step();
  ASSERT_EQ(menu.m_nState, CPauseMenu::kStateHorseInfo);
  EXPECT_EQ(menu.m_HorseInfo.m_nSlot, 2);
  EXPECT_EQ(menu.m_HorseInfo.m_nShownRider, 0);
  Step(kCancel);
  for (int i = 0; i < 60 && !(menu.m_nState == CPauseMenu::kStateCharacterMenu && menu.m_nStep == 1 &&
                              menu.m_Command.m_nState == 2);
       ++i)
    Step();
  EXPECT_EQ(menu.m_nSubCursor, 1);  // the last used row
  Step(kCancel);
  ToMainList(menu);
  EXPECT_EQ(menu.m_Map.GetMarker(3, 0)->m_nLook, S_MAP_MARKER::kLookNormal);
}

TEST_F(PauseMenuTest, ColourChangeNeedsLevelTwentyFour) {
  CPauseMenu& menu = Make(0);
  for (uint32_t dwLevel : {23u, 24u}) {
    GetGameFlow()->m_aCharacter[0].m_dwLevel = dwLevel;
    GetGameFlow()->m_aCharacter[0].m_dwVariant = 0;
    menu.Open(0);
    ToMainList(menu);
    Step(kConfirm);
    for (int i = 0; i < 80 && !(menu.m_nStep == 1 && menu.m_Command.m_nState == 2); ++i) Step();
    ASSERT_EQ(menu.m_nState, CPauseMenu::kStateCharacterMenu);
    EXPECT_EQ(GetButtonGuide()->m_dwText, dwLevel >= 24 ? 17u : 4u);
    Step(kColour);
    EXPECT_EQ(GetGameFlow()->m_aCharacter[0].m_dwVariant, dwLevel >= 24 ? 1u : 0u);
    EXPECT_EQ(menu.m_nState, CPauseMenu::kStateCharacterMenu);
  }
}

class PauseMenuSaveTest : public PauseMenuTest {
 protected:
  // Chooses command 8 and answers yes.
  void AskAndAccept(CPauseMenu& menu) {
    ToMainList(menu);
    for (int i = 0; i < 5; ++i) Step(0, 0, kDown);
    ASSERT_EQ(menu.m_anItems[menu.m_anCursor[0]], CPauseMenu::kCmdInterimSave);
    Step(kConfirm);
    ASSERT_EQ(menu.m_nState, CPauseMenu::kStateInterimSave);
    ToBoxShown(menu);
    EXPECT_EQ(GetMessageBox()->m_nCursor, 0);  // on yes
    Step(kConfirm);
    Step();
  }
  // Frames until the notice waits, the write done in between.
  void ToNotice(CPauseMenu& menu) {
    for (int i = 0; i < 100 && !(menu.m_nStep >= 6 && GetMessageBox()->m_nState == 2); ++i) {
      Step();
      GetSaveDataWorker()->WaitUntilIdle();
    }
    ASSERT_GE(menu.m_nStep, 6);
  }
  // Acknowledges the notice and runs to the main list again.
  void Acknowledge(CPauseMenu& menu) {
    Step(kConfirm);
    ToMainList(menu);
  }
  std::vector<uint8_t> SaveFile() const {
    const fs::path path = fs::path(m_Documents) / "VARNEK" / "TORVALEN 6" / "Savedata" / "save.dat";
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(PauseMenuSaveTest, CountedSaveIsWrittenAndItsCommandGoes) {
  UseDocuments();
  ClearApplicationStepLog();
  CPauseMenu& menu = Make(1);
  AskAndAccept(menu);
  // The question: row 4 with the count 2 in colour 1, then row 5.
  std::string expected = GetSystemMessageText(4);
  expected.replace(expected.find("%01d"), 4, "2");
  expected += GetSystemMessageText(5);
  EXPECT_EQ(std::string(menu.m_szText), expected);
  // The box shows the count as one glyph in colour 1 and no letter of the colour
  // commands; the run's log has the question as the player reads it.
  const CMessageBox& box = *GetMessageBox();
  float afCount[4], afC[4], afR[4];
  GetGlyphCellUV('2', afCount);
  GetGlyphCellUV('C', afC);
  GetGlyphCellUV('R', afR);
  uint32_t dwColoured = 0;
  for (uint32_t i = 0; i < box.m_dwGlyphCount; ++i) {
    const CPrimSprt& glyph = box.m_aGlyph[i];
    EXPECT_FALSE(glyph.m_fU0 == afC[0] && glyph.m_fV0 == afC[1]) << "glyph " << i;
    EXPECT_FALSE(glyph.m_fU0 == afR[0] && glyph.m_fV0 == afR[1]) << "glyph " << i;
    if (glyph.m_dwColor != GetTextColour(1)) continue;
    ++dwColoured;
    EXPECT_EQ(glyph.m_fU0, afCount[0]);
    EXPECT_EQ(glyph.m_fV0, afCount[1]);
  }
  EXPECT_EQ(dwColoured, 1u);
  const std::vector<std::string>& log = GetApplicationStepLog();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "message box: Осталось промежуточных сохранений: 2Битва будет сохранена на этом моменте. "
                      "Вы хотите продолжить?"),
            log.end());
  ClearApplicationStepLog();
  EXPECT_FALSE(menu.m_bLeaveNowCheck);
  ToNotice(menu);
  EXPECT_EQ(GetGameModeState().m_nSavesLeft, 1);
  EXPECT_STREQ(menu.m_szText, GetSystemMessageText(58));
  Acknowledge(menu);
  EXPECT_TRUE(menu.m_bLeaveNowCheck);
  EXPECT_EQ(Items(menu), (std::vector<int32_t>{1, 2, 3, 5, 6, 9, 11}));
  // The file holds the game data with a valid interim save of one save left.
  const std::vector<uint8_t> file = SaveFile();
  ASSERT_EQ(file.size(), sizeof(CGameData));
  auto pRead = std::make_unique<CGameData>();
  std::memcpy(static_cast<void*>(pRead.get()), file.data(), file.size());
  EXPECT_TRUE(pRead->m_InterimSave.IsValid());
  uint32_t dwSize = 0;
  const uint8_t* pRules = pRead->m_InterimSave.GetSection(kInterimSaveRules, &dwSize);
  ASSERT_GE(dwSize, sizeof(S_GAME_MODE_IMAGE));
  S_GAME_MODE_IMAGE image;
  std::memcpy(&image, pRules + offsetof(S_BATTLE_SNAPSHOT, m_GameMode), sizeof(image));
  EXPECT_EQ(image.m_nSavesLeft, 1);
}

TEST_F(PauseMenuSaveTest, UnlimitedSavesShowNoCount) {
  UseDocuments();
  GetGameModeState().m_nSavesLeft = 4;
  CPauseMenu& menu = Make(1);
  AskAndAccept(menu);
  EXPECT_STREQ(menu.m_szText, GetSystemMessageText(5));
  ToNotice(menu);
  EXPECT_EQ(GetGameModeState().m_nSavesLeft, 4);
  Acknowledge(menu);
  EXPECT_EQ(Items(menu), (std::vector<int32_t>{1, 2, 3, 5, 6, 9, 11}));
}

TEST_F(PauseMenuSaveTest, FailedWriteSaysSoAndStillRemovesTheCommand) {
  UseDocuments();
  // The save folder cannot be made: a file stands where its parent should be.
  std::ofstream(fs::path(m_Documents) / "VARNEK") << "not a folder";
  CPauseMenu& menu = Make(1);
  AskAndAccept(menu);
  ToNotice(menu);
  EXPECT_EQ(menu.m_nStep, 7);
  EXPECT_STREQ(menu.m_szText, GetSystemMessageText(59));
  Acknowledge(menu);
  EXPECT_EQ(Items(menu), (std::vector<int32_t>{1, 2, 3, 5, 6, 9, 11}));
}

// A disk with room for the save file but not the key maps: the notice says the battle
// was saved and, under it, that the key settings were not; with room for all, the
// notice alone.
TEST_F(PauseMenuSaveTest, KeyMapsLostToAFullDiskAreToldUnderTheSavedNotice) {
  UseDocuments();
  const save_report_test::CKeyMapFiles keyMaps;
  for (const int64_t nRoom : save_report_test::kDisks) {
    SCOPED_TRACE(nRoom);
    GetGameModeState().m_nSavesLeft = 2;
    CPauseMenu& menu = Make(1);
    {
      save_report_test::CDiskRoom disk(nRoom);
      AskAndAccept(menu);
      ToNotice(menu);
    }
    EXPECT_EQ(menu.m_nStep, 6) << "the save file was written";
    std::string expected = GetSystemMessageText(58);
    if (nRoom == save_report_test::kRoomForTheSaveFileOnly) expected += std::string("\n") + GetKeyMapsNotSavedText();
    EXPECT_EQ(std::string(menu.m_szText), expected);
    EXPECT_EQ(save_report_test::LastBoxText(), save_report_test::ExpectedReport(GetSystemMessageText(58), nRoom));
    Acknowledge(menu);
    ReleasePauseMenuObject();
  }
}

TEST_F(PauseMenuSaveTest, DeclinedSaveKeepsTheCommandAndTheCursor) {
  CPauseMenu& menu = Make(1);
  ToMainList(menu);
  for (int i = 0; i < 5; ++i) Step(0, 0, kDown);
  Step(kConfirm);
  ToBoxShown(menu);
  Step(kCancel);
  for (int i = 0; i < 30 && menu.m_nState != CPauseMenu::kStateMainMenu; ++i) Step();
  ToMainList(menu);
  EXPECT_EQ(Items(menu), (std::vector<int32_t>{1, 2, 3, 5, 6, 8, 9, 11}));
  EXPECT_EQ(menu.m_anCursor[0], 5);
  EXPECT_EQ(GetGameModeState().m_nSavesLeft, 2);
}

TEST_F(PauseMenuTest, HeaderReads) {
  // A long title shrinks its glyphs to fit 496 units.
  std::string sLong(80, 'W');
  float fWidth = 0.0f, fGlyph = 0.0f;
  CBattleHeaderPanel::FitTitle(sLong.c_str(), &fWidth, &fGlyph);
  EXPECT_FLOAT_EQ(fWidth, 496.0f);
  EXPECT_LT(fGlyph, 20.0f);
  CBattleHeaderPanel::FitTitle("AB", &fWidth, &fGlyph);
  EXPECT_FLOAT_EQ(fGlyph, 20.0f);
  EXPECT_LT(fWidth, 496.0f);
  // Time left is signed: past the limit it is 0, not 90 minutes.
  CGameModeState& mode = GetGameModeState();
  mode.m_dwTimeLimit = 600;
  mode.m_dwFrame = 900;
  EXPECT_EQ(CBattleHeaderPanel::TimeLeft(), 0);
  mode.m_dwFrame = 100;
  EXPECT_EQ(CBattleHeaderPanel::TimeLeft(), 500);
  // The badge moves left when saves are shown; a difficulty outside 0..4 hides it.
  float x = 0.0f;
  mode.m_nSavesLeft = 4;
  mode.m_nDifficulty = 2;
  EXPECT_TRUE(CBattleHeaderPanel::BadgeX(&x));
  EXPECT_FLOAT_EQ(x, 696.0f);
  mode.m_nSavesLeft = 0;
  EXPECT_TRUE(CBattleHeaderPanel::BadgeX(&x));
  EXPECT_FLOAT_EQ(x, 1072.0f);
  for (int32_t d : {5, 6, -1}) {
    mode.m_nDifficulty = d;
    EXPECT_FALSE(CBattleHeaderPanel::BadgeX(&x)) << d;
  }
  // The panel lays out and hides the badge for them.
  CPauseMenu& menu = Make(1);
  ToMainList(menu);
  EXPECT_EQ(menu.m_Header.m_nState, 2);
  EXPECT_TRUE(menu.m_Header.m_Badge.m_Prim.IsHidden());
}

TEST_F(PauseMenuTest, StatusPanelGoalAndSkillLists) {
  S_CHARA_RECORD& r = GetGameFlow()->m_aCharacter[0];
  r.m_dwLevel = 49;
  // The lowest five nodes of the character's tree whose skills fall in list A.
  const S_SKILL_DATA* pData = GetSkillData(3);
  ASSERT_NE(pData, nullptr);
  std::vector<uint32_t> listA;
  r.m_qwSkills = 0;
  for (uint32_t n = 0; n < 49 && listA.size() < 5; ++n) {
    const uint32_t k = pData->m_dwEffect[n];
    if (k < 33 || k > 65) continue;
    r.m_qwSkills |= uint64_t{1} << n;
    listA.push_back(k);
  }
  if (listA.size() < 5) GTEST_SKIP() << "the sample tree has fewer than five list-A skills";
  std::sort(listA.begin(), listA.end());
  CPauseMenu& menu = Make(1);
  menu.m_Status.Open(0);
  for (int i = 0; i < 13; ++i) menu.m_Status.Update();
  EXPECT_EQ(menu.m_Status.m_dwShownGoal, 99999u);
  ASSERT_EQ(menu.m_Status.m_dwShownA, 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(menu.m_Status.m_adwShownA[i], listA[i]) << i;
  EXPECT_TRUE(menu.m_Status.m_aHorse[0].m_Prim.IsHidden());  // no horse
}

TEST_F(PauseMenuTest, InformationPanelShowSwapsWithoutAnimation) {
  CPauseMenu& menu = Make(1);
  CPauseWeaponInfo& w = menu.m_WeaponInfo;
  w.Show(0, 1, 392.0f, 256.0f, false);
  EXPECT_EQ(w.m_nState, 0);
  for (int i = 0; i < 12; ++i) w.Update();
  EXPECT_EQ(w.m_nState, 2);
  w.Show(0, 3, 392.0f, 256.0f, false);
  EXPECT_EQ(w.m_nState, 2);
  EXPECT_EQ(w.m_nSlot, 3);
  w.Close();
  w.Update();
  EXPECT_EQ(w.m_nState, 1);
  w.Show(0, 4, 392.0f, 256.0f, true);
  EXPECT_EQ(w.m_nState, 2);
  // A horse no player rides passes rider 2.
  GetGameFlow()->m_aiHorse[0] = 5;
  EXPECT_EQ(CPauseHorseInfo::FindRider(5), 0);
  EXPECT_EQ(CPauseHorseInfo::FindRider(6), 2);
}

TEST_F(PauseMenuTest, PausePartRegisteredAloneLeavesTheOthersAtNone) {
  RegisterBattlePauseMenu(&GetPauseMenuHost());
  EXPECT_EQ(GetBattleLoadingScreen(), nullptr);
  EXPECT_EQ(GetTimedBattleMenu(), nullptr);
  EXPECT_EQ(GetBattleMenus(), nullptr);
  EXPECT_EQ(UpdateTimedBattleMenu(), 1);  // the timed menu's "none" answer
  EXPECT_TRUE(CreateTimedBattleMenu());
  // The pause calls reach the one menu.
  ASSERT_TRUE(CreatePauseMenu());
  ASSERT_NE(GetPauseMenu(), nullptr);
  OpenPauseMenu(kPauseMenuInBattle);
  EXPECT_EQ(GetPauseMenuMode(), kPauseMenuInBattle);
  EXPECT_EQ(GetPauseMenu()->m_nOpenMode, 1);
  EXPECT_EQ(UpdatePauseMenu(), 0);
  ReleasePauseMenu();
  EXPECT_EQ(GetPauseMenu(), nullptr);
  RegisterBattlePauseMenu(nullptr);
}

// The pages run through the menu: the log page on command 6, the mission page on
// command 3, the conditions page on command 2 and the information page on command 5,
// each closing back to the main list.
TEST_F(PauseMenuTest, PagesOpenAndCloseThroughTheMenu) {
  auto pPages = std::make_unique<CPauseMenuPages>();
  RegisterPauseMenuPages(pPages.get());
  struct SUnregister {
    ~SUnregister() {
      ReleasePauseMenuObject();
      RegisterPauseMenuPages(nullptr);
    }
  } unregister;
  CBattleLog& log = GetBattleState()->m_Log;
  log.AddPartyEntry(0, 5, 0, 3, 5, 0, 3, 60);
  log.AddPartyEntry(0, 5, 0, 3, 5, 0, 3, 120);
  CPauseMenu& menu = Make(1);
  ToMainList(menu);
  struct Case {
    int32_t nRow;
    int32_t nState;
  };
  for (const Case& c : {Case{4, CPauseMenuPages::kStateBattleLog}, Case{2, CPauseMenuPages::kStateMissions},
                        Case{1, CPauseMenuPages::kStateConditions}, Case{3, CPauseMenuPages::kStateBattleInfo}}) {
    SCOPED_TRACE(c.nState);
    while (menu.m_anCursor[0] != c.nRow) Step(0, 0, menu.m_anCursor[0] < c.nRow ? kDown : InputBit(11));
    Step(kConfirm);
    for (int i = 0; i < 60 && !(menu.m_nState == c.nState && menu.m_nStep == 1); ++i) Step();
    ASSERT_EQ(menu.m_nState, c.nState);
    if (c.nState == CPauseMenuPages::kStateBattleLog) {
      EXPECT_EQ(pPages->m_Log.m_nEntryCount, 2);
      for (int i = 0; i < 20 && pPages->m_Log.m_nState != CBattleLogPage::kStateShown; ++i) Step();
    } else if (c.nState == CPauseMenuPages::kStateMissions) {
      for (int i = 0; i < 30 && pPages->m_Mission.m_Cards.m_nState != 2; ++i) Step();
    } else if (c.nState == CPauseMenuPages::kStateConditions) {
      for (int i = 0; i < 30 && pPages->m_Conditions.m_Box.m_nState != 2; ++i) Step();
    } else {
      EXPECT_EQ(pPages->m_Info.m_nTabCount, 2);  // the players' side and the enemy
      for (int i = 0; i < 30 && pPages->m_Info.m_nPanelState != 2; ++i) Step();
    }
    Step(kCancel);
    ToMainList(menu);
  }
  EXPECT_EQ(pPages->m_Log.m_nState, CBattleLogPage::kStateHidden);
  EXPECT_EQ(pPages->m_Mission.m_Cards.m_nState, 11);
  EXPECT_EQ(pPages->m_Conditions.m_Box.m_nState, 11);
  EXPECT_EQ(pPages->m_Info.m_nPanelState, 11);
  EXPECT_EQ(pPages->m_Info.m_Plate.m_nState, 11);
}

TEST_F(PauseMenuTest, ReleaseGivesTheHeapBack) {
  const uint32_t dwFree = GetGameHeap().GetFreeBytes();
  CPauseMenu& menu = Make(0);
  ToMainList(menu);
  EXPECT_LT(GetGameHeap().GetFreeBytes(), dwFree);
  GetPauseMenuHost().ReleasePauseMenu();
  EXPECT_EQ(GetPauseMenu(), nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);
  GetPauseMenuHost().ReleasePauseMenu();  // nothing to release
  EXPECT_EQ(GetPauseMenuHost().UpdatePauseMenu(), 2);
}

}  // namespace pause_menu_test

namespace pause_menu_test {

// The registered host makes the pages with the menu on the game heap, members and pages
// in the menu's member order, and gives every byte back at the release.
TEST_F(PauseMenuTest, RegisteredMenuMakesItsPagesAndGivesTheHeapBack) {
  struct SUndo {
    ~SUndo() {
      GetPauseMenuHost().ReleasePauseMenu();
      GetPauseMenuHost().m_bMakesPages = false;
      RegisterBattlePauseMenu(nullptr);
    }
  } undo;
  const uint32_t dwFree = GetGameHeap().GetFreeBytes();
  RegisterPauseMenu();
  ASSERT_EQ(GetBattlePauseMenu(), &GetPauseMenuHost());
  ASSERT_TRUE(CreatePauseMenu());
  CPauseMenuPages* pPages = GetPauseMenuHost().m_pPages;
  ASSERT_NE(pPages, nullptr);
  EXPECT_EQ(GetPauseMenuPages(), pPages);
  EXPECT_LE(GetGameHeap().GetFreeBytes() + sizeof(CPauseMenu) + sizeof(CPauseMenuPages), dwFree);

  // Members are made in declaration order and destroyed in the reverse: the menu's
  // own members, then the pages in the menu's member order.
  const CPauseMenu& menu = *GetPauseMenu();
  auto at = [](const void* pBase, const void* p) {
    return static_cast<const char*>(p) - static_cast<const char*>(pBase);
  };
  const std::vector<std::ptrdiff_t> aMenu = {
      at(&menu, &menu.m_Frame),      at(&menu, &menu.m_Command), at(&menu, &menu.m_Popup),
      at(&menu, &menu.m_Backdrop),   at(&menu, &menu.m_Header),  at(&menu, &menu.m_Status),
      at(&menu, &menu.m_WeaponInfo), at(&menu, &menu.m_HorseInfo), at(&menu, &menu.m_Map)};
  EXPECT_TRUE(std::is_sorted(aMenu.begin(), aMenu.end()));
  const std::vector<std::ptrdiff_t> aPages = {
      at(pPages, &pPages->m_Weapons),    at(pPages, &pPages->m_Horses),  at(pPages, &pPages->m_Skills),
      at(pPages, &pPages->m_Conditions), at(pPages, &pPages->m_Mission), at(pPages, &pPages->m_Objective),
      at(pPages, &pPages->m_Info),       at(pPages, &pPages->m_Log)};
  EXPECT_TRUE(std::is_sorted(aPages.begin(), aPages.end()));
  // The condition lists start empty: no place, no count, no text.
  for (const S_MISSION_VIEW& list : pPages->m_Conditions.m_aList) {
    EXPECT_EQ(list.m_nMarkCount, 0);
    EXPECT_EQ(list.m_szText[0], '\0');
    for (const S_MISSION_MARK& mark : list.m_Mark) {
      EXPECT_EQ(mark.m_nX, -1);
      EXPECT_EQ(mark.m_nZ, -1);
      EXPECT_EQ(mark.m_nKind, S_MISSION_MARK::kKindNone);
      EXPECT_EQ(mark.m_szText[0], '\0');
    }
  }

  OpenPauseMenu(kPauseMenuBriefing);
  for (int i = 0; i < 5; ++i) Step();
  ReleasePauseMenu();
  EXPECT_EQ(GetPauseMenu(), nullptr);
  EXPECT_EQ(GetPauseMenuPages(), nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);
}

}  // namespace pause_menu_test

// The timed battle menu stepped frame by frame on the sample game data: the pause and
// cancel shortcuts, the cursor wrapping, the questions and their answers with the
// codes the battle screen acts on, the score panel's texts by course, the captured
// frame's inset while opening and closing (and drawn with OpenGL offscreen: the grown
// inset shows the capture's pixels), and the heap given back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/game_heap.h"
#include "app/game_systems.h"
#include "app/input/input_system.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "screens/battle_menus.h"
#include "screens/pause/timed_battle_menu.h"
#include "screens/pause/timed_battle_menu_host.h"
#include "tests/support/screen_harness.h"
#include "ui/draw/screen_fader.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace timed_battle_menu_test {

constexpr uint64_t kCancel = InputBit(2);
constexpr uint64_t kConfirm = InputBit(3);
constexpr uint64_t kPause = InputBit(8);
constexpr uint64_t kLeft = InputBit(13);
constexpr uint64_t kUp = InputBit(11);
constexpr uint64_t kDown = InputBit(12);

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

class TimedBattleMenuTest : public test_support::ScreenHarnessTest {
 protected:
  explicit TimedBattleMenuTest(bool bPicture = false) : ScreenHarnessTest(bPicture) {}
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(CMessageBox::Create(), nullptr);
    RegisterScreenFaderAsScreenFade();
    RegisterUiSoundServices(&m_Se);
    SetRoutineHost(&m_Host);
    m_pSavedData = std::make_unique<CGameData>(*GetGameData());
    CGameModeState& mode = GetGameModeState();
    m_nSavedScenario = mode.m_nScenario;
    mode.m_nScenario = 45;
    mode.m_dwFrame = 600;
    mode.m_dwTimeLimit = 3600;
    GetPlayerInfo().m_Player[0].m_nKoCount = 37;
    // The start-up's render-target record, in this test's heap region (no capture yet).
    m_pTargets = CreateSceneTargets();
    ASSERT_NE(m_pTargets, nullptr);
    m_nHeapBaseline = GetGameHeap().GetFreeBytes();
  }
  void TearDown() override {
    GetTimedBattleMenuHost().DestroyTimedBattleMenu();
    if (m_pCapture != nullptr) m_pCapture->Release();
    if (m_pTargets != nullptr) {
      m_pTargets->apTarget[0] = nullptr;
      GetGameHeap().Free(m_pTargets);
      m_pTargets = nullptr;
    }
    CGameModeState& mode = GetGameModeState();
    mode.m_nScenario = m_nSavedScenario;
    mode.m_dwFrame = 0;
    mode.m_dwTimeLimit = kDefaultTimeLimit;
    GetPlayerInfo().m_Player[0].m_nKoCount = 0;
    *GetGameData() = *m_pSavedData;
    SetRoutineHost(nullptr);
    RegisterUiSoundServices(nullptr);
    RegisterScreenFade(nullptr);
    CMessageBox::Destroy();
    ScreenHarnessTest::TearDown();
  }

  CTimedBattleMenu& Make() {
    EXPECT_TRUE(GetTimedBattleMenuHost().CreateTimedBattleMenu());
    GetTimedBattleMenuHost().OpenTimedBattleMenu();
    return *GetTimedBattleMenuObject();
  }
  // One frame with the first player's pressed and repeat bits; the menu's answer.
  int32_t Step(uint64_t qwPressed = 0, uint64_t qwRepeat = 0) {
    S_INPUT_RECORD& a = GetInputRecord(0);
    a.pressed = a.held = qwPressed;
    a.repeat = qwRepeat;
    const int32_t nResult = GetTimedBattleMenuHost().UpdateTimedBattleMenu();
    GetTimedBattleMenuHost().DrawTimedBattleMenu();
    a = S_INPUT_RECORD{};
    return nResult;
  }
  void ToSelecting(CTimedBattleMenu& menu) {
    for (int32_t i = 0; i < 200 && !(menu.m_nState == CTimedBattleMenu::kStateSelecting && menu.m_nStep == 1); ++i)
      Step();
    ASSERT_EQ(menu.m_nState, CTimedBattleMenu::kStateSelecting);
    ASSERT_EQ(menu.m_nStep, 1);
  }
  void ToBoxShown() {
    for (int32_t i = 0; i < 100 && GetMessageBox()->m_nState != kWidgetShown; ++i) Step();
    ASSERT_EQ(GetMessageBox()->m_nState, kWidgetShown);
  }
  int32_t RunToResult(int32_t n = 200) {
    for (int32_t i = 0; i < n; ++i)
      if (const int32_t r = Step(); r != 0) return r;
    return 0;
  }
  // A 64 x 64 render target as the frame capture.
  void MakeCapture() {
    m_pCapture = m_pDevice->CreateRenderTargetTexture(64, 64, 1, zeb2::kDX9FormatA8R8G8B8, 0);
    ASSERT_NE(m_pCapture, nullptr);
    m_pTargets->apTarget[0] = m_pCapture;
  }

  CSeDouble m_Se;
  CHostDouble m_Host;
  std::unique_ptr<CGameData> m_pSavedData;
  int32_t m_nSavedScenario = 0;
  size_t m_nHeapBaseline = 0;
  zeb2::CDX9Texture* m_pCapture = nullptr;
  S_SCENE_TARGETS* m_pTargets = nullptr;
};

TEST_F(TimedBattleMenuTest, OpensOnBackToTheBattleAndTheShortcutsCloseIt) {
  CTimedBattleMenu& menu = Make();
  EXPECT_EQ(menu.m_nCursor, 3);
  EXPECT_EQ(std::vector<int32_t>(menu.m_anCommand, menu.m_anCommand + 4), (std::vector<int32_t>{17, 18, 9, 11}));
  // Fifteen frames of the picture shrinking before the commands open.
  for (int32_t i = 0; i < 14; ++i) Step();
  EXPECT_EQ(menu.m_nState, CTimedBattleMenu::kStateOpening);
  Step();
  EXPECT_EQ(menu.m_nState, CTimedBattleMenu::kStateSelecting);
  EXPECT_EQ(menu.m_nScoreState, kWidgetOpening);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 24u);
  ASSERT_NO_FATAL_FAILURE(ToSelecting(menu));

  // Up from row 0 reaches row 3, down from row 3 row 0.
  struct Move {
    int32_t nFrom;
    uint64_t qwRepeat;
    int32_t nTo;
  };
  for (const Move& m : {Move{0, kUp, 3}, Move{3, kDown, 0}, Move{1, kUp, 0}, Move{2, kDown, 3}}) {
    menu.m_nCursor = m.nFrom;
    m_Se.m_adwPlayed.clear();
    EXPECT_EQ(Step(0, m.qwRepeat), 0);
    EXPECT_EQ(menu.m_nCursor, m.nTo) << m.nFrom;
    EXPECT_EQ(menu.m_Command.m_anCursor[0], m.nTo);
    EXPECT_EQ(m_Se.m_adwPlayed, (std::vector<uint32_t>{1}));
  }
  // Other bits move nothing.
  menu.m_nCursor = 1;
  m_Se.m_adwPlayed.clear();
  Step(kLeft);
  EXPECT_EQ(menu.m_nCursor, 1);
  EXPECT_TRUE(m_Se.m_adwPlayed.empty());

  // Pause from another row first moves to the last row, then closes.
  Step(kPause);
  EXPECT_EQ(menu.m_nCursor, 3);
  EXPECT_EQ(menu.m_nState, CTimedBattleMenu::kStateSelecting);
  EXPECT_EQ(m_Se.m_adwPlayed, (std::vector<uint32_t>{1}));
  Step(kPause);
  EXPECT_EQ(m_Se.m_adwPlayed, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(menu.m_nState, CTimedBattleMenu::kStateClosing);
  EXPECT_TRUE(menu.m_bPictureOnTop);
  EXPECT_EQ(RunToResult(), 1);

  // Cancel closes at once from any row.
  menu.Open();
  ASSERT_NO_FATAL_FAILURE(ToSelecting(menu));
  menu.m_nCursor = 0;
  Step(kCancel);
  EXPECT_EQ(menu.m_nCursor, 3);
  EXPECT_EQ(menu.m_nState, CTimedBattleMenu::kStateClosing);
  EXPECT_EQ(RunToResult(), 1);
}

TEST_F(TimedBattleMenuTest, EachCommandAnsweredYesGivesItsCode) {
  struct Case {
    int32_t nRow;
    bool bOnYes;  // where the question's cursor starts
    int32_t nCode;
  };
  CTimedBattleMenu& menu = Make();
  for (const Case& c : {Case{0, true, 2}, Case{1, true, 4}, Case{2, false, 3}}) {
    menu.Open();
    ASSERT_NO_FATAL_FAILURE(ToSelecting(menu));
    menu.m_nCursor = c.nRow;
    Step(kConfirm);
    ASSERT_NO_FATAL_FAILURE(ToBoxShown());
    EXPECT_EQ(GetMessageBox()->m_nCursor, c.bOnYes ? 0 : 1) << c.nRow;
    GetMessageBox()->m_nAnswer = CMessageBox::kAccepted;
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(menu.m_nState, CTimedBattleMenu::kStateFading);
    EXPECT_EQ(CScreenFader::GetInstance().m_dwFadeTotal, 15u);
    EXPECT_EQ(RunToResult(), c.nCode) << c.nRow;
  }
  // The application asking to leave: 3 at once from any state.
  menu.Open();
  m_Host.m_bQuit = true;
  EXPECT_EQ(Step(), 3);
}

TEST_F(TimedBattleMenuTest, AnsweringNoReturnsToTheSameRowWithTheGuide) {
  CTimedBattleMenu& menu = Make();
  ASSERT_NO_FATAL_FAILURE(ToSelecting(menu));
  menu.m_nCursor = 1;
  Step(kConfirm);
  ASSERT_NO_FATAL_FAILURE(ToBoxShown());
  EXPECT_EQ(menu.m_Command.m_byFreezeShown, 1);
  GetMessageBox()->m_nAnswer = CMessageBox::kDeclined;
  Step();
  EXPECT_EQ(menu.m_nStep, 2);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 24u);
  ASSERT_NO_FATAL_FAILURE(ToSelecting(menu));
  EXPECT_EQ(menu.m_nCursor, 1);
  EXPECT_EQ(menu.m_Command.m_byFreezeShown, 0);
  EXPECT_FALSE(menu.m_bCharacterSelect);
  EXPECT_EQ(menu.m_nChosen, CTimedBattleMenu::kCmdNone);
  for (int32_t i = 0; i < 30; ++i) EXPECT_EQ(Step(), 0);
}

TEST_F(TimedBattleMenuTest, ScorePanelTextsByCourse) {
  struct Case {
    int32_t nScenario;
    uint32_t dwFrame, dwLimit;
    int32_t nCourse, nRemaining;
    const char* pszValue;
    const char* pszRecord;
  };
  GetGameData()->m_aRanking[0][0].m_wValue = 1500;
  GetGameData()->m_aRanking[2][0].m_wValue = 12600;
  const Case cases[] = {
      {47, 3725, 7200, 2, 3475, " 1'02\"08", " 3'30\"00"},
      {45, 600, 3600, 0, 3000, "37", "1500"},
      {12, 600, 3600, 5, 3000, "37", "0"},   // no course: no record
      {45, 4000, 3600, 0, 0, "37", "1500"},  // past the limit: no time left
  };
  CTimedBattleMenu& menu = Make();
  for (const Case& c : cases) {
    CGameModeState& mode = GetGameModeState();
    mode.m_nScenario = c.nScenario;
    mode.m_dwFrame = c.dwFrame;
    mode.m_dwTimeLimit = c.dwLimit;
    menu.Open();
    EXPECT_EQ(menu.m_nCourse, c.nCourse);
    EXPECT_EQ(menu.m_nRemaining, c.nRemaining);
    for (int32_t i = 0; i < 40; ++i) Step();
    EXPECT_EQ(menu.m_nScoreState, kWidgetShown);
    EXPECT_STREQ(menu.m_aszValue[0], c.pszValue) << c.nScenario;
    EXPECT_STREQ(menu.m_aszValue[1], c.pszRecord) << c.nScenario;
  }
}

TEST_F(TimedBattleMenuTest, InsetShrinksOverThirtyFramesAndGrowsBackOverFifteenOnTop) {
  ASSERT_NO_FATAL_FAILURE(MakeCapture());
  CTimedBattleMenu& menu = Make();
  const CPrimSprt& picture = menu.m_Picture.m_Picture;
  Step();
  EXPECT_EQ(picture.m_pTexture, m_pCapture->GetEntry());
  EXPECT_FALSE(picture.m_Prim.IsHidden());
  ASSERT_NO_FATAL_FAILURE(ToSelecting(menu));
  for (int32_t i = 0; i < 30 && menu.m_nPictureState != kWidgetShown; ++i) Step();
  ASSERT_EQ(menu.m_nPictureState, kWidgetShown);
  EXPECT_FLOAT_EQ(picture.m_fX0, 608.0f);
  EXPECT_FLOAT_EQ(picture.m_fY0, 288.0f);
  EXPECT_NEAR(picture.m_fX1, 1184.0f, 1e-3);
  EXPECT_NEAR(picture.m_fY1, 612.0f, 1e-3);
  // The shadow's strips sit 8 units down and right of the picture.
  EXPECT_FLOAT_EQ(menu.m_Picture.m_aShadow[0].m_afPos[0], 616.0f);
  EXPECT_FLOAT_EQ(menu.m_Picture.m_aShadow[0].m_afPos[1], 296.0f);

  Step(kCancel);
  EXPECT_TRUE(menu.m_bPictureOnTop);
  int32_t nFrames = 0;
  int32_t nCode = 0;
  float fLastWidth = 0.0f;
  while (nCode == 0 && nFrames < 40) {
    nCode = Step();
    ++nFrames;
    if (nFrames <= 14) {
      const float fWidth = picture.m_fX1 - picture.m_fX0;
      EXPECT_GT(fWidth, fLastWidth) << nFrames;
      fLastWidth = fWidth;
    }
    if (nFrames == 14) {
      EXPECT_EQ(menu.m_nPictureState, CTimedBattleMenu::kPictureClosed);
    }
  }
  EXPECT_EQ(nCode, 1);
  // The cancel frame is the first of the 15 frames of growing; then the closed state is
  // seen and the answer given.
  EXPECT_EQ(nFrames, 16);
  EXPECT_FLOAT_EQ(picture.m_fX0, 0.0f);
  EXPECT_FLOAT_EQ(picture.m_fX1, 1280.0f);
  EXPECT_FLOAT_EQ(picture.m_fY1, 720.0f);

  // Without a capture the inset is hidden.
  GetSceneTargets()->apTarget[0] = nullptr;
  menu.Open();
  Step();
  EXPECT_TRUE(picture.m_Prim.IsHidden());
  EXPECT_TRUE(menu.m_Picture.m_aShadow[0].m_Prim.IsHidden());
}

TEST_F(TimedBattleMenuTest, DestroyGivesTheHeapBackAndMissingMenuLeaves) {
  Make();
  EXPECT_LT(GetGameHeap().GetFreeBytes(), m_nHeapBaseline);
  GetTimedBattleMenuHost().DestroyTimedBattleMenu();
  EXPECT_EQ(GetTimedBattleMenuObject(), nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_nHeapBaseline);
  GetTimedBattleMenuHost().OpenTimedBattleMenu();
  EXPECT_EQ(GetTimedBattleMenuHost().UpdateTimedBattleMenu(), 3);
  GetTimedBattleMenuHost().DrawTimedBattleMenu();
}

// The menu drawn by the OpenGL picture back end offscreen.
class TimedBattleMenuPictureTest : public TimedBattleMenuTest {
 protected:
  TimedBattleMenuPictureTest() : TimedBattleMenuTest(true) {}
};

// The capture's colour at a pixel: blocks of 120 x 120 pixels, each block's colour apart
// from its neighbours' in every channel.
constexpr uint32_t kBlock = 120;
uint32_t CapturePattern(uint32_t x, uint32_t y) {
  const uint32_t bx = x / kBlock, by = y / kBlock;
  return 0xFF000000u | (((bx * 37u + by * 11u + 20u) & 0xFFu) << 16) | (((by * 53u + bx * 7u + 40u) & 0xFFu) << 8) |
         ((bx * 29u + by * 61u + 60u) & 0xFFu);
}

// When the inset has grown back to the whole picture (the last frame of the closing), it
// shows the captured frame pixel for pixel: a capture of the picture's size (1920 x
// 1080), a render target cleared block by block to a pattern, the menu closed with
// cancel, that frame written as a PNG and read back from the picture's origin (40, 60),
// where the harness centres the picture in its back buffer. A fault in the inset's
// place, size, texture coordinates or filtering shows as pixels of the wrong block.
TEST_F(TimedBattleMenuPictureTest, GrownInsetShowsTheCapturedFramePixelForPixel) {
  constexpr uint32_t kWidth = 1920, kHeight = 1080;
  m_pCapture = m_pDevice->CreateRenderTargetTexture(kWidth, kHeight, 1, zeb2::kDX9FormatA8R8G8B8, 0);
  ASSERT_NE(m_pCapture, nullptr);
  zeb2::CDX9Surface* pSurface = m_pCapture->GetSurface(0);
  ASSERT_NE(pSurface, nullptr);
  ASSERT_TRUE(m_pDevice->PushRenderTargets(&pSurface, nullptr, 1, true));
  m_pDevice->ApplyRenderTargets();
  for (uint32_t y = 0; y < kHeight; y += kBlock) {
    for (uint32_t x = 0; x < kWidth; x += kBlock) {
      const plat::RECT rect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + kBlock),
                            static_cast<int32_t>(y + kBlock)};
      ASSERT_EQ(m_pDevice->GetD3DDevice()->Clear(1, &rect, plat::D3DCLEAR_TARGET, CapturePattern(x, y), 1.0f, 0),
                plat::D3D_OK);
    }
  }
  m_pDevice->PopRenderTargets();
  m_pDevice->ApplyRenderTargets();
  m_pTargets->apTarget[0] = m_pCapture;

  // The frames before the one pictured run their update alone: the 2D queue then holds
  // only what the pictured frame draws.
  auto update = [](uint64_t qwPressed) {
    S_INPUT_RECORD& a = GetInputRecord(0);
    a.pressed = a.held = qwPressed;
    GetTimedBattleMenuHost().UpdateTimedBattleMenu();
    a = S_INPUT_RECORD{};
  };
  CTimedBattleMenu& menu = Make();
  for (int32_t i = 0; i < 200 && !(menu.m_nState == CTimedBattleMenu::kStateSelecting && menu.m_nStep == 1 &&
                                   menu.m_nPictureState == kWidgetShown);
       ++i) {
    update(0);
  }
  update(kCancel);
  ASSERT_TRUE(menu.m_bPictureOnTop);
  const CPrimSprt& picture = menu.m_Picture.m_Picture;
  auto grown = [&] {
    return picture.m_fX0 == 0.0f && picture.m_fY0 == 0.0f && picture.m_fX1 == 1280.0f && picture.m_fY1 == 720.0f &&
           !picture.m_Prim.IsHidden();
  };
  for (int32_t i = 0; i < 20 && !grown(); ++i) update(0);
  ASSERT_TRUE(grown());
  TakeScreenshots(1);
  Frame({}, [] { GetTimedBattleMenuHost().DrawTimedBattleMenu(); });
  TakeScreenshots(0);

  const std::vector<std::string> aShots = Screenshots();
  ASSERT_EQ(aShots.size(), 1u);
  uint32_t dwWidth = 0, dwHeight = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(ReadScreenshot(aShots[0], &dwWidth, &dwHeight, &argb)) << aShots[0];
  constexpr uint32_t kOriginX = 40, kOriginY = 60;
  ASSERT_GE(dwWidth, kOriginX + kWidth);
  ASSERT_GE(dwHeight, kOriginY + kHeight);
  size_t nDiffering = 0;
  std::string sFirst;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t dwShown = argb[size_t{y + kOriginY} * dwWidth + x + kOriginX] | 0xFF000000u;
      if (dwShown == CapturePattern(x, y)) continue;
      if (nDiffering++ == 0) {
        sFirst = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(dwShown) + " for " +
                 std::to_string(CapturePattern(x, y));
      }
    }
  }
  EXPECT_EQ(nDiffering, 0u) << "first: " << sFirst;
  if (const char* pszKeep = std::getenv("TV_KEEP_PICTURES")) {
    std::filesystem::copy_file(aShots[0], std::filesystem::path(pszKeep) / "timed_menu_inset.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace timed_battle_menu_test

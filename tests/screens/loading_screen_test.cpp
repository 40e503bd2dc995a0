// The loading screen on the sample data's pictures and tips: its pictures in turn, the
// normal battle's wait for the load and for confirm, the demo battle's abandon, the
// progress fraction and bar, the tip's two batches, and the seam that the game entry
// registers.
#include "screens/loading_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/resources/act_load_progress.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/game_flow.h"
#include "app/loading_progress.h"
#include "app/screen_fade.h"
#include "battle/core/game_mode_state.h"
#include "platform/gfx.h"
#include "platform/headless/gfx_log.h"
#include "platform/os.h"
#include "ui/draw/screen_fader.h"
#include "tests/support/screen_harness.h"
#include "tools/battle/message_file_writer.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/widgets/button_guide.h"

namespace {

// Runs the loading screen frame by frame through its seam, with a background job in place of the
// battle load. The job blocks on the event declared here, so a test decides when the load ends:
// StartBlockedJob, some frames through Step, then ReleaseJob. The progress and tip tests skip the
// frames and call the screen's own methods directly. The game mode flags and the link data loading
// flag are global, so they are cleared both before and after each test.
plat::HANDLE g_hJobGate = nullptr;

class LoadingScreenTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the harness is used.
    if (HasFatalFailure()) return;
    // Each test makes a new, unset event, so a gate opened by one test cannot let the next test's
    // load through.
    g_hJobGate = plat::CreateEvent(true, false);
    RegisterScreenFaderAsScreenFade();
    GetGameModeState().ClearFlagBits(~0u);
    CGameFlow* pFlow = GetGameFlow();
    pFlow->m_iScenario = tools::kSampleBattleScenario;
    pFlow->m_aiCharacterId[0] = static_cast<int32_t>(tools::SampleBattleCharacters()[0]);
    pFlow->m_aiCharacterId[1] = kLoadingNoOfficer;
    SetLinkDataLoadingFlag(0);
  }
  void TearDown() override {
    // The job waits on g_hJobGate, so it has to be let go and closed before the handle is closed
    // below.
    ReleaseJob();
    CloseBackgroundJob();
    GetLoadingScreenSeam()->DestroyLoadingScreen();
    RegisterScreenFade(nullptr);
    RegisterBattleLoadingScreen(nullptr);
    GetGameModeState().ClearFlagBits(~0u);
    SetLinkDataLoadingFlag(0);
    plat::CloseHandle(g_hJobGate);
    g_hJobGate = nullptr;
    ScreenHarnessTest::TearDown();
  }

  // A battle load that stays running until ReleaseJob.
  static void StartBlockedJob() {
    // The wait has no timeout: the job ends only through ReleaseJob, called by the test or at the
    // latest by TearDown.
    ASSERT_TRUE(StartBackgroundJob([] { plat::WaitForSingleObject(g_hJobGate, plat::INFINITE); }));
  }
  static void ReleaseJob() {
    // Makes a second call harmless, as when TearDown follows a test that has already released its
    // job.
    if (!IsBackgroundJobRunning()) return;
    // The gate opens before the stop, because the job cannot return while it is still waiting.
    plat::SetEvent(g_hJobGate);
    StopBackgroundJob();
  }

  // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value.
  CLoadingScreen& Make() {
    EXPECT_TRUE(GetLoadingScreenSeam()->CreateLoadingScreen());
    return *GetLoadingScreen();
  }
  // One presented frame of the loading phase; its update's answer.
  int32_t Step() {
    int32_t nAnswer = -1;
    Frame([&] { nAnswer = GetLoadingScreenSeam()->UpdateLoadingScreen(); },
          [] { GetLoadingScreenSeam()->DrawLoadingScreen(); });
    return nAnswer;
  }
  // The key is down for exactly one frame; the release is seen by the next Step. The frame's
  // answer is dropped, so callers check the screen's members instead.
  void Press(uint8_t byKey) {
    Script().PressKey(byKey);
    Step();
    Script().ReleaseKey(byKey);
  }
};

TEST_F(LoadingScreenTest, PicturesTakeTurnsEvery900FramesTwoWithoutASecondPlayerThreeWithOne) {
  struct {
    int32_t nSecond;
    std::vector<int32_t> pictures;
  } const kCases[] = {{kLoadingNoOfficer, {0, 1, 0, 1}},
                      {static_cast<int32_t>(tools::SampleBattleCharacters()[1]), {0, 1, 2, 0}}};
  for (const auto& c : kCases) {
    GetGameFlow()->m_aiCharacterId[1] = c.nSecond;
    // The selection reads the game flow, so it comes after the second id is stored and before the
    // screen that counts the pictures is made.
    GetUiCommonResources()->SelectLoadingPictures(*GetGameFlow());
    CLoadingScreen& screen = Make();
    // Both lists hold four turns. An officer id below 41 gives 4 - 1 = 3 pictures,
    // kLoadingNoOfficer gives 4 - 2 = 2.
    EXPECT_EQ(screen.m_nPictureCount, static_cast<int32_t>(c.pictures.size()) - (c.nSecond < 41 ? 1 : 2));
    screen.Begin();
    EXPECT_FALSE(screen.m_StageSprite.m_Prim.IsHidden()) << "the stage picture's page";
    for (size_t k = 0; k < c.pictures.size(); ++k) {
      EXPECT_EQ(screen.m_nPicture, c.pictures[k]) << "second " << c.nSecond << ", turn " << k;
      // Picture 0 shows the stage without a character; the other pictures show one.
      EXPECT_EQ(screen.m_CharaSprite.m_Prim.IsHidden(), c.pictures[k] == 0);
      EXPECT_GT(screen.m_dwTipGlyphs, 0u);
      for (int32_t f = 0; f < kLoadingPictureFrames; ++f) screen.UpdatePicture();
    }
    GetLoadingScreenSeam()->DestroyLoadingScreen();
  }
}

TEST_F(LoadingScreenTest, ANormalBattleWaitsForTheLoadThenForConfirmWithGuide37) {
  CLoadingScreen& screen = Make();
  // The job starts before the screen begins, since a screen that finds no job running takes the
  // load as done.
  StartBlockedJob();
  GetLoadingScreenSeam()->BeginLoadingScreen();
  EXPECT_EQ(GetLinkDataLoadingFlag(), 1);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(Step(), kLoadingRunning);
  EXPECT_EQ(screen.m_nState, CLoadingScreen::kStateWaiting) << "the fade-in is over";
  Press(plat::DIK_RETURN);
  EXPECT_EQ(screen.m_nState, CLoadingScreen::kStateWaiting) << "confirm means nothing before the load's end";
  EXPECT_EQ(GetButtonGuide()->m_nState, 11);
  // The screen notices the end of the load in its own update, so one Step is needed before the
  // guide text can be checked.
  ReleaseJob();
  Step();
  EXPECT_EQ(GetButtonGuide()->m_dwText, kLoadingGuideText);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(Step(), kLoadingRunning) << "waits for confirm";
  Press(plat::DIK_RETURN);
  EXPECT_EQ(screen.m_nState, CLoadingScreen::kStateFadeOut);
  int32_t nAnswer = kLoadingRunning;
  // The limit of 40 frames turns a fade that never ends into a failed check instead of a hang.
  for (int i = 0; i < 40 && nAnswer == kLoadingRunning; ++i) nAnswer = Step();
  EXPECT_EQ(nAnswer, kLoadingFinished);
  EXPECT_EQ(GetLinkDataLoadingFlag(), 1) << "the battle screen clears it as it leaves the phase";
}

TEST_F(LoadingScreenTest, ADemoPressFadesOutAndAbandonsWhileTheLoadGoesOn) {
  GetGameModeState().SetFlagBits(kGameModeFlagDemo);
  CLoadingScreen& screen = Make();
  StartBlockedJob();
  GetLoadingScreenSeam()->BeginLoadingScreen();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Step(), kLoadingRunning);
  Press(plat::DIK_ESCAPE);
  EXPECT_EQ(screen.m_byAbandon, 1);
  int32_t nAnswer = kLoadingRunning;
  for (int i = 0; i < 40 && nAnswer == kLoadingRunning; ++i) nAnswer = Step();
  EXPECT_EQ(nAnswer, kLoadingAbandoned);
  // Abandoning ends only the screen. The job is left running, and the caller still has to deal
  // with it.
  EXPECT_TRUE(IsBackgroundJobRunning() && !IsBackgroundJobDone()) << "the load still runs";
  EXPECT_EQ(GetLinkDataLoadingFlag(), 0);
  ReleaseJob();
  // Without a press a demo goes on by itself once the load is done.
  GetLoadingScreenSeam()->DestroyLoadingScreen();
  // The demo flag is still set and no job runs now, so this screen must fade in and out without
  // any key.
  CLoadingScreen& again = Make();
  again.Begin();
  nAnswer = kLoadingRunning;
  for (int i = 0; i < 60 && nAnswer == kLoadingRunning; ++i) nAnswer = Step();
  EXPECT_EQ(nAnswer, kLoadingFinished);
}

TEST_F(LoadingScreenTest, ProgressValueFractionAndABarThatClosesTheGap) {
  CLoadingScreen& screen = Make();
  EXPECT_EQ(screen.m_dwItemTotal, 0u) << "no battle lists here";
  // A total of 0 still gives a fraction over the 32 steps.
  SetLoadingProgress(16);
  // The value is steps plus items: 16 + 0, out of 32 + 0, gives 0.5.
  EXPECT_EQ(screen.GetProgressValue(), 16u);
  EXPECT_FLOAT_EQ(screen.GetFractionOf(screen.GetProgressValue()), 0.5f);
  ResetLoadingProgress();
  screen.m_dwItemTotal = 8;
  GetActLoadProgress().Begin(8);
  screen.Begin();
  EXPECT_EQ(screen.m_fShown, 0.0f);
  SetLoadingProgress(4);
  for (int i = 0; i < 4; ++i) GetActLoadProgress().Step();
  // 4 steps and 4 items make 8, out of 32 steps + 8 items = 40, so the target is 0.2.
  EXPECT_EQ(screen.GetProgressValue(), 8u);
  screen.StepProgress();
  const float fTarget = 8.0f / 40.0f;
  EXPECT_FLOAT_EQ(screen.m_fTarget, fTarget);
  // The first step is a sixteenth of the gap plus one unit: (0.2 + 0.025) / 16 = 0.0140625. Kept
  // constant, it passes 0.2 on the 15th call, so the 18 calls made here are enough, and the bar
  // must stop at the target.
  EXPECT_NEAR(screen.m_fShown, (fTarget + 1.0f / 40.0f) * 0.0625f, 1e-6f);
  for (int i = 0; i < 17; ++i) screen.StepProgress();
  EXPECT_FLOAT_EQ(screen.m_fShown, fTarget) << "the gap is closed in about 16 frames";
  EXPECT_EQ(screen.m_fBarSpeed, 0.0f);
  // The cover's alpha is the part still to load, here 0.8 of 255, so the stage shows through more
  // as the bar grows.
  EXPECT_EQ(screen.m_StageCover.m_dwColor >> 24, static_cast<uint32_t>((1.0f - fTarget) * 255.0f));
  // Step 32: the whole bar, whatever the items say.
  SetLoadingProgress(kLoadingProgressComplete);
  // Only 4 of the 8 items were counted, yet the last step gives the full 8 + 32.
  EXPECT_EQ(screen.GetProgressValue(), 40u);
  for (int i = 0; i < 40; ++i) screen.StepProgress();
  EXPECT_FLOAT_EQ(screen.m_fShown, 1.0f);
}

// Tips come from the tips table: beyond it the text is empty, and at most 600 glyphs
// are laid; more than 300 are drawn in two runs, the zoom set again after a flush.
TEST_F(LoadingScreenTest, TipsAreBoundedAndALongTipDrawsInTwoBatches) {
  CUiCommonResources* pUi = GetUiCommonResources();
  // The lengths fall on either side of both limits: 250 fits one run, 400 needs two, and 900 is
  // cut to kLoadingTipGlyphs.
  const std::vector<uint8_t> tips =
      tools::BuildMesTable({std::string(250, 'a'), std::string(400, 'b'), std::string(900, 'c')});
  pUi->m_Tips.Attach(tips.data(), tips.size());
  CLoadingScreen& screen = Make();
  screen.Begin();
  EXPECT_EQ(screen.LayoutTip(3, true), 0u);
  EXPECT_EQ(screen.LayoutTip(-1, true), 0u);
  EXPECT_EQ(screen.LayoutTip(2, true), kLoadingTipGlyphs);
  auto TransformsAndDraws = [&](int32_t nTip) {
    screen.m_dwTipGlyphs = screen.LayoutTip(nTip, true);
    // Both tips are drawn at the same picture timer, so only their length can change the counts.
    screen.m_nPictureTimer = 60;
    screen.UpdatePicture();
    plat::GfxLog& log = plat::GfxGetLog(m_pDevice->GetD3DDevice());
    // Cleared just before Draw, so the counts cover a single draw of the screen.
    log.Clear();
    screen.Draw();
    return std::make_pair(log.Filter(plat::GfxCall::SetVertexShaderConstantF).size(),
                          log.Filter(plat::GfxCall::DrawIndexedPrimitive).size());
  };
  const auto shortTip = TransformsAndDraws(0);
  const auto longTip = TransformsAndDraws(1);
  EXPECT_EQ(screen.m_dwTipGlyphs, 400u);
  EXPECT_EQ(longTip.first, shortTip.first + 1) << "the zoom again after the flush";
  EXPECT_GT(longTip.second, shortTip.second);
  // Takes the test's table out of the shared resources while the tips vector still exists.
  pUi->m_Tips.Clear();
}

TEST_F(LoadingScreenTest, TheSeamWithoutHeapRoomOrWithoutAScreenStillKeepsTheLoadingFlag) {
  // The game entry's registration fills only the loading slot.
  RegisterLoadingScreen();
  EXPECT_EQ(GetBattleLoadingScreen(), GetLoadingScreenSeam());
  EXPECT_EQ(GetBattlePauseMenu(), nullptr);
  EXPECT_EQ(UpdatePauseMenu(), 1);
  ASSERT_TRUE(CreateLoadingScreen());
  ASSERT_NE(GetLoadingScreen(), nullptr);
  DestroyLoadingScreen();
  EXPECT_EQ(GetLoadingScreen(), nullptr);
  // The registration outlives the screen, so the free functions still reach the seam and it has to
  // answer without a screen.
  BeginLoadingScreen();
  EXPECT_EQ(GetLinkDataLoadingFlag(), 1) << "no screen: the seam sets the flag itself";
  EXPECT_EQ(UpdateLoadingScreen(), kLoadingFinished) << "no screen and no load";
  DestroyLoadingScreen();
  EXPECT_EQ(GetLinkDataLoadingFlag(), 0);
}

}  // namespace

// The game-over and background picture screens: when cancel starts to count, the
// music ending the game over, the background screen's time limit, and packs that
// cannot be read.
#include "screens/title/picture_routines.h"

#include <gtest/gtest.h>

#include "app/archive/link_data_archive.h"
#include "app/input/input_system.h"
#include "screens/screen_music.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/atlases/screen_atlases.h"

namespace {

// A recording music double and sample packs written to an archive let both picture screens run
// frame by frame without real sound or input hardware. WritePacks must come before Init, because
// it writes and opens the archive the screens are tested against. After that, Step puts one
// frame's button mask into player 1's record and runs Update and Draw, and the tests read the
// screen's state, its result and what the double last heard. The double and the input records are
// shared by every screen within a test, so values left by one screen are still there for the next.
class CPlayingMusic final : public IScreenMusic {
 public:
  void Request(uint32_t dwTrack, bool bLoop, float) override {
    m_dwTrack = dwTrack;
    m_bLoop = bLoop;
    m_bPlaying = true;
  }
  void Stop(uint32_t dwFadeMs) override {
    m_dwLastFade = dwFadeMs;
    m_bPlaying = false;
  }
  bool IsPlaying() override { return m_bPlaying; }
  uint32_t m_dwTrack = 0;
  // Starts true so that a later false can only come from a Request that asked for no loop.
  bool m_bLoop = true;
  bool m_bPlaying = false;
  // A start value unlike the fades expected here, 0 and 200, so a match shows that Stop was
  // called.
  uint32_t m_dwLastFade = 99999;
};

class PictureRoutinesTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    UiDeviceTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so this one has to stop by
    // itself.
    if (HasFatalFailure()) return;
    RegisterScreenMusic(&m_Music);
    ResetInputRecords();
  }
  void TearDown() override {
    // The double is a member of the fixture and dies with it, so the registered pointer is cleared
    // first.
    RegisterScreenMusic(nullptr);
    ResetInputRecords();
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }
  void WritePacks(bool bDamaged) {
    CLinkDataWriter writer;
    for (auto [dwId, pAtlas] : {std::pair{kGameoverPackFileId, g_GameoverAtlas}, std::pair{kDisplayBgPackFileId, g_DisplayBgAtlas}}) {
      std::vector<uint8_t> aby = tools::BuildSampleAtlasPack(std::span(pAtlas, 1), 0);
      // Damage is done twice over: the middle byte has all its bits flipped and the last 7 bytes
      // are cut off. The comma keeps both under the one condition.
      if (bDamaged) aby[aby.size() / 2] ^= 0xFF, aby.resize(aby.size() - 7);
      writer.SetPlain(dwId, aby);
    }
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }
  template <class T>
  void Step(T* pScreen, uint64_t qwPressed = 0) {
    // The mask is overwritten on every step, so a press lasts one frame unless the caller passes
    // it again.
    GetInputRecord(0).pressed = qwPressed;
    pScreen->Update();
    pScreen->Draw();
  }
  CPlayingMusic m_Music;
};

TEST_F(PictureRoutinesTest, GameoverIgnoresCancelForThirtyFramesAndLeavesWhenTheMusicEnds) {
  WritePacks(false);
  {
    CGameoverRoutine screen;
    screen.Init(nullptr);
    ASSERT_NE(screen.m_pPack, nullptr);
    EXPECT_EQ(m_Music.m_dwTrack, 33u);
    EXPECT_FALSE(m_Music.m_bLoop) << "the game-over music plays once";
    Step(&screen);  // the fade (none runs here) has finished: showing
    ASSERT_EQ(screen.m_iState, CGameoverRoutine::kShowing);
    // The step before this one only entered kShowing, so these are the 30 frames in which cancel
    // is refused. The press after the loop is the 31st and is the first to count.
    for (int32_t i = 0; i < 30; ++i) Step(&screen, InputBit(2));
    EXPECT_EQ(screen.m_iState, CGameoverRoutine::kShowing) << "cancel ignored for 30 frames";
    Step(&screen, InputBit(2));
    EXPECT_EQ(m_Music.m_dwLastFade, 200u);
    Step(&screen);
    EXPECT_TRUE(screen.IsFinished());
    EXPECT_EQ(screen.m_iResult, 1);
    screen.Release();
    EXPECT_EQ(screen.m_pPack, nullptr);
  }
  {
    CGameoverRoutine screen;
    screen.Init(nullptr);
    Step(&screen);
    for (int32_t i = 0; i < 100; ++i) Step(&screen);
    EXPECT_EQ(screen.m_iState, CGameoverRoutine::kShowing);
    // The flag is cleared directly and not through Stop, so m_dwLastFade still tells only what the
    // screens asked for.
    m_Music.m_bPlaying = false;  // the track ends
    Step(&screen);
    Step(&screen);
    EXPECT_TRUE(screen.IsFinished());
    EXPECT_EQ(screen.m_iResult, 0);
    EXPECT_EQ(m_Music.m_dwLastFade, 0u);
    screen.Release();
  }
  {
    CGameoverRoutine screen;  // time runs out while the music plays on
    screen.Init(nullptr);
    int32_t nFrames = 0;
    // The cap of 700 ends the loop if the screen never finishes; the count check below then fails.
    while (!screen.IsFinished() && nFrames < 700) {
      Step(&screen);
      ++nFrames;
    }
    // One frame to reach kShowing, 601 frames shown and one more to finish, 603 in all.
    EXPECT_EQ(nFrames, 1 + 601 + 1);
    EXPECT_EQ(screen.m_iResult, 1);
    screen.Release();
  }
}

TEST_F(PictureRoutinesTest, BackgroundLeavesAtTheSixHundredAndFirstFrameOrOnButtonEight) {
  WritePacks(false);
  // Set before Init so that finding it false afterwards proves that Init stopped the music.
  m_Music.m_bPlaying = true;
  {
    CDisplayBgRoutine screen;
    screen.Init(nullptr);
    ASSERT_NE(screen.m_pPack, nullptr);
    EXPECT_FALSE(m_Music.m_bPlaying);
    EXPECT_EQ(m_Music.m_dwLastFade, 0u) << "the music stops at once";
    Step(&screen);
    for (int32_t i = 0; i < 600; ++i) Step(&screen, InputBit(2));  // cancel does not leave
    EXPECT_EQ(screen.m_iState, CDisplayBgRoutine::kShowing);
    Step(&screen);
    EXPECT_EQ(screen.m_iState, CDisplayBgRoutine::kFadingOut);
    EXPECT_EQ(screen.m_iResult, 0);
    screen.Release();
  }
  {
    CDisplayBgRoutine screen;
    screen.Init(nullptr);
    Step(&screen);
    // Leaving by button gives result 1 and running out of time gives 0. On the game-over screen
    // running out of time gives 1, and 0 means that the track ended.
    Step(&screen, InputBit(8));
    Step(&screen);
    EXPECT_TRUE(screen.IsFinished());
    EXPECT_EQ(screen.m_iResult, 1);
    screen.Release();
  }
}

TEST_F(PictureRoutinesTest, DamagedPacksEndBothScreensAtOnceWithResultOne) {
  WritePacks(true);
  CGameoverRoutine gameover;
  gameover.Init(nullptr);
  EXPECT_TRUE(gameover.IsFinished());
  EXPECT_EQ(gameover.m_iResult, 1);
  // Track 0 is the double's start value, so it also shows that track 33 was never requested.
  EXPECT_EQ(m_Music.m_dwTrack, 0u) << "no music without the picture";
  // Update and Release still run on a screen that Init has already finished, as a caller may do
  // before it looks at the result.
  gameover.Update();
  gameover.Release();
  CDisplayBgRoutine background;
  background.Init(nullptr);
  EXPECT_TRUE(background.IsFinished());
  EXPECT_EQ(background.m_iResult, 1);
  background.Release();
}

}  // namespace

// The staff roll on the sample pack: its pre-warmed particles, the timeline of an
// unskipped roll, the skip in each state, and a pack that cannot be read.
#include "screens/title/staff_routine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/archive/link_data_archive.h"
#include "app/core/game_random.h"
#include "app/input/input_system.h"
#include "screens/screen_music.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/atlases/screen_atlases.h"

namespace {

// The staff roll is driven by Update alone, one call a frame, and checked through its public
// states and counters against a music double that records requests and stops. Each test writes the
// pack, calls Init with the address of a skip flag, and then usually runs FadeIn, which leaves the
// roll in state 1 with its first frame counted. From there the scene, scroll, logo and fade each
// keep a state of their own, and the main state turns to 4 on a skip. The random seed is fixed in
// SetUp, before Init creates the particles.
class CStaffMusic final : public IScreenMusic {
 public:
  void Request(uint32_t dwTrack, bool, float) override {
    m_dwTrack = dwTrack;
    m_bPlaying = true;
  }
  void Stop(uint32_t dwFadeMs) override {
    m_dwLastFade = dwFadeMs;
    m_bPlaying = false;
  }
  bool IsPlaying() override { return m_bPlaying; }
  uint32_t m_dwTrack = 0;
  bool m_bPlaying = false;
  // Neither 0 nor 200, the two fades expected below, so a match proves a Stop call.
  uint32_t m_dwLastFade = 99999;
};

class StaffRoutineTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    UiDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterScreenMusic(&m_Music);
    ResetInputRecords();
    // Particle positions and scales are random; a fixed seed gives every run the same ones.
    SetRandomSeed(1234);
  }
  void TearDown() override {
    RegisterScreenMusic(nullptr);
    ResetInputRecords();
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }
  void WritePack(bool bDamaged = false) {
    CLinkDataWriter writer;
    std::vector<uint8_t> aby = tools::BuildSampleAtlasPack(g_StaffAtlas, 0);
    // The damaged pack is simply cut to its first 40 bytes.
    if (bDamaged) aby.resize(40);
    writer.SetPlain(kStaffRollPackFileId, aby);
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }
  void Step(uint64_t qwPressed = 0) {
    // One call is one frame, and a press lasts only for it because the next call overwrites the
    // mask. Draw is left out, since the checks read what Update changes.
    GetInputRecord(0).pressed = qwPressed;
    m_Staff.Update();
  }
  // Frames until the fade-in has finished (the roll's frame 0 follows).
  void FadeIn() {
    // Stops at the first frame that leaves state 0, so no frame of the roll is lost. The limit of
    // 40 keeps a stuck fade from hanging the test.
    for (int32_t i = 0; i < 40 && m_Staff.m_iState == 0; ++i) Step();
    ASSERT_EQ(m_Staff.m_iState, 1);
  }

  CStaffRoutine m_Staff;
  // Nonzero lets the player skip the roll; the skip test passes a 0 to a second routine to see the
  // press refused.
  uint8_t m_bySkip = 1;
  CStaffMusic m_Music;
};

TEST_F(StaffRoutineTest, TenParticlesArePreWarmedAndTheMusicStarts) {
  WritePack();
  m_Staff.Init(&m_bySkip);
  ASSERT_NE(m_Staff.m_pPack, nullptr);
  EXPECT_EQ(m_Music.m_dwTrack, 34u);
  std::vector<uint32_t> ages;
  for (const S_STAFF_PARTICLE& particle : m_Staff.m_aParticle) {
    // The array may hold free slots; the list of ages below fixes the number of used ones at ten.
    if (particle.dwKind == kStaffParticleFree) continue;
    EXPECT_LT(particle.dwKind, 3u);
    EXPECT_GE(particle.fStartX, 128.0f);
    EXPECT_LE(particle.fStartX, 1152.0f);
    // The direction of travel varies, but the distance from start to end is 486 for each particle.
    EXPECT_NEAR(std::hypot(particle.fEndX - particle.fStartX, particle.fEndY - particle.fStartY), 486.0f, 0.01f);
    EXPECT_GE(particle.fScale, 0.7f);
    EXPECT_LT(particle.fScale, 1.3f);
    ages.push_back(particle.dwAge);
  }
  // Ages fall by 60 from 600 in array order, as if one particle had been started every 60 frames
  // before the roll opened.
  EXPECT_EQ(ages, (std::vector<uint32_t>{600, 540, 480, 420, 360, 300, 240, 180, 120, 60}));
  m_Staff.Release();
}

TEST_F(StaffRoutineTest, AnUnskippedRollFollowsItsTimelineToItsEnd) {
  WritePack();
  m_Staff.Init(&m_bySkip);
  FadeIn();
  // The first frame of the roll: scene and scroll start and count it.
  EXPECT_EQ(m_Staff.m_iSceneState, CStaffRoutine::kRunning);
  EXPECT_EQ(m_Staff.m_iScrollState, CStaffRoutine::kRunning);
  EXPECT_EQ(m_Staff.m_iSceneCounter, 1);
  int32_t nFrame = 1;
  // Runs forward only: a target at or below nFrame does nothing, so the targets must rise through
  // the test. nFrame starts at 1 because FadeIn has already run the first frame.
  auto RunTo = [&](int32_t nTarget) {
    while (nFrame < nTarget) {
      Step();
      ++nFrame;
    }
  };
  RunTo(kStaffSceneFadeFrame);
  // The top byte of the colour is its alpha.
  const uint32_t dwSunFull = (m_Staff.m_Scene.aSun[0].m_dwColor >> 24);
  EXPECT_EQ(dwSunFull, 80u) << "the sun at full strength until 4,927";
  RunTo(kStaffSceneFadeFrame + 100);
  EXPECT_LT(m_Staff.m_Scene.aSun[0].m_dwColor >> 24, 80u) << "and fading after";
  EXPECT_FALSE(m_Staff.m_Scene.overlay.m_Prim.IsHidden()) << "the last quarter darkens the sky";
  // Here and below, a state is read on the frame before a change and again on the frame of the
  // change, so a shift of one frame either way fails.
  RunTo(kStaffSceneFrames - 1);
  EXPECT_EQ(m_Staff.m_iSceneState, CStaffRoutine::kRunning);
  RunTo(kStaffSceneFrames);
  EXPECT_EQ(m_Staff.m_iSceneState, CStaffRoutine::kEnded);
  RunTo(kStaffLogoStartFrame - 1);
  EXPECT_EQ(m_Staff.m_iLogoState, CStaffRoutine::kHidden);
  RunTo(kStaffLogoStartFrame);
  EXPECT_EQ(m_Staff.m_iLogoState, CStaffRoutine::kRising);
  // The logo climbs 408 units, from 720 to 312, in 248 equal steps. The first is taken on the
  // frame that starts the rise, which gives about 718.35.
  EXPECT_FLOAT_EQ(m_Staff.m_Logo.m_fY0, 720.0f - 408.0f / 248.0f);
  RunTo(kStaffScrollFrames - 1);
  EXPECT_EQ(m_Staff.m_iLogoState, CStaffRoutine::kRising);
  EXPECT_EQ(m_Staff.m_iScrollState, CStaffRoutine::kRunning);
  RunTo(kStaffScrollFrames);
  EXPECT_EQ(m_Staff.m_iLogoState, CStaffRoutine::kShown);
  EXPECT_FLOAT_EQ(m_Staff.m_Logo.m_fY0, 312.0f);
  EXPECT_EQ(m_Staff.m_iScrollState, CStaffRoutine::kHidden);
  // The frame after the scroll ends starts the 180-frame wait, then the 60-frame fade.
  RunTo(kStaffScrollFrames + 1 + 180);
  EXPECT_EQ(m_Staff.m_iFadeState, CStaffRoutine::kFadeClear);
  RunTo(kStaffScrollFrames + 1 + 181);
  EXPECT_EQ(m_Staff.m_iFadeState, CStaffRoutine::kFadeOut);
  EXPECT_EQ(m_Staff.m_iFadeCounter, 1);
  int32_t nToBlack = 0;
  // The limit of 100 is well above the 59 frames expected, so a fade that never turns black ends
  // in a failed check.
  while (m_Staff.m_iFadeState != CStaffRoutine::kFadeBlack && nToBlack < 100) {
    Step();
    ++nToBlack;
  }
  // The fade's first frame was counted when it began, so 59 more make 60.
  EXPECT_EQ(nToBlack, 59);
  EXPECT_FALSE(m_Staff.IsFinished());
  Step();  // state 5
  // Black alone does not finish the screen: it takes two more updates, one to change state and one
  // to end.
  Step();
  EXPECT_TRUE(m_Staff.IsFinished());
  EXPECT_EQ(m_Staff.m_iResult, 0);
  m_Staff.Draw();
  m_Staff.Release();
  EXPECT_EQ(m_Music.m_dwLastFade, 0u);
}

TEST_F(StaffRoutineTest, SkipIsIgnoredDuringTheFadeInAndWithoutTheFlagAndEndsWithOneAfterEightFrames) {
  WritePack();
  m_Staff.Init(&m_bySkip);
  // This press lands while the state is still 0. The music still playing after FadeIn shows that
  // it was dropped and not kept for later.
  Step(1u << 2);  // during the fade-in: ignored
  FadeIn();
  EXPECT_TRUE(m_Music.m_bPlaying);
  Step(1u << 8);
  EXPECT_EQ(m_Staff.m_iState, 4);
  EXPECT_EQ(m_Music.m_dwLastFade, 200u);
  EXPECT_EQ(m_Staff.m_iFadeCounter, 1) << "the quick fade counts the skip's frame";
  // The counter already stands at 1, so 7 more frames make the quick fade's 8. Finishing takes one
  // update more.
  for (int32_t i = 0; i < 7; ++i) Step();
  EXPECT_EQ(m_Staff.m_iFadeState, CStaffRoutine::kFadeBlack);
  EXPECT_FALSE(m_Staff.IsFinished());
  Step();
  EXPECT_TRUE(m_Staff.IsFinished());
  EXPECT_EQ(m_Staff.m_iResult, 1);
  m_Staff.Release();

  CStaffRoutine unskippable;
  uint8_t byNoSkip = 0;
  unskippable.Init(&byNoSkip);
  // Cancel is pressed on every frame, during the fade-in and after it. State 1 at the end shows
  // that the fade-in ran its course and the roll was not skipped.
  for (int32_t i = 0; i < 40; ++i) {
    GetInputRecord(0).pressed = 1u << 2;
    unskippable.Update();
  }
  EXPECT_EQ(unskippable.m_iState, 1);
  unskippable.Release();
}

TEST_F(StaffRoutineTest, APackThatCannotBeReadEndsWithOneAtOnce) {
  WritePack(true);
  m_Staff.Init(&m_bySkip);
  EXPECT_TRUE(m_Staff.IsFinished());
  EXPECT_EQ(m_Staff.m_iResult, 1);
  EXPECT_EQ(m_Music.m_dwTrack, 0u);
  // Update, Draw and Release are called after the failed Init to check that the routine bears them
  // without its pack.
  m_Staff.Update();
  m_Staff.Draw();
  m_Staff.Release();
}

}  // namespace

// The post-effect control: its states (requests, the shared capture texture's priority,
// the bloom flash, the controllers' strengths), the engine effects it makes from the
// scene targets, and one view's capture and render on the recording device.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/save/game_data.h"
#include "effect/post/custom_post_effect_manager.h"
#include "effect/post/post_effect_shot_ctrl.h"
#include "effect/shaders/post_effect_shaders.h"
#include "engine/render/post_effect_blur.h"
#include "engine/render/post_effect_dof.h"
#include "engine/render/post_effect_tone.h"
#include "tests/effect/effect_draw_fixture.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace effect_draw_test {
namespace {

using Effect::CCustomPostEffectManager;
using Effect::CPostEffectShotCtrl;
using plat::GfxCall;

// Checks the post-effect control in stages, from plain state up to a whole recorded frame. A
// request is stored per view and kind, a step turns it into an active state, and a pick then
// leaves one of the kinds that share the capture texture. On the device, BeginCapture redirects
// the scene for the active kinds and Render draws the results back to the view's target. The
// screen-shot envelope feeds the same requests through the global manager. Settings are global
// too, so they must be written before the object or call that reads them.
constexpr uint32_t kBoth = CCustomPostEffectManager::kViewCount;

// The settings the control reads, put back after each test.
class SettingsGuard {
 public:
  // Copies the whole settings structure by value. The destructor writes it back, so the settings
  // return even when an ASSERT leaves the test early.
  SettingsGuard() : m_Saved(GetGameData()->m_Settings) {}
  ~SettingsGuard() { GetGameData()->m_Settings = m_Saved; }

 private:
  S_GAME_SETTINGS m_Saved;
};

// The kinds active in a view, as a string of kind digits.
std::string ActiveKinds(const CCustomPostEffectManager& manager, uint32_t dwView) {
  // Kinds are added in ascending order, so an expected string such as "025" has one spelling. One
  // character per kind works for kinds 0 to 9. It reads the active byte, not the request, so it
  // stays empty until a step has run.
  std::string s;
  for (uint32_t k = 0; k < Effect::kPostEffectKindCount; ++k)
    if (manager.GetState(dwView, k).byActive != 0) s += static_cast<char>('0' + k);
  return s;
}

// --- states without a device -------------------------------------------------------------------

TEST(PostEffectStatesTest, StartsAsTheStartUpSetsItWithTheFarPlaneOfTheSetting) {
  SettingsGuard guard;
  // Setting 7 lies outside the values 0 to 2 and must fall back to the same far plane as 2.
  for (const auto& [iSetting, fFar] : {std::pair{0, 150000.0f}, {1, 50000.0f}, {2, 10000.0f}, {7, 10000.0f}}) {
    GetGameData()->m_Settings.m_iViewDistance = iSetting;
    // Built after the setting is written, because the far plane is taken from it during
    // construction.
    CCustomPostEffectManager manager;
    const zeb2::S_BLOOM_STAR_PARAM& bloom = manager.GetBloomParam();
    EXPECT_EQ((std::vector<float>{bloom.fBrightScale, bloom.fBrightThreshold, bloom.fBloomScale, bloom.fStarScale,
                                  bloom.fSceneScale}),
              (std::vector<float>{1.0f, 0.5f, 0.5f, 1.0f, 1.0f}));
    EXPECT_EQ(bloom.bBloomOn, 1);
    EXPECT_EQ(bloom.bStarOn, 1);
    for (uint32_t v = 0; v < 2; ++v) {
      EXPECT_EQ(manager.GetFocus(v).fNear, 64.0f);
      EXPECT_EQ(manager.GetFocus(v).fFar, fFar) << "setting " << iSetting;
      EXPECT_EQ(manager.GetFocus(v).fStrength, 1.0f);
      for (uint32_t k = 0; k < 6; ++k) {
        const Effect::S_POST_EFFECT_SLOT& state = manager.GetState(v, k);
        EXPECT_EQ(state.byActive + state.byRequested, 0);
        // A countdown of -1 means no time limit: such a request stays until it is withdrawn.
        EXPECT_EQ(state.nCountdown, -1);
      }
    }
    EXPECT_EQ(manager.GetFeedbackStrength(), 3.0f);
    EXPECT_EQ(manager.GetFeedbackMargin(), 3u);
    EXPECT_EQ(manager.GetFlashCounter(), -1);
    EXPECT_EQ(manager.GetLayout(), Effect::kPostLayoutNone);
  }
}

TEST(PostEffectStatesTest, ViewTwoSetsBothViewsAndOtherViewsOrKindsChangeNothing) {
  CCustomPostEffectManager manager;
  // The view count used as a view index addresses both views at once. No step has run, so the
  // checks read the request and not the active byte.
  manager.SetEffectState(kBoth, Effect::kPostEffectSepia, true, 0.25f);
  for (uint32_t v = 0; v < 2; ++v) {
    EXPECT_EQ(manager.GetState(v, 5).byRequested, 1);
    EXPECT_EQ(manager.GetState(v, 5).fValue, 0.25f);
    EXPECT_EQ(manager.GetState(v, 5).nCountdown, -1);
  }
  manager.SetEffectState(1, Effect::kPostEffectMonotone, true, 0.5f);
  EXPECT_EQ(manager.GetState(0, 4).byRequested, 0);
  EXPECT_EQ(manager.GetState(1, 4).byRequested, 1);
  // View 3 and kind 6 are past the last valid values. Without a range check these calls would
  // write outside the state table.
  manager.SetEffectState(3, Effect::kPostEffectMonotone, true, 0.5f);
  manager.SetEffectState(0, 6, true, 0.5f);
  EXPECT_EQ(manager.GetState(0, 4).byRequested, 0);
}

TEST(PostEffectStatesTest, AStateFollowsItsRequestAndATimedRequestEndsWithItsTime) {
  CCustomPostEffectManager manager;
  // A request written once (the stage's bloom star) holds for the battle.
  manager.SetEffectState(kBoth, Effect::kPostEffectBloomStar, true, 1.0f);
  EXPECT_EQ(ActiveKinds(manager, 0), "") << "active from the next step";
  // Many steps, to show that the default countdown of -1 is not counted down and the request does
  // not expire.
  for (int i = 0; i < 600; ++i) manager.UpdateEffectStates(1);
  EXPECT_EQ(ActiveKinds(manager, 0), "0");
  EXPECT_EQ(ActiveKinds(manager, 1), "0");
  // Withdrawn: off at the next step.
  manager.SetEffectState(0, Effect::kPostEffectBloomStar, false, 1.0f);
  manager.UpdateEffectStates(1);
  EXPECT_EQ(ActiveKinds(manager, 0), "");
  EXPECT_EQ(ActiveKinds(manager, 1), "0");

  // A countdown of 3: active while it stays at 1 or more, then state and request end.
  manager.SetEffectState(0, Effect::kPostEffectMonotone, true, 1.0f, 3);
  // The first step activates without counting, so a countdown of n is active for n steps. Here the
  // count goes 3, 2, 1, 0 over four steps, and the kind is active after the first three.
  manager.UpdateEffectStates(1);  // activated
  manager.UpdateEffectStates(1);  // 2 left
  EXPECT_EQ(ActiveKinds(manager, 0), "4");
  manager.UpdateEffectStates(1);  // 1 left
  EXPECT_EQ(ActiveKinds(manager, 0), "4");
  manager.UpdateEffectStates(1);  // 0: ends
  EXPECT_EQ(ActiveKinds(manager, 0), "");
  // The request has to end with the state, or the next step would activate the kind again.
  EXPECT_EQ(manager.GetState(0, 4).byRequested, 0);
  EXPECT_EQ(manager.GetState(0, 4).nCountdown, -1);

  // View 1's bloom star is still requested and active at this point, so the reset has something
  // real to clear.
  manager.ResetEffectStates();
  EXPECT_EQ(ActiveKinds(manager, 1), "");
  EXPECT_EQ(manager.GetState(1, 0).byRequested, 0);
  EXPECT_EQ(manager.GetState(1, 0).fValue, 0.0f);
}

TEST(PostEffectStatesTest, OnlyTheHighestOfTheKindsSharingTheCaptureTextureStaysActive) {
  struct S_CASE {
    std::vector<uint32_t> aRequested;
    const char* pszActive;
  };
  // Kinds 1, 3, 4 and 5 compete, while 0 and 2 stay whatever else is asked for. The cases give the
  // order 5, 4, 1, 3, which is not numeric: 1 wins over 3, but 4 wins over 1. With all six
  // requested, 5 survives beside 0 and 2.
  const S_CASE aCases[] = {
      {{3, 5}, "5"},           {{0, 5}, "05"},       {{1, 3}, "1"},   {{1, 4}, "4"},
      {{0, 1, 2, 3, 4, 5}, "025"}, {{2, 3}, "23"}, {{3}, "3"},      {{}, ""},
  };
  for (const S_CASE& c : aCases) {
    // A new manager per case, so no request carries over from the case before.
    CCustomPostEffectManager manager;
    for (uint32_t k : c.aRequested) manager.SetEffectState(1, k, true, 1.0f);
    // The step has to come before the pick: until it runs, requests are not active and there is
    // nothing to choose between.
    manager.UpdateEffectStates(1);
    manager.PickActiveEffect(1);
    EXPECT_EQ(ActiveKinds(manager, 1), c.pszActive) << "requested " << c.aRequested.size();
  }
}

TEST(PostEffectStatesTest, TheBloomFlashWritesTwentyNineLevelsAndEndsOnTheThirtiethWithoutWriting) {
  CCustomPostEffectManager manager;
  // The star is switched off first, so the 1 read in the loop shows that the flash turns it on.
  manager.GetBloomParam().bStarOn = 0;
  manager.UpdateBloomFlash();
  EXPECT_EQ(manager.GetBloomParam().fStarScale, 1.0f) << "no flash: nothing written";
  manager.StartBloomFlash();
  std::vector<float> afLevel;
  for (int c = 0; c < 29; ++c) {
    // A value the flash does not produce is planted before each step, so a step that skipped its
    // write would show up as -1.
    manager.GetBloomParam().fStarScale = -1.0f;
    manager.UpdateBloomFlash();
    afLevel.push_back(manager.GetBloomParam().fStarScale);
    EXPECT_EQ(manager.GetBloomParam().bStarOn, 1);
  }
  // The level rises by 0.04 a frame to 0.4 at frame 10, holds to frame 20, then falls by 0.04 a
  // frame. Frame 5 gives 0.2, and frame 25 gives 0.4 - 5 * 0.04 = 0.2 again.
  const std::pair<int, float> aExpected[] = {{0, 0.0f}, {5, 0.2f}, {9, 0.36f}, {10, 0.4f}, {19, 0.4f},
                                             {20, 0.4f}, {25, 0.2f}, {28, 0.08f}};
  for (const auto& [c, fLevel] : aExpected) EXPECT_NEAR(afLevel[c], fLevel, 1e-6f) << "frame " << c;
  // The counter equals the number of steps taken since the start; the next step finds 29 and ends
  // the flash.
  EXPECT_EQ(manager.GetFlashCounter(), 29);
  manager.GetBloomParam().fStarScale = -1.0f;
  manager.UpdateBloomFlash();
  EXPECT_EQ(manager.GetBloomParam().fStarScale, -1.0f) << "the 30th step writes nothing";
  EXPECT_EQ(manager.GetFlashCounter(), -1);
}

TEST(PostEffectStatesTest, UnderTheReducedOptionAControllerReachesOnlyMonotoneAndSepia) {
  SettingsGuard guard;
  CCustomPostEffectManager manager;
  GetGameData()->m_Settings.m_iFloatTargetOff = 1;
  for (uint32_t k = 0; k < 6; ++k) manager.ApplyControlStrength(0, k, true, 2.0f);
  // Built from the requests because no step has run, so ActiveKinds would return an empty string
  // here.
  std::string sRequested;
  for (uint32_t k = 0; k < 6; ++k)
    if (manager.GetState(0, k).byRequested != 0) sRequested += static_cast<char>('0' + k);
  EXPECT_EQ(sRequested, "45");
  // The loop passed 2.0 for the depth of field as well, so the untouched default of 1.0 shows that
  // the call was refused before it wrote the focus.
  EXPECT_EQ(manager.GetFocus(0).fStrength, 1.0f) << "no focus either";

  GetGameData()->m_Settings.m_iFloatTargetOff = 0;
  // Changed after the manager was built: the far plane is read again when the strength is applied,
  // giving 50000 for setting 1.
  GetGameData()->m_Settings.m_iViewDistance = 1;
  manager.ApplyControlStrength(1, Effect::kPostEffectDOF, true, 3.0f);
  EXPECT_EQ(manager.GetFocus(1).fNear, 64.0f);
  EXPECT_EQ(manager.GetFocus(1).fFar, 50000.0f);
  EXPECT_EQ(manager.GetFocus(1).fStrength, 3.0f);
  EXPECT_EQ(manager.GetState(1, 1).byRequested, 1);
  // The strength lands in two places, the view's focus and the value of its depth-of-field state.
  EXPECT_EQ(manager.GetState(1, 1).fValue, 3.0f);
}

TEST(PostEffectStatesTest, TheWeatherTintSetsBitTwoAndTheFilterValuesAndClearsTheBitAtZero) {
  CCustomPostEffectManager manager;
  // Another bit is set beforehand to show that the tint adds and removes its own bit and leaves
  // the rest alone.
  manager.SetViewFlags(1, 1u);
  manager.SetColorFilter(1, 0.05f);
  EXPECT_EQ(manager.GetViewFlags(1), 1u | Effect::kPostViewColorFilter);
  const float* pf = manager.GetColorFilter(1);
  // The given strength, 0.05, appears unchanged as the fourth value, the last component of the
  // first register.
  EXPECT_EQ(std::vector<float>(pf, pf + 8), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.05f, 0.0f, -0.2f, 0.46f, 0.0f}));
  EXPECT_EQ(manager.GetViewFlags(0), 0u);
  manager.SetColorFilter(1, 0.0f);
  EXPECT_EQ(manager.GetViewFlags(1), 1u);
  // Not-a-number differs from zero but is not greater than it. A plain test for non-zero would
  // therefore set the bit, which must stay clear.
  manager.SetColorFilter(0, std::nanf(""));
  EXPECT_EQ(manager.GetViewFlags(0), 0u);
}

// --- the screen-shot envelope ---------------------------------------------------------------------

class ShotCtrlTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    // An ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    // The envelope is given no manager. It reaches this global one, the same object the tests read
    // through m_pManager.
    Effect::CreatePostEffectControl();
    m_pManager = Effect::GetCustomPostEffectManager();
    ASSERT_NE(m_pManager, nullptr);
  }
  void TearDown() override {
    Effect::DestroyPostEffectControl();
    EXPECT_EQ(Effect::GetCustomPostEffectManager(), nullptr);
    ArchiveTestBase::TearDown();
  }

  // As a member it restores the settings when the fixture is destroyed, after TearDown. One test
  // here switches the reduced option on.
  SettingsGuard m_Guard;
  // Not owned: it points at the global control, which TearDown destroys.
  CCustomPostEffectManager* m_pManager = nullptr;
};

TEST_F(ShotCtrlTest, FadesInOverFifteenFramesHoldsFadesOutAndStopsAtTheTotal) {
  CPostEffectShotCtrl shot;
  EXPECT_TRUE(shot.Update(0)) << "idle: nothing";
  EXPECT_EQ(m_pManager->GetState(0, 3).byRequested, 0);
  // Hold ends at frame 45, the total is 60 and the peak is 12. The fade-in takes 15 frames, and
  // the fade-out fills the 60 - 45 = 15 that remain.
  ASSERT_TRUE(shot.StartMotionBlur(45, 60, 12.0f));
  std::vector<float> afValue;
  for (int f = 0; f < 60; ++f) {
    shot.Update(0);
    // Each update writes the strength of the current frame and then moves on, so the first value
    // is that of frame 0.
    afValue.push_back(m_pManager->GetState(0, Effect::kPostEffectMotionBlur).fValue);
    ASSERT_EQ(m_pManager->GetState(0, 3).byRequested, 1) << "frame " << f;
  }
  EXPECT_EQ(afValue[0], 0.0f);
  // Rising part: 12 * 5 / 15 = 4.
  EXPECT_FLOAT_EQ(afValue[5], 4.0f);
  for (int f = 15; f <= 44; ++f) EXPECT_EQ(afValue[f], 12.0f) << "frame " << f;
  // Falling part: 12 * (60 - 59) / 15 = 0.8, so the last frame before the stop is not yet zero.
  EXPECT_NEAR(afValue[59], 0.8f, 1e-5f);
  EXPECT_EQ(m_pManager->GetState(1, 3).byRequested, 0) << "only the given view";
  shot.Update(0);
  EXPECT_EQ(shot.m_dwKind, CPostEffectShotCtrl::kIdleKind) << "stopped at frame 60";
  // The stop withdraws the request in both views, not just the one that was running, and leaves
  // the value at 1.
  for (uint32_t v = 0; v < 2; ++v) {
    EXPECT_EQ(m_pManager->GetState(v, 3).byRequested, 0);
    EXPECT_EQ(m_pManager->GetState(v, 3).fValue, 1.0f);
  }
}

TEST_F(ShotCtrlTest, AnEnvelopeWithoutAFadeOutEndsAtItsHoldEnd) {
  CPostEffectShotCtrl shot;
  // Hold end and total are equal, so the fade-out has a length of zero.
  shot.StartMotionBlur(20, 20, 6.0f);
  for (int f = 0; f < 20; ++f) shot.Update(1);
  EXPECT_EQ(m_pManager->GetState(1, 3).fValue, 6.0f);
  // Asks for a frame past the end, where a fade-out computed as remaining frames over its length
  // would divide by 20 - 20 = 0.
  EXPECT_TRUE(std::isfinite(shot.StrengthAt(25)));
  shot.Update(1);
  EXPECT_EQ(shot.m_dwKind, CPostEffectShotCtrl::kIdleKind);
  EXPECT_EQ(m_pManager->GetState(1, 3).byRequested, 0);
}

TEST_F(ShotCtrlTest, ARestartStopsTheRunningEnvelopeFirst) {
  CPostEffectShotCtrl shot;
  shot.StartMotionBlur(45, 60, 12.0f);
  for (int f = 0; f < 20; ++f) shot.Update(0);
  shot.StartMotionBlur(70, 85, 20.0f);
  // No update has run since the restart, so it is the start call itself that withdrew the old
  // request and reset its value to 1.
  EXPECT_EQ(m_pManager->GetState(0, 3).byRequested, 0);
  EXPECT_EQ(m_pManager->GetState(0, 3).fValue, 1.0f);
  EXPECT_EQ(shot.m_dwFrame, 0u);
  EXPECT_EQ(shot.m_dwHoldEnd, 70u);
  EXPECT_EQ(shot.m_dwFadeInEnd, 15u);
  EXPECT_EQ(shot.m_fPeak, 20.0f);
  GetGameData()->m_Settings.m_iFloatTargetOff = 1;
  // Twenty frames go past the fade-in, so the strength is well above zero. The missing request is
  // due to the option and not to a weak value.
  for (int f = 0; f < 20; ++f) shot.Update(0);
  EXPECT_EQ(m_pManager->GetState(0, 3).byRequested, 0) << "no motion blur under the reduced option";
}

// --- engine effects on the recording device --------------------------------------------------------

class PostEffectControlTest : public EffectDrawTest {
 protected:
  void SetUp() override {
    EffectDrawTest::SetUp();
    if (HasFatalFailure()) return;
    // Written before MakeTargets, which takes its sizes from this setting.
    GetGameData()->m_Settings.m_iResolution = 0;  // 640 x 360
    GetGameData()->m_Settings.m_iFloatTargetOff = 0;
    MakeTargets(false);
  }
  void TearDown() override {
    // The manager is a member and outlives TearDown, so its effects must be released here, while
    // the device and the targets still exist.
    m_Manager.ReleaseEngineEffects();
    if (m_pTargets != nullptr && m_pTargets->pDepth != nullptr) zeb2::CDX9System::ReleaseResource(m_pTargets->pDepth);
    // Cleared after the release so that nothing run later in the teardown sees a dangling depth
    // surface.
    if (m_pTargets != nullptr) m_pTargets->pDepth = nullptr;
    EffectDrawTest::TearDown();
  }

  // The battle's colour targets 1 to 3 at the picture's size (half height split), the
  // depth surface, slot 5 empty.
  void MakeTargets(bool bSplit) {
    const auto dwWidth = static_cast<uint32_t>(GetGameData()->GetResolutionWidth());
    // A split picture halves the height: 360 becomes 180.
    const auto dwHeight = static_cast<uint32_t>(GetGameData()->GetResolutionHeight()) / (bSplit ? 2 : 1);
    for (uint32_t i : {1u, 2u, 3u}) {
      // A second call replaces the targets SetUp made, so each old texture is released before its
      // entry is overwritten.
      if (m_pTargets->apTarget[i] != nullptr) zeb2::CDX9System::ReleaseResource(m_pTargets->apTarget[i]);
      m_pTargets->apTarget[i] = m_pDevice->CreateRenderTargetTexture(dwWidth, dwHeight, 1, zeb2::kDX9FormatA8R8G8B8, 0);
      ASSERT_NE(m_pTargets->apTarget[i], nullptr);
    }
    // Made once and kept at the height of the first call. After a switch to split it is taller
    // than the colour targets, which Direct3D 9 permits: a depth surface may be larger than its
    // target but not smaller.
    if (m_pTargets->pDepth == nullptr) {
      plat::IGfxSurface* pSurface = m_pDevice->CreateD3DSurface(dwWidth, dwHeight, zeb2::kDX9FormatD24S8, 0);
      ASSERT_NE(pSurface, nullptr);
      m_pTargets->pDepth = m_pDevice->CreateSurface(zeb2::kDX9FormatD24S8, 0, pSurface, false);
    }
  }
  // One letter per effect in a fixed order, with F once per view that has a feedback blur. One
  // view with everything gives "BDFMOS" and two views give "BDFFMOS".
  std::string Made() const {
    std::string s;
    if (m_Manager.GetBloomStar() != nullptr) s += 'B';
    if (m_Manager.GetDOF() != nullptr) s += 'D';
    for (uint32_t v = 0; v < 2; ++v)
      if (m_Manager.GetFeedBackBlur(v) != nullptr) s += 'F';
    if (m_Manager.GetMotionBlur() != nullptr) s += 'M';
    if (m_Manager.GetMonotone() != nullptr) s += 'O';
    if (m_Manager.GetSepia() != nullptr) s += 'S';
    return s;
  }
  zeb2::CDX9Surface* TargetSurface(uint32_t i) const { return m_pTargets->apTarget[i]->GetSurface(0); }

  CCustomPostEffectManager m_Manager;
};

TEST_F(PostEffectControlTest, MakesEveryEffectForOneViewAndOnlyMonotoneAndSepiaUnderTheReducedOption) {
  m_Manager.CreateEngineEffects(Effect::kPostLayoutOneView, m_Resources);
  EXPECT_EQ(Made(), "BDFMOS");
  EXPECT_EQ(m_Manager.GetLayout(), Effect::kPostLayoutOneView);
  EXPECT_NE(m_Manager.GetQuad(2).GetTextureSet(), nullptr) << "the colour filter's quad";
  EXPECT_EQ(m_Manager.GetBloomStar()->GetImpl()->GetWorkHeight(), 360u) << "the source accepted at its size";
  EXPECT_EQ(m_Manager.GetBloomStar()->GetImpl()->GetBloomSource() != nullptr, true);
  EXPECT_EQ(m_Manager.GetMonotone()->GetCaptureTexture(), m_pTargets->apTarget[2]);

  // A device reset releases before it makes them again; the release leaves nothing.
  m_Manager.CreateEngineEffects(Effect::kPostLayoutOneView, m_Resources);
  EXPECT_EQ(Made(), "BDFMOS");
  m_Manager.ReleaseEngineEffects();
  EXPECT_EQ(Made(), "");
  EXPECT_EQ(m_Manager.GetLayout(), Effect::kPostLayoutNone);
  EXPECT_EQ(m_Manager.GetQuad(2).GetTextureSet(), nullptr);

  GetGameData()->m_Settings.m_iFloatTargetOff = 1;
  m_Manager.CreateEngineEffects(Effect::kPostLayoutOneView, m_Resources);
  EXPECT_EQ(Made(), "OS");
  EXPECT_EQ(m_Manager.GetQuad(2).GetTextureSet(), nullptr) << "no colour filter either";
  m_Manager.ReleaseEngineEffects();

  // Without the capture texture only the bloom star; without the bloom source no bloom
  // star and no feedback blur.
  GetGameData()->m_Settings.m_iFloatTargetOff = 0;
  // The feedback blur is missing in both this case and the next, so it needs the capture texture
  // and the bloom source together.
  zeb2::CDX9Texture* pKept = m_pTargets->apTarget[2];
  m_pTargets->apTarget[2] = nullptr;
  m_Manager.CreateEngineEffects(Effect::kPostLayoutOneView, m_Resources);
  EXPECT_EQ(Made(), "B");
  // Released while the entry is still empty, then the entry is put back so the next case starts
  // from a complete table.
  m_Manager.ReleaseEngineEffects();
  m_pTargets->apTarget[2] = pKept;
  pKept = m_pTargets->apTarget[1];
  m_pTargets->apTarget[1] = nullptr;
  m_Manager.CreateEngineEffects(Effect::kPostLayoutOneView, m_Resources);
  EXPECT_EQ(Made(), "DMOS");
  m_Manager.ReleaseEngineEffects();
  m_pTargets->apTarget[1] = pKept;
}

TEST_F(PostEffectControlTest, TwoViewsUseHalfHeightEffectsAndOneFeedbackBlurEach) {
  // Has to come before the effects are made, because they take their sizes from the targets: 640 x
  // 180 each.
  MakeTargets(true);
  m_Manager.CreateEngineEffects(Effect::kPostLayoutTwoViews, m_Resources);
  EXPECT_EQ(Made(), "BDFFMOS");
  EXPECT_EQ(m_Manager.GetLayout(), Effect::kPostLayoutTwoViews);
  // 180 holds 22 whole blocks of 8, which is 176. The one-view height of 360 is exactly 45 blocks
  // and loses nothing.
  EXPECT_EQ(m_Manager.GetBloomStar()->GetImpl()->GetWorkHeight(), 176u) << "half of 360, whole blocks of 8";
  EXPECT_EQ(m_Manager.GetDOF()->GetImpl()->GetQuarterA()->GetEntry()->wHeight, 180u / 4);
}

// One view's frame as the battle screen draws it: the scene target and depth current and
// cleared, then focus, capture, the scene, render.
class PostEffectViewTest : public PostEffectControlTest {
 protected:
  struct S_DRAW {
    const void* pTarget;  // colour target 0 when the draw ran
    bool bIndexed;
  };

  // Leaves a target set on the device's stack, so each test that calls it ends with
  // PopRenderTargets.
  void BeginView() {
    zeb2::CDX9Surface* pColour = TargetSurface(3);
    ASSERT_TRUE(m_pDevice->ClearTargets(&pColour, m_pTargets->pDepth, 1, true, 0x18, 0xFF323232u, 1.0f, 0));
  }
  // The colour targets set and the clears and draws in log order.
  void ReadLog() {
    // Null until the log shows a target being set, so a draw before that point is recorded with no
    // target.
    const void* pCurrent = nullptr;
    for (const plat::GfxLogRecord& r : Log().Records()) {
      // Other target indexes are ignored; just target 0 decides where a draw is counted.
      if (r.eCall == GfxCall::SetRenderTarget && r.a[0] == 0) {
        pCurrent = r.p[0];
        m_aTargets.push_back(r.p[0]);
      } else if (r.eCall == GfxCall::Clear) {
        m_aClears.push_back(r);
      } else if (r.eCall == GfxCall::DrawPrimitive || r.eCall == GfxCall::DrawIndexedPrimitive) {
        m_aDraws.push_back({pCurrent, r.eCall == GfxCall::DrawIndexedPrimitive});
      } else if (r.eCall == GfxCall::StretchRect) {
        // Stores how many draws came before the copy. A copy between the ninth and tenth draw
        // gives 9, the index of the draw that follows it. With several copies, the last one
        // counts.
        m_dwCopyAt = static_cast<uint32_t>(m_aDraws.size());
      }
    }
  }
  const void* D3D(uint32_t i) const { return TargetSurface(i)->GetD3DSurface(); }

  std::vector<const void*> m_aTargets;
  std::vector<plat::GfxLogRecord> m_aClears;
  std::vector<S_DRAW> m_aDraws;
  // Starts at a value no draw count reaches, so a missing copy cannot pass for one at index 0.
  uint32_t m_dwCopyAt = 0xFFFFFFFFu;
};

TEST_F(PostEffectViewTest, AllSixRequestedCaptureBloomFeedbackAndSepiaInOrderAndRenderThemBackThenTheFilter) {
  ASSERT_NE(AddShader<Effect::CPostEffectColorFilterShader>(
                Effect::kShaderItemPostColorFilter,
                Library({tools::ShaderFloat4("vFilterScale", 0), tools::ShaderFloat4("vFilterOffset", 1)})),
            nullptr);
  m_Manager.CreateEngineEffects(Effect::kPostLayoutOneView, m_Resources);
  ASSERT_EQ(Made(), "BDFMOS");
  m_Manager.SetColorFilter(0, 0.05f);
  for (uint32_t k = 0; k < 6; ++k) m_Manager.SetEffectState(0, k, true, 0.5f);
  // Requests become active in this step; a capture before it would find no active kind.
  m_Manager.UpdateEffectStates(1);
  BeginView();
  const zeb2::S_DX9_GD_TARGET_SET* pViewSet = m_pDevice->GetCurrentTargetSet();
  // Cleared after BeginView, so that call's own target change and clear are not mistaken for the
  // capture's.
  Log().Clear();

  EXPECT_TRUE(m_Manager.UpdateFocus(0)) << "no depth source: the focus still runs";
  EXPECT_TRUE(m_Manager.BeginCapture(1.0f, 0));
  // BeginCapture makes the pick itself: the test does not call PickActiveEffect, yet just one of
  // the competing kinds is left.
  EXPECT_EQ(ActiveKinds(m_Manager, 0), "025");
  // The scene.
  m_pDevice->Clear(0x08, 0xFF00FF00u, 1.0f, 0);
  // With a null view the states of view 0 are rendered, the view captured above.
  EXPECT_TRUE(m_Manager.Render(nullptr));
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pViewSet) << "every capture popped";
  ReadLog();

  // Captures: the bloom source, the feedback blur's second buffer, the capture texture
  // (the same texture: they share it), then one clear of the last with the frame colour.
  ASSERT_GE(m_aTargets.size(), 1u);
  // Two at least: the one made by the capture and the scene's own clear above.
  ASSERT_GE(m_aClears.size(), 2u);
  const plat::GfxLogRecord& clear = m_aClears[0];
  EXPECT_EQ(clear.a[2], 0xFF323232u);
  EXPECT_EQ(clear.f[0], 1.0f);
  EXPECT_EQ(m_aTargets[0], D3D(2)) << "the innermost capture is current when the clear runs";
  // Renders: sepia into the feedback blur's buffer, feedback into the bloom source, the
  // bloom star last onto the view's target, the colour filter after all of them.
  ASSERT_FALSE(m_aDraws.empty());
  // The engine effects draw without indices and the game's quad draws with them, so this flag
  // tells the two apart.
  EXPECT_FALSE(m_aDraws.front().bIndexed);
  // The last draw belongs to the colour filter, so the one before it is the last engine draw.
  const S_DRAW& lastEngine = m_aDraws[m_aDraws.size() - 2];
  EXPECT_EQ(lastEngine.pTarget, D3D(3)) << "the bloom star renders last, onto the view";
  EXPECT_TRUE(m_aDraws.back().bIndexed) << "the colour filter's quad last";
  EXPECT_EQ(m_dwCopyAt, m_aDraws.size() - 1) << "its copy after every engine draw";
  // The draws of the view's target are the bloom star's final passes only.
  size_t nFirstOnView = m_aDraws.size();
  for (size_t i = 0; i < m_aDraws.size(); ++i)
    if (m_aDraws[i].pTarget == D3D(3) && nFirstOnView == m_aDraws.size()) nFirstOnView = i;
  EXPECT_GT(nFirstOnView, 2u) << "sepia and feedback render before anything reaches the view";
  m_pDevice->PopRenderTargets();
}

TEST_F(PostEffectViewTest, WithTheDepthSlotEmptyARequestedDepthOfFieldNeitherCapturesNorRendersButFocuses) {
  m_Manager.CreateEngineEffects(Effect::kPostLayoutOneView, m_Resources);
  m_Manager.SetEffectState(0, Effect::kPostEffectDOF, true, 1.0f);
  m_Manager.UpdateEffectStates(1);
  CBattleViewSet* pSet = CreateBattleViewSet();
  ASSERT_NE(pSet, nullptr);
  CView* pView = pSet->GetPlayerView(0);
  pView->m_vEye = {0.0f, 100.0f, -500.0f, 1.0f};
  pView->m_vTarget = {0.0f, 100.0f, 0.0f, 1.0f};
  pView->m_vUp = {0.0f, 1.0f, 0.0f, 0.0f};
  pView->m_fFieldOfView = 0.8f;
  pView->m_fAspect = 16.0f / 9.0f;
  // Near, far and strength; the checks below find them in the focus camera as near, far and the
  // extra value.
  m_Manager.GetFocus(0) = {64.0f, 50000.0f, 2.5f};
  BeginView();
  const zeb2::S_DX9_GD_TARGET_SET* pViewSet = m_pDevice->GetCurrentTargetSet();
  // The lookup index is kept because a change in it is the visible sign that the focus reached the
  // depth-of-field effect.
  const uint32_t dwLookupBefore = m_Manager.GetDOF()->GetImpl()->GetLookupIndex();
  Log().Clear();
  EXPECT_TRUE(m_Manager.UpdateFocus(0));
  EXPECT_NE(m_Manager.GetDOF()->GetImpl()->GetLookupIndex(), dwLookupBefore) << "the focus was handed over";
  const zeb2::CCamera& focus = m_Manager.GetFocusCamera();
  EXPECT_EQ(focus.m_vTarget.z, 0.0f) << "no player: the view's target";
  EXPECT_EQ(focus.m_fNear, 64.0f);
  EXPECT_EQ(focus.m_fFar, 50000.0f);
  EXPECT_EQ(focus.m_fExtra, 2.5f);
  // Returns true although nothing is captured: an effect that cannot run is not treated as a
  // failure.
  EXPECT_TRUE(m_Manager.BeginCapture(1.0f, 0));
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pViewSet) << "nothing captured";
  EXPECT_TRUE(m_Manager.Render(pView));
  EXPECT_EQ(Count(GfxCall::DrawPrimitive), 0u) << "nothing rendered";

  // An eye on its target keeps the view's own target and stays finite.
  pView->m_vTarget = pView->m_vEye;
  EXPECT_TRUE(m_Manager.UpdateFocus(0));
  EXPECT_TRUE(std::isfinite(m_Manager.GetFocusCamera().m_vTarget.x));
  EXPECT_TRUE(m_Manager.UpdateFocus(5)) << "no such view: nothing";
  m_pDevice->PopRenderTargets();
  // The view set is global, so it is destroyed here and does not reach the next test.
  DestroyBattleViewSet();
}

TEST_F(PostEffectViewTest, TheSecondPlayerViewRendersViewOneStates) {
  MakeTargets(true);
  m_Manager.CreateEngineEffects(Effect::kPostLayoutTwoViews, m_Resources);
  // Requested in view 1 alone, so a draw while view 0 renders would mean the wrong view's states
  // were used.
  m_Manager.SetEffectState(1, Effect::kPostEffectMonotone, true, 0.5f);
  m_Manager.UpdateEffectStates(1);
  CBattleViewSet* pSet = CreateBattleViewSet();
  ASSERT_NE(pSet, nullptr);
  BeginView();
  EXPECT_TRUE(m_Manager.BeginCapture(1.0f, 0));
  // Cleared between capture and render, so the counts cover the render alone.
  Log().Clear();
  EXPECT_TRUE(m_Manager.Render(pSet->GetPlayerView(0)));
  EXPECT_EQ(Count(GfxCall::DrawPrimitive), 0u) << "view 0 has nothing";
  // The second view is captured after the first has been rendered, as each capture belongs to the
  // render that follows it.
  EXPECT_TRUE(m_Manager.BeginCapture(1.0f, 1));
  Log().Clear();
  EXPECT_TRUE(m_Manager.Render(pSet->GetPlayerView(1)));
  EXPECT_GE(Count(GfxCall::DrawPrimitive), 1u) << "view 1's monotone";
  m_pDevice->PopRenderTargets();
  DestroyBattleViewSet();
}

}  // namespace
}  // namespace effect_draw_test

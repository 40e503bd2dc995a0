// The action effects' screen shots and bloom flash: the special motions' motion blur on
// the acting player's view, the envelopes of the kinds, nothing in split screen, a step
// only for an active player, the flash start, and the reset that idles both shots.

#include <gtest/gtest.h>

#include "effect/post/custom_post_effect_manager.h"
#include "tests/effect/actions/action_effect_fixture.h"
#include "tests/support/scoped_game_heap.h"

namespace action_effect_test {
namespace {

using Effect::CCustomPostEffectManager;
using Effect::CPostEffectShotCtrl;

// Adds the post effect control to the fixture and makes actors 0 and 1 the two players, so that a
// shot can be followed from the manager's controller to the state of the view it drives.
class ActionEffectShotsTest : public ActionEffectTest {
 protected:
  void SetUp() override {
    ActionEffectTest::SetUp();
    // The control has to exist before its manager can be fetched. The fatal assertion ends the
    // setup here if there is none, before a test uses the pointer.
    Effect::CreatePostEffectControl();
    m_pPost = Effect::GetCustomPostEffectManager();
    ASSERT_NE(m_pPost, nullptr);
    m_World.m_apPlayer[0] = &m_aActor[0];
    m_World.m_apPlayer[1] = &m_aActor[1];
    m_aActor[0].m_dwActFlags |= kActFlagPlayer1;
    m_aActor[1].m_dwActFlags |= kActFlagPlayer2;
  }
  void TearDown() override {
    // Taken down in reverse order of the setup, while the fixture's own objects still exist.
    Effect::DestroyPostEffectControl();
    ActionEffectTest::TearDown();
  }
  float MotionBlur(uint32_t dwView) const { return m_pPost->GetState(dwView, Effect::kPostEffectMotionBlur).fValue; }
  bool Requested(uint32_t dwView) const {
    return m_pPost->GetState(dwView, Effect::kPostEffectMotionBlur).byRequested != 0;
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the heap outlasts the
  // post effect control.
  test_support::CScopedGameHeap m_Heap;
  CCustomPostEffectManager* m_pPost = nullptr;
};

TEST_F(ActionEffectShotsTest, ASpecialMotionBlursTheActingPlayersViewForSixtyFrames) {
  m_aActor[1].m_nMotion = 350;
  m_pManager->OnMotionChange(&m_aActor[1], 0);
  // A reference, not a copy: the same object is read again after the updates below.
  const CPostEffectShotCtrl& shot = m_pManager->GetShotCtrl(1);
  EXPECT_EQ(shot.m_dwKind, static_cast<uint32_t>(Effect::kPostEffectMotionBlur));
  EXPECT_EQ(shot.m_dwHoldEnd, 45u);
  EXPECT_EQ(shot.m_dwTotal, 60u);
  EXPECT_EQ(shot.m_fPeak, 12.0f);
  EXPECT_EQ(m_pManager->GetShotCtrl(0).m_dwKind, CPostEffectShotCtrl::kIdleKind);
  // Frame 20 lies before the hold end at 45, so the blur is at its full peak of 12.
  for (int f = 0; f < 20; ++f) m_pManager->Update();
  EXPECT_TRUE(Requested(1));
  EXPECT_EQ(MotionBlur(1), 12.0f);
  EXPECT_FALSE(Requested(0));
  // Runs 41 more frames, 61 in all, one past the total of 60. By then the controller is idle and
  // the request on the view has been taken back.
  for (int f = 20; f < 61; ++f) m_pManager->Update();
  EXPECT_EQ(shot.m_dwKind, CPostEffectShotCtrl::kIdleKind);
  EXPECT_FALSE(Requested(1));
}

TEST_F(ActionEffectShotsTest, TheKindsEnvelopesGoToTheOwnersViewAndNothingStartsInSplitScreen) {
  struct S_CASE {
    uint32_t dwHoldEnd, dwTotal;
    float fPeak;
  };
  for (const S_CASE& c : {S_CASE{45, 60, 12.0f}, S_CASE{70, 85, 20.0f}, S_CASE{120, 135, 20.0f}}) {
    // Each envelope starts from idle controllers, so the values read below cannot be left over
    // from the case before.
    m_pManager->Reset();
    m_pManager->StartActorScreenShot(&m_aActor[0], c.dwHoldEnd, c.dwTotal, c.fPeak);
    const CPostEffectShotCtrl& shot = m_pManager->GetShotCtrl(0);
    EXPECT_EQ(shot.m_dwHoldEnd, c.dwHoldEnd);
    EXPECT_EQ(shot.m_dwTotal, c.dwTotal);
    EXPECT_EQ(shot.m_fPeak, c.fPeak);
    EXPECT_EQ(m_pManager->GetShotCtrl(1).m_dwKind, CPostEffectShotCtrl::kIdleKind);
  }
  m_pManager->Reset();
  m_pManager->StartActorScreenShot(&m_aActor[3], 70, 85, 20.0f);
  EXPECT_EQ(m_pManager->GetShotCtrl(0).m_dwKind, CPostEffectShotCtrl::kIdleKind) << "not a player";
  // With two players both ways in are tried, the direct call for actor 1 and a motion change for
  // actor 0, and neither may occupy a controller.
  m_World.m_dwGameModeFlags = kGameModeFlagTwoPlayers;
  m_pManager->StartActorScreenShot(&m_aActor[1], 70, 85, 20.0f);
  m_aActor[0].m_nMotion = 349;
  m_pManager->OnMotionChange(&m_aActor[0], 0);
  EXPECT_EQ(m_pManager->GetShotCtrl(0).m_dwKind, CPostEffectShotCtrl::kIdleKind);
  EXPECT_EQ(m_pManager->GetShotCtrl(1).m_dwKind, CPostEffectShotCtrl::kIdleKind);
}

TEST_F(ActionEffectShotsTest, AnInactivePlayersShotWaitsAndAResetIdlesBoth) {
  m_pManager->StartScreenShot(0, 45, 60, 12.0f);
  m_aActor[0].m_bActive = 0;
  // The shot is paused, not dropped: its frame stays at 0 and it requests nothing, so none of its
  // 60 frames is lost. The first update after the player's return brings it to frame 1.
  for (int f = 0; f < 5; ++f) m_pManager->Update();
  EXPECT_EQ(m_pManager->GetShotCtrl(0).m_dwFrame, 0u);
  EXPECT_FALSE(Requested(0));
  m_aActor[0].m_bActive = 1;
  m_pManager->Update();
  EXPECT_EQ(m_pManager->GetShotCtrl(0).m_dwFrame, 1u);
  m_pManager->Reset();
  EXPECT_EQ(m_pManager->GetShotCtrl(0).m_dwKind, CPostEffectShotCtrl::kIdleKind);
}

TEST_F(ActionEffectShotsTest, TheBloomFlashStartsFromItsFirstFrame) {
  m_pManager->StartBloomFlash();
  EXPECT_EQ(m_pPost->GetFlashCounter(), 0);
  // From here on m_pPost points to a destroyed object and must not be used. TearDown destroys the
  // control a second time, so that call has to accept that there is none.
  Effect::DestroyPostEffectControl();
  m_pManager->StartBloomFlash();  // without the control: nothing
}

}  // namespace
}  // namespace action_effect_test

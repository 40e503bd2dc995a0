// The end-of-battle announcement: which kinds each game mode announces and in which
// style, how long each style runs, the post-effect requests it leaves behind, the
// streaks, title and word pictures of its steps, and what it queues.
#include "ui/hud/hud_battle_announce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "app/game_flow.h"
#include "tests/ui/hud/hud_fixture.h"
#include "ui/services/hud_services.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"

namespace {

// Drives the single announcement object frame by frame and reads its public state back, with the
// game flow set by hand and the post-effect requests caught by a recorder. A test picks mode,
// scenario and players, calls Start with a kind, then alternates Update and Layout until a step
// and counter are reached. Quads and pictures are only meaningful after a Layout, while style,
// step and texture coordinates can be checked straight after Start. The game flow and the
// registered effect services are global, so the fixture puts them back after each test.
struct S_REQUEST {
  uint32_t dwView, dwSlot;
  bool bEnabled;
  int32_t nIndex;
  float fValue;
};

// Records the post-effect requests.
class RecordingEffects : public IHudEffectServices {
 public:
  void SetPostEffectRequest(uint32_t dwView, uint32_t dwSlot, bool bEnabled, int32_t nIndex, float fValue) override {
    m_Requests.push_back({dwView, dwSlot, bEnabled, nIndex, fValue});
  }
  void ResetPostEffectRequests() override { ++m_nResets; }

  // The last request written to a slot of a view; null when none was.
  const S_REQUEST* Last(uint32_t dwView, uint32_t dwSlot) const {
    // Searches from the newest entry backwards. The result points into m_Requests, so it must not
    // be kept across a Frame, Reset or clear, which can move or drop the entries.
    for (auto it = m_Requests.rbegin(); it != m_Requests.rend(); ++it)
      if (it->dwView == dwView && it->dwSlot == dwSlot) return &*it;
    return nullptr;
  }

  std::vector<S_REQUEST> m_Requests;
  int32_t m_nResets = 0;
};

class BattleAnnounceTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be tested
    // here before anything is built on it.
    if (HasFatalFailure()) return;
    // Registered before Create, so that a request made as early as creation would also land in the
    // recorder.
    RegisterHudEffectServices(&m_Effects);
    CGameFlow* pFlow = GetGameFlow();
    m_nSavedMode = pFlow->m_iMode;
    m_nSavedScenario = pFlow->m_iScenario;
    m_nSavedPlayers = pFlow->m_iPlayers;
    SetFlow(kFlowModeFreeMode, 0, 1);
    CHudBattleAnnounce::Create();
    m_p = GetHudBattleAnnounce();
    ASSERT_NE(m_p, nullptr);
  }
  void TearDown() override {
    // The title test points m_pStagePicture at the pack that m_pSheet already names. The alias is
    // cleared before the base fixture tears down, so that nothing later meets one pack under two
    // pointers.
    if (CUiCommonResources* pHolder = GetUiCommonResources()) pHolder->m_pStagePicture = nullptr;
    // Destroy has to come before the services are unregistered, because releasing the announcement
    // calls ResetPostEffectRequests. After a test that destroyed it already, this call does
    // nothing.
    CHudBattleAnnounce::Destroy();
    RegisterHudEffectServices(nullptr);
    CGameFlow* pFlow = GetGameFlow();
    pFlow->m_iMode = m_nSavedMode;
    pFlow->m_iScenario = m_nSavedScenario;
    pFlow->m_iPlayers = m_nSavedPlayers;
    HudTest::TearDown();
  }

  static void SetFlow(int32_t nMode, int32_t nScenario, int32_t nPlayers) {
    CGameFlow* pFlow = GetGameFlow();
    pFlow->m_iMode = nMode;
    pFlow->m_iScenario = nScenario;
    pFlow->m_iPlayers = nPlayers;
  }

  // One frame as the HUD runs it: update, then layout.
  void Frame() {
    m_p->Update();
    m_p->Layout();
  }
  // Frames until the given step and counter are laid out.
  void RunTo(int32_t nStep, uint32_t dwCounter) {
    // The condition is tested before the first frame, so a target that is already current runs no
    // frame. The limit of 400 is well above the longest run of 128 updates and turns a missed
    // target into a failed assertion instead of an endless loop. Steps only move forward here, so
    // successive targets must be given in running order.
    for (int i = 0; i < 400 && !(m_p->m_nStep == nStep && m_p->m_dwCounter == dwCounter); ++i) Frame();
    ASSERT_EQ(m_p->m_nStep, nStep);
    ASSERT_EQ(m_p->m_dwCounter, dwCounter);
  }

  // Alpha is the top byte of the colour: 0x7FFFFFFF gives 127.
  static uint32_t AlphaOf(uint32_t dwColour) { return dwColour >> 24; }

  RecordingEffects m_Effects;
  CHudBattleAnnounce* m_p = nullptr;

 private:
  int32_t m_nSavedMode = 0, m_nSavedScenario = 0, m_nSavedPlayers = 0;
};

TEST_F(BattleAnnounceTest, StylesByModeAndKind) {
  struct {
    // Style 0 means that the kind is not announced. The same kind can change with the flow: kind 3
    // in free mode gives 0 for one player and 2 for two, and kind 2 in challenge mode gives 0 in
    // scenario 12 but 3 in scenario 47. Kinds 8 and -1 lie just outside the range 0 to 7.
    int32_t nMode, nScenario, nPlayers, nKind, nStyle;
  } const kCases[] = {
      {kFlowModeFreeMode, 0, 1, 0, 1},   {kFlowModeFreeMode, 0, 1, 1, 2},   {kFlowModeFreeMode, 0, 1, 3, 0},
      {kFlowModeFreeMode, 0, 2, 3, 2},   {kFlowModeCampaign, 5, 1, 7, 2},   {kFlowModeChallenge, 12, 1, 4, 1},
      {kFlowModeChallenge, 12, 1, 6, 0}, {kFlowModeChallenge, 47, 1, 6, 2}, {kFlowModeChallenge, 12, 1, 2, 0},
      {kFlowModeChallenge, 47, 1, 2, 3}, {kFlowModeChallenge, 47, 1, 0, 3}, {kFlowModeFreeMode, 0, 1, 8, 0},
      {kFlowModeFreeMode, 0, 1, -1, 0},
  };
  for (const auto& c : kCases) {
    SetFlow(c.nMode, c.nScenario, c.nPlayers);
    EXPECT_EQ(CHudBattleAnnounce::ChooseStyle(c.nKind), c.nStyle)
        << "mode " << c.nMode << " scenario " << c.nScenario << " players " << c.nPlayers << " kind " << c.nKind;
  }
}

TEST_F(BattleAnnounceTest, EachStyleFinishesAfterItsSteps) {
  // Style 1 runs steps 0-3, style 2 steps 0-2, style 3 steps 0 and 4; a step of length
  // L lasts L + 1 updates.
  struct {
    // The extra update per step explains the totals: four steps with lengths adding up to 124 take
    // 128 updates, three adding up to 100 take 103, and two adding up to 88 take 90.
    int32_t nMode, nScenario, nKind, nStyle, nUpdates;
  } const kCases[] = {
      {kFlowModeFreeMode, 0, 0, 1, 128},
      {kFlowModeFreeMode, 0, 1, 2, 103},
      {kFlowModeChallenge, 47, 5, 3, 90},
  };
  for (const auto& c : kCases) {
    SetFlow(c.nMode, c.nScenario, 1);
    m_p->Reset();
    CHudBattleAnnounce::Start(c.nKind);
    ASSERT_TRUE(m_p->IsRunning()) << c.nStyle;
    EXPECT_EQ(m_p->m_nStyle, c.nStyle);
    int32_t nUpdates = 0;
    // The cap makes an announcement that never ends fail the count below rather than hang the run.
    while (m_p->IsRunning() && nUpdates < 1000) {
      Frame();
      ++nUpdates;
    }
    EXPECT_EQ(nUpdates, c.nUpdates) << "style " << c.nStyle;
    EXPECT_EQ(m_p->m_nPhase, CHudBattleAnnounce::kPhaseFinished);
    EXPECT_EQ(m_p->m_nStep, CHudBattleAnnounce::kStepDone);
    EXPECT_TRUE(m_p->IsShown()) << "a finished announcement stays on screen";
    // One more frame checks that the finished phase is final and does not wrap round to a new run.
    Frame();
    EXPECT_EQ(m_p->m_nPhase, CHudBattleAnnounce::kPhaseFinished);
  }
  // Starting again restarts from step 0.
  CHudBattleAnnounce::Start(1);
  EXPECT_TRUE(m_p->IsRunning());
  EXPECT_EQ(m_p->m_nStep, 0);
  EXPECT_EQ(m_p->m_dwCounter, 0u);
}

TEST_F(BattleAnnounceTest, DemoBadAndUnannouncedKindsChangeNothing) {
  CHudBattleAnnounce::Start(1);
  // Fifty of the 103 updates of style 2 leave it in mid-run, where a Start accepted by mistake
  // would show up in the kind, step or counter.
  for (int i = 0; i < 50; ++i) Frame();
  const int32_t nStep = m_p->m_nStep;
  const uint32_t dwCounter = m_p->m_dwCounter;

  auto expectUnchanged = [&](const char* pszWhy) {
    EXPECT_EQ(m_p->m_nKind, 1) << pszWhy;
    EXPECT_EQ(m_p->m_nStep, nStep) << pszWhy;
    EXPECT_EQ(m_p->m_dwCounter, dwCounter) << pszWhy;
  };
  CHudBattleAnnounce::Start(8);
  expectUnchanged("kind 8");
  CHudBattleAnnounce::Start(-1);
  expectUnchanged("kind -1");
  CHudBattleAnnounce::Start(3);
  expectUnchanged("kind 3 with one player");
  // Kind 0 is normally announced in free mode, so only the demo flag can be what refuses it here.
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  CHudBattleAnnounce::Start(0);
  expectUnchanged("demo battle");

  // Back to idle first, since the announcement from above would otherwise still be shown and hide
  // the result.
  m_p->Reset();
  CHudBattleAnnounce::Start(0);
  EXPECT_FALSE(m_p->IsShown()) << "nothing starts in a demo battle";
}

TEST_F(BattleAnnounceTest, TheFadeRequestStaysAfterStepZeroAndResetDisablesIt) {
  struct {
    int32_t nKind;
    uint32_t dwSlot;
    // The value reached when the 32-frame ramp ends. After 16 frames kind 0 stands at 0.6 * 16 /
    // 32 = 0.3 and kind 1 at 0.5.
    float fFinal;
  } const kCases[] = {{0, CHudBattleAnnounce::kGlowSlot, 0.6f}, {1, CHudBattleAnnounce::kFadeSlot, 1.0f}};
  for (const auto& c : kCases) {
    m_p->Reset();
    // Cleared after Reset, not before: Reset itself writes to both slots of both views, and those
    // entries would break the check that the other slot stays untouched.
    m_Effects.m_Requests.clear();
    CHudBattleAnnounce::Start(c.nKind);
    for (int i = 0; i < 16; ++i) Frame();
    ASSERT_NE(m_Effects.Last(1, c.dwSlot), nullptr);
    EXPECT_FLOAT_EQ(m_Effects.Last(1, c.dwSlot)->fValue, c.fFinal * 16.0f / 32.0f) << "the ramp halfway";
    while (m_p->IsRunning()) Frame();
    // Both views get the request although the flow has a single player.
    for (uint32_t v = 0; v < 2; ++v) {
      const S_REQUEST* pLast = m_Effects.Last(v, c.dwSlot);
      ASSERT_NE(pLast, nullptr);
      EXPECT_TRUE(pLast->bEnabled);
      EXPECT_EQ(pLast->nIndex, kHudPostEffectNoIndex);
      EXPECT_FLOAT_EQ(pLast->fValue, c.fFinal) << "kind " << c.nKind << " view " << v;
    }
    // Flipping the lowest bit turns one slot number into the other, which relies on the two
    // constants differing in that bit alone.
    EXPECT_EQ(m_Effects.Last(0, c.dwSlot ^ 1u), nullptr) << "the other slot is not touched";

    m_p->Reset();
    for (uint32_t v = 0; v < 2; ++v) {
      // Reset disables both slots, including the one this kind never used, and leaves the value at
      // 1.0.
      for (uint32_t dwSlot : {CHudBattleAnnounce::kFadeSlot, CHudBattleAnnounce::kGlowSlot}) {
        const S_REQUEST* pLast = m_Effects.Last(v, dwSlot);
        ASSERT_NE(pLast, nullptr);
        EXPECT_FALSE(pLast->bEnabled);
        EXPECT_EQ(pLast->nIndex, kHudPostEffectNoIndex);
        EXPECT_FLOAT_EQ(pLast->fValue, 1.0f);
      }
    }
  }
  // Reset works through single requests; the call that clears everything at once belongs to
  // Destroy alone.
  EXPECT_EQ(m_Effects.m_nResets, 0);
  CHudBattleAnnounce::Destroy();
  EXPECT_EQ(m_Effects.m_nResets, 1) << "release resets every request";
  EXPECT_EQ(GetHudBattleAnnounce(), nullptr);
  CHudBattleAnnounce::Destroy();
  EXPECT_EQ(m_Effects.m_nResets, 1) << "nothing to release";
}

TEST_F(BattleAnnounceTest, StreaksSweepInFromAlternatingSides) {
  CHudBattleAnnounce::Start(1);
  RunTo(1, 8);
  // A quarter sine wave eases the movement: at half progress it is sin(pi/4), about 0.707, so
  // streak 0 still has about 281 of its 960 units to go and stands near x 54.8.
  const float e0 = std::sin(0.5f * std::numbers::pi_v<float> / 2.0f);
  // Streak 0 is halfway in from the left, streak 1 starts now from the right, streak 2 not yet.
  const CPrimQuad* s0 = m_p->m_aStreak[0];
  EXPECT_FLOAT_EQ(s0[1].m_afPos[0], 336.0f - 960.0f * (1.0f - e0));
  // Positions are stored as x, y pairs per corner, so index 2 is the x of the second corner and
  // index 5 the y of the third. Each streak is three quads: left fade, body and right fade.
  EXPECT_FLOAT_EQ(s0[1].m_afPos[2] - s0[1].m_afPos[0], 608.0f);
  EXPECT_FLOAT_EQ(s0[0].m_afPos[0], s0[1].m_afPos[0] - 64.0f);
  EXPECT_FLOAT_EQ(s0[1].m_afPos[1], 390.0f);
  EXPECT_FLOAT_EQ(s0[1].m_afPos[5], 406.0f);
  EXPECT_EQ(AlphaOf(s0[1].m_adwColor[0]), 255u);
  EXPECT_EQ(AlphaOf(s0[0].m_adwColor[0]), 0u) << "outer end of the left fade";
  EXPECT_EQ(AlphaOf(s0[0].m_adwColor[1]), 255u);
  EXPECT_EQ(AlphaOf(s0[2].m_adwColor[3]), 0u) << "outer end of the right fade";
  const CPrimQuad* s1 = m_p->m_aStreak[1];
  // Streak 1 is at its full offset of 960 from its resting place at 400, and already opaque,
  // whereas streak 2 is still transparent.
  EXPECT_FLOAT_EQ(s1[1].m_afPos[0], 400.0f + 960.0f);
  EXPECT_EQ(AlphaOf(s1[1].m_adwColor[0]), 255u);
  EXPECT_EQ(AlphaOf(m_p->m_aStreak[2][1].m_adwColor[0]), 0u);
  EXPECT_FLOAT_EQ(m_p->m_aStreak[3][1].m_afPos[1], 406.0f) << "8 high around y 410";

  // With starts 8 counts apart and 16 counts of travel, the last streak leaves at 24 and arrives
  // at 40.
  RunTo(1, 40);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(AlphaOf(m_p->m_aStreak[k][1].m_adwColor[0]), 255u);
  EXPECT_FLOAT_EQ(m_p->m_aStreak[3][1].m_afPos[0], 432.0f) << "every streak in place";
}

TEST_F(BattleAnnounceTest, TitleAndWordPicturesSlideAndSwoop) {
  CUiCommonResources* pHolder = GetUiCommonResources();
  pHolder->m_pStagePicture = pHolder->m_pSheet;  // any loaded pack stands in for the stage picture
  // Set before Start, because the title's texture coordinates are checked before any frame has
  // run. Rows 112 pixels high put row 2 at 224 of 512.
  pHolder->m_dwVariant = 2;
  CHudBattleAnnounce::Start(0);
  EXPECT_FLOAT_EQ(m_p->m_Title.m_fV0, 224.0f / 512.0f) << "row 2 of the stage picture";
  EXPECT_FLOAT_EQ(m_p->m_Title.m_fU1, 392.0f / 512.0f);

  RunTo(1, 20);
  EXPECT_FALSE(m_p->m_Title.m_Prim.IsHidden());
  EXPECT_EQ(AlphaOf(m_p->m_Title.m_dwColor), 0u);
  EXPECT_FLOAT_EQ(m_p->m_Title.m_fX0, 244.0f + 196.0f);
  RunTo(1, 32);
  // Twelve counts after the slide began it is half done: alpha 127.5 is cut to 127, and the eased
  // offset has shrunk from 196 to about 57.
  EXPECT_EQ(AlphaOf(m_p->m_Title.m_dwColor), 127u);
  EXPECT_FLOAT_EQ(m_p->m_Title.m_fX0, 244.0f + 196.0f * (1.0f - std::sin(std::numbers::pi_v<float> / 4.0f)));

  // Style 1: the word swoops along the curve from (700, 0) at twice its size.
  RunTo(2, 0);
  EXPECT_FLOAT_EQ(m_p->m_Word.m_fX0, 700.0f);
  EXPECT_FLOAT_EQ(m_p->m_Word.m_fY0, 0.0f);
  // Twice the word's own width of 400.
  EXPECT_FLOAT_EQ(m_p->m_Word.m_fX1 - m_p->m_Word.m_fX0, 800.0f);
  EXPECT_EQ(AlphaOf(m_p->m_Word.m_dwColor), 16u);
  RunTo(2, 28);
  EXPECT_FLOAT_EQ(m_p->m_Word.m_fX0, 636.0f);
  EXPECT_FLOAT_EQ(m_p->m_Word.m_fY0, 261.0f);
  EXPECT_FLOAT_EQ(m_p->m_Word.m_fY1 - m_p->m_Word.m_fY0, 152.0f);
  EXPECT_EQ(AlphaOf(m_p->m_Word.m_dwColor), 255u);
  EXPECT_FLOAT_EQ(m_p->m_Title.m_fX0, 244.0f);
  EXPECT_FLOAT_EQ(m_p->m_Glow.m_fX0, 636.0f) << "the glow copy lies on the word";

  // Step 3 pulses the glow and the overlay: a = 12 - |c mod 24 - 12|.
  RunTo(3, 6);
  EXPECT_FALSE(m_p->m_Overlay.m_Prim.IsHidden());
  // At counter 6 the formula gives a = 12 - |6 - 12| = 6, half of its peak, for both the overlay
  // and the glow.
  EXPECT_EQ(AlphaOf(m_p->m_Overlay.m_dwColor), 80u);
  EXPECT_EQ(AlphaOf(m_p->m_Glow.m_dwColor), 32u);
  EXPECT_EQ(m_p->m_Overlay.m_Prim.GetBlendIndex(), 1u);
  while (m_p->IsRunning()) Frame();
  EXPECT_FALSE(m_p->m_Overlay.m_Prim.IsHidden());
  EXPECT_EQ(AlphaOf(m_p->m_Overlay.m_dwColor), 0u) << "finished with the pulse out";

  // Style 2 slides the word down a line.
  m_p->Reset();
  CHudBattleAnnounce::Start(2);
  RunTo(2, 14);
  // All values are at the midpoint of the move: x 668 lies between 700 and 636, width 600 is 1.5
  // times 400, and alpha 135.5 between 16 and 255 is cut to 135.
  EXPECT_FLOAT_EQ(m_p->m_Word.m_fX0, 668.0f);
  EXPECT_FLOAT_EQ(m_p->m_Word.m_fY0, 185.0f);
  EXPECT_FLOAT_EQ(m_p->m_Word.m_fX1 - m_p->m_Word.m_fX0, 600.0f);
  EXPECT_EQ(AlphaOf(m_p->m_Word.m_dwColor), 135u);
  EXPECT_TRUE(m_p->m_Title.m_Prim.IsHidden()) << "the first character's picture is not loaded";
}

TEST_F(BattleAnnounceTest, WordPictureByKindAndTheThirdStyle) {
  // The atlas entry for each kind, indexed by kind. Kinds 2, 3 and 6 share one word picture, and
  // so do 5 and 7.
  const uint32_t kEntry[8] = {163, 164, 165, 165, 166, 167, 165, 167};
  // Two players, because kind 3 is refused in free mode with one.
  SetFlow(kFlowModeFreeMode, 0, 2);
  for (int32_t k = 0; k < 8; ++k) {
    CHudBattleAnnounce::Start(k);
    ASSERT_TRUE(m_p->IsRunning()) << k;
    float afUV[4];
    GetAtlasEntryUV(g_UiAtlas[kEntry[k]], afUV);
    EXPECT_FLOAT_EQ(m_p->m_Word.m_fU0, afUV[0]) << k;
    EXPECT_FLOAT_EQ(m_p->m_Word.m_fV1, afUV[3]) << k;
    // Start picks the picture, but nothing is visible until a frame has been laid out.
    EXPECT_TRUE(m_p->m_Word.m_Prim.IsHidden());
    if (k == 5 || k == 7) {
      EXPECT_EQ(m_p->m_Title.m_pTexture, nullptr) << "no title for kind " << k;
    }
  }

  // Style 3: the word settles at 440 while the glow and overlay, without a picture, stay hidden.
  SetFlow(kFlowModeChallenge, 47, 1);
  CHudBattleAnnounce::Start(5);
  RunTo(4, 48);
  EXPECT_FLOAT_EQ(m_p->m_Word.m_fX0, 440.0f);
  // The eased offset is 32 * 0.707, so y is about 256.6 while alpha is at half.
  EXPECT_FLOAT_EQ(m_p->m_Word.m_fY0, 234.0f + 32.0f * std::sin(std::numbers::pi_v<float> / 4.0f));
  EXPECT_EQ(AlphaOf(m_p->m_Word.m_dwColor), 127u);
  EXPECT_TRUE(m_p->m_Overlay.m_Prim.IsHidden());
  EXPECT_TRUE(m_p->m_Glow.m_Prim.IsHidden());
  EXPECT_EQ(m_p->m_Glow.m_pTexture, nullptr);
}

TEST_F(BattleAnnounceTest, QueuedWhileRunningOrFinished) {
  CPrimQueue* pQueue = GetPrimQueue();
  m_p->Draw();
  EXPECT_EQ(pQueue->GetRangeCount(), 0) << "idle";
  CHudBattleAnnounce::Start(1);
  Frame();
  m_p->Draw();
  ASSERT_EQ(pQueue->GetRangeCount(), 1);
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, &m_p->m_aStreak[0][0].m_Prim);
  // The whole announcement goes out as one contiguous block starting at the first streak quad, so
  // the order and adjacency of its drawable members matter.
  EXPECT_EQ(reinterpret_cast<const char*>(pQueue->GetRanges()[0].pEnd) -
                reinterpret_cast<const char*>(pQueue->GetRanges()[0].pFirst),
            static_cast<ptrdiff_t>(CHudBattleAnnounce::kBlockBytes));
  // Flushing empties the range list, so the count after the next Draw starts from zero again.
  pQueue->Flush();
  while (m_p->IsRunning()) Frame();
  m_p->Draw();
  EXPECT_EQ(pQueue->GetRangeCount(), 1) << "finished";
  // Leaves no range pointing into the announcement, which TearDown is about to destroy.
  pQueue->Flush();
}

}  // namespace

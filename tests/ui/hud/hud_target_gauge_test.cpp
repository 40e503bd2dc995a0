// The struggle gauge: the pushed share and its limits, the ease between pushes, hiding
// in the first frame without a push, the opponent's colour, the bars, sparks and glow,
// and the one range it queues.
#include "ui/hud/hud_target_gauge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "tests/ui/hud/hud_fixture.h"
#include "ui/hud/base/hud_colours.h"
#include "ui/draw/prim_queue.h"

namespace {

// Drives the one-player gauge through whole frames with Frame, then reads the laid-out primitives
// directly.
class TargetGaugeTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // A fatal assertion in HudTest::SetUp only returns from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    CHudTargetGauge::Create(false);
    ASSERT_NE(m_pGauge = GetHudTargetGauge(0), nullptr);
  }
  // One battle frame: the push (unless none), then the HUD's frame step and layout.
  void Frame(float fShare, bool bPush = true) {
    // The push has to come first: the step of the same frame already counts the ease down from it.
    if (bPush) m_pGauge->SetValue(fShare, kOpponent);
    m_pGauge->Step();
    m_pGauge->Layout();
  }
  static constexpr uint32_t kOpponent = 42;
  CHudTargetGauge* m_pGauge = nullptr;
};

TEST_F(TargetGaugeTest, ShareIsClampedAndScaledTo1000) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  // The bars meet at 384 + 8 + value x 496 / 1000 in whole numbers, which leaves 8 pixels of the
  // shorter bar at either limit. For 999 that is 495.504, cut to 495, so 384 + 503. NaN and both
  // infinities count as 0, so +inf ends at the left limit while 2.0 is clamped to 1000.
  const struct {
    float fShare;
    int32_t nValue;
    float fMeetX;  // the left bar's right end
  } aCases[] = {{-1.0f, 0, 392},  {0.0f, 0, 392},   {0.25f, 250, 384 + 124 + 8}, {0.999f, 999, 384 + 503},
                {1.0f, 1000, 888}, {2.0f, 1000, 888}, {kNaN, 0, 392},              {kInf, 0, 392},
                {-kInf, 0, 392}};
  for (const auto& t : aCases) {
    SCOPED_TRACE(t.fShare);
    // Makes every case a first push; otherwise the value would ease from the case before.
    m_pGauge->Reset();
    Frame(t.fShare);
    ASSERT_TRUE(m_pGauge->IsVisible());
    EXPECT_EQ(m_pGauge->GetShownValue(), t.nValue) << "the first push shows at once";
    EXPECT_FLOAT_EQ(m_pGauge->m_LeftBar.m_fX0, 384);
    EXPECT_FLOAT_EQ(m_pGauge->m_LeftBar.m_fX1, t.fMeetX);
    EXPECT_FLOAT_EQ(m_pGauge->m_RightBar.m_fX0, 896) << "the right bar is drawn from the right end";
    EXPECT_FLOAT_EQ(m_pGauge->m_RightBar.m_fX1, t.fMeetX);
  }
}

TEST_F(TargetGaugeTest, AChangedValueEasesFromWhatIsShownAndAnUnchangedOneKeepsTheEase) {
  Frame(0.2f);
  EXPECT_EQ(m_pGauge->GetShownValue(), 200);
  // Shown is target + (from - target) x ease / 16: 600 - 375 = 225 here, then 600 - 350 = 250 a
  // frame later.
  Frame(0.6f);  // eases from 200: 15 of 16 frames left after the step
  EXPECT_EQ(m_pGauge->GetShownValue(), 600 + (200 - 600) * 15 / 16);
  Frame(0.6f);  // the same value: the ease runs on
  EXPECT_EQ(m_pGauge->GetShownValue(), 600 + (200 - 600) * 14 / 16);
  Frame(0.4f);  // a new value starts from the 250 shown at the push
  EXPECT_EQ(m_pGauge->m_nFrom, 250);
  EXPECT_EQ(m_pGauge->GetShownValue(), 400 + (250 - 400) * 15 / 16);
  for (int i = 0; i < 15; ++i) Frame(0.4f);
  EXPECT_EQ(m_pGauge->GetShownValue(), 400);
  EXPECT_EQ(m_pGauge->m_nEase, 0);
  Frame(0.4f);
  EXPECT_EQ(m_pGauge->m_nEase, 0) << "never below 0";
}

TEST_F(TargetGaugeTest, HidesInTheFirstFrameWithoutAPushAndReturnsWithoutEase) {
  EXPECT_FALSE(m_pGauge->IsVisible());
  m_pGauge->Draw();
  EXPECT_EQ(GetPrimQueue()->GetRangeCount(), 0);
  Frame(0.3f);
  Frame(0.7f);
  EXPECT_TRUE(m_pGauge->IsVisible());
  // The ease to 700 is still running when the gauge hides. The next push must drop it, or 900
  // would be approached from the old value.
  Frame(0, false);
  EXPECT_FALSE(m_pGauge->IsVisible());
  Frame(0.9f);
  EXPECT_TRUE(m_pGauge->IsVisible());
  EXPECT_EQ(m_pGauge->GetShownValue(), 900) << "shown again at once";
  EXPECT_EQ(m_pGauge->m_nAnimCounter, 1);
}

TEST_F(TargetGaugeTest, PushesAreIgnoredInADemoBattle) {
  // Set after SetUp has created the gauge, so the flag has to be looked at later than creation.
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  Frame(0.5f);
  EXPECT_FALSE(m_pGauge->IsVisible());
}

TEST_F(TargetGaugeTest, RightBarTakesTheColourOfTheOpponentsSide) {
  // The slot is found from officer entry to side to team. Side 1 gets team 2 so that a slot taken
  // from the side number would show.
  m_pState->m_OfficerEntry[kOpponent].m_dwSide = 1;
  m_pState->m_Side[1].m_dwTeam = 2;
  Frame(0.5f);
  EXPECT_EQ(m_pGauge->m_nColourSlot, 2);
  EXPECT_EQ(m_pGauge->m_RightBar.m_dwColor, g_adwHudRingColour[2]);
  EXPECT_EQ(m_pGauge->m_LeftBar.m_dwColor, g_adwHudRingColour[0]) << "the player's bar keeps slot 0";

  // An opponent without an officer entry or a side, or a side out of the table's
  // range, shows slot 3: the first text colour.
  m_pGauge->SetValue(0.5f, 150);
  m_pGauge->Layout();
  EXPECT_EQ(m_pGauge->m_RightBar.m_dwColor, g_adwHudTextColour[0]);
  m_pState->m_OfficerEntry[kOpponent].m_dwSide = 3;
  Frame(0.5f);
  EXPECT_EQ(m_pGauge->m_nColourSlot, 3);
  m_pState->m_OfficerEntry[kOpponent].m_dwSide = 1;
  m_pState->m_Side[1].m_dwTeam = 9;
  Frame(0.5f);
  EXPECT_EQ(m_pGauge->m_nColourSlot, 3);
}

TEST_F(TargetGaugeTest, BarsScrollAndSparksTurnAroundTheMeetingPoint) {
  EXPECT_EQ(m_pGauge->m_Frame.m_Prim.GetBlendIndex(), 6u);
  EXPECT_EQ(m_pGauge->m_LeftBar.m_Prim.GetBlendIndex(), 3u);
  EXPECT_EQ(m_pGauge->m_RightBar.m_Prim.GetBlendIndex(), 3u);
  EXPECT_FLOAT_EQ(m_pGauge->m_FrameOverlay.m_fY0, 430);
  EXPECT_FLOAT_EQ(m_pGauge->m_FrameOverlay.m_fY1, 462);

  Frame(0.5f);  // animation counter 1, meeting offset 256
  // The scroll is 1 - 1 / 10 at counter 1. The texture repeats every 64 pixels, so a bar of 256
  // spans four repeats.
  const float s = 0.9f;
  EXPECT_FLOAT_EQ(m_pGauge->m_LeftBar.m_fU0, s);
  EXPECT_FLOAT_EQ(m_pGauge->m_LeftBar.m_fU1, s + 256.0f / 64);
  EXPECT_FLOAT_EQ(m_pGauge->m_RightBar.m_fU1, s + 256.0f / 64);
  const float cx = 640, cy = 446;
  // The first spark takes 65 frames for a turn, the second 73 and the other way round: at counter
  // 1 they stand at 1/65 and 72/73 of a circle.
  const float t0 = 2 * std::numbers::pi_v<float> / 65;
  // Corners go round the square: top-left, top-right, bottom-right, bottom-left.
  const int aiSlot[4] = {0, 1, 3, 2};
  // The vertices are stored in rows, bottom-left before bottom-right, so the walk round the square
  // swaps the last two slots.
  for (int j = 0; j < 4; ++j) {
    const float t = t0 + static_cast<float>(j) * std::numbers::pi_v<float> / 2;
    EXPECT_NEAR(m_pGauge->m_aSpark[0].m_afPos[2 * aiSlot[j]], cx + 80 * std::sin(t), 1e-3) << j;
    EXPECT_NEAR(m_pGauge->m_aSpark[0].m_afPos[2 * aiSlot[j] + 1], cy + 80 * std::cos(t), 1e-3) << j;
  }
  const float t1 = 72 * 2 * std::numbers::pi_v<float> / 73;
  EXPECT_NEAR(m_pGauge->m_aSpark[1].m_afPos[0], cx + 80 * std::sin(t1), 1e-3);
  EXPECT_FLOAT_EQ(m_pGauge->m_Glow.m_fX0, 576);
  EXPECT_FLOAT_EQ(m_pGauge->m_Glow.m_fY0, 350);
  EXPECT_FLOAT_EQ(m_pGauge->m_Glow.m_fX1, 704);
  EXPECT_FLOAT_EQ(m_pGauge->m_Glow.m_fY1, 542);

  for (int i = 0; i < 9; ++i) Frame(0.5f);  // counter 10: the scroll is back at 1
  EXPECT_FLOAT_EQ(m_pGauge->m_LeftBar.m_fU0, 1.0f);
}

TEST_F(TargetGaugeTest, TwoPlayerGaugesSitInTheirHalves) {
  CHudTargetGauge::Destroy();
  CHudTargetGauge::Create(true);
  CHudTargetGauge* p = GetHudTargetGauge(1);
  ASSERT_NE(p, nullptr);
  p->SetValue(0, kOpponent);
  p->Layout();
  EXPECT_FLOAT_EQ(p->m_Frame.m_fY0, 580);
  EXPECT_FLOAT_EQ(p->m_Frame.m_fY1, 604);
  // Half sizes are three quarters of the one-player ones: 48 and 72 against 64 and 96.
  EXPECT_FLOAT_EQ(p->m_Glow.m_fX0, 392 - 48);
  EXPECT_FLOAT_EQ(p->m_Glow.m_fY0, 592 - 72);
  // Without a step the counter is 0, so the angle is 0 and the first corner lies straight below
  // the centre.
  EXPECT_NEAR(p->m_aSpark[0].m_afPos[1], 592 + 60, 1e-3) << "radius 60";
  EXPECT_FALSE(GetHudTargetGauge(0)->IsVisible()) << "each player's own";
}

TEST_F(TargetGaugeTest, DrawQueuesTheEightPrimitivesAsOneRange) {
  Frame(0.5f);
  m_pGauge->Draw();
  CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_EQ(pQueue->GetRangeCount(), 1);
  // The range points into the gauge and runs to an end address, so the primitives have to stay
  // adjacent members with m_Frame first and m_Glow last.
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, &m_pGauge->m_Frame.m_Prim);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pQueue->GetRanges()[0].pEnd),
            reinterpret_cast<const uint8_t*>(&m_pGauge->m_Glow + 1));
  // Empties the queue while the gauge its range points into still exists.
  pQueue->Flush();
}

}  // namespace

// The level-up banner: a 54-frame flash that a start (re)opens, its band, fly-in, hold
// and fade-out frames, the two-player places, and the one range it queues.
#include "ui/hud/hud_level_up_banner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/ui/hud/hud_fixture.h"
#include "ui/draw/prim_queue.h"

namespace {

// Drives the banner to a chosen counter and checks the sprites it has written. LayOutAt starts the
// flash, steps it and lays it out, and returns the live instance, not a copy, so a later call for
// the same player overwrites the sprites an earlier pointer shows. Create has to come first, and
// the counter must stay below 54, where the flash ends. Positions are in layout units, centred on
// 640 across.
class LevelUpBannerTest : public hud_test::HudTest {
 protected:
  // Starts the flash and lays out counter c (frame steps run before the layout).
  CHudLevelUpBanner* LayOutAt(uint32_t dwPlayer, int32_t c) {
    // The start sets the counter back to 0, so repeated calls in one test do not add up.
    CHudLevelUpBanner::Start(dwPlayer);
    CHudLevelUpBanner* p = GetHudLevelUpBanner(dwPlayer);
    for (int32_t i = 0; i < c; ++i) p->Step();
    p->Layout();
    return p;
  }
  // The copies are scaled about their centre, so centre and half size are checked apart.
  static float CentreX(const CPrimSprt& s) { return (s.m_fX0 + s.m_fX1) / 2; }
  static float HalfW(const CPrimSprt& s) { return (s.m_fX1 - s.m_fX0) / 2; }
  static float HalfH(const CPrimSprt& s) { return (s.m_fY1 - s.m_fY0) / 2; }
};

TEST_F(LevelUpBannerTest, FlashLasts54FramesAndAStartRestartsIt) {
  CHudLevelUpBanner::Create(false);
  CHudLevelUpBanner* p = GetHudLevelUpBanner(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetHudLevelUpBanner(1), nullptr) << "one player, one banner";
  EXPECT_FALSE(p->IsFlashing());

  CHudLevelUpBanner::Start(0);
  // The counter runs from 0 to 53 while the flash is open, which makes 54 frames with the starting
  // one.
  for (int32_t c = 1; c <= 53; ++c) {
    p->Step();
    ASSERT_TRUE(p->IsFlashing()) << c;
    ASSERT_EQ(p->GetCounter(), c);
  }
  p->Step();
  EXPECT_FALSE(p->IsFlashing()) << "the 54th step ends the flash";

  CHudLevelUpBanner::Start(0);
  for (int i = 0; i < 30; ++i) p->Step();
  CHudLevelUpBanner::Start(0);
  EXPECT_TRUE(p->IsFlashing());
  EXPECT_EQ(p->GetCounter(), 0) << "a second level-up starts the flash over";

  p->Reset();
  EXPECT_FALSE(p->IsFlashing());
  CHudLevelUpBanner::Start(1);  // no such instance: nothing happens
  CHudLevelUpBanner::Start(7);
}

TEST_F(LevelUpBannerTest, NoFlashInADemoBattle) {
  CHudLevelUpBanner::Create(false);
  // The flag is set after Create, so a check made at creation alone would not be enough.
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  CHudLevelUpBanner::Start(0);
  EXPECT_FALSE(GetHudLevelUpBanner(0)->IsFlashing());
}

TEST_F(LevelUpBannerTest, BandAndPictureAreSetUpAtReset) {
  CHudLevelUpBanner::Create(false);
  const CHudLevelUpBanner* p = GetHudLevelUpBanner(0);
  EXPECT_EQ(p->m_Band.m_Prim.GetBlendIndex(), 1u) << "additive";
  EXPECT_FLOAT_EQ(p->m_Band.m_fX0, 0);
  EXPECT_FLOAT_EQ(p->m_Band.m_fX1, 1280);
  EXPECT_FLOAT_EQ(p->m_Band.m_fY0, 328);
  EXPECT_FLOAT_EQ(p->m_Band.m_fY1, 392);
  // Red is in the low byte here: 00beffff reaches the device as ffffbe in ARGB order, with the
  // alpha still 0 before a start.
  EXPECT_EQ(p->m_Band.m_dwColor, 0x00beffffu);
  for (const CPrimSprt& copy : p->m_aCopy) {
    EXPECT_FLOAT_EQ(copy.m_fU0, 0.46875f);
    EXPECT_FLOAT_EQ(copy.m_fU1, 0.859375f);
    EXPECT_FLOAT_EQ(copy.m_fV0, 0.7734375f);
    EXPECT_FLOAT_EQ(copy.m_fV1, 0.8203125f);
    EXPECT_EQ(copy.m_dwColor, 0xFFFFFFFFu);
    EXPECT_NE(copy.m_pTexture, nullptr);
  }
}

TEST_F(LevelUpBannerTest, BandAlphaRisesHoldsAndFades) {
  CHudLevelUpBanner::Create(false);
  const struct {
    int32_t c;
    uint32_t dwAlpha;
  } aCases[] = {{0, 0}, {1, 8}, {15, 120}, {16, 128}, {46, 128}, {47, 112}, {53, 16}};
  for (const auto& t : aCases) {
    EXPECT_EQ(Alpha(LayOutAt(0, t.c)->m_Band.m_dwColor), t.dwAlpha) << "counter " << t.c;
  }
}

TEST_F(LevelUpBannerTest, GhostsFlyInFromBothSidesAndMergeIntoThePicture) {
  CHudLevelUpBanner::Create(false);
  const CHudLevelUpBanner* p = LayOutAt(0, 0);
  // The pairs follow 64 (1 - f / 2) cut to whole numbers, with f = 1/3, 2/3 and 1: 53.3, 42.7 and
  // 32.
  const uint32_t adwAlpha[6] = {53, 53, 42, 42, 32, 32};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const CPrimSprt& g = p->m_aCopy[k];
    EXPECT_FALSE(g.m_Prim.IsHidden());
    EXPECT_EQ(Alpha(g.m_dwColor), adwAlpha[k]);
    // Counter 0: no easing yet, full offset and starting scale.
    const float f = static_cast<float>(k / 2 + 1) / 3;
    // Whole-number division puts two ghosts in each pair. The first pair starts 469.3 from the
    // centre at scale 1.83, the third 384 at scale 1.5.
    const float d = 512 - f * 128;
    EXPECT_NEAR(CentreX(g), k % 2 == 0 ? 640 + d : 640 - d, 1e-3) << "odd ghosts come from the left";
    EXPECT_NEAR(HalfW(g), 200 * (2 - f / 2), 1e-3);
    EXPECT_NEAR(HalfH(g), 48 * (2 - f / 2), 1e-3);
    EXPECT_NEAR((g.m_fY0 + g.m_fY1) / 2, 360, 1e-3);
  }
  EXPECT_EQ(Alpha(p->m_aCopy[6].m_dwColor), 0u);
  EXPECT_FLOAT_EQ(p->m_aCopy[6].m_fX0, 440);
  EXPECT_FLOAT_EQ(p->m_aCopy[6].m_fY0, 312);
  EXPECT_FLOAT_EQ(p->m_aCopy[6].m_fX1, 840);
  EXPECT_FLOAT_EQ(p->m_aCopy[6].m_fY1, 408);

  // Half way (e = sin(pi/4)) the ghosts are closer and smaller; the picture fades in
  // from counter 8 in eighths.
  p = LayOutAt(0, 8);
  const float e = std::sin(0.5f * std::numbers::pi_v<float> / 2);
  // Ghost 4 has f = 1. With e = 0.707 its offset falls from 384 to about 112 and its scale from
  // 1.5 to about 1.15.
  EXPECT_NEAR(CentreX(p->m_aCopy[4]), 640 + (512 - 128) * (1 - e), 1e-3);
  EXPECT_NEAR(HalfW(p->m_aCopy[4]), 200 * (1.5f + (1 - 1.5f) * e), 1e-3);
  EXPECT_EQ(Alpha(p->m_aCopy[6].m_dwColor), 0u);
  // The alpha is 255 (c - 8) / 8 cut to a whole number: 31.9 gives 31 at counter 9, and 223.1
  // gives 223 at 15.
  EXPECT_EQ(Alpha(LayOutAt(0, 9)->m_aCopy[6].m_dwColor), 31u);
  EXPECT_EQ(Alpha(LayOutAt(0, 15)->m_aCopy[6].m_dwColor), 223u);

  p = LayOutAt(0, 16);
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(p->m_aCopy[k].m_Prim.IsHidden()) << k;
  EXPECT_EQ(Alpha(p->m_aCopy[6].m_dwColor), 255u);
  EXPECT_FLOAT_EQ(p->m_aCopy[6].m_fX0, 440);
}

TEST_F(LevelUpBannerTest, LastFrameShowsEveryCopySwollenAtAnEighthOfItsAlpha) {
  CHudLevelUpBanner::Create(false);
  const CHudLevelUpBanner* p = LayOutAt(0, 53);
  for (uint32_t k = 1; k <= 7; ++k) {
    SCOPED_TRACE(k);
    const CPrimSprt& c = p->m_aCopy[k - 1];
    const float g = static_cast<float>(k) / 7;
    EXPECT_FALSE(c.m_Prim.IsHidden());
    EXPECT_EQ(Alpha(c.m_dwColor), static_cast<uint32_t>(g * 255 / 8));
    // The fade is 7/8 through at counter 53. Copy 1 is the largest and faintest, at scale 1.59 and
    // alpha 4; copy 7, the picture, has 1.22 and 31.
    const float s = 1 + (0.75f - g / 2) * 0.875f;
    EXPECT_NEAR(HalfW(c), 200 * s, 1e-3);
    EXPECT_NEAR(HalfH(c), 48 * s, 1e-3);
    EXPECT_NEAR(CentreX(c), 640, 1e-3);
  }
}

TEST_F(LevelUpBannerTest, TwoPlayersEachFlashInTheirOwnHalf) {
  CHudLevelUpBanner::Create(true);
  ASSERT_NE(GetHudLevelUpBanner(1), nullptr);
  const CHudLevelUpBanner* p = LayOutAt(1, 20);
  // This must be checked before the LayOutAt call for player 0 below, which starts that player's
  // flash.
  EXPECT_FALSE(GetHudLevelUpBanner(0)->IsFlashing()) << "only the player who rose";
  EXPECT_FLOAT_EQ(p->m_Band.m_fY0, 498);
  EXPECT_FLOAT_EQ(p->m_Band.m_fY1, 546);
  EXPECT_FLOAT_EQ(p->m_aCopy[6].m_fX0, 490);
  EXPECT_FLOAT_EQ(p->m_aCopy[6].m_fX1, 790);
  EXPECT_FLOAT_EQ(p->m_aCopy[6].m_fY0, 486);
  EXPECT_FLOAT_EQ(p->m_aCopy[6].m_fY1, 558);
  p = LayOutAt(0, 0);
  // Sizes and offsets are three quarters of the one-player ones: 512 - 128 f becomes 384 - 96 f,
  // so the first ghost stands at 992.
  EXPECT_NEAR(CentreX(p->m_aCopy[0]), 640 + 384 - 96.0f / 3, 1e-3);
}

TEST_F(LevelUpBannerTest, DrawQueuesTheEightSpritesOnlyWhileFlashing) {
  CHudLevelUpBanner::Create(false);
  CHudLevelUpBanner* p = GetHudLevelUpBanner(0);
  CPrimQueue* pQueue = GetPrimQueue();
  p->Draw();
  EXPECT_EQ(pQueue->GetRangeCount(), 0);
  LayOutAt(0, 3);
  p->Draw();
  ASSERT_EQ(pQueue->GetRangeCount(), 1);
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, &p->m_Band.m_Prim);
  // The end lies one past the seventh copy, so the band and the copies must stay adjacent, band
  // first.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pQueue->GetRanges()[0].pEnd),
            reinterpret_cast<const uint8_t*>(&p->m_aCopy[7]));
  // The range points into the banner's own sprites, so the queue is emptied before TearDown
  // destroys them.
  pQueue->Flush();
}

}  // namespace

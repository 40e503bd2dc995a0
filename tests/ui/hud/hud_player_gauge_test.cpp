// The player's status gauges: the life bar and its damage trail, the gauge bar's full
// flash, the level orb's segments and scrolling level 3, the timed-effect icons, the
// stocks, the mends for values that are not finite, and the two layouts as drawn.
#include "ui/hud/hud_player_gauge.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/ui/hud/hud_player_fixture.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

// Drives a gauge by hand, one frame at a time, and checks its integer state along with the
// corners, colours and texture coordinates of its primitives. A test creates the gauge, fills in
// the player state and runs frames: Update takes the state in and steps the counters, then Prepare
// turns the result into primitives. The state is held by reference, so a write between two frames
// reaches the gauge at the next one. The layout test goes further, through Draw and the primitive
// queue to the device's call log. The gauge outlasts the test body, so the teardown releases it
// before the base fixture goes.
class PlayerGaugeTest : public hud_test::HudPlayerTest {
 protected:
  void TearDown() override {
    CHudPlayerGauge::Release();
    HudPlayerTest::TearDown();
  }

  // Create sets up the layout for one or two players, and the lookup then picks the gauge of
  // dwPlayer, so a test of the second player passes true and 1.
  CHudPlayerGauge& Make(bool bTwoPlayers, uint32_t dwPlayer = 0) {
    CHudPlayerGauge::Create(bTwoPlayers);
    CHudPlayerGauge* p = GetHudPlayerGauge(dwPlayer);
    EXPECT_NE(p, nullptr);
    return *p;
  }

  // A healthy player: full life, an empty gauge, level 0, three stock slots.
  S_HUD_PLAYER_STATE& Healthy(uint32_t dwPlayer = 0) {
    S_HUD_PLAYER_STATE& s = Player(dwPlayer);
    // The whole state is replaced, not patched, so a table loop that calls this for each case
    // carries nothing over from the case before.
    s = S_HUD_PLAYER_STATE{};
    s.m_fLifeMax = s.m_fLife = 1000.0f;
    s.m_fGaugeMax = 300.0f;
    s.m_nStockSlots = 3;
    return s;
  }

  // The order matters: Update has to move the values and counters first, or Prepare would lay out
  // the frame before.
  static void Frame(CHudPlayerGauge& g) {
    g.Update();
    g.Prepare();
  }

  // Corners are x, y pairs, so this is the top edge, second corner less first. The slant moves the
  // whole lower edge sideways, so the top edge alone gives the bar's length.
  static float QuadLength(const CPrimQuad& q) { return q.m_afPos[2] - q.m_afPos[0]; }
};

TEST_F(PlayerGaugeTest, AHeavyHitLeavesATrailThatShrinksTwoAFrame) {
  CHudPlayerGauge& g = Make(false);
  S_HUD_PLAYER_STATE& s = Healthy();
  // This frame makes 1000 the known life. Rising to it from the set-up state leaves no trail, so
  // the later trail comes from the hit alone.
  Frame(g);
  EXPECT_EQ(g.m_nTrail, 0);
  s.m_fLife = 700.0f;
  Frame(g);
  // 300 units of life, less this frame's 2.
  EXPECT_EQ(g.m_nTrail, 298);
  // The trail bar starts where the life bar does and covers life plus trail, at 0.65 units a
  // point: 998 points give 648.7, of which the life bar hides the first 455.
  EXPECT_NEAR(QuadLength(g.m_TrailBar), (700.0f + 298.0f) * 0.65f, 1e-3f);
  EXPECT_NEAR(QuadLength(g.m_LifeBar), 700.0f * 0.65f, 1e-3f);
  // Counting starts at 1 because the hit's own frame already took 2. The remaining 298 need 149
  // more frames, 150 in all. The limit of 1000 ends the loop if the trail stops shrinking.
  int32_t nFrames = 1;
  while (g.m_nTrail > 0 && nFrames < 1000) Frame(g), ++nFrames;
  EXPECT_EQ(nFrames, 150);
}

TEST_F(PlayerGaugeTest, TheLifeBarByLife) {
  CHudPlayerGauge& g = Make(false);
  // The rows sit on both sides of each change with a maximum of 1000: the colour turns at 200 and
  // again at 100. A life of 1 is drawn 1 unit long although 1 x 0.65 would be less, while 0.9
  // counts as no life and hides the bar, as NaN does.
  struct {
    float fLife;
    bool bShown;
    float fLength;
    uint32_t dwColour;
  } const kCases[] = {
      {1000.0f, true, 650.0f, ui_prim::Rgba(64, 228, 204, 255)},
      {201.0f, true, 201.0f * 0.65f, ui_prim::Rgba(64, 228, 204, 255)},
      {200.0f, true, 130.0f, ui_prim::Rgba(240, 224, 112, 255)},
      {101.0f, true, 101.0f * 0.65f, ui_prim::Rgba(240, 224, 112, 255)},
      {100.0f, true, 65.0f, ui_prim::Rgba(255, 84, 84, 255)},
      {1.0f, true, 1.0f, ui_prim::Rgba(255, 84, 84, 255)},
      {0.9f, false, 0.0f, 0},
      {0.0f, false, 0.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), false, 0.0f, 0},
  };
  for (const auto& c : kCases) {
    Healthy().m_fLife = c.fLife;
    Frame(g);
    EXPECT_EQ(!g.m_LifeBar.m_Prim.IsHidden(), c.bShown) << c.fLife;
    // A hidden bar has no length or colour worth checking, so the zeros in those rows are not
    // read.
    if (!c.bShown) continue;
    EXPECT_NEAR(QuadLength(g.m_LifeBar), c.fLength, 1e-3f) << c.fLife;
    EXPECT_EQ(g.m_LifeBar.m_adwColor[0], c.dwColour) << c.fLife;
    // Slanted by the plate's 13 units, from the plate's corner + (1, 8).
    EXPECT_FLOAT_EQ(g.m_LifeBar.m_afPos[0], 279.0f);
    EXPECT_FLOAT_EQ(g.m_LifeBar.m_afPos[1], 633.0f);
    // The third corner is the lower left one. It lies 13 to the left and 13 below the first, so
    // the bar's ends slope at 45 degrees.
    EXPECT_FLOAT_EQ(g.m_LifeBar.m_afPos[4], 266.0f);
    EXPECT_FLOAT_EQ(g.m_LifeBar.m_afPos[5], 646.0f);
  }
}

TEST_F(PlayerGaugeTest, TheOrbFillsItsLevelsSegment) {
  CHudPlayerGauge& g = Make(false);
  // Segments follow one another along one running value: level 0 covers 0 to 100, level 1 100 to
  // 400, level 2 400 to 950, and level 3 has 51 from 950. So 250 at level 1 fills 250 - 100 = 150
  // of 300. A value outside the level's segment is clamped, 300 at level 2 to 0 and 2000 to 550,
  // and level 9 is treated as level 3. k is the fill in tenths, where 100 of 550 gives 2.
  struct {
    int32_t nLevel;
    float fValue;
    int32_t nSize, nFill, k;
  } const kCases[] = {
      {0, 0.0f, 100, 0, 0},    {0, 50.0f, 100, 50, 5},  {0, 100.0f, 100, 100, 10}, {1, 250.0f, 300, 150, 5},
      {2, 500.0f, 550, 100, 2}, {2, 300.0f, 550, 0, 0}, {2, 2000.0f, 550, 550, 10}, {9, 990.0f, 51, 40, 8},
  };
  for (const auto& c : kCases) {
    S_HUD_PLAYER_STATE& s = Healthy();
    s.m_nLevel = c.nLevel;
    s.m_fLevelGauge = c.fValue;
    Frame(g);
    EXPECT_EQ(g.m_nSegmentSize, c.nSize) << c.nLevel << " " << c.fValue;
    EXPECT_EQ(g.m_nSegmentFill, c.nFill) << c.nLevel << " " << c.fValue;
    // At level 3 the fill no longer grows by tenths, so only its size and fill numbers are checked
    // here and that row's k goes unused.
    if (g.m_nLevel >= 3) continue;
    const CPrimSprt& fill = g.m_aPanel[CHudPlayerGauge::kOrbFill];
    EXPECT_FLOAT_EQ(fill.m_fY1, 599.0f);
    // The bottom edge stays at 599 and the top climbs 10 units a tenth over a base of 2, so an
    // empty segment still shows 2 units and a full one 102.
    EXPECT_FLOAT_EQ(fill.m_fY1 - fill.m_fY0, 10.0f * static_cast<float>(c.k) + 2.0f) << c.nLevel << " " << c.fValue;
    EXPECT_FLOAT_EQ(fill.m_fX0, 102.0f);
    EXPECT_FLOAT_EQ(fill.m_fX1, 222.0f);
  }
}

// Index 4 is the fifth effect. While it runs the gauge shows level 3 with a full segment, whatever
// the state's own level and level gauge say; here they are 1 and 0.
TEST_F(PlayerGaugeTest, TheFifthTimedEffectShowsLevelThreeFullAndScrolling) {
  CHudPlayerGauge& g = Make(false);
  S_HUD_PLAYER_STATE& s = Healthy();
  s.m_nLevel = 1;
  s.m_afEffectDuration[4] = 600.0f;
  s.m_afEffectRemaining[4] = 600.0f;
  for (int i = 0; i < 7; ++i) Frame(g);
  EXPECT_EQ(g.m_nLevel, 3);
  EXPECT_EQ(g.m_nSegmentSize, 51);
  EXPECT_EQ(g.m_nSegmentFill, 51);
  EXPECT_EQ(g.m_nLevel3Counter, 7);
  const CPrimSprt& fill = g.m_aPanel[CHudPlayerGauge::kOrbFill];
  // The scroll takes 50 frames. After 7 the texture window has moved by 0.14, back in u and
  // forward in v, and still spans one whole texture each way.
  const float f = 7.0f / 50.0f;
  EXPECT_FLOAT_EQ(fill.m_fU0, 1.0f - f);
  EXPECT_FLOAT_EQ(fill.m_fV0, f);
  EXPECT_FLOAT_EQ(fill.m_fU1, 2.0f - f);
  EXPECT_FLOAT_EQ(fill.m_fV1, 1.0f + f);
  EXPECT_FLOAT_EQ(fill.m_fY0, 495.0f);
  EXPECT_EQ(fill.m_dwColor, ui_prim::kWhite);
  // The level rose from 1 at the first frame: the flash was set to 12 and has lost one
  // a frame since, so t = 7 / 12.
  EXPECT_EQ(g.m_nLevelUpFlash, 5);
  const CPrimSprt& flash = g.m_aPanel[CHudPlayerGauge::kLevelUpFlash];
  EXPECT_FALSE(flash.m_Prim.IsHidden());
  // The flash grows as it fades: at 7 / 12 its width is 192 x 7 / 12 = 112, and its alpha is 255 x
  // 5 / 12 = 106.25, cut to 106.
  EXPECT_FLOAT_EQ(flash.m_fX1 - flash.m_fX0, 2.0f * 96.0f * 7.0f / 12.0f);
  EXPECT_EQ(flash.m_dwColor >> 24, 106u);
  // Fifty frames are one full scroll, so the counter comes round to 7 again, while the 12 frames
  // of the flash are long over and it is hidden.
  for (int i = 0; i < 50; ++i) Frame(g);
  EXPECT_EQ(g.m_nLevel3Counter, 7);  // modulo 50
  EXPECT_TRUE(flash.m_Prim.IsHidden());
}

TEST_F(PlayerGaugeTest, TheFullGaugeFlashesTowardsPink) {
  // The colour goes to pink in six steps and back in six. Step 3 is halfway, so red is (216 + 255)
  // / 2 = 235.5, cut to 235, and step 9 mirrors it. Step 11 is one sixth of the way, which gives
  // red 222.
  struct {
    int32_t c;
    uint32_t dwColour;
  } const kCases[] = {
      {0, ui_prim::Rgba(216, 232, 120, 255)}, {3, ui_prim::Rgba(235, 157, 154, 255)},
      {6, ui_prim::Rgba(255, 82, 188, 255)},  {9, ui_prim::Rgba(235, 157, 154, 255)},
      {11, ui_prim::Rgba(222, 207, 131, 255)},
  };
  for (const auto& k : kCases) EXPECT_EQ(CHudPlayerGauge::GaugeColour(k.c), k.dwColour) << k.c;
  CHudPlayerGauge& g = Make(false);
  S_HUD_PLAYER_STATE& s = Healthy();
  s.m_fGauge = 300.0f;
  for (int i = 0; i < 3; ++i) Frame(g);
  EXPECT_EQ(g.m_nFullCounter, 3);
  EXPECT_EQ(g.m_GaugeBar.m_adwColor[0], CHudPlayerGauge::GaugeColour(3));
  EXPECT_NEAR(QuadLength(g.m_GaugeBar), 300.0f * 0.65f, 1e-3f);
  // Nine more frames make twelve, and the counter wraps to 0.
  for (int i = 0; i < 9; ++i) Frame(g);
  EXPECT_EQ(g.m_nFullCounter, 0);
  // One point short of full, the counter stays at 0 where a full gauge would have moved on to 1.
  s.m_fGauge = 299.0f;
  Frame(g);
  EXPECT_EQ(g.m_nFullCounter, 0);
}

TEST_F(PlayerGaugeTest, EffectIconsPulseWithTheirCounters) {
  CHudPlayerGauge& g = Make(false);
  S_HUD_PLAYER_STATE& s = Healthy();
  s.m_afEffectDuration[1] = 400.0f;
  s.m_afEffectRemaining[1] = 400.0f;
  Frame(g);
  // Effect 0 has no duration, so its icon and glow are hidden, but the back plate of its place is
  // drawn all the same.
  EXPECT_TRUE(g.m_aEffectIcon[0].m_Prim.IsHidden());
  EXPECT_TRUE(g.m_aEffectGlow[0].m_Prim.IsHidden());
  EXPECT_FALSE(g.m_aEffectBack[0].m_Prim.IsHidden());
  EXPECT_FALSE(g.m_aEffectIcon[1].m_Prim.IsHidden());
  // The pulse lasts 40 counts. The glow falls by 8 a count from 224 to 64 at count 20 and climbs
  // again: 224 - 19 x 8 = 72. The icon runs 32 brighter, held to 255 at count 0, where the sum
  // would be 256.
  struct {
    int32_t c;
    uint32_t dwGlow, dwIcon;
  } const kCases[] = {{0, 224, 255}, {19, 72, 104}, {20, 64, 96}, {39, 216, 248}};
  for (const auto& k : kCases) {
    // The counter is set by hand and only the effects are prepared, since a whole frame would step
    // the counter before its alpha could be read.
    g.m_anEffectCounter[1] = k.c;
    g.PrepareEffects();
    EXPECT_EQ(g.m_aEffectGlow[1].m_dwColor >> 24, k.dwGlow) << k.c;
    EXPECT_EQ(g.m_aEffectIcon[1].m_dwColor >> 24, k.dwIcon) << k.c;
  }
  // A quarter left: three steps a frame.
  g.m_anEffectCounter[1] = 0;
  // 99 is just under a quarter of 400, which is what switches to the faster step.
  s.m_afEffectRemaining[1] = 99.0f;
  Frame(g);
  EXPECT_EQ(g.m_anEffectCounter[1], 3);
  // A zero duration ends the effect even though 99 is still left as remaining time: the counter
  // goes back to 0 and the icon is hidden.
  s.m_afEffectDuration[1] = 0.0f;
  Frame(g);
  EXPECT_EQ(g.m_anEffectCounter[1], 0);
  EXPECT_TRUE(g.m_aEffectIcon[1].m_Prim.IsHidden());
}

TEST_F(PlayerGaugeTest, StocksShowFilledAnimatedEmptyOrNothing) {
  CHudPlayerGauge& g = Make(false);
  // Tells which atlas entry a sprite shows by comparing its texture corners with those worked out
  // from the entry.
  auto isEntry = [](const CPrimSprt& s, uint32_t dwEntry) {
    float afRect[4];
    GetAtlasEntryUV(g_UiAtlas[dwEntry], afRect);
    return s.m_fU0 == afRect[0] && s.m_fV0 == afRect[1] && s.m_fU1 == afRect[2];
  };
  S_HUD_PLAYER_STATE& s = Healthy();
  s.m_nStocks = 0;
  Frame(g);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(g.m_aStock[i].m_Prim.IsHidden()) << i;
    EXPECT_TRUE(isEntry(g.m_aStock[i], 103)) << i;
    EXPECT_FLOAT_EQ(g.m_aStock[i].m_fX1 - g.m_aStock[i].m_fX0, 16.0f);
  }
  // With two slots and two stocks, slot 0 shows the plain filled picture, slot 1, the last stock
  // held, the animated one, and slot 2 nothing. Five frames at two steps bring the counter to 10.
  s.m_nStockSlots = 2;
  s.m_nStocks = 2;
  s.m_fSpecialDuration = 100.0f;
  s.m_fSpecialRemaining = 20.0f;  // under a quarter: two steps a frame
  for (int i = 0; i < 5; ++i) Frame(g);
  EXPECT_EQ(g.m_nStockCounter, 10);
  EXPECT_TRUE(isEntry(g.m_aStock[0], 67));
  EXPECT_FLOAT_EQ(g.m_aStock[0].m_fX0, 427.0f - 24.0f);
  float afOrigin[2], afSize[2];
  // Each cell of the 8 by 2 sheet lasts four counts, so the integer division 10 / 4 picks cell 2.
  GetAtlasCellUV(g_UiAtlas[68], afOrigin, afSize, 8, 2, 10 / 4);
  EXPECT_FLOAT_EQ(g.m_aStock[1].m_fU0, afOrigin[0]);
  // The slots are 32 apart, at 427 and 459. The animated picture is 64 wide against 48 for the
  // plain one, hence 32 off its centre instead of 24.
  EXPECT_FLOAT_EQ(g.m_aStock[1].m_fX0, 459.0f - 32.0f);
  EXPECT_TRUE(g.m_aStock[2].m_Prim.IsHidden());
}

TEST_F(PlayerGaugeTest, ValuesThatAreNotFiniteCountAsZero) {
  CHudPlayerGauge& g = Make(false);
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  S_HUD_PLAYER_STATE& s = Healthy();
  s.m_fLifeMax = kNaN;
  s.m_fLife = kInf;
  s.m_fGaugeMax = -kInf;
  s.m_fGauge = kNaN;
  s.m_fLevelGauge = kNaN;
  s.m_afEffectDuration[0] = kInf;
  s.m_afEffectRemaining[0] = kNaN;
  Frame(g);
  // The maxima end at 1, not 0, whether they came in as NaN or as minus infinity. The other values
  // become 0, and so does an infinite effect duration, which leaves that effect idle.
  EXPECT_EQ(g.m_nLifeMax, 1);
  EXPECT_EQ(g.m_nLife, 0);
  EXPECT_EQ(g.m_nGaugeMax, 1);
  EXPECT_EQ(g.m_nGauge, 0);
  EXPECT_EQ(g.m_nSegmentFill, 0);
  EXPECT_EQ(g.m_anEffectDuration[0], 0);
}

TEST_F(PlayerGaugeTest, WithoutAPlayerActorTheSetUpStateStays) {
  CHudPlayerGauge& g = Make(false);
  // Healthy is not called, so no player has been put in place for Update to read, and the checks
  // below see what Create left.
  Frame(g);
  EXPECT_EQ(g.m_nLifeMax, 1);
  EXPECT_EQ(g.m_nStocksHeld, 3);
  EXPECT_TRUE(g.m_LifeBar.m_Prim.IsHidden());
}

// What the device draws for one range of the gauge: the blend states as sent and one
// line a quad (corners in pixels, the first corner's colour). Hidden pieces draw nothing,
// and nor does the portrait: no character picture is loaded here.
constexpr const char* kOnePlayerSnapshot =
    "145.0,857.5 865.0,857.5 145.0,1073.5 865.0,1073.5 ffffffff\n"
    "152.5,742.0 332.5,742.0 152.5,898.0 332.5,898.0 ff404040\n"
    "colorwrite 8\n"
    "destblend 1\n"
    "152.5,742.0 332.5,742.0 152.5,898.0 332.5,898.0 ffffffff\n"
    "colorwrite 15\n"
    "srcblend 7\n"
    "destblend 8\n"
    "152.5,820.0 332.5,820.0 152.5,898.0 332.5,898.0 ffcd9f30\n"
    "srcblend 5\n"
    "destblend 6\n"
    "152.5,742.0 332.5,742.0 152.5,898.0 332.5,898.0 ffffffff\n"
    "152.5,712.0 248.5,712.0 152.5,808.0 248.5,808.0 ffffffff\n"
    "destblend 2\n"
    "188.5,748.0 212.5,748.0 188.5,772.0 212.5,772.0 e9ffffbe\n"
    "destblend 6\n"
    "176.5,736.0 224.5,736.0 176.5,784.0 224.5,784.0 ffffffff\n"
    "380.5,937.0 416.5,937.0 380.5,985.0 416.5,985.0 ffffffff\n"
    "416.5,937.0 1373.5,937.0 416.5,985.0 1373.5,985.0 ffffffff\n"
    "1373.5,937.0 1409.5,937.0 1373.5,985.0 1409.5,985.0 ffffffff\n"
    "346.0,973.0 382.0,973.0 346.0,1009.0 382.0,1009.0 ffffffff\n"
    "382.0,973.0 668.5,973.0 382.0,1009.0 668.5,1009.0 ffffffff\n"
    "668.5,973.0 704.5,973.0 668.5,1009.0 704.5,1009.0 ffffffff\n"
    "418.0,949.0 1042.0,949.0 398.5,968.5 1022.5,968.5 a070146c\n"
    "418.0,949.0 1042.0,949.0 398.5,968.5 1022.5,968.5 ff40e4cc\n"
    "383.5,985.0 529.8,985.0 376.0,992.5 522.2,992.5 ffd8e878\n"
    "455.5,896.5 503.5,896.5 455.5,944.5 503.5,944.5 ffffffff\n"
    "476.5,875.5 524.5,875.5 476.5,923.5 524.5,923.5 ffffffff\n"
    "497.5,896.5 545.5,896.5 497.5,944.5 545.5,944.5 ffffffff\n"
    "518.5,875.5 566.5,875.5 518.5,923.5 566.5,923.5 ffffffff\n"
    "539.5,896.5 587.5,896.5 539.5,944.5 587.5,944.5 ffffffff\n"
    "497.5,896.5 545.5,896.5 497.5,944.5 545.5,944.5 f8ffffff\n"
    "destblend 2\n"
    "485.5,884.5 557.5,884.5 485.5,956.5 557.5,956.5 d8ffffff\n"
    "destblend 6\n"
    "604.0,875.5 676.0,875.5 604.0,947.5 676.0,947.5 ffffffff\n"
    "676.0,899.5 700.0,899.5 676.0,923.5 700.0,923.5 ffffffff\n"
    "724.0,899.5 748.0,899.5 724.0,923.5 748.0,923.5 ffffffff\n";
// The same state in the smaller layout. Life and gauge are drawn at 0.5 units a point instead of
// 0.65, so at 1.5 pixels a unit 640 life is 480 pixels here against 624 above. The large first
// quad of the one-player list has no counterpart.
constexpr const char* kTwoPlayerSnapshot =
    "158.5,878.5 293.5,878.5 158.5,995.5 293.5,995.5 ff404040\n"
    "colorwrite 8\n"
    "destblend 1\n"
    "158.5,878.5 293.5,878.5 158.5,995.5 293.5,995.5 ffffffff\n"
    "colorwrite 15\n"
    "srcblend 7\n"
    "destblend 8\n"
    "158.5,937.0 293.5,937.0 158.5,995.5 293.5,995.5 ffcd9f30\n"
    "srcblend 5\n"
    "destblend 6\n"
    "158.5,878.5 293.5,878.5 158.5,995.5 293.5,995.5 ffffffff\n"
    "158.5,856.0 230.5,856.0 158.5,928.0 230.5,928.0 ffffffff\n"
    "destblend 2\n"
    "185.5,883.0 203.5,883.0 185.5,901.0 203.5,901.0 e9ffffbe\n"
    "destblend 6\n"
    "176.5,874.0 212.5,874.0 176.5,910.0 212.5,910.0 ffffffff\n"
    "191.5,947.5 227.5,947.5 191.5,983.5 227.5,983.5 ffffffff\n"
    "227.5,947.5 968.5,947.5 227.5,983.5 968.5,983.5 ffffffff\n"
    "968.5,947.5 1004.5,947.5 968.5,983.5 1004.5,983.5 ffffffff\n"
    "169.0,971.5 205.0,971.5 169.0,1007.5 205.0,1007.5 ffffffff\n"
    "205.0,971.5 427.0,971.5 205.0,1007.5 427.0,1007.5 ffffffff\n"
    "427.0,971.5 463.0,971.5 427.0,1007.5 463.0,1007.5 ffffffff\n"
    "229.0,959.5 709.0,959.5 218.5,970.0 698.5,970.0 a070146c\n"
    "229.0,959.5 709.0,959.5 218.5,970.0 698.5,970.0 ff40e4cc\n"
    "206.5,983.5 319.0,983.5 202.0,988.0 314.5,988.0 ffd8e878\n"
    "257.5,916.0 293.5,916.0 257.5,952.0 293.5,952.0 ffffffff\n"
    "273.2,900.2 309.2,900.2 273.2,936.2 309.2,936.2 ffffffff\n"
    "289.0,916.0 325.0,916.0 289.0,952.0 325.0,952.0 ffffffff\n"
    "304.8,900.2 340.8,900.2 304.8,936.2 340.8,936.2 ffffffff\n"
    "320.5,916.0 356.5,916.0 320.5,952.0 356.5,952.0 ffffffff\n"
    "289.0,916.0 325.0,916.0 289.0,952.0 325.0,952.0 f8ffffff\n"
    "destblend 2\n"
    "280.0,907.0 334.0,907.0 280.0,961.0 334.0,961.0 d8ffffff\n"
    "destblend 6\n"
    "361.0,898.0 415.0,898.0 361.0,952.0 415.0,952.0 ffffffff\n"
    "415.0,916.0 433.0,916.0 415.0,934.0 433.0,934.0 ffffffff\n"
    "451.0,916.0 469.0,916.0 451.0,934.0 469.0,934.0 ffffffff\n";

TEST_F(PlayerGaugeTest, OneAndTwoPlayerLayoutsAsDrawn) {
  auto drawn = [&](CHudPlayerGauge& g) {
    Frame(g);
    // Queue and log are emptied after the frame and before Draw, so the snapshot holds only what
    // this one Draw sends.
    GetPrimQueue()->Reset();
    Log().Clear();
    g.Draw();
    EXPECT_EQ(GetPrimQueue()->GetRangeCount(), 1);
    GetPrimQueue()->Flush();
    return DrawSnapshot();
  };
  S_HUD_PLAYER_STATE& s = Healthy();
  s.m_fLife = 640.0f;
  s.m_fGauge = 150.0f;
  // Level 1 is a rise from the set-up level, so the flash is in both lists after one step: 192 /
  // 12 = 16 units, or 24 pixels, wide with alpha e9.
  s.m_nLevel = 1;
  s.m_fLevelGauge = 250.0f;
  s.m_afEffectDuration[2] = 100.0f;
  s.m_afEffectRemaining[2] = 100.0f;
  s.m_nStocks = 1;
  const std::string one = drawn(Make(false));
  // The one-player gauge goes first, so the second snapshot is also taken on the first frame of a
  // new gauge, with its counters and flash at the same step.
  CHudPlayerGauge::Release();
  Healthy(1) = s;
  const std::string two = drawn(Make(true, 1));
  EXPECT_EQ(one, kOnePlayerSnapshot) << one;
  EXPECT_EQ(two, kTwoPlayerSnapshot) << two;
}

}  // namespace

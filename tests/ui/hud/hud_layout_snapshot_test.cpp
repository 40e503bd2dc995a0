// What the HUD elements of this folder draw in one frame of a one-player and a
// two-player battle and of the demo battle: the device's record of the queue's flush,
// every quad's corners in pixels (a 1920 x 1080 picture, 1.5 pixels a layout unit,
// moved half a pixel up and left) with its colour, and the blend and colour-write states as they are sent.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/hud/hud_fixture.h"
#include "ui/draw/prim_queue.h"

namespace {

// Side bars (mask, segments 234 : 134 : 0, overlay), the clock "05'00\"00" in red with
// its ten blank pad glyphs, the gauge at 500 against side 1 (frame mask, bars, overlay,
// two sparks, glow), and the banner's band (additive) and picture at counter 20.
constexpr const char* kOnePlayer = R"(colorwrite 8
destblend 1
1391.5,80.5 1427.5,80.5 1391.5,116.5 1427.5,116.5 ffffffff
1427.5,80.5 1739.5,80.5 1427.5,116.5 1739.5,116.5 ffffffff
1739.5,80.5 1775.5,80.5 1739.5,116.5 1775.5,116.5 ffffffff
colorwrite 15
srcblend 7
destblend 8
1415.5,94.0 1629.2,94.0 1415.5,101.5 1629.2,101.5 ff5eded3
1629.2,94.0 1751.5,94.0 1629.2,101.5 1751.5,101.5 ffd24141
1751.5,94.0 1751.5,94.0 1751.5,101.5 1751.5,101.5 ffffa03c
srcblend 5
destblend 6
1391.5,80.5 1427.5,80.5 1391.5,116.5 1427.5,116.5 ffffffff
1427.5,80.5 1739.5,80.5 1427.5,116.5 1739.5,116.5 ffffffff
1739.5,80.5 1775.5,80.5 1739.5,116.5 1775.5,116.5 ffffffff
1475.5,511.0 1502.5,511.0 1475.5,556.0 1502.5,556.0 ffff5070
1502.5,511.0 1529.5,511.0 1502.5,556.0 1529.5,556.0 ffff5070
1529.5,511.0 1556.5,511.0 1529.5,556.0 1556.5,556.0 ffff5070
1556.5,511.0 1583.5,511.0 1556.5,556.0 1583.5,556.0 ffff5070
1583.5,511.0 1610.5,511.0 1583.5,556.0 1610.5,556.0 ffff5070
1610.5,511.0 1637.5,511.0 1610.5,556.0 1637.5,556.0 ffff5070
1637.5,511.0 1664.5,511.0 1637.5,556.0 1664.5,556.0 ffff5070
1664.5,511.0 1691.5,511.0 1664.5,556.0 1691.5,556.0 ffff5070
1691.5,511.0 1718.5,511.0 1691.5,556.0 1718.5,556.0 ffff5070
1691.5,511.0 1718.5,511.0 1691.5,556.0 1718.5,556.0 ffff5070
1691.5,511.0 1718.5,511.0 1691.5,556.0 1718.5,556.0 ffff5070
1691.5,511.0 1718.5,511.0 1691.5,556.0 1718.5,556.0 ffff5070
1691.5,511.0 1718.5,511.0 1691.5,556.0 1718.5,556.0 ffff5070
1691.5,511.0 1718.5,511.0 1691.5,556.0 1718.5,556.0 ffff5070
1691.5,511.0 1718.5,511.0 1691.5,556.0 1718.5,556.0 ffff5070
1691.5,511.0 1718.5,511.0 1691.5,556.0 1718.5,556.0 ffff5070
1691.5,511.0 1718.5,511.0 1691.5,556.0 1718.5,556.0 ffff5070
1691.5,511.0 1718.5,511.0 1691.5,556.0 1718.5,556.0 ffff5070
colorwrite 8
destblend 1
575.5,644.5 1343.5,644.5 575.5,692.5 1343.5,692.5 ffffffff
colorwrite 15
srcblend 7
destblend 8
575.5,644.5 959.5,644.5 575.5,692.5 959.5,692.5 ff5eded3
1343.5,644.5 959.5,644.5 1343.5,692.5 959.5,692.5 ffd24141
srcblend 5
destblend 6
575.5,644.5 1343.5,644.5 575.5,692.5 1343.5,692.5 ffffffff
971.1,787.9 1078.9,656.9 840.1,680.1 947.9,549.1 ffffffff
949.2,788.1 1079.1,678.8 839.9,658.2 969.8,548.9 ffffffff
863.5,524.5 1055.5,524.5 863.5,812.5 1055.5,812.5 ffffffff
destblend 2
-0.5,491.5 1919.5,491.5 -0.5,587.5 1919.5,587.5 80ffffbe
destblend 6
659.5,467.5 1259.5,467.5 659.5,611.5 1259.5,611.5 ffffffff
)";

// The same for both players, player 1 324 units lower, at the two-player sizes.
constexpr const char* kTwoPlayers = R"(colorwrite 8
destblend 1
1506.7,80.5 1542.7,80.5 1506.7,116.5 1542.7,116.5 ffffffff
1542.7,80.5 1739.5,80.5 1542.7,116.5 1739.5,116.5 ffffffff
1739.5,80.5 1775.5,80.5 1739.5,116.5 1775.5,116.5 ffffffff
colorwrite 15
srcblend 7
destblend 8
1530.7,94.0 1671.1,94.0 1530.7,101.5 1671.1,101.5 ff5eded3
1671.1,94.0 1751.5,94.0 1671.1,101.5 1751.5,101.5 ffd24141
1751.5,94.0 1751.5,94.0 1751.5,101.5 1751.5,101.5 ffffa03c
srcblend 5
destblend 6
1506.7,80.5 1542.7,80.5 1506.7,116.5 1542.7,116.5 ffffffff
1542.7,80.5 1739.5,80.5 1542.7,116.5 1739.5,116.5 ffffffff
1739.5,80.5 1775.5,80.5 1739.5,116.5 1775.5,116.5 ffffffff
1545.1,391.0 1569.1,391.0 1545.1,431.5 1569.1,431.5 ffff5070
1569.1,391.0 1593.1,391.0 1569.1,431.5 1593.1,431.5 ffff5070
1593.1,391.0 1617.1,391.0 1593.1,431.5 1617.1,431.5 ffff5070
1617.1,391.0 1641.1,391.0 1617.1,431.5 1641.1,431.5 ffff5070
1641.1,391.0 1665.1,391.0 1641.1,431.5 1665.1,431.5 ffff5070
1665.1,391.0 1689.1,391.0 1665.1,431.5 1689.1,431.5 ffff5070
1689.1,391.0 1713.1,391.0 1689.1,431.5 1713.1,431.5 ffff5070
1713.1,391.0 1737.1,391.0 1713.1,431.5 1737.1,431.5 ffff5070
1737.1,391.0 1761.1,391.0 1737.1,431.5 1761.1,431.5 ffff5070
1737.1,391.0 1761.1,391.0 1737.1,431.5 1761.1,431.5 ffff5070
1737.1,391.0 1761.1,391.0 1737.1,431.5 1761.1,431.5 ffff5070
1737.1,391.0 1761.1,391.0 1737.1,431.5 1761.1,431.5 ffff5070
1737.1,391.0 1761.1,391.0 1737.1,431.5 1761.1,431.5 ffff5070
1737.1,391.0 1761.1,391.0 1737.1,431.5 1761.1,431.5 ffff5070
1737.1,391.0 1761.1,391.0 1737.1,431.5 1761.1,431.5 ffff5070
1737.1,391.0 1761.1,391.0 1737.1,431.5 1761.1,431.5 ffff5070
1737.1,391.0 1761.1,391.0 1737.1,431.5 1761.1,431.5 ffff5070
1737.1,391.0 1761.1,391.0 1737.1,431.5 1761.1,431.5 ffff5070
colorwrite 8
destblend 1
575.5,383.5 1343.5,383.5 575.5,419.5 1343.5,419.5 ffffffff
colorwrite 15
srcblend 7
destblend 8
575.5,383.5 959.5,383.5 575.5,419.5 959.5,419.5 ff5eded3
1343.5,383.5 959.5,383.5 1343.5,419.5 959.5,419.5 ffd24141
srcblend 5
destblend 6
575.5,383.5 1343.5,383.5 575.5,419.5 1343.5,419.5 ffffffff
968.2,491.1 1049.1,392.8 869.9,410.2 950.8,311.9 ffffffff
951.8,491.2 1049.2,409.2 869.8,393.8 967.2,311.8 ffffffff
887.5,293.5 1031.5,293.5 887.5,509.5 1031.5,509.5 ffffffff
destblend 2
-0.5,260.5 1919.5,260.5 -0.5,332.5 1919.5,332.5 80ffffbe
destblend 6
734.5,242.5 1184.5,242.5 734.5,350.5 1184.5,350.5 ffffffff
colorwrite 8
destblend 1
1506.7,566.5 1542.7,566.5 1506.7,602.5 1542.7,602.5 ffffffff
1542.7,566.5 1739.5,566.5 1542.7,602.5 1739.5,602.5 ffffffff
1739.5,566.5 1775.5,566.5 1739.5,602.5 1775.5,602.5 ffffffff
colorwrite 15
srcblend 7
destblend 8
1530.7,580.0 1671.1,580.0 1530.7,587.5 1671.1,587.5 ff5eded3
1671.1,580.0 1751.5,580.0 1671.1,587.5 1751.5,587.5 ffd24141
1751.5,580.0 1751.5,580.0 1751.5,587.5 1751.5,587.5 ffffa03c
srcblend 5
destblend 6
1506.7,566.5 1542.7,566.5 1506.7,602.5 1542.7,602.5 ffffffff
1542.7,566.5 1739.5,566.5 1542.7,602.5 1739.5,602.5 ffffffff
1739.5,566.5 1775.5,566.5 1739.5,602.5 1775.5,602.5 ffffffff
1545.1,877.0 1569.1,877.0 1545.1,917.5 1569.1,917.5 ffff5070
1569.1,877.0 1593.1,877.0 1569.1,917.5 1593.1,917.5 ffff5070
1593.1,877.0 1617.1,877.0 1593.1,917.5 1617.1,917.5 ffff5070
1617.1,877.0 1641.1,877.0 1617.1,917.5 1641.1,917.5 ffff5070
1641.1,877.0 1665.1,877.0 1641.1,917.5 1665.1,917.5 ffff5070
1665.1,877.0 1689.1,877.0 1665.1,917.5 1689.1,917.5 ffff5070
1689.1,877.0 1713.1,877.0 1689.1,917.5 1713.1,917.5 ffff5070
1713.1,877.0 1737.1,877.0 1713.1,917.5 1737.1,917.5 ffff5070
1737.1,877.0 1761.1,877.0 1737.1,917.5 1761.1,917.5 ffff5070
1737.1,877.0 1761.1,877.0 1737.1,917.5 1761.1,917.5 ffff5070
1737.1,877.0 1761.1,877.0 1737.1,917.5 1761.1,917.5 ffff5070
1737.1,877.0 1761.1,877.0 1737.1,917.5 1761.1,917.5 ffff5070
1737.1,877.0 1761.1,877.0 1737.1,917.5 1761.1,917.5 ffff5070
1737.1,877.0 1761.1,877.0 1737.1,917.5 1761.1,917.5 ffff5070
1737.1,877.0 1761.1,877.0 1737.1,917.5 1761.1,917.5 ffff5070
1737.1,877.0 1761.1,877.0 1737.1,917.5 1761.1,917.5 ffff5070
1737.1,877.0 1761.1,877.0 1737.1,917.5 1761.1,917.5 ffff5070
1737.1,877.0 1761.1,877.0 1737.1,917.5 1761.1,917.5 ffff5070
colorwrite 8
destblend 1
575.5,869.5 1343.5,869.5 575.5,905.5 1343.5,905.5 ffffffff
colorwrite 15
srcblend 7
destblend 8
575.5,869.5 959.5,869.5 575.5,905.5 959.5,905.5 ff5eded3
1343.5,869.5 959.5,869.5 1343.5,905.5 959.5,905.5 ffd24141
srcblend 5
destblend 6
575.5,869.5 1343.5,869.5 575.5,905.5 1343.5,905.5 ffffffff
968.2,977.1 1049.1,878.8 869.9,896.2 950.8,797.9 ffffffff
951.8,977.2 1049.2,895.2 869.8,879.8 967.2,797.8 ffffffff
887.5,779.5 1031.5,779.5 887.5,995.5 1031.5,995.5 ffffffff
destblend 2
-0.5,746.5 1919.5,746.5 -0.5,818.5 1919.5,818.5 80ffffbe
destblend 6
734.5,728.5 1184.5,728.5 734.5,836.5 1184.5,836.5 ffffffff
)";

// The prompt at pulse counter 45 (alpha 198), slanted glyphs, seven blank pads, and the
// picture.
constexpr const char* kDemoPrompt = R"(495.5,499.0 543.5,499.0 479.5,580.0 527.5,580.0 c6ffffff
543.5,499.0 591.5,499.0 527.5,580.0 575.5,580.0 c6ffffff
591.5,499.0 639.5,499.0 575.5,580.0 623.5,580.0 c6ffffff
639.5,499.0 687.5,499.0 623.5,580.0 671.5,580.0 c6ffffff
687.5,499.0 735.5,499.0 671.5,580.0 719.5,580.0 c6ffffff
735.5,499.0 783.5,499.0 719.5,580.0 767.5,580.0 c6ffffff
783.5,499.0 831.5,499.0 767.5,580.0 815.5,580.0 c6ffffff
831.5,499.0 879.5,499.0 815.5,580.0 863.5,580.0 c6ffffff
879.5,499.0 927.5,499.0 863.5,580.0 911.5,580.0 c6ffffff
927.5,499.0 975.5,499.0 911.5,580.0 959.5,580.0 c6ffffff
975.5,499.0 1023.5,499.0 959.5,580.0 1007.5,580.0 c6ffffff
1023.5,499.0 1071.5,499.0 1007.5,580.0 1055.5,580.0 c6ffffff
1071.5,499.0 1119.5,499.0 1055.5,580.0 1103.5,580.0 c6ffffff
1119.5,499.0 1167.5,499.0 1103.5,580.0 1151.5,580.0 c6ffffff
1167.5,499.0 1215.5,499.0 1151.5,580.0 1199.5,580.0 c6ffffff
1215.5,499.0 1263.5,499.0 1199.5,580.0 1247.5,580.0 c6ffffff
1263.5,499.0 1311.5,499.0 1247.5,580.0 1295.5,580.0 c6ffffff
1311.5,499.0 1359.5,499.0 1295.5,580.0 1343.5,580.0 c6ffffff
1359.5,499.0 1407.5,499.0 1343.5,580.0 1391.5,580.0 c6ffffff
1407.5,499.0 1455.5,499.0 1391.5,580.0 1439.5,580.0 c6ffffff
1455.5,499.0 1503.5,499.0 1439.5,580.0 1487.5,580.0 c6ffffff
1455.5,499.0 1503.5,499.0 1439.5,580.0 1487.5,580.0 c6ffffff
1455.5,499.0 1503.5,499.0 1439.5,580.0 1487.5,580.0 c6ffffff
1455.5,499.0 1503.5,499.0 1439.5,580.0 1487.5,580.0 c6ffffff
1455.5,499.0 1503.5,499.0 1439.5,580.0 1487.5,580.0 c6ffffff
1455.5,499.0 1503.5,499.0 1439.5,580.0 1487.5,580.0 c6ffffff
1455.5,499.0 1503.5,499.0 1439.5,580.0 1487.5,580.0 c6ffffff
1247.5,752.5 1811.5,752.5 1247.5,1004.5 1811.5,1004.5 ffffffff
)";

// Takes the HUD elements through one frame of three kinds of battle and compares the text of what
// the device received with a stored text. RunFrame writes the battle and mode state, then creates,
// starts, steps, lays out and draws the elements. Draw fills the primitive queue, and nothing
// reaches the device until the queue is flushed. The tests then read the device's log through
// DrawSnapshot, so the log has to be cleared before that flush. The elements, the battle state and
// the mode values are undone by TearDown of the base.
class HudSnapshotTest : public hud_test::HudTest {
 protected:
  // Sides 0 and 1 at strengths 400 and 300, side 2 absent; the clock in the last five
  // minutes; a struggle at 0.5; the banner holding at counter 20.
  void RunFrame(bool bTwoPlayers) {
    // Create(false) makes no banner for player 1, and its getter then returns null, so the
    // per-player loops below must stop at this count.
    const uint32_t dwPlayers = bTwoPlayers ? 2 : 1;
    CGameModeState& mode = GetGameModeState();
    // The flags are overwritten, not added to, which also keeps the demo flag clear: in a demo
    // battle a banner start opens no flash.
    mode.m_dwFlags = bTwoPlayers ? kGameModeFlagTwoPlayers : 0;
    for (uint32_t s = 0; s < 3; ++s) {
      // Army 17 makes side 2 absent. It still gets a strength of 200 below, yet the third segment
      // of the expected bar has no width: both its ends lie at 1751.5.
      m_pState->m_Side[s].m_dwArmy = s < 2 ? s : 17;
      m_pState->m_Side[s].m_dwTeam = s;
      // Gives 400, 300 and 200. The arithmetic is unsigned, so s must not pass 4, or the result
      // would wrap to a huge strength.
      m_pState->m_Side[s].m_dwStrength = 400 - 100 * s;
    }
    // Entry 42 is the one handed to SetValue below, so the two numbers must agree. Its side
    // decides the opponent's colour in the gauge: the right-hand bar is expected in d24141, the
    // same colour as side 1's segment of the side bar.
    m_pState->m_OfficerEntry[42].m_dwSide = 1;
    // The order of creation differs from the order of drawing further down. The quads in the
    // snapshot follow the drawing order.
    CHudTargetGauge::Create(bTwoPlayers);
    CHudLevelUpBanner::Create(bTwoPlayers);
    CHudSideBars::Create(bTwoPlayers);
    CHudBattleClock::Create(bTwoPlayers);
    for (uint32_t p = 0; p < dwPlayers; ++p) {
      // At 0.5 the two bars of the gauge meet in the middle: they run from 575.5 and from 1343.5
      // to 959.5, which is half of their sum.
      GetHudTargetGauge(p)->SetValue(0.5f, 42);
      // Without a start the banner queues nothing when drawn, and the range count checked at the
      // end would be one short for each player.
      CHudLevelUpBanner::Start(p);
    }
    // SetUp left the frame at 0 and the limit at its default. The new frame has to be in place
    // before the clock's update, so that the time left reads 05'00"00 as the expected glyphs need.
    mode.m_dwFrame = 306000;
    // The side bars and the clock are updated by one static call for all players, while the gauge
    // and the banner are stepped for each player in the loop below.
    CHudSideBars::Update();
    CHudBattleClock::Update();
    for (uint32_t p = 0; p < dwPlayers; ++p) {
      GetHudTargetGauge(p)->Step();
      // Twenty steps from a fresh start put the counter at 20, in the hold. The band's alpha is
      // then 128, the 80 in 80ffffbe, and the six ghosts are hidden, so the banner adds two quads
      // to the snapshot: the band and the picture. From the 54th step on there would be no flash
      // to draw.
      for (int i = 0; i < 20; ++i) GetHudLevelUpBanner(p)->Step();
    }
    // Layouts come after all the steps because they write the state of that moment into the
    // sprites. A banner stepped after its layout would still draw the earlier counter.
    for (uint32_t p = 0; p < dwPlayers; ++p) {
      GetHudTargetGauge(p)->Layout();
      GetHudLevelUpBanner(p)->Layout();
      GetHudSideBars(p)->Layout();
      GetHudBattleClock(p)->Layout();
    }
    // DrawSnapshot reads every record in the log, so whatever the setup sent to the device is
    // dropped here to leave the flush alone in the text.
    Log().Clear();
    for (uint32_t p = 0; p < dwPlayers; ++p) {
      // This order is the order of the expected text: side bars, clock, gauge, banner, with all of
      // player 0 before player 1. Swapping two calls changes the snapshot even when no quad moves.
      GetHudSideBars(p)->Draw();
      GetHudBattleClock(p)->Draw();
      GetHudTargetGauge(p)->Draw();
      GetHudLevelUpBanner(p)->Draw();
    }
    // Each of the four elements queues one range, so 4 are expected for one player and 8 for two.
    // The count is taken before the flush, which empties the queue. A failed ASSERT leaves
    // RunFrame only; the calling test goes on to its comparison.
    ASSERT_EQ(GetPrimQueue()->GetRangeCount(), static_cast<int32_t>(4 * dwPlayers));
    GetPrimQueue()->Flush();
  }
};

TEST_F(HudSnapshotTest, OnePlayer) {
  RunFrame(false);
  // The left side is a std::string, so the texts are compared, not their addresses. Corners are
  // printed to a tenth of a pixel, so smaller shifts can pass. A layout value v becomes 1.5 v -
  // 0.5: the band's top at 328 gives 491.5.
  EXPECT_EQ(DrawSnapshot(), kOnePlayer);
}

TEST_F(HudSnapshotTest, TwoPlayers) {
  RunFrame(true);
  // Player 1's lines repeat player 0's with 486 added to each y, which is 324 units at 1.5 pixels:
  // the side bar's top goes from 80.5 to 566.5. Widths shrink against one player, for example the
  // banner's picture from 600 to 450 pixels.
  EXPECT_EQ(DrawSnapshot(), kTwoPlayers);
}

TEST_F(HudSnapshotTest, DemoPrompt) {
  // The prompt is tested without RunFrame, as it needs neither sides nor a running banner.
  // TearDown puts the saved flags back, so the demo flag does not reach the next test.
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  CHudPressAnyButton::Create(false);
  CHudPressAnyButton* p = GetHudPressAnyButton();
  // The prompt's alpha depends on how many steps have run. After 45 it is 198, the c6 at the front
  // of each glyph's colour, so another number of steps would change all 27 glyph lines.
  for (int i = 0; i < 45; ++i) p->Step();
  // The 20 shown glyphs advance by 48 pixels from 495.5, which puts the next place at 1455.5. The
  // seven pads all lie there. The lower corners sit 16 pixels left of the upper ones, which makes
  // the slant.
  p->Layout();
  Log().Clear();
  p->Draw();
  // Draw has only queued the prompt. Without this flush the log would stay empty and so would the
  // snapshot.
  GetPrimQueue()->Flush();
  // The expected text holds no state lines, so a blend or colour-write state sent during this
  // flush fails the test just as a moved quad does.
  EXPECT_EQ(DrawSnapshot(), kDemoPrompt);
}

}  // namespace

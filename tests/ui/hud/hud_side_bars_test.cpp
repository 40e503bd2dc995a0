// The side strength bar: the shared lengths from the sides' strengths (absent, out and
// colourless sides, shortfalls), the segments' widths, the frame's static layout in one
// and two players, and the one range it queues.
#include "ui/hud/hud_side_bars.h"

#include <gtest/gtest.h>

#include "tests/ui/hud/hud_fixture.h"
#include "ui/hud/base/hud_colours.h"
#include "ui/draw/prim_queue.h"

namespace {

// A side as the bar reads it.
struct S_BAR_TEST_SIDE {
  uint32_t dwArmy;  // 17 = absent
  uint32_t dwTeam;  // the colour slot
  uint32_t dwStrength;
  uint8_t byFlags = 0;
};
// The colour slot and strength are 0 here, yet the army value alone keeps the side out of the bar.
constexpr S_BAR_TEST_SIDE kBarTestAbsent{17, 0, 0};

class SideBarsTest : public hud_test::HudTest {
 protected:
  // Writes into the live battle state, which the bar reads at its next Update. Taking a reference
  // to an array of three makes the compiler refuse a longer list.
  void SetSides(const S_BAR_TEST_SIDE (&aSides)[3]) {
    for (uint32_t s = 0; s < 3; ++s) {
      S_BATTLE_SIDE& side = m_pState->m_Side[s];
      side.m_dwArmy = aSides[s].dwArmy;
      side.m_dwTeam = aSides[s].dwTeam;
      side.m_dwStrength = aSides[s].dwStrength;
      side.m_byFlags = aSides[s].byFlags;
    }
  }
  static float Width(const CPrimSprt& s) { return s.m_fX1 - s.m_fX0; }
};

TEST_F(SideBarsTest, LengthsAndWidthsFollowTheStrengthBalance) {
  CHudSideBars::Create(false);
  CHudSideBars* p = GetHudSideBars(0);
  ASSERT_NE(p, nullptr);
  // The strongest side that counts gets 234 and the others 234 less their shortfall, not below 0:
  // 200, 150 and 100 give 234, 184 and 134. Each width is the length's share of 224, so 234 of 552
  // is about 95. The side that is out has 400, the highest strength in its row, yet the others
  // keep 234, so it does not set the mark either. The same holds for the 900 in slot 3.
  const struct {
    const char* pszName;
    S_BAR_TEST_SIDE aSides[3];
    int32_t anLength[3];
    float afWidth[3];
  } aCases[] = {
      {"two equal sides and an absent third halve the bar",
       {{0, 0, 500}, {1, 1, 500}, kBarTestAbsent}, {234, 234, 0}, {112, 112, 0}},
      {"a shortfall of 234 gives no width",
       {{0, 0, 500}, {1, 1, 266}, kBarTestAbsent}, {234, 0, 0}, {224, 0, 0}},
      {"a shortfall of 233 gives one unit of length",
       {{0, 0, 500}, {1, 1, 267}, kBarTestAbsent}, {234, 1, 0}, {224 * 234.0f / 235, 224 / 235.0f, 0}},
      {"every side absent: nothing", {kBarTestAbsent, kBarTestAbsent, kBarTestAbsent}, {0, 0, 0}, {0, 0, 0}},
      {"every side present at strength 0: thirds",
       {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, {234, 234, 234}, {224 / 3.0f, 224 / 3.0f, 224 / 3.0f}},
      {"a side that is out counts as absent",
       {{0, 0, 300}, {1, 1, 400, S_BATTLE_SIDE::kFlagAllTroopsOut}, {2, 2, 300}}, {234, 0, 234}, {112, 0, 112}},
      {"slots follow the sides' colour slots, not their order",
       {{0, 2, 100}, {1, 0, 200}, {2, 1, 150}}, {234, 184, 134}, {224 * 234.0f / 552, 224 * 184.0f / 552, 224 * 134.0f / 552}},
      {"a side without a segment's colour (slot 3) is left out",
       {{0, 0, 100}, {1, 3, 900}, {2, 1, 100}}, {234, 234, 0}, {112, 112, 0}},
  };
  for (const auto& t : aCases) {
    SCOPED_TRACE(t.pszName);
    SetSides(t.aSides);
    // The lengths belong to the class and are worked out once for all bars; Layout then applies
    // them to this one bar.
    CHudSideBars::Update();
    p->Layout();
    // Each segment must begin where the one before ended. An empty segment has no width but keeps
    // its place, so the next starts at the same x.
    float fX = 944;
    for (uint32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(CHudSideBars::GetLength(k), t.anLength[k]) << k;
      EXPECT_NEAR(p->m_aSegment[k].m_fX0, fX, 1e-3) << k;
      EXPECT_NEAR(Width(p->m_aSegment[k]), t.afWidth[k], 1e-3) << k;
      fX = p->m_aSegment[k].m_fX1;
    }
  }
}

TEST_F(SideBarsTest, LengthsStartAndResetAsThirds) {
  // These sides would give 234, 234 and 0, so the equal lengths below show that Create does not
  // read the strengths.
  SetSides({{0, 0, 500}, {1, 1, 500}, kBarTestAbsent});
  CHudSideBars::Create(false);
  CHudSideBars* p = GetHudSideBars(0);
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(CHudSideBars::GetLength(k), 1);
    EXPECT_NEAR(Width(p->m_aSegment[k]), 224 / 3.0f, 1e-3) << "laid out at creation";
  }
  CHudSideBars::Update();
  p->Layout();
  // Reset also lays the bars out again: the widths are back to thirds with no call to Layout in
  // between.
  CHudSideBars::Reset();
  for (uint32_t k = 0; k < 3; ++k) EXPECT_NEAR(Width(p->m_aSegment[k]), 224 / 3.0f, 1e-3) << k;

  DestroyBattleState();
  CHudSideBars::Update();
  EXPECT_EQ(CHudSideBars::GetLength(0), 1) << "no battle state: lengths kept";
  // Puts a live battle state back behind the fixture's pointer before the teardown.
  m_pState = CreateBattleState();
}

TEST_F(SideBarsTest, FrameCapsAndMiddleEndAt1184InBothLayouts) {
  CHudSideBars::Create(true);
  // The pieces add up to the fixed right end: 1004.8 + 24 + 131.2 + 24 = 1184. The two players'
  // bars differ only in y, 324 apart.
  const struct {
    uint32_t dwPlayer;
    float fX, fMiddle, fY;
  } aCases[] = {{0, 1004.8f, 131.2f, 54}, {1, 1004.8f, 131.2f, 378}};
  for (const auto& t : aCases) {
    SCOPED_TRACE(t.dwPlayer);
    const CHudSideBars* p = GetHudSideBars(t.dwPlayer);
    ASSERT_NE(p, nullptr);
    // Frame and overlay lie exactly on each other, so both go through the same checks.
    const CPrimSprt* apPieces[2] = {p->m_aFrame, p->m_aOverlay};
    for (const CPrimSprt* pPieces : apPieces) {
      EXPECT_NEAR(pPieces[0].m_fX0, t.fX, 1e-3);
      EXPECT_NEAR(pPieces[0].m_fX1, t.fX + 24, 1e-3);
      EXPECT_NEAR(pPieces[1].m_fX1, t.fX + 24 + t.fMiddle, 1e-3);
      EXPECT_NEAR(pPieces[2].m_fX1, 1184, 1e-3);
      EXPECT_FLOAT_EQ(pPieces[1].m_fY0, t.fY);
      EXPECT_FLOAT_EQ(pPieces[1].m_fY1, t.fY + 24);
    }
    // The segments start 16 inside the frame and end 16 before its right end: 1020.8 + 147.2 =
    // 1168, the same right end as 944 + 224 in the one-player layout.
    EXPECT_FLOAT_EQ(p->m_aSegment[0].m_fX0, 1020.8f);
    EXPECT_FLOAT_EQ(p->m_aSegment[0].m_fY0, t.fY + 9);
    EXPECT_FLOAT_EQ(p->m_aSegment[0].m_fY1, t.fY + 14);
    EXPECT_NEAR(p->m_aSegment[2].m_fX1, 1020.8f + 147.2f, 1e-3);
  }
  // Pictures: the frame is the alpha mask, the segments show inside it, the overlay
  // draws normally; caps and middle are columns 0-24, 26-30 and 32-56 of the pictures.
  const CHudSideBars* p = GetHudSideBars(0);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(p->m_aFrame[i].m_Prim.GetBlendIndex(), 6u);
    EXPECT_EQ(p->m_aSegment[i].m_Prim.GetBlendIndex(), 3u);
    EXPECT_EQ(p->m_aOverlay[i].m_Prim.GetBlendIndex(), 0u);
    EXPECT_EQ(p->m_aSegment[i].m_dwColor, g_adwHudRingColour[i]);
  }
  // The picture starts at column 192 of the atlas, so the middle's columns 26 to 30 are 218 to
  // 222, and the right cap ends at 192 + 56 = 248.
  EXPECT_FLOAT_EQ(p->m_aFrame[1].m_fU0, 218.0f / 1024);
  EXPECT_FLOAT_EQ(p->m_aFrame[1].m_fU1, 222.0f / 1024);
  EXPECT_FLOAT_EQ(p->m_aFrame[2].m_fU1, 248.0f / 1024);
  EXPECT_FLOAT_EQ(p->m_aFrame[0].m_fV0, 1788.0f / 2048);
  EXPECT_FLOAT_EQ(p->m_aOverlay[0].m_fV0, 1764.0f / 2048);
  EXPECT_FLOAT_EQ(p->m_aOverlay[0].m_fV1, 1788.0f / 2048);
}

TEST_F(SideBarsTest, DrawAlwaysQueuesTheNineSprites) {
  CHudSideBars::Create(false);
  CHudSideBars* p = GetHudSideBars(0);
  // Draw runs straight after Create, with no Update or Layout, because creation has already laid
  // the segments out.
  p->Draw();
  CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_EQ(pQueue->GetRangeCount(), 1);
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, &p->m_aFrame[0].m_Prim);
  // The end is one past the last overlay piece, so frame, segments and overlay have to stay
  // together in memory to go out as one range.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pQueue->GetRanges()[0].pEnd),
            reinterpret_cast<const uint8_t*>(&p->m_aOverlay[3]));
  pQueue->Flush();
}

}  // namespace

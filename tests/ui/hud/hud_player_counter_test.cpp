// The player's hit counter: the roll of a rise, the fall at once, the clamp, the digits
// without leading zeros, the two-player places and what it queues.
#include "ui/hud/hud_player_counter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "tests/ui/hud/hud_player_fixture.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"

namespace {

// Drives the counter a frame at a time and reads the digits back from the sprites' texture
// coordinates, so the checks see what would be drawn.
class PlayerCounterTest : public hud_test::HudPlayerTest {
 protected:
  void TearDown() override {
    CHudPlayerCounter::Release();
    HudPlayerTest::TearDown();
  }

  CHudPlayerCounter* Make(bool bTwoPlayers, uint32_t dwPlayer = 0) {
    CHudPlayerCounter::Create(bTwoPlayers);
    return GetHudPlayerCounter(dwPlayer);
  }

  // One frame of the manager: the count, then the layout.
  void Frame(CHudPlayerCounter* p, int32_t nHits) {
    // Player makes the status if there is none, so the first Frame also gives the player an actor.
    // The count must be written before Update reads it, and Prepare lays out what Update settled.
    Player(static_cast<uint32_t>(p->m_nPlayer)).m_nHitCount = nHits;
    p->Update();
    p->Prepare();
  }

  static int32_t DigitOf(const CPrimSprt& s) {
    for (uint32_t d = 0; d < 10; ++d) {
      float afOrigin[2], afSize[2];
      GetAtlasCellUV(g_UiAtlas[62], afOrigin, afSize, 10, 1, d);
      // A roll trims sprites along V, so U0 stays the cell's own left edge and tells the digit
      // even when just part of it is drawn.
      if (s.m_fU0 == afOrigin[0]) return static_cast<int32_t>(d);
    }
    return -1;
  }

  // The digits drawn over whole cells, units first.
  static std::vector<int32_t> WholeDigits(const CHudPlayerCounter& c) {
    // Use it on a settled counter: in a roll one place can hold two sprites, and both would be
    // listed.
    std::vector<int32_t> v;
    for (int32_t i = 0; i < c.m_nDigitCount; ++i) v.push_back(DigitOf(c.m_aDigit[i]));
    return v;
  }
};

TEST_F(PlayerCounterTest, ShowsTheCountWithoutLeadingZeros) {
  struct {
    int32_t nHits;
    std::vector<int32_t> digits;  // units first
  } const kCases[] = {
      {0, {}}, {1, {1}}, {10, {0, 1}}, {105, {5, 0, 1}}, {9999, {9, 9, 9, 9}}, {10000, {9, 9, 9, 9}}, {-4, {}},
  };
  for (const auto& c : kCases) {
    // Each case needs a new counter, since a higher count on a used one would roll instead of
    // showing at once.
    CHudPlayerCounter* p = Make(false);
    ASSERT_NE(p, nullptr);
    Frame(p, c.nHits);  // the first count shows at once
    EXPECT_EQ(WholeDigits(*p), c.digits) << c.nHits;
    for (int32_t i = 0; i < p->m_nDigitCount; ++i) {
      const CPrimSprt& s = p->m_aDigit[i];
      EXPECT_FLOAT_EQ(s.m_fX0, 248.0f - 52.0f * static_cast<float>(i));
      EXPECT_FLOAT_EQ(s.m_fY0, 352.0f);
      EXPECT_FLOAT_EQ(s.m_fY1, 416.0f);
    }
    CHudPlayerCounter::Release();
  }
}

TEST_F(PlayerCounterTest, AFallShowsAtOnceAndZeroHides) {
  CHudPlayerCounter* p = Make(false);
  Frame(p, 5);
  EXPECT_EQ(WholeDigits(*p), (std::vector<int32_t>{5}));
  Frame(p, 0);
  EXPECT_EQ(p->m_nDigitCount, 0);
  EXPECT_EQ(p->m_nCountdown, 0);
  Frame(p, 3);
  // The fall is judged against the last count, 3, and not the value on screen. That is 3 - 3 x 59
  // / 60 = 0.05, below 2, and would have made this a rise.
  Frame(p, 2);  // a fall during the roll
  EXPECT_EQ(p->m_nCountdown, 0);
  EXPECT_EQ(WholeDigits(*p), (std::vector<int32_t>{2}));
}

TEST_F(PlayerCounterTest, ARiseRollsOverFiftyNineFrames) {
  CHudPlayerCounter* p = Make(false);
  Frame(p, 0);
  Frame(p, 3);  // countdown 59
  EXPECT_EQ(p->m_nCountdown, 59);
  int32_t nFrames = 1;
  while (p->m_nCountdown > 30) Frame(p, 3), ++nFrames;
  // Countdown 30: v = 3 - 3 * 30 / 60 = 1.5, so 1 leaves the upper half of the cell
  // while 2 fills the lower half.
  ASSERT_EQ(p->m_nCountdown, 30);
  ASSERT_EQ(p->m_nDigitCount, 2);
  float afOrigin[2], afSize[2];
  // The ten digits share one row of the sheet, so the cell of 1 gives the V range for the 2 as
  // well.
  GetAtlasCellUV(g_UiAtlas[62], afOrigin, afSize, 10, 1, 1);
  const float vT = afOrigin[1], vS = afSize[1];
  struct {
    int32_t nDigit;
    float fY0, fY1, fV0, fV1;
  } const kRows[] = {
      {1, 352.0f, 384.0f, vT + vS * 0.5f, vT + vS},
      {2, 384.0f, 416.0f, vT, vT + vS * 0.5f},
  };
  for (int i = 0; i < 2; ++i) {
    const CPrimSprt& s = p->m_aDigit[i];
    EXPECT_EQ(DigitOf(s), kRows[i].nDigit) << i;
    EXPECT_FLOAT_EQ(s.m_fX0, 248.0f);
    EXPECT_FLOAT_EQ(s.m_fX1, 312.0f);
    EXPECT_FLOAT_EQ(s.m_fY0, kRows[i].fY0) << i;
    EXPECT_FLOAT_EQ(s.m_fY1, kRows[i].fY1) << i;
    EXPECT_FLOAT_EQ(s.m_fV0, kRows[i].fV0) << i;
    EXPECT_FLOAT_EQ(s.m_fV1, kRows[i].fV1) << i;
  }
  while (p->m_nCountdown > 0) Frame(p, 3), ++nFrames;
  // Rolling in 59 frames (countdown 59 to 1), settled in the next.
  EXPECT_EQ(nFrames, 59 + 1);
  EXPECT_EQ(p->m_nShown, 3);
  EXPECT_EQ(WholeDigits(*p), (std::vector<int32_t>{3}));
}

TEST_F(PlayerCounterTest, ARiseDuringARollStartsFromTheValueShown) {
  CHudPlayerCounter* p = Make(false);
  Frame(p, 0);
  Frame(p, 6);
  while (p->m_nCountdown > 20) Frame(p, 6);
  const float fShown = p->DisplayedValue();  // 6 - 6 * 20 / 60 = 4
  EXPECT_FLOAT_EQ(fShown, 4.0f);
  Frame(p, 12);
  EXPECT_FLOAT_EQ(p->m_fRollStart, fShown);
  // m_nShown takes the old target of 6 although 4 is on screen, so the roll must start from
  // m_fRollStart; starting from 6 would make the digits jump.
  EXPECT_EQ(p->m_nShown, 6);
  EXPECT_EQ(p->m_nCountdown, 59);
  EXPECT_NEAR(p->DisplayedValue(), 12.0f - 8.0f * 59.0f / 60.0f, 1e-4f);
}

TEST_F(PlayerCounterTest, AnOnlyChangingPlaceRollsAndTheRestStayWhole) {
  CHudPlayerCounter* p = Make(false);
  Frame(p, 9);
  Frame(p, 10);  // v = 10 - 59 / 60: rows 9 and 10
  // Units: 9 over 0 (two sprites); tens: blank over 1 (one sprite, the lower part).
  ASSERT_EQ(p->m_nDigitCount, 3);
  EXPECT_EQ(DigitOf(p->m_aDigit[0]), 9);
  EXPECT_EQ(DigitOf(p->m_aDigit[1]), 0);
  EXPECT_EQ(DigitOf(p->m_aDigit[2]), 1);
  EXPECT_FLOAT_EQ(p->m_aDigit[2].m_fX0, 196.0f);
  EXPECT_FLOAT_EQ(p->m_aDigit[2].m_fY1, 416.0f);
  // The value 9.017 is one sixtieth of the way from 9 to 10, so just a thin strip of the 1 has
  // entered at the bottom of the cell.
  EXPECT_GT(p->m_aDigit[2].m_fY0, 352.0f);
}

TEST_F(PlayerCounterTest, TwoPlayersUseTheirOwnPlacesAndNoLabel) {
  CHudPlayerCounter::Create(true);
  CHudPlayerCounter* p1 = GetHudPlayerCounter(1);
  ASSERT_NE(p1, nullptr);
  Frame(p1, 42);
  ASSERT_EQ(p1->m_nDigitCount, 2);
  EXPECT_FLOAT_EQ(p1->m_aDigit[0].m_fX0, 216.0f);
  EXPECT_FLOAT_EQ(p1->m_aDigit[0].m_fY0, 524.0f);
  EXPECT_FLOAT_EQ(p1->m_aDigit[0].m_fX1, 264.0f);
  // Digits here are 48 wide and 39 apart, three quarters of the one-player 64 and 52.
  EXPECT_FLOAT_EQ(p1->m_aDigit[1].m_fX0, 177.0f);
  CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_NE(pQueue, nullptr);
  pQueue->Reset();
  p1->Draw();
  ASSERT_EQ(pQueue->GetRangeCount(), 1);
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, PrimHeader(&p1->m_aDigit[0]));
  // The queued range points into the counter, so it is dropped before TearDown releases the
  // counter.
  pQueue->Reset();
}

TEST_F(PlayerCounterTest, OnePlayerQueuesTheLabelWithTheDigitsAndNothingAtZero) {
  CHudPlayerCounter* p = Make(false);
  CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_NE(pQueue, nullptr);
  pQueue->Reset();
  Frame(p, 0);
  p->Draw();
  EXPECT_EQ(pQueue->GetRangeCount(), 0);
  // This is a rise from 0, so it rolls: the value is 27 - 27 x 59 / 60 = 0.45, between rows 0 and
  // 1. The three runs counted below are the label and two sprites in the units place, not the
  // digits of 27.
  Frame(p, 27);
  p->Draw();
  ASSERT_EQ(pQueue->GetRangeCount(), 1);
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, PrimHeader(&p->m_Label));
  EXPECT_EQ(reinterpret_cast<const char*>(pQueue->GetRanges()[0].pEnd) -
                reinterpret_cast<const char*>(pQueue->GetRanges()[0].pFirst),
            static_cast<std::ptrdiff_t>(3 * PrimRunBytes<CPrimSprt>()));
  pQueue->Reset();
}

TEST_F(PlayerCounterTest, WithoutAPlayerActorItKeepsItsSetUpState) {
  CHudPlayerCounter* p = Make(false);
  // Frame is not used because it would create the player's status. Without one GetPlayerHudState
  // fails, and the target stays at the -1 it was set up with.
  p->Update();
  p->Prepare();
  EXPECT_EQ(p->m_nTarget, -1);
  EXPECT_EQ(p->m_nDigitCount, 0);
}

}  // namespace

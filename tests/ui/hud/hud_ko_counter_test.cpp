// The KO counter: the digits of the count, the blank-and-return pulse after a change,
// the milestone flash of every fifty, the two-player places and what it queues.
#include "ui/hud/hud_ko_counter.h"

#include <gtest/gtest.h>

#include <vector>

#include "battle/troops/player_info.h"
#include "tests/ui/hud/hud_fixture.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"

namespace {

class KoCounterTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    for (S_PLAYER_RECORD& r : GetPlayerInfo().m_Player) r.m_nKoCount = 0;
  }
  void TearDown() override {
    CHudKoCounter::Destroy();
    for (S_PLAYER_RECORD& r : GetPlayerInfo().m_Player) r.m_nKoCount = 0;
    HudTest::TearDown();
  }

  static void SetKo(uint32_t dwPlayer, int32_t n) { GetPlayerInfo().m_Player[dwPlayer].m_nKoCount = n; }

  // The digit a sprite shows, from its cell on the digit strip; -1 for none.
  static int32_t DigitOf(const CPrimSprt& s) {
    for (uint32_t n = 0; n < 10; ++n) {
      float afOrigin[2], afSize[2];
      GetAtlasCellUV(g_UiAtlas[93], afOrigin, afSize, 10, 1, n);
      if (s.m_fU0 == afOrigin[0] && s.m_fV0 == afOrigin[1]) return static_cast<int32_t>(n);
    }
    return -1;
  }

  // The digits written by the last layout, ones first, counting each digit once (the
  // last sprite of each digit is the digit itself).
  static std::vector<int32_t> ShownDigits(const CHudKoCounter& c) {
    std::vector<int32_t> digits;
    for (int32_t i = c.m_nLabelSprites; i < c.m_nCounterUsed; ++i) {
      const CPrimSprt& s = c.m_aCounter[i];
      const bool bLastOfDigit = i + 1 == c.m_nCounterUsed || c.m_aCounter[i + 1].m_fX0 != s.m_fX0;
      if (bLastOfDigit) digits.push_back(DigitOf(s));
    }
    return digits;
  }
};

TEST_F(KoCounterTest, ShowsTheCountWithOneToFourDigits) {
  struct {
    int32_t nKo;
    std::vector<int32_t> digits;
  } const kCases[] = {
      {0, {0}}, {7, {7}}, {50, {0, 5}}, {308, {8, 0, 3}}, {9999, {9, 9, 9, 9}}, {12345, {9, 9, 9, 9}}, {-3, {0}},
  };
  for (const auto& c : kCases) {
    SetKo(0, c.nKo);
    CHudKoCounter::Create(false);
    CHudKoCounter* p = GetHudKoCounter(0);
    ASSERT_NE(p, nullptr);
    p->Update();
    p->LayoutDigits();
    EXPECT_EQ(ShownDigits(*p), c.digits) << c.nKo;
    EXPECT_EQ(p->m_nCounterUsed, 1 + static_cast<int32_t>(c.digits.size())) << "label and plain digits, " << c.nKo;
    // Ones digit at x 1118, each further one 54 to the left, all 80 x 80 from y 572.
    for (size_t i = 0; i < c.digits.size(); ++i) {
      const CPrimSprt& s = p->m_aCounter[1 + i];
      EXPECT_FLOAT_EQ(s.m_fX0, 1118.0f - 54.0f * static_cast<float>(i));
      EXPECT_FLOAT_EQ(s.m_fX1 - s.m_fX0, 80.0f);
      EXPECT_FLOAT_EQ(s.m_fY0, 572.0f);
      EXPECT_EQ(s.m_dwColor >> 24, 255u);
    }
    CHudKoCounter::Destroy();
  }
}

TEST_F(KoCounterTest, AChangeBlanksTheDigitsThatReturnRightToLeft) {
  SetKo(0, 1000);
  CHudKoCounter::Create(false);
  CHudKoCounter* p = GetHudKoCounter(0);
  SetKo(0, 1234);
  // Frames after the change: which digits show, and with how many sprites each (a
  // digit returns with three growing copies for 7 frames, then plain).
  struct {
    int32_t nFrame;
    int32_t nDigits;
    int32_t nSprites;
  } const kFrames[] = {
      {0, 0, 0}, {1, 1, 4}, {2, 1, 4}, {3, 2, 8}, {5, 3, 12}, {7, 4, 16}, {8, 4, 13}, {13, 4, 7}, {14, 4, 4}, {20, 4, 4},
  };
  int32_t nFrame = -1;
  for (const auto& f : kFrames) {
    while (nFrame < f.nFrame) {
      p->Update();
      ++nFrame;
    }
    p->LayoutDigits();
    EXPECT_EQ(static_cast<int32_t>(ShownDigits(*p).size()), f.nDigits) << "frame " << f.nFrame;
    EXPECT_EQ(p->m_nCounterUsed - 1, f.nSprites) << "frame " << f.nFrame;
  }
  EXPECT_EQ(ShownDigits(*p), (std::vector<int32_t>{4, 3, 2, 1}));
}

TEST_F(KoCounterTest, AReturningDigitGrowsItsCopiesAndFades) {
  CHudKoCounter::Create(false);
  CHudKoCounter* p = GetHudKoCounter(0);
  SetKo(0, 5);
  p->Update();
  p->Update();  // pulse 15: the ones digit lags 7
  p->LayoutDigits();
  ASSERT_EQ(p->m_nCounterUsed, 5);
  // Copy k grows by 32 (9 - k) 7 / 8 with alpha 31 k / 4; the digit by 32 x 5 x 7 / 8 with alpha 31.
  struct {
    float fGrowth;
    uint32_t dwAlpha;
  } const kSprites[] = {{224, 7}, {196, 15}, {168, 23}, {140, 31}};
  for (int i = 0; i < 4; ++i) {
    const CPrimSprt& s = p->m_aCounter[1 + i];
    EXPECT_EQ(DigitOf(s), 5);
    EXPECT_FLOAT_EQ(s.m_fX0, 1118.0f);
    EXPECT_FLOAT_EQ(s.m_fX1, 1118.0f + 80.0f + kSprites[i].fGrowth) << i;
    EXPECT_FLOAT_EQ(s.m_fY0, 572.0f - kSprites[i].fGrowth / 2) << i;
    EXPECT_FLOAT_EQ(s.m_fY1, 652.0f + kSprites[i].fGrowth / 2) << i;
    EXPECT_EQ(s.m_dwColor >> 24, kSprites[i].dwAlpha) << i;
  }
}

TEST_F(KoCounterTest, ReachingFiftyFlashesFiftyFor23LaidOutFrames) {
  SetKo(0, 49);
  CHudKoCounter::Create(false);
  CHudKoCounter* p = GetHudKoCounter(0);
  EXPECT_EQ(p->m_nNextMilestone, 50);
  p->Update();
  EXPECT_FALSE(p->IsMilestoneActive());

  SetKo(0, 50);
  int32_t nLaidOut = 0;
  for (int i = 0; i < 40; ++i) {
    p->Update();
    if (!p->IsMilestoneActive()) break;
    p->LayoutMilestone();
    ++nLaidOut;
    ASSERT_EQ(p->m_nMilestoneUsed, 8) << "two digits of four sprites";
    if (p->m_nMilestoneTimer == 12) {
      // Full phase: the plain top sprite of each digit, 200 x 200 around its centre.
      const CPrimSprt& ones = p->m_aMilestone[3];
      const CPrimSprt& tens = p->m_aMilestone[7];
      EXPECT_EQ(DigitOf(ones), 0);
      EXPECT_EQ(DigitOf(tens), 5);
      EXPECT_FLOAT_EQ((ones.m_fX0 + ones.m_fX1) / 2, 640.0f + 67.5f);
      EXPECT_FLOAT_EQ((tens.m_fX0 + tens.m_fX1) / 2, 640.0f - 67.5f);
      EXPECT_FLOAT_EQ(ones.m_fX1 - ones.m_fX0, 200.0f);
      EXPECT_FLOAT_EQ((ones.m_fY0 + ones.m_fY1) / 2, 360.0f);
      EXPECT_EQ(ones.m_dwColor >> 24, 96u);
      EXPECT_EQ(ones.m_Prim.GetBlendIndex(), 0u);
      EXPECT_EQ(p->m_aMilestone[0].m_dwColor >> 24, 24u);
      EXPECT_EQ(p->m_aMilestone[0].m_Prim.GetBlendIndex(), 1u) << "the lower three add";
    }
    if (nLaidOut == 5) SetKo(0, 120);  // the count runs on during the flash
  }
  EXPECT_EQ(nLaidOut, 23);
  EXPECT_EQ(p->m_nNextMilestone, 150) << "the next multiple above the count when the flash ends";
}

TEST_F(KoCounterTest, MilestoneCentresByTheNumbersLength) {
  // The ones digit's centre: 640 + 135 m, m = 0.5 below 100, 1 below 1000, else 1.5.
  struct {
    int32_t nReached;
    int32_t nDigits;
    float fOnesCentre;
  } const kCases[] = {{50, 2, 707.5f}, {100, 3, 775.0f}, {950, 3, 775.0f}, {1000, 4, 842.5f}};
  for (const auto& c : kCases) {
    SetKo(0, c.nReached - 1);
    CHudKoCounter::Create(false);
    CHudKoCounter* p = GetHudKoCounter(0);
    SetKo(0, c.nReached);
    for (int i = 0; i < 8; ++i) p->Update();
    p->LayoutMilestone();
    ASSERT_EQ(p->m_nMilestoneUsed, 4 * c.nDigits) << c.nReached;
    const CPrimSprt& ones = p->m_aMilestone[3];
    EXPECT_FLOAT_EQ((ones.m_fX0 + ones.m_fX1) / 2, c.fOnesCentre) << c.nReached;
    CHudKoCounter::Destroy();
  }
}

TEST_F(KoCounterTest, TwoPlayersHaveNoLabelAndTheirOwnPlaces) {
  SetKo(0, 3);
  SetKo(1, 42);
  CHudKoCounter::Create(true);
  CHudKoCounter* p1 = GetHudKoCounter(1);
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(p1->m_nLabelSprites, 0);
  EXPECT_EQ(GetHudKoCounter(0)->m_nLabelSprites, 0);
  p1->LayoutDigits();
  ASSERT_EQ(p1->m_nCounterUsed, 2);
  EXPECT_EQ(ShownDigits(*p1), (std::vector<int32_t>{2, 4}));
  EXPECT_FLOAT_EQ(p1->m_aCounter[0].m_fX0, 1128.0f);
  EXPECT_FLOAT_EQ(p1->m_aCounter[1].m_fX0, 1128.0f - 40.5f);
  EXPECT_FLOAT_EQ(p1->m_aCounter[0].m_fY0, 286.0f + 324.0f);
  EXPECT_FLOAT_EQ(p1->m_aCounter[0].m_fX1 - p1->m_aCounter[0].m_fX0, 60.0f);
}

TEST_F(KoCounterTest, TheLastTwoScenariosShowTheShortLabel) {
  for (int32_t nScenario : {0, 47, 48, 49}) {
    GetGameModeState().m_nScenario = nScenario;
    CHudKoCounter::Create(false);
    const CPrimSprt& label = GetHudKoCounter(0)->m_aCounter[0];
    const bool bShort = nScenario >= 48;
    EXPECT_FLOAT_EQ(label.m_fX0, bShort ? 1084.0f : 956.0f) << nScenario;
    EXPECT_FLOAT_EQ(label.m_fX1, 1188.0f);
    EXPECT_FLOAT_EQ(label.m_fY0, 640.0f);
    EXPECT_FALSE(label.m_Prim.IsHidden());
    CHudKoCounter::Destroy();
  }
}

TEST_F(KoCounterTest, DrawQueuesTheWrittenSpritesAndTheFlash) {
  SetKo(0, 49);
  CHudKoCounter::Create(false);
  CHudKoCounter* p = GetHudKoCounter(0);
  CPrimQueue* pQueue = GetPrimQueue();
  p->LayoutDigits();
  p->Draw();
  ASSERT_EQ(pQueue->GetRangeCount(), 1);
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, &p->m_aCounter[0].m_Prim);
  EXPECT_EQ(reinterpret_cast<const char*>(pQueue->GetRanges()[0].pEnd),
            reinterpret_cast<const char*>(&p->m_aCounter[3]));
  pQueue->Flush();

  SetKo(0, 50);
  p->Update();
  p->LayoutDigits();
  p->LayoutMilestone();
  p->Draw();
  ASSERT_EQ(pQueue->GetRangeCount(), 2) << "the label alone, then the flash";
  EXPECT_EQ(pQueue->GetRanges()[1].pFirst, &p->m_aMilestone[0].m_Prim);
  pQueue->Flush();

  // A reset reads the count again and ends the flash.
  CHudKoCounter::Reset();
  EXPECT_FALSE(p->IsMilestoneActive());
  EXPECT_EQ(p->m_nNextMilestone, 100);
}

}  // namespace

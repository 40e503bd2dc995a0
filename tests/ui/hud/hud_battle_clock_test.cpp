// The battle clock: when it shows, its colour and text through the last ten minutes and
// past the limit, the scenarios that always show it or count up, the restart, the
// places of one and two players, and the one range it queues.
#include "ui/hud/hud_battle_clock.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text_cp1251.h"
#include "tests/ui/hud/hud_fixture.h"
#include "ui/draw/prim_queue.h"

namespace {

constexpr uint32_t kClockWhite = 0xFFFFFFFFu;
constexpr uint32_t kClockRed = 0xff7050ffu;  // (0xff, 0x50, 0x70, 0xff)

class BattleClockTest : public hud_test::HudTest {
 protected:
  // Creates the clock for a scenario and a limit.
  CHudBattleClock* Make(int32_t nScenario, uint32_t dwLimit = kDefaultTimeLimit, bool bTwoPlayers = false) {
    GetGameModeState().m_nScenario = nScenario;
    GetGameModeState().m_dwTimeLimit = dwLimit;
    CHudBattleClock::Create(bTwoPlayers);
    return GetHudBattleClock(0);
  }
  // Updates and lays out frame f; the text shown, empty while hidden.
  std::string At(CHudBattleClock* p, uint32_t dwFrame) {
    GetGameModeState().m_dwFrame = dwFrame;
    CHudBattleClock::Update();
    if (CHudBattleClock::GetUrgency() == kHudClockHidden) return "";
    p->Layout();
    return GlyphText(p->m_aGlyph, CHudBattleClock::kGlyphCount);
  }
};

const std::string kClockTimeUp = plat::kCp1251<"ВРЕМЯ ВЫШЛО">.c_str();

TEST_F(BattleClockTest, ShowsTheLastTenMinutesWhiteThenRedThenTimeUp) {
  CHudBattleClock* p = Make(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(CHudBattleClock::GetLimit(), 324000);
  const struct {
    uint32_t dwFrame;
    int32_t nUrgency;
    const char* pszText;
    uint32_t dwColour;
  } aCases[] = {
      {0, kHudClockHidden, "", 0},
      {287999, kHudClockHidden, "", 0},
      {288000, kHudClockShown, "10'00\"00", kClockWhite},
      {305999, kHudClockShown, "05'00\"01", kClockWhite},
      {306000, kHudClockLastMinutes, "05'00\"00", kClockRed},
      {323940, kHudClockLastMinutes, "00'01\"00", kClockRed},
      {323999, kHudClockLastMinutes, "00'00\"01", kClockRed},
      {324000, kHudClockTimeUp, kClockTimeUp.c_str(), kClockRed},
      {4000000000u, kHudClockTimeUp, kClockTimeUp.c_str(), kClockRed},
  };
  for (const auto& t : aCases) {
    SCOPED_TRACE(t.dwFrame);
    EXPECT_EQ(At(p, t.dwFrame), t.pszText);
    EXPECT_EQ(CHudBattleClock::GetUrgency(), t.nUrgency);
    EXPECT_GE(CHudBattleClock::GetShown(), 0);
    EXPECT_LE(CHudBattleClock::GetShown(), 324000);
    if (t.nUrgency != kHudClockHidden) {
      EXPECT_EQ(p->m_aGlyph[0].m_dwColor, t.dwColour);
    }
  }
}

TEST_F(BattleClockTest, ScenariosThatAlwaysShowAndTheOneThatCountsUp) {
  const struct {
    int32_t nScenario;
    uint32_t dwFrame;
    const char* pszText;
    uint32_t dwColour;
  } aCases[] = {
      {44, 0, "", 0},
      {45, 0, "90'00\"00", kClockWhite},
      {49, 100, "89'58\"33", kClockWhite},
      {50, 0, "", 0},
      {47, 0, "00'00\"00", kClockWhite},
      {47, 100, "00'01\"66", kClockWhite},
      {47, 287999, "79'59\"98", kClockWhite},
      {47, 323999, "89'59\"98", kClockRed},  // the colour still follows the time left
  };
  for (const auto& t : aCases) {
    SCOPED_TRACE(testing::Message() << t.nScenario << " " << t.dwFrame);
    CHudBattleClock::Destroy();
    CHudBattleClock* p = Make(t.nScenario);
    EXPECT_EQ(At(p, t.dwFrame), t.pszText);
    if (*t.pszText != '\0') {
      EXPECT_EQ(p->m_aGlyph[0].m_dwColor, t.dwColour);
    }
  }
  // Counting up stops at the limit.
  CHudBattleClock::Destroy();
  CHudBattleClock* p = Make(47, 6000);
  EXPECT_EQ(At(p, 7000), kClockTimeUp);
  EXPECT_EQ(CHudBattleClock::GetShown(), 6000);
}

TEST_F(BattleClockTest, RestartHidesTheClockAndKeepsLimitAndScenario) {
  CHudBattleClock* p = Make(47, 6000);
  At(p, 100);
  GetGameModeState().m_dwTimeLimit = 99;
  GetGameModeState().m_nScenario = 0;
  CHudBattleClock::Restart();
  EXPECT_EQ(CHudBattleClock::GetUrgency(), kHudClockHidden);
  EXPECT_EQ(CHudBattleClock::GetShown(), 0);
  p->Draw();
  EXPECT_EQ(GetPrimQueue()->GetRangeCount(), 0) << "nothing while hidden";
  EXPECT_EQ(At(p, 100), "00'01\"66") << "scenario 47 and its limit from the creation";
  EXPECT_EQ(CHudBattleClock::GetLimit(), 6000);
}

TEST_F(BattleClockTest, TextIsCentredOnTheClockOfEachPlayer) {
  CHudBattleClock* p = Make(0, kDefaultTimeLimit, true);
  CHudBattleClock* p1 = GetHudBattleClock(1);
  ASSERT_NE(p1, nullptr);
  At(p, 300000);  // 24,000 frames left
  p1->Layout();
  // Eight glyphs of 16 centred on 1094.4.
  EXPECT_NEAR(p->m_aGlyph[0].m_fX0, 1094.4f - 64, 1e-3);
  EXPECT_FLOAT_EQ(p->m_aGlyph[0].m_fY0, 261);
  EXPECT_FLOAT_EQ(p->m_aGlyph[0].m_fY1, 288);
  EXPECT_FLOAT_EQ(p1->m_aGlyph[0].m_fY0, 585);
  EXPECT_EQ(GlyphText(p1->m_aGlyph, 18), "06'40\"00");

  CHudBattleClock::Destroy();
  p = Make(0);
  At(p, 324000);
  // "ВРЕМЯ ВЫШЛО": 11 glyphs of 18 centred on 1056 (its right edge stays inside 1184).
  EXPECT_NEAR(p->m_aGlyph[0].m_fX0, 1056 - 5.5f * 18, 1e-3);
  EXPECT_FLOAT_EQ(p->m_aGlyph[0].m_fY0, 341);
  EXPECT_FLOAT_EQ(p->m_aGlyph[0].m_fY1, 371);
}

TEST_F(BattleClockTest, DrawQueuesThe18GlyphsWhileShown) {
  CHudBattleClock* p = Make(45);
  At(p, 0);
  p->Draw();
  CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_EQ(pQueue->GetRangeCount(), 1);
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, &p->m_aGlyph[0].m_Prim);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pQueue->GetRanges()[0].pEnd),
            reinterpret_cast<const uint8_t*>(&p->m_aGlyph[18]));
  pQueue->Flush();
}

}  // namespace

// The campaign ending: the totals and their caps, the rank table, the card texts, and
// the screen driven frame by frame (panels opening, the card carousel, confirm).
#include "screens/story/camend_routine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_flow.h"
#include "tests/screens/story/saveload_fixture.h"

namespace saveload_test {
namespace {

// The three helpers give their formatter a 32-byte buffer and return the text as a string, so that
// the checks compare whole texts and not pointers.
std::string Points(uint32_t v) {
  char sz[32];
  FormatCamEndCardPoints(sz, sizeof(sz), v);
  return sz;
}
std::string Kos(uint32_t v) {
  char sz[32];
  FormatCamEndCardKos(sz, sizeof(sz), v);
  return sz;
}
std::string Time(uint32_t v) {
  char sz[32];
  FormatCamEndCardTime(sz, sizeof(sz), v);
  return sz;
}

// Times count 60 ticks to the second, and the hundredths are cut, not rounded: 359999 ticks are
// 5999 seconds and 59 ticks, 59 * 100 / 60 = 98, hence 99'59"98. 400000 ticks would need a third
// minute digit, so they give that same text.
TEST(CamEndTextTest, CardTextsAreCapped) {
  EXPECT_EQ(Time(324000), "90'00\"00");
  EXPECT_EQ(Time(359999), "99'59\"98");
  EXPECT_EQ(Time(400000), "99'59\"98");
  // 3690 ticks are 61.5 seconds. The one-digit minute is padded with a space, which keeps the text
  // at its full width.
  EXPECT_EQ(Time(3600 + 60 + 30), " 1'01\"50");
  EXPECT_EQ(Points(99999), "27500");
  EXPECT_EQ(Points(1234), "1234");
  EXPECT_EQ(Kos(12000), "9999");
}

// Each time is cut to hundredths before the sum: 59 ticks give 98, and six of them 588, or 5
// seconds 88. Summing the ticks first would give 354 ticks, or 5 seconds 90.
TEST(CamEndTextTest, TotalsCutEachTimeToHundredthsAndCountOnlyClearedBattles) {
  S_STAGE_RESULT records[6];
  for (S_STAGE_RESULT& r : records) {
    r.m_dwTime = 59;
    r.m_byCleared = 1;
    r.m_dwScore = 100;
    r.m_dwKoCount = 10;
  }
  S_CAMPAIGN_TOTALS totals = ComputeCampaignTotals(records);
  EXPECT_EQ(totals.m_qwMinutes, 0u);
  EXPECT_EQ(totals.m_dwSeconds, 5u);
  EXPECT_EQ(totals.m_dwHundredths, 88u);
  EXPECT_EQ(totals.m_qwPoints, 600u);
  EXPECT_EQ(totals.m_qwKos, 60u);

  records[2].m_byCleared = 0;
  records[3].m_dwTime = 59 * 60 + 30;  // seconds carry into a minute
  totals = ComputeCampaignTotals(records);
  EXPECT_EQ(totals.m_qwPoints, 500u);
  EXPECT_EQ(totals.m_qwMinutes, 1u);
  EXPECT_EQ(totals.m_dwSeconds, 3u);
  // Four times 98 hundredths plus 59.50 seconds make 63.42 seconds; the uncleared record adds no
  // time either.
  EXPECT_EQ(totals.m_dwHundredths, 42u);

  // Stored values beyond their caps (a damaged save) are summed without wrapping, then capped.
  for (S_STAGE_RESULT& r : records) {
    r.m_byCleared = 1;
    r.m_dwScore = 0xFFFFFFFFu;
    r.m_dwKoCount = 0xFFFFFFFFu;
    r.m_dwTime = 0xFFFFFFFFu;
  }
  totals = ComputeCampaignTotals(records);
  // The sum keeps its full 64-bit value; the caps come in only when the text is formatted.
  EXPECT_EQ(totals.m_qwPoints, 6ull * 0xFFFFFFFFull);
  char szPoints[24], szKos[24], szTime[24];
  // One size serves the three buffers, so they must be equally long. Points and KOs stop at six
  // times the limit of one card: 6 * 27500 = 165000 and 6 * 9999 = 59994.
  FormatCamEndTotals(totals, szPoints, szKos, szTime, sizeof(szPoints));
  EXPECT_EQ(std::string(szPoints), "165000");
  EXPECT_EQ(std::string(szKos), "59994");
  EXPECT_EQ(std::string(szTime), "999'59\"99");
}

// The rows probe three limits: at least 32000 points, at least 3600 KOs, at most 79 minutes. Each
// mix of met and missed limits has its own odd cell, from 1 with all met to 15 with none.
TEST(CamEndTextTest, TheRankTableAndTheHighDifficulties) {
  struct S_ROW {
    uint64_t qwPoints, qwKos, qwMinutes;
    int32_t iCell;
  };
  const S_ROW kRows[] = {
      {32000, 3600, 79, 1}, {31999, 3600, 79, 3}, {32000, 3600, 80, 5},  {32000, 3599, 79, 7},
      {32000, 3599, 80, 9}, {0, 0, 0, 11},        {0, 9999, 200, 13}, {0, 0, 80, 15},
  };
  for (const S_ROW& r : kRows) {
    for (int32_t d : {0, 1, 2, 5}) {
      EXPECT_EQ(GetCampaignRankCell(r.qwPoints, r.qwKos, r.qwMinutes, d), r.iCell) << r.iCell << " " << d;
    }
    // Difficulties 3 and 4 take the even cell just before; 5 is ranked like the low ones.
    for (int32_t d : {3, 4}) {
      EXPECT_EQ(GetCampaignRankCell(r.qwPoints, r.qwKos, r.qwMinutes, d), r.iCell - 1) << r.iCell << " " << d;
    }
  }
}

class CamEndTest : public SaveLoadTest {
 protected:
  void SetUp() override {
    SaveLoadTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be looked
    // for here.
    if (HasFatalFailure()) return;
    CLinkDataWriter writer;
    writer.SetPlain(kUiCommonSheetFileId,
                    tools::BuildUiPagePack(std::vector<std::pair<uint32_t, uint32_t>>(40, {2, 2})));
    writer.SetPlain(kUiGlyphFileId, tools::BuildUiPagePack({{4, 4}}));
    writer.SetPlain(kCtrl2DProgramFileId, tools::BuildCtrl2DProgramPack());
    writer.SetPlain(kCamEndPackFileId, story_test::SmallAtlasPack(g_CamEndAtlas));
    // The archive is closed before its file is written anew, then opened again so that the screen
    // reads the packs made here.
    GetLinkDataArchive()->Close();
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }
  void TearDown() override {
    m_End.Release();
    SaveLoadTest::TearDown();
  }
  // Runs one frame with the given keys. A key just pressed also counts as held, and the record is
  // cleared afterwards so that no key carries over into the next frame.
  void EndFrame(uint64_t qwPressed = 0, uint64_t qwHeld = 0) {
    S_INPUT_RECORD& input = GetInputRecord(0);
    input.pressed = qwPressed;
    input.held = qwPressed | qwHeld;
    m_End.Update();
    m_End.Draw();
    GetInputRecord(0) = S_INPUT_RECORD{};
  }
  // Looks before it runs a frame, so a screen already at rest gets no extra one; a screen that has
  // not settled after 400 frames gives false.
  bool RunUntilBrowsing() {
    for (int32_t i = 0; i < 400; ++i) {
      if (m_End.m_iState == CCamEndRoutine::kBrowsing && m_End.m_iCardState == CCamEndRoutine::kPanelShown) return true;
      EndFrame();
    }
    return false;
  }
  CCamEndRoutine m_End;
};

constexpr uint64_t kLeft = 1u << 13, kRight = 1u << 14;

TEST_F(CamEndTest, CardsSlideBetweenNeighboursAndConfirmLeaves) {
  S_SAVE_SLOT& block = GetGameFlow()->m_SaveBlock;
  block = S_SAVE_SLOT{};
  block.m_iCampaign = 3;
  block.m_iDifficulty = 4;
  block.m_aStage[0].m_byCleared = 1;
  block.m_aStage[0].m_dwScore = 40000;
  m_End.Init(nullptr);
  EXPECT_EQ(m_Music.m_dwTrack, kCamEndMusicTrack);
  EXPECT_FALSE(m_End.IsFinished());
  ASSERT_TRUE(RunUntilBrowsing());
  EXPECT_EQ(m_Se.m_adwPlayed.front(), 0u) << "the totals panel opens with sound 0";
  EXPECT_FALSE(m_End.m_TotalsPanel.m_Difficulty.m_Prim.IsHidden());
  // Points and time meet their limits and the KOs do not: cell 7, less one for difficulty 4.
  EXPECT_EQ(GetCampaignRankCell(40000, 0, 0, 4), 6);

  // Left from card 0: back to 5.
  EndFrame(0, kLeft);
  // The direction is stored apart from the index: 0 to 5 is a step back although the number grows.
  // The leaving and the arriving card are both drawn meanwhile.
  EXPECT_EQ(m_End.m_iSelected, 5);
  EXPECT_EQ(m_End.m_iCardState, CCamEndRoutine::kPanelSliding);
  EXPECT_EQ(m_End.m_byForward, 0);
  EXPECT_EQ(m_End.m_iCardsDrawn, 2);
  EndFrame(0, kLeft);  // held on: no second step while it slides
  EXPECT_EQ(m_End.m_iSelected, 5);
  ASSERT_TRUE(RunUntilBrowsing());
  EXPECT_EQ(m_End.m_iShownCard, 5);
  // Right from card 5: forward to 0.
  EndFrame(0, kRight);
  EXPECT_EQ(m_End.m_iSelected, 0);
  EXPECT_EQ(m_End.m_byForward, 1);
  ASSERT_TRUE(RunUntilBrowsing());
  EXPECT_EQ(m_End.m_iShownCard, 0);

  EndFrame(kDecide);
  EXPECT_EQ(m_End.m_iState, CCamEndRoutine::kLeaving);
  EXPECT_EQ(m_Music.m_dwLastFade, 200u);
  for (int32_t i = 0; i < 60 && !m_End.IsFinished(); ++i) EndFrame();
  EXPECT_TRUE(m_End.IsFinished());
  EXPECT_EQ(m_End.m_iResult, 0);
}

TEST_F(CamEndTest, NoDifficultyHidesItsPictureAndAnUnknownCampaignNamesNoBattle) {
  S_SAVE_SLOT& block = GetGameFlow()->m_SaveBlock;
  block = S_SAVE_SLOT{};
  block.m_iCampaign = 17;
  block.m_iDifficulty = 5;
  m_End.Init(nullptr);
  ASSERT_TRUE(RunUntilBrowsing());
  EXPECT_TRUE(m_End.m_TotalsPanel.m_Difficulty.m_Prim.IsHidden());
  EXPECT_TRUE(m_End.m_aCard[0].m_Name.m_Prim.IsHidden());
  // The card keeps its number although campaign 17 has no name to show.
  EXPECT_FALSE(m_End.m_aCard[0].m_Number.m_Prim.IsHidden());
}

}  // namespace
}  // namespace saveload_test

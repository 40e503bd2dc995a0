// The challenge screens' panels on the sample game data: the time text, entering a
// result into a table (its clamp and its refusals), the ranking panel's rows, switch
// and mark, and the course wheel's plates, title clip and opening spin.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "screens/challenge/challenge_packs.h"
#include "screens/challenge/challenge_records.h"
#include "screens/challenge/course_rank_panel.h"
#include "screens/challenge/course_wheel.h"
#include "screens/challenge_scores.h"
#include "tests/support/screen_harness.h"
#include "tools/savedata/savedata_tool.h"
#include "ui/draw/prim_queue.h"
#include "ui/text/font_set.h"

namespace challenge_panels_test {

class ChallengePanelsTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    m_pSavedData = std::make_unique<CGameData>(*GetGameData());
    m_nHeapFree = GetGameHeap().GetFreeBytes();
    ASSERT_TRUE(LoadChallengePack(kPackCourseSel));
    ASSERT_TRUE(LoadChallengePack(kPackRanking));
  }
  void TearDown() override {
    FreeChallengePack(kPackCourseSel);
    FreeChallengePack(kPackRanking);
    EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_nHeapFree) << "the packs and their holders are given back";
    *GetGameData() = *m_pSavedData;
    ScreenHarnessTest::TearDown();
  }
  int32_t Queued() {
    CPrimQueue* pQueue = GetPrimQueue();
    const int32_t n = pQueue->GetRangeCount();
    pQueue->Flush();
    return n;
  }

  std::unique_ptr<CGameData> m_pSavedData;
  size_t m_nHeapFree = 0;
};

TEST_F(ChallengePanelsTest, RecordTimeTexts) {
  struct Case {
    int32_t nFrames;
    const char* pszText;
  };
  for (const Case& c : {Case{0, " 0'00\"00"}, Case{12600, " 3'30\"00"}, Case{3725, " 1'02\"08"},
                        Case{359999, "99'59\"98"}, Case{400000, "99'59\"98"}, Case{-5, " 0'00\"00"}}) {
    char sz[16];
    FormatRecordTime(sz, sizeof(sz), c.nFrames);
    EXPECT_STREQ(sz, c.pszText) << c.nFrames;
  }
  char sz[16];
  FormatRecordValue(sz, sizeof(sz), 0, -1);
  EXPECT_STREQ(sz, "-");
  FormatRecordValue(sz, sizeof(sz), 3, 1234);
  EXPECT_STREQ(sz, "1234");
}

TEST_F(ChallengePanelsTest, EnteringResultsClampsAndRefuses) {
  CGameData& data = *GetGameData();
  const CGameData before = data;
  // A time past the stored width would wrap to 4,464 frames and take row 0; clamped to
  // 65,535 it does not beat row 9.
  EXPECT_EQ(InsertChallengeRecord(2, 3, 70000), 0);
  EXPECT_EQ(std::memcmp(data.m_aRanking, before.m_aRanking, sizeof(data.m_aRanking)), 0);
  // A KO count past it enters as 65,535.
  EXPECT_EQ(InsertChallengeRecord(0, 3, 70000), 1);
  EXPECT_EQ(data.m_aRanking[0][0].m_wValue, 65535);
  EXPECT_EQ(data.m_aRanking[0][0].m_byCharaId, 3);
  EXPECT_EQ(data.m_aRanking[0][1].m_wValue, before.m_aRanking[0][0].m_wValue);
  // No value, no course, a course out of range: nothing is written.
  const CGameData after = data;
  for (int32_t nCourse : {-1, 5, 99}) EXPECT_EQ(InsertChallengeRecord(nCourse, 3, 100), 0);
  EXPECT_EQ(InsertChallengeRecord(1, 3, kChallengeNoValue), 0);
  EXPECT_EQ(std::memcmp(data.m_aRanking, after.m_aRanking, sizeof(data.m_aRanking)), 0);
  // Reads outside the table give an empty row.
  EXPECT_EQ(ReadChallengeRecord(5, 0).m_byCharaId, kChallengeNoOfficer);
  EXPECT_EQ(ReadChallengeRecord(0, 10).m_wValue, 0);
  // Officer ids from a damaged save name nobody.
  EXPECT_STREQ(GetRecordHolderName(41), "");
  EXPECT_STREQ(GetRecordHolderName(255), "");
}

TEST_F(ChallengePanelsTest, RankPanelRowsEnterTwoFramesApartAndTheMarkStaysOnItsCourse) {
  CCourseRankPanel panel;
  panel.Reset();
  panel.Draw();
  EXPECT_EQ(Queued(), 0);
  panel.Open(2);
  panel.SetMark(2, 3);
  for (int32_t i = 0; i < 12; ++i) panel.Update();
  ASSERT_EQ(panel.m_nState, CCourseRankPanel::kStateShown);
  panel.Layout();
  EXPECT_TRUE(panel.IsMarkShown());
  EXPECT_FALSE(panel.m_MarkBar.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(panel.m_MarkBar.m_afPos[1], 211.0f + 2 * 36.0f);
  EXPECT_STREQ(panel.m_aszValue[0], " 3'30\"00");
  panel.Draw();
  EXPECT_EQ(Queued(), 1);

  // Switching: row i starts 2 i frames after row 0 and takes 12 frames; even rows come
  // from the left, odd rows from the right.
  panel.m_nState = CCourseRankPanel::kStateSwitching;
  panel.m_nCounter = 0;
  panel.m_nCourse = 3;
  struct Case {
    int32_t nCounter, nRow;
    float fOffset;
    uint32_t dwAlpha;
  };
  const float s = std::sin(2.0f / 12.0f * 3.14159265f / 2);
  const Case cases[] = {
      {0, 0, -32.0f, 0},   {2, 0, 32.0f * s - 32.0f, static_cast<uint32_t>(255.0f * s)},
      {2, 1, 32.0f, 0},    {4, 1, 32.0f - 32.0f * s, static_cast<uint32_t>(255.0f * s)},
      {12, 0, 0.0f, 255},  {18, 9, 32.0f, 0},
      {30, 9, 0.0f, 255},
  };
  for (const Case& c : cases) {
    panel.m_nCounter = c.nCounter;
    float fOffset = 0.0f;
    uint32_t dwAlpha = 0;
    panel.GetRowPlacement(c.nRow, &fOffset, &dwAlpha);
    EXPECT_NEAR(fOffset, c.fOffset, 1e-3) << c.nCounter << " " << c.nRow;
    EXPECT_EQ(dwAlpha, c.dwAlpha) << c.nCounter << " " << c.nRow;
  }
  panel.m_nCounter = 0;
  for (int32_t i = 0; i < 30; ++i) panel.Update();
  ASSERT_EQ(panel.m_nState, CCourseRankPanel::kStateShown);
  panel.Layout();
  EXPECT_FALSE(panel.IsMarkShown()) << "the mark belongs to course 2";
  EXPECT_TRUE(panel.m_MarkBar.m_Prim.IsHidden());
  EXPECT_EQ(panel.m_aszValue[0], std::to_string(GetGameData()->m_aRanking[3][0].m_wValue));
  panel.m_nState = CCourseRankPanel::kStateSwitching;
  panel.m_nCounter = 0;
  panel.m_nCourse = 2;
  for (int32_t i = 0; i < 30; ++i) panel.Update();
  panel.Layout();
  EXPECT_TRUE(panel.IsMarkShown());
}

TEST_F(ChallengePanelsTest, RankRowsOfDamagedOfficersShowNoNameOrPicture) {
  // Rows as a damaged save holds them, written by the save tool.
  CGameData& data = *GetGameData();
  ASSERT_TRUE(SetRankingRow(&data, 1, 0, 200, 7));
  ASSERT_TRUE(SetRankingRow(&data, 1, 1, 180, 41));
  ASSERT_TRUE(SetRankingRow(&data, 1, 2, 160, 44));
  ASSERT_TRUE(SetRankingRow(&data, 1, 3, 65535, 255));
  CCourseRankPanel panel;
  panel.Reset();
  panel.Open(1);
  panel.Layout();
  EXPECT_FALSE(panel.m_aRow[0].m_aPicture[0].m_Prim.IsHidden());
  for (int32_t nRow : {1, 2, 3}) {
    for (const CPrimQuad& q : panel.m_aRow[nRow].m_aPicture) EXPECT_TRUE(q.m_Prim.IsHidden()) << nRow;
  }
  EXPECT_STREQ(panel.m_aszValue[3], "65535");
  // The picture grid holds cells 0 to 44; 40 is the last officer's.
  uint32_t dwColumn = 0, dwRow = 0;
  EXPECT_TRUE(GetRecordPictureCell(40, &dwColumn, &dwRow));
  EXPECT_EQ(dwColumn, 0u);
  EXPECT_EQ(dwRow, 8u);
  for (uint32_t dwOfficer : {41u, 44u, 45u, 255u}) EXPECT_FALSE(GetRecordPictureCell(dwOfficer, &dwColumn, &dwRow));
  // Rank 10 is two digits ending 14 units left of the row.
  const CRankRow& last = panel.m_aRow[9];
  EXPECT_FALSE(last.m_aDigit[0].m_Prim.IsHidden());
  EXPECT_FALSE(last.m_aDigit[1].m_Prim.IsHidden());
  EXPECT_TRUE(last.m_aDigit[2].m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(last.m_aDigit[0].m_fX1, CCourseRankPanel::kRowX - 14.0f);
  EXPECT_FLOAT_EQ(last.m_aDigit[1].m_fX1, CCourseRankPanel::kRowX - 14.0f - 28.0f);
}

TEST_F(ChallengePanelsTest, WheelDrawsNothingAfterReset) {
  CCourseWheel wheel;
  wheel.Reset();
  wheel.Update();
  wheel.Layout();
  wheel.Draw();
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(wheel.m_nPlateCourse, 5);
  EXPECT_EQ(wheel.m_nTitleCourse, 5);
  EXPECT_EQ(wheel.m_nRecordCourse, 5);
}

TEST_F(ChallengePanelsTest, WheelHalfwayThroughAForwardSwitch) {
  CCourseWheel wheel;
  wheel.Reset();
  wheel.Open(0);
  for (int32_t i = 0; i < 61 && wheel.m_nState != CCourseWheel::kShown; ++i) wheel.Update();
  ASSERT_EQ(wheel.m_nState, CCourseWheel::kShown);
  wheel.Turn(1);
  EXPECT_EQ(wheel.m_byForward, 1);
  for (int32_t i = 0; i < 7; ++i) wheel.Update();
  ASSERT_EQ(wheel.m_nPlateCounter, 7);
  struct Row {
    int32_t nCourse;
    float fAngle, fScale, fAlpha, fLit;
  };
  // Each slot halfway from its forward neighbour to its own place (slot 6 has none).
  const Row rows[CCourseWheel::kSlots] = {
      {2, 0.804f, 0.29f, 0.2f, 0.0f},  {3, 0.775f, 0.43f, 0.45f, 0.0f}, {4, 0.7455f, 0.59f, 0.55f, 0.0f},
      {0, 0.7025f, 0.84f, 0.8f, 0.5f}, {1, 0.6405f, 1.01f, 0.8f, 0.5f}, {2, 0.5725f, 1.035f, 0.3f, 0.0f},
      {3, 0.54f, 1.05f, 0.0f, 0.0f},
  };
  for (int32_t i = 0; i < CCourseWheel::kSlots; ++i) {
    const CCourseWheel::S_PLATE plate = wheel.GetPlate(i);
    const Row& r = rows[i];
    EXPECT_EQ(plate.nCourse, r.nCourse) << i;
    EXPECT_NEAR(plate.fX, 629.0f + 450.0f * std::sin(2 * 3.14159265f * r.fAngle), 1e-2) << i;
    EXPECT_NEAR(plate.fY, 259.0f - 388.0f * std::cos(2 * 3.14159265f * r.fAngle), 1e-2) << i;
    EXPECT_NEAR(plate.fScale, r.fScale, 1e-5) << i;
    EXPECT_NEAR(plate.fAlpha, r.fAlpha, 1e-5) << i;
    EXPECT_NEAR(plate.fLit, r.fLit, 1e-5) << i;
  }
  // Backward: from 1 to 0 the neighbours are the slots before.
  for (int32_t i = 0; i < 8; ++i) wheel.Update();
  ASSERT_EQ(wheel.m_nState, CCourseWheel::kShown);
  wheel.Turn(0);
  EXPECT_EQ(wheel.m_byForward, 0);
  for (int32_t i = 0; i < 7; ++i) wheel.Update();
  EXPECT_NEAR(wheel.GetPlate(4).fScale, (1.0f + 0.68f) / 2, 1e-5);
  EXPECT_NEAR(wheel.GetPlate(5).fLit, 0.5f, 1e-5);
  EXPECT_NEAR(wheel.GetPlate(0).fScale, 0.22f, 1e-5);
}

TEST_F(ChallengePanelsTest, WheelOpeningSpinsEightPlatesAndStopsOnTheCourse) {
  CCourseWheel wheel;
  wheel.Reset();
  wheel.Open(3);
  std::vector<int32_t> seen;
  while (wheel.m_nPlateState == CCourseWheel::kOpening) {
    const int32_t nCourse = wheel.GetPlate(4).nCourse;
    if (seen.empty() || seen.back() != nCourse) seen.push_back(nCourse);
    wheel.Update();
  }
  // Slot 4 runs forward one course at a time through eight plates from course 3 + 3,
  // the last of them the chosen course arriving at its place.
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 0, 1, 2, 3}));
  EXPECT_EQ(wheel.m_nPlateState, CCourseWheel::kShown);
  EXPECT_EQ(wheel.GetPlate(4).nCourse, 3);
  EXPECT_FLOAT_EQ(wheel.GetPlate(4).fLit, 1.0f);
  // The other parts follow: the title from panel frame 16, the description and record
  // line from 48, all shown once the panel is.
  while (wheel.m_nState != CCourseWheel::kShown) wheel.Update();
  EXPECT_EQ(wheel.m_nTitleCourse, 3);
  EXPECT_EQ(wheel.m_nDescCourse, 3);
  EXPECT_EQ(wheel.m_nRecordCourse, 3);
  wheel.Layout();
  EXPECT_STREQ(wheel.m_szRecordValue, std::to_string(GetGameData()->m_aRanking[3][0].m_wValue).c_str());
}

// The record line under the wheel: the holder's name, at most 200 units from 904, ends
// a gap before the record's value right-aligned to 1184 (a time, the widest value, under
// the longest name of the data).
TEST_F(ChallengePanelsTest, WheelRecordHoldersNameEndsBeforeTheRecord) {
  const test_support::S_LONGEST_NAME longest = test_support::FindLongestName(kChallengeNoOfficer, GetRecordHolderName);
  GetGameData()->m_aRanking[kChallengeTimeCourse][0].m_byCharaId = static_cast<uint8_t>(longest.dwIndex);
  GetGameData()->m_aRanking[kChallengeTimeCourse][0].m_wValue = 20 * 60 + 33;
  CCourseWheel wheel;
  wheel.Reset();
  wheel.Open(kChallengeTimeCourse);
  for (int32_t i = 0; i < 200 && wheel.m_nState != CCourseWheel::kShown; ++i) wheel.Update();
  ASSERT_EQ(wheel.m_nState, CCourseWheel::kShown);
  wheel.Layout();
  // Where the name's last glyph's advance ends.
  const char* pszName = GetRecordHolderName(longest.dwIndex);
  const uint32_t dwGlyphs = MeasureText(pszName, S_TEXT_LAYOUT{}, 22.0f, 32.0f, 0.0f, 1280.0f, nullptr, nullptr);
  ASSERT_GT(dwGlyphs, 0u);
  const CPrimSprt& last = wheel.m_aRecordName[dwGlyphs - 1];
  const float fNameLeft = wheel.m_aRecordName[0].m_fX0;
  const float fNameRight = last.m_fX0 + GetTextAdvance(static_cast<uint8_t>(pszName[std::strlen(pszName) - 1])) *
                                            (last.m_fX1 - last.m_fX0) / kTextBaseGlyphWidth;
  const size_t nValue = std::strlen(wheel.m_szRecordValue);
  ASSERT_GE(nValue, 7u) << wheel.m_szRecordValue;
  float fValueLeft = 1280.0f;
  for (size_t i = 0; i < nValue; ++i) fValueLeft = std::min(fValueLeft, wheel.m_aRecordValue[i].m_fX0);
  EXPECT_FLOAT_EQ(fNameLeft, 904.0f);
  EXPECT_GT(fNameRight, 904.0f + 100.0f) << "the name is drawn";
  EXPECT_LE(fNameRight, fValueLeft - 8.0f + 0.01f) << "the name runs into the record";
}

TEST_F(ChallengePanelsTest, WheelTitleClipHeights) {
  CCourseWheel wheel;
  wheel.Reset();
  struct Case {
    int32_t nState, nCounter;
    float fHeight, fRuleY0;
  };
  const Case cases[] = {
      {CCourseWheel::kOpening, 10, 0.0f, 392.0f},       {CCourseWheel::kOpening, 26, 208.0f, 392.0f - 105.5f},
      {CCourseWheel::kOpening, 32, 416.0f, 181.0f},     {CCourseWheel::kShown, 0, 416.0f, 181.0f},
      {CCourseWheel::kClosing, 4, 208.0f, 181.0f + 105.5f}, {CCourseWheel::kClosing, 12, 0.0f, 392.0f},
  };
  for (const Case& c : cases) {
    wheel.m_nTitleState = c.nState;
    wheel.m_nTitleCounter = c.nCounter;
    float fY = 0, fH = 0, fX = 0, fY0 = 0, fY1 = 0;
    wheel.GetTitleClip(&fY, &fH, &fX, &fY0, &fY1);
    EXPECT_FLOAT_EQ(fH, c.fHeight) << c.nState << " " << c.nCounter;
    EXPECT_FLOAT_EQ(fY, c.fHeight >= 416.0f ? 184.0f : 392.0f - c.fHeight / 2) << c.nCounter;
    EXPECT_FLOAT_EQ(fY0, c.fRuleY0) << c.nState << " " << c.nCounter;
  }
  // A title part counts 32 frames open: at counter 32 it is shown with its full clip.
  wheel.m_nTitleState = CCourseWheel::kOpening;
  wheel.m_nTitleCounter = 31;
  wheel.Update();
  EXPECT_EQ(wheel.m_nTitleState, CCourseWheel::kShown);
}

}  // namespace challenge_panels_test

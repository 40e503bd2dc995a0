// The challenge result panel on the sample data, drawn by the OpenGL picture back end
// offscreen and read back: on both of its lines the holder's name ends before the time
// right-aligned after it. Skips, naming the reason, without an offscreen context.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/save/game_data.h"
#include "screens/challenge/challenge_packs.h"
#include "screens/challenge/challenge_records.h"
#include "screens/challenge/challenge_result_panel.h"
#include "screens/challenge_scores.h"
#include "tests/support/picture_strokes.h"
#include "tests/support/screen_harness.h"

namespace challenge_picture_test {

class ChallengePictureTest : public test_support::ScreenHarnessTest {
 protected:
  ChallengePictureTest() : ScreenHarnessTest(true) {}
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(LoadChallengePack(kPackChallengeResult));
    m_bPack = true;
  }
  void TearDown() override {
    if (m_bPack) FreeChallengePack(kPackChallengeResult);
    ScreenHarnessTest::TearDown();
  }
  bool m_bPack = false;
};

// A timed course's result by the officer with the longest name of the data, under the
// course record held by the same officer: each line's name (the pixels that change when
// its glyphs are left out of the frame) ends before its time's.
TEST_F(ChallengePictureTest, TheResultsNamesEndBeforeTheirTimes) {
  const test_support::S_LONGEST_NAME longest = test_support::FindLongestName(kChallengeNoOfficer, GetRecordHolderName);
  ASSERT_GT(longest.fWidth, 428.0f - 8 * 16.0f - 152.0f) << "a name longer than the space before a time";

  CChallengeResultPanel panel;
  panel.Reset();
  panel.Open(kChallengeTimeCourse, longest.dwIndex, 20 * 60 + 33, 2, longest.dwIndex, 15 * 60 + 7);
  panel.Update();
  panel.Finish();
  for (int32_t i = 0; i < 16; ++i) panel.Update();
  panel.Layout();
  ASSERT_EQ(panel.m_nState, CChallengeResultPanel::kFinished);
  ASSERT_EQ(panel.m_Trans.m_dwEnable, 0u) << "the panel at rest";

  const auto Draw = [&] { Frame(std::function<void()>(), [&] { panel.Draw(); }); };
  uint32_t dwWidth = 0;
  const std::vector<uint32_t> full = ShootFrame("challenge_result.png", Draw, &dwWidth);
  // The frame again without both lines' names, and without both times: the pixels that
  // change within a line's rows are its name's or its time's.
  const auto ShootWithout = [&](CPrimSprt* (*pfnPart)(CResultLine&), size_t n) {
    std::vector<bool> abHidden;
    for (CResultLine& line : panel.m_aLine) {
      CPrimSprt* pSprites = pfnPart(line);
      for (size_t i = 0; i < n; ++i) abHidden.push_back(pSprites[i].m_Prim.IsHidden()), pSprites[i].m_Prim.SetHidden(true);
    }
    std::vector<uint32_t> shot = ShootFrame("challenge_result_part.png", Draw);
    size_t k = 0;
    for (CResultLine& line : panel.m_aLine) {
      CPrimSprt* pSprites = pfnPart(line);
      for (size_t i = 0; i < n; ++i) pSprites[i].m_Prim.SetHidden(abHidden[k++]);
    }
    return shot;
  };
  const std::vector<uint32_t> noNames =
      ShootWithout([](CResultLine& line) { return &line.m_aName[0]; }, CResultLine::kNameGlyphs);
  const std::vector<uint32_t> noTimes =
      ShootWithout([](CResultLine& line) { return &line.m_aValue[0]; }, CResultLine::kValueGlyphs);
  for (const CResultLine& line : panel.m_aLine) {
    SCOPED_TRACE(&line == &panel.m_aLine[0] ? "the result's line" : "the record's line");
    const CPrimSprt& glyph = line.m_aValue[0];
    const test_support::S_PIXEL_RECT rows = {0, static_cast<uint32_t>(glyph.m_fY0 * 1.5f + 60) - 2, dwWidth,
                                             static_cast<uint32_t>(glyph.m_fY1 * 1.5f + 60) + 2};
    const test_support::S_CHANGED_BOX name = test_support::FindChangedBox(full, noNames, dwWidth, rows);
    const test_support::S_CHANGED_BOX time = test_support::FindChangedBox(full, noTimes, dwWidth, rows);
    EXPECT_GT(name.dwCount, 400u) << "the name's glyphs";
    EXPECT_GT(time.dwCount, 200u) << "the time's glyphs";
    EXPECT_LT(name.x1, time.x0) << "the name runs into the time";
  }
}

}  // namespace challenge_picture_test

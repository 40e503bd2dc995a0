// The options screen's top menu on the sample data, drawn by the OpenGL picture back
// end offscreen and read back: every row's label picture shows its words as letters
// (light strokes with gaps between them, each row's of its own), not as a block of
// colour that tells one entry from no other. Skips, naming the reason, without an
// offscreen context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/save/game_data.h"
#include "screens/options/option_routine.h"
#include "tests/support/picture_strokes.h"
#include "tests/support/screen_harness.h"
#include "ui/widgets/command_menu.h"
#include "ui/widgets/widget_cycle.h"

namespace option_picture_test {

using test_support::ReadStrokes;
using test_support::S_STROKES;

class OptionPictureTest : public test_support::ScreenHarnessTest {
 protected:
  OptionPictureTest() : ScreenHarnessTest(true) {}
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_SavedData = std::make_unique<CGameData>(*GetGameData());
  }
  void TearDown() override {
    if (m_bInit) m_Routine.Release();
    if (m_SavedData) *GetGameData() = *m_SavedData;
    ScreenHarnessTest::TearDown();
  }

  // Frames without drawing (the software rasteriser is slow; the menu's state does not
  // depend on its draws) until the condition holds.
  bool RunUntil(const std::function<bool()>& done, int32_t n = 300) {
    for (int32_t i = 0; i < n && !done(); ++i) Frame([&] { m_Routine.Update(); }, std::function<void()>());
    return done();
  }
  // One frame drawn as it stands (no update) and written; its pixels.
  std::vector<uint32_t> Shoot(const char* pszKeep) {
    return ShootFrame(pszKeep, [&] { Frame(std::function<void()>(), [&] { m_Routine.Draw(); }); }, &m_dwWidth);
  }

  COptionRoutine m_Routine;
  bool m_bInit = false;
  uint32_t m_dwWidth = 0;
  std::unique_ptr<CGameData> m_SavedData;
};

// The labels' letters are their light pixels (white, the highlighted row's warm yellow)
// inside each label's rectangle, where the row's band is dark. A label painted as a flat
// block shows no such strokes (or one light block as wide as the label); words show
// thin strokes, and no two rows alike.
TEST_F(OptionPictureTest, TheTopMenusRowLabelsAreWordsNotBlocks) {
  m_Routine.Init(nullptr);
  m_bInit = true;
  ASSERT_TRUE(RunUntil([&] {
    return m_Routine.m_iPageState == kOptPageTopMenu && m_Routine.m_TopMenu.m_iState == COptTopMenu::kActive &&
           m_Routine.m_Command.m_nItemsState == kWidgetShown;
  }));
  CCommand& menu = m_Routine.m_Command;
  const int32_t nRows = menu.GetItemCount();
  ASSERT_EQ(nRows, 5) << "the top menu's five pages";

  const std::vector<uint32_t> shot = Shoot("options_top_menu.png");
  ASSERT_FALSE(shot.empty());
  const test_support::S_LAYOUT_SCREEN screen = test_support::FindLayoutScreen(shot, m_dwWidth);
  EXPECT_NEAR(screen.fScale, 1.5f, 0.01f) << "the 1920 x 1080 picture";

  const auto light = [&](size_t i) {
    const plat_test::SRgba c = plat_test::Unpack(shot[i]);
    return c.r + c.g + c.b >= 600;
  };
  std::set<std::vector<bool>> seen;
  for (int32_t r = 0; r < nRows; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    const CPrimSprt& label = menu.m_aBlock[r].m_Label;
    ASSERT_FALSE(label.m_Prim.IsHidden());
    const uint32_t x0 = screen.PX(label.m_fX0), y0 = screen.PY(label.m_fY0);
    const uint32_t x1 = screen.PX(label.m_fX1), y1 = screen.PY(label.m_fY1);
    const S_STROKES words = ReadStrokes(m_dwWidth, x0, y0, x1, y1, light);
    const uint32_t dwArea = (x1 - x0) * (y1 - y0);
    // A word or more of bold capitals about 27 texels high, drawn at 1.5 times in a
    // 472 x 44 label: strokes a few pixels across and at most a letter high; a block
    // makes runs as long as the label's 708 x 66 pixels.
    EXPECT_GT(words.dwInk, 600u) << "the label's words show";
    EXPECT_LT(words.dwInk, dwArea / 3) << "strokes, not a filled block";
    EXPECT_GT(words.dwRowRuns, 60u) << "strokes of several letters";
    EXPECT_LE(words.dwMedianRow, 12u);
    EXPECT_LE(words.dwMedianColumn, 45u);
    EXPECT_TRUE(seen.insert(words.abMask).second) << "a label of its own";
  }
}

}  // namespace option_picture_test

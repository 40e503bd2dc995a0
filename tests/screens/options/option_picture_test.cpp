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
#include "tests/support/screen_harness.h"
#include "ui/widgets/command_menu.h"
#include "ui/widgets/widget_cycle.h"

namespace option_picture_test {

// The pixels of a rectangle that a test takes for ink: how many, the runs they make
// along the rows and the columns (their median lengths), and the mask itself.
struct S_STROKES {
  uint32_t dwInk = 0;
  uint32_t dwRowRuns = 0;
  uint32_t dwMedianRow = 0, dwMedianColumn = 0;
  std::vector<bool> abMask;
};
S_STROKES ReadStrokes(uint32_t dwWidth, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                      const std::function<bool(size_t)>& isInk) {
  S_STROKES s;
  std::vector<uint32_t> rows, columns;
  for (uint32_t y = y0; y < y1; ++y) {
    uint32_t run = 0;
    for (uint32_t x = x0; x <= x1; ++x) {
      const bool bInk = x < x1 && isInk(size_t{y} * dwWidth + x);
      if (x < x1) s.abMask.push_back(bInk);
      s.dwInk += bInk;
      if (bInk) {
        ++run;
      } else if (run != 0) {
        rows.push_back(run);
        run = 0;
      }
    }
  }
  for (uint32_t x = x0; x < x1; ++x) {
    uint32_t run = 0;
    for (uint32_t y = y0; y <= y1; ++y) {
      if (y < y1 && isInk(size_t{y} * dwWidth + x)) {
        ++run;
      } else if (run != 0) {
        columns.push_back(run);
        run = 0;
      }
    }
  }
  const auto median = [](std::vector<uint32_t>& v) -> uint32_t {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  s.dwRowRuns = static_cast<uint32_t>(rows.size());
  s.dwMedianRow = median(rows);
  s.dwMedianColumn = median(columns);
  return s;
}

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
  std::vector<uint32_t> Shoot(const char* pszCopy) {
    for (const std::string& sOld : Screenshots()) std::filesystem::remove(sOld);
    TakeScreenshots(1);
    Frame(std::function<void()>(), [&] { m_Routine.Draw(); });
    TakeScreenshots(0);
    std::vector<uint32_t> argb;
    const std::vector<std::string> aShots = Screenshots();
    if (aShots.size() != 1) {
      ADD_FAILURE() << "no screenshot";
      return argb;
    }
    if (const char* pszDir = std::getenv("TV_OPTION_SHOTS")) {
      std::filesystem::copy_file(aShots.back(), std::filesystem::path(pszDir) / pszCopy,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    uint32_t dwHeight = 0;
    EXPECT_TRUE(ReadScreenshot(aShots.back(), &m_dwWidth, &dwHeight, &argb));
    return argb;
  }
  // Where the layout screen lies in the back buffer: the screen's background covers it
  // all, the rest of the buffer stays black.
  void FindLayoutScreen(const std::vector<uint32_t>& argb) {
    uint32_t x0 = m_dwWidth, y0 = ~0u, x1 = 0;
    for (size_t i = 0; i < argb.size(); ++i) {
      if ((argb[i] & 0xFFFFFFu) == 0) continue;
      const uint32_t x = static_cast<uint32_t>(i % m_dwWidth), y = static_cast<uint32_t>(i / m_dwWidth);
      x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y);
    }
    m_fScale = static_cast<float>(x1 - x0) / 1280.0f;
    m_fX0 = static_cast<float>(x0), m_fY0 = static_cast<float>(y0);
  }
  // Picture pixels of layout units.
  uint32_t PX(float f) const { return static_cast<uint32_t>(f * m_fScale + m_fX0); }
  uint32_t PY(float f) const { return static_cast<uint32_t>(f * m_fScale + m_fY0); }

  COptionRoutine m_Routine;
  bool m_bInit = false;
  uint32_t m_dwWidth = 0;
  float m_fScale = 1.0f, m_fX0 = 0.0f, m_fY0 = 0.0f;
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
  FindLayoutScreen(shot);
  EXPECT_NEAR(m_fScale, 1.5f, 0.01f) << "the 1920 x 1080 picture";

  const auto light = [&](size_t i) {
    const plat_test::SRgba c = plat_test::Unpack(shot[i]);
    return c.r + c.g + c.b >= 600;
  };
  std::set<std::vector<bool>> seen;
  for (int32_t r = 0; r < nRows; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    const CPrimSprt& label = menu.m_aBlock[r].m_Label;
    ASSERT_FALSE(label.m_Prim.IsHidden());
    const uint32_t x0 = PX(label.m_fX0), y0 = PY(label.m_fY0), x1 = PX(label.m_fX1), y1 = PY(label.m_fY1);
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

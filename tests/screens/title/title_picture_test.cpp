// The title menu on the sample data, drawn by the OpenGL picture back end offscreen and
// read back: the overwrite question's text in the message box (the font set's glyphs)
// and the menu's description line (words of the title sheet) show as letters, strokes
// with gaps between them, not as filled blocks. Skips, naming the reason, without an
// offscreen context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game_flow.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "screens/title/title_routine.h"
#include "tests/support/screen_harness.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace title_picture_test {

// What pixels of a picture a test takes for ink, and the runs they make along the rows
// and the columns of a rectangle.
struct S_STROKES {
  uint32_t dwInk = 0;
  uint32_t dwRowRuns = 0;
  uint32_t dwMedianRow = 0, dwMedianColumn = 0;  // run lengths in pixels
};
S_STROKES ReadStrokes(uint32_t dwWidth, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                      const std::function<bool(size_t)>& isInk) {
  S_STROKES s;
  std::vector<uint32_t> rows, columns;
  for (uint32_t y = y0; y < y1; ++y) {
    uint32_t run = 0;
    for (uint32_t x = x0; x <= x1; ++x) {
      const bool bInk = x < x1 && isInk(size_t{y} * dwWidth + x);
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

class TitlePictureTest : public test_support::ScreenHarnessTest {
 protected:
  TitlePictureTest() : ScreenHarnessTest(true) {}
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_SavedData = std::make_unique<CGameData>(*GetGameData());
    ASSERT_NE(CMessageBox::Create(), nullptr);
  }
  void TearDown() override {
    if (m_bInit) m_Title.Release();
    CMessageBox::Destroy();
    if (m_SavedData) *GetGameData() = *m_SavedData;
    ScreenHarnessTest::TearDown();
  }

  // Frames without drawing (the software rasteriser is slow; the title's state does not
  // depend on its draws) until the condition holds.
  bool RunUntil(const std::function<bool()>& done, int32_t n = 400) {
    for (int32_t i = 0; i < n && !done(); ++i) Frame([&] { m_Title.Update(); }, std::function<void()>());
    return done();
  }
  void Press(uint8_t byKey) {
    Script().PressKey(byKey);
    Frame([&] { m_Title.Update(); }, std::function<void()>());
    Script().ReleaseKey(byKey);
  }
  // One frame drawn as it stands (no update) and written; its pixels.
  std::vector<uint32_t> Shoot(const char* pszCopy) {
    for (const std::string& sOld : Screenshots()) std::filesystem::remove(sOld);
    TakeScreenshots(1);
    Frame(std::function<void()>(), [&] { m_Title.Draw(); });
    TakeScreenshots(0);
    std::vector<uint32_t> argb;
    const std::vector<std::string> aShots = Screenshots();
    if (aShots.size() != 1) {
      ADD_FAILURE() << "no screenshot";
      return argb;
    }
    if (const char* pszDir = std::getenv("TV_TITLE_SHOTS")) {
      std::filesystem::copy_file(aShots.back(), std::filesystem::path(pszDir) / pszCopy,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    uint32_t dwHeight = 0;
    EXPECT_TRUE(ReadScreenshot(aShots.back(), &m_dwWidth, &dwHeight, &argb));
    return argb;
  }
  // Where the layout screen lies in the back buffer: the title's background covers it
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

  CTitleRoutine m_Title;
  S_TITLE_ARGS m_Args;
  bool m_bInit = false;
  uint32_t m_dwWidth = 0;
  float m_fScale = 1.0f, m_fX0 = 0.0f, m_fY0 = 0.0f;
  std::unique_ptr<CGameData> m_SavedData;
};

constexpr uint8_t kKeyReturn = 0x1C, kKeyDown = 0xD0;

// Story chosen over a saved battle: the menu stays behind the overwrite question. The
// question's glyphs are the pixels that change when the box's text is left out of the
// same frame; the description line's letters are its light pixels (the description bar
// holds none) right of the ring.
TEST_F(TitlePictureTest, TheMenusWordsAndTheQuestionsTextAreLettersNotBlocks) {
  CGameFlow flow;
  flow.m_iMode = 3;
  std::memcpy(GetGameData()->m_InterimSave.m_abyFlow, &flow, sizeof(flow));
  GetGameData()->m_InterimSave.SetValid(true);
  GetGameData()->m_dwLastSlot = 20;
  m_Args.skipIntro = true;
  m_Title.Init(&m_Args);
  m_bInit = true;
  ASSERT_NE(m_Title.m_pPack, nullptr);
  ASSERT_TRUE(RunUntil([&] { return m_Title.m_iState == CTitleRoutine::kMenu; }));
  ASSERT_EQ(m_Title.m_List.aiEntry[m_Title.m_List.iCursor], kTitleContinue);
  Press(kKeyDown);
  ASSERT_TRUE(RunUntil([&] {
    return m_Title.m_iState == CTitleRoutine::kMenu && m_Title.m_iRingState == CTitleRoutine::kShown &&
           m_Title.m_iDescState == CTitleRoutine::kShown;
  }));
  ASSERT_EQ(m_Title.m_List.aiEntry[m_Title.m_List.iCursor], kTitleStory);
  Press(kKeyReturn);
  CMessageBox* pBox = GetMessageBox();
  ASSERT_TRUE(RunUntil([&] { return pBox->m_nState == kWidgetShown; }));
  ASSERT_GT(pBox->m_dwGlyphCount, 40u) << "the question's text is laid out";

  const std::vector<uint32_t> shot = Shoot("title_question.png");
  const uint32_t dwGlyphs = pBox->m_dwGlyphCount;
  pBox->m_dwGlyphCount = 0;
  const std::vector<uint32_t> bare = Shoot("title_question_bare.png");
  pBox->m_dwGlyphCount = dwGlyphs;
  ASSERT_EQ(shot.size(), bare.size());
  ASSERT_FALSE(shot.empty());
  FindLayoutScreen(bare);
  EXPECT_NEAR(m_fScale, 1.5f, 0.01f) << "the 1920 x 1080 picture";

  const auto changed = [&](size_t i) {
    const plat_test::SRgba a = plat_test::Unpack(shot[i]), b = plat_test::Unpack(bare[i]);
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 48;
  };
  const S_STROKES question = ReadStrokes(m_dwWidth, PX(pBox->m_fX), PY(pBox->m_fY), PX(pBox->m_fX + pBox->m_fW),
                                         PY(pBox->m_fY + pBox->m_fH), changed);
  EXPECT_GT(question.dwInk, 40u * 30u) << "ink of forty glyphs";
  EXPECT_GT(question.dwRowRuns, 40u * 20u) << "strokes of forty glyphs";
  // The strokes of 24 x 32 glyphs drawn at 1.5 times are a few pixels wide and a few
  // times that high; a glyph drawn as a block makes runs as wide as its advance.
  EXPECT_LE(question.dwMedianRow, 6u);
  EXPECT_LE(question.dwMedianColumn, 16u);

  // The line's white letters, blended a little with the bar below them.
  const auto white = [&](size_t i) {
    const plat_test::SRgba c = plat_test::Unpack(shot[i]);
    return std::min({c.r, c.g, c.b}) >= 190;
  };
  const S_STROKES line = ReadStrokes(m_dwWidth, PX(640), PY(644), PX(1152), PY(676), white);
  EXPECT_GT(line.dwInk, 300u) << "the story's description";
  EXPECT_GT(line.dwRowRuns, 200u);
  EXPECT_LE(line.dwMedianRow, 6u);
  EXPECT_LE(line.dwMedianColumn, 16u);
}

}  // namespace title_picture_test

// The title menu on the sample data, drawn by the OpenGL picture back end offscreen and
// read back: the overwrite question's text in the message box (the font set's glyphs)
// and the menu's description line (words of the title sheet) show as letters, strokes
// with gaps between them, not as filled blocks; the continue panel's lines, time and
// name plates read. Skips, naming the reason, without an offscreen context.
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
#include "battle/core/game_mode_state.h"
#include "engine/render/dx9_device_resources.h"
#include "screens/title/title_routine.h"
#include "tests/support/picture_strokes.h"
#include "tests/support/screen_harness.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace title_picture_test {

using test_support::ReadStrokes;
using test_support::S_STROKES;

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
  std::vector<uint32_t> Shoot(const char* pszKeep) {
    return ShootFrame(pszKeep, [&] { Frame(std::function<void()>(), [&] { m_Title.Draw(); }); }, &m_dwWidth);
  }

  CTitleRoutine m_Title;
  S_TITLE_ARGS m_Args;
  bool m_bInit = false;
  uint32_t m_dwWidth = 0;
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
  const test_support::S_LAYOUT_SCREEN screen = test_support::FindLayoutScreen(bare, m_dwWidth);
  EXPECT_NEAR(screen.fScale, 1.5f, 0.01f) << "the 1920 x 1080 picture";

  const auto changed = [&](size_t i) {
    const plat_test::SRgba a = plat_test::Unpack(shot[i]), b = plat_test::Unpack(bare[i]);
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 48;
  };
  const S_STROKES question = ReadStrokes(m_dwWidth, screen.PX(pBox->m_fX), screen.PY(pBox->m_fY),
                                         screen.PX(pBox->m_fX + pBox->m_fW), screen.PY(pBox->m_fY + pBox->m_fH), changed);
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
  const S_STROKES line = ReadStrokes(m_dwWidth, screen.PX(640), screen.PY(644), screen.PX(1152), screen.PY(676), white);
  EXPECT_GT(line.dwInk, 300u) << "the story's description";
  EXPECT_GT(line.dwRowRuns, 200u);
  EXPECT_LE(line.dwMedianRow, 6u);
  EXPECT_LE(line.dwMedianColumn, 16u);
}

// A campaign battle saved midway, two players: the continue panel opens with the menu on
// the continue entry. Its pictures keep their proportions (the mode line, the battle's
// name and the difficulty are cells drawn within a fifth of their own width to height);
// its time, white, stands out from the panel's body; each officer's name plate shows
// letters of a readable height. The pixels of a part are those that change when it is
// left out of the same frame.
TEST_F(TitlePictureTest, TheContinuePanelsLinesTimeAndNamePlatesRead) {
  CGameFlow flow;
  flow.m_iMode = 2;
  flow.m_iScenario = 3;
  flow.m_iDifficulty = 1;
  flow.m_aiCharacterId[0] = 0;
  flow.m_aiCharacterId[1] = 2;
  std::memcpy(GetGameData()->m_InterimSave.m_abyFlow, &flow, sizeof(flow));
  S_GAME_MODE_IMAGE mode{};
  mode.m_dwTimeLimit = 60 * 60 * 10;
  mode.m_dwFrame = 60 * 60 * 3;
  std::memcpy(GetGameData()->m_InterimSave.m_abyRules + kGameModeImageOffset, &mode, sizeof(mode));
  GetGameData()->m_InterimSave.SetValid(true);
  m_Args.skipIntro = true;
  m_Title.Init(&m_Args);
  m_bInit = true;
  ASSERT_NE(m_Title.m_pPack, nullptr);
  ASSERT_TRUE(RunUntil([&] {
    return m_Title.m_iState == CTitleRoutine::kMenu && m_Title.m_iContinueState == CTitleRoutine::kShown;
  }));
  S_TITLE_CONTINUE_PANEL& panel = m_Title.m_Continue;
  ASSERT_EQ(m_Title.m_ContinueValues.iMode, 0);

  // Each information picture's texel rectangle and drawn rectangle alike in shape.
  const char* const apszInfo[3] = {"the mode line", "the battle's name", "the difficulty"};
  for (int32_t i = 0; i < 3; ++i) {
    const CPrimSprt& info = panel.aInfo[i];
    ASSERT_FALSE(info.m_Prim.IsHidden()) << apszInfo[i];
    ASSERT_NE(info.m_pTexture, nullptr) << apszInfo[i];
    const float fTexels = (info.m_fU1 - info.m_fU0) * static_cast<float>(info.m_pTexture->wWidth) /
                          ((info.m_fV1 - info.m_fV0) * static_cast<float>(info.m_pTexture->wHeight));
    const float fDrawn = (info.m_fX1 - info.m_fX0) / (info.m_fY1 - info.m_fY0);
    EXPECT_NEAR(fDrawn / fTexels, 1.0f, 0.2f) << apszInfo[i] << " is squeezed";
  }

  // One frame drawn whole and once more with the mode line, the time and both name plates
  // left out: each part's pixels are those that change within its own rows.
  const std::vector<uint32_t> full = Shoot("title_continue.png");
  ASSERT_FALSE(full.empty());
  std::vector<CPrimSprt*> apParts = {&panel.aInfo[0], &panel.aPlate[0][0], &panel.aPlate[1][0]};
  for (int32_t i = 1; i < 9; ++i) apParts.push_back(&panel.aTime[i]);
  for (CPrimSprt* pPart : apParts) pPart->m_Prim.SetHidden(true);
  const std::vector<uint32_t> without = Shoot("title_continue_part.png");
  for (CPrimSprt* pPart : apParts) pPart->m_Prim.SetHidden(false);
  ASSERT_EQ(without.size(), full.size());
  const auto Part = [&](const CPrimSprt& sprite) {
    const test_support::S_PIXEL_RECT rows = {0, static_cast<uint32_t>(sprite.m_fY0 * 1.5f + 60) - 2, m_dwWidth,
                                             static_cast<uint32_t>(sprite.m_fY1 * 1.5f + 60) + 2};
    return test_support::FindChangedBox(full, without, m_dwWidth, rows);
  };
  EXPECT_GT(Part(panel.aInfo[0]).dwCount, 600u) << "the mode line's words";
  const test_support::S_CHANGED_BOX time = Part(panel.aTime[1]);
  EXPECT_GT(time.dwCount, 400u) << "the time's glyphs";
  // The panel and its words are drawn over the title's pictures by their alpha, so the
  // time stands out less than on an opaque panel, and twice as much as on a pale one.
  EXPECT_GT(time.MeanDifference(), 120u) << "the time hardly stands out from the panel";
  // A name's letters, from the tops of its capitals to its tails, two thirds of the
  // plate's 24 layout units high: 24 pixels at the picture's 1.5 pixels a unit.
  for (int32_t p = 0; p < 2; ++p) {
    const test_support::S_CHANGED_BOX plate = Part(panel.aPlate[p][0]);
    EXPECT_GT(plate.dwCount, 600u) << "player " << p + 1 << "'s name plate";
    EXPECT_GE(plate.y1 - plate.y0 + 1, 24u) << "player " << p + 1 << "'s name plate is flattened";
  }
}

}  // namespace title_picture_test

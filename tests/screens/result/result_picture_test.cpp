// The result screen drawn by the OpenGL picture back end offscreen on the sample data:
// the tally's first panels beside the portrait over the battle's picture, and the skill
// page's tree, each written as a PNG and checked for content where the panels lie.
// Skips, naming the reason, without an offscreen context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/save/chara_record.h"
#include "tests/screens/result/result_fixture.h"
#include "tests/support/picture_strokes.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/resources/ui_common_resources.h"

namespace result_test {
namespace {

class ResultPictureTest : public ResultTest {
 protected:
  ResultPictureTest() : ResultTest(true) {}
  void SetUp() override {
    ResultTest::SetUp();
    if (HasFatalFailure()) return;
    // The device's resolution stays what the harness opened it with.
    GetGameData()->m_Settings = m_pSavedData->m_Settings;
    const std::vector<uint32_t> adwCharacters = tools::SampleBattleCharacters();
    ASSERT_FALSE(adwCharacters.empty());
    m_dwChara = adwCharacters.front();
    SetUpPlayer(0, m_dwChara);
    CGameFlow& flow = *GetGameFlow();
    flow.m_iMode = 2;
    flow.m_iScenario = tools::kSampleBattleScenario;
    // The loading screen's pictures stay loaded after the battle: the stage and the player.
    GetUiCommonResources()->SelectLoadingPictures(flow);
  }
  void TearDown() override {
    if (CUiCommonResources* pCommon = GetUiCommonResources()) pCommon->ReleaseLoadingPictures();
    ResultTest::TearDown();
  }
  // Frames with decide as the page asks, drawn only on the last (the software rasteriser
  // is slow; the screen's state does not depend on its draws), until pred holds.
  bool RunDrawLast(const std::function<bool()>& pred, const std::function<uint64_t()>& input) {
    for (uint32_t i = 0; i < 1500; ++i) {
      const bool bLast = pred();
      const uint64_t qwPressed = bLast ? 0 : input();
      Frame(
          [&] {
            GetInputRecord(0).pressed = qwPressed;
            GetInputRecord(0).held = qwPressed;
            m_Routine.Update();
          },
          bLast ? std::function<void()>([&] { m_Routine.Draw(); }) : std::function<void()>());
      if (bLast) return true;
    }
    return false;
  }
  // The last screenshot: not flat, and the layout rectangle's pixels (the layout is drawn
  // at 1.5 times its size from (40, 60)) vary.
  void CheckLastShot(float fX0, float fY0, float fX1, float fY1) {
    const std::vector<std::string> aShots = Screenshots();
    ASSERT_FALSE(aShots.empty());
    uint32_t dwWidth = 0, dwHeight = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(ReadScreenshot(aShots.back(), &dwWidth, &dwHeight, &argb)) << aShots.back();
    uint32_t dwDistinct = 0;
    for (uint32_t c : argb) dwDistinct += c != argb[0];
    EXPECT_GT(dwDistinct, argb.size() / 5) << "the picture is flat: " << aShots.back();
    std::vector<uint32_t> inside;
    for (uint32_t y = static_cast<uint32_t>(fY0 * 1.5f + 60); y < static_cast<uint32_t>(fY1 * 1.5f + 60); y += 2) {
      for (uint32_t x = static_cast<uint32_t>(fX0 * 1.5f + 40); x < static_cast<uint32_t>(fX1 * 1.5f + 40); x += 2) {
        inside.push_back(argb[size_t{y} * dwWidth + x]);
      }
    }
    std::sort(inside.begin(), inside.end());
    EXPECT_GT(std::unique(inside.begin(), inside.end()) - inside.begin(), 8) << "nothing drawn in the panel";
    if (const char* pszKeep = std::getenv("TV_KEEP_PICTURES")) {
      std::filesystem::copy_file(aShots.back(), std::filesystem::path(pszKeep) / (std::string(
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                                 ".png"),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  uint32_t m_dwChara = 0;
};

TEST_F(ResultPictureTest, TheTallysFirstPanelsBesideThePortrait) {
  Start();
  ASSERT_TRUE(RunDrawLast(
      [&] { return m_Routine.m_Tally.m_aPanel[0].IsShown() && m_Routine.m_Tally.m_aPanel[1].IsShown(); },
      [] { return uint64_t{0}; }));
  TakeScreenshots(1);
  ASSERT_TRUE(RunDrawLast([] { return true; }, [] { return uint64_t{0}; }));
  CheckLastShot(696, 224, 1152, 488);
}

// The officer panel's top row holds the name and, right-aligned to 1004, the level: the
// longest name of the data, at a two-digit level (the widest level text), ends before
// the level's glyphs begin. The name's pixels are those that change when its glyphs are
// left out of the same frame, the level's likewise. The panel's values (white) stand out
// from the window's body as on an unlit window: the lit window's glow keeps to its edge.
TEST_F(ResultPictureTest, TheOfficerPanelsNameEndsBeforeItsLevel) {
  const test_support::S_LONGEST_NAME longest = test_support::FindLongestName(kCharaCount, GetResultCharaName);
  ASSERT_GT(longest.fWidth, 1004.0f - 5 * 24.0f - 792.0f) << "a name longer than the space before the level";
  SetUpPlayer(0, longest.dwIndex, 12);
  Start();
  CResultTallyPage& tally = m_Routine.m_Tally;
  ASSERT_TRUE(RunDrawLast(
      [&] { return m_Routine.m_dwState == CResultRoutine::kStateTally && tally.m_aPanel[3].IsShown(); },
      [&] { return m_Routine.m_nSub == 2 && FrameCount() % 2 == 0 ? kDecide : uint64_t{0}; }));
  const auto Draw = [&] { Frame(std::function<void()>(), [&] { m_Routine.Draw(); }); };
  uint32_t dwWidth = 0;
  const std::vector<uint32_t> full = ShootFrame("result_officer_panel.png", Draw, &dwWidth);
  // The frame again without some sprites: the pixels that change within the rows of
  // those of one part are that part's.
  const auto ShootWithout = [&](const std::vector<std::pair<CPrimSprt*, size_t>>& aParts) {
    std::vector<bool> abHidden;
    for (const auto& [pSprites, n] : aParts) {
      for (size_t i = 0; i < n; ++i) abHidden.push_back(pSprites[i].m_Prim.IsHidden()), pSprites[i].m_Prim.SetHidden(true);
    }
    std::vector<uint32_t> shot = ShootFrame("result_officer_panel_part.png", Draw);
    size_t k = 0;
    for (const auto& [pSprites, n] : aParts) {
      for (size_t i = 0; i < n; ++i) pSprites[i].m_Prim.SetHidden(abHidden[k++]);
    }
    return shot;
  };
  const auto Part = [&](const std::vector<uint32_t>& without, const CPrimSprt& sprite) {
    const test_support::S_PIXEL_RECT rows = {0, static_cast<uint32_t>(sprite.m_fY0 * 1.5f + 60) - 2, dwWidth,
                                             static_cast<uint32_t>(sprite.m_fY1 * 1.5f + 60) + 2};
    return test_support::FindChangedBox(full, without, dwWidth, rows);
  };
  S_RESULT_TALLY_PANEL4& panel = tally.m_Panel4;
  const std::vector<uint32_t> noNameNorRatio = ShootWithout(
      {{panel.m_aName, std::size(panel.m_aName)}, {panel.m_Ratio.m_aSprt, std::size(panel.m_Ratio.m_aSprt)}});
  const std::vector<uint32_t> noLevel = ShootWithout({{panel.m_aLevel, std::size(panel.m_aLevel)}});
  const test_support::S_CHANGED_BOX name = Part(noNameNorRatio, panel.m_aName[0]);
  const test_support::S_CHANGED_BOX ratio = Part(noNameNorRatio, panel.m_Ratio.m_aSprt[0]);
  const test_support::S_CHANGED_BOX level = Part(noLevel, panel.m_aLevel[0]);
  EXPECT_GT(ratio.dwCount, 400u) << "the experience's glyphs";
  EXPECT_GT(ratio.MeanDifference(), 240u) << "the values hardly stand out from the window";
  EXPECT_GT(name.dwCount, 400u) << "the name's glyphs";
  EXPECT_GT(level.dwCount, 200u) << "the level's glyphs";
  EXPECT_GE(name.x0, static_cast<uint32_t>(792 * 1.5f + 40) - 2) << "the name starts at its place";
  EXPECT_LT(name.x1, level.x0) << "the name runs into the level";
}

TEST_F(ResultPictureTest, TheSkillPageWithItsTree) {
  GainLevels(0, 2);
  Start();
  ASSERT_TRUE(RunDrawLast([&] { return m_Routine.m_dwState == CResultRoutine::kStateSkills && m_Routine.m_nSub == 2 &&
                                       m_Routine.m_Skills.m_Panel.m_dwState == CSkillTreePanel::kStateShown; },
                          [&] {
                            return m_Routine.m_dwState == CResultRoutine::kStateTally && m_Routine.m_nSub >= 2 &&
                                           FrameCount() % 2 == 0
                                       ? kDecide
                                       : uint64_t{0};
                          }));
  TakeScreenshots(1);
  ASSERT_TRUE(RunDrawLast([] { return true; }, [] { return uint64_t{0}; }));
  CheckLastShot(200, 150, 1080, 570);
}

}  // namespace
}  // namespace result_test

// The pause menu's skill page on the sample trees (node n at column (n div 7) x 3,
// row n mod 7): the start on the tree's first node, the wrapping grid cursor, the
// stick's free scroll snapping to the nearest node after five resting frames, the
// two zoom levels and the closing.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "screens/pause/skill_page.h"
#include "screens/skilltree/skill_tree_data.h"
#include "screens/skilltree/skill_tree_panel.h"
#include "tests/screens/skilltree/skill_tree_panel_fixture.h"

namespace skill_page_test {

using P = CSkillTreePanel;

class SkillPageTest : public skill_tree_test::SkillTreePanelTest {
 protected:
  void SetUp() override {
    SkillTreePanelTest::SetUp();
    if (HasFatalFailure()) return;
    m_pPage = std::make_unique<CSkillPage>();
    m_pPage->Setup(nullptr);
    m_nSavedChara = GetGameFlow()->m_aiCharacterId[0];
    m_qwSavedSkills = GetGameFlow()->m_aCharacter[0].m_qwSkills;
    GetGameFlow()->m_aiCharacterId[0] = 0;
    GetGameFlow()->m_aCharacter[0].m_qwSkills = 0x7F80;  // learned nodes do not move the start
  }
  void TearDown() override {
    GetGameFlow()->m_aiCharacterId[0] = m_nSavedChara;
    GetGameFlow()->m_aCharacter[0].m_qwSkills = m_qwSavedSkills;
    GetInputRecord(0) = S_INPUT_RECORD{};
    m_pPage.reset();
    SkillTreePanelTest::TearDown();
  }
  // One frame: the input step with the given bits and stick, then the panel's step.
  int32_t Frame(uint64_t qwPressed = 0, uint64_t qwRepeat = 0, uint64_t qwStickX = 127) {
    S_INPUT_RECORD& r = GetInputRecord(0);
    r = S_INPUT_RECORD{};
    r.pressed = r.held = qwPressed;
    r.repeat = qwRepeat;
    r.moveX = qwStickX;
    const int32_t nResult = m_pPage->HandleInput();
    r = S_INPUT_RECORD{};
    m_pPage->Update();
    return nResult;
  }
  void ToShown() {
    for (int i = 0; i < 60 && m_pPage->m_Panel.m_dwState != P::kStateShown; ++i) Frame();
    ASSERT_EQ(m_pPage->m_Panel.m_dwState, P::kStateShown);
  }

  std::unique_ptr<CSkillPage> m_pPage;
  int32_t m_nSavedChara = 0;
  uint64_t m_qwSavedSkills = 0;
};

TEST_F(SkillPageTest, StartsOnTheFirstNodeAndTheCursorWraps) {
  EXPECT_EQ(m_pPage->Step(0), 1);
  uint32_t c = 99, r = 99;
  GetSkillNodeGrid(GetSkillTreeData(), 0, FindFirstSkillNode(GetSkillTreeData(), 0), &c, &r);
  EXPECT_EQ(m_pPage->m_dwColumn, c);
  EXPECT_EQ(m_pPage->m_dwRow, r);
  EXPECT_EQ(m_pPage->m_dwZoomLevel, 1u);
  EXPECT_EQ(m_pPage->m_Panel.m_dwMode, static_cast<uint32_t>(P::kModeView));
  ToShown();
  Frame(0, InputBit(11));  // up from row 0 wraps to 7
  EXPECT_EQ(m_pPage->m_dwRow, 7u);
  Frame(0, InputBit(12));
  EXPECT_EQ(m_pPage->m_dwRow, 0u);
  Frame(0, InputBit(13));  // left from column 0 wraps to 19
  EXPECT_EQ(m_pPage->m_dwColumn, 19u);
  Frame(0, InputBit(14));
  EXPECT_EQ(m_pPage->m_dwColumn, 0u);
}

TEST_F(SkillPageTest, FreeScrollSnapsAfterFiveRestingFrames) {
  m_pPage->Step(0);
  ToShown();
  for (int i = 0; i < 4; ++i) {
    Frame(0, InputBit(14));  // to column 4: no node there
    ToShown();
  }
  ASSERT_EQ(m_pPage->m_dwColumn, 4u);
  Frame(0, 0, 255);
  EXPECT_EQ(m_pPage->m_Panel.m_dwState, static_cast<uint32_t>(P::kStateFreeScroll));
  EXPECT_GT(m_pPage->m_afPoint[0], 400.0f);
  Frame(0, 0, 255);  // the stick again: the idle count starts over
  const float fX = m_pPage->m_afPoint[0];
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(m_pPage->m_Panel.m_dwState, static_cast<uint32_t>(P::kStateFreeScroll));
  EXPECT_EQ(m_pPage->m_dwColumn, 4u);
  Frame();
  EXPECT_NE(m_pPage->m_Panel.m_dwState, static_cast<uint32_t>(P::kStateFreeScroll));
  uint32_t c = 99, r = 99;
  GetSkillNodeGrid(GetSkillTreeData(), 0, FindNearestSkillNode(GetSkillTreeData(), 0, fX, 0.0f), &c, &r);
  EXPECT_EQ(m_pPage->m_dwColumn, c);
  EXPECT_EQ(m_pPage->m_dwColumn, 3u);
  EXPECT_EQ(m_pPage->m_dwRow, 0u);
}

TEST_F(SkillPageTest, ZoomTwiceReturnsToHalfAndCancelCloses) {
  m_pPage->Step(0);
  ToShown();
  Frame(InputBit(0));
  EXPECT_EQ(m_pPage->m_dwZoomLevel, 0u);
  EXPECT_FLOAT_EQ(m_pPage->m_Panel.m_fZoomTarget, 1.0f);
  ToShown();
  Frame(InputBit(0));
  ToShown();
  EXPECT_EQ(m_pPage->m_dwZoomLevel, 1u);
  EXPECT_FLOAT_EQ(m_pPage->m_Panel.m_fZoom, 0.5f);
  EXPECT_EQ(Frame(InputBit(2)), 2);
  EXPECT_EQ(m_pPage->m_Panel.m_dwState, static_cast<uint32_t>(P::kStateClosing));
  for (int i = 0; i < 40 && m_pPage->Step(2) == 2; ++i) m_pPage->Update();
  EXPECT_EQ(m_pPage->Step(2), -1);
}

}  // namespace skill_page_test

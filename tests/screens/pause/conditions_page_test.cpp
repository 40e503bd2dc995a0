// The pause menu's battle conditions page over hand-filled records: the labels of
// each condition in their column (a place without a kind or position leaves no gap),
// the label pictures beside empty texts, the map swinging between -pi/6 and +pi/6,
// and cancel closing both parts and putting the camera back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/input/input_system.h"
#include "battle/core/battle_mission.h"
#include "screens/pause/conditions_page.h"
#include "screens/pause/pause_map_view.h"
#include "screens/pause/pause_menu.h"
#include "tests/support/screen_harness.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/widget_cycle.h"

namespace conditions_page_test {

constexpr uint64_t kCancel = InputBit(2);

class CSeDouble final : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float) override { m_adwPlayed.push_back(dwId); }
  std::vector<uint32_t> m_adwPlayed;
};

void SetMark(S_MISSION_MARK* pMark, int32_t nX, int32_t nKind, const char* pszText) {
  pMark->m_nX = nX;
  pMark->m_nZ = 1000;
  pMark->m_nKind = nKind;
  std::strncpy(pMark->m_szText, pszText, S_MISSION_MARK::kTextSize - 1);
}

class ConditionsPageTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterUiSoundServices(&m_Se);
    m_pMenu = std::make_unique<CPauseMenu>();
    m_pMenu->m_Map.Setup(nullptr, 0, 1, nullptr);
    m_pPage = std::make_unique<CBattleConditionsPage>();
    m_pPage->Setup(m_pMenu.get());  // no battle: empty records
  }
  void TearDown() override {
    m_pPage.reset();
    m_pMenu.reset();
    RegisterUiSoundServices(nullptr);
    ScreenHarnessTest::TearDown();
  }
  int32_t Input(uint64_t qwPressed) {
    S_INPUT_RECORD& r = GetInputRecord(0);
    r.pressed = r.held = qwPressed;
    const int32_t nResult = m_pPage->HandleInput();
    r = S_INPUT_RECORD{};
    m_pPage->Update();
    m_pPage->Draw();
    return nResult;
  }

  CSeDouble m_Se;
  std::unique_ptr<CPauseMenu> m_pMenu;
  std::unique_ptr<CBattleConditionsPage> m_pPage;
};

TEST_F(ConditionsPageTest, LabelsFillTheirColumnsWithoutGaps) {
  CBattleConditionsPage& page = *m_pPage;
  S_MISSION_VIEW& victory = page.m_aList[0];
  SetMark(&victory.m_Mark[0], 500, 1, "A");
  SetMark(&victory.m_Mark[1], 700, S_MISSION_MARK::kKindNone, "B");  // no kind
  SetMark(&victory.m_Mark[2], -1, 2, "C");                           // no position
  SetMark(&victory.m_Mark[3], 900, 4, "D");
  SetMark(&victory.m_Mark[4], 900, 4, "E");  // beyond the count
  victory.m_nMarkCount = 4;
  std::strcpy(victory.m_szText, "HOLD THE FORD");
  S_MISSION_VIEW& defeat = page.m_aList[1];
  SetMark(&defeat.m_Mark[0], 100, 3, "F");
  defeat.m_nMarkCount = 1;  // an empty text

  EXPECT_EQ(page.Step(0), 1);
  page.Update();
  EXPECT_EQ(page.m_anRow[0][0], 0);
  EXPECT_EQ(page.m_anRow[0][1], -1);
  EXPECT_EQ(page.m_anRow[0][2], -1);
  EXPECT_EQ(page.m_anRow[0][3], 1);  // takes the second row
  EXPECT_EQ(page.m_anRow[0][4], -1);
  EXPECT_EQ(page.m_anRow[1][0], 0);
  EXPECT_TRUE(page.m_aLabel[0][1][0].m_Prim.IsHidden());
  EXPECT_TRUE(page.m_aLine[0][2][0].m_Prim.IsHidden());
  EXPECT_FALSE(page.m_aLine[0][3][0].m_Prim.IsHidden());
  // Victory's labels end at 352, defeat's start at 928.
  EXPECT_NEAR(page.m_aLabel[0][0][0].m_fX1, 352.0f, 4.0f);  // the glyph box overhangs its advance
  EXPECT_GT(page.m_aLabel[0][0][0].m_fX0, 300.0f);
  EXPECT_FLOAT_EQ(page.m_aLabel[1][0][0].m_fX0, 928.0f);
  // Both label pictures show, the defeat text being empty.
  EXPECT_FALSE(page.m_aText[0].m_Label.m_Prim.IsHidden());
  EXPECT_FALSE(page.m_aText[1].m_Label.m_Prim.IsHidden());
}

TEST_F(ConditionsPageTest, MapSwingsAndCancelResetsTheCamera) {
  CBattleConditionsPage& page = *m_pPage;
  S_MAP_CAMERA& cam = m_pMenu->m_Map.m_Camera;
  EXPECT_EQ(page.Step(0), 1);
  EXPECT_EQ(page.m_Box.m_nState, kWidgetOpening);
  EXPECT_EQ(page.m_Points.m_nState, kWidgetOpening);
  constexpr float kLimit = 3.14159265f / 6.0f;
  float fMin = 10.0f, fMax = -10.0f;
  for (int i = 0; i < 1200; ++i) {
    Input(i < 12 ? kCancel : 0);  // cancel waits for the opening
    fMin = std::fmin(fMin, cam.m_fYaw);
    fMax = std::fmax(fMax, cam.m_fYaw);
  }
  EXPECT_EQ(page.m_Box.m_nState, kWidgetShown);
  EXPECT_GT(fMax, kLimit);
  EXPECT_LT(fMax, kLimit + 2.0f * CBattleConditionsPage::kSwingSpeed);
  EXPECT_LT(fMin, -kLimit);
  EXPECT_GT(fMin, -kLimit - 2.0f * CBattleConditionsPage::kSwingSpeed);
  EXPECT_TRUE(m_Se.m_adwPlayed.empty());

  EXPECT_EQ(Input(kCancel), 2);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{3});
  EXPECT_EQ(page.m_Box.m_nState, kWidgetClosing);
  EXPECT_EQ(page.m_Points.m_nState, kWidgetClosing);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(page.Step(2), 2);
    page.Update();
  }
  EXPECT_EQ(page.Step(2), -1);
  // The camera goes back to the map's default view.
  for (int i = 0; i < 120; ++i) m_pMenu->m_Map.Update();
  EXPECT_NEAR(cam.m_fYaw, CPauseMapView::kDefaultYaw, 1e-4f);
}

}  // namespace conditions_page_test

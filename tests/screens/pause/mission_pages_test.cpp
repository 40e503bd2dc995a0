// The pause menu's mission and objective pages over hand-filled records: the cards
// opening one after another, the selection's wrap, the finished missions in grey, the
// places that are shown (moving up on the mission page, keeping their slots on the
// objective page), the label width and the objective page's rocking map.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/input/input_system.h"
#include "battle/core/battle_mission.h"
#include "screens/pause/mission_pages.h"
#include "screens/pause/pause_map_view.h"
#include "screens/pause/pause_menu.h"
#include "tests/support/screen_harness.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/widget_cycle.h"

namespace mission_pages_test {

constexpr uint64_t kCancel = InputBit(2);
constexpr uint64_t kUp = InputBit(11);
constexpr uint64_t kDown = InputBit(12);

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
  pMark->m_szText[S_MISSION_MARK::kTextSize - 1] = '\0';
}

// Places: A shown, B out of play (x = -1), C shown, D no kind.
void FillMarks(S_MISSION_VIEW* pView) {
  SetMark(&pView->m_Mark[0], 500, 1, "A");
  SetMark(&pView->m_Mark[1], -1, 2, "B");
  SetMark(&pView->m_Mark[2], 2500, 4, "C");
  SetMark(&pView->m_Mark[3], 3500, S_MISSION_MARK::kKindNone, "D");
  for (int k = 4; k < 6; ++k) SetMark(&pView->m_Mark[k], -1, S_MISSION_MARK::kKindNone, "");
  pView->m_nMarkCount = 4;
}

class MissionPagesTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterUiSoundServices(&m_Se);
    m_pMenu = std::make_unique<CPauseMenu>();
    m_pMenu->m_Map.Setup(nullptr, 0, 1, nullptr);
    m_pMission = std::make_unique<CMissionPage>();
    m_pObjective = std::make_unique<CObjectivePage>();
    m_pMission->Setup(m_pMenu.get());  // no battle: empty records
    m_pObjective->Setup(m_pMenu.get());
  }
  void TearDown() override {
    m_pMission.reset();
    m_pObjective.reset();
    m_pMenu.reset();
    RegisterUiSoundServices(nullptr);
    ScreenHarnessTest::TearDown();
  }
  template <class Page>
  int32_t Input(Page& page, uint64_t qwPressed, uint64_t qwRepeat = 0) {
    S_INPUT_RECORD& r = GetInputRecord(0);
    r.pressed = r.held = qwPressed;
    r.repeat = qwRepeat;
    const int32_t nResult = page.HandleInput();
    r = S_INPUT_RECORD{};
    page.Update();
    page.Draw();
    return nResult;
  }

  CSeDouble m_Se;
  std::unique_ptr<CPauseMenu> m_pMenu;
  std::unique_ptr<CMissionPage> m_pMission;
  std::unique_ptr<CObjectivePage> m_pObjective;
};

TEST_F(MissionPagesTest, CardsOpenAndCloseOneAfterAnother) {
  CMissionPage& page = *m_pMission;
  EXPECT_EQ(page.Step(0), 1);
  EXPECT_EQ(page.m_Cards.m_nState, kWidgetOpening);
  for (int n = 1; n <= 5; ++n) Input(page, kCancel);  // input waits for the opening
  EXPECT_EQ(page.CardCounter(0), 5);
  EXPECT_EQ(page.CardCounter(1), 2);
  EXPECT_EQ(page.CardCounter(2), 0);
  EXPECT_FLOAT_EQ(page.m_aCard[2].m_Trans.m_fScaleX, 0.0f);  // not started
  EXPECT_EQ(page.m_Cards.m_nState, kWidgetOpening);
  for (int n = 6; n <= 14; ++n) Input(page, 0);
  EXPECT_EQ(page.CardCounter(0), 12);  // clamped while the last catch up
  EXPECT_EQ(page.CardCounter(2), 8);
  for (int n = 15; n < 18; ++n) Input(page, 0);
  EXPECT_EQ(page.m_Cards.m_nState, kWidgetOpening);
  Input(page, 0);
  EXPECT_EQ(page.m_Cards.m_nState, kWidgetShown);
  EXPECT_EQ(page.m_Targets.m_Panel.m_nState, kWidgetShown);

  m_Se.m_adwPlayed.clear();
  Input(page, 0, kUp);
  EXPECT_EQ(page.m_nSelected, 2);
  Input(page, 0, kDown);
  EXPECT_EQ(page.m_nSelected, 0);
  EXPECT_EQ(m_Se.m_adwPlayed, (std::vector<uint32_t>{1, 1}));

  EXPECT_EQ(Input(page, kCancel), 2);
  EXPECT_EQ(m_Se.m_adwPlayed.back(), 3u);
  EXPECT_EQ(page.m_Cards.m_nState, kWidgetClosing);
  // Closing: 14 frames for the cards, the last card's 8 frames starting at 6.
  for (int n = 2; n < 14; ++n) {
    EXPECT_EQ(page.Step(2), 2);
    page.Update();
  }
  EXPECT_EQ(page.CardCounter(0), 8);
  EXPECT_EQ(page.CardCounter(2), 7);
  page.Update();
  EXPECT_EQ(page.m_Cards.m_nState, kWidgetHidden);
  EXPECT_EQ(page.Step(2), -1);
}

TEST_F(MissionPagesTest, FinishedMissionsAreGrey) {
  CMissionPage& page = *m_pMission;
  const int32_t anState[3] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) {
    page.m_anState[i] = anState[i];
    std::strcpy(page.m_aView[i].m_szText, "KEEP THE BRIDGE");
    page.m_aView[i].m_nReward = 150;
  }
  page.Step(0);
  page.Update();
  EXPECT_NE(page.m_aCard[0].m_aText[0].m_dwColor, CMissionPage::kGrey);
  EXPECT_EQ(page.m_aCard[1].m_aText[0].m_dwColor, CMissionPage::kGrey);
  EXPECT_EQ(page.m_aCard[2].m_aText[3].m_dwColor, CMissionPage::kGrey);
}

TEST_F(MissionPagesTest, MissionPlacesMoveUpPastHiddenOnes) {
  CMissionPage& page = *m_pMission;
  FillMarks(&page.m_aView[0]);
  page.Step(0);
  page.Update();
  const S_TARGET_LABELS& t = page.m_Targets;
  EXPECT_EQ(t.m_anSlot[0], 0);
  EXPECT_EQ(t.m_anSlot[1], -1);
  EXPECT_EQ(t.m_anSlot[2], 1);
  EXPECT_EQ(t.m_anSlot[3], -1);
  EXPECT_FLOAT_EQ(t.m_afLabelY[2], 192.0f);
  // Short names: the width never drops below 264.
  EXPECT_FLOAT_EQ(t.m_fLabelWidth, 264.0f);
  EXPECT_FLOAT_EQ(t.m_fGlyphWidth, 20.0f);
  EXPECT_FLOAT_EQ(t.m_afLabelX[0], 1184.0f - 264.0f);
  // A mission without places shows none.
  for (int i = 0; i < 20; ++i) Input(page, 0);
  Input(page, 0, kDown);
  ASSERT_EQ(page.m_nSelected, 1);
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(t.m_anSlot[k], -1) << k;
  // A wide name: every label at 18-unit glyphs, the width the wide name's.
  SetMark(&page.m_aView[1].m_Mark[0], 10, 1, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  page.m_aView[1].m_nMarkCount = 1;
  page.Update();
  EXPECT_FLOAT_EQ(t.m_fGlyphWidth, 18.0f);
  EXPECT_GT(t.m_fLabelWidth, 264.0f);
  EXPECT_EQ(t.m_anSlot[0], 0);
}

TEST_F(MissionPagesTest, ObjectivePlacesKeepTheirSlotsAndTheMapRocks) {
  CObjectivePage& page = *m_pObjective;
  FillMarks(&page.m_View);
  SetMark(&page.m_View.m_Mark[5], 100, 3, "F");
  page.m_View.m_nMarkCount = 2;  // not consulted
  EXPECT_EQ(page.Step(0), 1);
  page.Update();
  const S_TARGET_LABELS& t = page.m_Targets;
  EXPECT_EQ(t.m_anSlot[0], 0);
  EXPECT_EQ(t.m_anSlot[1], -1);
  EXPECT_EQ(t.m_anSlot[2], 2);
  EXPECT_EQ(t.m_anSlot[3], -1);
  EXPECT_EQ(t.m_anSlot[5], 5);
  EXPECT_FLOAT_EQ(t.m_afLabelX[2], 352.0f);
  EXPECT_FLOAT_EQ(t.m_afLabelY[2], 192.0f);
  EXPECT_FLOAT_EQ(t.m_afLabelX[5], 928.0f);
  EXPECT_FLOAT_EQ(t.m_afLabelY[5], 224.0f);

  S_MAP_CAMERA& cam = m_pMenu->m_Map.m_Camera;
  cam.m_fYaw = 0.53f;
  Input(page, kCancel);  // the map rocks while the panels open; cancel waits
  EXPECT_FLOAT_EQ(page.m_fRockSpeed, -0.00306796f);
  EXPECT_FLOAT_EQ(cam.m_fYaw, 0.53f - 0.00306796f);
  for (int i = 0; i < 12; ++i) Input(page, 0);
  m_Se.m_adwPlayed.clear();
  Input(page, 0, kUp);  // no other input
  EXPECT_TRUE(m_Se.m_adwPlayed.empty());
  EXPECT_EQ(Input(page, kCancel), 2);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{3});
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(page.Step(2), 2);
    page.Update();
  }
  EXPECT_EQ(page.Step(2), -1);
}

}  // namespace mission_pages_test

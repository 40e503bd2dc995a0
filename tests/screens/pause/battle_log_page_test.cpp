// The pause menu's battle-log page over a hand-filled log: opening and closing, the
// empty and one-entry logs, the selection's wrap and scrolling over a full ring, the
// places on the map's point markers, the map's rocking, the time text and the
// message's narrower glyphs past two lines.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/input/input_system.h"
#include "battle/core/battle_state.h"
#include "battle/records/battle_log.h"
#include "screens/pause/battle_log_page.h"
#include "screens/pause/pause_map_view.h"
#include "screens/pause/pause_menu.h"
#include "tests/support/screen_harness.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"

namespace battle_log_page_test {

constexpr uint64_t kCancel = InputBit(2);
constexpr uint64_t kUp = InputBit(11);
constexpr uint64_t kDown = InputBit(12);

class CSeDouble final : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float) override { m_adwPlayed.push_back(dwId); }
  std::vector<uint32_t> m_adwPlayed;
};

class BattleLogPageTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterUiSoundServices(&m_Se);
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    m_pMenu = std::make_unique<CPauseMenu>();
    m_pMenu->m_Map.Setup(nullptr, 0, 1, nullptr);
    m_Page.Setup(m_pMenu.get());
  }
  void TearDown() override {
    m_pMenu.reset();
    DestroyBattleState();
    RegisterUiSoundServices(nullptr);
    ScreenHarnessTest::TearDown();
  }

  // n party entries, entry i (0 = oldest) with i % 9 places at cells (i, k).
  void Fill(uint32_t n) {
    CBattleLog& log = m_pState->m_Log;
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t k = 0; k < i % 9; ++k) {
        const float v[4] = {static_cast<float>(i) * 1000.0f + 10.0f, 0.0f, static_cast<float>(k) * 1000.0f + 10.0f, 1.0f};
        log.AddMark(v);
      }
      log.AddPartyEntry(0, 5, 0, 3, 5, 0, 3, 60 * i);
      log.ClearMarks();
    }
  }
  // One frame of the page's input step with the given pressed and repeated bits.
  int32_t Input(uint64_t qwPressed, uint64_t qwRepeat = 0) {
    S_INPUT_RECORD& r = GetInputRecord(0);
    r.pressed = r.held = qwPressed;
    r.repeat = qwRepeat;
    const int32_t nResult = m_Page.HandleInput();
    r = S_INPUT_RECORD{};
    m_Page.Update();
    m_Page.Draw();
    return nResult;
  }
  void ToShown() {
    for (int i = 0; i < 20 && m_Page.m_nState != CBattleLogPage::kStateShown; ++i) Input(0);
    ASSERT_EQ(m_Page.m_nState, CBattleLogPage::kStateShown);
  }
  S_MAP_MARKER& Point(int32_t i) { return *m_pMenu->m_Map.GetMarker(4, i); }

  CSeDouble m_Se;
  CBattleState* m_pState = nullptr;
  std::unique_ptr<CPauseMenu> m_pMenu;
  CBattleLogPage m_Page;
};

TEST_F(BattleLogPageTest, EmptyLogShowsNothingAndCancelStillCloses) {
  EXPECT_EQ(m_Page.Step(0), 1);
  EXPECT_EQ(m_Page.m_nEntryCount, 0);
  EXPECT_EQ(m_Page.m_nVisibleRows, 0);
  EXPECT_FLOAT_EQ(m_pMenu->m_Map.m_fMarkerStep, -0.0625f);
  EXPECT_FLOAT_EQ(m_pMenu->m_Map.m_fMarkerGoal, 0.0f);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Point(i).m_nLook, S_MAP_MARKER::kLookHidden) << i;
  // Opening lasts 12 frames; input waits for it.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(Input(kCancel), 1);
  EXPECT_EQ(m_Page.m_nState, CBattleLogPage::kStateOpening);
  Input(0);
  ASSERT_EQ(m_Page.m_nState, CBattleLogPage::kStateShown);
  m_Se.m_adwPlayed.clear();
  EXPECT_EQ(Input(0, kUp), 1);
  EXPECT_EQ(Input(0, kDown), 1);
  EXPECT_TRUE(m_Se.m_adwPlayed.empty());
  EXPECT_EQ(m_Page.m_nRowsLaid, 0);
  EXPECT_EQ(Input(kCancel), 2);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{3});
  EXPECT_FLOAT_EQ(m_pMenu->m_Map.m_fMarkerStep, 0.0625f);
  EXPECT_FLOAT_EQ(m_pMenu->m_Map.m_fMarkerGoal, 1.0f);
  // Closing lasts 8 frames (the cancel frame's update was the first).
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(m_Page.Step(2), 2);
    m_Page.Update();
  }
  m_Page.Update();
  EXPECT_EQ(m_Page.m_nState, CBattleLogPage::kStateHidden);
  EXPECT_EQ(m_Page.Step(2), -1);
}

TEST_F(BattleLogPageTest, OneEntryStaysAndItsPlacesBecomePulsingMarkers) {
  Fill(4);  // the newest has 3 places
  m_pState->m_Log.m_nNext = 1;
  for (uint32_t i = 1; i < CBattleLog::kEntryCount; ++i) m_pState->m_Log.m_Entry[i].Reset();
  m_pState->m_Log.m_Entry[0].m_byCells[0][0] = 7;
  m_pState->m_Log.m_Entry[0].m_byCells[0][1] = 2;
  m_pState->m_Log.m_Entry[0].m_byCells[1][0] = 3;
  m_pState->m_Log.m_Entry[0].m_byCells[1][1] = 4;
  m_pState->m_Log.m_Entry[0].m_byCells[2][0] = S_BATTLE_LOG_ENTRY::kNoPlace;
  m_pState->m_Log.m_Entry[0].m_byCells[3][0] = 9;  // past the first unused: not placed
  m_pState->m_Log.m_Entry[0].m_byCells[3][1] = 9;
  m_Page.Step(0);
  EXPECT_EQ(m_Page.m_nEntryCount, 1);
  EXPECT_EQ(m_Page.m_nVisibleRows, 1);
  EXPECT_EQ(Point(0).m_nLook, S_MAP_MARKER::kLookHighlighted);
  EXPECT_FLOAT_EQ(Point(0).m_fX, 7500.0f);
  EXPECT_FLOAT_EQ(Point(0).m_fZ, 2500.0f);
  EXPECT_EQ(Point(1).m_nLook, S_MAP_MARKER::kLookHighlighted);
  EXPECT_FLOAT_EQ(Point(1).m_fX, 3500.0f);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(Point(i).m_nLook, S_MAP_MARKER::kLookHidden) << i;
  ToShown();
  m_Se.m_adwPlayed.clear();
  Input(0, kUp);
  Input(0, kDown);
  EXPECT_EQ(m_Page.m_nSelected, 0);
  EXPECT_EQ(m_Page.m_nState, CBattleLogPage::kStateShown);
  EXPECT_TRUE(m_Se.m_adwPlayed.empty());
  EXPECT_EQ(m_Page.m_nRowsLaid, 1);
  // Cancel hides the places.
  Input(kCancel);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Point(i).m_nLook, S_MAP_MARKER::kLookHidden) << i;
}

TEST_F(BattleLogPageTest, FullRingScrollsAndWraps) {
  Fill(70);  // the ring keeps the last 64
  m_Page.Step(0);
  EXPECT_EQ(m_Page.m_nEntryCount, 64);
  EXPECT_EQ(m_Page.m_nVisibleRows, 3);
  // The newest (written 69th) has 69 % 9 = 6 places.
  EXPECT_EQ(Point(5).m_nLook, S_MAP_MARKER::kLookHighlighted);
  EXPECT_EQ(Point(6).m_nLook, S_MAP_MARKER::kLookHidden);
  ToShown();
  m_Se.m_adwPlayed.clear();
  // Up from the newest wraps to the oldest, which becomes the last visible row.
  Input(0, kUp);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{1});
  EXPECT_EQ(m_Page.m_nSelected, 63);
  EXPECT_EQ(m_Page.m_nFirst, 61);
  EXPECT_EQ(m_Page.m_nPreviousFirst, 0);
  EXPECT_EQ(m_Page.m_nState, CBattleLogPage::kStateScrolling);
  // The oldest kept was written 6th: 6 % 9 = 6 places.
  EXPECT_EQ(Point(5).m_nLook, S_MAP_MARKER::kLookHighlighted);
  // Mid-scroll: one more row than visible, the position between the two firsts.
  EXPECT_EQ(m_Page.m_nCounter, 1);
  EXPECT_FLOAT_EQ(m_Page.RowPosition(), 61.0f / 8.0f);
  EXPECT_EQ(m_Page.m_nRowsLaid, 4);
  // Input waits for the scroll.
  Input(0, kUp);
  EXPECT_EQ(m_Page.m_nSelected, 63);
  for (int i = 0; i < 6; ++i) Input(0);
  EXPECT_EQ(m_Page.m_nState, CBattleLogPage::kStateShown);
  EXPECT_FLOAT_EQ(m_Page.RowPosition(), 61.0f);
  EXPECT_EQ(m_Page.m_nRowsLaid, 3);
  // Down from the oldest wraps to the newest at the top.
  Input(0, kDown);
  EXPECT_EQ(m_Page.m_nSelected, 0);
  EXPECT_EQ(m_Page.m_nFirst, 0);
  EXPECT_EQ(m_Page.m_nPreviousFirst, 61);
  for (int i = 0; i < 8; ++i) Input(0);
  // Moving within the visible rows does not scroll.
  Input(0, kDown);
  Input(0, kDown);
  EXPECT_EQ(m_Page.m_nSelected, 2);
  EXPECT_EQ(m_Page.m_nFirst, 0);
  EXPECT_EQ(m_Page.m_nState, CBattleLogPage::kStateShown);
  Input(0, kDown);
  EXPECT_EQ(m_Page.m_nFirst, 1);
  // An entry number past the log is taken modulo the count.
  m_Page.SelectEntry(64 + 5);
  EXPECT_EQ(m_Page.m_nSelected, 5);
}

TEST_F(BattleLogPageTest, MapRocksBetweenTheLimits) {
  m_Page.Step(0);
  S_MAP_CAMERA& cam = m_pMenu->m_Map.m_Camera;
  cam.m_fYaw = 0.5f;
  Input(0);
  EXPECT_FLOAT_EQ(cam.m_fYaw, 0.5f + CBattleLogPage::kRockSpeed);
  // Past +pi/6 while turning that way: the direction turns before the step.
  cam.m_fYaw = 0.53f;
  Input(0);
  EXPECT_FLOAT_EQ(m_Page.m_fRockSpeed, -CBattleLogPage::kRockSpeed);
  EXPECT_FLOAT_EQ(cam.m_fYaw, 0.53f - CBattleLogPage::kRockSpeed);
  cam.m_fYaw = -0.53f;
  Input(0);
  EXPECT_FLOAT_EQ(m_Page.m_fRockSpeed, CBattleLogPage::kRockSpeed);
  // Past -pi/6 turning the other way: no change.
  cam.m_fYaw = 0.0f;
  Input(0);
  EXPECT_FLOAT_EQ(m_Page.m_fRockSpeed, CBattleLogPage::kRockSpeed);
}

TEST(BattleLogPageText, TimeAndGlyphWidth) {
  struct Case {
    int32_t nFrames;
    const char* pszText;
  };
  const Case aCases[] = {
      {0, " 0'00\"00"}, {7530, " 2'05\"50"}, {3599, " 0'59\"98"}, {36000, "10'00\"00"}, {-5, " 0'00\"00"},
  };
  for (const Case& c : aCases) {
    char sz[16];
    CBattleLogPage::FormatTime(c.nFrames, sz, sizeof sz);
    EXPECT_STREQ(sz, c.pszText) << c.nFrames;
  }
  EXPECT_FLOAT_EQ(CBattleLogPage::MessageGlyphWidth("SHORT", 728.0f), 16.0f);
  const std::string sWords = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "WORD ";
    return s;
  }();
  EXPECT_FLOAT_EQ(CBattleLogPage::MessageGlyphWidth(sWords.c_str(), 728.0f), 14.0f);
  EXPECT_FLOAT_EQ(CBattleLogPage::MessageGlyphWidth("TWO\nLINES", 728.0f), 16.0f);
  EXPECT_FLOAT_EQ(CBattleLogPage::MessageGlyphWidth("THREE\nSHORT\nLINES", 824.0f), 14.0f);
}

}  // namespace battle_log_page_test

// The command menu: the stages of opening and closing, rows entering one after another,
// the cursors' highlights and badges, the labels, what a flush draws, the item limit;
// and the menu sounds the owners of the widgets play.
#include "ui/widgets/command_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "tests/ui/widgets/menu_widget_fixture.h"
#include "ui/widgets/menu_sound.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"

namespace {

constexpr float kCommandPi = std::numbers::pi_v<float>;
// Labels: entries 168 and 169 read as 1 x 8 cells.
constexpr uint32_t kCursorLabels = 168;
// A row without a cursor takes its label cell from this entry, and a row under a cursor takes the
// cell from kCursorLabels.
constexpr uint32_t kOtherLabels = 169;

// Records what the base hands to the derived menu's slots.
class CRecordingCommand : public CCommand {
 public:
  void OnSetup() override { ++m_nSetups; }
  void OnUpdate() override { ++m_nUpdates; }
  // Calls are appended and never cleared here, so the list grows by one entry per item on each
  // laid-out update. Tests read the last entries.
  void LayoutItem(int32_t nId, float fX, float fY) override { m_aLaid.push_back({nId, fX, fY}); }
  void DrawItem(int32_t nId) override { m_anDrawn.push_back(nId); }

  struct SLaid {
    int32_t nId;
    float fX, fY;
  };
  int32_t m_nSetups = 0;
  int32_t m_nUpdates = 0;
  std::vector<SLaid> m_aLaid;
  std::vector<int32_t> m_anDrawn;
};

// Holds a recording menu and drives it by writing its state directly and calling Update a counted
// number of times. Of the states, 0 is opening, 2 shown, 1 closing and 11 hidden.
class CommandMenuTest : public ui_test::MenuWidgetTest {
 protected:
  // Five items with ids 4, 3, 2, 1, 0 (item 3 disabled), highlight widths 200.
  void SetUpMenu(int32_t nItems = 5) {
    // Setup must come before the count is written, because it sets the item count back to zero.
    m_Menu.Setup(GetUiSheet(GetUiCommonResources()), &g_UiAtlas[kCursorLabels], &g_UiAtlas[kOtherLabels], 8, 0.0f);
    m_Menu.m_nItemCount = nItems;
    // Fills the records past the count too. With five items, record 5 gets id -1 and is enabled,
    // which lets a test check that such records are ignored.
    for (int32_t i = 0; i < CCommand::kMaxItems; ++i) {
      m_Menu.m_aItem[i].m_nId = 4 - i;
      // The disabled one is record 3, whose id is 1. Row numbers and ids run in opposite
      // directions here.
      m_Menu.m_aItem[i].m_byEnabled = i == 3 ? 0 : 1;
      m_Menu.m_aItem[i].m_fHighlightWidth = 200.0f;
    }
  }
  void Run(int32_t nUpdates) {
    for (int32_t i = 0; i < nUpdates; ++i) m_Menu.Update();
  }
  // Opened and shown (51 updates for five items).
  void OpenShown() {
    // 30 updates for the header, 20 for the items, and one more in which the menu sees that both
    // are done. A failing ASSERT leaves only this helper, not the test that called it.
    m_Menu.m_nState = 0;
    Run(51);
    ASSERT_EQ(m_Menu.m_nState, 2);
  }
  // The x at which a row is just out of view: its right edge lies at 64, the place where its left
  // edge ends up when shown. The row is label width + 64 wide plus a 72 wide tail, so a label 200
  // wide gives 64 - 336 = -272.
  float HiddenX() const { return 64.0f - (m_Menu.m_fLabelWidth + 64.0f + 72.0f); }

  CRecordingCommand m_Menu;
};

TEST_F(CommandMenuTest, FiveItemsOpenIn30HeaderAnd20ItemFramesAndCloseIn16And20) {
  SetUpMenu();
  EXPECT_EQ(m_Menu.m_nSetups, 1);
  const S_UI_ATLAS_ENTRY& e = g_UiAtlas[kCursorLabels];
  // The label keeps the proportions of its cell, which is an eighth of the entry's height. A 256 x
  // 512 entry has cells 64 high, which gives a width of 44 x 256 / 64 = 176.
  EXPECT_FLOAT_EQ(m_Menu.m_fLabelWidth, 44.0f * e.wWidth / (e.wHeight / 8.0f)) << "a label cell 44 high";
  m_Menu.Update();
  EXPECT_EQ(m_Menu.m_nHeaderState, 11) << "hidden: nothing happens";
  m_Menu.m_nState = 0;
  struct SStep {
    int32_t nUpdates, nMenu, nHeader, nItems;
  };
  // Each step holds the further updates to run, then the expected menu, header and items states.
  // The checks fall at 29, 30, 49, 50 and 51 updates in total: the items start only once the
  // header is done, and the menu follows one update after the items.
  const SStep aOpen[] = {{29, 0, 0, 11}, {1, 0, 2, 11}, {19, 0, 2, 0}, {1, 0, 2, 2}, {1, 2, 2, 2}};
  for (const SStep& s : aOpen) {
    Run(s.nUpdates);
    EXPECT_EQ((std::vector<int32_t>{m_Menu.m_nState, m_Menu.m_nHeaderState, m_Menu.m_nItemsState}),
              (std::vector<int32_t>{s.nMenu, s.nHeader, s.nItems}))
        << "after " << s.nUpdates;
  }
  m_Menu.SetCursor(0, 1);
  m_Menu.m_nState = 1;
  // Closing runs in reverse, items before header. Five rows leaving two frames apart, each over 8
  // frames, take 4 x 2 + 8 = 16 updates. The header takes 20 more, and the menu turns hidden one
  // update later.
  const SStep aClose[] = {{15, 1, 2, 1}, {1, 1, 2, 11}, {19, 1, 1, 11}, {1, 1, 11, 11}, {1, 11, 11, 11}};
  for (const SStep& s : aClose) {
    Run(s.nUpdates);
    EXPECT_EQ((std::vector<int32_t>{m_Menu.m_nState, m_Menu.m_nHeaderState, m_Menu.m_nItemsState}),
              (std::vector<int32_t>{s.nMenu, s.nHeader, s.nItems}))
        << "after " << s.nUpdates;
  }
  // 9 means no cursor: a menu has at most nine items, so rows end at 8.
  EXPECT_EQ(m_Menu.m_anCursor[0], 9) << "closed items take the cursors away";

  // Without the close-header flag the header stays for a sub-menu.
  OpenShown();
  m_Menu.m_byCloseHeader = 0;
  m_Menu.m_nState = 1;
  // 16 updates for the items and one for the menu, which then rests in state 10 instead of 11
  // because its header still stands.
  Run(17);
  EXPECT_EQ(m_Menu.m_nState, 10);
  EXPECT_EQ(m_Menu.m_nHeaderState, 2);
}

TEST_F(CommandMenuTest, TheHeaderBarTurnsInAboutItsPivot) {
  SetUpMenu();
  m_Menu.m_nState = 0;
  Run(10);
  // The bar turns from -90 degrees to 0 along a quarter sine. After 10 of 30 frames sin(30°) is
  // 0.5, so the angle is -45 degrees and the corner, 559 left of and 298 above the pivot, lies at
  // about (17, 588).
  const float fAngle = (std::sin(10.0f / 30.0f * kCommandPi / 2.0f) - 1.0f) * kCommandPi / 2.0f;
  // Top-left corner (64, 105) about (623, 403).
  EXPECT_NEAR(m_Menu.m_Head.m_Bar.m_afPos[0], 623 - 559 * std::cos(fAngle) + 298 * std::sin(fAngle), 1e-3f);
  EXPECT_NEAR(m_Menu.m_Head.m_Bar.m_afPos[1], 403 - 559 * std::sin(fAngle) - 298 * std::cos(fAngle), 1e-3f);
  // Completes the 30 header frames. The angle is then 0 and the corners are at their unrotated
  // places.
  Run(20);
  const float afFinal[8] = {64, 105, 168, 105, 64, 697, 168, 697};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(m_Menu.m_Head.m_Bar.m_afPos[i], afFinal[i], 1e-3f) << i;
}

TEST_F(CommandMenuTest, RowsEnterTwoFramesApart) {
  SetUpMenu();
  m_Menu.m_nState = 0;
  Run(34);  // items counter 4
  ASSERT_EQ(m_Menu.m_nItemsCounter, 4);
  const float fX0 = HiddenX();
  // Row r starts 2r frames late and takes 12 frames. At counter 4, row 0 is at sin(30°) = 0.5 of
  // its way, row 1 at sin(15°) = 0.26, and row 2 is about to start.
  const float afExpected[3] = {fX0 + (64 - fX0) * std::sin(4 / 12.0f * kCommandPi / 2), fX0 + (64 - fX0) * std::sin(2 / 12.0f * kCommandPi / 2),
                               fX0};
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(m_Menu.m_aBlock[r].m_aBase[0].m_afPos[0], afExpected[r], 1e-3f) << "row " << r;
    EXPECT_FLOAT_EQ(m_Menu.m_aBlock[r].m_aBase[0].m_afPos[1], 170.0f + 52.0f * r) << "row " << r;
  }
  EXPECT_FLOAT_EQ(m_Menu.m_aBlock[0].m_aBase[0].m_afPos[2] - m_Menu.m_aBlock[0].m_aBase[0].m_afPos[0],
                  m_Menu.m_fLabelWidth + 64.0f);
  EXPECT_FLOAT_EQ(m_Menu.m_aBlock[0].m_aBase[1].m_afPos[2] - m_Menu.m_aBlock[0].m_aBase[1].m_afPos[0], 72.0f);
  // The slot gets each item's id at its label's corner.
  ASSERT_GE(m_Menu.m_aLaid.size(), 5u);
  // The last update laid out five items, so the fifth entry from the end is row 0. Its label sits
  // 64 right of the row's corner and 3 below it.
  const auto& laid = m_Menu.m_aLaid[m_Menu.m_aLaid.size() - 5];
  EXPECT_EQ(laid.nId, 4);
  EXPECT_NEAR(laid.fX, afExpected[0] + 64.0f, 1e-3f);
  EXPECT_FLOAT_EQ(laid.fY, 173.0f);

  OpenShown();
  m_Menu.m_nState = 1;
  Run(5);  // closing counter 5
  // Rows leave in the same order, two frames apart, over 8 frames. At counter 5, row 1 has moved
  // for 3 frames, while row 3 starts at 6 and still stands at 64.
  EXPECT_NEAR(m_Menu.m_aBlock[1].m_aBase[0].m_afPos[0], 64 + (fX0 - 64) * (1 - std::cos(3 / 8.0f * kCommandPi / 2)), 1e-3f);
  EXPECT_NEAR(m_Menu.m_aBlock[3].m_aBase[0].m_afPos[0], 64.0f, 1e-3f) << "row 3 has not started leaving";
}

// The highlight's growth is driven by a timer kept per item, not per cursor. It restarts only when
// a cursor comes to a row that has none.
TEST_F(CommandMenuTest, TwoCursorsOnOneRowDoNotRestartItsHighlight) {
  SetUpMenu();
  OpenShown();
  m_Menu.SetCursor(0, 2);
  Run(5);
  EXPECT_EQ(m_Menu.m_aItem[2].m_dwSinceCursorCame, 5u);
  const CPrimQuad& band = m_Menu.m_aBlock[2].m_aHighlight[1];
  EXPECT_FALSE(band.m_Prim.IsHidden());
  // The band widens evenly, here to 264 x 5 / 12 = 110, while the tail eases in along a sine, here
  // to 72 x sin(37.5°) = 43.8.
  EXPECT_NEAR(band.m_afPos[2] - band.m_afPos[0], (200.0f + 64.0f) * 5 / 12, 1e-3f);
  const CPrimQuad& tail = m_Menu.m_aBlock[2].m_aHighlight[2];
  EXPECT_NEAR(tail.m_afPos[2] - tail.m_afPos[0], 72 * std::sin(5 / 12.0f * kCommandPi / 2), 1e-3f);
  m_Menu.SetCursor(1, 2);
  EXPECT_EQ(m_Menu.m_aItem[2].m_dwSinceCursorCame, 5u) << "the second cursor keeps the timer";
  // The row has now had a cursor for 25 updates, but the timer stops at 12, where the highlight
  // has its full width.
  Run(20);
  EXPECT_EQ(m_Menu.m_aItem[2].m_dwSinceCursorCame, 12u);
  EXPECT_NEAR(band.m_afPos[2] - band.m_afPos[0], 264.0f, 1e-3f);
  EXPECT_NEAR(tail.m_afPos[2] - tail.m_afPos[0], 72.0f, 1e-3f);
  m_Menu.SetCursor(0, 4);
  EXPECT_EQ(m_Menu.m_aItem[2].m_dwSinceCursorCame, 12u) << "player 1 is still on row 2";
  EXPECT_EQ(m_Menu.m_aItem[4].m_dwSinceCursorCame, 0u);
  EXPECT_TRUE(m_Menu.m_aBlock[0].m_aHighlight[0].m_Prim.IsHidden());
  // A player number other than 0 or 1 is ignored, and both stored cursors keep their rows.
  m_Menu.SetCursor(2, 0);
  EXPECT_EQ((std::vector<int32_t>{m_Menu.m_anCursor[0], m_Menu.m_anCursor[1]}), (std::vector<int32_t>{4, 2}))
      << "only players 0 and 1 have cursors";
}

TEST_F(CommandMenuTest, LabelsMarkersAndBadgesFollowTheCursors) {
  SetUpMenu();
  m_Menu.m_byTwoPlayers = 1;
  m_Menu.m_byLastAtBottom = 1;
  OpenShown();
  m_Menu.SetCursor(0, 1);
  m_Menu.SetCursor(1, 3);
  m_Menu.Update();
  float afOrigin[2], afSize[2];
  // The cell is chosen by the item's id, not its row: row 1 holds id 3, so cell 3 is expected.
  GetAtlasCellUV(g_UiAtlas[kCursorLabels], afOrigin, afSize, 1, 8, 3);
  const CPrimSprt& cursorLabel = m_Menu.m_aBlock[1].m_Label;
  EXPECT_FLOAT_EQ(cursorLabel.m_fU0, afOrigin[0]);
  EXPECT_FLOAT_EQ(cursorLabel.m_fV0, afOrigin[1]) << "item id 3 under a cursor";
  EXPECT_EQ(cursorLabel.m_dwColor, 0xffffffffu);
  EXPECT_FLOAT_EQ(cursorLabel.m_fX0, 128.0f);
  EXPECT_FLOAT_EQ(cursorLabel.m_fY1 - cursorLabel.m_fY0, 44.0f);
  GetAtlasCellUV(g_UiAtlas[kOtherLabels], afOrigin, afSize, 1, 8, 2);
  EXPECT_FLOAT_EQ(m_Menu.m_aBlock[2].m_Label.m_fV0, afOrigin[1]);
  // Row 3 has player 1's cursor on it, and being disabled still makes its label grey.
  EXPECT_EQ(m_Menu.m_aBlock[3].m_Label.m_dwColor, 0xff808080u) << "a disabled item is grey";
  // The bottom row is the ninth place, 170 + 8 x 52 = 586. Without the flag, row 4 would be at
  // 378.
  EXPECT_FLOAT_EQ(m_Menu.m_aBlock[4].m_aBase[0].m_afPos[1], 586.0f) << "the last item on the bottom row";

  // Badge p on player p's row.
  EXPECT_FALSE(m_Menu.m_aBlock[1].m_aBadge[0].m_Prim.IsHidden());
  EXPECT_TRUE(m_Menu.m_aBlock[1].m_aBadge[1].m_Prim.IsHidden());
  EXPECT_FALSE(m_Menu.m_aBlock[3].m_aBadge[1].m_Prim.IsHidden());
  EXPECT_TRUE(m_Menu.m_aBlock[0].m_aBadge[0].m_Prim.IsHidden());

  // The marker is full under a cursor and fades over 8 frames after the cursor leaves.
  EXPECT_EQ(m_Menu.m_aMarker[1].m_dwColor >> 24, 255u);
  m_Menu.SetCursor(0, 0);
  // The alpha follows a quarter cosine: 255 x cos(45°) = 180 at the fourth update, and zero at the
  // eighth, where the marker is hidden instead of drawn transparent.
  for (uint32_t k = 1; k <= 8; ++k) {
    m_Menu.Update();
    ASSERT_EQ(m_Menu.m_aMarker[1].m_Prim.IsHidden(), k == 8) << k;
    if (k < 8) {
      const double dAlpha = 255.0 * std::cos(k * std::numbers::pi / 16.0);
      EXPECT_NEAR(static_cast<double>(m_Menu.m_aMarker[1].m_dwColor >> 24), dAlpha, 1.0) << k;
    }
  }
}

TEST_F(CommandMenuTest, AnUnknownIdIsNotEnabled) {
  SetUpMenu();
  // Id 1 exists but is disabled and id 7 is in no record. Id -1 belongs to the enabled record 5,
  // which lies past the count of five.
  const struct {
    int32_t nId;
    bool bEnabled;
  } aCases[] = {{4, true}, {1, false}, {0, true}, {7, false}, {-1, false}};
  for (const auto& c : aCases) EXPECT_EQ(m_Menu.IsItemEnabled(c.nId), c.bEnabled) << c.nId;
  m_Menu.m_nItemCount = 2;
  EXPECT_FALSE(m_Menu.IsItemEnabled(0)) << "records past the count are not items";
  // Makes id 4 appear twice, enabled in record 0 and disabled in record 1. The search stops at the
  // first.
  m_Menu.m_aItem[1].m_nId = 4;
  m_Menu.m_aItem[1].m_byEnabled = 0;
  EXPECT_TRUE(m_Menu.IsItemEnabled(4)) << "the first record with the id answers";
}

TEST_F(CommandMenuTest, OneFlushDrawsTheMaskTheHeaderAndTheItemsScissorScaledTo1920x1080) {
  SetUpMenu();
  OpenShown();
  m_Menu.SetCursor(0, 0);
  m_Menu.Update();
  m_Menu.m_anDrawn.clear();
  m_Menu.Draw();
  EXPECT_EQ(m_Menu.m_anDrawn, (std::vector<int32_t>{4, 3, 2, 1, 0})) << "the slot draws each item in order";
  CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_EQ(pQueue->GetRangeCount(), 4);
  // The rows are queued as one range that ends where the sixth block begins, so exactly the five
  // blocks in use are covered. The marker range ends after five in the same way.
  EXPECT_EQ(pQueue->GetRanges()[1].pFirst, &m_Menu.m_aBlock[0].m_aBase[0].m_Prim);
  EXPECT_EQ(pQueue->GetRanges()[1].pEnd, &m_Menu.m_aBlock[5].m_aBase[0].m_Prim);
  EXPECT_EQ(pQueue->GetRanges()[3].pEnd, &m_Menu.m_aMarker[5].m_Prim);
  FlushQueue();
  const std::vector<ui_test::SDrawnQuad> quads = DrawnQuads();
  ASSERT_GE(quads.size(), 3u);
  EXPECT_FLOAT_EQ(quads[0].fX0, 0.0f);
  EXPECT_FLOAT_EQ(quads[0].fY0, 105.0f);
  EXPECT_FLOAT_EQ(quads[0].fX3, 1280.0f);
  EXPECT_FLOAT_EQ(quads[0].fY3, 697.0f);
  EXPECT_FLOAT_EQ(quads[1].fY0, 64.0f);
  EXPECT_FLOAT_EQ(quads[1].fX3, 168.0f);
  // (65, 105) x 1.5 + the picture's place (40, 60) in the 2000 x 1200 back buffer,
  // 1215 x 592 x 1.5 in size.
  EXPECT_EQ(ScissorRects(), (std::vector<std::vector<int32_t>>{{137, 217, 137 + 1822, 217 + 888}}));
  // Just the last two switches are compared, so earlier ones in the log do not matter.
  const std::vector<uint32_t> switches = ScissorSwitches();
  ASSERT_GE(switches.size(), 2u);
  EXPECT_EQ((std::vector<uint32_t>(switches.end() - 2, switches.end())), (std::vector<uint32_t>{1, 0}))
      << "on for the rows, off before the header bar";
  // Mask, header; per row two base quads, three highlight quads on the cursor row and the
  // label; the header bar; the cursor row's marker.
  EXPECT_EQ(quads.size(), 2u + 5u * 3u + 3u + 1u + 1u);
  // The last quad is the cursor row's marker, so the header bar is the one before it.
  EXPECT_FLOAT_EQ(quads[quads.size() - 2].fX0, 64.0f) << "the header bar after the rows";
}

TEST_F(CommandMenuTest, AMenuHoldsAtMostNineItemsAndZeroLabelRowsAreOne) {
  SetUpMenu(12);
  EXPECT_EQ(m_Menu.GetItemCount(), 9);
  m_Menu.m_nState = 0;
  // Nine rows need 8 x 2 + 12 = 28 frames after the header's 30.
  Run(30 + 28);
  EXPECT_EQ(m_Menu.m_nItemsState, 2) << "opening counts 9 x 2 + 10 frames";
  m_Menu.Draw();
  // With all nine blocks in use, the range ends exactly where the markers begin. This holds only
  // while m_aMarker directly follows m_aBlock in the object.
  EXPECT_EQ(GetPrimQueue()->GetRanges()[1].pEnd, &m_Menu.m_aMarker[0].m_Prim);
  FlushQueue();

  // Zero rows are taken as one, so a cell is as high as the whole entry. The last argument, when
  // not zero, replaces the entry's width in the label's proportions.
  m_Menu.Setup(GetUiSheet(GetUiCommonResources()), &g_UiAtlas[kCursorLabels], &g_UiAtlas[kOtherLabels], 0, 100.0f);
  EXPECT_EQ(m_Menu.m_dwRows, 1u);
  EXPECT_FLOAT_EQ(m_Menu.m_fLabelWidth, 44.0f * 100.0f / g_UiAtlas[kCursorLabels].wHeight);
  EXPECT_EQ(m_Menu.GetItemCount(), 0);
  m_Menu.m_nItemCount = 1;
  m_Menu.m_aItem[0].m_nId = 1;
  // Puts the menu, header and items straight into the shown state, so that one Update lays out the
  // row without running the opening.
  m_Menu.m_nState = 2;
  m_Menu.m_nHeaderState = 2;
  m_Menu.m_nItemsState = 2;
  m_Menu.Update();
  EXPECT_TRUE(m_Menu.m_aBlock[0].m_Label.m_Prim.IsHidden()) << "id 1 has no cell in one row";
}

// Plays the three sounds in a fixed order, so the recorded ids show which request each function
// made. Each one asks for full volume.
TEST_F(CommandMenuTest, MenuSoundsReachTheSoundServicesAsCursorConfirmAndCancel) {
  PlayMenuCursorSound();
  PlayMenuConfirmSound();
  PlayMenuCancelSound();
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(m_Sounds.m_afVolumes, (std::vector<float>{1.0f, 1.0f, 1.0f}));
}

}  // namespace

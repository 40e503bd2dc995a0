// The list plate: the cursor and the four-frame scroll under the scissor, scroll marks,
// the blink and the flash, the zoom of each state, the row limit and the order in which
// it queues its parts and calls the derived list.
#include "ui/widgets/list_plate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "tests/ui/widgets/menu_widget_fixture.h"
#include "ui/draw/prim_queue.h"
#include "ui/resources/ui_common_resources.h"

namespace {

// Drives a list plate through a recording subclass and checks the plate's own fields, the rows it
// hands down and the ranges it queues. A test sets the plate up as shown, moves the cursor or
// writes a state and counter directly, then advances one update at a time, because scroll, blink,
// flash and zoom are all counted in updates. Update lays the rows out and Draw queues what was
// laid, so a check of drawing needs an update first. The ranges wait in a global queue, which a
// flush draws and empties.
constexpr float kPlatePi = std::numbers::pi_v<float>;

// Records the calls the base makes into the derived list.
class CRecordingPlate : public CListPlate {
 public:
  void OnSetup() override { m_asCalls.push_back("setup"); }
  void OnUpdate(uint32_t dwPhase) override { m_asCalls.push_back("update " + std::to_string(dwPhase)); }
  void LayoutPlate(uint32_t dwPhase) override { m_asCalls.push_back("plate " + std::to_string(dwPhase)); }
  void LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) override {
    (void)dwPhase, (void)fX;
    m_aRows.push_back({nSlot, nItem, fY, bCursor});
  }
  void DrawPlate(uint32_t dwPhase) override {
    // The queue length at the moment of the call is part of the entry: "at 1" means one range was
    // already queued, which fixes the order of base and derived parts without queuing anything
    // here.
    m_asCalls.push_back("draw plate " + std::to_string(dwPhase) + " at " + std::to_string(Ranges()));
  }
  void DrawRow(uint32_t dwPhase, int32_t nSlot) override {
    (void)dwPhase;
    m_asCalls.push_back("draw row " + std::to_string(nSlot) + " at " + std::to_string(Ranges()));
  }
  static int32_t Ranges() { return GetPrimQueue()->GetRangeCount(); }

  struct SRow {
    int32_t nSlot, nItem;
    float fY;
    bool bCursor;
  };
  std::vector<std::string> m_asCalls;
  std::vector<SRow> m_aRows;
};

class ListPlateTest : public ui_test::MenuWidgetTest {
 protected:
  // nItems items, nRows visible, at (100, 150), row width 400, shown.
  void SetUpShown(int32_t nItems, int32_t nRows) {
    m_Plate.InitRows();
    m_Plate.Setup(7, nItems, nRows, 400.0f, 0, 100.0f, 150.0f);
    // State 2 is the shown state. Writing it skips the 12 updates of opening, so the first Step
    // lays out a plate without zoom.
    m_Plate.m_nState = 2;
  }
  // One update with a fresh record of the rows laid.
  void Step() {
    m_Plate.m_aRows.clear();
    m_Plate.Update();
  }

  CRecordingPlate m_Plate;
};

TEST_F(ListPlateTest, ACursorFrom0To12On10RowsOf20SetsTop3AndScrollsOver4FramesUnderTheScissor) {
  SetUpShown(20, 10);
  EXPECT_EQ(m_Plate.SetCursor(0), 0);
  Step();
  EXPECT_EQ(m_Plate.m_nLaidRows, 10);
  // The top moves just far enough to put the cursor on the last visible row: 12 - 10 + 1 = 3.
  // SetCursor returns this new top at once, while the view still stands at 0 and state 10 carries
  // it there.
  EXPECT_EQ(m_Plate.SetCursor(12), 3);
  EXPECT_EQ(m_Plate.m_nState, 10);
  EXPECT_EQ(m_Plate.m_nPrevTop, 0);
  const float afView[3] = {0.75f, 1.5f, 2.25f};
  for (int32_t f = 0; f < 3; ++f) {
    Step();
    SCOPED_TRACE(f + 1);
    ASSERT_EQ(m_Plate.m_nState, 10);
    EXPECT_FLOAT_EQ(m_Plate.GetViewPosition(), afView[f]);
    // A partly scrolled view cuts the first and the last row, so 10 visible rows need 11 blocks.
    // In the third frame the view is 2.25: block 0 holds item 2 and block 10 the cursor's item 12.
    ASSERT_EQ(m_Plate.m_nLaidRows, 11) << "one row more than are visible";
    ASSERT_EQ(m_Plate.m_aRows.size(), 11u);
    const float fWhole = std::floor(afView[f]);
    // Rows are 44 units apart, so the fractions 0.75, 0.5 and 0.25 push the first row 33, 22 and
    // 11 units above the plate's top, where the scissor cuts it.
    const float fShift = (afView[f] - fWhole) * 44.0f;
    EXPECT_EQ(m_Plate.m_aRows[0].nItem, static_cast<int32_t>(fWhole));
    EXPECT_FLOAT_EQ(m_Plate.m_aRows[0].fY, 150.0f - fShift);
    EXPECT_FLOAT_EQ(m_Plate.m_aRows[10].fY, 150.0f + 440.0f - fShift);
    EXPECT_FLOAT_EQ(m_Plate.m_aRow[10].m_aPlate[0].m_afPos[1], 150.0f + 440.0f - fShift);
    EXPECT_EQ(m_Plate.m_ScissorOn.m_dwEnable, 1u);
    EXPECT_EQ((std::vector<int32_t>{m_Plate.m_ScissorOn.m_nX, m_Plate.m_ScissorOn.m_nY, m_Plate.m_ScissorOn.m_nWidth,
                                    m_Plate.m_ScissorOn.m_nHeight}),
              (std::vector<int32_t>{0, 150, 1280, 440}));
  }
  // The flush of a scrolling frame: eleven row plates between the scissor's on and off.
  m_Plate.Draw();
  FlushQueue();
  // Given as left, top, right, bottom in pixels, 1.5 to a layout unit, from an origin of (40, 60):
  // 150 × 1.5 = 225 down and 440 × 1.5 = 660 high.
  EXPECT_EQ(ScissorRects(), (std::vector<std::vector<int32_t>>{{40, 60 + 225, 40 + 1920, 60 + 225 + 660}}));
  const std::vector<uint32_t> switches = ScissorSwitches();
  ASSERT_GE(switches.size(), 2u);
  EXPECT_EQ((std::vector<uint32_t>(switches.end() - 2, switches.end())), (std::vector<uint32_t>{1, 0}));
  // 11 rows of three plate quads, the cursor row's glow and marker, six scroll marks.
  EXPECT_EQ(DrawnQuads().size(), 11u * 3u + 3u + 1u + 6u);

  Step();
  EXPECT_EQ(m_Plate.m_nState, 2);
  EXPECT_FLOAT_EQ(m_Plate.GetViewPosition(), 3.0f);
  EXPECT_EQ(m_Plate.m_nLaidRows, 10);
  EXPECT_EQ(m_Plate.m_aRows[0].nItem, 3);
  EXPECT_FLOAT_EQ(m_Plate.m_aRows[0].fY, 150.0f);
  EXPECT_TRUE(m_Plate.m_aRows[9].bCursor) << "item 12 on the last visible row";

  // Back up to item 1: the top follows the cursor up.
  EXPECT_EQ(m_Plate.SetCursor(1), 1);
  Step();
  EXPECT_FLOAT_EQ(m_Plate.GetViewPosition(), 2.5f);
  EXPECT_EQ(m_Plate.m_aRows[0].nItem, 2);
  EXPECT_FLOAT_EQ(m_Plate.m_aRows[0].fY, 150.0f - 22.0f);
}

TEST_F(ListPlateTest, ScrollMarksShowOnlyWhenTheListIsLongerThanThePlate) {
  const struct {
    int32_t nItems, nRows;
    bool bMarks;
  } aCases[] = {{10, 10, false}, {11, 10, true}, {3, 5, false}, {6, 5, true}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(std::to_string(c.nItems) + " items on " + std::to_string(c.nRows) + " rows");
    SetUpShown(c.nItems, c.nRows);
    Step();
    EXPECT_EQ(m_Plate.HasScrollMarks(), c.bMarks);
    m_Plate.Draw();
    const CPrimQueue* pQueue = GetPrimQueue();
    bool bQueued = false;
    for (int32_t i = 0; i < pQueue->GetRangeCount(); ++i) bQueued |= pQueue->GetRanges()[i].pFirst == &m_Plate.m_aScrollMark[0].m_Prim;
    EXPECT_EQ(bQueued, c.bMarks);
    // The flush empties the queue for the next case. Otherwise the marks queued for 11 items would
    // still be found in the case of 3 items.
    FlushQueue();
  }
  // The marks of 10 of 20 rows from item 5: the thumb half the track, a quarter down.
  SetUpShown(20, 10);
  m_Plate.SetCursor(14);
  Step();
  Step();
  Step();
  Step();
  ASSERT_EQ(m_Plate.m_nTop, 5);
  const CPrimSprt& thumb = m_Plate.m_aScrollMark[4];
  EXPECT_FLOAT_EQ(thumb.m_fX0, 100.0f + 46.0f + 400.0f + 64.0f - 4.0f);
  EXPECT_FLOAT_EQ(thumb.m_fY0, 150.0f + 440.0f / 4.0f);
  EXPECT_FLOAT_EQ(thumb.m_fY1 - thumb.m_fY0, 220.0f);
}

TEST_F(ListPlateTest, MovingInsideTheRowsOnlyRestartsTheBlink) {
  SetUpShown(20, 10);
  m_Plate.SetCursor(2);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(m_Plate.m_dwCursorFrames, 10u);
  const CPrimQuad& glow = m_Plate.m_aRow[2].m_aGlow[1];
  // The alpha swings between 32 and 224 over 60 updates. At the 10th, sin 60° gives 128 + 96 ×
  // 0.866 = 211.
  EXPECT_EQ(glow.m_adwColor[0] >> 24,
            static_cast<uint32_t>(128.0f + 96.0f * std::sin(2.0f * kPlatePi * 10.0f / 60.0f)));
  EXPECT_EQ(m_Plate.m_aRow[2].m_aGlow[2].m_adwColor[1] >> 24, 0u) << "the glow fades out to the right";
  EXPECT_EQ(m_Plate.SetCursor(9), 0);
  EXPECT_EQ(m_Plate.m_nState, 2) << "no scroll";
  EXPECT_EQ(m_Plate.m_dwCursorFrames, 0u);
  Step();
  EXPECT_TRUE(m_Plate.m_aRow[2].m_aGlow[1].m_Prim.IsHidden());
  EXPECT_FALSE(m_Plate.m_aRow[9].m_aGlow[1].m_Prim.IsHidden());
  // The marker is centred at (x + 25, y + 21) of the cursor row.
  const CPrimSprt& marker = m_Plate.m_aRow[9].m_Marker;
  EXPECT_FALSE(marker.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ((marker.m_fX0 + marker.m_fX1) * 0.5f, 125.0f);
  EXPECT_FLOAT_EQ((marker.m_fY0 + marker.m_fY1) * 0.5f, 150.0f + 9 * 44.0f + 21.0f);
  // Frozen: the blink stops and the marker goes.
  m_Plate.m_byFreeze = 1;
  Step();
  Step();
  EXPECT_EQ(m_Plate.m_dwCursorFrames, 1u);
  EXPECT_TRUE(m_Plate.m_aRow[9].m_Marker.m_Prim.IsHidden());
  // An item outside the list takes the cursor away without scrolling.
  EXPECT_EQ(m_Plate.SetCursor(20), 0);
  EXPECT_EQ(m_Plate.m_nCursor, -1);
  EXPECT_EQ(m_Plate.SetCursor(-1), 0);
  EXPECT_EQ(m_Plate.m_nState, 2);
}

TEST_F(ListPlateTest, AFlashEndsAfter12FramesEvenWhileClosing) {
  SetUpShown(5, 5);
  m_Plate.SetCursor(1);
  m_Plate.m_nFlashItem = 1;
  m_Plate.m_nFlashCounter = 0;
  // Red to white and back: green and blue k × 255 / 6 with k the counter folded to 0..6.
  const uint32_t adwGreen[5] = {42, 85, 127, 170, 212};
  for (int32_t f = 1; f <= 5; ++f) {
    Step();
    // From the top byte down the colour holds alpha, blue, green and red, so red stays 0xff while
    // the other two rise together. During the flash the alpha is fixed at 0x80 and does not follow
    // the blink.
    EXPECT_EQ(m_Plate.m_aRow[1].m_aGlow[1].m_adwColor[0], 0x80000000u | adwGreen[f - 1] << 16 | adwGreen[f - 1] << 8 | 0xffu)
        << f;
  }
  m_Plate.m_nState = 1;
  m_Plate.m_nCounter = 0;
  // Six updates take the flash from 5 to 11 and the closing from 0 to 6, each on its own counter.
  // Past 6 the flash folds back: 12 - 11 = 1, so green and blue are 255 / 6 = 42, or 0x2a.
  for (int32_t f = 6; f <= 11; ++f) Step();
  EXPECT_EQ(m_Plate.m_nFlashItem, 1);
  EXPECT_EQ(m_Plate.m_aRow[1].m_aGlow[1].m_adwColor[0], 0x802a2affu) << "counter 11 folds to 1";
  Step();
  EXPECT_EQ(m_Plate.m_nFlashItem, -1) << "ended at the 12th frame";
  EXPECT_EQ(m_Plate.m_nState, 1) << "still closing";
  Step();
  EXPECT_EQ(m_Plate.m_nState, 11);
  // A new flash starts from its first frame.
  m_Plate.m_nState = 2;
  m_Plate.m_nFlashItem = 1;
  // The counter is not set here, so a result of 1 also shows that the ended flash put it back to
  // 0.
  Step();
  EXPECT_EQ(m_Plate.m_nFlashCounter, 1);
}

TEST_F(ListPlateTest, TheZoomFollowsTheState) {
  SetUpShown(5, 5);
  // The curves are quarter waves over the length of the state, 12 updates for opening and 8 for
  // the others. fS4 is sin 30° = 0.5. fK3 and fK5 are both about 0.169, since cos 33.75° equals
  // sin 56.25°: zooming out at 5 passes the same size as zooming in at 3.
  const float fS4 = std::sin(4.0f / 12.0f * kPlatePi / 2.0f);
  const float fK3 = 1.0f - std::cos(3.0f / 8.0f * kPlatePi / 2.0f);
  const float fK5 = 1.0f - std::sin(5.0f / 8.0f * kPlatePi / 2.0f);
  const struct {
    const char* pszWhat;
    // An update raises the counter before it computes the zoom, so "opening at 4" starts from 3. A
    // counter one short of the length shows the last update, where the state changes.
    int32_t nState, nCounterBefore;
    uint32_t dwEnable;
    float fW, fS, fOffsetX;
    int32_t nStateAfter;
  } aCases[] = {
      {"opening at 4", 0, 3, 1, fS4, 1.0f, 64.0f * (1.0f - fS4), 0},
      {"closing at 3", 1, 2, 1, 1.0f - fK3, 1.0f, -32.0f * fK3, 1},
      {"zooming in at 3", 4, 2, 1, 1.0f - 0.5f * fK3, 1.0f, 0.0f, 4},
      {"zoomed in", 4, 7, 1, 0.5f, 1.0f, 0.0f, 6},
      {"held", 6, 0, 1, 0.5f, 1.0f, 0.0f, 6},
      {"zooming out at 5", 5, 4, 1, 1.0f - 0.5f * fK5, 1.0f, 0.0f, 5},
      {"zoomed out", 5, 7, 0, 1.0f, 1.0f, 0.0f, 2},
      {"opened", 0, 11, 0, 1.0f, 1.0f, 0.0f, 2},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    m_Plate.m_nState = c.nState;
    m_Plate.m_nCounter = c.nCounterBefore;
    Step();
    EXPECT_EQ(m_Plate.m_nState, c.nStateAfter);
    EXPECT_EQ(m_Plate.m_Zoom.m_dwEnable, c.dwEnable);
    EXPECT_NEAR(m_Plate.m_Zoom.m_fScaleX, c.fW, 1e-5f);
    EXPECT_NEAR(m_Plate.m_Zoom.m_fScaleY, c.fS, 1e-5f);
    EXPECT_NEAR(m_Plate.m_Zoom.m_fOffsetX, c.fOffsetX, 1e-4f);
    EXPECT_EQ(m_Plate.m_ZoomEnd.m_dwEnable, 0u);
  }
}

TEST_F(ListPlateTest, MoreThanTenVisibleRowsAreTenAndRowsLieOnTheirPlates) {
  SetUpShown(30, 14);
  EXPECT_EQ(m_Plate.m_nVisibleRows, 10);
  SetUpShown(4, 8);
  EXPECT_EQ(m_Plate.m_nVisibleRows, 4) << "no more rows than items";
  SetUpShown(4, 0);
  EXPECT_EQ(m_Plate.SetCursor(3), 0) << "a plate of no rows keeps its top";
  SetUpShown(30, 14);
  // The last item gives the top 29 - 10 + 1 = 20. Three of the four scroll updates show the extra
  // block; the fourth, after the check, brings the rows to rest for the positions below.
  m_Plate.SetCursor(29);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(m_Plate.m_nLaidRows, 11) << "eleven blocks at most while scrolling";
  Step();
  // The row pieces with the gap below the first row.
  m_Plate.m_fGap = 6.0f;
  Step();
  const CListPlateRow& row = m_Plate.m_aRow[1];
  // Corners are x, y pairs, the top-left first and the bottom-right at 6 and 7. Row 1 starts at
  // 150 + 44 + 6 = 200 and ends at 248: a plate is 48 high on a pitch of 44, so rows without a gap
  // overlap by 4 units.
  EXPECT_EQ((std::vector<float>{row.m_aPlate[0].m_afPos[0], row.m_aPlate[0].m_afPos[1], row.m_aPlate[0].m_afPos[6],
                                row.m_aPlate[0].m_afPos[7]}),
            (std::vector<float>{100, 150 + 44 + 6, 124, 150 + 44 + 6 + 48}));
  EXPECT_FLOAT_EQ(row.m_aPlate[1].m_afPos[6], 100.0f + 400.0f + 46.0f);
  EXPECT_FLOAT_EQ(row.m_aPlate[2].m_afPos[6], 100.0f + 400.0f + 46.0f + 64.0f);
  EXPECT_FLOAT_EQ(m_Plate.m_aRow[0].m_aPlate[0].m_afPos[1], 150.0f) << "no gap above the first row";
  EXPECT_NE(row.m_aPlate[0].m_pTexture, nullptr);
  EXPECT_EQ(row.m_aPlate[0].m_pTexture, GetUiSheet(GetUiCommonResources())->GetEntry(26));
}

TEST_F(ListPlateTest, DrawQueuesTheZoomThePlateTheRowsTheMarksAndTheEndInOrder) {
  SetUpShown(12, 3);
  EXPECT_EQ(m_Plate.m_asCalls, (std::vector<std::string>{"setup"}));
  m_Plate.SetCursor(0);
  m_Plate.m_asCalls.clear();
  m_Plate.Update();
  EXPECT_EQ(m_Plate.m_asCalls, (std::vector<std::string>{"update 7", "plate 7"}));
  m_Plate.m_asCalls.clear();
  m_Plate.Draw();
  // The zoom alone makes 1, row 0 makes 2: each row's plate is queued before its DrawRow runs, so
  // what a derived list queues there lands on top of that plate. DrawPlate comes before all rows
  // and lands behind them.
  EXPECT_EQ(m_Plate.m_asCalls,
            (std::vector<std::string>{"draw plate 7 at 1", "draw row 0 at 2", "draw row 1 at 3", "draw row 2 at 4"}));
  const CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_EQ(pQueue->GetRangeCount(), 6);
  const CPrimQueue::S_RANGE* r = pQueue->GetRanges();
  EXPECT_EQ(r[0].pFirst, &m_Plate.m_Zoom.m_Prim);
  EXPECT_EQ(r[1].pFirst, &m_Plate.m_aRow[0].m_aPlate[0].m_Prim);
  // pEnd is one past the last primitive, so a row's range ends where the next block begins. This
  // needs a row's primitives to lie side by side.
  EXPECT_EQ(r[1].pEnd, &m_Plate.m_aRow[1].m_aPlate[0].m_Prim);
  EXPECT_EQ(r[4].pFirst, &m_Plate.m_aScrollMark[0].m_Prim);
  EXPECT_EQ(r[5].pFirst, &m_Plate.m_ZoomEnd.m_Prim);
  FlushQueue();
  m_Plate.m_nState = 11;
  m_Plate.Update();
  m_Plate.Draw();
  EXPECT_EQ(pQueue->GetRangeCount(), 0) << "nothing while hidden";
}

}  // namespace

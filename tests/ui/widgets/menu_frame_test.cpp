// The menu frame: its staggered intro, the title cross-fade and the wait of a title set
// early in the intro, the caption badge, the join banner's pulse and colour wave, and
// what it queues.
#include "ui/widgets/menu_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "tests/ui/widgets/menu_widget_fixture.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"

namespace {

// Steps a menu frame update by update and compares its primitives with curves computed here.
// Intro, title, caption and banner each run on a counter of their own, and the frame's state
// becomes 2, at rest, only when intro and title have both finished. The tests write state 0 to
// start the intro, and this has to come before the updates they count. A title set while at rest
// brings state 0 back until the new picture has settled. Caption and banner have their own states,
// with 11 for hidden.
constexpr float kFramePi = std::numbers::pi_v<float>;
constexpr uint32_t kTitleEntry = 79;  // any entry of the sheet will do for a title

class MenuFrameTest : public ui_test::MenuWidgetTest {
 protected:
  void SetUp() override {
    MenuWidgetTest::SetUp();
    // An ASSERT in the base SetUp only leaves that function, so its failure has to be asked for
    // here before the frame is reset without its resources.
    if (HasFatalFailure()) return;
    m_Frame.Reset(2);
  }
  void Run(int32_t nUpdates) {
    for (int32_t i = 0; i < nUpdates; ++i) m_Frame.Update();
  }
  void SetTitle(uint32_t dwCell) {
    m_Frame.SetTitleImage(&g_UiAtlas[kTitleEntry], 6, GetUiSheet(GetUiCommonResources()), dwCell);
  }
  static uint32_t Alpha(uint32_t dwColour) { return dwColour >> 24; }

  CMenuFrame m_Frame;
};

TEST_F(MenuFrameTest, ATitleSetAtIntroFrame0WaitsForFrame50AndTheFrameIsShownAtThe80thUpdate) {
  m_Frame.m_nState = 0;
  SetTitle(1);
  // The title waits below zero: from -50 it reaches 0 at update 50, where the picture first shows,
  // and 30 at update 80, where its slide ends. The intro's 70 frames are over by then, so the
  // title decides when the state becomes 2.
  EXPECT_EQ(m_Frame.m_nTitleCounter, -50);
  const S_UI_ATLAS_ENTRY& e = g_UiAtlas[kTitleEntry];
  EXPECT_FLOAT_EQ(m_Frame.m_afTitleWidth[m_Frame.m_nTitle], e.wWidth * 64.0f / (e.wHeight / 6.0f))
      << "64 units high at the cell's own aspect";
  const CPrimSprt& title = m_Frame.m_aTitle[m_Frame.m_nTitle];
  for (int32_t nUpdate = 1; nUpdate <= 80; ++nUpdate) {
    m_Frame.Update();
    SCOPED_TRACE(nUpdate);
    ASSERT_EQ(m_Frame.m_nIntro, std::min(nUpdate, 70));
    ASSERT_EQ(title.m_Prim.IsHidden(), nUpdate < 50);
    ASSERT_EQ(m_Frame.m_nState, nUpdate < 80 ? 0 : 2);
  }
  EXPECT_FLOAT_EQ(title.m_fX0, 78.0f);
  EXPECT_EQ(Alpha(title.m_dwColor), 255u);
  Run(5);
  EXPECT_EQ(m_Frame.m_nTitleCounter, 30) << "counters stop once shown";
}

TEST_F(MenuFrameTest, ALaterTitleCrossFadesOutIn15FramesWhileTheNewOneSlidesInOver30) {
  m_Frame.m_nState = 0;
  Run(70);
  SetTitle(1);
  Run(30);
  ASSERT_EQ(m_Frame.m_nState, 2);
  const int32_t nOld = m_Frame.m_nTitle;
  SetTitle(2);
  EXPECT_EQ(m_Frame.m_nTitleCounter, 0) << "the intro is over: no wait";
  const CPrimSprt& before = m_Frame.m_aTitle[nOld];
  // The two title slots swap roles with each new picture, so XOR 1 gives the other one. Both
  // references hold through the loop because it sets no further title.
  const CPrimSprt& after = m_Frame.m_aTitle[nOld ^ 1];
  for (int32_t b = 1; b <= 30; ++b) {
    m_Frame.Update();
    SCOPED_TRACE(b);
    ASSERT_EQ(before.m_Prim.IsHidden(), b >= 15);
    if (b < 15) {
      // At b = 10 the old title has cos 60° = 0.5, so it stands at 78 - 32 = 46 with alpha 127. At
      // b = 15 it is hidden, while the new one has come to 78 + 90.5 - 128 = 40.5 with alpha 74.
      const float fC = std::cos(b / 15.0f * kFramePi / 2.0f);
      EXPECT_NEAR(before.m_fX0, 78.0f - 64.0f * (1.0f - fC), 1e-3f);
      EXPECT_EQ(Alpha(before.m_dwColor), static_cast<uint32_t>(255.0f * fC));
    }
    ASSERT_FALSE(after.m_Prim.IsHidden());
    const float fP = b / 30.0f;
    const float fX = b < 30 ? 78.0f + 128.0f * std::sin(fP * kFramePi / 2.0f) - 128.0f : 78.0f;
    EXPECT_NEAR(after.m_fX0, fX, 1e-3f);
    EXPECT_FLOAT_EQ(after.m_fY0, 48.0f);
    EXPECT_FLOAT_EQ(after.m_fY1, 112.0f);
    EXPECT_EQ(Alpha(after.m_dwColor), b < 30 ? static_cast<uint32_t>(255.0f * (1.0f - std::cos(fP * kFramePi / 2.0f))) : 255u);
    ASSERT_EQ(m_Frame.m_nState, b < 30 ? 0 : 2);
  }
  // No picture: the new current title is empty and the old one goes at once.
  SetTitle(3);
  m_Frame.SetTitleImage(nullptr, 6, nullptr, 0);
  m_Frame.Update();
  EXPECT_EQ(m_Frame.m_nState, 2);
  EXPECT_TRUE(m_Frame.m_aTitle[0].m_Prim.IsHidden());
  EXPECT_TRUE(m_Frame.m_aTitle[1].m_Prim.IsHidden());
}

TEST_F(MenuFrameTest, TheBackdropAnimatesOnStaggeredCountersAndRestsInItsFinalPlace) {
  m_Frame.m_nState = 0;
  m_Frame.Update();  // A = 1
  // The bottom-right corner (144, 720) turned almost a quarter back about (614, 446).
  const float fTurn = (std::sin(kFramePi / 60.0f) - 1.0f) * kFramePi / 2.0f;
  // The corner lies (-470, 274) from the pivot and is turned about it. At frame 1 of 30 the sine
  // is 0.052 and the angle about -85°; it shrinks to 0, which leaves the corner at (144, 720).
  EXPECT_NEAR(m_Frame.m_SidePanel.m_afPos[6], 614 - 470 * std::cos(fTurn) - 274 * std::sin(fTurn), 1e-3f);
  EXPECT_NEAR(m_Frame.m_SidePanel.m_afPos[7], 446 - 470 * std::sin(fTurn) + 274 * std::cos(fTurn), 1e-3f);
  EXPECT_EQ(Alpha(m_Frame.m_CornerPlate.m_adwColor[0]), 0u);
  Run(44);  // A = 45: plate t = 15, strip t = 25, label t = 5
  // Halfway through its 30 frames the sine is 0.707, so the plate is 1.5 - 0.354 = 1.146 times its
  // size, turned by about 13° around its centre (124, 92), with alpha 74. Its half size is 96 by
  // 88.
  const float fS = std::sin(0.25f * kFramePi);
  const float fK = 1.5f - 0.5f * fS;
  const float fAngle = (1.0f - fS) * kFramePi / 4.0f;
  EXPECT_NEAR(m_Frame.m_CornerPlate.m_afPos[0], 124 - 96 * fK * std::cos(fAngle) + 88 * fK * std::sin(fAngle), 1e-3f);
  EXPECT_NEAR(m_Frame.m_CornerPlate.m_afPos[1], 92 - 96 * fK * std::sin(fAngle) - 88 * fK * std::cos(fAngle), 1e-3f);
  EXPECT_EQ(Alpha(m_Frame.m_CornerPlate.m_adwColor[3]), static_cast<uint32_t>(255 * (1 - std::cos(0.25f * kFramePi))));
  // The wipe at P = 1280 × 25 / 30: the head 30 wide, 16 high, its UV down to 6 texels.
  const float fP = 1280.0f * 25.0f / 30.0f;
  EXPECT_FLOAT_EQ(m_Frame.m_aHeaderSprt[0].m_fX1, 224.0f);
  // P is 1066.7 here. The block keeps its 224 units, the line runs on to P - 30 = 1036.7 and the
  // head covers the last 30, so the three join without a gap.
  EXPECT_FLOAT_EQ(m_Frame.m_aHeaderSprt[1].m_fX1, 224.0f + (fP - 254.0f));
  EXPECT_FLOAT_EQ(m_Frame.m_HeaderHead.m_afPos[0], fP - 30.0f);
  EXPECT_FLOAT_EQ(m_Frame.m_HeaderHead.m_afPos[2], fP);
  EXPECT_FLOAT_EQ(m_Frame.m_HeaderHead.m_afPos[7], 112.0f);
  EXPECT_FLOAT_EQ((m_Frame.m_HeaderHead.m_afUV[2] - m_Frame.m_HeaderHead.m_afUV[0]) * 1024.0f, 6.0f);
  EXPECT_NEAR(m_Frame.m_SectionLabel.m_fX0, 880 + 64 * std::sin(kFramePi / 12) - 64, 1e-3f);

  // Strip, plate and label start at frames 20, 30 and 40 and take 30 each. The label is the last
  // to finish, at 40 + 30 = 70, which is the length of the intro.
  Run(25);  // A = 70
  const float afPanel[8] = {0, 112, 144, 112, 0, 720, 144, 720};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(m_Frame.m_SidePanel.m_afPos[i], afPanel[i], 1e-3f) << i;
  const float afPlate[8] = {28, 4, 220, 4, 28, 180, 220, 180};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(m_Frame.m_CornerPlate.m_afPos[i], afPlate[i]) << i;
  EXPECT_EQ(Alpha(m_Frame.m_CornerPlate.m_adwColor[0]), 255u);
  // At rest: the block, the line and the head from 1088 to 1280 at the top, 1136 at the bottom.
  const CPrimSprt& block = m_Frame.m_aHeaderSprt[0];
  EXPECT_EQ((std::vector<float>{block.m_fX0, block.m_fY0, block.m_fX1, block.m_fY1}),
            (std::vector<float>{0, 96, 224, 208}));
  const CPrimSprt& line = m_Frame.m_aHeaderSprt[1];
  EXPECT_EQ((std::vector<float>{line.m_fX0, line.m_fY0, line.m_fX1, line.m_fY1}),
            (std::vector<float>{224, 96, 1088, 112}));
  const CPrimQuad& head = m_Frame.m_HeaderHead;
  EXPECT_EQ((std::vector<float>(head.m_afPos, head.m_afPos + 8)),
            (std::vector<float>{1088, 96, 1280, 96, 1088, 112, 1136, 112}));
  EXPECT_EQ(head.m_adwColor[1], 0x00ffffffu);
  EXPECT_EQ(head.m_adwColor[0], 0xffffffffu);
  EXPECT_FLOAT_EQ(m_Frame.m_SectionLabel.m_fX0, 880.0f);
  EXPECT_EQ(Alpha(m_Frame.m_SectionLabel.m_dwColor), 255u);
  float afOrigin[2], afSize[2];
  GetAtlasCellUV(g_UiAtlas[79], afOrigin, afSize, 1, 6, 2);
  EXPECT_FLOAT_EQ(m_Frame.m_SectionLabel.m_fV0, afOrigin[1]) << "the cell of layout mode 2";
}

TEST_F(MenuFrameTest, TheCaptionOpensOnceForAnIdAndClosingMakesTheIdNoneAgain) {
  m_Frame.m_nState = 2;
  m_Frame.SetCaptionId(1, 500.0f);
  Run(5);
  m_Frame.SetCaptionId(1, 600.0f);
  // A repeated id is dropped whole, position included, so setting it again does not start the
  // badge over.
  EXPECT_EQ(m_Frame.m_nCaptionCounter, 5) << "the same id does not restart the badge";
  EXPECT_EQ(m_Frame.m_fCaptionX, 500.0f);
  m_Frame.Update();
  // Opening takes 12 updates and closing 8. Integer division gives 6 × 255 / 12 = 127 here and 255
  // - 95 = 160 in the closing check.
  EXPECT_EQ(Alpha(m_Frame.m_Caption.m_dwColor), 6u * 255u / 12u);
  EXPECT_FLOAT_EQ(m_Frame.m_Caption.m_fX0, 500.0f);
  EXPECT_FLOAT_EQ(m_Frame.m_Caption.m_fY0, 72.0f);
  Run(6);
  EXPECT_EQ(m_Frame.m_nCaptionState, 2);
  EXPECT_EQ(Alpha(m_Frame.m_Caption.m_dwColor), 255u);

  m_Frame.CloseCaption();
  Run(3);
  EXPECT_EQ(Alpha(m_Frame.m_Caption.m_dwColor), 255u - 3u * 255u / 8u);
  Run(5);
  EXPECT_EQ(m_Frame.m_nCaptionState, 11);
  // Id 2 stands for none. Without the return to it, the check for a repeated id would refuse id 1
  // below and the badge could not open again.
  EXPECT_EQ(m_Frame.m_nCaptionId, 2);
  m_Frame.CloseCaption();
  EXPECT_EQ(m_Frame.m_nCaptionState, 11) << "closing a hidden caption does nothing";
  m_Frame.SetCaptionId(1, 500.0f);
  EXPECT_EQ(m_Frame.m_nCaptionState, 0) << "the old id opens it again";
}

TEST_F(MenuFrameTest, TheWaitingBannerRunsTheColourWaveOverItsFirst13Glyphs) {
  m_Frame.m_nState = 2;
  m_Frame.SetSubValue(1);
  // The wave c[k] + (c[k + 1] - c[k]) × r / 16 per channel at phase (frames + 26 - 2g) mod 128,
  // alpha 255 × the fade: half faded in at frame 6, full at frame 40.
  const struct {
    // Glyph 5 at frame 40 has phase 40 + 26 - 10 = 56, so k = 3 and r = 8: halfway between
    // 0xf0f0a0 and 0xa0e0f4, which is 0xc8e8ca. Two less per glyph makes each one trail its left
    // neighbour by two frames. At frame 6 the fade is 6 / 12, hence the alpha 0x7f.
    int32_t nFrames;
    uint32_t adwColour[13];
  } aTable[] = {
      {6,
       {0x7fa0f0ac, 0x7fa8e6b5, 0x7fafdcbe, 0x7fb7d2c7, 0x7fbec8d0, 0x7fc6bed9, 0x7fcdb4e2, 0x7fd5aaeb, 0x7fdca0f4,
        0x7fd4a8f4, 0x7fcdb0f4, 0x7fc5b8f4, 0x7fbec0f4}},
      {40,
       {0xffa0e0f4, 0xffa0e0f4, 0xffaae2e9, 0xffb4e4df, 0xffbee6d4, 0xffc8e8ca, 0xffd2eabf, 0xffdcecb5, 0xffe6eeaa,
        0xfff0f0a0, 0xffe6f0a2, 0xffdcf0a3, 0xffd2f0a5}},
  };
  int32_t nDone = 0;
  for (const auto& row : aTable) {
    Run(row.nFrames - nDone);
    nDone = row.nFrames;
    SCOPED_TRACE(row.nFrames);
    for (int g = 0; g < 13; ++g) {
      for (uint32_t dwCorner : m_Frame.m_aBanner[g].m_adwColor) EXPECT_EQ(dwCorner, row.adwColour[g]) << "glyph " << g;
    }
    EXPECT_EQ(m_Frame.m_aBanner[13].m_adwColor[0], row.adwColour[0] | 0x00ffffffu) << "glyph 13 is not in the wave";
  }
  // "И2 ОЖИДАНИЕ": eleven 20 x 31 glyphs ending at x 1184.
  EXPECT_FLOAT_EQ(m_Frame.m_aBanner[0].m_afPos[0], 1184.0f - 11 * 20.0f);
  // The text is aligned to the right edge at 1184, so its start depends on the glyph count: 1184 -
  // 220 = 964 for these eleven.
  EXPECT_FLOAT_EQ(m_Frame.m_aBanner[10].m_afPos[6], 1184.0f);
  EXPECT_FLOAT_EQ(m_Frame.m_aBanner[0].m_afPos[1], 107.0f);
  EXPECT_FLOAT_EQ(m_Frame.m_aBanner[0].m_afPos[7], 138.0f);
}

TEST_F(MenuFrameTest, TheJoinBannerPulsesAndFadesWithItsState) {
  m_Frame.m_nState = 2;
  m_Frame.SetSubValue(0);
  Run(3);
  // The pulse runs between 63 and 255 over 60 updates. At 3 it is 188.7, and 3 of 12 fade-in
  // updates leave a quarter of that, alpha 47. At 15, a quarter of the period, it is at its peak.
  const auto pulse = [](uint32_t dwFrames) { return 96.0f * std::sin(2 * kFramePi * (dwFrames % 60) / 60.0f) + 159.0f; };
  EXPECT_EQ(Alpha(m_Frame.m_aBanner[0].m_adwColor[0]), static_cast<uint32_t>(3.0f / 12.0f * pulse(3)));
  Run(12);
  EXPECT_EQ(m_Frame.m_nBannerState, 2);
  EXPECT_EQ(Alpha(m_Frame.m_aBanner[0].m_adwColor[0]), static_cast<uint32_t>(pulse(15)));
  EXPECT_EQ(m_Frame.m_aBanner[0].m_adwColor[0] & 0xffffffu, 0xffffffu);
  EXPECT_FLOAT_EQ(m_Frame.m_aBanner[13].m_afPos[6], 1184.0f) << "\"И2 НАЖМИТЕ $12\" has 14 glyphs";
  m_Frame.SetSubValue(1);
  EXPECT_EQ(m_Frame.m_nBannerState, 2) << "a shown banner only changes its text";
  EXPECT_EQ(m_Frame.m_dwBannerFrames, 15u);
  m_Frame.m_nBannerState = 1;
  m_Frame.m_nBannerCounter = 0;
  Run(7);
  // Sub value 1 was set above, and its banner has no pulse: the alpha starts from a full 255, so 7
  // of 8 closing updates leave 31.
  EXPECT_EQ(Alpha(m_Frame.m_aBanner[0].m_adwColor[0]), static_cast<uint32_t>(255.0f * (1.0f - 7.0f / 8.0f)));
  m_Frame.Update();
  EXPECT_EQ(m_Frame.m_nBannerState, 11);
}

TEST_F(MenuFrameTest, DrawQueuesTheBackdropTheVisibleTitlesPreviousFirstTheCaptionAndTheBanner) {
  CPrimQueue* pQueue = GetPrimQueue();
  m_Frame.Draw();
  EXPECT_EQ(pQueue->GetRangeCount(), 0) << "hidden";
  m_Frame.m_nState = 0;
  Run(70);
  SetTitle(1);
  Run(30);
  SetTitle(2);
  m_Frame.SetCaptionId(0, 300.0f);
  m_Frame.SetSubValue(0);
  // With one update the old title is still within its 15 fading frames, so both titles are visible
  // and take a range each. Once it is hidden, the count would be four.
  m_Frame.Update();
  m_Frame.Draw();
  ASSERT_EQ(pQueue->GetRangeCount(), 5);
  const CPrimQueue::S_RANGE* pRanges = pQueue->GetRanges();
  EXPECT_EQ(pRanges[0].pFirst, &m_Frame.m_SidePanel.m_Prim);
  // The six backdrop parts are queued as one range, so they have to stay neighbours in the class,
  // directly before the title array.
  EXPECT_EQ(pRanges[0].pEnd, &m_Frame.m_aTitle[0].m_Prim);
  EXPECT_EQ(pRanges[1].pFirst, &m_Frame.m_aTitle[m_Frame.m_nTitle ^ 1].m_Prim);
  EXPECT_EQ(pRanges[2].pFirst, &m_Frame.m_aTitle[m_Frame.m_nTitle].m_Prim);
  EXPECT_EQ(pRanges[3].pFirst, &m_Frame.m_Caption.m_Prim);
  EXPECT_EQ(pRanges[4].pFirst, &m_Frame.m_aBanner[0].m_Prim);
  FlushQueue();
  // Side panel, plate, block, line, head, label, two titles, caption, 20 banner glyphs.
  EXPECT_EQ(DrawnQuads().size(), 6u + 2u + 1u + 20u);
}

TEST_F(MenuFrameTest, AModeOutsideTheLabelCellsAndATitleOfNoRowsStaySafe) {
  m_Frame.Reset(6);
  // The label picture has six cells, 0 to 5. Mode 6 has no cell, so the label is hidden; 5 is the
  // last mode that shows one.
  EXPECT_TRUE(m_Frame.m_SectionLabel.m_Prim.IsHidden());
  m_Frame.Reset(5);
  EXPECT_FALSE(m_Frame.m_SectionLabel.m_Prim.IsHidden());
  m_Frame.m_nState = 0;
  m_Frame.SetTitleImage(&g_UiAtlas[kTitleEntry], 0, GetUiSheet(GetUiCommonResources()), 0);
  const S_UI_ATLAS_ENTRY& e = g_UiAtlas[kTitleEntry];
  EXPECT_FLOAT_EQ(m_Frame.m_afTitleWidth[m_Frame.m_nTitle], e.wWidth * 64.0f / e.wHeight) << "0 rows read as 1";
}

}  // namespace

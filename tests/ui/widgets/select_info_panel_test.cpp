// The select-info panel: option counts, where the frames, title and option pictures
// lie, the cursor's picture and glow, the zoom in and out, and what a flush draws.
#include "ui/widgets/select_info_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <tuple>
#include <utility>

#include "platform/headless/gfx_log.h"
#include "tests/ui/text/font_set_fixture.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"

namespace {

// Checks the select-info panel by placing it at a fixed spot and reading back its frames, title,
// option pictures, glow and zoom. Open puts the panel straight into its rest state 2, while the
// zoom test walks through opening (0), rest, closing (1) and hidden (11) frame by frame. Some
// checks change the cursor, state or frame count and call Layout, which places the parts again
// without advancing time. The last test queues the panel, flushes it and counts the quads. kPanelX
// is the panel's centre, kPanelY its top edge.
constexpr float kPanelX = 640.0f, kPanelY = 300.0f;

class SelectInfoPanelTest : public ::testing::Test {
 protected:
  void Open(const int32_t* pValues, int32_t n, int32_t nCursor) {
    m_pPanel->SetEntries(pValues, n, kPanelX, kPanelY);
    m_pPanel->m_nCursor = nCursor;
    // Skips the zoom in, so positions can be compared unscaled. The Update that follows lays the
    // panel out and counts as its first shown frame.
    m_pPanel->m_nState = 2;
    m_pPanel->m_nCounter = 0;
    m_pPanel->Update();
  }
  std::unique_ptr<CSelectInfoPanel> m_pPanel = std::make_unique<CSelectInfoPanel>();
};

TEST_F(SelectInfoPanelTest, OptionCountsAreOneToFive) {
  const int32_t anValues[7] = {2, 1, 2, 3, 4, 0, 1};
  struct SCase {
    const int32_t* pValues;
    int32_t n, nShown;
  };
  // Counts are held to 1..5: 0 and -2 give one option, 7 gives five. The values used are 0 to 4,
  // which have pictures, so hiding here depends on the count alone.
  for (const SCase& c : {SCase{anValues, 0, 1}, SCase{anValues, -2, 1}, SCase{anValues, 3, 3}, SCase{anValues, 7, 5},
                         SCase{nullptr, 4, 4}}) {
    Open(c.pValues, c.n, 9);
    EXPECT_EQ(m_pPanel->m_nOptionCount, c.nShown) << c.n;
    // Options are 112 apart and centred as a group: three start at 640 - 168 = 472, then 584 and
    // 696.
    const float fLeft = kPanelX - static_cast<float>(c.nShown) * 56.0f;
    for (int32_t i = 0; i < 5; ++i) {
      const CPrimSprt& option = m_pPanel->m_aOption[i];
      EXPECT_EQ(option.m_Prim.IsHidden(), i >= c.nShown) << c.n << " option " << i;
      if (i < c.nShown) {
        EXPECT_FLOAT_EQ(option.m_fX0, fLeft + 112.0f * static_cast<float>(i)) << c.n << " option " << i;
        EXPECT_FLOAT_EQ(option.m_fY0, kPanelY + 62.0f);
        EXPECT_FLOAT_EQ(option.m_fX1 - option.m_fX0, 108.0f);
      }
    }
  }
  // The case before stored 2 here, so 0 shows that a null array clears the options instead of
  // leaving old ones.
  EXPECT_EQ(m_pPanel->m_anOption[0], 0) << "no values given: none read";
}

TEST_F(SelectInfoPanelTest, FramesAndTitleLieAroundTheCentre) {
  const int32_t anValues[2] = {1, 2};
  Open(anValues, 2, 0);
  // The middle piece of each frame spans the bar; the end pieces fade out 64 units
  // beyond it.
  for (const auto& [nBlock, fTop, fHeight] : {std::tuple{0, kPanelY, 40.0f}, std::tuple{1, kPanelY + 48.0f, 68.0f}}) {
    const CQuadBlock9& block = m_pPanel->m_aFrame[nBlock];
    // Quad 4 is the middle of the nine, with 3 and 5 to its left and right. Positions 0 and 1 are
    // its first corner, 6 and 7 the opposite one.
    const CPrimQuad& middle = block.m_aQuad[4];
    EXPECT_FLOAT_EQ(middle.m_afPos[0], kPanelX - 280.0f) << nBlock;
    EXPECT_FLOAT_EQ(middle.m_afPos[1], fTop) << nBlock;
    EXPECT_FLOAT_EQ(middle.m_afPos[6], kPanelX + 280.0f) << nBlock;
    EXPECT_FLOAT_EQ(middle.m_afPos[7], fTop + fHeight) << nBlock;
    EXPECT_FLOAT_EQ(block.m_aQuad[3].m_afPos[0], kPanelX - 344.0f) << nBlock;
    EXPECT_FLOAT_EQ(block.m_aQuad[5].m_afPos[6], kPanelX + 344.0f) << nBlock;
  }
  const CPrimSprt& title = m_pPanel->m_Title;
  EXPECT_FALSE(title.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(title.m_fX0, kPanelX - 84.0f);
  EXPECT_FLOAT_EQ(title.m_fX1, kPanelX + 84.0f);
  EXPECT_FLOAT_EQ(title.m_fY1, kPanelY + 40.0f);
  float afUV[4];
  GetAtlasEntryUV(g_UiAtlas[114], afUV);
  EXPECT_FLOAT_EQ(title.m_fU0, afUV[0]);
  EXPECT_FLOAT_EQ(title.m_fV1, afUV[3]);
}

TEST_F(SelectInfoPanelTest, TheCursorsPictureIsLitAndGlows) {
  const int32_t anValues[4] = {3, 5, 0, 2};
  Open(anValues, 4, 2);
  // An option without a picture keeps its slot: the options after it do not move up, as the glow's
  // position below shows.
  EXPECT_TRUE(m_pPanel->m_aOption[1].m_Prim.IsHidden()) << "value 5 has no picture";
  for (const int32_t i : {0, 2, 3}) {
    EXPECT_FALSE(m_pPanel->m_aOption[i].m_Prim.IsHidden()) << i;
    // The cursor's picture differs from the others by its combine mode, 0 against 4.
    EXPECT_EQ(m_pPanel->m_aOption[i].m_Prim.GetCombineMode(), i == 2 ? 0u : 4u) << i;
  }
  float afOrigin[2], afSize[2];
  // The option's value is the cell number, in a strip of five cells, so value 3 takes cell 3.
  GetAtlasCellUV(g_UiAtlas[30], afOrigin, afSize, 1, 5, 3);
  EXPECT_FLOAT_EQ(m_pPanel->m_aOption[0].m_fV0, afOrigin[1]) << "option 0 shows cell 3";

  // A reference, so the checks after the later Layout calls see the new values.
  const CPrimSprt& glow = m_pPanel->m_Glow;
  ASSERT_FALSE(glow.m_Prim.IsHidden());
  // The cursor's picture starts at 640 - 224 + 2 x 112 = 640; the glow is centred on
  // (640 + 56, 362 + 20).
  EXPECT_FLOAT_EQ(glow.m_fX0, 696.0f - 72.0f);
  EXPECT_FLOAT_EQ(glow.m_fX1, 696.0f + 72.0f);
  EXPECT_FLOAT_EQ(glow.m_fY0, 382.0f - 28.0f);
  EXPECT_FLOAT_EQ(glow.m_fY1, 382.0f + 28.0f);
  EXPECT_EQ(glow.m_Prim.GetBlendIndex(), 1u);
  EXPECT_EQ(glow.m_dwColor & 0xFFFFFFu, 0xBCEEFFu);
  // The glow pulses with the frames shown.
  for (const uint32_t dwFrames : {0u, 15u, 45u, 75u}) {
    m_pPanel->m_dwShownFrames = dwFrames;
    m_pPanel->Layout();
    const float fPulse = std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(dwFrames % 60) / 60.0f);
    EXPECT_EQ(glow.m_dwColor >> 24, static_cast<uint32_t>(128.0f + 64.0f * fPulse)) << dwFrames;
  }

  // A cursor on no picture, and a panel not yet shown, show no glow.
  for (const auto& [nCursor, nState] : {std::pair{4, 2}, std::pair{-1, 2}, std::pair{1, 0}}) {
    m_pPanel->m_nCursor = nCursor;
    m_pPanel->m_nState = nState;
    m_pPanel->Layout();
    EXPECT_TRUE(glow.m_Prim.IsHidden()) << nCursor << " in state " << nState;
  }
}

TEST_F(SelectInfoPanelTest, ZoomsInOver12FramesAndOutOver8) {
  const int32_t nValue = 0;
  m_pPanel->SetEntries(&nValue, 1, kPanelX, kPanelY);
  m_pPanel->Update();
  EXPECT_EQ(m_pPanel->m_nState, 11) << "a hidden panel stays hidden";
  m_pPanel->m_nState = 0;
  m_pPanel->Update();
  // One frame of twelve is an angle of pi / 24. The width starts at about 0.13, while the height
  // starts about 13 percent too tall and settles to 1.
  const float fSin = std::sin(std::numbers::pi_v<float> / 24.0f);
  EXPECT_EQ(m_pPanel->m_Zoom.m_dwEnable, 1u);
  EXPECT_NEAR(m_pPanel->m_Zoom.m_fScaleX, fSin, 1e-6f);
  EXPECT_NEAR(m_pPanel->m_Zoom.m_fScaleY, 1.0f + 0.15f * (1.0f - fSin), 1e-6f);
  // With the Update above this makes eleven frames, one short of the end, and none has counted as
  // shown.
  for (int k = 0; k < 10; ++k) m_pPanel->Update();
  EXPECT_EQ(m_pPanel->m_nState, 0);
  EXPECT_EQ(m_pPanel->m_dwShownFrames, 0u);
  m_pPanel->Update();
  EXPECT_EQ(m_pPanel->m_nState, 2);
  EXPECT_EQ(m_pPanel->m_Zoom.m_dwEnable, 0u);
  // The frame that ends the opening is already the first shown one, and the zoom is off from that
  // frame on.
  EXPECT_EQ(m_pPanel->m_dwShownFrames, 1u);

  m_pPanel->m_nState = 1;
  m_pPanel->m_nCounter = 0;
  m_pPanel->Update();
  // One frame of eight: the width falls to about 0.98 while the height stays at 1, unlike in the
  // opening.
  const float fK = 1.0f - std::cos(std::numbers::pi_v<float> / 16.0f);
  EXPECT_EQ(m_pPanel->m_Zoom.m_dwEnable, 1u);
  EXPECT_NEAR(m_pPanel->m_Zoom.m_fScaleX, 1.0f - fK, 1e-6f);
  EXPECT_NEAR(m_pPanel->m_Zoom.m_fScaleY, 1.0f, 1e-6f);
  EXPECT_TRUE(m_pPanel->m_Glow.m_Prim.IsHidden());
  for (int k = 0; k < 6; ++k) m_pPanel->Update();
  EXPECT_EQ(m_pPanel->m_nState, 1);
  m_pPanel->Update();
  EXPECT_EQ(m_pPanel->m_nState, 11);
  // Closing frames do not count as shown, so the count stays where it stood.
  EXPECT_EQ(m_pPanel->m_dwShownFrames, 1u);
}

class SelectInfoPanelDrawTest : public ui_test::FontSetTest {};

TEST_F(SelectInfoPanelDrawTest, AFlushDrawsTheZoomedPanelBetweenItsTransforms) {
  ASSERT_NE(MakeFonts(), nullptr);
  CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_NE(pQueue, nullptr);
  auto pPanel = std::make_unique<CSelectInfoPanel>();
  pPanel->Draw();
  EXPECT_EQ(pQueue->GetRangeCount(), 0) << "nothing while hidden";

  const int32_t anValues[3] = {0, 5, 1};
  pPanel->SetEntries(anValues, 3, kPanelX, kPanelY);
  pPanel->m_nCursor = 0;
  // One Update into the opening, so the panel is queued in mid zoom.
  pPanel->m_nState = 0;
  pPanel->Update();
  EXPECT_NE(pPanel->m_Title.m_pTexture, nullptr);
  EXPECT_NE(pPanel->m_aFrame[1].m_aQuad[4].m_pTexture, nullptr);
  pPanel->Draw();
  // The zoom goes first and its end last, with the panel's parts between them. In another order
  // the parts would miss the scaling, or it would carry on to whatever is drawn next.
  ASSERT_EQ(pQueue->GetRangeCount(), 3);
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, &pPanel->m_Zoom.m_Prim);
  EXPECT_EQ(pQueue->GetRanges()[1].pFirst, &pPanel->m_aFrame[0].m_aQuad[0].m_Prim);
  // The parts form one range from the first frame quad to just past the fifth option, so hidden
  // parts are queued too; they are left out at the flush.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pQueue->GetRanges()[1].pEnd),
            reinterpret_cast<const uint8_t*>(&pPanel->m_aOption[5]));
  EXPECT_EQ(pQueue->GetRanges()[2].pFirst, &pPanel->m_ZoomEnd.m_Prim);
  // Clears what was logged earlier, so that the count covers this flush alone.
  Log().Clear();
  pQueue->Flush();

  uint32_t dwQuads = 0;
  for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::DrawIndexedPrimitive)) dwQuads += r.a[5] / 2;
  // Eighteen frame quads, the title and two pictures; the glow waits for the panel to
  // be shown and value 5 shows nothing.
  EXPECT_EQ(dwQuads, 18u + 1u + 2u);
}

}  // namespace

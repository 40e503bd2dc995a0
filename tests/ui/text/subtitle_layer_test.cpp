// The subtitle layer: where its two texts and the caption sit, their glyph limits, the
// fade in and out, and what it queues.
#include "ui/text/subtitle_layer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/text/font_set_fixture.h"
#include "ui/draw/prim_queue.h"

namespace {

// Each test starts from a fresh layer, drives it through the static calls and then reads its glyph
// arrays, counts, colours and states directly. As the tests show, state 11 is idle with nothing
// drawn, 0 fades in, 2 is shown in full and 1 fades out. Expected x positions are worked out from
// Width, which measures with the same font set. The drawing tests also read the ranges that Draw
// leaves in the primitive queue.
class SubtitleLayerTest : public ui_test::FontSetTest {
 protected:
  void SetUp() override {
    FontSetTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // set-up would go on.
    if (HasFatalFailure()) return;
    ASSERT_NE(MakeFonts(), nullptr);
    m_pLayer = CSubtitleLayer::Create();
    ASSERT_NE(m_pLayer, nullptr);
  }
  void TearDown() override {
    // The first test has already released its layer by now, so Release has to accept that none
    // exists.
    CSubtitleLayer::Release();
    FontSetTest::TearDown();
  }
  // Glyph size and wrap width must match the layer's: 24 x 32 for the second text, 21 x 28 for the
  // first, 19.2 x 32 for the caption.
  static float Width(const char* pszText, float fW, float fH, float fWrap) {
    float fWidth = 0.0f;
    MeasureText(pszText, GetUiFontSet()->m_Text, fW, fH, 0, fWrap, &fWidth, nullptr);
    return fWidth;
  }
  CSubtitleLayer* m_pLayer = nullptr;
};

TEST_F(SubtitleLayerTest, CreateOnceAndReleaseGivesTheBlockBack) {
  EXPECT_EQ(m_pLayer->m_dwState, 11u);
  EXPECT_EQ(m_pLayer->m_dwCaptionState, 11u);
  EXPECT_EQ(m_pLayer->m_dwFirstCount + m_pLayer->m_dwSecondCount + m_pLayer->m_dwCaptionCount, 0u);
  // A marker value: an equal pointer alone would not show that the second Create left the contents
  // as they were.
  m_pLayer->m_dwCaptionCount = 5;
  EXPECT_EQ(CSubtitleLayer::Create(), m_pLayer) << "a second Create keeps the first layer";
  EXPECT_EQ(m_pLayer->m_dwCaptionCount, 5u);
  CSubtitleLayer::Release();
  EXPECT_EQ(GetSubtitleLayer(), nullptr);
  const uint32_t dwHeap = HeapFreeBytes();
  ASSERT_NE(CSubtitleLayer::Create(), nullptr);
  CSubtitleLayer::Release();
  EXPECT_EQ(HeapFreeBytes(), dwHeap);
}

TEST_F(SubtitleLayerTest, TextsSitAroundThePointAndAreCutAtTheirLimits) {
  CSubtitleLayer::SetSubtitle(m_pLayer, nullptr, "AB", 640, 600);
  EXPECT_EQ(m_pLayer->m_dwFirstCount, 0u);
  ASSERT_EQ(m_pLayer->m_dwSecondCount, 2u);
  EXPECT_FLOAT_EQ(m_pLayer->m_aSecond[0].m_fX0, 640 - Width("AB", 24, 32, 1280) / 2);
  EXPECT_FLOAT_EQ(m_pLayer->m_aSecond[0].m_fY0, 600);
  EXPECT_FLOAT_EQ(m_pLayer->m_aSecond[0].m_fY1, 632);
  EXPECT_EQ(m_pLayer->m_aSecond[0].m_Prim.GetShadow(), 2u) << "outlined";
  EXPECT_EQ(m_pLayer->m_dwState, 0u);

  CSubtitleLayer::SetSubtitle(m_pLayer, "Name", "AB", 640, 600);
  ASSERT_EQ(m_pLayer->m_dwFirstCount, 4u);
  EXPECT_FLOAT_EQ(m_pLayer->m_aFirst[0].m_fX0, 640 - Width("Name", 21, 28, 1280) / 2);
  // Glyphs 28 high end at 598, which leaves 2 units above the second text.
  EXPECT_FLOAT_EQ(m_pLayer->m_aFirst[0].m_fY0, 570) << "30 above the second text";
  EXPECT_FLOAT_EQ(m_pLayer->m_aFirst[0].m_fY1, 598);

  const std::string sLong(300, 'i');
  CSubtitleLayer::SetSubtitle(m_pLayer, sLong.c_str(), sLong.c_str(), 640, 600);
  EXPECT_EQ(m_pLayer->m_dwFirstCount, 64u);
  EXPECT_EQ(m_pLayer->m_dwSecondCount, 32u);
  CSubtitleLayer::SetCaption(m_pLayer, sLong.c_str());
  EXPECT_EQ(m_pLayer->m_dwCaptionCount, 192u);

  // The short caption replaces the long one, and its state is 2 at once: a caption has no fade in.
  CSubtitleLayer::SetCaption(m_pLayer, "AB");
  ASSERT_EQ(m_pLayer->m_dwCaptionCount, 2u);
  EXPECT_EQ(m_pLayer->m_dwCaptionState, 2u);
  EXPECT_FLOAT_EQ(m_pLayer->m_aCaption[0].m_fX0, (1280 - Width("AB", 19.2f, 32, 960)) / 2);
  EXPECT_FLOAT_EQ(m_pLayer->m_aCaption[0].m_fY0, 634 - 16);
  EXPECT_EQ(m_pLayer->m_aCaption[0].m_dwColor, 0xffebebebu);

  // A null layer or second text lays nothing.
  CSubtitleLayer::SetSubtitle(nullptr, "A", "B", 0, 0);
  CSubtitleLayer::SetCaption(nullptr, "A");
  // A null second text empties only its own list; the first text is still laid.
  CSubtitleLayer::SetSubtitle(m_pLayer, "A", nullptr, 640, 600);
  EXPECT_EQ(m_pLayer->m_dwFirstCount, 1u);
  EXPECT_EQ(m_pLayer->m_dwSecondCount, 0u);
}

TEST_F(SubtitleLayerTest, FadesInAndOutOver8Frames) {
  CSubtitleLayer::SetSubtitle(m_pLayer, "A", "B", 640, 600);
  for (uint32_t n = 1; n <= 8; ++n) {
    CSubtitleLayer::Update(m_pLayer);
    // The division drops the fraction: frame 1 gives 31, frame 7 gives 223.
    const uint32_t dwAlpha = n < 8 ? n * 255 / 8 : 255;
    EXPECT_EQ(m_pLayer->m_aFirst[0].m_dwColor >> 24, dwAlpha) << "frame " << n;
    EXPECT_EQ(m_pLayer->m_aSecond[0].m_dwColor >> 24, dwAlpha) << "frame " << n;
    EXPECT_EQ(m_pLayer->m_aSecond[0].m_dwColor & 0xffffffu, 0xebebebu);
  }
  EXPECT_EQ(m_pLayer->m_dwState, 2u);
  // The fade out is started by hand, with the counter at zero so that the next Update is its frame
  // 1.
  m_pLayer->m_dwState = 1;
  m_pLayer->m_dwCounter = 0;
  for (uint32_t n = 1; n <= 7; ++n) {
    CSubtitleLayer::Update(m_pLayer);
    // The division comes before the subtraction, so frame 1 gives 255 - 31 = 224.
    EXPECT_EQ(m_pLayer->m_aFirst[0].m_dwColor >> 24, 255 - n * 255 / 8) << "frame " << n;
  }
  CSubtitleLayer::Update(m_pLayer);
  EXPECT_EQ(m_pLayer->m_dwState, 11u);
  EXPECT_EQ(m_pLayer->m_dwFirstCount + m_pLayer->m_dwSecondCount, 0u);
}

// A screen may draw a frame before the layer's first update: a new subtitle is laid at
// the fade's start, transparent, even one that replaces a subtitle shown in full.
TEST_F(SubtitleLayerTest, ANewSubtitleIsLaidAtTheFadesStartAlpha) {
  CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_NE(pQueue, nullptr);
  for (const char* pszWhat : {"first subtitle", "after one shown in full"}) {
    SCOPED_TRACE(pszWhat);
    CSubtitleLayer::SetSubtitle(m_pLayer, "Name", "Line", 640, 600);
    ASSERT_EQ(m_pLayer->m_dwFirstCount, 4u);
    ASSERT_EQ(m_pLayer->m_dwSecondCount, 4u);
    CSubtitleLayer::Draw(m_pLayer);
    ASSERT_EQ(pQueue->GetRangeCount(), 2);
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(m_pLayer->m_aFirst[i].m_dwColor, 0x00ebebebu) << "first text glyph " << i;
      EXPECT_EQ(m_pLayer->m_aSecond[i].m_dwColor, 0x00ebebebu) << "second text glyph " << i;
    }
    // Emptying the queue lets the second pass count two ranges again.
    pQueue->Flush();
    for (uint32_t n = 0; n < 8; ++n) CSubtitleLayer::Update(m_pLayer);
    ASSERT_EQ(m_pLayer->m_aSecond[0].m_dwColor >> 24, 255u);
  }
}

TEST_F(SubtitleLayerTest, DrawQueuesOnlyWhatIsShownAndNotEmpty) {
  CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_NE(pQueue, nullptr);
  CSubtitleLayer::Draw(m_pLayer);
  EXPECT_EQ(pQueue->GetRangeCount(), 0);
  CSubtitleLayer::SetSubtitle(m_pLayer, nullptr, "AB", 640, 600);
  CSubtitleLayer::SetCaption(m_pLayer, "CDE");
  CSubtitleLayer::Draw(m_pLayer);
  ASSERT_EQ(pQueue->GetRangeCount(), 2) << "the empty first text adds no range";
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, &m_pLayer->m_aSecond[0].m_Prim);
  // The end pointer is one past the last glyph, and ranges point into the layer's own arrays.
  EXPECT_EQ(pQueue->GetRanges()[0].pEnd, &m_pLayer->m_aSecond[2].m_Prim);
  EXPECT_EQ(pQueue->GetRanges()[1].pEnd, &m_pLayer->m_aCaption[3].m_Prim);
  pQueue->Flush();
  // Both counts stay above zero here, so the states alone must stop the drawing.
  m_pLayer->m_dwCaptionState = 11;
  m_pLayer->m_dwState = 11;
  CSubtitleLayer::Draw(m_pLayer);
  EXPECT_EQ(pQueue->GetRangeCount(), 0);
  CSubtitleLayer::Draw(nullptr);
}

}  // namespace

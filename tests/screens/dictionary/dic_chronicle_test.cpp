// The chronicle's chapter selector and page view stepped frame by frame on a
// writer-built file: band changes and their scroll, the arrows, the labels' and
// portraits' fades across turns, the page counter.
#include "screens/dictionary/dic_chronicle.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "screens/dictionary/dictionary_data.h"
#include "screens/dictionary/dictionary_pack.h"
#include "tests/support/screen_harness.h"
#include "tools/ui/dictionary_writer.h"
#include "ui/draw/prim_queue.h"

namespace {

class DicChronicleTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    // Chapter 0: pages 0-11 (12 pages); chapter 1: 12-19; chapter 2: 20-29; chapter 3
    // (band 1): 30-39; then ten pages a chapter, chapter 13 holding 130-144. Pages 0
    // and 1 have portrait person 2 (portrait 0), page 2 none, page 3 person 3
    // (portrait 1); pages 0 and 1 a banner.
    tools::CDictionaryWriter w;
    for (uint32_t p = 0; p < kDicPageCount; ++p) {
      w.m_aPage[p].byChapter = static_cast<uint8_t>(p < 12 ? 0 : p < 20 ? 1 : p < 130 ? p / 10 : 13);
      w.m_aPage[p].byMap = 3;
    }
    w.m_aPage[0].byPortrait = w.m_aPage[1].byPortrait = 2;
    w.m_aPage[3].byPortrait = 3;
    w.m_aPage[0].byBanner = 4;
    w.m_aPage[1].byBanner = 4;
    const std::vector<uint8_t> aby = w.Build();
    CDictionaryData* pData = CDictionaryData::Create();
    ASSERT_NE(pData, nullptr);
    ASSERT_TRUE(pData->LoadImage(aby.data(), static_cast<uint32_t>(aby.size())));
    ASSERT_TRUE(LoadDictionaryTexturePack());
  }
  void TearDown() override {
    FreeDictionaryTexturePack();
    CDictionaryData::Destroy();
    ScreenHarnessTest::TearDown();
  }
};

TEST_F(DicChronicleTest, TablesOfBandsAndPortraits) {
  const uint32_t kBands[kDicChapterCount] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
  for (uint32_t c = 0; c < kDicChapterCount; ++c) EXPECT_EQ(DicBandOfChapter(c), kBands[c]) << c;
  EXPECT_EQ(DicBandOfChapter(14), kDicBandNone);
  EXPECT_EQ(DicPortraitOfPerson(0), kDicPortraitNone);
  EXPECT_EQ(DicPortraitOfPerson(2), 0u);
  EXPECT_EQ(DicPortraitOfPerson(37), 22u);
  EXPECT_EQ(DicPortraitOfPerson(40), kDicPortraitNone);
  EXPECT_EQ(DicPortraitOfPerson(41), kDicPortraitNone);
  EXPECT_EQ(DicPortraitOfPerson(255), kDicPortraitNone);
}

TEST_F(DicChronicleTest, SelectorScrollsBandsAndShowsOnlyTheArrowsThatLeadSomewhere) {
  auto sel = std::make_unique<CDicChapterSelector>();
  sel->Init();
  sel->m_dwBand = 0;
  sel->m_dwTargetChapter = 2;
  sel->m_nState = CDicChapterSelector::kOpening;
  auto frame = [&] {
    sel->Step();
    sel->Layout();
    sel->Draw();
    GetPrimQueue()->Flush();
  };
  for (int k = 0; k < 12; ++k) frame();
  ASSERT_EQ(sel->m_nState, CDicChapterSelector::kShown);
  EXPECT_EQ(sel->m_dwCursor, 2u);
  EXPECT_TRUE(sel->m_aArrow[0].m_Prim.IsHidden()) << "no up arrow in band 0";
  EXPECT_FALSE(sel->m_aArrow[1].m_Prim.IsHidden());
  EXPECT_FALSE(sel->m_aCursorBar[0].m_Prim.IsHidden());
  const float fLabelY = sel->m_aBandLabel[1].m_fY0;

  // Down on chapter 2: chapter 3 lies in band 1, 272 units further down the column.
  EXPECT_TRUE(sel->MoveCursor(true));
  EXPECT_EQ(sel->m_dwCursor, kDicChapterNone);
  EXPECT_EQ(sel->m_nState, CDicChapterSelector::kChangingBand);
  frame();
  EXPECT_TRUE(sel->m_aCursorBar[0].m_Prim.IsHidden());
  for (int k = 1; k < 11; ++k) frame();
  EXPECT_EQ(sel->m_nState, CDicChapterSelector::kChangingBand);
  EXPECT_NEAR(sel->m_aBandLabel[1].m_fY0, fLabelY - 272.0f * 11 / 12, 0.01f);
  frame();
  EXPECT_EQ(sel->m_nState, CDicChapterSelector::kShown);
  EXPECT_EQ(sel->m_dwBand, 1u);
  EXPECT_EQ(sel->m_dwCursor, 3u);
  EXPECT_FLOAT_EQ(sel->m_aBandLabel[1].m_fY0, 216.0f);
  EXPECT_FALSE(sel->m_aCursorBar[0].m_Prim.IsHidden());
  EXPECT_FALSE(sel->m_aArrow[0].m_Prim.IsHidden());

  // Up from chapter 3 is chapter 2 again (band 0); up on chapter 0 wraps to 13 in band 3.
  sel->MoveCursor(false);
  for (int k = 0; k < 12; ++k) frame();
  ASSERT_EQ(sel->m_dwCursor, 2u);
  sel->MoveCursor(false);
  sel->MoveCursor(false);
  frame();
  ASSERT_EQ(sel->m_dwCursor, 0u);
  sel->MoveCursor(false);
  EXPECT_EQ(sel->m_dwTargetChapter, 13u);
  EXPECT_EQ(sel->m_dwTargetBand, 3u);
  frame();
  EXPECT_FLOAT_EQ(sel->GetScroll(), -870.0f / 12);
  for (int k = 1; k < 12; ++k) frame();
  EXPECT_EQ(sel->m_dwBand, 3u);
  EXPECT_EQ(sel->m_dwCursor, 13u);
  EXPECT_FALSE(sel->m_aArrow[0].m_Prim.IsHidden());
  EXPECT_TRUE(sel->m_aArrow[1].m_Prim.IsHidden()) << "no down arrow in band 3";
}

TEST_F(DicChronicleTest, PageViewFadesWhatChangesAndCountsPagesInTheChapter) {
  auto view = std::make_unique<CDicPageView>();
  view->Init();
  auto frames = [&](int n) {
    for (int k = 0; k < n; ++k) {
      view->Step();
      view->Layout();
      view->Draw();
      GetPrimQueue()->Flush();
    }
  };
  view->Open(0);
  frames(12);
  ASSERT_EQ(view->m_nState, CDicPageView::kShown);
  EXPECT_EQ(view->m_dwChapter, 0u);
  EXPECT_EQ(view->m_dwPortrait, 0u);
  frames(64);
  EXPECT_EQ(view->m_dwChapterAlpha, 255u);
  EXPECT_EQ(view->m_dwBandAlpha, 255u);
  EXPECT_EQ(view->m_dwPortraitAlpha, 255u);
  EXPECT_STREQ(view->m_szCounter, " 1/12");

  // Same chapter, same portrait: nothing fades.
  view->TurnTo(1);
  EXPECT_EQ(view->m_dwChapterAlpha, 255u);
  EXPECT_EQ(view->m_dwPortraitAlpha, 255u);
  // No portrait: the old one fades out over 32 frames; no banner keeps the banner's
  // alpha and shows the empty slot's picture.
  view->TurnTo(2);
  EXPECT_EQ(view->m_dwPortrait, kDicPortraitNone);
  EXPECT_EQ(view->m_dwPreviousPortrait, 0u);
  EXPECT_EQ(view->m_dwPictureAlpha, 255u);
  frames(31);
  EXPECT_EQ(view->m_dwPreviousPortrait, 0u);
  EXPECT_FALSE(view->m_Portrait.m_Prim.IsHidden());
  frames(1);
  EXPECT_EQ(view->m_dwPortraitAlpha, 0u);
  EXPECT_EQ(view->m_dwPreviousPortrait, kDicPortraitNone);
  frames(1);
  EXPECT_TRUE(view->m_Portrait.m_Prim.IsHidden());
  // A new portrait shows at once and fades in.
  view->TurnTo(3);
  EXPECT_EQ(view->m_dwPortrait, 1u);
  EXPECT_EQ(view->m_dwPortraitAlpha, 0u);
  frames(1);
  EXPECT_EQ(view->m_dwPortraitAlpha, 4u);

  // Into chapter 1: the chapter label fades in over 64 frames, the band stays.
  view->TurnTo(12);
  EXPECT_EQ(view->m_dwChapterAlpha, 0u);
  EXPECT_EQ(view->m_dwBandAlpha, 255u);
  frames(63);
  EXPECT_EQ(view->m_dwChapterAlpha, 252u);
  frames(1);
  EXPECT_EQ(view->m_dwChapterAlpha, 255u);
  // Into chapter 3, another era: both labels fade in.
  view->TurnTo(30);
  EXPECT_EQ(view->m_dwChapterAlpha, 0u);
  EXPECT_EQ(view->m_dwBandAlpha, 0u);
  EXPECT_EQ(view->m_dwBand, 1u);
  frames(1);
  EXPECT_STREQ(view->m_szCounter, " 1/10");
  view->TurnTo(144);
  frames(1);
  EXPECT_STREQ(view->m_szCounter, "15/15");
}

}  // namespace

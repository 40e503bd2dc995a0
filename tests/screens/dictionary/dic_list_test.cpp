// The dictionary's link list on a writer-built file: opening over 12 frames with the
// dimmer rising to 144 and closing over 8, the cursor wrapping (and sounding on a single
// row), eight visible rows scrolling, and the titles of page links and of records past
// their section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/dictionary/dic_dimmer.h"
#include "screens/dictionary/dic_list.h"
#include "screens/dictionary/dictionary_data.h"
#include "screens/dictionary/dictionary_pack.h"
#include "tests/support/screen_harness.h"
#include "tools/ui/dictionary_writer.h"
#include "ui/draw/prim_queue.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/widget_cycle.h"

namespace {

class CDicSoundRecorder : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float fVolume) override {
    m_adwIds.push_back(dwId);
    (void)fVolume;
  }
  std::vector<uint32_t> m_adwIds;
};

class DicListTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    tools::CDictionaryWriter w;
    for (uint16_t n = 0; n < 10; ++n) w.m_aPerson[n].sName = "person " + std::to_string(n);
    // Term 0: ten links, among them a page and a picture entry past its section.
    w.m_aTerm[0].aLinks = {{kDicLinkPerson, 0}, {kDicLinkPage, 4},    {kDicLinkPerson, 2}, {kDicLinkPicture, 19},
                           {kDicLinkPerson, 3}, {kDicLinkPerson, 4}, {kDicLinkPerson, 5}, {kDicLinkPerson, 6},
                           {kDicLinkPerson, 7}, {kDicLinkPerson, 8}};
    w.m_aTerm[1].aLinks = {{kDicLinkPerson, 9}};
    const std::vector<uint8_t> aby = w.Build();
    CDictionaryData* pData = CDictionaryData::Create();
    ASSERT_NE(pData, nullptr);
    ASSERT_TRUE(pData->LoadImage(aby.data(), static_cast<uint32_t>(aby.size())));
    ASSERT_TRUE(LoadDictionaryTexturePack());
    RegisterUiSoundServices(&m_Sounds);
    m_Dimmer.Init();
    m_pList = std::make_unique<CDicList>();
    m_pList->Init(nullptr, &m_Dimmer);
  }
  void TearDown() override {
    RegisterUiSoundServices(nullptr);
    m_pList.reset();
    FreeDictionaryTexturePack();
    CDictionaryData::Destroy();
    ScreenHarnessTest::TearDown();
  }

  // One frame of what the screen does for the list: the state steps, then the member
  // update, the draw and the flush.
  void Step() {
    m_Dimmer.Step();
    m_pList->StepLinkMode();
    m_Dimmer.Update();
    if (m_pList->m_dwMode <= CDicList::kModeOpen && m_pList->m_dwRowCount != 0) m_pList->Update();
    m_Dimmer.Draw();
    m_pList->Draw();
    GetPrimQueue()->Flush();
  }
  uint32_t StepsUntilMode(uint32_t dwMode) {
    for (uint32_t n = 1; n <= 40; ++n) {
      Step();
      if (m_pList->m_dwMode == dwMode) return n;
    }
    return 0;
  }
  uint32_t StepsUntilPlate(int32_t nState) {
    for (uint32_t n = 1; n <= 40; ++n) {
      Step();
      if (m_pList->m_nState == nState) return n;
    }
    return 0;
  }

  CDicSoundRecorder m_Sounds;
  CDicDimmer m_Dimmer;
  std::unique_ptr<CDicList> m_pList;
};

TEST_F(DicListTest, OpensOverTwelveFramesWithTheDimmerAndClosesOverEight) {
  m_pList->SetLinks(0, kDicLinkTerm);
  EXPECT_EQ(m_pList->m_dwLinkCount, 10u);
  m_pList->OpenLinks();
  EXPECT_EQ(m_pList->m_dwRowCount, 10u);
  EXPECT_FALSE(m_pList->MoveCursor(1)) << "the plate is still opening";
  // The plate opens over 12 frames; the screen sees it open on the next.
  EXPECT_EQ(StepsUntilPlate(kWidgetShown), 12u);
  EXPECT_EQ(m_Dimmer.m_Veil.m_dwColor >> 24, CDicDimmer::kShownAlpha);
  EXPECT_EQ(m_pList->m_dwMode, CDicList::kModeOpenRequested);
  Step();
  EXPECT_EQ(m_pList->m_dwMode, CDicList::kModeOpen);
  EXPECT_EQ(m_pList->m_nCursor, 0);
  EXPECT_EQ(m_pList->m_nVisibleRows, 8);

  // Up from the first row wraps to the last, which scrolls the eight rows down by two.
  ASSERT_TRUE(m_pList->MoveCursor(0));
  EXPECT_EQ(m_pList->m_dwCursor, 9u);
  EXPECT_EQ(m_pList->m_nTop, 2);
  EXPECT_EQ(m_pList->m_nState, CListPlate::kScrolling);
  for (int32_t n = 0; n < CListPlate::kScrollFrames; ++n) Step();
  ASSERT_TRUE(m_pList->MoveCursor(1));
  EXPECT_EQ(m_pList->m_dwCursor, 0u) << "down from the last row wraps";
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{1, 1}));

  m_pList->CloseLinks();
  EXPECT_EQ(StepsUntilPlate(kWidgetHidden), 8u);
  EXPECT_EQ(StepsUntilMode(CDicList::kModeHidden), 1u);
  Step();
  EXPECT_EQ(m_Dimmer.m_dwState, CDicDimmer::kHidden);
}

TEST_F(DicListTest, SingleRowKeepsItsCursorButSounds) {
  m_pList->SetLinks(1, kDicLinkTerm);
  m_pList->OpenLinks();
  ASSERT_NE(StepsUntilMode(CDicList::kModeOpen), 0u);
  EXPECT_TRUE(m_pList->MoveCursor(0));
  EXPECT_EQ(m_pList->m_dwCursor, 0u);
  EXPECT_TRUE(m_pList->MoveCursor(1));
  EXPECT_EQ(m_pList->m_dwCursor, 0u);
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(std::string(m_pList->GetLinkTitle(0)), "person 9");
}

TEST_F(DicListTest, PageLinksAndRecordsPastTheirSectionHaveNoTitleAndLeadNowhere) {
  m_pList->SetLinks(0, kDicLinkTerm);
  m_pList->FilterLinks(0);
  struct SCase {
    uint32_t dwRow;
    const char* pszTitle;
    bool bOpenable;
  };
  const SCase aCase[] = {{0, "person 0", true}, {1, "", false}, {2, "person 2", true}, {3, "", false}, {10, "", false}};
  for (const SCase& c : aCase) {
    EXPECT_EQ(std::string(m_pList->GetLinkTitle(c.dwRow)), c.pszTitle) << "row " << c.dwRow;
    if (c.dwRow < m_pList->m_dwRowCount) {
      EXPECT_EQ(IsDicLinkOpenable(m_pList->m_aRowLink[c.dwRow]), c.bOpenable);
    }
  }
  // Record numbers past a section: a person of 325 reads as person 0; a term of 55 has
  // no links.
  m_pList->SetLinks(400, kDicLinkPerson);
  EXPECT_EQ(m_pList->m_dwLinkCount, 0u) << "person 0 has no links in this file";
  m_pList->SetLinks(55, kDicLinkTerm);
  EXPECT_EQ(m_pList->m_dwLinkCount, 0u);
  m_pList->SetLinks(1, 9);
  EXPECT_EQ(m_pList->m_dwLinkCount, 0u);
}

}  // namespace

// The dictionary's set list stepped frame by frame on a writer-built file: the filters
// as a table, the scroll wrapping between the first and the last position, short and
// empty lists, numbers shown once per run, and the links collected from the rows on
// screen, and the walk through the link list and the popup back to the rows.
#include "screens/dictionary/dic_set_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/input/input_system.h"
#include "screens/dictionary/dic_detail_popup.h"
#include "screens/dictionary/dic_dimmer.h"
#include "screens/dictionary/dic_list.h"
#include "screens/dictionary/dictionary_data.h"
#include "screens/dictionary/dictionary_pack.h"
#include "tests/support/screen_harness.h"
#include "tools/ui/dictionary_writer.h"
#include "ui/draw/prim_queue.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"

namespace {

class CSetSounds final : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float) override { m_adwIds.push_back(dwId); }
  std::vector<uint32_t> m_adwIds;
};

struct SSetMembers {
  CDicDimmer dimmer;
  CDicList linkList;
  CDicDetailPopup popup;
  CDicSetPage page;
};

// Entry e: filter word by e (categories e % 3, factions e % 4); entries 0-2 share the
// number 1, the rest number e; every entry links person e and term e % 7, entry 0 also
// a page.
class DicSetPageTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    tools::CDictionaryWriter w;
    for (uint32_t e = 0; e < kDicSetEntryCount; ++e) {
      tools::S_DIC_WRITER_SET_ENTRY& entry = w.m_aSet[e];
      entry.sText = "set " + std::to_string(e);
      entry.wFilter = static_cast<uint16_t>(1u << (e % 3) | 1u << (3 + e % 4));
      entry.wEntry = static_cast<uint16_t>(e < 3 ? 1 : e);
      entry.aLinks = {{kDicLinkPerson, static_cast<uint16_t>(e)}, {kDicLinkTerm, static_cast<uint16_t>(e % 7)}};
      if (e == 0) entry.aLinks.push_back({kDicLinkPage, 5});
    }
    const std::vector<uint8_t> aby = w.Build();
    CDictionaryData* pData = CDictionaryData::Create();
    ASSERT_NE(pData, nullptr);
    ASSERT_TRUE(pData->LoadImage(aby.data(), static_cast<uint32_t>(aby.size())));
    ASSERT_TRUE(LoadDictionaryTexturePack());
    RegisterUiSoundServices(&m_Sounds);
    m_p = std::make_unique<SSetMembers>();
    m_p->dimmer.Init();
    m_p->linkList.Init(nullptr, &m_p->dimmer);
    m_p->popup.Init();
    m_p->page.Init(&m_p->popup, &m_p->linkList);
  }
  void TearDown() override {
    RegisterUiSoundServices(nullptr);
    m_p.reset();
    FreeDictionaryTexturePack();
    CDictionaryData::Destroy();
    ScreenHarnessTest::TearDown();
  }
  // One frame in the screen's order with the repeat bit (or the pressed bit) set.
  bool Step(uint32_t dwRepeatBit = 99, uint32_t dwPressedBit = 99) {
    S_INPUT_RECORD& input = GetInputRecord(0);
    input.repeat = dwRepeatBit < 64 ? InputBit(dwRepeatBit) : 0;
    input.pressed = dwPressedBit < 64 ? InputBit(dwPressedBit) : 0;
    m_p->dimmer.Step();
    m_p->linkList.StepLinkMode();
    m_p->popup.Step();
    const bool bDone = m_p->page.Update();
    input.repeat = input.pressed = 0;
    m_p->dimmer.Update();
    m_p->page.Layout();
    if (m_p->linkList.m_dwMode <= CDicList::kModeOpen && m_p->linkList.m_dwRowCount != 0) m_p->linkList.Update();
    m_p->popup.Layout();
    m_p->page.Draw();
    m_p->linkList.Draw();
    m_p->popup.Draw();
    GetPrimQueue()->Flush();
    return bDone;
  }
  void Browse() {
    m_p->page.Open();
    for (int k = 0; k < 20 && m_p->page.m_dwState != CDicSetPage::kBrowsing; ++k) Step();
    ASSERT_EQ(m_p->page.m_dwState, CDicSetPage::kBrowsing);
  }

  CSetSounds m_Sounds;
  std::unique_ptr<SSetMembers> m_p;
};

TEST_F(DicSetPageTest, FiltersAsATable) {
  struct SCase {
    uint32_t dwCategory, dwFaction, dwCount, dwFirst;
  };
  const SCase kCases[] = {
      {0, 0, 155, 0}, {1, 0, 52, 0}, {3, 0, 51, 2}, {0, 1, 39, 0}, {0, 4, 38, 3}, {2, 2, 13, 1}, {3, 4, 12, 11},
  };
  for (const SCase& c : kCases) {
    m_p->page.m_dwCategory = c.dwCategory;
    m_p->page.m_dwFaction = c.dwFaction;
    m_p->page.Filter();
    EXPECT_EQ(m_p->page.m_dwCount, c.dwCount) << c.dwCategory << "/" << c.dwFaction;
    EXPECT_EQ(m_p->page.m_adwEntry[0], c.dwFirst) << c.dwCategory << "/" << c.dwFaction;
    for (uint32_t k = 1; k < m_p->page.m_dwCount; ++k) ASSERT_LT(m_p->page.m_adwEntry[k - 1], m_p->page.m_adwEntry[k]);
  }
}

TEST_F(DicSetPageTest, UpOnTheFirstPositionJumpsToTheLastAndDownReturns) {
  Browse();
  EXPECT_EQ(GetButtonGuide()->m_dwText, 53u);
  m_Sounds.m_adwIds.clear();
  Step(11);
  EXPECT_EQ(m_p->page.m_dwTop, 155u - 8);
  EXPECT_EQ(m_p->page.m_View.m_nState, CDicSetList::kScrolling);
  for (int k = 0; k < 3; ++k) Step();
  EXPECT_EQ(m_p->page.m_View.m_nState, CDicSetList::kScrolling);
  Step();
  EXPECT_EQ(m_p->page.m_View.m_nState, CDicSetList::kShown);
  EXPECT_EQ(m_p->page.m_View.m_dwTop, 155u - 8);
  Step(12);
  EXPECT_EQ(m_p->page.m_dwTop, 0u);
  for (int k = 0; k < 4; ++k) Step();
  EXPECT_EQ(m_p->page.m_View.m_dwTop, 0u);
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{1, 1}));
}

TEST_F(DicSetPageTest, NumbersShowOncePerRunAndLinksAreCollectedOnceEach) {
  Browse();
  // Rows 0-2 share number 1: only the first row shows it.
  const uint32_t* pdwShown = m_p->page.m_View.m_adwShownNumber;
  EXPECT_EQ(std::vector<uint32_t>(pdwShown, pdwShown + 5), (std::vector<uint32_t>{1, 0, 0, 3, 4}));
  EXPECT_EQ(m_p->page.m_View.m_dwRowsInUse, 8u);
  // Rows 0-7: persons 0-7, terms 0-6 (term 0 twice), the page link of entry 0.
  const CDicList& links = m_p->linkList;
  ASSERT_EQ(links.m_dwLinkCount, 16u);
  EXPECT_EQ(links.m_aLink[0].wKind, kDicLinkPerson);
  EXPECT_EQ(links.m_aLink[2].wKind, kDicLinkPage);
  EXPECT_EQ(links.m_aLink[3].wKind, kDicLinkPerson);
  EXPECT_EQ(links.m_aLink[3].wIndex, 1u);
}

TEST_F(DicSetPageTest, ShortAndEmptyListsNeitherScrollNorOpenLinks) {
  Browse();
  // Category 2 with faction 1: the entries 4 mod 12.
  m_p->page.m_dwCategory = 2;
  m_p->page.m_dwFaction = 1;
  m_p->page.Filter();
  ASSERT_EQ(m_p->page.m_dwCount, 13u);
  // A list of five entries.
  const uint32_t aShort[5] = {0, 1, 2, 3, 4};
  m_p->page.m_View.SetEntries(aShort, 5);
  m_p->page.m_View.ScrollTo(1);
  EXPECT_EQ(m_p->page.m_View.m_nState, CDicSetList::kShown) << "fewer than 8 entries do not scroll";
  Step();
  EXPECT_EQ(m_p->page.m_View.m_dwRowsInUse, 5u);

  // A filter that keeps nothing: empty list, guide 54, the links input does nothing.
  tools::CDictionaryWriter w;  // every filter word 0
  const std::vector<uint8_t> aby = w.Build();
  ASSERT_TRUE(GetDictionaryData()->LoadImage(aby.data(), static_cast<uint32_t>(aby.size())));
  m_Sounds.m_adwIds.clear();
  Step(4);  // faction 1
  EXPECT_EQ(m_p->page.m_dwCount, 0u);
  EXPECT_EQ(m_p->linkList.m_dwLinkCount, 0u);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 54u);
  Step();
  EXPECT_EQ(m_p->page.m_View.m_dwRowsInUse, 0u);
  Step(99, 1);
  EXPECT_EQ(m_p->page.m_dwState, CDicSetPage::kBrowsing);
  Step(12);
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{1})) << "only the filter change sounded";
}

// The records input opens the rows' links and freezes the rows' blink; a link without a
// panel does nothing, a person's opens the popup; backing out twice returns to the rows
// with their blink and guide.
TEST_F(DicSetPageTest, LinksOpenThePopupAndBackingOutReturnsToTheRows) {
  Browse();
  // Within a bounded number of frames the page reaches the state.
  const auto Reach = [&](uint32_t dwState) {
    for (int k = 0; k < 40 && m_p->page.m_dwState != dwState; ++k) Step();
    return m_p->page.m_dwState == dwState;
  };
  Step(99, 1);
  EXPECT_TRUE(m_p->page.m_View.m_bFrozen);
  ASSERT_TRUE(Reach(CDicSetPage::kLinks));
  EXPECT_EQ(GetButtonGuide()->m_dwText, 4u);

  for (int k = 0; k < 8 && m_p->linkList.GetSelectedLink().wKind != kDicLinkPage; ++k) Step(12);
  ASSERT_EQ(m_p->linkList.GetSelectedLink().wKind, kDicLinkPage);
  Step(99, 3);
  EXPECT_EQ(m_p->page.m_dwState, CDicSetPage::kLinks) << "a page link has no panel";

  for (int k = 0; k < 8 && m_p->linkList.GetSelectedLink().wKind != kDicLinkPerson; ++k) Step(12);
  ASSERT_EQ(m_p->linkList.GetSelectedLink().wKind, kDicLinkPerson);
  Step(99, 3);
  EXPECT_EQ(m_p->page.m_dwState, CDicSetPage::kPopupOpening);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 0u);
  ASSERT_TRUE(Reach(CDicSetPage::kPopup));

  Step(99, 2);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 4u);
  ASSERT_TRUE(Reach(CDicSetPage::kLinks));
  EXPECT_TRUE(m_p->page.m_View.m_bFrozen);
  Step(99, 2);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 53u);
  ASSERT_TRUE(Reach(CDicSetPage::kBrowsing));
  EXPECT_FALSE(m_p->page.m_View.m_bFrozen);
}

}  // namespace

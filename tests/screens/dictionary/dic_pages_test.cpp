// The dictionary's term and picture-entry pages stepped frame by frame with the
// screen's order of members on a writer-built file: cursor wrapping with sound 1 and
// the panel changing text without closing, the records input only with links, the
// link list and the popup each closed alone by cancel, the list's blink and the map
// plate's pulse frozen while links are open, a page link confirmed doing nothing, and
// the page closing back to the top menu.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/input/input_system.h"
#include "screens/dictionary/dic_detail_popup.h"
#include "screens/dictionary/dic_dimmer.h"
#include "screens/dictionary/dic_list.h"
#include "screens/dictionary/dic_pages.h"
#include "screens/dictionary/dictionary_data.h"
#include "screens/dictionary/dictionary_pack.h"
#include "tests/support/screen_harness.h"
#include "tools/ui/dictionary_writer.h"
#include "ui/draw/prim_queue.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

enum EKey : uint32_t { kNone = 0, kConfirm, kCancel, kRecords, kUp, kDown };

class CDicPageSounds : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float) override { m_adwIds.push_back(dwId); }
  std::vector<uint32_t> m_adwIds;
};

struct SDicMembers {
  CDicDimmer dimmer;
  CDicList linkList;
  CDicList itemList;
  CDicDetailPopup popup;
};

class DicPagesTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    tools::CDictionaryWriter w;
    w.m_aPerson[1].sName = "person 1";
    w.m_aTerm[0].aLinks = {{kDicLinkPage, 3}, {kDicLinkPerson, 1}};
    w.m_aPicture[0].aLinks = {{kDicLinkTerm, 2}};
    w.m_aPicture[0].byMap = 11;
    const std::vector<uint8_t> aby = w.Build();
    CDictionaryData* pData = CDictionaryData::Create();
    ASSERT_NE(pData, nullptr);
    ASSERT_TRUE(pData->LoadImage(aby.data(), static_cast<uint32_t>(aby.size())));
    ASSERT_TRUE(LoadDictionaryTexturePack());
    RegisterUiSoundServices(&m_Sounds);
    m_p = std::make_unique<SDicMembers>();
    m_p->dimmer.Init();
    m_p->linkList.Init(nullptr, &m_p->dimmer);
    m_p->itemList.InitItemList(nullptr);
    m_p->popup.Init();
  }
  void TearDown() override {
    RegisterUiSoundServices(nullptr);
    m_p.reset();
    FreeDictionaryTexturePack();
    CDictionaryData::Destroy();
    ScreenHarnessTest::TearDown();
  }

  // One frame in the screen's order; the page's update result.
  bool Frame(const std::function<bool()>& update, const std::function<void()>& layout, EKey eKey = kNone) {
    S_INPUT_RECORD& input = GetInputRecord(0);
    input.pressed = eKey == kConfirm ? 1u << 3 : eKey == kCancel ? 1u << 2 : eKey == kRecords ? 1u << 1 : 0u;
    input.repeat = eKey == kUp ? 1u << 11 : eKey == kDown ? 1u << 12 : 0u;
    m_p->dimmer.Step();
    m_p->linkList.StepLinkMode();
    m_p->popup.Step();
    const bool bDone = update();
    input.pressed = input.repeat = 0;
    m_p->dimmer.Update();
    m_p->itemList.Update();
    layout();
    if (m_p->linkList.m_dwMode <= CDicList::kModeOpen && m_p->linkList.m_dwRowCount != 0) m_p->linkList.Update();
    m_p->popup.Layout();
    m_p->itemList.Draw();
    m_p->dimmer.Draw();
    m_p->popup.Draw();
    GetPrimQueue()->Flush();
    return bDone;
  }

  CDicPageSounds m_Sounds;
  std::unique_ptr<SDicMembers> m_p;
};

TEST_F(DicPagesTest, TermPageBrowsesFollowsALinkAndCloses) {
  auto page = std::make_unique<CDicTermPage>();
  page->Init(&m_p->itemList, &m_p->popup, &m_p->linkList);
  auto update = [&] { return page->Update(); };
  auto layout = [&] { page->m_Panel.Layout(); };
  auto frames = [&](EKey eKey, uint32_t n = 1) {
    for (uint32_t k = 0; k < n; ++k) Frame(update, layout, k == 0 ? eKey : kNone);
  };
  auto framesUntil = [&](uint32_t dwState) {
    for (uint32_t k = 1; k <= 40; ++k) {
      Frame(update, layout);
      if (page->m_dwState == dwState) return k;
    }
    return 0u;
  };
  page->Enter();
  EXPECT_EQ(GetButtonGuide()->m_nState, kWidgetOpening);
  frames(kCancel);  // ignored while the list is opening
  ASSERT_NE(framesUntil(CDicLinkBrowser::kBrowsing), 0u);
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{0}));

  // Up on term 0 selects term 54, down brings it back; the panel never closes.
  frames(kUp, 1 + CListPlate::kScrollFrames);  // the list scrolls to the last rows
  EXPECT_EQ(page->m_dwTerm, 54u);
  EXPECT_EQ(page->m_Panel.m_dwRecord, 54u);
  EXPECT_EQ(page->m_Panel.m_dwState, CDicPanelBase::kShown);
  EXPECT_EQ(page->Guide(), 6u) << "term 54 has no links";
  frames(kRecords);
  EXPECT_EQ(page->m_dwState, CDicLinkBrowser::kBrowsing) << "no links: the records input does nothing";
  frames(kDown, 1 + CListPlate::kScrollFrames);
  EXPECT_EQ(page->m_dwTerm, 0u);
  EXPECT_EQ(page->Guide(), 52u);
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{0, 1, 1}));

  // Links: the list's blink freezes; a page link confirmed does nothing.
  frames(kRecords);
  EXPECT_EQ(page->m_dwState, CDicLinkBrowser::kLinksOpening);
  EXPECT_EQ(m_p->itemList.m_byFreeze, 1);
  ASSERT_NE(framesUntil(CDicLinkBrowser::kLinks), 0u);
  frames(kConfirm);
  EXPECT_EQ(page->m_dwState, CDicLinkBrowser::kLinks);
  EXPECT_EQ(m_p->popup.GetState(), CDicPanelBase::kHidden);
  frames(kDown);
  frames(kConfirm);
  EXPECT_EQ(page->m_dwState, CDicLinkBrowser::kPopupOpening);
  EXPECT_EQ(m_p->linkList.m_dwMode, CDicList::kModePopup);
  ASSERT_NE(framesUntil(CDicLinkBrowser::kPopup), 0u);
  EXPECT_EQ(m_p->popup.m_dwSelector, kDicLinkPerson);

  // Cancel in the popup closes only the popup; in the links only the links.
  frames(kCancel);
  ASSERT_NE(framesUntil(CDicLinkBrowser::kLinks), 0u);
  EXPECT_EQ(m_p->linkList.m_dwMode, CDicList::kModeOpen);
  EXPECT_EQ(page->m_Panel.m_dwState, CDicPanelBase::kShown);
  frames(kCancel);
  ASSERT_NE(framesUntil(CDicLinkBrowser::kBrowsing), 0u);
  EXPECT_EQ(m_p->itemList.m_byFreeze, 0);
  EXPECT_EQ(m_p->itemList.m_nState, kWidgetShown);

  // Leaving waits for the list and the panel to close.
  bool bDone = Frame(update, layout, kCancel);
  uint32_t n = 0;
  while (!bDone && n++ < 40) bDone = Frame(update, layout);
  EXPECT_TRUE(bDone);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(page->m_dwState, CDicLinkBrowser::kInactive);
}

TEST_F(DicPagesTest, PicturePageWrapsAndFreezesTheMapPlateWhileLinksAreOpen) {
  auto page = std::make_unique<CDicPicturePage>();
  page->Init(&m_p->itemList, &m_p->popup, &m_p->linkList);
  auto update = [&] { return page->Update(); };
  auto layout = [&] { page->m_Panel.Layout(); };
  page->Enter();
  for (uint32_t k = 0; k < 20 && page->m_dwState != CDicLinkBrowser::kBrowsing; ++k) Frame(update, layout);
  ASSERT_EQ(page->m_dwState, CDicLinkBrowser::kBrowsing);
  Frame(update, layout, kUp);
  for (int32_t k = 0; k < CListPlate::kScrollFrames; ++k) Frame(update, layout);
  EXPECT_EQ(page->m_dwRecord, 18u);
  EXPECT_EQ(page->Guide(), 6u);
  Frame(update, layout, kDown);
  for (int32_t k = 0; k < CListPlate::kScrollFrames; ++k) Frame(update, layout);
  EXPECT_EQ(page->m_dwRecord, 0u);
  EXPECT_EQ(page->Guide(), 52u);
  EXPECT_EQ(page->m_Panel.m_dwState, CDicPanelBase::kShown);

  Frame(update, layout, kRecords);
  EXPECT_TRUE(page->m_Panel.m_MapPlate.m_bFrozen);
  const int32_t nPulse = page->m_Panel.m_MapPlate.m_nPulseFrames;
  for (uint32_t k = 0; k < 20; ++k) Frame(update, layout);
  EXPECT_EQ(page->m_dwState, CDicLinkBrowser::kLinks);
  EXPECT_EQ(page->m_Panel.m_MapPlate.m_nPulseFrames, nPulse);
  Frame(update, layout, kCancel);
  for (uint32_t k = 0; k < 12; ++k) Frame(update, layout);
  EXPECT_EQ(page->m_dwState, CDicLinkBrowser::kBrowsing);
  EXPECT_FALSE(page->m_Panel.m_MapPlate.m_bFrozen);
  EXPECT_GT(page->m_Panel.m_MapPlate.m_nPulseFrames, nPulse);
}

}  // namespace

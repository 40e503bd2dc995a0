// The dictionary's detail popup and its panels on a writer-built file: each link kind
// opens its own panel at (324, 196) with dark text while the others stay put, links
// that lead nowhere open nothing, the panels' 12-frame opening and 8-frame closing,
// the person panel's years, its "no records" line and its portrait rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/save/game_data.h"
#include "platform/text_cp1251.h"
#include "screens/dictionary/dic_detail_popup.h"
#include "screens/dictionary/dictionary_data.h"
#include "screens/dictionary/dictionary_pack.h"
#include "tests/support/screen_harness.h"
#include "tools/ui/dictionary_writer.h"
#include "ui/draw/prim_queue.h"

namespace {

// Builds a small dictionary image with the writer, loads it together with the texture pack and
// runs the popup on top of them. Tests open links through the popup, or a panel directly, and
// advance it by whole frames of Step, Layout, Draw and a queue flush. The checks read the panels'
// states, text sprites and hidden flags. The years formatter is tested by itself without the
// fixture.
class DicDetailPopupTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    tools::CDictionaryWriter w;
    w.m_aPerson[3].sName = "person";
    w.m_aPerson[3].sText = "a long life";
    // Officer numbers 3 and 4 are the character records whose unlock flags the portrait test sets.
    w.m_aPerson[3].byOfficer = 3;
    w.m_aPerson[4].sName = "another";
    w.m_aPerson[4].byOfficer = 4;
    w.m_aPicture[5].sName = "picture";
    w.m_aPicture[5].sText = "a picture's text";
    w.m_aPicture[5].byPicture = 5;
    w.m_aTerm[6].sName = "term";
    w.m_aTerm[6].sText = "a term's text";
    const std::vector<uint8_t> aby = w.Build();
    CDictionaryData* pData = CDictionaryData::Create();
    ASSERT_NE(pData, nullptr);
    ASSERT_TRUE(pData->LoadImage(aby.data(), static_cast<uint32_t>(aby.size())));
    ASSERT_TRUE(LoadDictionaryTexturePack());
    m_pPopup = std::make_unique<CDicDetailPopup>();
    m_pPopup->Init();
  }
  void TearDown() override {
    // The popup goes first, then the textures and the data it was opened on, in the reverse order
    // of SetUp.
    m_pPopup.reset();
    FreeDictionaryTexturePack();
    CDictionaryData::Destroy();
    ScreenHarnessTest::TearDown();
  }
  void Frame() {
    m_pPopup->Step();
    m_pPopup->Layout();
    m_pPopup->Draw();
    GetPrimQueue()->Flush();
  }
  // Counts from 1, so the first frame after an open or close is frame 1. Gives 0 if the state is
  // not reached within 40 frames, which no expected count equals.
  uint32_t FramesUntil(uint32_t dwState) {
    for (uint32_t n = 1; n <= 40; ++n) {
      Frame();
      if (m_pPopup->GetState() == dwState) return n;
    }
    return 0;
  }

  std::unique_ptr<CDicDetailPopup> m_pPopup;
};

TEST_F(DicDetailPopupTest, EachKindOpensItsPanelDarkAtTheSamePlace) {
  struct SCase {
    uint32_t dwKind, dwIndex;
  };
  // The indices are the entries filled in by SetUp. All three kinds go through one popup in turn,
  // so each must be fully hidden before the next opens.
  for (const SCase& c : {SCase{kDicLinkPerson, 3}, SCase{kDicLinkPicture, 5}, SCase{kDicLinkTerm, 6}}) {
    ASSERT_TRUE(m_pPopup->OpenLink(c.dwKind, c.dwIndex)) << "kind " << c.dwKind;
    EXPECT_EQ(m_pPopup->GetState(), CDicPanelBase::kOpening);
    EXPECT_EQ(FramesUntil(CDicPanelBase::kShown), 12u) << "kind " << c.dwKind;
    const CPrimSprt* pFirstText = c.dwKind == kDicLinkPerson    ? &m_pPopup->m_Person.m_aText[0]
                                  : c.dwKind == kDicLinkPicture ? &m_pPopup->m_Picture.m_aText[0]
                                                                : &m_pPopup->m_Term.m_aText[0];
    EXPECT_EQ(pFirstText->m_dwColor, CDicPanelBase::kDarkText) << "kind " << c.dwKind;
    // The tolerance leaves room for a small offset between the panel's origin and its first text.
    EXPECT_NEAR(pFirstText->m_fX0, CDicDetailPopup::kX, 4.0f) << "kind " << c.dwKind;
    m_pPopup->Close();
    EXPECT_EQ(FramesUntil(CDicPanelBase::kHidden), 8u) << "kind " << c.dwKind;
  }
  EXPECT_EQ(m_pPopup->m_Person.m_fY, CDicDetailPopup::kY);
  EXPECT_EQ(m_pPopup->m_Picture.m_fX, CDicDetailPopup::kX);

  // Only the selected panel moves: the term opening leaves the closed person alone.
  m_pPopup->m_Person.m_dwState = CDicPanelBase::kShown;
  ASSERT_TRUE(m_pPopup->OpenLink(kDicLinkTerm, 6));
  Frame();
  EXPECT_EQ(m_pPopup->m_Person.m_dwState, CDicPanelBase::kShown);
}

TEST_F(DicDetailPopupTest, LinksThatLeadNowhereOpenNothing) {
  const S_DIC_LINK aLink[] = {{kDicLinkPage, 0},       {kDicLinkEmpty, 0},  {kDicLinkPerson, 325},
                              {kDicLinkPicture, 19},    {kDicLinkTerm, 55},  {4, 1}};
  for (const S_DIC_LINK& link : aLink) {
    EXPECT_FALSE(m_pPopup->OpenLink(link.wKind, link.wIndex)) << link.wKind << "/" << link.wIndex;
    EXPECT_EQ(m_pPopup->GetState(), CDicPanelBase::kHidden);
    // One more frame makes sure that a refused link has not left an opening pending.
    Frame();
    EXPECT_EQ(m_pPopup->GetState(), CDicPanelBase::kHidden);
  }
}

TEST(DicPersonYears, FormatsAsThePanelShowsThem) {
  struct SCase {
    int32_t nBirth, nDeath;
    const char* pszText;
  };
  // A year of 0 means unknown and prints as a question mark. Only an unknown birth year is padded,
  // to three characters; -5 prints without padding, and the death year has none either.
  const SCase aCase[] = {{0, 0, "  ?-?"}, {0, 234, "  ?-234"}, {181, 0, "181-?"}, {181, 234, "181-234"},
                         {-5, 12, "-5-12"}};
  for (const SCase& c : aCase) {
    char sz[16];
    FormatDicYears(sz, sizeof(sz), c.nBirth, c.nDeath);
    EXPECT_STREQ(sz, c.pszText);
  }
}

TEST_F(DicDetailPopupTest, PortraitOnlyForUnlockedOfficersAndNoRecordsLine) {
  CGameData* pGame = GetGameData();
  if (pGame == nullptr) GTEST_SKIP() << "no game data in this harness";
  pGame->GetCharaRecord(3)->m_byUnlocked = 1;
  pGame->GetCharaRecord(4)->m_byUnlocked = 0;
  CDicPersonPanel& panel = m_pPopup->m_Person;
  // The panel is opened directly and laid out without Step, so the hidden flags are checked with
  // no animation frames run.
  panel.Open(3);
  panel.Layout();
  EXPECT_FALSE(panel.m_Portrait.m_Prim.IsHidden());
  EXPECT_FALSE(panel.m_Emblem.m_Prim.IsHidden());
  panel.Open(4);
  panel.Layout();
  EXPECT_TRUE(panel.m_Portrait.m_Prim.IsHidden());
  EXPECT_FALSE(panel.m_Emblem.m_Prim.IsHidden()) << "the emblem always shows";
  // Opens the panel with no person at all; the first text sprite then carries the message and must
  // be visible.
  panel.Open(CDicPersonPanel::kNone);
  panel.Layout();
  EXPECT_FALSE(panel.m_aText[0].m_Prim.IsHidden()) << "the no-records line";
}

}  // namespace

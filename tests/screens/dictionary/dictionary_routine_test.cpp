// The dictionary screen driven through the screen harness's frames with keys from the
// InputScript, on the sample data and on writer-built files: the top menu's cursor,
// leaving and backing out of a category, the music, the person page's filter, tabs and
// cursors, a screen whose data cannot be had, the quit flag, and one visit through the
// shared frame loop.
#include "screens/dictionary/dictionary_routine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "platform/clock.h"
#include "screens/dictionary/dictionary_data.h"
#include "screens/screen_music.h"
#include "tests/screens/screen_test_doubles.h"
#include "tests/support/sample_entries.h"
#include "tests/support/screen_harness.h"
#include "tools/sample/sample_data.h"
#include "tools/ui/dictionary_writer.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr uint8_t kKeyReturn = 0x1C, kKeyEscape = 0x01, kKeyTab = 0x0F, kKeyUp = 0xC8, kKeyDown = 0xD0,
                  kKeyLeft = 0xCB, kKeyRight = 0xCD, kKeyPageDown = 0xD1;

using CDicSounds = screen_test::CRecordingSounds;
using CDicMusic = screen_test::CRecordingMusic;
using CDicFade = screen_test::CRecordingFade;
using screen_test::CQuitHost;
using CRoutineBox = screen_test::CRoutineBox<CDictionaryRoutine>;

class DictionaryRoutineTest : public test_support::ScreenHarnessTest {
 protected:
  explicit DictionaryRoutineTest(bool bPicture = false) : ScreenHarnessTest(bPicture) {}

  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    m_pSavedSounds = GetUiSoundServices();
    RegisterUiSoundServices(&m_Sounds);
    RegisterScreenMusic(&m_Music);
    m_pSavedFade = GetScreenFade();
    RegisterScreenFade(&m_Fade);
    m_pSavedHost = GetRoutineHost();
    SetRoutineHost(&m_Host);
    m_SavedData = std::make_unique<CGameData>(*GetGameData());
    m_pRoutine = std::make_unique<CRoutineBox>();
  }
  void TearDown() override {
    if (m_pRoutine != nullptr && m_bInit) R().Release();
    m_pRoutine.reset();
    *GetGameData() = *m_SavedData;
    SetRoutineHost(m_pSavedHost);
    RegisterScreenFade(m_pSavedFade);
    RegisterScreenMusic(nullptr);
    RegisterUiSoundServices(m_pSavedSounds);
    ScreenHarnessTest::TearDown();
  }

  // The archive again with the sample files, file 38 replaced (or left out when empty).
  void ReplaceDictionaryFile(const std::vector<uint8_t>& abyFile) {
    GetLinkDataArchive()->Close();
    CLinkDataWriter writer;
    for (const tools::S_SAMPLE_ENTRY& entry : test_support::SampleEntries()) {
      if (entry.dwId == kDictionaryFileId) {
        if (!abyFile.empty()) writer.SetPlain(entry.dwId, abyFile);
      } else if (entry.dwId <= kDictionaryPackFileId) {
        writer.SetPlain(entry.dwId, entry.bytes);
      }
    }
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }

  void Init() {
    R().Init(nullptr);
    m_bInit = true;
  }
  void Step(uint32_t n = 1) {
    for (uint32_t k = 0; k < n; ++k) Frame([&] { R().Update(); }, [&] { R().Draw(); });
  }
  // The key is down for one frame.
  void Press(uint8_t byKey) {
    Script().PressKey(byKey);
    Step();
    Script().ReleaseKey(byKey);
  }
  // Frames until the condition holds (at most dwMax); the frames taken, 0 when never.
  template <class F>
  uint32_t StepUntil(F&& condition, uint32_t dwMax = 200) {
    for (uint32_t k = 1; k <= dwMax; ++k) {
      Step();
      if (condition()) return k;
    }
    return 0;
  }
  bool TopMenuChoosing() {
    return StepUntil([&] { return R().m_TopMenu.m_dwState == CDicTopMenu::kChoosing; }) != 0;
  }
  // From the top menu's cursor on entry 0 into the category.
  void EnterCategory(uint32_t dwCategory) {
    for (uint32_t k = 0; k < dwCategory; ++k) {
      Press(kKeyDown);
      Step();
    }
    Press(kKeyReturn);
  }
  CDictionaryRoutine& R() { return *m_pRoutine->get(); }
  CDicPersonPage& Persons() { return R().m_PersonPage; }
  bool PersonsBrowsing() {
    return StepUntil([&] { return Persons().m_dwState == CDicLinkBrowser::kBrowsing; }) != 0;
  }

  CDicSounds m_Sounds;
  CDicMusic m_Music;
  CDicFade m_Fade;
  CQuitHost m_Host;
  IUiSoundServices* m_pSavedSounds = nullptr;
  IScreenFade* m_pSavedFade = nullptr;
  IRoutineHost* m_pSavedHost = nullptr;
  std::unique_ptr<CGameData> m_SavedData;
  std::unique_ptr<CRoutineBox> m_pRoutine;
  bool m_bInit = false;
};

TEST_F(DictionaryRoutineTest, EveryEntryRestartsTrack31AndUnlocksIt) {
  std::memset(GetGameData()->m_Settings.m_abyMusicUnlock, 0, sizeof(GetGameData()->m_Settings.m_abyMusicUnlock));
  CGameData expected = *GetGameData();
  expected.UnlockMusic(kDictionaryMusicTrack);
  m_Music.m_bPlaying = true;  // the title's music
  const size_t nHeapFree = GetGameHeap().GetFreeBytes();
  Init();
  EXPECT_EQ(m_Music.m_adwStops, (std::vector<uint32_t>{200}));
  EXPECT_EQ(m_Music.m_adwRequests, (std::vector<uint32_t>{kDictionaryMusicTrack}));
  EXPECT_TRUE(m_Music.m_bLoop);
  EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), expected.GetImage(), kGameDataImageSize), 0)
      << "the game data changes only in the track's unlock bit";
  ASSERT_FALSE(m_Fade.m_aStarts.empty());
  EXPECT_EQ(m_Fade.m_aStarts.back().nDirection, 0);
  EXPECT_FLOAT_EQ(m_Fade.m_aStarts.back().fSeconds, 0.25f);
  R().Release();
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), nHeapFree) << "the data, the pack and their holders are freed";
  EXPECT_EQ(GetDictionaryData(), nullptr);

  // A second visit with nothing playing asks for the track again without a stop.
  m_Music = CDicMusic();
  m_pRoutine = std::make_unique<CRoutineBox>();
  Init();
  EXPECT_TRUE(m_Music.m_adwStops.empty());
  EXPECT_EQ(m_Music.m_adwRequests, (std::vector<uint32_t>{kDictionaryMusicTrack}));
}

TEST_F(DictionaryRoutineTest, TopMenuCursorWrapsBothWaysAndLeavingEndsWithResult0) {
  Init();
  CDicTopMenu& menu = R().m_TopMenu;
  ASSERT_TRUE(TopMenuChoosing());
  EXPECT_EQ(menu.m_dwCursor, 0u);
  EXPECT_EQ(menu.m_Command.m_anCursor[0], 0);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 4u);
  m_Sounds.m_adwIds.clear();
  Press(kKeyUp);
  EXPECT_EQ(menu.m_dwCursor, 4u);
  EXPECT_EQ(menu.m_Command.m_anCursor[0], 4);
  Step();
  Press(kKeyDown);
  EXPECT_EQ(menu.m_dwCursor, 0u);
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{1, 1}));

  // Back: sound 3, the music fades over 200 ms and the picture over 0.25 s; the
  // screen ends once the command menu's rows (2 x 5 + 6 frames) and then its header
  // (20 frames) have closed.
  m_Sounds.m_adwIds.clear();
  m_Fade.m_aStarts.clear();
  Step();
  Press(kKeyEscape);
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{3}));
  EXPECT_EQ(m_Music.m_adwStops.back(), 200u);
  ASSERT_EQ(m_Fade.m_aStarts.size(), 1u);
  EXPECT_EQ(m_Fade.m_aStarts[0].nDirection, 1);
  EXPECT_FLOAT_EQ(m_Fade.m_aStarts[0].fSeconds, 0.25f);
  EXPECT_EQ(menu.m_Command.m_anCursor[0], CCommand::kNoCursor);
  EXPECT_EQ(GetButtonGuide()->m_nState, kWidgetClosing);
  EXPECT_FALSE(R().IsFinished());
  const uint32_t dwFrames = StepUntil([&] { return R().IsFinished(); });
  EXPECT_EQ(dwFrames, (2u * 5 + 6) + 20 + 1);
  EXPECT_EQ(R().m_iResult, CDictionaryRoutine::kResultLeft);
}

class DictionaryBackOutTest : public DictionaryRoutineTest,
                              public ::testing::WithParamInterface<std::vector<uint32_t>> {};

TEST_P(DictionaryBackOutTest, BackingOutOfACategoryReturnsWithoutAFadeAndTheCursorOnIt) {
  Init();
  ASSERT_TRUE(TopMenuChoosing());
  for (uint32_t dwCategory : GetParam()) {
    EnterCategory(dwCategory);
    ASSERT_NE(StepUntil([&] { return R().m_dwMode == dwCategory + 1; }), 0u) << dwCategory;
    EXPECT_EQ(R().m_TopMenu.m_dwState, CDicTopMenu::kIdle);
    EXPECT_EQ(R().m_Frame.m_nState, kWidgetOpening) << "the frame's title changes to the category";
    ASSERT_NE(StepUntil([&] {
                return GetButtonGuide()->m_nState == kWidgetShown &&
                       (dwCategory == 4 ? R().m_SetPage.m_dwState == CDicSetPage::kBrowsing
                                        : R().m_ItemList.m_nState == kWidgetShown);
              }),
              0u);
    Step(2);
    m_Fade.m_aStarts.clear();
    m_Sounds.m_adwIds.clear();
    Press(kKeyEscape);
    EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{3})) << dwCategory;
    ASSERT_NE(StepUntil([&] { return R().m_dwMode == CDictionaryRoutine::kModeTop; }), 0u) << dwCategory;
    EXPECT_TRUE(m_Fade.m_aStarts.empty()) << "no fade on the way back";
    EXPECT_EQ(R().m_TopMenu.m_dwCursor, dwCategory);
    ASSERT_TRUE(TopMenuChoosing());
    EXPECT_EQ(R().m_TopMenu.m_Command.m_anCursor[0], static_cast<int32_t>(dwCategory));
    EXPECT_FALSE(R().IsFinished());
    // Back to the first entry for the next round.
    for (uint32_t k = 0; k < dwCategory; ++k) {
      Press(kKeyUp);
      Step();
    }
  }
}

// A writer file: persons 0-4 have Latin names (tab 0) in faction 0; the rest begin
// with a lower-case Cyrillic letter (tab 9) in faction 1.
class DictionaryPersonPageTest : public DictionaryRoutineTest {
 protected:
  void SetUp() override {
    DictionaryRoutineTest::SetUp();
    if (HasFatalFailure()) return;
    tools::CDictionaryWriter w;
    const char* const kNames[5] = {"Alda", "Bern", "Cato", "Dido", "Eryx"};
    for (uint32_t n = 0; n < kDicPersonCount; ++n) {
      tools::S_DIC_WRITER_ENTRY& e = w.m_aPerson[n];
      e.sName = n < 5 ? kNames[n] : std::string("\xE4") + std::to_string(1000 + n);  // "д..."
      e.byFaction = n < 5 ? 0 : 1;
      e.byOfficer = static_cast<uint8_t>(n < 5 ? n : kDicOfficerNone);
      e.byMap = 5;
    }
    w.m_aPerson[2].aLinks = {{kDicLinkTerm, 1}};
    ReplaceDictionaryFile(w.Build());
    if (HasFatalFailure()) return;
    for (uint32_t c = 0; c < 5; ++c) GetGameData()->GetCharaRecord(c)->m_byUnlocked = c == 0 ? 1 : 0;
    Init();
    ASSERT_TRUE(TopMenuChoosing());
    EnterCategory(1);
    ASSERT_TRUE(PersonsBrowsing());
  }
};

INSTANTIATE_TEST_SUITE_P(Categories, DictionaryBackOutTest,
                         ::testing::Values(std::vector<uint32_t>{2u, 3u}, std::vector<uint32_t>{1u, 4u}));

TEST_F(DictionaryPersonPageTest, TabsKeepTheirCursorsUntilTheFilterChanges) {
  EXPECT_EQ(Persons().m_dwCount, 5u);
  EXPECT_EQ(Persons().m_Panel.m_dwPerson, 0u);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 50u) << "person 0 has no links";
  EXPECT_FALSE(Persons().m_Panel.m_Portrait.m_Prim.IsHidden()) << "officer 0's record byte 164 is set";
  m_Sounds.m_adwIds.clear();
  Press(kKeyDown);
  Step(CListPlate::kScrollFrames);
  Press(kKeyDown);
  Step(CListPlate::kScrollFrames);
  EXPECT_EQ(Persons().m_adwCursor[0], 2u);
  EXPECT_EQ(Persons().m_Panel.m_dwPerson, 2u);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 49u) << "person 2 has a link";
  Press(kKeyUp);
  Step(CListPlate::kScrollFrames);
  EXPECT_EQ(Persons().m_Panel.m_dwPerson, 1u);
  EXPECT_TRUE(Persons().m_Panel.m_Portrait.m_Prim.IsHidden()) << "officer 1's record byte 164 is clear";
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{1, 1, 1}));

  // Tab 1 is empty; coming back finds the cursor where it was.
  Press(kKeyRight);
  Step();
  EXPECT_EQ(Persons().m_dwTab, 1u);
  EXPECT_EQ(Persons().m_dwCount, 0u);
  Press(kKeyLeft);
  Step();
  EXPECT_EQ(Persons().m_dwTab, 0u);
  EXPECT_EQ(Persons().m_adwCursor[0], 1u);
  EXPECT_EQ(Persons().m_Panel.m_dwPerson, 1u);
  EXPECT_EQ(R().m_ItemList.m_nCursor, 1);

  // A filter change (faction 0 next) sends every tab's cursor back to the first row.
  Press(kKeyPageDown);
  Step();
  EXPECT_EQ(Persons().m_dwFilter, 1u);
  EXPECT_EQ(Persons().m_Strip.m_dwFilter, 1u);
  EXPECT_EQ(Persons().m_dwCount, 5u);
  EXPECT_EQ(Persons().m_adwCursor[0], 0u);
  EXPECT_EQ(Persons().m_Panel.m_dwPerson, 0u);
}

TEST_F(DictionaryPersonPageTest, AnEmptyFilterAndTabShowsNoRecordsAndTakesOnlyFilterTabAndBack) {
  Press(kKeyPageDown);  // faction 0
  Step();
  Press(kKeyPageDown);  // faction 1: nobody in tab 0
  Step();
  ASSERT_EQ(Persons().m_dwFilter, 2u);
  EXPECT_EQ(Persons().m_dwCount, 0u);
  EXPECT_EQ(Persons().m_Panel.m_dwPerson, CDicPersonPanel::kNone);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 51u);
  EXPECT_EQ(R().m_ItemList.m_nState, kWidgetHidden);
  EXPECT_EQ(R().m_LinkList.m_dwLinkCount, 0u);
  EXPECT_FALSE(Persons().m_Panel.m_aText[0].m_Prim.IsHidden()) << "\"Нет записей\" is laid out";

  m_Sounds.m_adwIds.clear();
  for (uint8_t byKey : {kKeyUp, kKeyDown, kKeyTab, kKeyReturn}) {
    Press(byKey);
    Step();
  }
  EXPECT_TRUE(m_Sounds.m_adwIds.empty()) << "cursor, records and confirm do nothing";
  EXPECT_EQ(Persons().m_dwState, CDicLinkBrowser::kBrowsing);

  // Tab 9 of faction 1 lists the other 320 persons.
  Press(kKeyLeft);
  ASSERT_NE(StepUntil([&] { return Persons().m_Strip.m_dwState == CDicPersonStrip::kShown; }), 0u);
  EXPECT_EQ(Persons().m_dwCount, kDicPersonCount - 5);
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{1}));
  Press(kKeyEscape);
  ASSERT_NE(StepUntil([&] { return R().m_dwMode == CDictionaryRoutine::kModeTop; }), 0u);
  EXPECT_EQ(Persons().m_dwState, CDicLinkBrowser::kInactive);
}

TEST_F(DictionaryPersonPageTest, ATabOutsideTheFiveShownScrollsTheStripOverFourFrames) {
  CDicPersonStrip& strip = Persons().m_Strip;
  EXPECT_EQ(strip.m_dwFirstTab, 0u);
  Press(kKeyLeft);  // tab 0 -> 9: 9 becomes the fifth tab shown
  EXPECT_EQ(strip.m_dwState, CDicPersonStrip::kScrolling);
  EXPECT_EQ(strip.m_dwScrollKind, CDicPersonStrip::kScrollTabs);
  EXPECT_EQ(strip.m_dwTabSprites, kDicVisibleTabs + 1);
  Step(3);
  EXPECT_EQ(strip.m_dwState, CDicPersonStrip::kScrolling);
  EXPECT_FLOAT_EQ(strip.GetTabWindow(), 3.75f);
  Step();
  EXPECT_EQ(strip.m_dwState, CDicPersonStrip::kShown);
  EXPECT_EQ(strip.m_dwFirstTab, 5u);
  EXPECT_EQ(strip.m_dwTab, 9u);
  EXPECT_EQ(strip.m_dwTabSprites, kDicVisibleTabs);
  Press(kKeyLeft);  // 8: inside the five shown
  EXPECT_EQ(strip.m_dwState, CDicPersonStrip::kShown);
  EXPECT_EQ(strip.m_dwTab, 8u);
  Step();
  Press(kKeyRight);
  Step();
  Press(kKeyRight);  // 9 -> 0: 0 becomes the first tab shown
  EXPECT_EQ(strip.m_dwState, CDicPersonStrip::kScrolling);
  Step(4);
  EXPECT_EQ(strip.m_dwFirstTab, 0u);
  EXPECT_EQ(strip.m_dwTab, 0u);
}

TEST_F(DictionaryPersonPageTest, RecordsOpenTheLinkListAndItsPopupAndBackClosesEachAlone) {
  Press(kKeyDown);
  Step(CListPlate::kScrollFrames);
  Press(kKeyDown);
  Step(CListPlate::kScrollFrames);
  ASSERT_EQ(Persons().m_Panel.m_dwPerson, 2u);
  Press(kKeyTab);
  EXPECT_EQ(Persons().m_dwState, CDicLinkBrowser::kLinksOpening);
  EXPECT_TRUE(Persons().m_Strip.m_bBlinkHold);
  EXPECT_TRUE(Persons().m_Panel.m_MapPlate.m_bFrozen);
  ASSERT_NE(StepUntil([&] { return Persons().m_dwState == CDicLinkBrowser::kLinks; }), 0u);
  Step();  // the dimmer turns shown a frame after the plate
  EXPECT_EQ(R().m_Dimmer.m_dwState, CDicDimmer::kShown);
  EXPECT_EQ(R().m_Dimmer.m_Veil.m_dwColor >> 24, 144u);
  Press(kKeyReturn);
  ASSERT_NE(StepUntil([&] { return Persons().m_dwState == CDicLinkBrowser::kPopup; }), 0u);
  EXPECT_EQ(R().m_Popup.m_dwSelector, kDicLinkTerm);
  EXPECT_EQ(R().m_Popup.m_Term.m_dwRecord, 1u);
  Press(kKeyEscape);
  ASSERT_NE(StepUntil([&] { return Persons().m_dwState == CDicLinkBrowser::kLinks; }), 0u);
  EXPECT_EQ(R().m_LinkList.m_dwMode, CDicList::kModeOpen);
  Press(kKeyEscape);
  ASSERT_NE(StepUntil([&] { return Persons().m_dwState == CDicLinkBrowser::kBrowsing; }), 0u);
  EXPECT_FALSE(Persons().m_Strip.m_bBlinkHold);
  EXPECT_FALSE(Persons().m_Panel.m_MapPlate.m_bFrozen);
  Step();
  EXPECT_EQ(R().m_Dimmer.m_dwState, CDicDimmer::kHidden);
  EXPECT_EQ(R().m_dwMode, CDictionaryRoutine::kModePersons);
}

TEST_F(DictionaryRoutineTest, ChapterPagesTurnAcrossChaptersAndBackReopensTheSelectorOnTheLastPagesChapter) {
  constexpr uint8_t kKeyDelete = 0xD3;  // previous page
  Init();
  ASSERT_TRUE(TopMenuChoosing());
  Press(kKeyReturn);
  CDicChapterPage& page = R().m_ChapterPage;
  ASSERT_NE(StepUntil([&] { return page.m_dwState == CDicChapterPage::kChoosing; }), 0u);
  EXPECT_EQ(page.m_Selector.m_dwCursor, 0u);
  Press(kKeyReturn);
  ASSERT_NE(StepUntil([&] { return page.m_dwState == CDicChapterPage::kReading; }), 0u);
  EXPECT_EQ(page.m_View.m_dwPage, 0u);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 45u) << "page 0 always offers its records";

  m_Sounds.m_adwIds.clear();
  Press(kKeyDelete);
  Step();
  EXPECT_EQ(page.m_View.m_dwPage, 0u);
  EXPECT_TRUE(m_Sounds.m_adwIds.empty()) << "previous on page 0 does nothing";
  // The sample chapters hold 10 pages: the eleventh turn lands on chapter 1's first.
  for (uint32_t k = 0; k < 10; ++k) {
    Press(k % 2 == 0 ? kKeyReturn : kKeyPageDown);
    Step();
  }
  EXPECT_EQ(page.m_View.m_dwPage, 10u);
  EXPECT_EQ(page.m_View.m_dwChapter, 1u);
  EXPECT_EQ(m_Sounds.m_adwIds, std::vector<uint32_t>(10, 1));

  // Back: the selector reopens on chapter 1, not on the chapter first chosen.
  Press(kKeyEscape);
  ASSERT_NE(StepUntil([&] { return page.m_dwState == CDicChapterPage::kChoosing; }), 0u);
  EXPECT_EQ(page.m_dwSavedPage, 10u);
  EXPECT_EQ(page.m_Selector.m_dwCursor, 1u);

  // Chapter 13 by wrapping up from chapter 0; its last page is the book's last.
  Press(kKeyUp);
  Step();
  Press(kKeyUp);
  ASSERT_NE(StepUntil([&] { return page.m_Selector.m_nState == CDicChapterSelector::kShown; }), 0u);
  ASSERT_EQ(page.m_Selector.m_dwCursor, 13u);
  Press(kKeyReturn);
  ASSERT_NE(StepUntil([&] { return page.m_dwState == CDicChapterPage::kReading; }), 0u);
  EXPECT_EQ(page.m_View.m_dwPage, 130u);
  for (uint32_t k = 0; k < 14; ++k) {
    Press(kKeyPageDown);
    Step();
  }
  ASSERT_EQ(page.m_View.m_dwPage, 144u);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 48u);
  m_Sounds.m_adwIds.clear();
  Press(kKeyReturn);
  Step();
  EXPECT_EQ(page.m_View.m_dwPage, 144u);
  EXPECT_TRUE(m_Sounds.m_adwIds.empty()) << "next on page 144 does nothing";

  // Back twice: the selector, then the top menu with the cursor on the chronicle.
  Press(kKeyEscape);
  ASSERT_NE(StepUntil([&] { return page.m_dwState == CDicChapterPage::kChoosing; }), 0u);
  Press(kKeyEscape);
  ASSERT_NE(StepUntil([&] { return R().m_dwMode == CDictionaryRoutine::kModeTop; }), 0u);
  EXPECT_EQ(page.m_dwState, CDicChapterPage::kInactive);
  EXPECT_EQ(R().m_TopMenu.m_dwCursor, 0u);
}

TEST_F(DictionaryRoutineTest, WithoutItsDataTheScreenEndsAtOnceWithResult1) {
  const std::vector<uint8_t> abyGood = tools::CDictionaryWriter().Build();
  const std::vector<std::vector<uint8_t>> aFiles = {
      {},                                             // no file 38 at all
      {abyGood.begin(), abyGood.begin() + 20},        // cut inside the offsets
      {abyGood.begin(), abyGood.begin() + abyGood.size() / 3},
  };
  for (size_t i = 0; i < aFiles.size(); ++i) {
    ReplaceDictionaryFile(aFiles[i]);
    const size_t nFreeBefore = GetGameHeap().GetFreeBytes();
    m_pRoutine = std::make_unique<CRoutineBox>();
    Init();
    EXPECT_TRUE(R().IsFinished()) << i;
    EXPECT_EQ(R().m_iResult, CDictionaryRoutine::kResultFailed) << i;
    Step();  // nothing is drawn or stepped
    R().Release();
    m_bInit = false;
    EXPECT_EQ(GetGameHeap().GetFreeBytes(), nFreeBefore) << i;
    EXPECT_EQ(GetDictionaryData(), nullptr) << i;
  }
}

TEST_F(DictionaryRoutineTest, TheQuitFlagEndsTheScreenWithResult2) {
  Init();
  Step(5);
  EXPECT_FALSE(R().IsFinished());
  m_Host.m_bQuit = true;
  EXPECT_TRUE(R().IsFinished());
  EXPECT_EQ(R().m_iResult, CDictionaryRoutine::kResultQuit);
}

// The visit through the shared frame loop: the routine reads the keys the loop polls,
// and a sound step double presses them on set frames.
class CKeyScriptStep final : public IRoutineSoundStep {
 public:
  void UpdateFrame() override {
    ++m_dwFrame;
    plat::input::InputScript& script = plat::input::Script();
    if (m_dwFrame == m_dwPressAt) script.PressKey(kKeyEscape);
    if (m_dwFrame == m_dwPressAt + 1) script.ReleaseKey(kKeyEscape);
    // A loop that never ends is stopped through the quit flag.
    if (m_dwFrame == 1000 && m_pHost != nullptr) m_pHost->m_bQuit = true;
  }
  bool IsMovieOpen() override { return false; }
  uint32_t m_dwFrame = 0;
  uint32_t m_dwPressAt = 0;
  CQuitHost* m_pHost = nullptr;
};

TEST_F(DictionaryRoutineTest, AVisitThroughTheFrameLoopLeavesOnBackWithResult0) {
  Init();
  CKeyScriptStep step;
  step.m_dwPressAt = 90;  // the top menu has opened by then
  step.m_pHost = &m_Host;
  IRoutineSoundStep* pSaved = GetRoutineSoundStep();
  SetRoutineSoundStep(&step);
  m_pDevice->EndScene();
  plat::SetVirtualTicksPerRead(1000);  // the loop's frame wait polls the counter
  const int32_t iResult = R().Run();
  plat::SetVirtualTicksPerRead(0);
  ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
  SetRoutineSoundStep(pSaved);
  EXPECT_EQ(iResult, CDictionaryRoutine::kResultLeft);
  EXPECT_GT(step.m_dwFrame, step.m_dwPressAt + 36);
  EXPECT_LT(step.m_dwFrame, step.m_dwPressAt + 60);
  EXPECT_EQ(m_Sounds.m_adwIds.back(), 3u);
  const int32_t nServiced = m_Host.m_nServiced;
  R().Release();
  m_bInit = false;
  EXPECT_EQ(m_Host.m_nServiced, nServiced + 1) << "one sound-device service at release";
}


// The person and picture pages of the sample data drawn by the OpenGL picture back end
// offscreen (skips, naming the reason, without an offscreen context).
class DictionaryPictureTest : public DictionaryRoutineTest {
 protected:
  DictionaryPictureTest() : DictionaryRoutineTest(true) {}

  // Frames updated but not drawn until the condition holds (at most 200); the number of
  // frames, 0 when it never held. The pages' state does not depend on their draws, and
  // the software rasteriser is slow: only the shot's frame is drawn.
  template <typename F>
  uint32_t SettleUntil(F&& condition) {
    for (uint32_t k = 1; k <= 200; ++k) {
      Frame([&] { R().Update(); }, std::function<void()>());
      if (condition()) return k;
    }
    return 0;
  }
  // One presented frame as a PNG; its pixels.
  std::vector<uint32_t> Shoot(const char* pszKeep) {
    return ShootFrame(pszKeep, [&] { Step(); }, &m_dwShotWidth);
  }
  // Distinct colours in a layout rectangle (the layout is drawn at 1.5 times its size
  // from (40, 60) of the back buffer).
  size_t Colours(const std::vector<uint32_t>& argb, float fX0, float fY0, float fX1, float fY1) const {
    std::vector<uint32_t> seen;
    for (uint32_t y = static_cast<uint32_t>(fY0 * 1.5f + 60); y < static_cast<uint32_t>(fY1 * 1.5f + 60); y += 2) {
      for (uint32_t x = static_cast<uint32_t>(fX0 * 1.5f + 40); x < static_cast<uint32_t>(fX1 * 1.5f + 40); x += 2) {
        // A shot that failed, or one smaller than the rectangle, counts only what it has.
        const size_t i = size_t{y} * m_dwShotWidth + x;
        if (x >= m_dwShotWidth || i >= argb.size()) continue;
        const uint32_t c = argb[i];
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        if (seen.size() > 64) return seen.size();
      }
    }
    return seen.size();
  }
  // Straight into a category, as if the top menu had closed on it.
  void SkipTopMenu(uint32_t dwMode) {
    R().m_TopMenu.m_dwState = CDicTopMenu::kIdle;
    R().m_TopMenu.m_Command.m_nState = 11;
    R().EnterMode(dwMode, false);
  }
  uint32_t m_dwShotWidth = 0;
};

TEST_F(DictionaryPictureTest, ThePersonPageIsNotFlat) {
  for (uint32_t c = 0; c < 41; ++c) GetGameData()->GetCharaRecord(c)->m_byUnlocked = 1;
  Init();
  SkipTopMenu(CDictionaryRoutine::kModePersons);
  ASSERT_NE(SettleUntil([&] { return Persons().m_dwState == CDicLinkBrowser::kBrowsing; }), 0u);
  const std::vector<uint32_t> persons = Shoot("dictionary_persons.png");
  ASSERT_FALSE(persons.empty());
  EXPECT_GT(Colours(persons, 146, 216, 480, 600), 8u) << "the name list";
  EXPECT_GT(Colours(persons, 544, 199, 1176, 587), 8u) << "the person panel";
}

TEST_F(DictionaryPictureTest, ThePicturePageIsNotFlat) {
  Init();
  SkipTopMenu(CDictionaryRoutine::kModePictures);
  ASSERT_NE(SettleUntil([&] { return R().m_PicturePage.m_dwState == CDicLinkBrowser::kBrowsing; }), 0u);
  const std::vector<uint32_t> pictures = Shoot("dictionary_pictures.png");
  ASSERT_FALSE(pictures.empty());
  EXPECT_GT(Colours(pictures, 544, 164, 1176, 608), 8u) << "the picture-entry panel";
}

TEST_F(DictionaryPictureTest, TheChapterSelectorAndAChroniclePageAreNotFlat) {
  Init();
  SkipTopMenu(CDictionaryRoutine::kModeChapters);
  ASSERT_NE(SettleUntil([&] { return R().m_ChapterPage.m_dwState == CDicChapterPage::kChoosing; }), 0u);
  const std::vector<uint32_t> chapters = Shoot("dictionary_chapters.png");
  ASSERT_FALSE(chapters.empty());
  EXPECT_GT(Colours(chapters, 324, 216, 956, 600), 8u) << "the chapter selector";
  Press(kKeyReturn);
  ASSERT_NE(SettleUntil([&] { return R().m_ChapterPage.m_dwState == CDicChapterPage::kReading; }), 0u);
  const std::vector<uint32_t> page = Shoot("dictionary_chronicle.png");
  ASSERT_FALSE(page.empty());
  EXPECT_GT(Colours(page, 150, 149, 1134, 600), 8u) << "the chronicle page";
}

TEST_F(DictionaryPictureTest, TheSetListIsNotFlat) {
  Init();
  SkipTopMenu(CDictionaryRoutine::kModeSets);
  ASSERT_NE(SettleUntil([&] { return R().m_SetPage.m_dwState == CDicSetPage::kBrowsing; }), 0u);
  const std::vector<uint32_t> sets = Shoot("dictionary_sets.png");
  ASSERT_FALSE(sets.empty());
  EXPECT_GT(Colours(sets, 108, 244, 1172, 596), 8u) << "the set rows";
}

}  // namespace

// The options screen driven frame by frame: the top menu's items and cursor, pages
// opened and backed out of, player 2's decide, the staff roll run in place, leaving
// the screen, settings kept in the game data without a save file, and a pack that
// cannot be had.
#include "screens/options/option_routine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/game_heap.h"
#include "app/routine.h"
#include "platform/os.h"
#include "platform/shell.h"
#include "screens/title/staff_routine.h"
#include "tests/screens/options/option_fixture.h"
#include "ui/draw/screen_fader.h"

namespace option_test {
namespace {

using OptionRoutineTest = OptionTest;

// Both cases run on one screen: the first starts it, the second sends the running screen back to
// its top menu, so a changed completion flag must show without a new Init.
TEST_F(OptionRoutineTest, TheTopMenuHasFiveItemsOrSixWithTheStaffRollAndItsCursorWraps) {
  struct Case {
    const char* pszName;
    bool bStoryCompleted;
    int32_t iCount;
  };
  for (const Case& c : {Case{"no story completed", false, 5}, Case{"one story completed", true, 6}}) {
    SCOPED_TRACE(c.pszName);
    *GetGameData() = CGameData();
    // Cleared by hand so that the first case holds whatever a new CGameData puts in these flags.
    for (S_CAMPAIGN_RECORD& record : GetGameData()->m_aCampaignRecord) record.m_byCompleted = 0;
    // One completed record is enough; which one does not matter, as the staff roll tests set 3 and
    // 0 instead.
    if (c.bStoryCompleted) GetGameData()->m_aCampaignRecord[11].m_byCompleted = 1;
    COptTopMenu& menu = m_Routine.m_TopMenu;
    // On the first pass Init has not run yet. On the second the screen is live, and the item list
    // has to be built again from the game data just replaced.
    if (m_Routine.m_iPageState == kOptPageNone) {
      StartScreen();
    } else {
      m_Routine.ReturnToTopMenu(0);
      ASSERT_TRUE(RunUntil([&] { return TopMenuActive(); }));
    }
    ASSERT_EQ(menu.m_iItemCount, c.iCount);
    ASSERT_EQ(m_Routine.m_Command.GetItemCount(), c.iCount);
    EXPECT_EQ(menu.m_aiItem[c.iCount - 1], c.bStoryCompleted ? kOptRowStaffRoll : kOptRowDisplay);
    EXPECT_EQ(m_Routine.m_Command.m_anCursor[0], 0);
    TakeSounds();
    // Cursor moves are read from the repeat bits, the second argument; decide and back go in the
    // pressed bits, the first.
    Frame(0, kUp);
    EXPECT_EQ(menu.m_iCursor, c.iCount - 1) << "up from the first item wraps to the last";
    EXPECT_EQ(m_Routine.m_Command.m_anCursor[0], c.iCount - 1);
    Frame(0, kDown);
    EXPECT_EQ(menu.m_iCursor, 0) << "down from the last wraps to the first";
    // A wrapping move sounds like any other: one sound 1 for each of the two moves.
    EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{1, 1}));
  }
}

TEST_F(OptionRoutineTest, BackingOutOfAPageReturnsToTheTopMenuWithTheCursorOnItsItem) {
  StartScreen();
  // Each pass starts with the cursor where the last one left it, so OpenPage also has to reach
  // items above the current one.
  for (int32_t iItem : {kOptRowSound, kOptRowSave, kOptRowGame, kOptRowKeyConfig}) {
    SCOPED_TRACE(iItem);
    OpenPage(iItem);
    EXPECT_EQ(m_Routine.m_iPageState, iItem);
    EXPECT_EQ(CScreenFader::GetInstance().m_dwFadeCounter, 0u) << "changing pages does not fade the screen";
    Frame(kBack);
    // The exact match needs the sounds of opening the page to be gone already; only the back sound
    // 3 may remain.
    EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{3}));
    ASSERT_TRUE(RunUntil([&] { return TopMenuActive(); }));
    EXPECT_EQ(m_Routine.m_TopMenu.m_iCursor, iItem);
    EXPECT_EQ(m_Routine.m_Command.m_anCursor[0], iItem);
  }
}

TEST_F(OptionRoutineTest, PlayerTwoOpensOnlyTheKeyConfigurationItem) {
  StartScreen();
  // The third argument is player 2's pressed bits. The cursor still stands on item 0, the game
  // settings.
  Frame(0, 0, kDecide);
  EXPECT_EQ(m_Routine.m_TopMenu.m_iState, COptTopMenu::kActive) << "player 2 on game settings: nothing";
  EXPECT_TRUE(TakeSounds().empty());
  Frame(0, kDown);
  // Drops the move's sound, so that the check below sees the decide sound 2 alone.
  TakeSounds();
  Frame(0, 0, kDecide);
  EXPECT_EQ(m_Routine.m_TopMenu.m_iState, COptTopMenu::kClosing);
  EXPECT_EQ(m_Routine.m_TopMenu.m_iChosenPage, kOptPageKeyConfig);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{2}));
}

TEST_F(OptionRoutineTest, AfterTheStaffRollTheMenuIsActiveWithTheCursorKept) {
  // Set before the screen starts, so that the menu is built with six items and one step up from
  // item 0 lands on item 5, the staff roll.
  GetGameData()->m_aCampaignRecord[3].m_byCompleted = 1;
  StartScreen();
  Frame(0, kUp);
  ASSERT_EQ(m_Routine.m_TopMenu.m_aiItem[m_Routine.m_TopMenu.m_iCursor], kOptRowStaffRoll);
  // Measured before the decide, so the roll's block is not yet taken and an equal count afterwards
  // shows that it was returned.
  const uint32_t dwFree = HeapFreeBytes();
  // The archive holds no staff-roll pack: the roll ends at once (its result 1) and the
  // block it ran in goes back to the heap.
  Frame(kDecide);
  EXPECT_EQ(m_Routine.m_TopMenu.m_iState, COptTopMenu::kStaffRoll);
  EXPECT_EQ(CScreenFader::GetInstance().m_nFadeDirection, 1);
  ASSERT_TRUE(RunUntil([&] { return m_Routine.m_TopMenu.m_iState == COptTopMenu::kAfterStaffRoll; }));
  EXPECT_EQ(HeapFreeBytes(), dwFree);
  EXPECT_EQ(GetCurrentRoutine(), nullptr) << "the roll is not the factory's routine";
  EXPECT_EQ(CScreenFader::GetInstance().m_nFadeDirection, 0) << "the menu fades in again";
  ASSERT_TRUE(RunUntil([&] { return TopMenuActive(); }));
  EXPECT_EQ(m_Routine.m_TopMenu.m_iCursor, 5);
  EXPECT_EQ(m_Routine.m_Command.m_anCursor[0], 5);
}

TEST_F(OptionRoutineTest, AStaffRollBlockTheHeapRefusesSkipsTheRollButNotTheFades) {
  GetGameData()->m_aCampaignRecord[0].m_byCompleted = 1;
  StartScreen();
  Frame(0, kUp);
  Frame(kDecide);
  // The heap is filled only now, with the fade-out begun, so the refusal meets the roll's own
  // allocation and not the decide.
  ASSERT_EQ(m_Routine.m_TopMenu.m_iState, COptTopMenu::kStaffRoll);
  // The heap filled up to below the roll's size.
  std::vector<void*> apBlocks;
  // Each size from 32 MiB down to 64 bytes is taken until refused, then halved; what stays free
  // cannot hold even a 64-byte block.
  for (size_t nSize = size_t{32} << 20; nSize >= 64; nSize /= 2) {
    while (void* pBlock = GameHeapAlloc(16, nSize)) apBlocks.push_back(pBlock);
  }
  // Without this check the test could pass with the roll's block granted.
  ASSERT_EQ(GameHeapAlloc(16, sizeof(CStaffRoutine)), nullptr);
  ASSERT_TRUE(RunUntil([&] { return m_Routine.m_TopMenu.m_iState == COptTopMenu::kAfterStaffRoll; }));
  EXPECT_EQ(CScreenFader::GetInstance().m_nFadeDirection, 0) << "the fade in follows as always";
  // The heap gets its blocks back before the menu runs on to its active state.
  for (void* pBlock : apBlocks) GetGameHeap().Free(pBlock);
  ASSERT_TRUE(RunUntil([&] { return TopMenuActive(); }));
}

TEST_F(OptionRoutineTest, BackOnTheTopMenuEndsTheScreenWithResultZero) {
  StartScreen();
  Frame(kBack);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{3}));
  EXPECT_EQ(m_Routine.m_TopMenu.m_iChosenPage, kOptPageNone);
  const CScreenFader& fader = CScreenFader::GetInstance();
  EXPECT_EQ(fader.m_nFadeDirection, 1);
  EXPECT_EQ(fader.m_dwFadeTotal, 15u);
  // Starts at 1 because the frame that pressed back already counts towards the fade.
  uint32_t dwFrames = 1;
  // The limit of 100 frames turns a screen that never finishes into a failed assertion instead of
  // a hang.
  while (!m_Routine.m_byFinished && dwFrames < 100) {
    Frame();
    ++dwFrames;
  }
  EXPECT_GE(dwFrames, 15u) << "the screen ends only after its fade-out";
  ASSERT_TRUE(m_Routine.IsFinished());
  EXPECT_EQ(m_Routine.m_iResult, 0);
  EXPECT_EQ(m_Routine.m_Command.m_nState, 11) << "the header closed with the rows";
  // Forces the double to be playing, so that Release has a stream to stop whatever happened
  // before.
  m_Music.m_bPlaying = true;
  m_Routine.Release();
  // The list holds every stop since the start, so a single 0 also shows that the fade-out itself
  // stopped nothing.
  EXPECT_EQ(m_Music.m_adwStopFades, (std::vector<uint32_t>{0})) << "leaving stops the music at once";
  EXPECT_EQ(GetOptionPack(), nullptr);
}

TEST_F(OptionRoutineTest, ChangedSettingsStayInTheGameDataAndNoSaveFileIsWritten) {
  // Points the documents folder at the test's own folder, so that a save file written by mistake
  // would appear where the last check looks.
  plat::SetDocumentsFolderOverride(Folder().c_str());
  StartScreen();
  OpenPage(kOptRowGame);
  Frame(0, kRight);  // minimap 0 -> 1
  Frame(0, kDown);
  Frame(0, kRight);  // subtitles off
  // Back alone leaves the page; the changes need no decide to be kept.
  Frame(kBack);
  ASSERT_TRUE(RunUntil([&] { return TopMenuActive(); }));
  OpenPage(kOptRowSound);
  Frame(0, kLeft);  // music volume 15 -> 14
  Frame(kBack);
  ASSERT_TRUE(RunUntil([&] { return TopMenuActive(); }));
  Frame(kBack);
  ASSERT_TRUE(RunUntil([&] { return m_Routine.IsFinished(); }));
  m_Routine.Release();
  // Read after Release, so the values can only come from the game data and not from the screen.
  const S_GAME_SETTINGS& s = GetGameData()->m_Settings;
  EXPECT_EQ(s.m_iMinimap, 1);
  EXPECT_EQ(s.m_iSubtitlesOff, 1);
  EXPECT_EQ(s.m_iMusicVolume, 14);
  std::error_code ec;
  EXPECT_FALSE(std::filesystem::exists(Folder() / "VARNEK", ec)) << "leaving the screen writes nothing";
  // The override is global state and would otherwise reach the tests that run later.
  plat::SetDocumentsFolderOverride(nullptr);
}

TEST_F(OptionRoutineTest, APackThatCannotBeHadEndsTheScreenAtOnceWithResultZero) {
  // Writes the archive again without the option pack, keeping the 2D world.
  WriteData(false);
  // Init is called directly because StartScreen waits for a top menu that never opens here.
  m_Routine.Init(nullptr);
  EXPECT_EQ(m_Routine.m_iPageState, kOptPageNone);
  // One frame is enough to finish: there is no menu to close and no fade to wait for.
  Frame();
  EXPECT_TRUE(m_Routine.IsFinished());
  EXPECT_EQ(m_Routine.m_iResult, 0);
  m_Routine.Release();
}

}  // namespace
}  // namespace option_test

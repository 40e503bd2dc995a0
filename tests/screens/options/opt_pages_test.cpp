// The game settings page (steps with wrap, defaults, stored at once) and the save page
// without the worker: the question asked with or without a save file, declining with
// no or back, and the cursor between its two rows.
#include "screens/options/opt_pages.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "battle/tables/battle_texts.h"
#include "platform/shell.h"
#include "tests/screens/options/option_fixture.h"

namespace option_test {
namespace {

using OptGamePageTest = OptionTest;

// The minimap has three values (0 to 2), subtitles and frame skip have two each, and the last two
// are "off" flags, so 0 means on. The test reads the game data right after each step, without
// leaving the page.
TEST_F(OptGamePageTest, StepsWrapAreStoredAtOnceAndDefaultsTurnEverythingOn) {
  GetGameData()->m_Settings.m_iMinimap = 7;  // out of range: shown as 2
  // Frame skip starts switched off, so the first right on its row wraps 1 to 0 and the second
  // gives 1 again. The defaults row then has a value to reset.
  GetGameData()->m_Settings.m_iFrameSkipOff = 1;
  StartScreen();
  OpenPage(kOptRowGame);
  COptGamePage& page = m_Routine.m_GamePage;
  EXPECT_EQ(page.m_iMinimap, 2);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 38u);
  Frame(0, kRight);
  EXPECT_EQ(GetGameData()->m_Settings.m_iMinimap, 0) << "2 wraps to 0";
  Frame(0, kLeft);
  EXPECT_EQ(GetGameData()->m_Settings.m_iMinimap, 2) << "0 wraps to 2";
  EXPECT_EQ(m_Routine.m_Command.m_aiGame[COptCommand::kGameMinimap], 2);
  Frame(0, kDown);
  Frame(0, kLeft);
  EXPECT_EQ(GetGameData()->m_Settings.m_iSubtitlesOff, 1);
  Frame(0, kDown);
  Frame(0, kRight);
  EXPECT_EQ(GetGameData()->m_Settings.m_iFrameSkipOff, 0);
  Frame(0, kRight);
  EXPECT_EQ(GetGameData()->m_Settings.m_iFrameSkipOff, 1);
  // One step sound for each of the seven inputs so far: right, left, down, left, down, right,
  // right. A wrap sounds like an ordinary step.
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 1}));
  Frame(0, kDown);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 4u) << "the defaults row's guide";
  // The single sound taken after this frame belongs to the down that reached the defaults row, so
  // this right added none.
  Frame(0, kRight);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{1})) << "left and right do nothing on the defaults row";
  Frame(kDecide);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{2}));
  const S_GAME_SETTINGS& s = GetGameData()->m_Settings;
  EXPECT_EQ(s.m_iMinimap, 0);
  EXPECT_EQ(s.m_iSubtitlesOff, 0);
  EXPECT_EQ(s.m_iFrameSkipOff, 0);
  for (int32_t v : m_Routine.m_Command.m_aiGame) EXPECT_EQ(v, 0);
  Frame(0, kDown);
  EXPECT_EQ(page.m_iCursor, 0) << "down from the defaults row wraps";
}

// Adds the documents folder to the option fixture, so that save paths lie inside the test's own
// folder.
class OptSavePageTest : public OptionTest {
 protected:
  void SetUp() override {
    OptionTest::SetUp();
    plat::SetDocumentsFolderOverride(Folder().c_str());
  }
  void TearDown() override {
    // The override is process-wide and would otherwise still point at this test's folder in later
    // tests.
    plat::SetDocumentsFolderOverride(nullptr);
    OptionTest::TearDown();
  }
  COptSavePage& Page() { return m_Routine.m_SavePage; }
  CMessageBox* Box() { return GetMessageBox(); }
  // Frames until the box asks (shown, waiting for an answer).
  bool RunUntilAsked() {
    return RunUntil([&] { return Box()->m_nState == 2 && Box()->m_nAnswer == CMessageBox::kWaiting; });
  }
  bool RunUntilMessage() {
    // A report waits for a confirmation (m_nConfirmWait), while a question waits for a yes or no
    // (m_nAnswer), so the two helpers cannot mistake one for the other.
    return RunUntil([&] { return Box()->m_nState == 2 && Box()->m_nConfirmWait == CMessageBox::kConfirmWaiting; });
  }
};

// All four cases run on one open page, so each must bring the page and the box back to rest before
// the next one moves the cursor.
TEST_F(OptSavePageTest, DecliningWithNoOrBackReportsItAndWritesNothing) {
  struct Case {
    const char* pszName;
    int32_t iOperation;
    bool bBack;
    uint32_t dwQuestion, dwReport;
  };
  const Case kCases[] = {
      {"save, no", COptSavePage::kSave, false, 48, 49},
      {"save, back", COptSavePage::kSave, true, 48, 49},
      {"load, no", COptSavePage::kLoad, false, 52, 53},
      {"load, back", COptSavePage::kLoad, true, 52, 53},
  };
  GetGameData()->m_Settings.m_iMusicVolume = 3;
  // Taken after the volume is set to 3, so the comparison at the end also notices settings that
  // fell back to their defaults.
  const CGameData before = *GetGameData();
  StartScreen();
  OpenPage(kOptRowSave);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszName);
    while (Page().m_iOperation != c.iOperation) Frame(0, kDown);
    TakeSounds();
    Frame(kDecide);
    ASSERT_TRUE(RunUntilAsked()) << "asked though no save file exists";
    EXPECT_EQ(Page().m_pszShownText, GetSystemMessageText(c.dwQuestion));
    EXPECT_EQ(Box()->m_nCursor, 0) << "yes preselected";
    if (c.bBack) {
      Frame(kBack);
    } else {
      Frame(0, kLeft);  // to no
      Frame(kDecide);
    }
    ASSERT_TRUE(RunUntilMessage());
    EXPECT_EQ(Page().m_pszShownText, GetSystemMessageText(c.dwReport));
    Frame(kDecide);
    // The page must take input again and the box must have reached state 11, or the next case's
    // cursor steps could go to a box still closing.
    ASSERT_TRUE(RunUntil([&] { return Page().m_iState == COptSavePage::kActive && Box()->m_nState == 11; }));
  }
  std::error_code ec;
  // This is the topmost folder of the save path, so its absence rules out the save file and
  // everything else below it. With the error code, exists reports a failure by returning false and
  // does not throw.
  EXPECT_FALSE(std::filesystem::exists(Folder() / "VARNEK", ec)) << "nothing written";
  EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), before.GetImage(), kGameDataImageSize), 0);
}

}  // namespace
}  // namespace option_test

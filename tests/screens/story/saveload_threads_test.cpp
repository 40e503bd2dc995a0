// The save screen through the real save-data worker: a save writes save.dat (through a
// temporary file) and both players' key maps, and the file reads back with the slot; a
// save file that cannot be written shows the failure notice and still ends with 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/input/key_map.h"
#include "app/save/save_data_worker.h"
#include "platform/shell.h"
#include "battle/tables/battle_texts.h"
#include "tests/screens/save_report_checks.h"
#include "tests/screens/story/saveload_fixture.h"

namespace saveload_test {
namespace {

namespace fs = std::filesystem;

class SaveLoadWorkerTest : public SaveLoadTest {
 protected:
  void SetUp() override {
    SaveLoadTest::SetUp();
    if (HasFatalFailure()) return;
    m_Documents = Folder() / "documents";
    fs::create_directories(m_Documents);
    plat::SetDocumentsFolderOverride(m_Documents.c_str());
    ASSERT_TRUE(GetSaveDataWorker()->Init());
    RegisterKeyMapFileRoutines();
    for (uint32_t m = 0; m < kKeyMapCount; ++m) ApplyDefaultKeyMap(m);
  }
  void TearDown() override {
    GetSaveDataWorker()->Release();
    SetKeyMapFileRoutines({});
    for (uint32_t m = 0; m < kKeyMapCount; ++m) GetKeyMap(m).Allocate(0);
    plat::SetDocumentsFolderOverride(nullptr);
    SaveLoadTest::TearDown();
  }
  fs::path SaveFolder() const { return m_Documents / "VARNEK" / "TORVALEN 6" / "Savedata"; }

  // Saves into the cursor's slot: decide, yes, and frames (the worker's write finished
  // between them) until the notice asks to be acknowledged.
  void SaveAtCursor() {
    ASSERT_TRUE(RunUntilList());
    Frame(kDecide);
    ASSERT_TRUE(RunUntilQuestion());
    Frame(kDecide);  // yes
    ASSERT_TRUE(RunUntil([&] {
      GetSaveDataWorker()->WaitUntilIdle();
      return Box()->m_nState == 2 && Box()->m_nConfirmWait == CMessageBox::kConfirmWaiting;
    }));
  }

  fs::path m_Documents;
};

TEST_F(SaveLoadWorkerTest, ASaveWritesTheFileAndKeyMapsAndReadsBackWithTheSlot) {
  GetGameData()->m_dwLastSlot = 2;
  S_SAVE_SLOT& block = GetGameFlow()->m_SaveBlock;
  block = S_SAVE_SLOT{};
  block.m_iCampaign = 6;
  block.m_iDifficulty = 2;
  block.m_iStep = 3;
  block.m_aStage[2].m_dwScore = 1234;
  Start(kSaveLoadModeSave);
  SaveAtCursor();
  EXPECT_EQ(m_Routine.m_dwNotice, 58u);
  ASSERT_TRUE(fs::exists(SaveFolder() / "save.dat"));
  EXPECT_FALSE(fs::exists(SaveFolder() / "save.tmp")) << "written through a temporary file renamed over it";
  for (uint32_t m = 0; m < 2; ++m) {
    EXPECT_TRUE(fs::exists(m_Documents / "VARNEK" / "TORVALEN 6" / kKeyMapFileNames[m])) << m;
  }

  // The game data may change once the worker has its copy; the file keeps what was saved.
  GetGameData()->m_aSaveSlot[2].m_iCampaign = 11;
  Frame(kDecide);
  ASSERT_TRUE(RunUntil([&] { return m_Routine.IsFinished(); }));
  EXPECT_EQ(m_Routine.m_iResult, 0);
  m_Routine.Release();

  CSaveDataWorker* pWorker = GetSaveDataWorker();
  ASSERT_TRUE(pWorker->Start(CSaveDataWorker::kCommandReadSave));
  pWorker->WaitUntilIdle();
  ASSERT_TRUE(pWorker->GetResult());
  CGameData loaded;
  ASSERT_TRUE(pWorker->CopyLoadedImageTo(&loaded));
  EXPECT_EQ(loaded.m_dwLastSlot, 2u);
  EXPECT_EQ(loaded.m_aSaveSlot[2].m_iCampaign, 6);
  EXPECT_EQ(loaded.m_aSaveSlot[2].m_iStep, 3);
  EXPECT_EQ(loaded.m_aSaveSlot[2].m_aStage[2].m_dwScore, 1234u);
  EXPECT_NE(loaded.m_aSaveSlot[2].m_iYear, 0) << "stamped with the time of the save";
}

TEST_F(SaveLoadWorkerTest, AFailedWriteShowsTheFailureNoticeAndStillEndsWithZero) {
  // A file where the save folder should be: the save file cannot be written.
  fs::create_directories(m_Documents / "VARNEK");
  std::ofstream(m_Documents / "VARNEK" / "TORVALEN 6") << "not a folder";
  GetGameFlow()->m_SaveBlock.m_iCampaign = 4;
  Start(kSaveLoadModeSave);
  SaveAtCursor();
  EXPECT_EQ(m_Routine.m_dwNotice, 59u);
  EXPECT_EQ(GetGameData()->m_aSaveSlot[0].m_iCampaign, 4) << "the slot in the game data is filled";
  Frame(kDecide);
  ASSERT_TRUE(RunUntil([&] { return m_Routine.IsFinished(); }));
  EXPECT_EQ(m_Routine.m_iResult, 0);
  m_Routine.Release();
}

// A disk with room for the save file but not the key maps: the notice says the game
// was saved and, under it, that the key settings were not; with room for all, the
// notice alone.
TEST_F(SaveLoadWorkerTest, KeyMapsLostToAFullDiskAreToldUnderTheSavedNotice) {
  for (const int64_t nRoom : save_report_test::kDisks) {
    SCOPED_TRACE(nRoom);
    GetGameFlow()->m_SaveBlock.m_iCampaign = 4;
    {
      save_report_test::CDiskRoom disk(nRoom);
      Start(kSaveLoadModeSave);
      SaveAtCursor();
    }
    EXPECT_EQ(m_Routine.m_dwNotice, 58u) << "the save file was written";
    EXPECT_EQ(save_report_test::LastBoxText(), save_report_test::ExpectedReport(GetSystemMessageText(58), nRoom));
    Frame(kDecide);
    ASSERT_TRUE(RunUntil([&] { return m_Routine.IsFinished(); }));
    m_Routine.Release();
  }
}

}  // namespace
}  // namespace saveload_test

// The result screen's save question and save through the real save-data worker: no
// file yet saves after one question, an existing file asks again and no (or cancel)
// writes nothing, a failed write reports it and the screen still ends with the results
// in memory, and the leave request waits for the save.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "app/core/system_utils.h"
#include "app/save/save_data_worker.h"
#include "platform/shell.h"
#include "battle/tables/battle_texts.h"
#include "tests/screens/result/result_fixture.h"
#include "tests/screens/save_report_checks.h"
#include "ui/widgets/widget_cycle.h"

namespace result_test {
namespace {

class ResultSaveTest : public ResultTest {
 protected:
  void SetUp() override {
    ResultTest::SetUp();
    if (HasFatalFailure()) return;
    plat::SetDocumentsFolderOverride(Folder().c_str());
    ASSERT_TRUE(GetSaveDataWorker()->Init());
  }
  void TearDown() override {
    GetSaveDataWorker()->Release();
    plat::SetDocumentsFolderOverride(nullptr);
    ResultTest::TearDown();
  }
  std::filesystem::path SaveFile() const { return Folder() / "VARNEK" / "TORVALEN 6" / "Savedata" / "save.dat"; }
  std::vector<char> SaveBytes() const {
    std::ifstream file(SaveFile(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), {});
  }
  // A free-mode battle of one player with a weapon won, played up to the save question.
  void PlayToQuestion() {
    SetUpPlayer(0, 0);
    GetGameFlow()->m_RewardsRecord.m_aWeapon[0].m_dwWeaponId = 70;
    Start();
    ASSERT_TRUE(RunUntil([&] {
      if (m_Routine.m_dwState < CResultRoutine::kStateSavePrompt && m_Routine.m_nSub >= 2) Step(kDecide);
      if (m_Routine.m_dwState == CResultRoutine::kStateWeapons && m_Routine.m_nSub == 3) Step(kDecide);
      return Asking();
    }, 2000));
  }
  bool Asking() const {
    const CMessageBox* pBox = GetMessageBox();
    return pBox->m_nState == kWidgetShown && pBox->m_nAnswer == CMessageBox::kWaiting;
  }
  bool Reporting() const {
    const CMessageBox* pBox = GetMessageBox();
    return pBox->m_nState == kWidgetShown && pBox->m_nConfirmWait == CMessageBox::kConfirmWaiting;
  }
  bool RunToReport() {
    return RunUntil([&] {
      GetSaveDataWorker()->WaitUntilIdle();
      return Reporting();
    });
  }
  // An answer: the box reads it in its own update, the screen takes it the frame after.
  void Answer(uint64_t qwPressed, uint64_t qwRepeat = 0) {
    Step(qwPressed, 0, qwRepeat);
    Step();
  }
  bool RunToEnd() { return RunUntil([&] { return m_Routine.IsFinished(); }, 200); }
};

TEST_F(ResultSaveTest, WithoutASaveFileOneYesSavesTheCommittedResults) {
  ASSERT_FALSE(SaveFileExists());
  PlayToQuestion();
  EXPECT_EQ(m_Routine.m_dwState, CResultRoutine::kStateSavePrompt);
  EXPECT_EQ(GetGameData()->m_aCharaRecord[0].m_weaponSlots[1].m_dwWeaponId, 70u) << "committed before the question";
  Answer(kDecide);  // yes
  EXPECT_EQ(m_Routine.m_dwState, CResultRoutine::kStateSave);
  ASSERT_TRUE(RunToReport());
  EXPECT_EQ(m_Routine.m_nSub, 3) << "saved";
  ASSERT_TRUE(std::filesystem::exists(SaveFile()));
  // The file reads back as the game data.
  CSaveDataWorker& worker = *GetSaveDataWorker();
  ASSERT_TRUE(worker.Start(CSaveDataWorker::kCommandReadSave));
  worker.WaitUntilIdle();
  ASSERT_TRUE(worker.GetResult());
  auto pRead = std::make_unique<CGameData>();
  ASSERT_TRUE(worker.CopyLoadedImageTo(pRead.get()));
  EXPECT_EQ(pRead->m_aCharaRecord[0].m_weaponSlots[1].m_dwWeaponId, 70u);
  EXPECT_EQ(std::memcmp(pRead->m_aCharaRecord, GetGameData()->m_aCharaRecord, sizeof(pRead->m_aCharaRecord)), 0);
  EXPECT_EQ(std::memcmp(pRead->m_aHorseRecord, GetGameData()->m_aHorseRecord, sizeof(pRead->m_aHorseRecord)), 0);
  Step(kDecide);  // the report acknowledged
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(m_Routine.m_iResult, 0);
}

TEST_F(ResultSaveTest, WithASaveFileNoOrCancelToTheSecondQuestionWritesNothing) {
  for (const uint64_t qwAnswer : {kRight, InputBit(2)}) {
    SCOPED_TRACE(qwAnswer == kRight ? "no" : "cancel");
    std::filesystem::create_directories(SaveFile().parent_path());
    { std::ofstream(SaveFile(), std::ios::binary) << "an older save"; }
    ASSERT_TRUE(SaveFileExists());
    PlayToQuestion();
    Answer(kDecide);  // yes to the first
    ASSERT_TRUE(RunUntil([&] { return Asking(); }));
    EXPECT_EQ(m_Routine.m_nSub, 1) << "the overwrite question";
    if (qwAnswer == kRight) {
      Step(0, 0, kRight);
      Answer(kDecide);
    } else {
      Answer(qwAnswer);
    }
    EXPECT_EQ(m_Routine.m_dwState, CResultRoutine::kStateClosing);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(SaveBytes(), (std::vector<char>{'a', 'n', ' ', 'o', 'l', 'd', 'e', 'r', ' ', 's', 'a', 'v', 'e'}));
    m_Routine.Release();
    m_Routine.m_dwState = CResultRoutine::kStateFinished;
  }
}

TEST_F(ResultSaveTest, CancelToTheFirstQuestionIsNo) {
  PlayToQuestion();
  Answer(InputBit(2));
  EXPECT_EQ(m_Routine.m_dwState, CResultRoutine::kStateClosing);
  ASSERT_TRUE(RunToEnd());
  EXPECT_FALSE(std::filesystem::exists(SaveFile()));
}

TEST_F(ResultSaveTest, AFailedWriteIsReportedAndTheScreenEndsWithTheResultsInMemory) {
  // The documents folder is a file: the save folder cannot be made.
  const std::filesystem::path blocker = Folder() / "blocker";
  { std::ofstream(blocker) << "x"; }
  plat::SetDocumentsFolderOverride(blocker.c_str());
  PlayToQuestion();
  Answer(kDecide);
  ASSERT_TRUE(RunToReport());
  EXPECT_EQ(m_Routine.m_nSub, 4) << "not saved";
  EXPECT_EQ(GetGameData()->m_aCharaRecord[0].m_weaponSlots[1].m_dwWeaponId, 70u);
  Step(kDecide);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(m_Routine.m_iResult, 0);
}

TEST_F(ResultSaveTest, TheLeaveRequestWaitsUntilTheSaveIsReported) {
  PlayToQuestion();
  Answer(kDecide);
  ASSERT_EQ(m_Routine.m_dwState, CResultRoutine::kStateSave);
  Step();  // the save's first step
  EXPECT_EQ(m_Routine.m_byLeaveAllowed, 0);
  m_Host.m_bQuit = true;
  EXPECT_FALSE(m_Routine.IsFinished());
  ASSERT_TRUE(RunToReport());
  EXPECT_FALSE(m_Routine.IsFinished());
  Step(kDecide);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(m_Routine.m_iResult, 2);
  EXPECT_TRUE(std::filesystem::exists(SaveFile()));
}

// A disk with room for the save file but not the key maps: the report says the results
// were saved and, under it, that the key settings were not; with room for all, the
// report alone.
TEST_F(ResultSaveTest, KeyMapsLostToAFullDiskAreToldUnderTheSavedReport) {
  const save_report_test::CKeyMapFiles keyMaps;
  for (const int64_t nRoom : save_report_test::kDisks) {
    SCOPED_TRACE(nRoom);
    PlayToQuestion();
    {
      save_report_test::CDiskRoom disk(nRoom);
      Answer(kDecide);  // yes
      ASSERT_TRUE(RunToReport());
    }
    EXPECT_EQ(m_Routine.m_nSub, 3) << "the save file was written";
    EXPECT_EQ(save_report_test::LastBoxText(), save_report_test::ExpectedReport(GetSystemMessageText(58), nRoom));
    Step(kDecide);
    ASSERT_TRUE(RunToEnd());
    m_Routine.Release();
    m_Routine.m_dwState = CResultRoutine::kStateFinished;
    std::filesystem::remove(SaveFile());
  }
}

}  // namespace
}  // namespace result_test

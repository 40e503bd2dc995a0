// The start-up screen reads the save file on the save-data worker's thread, and keeps a
// copy of a damaged one on it.
#include "screens/sys_util_routine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/game_flow.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "app/core/system_utils.h"
#include "battle/save/battle_snapshot.h"
#include "platform/disk_space.h"
#include "platform/headless/headless_script.h"
#include "platform/message_box.h"
#include "platform/shell.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tests/platform/test_temp_folder.h"

namespace {

namespace fs = std::filesystem;

class SysUtilRoutineTest : public zeb2::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    plat::SetDocumentsFolderOverride(m_docs.Path().c_str());
    ASSERT_TRUE(GetSaveDataWorker()->Init());
    plat::ClearMessageBoxRecords();
    m_Before = std::make_unique<CGameData>(*GetGameData());
  }
  void TearDown() override {
    GetSaveDataWorker()->Release();
    *GetGameData() = CGameData();
    SetSaveFileUnusable(false);
    plat::ClearMessageBoxRecords();
    GetApplication()->m_bQuit = false;
    plat::SetDocumentsFolderOverride(nullptr);
    DeviceTest::TearDown();
  }

  // Writes a save file holding a copy of the current game data with one setting changed.
  void WriteSaveWithBrightness(int32_t iBrightness) {
    auto saved = std::make_unique<CGameData>(*GetGameData());
    saved->m_Settings.m_iBrightness = iBrightness;
    ASSERT_EQ(WriteSaveFile(saved->GetImage()), 0u);
  }

  int CountPresents() const { return static_cast<int>(Calls(plat::GfxCall::Present).size()); }

  fs::path SaveFolder() const { return fs::path(m_docs.Path()) / "VARNEK" / "TORVALEN 6" / "Savedata"; }
  void WriteSave(const std::string& sBytes) {
    fs::create_directories(SaveFolder());
    std::ofstream(SaveFolder() / "save.dat", std::ios::binary)
        .write(sBytes.data(), static_cast<std::streamsize>(sBytes.size()));
  }
  std::string ReadSaveFolderFile(const std::string& sName) const {
    return m_docs.ReadFile("VARNEK/TORVALEN 6/Savedata/" + sName);
  }
  // Runs a new screen to its end.
  const CSysUtilRoutine& RunRoutine() {
    // Held in place: a routine's delete gives its block back to the block heap.
    m_pRoutine.emplace();
    m_pRoutine->Init(nullptr);
    EXPECT_EQ(m_pRoutine->Run(), 0);
    return *m_pRoutine;
  }
  // The text of the one message box shown since the last call (UTF-8).
  static std::string TakeBoxText() {
    const std::vector<plat::SMessageBoxRecord> boxes = plat::GetMessageBoxRecords();
    plat::ClearMessageBoxRecords();
    EXPECT_EQ(boxes.size(), 1u);
    if (boxes.empty()) return "";
    EXPECT_EQ(boxes[0].uType, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return boxes[0].text;
  }
  static S_DEVICE_FACTS MakeFacts() {
    S_DEVICE_FACTS facts;
    facts.m_bCapsValid = facts.m_bDeviceExists = facts.m_bDirect3DExists = true;
    facts.m_dwPixelShaderMajor = 3;
    return facts;
  }

  plat_test::CTempFolder m_docs;
  std::unique_ptr<CGameData> m_Before;
  std::optional<CSysUtilRoutine> m_pRoutine;
};

TEST_F(SysUtilRoutineTest, TakesAnExistingSaveFileAndEndsWithResult0) {
  WriteSaveWithBrightness(9);
  ASSERT_NE(GetGameData()->m_Settings.m_iBrightness, 9);
  CSysUtilRoutine routine;
  routine.Init(nullptr);
  EXPECT_EQ(routine.Run(), 0);
  EXPECT_TRUE(routine.m_bSaveRead);
  EXPECT_EQ(GetGameData()->m_Settings.m_iBrightness, 9);
  // Steps 0, 1 and 2 and the step that sees the worker idle each present a frame,
  // and the step that sets the result one more.
  EXPECT_GE(routine.m_dwFramesPresented, 5u);
  EXPECT_EQ(CountPresents(), static_cast<int>(routine.m_dwFramesPresented));
}

// A first run: no save file, nothing said, nothing copied, the game data as it was.
TEST_F(SysUtilRoutineTest, WithoutASaveFileNothingIsTakenOrSaid) {
  CSysUtilRoutine routine;
  routine.Init(nullptr);
  EXPECT_EQ(routine.Run(), 0);
  EXPECT_FALSE(routine.m_bSaveRead);
  EXPECT_FALSE(routine.m_Check.m_bDamaged);
  EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), m_Before->GetImage(), kGameDataImageSize), 0);
  EXPECT_TRUE(plat::GetMessageBoxRecords().empty());
  EXPECT_FALSE(fs::exists(SaveFolder()));
  EXPECT_GE(routine.m_dwFramesPresented, 4u) << "the screen always presents at least four frames";
}

// A save file of another size (empty, cut short, one byte long) gives nothing: the game
// data keeps its defaults and the first-run defaults run as without a file, but its
// bytes are kept beside it, and the player is told.
TEST_F(SysUtilRoutineTest, ASaveFileOfAnotherSizeIsCopiedAsideAndThePlayerTold) {
  const struct {
    const char* pszCase;
    std::string sFile;
  } kCases[] = {{"empty", ""},
                {"cut short", std::string(1000, '\x07')},
                {"one byte long", std::string(kGameDataImageSize + 1, '\x01')}};
  int nCopy = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszCase);
    WriteSave(c.sFile);
    const CSysUtilRoutine& routine = RunRoutine();
    EXPECT_FALSE(routine.m_bSaveRead);
    EXPECT_TRUE(routine.m_Check.m_bDamaged);
    EXPECT_EQ(routine.m_Check.m_Finding.eFound, ESaveFileFound::kWrongSize);
    EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), m_Before->GetImage(), kGameDataImageSize), 0);
    const std::string sCopy = "save.dat.damaged-" + std::to_string(++nCopy);
    EXPECT_EQ(ReadSaveFolderFile(sCopy), c.sFile) << "the copy holds the file's bytes";
    EXPECT_EQ(ReadSaveFolderFile("save.dat"), c.sFile) << "the file stays until the next save";
    EXPECT_EQ(TakeBoxText(), "Файл данных игры повреждён и не прочитан: игра начинается с начальными данными.\n"
                             "Копия исходного файла: " +
                                 (SaveFolder() / sCopy).string());
    CGameData firstRun;
    EXPECT_TRUE(firstRun.ApplyFirstRunDefaults(MakeFacts())) << "nothing of the file was taken";
  }
}

// A played game's save with one value out of its range: taken with that value at its
// default and every other value as the file holds it; the file's bytes kept beside it
// once for each content (a second start-up with the same file names the same copy, a
// changed file gets the next free name), and the player told what was reset.
TEST_F(SysUtilRoutineTest, AValueOutOfRangeIsResetTheRestTakenAndTheFileCopiedOnce) {
  auto pPlayed = std::make_unique<CGameData>();
  pPlayed->m_Settings.m_iMusicVolume = 3;
  pPlayed->m_Settings.m_iResolution = 1;
  pPlayed->m_Settings.m_iViewDistance = 3;  // counts as 2: read as it is
  pPlayed->m_aCharaRecord[3].m_dwExperience = 44000;
  pPlayed->m_aCharaRecord[3].UpdateLevel();
  pPlayed->m_aCharaRecord[3].m_byUnlocked = 1;
  pPlayed->m_aSaveSlot[2].m_iCampaign = 3;
  pPlayed->m_aSaveSlot[2].m_iStep = 4;
  pPlayed->m_aSaveSlot[2].m_iDifficulty = 1;
  pPlayed->m_dwLastSlot = 2;
  ASSERT_EQ(pPlayed->m_aCharaRecord[3].m_dwLevel, 30u);
  auto pFile = std::make_unique<CGameData>(*pPlayed);
  pFile->m_Settings.m_iBrightness = 40;
  pFile->m_aHorseRecord[1].m_iModel = 7;
  const std::string sFile(reinterpret_cast<const char*>(pFile->GetImage()), kGameDataImageSize);
  WriteSave(sFile);
  const std::string sText =
      "Файл данных игры повреждён.\nСброшены повреждённые значения: настройки, лошади.\n"
      "Остальные данные сохранены.\nКопия исходного файла: ";

  for (int nRun = 1; nRun <= 2; ++nRun) {
    SCOPED_TRACE(nRun);
    *GetGameData() = CGameData();
    const CSysUtilRoutine& routine = RunRoutine();
    EXPECT_TRUE(routine.m_bSaveRead);
    EXPECT_TRUE(routine.m_Check.m_bDamaged);
    EXPECT_EQ(routine.m_Check.m_RepairLog.GetCount(), 2u);
    auto pExpected = std::make_unique<CGameData>(*pPlayed);
    pExpected->m_aHorseRecord[1].m_iModel = S_HORSE_RECORD{}.m_iModel;
    EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), pExpected->GetImage(), kGameDataImageSize), 0);
    EXPECT_EQ(TakeBoxText(), sText + (SaveFolder() / "save.dat.damaged-1").string());
    EXPECT_EQ(ReadSaveFolderFile("save.dat.damaged-1"), sFile);
    EXPECT_FALSE(fs::exists(SaveFolder() / "save.dat.damaged-2")) << "one copy for one content";
  }
  EXPECT_EQ(ReadSaveFolderFile("save.dat"), sFile);
  CGameData firstRun;
  EXPECT_FALSE(firstRun.ApplyFirstRunDefaults(MakeFacts())) << "the file's own settings were taken";

  // The same damage in a file that differs elsewhere is another content: a second copy,
  // the first one left as it was.
  pFile->m_Settings.m_iMusicVolume = 4;
  const std::string sChanged(reinterpret_cast<const char*>(pFile->GetImage()), kGameDataImageSize);
  WriteSave(sChanged);
  RunRoutine();
  EXPECT_EQ(TakeBoxText(), sText + (SaveFolder() / "save.dat.damaged-2").string());
  EXPECT_EQ(ReadSaveFolderFile("save.dat.damaged-2"), sChanged);
  EXPECT_EQ(ReadSaveFolderFile("save.dat.damaged-1"), sFile) << "an earlier copy is never written over";
}

// Random bytes of the right size (a fixed seed): every value the game would use as an
// index is in range afterwards, the interim save its owners cannot resume from is
// dropped, so the title offers no battle and the demos draw from tables in range; the
// file is copied and the player told.
TEST_F(SysUtilRoutineTest, ARandomFileComesOutInRangeWithoutItsInterimBattle) {
  RegisterGameFlowInterimSave();
  ASSERT_TRUE(RegisterBattleSnapshotHooks());
  std::mt19937 random(20240606u);
  std::string sRandom(kGameDataImageSize, '\0');
  for (char& c : sRandom) c = static_cast<char>(random());
  ASSERT_NE(sRandom[11456 + 200776], 0) << "the file's interim save says it is valid";
  WriteSave(sRandom);
  const CSysUtilRoutine& routine = RunRoutine();
  EXPECT_TRUE(routine.m_bSaveRead);
  EXPECT_TRUE(routine.m_Check.m_RepairLog.WasDropped(ESavePart::kInterimSave));
  CGameData* pData = GetGameData();
  EXPECT_FALSE(pData->m_InterimSave.IsValid());
  EXPECT_EQ(pData->FindValueOutOfRange().pszValue, nullptr);
  uint8_t abyRows[kDemoRowCount];
  S_DEMO_DECK deck{abyRows, kDemoRowCount, 0, 0};
  for (uint32_t i = 0; i < 2 * kDemoRowCount; ++i) {
    uint32_t dwScenario = 99, dwChara1 = 99, dwChara2 = 99;
    PickDemoBattle(&deck, *pData, &dwScenario, &dwChara1, &dwChara2);
    EXPECT_LT(dwScenario, kScenarioCount);
    EXPECT_LT(dwChara1, kCharaCount);
    EXPECT_LT(dwChara2, kCharaCount);
  }
  EXPECT_EQ(ReadSaveFolderFile("save.dat.damaged-1"), sRandom);
  EXPECT_EQ(TakeBoxText(),
            "Файл данных игры повреждён.\nСброшены повреждённые значения: настройки, ячейки сохранения, персонажи, "
            "лошади, таблица рекордов, номер последней ячейки.\nПромежуточное сохранение битвы удалено.\n"
            "Остальные данные сохранены.\nКопия исходного файла: " +
                (SaveFolder() / "save.dat.damaged-1").string());
  for (uint32_t dwPart = 0; dwPart < kInterimSavePartCount; ++dwPart) RegisterInterimSaveHooks(dwPart, {});
}

// A copy that cannot be written (a full disk): the player is told that the next save
// will write over the file, and so is stderr.
TEST_F(SysUtilRoutineTest, ACopyThatCannotBeMadeIsToldToo) {
  auto pFile = std::make_unique<CGameData>();
  pFile->m_Settings.m_iMinimap = 9;
  WriteSave(std::string(reinterpret_cast<const char*>(pFile->GetImage()), kGameDataImageSize));
  plat::SetDiskFreeBytes(100);
  testing::internal::CaptureStderr();
  const CSysUtilRoutine& routine = RunRoutine();
  const std::string sErr = testing::internal::GetCapturedStderr();
  plat::SetDiskFreeBytes(-1);
  EXPECT_TRUE(routine.m_bSaveRead);
  EXPECT_EQ(GetGameData()->m_Settings.m_iMinimap, 0);
  EXPECT_FALSE(fs::exists(SaveFolder() / "save.dat.damaged-1"));
  EXPECT_EQ(TakeBoxText(),
            "Файл данных игры повреждён.\nСброшены повреждённые значения: настройки.\nОстальные данные сохранены.\n"
            "Не удалось сохранить копию исходного файла: при следующем сохранении он будет перезаписан.");
  EXPECT_NE(sErr.find("save file: damaged; no copy of it could be made"), std::string::npos) << sErr;
}

TEST_F(SysUtilRoutineTest, EveryFrameIsABlackSceneAndTheLoopPumpsNoMessages) {
  const uint32_t dwPumpPasses = plat::GetHeadlessPumpPassCount();
  CSysUtilRoutine routine;
  routine.Init(nullptr);
  routine.Run();
  EXPECT_EQ(plat::GetHeadlessPumpPassCount(), dwPumpPasses);
  const auto presents = Calls(plat::GfxCall::Present);
  const auto scenes = Calls(plat::GfxCall::BeginScene);
  EXPECT_EQ(scenes.size(), presents.size()) << "one black scene after each present";
  for (const plat::GfxLogRecord& clear : Calls(plat::GfxCall::Clear)) EXPECT_EQ(clear.a[2], 0xFF000000u);
}

TEST_F(SysUtilRoutineTest, QuitEndsTheScreenWithResult3AfterOneFrame) {
  GetApplication()->m_bQuit = true;
  CSysUtilRoutine routine;
  routine.Init(nullptr);
  EXPECT_EQ(routine.Run(), kRoutineResultQuit);
  EXPECT_EQ(routine.m_iResult, kRoutineResultQuit);
  EXPECT_EQ(routine.m_dwFramesPresented, 1u);
}

}  // namespace

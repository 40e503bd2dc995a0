// The start-up screen reads the save file on the save-data worker's thread.
#include "screens/sys_util_routine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "app/application.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "app/core/system_utils.h"
#include "platform/headless/headless_script.h"
#include "platform/shell.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tests/platform/test_temp_folder.h"

namespace {

class SysUtilRoutineTest : public zeb2::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    plat::SetDocumentsFolderOverride(m_docs.Path().c_str());
    ASSERT_TRUE(GetSaveDataWorker()->Init());
    m_Before = std::make_unique<CGameData>(*GetGameData());
  }
  void TearDown() override {
    GetSaveDataWorker()->Release();
    *GetGameData() = CGameData();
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

  plat_test::CTempFolder m_docs;
  std::unique_ptr<CGameData> m_Before;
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

// A save file that is missing, cut short, of random bytes or with a value out of its
// range: not read, the game data as it was, the file left as it was.
TEST_F(SysUtilRoutineTest, MissingOrDamagedSaveLeavesTheGameDataAsItWas) {
  std::mt19937 random(20240606u);
  std::string sRandom(kGameDataImageSize, '\0');
  for (char& c : sRandom) c = static_cast<char>(random());
  auto pOutOfRange = std::make_unique<CGameData>();
  pOutOfRange->m_Settings.m_iResolution = kResolutionCount;
  const std::string sOutOfRange(reinterpret_cast<const char*>(pOutOfRange->GetImage()), kGameDataImageSize);
  const struct {
    const char* pszCase;
    std::string sFile;  // empty: no file
  } kCases[] = {{"missing", ""},
                {"truncated", std::string(1000, '\x07')},
                {"random bytes", sRandom},
                {"a value out of range", sOutOfRange}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszCase);
    if (!c.sFile.empty()) {
      ASSERT_TRUE(EnsureSaveFolder());
      m_docs.WriteFile("VARNEK/TORVALEN 6/Savedata/save.dat", c.sFile);
    }
    CSysUtilRoutine routine;
    routine.Init(nullptr);
    EXPECT_EQ(routine.Run(), 0);
    EXPECT_FALSE(routine.m_bSaveRead);
    EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), m_Before->GetImage(), kGameDataImageSize), 0);
    EXPECT_GE(routine.m_dwFramesPresented, 4u) << "the screen always presents at least four frames";
    if (!c.sFile.empty()) {
      EXPECT_EQ(m_docs.ReadFile("VARNEK/TORVALEN 6/Savedata/save.dat"), c.sFile);
    }
  }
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

// The free-mode driver on the sample data with doubles for the scenario select, the
// character select and the battle, and the real battle result screen: the battle double
// wins and leaves results, the screen runs in the shared frame loop with the decide key
// pressed and let go by the input script, commits the results and saves them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "game/game_flow_driver.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/shell.h"
#include "screens/result/result_routine.h"
#include "tests/support/screen_harness.h"
#include "ui/widgets/message_box.h"

namespace {

std::vector<int32_t> g_ResultFlowVisits;

// The screens before the result: each answers at once as a player would.
class CFlowScreenDouble final : public IRoutine {
 public:
  void Init(void* pArgs) override { m_pArgs = pArgs; }
  void Release() override {}
  bool IsFinished() override { return true; }
  void Update() override {}
  void Draw() override {}
  int32_t Run() override {
    g_ResultFlowVisits.push_back(m_iKind);
    switch (m_iKind) {
      case kRoutineScenarioSelect: {
        auto* pArgs = static_cast<S_SCENARIO_SELECT_ARGS*>(m_pArgs);
        pArgs->scenario = 0;
        pArgs->difficulty = 1;
        return 0;
      }
      case kRoutineCharaSelect: {
        auto* pArgs = static_cast<S_CHARA_SELECT_ARGS*>(m_pArgs);
        pArgs->characterId[0] = 0;
        pArgs->characterId[1] = 41;
        return 0;
      }
      case kRoutineBattle: {
        // A won battle: a weapon and some bonus experience.
        S_BATTLE_RESULT& result = GetGameFlow()->m_RewardsRecord;
        ResetBattleResult(&result);
        result.m_aScore[0].m_dwBonusExperience = 120;
        result.m_aWeapon[0].m_dwWeaponId = 42;
        static_cast<S_BATTLE_ARGS*>(m_pArgs)->won = true;
        return 0;
      }
      default:
        return kRoutineResultQuit;
    }
  }

 private:
  void* m_pArgs = nullptr;
};

// The application: presses the decide key (Return) on every fourth frame and lets it go
// on the next, so that each page's question is answered.
class CKeyHost final : public IRoutineHost {
 public:
  bool IsQuitRequested() override { return m_dwFrames > 3000; }
  void PumpMessages() override {
    ++m_dwFrames;
    if (m_dwFrames % 4 == 0) {
      plat::input::Script().PressKey(plat::DIK_RETURN);
    } else if (m_dwFrames % 4 == 1) {
      plat::input::Script().ReleaseKey(plat::DIK_RETURN);
    }
  }
  void ServiceSoundDevice() override {}
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override { *pnX = *pnY = 0; }
  uint32_t m_dwFrames = 0;
};

class ResultFlowTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(CMessageBox::Create(), nullptr);
    m_pSavedData = std::make_unique<CGameData>(*GetGameData());
    m_pSavedHost = GetRoutineHost();
    SetRoutineHost(&m_Host);
    plat::SetDocumentsFolderOverride(Folder().c_str());
    ASSERT_TRUE(GetSaveDataWorker()->Init());
    GetGameFlow()->Reset();
    g_ResultFlowVisits.clear();
    ClearRoutineRegistry();
    for (int32_t iKind = 0; iKind < kRoutineKindCount; ++iKind) ASSERT_TRUE(RegisterRoutine<CFlowScreenDouble>(iKind));
    RegisterResultRoutine();
  }
  void TearDown() override {
    ClearRoutineRegistry();
    ClearFailedRoutine();
    GetSaveDataWorker()->Release();
    plat::SetDocumentsFolderOverride(nullptr);
    SetRoutineHost(m_pSavedHost);
    GetGameFlow()->Reset();
    if (m_pSavedData) *GetGameData() = *m_pSavedData;
    CMessageBox::Destroy();
    ScreenHarnessTest::TearDown();
  }

  CKeyHost m_Host;
  IRoutineHost* m_pSavedHost = nullptr;
  std::unique_ptr<CGameData> m_pSavedData;
};

TEST_F(ResultFlowTest, AWonFreeModeBattleShowsTheRealResultScreenWhichCommitsAndSaves) {
  const uint32_t dwExperience = GetGameData()->m_aCharaRecord[0].m_dwExperience;
  m_pDevice->EndScene();
  plat::SetVirtualTicksPerRead(1000);  // the loop's frame wait polls the counter
  EXPECT_EQ(AppStateFreeMode(kAppStateFreeMode), kAppStateTitle);
  plat::SetVirtualTicksPerRead(0);
  ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
  EXPECT_EQ(g_ResultFlowVisits, (std::vector<int32_t>{kRoutineScenarioSelect, kRoutineCharaSelect, kRoutineBattle}));
  EXPECT_LT(m_Host.m_dwFrames, 3000u) << "the screen ended by itself";
  EXPECT_EQ(GetFailedRoutineKind(), -1);
  const S_CHARA_RECORD& record = GetGameData()->m_aCharaRecord[0];
  EXPECT_EQ(record.m_dwExperience, dwExperience + 120);
  EXPECT_EQ(record.m_weaponSlots[1].m_dwWeaponId, 42u);
  EXPECT_FALSE(GetGameData()->m_InterimSave.IsValid());
  // The save asked about was written, with the grown record.
  CSaveDataWorker& worker = *GetSaveDataWorker();
  worker.WaitUntilIdle();
  ASSERT_TRUE(std::filesystem::exists(Folder() / "VARNEK" / "TORVALEN 6" / "Savedata" / "save.dat"));
  ASSERT_TRUE(worker.Start(CSaveDataWorker::kCommandReadSave));
  worker.WaitUntilIdle();
  ASSERT_TRUE(worker.GetResult());
  auto pRead = std::make_unique<CGameData>();
  ASSERT_TRUE(worker.CopyLoadedImageTo(pRead.get()));
  EXPECT_EQ(pRead->m_aCharaRecord[0].m_dwExperience, dwExperience + 120);
  EXPECT_EQ(pRead->m_aCharaRecord[0].m_weaponSlots[1].m_dwWeaponId, 42u);
}

}  // namespace

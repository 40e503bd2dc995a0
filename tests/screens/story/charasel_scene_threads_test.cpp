// The character select with its menu scene loading on the background job (held at a
// gate): the model shows only once the scene reports it loaded, the scene follows the
// turn, the costume and the shown flag, and Release waits for a load still running.
#include <gtest/gtest.h>

#include <atomic>

#include "actor/interface_act_mgr.h"
#include "app/core/background_job.h"
#include "platform/os.h"
#include "tests/screens/story/charasel_fixture.h"

namespace charasel_test {
namespace {

std::atomic<bool> g_bCharaSelGateOpen{false};
std::atomic<int32_t> g_nCharaSelLoads{0};
std::atomic<int32_t> g_nCharaSelCancelled{0};

// The job's load, held until the gate opens; a stop request while held cancels it.
void CharaSelGatedLoad(uint32_t) {
  while (!g_bCharaSelGateOpen.load(std::memory_order_acquire)) {
    if (IsBackgroundJobStopRequested()) {
      ++g_nCharaSelCancelled;
      return;
    }
    plat::Sleep(0);
  }
  ++g_nCharaSelLoads;
}

class CharaSelSceneTest : public CharaSelRoutineTest {
 protected:
  void SetUp() override {
    CharaSelRoutineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
    g_bCharaSelGateOpen = false;
    g_nCharaSelLoads = 0;
    g_nCharaSelCancelled = 0;
    CInterfaceActMgr::SetLoadFunction(&CharaSelGatedLoad);
  }
  void TearDown() override {
    CInterfaceActMgr::SetLoadFunction(nullptr);
    CBackgroundJob::GetInstance().Destroy();
    CharaSelRoutineTest::TearDown();
  }
  // Frames (a millisecond apart, for the job) until the model is loaded.
  bool RunUntilLoaded() {
    for (int32_t i = 0; i < 20000 && m_Routine.m_byModelLoaded == 0; ++i) {
      Frame();
      plat::Sleep(1);
    }
    return m_Routine.m_byModelLoaded != 0;
  }
};

TEST_F(CharaSelSceneTest, TheModelShowsOnceTheSceneReportsItLoaded) {
  WriteData();
  Unlock({10});
  GetGameData()->m_aCharaRecord[10].m_dwLevel = 30;
  GetGameData()->m_aCharaRecord[10].m_dwVariant = 1;
  Start(3, 0, 10, 41);
  ASSERT_NE(m_Routine.m_pScene, nullptr);
  ASSERT_TRUE(RunUntilSelect(0));
  Frame(kModel);
  EXPECT_EQ(m_Routine.m_pScene->m_nRecord, 10);
  EXPECT_EQ(m_Routine.m_iCostume, 1);
  for (int32_t i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(m_Routine.m_byModelLoaded, 0) << "nothing shows while the job loads";
  EXPECT_GT(m_Routine.m_iLoadingCounter, 0) << "the loading mark pulses meanwhile";
  EXPECT_FALSE(m_Routine.m_LoadingMark.m_Prim.IsHidden());
  g_bCharaSelGateOpen = true;
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_EQ(g_nCharaSelLoads.load(), 1);
  EXPECT_EQ(m_Routine.m_pScene->m_nLoadState, kInterfaceLoadShown);
  for (int32_t i = 0; i < 40 && m_Routine.m_Ring.m_nState != 11; ++i) Frame();
  GetInputRecord(0).cameraX = 254;
  m_Routine.Update();
  EXPECT_FLOAT_EQ(m_Routine.m_pScene->m_fMotionStep, kCharaSelTurnStep) << "the scene takes the turn in its frame";
  m_Routine.Update();
  EXPECT_FLOAT_EQ(m_Routine.m_pScene->m_fMotionStep, 2 * kCharaSelTurnStep);
  EXPECT_EQ(m_Routine.m_pScene->m_nVariant, 1u);
  EXPECT_EQ(m_Routine.m_pScene->m_bShown, 1);
  GetInputRecord(0).cameraX = 127;
  Frame(kBack);
  Frame();
  EXPECT_EQ(m_Routine.m_pScene->m_bShown, 0) << "back hides the model";
  m_Routine.Release();
  EXPECT_EQ(GetInterfaceActMgr(), nullptr);
}

TEST_F(CharaSelSceneTest, ReleaseWaitsForAModelStillLoading) {
  WriteData();
  Unlock({10});
  Start(3, 0, 10, 41);
  ASSERT_TRUE(RunUntilSelect(0));
  Frame(kModel);
  ASSERT_EQ(m_Routine.m_pScene->m_nLoadState, kInterfaceLoadRunning);
  m_Routine.Release();
  EXPECT_EQ(g_nCharaSelCancelled.load(), 1) << "the load was stopped and waited for";
  EXPECT_FALSE(IsBackgroundJobRunning());
  EXPECT_EQ(GetInterfaceActMgr(), nullptr);
}

}  // namespace
}  // namespace charasel_test

// The battle load's half of the actor manager on the background job (Create and the
// battle start) while the main thread serves the loading screen; the battle screen's
// release on the main thread after it.
#include <gtest/gtest.h>

#include "actor/action_mgr.h"
#include "actor/resources/act_scene_loading.h"
#include "app/core/background_job.h"
#include "platform/gfx.h"
#include "tests/actor/act_loading_fixture.h"
#include "tests/support/job_hand_over.h"

namespace actor_test {
namespace {

CActResourceSet* g_pMgrJobSet = nullptr;
zeb2::CDX9GraphicsDevice* g_pMgrJobDevice = nullptr;
CActionMgr* g_pMgrJobMade = nullptr;

void ActorManagerLoadJob() {
  g_pMgrJobMade = CActionMgr::Create();
  if (g_pMgrJobMade == nullptr) return;
  g_pMgrJobMade->m_pResourceSet = g_pMgrJobSet;
  g_pMgrJobMade->StartBattle(g_pMgrJobDevice, nullptr);
}

using ActionMgrJobTest = ActLoadingTest;

TEST_F(ActionMgrJobTest, CreateAndStartOnTheJobThenEndAndDeleteOnTheMainThread) {
  CLinkDataWriter writer;
  AddActorAssets(&writer);
  AddBattleFiles(&writer);
  OpenBattle(writer);
  LoadCommon(m_Set);
  const uint32_t dwHeap = HeapFreeBytes();
  const uint32_t dwForeignBefore = plat::GetGfxForeignCallCount(m_pDevice->GetD3DDevice());

  g_pMgrJobSet = &m_Set;
  g_pMgrJobDevice = m_pDevice;
  ASSERT_TRUE(StartBackgroundJob(&ActorManagerLoadJob));
  EXPECT_GT(test_support::ServeJobLikeLoadingScreen(m_pDevice), 0u);
  CActionMgr* pMgr = g_pMgrJobMade;
  g_pMgrJobMade = nullptr;
  g_pMgrJobSet = nullptr;
  g_pMgrJobDevice = nullptr;

  ASSERT_NE(pMgr, nullptr);
  EXPECT_EQ(GetActiveActionMgr(), pMgr);
  EXPECT_TRUE(IsActBattleRunning());
  EXPECT_EQ(plat::GetGfxForeignCallCount(m_pDevice->GetD3DDevice()), dwForeignBefore)
      << "the device was used outside a hand-over";
  EXPECT_NE(m_Set.m_UnitModels.FindResource(kComputerOfficer), nullptr);

  ASSERT_TRUE(pMgr->CreateBattleBuffers(false));
  pMgr->EndBattle();
  CActionMgr::Delete(pMgr);
  SetActBattleRunning(false);
  EXPECT_EQ(GetActiveActionMgr(), nullptr);
  EXPECT_EQ(HeapFreeBytes(), dwHeap);
}

}  // namespace
}  // namespace actor_test

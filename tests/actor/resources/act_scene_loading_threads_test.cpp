// A battle load on the background job while the main thread serves the loading screen:
// the job reaches the device only inside its hand-overs.
#include <gtest/gtest.h>

#include "actor/resources/act_load_progress.h"
#include "actor/resources/act_scene_loading.h"
#include "app/core/background_job.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/scene/model/model_data.h"
#include "platform/gfx.h"
#include "tests/actor/act_loading_fixture.h"
#include "tests/support/job_hand_over.h"

namespace actor_test {
namespace {

// The job function takes no arguments, so the resource set reaches it through this pointer. It has
// to be set before the job starts and must outlast the job's last use of it.
CActResourceSet* g_pJobSet = nullptr;

void BattleLoadJob() {
  PrepareScene(*g_pJobSet, false);
  LoadBattleUnitResources(*g_pJobSet);
  LoadBattleMotions(*g_pJobSet);
}

using ActSceneLoadingJobTest = ActLoadingTest;

TEST_F(ActSceneLoadingJobTest, ABattleLoadOnTheJobUsesTheDeviceOnlyWhenHandedOver) {
  CLinkDataWriter writer;
  AddActorAssets(&writer);
  AddBattleFiles(&writer);
  OpenBattle(writer);
  LoadCommon(m_Set);
  // Taken after the archive is open and the common resources are loaded, so that only device calls
  // from the battle load onwards can move the count.
  const uint32_t dwForeignBefore = plat::GetGfxForeignCallCount(m_pDevice->GetD3DDevice());

  g_pJobSet = &m_Set;
  ASSERT_TRUE(StartBackgroundJob(&BattleLoadJob));
  const uint32_t dwFrames = test_support::ServeJobLikeLoadingScreen(m_pDevice);
  // Cleared only after the serving loop has returned, because BattleLoadJob dereferences the
  // pointer in each of its three steps.
  g_pJobSet = nullptr;

  // At least one frame has to be served while the job runs; otherwise the unchanged call count
  // would say little about hand-overs.
  EXPECT_GT(dwFrames, 0u);
  EXPECT_EQ(plat::GetGfxForeignCallCount(m_pDevice->GetD3DDevice()), dwForeignBefore)
      << "the device was used outside a hand-over";
  EXPECT_NE(UnitTexture(10), nullptr);
  EXPECT_NE(m_Set.m_UnitModels.FindResource(kComputerOfficer), nullptr);
  EXPECT_NE(m_Set.m_Motions.FindResource(56), nullptr);
  EXPECT_EQ(GetActLoadProgress().GetDone(), GetActLoadProgress().GetTotal()) << "every item counted";
}

}  // namespace
}  // namespace actor_test

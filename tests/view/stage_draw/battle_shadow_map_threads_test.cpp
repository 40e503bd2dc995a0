// The battle's shadow map made on the background job while the main thread keeps using
// the device between hand-overs.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/scene/battle_light_set.h"
#include "tests/support/job_hand_over.h"
#include "tests/support/watchdog.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"
#include "tools/sample/stage/sample_shadow_shaders.h"
#include "view/stage_draw/battle_shadow_map.h"

namespace landscape_test {
namespace {

// Runs CBattleShadowMap::Create on the background job and checks that the device is not used
// outside a hand-over. The test fills an SShadowJob on its stack, points g_pShadowJob at it and
// starts the job, then serves the hand-overs from the main thread. What the job reads must be set
// before StartBackgroundJob and stay alive until the serving returns.
struct SShadowJob {
  S_BATTLE_SHADOW_CONTEXT context{};
  CBattleShadowMap* pMap = nullptr;
};
// The job function takes no arguments, so its input reaches it through this pointer.
SShadowJob* g_pShadowJob = nullptr;

void ShadowMapJob() { g_pShadowJob->pMap->Create(g_pShadowJob->context); }

class BattleShadowMapJobTest : public StageShaderTest {
 protected:
  test_support::CWatchdog m_Watchdog{std::chrono::seconds(120)};
};

TEST_F(BattleShadowMapJobTest, TheMapIsMadeOnTheJobWithTheDeviceHandedOver) {
  CLinkDataWriter writer;
  for (const S_SHADOW_SHADER_FILE& file : kShadowShaderFiles) {
    writer.SetPlain(file.dwId, tools::BuildLhszLibrary(tools::MakeShadowShaderLibrary(file.dwId)));
  }
  OpenArchive(writer);
  zeb2::CBattleLightSet lights;
  lights.Setup(2);
  auto map = std::make_unique<CBattleShadowMap>();
  SShadowJob job;
  job.context = {m_pDevice, m_pScene, GetGameHeap().GetEngineAllocator(), &m_Table, &lights, 3};
  job.pMap = map.get();
  g_pShadowJob = &job;
  ASSERT_TRUE(StartBackgroundJob(&ShadowMapJob));
  test_support::ServeJobLikeLoadingScreen(m_pDevice);
  // Cleared only after the serving call, since the job reads the pointer when it starts.
  g_pShadowJob = nullptr;
  EXPECT_EQ(plat::GetGfxForeignCallCount(D3D()), 0u) << "the device was used outside a hand-over";
  // Five stage shaders and two actor shaders.
  EXPECT_EQ(m_Table.GetCount(), 7u);
  EXPECT_NE(map->GetColorTarget(), nullptr);
  EXPECT_EQ(map->GetScratchCapacity(), CBattleShadowMap::kScratchWords);
  map->Release();
  ReleaseSet();
  ExpectSetBaseline("after the map is released");
}

}  // namespace
}  // namespace landscape_test

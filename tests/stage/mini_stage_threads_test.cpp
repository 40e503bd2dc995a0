// A whole stage set up on the battle-load job while the main thread serves the device
// hand-overs, as the loading screen does: shaders, models, grounds, the far ground's
// texture and the sky all reach the device only inside a hand-over.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/gfx.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/mini_stage_fixture.h"
#include "tests/stage/stage_init_job.h"
#include "tests/support/watchdog.h"
#include "view/terrain/landscape.h"

namespace stage_test {
namespace {

class MiniStageJobTest : public MiniStageTest {
 protected:
  test_support::CWatchdog m_Watchdog{std::chrono::seconds(240)};
};

TEST_F(MiniStageJobTest, WholeStageOnTheJobUsesTheDeviceOnlyInsideHandOvers) {
  for (const int32_t s : {1, 3}) {
    SCOPED_TRACE(s);
    S_MINI_STAGE_OPTIONS o;
    o.nStage = s;
    OpenMiniStage(o);
    const bool bInit = RunStageInitOnJob(m_pStage, m_pDevice);
    EXPECT_EQ(plat::GetGfxForeignCallCount(D3D()), 0u) << "the device was used outside a hand-over";
    ASSERT_TRUE(bInit);
    EXPECT_EQ(m_pStage->m_dwPlacedObjectCount, mini_stage::kObjectCount);
    EXPECT_NE(m_pStage->m_apNearGround[0], nullptr);
    EXPECT_NE(m_pStage->m_apFarGround[0], nullptr);
    EXPECT_NE(m_pStage->m_pSkyPlane, nullptr);
    EXPECT_NE(m_pStage->m_pCloudBackdrop, nullptr);
    EXPECT_EQ(m_pStage->m_pWaterSurfaces != nullptr, s == 3);
    StageTerm(m_pStage);
    ExpectBaselineAfterTerm("after the job's stage is torn down");
  }
}

}  // namespace
}  // namespace stage_test

// The stage's set-up run on the battle-load job while the main thread serves the
// device hand-overs, as the loading screen does.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/gfx.h"
#include "tests/stage/stage_init_job.h"
#include "tests/stage/stage_lifecycle_fixture.h"
#include "tests/support/watchdog.h"

namespace stage_test {
namespace {

class StageLifecycleJobTest : public StageLifecycleTest {
 protected:
  test_support::CWatchdog m_Watchdog{std::chrono::seconds(120)};
};

// Stage 3: water, a far ground, placed objects; with its grounds and sky.
TEST_F(StageLifecycleJobTest, InitOnTheJobUsesTheDeviceOnlyInsideHandOvers) {
  OpenStage(3, WithGroundAndSky(StageFiles(3), 3));
  const bool bInit = RunStageInitOnJob(m_pStage, m_pDevice);
  EXPECT_EQ(plat::GetGfxForeignCallCount(D3D()), 0u) << "the device was used outside a hand-over";
  ASSERT_TRUE(bInit);
  EXPECT_EQ(m_Table.GetCount(), 19u);
  EXPECT_NE(m_pStage->m_Passes.GetReflectionTarget(), nullptr);
  EXPECT_NE(m_pStage->m_apNearGround[0], nullptr);
  EXPECT_NE(m_pStage->m_apFarGround[0], nullptr);
  EXPECT_NE(m_pStage->m_pSun, nullptr);
  EXPECT_NE(m_pStage->m_pCloudBackdrop, nullptr);
  EXPECT_NE(m_pStage->m_pStagePieces, nullptr);
  StageTerm(m_pStage);
  ExpectBaselineAfterTerm("after the job's stage is torn down");
}

}  // namespace
}  // namespace stage_test

// The stage's shader set made on the background job while the main thread keeps using
// the device between hand-overs.

#include <gtest/gtest.h>

#include <chrono>

#include "app/core/background_job.h"
#include "platform/os.h"
#include "tests/support/watchdog.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"

namespace landscape_test {
namespace {

struct SShaderJob {
  S_STAGE_SHADER_TARGET target{};
  zeb2::CDX9GraphicsDevice* pDevice = nullptr;
  S_STAGE_SHADER_SLOTS slots;
  bool bLoaded = false;
};
SShaderJob* g_pShaderJob = nullptr;

void ShaderSetJob() {
  g_pShaderJob->bLoaded =
      LoadStageShaderSet(g_pShaderJob->target, g_pShaderJob->pDevice, true, true, &g_pShaderJob->slots);
}

class StageShaderJobTest : public StageShaderTest {
 protected:
  test_support::CWatchdog m_Watchdog{std::chrono::seconds(120)};
};

TEST_F(StageShaderJobTest, TheSetIsMadeOnTheJobWithTheDeviceHandedOver) {
  OpenArchive(SampleShaderArchive());
  SShaderJob job;
  job.target = Target();
  job.pDevice = m_pDevice;
  g_pShaderJob = &job;
  ASSERT_TRUE(StartBackgroundJob(&ShaderSetJob));
  uint32_t uFrames = 0;
  while (!IsBackgroundJobDone()) {
    // The loading screen's frame: device work of the main thread between hand-overs.
    m_pDevice->SetAlphaBlendEnable((uFrames & 1u) != 0);
    m_pDevice->SetCullMode((uFrames & 2u) != 0 ? 2u : 3u);
    ServeBackgroundJobDeviceAccess();
    ++uFrames;
    // The archive's reads on the job wait a millisecond of the virtual clock, which
    // moves while the main thread sleeps.
    plat::Sleep(1);
  }
  g_pShaderJob = nullptr;
  EXPECT_EQ(plat::GetGfxForeignCallCount(D3D()), 0u) << "the device was used outside a hand-over";
  ASSERT_TRUE(job.bLoaded);
  EXPECT_EQ(m_Table.GetCount(), 19u);
  EXPECT_EQ(m_Files.dwCount, 19u);
  EXPECT_EQ(job.slots.adwSlot[S_STAGE_SHADER_SLOTS::kCloudBackdrop], 18u);
  ReleaseSet();
  ExpectSetBaseline("after the set is released");
}

}  // namespace
}  // namespace landscape_test

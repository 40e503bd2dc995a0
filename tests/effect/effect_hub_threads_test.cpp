// The hub's loads on the background job while the main thread serves the loading
// screen: the job reaches the device only inside its hand-overs.
#include <gtest/gtest.h>

#include "app/core/background_job.h"
#include "engine/scene/material_shader_table.h"
#include "platform/gfx.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/support/job_hand_over.h"

namespace effect_test {
namespace {

zeb2::CMaterialShaderTable* g_pJobTable = nullptr;
bool g_bJobLoaded = false;

void HubLoadJob() {
  CEffectHub* pHub = GetEffectHub();
  g_bJobLoaded = pHub->LoadEffectTextures() && pHub->CreateHeap() && pHub->CreateEffectSystem() &&
                 pHub->LoadEffectTables() && pHub->LoadEffectDefinitions() && pHub->LoadEffectShaders(g_pJobTable) &&
                 pHub->CreateDisplayLists();
}

TEST_F(EffectHubTest, LoadsOnTheJobUseTheDeviceOnlyWhenHandedOver) {
  // A few types with instances, in several batches of the definitions' hand-overs.
  tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) tables.aTypes[t][0] = t % 30 == 0 ? 1 : 0;
  PutFixTables(tables);
  WriteFiles();
  zeb2::CMaterialShaderTable table;
  table.Init(nullptr);
  ASSERT_NE(CEffectHub::Create(), nullptr);
  const uint32_t dwForeignBefore = plat::GetGfxForeignCallCount(m_pDevice->GetD3DDevice());

  g_pJobTable = &table;
  g_bJobLoaded = false;
  ASSERT_TRUE(StartBackgroundJob(&HubLoadJob));
  const uint32_t dwFrames = test_support::ServeJobLikeLoadingScreen(m_pDevice);
  g_pJobTable = nullptr;

  EXPECT_GT(dwFrames, 0u);
  EXPECT_TRUE(g_bJobLoaded);
  EXPECT_EQ(plat::GetGfxForeignCallCount(m_pDevice->GetD3DDevice()), dwForeignBefore)
      << "the device was used outside a hand-over";
  CEffectHub* pHub = GetEffectHub();
  pHub->ReleaseDisplayLists();
  pHub->ReleaseEffectShaderFiles();
  table.Release();
}

}  // namespace
}  // namespace effect_test

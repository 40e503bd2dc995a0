// The draw resources the hub lends its managers: its shader slots over the battle's
// table, its first effect texture set and its heap.

#include <gtest/gtest.h>

#include "effect/effect_draw_resources_hub.h"
#include "engine/scene/material_shader_table.h"
#include "tests/effect/effect_hub_fixture.h"

namespace effect_test {
namespace {

// Checks that the draw resources built from the hub agree with the hub's own slots, texture set
// and heap, and with the table the caller passes in. The fixture owns that table: SetUp prepares
// it after the base fixture, the test has the hub load its effect shaders into it, and TearDown
// has the hub release them before the table goes.
class EffectDrawResourcesTest : public EffectHubTest {
 protected:
  void SetUp() override {
    EffectHubTest::SetUp();
    m_Table.Init(nullptr);
  }
  void TearDown() override {
    // The null check covers a test that stops before StartUp has made a hub.
    if (CEffectHub* pHub = GetEffectHub()) pHub->ReleaseEffectShaderFiles();
    m_Table.Release();
    EffectHubTest::TearDown();
  }
  zeb2::CMaterialShaderTable m_Table;
};

TEST_F(EffectDrawResourcesTest, TheManagersSeeTheHubsShadersTexturesAndHeap) {
  // Without a hub the table is left out too, although it is valid, so every later lookup through
  // these resources gives null.
  const Effect::S_EFFECT_DRAW_RESOURCES none = MakeEffectDrawResources(nullptr, &m_Table);
  EXPECT_EQ(none.pShaderTable, nullptr);
  EXPECT_EQ(none.GetShader(1), nullptr);

  WriteFiles();
  CEffectHub* pHub = StartUp();
  ASSERT_NE(pHub, nullptr);
  ASSERT_TRUE(pHub->LoadEffectShaders(&m_Table));
  const Effect::S_EFFECT_DRAW_RESOURCES resources = MakeEffectDrawResources(pHub, &m_Table);
  EXPECT_EQ(resources.pShaderTable, &m_Table);
  for (uint32_t k = 0; k < Effect::kEffectShaderItemCount; ++k) {
    EXPECT_EQ(resources.adwShaderSlot[k], pHub->GetShaderSlot(k)) << k;
    EXPECT_EQ(resources.GetShader(k), m_Table.GetShader(pHub->GetShaderSlot(k))) << k;
  }
  EXPECT_NE(resources.GetShader(Effect::kShaderItemCustomParticle), nullptr);
  // The item count is the first index out of range; it must give null, not a slot read past the
  // end.
  EXPECT_EQ(resources.GetShader(Effect::kEffectShaderItemCount), nullptr);
  ASSERT_NE(resources.pEffectTextures, nullptr);
  EXPECT_EQ(resources.pEffectTextures, pHub->GetTextureSet(0));
  EXPECT_EQ(resources.GetEffectTexture(0), pHub->GetTextureSet(0)->GetEntry(0));
  EXPECT_EQ(resources.pHeap, pHub->GetHeap());
}

}  // namespace
}  // namespace effect_test

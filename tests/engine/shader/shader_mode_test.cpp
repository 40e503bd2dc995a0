// SetShaderMode: the mode word through the shader's state manager; mode 0 switches the
// shadow sampling off, other modes leave the switches for the caller to derive.
#include <gtest/gtest.h>

#include "engine/shader/shader_state_manager.h"
#include "tests/engine/shader/shader_fixture.h"

namespace zeb2 {
namespace {

class ShaderModeTest : public ShaderTestBase {};

TEST_F(ShaderModeTest, ModeZeroClearsTheShadowSwitchOtherModesOnlyStore) {
  CStandardShader* pShader = Make(BasicLibrary());
  ASSERT_NE(pShader, nullptr);
  CShaderStateManager* pManager = pShader->GetStateManager();
  ASSERT_NE(pManager, nullptr);
  const CShaderParamBlock* pSwitch = pManager->GetSwitchBlock();
  pManager->UpdateModeParameters(3);  // shadows on: bSM (1, 0, 1)
  struct SCase {
    uint32_t dwMode;
    int32_t anSM[3];
  };
  const SCase kCases[] = {{0, {0, 0, 0}}, {6, {0, 0, 0}}, {0, {0, 0, 0}}};
  for (const SCase& c : kCases) {
    SetShaderMode(pShader, c.dwMode);
    EXPECT_EQ(pManager->GetModeWord(), c.dwMode);
    const S_SHADER_PARAM* pSM = pSwitch->GetParam(CShaderStateManager::kSwitchBSM);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pSM->value.an[i], c.anSM[i]) << "mode " << c.dwMode << " bSM " << i;
  }
  pManager->UpdateModeParameters(1);
  SetShaderMode(pShader, 2);
  EXPECT_EQ(pSwitch->GetParam(CShaderStateManager::kSwitchBSM)->value.an[0], 1) << "a non-zero mode keeps bSM";
  SetShaderMode(nullptr, 0);  // no shader: nothing
  EXPECT_EQ(pManager->GetModeWord(), 2u);
}

}  // namespace
}  // namespace zeb2

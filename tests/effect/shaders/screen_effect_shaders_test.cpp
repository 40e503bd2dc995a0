// The commit steps of the billboard and post-effect shaders: what each uploads from
// its parameter area into its own parameters, the values it starts with, and the
// noise shader's fresh random offset on every commit.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/core/game_random.h"
#include "effect/shaders/billboard_effect_shaders.h"
#include "effect/shaders/post_effect_shaders.h"
#include "engine/shader/shader_param_block.h"
#include "tests/effect/effect_draw_fixture.h"

namespace effect_draw_test {
namespace {

using Effect::CScreenEffectShader;

float Scalar(const zeb2::CShader* pShader, uint32_t i) { return pShader->GetParamBlock()->GetParam(i)->value.af[0]; }

std::vector<float> Registers(const zeb2::CShader* pShader, uint32_t i, uint32_t dwRegisters) {
  const zeb2::S_SHADER_PARAM* pParam = pShader->GetParamBlock()->GetParam(i);
  const auto* pf = static_cast<const float*>(pParam->value.ext.p);
  EXPECT_NE(pf, nullptr);
  EXPECT_GE(pParam->value.ext.cb, dwRegisters * 16u);
  return pf != nullptr ? std::vector<float>(pf, pf + 4 * dwRegisters) : std::vector<float>{};
}

// Writes 1, 2, 3 ... into the area and commits inside pass 0.
void CommitCounting(CScreenEffectShader* pShader) {
  for (uint32_t i = 0; i < pShader->GetParameterCount(); ++i) pShader->GetParameters()[i] = static_cast<float>(i + 1);
  ASSERT_TRUE(pShader->Begin());
  ASSERT_TRUE(pShader->SetPass(0));
  pShader->CommitChanges();
  pShader->ResetPass();
  pShader->End();
}

class ScreenEffectShaderTest : public EffectDrawTest {};

TEST_F(ScreenEffectShaderTest, EachBillboardCommitUploadsItsScalarsAndOneRegisterBlockFromItsArea) {
  struct S_CASE {
    const char* pszName;
    std::function<CScreenEffectShader*()> make;
    uint32_t dwScalars;
    uint32_t dwRegisters;
  };
  const std::vector<S_CASE> cases = {
      {"noise", [this] { return AddShader<Effect::CBBHNoiseEffectShader>(5, Library()); },
       3, 3},
      {"shimmer", [this] { return AddShader<Effect::CBBShimmerEffectShader>(6, Library()); },
       3, 3},
      {"concentration",
       [this] { return AddShader<Effect::CBBConcentrationEffectShader>(7, Library()); }, 2,
       2},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    CScreenEffectShader* pShader = c.make();
    ASSERT_NE(pShader, nullptr);
    ASSERT_EQ(pShader->GetParameterCount(), c.dwScalars + 4 * c.dwRegisters) << "the area holds every register read";
    const uint32_t dwSeed = GetRandomSeed();
    CommitCounting(pShader);
    EXPECT_EQ(GetRandomSeed(), dwSeed) << "the billboard shaders draw no random value";
    for (uint32_t i = 0; i < c.dwScalars; ++i) EXPECT_EQ(Scalar(pShader, i), static_cast<float>(i + 1)) << i;
    const std::vector<float> afBlock = Registers(pShader, c.dwScalars, c.dwRegisters);
    for (uint32_t i = 0; i < afBlock.size(); ++i)
      EXPECT_EQ(afBlock[i], static_cast<float>(c.dwScalars + i + 1)) << "block value " << i;
  }
}

TEST_F(ScreenEffectShaderTest, PostShadersStartWithTheirParametersAndUploadThemOnCommit) {
  auto* pNoise = AddShader<Effect::CPostEffectHNoiseShader>(9, Library());
  auto* pDepression = AddShader<Effect::CPostEffectDepressionShader>(10, Library());
  auto* pFilter = AddShader<Effect::CPostEffectColorFilterShader>(11, Library());
  ASSERT_NE(pNoise, nullptr);
  ASSERT_NE(pDepression, nullptr);
  ASSERT_NE(pFilter, nullptr);
  const std::vector<float> noise(pNoise->GetParameters(), pNoise->GetParameters() + 7);
  EXPECT_EQ(noise, (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}));
  const std::vector<float> depression(pDepression->GetParameters(), pDepression->GetParameters() + 5);
  EXPECT_EQ(depression, (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f, 0.0f}));
  const std::vector<float> filter(pFilter->GetParameters(), pFilter->GetParameters() + 8);
  EXPECT_EQ(filter, (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));

  // Depression: three scalars and a pair; colour filter: two registers.
  CommitCounting(pDepression);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Scalar(pDepression, i), static_cast<float>(i + 1));
  const float* pPair = pDepression->GetParamBlock()->GetParam(Effect::CPostEffectDepressionShader::kPair)->value.af;
  EXPECT_EQ(pPair[0], 4.0f);
  EXPECT_EQ(pPair[1], 5.0f);
  CommitCounting(pFilter);
  for (uint32_t r = 0; r < 2; ++r) {
    const float* pf = pFilter->GetParamBlock()->GetParam(r)->value.af;
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(pf[i], static_cast<float>(4 * r + i + 1)) << r << ", " << i;
  }
}

TEST_F(ScreenEffectShaderTest, EveryNoiseCommitDrawsOneGameRandomValueForItsOffset) {
  auto* pNoise = AddShader<Effect::CPostEffectHNoiseShader>(9, Library());
  ASSERT_NE(pNoise, nullptr);
  // Draws 0, 32768 and 65535 give the offset's two ends and its middle.
  const std::array<uint32_t, 3> adwDraws = {0, 32768, 65535};
  SetRandomSeed(1234);
  ASSERT_TRUE(QueueRandomDraws(adwDraws));
  const std::array<float, 3> afOffset = {-0.3f, 0.0f, (65535.0f * 2.0f / 65536.0f - 1.0f) * 0.3f};
  uint32_t dwExpectedSeed = 1234;
  for (uint32_t k = 0; k < 3; ++k) {
    CommitCounting(pNoise);
    dwExpectedSeed = dwExpectedSeed * 1103515245u + 12345u;
    EXPECT_EQ(GetRandomSeed(), dwExpectedSeed) << "commit " << k << " steps the generator exactly once";
    EXPECT_FLOAT_EQ(Scalar(pNoise, Effect::CPostEffectHNoiseShader::kOffset), afOffset[k]) << k;
  }
  // The three scalars, then four registers from the fourth value of the area on.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Scalar(pNoise, i), static_cast<float>(i + 1));
  const std::vector<float> afBlock = Registers(pNoise, Effect::CPostEffectHNoiseShader::kBlock, 4);
  for (uint32_t i = 0; i < afBlock.size(); ++i) EXPECT_EQ(afBlock[i], static_cast<float>(i + 4)) << i;
}

}  // namespace
}  // namespace effect_draw_test

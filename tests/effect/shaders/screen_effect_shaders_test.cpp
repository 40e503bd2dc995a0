// The commit steps of the billboard and post-effect shaders: the fields each starts
// with, which parameter each field reaches, and the noise shader's fresh random value
// on every commit.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/game_random.h"
#include "effect/shaders/billboard_effect_shaders.h"
#include "effect/shaders/post_effect_shaders.h"
#include "engine/shader/shader_param_block.h"
#include "tests/effect/effect_draw_fixture.h"
#include "tools/effect/effect_shader_items.h"

namespace effect_draw_test {
namespace {

using Effect::CScreenEffectShader;

// Runs each shader through a real commit and reads its parameter block back. A test builds a
// library for one item number, creates the shader from it through the fixture, fills the fields
// with their own positions and commits inside pass 0, so the number found in a parameter names the
// field that reached it. The random generator is state shared by the whole program: the noise
// shader advances it at each commit, so tests read or set the seed before committing.
std::vector<float> Value(const zeb2::CShader* pShader, uint32_t i, uint32_t n) {
  const float* pf = pShader->GetParamBlock()->GetParam(i)->value.af;
  return std::vector<float>(pf, pf + n);
}

// Callers pass the same item number here and to AddShader, so the library holds the item that is
// then asked for.
std::vector<uint8_t> ItemLibrary(uint32_t dwItem) {
  return tools::BuildLhszLibrary(tools::MakeScreenEffectShaderLibrary(dwItem));
}

// Writes 1, 2, 3 ... into the fields and commits inside pass 0.
void CommitCounting(CScreenEffectShader* pShader) {
  // Counting from 1 keeps 0 out of the fields, which frees 0 to mark the random value in the
  // expected table. It also overwrites the initial values.
  for (uint32_t i = 0; i < pShader->GetParameterCount(); ++i) pShader->GetParameters()[i] = static_cast<float>(i + 1);
  // The ASSERT macros need a void function, and a failure returns from this helper only, not from
  // the calling test.
  ASSERT_TRUE(pShader->Begin());
  ASSERT_TRUE(pShader->SetPass(0));
  pShader->CommitChanges();
  pShader->ResetPass();
  pShader->End();
}

class ScreenEffectShaderTest : public EffectDrawTest {};

// Each case: the parameters in order with the fields (counted from 1) each receives;
// 0 marks the noise shader's random value.
TEST_F(ScreenEffectShaderTest, EachCommitUploadsTheFieldsIntoTheParametersOfTheirNames) {
  struct S_CASE {
    uint32_t dwItem;
    // The std::function hides the concrete shader classes behind their common base, so one loop
    // can serve every row.
    std::function<CScreenEffectShader*(const std::vector<uint8_t>&)> make;
    // The outer index is the parameter, the inner list its leading floats. For item 9 the random
    // value takes index 2, so field 3 lands in parameter 3 and fields 4 to 7 in parameter 4.
    std::vector<std::vector<float>> expected;
  };
  const std::vector<S_CASE> cases = {
      {5, [this](const auto& lib) { return AddShader<Effect::CBBHNoiseEffectShader>(5, lib); },
       {{1}, {2}, {3}, {4, 5, 6, 7}}},
      {6, [this](const auto& lib) { return AddShader<Effect::CBBShimmerEffectShader>(6, lib); },
       {{1}, {2}, {3}, {4}, {5, 6, 7, 8}}},
      {7, [this](const auto& lib) { return AddShader<Effect::CBBConcentrationEffectShader>(7, lib); },
       {{1}, {2}, {3, 4, 5, 6}}},
      {9, [this](const auto& lib) { return AddShader<Effect::CPostEffectHNoiseShader>(9, lib); },
       {{1}, {2}, {0}, {3}, {4, 5, 6, 7}}},
      {10, [this](const auto& lib) { return AddShader<Effect::CPostEffectDepressionShader>(10, lib); },
       {{1}, {2}, {3}, {4, 5}}},
      {11, [this](const auto& lib) { return AddShader<Effect::CPostEffectColorFilterShader>(11, lib); },
       {{1, 2, 3, 4}, {5, 6, 7, 8}}},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.dwItem);
    CScreenEffectShader* pShader = c.make(ItemLibrary(c.dwItem));
    ASSERT_NE(pShader, nullptr);
    const std::vector<tools::SEffectShaderParam> names = tools::ScreenEffectShaderParams(c.dwItem);
    const zeb2::CShaderParamBlock* pBlock = pShader->GetParamBlock();
    ASSERT_EQ(pBlock->GetParamCount(), names.size());
    // Looking each name up must give back its own position in the low byte, because the value
    // checks below address parameters by index.
    for (uint32_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(static_cast<uint32_t>(
                    zeb2::CShaderParamBlock::FindParam(pBlock->GetDescription(), names[i].name.c_str()) & 0xFF),
                i)
          << names[i].name;
    // Taken before the commit, so that a changed seed afterwards proves a draw took place.
    const uint32_t dwSeed = GetRandomSeed();
    CommitCounting(pShader);
    EXPECT_EQ(GetRandomSeed() != dwSeed, c.dwItem == 9) << "only the post-effect noise draws at its commit";
    for (uint32_t i = 0; i < c.expected.size(); ++i) {
      // Fields start at 1, so a lone 0 can only be the random marker, whose value is not
      // predictable here.
      if (c.expected[i] == std::vector<float>{0}) continue;
      EXPECT_EQ(Value(pShader, i, static_cast<uint32_t>(c.expected[i].size())), c.expected[i]) << "parameter " << i;
    }
    // The same fields again change nothing.
    pShader->GetParamBlock()->ClearDirtyMask();
    CommitCounting(pShader);
    // Bit k of the dirty mask stands for parameter k. The noise shader's random parameter may
    // change again on the second commit, so its bit is left out of the comparison.
    const uint64_t qwRandomBit = c.dwItem == 9 ? uint64_t{1} << Effect::CPostEffectHNoiseShader::kParamRandom : 0;
    EXPECT_EQ(pShader->GetParamBlock()->GetDirtyMask() & ~qwRandomBit, 0u);
  }
}

// Reads the fields straight after creation, with no commit before, since CommitCounting would
// replace them.
TEST_F(ScreenEffectShaderTest, ShadersStartWithTheirFieldsInitialValues) {
  auto* pBBNoise = AddShader<Effect::CBBHNoiseEffectShader>(5, ItemLibrary(5));
  auto* pNoise = AddShader<Effect::CPostEffectHNoiseShader>(9, ItemLibrary(9));
  auto* pDepression = AddShader<Effect::CPostEffectDepressionShader>(10, ItemLibrary(10));
  auto* pFilter = AddShader<Effect::CPostEffectColorFilterShader>(11, ItemLibrary(11));
  ASSERT_NE(pBBNoise, nullptr);
  ASSERT_NE(pNoise, nullptr);
  ASSERT_NE(pDepression, nullptr);
  ASSERT_NE(pFilter, nullptr);
  auto fields = [](const CScreenEffectShader* p) {
    return std::vector<float>(p->GetParameters(), p->GetParameters() + p->GetParameterCount());
  };
  EXPECT_EQ(fields(pBBNoise), std::vector<float>(7, 0.0f));
  EXPECT_EQ(fields(pNoise), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(fields(pDepression), (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(fields(pFilter), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(ScreenEffectShaderTest, EveryNoiseCommitDrawsOneGameRandomValue) {
  auto* pNoise = AddShader<Effect::CPostEffectHNoiseShader>(9, ItemLibrary(9));
  ASSERT_NE(pNoise, nullptr);
  // Draws 0, 32768 and 65535 give the value's two ends and its middle.
  const std::array<uint32_t, 3> adwDraws = {0, 32768, 65535};
  SetRandomSeed(1234);
  ASSERT_TRUE(QueueRandomDraws(adwDraws));
  // A draw d maps to (d * 2 / 65536 - 1) * 0.3: 0 gives -0.3, 32768 gives 0 and 65535 about
  // 0.29999, so the upper end stays just below 0.3.
  const std::array<float, 3> afRandom = {-0.3f, 0.0f, (65535.0f * 2.0f / 65536.0f - 1.0f) * 0.3f};
  uint32_t dwExpectedSeed = 1234;
  for (uint32_t k = 0; k < 3; ++k) {
    CommitCounting(pNoise);
    // Unsigned arithmetic wraps at 32 bits, so 1234 becomes 233191843. Queued draws replace the
    // values handed out, yet the seed must still step once per commit.
    dwExpectedSeed = dwExpectedSeed * 1103515245u + 12345u;
    EXPECT_EQ(GetRandomSeed(), dwExpectedSeed) << "commit " << k << " steps the generator exactly once";
    EXPECT_FLOAT_EQ(Value(pNoise, Effect::CPostEffectHNoiseShader::kParamRandom, 1)[0], afRandom[k]) << k;
  }
}

}  // namespace
}  // namespace effect_draw_test

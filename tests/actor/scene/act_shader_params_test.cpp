// The actor model entries' shader-parameter list: its capacity, and the fade and
// default colour entries made from the stage's tint.
#include "actor/scene/act_shader_params.h"

#include <gtest/gtest.h>

#include <memory>

#include "actor/services/actor_effect_services.h"
#include "app/save/game_data.h"

namespace {

class CTintEffects : public IActorEffectServices {
 public:
  bool HasActionEffect(const CActData*, uint32_t) override { return false; }
  bool StartActionEffect(CActData*, uint32_t) override { return false; }
  void NotifyMotionChange(CActData*, int16_t) override {}
  bool GetStageTint(float (&vColour)[4]) override {
    for (uint32_t i = 0; i < 4; ++i) vColour[i] = m_afTint[i];
    return true;
  }
  float m_afTint[4] = {0.5f, 0.25f, 1.0f, 0.8f};
};

class ShaderParamsTest : public testing::Test {
 protected:
  void SetUp() override {
    m_pList = std::make_unique<S_ACT_SHADER_PARAM_LIST>();
    RegisterActorEffectServices(&m_Effects);
  }
  void TearDown() override {
    RegisterActorEffectServices(nullptr);
    GetGameData()->m_Settings.m_iModelDetail = 0;
    GetGameData()->m_Settings.m_iReducedShaders = 0;
  }
  std::unique_ptr<S_ACT_SHADER_PARAM_LIST> m_pList;
  CTintEffects m_Effects;
};

TEST_F(ShaderParamsTest, TheListHoldsAHundredEntries) {
  const float v[4] = {1, 2, 3, 4};
  for (uint16_t i = 0; i < 100; ++i) ASSERT_TRUE(AddShaderParam(m_pList.get(), i, 1, v));
  EXPECT_EQ(m_pList->byCount, 100);
  EXPECT_EQ(m_pList->aEntry[99].wId, 99);
  EXPECT_EQ(m_pList->aEntry[99].afValue[3], 4.0f);
  // The 101st is refused; so are both colour entries together.
  EXPECT_FALSE(AddShaderParam(m_pList.get(), 500, 1, v));
  EXPECT_EQ(m_pList->byCount, 100);
  EXPECT_FALSE(AddDefaultColourParams(m_pList.get()));
  // One slot left: the pair does not go in half.
  m_pList->byCount = 99;
  EXPECT_FALSE(AddFadeColourParams(m_pList.get(), {3.5f, 0, 0}));
  EXPECT_EQ(m_pList->byCount, 99);
}

TEST_F(ShaderParamsTest, FadeFactorsByModeAndDirection) {
  struct S_CASE {
    S_ACT_FADE fade;
    bool bAdded;
    float fFactor;
  };
  const S_CASE aCases[] = {
      {{3.5f, 0, 0}, true, 0.5f},        // fading out over 7 frames
      {{3.5f, 0, 1}, true, 0.5f},        // fading in: 1 - t / 7
      {{7.0f, 0, 1}, true, 0.0f},
      {{2.5f, 1, 0}, true, 0.75f},       // mode 1: 1 - t / 10
      {{0.0f, 1, 0}, true, 1.0f},        // mode 1 runs on at t <= 0
      {{-2.0f, 1, 1}, true, 1.2f},
      {{3.0f, 2, 0}, true, 0.0f},        // other modes: factor 0
      {{3.0f, 0, 7}, true, 0.0f},        // other directions
      {{0.0f, 0, 0}, false, 0.0f},       // a mode-0 fade that has run out
      {{-1.0f, 2, 0}, false, 0.0f},
  };
  for (const S_CASE& c : aCases) {
    m_pList->byCount = 0;
    EXPECT_EQ(AddFadeColourParams(m_pList.get(), c.fade), c.bAdded) << c.fade.fTime << " " << int{c.fade.byMode};
    if (!c.bAdded) {
      EXPECT_EQ(m_pList->byCount, 0);
      continue;
    }
    ASSERT_EQ(m_pList->byCount, 2);
    EXPECT_EQ(m_pList->aEntry[0].wId, 83);
    EXPECT_EQ(m_pList->aEntry[1].wId, 76);
    for (const S_ACT_SHADER_PARAM& e : {m_pList->aEntry[0], m_pList->aEntry[1]}) {
      EXPECT_EQ(e.byKind, 2);
      for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(e.afValue[i], m_Effects.m_afTint[i] * c.fFactor);
    }
  }
}

TEST_F(ShaderParamsTest, ReducedDetailLeavesModelsUnfaded) {
  for (int iCase = 0; iCase < 2; ++iCase) {
    GetGameData()->m_Settings.m_iModelDetail = iCase == 0 ? 1 : 0;
    GetGameData()->m_Settings.m_iReducedShaders = iCase == 1 ? 2 : 0;
    EXPECT_FALSE(AddFadeColourParams(m_pList.get(), {3.0f, 0, 0}));
    EXPECT_EQ(m_pList->byCount, 0);
  }
  // The default colour is not an option.
  ASSERT_TRUE(AddDefaultColourParams(m_pList.get()));
  EXPECT_EQ(m_pList->aEntry[1].afValue[1], 0.25f);
}

TEST_F(ShaderParamsTest, WithoutEffectsTheTintIsWhite) {
  RegisterActorEffectServices(nullptr);
  ASSERT_TRUE(AddDefaultColourParams(m_pList.get()));
  ASSERT_TRUE(AddFadeColourParams(m_pList.get(), {3.5f, 0, 0}));
  ASSERT_EQ(m_pList->byCount, 4);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m_pList->aEntry[0].afValue[i], 1.0f);
    EXPECT_EQ(m_pList->aEntry[3].afValue[i], 0.5f);
  }
}

}  // namespace

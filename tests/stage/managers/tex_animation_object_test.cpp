/*
 * Checks how texture scrolling read from a model's parameters is started, blended to a new speed
 * and kept continuous. Make turns parameter lists into model bytes in memory, loads them through
 * the scene and sets up an animation object on the result. SetSpeedScale then gives the slots new
 * targets, and Step advances the clock, the blend and the integrated shift, which the tests read
 * back through Slot. A slot's four floats hold two speeds followed by two offsets. The object is
 * deleted before its model is released, and the model before the scene.
 */
#include "stage/managers/tex_animation_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "tools/engine/m1g_builder.h"

namespace {

tools::M1gParamItem Param(const std::string& name, std::vector<float> values) {
  tools::M1gParamItem item;
  item.name = name;
  // Values are stored as raw bytes, so the number of floats sets the size: four take 16 bytes,
  // while the two-float value in the first test takes 8 and is not listed.
  item.value.resize(values.size() * sizeof(float));
  std::memcpy(item.value.data(), values.data(), item.value.size());
  return item;
}

class TexAnimationTest : public landscape_test::LandscapeTest {
 protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    m_pScene = zeb2::CScene::Create(m_pDevice, 1u << 20, nullptr);
    ASSERT_NE(m_pScene, nullptr);
  }
  void TearDown() override {
    delete m_pObject;
    if (m_pModel != nullptr) m_pModel->Release();
    if (m_pScene != nullptr) {
      // A count of 0 shows that neither the object nor the model still holds the scene.
      EXPECT_EQ(m_pScene->Release(), 0);
    }
    LandscapeTest::TearDown();
  }

  // A model whose parameter lists hold the given items (one list each), set up on a new
  // object.
  void Make(const std::vector<std::vector<tools::M1gParamItem>>& lists) {
    tools::M1gFile file;
    file.bGeometry = true;
    file.paramLists = lists;
    const std::vector<uint8_t> abyFile = tools::BuildM1g(file);
    zeb2::CByteArrayInputStream stream;
    ASSERT_TRUE(stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size())));
    m_pModel = m_pScene->LoadModelData(&stream, false);
    ASSERT_NE(m_pModel, nullptr);
    // Overwrites the pointer without freeing, so a test that calls Make twice must first delete
    // the object and release the model.
    m_pObject = new CTexAnimationObject();
    m_pObject->Setup(m_pModel, nullptr);
  }
  const S_TEX_ANIMATION_SLOT& Slot(uint32_t k) const { return m_pObject->GetSlot(k); }

  zeb2::CScene* m_pScene = nullptr;
  zeb2::CModelData* m_pModel = nullptr;
  CTexAnimationObject* m_pObject = nullptr;
};

TEST_F(TexAnimationTest, SetupAnimatesOnlyTheColourLayerZeroEntriesOfTheFirstFour) {
  Make({{Param("txC0", {0.5f, 0.25f, 0.1f, 0.2f}), Param("diffuse", {1, 1, 1, 1}), Param("txNm", {1, 2, 0, 0})},
        {Param("txC0", {2, 3, 0, 0}), Param("txC0short", {4, 5}), Param("txS0", {0, 0, 0, 0})},
        {Param("txC0", {7, 8, 0, 0})}});
  // "diffuse" and the two-float value are not list entries: txC0, txNm, txC0, txS0, txC0.
  EXPECT_EQ(m_pObject->GetListCount(), 5u);
  ASSERT_NE(Slot(0).pfSpeed, nullptr);
  EXPECT_EQ(Slot(0).pfSpeed[0], 0.5f);
  EXPECT_EQ(Slot(0).pfOffset, Slot(0).pfSpeed + 2);
  EXPECT_EQ(Slot(0).afBase[1], 0.25f);
  EXPECT_EQ(Slot(0).afTarget[1], 0.25f);
  EXPECT_EQ(Slot(1).pfSpeed, nullptr);  // txNm
  ASSERT_NE(Slot(2).pfSpeed, nullptr);
  EXPECT_EQ(Slot(2).afBase[0], 2.0f);
  EXPECT_EQ(Slot(3).pfSpeed, nullptr);  // txS0
  // The fifth entry has no slot; stepping and re-targeting never reach for it.
  m_pObject->SetSpeedScale(2.0f);
  // Seventy steps run past the 61st, where a blend lands, so slot 2 must show its full target of 2
  // × 2 = 4. The fifth entry still reads 7 below, not 14.
  for (int i = 0; i < 70; ++i) m_pObject->Step(1.0f / 60.0f);
  EXPECT_EQ(Slot(2).pfSpeed[0], 4.0f);
  S_TEX_ANIMATION_ENTRY aEntries[5] = {};
  ASSERT_EQ(GetTexAnimationEntries(m_pModel, aEntries, 5), 5u);
  EXPECT_STREQ(aEntries[4].pszName, "txC0");
  EXPECT_EQ(aEntries[4].pfValues[0], 7.0f);
}

TEST_F(TexAnimationTest, ASlotAtItsTargetKeepsItsOffsetAndOnlyIntegrates) {
  Make({{Param("txC0", {0.5f, 0.25f, 0.125f, 0.375f})}});
  for (int i = 0; i < 3; ++i) m_pObject->Step(0.5f);
  EXPECT_EQ(Slot(0).pfOffset[0], 0.125f);
  EXPECT_EQ(Slot(0).pfOffset[1], 0.375f);
  // Speed times elapsed time: 0.5 × 1.5 = 0.75, and 0.25 × 1.5 = 0.375 for the second axis.
  EXPECT_FLOAT_EQ(Slot(0).afShift[0], 0.75f);
  EXPECT_FLOAT_EQ(Slot(0).afShift[1], 0.375f);
  EXPECT_EQ(m_pObject->GetClock(), 1.5f);
}

TEST_F(TexAnimationTest, AChangeBlendsOverSixtyStepsAndLandsOnTheSixtyFirst) {
  Make({{Param("txC0", {1.0f, -2.0f, 0.0f, 0.0f})}});
  m_pObject->SetSpeedScale(3.0f);  // from (1, −2) to (3, −6), starting at weight 0
  EXPECT_EQ(Slot(0).afPrevious[0], 1.0f);
  const float dt = 1.0f / 60.0f;
  for (int i = 1; i <= 60; ++i) m_pObject->Step(dt);
  // Sixty float steps of 1/60 add up to just under 1, so the blend needs one more step to end.
  // That step sets the exact target and clears the previous speed and the phase.
  EXPECT_LT(Slot(0).fBlendWeight, 1.0f);
  EXPECT_EQ(Slot(0).afPrevious[0], 1.0f) << "the 60th step still blends";
  EXPECT_GT(Slot(0).pfSpeed[0], 2.99f);
  EXPECT_GT(m_pObject->GetPhase(), 0.99f);
  EXPECT_EQ(m_pObject->GetPhase(), Slot(0).fBlendWeight);
  m_pObject->Step(dt);
  EXPECT_EQ(Slot(0).pfSpeed[0], 3.0f);
  EXPECT_EQ(Slot(0).pfSpeed[1], -6.0f);
  EXPECT_EQ(Slot(0).afPrevious[0], 0.0f);
  EXPECT_EQ(Slot(0).afPrevious[1], 0.0f);
  EXPECT_EQ(m_pObject->GetPhase(), 0.0f);

  // The visible scroll, speed × clock + offset, carried on from the integrated shift.
  const float fClockBefore = m_pObject->GetClock() - dt;
  const float fShiftBefore = Slot(0).afShift[0] - Slot(0).pfSpeed[0] * dt;
  float fWhole = 0.0f;
  EXPECT_NEAR(Slot(0).pfOffset[0], std::modf(fShiftBefore - 3.0f * fClockBefore, &fWhole), 1e-4f);
  EXPECT_LE(std::abs(Slot(0).pfOffset[0]), 1.0f);
}

TEST_F(TexAnimationTest, ANewTargetHalfWayStartsFromTheOldTargetAtTheMirroredWeight) {
  Make({{Param("txC0", {1.0f, 0.0f, 0.0f, 0.0f})}});
  m_pObject->SetSpeedScale(3.0f);
  for (int i = 0; i < 2; ++i) m_pObject->Step(0.25f);
  EXPECT_EQ(Slot(0).fBlendWeight, 0.5f);
  EXPECT_EQ(Slot(0).pfSpeed[0], 2.0f);
  // The scale applies to the base speed, so the target is 1 again, not 2 × 1. The old target 3
  // becomes the starting speed and the weight turns into 1 - 0.5, so the speed stays at 3 × 0.5 +
  // 1 × 0.5 = 2.
  m_pObject->SetSpeedScale(1.0f);  // turning back
  EXPECT_EQ(Slot(0).afPrevious[0], 3.0f);
  EXPECT_EQ(Slot(0).afTarget[0], 1.0f);
  EXPECT_EQ(Slot(0).fBlendWeight, 0.5f);
  m_pObject->Step(0.25f);
  EXPECT_EQ(Slot(0).pfSpeed[0], 1.5f);  // 1 × 0.75 + 3 × 0.25: no jump back to 3

  // A change that ran to its end starts the next one from weight 0, never below it.
  for (int i = 0; i < 4; ++i) m_pObject->Step(0.25f);
  EXPECT_EQ(Slot(0).pfSpeed[0], 1.0f);
  m_pObject->SetSpeedScale(2.0f);
  EXPECT_EQ(Slot(0).fBlendWeight, 0.0f);
  m_pObject->Step(0.25f);
  // One quarter step from weight 0: 1 × 0.75 + 2 × 0.25 = 1.25.
  EXPECT_EQ(Slot(0).pfSpeed[0], 1.25f);
}

TEST_F(TexAnimationTest, ClearOffsetsAndAModelWithoutAList) {
  Make({{Param("txC0", {1.0f, 0.0f, 0.5f, 0.5f})}});
  m_pObject->ClearOffsets();
  EXPECT_EQ(Slot(0).pfOffset[0], 0.0f);
  EXPECT_EQ(Slot(0).pfOffset[1], 0.0f);
  delete m_pObject;
  // Both pointers are cleared so that TearDown would not free them again if the second Make
  // stopped early.
  m_pObject = nullptr;
  m_pModel->Release();
  m_pModel = nullptr;

  Make({});
  EXPECT_EQ(m_pObject->GetListCount(), 0u);
  m_pObject->SetSpeedScale(2.0f);
  m_pObject->Step(1.0f);
  // The clock runs on even with no entries to animate.
  EXPECT_EQ(m_pObject->GetClock(), 1.0f);
}

}  // namespace

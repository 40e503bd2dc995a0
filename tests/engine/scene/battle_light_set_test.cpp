/*
 * Checks the light values that CBattleLightSet fills in and how they reach a scene context. Setup
 * takes a view distance and writes the environments, each an ambient colour with directional
 * lights, and the light vectors of each view. ApplyToScene then hands one environment to a
 * context. The plain tests read the values back through the getters, while the fixture tests need
 * a device and a scene and compare the context's records with the set.
 */
#include "engine/scene/battle_light_set.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/system/dx9_system.h"
#include "engine/scene/scene.h"
#include "tests/engine/render/test_device_fixture.h"

namespace zeb2 {
namespace {

void ExpectVec(const S_VECTOR4& actual, const S_VECTOR4& expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.z, expected.z);
  EXPECT_EQ(actual.w, expected.w);
}

// Copies the four bytes of x unconverted, because x can carry an integer in a float's place. The
// view light's 4 would read as a float very close to zero.
uint32_t Word(const S_VECTOR4& v) {
  uint32_t w;
  std::memcpy(&w, &v.x, 4);
  return w;
}

TEST(BattleLightSetTest, ConstructedEmpty) {
  CBattleLightSet set;
  for (uint32_t v = 0; v < CBattleLightSet::kViewCount; ++v)
    for (uint32_t i = 0; i < 4; ++i) ExpectVec(set.GetViewLight(v)[i], S_VECTOR4{0, 0, 0, 0});
  EXPECT_EQ(set.GetEnvironment(0)->dwDirectionalCount, 0u);
  EXPECT_EQ(set.GetEnvironment(2), nullptr);
  EXPECT_EQ(set.GetViewLight(2), nullptr);
}

TEST(BattleLightSetTest, SetupWritesTheDefaults) {
  CBattleLightSet set;
  set.Setup(0);
  const S_VECTOR4 ambient{0.20320313f, 0.24835938f, 0.33867186f, 1.0f};
  const S_VECTOR4 sun{-0.21949098f, -0.5299192f, -0.8191515f, 0.0f};
  const auto* e0 = set.GetEnvironment(0);
  const auto* e1 = set.GetEnvironment(1);
  ExpectVec(e0->vAmbient, ambient);
  ExpectVec(e1->vAmbient, ambient);
  ExpectVec(e0->avDirectional[0][0], sun);
  // The second sun vector of environment 0 is 1.2 times that of environment 1 in x, y and z, for
  // example 0.99609375 * 1.2 = 1.1953125, while w stays 1.
  ExpectVec(e0->avDirectional[0][1], S_VECTOR4{1.1953125f, 1.1654297f, 1.0160156f, 1.0f});
  ExpectVec(e0->avDirectional[1][0], S_VECTOR4{0.12940952f, -0.8660253f, 0.4829629f, 0.0f});
  ExpectVec(e0->avDirectional[1][1], S_VECTOR4{0.25f, 0.3f, 0.4f, 0.0f});
  ExpectVec(e1->avDirectional[0][0], sun);
  ExpectVec(e1->avDirectional[0][1], S_VECTOR4{0.99609375f, 0.9711914f, 0.8466797f, 1.0f});
  ExpectVec(e1->avDirectional[1][0], S_VECTOR4{0.85f, -0.257107f, -0.457107f, 0.0f});
  // An all-zero second vector does not drop the light: the count below is still 2.
  ExpectVec(e1->avDirectional[1][1], S_VECTOR4{0, 0, 0, 0});
  EXPECT_EQ(e0->dwDirectionalCount, 2u);
  EXPECT_EQ(e1->dwDirectionalCount, 2u);
}

TEST(BattleLightSetTest, ViewLightRangesFollowTheViewDistance) {
  // Distances 0, 1 and 2 are the distinct cases; 5 gets the same pair as 2, 1000 and 10000.
  const struct {
    uint32_t dwDistance;
    float fFirst, fSecond;
  } kCases[] = {{0, 0.0f, 45000.0f}, {1, 1000.0f, 20000.0f}, {2, 1000.0f, 10000.0f}, {5, 1000.0f, 10000.0f}};
  for (const auto& c : kCases) {
    CBattleLightSet set;
    set.Setup(c.dwDistance);
    for (uint32_t v = 0; v < CBattleLightSet::kViewCount; ++v) {
      const S_VECTOR4* p = set.GetViewLight(v);
      ExpectVec(p[0], S_VECTOR4{0, 0, 0, 0});
      EXPECT_EQ(Word(p[1]), 4u);
      EXPECT_EQ(p[1].y, c.fFirst) << "distance " << c.dwDistance;
      EXPECT_EQ(p[1].z, c.fSecond) << "distance " << c.dwDistance;
      EXPECT_EQ(p[1].w, 0.8f);
      ExpectVec(p[2], S_VECTOR4{0.2f, 0.2f, 0.2f, 10.0f});
      ExpectVec(p[3], S_VECTOR4{0.54785156f, 0.6972656f, 0.99609375f, 0.5f});
    }
  }
}

// The scene is made from the fixture's device, so it is created after DeviceTest::SetUp and
// released before DeviceTest::TearDown. The null check covers a SetUp that stopped before the
// scene existed.
class BattleLightSetSceneTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_pScene = CScene::Create(m_pDevice, 16 * 1024, nullptr);
    ASSERT_NE(m_pScene, nullptr);
    m_Set.Setup(2);
  }
  void TearDown() override {
    if (m_pScene != nullptr) {
      EXPECT_EQ(CDX9System::ReleaseResource(m_pScene), 0);
    }
    DeviceTest::TearDown();
  }
  CScene* m_pScene = nullptr;
  CBattleLightSet m_Set;
};

TEST_F(BattleLightSetSceneTest, ApplyHandsOverAmbientAndDirectionalLightsOnly) {
  // Two directional, two point and one spot light configured, with an ambient colour.
  CSceneContext* pContext = m_pScene->CreateSceneContext(2 | (2 << 4) | (1 << 8) | 0x8000);
  ASSERT_NE(pContext, nullptr);
  S_VECTOR4 point[8] = {};
  pContext->SetPointLights(2, point);
  // Point and spot counts are made non-zero first, so the zeros expected after ApplyToScene show
  // that it cleared them.
  pContext->SetSetWord(static_cast<uint16_t>(pContext->GetSetWord() | (1 << 8)));

  m_Set.ApplyToScene(pContext, 1);
  EXPECT_EQ(pContext->GetCount(kLightGroupDirectional), 2u);
  EXPECT_EQ(pContext->GetCount(kLightGroupPoint), 0u);
  EXPECT_EQ(pContext->GetCount(kLightGroupSpot), 0u);
  EXPECT_TRUE(pContext->HasAmbient());
  const auto* e1 = m_Set.GetEnvironment(1);
  ExpectVec(*pContext->GetAmbientRecord(), e1->vAmbient);
  EXPECT_EQ(std::memcmp(pContext->GetGroupRecords(kLightGroupDirectional), e1->avDirectional,
                        sizeof e1->avDirectional),
            0);

  // Applied again with the other environment, as the drawing does several times a view.
  m_Set.ApplyToScene(pContext, 0);
  EXPECT_EQ(pContext->GetCount(kLightGroupDirectional), 2u);
  // Records lie flat, two vectors per light, so index 1 is the first light's second vector. Its x
  // is 1.1953125 in environment 0 and 0.99609375 in environment 1, which makes the switch visible.
  ExpectVec(pContext->GetGroupRecords(kLightGroupDirectional)[1], m_Set.GetEnvironment(0)->avDirectional[0][1]);
  EXPECT_EQ(pContext->GetCount(kLightGroupPoint), 0u);

  m_Set.ApplyToScene(pContext, 2);  // no such environment: nothing changes
  m_Set.ApplyToScene(nullptr, 0);
  ExpectVec(pContext->GetGroupRecords(kLightGroupDirectional)[1], m_Set.GetEnvironment(0)->avDirectional[0][1]);
  CDX9System::ReleaseResource(pContext);
}

// The argument 1 asks for one directional light and lacks the 0x8000 ambient bit used above, so
// only the first pair of the environment's two arrives and the count stops at 1.
TEST_F(BattleLightSetSceneTest, AContextWithRoomForOneDirectionalLightGetsTheFirst) {
  CSceneContext* pContext = m_pScene->CreateSceneContext(1);
  ASSERT_NE(pContext, nullptr);
  m_Set.ApplyToScene(pContext, 0);
  EXPECT_EQ(pContext->GetCount(kLightGroupDirectional), 1u);
  const auto* e0 = m_Set.GetEnvironment(0);
  ExpectVec(pContext->GetGroupRecords(kLightGroupDirectional)[0], e0->avDirectional[0][0]);
  ExpectVec(pContext->GetGroupRecords(kLightGroupDirectional)[1], e0->avDirectional[0][1]);
  EXPECT_FALSE(pContext->HasAmbient());  // no room for an ambient colour
  CDX9System::ReleaseResource(pContext);
}

}  // namespace
}  // namespace zeb2

// Whole effect definition files that the load refuses or takes, run where they load:
// the sample data's debris whose height track was moved onto the particles' pool-node
// head, and line trails whose strip unit names no frame animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/effect/effect_data.h"
#include "engine/effect/effect_data_validator.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/effect/unit/effect_unit.h"
#include "tests/engine/effect/effect_instance_fixture.h"
#include "tests/engine/effect/particles/particle_fixture.h"
#include "tests/engine/effect/render/effect_slot_fixture.h"
#include "tools/engine/effect/effect_catalogue.h"

namespace zeb2 {
namespace {

// The sample data makes its effects this much larger than the catalogue.
constexpr float kSampleScale = 100.0f;

std::vector<uint8_t> FileOf(const std::vector<uint8_t>& image) {
  tools::CEffectDataWriter writer;
  writer.AddEffect(writer.AddContainer(), kEffectKindParticle, {}, image);
  return writer.Build();
}

// The offset in the image of the output word of the first track of its first unit that
// writes at nOutput.
size_t TrackOutputAt(std::vector<uint8_t>& image, int32_t nOutput) {
  uint8_t* pUnit = EffectImageElement(image.data(), kEffectListUnits, 0);
  for (uint32_t i = 0; i < EffectLoadU32(pUnit, kEffectUnitTrackCountAt); ++i) {
    const uint8_t* pTrack = EffectUnitTrack(pUnit, i);
    if (EffectLoadS32(pTrack, 8) == nOutput) return static_cast<size_t>(pTrack + 8 - image.data());
  }
  ADD_FAILURE() << "no track writes at " << nOutput;
  return 0;
}

TEST(EffectDefinitionChecks, ATrackOntoTheParticlesNodeHeadIsRefusedAtLoad) {
  test::CReservationHeap heap(4 << 20);
  ASSERT_TRUE(heap.IsReady());
  std::vector<uint8_t> image = tools::BuildEffectImage(tools::kEffectDebris, kSampleScale);
  const size_t nOutputAt = TrackOutputAt(image, 40);  // the height
  for (int32_t nOutput : {40, 14, 12, 8, 0}) {
    SCOPED_TRACE(nOutput);
    EffectStoreU32(image.data(), nOutputAt, static_cast<uint32_t>(nOutput));
    const std::vector<uint8_t> file = FileOf(image);
    const bool bAsWritten = nOutput == 40;
    EXPECT_EQ(ValidateEffectData(file.data(), file.size()), bAsWritten);
    CEffectData* pData = test::LoadEffectData(file, heap.Get());
    EXPECT_EQ(pData != nullptr, bAsWritten);
    if (pData) pData->Release();
  }
}

class EffectDefinitionRunTest : public DeviceTest {
 protected:
  test::CReservationHeap m_Heap{8 << 20};
  test::CParticleKindScope m_Kind;
};

// A line strip reads no frame animation, so its unit may name none: the line trail
// without either loads, plays, steps and draws its lines. A billboard without one is
// still refused.
TEST_F(EffectDefinitionRunTest, ALineTrailWithoutFrameAnimationsLoadsPlaysAndDraws) {
  std::vector<uint8_t> image = tools::BuildEffectImage(tools::kEffectLineTrail, kSampleScale);
  uint8_t* pUnit = EffectImageElement(image.data(), kEffectListUnits, 0);
  ASSERT_EQ(EffectUnitKind(pUnit), 5u);
  EffectStoreU32(pUnit, kEffectUnitFrameAnimationAt, 0);
  EffectStoreU32(pUnit, kEffectStripFrameAnimationAt, 0);

  const S_EFFECT_SYSTEM_PARAMETERS params{256, 4 << 20, 0, 1 << 18};
  CEffectSystem* pSystem = CEffectSystem::Create(m_pDevice, &params, m_Heap.Get());
  ASSERT_NE(pSystem, nullptr);
  CEffectData* pData = test::LoadEffectData(FileOf(image), pSystem->GetHeapB());
  ASSERT_NE(pData, nullptr);
  CEffectObject* pObject = CEffectObject::Create(pData, nullptr, pSystem->GetHeapB(), pSystem->GetBuddyHeap(), 0);
  ASSERT_NE(pObject, nullptr);
  CDX9EffectDisplayList* pList = pSystem->CreateDisplayList(256, 1, nullptr);
  ASSERT_NE(pList, nullptr);
  const S_CAMERA camera = test::LookAlongZ({0, 300, -1500, 1}, 1.0f, 5000.0f);
  auto* pEffect = static_cast<CParticleEffect*>(pObject->GetContainer(0)->GetEffect(0));
  size_t nLineStrips = 0;
  uint32_t dwMostLive = 0;
  for (int frame = 1; frame <= 90; ++frame) {
    ASSERT_EQ(CEffectSystem::BeginFrame(1, pList, &camera, nullptr, nullptr), pList);
    pEffect->StepSystem(1.0f / 30.0f);
    uint32_t dwLive = 0, dwBytes = 0;
    pEffect->GetStatistics(&dwLive, &dwBytes);
    dwMostLive = std::max(dwMostLive, dwLive);
    CEffectObject::Submit(pList, pObject);
    pSystem->EndRegistration(pList);
    Log().Clear();
    ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
    ASSERT_TRUE(pSystem->DrawDisplayList(pList, nullptr, 0));
    m_pDevice->EndScene();
    for (const plat::GfxLogRecord& r : Calls(plat::GfxCall::DrawPrimitive))
      if (r.a[0] == plat::D3DPT_LINESTRIP && r.a[2] >= 1 && r.hr == plat::D3D_OK) ++nLineStrips;
  }
  EXPECT_GT(dwMostLive, 0u);
  EXPECT_GT(nLineStrips, 0u) << "no line drawn";
  pList->Release();
  pObject->Release();
  pData->Release();
  pSystem->Release();

  std::vector<uint8_t> sparks = tools::BuildEffectImage(tools::kEffectSparks, kSampleScale);
  EffectStoreU32(EffectImageElement(sparks.data(), kEffectListUnits, 0), kEffectUnitFrameAnimationAt, 0);
  const std::vector<uint8_t> file = FileOf(sparks);
  EXPECT_FALSE(ValidateEffectData(file.data(), file.size())) << "a billboard without a frame animation";
}

}  // namespace
}  // namespace zeb2

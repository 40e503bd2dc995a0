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

}  // namespace
}  // namespace zeb2

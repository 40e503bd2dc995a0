// Strip particles take the template's item words, the kind's routine and the unit the
// first time their block hands their node out; the block's nodes stay untouched until
// then, and a template change reaches only the nodes prepared after it, as when every
// node was prepared with the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/effect/object/effect_param.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/effect/unit/effect_unit_validator.h"
#include "engine/system/math_values.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tests/support/resident_pages.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace zeb2 {
namespace {

constexpr size_t kTextureAt = 28;  // in the item words
constexpr uint32_t kTextureId = 14;

uint16_t Texture(const uint8_t* p) {
  uint16_t w = 0;
  std::memcpy(&w, p + kTextureAt, 2);
  return w;
}

struct SStripUnit {
  uint8_t* pImage = nullptr;
  uint8_t* pUnit = nullptr;
};

// A written strip unit of the kind in the heap, its first block made and reset.
SStripUnit MakeStripUnit(test::CReservationHeap& heap, uint32_t dwKind, uint32_t dwCapacity) {
  tools::SEffectUnitSpec spec;
  spec.dwKind = dwKind;
  spec.wPoints = 8;
  spec.fSpacing = 0.05f;
  spec.fLife = 100.0f;
  spec.dwParticleSize = EffectStripParticleSize(dwKind, 8);
  spec.dwCapacityA = dwCapacity;
  spec.dwCapacityB = 1;
  std::vector<uint8_t> bytes;
  const tools::SEffectUnitLayout layout = tools::WriteEffectUnit(&bytes, spec);
  SStripUnit s;
  s.pImage = static_cast<uint8_t*>(heap.Get()->Alloc(bytes.size()));
  if (s.pImage == nullptr) return s;
  std::copy(bytes.begin(), bytes.end(), s.pImage);
  s.pUnit = s.pImage + layout.nUnitAt;
  EXPECT_TRUE(ValidateEffectUnit(s.pUnit, {s.pImage, s.pImage + bytes.size()}));
  EffectUnitClearRunWords(s.pUnit);
  EXPECT_TRUE(EffectUnitInitialise(s.pUnit, heap.Get()));
  EffectUnitReset(s.pUnit);
  return s;
}

uint8_t* Spawn(uint8_t* pUnit) {
  const S_MATRIX44 m = kIdentity;
  const S_VECTOR4 at{0, 0, 0, 1};
  return EffectUnitSpawn(pUnit, {nullptr, nullptr, &m, &at, nullptr}, 0.0f, nullptr);
}

TEST(EffectStripPrepareTest, ANewBlockStaysUntouchedAndEachNodeIsPreparedOnItsFirstUse) {
  for (uint32_t k : {4u, 5u, 6u}) {
    SCOPED_TRACE(k);
    test::CReservationHeap heap(8 << 20);  // fresh memory for each kind
    ASSERT_TRUE(heap.IsReady());
    const SStripUnit s = MakeStripUnit(heap, k, 4000);
    ASSERT_NE(s.pUnit, nullptr);
    S_EFFECT_NODE_POOL* pBlock = EffectUnitFirstBlock(s.pUnit);
    ASSERT_NE(pBlock, nullptr);
    const uint32_t dwSize = EffectStripParticleSize(k, 8);
    const uint8_t* pNodes = reinterpret_cast<uint8_t*>(EffectNodePoolFirstNode(pBlock));
    const size_t nNodeBytes = size_t{pBlock->wNodeCount} * dwSize;
    // The heap writes the first page (the pool fields) and the last (its header of the
    // block behind the pool).
    EXPECT_LE(test_support::CountResidentPages(pNodes, nNodeBytes), 2);

    uint8_t* p = Spawn(s.pUnit);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(EffectLoadU32(p, kEffectStripItemAt), kEffectPrimCallback);
    EXPECT_EQ(Texture(p), Texture(EffectUnitTemplate(s.pUnit)));
    uint8_t* pBound = nullptr;
    std::memcpy(&pBound, p + kEffectStripUnitAt, sizeof pBound);
    EXPECT_EQ(pBound, s.pUnit);
    PFN_EFFECT_PRIM_CALLBACK pfn = nullptr;
    std::memcpy(&pfn, p + kEffectStripRoutineAt, sizeof pfn);
    EXPECT_EQ(pfn, k == 4 ? &EffectStripRibbonRoutine : k == 5 ? &EffectStripLineRoutine : &EffectStripBladeRoutine);
    EXPECT_LE(test_support::CountResidentPages(pNodes, nNodeBytes), test_support::CountResidentPages(p, dwSize) + 1)
        << "the first node's pages only";
    EffectUnitReleasePools(s.pUnit);
    heap.Get()->Free(s.pImage);
  }
}

TEST(EffectStripPrepareTest, ATemplateTextureChangeReachesOnlyBlocksMadeAfterIt) {
  test::CReservationHeap heap(1 << 20);
  ASSERT_TRUE(heap.IsReady());
  const SStripUnit s = MakeStripUnit(heap, 4, 6);
  ASSERT_NE(s.pUnit, nullptr);
  uint8_t* pTemplate = EffectUnitTemplate(s.pUnit);
  const uint16_t wBefore = Texture(pTemplate);
  uint8_t* pFirst = Spawn(s.pUnit);
  ASSERT_NE(pFirst, nullptr);

  S_EFFECT_PARAM texture{};
  texture.dwId = kTextureId;
  texture.wSize = 2;
  texture.wType = kEffectParamInt;
  texture.nValue = wBefore + 5;
  EffectUnitSetParameter(s.pUnit, MakeEffectCommand(kEffectCommandValue, kEffectElementUnitTemplates), &texture);
  ASSERT_EQ(Texture(pTemplate), wBefore + 5);

  // Nodes of the block made before the change keep the words it was prepared with,
  // whether they were used before or not, also after a reset.
  uint8_t* pSecond = Spawn(s.pUnit);
  ASSERT_NE(pSecond, nullptr);
  EXPECT_NE(pSecond, pFirst);
  EXPECT_EQ(Texture(pSecond), wBefore);
  EffectUnitReset(s.pUnit);
  for (int i = 0; i < 6; ++i) {
    uint8_t* p = Spawn(s.pUnit);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Texture(p), wBefore) << i;
  }

  // A block made after the change takes the changed words.
  EffectUnitReleasePools(s.pUnit);
  ASSERT_TRUE(EffectUnitInitialise(s.pUnit, heap.Get()));
  uint8_t* pNew = Spawn(s.pUnit);
  ASSERT_NE(pNew, nullptr);
  EXPECT_EQ(Texture(pNew), wBefore + 5);
  EffectUnitReleasePools(s.pUnit);
  heap.Get()->Free(s.pImage);
}

}  // namespace
}  // namespace zeb2

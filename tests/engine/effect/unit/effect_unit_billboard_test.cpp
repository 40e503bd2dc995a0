// Unit kinds 0 to 2: the particle update's life rules and the point and box culls with
// what they register.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/object/effect_param.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/scene/scene_effect_services.h"
#include "tests/engine/effect/effect_heap_fixture.h"

namespace zeb2 {
namespace {

// The particle template starts 320 bytes into the unit record and takes 160 bytes, so the frame
// animation that MakeUnit places behind it starts at 480.
constexpr size_t kBillboardTemplateAt = 320;
constexpr uint32_t kBillboardSize = 160;

// Stands in for the engine and keeps what a submit hands over. AddEffects notes the batch size and
// then lets the base class pass the items on, so batched items also end up in m_Items.
class CRecordingEngine final : public IEffectEngine {
 public:
  struct SItem {
    void* pItem;
    float fDepth;
  };
  void AddEffect(void* pItem, float fDepth, uint32_t) override { m_Items.push_back({pItem, fDepth}); }
  void AddEffects(void* const* ppItems, const float* pfDepths, uint32_t dwCount) override {
    m_BatchSizes.push_back(dwCount);
    IEffectEngine::AddEffects(ppItems, pfDepths, dwCount);
  }
  std::vector<SItem> m_Items;
  std::vector<uint32_t> m_BatchSizes;
};

// With the identity as view projection, a particle's x, y, z, w are its clip coordinates, so the
// tests can place it directly against the bounds.
S_EFFECT_UNIT_CAMERA IdentityCamera(float fScale = 1.0f) {
  S_EFFECT_UNIT_CAMERA camera{};
  camera.viewProjection.m[0] = camera.viewProjection.m[5] = camera.viewProjection.m[10] = camera.viewProjection.m[15] = 1;
  camera.fScaleX = camera.fScaleY = fScale;
  return camera;
}

class EffectBillboardTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_Heap.IsReady()); }
  // Tests that build several units call this by hand between them. Clearing m_pUnit makes the
  // fixture's own later call a no-op. The pools go first because they are reached through the unit
  // record.
  void TearDown() override {
    if (!m_pUnit) return;
    EffectUnitReleasePools(m_pUnit);
    m_Heap.Get()->Free(m_pUnit);
    m_pUnit = nullptr;
  }
  // Builds a zeroed 512-byte record: unit, template at 320, animation at 480. The pointer in
  // m_pUnit is overwritten, so a previous unit must be torn down first.
  void MakeUnit(uint32_t dwKind, uint8_t byLife, uint32_t dwCapacity = 8) {
    const size_t nAnimationAt = kBillboardTemplateAt + kBillboardSize;
    m_pUnit = static_cast<uint8_t*>(m_Heap.Get()->Alloc(nAnimationAt + 32));
    std::memset(m_pUnit, 0, nAnimationAt + 32);
    EffectStoreU32(m_pUnit, kEffectUnitKindAt, dwKind);
    EffectStoreU32(m_pUnit, kEffectUnitFlagsAt, kEffectUnitEnabled);
    EffectStoreU32(m_pUnit, kEffectUnitCapacityAAt, 1);
    EffectStoreU32(m_pUnit, kEffectUnitCapacityBAt, dwCapacity);
    // Offsets are stored relative to the field that holds them, not to the start of the record.
    EffectStoreU32(m_pUnit, kEffectUnitTemplateAt, kBillboardTemplateAt - kEffectUnitTemplateAt);
    EffectStoreU32(m_pUnit, kEffectUnitFrameAnimationAt, static_cast<uint32_t>(nAnimationAt - kEffectUnitFrameAnimationAt));
    EffectStoreU32(m_pUnit, nAnimationAt + 12, 1);
    // All bits set marks an attribute as absent. Zero would be a valid-looking offset, so the
    // memset alone is not enough.
    for (uint32_t i = 0; i < kEffectAttributeCount; ++i) EffectStoreU32(m_pUnit, kEffectUnitAttributesAt + 4 * i, ~0u);
    m_pUnit[kEffectUnitLifeFlagsAt] = byLife;
    // The first template word is the particle size, which initialising needs to lay out the block.
    EffectStoreU32(m_pUnit + kBillboardTemplateAt, 0, kBillboardSize);
    ASSERT_TRUE(EffectUnitInitialise(m_pUnit, m_Heap.Get()));
  }
  // A particle with its life, width and height, at a point (kinds 0, 1) or a centre (kind 2).
  uint8_t* Particle(S_VECTOR4 at, float fWidth = 0, float fHeight = 0, float fLife = 10) {
    uint8_t* p = EffectUnitSpawn(m_pUnit, S_EFFECT_SPAWN_CONTEXT{}, 0);
    EXPECT_NE(p, nullptr);
    if (!p) return nullptr;
    // Kind 2 keeps its position at 112 and its life at 136; kinds 0 and 1 keep them at 64 and 88.
    const bool bOriented = EffectUnitKind(m_pUnit) == 2;
    EffectStoreFloat(p, 36, fWidth);
    EffectStoreFloat(p, 40, fHeight);
    EffectStoreFloat(p, bOriented ? 136 : 88, fLife);
    std::memcpy(p + (bOriented ? 112 : 64), &at, sizeof at);
    return p;
  }
  // The age lies four bytes behind the life in either layout: 140 after 136, 92 after 88.
  float Age(const uint8_t* p) const { return EffectLoadFloat(p, EffectUnitKind(m_pUnit) == 2 ? 140 : 92); }
  uint32_t Live() const {
    uint32_t n = 0;
    EffectUnitCountParticles(m_pUnit, &n, nullptr);
    return n;
  }
  void Submit(const S_EFFECT_UNIT_CAMERA& camera) { EffectUnitOps(EffectUnitKind(m_pUnit))->pSubmit(m_pUnit, &m_Engine, camera); }

  test::CReservationHeap m_Heap{1 << 16};
  uint8_t* m_pUnit = nullptr;
  CRecordingEngine m_Engine;
};

// With w = 1 the left edge is at -1 minus the reach. Kind 0 reaches 1, so -2.25 lies beyond -2 and
// is culled. Kind 1 reaches 1.5, so -2.25 is inside -2.5 and -2.75 is not.
TEST_F(EffectBillboardTest, PointCullBoundsAreStrictAndKindOneUsesTheSumOfWidthAndHeight) {
  struct Case {
    const char* pName;
    uint32_t dwKind;
    S_VECTOR4 at;
    bool bVisible;
  };
  // d = 1; width 2 and height 1 with sx = 0.5: kind 0 reaches 1 on x, kind 1 reaches 1.5.
  const Case cases[] = {
      {"z = d", 0, {0, 0, 1, 1}, false},
      {"z inside", 0, {0, 0, 0.5f, 1}, true},
      {"z = -d", 0, {0, 0, -1, 1}, false},
      {"kind 0, 2.25 left", 0, {-2.25f, 0, 0, 1}, false},
      {"kind 1, 2.25 left", 1, {-2.25f, 0, 0, 1}, true},
      {"kind 1, 2.75 left", 1, {-2.75f, 0, 0, 1}, false},
      {"w not finite", 0, {0, 0, 0, std::numeric_limits<float>::infinity()}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    MakeUnit(c.dwKind, 0);
    uint8_t* p = Particle(c.at, 2, 1);
    // The recorder outlives each unit, so items of the previous case have to go before the count
    // is checked.
    m_Engine.m_Items.clear();
    Submit(IdentityCamera());
    ASSERT_EQ(m_Engine.m_Items.size(), c.bVisible ? 1u : 0u);
    if (c.bVisible) {
      EXPECT_EQ(m_Engine.m_Items[0].pItem, p + 16) << "the display item";
      EXPECT_EQ(m_Engine.m_Items[0].fDepth, 1.0f);
    }
    EXPECT_EQ(Live(), 1u) << "without life flag bit 3 a culled particle lives on";
    TearDown();
  }
}

// The particle at z = 5 lies beyond w = 1. No update runs here, so it is the submit itself that
// kills it.
TEST_F(EffectBillboardTest, ACulledParticleDiesOnlyWithTheCullFlag) {
  MakeUnit(0, kEffectLifeKillCulled);
  Particle({0, 0, 5, 1});
  Particle({0, 0, 0, 1});
  Submit(IdentityCamera());
  EXPECT_EQ(m_Engine.m_Items.size(), 1u);
  EXPECT_EQ(Live(), 1u);
}

// A submit files its visible particles in batches, in the order of the unit's walk
// (newest first), each at its own depth; culled ones are killed between them.
TEST_F(EffectBillboardTest, VisibleParticlesAreFiledInBatchesInWalkOrder) {
  for (const uint32_t dwKind : {0u, 2u}) {
    SCOPED_TRACE(dwKind);
    MakeUnit(dwKind, kEffectLifeKillCulled, 150);
    std::vector<uint8_t*> spawned;
    // Every third particle lies beyond the far bound (z = 2w) and is culled.
    for (uint32_t i = 0; i < 150; ++i) {
      // Each particle gets its own w, from 1.00 to 2.49, so a wrong order shows in the depths of
      // kind 0 as well as in the pointers.
      const float w = 1.0f + 0.01f * static_cast<float>(i);
      spawned.push_back(Particle({0, 0, i % 3 == 2 ? 2 * w : 0, w}, 0.1f, 0.1f));
    }
    m_Engine.m_Items.clear();
    m_Engine.m_BatchSizes.clear();
    Submit(IdentityCamera());
    std::vector<void*> expected;
    std::vector<float> depths;
    // Walks the spawn order backwards, as the unit does. The test sits in the condition because an
    // unsigned index cannot go below zero.
    for (uint32_t i = 150; i-- > 0;) {
      if (i % 3 == 2) continue;
      expected.push_back(spawned[i] + 16);
      // A point particle's depth is its w; an oriented one's here is past the cap.
      depths.push_back(dwKind == 2 ? kEffectOrientedMaxDepth : 1.0f + 0.01f * static_cast<float>(i));
    }
    ASSERT_EQ(m_Engine.m_Items.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(m_Engine.m_Items[k].pItem, expected[k]) << k;
      EXPECT_EQ(m_Engine.m_Items[k].fDepth, depths[k]) << k;
    }
    // Of 150 particles 50 are culled. The remaining 100 fill one batch of 64 and leave 36 for a
    // final, shorter one.
    EXPECT_EQ(m_Engine.m_BatchSizes, (std::vector<uint32_t>{64, 36}));
    EXPECT_EQ(Live(), 100u);
    TearDown();
  }
}

TEST_F(EffectBillboardTest, OrientedParticlesRegisterAtTheirDepthCappedBelowOne) {
  // A w of 5 is cut to the cap just below one, while 0.5 is under it and passes unchanged.
  for (const auto& c : {std::pair{5.0f, 0.9999881f}, {0.5f, 0.5f}}) {
    MakeUnit(2, 0);
    Particle({0, 0, 0, c.first}, 1, 1);
    m_Engine.m_Items.clear();
    Submit(IdentityCamera());
    ASSERT_EQ(m_Engine.m_Items.size(), 1u) << c.first;
    EXPECT_EQ(m_Engine.m_Items[0].fDepth, c.second);
    TearDown();
  }
  MakeUnit(2, kEffectLifeKillCulled);
  Particle({10, 0, 0, 1}, 1, 1);
  Submit(IdentityCamera());
  EXPECT_EQ(Live(), 0u) << "outside the view";
}

TEST_F(EffectBillboardTest, ParticlesAgeAndDieAtTheirLife) {
  MakeUnit(0, 0);
  uint8_t* p = Particle({0, 0, 0, 1}, 1, 1, 1.0f);
  // Both kill rules are switched on after the spawn. The particle's alpha is 0, so the fade rule
  // would end it at once if it applied without alpha tracks.
  m_pUnit[kEffectUnitLifeFlagsAt] = kEffectLifeKillAtAge | kEffectLifeKillFaded;
  EXPECT_EQ(Age(p), 0.0f);
  EffectUnitUpdate(m_pUnit, 0.5f, false);
  EXPECT_EQ(Age(p), 0.5f);
  EXPECT_EQ(Live(), 1u) << "alpha 0 without tracks is not faded out";
  // The age becomes 0.5 + 0.49998 = 0.99998 against a life of 1, which is still short of the point
  // where the particle dies.
  EffectUnitUpdate(m_pUnit, 0.49998f, false);
  EXPECT_EQ(Live(), 1u) << "age 0.99998";
  // Starting again from zero lets a single step give the exact age. It shows that death comes
  // slightly before the full life of 1.
  EffectStoreFloat(p, 92, 0.0f);
  EffectUnitUpdate(m_pUnit, 0.99998808f, false);
  EXPECT_EQ(Live(), 0u) << "age 0.99998808";
}

TEST_F(EffectBillboardTest, ADisabledUnitFreezesItsParticlesButStillDrawsThem) {
  MakeUnit(0, 0);
  uint8_t* p = Particle({0, 0, 0, 1});
  // A null value switches the units off.
  EffectUnitSetParameter(m_pUnit, MakeEffectCommand(kEffectCommandVisible, kEffectElementUnits), nullptr);
  EffectUnitUpdate(m_pUnit, 0.5f, false);
  EXPECT_EQ(Age(p), 0.0f);
  Submit(IdentityCamera());
  EXPECT_EQ(m_Engine.m_Items.size(), 1u);
}

TEST_F(EffectBillboardTest, AParticleWithoutTheLiveBitIsFreedUnupdated) {
  MakeUnit(0, 0);
  uint8_t* pGone = Particle({0, 0, 0, 1});
  uint8_t* pStays = Particle({0, 0, 0, 1});
  // The node header lies at the start of the particle, so the particle pointer can be cast to it.
  // After the update pGone points to a freed node and must not be read.
  reinterpret_cast<S_EFFECT_NODE*>(pGone)->wState &= ~kEffectParticleLive;
  EffectUnitUpdate(m_pUnit, 0.25f, false);
  EXPECT_EQ(Live(), 1u);
  // The walk goes on past the node it freed and still ages the other particle.
  EXPECT_EQ(Age(pStays), 0.25f);
}

}  // namespace
}  // namespace zeb2

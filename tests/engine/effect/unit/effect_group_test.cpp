// Group units: particles that emit into their own child units. A written image with one
// group (a sub-emitter into a kind-0 child) runs as a particle effect; the cases drive
// its particles' state by hand where the rule needs it.
#include "engine/effect/unit/effect_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/effect/effect_data_validator.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/unit/effect_unit_validator.h"
#include "tests/engine/effect/particles/particle_fixture.h"
#include "tools/engine/effect/effect_group_writer.h"

namespace zeb2 {
namespace {

// Builds an effect image in which an emitter feeds a group unit, whose particles in turn emit into
// child units through a sub-emitter, then checks how such an image is validated, loaded, stepped
// and commanded. A test builds or runs the image, bursts group particles into it, and reads
// counts, ages and references straight from the units' memory. Rate and carry live in the group
// particle's own record, so a test can stop one particle without touching its neighbour. A child
// particle keeps a counted reference to the frame of the group particle that made it, which links
// the lifetimes checked here.
constexpr int32_t kGroupAttrAt = static_cast<int32_t>(tools::EffectGroupWriterAttributesAt(1));

class EffectGroupTest : public test::ParticleFixture {
 protected:
  // Tests fill this by position, so the order of the fields matters: {0, 30.0f, 1} means no group
  // flags, rate 30 and rate x dt.
  struct SOptions {
    uint8_t byGroupFlags = 0;
    float fRate = 0.0f;
    uint32_t dwEmitterFlags = 1;  // rate x dt
    uint32_t dwChildren = 1;
  };

  // An image: an emitter into a group, whose sub-emitter makes kind-0 children (with
  // their parent link) through the group's own spawn link.
  std::vector<uint8_t> Build(const SOptions& o) {
    std::vector<size_t> children, childLinks;
    for (uint32_t i = 0; i < o.dwChildren; ++i) {
      tools::SEffectUnitSpec spec;
      spec.dwCapacityA = 1;
      spec.dwCapacityB = 64;
      spec.dwParticleSize = test::kParticleSize;
      // A life far longer than the stepped time keeps children from ageing out, so a falling count
      // means they were killed.
      spec.fLife = 100.0f;
      spec.attributes = {{6, test::kParticleWorldAt}, {10, test::kParticleVelocityAt}, {12, test::kParticleFrameAt},
                         {27, test::kParticleMassAt}, {9, test::kParticlePositionAt}, {26, 224}};
      // Op {4, 0} stores the parent and adds a reference to it. The tests that compare the group
      // frame's count with the number of children rest on this op.
      spec.ops = {{0, 0}, {1, 5}, {2, 2}, {5, 1}, {4, 0}};
      children.push_back(tools::WriteEffectUnit(&m_Bytes, spec).nUnitAt);
      m_Spec.nestedUnits.push_back(children.back());
    }
    // The sub-emitter gets one link, to child 0, so further children receive no particles and
    // serve just as targets for commands.
    const size_t nChildLink = AddLink(children[0]);
    // AddLink also lists the link among the image's own. It is taken off again at once because the
    // group's tables hold it, and pop_back removes the right one only while it is the last added.
    m_Spec.spawnLinks.pop_back();  // the group's own
    childLinks.push_back(nChildLink);

    tools::SEffectGroupSpec spec;
    spec.byGroupFlags = o.byGroupFlags;
    spec.rates = {o.fRate};
    spec.attributes = {{5, 16}, {6, 64}, {10, kGroupAttrAt}, {27, kGroupAttrAt + 16}};
    spec.ops = {{0, 2}, {1, 8}, {2, 2}, {5, 1}};
    m_nGroup = tools::WriteEffectGroup(&m_Bytes, spec).nUnitAt;
    m_Spec.units.push_back(m_nGroup);
    tools::CEffectElementWriter elements(&m_Bytes);
    const size_t nShape = elements.Shape(10, {});
    const size_t nSub = tools::WriteEffectSubEmitter(&m_Bytes, m_nGroup, o.dwEmitterFlags, 0, nShape, childLinks);
    const size_t subs[] = {nSub};
    // Comes after the sub-emitter, links and children have been written, since the tables take
    // their positions in the byte buffer.
    tools::WriteEffectGroupTables(&m_Bytes, m_nGroup, subs, childLinks, children, {});
    AddEmitter(0.0f, {AddLink(m_nGroup)});
    return File();
  }

  CParticleEffect* Run(const SOptions& o) {
    CParticleEffect* p = Create(Build(o));
    // Set only when the effect was created, so a test must check the returned pointer before using
    // Child, SubEmitter or m_pGroup.
    if (p) m_pGroup = EffectImageElement(p->GetImage(), kEffectListUnits, 0);
    return p;
  }
  uint8_t* Child(uint32_t i = 0) { return EffectGroupChild(m_pGroup, i); }
  // Sums the used nodes over the whole chain of blocks. A unit with no block counts as 0.
  uint32_t Count(const uint8_t* pUnit) {
    uint32_t n = 0;
    for (S_EFFECT_NODE_POOL* b = EffectUnitFirstBlock(pUnit); b; b = b->pNextPool) n += b->wInUse;
    return n;
  }
  // Reads the first block without a check, so the unit must own one. The result is null when that
  // block has no used node.
  uint8_t* First(const uint8_t* pUnit) { return reinterpret_cast<uint8_t*>(EffectUnitFirstBlock(pUnit)->pUsedHead); }
  uint8_t* SubEmitter() { return EffectGroupElement(m_pGroup, kEffectGroupEmitterTableAt, 0); }
  // Changes record 0 of this one particle, the record that belongs to the group's single
  // sub-emitter.
  static void SetRate(uint8_t* pParticle, float f) { EffectStoreFloat(pParticle, kEffectGroupRecordsAt + kEffectGroupRateAt, f); }
  static float Age(const uint8_t* p) { return EffectLoadFloat(p, kEffectGroupAgeAt); }

  size_t m_nGroup = 0;
  uint8_t* m_pGroup = nullptr;
};

TEST_F(EffectGroupTest, AWrittenGroupPassesTheCheckAndItsDamagedFieldsAreRefused) {
  const std::vector<uint8_t> file = Build({});
  ASSERT_TRUE(ValidateEffectData(file.data(), file.size()));
  const size_t nImage = m_Emit.ImageAt();
  // Damages a fresh copy for each case, so a refusal comes from that one field. Positions are
  // given within m_Bytes, and the image's start is taken off to index the copy.
  auto refused = [&](const char* what, size_t nAt, uint32_t dwValue) {
    SCOPED_TRACE(what);
    std::vector<uint8_t> image(m_Bytes.begin() + static_cast<std::ptrdiff_t>(nImage), m_Bytes.end());
    std::memcpy(image.data() + (nAt - nImage), &dwValue, 4);
    EXPECT_FALSE(ValidateEffectParticleImage(image.data(), image.size()));
  };
  const uint8_t* pGroup = m_Bytes.data() + m_nGroup;
  // Offsets in the data count from the field that holds them, so each step adds the field's
  // position to its value. The sub-emitter takes two such steps: to the table, then from its entry
  // 0.
  const size_t nTemplate = m_nGroup + kEffectUnitTemplateAt + EffectLoadS32(pGroup, kEffectUnitTemplateAt);
  const size_t nSubTable = m_nGroup + kEffectGroupEmitterTableAt + EffectLoadS32(pGroup, kEffectGroupEmitterTableAt);
  const size_t nSub = nSubTable + EffectLoadS32(m_Bytes.data() + nSubTable, 0);
  refused("two sub-emitters against one record", m_nGroup + kEffectGroupEmitterCountAt, 2);
  refused("a record count unlike the sub-emitter count", nTemplate + kEffectGroupRecordCountAt, 2);
  refused("a sub-emitter record index past the count", nSub + kEffectSubEmitterIndexAt, 1);
  refused("a run-time parent left in the data", nSub + kEffectSubEmitterParentAt, 16);
  refused("a child table leaving the image", m_nGroup + kEffectGroupChildTableAt, 0x40000000u);
  // The + 4 skips the list's count word, so the zeros replace the group's first op, {0, 2}. The
  // child unit does use {0, 0}, which shows that the check depends on the kind of unit.
  refused("an initialiser of the billboards' fields", EffectLoadS32(pGroup, kEffectUnitOpListAt) + m_nGroup +
                                                          kEffectUnitOpListAt + 4, 0);
}

TEST_F(EffectGroupTest, RunWordsLeftInTheFileAreClearedAtLoad) {
  // A child's pools and hook, a sub-emitter's parent word of garbage: the copy loaded
  // is cleared before its first reset (the parent word is refused by the check, so the
  // load is given the file unchecked, as the effect data's own reader never does).
  std::vector<uint8_t> file = Build({0, 30.0f, 1});
  const uint8_t* pGroup = m_Bytes.data() + m_nGroup;
  const size_t nChildTable = m_nGroup + kEffectGroupChildTableAt + EffectLoadS32(pGroup, kEffectGroupChildTableAt);
  const size_t nChild = nChildTable + EffectLoadS32(m_Bytes.data() + nChildTable, 0);
  // The image lies in the file as written: find its head there.
  const auto itImage = std::search(file.begin(), file.end(), m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_Emit.ImageAt()),
                                   m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_Emit.ImageAt() + 72));
  ASSERT_NE(itImage, file.end());
  // nChild is a position in m_Bytes. Taking off the image's start there and adding where the image
  // was found gives the same unit inside the file.
  uint8_t* pChildInFile = &*itImage + (nChild - m_Emit.ImageAt());
  // Confirms that the address really is the child before garbage is written over it.
  ASSERT_EQ(EffectUnitKind(pChildInFile), 0u);
  for (size_t nAt = kEffectUnitSharedPoolAt; nAt < kEffectUnitGapStartAt; nAt += 4) EffectStoreU32(pChildInFile, nAt, 0xDEADBEEFu);
  CParticleEffect* p = Create(file);
  ASSERT_NE(p, nullptr);
  m_pGroup = EffectImageElement(p->GetImage(), kEffectListUnits, 0);
  EXPECT_NE(EffectUnitFirstBlock(Child()), nullptr) << "a block of its own, not the garbage";
  EXPECT_EQ(EffectUnitHook(Child()), nullptr);
  // A group particle must exist before anything can reach the child. At rate 30, ten steps of 0.05
  // are worth 15 children.
  p->EmitBurst(1.0f);
  for (int i = 0; i < 10; ++i) p->StepSystem(0.05f);
  EXPECT_GT(Count(Child()), 0u);
}

TEST_F(EffectGroupTest, GroupsNestAtMostFourDeep) {
  // A chain of groups, each the only child of the one before; the innermost holds a
  // kind-0 unit. Depth 4 passes, depth 5 is refused.
  for (uint32_t depth : {4u, 5u}) {
    SCOPED_TRACE(depth);
    std::vector<uint8_t> bytes;
    tools::CEffectEmitWriter emit(&bytes);
    tools::SEffectUnitSpec leaf;
    leaf.dwParticleSize = test::kParticleSize;
    size_t nChild = tools::WriteEffectUnit(&bytes, leaf).nUnitAt;
    tools::SEffectImageSpec spec;
    spec.nestedUnits.push_back(nChild);
    // Built from the inside out: nChild is the unit made last and becomes the content of the next
    // group. Just the outermost group is a unit of the image itself, and the others are listed as
    // nested.
    for (uint32_t i = 0; i < depth; ++i) {
      tools::SEffectGroupSpec g;
      const size_t nGroup = tools::WriteEffectGroup(&bytes, g).nUnitAt;
      const size_t children[] = {nChild};
      tools::WriteEffectGroupTables(&bytes, nGroup, {}, {}, children, {});
      nChild = nGroup;
      (i + 1 == depth ? spec.units : spec.nestedUnits).push_back(nGroup);
    }
    tools::FinishEffectImage(&bytes, emit.ImageAt(), spec);
    EXPECT_EQ(ValidateEffectParticleImage(bytes.data() + emit.ImageAt(), bytes.size() - emit.ImageAt()), depth == 4);
  }
}

TEST_F(EffectGroupTest, RateModeOneCarriesTheFraction) {
  CParticleEffect* p = Run({0, 30.0f, 1});
  ASSERT_NE(p, nullptr);
  p->EmitBurst(1.0f);
  ASSERT_EQ(Count(m_pGroup), 1u);
  uint8_t* g = First(m_pGroup);
  const uint32_t dwBefore = Count(Child());
  // 30 x 0.05 = 1.5, so one child is made and 0.5 stays in the record for the next call. Calling
  // the sub-emitter directly keeps the step's other work out of the figures.
  EffectGroupEmit(SubEmitter(), g, 0.05f);
  EXPECT_EQ(Count(Child()), dwBefore + 1);
  EXPECT_FLOAT_EQ(EffectLoadFloat(g, kEffectGroupRecordsAt + kEffectGroupCarryAt), 0.5f);
  EXPECT_EQ(EffectSubEmitterParent(SubEmitter()), g);
  // The child holds the group particle's frame as its parent, counted in it.
  EXPECT_EQ(EffectLoadU32(g, kEffectGroupFrameAt + 8), 1u + Count(Child()));
}

TEST_F(EffectGroupTest, ANonFiniteOrZeroSpreadRateEmitsNothing) {
  CParticleEffect* p = Run({0, 0.0f, 1u | kEffectSubEmitterSpread});
  ASSERT_NE(p, nullptr);
  p->EmitBurst(1.0f);
  uint8_t* g = First(m_pGroup);
  const uint32_t dwBefore = Count(Child());
  // With a rate of 0 nothing is due, and the 5 left in the carry must not release children by
  // itself. The second call repeats this with a rate that is not a number.
  EffectStoreFloat(g, kEffectGroupRecordsAt + kEffectGroupCarryAt, 5.0f);  // damaged carry, n = 0
  EffectGroupEmit(SubEmitter(), g, 0.05f);
  SetRate(g, NAN);
  EffectGroupEmit(SubEmitter(), g, 0.05f);
  EXPECT_EQ(Count(Child()), dwBefore);
}

TEST_F(EffectGroupTest, AFrozenParticleNeitherAgesMovesNorEmitsWhileItsChildrenLive) {
  CParticleEffect* p = Run({0, 60.0f, 1});
  ASSERT_NE(p, nullptr);
  p->EmitBurst(1.0f);
  uint8_t* g = First(m_pGroup);
  EffectStoreFloat(g, kGroupAttrAt + 4, 3.0f);  // a velocity the integrator would not add anyway
  for (int i = 0; i < 3; ++i) p->StepSystem(0.05f);
  const uint32_t dwChildren = Count(Child());
  ASSERT_GT(dwChildren, 0u);
  const float fAge = Age(g);
  const float fChildAge = EffectLoadFloat(First(Child()), 92);
  // Clearing this bit is what freezes the particle. The cast is needed because ~ widens the 16-bit
  // mask to int.
  reinterpret_cast<S_EFFECT_NODE*>(g)->wState &= static_cast<uint16_t>(~kEffectParticleInside);
  // At rate 60 these four steps would add 60 x 0.05 x 4 = 12 children if the particle still
  // emitted.
  for (int i = 0; i < 4; ++i) p->StepSystem(0.05f);
  EXPECT_EQ(Age(g), fAge);
  EXPECT_EQ(Count(Child()), dwChildren) << "no emission";
  EXPECT_GT(EffectLoadFloat(First(Child()), 92), fChildAge) << "the children go on";
  const auto* pFrame = reinterpret_cast<const S_EFFECT_LINK_FRAME*>(g + kEffectGroupFrameAt);
  // The children refer to this frame, so the parent's standstill has to show there as zero
  // velocity.
  for (float f : pFrame->matVelocity.m) EXPECT_EQ(f, 0.0f);
}

TEST_F(EffectGroupTest, TheFinishedRuleWaitsForTheChildren) {
  CParticleEffect* p = Run({kEffectGroupKillFinished, 30.0f, 1});
  ASSERT_NE(p, nullptr);
  p->EmitBurst(1.0f);
  uint8_t* g = First(m_pGroup);
  p->StepSystem(0.05f);
  ASSERT_GE(Count(Child()), 1u);
  // With the rate at zero the particle has nothing left to emit, so its live child is the one
  // thing that keeps it.
  SetRate(g, 0.0f);
  p->StepSystem(0.05f);
  EXPECT_EQ(Count(m_pGroup), 1u) << "a live child holds it";
  // Its children gone (purged by hand), the rule takes it, with no child to purge.
  for (uint8_t* c = First(Child()); c; c = First(Child())) {
    EffectUnitKillParticle(Child(), c);
    // Leaves before the loop asks for First again, which would read the unit's first block even if
    // the last kill had left none.
    if (Count(Child()) == 0) break;
  }
  // The dead children have given their references back and the particle's own remains. This is the
  // state in which the rule may remove it.
  EXPECT_EQ(EffectLoadU32(g, kEffectGroupFrameAt + 8), 1u);
  p->StepSystem(0.05f);
  EXPECT_EQ(Count(m_pGroup), 0u);
}

TEST_F(EffectGroupTest, AParticleKilledInTheWalkTakesItsChildrenInTheSameUpdate) {
  CParticleEffect* p = Run({0, 60.0f, 1});
  ASSERT_NE(p, nullptr);
  p->EmitBurst(2.0f);
  ASSERT_EQ(Count(m_pGroup), 2u);
  for (int i = 0; i < 3; ++i) p->StepSystem(0.05f);
  uint8_t* g = First(m_pGroup);
  // Takes off the particle's own reference, which leaves the number of children it made. Both
  // group particles emit into the same child unit, so Count alone could not tell them apart.
  const uint32_t dwOwn = EffectLoadU32(g, kEffectGroupFrameAt + 8) - 1;
  const uint32_t dwAll = Count(Child());
  ASSERT_GT(dwOwn, 0u);
  ASSERT_GT(dwAll, dwOwn);
  // Both rates go to zero before the update, so no new child can hide the loss of the old ones in
  // the final count.
  SetRate(g, 0.0f);
  uint8_t* other = reinterpret_cast<uint8_t*>(reinterpret_cast<S_EFFECT_NODE*>(g)->pNext.get());
  SetRate(other, 0.0f);
  reinterpret_cast<S_EFFECT_NODE*>(g)->wState &= static_cast<uint16_t>(~kEffectParticleLive);
  // Updates the group once, directly, so the particle and its children have to be gone after this
  // single call.
  EffectUnitUpdate(m_pGroup, 0.05f, true);
  EXPECT_EQ(Count(m_pGroup), 1u);
  EXPECT_EQ(Count(Child()), dwAll - dwOwn);
}

TEST_F(EffectGroupTest, AKindSevenCommandReachesEveryChild) {
  CParticleEffect* p = Run({0, 0.0f, 1, 2});
  ASSERT_NE(p, nullptr);
  for (uint32_t index : {255u, 1u}) {
    SCOPED_TRACE(index);
    // Enables both children again, because the round before leaves them disabled.
    for (uint32_t i = 0; i < 2; ++i) EffectUnitSetFlags(Child(i), EffectUnitFlags(Child(i)) | kEffectUnitEnabled);
    // The outer command addresses the group and carries this one, which addresses its children:
    // index 255 means all of them, 1 just the second. With a null second member the visible
    // command clears the enabled bit. The flags are read with no step between, so it has to act
    // within the call.
    S_EFFECT_GROUP_COMMAND inner{MakeEffectCommand(kEffectCommandVisible, kEffectElementUnitTemplates, index), nullptr};
    p->SetParameter(MakeEffectCommand(kEffectCommandGroup, kEffectElementUnits, 0), &inner);
    EXPECT_EQ((EffectUnitFlags(Child(0)) & kEffectUnitEnabled) == 0, index == 255u);
    EXPECT_EQ(EffectUnitFlags(Child(1)) & kEffectUnitEnabled, 0u);
  }
}

TEST_F(EffectGroupTest, SplitAndWholeStepsAgreeAndEverythingGoesBack) {
  std::vector<uint8_t> file = Build({0, 40.0f, 1u | kEffectSubEmitterSpread});
  CParticleEffect* a = Create(file);
  CParticleEffect* b = Create(file);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (CParticleEffect* p : {a, b}) {
    p->EmitBurst(3.0f);
    for (int i = 0; i < 30; ++i) {
      if (p == a) {
        p->StepSystem(1.0f / 30.0f);
      } else {
        // The posted part comes first and the worker part second, both with the same dt, and
        // together they must equal one StepSystem. 40 x 1/30 is about 1.33 children, so the
        // handling of fractions has to agree as well.
        p->StepPosted(1.0f / 30.0f);
        p->StepWorker(1.0f / 30.0f);
      }
    }
  }
  EXPECT_EQ(Live(a), Live(b));
  EXPECT_GT(Live(a), 3u) << "the figures count the children";
  // Both effects come from Create and not from Run, so m_pGroup is unset and each group is looked
  // up in its own image.
  const uint8_t* ga = EffectImageElement(a->GetImage(), kEffectListUnits, 0);
  const uint8_t* gb = EffectImageElement(b->GetImage(), kEffectListUnits, 0);
  const uint8_t* ca = EffectGroupElement(ga, kEffectGroupChildTableAt, 0);
  const uint8_t* cb = EffectGroupElement(gb, kEffectGroupChildTableAt, 0);
  // Equal counts could hide different motion, so the height of the first child is compared too.
  EXPECT_FLOAT_EQ(EffectLoadFloat(First(ca), test::kParticleWorldAt + 4), EffectLoadFloat(First(cb), test::kParticleWorldAt + 4));
}

}  // namespace
}  // namespace zeb2

// Volume triggers: the test mask, the four kinds' answers, and a unit freeing and
// releasing particles through its trigger.
#include "engine/effect/motion/effect_volume_trigger.h"

#include <gtest/gtest.h>

#include "engine/effect/element/effect_element.h"

#include <cmath>
#include <cstring>

#include "engine/effect/memory/effect_node_pool.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/system/math_values.h"
#include "tests/engine/effect/motion/motion_fixture.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace zeb2 {
namespace {

// Three pairs of lower and upper bounds. The first pair limits the distance from the centre, so a
// point at 1.9 is inside and one at 2.1 outside; the other two span full angle ranges and rule out
// no direction.
const float kShell[] = {0.0f, 2.0f, 0.0f, kTwoPi, 0.0f, kPi};

// Returns a reference into the node header at the particle's first byte, so a test can both read
// and overwrite the flag bits.
uint16_t& State(uint8_t* pParticle) { return reinterpret_cast<S_EFFECT_NODE*>(pParticle)->wState; }

class VolumeTriggerTest : public test::MotionFixture {
 protected:
  // Appends a trigger record, then places a copy of everything written so far. Each call gets its
  // own block, so pointers from earlier calls stay valid until TearDown.
  uint8_t* Trigger(uint32_t dwKind, uint32_t dwMask) {
    const size_t n = m_Writer.Trigger(dwKind, dwMask, tools::kEffectIdentity, 0, kShell);
    uint8_t* p = Place() + n;
    ResetVolumeTrigger(p, nullptr);
    return p;
  }
};

// Mask 3: of calls 1 to 12 only 1, 5 and 9 test (the counter at 0, 4, 8).
TEST_F(VolumeTriggerTest, MaskSpreadsTheTests) {
  uint8_t* p = Trigger(1, 3);
  // The centre of the shell, so the outcome of a call depends only on whether the mask let it
  // test.
  SetVector(6, {0, 0, 0, 1});
  std::vector<int> tested;
  for (int call = 1; call <= 12; ++call) {
    // Cleared before each call; otherwise the bit set by call 1 would make every later call look
    // tested.
    State(m_pParticle) = 0;
    ApplyVolumeTrigger(p, m_pUnit, m_pParticle);
    if (State(m_pParticle) & 1u) tested.push_back(call);
  }
  EXPECT_EQ(tested, (std::vector<int>{1, 5, 9}));
}

TEST_F(VolumeTriggerTest, KindsAnswerInsideAndOutside) {
  uint8_t* pFree = Trigger(0, 0);
  uint8_t* pFlag = Trigger(2, 0);
  uint8_t* pHold = Trigger(3, 0);
  SetVector(6, {1.9f, 0, 0, 1});
  EXPECT_EQ(ApplyVolumeTrigger(pFree, m_pUnit, m_pParticle), EVolumeTriggerAction::None);
  // Kind 2 is judged by its flag: bit 1 of the state is set inside the shell and cleared again
  // outside.
  ApplyVolumeTrigger(pFlag, m_pUnit, m_pParticle);
  EXPECT_EQ(State(m_pParticle) & 2u, 2u);
  // A particle that never entered is left alone when outside.
  SetVector(6, {2.1f, 0, 0, 1});
  EXPECT_EQ(ApplyVolumeTrigger(pFree, m_pUnit, m_pParticle), EVolumeTriggerAction::Free);
  ApplyVolumeTrigger(pFlag, m_pUnit, m_pParticle);
  EXPECT_EQ(State(m_pParticle) & 2u, 0u);
  EXPECT_EQ(ApplyVolumeTrigger(pHold, m_pUnit, m_pParticle), EVolumeTriggerAction::None);
  SetVector(6, {0.5f, 0, 0, 1});
  EXPECT_EQ(ApplyVolumeTrigger(pHold, m_pUnit, m_pParticle), EVolumeTriggerAction::Hold);
  // Release is expected only for a particle marked as inside, so bit 0 is set by hand before the
  // move to distance 3. Without the mark, the same trigger answered None outside.
  State(m_pParticle) |= 1u;
  SetVector(6, {0, 3, 0, 1});
  EXPECT_EQ(ApplyVolumeTrigger(pHold, m_pUnit, m_pParticle), EVolumeTriggerAction::Release);
}

TEST_F(VolumeTriggerTest, PlacementMovesTheVolume) {
  tools::EffectMatrix placement = tools::kEffectIdentity;
  placement[12] = -10.0f;  // link space to shape space: the shell sits at x = 10
  const size_t n = m_Writer.Trigger(0, 0, placement, 0, kShell);
  uint8_t* p = Place() + n;
  ResetVolumeTrigger(p, nullptr);
  // The placement adds -10 to x before the shell is tested: 11 becomes 1, within the radius of 2,
  // while 1 becomes -9 and lies outside.
  SetVector(6, {11, 0, 0, 1});
  EXPECT_EQ(ApplyVolumeTrigger(p, m_pUnit, m_pParticle), EVolumeTriggerAction::None);
  SetVector(6, {1, 0, 0, 1});
  EXPECT_EQ(ApplyVolumeTrigger(p, m_pUnit, m_pParticle), EVolumeTriggerAction::Free);
}

// Through a unit: kind 0 frees a particle that leaves the shell; kind 3 holds it inside
// and runs the write-back once when it leaves.
TEST_F(VolumeTriggerTest, UnitCarriesOutTheAnswer) {
  for (uint32_t dwKind : {0u, 3u}) {
    m_Bytes.clear();
    tools::SEffectUnitSpec spec;
    spec.dwParticleSize = 160;
    spec.attributes = {{6, 96}, {9, 112}, {19, 128}};
    spec.ops = {{14, 9}};  // the write-back copies the position into attribute 19
    const tools::SEffectUnitLayout layout = tools::WriteEffectUnit(&m_Bytes, spec);
    // The writer appends to the same m_Bytes as the unit, so one Place copies both. The link from
    // unit to trigger has to be written before that copy.
    const size_t nTrigger = m_Writer.Trigger(dwKind, 0, tools::kEffectIdentity, 0, kShell);
    m_Writer.Point(layout.nUnitAt + kEffectUnitTriggerAt, nTrigger);
    uint8_t* pUnit = Place() + layout.nUnitAt;
    ASSERT_TRUE(EffectUnitInitialise(pUnit, m_Heap.Get()));
    EffectUnitReset(pUnit);
    uint8_t* pParticle = EffectUnitTakeParticle(pUnit, nullptr);
    ASSERT_NE(pParticle, nullptr);
    // Replaces the whole state word, so the particle starts in use with no inside mark.
    State(pParticle) = kEffectNodeInUse;
    const S_VECTOR4 inside{1, 0, 0, 1}, outside{5, 0, 0, 1}, marker{7, 7, 7, 7};
    // Attribute 6, at byte 96, is what the trigger tests. Attribute 9, at 112, holds the marker 7,
    // which can reach byte 128 only through the write-back.
    std::memcpy(pParticle + 96, &inside, 16);
    std::memcpy(pParticle + 112, &marker, 16);
    uint32_t dwCount = 0;
    EXPECT_TRUE(EffectUnitApplyTrigger(pUnit, pParticle));
    if (dwKind == 3) {
      EXPECT_EQ(State(pParticle) & kEffectParticleInside, kEffectParticleInside);
    }
    std::memcpy(pParticle + 96, &outside, 16);
    // A false result means the particle was freed, and the unit's count drops to 0. For kind 3 the
    // result stays true and the particle is still counted after leaving.
    if (dwKind == 0) {
      EXPECT_FALSE(EffectUnitApplyTrigger(pUnit, pParticle));
      EffectUnitCountParticles(pUnit, &dwCount, nullptr);
      EXPECT_EQ(dwCount, 0u);
    } else {
      EXPECT_EQ(EffectLoadFloat(pParticle, 128), 0.0f);
      EXPECT_TRUE(EffectUnitApplyTrigger(pUnit, pParticle));
      EXPECT_EQ(State(pParticle) & kEffectParticleInside, 0);
      EXPECT_EQ(EffectLoadFloat(pParticle, 128), 7.0f) << "written back on leaving";
      // Zeroed so that a second write-back would show as 7 again. The particle is still outside
      // but no longer marked, so nothing is copied.
      EffectStoreFloat(pParticle, 128, 0.0f);
      EXPECT_TRUE(EffectUnitApplyTrigger(pUnit, pParticle));
      EXPECT_EQ(EffectLoadFloat(pParticle, 128), 0.0f) << "once";
      EffectUnitCountParticles(pUnit, &dwCount, nullptr);
      EXPECT_EQ(dwCount, 1u);
    }
    // The unit was initialised with the fixture's heap, so its pools are given back while that
    // heap and the unit's block still exist.
    EffectUnitReleasePools(pUnit);
  }
}

}  // namespace
}  // namespace zeb2

// The motion families' load checks: a unit with an integrator or a trigger is accepted
// only with the attributes its records read; damaged records are refused.
#include "engine/effect/motion/effect_motion_validator.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_element_validator.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/effect/unit/effect_unit_validator.h"
#include "tools/engine/effect/effect_motion_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace zeb2 {
namespace {

using Bytes = std::vector<uint8_t>;

// A unit of kind 0 whose particles carry position, velocity and (when asked) mass,
// with a gravity integrator.
Bytes GravityUnit(bool bMass, size_t* pnIntegrator) {
  Bytes b;
  tools::SEffectUnitSpec spec;
  // Each pair is an attribute's number and its byte offset in the particle. The vectors take 16
  // bytes, so position at 96 is followed by velocity at 112 and the mass at 128.
  spec.attributes = {{9, 96}, {10, 112}};
  if (bMass) spec.attributes.push_back({27, 128});
  const size_t nUnit = tools::WriteEffectUnit(&b, spec).nUnitAt;
  tools::CEffectMotionWriter w(&b);
  // The motion writer appends to the same vector as the unit. Records are therefore named by
  // offset, which stays valid when the vector grows and moves its bytes.
  const size_t nForce = w.Force(0, {0, -9.8f, 0, 0});
  const size_t forces[] = {nForce};
  *pnIntegrator = w.ForceIntegrator(forces);
  w.Point(nUnit + kEffectUnitIntegratorAt, *pnIntegrator);
  return b;
}

bool UnitPasses(const Bytes& b) {
  // The data spans the whole buffer and the unit is read from its first byte, so the unit must be
  // the first thing written.
  const S_EFFECT_ELEMENT_DATA data{b.data(), b.data() + b.size()};
  return ValidateEffectUnit(b.data(), data);
}

TEST(EffectMotionValidatorTest, TheUnitCarriesWhatItsRecordsRead) {
  size_t n = 0;
  EXPECT_TRUE(UnitPasses(GravityUnit(true, &n)));
  // The two units differ only in attribute 27, so the missing mass is what gets this one refused.
  EXPECT_FALSE(UnitPasses(GravityUnit(false, &n))) << "gravity reads the mass";
  // A trigger reads the world position.
  Bytes b;
  tools::SEffectUnitSpec spec;
  spec.attributes = {{9, 96}};
  tools::WriteEffectUnit(&b, spec);
  tools::CEffectMotionWriter w(&b);
  const float shell[] = {0.0f, 2.0f, 0.0f, 6.2831853f, 0.0f, 3.1415927f};
  const size_t nTrigger = w.Trigger(0, 0, tools::kEffectIdentity, 0, shell);
  w.Point(kEffectUnitTriggerAt, nTrigger);
  EXPECT_FALSE(UnitPasses(b));
  // The unit's attribute table has 4 bytes for each attribute number, so attribute 6 is 24 bytes
  // in. Giving it offset 112, right behind the position, is the only change before the unit
  // passes.
  EffectStoreU32(b.data(), kEffectUnitAttributesAt + 4 * 6, 112);
  EXPECT_TRUE(UnitPasses(b));
}

// Each case builds into its own empty buffer and returns where the integrator starts; pWhat names
// the case when an expectation fails.
struct SDamage {
  const char* pWhat;
  std::function<size_t(tools::CEffectMotionWriter&, Bytes&)> build;  // the integrator's offset
};

TEST(EffectMotionValidatorTest, DamagedRecordsAreRefused) {
  auto source = [](tools::CEffectMotionWriter& w) { return w.Constant({0, 1, 0, 0}); };
  const SDamage kCases[] = {
      {"an integrator of the hook entry's kind", [](tools::CEffectMotionWriter& w, Bytes&) { return w.Begin(11); }},
      {"a force kind 17",
       [](tools::CEffectMotionWriter& w, Bytes&) {
         // The force sits in an otherwise ordinary list, so the refusal has to come from checking
         // the forces and not the integrator's own kind.
         const size_t f = w.Force(17);
         const size_t list[] = {f};
         return w.ForceIntegrator(list);
       }},
      {"a table word set in the data",
       [](tools::CEffectMotionWriter& w, Bytes& b) {
         const size_t n = w.Begin(3);
         w.End(n);
         // The record is complete before this word is changed, which leaves the nonzero word at
         // offset 8 as the only difference from a good kind 3.
         EffectStoreU32(b.data() + n, 8, 1);
         return n;
       }},
      {"inner integrators 5 deep",
       [](tools::CEffectMotionWriter& w, Bytes& b) {
         std::vector<size_t> at;
         for (int i = 0; i < 5; ++i) at.push_back(w.Begin(5));
         const size_t inner = w.Begin(3);
         w.End(inner);
         // Records are closed from the innermost outwards, as each encloses the next. The test i--
         // > 0 lets the unsigned index run from 4 to 0 without wrapping.
         for (size_t i = at.size(); i-- > 0;) w.End(at[i]);
         (void)b;
         return at[0];
       }},
      {"an input with L above K",
       [&](tools::CEffectMotionWriter& w, Bytes&) {
         const size_t s = source(w);
         // Both entries are the same good constant, so the sources themselves give no cause for
         // refusal.
         const size_t sources[] = {s, s};
         const size_t n = w.Begin(1);
         w.InputList(10, 2, 1, sources);
         w.End(n);
         return n;
       }},
      {"an input's source outside the data",
       [&](tools::CEffectMotionWriter& w, Bytes& b) {
         const size_t n = w.Begin(1);
         const size_t in = w.Input(0, 0);
         // The offset is overwritten after the input is made; 1 << 20 is 1 MiB, far past the end
         // of this small buffer.
         EffectStoreU32(b.data() + in, 16, 1u << 20);
         w.End(n);
         return n;
       }},
      {"a global slot 4",
       [](tools::CEffectMotionWriter& w, Bytes&) {
         const size_t n = w.Begin(1);
         w.InputSlot(13, 4);
         w.End(n);
         return n;
       }},
      {"a rotation row 3",
       [](tools::CEffectMotionWriter& w, Bytes& b) {
         const size_t r = w.Begin(6);
         w.U32(3);
         w.End(r);
         const size_t n = w.Begin(9);
         w.U32(0);
         w.Field(n, 32);
         const size_t inner = w.Begin(3);
         w.End(inner);
         w.End(n);
         // The integrator and its inner record are complete; the bad row is reached only through
         // this link, so the check has to follow it into the rotation record.
         w.Point(n + 16, r);
         (void)b;
         return n;
       }},
      {"a torque term's particle float outside the particle",
       [](tools::CEffectMotionWriter& w, Bytes&) {
         const size_t t = w.Begin(10);
         // 4096 lies well beyond the 256 that the check is given below.
         w.U32(4096);
         w.Field(t, 32);
         const size_t inner = w.Force(0, {0, 0, 0, 0});
         (void)inner;
         w.End(t);
         const size_t terms[] = {t};
         const size_t r = w.TorqueList(1, terms);
         const size_t n = w.Begin(9);
         w.U32(0);
         w.Field(n, 32);
         const size_t in = w.Begin(3);
         w.End(in);
         w.End(n);
         w.Point(n + 16, r);
         return n;
       }},
  };
  for (const SDamage& d : kCases) {
    Bytes b;
    tools::CEffectMotionWriter w(&b);
    const size_t n = d.build(w, b);
    // The bounds are taken after the build, because appending records can move the vector's
    // storage and would leave earlier pointers dangling.
    const S_EFFECT_ELEMENT_DATA data{b.data(), b.data() + b.size()};
    S_EFFECT_MOTION_CHECK check{&data, nullptr, 256};
    EXPECT_FALSE(ValidateEffectIntegrator(b.data() + n, check)) << d.pWhat;
  }
  // A sound one of each shape passes.
  Bytes b;
  tools::CEffectMotionWriter w(&b);
  // The same nesting as the case of depth 5, but with one level, so kind 5 around kind 3 is shown
  // to be acceptable in itself.
  const size_t n = w.Begin(5);
  const size_t inner = w.Begin(3);
  w.End(inner);
  w.End(n);
  const S_EFFECT_ELEMENT_DATA data{b.data(), b.data() + b.size()};
  S_EFFECT_MOTION_CHECK check{&data, nullptr, 256};
  EXPECT_TRUE(ValidateEffectIntegrator(b.data() + n, check));
}

TEST(EffectMotionValidatorTest, TriggersOfUnknownKindsOrFramesAreRefused) {
  const float shell[] = {0.0f, 2.0f, 0.0f, 6.2831853f, 0.0f, 3.1415927f};
  for (int nCase = 0; nCase < 4; ++nCase) {
    Bytes b;
    tools::CEffectMotionWriter w(&b);
    const size_t n = w.Trigger(0, 0, tools::kEffectIdentity, 0, shell);
    // Each record keeps its kind 4 bytes in. The trigger starts at 0, its link frame at 16 and its
    // shape at 384, so each case damages one kind word.
    if (nCase == 1) EffectStoreU32(b.data() + n, 4, 4);         // kind 4
    if (nCase == 2) EffectStoreU32(b.data() + n, 16 + 4, 6);    // a link frame of kind 6
    if (nCase == 3) EffectStoreU32(b.data() + n, 384 + 4, 11);  // a shape kind 11
    const S_EFFECT_ELEMENT_DATA data{b.data(), b.data() + b.size()};
    S_EFFECT_MOTION_CHECK check{&data, nullptr, 256};
    // Case 0 is left undamaged and must pass; without it, a validator that refused every trigger
    // would satisfy the other three.
    EXPECT_EQ(ValidateEffectVolumeTrigger(b.data() + n, check), nCase == 0) << nCase;
  }
}

}  // namespace
}  // namespace zeb2

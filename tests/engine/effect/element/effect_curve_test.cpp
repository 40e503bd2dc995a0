// Value curves: ramps of x, approaches that carry the driven value from step to step,
// their scaled form, and when each stops changing.
#include "engine/effect/element/effect_curve.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/effect/element/element_fixture.h"

namespace zeb2::curve_test {
namespace {

using test::CElementImage;

// A curve record alone: four head words, then P0 to P6.
std::vector<uint8_t> Curve(uint32_t dwKind, std::array<float, 7> p) {
  std::vector<uint8_t> bytes;
  tools::ByteWriter w(&bytes);
  // Byte size of the whole record: four words make 16, seven floats make 28, together 44.
  w.WriteU32(44);
  w.WriteU32(dwKind);
  w.WriteU32(0);
  w.WriteU32(0);
  for (float f : p) w.WriteF32(f);
  return bytes;
}

// One evaluation of a curve: fCurrent is the value carried over from the previous step, fX the
// position reached and fDt the length of the step. Ramps depend on fX alone, so their rows may
// carry an unrelated fCurrent such as 99.
struct SValueCase {
  const char* pszName;
  uint32_t dwKind;
  std::array<float, 7> p;
  float fCurrent, fX, fDt, fExpected;
};

// An approach step gives (current + rate * dt * target) / (1 + rate * dt): from 1 towards 0 at
// rate 1 over 1 that is 1 / 2. When the step began before the start, the start value replaces the
// current one and only the time since the start counts: start 2, x 2.5 and dt 1 leave 0.5, so 1 /
// 1.5. A smooth ramp at t is t * t * (3 - 2t), at 0.25 therefore 0.0625 * 2.5 = 0.15625.
TEST(EffectCurve, ValuesByKind) {
  const SValueCase cases[] = {
      {"linear ramp before its start", 0, {0, 1, 10, 5}, 99, -1, 0.1f, 10.0f},
      {"linear ramp halfway", 0, {0, 1, 10, 5}, 99, 0.5f, 0.1f, 12.5f},
      {"linear ramp past its end", 0, {0, 1, 10, 5}, 99, 2, 0.1f, 15.0f},
      {"smooth ramp at its midpoint", 2, {0, 1, 10, 5}, 0, 0.5f, 0.1f, 12.5f},
      {"smooth ramp at a quarter", 2, {0, 1, 0, 1}, 0, 0.25f, 0.1f, 0.15625f},
      {"approach before its start returns the start value", 1, {2, 1, 7, 0}, 99, 1.0f, 0.5f, 7.0f},
      {"approach: rate 1, target 0, from 1 over 1", 1, {-10, 1, 7, 0}, 1, 5.0f, 1.0f, 0.5f},
      {"approach integrates only the time after its start", 1, {2, 1, 1, 0}, 99, 2.5f, 1.0f, 1.0f / 1.5f},
      {"two linear ramps add", 3, {0, 1, 0, 0.5f, 1, 2, 4}, 0, 0.5f, 0.1f, 1 + 1 + 1},
      {"ramp then approach, at the approach's start", 4, {0, 1, 3, 1, 10, 2, 0}, 99, 2.0f, 0.5f, 12.0f},
      {"ramp then approach, after it", 4, {0, 1, 3, 1, 10, 2, 0}, 6, 9.0f, 1.0f, 3.0f},
      {"approach then ramp, in the ramp phase", 6, {0, 1, 0, 0.5f, 1, 2, 4}, 9, 1.0f, 0.1f, 2 + 4 * 0.5f},
      {"approach then smooth ramp, in the ramp phase", 8, {0, 1, 0, 0.5f, 1, 2, 4}, 9, 1.0f, 0.1f, 2 + 4 * 0.5f},
      {"approach then ramp, approaching before the ramp", 6, {0, 1, -5, 1, 1, 3, 4}, 1, 2.0f, 1.0f, 2.0f},
      {"two-stage approach far after stage 2 moves towards P6 only", 7, {0, 1, 1, 1, 0, 50, 10}, 0, 100.0f, 1.0f, 5.0f},
      {"two-stage approach before stage 2 moves towards P5", 7, {0, 1, 10, 1, 0, 50, 10}, 0, 5.0f, 1.0f, 25.0f},
      {"two-stage approach, the step in which stage 2 starts",
       7,
       {0, 1, 5, 1, 0, 50, 10},
       0,
       5.5f,
       1.0f,
       10.0f + 15.0f / 1.5f},
      {"an approach whose denominator is negative keeps its value", 1, {-10, -2, 7, 0}, 3, 5.0f, 1.0f, 3.0f},
      {"an approach whose denominator is 0 keeps its value", 1, {-10, -1, 7, 0}, 3, 5.0f, 1.0f, 3.0f},
      {"two smooth ramps", 11, {0, 1, 0, 1, 1, 2, 4}, 0, 0.5f, 0.1f, 1 + 1 + 2},
  };
  // In the row where stage 2 starts within the step, 20 is expected: a full step from 0 towards 50
  // gives 25, and the 0.5 past the start at 5 takes that to 10 + (25 - 10) / 1.5.
  for (const SValueCase& c : cases) {
    CElementImage image(Curve(c.dwKind, c.p));
    EXPECT_NEAR(EffectCurveOps(image.At(0)).pValue(image.At(0), c.fCurrent, c.fX, c.fDt), c.fExpected, 1e-5f)
        << c.pszName;
  }
}

// Runs each kind over the same parameters and x values, comparing the scaled form with the plain
// one.
TEST(EffectCurve, ScaledValueScalesEveryProducedValue) {
  const std::array<float, 7> p = {0.5f, 0.7f, 0.3f, 0.9f, 2.0f, 3.0f, 5.0f};
  for (uint32_t k = 0; k < kEffectCurveKindCount; ++k) {
    CElementImage image(Curve(k, p));
    const S_EFFECT_CURVE_OPS& ops = EffectCurveOps(image.At(0));
    for (float x : {-1.0f, 0.25f, 0.6f, 1.2f, 4.0f}) {
      const float v = ops.pValue(image.At(0), 1.5f, x, 0.2f);
      // With a factor of 1 the two forms must agree exactly, not just closely, hence EXPECT_EQ on
      // floats.
      EXPECT_EQ(ops.pScaledValue(image.At(0), 1.5f, x, 1.0f, 0.2f), v) << "kind " << k << " x " << x;
      // A caller keeping cur in scaled units gets m times the curve.
      EXPECT_NEAR(ops.pScaledValue(image.At(0), 3.0f, x, 2.0f, 0.2f), 2.0f * v, 1e-4f) << "kind " << k << " x " << x;
    }
  }
}

// An approach ends 8 / rate after its start: start 1 and rate 2 give 1 + 4 = 5, and at exactly 5
// it is already inactive. In the two-stage row stage 2 starts at 2 with rate 4 and so lasts until
// 4, which leaves 3.9 active.
TEST(EffectCurve, ActivityEndsWithTheRampOrEightTimeConstants) {
  struct SCase {
    const char* pszName;
    uint32_t dwKind;
    std::array<float, 7> p;
    float fX;
    bool bActive;
  } cases[] = {
      {"ramp still rising", 0, {0, 1, 10, 5}, 0.5f, true},
      {"ramp at its end", 0, {0, 1, 10, 5}, 1.0f, false},
      {"approach within 8 time constants", 1, {1, 2, 0, 0}, 4.9f, true},
      {"approach after 8 time constants", 1, {1, 2, 0, 0}, 5.0f, false},
      {"an approach of rate 0 never ends", 1, {1, 0, 0, 0}, 1e30f, true},
      {"stage 2 of a two-stage approach", 7, {0, 1, 2, 4, 0, 0, 0}, 3.9f, true},
      {"second ramp of kind 3", 3, {0, 0, 0.5f, 1, 0, 0, 0}, 0.5f, false},
  };
  for (const auto& c : cases) {
    CElementImage image(Curve(c.dwKind, c.p));
    // Activity is judged from the record and x alone; the driven value plays no part in it.
    EXPECT_EQ(EffectCurveOps(image.At(0)).pActive(image.At(0), c.fX), c.bActive) << c.pszName;
  }
}

TEST(EffectCurve, OnceOnlyWrappersKeepTheFlag) {
  CElementImage image(Curve(1, {}));
  // Finishing a curve that was never initialised must leave the flag at 0.
  CurveFinishOnce(image.At(0));
  EXPECT_EQ(image.U32(kEffectCurveFlagAt), 0u);
  CurveInitialiseOnce(image.At(0));
  // The flag is set, not counted: after two initialise calls it still reads 1, and a single finish
  // clears it.
  CurveInitialiseOnce(image.At(0));
  EXPECT_EQ(image.U32(kEffectCurveFlagAt), 1u);
  CurveFinishOnce(image.At(0));
  EXPECT_EQ(image.U32(kEffectCurveFlagAt), 0u);
}

}  // namespace
}  // namespace zeb2::curve_test

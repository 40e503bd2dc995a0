// Value curves: small envelopes of an input x (a time or an age) that the curve
// parameter tracks embed. Ramps depend on x alone; approach curves move the current
// value of the driven field towards a target a little more every step (one implicit
// first-order step), starting from a start value when their start time is reached.
//
//   +0   u32 not read here        +16..+40  floats P0 to P6 (kinds 0-2 use P0-P3)
//   +4   u32 kind 0-11
//   +8   u32 not read here
//   +12  u32 initialised flag, 0 in the file
//
// An approach step whose denominator (rate x h + 1) is 0 or negative, or not finite,
// leaves the current value as it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/element/effect_element.h"

namespace zeb2 {

constexpr uint32_t kEffectCurveKindCount = 12;
constexpr size_t kEffectCurveFlagAt = 12;
constexpr size_t kEffectCurveParamsAt = 16;

struct S_EFFECT_CURVE_OPS {
  float (*pValue)(const uint8_t* pCurve, float fCurrent, float fX, float fDt);
  // Every value the curve produces (start values, targets, ramp values) times m.
  float (*pScaledValue)(const uint8_t* pCurve, float fCurrent, float fX, float fScale, float fDt);
  // Whether the curve may still change for inputs after x.
  bool (*pActive)(const uint8_t* pCurve, float fX);
  void (*pInitialise)(uint8_t* pCurve);  // empty for every kind
  void (*pFinish)(uint8_t* pCurve);      // empty for every kind
};
extern const S_EFFECT_CURVE_OPS EffectCurveTable[kEffectCurveKindCount];

// The row of a curve's kind (a kind outside 0-11, never in checked data, is kind 0).
inline const S_EFFECT_CURVE_OPS& EffectCurveOps(const uint8_t* pCurve) {
  const uint32_t dwKind = EffectLoadU32(pCurve, kEffectElementKindAt);
  return EffectCurveTable[dwKind < kEffectCurveKindCount ? dwKind : 0];
}
// The bytes a record of the kind needs: 32 for kinds 0-2, 44 for the others.
uint32_t EffectCurveRecordSize(uint32_t dwKind);

// Once-only wrappers: when the flag is 0 set it and run the kind's initialise; when it
// is 1 run the kind's finish and clear it.
void CurveInitialiseOnce(uint8_t* pCurve);
void CurveFinishOnce(uint8_t* pCurve);

}  // namespace zeb2

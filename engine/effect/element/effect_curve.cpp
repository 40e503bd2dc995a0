/*
 * Computes the value curves through one template, with the kind as a compile-time constant, and
 * lists the instances in a table indexed by kind. Ramps depend on x alone; approaches take the
 * field's current value and return the next one, so the state between steps lies with the caller
 * and not in the record. The plain and the scaled entry share this code, the plain one with a
 * scale of 1.
 */
#include "engine/effect/element/effect_curve.h"

#include <cmath>

#include "engine/effect/element/effect_element.h"

namespace zeb2 {

namespace curve_impl {

inline float CurveParam(const uint8_t* c, uint32_t i) { return EffectLoadFloat(c, kEffectCurveParamsAt + 4 * i); }

// Clamps a + b * x to the range 0 to 1: with a = -1 and b = 0.5 it leaves 0 at x = 2, is 0.5 at x
// = 3 and reaches 1 at x = 4.
float Ramp(float a, float b, float x) {
  const float r = a + b * x;
  if (r <= 0.0f) return 0.0f;
  if (r >= 1.0f) return 1.0f;
  return r;
}
inline float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

float Approach(float fCurrent, float fTarget, float fRate, float h) {
  // The step divides the remaining distance, so with rate x h at 0 or more it cannot overshoot:
  // from 0 towards 10 with rate x h = 1 the result is 10 + (0 - 10) / 2 = 5.
  const float fDenominator = fRate * h + 1.0f;
  if (!(fDenominator > 0.0f) || !std::isfinite(fDenominator)) return fCurrent;
  return fTarget + (fCurrent - fTarget) / fDenominator;
}

// The start of an approach at time s with value v. True when the result is v at once.
bool StartRule(float x, float s, float v, float* pfCurrent, float* pfStep) {
  const float u = x - s;
  // The start lies ahead or within this step, so the value begins at v and only the time since the
  // start is left to apply: x = 1.02 and s = 1 cut a step of 0.05 to 0.02.
  if (u <= *pfStep) {
    *pfCurrent = v;
    *pfStep = u;
    if (u <= 0.0f) return true;
  }
  return false;
}

// The value of kind K with every produced value times m.
template <uint32_t K>
float CurveEval(const uint8_t* c, float cur, float x, float m, float dt) {
  const auto p = [c](uint32_t i) { return CurveParam(c, i); };
  float h = dt;
  switch (K) {
    case 0:
      return m * (p(2) + p(3) * Ramp(p(0), p(1), x));
    case 1:
      if (StartRule(x, p(0), m * p(2), &cur, &h)) return cur;
      return Approach(cur, m * p(3), p(1), h);
    case 2:
      return m * (p(2) + p(3) * Smooth(Ramp(p(0), p(1), x)));
    case 3:
      return m * (p(4) + p(5) * Ramp(p(0), p(1), x) + p(6) * Ramp(p(2), p(3), x));
    case 4:
    case 10: {
      const float w = x - p(2);
      // Up to p(2) the ramp alone gives the value. In the step that crosses p(2) the ramp's value
      // at x becomes the start of the approach, which then runs for w only.
      if (w <= dt) {
        const float r = Ramp(p(0), p(1), x);
        cur = m * (p(4) + p(5) * (K == 4 ? r : Smooth(r)));
        h = w;
        if (w <= 0.0f) return cur;
      }
      return Approach(cur, m * p(6), p(3), h);
    }
    case 5:
      return m * (p(4) + p(5) * Ramp(p(0), p(1), x) + p(6) * Smooth(Ramp(p(2), p(3), x)));
    case 6:
    case 8: {
      if (StartRule(x, p(0), m * p(4), &cur, &h)) return cur;
      const float g = p(2) + p(3) * x;
      // Once g is above 0 the ramp takes over and the current value no longer counts; p(5) is both
      // the approach's target and the ramp's base.
      if (g > 0.0f) {
        const float t = std::fmin(g, 1.0f);
        return m * (p(5) + p(6) * (K == 6 ? t : Smooth(t)));
      }
      return Approach(cur, m * p(5), p(1), h);
    }
    case 7: {
      if (StartRule(x, p(0), m * p(4), &cur, &h)) return cur;
      const float w = x - p(2);
      if (w <= h) {
        cur = Approach(cur, m * p(5), p(1), h);
        h = w;
        if (w <= 0.0f) return cur;
      }
      return Approach(cur, m * p(6), p(3), h);
    }
    case 9:
      return m * (p(4) + p(5) * Smooth(Ramp(p(0), p(1), x)) + p(6) * Ramp(p(2), p(3), x));
    default:
      return m * (p(4) + p(5) * Smooth(Ramp(p(0), p(1), x)) + p(6) * Smooth(Ramp(p(2), p(3), x)));
  }
}

// x before the end of an approach: 8 time constants after its start. A rate of 0
// never ends.
bool BeforeSettled(float x, float fStart, float fRate) {
  if (fRate == 0.0f) return true;
  return x < fStart + 8.0f / fRate;
}

template <uint32_t K>
float CurveValue(const uint8_t* c, float cur, float x, float dt) {
  return CurveEval<K>(c, cur, x, 1.0f, dt);
}
template <uint32_t K>
float CurveScaled(const uint8_t* c, float cur, float x, float m, float dt) {
  return CurveEval<K>(c, cur, x, m, dt);
}
template <uint32_t K>
bool CurveActive(const uint8_t* c, float x) {
  const auto p = [c](uint32_t i) { return CurveParam(c, i); };
  if constexpr (K == 0 || K == 2) return p(0) + p(1) * x < 1.0f;
  if constexpr (K == 1) return BeforeSettled(x, p(0), p(1));
  if constexpr (K == 4 || K == 7 || K == 10) return BeforeSettled(x, p(2), p(3));
  return p(2) + p(3) * x < 1.0f;
}
void CurveNothing(uint8_t*) {}

template <uint32_t K>
constexpr S_EFFECT_CURVE_OPS CurveRow() {
  return {&CurveValue<K>, &CurveScaled<K>, &CurveActive<K>, &CurveNothing, &CurveNothing};
}

}  // namespace curve_impl

const S_EFFECT_CURVE_OPS EffectCurveTable[kEffectCurveKindCount] = {
    curve_impl::CurveRow<0>(), curve_impl::CurveRow<1>(), curve_impl::CurveRow<2>(),  curve_impl::CurveRow<3>(),
    curve_impl::CurveRow<4>(), curve_impl::CurveRow<5>(), curve_impl::CurveRow<6>(),  curve_impl::CurveRow<7>(),
    curve_impl::CurveRow<8>(), curve_impl::CurveRow<9>(), curve_impl::CurveRow<10>(), curve_impl::CurveRow<11>()};

// The 16-byte head with P0 to P3 makes 32 bytes, with P0 to P6 it makes 44.
uint32_t EffectCurveRecordSize(uint32_t dwKind) { return dwKind <= 2 ? 32 : 44; }

void CurveInitialiseOnce(uint8_t* pCurve) {
  // A flag other than 0 or 1 makes both wrappers do nothing.
  if (EffectLoadU32(pCurve, kEffectCurveFlagAt) != 0) return;
  EffectStoreU32(pCurve, kEffectCurveFlagAt, 1);
  EffectCurveOps(pCurve).pInitialise(pCurve);
}

void CurveFinishOnce(uint8_t* pCurve) {
  if (EffectLoadU32(pCurve, kEffectCurveFlagAt) != 1) return;
  EffectCurveOps(pCurve).pFinish(pCurve);
  EffectStoreU32(pCurve, kEffectCurveFlagAt, 0);
}

}  // namespace zeb2

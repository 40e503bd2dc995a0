// Integrators and forces: how a unit's particles move each step. A unit holds one
// integrator; kind 0 sums force elements and integrates (semi-implicit Euler), others
// follow a vector input or expression, or wrap an inner integrator with a post-step.
// Both families are element records (+4 kind, +8 table word = the entry + 1, written
// when bound) dispatched through their tables.
//
// Integrators (Step(unit, particle, dt)):
//   0  +16 force count n, +20 n offsets (each from its own word) to forces
//   1  +16 an embedded vector input: position += input x dt
//   2  +16 a vector expression block (stream at +28): position = its value
//   3  nothing
//   4  +16 expression block: position += its value x dt
//   5-8, 10  +16 an embedded inner integrator, then: 5 world position = position x
//      spawn frame; 6 x the parent's world matrix (with a parent); 7 both; 8 velocity
//      from the position's change (dt above 1.1920929e-5); 10 the local inverse kept
//      the rigid inverse of the local matrix
//   9  +16 offset to a rotation operator, +32 inner integrator: inner, then the operator
//   entry 11: the hook form: the record's own kind, then the unit's post-step hook
// A particle whose mass is 0 or less, or not finite, is not integrated by kind 0.
//
// Forces (Step(unit, particle, F, dt) adds to F): 0 m g; 1 f; 2 -k v; 3 k (w - v);
// 4 m w; 5 q w; 6, 7 magnetic deflection; 8 w; 9 octave noise; 10-13 implicit drag and
// wind; 14, 16 implicit anisotropic drag and wind in the particle frame; 15 a vector
// expression. Inputs sit at +16 (13, 16: +32); vectors and floats at +16. A force whose
// formula would divide by zero (a zero field in 6 and 7, a zero denominator in the
// implicit forms, a zero step where the step divides) adds nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/element/effect_element.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

constexpr uint32_t kEffectIntegratorKindCount = 12;
constexpr uint32_t kEffectIntegratorHookEntry = 11;
constexpr uint32_t kEffectForceKindCount = 17;
constexpr size_t kEffectMotionStreamAt = 28;

struct S_EFFECT_INTEGRATOR_OPS {
  void (*pBind)(uint8_t* pRecord);
  void (*pStep)(uint8_t* pRecord, uint8_t* pUnit, uint8_t* pParticle, float fDt);
};
struct S_EFFECT_FORCE_OPS {
  void (*pBind)(uint8_t* pRecord);
  void (*pStep)(uint8_t* pRecord, const uint8_t* pUnit, uint8_t* pParticle, S_VECTOR4* pForce, float fDt);
};
extern const S_EFFECT_INTEGRATOR_OPS EffectIntegratorTable[kEffectIntegratorKindCount];
extern const S_EFFECT_FORCE_OPS EffectForceTable[kEffectForceKindCount];

void BindIntegrator(uint8_t* pRecord);
// The kind's own entry, or the hook form's.
void SetIntegratorHook(uint8_t* pRecord, bool bHooked);
void BindForce(uint8_t* pRecord);

// The steps run once per particle and force: inline, so a particle's step is one
// indirect call per record. A record is bound on its first step.
inline void IntegratorStep(uint8_t* pRecord, uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  uint32_t dwEntry = EffectLoadU32(pRecord, kEffectElementTableAt);
  if (dwEntry == 0) {
    BindIntegrator(pRecord);
    dwEntry = EffectLoadU32(pRecord, kEffectElementTableAt);
  }
  if (dwEntry == 0 || dwEntry > kEffectIntegratorKindCount) return;
  EffectIntegratorTable[dwEntry - 1].pStep(pRecord, pUnit, pParticle, fDt);
}
inline void ForceStep(uint8_t* pRecord, const uint8_t* pUnit, uint8_t* pParticle, S_VECTOR4* pForce, float fDt) {
  uint32_t dwEntry = EffectLoadU32(pRecord, kEffectElementTableAt);
  if (dwEntry == 0) {
    BindForce(pRecord);
    dwEntry = EffectLoadU32(pRecord, kEffectElementTableAt);
  }
  if (dwEntry == 0 || dwEntry > kEffectForceKindCount) return;
  EffectForceTable[dwEntry - 1].pStep(pRecord, pUnit, pParticle, pForce, fDt);
}

}  // namespace zeb2

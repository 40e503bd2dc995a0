// Forces: the seventeen kinds.
#include <cmath>

#include "engine/effect/expression/effect_expression.h"
#include "engine/effect/math/effect_noise.h"
#include "engine/effect/math/effect_random.h"
#include "engine/effect/memory/effect_node_pool.h"
#include "engine/effect/motion/effect_integrator.h"
#include "engine/effect/motion/effect_motion_access.h"
#include "engine/effect/motion/effect_vector_input.h"

namespace zeb2 {
namespace effect_force_detail {

// Works out the push of one force element on one particle and adds it to a running sum. BindForce
// prepares a record by its kind and stores the table word through which ForceStep reaches
// Step<Kind>; that packs its arguments into an SCall for Apply, whose switch holds the formulas.
// The kinds read the particle and write only to *pF. StepForces changes the velocity after its
// last force, so all forces of a step see the same starting velocity. It multiplies the sum by dt
// / m, which is why the implicit kinds build m and dt into their factors.
struct SCall {
  uint8_t* r;
  const uint8_t* pUnit;
  uint8_t* pParticle;
  S_VECTOR4* pF;
  float fDt;
  float Mass() const { return MotionFloat(pUnit, pParticle, kMotionAttrMass); }
  float Drag() const { return MotionFloat(pUnit, pParticle, kMotionAttrDrag); }
  S_VECTOR4 Velocity() const { return MotionVector(pUnit, pParticle, kMotionAttrVelocity); }
  // nAt has to be the offset that the kind's bind function prepared, 16 or 32; the two are paired
  // in EffectForceTable.
  S_VECTOR4 Input(size_t nAt) const { return GetVectorInput(r + nAt, pUnit, pParticle); }
  S_VECTOR4 Vector(size_t nAt) const {
    S_VECTOR4 v;
    std::memcpy(&v, r + nAt, sizeof v);
    return v;
  }
  void Add(const S_VECTOR4& v) const { *pF = MotionAdd(*pF, v); }
};

// k x (w - v) scaled by an implicit factor K = c m / (c dt + m r0) style; 0 when the
// denominator is 0 or the result not finite.
float Ratio(float fNumerator, float fDenominator) {
  if (fDenominator == 0.0f) return 0.0f;
  const float f = fNumerator / fDenominator;
  return std::isfinite(f) ? f : 0.0f;
}

// Turns the part of the velocity across B without changing its length: the deflection is added,
// the result is scaled back to the old length, and the difference becomes the force. With
// bMassAware, a speed of 3 across the field and a sideways change of 4 give length 5, scaled by
// 3/5 back to 3. The other form leaves mass out and works on displacements (velocity times dt).
void Magnetic(const SCall& c, bool bMassAware) {
  const S_VECTOR4 B = c.Input(16);
  const S_VECTOR4 v = c.Velocity();
  const float q = MotionFloat(c.pUnit, c.pParticle, kMotionAttrCharge);
  S_VECTOR4 fm = MotionMul(MotionCross(v, B), q);
  fm.w = 0.0f;
  const float b2 = MotionDot(B, B);
  if (!(b2 > kEffectMotionEpsilon)) return;
  const S_VECTOR4 vp = MotionSub(v, MotionMul(B, MotionDot(v, B) / b2));
  if (!bMassAware) {
    const S_VECTOR4 vpdt = MotionMul(vp, c.fDt);
    const float s = std::sqrt(MotionDot(vpdt, vpdt));
    const S_VECTOR4 t = MotionMul(MotionAdd(fm, vp), c.fDt);
    const float len = std::sqrt(MotionDot(t, t));
    if (!(len > 0.0f)) return;
    S_VECTOR4 u{t.x / len, t.y / len, t.z / len, t.w};
    u = MotionMul(u, s);
    c.Add(MotionSub(u, vpdt));
    return;
  }
  const float m = c.Mass();
  const float s = std::sqrt(MotionDot(vp, vp));
  // With no speed across the field there is nothing to turn, and both m and dt are divisors below.
  if (!(s > kEffectMotionEpsilon) || !(c.fDt > 0.0f) || !(m > 0.0f)) return;
  const S_VECTOR4 t = MotionAdd(vp, MotionMul(fm, c.fDt / m));
  const float len = std::sqrt(MotionDot(t, t));
  if (!(len > 0.0f)) return;
  S_VECTOR4 u{t.x / len * s, t.y / len * s, t.z / len * s, t.w * s};
  c.Add(MotionMul(MotionSub(u, vp), m / c.fDt));
}

// The particle's index in its block: seeds the noise so that neighbours differ.
[[gnu::always_inline]] inline uint32_t BlockIndex(const uint8_t* pUnit, const uint8_t* pParticle) {
  plat::Ptr32<S_EFFECT_NODE_POOL> first;
  std::memcpy(&first, pUnit + kEffectMotionUnitFirstBlockAt, sizeof first);
  const uint32_t dwSize = MotionParticleSize(pUnit);
  // A zero particle size ends the walk at once, which keeps the division below from dividing by 0;
  // the result is then 0, as for a particle found in no pool.
  for (S_EFFECT_NODE_POOL* p = first.get(); p && dwSize; p = p->pNextPool) {
    const auto* pNodes = reinterpret_cast<const uint8_t*>(EffectNodePoolFirstNode(p));
    // A block spans less than 2^30 bytes: the offset divides as 32 bits.
    if (pParticle >= pNodes && pParticle < pNodes + size_t{dwSize} * p->wNodeCount)
      return static_cast<uint32_t>(pParticle - pNodes) / dwSize;
  }
  return 0;
}

// The anisotropic implicit form: d turned into the particle frame, each axis damped by
// c_i / (g + c_i), turned back; F += W m / dt times the sign.
void Anisotropic(const SCall& c, const S_VECTOR4& d, float fSign) {
  const float m = c.Mass();
  const float kdt = c.Drag() * c.fDt;
  if (kdt == 0.0f || c.fDt == 0.0f) return;
  // With m = 2, drag 4 and dt = 0.5, g is 1. An axis with c_i = 1 keeps 1 / (1 + 1) = half of d,
  // and the final factor m / dt = 4 makes StepForces change the velocity by exactly that half.
  const float g = m / kdt;
  S_VECTOR4 L = MotionTurn(d, MotionMatrix(c.pUnit, c.pParticle, kMotionAttrLocalInverse));
  float* pL = &L.x;
  for (int i = 0; i < 3; ++i) {
    const float ci = EffectLoadFloat(c.r, 16 + 4 * size_t(i));
    pL[i] = pL[i] * Ratio(ci, g + ci);
  }
  const S_VECTOR4 W = MotionTurn(L, MotionMatrix(c.pUnit, c.pParticle, kMotionAttrLocalMatrix));
  const float k = Ratio(m, c.fDt) * fSign;
  c.Add(MotionMul(W, k));
}

// Inlined into each kind's entry, so the switch folds to the kind's own case.
[[gnu::always_inline]] inline void Apply(const SCall& c, uint32_t dwKind) {
  switch (dwKind) {
    case 0:
      // The mass cancels against the division in StepForces, so light and heavy particles gain the
      // same speed.
      c.Add(MotionMul(c.Vector(16), c.Mass()));
      break;
    case 1:
      c.Add(c.Vector(16));
      break;
    case 2:
      c.Add(MotionMul(c.Velocity(), -c.Drag()));
      break;
    case 3:
      c.Add(MotionMul(MotionSub(c.Input(16), c.Velocity()), c.Drag()));
      break;
    case 4:
      c.Add(MotionMul(c.Input(16), c.Mass()));
      break;
    case 5:
      c.Add(MotionMul(c.Input(16), MotionFloat(c.pUnit, c.pParticle, kMotionAttrCharge)));
      break;
    case 6:
    case 7:
      Magnetic(c, dwKind == 7);
      break;
    case 8:
      c.Add(c.Input(16));
      break;
    case 9: {
      const float t = MotionFloat(c.pUnit, c.pParticle, kMotionAttrNoiseTime) * EffectLoadFloat(c.r, 20);
      // Only the low 8 bits of the index count: particles 3 and 259 of a pool get the same seed,
      // and so do equal indices in different pools.
      const auto nSeed = static_cast<int32_t>(EffectPermute(static_cast<uint8_t>(BlockIndex(c.pUnit, c.pParticle) & 0xFFu)));
      S_VECTOR4 n;
      EffectVectorNoiseSum1(&n, t, EffectLoadU32(c.r, 16), nSeed);
      c.Add(MotionMul(n, EffectLoadFloat(c.r, 24)));
      break;
    }
    case 10: {
      const float m = c.Mass();
      const float k = c.Drag();
      // Implicit drag slows the particle without turning it round. With m = 1, k = 30 and dt = 0.1
      // the factor is 30 / 4 = 7.5, which takes away 0.75 of the velocity; kind 2 would take away
      // 3 times the velocity and reverse it.
      c.Add(MotionMul(c.Velocity(), -Ratio(k * m, m + k * c.fDt)));
      break;
    }
    case 11: {
      const float m = c.Mass();
      const float k = c.Drag();
      c.Add(MotionMul(MotionSub(c.Input(16), c.Velocity()), Ratio(k * m, k * c.fDt + m)));
      break;
    }
    case 12:
    case 13: {
      const float m = c.Mass();
      const float r0 = EffectLoadFloat(c.r, 16);
      const S_VECTOR4 d = dwKind == 12 ? c.Velocity() : MotionSub(c.Input(32), c.Velocity());
      const float cc = (std::sqrt(MotionDot(d, d)) + r0) * c.Drag();
      // After the step a share cc dt / (cc dt + m r0) of d is gone. With |d| = 3, r0 = 1, k = 1, m
      // = 1 and dt = 0.5, cc is 4 and the share is 2 / 3. With r0 = 0 it is all of d.
      const float K = Ratio(cc * m, cc * c.fDt + m * r0);
      c.Add(MotionMul(d, dwKind == 12 ? -K : K));
      break;
    }
    case 14:
      Anisotropic(c, c.Velocity(), -1.0f);
      break;
    case 15: {
      S_EFFECT_EXPRESSION_CONTEXT context;
      context.pBlock = c.pParticle;
      context.dwSize = MotionParticleSize(c.pUnit);
      // Starts at zero, so a component the evaluation leaves unwritten adds no force.
      float af[4] = {};
      EvalVectorExpression(reinterpret_cast<const uint32_t*>(c.r + kEffectMotionStreamAt), context, af);
      c.Add({af[0], af[1], af[2], af[3]});
      break;
    }
    case 16:
      Anisotropic(c, MotionSub(c.Input(32), c.Velocity()), 1.0f);
      break;
    default:
      break;
  }
}

void BindNothing(uint8_t*) {}
void BindInput16(uint8_t* r) { BindVectorInput(r + 16); }
// Kinds 13 and 16 keep their own floats at +16, so their input sits further on.
void BindInput32(uint8_t* r) { BindVectorInput(r + 32); }
void BindVectorNoise(uint8_t*) { EffectInitVectorTable(); }
void BindScalarNoise(uint8_t*) { EffectInitScalarTable(); }

template <uint32_t Kind>
void Step(uint8_t* r, const uint8_t* pUnit, uint8_t* pParticle, S_VECTOR4* pF, float fDt) {
  Apply(SCall{r, pUnit, pParticle, pF, fDt}, Kind);
}

}  // namespace effect_force_detail

namespace fd = effect_force_detail;

// Indexed by kind: an entry's position must equal its Step argument, and its bind function must
// prepare the offset which that case reads.
const S_EFFECT_FORCE_OPS EffectForceTable[kEffectForceKindCount] = {
    {fd::BindNothing, fd::Step<0>},      {fd::BindNothing, fd::Step<1>},      {fd::BindNothing, fd::Step<2>},      {fd::BindInput16, fd::Step<3>},
    {fd::BindInput16, fd::Step<4>},      {fd::BindInput16, fd::Step<5>},      {fd::BindInput16, fd::Step<6>},      {fd::BindInput16, fd::Step<7>},
    {fd::BindInput16, fd::Step<8>},      {fd::BindVectorNoise, fd::Step<9>},  {fd::BindNothing, fd::Step<10>},     {fd::BindInput16, fd::Step<11>},
    {fd::BindNothing, fd::Step<12>},     {fd::BindInput32, fd::Step<13>},     {fd::BindNothing, fd::Step<14>},     {fd::BindScalarNoise, fd::Step<15>},
    {fd::BindInput32, fd::Step<16>},
};

// The table word is written last and marks the record as bound. An unknown kind leaves it alone;
// if it is still 0, ForceStep skips the force and tries to bind it again on the next step.
void BindForce(uint8_t* pRecord) {
  const uint32_t dwKind = EffectLoadU32(pRecord, kEffectElementKindAt);
  if (dwKind >= kEffectForceKindCount) return;
  EffectForceTable[dwKind].pBind(pRecord);
  EffectStoreU32(pRecord, kEffectElementTableAt, dwKind + 1);
}

}  // namespace zeb2

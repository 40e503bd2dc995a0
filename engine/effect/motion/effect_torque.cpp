// Torque terms: the twelve kinds a rigid-body step sums.
#include <cstring>

#include "engine/effect/math/effect_random.h"
#include "engine/effect/motion/effect_integrator.h"
#include "engine/effect/motion/effect_motion_access.h"
#include "engine/effect/motion/effect_rotation.h"
#include "engine/effect/motion/effect_vector_input.h"

namespace zeb2 {
namespace effect_torque_detail {

// Indices into EffectForceTable: torque kinds 7 and 8 borrow these two force steps instead of
// having code of their own.
constexpr uint32_t kNoiseForce = 9;
constexpr uint32_t kExpressionForce = 15;

S_VECTOR4 Mul4(const S_VECTOR4& a, const S_VECTOR4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }

// Computes one term without touching the running sum; Step adds the result. The input is read
// through a lambda so that only kinds with an embedded input at +32 evaluate it. In the others
// those bytes hold a count, a nested record or nothing that is read here.
S_VECTOR4 Value(uint8_t* r, const uint8_t* pUnit, uint8_t* pParticle, float fDt, uint32_t dwKind) {
  S_VECTOR4 K;
  std::memcpy(&K, r + 16, sizeof K);
  const S_MATRIX44 R7 = MotionMatrix(pUnit, pParticle, kMotionAttrLocalMatrix);
  const S_MATRIX44 R8 = MotionMatrix(pUnit, pParticle, kMotionAttrLocalInverse);
  const S_VECTOR4 w = MotionVector(pUnit, pParticle, kMotionAttrAngularVelocity);
  auto input = [&] { return GetVectorInput(r + kEffectRotationInputAt, pUnit, pParticle); };
  switch (dwKind) {
    case 0:
      return K;
    case 1:
      return MotionTurn(K, R7);
    case 2:
      // The angular velocity is turned by the inverse matrix, scaled per component by K and turned
      // back, so K holds one coefficient per axis of the particle. With identity matrices, K = (2,
      // 0, 0) and w = (3, 5, 0) give (-6, 0, 0).
      return MotionMul(MotionTurn(Mul4(K, MotionTurn(w, R8)), R7), -1.0f);
    case 3:
      return input();
    case 4:
      // The same path as kind 2, but driven by the difference between input and angular velocity,
      // so the term vanishes once the two are equal.
      return MotionTurn(Mul4(K, MotionTurn(MotionSub(input(), w), R8)), R7);
    case 5:
      return MotionCross(K, input());
    case 6:
      return MotionTurn(input(), R7);
    case 7:
    case 8: {
      S_VECTOR4 f{};
      // The force step receives the torque record itself, so the record must also be laid out as
      // that force expects.
      EffectForceTable[dwKind == 7 ? kNoiseForce : kExpressionForce].pStep(r, pUnit, pParticle, &f, fDt);
      return f;
    }
    case 9: {
      S_VECTOR4 f{};
      const uint32_t n = EffectLoadU32(r, 32);
      // Each offset counts from its own word, for example from +44 for i = 2. The forces are
      // summed first, so one cross product covers them all at the same lever arm.
      for (uint32_t i = 0; i < n; ++i) ForceStep(MotionFollow(r + 36 + 4 * size_t{i}), pUnit, pParticle, &f, fDt);
      return MotionCross(MotionTurn(K, R7), f);
    }
    case 10: {
      S_VECTOR4 t{};
      // The nested term goes into a local sum, so the particle float scales that term alone and
      // not the torque gathered before it.
      TorqueStep(r + 32, pUnit, pParticle, &t, fDt);
      return MotionMul(t, EffectLoadFloat(pParticle, static_cast<size_t>(EffectLoadS32(r, 16))));
    }
    case 11:
      return MotionCross(MotionTurn(K, R7), input());
    default:
      return {};
  }
}

void BindNothing(uint8_t*) {}
void BindInput(uint8_t* r) { BindVectorInput(r + kEffectRotationInputAt); }
void BindVectorNoise(uint8_t*) { EffectInitVectorTable(); }
void BindScalarNoise(uint8_t*) { EffectInitScalarTable(); }
void BindForces(uint8_t* r) {
  const uint32_t n = EffectLoadU32(r, 32);
  for (uint32_t i = 0; i < n; ++i) BindForce(MotionFollow(r + 36 + 4 * size_t{i}));
}
void BindNested(uint8_t* r) { BindTorque(r + 32); }

template <uint32_t Kind>
void Step(uint8_t* r, const uint8_t* pUnit, uint8_t* pParticle, S_VECTOR4* pTorque, float fDt) {
  *pTorque = MotionAdd(*pTorque, Value(r, pUnit, pParticle, fDt, Kind));
}

}  // namespace effect_torque_detail

namespace td = effect_torque_detail;

// Indexed by kind, so the order must match the cases of Value.
const S_EFFECT_TORQUE_OPS EffectTorqueTable[kEffectTorqueKindCount] = {
    {td::BindNothing, td::Step<0>},     {td::BindNothing, td::Step<1>},      {td::BindNothing, td::Step<2>},  {td::BindInput, td::Step<3>},
    {td::BindInput, td::Step<4>},       {td::BindInput, td::Step<5>},        {td::BindInput, td::Step<6>},    {td::BindVectorNoise, td::Step<7>},
    {td::BindScalarNoise, td::Step<8>}, {td::BindForces, td::Step<9>},       {td::BindNested, td::Step<10>},  {td::BindInput, td::Step<11>},
};

void BindTorque(uint8_t* pRecord) {
  const uint32_t dwKind = EffectLoadU32(pRecord, kEffectElementKindAt);
  if (dwKind >= kEffectTorqueKindCount) return;
  // An unknown kind returns before this and keeps its table word. Otherwise the word becomes kind
  // + 1, which leaves 0 to mean unbound: kind 9 stores 10, and TorqueStep takes entry 9.
  EffectTorqueTable[dwKind].pBind(pRecord);
  EffectStoreU32(pRecord, kEffectElementTableAt, dwKind + 1);
}

void TorqueStep(uint8_t* pRecord, const uint8_t* pUnit, uint8_t* pParticle, S_VECTOR4* pTorque, float fDt) {
  uint32_t dwEntry = EffectLoadU32(pRecord, kEffectElementTableAt);
  if (dwEntry == 0) {
    BindTorque(pRecord);
    dwEntry = EffectLoadU32(pRecord, kEffectElementTableAt);
  }
  // Still 0 after the bind above means the kind is out of range; such a record adds no torque. The
  // upper bound keeps a wrong stored word from indexing past the table.
  if (dwEntry == 0 || dwEntry > kEffectTorqueKindCount) return;
  EffectTorqueTable[dwEntry - 1].pApply(pRecord, pUnit, pParticle, pTorque, fDt);
}

}  // namespace zeb2

// Integrators: the twelve entries.
#include "engine/effect/motion/effect_integrator.h"

#include <cmath>
#include <cstring>

#include "engine/effect/expression/effect_expression.h"
#include "engine/effect/math/effect_random.h"
#include "engine/effect/motion/effect_motion_access.h"
#include "engine/effect/motion/effect_rotation.h"
#include "engine/effect/motion/effect_vector_input.h"

namespace zeb2 {
namespace effect_integrator_detail {

// Moves one particle through one time step and keeps the values that depend on its position up to
// date. IntegratorStep reaches an entry through the record's table word; the entry either moves
// the particle itself or runs an embedded inner integrator first and then derives something from
// the result. The entries pass data on only through the particle's attributes, so a wrapper has to
// run its inner step before it reads position or matrices. Wrappers can nest, and binding one also
// binds what it contains.
constexpr size_t kInnerAt = 16;
// Here +16 holds an offset word leading to the rotation record, where the other wrappers hold the
// inner record itself; that moves the inner one to +32.
constexpr size_t kTransformAt = 16;
constexpr size_t kTransformInnerAt = 32;

// The particle's own bytes are the expression's data block, so it sees the attributes as they
// stand at the moment of the call.
S_VECTOR4 Expression(uint8_t* pRecord, const uint8_t* pUnit, const uint8_t* pParticle) {
  S_EFFECT_EXPRESSION_CONTEXT context;
  context.pBlock = pParticle;
  context.dwSize = MotionParticleSize(pUnit);
  float af[4] = {};
  EvalVectorExpression(reinterpret_cast<const uint32_t*>(pRecord + kEffectMotionStreamAt), context, af);
  return {af[0], af[1], af[2], af[3]};
}

void BindNothing(uint8_t*) {}
void BindForces(uint8_t* r) {
  const uint32_t n = EffectLoadU32(r, 16);
  // Each offset counts from its own word, so MotionFollow is given the word's address: force 2 is
  // found through the word at +28.
  for (uint32_t i = 0; i < n; ++i) BindForce(MotionFollow(r + 20 + 4 * size_t{i}));
}
void BindInput(uint8_t* r) { BindVectorInput(r + 16); }
void BindNoise(uint8_t*) { EffectInitScalarTable(); }
void BindInner(uint8_t* r) { BindIntegrator(r + kInnerAt); }
void BindTransform(uint8_t* r) {
  BindIntegrator(r + kTransformInnerAt);
  BindRotation(MotionFollow(r + kTransformAt));
}
void BindOwnKind(uint8_t* r) {
  const uint32_t dwKind = EffectLoadU32(r, kEffectElementKindAt);
  // The bound keeps this entry from calling itself without end on a record whose kind is 11.
  if (dwKind < kEffectIntegratorHookEntry) EffectIntegratorTable[dwKind].pBind(r);
}

void StepForces(uint8_t* r, uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  if (fDt <= kEffectMotionEpsilon) return;
  const float m = MotionFloat(pUnit, pParticle, kMotionAttrMass);
  // A particle without a usable mass cannot be integrated (a = F / m).
  if (!(m > 0.0f) || !std::isfinite(m)) return;
  // Divided before the forces run, so the division overlaps them.
  const float fScale = fDt / m;
  S_VECTOR4 f{};
  const uint32_t n = EffectLoadU32(r, 16);
  for (uint32_t i = 0; i < n; ++i) ForceStep(MotionFollow(r + 20 + 4 * size_t{i}), pUnit, pParticle, &f, fDt);
  // The new velocity is stored first and then moves the position. With m = 2, F = 4, dt = 0.5, v =
  // 1 and p = 0, v becomes 2 and p becomes 1; the old velocity would have given 0.5.
  const S_VECTOR4 v = MotionAdd(MotionVector(pUnit, pParticle, kMotionAttrVelocity), MotionMul(f, fScale));
  MotionSetVector(pUnit, pParticle, kMotionAttrVelocity, v);
  const S_VECTOR4 p = MotionAdd(MotionVector(pUnit, pParticle, kMotionAttrPosition), MotionMul(v, fDt));
  MotionSetVector(pUnit, pParticle, kMotionAttrPosition, p);
}
// Velocity is not written here; wrapping the record in kind 8 derives it from the movement.
void StepInput(uint8_t* r, uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  const S_VECTOR4 w = GetVectorInput(r + 16, pUnit, pParticle);
  MotionSetVector(pUnit, pParticle, kMotionAttrPosition,
                  MotionAdd(MotionVector(pUnit, pParticle, kMotionAttrPosition), MotionMul(w, fDt)));
}
void StepSet(uint8_t* r, uint8_t* pUnit, uint8_t* pParticle, float) {
  MotionSetVector(pUnit, pParticle, kMotionAttrPosition, Expression(r, pUnit, pParticle));
}
// Useful as an inner integrator: the position stays put while the wrapper still refreshes what it
// derives, such as the world position under a moving parent.
void StepNothing(uint8_t*, uint8_t*, uint8_t*, float) {}
void StepAdd(uint8_t* r, uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  const S_VECTOR4 w = Expression(r, pUnit, pParticle);
  MotionSetVector(pUnit, pParticle, kMotionAttrPosition,
                  MotionAdd(MotionVector(pUnit, pParticle, kMotionAttrPosition), MotionMul(w, fDt)));
}

S_VECTOR4 Times(const S_VECTOR4& v, const S_MATRIX44& m) {
  S_VECTOR4 r;
  Vec4Transform(&r, &m, &v);
  return r;
}
// The result goes to the world position only. The position itself stays in the spawn frame, so the
// next step goes on integrating there.
void WorldFromSpawn(uint8_t* pUnit, uint8_t* pParticle) {
  MotionSetVector(pUnit, pParticle, kMotionAttrWorldPosition,
                  Times(MotionVector(pUnit, pParticle, kMotionAttrPosition), *MotionMatrixAt(pUnit, pParticle, kMotionAttrSpawnFrame)));
}
void StepSpawn(uint8_t* r, uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  IntegratorStep(r + kInnerAt, pUnit, pParticle, fDt);
  WorldFromSpawn(pUnit, pParticle);
}
void StepParent(uint8_t* r, uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  IntegratorStep(r + kInnerAt, pUnit, pParticle, fDt);
  // Without a parent the world position keeps its earlier value.
  if (const uint8_t* pParent = MotionParent(pUnit, pParticle))
    MotionSetVector(pUnit, pParticle, kMotionAttrWorldPosition,
                    Times(MotionVector(pUnit, pParticle, kMotionAttrPosition), *MotionParentMatrix(pParent, kEffectMotionParentWorldAt)));
}
void StepSpawnParent(uint8_t* r, uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  IntegratorStep(r + kInnerAt, pUnit, pParticle, fDt);
  WorldFromSpawn(pUnit, pParticle);
  // Starts from the world position just written, so the order is spawn frame, then parent; without
  // a parent the spawn result stands.
  if (const uint8_t* pParent = MotionParent(pUnit, pParticle))
    MotionSetVector(pUnit, pParticle, kMotionAttrWorldPosition,
                    Times(MotionVector(pUnit, pParticle, kMotionAttrWorldPosition), *MotionParentMatrix(pParent, kEffectMotionParentWorldAt)));
}
void StepVelocity(uint8_t* r, uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  // For a step this short the division by dt is avoided: the inner integrator still runs, and its
  // velocity is left as it is.
  if (!(fDt > kEffectMotionEpsilon)) {
    IntegratorStep(r + kInnerAt, pUnit, pParticle, fDt);
    return;
  }
  // Has to be read before the inner step overwrites it. A move from 2 to 5 in 0.5 gives velocity
  // 6, replacing whatever the inner step stored.
  const S_VECTOR4 old = MotionVector(pUnit, pParticle, kMotionAttrPosition);
  IntegratorStep(r + kInnerAt, pUnit, pParticle, fDt);
  const S_VECTOR4 now = MotionVector(pUnit, pParticle, kMotionAttrPosition);
  MotionSetVector(pUnit, pParticle, kMotionAttrVelocity, MotionMul(MotionSub(now, old), 1.0f / fDt));
}
void StepTransform(uint8_t* r, uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  IntegratorStep(r + kTransformInnerAt, pUnit, pParticle, fDt);
  RotationStep(MotionFollow(r + kTransformAt), pUnit, pParticle, fDt);
}
void StepRigid(uint8_t* r, uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  IntegratorStep(r + kInnerAt, pUnit, pParticle, fDt);
  // Taken after the inner step, so the inverse matches the matrix that step leaves behind.
  // Anisotropic forces use the pair to turn into the particle frame and back. A rigid inverse is
  // right only for rotation and translation, without scale.
  const S_MATRIX44 m = MotionMatrix(pUnit, pParticle, kMotionAttrLocalMatrix);
  S_MATRIX44 inverse;
  Matrix44InverseRigid(&inverse, &m);
  MotionSetMatrix(pUnit, pParticle, kMotionAttrLocalInverse, inverse);
}
// The table word selects this entry while the kind word still names the real integrator, which
// runs first; the hook then sees the moved particle. A null hook is skipped.
void StepHooked(uint8_t* r, uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  const uint32_t dwKind = EffectLoadU32(r, kEffectElementKindAt);
  if (dwKind < kEffectIntegratorHookEntry) EffectIntegratorTable[dwKind].pStep(r, pUnit, pParticle, fDt);
  PFN_EFFECT_MOTION_HOOK pHook;
  std::memcpy(&pHook, pUnit + kEffectMotionUnitHookAt, sizeof pHook);
  if (pHook) pHook(pUnit, pParticle, fDt);
}

}  // namespace effect_integrator_detail

namespace ig = effect_integrator_detail;

const S_EFFECT_INTEGRATOR_OPS EffectIntegratorTable[kEffectIntegratorKindCount] = {
    {ig::BindForces, ig::StepForces},   {ig::BindInput, ig::StepInput},         {ig::BindNoise, ig::StepSet},    {ig::BindNothing, ig::StepNothing},
    {ig::BindNoise, ig::StepAdd},       {ig::BindInner, ig::StepSpawn},         {ig::BindInner, ig::StepParent}, {ig::BindInner, ig::StepSpawnParent},
    {ig::BindInner, ig::StepVelocity},  {ig::BindTransform, ig::StepTransform}, {ig::BindInner, ig::StepRigid},  {ig::BindOwnKind, ig::StepHooked},
};

// Kind 11 and above are refused: the hook entry is no kind of its own and is selected only by
// SetIntegratorHook.
void BindIntegrator(uint8_t* pRecord) {
  const uint32_t dwKind = EffectLoadU32(pRecord, kEffectElementKindAt);
  if (dwKind >= kEffectIntegratorHookEntry) return;
  EffectIntegratorTable[dwKind].pBind(pRecord);
  EffectStoreU32(pRecord, kEffectElementTableAt, dwKind + 1);
}

// Call BindIntegrator first: this runs no bind function, and the nonzero word it stores stops
// IntegratorStep from binding later. Binding again afterwards drops the hook. For kind 5 the word
// is 12 with the hook and 6 without.
void SetIntegratorHook(uint8_t* pRecord, bool bHooked) {
  const uint32_t dwKind = EffectLoadU32(pRecord, kEffectElementKindAt);
  if (dwKind >= kEffectIntegratorHookEntry) return;
  EffectStoreU32(pRecord, kEffectElementTableAt, (bHooked ? kEffectIntegratorHookEntry : dwKind) + 1);
}

}  // namespace zeb2

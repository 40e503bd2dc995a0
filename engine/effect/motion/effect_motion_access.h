// How the motion families (vector inputs, integrators, forces, rotation operators,
// torque terms, volume triggers) reach a unit and its particles: the few words of the
// unit record they read and the particle attributes at the unit's offsets. The unit
// code checks that these offsets are its own.
//
// An attribute the particle lacks (offset -1) reads as zeros (an identity matrix) and
// takes no write; checked data give every particle what its unit's families read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/effect/element/effect_element.h"
#include "engine/system/math_helpers.h"
#include "platform/ptr32.h"

namespace zeb2 {

constexpr size_t kEffectMotionUnitTemplateAt = 20;
constexpr size_t kEffectMotionUnitAttributesAt = 32;
constexpr size_t kEffectMotionUnitFirstBlockAt = 260;
constexpr size_t kEffectMotionUnitHookAt = 272;
constexpr uint32_t kEffectMotionAttributeCount = 56;

// Attribute ids the families read.
enum EEffectMotionAttribute : uint32_t {
  kMotionAttrNoiseTime = 3,
  kMotionAttrWorldMatrix = 5,
  kMotionAttrWorldPosition = 6,
  kMotionAttrLocalMatrix = 7,
  kMotionAttrLocalInverse = 8,
  kMotionAttrPosition = 9,
  kMotionAttrVelocity = 10,
  kMotionAttrAngularVelocity = 11,
  kMotionAttrSpawnFrame = 12,
  kMotionAttrSpawnInverse = 13,
  kMotionAttrPivot = 15,
  kMotionAttrInertia = 16,
  kMotionAttrParent = 26,
  kMotionAttrMass = 27,
  kMotionAttrDrag = 28,
  kMotionAttrCharge = 29,
  kMotionAttrCounter = 52,
};

// The unit's post-step hook (the integrator's hook form calls it).
using PFN_EFFECT_MOTION_HOOK = void (*)(uint8_t* pUnit, uint8_t* pParticle, float fDt);

// Where a link frame keeps its world matrix and its inverse (a particle's parent).
constexpr size_t kEffectMotionParentWorldAt = 16;
constexpr size_t kEffectMotionParentInverseAt = 80;

// The smallest squared length, step or mass the families divide by.
constexpr float kEffectMotionEpsilon = 1.1920929e-05f;

inline int32_t MotionAttributeAt(const uint8_t* pUnit, uint32_t dwId) {
  return dwId < kEffectMotionAttributeCount ? EffectLoadS32(pUnit, kEffectMotionUnitAttributesAt + 4 * dwId) : -1;
}
inline bool MotionHas(const uint8_t* pUnit, uint32_t dwId) { return MotionAttributeAt(pUnit, dwId) >= 0; }

inline float MotionFloat(const uint8_t* pUnit, const uint8_t* pParticle, uint32_t dwId) {
  const int32_t n = MotionAttributeAt(pUnit, dwId);
  return n >= 0 ? EffectLoadFloat(pParticle, static_cast<size_t>(n)) : 0.0f;
}
inline void MotionSetFloat(const uint8_t* pUnit, uint8_t* pParticle, uint32_t dwId, float f) {
  const int32_t n = MotionAttributeAt(pUnit, dwId);
  if (n >= 0) EffectStoreFloat(pParticle, static_cast<size_t>(n), f);
}
inline S_VECTOR4 MotionVector(const uint8_t* pUnit, const uint8_t* pParticle, uint32_t dwId) {
  S_VECTOR4 v{};
  const int32_t n = MotionAttributeAt(pUnit, dwId);
  if (n >= 0) std::memcpy(&v, pParticle + n, sizeof v);
  return v;
}
inline void MotionSetVector(const uint8_t* pUnit, uint8_t* pParticle, uint32_t dwId, const S_VECTOR4& v) {
  const int32_t n = MotionAttributeAt(pUnit, dwId);
  if (n >= 0) std::memcpy(pParticle + n, &v, sizeof v);
}
inline S_MATRIX44 MotionIdentity() {
  S_MATRIX44 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}
inline S_MATRIX44 MotionMatrix(const uint8_t* pUnit, const uint8_t* pParticle, uint32_t dwId) {
  S_MATRIX44 m = MotionIdentity();
  const int32_t n = MotionAttributeAt(pUnit, dwId);
  if (n >= 0) std::memcpy(&m, pParticle + n, sizeof m);
  return m;
}
// The same matrix read in place, without the copy: for a product that only reads it.
inline const S_MATRIX44* MotionMatrixAt(const uint8_t* pUnit, const uint8_t* pParticle, uint32_t dwId) {
  static constexpr S_MATRIX44 kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  const int32_t n = MotionAttributeAt(pUnit, dwId);
  return n >= 0 ? reinterpret_cast<const S_MATRIX44*>(pParticle + n) : &kIdentity;
}
inline void MotionSetMatrix(const uint8_t* pUnit, uint8_t* pParticle, uint32_t dwId, const S_MATRIX44& m) {
  const int32_t n = MotionAttributeAt(pUnit, dwId);
  if (n >= 0) std::memcpy(pParticle + n, &m, sizeof m);
}
// The particle's parent link frame, null for none.
inline const uint8_t* MotionParent(const uint8_t* pUnit, const uint8_t* pParticle) {
  const int32_t n = MotionAttributeAt(pUnit, kMotionAttrParent);
  if (n < 0) return nullptr;
  plat::Ptr32<uint8_t> ref;
  std::memcpy(&ref, pParticle + n, sizeof ref);
  return ref.get();
}
inline const S_MATRIX44* MotionParentMatrix(const uint8_t* pParent, size_t nAt) {
  return reinterpret_cast<const S_MATRIX44*>(pParent + nAt);
}
inline uint32_t MotionParticleSize(const uint8_t* pUnit) {
  const uint8_t* pTemplate = pUnit + kEffectMotionUnitTemplateAt + EffectLoadS32(pUnit, kEffectMotionUnitTemplateAt);
  return EffectLoadU32(pTemplate, 0);
}
// A self-relative field's target (null for 0).
inline uint8_t* MotionFollow(uint8_t* pField) {
  const int32_t n = EffectLoadS32(pField, 0);
  return n ? pField + n : nullptr;
}

// Small vector helpers of the families.
inline S_VECTOR4 MotionAdd(const S_VECTOR4& a, const S_VECTOR4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline S_VECTOR4 MotionSub(const S_VECTOR4& a, const S_VECTOR4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline S_VECTOR4 MotionMul(const S_VECTOR4& a, float k) { return {a.x * k, a.y * k, a.z * k, a.w * k}; }
inline float MotionDot(const S_VECTOR4& a, const S_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline S_VECTOR4 MotionCross(const S_VECTOR4& a, const S_VECTOR4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// x, y, z times the 3x3 part of m, w kept.
inline S_VECTOR4 MotionTurn(const S_VECTOR4& v, const S_MATRIX44& m) {
  S_VECTOR4 r;
  Vec4TransformNormal(&r, &m, &v);
  return r;
}
// The product in which a acts first, then b.
inline S_MATRIX44 MotionThen(const S_MATRIX44& a, const S_MATRIX44& b) {
  S_MATRIX44 r;
  Matrix44Multiply(&r, &b, &a);
  return r;
}

}  // namespace zeb2

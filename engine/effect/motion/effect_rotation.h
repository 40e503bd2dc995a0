// Rotation operators and torque terms: how particles that carry an orientation turn.
// A rotation operator (an integrator's element transform, integrator kind 9) updates the
// particle's orientation (attribute 7) and may build its world matrix (attribute 5);
// kinds 1 and 13 integrate a rigid body against the particle's inertia with a list of
// torque terms. Records: +4 kind, +8 table word (the entry + 1), kind fields from +16,
// an input at +32.
//
// Rotation operators:
//   0 nothing; 1, 13 rigid-body steps (+16 count, +20 offsets to torque terms);
//   2, 14 turn by an input (+16 s32 particle float offset, negative none); 3, 15 align
//   axis K (+16) with an input; 4 turn by a vector expression; 5 rows 0-2 from a matrix
//   expression (stream at +28); 6 align row a (+16 byte) with the velocity, negating
//   rows a and f (+18 byte) when opposite; 7 rebuild about the world y axis (+16..18
//   bytes a, b, c); 8-12 a nested operator at +16, then the world matrix from the
//   spawn frame, the parent or both, or about the pivot offset.
// Kind 3 with the input parallel or opposite to K does nothing (no axis to turn about).
//
// Torque terms (+16 vector K, input at +32): 0 K; 1 K turned; 2 damping; 3 I; 4 a spring
// towards I; 5 K x I; 6 I turned; 7 the noise force; 8 the expression force; 9 the
// torque of forces (+32 count, +36 offsets) at lever arm K; 10 a nested term (+32)
// times a particle float (+16 offset); 11 (K turned) x I.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {

constexpr uint32_t kEffectRotationKindCount = 16;
constexpr uint32_t kEffectTorqueKindCount = 12;
constexpr size_t kEffectRotationInputAt = 32;

// Rows 0 to 2 of M turned about v x h by the angle atan(|v h|) (not |v h|: no
// trigonometric call); nothing for a zero vector. Row 3 is kept.
void RotateByVector(S_MATRIX44* pM, const S_VECTOR4& v, float h);

struct S_EFFECT_ROTATION_OPS {
  void (*pBind)(uint8_t* pRecord);
  void (*pApply)(uint8_t* pRecord, uint8_t* pUnit, uint8_t* pParticle, float fDt);
};
struct S_EFFECT_TORQUE_OPS {
  void (*pBind)(uint8_t* pRecord);
  void (*pApply)(uint8_t* pRecord, const uint8_t* pUnit, uint8_t* pParticle, S_VECTOR4* pTorque, float fDt);
};
extern const S_EFFECT_ROTATION_OPS EffectRotationTable[kEffectRotationKindCount];
extern const S_EFFECT_TORQUE_OPS EffectTorqueTable[kEffectTorqueKindCount];

void BindRotation(uint8_t* pRecord);
void RotationStep(uint8_t* pRecord, uint8_t* pUnit, uint8_t* pParticle, float fDt);
void BindTorque(uint8_t* pRecord);
void TorqueStep(uint8_t* pRecord, const uint8_t* pUnit, uint8_t* pParticle, S_VECTOR4* pTorque, float fDt);

}  // namespace zeb2

// Rotation operators: the sixteen kinds and the rigid-body steps.
#include "engine/effect/motion/effect_rotation.h"

#include <cmath>
#include <cstring>

#include "engine/effect/expression/effect_expression.h"
#include "engine/effect/math/effect_random.h"
#include "engine/effect/motion/effect_motion_access.h"
#include "engine/effect/motion/effect_vector_input.h"
#include "engine/system/math_values.h"

namespace zeb2 {
namespace effect_rotation_detail {

// Compared with a squared cosine, so it covers parallel and opposite alike: within about 2 degrees
// of either, kinds 3 and 15 do nothing.
constexpr float kParallelCosine2 = 0.99880791f;
// Align takes a cosine this close to 1 or -1, an angle of about 2.8 degrees, as aligned or
// opposite.
constexpr float kAlignSlack = 0.0011920929f;
constexpr size_t kNestedAt = 16;

void SetRow(S_MATRIX44* m, int r, const S_VECTOR4& v) { std::memcpy(&m->m[4 * r], &v, sizeof v); }
float Length(const S_VECTOR4& v) { return std::sqrt(MotionDot(v, v)); }

// Rows 0 to 2 of m turned by R (x, y, z; w kept).
void TurnRows(S_MATRIX44* m, const S_MATRIX44& R) {
  for (int r = 0; r < 3; ++r) SetRow(m, r, MotionTurn(Row(*m, r), R));
}
S_MATRIX44 AxisRotation(const S_VECTOR4& axis, float fSine, float fCosine) {
  S_MATRIX44 R;
  MatrixFromAxisAngle(&R, &axis, fSine, fCosine);
  return R;
}

// 3x3 products, X acting first; sums and scales of 3x3 parts.
S_MATRIX44 Prod(const S_MATRIX44& x, const S_MATRIX44& y) {
  S_MATRIX44 r;
  Matrix44MultiplyAffine(&r, &y, &x);
  return r;
}
S_MATRIX44 Combine(const S_MATRIX44& a, const S_MATRIX44& b, float k) {
  S_MATRIX44 r = a;
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) r.m[4 * row + c] = a.m[4 * row + c] + k * b.m[4 * row + c];
  return r;
}
// The cross-product matrix: v [u] = u x v.
S_MATRIX44 CrossMatrix(const S_VECTOR4& u) {
  // For u = (0, 0, 1) the first row is (0, 1, 0), so the row vector v = (1, 0, 0) gives (0, 1, 0),
  // which is u x v.
  S_MATRIX44 m = MotionIdentity();
  const float a[9] = {0.0f, u.z, -u.y, -u.z, 0.0f, u.x, u.y, -u.x, 0.0f};
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) m.m[4 * row + c] = a[3 * row + c];
  return m;
}

// The arguments of one step. Get returns a copy, so a changed matrix reaches the particle only
// through Set.
struct SCall {
  uint8_t* r;
  uint8_t* pUnit;
  uint8_t* pParticle;
  float fDt;
  S_MATRIX44 Get(uint32_t id) const { return MotionMatrix(pUnit, pParticle, id); }
  void Set(uint32_t id, const S_MATRIX44& m) const { MotionSetMatrix(pUnit, pParticle, id, m); }
  S_VECTOR4 Input() const { return GetVectorInput(r + kEffectRotationInputAt, pUnit, pParticle); }
  // The word at offset 16 is a byte offset into the particle, and a negative one means no factor:
  // base 0.5 and a stored 3 give 1.5, offset -1 gives 0.5.
  float FieldScale(float fBase) const {
    const int32_t n = EffectLoadS32(r, 16);
    return n >= 0 ? fBase * EffectLoadFloat(pParticle, static_cast<size_t>(n)) : fBase;
  }
};

// Turns row a of the orientation towards d; negates rows a and f when opposite.
void Align(const SCall& c, uint32_t a, uint32_t f) {
  const S_VECTOR4 d = MotionVector(c.pUnit, c.pParticle, kMotionAttrVelocity);
  if (!(MotionDot(d, d) >= kEffectMotionEpsilon)) return;
  S_MATRIX44 m = c.Get(kMotionAttrLocalMatrix);
  const S_VECTOR4 ra = Row(m, static_cast<int>(a));
  // Dividing by both lengths lets the row be of any size. A zero row makes the cosine NaN, which
  // fails both tests below and leaves the matrix as it was.
  const float fLengths = Length(ra) * Length(d);
  const float cosine = MotionDot(ra, d) / fLengths;
  if (1.0f - cosine >= kAlignSlack && 1.0f + cosine >= kAlignSlack) {
    S_VECTOR4 axis = MotionCross(ra, d);
    const float fCross = Length(axis);
    axis = MotionMul(axis, 1.0f / fCross);
    TurnRows(&m, AxisRotation(axis, fCross / fLengths, cosine));
  } else if (1.0f + cosine < kAlignSlack) {
    // With opposite directions the cross product gives no usable axis. Negating two rows makes a
    // half turn about the third, where negating one alone would mirror the frame.
    SetRow(&m, static_cast<int>(a), MotionMul(Row(m, static_cast<int>(a)), -1.0f));
    SetRow(&m, static_cast<int>(f), MotionMul(Row(m, static_cast<int>(f)), -1.0f));
  } else {
    return;
  }
  c.Set(kMotionAttrLocalMatrix, m);
}

// Gathers the listed torque terms in tau, solves for the change of the angular velocity, then
// turns the orientation by the new velocity. Kind 1 takes the explicit branch and kind 13 the
// implicit one.
void Rigid(const SCall& c, bool bImplicit) {
  S_VECTOR4 tau{};
  const uint32_t n = EffectLoadU32(c.r, 16);
  for (uint32_t i = 0; i < n; ++i) TorqueStep(MotionFollow(c.r + 20 + 4 * size_t{i}), c.pUnit, c.pParticle, &tau, c.fDt);
  S_MATRIX44 R7 = c.Get(kMotionAttrLocalMatrix);
  const S_MATRIX44 R8 = c.Get(kMotionAttrLocalInverse);
  const S_VECTOR4 inertia = MotionVector(c.pUnit, c.pParticle, kMotionAttrInertia);
  S_MATRIX44 scaled;
  Matrix44ScaleColumns(&scaled, &R8, &inertia);
  // Row vectors go through the inverse orientation, the per-axis inertia and back through the
  // orientation, so W is the inertia in the frame the orientation leads to.
  const S_MATRIX44 W = Prod(scaled, R7);
  S_VECTOR4 w = MotionVector(c.pUnit, c.pParticle, kMotionAttrAngularVelocity);
  const S_MATRIX44 Om = CrossMatrix(w);
  const float dt = c.fDt;
  S_MATRIX44 J;
  S_VECTOR4 b;
  if (!bImplicit) {
    J = Combine(Combine(W, Prod(W, Om), -dt), Prod(Om, W), dt);
    b = MotionAdd(MotionTurn(w, Prod(Om, W)), tau);
  } else {
    const S_VECTOR4 L = MotionTurn(w, W);
    // J is the derivative of w W + dt (w x w W) at the present w, which makes the update one
    // Newton step. CrossMatrix(L) enters with a minus because it gives L x v, not v x L.
    J = Combine(Combine(W, Prod(W, Om), dt), CrossMatrix(L), -dt);
    b = MotionSub(tau, MotionCross(w, L));
  }
  // A singular J stands in for its own inverse.
  Matrix33Inverse(&J, &J);
  const S_VECTOR4 step = MotionTurn(b, J);
  // The w lane bypasses J and follows that of b: MotionTurn keeps w, so b.w is w.w + tau.w in the
  // explicit branch, while the cross product's w of 0 leaves tau.w in the implicit one.
  const float fW = bImplicit ? w.w + dt * tau.w : w.w + dt * (w.w + tau.w);
  w = {w.x + dt * step.x, w.y + dt * step.y, w.z + dt * step.z, fW};
  MotionSetVector(c.pUnit, c.pParticle, kMotionAttrAngularVelocity, w);
  RotateByVector(&R7, w, dt);
  c.Set(kMotionAttrLocalMatrix, R7);
  // The inverse must be renewed with the matrix, since the next Rigid step reads it as R8 to build
  // W.
  S_MATRIX44 inverse;
  Matrix44InverseRigid(&inverse, &R7);
  c.Set(kMotionAttrLocalInverse, inverse);
}

S_VECTOR4 Expression(const SCall& c, float* pBuffer, bool bMatrix) {
  S_EFFECT_EXPRESSION_CONTEXT context;
  context.pBlock = c.pParticle;
  context.dwSize = MotionParticleSize(c.pUnit);
  const auto* pStream = reinterpret_cast<const uint32_t*>(c.r + 28);
  if (bMatrix)
    EvalMatrixExpression(pStream, context, pBuffer);
  else
    EvalVectorExpression(pStream, context, pBuffer);
  return {pBuffer[0], pBuffer[1], pBuffer[2], pBuffer[3]};
}

// Rebuilds the world matrix from the local one, with the spawn frame acting before the parent; the
// product depends on that order. Without a parent the last step drops out.
void WorldFrom(const SCall& c, bool bSpawn, bool bParent) {
  S_MATRIX44 m = c.Get(kMotionAttrLocalMatrix);
  if (bSpawn) m = MotionThen(m, c.Get(kMotionAttrSpawnFrame));
  if (bParent) {
    if (const uint8_t* pParent = MotionParent(c.pUnit, c.pParticle))
      m = MotionThen(m, *MotionParentMatrix(pParent, kEffectMotionParentWorldAt));
  }
  c.Set(kMotionAttrWorldMatrix, m);
}

// The pivot offset turned by the world matrix, added to (k = 1) or taken from (k = -1)
// its translation (x, y, z).
void MovePivot(const SCall& c, float k) {
  S_MATRIX44 m = c.Get(kMotionAttrWorldMatrix);
  const S_VECTOR4 p = MotionTurn(MotionVector(c.pUnit, c.pParticle, kMotionAttrPivot), m);
  m.m[12] += k * p.x;
  m.m[13] += k * p.y;
  m.m[14] += k * p.z;
  c.Set(kMotionAttrWorldMatrix, m);
}

void Apply(const SCall& c, uint32_t dwKind) {
  switch (dwKind) {
    case 1:
    case 13:
      Rigid(c, dwKind == 13);
      break;
    case 2:
    case 14: {
      const S_VECTOR4 I = c.Input();
      S_MATRIX44 m = c.Get(kMotionAttrLocalMatrix);
      RotateByVector(&m, MotionMul(I, c.FieldScale(dwKind == 2 ? c.fDt : 1.0f)), c.fDt);
      c.Set(kMotionAttrLocalMatrix, m);
      break;
    }
    case 3:
    case 15: {
      const S_VECTOR4 I = c.Input();
      const float i2 = MotionDot(I, I);
      if (!(i2 > kEffectMotionEpsilon)) break;
      const S_VECTOR4 n = MotionMul(I, 1.0f / std::sqrt(i2));
      S_VECTOR4 K{EffectLoadFloat(c.r, 16), EffectLoadFloat(c.r, 20), EffectLoadFloat(c.r, 24), 0.0f};
      S_MATRIX44 m = c.Get(kMotionAttrLocalMatrix);
      // Kind 3 measures from a fixed K, so its turn is applied again at each step. Kind 15 carries
      // K along with the orientation, so the turn closes on n and then ends at the parallel test.
      if (dwKind == 15) K = MotionTurn(K, m);
      const float cosine = MotionDot(K, n);
      // Parallel or opposite: no axis to turn about.
      if (!(cosine * cosine < kParallelCosine2)) break;
      S_VECTOR4 axis = MotionCross(K, n);
      axis = MotionMul(axis, 1.0f / Length(axis));
      const S_MATRIX44 R = AxisRotation(axis, std::sqrt(1.0f - cosine * cosine), cosine);
      if (dwKind == 3)
        m = MotionThen(m, R);
      else
        TurnRows(&m, R);
      c.Set(kMotionAttrLocalMatrix, m);
      break;
    }
    case 4: {
      float af[4] = {};
      const S_VECTOR4 v = Expression(c, af, false);
      S_MATRIX44 m = c.Get(kMotionAttrLocalMatrix);
      RotateByVector(&m, v, c.fDt);
      c.Set(kMotionAttrLocalMatrix, m);
      break;
    }
    case 5: {
      float af[16] = {};
      Expression(c, af, true);
      S_MATRIX44 m = c.Get(kMotionAttrLocalMatrix);
      // Twelve floats are rows 0 to 2; the translation row stays.
      std::memcpy(m.m, af, 12 * sizeof(float));
      c.Set(kMotionAttrLocalMatrix, m);
      break;
    }
    case 6:
      Align(c, c.r[16], c.r[18]);
      break;
    case 7: {
      const uint32_t a = c.r[16], b = c.r[17], cc = c.r[18];
      const S_VECTOR4 v = MotionVector(c.pUnit, c.pParticle, kMotionAttrVelocity);
      const float* pv = &v.x;
      // The row numbers also pick velocity components. With a = 2, b = 1, cc = 0 and velocity (3,
      // 0, 4), row a becomes (0.6, 0, 0.8), row cc (0.8, 0, -0.6) and row b (0, 1, 0). When
      // component b alone is large enough, Align turns row a instead.
      if (std::fabs(pv[cc]) >= kEffectMotionEpsilon || std::fabs(pv[a]) >= kEffectMotionEpsilon) {
        S_MATRIX44 m = c.Get(kMotionAttrLocalMatrix);
        const float fLength = Length(v);
        const S_VECTOR4 ra{v.x / fLength, v.y / fLength, v.z / fLength, v.w};
        S_VECTOR4 rc = MotionCross(S_VECTOR4{0.0f, 1.0f, 0.0f, 0.0f}, ra);
        const float fc = Length(rc);
        if (!(fc > 0.0f)) break;  // along the y axis: no frame to build about it
        rc = MotionMul(rc, 1.0f / fc);
        S_VECTOR4 rb = MotionCross(ra, rc);
        rc.w = rb.w = 0.0f;
        SetRow(&m, static_cast<int>(a), ra);
        SetRow(&m, static_cast<int>(cc), rc);
        SetRow(&m, static_cast<int>(b), rb);
        c.Set(kMotionAttrLocalMatrix, m);
      } else if (std::fabs(pv[b]) >= kEffectMotionEpsilon) {
        Align(c, a, cc);
      }
      break;
    }
    case 8:
      RotationStep(c.r + kNestedAt, c.pUnit, c.pParticle, c.fDt);
      WorldFrom(c, true, false);
      break;
    case 9:
      RotationStep(c.r + kNestedAt, c.pUnit, c.pParticle, c.fDt);
      WorldFrom(c, false, true);
      break;
    case 10:
      RotationStep(c.r + kNestedAt, c.pUnit, c.pParticle, c.fDt);
      WorldFrom(c, true, true);
      break;
    case 11:
      // The pivot offset is taken off with the world matrix as it was and added back with the one
      // the nested operator leaves, so a turn goes about the pivot.
      MovePivot(c, -1.0f);
      RotationStep(c.r + kNestedAt, c.pUnit, c.pParticle, c.fDt);
      MovePivot(c, 1.0f);
      break;
    case 12:
      // Nothing is taken off first, so the nested operator must write the translation afresh, as
      // kinds 8 to 10 do, or the offset would add up from step to step.
      RotationStep(c.r + kNestedAt, c.pUnit, c.pParticle, c.fDt);
      MovePivot(c, 1.0f);
      break;
    default:
      break;
  }
}

void BindNothing(uint8_t*) {}
void BindTorques(uint8_t* r) {
  const uint32_t n = EffectLoadU32(r, 16);
  for (uint32_t i = 0; i < n; ++i) BindTorque(MotionFollow(r + 20 + 4 * size_t{i}));
}
void BindInput(uint8_t* r) { BindVectorInput(r + kEffectRotationInputAt); }
void BindScalar(uint8_t*) { EffectInitScalarTable(); }
void BindNested(uint8_t* r) { BindRotation(r + kNestedAt); }

template <uint32_t Kind>
void Step(uint8_t* r, uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  Apply(SCall{r, pUnit, pParticle, fDt}, Kind);
}

}  // namespace effect_rotation_detail

namespace rd = effect_rotation_detail;

// With L the length of w, the sine is L / sqrt(1 + L^2) and the cosine 1 / sqrt(1 + L^2): a true
// rotation by atan(L) without trigonometric calls. L = 0.1 turns by 0.0997 radians, L = 1 by 45
// degrees, and no step reaches 90. A zero vector has no axis and returns early.
void RotateByVector(S_MATRIX44* pM, const S_VECTOR4& v, float h) {
  const S_VECTOR4 w{v.x * h, v.y * h, v.z * h, 0.0f};
  const float w2 = MotionDot(w, w);
  if (!(w2 > 0.0f)) return;
  const float fLength = std::sqrt(w2);
  const float fScale = 1.0f / std::sqrt(1.0f + w2);
  rd::TurnRows(pM, rd::AxisRotation(MotionMul(w, 1.0f / fLength), fLength * fScale, fScale));
}

const S_EFFECT_ROTATION_OPS EffectRotationTable[kEffectRotationKindCount] = {
    {rd::BindNothing, rd::Step<0>}, {rd::BindTorques, rd::Step<1>}, {rd::BindInput, rd::Step<2>},   {rd::BindInput, rd::Step<3>},
    {rd::BindScalar, rd::Step<4>},  {rd::BindScalar, rd::Step<5>},  {rd::BindNothing, rd::Step<6>}, {rd::BindNothing, rd::Step<7>},
    {rd::BindNested, rd::Step<8>},  {rd::BindNested, rd::Step<9>},  {rd::BindNested, rd::Step<10>}, {rd::BindNested, rd::Step<11>},
    {rd::BindNested, rd::Step<12>}, {rd::BindTorques, rd::Step<13>}, {rd::BindInput, rd::Step<14>}, {rd::BindInput, rd::Step<15>},
};

// The table word is stored as kind + 1 so that 0 can mean unbound. An unknown kind leaves the word
// as it was.
void BindRotation(uint8_t* pRecord) {
  const uint32_t dwKind = EffectLoadU32(pRecord, kEffectElementKindAt);
  if (dwKind >= kEffectRotationKindCount) return;
  EffectRotationTable[dwKind].pBind(pRecord);
  EffectStoreU32(pRecord, kEffectElementTableAt, dwKind + 1);
}

// Binds on first use. Once the table word is set, the kind word is no longer read, so a changed
// kind has no effect until the table word is cleared. If the bind finds an unknown kind, the word
// is still 0 and the step is skipped.
void RotationStep(uint8_t* pRecord, uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  uint32_t dwEntry = EffectLoadU32(pRecord, kEffectElementTableAt);
  if (dwEntry == 0) {
    BindRotation(pRecord);
    dwEntry = EffectLoadU32(pRecord, kEffectElementTableAt);
  }
  if (dwEntry == 0 || dwEntry > kEffectRotationKindCount) return;
  EffectRotationTable[dwEntry - 1].pApply(pRecord, pUnit, pParticle, fDt);
}

}  // namespace zeb2

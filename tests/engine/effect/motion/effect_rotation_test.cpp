// Rotation operators and torque terms: the turn by a vector, the kinds that turn by an
// input, align with the velocity or move about a pivot, the rigid-body step and the
// torque of forces.
#include "engine/effect/motion/effect_rotation.h"

#include <gtest/gtest.h>

#include "engine/effect/element/effect_element.h"

#include <cmath>

#include "engine/effect/motion/effect_integrator.h"
#include "tests/engine/effect/motion/motion_fixture.h"

namespace zeb2 {
namespace {

using test::ExpectVector;

S_VECTOR4 Row(const S_MATRIX44& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], m.m[4 * r + 3]}; }
// The angle row 0 of m makes with +x in the x-y plane.
float AngleOfRow0(const S_MATRIX44& m) { return std::atan2(m.m[1], m.m[0]); }

class RotationTest : public test::MotionFixture {
 protected:
  // An operator of a kind with a field word at 16 and an input of a constant at 32.
  size_t InputOperator(uint32_t dwKind, const tools::EffectVector& value, uint32_t dwField = ~0u) {
    const size_t nConstant = m_Writer.Constant(value);
    const size_t n = m_Writer.Begin(dwKind);
    m_Writer.U32(dwField);
    m_Writer.Field(n, 32);
    m_Writer.Input(0, nConstant);
    m_Writer.End(n);
    return n;
  }
};

TEST_F(RotationTest, RotateByVectorTurnsByTheArcTangent) {
  S_MATRIX44 m = Identity();
  m.m[12] = 5;
  RotateByVector(&m, S_VECTOR4{0, 0, 0, 0}, 1.0f);
  EXPECT_TRUE(Matrix44Equal(&m, &m));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0 ? 1.0f : 0.0f) + (i == 12 ? 5.0f : 0.0f));
  RotateByVector(&m, S_VECTOR4{0, 0, 2, 0}, 0.5f);
  EXPECT_NEAR(AngleOfRow0(m), std::atan(1.0f), 1e-5f);
  EXPECT_FLOAT_EQ(m.m[12], 5.0f) << "row 3 kept";
}

TEST_F(RotationTest, InputKindsScaleByTheStepOnceOrTwice) {
  const size_t n2 = InputOperator(2, {0, 0, 3, 0});
  const size_t n14 = InputOperator(14, {0, 0, 3, 0});
  const size_t n2Field = InputOperator(2, {0, 0, 3, 0}, 96);
  uint8_t* p = Place();
  struct {
    size_t n;
    float fAngle;
  } const kCases[] = {{n2, std::atan(0.25f * 3)}, {n14, std::atan(0.5f * 3)}, {n2Field, std::atan(0.25f * 3 * 2)}};
  SetFloat(3, 2.0f);  // the particle float at 96
  for (const auto& c : kCases) {
    SetMatrix(7, Identity());
    RotationStep(p + c.n, m_pUnit, m_pParticle, 0.5f);
    EXPECT_NEAR(AngleOfRow0(GetMatrix(7)), c.fAngle, 1e-5f);
  }
}

TEST_F(RotationTest, AxisAlignmentSkipsParallelInputs) {
  // K = +x aligned with an input along +y turns row 0 a quarter; along +x nothing.
  for (uint32_t dwKind : {3u, 15u}) {
    m_Bytes.clear();
    const size_t nY = m_Writer.Constant({0, 1, 0, 0});
    const size_t nX = m_Writer.Constant({-1, 0, 0, 0});
    size_t at[2];
    for (int i = 0; i < 2; ++i) {
      at[i] = m_Writer.Begin(dwKind);
      for (float f : {1.0f, 0.0f, 0.0f}) m_Writer.F32(f);
      m_Writer.Field(at[i], 32);
      m_Writer.Input(0, i == 0 ? nY : nX);
      m_Writer.End(at[i]);
    }
    uint8_t* p = Place();
    SetMatrix(7, Identity());
    RotationStep(p + at[0], m_pUnit, m_pParticle, 0.1f);
    EXPECT_NEAR(AngleOfRow0(GetMatrix(7)), std::atan2(1.0f, 0.0f), 1e-5f) << dwKind;
    SetMatrix(7, Identity());
    RotationStep(p + at[1], m_pUnit, m_pParticle, 0.1f);
    const S_MATRIX44 m = GetMatrix(7);
    const S_MATRIX44 i = Identity();
    EXPECT_TRUE(Matrix44Equal(&m, &i)) << dwKind << ": opposite input, no axis";
  }
}

TEST_F(RotationTest, VelocityAlignment) {
  const size_t n = m_Writer.Begin(6);
  m_Writer.Bytes().WriteU8(0);
  m_Writer.Bytes().WriteU8(0);
  m_Writer.Bytes().WriteU8(2);
  m_Writer.Bytes().WriteU8(0);
  m_Writer.End(n);
  uint8_t* p = Place();
  // Opposite: rows 0 and 2 negated.
  S_MATRIX44 m = Identity();
  m.m[3] = 0.5f;
  SetMatrix(7, m);
  SetVector(10, {-2, 0, 0, 0});
  RotationStep(p + n, m_pUnit, m_pParticle, 0.1f);
  ExpectVector(Row(GetMatrix(7), 0), -1, 0, 0, -0.5f);
  ExpectVector(Row(GetMatrix(7), 1), 0, 1, 0, 0);
  ExpectVector(Row(GetMatrix(7), 2), 0, 0, -1, 0);
  // Across: row 0 turned onto the velocity.
  SetMatrix(7, Identity());
  SetVector(10, {0, 0, 3, 0});
  RotationStep(p + n, m_pUnit, m_pParticle, 0.1f);
  ExpectVector(Row(GetMatrix(7), 0), 0, 0, 1, 0);
}

TEST_F(RotationTest, PivotMovesTheWorldPosition) {
  const size_t n = m_Writer.Begin(12);
  m_Writer.Begin(0);
  m_Writer.End(n + 16);
  m_Writer.End(n);
  uint8_t* p = Place();
  S_MATRIX44 world{};
  world.m[1] = 1;
  world.m[4] = -1;
  world.m[10] = 1;
  world.m[15] = 1;
  world.m[12] = 10;
  SetMatrix(5, world);
  SetVector(15, {1, 0, 0, 0});
  RotationStep(p + n, m_pUnit, m_pParticle, 0.1f);
  ExpectVector(Row(GetMatrix(5), 3), 10, 1, 0, 1);
}

TEST_F(RotationTest, TorqueOfForcesAtAZeroArmIsZero) {
  const size_t nForce = m_Writer.Force(1, {3, 4, 5, 6});
  const size_t nTerm = m_Writer.Begin(9);
  for (float f : {0.0f, 0.0f, 0.0f, 0.0f}) m_Writer.F32(f);
  m_Writer.U32(1);
  m_Writer.U32(0);
  m_Writer.Point(nTerm + 36, nForce);
  m_Writer.End(nTerm);
  uint8_t* p = Place();
  S_VECTOR4 tau{};
  TorqueStep(p + nTerm, m_pUnit, m_pParticle, &tau, 0.1f);
  ExpectVector(tau, 0, 0, 0, 0);
  // A unit arm along x: x cross F.
  EffectStoreFloat(p + nTerm, 16, 1.0f);
  TorqueStep(p + nTerm, m_pUnit, m_pParticle, &tau, 0.1f);
  ExpectVector(tau, 0, -5, 4, 0);
}

// The rigid-body steps: with isotropic inertia and no torque the spin is kept, the
// orientation turns by atan(|w| dt) and the inverse follows.
TEST_F(RotationTest, RigidBodyStepsKeepAFreeSpin) {
  for (uint32_t dwKind : {1u, 13u}) {
    m_Bytes.clear();
    const size_t nTerm = m_Writer.Force(0, {0, 0, 0, 0});  // torque term 0 with K = 0
    const size_t terms[] = {nTerm};
    const size_t n = m_Writer.TorqueList(dwKind, terms);
    uint8_t* p = Place();
    SetMatrix(7, Identity());
    SetMatrix(8, Identity());
    SetVector(16, {2, 2, 2, 0});
    SetVector(11, {0, 0, 1, 0});
    RotationStep(p + n, m_pUnit, m_pParticle, 0.5f);
    ExpectVector(GetVector(11), 0, 0, 1, 0);
    EXPECT_NEAR(AngleOfRow0(GetMatrix(7)), std::atan(0.5f), 1e-5f) << dwKind;
    S_MATRIX44 product;
    const S_MATRIX44 r7 = GetMatrix(7), r8 = GetMatrix(8);
    Matrix44Multiply(&product, &r7, &r8);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << dwKind;
  }
}

}  // namespace
}  // namespace zeb2

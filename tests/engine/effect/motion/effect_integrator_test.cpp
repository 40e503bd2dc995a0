// Integrators and forces: the Euler step over forces, the implicit forms, magnetic
// deflection, the wrapping kinds and the hook form.
#include "engine/effect/motion/effect_integrator.h"

#include <gtest/gtest.h>

#include "engine/effect/element/effect_element.h"

#include <cmath>
#include <cstring>

#include "tests/engine/effect/motion/motion_fixture.h"

namespace zeb2 {
namespace {

using test::ExpectVector;

class IntegratorTest : public test::MotionFixture {
 protected:
  uint8_t* Gravity() {
    const size_t nForce = m_Writer.Force(0, {0, -9.8f, 0, 0});
    const size_t forces[] = {nForce};
    const size_t n = m_Writer.ForceIntegrator(forces);
    uint8_t* p = Place() + n;
    BindIntegrator(p);
    return p;
  }
  // One force of the given kind under integrator 0; returns F for the particle.
  S_VECTOR4 ForceOf(size_t nForceAt, float fDt) {
    uint8_t* p = Place();
    S_VECTOR4 f{};
    BindForce(p + nForceAt);
    ForceStep(p + nForceAt, m_pUnit, m_pParticle, &f, fDt);
    return f;
  }
};

TEST_F(IntegratorTest, GravityFromRest) {
  uint8_t* pIntegrator = Gravity();
  SetFloat(27, 2.0f);
  IntegratorStep(pIntegrator, m_pUnit, m_pParticle, 0.5f);
  ExpectVector(GetVector(10), 0, -4.9f, 0, 0);
  ExpectVector(GetVector(9), 0, -2.45f, 0, 0);
}

TEST_F(IntegratorTest, TinyStepsAndUnusableMassesLeaveTheParticle) {
  uint8_t* pIntegrator = Gravity();
  SetVector(10, {1, 2, 3, 0});
  IntegratorStep(pIntegrator, m_pUnit, m_pParticle, 1.0e-6f);
  ExpectVector(GetVector(10), 1, 2, 3, 0);
  ExpectVector(GetVector(9), 0, 0, 0, 0);
  for (float m : {0.0f, -1.0f, NAN, INFINITY}) {
    SetFloat(27, m);
    IntegratorStep(pIntegrator, m_pUnit, m_pParticle, 0.5f);
    ExpectVector(GetVector(10), 1, 2, 3, 0);
  }
}

// k dt far above m: the implicit drag slows the particle but never turns it round.
TEST_F(IntegratorTest, ImplicitDragNeverReverses) {
  const size_t nDrag = m_Writer.Force(10);
  const size_t forces[] = {nDrag};
  const size_t n = m_Writer.ForceIntegrator(forces);
  uint8_t* p = Place() + n;
  SetFloat(27, 1.0f);
  SetFloat(28, 1000.0f);
  SetVector(10, {5, 0, 0, 0});
  for (int i = 0; i < 4; ++i) {
    IntegratorStep(p, m_pUnit, m_pParticle, 1.0f);
    EXPECT_GT(GetVector(10).x, 0.0f);
    EXPECT_LT(GetVector(10).x, 5.0f);
  }
}

TEST_F(IntegratorTest, MagneticDeflection) {
  const size_t nField = m_Writer.Constant({0, 0, 2, 0});
  const size_t n7 = m_Writer.Begin(7);
  m_Writer.Input(0, nField);
  m_Writer.End(n7);
  SetFloat(27, 1.0f);
  SetFloat(29, 1.0f);
  // B along v: no push.
  SetVector(10, {0, 0, 3, 0});
  ExpectVector(ForceOf(n7, 0.1f), 0, 0, 0, 0);
  // B across v: the velocity turns, keeping its speed.
  SetVector(10, {3, 0, 0, 0});
  const S_VECTOR4 f = ForceOf(n7, 0.1f);
  const S_VECTOR4 v{3 + f.x * 0.1f, f.y * 0.1f, f.z * 0.1f, 0};
  EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 3.0f, 1e-4f);
  EXPECT_LT(v.y, 0.0f) << "v x B points down -y";
  // The simple form with no field adds nothing either.
  const size_t nZero = m_Writer.Constant({0, 0, 0, 0});
  const size_t n6 = m_Writer.Begin(6);
  m_Writer.Input(0, nZero);
  m_Writer.End(n6);
  ExpectVector(ForceOf(n6, 0.1f), 0, 0, 0, 0);
}

TEST_F(IntegratorTest, ImplicitDenominatorsOfZeroAddNothing) {
  const size_t n10 = m_Writer.Force(10);
  const size_t n12 = m_Writer.Force(12, {0.0f});
  SetFloat(27, 1.0f);
  SetFloat(28, -1.0f);  // m + k dt = 0 at dt = 1
  SetVector(10, {1, 0, 0, 0});
  ExpectVector(ForceOf(n10, 1.0f), 0, 0, 0, 0);
  ExpectVector(ForceOf(n12, 0.0f), 0, 0, 0, 0);
}

// Kind 8 measures the velocity from the inner step's move; with dt 0 it keeps it.
TEST_F(IntegratorTest, VelocityFromMove) {
  const size_t nWind = m_Writer.Constant({4, 0, 0, 0});
  const size_t n = m_Writer.Begin(8);
  const size_t nInner = m_Writer.Begin(1);
  m_Writer.Input(0, nWind);
  m_Writer.End(nInner);
  m_Writer.End(n);
  uint8_t* p = Place() + n;
  BindIntegrator(p);
  SetVector(10, {7, 7, 7, 7});
  IntegratorStep(p, m_pUnit, m_pParticle, 0.0f);
  ExpectVector(GetVector(10), 7, 7, 7, 7);
  IntegratorStep(p, m_pUnit, m_pParticle, 0.5f);
  ExpectVector(GetVector(9), 2, 0, 0, 0);
  ExpectVector(GetVector(10), 4, 0, 0, 0);
}

TEST_F(IntegratorTest, PostStepsPlaceTheWorldPosition) {
  const size_t nWind = m_Writer.Constant({1, 0, 0, 0});
  const size_t n = m_Writer.Begin(5);
  const size_t nInner = m_Writer.Begin(1);
  m_Writer.Input(0, nWind);
  m_Writer.End(nInner);
  m_Writer.End(n);
  uint8_t* p = Place() + n;
  S_MATRIX44 spawn = Identity();
  spawn.m[12] = 10;
  SetMatrix(12, spawn);
  SetVector(9, {0, 0, 0, 1});
  IntegratorStep(p, m_pUnit, m_pParticle, 1.0f);
  ExpectVector(GetVector(6), 11, 0, 0, 1);
}

int g_nHookCalls = 0;
void CountHook(uint8_t*, uint8_t*, float) { ++g_nHookCalls; }

// The hook form runs the record's own kind and then the unit's hook, for every kind.
TEST_F(IntegratorTest, HookRunsAfterEveryKind) {
  const size_t nWind = m_Writer.Constant({1, 0, 0, 0});
  std::vector<size_t> records;
  const size_t nForces = m_Writer.ForceIntegrator({});
  records.push_back(nForces);
  for (uint32_t dwKind = 1; dwKind <= 10; ++dwKind) {
    const size_t n = m_Writer.Begin(dwKind);
    if (dwKind == 1) m_Writer.Input(0, nWind);
    if (dwKind == 2 || dwKind == 4) {
      m_Writer.Field(n, 28);
      m_Writer.U32(1);  // vector opcode 1: an inline constant
      for (float f : {1.0f, 2.0f, 3.0f, 4.0f}) m_Writer.F32(f);
    }
    if (dwKind >= 5 && dwKind != 9) m_Writer.Begin(3);
    if (dwKind == 9) {
      m_Writer.U32(0);
      m_Writer.Field(n, 32);
      m_Writer.Begin(3);
    }
    m_Writer.End(n);
    if (dwKind == 9) {
      const size_t nRotation = m_Writer.Begin(0);
      m_Writer.Point(n + 16, nRotation);
    }
    records.push_back(n);
  }
  // The nested records' sizes were left open by Begin: close them.
  for (size_t n : records) {
    const uint32_t dwKind = EffectLoadU32(m_Bytes.data() + n, 4);
    if (dwKind >= 5 && dwKind != 9) EffectStoreU32(m_Bytes.data() + n + 16, 0, 16);
    if (dwKind == 9) EffectStoreU32(m_Bytes.data() + n + 32, 0, 16);
  }
  uint8_t* p = Place();
  const PFN_EFFECT_MOTION_HOOK pHook = CountHook;
  std::memcpy(m_pUnit + kEffectMotionUnitHookAt, &pHook, sizeof pHook);
  for (size_t n : records) {
    BindIntegrator(p + n);
    SetIntegratorHook(p + n, true);
    g_nHookCalls = 0;
    IntegratorStep(p + n, m_pUnit, m_pParticle, 0.25f);
    EXPECT_EQ(g_nHookCalls, 1) << "kind " << EffectLoadU32(p + n, 4);
    SetIntegratorHook(p + n, false);
    IntegratorStep(p + n, m_pUnit, m_pParticle, 0.25f);
    EXPECT_EQ(g_nHookCalls, 1) << "kind " << EffectLoadU32(p + n, 4);
  }
}

}  // namespace
}  // namespace zeb2

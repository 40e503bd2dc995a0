// The steering and motion-time utilities: wall reflections of directions and yaws,
// the random heading deviation, the knock-rise limits and a motion's span.
#include "actor/motion/act_steering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "actor/core/act_base.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "engine/system/math_values.h"
#include "tests/actor/motion_scene_host.h"
#include "tools/engine/a1g_builder.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace act_steering_test {

using zeb2::kHalfPi;
using zeb2::kPi;

void ExpectVector(const S_VECTOR4& v, const S_VECTOR4& e, const char* pszWhy) {
  EXPECT_NEAR(v.x, e.x, 1e-5f) << pszWhy;
  EXPECT_NEAR(v.y, e.y, 1e-5f) << pszWhy;
  EXPECT_NEAR(v.z, e.z, 1e-5f) << pszWhy;
  EXPECT_NEAR(v.w, e.w, 1e-5f) << pszWhy;
}

TEST(Steering, ReflectFlatDirection) {
  struct S_CASE {
    const char* pszName;
    S_VECTOR4 v, n, e;
  };
  const S_CASE aCases[] = {
      {"into the wall reverses", {0, 0, 1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}},
      {"along the wall is unchanged", {1, 0, 0, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}},
      // Only the horizontal parts count, normalised: y and w drop out.
      {"slanted, scaled", {3, 7, 4, 9}, {-2, 5, 0, 1}, {-0.6f, 0, 0.8f, 0}},
      {"vertical direction faces +z", {0, 5, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}},
      {"vertical normal faces +z", {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
      {"tiny part is degenerate", {1e-6f, 0, 1e-6f, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}},
  };
  for (const S_CASE& c : aCases) ExpectVector(ReflectFlatDirection(c.v, c.n), c.e, c.pszName);
}

TEST(Steering, ReflectYaw) {
  struct S_CASE {
    float fYaw;
    S_VECTOR4 n;
    float fExpected;
  };
  const S_CASE aCases[] = {
      {0.0f, {0, 0, -1, 0}, kPi},           // straight back, wrapped to +pi
      {kHalfPi, {-1, 0, 0, 0}, -kHalfPi},
      {kHalfPi / 2, {-1, 0, 0, 0}, -kHalfPi / 2},
      {kHalfPi / 2, {0, 0, -1, 0}, kPi - kHalfPi / 2},
      {2.0f, {0, 1, 0, 0}, 0.0f},           // no wall direction: +z
  };
  for (const S_CASE& c : aCases) EXPECT_NEAR(ReflectYaw(c.fYaw, c.n), c.fExpected, 1e-5f) << c.fYaw;
}

TEST(Steering, ReflectOnlyWhenFacingTheWall) {
  const S_VECTOR4 kWall = {-1, 0, 0, 0};  // a wall on the +x side
  struct S_CASE {
    const char* pszName;
    float fThreshold;
    S_VECTOR4 v;
    bool bReflected;
    S_VECTOR4 e;
  };
  const S_CASE aCases[] = {
      {"head on", 0.0f, {1, 0, 0, 0}, true, {-1, 0, 0, 0}},
      {"grazing (d = 0) at threshold 0", 0.0f, {0, 0, 1, 0}, true, {0, 0, 1, 0}},
      {"moving away", 0.0f, {-1, 0, 0.5f, 0}, false, {}},
      {"45 degrees at 0.7071", 0.7071f, {1, 0, 1, 0}, true, {-0.70710677f, 0, 0.70710677f, 0}},
      {"shallower than 0.7071", 0.7071f, {1, 0, 2, 0}, false, {}},
      {"vertical direction", 0.0f, {0, -3, 0, 0}, false, {}},
  };
  for (const S_CASE& c : aCases) {
    S_VECTOR4 vOut = {9, 9, 9, 9};
    EXPECT_EQ(ReflectFlatDirectionIfFacing(c.fThreshold, c.v, kWall, &vOut), c.bReflected) << c.pszName;
    float fYaw = 5.0f;
    EXPECT_EQ(ReflectYawIfFacing(&fYaw, c.fThreshold, c.v, kWall), c.bReflected) << c.pszName;
    if (c.bReflected) {
      ExpectVector(vOut, c.e, c.pszName);
      EXPECT_NEAR(fYaw, std::atan2(c.e.x, c.e.z), 1e-5f) << c.pszName;
    } else {
      ExpectVector(vOut, {9, 9, 9, 9}, c.pszName);
      EXPECT_EQ(fYaw, 5.0f) << c.pszName;
    }
  }
}

TEST(Steering, RandomDeviationAngle) {
  // Equal bounds: always exactly that many degrees, to either side about as often.
  SetRandomSeed(1234);
  int nLeft = 0;
  constexpr int kDraws = 4000;
  const float fStep = 10.0f * 0.01745329238474369f;
  for (int i = 0; i < kDraws; ++i) {
    const float f = RandomDeviationAngle(0.5f, 10.0f, 10.0f, 10.0f);
    ASSERT_TRUE(std::fabs(f - (0.5f + fStep)) < 1e-6f || std::fabs(f - (0.5f - fStep)) < 1e-6f) << f;
    if (f < 0.5f) ++nLeft;
  }
  EXPECT_NEAR(nLeft, kDraws / 2, kDraws / 20);

  // Two draws: the size from the first, the side from the second; then the clamp.
  struct S_CASE {
    uint32_t dwSeed;
    float fBase, fLowest, fLimit, fHighest;
  };
  const S_CASE aCases[] = {{1, 0.0f, 2.0f, kHalfPi, 10.0f}, {99, 1.0f, 0.0f, 3.0f, 90.0f},
                           {7, 1.5f, 20.0f, 1.0f, 30.0f},  {8, -1.5f, 20.0f, 1.0f, 30.0f}};
  for (const S_CASE& c : aCases) {
    SetRandomSeed(c.dwSeed);
    const float r = DrawRandom() / 65536.0f;
    const bool bNegate = DrawRandom() % 100 < 50;
    const uint32_t dwAfter = GetRandomSeed();
    float fDeviation = c.fLowest + (c.fHighest - c.fLowest) * r;
    if (bNegate) fDeviation = -fDeviation;
    const float fExpected = std::fmin(std::fmax(c.fBase + fDeviation * 0.01745329238474369f, -c.fLimit), c.fLimit);
    SetRandomSeed(c.dwSeed);
    EXPECT_FLOAT_EQ(RandomDeviationAngle(c.fBase, c.fLowest, c.fLimit, c.fHighest), fExpected) << c.dwSeed;
    EXPECT_EQ(GetRandomSeed(), dwAfter);
  }
}

TEST(Steering, KnockRiseLimits) {
  CActData actor;
  struct S_CLAMPED {
    float fStart, fDelta, fExpected;
  };
  for (const S_CLAMPED& c : {S_CLAMPED{0, 5, 5}, S_CLAMPED{60, 10, 64}, S_CLAMPED{-15, -10, -20},
                             S_CLAMPED{-0.5f, -1, -1.5f}, S_CLAMPED{70, 0, 64}}) {
    actor.m_afActionValue[1] = c.fStart;
    AddKnockRiseClamped(&actor, c.fDelta);
    EXPECT_EQ(actor.m_afActionValue[1], c.fExpected) << c.fStart << " + " << c.fDelta;
  }
  struct S_CAPPED {
    float fStart, fFalling, fOtherwise, fExpected;
  };
  for (const S_CAPPED& c : {S_CAPPED{-5, -3, 100, -8},     // falling: the first amount
                            S_CAPPED{-30, -10, 0, -40},    // no lower bound
                            S_CAPPED{0, -3, 5, 5},         // 0 is not falling
                            S_CAPPED{18, 0, 5, 20},        // capped at 20
                            S_CAPPED{-1, 30, 0, 20}}) {    // the cap applies after either
    actor.m_afActionValue[1] = c.fStart;
    AddKnockRiseCapped(&actor, c.fFalling, c.fOtherwise);
    EXPECT_EQ(actor.m_afActionValue[1], c.fExpected) << c.fStart;
  }
}

// A motion's span from its unit data: motions of given lengths, built by the motion
// writer.
class MotionSpanTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Motions.Create());
    m_Actor.Activate();
    m_Actor.m_pUnitData = m_pUnit.get();
    for (S_MOTION_ROW& row : m_pUnit->m_aMotionRows) row.wNextMotion = 511;
  }
  void TearDown() override { m_Motions.Release(); }

  S_MOTION_ROW& Give(int32_t n, float fLength, uint8_t byTransition, uint16_t wNext) {
    tools::A1gTrack root;
    root.dwKind = zeb2::kMotionTrackQuatPos;
    root.dwBone = 1;
    for (int i = 0; i < 7; ++i) root.aCurves.push_back(tools::A1gConstantCurve(i == 3 ? 1.0f : 0.0f, fLength));
    m_pUnit->m_apRowMotion[n] = m_Motions.Load({root}, fLength);
    S_MOTION_ROW& row = m_pUnit->m_aMotionRows[n];
    row.byTransitionFrames = byTransition;
    row.wNextMotion = wNext;
    return row;
  }

  actor_test::CMotionSceneHost m_Motions;
  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  CActData m_Actor;
};

TEST_F(MotionSpanTest, LengthPlusBothTransitions) {
  Give(1, 30.0f, 5, 2);
  Give(2, 12.0f, 7, 511);
  Give(3, 20.0f, 4, 600);   // a stored next motion past the rows counts as none
  Give(4, 20.0f, 4, 511);
  m_pUnit->m_aMotionRows[5].byTransitionFrames = 6;  // a row without an animation
  m_pUnit->m_aMotionRows[5].wNextMotion = 2;
  struct S_CASE {
    int32_t nMotion;
    float fSpan;
  };
  for (const S_CASE& c : {S_CASE{1, 42.0f}, S_CASE{2, 19.0f}, S_CASE{3, 24.0f}, S_CASE{4, 24.0f},
                          S_CASE{5, 13.0f}, S_CASE{-1, 0.0f}, S_CASE{512, 0.0f}}) {
    // (a loaded length is a hair below the written one)
    EXPECT_NEAR(GetMotionSpan(&m_Actor, c.nMotion), c.fSpan, 1e-4f) << c.nMotion;
  }
  m_Actor.m_pUnitData = nullptr;
  EXPECT_EQ(GetMotionSpan(&m_Actor, 1), 0.0f);
}

}  // namespace act_steering_test
}  // namespace

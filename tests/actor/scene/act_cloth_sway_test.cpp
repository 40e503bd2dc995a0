// The cloth sway: its set-up from a direction, and each step's phase and per-axis gusts
// drawn from the game generator in a fixed order.
#include "actor/scene/act_cloth_sway.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/core/game_random.h"
#include "engine/system/math_values.h"

namespace {

TEST(ClothSway, CreatedValuesAndSetUp) {
  S_CLOTH_SWAY wind;
  EXPECT_EQ(wind.fPhaseSpeed, 2.0f);
  EXPECT_EQ(wind.fPhaseJitter, 3.0f);
  EXPECT_EQ(wind.fGust, 2.0f);
  EXPECT_EQ(wind.fGustJitter, 4.0f);
  EXPECT_EQ(wind.byEnabled, 0);

  // Stale values go in first, so the zeroes checked below can only come from the set-up.
  wind.vCurrent = {1, 2, 3, 4};
  wind.fPhase = 1.0f;
  InitClothSway(&wind, kDefaultClothSwayDirection);
  EXPECT_EQ(wind.byEnabled, 1);
  EXPECT_EQ(wind.vBase.x, 10.2f);
  EXPECT_EQ(wind.vBase.z, 7.1f);
  EXPECT_EQ(wind.vCurrent.x, 0.0f);
  EXPECT_EQ(wind.fPhase, 0.0f);

  // Too short a direction: no wind, a zero base.
  wind.vCurrent = {1, 2, 3, 4};
  // The cut-off lies between these two lengths: 0.00001 switches the sway off, while 0.00002 along
  // another axis still switches it on.
  InitClothSway(&wind, {0.00001f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(wind.byEnabled, 0);
  EXPECT_EQ(wind.vBase.x, 0.0f);
  EXPECT_EQ(wind.vCurrent.w, 0.0f);
  InitClothSway(&wind, {0.0f, 0.00002f, 0.0f, 0.0f});
  EXPECT_EQ(wind.byEnabled, 1);
}

TEST(ClothSway, DisabledWindStaysAsItWas) {
  S_CLOTH_SWAY wind;
  InitClothSway(&wind, {});
  wind.vCurrent = {3, 4, 5, 0};
  SetRandomSeed(99);
  EXPECT_FALSE(StepClothSway(&wind));
  EXPECT_EQ(wind.vCurrent.y, 4.0f);
  EXPECT_EQ(wind.fPhase, 0.0f);
  EXPECT_EQ(GetRandomSeed(), 99u);  // nothing drawn
}

TEST(ClothSway, AStepTurnsThePhaseAndGustsEachAxis) {
  S_CLOTH_SWAY wind;
  InitClothSway(&wind, kDefaultClothSwayDirection);
  // The second seed carries on from the phase the first step left, so a start other than zero is
  // covered too.
  for (uint32_t dwSeed : {5u, 31337u}) {
    SetRandomSeed(dwSeed);
    // The draws are taken ahead and the seed put back, so the step meets the same four numbers:
    // the first for the phase, then x, y and z.
    double u[4];
    for (double& d : u) d = DrawRandom() / 65536.0;
    const uint32_t dwAfter = GetRandomSeed();
    SetRandomSeed(dwSeed);
    // With u[0] at 0.5 the turn is (2.5 - 1.5) * 2 = 2 degrees, converted to radians.
    const double fPhase = wind.fPhase + (1.0 + 1.5 - u[0] * 3.0) * 2.0 * 3.14159265358979 / 180.0;
    ASSERT_TRUE(StepClothSway(&wind));
    EXPECT_EQ(GetRandomSeed(), dwAfter);  // four draws
    EXPECT_NEAR(wind.fPhase, fPhase, 1e-5);
    const double s = std::sin(fPhase);
    const double aBase[3] = {10.2, 4.4, 7.1};
    const float aGot[3] = {wind.vCurrent.x, wind.vCurrent.y, wind.vCurrent.z};
    for (uint32_t i = 0; i < 3; ++i) {
      // With u at 0.5, f is 1, so x becomes 10.2 + 10.2 * sin(phase) * 2.
      const double f = 1.0 + 2.0 - u[i + 1] * 4.0;
      EXPECT_NEAR(aGot[i], aBase[i] + aBase[i] * f * s * 2.0, 1e-3) << i;
    }
    EXPECT_EQ(wind.vCurrent.w, 0.0f);
  }
}

TEST(ClothSway, ThePhaseStaysWithinOneTurn) {
  S_CLOTH_SWAY wind;
  InitClothSway(&wind, kDefaultClothSwayDirection);
  SetRandomSeed(7);
  // At around two degrees a step, 2000 steps make several full turns, so the wrap is crossed
  // repeatedly.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(StepClothSway(&wind));
    ASSERT_GT(wind.fPhase, -zeb2::kPi);
    ASSERT_LE(wind.fPhase, zeb2::kPi);
  }
}

}  // namespace

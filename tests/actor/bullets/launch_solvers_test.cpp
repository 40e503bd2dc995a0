#include "actor/bullets/launch_solvers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "actor/bullets/bullet_data.h"

namespace {

constexpr float kQuarterPi = 0.78539816f;

// Flies a shot frame by frame as the bullet world does (gravity taken from the vertical
// speed each frame) and returns its height when it has covered the distance.
float HeightAtDistance(float fPitch, float fSpeed, float fGravity, float fDistance) {
  float fVx = fSpeed * std::cos(-fPitch);
  float fVy = fSpeed * std::sin(-fPitch);
  // The solvers are continuous; sample finely.
  const float fDt = 0.001f;
  float fX = 0.0f, fY = 0.0f;
  while (fX < fDistance) {
    fX += fVx * fDt;
    fY += fVy * fDt;
    fVy -= fGravity * fDt;
  }
  return fY;
}

TEST(LaunchSolvers, PitchReachesThePointOnTheFlatterArc) {
  struct S_CASE {
    float fSpeed, fGravity, fDistance, fHeight;
  };
  for (const S_CASE& c : std::vector<S_CASE>{{40.0f, 1.0f, 800.0f, 0.0f},
                                              {40.0f, 0.5f, 1500.0f, 100.0f},
                                              {60.0f, 1.0f, 1000.0f, -200.0f}}) {
    float fPitch = 0.0f;
    ASSERT_TRUE(SolveLaunchPitch(c.fSpeed, c.fGravity, c.fDistance, c.fHeight, &fPitch)) << c.fDistance;
    EXPECT_LT(fPitch, 1.0f);
    EXPECT_NEAR(HeightAtDistance(fPitch, c.fSpeed, c.fGravity, c.fDistance), c.fHeight, 2.0f) << c.fDistance;
    // The flatter of the two arcs.
    EXPECT_LT(std::fabs(fPitch), kQuarterPi + 0.01f);
  }
}

TEST(LaunchSolvers, OutOfReachAndTheClamp) {
  float fPitch = 0.0f;
  EXPECT_FALSE(SolveLaunchPitch(10.0f, 1.0f, 5000.0f, 0.0f, &fPitch));
  EXPECT_FLOAT_EQ(fPitch, -1.5707964f);
  EXPECT_FALSE(SolveLaunchPitchClamped(10.0f, 1.0f, 5000.0f, 0.0f, &fPitch));
  EXPECT_FLOAT_EQ(fPitch, -kQuarterPi);
  // Straight up a cliff: the only arc is steeper than a quarter turn upwards.
  EXPECT_FALSE(SolveLaunchPitchClamped(40.0f, 1.0f, 100.0f, 600.0f, &fPitch));
  EXPECT_FLOAT_EQ(std::fabs(fPitch), kQuarterPi);
  EXPECT_TRUE(SolveLaunchPitchClamped(40.0f, 1.0f, 800.0f, 0.0f, &fPitch));
}

TEST(LaunchSolvers, SpeedForAPitch) {
  float fSpeed = 0.0f;
  const float fPitch = -0.20943952f;  // 12 degrees up
  ASSERT_TRUE(SolveLaunchSpeed(fPitch, 1.0f, 1000.0f, 0.0f, &fSpeed));
  EXPECT_NEAR(HeightAtDistance(fPitch, fSpeed, 1.0f, 1000.0f), 0.0f, 2.0f);
  // Aimed below the point: 200 and false.
  EXPECT_FALSE(SolveLaunchSpeed(0.1f, 1.0f, 1000.0f, 0.0f, &fSpeed));
  EXPECT_FLOAT_EQ(fSpeed, 200.0f);
  // A point that needs more than 200.
  EXPECT_FALSE(SolveLaunchSpeed(-0.01f, 1.0f, 100000.0f, 0.0f, &fSpeed));
  EXPECT_FLOAT_EQ(fSpeed, 200.0f);
}

TEST(LaunchSolvers, EdgeCases) {
  constexpr float kHalfPi = 1.5707964f;
  struct S_PITCH_CASE {
    const char* pszName;
    float fSpeed, fGravity, fDistance, fHeight;
    bool bSolved;
    float fPitch;
  };
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  const S_PITCH_CASE aPitch[] = {
      // d = 0: the farthest reach, both flight times equal, 45 degrees up.
      {"exactly reachable", 10.0f, 1.0f, 100.0f, 0.0f, true, -kQuarterPi},
      {"out of reach", 10.0f, 1.0f, 101.0f, 0.0f, false, -kHalfPi},
      {"15 degrees up", 40.0f, 1.0f, 800.0f, 0.0f, true, -0.2618f},
      // No gravity, gravity upwards, no speed, a negative speed: no arc.
      {"g 0", 10.0f, 0.0f, 50.0f, 0.0f, false, -kHalfPi},
      {"g < 0", 10.0f, -1.0f, 50.0f, 0.0f, false, -kHalfPi},
      {"v 0", 0.0f, 1.0f, 50.0f, 0.0f, false, -kHalfPi},
      {"v < 0", -10.0f, 1.0f, 50.0f, 0.0f, false, -kHalfPi},
      // The point itself: the zero-time arc is dropped, straight up and back remains.
      {"zero flight", 10.0f, 1.0f, 0.0f, 0.0f, true, -kHalfPi},
      {"NaN", kNaN, 1.0f, 50.0f, 0.0f, false, -kHalfPi},
      {"infinite", 10.0f, 1.0f, kInf, 0.0f, false, -kHalfPi},
  };
  for (const S_PITCH_CASE& c : aPitch) {
    float fPitch = 123.0f;
    EXPECT_EQ(SolveLaunchPitch(c.fSpeed, c.fGravity, c.fDistance, c.fHeight, &fPitch), c.bSolved) << c.pszName;
    EXPECT_NEAR(fPitch, c.fPitch, 2e-3f) << c.pszName;
  }

  // The clamp: within +-pi/4 true; beyond it false at the limit on its own side; no
  // solution false at -pi/4.
  struct S_CLAMP_CASE {
    const char* pszName;
    float fSpeed, fGravity, fDistance, fHeight;
    bool bSolved;
    float fPitch;
  };
  const S_CLAMP_CASE aClamp[] = {
      {"within", 40.0f, 1.0f, 800.0f, 0.0f, true, -0.2618f},
      {"steeply up", 40.0f, 1.0f, 100.0f, 600.0f, false, -kQuarterPi},
      {"steeply down", 40.0f, 1.0f, 100.0f, -600.0f, false, kQuarterPi},
      {"unsolved", 10.0f, -1.0f, 50.0f, 0.0f, false, -kQuarterPi},
  };
  for (const S_CLAMP_CASE& c : aClamp) {
    float fPitch = 123.0f;
    EXPECT_EQ(SolveLaunchPitchClamped(c.fSpeed, c.fGravity, c.fDistance, c.fHeight, &fPitch), c.bSolved)
        << c.pszName;
    EXPECT_NEAR(fPitch, c.fPitch, c.bSolved ? 2e-3f : 0.0f) << c.pszName;
  }

  // The speed: false with 200 whenever the pitch aims at or below the point (h <= 0),
  // is vertical, or gravity is not positive.
  struct S_SPEED_CASE {
    const char* pszName;
    float fPitch, fGravity, fDistance, fHeight;
    bool bSolved;
  };
  const S_SPEED_CASE aSpeed[] = {
      {"h > 0", -kQuarterPi, 1.0f, 100.0f, 0.0f, true},
      {"h = 0", -kQuarterPi, 1.0f, 100.0f, 100.0f, false},
      {"h < 0", 0.2f, 1.0f, 100.0f, 0.0f, false},
      {"vertical", -kHalfPi, 1.0f, 100.0f, 0.0f, false},
      {"g 0", -kQuarterPi, 0.0f, 100.0f, 0.0f, false},
      {"g < 0", -kQuarterPi, -1.0f, 100.0f, 0.0f, false},
      {"NaN", kNaN, 1.0f, 100.0f, 0.0f, false},
  };
  for (const S_SPEED_CASE& c : aSpeed) {
    float fSpeed = 0.0f;
    EXPECT_EQ(SolveLaunchSpeed(c.fPitch, c.fGravity, c.fDistance, c.fHeight, &fSpeed), c.bSolved) << c.pszName;
    if (c.bSolved) {
      EXPECT_NEAR(fSpeed, 10.0f, 1e-3f) << c.pszName;  // the 45-degree shot of the first table
    } else {
      EXPECT_EQ(fSpeed, 200.0f) << c.pszName;
    }
  }
}

// Whatever the inputs, the outputs are numbers: a solution or the fallback value.
TEST(LaunchSolvers, RandomInputsNeverGiveNaN) {
  std::mt19937 rng(20240611u);
  // Mostly ordinary values, with zeros, negatives, tiny and huge ones mixed in.
  const float aSpecial[] = {0.0f, -0.0f, 1e-30f, -1e-30f, 1e30f, -1e30f, 1.5707964f, -1.5707964f, 200.0f};
  std::uniform_real_distribution<float> wide(-3000.0f, 3000.0f);
  std::uniform_int_distribution<int> pick(0, 9);
  const auto Draw = [&]() {
    const int n = pick(rng);
    return n < 9 ? (n < 6 ? wide(rng) : aSpecial[std::uniform_int_distribution<int>(0, 8)(rng)]) : wide(rng) * 1e-3f;
  };
  for (int i = 0; i < 200000; ++i) {
    const float a = Draw(), g = Draw(), x = Draw(), y = Draw();
    float fPitch = 0.0f;
    const bool bPitch = SolveLaunchPitch(a, g, x, y, &fPitch);
    ASSERT_TRUE(std::isfinite(fPitch)) << a << " " << g << " " << x << " " << y;
    if (!bPitch) {
      ASSERT_EQ(fPitch, -1.5707964f);
    }
    ASSERT_TRUE(SolveLaunchPitchClamped(a, g, x, y, &fPitch) || std::fabs(fPitch) == kQuarterPi);
    ASSERT_TRUE(std::isfinite(fPitch));
    float fSpeed = 0.0f;
    const bool bSpeed = SolveLaunchSpeed(a * 1e-3f, g, x, y, &fSpeed);
    ASSERT_TRUE(std::isfinite(fSpeed)) << a << " " << g << " " << x << " " << y;
    if (bSpeed) {
      ASSERT_GE(fSpeed, 0.0f);
      ASSERT_LE(fSpeed, 200.0f);
    } else {
      ASSERT_EQ(fSpeed, 200.0f);
    }
  }
}

TEST(BulletData, RowsComeFromTheTableBytesOnly) {
  std::vector<S_BULLET_DATA_ROW> rows(3);
  rows[2].dwFlags = kBulletFlagGravity | kBulletFlagHalfGravity;
  rows[2].bySpeed = 42;
  ClearBulletDataTable();
  EXPECT_EQ(GetBulletData(0), nullptr);
  // A table cut inside its third row holds two rows.
  SetBulletDataTable(rows.data(), 3 * sizeof(S_BULLET_DATA_ROW) - 1);
  EXPECT_NE(GetBulletData(1), nullptr);
  EXPECT_EQ(GetBulletData(2), nullptr);
  SetBulletDataTable(rows.data(), 3 * sizeof(S_BULLET_DATA_ROW));
  ASSERT_NE(GetBulletData(2), nullptr);
  EXPECT_EQ(GetBulletData(2)->bySpeed, 42);
  EXPECT_EQ(GetBulletData(2)->dwFlags, kBulletFlagGravity | kBulletFlagHalfGravity);
  EXPECT_EQ(GetBulletData(3), nullptr);
  EXPECT_EQ(GetBulletData(1000), nullptr);
  SetBulletDataTable(nullptr, 500);
  EXPECT_EQ(GetBulletData(0), nullptr);
  ClearBulletDataTable();
}

}  // namespace

#include "actor/core/launch_solvers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "actor/core/bullet_data.h"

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

#include "engine/system/yaw_wrap.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

TEST(YawWrap, OneCorrectionIntoTheHalfOpenTurn) {
  const float fPi = std::numbers::pi_v<float>;
  struct Case {
    float fIn;
    float fOut;
  };
  const Case cases[] = {
      {4.0f, static_cast<float>(4.0 - kYawTwoPi)},
      {-fPi, fPi},  // −π is outside the turn and comes back as π
      {fPi, fPi},   // π is inside
      {0.5f, 0.5f},
      {-3.0f, -3.0f},
      {-4.0f, static_cast<float>(-4.0 + kYawTwoPi)},
      {10.0f, static_cast<float>(10.0 - kYawTwoPi)},  // more than a turn: one correction only
  };
  for (const Case& c : cases) {
    float fYaw = 99.0f;
    SetYawWrapped(&fYaw, c.fIn);
    EXPECT_EQ(fYaw, c.fOut) << c.fIn;
  }
}

TEST(YawWrap, AddRoundsTheSumBeforeWrapping) {
  const float fPi = std::numbers::pi_v<float>;
  float fYaw = 3.0f;
  AddYawWrapped(&fYaw, 0.5f);
  EXPECT_EQ(fYaw, static_cast<float>(3.5 - kYawTwoPi));
  fYaw = -fPi / 2;
  AddYawWrapped(&fYaw, -fPi / 2);  // the f32 sum lands on −π
  EXPECT_EQ(fYaw, fPi);
  fYaw = 1.0f;
  AddYawWrapped(&fYaw, 0.25f);
  EXPECT_EQ(fYaw, 1.25f);
}

}  // namespace

// The cosine ease and the Euler rotation of a matrix.
#include "ui/draw/ui_math.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

S_MATRIX44 SampleMatrix() {
  S_MATRIX44 m{};
  for (int i = 0; i < 16; ++i) m.m[i] = 0.5f + static_cast<float>(i) * 0.25f - static_cast<float>(i % 3);
  return m;
}

TEST(UiMathTest, EaseInCosStartsAtAAndEndsAtB) {
  EXPECT_FLOAT_EQ(EaseInCos(0.0f, 3.0f, 11.0f), 3.0f);
  EXPECT_NEAR(EaseInCos(1.0f, 3.0f, 11.0f), 11.0f, 1e-5f);
  // Slow at the start: halfway in time is below halfway in value.
  EXPECT_LT(EaseInCos(0.5f, 0.0f, 1.0f), 0.5f);
  EXPECT_NEAR(EaseInCos(0.5f, 0.0f, 1.0f), 1.0f - 0.70710678f, 1e-5f);
}

TEST(UiMathTest, ZeroAnglesLeaveTheMatrixUnchanged) {
  const S_MATRIX44 in = SampleMatrix();
  S_MATRIX44 out{};
  ApplyEulerRotation(0.0f, 0.0f, 0.0f, &out, &in);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out.m[i], in.m[i]) << i;
}

TEST(UiMathTest, AQuarterTurnAboutYMapsXToMinusZ) {
  S_MATRIX44 in{};
  in.m[0] = 1.0f;  // row 0: (1, 0, 0, 0)
  in.m[4] = 0.0f, in.m[5] = 0.0f, in.m[6] = 1.0f;  // row 1: (0, 0, 1) goes to (1, 0, 0)
  in.m[12] = 2.0f, in.m[13] = 3.0f, in.m[14] = 4.0f, in.m[15] = 1.0f;  // translation rotates too
  S_MATRIX44 out{};
  ApplyEulerRotation(0.0f, kHalfPi, 0.0f, &out, &in);
  const float kExpected[16] = {0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 3, -2, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.m[i], kExpected[i], 1e-5f) << i;
}

TEST(UiMathTest, RotatesXThenYThenZ) {
  // Row (1, 0, 0): a quarter turn about Y gives (0, 0, -1); a quarter turn about Z then
  // leaves it; about X first it stays (1, 0, 0). So X, then Y, then Z ends at (0, 0, -1).
  S_MATRIX44 in{};
  in.m[0] = 1.0f;
  in.m[5] = 1.0f;  // row 1 (0, 1, 0): X turns it to (0, 0, 1), Y to (1, 0, 0), Z to (0, 1, 0)
  S_MATRIX44 out{};
  ApplyEulerRotation(kHalfPi, kHalfPi, kHalfPi, &out, &in);
  EXPECT_NEAR(out.m[0], 0.0f, 1e-5f);
  EXPECT_NEAR(out.m[1], 0.0f, 1e-5f);
  EXPECT_NEAR(out.m[2], -1.0f, 1e-5f);
  EXPECT_NEAR(out.m[4], 0.0f, 1e-5f);
  EXPECT_NEAR(out.m[5], 1.0f, 1e-5f);
  EXPECT_NEAR(out.m[6], 0.0f, 1e-5f);
}

TEST(UiMathTest, InPlaceEqualsSeparateBuffers) {
  const S_MATRIX44 in = SampleMatrix();
  S_MATRIX44 separate{};
  ApplyEulerRotation(0.3f, -1.1f, 2.4f, &separate, &in);
  S_MATRIX44 same = in;
  ApplyEulerRotation(0.3f, -1.1f, 2.4f, &same, &same);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(same.m[i], separate.m[i]) << i;
  // The fourth column is copied.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(separate.m[row * 4 + 3], in.m[row * 4 + 3]);
}

}  // namespace

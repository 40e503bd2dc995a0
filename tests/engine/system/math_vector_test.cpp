#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/system/math_division.h"
#include "engine/system/math_helpers.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace math_vector_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectVectorNear(const S_VECTOR4& actual, const S_VECTOR4& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
  EXPECT_NEAR(actual.w, expected.w, tolerance);
}

void ExpectVectorEq(const S_VECTOR4& actual, const S_VECTOR4& expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.z, expected.z);
  EXPECT_EQ(actual.w, expected.w);
}

TEST(VectorRecords, AreFourPackedFloats) {
  static_assert(offsetof(S_VECTOR4, x) == 0 && offsetof(S_VECTOR4, w) == 12);
  static_assert(offsetof(S_QUATERNION, x) == 0 && offsetof(S_QUATERNION, w) == 12);
  S_VECTOR4 array[2] = {};
  EXPECT_EQ(reinterpret_cast<char*>(&array[1]) - reinterpret_cast<char*>(&array[0]), 16);
}

TEST(Vec3, DotCrossAndDistanceUseOnlyXYZ) {
  const S_VECTOR4 a = {1, 2, 3, 100};
  const S_VECTOR4 b = {4, -5, 6, -100};
  EXPECT_EQ(Vec3Dot(&a, &b), 4.0f - 10.0f + 18.0f);

  S_VECTOR4 out = {9, 9, 9, 9};
  Vec3Cross(&out, &a, &b);
  ExpectVectorEq(out, {2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4, 0});

  // The right-handed axes.
  const S_VECTOR4 x = {1, 0, 0, 0}, y = {0, 1, 0, 0};
  Vec3Cross(&out, &x, &y);
  ExpectVectorEq(out, {0, 0, 1, 0});

  EXPECT_EQ(Vec3Distance(&a, &a), 0.0f);
  const S_VECTOR4 p = {1, 1, 1, 7}, q = {4, 5, 1, -3};
  EXPECT_EQ(Vec3Distance(&p, &q), 5.0f);
}

TEST(Vec3, DotRoundsOnceFromDouble) {
  // Single-precision sums would lose the small term against the large ones.
  const S_VECTOR4 a = {1.0e8f, 1.0f, -1.0e8f, 0};
  const S_VECTOR4 b = {1.0f, 1.0f, 1.0f, 0};
  EXPECT_EQ(Vec3Dot(&a, &b), 1.0f);
}

TEST(Vec3, CrossMayWriteOverEitherInput) {
  const S_VECTOR4 a0 = {1, 2, 3, 5}, b0 = {-2, 0.5f, 4, 6};
  S_VECTOR4 expected;
  Vec3Cross(&expected, &a0, &b0);

  S_VECTOR4 a = a0, b = b0;
  Vec3Cross(&a, &a, &b);
  ExpectVectorEq(a, expected);
  a = a0;
  Vec3Cross(&b, &a, &b);
  ExpectVectorEq(b, expected);
}

TEST(Vec4, ScaleAndCombine) {
  const S_VECTOR4 v = {1, -2, 3, 4};
  const S_VECTOR4 d = {0.5f, 0.25f, -1, 2};
  S_VECTOR4 out;

  ExpectVectorEq(*Vec4Scale(&out, &v, 2), {2, -4, 6, 8});
  ExpectVectorEq(*Vec4Scale3(&out, &v, 2), {2, -4, 6, 4});
  ExpectVectorEq(*Vec4ScaleAdd(&out, &v, &d, 4), {3, -1, -1, 12});
  ExpectVectorEq(*Vec4SubtractScaled(&out, &v, &d, 4), {-1, -3, 7, -4});
  ExpectVectorEq(*Vec4DivideScalar(&out, &v, 4), {0.25f, -0.5f, 0.75f, 1});

  // In place.
  out = v;
  Vec4ScaleAdd(&out, &out, &out, 1);
  ExpectVectorEq(out, {2, -4, 6, 8});
}

TEST(Vec4, MinMaxAndClamp) {
  const S_VECTOR4 a = {1, 5, -3, 0};
  const S_VECTOR4 b = {2, 4, -3, -1};
  S_VECTOR4 out;
  ExpectVectorEq(*Vec4Min(&out, &a, &b), {1, 4, -3, -1});
  ExpectVectorEq(*Vec4Max(&out, &a, &b), {2, 5, -3, 0});

  // An empty bound grows to the first point it meets.
  S_VECTOR4 low = {3.3e33f, 3.3e33f, 3.3e33f, 1}, high = {-3.3e33f, -3.3e33f, -3.3e33f, 1};
  const S_VECTOR4 p = {10, -20, 30, 1};
  Vec4Min(&low, &low, &p);
  Vec4Max(&high, &high, &p);
  ExpectVectorEq(low, p);
  ExpectVectorEq(high, p);

  const S_VECTOR4 c = {-5, 0, 128, 300};
  ExpectVectorEq(*ClampVec4Components(&out, &c, 0, 255), {0, 0, 128, 255});
  // The upper bound is tested first: in an inverted range 7 is above both bounds and
  // takes the upper one.
  const S_VECTOR4 d = {7, 7, 7, 7};
  ExpectVectorEq(*ClampVec4Components(&out, &d, 10, 5), {5, 5, 5, 5});
}

TEST(Vec4, NormalizeXYZKeepsW) {
  const S_VECTOR4 v = {3, 0, 4, 7};
  S_VECTOR4 out;
  ExpectVectorNear(*Vec4NormalizeXYZ(&out, &v), {0.6f, 0, 0.8f, 7}, 1e-7f);
  out = v;
  Vec4NormalizeXYZ(&out, &out);
  ExpectVectorNear(out, {0.6f, 0, 0.8f, 7}, 1e-7f);

  const S_VECTOR4 zero = {0, 0, 0, 1};
  Vec4NormalizeXYZ(&out, &zero);
  EXPECT_FALSE(std::isfinite(out.x));
  EXPECT_EQ(out.w, 1.0f);
}

// The divisions whose zero divisor has a meaning give what the division gives.
TEST(MathDivision, AZeroDivisorGivesTheInfinityOfTheQuotientsSignOrNaN) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float fNumerator, fDenominator, fExpected;
  } cases[] = {
      {6.0f, 3.0f, 2.0f},   {1.0f, 0.0f, kInf},  {-1.0f, 0.0f, -kInf}, {1.0f, -0.0f, -kInf},
      {-1.0f, -0.0f, kInf}, {kInf, 0.0f, kInf},  {1.0f, kInf, 0.0f},   {0.0f, 0.0f, kNaN},
      {-0.0f, 0.0f, kNaN},  {kNaN, 0.0f, kNaN},  {kNaN, 2.0f, kNaN},   {1.0f, kNaN, kNaN},
  };
  for (const auto& c : cases) {
    const float f = Quotient(c.fNumerator, c.fDenominator);
    if (std::isnan(c.fExpected)) {
      EXPECT_TRUE(std::isnan(f)) << c.fNumerator << " / " << c.fDenominator;
    } else {
      EXPECT_EQ(f, c.fExpected) << c.fNumerator << " / " << c.fDenominator;
    }
  }
  EXPECT_EQ(Reciprocal(4.0), 0.25);
  EXPECT_EQ(Reciprocal(0.0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(Reciprocal(-0.0), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(Reciprocal(std::nan(""))));
}

TEST(Vec4, NormaliseOrZero) {
  struct Case {
    S_VECTOR4 in;
    S_VECTOR4 expected;
  };
  const Case cases[] = {
      {{0.005f, 0, 0, 1}, {0, 0, 0, 0}},    // below the 0.0001 squared-length floor
      {{0, 0.02f, 0, 1}, {0, 1, 0, 50}},    // above it: w is divided by the length too
      {{0, 0, -2, 4}, {0, 0, -1, 2}},
  };
  for (const Case& c : cases) {
    S_VECTOR4 v = c.in;
    NormaliseOrZero(&v);
    ExpectVectorNear(v, c.expected, 1e-4f);
  }
}

TEST(Vec4, RotateAboutXAndY) {
  const float kHalfPi = 1.5707963705062866f;
  const S_VECTOR4 v = {1, 2, 3, 9};
  S_VECTOR4 out;

  // A quarter turn about y takes z to x and x to -z; y and w stay.
  Vec4RotateY(&out, &v, kHalfPi);
  ExpectVectorNear(out, {3, 2, -1, 9}, 1e-5f);
  // A quarter turn about x takes y to z and z to -y.
  Vec4RotateX(&out, &v, kHalfPi);
  ExpectVectorNear(out, {1, -3, 2, 9}, 1e-5f);

  // Angle 0 leaves the vector exactly as it was, also in place.
  out = v;
  Vec4RotateY(&out, &out, 0);
  ExpectVectorEq(out, v);
  Vec4RotateX(&out, &out, 0);
  ExpectVectorEq(out, v);

  // The rotation keeps the length.
  Vec4RotateY(&out, &v, 0.7f);
  EXPECT_NEAR(out.x * out.x + out.z * out.z, 10.0f, 1e-3f);
}

TEST(Vec4, EqualityFollowsFloatComparison) {
  const S_VECTOR4 a = {1, 2, 3, 4};
  S_VECTOR4 b = a;
  EXPECT_TRUE(Vec4Equal(&a, &b));
  EXPECT_FALSE(Vec4NotEqual(&a, &b));
  b.w = 4.0001f;
  EXPECT_FALSE(Vec4Equal(&a, &b));
  EXPECT_TRUE(Vec4NotEqual(&a, &b));

  const S_VECTOR4 zero = {0, 0, 0, 0}, negativeZero = {-0.0f, -0.0f, -0.0f, -0.0f};
  EXPECT_TRUE(Vec4Equal(&zero, &negativeZero));

  const S_VECTOR4 withNaN = {1, kNaN, 3, 4};
  EXPECT_FALSE(Vec4Equal(&withNaN, &withNaN));
  EXPECT_TRUE(Vec4NotEqual(&withNaN, &withNaN));
}

TEST(Vec4, TransformByRowVectorConvention) {
  // Rows: x axis -> (0, 1, 0), y axis -> (-1, 0, 0), z axis -> z, translation (10, 20, 30).
  const S_MATRIX44 m = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}};
  const S_VECTOR4 point = {1, 2, 3, 1};
  const S_VECTOR4 direction = {1, 2, 3, 0};
  S_VECTOR4 out;
  ExpectVectorEq(*Vec4Transform(&out, &m, &point), {8, 21, 33, 1});
  ExpectVectorEq(*Vec4Transform(&out, &m, &direction), {-2, 1, 3, 0});
  ExpectVectorEq(*Vec4TransformNormal(&out, &m, &point), {-2, 1, 3, 1});

  // In place, and with every element of the matrix taking part.
  const S_MATRIX44 full = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  out = {1, 1, 1, 1};
  Vec4Transform(&out, &full, &out);
  ExpectVectorEq(out, {28, 32, 36, 40});
  out = {1, 1, 1, 5};
  Vec4TransformNormal(&out, &full, &out);
  ExpectVectorEq(out, {15, 18, 21, 5});
}

}  // namespace math_vector_test
}  // namespace

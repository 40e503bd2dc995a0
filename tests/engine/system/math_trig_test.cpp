/*
 * Checks the engine's sine, cosine, square root and arc tangent against values worked out here. A
 * reference reduces an angle to the first quarter turn while tracking two signs, then evaluates
 * short polynomials. The tests compare its bits with the engine's for chosen and random finite
 * angles. Where the reference's loop could not finish, they check properties instead: a point on
 * the unit circle, or NaN. Accuracy is measured separately against the standard library.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/system/math_helpers.h"
#include "engine/system/math_values.h"

namespace {

// The sine and cosine written step by step as the design gives them, kept apart from
// the engine's code so that the two are checked against each other bit for bit. It
// only terminates below 2^27.
struct SinCosResult {
  float fSine;
  float fCosine;
};

// The square of a float is exact in double, so the cast to s is its one rounding. Near zero p is
// 120 and the final factor brings it to about 1, leaving roughly a. The sign is built into p
// rather than applied to the finished result.
float ReferenceSine(float a, bool bNegative) {
  const float s = static_cast<float>(static_cast<double>(a) * static_cast<double>(a));
  const double ds = s;
  double p;
  if (bNegative) {
    p = (ds - 6.0) * 20.0 - ds * ds;
  } else {
    p = (6.0 - ds) * 20.0 + ds * ds;
  }
  return static_cast<float>(p * static_cast<double>(a) * 0.008333330042660236);
}

// At a = 0 the positive form gives 360 * 30 - 10080 = 720, which the last factor scales to about
// 1. Only the square of a enters, so the sign must come from bNegative.
float ReferenceCosine(float a, bool bNegative) {
  const float s = static_cast<float>(static_cast<double>(a) * static_cast<double>(a));
  const double ds = s;
  double p;
  if (bNegative) {
    p = (ds * ds + 360.0) * (ds - 30.0) + 10080.0;
  } else {
    p = (ds * ds + 360.0) * (30.0 - ds) - 10080.0;
  }
  return static_cast<float>(p * 0.0013888899702578783);
}

// The order matters: each step relies on the range left by the one before, below 2*pi, then below
// pi, then at most pi/2. For 4.0 the half turn leaves about 0.8584 with both signs negative; the
// quarter turn is skipped, and the results are about -0.757 and -0.654.
SinCosResult ReferenceSinCos(float angle) {
  // 1. exact zero
  if (angle == 0.0f) return {0.0f, 1.0f};
  // 2. sign
  float a = angle;
  bool bSineNegative = false;
  bool bCosineNegative = false;
  if (a < 0.0f) {
    a = -a;
    bSineNegative = true;
  }
  // 3. whole turns
  while (static_cast<double>(a) >= 6.2831854820251465) {
    a = static_cast<float>(static_cast<double>(a) - 6.2831854820251465);
  }
  // 4. half turn
  if (static_cast<double>(a) >= 3.1415927410125732) {
    a = static_cast<float>(static_cast<double>(a) - 3.1415927410125732);
    bSineNegative = !bSineNegative;
    bCosineNegative = true;
  }
  // 5. quarter turn
  if (static_cast<double>(a) >= 1.5707963705062866) {
    // Mirroring about the quarter turn keeps the sine and flips the cosine. For 5.0 the half turn
    // leaves 1.8584, this gives 1.2832, and the cosine becomes positive again.
    a = static_cast<float>(3.1415927410125732 - static_cast<double>(a));
    bCosineNegative = !bCosineNegative;
  }
  // 6.-8. polynomials
  SinCosResult r;
  // The two switches are independent: between them both results come from the cosine polynomial.
  // Swapping to pi/2 - a keeps the arguments small, at most about 0.668 for the sine polynomial
  // and 0.908 for the cosine one.
  if (a < 0.668318510055542f) {
    r.fSine = ReferenceSine(a, bSineNegative);
  } else {
    r.fSine = ReferenceCosine(static_cast<float>(1.5707963705062866 - static_cast<double>(a)),
                              bSineNegative);
  }
  if (a < 0.9083185195922852f) {
    r.fCosine = ReferenceCosine(a, bCosineNegative);
  } else {
    r.fCosine = ReferenceSine(static_cast<float>(1.5707963705062866 - static_cast<double>(a)),
                              bCosineNegative);
  }
  return r;
}

// Comparing bits tells 0.0 from -0.0, which float equality does not.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

void AddWithNeighbours(std::vector<float>& angles, float centre, int count) {
  float up = centre;
  float down = centre;
  angles.push_back(centre);
  for (int i = 0; i < count; ++i) {
    up = std::nextafter(up, std::numeric_limits<float>::infinity());
    down = std::nextafter(down, -std::numeric_limits<float>::infinity());
    angles.push_back(up);
    angles.push_back(down);
  }
}

// Angles that reach every branch of the reduction and every switch between the
// polynomials, each with both signs, then random angles up to a few hundred turns.
std::vector<float> BitExactAngles() {
  using zeb2::kPi;
  using zeb2::kHalfPi;
  using zeb2::kTwoPi;
  const float switches[] = {0.668318510055542f, 0.9083185195922852f};
  std::vector<float> centres = {kHalfPi, kPi, kTwoPi, 3 * kHalfPi, 2 * kTwoPi, 10 * kTwoPi,
                                1.0e-30f, 1.0e-7f, 1.0f};
  for (float s : switches) {
    // The switch itself, and the angles whose reduction lands on it through the
    // quarter-turn, half-turn and whole-turn steps.
    centres.push_back(s);
    centres.push_back(static_cast<float>(3.1415927410125732 - s));
    centres.push_back(static_cast<float>(3.1415927410125732 + s));
    centres.push_back(static_cast<float>(6.2831854820251465 - s));
    centres.push_back(static_cast<float>(6.2831854820251465 + s));
    centres.push_back(static_cast<float>(1.5707963705062866 - s));
  }
  std::vector<float> angles = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::min()};
  for (float c : centres) {
    AddWithNeighbours(angles, c, 8);
    AddWithNeighbours(angles, -c, 8);
  }
  // The list holds 718 angles by now, so the fills add 8282 small and 1000 wide ones. The fixed
  // seed repeats the same set on each run with the same library.
  std::mt19937 random(20240611u);
  std::uniform_real_distribution<float> small(-8.0f, 8.0f);
  std::uniform_real_distribution<float> wide(-2000.0f, 2000.0f);
  while (angles.size() < 9000) angles.push_back(small(random));
  while (angles.size() < 10000) angles.push_back(wide(random));
  return angles;
}

TEST(SinCos, MatchesTheStepByStepDefinitionBitForBit) {
  for (float angle : BitExactAngles()) {
    const SinCosResult expected = ReferenceSinCos(angle);
    // No sine or cosine is -2, so an output left unwritten fails the comparison.
    float fSine = -2.0f, fCosine = -2.0f;
    SinCos(angle, &fSine, &fCosine);
    ASSERT_EQ(Bits(fSine), Bits(expected.fSine)) << "sine of " << angle;
    ASSERT_EQ(Bits(fCosine), Bits(expected.fCosine)) << "cosine of " << angle;
    ASSERT_EQ(Bits(Sinf(angle)), Bits(expected.fSine)) << "Sinf of " << angle;
    ASSERT_EQ(Bits(Cosf(angle)), Bits(expected.fCosine)) << "Cosf of " << angle;
  }
}

TEST(SinCos, LargeAnglesStillFollowTheSubtractionLoop) {
  // Up to 2^27 the repeated subtraction finishes, however coarsely; the result must be
  // the loop's own. 2^27 is the largest float for which it does.
  const float angles[] = {1.0e5f, 3.0e6f, 16777216.0f, 134217720.0f, 134217728.0f,
                          -134217728.0f};
  // Just below 2^27 floats lie 8 apart, so the first step from 134217728 lands on 134217720
  // instead of going down by 6.28. Such rounding decides the result, which is why the library's
  // sine is no yardstick here.
  for (float angle : angles) {
    const SinCosResult expected = ReferenceSinCos(angle);
    float fSine, fCosine;
    SinCos(angle, &fSine, &fCosine);
    EXPECT_EQ(Bits(fSine), Bits(expected.fSine)) << angle;
    EXPECT_EQ(Bits(fCosine), Bits(expected.fCosine)) << angle;
  }
}

TEST(SinCos, HugeAnglesEndWithAPointOnTheCircle) {
  // Above 2^27, subtracting 2*pi leaves the float unchanged, so the loop alone would
  // never end.
  EXPECT_EQ(static_cast<float>(134217744.0 - 6.2831854820251465), 134217744.0f);
  // Floats here are at least 16 apart: 134217744 - 6.28 is nearer to 134217744 than to 134217728.
  // The reference would not return for these angles, so it is not called.
  const float angles[] = {134217744.0f, -134217744.0f, 1.0e10f, 3.0e38f,
                          -std::numeric_limits<float>::max()};
  for (float angle : angles) {
    float fSine = 5.0f, fCosine = 5.0f;
    SinCos(angle, &fSine, &fCosine);
    ASSERT_TRUE(std::isfinite(fSine) && std::isfinite(fCosine)) << angle;
    EXPECT_NEAR(double(fSine) * fSine + double(fCosine) * fCosine, 1.0, 1e-4) << angle;
    EXPECT_EQ(Sinf(angle), fSine);
    EXPECT_EQ(Cosf(angle), fCosine);
  }
  // The reduction keeps the sine odd.
  float fSine, fCosine, fSineNegative, fCosineNegative;
  SinCos(1.0e10f, &fSine, &fCosine);
  SinCos(-1.0e10f, &fSineNegative, &fCosineNegative);
  EXPECT_EQ(fSineNegative, -fSine);
  EXPECT_EQ(fCosineNegative, fCosine);
}

TEST(SinCos, NonFiniteAnglesGiveNaN) {
  // Infinity minus a turn is still infinity, so the reference cannot supply the expected value
  // here either.
  const float angles[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
  for (float angle : angles) {
    float fSine = 0.0f, fCosine = 0.0f;
    SinCos(angle, &fSine, &fCosine);
    EXPECT_TRUE(std::isnan(fSine)) << angle;
    EXPECT_TRUE(std::isnan(fCosine)) << angle;
    EXPECT_TRUE(std::isnan(Sinf(angle)));
    EXPECT_TRUE(std::isnan(Cosf(angle)));
  }
}

TEST(SinCos, ZeroOfEitherSignIsExact) {
  for (float angle : {0.0f, -0.0f}) {
    float fSine = 1.0f, fCosine = 0.0f;
    SinCos(angle, &fSine, &fCosine);
    // Bits are compared because -0.0 must also give a positive zero, which a float comparison
    // would not enforce.
    EXPECT_EQ(Bits(fSine), Bits(0.0f));
    EXPECT_EQ(fCosine, 1.0f);
  }
}

TEST(SinCos, IsOddAndEvenAndCloseToTheLibrary) {
  std::mt19937 random(7u);
  std::uniform_real_distribution<float> angles(-64.0f, 64.0f);
  double worst = 0.0;
  for (int i = 0; i < 20000; ++i) {
    const float angle = angles(random);
    float fSine, fCosine;
    SinCos(angle, &fSine, &fCosine);
    EXPECT_EQ(Sinf(-angle), -fSine) << angle;
    EXPECT_EQ(Cosf(-angle), fCosine) << angle;
    worst = std::max(worst, std::fabs(fSine - std::sin(double(angle))));
    worst = std::max(worst, std::fabs(fCosine - std::cos(double(angle))));
  }
  // The float used for a turn is about 1.7e-7 longer than 2*pi. Ten turns, the most within 64
  // radians, add under 2e-6, and rounding in the subtractions adds a little more.
  EXPECT_LT(worst, 1e-4);

  // Within one turn the error is that of the polynomials alone.
  worst = 0.0;
  for (float angle = -6.28f; angle < 6.28f; angle += 0.0007f) {
    worst = std::max(worst, std::fabs(Sinf(angle) - std::sin(double(angle))));
    worst = std::max(worst, std::fabs(Cosf(angle) - std::cos(double(angle))));
  }
  // The first terms the polynomials leave out, a^7/5040 and a^8/40320, are both about 1.2e-5 at
  // their switches, so this bound leaves little slack.
  EXPECT_LT(worst, 2e-5);
}

TEST(SinCos, NoVisibleStepWhereThePolynomialsSwitch) {
  for (float centre : {0.668318510055542f, 0.9083185195922852f}) {
    // The reference switches with a strict comparison, so the centre itself already takes the
    // other polynomial and this neighbour is the last to take the first.
    const float below = std::nextafter(centre, 0.0f);
    EXPECT_NEAR(Sinf(below), Sinf(centre), 1e-4) << centre;
    EXPECT_NEAR(Cosf(below), Cosf(centre), 1e-4) << centre;
    EXPECT_NEAR(Sinf(centre), std::sin(double(centre)), 2e-5);
    EXPECT_NEAR(Cosf(centre), std::cos(double(centre)), 2e-5);
  }
}

TEST(ScalarHelpers, RoundTheDoubleResultToSingle) {
  const float values[] = {2.0f, 1.0e-3f, 12345.678f, 0.75f};
  for (float v : values) {
    EXPECT_EQ(Sqrtf(v), static_cast<float>(std::sqrt(double(v))));
    // Rounding the root to single before dividing could change the last bit, and this comparison
    // is exact.
    EXPECT_EQ(InverseSqrt(v), static_cast<float>(1.0 / std::sqrt(double(v))));
  }
  EXPECT_EQ(Sqrtf(4.0f), 2.0f);
  EXPECT_EQ(InverseSqrt(4.0f), 0.5f);
  EXPECT_TRUE(std::isnan(Sqrtf(-1.0f)));

  // Quadrants of the two-argument arc tangent.
  struct Case {
    float y, x;
    double expected;
  };
  // The zero in {0, -1} is positive, hence +pi; a negative zero would give -pi.
  const Case cases[] = {{1, 1, M_PI / 4},      {1, -1, 3 * M_PI / 4}, {-1, -1, -3 * M_PI / 4},
                        {-1, 1, -M_PI / 4},    {0, -1, M_PI},         {1, 0, M_PI / 2},
                        {0, 0, 0.0}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(Atan2f(c.y, c.x), static_cast<float>(c.expected)) << c.y << ", " << c.x;
  }
}

}  // namespace

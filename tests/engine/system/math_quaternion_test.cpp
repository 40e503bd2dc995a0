#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/system/math_helpers.h"
#include "engine/system/math_values.h"

using zeb2::kHalfPi;

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace math_quaternion_test {


void ExpectQuatNear(const S_QUATERNION& actual, const S_QUATERNION& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
  EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// q and -q are the same rotation.
void ExpectSameRotation(const S_QUATERNION& actual, const S_QUATERNION& expected, float tolerance) {
  const double dot = double(actual.x) * expected.x + double(actual.y) * expected.y +
                     double(actual.z) * expected.z + double(actual.w) * expected.w;
  const float sign = dot < 0 ? -1.0f : 1.0f;
  ExpectQuatNear({actual.x * sign, actual.y * sign, actual.z * sign, actual.w * sign}, expected,
                 tolerance);
}

void ExpectMatrixNear(const S_MATRIX44& actual, const S_MATRIX44& expected, float tolerance) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
  }
}

double Length(const S_QUATERNION& q) {
  return std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
}

// Rotation by an angle about a unit axis, from the library's sine and cosine.
S_QUATERNION AxisAngle(double x, double y, double z, double angle) {
  const double length = std::sqrt(x * x + y * y + z * z);
  const double s = std::sin(angle / 2) / length;
  return {float(x * s), float(y * s), float(z * s), float(std::cos(angle / 2))};
}

// Spherical interpolation without any shortcut, for comparison.
S_QUATERNION ExactSlerp(const S_QUATERNION& a, const S_QUATERNION& b, double t) {
  const double c = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
  const double theta = std::acos(c);
  const double wa = std::sin((1 - t) * theta) / std::sin(theta);
  const double wb = std::sin(t * theta) / std::sin(theta);
  return {float(wa * a.x + wb * b.x), float(wa * a.y + wb * b.y), float(wa * a.z + wb * b.z),
          float(wa * a.w + wb * b.w)};
}

class RandomRotations {
 public:
  explicit RandomRotations(unsigned seed) : m_random(seed) {}

  S_QUATERNION Next() {
    std::normal_distribution<double> normal;
    double q[4];
    double length = 0;
    for (double& e : q) {
      e = normal(m_random);
      length += e * e;
    }
    length = std::sqrt(length);
    return {float(q[0] / length), float(q[1] / length), float(q[2] / length),
            float(q[3] / length)};
  }

 private:
  std::mt19937 m_random;
};

TEST(QuatMultiply, HamiltonProduct) {
  const S_QUATERNION i = {1, 0, 0, 0}, j = {0, 1, 0, 0}, k = {0, 0, 1, 0};
  S_QUATERNION out;
  ExpectQuatNear(*QuatMultiply(&out, &i, &j), k, 0);
  ExpectQuatNear(*QuatMultiply(&out, &j, &i), {0, 0, -1, 0}, 0);
  ExpectQuatNear(*QuatMultiply(&out, &i, &i), {0, 0, 0, -1}, 0);

  const S_QUATERNION a = {1, 2, 3, 4}, b = {-2, 0.5f, 1, 3};
  // w = 4*3 - (-2 + 1 + 3); xyz = 4*b + 3*a + a x b
  ExpectQuatNear(*QuatMultiply(&out, &a, &b), {-8 + 3 + 0.5f, 2 + 6 - 7, 4 + 9 + 4.5f, 10}, 1e-6f);

  // The output may be either input.
  S_QUATERNION expected;
  QuatMultiply(&expected, &a, &b);
  S_QUATERNION inPlace = a;
  QuatMultiply(&inPlace, &inPlace, &b);
  ExpectQuatNear(inPlace, expected, 0);
  inPlace = b;
  QuatMultiply(&inPlace, &a, &inPlace);
  ExpectQuatNear(inPlace, expected, 0);
}

TEST(QuatMultiply, ComposesLikeTheMatrices) {
  // a * b turns by b first, as Matrix44Multiply(out, M(a), M(b)) does.
  RandomRotations random(1);
  for (int i = 0; i < 50; ++i) {
    const S_QUATERNION a = random.Next(), b = random.Next();
    S_QUATERNION ab;
    QuatMultiply(&ab, &a, &b);
    S_MATRIX44 ma, mb, product, mab;
    QuatToMatrix(&ma, &a);
    QuatToMatrix(&mb, &b);
    Matrix44Multiply(&product, &ma, &mb);
    ExpectMatrixNear(*QuatToMatrix(&mab, &ab), product, 1e-5f);
  }
}

TEST(QuatNormalize, DividesAllFourComponents) {
  const S_QUATERNION q = {0, 3, 0, 4};
  S_QUATERNION out = q;
  QuatNormalize(&out, &out);
  ExpectQuatNear(out, {0, 0.6f, 0, 0.8f}, 1e-7f);
}

TEST(QuaternionMatrices, RowVectorRotation) {
  // A quarter turn about +z takes the x axis to +y.
  const S_QUATERNION q = AxisAngle(0, 0, 1, M_PI / 2);
  S_MATRIX44 m;
  QuatToMatrix(&m, &q);
  ExpectMatrixNear(m, {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, 1e-6f);

  // Position and scale versions share the rotation.
  RandomRotations random(2);
  const S_QUATERNION r = random.Next();
  const S_VECTOR4 position = {5, -6, 7, 0};
  const S_VECTOR4 scale = {2, 0.5f, -1, 0};
  S_MATRIX44 rotation, placed, scaled;
  QuatToMatrix(&rotation, &r);
  Matrix44FromQuatPosition(&placed, &r, &position);
  Matrix44FromQuatScalePosition(&scaled, &scale, &r, &position);
  const float factors[3] = {2, 0.5f, -1};
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(placed.m[row * 4 + c], rotation.m[row * 4 + c]);
      EXPECT_NEAR(scaled.m[row * 4 + c], rotation.m[row * 4 + c] * factors[row], 1e-6f);
    }
  }
  for (const S_MATRIX44* m4 : {&placed, &scaled}) {
    EXPECT_EQ(m4->m[12], 5.0f);
    EXPECT_EQ(m4->m[13], -6.0f);
    EXPECT_EQ(m4->m[14], 7.0f);
    EXPECT_EQ(m4->m[15], 1.0f);
  }
}

TEST(QuaternionFromMatrix, RoundTripsThroughEveryBranch) {
  // Dominant w (positive trace), then dominant x, y and z (trace not positive).
  const S_QUATERNION fixed[] = {
      AxisAngle(1, 2, 3, 0.5),     AxisAngle(1, 0.1, 0.2, 3.0), AxisAngle(0.1, 1, -0.2, 3.0),
      AxisAngle(0.2, -0.1, 1, 3.0), AxisAngle(0, 0, 1, M_PI),    AxisAngle(1, 0, 0, M_PI)};
  RandomRotations random(3);
  for (int i = 0; i < 106; ++i) {
    const S_QUATERNION q = i < 6 ? fixed[i] : random.Next();
    S_MATRIX44 m;
    QuatToMatrix(&m, &q);
    S_QUATERNION back;
    QuaternionFromMatrix(&back, &m);
    ExpectSameRotation(back, q, 2e-6f);
  }
}

TEST(QuatRotateVector, MatchesTheMatrixAndKeepsW) {
  RandomRotations random(4);
  for (int i = 0; i < 50; ++i) {
    const S_QUATERNION q = random.Next();
    const S_VECTOR4 v = {1.5f, -2, 0.25f, 7};
    S_MATRIX44 m;
    QuatToMatrix(&m, &q);
    S_VECTOR4 byMatrix, byQuat;
    const S_VECTOR4 direction = {v.x, v.y, v.z, 0};
    Vec4Transform(&byMatrix, &m, &direction);
    QuatRotateVector(&byQuat, &q, &v);
    EXPECT_NEAR(byQuat.x, byMatrix.x, 1e-5);
    EXPECT_NEAR(byQuat.y, byMatrix.y, 1e-5);
    EXPECT_NEAR(byQuat.z, byMatrix.z, 1e-5);
    EXPECT_EQ(byQuat.w, 7.0f);
  }
}

TEST(QuatAngles, SameRotationAsTheEulerMatrix) {
  const S_VECTOR4 angles[] = {{0, 0, 0, 0}, {0.3f, -1.2f, 2.5f, 0}, {-2.9f, 0.7f, -0.4f, 0},
                              {1.0f, 1.5f, 0.0f, 0}};
  for (const S_VECTOR4& a : angles) {
    S_QUATERNION q;
    QuatFromAngles(&q, &a);
    EXPECT_NEAR(Length(q), 1.0, 1e-5);
    S_MATRIX44 fromQuat, fromAngles;
    QuatToMatrix(&fromQuat, &q);
    Matrix44FromEulerXYZ(&fromAngles, &a);
    ExpectMatrixNear(fromQuat, fromAngles, 3e-5f);

    // And back to the same angles (y within -pi/2 .. pi/2).
    S_VECTOR4 back;
    QuatToAngles(&back, &q);
    EXPECT_NEAR(back.x, a.x, 1e-4);
    EXPECT_NEAR(back.y, a.y, 1e-4);
    EXPECT_NEAR(back.z, a.z, 1e-4);
    EXPECT_EQ(back.w, 0.0f);
  }
}

TEST(QuatAngles, StraightUpOrDownKeepsTheRotation) {
  // At y = +-pi/2 only x - z (or x + z) is defined; x is given as 0. The angles
  // expect a unit quaternion (the polynomial sine and cosine leave QuatFromAngles'
  // result off by about 1e-5).
  for (float y : {kHalfPi, -kHalfPi}) {
    const S_VECTOR4 a = {0.4f, y, 0.9f, 0};
    S_QUATERNION q;
    QuatFromAngles(&q, &a);
    QuatNormalize(&q, &q);
    S_VECTOR4 back;
    QuatToAngles(&back, &q);
    EXPECT_EQ(back.x, 0.0f);
    EXPECT_NEAR(std::fabs(back.y), kHalfPi, 1e-6);
    S_MATRIX44 original, rebuilt;
    Matrix44FromEulerXYZ(&original, &a);
    Matrix44FromEulerXYZ(&rebuilt, &back);
    ExpectMatrixNear(rebuilt, original, 1e-3f);
  }
}

TEST(QuatSlerp, EndPointsAndSelf) {
  RandomRotations random(5);
  for (int i = 0; i < 50; ++i) {
    const S_QUATERNION a = random.Next(), b = random.Next();
    S_QUATERNION out;
    QuatSlerp(&out, &a, &b, 0.0f);
    ExpectQuatNear(out, a, 1e-6f);
    QuatSlerp(&out, &a, &b, 1.0f);
    ExpectSameRotation(out, b, 1e-6f);
    QuatSlerp(&out, &a, &a, 0.37f);
    ExpectQuatNear(out, a, 0);
  }
}

TEST(QuatSlerp, FollowsTheArcTheShorterWay) {
  const S_QUATERNION a = AxisAngle(0, 1, 0, 0.0);
  const double angles[] = {0.3, 1.0, 2.0, 2.9};  // dot products from 0.99 down to 0.12
  for (double angle : angles) {
    const S_QUATERNION b = AxisAngle(0, 1, 0, angle);
    for (float t : {0.25f, 0.5f, 0.8f}) {
      S_QUATERNION out;
      QuatSlerp(&out, &a, &b, t);
      ExpectQuatNear(out, ExactSlerp(a, b, t), 6e-3f);

      // With b negated (dot product below 0) the same rotations come out.
      const S_QUATERNION negated = {-b.x, -b.y, -b.z, -b.w};
      S_QUATERNION viaNegated;
      QuatSlerp(&viaNegated, &a, &negated, t);
      ExpectQuatNear(viaNegated, out, 1e-6f);
    }
  }
  // Dot product -0.5: the result stays between a and -b.
  const S_QUATERNION b = {0, 0, 0.8660254f, -0.5f};
  const S_QUATERNION unit = {0, 0, 0, 1};
  S_QUATERNION out = unit;
  QuatSlerp(&out, &out, &b, 0.5f);
  ExpectQuatNear(out, ExactSlerp(unit, {0, 0, -0.8660254f, 0.5f}, 0.5), 6e-3f);
}

TEST(QuatSlerpHalfway, RunsFromAThroughTheMidpointToB) {
  const S_QUATERNION a = AxisAngle(1, 0, 0, 0.0);
  const double angles[] = {1.0, 2.0, 3.5, 5.5};  // dot products 0.88 down to -0.98
  for (double angle : angles) {
    const S_QUATERNION b = AxisAngle(1, 0, 0, angle);
    S_QUATERNION out;
    QuatSlerpHalfway(&out, &a, &b, 0.0f);
    ExpectQuatNear(out, a, 1e-6f);
    QuatSlerpHalfway(&out, &a, &b, 1.0f);
    ExpectQuatNear(out, b, 1e-6f);

    // At one half exactly the normalised midpoint, and no jump on either side.
    const double c = double(a.x) * b.x + double(a.w) * b.w;
    const double scale = 1.0 / std::sqrt(2 * c + 2);
    const S_QUATERNION mid = {float((a.x + b.x) * scale), 0, 0, float((a.w + b.w) * scale)};
    QuatSlerpHalfway(&out, &a, &b, 0.5f);
    ExpectQuatNear(out, mid, 1e-6f);
    S_QUATERNION before, after;
    QuatSlerpHalfway(&before, &a, &b, std::nextafter(0.5f, 0.0f));
    QuatSlerpHalfway(&after, &a, &b, std::nextafter(0.5f, 1.0f));
    ExpectQuatNear(before, mid, 1e-6f);
    ExpectQuatNear(after, mid, 1e-6f);

    // In between it follows the arc (no shortcut to -b) and keeps unit length, as far
    // as the arc-cosine series allows: it is weakest near a half turn.
    for (float t = 0.05f; t < 1.0f; t += 0.1f) {
      QuatSlerpHalfway(&out, &a, &b, t);
      ExpectQuatNear(out, ExactSlerp(a, b, t), 1e-2f);
      EXPECT_NEAR(Length(out), 1.0, 1e-2) << "t " << t;
    }
  }
}

TEST(QuatSlerpHalfway, CloseAndOppositeQuaternions) {
  // Dot product 0.95: the normalised linear blend.
  const S_QUATERNION a = AxisAngle(0, 0, 1, 0.0);
  const S_QUATERNION b = AxisAngle(0, 0, 1, 0.64);
  S_QUATERNION out;
  QuatSlerpHalfway(&out, &a, &b, 0.3f);
  EXPECT_NEAR(Length(out), 1.0, 1e-6);
  ExpectQuatNear(out, ExactSlerp(a, b, 0.3), 1e-3f);

  // The same quaternion comes back unchanged.
  QuatSlerpHalfway(&out, &b, &b, 0.7f);
  ExpectQuatNear(out, b, 0);

  // Exactly opposite quaternions have no midpoint; the result stays finite and is
  // the rotation of both.
  const S_QUATERNION opposite = {-b.x, -b.y, -b.z, -b.w};
  QuatSlerpHalfway(&out, &b, &opposite, 0.5f);
  ExpectSameRotation(out, b, 1e-6f);
}

TEST(QuatFromTwoVectors, TurnsUOntoV) {
  struct Case {
    S_VECTOR4 u, v;
  };
  const float r = 0.70710677f;
  const Case cases[] = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}},
      {{0, 1, 0, 0}, {r, 0, r, 0}},
      {{0.6f, 0.8f, 0, 0}, {0, -0.6f, 0.8f, 0}},
      {{0, 0, 1, 0}, {0, -0.99f, -0.14106736f, 0}},  // wide angle, still a proper axis
  };
  for (const Case& c : cases) {
    S_QUATERNION q;
    QuatFromTwoVectors(&q, &c.u, &c.v);
    EXPECT_NEAR(Length(q), 1.0, 1e-5);
    S_VECTOR4 turned;
    QuatRotateVector(&turned, &q, &c.u);
    EXPECT_NEAR(turned.x, c.v.x, 1e-5);
    EXPECT_NEAR(turned.y, c.v.y, 1e-5);
    EXPECT_NEAR(turned.z, c.v.z, 1e-5);
  }
}

TEST(QuatFromTwoVectors, ParallelAndOppositeDirections) {
  const S_QUATERNION identity = {0, 0, 0, 1};
  S_QUATERNION q;
  const S_VECTOR4 u = {0.6f, 0, 0.8f, 0};
  QuatFromTwoVectors(&q, &u, &u);
  ExpectQuatNear(q, identity, 0);
  // A dot product above 1 from rounding.
  const S_VECTOR4 longer = {0.6000001f, 0, 0.8000001f, 0};
  QuatFromTwoVectors(&q, &u, &longer);
  ExpectQuatNear(q, identity, 0);

  // Opposite and nearly opposite: a half turn about an axis at right angles to u,
  // built on the coordinate axis of u's smallest component.
  const float r = 0.70710677f;
  const S_VECTOR4 directions[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.6f, 0, 0.8f, 0},
                                  {r, r, 0, 0}, {0.36f, 0.48f, 0.8f, 0}};
  for (const S_VECTOR4& d : directions) {
    const S_VECTOR4 opposite = {-d.x, -d.y, -d.z, 0};
    // About 0.3 degrees off: the cross product is clearly not zero, but the
    // dot product is below -0.99998808.
    const S_VECTOR4 nearlyOpposite = {-d.x + 0.004f * d.y, -d.y - 0.004f * d.x + 0.004f * d.z,
                                      -d.z - 0.004f * d.y, 0};
    for (const S_VECTOR4* v : {&opposite, &nearlyOpposite}) {
      QuatFromTwoVectors(&q, &d, v);
      EXPECT_EQ(q.w, 0.0f);
      EXPECT_NEAR(Length(q), 1.0, 1e-6);
      EXPECT_NEAR(q.x * d.x + q.y * d.y + q.z * d.z, 0.0f, 1e-6);
      S_VECTOR4 turned;
      QuatRotateVector(&turned, &q, &d);
      EXPECT_NEAR(turned.x, -d.x, 1e-5);
      EXPECT_NEAR(turned.y, -d.y, 1e-5);
      EXPECT_NEAR(turned.z, -d.z, 1e-5);
    }
  }
}

}  // namespace math_quaternion_test
}  // namespace

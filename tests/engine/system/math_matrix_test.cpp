/*
 * Checks the 4x4 matrix functions against reference results built from plain loops, hand-written
 * matrices and the standard sine and cosine. Matrices are stored row by row, with the element of
 * row r and column c at m[r * 4 + c]. Points are row vectors, so in Product(x, y) x acts first and
 * a translation sits in m[12] to m[14]. A test usually makes its input by hand or from a seeded
 * generator, calls the function, and compares all the elements with the reference. Many tests
 * repeat the call with the output aliasing an input, because writing too early would spoil values
 * still to be read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/system/math_helpers.h"
#include "engine/system/math_values.h"

namespace {

using zeb2::kIdentity;

using zeb2::kHalfPi;
// A NaN compares unequal to itself, which the equality test uses to tell a float comparison from a
// comparison of bytes or addresses.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A matrix with sixteen different elements and no symmetry.
const S_MATRIX44 kSample = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};

// The EXPECT macros do not stop the test, so one run reports each element that is off. A tolerance
// of 0 demands equal values, and a NaN fails at any tolerance.
void ExpectMatrixNear(const S_MATRIX44& actual, const S_MATRIX44& expected, float tolerance) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
  }
}

// Compares with ==, so 0 and -0 match. Use it where the arithmetic is exact or where both sides
// come from the same calculation.
void ExpectMatrixEq(const S_MATRIX44& actual, const S_MATRIX44& expected) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(actual.m[i], expected.m[i]) << "element " << i;
}

// Textbook product: out[r][c] = sum over k of x[r][k] * y[k][c] (x acts first).
S_MATRIX44 Product(const S_MATRIX44& x, const S_MATRIX44& y) {
  S_MATRIX44 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Two floats multiply exactly in a double, so the reference loses almost nothing before the
      // one rounding back to float. With small whole numbers the result is exact, which allows
      // ExpectMatrixEq.
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += double(x.m[r * 4 + k]) * y.m[k * 4 + c];
      out.m[r * 4 + c] = static_cast<float>(sum);
    }
  }
  return out;
}

S_MATRIX44 Translation(float x, float y, float z) {
  return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
}

S_MATRIX44 Scale(float x, float y, float z) {
  return {{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}};
}

// Axis rotations written out from std::sin and std::cos.
S_MATRIX44 RotationAbout(int axis, float angle) {
  // The angle is widened first, so the sine and cosine are correct to about float precision. The
  // float nearest to a quarter turn still gives a cosine of about -4e-8 and not 0.
  const float c = static_cast<float>(std::cos(double(angle)));
  const float s = static_cast<float>(std::sin(double(angle)));
  switch (axis) {
    case 0:
      return {{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}};
    case 1:
      return {{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}};
    // Axis 2 and any other value give the z rotation. A positive angle turns +x towards +y, as the
    // first row (c, s, 0) shows.
    default:
      return {{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  }
}

// Supplies random test matrices from a fixed seed, so a failure repeats on the next run. Each draw
// advances the shared generator: an extra Uniform call changes the matrices that come after it.
class RandomMatrices {
 public:
  explicit RandomMatrices(unsigned seed) : m_random(seed) {}

  float Uniform(float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(m_random);
  }

  // Diagonally dominant, hence well conditioned, with a general last column.
  S_MATRIX44 General() {
    S_MATRIX44 m;
    for (float& e : m.m) e = Uniform(-1, 1);
    // Index i * 5 walks the diagonal: 0, 5, 10, 15. Moving a value from -1..1 by 4 either way
    // leaves a magnitude of 3 to 5, for example 0.5 - 4 = -3.5, while the other three elements of
    // the row add up to 3 at most.
    for (int i = 0; i < 4; ++i) m.m[i * 5] += (Uniform(0, 1) < 0.5f ? -4.0f : 4.0f);
    return m;
  }

  // Built from the library's sine and cosine, so that the rotation part is orthonormal
  // to single precision (the program's own polynomials are good to about 1e-5).
  S_MATRIX44 Rigid() {
    // C++ does not fix the order in which function arguments are evaluated, so compilers may hand
    // the drawn angles to different axes. The tests must therefore hold for any angles, not for
    // particular ones.
    S_MATRIX44 m = Product(Product(RotationAbout(0, Uniform(-3, 3)), RotationAbout(1, Uniform(-3, 3))),
                           RotationAbout(2, Uniform(-3, 3)));
    // The product of rotations leaves the last row at (0, 0, 0, 1), so the position can simply be
    // written over its first three elements.
    m.m[12] = Uniform(-100, 100);
    m.m[13] = Uniform(-100, 100);
    m.m[14] = Uniform(-100, 100);
    return m;
  }

  // Scales, rotates and then translates. The z scale is negative, so the matrix mirrors and its
  // determinant is negative. Its magnitude is at least 0.5 * 0.5 * 0.5 = 0.125, far from the range
  // that the affine inverses refuse.
  S_MATRIX44 Affine() {
    const S_VECTOR4 scale = {Uniform(0.5f, 3), Uniform(0.5f, 3), Uniform(-3, -0.5f), 1};
    const S_VECTOR4 angles = {Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3), 0};
    const S_VECTOR4 position = {Uniform(-100, 100), Uniform(-100, 100), Uniform(-100, 100), 1};
    S_MATRIX44 m;
    // This is one of the functions under test, so a fault in it can also show up in the tests that
    // take their input from here.
    ComposeScaleRotateTranslate(&m, &scale, &angles, &position);
    return m;
  }

 private:
  std::mt19937 m_random;
};

// --- products -----------------------------------------------------------------

TEST(Matrix44Multiply, StoresBThenA) {
  const S_MATRIX44 a = kSample;
  S_MATRIX44 b;
  // Both divisions of i are whole-number ones: i = 7 gives 2 - 2 * 1 = 0 and i = 15 gives 0 - 2 *
  // 3 = -6. All values are small integers, so the exact comparison below is fair.
  for (int i = 0; i < 16; ++i) b.m[i] = static_cast<float>(i % 5) - 2.0f * (i / 5);
  S_MATRIX44 out;
  // The returned output pointer is what lets later tests nest calls, as in *Matrix44Multiply(...).
  EXPECT_EQ(Matrix44Multiply(&out, &a, &b), &out);
  // The arguments swap places: the function's second input acts first on a row vector.
  ExpectMatrixEq(out, Product(b, a));
}

TEST(Matrix44Multiply, ParentAsATransformsAfterTheChild) {
  // A pure translation T as the parent and a rotation R as the child: the result
  // rotates first, then translates.
  const S_MATRIX44 t = Translation(10, 20, 30);
  const S_MATRIX44 r = RotationAbout(2, kHalfPi);
  S_MATRIX44 world;
  Matrix44Multiply(&world, &t, &r);
  ExpectMatrixNear(world, {{r.m[0], r.m[1], r.m[2], 0, r.m[4], r.m[5], r.m[6], 0, 0, 0, 1, 0,
                            10, 20, 30, 1}},
                   0);

  // The point turns from (1, 0, 0) to (0, 1, 0) and then moves to (10, 21, 30). In the opposite
  // order it would move to (11, 20, 30) and turn to (-20, 11, 30).
  const S_VECTOR4 point = {1, 0, 0, 1};
  S_VECTOR4 moved;
  Vec4Transform(&moved, &world, &point);
  EXPECT_NEAR(moved.x, 10, 1e-6);
  EXPECT_NEAR(moved.y, 21, 1e-6);
  EXPECT_NEAR(moved.z, 30, 1e-6);
}

TEST(Matrix44Multiply, OutputMayBeEitherOrBothInputs) {
  S_MATRIX44 b;
  // Halves from 7.5 down to 0 are exact in float, so the aliased results can be compared for
  // equality.
  for (int i = 0; i < 16; ++i) b.m[i] = 0.5f * static_cast<float>(15 - i);
  const S_MATRIX44 expected = Product(b, kSample);

  S_MATRIX44 m = kSample;
  Matrix44Multiply(&m, &m, &b);
  ExpectMatrixEq(m, expected);

  m = b;
  Matrix44Multiply(&m, &kSample, &m);
  ExpectMatrixEq(m, expected);

  // With all three pointers the same, every element written too early would damage both factors at
  // once.
  m = kSample;
  Matrix44Multiply(&m, &m, &m);
  ExpectMatrixEq(m, Product(kSample, kSample));
}

// Both inputs carry a translation, yet the result must have none. The full product is a valid
// reference for the 3x3 part because b's last column is 0 in the first three rows, so a's
// translation does not reach them.
TEST(Matrix44MultiplyAffine, MultipliesOnlyTheRotationParts) {
  RandomMatrices random(3);
  const S_MATRIX44 a = random.Affine();
  const S_MATRIX44 b = random.Affine();
  S_MATRIX44 full;
  Matrix44Multiply(&full, &a, &b);

  S_MATRIX44 out = a;
  Matrix44MultiplyAffine(&out, &out, &b);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.m[r * 4 + c], full.m[r * 4 + c], 1e-5);
    EXPECT_EQ(out.m[r * 4 + 3], 0.0f);
  }
  EXPECT_EQ(out.m[12], 0.0f);
  EXPECT_EQ(out.m[13], 0.0f);
  EXPECT_EQ(out.m[14], 0.0f);
  EXPECT_EQ(out.m[15], 1.0f);
}

// --- inverses -----------------------------------------------------------------

TEST(Matrix44Inverse, TimesTheMatrixIsTheIdentity) {
  RandomMatrices random(11);
  for (int i = 0; i < 200; ++i) {
    const S_MATRIX44 m = random.General();
    S_MATRIX44 inverse;
    EXPECT_EQ(Matrix44Inverse(&inverse, &m), &inverse);
    S_MATRIX44 product;
    // Both orders are checked, since rounding errors differ between the left and the right
    // product.
    ExpectMatrixNear(*Matrix44Multiply(&product, &inverse, &m), kIdentity, 1e-5f);
    ExpectMatrixNear(*Matrix44Multiply(&product, &m, &inverse), kIdentity, 1e-5f);

    S_MATRIX44 inPlace = m;
    Matrix44Inverse(&inPlace, &inPlace);
    ExpectMatrixEq(inPlace, inverse);
  }
}

TEST(Matrix44Inverse, KnownInverses) {
  S_MATRIX44 out;
  ExpectMatrixEq(*Matrix44Inverse(&out, &kIdentity), kIdentity);
  const S_MATRIX44 t = Translation(1, -2, 3);
  ExpectMatrixEq(*Matrix44Inverse(&out, &t), Translation(-1, 2, -3));
  // Powers of two have exact reciprocals, so equality can be asked for instead of a tolerance.
  const S_MATRIX44 s = Scale(2, 4, -8);
  ExpectMatrixEq(*Matrix44Inverse(&out, &s), Scale(0.5f, 0.25f, -0.125f));

  // A perspective projection (nothing affine about it).
  const S_MATRIX44 p = {{1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.001f, -1, 0, 0, -1.001f, 0}};
  S_MATRIX44 product;
  Matrix44Inverse(&out, &p);
  ExpectMatrixNear(*Matrix44Multiply(&product, &out, &p), kIdentity, 1e-5f);
}

// The general inverse reports a singular matrix only through its elements, unlike the affine one,
// which leaves the output alone. The first row minus twice the second plus the third is zero, for
// example 1 - 10 + 9, so the determinant is 0.
TEST(Matrix44Inverse, SingularMatrixGivesNonFiniteElements) {
  S_MATRIX44 singular = kSample;  // rows in arithmetic progression
  S_MATRIX44 out;
  Matrix44Inverse(&out, &singular);
  bool bAllFinite = true;
  for (float e : out.m) bAllFinite = bAllFinite && std::isfinite(e);
  EXPECT_FALSE(bAllFinite);
}

TEST(Matrix44InverseAffine, InvertsAffineMatrices) {
  RandomMatrices random(5);
  for (int i = 0; i < 100; ++i) {
    const S_MATRIX44 m = random.Affine();
    S_MATRIX44 inverse;
    EXPECT_EQ(Matrix44InverseAffine(&inverse, &m), &inverse);
    S_MATRIX44 product;
    // The translation row of this product is a sum of large terms that cancel, so it carries the
    // rounding of numbers well above 1. The tolerance is twice that of the general test.
    ExpectMatrixNear(*Matrix44Multiply(&product, &inverse, &m), kIdentity, 2e-5f);
    EXPECT_EQ(inverse.m[3], 0.0f);
    EXPECT_EQ(inverse.m[7], 0.0f);
    EXPECT_EQ(inverse.m[11], 0.0f);
    EXPECT_EQ(inverse.m[15], 1.0f);

    S_MATRIX44 inPlace = m;
    Matrix44InverseAffine(&inPlace, &inPlace);
    ExpectMatrixEq(inPlace, inverse);
  }
}

TEST(Matrix44InverseAffine, NearSingularLeavesTheOutputAsItWas) {
  struct Case {
    float scale;  // of the z axis; the determinant equals it
    bool bInverted;
  };
  const Case cases[] = {
      {0.0f, false},
      {1.0e-5f, false},
      {-1.0e-5f, false},
      {-1.1920929e-05f, false},  // the lower bound itself is refused
      {1.1920929e-05f, true},    // the upper bound itself is accepted
      {-2.0e-5f, true},
  };
  for (const Case& c : cases) {
    S_MATRIX44 m = Scale(1, 1, c.scale);
    // Gives the matrix a translation, so that a real inverse has -5 in m[12], while an untouched
    // output still has the 13 of kSample.
    m.m[12] = 5;
    S_MATRIX44 out = kSample;
    // The output pointer comes back even when the matrix is refused, so the return value does not
    // tell a caller whether an inverse was written.
    EXPECT_EQ(Matrix44InverseAffine(&out, &m), &out);
    if (c.bInverted) {
      // Multiplying by the scale makes this a relative check. For the accepted bound the element
      // itself is about 83886, where an absolute tolerance of 1e-5 would be finer than a float can
      // hold.
      EXPECT_NEAR(out.m[10] * c.scale, 1.0f, 1e-5) << c.scale;
      EXPECT_EQ(out.m[12], -5.0f);
    } else {
      ExpectMatrixEq(out, kSample);
    }
  }
}

TEST(Matrix44InverseRigid, MatchesTheGeneralInverse) {
  RandomMatrices random(9);
  for (int i = 0; i < 100; ++i) {
    const S_MATRIX44 m = random.Rigid();
    S_MATRIX44 rigid, general, product;
    Matrix44InverseRigid(&rigid, &m);
    Matrix44Inverse(&general, &m);
    // Looser than the identity check below, because positions up to 100 magnify the small rounding
    // errors of the rotation part.
    ExpectMatrixNear(rigid, general, 1e-4f);
    ExpectMatrixNear(*Matrix44Multiply(&product, &rigid, &m), kIdentity, 1e-5f);

    S_MATRIX44 inPlace = m;
    Matrix44InverseRigid(&inPlace, &inPlace);
    ExpectMatrixEq(inPlace, rigid);
  }
}

TEST(Matrix33Inverse, InvertsThe3x3PartOnly) {
  RandomMatrices random(13);
  const S_MATRIX44 m = random.Affine();
  // Starting from nonzero values proves that the last row and column are written and not just left
  // alone.
  S_MATRIX44 inverse = kSample;
  Matrix33Inverse(&inverse, &m);
  S_MATRIX44 product;
  Matrix44Multiply(&product, &inverse, &m);
  for (int r = 0; r < 3; ++r) {
    // The position row of the product is not compared: m has a translation and the inverse has
    // none, so that row does not cancel.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(product.m[r * 4 + c], r == c ? 1 : 0, 1e-5);
    EXPECT_EQ(inverse.m[r * 4 + 3], 0.0f);
    EXPECT_EQ(inverse.m[12 + r], 0.0f);
  }
  EXPECT_EQ(inverse.m[15], 1.0f);

  // Both bounds of the singular band are refused.
  for (float det : {0.0f, 1.0e-5f, -1.0e-5f}) {
    const S_MATRIX44 singular = Scale(1, 1, det);
    S_MATRIX44 out = kSample;
    Matrix33Inverse(&out, &singular);
    ExpectMatrixEq(out, kSample);
  }
  const S_MATRIX44 small = Scale(1, 1, 2.0e-5f);
  S_MATRIX44 out = kSample;
  Matrix33Inverse(&out, &small);
  // 1 / 2.0e-5 is 50000, so a tolerance of 1 means about 2 parts in 100000.
  EXPECT_NEAR(out.m[10], 50000.0f, 1.0f);
}

// --- transposes and comparisons -------------------------------------------------

TEST(Matrix44Transpose, WorksInPlace) {
  S_MATRIX44 expected;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) expected.m[r * 4 + c] = kSample.m[c * 4 + r];
  }
  S_MATRIX44 out;
  ExpectMatrixEq(*Matrix44Transpose(&out, &kSample), expected);
  // In place, the elements must be exchanged in pairs: m[1] = 2 and m[4] = 5 trade places, and
  // storing one without keeping the other would lose it.
  out = kSample;
  Matrix44Transpose(&out, &out);
  ExpectMatrixEq(out, expected);
}

// Swaps rows and columns of the 3x3 part and clears the position. The result undoes the turn but
// not the move, so it is no substitute for the rigid inverse when the matrix has a translation.
TEST(Matrix44TransposeRotation, IsTheInverseRotationWithoutTranslation) {
  RandomMatrices random(17);
  const S_MATRIX44 m = random.Rigid();
  S_MATRIX44 out = m;
  Matrix44TransposeRotation(&out, &out);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out.m[r * 4 + c], m.m[c * 4 + r]);
    EXPECT_EQ(out.m[r * 4 + 3], 0.0f);
    EXPECT_EQ(out.m[12 + r], 0.0f);
  }
  EXPECT_EQ(out.m[15], 1.0f);
}

TEST(Matrix44Equal, ComparesAllSixteenFloats) {
  S_MATRIX44 b = kSample;
  EXPECT_TRUE(Matrix44Equal(&kSample, &b));
  for (int i = 0; i < 16; ++i) {
    b = kSample;
    // Changes one element at a time, by an amount that is exact for these values, so skipping any
    // single element in the comparison would be noticed.
    b.m[i] += 0.5f;
    EXPECT_FALSE(Matrix44Equal(&kSample, &b)) << "element " << i;
  }
  b = kSample;
  b.m[9] = kNaN;
  // Comparing the matrix with itself must still fail, so a shortcut for equal pointers would break
  // this.
  EXPECT_FALSE(Matrix44Equal(&b, &b));
  S_MATRIX44 zero = {}, negativeZero;
  // Zero and negative zero have different bits but equal values, which rules out a comparison by
  // memory.
  for (float& e : negativeZero.m) e = -0.0f;
  EXPECT_TRUE(Matrix44Equal(&zero, &negativeZero));
}

// --- translation and scale --------------------------------------------------------

TEST(Matrix44Translation, TranslateAppliesAfterTheMatrix) {
  // The w of 99 must have no effect. The last column of kSample is not (0, 0, 0, 1), so the
  // translation reaches every row: the first becomes 1 + 4 * 1 = 5, 2 + 4 * 2 = 10, 3 + 4 * 3 =
  // 15, 4.
  const S_VECTOR4 v = {1, 2, 3, 99};
  S_MATRIX44 out, expected;
  const S_MATRIX44 t = Translation(1, 2, 3);
  Matrix44Multiply(&expected, &t, &kSample);  // kSample first, then t
  ExpectMatrixEq(*Matrix44Translate(&out, &kSample, &v), expected);
  out = kSample;
  Matrix44Translate(&out, &out, &v);
  ExpectMatrixEq(out, expected);

  // The output still holds the previous product, so equality with t shows that the whole matrix is
  // set and not just its position.
  ExpectMatrixEq(*Matrix44SetTranslation(&out, &v), t);
}

TEST(Matrix44ScaleColumns, ScalesTheFirstThreeColumns) {
  // The w of 100 must be ignored: the first row (1, 2, 3, 4) becomes (2, -2, 1.5, 4), with its
  // last element unchanged.
  const S_VECTOR4 s = {2, -1, 0.5f, 100};
  S_MATRIX44 out = kSample;
  Matrix44ScaleColumns(&out, &out, &s);
  const S_MATRIX44 scale = Scale(2, -1, 0.5f);
  ExpectMatrixEq(out, Product(kSample, scale));
}

// --- rotations --------------------------------------------------------------------

TEST(Matrix44Rotate, PostMultipliesByTheAxisRotation) {
  using RotateFunction = S_MATRIX44* (*)(S_MATRIX44*, const S_MATRIX44*, float);
  // The order of the table must follow the axis numbers that RotationAbout takes.
  const RotateFunction rotate[3] = {Matrix44RotateX, Matrix44RotateY, Matrix44RotateZ};
  for (int axis = 0; axis < 3; ++axis) {
    for (float angle : {0.3f, -2.0f, 5.5f}) {
      const S_MATRIX44 r = RotationAbout(axis, angle);
      S_MATRIX44 out = kSample;
      rotate[axis](&out, &out, angle);
      // Elements up to 16 magnify the small error of the program's own sine and cosine, hence the
      // wide tolerance.
      ExpectMatrixNear(out, Product(kSample, r), 2e-4f);
    }
    // Angle 0 copies the matrix.
    S_MATRIX44 out;
    // An exact copy needs a sine of exactly 0 and a cosine of exactly 1 at angle 0.
    rotate[axis](&out, &kSample, 0.0f);
    ExpectMatrixEq(out, kSample);
  }
}

// The first row (1, 2, 3, 4) becomes about (3, 2, -1, 4). This pins the sign of the turn, and the
// columns that take no part must stay exactly equal.
TEST(Matrix44Rotate, QuarterTurnAboutYMovesColumns) {
  S_MATRIX44 out;
  Matrix44RotateY(&out, &kSample, kHalfPi);
  for (int r = 0; r < 4; ++r) {
    EXPECT_NEAR(out.m[r * 4 + 0], kSample.m[r * 4 + 2], 2e-5);
    EXPECT_EQ(out.m[r * 4 + 1], kSample.m[r * 4 + 1]);
    EXPECT_NEAR(out.m[r * 4 + 2], -kSample.m[r * 4 + 0], 2e-5);
    EXPECT_EQ(out.m[r * 4 + 3], kSample.m[r * 4 + 3]);
  }
}

TEST(Matrix44Rotate, RotateXYIsRotateXThenRotateY) {
  S_MATRIX44 expected, out;
  Matrix44RotateX(&expected, &kSample, 0.4f);
  Matrix44RotateY(&expected, &expected, -1.1f);
  out = kSample;
  Matrix44RotateXY(&out, &out, 0.4f, -1.1f);
  ExpectMatrixNear(out, expected, 1e-5f);
}

TEST(Matrix44PreRotate, MultipliesTheRotationInFront) {
  using PreRotateFunction = S_MATRIX44* (*)(S_MATRIX44*, float);
  const PreRotateFunction preRotate[3] = {Matrix44PreRotateX, Matrix44PreRotateY,
                                          Matrix44PreRotateZ};
  RandomMatrices random(21);
  // An affine input is needed for the comparison with the full product, since these functions
  // force the last column to (0, 0, 0, 1).
  const S_MATRIX44 m = random.Affine();
  for (int axis = 0; axis < 3; ++axis) {
    const float angle = 0.8f;
    S_MATRIX44 out = m;
    EXPECT_EQ(preRotate[axis](&out, angle), &out);
    ExpectMatrixNear(out, Product(RotationAbout(axis, angle), m), 1e-4f);
  }

  // The fourth column becomes (0, 0, 0, 1) whatever it held.
  S_MATRIX44 out = kSample;
  Matrix44PreRotateZ(&out, 0.0f);
  EXPECT_EQ(out.m[3], 0.0f);
  EXPECT_EQ(out.m[7], 0.0f);
  EXPECT_EQ(out.m[11], 0.0f);
  EXPECT_EQ(out.m[15], 1.0f);
  EXPECT_EQ(out.m[0], kSample.m[0]);
  EXPECT_EQ(out.m[12], kSample.m[12]);

  // The placement order of an entry: yaw, then roll, then pitch, each in front.
  S_MATRIX44 entry = kIdentity;
  // Each call puts its rotation in front, so the last one made acts first on a point: pitch, then
  // roll, then yaw.
  Matrix44PreRotateY(&entry, 0.5f);
  Matrix44PreRotateZ(&entry, 0.2f);
  Matrix44PreRotateX(&entry, -0.3f);
  const S_MATRIX44 expected =
      Product(RotationAbout(0, -0.3f), Product(RotationAbout(2, 0.2f), RotationAbout(1, 0.5f)));
  ExpectMatrixNear(entry, expected, 1e-5f);
}

TEST(Matrix44RotationY, BuildsTheRotation) {
  S_MATRIX44 out, rotated;
  Matrix44RotationY(&out, 0.9f);
  ExpectMatrixNear(out, RotationAbout(1, 0.9f), 2e-5f);
  Matrix44RotateY(&rotated, &kIdentity, 0.9f);
  ExpectMatrixEq(out, rotated);
}

TEST(MatrixFromAxisAngle, RightHandedAboutAnyAxis) {
  // The x axis turned by 90 degrees about +z becomes +y.
  const S_VECTOR4 z = {0, 0, 1, 0};
  S_MATRIX44 out;
  // The function takes the sine and cosine instead of the angle. Passing 1 and 0 describes an
  // exact quarter turn, free of rounding.
  MatrixFromAxisAngle(&out, &z, 1.0f, 0.0f);
  ExpectMatrixEq(out, {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});

  const S_VECTOR4 axes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  for (int axis = 0; axis < 3; ++axis) {
    const float angle = 1.3f;
    MatrixFromAxisAngle(&out, &axes[axis], std::sin(angle), std::cos(angle));
    ExpectMatrixNear(out, RotationAbout(axis, angle), 1e-6f);
  }
}

TEST(MatrixFromAxisAngle, NoAxisTurnsNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  // A zero, infinite or NaN axis has no usable direction and must give the exact identity,
  // whatever the sine says. The w of 1 in the first case must not count towards the length.
  for (const S_VECTOR4& axis : {S_VECTOR4{0, 0, 0, 1}, S_VECTOR4{inf, 0, 0, 0}, S_VECTOR4{std::nanf(""), 1, 0, 0}}) {
    S_MATRIX44 out;
    MatrixFromAxisAngle(&out, &axis, 1.0f, 0.0f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  }
}

TEST(MatrixFromAxisAngle, NonUnitAxisIsNormalised) {
  const S_VECTOR4 unit = {0.6f, 0.0f, 0.8f, 0};
  // The length is 5, so normalising gives (0.6, 0, 0.8), the unit axis above. The w of 7 would
  // change the length if it were included.
  const S_VECTOR4 longAxis = {3.0f, 0.0f, 4.0f, 7};
  S_MATRIX44 fromUnit, fromLong;
  MatrixFromAxisAngle(&fromUnit, &unit, 0.5f, std::sqrt(0.75f));
  MatrixFromAxisAngle(&fromLong, &longAxis, 0.5f, std::sqrt(0.75f));
  ExpectMatrixNear(fromLong, fromUnit, 1e-6f);

  // Squared length 1.00001 lies inside the band and is used as given: the axis
  // element is then not quite 1; at 1.0001 it is normalised first.
  const S_VECTOR4 nearUnit = {std::sqrt(1.00001f), 0, 0, 0};
  const S_VECTOR4 outsideBand = {std::sqrt(1.0001f), 0, 0, 0};
  S_MATRIX44 out;
  MatrixFromAxisAngle(&out, &nearUnit, 1.0f, 0.0f);
  // With a cosine of 0 this element is the square of the axis's x, so it shows directly whether
  // the axis was normalised.
  EXPECT_NEAR(out.m[0], 1.00001f, 1e-7f);
  EXPECT_NE(out.m[0], 1.0f);
  MatrixFromAxisAngle(&out, &outsideBand, 1.0f, 0.0f);
  EXPECT_NEAR(out.m[0], 1.0f, 1e-7f);
  EXPECT_NEAR(out.m[6], 1.0f, 1e-7f);
}

TEST(Matrix44RotationAxis, TakesTheSineAndCosineOfTheAngle) {
  const S_VECTOR4 axis = {1, 2, -2, 0};
  const float angle = 2.4f;
  float s, c;
  SinCos(angle, &s, &c);
  S_MATRIX44 expected, out;
  MatrixFromAxisAngle(&expected, &axis, s, c);
  // Exact equality holds only while both sides use the same SinCos; a different sine source in
  // either would need a tolerance.
  ExpectMatrixEq(*Matrix44RotationAxis(&out, &axis, angle), expected);

  // A turn about the axis leaves the axis where it is.
  const S_VECTOR4 onAxis = {1, 2, -2, 0};
  S_VECTOR4 turned;
  Vec4Transform(&turned, &out, &onAxis);
  EXPECT_NEAR(turned.x, 1, 1e-5);
  EXPECT_NEAR(turned.y, 2, 1e-5);
  EXPECT_NEAR(turned.z, -2, 1e-5);
}

TEST(MatrixRotateAxis, TurnsTheOtherWayInFrontOfTheMatrix) {
  // Axis (0, 1, 0) and angle t: RotationY(-t) multiplied in front of M.
  const S_VECTOR4 y = {0, 1, 0, 0};
  const float angle = 0.7f;
  S_MATRIX44 m = kSample;
  EXPECT_EQ(MatrixRotateAxis(&m, &y, angle), &m);
  // The comparison covers the full product, including the last column, which the PreRotate
  // functions would overwrite.
  ExpectMatrixNear(m, Product(RotationAbout(1, -angle), kSample), 1e-4f);

  // The axis is not normalised: a longer axis gives a different matrix.
  const S_VECTOR4 longY = {0, 2, 0, 0};
  S_MATRIX44 n = kIdentity;
  MatrixRotateAxis(&n, &longY, angle);
  // Only the fact of a clear difference is checked, not a particular value for the longer axis.
  EXPECT_GT(std::fabs(n.m[0] - std::cos(angle)), 1e-2);
}

// --- matrices from angles -------------------------------------------------------

TEST(Matrix44FromEulerXYZ, IsXThenYThenZ) {
  const S_VECTOR4 zero = {0, 0, 0, 0};
  S_MATRIX44 out;
  ExpectMatrixEq(*Matrix44FromEulerXYZ(&out, &zero), kIdentity);

  // The w of 9 must not influence the result.
  const S_VECTOR4 angles = {0.3f, -1.2f, 2.5f, 9};
  Matrix44FromEulerXYZ(&out, &angles);
  const S_MATRIX44 expected = Product(
      Product(RotationAbout(0, angles.x), RotationAbout(1, angles.y)), RotationAbout(2, angles.z));
  ExpectMatrixNear(out, expected, 2e-5f);
}

TEST(ComposeRotateTranslate, AddsThePositionRow) {
  const S_VECTOR4 angles = {0.3f, -1.2f, 2.5f, 0};
  const S_VECTOR4 position = {10, -20, 30, 0};
  S_MATRIX44 rotation, out;
  Matrix44FromEulerXYZ(&rotation, &angles);
  ComposeRotateTranslate(&out, &angles, &position);
  S_MATRIX44 expected = rotation;
  expected.m[12] = 10;
  expected.m[13] = -20;
  expected.m[14] = 30;
  ExpectMatrixEq(out, expected);
}

TEST(ComposeScaleRotateTranslate, ScalesBeforeRotating) {
  const S_VECTOR4 scale = {1, 1, 1, 0};
  const S_VECTOR4 zero = {0, 0, 0, 0};
  const S_VECTOR4 position = {4, 5, 6, 0};
  S_MATRIX44 out;
  ComposeScaleRotateTranslate(&out, &scale, &zero, &position);
  ExpectMatrixEq(out, Translation(4, 5, 6));

  const S_VECTOR4 stretch = {2, 3, -1, 0};
  const S_VECTOR4 angles = {0.3f, -1.2f, 2.5f, 0};
  ComposeScaleRotateTranslate(&out, &stretch, &angles, &position);
  S_MATRIX44 rotation;
  ComposeRotateTranslate(&rotation, &angles, &position);
  // The scale stands in front, so it stretches the rows of the rotation and leaves the position at
  // (4, 5, 6). The -1 also covers mirroring.
  ExpectMatrixNear(out, Product(Scale(2, 3, -1), rotation), 1e-6f);
}

}  // namespace

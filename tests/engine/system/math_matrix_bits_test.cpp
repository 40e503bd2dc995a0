// The posing helpers are written for speed; stored poses, replays and the tests that
// compare poses rely on them giving exactly the bits of the plain double-precision
// formulas (products and sums in double, left to right, rounded once to float). These
// tests hold them to that over random values and the awkward ones: signed zeros,
// infinities, NaNs, tiny and huge magnitudes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/system/math_helpers.h"
#include "engine/system/math_matrix_product.h"

namespace {

uint32_t MatrixBitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof(u));
  return u;
}

// NaNs compare by being NaN (their payload is the processor's); everything else by bits,
// so -0 against +0 is a difference.
void ExpectSameBits(const S_MATRIX44& actual, const S_MATRIX44& expected, const char* pWhat, int nCase) {
  for (int i = 0; i < 16; ++i) {
    const float a = actual.m[i];
    const float e = expected.m[i];
    if (e != e) {
      EXPECT_TRUE(a != a) << pWhat << " case " << nCase << " element " << i;
    } else {
      EXPECT_EQ(MatrixBitsOf(a), MatrixBitsOf(e)) << pWhat << " case " << nCase << " element " << i << ": " << a
                                                  << " against " << e;
    }
  }
}

// The plain formula of Matrix44Multiply(out, A, B): B * A.
S_MATRIX44 PlainProduct(const S_MATRIX44& a, const S_MATRIX44& b) {
  S_MATRIX44 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const double sum = double(b.m[r * 4]) * a.m[c] + double(b.m[r * 4 + 1]) * a.m[4 + c] +
                         double(b.m[r * 4 + 2]) * a.m[8 + c] + double(b.m[r * 4 + 3]) * a.m[12 + c];
      out.m[r * 4 + c] = static_cast<float>(sum);
    }
  }
  return out;
}

// The plain formula of the quaternion builders: the rotation's rows scaled, then the
// position as the last row.
S_MATRIX44 PlainQuatScalePosition(const S_VECTOR4& s, const S_QUATERNION& q, const S_VECTOR4& p) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  const double x2 = x + x, y2 = y + y, z2 = z + z;
  const double r[9] = {1.0 - y * y2 - z * z2, x * y2 + w * z2,       x * z2 - w * y2,
                       x * y2 - w * z2,       1.0 - z * z2 - x * x2, y * z2 + w * x2,
                       x * z2 + w * y2,       y * z2 - w * x2,       1.0 - x * x2 - y * y2};
  const double scale[3] = {s.x, s.y, s.z};
  S_MATRIX44 out;
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) out.m[row * 4 + c] = static_cast<float>(scale[row] * r[row * 3 + c]);
    out.m[row * 4 + 3] = 0.0f;
  }
  out.m[12] = p.x;
  out.m[13] = p.y;
  out.m[14] = p.z;
  out.m[15] = 1.0f;
  return out;
}

class MatrixBitsValues {
 public:
  explicit MatrixBitsValues(unsigned seed) : m_random(seed) {}

  // Mostly ordinary values over several magnitudes, with a share of awkward ones.
  float Next() {
    static constexpr float kAwkward[] = {0.0f,
                                         -0.0f,
                                         1.0f,
                                         -1.0f,
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::denorm_min(),
                                         -std::numeric_limits<float>::min(),
                                         std::numeric_limits<float>::max(),
                                         1.0e-20f,
                                         -3.0e18f};
    // Exact powers of two far apart with either sign: sums of their products cancel,
    // which is where a different order of the additions shows.
    static constexpr float kSpread[] = {1.0f, 0x1p-30f, 0x1p30f, 3.0f, 0x1p24f, 0x1p-24f};
    const uint32_t dwPick = m_random() % 16;
    if (dwPick == 0) return kAwkward[m_random() % std::size(kAwkward)];
    if (dwPick <= 4) return (m_random() % 2 == 0 ? 1.0f : -1.0f) * kSpread[m_random() % std::size(kSpread)];
    const float fMagnitude = dwPick < 12 ? 1.0f : (dwPick < 14 ? 1000.0f : 1.0e-3f);
    return std::uniform_real_distribution<float>(-fMagnitude, fMagnitude)(m_random);
  }

  S_MATRIX44 Matrix(bool bAwkward) {
    S_MATRIX44 m;
    for (float& f : m.m) f = bAwkward ? Next() : std::uniform_real_distribution<float>(-2.0f, 2.0f)(m_random);
    return m;
  }

  std::mt19937 m_random;
};

// The forms of the helpers this processor can run: two doubles a register, and four
// where it has AVX2. Each test runs once a form; the wide form is left as it was found.
class MatrixForms {
 public:
  MatrixForms() {
    m_aForms.push_back(false);
    if (Matrix44HasQuads()) m_aForms.push_back(true);
  }
  ~MatrixForms() { Matrix44UseQuads(true); }
  template <typename Body>
  void ForEach(Body body) {
    for (const bool bQuads : m_aForms) {
      SCOPED_TRACE(bQuads ? "four doubles a register" : "two doubles a register");
      Matrix44UseQuads(bQuads);
      body();
    }
  }

 private:
  std::vector<bool> m_aForms;
};

TEST(MatrixBits, ProductIsThePlainFormulaBitForBit) {
  MatrixForms().ForEach([&] {
    MatrixBitsValues values(62);
    for (int n = 0; n < 4000; ++n) {
      const S_MATRIX44 a = values.Matrix(n % 2 == 1);
      const S_MATRIX44 b = values.Matrix(n % 3 == 1);
      const S_MATRIX44 expected = PlainProduct(a, b);
      S_MATRIX44 out;
      Matrix44Multiply(&out, &a, &b);
      ExpectSameBits(out, expected, "separate output", n);
      // Output on either input, as the skeleton chain uses it, and on both.
      S_MATRIX44 onA = a;
      Matrix44Multiply(&onA, &onA, &b);
      ExpectSameBits(onA, expected, "output on A", n);
      S_MATRIX44 onB = b;
      Matrix44Multiply(&onB, &a, &onB);
      ExpectSameBits(onB, expected, "output on B", n);
      S_MATRIX44 both = a;
      Matrix44Multiply(&both, &both, &both);
      ExpectSameBits(both, PlainProduct(a, a), "output on both", n);
      if (HasFailure()) return;
    }
  });
}

TEST(MatrixBits, CancellingTermsKeepTheOrderOfTheSums) {
  // Row 0 of B against column 0 of A: (2^60 - 2^60) + 1 is 1, where another order of
  // the additions gives 0 or 2.
  const S_MATRIX44 a = {{0x1p60f, 0, 0, 0, 0x1p60f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 1.0f}};
  const S_MATRIX44 b = {{1.0f, -1.0f, 1.0f, 0, 0, 1.0f, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 1.0f}};
  MatrixForms().ForEach([&] {
    S_MATRIX44 out;
    Matrix44Multiply(&out, &a, &b);
    EXPECT_EQ(out.m[0], 1.0f);
    ExpectSameBits(out, PlainProduct(a, b), "cancelling", 0);
  });
}

TEST(MatrixBits, SignedZerosSurviveTheProduct) {
  // Every product term -0 or +0 in different mixes: the sum's sign depends on the order
  // of the additions.
  const S_MATRIX44 a = {{-0.0f, 0.0f, -1.0f, 2.0f, 0.0f, -0.0f, 1.0f, -0.0f, -0.0f, -0.0f, 0.0f, 0.0f, 0.0f, -0.0f,
                         -0.0f, 1.0f}};
  const S_MATRIX44 b = {{1.0f, -1.0f, 0.0f, -0.0f, -0.0f, 0.0f, -0.0f, 0.0f, 1.0f, 1.0f, -0.0f, -0.0f, -1.0f, -0.0f,
                         0.0f, 1.0f}};
  MatrixForms().ForEach([&] {
    S_MATRIX44 out;
    Matrix44Multiply(&out, &a, &b);
    ExpectSameBits(out, PlainProduct(a, b), "signed zeros", 0);
    Matrix44Multiply(&out, &b, &a);
    ExpectSameBits(out, PlainProduct(b, a), "signed zeros swapped", 0);
  });
}

TEST(MatrixBits, QuaternionBuildersAreThePlainFormulaBitForBit) {
  MatrixForms().ForEach([&] {
    MatrixBitsValues values(6201);
    const S_VECTOR4 kUnit = {1.0f, 1.0f, 1.0f, 0.0f};
    for (int n = 0; n < 4000; ++n) {
      const bool bAwkward = n % 4 == 3;
      S_QUATERNION q;
      if (bAwkward) {
        q = {values.Next(), values.Next(), values.Next(), values.Next()};
      } else {
        // Near-unit quaternions, as the motion tracks hold.
        std::uniform_real_distribution<float> part(-1.0f, 1.0f);
        const S_QUATERNION raw = {part(values.m_random), part(values.m_random), part(values.m_random),
                                  part(values.m_random)};
        QuatNormalize(&q, &raw);
      }
      const S_VECTOR4 p = {values.Next(), values.Next(), values.Next(), 1.0f};
      const S_VECTOR4 s = {values.Next(), values.Next(), values.Next(), 0.0f};

      S_MATRIX44 out;
      Matrix44FromQuatPosition(&out, &q, &p);
      ExpectSameBits(out, PlainQuatScalePosition(kUnit, q, p), "quaternion and position", n);
      Matrix44FromQuatScalePosition(&out, &s, &q, &p);
      ExpectSameBits(out, PlainQuatScalePosition(s, q, p), "scale, quaternion and position", n);
      QuatToMatrix(&out, &q);
      ExpectSameBits(out, PlainQuatScalePosition(kUnit, q, {0.0f, 0.0f, 0.0f, 1.0f}), "quaternion", n);
      if (HasFailure()) return;
    }
  });
}

TEST(MatrixBits, QuaternionsOfZerosAndOnesKeepTheSignsOfZeros) {
  // Every quaternion of -1, -0, +0 and 1: products of zeros carry the signs the sums
  // must keep.
  constexpr float kParts[] = {-1.0f, -0.0f, 0.0f, 1.0f};
  const S_VECTOR4 kUnit = {1.0f, 1.0f, 1.0f, 0.0f};
  const S_VECTOR4 kOrigin = {0.0f, -0.0f, 0.0f, 1.0f};
  MatrixForms().ForEach([&] {
    for (int n = 0; n < 256; ++n) {
      const S_QUATERNION q = {kParts[n & 3], kParts[(n >> 2) & 3], kParts[(n >> 4) & 3], kParts[(n >> 6) & 3]};
      S_MATRIX44 out;
      Matrix44FromQuatPosition(&out, &q, &kOrigin);
      ExpectSameBits(out, PlainQuatScalePosition(kUnit, q, kOrigin), "zeros and ones", n);
      if (HasFailure()) return;
    }
  });
}

}  // namespace

// Scalar and vector helpers: the program's own sine and cosine, and the four-float
// vector operations.
#include "engine/system/math_helpers.h"

#include <cmath>
#include <limits>

#include "engine/system/math_division.h"
#include "engine/system/math_values.h"

namespace {

// Below these the Taylor polynomial of the function itself is the more accurate one;
// above them the other polynomial of the complementary angle is.
constexpr float kSineSwitch = 0.668318510055542f;
constexpr float kCosineSwitch = 0.9083185195922852f;

// 1/120 and 1/720 in single precision.
constexpr double kSineScale = 0.008333330042660236;
constexpr double kCosineScale = 0.0013888899702578783;

// Above 2^27, subtracting 2*pi no longer changes a float (2*pi is below half a unit
// in the last place), so larger angles are brought into range by a remainder first.
constexpr float kSubtractionLimit = 134217728.0f;

// x - x^3/6 + x^5/120 as ((6 - s) * 20 + s^2) * x / 120 with s = x^2; a negative
// result is produced by the mirrored form rather than by negating.
float SinePolynomial(float fX, bool bNegative) {
  // The square is rounded to float first, while the rest is computed in double.
  const double s = static_cast<float>(static_cast<double>(fX) * fX);
  // For x = 0.5, s = 0.25 gives 5.75 * 20 + 0.0625 = 115.0625, and times 0.5 / 120 that is about
  // 0.47943.
  const double p = bNegative ? (s - 6.0) * 20.0 - s * s : (6.0 - s) * 20.0 + s * s;
  return static_cast<float>(p * fX * kSineScale);
}

// 1 - x^2/2 + x^4/24 - x^6/720 as ((s^2 + 360) * (30 - s) - 10080) / 720 with s = x^2.
float CosinePolynomial(float fX, bool bNegative) {
  const double s = static_cast<float>(static_cast<double>(fX) * fX);
  // For x = 0.5 this is 360.0625 * 29.75 - 10080 = 631.859, which over 720 is about 0.87758.
  const double p = bNegative ? (s * s + 360.0) * (s - 30.0) + 10080.0
                             : (s * s + 360.0) * (30.0 - s) - 10080.0;
  return static_cast<float>(p * kCosineScale);
}

// Shared reduction of SinCos, Sinf and Cosf.
void ComputeSinCos(float fAngle, float* pfSine, float* pfCosine) {
  // Negative zero also compares equal here, so its sine comes back as positive zero.
  if (fAngle == 0.0f) {
    *pfSine = 0.0f;
    *pfCosine = 1.0f;
    return;
  }
  // Infinity and NaN have no place on the circle, so both results are NaN.
  if (!std::isfinite(fAngle)) {
    *pfSine = std::numeric_limits<float>::quiet_NaN();
    *pfCosine = std::numeric_limits<float>::quiet_NaN();
    return;
  }

  bool bSineNegative = false;
  bool bCosineNegative = false;
  float a = fAngle;
  // Sine is odd and cosine even, so a negative angle only flips the sine's sign.
  if (a < 0.0f) {
    a = -a;
    bSineNegative = true;
  }
  if (a > kSubtractionLimit) {
    a = static_cast<float>(std::fmod(static_cast<double>(a), double{zeb2::kTwoPi}));
  }
  // Removes one whole turn per pass, rounding to float each time: 7 becomes about 0.7168.
  while (static_cast<double>(a) >= double{zeb2::kTwoPi}) {
    a = static_cast<float>(static_cast<double>(a) - double{zeb2::kTwoPi});
  }
  // Half a turn negates both functions. An angle of 4 becomes about 0.8584 with both results
  // negative.
  if (static_cast<double>(a) >= double{zeb2::kPi}) {
    a = static_cast<float>(static_cast<double>(a) - double{zeb2::kPi});
    bSineNegative = !bSineNegative;
    bCosineNegative = true;
  }
  // Mirrors the second quadrant onto the first: sine is unchanged and cosine changes sign. An
  // angle of 2 becomes about 1.1416 with a negative cosine; 5 has already lost pi, so its cosine
  // turns positive again.
  if (static_cast<double>(a) >= double{zeb2::kHalfPi}) {
    a = static_cast<float>(double{zeb2::kPi} - a);
    bCosineNegative = !bCosineNegative;
  }

  // The sine of an angle is the cosine of its complement and the reverse, which keeps both
  // polynomials near zero where they are accurate. For 0.8584 the complement is about 0.7124, used
  // for the sine but not for the cosine.
  const float fComplement = static_cast<float>(double{zeb2::kHalfPi} - a);
  *pfSine = a < kSineSwitch ? SinePolynomial(a, bSineNegative)
                            : CosinePolynomial(fComplement, bSineNegative);
  *pfCosine = a < kCosineSwitch ? CosinePolynomial(a, bCosineNegative)
                                : SinePolynomial(fComplement, bCosineNegative);
}

// The helpers below compute in double and round to float once per result through this, so
// intermediate rounding does not build up.
float Narrow(double d) { return static_cast<float>(d); }

}  // namespace

// --- scalars ----------------------------------------------------------------

void SinCos(float fAngle, float* pfSine, float* pfCosine) {
  ComputeSinCos(fAngle, pfSine, pfCosine);
}

float Sinf(float fAngle) {
  float fSine, fCosine;
  ComputeSinCos(fAngle, &fSine, &fCosine);
  return fSine;
}

float Cosf(float fAngle) {
  float fSine, fCosine;
  ComputeSinCos(fAngle, &fSine, &fCosine);
  return fCosine;
}

float Atan2f(float fY, float fX) { return Narrow(std::atan2(double(fY), double(fX))); }

// A negative value gives NaN.
float Sqrtf(float fValue) { return Narrow(std::sqrt(double(fValue))); }

float InverseSqrt(float fValue) { return Narrow(1.0 / std::sqrt(double(fValue))); }

// --- vectors ----------------------------------------------------------------

float Vec3Dot(const S_VECTOR4* pA, const S_VECTOR4* pB) {
  // Ignores w. The terms are summed y, x, z, and another order could change the last bit.
  return Narrow(double(pA->y) * pB->y + double(pA->x) * pB->x + double(pA->z) * pB->z);
}

S_VECTOR4* Vec3Cross(S_VECTOR4* pOut, const S_VECTOR4* pA, const S_VECTOR4* pB) {
  // Both inputs are copied first, so pOut may be either of them. The x axis crossed with the y
  // axis gives +z.
  const S_VECTOR4 a = *pA;
  const S_VECTOR4 b = *pB;
  pOut->x = Narrow(double(a.y) * b.z - double(a.z) * b.y);
  pOut->y = Narrow(double(a.z) * b.x - double(a.x) * b.z);
  pOut->z = Narrow(double(a.x) * b.y - double(a.y) * b.x);
  pOut->w = 0.0f;
  return pOut;
}

float Vec3Distance(const S_VECTOR4* pP, const S_VECTOR4* pQ) {
  // Subtracting in double keeps the small difference of two large, close coordinates from being
  // rounded early.
  const double dx = double(pQ->x) - pP->x;
  const double dy = double(pQ->y) - pP->y;
  const double dz = double(pQ->z) - pP->z;
  return Narrow(std::sqrt(dx * dx + dy * dy + dz * dz));
}

S_VECTOR4* Vec4Scale(S_VECTOR4* pOut, const S_VECTOR4* pV, float fScale) {
  // Each component is read before the same one is written, so pOut may be pV.
  pOut->x = Narrow(double(pV->x) * fScale);
  pOut->y = Narrow(double(pV->y) * fScale);
  pOut->z = Narrow(double(pV->z) * fScale);
  pOut->w = Narrow(double(pV->w) * fScale);
  return pOut;
}

S_VECTOR4* Vec4Scale3(S_VECTOR4* pOut, const S_VECTOR4* pV, float fScale) {
  pOut->x = Narrow(double(pV->x) * fScale);
  pOut->y = Narrow(double(pV->y) * fScale);
  pOut->z = Narrow(double(pV->z) * fScale);
  // Unlike Vec4Scale, w passes through unscaled.
  pOut->w = pV->w;
  return pOut;
}

S_VECTOR4* Vec4ScaleAdd(S_VECTOR4* pOut, const S_VECTOR4* pBase, const S_VECTOR4* pDirection,
                        float fScale) {
  // The copies let pOut be the base or the direction.
  const S_VECTOR4 b = *pBase;
  const S_VECTOR4 d = *pDirection;
  pOut->x = Narrow(b.x + double(d.x) * fScale);
  pOut->y = Narrow(b.y + double(d.y) * fScale);
  pOut->z = Narrow(b.z + double(d.z) * fScale);
  pOut->w = Narrow(b.w + double(d.w) * fScale);
  return pOut;
}

S_VECTOR4* Vec4SubtractScaled(S_VECTOR4* pOut, const S_VECTOR4* pA, const S_VECTOR4* pB,
                              float fScale) {
  const S_VECTOR4 a = *pA;
  const S_VECTOR4 b = *pB;
  pOut->x = Narrow(a.x - double(b.x) * fScale);
  pOut->y = Narrow(a.y - double(b.y) * fScale);
  pOut->z = Narrow(a.z - double(b.z) * fScale);
  pOut->w = Narrow(a.w - double(b.w) * fScale);
  return pOut;
}

S_VECTOR4* Vec4DivideScalar(S_VECTOR4* pOut, const S_VECTOR4* pV, float fDivisor) {
  const double r = 1.0 / fDivisor;
  pOut->x = Narrow(pV->x * r);
  pOut->y = Narrow(pV->y * r);
  pOut->z = Narrow(pV->z * r);
  pOut->w = Narrow(pV->w * r);
  return pOut;
}

// When either component is NaN the comparison fails and pB's component is taken; Vec4Max does the
// same.
S_VECTOR4* Vec4Min(S_VECTOR4* pOut, const S_VECTOR4* pA, const S_VECTOR4* pB) {
  const S_VECTOR4 a = *pA;
  const S_VECTOR4 b = *pB;
  pOut->x = a.x < b.x ? a.x : b.x;
  pOut->y = a.y < b.y ? a.y : b.y;
  pOut->z = a.z < b.z ? a.z : b.z;
  pOut->w = a.w < b.w ? a.w : b.w;
  return pOut;
}

S_VECTOR4* Vec4Max(S_VECTOR4* pOut, const S_VECTOR4* pA, const S_VECTOR4* pB) {
  const S_VECTOR4 a = *pA;
  const S_VECTOR4 b = *pB;
  pOut->x = a.x > b.x ? a.x : b.x;
  pOut->y = a.y > b.y ? a.y : b.y;
  pOut->z = a.z > b.z ? a.z : b.z;
  pOut->w = a.w > b.w ? a.w : b.w;
  return pOut;
}

S_VECTOR4* ClampVec4Components(S_VECTOR4* pOut, const S_VECTOR4* pIn, float fLow, float fHigh) {
  // The upper bound is tested first, so it wins for a value meeting both tests when the bounds are
  // reversed. NaN fails both tests and passes through.
  auto clamp = [fLow, fHigh](float c) { return c >= fHigh ? fHigh : (c <= fLow ? fLow : c); };
  pOut->x = clamp(pIn->x);
  pOut->y = clamp(pIn->y);
  pOut->z = clamp(pIn->z);
  pOut->w = clamp(pIn->w);
  return pOut;
}

S_VECTOR4* Vec4NormalizeXYZ(S_VECTOR4* pOut, const S_VECTOR4* pV) {
  const S_VECTOR4 v = *pV;
  // A zero vector makes r infinite, and 0 times infinity turns x, y and z into NaN. Use
  // NormaliseOrZero where the length may be zero.
  const double r = Reciprocal(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
  pOut->x = Narrow(v.x * r);
  pOut->y = Narrow(v.y * r);
  pOut->z = Narrow(v.z * r);
  pOut->w = v.w;
  return pOut;
}

S_VECTOR4* NormaliseOrZero(S_VECTOR4* pV) {
  const double lengthSquared = double(pV->x) * pV->x + double(pV->y) * pV->y + double(pV->z) * pV->z;
  // The test is on the squared length, so vectors shorter than about 0.01 become zero, w included.
  if (lengthSquared < double(0.0001f)) {
    *pV = S_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
    return pV;
  }
  const double length = std::sqrt(lengthSquared);
  pV->x = Narrow(pV->x / length);
  pV->y = Narrow(pV->y / length);
  pV->z = Narrow(pV->z / length);
  // w is divided by the xyz length too, unlike in Vec4NormalizeXYZ: (3, 0, 4, 10) has length 5 and
  // becomes (0.6, 0, 0.8, 2).
  pV->w = Narrow(pV->w / length);
  return pV;
}

// A positive angle turns +y towards +z: a quarter turn takes (0, 1, 0) to about (0, 0, 1).
S_VECTOR4* Vec4RotateX(S_VECTOR4* pOut, const S_VECTOR4* pV, float fAngle) {
  float s, c;
  SinCos(fAngle, &s, &c);
  const S_VECTOR4 v = *pV;
  pOut->x = v.x;
  pOut->y = Narrow(double(v.y) * c - double(v.z) * s);
  pOut->z = Narrow(double(v.y) * s + double(v.z) * c);
  pOut->w = v.w;
  return pOut;
}

// A positive angle turns +z towards +x, so the sine's signs are placed the other way round from
// Vec4RotateX.
S_VECTOR4* Vec4RotateY(S_VECTOR4* pOut, const S_VECTOR4* pV, float fAngle) {
  float s, c;
  SinCos(fAngle, &s, &c);
  const S_VECTOR4 v = *pV;
  pOut->x = Narrow(double(v.x) * c + double(v.z) * s);
  pOut->y = v.y;
  pOut->z = Narrow(double(v.z) * c - double(v.x) * s);
  pOut->w = v.w;
  return pOut;
}

// Compares exactly, without a tolerance: NaN equals nothing, itself included, while 0 and -0 are
// equal.
bool Vec4Equal(const S_VECTOR4* pA, const S_VECTOR4* pB) {
  return pA->x == pB->x && pA->y == pB->y && pA->z == pB->z && pA->w == pB->w;
}

bool Vec4NotEqual(const S_VECTOR4* pA, const S_VECTOR4* pB) { return !Vec4Equal(pA, pB); }

// Treats the vector as a row multiplied by the matrix's upper 3x3 part. The fourth row is left
// out, so a direction is not translated, and the result is not renormalised.
S_VECTOR4* Vec4TransformNormal(S_VECTOR4* pOut, const S_MATRIX44* pM, const S_VECTOR4* pV) {
  const S_VECTOR4 v = *pV;
  const float* m = pM->m;
  double r[3];
  for (int c = 0; c < 3; ++c) {
    // Column c is gathered from elements c, 4 + c and 8 + c; for y that is m[1], m[5] and m[9].
    r[c] = double(v.x) * m[c] + double(v.y) * m[4 + c] + double(v.z) * m[8 + c];
  }
  pOut->x = Narrow(r[0]);
  pOut->y = Narrow(r[1]);
  pOut->z = Narrow(r[2]);
  pOut->w = v.w;
  return pOut;
}

// 4x4 matrix helpers: products, inverses, axis rotations and the matrices built
// from angles and quaternions.
#include <immintrin.h>

#include <atomic>
#include <cmath>

#include "engine/system/math_division.h"
#include "engine/system/math_helpers.h"
#include "engine/system/math_matrix_product.h"

namespace {

// Smallest determinant magnitude the affine and 3x3 inverses accept
// (the single-precision 1.1920929e-5 widened).
constexpr double kSingularLimit = 1.1920928955078125e-05;

// Bounds of a squared axis length that is taken as unit.
constexpr double kUnitLow = 0.99998807907104492;
constexpr double kUnitHigh = 1.0000119209289551;

using Matrix = double[16];

void Load(Matrix out, const S_MATRIX44* pM) {
  for (int i = 0; i < 16; ++i) out[i] = pM->m[i];
}

void Store(S_MATRIX44* pOut, const Matrix m) {
  for (int i = 0; i < 16; ++i) pOut->m[i] = static_cast<float>(m[i]);
}

// out = m * r for row vectors, r a rotation given as its 3x3 part (rows of three),
// column 3 of m kept.
void PostMultiply3x3(Matrix out, const Matrix m, const double r[9]) {
  for (int row = 0; row < 4; ++row) {
    const double* mr = m + row * 4;
    for (int c = 0; c < 3; ++c) {
      out[row * 4 + c] = mr[0] * r[c] + mr[1] * r[3 + c] + mr[2] * r[6 + c];
    }
    out[row * 4 + 3] = mr[3];
  }
}

// m = r * m, r a rotation given as its 3x3 part; row 3 of m kept.
void PreMultiply3x3(Matrix m, const double r[9]) {
  double rows[12];
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 4; ++c) {
      rows[row * 4 + c] = r[row * 3] * m[c] + r[row * 3 + 1] * m[4 + c] + r[row * 3 + 2] * m[8 + c];
    }
  }
  for (int i = 0; i < 12; ++i) m[i] = rows[i];
}

// Rx(ax) * Ry(ay) * Rz(az) for row vectors as a 3x3 part.
void EulerRotation(double r[9], const S_VECTOR4* pAngles) {
  float sx, cx, sy, cy, sz, cz;
  SinCos(pAngles->x, &sx, &cx);
  SinCos(pAngles->y, &sy, &cy);
  SinCos(pAngles->z, &sz, &cz);
  const double dsx = sx, dcx = cx, dsy = sy, dcy = cy, dsz = sz, dcz = cz;
  r[0] = dcy * dcz;
  r[1] = dcy * dsz;
  r[2] = -dsy;
  r[3] = dsx * dsy * dcz - dcx * dsz;
  r[4] = dsx * dsy * dsz + dcx * dcz;
  r[5] = dsx * dcy;
  r[6] = dcx * dsy * dcz + dsx * dsz;
  r[7] = dcx * dsy * dsz - dsx * dcz;
  r[8] = dcx * dcy;
}

// Rotation of a unit quaternion for row vectors as a 3x3 part. Inlined (as StoreAffine
// is) so the nine parts reach StoreAffine in registers: read back from the stack by
// wider loads than the stores that wrote them, they stalled every node of every pose.
[[gnu::always_inline]] inline void QuaternionRotation(double r[9], double x, double y, double z, double w) {
  const double x2 = x + x, y2 = y + y, z2 = z + z;
  r[0] = 1.0 - y * y2 - z * z2;
  r[1] = x * y2 + w * z2;
  r[2] = x * z2 - w * y2;
  r[3] = x * y2 - w * z2;
  r[4] = 1.0 - z * z2 - x * x2;
  r[5] = y * z2 + w * x2;
  r[6] = x * z2 + w * y2;
  r[7] = y * z2 - w * x2;
  r[8] = 1.0 - x * x2 - y * y2;
}

// An affine matrix from a 3x3 part whose rows are scaled, and a translation.
// Each element is rounded straight into the output, for the same reason: a double
// matrix on the stack in between made the rounding's wide loads wait on narrow stores.
[[gnu::always_inline]] inline S_MATRIX44* StoreAffine(S_MATRIX44* pOut, const double r[9], const double scale[3],
                                                     const double translation[3]) {
  float* out = pOut->m;
  for (int row = 0; row < 3; ++row) {
    const double s = scale[row];
    out[row * 4] = static_cast<float>(s * r[row * 3]);
    out[row * 4 + 1] = static_cast<float>(s * r[row * 3 + 1]);
    out[row * 4 + 2] = static_cast<float>(s * r[row * 3 + 2]);
    out[row * 4 + 3] = 0.0f;
  }
  out[12] = static_cast<float>(translation[0]);
  out[13] = static_cast<float>(translation[1]);
  out[14] = static_cast<float>(translation[2]);
  out[15] = 1.0f;
  return pOut;
}

constexpr double kUnitScale[3] = {1.0, 1.0, 1.0};
constexpr double kNoTranslation[3] = {0.0, 0.0, 0.0};

// Inverse of the 3x3 part of m through its cofactors; false (inverse not written)
// when the determinant is too small by the given test.
template <typename SingularTest>
bool Inverse3x3(double inv[9], const Matrix m, SingularTest isSingular) {
  const double c00 = m[5] * m[10] - m[6] * m[9];
  const double c01 = m[6] * m[8] - m[4] * m[10];
  const double c02 = m[4] * m[9] - m[5] * m[8];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (isSingular(det)) return false;
  const double r = 1.0 / det;
  inv[0] = c00 * r;
  inv[1] = (m[2] * m[9] - m[1] * m[10]) * r;
  inv[2] = (m[1] * m[6] - m[2] * m[5]) * r;
  inv[3] = c01 * r;
  inv[4] = (m[0] * m[10] - m[2] * m[8]) * r;
  inv[5] = (m[2] * m[4] - m[0] * m[6]) * r;
  inv[6] = c02 * r;
  inv[7] = (m[1] * m[8] - m[0] * m[9]) * r;
  inv[8] = (m[0] * m[5] - m[1] * m[4]) * r;
  return true;
}

void AxisRotation(double r[9], const S_VECTOR4* pAxis, double s, double c) {
  double x = pAxis->x, y = pAxis->y, z = pAxis->z;
  const double lengthSquared = x * x + y * y + z * z;
  double xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z;
  double xs = x * s, ys = y * s, zs = z * s;
  if (!(lengthSquared > 0.0 && std::isfinite(lengthSquared))) {
    // No axis (zero, or not finite) turns nothing: the identity, never NaN.
    for (int i = 0; i < 9; ++i) r[i] = (i % 4 == 0) ? 1.0 : 0.0;
    return;
  }
  if (!(lengthSquared > kUnitLow && lengthSquared < kUnitHigh)) {
    const double length = std::sqrt(lengthSquared);
    xx /= lengthSquared;
    yy /= lengthSquared;
    zz /= lengthSquared;
    xy /= lengthSquared;
    xz /= lengthSquared;
    yz /= lengthSquared;
    xs /= length;
    ys /= length;
    zs /= length;
  }
  const double t = 1.0 - c;
  r[0] = c + t * xx;
  r[1] = t * xy + zs;
  r[2] = t * xz - ys;
  r[3] = t * xy - zs;
  r[4] = c + t * yy;
  r[5] = t * yz + xs;
  r[6] = t * xz + ys;
  r[7] = t * yz - xs;
  r[8] = c + t * zz;
}

// In place: rows a and b of m become c*a + s*b and c*b - s*a (x, y, z); the fourth
// column becomes (0, 0, 0, 1).
S_MATRIX44* PreRotateRows(S_MATRIX44* pM, int a, int b, float fAngle) {
  float s, c;
  SinCos(fAngle, &s, &c);
  float* m = pM->m;
  for (int k = 0; k < 3; ++k) {
    const double ra = m[a * 4 + k];
    const double rb = m[b * 4 + k];
    m[a * 4 + k] = static_cast<float>(c * ra + s * rb);
    m[b * 4 + k] = static_cast<float>(c * rb - s * ra);
  }
  m[3] = m[7] = m[11] = 0.0f;
  m[15] = 1.0f;
  return pM;
}

}  // namespace

namespace {

// The posing of every skeleton runs through here once a node, so the product is written
// for the registers: A's rows are held as doubles and each row of the product is formed
// from B's row with the sums in the plain formula's order ((b0 a0 + b1 a1) + b2 a2) +
// b3 a3, without fused multiply-adds, so every form gives the same bits. A is read
// whole first and B's row r before the product's row r is stored, so the output may
// be either input.
S_MATRIX44* MultiplyPairs(S_MATRIX44* pOut, const S_MATRIX44* pA, const S_MATRIX44* pB) {
  const __m128 a0 = _mm_loadu_ps(pA->m);
  const __m128 a1 = _mm_loadu_ps(pA->m + 4);
  const __m128 a2 = _mm_loadu_ps(pA->m + 8);
  const __m128 a3 = _mm_loadu_ps(pA->m + 12);
  const __m128d a0Low = _mm_cvtps_pd(a0), a0High = _mm_cvtps_pd(_mm_movehl_ps(a0, a0));
  const __m128d a1Low = _mm_cvtps_pd(a1), a1High = _mm_cvtps_pd(_mm_movehl_ps(a1, a1));
  const __m128d a2Low = _mm_cvtps_pd(a2), a2High = _mm_cvtps_pd(_mm_movehl_ps(a2, a2));
  const __m128d a3Low = _mm_cvtps_pd(a3), a3High = _mm_cvtps_pd(_mm_movehl_ps(a3, a3));
  auto productRow = [&](int r) {
    const __m128 row = _mm_loadu_ps(pB->m + r * 4);
    const __m128d b01 = _mm_cvtps_pd(row);
    const __m128d b23 = _mm_cvtps_pd(_mm_movehl_ps(row, row));
    const __m128d b0 = _mm_unpacklo_pd(b01, b01);
    const __m128d b1 = _mm_unpackhi_pd(b01, b01);
    const __m128d b2 = _mm_unpacklo_pd(b23, b23);
    const __m128d b3 = _mm_unpackhi_pd(b23, b23);
    __m128d low = _mm_add_pd(_mm_mul_pd(b0, a0Low), _mm_mul_pd(b1, a1Low));
    __m128d high = _mm_add_pd(_mm_mul_pd(b0, a0High), _mm_mul_pd(b1, a1High));
    low = _mm_add_pd(low, _mm_mul_pd(b2, a2Low));
    high = _mm_add_pd(high, _mm_mul_pd(b2, a2High));
    low = _mm_add_pd(low, _mm_mul_pd(b3, a3Low));
    high = _mm_add_pd(high, _mm_mul_pd(b3, a3High));
    _mm_storeu_ps(pOut->m + r * 4, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
  };
  productRow(0);
  productRow(1);
  productRow(2);
  productRow(3);
  return pOut;
}

// The target names AVX2 alone: with FMA the compiler could fuse the products and sums.
[[gnu::target("avx2")]] S_MATRIX44* MultiplyQuads(S_MATRIX44* pOut, const S_MATRIX44* pA, const S_MATRIX44* pB) {
  const __m256d a0 = _mm256_cvtps_pd(_mm_loadu_ps(pA->m));
  const __m256d a1 = _mm256_cvtps_pd(_mm_loadu_ps(pA->m + 4));
  const __m256d a2 = _mm256_cvtps_pd(_mm_loadu_ps(pA->m + 8));
  const __m256d a3 = _mm256_cvtps_pd(_mm_loadu_ps(pA->m + 12));
  // A loop rather than a lambda: a lambda would not take the function's target.
  for (int r = 0; r < 4; ++r) {
    const __m256d b = _mm256_cvtps_pd(_mm_loadu_ps(pB->m + r * 4));
    __m256d sum = _mm256_add_pd(_mm256_mul_pd(_mm256_permute4x64_pd(b, 0x00), a0),
                                _mm256_mul_pd(_mm256_permute4x64_pd(b, 0x55), a1));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_permute4x64_pd(b, 0xaa), a2));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_permute4x64_pd(b, 0xff), a3));
    _mm_storeu_ps(pOut->m + r * 4, _mm256_cvtpd_ps(sum));
  }
  return pOut;
}

// The quaternion matrices with four doubles a register. Each element of the rotation
// is (K + P) + Q, or with either sum a difference, where K is 1 on the diagonal and -0
// elsewhere (-0 + P is P for every P) and P and Q are the plain formula's products, so
// each lane runs the plain formula's operations in its order; lane 3 is 0.
constexpr int QuatLanes(int a, int b, int c) { return a | (b << 2) | (c << 4); }

template <int kP, int kP2, int kQ, int kQ2, int kSubtractP, int kSubtractQ>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d QuatRowQuads(__m256d q, __m256d q2, __m256d k) {
  const __m256d p = _mm256_mul_pd(_mm256_permute4x64_pd(q, kP), _mm256_permute4x64_pd(q2, kP2));
  const __m256d r = _mm256_mul_pd(_mm256_permute4x64_pd(q, kQ), _mm256_permute4x64_pd(q2, kQ2));
  const __m256d t = _mm256_blend_pd(_mm256_add_pd(k, p), _mm256_sub_pd(k, p), kSubtractP);
  return _mm256_blend_pd(_mm256_add_pd(t, r), _mm256_sub_pd(t, r), kSubtractQ);
}

[[gnu::target("avx2"), gnu::always_inline]] inline void StoreQuatRowQuads(float* pRow, __m256d row, double scale) {
  const __m256d scaled = _mm256_mul_pd(_mm256_set1_pd(scale), row);
  _mm_storeu_ps(pRow, _mm256_cvtpd_ps(_mm256_blend_pd(scaled, _mm256_setzero_pd(), 0x8)));
}

[[gnu::target("avx2")]] S_MATRIX44* StoreQuatAffineQuads(S_MATRIX44* pOut, const S_QUATERNION* pQ,
                                                          const double scale[3], double tx, double ty, double tz) {
  const __m256d q = _mm256_cvtps_pd(_mm_loadu_ps(&pQ->x));
  const __m256d q2 = _mm256_add_pd(q, q);
  const __m256d row0 = QuatRowQuads<QuatLanes(1, 0, 0), QuatLanes(1, 1, 2), QuatLanes(2, 3, 3), QuatLanes(2, 2, 1),
                                    0x1, 0x5>(q, q2, _mm256_setr_pd(1.0, -0.0, -0.0, 0.0));
  const __m256d row1 = QuatRowQuads<QuatLanes(0, 2, 1), QuatLanes(1, 2, 2), QuatLanes(3, 0, 3), QuatLanes(2, 0, 0),
                                    0x2, 0x3>(q, q2, _mm256_setr_pd(-0.0, 1.0, -0.0, 0.0));
  const __m256d row2 = QuatRowQuads<QuatLanes(0, 1, 0), QuatLanes(2, 2, 0), QuatLanes(3, 3, 1), QuatLanes(1, 0, 1),
                                    0x4, 0x6>(q, q2, _mm256_setr_pd(-0.0, -0.0, 1.0, 0.0));
  StoreQuatRowQuads(pOut->m, row0, scale[0]);
  StoreQuatRowQuads(pOut->m + 4, row1, scale[1]);
  StoreQuatRowQuads(pOut->m + 8, row2, scale[2]);
  pOut->m[12] = static_cast<float>(tx);
  pOut->m[13] = static_cast<float>(ty);
  pOut->m[14] = static_cast<float>(tz);
  pOut->m[15] = 1.0f;
  return pOut;
}

bool DetectMatrixQuads() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

std::atomic<bool> g_bMatrixQuads{DetectMatrixQuads()};

// The quaternion builders' common part, through the wide form where it is in use. The
// translation comes as values: an array of it, written as doubles and read back in
// pairs, would stall the wide form.
S_MATRIX44* StoreQuatAffine(S_MATRIX44* pOut, const S_QUATERNION* pQ, const double scale[3], double tx, double ty,
                            double tz) {
  if (g_bMatrixQuads.load(std::memory_order_relaxed)) return StoreQuatAffineQuads(pOut, pQ, scale, tx, ty, tz);
  double r[9];
  QuaternionRotation(r, pQ->x, pQ->y, pQ->z, pQ->w);
  const double translation[3] = {tx, ty, tz};
  return StoreAffine(pOut, r, scale, translation);
}

}  // namespace

bool Matrix44HasQuads() { return DetectMatrixQuads(); }

void Matrix44UseQuads(bool bUse) { g_bMatrixQuads.store(bUse && Matrix44HasQuads(), std::memory_order_relaxed); }

S_MATRIX44* Matrix44Multiply(S_MATRIX44* pOut, const S_MATRIX44* pA, const S_MATRIX44* pB) {
  return g_bMatrixQuads.load(std::memory_order_relaxed) ? MultiplyQuads(pOut, pA, pB) : MultiplyPairs(pOut, pA, pB);
}

S_MATRIX44* Matrix44MultiplyAffine(S_MATRIX44* pOut, const S_MATRIX44* pA, const S_MATRIX44* pB) {
  // Only the 3x3 parts are read, each float widened where it is used (as Load would
  // widen it), so nothing goes through a copy on the stack.
  const float* a = pA->m;
  const float* b = pB->m;
  double r[9];
  for (int row = 0; row < 3; ++row) {
    const double b0 = b[row * 4];
    const double b1 = b[row * 4 + 1];
    const double b2 = b[row * 4 + 2];
    for (int c = 0; c < 3; ++c) r[row * 3 + c] = b0 * double(a[c]) + b1 * double(a[4 + c]) + b2 * double(a[8 + c]);
  }
  return StoreAffine(pOut, r, kUnitScale, kNoTranslation);
}

S_MATRIX44* Matrix44Inverse(S_MATRIX44* pOut, const S_MATRIX44* pM) {
  Matrix a;
  Load(a, pM);
  // 2x2 sub-determinants of the upper (rows 0, 1) and lower (rows 2, 3) halves.
  const double s0 = a[0] * a[5] - a[1] * a[4];
  const double s1 = a[0] * a[6] - a[2] * a[4];
  const double s2 = a[0] * a[7] - a[3] * a[4];
  const double s3 = a[1] * a[6] - a[2] * a[5];
  const double s4 = a[1] * a[7] - a[3] * a[5];
  const double s5 = a[2] * a[7] - a[3] * a[6];
  const double c0 = a[8] * a[13] - a[9] * a[12];
  const double c1 = a[8] * a[14] - a[10] * a[12];
  const double c2 = a[8] * a[15] - a[11] * a[12];
  const double c3 = a[9] * a[14] - a[10] * a[13];
  const double c4 = a[9] * a[15] - a[11] * a[13];
  const double c5 = a[10] * a[15] - a[11] * a[14];

  Matrix adj;
  adj[0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
  adj[1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
  adj[2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
  adj[3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;
  adj[4] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
  adj[5] = a[0] * c5 - a[2] * c2 + a[3] * c1;
  adj[6] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
  adj[7] = a[8] * s5 - a[10] * s2 + a[11] * s1;
  adj[8] = a[4] * c4 - a[5] * c2 + a[7] * c0;
  adj[9] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
  adj[10] = a[12] * s4 - a[13] * s2 + a[15] * s0;
  adj[11] = -a[8] * s4 + a[9] * s2 - a[11] * s0;
  adj[12] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
  adj[13] = a[0] * c3 - a[1] * c1 + a[2] * c0;
  adj[14] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
  adj[15] = a[8] * s3 - a[9] * s1 + a[10] * s0;

  // The first column against its cofactors (the first row of the adjugate).
  const double det = a[0] * adj[0] + a[4] * adj[1] + a[8] * adj[2] + a[12] * adj[3];
  const double r = Reciprocal(det);
  for (double& e : adj) e *= r;
  Store(pOut, adj);
  return pOut;
}

S_MATRIX44* Matrix44InverseAffine(S_MATRIX44* pOut, const S_MATRIX44* pM) {
  Matrix a;
  Load(a, pM);
  double inv[9];
  if (!Inverse3x3(inv, a, [](double d) { return d >= -kSingularLimit && d < kSingularLimit; })) {
    return pOut;
  }
  double translation[3];
  for (int c = 0; c < 3; ++c) {
    translation[c] = -(a[12] * inv[c] + a[13] * inv[3 + c] + a[14] * inv[6 + c]);
  }
  return StoreAffine(pOut, inv, kUnitScale, translation);
}

S_MATRIX44* Matrix33Inverse(S_MATRIX44* pOut, const S_MATRIX44* pM) {
  Matrix a;
  Load(a, pM);
  double inv[9];
  if (!Inverse3x3(inv, a, [](double d) { return d > -kSingularLimit && d < kSingularLimit; })) {
    return pOut;
  }
  return StoreAffine(pOut, inv, kUnitScale, kNoTranslation);
}

S_MATRIX44* Matrix44InverseRigid(S_MATRIX44* pOut, const S_MATRIX44* pM) {
  Matrix a;
  Load(a, pM);
  double r[9];
  double translation[3];
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) r[row * 3 + c] = a[c * 4 + row];
  }
  // -t * R^T: the translation against each row of the rotation.
  for (int c = 0; c < 3; ++c) {
    translation[c] = -(a[12] * a[c * 4] + a[13] * a[c * 4 + 1] + a[14] * a[c * 4 + 2]);
  }
  return StoreAffine(pOut, r, kUnitScale, translation);
}

S_MATRIX44* Matrix44Transpose(S_MATRIX44* pOut, const S_MATRIX44* pM) {
  const S_MATRIX44 m = *pM;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) pOut->m[r * 4 + c] = m.m[c * 4 + r];
  }
  return pOut;
}

S_MATRIX44* Matrix44TransposeRotation(S_MATRIX44* pOut, const S_MATRIX44* pM) {
  double r[9];
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) r[row * 3 + c] = pM->m[c * 4 + row];
  }
  return StoreAffine(pOut, r, kUnitScale, kNoTranslation);
}

bool Matrix44Equal(const S_MATRIX44* pA, const S_MATRIX44* pB) {
  for (int i = 0; i < 16; ++i) {
    if (!(pA->m[i] == pB->m[i])) return false;
  }
  return true;
}

S_MATRIX44* Matrix44Translate(S_MATRIX44* pOut, const S_MATRIX44* pM, const S_VECTOR4* pV) {
  Matrix m;
  Load(m, pM);
  const double v[3] = {pV->x, pV->y, pV->z};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) m[r * 4 + c] += v[c] * m[r * 4 + 3];
  }
  Store(pOut, m);
  return pOut;
}

S_MATRIX44* Matrix44SetTranslation(S_MATRIX44* pOut, const S_VECTOR4* pV) {
  const double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double translation[3] = {pV->x, pV->y, pV->z};
  return StoreAffine(pOut, r, kUnitScale, translation);
}

S_MATRIX44* Matrix44ScaleColumns(S_MATRIX44* pOut, const S_MATRIX44* pM, const S_VECTOR4* pS) {
  // Element by element (each depends on itself alone, so pOut may be pM); column 3 is
  // copied, as its round trip through double is exact.
  const double s[3] = {pS->x, pS->y, pS->z};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) pOut->m[r * 4 + c] = static_cast<float>(double(pM->m[r * 4 + c]) * s[c]);
    pOut->m[r * 4 + 3] = pM->m[r * 4 + 3];
  }
  return pOut;
}

S_MATRIX44* Matrix44RotateX(S_MATRIX44* pOut, const S_MATRIX44* pM, float fAngle) {
  float s, c;
  SinCos(fAngle, &s, &c);
  const double r[9] = {1, 0, 0, 0, c, s, 0, -double(s), c};
  Matrix m, out;
  Load(m, pM);
  PostMultiply3x3(out, m, r);
  Store(pOut, out);
  return pOut;
}

S_MATRIX44* Matrix44RotateY(S_MATRIX44* pOut, const S_MATRIX44* pM, float fAngle) {
  float s, c;
  SinCos(fAngle, &s, &c);
  const double r[9] = {c, 0, -double(s), 0, 1, 0, s, 0, c};
  Matrix m, out;
  Load(m, pM);
  PostMultiply3x3(out, m, r);
  Store(pOut, out);
  return pOut;
}

S_MATRIX44* Matrix44RotateZ(S_MATRIX44* pOut, const S_MATRIX44* pM, float fAngle) {
  float s, c;
  SinCos(fAngle, &s, &c);
  const double r[9] = {c, s, 0, -double(s), c, 0, 0, 0, 1};
  Matrix m, out;
  Load(m, pM);
  PostMultiply3x3(out, m, r);
  Store(pOut, out);
  return pOut;
}

S_MATRIX44* Matrix44RotateXY(S_MATRIX44* pOut, const S_MATRIX44* pM, float fAngleX,
                             float fAngleY) {
  const S_VECTOR4 angles = {fAngleX, fAngleY, 0.0f, 0.0f};
  double r[9];
  EulerRotation(r, &angles);
  Matrix m, out;
  Load(m, pM);
  PostMultiply3x3(out, m, r);
  Store(pOut, out);
  return pOut;
}

S_MATRIX44* Matrix44PreRotateX(S_MATRIX44* pM, float fAngle) { return PreRotateRows(pM, 1, 2, fAngle); }

S_MATRIX44* Matrix44PreRotateY(S_MATRIX44* pM, float fAngle) { return PreRotateRows(pM, 2, 0, fAngle); }

S_MATRIX44* Matrix44PreRotateZ(S_MATRIX44* pM, float fAngle) { return PreRotateRows(pM, 0, 1, fAngle); }

S_MATRIX44* Matrix44RotationY(S_MATRIX44* pOut, float fAngle) {
  float s, c;
  SinCos(fAngle, &s, &c);
  const double r[9] = {c, 0, -double(s), 0, 1, 0, s, 0, c};
  return StoreAffine(pOut, r, kUnitScale, kNoTranslation);
}

S_MATRIX44* MatrixFromAxisAngle(S_MATRIX44* pOut, const S_VECTOR4* pAxis, float fSine,
                                float fCosine) {
  double r[9];
  AxisRotation(r, pAxis, fSine, fCosine);
  return StoreAffine(pOut, r, kUnitScale, kNoTranslation);
}

S_MATRIX44* Matrix44RotationAxis(S_MATRIX44* pOut, const S_VECTOR4* pAxis, float fAngle) {
  float s, c;
  SinCos(fAngle, &s, &c);
  return MatrixFromAxisAngle(pOut, pAxis, s, c);
}

S_MATRIX44* MatrixRotateAxis(S_MATRIX44* pM, const S_VECTOR4* pAxis, float fAngle) {
  float s, c;
  SinCos(fAngle * 0.5f, &s, &c);
  double r[9];
  QuaternionRotation(r, -double(pAxis->x) * s, -double(pAxis->y) * s, -double(pAxis->z) * s, c);
  Matrix m;
  Load(m, pM);
  PreMultiply3x3(m, r);
  Store(pM, m);
  return pM;
}

S_MATRIX44* Matrix44FromEulerXYZ(S_MATRIX44* pOut, const S_VECTOR4* pAngles) {
  double r[9];
  EulerRotation(r, pAngles);
  return StoreAffine(pOut, r, kUnitScale, kNoTranslation);
}

S_MATRIX44* ComposeRotateTranslate(S_MATRIX44* pOut, const S_VECTOR4* pAngles,
                                   const S_VECTOR4* pPosition) {
  double r[9];
  EulerRotation(r, pAngles);
  const double translation[3] = {pPosition->x, pPosition->y, pPosition->z};
  return StoreAffine(pOut, r, kUnitScale, translation);
}

S_MATRIX44* ComposeScaleRotateTranslate(S_MATRIX44* pOut, const S_VECTOR4* pScale,
                                        const S_VECTOR4* pAngles, const S_VECTOR4* pPosition) {
  double r[9];
  EulerRotation(r, pAngles);
  const double scale[3] = {pScale->x, pScale->y, pScale->z};
  const double translation[3] = {pPosition->x, pPosition->y, pPosition->z};
  return StoreAffine(pOut, r, scale, translation);
}

S_MATRIX44* QuatToMatrix(S_MATRIX44* pOut, const S_QUATERNION* pQ) {
  return StoreQuatAffine(pOut, pQ, kUnitScale, 0.0, 0.0, 0.0);
}

S_MATRIX44* Matrix44FromQuatPosition(S_MATRIX44* pOut, const S_QUATERNION* pQ,
                                     const S_VECTOR4* pPosition) {
  return StoreQuatAffine(pOut, pQ, kUnitScale, pPosition->x, pPosition->y, pPosition->z);
}

S_MATRIX44* Matrix44FromQuatScalePosition(S_MATRIX44* pOut, const S_VECTOR4* pScale,
                                          const S_QUATERNION* pQ, const S_VECTOR4* pPosition) {
  const double scale[3] = {pScale->x, pScale->y, pScale->z};
  return StoreQuatAffine(pOut, pQ, scale, pPosition->x, pPosition->y, pPosition->z);
}

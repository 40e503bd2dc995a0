/*
 * Picks random points in regions of eleven kinds, measures the regions and tests points against
 * them, all from floats stored in the shape's record. Prepare must run after the inputs are set or
 * changed, since the other operations read the cosines, tangents and power differences it writes
 * behind the inputs. The table's rows are templates that fix the kind and forward to shared
 * switches on it. Points are drawn in shape space under the effect lock and then carried to owner
 * space by the record's matrix, while the containment test expects its point in shape space
 * already.
 */
#include "engine/effect/element/effect_shape.h"

#include <cmath>
#include <utility>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/math/effect_lock.h"
#include "engine/effect/math/effect_random.h"
#include "engine/system/debug_print.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

namespace shape_impl {

constexpr float kShapePi = 3.1415927f;
constexpr float kShapeHalfPi = 1.5707964f;
// Slightly below 2 pi, so a full turn that lost a little to float rounding still counts as one.
constexpr float kShapeFullTurn = 6.2831736f;   // a sector this wide is a full turn
constexpr float kShapeFullPolar = 1.9999881f;  // a cosine range this wide is the whole sphere
constexpr float kShapeRandScale = 1.0f / 32767.0f;

struct S_SHAPE_KIND_INFO {
  uint32_t dwDimension;
  uint32_t dwFloats;
  uint32_t dwInputs;
  uint16_t wSizeMask;   // inputs that are sizes: negative or not finite is degenerate
  uint16_t wAngleMask;  // inputs that are angles: not finite is degenerate
};
// Indexed by kind; bit i of a mask stands for input i. In kind 2 the size mask 0b10011 marks R0,
// R1 and h, and the angle mask 0b01100 marks phi0 and phi1.
constexpr S_SHAPE_KIND_INFO kShapeKinds[kEffectShapeKindCount] = {
    {3, 11, 6, 0b000011, 0b111100},
    {3, 3, 3, 0b111, 0},
    {3, 8, 5, 0b10011, 0b01100},
    {2, 7, 5, 0b00001, 0b11110},
    {2, 7, 4, 0b0011, 0b1100},
    {2, 2, 2, 0b11, 0},
    {2, 4, 4, 0b1001, 0b0110},
    {2, 7, 5, 0b00011, 0b11100},
    {1, 3, 3, 0b001, 0b110},
    {1, 1, 1, 0b1, 0},
    {0, 0, 0, 0, 0},
};

inline float P(const uint8_t* pShape, uint32_t i) { return EffectLoadFloat(pShape, kEffectShapeFloatsAt + 4 * i); }
inline void SetP(uint8_t* pShape, uint32_t i, float f) { EffectStoreFloat(pShape, kEffectShapeFloatsAt + 4 * i, f); }
inline float M(const uint8_t* pShape, uint32_t i) { return EffectLoadFloat(pShape, kEffectShapeMatrixAt + 4 * i); }

bool IsDegenerate(uint32_t dwKind, const uint8_t* pShape) {
  const S_SHAPE_KIND_INFO& info = kShapeKinds[dwKind];
  for (uint32_t i = 0; i < info.dwInputs; ++i) {
    const float f = P(pShape, i);
    if ((info.wSizeMask >> i) & 1u) {
      // The negated comparison rejects NaN along with negative sizes, and isfinite rejects
      // infinity.
      if (!(f >= 0.0f) || !std::isfinite(f)) return true;
    } else if ((info.wAngleMask >> i) & 1u) {
      if (!std::isfinite(f)) return true;
    }
  }
  // Sampling a shell divides by R1, so a zero outer radius must be turned away here.
  return dwKind == 0 && !(P(pShape, 1) > 0.0f);
}

// The volume scale of the matrix's upper 3 x 3 part. The absolute value keeps a mirrored shape's
// volume positive, and doubles reduce the loss when the products nearly cancel.
float AbsDet3(const uint8_t* s) {
  const double a = M(s, 0), b = M(s, 1), c = M(s, 2), d = M(s, 4), e = M(s, 5), f = M(s, 6), g = M(s, 8), h = M(s, 9),
               i = M(s, 10);
  return static_cast<float>(std::fabs(a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)));
}

float RowLength(const uint8_t* s, uint32_t dwRow) {
  const float x = M(s, 4 * dwRow), y = M(s, 4 * dwRow + 1), z = M(s, 4 * dwRow + 2);
  return std::sqrt(x * x + y * y + z * z);
}

// tan from the program's own sine and cosine; a zero cosine gives the largest float.
float ShapeTan(float fAngle) {
  float s, c;
  SinCos(fAngle, &s, &c);
  if (c == 0.0f) return std::copysign(3.4028235e38f, s);
  return s / c;
}

// The translation row, unchanged.
void WriteCentre(const uint8_t* s, float* pOut) {
  for (uint32_t i = 0; i < 4; ++i) pOut[i] = M(s, 12 + i);
}

float Draw() { return static_cast<float>(RandInt()) * kShapeRandScale; }

// Brings a bound into [-pi, pi] by whole turns, so that it names the same direction
// (by half turns, a bound in (pi, 3 pi / 2) would test the half-plane of the opposite
// side). Huge bounds lose their precision but end.
float ReduceBound(float f) {
  constexpr float kTurn = 2.0f * kShapePi;
  // A bound of 3.5 becomes 3.5 - 6.283 = -2.783, the same direction.
  if (f < -kShapePi) f += std::ceil((-kShapePi - f) / kTurn) * kTurn;
  if (f > kShapePi) f -= std::ceil((f - kShapePi) / kTurn) * kTurn;
  // Rounding in the quotient can leave the result just outside. The passes are capped because
  // taking a turn from a huge float may not change it, and an open loop would then never end.
  for (int i = 0; i < 2 && f < -kShapePi; ++i) f += kTurn;
  for (int i = 0; i < 2 && f > kShapePi; ++i) f -= kTurn;
  return f;
}

// Tests the direction of (x, z) against a sector without an arc tangent. Each bound gives a
// half-plane; dividing by the bound's cosine to use its tangent turns the comparison round where
// that cosine is negative, hence the two forms below.
bool AzimuthTest(float x, float z, float fPhi0, float fPhi1, float fTan0, float fTan1) {
  const float fWidth = fPhi1 - fPhi0;
  if (fWidth >= kShapeFullTurn) return true;
  const float f0 = ReduceBound(fPhi0);
  const float f1 = ReduceBound(fPhi1);
  const bool bH0 = std::fabs(f0) < kShapeHalfPi ? fTan0 * z <= x : x <= fTan0 * z;
  const bool bH1 = std::fabs(f1) < kShapeHalfPi ? x <= fTan1 * z : fTan1 * z <= x;
  // A sector narrower than half a turn is where both half-planes meet, a wider one is their union.
  // From -3 pi / 4 to 3 pi / 4, the point x = 1, z = 0 fails the first bound but passes the
  // second, and is inside.
  return fWidth < kShapePi ? (bH0 && bH1) : (bH0 || bH1);
}

// One point of the shape in shape space (w = 1); the draws under the caller's lock.
void SampleLocal(uint32_t dwKind, const uint8_t* s, float* v) {
  v[0] = v[1] = v[2] = 0.0f;
  v[3] = 1.0f;
  float fSin = 0.0f, fCos = 1.0f;
  auto azimuth = [&](uint32_t i0) {
    const float fPhi = P(s, i0) + Draw() * (P(s, i0 + 1) - P(s, i0));
    SinCos(fPhi, &fSin, &fCos);
  };
  // A uniform cosine, not a uniform angle, spreads points evenly over a sphere's area. The fmax
  // keeps a cosine rounded past 1 from giving the root of a negative number.
  auto polar = [&](float fCos1, float fCos0, float* pfC, float* pfS) {
    *pfC = fCos1 + Draw() * (fCos0 - fCos1);
    *pfS = std::sqrt(std::fmax(0.0f, 1.0f - *pfC * *pfC));
  };
  // Even over the area: for R0 = 1 and R1 = 3 the squares differ by 8, and a draw of 0.5 gives
  // sqrt(5), the radius that halves the ring.
  auto annulus = [&](float fR0, float fSquares) { return std::sqrt(std::fmax(0.0f, fR0 * fR0 + Draw() * fSquares)); };
  switch (dwKind) {
    case 0: {
      azimuth(2);
      float c, sn;
      polar(P(s, 7), P(s, 8), &c, &sn);
      const float fRatio = P(s, 0) / P(s, 1);
      // Even over the volume, because the cube of the radius is what is drawn uniformly: R0 = 1,
      // R1 = 2 and a draw of 0.5 give q = 0.125 and r = 2 x cbrt(0.5625) = 1.65.
      const float q = fRatio * fRatio * fRatio;
      const float r = P(s, 1) * EffectCubeRoot(q + Draw() * (1.0f - q));
      v[0] = r * sn * fSin, v[1] = r * c, v[2] = r * sn * fCos;
      break;
    }
    case 1:
      v[0] = (Draw() - 0.5f) * P(s, 0);
      v[1] = (Draw() - 0.5f) * P(s, 1);
      v[2] = (Draw() - 0.5f) * P(s, 2);
      break;
    case 2: {
      azimuth(2);
      v[1] = (Draw() - 0.5f) * P(s, 4);
      const float rho = annulus(P(s, 0), P(s, 5));
      v[0] = rho * fSin, v[2] = rho * fCos;
      break;
    }
    case 3: {
      azimuth(1);
      float c, sn;
      polar(P(s, 5), P(s, 6), &c, &sn);
      const float r = P(s, 0);
      v[0] = r * sn * fSin, v[1] = r * c, v[2] = r * sn * fCos;
      break;
    }
    case 4: {
      azimuth(2);
      const float rho = annulus(P(s, 0), P(s, 4));
      v[0] = rho * fSin, v[2] = rho * fCos;
      break;
    }
    case 5:
      v[0] = (Draw() - 0.5f) * P(s, 0);
      v[2] = (Draw() - 0.5f) * P(s, 1);
      break;
    case 6:
      azimuth(1);
      v[1] = (Draw() - 0.5f) * P(s, 3);
      v[0] = P(s, 0) * fSin, v[2] = P(s, 0) * fCos;
      break;
    case 7: {
      azimuth(2);
      // Here rho runs along the cone's slant, and alpha splits it into height and distance from
      // the axis.
      const float rho = annulus(P(s, 0), P(s, 5));
      float fSinA, fCosA;
      SinCos(P(s, 4), &fSinA, &fCosA);
      v[0] = rho * fSinA * fSin, v[1] = rho * fCosA, v[2] = rho * fSinA * fCos;
      break;
    }
    case 8:
      azimuth(1);
      v[0] = P(s, 0) * fSin, v[2] = P(s, 0) * fCos;
      break;
    case 9:
      v[1] = (Draw() - 0.5f) * P(s, 0);
      break;
    default:
      break;
  }
}

void SampleKind(uint32_t dwKind, const uint8_t* s, float* pOut) {
  if (dwKind == kEffectShapePoint || IsDegenerate(dwKind, s)) {
    WriteCentre(s, pOut);
    return;
  }
  S_VECTOR4 v;
  {
    // Only the draws need the lock, so the transform runs after its release.
    CEffectLockScope lock;
    SampleLocal(dwKind, s, &v.x);
  }
  S_MATRIX44 m;
  std::memcpy(m.m, s + kEffectShapeMatrixAt, sizeof m.m);
  S_VECTOR4 out;
  Vec4Transform(&out, &m, &v);
  pOut[0] = out.x, pOut[1] = out.y, pOut[2] = out.z, pOut[3] = out.w;
}

// Kinds 0 to 2 scale by the determinant and kinds 4, 5 and 9 by row lengths; kinds 3, 6, 7 and 8
// measure in shape space, without the matrix. A point measures 1.
float MeasureKind(uint32_t dwKind, const uint8_t* s) {
  switch (dwKind) {
    case 0:
      // For a full unit ball with an identity matrix this is 1 x 1 x 2 x 2 pi / 3 = 4.19.
      return AbsDet3(s) * P(s, 6) * (P(s, 8) - P(s, 7)) * (P(s, 3) - P(s, 2)) / 3.0f;
    case 1:
      return AbsDet3(s) * P(s, 0) * P(s, 1) * P(s, 2);
    case 2:
      return AbsDet3(s) * P(s, 4) * P(s, 5) * (P(s, 3) - P(s, 2)) * 0.5f;
    case 3:
      return P(s, 0) * P(s, 0) * std::fabs((P(s, 6) - P(s, 5)) * (P(s, 2) - P(s, 1)));
    case 4:
      // A row is the image of one shape axis, so its length is the scale along that axis. The
      // product is the area scale of the x-z plane while the two rows are perpendicular.
      return RowLength(s, 0) * RowLength(s, 2) * P(s, 4) * (P(s, 3) - P(s, 2)) * 0.5f;
    case 5:
      return RowLength(s, 0) * RowLength(s, 2) * P(s, 0) * P(s, 1);
    case 6:
      return std::fabs((P(s, 2) - P(s, 1)) * P(s, 3) * P(s, 0));
    case 7: {
      float fSinA, fCosA;
      SinCos(P(s, 4), &fSinA, &fCosA);
      return std::fabs(fSinA * P(s, 5) * (P(s, 3) - P(s, 2)) * 0.5f);
    }
    case 8:
      return std::fabs((P(s, 2) - P(s, 1)) * P(s, 0));
    case 9:
      return RowLength(s, 1) * P(s, 0);
    default:
      return 1.0f;
  }
}

// Expects a prepared shape that is not degenerate. Kinds 0, 2 and 4 include their boundary, kinds
// 1, 5 and 9 exclude it. Kinds 4 and 5 ignore y, kind 9 ignores x and z, and the kinds without a
// case contain nothing.
bool ContainsKind(uint32_t dwKind, const uint8_t* s, const float* p) {
  const float x = p[0], y = p[1], z = p[2];
  switch (dwKind) {
    case 0: {
      const float r2 = x * x + y * y + z * z;
      const float fR0 = P(s, 0), fR1 = P(s, 1);
      if (!(fR0 * fR0 <= r2 && r2 <= fR1 * fR1)) return false;
      if (P(s, 8) - P(s, 7) < kShapeFullPolar) {
        const float r = std::sqrt(r2);
        // Multiplying the cosines by r, rather than dividing y by it, avoids a division by 0 at
        // the centre.
        if (!(P(s, 7) * r <= y && y <= P(s, 8) * r)) return false;
      }
      // Slot 10 holds the tangent of phi0 and slot 9 that of phi1, so they are passed in reverse
      // slot order.
      return AzimuthTest(x, z, P(s, 2), P(s, 3), P(s, 10), P(s, 9));
    }
    case 1:
      return std::fabs(x) < P(s, 0) * 0.5f && std::fabs(y) < P(s, 1) * 0.5f && std::fabs(z) < P(s, 2) * 0.5f;
    case 2: {
      const float h = P(s, 4) * 0.5f;
      if (!(-h <= y && y <= h)) return false;
      const float rho2 = x * x + z * z;
      if (!(P(s, 0) * P(s, 0) <= rho2 && rho2 <= P(s, 1) * P(s, 1))) return false;
      return AzimuthTest(x, z, P(s, 2), P(s, 3), P(s, 7), P(s, 6));
    }
    case 4: {
      const float rho2 = x * x + z * z;
      if (!(P(s, 0) * P(s, 0) <= rho2 && rho2 <= P(s, 1) * P(s, 1))) return false;
      return AzimuthTest(x, z, P(s, 2), P(s, 3), P(s, 6), P(s, 5));
    }
    case 5:
      return std::fabs(x) < P(s, 0) * 0.5f && std::fabs(z) < P(s, 1) * 0.5f;
    case 9:
      return std::fabs(y) < P(s, 0) * 0.5f;
    default:
      return false;
  }
}

// Writes only slots behind the kind's inputs, so running it again on the same inputs gives the
// same values.
void PrepareKind(uint32_t dwKind, uint8_t* s) {
  const float fR0 = P(s, 0), fR1 = P(s, 1);
  switch (dwKind) {
    case 0:
      SetP(s, 6, fR1 * fR1 * fR1 - fR0 * fR0 * fR0);
      // The cosine falls as theta grows from 0 to pi, so slot 7 (from theta1) is the low end of
      // the range and slot 8 (from theta0) the high end.
      SetP(s, 7, Cosf(P(s, 5)));
      SetP(s, 8, Cosf(P(s, 4)));
      SetP(s, 9, ShapeTan(P(s, 3)));
      SetP(s, 10, ShapeTan(P(s, 2)));
      break;
    case 2:
      SetP(s, 5, fR1 * fR1 - fR0 * fR0);
      SetP(s, 6, ShapeTan(P(s, 3)));
      SetP(s, 7, ShapeTan(P(s, 2)));
      break;
    case 3:
      SetP(s, 5, Cosf(P(s, 4)));
      SetP(s, 6, Cosf(P(s, 3)));
      break;
    case 4:
      SetP(s, 4, fR1 * fR1 - fR0 * fR0);
      SetP(s, 5, ShapeTan(P(s, 3)));
      SetP(s, 6, ShapeTan(P(s, 2)));
      break;
    case 7:
      SetP(s, 5, fR1 * fR1 - fR0 * fR0);
      SetP(s, 6, Cosf(P(s, 4)));
      break;
    default:
      break;
  }
}

template <uint32_t K>
uint32_t ShapeDimension(const uint8_t*) {
  return kShapeKinds[K].dwDimension;
}
template <uint32_t K>
float ShapeMeasure(const uint8_t* s) {
  return MeasureKind(K, s);
}
template <uint32_t K>
void ShapeSample(const uint8_t* s, float* pOut) {
  SampleKind(K, s, pOut);
}
template <uint32_t K>
void ShapeSampleMany(const uint8_t* s, uint32_t dwCount, float* pOut) {
  // The lock is taken anew for each point, so draws made elsewhere may fall between two points of
  // one batch.
  for (uint32_t i = 0; i < dwCount; ++i) SampleKind(K, s, pOut + 4 * i);
}
template <uint32_t K>
bool ShapeContains(const uint8_t* s, const float* p) {
  return !IsDegenerate(K, s) && ContainsKind(K, s, p);
}
template <uint32_t K>
void ShapePrepare(uint8_t* s) {
  PrepareKind(K, s);
}
template <uint32_t K>
uint32_t ShapeFloatCount() {
  return kShapeKinds[K].dwFloats;
}
template <uint32_t K>
uint32_t ShapeInputCount() {
  return kShapeKinds[K].dwInputs;
}

template <uint32_t K>
constexpr S_EFFECT_SHAPE_OPS ShapeRow() {
  return {&ShapeDimension<K>, &ShapeMeasure<K>, &ShapeSample<K>,     &ShapeSampleMany<K>,
          &ShapeContains<K>,  &ShapePrepare<K>, &ShapeFloatCount<K>, &ShapeInputCount<K>};
}

}  // namespace shape_impl

// Row order must match the kind numbers, because the table is indexed by kind.
const S_EFFECT_SHAPE_OPS EffectShapeTable[kEffectShapeKindCount] = {
    shape_impl::ShapeRow<0>(), shape_impl::ShapeRow<1>(), shape_impl::ShapeRow<2>(),  shape_impl::ShapeRow<3>(),
    shape_impl::ShapeRow<4>(), shape_impl::ShapeRow<5>(), shape_impl::ShapeRow<6>(),  shape_impl::ShapeRow<7>(),
    shape_impl::ShapeRow<8>(), shape_impl::ShapeRow<9>(), shape_impl::ShapeRow<10>(),
};

void BindShape(uint8_t* pShape) {
  const uint32_t dwKind = EffectLoadU32(pShape, kEffectElementKindAt);
  EffectStoreU32(pShape, kEffectElementTableAt, dwKind < kEffectShapeKindCount ? dwKind + 1 : 0);
}

const S_EFFECT_SHAPE_OPS& EffectShapeOps(uint8_t* pShape) {
  // The table word always answers to the kind: a word that does not (unbound, or
  // written over) is bound again, so the operations never read past the kind's floats.
  const uint32_t dwKind = EffectLoadU32(pShape, kEffectElementKindAt);
  if (EffectLoadU32(pShape, kEffectElementTableAt) != dwKind + 1) BindShape(pShape);
  // A kind outside the table (never in checked data) behaves as a point.
  return EffectShapeTable[dwKind < kEffectShapeKindCount ? dwKind : kEffectShapePoint];
}

void MakePointShape(uint8_t* pRecord) {
  EffectStoreU32(pRecord, 0, kEffectShapeFloatsAt);
  EffectStoreU32(pRecord, kEffectElementKindAt, kEffectShapePoint);
  EffectStoreU32(pRecord, kEffectElementTableAt, kEffectShapePoint + 1);
}

uint32_t EffectShapeRecordSize(uint32_t dwKind) {
  return dwKind < kEffectShapeKindCount
             ? static_cast<uint32_t>(kEffectShapeFloatsAt) + 4 * shape_impl::kShapeKinds[dwKind].dwFloats
             : 0;
}

bool EffectShapeSampleElement(const void* pElement, size_t nBytes, float* pOut) {
  const auto* pShape = static_cast<const uint8_t*>(pElement);
  if (pShape == nullptr || nBytes < kEffectShapeFloatsAt) return false;
  const uint32_t dwKind = EffectLoadU32(pShape, kEffectElementKindAt);
  // The 80 bytes checked above cover the kind word; the kind then sets the full need, 124 bytes
  // for kind 0. Nothing is derived here, so the record must already be prepared.
  if (dwKind >= kEffectShapeKindCount || nBytes < EffectShapeRecordSize(dwKind)) return false;
  // The row comes from the kind read once, and the record is left as it is: the bytes
  // an expression finds may be any checked data (its own stream included), so a bind
  // here would rewrite words that the load checks relied on.
  EffectShapeTable[dwKind].pSample(pShape, pOut);
  return true;
}

}  // namespace zeb2

// Small vector steps of the collision code: x, y, z arithmetic with products and sums
// taken in double precision and rounded back at each assignment.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/system/math_helpers.h"

namespace coll {

inline float Dot3(const S_VECTOR4& a, const S_VECTOR4& b) {
  return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                            static_cast<double>(a.z) * b.z);
}
inline float DotXZ(const S_VECTOR4& a, const S_VECTOR4& b) {
  return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.z) * b.z);
}
inline float Length3(const S_VECTOR4& v) { return static_cast<float>(std::sqrt(static_cast<double>(Dot3(v, v)))); }
inline float LengthXZ(const S_VECTOR4& v) {
  return static_cast<float>(std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.z) * v.z));
}
// a - b on x, y, z with the given w.
inline S_VECTOR4 Sub3(const S_VECTOR4& a, const S_VECTOR4& b, float w) { return {a.x - b.x, a.y - b.y, a.z - b.z, w}; }
inline S_VECTOR4 Add3(const S_VECTOR4& a, const S_VECTOR4& b, float w) { return {a.x + b.x, a.y + b.y, a.z + b.z, w}; }
// a + b * s on x, y, z with the given w.
inline S_VECTOR4 Mad3(const S_VECTOR4& a, const S_VECTOR4& b, float s, float w) {
  return {static_cast<float>(a.x + static_cast<double>(b.x) * s), static_cast<float>(a.y + static_cast<double>(b.y) * s),
          static_cast<float>(a.z + static_cast<double>(b.z) * s), w};
}
// Unit vector of x, y, z (w kept); zero for a zero (or non-finite) length, never NaN.
inline S_VECTOR4 Unit3(const S_VECTOR4& v) {
  const double l = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                             static_cast<double>(v.z) * v.z);
  if (!(l > 0.0) || !std::isfinite(l)) return {0.0f, 0.0f, 0.0f, v.w};
  return {static_cast<float>(v.x / l), static_cast<float>(v.y / l), static_cast<float>(v.z / l), v.w};
}
inline bool IsZero3(const S_VECTOR4& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// A vector of a checked file image (no alignment is assumed).
inline S_VECTOR4 ReadVec4(const uint8_t* p) {
  S_VECTOR4 v;
  std::memcpy(&v, p, 16);
  return v;
}

// Truncation toward zero of a value that may be huge or not finite: the result stays
// inside +-2^30, NaN giving 0, so no conversion is undefined and no index overflows.
inline int32_t TruncIndex(double d) {
  if (!(d == d)) return 0;
  if (d > 1073741824.0) return 1073741824;
  if (d < -1073741824.0) return -1073741824;
  return static_cast<int32_t>(d);
}

}  // namespace coll

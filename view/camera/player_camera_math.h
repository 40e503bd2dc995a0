// Small vector and angle helpers shared by the player camera's steps. Each guards its
// divisions: a zero length gives a zero vector or false, never a NaN.
#pragma once

#include <cmath>

#include "engine/system/math_helpers.h"
#include "engine/system/math_values.h"
#include "view/core/view_stage_services.h"

namespace camera_math {

using zeb2::kPi;
using zeb2::kTwoPi;
// Lengths below this count as zero for normalising.
constexpr float kTinyLength = 1.0e-4f;

// The angle wrapped into (-π, π]; a non-finite angle gives 0.
inline float WrapAngle(float fAngle) {
  if (!std::isfinite(fAngle)) return 0.0f;
  fAngle = std::remainder(fAngle, kTwoPi);
  if (fAngle <= -kPi) fAngle += kTwoPi;
  if (fAngle > kPi) fAngle -= kTwoPi;
  return fAngle;
}

inline float ClampFloat(float f, float fLow, float fHigh) { return f < fLow ? fLow : (f > fHigh ? fHigh : f); }

inline S_VECTOR4 Sub(const S_VECTOR4& a, const S_VECTOR4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline S_VECTOR4 Add(const S_VECTOR4& a, const S_VECTOR4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline S_VECTOR4 Scale(const S_VECTOR4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline float Length3(const S_VECTOR4& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
inline float Dot3(const S_VECTOR4& a, const S_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline S_VECTOR4 Cross3(const S_VECTOR4& a, const S_VECTOR4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// Distance on the ground plane.
inline float HorizontalDistance(const S_VECTOR4& a, const S_VECTOR4& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}
// Unit vector of the x, y, z parts (w 0); false and a zero vector for a zero length.
inline bool Normalise3(const S_VECTOR4& v, S_VECTOR4* pOut) {
  const float f = Length3(v);
  if (!(f > kTinyLength) || !std::isfinite(f)) {
    *pOut = S_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
    return false;
  }
  *pOut = S_VECTOR4{v.x / f, v.y / f, v.z / f, 0.0f};
  return true;
}
// Unit vector on the ground plane from `from` toward `to`; false for points above each
// other.
inline bool HorizontalDirection(const S_VECTOR4& from, const S_VECTOR4& to, S_VECTOR4* pOut) {
  return Normalise3(S_VECTOR4{to.x - from.x, 0.0f, to.z - from.z, 0.0f}, pOut);
}
inline bool IsFinite(const S_VECTOR4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Unit vector of a x b; false when they are parallel or zero.
inline bool UnitCross(const S_VECTOR4& a, const S_VECTOR4& b, S_VECTOR4* pOut) { return Normalise3(Cross3(a, b), pOut); }

// The stage's camera segment test; without a stage nothing is hit.
inline int32_t CollideCamera(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint, S_VECTOR4* pvNormal) {
  IViewStageServices* pStage = GetViewStageServices();
  return pStage != nullptr ? pStage->CameraCollideStage(vFrom, vTo, pvPoint, pvNormal) : 0;
}

}  // namespace camera_math

#include "actor/core/launch_solvers.h"

#include <cmath>

#include "engine/system/math_values.h"

namespace {
constexpr float kQuarterPi = 0.78539816339744831f;
constexpr float kMaxLaunchSpeed = 200.0f;
// Below this a cosine counts as zero: the elevation is vertical and no horizontal
// distance can be covered.
constexpr float kLaunchNearZero = 1.1920929e-05f;

bool AllFinite(float a, float b, float c, float d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// The elevation of a flight of time fT, or NaN when there is none (no flight time, a
// speed and time too small to cover any distance, or an arcsine argument outside
// [-1, 1]).
float ElevationFor(float fT, float fSpeed, float fGravity, float fHeight) {
  const float fReach = fSpeed * fT;
  if (!(fT > 0.0f) || !(fReach > 0.0f)) return std::nanf("");
  const float fS = (0.5f * fGravity * fT * fT + fHeight) / fReach;
  if (!(fS >= -1.0f && fS <= 1.0f)) return std::nanf("");
  return std::asin(fS);
}
}  // namespace

bool SolveLaunchPitch(float fSpeed, float fGravity, float fDistance, float fHeight, float* pfPitch) {
  *pfPitch = -zeb2::kHalfPi;
  // Without a positive gravity and speed there is no arc; neither is there for inputs
  // that are not numbers.
  if (!AllFinite(fSpeed, fGravity, fDistance, fHeight) || !(fGravity > 0.0f) || !(fSpeed > 0.0f)) return false;
  const float fK = fGravity * fHeight - fSpeed * fSpeed;
  const float fG2 = fGravity * fGravity;
  const float fD = fK * fK - (fDistance * fDistance + fHeight * fHeight) * fG2;
  if (!(fD >= 0.0f) || !(fG2 > 0.0f)) return false;
  const float fR = std::sqrt(4.0f * fD);
  const float fT1Sq = (fR - 2.0f * fK) / fG2;
  const float fT2Sq = (-2.0f * fK - fR) / fG2;
  const float fTheta1 = fT1Sq > 0.0f ? ElevationFor(std::sqrt(fT1Sq), fSpeed, fGravity, fHeight) : std::nanf("");
  const float fTheta2 = fT2Sq > 0.0f ? ElevationFor(std::sqrt(fT2Sq), fSpeed, fGravity, fHeight) : std::nanf("");
  float fTheta;
  if (std::isnan(fTheta1) && std::isnan(fTheta2)) {
    return false;
  } else if (std::isnan(fTheta2)) {
    fTheta = fTheta1;
  } else if (std::isnan(fTheta1)) {
    fTheta = fTheta2;
  } else {
    // The flatter arc; the first on a tie.
    fTheta = std::fabs(fTheta2) < std::fabs(fTheta1) ? fTheta2 : fTheta1;
  }
  *pfPitch = -fTheta;
  return true;
}

bool SolveLaunchPitchClamped(float fSpeed, float fGravity, float fDistance, float fHeight, float* pfPitch) {
  float fPitch = 0.0f;
  if (SolveLaunchPitch(fSpeed, fGravity, fDistance, fHeight, &fPitch)) {
    if (std::fabs(fPitch) <= kQuarterPi) {
      *pfPitch = fPitch;
      return true;
    }
    *pfPitch = fPitch > 0.0f ? kQuarterPi : -kQuarterPi;
    return false;
  }
  *pfPitch = -kQuarterPi;
  return false;
}

bool SolveLaunchSpeed(float fPitch, float fGravity, float fDistance, float fHeight, float* pfSpeed) {
  *pfSpeed = kMaxLaunchSpeed;
  if (!AllFinite(fPitch, fGravity, fDistance, fHeight) || !(fGravity > 0.0f)) return false;
  const float fTheta = -fPitch;
  const float fCos = std::cos(fTheta);
  if (std::fabs(fCos) < kLaunchNearZero) return false;
  const float fH = fDistance * std::tan(fTheta) - fHeight;
  if (!(fH > 0.0f)) return false;
  // The flight time; none (a drop too small for the gravity) would need an infinite speed.
  const float fTime = std::sqrt(2.0f * fH / fGravity);
  if (!(fTime > 0.0f)) return false;
  const float fV = (fDistance / fCos) / fTime;
  // A negative speed would fly away from the point.
  if (!(fV >= 0.0f && fV <= kMaxLaunchSpeed)) return false;
  *pfSpeed = fV;
  return true;
}

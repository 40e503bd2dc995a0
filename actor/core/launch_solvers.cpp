#include "actor/core/launch_solvers.h"

#include <cmath>

#include "engine/system/math_values.h"

namespace {
constexpr float kQuarterPi = 0.78539816339744831f;
constexpr float kMaxLaunchSpeed = 200.0f;

// The elevation of a flight of time fT, or NaN when there is none.
float ElevationFor(float fT, float fSpeed, float fGravity, float fHeight) {
  const float fS = (0.5f * fGravity * fT * fT + fHeight) / (fSpeed * fT);
  if (!(fS >= -1.0f && fS <= 1.0f)) return std::nanf("");
  return std::asin(fS);
}
}  // namespace

bool SolveLaunchPitch(float fSpeed, float fGravity, float fDistance, float fHeight, float* pfPitch) {
  const float fK = fGravity * fHeight - fSpeed * fSpeed;
  const float fD = fK * fK - (fDistance * fDistance + fHeight * fHeight) * fGravity * fGravity;
  const float fG2 = fGravity * fGravity;
  if (fD < 0.0f || fG2 <= 0.0f || fSpeed == 0.0f) {
    *pfPitch = -zeb2::kHalfPi;
    return false;
  }
  const float fR = std::sqrt(4.0f * fD);
  const float fT1 = std::sqrt((fR - 2.0f * fK) / fG2);
  const float fT2Sq = (-2.0f * fK - fR) / fG2;
  const float fT2 = fT2Sq > 0.0f ? std::sqrt(fT2Sq) : 0.0f;
  const float fTheta1 = fT1 > 0.0f ? ElevationFor(fT1, fSpeed, fGravity, fHeight) : std::nanf("");
  const float fTheta2 = fT2 > 0.0f ? ElevationFor(fT2, fSpeed, fGravity, fHeight) : std::nanf("");
  float fTheta;
  if (std::isnan(fTheta1) && std::isnan(fTheta2)) {
    *pfPitch = -zeb2::kHalfPi;
    return false;
  } else if (std::isnan(fTheta2)) {
    fTheta = fTheta1;
  } else if (std::isnan(fTheta1)) {
    fTheta = fTheta2;
  } else {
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
  const float fTheta = -fPitch;
  const float fH = fDistance * std::tan(fTheta) - fHeight;
  if (fH > 0.0f && fGravity > 0.0f) {
    const float fCos = std::cos(fTheta);
    const float fV = (fDistance / fCos) / std::sqrt(2.0f * fH / fGravity);
    if (fV <= kMaxLaunchSpeed) {
      *pfSpeed = fV;
      return true;
    }
  }
  *pfSpeed = kMaxLaunchSpeed;
  return false;
}

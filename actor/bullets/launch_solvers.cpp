#include "actor/bullets/launch_solvers.h"

#include <algorithm>
#include <cmath>

#include "actor/core/act_base.h"
#include "actor/bullets/bullet_data.h"
#include "actor/core/pad_command.h"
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

// The aim of a launcher actor at its aim point: the bow (kind 3) at 12 degrees up with
// the speed that reaches, any other on the arc its bullet row allows.
bool CActData::DataComputeAim(CActData* pActor, float* pfPitch, float* pfYaw, float* pfSpeed) {
  const float dx = pActor->m_vAimPoint[0] - pActor->m_vPos[0];
  const float dy = pActor->m_vAimPoint[1] - pActor->m_vPos[1];
  const float dz = pActor->m_vAimPoint[2] - pActor->m_vPos[2];
  float afAngles[4];
  DirectionToAngles(S_VECTOR4{dx, dy, dz, 0.0f}, afAngles);
  const uint32_t dwType = pActor->m_nActKind == 3 ? 1 : pActor->m_bTypeC == 53 ? 9 : 0;
  const S_BULLET_DATA_ROW* pShot = GetBulletData(dwType);
  const uint32_t dwFlags = pShot != nullptr ? pShot->dwFlags : 0;
  const float fRowSpeed = pShot != nullptr ? static_cast<float>(pShot->bySpeed) : 0.0f;
  const bool bArc = (dwFlags & kBulletFlagGravity) != 0;
  const float fGravity = (dwFlags & kBulletFlagHalfGravity) != 0 ? 0.5f : 1.0f;
  const float fDistance = std::sqrt(dx * dx + dz * dz);
  constexpr float kQuarterPi = 0.785398163f;

  float fPitch = std::clamp(afAngles[0], -kQuarterPi, kQuarterPi);
  float fSpeed = fRowSpeed;
  if (pActor->m_nActKind == 3) {
    fPitch = -0.20943952f;  // 12 degrees up
    if (bArc) SolveLaunchSpeed(fPitch, fGravity, fDistance, dy, &fSpeed);
  } else if (bArc) {
    float fSolved = 0.0f;
    float fSolvedSpeed = 0.0f;
    if (SolveLaunchPitchClamped(fRowSpeed, fGravity, fDistance, dy, &fSolved)) {
      fPitch = fSolved;
    } else if (SolveLaunchSpeed(fSolved, fGravity, fDistance, dy, &fSolvedSpeed)) {
      // Out of reach at the row's speed: the limiting pitch at the speed that reaches.
      fPitch = fSolved;
      fSpeed = fSolvedSpeed;
    }
  }
  if (pfPitch != nullptr) *pfPitch = fPitch;
  if (pfYaw != nullptr) *pfYaw = afAngles[1];
  if (pfSpeed != nullptr) *pfSpeed = fSpeed;
  return true;
}

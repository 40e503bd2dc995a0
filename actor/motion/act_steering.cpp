/*
 * Does the vector and yaw arithmetic for bounces off a wall, draws random headings, moves the
 * vertical knock speed and adds up motion lengths. The four reflection functions share
 * ReflectFlatParts, which normalises both inputs and also hands back their dot product for the
 * facing test. The yaw versions convert to or from a direction around that core. The knock
 * functions write the actor's action value 1, so both work on the same stored speed.
 */
#include "actor/motion/act_steering.h"

#include <algorithm>
#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_row_access.h"
#include "app/core/game_random.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/system/yaw_wrap.h"

namespace {
constexpr float kSteerDegenerate = 1.1920928955078125e-05f;
constexpr float kSteerDegreesToRadians = 0.01745329238474369f;
constexpr float kKnockRiseMin = -20.0f;
constexpr float kKnockRiseMax = 64.0f;
constexpr float kKnockRiseCap = 20.0f;

// The actor's vertical knock speed (upward positive).
float& KnockRise(CActData* pActor) { return pActor->m_afActionValue[1]; }

// The normalised horizontal part; false when degenerate.
bool FlatUnitOf(const S_VECTOR4& v, float* pfX, float* pfZ) {
  const float fLength = std::sqrt(v.x * v.x + v.z * v.z);
  // Written as a negated comparison so that a NaN length is refused too. It must come before the
  // divisions, which would otherwise divide by zero.
  if (!(fLength >= kSteerDegenerate)) return false;
  *pfX = v.x / fLength;
  *pfZ = v.z / fLength;
  return true;
}

// The reflection of the normalised parts and their dot product; false when either is
// degenerate.
bool ReflectFlatParts(const S_VECTOR4& vDirection, const S_VECTOR4& vNormal, S_VECTOR4* pvOut, float* pfDot) {
  float vx = 0.0f, vz = 0.0f, nx = 0.0f, nz = 0.0f;
  if (!FlatUnitOf(vDirection, &vx, &vz) || !FlatUnitOf(vNormal, &nx, &nz)) return false;
  // Negative when the direction runs against the normal. Direction (0, 0, 1) on normal (0, 0, -1)
  // gives d = -1 and z = 1 - 2 * -1 * -1 = -1, straight back.
  const float d = vx * nx + vz * nz;
  *pfDot = d;
  *pvOut = {vx - 2.0f * d * nx, 0.0f, vz - 2.0f * d * nz, 0.0f};
  return true;
}

// x goes first because yaw 0 faces +z: x = 1, z = 0 gives a quarter turn.
float FlatYawOf(const S_VECTOR4& v) { return WrapYaw(std::atan2(v.x, v.z)); }
}  // namespace

S_VECTOR4 ReflectFlatDirection(const S_VECTOR4& vDirection, const S_VECTOR4& vNormal) {
  S_VECTOR4 vOut{};
  float d = 0.0f;
  // Through this fallback ReflectYaw answers 0 for a degenerate normal, not the yaw it was given.
  if (!ReflectFlatParts(vDirection, vNormal, &vOut, &d)) return {0.0f, 0.0f, 1.0f, 0.0f};
  return vOut;
}

float ReflectYaw(float fYaw, const S_VECTOR4& vNormal) {
  return FlatYawOf(ReflectFlatDirection({std::sin(fYaw), 0.0f, std::cos(fYaw), 0.0f}, vNormal));
}

bool ReflectFlatDirectionIfFacing(float fThreshold, const S_VECTOR4& vDirection, const S_VECTOR4& vNormal,
                                  S_VECTOR4* pvOut) {
  S_VECTOR4 vReflected{};
  float d = 0.0f;
  // With a threshold of 0.5, d = -0.7 is reflected and d = -0.3 is refused.
  if (!ReflectFlatParts(vDirection, vNormal, &vReflected, &d) || !(d <= -fThreshold)) return false;
  *pvOut = vReflected;
  return true;
}

bool ReflectYawIfFacing(float* pfYaw, float fThreshold, const S_VECTOR4& vDirection, const S_VECTOR4& vNormal) {
  S_VECTOR4 vReflected{};
  if (!ReflectFlatDirectionIfFacing(fThreshold, vDirection, vNormal, &vReflected)) return false;
  *pfYaw = FlatYawOf(vReflected);
  return true;
}

float RandomDeviationAngle(float fBase, float fLowestDegrees, float fLimit, float fHighestDegrees) {
  const float r = static_cast<float>(DrawRandom()) / 65536.0f;
  // The deviation stays in degrees until it is added to the base, which is in radians like the
  // limit. Lowest 10, highest 30 and r = 0.5 give 20 degrees, about 0.349 radians.
  float fDeviation = fLowestDegrees + (fHighestDegrees - fLowestDegrees) * r;
  if (DrawRandom() % 100 < 50) fDeviation = -fDeviation;
  // The limit bounds the whole angle, base included: base 1.0 with limit 0.2 gives 0.2 whenever
  // the deviation is small.
  const float fAngle = fBase + fDeviation * kSteerDegreesToRadians;
  // The limit wins over the lower bound should it be negative.
  return std::min(std::max(fAngle, -fLimit), fLimit);
}

void AddKnockRiseClamped(CActData* pActor, float fDelta) {
  KnockRise(pActor) = std::clamp(KnockRise(pActor) + fDelta, kKnockRiseMin, kKnockRiseMax);
}

void AddKnockRiseCapped(CActData* pActor, float fWhileFalling, float fOtherwise) {
  float& fRise = KnockRise(pActor);
  // The sign is read before the addition, and a speed of exactly 0 takes the second amount.
  fRise += fRise < 0.0f ? fWhileFalling : fOtherwise;
  // A speed that AddKnockRiseClamped left above 20 is pulled down here too: 50 plus 1 becomes 20.
  if (fRise > kKnockRiseCap) fRise = kKnockRiseCap;
}

float GetMotionSpan(const CActData* pActor, int32_t nMotion) {
  const CUnitMotionData* pUnit = pActor != nullptr ? pActor->GetUnitData() : nullptr;
  const S_MOTION_ROW* pRow = pUnit != nullptr ? pUnit->GetMotionRow(nMotion) : nullptr;
  // A row also proves that pUnit is not null, which the lines below rely on.
  if (pRow == nullptr) return 0.0f;
  const zeb2::CMotionData* pMotion = pUnit->GetRowMotion(nMotion);
  // A row without motion data counts as length 0, but its transition frames are still added.
  // Length 40, transition 5 and a successor's transition of 8 give 53.
  float fSpan = pMotion != nullptr ? pMotion->GetLength() : 0.0f;
  fSpan += static_cast<float>(pRow->byTransitionFrames);
  const int32_t nNext = GetRowNextMotion(*pRow);
  if (const S_MOTION_ROW* pNext = nNext >= 0 ? pUnit->GetMotionRow(nNext) : nullptr) {
    fSpan += static_cast<float>(pNext->byTransitionFrames);
  }
  return fSpan;
}

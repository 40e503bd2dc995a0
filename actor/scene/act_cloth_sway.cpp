/*
 * Swings a wind vector about a fixed base. InitClothSway stores the base and decides whether the
 * wind runs; each StepClothSway turns the phase and rebuilds the current vector from the base, so
 * gusts do not build up over updates.
 */
#include "actor/scene/act_cloth_sway.h"

#include <cmath>

#include "app/core/game_random.h"
#include "engine/system/yaw_wrap.h"

namespace {
constexpr float kSwayNearZero = 1.1920929e-05f;
constexpr float kSwayDegreesToRadians = 0.017453292f;

// u in [0, 1) from one draw.
float DrawSwayUnit() { return static_cast<float>(DrawRandom()) / 65536.0f; }

// 1 + jitter / 2 - u x jitter: a factor spread evenly around 1.
float SwayJitterFactor(float fJitter) { return 1.0f + fJitter * 0.5f - DrawSwayUnit() * fJitter; }
}  // namespace

void InitClothSway(S_CLOTH_SWAY* pWind, const S_VECTOR4& vDirection) {
  const float fLength =
      std::sqrt(vDirection.x * vDirection.x + vDirection.y * vDirection.y + vDirection.z * vDirection.z);
  if (fLength >= kSwayNearZero) {
    pWind->vBase = vDirection;
    pWind->byEnabled = 1;
  } else {
    pWind->vBase = {};
    pWind->byEnabled = 0;
  }
  pWind->vCurrent = {};
  pWind->fPhase = 0.0f;
}

bool StepClothSway(S_CLOTH_SWAY* pWind) {
  if (pWind->byEnabled == 0) return false;
  // The default jitter 3 gives factors from 2.5 down to just above -0.5, so a step can also turn
  // the phase back.
  pWind->fPhase = WrapYaw(pWind->fPhase + SwayJitterFactor(pWind->fPhaseJitter) * pWind->fPhaseSpeed * kSwayDegreesToRadians);
  const float s = std::sin(pWind->fPhase);
  const S_VECTOR4& b = pWind->vBase;
  const float fx = SwayJitterFactor(pWind->fGustJitter);
  const float fy = SwayJitterFactor(pWind->fGustJitter);
  const float fz = SwayJitterFactor(pWind->fGustJitter);
  // With gust 2 and factor 1, an axis runs from -b at sine -1 to 3b at sine 1.
  pWind->vCurrent = {b.x + b.x * fx * s * pWind->fGust, b.y + b.y * fy * s * pWind->fGust,
                     b.z + b.z * fz * s * pWind->fGust, b.w};
  return true;
}

/*
 * Builds, from one camera record, the usual view and projection through the base class and then a
 * second projection that scales w by the far plane.
 */
#include "engine/effect/camera/effect_camera.h"

#include <cmath>

#include "engine/system/math_values.h"

namespace zeb2 {

CEffectCameraZEB2::CEffectCameraZEB2() : m_mEffectProjection(kIdentity), m_mEffectViewProjection(kIdentity) {}

void CEffectCameraZEB2::SetFromCamera(const S_CAMERA* pRecord) {
  if (!pRecord) return;
  CopyFrom(pRecord);
  Update(true, true);

  const double n = m_fNear;
  const double f = m_fFar;
  const double dFieldOfView = m_fFieldOfView;
  const double dAspect = m_fAspect;
  if (!std::isfinite(n) || !std::isfinite(f) || !(f > n) || !std::isfinite(dFieldOfView) || dFieldOfView == 0.0) {
    return;
  }
  // Half the far plane's height: a field of view of pi/2 and a far of 100 give t = 100.
  const double t = std::tan(dFieldOfView * 0.5) * f;
  // No aspect, or a far plane at the eye: no projection, the last one stays.
  if (!std::isfinite(dAspect) || dAspect == 0.0 || t == 0.0 || !std::isfinite(t)) return;
  S_MATRIX44 m = {};
  m.m[0] = static_cast<float>(1.0 / (dAspect * t));
  m.m[5] = static_cast<float>(1.0 / t);
  m.m[10] = static_cast<float>(-(n + f) / (f * (f - n)));
  m.m[11] = static_cast<float>(-1.0 / f);
  m.m[14] = static_cast<float>(-2.0 * n / (f - n));
  // Narrowing to float can overflow, so the local matrix is tested whole before either member
  // changes.
  for (float fElement : m.m) {
    if (!std::isfinite(fElement)) return;
  }
  m_mEffectProjection = m;
  // Needs the view that Update rebuilt above.
  m_mEffectViewProjection = Then(m_mView, m_mEffectProjection);
}

}  // namespace zeb2

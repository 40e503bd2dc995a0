// The swing of the eye round a point toward behind an orientation, one step a frame:
// the wall-corner turn of the follow camera and the swing-behind mode use it.
#include <cmath>

#include "view/camera/player_camera.h"
#include "view/camera/player_camera_math.h"
#include "view/core/view.h"

namespace {

// Within this turn and 5 units of height the swing has settled.
constexpr float kSettledTurn = 0.06283186f;
constexpr float kSettledHeight = 5.0f;

}  // namespace

bool CPlayerCamera::SwingEyeBehind(float fDistance, float fHeight, float fRate, const S_VECTOR4& vPoint,
                                   const S_VECTOR4& vRotation) {
  const float o = m_fSwingYawOffset == kCameraUnset ? 0.0f : m_fSwingYawOffset;
  const S_VECTOR4 vEye = m_pView->m_vEye;
  const float d = std::hypot(vEye.x - vPoint.x, vEye.z - vPoint.z);
  const float fNewDistance = d + fRate * (fDistance - d);
  const float a = std::atan2(vEye.x - vPoint.x, vEye.z - vPoint.z);
  const float e = camera_math::WrapAngle(vRotation.y + o - a - camera_math::kPi);
  const float h = a + e * fRate;
  const bool bSettled = std::fabs(e) < kSettledTurn && std::fabs(fHeight - vEye.y) <= kSettledHeight;
  const S_VECTOR4 vNew{vPoint.x + std::sin(h) * fNewDistance, vEye.y + (fHeight - vEye.y) * fRate,
                       vPoint.z + std::cos(h) * fNewDistance, 1.0f};
  m_pView->SetEye(&vNew);
  m_pView->SetAnglesFromTarget();
  return bSettled;
}

bool CPlayerCamera::SwingEyeBehindAt(float fDistance, float fRate, const S_VECTOR4& vPoint,
                                     const S_VECTOR4& vRotation) {
  return SwingEyeBehind(fDistance, m_pView->m_vEye.y, fRate, vPoint, vRotation);
}

/*
 * Computes one step of a linear ramp, passes the value to the effect services and advances the
 * frame count.
 */
#include "view/camera/post_effect_disp_ctrl.h"

#include "view/core/view_effect_services.h"

namespace Effect {

void CPostEffectDispCtrl::Step(uint32_t dwPlayer) {
  if (m_dwKind >= kInactiveKind) {
    return;
  }
  if (m_dwDuration == 0) {
    // No ramp set: the effect stays off.
    m_fValue = 0.0f;
  } else {
    float t = static_cast<float>(m_dwFrame) / static_cast<float>(m_dwDuration);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    m_fValue = m_fStart + (m_fGoal - m_fStart) * t;
  }
  if (IViewEffectServices* pServices = GetViewEffectServices()) {
    pServices->SetPostEffectValue(m_dwKind, dwPlayer, m_fValue);
  }
  // The count stops at the duration, so later steps keep handing over the goal.
  if (m_dwFrame < m_dwDuration) {
    ++m_dwFrame;
  }
}

}  // namespace Effect

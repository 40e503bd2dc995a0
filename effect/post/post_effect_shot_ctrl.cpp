/*
 * Turns a frame counter into a post-effect strength, with m_dwKind doubling as the running flag.
 * StartMotionBlur sets the bounds, Update passes on StrengthAt for the current frame, and Stop
 * switches the effect off.
 */
#include "effect/post/post_effect_shot_ctrl.h"

#include "effect/post/custom_post_effect_manager.h"

namespace Effect {

bool CPostEffectShotCtrl::StartMotionBlur(uint32_t dwHoldEnd, uint32_t dwTotal, float fPeak) {
  if (m_dwKind < kIdleKind) Stop();
  m_dwKind = kPostEffectMotionBlur;
  m_dwFadeInEnd = kFadeInEnd;
  m_dwHoldEnd = dwHoldEnd;
  m_dwTotal = dwTotal;
  m_fPeak = fPeak;
  m_dwFrame = 0;
  return true;
}

float CPostEffectShotCtrl::StrengthAt(uint32_t dwFrame) const {
  // With peak 0.8, hold end 30 and total 45, frame 5 gives 5 * 0.8 / 15 = 0.27, frame 20 gives 0.8
  // and frame 40 gives (1 - 10/15) * 0.8 = 0.27.
  if (dwFrame < m_dwFadeInEnd) return static_cast<float>(dwFrame) * m_fPeak / static_cast<float>(m_dwFadeInEnd);
  if (dwFrame < m_dwHoldEnd || m_dwTotal <= m_dwHoldEnd) return m_fPeak;
  const float fOut = static_cast<float>(dwFrame - m_dwHoldEnd) / static_cast<float>(m_dwTotal - m_dwHoldEnd);
  return (1.0f - fOut) * m_fPeak;
}

bool CPostEffectShotCtrl::Update(uint32_t dwView) {
  if (m_dwKind >= kIdleKind) return true;
  // An envelope without a fade-out ends where its hold ends.
  const uint32_t dwEnd = m_dwTotal > m_dwHoldEnd ? m_dwTotal : m_dwHoldEnd;
  if (m_dwFrame >= dwEnd) return Stop();
  if (CCustomPostEffectManager* pManager = GetCustomPostEffectManager()) {
    pManager->ApplyControlStrength(dwView, m_dwKind, true, StrengthAt(m_dwFrame));
  }
  // Frames count even without a manager, so the envelope still ends on time.
  ++m_dwFrame;
  return true;
}

bool CPostEffectShotCtrl::Stop() {
  if (m_dwKind < kIdleKind) {
    if (CCustomPostEffectManager* pManager = GetCustomPostEffectManager()) {
      pManager->SetEffectState(CCustomPostEffectManager::kViewCount, m_dwKind, false, 1.0f);
    }
  }
  m_dwKind = kIdleKind;
  m_dwFrame = 0;
  m_fPeak = 0.0f;
  return true;
}

}  // namespace Effect

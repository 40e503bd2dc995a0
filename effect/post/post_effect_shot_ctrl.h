// The screen-shot envelope of one player view: a post effect's strength fades in over
// 15 frames, holds to a frame and fades out by a last frame, written each frame into the
// post-effect control's state of the view. The action effects own one per view and
// start motion blur with it.
#pragma once

#include <cstdint>

namespace Effect {

class CPostEffectShotCtrl {
 public:
  // Kinds 0 to 5 are the engine's post effects; 6 is idle.
  static constexpr uint32_t kIdleKind = 6;
  static constexpr uint32_t kFadeInEnd = 15;

  CPostEffectShotCtrl() = default;
  virtual ~CPostEffectShotCtrl() = default;

  // Stops a running envelope, then runs motion blur from frame 0: fade-in to frame 15,
  // the peak to the hold end, fade-out to the total.
  bool StartMotionBlur(uint32_t dwHoldEnd, uint32_t dwTotal, float fPeak);
  // One frame for the view: at the total (or, with a total not above the hold end, at
  // the hold end) the envelope stops; else its strength is handed to the post-effect
  // control and the frame counted. Idle: nothing.
  bool Update(uint32_t dwView);
  // A running kind's state in both views: not requested, value 1.0; then idle.
  bool Stop();

  // The strength at a frame of the running envelope.
  float StrengthAt(uint32_t dwFrame) const;

  uint32_t m_dwKind = kIdleKind;
  uint32_t m_dwFadeInEnd = 0;
  uint32_t m_dwHoldEnd = 0;
  uint32_t m_dwTotal = 0;
  uint32_t m_dwFrame = 0;
  float m_fPeak = 0.0f;
};

}  // namespace Effect

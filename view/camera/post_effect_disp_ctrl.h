// The display control of one engine post effect for one player: the value it hands
// the effect moves linearly from a start to a goal over a number of frames.
#pragma once

#include <cstdint>

namespace Effect {

class CPostEffectDispCtrl {
 public:
  // Kinds 0 to 5 are the engine's post effects; 6 or more is inactive.
  static constexpr uint32_t kInactiveKind = 6;

  // Inactive, values 0, counters 0.
  CPostEffectDispCtrl() = default;

  // value = start + (goal - start) x clamp(frame / duration, 0, 1), 0 when the
  // duration is 0; hands it to the post effect of the kind for the player's view (an
  // inactive kind hands nothing) and counts the frame up to the duration.
  void Step(uint32_t dwPlayer);

  uint32_t m_dwKind = kInactiveKind;
  float m_fValue = 0.0f;
  float m_fStart = 0.0f;
  float m_fGoal = 0.0f;
  uint32_t m_dwFrame = 0;
  uint32_t m_dwDuration = 0;
};

}  // namespace Effect

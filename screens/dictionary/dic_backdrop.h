// The dictionary screen's backdrop: the full-screen picture from the dictionary pack and
// a warm glow over the header that swells and fades on a 240-frame cycle.
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"

struct CDicBackdrop {
  static constexpr uint32_t kShown = 2, kHidden = 11;
  static constexpr uint32_t kGlowCycle = 240;

  // Shown, counter 0, both sprites set up.
  void Start();
  // The screen's state step: the counter runs while shown.
  void Step() {
    if (m_dwState == kShown) ++m_dwCounter;
  }
  // The glow's square and alpha from the counter (while shown).
  void Update();
  void Draw();

  uint32_t m_dwState = kHidden;
  uint32_t m_dwCounter = 0;
  CPrimSprt m_Picture;
  CPrimSprt m_Glow;
};

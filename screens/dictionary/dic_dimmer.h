// The black veil the dictionary lays over its pages while the link list is open: it
// fades in to alpha 144 over 12 frames and out over 8, opened and closed by the link
// list and stepped by the dictionary screen.
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"

struct CDicDimmer {
  static constexpr uint32_t kOpening = 0, kClosing = 1, kShown = 2, kHidden = 11;
  static constexpr uint32_t kShownAlpha = 144;

  void Init();
  // The screen's state step: the counter runs and the state moves on past 12 frames
  // opening and 8 closing.
  void Step();
  // Sets the veil's alpha from the state.
  void Update();
  void Draw();

  uint32_t m_dwState = kHidden;
  uint32_t m_dwCounter = 0;
  CPrimSprt m_Veil;
};

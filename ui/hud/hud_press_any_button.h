// The demo battle's prompt: "НАЖМИТЕ ЛЮБУЮ КНОПКУ" pulsing in the middle of the screen
// and a fixed picture in the lower right corner, the only HUD of the battle the attract
// loop plays. One instance.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

class alignas(16) CHudPressAnyButton {
 public:
  static constexpr uint32_t kGlyphCount = 27;
  static constexpr int32_t kPulseFrames = 180;

  // Stores the two-player layout flag and, unless it exists, makes the prompt in the
  // game heap and sets it up; no room in the heap: none is made.
  static void Create(bool bTwoPlayers);
  static void Destroy();

  // Counter 0, the text laid out and the picture placed.
  void SetUp();
  // One frame of the pulse.
  void Step();
  // The text's alpha for this frame.
  void Layout();
  // Queues the 27 glyphs and the picture as one range.
  void Draw();

  // The text's alpha at a pulse counter: 63 rising to 255 and back over 180 frames.
  static uint32_t GetPulseAlpha(int32_t nCounter);

  CPrimQuad m_aGlyph[kGlyphCount];
  CPrimSprt m_Picture;
  int32_t m_nCounter = 0;
};

static_assert(offsetof(CHudPressAnyButton, m_Picture) + sizeof(CPrimSprt) - offsetof(CHudPressAnyButton, m_aGlyph) ==
              PrimRunBytes<CPrimQuad>() * CHudPressAnyButton::kGlyphCount + PrimRunBytes<CPrimSprt>());

// The prompt, or null.
CHudPressAnyButton* GetHudPressAnyButton();

// The screen fader: the one object that darkens the whole picture. A fade to or from
// black for screen changes, and a translucent dimming layer that menu screens lay over
// their picture while a message box or a sub-menu is in front. Main thread only.
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"

class CScreenFader {
 public:
  // Dimming layer states.
  static constexpr int32_t kDimOpening = 0;
  static constexpr int32_t kDimClosing = 1;
  static constexpr int32_t kDimShown = 2;
  static constexpr int32_t kDimNone = 11;
  static constexpr uint32_t kDimOpenFrames = 12;
  static constexpr uint32_t kDimCloseFrames = 8;
  static constexpr uint32_t kDimPeakAlpha = 112;

  // Made and laid out on the first call.
  static CScreenFader& GetInstance();

  // Both sprites over the layout screen in transparent black, colour only, depth test
  // always; the dimming layer off.
  void ResetLayout();
  // Direction 0 fades in (black to picture), anything else out (picture to black).
  // Starting a fade removes the dimming layer at once.
  void StartFade(int32_t nDirection, float fSeconds);
  void Update();
  // After the screen's own 2D drawing, so both layers cover it; each layer flushes the
  // primitive queue, so what the screen queued before is drawn beneath them.
  void Draw();

  // Screens open the dimming layer with state kDimOpening and counter 0, and close it
  // with state kDimClosing and counter 0.
  CPrimSprt m_FadeSprite;
  CPrimSprt m_DimSprite;
  int32_t m_nFadeDirection = 2;
  uint32_t m_dwFadeCounter = 0;  // frames left
  uint32_t m_dwFadeTotal = 1;    // frames of the whole fade
  uint8_t m_bFadeActive = 0;
  int32_t m_nDimState = kDimNone;
  int32_t m_nDimCounter = 0;  // frames since the state was entered

 private:
  CScreenFader();
};

// Frames of a fade of the given length at 60 frames a second, truncated. Negative and
// NaN lengths give 0 frames, lengths beyond the counter's range its largest value.
uint32_t FadeSecondsToFrames(float fSeconds);
// Alpha of the dimming layer for a state and its counter.
uint32_t DimLayerAlpha(int32_t nState, int32_t nCounter);
// Alpha of the fade layer: 255 at the start of a fade-in down to 0, the reverse for a
// fade-out. A total of 0 counts as 1.
uint32_t FadeLayerAlpha(int32_t nDirection, uint32_t dwCounter, uint32_t dwTotal);

// Registers the screen fader as the application's screen fade (IsScreenFadeFinished
// and its companions), at start-up.
void RegisterScreenFaderAsScreenFade();

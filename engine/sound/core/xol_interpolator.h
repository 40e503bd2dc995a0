// A value that moves linearly from one level to another over a time in milliseconds of
// the tick count: the fades and glides of the stream driver, the sound-effect driver
// and the in-memory stream player. Elapsed times are tick differences taken unsigned,
// so a wrap of the 32-bit count changes nothing.
#pragma once

#include <cstdint>

struct XolInterpolator {
  uint32_t dwDuration = 0;   // ms; 0 when not running
  uint32_t dwStartTick = 0;
  float fFrom = 0.0f;
  float fTo = 0.0f;
  float fCurrent = 0.0f;
  uint8_t bIdle = 1;         // 1: not yet started

  // Holds v at once: nothing runs.
  void Set(float v);
  // Runs from the current value to v over dwDuration ms from dwTick (at once for 0).
  void Begin(float v, uint32_t dwDuration, uint32_t dwTick);
  // Starts a prepared run at dwTick.
  void StartAt(uint32_t dwTick);
  // Jumps to the end of a running interpolation.
  void Finish();
  // Moves to the value of tick t; true when the current value changed.
  bool Step(uint32_t dwTick);
  bool IsRunning() const { return !bIdle && dwDuration != 0; }
};

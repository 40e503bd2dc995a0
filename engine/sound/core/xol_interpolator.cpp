/*
 * Moves a value along a straight line by tick count: Begin sets up a run, and repeated Step calls
 * carry it to its end.
 */
#include "engine/sound/core/xol_interpolator.h"

void XolInterpolator::Set(float v) {
  fFrom = fTo = fCurrent = v;
  dwDuration = 0;
}

void XolInterpolator::Begin(float v, uint32_t dwFadeTime, uint32_t dwTick) {
  if (dwFadeTime == 0) {
    Set(v);
    return;
  }
  // Starting from the current value lets a new run interrupt another without a jump.
  fFrom = fCurrent;
  fTo = v;
  dwDuration = dwFadeTime;
  dwStartTick = dwTick;
  bIdle = 0;
}

void XolInterpolator::StartAt(uint32_t dwTick) {
  dwStartTick = dwTick;
  bIdle = 0;
}

void XolInterpolator::Finish() {
  if (dwDuration == 0) return;
  fCurrent = fTo;
  dwDuration = 0;
}

bool XolInterpolator::Step(uint32_t dwTick) {
  if (bIdle || dwDuration == 0) return false;
  const float fBefore = fCurrent;
  const uint32_t dwElapsed = dwTick - dwStartTick;
  if (dwElapsed < dwDuration) {
    // From 1.0 to 0.0 over 200 ms, tick 50 gives 0.75.
    fCurrent = fFrom + (fTo - fFrom) * static_cast<float>(dwElapsed) / static_cast<float>(dwDuration);
  } else {
    fCurrent = fTo;
    dwDuration = 0;
  }
  return fCurrent != fBefore;
}

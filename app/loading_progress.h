// The battle load's progress step, 0 to 32, that the loading screen shows. The load
// raises it on the background job's thread while the main thread reads it for the
// screen, so it is one atomic word; it only ever rises during a load.
#pragma once

#include <cstdint>

constexpr int32_t kLoadingProgressComplete = 32;

// Raises the step to n: the larger of the current step and n, never above 32. A lower
// or negative n leaves the step as it is.
void SetLoadingProgress(int32_t n);
int32_t GetLoadingProgress();
// Back to 0, before the next battle load starts (main thread, no job running).
void ResetLoadingProgress();

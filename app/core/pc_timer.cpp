/*
 * Measures the seconds between successive readings of the performance counter; until Start has
 * succeeded once, Tick reports 0.
 */
#include "app/core/pc_timer.h"

#include "platform/os.h"

uint32_t PCTimer::Start() {
  int64_t nFrequency = 0;
  if (!plat::QueryPerformanceFrequency(&nFrequency)) nFrequency = 0;
  frequency = nFrequency;
  if (nFrequency == 0) {
    plat::OutputDebugStringA("System does not support high resolution timers\n");
    return kResultFailed;
  }
  inverseFrequency = 1.0f / static_cast<float>(nFrequency);
  int64_t nCount = 0;
  plat::QueryPerformanceCounter(&nCount);
  lastCount = nCount;
  started = true;
  return 0;
}

double PCTimer::Tick() {
  if (!started) {
    plat::OutputDebugStringA("PCTimer class not initialised.\n");
    return 0.0;
  }
  int64_t nCount = 0;
  plat::QueryPerformanceCounter(&nCount);
  currentCount = nCount;
  deltaCount = currentCount - lastCount;
  // This reading becomes the base of the next interval: at 1000 counts per second, readings of
  // 1000 and then 1500 give about 0.5.
  lastCount = currentCount;
  // Single precision, as the repeat thresholds were tuned with it.
  elapsed = static_cast<float>(deltaCount) * inverseFrequency;
  return elapsed;
}

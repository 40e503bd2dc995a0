#include "app/frame_timer.h"

#include "app/core/background_job.h"
#include "engine/system/dx9_system.h"
#include "platform/os.h"

namespace {

CFrameTimer g_FrameTimer;
uint32_t g_dwProcessorCount = 0;
bool g_bWaitSleeps = false;

uint64_t EngineTime() { return static_cast<uint64_t>(zeb2::CDX9System::GetTime()); }

// Ticks as seconds: unsigned 64-bit values divided in double, kept as float.
float TicksToSeconds(uint64_t qwTicks, uint64_t qwFrequency) {
  return static_cast<float>(static_cast<double>(qwTicks) / static_cast<double>(qwFrequency));
}

void ClearMeasured(CFrameTimer* pTimer) {
  pTimer->smoothedFrames = 0.0f;
  pTimer->frameSeconds = 0.0f;
  pTimer->accumulatedSeconds = 0.0f;
  pTimer->frameFrames = 0.0f;
  pTimer->accumulatedFrames = 0.0f;
}

}  // namespace

CFrameTimer& GetFrameTimer() { return g_FrameTimer; }

void SetFrameTimerProcessorCount(uint32_t dwCount) { g_dwProcessorCount = dwCount; }
uint32_t GetFrameTimerProcessorCount() { return g_dwProcessorCount; }
void SetFrameWaitSleeps(bool bSleeps) { g_bWaitSleeps = bSleeps; }

void InitFrameTimer(CFrameTimer* pTimer) {
  pTimer->rate = 60.0f;
  pTimer->catchingUp = false;
  pTimer->lastCatchUpUpdate = false;
  WaitForNextFrame(pTimer, false);
}

void ResetFrameTimerPerFrame(CFrameTimer* pTimer) {
  pTimer->accumulatedSeconds = 0.0f;
  pTimer->accumulatedFrames = 0.0f;
  pTimer->catchUpCount = 1.0f;
  pTimer->catchingUp = false;
  pTimer->lastCatchUpUpdate = false;
}

void WaitForNextFrame(CFrameTimer* pTimer, bool bWait) {
  plat::SetThreadAffinityMask(plat::GetCurrentThread(), 1);

  const uint64_t qwFrequency = static_cast<uint64_t>(zeb2::CDX9System::GetFrequency());
  const uint64_t qwNow = EngineTime();
  pTimer->frameSeconds = TicksToSeconds(qwNow - pTimer->lastCall, qwFrequency);
  pTimer->frameFrames = pTimer->frameSeconds * pTimer->rate;
  pTimer->smoothedFrames = (pTimer->frameFrames + pTimer->smoothedFrames) * 0.5f;
  pTimer->accumulatedSeconds += pTimer->frameSeconds;
  pTimer->accumulatedFrames += pTimer->frameFrames;
  pTimer->lastCall = qwNow;

  if (bWait) {
    const float fElapsed = TicksToSeconds(qwNow - pTimer->lastTick, qwFrequency);
    if (static_cast<double>(fElapsed) + static_cast<double>(kFrameToleranceSeconds) <
        static_cast<double>(kFramePeriodSeconds)) {
      // Early: yield until the boundary. On a one-processor machine a loading job
      // would never run while this thread only yields, so it sleeps instead.
      const double dRemaining = static_cast<double>(kFramePeriodSeconds) - static_cast<double>(fElapsed);
      const uint64_t qwTarget = EngineTime() + static_cast<uint64_t>(dRemaining * static_cast<double>(qwFrequency));
      const bool bSleep = IsBackgroundJobRegistered() && g_dwProcessorCount == 1;
      uint64_t qwTime = 0;
      if (g_bWaitSleeps) {
        const uint64_t qwTicksPerMs = qwFrequency / 1000 ? qwFrequency / 1000 : 1;
        while ((qwTime = EngineTime()) < qwTarget)
          plat::Sleep(static_cast<uint32_t>((qwTarget - qwTime + qwTicksPerMs - 1) / qwTicksPerMs));
      } else {
        do {
          plat::Sleep(bSleep ? 1 : 0);
          qwTime = EngineTime();
        } while (qwTime < qwTarget);
      }
      ClearMeasured(pTimer);
      pTimer->lastTick = qwTime;
    } else {
      plat::Sleep(IsBackgroundJobRegistered() ? 1 : 0);
      pTimer->lastTick = qwNow;
    }
  }

  if (pTimer->resetAfterCall) ClearMeasured(pTimer);
}

// Frame pacing: the game runs at a fixed 60 frames per second and counts time in
// frames. Every frame loop calls WaitForNextFrame once per frame, after the frame's
// logic and before presenting the previous frame's picture. The record it keeps is
// read by the battle's catch-up logic and by the systems that scale their per-frame
// work during such a catch-up.
#pragma once

#include <cstdint>

struct CFrameTimer {
  // (frameFrames + previous smoothedFrames) * 0.5.
  float smoothedFrames = 0.0f;
  // Frames per second, set at start-up.
  float rate = 60.0f;
  // Engine time at the previous call.
  uint64_t lastCall = 0;
  // Engine time of the last frame boundary.
  uint64_t lastTick = 0;
  // Seconds since the previous call.
  float frameSeconds = 0.0f;
  // Sum of frameSeconds since the last reset.
  float accumulatedSeconds = 0.0f;
  // frameSeconds * rate.
  float frameFrames = 0.0f;
  // Sum of frameFrames since the last reset: the frames the game is behind.
  float accumulatedFrames = 0.0f;
  // When set, the measured values are cleared at the end of every call.
  bool resetAfterCall = false;
  // 1.0 normally; during a battle catch-up the number of frames being made up.
  float catchUpCount = 1.0f;
  // A battle catch-up (several logic updates in one frame) is in progress.
  bool catchingUp = false;
  // The update now running is the last of a catch-up.
  bool lastCatchUpUpdate = false;
};

// The length of one frame and the tolerance within which a frame counts as on time,
// both single-precision values compared in double precision.
constexpr float kFramePeriodSeconds = 1.0f / 60.0f;
constexpr float kFrameToleranceSeconds = 0.00001f;

// The game's one frame timer.
CFrameTimer& GetFrameTimer();

// Start-up: rate 60, catch-up flags cleared, then one call without waiting so that
// lastCall holds the current time. lastTick stays 0, so the first waiting call finds
// its frame late and only sets the frame boundary.
void InitFrameTimer(CFrameTimer* pTimer);

// Measures the time since the previous call and, when bWait is set, waits until 1/60 s
// has passed since the last frame boundary. Pins the calling thread (the main thread)
// to the first processor on every call, so every timer reading comes from one
// processor. A frame that had to wait carries no lag: its measured values are
// cleared. Main thread only.
void WaitForNextFrame(CFrameTimer* pTimer, bool bWait);

// The frame loops' reset after each pacing call and each black frame: accumulated
// seconds and frames to 0, catch-up count to 1, both catch-up flags cleared.
void ResetFrameTimerPerFrame(CFrameTimer* pTimer);

// The machine's processor count as start-up read it. On a one-processor machine the
// pacing wait sleeps 1 ms per turn while a background job is registered, so the job's
// thread can run. 0 until start-up records it (treated as more than one).
void SetFrameTimerProcessorCount(uint32_t dwCount);
uint32_t GetFrameTimerProcessorCount();
// An early frame's wait sleeps to the boundary in whole milliseconds instead of
// yielding: for a run on the virtual clock, where a loop that yields and polls never
// sees time move (time moves only while every thread waits).
void SetFrameWaitSleeps(bool bSleeps);

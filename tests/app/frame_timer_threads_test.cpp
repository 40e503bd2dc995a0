#include "app/frame_timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/core/background_job.h"
#include "engine/system/dx9_system.h"
#include "platform/clock.h"
#include "platform/os.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace frame_timer_threads_test {

constexpr int64_t kTicksPerMs = plat::kCounterFrequency / 1000;
// 1/60 s in counter ticks, rounded.
constexpr int64_t kFrameTicks = 166'667;
// Every counter read moves the virtual clock by this much, so the yield loop ends.
constexpr int64_t kTicksPerRead = 10;

// Runs each test on the virtual clock with an engine system, so engine time is the
// 10 MHz counter; no background job unless a test starts one; a four-processor machine.
class FrameTimerTest : public testing::Test {
 protected:
  void SetUp() override {
    plat::UseVirtualClock();
    plat::SetVirtualTicksPerRead(kTicksPerRead);
    m_pBlock.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, kBlockSize)));
    ASSERT_NE(zeb2::CDX9System::Create(m_pBlock.get(), kBlockSize), nullptr);
    ASSERT_EQ(zeb2::CDX9System::GetFrequency(), plat::kCounterFrequency);
    ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
    s_hJobGate = plat::CreateEvent(false, false);
    ASSERT_NE(s_hJobGate, nullptr);
    SetFrameTimerProcessorCount(4);
  }
  void TearDown() override {
    ReleaseJob();
    CloseBackgroundJob();
    plat::CloseHandle(s_hJobGate);
    s_hJobGate = nullptr;
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
    SetFrameTimerProcessorCount(0);
    SetFrameWaitSleeps(false);
    plat::UseRealClock();
  }

  // A background job that stays registered, blocked, until ReleaseJob.
  static void StartBlockedJob() {
    ASSERT_TRUE(StartBackgroundJob([] { plat::WaitForSingleObject(s_hJobGate, plat::INFINITE); }));
    ASSERT_TRUE(IsBackgroundJobRegistered());
  }
  // Lets the blocked job end and reaps it.
  static void ReleaseJob() {
    if (!IsBackgroundJobRunning()) return;
    plat::SetEvent(s_hJobGate);
    while (!IsBackgroundJobDone()) plat::Sleep(1);
  }

  // Init a second into the run, then the first waiting call, which sets the frame
  // boundary.
  void StartPacing() {
    plat::AdvanceVirtualClock(1000 * kTicksPerMs);
    InitFrameTimer(&m_timer);
    WaitForNextFrame(&m_timer, true);
  }

  // The virtual time now, without counting as a read.
  static int64_t Peek() {
    plat::SetVirtualTicksPerRead(0);
    int64_t n = 0;
    plat::QueryPerformanceCounter(&n);
    plat::SetVirtualTicksPerRead(kTicksPerRead);
    return n;
  }

  // Moves the clock so that the pacing call's first read returns lastTick + nTicks
  // (or lastCall + nTicks).
  void EndFrameAfter(int64_t nTicks) { MoveTo(static_cast<int64_t>(m_timer.lastTick) + nTicks); }
  void EndCallAfter(int64_t nTicks) { MoveTo(static_cast<int64_t>(m_timer.lastCall) + nTicks); }
  static void MoveTo(int64_t nTime) {
    ASSERT_GE(nTime, Peek());
    plat::AdvanceVirtualClock(nTime - Peek());
  }

  // One waiting call; returns the virtual time it took beyond its first read.
  int64_t TimedWait() {
    const int64_t nBefore = Peek();
    WaitForNextFrame(&m_timer, true);
    return Peek() - nBefore;
  }

  static constexpr size_t kBlockSize = 1024 * 1024;
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeDeleter> m_pBlock;
  CFrameTimer m_timer;
  static inline plat::HANDLE s_hJobGate = nullptr;
};

TEST_F(FrameTimerTest, EarlyFrameWaitsForTheBoundaryAndCarriesNoLag) {
  StartPacing();
  const uint64_t qwBoundary = m_timer.lastTick;
  EndFrameAfter(10 * kTicksPerMs);

  const int64_t nWaited = TimedWait();
  // 16.667 - 10 ms, give or take a few counter reads.
  EXPECT_GE(nWaited, kFrameTicks - 10 * kTicksPerMs - 2 * kTicksPerRead);
  EXPECT_LE(nWaited, kFrameTicks - 10 * kTicksPerMs + 4 * kTicksPerRead);
  EXPECT_GE(m_timer.lastTick, qwBoundary + kFrameTicks - 1);
  EXPECT_LE(m_timer.lastTick, qwBoundary + kFrameTicks + 4 * kTicksPerRead);
  EXPECT_EQ(m_timer.lastCall, qwBoundary + 10 * kTicksPerMs);
  EXPECT_EQ(m_timer.accumulatedFrames, 0.0f);
  EXPECT_EQ(m_timer.accumulatedSeconds, 0.0f);
  EXPECT_EQ(m_timer.frameFrames, 0.0f);
  EXPECT_EQ(m_timer.frameSeconds, 0.0f);
  EXPECT_EQ(m_timer.smoothedFrames, 0.0f);
}

TEST_F(FrameTimerTest, LateFramesDoNotWaitAndBuildUpLag) {
  StartPacing();
  m_timer.accumulatedFrames = 0.0f;
  m_timer.accumulatedSeconds = 0.0f;
  m_timer.smoothedFrames = 0.0f;

  EndFrameAfter(30 * kTicksPerMs);
  EXPECT_LE(TimedWait(), 2 * kTicksPerRead);
  EXPECT_EQ(m_timer.lastTick, m_timer.lastCall);
  EXPECT_NEAR(m_timer.frameSeconds, 0.030f, 1e-5f);
  EXPECT_NEAR(m_timer.frameFrames, 1.8f, 1e-3f);
  EXPECT_NEAR(m_timer.accumulatedFrames, 1.8f, 1e-3f);
  EXPECT_NEAR(m_timer.smoothedFrames, 0.9f, 1e-3f);

  // The lag stays until a frame waits or the caller resets it.
  EndFrameAfter(30 * kTicksPerMs);
  WaitForNextFrame(&m_timer, true);
  EXPECT_NEAR(m_timer.accumulatedFrames, 3.6f, 2e-3f);
  EXPECT_NEAR(m_timer.accumulatedSeconds, 0.060f, 2e-5f);
  EXPECT_NEAR(m_timer.smoothedFrames, 1.35f, 2e-3f);

  m_timer.catchUpCount = 3.0f;
  m_timer.catchingUp = true;
  m_timer.lastCatchUpUpdate = true;
  ResetFrameTimerPerFrame(&m_timer);
  EXPECT_EQ(m_timer.accumulatedFrames, 0.0f);
  EXPECT_EQ(m_timer.accumulatedSeconds, 0.0f);
  EXPECT_EQ(m_timer.catchUpCount, 1.0f);
  EXPECT_FALSE(m_timer.catchingUp);
  EXPECT_FALSE(m_timer.lastCatchUpUpdate);
  EXPECT_NEAR(m_timer.frameFrames, 1.8f, 1e-3f);

  EndFrameAfter(30 * kTicksPerMs);
  WaitForNextFrame(&m_timer, true);
  EndFrameAfter(5 * kTicksPerMs);
  WaitForNextFrame(&m_timer, true);
  EXPECT_EQ(m_timer.accumulatedFrames, 0.0f);
}

TEST_F(FrameTimerTest, FrameWithinToleranceOfThePeriodCountsAsLate) {
  struct SCase {
    int64_t nElapsed;
    bool bEarly;
  };
  const SCase aCases[] = {
      {100'000, true},      // 10 ms
      {166'000, true},      // 16.6 ms: 67 us short of the period
      {166'600, false},     // 7 us short: within the tolerance
      {kFrameTicks, false}, // exactly 1/60 s
      {300'000, false},     // 30 ms
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.nElapsed);
    StartPacing();
    const uint64_t qwBoundary = m_timer.lastTick;
    EndFrameAfter(c.nElapsed);
    const int64_t nWaited = TimedWait();
    if (c.bEarly) {
      EXPECT_GE(nWaited, kFrameTicks - c.nElapsed - 2 * kTicksPerRead);
      EXPECT_GE(m_timer.lastTick, qwBoundary + kFrameTicks - 1);
      EXPECT_EQ(m_timer.accumulatedFrames, 0.0f);
    } else {
      EXPECT_LE(nWaited, 2 * kTicksPerRead);
      EXPECT_EQ(m_timer.lastTick, qwBoundary + c.nElapsed);
      EXPECT_GT(m_timer.accumulatedFrames, 0.0f);
    }
  }
}

TEST_F(FrameTimerTest, MeasuringWithoutWaitingLeavesTheBoundary) {
  StartPacing();
  const uint64_t qwBoundary = m_timer.lastTick;
  const float fLag = m_timer.accumulatedFrames;
  EndFrameAfter(5 * kTicksPerMs);

  const int64_t nBefore = Peek();
  WaitForNextFrame(&m_timer, false);
  EXPECT_LE(Peek() - nBefore, 2 * kTicksPerRead);
  EXPECT_EQ(m_timer.lastTick, qwBoundary);
  EXPECT_EQ(m_timer.lastCall, qwBoundary + 5 * kTicksPerMs);
  EXPECT_NEAR(m_timer.frameSeconds, 0.005f, 1e-6f);
  EXPECT_NEAR(m_timer.frameFrames, 0.3f, 1e-4f);
  EXPECT_NEAR(m_timer.accumulatedFrames, fLag + 0.3f, 1e-4f);
}

TEST_F(FrameTimerTest, ResetAfterCallClearsTheMeasuredValues) {
  StartPacing();
  m_timer.resetAfterCall = true;
  for (const bool bWait : {false, true}) {
    SCOPED_TRACE(bWait);
    EndCallAfter(40 * kTicksPerMs);
    const uint64_t qwEnd = m_timer.lastCall + 40 * kTicksPerMs;
    WaitForNextFrame(&m_timer, bWait);
    EXPECT_EQ(m_timer.lastCall, qwEnd);
    EXPECT_EQ(m_timer.smoothedFrames, 0.0f);
    EXPECT_EQ(m_timer.frameSeconds, 0.0f);
    EXPECT_EQ(m_timer.accumulatedSeconds, 0.0f);
    EXPECT_EQ(m_timer.frameFrames, 0.0f);
    EXPECT_EQ(m_timer.accumulatedFrames, 0.0f);
  }
  // The late waiting call still moved the boundary.
  EXPECT_EQ(m_timer.lastTick, m_timer.lastCall);
}

TEST_F(FrameTimerTest, InitRecordsTheTimeAndTheFirstWaitingCallIsLate) {
  m_timer.rate = 0.0f;
  m_timer.catchingUp = true;
  m_timer.lastCatchUpUpdate = true;
  plat::AdvanceVirtualClock(1000 * kTicksPerMs);
  const int64_t nStart = Peek();
  InitFrameTimer(&m_timer);
  EXPECT_EQ(m_timer.rate, 60.0f);
  EXPECT_FALSE(m_timer.catchingUp);
  EXPECT_FALSE(m_timer.lastCatchUpUpdate);
  EXPECT_EQ(m_timer.lastCall, static_cast<uint64_t>(nStart));
  EXPECT_EQ(m_timer.lastTick, 0u);

  // Only 5 ms later, yet no wait: the boundary is still at time 0.
  plat::AdvanceVirtualClock(5 * kTicksPerMs - kTicksPerRead);
  EXPECT_LE(TimedWait(), 2 * kTicksPerRead);
  EXPECT_EQ(m_timer.lastTick, m_timer.lastCall);
  EXPECT_NEAR(m_timer.frameFrames, 0.3f, 1e-3f);
}

TEST_F(FrameTimerTest, PinsTheCallingThreadToTheFirstProcessor) {
  plat::SYSTEM_INFO info{};
  plat::GetSystemInfo(&info);
  for (const bool bWait : {false, true}) {
    SCOPED_TRACE(bWait);
    plat::SetThreadAffinityMask(plat::GetCurrentThread(), info.dwActiveProcessorMask);
    WaitForNextFrame(&m_timer, bWait);
    EXPECT_EQ(plat::SetThreadAffinityMask(plat::GetCurrentThread(), info.dwActiveProcessorMask), 1u);
  }
}

TEST_F(FrameTimerTest, BackgroundJobMakesTheWaitSleep) {
  struct SCase {
    const char* pszName;
    bool bJob;
    uint32_t dwProcessors;
    int64_t nElapsed;
    int64_t nMinWait, nMaxWait;
  };
  const int64_t nEarlyRest = kFrameTicks - 10 * kTicksPerMs;  // 6.67 ms
  const SCase aCases[] = {
      // Seven 1 ms sleeps cover the 6.67 ms rest.
      {"early, job, one processor", true, 1, 10 * kTicksPerMs, 7 * kTicksPerMs, 7 * kTicksPerMs + 20 * kTicksPerRead},
      {"early, job, two processors", true, 2, 10 * kTicksPerMs, nEarlyRest - 2 * kTicksPerRead,
       nEarlyRest + 4 * kTicksPerRead},
      {"early, no job, one processor", false, 1, 10 * kTicksPerMs, nEarlyRest - 2 * kTicksPerRead,
       nEarlyRest + 4 * kTicksPerRead},
      {"late, job, two processors", true, 2, 20 * kTicksPerMs, kTicksPerMs, kTicksPerMs + 2 * kTicksPerRead},
      {"late, job, one processor", true, 1, 20 * kTicksPerMs, kTicksPerMs, kTicksPerMs + 2 * kTicksPerRead},
      {"late, no job", false, 1, 20 * kTicksPerMs, 0, 2 * kTicksPerRead},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    ReleaseJob();
    StartPacing();
    if (c.bJob) StartBlockedJob();
    SetFrameTimerProcessorCount(c.dwProcessors);
    EndFrameAfter(c.nElapsed);
    const int64_t nWaited = TimedWait();
    EXPECT_GE(nWaited, c.nMinWait);
    EXPECT_LE(nWaited, c.nMaxWait);
  }
}

// A run on the virtual clock sleeps to the boundary: with no time moved by counter
// reads a yielding wait would never end; the sleeps end at the first whole millisecond
// past the boundary, late frames still do not wait.
TEST_F(FrameTimerTest, SleepingWaitReachesTheBoundaryWithoutCounterReadsMovingTime) {
  SetFrameWaitSleeps(true);
  StartPacing();
  const uint64_t qwBoundary = m_timer.lastTick;
  EndFrameAfter(10 * kTicksPerMs);
  plat::SetVirtualTicksPerRead(0);
  WaitForNextFrame(&m_timer, true);
  plat::SetVirtualTicksPerRead(kTicksPerRead);
  EXPECT_GE(m_timer.lastTick, qwBoundary + kFrameTicks);
  EXPECT_LT(m_timer.lastTick, qwBoundary + kFrameTicks + kTicksPerMs);
  EXPECT_EQ(m_timer.accumulatedFrames, 0.0f);

  EndFrameAfter(20 * kTicksPerMs);
  EXPECT_LE(TimedWait(), 2 * kTicksPerRead);
}

}  // namespace frame_timer_threads_test
}  // namespace

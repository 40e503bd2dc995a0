// The shared frame loop as the background job's hand-over point: what the job hands to
// the main thread (a question to the player) is run there once a frame.
#include "app/routine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "app/core/background_job.h"
#include "app/frame_timer.h"
#include "app/save/game_data.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tests/support/watchdog.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace routine_threads_test {

std::atomic<uint32_t> g_dwCallThread{0};
std::atomic<int> g_nCalls{0};

void RecordCall(void*) {
  g_dwCallThread.store(plat::GetCurrentThreadId());
  ++g_nCalls;
}

// Hands one call to the main thread and waits for it, as a load asking the player does.
void AskingJob() { CallOnBackgroundJobMainThread(&RecordCall, nullptr); }

// A screen that ends on the frame after the job has finished.
class CWaitingScreen final : public IRoutine {
 public:
  void Init(void*) override {}
  void Release() override {}
  bool IsFinished() override { return m_iResult != kRoutineResultRunning; }
  void Update() override {
    ++m_nFrames;
    if (IsBackgroundJobDone()) m_iResult = 0;
  }
  void Draw() override {}
  int m_nFrames = 0;
};

class RoutineJobTest : public zeb2::DeviceTest {
 protected:
  void SetUp() override {
    plat::UseVirtualClock();
    // The frame wait polls the counter.
    plat::SetVirtualTicksPerRead(10);
    zeb2::DeviceTest::SetUp();
    m_SavedSettings = GetGameData()->m_Settings;
    GetGameData()->m_Settings.m_iResolution = 0;
    InitFrameTimer(&GetFrameTimer());
    ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
  }
  void TearDown() override {
    CBackgroundJob::GetInstance().Destroy();
    GetGameData()->m_Settings = m_SavedSettings;
    zeb2::DeviceTest::TearDown();
    plat::SetVirtualTicksPerRead(0);
    plat::UseRealClock();
  }
  S_GAME_SETTINGS m_SavedSettings;
};

TEST_F(RoutineJobTest, AScreensFramesRunWhatTheJobHandsToTheMainThread) {
  // A frame loop that never serves the call leaves the screen and the job waiting.
  const test_support::CWatchdog deadline(std::chrono::seconds(30));
  g_dwCallThread = 0;
  g_nCalls = 0;
  ASSERT_TRUE(StartBackgroundJob(&AskingJob, false));
  CWaitingScreen screen;
  EXPECT_EQ(screen.Run(), 0);
  EXPECT_EQ(g_nCalls.load(), 1);
  EXPECT_EQ(g_dwCallThread.load(), plat::GetCurrentThreadId());
  EXPECT_GE(screen.m_nFrames, 2);
  // Off the job's thread nothing is handed over.
  EXPECT_FALSE(CallOnBackgroundJobMainThread(&RecordCall, nullptr));
  EXPECT_EQ(g_nCalls.load(), 1);
}

}  // namespace routine_threads_test
}  // namespace

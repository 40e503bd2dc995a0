#include "app/core/background_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/system/dx9_system.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "tests/support/watchdog.h"

namespace {

constexpr int64_t kTicksPerMs = plat::kCounterFrequency / 1000;
// Virtual time a job spends on one piece of device work in these tests.
constexpr uint32_t kDeviceWorkMs = 5;

using test_support::CWatchdog;

// State the job functions (plain functions without arguments) share with the test.
struct SJobState {
  plat::HANDLE hGate = nullptr;  // auto-reset; a gated job waits on it once
  std::mutex logMutex;
  std::vector<std::string> log;
  int32_t nRuns = 0;       // job thread only until reaped
  int32_t nSteps = 0;      // job thread only until reaped
  bool bSawStop = false;   // job thread only until reaped
  bool bStopAtStart = true;
};
SJobState* g_pState = nullptr;

void Log(const char* pszEvent) {
  std::lock_guard<std::mutex> lock(g_pState->logMutex);
  g_pState->log.emplace_back(pszEvent);
}

void WaitForGate() { plat::WaitForSingleObject(g_pState->hGate, plat::INFINITE); }

// Virtual time now; reading does not move it (no ticks per read in these tests).
int64_t Now() {
  int64_t n = 0;
  plat::QueryPerformanceCounter(&n);
  return n;
}

// Each test runs on the virtual clock, so a main-thread Sleep(1) returns only once the
// job thread is blocked: that is how the tests know where the job stands.
class BackgroundJobTest : public testing::Test {
 protected:
  void SetUp() override {
    plat::UseVirtualClock();
    m_pBlock.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, kBlockSize)));
    ASSERT_NE(zeb2::CDX9System::Create(m_pBlock.get(), kBlockSize), nullptr);
    m_State.hGate = plat::CreateEvent(false, false);
    ASSERT_NE(m_State.hGate, nullptr);
    g_pState = &m_State;
    ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
  }
  void TearDown() override {
    CBackgroundJob::SetSemaphoreCreator(nullptr);
    // A gated job still registered gets its gate, so the close can reap it.
    if (IsBackgroundJobRunning()) plat::SetEvent(m_State.hGate);
    CloseBackgroundJob();
    EXPECT_FALSE(IsBackgroundJobRunning());
    plat::CloseHandle(m_State.hGate);
    g_pState = nullptr;
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
    plat::UseRealClock();
  }

  // Lets a blocked job run until it has ended: one virtual sleep.
  static void LetJobRun() { plat::Sleep(1); }
  static void ReapJob() {
    while (!IsBackgroundJobDone()) plat::Sleep(1);
  }
  std::vector<std::string> TakeLog() {
    std::lock_guard<std::mutex> lock(m_State.logMutex);
    return std::move(m_State.log);
  }

  static constexpr size_t kBlockSize = 1024 * 1024;
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeDeleter> m_pBlock;
  SJobState m_State;
  CWatchdog m_Watchdog{std::chrono::seconds(30)};
};

void GatedJob() {
  ++g_pState->nRuns;
  WaitForGate();
}

void OtherJob() { ++g_pState->nRuns; }

// Records whether it starts with a stop request, then takes the device once.
void OneDeviceStepJob() {
  g_pState->bStopAtStart = IsBackgroundJobStopRequested();
  BeginJobDeviceAccess();
  ++g_pState->nSteps;
  EndJobDeviceAccess();
}

// A loader: one device step at a time, returning early once a stop is requested.
void SteppingJob() {
  for (int i = 0; i < 100; ++i) {
    BeginJobDeviceAccess();
    ++g_pState->nSteps;
    EndJobDeviceAccess();
    if (IsBackgroundJobStopRequested()) {
      g_pState->bSawStop = true;
      return;
    }
  }
}

TEST_F(BackgroundJobTest, QueriesWithoutAJob) {
  for (const bool bCreated : {true, false}) {
    SCOPED_TRACE(bCreated ? "created" : "closed");
    if (!bCreated) CloseBackgroundJob();
    EXPECT_FALSE(IsBackgroundJobRunning());
    EXPECT_FALSE(IsBackgroundJobRegistered());
    EXPECT_FALSE(IsBackgroundJobStopRequested());
    EXPECT_TRUE(IsBackgroundJobDone());
    // None of these may wait or leave anything behind with no job.
    RequestBackgroundJobStop();
    EXPECT_FALSE(IsBackgroundJobStopRequested());
    ServeBackgroundJobDeviceAccess();
    StopBackgroundJob();
    EXPECT_TRUE(IsBackgroundJobDone());
  }
  // Closed: no job starts until the next Create.
  EXPECT_FALSE(StartBackgroundJob(&OtherJob));
  EXPECT_FALSE(IsBackgroundJobRunning());
  ASSERT_TRUE(CBackgroundJob::GetInstance().Create());

  // The stop requested while no job ran is not carried into the next job.
  ASSERT_TRUE(StartBackgroundJob(&OneDeviceStepJob));
  LetJobRun();
  ServeBackgroundJobDeviceAccess();
  ReapJob();
  EXPECT_FALSE(m_State.bStopAtStart);
  EXPECT_EQ(m_State.nSteps, 1);
  EXPECT_FALSE(StartBackgroundJob(nullptr));
  EXPECT_FALSE(IsBackgroundJobRunning());
}

TEST_F(BackgroundJobTest, SecondStartWhileRegisteredIsIgnored) {
  ASSERT_TRUE(StartBackgroundJob(&GatedJob));
  EXPECT_FALSE(StartBackgroundJob(&OtherJob));
  EXPECT_TRUE(IsBackgroundJobRunning());
  LetJobRun();
  EXPECT_FALSE(IsBackgroundJobDone());
  plat::SetEvent(m_State.hGate);
  LetJobRun();
  // Finished but not reaped: still registered, and still refusing a new job.
  EXPECT_TRUE(IsBackgroundJobRunning());
  EXPECT_FALSE(StartBackgroundJob(&OtherJob));
  EXPECT_TRUE(IsBackgroundJobDone());
  EXPECT_FALSE(IsBackgroundJobRunning());
  EXPECT_EQ(m_State.nRuns, 1);  // only the first job ran
}

TEST_F(BackgroundJobTest, StopFinishesAJobBlockedOnItsDeviceTurn) {
  struct SCase {
    const char* pszName;
    void (*pfnStop)();
  };
  const SCase aCases[] = {{"stop loop", &StopBackgroundJob}, {"close", &CloseBackgroundJob}};
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
    m_State.nSteps = 0;
    m_State.bSawStop = false;
    ASSERT_TRUE(StartBackgroundJob(&SteppingJob));
    LetJobRun();  // now blocked in its first BeginJobDeviceAccess
    EXPECT_EQ(m_State.nSteps, 0);

    c.pfnStop();
    // The stop's hand-over let the job finish the step it waited for; it then saw the
    // request and returned, and was reaped.
    EXPECT_EQ(m_State.nSteps, 1);
    EXPECT_TRUE(m_State.bSawStop);
    EXPECT_FALSE(IsBackgroundJobRunning());
    EXPECT_FALSE(IsBackgroundJobStopRequested());
  }
}

// Virtual time passes only while every thread waits: a stop that polled instead of
// blocking would hold it still, and the job's sleeps would never end.
void SleepingJob() {
  plat::Sleep(20);
  BeginJobDeviceAccess();
  ++g_pState->nSteps;
  EndJobDeviceAccess();
  plat::Sleep(20);
}

TEST_F(BackgroundJobTest, StopBlocksWhileTheJobSleepsSoVirtualTimeMovesOn) {
  ASSERT_TRUE(StartBackgroundJob(&SleepingJob));
  const int64_t nBefore = Now();
  StopBackgroundJob();
  EXPECT_EQ(m_State.nSteps, 1) << "the device turn was served";
  EXPECT_GE(Now() - nBefore, 40 * kTicksPerMs);
  EXPECT_FALSE(IsBackgroundJobRunning());
}

// The job's device work runs while the main thread is parked in the hand-over, and
// the main thread parks only when it finds the job waiting.
void HandOverJob() {
  Log("job: started");
  WaitForGate();
  Log("job: asks for the device");
  BeginJobDeviceAccess();
  Log("job: device work begins");
  plat::Sleep(kDeviceWorkMs);
  Log("job: device work ends");
  EndJobDeviceAccess();
}

TEST_F(BackgroundJobTest, HandOverParksTheMainThreadOnlyWhileTheJobUsesTheDevice) {
  ASSERT_TRUE(StartBackgroundJob(&HandOverJob));
  LetJobRun();  // blocked on the gate, not on the device
  int64_t nBefore = Now();
  ServeBackgroundJobDeviceAccess();
  EXPECT_EQ(Now(), nBefore);
  Log("main: served a job that was not waiting");

  plat::SetEvent(m_State.hGate);
  LetJobRun();  // now blocked waiting for its device turn
  Log("main: serves");
  nBefore = Now();
  ServeBackgroundJobDeviceAccess();
  const int64_t nParked = Now() - nBefore;
  Log("main: resumes");
  ReapJob();

  // The main thread stayed parked through the job's whole device work.
  EXPECT_GE(nParked, int64_t{kDeviceWorkMs} * kTicksPerMs);
  const std::vector<std::string> expected = {
      "job: started",         "main: served a job that was not waiting",
      "job: asks for the device", "main: serves",
      "job: device work begins",  "job: device work ends",
      "main: resumes",
  };
  EXPECT_EQ(TakeLog(), expected);
}

TEST_F(BackgroundJobTest, JobWithoutDeviceWorkNeverBlocksTheMainThread) {
  ASSERT_TRUE(StartBackgroundJob(&GatedJob));
  for (int i = 0; i < 3; ++i) {
    LetJobRun();
    const int64_t nBefore = Now();
    ServeBackgroundJobDeviceAccess();
    EXPECT_EQ(Now(), nBefore);
    EXPECT_FALSE(IsBackgroundJobDone());
  }
  plat::SetEvent(m_State.hGate);
  // Serving while it ends never waits either.
  while (!IsBackgroundJobDone()) ServeBackgroundJobDeviceAccess();
  EXPECT_EQ(m_State.nRuns, 1);
}

TEST_F(BackgroundJobTest, DeviceAccessCallsOffTheJobThreadDoNothing) {
  // No job: neither waits.
  BeginJobDeviceAccess();
  EndJobDeviceAccess();

  // With a job registered: from the main thread and from another thread.
  ASSERT_TRUE(StartBackgroundJob(&HandOverJob));
  LetJobRun();
  BeginJobDeviceAccess();
  EndJobDeviceAccess();
  EndJobDeviceAccess();
  std::thread other([] {
    BeginJobDeviceAccess();
    EndJobDeviceAccess();
  });
  other.join();
  // Had the main thread's Begin marked the job as waiting, this would hand over the
  // device and park for good.
  const int64_t nBefore = Now();
  ServeBackgroundJobDeviceAccess();
  EXPECT_EQ(Now(), nBefore);

  // Had an End released the resume count, this would return before the job's work.
  plat::SetEvent(m_State.hGate);
  LetJobRun();
  const int64_t nServed = Now();
  ServeBackgroundJobDeviceAccess();
  EXPECT_GE(Now() - nServed, int64_t{kDeviceWorkMs} * kTicksPerMs);
  ReapJob();
}

TEST_F(BackgroundJobTest, SemaphoreFailureRefusesJobs) {
  static int32_t s_nCalls = 0;
  static int32_t s_nFailAt = 0;
  for (const int32_t nFailAt : {1, 2}) {
    SCOPED_TRACE(nFailAt);
    CloseBackgroundJob();
    s_nCalls = 0;
    s_nFailAt = nFailAt;
    CBackgroundJob::SetSemaphoreCreator([](int32_t lInitial, int32_t lMaximum) -> plat::HANDLE {
      return ++s_nCalls == s_nFailAt ? nullptr : plat::CreateSemaphore(lInitial, lMaximum);
    });
    EXPECT_FALSE(CBackgroundJob::GetInstance().Create());
    EXPECT_FALSE(StartBackgroundJob(&OtherJob));
    EXPECT_FALSE(IsBackgroundJobRunning());
    EXPECT_TRUE(IsBackgroundJobDone());
    CBackgroundJob::SetSemaphoreCreator(nullptr);
  }
  EXPECT_EQ(m_State.nRuns, 0);

  // Once creation succeeds, jobs run again.
  ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
  ASSERT_TRUE(StartBackgroundJob(&OtherJob));
  ReapJob();
  EXPECT_EQ(m_State.nRuns, 1);
}

TEST_F(BackgroundJobTest, ThreadCreationFailureRegistersNoJob) {
  // Fill the engine allocator, where the job's thread object would go.
  zeb2::CSafeMemoryAllocator* pAllocator = zeb2::CDX9System::GetAllocator();
  std::vector<void*> blocks;
  for (const size_t nSize : {size_t{65536}, size_t{4096}, size_t{256}, size_t{16}, size_t{1}})
    while (void* p = pAllocator->Alloc(nSize)) blocks.push_back(p);

  EXPECT_FALSE(StartBackgroundJob(&OtherJob));
  EXPECT_FALSE(IsBackgroundJobRunning());
  EXPECT_TRUE(IsBackgroundJobDone());
  StopBackgroundJob();  // returns: nothing to wait for

  for (void* p : blocks) pAllocator->Free(p);
  ASSERT_TRUE(StartBackgroundJob(&OtherJob));
  ReapJob();
  EXPECT_EQ(m_State.nRuns, 1);
}

TEST_F(BackgroundJobTest, ReapingClearsEveryFlagForTheNextJob) {
  ASSERT_TRUE(StartBackgroundJob(&GatedJob));
  RequestBackgroundJobStop();
  EXPECT_TRUE(IsBackgroundJobStopRequested());
  LetJobRun();
  EXPECT_FALSE(IsBackgroundJobDone());  // still running: nothing reaped
  EXPECT_TRUE(IsBackgroundJobStopRequested());
  plat::SetEvent(m_State.hGate);
  ReapJob();
  EXPECT_FALSE(IsBackgroundJobRunning());
  EXPECT_FALSE(IsBackgroundJobStopRequested());

  // The next job starts without a stop request and hands over as usual.
  ASSERT_TRUE(StartBackgroundJob(&OneDeviceStepJob));
  LetJobRun();
  EXPECT_EQ(m_State.nSteps, 0);
  ServeBackgroundJobDeviceAccess();
  EXPECT_EQ(m_State.nSteps, 1);
  ReapJob();
  EXPECT_FALSE(m_State.bStopAtStart);
  EXPECT_EQ(m_State.nRuns, 1);
}

}  // namespace

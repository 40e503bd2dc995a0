// The background job: at most one thread at a time that runs a long load (the battle,
// menu-scene models, voices, screen loads) while the main thread keeps drawing. The
// job owns two polled flags (finished, stop requested) and the device hand-over: the
// job may use the rendering device only while the main thread is parked at a
// hand-over point, so device calls stay on one thread at a time without a device lock.
//
// Hand-over: the job calls BeginJobDeviceAccess before each piece of device work and
// EndJobDeviceAccess after it; the main thread calls ServeBackgroundJobDeviceAccess
// once per frame, which parks it (only) while a waiting job does that work.
//
// What must run on the main thread (a question to the player in a box that takes the
// window as its parent) the job hands over the other way: CallOnMainThread waits until
// the main thread has run it at a hand-over point: each frame of a screen, the device
// hand-over, the waits for the job and the main thread's wait for a lock the job may
// hold (WaitServingBackgroundJob).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os.h"

namespace zeb2 {
class CDX9CriticalSection;
class CDX9SimpleThread;
}  // namespace zeb2

class CBackgroundJob {
 public:
  using PFN_JOB = void (*)();
  // Makes one hand-over semaphore (initial count, maximum count); null on failure.
  using PFN_CREATE_SEMAPHORE = plat::HANDLE (*)(int32_t lInitialCount, int32_t lMaximumCount);
  // A call the job hands to the main thread.
  using PFN_MAIN_CALL = void (*)(void* pContext);

  // The one job object, built (zeroed) on first use.
  static CBackgroundJob& GetInstance();

  // Start-up: the two hand-over semaphores (count 0, maximum 1) and the three flag
  // locks; flags and job cleared. Needs the engine system (the locks are engine
  // objects). False, with nothing left behind, when any of them cannot be made: no
  // job can start then, since a job without its hand-over would share the device.
  // True at once when already created.
  bool Create();
  // Exit: stops and reaps a job still registered (serving its device requests, so a
  // job waiting for the device can end), then releases the locks and closes the
  // semaphores. Create may run again afterwards.
  void Destroy();

  // Registers pfnJob and starts its thread (32 KB stack, priority index 2). False, and
  // nothing started, when a job is already registered (reap it first), pfnJob is null,
  // Create has not succeeded or the thread cannot be made. bOwnsRandom: the job draws
  // from the game's generator and owns it until it is reaped (HandRandomToJob); a job
  // that never draws (a voice's load) leaves it with the main thread, so the frame its
  // reap comes on changes no draw of a running battle.
  bool Start(PFN_JOB pfnJob, bool bOwnsRandom = true);
  // A job is registered: running, or finished and not yet reaped.
  bool IsRunning() const { return m_pfnJob.load(std::memory_order_acquire) != nullptr; }
  void RequestStop();
  // False with no job registered.
  bool IsStopRequested();
  // True when no job is registered. When the registered job has finished, joins and
  // releases its thread, clears it and every flag, and returns true; false while it runs.
  bool ReapIfFinished();

  // Job thread: waits until the main thread hands over the device. No-op elsewhere.
  void WaitForDeviceAccess();
  // Job thread: gives the device back to the parked main thread. No-op elsewhere.
  void EndDeviceAccess();
  // Main thread, once per frame at its hand-over point: when the job waits for the
  // device, lets it run and waits until it gives the device back.
  void ServeDeviceAccess();
  // Job thread: has pfnCall(pContext) run on the main thread at its next hand-over
  // point and returns once it has run. False, with nothing run, on any other thread.
  bool CallOnMainThread(PFN_MAIN_CALL pfnCall, void* pContext);
  // Main thread: runs the call the job hands over, if one waits, and lets the job go
  // on. Nothing on the job's thread.
  void ServeMainThreadCall();
  // Main thread: waits for hObject (an event or a semaphore, taken as WaitForSingleObject
  // takes it) while serving the job's calls, so a job that asks the main thread while
  // holding what it waits for cannot stall both. A plain wait on the job's thread or
  // before Create. True once the object was signalled; false when the wait failed.
  bool WaitServingCalls(plat::HANDLE hObject);
  // Requests a stop and serves the job's device requests until it has finished, then
  // reaps it, blocking in between. Returns at once with no job registered.
  void Stop();
  // The same without the stop request: the job runs to its end.
  void Wait();

  // Replaces the call that makes the hand-over semaphores (null restores the
  // platform's), so tests can make Create fail.
  static void SetSemaphoreCreator(PFN_CREATE_SEMAPHORE pfnCreate);

 private:
  friend uint32_t BackgroundJobThreadProc(zeb2::CDX9SimpleThread* pThread, void* pJob);

  CBackgroundJob() = default;
  // Whether the job's thread has set finished (under finishedLock).
  bool IsFinished();
  // Joins and releases the finished job's thread, clears the job and the flags.
  void Reap();
  void ReleaseObjects();

  zeb2::CDX9CriticalSection* m_pFinishedLock = nullptr;
  zeb2::CDX9CriticalSection* m_pStopLock = nullptr;
  zeb2::CDX9CriticalSection* m_pDeviceLock = nullptr;
  // Released by the main thread to let the job use the device.
  plat::HANDLE m_hDeviceTurn = nullptr;
  // Released by the job when it has finished with the device.
  plat::HANDLE m_hResume = nullptr;
  // Auto-reset; set by the job after it has set finished or waiting-for-device: what
  // Stop blocks on between its checks.
  plat::HANDLE m_hStopWake = nullptr;
  // Auto-reset: the job has handed a call to the main thread; the call has run.
  plat::HANDLE m_hMainCallPosted = nullptr;
  plat::HANDLE m_hMainCallDone = nullptr;
  // The call handed over (under m_pDeviceLock); null when none waits.
  PFN_MAIN_CALL m_pfnMainCall = nullptr;
  void* m_pMainCallContext = nullptr;
  zeb2::CDX9SimpleThread* m_pThread = nullptr;
  // Non-null exactly while a job is registered. Written by the main thread only, but
  // read from the job and file-worker threads, hence atomic.
  std::atomic<PFN_JOB> m_pfnJob{nullptr};
  bool m_bFinished = false;
  bool m_bStopRequested = false;
  bool m_bWaitingForDevice = false;
  // The registered job owns the game's generator (main thread only).
  bool m_bOwnsRandom = false;
  // The registered job's thread: the only thread whose hand-over calls do anything.
  std::atomic<uint32_t> m_dwJobThreadId{0};
};

// The job thread's entry: runs the job, then sets finished. pJob is the job object.
uint32_t BackgroundJobThreadProc(zeb2::CDX9SimpleThread* pThread, void* pJob);

// Global forms on the one job object.
bool StartBackgroundJob(CBackgroundJob::PFN_JOB pfnJob, bool bOwnsRandom = true);
bool IsBackgroundJobRunning();
// Whether a background job is registered; the same as IsBackgroundJobRunning. The
// frame pacing sleeps instead of yielding while one is, so the job's thread gets time.
bool IsBackgroundJobRegistered();
void RequestBackgroundJobStop();
bool IsBackgroundJobStopRequested();
bool IsBackgroundJobDone();
void BeginJobDeviceAccess();
void EndJobDeviceAccess();
void ServeBackgroundJobDeviceAccess();
// CallOnMainThread, ServeMainThreadCall and WaitServingCalls on the one job object.
bool CallOnBackgroundJobMainThread(CBackgroundJob::PFN_MAIN_CALL pfnCall, void* pContext);
void ServeBackgroundJobMainThreadCall();
bool WaitServingBackgroundJob(plat::HANDLE hObject);
// The exit's and the battle release's wait: RequestBackgroundJobStop, then serve the
// job's device requests until it has finished, and reap it.
void StopBackgroundJob();
// A wait for the job's end without a stop request (CBackgroundJob::Wait).
void WaitForBackgroundJob();
void CloseBackgroundJob();

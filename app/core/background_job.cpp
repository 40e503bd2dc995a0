/*
 * Keeps one job thread and the main thread in step through flags read under locks, two semaphores
 * and three events. Create must succeed before Start; the job then runs until its thread sets the
 * finished flag, and Reap, reached from ReapIfFinished or Wait, makes room for the next one. For
 * device work the job raises its waiting flag and blocks until ServeDeviceAccess gives it the turn
 * and parks the main thread. A main-thread call goes the other way through a single slot guarded
 * by the device lock. The stored job thread id makes the job-side hand-over calls do nothing on
 * other threads.
 */
#include "app/core/background_job.h"

#include "app/core/game_random.h"
#include "app/core/system_utils.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"

namespace {

constexpr uint32_t kJobStackSize = 32768;
constexpr int32_t kJobPriorityIndex = 2;

std::atomic<CBackgroundJob::PFN_CREATE_SEMAPHORE> g_pfnCreateSemaphore{nullptr};

plat::HANDLE CreateHandOverSemaphore() {
  CBackgroundJob::PFN_CREATE_SEMAPHORE pfnCreate = g_pfnCreateSemaphore.load(std::memory_order_acquire);
  if (!pfnCreate) pfnCreate = &plat::CreateSemaphore;
  // Count 0 makes the first wait block, and a release that comes before its wait is kept: if
  // EndDeviceAccess runs before the main thread reaches its wait, the count goes from 0 to 1 and
  // that wait passes at once.
  return pfnCreate(0, 1);
}

// Sets or reads one flag under its lock.
void SetFlag(zeb2::CDX9CriticalSection* pLock, bool* pbFlag, bool bValue) {
  pLock->Enter();
  *pbFlag = bValue;
  pLock->Leave();
}
bool ReadFlag(zeb2::CDX9CriticalSection* pLock, const bool* pbFlag) {
  pLock->Enter();
  const bool bValue = *pbFlag;
  pLock->Leave();
  return bValue;
}

}  // namespace

CBackgroundJob& CBackgroundJob::GetInstance() {
  static CBackgroundJob s_Job;
  return s_Job;
}

void CBackgroundJob::SetSemaphoreCreator(PFN_CREATE_SEMAPHORE pfnCreate) {
  g_pfnCreateSemaphore.store(pfnCreate, std::memory_order_release);
}

bool CBackgroundJob::Create() {
  // The finished lock doubles as the mark that Create has succeeded; ReleaseObjects nulls it, so a
  // failed Create can be tried again.
  if (m_pFinishedLock) return true;
  m_hDeviceTurn = CreateHandOverSemaphore();
  m_hResume = CreateHandOverSemaphore();
  m_hStopWake = plat::CreateEvent(false, false);
  m_hMainCallPosted = plat::CreateEvent(false, false);
  m_hMainCallDone = plat::CreateEvent(false, false);
  m_pFinishedLock = zeb2::CDX9System::CreateCriticalSection();
  m_pStopLock = zeb2::CDX9System::CreateCriticalSection();
  m_pDeviceLock = zeb2::CDX9System::CreateCriticalSection();
  if (!m_hDeviceTurn || !m_hResume || !m_hStopWake || !m_hMainCallPosted || !m_hMainCallDone || !m_pFinishedLock ||
      !m_pStopLock || !m_pDeviceLock) {
    ReleaseObjects();
    return false;
  }
  m_pThread = nullptr;
  m_pfnJob.store(nullptr, std::memory_order_release);
  m_dwJobThreadId.store(0, std::memory_order_release);
  m_bFinished = false;
  m_bStopRequested = false;
  m_bWaitingForDevice = false;
  m_pfnMainCall = nullptr;
  m_pMainCallContext = nullptr;
  return true;
}

void CBackgroundJob::ReleaseObjects() {
  for (zeb2::CDX9CriticalSection** ppLock : {&m_pFinishedLock, &m_pStopLock, &m_pDeviceLock}) {
    if (*ppLock) zeb2::CDX9System::ReleaseResource(*ppLock);
    *ppLock = nullptr;
  }
  for (plat::HANDLE* phHandle : {&m_hDeviceTurn, &m_hResume, &m_hStopWake, &m_hMainCallPosted, &m_hMainCallDone}) {
    if (*phHandle) plat::CloseHandle(*phHandle);
    *phHandle = nullptr;
  }
}

void CBackgroundJob::Destroy() {
  // Joining a job that waits for its device turn would never return: serve it to
  // the end instead.
  Stop();
  ReleaseObjects();
}

bool CBackgroundJob::Start(PFN_JOB pfnJob, bool bOwnsRandom) {
  if (!pfnJob || IsRunning() || !m_pFinishedLock) return false;
  // Stored before the thread exists, because BackgroundJobThreadProc reads it; from here on
  // IsRunning is true.
  m_pfnJob.store(pfnJob, std::memory_order_release);
  // A job that draws owns the game generator until it is reaped.
  m_bOwnsRandom = bOwnsRandom;
  // The generator changes hands before the job can run, so the two threads never both own it.
  if (m_bOwnsRandom) HandRandomToJob();
  zeb2::CDX9SimpleThread* pThread =
      zeb2::CDX9System::CreateSimpleThread(&BackgroundJobThreadProc, this, kJobStackSize, kJobPriorityIndex);
  if (!pThread) {
    // A registered job without a thread would never finish, and every wait for it
    // would hang.
    m_pfnJob.store(nullptr, std::memory_order_release);
    if (m_bOwnsRandom) TakeRandomBack();
    m_bOwnsRandom = false;
    return false;
  }
  m_pThread = pThread;
  // The id must be in place before the start event is set. A job running without it would fail the
  // thread check in WaitForDeviceAccess and go on to the device without waiting for its turn.
  m_dwJobThreadId.store(pThread->GetThreadId(), std::memory_order_release);
  plat::SetEvent(pThread->GetStartEvent());
  return true;
}

uint32_t BackgroundJobThreadProc(zeb2::CDX9SimpleThread* /*pThread*/, void* pJob) {
  CBackgroundJob* pBackgroundJob = static_cast<CBackgroundJob*>(pJob);
  if (CBackgroundJob::PFN_JOB pfnJob = pBackgroundJob->m_pfnJob.load(std::memory_order_acquire)) pfnJob();
  SetFlag(pBackgroundJob->m_pFinishedLock, &pBackgroundJob->m_bFinished, true);
  plat::SetEvent(pBackgroundJob->m_hStopWake);
  return 0;
}

void CBackgroundJob::RequestStop() {
  // With no job registered the request is dropped, so it cannot stop a job started later.
  if (IsRunning()) SetFlag(m_pStopLock, &m_bStopRequested, true);
}

bool CBackgroundJob::IsStopRequested() {
  if (!IsRunning()) return false;
  return ReadFlag(m_pStopLock, &m_bStopRequested);
}

bool CBackgroundJob::IsFinished() { return ReadFlag(m_pFinishedLock, &m_bFinished); }

void CBackgroundJob::Reap() {
  // The join comes first: only after it can the job no longer draw random numbers or touch the
  // flags cleared below.
  m_pThread->Join();
  if (m_bOwnsRandom) TakeRandomBack();
  m_bOwnsRandom = false;
  zeb2::CDX9System::ReleaseResource(m_pThread);
  m_pThread = nullptr;
  m_dwJobThreadId.store(0, std::memory_order_release);
  m_pfnJob.store(nullptr, std::memory_order_release);
  SetFlag(m_pFinishedLock, &m_bFinished, false);
  SetFlag(m_pStopLock, &m_bStopRequested, false);
  SetFlag(m_pDeviceLock, &m_bWaitingForDevice, false);
}

bool CBackgroundJob::ReapIfFinished() {
  if (!IsRunning()) return true;
  if (!IsFinished()) return false;
  Reap();
  return true;
}

void CBackgroundJob::WaitForDeviceAccess() {
  if (plat::GetCurrentThreadId() != m_dwJobThreadId.load(std::memory_order_acquire)) return;
  // The flag goes up before the event, so a main thread woken in Wait finds it set. It is lowered
  // once the turn has come, while the main thread is still parked, so one request is not served
  // twice.
  SetFlag(m_pDeviceLock, &m_bWaitingForDevice, true);
  plat::SetEvent(m_hStopWake);
  WaitForHandle(m_hDeviceTurn);
  SetFlag(m_pDeviceLock, &m_bWaitingForDevice, false);
}

void CBackgroundJob::EndDeviceAccess() {
  if (plat::GetCurrentThreadId() != m_dwJobThreadId.load(std::memory_order_acquire)) return;
  plat::ReleaseSemaphore(m_hResume, 1, nullptr);
}

bool CBackgroundJob::CallOnMainThread(PFN_MAIN_CALL pfnCall, void* pContext) {
  if (pfnCall == nullptr || plat::GetCurrentThreadId() != m_dwJobThreadId.load(std::memory_order_acquire)) {
    return false;
  }
  // Function and context are written under one lock, so the main thread cannot pick up one without
  // the other.
  m_pDeviceLock->Enter();
  m_pfnMainCall = pfnCall;
  m_pMainCallContext = pContext;
  m_pDeviceLock->Leave();
  plat::SetEvent(m_hMainCallPosted);
  WaitForHandle(m_hMainCallDone);
  return true;
}

void CBackgroundJob::ServeMainThreadCall() {
  if (!m_pDeviceLock || plat::GetCurrentThreadId() == m_dwJobThreadId.load(std::memory_order_acquire)) return;
  m_pDeviceLock->Enter();
  const PFN_MAIN_CALL pfnCall = m_pfnMainCall;
  void* pContext = m_pMainCallContext;
  // The slot is emptied before the call runs, so a nested ServeMainThreadCall inside it does not
  // run it again. The lock is released first too, as the call may take long; the job stays blocked
  // until the done event.
  m_pfnMainCall = nullptr;
  m_pMainCallContext = nullptr;
  m_pDeviceLock->Leave();
  if (pfnCall == nullptr) return;
  pfnCall(pContext);
  plat::SetEvent(m_hMainCallDone);
}

bool CBackgroundJob::WaitServingCalls(plat::HANDLE hObject) {
  if (!m_hMainCallPosted || plat::GetCurrentThreadId() == m_dwJobThreadId.load(std::memory_order_acquire)) {
    return plat::WaitForSingleObject(hObject, plat::INFINITE) == plat::WAIT_OBJECT_0;
  }
  const plat::HANDLE ahWait[2] = {hObject, m_hMainCallPosted};
  for (;;) {
    // Serving comes before each wait because an earlier wait may have used up the posted event
    // while the call still sits in the slot. The opposite case, an event left over from a call
    // already served, costs one empty turn of the loop.
    ServeMainThreadCall();
    const uint32_t dwResult = plat::WaitForMultipleObjects(2, ahWait, false, plat::INFINITE);
    // Index 1 means a call was posted, so the loop goes round; index 0 is the object itself and
    // gives true; a failed wait gives false.
    if (dwResult != plat::WAIT_OBJECT_0 + 1) return dwResult == plat::WAIT_OBJECT_0;
  }
}

void CBackgroundJob::ServeDeviceAccess() {
  ServeMainThreadCall();
  if (!m_pDeviceLock || !ReadFlag(m_pDeviceLock, &m_bWaitingForDevice)) return;
  // The device belongs to the job while it holds it, and comes back afterwards.
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  plat::IGfxDevice* pD3DDevice = pDevice != nullptr ? pDevice->GetD3DDevice() : nullptr;
  // The device's recorded thread is saved here, set to the job's before the turn is released, and
  // restored once the job gives the device back. Without a device the hand-over still takes place,
  // so a waiting job is not left blocked.
  const uint32_t dwOwner = pD3DDevice != nullptr ? plat::GetGfxDeviceThread(pD3DDevice) : 0;
  if (pD3DDevice != nullptr) plat::SetGfxDeviceThread(pD3DDevice, m_dwJobThreadId.load(std::memory_order_acquire));
  plat::ReleaseSemaphore(m_hDeviceTurn, 1, nullptr);
  // A read inside the job's device work may still ask the player something.
  WaitServingCalls(m_hResume);
  if (pD3DDevice != nullptr) plat::SetGfxDeviceThread(pD3DDevice, dwOwner);
}

void CBackgroundJob::Stop() {
  RequestStop();
  Wait();
}

void CBackgroundJob::Wait() {
  // The job sets its flag before the event, so a signal given between a check here and
  // the wait stays in the event; one left from earlier costs a check.
  while (IsRunning()) {
    ServeMainThreadCall();
    if (IsFinished()) {
      Reap();
      return;
    }
    // A job blocked on its device turn cannot finish by itself, so waiting for the finished flag
    // alone would hang.
    if (ReadFlag(m_pDeviceLock, &m_bWaitingForDevice)) {
      ServeDeviceAccess();
    } else {
      // A call handed over wakes the wait as well; the loop serves it.
      const plat::HANDLE ahWait[2] = {m_hStopWake, m_hMainCallPosted};
      // The result is not needed: whichever event woke the thread, the loop checks the call slot
      // and both flags again.
      plat::WaitForMultipleObjects(2, ahWait, false, plat::INFINITE);
    }
  }
}

bool StartBackgroundJob(CBackgroundJob::PFN_JOB pfnJob, bool bOwnsRandom) {
  return CBackgroundJob::GetInstance().Start(pfnJob, bOwnsRandom);
}
bool IsBackgroundJobRunning() { return CBackgroundJob::GetInstance().IsRunning(); }
bool IsBackgroundJobRegistered() { return IsBackgroundJobRunning(); }
void RequestBackgroundJobStop() { CBackgroundJob::GetInstance().RequestStop(); }
bool IsBackgroundJobStopRequested() { return CBackgroundJob::GetInstance().IsStopRequested(); }
// More than a query: when the job has finished, this call joins its thread and clears the
// registration, so a new job can start only after it or one of the waits has run.
bool IsBackgroundJobDone() { return CBackgroundJob::GetInstance().ReapIfFinished(); }
void BeginJobDeviceAccess() { CBackgroundJob::GetInstance().WaitForDeviceAccess(); }
void EndJobDeviceAccess() { CBackgroundJob::GetInstance().EndDeviceAccess(); }
void ServeBackgroundJobDeviceAccess() { CBackgroundJob::GetInstance().ServeDeviceAccess(); }
bool CallOnBackgroundJobMainThread(CBackgroundJob::PFN_MAIN_CALL pfnCall, void* pContext) {
  return CBackgroundJob::GetInstance().CallOnMainThread(pfnCall, pContext);
}
void ServeBackgroundJobMainThreadCall() { CBackgroundJob::GetInstance().ServeMainThreadCall(); }
bool WaitServingBackgroundJob(plat::HANDLE hObject) { return CBackgroundJob::GetInstance().WaitServingCalls(hObject); }
void StopBackgroundJob() { CBackgroundJob::GetInstance().Stop(); }
void WaitForBackgroundJob() { CBackgroundJob::GetInstance().Wait(); }
void CloseBackgroundJob() { CBackgroundJob::GetInstance().Destroy(); }

// Threads on POSIX threads. A thread object is shared by its handle and by the running
// thread; whichever lets go last frees it. A thread whose handle is closed while it
// runs is detached; one that has ended by then is joined, so no thread is left
// unreaped either way.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/clock_internal.h"
#include "platform/os.h"

namespace plat {
namespace detail {
namespace {

// Stacks smaller than this are raised to it: the engine asks for a few KiB, sized for
// another platform, and sanitizer builds need far more.
constexpr size_t kMinimumStackSize = 1024 * 1024;
constexpr size_t kStackGranularity = 64 * 1024;

std::atomic<uint32_t> g_dwNextThreadId{1};

uint32_t NewThreadId() {
  uint32_t dwId = g_dwNextThreadId.fetch_add(1, std::memory_order_relaxed);
  if (dwId == 0) dwId = g_dwNextThreadId.fetch_add(1, std::memory_order_relaxed);  // never 0
  return dwId;
}

uintptr_t ProcessAffinityMask() {
  static const uintptr_t dwMask = [] {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwActiveProcessorMask;
  }();
  return dwMask;
}

// Priority and affinity as recorded for one thread.
struct SThreadSettings {
  std::atomic<int> nPriority{THREAD_PRIORITY_NORMAL};
  std::atomic<uintptr_t> dwAffinity{0};
};

class CThread final : public CWaitable {
 public:
  CThread(size_t nStackSize, LPTHREAD_START_ROUTINE pfnStart, void* pParameter)
      : m_nStackSize(nStackSize), m_pfnStart(pfnStart), m_pParameter(pParameter), m_dwId(NewThreadId()) {
    m_settings.dwAffinity.store(ProcessAffinityMask(), std::memory_order_relaxed);
  }

  bool IsSignalled() const override { return m_bEnded; }
  void Acquire() override {}

  uint32_t Id() const { return m_dwId; }
  SThreadSettings& Settings() { return m_settings; }
  uint32_t ExitCodeLocked() const { return m_bEnded ? m_dwExitCode : STILL_ACTIVE; }

  // Returns the previous suspend count, 0xFFFFFFFF when the host refuses the thread.
  uint32_t ResumeLocked() {
    if (m_dwSuspendCount == 0) return 0;
    if (m_dwSuspendCount > 1) return m_dwSuspendCount--;
    if (!StartLocked()) return 0xFFFFFFFFu;
    m_dwSuspendCount = 0;
    return 1;
  }

  void SetSuspendedLocked() { m_dwSuspendCount = 1; }

  void CloseFromHandle() override {
    bool bJoin = false;
    {
      SchedulerLock lock(g_schedulerMutex);
      m_bHandleClosed = true;
      if (m_bStarted && !m_bEnded) {
        pthread_detach(m_thread);  // the thread frees the object when it ends
        return;
      }
      bJoin = m_bStarted;
    }
    if (bJoin) pthread_join(m_thread, nullptr);  // ended: only the host's teardown is left
    delete this;
  }

 private:
  bool StartLocked() {
    // A thread started on the virtual clock takes part in it from this moment, so its
    // creator cannot let time run ahead before it has been scheduled.
    m_bParticipant = IsVirtualLocked();
    m_uGeneration = ClockGenerationLocked();
    size_t nStack = std::max(m_nStackSize, kMinimumStackSize);
    if (nStack > SIZE_MAX / 2) return false;  // no host can give that; rounding would wrap
    nStack = (nStack + kStackGranularity - 1) / kStackGranularity * kStackGranularity;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    bool bOk = pthread_attr_setstacksize(&attr, nStack) == 0 && pthread_create(&m_thread, &attr, &Main, this) == 0;
    pthread_attr_destroy(&attr);
    if (!bOk) return false;
    m_bStarted = true;
    if (m_bParticipant) AddRunningParticipantLocked();
    return true;
  }

  static void* Main(void* pArgument);

  void Finish(uint32_t dwExitCode) {
    bool bDelete = false;
    {
      SchedulerLock lock(g_schedulerMutex);
      m_dwExitCode = dwExitCode;
      m_bEnded = true;
      // Waiters are running again before this thread stops counting, so time cannot
      // jump between the two.
      WakeWaitersLocked(this);
      if (m_bParticipant) RemoveRunningParticipantLocked(m_uGeneration);
      bDelete = m_bHandleClosed;
    }
    if (bDelete) delete this;
  }

  const size_t m_nStackSize;
  const LPTHREAD_START_ROUTINE m_pfnStart;
  void* const m_pParameter;
  const uint32_t m_dwId;
  SThreadSettings m_settings;
  pthread_t m_thread{};
  // Under the scheduler lock.
  uint32_t m_dwSuspendCount = 0;
  uint32_t m_dwExitCode = STILL_ACTIVE;
  bool m_bStarted = false;
  bool m_bEnded = false;
  bool m_bHandleClosed = false;
  bool m_bParticipant = false;
  uint64_t m_uGeneration = 0;
};

// What the calling thread knows of itself. Threads not created here (the main thread,
// threads of libraries) get an identifier and settings of their own on first use.
struct SCurrentThread {
  CThread* pThread = nullptr;
  uint32_t dwId = 0;
  SThreadSettings* pSettings = nullptr;
  SThreadSettings ownSettings;
};
thread_local SCurrentThread t_current;

SCurrentThread& CurrentThread() {
  SCurrentThread& current = t_current;
  if (current.dwId == 0) {
    current.dwId = NewThreadId();
    current.ownSettings.dwAffinity.store(ProcessAffinityMask(), std::memory_order_relaxed);
    current.pSettings = &current.ownSettings;
  }
  return current;
}

void* CThread::Main(void* pArgument) {
  auto* pThread = static_cast<CThread*>(pArgument);
  SCurrentThread& current = t_current;
  current.pThread = pThread;
  current.dwId = pThread->m_dwId;
  current.pSettings = &pThread->m_settings;
  if (pThread->m_bParticipant) SetCurrentThreadParticipant(pThread->m_uGeneration);
  const uint32_t dwExitCode = pThread->m_pfnStart(pThread->m_pParameter);
  current.pThread = nullptr;
  current.pSettings = &current.ownSettings;
  pThread->Finish(dwExitCode);
  return nullptr;
}

HANDLE const kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

CThread* FindThreadLocked(HANDLE hThread) { return dynamic_cast<CThread*>(FindWaitableLocked(hThread)); }

// Runs fn on the settings a handle names (the pseudo handle names the calling thread's).
template <class Fn>
bool WithSettings(HANDLE hThread, Fn&& fn) {
  if (hThread == kCurrentThreadPseudoHandle) {
    fn(*CurrentThread().pSettings);
    return true;
  }
  SchedulerLock lock(g_schedulerMutex);
  CThread* pThread = FindThreadLocked(hThread);
  if (!pThread) return false;
  fn(pThread->Settings());
  return true;
}

bool IsValidPriority(int nPriority) {
  return nPriority == THREAD_PRIORITY_IDLE || nPriority == THREAD_PRIORITY_TIME_CRITICAL ||
         (nPriority >= THREAD_PRIORITY_LOWEST && nPriority <= THREAD_PRIORITY_HIGHEST);
}

}  // namespace
}  // namespace detail

using namespace detail;

HANDLE CreateThread(size_t nStackSize, LPTHREAD_START_ROUTINE pfnStart, void* pParameter, uint32_t dwFlags,
                    uint32_t* pdwThreadId) {
  if (!pfnStart) return nullptr;
  auto* pThread = new CThread(nStackSize, pfnStart, pParameter);
  {
    SchedulerLock lock(g_schedulerMutex);
    // The host thread is made on the first resume, so a suspended thread whose handle
    // is closed unresumed leaves nothing behind.
    pThread->SetSuspendedLocked();
    if (!(dwFlags & CREATE_SUSPENDED) && pThread->ResumeLocked() != 1) {
      lock.unlock();
      delete pThread;
      return nullptr;
    }
    RegisterWaitableLocked(pThread);
  }
  if (pdwThreadId) *pdwThreadId = pThread->Id();
  return pThread;
}

uint32_t ResumeThread(HANDLE hThread) {
  SchedulerLock lock(g_schedulerMutex);
  CThread* pThread = FindThreadLocked(hThread);
  if (!pThread) return hThread == kCurrentThreadPseudoHandle ? 0 : 0xFFFFFFFFu;
  return pThread->ResumeLocked();
}

bool SetThreadPriority(HANDLE hThread, int nPriority) {
  if (!IsValidPriority(nPriority)) return false;
  return WithSettings(hThread, [&](SThreadSettings& settings) { settings.nPriority.store(nPriority); });
}

int GetThreadPriority(HANDLE hThread) {
  int nPriority = THREAD_PRIORITY_ERROR_RETURN;
  WithSettings(hThread, [&](SThreadSettings& settings) { nPriority = settings.nPriority.load(); });
  return nPriority;
}

bool GetExitCodeThread(HANDLE hThread, uint32_t* pdwExitCode) {
  if (!pdwExitCode) return false;
  if (hThread == kCurrentThreadPseudoHandle) {
    *pdwExitCode = STILL_ACTIVE;
    return true;
  }
  SchedulerLock lock(g_schedulerMutex);
  CThread* pThread = FindThreadLocked(hThread);
  if (!pThread) return false;
  *pdwExitCode = pThread->ExitCodeLocked();
  return true;
}

uint32_t GetCurrentThreadId() { return CurrentThread().dwId; }

uintptr_t SetThreadAffinityMask(HANDLE hThread, uintptr_t dwMask) {
  // A mask naming no processor of this machine is refused, as the host would.
  if (dwMask == 0 || (dwMask & ~ProcessAffinityMask()) != 0) return 0;
  uintptr_t dwPrevious = 0;
  WithSettings(hThread, [&](SThreadSettings& settings) { dwPrevious = settings.dwAffinity.exchange(dwMask); });
  return dwPrevious;
}

HANDLE GetCurrentThread() { return kCurrentThreadPseudoHandle; }

}  // namespace plat

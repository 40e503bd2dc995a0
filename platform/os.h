// Kernel services the game and the engine expect of their host system: threads,
// waitable objects, critical sections, interlocked counters, the performance
// counter, sleep, time and processor information. Shaped after the calls the
// engine makes so that its code reads like them; the implementation is ours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// Opaque handle of a waitable kernel object (event, semaphore, thread).
struct KernelObject;
using HANDLE = KernelObject*;

constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;
constexpr uint32_t STILL_ACTIVE = 259;
constexpr uint32_t CREATE_SUSPENDED = 0x4;

// Thread priorities as the engine passes them.
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
// GetThreadPriority's answer for a bad handle.
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// --- waitable objects -------------------------------------------------------
HANDLE CreateEvent(bool bManualReset, bool bInitialState);
bool SetEvent(HANDLE hEvent);
bool ResetEvent(HANDLE hEvent);

HANDLE CreateSemaphore(int32_t lInitialCount, int32_t lMaximumCount);
// Fails (false, count unchanged) when the count would exceed the maximum.
bool ReleaseSemaphore(HANDLE hSemaphore, int32_t lReleaseCount, int32_t* plPreviousCount);

// WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT, WAIT_FAILED for a bad handle.
uint32_t WaitForSingleObject(HANDLE hObject, uint32_t dwMilliseconds);
constexpr uint32_t MAXIMUM_WAIT_OBJECTS = 64;
// Any one of the objects (WAIT_OBJECT_0 + the lowest index signalled, acquired alone)
// or, with bWaitAll, all of them at once (WAIT_OBJECT_0). WAIT_TIMEOUT; WAIT_FAILED for
// no handles, more than MAXIMUM_WAIT_OBJECTS, a bad handle, or one handle twice in a
// wait for all.
uint32_t WaitForMultipleObjects(uint32_t nCount, const HANDLE* pHandles, bool bWaitAll, uint32_t dwMilliseconds);
bool CloseHandle(HANDLE hObject);

// --- threads ----------------------------------------------------------------
using LPTHREAD_START_ROUTINE = uint32_t (*)(void* pParameter);

// Creates a thread running pfnStart(pParameter); CREATE_SUSPENDED in dwFlags keeps it
// waiting for ResumeThread. The stack size is raised to the platform minimum. The
// handle is signalled when the thread has ended.
HANDLE CreateThread(size_t nStackSize, LPTHREAD_START_ROUTINE pfnStart, void* pParameter,
                    uint32_t dwFlags, uint32_t* pdwThreadId);
// Returns the previous suspend count, or 0xFFFFFFFF for a bad handle.
uint32_t ResumeThread(HANDLE hThread);
// Priorities are recorded (the host scheduler is not asked to change them).
bool SetThreadPriority(HANDLE hThread, int nPriority);
int GetThreadPriority(HANDLE hThread);
// STILL_ACTIVE while the thread runs.
bool GetExitCodeThread(HANDLE hThread, uint32_t* pdwExitCode);
uint32_t GetCurrentThreadId();
// Affinity is recorded per thread; returns the previous mask, 0 for a bad handle.
uintptr_t SetThreadAffinityMask(HANDLE hThread, uintptr_t dwMask);
HANDLE GetCurrentThread();

// --- critical sections (recursive, like the host's) --------------------------
struct CRITICAL_SECTION {
  alignas(16) unsigned char storage[64];
};
void InitializeCriticalSection(CRITICAL_SECTION* pSection);
void DeleteCriticalSection(CRITICAL_SECTION* pSection);
void EnterCriticalSection(CRITICAL_SECTION* pSection);
bool TryEnterCriticalSection(CRITICAL_SECTION* pSection);
void LeaveCriticalSection(CRITICAL_SECTION* pSection);

// --- interlocked counters ---------------------------------------------------
int32_t InterlockedIncrement(volatile int32_t* pValue);
int32_t InterlockedDecrement(volatile int32_t* pValue);
int32_t InterlockedExchange(volatile int32_t* pTarget, int32_t lValue);
int32_t InterlockedExchangeAdd(volatile int32_t* pTarget, int32_t lValue);
int32_t InterlockedCompareExchange(volatile int32_t* pTarget, int32_t lExchange, int32_t lComparand);

// --- time -------------------------------------------------------------------
bool QueryPerformanceCounter(int64_t* pCount);
bool QueryPerformanceFrequency(int64_t* pFrequency);
// Sleep(0) gives up the rest of the time slice.
void Sleep(uint32_t dwMilliseconds);
bool SwitchToThread();
// The C runtime's clock(): milliseconds since start-up.
int32_t clock();
// Milliseconds of the platform clock (the virtual clock in tests) as a 32-bit count
// that wraps: elapsed times are differences taken unsigned. Reading it does not
// advance the virtual clock.
uint32_t GetTickCount();

struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};
struct SYSTEMTIME {
  uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
// 100-ns intervals since 1601-01-01 UTC.
void GetSystemTimeAsFileTime(FILETIME* pTime);
void GetLocalTime(SYSTEMTIME* pTime);

// --- processor --------------------------------------------------------------
struct SYSTEM_INFO {
  uint32_t dwNumberOfProcessors;
  uintptr_t dwActiveProcessorMask;
  uint32_t dwPageSize;
};
void GetSystemInfo(SYSTEM_INFO* pInfo);

// --- debug output -----------------------------------------------------------
// Goes to stderr when enabled (EnableDebugOutput); off by default in tests.
void OutputDebugStringA(const char* pText);
void EnableDebugOutput(bool bEnable);

}  // namespace plat

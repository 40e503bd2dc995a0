/*
 * Builds the engine's singleton at the tail of a block the application supplies and runs the
 * engine allocator over the bytes before it. Threads and critical sections are carved from that
 * allocator, built with placement new, and handed back through the matching Destroy functions once
 * their count reaches zero. The static accessors look up one atomic pointer, so they give null or
 * a fallback before Create and after the last release. Create therefore has to come before threads
 * or critical sections are made.
 */
#include "engine/system/dx9_system.h"

#include <atomic>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zeb2 {

namespace {

std::atomic<CDX9System*> g_pSystem{nullptr};

// Engine allocator layout: 16-byte alignment, 16 size bins from 16 bytes.
constexpr uint32_t kAllocatorAlignShift = 4;
constexpr uint32_t kAllocatorMinBinShift = 4;
constexpr int32_t kAllocatorBinCount = 16;

// Processor identification and its time-stamp counter feature (function 1, EDX bit 4).
void ProbeProcessor(bool* pbProcessorId, bool* pbTimeStampCounter) {
  *pbProcessorId = false;
  *pbTimeStampCounter = false;
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    *pbProcessorId = true;
    *pbTimeStampCounter = (edx & (1u << 4)) != 0;
  }
#endif
}

}  // namespace

// --- the system -----------------------------------------------------------------

CDX9System* CDX9System::Create(void* pBlock, size_t nSize) {
  // Once the system exists, pBlock and nSize are ignored, and each such call adds a reference that
  // has to be released.
  if (CDX9System* pSystem = g_pSystem.load(std::memory_order_acquire)) {
    AddRefResource(pSystem);
    return pSystem;
  }
  if (!pBlock || nSize <= sizeof(CDX9System)) return nullptr;

  // The object takes the last bytes of the block; the head becomes the allocator region.
  const uintptr_t uBlock = reinterpret_cast<uintptr_t>(pBlock);
  // Rounds down so the object is aligned and still ends inside the block. For a block at 1000 of
  // 500 bytes and a 200-byte object aligned to 8, 1300 becomes 1296: the allocator gets 296 bytes
  // and 4 stay unused at the end.
  const uintptr_t uObject = (uBlock + nSize - sizeof(CDX9System)) & ~(uintptr_t{alignof(CDX9System)} - 1);
  // Rounding down can step below an unaligned block that is barely large enough: 201 bytes at 1001
  // give 1002, then 1000.
  if (uObject < uBlock) return nullptr;

  CDX9System* pSystem = new (reinterpret_cast<void*>(uObject)) CDX9System();
  g_pSystem.store(pSystem, std::memory_order_release);
  plat::InitializeCriticalSection(&pSystem->m_csResource);
  plat::InitializeCriticalSection(&pSystem->m_csAllocator);

  ProbeProcessor(&pSystem->m_bProcessorId, &pSystem->m_bTimeStampCounter);
  int64_t llFrequency = 0;
  // The performance counter is used only when the processor reports a time-stamp counter. On other
  // architectures the probe leaves both flags false, so the clock is chosen.
  if (pSystem->m_bTimeStampCounter && plat::QueryPerformanceFrequency(&llFrequency) && llFrequency > 0) {
    pSystem->m_bHighResCounter = true;
    pSystem->m_llFrequency = llFrequency;
  } else {
    pSystem->m_bHighResCounter = false;
    pSystem->m_llFrequency = kClockFrequency;
  }

  // The region ends exactly where the system object begins.
  pSystem->m_Allocator.Initialize(pBlock, uObject - uBlock, kAllocatorAlignShift, kAllocatorMinBinShift,
                                  kAllocatorBinCount);
  return pSystem;
}

CDX9System* CDX9System::GetInstance() { return g_pSystem.load(std::memory_order_acquire); }

// Ends with an explicit destructor call instead of delete, because the storage is part of the
// application's block. Nothing may use the object afterwards.
void CDX9System::Destroy() {
  m_Allocator.Detach();
  // Cleared before the locks go, so no caller picks up a deleted lock.
  g_pSystem.store(nullptr, std::memory_order_release);
  plat::DeleteCriticalSection(&m_csResource);
  plat::DeleteCriticalSection(&m_csAllocator);
  this->~CDX9System();
}

// Takes its source from the same system state as GetFrequency, so stamps are only comparable while
// that state is unchanged. On the clock, a difference of 250 at 1000 ticks per second is 0.25 s.
int64_t CDX9System::GetTime() {
  CDX9System* pSystem = GetInstance();
  if (pSystem && pSystem->m_bHighResCounter) {
    int64_t llCount = 0;
    plat::QueryPerformanceCounter(&llCount);
    return llCount;
  }
  return static_cast<int64_t>(plat::clock());
}

int64_t CDX9System::GetFrequency() {
  CDX9System* pSystem = GetInstance();
  return pSystem ? pSystem->m_llFrequency : kClockFrequency;
}

CSafeMemoryAllocator* CDX9System::GetAllocator() {
  CDX9System* pSystem = GetInstance();
  return pSystem ? &pSystem->m_Allocator : nullptr;
}

plat::CRITICAL_SECTION* CDX9System::GetResourceLock() {
  CDX9System* pSystem = GetInstance();
  return pSystem ? &pSystem->m_csResource : nullptr;
}

plat::CRITICAL_SECTION* CDX9System::GetAllocatorLock() {
  CDX9System* pSystem = GetInstance();
  return pSystem ? &pSystem->m_csAllocator : nullptr;
}

// --- reference counting ---------------------------------------------------------

int32_t CDX9System::AddRefResource(CResource* pObject) {
  if (!pObject) return 0;
  CDX9System* pSystem = GetInstance();
  // Without a system there is no lock to take, so the count changes unguarded.
  if (!pSystem) return ++pObject->m_nRefCount;
  plat::EnterCriticalSection(&pSystem->m_csResource);
  const int32_t nCount = ++pObject->m_nRefCount;
  plat::LeaveCriticalSection(&pSystem->m_csResource);
  return nCount;
}

int32_t CDX9System::ReleaseResource(CResource* pObject) {
  if (!pObject) return 0;
  CDX9System* pSystem = GetInstance();
  if (!pSystem) return pObject->Release();
  plat::EnterCriticalSection(&pSystem->m_csResource);
  const int32_t nCount = --pObject->m_nRefCount;
  // The system is the one object destroyed outside the lock; the others run Destroy with it held,
  // so memory they free goes back to the allocator under the resource lock.
  if (nCount == 0 && pObject == pSystem) {
    // The system deletes the lock it would otherwise be destroyed under.
    plat::LeaveCriticalSection(&pSystem->m_csResource);
    // pSystem and pObject are the same object and are gone after this call.
    pSystem->Destroy();
    return 0;
  }
  if (nCount == 0) pObject->Destroy();
  plat::LeaveCriticalSection(&pSystem->m_csResource);
  return nCount;
}

// --- threads --------------------------------------------------------------------

CDX9SimpleThread* CDX9System::CreateSimpleThread(PFN_THREAD_ENTRY pfnEntry, void* pUserValue,
                                                 uint32_t uStackSize, int32_t nPriorityIndex) {
  CSafeMemoryAllocator* pAllocator = GetAllocator();
  if (!pAllocator || !pfnEntry || nPriorityIndex < 0 || nPriorityIndex > 6) return nullptr;

  void* pMemory = pAllocator->Calloc(sizeof(CDX9SimpleThread));
  if (!pMemory) return nullptr;
  CDX9SimpleThread* pThread = new (pMemory) CDX9SimpleThread();
  pThread->m_pUserValue = pUserValue;
  pThread->m_pfnEntry = pfnEntry;

  // Created unsignalled, so ThreadProc blocks in its first wait until the creator signals.
  pThread->m_hStartEvent = plat::CreateEvent(false, false);
  if (!pThread->m_hStartEvent) {
    pThread->~CDX9SimpleThread();
    pAllocator->Free(pMemory);
    return nullptr;
  }
  uint32_t dwThreadId = 0;
  // Starts suspended so that the priority, the thread id and the second reference are in place
  // before ThreadProc can run.
  pThread->m_hThread =
      plat::CreateThread(uStackSize, &CDX9SimpleThread::ThreadProc, pThread, plat::CREATE_SUSPENDED, &dwThreadId);
  // Nobody else has seen the object yet, so it is undone directly rather than through
  // ReleaseResource.
  if (!pThread->m_hThread) {
    plat::CloseHandle(pThread->m_hStartEvent);
    pThread->~CDX9SimpleThread();
    pAllocator->Free(pMemory);
    return nullptr;
  }
  // Index 3 is normal priority and index 6 time critical.
  plat::SetThreadPriority(pThread->m_hThread, kThreadPriorities[nPriorityIndex]);
  pThread->m_dwThreadId = dwThreadId;
  // The creator's reference (from construction) and the running thread's, taken
  // before it runs so that an early release by the creator cannot free it under it.
  AddRefResource(pThread);
  plat::ResumeThread(pThread->m_hThread);
  return pThread;
}

// Can run on the very thread it describes, when ThreadProc drops the last reference. Closing the
// handle does not end that thread.
void CDX9System::DestroyThread(CDX9SimpleThread* pThread) {
  if (!pThread) return;
  plat::CloseHandle(pThread->m_hStartEvent);
  plat::CloseHandle(pThread->m_hThread);
  pThread->~CDX9SimpleThread();
  // Once the system is gone there is no allocator to take the memory back; it simply stays in the
  // application's block.
  if (CSafeMemoryAllocator* pAllocator = GetAllocator()) pAllocator->Free(pThread);
}

uint32_t CDX9SimpleThread::ThreadProc(void* pParameter) {
  CDX9SimpleThread* pThread = static_cast<CDX9SimpleThread*>(pParameter);
  // A start event that is never signalled leaves the thread here, holding its reference.
  plat::WaitForSingleObject(pThread->m_hStartEvent, plat::INFINITE);
  const uint32_t dwExitCode = pThread->m_pfnEntry(pThread, pThread->m_pUserValue);
  // Drops the running thread's own reference; the last one destroys the object.
  CDX9System::ReleaseResource(pThread);
  // The exit code sits in a local because pThread may already be destroyed.
  return dwExitCode;
}

void CDX9SimpleThread::Destroy() { CDX9System::DestroyThread(this); }

// The caller must hold a reference throughout, or the handle could be closed during the wait.
// Joining before the start event is signalled, or from the thread itself, never returns.
uint32_t CDX9SimpleThread::Join() {
  // Waiting on the handle rather than polling the exit code: an exit code equal to
  // the "still active" value must not look like a running thread.
  plat::WaitForSingleObject(m_hThread, plat::INFINITE);
  uint32_t dwExitCode = 0;
  plat::GetExitCodeThread(m_hThread, &dwExitCode);
  return dwExitCode;
}

// --- critical sections ----------------------------------------------------------

CDX9CriticalSection* CDX9System::CreateCriticalSection() {
  CSafeMemoryAllocator* pAllocator = GetAllocator();
  if (!pAllocator) return nullptr;
  void* pMemory = pAllocator->Calloc(sizeof(CDX9CriticalSection));
  if (!pMemory) return nullptr;
  CDX9CriticalSection* pSection = new (pMemory) CDX9CriticalSection();
  // Set up after construction, and deleted by DestroyCriticalSection before the destructor runs.
  plat::InitializeCriticalSection(&pSection->m_Section);
  return pSection;
}

// No thread may be inside the section or waiting for it when the last reference goes.
void CDX9System::DestroyCriticalSection(CDX9CriticalSection* pSection) {
  if (!pSection) return;
  plat::DeleteCriticalSection(&pSection->m_Section);
  pSection->~CDX9CriticalSection();
  if (CSafeMemoryAllocator* pAllocator = GetAllocator()) pAllocator->Free(pSection);
}

void CDX9CriticalSection::Destroy() { CDX9System::DestroyCriticalSection(this); }

}  // namespace zeb2

// The engine system: the one object every other engine object leans on. It lives at
// the end of a block the application supplies and lays the engine allocator over the
// rest of that block; it owns the engine's two locks (resource and allocator), the
// time source, and makes engine threads and critical sections.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/resource.h"
#include "engine/system/safe_memory_allocator.h"
#include "platform/os.h"

namespace zeb2 {

class CDX9SimpleThread;
class CDX9CriticalSection;

class CDX9System final : public CResource {
 public:
  using PFN_THREAD_ENTRY = uint32_t (*)(CDX9SimpleThread* pThread, void* pUserValue);

  // Thread priority index (0..6) -> host priority, idle up to time critical.
  static constexpr int kThreadPriorities[7] = {
      plat::THREAD_PRIORITY_IDLE,         plat::THREAD_PRIORITY_LOWEST, plat::THREAD_PRIORITY_BELOW_NORMAL,
      plat::THREAD_PRIORITY_NORMAL,       plat::THREAD_PRIORITY_ABOVE_NORMAL,
      plat::THREAD_PRIORITY_HIGHEST,      plat::THREAD_PRIORITY_TIME_CRITICAL};
  // Ticks per second when no high-resolution counter is in use (the C runtime clock).
  static constexpr int64_t kClockFrequency = 1000;

  // Returns the singleton, creating it on the first call inside pBlock (later calls
  // add a reference). Null when the block is not larger than the system object.
  static CDX9System* Create(void* pBlock, size_t nSize);
  // Null before creation and after destruction.
  static CDX9System* GetInstance();

  // Runs when the last reference goes: detaches the engine allocator and deletes the
  // locks. The block stays the application's.
  void Destroy() override;

  // Time stamp in counter ticks; GetFrequency ticks per second. Without a system the
  // C runtime clock is used.
  static int64_t GetTime();
  static int64_t GetFrequency();
  // The engine allocator over the block; null without a system.
  static CSafeMemoryAllocator* GetAllocator();
  // The resource lock, also taken around the device singleton's creation and
  // destruction; null without a system.
  static plat::CRITICAL_SECTION* GetResourceLock();
  // The lock every CSafeMemoryAllocator runs under; null without a system.
  static plat::CRITICAL_SECTION* GetAllocatorLock();

  // A new thread (count 1 for the creator), already running but waiting for its start
  // event, which the creator signals. The running thread holds a reference of its own
  // until its entry returns, so the creator may release its reference at any time.
  // Stack sizes are minimums. Null on failure or an index outside 0..6.
  static CDX9SimpleThread* CreateSimpleThread(PFN_THREAD_ENTRY pfnEntry, void* pUserValue,
                                              uint32_t uStackSize, int32_t nPriorityIndex);
  // A new initialised critical section with count 1; null when the allocator has no room.
  static CDX9CriticalSection* CreateCriticalSection();

  // Reference counting of objects shared between threads, under the resource lock.
  // ReleaseResource destroys the object at zero and returns the new count.
  static int32_t AddRefResource(CResource* pObject);
  static int32_t ReleaseResource(CResource* pObject);

  static void DestroyThread(CDX9SimpleThread* pThread);
  static void DestroyCriticalSection(CDX9CriticalSection* pSection);

  bool IsProcessorIdAvailable() const { return m_bProcessorId; }
  bool IsTimeStampCounterAvailable() const { return m_bTimeStampCounter; }
  bool IsHighResCounterInUse() const { return m_bHighResCounter; }

 private:
  CDX9System() = default;
  ~CDX9System() override = default;

  bool m_bProcessorId = false;
  bool m_bTimeStampCounter = false;
  bool m_bHighResCounter = false;
  int64_t m_llFrequency = kClockFrequency;
  CSafeMemoryAllocator m_Allocator;
  plat::CRITICAL_SECTION m_csResource;
  plat::CRITICAL_SECTION m_csAllocator;
};

class CDX9SimpleThread final : public CResource {
 public:
  // Returned to the engine allocator through CDX9System::DestroyThread.
  void Destroy() override;
  // Waits until the thread has ended and returns its exit code. The caller then drops
  // its reference with CDX9System::ReleaseResource.
  uint32_t Join();

  // Signalled by the creator to let the entry function run (auto-reset).
  plat::HANDLE GetStartEvent() const { return m_hStartEvent; }
  plat::HANDLE GetHandle() const { return m_hThread; }
  uint32_t GetThreadId() const { return m_dwThreadId; }
  void* GetUserValue() const { return m_pUserValue; }

 private:
  friend class CDX9System;
  CDX9SimpleThread() = default;
  ~CDX9SimpleThread() override = default;
  static uint32_t ThreadProc(void* pParameter);

  uint32_t m_dwThreadId = 0;
  plat::HANDLE m_hThread = nullptr;
  plat::HANDLE m_hStartEvent = nullptr;
  void* m_pUserValue = nullptr;
  CDX9System::PFN_THREAD_ENTRY m_pfnEntry = nullptr;
};

class CDX9CriticalSection final : public CResource {
 public:
  // Returned to the engine allocator through CDX9System::DestroyCriticalSection.
  void Destroy() override;

  plat::CRITICAL_SECTION* GetSection() { return &m_Section; }
  void Enter() { plat::EnterCriticalSection(&m_Section); }
  void Leave() { plat::LeaveCriticalSection(&m_Section); }

 private:
  friend class CDX9System;
  CDX9CriticalSection() = default;
  ~CDX9CriticalSection() override = default;

  plat::CRITICAL_SECTION m_Section;
};

}  // namespace zeb2

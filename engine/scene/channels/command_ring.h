// A fixed-capacity ring of small command records between one producer thread (the
// main thread) and one consumer thread (a worker). One critical section guards the
// indices; a side that finds no room or no record leaves the lock and sleeps on the
// ring's semaphore for it until the other side makes some, so neither ever blocks the
// other inside the lock, and a waiting side takes no processor time from the side it
// waits for.
//
// The ring's header and its slots are one piece of memory that its owner provides
// (the effect channel carves it right behind itself): construct it with Create over
// GetAllocationSize bytes and end it with Delete before the memory goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"

namespace zeb2 {

class CCommandRing {
 public:
  // One command. Laid out for 64-bit pointers; the fields keep their order.
  struct Record {
    void* pObject;        // the effect object or display list concerned, may be null
    uintptr_t dwValue;    // a second word for the command (a registration value)
    float fTimeStep;      // seconds
    uint16_t wFlags;      // kFlag* bits; 0 ends the worker's frame
    uint16_t wKind;       // what a submit command submits, 0 to 4
  };

  // Update the object by the time step.
  static constexpr uint16_t kFlagUpdate = 0x0001;
  // Submit the object by its kind.
  static constexpr uint16_t kFlagSubmit = 0x0002;
  // The first record of a frame: its object is the frame's display list.
  static constexpr uint16_t kFlagFrameStart = 0x0010;

  // Called by Push, outside the lock, when it finds the ring full, before it starts
  // waiting: lets the owner wake a consumer that may be asleep.
  using PFN_FULL_HANDLER = void (*)(void* pUserValue);

  // Bytes of the header plus nCapacity slots.
  static size_t GetAllocationSize(uint32_t nCapacity);
  // Constructs an empty ring over pMemory (GetAllocationSize bytes, 16-byte aligned).
  // Null for a capacity of 0 (such a ring could never take a record) and when the
  // host refuses the ring's semaphores.
  static CCommandRing* Create(void* pMemory, uint32_t nCapacity);
  // Deletes the lock and the semaphores; the memory stays the owner's.
  void Delete();

  CCommandRing(const CCommandRing&) = delete;
  CCommandRing& operator=(const CCommandRing&) = delete;

  // Copies one record into the ring, waiting while it is full. False when the ring is
  // closed: its consumer is going away and the record is dropped.
  bool Push(const Record& record);
  // Takes the oldest record, waiting while the ring is empty. False when the ring is
  // empty and closed.
  bool Pop(Record* pOut);

  // Tells both sides that the consumer is going away: Pop hands out what is left and
  // then stops waiting, Push takes nothing more.
  void Close();
  bool IsClosed();

  void SetFullHandler(PFN_FULL_HANDLER pfnHandler, void* pUserValue);

  // The ring's lock; the owner also guards its own wake-up state with it.
  plat::CRITICAL_SECTION* GetLock() { return &m_csLock; }
  void Enter() { plat::EnterCriticalSection(&m_csLock); }
  void Leave() { plat::LeaveCriticalSection(&m_csLock); }

  uint32_t GetCapacity() const { return m_nCapacity; }
  // Number of records held (taken under the lock).
  uint32_t GetCount();

 private:
  explicit CCommandRing(uint32_t nCapacity);
  ~CCommandRing() = default;

  Record* Slots() { return reinterpret_cast<Record*>(this + 1); }
  // Under the lock: leaves it, sleeps until a Wake on the semaphore, enters again.
  void WaitLocked(plat::HANDLE hSemaphore, uint32_t* pnWaiters);
  // Under the lock: lets one (or every) thread waiting on the semaphore go.
  static void WakeLocked(plat::HANDLE hSemaphore, uint32_t* pnWaiters, bool bAll);

  plat::CRITICAL_SECTION m_csLock;
  uint32_t m_nCapacity;
  uint32_t m_nStart = 0;  // slot of the oldest record
  uint32_t m_nCount = 0;  // records held, 0 to capacity
  bool m_bClosed = false;
  PFN_FULL_HANDLER m_pfnFullHandler = nullptr;
  void* m_pFullHandlerUser = nullptr;
  // Pushers wait on m_hRoom for a free slot, poppers on m_hRecords for a record; each
  // count is the number of waiters not yet let go, so a side that is not waiting costs
  // the other no call.
  plat::HANDLE m_hRoom = nullptr;
  plat::HANDLE m_hRecords = nullptr;
  uint32_t m_nRoomWaiters = 0;
  uint32_t m_nRecordWaiters = 0;
  // The slots follow the header in the same piece of memory.
};

static_assert(sizeof(CCommandRing::Record) == 24);
static_assert(offsetof(CCommandRing::Record, dwValue) == 8);
static_assert(offsetof(CCommandRing::Record, fTimeStep) == 16);
static_assert(offsetof(CCommandRing::Record, wFlags) == 20);
static_assert(offsetof(CCommandRing::Record, wKind) == 22);
static_assert(sizeof(CCommandRing) % alignof(CCommandRing::Record) == 0);

}  // namespace zeb2

/*
 * A bounded first-in, first-out queue that blocks its callers: Push waits while the ring is full,
 * Pop while it is empty. One critical section guards the indices, the flag and the waiter counts,
 * and a semaphore for each direction wakes sleepers. Close ends all waiting.
 */
#include "engine/scene/channels/command_ring.h"

#include <new>

namespace zeb2 {

size_t CCommandRing::GetAllocationSize(uint32_t nCapacity) {
  return sizeof(CCommandRing) + size_t{nCapacity} * sizeof(Record);
}

namespace {

// A semaphore is released once per waiter it lets go, so its count stays at most the
// number of threads that can wait on it.
constexpr int32_t kMaxSemaphoreCount = 0x7FFFFFFF;

}  // namespace

// pMemory must hold GetAllocationSize(nCapacity) bytes and stays the caller's, on failure too.
CCommandRing* CCommandRing::Create(void* pMemory, uint32_t nCapacity) {
  if (!pMemory || nCapacity == 0) return nullptr;
  CCommandRing* pRing = new (pMemory) CCommandRing(nCapacity);
  pRing->m_hRoom = plat::CreateSemaphore(0, kMaxSemaphoreCount);
  pRing->m_hRecords = plat::CreateSemaphore(0, kMaxSemaphoreCount);
  if (!pRing->m_hRoom || !pRing->m_hRecords) {
    // Delete skips a null handle, so whichever semaphore was made is still closed.
    pRing->Delete();
    return nullptr;
  }
  return pRing;
}

CCommandRing::CCommandRing(uint32_t nCapacity) : m_nCapacity(nCapacity) {
  plat::InitializeCriticalSection(&m_csLock);
}

void CCommandRing::Delete() {
  if (m_hRoom) plat::CloseHandle(m_hRoom);
  if (m_hRecords) plat::CloseHandle(m_hRecords);
  plat::DeleteCriticalSection(&m_csLock);
  this->~CCommandRing();
}

// Entered and left with the lock held. Another thread may take the slot or record before Enter
// succeeds, so callers test their condition again in a loop.
void CCommandRing::WaitLocked(plat::HANDLE hSemaphore, uint32_t* pnWaiters) {
  ++*pnWaiters;
  Leave();
  // A release that comes between Leave and the wait stays counted in the semaphore.
  plat::WaitForSingleObject(hSemaphore, plat::INFINITE);
  Enter();
}

// The waker lowers the count, not the sleeper, so a second wake before the sleeper runs does not
// release for it twice.
void CCommandRing::WakeLocked(plat::HANDLE hSemaphore, uint32_t* pnWaiters, bool bAll) {
  if (*pnWaiters == 0) return;
  const uint32_t nWake = bAll ? *pnWaiters : 1u;
  *pnWaiters -= nWake;
  plat::ReleaseSemaphore(hSemaphore, static_cast<int32_t>(nWake), nullptr);
}

bool CCommandRing::Push(const Record& record) {
  Enter();
  // The handler runs once per Push at most and outside the lock, so it may call Pop itself.
  if (m_nCount == m_nCapacity && !m_bClosed && m_pfnFullHandler) {
    PFN_FULL_HANDLER pfnHandler = m_pfnFullHandler;
    void* pUser = m_pFullHandlerUser;
    Leave();
    pfnHandler(pUser);
    Enter();
  }
  for (;;) {
    if (m_bClosed) {
      Leave();
      return false;
    }
    if (m_nCount < m_nCapacity) break;
    WaitLocked(m_hRoom, &m_nRoomWaiters);
  }
  // With capacity 4, start 3 and count 2, slot 5 wraps to 1.
  uint32_t nSlot = m_nStart + m_nCount;
  if (nSlot >= m_nCapacity) nSlot -= m_nCapacity;
  Slots()[nSlot] = record;
  ++m_nCount;
  WakeLocked(m_hRecords, &m_nRecordWaiters, false);
  Leave();
  return true;
}

bool CCommandRing::Pop(Record* pOut) {
  Enter();
  // Closing is tested only when empty, so records left at Close are still delivered.
  while (m_nCount == 0) {
    if (m_bClosed) {
      Leave();
      return false;
    }
    WaitLocked(m_hRecords, &m_nRecordWaiters);
  }
  *pOut = Slots()[m_nStart];
  if (++m_nStart == m_nCapacity) m_nStart = 0;
  --m_nCount;
  WakeLocked(m_hRoom, &m_nRoomWaiters, false);
  Leave();
  return true;
}

void CCommandRing::Close() {
  Enter();
  m_bClosed = true;
  // Every waiter looks again and finds the ring closed.
  WakeLocked(m_hRoom, &m_nRoomWaiters, true);
  WakeLocked(m_hRecords, &m_nRecordWaiters, true);
  Leave();
}

bool CCommandRing::IsClosed() {
  Enter();
  const bool bClosed = m_bClosed;
  Leave();
  return bClosed;
}

void CCommandRing::SetFullHandler(PFN_FULL_HANDLER pfnHandler, void* pUserValue) {
  Enter();
  m_pfnFullHandler = pfnHandler;
  m_pFullHandlerUser = pUserValue;
  Leave();
}

uint32_t CCommandRing::GetCount() {
  Enter();
  const uint32_t nCount = m_nCount;
  Leave();
  return nCount;
}

}  // namespace zeb2

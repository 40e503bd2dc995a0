/*
 * Passes records in first-in, first-out order through a fixed ring whose slots lie directly behind
 * the object, in memory the caller supplies. One lock guards the start, the count and the closed
 * flag. Push waits while the ring is full and Pop while it is empty, each leaving the lock and
 * yielding between looks. Closing turns new pushes away, while Pop still hands out what is queued
 * before it returns false.
 */
#include "engine/scene/command_ring.h"

#include <new>

namespace zeb2 {

size_t CCommandRing::GetAllocationSize(uint32_t nCapacity) {
  return sizeof(CCommandRing) + size_t{nCapacity} * sizeof(Record);
}

CCommandRing* CCommandRing::Create(void* pMemory, uint32_t nCapacity) {
  if (!pMemory || nCapacity == 0) return nullptr;
  return new (pMemory) CCommandRing(nCapacity);
}

CCommandRing::CCommandRing(uint32_t nCapacity) : m_nCapacity(nCapacity) {
  plat::InitializeCriticalSection(&m_csLock);
}

void CCommandRing::Delete() {
  plat::DeleteCriticalSection(&m_csLock);
  this->~CCommandRing();
}

bool CCommandRing::Push(const Record& record) {
  Enter();
  if (m_nCount == m_nCapacity && !m_bClosed && m_pfnFullHandler) {
    PFN_FULL_HANDLER pfnHandler = m_pfnFullHandler;
    void* pUser = m_pFullHandlerUser;
    // The handler runs outside the lock, so it may pop from this ring itself. It runs at most once
    // per push, and the loop below tests the state afresh.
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
    Leave();
    plat::Sleep(0);
    Enter();
  }
  // With capacity 8, start 6 and count 3 the sum is 9, which wraps to slot 1.
  uint32_t nSlot = m_nStart + m_nCount;
  if (nSlot >= m_nCapacity) nSlot -= m_nCapacity;
  Slots()[nSlot] = record;
  ++m_nCount;
  Leave();
  return true;
}

bool CCommandRing::Pop(Record* pOut) {
  Enter();
  while (m_nCount == 0) {
    if (m_bClosed) {
      Leave();
      return false;
    }
    Leave();
    plat::Sleep(0);
    Enter();
  }
  *pOut = Slots()[m_nStart];
  if (++m_nStart == m_nCapacity) m_nStart = 0;
  --m_nCount;
  Leave();
  return true;
}

void CCommandRing::Close() {
  Enter();
  m_bClosed = true;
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

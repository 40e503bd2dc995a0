/*
 * Turns each heap operation into one critical section: a guard on the stack enters the lock, the
 * matching m_Inner call runs, and the guard leaves once the return value has been formed. The
 * first wrapper asks CDX9System for the lock on every call, while the second keeps the pointer
 * given at its construction. Only a single call is atomic, not a sequence of calls, so a size or
 * count may be out of date by the time the caller acts on it.
 */
#include "engine/system/safe_memory_allocator.h"

#include "engine/system/dx9_system.h"

namespace zeb2 {

// --- under the engine system's allocator lock -----------------------------------

namespace {

class CSystemAllocatorLock {
 public:
  explicit CSystemAllocatorLock(plat::CRITICAL_SECTION* pLock) : m_pLock(pLock) {
    if (m_pLock) plat::EnterCriticalSection(m_pLock);
  }
  // Leaves the section saved at entry instead of asking CDX9System again, so enter and leave stay
  // paired even if the system's answer has changed meanwhile.
  ~CSystemAllocatorLock() {
    if (m_pLock) plat::LeaveCriticalSection(m_pLock);
  }
  // A copied guard would leave the section a second time.
  CSystemAllocatorLock(const CSystemAllocatorLock&) = delete;
  CSystemAllocatorLock& operator=(const CSystemAllocatorLock&) = delete;

 private:
  plat::CRITICAL_SECTION* m_pLock;
};

}  // namespace

bool CSafeMemoryAllocator::Initialize(void* pRegion, size_t nRegionSize, uint32_t uAlignShift,
                                      uint32_t uMinBinShift, int32_t nBinCount) {
  CSystemAllocatorLock lock(CDX9System::GetAllocatorLock());
  return m_Inner.Initialize(pRegion, nRegionSize, uAlignShift, uMinBinShift, nBinCount);
}
// Waits for an operation running on another thread, so none is still inside the region's headers
// when this returns and the owner reuses the memory.
void CSafeMemoryAllocator::Detach() {
  CSystemAllocatorLock lock(CDX9System::GetAllocatorLock());
  m_Inner.Detach();
}
// The lock covers the bookkeeping only: pointers handed out earlier are dead afterwards, and their
// holders must already have stopped using them.
void CSafeMemoryAllocator::Reset() {
  CSystemAllocatorLock lock(CDX9System::GetAllocatorLock());
  m_Inner.Reset();
}
uint32_t CSafeMemoryAllocator::GetLargestFreeSize() {
  CSystemAllocatorLock lock(CDX9System::GetAllocatorLock());
  return m_Inner.GetLargestFreeSize();
}
uint32_t CSafeMemoryAllocator::GetUsedSize() {
  CSystemAllocatorLock lock(CDX9System::GetAllocatorLock());
  return m_Inner.GetUsedSize();
}
uint32_t CSafeMemoryAllocator::GetCapacity() {
  CSystemAllocatorLock lock(CDX9System::GetAllocatorLock());
  return m_Inner.GetCapacity();
}
void* CSafeMemoryAllocator::AllocAligned(size_t nSize, size_t nAlignment) {
  CSystemAllocatorLock lock(CDX9System::GetAllocatorLock());
  return m_Inner.AllocAligned(nSize, nAlignment);
}
void* CSafeMemoryAllocator::Alloc(size_t nSize) {
  CSystemAllocatorLock lock(CDX9System::GetAllocatorLock());
  return m_Inner.Alloc(nSize);
}
// One hold spans the whole call, so when a block moves, no other thread can be given the old one
// before its contents are carried over.
void* CSafeMemoryAllocator::ReallocAligned(void* pMemory, size_t nSize, size_t nAlignment) {
  CSystemAllocatorLock lock(CDX9System::GetAllocatorLock());
  return m_Inner.ReallocAligned(pMemory, nSize, nAlignment);
}
void* CSafeMemoryAllocator::Realloc(void* pMemory, size_t nSize) {
  CSystemAllocatorLock lock(CDX9System::GetAllocatorLock());
  return m_Inner.Realloc(pMemory, nSize);
}
void CSafeMemoryAllocator::Free(void* pMemory) {
  CSystemAllocatorLock lock(CDX9System::GetAllocatorLock());
  m_Inner.Free(pMemory);
}
int32_t CSafeMemoryAllocator::CountBlocks() {
  CSystemAllocatorLock lock(CDX9System::GetAllocatorLock());
  return m_Inner.CountBlocks();
}

// --- under a lock of its own ----------------------------------------------------

CExclusiveSafeMemoryAllocator::CExclusiveSafeMemoryAllocator(CDX9CriticalSection* pLock) : m_pLock(pLock) {
  // Paired with the ReleaseResource in the destructor; without it the section could be destroyed
  // while this heap still enters it.
  CDX9System::AddRefResource(m_pLock);
}

// Takes no lock, so every other thread must be done with the heap by now.
CExclusiveSafeMemoryAllocator::~CExclusiveSafeMemoryAllocator() { CDX9System::ReleaseResource(m_pLock); }

namespace {

class CSectionLock {
 public:
  explicit CSectionLock(CDX9CriticalSection* pLock) : m_pLock(pLock) {
    if (m_pLock) m_pLock->Enter();
  }
  ~CSectionLock() {
    if (m_pLock) m_pLock->Leave();
  }
  CSectionLock(const CSectionLock&) = delete;
  CSectionLock& operator=(const CSectionLock&) = delete;

 private:
  CDX9CriticalSection* m_pLock;
};

}  // namespace

bool CExclusiveSafeMemoryAllocator::Initialize(void* pRegion, size_t nRegionSize, uint32_t uAlignShift,
                                               uint32_t uMinBinShift, int32_t nBinCount) {
  // Without a lock the heap would be shared unguarded; it stays without a region.
  if (!m_pLock) return false;
  // The guard skips a null lock silently, so the test above is what ensures that a heap with a
  // region has a real lock.
  CSectionLock lock(m_pLock);
  return m_Inner.Initialize(pRegion, nRegionSize, uAlignShift, uMinBinShift, nBinCount);
}
void CExclusiveSafeMemoryAllocator::Detach() {
  CSectionLock lock(m_pLock);
  m_Inner.Detach();
}
uint32_t CExclusiveSafeMemoryAllocator::GetLargestFreeSize() {
  CSectionLock lock(m_pLock);
  return m_Inner.GetLargestFreeSize();
}
uint32_t CExclusiveSafeMemoryAllocator::GetUsedSize() {
  CSectionLock lock(m_pLock);
  return m_Inner.GetUsedSize();
}
uint32_t CExclusiveSafeMemoryAllocator::GetCapacity() {
  CSectionLock lock(m_pLock);
  return m_Inner.GetCapacity();
}
void* CExclusiveSafeMemoryAllocator::AllocAligned(size_t nSize, size_t nAlignment) {
  CSectionLock lock(m_pLock);
  return m_Inner.AllocAligned(nSize, nAlignment);
}
void* CExclusiveSafeMemoryAllocator::Alloc(size_t nSize) {
  CSectionLock lock(m_pLock);
  return m_Inner.Alloc(nSize);
}
void* CExclusiveSafeMemoryAllocator::ReallocAligned(void* pMemory, size_t nSize, size_t nAlignment) {
  CSectionLock lock(m_pLock);
  return m_Inner.ReallocAligned(pMemory, nSize, nAlignment);
}
void* CExclusiveSafeMemoryAllocator::Realloc(void* pMemory, size_t nSize) {
  CSectionLock lock(m_pLock);
  return m_Inner.Realloc(pMemory, nSize);
}
void CExclusiveSafeMemoryAllocator::Free(void* pMemory) {
  CSectionLock lock(m_pLock);
  m_Inner.Free(pMemory);
}
int32_t CExclusiveSafeMemoryAllocator::CountBlocks() {
  CSectionLock lock(m_pLock);
  return m_Inner.CountBlocks();
}

}  // namespace zeb2

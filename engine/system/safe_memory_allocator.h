// Thread-safe forms of the engine heap. CSafeMemoryAllocator serialises on the engine
// system's one allocator lock, shared by every such heap; CExclusiveSafeMemoryAllocator
// has a lock of its own, for a heap that two threads use heavily.
#pragma once

#include "engine/system/memory_allocator.h"

namespace zeb2 {

class CDX9CriticalSection;

class CSafeMemoryAllocator final : public IMemoryAllocator {
 public:
  CSafeMemoryAllocator() = default;
  CSafeMemoryAllocator(const CSafeMemoryAllocator&) = delete;
  CSafeMemoryAllocator& operator=(const CSafeMemoryAllocator&) = delete;

  // Every operation holds the engine system's allocator lock while it runs. Without
  // an engine system (before start-up, after shut-down) no engine thread exists and
  // the operations run unlocked.
  bool Initialize(void* pRegion, size_t nRegionSize, uint32_t uAlignShift, uint32_t uMinBinShift,
                  int32_t nBinCount);
  void Detach();
  void Reset();

  uint32_t GetLargestFreeSize() override;
  uint32_t GetUsedSize() override;
  uint32_t GetCapacity() override;
  void* AllocAligned(size_t nSize, size_t nAlignment) override;
  void* Alloc(size_t nSize) override;
  void* ReallocAligned(void* pMemory, size_t nSize, size_t nAlignment) override;
  void* Realloc(void* pMemory, size_t nSize) override;
  void Free(void* pMemory) override;
  int32_t CountBlocks() override;

 private:
  friend struct CMemoryAllocatorInspector;
  CMemoryAllocator m_Inner;
};

class CExclusiveSafeMemoryAllocator final : public IMemoryAllocator {
 public:
  // Keeps a reference to pLock for its lifetime. Without a lock the heap never takes
  // a region, so every request fails.
  explicit CExclusiveSafeMemoryAllocator(CDX9CriticalSection* pLock);
  ~CExclusiveSafeMemoryAllocator() override;
  CExclusiveSafeMemoryAllocator(const CExclusiveSafeMemoryAllocator&) = delete;
  CExclusiveSafeMemoryAllocator& operator=(const CExclusiveSafeMemoryAllocator&) = delete;

  bool Initialize(void* pRegion, size_t nRegionSize, uint32_t uAlignShift, uint32_t uMinBinShift,
                  int32_t nBinCount);
  void Detach();

  uint32_t GetLargestFreeSize() override;
  uint32_t GetUsedSize() override;
  uint32_t GetCapacity() override;
  void* AllocAligned(size_t nSize, size_t nAlignment) override;
  void* Alloc(size_t nSize) override;
  void* ReallocAligned(void* pMemory, size_t nSize, size_t nAlignment) override;
  void* Realloc(void* pMemory, size_t nSize) override;
  void Free(void* pMemory) override;
  int32_t CountBlocks() override;

 private:
  friend struct CMemoryAllocatorInspector;
  CMemoryAllocator m_Inner;
  CDX9CriticalSection* m_pLock;
};

}  // namespace zeb2

// The engine's allocator interface and its one heap algorithm.
//
// CMemoryAllocator manages a region that its owner hands to it: segregated free lists
// by size class, first fit inside the largest non-empty class, immediate coalescing on
// free. All bookkeeping lives inside the region (block headers and a bin table), so a
// region can be dropped or reused without touching the allocator object.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb2 {

// What every engine heap offers. Requests of 2^31 bytes or more always fail.
class IMemoryAllocator {
 public:
  virtual ~IMemoryAllocator() = default;

  // Payload size of the largest free block; 0 when there is none.
  virtual uint32_t GetLargestFreeSize() = 0;
  // Sum of the payload sizes of the blocks in use.
  virtual uint32_t GetUsedSize() = 0;
  // Heap size of the region.
  virtual uint32_t GetCapacity() = 0;
  // nAlignment must be 0 or a power of two; the payload starts on that boundary.
  virtual void* AllocAligned(size_t nSize, size_t nAlignment) = 0;
  virtual void* Alloc(size_t nSize) = 0;
  // As AllocAligned / Alloc, with the nSize requested bytes set to zero.
  virtual void* CallocAligned(size_t nSize, size_t nAlignment);
  virtual void* Calloc(size_t nSize);
  // Grow or move a block. On failure the old block stays valid and null is returned.
  virtual void* ReallocAligned(void* pMemory, size_t nSize, size_t nAlignment) = 0;
  virtual void* Realloc(void* pMemory, size_t nSize) = 0;
  virtual void Free(void* pMemory) = 0;
  // Number of blocks in use; -1 without a region.
  virtual int32_t CountBlocks() = 0;
};

class CMemoryAllocator final : public IMemoryAllocator {
 public:
  // Bytes of a block header before the alignment round-up.
  static constexpr uint32_t kBaseHeaderSize = 16;
  // Largest heap the 32-bit signed size fields can describe; larger regions keep
  // their tail unused.
  static constexpr uint32_t kMaxCapacity = 0x7FFFFFFFu;

  CMemoryAllocator() = default;
  CMemoryAllocator(const CMemoryAllocator&) = delete;
  CMemoryAllocator& operator=(const CMemoryAllocator&) = delete;

  // Lays the heap over the region: a bin table of 4 x nBinCount bytes at the base,
  // then the blocks. False (and no region) when the region cannot hold the table and
  // one header, or the parameters make no sense (shifts of 31 or more, no bins).
  bool Initialize(void* pRegion, size_t nRegionSize, uint32_t uAlignShift, uint32_t uMinBinShift,
                  int32_t nBinCount);
  // Makes the whole heap one free block again, forgetting every allocation.
  void Reset();
  // Forgets the region; the memory stays the owner's.
  void Detach();
  bool HasRegion() const { return m_pBase != nullptr; }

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
  // Read-only view of the heap for the consistency checks of the tests.
  friend struct CMemoryAllocatorInspector;

  // Blocks are named by their offset from the region base; 0 is the bin table and
  // therefore never a block, so it stands for "none".
  // Header fields, each 32 bits at these byte offsets of the block.
  static constexpr uint32_t kBack = 0;
  static constexpr uint32_t kSize = 4;
  static constexpr uint32_t kPrev = 8;
  static constexpr uint32_t kNext = 12;

  uint32_t Field(uint32_t uBlock, uint32_t uField) const;
  void SetField(uint32_t uBlock, uint32_t uField, uint32_t uValue);
  int32_t Size(uint32_t uBlock) const { return static_cast<int32_t>(Field(uBlock, kSize)); }
  void SetSize(uint32_t uBlock, int32_t nSize) { SetField(uBlock, kSize, static_cast<uint32_t>(nSize)); }
  uint32_t Back(uint32_t uBlock) const { return Field(uBlock, kBack); }
  void SetBack(uint32_t uBlock, uint32_t uBack) { SetField(uBlock, kBack, uBack); }
  uint32_t BinHead(int32_t nBin) const;
  void SetBinHead(int32_t nBin, uint32_t uBlock);

  int32_t BinOf(uint32_t uSize) const;
  void Unlink(uint32_t uBlock, int32_t nBin);
  void Push(uint32_t uBlock, int32_t nBin);
  int32_t FindTopBin();
  // Rounds a request up to the alignment; 0 when it cannot be satisfied at all.
  uint32_t RoundRequest(size_t nSize) const;
  // Takes a free block that is not in any list: whole when it is at most one header
  // larger than uNeed, else splitting off the tail as a new free block.
  void TakeBlock(uint32_t uBlock, uint32_t uNeed);
  void* Payload(uint32_t uBlock) const { return m_pBase + uBlock + m_uHeaderSize; }
  uint32_t BlockOf(const void* pMemory) const;

  uint32_t m_uAlignment = 0;
  uint32_t m_uCapacity = 0;
  uint32_t m_uHeaderSize = 0;
  uint8_t* m_pBase = nullptr;
  uint32_t m_uHeapStart = 0;  // offset of the first block
  uint32_t m_uHeapEnd = 0;    // offset one past the last block
  uint32_t m_uBinShift = 0;
  int32_t m_nBinCount = 0;
  int32_t m_nTopBin = 0;  // no bin above it holds a free block
};

}  // namespace zeb2

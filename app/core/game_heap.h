// The game's block heap: one large region handed out in blocks, plus the two engine
// allocators that other code reaches through it.
//
// Blocks tile the region in address order, each starting with a 16-byte header.
// Allocation is next fit from a rover that follows the most recent allocation, so
// objects built one after another sit one after another and a bulk release at the end
// of a battle or a screen merges them back into one free block. The block with the
// highest address is always free: a block is only split when more than one header's
// worth of bytes stays behind.
//
// Headers name blocks by their 32-bit byte offset from the region start (the first
// block is at offset 0, so kNoBlock stands for "none"); regions are below 4 GiB.
//
// Beside the region the heap keeps an index of where blocks start and which are free,
// so that a release finds its block from the payload, and a search steps from free
// block to free block, without walking the blocks in use. It lives outside the region
// (about 1/64 of its size), so the region's bytes are exactly the block list.
//
// The main thread and the background job both allocate, so the block list is guarded
// by a lock of its own. The engine allocator has its own lock too; the medium
// allocator has none and belongs to the main thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "engine/system/memory_allocator.h"

namespace zeb2 {
class CDX9CriticalSection;
class CExclusiveSafeMemoryAllocator;
}  // namespace zeb2

// A set of 16-byte units of the region, one bit each, with summary levels above (a
// bit per word of the level below, set when that word is not zero), so the next or
// previous member is found in a few word reads however far away it is.
class CGameHeapUnitSet {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  CGameHeapUnitSet() = default;
  ~CGameHeapUnitSet();
  CGameHeapUnitSet(const CGameHeapUnitSet&) = delete;
  CGameHeapUnitSet& operator=(const CGameHeapUnitSet&) = delete;

  // An empty set of dwUnits units; false (and the set unchanged) without memory.
  bool Reset(uint32_t dwUnits);
  void Release();
  void Swap(CGameHeapUnitSet& other);

  // The common cases stay within one word of the units and are inline; the levels
  // above are visited out of line.
  void Insert(uint32_t dwUnit) {
    uint64_t& qwWord = m_pWords[dwUnit / kWordBits];
    const bool bWasEmpty = qwWord == 0;
    qwWord |= Bit(dwUnit);
    if (bWasEmpty) InsertAbove(dwUnit / kWordBits);
  }
  void Erase(uint32_t dwUnit) {
    uint64_t& qwWord = m_pWords[dwUnit / kWordBits];
    qwWord &= ~Bit(dwUnit);
    if (qwWord == 0) EraseAbove(dwUnit / kWordBits);
  }
  bool Contains(uint32_t dwUnit) const {
    return dwUnit < m_dwUnits && (m_pWords[dwUnit / kWordBits] & Bit(dwUnit)) != 0;
  }
  // The lowest member at or above dwUnit, or kNone.
  uint32_t FindNext(uint32_t dwUnit) const {
    if (dwUnit >= m_dwUnits) return kNone;
    const uint64_t qwAhead = m_pWords[dwUnit / kWordBits] & (~uint64_t{0} << (dwUnit % kWordBits));
    return qwAhead != 0 ? dwUnit / kWordBits * kWordBits + static_cast<uint32_t>(std::countr_zero(qwAhead))
                        : FindNextAbove(dwUnit / kWordBits + 1);
  }
  // The highest member at or below dwUnit, or kNone.
  uint32_t FindPrev(uint32_t dwUnit) const {
    if (m_dwUnits == 0) return kNone;
    if (dwUnit >= m_dwUnits) dwUnit = m_dwUnits - 1;
    const uint64_t qwBehind = m_pWords[dwUnit / kWordBits] & (~uint64_t{0} >> (kWordBits - 1 - dwUnit % kWordBits));
    if (qwBehind != 0)
      return dwUnit / kWordBits * kWordBits + kWordBits - 1 - static_cast<uint32_t>(std::countl_zero(qwBehind));
    return dwUnit < kWordBits ? kNone : FindPrevAbove(dwUnit / kWordBits - 1);
  }

 private:
  friend struct CGameHeapInspector;
  static constexpr uint32_t kWordBits = 64;
  static constexpr int kMaxLevels = 6;  // 64^6 bits cover any 32-bit unit number

  static uint64_t Bit(uint32_t dwIndex) { return uint64_t{1} << (dwIndex % kWordBits); }
  // The summary levels, given the word of the units that became empty or not.
  void InsertAbove(uint32_t dwWord);
  void EraseAbove(uint32_t dwWord);
  // The lowest member in or after the dwWord-th word of the units, the highest in or
  // before it.
  uint32_t FindNextAbove(uint32_t dwWord) const;
  uint32_t FindPrevAbove(uint32_t dwWord) const;

  uint64_t* m_pWords = nullptr;  // every level, the units first
  uint32_t m_dwUnits = 0;
  int m_nLevels = 0;
  uint32_t m_adwLevelStart[kMaxLevels] = {};  // first word of each level
  uint32_t m_adwLevelWords[kMaxLevels] = {};
};

// Header at the start of every block. Offsets count from the region start.
struct S_GAME_HEAP_BLOCK {
  uint32_t dwPrev;  // previous block, kNoBlock for the first
  uint32_t dwNext;  // next block, kNoBlock for the last
  uint32_t dwData;  // payload after alignment; kNoBlock while the block is free
  uint32_t dwSize;  // bytes of the whole block, header included; a multiple of 16
};
static_assert(sizeof(S_GAME_HEAP_BLOCK) == 16, "block headers are 16 bytes");

class CGameHeap {
 public:
  static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
  static constexpr uint32_t kHeaderSize = sizeof(S_GAME_HEAP_BLOCK);
  // Smallest region: one header and the 16 bytes the region keeps behind its block.
  static constexpr size_t kMinRegionSize = 32;
  // Largest region whose offsets stay clear of kNoBlock.
  static constexpr size_t kMaxRegionSize = 0xFFFFFFF0u;

  // The engine allocator's block, of which the last 12 bytes are never handed out.
  // The budget was set for 4-byte pointers (14,680,064 bytes); a battle's stage buffers,
  // posed models with their workers and the contact tree come to about 15.5 MB at
  // their 64-bit sizes, so the fixed budget is twice the old one.
  static constexpr size_t kEngineAllocatorSize = 2 * 14680064;
  static constexpr size_t kEngineHeapBlockSize = kEngineAllocatorSize + 12;
  static constexpr size_t kMediumBlockSize = 1048576;
  // Freeing a block gives the pages it touched back to the system once the run of
  // free space around it reaches this size.
  static constexpr uint32_t kDiscardPagesFrom = 64 * 1024;

  // Built empty: no region, every allocation fails.
  CGameHeap();
  // Releases the engine allocator if it still exists; the region is not touched
  // otherwise.
  ~CGameHeap();
  CGameHeap(const CGameHeap&) = delete;
  CGameHeap& operator=(const CGameHeap&) = delete;

  // Lays the heap over a region: zero-fills it and makes one free block of
  // nSize - 16 bytes at its start. The region must be 16-byte aligned and its size a
  // multiple of 16 from kMinRegionSize to kMaxRegionSize; otherwise false and the heap
  // is unchanged, as it is when there is no memory for the index. Laying again forgets
  // every block, which is refused while the engine allocator object lives in the heap.
  // A region from the platform's large blocks is cleared by exchanging its pages for
  // fresh ones (plat::FillZeros), so a region fresh from the system is not written.
  bool LayRegion(void* pRegion, size_t nSize);
  // Back to the built-empty state before the region is returned to the system. Refused
  // (false) while the engine allocator object lives in the heap.
  bool ForgetRegion();

  // Takes a block of exactly n bytes (header, alignment slack and payload; a multiple
  // of 16) from the first free block larger than n + 16, searching from the rover to
  // the end and then from the first block up to the rover. The payload starts right
  // after the header. Null when nothing fits or n is not a whole block size. The search
  // visits free blocks only.
  S_GAME_HEAP_BLOCK* AllocBlock(size_t n);
  // A payload of nSize bytes starting on a multiple of nAlignment (a power of two).
  // Null for size 0, a bad alignment, sizes that cannot be described, or no room.
  void* AllocAligned(size_t nSize, size_t nAlignment);
  // Returns a payload's block and merges it with free neighbours. Null is ignored; a
  // pointer that is not the payload of a block in use is refused with a diagnostic and
  // changes nothing. The block is found through the index, wherever it lies.
  void Free(void* pPayload);

  // The block size AllocAligned takes for a request: header, worst alignment slack
  // and payload, rounded to 16. 0 when it cannot be described in 32 bits.
  static size_t GetAlignedBlockSize(size_t nSize, size_t nAlignment);
  // Payload address of a block returned by AllocBlock.
  void* GetBlockData(const S_GAME_HEAP_BLOCK* pBlock) const;

  uint32_t GetRegionSize() const;
  // Sum of the sizes of the free blocks, headers included.
  uint32_t GetFreeBytes() const;

  // Lays the engine allocator over a kEngineHeapBlockSize block: a lock from the
  // engine system, the allocator object in a block of this heap. Needs the engine
  // system and room in the heap; false (and no allocator) otherwise or when an
  // engine allocator already exists.
  bool InitEngineAllocator(void* pBlock);
  // Detaches and destroys the engine allocator and releases its lock; nothing
  // happens when there is none.
  void ReleaseEngineAllocator();
  // Null while the engine allocator is not ready.
  zeb2::IMemoryAllocator* GetEngineAllocator() const;

  // Lays the medium allocator over a kMediumBlockSize block.
  bool InitMediumAllocator(void* pBlock);
  void DetachMediumAllocator();
  // The medium allocator; it refuses every request while detached.
  zeb2::IMemoryAllocator* GetMediumAllocator() { return &m_MediumAllocator; }

 private:
  // Read-only view of the block list for the consistency checks of the tests.
  friend struct CGameHeapInspector;

  // Engine allocator states.
  static constexpr int32_t kEngineReady = 0;
  static constexpr int32_t kEngineNotReady = 2;

  S_GAME_HEAP_BLOCK* Header(uint32_t dwOffset) const {
    return reinterpret_cast<S_GAME_HEAP_BLOCK*>(m_pRegion + dwOffset);
  }
  static uint32_t Unit(uint32_t dwOffset) { return dwOffset / kHeaderSize; }
  // The three list operations, run with m_Lock held.
  uint32_t AllocBlockLocked(uint32_t n);
  uint32_t FindFit(uint32_t dwFrom, uint32_t dwStop, uint32_t n) const;
  // The block in use whose payload is at dwPayload, or kNoBlock.
  uint32_t FindBlockInUse(uint32_t dwPayload) const;
  void FreeLocked(void* pPayload);

  mutable std::mutex m_Lock;
  uint8_t* m_pRegion = nullptr;       // the first block; null until laid
  uint32_t m_dwRegionSize = 0;
  uint32_t m_dwRover = kNoBlock;      // where the next search starts
  uint32_t m_dwLastBlock = kNoBlock;  // highest block, always free
  uint32_t m_dwFreeBytes = 0;
  // The index: the units where a block starts, and of those the free ones.
  CGameHeapUnitSet m_BlockStarts;
  CGameHeapUnitSet m_FreeBlocks;

  // Engine allocator record.
  int32_t m_nEngineMode = kEngineNotReady;
  void* m_pEngineBlock = nullptr;
  zeb2::CExclusiveSafeMemoryAllocator* m_pEngineAllocator = nullptr;
  zeb2::CDX9CriticalSection* m_pEngineLock = nullptr;
  void* m_pEngineObjectMemory = nullptr;

  zeb2::CMemoryAllocator m_MediumAllocator;
};

// The heap singleton, built on first use and destroyed at exit.
CGameHeap& GetGameHeap();
// AllocAligned on the singleton; callers pass 16.
void* GameHeapAlloc(size_t nAlignment, size_t nSize);

// A default-built T in a block of the game heap; null when the heap is out of room.
template <class T>
T* MakeInHeap() {
  void* p = GameHeapAlloc(16, sizeof(T));
  return p != nullptr ? new (p) T() : nullptr;
}

// Undoes MakeInHeap: destroys *pp, returns its block and clears the pointer. Null is left alone.
template <class T>
void DestroyInHeap(T** pp) {
  if (*pp == nullptr) return;
  (*pp)->~T();
  GetGameHeap().Free(*pp);
  *pp = nullptr;
}

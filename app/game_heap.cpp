/*
 * Serves aligned allocations from one region given by the caller and keeps the engine's allocator
 * object inside it. Blocks lie back to back in address order, each with its 16-byte header in
 * front, linked by offsets from the region's start; dwData is kNoBlock while a block is free. An
 * allocation splits a free block and a release merges free neighbours, so the last block stays
 * free. A region must be laid before anything is allocated, and the engine allocator released
 * before the region is laid again or forgotten. The methods ending in Locked expect m_Lock to be
 * held already.
 */
#include "app/game_heap.h"

#include <cstring>
#include <new>

#include "engine/render/debug_print.h"
#include "engine/render/dx9_system.h"
#include "engine/render/safe_memory_allocator.h"
#include "platform/memory.h"

namespace {

// Layout of both engine allocators: 16-byte alignment, 16 size bins from 16 bytes.
constexpr uint32_t kAllocatorAlignShift = 4;
constexpr uint32_t kAllocatorMinBinShift = 4;
constexpr int32_t kAllocatorBinCount = 16;

static_assert(alignof(zeb2::CExclusiveSafeMemoryAllocator) <= 16,
              "the engine allocator object lives in a 16-aligned heap block");

// Subtracting 1 flips the lowest set bit and the bits under it, so the AND is zero only for a
// single set bit: 64 & 63 is 0, but 48 & 47 is 32. Zero would pass that test and is excluded
// first.
constexpr bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

CGameHeap::CGameHeap() = default;

// The engine allocator's destructor runs on memory inside the region, so the region must still be
// readable here if that allocator exists. The region itself is not released.
CGameHeap::~CGameHeap() { ReleaseEngineAllocator(); }

// --- the region -------------------------------------------------------------------

bool CGameHeap::LayRegion(void* pRegion, size_t nSize) {
  if (!pRegion || nSize < kMinRegionSize || nSize > kMaxRegionSize || nSize % kHeaderSize != 0 ||
      reinterpret_cast<uintptr_t>(pRegion) % kHeaderSize != 0) {
    zeb2::DebugPrintf("CGameHeap: region %p of %zu bytes refused\n", pRegion, nSize);
    return false;
  }
  std::lock_guard<std::mutex> lock(m_Lock);
  // Zeroing the region would wipe the live allocator object. Other blocks in use are not checked
  // for, so their owners must be done with them before the region is laid again.
  if (m_pEngineObjectMemory) {
    zeb2::DebugPrintf("CGameHeap: the engine allocator still lives in the region\n");
    return false;
  }
  plat::FillZeros(pRegion, nSize);
  m_pRegion = static_cast<uint8_t*>(pRegion);
  m_dwRegionSize = static_cast<uint32_t>(nSize);
  // The region keeps its last 16 bytes behind the one block.
  S_GAME_HEAP_BLOCK* pFirst = Header(0);
  pFirst->dwPrev = kNoBlock;
  pFirst->dwNext = kNoBlock;
  pFirst->dwData = kNoBlock;
  pFirst->dwSize = m_dwRegionSize - kHeaderSize;
  m_dwRover = 0;
  m_dwLastBlock = 0;
  m_dwFreeBytes = pFirst->dwSize;
  return true;
}

bool CGameHeap::ForgetRegion() {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_pEngineObjectMemory) {
    zeb2::DebugPrintf("CGameHeap: the engine allocator still lives in the region\n");
    return false;
  }
  m_pRegion = nullptr;
  m_dwRegionSize = 0;
  m_dwRover = kNoBlock;
  m_dwLastBlock = kNoBlock;
  m_dwFreeBytes = 0;
  return true;
}

uint32_t CGameHeap::GetRegionSize() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_dwRegionSize;
}

uint32_t CGameHeap::GetFreeBytes() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_dwFreeBytes;
}

// --- allocation -------------------------------------------------------------------

size_t CGameHeap::GetAlignedBlockSize(size_t nSize, size_t nAlignment) {
  // Returns 0 for a request that cannot be met. The 30 is 15 for the rounding plus the 16-byte
  // header less 1, as the slack is at most the alignment minus 1. For example, 100 bytes at
  // alignment 64 give 194, rounded down to 192.
  if (!IsPowerOfTwo(nAlignment) || nSize > UINT32_MAX || nAlignment > UINT32_MAX) return 0;
  // Header, worst slack of the alignment and the payload; cannot wrap in 64 bits.
  const uint64_t n = (uint64_t{nSize} + nAlignment + 30) & ~uint64_t{15};
  return n > UINT32_MAX ? 0 : static_cast<size_t>(n);
}

// First fit over the offsets from dwFrom up to, but not including, dwStop. With n = 144 a block of
// 160 bytes is passed over; the next possible size, 176, leaves a remainder of 32.
uint32_t CGameHeap::FindFit(uint32_t dwFrom, uint32_t dwStop, uint32_t n) const {
  for (uint32_t dwBlock = dwFrom; dwBlock != kNoBlock && dwBlock != dwStop; dwBlock = Header(dwBlock)->dwNext) {
    const S_GAME_HEAP_BLOCK* pBlock = Header(dwBlock);
    // Strictly larger: the remainder always holds a header and more, so the last
    // block stays free.
    if (pBlock->dwData == kNoBlock && uint64_t{pBlock->dwSize} > uint64_t{n} + kHeaderSize) return dwBlock;
  }
  return kNoBlock;
}

// Cuts n bytes, header included, off the front of a free block. With one free block of 1008 bytes
// at offset 0 and n = 144, the taken block keeps offset 0 with its data at 16, and the rest
// becomes a free block of 864 bytes at 144.
uint32_t CGameHeap::AllocBlockLocked(uint32_t n) {
  if (!m_pRegion) return kNoBlock;
  uint32_t dwTaken = FindFit(m_dwRover, kNoBlock, n);
  // Blocks freed before the rover without pulling it back (it only moves back to the
  // lowest freed block) are found by a second pass from the start.
  if (dwTaken == kNoBlock && m_dwRover != 0) dwTaken = FindFit(0, m_dwRover, n);
  if (dwTaken == kNoBlock) return kNoBlock;

  S_GAME_HEAP_BLOCK* pTaken = Header(dwTaken);
  const uint32_t dwRest = dwTaken + n;
  S_GAME_HEAP_BLOCK* pRest = Header(dwRest);
  pRest->dwPrev = dwTaken;
  pRest->dwNext = pTaken->dwNext;
  pRest->dwData = kNoBlock;
  pRest->dwSize = pTaken->dwSize - n;
  if (pRest->dwNext != kNoBlock) Header(pRest->dwNext)->dwPrev = dwRest;

  pTaken->dwNext = dwRest;
  pTaken->dwData = dwTaken + kHeaderSize;
  pTaken->dwSize = n;

  // The next search starts at the remainder, which skips the blocks already filled before it.
  m_dwRover = dwRest;
  // Offsets grow along the list, so this holds only when the last block itself was split.
  if (dwRest > m_dwLastBlock) m_dwLastBlock = dwRest;
  m_dwFreeBytes -= n;
  return dwTaken;
}

// n counts the header too, so the payload is n - 16 bytes. It must be a multiple of 16 to keep
// every following header aligned.
S_GAME_HEAP_BLOCK* CGameHeap::AllocBlock(size_t n) {
  if (n < kHeaderSize || n % kHeaderSize != 0 || n > UINT32_MAX) return nullptr;
  std::lock_guard<std::mutex> lock(m_Lock);
  const uint32_t dwBlock = AllocBlockLocked(static_cast<uint32_t>(n));
  return dwBlock == kNoBlock ? nullptr : Header(dwBlock);
}

void* CGameHeap::AllocAligned(size_t nSize, size_t nAlignment) {
  if (nSize == 0) return nullptr;
  const size_t n = GetAlignedBlockSize(nSize, nAlignment);
  if (n == 0) return nullptr;
  std::lock_guard<std::mutex> lock(m_Lock);
  // A quick refusal only: the free bytes may be spread over several blocks, so the search can
  // still fail after this test passes.
  if (!m_pRegion || m_dwFreeBytes < n) return nullptr;
  const uint32_t dwBlock = AllocBlockLocked(static_cast<uint32_t>(n));
  if (dwBlock == kNoBlock) return nullptr;
  const uintptr_t uBase = reinterpret_cast<uintptr_t>(m_pRegion);
  // The address is aligned, not the offset, since the region's base is only known to be
  // 16-aligned. With a 64-aligned base and a block at 144, the data moves from 160 to 192. The new
  // offset goes back into the header because FreeLocked finds a block by its exact payload offset.
  const uintptr_t uData = (uBase + Header(dwBlock)->dwData + nAlignment - 1) & ~(uintptr_t{nAlignment} - 1);
  Header(dwBlock)->dwData = static_cast<uint32_t>(uData - uBase);
  return reinterpret_cast<void*>(uData);
}

// Uses the stored offset, as an aligned payload can start further than 16 bytes behind its header.
// A free block gives null.
void* CGameHeap::GetBlockData(const S_GAME_HEAP_BLOCK* pBlock) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!pBlock || !m_pRegion) return nullptr;
  const uint32_t dwData = pBlock->dwData;
  return dwData == kNoBlock ? nullptr : m_pRegion + dwData;
}

// --- release ----------------------------------------------------------------------

void CGameHeap::Free(void* pPayload) {
  if (!pPayload) return;
  std::lock_guard<std::mutex> lock(m_Lock);
  FreeLocked(pPayload);
}

// Walks the list backwards for the block whose dwData equals the payload's offset, so the cost
// grows with the number of blocks behind it. A pointer into the middle of a payload matches
// nothing and changes nothing.
void CGameHeap::FreeLocked(void* pPayload) {
  const uintptr_t uBase = reinterpret_cast<uintptr_t>(m_pRegion);
  const uintptr_t uPayload = reinterpret_cast<uintptr_t>(pPayload);
  if (!m_pRegion || uPayload < uBase + kHeaderSize || uPayload >= uBase + m_dwRegionSize) {
    zeb2::DebugPrintf("CGameHeap::Free: %p is not in the heap\n", pPayload);
    return;
  }
  const uint32_t dwPayload = static_cast<uint32_t>(uPayload - uBase);

  // The last block is free, so the search starts before it.
  uint32_t dwBlock = Header(m_dwLastBlock)->dwPrev;
  while (dwBlock != kNoBlock && Header(dwBlock)->dwData != dwPayload) dwBlock = Header(dwBlock)->dwPrev;
  if (dwBlock == kNoBlock) {
    zeb2::DebugPrintf("CGameHeap::Free: %p is not a block in use (freed twice?)\n", pPayload);
    return;
  }

  S_GAME_HEAP_BLOCK* pBlock = Header(dwBlock);
  pBlock->dwData = kNoBlock;
  if (Header(m_dwLastBlock)->dwPrev == dwBlock) m_dwLastBlock = dwBlock;
  m_dwFreeBytes += pBlock->dwSize;

  // The block before is merged first, and dwBlock then names the merged block for the step below.
  // Freeing 192 bytes between free blocks of 144 and 672 gives 336 here and 1008 after the next
  // merge.
  if (pBlock->dwPrev != kNoBlock && Header(pBlock->dwPrev)->dwData == kNoBlock) {
    const uint32_t dwPrev = pBlock->dwPrev;
    S_GAME_HEAP_BLOCK* pPrev = Header(dwPrev);
    pPrev->dwNext = pBlock->dwNext;
    pPrev->dwSize += pBlock->dwSize;
    if (pBlock->dwNext != kNoBlock)
      Header(pBlock->dwNext)->dwPrev = dwPrev;
    else
      m_dwLastBlock = dwPrev;
    dwBlock = dwPrev;
    pBlock = pPrev;
  }

  if (pBlock->dwNext != kNoBlock && Header(pBlock->dwNext)->dwData == kNoBlock) {
    S_GAME_HEAP_BLOCK* pNext = Header(pBlock->dwNext);
    pBlock->dwSize += pNext->dwSize;
    pBlock->dwNext = pNext->dwNext;
    pNext->dwPrev = kNoBlock;
    pNext->dwSize = 0;
    if (pBlock->dwNext != kNoBlock)
      Header(pBlock->dwNext)->dwPrev = dwBlock;
    else
      m_dwLastBlock = dwBlock;
  }

  // Also keeps the rover on a real header: had it pointed at a block just merged away, the
  // surviving block lies lower and replaces it.
  if (dwBlock < m_dwRover) m_dwRover = dwBlock;
}

// --- the engine allocators --------------------------------------------------------

bool CGameHeap::InitEngineAllocator(void* pBlock) {
  if (m_pEngineAllocator || m_pEngineLock) {
    zeb2::DebugPrintf("CGameHeap: the engine allocator already exists\n");
    return false;
  }
  if (!pBlock) return false;
  m_nEngineMode = kEngineNotReady;
  m_pEngineBlock = pBlock;
  // The lock comes first because the allocator's constructor takes it. m_Lock is not held in this
  // method, since AllocAligned locks it itself.
  m_pEngineLock = zeb2::CDX9System::CreateCriticalSection();
  if (!m_pEngineLock) {
    zeb2::DebugPrintf("CGameHeap: no lock for the engine allocator\n");
    ReleaseEngineAllocator();
    return false;
  }
  void* pObjectMemory = AllocAligned(sizeof(zeb2::CExclusiveSafeMemoryAllocator), 16);
  if (!pObjectMemory) {
    zeb2::DebugPrintf("CGameHeap: no room for the engine allocator\n");
    ReleaseEngineAllocator();
    return false;
  }
  m_pEngineObjectMemory = pObjectMemory;
  m_pEngineAllocator = new (pObjectMemory) zeb2::CExclusiveSafeMemoryAllocator(m_pEngineLock);
  if (!m_pEngineAllocator->Initialize(pBlock, kEngineAllocatorSize, kAllocatorAlignShift, kAllocatorMinBinShift,
                                      kAllocatorBinCount)) {
    zeb2::DebugPrintf("CGameHeap: the engine allocator refused its block\n");
    ReleaseEngineAllocator();
    return false;
  }
  m_nEngineMode = kEngineReady;
  return true;
}

// Also cleans up after a failed InitEngineAllocator, so each part is tested before it is undone.
// The lock goes last because the allocator was built on it.
void CGameHeap::ReleaseEngineAllocator() {
  m_nEngineMode = kEngineNotReady;
  if (m_pEngineAllocator) {
    m_pEngineAllocator->Detach();
    m_pEngineAllocator->~CExclusiveSafeMemoryAllocator();
    Free(m_pEngineObjectMemory);
    m_pEngineAllocator = nullptr;
    m_pEngineObjectMemory = nullptr;
  }
  if (m_pEngineLock) {
    zeb2::CDX9System::ReleaseResource(m_pEngineLock);
    m_pEngineLock = nullptr;
  }
  m_pEngineBlock = nullptr;
}

// Null until Initialize has succeeded, even while the object already exists.
zeb2::IMemoryAllocator* CGameHeap::GetEngineAllocator() const {
  return m_nEngineMode == kEngineReady ? m_pEngineAllocator : nullptr;
}

bool CGameHeap::InitMediumAllocator(void* pBlock) {
  if (!pBlock) return false;
  return m_MediumAllocator.Initialize(pBlock, kMediumBlockSize, kAllocatorAlignShift, kAllocatorMinBinShift,
                                      kAllocatorBinCount);
}

void CGameHeap::DetachMediumAllocator() { m_MediumAllocator.Detach(); }

// --- the singleton ----------------------------------------------------------------

CGameHeap& GetGameHeap() {
  static CGameHeap s_Heap;
  return s_Heap;
}

// The parameters are swapped here: alignment first, then size.
void* GameHeapAlloc(size_t nAlignment, size_t nSize) { return GetGameHeap().AllocAligned(nSize, nAlignment); }

#include "app/core/game_heap.h"

#include <algorithm>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engine/system/debug_print.h"
#include "engine/system/dx9_system.h"
#include "engine/system/heap_poison.h"
#include "engine/system/safe_memory_allocator.h"
#include "platform/memory.h"

namespace {

// Layout of both engine allocators: 16-byte alignment, 16 size bins from 16 bytes.
constexpr uint32_t kAllocatorAlignShift = 4;
constexpr uint32_t kAllocatorMinBinShift = 4;
constexpr int32_t kAllocatorBinCount = 16;

static_assert(alignof(zeb2::CExclusiveSafeMemoryAllocator) <= 16,
              "the engine allocator object lives in a 16-aligned heap block");

constexpr bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Header fields. Headers stay poisoned in sanitizer builds, so the heap reads and
// writes them through these two only.
using BlockField = uint32_t S_GAME_HEAP_BLOCK::*;
constexpr BlockField kPrev = &S_GAME_HEAP_BLOCK::dwPrev;
constexpr BlockField kNext = &S_GAME_HEAP_BLOCK::dwNext;
constexpr BlockField kData = &S_GAME_HEAP_BLOCK::dwData;
constexpr BlockField kSize = &S_GAME_HEAP_BLOCK::dwSize;

TV_HEAP_BOOKKEEPING uint32_t Get(const S_GAME_HEAP_BLOCK* pBlock, BlockField field) { return pBlock->*field; }
TV_HEAP_BOOKKEEPING void Set(S_GAME_HEAP_BLOCK* pBlock, BlockField field, uint32_t dwValue) {
  pBlock->*field = dwValue;
}

}  // namespace

// --- the index's unit sets --------------------------------------------------------

CGameHeapUnitSet::~CGameHeapUnitSet() { Release(); }

bool CGameHeapUnitSet::Reset(uint32_t dwUnits) {
  // Words of each level, up to a level of one word (six levels cover 2^32 units).
  uint32_t adwStart[kMaxLevels] = {}, adwWords[kMaxLevels] = {};
  int nLevels = 0;
  size_t nTotal = 0;
  uint64_t nBits = dwUnits == 0 ? 1 : dwUnits;
  do {
    adwStart[nLevels] = static_cast<uint32_t>(nTotal);
    adwWords[nLevels] = static_cast<uint32_t>((nBits + kWordBits - 1) / kWordBits);
    nTotal += adwWords[nLevels];
    nBits = adwWords[nLevels++];
  } while (nBits > 1);
  // A large set comes from calloc as fresh zero pages that nothing has written.
  auto* pWords = static_cast<uint64_t*>(std::calloc(nTotal, sizeof(uint64_t)));
  if (!pWords) return false;
  Release();
  m_pWords = pWords;
  m_dwUnits = dwUnits;
  m_nLevels = nLevels;
  std::memcpy(m_adwLevelStart, adwStart, sizeof(adwStart));
  std::memcpy(m_adwLevelWords, adwWords, sizeof(adwWords));
  return true;
}

void CGameHeapUnitSet::Release() {
  std::free(m_pWords);
  m_pWords = nullptr;
  m_dwUnits = 0;
  m_nLevels = 0;
}

void CGameHeapUnitSet::Swap(CGameHeapUnitSet& other) {
  std::swap(m_pWords, other.m_pWords);
  std::swap(m_dwUnits, other.m_dwUnits);
  std::swap(m_nLevels, other.m_nLevels);
  std::swap(m_adwLevelStart, other.m_adwLevelStart);
  std::swap(m_adwLevelWords, other.m_adwLevelWords);
}

void CGameHeapUnitSet::InsertAbove(uint32_t dwWord) {
  // A word that was empty becomes a member of the level above.
  for (int nLevel = 1; nLevel < m_nLevels; ++nLevel, dwWord /= kWordBits) {
    uint64_t& qwWord = m_pWords[m_adwLevelStart[nLevel] + dwWord / kWordBits];
    const bool bWasEmpty = qwWord == 0;
    qwWord |= Bit(dwWord);
    if (!bWasEmpty) break;
  }
}

void CGameHeapUnitSet::EraseAbove(uint32_t dwWord) {
  // A word that becomes empty leaves the level above.
  for (int nLevel = 1; nLevel < m_nLevels; ++nLevel, dwWord /= kWordBits) {
    uint64_t& qwWord = m_pWords[m_adwLevelStart[nLevel] + dwWord / kWordBits];
    qwWord &= ~Bit(dwWord);
    if (qwWord != 0) break;
  }
}

uint32_t CGameHeapUnitSet::FindNextAbove(uint32_t dwWord) const {
  // Up until a summary word has a member at or after the position, then down to the
  // lowest unit under it.
  uint32_t dwIndex = dwWord;
  int nLevel = 1;
  for (;; ++nLevel) {
    if (nLevel >= m_nLevels) return kNone;
    const uint32_t dwSummaryWord = dwIndex / kWordBits;
    if (dwSummaryWord >= m_adwLevelWords[nLevel]) return kNone;
    const uint64_t qwAhead =
        m_pWords[m_adwLevelStart[nLevel] + dwSummaryWord] & (~uint64_t{0} << (dwIndex % kWordBits));
    if (qwAhead != 0) {
      dwIndex = dwSummaryWord * kWordBits + static_cast<uint32_t>(std::countr_zero(qwAhead));
      break;
    }
    dwIndex = dwSummaryWord + 1;
  }
  while (nLevel-- > 0)
    dwIndex = dwIndex * kWordBits + static_cast<uint32_t>(std::countr_zero(m_pWords[m_adwLevelStart[nLevel] + dwIndex]));
  return dwIndex;
}

uint32_t CGameHeapUnitSet::FindPrevAbove(uint32_t dwWord) const {
  // Up until a summary word has a member at or before the position, then down to the
  // highest unit under it.
  uint32_t dwIndex = dwWord;
  int nLevel = 1;
  for (;; ++nLevel) {
    if (nLevel >= m_nLevels) return kNone;
    const uint32_t dwSummaryWord = dwIndex / kWordBits;
    const uint64_t qwBehind =
        m_pWords[m_adwLevelStart[nLevel] + dwSummaryWord] & (~uint64_t{0} >> (kWordBits - 1 - dwIndex % kWordBits));
    if (qwBehind != 0) {
      dwIndex = dwSummaryWord * kWordBits + kWordBits - 1 - static_cast<uint32_t>(std::countl_zero(qwBehind));
      break;
    }
    if (dwSummaryWord == 0) return kNone;
    dwIndex = dwSummaryWord - 1;
  }
  while (nLevel-- > 0)
    dwIndex = dwIndex * kWordBits + kWordBits - 1 -
              static_cast<uint32_t>(std::countl_zero(m_pWords[m_adwLevelStart[nLevel] + dwIndex]));
  return dwIndex;
}

CGameHeap::CGameHeap() = default;

CGameHeap::~CGameHeap() {
  ReleaseEngineAllocator();
  // The region and the medium block outlive the heap as their owners' memory.
  m_MediumAllocator.Detach();
  if (m_pRegion) zeb2::heap_poison::Unpoison(m_pRegion, m_dwRegionSize);
}

// --- the region -------------------------------------------------------------------

bool CGameHeap::LayRegion(void* pRegion, size_t nSize) {
  if (!pRegion || nSize < kMinRegionSize || nSize > kMaxRegionSize || nSize % kHeaderSize != 0 ||
      reinterpret_cast<uintptr_t>(pRegion) % kHeaderSize != 0) {
    zeb2::DebugPrintf("CGameHeap: region %p of %zu bytes refused\n", pRegion, nSize);
    return false;
  }
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_pEngineObjectMemory) {
    zeb2::DebugPrintf("CGameHeap: the engine allocator still lives in the region\n");
    return false;
  }
  CGameHeapUnitSet blockStarts, freeBlocks;
  const uint32_t dwUnits = Unit(static_cast<uint32_t>(nSize));
  if (!blockStarts.Reset(dwUnits) || !freeBlocks.Reset(dwUnits)) {
    zeb2::DebugPrintf("CGameHeap: no memory for the index of a region of %zu bytes\n", nSize);
    return false;
  }
  m_BlockStarts.Swap(blockStarts);
  m_FreeBlocks.Swap(freeBlocks);
  // A region laid before is its owner's again; the new one is the heap's alone.
  if (m_pRegion) zeb2::heap_poison::Unpoison(m_pRegion, m_dwRegionSize);
  zeb2::heap_poison::Unpoison(pRegion, nSize);
  plat::FillZeros(pRegion, nSize);
  zeb2::heap_poison::Poison(pRegion, nSize);
  m_pRegion = static_cast<uint8_t*>(pRegion);
  m_dwRegionSize = static_cast<uint32_t>(nSize);
  // The region keeps its last 16 bytes behind the one block.
  S_GAME_HEAP_BLOCK* pFirst = Header(0);
  Set(pFirst, kPrev, kNoBlock);
  Set(pFirst, kNext, kNoBlock);
  Set(pFirst, kData, kNoBlock);
  Set(pFirst, kSize, m_dwRegionSize - kHeaderSize);
  m_dwRover = 0;
  m_dwLastBlock = 0;
  m_dwFreeBytes = m_dwRegionSize - kHeaderSize;
  m_BlockStarts.Insert(0);
  m_FreeBlocks.Insert(0);
  return true;
}

bool CGameHeap::ForgetRegion() {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_pEngineObjectMemory) {
    zeb2::DebugPrintf("CGameHeap: the engine allocator still lives in the region\n");
    return false;
  }
  if (m_pRegion) zeb2::heap_poison::Unpoison(m_pRegion, m_dwRegionSize);
  m_pRegion = nullptr;
  m_dwRegionSize = 0;
  m_dwRover = kNoBlock;
  m_dwLastBlock = kNoBlock;
  m_dwFreeBytes = 0;
  m_BlockStarts.Release();
  m_FreeBlocks.Release();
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
  if (!IsPowerOfTwo(nAlignment) || nSize > UINT32_MAX || nAlignment > UINT32_MAX) return 0;
  // Header, worst slack of the alignment and the payload; cannot wrap in 64 bits.
  const uint64_t n = (uint64_t{nSize} + nAlignment + 30) & ~uint64_t{15};
  return n > UINT32_MAX ? 0 : static_cast<size_t>(n);
}

uint32_t CGameHeap::FindFit(uint32_t dwFrom, uint32_t dwStop, uint32_t n) const {
  // The free blocks from dwFrom up to dwStop in address order, as the list has them.
  for (uint32_t dwUnit = m_FreeBlocks.FindNext(Unit(dwFrom)); dwUnit != CGameHeapUnitSet::kNone;
       dwUnit = m_FreeBlocks.FindNext(dwUnit + 1)) {
    const uint32_t dwBlock = dwUnit * kHeaderSize;
    if (dwBlock >= dwStop) break;
    // Strictly larger: the remainder always holds a header and more, so the last
    // block stays free.
    if (uint64_t{Get(Header(dwBlock), kSize)} > uint64_t{n} + kHeaderSize) return dwBlock;
  }
  return kNoBlock;
}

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
  const uint32_t dwAfter = Get(pTaken, kNext);
  Set(pRest, kPrev, dwTaken);
  Set(pRest, kNext, dwAfter);
  Set(pRest, kData, kNoBlock);
  Set(pRest, kSize, Get(pTaken, kSize) - n);
  if (dwAfter != kNoBlock) Set(Header(dwAfter), kPrev, dwRest);

  Set(pTaken, kNext, dwRest);
  Set(pTaken, kData, dwTaken + kHeaderSize);
  Set(pTaken, kSize, n);
  // The rest joins before the taken block leaves, so a word of the index rarely
  // empties and fills again.
  m_BlockStarts.Insert(Unit(dwRest));
  m_FreeBlocks.Insert(Unit(dwRest));
  m_FreeBlocks.Erase(Unit(dwTaken));

  m_dwRover = dwRest;
  if (dwRest > m_dwLastBlock) m_dwLastBlock = dwRest;
  m_dwFreeBytes -= n;
  return dwTaken;
}

S_GAME_HEAP_BLOCK* CGameHeap::AllocBlock(size_t n) {
  if (n < kHeaderSize || n % kHeaderSize != 0 || n > UINT32_MAX) return nullptr;
  std::lock_guard<std::mutex> lock(m_Lock);
  const uint32_t dwBlock = AllocBlockLocked(static_cast<uint32_t>(n));
  if (dwBlock == kNoBlock) return nullptr;
  // The caller owns everything behind the header.
  zeb2::heap_poison::Unpoison(m_pRegion + dwBlock + kHeaderSize, n - kHeaderSize);
  return Header(dwBlock);
}

void* CGameHeap::AllocAligned(size_t nSize, size_t nAlignment) {
  if (nSize == 0) return nullptr;
  const size_t n = GetAlignedBlockSize(nSize, nAlignment);
  if (n == 0) return nullptr;
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_pRegion || m_dwFreeBytes < n) return nullptr;
  const uint32_t dwBlock = AllocBlockLocked(static_cast<uint32_t>(n));
  if (dwBlock == kNoBlock) return nullptr;
  const uintptr_t uBase = reinterpret_cast<uintptr_t>(m_pRegion);
  const uintptr_t uData = (uBase + Get(Header(dwBlock), kData) + nAlignment - 1) & ~(uintptr_t{nAlignment} - 1);
  Set(Header(dwBlock), kData, static_cast<uint32_t>(uData - uBase));
  zeb2::heap_poison::Unpoison(reinterpret_cast<void*>(uData), nSize);
  return reinterpret_cast<void*>(uData);
}

void* CGameHeap::GetBlockData(const S_GAME_HEAP_BLOCK* pBlock) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!pBlock || !m_pRegion) return nullptr;
  const uint32_t dwData = Get(pBlock, kData);
  return dwData == kNoBlock ? nullptr : m_pRegion + dwData;
}

// --- release ----------------------------------------------------------------------

void CGameHeap::Free(void* pPayload) {
  if (!pPayload) return;
  std::lock_guard<std::mutex> lock(m_Lock);
  FreeLocked(pPayload);
}

uint32_t CGameHeap::FindBlockInUse(uint32_t dwPayload) const {
  // Payloads start on a 16-byte unit after their header, inside their block, so the
  // block is the one that starts last before the payload.
  if (dwPayload < kHeaderSize || dwPayload % kHeaderSize != 0) return kNoBlock;
  const uint32_t dwUnit = m_BlockStarts.FindPrev(Unit(dwPayload) - 1);
  if (dwUnit == CGameHeapUnitSet::kNone) return kNoBlock;
  const uint32_t dwBlock = dwUnit * kHeaderSize;
  return Get(Header(dwBlock), kData) == dwPayload ? dwBlock : kNoBlock;
}

void CGameHeap::FreeLocked(void* pPayload) {
  const uintptr_t uBase = reinterpret_cast<uintptr_t>(m_pRegion);
  const uintptr_t uPayload = reinterpret_cast<uintptr_t>(pPayload);
  if (!m_pRegion || uPayload < uBase + kHeaderSize || uPayload >= uBase + m_dwRegionSize) {
    zeb2::DebugPrintf("CGameHeap::Free: %p is not in the heap\n", pPayload);
    return;
  }
  uint32_t dwBlock = FindBlockInUse(static_cast<uint32_t>(uPayload - uBase));
  if (dwBlock == kNoBlock) {
    zeb2::DebugPrintf("CGameHeap::Free: %p is not a block in use (freed twice?)\n", pPayload);
    return;
  }

  S_GAME_HEAP_BLOCK* pBlock = Header(dwBlock);
  const uint32_t dwSize = Get(pBlock, kSize);
  const uint32_t dwFreed = dwBlock;
  // Every byte of the block is the heap's again.
  zeb2::heap_poison::Poison(pBlock, dwSize);
  Set(pBlock, kData, kNoBlock);
  if (Get(Header(m_dwLastBlock), kPrev) == dwBlock) m_dwLastBlock = dwBlock;
  m_dwFreeBytes += dwSize;

  const uint32_t dwPrev = Get(pBlock, kPrev);
  if (dwPrev != kNoBlock && Get(Header(dwPrev), kData) == kNoBlock) {
    S_GAME_HEAP_BLOCK* pPrev = Header(dwPrev);
    const uint32_t dwNext = Get(pBlock, kNext);
    Set(pPrev, kNext, dwNext);
    Set(pPrev, kSize, Get(pPrev, kSize) + dwSize);
    m_BlockStarts.Erase(Unit(dwBlock));
    if (dwNext != kNoBlock)
      Set(Header(dwNext), kPrev, dwPrev);
    else
      m_dwLastBlock = dwPrev;
    dwBlock = dwPrev;
    pBlock = pPrev;
  }
  m_FreeBlocks.Insert(Unit(dwBlock));

  const uint32_t dwNext = Get(pBlock, kNext);
  if (dwNext != kNoBlock && Get(Header(dwNext), kData) == kNoBlock) {
    m_BlockStarts.Erase(Unit(dwNext));
    m_FreeBlocks.Erase(Unit(dwNext));
    S_GAME_HEAP_BLOCK* pNext = Header(dwNext);
    const uint32_t dwAfter = Get(pNext, kNext);
    Set(pBlock, kSize, Get(pBlock, kSize) + Get(pNext, kSize));
    Set(pBlock, kNext, dwAfter);
    Set(pNext, kPrev, kNoBlock);
    Set(pNext, kSize, 0);
    if (dwAfter != kNoBlock)
      Set(Header(dwAfter), kPrev, dwBlock);
    else
      m_dwLastBlock = dwBlock;
  }

  if (dwBlock < m_dwRover) m_dwRover = dwBlock;

  // Pages go back to the system once a large run of free space covers them: what a
  // freed block held (a file read whole, a pack unpacked for its textures, a screen's
  // many small buffers freed one by one) would otherwise stay resident until a later
  // block happens to reuse them. The pages the freed block touched, as far as they lie
  // in the run behind its header, are given back; they read zero when reused. A small
  // run is left alone, so freeing small blocks among used ones costs no system call.
  const uint32_t dwRunSize = Get(pBlock, kSize);
  if (dwRunSize >= kDiscardPagesFrom) {
    // Any page size up to this span is covered at both ends of the freed block.
    constexpr uint32_t kPageSpan = 64 * 1024;
    const uint32_t dwRunBegin = dwBlock + kHeaderSize;
    const uint32_t dwRunEnd = dwBlock + dwRunSize;
    const uint32_t dwBegin = std::max(dwRunBegin, dwFreed > kPageSpan ? dwFreed - kPageSpan : 0u);
    const uint32_t dwEnd = static_cast<uint32_t>(std::min<uint64_t>(dwRunEnd, uint64_t{dwFreed} + dwSize + kPageSpan));
    if (dwBegin < dwEnd) plat::DiscardPages(m_pRegion + dwBegin, dwEnd - dwBegin);
  }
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

void* GameHeapAlloc(size_t nAlignment, size_t nSize) { return GetGameHeap().AllocAligned(nSize, nAlignment); }

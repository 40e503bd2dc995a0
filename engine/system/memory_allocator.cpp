#include "engine/system/memory_allocator.h"

#include <algorithm>
#include <cstring>

#include "engine/system/heap_poison.h"
#include "platform/memory.h"

namespace zeb2 {

namespace {

// Largest alignment an aligned request may ask for.
constexpr size_t kMaxRequestAlignment = size_t{1} << 30;

constexpr bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// A block kept in place by a reallocation: its first nSize of uPayload bytes are the
// caller's now.
void SetRequestedBytes(void* pPayload, uint32_t uPayload, size_t nSize) {
  if constexpr (heap_poison::kEnabled) {
    heap_poison::Unpoison(pPayload, nSize);
    heap_poison::Poison(static_cast<uint8_t*>(pPayload) + nSize, uPayload - nSize);
  }
}

// From this size on a clear gives whole pages back instead of writing them: a large
// block (a scene's heap, a device's work area) is mostly carved from pages of the
// reservation nobody has touched yet, which then stay unbacked until used.
constexpr size_t kPageClearFrom = size_t{64} << 10;

void ClearRequestedBytes(void* p, size_t nSize) {
  if (nSize >= kPageClearFrom) {
    plat::FillZeros(p, nSize);
  } else {
    std::memset(p, 0, nSize);
  }
}

}  // namespace

// --- interface defaults -------------------------------------------------------

void* IMemoryAllocator::CallocAligned(size_t nSize, size_t nAlignment) {
  void* p = AllocAligned(nSize, nAlignment);
  if (p) ClearRequestedBytes(p, nSize);
  return p;
}

void* IMemoryAllocator::Calloc(size_t nSize) {
  void* p = Alloc(nSize);
  if (p) ClearRequestedBytes(p, nSize);
  return p;
}

// --- block access -------------------------------------------------------------
// Fields are read and written bytewise-safe so that any alignment shift and any
// region base work. Headers and the bin table stay poisoned in sanitizer builds; these
// four are the only accesses to them.

TV_HEAP_BOOKKEEPING uint32_t CMemoryAllocator::Field(uint32_t uBlock, uint32_t uField) const {
  return heap_poison::LoadWord(m_pBase + uBlock + uField);
}

TV_HEAP_BOOKKEEPING void CMemoryAllocator::SetField(uint32_t uBlock, uint32_t uField, uint32_t uValue) {
  heap_poison::StoreWord(m_pBase + uBlock + uField, uValue);
}

TV_HEAP_BOOKKEEPING uint32_t CMemoryAllocator::BinHead(int32_t nBin) const {
  return heap_poison::LoadWord(m_pBase + 4 * static_cast<size_t>(nBin));
}

TV_HEAP_BOOKKEEPING void CMemoryAllocator::SetBinHead(int32_t nBin, uint32_t uBlock) {
  heap_poison::StoreWord(m_pBase + 4 * static_cast<size_t>(nBin), uBlock);
}

int32_t CMemoryAllocator::BinOf(uint32_t uSize) const {
  const uint32_t k = uSize >> m_uBinShift;
  if (k >= static_cast<uint32_t>(m_nBinCount)) return m_nBinCount - 1;
  if (k <= 1) return 0;
  return static_cast<int32_t>(k) - 1;
}

void CMemoryAllocator::Unlink(uint32_t uBlock, int32_t nBin) {
  const uint32_t uPrev = Field(uBlock, kPrev);
  const uint32_t uNext = Field(uBlock, kNext);
  if (uPrev)
    SetField(uPrev, kNext, uNext);
  else
    SetBinHead(nBin, uNext);
  if (uNext) SetField(uNext, kPrev, uPrev);
}

void CMemoryAllocator::Push(uint32_t uBlock, int32_t nBin) {
  const uint32_t uHead = BinHead(nBin);
  SetField(uBlock, kPrev, 0);
  SetField(uBlock, kNext, uHead);
  if (uHead) SetField(uHead, kPrev, uBlock);
  SetBinHead(nBin, uBlock);
}

int32_t CMemoryAllocator::FindTopBin() {
  while (m_nTopBin >= 0) {
    if (BinHead(m_nTopBin)) return m_nTopBin;
    --m_nTopBin;
  }
  m_nTopBin = 0;
  return -1;
}

uint32_t CMemoryAllocator::RoundRequest(size_t nSize) const {
  if (nSize > static_cast<size_t>(INT32_MAX)) return 0;
  uint64_t s = nSize == 0 ? m_uAlignment : nSize;
  s = (s + m_uAlignment - 1) & ~static_cast<uint64_t>(m_uAlignment - 1);
  if (s + m_uHeaderSize > m_uCapacity) return 0;
  return static_cast<uint32_t>(s);
}

uint32_t CMemoryAllocator::BlockOf(const void* pMemory) const {
  return static_cast<uint32_t>(static_cast<const uint8_t*>(pMemory) - m_pBase) - m_uHeaderSize;
}

// --- set-up -------------------------------------------------------------------

bool CMemoryAllocator::Initialize(void* pRegion, size_t nRegionSize, uint32_t uAlignShift,
                                  uint32_t uMinBinShift, int32_t nBinCount) {
  Detach();
  if (!pRegion || uAlignShift >= 31 || uMinBinShift >= 32 || nBinCount < 1) return false;

  const uint64_t uAlignment = uint64_t{1} << uAlignShift;
  const uint64_t uHeader = (kBaseHeaderSize + uAlignment - 1) & ~(uAlignment - 1);
  const uintptr_t uBase = reinterpret_cast<uintptr_t>(pRegion);
  const uint64_t uTable = 4 * static_cast<uint64_t>(nBinCount);
  const uint64_t uStart = ((uBase + uTable + uAlignment - 1) & ~(uAlignment - 1)) - uBase;
  if (uStart > nRegionSize || uStart > UINT32_MAX) return false;
  uint64_t uCapacity = (nRegionSize - uStart) & ~(uAlignment - 1);
  // Offsets are 32-bit and free sizes positive 32-bit values.
  uCapacity = std::min<uint64_t>(uCapacity, std::min<uint64_t>(kMaxCapacity, UINT32_MAX - uStart));
  uCapacity &= ~(uAlignment - 1);
  if (uCapacity < uHeader) return false;

  m_uAlignment = static_cast<uint32_t>(uAlignment);
  m_uHeaderSize = static_cast<uint32_t>(uHeader);
  m_uBinShift = std::max(uMinBinShift, uAlignShift);
  m_nBinCount = nBinCount;
  m_uHeapStart = static_cast<uint32_t>(uStart);
  m_uCapacity = static_cast<uint32_t>(uCapacity);
  m_uHeapEnd = m_uHeapStart + m_uCapacity;
  m_pBase = static_cast<uint8_t*>(pRegion);
  Reset();
  return true;
}

void CMemoryAllocator::Reset() {
  if (!m_pBase) return;
  // Nothing of the heap is handed out: the bin table, the headers and the free space
  // are the allocator's alone.
  heap_poison::Poison(m_pBase, m_uHeapEnd);
  const uint32_t uBlock = m_uHeapStart;
  SetBack(uBlock, 0);
  SetSize(uBlock, static_cast<int32_t>(m_uCapacity - m_uHeaderSize));
  for (int32_t i = 0; i < m_nBinCount; ++i) SetBinHead(i, 0);
  const int32_t nBin = BinOf(m_uCapacity - m_uHeaderSize);
  Push(uBlock, nBin);
  m_nTopBin = nBin;
}

void CMemoryAllocator::Detach() {
  // The region goes back to its owner whole.
  if (m_pBase) heap_poison::Unpoison(m_pBase, m_uHeapEnd);
  m_pBase = nullptr;
}

// --- queries ------------------------------------------------------------------

uint32_t CMemoryAllocator::GetLargestFreeSize() {
  if (!m_pBase) return 0;
  for (int32_t nBin = m_nTopBin; nBin >= 0; --nBin) {
    uint32_t uBlock = BinHead(nBin);
    if (!uBlock) continue;
    int32_t nLargest = 0;
    for (; uBlock; uBlock = Field(uBlock, kNext)) nLargest = std::max(nLargest, Size(uBlock));
    return static_cast<uint32_t>(nLargest);
  }
  return 0;
}

uint32_t CMemoryAllocator::GetUsedSize() {
  if (!m_pBase) return 0;
  uint32_t uUsed = 0;
  for (uint32_t uBlock = m_uHeapStart; uBlock < m_uHeapEnd;) {
    const int32_t nSize = Size(uBlock);
    const uint32_t uPayload = static_cast<uint32_t>(nSize < 0 ? -static_cast<int64_t>(nSize) : nSize);
    if (nSize < 0) uUsed += uPayload;
    uBlock += m_uHeaderSize + uPayload;
  }
  return uUsed;
}

uint32_t CMemoryAllocator::GetCapacity() { return m_pBase ? m_uCapacity : 0; }

int32_t CMemoryAllocator::CountBlocks() {
  if (!m_pBase) return -1;
  int32_t nCount = 0;
  for (uint32_t uBlock = m_uHeapStart; uBlock < m_uHeapEnd;) {
    const int32_t nSize = Size(uBlock);
    const uint32_t uPayload = static_cast<uint32_t>(nSize < 0 ? -static_cast<int64_t>(nSize) : nSize);
    if (nSize < 0) ++nCount;
    uBlock += m_uHeaderSize + uPayload;
  }
  return nCount;
}

// --- allocation ---------------------------------------------------------------

void CMemoryAllocator::TakeBlock(uint32_t uBlock, uint32_t uNeed) {
  const uint32_t uSize = static_cast<uint32_t>(Size(uBlock));
  if (uSize <= uNeed + m_uHeaderSize) {
    SetSize(uBlock, -static_cast<int32_t>(uSize));
    return;
  }
  const uint32_t uRest = uBlock + m_uHeaderSize + uNeed;
  const uint32_t uRestSize = uSize - uNeed - m_uHeaderSize;
  SetBack(uRest, uBlock);
  SetSize(uRest, static_cast<int32_t>(uRestSize));
  const uint32_t uAfter = uRest + m_uHeaderSize + uRestSize;
  if (uAfter < m_uHeapEnd) SetBack(uAfter, uRest);
  SetSize(uBlock, -static_cast<int32_t>(uNeed));
  Push(uRest, BinOf(uRestSize));
}

void* CMemoryAllocator::Alloc(size_t nSize) {
  if (!m_pBase) return nullptr;
  const uint32_t uNeed = RoundRequest(nSize);
  if (!uNeed) return nullptr;
  const int32_t nBin = FindTopBin();
  if (nBin < 0) return nullptr;

  uint32_t uBlock = BinHead(nBin);
  while (uBlock && static_cast<uint32_t>(Size(uBlock)) < uNeed) uBlock = Field(uBlock, kNext);
  if (!uBlock) return nullptr;  // lower bins hold only smaller blocks

  Unlink(uBlock, nBin);
  TakeBlock(uBlock, uNeed);
  heap_poison::Unpoison(Payload(uBlock), nSize);
  return Payload(uBlock);
}

void* CMemoryAllocator::AllocAligned(size_t nSize, size_t nAlignment) {
  if (!m_pBase) return nullptr;
  if (nAlignment <= m_uAlignment) {
    if (nAlignment != 0 && !IsPowerOfTwo(nAlignment)) return nullptr;
    return Alloc(nSize);
  }
  if (!IsPowerOfTwo(nAlignment) || nAlignment > kMaxRequestAlignment) return nullptr;
  const uint32_t uNeed = RoundRequest(nSize);
  if (!uNeed) return nullptr;
  const int32_t nBin = FindTopBin();
  if (nBin < 0) return nullptr;

  // Gap in front of the payload that puts it on the boundary. A non-zero gap has to
  // hold the header of the block it leaves behind.
  const uintptr_t uMask = nAlignment - 1;
  auto GapOf = [&](uint32_t uBlock) -> uint64_t {
    const uintptr_t uPayload = reinterpret_cast<uintptr_t>(Payload(uBlock));
    uintptr_t uGap = ((uPayload + uMask) & ~uMask) - uPayload;
    if (uGap != 0 && uGap < m_uHeaderSize) uGap = ((uPayload + m_uHeaderSize + uMask) & ~uMask) - uPayload;
    return uGap;
  };

  uint32_t uBlock = BinHead(nBin);
  uint64_t uGap = 0;
  for (; uBlock; uBlock = Field(uBlock, kNext)) {
    uGap = GapOf(uBlock);
    if (static_cast<int64_t>(Size(uBlock)) - static_cast<int64_t>(uGap) >=
        static_cast<int64_t>(uNeed) + m_uHeaderSize)
      break;
  }
  if (!uBlock) return nullptr;

  Unlink(uBlock, nBin);
  if (uGap != 0) {
    // The front of the chosen block stays free on its own; the aligned block N
    // starts right behind it.
    const uint32_t uGap32 = static_cast<uint32_t>(uGap);
    const uint32_t uChosenSize = static_cast<uint32_t>(Size(uBlock));
    const uint32_t uAligned = uBlock + uGap32;
    const uint32_t uAlignedSize = uChosenSize - uGap32;
    SetBack(uAligned, uBlock);
    SetSize(uAligned, static_cast<int32_t>(uAlignedSize));
    const uint32_t uFrontSize = uGap32 - m_uHeaderSize;
    SetSize(uBlock, static_cast<int32_t>(uFrontSize));
    Push(uBlock, BinOf(uFrontSize));
    const uint32_t uAfter = uAligned + m_uHeaderSize + uAlignedSize;
    if (uAfter < m_uHeapEnd) SetBack(uAfter, uAligned);
    uBlock = uAligned;
  }
  TakeBlock(uBlock, uNeed);
  heap_poison::Unpoison(Payload(uBlock), nSize);
  return Payload(uBlock);
}

void CMemoryAllocator::Free(void* pMemory) {
  if (!pMemory || !m_pBase) return;
  uint32_t uBlock = BlockOf(pMemory);
  const uint32_t uSize = static_cast<uint32_t>(-static_cast<int64_t>(Size(uBlock)));
  const uint32_t uNext = uBlock + m_uHeaderSize + uSize;
  heap_poison::Poison(pMemory, uSize);
  // A large payload's whole pages go back to the system rather than stay resident
  // until a later block reuses them.
  if (uSize >= kPageClearFrom) plat::DiscardPages(pMemory, uSize);

  const uint32_t uPrev = Back(uBlock);
  if (uPrev && Size(uPrev) >= 0) {
    const uint32_t uPrevSize = static_cast<uint32_t>(Size(uPrev));
    Unlink(uPrev, BinOf(uPrevSize));
    SetSize(uPrev, static_cast<int32_t>(uPrevSize + uSize + m_uHeaderSize));
    if (uNext < m_uHeapEnd) SetBack(uNext, uPrev);
    uBlock = uPrev;
  } else {
    SetSize(uBlock, static_cast<int32_t>(uSize));
  }

  if (uNext < m_uHeapEnd && Size(uNext) >= 0) {
    const uint32_t uNextSize = static_cast<uint32_t>(Size(uNext));
    Unlink(uNext, BinOf(uNextSize));
    SetSize(uBlock, Size(uBlock) + static_cast<int32_t>(m_uHeaderSize + uNextSize));
    const uint32_t uAfter = uNext + m_uHeaderSize + uNextSize;
    if (uAfter < m_uHeapEnd) SetBack(uAfter, uBlock);
  }

  const int32_t nBin = BinOf(static_cast<uint32_t>(Size(uBlock)));
  Push(uBlock, nBin);
  if (nBin > m_nTopBin) m_nTopBin = nBin;
}

void* CMemoryAllocator::Realloc(void* pMemory, size_t nSize) {
  if (!m_pBase) return nullptr;
  if (!pMemory) return Alloc(nSize);
  const uint32_t uOld = static_cast<uint32_t>(-static_cast<int64_t>(Size(BlockOf(pMemory))));
  if (uOld >= nSize) {
    SetRequestedBytes(pMemory, uOld, nSize);
    return pMemory;
  }
  void* pNew = Alloc(nSize);
  if (!pNew) return nullptr;  // the caller keeps the old block
  // The whole old payload moves, as it always has; the part behind the old request was
  // never the caller's but is copied unchecked with the rest.
  heap_poison::Unpoison(pMemory, uOld);
  std::memcpy(pNew, pMemory, uOld);
  Free(pMemory);
  return pNew;
}

void* CMemoryAllocator::ReallocAligned(void* pMemory, size_t nSize, size_t nAlignment) {
  if (!m_pBase) return nullptr;
  if (!pMemory) return AllocAligned(nSize, nAlignment);
  if (nAlignment != 0 && !IsPowerOfTwo(nAlignment)) return nullptr;
  const uint32_t uOld = static_cast<uint32_t>(-static_cast<int64_t>(Size(BlockOf(pMemory))));
  const bool bAligned = nAlignment == 0 || (reinterpret_cast<uintptr_t>(pMemory) & (nAlignment - 1)) == 0;
  if (bAligned && uOld >= nSize) {
    SetRequestedBytes(pMemory, uOld, nSize);
    return pMemory;
  }
  void* pNew = AllocAligned(nSize, nAlignment);
  if (!pNew) return nullptr;  // the caller keeps the old block
  // The old block may be larger than the new one when only the alignment was wrong.
  const uint32_t uNew = static_cast<uint32_t>(-static_cast<int64_t>(Size(BlockOf(pNew))));
  const uint32_t uCopy = std::min(uOld, uNew);
  heap_poison::Unpoison(pMemory, uOld);
  heap_poison::Unpoison(pNew, uCopy);
  std::memcpy(pNew, pMemory, uCopy);
  if (uCopy > nSize) heap_poison::Poison(static_cast<uint8_t*>(pNew) + nSize, uCopy - nSize);
  Free(pMemory);
  return pNew;
}

}  // namespace zeb2

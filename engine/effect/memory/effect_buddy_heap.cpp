#include "engine/effect/memory/effect_buddy_heap.h"

#include <new>

#include "engine/system/debug_print.h"
#include "engine/system/heap_poison.h"
#include "engine/system/memory_allocator.h"

namespace zeb2 {

namespace {

// Header words are read and written as relaxed atomics: a block's order and root bit
// never change while it exists, and EffectBuddyFindHeader reads them outside the
// heap's lock while other blocks' split counts change under it. Headers are the heap's
// own bytes, poisoned in sanitizer builds, so the accessors are not instrumented.
TV_HEAP_BOOKKEEPING uint32_t LoadHeaderWord(const void* p) {
  return __atomic_load_n(static_cast<const uint32_t*>(p), __ATOMIC_RELAXED);
}
TV_HEAP_BOOKKEEPING void StoreHeaderWord(void* p, uint32_t dwValue) {
  __atomic_store_n(static_cast<uint32_t*>(p), dwValue, __ATOMIC_RELAXED);
}

S_EFFECT_BUDDY_BLOCK Read(const S_EFFECT_BUDDY_BLOCK* pBlock) {
  const uint32_t dwWord0 = LoadHeaderWord(pBlock);
  S_EFFECT_BUDDY_BLOCK h;
  h.byOrder = static_cast<uint8_t>(dwWord0);
  h.bySplitCount = static_cast<uint8_t>(dwWord0 >> 8);
  h.wFlags = static_cast<uint16_t>(dwWord0 >> 16);
  h.dwSize = LoadHeaderWord(reinterpret_cast<const uint8_t*>(pBlock) + 4);
  return h;
}

void Write(S_EFFECT_BUDDY_BLOCK* pBlock, const S_EFFECT_BUDDY_BLOCK& h) {
  StoreHeaderWord(pBlock, uint32_t{h.byOrder} | uint32_t{h.bySplitCount} << 8 | uint32_t{h.wFlags} << 16);
  StoreHeaderWord(reinterpret_cast<uint8_t*>(pBlock) + 4, h.dwSize);
}

S_EFFECT_BUDDY_BLOCK* At(S_EFFECT_BUDDY_BLOCK* pBlock, ptrdiff_t nOffset) {
  return reinterpret_cast<S_EFFECT_BUDDY_BLOCK*>(reinterpret_cast<uint8_t*>(pBlock) + nOffset);
}

// The bytes the block itself holds: its size less the buddies split off its end.
uint32_t OwnSpan(const S_EFFECT_BUDDY_BLOCK& h) { return h.dwSize >> h.bySplitCount; }

// Whether a header could belong to a heap at all.
bool Plausible(const S_EFFECT_BUDDY_BLOCK& h) {
  return h.byOrder <= kEffectBuddyMaxOrder && h.bySplitCount <= h.byOrder && (h.wFlags & ~7u) == 0 &&
         h.dwSize != 0 && h.dwSize <= (uint32_t{1} << h.byOrder);
}

bool IsWhollyFree(const S_EFFECT_BUDDY_BLOCK& h) { return h.bySplitCount == 0 && !(h.wFlags & kEffectBlockInUse); }

class CHeapLock {
 public:
  explicit CHeapLock(S_EFFECT_HEAP_HEADER* pHeader) : m_pSection(pHeader->dwLockFlag ? &pHeader->csLock : nullptr) {
    if (m_pSection) plat::EnterCriticalSection(m_pSection);
  }
  ~CHeapLock() {
    if (m_pSection) plat::LeaveCriticalSection(m_pSection);
  }
  CHeapLock(const CHeapLock&) = delete;
  CHeapLock& operator=(const CHeapLock&) = delete;

 private:
  plat::CRITICAL_SECTION* m_pSection;
};

void MarkInUse(S_EFFECT_BUDDY_BLOCK* pBlock, S_EFFECT_BUDDY_BLOCK h) {
  h.wFlags = static_cast<uint16_t>(h.wFlags | kEffectBlockInUse);
  Write(pBlock, h);
  heap_poison::Unpoison(pBlock + 1, OwnSpan(h) - sizeof(S_EFFECT_BUDDY_BLOCK));
}

// The allocation inside one block, under the heap's lock.
S_EFFECT_BUDDY_BLOCK* AllocIn(S_EFFECT_BUDDY_BLOCK* pBlock, uint32_t dwOrder) {
  S_EFFECT_BUDDY_BLOCK h = Read(pBlock);
  const uint32_t n = h.byOrder;
  uint32_t s = h.bySplitCount;
  const bool bInUse = (h.wFlags & kEffectBlockInUse) != 0;
  if (n < dwOrder) return nullptr;
  uint32_t d = n - dwOrder;
  if (s == d && !bInUse) {
    MarkInUse(pBlock, h);
    return pBlock;
  }
  // A block in use keeps its own part; only the buddies it has can serve.
  if (bInUse && s < d) d = s;
  if (d > s) {
    while (s < d) {
      ++s;
      const uint32_t dwBuddyOrder = n - s;
      const S_EFFECT_BUDDY_BLOCK buddy{static_cast<uint8_t>(dwBuddyOrder), 0, 0, uint32_t{1} << dwBuddyOrder};
      Write(At(pBlock, ptrdiff_t{1} << dwBuddyOrder), buddy);
    }
    h.bySplitCount = static_cast<uint8_t>(s);
    MarkInUse(pBlock, h);
    return pBlock;
  }
  for (uint32_t k = d; k >= 1; --k) {
    if (S_EFFECT_BUDDY_BLOCK* pFound = AllocIn(At(pBlock, ptrdiff_t{1} << (n - k)), dwOrder)) return pFound;
  }
  return nullptr;
}

// Lowers the split count while the last buddy is wholly free; returns the new header.
S_EFFECT_BUDDY_BLOCK MergeBuddies(S_EFFECT_BUDDY_BLOCK* pBlock, S_EFFECT_BUDDY_BLOCK h) {
  while (h.bySplitCount > 0) {
    const S_EFFECT_BUDDY_BLOCK buddy = Read(At(pBlock, ptrdiff_t{1} << (h.byOrder - h.bySplitCount)));
    if (!IsWhollyFree(buddy)) break;
    --h.bySplitCount;
  }
  return h;
}

}  // namespace

uint32_t EffectBuddyOrderFor(uint64_t nBytes) {
  uint32_t n = kEffectBuddyMinRootOrder;
  while ((uint64_t{1} << n) < nBytes) {
    if (++n > kEffectBuddyMaxOrder) return 0;
  }
  return n;
}

S_EFFECT_BUDDY_BLOCK EffectBuddyReadHeader(const S_EFFECT_BUDDY_BLOCK* pBlock) { return Read(pBlock); }

void effect_heap_detail::WriteHeader(S_EFFECT_BUDDY_BLOCK* pBlock, const S_EFFECT_BUDDY_BLOCK& header) {
  Write(pBlock, header);
}

S_EFFECT_BUDDY_BLOCK* EffectBuddyCreate(IMemoryAllocator* pAllocator, uint32_t dwSize) {
  if (!pAllocator) return nullptr;
  const uint32_t n = EffectBuddyOrderFor(dwSize);
  if (n == 0) return nullptr;
  const uint32_t dwRoot = uint32_t{1} << n;
  void* pMemory = pAllocator->Alloc(kEffectHeapHeaderSize + dwRoot);
  if (!pMemory) return nullptr;
  auto* pHeader = new (pMemory) S_EFFECT_HEAP_HEADER;
  plat::InitializeCriticalSection(&pHeader->csLock);
  pHeader->pAllocator = pAllocator;
  pHeader->dwLockFlag = 1;
  S_EFFECT_BUDDY_BLOCK* pRoot = effect_heap_detail::RootOf(pHeader);
  heap_poison::Poison(pRoot, dwRoot);
  Write(pRoot, {static_cast<uint8_t>(n), 0, kEffectBlockRoot, dwRoot});
  return pRoot;
}

S_EFFECT_HEAP_HEADER* EffectBuddyFindHeader(S_EFFECT_BUDDY_BLOCK* pBlock) {
  if (!pBlock) return nullptr;
  S_EFFECT_BUDDY_BLOCK h = Read(pBlock);
  // Every step reaches a block of a larger order, so a heap is at most this many
  // steps away.
  for (uint32_t dwStep = 0; dwStep <= kEffectBuddyMaxOrder; ++dwStep) {
    if (!Plausible(h)) return nullptr;
    if (h.wFlags & kEffectBlockRoot) {
      return reinterpret_cast<S_EFFECT_HEAP_HEADER*>(reinterpret_cast<uint8_t*>(pBlock) - kEffectHeapHeaderSize);
    }
    S_EFFECT_BUDDY_BLOCK* pParent = At(pBlock, -(ptrdiff_t{1} << h.byOrder));
    const S_EFFECT_BUDDY_BLOCK parent = Read(pParent);
    if (parent.byOrder <= h.byOrder) return nullptr;
    pBlock = pParent;
    h = parent;
  }
  return nullptr;
}

S_EFFECT_BUDDY_BLOCK* EffectBuddyAlloc(S_EFFECT_BUDDY_BLOCK* pBlock, uint32_t dwOrder) {
  if (!pBlock) return nullptr;
  S_EFFECT_HEAP_HEADER* pHeader = EffectBuddyFindHeader(pBlock);
  if (!pHeader) {
    DebugPrintf("EffectBuddyAlloc: the block %p belongs to no effect heap\n", static_cast<void*>(pBlock));
    return nullptr;
  }
  const uint32_t dwBlockOrder = Read(pBlock).byOrder;
  if (dwOrder > dwBlockOrder || dwOrder < kEffectBuddyMinOrder) {
    DebugPrintf("EffectBuddyAlloc: order %u refused (the block has order %u, the smallest is %u)\n", dwOrder,
                dwBlockOrder, kEffectBuddyMinOrder);
    return nullptr;
  }
  CHeapLock lock(pHeader);
  return AllocIn(pBlock, dwOrder);
}

bool EffectBuddyFree(S_EFFECT_BUDDY_BLOCK* pBlock) {
  if (!pBlock) return false;
  S_EFFECT_HEAP_HEADER* pHeader = EffectBuddyFindHeader(pBlock);
  if (!pHeader) {
    DebugPrintf("EffectBuddyFree: the block %p belongs to no effect heap\n", static_cast<void*>(pBlock));
    return false;
  }
  bool bFreeHeap = false;
  {
    CHeapLock lock(pHeader);
    S_EFFECT_BUDDY_BLOCK h = Read(pBlock);
    if (!(h.wFlags & kEffectBlockInUse)) {
      DebugPrintf("EffectBuddyFree: the block %p is not in use\n", static_cast<void*>(pBlock));
      return false;
    }
    heap_poison::Poison(pBlock, OwnSpan(h));
    bFreeHeap = (h.wFlags & kEffectBlockFreeHeap) != 0;
    h.wFlags = static_cast<uint16_t>(h.wFlags & ~kEffectBlockInUse);
    h = MergeBuddies(pBlock, h);
    Write(pBlock, h);
    // Whole blocks merge upward: a block is its parent's last buddy when the parent's
    // own part ends where the block begins.
    while (IsWhollyFree(h) && !(h.wFlags & kEffectBlockRoot)) {
      S_EFFECT_BUDDY_BLOCK* pParent = At(pBlock, -(ptrdiff_t{1} << h.byOrder));
      S_EFFECT_BUDDY_BLOCK parent = Read(pParent);
      if (parent.byOrder != h.byOrder + parent.bySplitCount || (parent.wFlags & kEffectBlockInUse)) break;
      parent = MergeBuddies(pParent, parent);
      Write(pParent, parent);
      pBlock = pParent;
      h = parent;
    }
  }
  if (bFreeHeap) EffectBuddyDestroy(effect_heap_detail::RootOf(pHeader));
  return true;
}

void EffectBuddyDestroy(S_EFFECT_BUDDY_BLOCK* pBlock) {
  S_EFFECT_HEAP_HEADER* pHeader = EffectBuddyFindHeader(pBlock);
  if (!pHeader) {
    DebugPrintf("EffectBuddyDestroy: the block %p belongs to no effect heap\n", static_cast<void*>(pBlock));
    return;
  }
  S_EFFECT_BUDDY_BLOCK* pRoot = effect_heap_detail::RootOf(pHeader);
  // The allocator gets its memory back as it gave it.
  heap_poison::Unpoison(pRoot, Read(pRoot).dwSize);
  if (pHeader->dwLockFlag) plat::DeleteCriticalSection(&pHeader->csLock);
  IMemoryAllocator* pAllocator = pHeader->pAllocator;
  pHeader->~S_EFFECT_HEAP_HEADER();
  pAllocator->Free(pHeader);
}

}  // namespace zeb2

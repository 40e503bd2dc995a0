// The effect engine's buddy heap: power-of-two blocks for particle pools, handed out
// and taken back at a high rate by the effect workers. One heap serves an effect
// system (its size is the system's fourth creation parameter, 1 MiB in the game).
//
// All bookkeeping lives in the blocks. A heap is one allocation from an engine
// allocator: the heap header, then the root block of 2^n bytes. Every block starts
// with an 8-byte block header. A block of order n with split count s owns the first
// 2^(n-s) bytes from its start; its buddies of orders n-s, ..., n-1 follow, the one of
// order n-k at offset 2^(n-k). A buddy therefore always lies 2^order bytes after the
// block it was split from, which is how a block finds its heap.
//
// The caller of an allocation owns the bytes behind the block header, up to 2^order
// from the block's start; the header stays the heap's. In sanitizer builds every byte
// the caller does not own (headers, free blocks) is poisoned, so a read of a freed
// block is reported; read a header only through EffectBuddyReadHeader.
//
// Node pools (effect_node_pool.h) are heaps of their own with one root block; they
// reuse the header and the free operation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"

namespace zeb2 {

class IMemoryAllocator;

// Bits of S_EFFECT_BUDDY_BLOCK::wFlags.
constexpr uint16_t kEffectBlockRoot = 0x1;      // the heap header lies right before it
constexpr uint16_t kEffectBlockInUse = 0x2;
constexpr uint16_t kEffectBlockFreeHeap = 0x4;  // freeing the block frees the whole heap

// The header at the start of every block.
struct S_EFFECT_BUDDY_BLOCK {
  uint8_t byOrder;       // the block spans 2^order bytes
  uint8_t bySplitCount;  // buddies split off its end
  uint16_t wFlags;       // kEffectBlock...
  uint32_t dwSize;       // bytes of the block (a node pool's root: the bytes it really has)
};
static_assert(sizeof(S_EFFECT_BUDDY_BLOCK) == 8);
static_assert(offsetof(S_EFFECT_BUDDY_BLOCK, wFlags) == 2);
static_assert(offsetof(S_EFFECT_BUDDY_BLOCK, dwSize) == 4);

// In front of the root block. Laid out from sizeof: the lock is the platform's
// critical section.
struct S_EFFECT_HEAP_HEADER {
  plat::CRITICAL_SECTION csLock;  // initialised only when dwLockFlag is 1
  IMemoryAllocator* pAllocator;   // the heap's memory goes back here
  uint32_t dwLockFlag;            // 1: every allocation and free takes csLock
};
constexpr size_t kEffectHeapHeaderSize = sizeof(S_EFFECT_HEAP_HEADER);
static_assert(kEffectHeapHeaderSize % 16 == 0, "the root block stays 16-byte aligned");

// The smallest root, the largest heap, and the smallest block that still holds its
// header with room behind it.
constexpr uint32_t kEffectBuddyMinRootOrder = 10;
constexpr uint32_t kEffectBuddyMaxOrder = 30;
constexpr uint32_t kEffectBuddyMinOrder = 4;

// The smallest n >= 10 with 2^n >= nBytes; 0 when nBytes needs more than 2^30.
uint32_t EffectBuddyOrderFor(uint64_t nBytes);

// A locked heap of 2^n bytes, n = EffectBuddyOrderFor(dwSize), from the allocator:
// returns its root block (free), or null when the size is above 2^30 or the allocator
// has no room.
S_EFFECT_BUDDY_BLOCK* EffectBuddyCreate(IMemoryAllocator* pAllocator, uint32_t dwSize);
// A block of 2^dwOrder bytes from inside pBlock (normally the root), marked in use;
// null when there is no room. An order above pBlock's or below kEffectBuddyMinOrder is
// refused with a diagnostic.
S_EFFECT_BUDDY_BLOCK* EffectBuddyAlloc(S_EFFECT_BUDDY_BLOCK* pBlock, uint32_t dwOrder);
// Gives the block back, merging it with its free buddies and, while whole blocks come
// free, with its parents. A block with kEffectBlockFreeHeap frees its heap. A block
// that is not in use or whose headers do not lead to a heap is refused with a
// diagnostic (false).
bool EffectBuddyFree(S_EFFECT_BUDDY_BLOCK* pBlock);
// Frees the heap that holds pBlock (any of its blocks): its lock, and its memory back
// to its allocator.
void EffectBuddyDestroy(S_EFFECT_BUDDY_BLOCK* pBlock);
// The header of the heap that holds pBlock: from the block, steps left by the block's
// own size until a root. Each step must reach a larger block, inside the orders a heap
// can have; null (no heap) when the headers say otherwise.
S_EFFECT_HEAP_HEADER* EffectBuddyFindHeader(S_EFFECT_BUDDY_BLOCK* pBlock);

// A copy of a block's header (the heap's own bytes, poisoned in sanitizer builds).
S_EFFECT_BUDDY_BLOCK EffectBuddyReadHeader(const S_EFFECT_BUDDY_BLOCK* pBlock);
// The caller's bytes of a block in use: right behind the header.
inline void* EffectBuddyPayload(S_EFFECT_BUDDY_BLOCK* pBlock) { return pBlock + 1; }

// --- the heap's own header access, for the node pools ---------------------------------
namespace effect_heap_detail {
void WriteHeader(S_EFFECT_BUDDY_BLOCK* pBlock, const S_EFFECT_BUDDY_BLOCK& header);
// The root block that follows a heap header.
inline S_EFFECT_BUDDY_BLOCK* RootOf(S_EFFECT_HEAP_HEADER* pHeader) {
  return reinterpret_cast<S_EFFECT_BUDDY_BLOCK*>(reinterpret_cast<uint8_t*>(pHeader) + kEffectHeapHeaderSize);
}
}  // namespace effect_heap_detail

}  // namespace zeb2

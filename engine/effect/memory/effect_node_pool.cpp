/*
 * Carves one memory block into equal nodes behind a pool header and hands them out in constant
 * time per pool. A pool keeps freed nodes on a last-in, first-out list that ends in the first node
 * not yet touched, and nodes in use on a doubly linked list. Pools form chains that allocation
 * searches in order. The node functions take no lock, so calls on one chain must not overlap.
 */
#include "engine/effect/memory/effect_node_pool.h"

#include <cstring>
#include <new>

#include "engine/system/debug_print.h"
#include "engine/system/heap_poison.h"
#include "engine/system/memory_allocator.h"
#include "platform/memory.h"

namespace zeb2 {

namespace {

constexpr size_t kSizeAt = offsetof(S_EFFECT_NODE, dwSize);
constexpr size_t kWord1At = offsetof(S_EFFECT_NODE, wWord1);  // with the state: one word
constexpr size_t kPrevAt = offsetof(S_EFFECT_NODE, pPrev);
constexpr size_t kNextAt = offsetof(S_EFFECT_NODE, pNext);
// The state must be the upper half of the word at kWord1At: StateOf and SetState reach it by
// shifting 16 bits.
static_assert(kWord1At + 2 == offsetof(S_EFFECT_NODE, wState));

// Free nodes are poisoned: the pool reads and writes node heads through the heap
// accessors, which the sanitizer does not check.
uint8_t* Bytes(S_EFFECT_NODE* pNode) { return reinterpret_cast<uint8_t*>(pNode); }

uint32_t SlotOf(S_EFFECT_NODE* pTarget) { return plat::Ptr32<S_EFFECT_NODE>(pTarget).offset(); }

// Rebuilds the pointer from the raw 32-bit slot that SlotOf produced. Null has to survive the
// round trip, because it ends both lists.
S_EFFECT_NODE* Decode(uint32_t dwSlot) {
  plat::Ptr32<S_EFFECT_NODE> slot;
  static_assert(sizeof slot == sizeof dwSlot);
  std::memcpy(static_cast<void*>(&slot), &dwSlot, sizeof dwSlot);
  return slot.get();
}

S_EFFECT_NODE* PrevOf(S_EFFECT_NODE* pNode) { return Decode(heap_poison::LoadWord(Bytes(pNode) + kPrevAt)); }
S_EFFECT_NODE* NextOf(S_EFFECT_NODE* pNode) { return Decode(heap_poison::LoadWord(Bytes(pNode) + kNextAt)); }
void SetPrev(S_EFFECT_NODE* pNode, S_EFFECT_NODE* pPrev) { heap_poison::StoreWord(Bytes(pNode) + kPrevAt, SlotOf(pPrev)); }
void SetNext(S_EFFECT_NODE* pNode, S_EFFECT_NODE* pNext) { heap_poison::StoreWord(Bytes(pNode) + kNextAt, SlotOf(pNext)); }
uint16_t StateOf(S_EFFECT_NODE* pNode) { return static_cast<uint16_t>(heap_poison::LoadWord(Bytes(pNode) + kWord1At) >> 16); }
void SetState(S_EFFECT_NODE* pNode, uint16_t wState) {
  const uint32_t dwWord = heap_poison::LoadWord(Bytes(pNode) + kWord1At);
  heap_poison::StoreWord(Bytes(pNode) + kWord1At, (dwWord & 0xFFFFu) | uint32_t{wState} << 16);
}

// A node must hold its own head, and its size must keep the 32-bit head words of the next node
// aligned. This also rules out a zero divisor in LayOutNodes.
bool NodeSizeFits(const S_EFFECT_NODE_DESC* pDescriptor) {
  return pDescriptor && pDescriptor->dwNodeSize >= sizeof(S_EFFECT_NODE) && pDescriptor->dwNodeSize % 4 == 0;
}

// All nodes free in address order, the used list empty: only the pool fields are
// written, so the nodes' pages stay as they are until particles use them.
void LayOutNodes(S_EFFECT_NODE_POOL* pPool) {
  const S_EFFECT_BUDDY_BLOCK block = EffectBuddyReadHeader(&pPool->block);
  const uint32_t dwSpan = block.dwSize >> block.bySplitCount;
  const uint32_t dwNodeSize = pPool->pDescriptor->dwNodeSize;
  // Only the block's own part counts, not buddies split off it. With 1000 bytes behind the pool
  // header and 64-byte nodes, 15 nodes fit and 40 bytes stay unused. The comparison keeps the
  // subtraction from wrapping.
  uint32_t dwCount = dwSpan > kEffectNodePoolHeaderSize ? (dwSpan - uint32_t{kEffectNodePoolHeaderSize}) / dwNodeSize : 0;
  // The pool's counters are 16 bits wide.
  if (dwCount > 0xFFFFu) dwCount = 0xFFFFu;
  uint8_t* pFirst = reinterpret_cast<uint8_t*>(EffectNodePoolFirstNode(pPool));
  // Free nodes and the slack behind them are the pool's.
  const size_t nNodesStart = kEffectNodePoolHeaderSize;
  if (dwSpan > nNodesStart) heap_poison::Poison(pFirst, dwSpan - nNodesStart);
  pPool->wNodeCount = static_cast<uint16_t>(dwCount);
  pPool->wInUse = 0;
  pPool->wHighWater = 0;
  pPool->pFreeHead = dwCount ? reinterpret_cast<S_EFFECT_NODE*>(pFirst) : nullptr;
  pPool->pUsedHead = nullptr;
}

// The node at an index (the end of the nodes at wNodeCount).
S_EFFECT_NODE* NodeAt(S_EFFECT_NODE_POOL* pPool, uint32_t dwIndex) {
  return reinterpret_cast<S_EFFECT_NODE*>(reinterpret_cast<uint8_t*>(EffectNodePoolFirstNode(pPool)) +
                                          size_t{dwIndex} * pPool->pDescriptor->dwNodeSize);
}

// Takes the head of the free list off it. A node at the high-water mark is handed out
// for the first time since the lay-out: its descriptor words are written and the list
// goes on with the next unused node. Returns whether the node is used for the first
// time since the pool was laid out.
bool PopFreeHead(S_EFFECT_NODE_POOL* pPool, S_EFFECT_NODE* pNode) {
  // Any other head was freed earlier, so its next link is valid. The node at the mark has no
  // written link yet; its successor is computed from the index instead.
  if (pNode != NodeAt(pPool, pPool->wHighWater)) {
    pPool->pFreeHead = NextOf(pNode);
    return false;
  }
  const S_EFFECT_NODE_DESC* pDescriptor = pPool->pDescriptor;
  heap_poison::StoreWord(Bytes(pNode) + kSizeAt, pDescriptor->dwNodeSize);
  heap_poison::StoreWord(Bytes(pNode) + kWord1At, (pDescriptor->dwWord1 & 0xFFFFu) | uint32_t{kEffectNodeFree} << 16);
  const uint32_t dwNext = uint32_t{pPool->wHighWater} + 1;
  pPool->wHighWater = static_cast<uint16_t>(dwNext);
  pPool->pFreeHead = dwNext < pPool->wNodeCount ? NodeAt(pPool, dwNext) : nullptr;
  // wFirstUse survives a reset, while wHighWater returns to 0. After three nodes, a reset and four
  // more allocations, the first three report false and the fourth true.
  if (dwNext <= pPool->wFirstUse) return false;
  pPool->wFirstUse = static_cast<uint16_t>(dwNext);
  return true;
}

}  // namespace

uint32_t EffectNodePoolOrder(uint32_t dwNodeSize, uint32_t dwCount) {
  // Widened before multiplying, so a large node size and count cannot wrap to a small order.
  return EffectBuddyOrderFor(uint64_t{dwNodeSize} * dwCount + kEffectNodePoolHeaderSize);
}

S_EFFECT_NODE_POOL* EffectNodePoolLayOut(S_EFFECT_BUDDY_BLOCK* pBlock, const S_EFFECT_NODE_DESC* pDescriptor) {
  if (!pBlock || !NodeSizeFits(pDescriptor)) return nullptr;
  // Node links are stored as 32-bit Ptr32 slots, so the block has to lie inside the reservation.
  if (!plat::IsInReservation(pBlock)) {
    DebugPrintf("EffectNodePoolLayOut: the block %p lies outside the memory reservation\n", static_cast<void*>(pBlock));
    return nullptr;
  }
  const S_EFFECT_BUDDY_BLOCK block = EffectBuddyReadHeader(pBlock);
  if ((block.dwSize >> block.bySplitCount) < kEffectNodePoolHeaderSize) return nullptr;
  auto* pPool = reinterpret_cast<S_EFFECT_NODE_POOL*>(pBlock);
  // Only the pointer is kept: the descriptor must outlive the pool.
  pPool->pDescriptor = pDescriptor;
  pPool->pPrevPool = nullptr;
  pPool->pNextPool = nullptr;
  pPool->wFirstUse = 0;
  LayOutNodes(pPool);
  return pPool;
}

S_EFFECT_NODE_POOL* EffectNodePoolCreate(IMemoryAllocator* pAllocator, const S_EFFECT_NODE_DESC* pDescriptor,
                                         uint32_t dwCount) {
  if (!pAllocator || !NodeSizeFits(pDescriptor)) return nullptr;
  const uint32_t dwOrder = EffectNodePoolOrder(pDescriptor->dwNodeSize, dwCount);
  if (dwOrder == 0) return nullptr;
  // The order check above bounds the total by 2^30, so the cast loses nothing. The allocation asks
  // for these exact bytes, not for the full power of two.
  const auto dwTotal = static_cast<uint32_t>(uint64_t{pDescriptor->dwNodeSize} * dwCount + kEffectNodePoolHeaderSize);
  void* pMemory = pAllocator->Alloc(kEffectHeapHeaderSize + dwTotal);
  if (!pMemory) return nullptr;
  if (!plat::IsInReservation(pMemory)) {
    DebugPrintf("EffectNodePoolCreate: the allocator's memory lies outside the memory reservation\n");
    pAllocator->Free(pMemory);
    return nullptr;
  }
  auto* pHeader = new (pMemory) S_EFFECT_HEAP_HEADER;
  pHeader->pAllocator = pAllocator;
  // With flag 0 the critical section stays uninitialised, and the buddy heap neither enters nor
  // deletes it.
  pHeader->dwLockFlag = 0;
  S_EFFECT_BUDDY_BLOCK* pRoot = effect_heap_detail::RootOf(pHeader);
  heap_poison::Poison(pRoot, sizeof(S_EFFECT_BUDDY_BLOCK));
  // In use lets EffectBuddyFree accept the block, root ends its search for the heap header, and
  // the free-heap bit makes that one call return all the memory.
  effect_heap_detail::WriteHeader(
      pRoot, {static_cast<uint8_t>(dwOrder), 0,
              static_cast<uint16_t>(kEffectBlockRoot | kEffectBlockInUse | kEffectBlockFreeHeap), dwTotal});
  return EffectNodePoolLayOut(pRoot, pDescriptor);
}

S_EFFECT_NODE* EffectNodeAlloc(S_EFFECT_NODE_POOL* pChain, S_EFFECT_NODE_POOL** ppPool, bool* pbFirstUse) {
  // Pools before pChain are not searched. When no pool has a free node, the result is null and the
  // output parameters stay untouched.
  for (S_EFFECT_NODE_POOL* pPool = pChain; pPool; pPool = pPool->pNextPool) {
    S_EFFECT_NODE* pNode = pPool->pFreeHead;
    if (!pNode) continue;
    heap_poison::Unpoison(pNode, pPool->pDescriptor->dwNodeSize);
    // Must come before SetNext, which overwrites the link to the next free node.
    const bool bFirstUse = PopFreeHead(pPool, pNode);
    if (pbFirstUse) *pbFirstUse = bFirstUse;
    S_EFFECT_NODE* pOldHead = pPool->pUsedHead;
    SetPrev(pNode, nullptr);
    SetNext(pNode, pOldHead);
    if (pOldHead) SetPrev(pOldHead, pNode);
    pPool->pUsedHead = pNode;
    SetState(pNode, kEffectNodeInUse);
    ++pPool->wInUse;
    if (ppPool) *ppPool = pPool;
    return pNode;
  }
  return nullptr;
}

// pPool must be the pool that EffectNodeAlloc reported for this node, since its lists and counters
// are the ones changed.
void EffectNodeFree(S_EFFECT_NODE_POOL* pPool, S_EFFECT_NODE* pNode) {
  if (!pPool || !pNode) return;
  // Nodes past the high-water mark are free without a written state.
  if (pNode >= NodeAt(pPool, pPool->wHighWater) || StateOf(pNode) == kEffectNodeFree) {
    DebugPrintf("EffectNodeFree: the node %p is not in use\n", static_cast<void*>(pNode));
    return;
  }
  SetState(pNode, kEffectNodeFree);
  S_EFFECT_NODE* pPrev = PrevOf(pNode);
  S_EFFECT_NODE* pNext = NextOf(pNode);
  if (pPrev) {
    SetNext(pPrev, pNext);
  } else {
    pPool->pUsedHead = pNext;
  }
  if (pNext) SetPrev(pNext, pPrev);
  SetPrev(pNode, nullptr);
  // The free list reuses the next link, so this must follow the unlinking from the used list.
  SetNext(pNode, pPool->pFreeHead);
  pPool->pFreeHead = pNode;
  --pPool->wInUse;
  heap_poison::Poison(pNode, pPool->pDescriptor->dwNodeSize);
}

void EffectNodePoolsReset(S_EFFECT_NODE_POOL* pChain) {
  // Nodes still in use are dropped without a visit, so pointers to them must not be used
  // afterwards.
  for (S_EFFECT_NODE_POOL* pPool = pChain; pPool; pPool = pPool->pNextPool) LayOutNodes(pPool);
}

void EffectNodePoolMarkUsed(S_EFFECT_NODE_POOL* pPool) {
  // Makes later allocations report no first use, as if every node had been handed out before.
  if (pPool) pPool->wFirstUse = pPool->wNodeCount;
}

// A caller that holds this pool as the head of its chain must move that pointer itself.
void EffectNodePoolUnlink(S_EFFECT_NODE_POOL* pPool) {
  if (!pPool) return;
  if (pPool->pPrevPool) pPool->pPrevPool->pNextPool = pPool->pNextPool;
  if (pPool->pNextPool) pPool->pNextPool->pPrevPool = pPool->pPrevPool;
  pPool->pPrevPool = nullptr;
  pPool->pNextPool = nullptr;
}

void EffectNodePoolsFree(S_EFFECT_NODE_POOL* pFirst) {
  while (pFirst) {
    // Read first, because unlinking clears the link and the free may return the pool's memory.
    S_EFFECT_NODE_POOL* pNext = pFirst->pNextPool;
    EffectNodePoolUnlink(pFirst);
    EffectBuddyFree(&pFirst->block);
    pFirst = pNext;
  }
}

}  // namespace zeb2

// Node pools: fixed-size particle nodes on a free list inside one block, chained per
// unit. A pool is a block with a buddy-block header (its own heap, made by
// EffectNodePoolCreate, or a block of a shared buddy heap laid out by
// EffectNodePoolLayOut), then the pool fields, then the nodes.
//
// The free list is kept lazily so that a pool's nodes stay out of memory until
// particles use them: the nodes from the high-water mark on are free in address order
// without being written, and the list's last written node links to the first of them.
// Nodes come out in the same order as from a list written up front: the nodes given
// back most recently first, then the unused ones in address order.
//
// A node begins with the two words of its descriptor (the particle template's size and
// its second word, whose low half is kept), its state, and its list links. Node links
// are Ptr32 slots, as the particle records that hold them are image records: pool
// memory must lie inside the program's memory reservation (engine heaps carved from
// plat::GlobalAlloc blocks do).
//
// Pools take no lock: each belongs to one unit, touched only by the thread that steps
// its effect. In sanitizer builds free nodes and the block header are poisoned; the
// pool fields and the nodes in use are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/memory/effect_buddy_heap.h"
#include "platform/ptr32.h"

namespace zeb2 {

class IMemoryAllocator;

// The first two words of the record whose node layout a pool serves (a unit's particle
// template).
struct S_EFFECT_NODE_DESC {
  uint32_t dwNodeSize;  // bytes of one node, at least sizeof(S_EFFECT_NODE), a multiple of 4
  uint32_t dwWord1;     // its low half is copied into every node
};
static_assert(sizeof(S_EFFECT_NODE_DESC) == 8);

// Values of S_EFFECT_NODE::wState set by the pool.
constexpr uint16_t kEffectNodeFree = 0;
constexpr uint16_t kEffectNodeInUse = 7;

// The head of every node (the particle header of the unit records).
struct S_EFFECT_NODE {
  uint32_t dwSize;   // descriptor word 0
  uint16_t wWord1;   // low half of descriptor word 1
  uint16_t wState;   // kEffectNodeInUse, or kEffectNodeFree on the free list
  plat::Ptr32<S_EFFECT_NODE> pPrev;  // used list: the newer neighbour; free list: none
  plat::Ptr32<S_EFFECT_NODE> pNext;  // used list: the older neighbour; free list: the next free node
};
static_assert(sizeof(S_EFFECT_NODE) == 16);
static_assert(offsetof(S_EFFECT_NODE, wState) == 6);
static_assert(offsetof(S_EFFECT_NODE, pPrev) == 8);
static_assert(offsetof(S_EFFECT_NODE, pNext) == 12);

// A pool: a block header, then these fields; the nodes follow at
// kEffectNodePoolHeaderSize. The pool fields are not an image record (laid out for 64
// bits); the block header is the heap's (EffectBuddyReadHeader).
struct alignas(16) S_EFFECT_NODE_POOL {
  S_EFFECT_BUDDY_BLOCK block;
  uint16_t wNodeCount;
  uint16_t wInUse;
  // Nodes from here on have not been handed out since the last lay-out or reset: free,
  // in address order, their heads not written.
  uint16_t wHighWater;
  // Nodes from here on have never been handed out since the pool was laid out (a reset
  // keeps it): their bytes are as the memory held them. Handing one out reports its
  // first use; EffectNodePoolMarkUsed moves it to the end.
  uint16_t wFirstUse;
  const S_EFFECT_NODE_DESC* pDescriptor;
  S_EFFECT_NODE_POOL* pPrevPool;  // the unit's chain
  S_EFFECT_NODE_POOL* pNextPool;
  S_EFFECT_NODE* pFreeHead;  // the next node handed out: written nodes link through pNext, unused ones follow in address order
  S_EFFECT_NODE* pUsedHead;  // newest node first
};
constexpr size_t kEffectNodePoolHeaderSize = sizeof(S_EFFECT_NODE_POOL);
static_assert(kEffectNodePoolHeaderSize % 16 == 0);
static_assert(offsetof(S_EFFECT_NODE_POOL, wNodeCount) == sizeof(S_EFFECT_BUDDY_BLOCK));
static_assert(kEffectNodePoolHeaderSize == 64, "the node count a block holds depends on it");

// The order of a block that holds a pool of dwCount nodes of dwNodeSize bytes with its
// header: at least 10 (1 KiB); 0 when it would pass 2^30 bytes.
uint32_t EffectNodePoolOrder(uint32_t dwNodeSize, uint32_t dwCount);

// A pool of its own, dwCount nodes of the descriptor's size, from the allocator: one
// root block that frees its heap when freed. Null when the allocation fails, the
// descriptor's node size cannot hold a node head, or the memory lies outside the
// reservation.
S_EFFECT_NODE_POOL* EffectNodePoolCreate(IMemoryAllocator* pAllocator, const S_EFFECT_NODE_DESC* pDescriptor,
                                         uint32_t dwCount);
// Lays a pool over a block in use (a block of a shared heap, or a pool's own root):
// as many nodes as the block's own bytes hold after the pool header (at most 65,535),
// all free in address order, no chain links. Only the pool fields are written. Null
// for a block outside the reservation or a descriptor whose node size cannot hold a
// node head.
S_EFFECT_NODE_POOL* EffectNodePoolLayOut(S_EFFECT_BUDDY_BLOCK* pBlock, const S_EFFECT_NODE_DESC* pDescriptor);

// The first free node of the first pool along the chain (from pChain through the next
// links) that has one: moved to the front of its pool's used list, state
// kEffectNodeInUse. *ppPool gets the pool. Null when every pool is full. A node not
// handed out before gets its descriptor words; *pbFirstUse (may be null) is set to
// whether the node is handed out for the first time since its pool was laid out.
S_EFFECT_NODE* EffectNodeAlloc(S_EFFECT_NODE_POOL* pChain, S_EFFECT_NODE_POOL** ppPool, bool* pbFirstUse = nullptr);
// Takes a node in use out of the used list and pushes it at the head of the free list.
// A node not in use is refused with a diagnostic.
void EffectNodeFree(S_EFFECT_NODE_POOL* pPool, S_EFFECT_NODE* pNode);
// Every pool of the chain lays its nodes out again: all free, in address order. Writes
// no node.
void EffectNodePoolsReset(S_EFFECT_NODE_POOL* pChain);
// Counts every node as used before (the caller has written what a first use would):
// no later hand-out reports a first use.
void EffectNodePoolMarkUsed(S_EFFECT_NODE_POOL* pPool);
// Takes a pool out of its chain (its neighbours are linked to each other).
void EffectNodePoolUnlink(S_EFFECT_NODE_POOL* pPool);
// Unlinks and frees every pool from pFirst on (EffectBuddyFree: a pool of its own goes
// back to its allocator, a shared heap's block back to that heap).
void EffectNodePoolsFree(S_EFFECT_NODE_POOL* pFirst);

// The first node of a pool and the node after pNode in address order.
inline S_EFFECT_NODE* EffectNodePoolFirstNode(S_EFFECT_NODE_POOL* pPool) {
  return reinterpret_cast<S_EFFECT_NODE*>(reinterpret_cast<uint8_t*>(pPool) + kEffectNodePoolHeaderSize);
}

}  // namespace zeb2

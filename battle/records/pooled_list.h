// The list container of the battle state and the stage world: a doubly linked list
// whose nodes come from a fixed pool handed to it once, so that inserting and
// removing never allocate during a battle. Free nodes are kept as indices in a ring,
// first in, first out: a node freed by a removal is handed out again only after all
// nodes that were free before it.
//
// Each user decides where it inserts (at the end, before a given node, or by a
// descending key); a full list ignores insertions.
#pragma once

#include <cstddef>
#include <cstdint>

// One node: the payload (a pointer or an index, as the user stores it), then the
// links. Laid out for 64-bit payloads and pointers.
struct S_POOLED_NODE {
  uintptr_t m_Payload;
  S_POOLED_NODE* m_pPrev;
  S_POOLED_NODE* m_pNext;
};

// Storage a list needs for n nodes: the n nodes, then the n entries of its free ring.
inline constexpr size_t PooledListStorageSize(uint32_t n) {
  return static_cast<size_t>(n) * (sizeof(S_POOLED_NODE) + sizeof(uint32_t));
}

// Pool and ring storage for N nodes kept inside a record, in the order InitNodePool
// expects.
template <uint32_t N>
struct S_POOLED_LIST_STORAGE {
  S_POOLED_NODE m_Node[N];
  uint32_t m_dwRing[N];
};

class CPooledList {
 public:
  // Payload returned for no node.
  static constexpr uintptr_t kNone = 0;

  // An empty list without a pool: every insertion is ignored until InitNodePool.
  CPooledList();
  // Frees the pool (and the ring's storage) when the list owns them.
  ~CPooledList();
  CPooledList(const CPooledList&) = delete;
  CPooledList& operator=(const CPooledList&) = delete;

  // Gives the list a pool of n nodes over pBuffer (PooledListStorageSize(n) bytes,
  // aligned for a pointer), or, when pBuffer is null, over a block taken from the
  // game heap, 16-byte aligned, which the list then owns. False when the heap gives
  // nothing (the list is then left without a pool). The storage is zero-filled, the
  // free ring holds 0 to n - 1 in order and the list is empty.
  bool InitNodePool(uint32_t n, void* pBuffer);

  // Insertions take the node at the ring's head. Each returns the new node, or null
  // when the list is full or has no pool (nothing changes then).
  S_POOLED_NODE* PushBack(uintptr_t payload);
  // Before pBefore, a node of this list; null or the sentinel inserts at the end.
  S_POOLED_NODE* InsertBefore(S_POOLED_NODE* pBefore, uintptr_t payload);
  // Keeps the list in descending order of key(payload): the new node goes before the
  // first node whose key is smaller, so equal keys stay in insertion order.
  template <typename KeyOf>
  S_POOLED_NODE* InsertDescending(uintptr_t payload, KeyOf keyOf) {
    const auto key = keyOf(payload);
    S_POOLED_NODE* pNode = m_Sentinel.m_pNext;
    while (pNode != &m_Sentinel && !(keyOf(pNode->m_Payload) < key)) pNode = pNode->m_pNext;
    return InsertBefore(pNode, payload);
  }

  // Unlinks a node and returns its payload; its index goes back into the free ring.
  // When it was the current node, the current node moves to its successor, or wraps
  // to the first node, or becomes none when the list empties. The sentinel, null, a
  // node outside this list's pool and a pool node that is free change nothing and
  // return kNone.
  uintptr_t Remove(S_POOLED_NODE* pNode);

  // Walking: the first node, the node after pNode; null at the end.
  S_POOLED_NODE* GetFirst() const { return Walk(m_Sentinel.m_pNext); }
  S_POOLED_NODE* GetLast() const { return Walk(m_Sentinel.m_pPrev); }
  S_POOLED_NODE* GetNext(const S_POOLED_NODE* pNode) const { return Walk(pNode->m_pNext); }
  S_POOLED_NODE* GetCurrent() const { return m_pCurrent; }
  void SetCurrent(S_POOLED_NODE* pNode) { m_pCurrent = pNode; }

  // A node's number: its distance from the pool's first node, in nodes.
  uint32_t GetNodeIndex(const S_POOLED_NODE* pNode) const {
    return static_cast<uint32_t>(pNode - m_pPool);
  }
  // True when pNode is a node of this list's pool that is currently in the list.
  bool IsLinked(const S_POOLED_NODE* pNode) const;

  uint32_t GetCount() const { return m_dwCount; }
  uint32_t GetCapacity() const { return m_dwCapacity; }
  uint32_t GetFreeCount() const { return m_dwRingCount; }
  bool IsEmpty() const { return m_dwCount == 0; }
  bool IsFull() const { return m_dwRingCount == 0; }
  const S_POOLED_NODE* GetSentinel() const { return &m_Sentinel; }

 private:
  S_POOLED_NODE* Walk(S_POOLED_NODE* pNode) const { return pNode == &m_Sentinel ? nullptr : pNode; }
  // Frees what the list owns and forgets its pool.
  void ReleasePool();
  // The node at the ring's head, taken out of the ring; null when the ring is empty.
  S_POOLED_NODE* TakeNode();

  S_POOLED_NODE m_Sentinel;
  S_POOLED_NODE* m_pPool;
  uint32_t m_dwCapacity;
  uint32_t m_dwCount;
  uint8_t m_bOwnsPool;
  // The free ring of node indices.
  uint32_t* m_pdwRing;
  uint32_t m_dwRingSize;
  uint32_t m_dwRingCount;
  uint32_t m_dwRingHead;
  uint8_t m_bOwnsRing;
  S_POOLED_NODE* m_pCurrent;
};

// InitNodePool on pList; false for a null list.
bool InitNodePool(uint32_t n, CPooledList* pList, void* pBuffer);

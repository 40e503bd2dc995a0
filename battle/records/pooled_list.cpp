/*
 * Links nodes from a fixed pool into a circle closed by a sentinel inside the list, so linking and
 * unlinking need no special case for the ends or an empty list. Indices of free nodes wait in a
 * ring: an insertion takes one from its head and a removal puts one back at its tail, so the
 * linked and free counts add up to the capacity. A null next link marks a pool node as free.
 */
#include "battle/records/pooled_list.h"

#include <cstring>

#include "app/core/game_heap.h"

// The sentinel points at itself, so the list object must not be moved in memory.
CPooledList::CPooledList()
    : m_Sentinel{kNone, &m_Sentinel, &m_Sentinel},
      m_pPool(nullptr),
      m_dwCapacity(0),
      m_dwCount(0),
      m_bOwnsPool(0),
      m_pdwRing(nullptr),
      m_dwRingSize(0),
      m_dwRingCount(0),
      m_dwRingHead(0),
      m_bOwnsRing(0),
      m_pCurrent(nullptr) {}

CPooledList::~CPooledList() { ReleasePool(); }

// A caller's buffer is only forgotten, not freed. Everything is cleared, so a repeated call does
// nothing.
void CPooledList::ReleasePool() {
  if (m_bOwnsPool != 0 && m_pPool != nullptr) GetGameHeap().Free(m_pPool);
  if (m_bOwnsRing != 0 && m_pdwRing != nullptr) GetGameHeap().Free(m_pdwRing);
  m_pPool = nullptr;
  m_pdwRing = nullptr;
  m_bOwnsPool = 0;
  m_bOwnsRing = 0;
  m_dwCapacity = 0;
  m_dwCount = 0;
  m_dwRingSize = 0;
  m_dwRingCount = 0;
  m_dwRingHead = 0;
  m_Sentinel.m_pPrev = m_Sentinel.m_pNext = &m_Sentinel;
  m_pCurrent = nullptr;
}

bool CPooledList::InitNodePool(uint32_t n, void* pBuffer) {
  // A list given a new pool lets go of the one it owned.
  ReleasePool();
  // With 64-bit pointers, 30 nodes need 30 * (24 + 4) = 840 bytes: 720 for the nodes, then 120 for
  // the ring.
  const size_t nBytes = PooledListStorageSize(n);
  bool bOwned = false;
  if (pBuffer == nullptr) {
    // Zero nodes without a buffer count as a failure, the same as a heap that gives nothing.
    pBuffer = n == 0 ? nullptr : GameHeapAlloc(16, nBytes);
    if (pBuffer == nullptr) return false;
    bOwned = true;
  }
  std::memset(pBuffer, 0, nBytes);
  m_pPool = static_cast<S_POOLED_NODE*>(pBuffer);
  m_dwCapacity = n;
  m_dwCount = 0;
  m_bOwnsPool = bOwned ? 1 : 0;
  m_pdwRing = reinterpret_cast<uint32_t*>(m_pPool + n);
  m_dwRingSize = n;
  m_dwRingCount = n;
  m_dwRingHead = 0;
  // The ring is the tail of the pool's block and goes with it; freeing it separately would pass
  // the heap an address inside that block.
  m_bOwnsRing = 0;
  for (uint32_t i = 0; i < n; ++i) m_pdwRing[i] = i;
  m_Sentinel.m_pPrev = m_Sentinel.m_pNext = &m_Sentinel;
  m_pCurrent = nullptr;
  return true;
}

S_POOLED_NODE* CPooledList::TakeNode() {
  if (m_dwRingCount == 0) return nullptr;
  const uint32_t dwIndex = m_pdwRing[m_dwRingHead];
  m_dwRingHead = (m_dwRingHead + 1) % m_dwRingSize;
  --m_dwRingCount;
  return m_pPool + dwIndex;
}

S_POOLED_NODE* CPooledList::PushBack(uintptr_t payload) { return InsertBefore(&m_Sentinel, payload); }

S_POOLED_NODE* CPooledList::InsertBefore(S_POOLED_NODE* pBefore, uintptr_t payload) {
  if (pBefore == nullptr) pBefore = &m_Sentinel;
  // A node of another list, or a free one, would tear the ring apart.
  if (pBefore != &m_Sentinel && !IsLinked(pBefore)) return nullptr;
  S_POOLED_NODE* pNode = TakeNode();
  if (pNode == nullptr) return nullptr;
  pNode->m_Payload = payload;
  pNode->m_pNext = pBefore;
  pNode->m_pPrev = pBefore->m_pPrev;
  // Has to come before pBefore's previous link is overwritten, as that link is the way to the old
  // neighbour. In an empty list both are the sentinel, which ends up pointing at the new node both
  // ways.
  pBefore->m_pPrev->m_pNext = pNode;
  pBefore->m_pPrev = pNode;
  ++m_dwCount;
  return pNode;
}

bool CPooledList::IsLinked(const S_POOLED_NODE* pNode) const {
  if (pNode == nullptr || m_pPool == nullptr) return false;
  // Compared as integers, because ordering pointers into unrelated objects is not defined. The
  // sentinel lies outside the pool and so does not pass.
  const uintptr_t address = reinterpret_cast<uintptr_t>(pNode);
  const uintptr_t first = reinterpret_cast<uintptr_t>(m_pPool);
  if (address < first) return false;
  const uintptr_t offset = address - first;
  if (offset % sizeof(S_POOLED_NODE) != 0 || offset / sizeof(S_POOLED_NODE) >= m_dwCapacity) return false;
  // Free nodes have no links: the pool starts zeroed and a removal clears them.
  return pNode->m_pNext != nullptr;
}

uintptr_t CPooledList::Remove(S_POOLED_NODE* pNode) {
  if (!IsLinked(pNode)) return kNone;

  // Done before unlinking, while the node's next link can still be read.
  if (pNode == m_pCurrent) {
    S_POOLED_NODE* pNext = pNode->m_pNext;
    if (pNext == &m_Sentinel) pNext = m_Sentinel.m_pNext;  // wraps to the first node
    m_pCurrent = pNext == &m_Sentinel ? nullptr : pNext;
  }

  pNode->m_pPrev->m_pNext = pNode->m_pNext;
  pNode->m_pNext->m_pPrev = pNode->m_pPrev;
  pNode->m_pPrev = nullptr;
  pNode->m_pNext = nullptr;

  if (m_dwRingCount < m_dwRingSize) {
    // The slot behind the last free index: with size 4, head 3 and 2 free, (3 + 2) % 4 = 1.
    m_pdwRing[(m_dwRingHead + m_dwRingCount) % m_dwRingSize] = GetNodeIndex(pNode);
    ++m_dwRingCount;
  }

  --m_dwCount;
  // Needed when the only node was current: the wrap above then lands on that same node, and this
  // clears it.
  if (m_dwCount == 0) m_pCurrent = nullptr;
  return pNode->m_Payload;
}

bool InitNodePool(uint32_t n, CPooledList* pList, void* pBuffer) {
  return pList != nullptr && pList->InitNodePool(n, pBuffer);
}

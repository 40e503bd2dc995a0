/*
 * Sets up, releases and edits the bounded index lists. A list either borrows its caller's array or
 * owns a block from the engine allocator, and the owned flag tells Release which of the two it
 * has. Set-up releases the old elements first, so a list can be set up again over other storage.
 */
#include "battle/records/index_list.h"

#include <cstring>

#include "app/core/game_heap.h"

template <typename T>
void S_INDEX_LIST_T<T>::Release() {
  if (m_bOwned != 0 && m_pElement != nullptr) {
    // The elements live in the engine allocator's region; once that allocator is
    // gone, so is their memory.
    if (zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator()) pAllocator->Free(m_pElement);
  }
  // Cleared for borrowed storage too, so a second Release, such as the destructor's, finds nothing
  // to free.
  m_pElement = nullptr;
  m_dwCapacity = 0;
  m_dwCount = 0;
  m_bOwned = 0;
}

// The header declares these three extern, so Release is compiled for them here; another element
// type needs a line in both places.
template struct S_INDEX_LIST_T<uint32_t>;
template struct S_INDEX_LIST_T<uint16_t>;
template struct S_INDEX_LIST_T<uint8_t>;

namespace {

template <typename T>
bool InitIndexList(S_INDEX_LIST_T<T>* pList, T* pStorage, uint32_t dwCapacity) {
  if (pList == nullptr) return false;
  pList->Release();
  bool bOwned = false;
  if (pStorage == nullptr) {
    zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
    // The old elements are already released, so a failure leaves a list of capacity 0 that refuses
    // each Append.
    if (pAllocator == nullptr || dwCapacity == 0) return false;
    pStorage = static_cast<T*>(pAllocator->Alloc(static_cast<size_t>(dwCapacity) * sizeof(T)));
    if (pStorage == nullptr) return false;
    bOwned = true;
  }
  std::memset(pStorage, 0, static_cast<size_t>(dwCapacity) * sizeof(T));
  pList->Attach(pStorage, dwCapacity);
  // Has to follow Attach, whose Release clears the flag; set earlier, the ownership would be lost
  // and the block never returned.
  pList->m_bOwned = bOwned ? 1 : 0;
  return true;
}

}  // namespace

bool InitIndexList16(S_INDEX_LIST16* pList, uint16_t* pStorage, uint32_t dwCapacity) {
  return InitIndexList(pList, pStorage, dwCapacity);
}

bool InitIndexList8(S_INDEX_LIST8* pList, uint8_t* pStorage, uint32_t dwCapacity) {
  return InitIndexList(pList, pStorage, dwCapacity);
}

void AppendUniqueIndex(S_INDEX_LIST* pList, uint32_t dwValue) {
  if (pList == nullptr || pList->Contains(dwValue)) return;
  pList->Append(dwValue);
}

void RemoveByteAt(S_INDEX_LIST8* pList, uint32_t dwPosition) {
  if (pList == nullptr || dwPosition >= pList->m_dwCount) return;
  // The ranges overlap, hence memmove. With 5 bytes and position 1, the 3 bytes behind it move;
  // for the last position none do.
  std::memmove(pList->m_pElement + dwPosition, pList->m_pElement + dwPosition + 1,
               pList->m_dwCount - dwPosition - 1);
  --pList->m_dwCount;
}

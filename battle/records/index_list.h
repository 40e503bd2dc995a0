// Bounded containers of indices used inside the battle records: the index list (a
// list with a fixed capacity) and the index ring (a first-in first-out queue). Both
// normally lie over a fixed array inside the record that holds them; a list set up
// without storage takes its elements from the engine allocator and returns them when
// it is destroyed.
#pragma once

#include <cstdint>

// A bounded list of indices of type T (32-, 16- or 8-bit). Appending to a full list
// does nothing.
template <typename T>
struct S_INDEX_LIST_T {
  T* m_pElement = nullptr;
  uint32_t m_dwCapacity = 0;
  uint32_t m_dwCount = 0;
  uint8_t m_bOwned = 0;  // elements taken from the engine allocator

  S_INDEX_LIST_T() = default;
  ~S_INDEX_LIST_T() { Release(); }
  S_INDEX_LIST_T(const S_INDEX_LIST_T&) = delete;
  S_INDEX_LIST_T& operator=(const S_INDEX_LIST_T&) = delete;

  // Lays the list, empty, over capacity elements of pStorage (not owned).
  void Attach(T* pStorage, uint32_t dwCapacity) {
    Release();
    m_pElement = pStorage;
    m_dwCapacity = pStorage != nullptr ? dwCapacity : 0;
    m_dwCount = 0;
  }
  // Appends unless the list is full; true when the value was appended.
  bool Append(T value) {
    if (m_dwCount >= m_dwCapacity) return false;
    m_pElement[m_dwCount++] = value;
    return true;
  }
  bool Contains(T value) const {
    for (uint32_t i = 0; i < m_dwCount; ++i)
      if (m_pElement[i] == value) return true;
    return false;
  }
  void Clear() { m_dwCount = 0; }
  // Returns owned elements to the engine allocator and leaves the list without
  // storage.
  void Release();
};

using S_INDEX_LIST = S_INDEX_LIST_T<uint32_t>;
using S_INDEX_LIST16 = S_INDEX_LIST_T<uint16_t>;
using S_INDEX_LIST8 = S_INDEX_LIST_T<uint8_t>;
extern template struct S_INDEX_LIST_T<uint32_t>;
extern template struct S_INDEX_LIST_T<uint16_t>;
extern template struct S_INDEX_LIST_T<uint8_t>;

// Sets a list up over pStorage, or with no storage over capacity elements taken from
// the engine allocator (owned); false when the allocator gives nothing. The elements
// are zero-filled and the list is empty.
bool InitIndexList16(S_INDEX_LIST16* pList, uint16_t* pStorage, uint32_t dwCapacity);
bool InitIndexList8(S_INDEX_LIST8* pList, uint8_t* pStorage, uint32_t dwCapacity);
// Appends a value unless the list already holds it or is full.
void AppendUniqueIndex(S_INDEX_LIST* pList, uint32_t dwValue);
// Removes the byte at a position below the count, moving the later bytes one place
// forward; a position at or beyond the count changes nothing.
void RemoveByteAt(S_INDEX_LIST8* pList, uint32_t dwPosition);

// A first-in first-out queue of 32-bit indices over a fixed array.
struct S_INDEX_RING {
  uint32_t* m_pElement = nullptr;
  uint32_t m_dwCapacity = 0;
  uint32_t m_dwCount = 0;
  uint32_t m_dwHead = 0;
  uint8_t m_bOwned = 0;

  S_INDEX_RING() = default;
  S_INDEX_RING(const S_INDEX_RING&) = delete;
  S_INDEX_RING& operator=(const S_INDEX_RING&) = delete;

  // Lays the ring, empty, over capacity elements of pStorage.
  void Attach(uint32_t* pStorage, uint32_t dwCapacity) {
    m_pElement = pStorage;
    m_dwCapacity = pStorage != nullptr ? dwCapacity : 0;
    m_dwCount = 0;
    m_dwHead = 0;
    m_bOwned = 0;
  }
  // Writes at (head + count) mod capacity; false (and nothing written) when full.
  bool Push(uint32_t dwValue) {
    if (m_dwCount >= m_dwCapacity) return false;
    m_pElement[(m_dwHead + m_dwCount) % m_dwCapacity] = dwValue;
    ++m_dwCount;
    return true;
  }
  // The element at the head, which then moves on; dwNone (the none value of the
  // array the indices point into) when the ring is empty, which leaves it unchanged.
  uint32_t Pop(uint32_t dwNone) {
    if (m_dwCount == 0) return dwNone;
    const uint32_t dwValue = m_pElement[m_dwHead];
    m_dwHead = (m_dwHead + 1) % m_dwCapacity;
    --m_dwCount;
    return dwValue;
  }
  bool IsFull() const { return m_dwCount >= m_dwCapacity; }
};

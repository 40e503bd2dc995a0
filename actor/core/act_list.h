// A fixed list of live members: N pointer slots and one more that always stays
// null, so the list ends at its first null even when all N are taken. Nothing is
// allocated: the lists live inside the actor world, the reserve and the manager, and
// their members live in preallocated pools.
#pragma once

#include <cstdint>

template <class T, uint32_t N>
class CActList {
 public:
  static constexpr uint32_t kCapacity = N;

  CActList() { Clear(); }
  virtual ~CActList() { Clear(); }
  CActList(const CActList&) = delete;
  CActList& operator=(const CActList&) = delete;

  // Every slot, the closing one included, becomes null.
  void Clear() {
    for (T*& p : m_apItem) p = nullptr;
  }

  // Appends the member after the last live one; false when all N slots are taken.
  bool Append(T* p) {
    if (p == nullptr) return false;
    for (uint32_t i = 0; i < N; ++i) {
      if (m_apItem[i] == nullptr) {
        m_apItem[i] = p;
        return true;
      }
    }
    return false;
  }

  // Takes the member out, moving the later ones forward so the order is kept; false
  // when it is not listed.
  bool Remove(const T* p) {
    uint32_t i = 0;
    while (i < N && m_apItem[i] != nullptr && m_apItem[i] != p) ++i;
    if (i >= N || m_apItem[i] == nullptr) return false;
    for (; i < N; ++i) m_apItem[i] = m_apItem[i + 1];
    return true;
  }

  // The number of live members: the slots before the first null.
  uint32_t Count() const {
    uint32_t i = 0;
    while (i < N && m_apItem[i] != nullptr) ++i;
    return i;
  }

  T* operator[](uint32_t i) const { return i <= N ? m_apItem[i] : nullptr; }
  T* const* begin() const { return m_apItem; }
  T* const* end() const { return m_apItem + Count(); }

  // The slots in order, the closing null last.
  T* m_apItem[N + 1];
};

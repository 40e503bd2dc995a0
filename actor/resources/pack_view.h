// Reading packs in place: uint32 count N, N uint32 entry sizes, then the entries back to
// back from ((N + 4) / 4) × 16. Packs nest (an entry may be a pack of its own), so a
// view opens over any span of bytes. Opening checks the whole layout once: the count,
// every size and the data start lie inside the span (sums in 64 bits), so an open view
// hands out only bytes of the span.
#pragma once

#include <cstdint>

class CPackView {
 public:
  // Where entry 0 starts in a pack of n entries.
  static constexpr uint64_t DataStart(uint64_t nCount) { return (nCount + 4) / 4 * 16; }

  // False, with an empty view, when the span is too short for the count, the sizes or
  // the data start, or the sizes add up past its end.
  bool Open(const uint8_t* pData, uint64_t nSize);

  bool IsOpen() const { return m_pData != nullptr; }
  uint32_t GetCount() const { return m_dwCount; }
  // Size of entry i (0 past the count).
  uint32_t GetEntrySize(uint32_t dwIndex) const;
  // Sum of the entry sizes.
  uint64_t GetDataSize() const { return m_nDataSize; }
  // Entry i's bytes and size; false past the count. An empty entry gives true, size 0.
  bool GetEntry(uint32_t dwIndex, const uint8_t** ppData, uint32_t* pdwSize) const;

  // Calls fn(index, data, size) for every entry in order, empty ones included.
  template <class F>
  void ForEachEntry(F&& fn) const {
    uint64_t nOffset = DataStart(m_dwCount);
    for (uint32_t i = 0; i < m_dwCount; ++i) {
      const uint32_t dwSize = GetEntrySize(i);
      fn(i, m_pData + nOffset, dwSize);
      nOffset += dwSize;
    }
  }

 private:
  const uint8_t* m_pData = nullptr;
  uint32_t m_dwCount = 0;
  uint64_t m_nDataSize = 0;
};

// The container shared by the scenario, area and several table files: a header of
// little-endian 32-bit words whose odd words hold the byte offsets, from the start of
// the file, of the sections (word 2i + 1 for section i; the even words are not read).
// Sections carry no length of their own: a reader asks for the bytes it needs, and a
// section whose header word or bytes would lie past the end of the file is refused.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads a little-endian 32-bit word from p (no alignment needed).
inline uint32_t ReadContainerWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t ReadContainerInt(const uint8_t* p) { return static_cast<int32_t>(ReadContainerWord(p)); }

class CSectionContainer {
 public:
  // A view of a file held elsewhere; pData may be null only with nSize 0.
  CSectionContainer(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(pData ? nSize : 0) {}

  // The byte offset of section dwIndex; false when its header word lies past the end.
  bool GetSectionOffset(uint32_t dwIndex, uint32_t* pdwOffset) const;
  // Section dwIndex when nLength bytes from its offset lie inside the file, else null.
  const uint8_t* GetSection(uint32_t dwIndex, size_t nLength) const;
  // Section dwIndex with the number of bytes from it to the end of the file, for
  // sections of variable length; null when the offset lies past the end.
  const uint8_t* GetSectionSpan(uint32_t dwIndex, size_t* pnAvailable) const;

  const uint8_t* GetData() const { return m_pData; }
  size_t GetSize() const { return m_nSize; }

 private:
  const uint8_t* m_pData;
  size_t m_nSize;
};

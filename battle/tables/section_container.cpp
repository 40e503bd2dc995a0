/*
 * Finds sections through three layered checks: the header word must lie inside the file, then the
 * offset it holds, then the bytes asked for.
 */
#include "battle/tables/section_container.h"

bool CSectionContainer::GetSectionOffset(uint32_t dwIndex, uint32_t* pdwOffset) const {
  // Word 2i + 1 spans bytes 8i + 4 to 8i + 7; computed in 64 bits so no index wraps.
  const uint64_t qwWordEnd = (static_cast<uint64_t>(dwIndex) * 2 + 2) * 4;
  if (qwWordEnd > m_nSize) return false;
  *pdwOffset = ReadContainerWord(m_pData + (qwWordEnd - 4));
  return true;
}

const uint8_t* CSectionContainer::GetSectionSpan(uint32_t dwIndex, size_t* pnAvailable) const {
  uint32_t dwOffset = 0;
  // Checked before the subtraction, which would otherwise wrap. An offset equal to the file size
  // passes with 0 bytes available.
  if (!GetSectionOffset(dwIndex, &dwOffset) || dwOffset > m_nSize) return nullptr;
  *pnAvailable = m_nSize - dwOffset;
  return m_pData + dwOffset;
}

const uint8_t* CSectionContainer::GetSection(uint32_t dwIndex, size_t nLength) const {
  size_t nAvailable = 0;
  const uint8_t* pSection = GetSectionSpan(dwIndex, &nAvailable);
  if (pSection == nullptr || nLength > nAvailable) return nullptr;
  return pSection;
}

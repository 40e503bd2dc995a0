/*
 * Checks a pack's header once in Open and then finds entries by adding up the stored sizes,
 * without copying any bytes.
 */
#include "actor/resources/pack_view.h"

#include <cstring>

namespace {

uint32_t ReadWord(const uint8_t* p) {
  uint32_t dw = 0;
  std::memcpy(&dw, p, sizeof(dw));
  return dw;
}

}  // namespace

bool CPackView::Open(const uint8_t* pData, uint64_t nSize) {
  *this = CPackView{};
  if (pData == nullptr || nSize < 4) return false;
  const uint64_t nCount = ReadWord(pData);
  // The sizes first (so no size is read past the span), then the data start.
  if (nCount > (nSize - 4) / 4) return false;
  // With 3 entries the header is 16 bytes and data starts at 16; with 4 it is 20 bytes and data
  // starts at 32.
  const uint64_t nStart = DataStart(nCount);
  // Keeps nSize - nStart below from wrapping around.
  if (nStart > nSize) return false;
  uint64_t nTotal = 0;
  for (uint64_t i = 0; i < nCount; ++i) {
    nTotal += ReadWord(pData + 4 + 4 * i);
    if (nTotal > nSize - nStart) return false;
  }
  m_pData = pData;
  m_dwCount = static_cast<uint32_t>(nCount);
  m_nDataSize = nTotal;
  return true;
}

uint32_t CPackView::GetEntrySize(uint32_t dwIndex) const {
  return dwIndex < m_dwCount ? ReadWord(m_pData + 4 + 4 * static_cast<uint64_t>(dwIndex)) : 0;
}

bool CPackView::GetEntry(uint32_t dwIndex, const uint8_t** ppData, uint32_t* pdwSize) const {
  if (dwIndex >= m_dwCount) return false;
  uint64_t nOffset = DataStart(m_dwCount);
  // Entry offsets are not stored, so the cost grows with the index.
  for (uint32_t i = 0; i < dwIndex; ++i) nOffset += GetEntrySize(i);
  *ppData = m_pData + nOffset;
  *pdwSize = GetEntrySize(dwIndex);
  return true;
}

/*
 * Reads a movie's subtitle lines and captions from a bound little-endian file image. An index
 * record gives the movie's row count and first row, and each row number then selects an entry in a
 * time table and in the text tables. Offsets that lead outside the image give fewer rows or an
 * empty text instead of a failure. The texts are not copied but point into the image, so the
 * caller must keep it.
 */
#include "sound/movie/subtitle_file.h"

#include <cstring>

namespace {

constexpr uint32_t kIndexRecordSize = 4;
constexpr uint32_t kLineTimeSize = 4;
constexpr uint32_t kCaptionTimeSize = 6;

}  // namespace

bool CSubtitleFile::Bind(const uint8_t* pData, size_t nSize) {
  Clear();
  if (pData == nullptr || nSize < kSubtitleHeaderSize) return false;
  m_pData = pData;
  m_nSize = nSize;
  return true;
}

void CSubtitleFile::Clear() {
  m_pData = nullptr;
  m_nSize = 0;
}

bool CSubtitleFile::ReadU16(size_t nAt, uint16_t* pValue) const {
  // Compares the bytes left rather than nAt + 2, which could wrap for a huge position. In a
  // 10-byte file, position 8 is accepted and 9 refused.
  if (m_pData == nullptr || nAt > m_nSize || m_nSize - nAt < 2) return false;
  *pValue = static_cast<uint16_t>(m_pData[nAt] | (m_pData[nAt + 1] << 8));
  return true;
}

bool CSubtitleFile::ReadU32(size_t nAt, uint32_t* pValue) const {
  if (m_pData == nullptr || nAt > m_nSize || m_nSize - nAt < 4) return false;
  *pValue = static_cast<uint32_t>(m_pData[nAt]) | static_cast<uint32_t>(m_pData[nAt + 1]) << 8 |
            static_cast<uint32_t>(m_pData[nAt + 2]) << 16 | static_cast<uint32_t>(m_pData[nAt + 3]) << 24;
  return true;
}

bool CSubtitleFile::ReadIndex(uint32_t dwField, uint32_t dwMovie, uint32_t* pCount, uint32_t* pFirst) const {
  *pCount = *pFirst = 0;
  if (dwMovie < kSubtitleFirstMovie || dwMovie > kSubtitleLastMovie) return false;
  uint32_t dwTable = 0;
  // The whole index must lie inside the file, or the file has none of its kind.
  if (!ReadU32(dwField, &dwTable) || dwTable > m_nSize ||
      m_nSize - dwTable < size_t{kSubtitleMovieCount} * kIndexRecordSize) {
    return false;
  }
  uint16_t wCount = 0, wFirst = 0;
  // Record 0 belongs to the first subtitled movie, so the movie two numbers later has its record 8
  // bytes into the table.
  const size_t nAt = dwTable + size_t{dwMovie - kSubtitleFirstMovie} * kIndexRecordSize;
  if (!ReadU16(nAt, &wCount) || !ReadU16(nAt + 2, &wFirst)) return false;
  *pCount = wCount;
  *pFirst = wFirst;
  return true;
}

const char* CSubtitleFile::GetText(uint32_t dwField, uint32_t dwIndex) const {
  uint32_t dwTable = 0, dwCount = 0, dwOffset = 0;
  // A text table holds a count, then one u32 offset per text, measured from the table's own start.
  // With the table at 100, index 2 reads its offset at 112, and an offset of 40 puts the text at
  // 140.
  if (!ReadU32(dwField, &dwTable) || !ReadU32(dwTable, &dwCount) || dwIndex >= dwCount ||
      !ReadU32(size_t{dwTable} + 4 + size_t{dwIndex} * 4, &dwOffset)) {
    return "";
  }
  const size_t nText = size_t{dwTable} + dwOffset;
  if (nText >= m_nSize) return "";
  // The text must end inside the file.
  const void* pZero = std::memchr(m_pData + nText, 0, m_nSize - nText);
  return pZero != nullptr ? reinterpret_cast<const char*>(m_pData + nText) : "";
}

uint32_t CSubtitleFile::GetLines(uint32_t dwMovie, S_SUBTITLE_LINE* pOut, uint32_t nMax) const {
  uint32_t dwCount = 0, dwFirst = 0, dwTimes = 0;
  if (!ReadIndex(kSubtitleLineIndex, dwMovie, &dwCount, &dwFirst) || !ReadU32(kSubtitleLineTimes, &dwTimes)) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < dwCount && n < nMax; ++i) {
    const uint32_t dwLine = dwFirst + i;
    const size_t nAt = size_t{dwTimes} + size_t{dwLine} * kLineTimeSize;
    uint16_t wStart = 0, wEnd = 0;
    if (!ReadU16(nAt, &wStart) || !ReadU16(nAt + 2, &wEnd)) break;  // the times past the file's end
    // A line whose text cannot be read is still returned, with an empty text.
    pOut[n++] = S_SUBTITLE_LINE{wStart, wEnd, GetText(kSubtitleLineTexts, dwLine)};
  }
  return n;
}

uint32_t CSubtitleFile::GetCaptions(uint32_t dwMovie, S_SUBTITLE_CAPTION* pOut, uint32_t nMax) const {
  uint32_t dwCount = 0, dwFirst = 0, dwTimes = 0;
  if (!ReadIndex(kSubtitleCaptionIndex, dwMovie, &dwCount, &dwFirst) || !ReadU32(kSubtitleCaptionTimes, &dwTimes)) {
    return 0;
  }
  uint32_t n = 0;
  for (uint32_t i = 0; i < dwCount && n < nMax; ++i) {
    const uint32_t dwCaption = dwFirst + i;
    const size_t nAt = size_t{dwTimes} + size_t{dwCaption} * kCaptionTimeSize;
    uint16_t wKind = 0, wStart = 0, wEnd = 0;
    // A record past the file's end stops the list, but the captions read before it are still
    // returned.
    if (!ReadU16(nAt, &wKind) || !ReadU16(nAt + 2, &wStart) || !ReadU16(nAt + 4, &wEnd)) break;
    pOut[n++] = S_SUBTITLE_CAPTION{wKind, wStart, wEnd, GetText(kSubtitleFirstCaptionTexts, dwCaption),
                                   GetText(kSubtitleSecondCaptionTexts, dwCaption)};
  }
  return n;
}

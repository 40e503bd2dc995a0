/*
 * Reads and writes caller memory through a cursor, cutting each transfer to what is left and
 * returning the count moved. Both streams keep m_uPosition at or below m_uSize, which lets them
 * subtract the two without wrapping. A closed stream has size 0, so its transfers move nothing.
 */
#include "engine/system/byte_array_stream.h"

#include <algorithm>
#include <cstring>

namespace zeb2 {

bool CByteArrayInputStream::Open(const void* pBase, uint32_t uOffset, uint32_t uSize) {
  if (!pBase) return false;
  // uSize counts from the shifted start, not from pBase; the caller vouches that the whole range
  // exists.
  m_pData = static_cast<const uint8_t*>(pBase) + uOffset;
  m_uSize = uSize;
  m_uPosition = 0;
  return true;
}

void CByteArrayInputStream::Close() {
  m_pData = nullptr;
  m_uSize = 0;
  m_uPosition = 0;
}

uint32_t CByteArrayInputStream::Skip(uint32_t uCount) {
  // With 10 bytes at position 8, a skip of 5 moves 2 and returns 2.
  const uint32_t uStep = std::min(uCount, m_uSize - m_uPosition);
  m_uPosition += uStep;
  return uStep;
}

int32_t CByteArrayInputStream::ReadByte(uint8_t* pByte) {
  if (m_uPosition >= m_uSize) return 0;
  *pByte = m_pData[m_uPosition++];
  return 1;
}

uint32_t CByteArrayInputStream::Read(void* pBuffer, uint32_t uOffset, uint32_t uCount) {
  const uint32_t uStep = std::min(uCount, m_uSize - m_uPosition);
  if (uStep == 0) return 0;
  // uOffset applies to the caller's buffer, not to the stream.
  std::memcpy(static_cast<uint8_t*>(pBuffer) + uOffset, m_pData + m_uPosition, uStep);
  m_uPosition += uStep;
  return uStep;
}

bool CByteArrayOutputStream::Open(void* pBase, uint32_t uOffset, uint32_t uSize) {
  if (!pBase) return false;
  m_pData = static_cast<uint8_t*>(pBase) + uOffset;
  m_uSize = uSize;
  m_uPosition = 0;
  return true;
}

void CByteArrayOutputStream::Close() {
  m_pData = nullptr;
  m_uSize = 0;
  m_uPosition = 0;
}

// Returns the number of bytes written, so 0 means the memory is full or the stream is closed.
int32_t CByteArrayOutputStream::WriteByte(uint8_t byValue) {
  if (m_uPosition >= m_uSize) return 0;
  m_pData[m_uPosition++] = byValue;
  return 1;
}

uint32_t CByteArrayOutputStream::Write(const void* pBuffer, uint32_t uOffset, uint32_t uCount) {
  const uint32_t uStep = std::min(uCount, m_uSize - m_uPosition);
  if (uStep == 0) return 0;
  std::memcpy(m_pData + m_uPosition, static_cast<const uint8_t*>(pBuffer) + uOffset, uStep);
  m_uPosition += uStep;
  return uStep;
}

}  // namespace zeb2

/*
 * Reads little-endian values from memory, with each access going through Take, the one place that
 * checks bounds and sets the failure mark. Sequential reads reach it through Next, which moves the
 * position on success; the reads at an offset call it directly. Both kinds share the mark, so a
 * failed read at an offset also stops later sequential ones.
 */
#include "engine/system/byte_reader.h"

namespace zeb2 {

ByteReader::ByteReader(const void* pData, size_t nSize)
    : m_pData(static_cast<const uint8_t*>(pData)), m_nSize(pData != nullptr ? nSize : 0) {}

bool ByteReader::Take(size_t nAt, size_t nBytes, const uint8_t** pp) {
  // With 10 bytes, a 4-byte read at 8 fails, as 4 > 2. After that even reads that would fit are
  // refused.
  if (m_bFailed || !Holds(nAt, nBytes)) {
    m_bFailed = true;
    *pp = nullptr;
    return false;
  }
  *pp = m_pData + nAt;
  return true;
}

bool ByteReader::Next(size_t nBytes, const uint8_t** pp) {
  if (!Take(m_nPosition, nBytes, pp)) return false;
  m_nPosition += nBytes;
  return true;
}

uint8_t ByteReader::ReadU8() {
  const uint8_t* p;
  return Next(1, &p) ? *p : 0;
}
uint16_t ByteReader::ReadU16() {
  const uint8_t* p;
  return Next(2, &p) ? LoadU16(p) : 0;
}
uint32_t ByteReader::ReadU32() {
  const uint8_t* p;
  return Next(4, &p) ? LoadU32(p) : 0;
}
// Reinterprets the unsigned bits: stored FF FF reads as -1.
int16_t ByteReader::ReadI16() { return static_cast<int16_t>(ReadU16()); }
int32_t ByteReader::ReadI32() { return static_cast<int32_t>(ReadU32()); }
float ByteReader::ReadF32() {
  const uint8_t* p;
  return Next(4, &p) ? LoadF32(p) : 0.0f;
}

bool ByteReader::ReadBytes(void* pOut, size_t nBytes) {
  const uint8_t* p;
  if (!Next(nBytes, &p)) return false;
  // With no bytes to copy, p or pOut may be null, which memcpy does not allow even for a length of
  // 0.
  if (nBytes != 0) std::memcpy(pOut, p, nBytes);
  return true;
}

std::span<const uint8_t> ByteReader::ReadSpan(size_t nBytes) {
  const uint8_t* p;
  // A request for 0 bytes also gives an empty span, so IsOk() is what tells it from a failure.
  return Next(nBytes, &p) ? std::span<const uint8_t>(p, nBytes) : std::span<const uint8_t>();
}

bool ByteReader::Skip(size_t nBytes) {
  const uint8_t* p;
  return Next(nBytes, &p);
}

bool ByteReader::Seek(size_t nAt) {
  const uint8_t* p;
  // Asking for 0 bytes makes the end itself a valid target. Seeking back does not clear an earlier
  // failure.
  if (!Take(nAt, 0, &p)) return false;
  m_nPosition = nAt;
  return true;
}

uint8_t ByteReader::ReadU8At(size_t nAt) {
  const uint8_t* p;
  return Take(nAt, 1, &p) ? *p : 0;
}
uint16_t ByteReader::ReadU16At(size_t nAt) {
  const uint8_t* p;
  return Take(nAt, 2, &p) ? LoadU16(p) : 0;
}
uint32_t ByteReader::ReadU32At(size_t nAt) {
  const uint8_t* p;
  return Take(nAt, 4, &p) ? LoadU32(p) : 0;
}
int16_t ByteReader::ReadI16At(size_t nAt) { return static_cast<int16_t>(ReadU16At(nAt)); }
int32_t ByteReader::ReadI32At(size_t nAt) { return static_cast<int32_t>(ReadU32At(nAt)); }
float ByteReader::ReadF32At(size_t nAt) {
  const uint8_t* p;
  return Take(nAt, 4, &p) ? LoadF32(p) : 0.0f;
}

std::span<const uint8_t> ByteReader::SpanAt(size_t nAt, size_t nBytes) {
  const uint8_t* p;
  return Take(nAt, nBytes, &p) ? std::span<const uint8_t>(p, nBytes) : std::span<const uint8_t>();
}

}  // namespace zeb2

/*
 * Stores integers and floats byte by byte with shifts, so the output is little-endian on any host.
 * The multi-byte appends end in WriteBytes, which grows the vector, while the Put methods
 * overwrite in place after the bounds check in At.
 */
#include "tools/byte_writer.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace tools {

namespace {
void StoreU16(uint8_t* p, uint16_t w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
}
void StoreU32(uint8_t* p, uint32_t dw) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(dw >> (8 * i));
}
uint32_t BitsOf(float f) {
  uint32_t dw;
  // Copies the bit pattern without converting the value: 1.0f becomes 0x3F800000.
  std::memcpy(&dw, &f, sizeof dw);
  return dw;
}
}  // namespace

void ByteWriter::WriteU16(uint16_t wValue) {
  uint8_t aby[2];
  StoreU16(aby, wValue);
  WriteBytes(aby, sizeof aby);
}

void ByteWriter::WriteU32(uint32_t dwValue) {
  uint8_t aby[4];
  StoreU32(aby, dwValue);
  WriteBytes(aby, sizeof aby);
}

void ByteWriter::WriteF32(float fValue) { WriteU32(BitsOf(fValue)); }

void ByteWriter::WriteBytes(const void* pData, size_t nBytes) {
  const auto* pb = static_cast<const uint8_t*>(pData);
  if (nBytes == 0) return;
  // Grown and copied rather than inserted: GCC 12 at -O3 sees a range insert of a few
  // bytes as an overflow of the fresh buffer and fails the optimised build.
  const size_t nAt = m_pOut->size();
  // This may move the buffer, so data() is read afterwards and pData must not point into the same
  // vector.
  m_pOut->resize(nAt + nBytes);
  std::memcpy(m_pOut->data() + nAt, pb, nBytes);
}

void ByteWriter::AlignTo(size_t nAlign) {
  if (nAlign == 0) return;
  // With 10 bytes written and nAlign 4 the rest is 2, so two zeros follow.
  const size_t nRest = m_pOut->size() % nAlign;
  if (nRest != 0) WriteZeros(nAlign - nRest);
}

uint8_t* ByteWriter::At(size_t nAt, size_t nBytes) {
  // Subtracting after the first test avoids the overflow that nAt + nBytes could have.
  if (nAt > m_pOut->size() || nBytes > m_pOut->size() - nAt) {
    throw std::out_of_range("byte writer: " + std::to_string(nBytes) + " bytes at " + std::to_string(nAt) +
                            " lie past the " + std::to_string(m_pOut->size()) + " written");
  }
  return m_pOut->data() + nAt;
}

void ByteWriter::PutU16At(size_t nAt, uint16_t wValue) { StoreU16(At(nAt, 2), wValue); }
void ByteWriter::PutU32At(size_t nAt, uint32_t dwValue) { StoreU32(At(nAt, 4), dwValue); }
void ByteWriter::PutF32At(size_t nAt, float fValue) { StoreU32(At(nAt, 4), BitsOf(fValue)); }

}  // namespace tools

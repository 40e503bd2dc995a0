// Little-endian writing of the game's binary formats into a byte vector: values
// appended at the end, or put over bytes already there (offsets and sizes that are
// known only once what follows is written). The vector belongs to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tools {

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>* pOut) : m_pOut(pOut) {}

  void WriteU8(uint8_t byValue) { m_pOut->push_back(byValue); }
  void WriteU16(uint16_t wValue);
  void WriteU32(uint32_t dwValue);
  void WriteI16(int16_t nValue) { WriteU16(static_cast<uint16_t>(nValue)); }
  void WriteI32(int32_t nValue) { WriteU32(static_cast<uint32_t>(nValue)); }
  void WriteF32(float fValue);
  void WriteBytes(const void* pData, size_t nBytes);
  void WriteBytes(std::span<const uint8_t> bytes) { WriteBytes(bytes.data(), bytes.size()); }
  // Grown rather than inserted, as WriteBytes is (GCC 12 at -O3 misreads the insert).
  void WriteZeros(size_t nBytes) { m_pOut->resize(m_pOut->size() + nBytes); }
  // Zeros up to the next multiple of nAlign.
  void AlignTo(size_t nAlign);

  // Over bytes already written; std::out_of_range when they are not all there.
  void PutU16At(size_t nAt, uint16_t wValue);
  void PutU32At(size_t nAt, uint32_t dwValue);
  void PutI32At(size_t nAt, int32_t nValue) { PutU32At(nAt, static_cast<uint32_t>(nValue)); }
  void PutF32At(size_t nAt, float fValue);

  size_t GetSize() const { return m_pOut->size(); }

 private:
  uint8_t* At(size_t nAt, size_t nBytes);

  std::vector<uint8_t>* m_pOut;
};

}  // namespace tools

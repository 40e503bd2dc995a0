// Bounds-checked little-endian reading of bytes held in memory (file images, records,
// save sections). A read that would pass the end reads nothing, gives 0 (or false)
// and marks the reader failed; the mark stays, so a caller may run a sequence of
// reads and check once at the end. The reader never owns the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zeb2 {

class ByteReader {
 public:
  ByteReader() = default;
  // Covers nSize bytes from pData; a null pData covers nothing.
  ByteReader(const void* pData, size_t nSize);
  explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

  // --- reads at the position, which move past what they read ---
  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();
  int16_t ReadI16();
  int32_t ReadI32();
  float ReadF32();
  // Exactly nBytes into pOut, or nothing (pOut untouched) and false.
  bool ReadBytes(void* pOut, size_t nBytes);
  // The next nBytes in place, or an empty span.
  std::span<const uint8_t> ReadSpan(size_t nBytes);
  // Moves past nBytes, or stays and fails.
  bool Skip(size_t nBytes);
  // Moves to nAt (the end included), or stays and fails.
  bool Seek(size_t nAt);

  // --- reads at a given offset; the position does not move ---
  uint8_t ReadU8At(size_t nAt);
  uint16_t ReadU16At(size_t nAt);
  uint32_t ReadU32At(size_t nAt);
  int16_t ReadI16At(size_t nAt);
  int32_t ReadI32At(size_t nAt);
  float ReadF32At(size_t nAt);
  std::span<const uint8_t> SpanAt(size_t nAt, size_t nBytes);

  // Whether nBytes from nAt lie inside the bytes (no failure is marked).
  bool Holds(size_t nAt, size_t nBytes) const { return nAt <= m_nSize && nBytes <= m_nSize - nAt; }
  bool IsOk() const { return !m_bFailed; }
  bool HasFailed() const { return m_bFailed; }
  size_t GetPosition() const { return m_nPosition; }
  size_t GetSize() const { return m_nSize; }
  size_t GetRemaining() const { return m_nSize - m_nPosition; }
  const uint8_t* GetData() const { return m_pData; }

  // Little-endian values of memory the caller has already checked (no alignment is
  // assumed). The reads above decode through these.
  static uint16_t LoadU16(const void* p) {
    const auto* pb = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(pb[0] | pb[1] << 8);
  }
  static uint32_t LoadU32(const void* p) {
    const auto* pb = static_cast<const uint8_t*>(p);
    return uint32_t{pb[0]} | uint32_t{pb[1]} << 8 | uint32_t{pb[2]} << 16 | uint32_t{pb[3]} << 24;
  }
  static int16_t LoadI16(const void* p) { return static_cast<int16_t>(LoadU16(p)); }
  static int32_t LoadI32(const void* p) { return static_cast<int32_t>(LoadU32(p)); }
  static float LoadF32(const void* p) {
    const uint32_t dw = LoadU32(p);
    float f;
    std::memcpy(&f, &dw, sizeof f);
    return f;
  }

 private:
  // Points *pp at the nBytes at nAt; false with the failure marked when they are not
  // all there (or the reader has failed before).
  bool Take(size_t nAt, size_t nBytes, const uint8_t** pp);
  // As Take at the position, moving past them.
  bool Next(size_t nBytes, const uint8_t** pp);

  const uint8_t* m_pData = nullptr;
  size_t m_nSize = 0;
  size_t m_nPosition = 0;
  bool m_bFailed = false;
};

}  // namespace zeb2

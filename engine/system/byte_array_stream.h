// Streams over caller memory. They never own the bytes: the caller keeps them alive
// while the stream is in use, and destroying a stream frees nothing.
#pragma once

#include <cstdint>

#include "engine/system/input_stream.h"

namespace zeb2 {

class CByteArrayInputStream : public IInputStream {
 public:
  CByteArrayInputStream() = default;

  // Covers uSize bytes from pBase + uOffset at position 0. False for a null base, and
  // then the stream is left as it was.
  bool Open(const void* pBase, uint32_t uOffset, uint32_t uSize);
  // Forgets the data, size and position.
  void Close() override;
  uint32_t Skip(uint32_t uCount) override;
  int32_t ReadByte(uint8_t* pByte) override;
  uint32_t Read(void* pBuffer, uint32_t uOffset, uint32_t uCount) override;
  uint64_t GetRemaining() override { return m_uPosition < m_uSize ? m_uSize - m_uPosition : 0; }

  uint32_t GetSize() const { return m_uSize; }
  uint32_t GetPosition() const { return m_uPosition; }

 private:
  const uint8_t* m_pData = nullptr;
  uint32_t m_uSize = 0;
  uint32_t m_uPosition = 0;
};

class CByteArrayOutputStream : public IOutputStream {
 public:
  CByteArrayOutputStream() = default;

  bool Open(void* pBase, uint32_t uOffset, uint32_t uSize);
  void Close() override;
  int32_t WriteByte(uint8_t byValue) override;
  uint32_t Write(const void* pBuffer, uint32_t uOffset, uint32_t uCount) override;

  uint32_t GetSize() const { return m_uSize; }
  uint32_t GetPosition() const { return m_uPosition; }

 private:
  uint8_t* m_pData = nullptr;
  uint32_t m_uSize = 0;
  uint32_t m_uPosition = 0;
};

}  // namespace zeb2

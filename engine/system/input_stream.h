// Byte stream interfaces through which every file format is read, and the output
// counterpart. Buffers are addressed as buffer + offset so that one buffer can be
// filled or drained in pieces. Short counts are the only sign of a truncated input.
#pragma once

#include <cstdint>

namespace zeb2 {

class IInputStream {
 public:
  virtual ~IInputStream() = default;

  virtual void Close() {}
  // Consumes up to uCount bytes; returns how many were consumed. The default reads
  // single bytes until one fails.
  virtual uint32_t Skip(uint32_t uCount);
  // 1 when a byte was stored, 0 at the end; a stream over a file gives -1 on an error.
  virtual int32_t ReadByte(uint8_t* pByte) = 0;
  // Reads up to uCount bytes into pBuffer + uOffset; returns how many were stored
  // (0 at the end or on an error). The default reads single bytes until one fails.
  virtual uint32_t Read(void* pBuffer, uint32_t uOffset, uint32_t uCount);
  // Bytes between the position and the end, so that a reader can check that the input
  // holds a resource's bytes before it makes the resource. A stream that cannot tell
  // gives kUnknownRemaining (the default), which no size exceeds.
  static constexpr uint64_t kUnknownRemaining = ~uint64_t{0};
  virtual uint64_t GetRemaining() { return kUnknownRemaining; }

 protected:
  IInputStream() = default;
  IInputStream(const IInputStream&) = default;
  IInputStream& operator=(const IInputStream&) = default;
};

// Reads exactly nBytes into pBuffer; the stream may deliver them in pieces. False when
// it ends or fails first (what was read by then is in the buffer).
bool ReadStreamExact(IInputStream* pStream, void* pBuffer, uint64_t nBytes);
// Consumes exactly nBytes; false when the stream ends or fails first.
bool SkipStreamExact(IInputStream* pStream, uint64_t nBytes);

class IOutputStream {
 public:
  virtual ~IOutputStream() = default;

  virtual void Close() {}
  // 1 when the byte was stored, 0 when the stream is full.
  virtual int32_t WriteByte(uint8_t byValue) = 0;
  // Writes up to uCount bytes from pBuffer + uOffset; returns how many were written.
  // The default writes single bytes until one fails.
  virtual uint32_t Write(const void* pBuffer, uint32_t uOffset, uint32_t uCount);

 protected:
  IOutputStream() = default;
  IOutputStream(const IOutputStream&) = default;
  IOutputStream& operator=(const IOutputStream&) = default;
};

}  // namespace zeb2

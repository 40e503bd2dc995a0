// Input stream over a file read with the C runtime's descriptor calls; serves loose
// files that are not in the game-data archive.
#pragma once

#include <cstdint>

#include "engine/system/input_stream.h"

namespace zeb2 {

class CSimpleFileInputStream : public IInputStream {
 public:
  CSimpleFileInputStream() = default;
  // Closes a file still open, so its descriptor is not lost.
  ~CSimpleFileInputStream() override;
  CSimpleFileInputStream(const CSimpleFileInputStream&) = delete;
  CSimpleFileInputStream& operator=(const CSimpleFileInputStream&) = delete;

  // Closes the open file first, then opens pPath for binary reading.
  bool Open(const char* pPath);
  void Close() override;
  // Seeks forward; returns the distance moved (a seek past the end counts in full).
  uint32_t Skip(uint32_t uCount) override;
  // 1, 0 at the end of the file, -1 on an error.
  int32_t ReadByte(uint8_t* pByte) override;
  // Bytes read; 0 at the end of the file and on an error.
  uint32_t Read(void* pBuffer, uint32_t uOffset, uint32_t uCount) override;
  // The file's size less the position (0 past the end or without a file); unknown for
  // a file that cannot seek.
  uint64_t GetRemaining() override;

  bool IsOpen() const { return m_nFile != -1; }

 private:
  int m_nFile = -1;
};

}  // namespace zeb2

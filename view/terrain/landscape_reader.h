// The ground loader's view of its input: exact reads that fail on a short count, and
// the bytes still left when the stream knows its size (a stream over a loaded file
// does), so counts from the file can be checked against what the file holds before
// anything is allocated for them.
#pragma once

#include <cstdint>

#include "engine/system/input_stream.h"

namespace Terrain {

class CSdfReader {
 public:
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;

  explicit CSdfReader(zeb2::IInputStream* pStream);

  // Reads exactly uBytes; false (and the reader marked short) when fewer arrive.
  bool Read(void* pBuffer, uint32_t uBytes);
  // Consumes up to uBytes; false when fewer were there.
  bool Skip(uint32_t uBytes);
  // Whether the file holds at least uCount items of uItemBytes more (always true when
  // the size is unknown and no read has come up short yet).
  bool Holds(uint64_t uCount, uint64_t uItemBytes) const;
  uint32_t GetBytesLeft() const { return m_uLeft; }
  bool IsShort() const { return m_bShort; }

 private:
  zeb2::IInputStream* m_pStream;
  uint32_t m_uLeft = kUnknown;
  bool m_bShort = false;
};

}  // namespace Terrain

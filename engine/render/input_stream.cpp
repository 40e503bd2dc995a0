/*
 * Builds skipping and block reads and writes from single-byte calls that stop at the first
 * failure, so a result below uCount is normal and callers must check it.
 */
#include "engine/render/input_stream.h"

namespace zeb2 {

uint32_t IInputStream::Skip(uint32_t uCount) {
  uint32_t uDone = 0;
  uint8_t byIgnored = 0;
  while (uDone < uCount && ReadByte(&byIgnored) > 0) ++uDone;
  return uDone;
}

uint32_t IInputStream::Read(void* pBuffer, uint32_t uOffset, uint32_t uCount) {
  // uOffset counts bytes in the caller's buffer.
  uint8_t* pOut = static_cast<uint8_t*>(pBuffer) + uOffset;
  uint32_t uDone = 0;
  while (uDone < uCount && ReadByte(pOut + uDone) > 0) ++uDone;
  return uDone;
}

uint32_t IOutputStream::Write(const void* pBuffer, uint32_t uOffset, uint32_t uCount) {
  const uint8_t* pIn = static_cast<const uint8_t*>(pBuffer) + uOffset;
  uint32_t uDone = 0;
  while (uDone < uCount && WriteByte(pIn[uDone]) > 0) ++uDone;
  return uDone;
}

}  // namespace zeb2

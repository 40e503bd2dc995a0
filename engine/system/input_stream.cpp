/*
 * Supplies byte-at-a-time defaults for the stream interfaces, so a derived stream need only
 * provide its single-byte call. The two exact helpers sit on top and repeat Read or Skip until a
 * 64-bit total is met.
 */
#include "engine/system/input_stream.h"

namespace zeb2 {

uint32_t IInputStream::Skip(uint32_t uCount) {
  uint32_t uDone = 0;
  uint8_t byIgnored = 0;
  while (uDone < uCount && ReadByte(&byIgnored) > 0) ++uDone;
  return uDone;
}

uint32_t IInputStream::Read(void* pBuffer, uint32_t uOffset, uint32_t uCount) {
  uint8_t* pOut = static_cast<uint8_t*>(pBuffer) + uOffset;
  uint32_t uDone = 0;
  while (uDone < uCount && ReadByte(pOut + uDone) > 0) ++uDone;
  return uDone;
}

namespace {
// Largest piece asked of a stream at once (its counts are 32-bit).
constexpr uint32_t kStreamPiece = 0x40000000u;
}  // namespace

bool ReadStreamExact(IInputStream* pStream, void* pBuffer, uint64_t nBytes) {
  auto* pBytes = static_cast<uint8_t*>(pBuffer);
  while (nBytes > 0) {
    // A request for 0x50000000 bytes goes out as 0x40000000 and then 0x10000000.
    const uint32_t uWant = nBytes > kStreamPiece ? kStreamPiece : static_cast<uint32_t>(nBytes);
    const uint32_t uGot = pStream->Read(pBytes, 0, uWant);
    // Zero progress would loop forever, and a count above the request would wrap nBytes and push
    // pBytes past the buffer.
    if (uGot == 0 || uGot > uWant) return false;
    pBytes += uGot;
    nBytes -= uGot;
  }
  return true;
}

bool SkipStreamExact(IInputStream* pStream, uint64_t nBytes) {
  while (nBytes > 0) {
    const uint32_t uWant = nBytes > kStreamPiece ? kStreamPiece : static_cast<uint32_t>(nBytes);
    const uint32_t uGot = pStream->Skip(uWant);
    if (uGot == 0 || uGot > uWant) return false;
    nBytes -= uGot;
  }
  return true;
}

uint32_t IOutputStream::Write(const void* pBuffer, uint32_t uOffset, uint32_t uCount) {
  const uint8_t* pIn = static_cast<const uint8_t*>(pBuffer) + uOffset;
  uint32_t uDone = 0;
  while (uDone < uCount && WriteByte(pIn[uDone]) > 0) ++uDone;
  return uDone;
}

}  // namespace zeb2

#include "app/link_data_block.h"

#include <cstring>

bool GetLinkDataBlockUnpackedSize(const uint8_t* pbyBlock, size_t nBlockLength, uint32_t* pdwUnpackedSize) {
  if (pbyBlock == nullptr || nBlockLength < kLinkDataBlockHeaderSize) {
    return false;
  }
  const uint8_t* p = pbyBlock + kLinkDataBlockUnpackedSizeOffset;
  *pdwUnpackedSize = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  return true;
}

// Every code is checked against the block's end, the unpacked size and the window
// before its bytes move. Where enough room is left on both sides, literals and
// matches are copied with one fixed-size move that may write a few bytes past the
// code's own output: those bytes lie inside the unpacked size and are overwritten
// by the following codes, since a valid stream fills the whole unpacked size.
ELinkDataBlockResult DecompressLinkDataBlock(const uint8_t* pbyBlock, size_t nBlockLength, uint8_t* pbyDestination,
                                             size_t nCapacity, size_t nWindowBefore) {
  uint32_t dwUnpackedSize = 0;
  if (!GetLinkDataBlockUnpackedSize(pbyBlock, nBlockLength, &dwUnpackedSize)) {
    return ELinkDataBlockResult::ShortHeader;
  }
  if (dwUnpackedSize > nCapacity) {
    return ELinkDataBlockResult::DestinationTooSmall;
  }

  const uint8_t* pIn = pbyBlock + kLinkDataBlockHeaderSize;
  const uint8_t* const pInEnd = pbyBlock + nBlockLength;
  uint8_t* pOut = pbyDestination;
  uint8_t* const pOutEnd = pbyDestination + dwUnpackedSize;

  for (;;) {
    if (pIn == pInEnd) {
      return ELinkDataBlockResult::TruncatedStream;
    }
    const uint32_t c = *pIn++;
    const size_t nInLeft = size_t(pInEnd - pIn);
    const size_t nOutLeft = size_t(pOutEnd - pOut);

    if (c & 0x80) {
      // Match.
      if (nInLeft < 1) {
        return ELinkDataBlockResult::TruncatedStream;
      }
      const size_t nDistance = (((c & 0x07) << 8) | *pIn++) + 1;
      const size_t nLength = ((c >> 3) & 0x0F) + 3;
      if (nLength > nOutLeft) {
        return ELinkDataBlockResult::OutputOverrun;
      }
      if (nDistance > size_t(pOut - pbyDestination) + nWindowBefore) {
        return ELinkDataBlockResult::MatchBeforeWindow;
      }
      const uint8_t* pFrom = pOut - nDistance;
      if (nDistance >= kLinkDataBlockMaxMatch && nOutLeft >= kLinkDataBlockMaxMatch) {
        std::memcpy(pOut, pFrom, kLinkDataBlockMaxMatch);
      } else if (nDistance >= nLength) {
        std::memcpy(pOut, pFrom, nLength);
      } else {
        // Overlapping: front to back, so the last nDistance bytes repeat.
        for (size_t i = 0; i < nLength; ++i) {
          pOut[i] = pFrom[i];
        }
      }
      pOut += nLength;
    } else if (c & 0x40) {
      // Fill.
      if (nInLeft < 2) {
        return ELinkDataBlockResult::TruncatedStream;
      }
      const size_t nCount = (((c & 0x3F) << 8) | pIn[0]) + kLinkDataBlockMinFill;
      const uint8_t byValue = pIn[1];
      pIn += 2;
      if (nCount > nOutLeft) {
        return ELinkDataBlockResult::OutputOverrun;
      }
      std::memset(pOut, byValue, nCount);
      pOut += nCount;
    } else if (c != 0) {
      // Literal run.
      if (c > nInLeft) {
        return ELinkDataBlockResult::TruncatedStream;
      }
      if (c > nOutLeft) {
        return ELinkDataBlockResult::OutputOverrun;
      }
      if (nInLeft > kLinkDataBlockMaxLiteral && nOutLeft > kLinkDataBlockMaxLiteral) {
        std::memcpy(pOut, pIn, kLinkDataBlockMaxLiteral + 1);
      } else {
        std::memcpy(pOut, pIn, c);
      }
      pIn += c;
      pOut += c;
    } else {
      // End of the block: the next block is placed by the header's size, so the
      // stream must have produced exactly that much.
      return pOut == pOutEnd ? ELinkDataBlockResult::Ok : ELinkDataBlockResult::OutputShort;
    }
  }
}

#include "app/archive/link_data_block.h"

#include <array>
#include <cstring>

bool GetLinkDataBlockUnpackedSize(const uint8_t* pbyBlock, size_t nBlockLength, uint32_t* pdwUnpackedSize) {
  if (pbyBlock == nullptr || nBlockLength < kLinkDataBlockHeaderSize) {
    return false;
  }
  const uint8_t* p = pbyBlock + kLinkDataBlockUnpackedSizeOffset;
  *pdwUnpackedSize = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  return true;
}

namespace {

// The fast loop runs while the widest read of a code (its byte and 64 bytes after it)
// lies inside the block and the widest write (64 bytes) inside the unpacked size.
constexpr size_t kFastInSlack = 1 + 64;
constexpr size_t kFastOutSlack = 64;

inline void Copy8(uint8_t* pTo, const uint8_t* pFrom) { std::memcpy(pTo, pFrom, 8); }
inline void Copy16(uint8_t* pTo, const uint8_t* pFrom) { std::memcpy(pTo, pFrom, 16); }

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// For a distance d below 8: a 1 in every d-th byte, so that one multiplication
// spreads a d-byte pattern over a word (the copies do not overlap, so nothing
// carries), and the bit offsets at which the pattern's phase starts at output bytes
// 8 and 16.
struct S_REPEAT {
  uint64_t qwSpread;
  uint8_t abyPhaseBits[2];
};

constexpr std::array<S_REPEAT, 8> MakeRepeats() {
  std::array<S_REPEAT, 8> a{};
  for (uint32_t d = 1; d < 8; ++d) {
    for (uint32_t i = 0; i < 8; i += d) {
      a[d].qwSpread |= uint64_t(1) << (8 * i);
    }
    a[d].abyPhaseBits[0] = uint8_t(8 * (8 % d));
    a[d].abyPhaseBits[1] = uint8_t(8 * (16 % d));
  }
  return a;
}
constexpr std::array<S_REPEAT, 8> kRepeats = MakeRepeats();

// A match from fewer than 16 bytes back, with the front-to-back meaning, written as
// 24 bytes. From 8 back, each 8-byte move reads only bytes already final. Closer,
// the last d bytes repeat: each 8 bytes are their pattern, rotated to the phase it
// has there and spread.
void CopyCloseMatch(uint8_t* pOut, size_t nDistance) {
  const uint8_t* pFrom = pOut - nDistance;
  if (nDistance >= 8) {
    Copy8(pOut, pFrom);
    Copy8(pOut + 8, pFrom + 8);
    Copy8(pOut + 16, pFrom + 16);
    return;
  }
  const size_t nBits = 8 * nDistance;
  const uint64_t qwMask = (uint64_t(1) << nBits) - 1;
  const uint64_t qwPattern = Load64(pFrom) & qwMask;
  const S_REPEAT& repeat = kRepeats[nDistance];
  Store64(pOut, qwPattern * repeat.qwSpread);
  for (size_t k = 0; k < 2; ++k) {
    const size_t nPhase = repeat.abyPhaseBits[k];
    const uint64_t qwRotated = ((qwPattern >> nPhase) | (qwPattern << (nBits - nPhase))) & qwMask;
    Store64(pOut + 8 + 8 * k, qwRotated * repeat.qwSpread);
  }
}

// A match or a literal run as the fast loop looks it up by its code byte: the bytes
// it produces, the high part of a match's distance plus 1, and the mask that keeps
// a match's low distance byte (a literal run's distance is 0).
struct S_SHORT_CODE {
  uint8_t byLength;
  uint8_t byLowMask;
  uint16_t wBackHigh;
};

constexpr std::array<S_SHORT_CODE, 256> MakeShortCodes() {
  std::array<S_SHORT_CODE, 256> a{};
  for (uint32_t c = 0; c < 256; ++c) {
    if (c >= 0x80) {
      a[c] = {uint8_t(((c >> 3) & 0x0F) + 3), 0xFF, uint16_t(((c & 0x07) << 8) + 1)};
    } else if (c < 0x40) {
      a[c] = {uint8_t(c), 0, 0};
    }
  }
  return a;
}
constexpr std::array<S_SHORT_CODE, 256> kShortCodes = MakeShortCodes();

}  // namespace

// Two loops share the work. The fast loop runs while the block and the unpacked size
// have room for any code's widest access beyond the current position, so it tests
// only what a code's own fields decide (a fill's count, a match's distance), and
// copies with fixed-size moves that may write up to 61 bytes past the code's own
// output. Those bytes lie inside the unpacked size and are overwritten by the
// following codes: a valid stream fills the whole unpacked size, and each code writes
// its own bytes after every earlier code's extra ones. Near either end the exact loop
// takes over: every code is checked against the block's end and the unpacked size
// before its bytes move, and only its own bytes are written.
//
// Short codes (matches and literal runs of up to 6 bytes, most of a compressed
// stream) take one path without a branch on their kind: each is one copy of up to 18
// bytes, from the block or from the output, made by the same 32-byte move; the kind
// only selects the source, the length and the step. The next code's byte is shifted
// out of 8 bytes loaded at the current code, so that finding it does not wait for
// another load. Longer literal runs take their own loop (see there).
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

  if (size_t(pInEnd - pIn) >= kFastInSlack && dwUnpackedSize >= kFastOutSlack) {
    const uint8_t* const pInLimit = pInEnd - kFastInSlack;
    uint8_t* const pOutLimit = pOutEnd - kFastOutSlack;
    // First address a match may read from, as a number: the window may lie in front
    // of the destination.
    const uintptr_t uWindowStart = uintptr_t(pbyDestination) - nWindowBefore;
    uint64_t qwAhead = Load64(pIn);
    size_t c = qwAhead & 0xFF;
    for (;;) {
      if (c - 7 < kLinkDataBlockMaxLiteral - 6) {
        // Literal runs of 7 to 63 bytes, one after another, as in data that barely
        // compresses: each is one 64-byte move whatever its length, and the only
        // branches per run are whether it is full (a full one steps by a constant,
        // so the next code's place does not wait for this code's byte) and whether
        // the next code is another such run.
        for (;;) {
          Copy16(pOut, pIn + 1);
          Copy16(pOut + 16, pIn + 17);
          Copy16(pOut + 32, pIn + 33);
          Copy16(pOut + 48, pIn + 49);
          if (c == kLinkDataBlockMaxLiteral) {
            pIn += 1 + kLinkDataBlockMaxLiteral;
            pOut += kLinkDataBlockMaxLiteral;
          } else {
            pIn += 1 + c;
            pOut += c;
          }
          if (pIn > pInLimit || pOut > pOutLimit) {
            break;
          }
          c = pIn[0];
          if (c - 7 >= kLinkDataBlockMaxLiteral - 6) {
            break;
          }
        }
        if (pIn > pInLimit || pOut > pOutLimit) {
          break;
        }
        qwAhead = Load64(pIn);
        continue;
      }
      if (c - 0x40 < 0x40 || c == 0) {
        if (c == 0) {
          // End of the block: the next block is placed by the header's size, so the
          // stream must have produced exactly that much.
          return pOut == pOutEnd ? ELinkDataBlockResult::Ok : ELinkDataBlockResult::OutputShort;
        }
        const size_t nCount = (((c & 0x3F) << 8) | pIn[1]) + kLinkDataBlockMinFill;
        const uint8_t byValue = pIn[2];
        pIn += 3;
        if (nCount > size_t(pOutEnd - pOut)) {
          return ELinkDataBlockResult::OutputOverrun;
        }
        if (nCount <= 16) {
          std::memset(pOut, byValue, 16);
        } else {
          std::memset(pOut, byValue, nCount);
        }
        pOut += nCount;
        if (pIn > pInLimit || pOut > pOutLimit) {
          break;
        }
        qwAhead = Load64(pIn);
        c = pIn[0];
        continue;
      }

      // A match (c >= 0x80) or a literal run of 1 to 6 bytes, whose step of at most
      // 7 bytes keeps the next code byte inside qwAhead.
      const S_SHORT_CODE& code = kShortCodes[c];
      const size_t nBack = size_t(code.wBackHigh) + size_t(pIn[1] & code.byLowMask);
      const size_t nStepBits = 16 + ((8 * c - 8) & ~(size_t(0) - (c >> 7)));
      if (uintptr_t(pOut) - uWindowStart < nBack) {
        return ELinkDataBlockResult::MatchBeforeWindow;
      }
      if (nBack - 1 < 15) {
        CopyCloseMatch(pOut, nBack);
      } else {
        // The second move may read what the first wrote (a match from 16 to 31 back),
        // which is the front-to-back meaning.
        const uint8_t* pFrom = nBack != 0 ? pOut - nBack : pIn + 1;
        Copy16(pOut, pFrom);
        Copy16(pOut + 16, pFrom + 16);
      }
      c = (qwAhead >> nStepBits) & 0xFF;
      pIn += nStepBits / 8;
      pOut += code.byLength;
      if (pIn > pInLimit || pOut > pOutLimit) {
        break;
      }
      qwAhead = Load64(pIn);
    }
  }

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
      // Front to back, so a distance shorter than the length repeats the last
      // nDistance bytes.
      const uint8_t* pFrom = pOut - nDistance;
      for (size_t i = 0; i < nLength; ++i) {
        pOut[i] = pFrom[i];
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
      std::memcpy(pOut, pIn, c);
      pIn += c;
      pOut += c;
    } else {
      return pOut == pOutEnd ? ELinkDataBlockResult::Ok : ELinkDataBlockResult::OutputShort;
    }
  }
}

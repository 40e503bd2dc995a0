// Compressed archive blocks: the decoder of the archive's own byte-oriented block
// format. Large archive entries are stored as a run of such blocks; the archive's
// decode worker turns them into the entry's bytes one block at a time, each block's
// output placed right after the previous block's.
//
// A block is a 16-byte header (the unpacked size as a little-endian u32 at byte 8;
// the other header bytes are not read) followed by a code stream ended by a 0 byte.
// With c the code byte and next the byte after it:
//   0x00        end of the block
//   0x01..0x3F  literal run: copy the next c bytes
//   0x40..0x7F  fill: (((c & 0x3F) << 8) | next) + 4 copies (4 to 16,387) of the
//               byte after next
//   0x80..0xFF  match: ((c >> 3) & 0x0F) + 3 bytes (3 to 18) copied front to back from
//               (((c & 0x07) << 8) | next) + 1 bytes back (1 to 2,048), so a distance
//               shorter than the length repeats the last distance bytes
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kLinkDataBlockHeaderSize = 16;
constexpr size_t kLinkDataBlockUnpackedSizeOffset = 8;
// Blocks of an entry start at multiples of this many bytes from the entry's start.
constexpr uint32_t kLinkDataBlockAlignment = 2048;

constexpr uint32_t kLinkDataBlockMaxLiteral = 63;
constexpr uint32_t kLinkDataBlockMinFill = 4;
constexpr uint32_t kLinkDataBlockMaxFill = 16387;
constexpr uint32_t kLinkDataBlockMinMatch = 3;
constexpr uint32_t kLinkDataBlockMaxMatch = 18;
constexpr uint32_t kLinkDataBlockMaxDistance = 2048;

// Outcome of decoding one block. Anything but Ok means the block is damaged (or the
// caller's destination cannot hold it) and the load must fail.
enum class ELinkDataBlockResult {
  Ok,
  ShortHeader,          // the block is shorter than its 16-byte header
  DestinationTooSmall,  // the header's unpacked size exceeds the destination's capacity
  TruncatedStream,      // a code or its operands run past the block's end (no end byte)
  OutputOverrun,        // the codes produce more bytes than the unpacked size
  MatchBeforeWindow,    // a match reaches before the first byte of the entry's output
  OutputShort,          // the end byte comes before the unpacked size is produced
};

// The unpacked size from the block's header; false when the block is shorter than
// its header. The archive places the next block's output by this size.
bool GetLinkDataBlockUnpackedSize(const uint8_t* pbyBlock, size_t nBlockLength, uint32_t* pdwUnpackedSize);

// Decodes one block of nBlockLength bytes into pbyDestination, which holds nCapacity
// bytes. nWindowBefore is how many bytes of the entry's output, already decoded, lie
// directly before pbyDestination: matches may reach back into them (the previous
// block's output) but never further. 0 for a block decoded on its own.
//
// Exactly the header's unpacked size is written on success. The decoder never writes
// outside [pbyDestination, pbyDestination + unpacked size), never reads outside the
// block or before the window, and fails on any damage, including a block that ends
// short of its unpacked size (the next block would be placed after a gap). Bytes
// after the end byte are ignored. On failure the destination's first unpacked-size
// bytes are unspecified.
ELinkDataBlockResult DecompressLinkDataBlock(const uint8_t* pbyBlock, size_t nBlockLength, uint8_t* pbyDestination,
                                             size_t nCapacity, size_t nWindowBefore = 0);

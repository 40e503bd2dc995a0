// Writer of compressed archive blocks (the format read by DecompressLinkDataBlock):
// a code-by-code block writer, an LZ encoder on top of it, and the split of a whole
// entry into blocks laid out as the archive stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Writes one block code by code: header space first, then the codes, and on Finish
// the end byte and the unpacked size (the bytes the written codes produce). It checks
// each code's own ranges but not what a match refers to, so a block that reaches into
// a preceding block's output (or a deliberately damaged one) can be written as well.
// Out-of-range arguments throw std::invalid_argument.
class CLinkDataBlockWriter {
 public:
  CLinkDataBlockWriter();

  // Literal bytes, as runs of at most 63.
  void WriteLiteral(std::span<const uint8_t> abyBytes);
  // One fill code: dwCount (4 to 16,387) copies of byValue.
  void WriteFill(uint8_t byValue, uint32_t dwCount);
  // One match code: dwLength (3 to 18) bytes from dwDistance (1 to 2,048) bytes back.
  void WriteMatch(uint32_t dwDistance, uint32_t dwLength);

  // Bytes the codes written so far produce.
  uint64_t GetProducedSize() const { return m_qwProduced; }

  // Appends the end byte, stores the unpacked size in the header and hands out the
  // block. Throws std::length_error when the codes produce 4 GiB or more.
  std::vector<uint8_t> Finish();

 private:
  std::vector<uint8_t> m_abyBlock;
  uint64_t m_qwProduced = 0;
};

// Compresses abyData into one block. abyWindow is the entry's output that directly
// precedes this block (the previous blocks' bytes); its last 2,048 bytes may be
// referred to by matches, as the decoder allows. Empty for a block that stands alone.
std::vector<uint8_t> CompressLinkDataBlock(std::span<const uint8_t> abyData, std::span<const uint8_t> abyWindow = {});

// A compressed entry as the archive stores it.
struct S_LINKDATA_PACKED_ENTRY {
  // The blocks, block k at the sum of the earlier blocks' lengths each rounded up to
  // 2,048; zero padding between blocks, none after the last. Its size is the entry's
  // stored size.
  std::vector<uint8_t> m_abyData;
  // Each block's stored length without padding, in order (the index's block list adds
  // its terminating 0).
  std::vector<uint32_t> m_adwBlockLengths;
};

// Splits abyData into blocks of dwBlockUnpackedSize bytes (the last one may be
// shorter), each compressed with the previous blocks' output as its window. An empty
// entry gives no blocks: the archive must store it plain, as a stored size of 0 means
// plain. Throws std::invalid_argument for a block size of 0, std::length_error for an
// entry whose stored size would not fit 32 bits.
S_LINKDATA_PACKED_ENTRY PackLinkDataEntry(std::span<const uint8_t> abyData, uint32_t dwBlockUnpackedSize);

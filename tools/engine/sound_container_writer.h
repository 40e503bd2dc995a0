// Writer of the sound containers: the wave-bank header "_HBW" and data "_DBW" around
// the wave-bank writer's blocks, and the stream set "_L1G" (head, entry offsets, then
// the "XOVS" streams), as bytes for memory or as a file. Tests build the containers
// they read with it, and the sample sound files are made with it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

// "_HBW" or "_DBW" ("0000", total size = 12 + the block's bytes) around a block.
std::vector<uint8_t> WrapBankHeader(std::span<const uint8_t> headerBlock);
std::vector<uint8_t> WrapBankData(std::span<const uint8_t> dataBlock);

// Where the writer put a stream set's parts.
struct StreamsetLayout {
  uint32_t dwHeadSize = 0;             // 24 + 4 x count
  std::vector<uint32_t> entryOffsets;  // from the container's start
};

// "_L1G" with both head sizes (file H and memory M) the head's length, the count, one
// entry offset per stream, then the streams one after another, each on a 16-byte
// boundary. The offsets count from the start of the container, so the same bytes work
// as a file and in memory.
std::vector<uint8_t> BuildStreamset(const std::vector<std::vector<uint8_t>>& streams,
                                    StreamsetLayout* pLayout = nullptr);

// Little-endian u32 at an offset (tests damage heads with it).
void PutContainerWord(std::vector<uint8_t>& bytes, size_t nOffset, uint32_t dwValue);

// Writes the bytes to a file; false when it cannot.
bool WriteSoundContainerFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace tools

// Writer of a stage's sound table (archive files 901 to 923, "sound/sndstg/sndstgNN.bin"):
// u32 0, u32 the directory's offset D (16), 8 zero bytes; at D a u32 0, then for each of
// the two variants the offset of its records from D and their size in bytes; then the
// records, 16 bytes each: x, y, z (i32, world units) and kind (i32, 0 to 38).
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

inline constexpr uint32_t kStageSoundFirstFileId = 901;
inline constexpr uint32_t kStageSoundStageCount = 23;

struct StageSoundRecord {
  int32_t x;
  int32_t y;
  int32_t z;
  int32_t kind;
};

std::vector<uint8_t> BuildStageSoundFile(const std::vector<StageSoundRecord>& variant0,
                                         const std::vector<StageSoundRecord>& variant1);

// Byte offsets of the words a damaged-file test changes.
inline constexpr uint32_t kStageSoundDirectoryWord = 4;
inline constexpr uint32_t kStageSoundDirectory = 16;
// Variant v's offset word is at D + 4 + 8v, its size word at D + 8 + 8v.
inline constexpr uint32_t StageSoundOffsetWord(uint32_t v) { return kStageSoundDirectory + 4 + 8 * v; }
inline constexpr uint32_t StageSoundSizeWord(uint32_t v) { return kStageSoundDirectory + 8 + 8 * v; }

}  // namespace tools

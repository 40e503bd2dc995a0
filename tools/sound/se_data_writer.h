// Writer of the sound-effect index and data files (archive files 1 "sound/se/seidx.bin"
// and 2 "sound/se/se.bin"): an 8-byte head, then one 16-byte record per bank 0-66 at
// 8 + 16 n (offset and size of the bank's "_HBW" container in the data file, offset and
// size of its "_DBW" container), over the wave-bank writer's containers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace tools {

inline constexpr uint32_t kSeIndexFileId = 1;
inline constexpr uint32_t kSeDataFileId = 2;
inline constexpr uint32_t kSeBankRecords = 67;

struct SeDataFiles {
  std::vector<uint8_t> index;
  std::vector<uint8_t> data;
};
// Bank n holds one generated sound for each program listed for it (its program
// numbers; other programs empty); a bank with no programs listed gets a zero record.
SeDataFiles BuildSeDataFiles(const std::map<uint32_t, std::vector<uint32_t>>& programsPerBank);
// The programs of each bank that hold the ids listed (ids 0-315 by the fixed bank
// table, cry banks 13-66 by situation).
std::map<uint32_t, std::vector<uint32_t>> SeProgramsForIds(const std::vector<uint32_t>& ids);
inline constexpr size_t SeIndexRecordAt(uint32_t dwBank) { return 8 + 16 * size_t{dwBank}; }

}  // namespace tools

// Writer of packs: uint32 count N, N uint32 entry sizes, then the entries back to back
// from ((N + 4) / 4) × 16 (the header rounded up to 16 bytes). An entry may itself be
// a pack. Used for the unit motion files, the pattern data and pattern motion files and
// the item packs.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// Where entry 0 starts in a pack of n entries.
constexpr uint64_t PackDataStart(uint64_t nCount) { return (nCount + 4) / 4 * 16; }

// The pack of the entries in order; an empty entry has size 0.
std::vector<uint8_t> BuildPack(const std::vector<std::vector<uint8_t>>& aEntries);

// Byte offset of entry i in a pack built from these entries (the data start plus the
// sizes before it).
uint64_t PackEntryOffset(const std::vector<std::vector<uint8_t>>& aEntries, uint64_t nIndex);

}  // namespace tools

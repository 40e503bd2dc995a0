// Writers of the actors' motion files: unit motion files (an outer pack of the motion
// rows, the attack rows, the set's own motions and up to two extra packs, each an
// inner pack of "_A1G" images), the pattern table "PtnData.bin" and the pattern motion
// files.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace tools {

constexpr uint32_t kUnitMotionRows = 512;
constexpr uint32_t kUnitAttackRows = 192;
constexpr uint32_t kUnitRowBytes = 64;
constexpr uint32_t kFirstUnitAttackMotion = 320;
constexpr uint16_t kPatternRowEnd = 0x1FF;
constexpr uint8_t kPatternVariantEnd = 0xFF;

// An inner pack of motions: entry j is the image under key j; keys not given are empty.
std::vector<uint8_t> BuildMotionPack(const std::map<uint32_t, std::vector<uint8_t>>& images);

struct UnitMotionFile {
  std::vector<uint8_t> abyRows = std::vector<uint8_t>(kUnitMotionRows * kUnitRowBytes, 0);
  std::vector<uint8_t> abyAttackRows = std::vector<uint8_t>(kUnitAttackRows * kUnitRowBytes, 0);
  std::map<uint32_t, std::vector<uint8_t>> own;  // motion j of the set
  bool bExtraPacks = false;                      // write entries 3 and 4 (N = 5), else N = 3
  std::map<uint32_t, std::vector<uint8_t>> extra[2];
};

// The fields of motion row i that loading reads: the first flag word, the motion number
// and the two extra-pack ids (offsets 0, 8, 20, 24); the rest stays as it is.
void SetUnitMotionRow(UnitMotionFile& file, uint32_t dwRow, uint32_t dwFlags, uint32_t dwMotion,
                      uint32_t dwExtra0 = 0, uint32_t dwExtra1 = 0);
// Both flag words (row bits 0-31 and 32-63) of motion row i, or of the attack row of
// attack motion m (320-511); the rest of the row stays as it is.
void SetUnitMotionRowFlags(UnitMotionFile& file, uint32_t dwRow, uint32_t dwFlags0, uint32_t dwFlags1);
void SetUnitAttackRowFlags(UnitMotionFile& file, uint32_t dwMotion, uint32_t dwFlags0, uint32_t dwFlags1);
std::vector<uint8_t> BuildUnitMotionFile(const UnitMotionFile& file);

// The pattern table. Row r lists up to C1 motion numbers and up to C2 variants (the
// source set of each); shorter rows end with 0x1FF / 0xFF. Each of the 65 sets names
// the variant it uses per row (0xFF none; missing sets use none). Ten groups of up to
// eight row numbers (shorter groups end with 0x1FF; missing groups are empty).
struct PatternTable {
  uint8_t byMotionColumns = 8;   // C1
  uint8_t byVariantColumns = 16;  // C2
  std::vector<std::vector<uint16_t>> aRowMotions;
  std::vector<std::vector<uint8_t>> aRowSources;
  std::map<uint32_t, std::vector<uint8_t>> setVariants;
  std::vector<std::vector<uint16_t>> aGroups;
};
std::vector<uint8_t> BuildPatternData(const PatternTable& table);

// The variants of group g in file order (rows in the group's order, each row's variants
// in column order): {row, variant} pairs.
std::vector<std::pair<uint32_t, uint32_t>> PatternGroupVariants(const PatternTable& table, uint32_t dwGroup);

}  // namespace tools

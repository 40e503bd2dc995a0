/*
 * Builds unit motion files and the pattern table as nested packs of fixed-size rows and motion
 * images. The setters patch single words of the rows in a UnitMotionFile, and BuildUnitMotionFile
 * then packs those rows with the motions. BuildPatternData fills the gaps of a PatternTable with
 * end marks, and PatternGroupVariants walks the same table to list what a group reaches.
 */
#include "tools/actor/motion_pack_writer.h"

#include <cstring>

#include "tools/byte_writer.h"
#include "tools/pack_writer.h"

namespace tools {

namespace {

// Integer division drops the remainder, so 17 to a multiple of 16 gives 32 / 16 * 16 = 32, and 16
// stays 16. dwTo must not be 0.
uint32_t RoundUp(uint32_t dw, uint32_t dwTo) { return (dw + dwTo - 1) / dwTo * dwTo; }

// Counts up to the first end mark, the end of the list or the column count, whichever comes first;
// r must be a valid index of aRowSources.
uint32_t RowVariants(const PatternTable& table, uint32_t r) {
  uint32_t n = 0;
  const std::vector<uint8_t>& a = table.aRowSources[r];
  while (n < a.size() && n < table.byVariantColumns && a[n] != kPatternVariantEnd) ++n;
  return n;
}

}  // namespace

std::vector<uint8_t> BuildMotionPack(const std::map<uint32_t, std::vector<uint8_t>>& images) {
  std::vector<std::vector<uint8_t>> aEntries;
  // The map is sorted, so its last key fixes the entry count: keys 0 and 3 give four entries, 1
  // and 2 empty. An empty map has no last key to read.
  if (!images.empty()) aEntries.resize(images.rbegin()->first + 1);
  for (const auto& [j, image] : images) aEntries[j] = image;
  return BuildPack(aEntries);
}

void SetUnitMotionRow(UnitMotionFile& file, uint32_t dwRow, uint32_t dwFlags, uint32_t dwMotion, uint32_t dwExtra0,
                      uint32_t dwExtra1) {
  ByteWriter w(&file.abyRows);
  const size_t nAt = size_t{dwRow} * kUnitRowBytes;
  w.PutU32At(nAt + 0, dwFlags);
  w.PutU32At(nAt + 8, dwMotion);
  w.PutU32At(nAt + 20, dwExtra0);
  w.PutU32At(nAt + 24, dwExtra1);
}

void SetUnitMotionRowFlags(UnitMotionFile& file, uint32_t dwRow, uint32_t dwFlags0, uint32_t dwFlags1) {
  ByteWriter w(&file.abyRows);
  const size_t nAt = size_t{dwRow} * kUnitRowBytes;
  w.PutU32At(nAt + 0, dwFlags0);
  w.PutU32At(nAt + 4, dwFlags1);
}

void SetUnitAttackRowFlags(UnitMotionFile& file, uint32_t dwMotion, uint32_t dwFlags0, uint32_t dwFlags1) {
  ByteWriter w(&file.abyAttackRows);
  // Attack rows count from motion 320, so motion 322 is row 2 at byte 128; a lower number would
  // wrap the unsigned subtraction.
  const size_t nAt = size_t{dwMotion - kFirstUnitAttackMotion} * kUnitRowBytes;
  w.PutU32At(nAt + 0, dwFlags0);
  w.PutU32At(nAt + 4, dwFlags1);
}

std::vector<uint8_t> BuildUnitMotionFile(const UnitMotionFile& file) {
  std::vector<std::vector<uint8_t>> aEntries = {file.abyRows, file.abyAttackRows, BuildMotionPack(file.own)};
  if (file.bExtraPacks) {
    // An extra pack without motions becomes a zero-length entry, so the second one keeps its place
    // as entry 4.
    for (const auto& extra : file.extra) aEntries.push_back(extra.empty() ? std::vector<uint8_t>{} : BuildMotionPack(extra));
  }
  return BuildPack(aEntries);
}

std::vector<uint8_t> BuildPatternData(const PatternTable& table) {
  const uint32_t R = static_cast<uint32_t>(table.aRowMotions.size());
  const uint32_t C1 = table.byMotionColumns;
  const uint32_t C2 = table.byVariantColumns;
  // These are the true counts, while the rows below are padded, so a reader must round up the same
  // way: with C1 = 10 a motion row takes 16 words and row 2 starts at byte 64.
  std::vector<uint8_t> head = {static_cast<uint8_t>(R), static_cast<uint8_t>(C1), static_cast<uint8_t>(C2)};

  std::vector<uint8_t> motions;
  ByteWriter wm(&motions);
  for (uint32_t r = 0; r < R; ++r) {
    const uint32_t dwRow = RoundUp(C1, 8);
    for (uint32_t c = 0; c < dwRow; ++c) {
      wm.WriteU16(c < table.aRowMotions[r].size() ? table.aRowMotions[r][c] : kPatternRowEnd);
    }
  }
  std::vector<uint8_t> sources;
  for (uint32_t r = 0; r < R; ++r) {
    const uint32_t dwRow = RoundUp(C2, 16);
    for (uint32_t v = 0; v < dwRow; ++v) {
      sources.push_back(r < table.aRowSources.size() && v < table.aRowSources[r].size() ? table.aRowSources[r][v]
                                                                                          : kPatternVariantEnd);
    }
  }
  std::vector<uint8_t> sets;
  for (uint32_t s = 0; s < 65; ++s) {
    const auto it = table.setVariants.find(s);
    for (uint32_t r = 0; r < RoundUp(R, 16); ++r) {
      sets.push_back(it != table.setVariants.end() && r < it->second.size() ? it->second[r] : kPatternVariantEnd);
    }
  }
  std::vector<uint8_t> groups;
  ByteWriter wg(&groups);
  for (uint32_t g = 0; g < 10; ++g) {
    for (uint32_t i = 0; i < 8; ++i) {
      wg.WriteU16(g < table.aGroups.size() && i < table.aGroups[g].size() ? table.aGroups[g][i] : kPatternRowEnd);
    }
  }
  return BuildPack({head, motions, sources, sets, groups});
}

std::vector<std::pair<uint32_t, uint32_t>> PatternGroupVariants(const PatternTable& table, uint32_t dwGroup) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  if (dwGroup >= table.aGroups.size()) return out;
  for (uint16_t wRow : table.aGroups[dwGroup]) {
    if (wRow == kPatternRowEnd) break;
    // A row without a source list is passed over; only the end mark closes the group early.
    if (wRow >= table.aRowSources.size()) continue;
    for (uint32_t v = 0; v < RowVariants(table, wRow); ++v) out.emplace_back(wRow, v);
  }
  return out;
}

}  // namespace tools

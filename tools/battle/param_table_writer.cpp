/*
 * Serialises parameter records into whole table files. Each table builder sends its rows through
 * TableRecords, which turns them into bytes and pads them to the table's fixed count, and then
 * lays them out back to back or behind a header of section offsets. The offset accessors work on a
 * built container and touch only the header word, so the section data stays where it is.
 */
#include "tools/battle/param_table_writer.h"

#include <stdexcept>

#include "battle/tables/param_tables.h"
#include "tools/byte_writer.h"

using tools::ByteWriter;

namespace {

template <typename T, size_t N>
std::vector<uint8_t> RecordBytes(const std::array<T, N>& record) {
  // Byte records are copied as they stand; word records need the little-endian conversion.
  if constexpr (sizeof(T) == 1) {
    return std::vector<uint8_t>(record.begin(), record.end());
  } else {
    return ParamWordsToBytes(std::span<const int32_t>(record.data(), N));
  }
}

// The rows as byte records, padded with zero rows up to dwCount.
template <typename Record>
std::vector<std::vector<uint8_t>> TableRecords(std::span<const Record> aRows, uint32_t dwCount) {
  if (aRows.size() > dwCount) throw std::invalid_argument("more rows than the table holds");
  std::vector<std::vector<uint8_t>> aRecords;
  for (const Record& row : aRows) aRecords.push_back(RecordBytes(row));
  // The zero record has the full record size, so row k stays at k times that size in a raw file.
  // The check above keeps this resize from dropping rows.
  aRecords.resize(dwCount, RecordBytes(Record{}));
  return aRecords;
}

}  // namespace

std::vector<uint8_t> ParamWordsToBytes(std::span<const int32_t> anWords) {
  std::vector<uint8_t> abyBytes;
  ByteWriter w(&abyBytes);
  for (int32_t nWord : anWords) w.WriteI32(nWord);
  return abyBytes;
}

std::vector<uint8_t> BuildRawArrayFile(std::span<const std::vector<uint8_t>> aRecords) {
  std::vector<uint8_t> abyFile;
  for (const auto& record : aRecords) abyFile.insert(abyFile.end(), record.begin(), record.end());
  return abyFile;
}

std::vector<uint8_t> BuildSectionContainerFile(std::span<const std::vector<uint8_t>> aSections) {
  // Two sections of 5 and 3 bytes give a 16-byte header, offsets 16 and 21, and 24 bytes in all.
  std::vector<uint8_t> abyFile(aSections.size() * 8, 0);
  for (size_t i = 0; i < aSections.size(); ++i) {
    // The offset is the size before the section is appended, so this must come first. An empty
    // section gets the offset of whatever follows it.
    SetSectionOffset(abyFile, static_cast<uint32_t>(i), static_cast<uint32_t>(abyFile.size()));
    abyFile.insert(abyFile.end(), aSections[i].begin(), aSections[i].end());
  }
  return abyFile;
}

void SetSectionOffset(std::vector<uint8_t>& abyFile, uint32_t dwIndex, uint32_t dwOffset) {
  // Computed in 64 bits: in 32 bits an index of 0x20000000 would wrap to byte 4 and pass the
  // check.
  const uint64_t qwWord = static_cast<uint64_t>(dwIndex) * 8 + 4;
  if (qwWord + 4 > abyFile.size()) throw std::out_of_range("no offset word for this section");
  tools::ByteWriter(&abyFile).PutU32At(qwWord, dwOffset);
}

uint32_t GetSectionOffset(std::span<const uint8_t> abyFile, uint32_t dwIndex) {
  const uint64_t qwWord = static_cast<uint64_t>(dwIndex) * 8 + 4;
  if (qwWord + 4 > abyFile.size()) throw std::out_of_range("no offset word for this section");
  const uint8_t* p = &abyFile[qwWord];
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

std::vector<uint8_t> BuildUnitTypeFile(std::span<const UnitTypeFileRecord> aRows) {
  return BuildRawArrayFile(TableRecords(aRows, kUnitTypeCount));
}

std::vector<uint8_t> BuildSkillFile(std::span<const SkillFileRecord> aRows) {
  return BuildSectionContainerFile(TableRecords(aRows, kSkillDataCount));
}

std::vector<uint8_t> BuildAFormFile(std::span<const AFormFileRecord> aRows) {
  return BuildSectionContainerFile(TableRecords(aRows, kAFormCount));
}

std::vector<uint8_t> BuildJobFile(std::span<const JobFileRecord> aRows) {
  return BuildSectionContainerFile(TableRecords(aRows, kJobCount));
}

std::vector<uint8_t> BuildTmpArmyFile(std::span<const TroopDefinitionFileRecord> aRows) {
  return BuildRawArrayFile(TableRecords(aRows, kTmpArmyCount));
}

std::vector<uint8_t> BuildBaseSpaceFile(std::span<const BaseSpaceFileRecord> aRows) {
  return BuildRawArrayFile(TableRecords(aRows, kBaseSpaceCount));
}

TroopDefinitionFileRecord MakeTroopDefinition(int32_t nSide, int32_t nX, int32_t nZ, int32_t nHeadingSteps,
                                              std::initializer_list<int32_t> anMembers) {
  if (anMembers.size() > 10) throw std::invalid_argument("a troop has at most ten members");
  TroopDefinitionFileRecord record{};
  record[kTroopDefSide] = nSide;
  record[kTroopDefX] = nX;
  record[kTroopDefZ] = nZ;
  record[kTroopDefHeading] = nHeadingSteps;
  size_t m = 0;
  // Members fill every second word: the first three go to words 12, 14 and 16, and the second word
  // of each pair stays 0.
  for (int32_t nType : anMembers) record[kTroopDefMembers + 2 * m++] = nType;
  // A full list takes no end mark; word 12 + 20 would lie past the 32-word record.
  if (m < 10) record[kTroopDefMembers + 2 * m] = -1;
  return record;
}

TroopDefinitionFileRecord MakeUnusedTroopDefinition() {
  TroopDefinitionFileRecord record{};
  record[kTroopDefSide] = -1;
  record[kTroopDefMembers] = -1;
  return record;
}

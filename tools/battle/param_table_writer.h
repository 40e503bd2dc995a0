// Writer of the parameter-table files: raw arrays of records and section containers
// (a header of 32-bit words whose word 2i + 1 holds the byte offset of section i),
// and the six table files built from their records in file form. Tests that need a
// damaged file cut the built bytes or move a section's offset word.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

// Records as the files store them.
using UnitTypeFileRecord = std::array<int32_t, 18>;
using SkillFileRecord = std::array<uint8_t, 49>;
using AFormFileRecord = std::array<int32_t, 20>;
using JobFileRecord = std::array<int32_t, 98>;
using TroopDefinitionFileRecord = std::array<int32_t, 32>;  // 128 bytes
using BaseSpaceFileRecord = std::array<int32_t, 6>;

// Words of a troop definition record (temporary armies and scenario troops).
enum E_TROOP_DEFINITION_WORD : uint32_t {
  kTroopDefNameIndex = 0,
  kTroopDefSide = 1,  // -1: unused
  kTroopDefValueA = 2,
  kTroopDefLevel = 3,
  kTroopDefValueB = 4,
  kTroopDefValueC = 5,
  kTroopDefKeepPlayerStart = 6,
  kTroopDefWord28 = 7,
  kTroopDefWord32 = 8,
  kTroopDefX = 9,         // hundreds of units
  kTroopDefZ = 10,        // hundreds of units
  kTroopDefHeading = 11,  // steps of 45 degrees
  kTroopDefMembers = 12,  // ten pairs: unit type (-1 ends the list), second word
};

// A used troop definition: side, position in hundreds of units, heading in steps of
// 45 degrees and the members' unit types (the first leads; a list shorter than ten
// ends with -1). Every other word is 0. More than ten members throw
// std::invalid_argument.
TroopDefinitionFileRecord MakeTroopDefinition(int32_t nSide, int32_t nX, int32_t nZ, int32_t nHeadingSteps,
                                              std::initializer_list<int32_t> anMembers);
// An unused troop definition: side -1 and no members.
TroopDefinitionFileRecord MakeUnusedTroopDefinition();

// The little-endian bytes of 32-bit words.
std::vector<uint8_t> ParamWordsToBytes(std::span<const int32_t> anWords);

// Records back to back from the first byte.
std::vector<uint8_t> BuildRawArrayFile(std::span<const std::vector<uint8_t>> aRecords);
// A header of 2 × count words (even words 0), then the sections in order.
std::vector<uint8_t> BuildSectionContainerFile(std::span<const std::vector<uint8_t>> aSections);
// Rewrites the offset word of section dwIndex of a built container. Throws
// std::out_of_range when the header has no such word.
void SetSectionOffset(std::vector<uint8_t>& abyFile, uint32_t dwIndex, uint32_t dwOffset);
// The offset word of section dwIndex of a built container; throws std::out_of_range
// when the header has no such word.
uint32_t GetSectionOffset(std::span<const uint8_t> abyFile, uint32_t dwIndex);

// Whole table files. Rows that are not given are written as zeros; more rows than the
// table holds throw std::invalid_argument.
std::vector<uint8_t> BuildUnitTypeFile(std::span<const UnitTypeFileRecord> aRows);        // raw, 467 rows
std::vector<uint8_t> BuildSkillFile(std::span<const SkillFileRecord> aRows);              // container, 41
std::vector<uint8_t> BuildAFormFile(std::span<const AFormFileRecord> aRows);              // container, 3
std::vector<uint8_t> BuildJobFile(std::span<const JobFileRecord> aRows);                  // container, 29
std::vector<uint8_t> BuildTmpArmyFile(std::span<const TroopDefinitionFileRecord> aRows);  // raw, 16
std::vector<uint8_t> BuildBaseSpaceFile(std::span<const BaseSpaceFileRecord> aRows);      // raw, 6

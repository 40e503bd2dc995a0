// The two files a battle is made from, both section containers of the game-data
// archive: the area file of the stage (the area nodes with their links, the area
// grid, the bases' places and the base-slot nodes) and the scenario file (sides,
// troop definitions, base and side-plan names, the event script, the two message
// lists and the mission). The scenario file stays loaded in the battle-state block
// for the whole battle, since its texts and event script are read where they stand;
// the area file is released once read.
//
// Every section is checked before anything is written: a fixed-size section must
// hold its bytes, names and texts must end inside the file, a table's count must fit
// its section. A damaged file makes the load fail with a diagnostic naming the file
// and the section, and the block keeps its reset state.
#pragma once

#include <cstddef>
#include <cstdint>

class CBattleState;

// Archive identifiers: area file 178 + stage ("area/area00.bin" to "area22.bin"),
// scenario file 201 + scenario ("scenario/00sn_r.bin" to "49sn_r.bin").
inline constexpr uint32_t kAreaFileId = 178;
inline constexpr uint32_t kScenarioFileId = 201;
inline constexpr int32_t kBattleStageCount = 23;
inline constexpr int32_t kBattleScenarioCount = 50;

// Sections of the area file (header word 2i + 1 for section i).
enum E_AREA_SECTION : uint32_t {
  kAreaSectionNodes = 0,      // 128 records of 7 bytes
  kAreaSectionLinks = 1,      // 128 records of 8 links of 3 bytes
  kAreaSectionGrid = 2,       // 9,216 records of 5 bytes, record z * 96 + x
  kAreaSectionBases = 3,      // 20 records of 3 bytes
  kAreaSectionBaseSlots = 4,  // 20 bytes
  kAreaSectionCount = 5,
};
inline constexpr size_t kAreaNodeRecordSize = 7;
inline constexpr size_t kAreaLinkRecordSize = 24;
inline constexpr size_t kAreaGridRecordSize = 5;
inline constexpr size_t kAreaBaseRecordSize = 3;
inline constexpr uint32_t kAreaFileBaseSlots = 20;

// Sections of the scenario file.
enum E_SCENARIO_SECTION : uint32_t {
  kScenarioSectionSides = 0,         // three side records of 36 bytes
  kScenarioSectionTroops = 1,        // 36 troop definitions of 128 bytes
  kScenarioSectionWords = 2,         // 25 words
  kScenarioSectionBaseNames = 3,     // 20 zero-terminated strings
  kScenarioSectionPlanNames = 4,     // 3 zero-terminated strings
  kScenarioSectionEvents = 5,        // the event script
  kScenarioSectionMessages1 = 6,     // first message list: texts
  kScenarioSectionMessageLog1 = 7,   // its log flags
  kScenarioSectionMessages2 = 8,     // second message list: texts
  kScenarioSectionMessageLog2 = 9,   // its log flags
  kScenarioSectionMission = 10,      // the mission's own container
  kScenarioSectionCount = 11,
};

// Loads the scenario file (kept in the block) and the area file of a stage (0 to 22)
// and scenario (0 to 49), and reads both into the block. False, with a diagnostic,
// when a number is out of range, a file does not load or is damaged; the block then
// holds no scenario file and its records are as they were.
bool LoadBattleFiles(CBattleState& state, int32_t nStage, int32_t nScenario);

// The reading step of LoadBattleFiles on files in memory. The scenario bytes must be
// the block's own scenario file (m_ScenarioFile with m_dwScenarioFileSize), since the
// message lists and texts are kept as places in it. False, with a diagnostic and
// nothing written, when either file is damaged.
bool ReadBattleFiles(CBattleState& state, const uint8_t* pArea, size_t nAreaSize);

// The battle AI's two data files, read whole from the archive at the battle load:
//
//  - "algo/algdata.bin" (file 251), shared by all stages: the officer AI kind table and
//    the two level tables, which land back to back in the world's AI parameter table;
//  - "algo/algNN.bin" (file 252 + stage, stages 0 to 22): the two navigation planes,
//    the census nodes and the region entries of the stage.
//
// Both begin with a header of eight little-endian u32; words 1, 3, 5 and 7 (bytes 4,
// 12, 20, 28) hold the byte offsets of the sections, the even words are not read. A
// file shorter than its header, or a section that does not lie inside the file, counts
// as a missing file: the load says which file and section, and writes nothing of it.
#pragma once

#include <cstdint>

class CBattleWorld;

inline constexpr uint32_t kAiParamFileId = 251;  // "algo/algdata.bin"
inline constexpr uint32_t kStageAiFileId = 252;  // + stage: "algo/alg00.bin" .. "algo/alg22.bin"
inline constexpr int32_t kStageAiLastStage = 22;

inline constexpr uint32_t kAiDataHeaderBytes = 32;
// Byte offsets of the header words that hold section offsets.
inline constexpr uint32_t kAiDataSectionWord[4] = {4, 12, 20, 28};

// Sections of the parameter file, in header order.
inline constexpr uint32_t kAiKindTableBytes = 704;    // 44 kinds x 16 bytes
inline constexpr uint32_t kAiLevelTableBytes = 5632;  // 176 rows x 32 bytes, per set

// Sections of the stage file, in header order (the two planes, then these).
inline constexpr uint32_t kStageAiCensusBytes = 100;
inline constexpr uint32_t kStageAiRegionBytes = 256;

// Region entries are clamped as they are copied: rectangles to area cells 0-95, points
// to 0-959 hundreds of units (a world position of at most 95,900).
inline constexpr uint8_t kRegionCellMax = 95;
inline constexpr uint16_t kRegionPointMax = 959;

// Reads both files for the game flow's stage. True when both were read. A missing
// parameter file changes nothing; a missing stage file (or a stage above 22) leaves
// the parameter table loaded and the rest of the world as it was.
bool LoadAiData(CBattleWorld& world);
bool LoadAiData(CBattleWorld& world, int32_t iStage);

// The resume variant: the same files, but what the snapshot restored stays (the census,
// the hash's tracked units and side masks).
bool ReloadAiData(CBattleWorld& world);
bool ReloadAiData(CBattleWorld& world, int32_t iStage);

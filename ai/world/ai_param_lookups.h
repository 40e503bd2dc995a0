// Lookups into the AI parameter table: the row pair that brackets an officer's level
// within its AI kind, interpolated by the level, one column, nine weights or the
// percentage split of two columns. An AI kind without rows in the table (44 and up)
// reads 0 from every column.
#pragma once

#include <cstdint>
#include <span>

#include "ai/world/world_tables.h"

// AI kinds per parameter set, level bands per kind.
inline constexpr uint32_t kAiParamKindCount = 44;
inline constexpr uint32_t kAiParamBandCount = 4;

using AiParamTable = std::span<const S_AI_PARAM_ROW>;

// a at the band's first level, moving toward b by a fifth per level, truncated.
uint32_t LerpAiParamByLevel(uint32_t dwLevel, uint32_t dwA, uint32_t dwB);
// Column c of (set, kind) between the level's band and the next band.
uint32_t GetAiParamColumn(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t dwColumn);

// Columns 0-8 and 9-17: the two groups of action weights.
void GetAiActionWeightsA(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t pWeights[9]);
void GetAiActionWeightsB(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t pWeights[9]);

uint32_t GetAiParamByte3(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte6(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte7(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte12(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte18(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte19(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte20(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte21(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte22(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte23(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte24(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte25(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte26(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte27(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);
uint32_t GetAiParamByte28(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB);

// The share of the first column in the two columns' sum, in percent (at most 100), and
// the rest; 0 and 0 when both columns are 0.
void GetAiParamSplit(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t dwColumn1,
                     uint32_t dwColumn2, uint32_t* pFirst, uint32_t* pSecond);
void GetAiParamSplit1And2(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t* pFirst,
                          uint32_t* pSecond);
void GetAiParamSplit4And5(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t* pFirst,
                          uint32_t* pSecond);
void GetAiParamSplit6And7(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t* pFirst,
                          uint32_t* pSecond);
void GetAiParamSplit10And11(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t* pFirst,
                            uint32_t* pSecond);
void GetAiParamSplit13And14(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t* pFirst,
                            uint32_t* pSecond);
void GetAiParamSplit15And16(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t* pFirst,
                            uint32_t* pSecond);
void GetAiParamSplit19And20(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t* pFirst,
                            uint32_t* pSecond);

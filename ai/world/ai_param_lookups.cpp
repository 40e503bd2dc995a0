/*
 * Reads tuning values from a table of byte columns and blends them by level. A read picks the
 * level's band and the one after it, fetches the same column from both rows and mixes the two by
 * the level's place within five. The weight lists, single-column getters and percentage splits all
 * go through GetAiParamColumn, so they share its blending and its 0 for a missing cell.
 */
#include "ai/world/ai_param_lookups.h"

#include <algorithm>

#include "ai/officer/officer_grid.h"

namespace {

constexpr uint32_t kAiParamColumnCount = 29;
constexpr uint32_t kAiParamLevelsPerBand = 5;

// The byte of (set, kind, band) at column c; 0 for a kind or column the table lacks.
uint32_t ReadAiParamCell(AiParamTable table, uint32_t dwKind, uint32_t dwBand, bool bSetB, uint32_t dwColumn) {
  if (dwKind >= kAiParamKindCount || dwColumn >= kAiParamColumnCount) return 0;
  // Each set is a block of rows, grouped by kind with the bands in order inside a kind.
  const size_t row = (bSetB ? kAiParamSetBRow : kAiParamSetARow) + dwKind * kAiParamBandCount + dwBand;
  // A table that is empty or too short gives 0 instead of a read past its end.
  if (row >= table.size()) return 0;
  return table[row].m_byColumn[dwColumn];
}

}  // namespace

uint32_t LerpAiParamByLevel(uint32_t dwLevel, uint32_t dwA, uint32_t dwB) {
  // The weight is kept in single precision, and so is the blend, so that the values
  // land where the tuning expects them (level 4 of 5 and 0 gives 0, not 1).
  const float t = static_cast<float>(dwLevel % kAiParamLevelsPerBand) / 5.0f;
  const double dOneLess = 1.0 - static_cast<double>(t);
  const float v = static_cast<float>(static_cast<double>(dwA) * dOneLess + static_cast<double>(dwB) * t);
  return v <= 0.0f ? 0u : static_cast<uint32_t>(v);
}

uint32_t GetAiParamColumn(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t dwColumn) {
  const uint32_t band = GetAiLevelBand(dwLevel);
  // The top band has no successor and is blended with itself, which gives its own value at each
  // level.
  const uint32_t next = std::min(band + 1, kAiParamBandCount - 1);
  return LerpAiParamByLevel(dwLevel, ReadAiParamCell(table, dwKind, band, bSetB, dwColumn),
                            ReadAiParamCell(table, dwKind, next, bSetB, dwColumn));
}

void GetAiActionWeightsA(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t pWeights[9]) {
  for (uint32_t c = 0; c < 9; ++c) pWeights[c] = GetAiParamColumn(table, dwKind, dwLevel, bSetB, c);
}

void GetAiActionWeightsB(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t pWeights[9]) {
  // The second list starts where the first ends, at columns 9 to 17.
  for (uint32_t c = 0; c < 9; ++c) pWeights[c] = GetAiParamColumn(table, dwKind, dwLevel, bSetB, 9 + c);
}

// The number in the name is the column read; one of 29 or more would compile but return 0.
#define TV_AI_PARAM_BYTE(n)                                                                     \
  uint32_t GetAiParamByte##n(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB) { \
    return GetAiParamColumn(table, dwKind, dwLevel, bSetB, n);                                  \
  }
TV_AI_PARAM_BYTE(3)
TV_AI_PARAM_BYTE(6)
TV_AI_PARAM_BYTE(7)
TV_AI_PARAM_BYTE(12)
TV_AI_PARAM_BYTE(18)
TV_AI_PARAM_BYTE(19)
TV_AI_PARAM_BYTE(20)
TV_AI_PARAM_BYTE(21)
TV_AI_PARAM_BYTE(22)
TV_AI_PARAM_BYTE(23)
TV_AI_PARAM_BYTE(24)
TV_AI_PARAM_BYTE(25)
TV_AI_PARAM_BYTE(26)
TV_AI_PARAM_BYTE(27)
TV_AI_PARAM_BYTE(28)
#undef TV_AI_PARAM_BYTE

void GetAiParamSplit(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB, uint32_t dwColumn1,
                     uint32_t dwColumn2, uint32_t* pFirst, uint32_t* pSecond) {
  const uint32_t x = GetAiParamColumn(table, dwKind, dwLevel, bSetB, dwColumn1);
  const uint32_t y = GetAiParamColumn(table, dwKind, dwLevel, bSetB, dwColumn2);
  // Guards the division; the pair is then 0 and 0 and does not add up to 100.
  if (x + y == 0) {
    *pFirst = 0;
    *pSecond = 0;
    return;
  }
  // Values 30 and 10 give 75 and 25. The share is rounded down and the second takes the rest, so 1
  // and 2 give 33 and 67.
  const uint32_t p = std::min(x * 100 / (x + y), 100u);
  *pFirst = p;
  *pSecond = 100 - p;
}

// The order of the two columns matters: the first gets the rounded-down share.
#define TV_AI_PARAM_SPLIT(a, b)                                                                              \
  void GetAiParamSplit##a##And##b(AiParamTable table, uint32_t dwKind, uint32_t dwLevel, bool bSetB,         \
                                  uint32_t* pFirst, uint32_t* pSecond) {                                     \
    GetAiParamSplit(table, dwKind, dwLevel, bSetB, a, b, pFirst, pSecond);                                   \
  }
TV_AI_PARAM_SPLIT(1, 2)
TV_AI_PARAM_SPLIT(4, 5)
TV_AI_PARAM_SPLIT(6, 7)
TV_AI_PARAM_SPLIT(10, 11)
TV_AI_PARAM_SPLIT(13, 14)
TV_AI_PARAM_SPLIT(15, 16)
TV_AI_PARAM_SPLIT(19, 20)
#undef TV_AI_PARAM_SPLIT

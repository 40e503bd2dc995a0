/*
 * Turns an AI level into a parameter table column.
 */
#include "ai/officer/officer_grid.h"

uint32_t GetAiLevelBand(uint32_t dwLevel) {
  const uint32_t dwBand = dwLevel / 5;
  // Level 14 gives 14 / 5 = 2; level 31 gives 6, capped to 3.
  return dwBand < kAiLevelBandCount - 1 ? dwBand : kAiLevelBandCount - 1;
}

/*
 * Turns one stored troop record into a battle template: all 32 words are read first, then x, z and
 * heading are scaled and clamped while the other words are copied as they stand.
 */
#include "battle/tables/troop_template.h"

#include <algorithm>
#include <iterator>

#include "battle/tables/section_container.h"

namespace {

// v × factor kept within [lo, hi], in 64 bits so no stored value can overflow.
int32_t ScaleClamped(int32_t nValue, int32_t nFactor, int32_t nLow, int32_t nHigh) {
  const int64_t qwScaled = static_cast<int64_t>(nValue) * nFactor;
  return static_cast<int32_t>(std::clamp<int64_t>(qwScaled, nLow, nHigh));
}

}  // namespace

void ReadTroopDefinition(const uint8_t* pRecord, S_TROOP_TEMPLATE* pOut) {
  int32_t anWord[kTroopDefinitionSize / 4];
  for (size_t i = 0; i < std::size(anWord); ++i) anWord[i] = ReadContainerInt(pRecord + i * 4);

  pOut->m_nNameIndex = anWord[0];
  pOut->m_nSide = anWord[1];
  pOut->m_nValueA = anWord[2];
  pOut->m_nLevel = anWord[3];
  pOut->m_nValueB = anWord[4];
  pOut->m_nValueC = anWord[5];
  pOut->m_nKeepPlayerStart = anWord[6];
  pOut->m_nWord28 = anWord[7];
  pOut->m_nWord32 = anWord[8];
  // A stored 250 becomes 25,000 units; 960 would give 96,000 and is cut to 95,999.
  pOut->m_nX = ScaleClamped(anWord[9], 100, 0, 95999);
  pOut->m_nZ = ScaleClamped(anWord[10], 100, 0, 95999);
  int32_t nHeading = ScaleClamped(anWord[11], 45, 0, 360);
  // A stored 6 gives 270 and becomes -90, 4 stays at 180, and 8 gives 360 and ends at 0.
  if (nHeading > 180) nHeading -= 360;
  pOut->m_nHeading = nHeading;
  for (size_t m = 0; m < 10; ++m) {
    pOut->m_Member[m].m_nUnitType = anWord[12 + m * 2];
    pOut->m_Member[m].m_nValue = anWord[13 + m * 2];
  }
  pOut->m_nState = 2;
}

#include "ai/officer/officer_grid.h"

#include <gtest/gtest.h>

namespace {

TEST(OfficerGrid, LevelBandsOfFiveLevelsEndingInTheLastBand) {
  struct Case {
    uint32_t m_dwFirst, m_dwLast;
    uint32_t m_dwBand;
  };
  const Case aCases[] = {
      {0, 4, 0}, {5, 9, 1}, {10, 14, 2}, {15, 31, 3}, {32, 255, 3}, {0xfffffffbu, 0xffffffffu, 3},
  };
  for (const Case& c : aCases) {
    for (uint32_t dwLevel = c.m_dwFirst;; ++dwLevel) {
      EXPECT_EQ(GetAiLevelBand(dwLevel), c.m_dwBand) << dwLevel;
      if (dwLevel == c.m_dwLast) break;
    }
  }
}

}  // namespace

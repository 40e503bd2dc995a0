// The count-up of the battle result screen's horse growth page: the two gains the
// ridden horse earned (mounted KOs, then the score) are counted into its experience a
// few points a frame; a level reached gives the horse the form the battle's end drew for
// that level. Kept apart from the page's panels so that the rule runs and is checked
// without a screen.
#pragma once

#include <cstdint>

#include "app/save/battle_result.h"
#include "app/save/horse_record.h"

constexpr int32_t kHorseGrowthMaxExperience = 5000;
constexpr uint32_t kHorseGrowthMaxGain = 1000;
constexpr uint32_t kHorseGrowthMaxTotal = 2000;

struct S_HORSE_GROWTH_STEP {
  bool bTick = false;
  bool bLevelUp = false;
  bool bReached = false;
};

struct S_HORSE_GROWTH_COUNT {
  uint32_t m_dwCountedA = 0;
  uint32_t m_dwCountedB = 0;
  uint32_t m_dwTotal = 0;

  // One frame of the count into *pHorse: gain A first, then gain B, four points a frame
  // with the tick on frames 1, 4, 7, ...; bFast counts both remainders at once. The
  // experience stops at 5,000.
  S_HORSE_GROWTH_STEP Step(const S_HORSE_GROWTH& growth, uint32_t dwFrame, bool bFast, S_HORSE_RECORD* pHorse);
};

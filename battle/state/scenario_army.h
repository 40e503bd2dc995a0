// The scenario's army set-up, read from the scenario file before any troop exists:
// three side records, the 36 troop templates the battle's troops are made from, 25
// words for the bases and sides, and the key troop of each side.
#pragma once

#include <cstdint>

#include "battle/state/battle_limits.h"
#include "battle/state/troop_template.h"

// A side record of the scenario file: nine 32-bit words.
struct S_SCENARIO_SIDE {
  static constexpr uint32_t kWordDefaultLevel = 5;  // the side's default soldier level 0 to 3
  int32_t m_nWord[9];
};
static_assert(sizeof(S_SCENARIO_SIDE) == 36);

class CScenarioArmy {
 public:
  static constexpr uint32_t kTemplateCount = 36;
  static constexpr uint32_t kWordCount = 25;
  static constexpr int32_t kNoKeyTroop = 80;

  // Everything zero; no key troops.
  CScenarioArmy() { Reset(); }
  void Reset();

  S_SCENARIO_SIDE m_Side[kSideCount];
  S_TROOP_TEMPLATE m_Troop[kTemplateCount];
  int32_t m_nWord[kWordCount];  // words 2 to 21 per base, 22 to 24 per side
  int32_t m_nKeyTroop[kSideCount];
};

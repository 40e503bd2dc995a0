/*
 * Zero-fills the set-up; key troops get 80 instead, because 0 does not mean none.
 */
#include "battle/state/scenario_army.h"

#include <cstring>

void CScenarioArmy::Reset() {
  std::memset(m_Side, 0, sizeof(m_Side));
  std::memset(m_Troop, 0, sizeof(m_Troop));
  std::memset(m_nWord, 0, sizeof(m_nWord));
  for (int32_t& nKey : m_nKeyTroop) nKey = kNoKeyTroop;
}

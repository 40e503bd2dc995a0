/*
 * Places won horses in a working copy of the stalls, which Start fills and the caller copies back
 * at the end. Choose saves the whole set of stalls before it changes one, so Undo is a plain copy
 * back.
 */
#include "screens/result/result_horses.h"

#include <algorithm>
#include <iterator>

bool IsEmptyHorse(const S_HORSE_RECORD& horse) {
  return horse.m_iBreed < 0 || horse.m_iBreed >= kHorseBreedCount;
}

uint32_t CountHorseRewards(const S_BATTLE_RESULT& result) {
  uint32_t n = 0;
  while (n < kHorseRewardCount && !IsEmptyHorse(result.m_aHorse[n])) ++n;
  return n;
}

uint32_t FindFreeHorseSlot(const S_HORSE_RECORD (&aHorses)[kHorseRecordCount]) {
  for (uint32_t i = 0; i < kHorseRecordCount; ++i) {
    if (IsEmptyHorse(aHorses[i])) return i;
  }
  return kHorseRecordCount;
}

void S_HORSE_CHOICES::Start(const S_HORSE_RECORD (&aHorses)[kHorseRecordCount]) {
  std::copy(std::begin(aHorses), std::end(aHorses), std::begin(m_aHorse));
  m_dwChoices = 0;
}

// Saves no history, so Undo does not take this step back.
bool S_HORSE_CHOICES::TakeIntoFreeSlot(const S_HORSE_RECORD& reward) {
  const uint32_t dwFree = FindFreeHorseSlot(m_aHorse);
  if (dwFree >= kHorseRecordCount) return false;
  m_aHorse[dwFree] = reward;
  return true;
}

bool S_HORSE_CHOICES::Choose(const S_HORSE_RECORD& reward, uint32_t dwRow) {
  if (dwRow > kHorseRecordCount || m_dwChoices >= kHorseRewardCount) return false;
  std::copy(std::begin(m_aHorse), std::end(m_aHorse), std::begin(m_aaHistory[m_dwChoices]));
  // Row 0 changes no stall but still counts as a choice, so it can be undone like the others.
  if (dwRow > 0) m_aHorse[dwRow - 1] = reward;
  ++m_dwChoices;
  return true;
}

bool S_HORSE_CHOICES::Undo() {
  if (m_dwChoices == 0) return false;
  --m_dwChoices;
  std::copy(std::begin(m_aaHistory[m_dwChoices]), std::end(m_aaHistory[m_dwChoices]), std::begin(m_aHorse));
  return true;
}

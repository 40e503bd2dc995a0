// The horse rewards as the battle result screen offers them, once for both players: a
// won horse goes into the first free stall, and with all eight stalls held the player
// releases one (or the won horse); choices can be taken back one at a time.
#pragma once

#include <cstdint>

#include "app/save/battle_result.h"
#include "app/save/horse_record.h"

// True for a stall without a horse (kind outside 0 to 5).
bool IsEmptyHorse(const S_HORSE_RECORD& horse);
// The rewards before the first empty entry (at most four).
uint32_t CountHorseRewards(const S_BATTLE_RESULT& result);
// The first empty stall; 8 when every stall holds a horse.
uint32_t FindFreeHorseSlot(const S_HORSE_RECORD (&aHorses)[kHorseRecordCount]);

struct S_HORSE_CHOICES {
  S_HORSE_RECORD m_aHorse[kHorseRecordCount];
  S_HORSE_RECORD m_aaHistory[kHorseRewardCount][kHorseRecordCount];
  uint32_t m_dwChoices = 0;

  void Start(const S_HORSE_RECORD (&aHorses)[kHorseRecordCount]);
  // Takes the reward into the first free stall; false when all eight are held.
  bool TakeIntoFreeSlot(const S_HORSE_RECORD& reward);
  // Row 0 releases the reward, row r (1 to 8) releases stall r - 1 for it (a ridden
  // horse included: the rider's index then names the new horse). Rows past 8 are
  // refused.
  bool Choose(const S_HORSE_RECORD& reward, uint32_t dwRow);
  // The stalls as they were before the last choice; false without one.
  bool Undo();
};

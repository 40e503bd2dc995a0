// The weapon rewards of one player as the battle result screen offers them, and where a
// won weapon goes while the character still has a free slot.
#pragma once

#include <cstdint>

#include "app/save/battle_result.h"
#include "app/save/chara_record.h"

// Player dwPlayer's rewards (seven per player, player 0's first) into *ppFirst; returns
// how many come before the first empty entry (weapon id 174 or more). A player other
// than 0 and 1 has none.
uint32_t GetPlayerWeaponRewards(const S_BATTLE_RESULT& result, uint32_t dwPlayer, const S_WEAPON_REWARD** ppFirst);

// The first slot without a weapon (id 174 or more); 8 when every slot holds one.
uint32_t FindFreeWeaponSlot(const S_WEAPON_SLOT (&aSlots)[kCharaWeaponSlotCount]);

// The weapon page's working slots with the history of the choices made once all eight
// slots are held, so that choices can be taken back one at a time.
struct S_WEAPON_CHOICES {
  S_WEAPON_SLOT m_aSlot[kCharaWeaponSlotCount];
  S_WEAPON_SLOT m_aaHistory[kWeaponRewardsPerPlayer][kCharaWeaponSlotCount];
  uint32_t m_dwChoices = 0;

  // Starts from the character's slots, no choice made.
  void Start(const S_WEAPON_SLOT (&aSlots)[kCharaWeaponSlotCount]);
  // Takes the reward into the first free slot; false when every slot holds a weapon.
  bool TakeIntoFreeSlot(const S_WEAPON_REWARD& reward);
  // A choice with every slot held: dwRow 0 gives up the reward, row r (1 to 8) gives up
  // slot r - 1 for it. Rows past 8 are refused (false); the slots are kept for undo.
  bool Choose(const S_WEAPON_REWARD& reward, uint32_t dwRow);
  // Takes the last choice back: the slots as they were before it. False without one.
  bool Undo();
};

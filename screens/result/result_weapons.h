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

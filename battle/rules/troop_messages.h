// Two small battle rules: the repeat guard of the troops' announcements, which keeps
// the AI from posting the same announcement over and over, and the KO bonuses of the
// KO-counted challenge scenario (48), where broken stage objects and certain enemy
// officers add to player 1's KO count.
#pragma once

#include <cstdint>

// The scenario whose score is player 1's KO count, raised by these bonuses.
inline constexpr int32_t kKoBonusScenario = 48;

// Offers the troop's announcement to the battle message queue unless it repeats the
// battle's last announcement too soon (within 10 seconds for a troop led by a
// playable character, unit type below 41, else 60). When the queue takes it, the
// battle's and the troop's last message and its time (battle seconds) are stamped;
// a refusal of either kind stamps nothing. False without a block or for a troop of
// 80 or more.
bool TryPostTroopMessage(uint32_t dwTroop, uint32_t dwMessage);

// A placed stage object was broken: in scenario 48, player 1's KO count + 1.
void AddStageObjectKo();
// A defeated officer's bonus in scenario 48: when the officer is not of player 1's
// side and leads its unit, player 1's KO count + 20, 5, 10 or 15 for word 13 of its
// unit type 12, 13, 14 or 16; nothing for any other value.
void AddOfficerKoBonus(uint32_t dwOfficer);

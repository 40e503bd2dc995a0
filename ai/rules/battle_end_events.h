// The end-of-battle requests the AI hands to the event script as runtime events: a
// player's own officer has fallen, or the battle's time is up.
#pragma once

#include <cstdint>

inline constexpr uint32_t kBattleEndIdPlayerDefeat = 6000;
inline constexpr uint32_t kBattleEndIdTimeUp = 5999;
// The result of a battle whose time ran out.
inline constexpr uint32_t kBattleResultTimeUp = 4;

// Stops the battle and ends it with result 0 for player 0, 1 for player 1 (id 6000,
// 48 bytes). False when there is no manager or no room for the event.
bool PostPlayerOfficerDefeat(uint32_t dwPlayer);
// Ends the battle with result 4 (id 5999, 40 bytes); the caller has stopped the sides.
bool PostBattleTimeUpEvent();

// The per-player troop-join byte of the battle AI: with it set, hostile spawned troops
// of unit-type kind 9-11 close to that player may change over to player 0's side. The
// player records carry no such flag, so the AI keeps it here, one byte per player,
// 0 at start and after a reset; nothing in the battle sets it yet.
#pragma once

#include <cstdint>

// The byte of player 0 or 1; 0 for any other player.
uint8_t GetPlayerTroopJoinFlag(uint32_t dwPlayer);
// Sets the byte of player 0 or 1; nothing for any other player.
void SetPlayerTroopJoinFlag(uint32_t dwPlayer, uint8_t byValue);
// Both bytes back to 0 (battle set-up and restart).
void ResetPlayerTroopJoinFlags();

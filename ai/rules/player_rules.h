// The players' per-frame rules: each player's level-up, the last-hit officer dropped
// once it is no longer an enemy, the nearest troop of each side around the player
// tracked one troop a frame, the side that dominates the player's surroundings, and
// the chain countdown once a second. Also the look-ups of which player's unit stands
// in an area node. None of the rules run in a challenge battle.
//
// Player record fields used (the battle's S_PLAYER_RECORD): m_nHomeSide the
// surrounding side, m_nSubTroop the tracked troop of each side, m_nStat0 the troop
// scan cursor, m_nStat1 the highest actor chain count of the battle, m_nGaugeA the
// chain counter, m_nGaugeB / m_nGaugeBMax the chain countdown and its reload.
#pragma once

#include <cstdint>

// Within this distance of a troop of his own side the player's surroundings are his
// own side's, whatever is nearer.
inline constexpr float kPlayerOwnSideReach = 8000.0f;
// The chain countdown runs once in this many frames.
inline constexpr uint32_t kPlayerChainStepFrames = 60;

// The per-frame step, after the scheduled tasks.
void UpdatePlayerRules();
// The character record's level from its experience; on a rise the player's actor takes
// the new level's parameters and, outside a demo, the HUD's level-up banner starts.
void CheckPlayerLevelUp(uint32_t dwPlayer);
// One scan step: the troop under the cursor may replace the tracked troop of its side,
// then the surrounding side is chosen and the cursor moves on.
void UpdatePlayerSurroundings(uint32_t dwPlayer);
// Once a second: the chain countdown drops by 1 and the chain ends when it reaches 0,
// or when the player's troop is not rested and the surroundings are not hostile.
void StepPlayerChainCountdown(uint32_t dwPlayer);
// The first player of the side whose unit stands in the area node; 2 when none.
uint32_t FindPlayerOfSideInNode(uint32_t dwSide, uint32_t dwNode);
// Some player's unit stands in the base's area node; false for a base of 20 or more.
bool IsAnyPlayerInBaseNode(uint32_t dwBase);

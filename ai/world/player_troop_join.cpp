/*
 * Keeps one byte per player in file-local storage, where it outlives a battle unless reset.
 */
#include "ai/world/player_troop_join.h"

namespace {
constexpr uint32_t kTroopJoinPlayerCount = 2;
uint8_t s_abyTroopJoinFlag[kTroopJoinPlayerCount] = {};
}  // namespace

uint8_t GetPlayerTroopJoinFlag(uint32_t dwPlayer) {
  // The index is checked before the array is touched, so player 2 reads 0.
  return dwPlayer < kTroopJoinPlayerCount ? s_abyTroopJoinFlag[dwPlayer] : 0;
}

void SetPlayerTroopJoinFlag(uint32_t dwPlayer, uint8_t byValue) {
  if (dwPlayer < kTroopJoinPlayerCount) s_abyTroopJoinFlag[dwPlayer] = byValue;
}

void ResetPlayerTroopJoinFlags() {
  for (uint8_t& byFlag : s_abyTroopJoinFlag) byFlag = 0;
}

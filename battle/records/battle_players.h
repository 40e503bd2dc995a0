// The human players as the army set-up, the objectives and the side plans see them:
// how many take part, each one's character, side and troop. The battle set-up fills
// it from the player records.
#pragma once

#include <cstdint>

#include "battle/records/battle_limits.h"

struct S_BATTLE_PLAYERS {
  static constexpr uint32_t kMaxPlayers = 2;
  static constexpr int32_t kNoCharacter = 41;

  uint32_t m_dwCount = 0;  // 0 to 2
  int32_t m_nCharacter[kMaxPlayers] = {kNoCharacter, kNoCharacter};  // 0 to 40
  uint32_t m_dwSide[kMaxPlayers] = {kSideCount, kSideCount};
  uint32_t m_dwTroop[kMaxPlayers] = {kTroopCount, kTroopCount};
};

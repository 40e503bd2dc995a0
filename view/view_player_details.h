// What the battle-end and special-attack views read of a player's actor beyond the
// camera snapshot: its character number (the battle-end camera set) and the world
// position of its model's node 22 (the special-attack view's centre). The actor layer
// registers the source; without one every character reads as 0 and node 22 as missing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/render/math_helpers.h"

struct S_VIEW_PLAYER_DETAILS {
  uint8_t byCharacter = 0;
  uint8_t bHasNode22 = 0;  // 0: the model has no such node; its own place stands in
  S_VECTOR4 vNode22{0.0f, 0.0f, 0.0f, 1.0f};
};

using PFN_VIEW_PLAYER_DETAILS = bool (*)(uint32_t dwPlayer, S_VIEW_PLAYER_DETAILS* pOut);
void RegisterViewPlayerDetailsSource(PFN_VIEW_PLAYER_DETAILS pfnSource);
// The details of player 0 or 1; the defaults when nothing is registered or the source
// has none.
S_VIEW_PLAYER_DETAILS GetViewPlayerDetails(uint32_t dwPlayer);

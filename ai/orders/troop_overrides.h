// The reasons a troop drops what it does before its handler runs, and its reaction when
// a player's unit engages its leader.
#pragma once

#include <cstdint>

#include "ai/troop/troop_think.h"

// Override reasons, kTroopNoOverride (6) when none.
enum : uint32_t {
  kTroopOverrideUnreachable = 0,
  kTroopOverrideWithdrawing = 1,
  kTroopOverrideMailbox = 2,
  kTroopOverrideSideMessage = 3,
  kTroopOverrideFallBack = 4,
  kTroopOverrideMeetPlayer = 5,
};

// The six tests in order; the first that holds sets its reason in the context and
// clears the troop's tactical order and movement state.
void CheckTroopOverrides(S_TROOP_THINK_CONTEXT& context);

// A player (troop t) engaged the troop's leader: the troop marks the engagement (flag
// bit 4, its fifth modifier timer, engaged seconds 60, troop flag bit 9) and posts an
// announcement request where it may. Nothing for a troop of a side plan, for t no
// player's troop and in a challenge battle.
void OnPlayerEngagesTroop(const S_TROOP_THINK_WORLD& world, S_TROOP_AI* pRecord, uint32_t dwPlayerTroop, bool bStrong);

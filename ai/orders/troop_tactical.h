// The tactical layer of a troop's AI: the handlers of tactical kinds 0-13, run when the
// movement state is 0, which pick the movement state that carries the order out or
// drop the order; the decision step of kind 0 (override decisions, else the campaign
// order); and the announcements some orders post while a player's troop is near.
#pragma once

#include <cstdint>

#include "ai/troop/troop_think.h"

// The handler of tactical kind 0 (entry 13): flag bits 5 and 6 cleared, then the
// decision of the context's override reason (withdraw, message, fall back, meet a
// player), else the campaign handler. The dispatch runs the new kind's handler.
void DecideTroopOrders(S_TROOP_THINK_CONTEXT& context);

// Announcements: a named officer troop without side plan, after the first minute, in a
// battle where no player stands on a side this troop fights.
bool MayTroopAnnounce(const S_TROOP_THINK_CONTEXT& context);
void AnnounceHoldNearPlayer(const S_TROOP_THINK_CONTEXT& context);
void AnnounceSpotNearPlayer(const S_TROOP_THINK_CONTEXT& context);
void AnnounceSpotAdvance(const S_TROOP_THINK_CONTEXT& context);

// ---- Handlers (table entries 14-26; entry 13 is DecideTroopOrders) -------------------------

void TroopTacticTakeSpot(S_TROOP_THINK_CONTEXT& context);        // 1
void TroopTacticMoveToPoint(S_TROOP_THINK_CONTEXT& context);     // 2
void TroopTacticPursue(S_TROOP_THINK_CONTEXT& context);          // 3
void TroopTacticOccupySpot(S_TROOP_THINK_CONTEXT& context);      // 4
void TroopTacticHoldPoint(S_TROOP_THINK_CONTEXT& context);       // 5
void TroopTacticHoldSpot(S_TROOP_THINK_CONTEXT& context);        // 6
void TroopTacticEscort(S_TROOP_THINK_CONTEXT& context);          // 7
void TroopTacticFallBack(S_TROOP_THINK_CONTEXT& context);        // 8
void TroopTacticMarch(S_TROOP_THINK_CONTEXT& context);           // 9
void TroopTacticGarrison(S_TROOP_THINK_CONTEXT& context);        // 10
void TroopTacticGoToBase(S_TROOP_THINK_CONTEXT& context);        // 11
void TroopTacticSidePlanPoint(S_TROOP_THINK_CONTEXT& context);   // 12
void TroopTacticRally(S_TROOP_THINK_CONTEXT& context);           // 13

// The movement layer of a troop's AI: the handlers of movement states 0-12, each of
// which sets the step target the troop's units walk to and decides when the state is
// done (back to state 0, so the tactical layer chooses again), and the small tests they
// share with the tactical layer.
//
// Handlers run inside a troop think through the handler table; they read the world
// the context carries (census, side AI) and post through the side plans and the
// request block, so they sit with the think loop in rules/. A context without record
// or world does nothing.
#pragma once

#include <cstdint>

#include "ai/troop/troop_think.h"

// ---- Shared tests -------------------------------------------------------------------------

// The facing toward the commander troop of the first side (0-2) with an army that
// fights this troop's side and has a commander troop; 0 when that commander stands at
// exactly this x and z; the troop's own facing without such a side or when the
// commander's record is inactive.
float GetTroopCommanderFacing(const S_TROOP_THINK_CONTEXT& context);
// Area node n counts as the troop's home: a garrison troop at its own base's gate or
// node, or a node of a base of its own side that takes part, has a gateway entry and is
// not on alert.
bool IsTroopAtHome(const S_TROOP_THINK_CONTEXT& context, uint32_t dwNode);
// Leader life ratio at least 0.6 and the current level at least 2 or back at the base
// level.
bool IsTroopRecovered(const S_TROOP_THINK_CONTEXT& context);
// Current level at most 1 and below the base level.
bool IsTroopWeakened(const S_TROOP_THINK_CONTEXT& context);
// Whether a troop waiting for census spot c (from staging spot n) stops waiting: the
// spot is a friend's or reached, or the troop is healthy and near (a weakened troop
// only with its side and a hostile side both in the spot, a friendly player troop at
// hand, or a side-event role).
bool ShouldLeaveSpotWait(const S_TROOP_THINK_CONTEXT& context, uint32_t dwSpot, uint32_t dwStaging);

// ---- Handlers (table entries 0-12) ---------------------------------------------------------

void TroopMoveDecide(S_TROOP_THINK_CONTEXT& context);             // 0: stand (the dispatch goes on to 13 + kind)
void TroopMoveHoldTarget(S_TROOP_THINK_CONTEXT& context);         // 1
void TroopMoveRestAtHome(S_TROOP_THINK_CONTEXT& context);         // 2
void TroopMoveWaitBySpot(S_TROOP_THINK_CONTEXT& context);         // 3
void TroopMoveMarch(S_TROOP_THINK_CONTEXT& context);              // 4
void TroopMoveGoToTarget(S_TROOP_THINK_CONTEXT& context);         // 5
void TroopMovePursue(S_TROOP_THINK_CONTEXT& context);             // 6 and 7
void TroopMoveEscort(S_TROOP_THINK_CONTEXT& context);             // 8
void TroopMoveHoldBase(S_TROOP_THINK_CONTEXT& context);           // 9
void TroopMoveHoldBaseOwnFacing(S_TROOP_THINK_CONTEXT& context);  // 10
void TroopMoveSidePlanPoint(S_TROOP_THINK_CONTEXT& context);      // 11
void TroopMoveRallyPoint(S_TROOP_THINK_CONTEXT& context);         // 12

// Bringing a troop back to strength: a troop set up with a reserve member keeps it as
// the last entry of its member list, out of action; once a second (every tenth second
// outside a garrison) the refill re-creates it as a copy of one of the troop's living
// units at a rally node, with the soldier slots that unit has lost, and charges the
// cost to a base or to the troop's respawn counter.
//
// The withdrawal steps that run beside it are in ai/unit/troop_withdrawal.h.
#pragma once

#include <cstdint>

struct S_TROOP;

// The value-table index that gives full values.
inline constexpr uint32_t kRefillFullValues = 3;

// One refill attempt for the troop (the group task's step).
void TroopRefillStep(S_TROOP* pTroop);
// Unit r re-created from model unit u at the area node with value table k (0-3, a
// larger k reads as 3): the leader unless the model still has its own, and every
// soldier slot the model has lost. The number of fighters made.
uint32_t RespawnMemberFromModel(uint32_t dwModel, uint32_t dwTarget, uint32_t dwNode, uint32_t dwValueTable);

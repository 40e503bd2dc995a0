// Building and dropping the battle messages that posters hand to the message queue
// (CBattleMessageQueue, world_tables.h).
#pragma once

#include "ai/world/world_tables.h"

// The posted fields (point to the decided byte) at their free values; the poster then
// fills what it needs. Claimant, score and age are the queue's and stay as they are.
void InitBattleMessage(S_BATTLE_MESSAGE* pMessage);
// One record back to its free state, every field; for the troop that held an
// undecided message through its think.
void FreeBattleMessage(S_BATTLE_MESSAGE* pMessage);

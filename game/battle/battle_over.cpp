#include "game/battle/battle_over.h"

#include "game/battle/main_routine.h"

// Scaffolding: the battle-over sequence is being built.
void UpdateBattleOver(CMainRoutine&) {}

#include "game/battle/battle_frame.h"

#include "game/battle/main_routine.h"

// Scaffolding: the battle frame is being built.
void CMainRoutine::UpdateBattlePhase() {}
void RunBattleFrames(CMainRoutine&) {}
void RunBattleFrame(CMainRoutine&) {}
void PreUpdateBattle(CMainRoutine&) {}
void UpdateBattleEffects() {}

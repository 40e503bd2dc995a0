#include "game/battle/battle_setup_screen.h"
#include "game/battle/main_routine.h"

// Scaffolding: the background load and the frame resources are being built.
void LoadBattleJob() {}
bool SetupBattleScene() { return false; }
void ReleaseBattleScene() {}
void CMainRoutine::AcquireFrameResources() {}
void CMainRoutine::ReleaseFrameResources() {}

#include "game/battle/battle_setup_screen.h"

#include "game/battle/main_routine.h"

// Scaffolding: the set-up, load and tear-down are being built.
S_BATTLE_SCREEN_OBJECTS& GetBattleScreenObjects() {
  static S_BATTLE_SCREEN_OBJECTS objects;
  return objects;
}
bool SetupBattleScreen(S_BATTLE_ARGS*) { return false; }
void TeardownBattle() {}
void CMainRoutine::StartBattle() {}
void CMainRoutine::RestartBattle() {}

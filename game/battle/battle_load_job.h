// The battle load on the background job (LoadBattleJob, declared with the set-up in
// battle_setup_screen.h) and the battle's frame resources: what can be tuned of the
// load, and the size of the battle's shared list buffer.
//
// The load makes, on the job thread and inside the job's device hand-overs, the stage
// texture set, the battle scene with its shader table, light set and shadow map, the
// route search, the action manager, the stage environment and scene, the stage, the AI
// data, the HUD, the cameras' battle start, the battle sound manager and the effects'
// battle resources, raising the loading progress from 1 to 32. A stop request ends it
// after the step that is running; an object the game heap refuses ends it with
// GetBattleScreenObjects().bFailed set and a diagnostic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/rules/side_tasks.h"
#include "view/core/view_set.h"

// The battle's shared list buffer holds the reserve deployment's lists, rounded to 16.
constexpr size_t kBattleListBufferBytes = (kReserveListBytes + 15) / 16 * 16;

struct S_BATTLE_LOAD_OPTIONS {
  // Bytes of the battle scene's game-heap block (tests run on a smaller heap).
  uint32_t dwSceneBytes = CBattleViewSet::kBattleSceneBytes;
  // Called on the job thread after each step that ran to its end, with the step's
  // number (1 to 15); tests ask for a stop from it. Null: nothing.
  void (*pfnStepDone)(int32_t nStep) = nullptr;
};
S_BATTLE_LOAD_OPTIONS& GetBattleLoadOptions();

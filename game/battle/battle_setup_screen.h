// The battle's objects: the order in which the battle screen makes them (on the main
// thread, then on the background job), the loading progress the job reports, the
// start, the restart and the order in which everything is freed.
//
// A per-battle object the game heap refuses stops the set-up or the load: the routine
// ends with result 2 and a diagnostic, and the tear-down frees what exists.
#pragma once

#include <cstdint>

class CStageScene;
class CStageEnvironment;
class CStageTextureSet;
class CBattleShadowMap;
namespace zeb2 {
class CBattleLightSet;
class CMaterialShaderTable;
}  // namespace zeb2
struct S_BATTLE_ARGS;

// The per-battle objects the battle screen itself owns (the subsystems keep their own
// singletons: battle state, event manager, AI world, action manager, view set...).
struct S_BATTLE_SCREEN_OBJECTS {
  CStageScene* pStageScene = nullptr;
  CStageEnvironment* pEnvironment = nullptr;
  CStageTextureSet* pTextureSet = nullptr;
  zeb2::CMaterialShaderTable* pShaderTable = nullptr;
  zeb2::CBattleLightSet* pLightSet = nullptr;
  CBattleShadowMap* pShadowMap = nullptr;
  // Set when the set-up or the load could not make an object it needs.
  bool bFailed = false;
};
S_BATTLE_SCREEN_OBJECTS& GetBattleScreenObjects();

// Main thread, from CMainRoutine::Init: the mode state, the AI world, the scheduler,
// the event manager, the battle state, the movie state, the subtitles, the request
// block, the view set and the menus; then the load started on the background job.
// False when an object could not be made (the diagnostic is printed).
bool SetupBattleScreen(S_BATTLE_ARGS* pArgs);
// The background job's function: the battle load in 15 steps, progress 1 to 32.
void LoadBattleJob();
// Inside the load: the view set's scene, the material shader table, the light set,
// the stage shadow map; the saved frame copy forgotten.
bool SetupBattleScene();
// Main thread, from CMainRoutine::Release after the job has ended: frees everything
// that exists, in the fixed order.
void TeardownBattle();
// Inside the tear-down: the saved frame copy, the stage shadow map, the light set, the
// material shader table and the view set's scene.
void ReleaseBattleScene();

// The battle's event manager: made in the game heap and published (null when the heap
// has no room); the destroy ends its battle and frees it. Nothing without one.
class CEventManager;
CEventManager* CreateEventManager();
void DestroyEventManager();

// The resumed battle's restore at the battle start, in this order. The steps are
// called through this table so a test can watch the order; the defaults are the real
// steps (each reads its part of the game data's interim save).
struct S_BATTLE_RESUME_STEPS {
  void (*pfnStageObjects)();   // the placed objects' states
  void (*pfnStageManagers)();  // the base, boat and further stage managers
  void (*pfnSideEvents)();     // the AI's side events
  void (*pfnCountdowns)();     // the battle tasks' countdowns
  void (*pfnActors)();         // the actors: horses, officers and players, items
};
S_BATTLE_RESUME_STEPS& GetBattleResumeSteps();
// The real steps, for a test to put back.
S_BATTLE_RESUME_STEPS GetDefaultBattleResumeSteps();

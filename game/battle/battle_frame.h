// One battle frame: every battle subsystem stepped in a fixed order, several frames in
// one display frame when the game fell behind the 60 Hz tick (catch-up), and the
// frame's exits (the battle's end, movies, pauses, the end of a demo battle).
//
// The battle-over sequence is in battle_over.*. Main thread only.
#pragma once

#include <cstdint>

class CMainRoutine;

// The catch-up driver of the battle phase: one battle frame, or as many as the frame
// timer says are owed (at most five; six or more drop the owed time and run three).
// Only the last frame of a display frame is marked as shown for the effects.
void RunBattleFrames(CMainRoutine& routine);
// One battle frame with its exits.
void RunBattleFrame(CMainRoutine& routine);
// The first step of a battle frame: the battle-over sequence while the battle is over,
// the member spawner and the action AI while the battle runs freely, the actors'
// action pass unless the opening fly-through holds everything.
void PreUpdateBattle(CMainRoutine& routine);
// The effects step of a battle frame.
void UpdateBattleEffects();

// Owed frames up to this run one battle frame without catch-up.
inline constexpr float kCatchUpThreshold = 1.00001f;
// From this many owed frames on, the owed time is dropped and kCatchUpBurstFrames run.
inline constexpr int32_t kCatchUpDropFrames = 6;
inline constexpr int32_t kCatchUpBurstFrames = 3;
// An attract-mode battle ends by time at this battle frame count (one minute).
inline constexpr uint32_t kDemoBattleFrames = 3600;

// The steps a battle frame calls, through one table so that tests can put loggers in
// and read the order. The defaults are the real subsystems' steps; each does nothing
// when its subsystem is missing.
struct S_BATTLE_FRAME_STEPS {
  void (*pfnUpdateBattleOver)(CMainRoutine& routine);
  void (*pfnCheckUnitsNearPlayers)();  // the member spawner's frame
  void (*pfnUpdateActionAi)();
  void (*pfnUpdateWorldObjects)();
  void (*pfnUpdatePlayers)();
  void (*pfnUpdateActions)();  // the actors' visibility and culling pass
  void (*pfnStartModelFrame)();
  void (*pfnResolveActorContacts)();
  void (*pfnTickActors)();
  void (*pfnStepModelWorld)();  // the model world's node and rider steps
  void (*pfnUpdateBattleWorld)();
  void (*pfnStepRouteSearch)();
  void (*pfnUpdateUnitStrategyAi)();
  void (*pfnUpdateViewControl)();
  void (*pfnStageUpdateVisibility)();
  void (*pfnUpdateHits)();
  void (*pfnEndActorFrame)();
  void (*pfnStepEnvironment)();
  void (*pfnStageUpdate)(bool bLastCatchUp);
  void (*pfnBattleRulesStep)();
  void (*pfnUpdateEventManager)();
  void (*pfnUpdateBattleHud)();
  // The battle phase's per-view and HUD preparation after the frames.
  void (*pfnPrepareBattleView)(int32_t nView);
  void (*pfnPrepareBattleHud)();
  // Any key or button pressed this poll (ends a demo battle).
  bool (*pfnIsAnyInputPressed)();
};

// The table the battle frame calls through; tests change it and put it back with
// ResetBattleFrameSteps.
S_BATTLE_FRAME_STEPS& GetBattleFrameSteps();
const S_BATTLE_FRAME_STEPS& GetDefaultBattleFrameSteps();
void ResetBattleFrameSteps();

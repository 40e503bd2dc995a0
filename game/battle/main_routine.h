// The battle screen: the routine of kind 12 that runs one battle. It makes the
// battle's objects, loads the battle on the background job while the briefing or the
// loading screen shows, runs the battle frame by frame, shows the in-battle menus and
// event movies, and ends with a result the game flow reads (S_BATTLE_ARGS).
//
// It is a state machine of six phases. Other parts of the game ask for a phase by
// posting bits of the game-mode flag word; the screen commits the requests once a
// frame, derives the wanted phase and moves along a fixed set of transitions, each
// with its handler.
//
// Results: 0 the battle ended (won tells how) or a demo battle ran out of time; 1 a
// pause-menu choice, the timed battle menu's choice 4, or a key ended a demo battle; 2
// the player left through a menu, the load failed or a battle object could not be
// made; 3 the application quits.
//
// The set-up, load and tear-down are in battle_setup_screen.*, one battle frame in
// battle_frame.*, the drawing in battle_draw.*.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/routine.h"

class CStageScene;

class CMainRoutine final : public IRoutine {
 public:
  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override { return m_iResult != kRoutineResultRunning; }
  // The phase's update, then the sound steps of every frame.
  void Update() override;
  // The phase's draw.
  void Draw() override;
  // The battle's own frame loop; returns the result.
  int32_t Run() override;

  // Applies the posted phase requests to the flag word, drops a pause asked during a
  // demo, the battle's end, a movie, a time stop or an opening view, and returns the
  // phase the word asks for. Also used by the catch-up between battle frames.
  int32_t CommitPhaseRequests();
  // Runs the handler of the transition from the current phase to the wanted one, then
  // makes it the current phase.
  void SwitchPhase(int32_t nWanted);

  // The transitions' handlers.
  void OnPauseOpened();
  void OnPauseClosed();
  void OnBriefingClosed();
  void OnMovieStarts();
  void OnMovieEnded();
  void OnRestartDone();
  // After the present reset a lost device: the post effects, the effect hub's device
  // resources, the grounds' cached camera cells and the captured frame made again.
  void RecoverFromDeviceReset();

  // Transition loading -> battle; transition pause -> restart.
  void StartBattle();
  void RestartBattle();
  // The per-battle frame resources (buffers, effect channels, scene targets, post
  // effects, effect targets), held only in the battle phase.
  void AcquireFrameResources();
  void ReleaseFrameResources();

  // The battle phase's update: the battle frames with catch-up, the views' preparation
  // and the HUD's per-player step.
  void UpdateBattlePhase();
  // The battle phase's draw: every view's scene, the composite, the HUD, the fader and
  // the capture for the timed battle menu.
  void DrawBattle();

  // The drawing of the menu phases: the picture cleared to black, the menu drawn in
  // the 16:9 picture viewport.
  void DrawMenuPicture(void (*pfnDraw)());
  void DrawMoviePicture();

  S_BATTLE_ARGS* m_pArgs = nullptr;
  int32_t m_nPhase = 0;
  // Attract-mode battle end: 4 waiting, 1 ended by a key, 0 ended by time.
  int32_t m_nDemoState = 4;
  // Frames since the battle-over sequence began.
  uint32_t m_dwEndFrame = 0;
  bool m_bEndFadeStarted = false;
  bool m_bEndVoicePlayed = false;
  bool m_bBattleStarted = false;
  bool m_bFrameResourcesHeld = false;
  // Copy the next finished frame for the timed battle menu.
  bool m_bCaptureFrame = false;

 private:
  // The phases' updates and draws.
  void UpdateBriefing();
  void UpdatePause();
  void UpdateLoading();
  void UpdateMovie();
  // Ends the routine with result 2 when the set-up or the load could not make what the
  // battle needs; true when it did.
  bool EndIfSetupFailed();

  // Where the outputs go when the routine was given no argument block.
  S_BATTLE_ARGS m_NoArgs;
};

// The steps the routine calls that run the battle's subsystems: set-up, load, start,
// restart, frame resources, the battle phase, tear-down and results. The defaults are
// the real steps; tests swap in their own so the phase machine runs alone.
struct S_MAIN_ROUTINE_STEPS {
  bool (*pfnSetupBattleScreen)(S_BATTLE_ARGS* pArgs);
  void (*pfnStartBattle)(CMainRoutine& routine);
  void (*pfnRestartBattle)(CMainRoutine& routine);
  void (*pfnAcquireFrameResources)(CMainRoutine& routine);
  void (*pfnReleaseFrameResources)(CMainRoutine& routine);
  void (*pfnUpdateBattlePhase)(CMainRoutine& routine);
  void (*pfnDrawBattle)(CMainRoutine& routine);
  void (*pfnTeardownBattle)();
  // The won battle's results and rewards into the game flow's results record.
  void (*pfnComputeBattleResults)();
  void (*pfnApplyStageVariantStart)();
  void (*pfnRestoreCapturedFrame)();
};
// The table in use; tests change entries and put the defaults back afterwards.
S_MAIN_ROUTINE_STEPS& GetMainRoutineSteps();
const S_MAIN_ROUTINE_STEPS& GetDefaultMainRoutineSteps();

// Both players' battle-mode input switches: 1 (game actions) when none of the pause,
// briefing, loading, movie and fly-through bits is set, else 0 (menu input).
void RefreshBattleModeSwitches();
// Both near grounds of the stage scene forget their camera cell, so their detail window
// is laid out again on the next frame (after a movie or a device reset). Null: nothing.
void ResetGroundCameraCells(CStageScene* pScene);

// Registers the battle screen as routine kind 12.
void RegisterBattleScreen();

// The menus' actor manager: shows one officer as a 3D model on the character select
// and camp screens. It loads the officer's models on the background job while the
// screen keeps running (serving the job's device requests each frame), then spawns,
// steps and draws the single actor with a fixed camera and light. While no battle
// manager exists it is the active manager, so every actor routine works in the menu.
#pragma once

#include <cstdint>

#include "actor/action_mgr.h"
#include "engine/scene/camera.h"

namespace zeb2 {
class CSceneContext;
}

// Load states.
enum : int32_t {
  kInterfaceLoadIdle = 0,
  kInterfaceLoadRunning = 1,
  kInterfaceLoadCancelling = 2,
  kInterfaceLoadDone = 3,
  kInterfaceLoadShown = 4,
};
// The record after Term: no officer.
inline constexpr int32_t kInterfaceRecordNone = 41;
// The view set's scene memory for the menu scene.
inline constexpr uint32_t kInterfaceSceneMemory = 31457280;

class CInterfaceActMgr : public CActionMgr {
 public:
  CInterfaceActMgr() = default;
  ~CInterfaceActMgr();

  // The scene: the actor world and resources for a menu scene, the fixed camera and
  // light, the cloth sway, the model world and the contact block; idle. False when the
  // model world's buffers or the contact block cannot be had. bWorkers false sets the
  // model world up without its worker channels (headless tests).
  bool Init(bool bWorkers = true);
  // Asks for the officer record to be shown: cancels a running load (the new one
  // follows once it has ended), else drops the shown actor and starts loading.
  void RequestModelLoad(int32_t nRecord);
  // A finished load's actor spawned and shown (state 3 to 4).
  void SpawnLoadedActor();
  // Each frame: follows the load (serving the job's device requests), or steps the
  // shown actor and submits it to view 0.
  void Update();
  // The shown actor over a cleared depth buffer.
  void Draw();
  // Screen release: stops a running load; with bWait, waits until the job has ended.
  void WaitForLoad(bool bWait);
  // Releases the shown actor, the model world, the light and the scene's resources.
  void Term();

  // What the load job runs for a record (tests stand in their own; null: the officer's
  // models, motions and weapon from the archive).
  using PFN_LOAD = void (*)(uint32_t dwRecord);
  static void SetLoadFunction(PFN_LOAD pfnLoad);

  zeb2::CCamera m_Camera;
  zeb2::CSceneContext* m_pSceneContext = nullptr;
  int32_t m_nLoadState = kInterfaceLoadIdle;
  int32_t m_nRecord = kInterfaceRecordNone;
  uint32_t m_nVariant = 0;
  float m_fMotionStep = 0.0f;
  int16_t m_nOffsetX = 0;  // x = 0.421875 x value
  int16_t m_nOffsetY = 0;  // y = 0.5 x value
  uint8_t m_bReloadPending = 0;
  uint8_t m_bShown = 1;
  // The background job running now is this manager's load (only that one is waited for
  // and reaped here).
  uint8_t m_bOwnJob = 0;

 private:
  // Starts the job that loads m_nRecord; false (state left alone, with a diagnostic)
  // when the job cannot start.
  bool StartLoadJob();
  // True when no load of this manager's runs any more (a finished one is reaped).
  bool ReapOwnJob();
  // Serves the job's device requests until this manager's load has ended.
  void WaitForOwnJob();
};

// The screen's set-up: the view set and material shader table of the menu scene, the
// manager made and made the interface manager, no battle state, frame step 1.0. Null,
// with everything it made released and the reason in the debug output, on failure.
CInterfaceActMgr* CreateInterfaceActMgr();
// The manager deleted and unset, the view set and shader table freed, and the device's
// bound textures and shaders set to none.
void DestroyInterfaceActMgr();
// The manager CreateInterfaceActMgr made; null before or after.
CInterfaceActMgr* GetInterfaceActMgr();
// A new load's view: shown, variant 0, no motion step, no offsets, no reload pending.
void ResetInterfaceView(CInterfaceActMgr* pMgr);
// The shown actor removed and every model, texture and motion it used released.
void ReleaseShownActor(CInterfaceActMgr* pMgr);

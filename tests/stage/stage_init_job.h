// A stage's set-up run on the battle-load job while the test serves the device
// hand-overs the loading screen's way.
#pragma once

#include "app/core/background_job.h"
#include "engine/render/dx9_graphics_device.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "tests/support/job_hand_over.h"

namespace stage_test {

inline CStageScene* g_pJobStage = nullptr;
inline bool g_bJobResult = false;

inline void StageInitJob() { g_bJobResult = StageInit(g_pJobStage); }

// StageInit(pStage) on the job; false when the job would not start or the set-up failed.
inline bool RunStageInitOnJob(CStageScene* pStage, zeb2::CDX9GraphicsDevice* pDevice) {
  g_pJobStage = pStage;
  g_bJobResult = false;
  const bool bStarted = StartBackgroundJob(&StageInitJob);
  if (bStarted) test_support::ServeJobLikeLoadingScreen(pDevice);
  g_pJobStage = nullptr;
  return bStarted && g_bJobResult;
}

}  // namespace stage_test

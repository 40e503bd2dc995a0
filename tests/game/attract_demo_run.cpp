#include "tests/game/attract_demo_run.h"

#include "app/application.h"
#include "app/core/background_job.h"
#include "app/game_flow.h"
#include "app/game_systems.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "game/game_startup.h"
#include "platform/gfx.h"
#include "platform/headless/headless_script.h"
#include "platform/message_box.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "tools/sample_data.h"

namespace game_test {

namespace {

namespace fs = std::filesystem;

void ResetProcessState() {
  DestroyApplication();
  ClearRoutineRegistry();
  ClearFailedRoutine();
  ClearGameSystemRegistry();
  ClearGameSystemStepLog();
  ClearApplicationStepLog();
  SetGameFlowDriver(nullptr);
  *GetGameData() = CGameData();
  GetGameFlow()->Reset();
  plat::ClearHeadlessScript();
  plat::sound::Script().Reset();
  plat::GfxResetHostConfig();
  plat::ClearMessageBoxRecords();
  plat::ResetWindowRecords();
}

}  // namespace

SAttractDemoRun RunAttractDemoStep(const fs::path& dirTemp, int32_t iAttractStep, uint8_t byDemoRow) {
  SAttractDemoRun run;
  const fs::path dirRun = dirTemp / "attract_demo";
  fs::create_directories(dirRun / "docs");
  tools::WriteSampleGameData(dirRun / "data");
  const fs::path oldCwd = fs::current_path();
  fs::current_path(dirRun / "data");
  plat::SetDocumentsFolderOverride((dirRun / "docs").c_str());
  plat::SetInstanceRegistryFolder((dirRun / "instances").c_str());
  ResetProcessState();

  // The game entry's wiring, then the run as the executable's entry makes it, except
  // that the state machine starts at the demo step.
  RegisterGameStartup();
  CApplication* pApp = GetApplication();
  run.bStarted = pApp->Init(nullptr);
  if (run.bStarted && !pApp->m_bQuit.load()) {
    CAppStateMachine& machine = pApp->m_StateMachine;
    machine.m_iAttractStep = iAttractStep;
    S_DEMO_DECK& deck = machine.m_DemoDeck;
    deck.m_pbyRows[0] = static_cast<uint8_t>(byDemoRow % kDemoRowCount);
    deck.m_dwHead = 0;
    deck.m_dwCount = 1;
    pApp->Run();
    if (const char* pszReason = machine.GetStopReason()) run.sStopReason = pszReason;
    run.iFailedKind = GetFailedRoutineKind();
  }
  StopBackgroundJob();
  CloseBackgroundJob();
  pApp->Cleanup();

  const CGameFlow& flow = *GetGameFlow();
  run.iMode = flow.m_iMode;
  run.iScenario = flow.m_iScenario;
  run.iStage = flow.m_iStage;
  run.iDifficulty = flow.m_iDifficulty;
  run.iPlayers = flow.m_iPlayers;
  run.aiCharacterId[0] = flow.m_aiCharacterId[0];
  run.aiCharacterId[1] = flow.m_aiCharacterId[1];
  run.dwSeedCopy = flow.m_dwSeedCopy;
  run.log = GetApplicationStepLog();
  run.bEngineLeft = zeb2::CDX9System::GetInstance() != nullptr;
  run.bGraphicsDeviceLeft = zeb2::CDX9GraphicsDevice::GetInstance() != nullptr;
  run.bSoundDeviceLeft = GetSoundDevice() != nullptr;
  run.dwGfxObjectsLeft = plat::GfxLiveObjectCount();
  run.nSoundObjectsLeft = plat::sound::Script().LiveObjectCount();
  run.bWindowLeft = plat::FindWindowA(kApplicationWindowClass, nullptr) != nullptr;
  run.bHeapRegionLeft = pApp->m_pHeapRegion != nullptr;

  ResetProcessState();
  plat::SetInstanceRegistryFolder(nullptr);
  plat::SetDocumentsFolderOverride(nullptr);
  fs::current_path(oldCwd);
  std::error_code ec;
  fs::remove_all(dirRun, ec);
  return run;
}

}  // namespace game_test

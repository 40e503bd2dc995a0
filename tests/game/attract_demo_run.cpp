#include "tests/game/attract_demo_run.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "app/application.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/frame_timer.h"
#include "app/game_flow.h"
#include "app/game_systems.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/safe_memory_allocator.h"
#include "game/battle/battle_frame.h"
#include "game/battle/main_routine.h"
#include "game/game_startup.h"
#include "platform/gfx.h"
#include "platform/gl/gfx_picture.h"
#include "platform/gl/gfx_screenshot.h"
#include "platform/headless/headless_script.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "tests/app/core/game_heap_inspector.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/sample_data.h"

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
  GetMainRoutineSteps() = GetDefaultMainRoutineSteps();
  ResetBattleFrameSteps();
}

// --- the battle screen watched through its step table ---------------------------------------

SAttractDemoRun* g_pWatchedRun = nullptr;
const SAttractDemoOptions* g_pWatchOptions = nullptr;
// Frames presented before the headless script was set again for the quit.
uint32_t g_dwPresentBase = 0;

uint32_t PresentedSoFar() { return g_dwPresentBase + plat::GetHeadlessPresentCount(); }

// The battle frame whose drawing the next present writes (0: none), and the last one
// drawn for a picture.
uint32_t g_dwPictureDue = 0;
uint32_t g_dwLastPictured = 0;

// Ends a pending picture: the present wrote it as the first frame since it was asked
// for; it is named after its battle frame.
void StopScreenshots() {
  if (g_pWatchOptions->dirScreenshots.empty() || g_dwPictureDue == 0) return;
  const uint32_t dwWritten = plat::GfxScreenshotsWritten();
  plat::GfxSetScreenshots("", 1);
  if (dwWritten != 0) {
    char szName[40];
    std::snprintf(szName, sizeof(szName), "battle_frame_%06u.png", g_dwPictureDue);
    const std::filesystem::path dir = g_pWatchOptions->dirScreenshots;
    std::error_code ec;
    std::filesystem::rename(dir / "frame_000001.png", dir / szName, ec);
    if (!ec) g_pWatchedRun->pictures.push_back(dir / szName);
    g_pWatchedRun->dwScreenshotsWritten += dwWritten;
  }
  g_dwPictureDue = 0;
}

SHeapCounts TakeHeapCounts() {
  SHeapCounts counts;
  CGameHeap& heap = GetGameHeap();
  std::vector<CGameHeapInspector::SBlock> blocks;
  const std::string error = CGameHeapInspector::Check(heap, &blocks);
  if (!error.empty() && g_pWatchedRun != nullptr && g_pWatchedRun->sGameHeapCheck.empty()) {
    g_pWatchedRun->sGameHeapCheck = error;
  }
  for (const CGameHeapInspector::SBlock& block : blocks) {
    if (block.dwData != CGameHeap::kNoBlock) ++counts.dwGameHeapBlocks;
  }
  counts.dwGameHeapFreeBytes = heap.GetFreeBytes();
  if (zeb2::CSafeMemoryAllocator* pSystem = zeb2::CDX9System::GetAllocator()) {
    counts.nSystemBlocks = pSystem->CountBlocks();
    counts.dwSystemUsed = pSystem->GetUsedSize();
  }
  if (zeb2::IMemoryAllocator* pEngine = heap.GetEngineAllocator()) {
    counts.nEngineBlocks = pEngine->CountBlocks();
    counts.dwEngineUsed = pEngine->GetUsedSize();
  }
  counts.nMediumBlocks = heap.GetMediumAllocator()->CountBlocks();
  counts.dwMediumUsed = heap.GetMediumAllocator()->GetUsedSize();
  counts.bValid = true;
  return counts;
}

bool WatchSetupBattleScreen(S_BATTLE_ARGS* pArgs) {
  if (g_pWatchOptions->atBattleSetup) g_pWatchOptions->atBattleSetup();
  g_pWatchedRun->heapBeforeSetup = TakeHeapCounts();
  const bool bSetUp = GetDefaultMainRoutineSteps().pfnSetupBattleScreen(pArgs);
  g_pWatchedRun->battleSteps.push_back(bSetUp ? "set-up" : "set-up failed");
  return bSetUp;
}

void WatchStartBattle(CMainRoutine& routine) {
  GetDefaultMainRoutineSteps().pfnStartBattle(routine);
  g_pWatchedRun->battleSteps.push_back("start");
  if (g_pWatchOptions->atBattleStart) g_pWatchOptions->atBattleStart();
  g_pWatchedRun->heapAtStart = TakeHeapCounts();
  g_pWatchedRun->dwPresentedAtStart = PresentedSoFar();
}

void WatchUpdateBattlePhase(CMainRoutine& routine) {
  SAttractDemoRun& run = *g_pWatchedRun;
  ++run.dwBattleFrames;
  const uint32_t dwFrom = g_pWatchOptions->dwSteadyFrom;
  if (dwFrom != 0 && run.dwBattleFrames == dwFrom) run.heapSteadyFrom = TakeHeapCounts();
  if (dwFrom != 0 && run.dwBattleFrames == dwFrom + g_pWatchOptions->dwSteadyFrames) {
    run.heapSteadyTo = TakeHeapCounts();
  }
  // The frames owed come from the test, not from the lag the virtual clock measured: how
  // far that clock moves in a frame follows how the sound and file threads happened to
  // be scheduled, and a catch-up would change which battle frame a presented frame (and
  // so a picture) shows from run to run.
  const uint32_t dwOwed = g_pWatchOptions->framesOwed ? g_pWatchOptions->framesOwed(run.dwBattleFrames - 1) : 1;
  GetFrameTimer().accumulatedFrames = dwOwed > 1 ? static_cast<float>(dwOwed) : 0.0f;
  GetDefaultMainRoutineSteps().pfnUpdateBattlePhase(routine);
  if (g_pWatchOptions->dwClockForwardAt != 0 && run.dwBattleFrames == g_pWatchOptions->dwClockForwardAt) {
    CGameModeState& mode = GetGameModeState();
    run.dwBattleClockForwarded = mode.m_dwFrame;
    mode.m_dwFrame = std::max(mode.m_dwFrame, g_pWatchOptions->dwClockForwardTo);
  }
  if (run.dwBattleFrames == g_pWatchOptions->dwQuitAfterBattleFrames) {
    // The close comes after the next present, as a frame limit's would.
    g_dwPresentBase = PresentedSoFar();
    plat::SHeadlessScript script;
    script.dwFrameLimit = 1;
    plat::SetHeadlessScript(script);
  }
}

// Whether a battle frame lies in the steady window or in the few frames before it,
// whose drawing makes what the window's drawing then keeps (kept targets, lists).
bool InSteadyWindow(const SAttractDemoOptions& options, uint32_t dwFrame) {
  constexpr uint32_t kLeadIn = 30;
  const uint32_t dwFrom = options.dwSteadyFrom;
  return dwFrom != 0 && dwFrame + kLeadIn >= dwFrom && dwFrame <= dwFrom + options.dwSteadyFrames;
}

// A listed frame is drawn with OpenGL (the hold is let go for its drawing alone) and
// written by the present that follows; the next draw, or the tear-down, ends the
// picture.
void WatchDrawBattle(CMainRoutine& routine) {
  StopScreenshots();
  const SAttractDemoOptions& options = *g_pWatchOptions;
  const std::vector<uint32_t>& frames = options.adwPictureFrames;
  const uint32_t dwFrame = g_pWatchedRun->dwBattleFrames;
  const bool bListed = std::find(frames.begin(), frames.end(), dwFrame) != frames.end();
  const bool bPicture = !options.dirScreenshots.empty() && dwFrame != g_dwLastPictured && bListed;
  if (options.bDrawOnlyWatchedFrames && !bListed && !InSteadyWindow(options, dwFrame)) return;
  if (bPicture) plat::GfxHoldPicture(false);
  if (options.bDrawBattle || bPicture) GetDefaultMainRoutineSteps().pfnDrawBattle(routine);
  if (!bPicture) return;
  plat::GfxHoldPicture(true);
  plat::GfxSetScreenshots(options.dirScreenshots.string(), 1);
  g_dwPictureDue = dwFrame;
  g_dwLastPictured = dwFrame;
}

void WatchTeardownBattle() {
  SAttractDemoRun& run = *g_pWatchedRun;
  // The routine being released is the battle screen; its result and outputs are final.
  if (const auto* pRoutine = dynamic_cast<const CMainRoutine*>(GetCurrentRoutine())) {
    run.iBattleResult = pRoutine->m_iResult;
    run.bBattleWon = pRoutine->m_pArgs != nullptr && pRoutine->m_pArgs->won;
    run.nDemoState = pRoutine->m_nDemoState;
  }
  run.dwBattleClock = GetGameModeState().m_dwFrame;
  StopScreenshots();
  run.heapBeforeTeardown = TakeHeapCounts();
  GetDefaultMainRoutineSteps().pfnTeardownBattle();
  run.battleSteps.push_back("tear-down");
  run.heapAfterTeardown = TakeHeapCounts();
}

// The end of a battle frame: the HUD's step is the frame's last before its exits.
uint32_t g_dwFramesEnded = 0;
void WatchBattleFrameEnd() {
  GetDefaultBattleFrameSteps().pfnUpdateBattleHud();
  ++g_dwFramesEnded;
  if (g_pWatchOptions->atBattleFrame) g_pWatchOptions->atBattleFrame(g_dwFramesEnded);
}

void WatchBattleScreen(SAttractDemoRun* pRun, const SAttractDemoOptions* pOptions) {
  g_dwFramesEnded = 0;
  GetBattleFrameSteps().pfnUpdateBattleHud = WatchBattleFrameEnd;
  g_pWatchedRun = pRun;
  g_pWatchOptions = pOptions;
  g_dwPresentBase = 0;
  g_dwPictureDue = 0;
  g_dwLastPictured = 0;
  S_MAIN_ROUTINE_STEPS& steps = GetMainRoutineSteps();
  steps.pfnSetupBattleScreen = WatchSetupBattleScreen;
  steps.pfnStartBattle = WatchStartBattle;
  steps.pfnUpdateBattlePhase = WatchUpdateBattlePhase;
  steps.pfnDrawBattle = WatchDrawBattle;
  steps.pfnTeardownBattle = WatchTeardownBattle;
}

}  // namespace

std::string Describe(const SHeapCounts& counts) {
  if (!counts.bValid) return "(not taken)";
  std::ostringstream out;
  out << "game heap " << counts.dwGameHeapBlocks << " blocks, " << counts.dwGameHeapFreeBytes << " bytes free; engine "
      << "system " << counts.nSystemBlocks << "/" << counts.dwSystemUsed << ", engine " << counts.nEngineBlocks << "/"
      << counts.dwEngineUsed << ", medium " << counts.nMediumBlocks << "/" << counts.dwMediumUsed << " blocks/bytes";
  return out.str();
}

SAttractDemoRun RunAttractDemoStep(const fs::path& dirTemp, int32_t iAttractStep, uint8_t byDemoRow,
                                   const SAttractDemoOptions& options) {
  SAttractDemoRun run;
  const fs::path dirRun = dirTemp / "attract_demo";
  fs::create_directories(dirRun / "docs");
  fs::path dirData = dirRun / "data";
  if (!options.dirData.empty()) {
    dirData = options.dirData;
  } else if (!options.dirSampleData.empty()) {
    fs::copy(options.dirSampleData, dirData, fs::copy_options::recursive);
  } else {
    test_support::WriteSampleGameData(dirData);
  }
  const fs::path oldCwd = fs::current_path();
  fs::current_path(dirData);
  plat::SetDocumentsFolderOverride((dirRun / "docs").c_str());
  plat::SetInstanceRegistryFolder((dirRun / "instances").c_str());
  ResetProcessState();
  // Frame pacing, sleeps and the sound cursors on the virtual clock: a battle of
  // thousands of frames runs as fast as it computes, the same way every run.
  // The frame pacing yields and polls the counter, so every read moves time a little
  // (a tenth of a millisecond).
  plat::UseVirtualClock();
  plat::SetVirtualTicksPerRead(1'000);
  plat::SHeadlessScript script;
  script.dwFrameLimit = options.dwFrameLimit;
  plat::SetHeadlessScript(script);
  const bool bPictures = !options.dirScreenshots.empty();
  if (bPictures) {
    fs::create_directories(options.dirScreenshots);
    plat::GfxSetPicture(plat::EGfxPicture::OffscreenGl);
    plat::GfxSetScreenshots("", 1);
    plat::GfxHoldPicture(true);
  }

  // The game entry's wiring, then the run as the executable's entry makes it, except
  // that the state machine starts at the demo step and stops where the battle hands on
  // to the title: the title is left out, so these runs end after their battle.
  RegisterGameStartup();
  RegisterRoutine(kRoutineTitle, 0, nullptr);
  WatchBattleScreen(&run, &options);
  CApplication* pApp = GetApplication();
  run.bStarted = pApp->Init(nullptr);
  if (run.bStarted && !pApp->m_bQuit.load()) {
    if (options.iViewDistance >= 0) GetGameData()->m_Settings.m_iViewDistance = options.iViewDistance;
    CAppStateMachine& machine = pApp->m_StateMachine;
    if (options.play) {
      options.play();
    } else {
      machine.m_iAttractStep = iAttractStep;
      S_DEMO_DECK& deck = machine.m_DemoDeck;
      deck.m_pbyRows[0] = static_cast<uint8_t>(byDemoRow % kDemoRowCount);
      deck.m_dwHead = 0;
      deck.m_dwCount = 1;
      pApp->Run();
    }
    if (const char* pszReason = machine.GetStopReason()) run.sStopReason = pszReason;
    run.iFailedKind = GetFailedRoutineKind();
  }
  run.nExitCode = run.sStopReason.empty() ? 0 : kExitCodeScreenMissing;
  run.dwPresented = PresentedSoFar();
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
  plat::SetVirtualTicksPerRead(0);
  plat::UseRealClock();
  g_pWatchedRun = nullptr;
  g_pWatchOptions = nullptr;
  if (bPictures) {
    plat::GfxResetScreenshotsToEnvironment();
    plat::GfxHoldPicture(false);
    plat::GfxClearPicture();
  }
  plat::SetInstanceRegistryFolder(nullptr);
  plat::SetDocumentsFolderOverride(nullptr);
  fs::current_path(oldCwd);
  std::error_code ec;
  fs::remove_all(dirRun, ec);
  return run;
}

SAttractDemoRun RunSampleGame(const fs::path& dirTemp, const SAttractDemoOptions& options) {
  return RunAttractDemoStep(dirTemp, 0, 0, options);
}

}  // namespace game_test

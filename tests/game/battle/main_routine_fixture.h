// The battle screen's routine alone, for its tests: the set-up, load, battle frame and
// drawing replaced by logging steps, the effect, sound and menu seams by recording
// doubles, and a fader, a host and a routine sound step recording into the same log.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/display_mode.h"
#include "app/frame_timer.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "game/battle/battle_setup_screen.h"
#include "game/battle/main_routine.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "platform/headless/gfx_log.h"
#include "stage/world/stage_scene.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tests/support/doubles/battle_screen_seam_doubles.h"
#include "tests/support/watchdog.h"
#include "view/terrain/landscape.h"

namespace main_routine_test {

using battle_screen_test::CEffectRecordingDouble;
using battle_screen_test::CMenusRecordingDouble;
using battle_screen_test::CSeamLog;
using battle_screen_test::CSoundRecordingDouble;
using Lines = std::vector<std::string>;

// What the logging steps share with the test.
struct SStepScript {
  CSeamLog* pLog = nullptr;
  bool bSetupSucceeds = true;
  // Set on the objects record by the set-up step: a load that could not make an object.
  bool bSetupMarksFailed = false;
  // The set-up starts this job on the background job (null: none).
  CBackgroundJob::PFN_JOB pfnJob = nullptr;
  // Called by the set-up step: stands for what its loads note (null: nothing).
  void (*pfnNoteDuringSetup)() = nullptr;
  // The battle phase's update ends the routine with this result after that many calls.
  int nBattleUpdatesToEnd = -1;
  int32_t nBattleResult = 0;
  int nBattleUpdates = 0;
  int nResultsComputed = 0;
  // Whether the background job was still registered when the tear-down ran.
  bool bJobRegisteredAtTeardown = false;
};
inline SStepScript g_Script;

inline bool LogSetup(S_BATTLE_ARGS*) {
  g_Script.pLog->Add("step: SetupBattleScreen");
  if (g_Script.pfnNoteDuringSetup != nullptr) g_Script.pfnNoteDuringSetup();
  GetBattleScreenObjects().bFailed = g_Script.bSetupMarksFailed;
  if (g_Script.pfnJob != nullptr) {
    EXPECT_TRUE(StartBackgroundJob(g_Script.pfnJob));
  }
  return g_Script.bSetupSucceeds;
}
inline void LogStart(CMainRoutine& r) {
  g_Script.pLog->Add("step: StartBattle");
  r.m_bFrameResourcesHeld = true;
  r.m_bBattleStarted = true;
}
inline void LogRestart(CMainRoutine&) { g_Script.pLog->Add("step: RestartBattle"); }
inline void LogAcquire(CMainRoutine& r) {
  g_Script.pLog->Add("step: AcquireFrameResources");
  r.m_bFrameResourcesHeld = true;
}
inline void LogRelease(CMainRoutine& r) {
  g_Script.pLog->Add("step: ReleaseFrameResources");
  r.m_bFrameResourcesHeld = false;
}
inline void LogUpdateBattle(CMainRoutine& r) {
  g_Script.pLog->Add("step: UpdateBattlePhase");
  if (++g_Script.nBattleUpdates == g_Script.nBattleUpdatesToEnd) r.m_iResult = g_Script.nBattleResult;
}
inline void LogDrawBattle(CMainRoutine&) { g_Script.pLog->Add("step: DrawBattle"); }
inline void LogTeardown() {
  g_Script.pLog->Add("step: TeardownBattle");
  g_Script.bJobRegisteredAtTeardown = IsBackgroundJobRunning();
}
inline void LogResults() {
  g_Script.pLog->Add("step: ComputeBattleResults");
  ++g_Script.nResultsComputed;
}
inline void LogVariantStart() { g_Script.pLog->Add("step: ApplyStageVariantStart"); }
inline void LogRestoreCapture() { g_Script.pLog->Add("step: RestoreCapturedFrame"); }

class CFadeRecordingDouble : public IScreenFade {
 public:
  explicit CFadeRecordingDouble(CSeamLog* pLog) : m_pLog(pLog) {}
  void StartFade(int32_t nDirection, float fSeconds) override {
    m_pLog->Addf("fade: StartFade %d %g", nDirection, static_cast<double>(fSeconds));
  }
  void Update() override {}
  void Draw() override { m_pLog->Add("fade: Draw"); }
  bool IsFinished() override { return true; }
  CSeamLog* m_pLog;
};

class CHostRecordingDouble : public IRoutineHost {
 public:
  explicit CHostRecordingDouble(CSeamLog* pLog) : m_pLog(pLog) {}
  bool IsQuitRequested() override { return m_bQuit; }
  void PumpMessages() override {
    m_pLog->Add("host: PumpMessages");
    if (++m_nPumps == m_nQuitAtPump) m_bQuit = true;
  }
  void ServiceSoundDevice() override {
    m_pLog->Add("host: ServiceSoundDevice");
    // Stands for a device reset inside the present that follows.
    if (++m_nServices == m_nResetAtService) SetDeviceResetFlag(true);
  }
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override {
    *pnX = 0;
    *pnY = 60;
  }
  void RequestQuit() override {
    m_pLog->Add("host: RequestQuit");
    m_bQuit = true;
  }
  CSeamLog* m_pLog;
  bool m_bQuit = false;
  int m_nPumps = 0;
  int m_nQuitAtPump = -1;
  int m_nServices = 0;
  int m_nResetAtService = -1;
};

class CSoundStepRecordingDouble : public IRoutineSoundStep {
 public:
  explicit CSoundStepRecordingDouble(CSeamLog* pLog) : m_pLog(pLog) {}
  void UpdateFrame() override { m_pLog->Add("routine sound: UpdateFrame"); }
  bool IsMovieOpen() override { return false; }
  CSeamLog* m_pLog;
};

inline void ResetGameModeState() {
  CGameModeState& mode = GetGameModeState();
  mode.m_dwFlags = 0;
  mode.m_dwSetRequests = 0;
  mode.m_dwClearRequests = 0;
  mode.m_dwPrevFlags = 0;
  mode.m_nScenario = 0;
  mode.m_dwFrame = 0;
  mode.m_nOutcome = kOutcomeUndecided;
}

inline constexpr size_t kRoutineHeapSize = 256 * 1024;

// A device (640 x 480) on the virtual clock, the block heap, the background job's
// objects, the three seams, a fader, a host and a routine sound step all recording into
// one log, and the routine's steps replaced by logging ones.
class MainRoutineTest : public zeb2::DeviceTest {
 protected:
  void SetUp() override {
    plat::UseVirtualClock();
    plat::SetVirtualTicksPerRead(10);
    zeb2::DeviceTest::SetUp();
    m_pHeapBlock.reset(static_cast<uint8_t*>(std::aligned_alloc(16, kRoutineHeapSize)));
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pHeapBlock.get(), kRoutineHeapSize));
    ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
    m_SavedSettings = GetGameData()->m_Settings;
    GetGameData()->m_Settings.m_iResolution = 0;
    InitFrameTimer(&GetFrameTimer());
    ResetGameModeState();
    GetPlayerInfo().m_Player[0].m_nKoCount = 0;
    GetBattleScreenObjects() = S_BATTLE_SCREEN_OBJECTS{};
    SetDeviceResetFlag(false);
    SetLinkDataLoadingFlag(0);

    g_Script = SStepScript{};
    g_Script.pLog = &m_Log;
    S_MAIN_ROUTINE_STEPS& steps = GetMainRoutineSteps();
    steps.pfnSetupBattleScreen = LogSetup;
    steps.pfnStartBattle = LogStart;
    steps.pfnRestartBattle = LogRestart;
    steps.pfnAcquireFrameResources = LogAcquire;
    steps.pfnReleaseFrameResources = LogRelease;
    steps.pfnUpdateBattlePhase = LogUpdateBattle;
    steps.pfnDrawBattle = LogDrawBattle;
    steps.pfnTeardownBattle = LogTeardown;
    steps.pfnComputeBattleResults = LogResults;
    steps.pfnApplyStageVariantStart = LogVariantStart;
    steps.pfnRestoreCapturedFrame = LogRestoreCapture;

    RegisterBattleEffectServices(&m_Effects);
    RegisterBattleSoundServices(&m_Sound);
    RegisterBattleMenus(&m_Menus);
    RegisterScreenFade(&m_Fade);
    SetRoutineHost(&m_Host);
  }
  void TearDown() override {
    CloseBackgroundJob();
    GetMainRoutineSteps() = GetDefaultMainRoutineSteps();
    RegisterBattleEffectServices(nullptr);
    RegisterBattleSoundServices(nullptr);
    RegisterBattleMenus(nullptr);
    RegisterScreenFade(nullptr);
    SetRoutineHost(nullptr);
    SetRoutineSoundStep(nullptr);
    ClearRoutineRegistry();
    ResetGameModeState();
    GetBattleScreenObjects() = S_BATTLE_SCREEN_OBJECTS{};
    SetDeviceResetFlag(false);
    GetGameData()->m_Settings = m_SavedSettings;
    EXPECT_TRUE(GetGameHeap().ForgetRegion());
    zeb2::DeviceTest::TearDown();
    plat::UseRealClock();
  }

  // One frame of the loop's phase work: the update, the commit and the switch.
  int32_t Frame(CMainRoutine& routine) {
    routine.Update();
    const int32_t nWanted = routine.CommitPhaseRequests();
    routine.SwitchPhase(nWanted);
    return routine.m_nPhase;
  }
  Lines TakeLog() { return std::move(m_Log.m_Lines); }

  // The device's frame calls, by name.
  Lines FrameCalls() const {
    Lines calls;
    for (const plat::GfxLogRecord& r : Log().Records()) {
      if (r.eCall == plat::GfxCall::BeginScene) calls.push_back("begin");
      if (r.eCall == plat::GfxCall::EndScene) calls.push_back("end");
      if (r.eCall == plat::GfxCall::Present) calls.push_back("present");
      if (r.eCall == plat::GfxCall::Clear) calls.push_back(r.a[2] == 0xFF000000u ? "clear-black" : "clear-other");
    }
    return calls;
  }

  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeDeleter> m_pHeapBlock;
  S_GAME_SETTINGS m_SavedSettings;
  CSeamLog m_Log;
  CEffectRecordingDouble m_Effects{&m_Log};
  CSoundRecordingDouble m_Sound{&m_Log};
  CMenusRecordingDouble m_Menus{&m_Log};
  CFadeRecordingDouble m_Fade{&m_Log};
  CHostRecordingDouble m_Host{&m_Log};
  test_support::CWatchdog m_Watchdog{std::chrono::seconds(60)};
};

}  // namespace main_routine_test

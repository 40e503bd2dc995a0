// The battle screen's routine with a real battle load on the background job: the
// loading phase waits for it, a failed load ends the routine, and the release waits for
// the load to notice the stop request.
#include <atomic>

#include "tests/game/battle/main_routine_fixture.h"

namespace main_routine_test {
namespace {

std::atomic<bool> g_bLoadMayEnd{false};
std::atomic<bool> g_bLoadSawStop{false};

// A load that runs until the test lets it end or the routine asks it to stop.
void WaitingLoadJob() {
  while (!g_bLoadMayEnd.load()) {
    if (IsBackgroundJobStopRequested()) {
      g_bLoadSawStop = true;
      return;
    }
    plat::Sleep(1);
  }
}

TEST_F(MainRoutineTest, ALoadThatCouldNotMakeAnObjectEndsWithResultTwoInsteadOfStartingTheBattle) {
  g_bLoadMayEnd = false;
  g_Script.pfnJob = WaitingLoadJob;
  g_Script.bSetupMarksFailed = true;  // written before the job starts, read once it ended
  RegisterBattleMenus(nullptr);
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  S_BATTLE_ARGS args;
  CMainRoutine routine;
  routine.Init(&args);
  EXPECT_EQ(routine.m_iResult, kRoutineResultRunning) << "the load still runs";
  EXPECT_EQ(Frame(routine), kBattlePhaseLoading);
  g_bLoadMayEnd = true;
  while (IsBackgroundJobRunning() && routine.m_iResult == kRoutineResultRunning) {
    plat::Sleep(1);
    Frame(routine);
  }
  EXPECT_EQ(routine.m_iResult, 2);
  EXPECT_EQ(routine.m_nPhase, kBattlePhaseLoading) << "the battle never started";
  routine.Release();
  const Lines log = TakeLog();
  for (const std::string& line : log) EXPECT_NE(line, "step: StartBattle");
  EXPECT_EQ(log.back(), "step: TeardownBattle");
}

TEST_F(MainRoutineTest, WithoutMenusADemoReachesTheBattleOnceTheLoadHasFinished) {
  g_bLoadMayEnd = false;
  g_Script.pfnJob = WaitingLoadJob;
  RegisterBattleMenus(nullptr);
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  S_BATTLE_ARGS args;
  CMainRoutine routine;
  routine.Init(&args);
  ASSERT_EQ(routine.m_nPhase, kBattlePhaseLoading);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Frame(routine), kBattlePhaseLoading) << "the load still runs";
  g_bLoadMayEnd = true;
  int nFrames = 0;
  while (routine.m_nPhase == kBattlePhaseLoading && nFrames < 1000) {
    plat::Sleep(1);
    Frame(routine);
    ++nFrames;
  }
  EXPECT_EQ(routine.m_nPhase, kBattlePhasePlay);
  EXPECT_TRUE(routine.m_bBattleStarted);
  EXPECT_FALSE(IsBackgroundJobRunning()) << "the finished load was reaped";
  EXPECT_FALSE(GetGameModeState().TestFlags(kGameModeFlagLoading));
  EXPECT_EQ(Frame(routine), kBattlePhasePlay);
  routine.Release();
  const Lines log = TakeLog();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[1], "step: StartBattle");
  EXPECT_EQ(log[2], "step: UpdateBattlePhase");
  EXPECT_EQ(Lines(log.end() - 2, log.end()), (Lines{"step: ReleaseFrameResources", "step: TeardownBattle"}));
}

TEST_F(MainRoutineTest, QuitInTheBriefingGivesThreeAndTheReleaseWaitsForTheLoad) {
  g_bLoadMayEnd = false;
  g_bLoadSawStop = false;
  g_Script.pfnJob = WaitingLoadJob;
  GetGameModeState().m_dwFlags = kGameModeFlagFreeMode;
  m_Host.m_nQuitAtPump = 4;
  S_BATTLE_ARGS args;
  CMainRoutine routine;
  routine.Init(&args);
  ASSERT_EQ(routine.m_nPhase, kBattlePhaseBriefing);
  EXPECT_EQ(routine.Run(), kRoutineResultQuit);
  EXPECT_EQ(routine.m_nPhase, kBattlePhaseBriefing);
  EXPECT_TRUE(IsBackgroundJobRunning()) << "the load was still running when the loop ended";
  routine.Release();
  EXPECT_TRUE(g_bLoadSawStop.load()) << "the load saw the stop request";
  EXPECT_FALSE(g_Script.bJobRegisteredAtTeardown) << "the tear-down ran after the load had ended";
  EXPECT_FALSE(IsBackgroundJobRunning());
  const Lines log = TakeLog();
  for (const std::string& line : log) EXPECT_NE(line, "step: ReleaseFrameResources");
  EXPECT_EQ(log.back(), "step: TeardownBattle");
}

TEST_F(MainRoutineTest, ADeviceResetWhileTheLoadRunsLeavesWhatTheLoadBuildsToIt) {
  // A stage scene with a ground as the load may be building it (a cell it has set).
  struct FreeDeleterLocal {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<void, FreeDeleterLocal> pSceneBlock(std::aligned_alloc(16, (sizeof(CStageScene) + 15) & ~size_t{15}));
  CStageScene* pScene = ::new (pSceneBlock.get()) CStageScene();
  Terrain::Landscape ground;
  ground.m_nCamCellX = 7;
  pScene->m_apNearGround[0] = &ground;

  g_bLoadMayEnd = false;
  g_Script.pfnJob = WaitingLoadJob;
  RegisterBattleMenus(nullptr);
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  S_BATTLE_ARGS args;
  CMainRoutine routine;
  routine.Init(&args);
  ASSERT_EQ(routine.m_nPhase, kBattlePhaseLoading);
  GetBattleScreenObjects().pStageScene = pScene;
  (void)TakeLog();

  // The effect hub's battle resources, the stage and the saved frame copy are the
  // job's while it runs.
  routine.RecoverFromDeviceReset();
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(ground.m_nCamCellX, 7);

  g_bLoadMayEnd = true;
  while (!IsBackgroundJobDone()) plat::Sleep(1);
  routine.RecoverFromDeviceReset();
  EXPECT_EQ(TakeLog(), (Lines{"effect: RebuildEffectDeviceResources", "step: RestoreCapturedFrame"}));
  EXPECT_EQ(ground.m_nCamCellX, -1);

  routine.Release();
  GetBattleScreenObjects().pStageScene = nullptr;
  pScene->m_apNearGround[0] = nullptr;
  pScene->~CStageScene();
}

}  // namespace
}  // namespace main_routine_test

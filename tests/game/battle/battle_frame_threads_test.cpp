// The battle frame over a whole battle: the sample battle on the mini stage, loaded on
// the job thread, then the battle screen's own frames with the real steps: actors, the
// member spawner, the stage, the cameras and the rules, under each kind of frame, and
// the heaps over many frames.
#include <gtest/gtest.h>

#include <vector>

#include "actor/scene/act_model_world.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "app/core/game_heap.h"
#include "app/frame_timer.h"
#include "battle/core/game_mode_state.h"
#include "game/battle/battle_frame.h"
#include "game/battle/battle_setup_screen.h"
#include "game/battle/main_routine.h"
#include "stage/stage_lifecycle.h"
#include "tests/actor/battle_frame_fixture.h"
#include "tests/stage/stage_lifecycle_fixture.h"
#include "tests/support/doubles/battle_sound_services_double.h"

namespace {

class BattleScreenFrameTest : public actor_test::BattleFrameTest {
 protected:
  void TearDown() override {
    GetBattleScreenObjects().pStageScene = nullptr;
    actor_test::BattleFrameTest::TearDown();
  }
  // The load and the battle screen's entry; the battle screen's stage is the fixture's.
  void StartBattle() {
    OpenBattle();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(LoadBattleOnJob());
    EnterBattle();
    ASSERT_FALSE(HasFatalFailure());
    GetBattleScreenObjects().pStageScene = m_pStage;
    m_Routine.m_iResult = kRoutineResultRunning;
  }
  void Frames(int nFrames) {
    for (int f = 0; f < nFrames; ++f) ::RunBattleFrame(m_Routine);
  }
  size_t ListedComputerOfficers() const {
    size_t n = 0;
    const CActWorld& world = *m_pMgr->m_pActWorld;
    for (const CActData* pActor : world.m_ActorList) {
      if (pActor->m_nOfficer >= 0 && pActor->m_nOfficer < 150 && pActor->m_nOfficer != world.m_anPlayerOfficer[0]) ++n;
    }
    return n;
  }

  CMainRoutine m_Routine;
};

TEST_F(BattleScreenFrameTest, SixtyFramesRunTheWholeBattle) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  const uint32_t dwBattleFrame = GetGameModeState().m_dwFrame;
  const uint32_t dwStageFrame = m_pStage->m_dwStageFrameCounter;
  const uint32_t dwModelFrame = m_pMgr->m_pModelWorld->m_dwFrame;
  EXPECT_EQ(ListedComputerOfficers(), 0u) << "no officer has a body before the first frame";
  Frames(60);
  EXPECT_EQ(m_pMgr->m_fFrameClock, 60.0f) << "the actors' action pass ran each frame";
  EXPECT_EQ(m_pMgr->m_pModelWorld->m_dwFrame, dwModelFrame + 60);
  EXPECT_EQ(GetGameModeState().m_dwFrame, dwBattleFrame + 60) << "the rules step ran each frame";
  EXPECT_EQ(m_pStage->m_dwStageFrameCounter, dwStageFrame + 60);
  EXPECT_GT(ListedComputerOfficers(), 0u) << "the member spawner brought officers in";
  EXPECT_EQ(m_Routine.m_iResult, kRoutineResultRunning);
  EXPECT_EQ(m_pMgr->m_bUpdating, 0);
}

TEST_F(BattleScreenFrameTest, EachKindOfFrameRunsItsSteps) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  Frames(5);
  struct S_CASE {
    const char* pName;
    uint32_t dwFlags;
    bool bActions;  // the action pass and the manager's clock
    bool bModels;   // the model world's steps
    bool bClock;    // the rules step (the battle clock)
  };
  const S_CASE aCases[] = {
      {"a running battle", 0, true, true, true},
      {"a time stop", kGameModeFlagTimeStop, false, true, false},
      {"the opening fly-through", kGameModeFlagFlyThrough, false, false, false},
      {"the opening camera: only the event manager of the rules", kGameModeFlagOpeningCamera, true, true, false},
  };
  CGameModeState& mode = GetGameModeState();
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pName);
    const float fClock = m_pMgr->m_fFrameClock;
    const uint32_t dwModels = m_pMgr->m_pModelWorld->m_dwFrame;
    const uint32_t dwBattle = mode.m_dwFrame;
    const uint32_t dwStage = m_pStage->m_dwStageFrameCounter;
    mode.SetFlagBits(c.dwFlags);
    ::RunBattleFrame(m_Routine);
    mode.ClearFlagBits(c.dwFlags);
    EXPECT_EQ(m_pMgr->m_fFrameClock, fClock + (c.bActions ? 1.0f : 0.0f));
    EXPECT_EQ(m_pMgr->m_pModelWorld->m_dwFrame, dwModels + (c.bModels ? 1u : 0u));
    EXPECT_EQ(mode.m_dwFrame, dwBattle + (c.bClock ? 1u : 0u));
    EXPECT_EQ(m_pStage->m_dwStageFrameCounter, dwStage + 1) << "the stage steps in every kind of frame";
    EXPECT_EQ(m_pMgr->m_bUpdating, 0);
  }
}

// The battle sound manager has two frame steps: the listener mapping inside the actors'
// action pass and its own update from the battle frame. Each runs once a frame.
TEST_F(BattleScreenFrameTest, EachBattleSoundStepRunsOnceAFrame) {
  struct CSoundStepCounter final : CBattleSoundServicesDouble {
    void StepBattleSoundFrame() override { ++nMapping; }
    void UpdateBattleSoundManager() override { ++nUpdate; }
    int nMapping = 0;
    int nUpdate = 0;
  } sound;
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  Frames(5);
  RegisterBattleSoundServices(&sound);
  struct S_CASE {
    const char* pName;
    uint32_t dwFlags;
    int nMapping;  // the action pass runs (it only steps the sound in a time stop)
  };
  const S_CASE aCases[] = {
      {"a running battle", 0, 1},
      {"a time stop", kGameModeFlagTimeStop, 1},
      {"the opening fly-through", kGameModeFlagFlyThrough, 0},
      {"the opening camera", kGameModeFlagOpeningCamera, 1},
  };
  CGameModeState& mode = GetGameModeState();
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pName);
    sound.nMapping = sound.nUpdate = 0;
    mode.SetFlagBits(c.dwFlags);
    ::RunBattleFrame(m_Routine);
    mode.ClearFlagBits(c.dwFlags);
    EXPECT_EQ(sound.nMapping, c.nMapping);
    EXPECT_EQ(sound.nUpdate, 1);
  }
  RegisterBattleSoundServices(nullptr);
}

TEST_F(BattleScreenFrameTest, CatchUpFramesRunTheBattleAsOften) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  const float fClock = m_pMgr->m_fFrameClock;
  GetFrameTimer().accumulatedFrames = 4.5f;
  RunBattleFrames(m_Routine);
  EXPECT_EQ(m_pMgr->m_fFrameClock, fClock + 4.0f);
  EXPECT_FALSE(GetFrameTimer().catchingUp);
  ResetFrameTimerPerFrame(&GetFrameTimer());
}

TEST_F(BattleScreenFrameTest, SteadyFramesKeepTheHeapsAsTheyAre) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  // The spawner brings the officers near the player in during the first frames.
  Frames(120);
  const uint32_t dwFree = GetGameHeap().GetFreeBytes();
  const size_t nEngine = stage_test::EngineAllocatorUsed();
  Frames(600);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);
  EXPECT_EQ(stage_test::EngineAllocatorUsed(), nEngine);
  EXPECT_EQ(m_Routine.m_iResult, kRoutineResultRunning);
}

}  // namespace

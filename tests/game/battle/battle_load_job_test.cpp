// The battle load on the sample battle: its steps and progress, device work only in
// the job's hand-overs, a stop after any step and a refused object leaving nothing
// behind, and the battle's frame resources for one and two players.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actor/action_mgr.h"
#include "actor/scene/act_model_world.h"
#include "actor/combat/actor_contacts.h"
#include "app/core/game_heap.h"
#include "app/game_systems.h"
#include "app/save/game_data.h"
#include "app/loading_progress.h"
#include "ai/route/route_search.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/scene/material_shader_table.h"
#include "game/battle/battle_draw.h"
#include "game/battle/battle_load_job.h"
#include "game/battle/battle_setup_screen.h"
#include "game/battle/main_routine.h"
#include "stage/world/stage_env.h"
#include "stage/world/stage_scene.h"
#include "stage/world/stage_texture_set.h"
#include "tests/game/battle/battle_load_fixture.h"
#include "tests/support/doubles/battle_screen_seam_doubles.h"
#include "view/stage_draw/battle_shadow_map.h"

namespace battle_load_test {

namespace {

// The progress after each of the 15 steps. The actors' resource loading inside step 4
// raises the same step by its own item count, so from step 4 on the value is at least
// the step's.
constexpr int32_t kStepProgress[16] = {0, 1, 5, 6, 7, 8, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
// The height checks below rest on this setting: the one-player target is expected 720 high, and
// two players get targets of 360, half of that.
constexpr int32_t kResolution1280x720 = 3;

// Adds recording doubles for the effect and sound services to the load fixture. Both write into
// one log, so a test can check the order of calls across the two services and not just within one.
class BattleLoadJobTest : public BattleLoadTest {
 protected:
  void SetUp() override {
    BattleLoadTest::SetUp();
    RegisterBattleEffectServices(&m_Effects);
    RegisterBattleSoundServices(&m_Sound);
    m_iSavedResolution = GetGameData()->m_Settings.m_iResolution;
    GetGameData()->m_Settings.m_iResolution = kResolution1280x720;
  }
  // The doubles stay registered until the base has torn down, so a service call made during that
  // step still reaches a live object. The resolution goes back first because the game data
  // outlives the test.
  void TearDown() override {
    GetGameData()->m_Settings.m_iResolution = m_iSavedResolution;
    BattleLoadTest::TearDown();
    RegisterBattleEffectServices(nullptr);
    RegisterBattleSoundServices(nullptr);
  }
  // Matches a whole line, arguments included, so a line with another argument does not count as
  // found.
  bool Logged(const std::string& line) const {
    return std::find(m_Log.m_Lines.begin(), m_Log.m_Lines.end(), line) != m_Log.m_Lines.end();
  }

  // Declared ahead of the doubles that hold its address: members are built in this order and
  // destroyed in reverse, so the log outlives both.
  battle_screen_test::CSeamLog m_Log;
  battle_screen_test::CEffectRecordingDouble m_Effects{&m_Log};
  battle_screen_test::CSoundRecordingDouble m_Sound{&m_Log};
  int32_t m_iSavedResolution = 0;
};

TEST_F(BattleLoadJobTest, LoadsTheSampleBattleWithRisingProgressAndDeviceWorkOnlyInHandOvers) {
  RunLoad();
  const S_BATTLE_SCREEN_OBJECTS& objects = GetBattleScreenObjects();
  EXPECT_FALSE(objects.bFailed);
  for (int32_t nStep = 1; nStep <= 15; ++nStep) EXPECT_EQ(m_anStepProgress[nStep], kStepProgress[nStep]) << nStep;
  // Equal neighbours still count as sorted, so reading the same progress twice passes and only a
  // drop fails.
  EXPECT_TRUE(std::is_sorted(m_aSeenProgress.begin(), m_aSeenProgress.end())) << "the progress never went down";
  EXPECT_EQ(m_aSeenProgress.back(), kLoadingProgressComplete);
  EXPECT_EQ(m_dwForeignCalls, 0u) << "device calls from the job outside its hand-overs";

  // What the steps made.
  ASSERT_NE(objects.pTextureSet, nullptr);
  EXPECT_EQ(objects.pTextureSet, GetStageTextureSet());
  ASSERT_NE(objects.pShaderTable, nullptr);
  EXPECT_EQ(objects.pShaderTable->GetOwner(), GetBattleViewSet()->m_pBattleScene);
  ASSERT_NE(objects.pShadowMap, nullptr);
  EXPECT_NE(objects.pShadowMap->GetSlot(CBattleShadowMap::kSlotShadow), CBattleShadowMap::kNoSlot)
      << "the shadow library entered in the table";
  EXPECT_NE(objects.pLightSet, nullptr);
  ASSERT_NE(objects.pEnvironment, nullptr);
  EXPECT_TRUE(objects.pEnvironment->DeletesFinishedRequests()) << "set up for the stage";
  EXPECT_EQ(objects.pStageScene, m_pStage) << "the existing stage scene is used";
  EXPECT_EQ(m_pStage->m_nStage, GetGameFlow()->m_iStage);
  EXPECT_TRUE(GetGameModeState().TestFlags(kGameModeFlagStageLoaded));
  const S_STAGE_RENDER& render = GetStageRender();
  EXPECT_EQ(render.pTable, objects.pShaderTable);
  EXPECT_EQ(render.pShadowMap, objects.pShadowMap);
  EXPECT_EQ(render.pEnvironment, objects.pEnvironment);
  EXPECT_EQ(render.pScene, GetBattleViewSet()->m_pBattleScene);
  EXPECT_EQ(render.apMaterials[0], objects.pTextureSet->GetSlot(CStageTextureSet::kSlotObjects));
  CActionMgr* pMgr = GetActiveActionMgr();
  ASSERT_NE(pMgr, nullptr);
  EXPECT_EQ(GetActBattleState(), GetBattleState());
  EXPECT_NE(g_pRouteSearch, nullptr);
  // The sound manager, then the effects' battle start, last.
  const std::vector<std::string> tail(m_Log.m_Lines.end() - std::min<size_t>(2, m_Log.m_Lines.size()),
                                      m_Log.m_Lines.end());
  // The std::min above keeps the range valid when the log holds fewer than two lines; the shorter
  // copy then fails this comparison.
  EXPECT_EQ(tail, (std::vector<std::string>{"sound: CreateBattleSoundManager", "effect: StartBattleEffects"}));

  // One player: the frame resources, held once, and given back.
  CMainRoutine routine;
  // Emptied so that the exact comparison below sees only what acquiring the frame resources
  // writes.
  m_Log.m_Lines.clear();
  InitGameSystems();
  routine.AcquireFrameResources();
  // The second call comes while the resources are held and must do nothing: if it created them
  // again, the log compared below would hold further lines.
  routine.AcquireFrameResources();
  EXPECT_TRUE(routine.m_bFrameResourcesHeld);
  EXPECT_NE(pMgr->m_pContacts->m_pTree, nullptr) << "the contact tree";
  EXPECT_NE(GetBattleState()->m_Mission.m_pListBuffer, nullptr);
  const S_SCENE_TARGETS* pTargets = GetSceneTargets();
  ASSERT_NE(pTargets, nullptr);
  EXPECT_EQ(pTargets->dwLayout, 0u);
  ASSERT_NE(pTargets->apTarget[3], nullptr);
  EXPECT_EQ(pTargets->apTarget[3]->GetEntry()->wHeight, 720u);
  EXPECT_EQ(m_Log.m_Lines, (std::vector<std::string>{"effect: CreateEffectChannels", "effect: CreateEnginePostEffects 0",
                                                     "effect: SetupEffectTargets capture"}));
  m_Log.m_Lines.clear();
  routine.ReleaseFrameResources();
  // A release with nothing held must be silent too, or the exact list below would not match.
  routine.ReleaseFrameResources();
  EXPECT_FALSE(routine.m_bFrameResourcesHeld);
  EXPECT_EQ(pMgr->m_pContacts->m_pTree, nullptr);
  EXPECT_EQ(GetBattleState()->m_Mission.m_pListBuffer, nullptr);
  EXPECT_EQ(pTargets->dwLayout, kSceneTargetLayoutNone);
  // The release runs in the reverse of the creation order: targets, then post effects, then
  // channels.
  EXPECT_EQ(m_Log.m_Lines, (std::vector<std::string>{"effect: ReleaseEffectTargets", "effect: ReleaseEnginePostEffects",
                                                     "effect: ReleaseEffectChannels"}));
  ShutdownGameSystems();

  FreeLoadedBattle();
  ExpectBaseline("after the tear-down");
}

TEST_F(BattleLoadJobTest, AStopAfterAnyStepEndsTheLoadThereAndTheTearDownFreesEverything) {
  // Stops at 14 because step 15 is the last; after it there is no next step whose absence could be
  // checked.
  for (int32_t nStop = 1; nStop < 15; ++nStop) {
    SCOPED_TRACE("stop after step " + std::to_string(nStop));
    m_Log.m_Lines.clear();
    LoadScript().nStopAfter = nStop;
    RunLoad();
    EXPECT_EQ(GetLoadingProgress(), kStepProgress[nStop]);
    // A step's entry is nonzero once it has ended, since the smallest expected value is 1, so 0
    // shows that the step never got there.
    EXPECT_EQ(m_anStepProgress[nStop + 1], 0) << "the next step did not end";
    EXPECT_FALSE(GetBattleScreenObjects().bFailed) << "a stop is no failure";
    // Each of these comparisons ties a result to the step that makes it: the action manager to
    // step 4, the stage-loaded flag to step 6, the sound manager to step 14. A stop after step 5,
    // for example, must leave a manager but no flag.
    EXPECT_EQ(GetActiveActionMgr() != nullptr, nStop >= 4);
    EXPECT_EQ(GetGameModeState().TestFlags(kGameModeFlagStageLoaded), nStop >= 6);
    EXPECT_EQ(Logged("sound: CreateBattleSoundManager"), nStop >= 14);
    EXPECT_FALSE(Logged("effect: StartBattleEffects"));
    EXPECT_EQ(m_dwForeignCalls, 0u);
    FreeLoadedBattle();
    // Compared inside the loop, so a leftover is reported with the step that caused it and does
    // not carry into the next pass.
    ExpectBaseline("after the tear-down");
  }
}

TEST_F(BattleLoadJobTest, AnObjectTheHeapRefusesStopsTheLoadAsAFailure) {
  // The heap is used up after step 3, which makes step 4 the one refused. The progress therefore
  // stays at 6 and no action manager exists.
  LoadScript().nHogAfter = 3;
  RunLoad();
  // The memory taken to provoke the refusal is given back before the baseline is compared.
  FreeHog();
  EXPECT_TRUE(GetBattleScreenObjects().bFailed);
  EXPECT_EQ(GetActiveActionMgr(), nullptr);
  EXPECT_EQ(GetLoadingProgress(), kStepProgress[3]);
  EXPECT_FALSE(Logged("sound: CreateBattleSoundManager"));
  FreeLoadedBattle();
  ExpectBaseline("after the tear-down");
}

// No battle is loaded here: the split mode and the game systems are enough to acquire the frame
// resources.
TEST_F(BattleLoadJobTest, TwoPlayersAt1280x720GetFiveTargetsOfHalfTheHeightInLayout1) {
  SetSplit(true);
  InitGameSystems();
  CMainRoutine routine;
  routine.AcquireFrameResources();
  const S_SCENE_TARGETS* pTargets = GetSceneTargets();
  ASSERT_NE(pTargets, nullptr);
  EXPECT_EQ(pTargets->dwLayout, 1u);
  for (uint32_t i = 0; i < 5; ++i) {
    ASSERT_NE(pTargets->apTarget[i], nullptr) << i;
    EXPECT_EQ(pTargets->apTarget[i]->GetEntry()->wWidth, 1280u) << i;
    EXPECT_EQ(pTargets->apTarget[i]->GetEntry()->wHeight, 360u) << i;
  }
  ASSERT_NE(pTargets->pDepth, nullptr);
  EXPECT_EQ(pTargets->pDepth->GetHeight(), 360u);
  EXPECT_TRUE(Logged("effect: CreateEnginePostEffects 1"));
  routine.ReleaseFrameResources();
  EXPECT_EQ(pTargets->dwLayout, kSceneTargetLayoutNone);
  // Checks six slots although five were required above, so nothing may remain in the last one
  // either.
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(pTargets->apTarget[i], nullptr) << i;
  EXPECT_EQ(pTargets->pDepth, nullptr);
  ShutdownGameSystems();
  // The split is undone before the baseline check, as it was set before the resources were
  // acquired.
  SetSplit(false);
  ExpectBaseline("after the release");
}

}  // namespace
}  // namespace battle_load_test

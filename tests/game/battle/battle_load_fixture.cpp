#include "tests/game/battle/battle_load_fixture.h"

#include "actor/action_mgr.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/loading_progress.h"
#include "ai/battle_world.h"
#include "ai/route/route_search.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_effect_services.h"
#include "battle/services/battle_sound_services.h"
#include "engine/render/dx9_graphics_device.h"
#include "game/battle/battle_load_job.h"
#include "game/battle/battle_setup_screen.h"
#include "platform/gfx.h"
#include "platform/os.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_env.h"
#include "stage/world/stage_texture_set.h"
#include "ui/hud/battle_hud_manager.h"
#include "view/camera/view_control_manager.h"
#include "view/core/view_set.h"

namespace battle_load_test {

namespace {

constexpr uint32_t kLoadTestSceneBytes = 8u << 20;

// Written by the job's step hook, read once the job has been reaped.
std::array<int32_t, 16> g_anLoadStepProgress{};
std::vector<void*> g_apHog;

void LoadTestStepDone(int32_t nStep) {
  g_anLoadStepProgress[static_cast<size_t>(nStep)] = GetLoadingProgress();
  const S_LOAD_SCRIPT& script = LoadScript();
  if (nStep == script.nHogAfter) {
    // Every free byte of the game heap, biggest blocks first.
    for (size_t n = GetGameHeap().GetFreeBytes(); n >= 16;) {
      void* p = GameHeapAlloc(16, n);
      if (p != nullptr) {
        g_apHog.push_back(p);
      } else {
        n /= 2;
      }
    }
  }
  if (nStep == script.nStopAfter) RequestBackgroundJobStop();
}

}  // namespace

S_LOAD_SCRIPT& LoadScript() {
  static S_LOAD_SCRIPT script;
  return script;
}

void FreeHog() {
  for (void* p : g_apHog) GetGameHeap().Free(p);
  g_apHog.clear();
}

void BattleLoadTest::SetUp() {
  BattleFrameTest::SetUp();
  if (HasFatalFailure()) return;
  OpenBattle();
  if (HasFatalFailure()) return;
  // The load sets the view set's scene up itself.
  GetBattleViewSet()->ReleaseBattleScene();
  // Made at start-up in the game.
  ASSERT_NE(CreateViewControlManager(), nullptr);
  GetBattleScreenObjects() = S_BATTLE_SCREEN_OBJECTS{};
  GetBattleLoadOptions() = S_BATTLE_LOAD_OPTIONS{};
  GetBattleLoadOptions().dwSceneBytes = kLoadTestSceneBytes;
  GetBattleLoadOptions().pfnStepDone = &LoadTestStepDone;
  LoadScript() = S_LOAD_SCRIPT{};
  m_dwBaseHeap = GetGameHeap().GetFreeBytes();
  m_nBaseEngine = stage_test::EngineAllocatorUsed();
  m_dwBaseDevice = m_pDevice->GetDeviceAllocator()->GetUsedSize();
  m_dwBaseObjects = plat::GfxLiveObjectCount();
}

void BattleLoadTest::TearDown() {
  FreeLoadedBattle();
  FreeHog();
  GetBattleLoadOptions() = S_BATTLE_LOAD_OPTIONS{};
  LoadScript() = S_LOAD_SCRIPT{};
  DestroyViewControlManager();
  // The fixture's stage render again, for its own stage tear-down.
  S_STAGE_RENDER render;
  render.pDevice = m_pDevice;
  render.pScene = m_pScene;
  render.pTable = &m_Table;
  SetStageRender(render);
  BattleFrameTest::TearDown();
}

void BattleLoadTest::RunLoad() {
  g_anLoadStepProgress.fill(0);
  m_aSeenProgress.clear();
  ResetLoadingProgress();
  // The battle set-up makes the AI world before it starts the load.
  ASSERT_TRUE(CBattleWorld::Create());
  GetBattleWorld()->Init();
  const uint32_t dwForeignBefore = plat::GetGfxForeignCallCount(D3D());
  ASSERT_TRUE(StartBackgroundJob(&LoadBattleJob));
  uint32_t uFrame = 0;
  while (!IsBackgroundJobDone()) {
    // The loading phase's frame: the phase requests committed, device work of its own,
    // the progress read, the job's hand-over served.
    GetGameModeState().CommitRequests();
    m_pDevice->SetAlphaBlendEnable((uFrame++ & 1u) != 0);
    m_aSeenProgress.push_back(GetLoadingProgress());
    ServeBackgroundJobDeviceAccess();
    plat::Sleep(1);
  }
  m_aSeenProgress.push_back(GetLoadingProgress());
  m_anStepProgress = g_anLoadStepProgress;
  m_dwForeignCalls = plat::GetGfxForeignCallCount(D3D()) - dwForeignBefore;
}

void BattleLoadTest::FreeLoadedBattle() {
  // TeardownBattle's order for what the load makes.
  if (IBattleEffectServices* p = GetBattleEffectServices()) p->EndBattleEffects();
  if (IBattleSoundServices* p = GetBattleSoundServices()) p->DestroyBattleSoundManager();
  if (CViewControlManager* pCameras = GetViewControlManager()) pCameras->EndBattle();
  ReleaseBattleHud();
  S_BATTLE_SCREEN_OBJECTS& objects = GetBattleScreenObjects();
  // The stage scene is the lifecycle fixture's, which destroys it.
  if (objects.pStageScene != nullptr) StageTerm(objects.pStageScene);
  DestroyInHeap(&objects.pEnvironment);
  if (CActionMgr* pMgr = GetActiveActionMgr()) {
    pMgr->EndBattle();
    CActionMgr::Delete(pMgr);
  }
  SetActBattleState(nullptr);
  SetActBattleRunning(false);
  CRouteSearch::Destroy();
  ReleaseBattleScene();
  ReleaseStageTextureSet();
  CBattleWorld::Destroy();
  GetGameModeState().ClearFlagBits(kGameModeFlagStageLoaded);
  objects = S_BATTLE_SCREEN_OBJECTS{};
}

void BattleLoadTest::ExpectBaseline(const std::string& context) const {
  SCOPED_TRACE(context);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwBaseHeap) << "game heap";
  EXPECT_EQ(stage_test::EngineAllocatorUsed(), m_nBaseEngine) << "engine allocator";
  EXPECT_EQ(m_pDevice->GetDeviceAllocator()->GetUsedSize(), m_dwBaseDevice) << "device allocator";
  EXPECT_EQ(plat::GfxLiveObjectCount(), m_dwBaseObjects) << "device objects";
}

}  // namespace battle_load_test

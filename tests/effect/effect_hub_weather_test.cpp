// The hub's weather and effect render target in a battle: made with the set-up (the
// target only with its program file), updated with the frame, drawn straight into the
// view or, on stage 1, through the target, rebuilt after a device reset and released
// with the battle's end.
#include <gtest/gtest.h>

#include "app/game_flow.h"
#include "battle/core/game_mode_state.h"
#include "effect/effect_services_impl.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/scene/material_shader_table.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tools/effect/copy_depth_program.h"
#include "view/core/view_set.h"

namespace effect_test {
namespace {

// Runs battles on a battle view set and checks the hub's weather and render target at each stage.
// SetUp prepares the view set and a shader table on its scene but starts no hub; each test does
// that through BeginBattle, choosing whether the copy program's file is written. The tests then
// compare hub state, the graphics log, and heap or object counts around a step. The mode flags and
// stage number are globals that outlive a test, so SetUp saves them before forcing its own values
// and TearDown puts them back.
class EffectHubWeatherTest : public EffectHubTest {
 protected:
  void SetUp() override {
    EffectHubTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // asked for here before going on.
    if (HasFatalFailure()) return;
    m_dwModeBefore = GetGameModeState().m_dwFlags;
    m_nStageBefore = GetGameFlow()->m_iStage;
    GetGameModeState().m_dwFlags = 0;
    GetGameFlow()->m_iStage = 1;
    CBattleViewSet* pViews = CreateBattleViewSet();
    ASSERT_NE(pViews, nullptr);
    ASSERT_TRUE(pViews->Setup(8u << 20, false));
    m_Table.Init(pViews->m_pBattleScene);
  }

  void TearDown() override {
    if (CEffectHub* pHub = GetEffectHub()) {
      // A test may have ended its battle already, as the first one does, so EndBattle runs only
      // while one is still set up. It comes before the releases below because the battle was begun
      // with this table, and the table was initialised with the view set's scene.
      if (pHub->IsBattleReady()) pHub->EndBattle();
    }
    m_Table.Release();
    if (CBattleViewSet* pViews = GetBattleViewSet()) pViews->ReleaseBattleScene();
    DestroyBattleViewSet();
    GetGameModeState().m_dwFlags = m_dwModeBefore;
    GetGameFlow()->m_iStage = m_nStageBefore;
    EffectHubTest::TearDown();
  }

  // The hub started up and its battle set up, with or without the target's program.
  CEffectHub* BeginBattle(bool bProgram) {
    // The entry must be in place before WriteFiles. Passing false adds nothing but also removes
    // nothing: an entry from an earlier call stays until the test takes it out.
    if (bProgram) File(Effect::kCopyDepthProgramFileId) = tools::BuildCopyDepthProgram();
    WriteFiles();
    CEffectHub* pHub = StartUp();
    if (pHub == nullptr || !pHub->BeginBattle(&m_Table)) return nullptr;
    return pHub;
  }

  zeb2::CMaterialShaderTable m_Table;
  uint32_t m_dwModeBefore = 0;
  int32_t m_nStageBefore = 0;
};

TEST_F(EffectHubWeatherTest, TheBattleMakesTheListsAndTheTargetAndItsEndReleasesThem) {
  CEffectHub* pHub = BeginBattle(true);
  ASSERT_NE(pHub, nullptr);
  Effect::CWeatherEffectManager* pWeather = pHub->GetWeather();
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(pWeather->GetDisplayList(i).IsCreated()) << i;
  ASSERT_NE(pWeather->GetSet(1, Effect::kWeatherSetRainHeavy), nullptr);
  EXPECT_EQ(pWeather->GetSet(1, Effect::kWeatherSetRainHeavy)->GetEffect(0)->GetParticleCount(), 400u)
      << "particles from the hub heap";
  EXPECT_NE(pHub->GetEffectRenderTarget()->GetColorTarget(), nullptr);
  EXPECT_EQ(pWeather->GetToggle(), 0u);
  ASSERT_TRUE(pHub->Update());
  EXPECT_EQ(pWeather->GetToggle(), 1u) << "the weather's update runs with the hub's";

  const uint32_t dwHeapUsed = pHub->GetHeap()->GetUsedSize();
  ASSERT_TRUE(pHub->EndBattle());
  EXPECT_FALSE(pWeather->GetDisplayList(0).IsCreated());
  EXPECT_EQ(pWeather->GetSet(0, 0), nullptr);
  EXPECT_EQ(pHub->GetEffectRenderTarget()->GetCopyProgram(), nullptr);
  EXPECT_LT(pHub->GetHeap()->GetUsedSize(), dwHeapUsed) << "the particle arrays went back";
}

TEST_F(EffectHubWeatherTest, Stage1DrawsTheWeatherThroughTheTargetAndLeavesTheTargetsAsTheyWere) {
  CEffectHub* pHub = BeginBattle(true);
  ASSERT_NE(pHub, nullptr);
  ASSERT_TRUE(pHub->Update());
  const zeb2::S_DX9_GD_TARGET_SET* pBefore = m_pDevice->GetCurrentTargetSet();
  // Drops the calls logged during set-up, so a match below can only come from this DrawView.
  Log().Clear();
  ASSERT_TRUE(pHub->DrawView(0));
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore) << "the depth copy's targets were composed and popped";
  const zeb2::CDX9Surface* pSmall = pHub->GetEffectRenderTarget()->GetColorTarget()->GetSurface(0);
  bool bSmallTarget = false;
  for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::SetRenderTarget))
    bSmallTarget = bSmallTarget || r.p[0] == pSmall->GetD3DSurface();
  EXPECT_TRUE(bSmallTarget) << "the weather went into the small target";

  // Without the program there is no target: stage 1 draws no weather.
  pHub->EndBattle();
  // Prepares a second start-up within one test: the old hub goes, the archive is closed before the
  // files are written again, and the program's entry from the first BeginBattle is removed. pHub
  // must not be used until it is assigned again.
  CEffectHub::Destroy();
  GetLinkDataArchive()->Close();
  Remove(Effect::kCopyDepthProgramFileId);
  pHub = BeginBattle(false);
  ASSERT_NE(pHub, nullptr);
  EXPECT_EQ(pHub->GetEffectRenderTarget()->GetCopyProgram(), nullptr);
  Log().Clear();
  ASSERT_TRUE(pHub->DrawView(0));
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore);
}

TEST_F(EffectHubWeatherTest, ADeviceRebuildMakesTheTargetAgain) {
  CEffectHub* pHub = BeginBattle(true);
  ASSERT_NE(pHub, nullptr);
  CBattleEffectServices services;
  services.StartBattleEffects();
  const zeb2::CDX9Texture* pOld = pHub->GetEffectRenderTarget()->GetColorTarget();
  ASSERT_NE(pOld, nullptr);
  // Counted after StartBattleEffects, so only the rebuild lies between the two readings: an object
  // left unreleased would raise the second, and one not made again would lower it.
  const uint32_t dwLive = plat::GfxLiveObjectCount();
  services.RebuildEffectDeviceResources();
  EXPECT_NE(pHub->GetEffectRenderTarget()->GetCopyProgram(), nullptr);
  EXPECT_NE(pHub->GetEffectRenderTarget()->GetColorTarget(), nullptr);
  EXPECT_EQ(plat::GfxLiveObjectCount(), dwLive) << "released and made again";
  EXPECT_EQ(pHub->GetFlags() & kEffectHubRestarting, 0u);
  // The battle start's steps and a camera cut reach the weather without a player: no set runs.
  services.BeginBattleEffectSteps();
  CViewEffectServices view;
  view.RespawnWeatherParticles();
  for (uint32_t i = 0; i < Effect::kWeatherSetCount; ++i) EXPECT_FALSE(pHub->GetWeather()->GetSet(0, i)->IsActive());
}

}  // namespace
}  // namespace effect_test

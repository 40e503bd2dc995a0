// The hub in a battle, with the recording instances: the order of the set-up, restart,
// end, update and draw steps (the managers' places included), the one-view frame, the
// main-thread frame, the effect camera and the battle services' mapping onto the hub.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/game_flow.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "effect/effect_services_impl.h"
#include "effect/shaders/game_effect_shaders.h"
#include "engine/effect/effect_system.h"
#include "engine/scene/material_shader_table.h"
#include "stage/stage_lifecycle.h"
#include "tests/effect/effect_hub_fixture.h"
#include "view/core/view_set.h"

namespace effect_test {
namespace {

using Lines = std::vector<std::string>;

// The step observer is a plain function without access to the fixture, so the log lives in this
// function's static. RecordStep appends to it, and TakeSteps copies and empties it.
Lines& StepLog() {
  static Lines s_Log;
  return s_Log;
}

// A step with a view argument is logged with it.
void RecordStep(const char* pszStep, uint32_t dwArgument) {
  std::string line = pszStep;
  // rfind with position 0 is a starts-with test. A Draw or Submit step for view 0 is logged as
  // "DrawWeather 0", while the argument of other steps is dropped, as with "ClearPostedFlags".
  if (line.rfind("Draw", 0) == 0 || line.rfind("Submit", 0) == 0) line += " " + std::to_string(dwArgument);
  StepLog().push_back(line);
}

// Surrounds the base fixture's hub with what a battle needs: game mode, stage, view set with its
// scene, and a shader table on that scene. It does not begin the battle; each test does so itself,
// because the set-up steps are part of what is tested.
class EffectHubBattleTest : public EffectHubPlayTest {
 protected:
  void SetUp() override {
    EffectHubPlayTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // lines below would go on with a hub that may be null.
    if (HasFatalFailure()) return;
    m_dwModeBefore = GetGameModeState().m_dwFlags;
    m_nStageBefore = GetGameFlow()->m_iStage;
    // No mode bits means one view, so view 0 is also the frame's last view.
    GetGameModeState().m_dwFlags = 0;
    // Stage 3 takes the ordinary weather path; stage 1 first asks for the effect render target.
    GetGameFlow()->m_iStage = 3;
    CBattleViewSet* pViews = CreateBattleViewSet();
    ASSERT_NE(pViews, nullptr);
    ASSERT_TRUE(pViews->Setup(8u << 20, false));
    m_Table.Init(pViews->m_pBattleScene);
    // The log is emptied and the observer hooked last, so the first TakeSteps holds just the
    // test's own steps.
    StepLog().clear();
    m_pHub->SetStepObserver(&RecordStep);
  }

  void TearDown() override {
    // The hub can be null here if the base set-up failed. The observer goes first, so the
    // EndBattle below is not logged.
    if (m_pHub != nullptr) {
      m_pHub->SetStepObserver(nullptr);
      // A battle the test left running is ended while the table and the views it was set up with
      // still exist.
      if (m_pHub->IsBattleReady()) m_pHub->EndBattle();
    }
    m_Table.Release();
    // The scene goes after the table, which was initialised with it.
    if (CBattleViewSet* pViews = GetBattleViewSet()) pViews->ReleaseBattleScene();
    DestroyBattleViewSet();
    GetGameModeState().m_dwFlags = m_dwModeBefore;
    GetGameFlow()->m_iStage = m_nStageBefore;
    EffectHubPlayTest::TearDown();
  }

  // Starts an instance of each type with instances, so that every frame step has work.
  void StartSome() {
    uint32_t dwHandle = 0;
    ASSERT_TRUE(m_pHub->PlayEffectInstance(kThree, kAt, 1.0f, 0, &dwHandle));
    ASSERT_TRUE(m_pHub->PlayEffectInstance(kOne, kAt, 1.0f, Effect::kEffectOptionView1Only, &dwHandle));
  }

  Lines TakeSteps() {
    // Copying and clearing together means each expectation sees only the steps since the previous
    // TakeSteps.
    Lines lines = StepLog();
    StepLog().clear();
    return lines;
  }

  uint32_t InstanceTotal() const {
    uint32_t n = 0;
    for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) n += m_pHub->GetInstanceCount(t);
    return n;
  }

  zeb2::CMaterialShaderTable m_Table;
  uint32_t m_dwModeBefore = 0;
  int32_t m_nStageBefore = 0;
};

TEST_F(EffectHubBattleTest, BattleStepsRunInTheirOrderWithEveryManagerPlace) {
  ASSERT_TRUE(m_pHub->BeginBattle(&m_Table));
  // The shaders come first because a failed load stops the whole set-up, as
  // AFailedShaderLoadSetsNothingUp shows.
  EXPECT_EQ(TakeSteps(), (Lines{"LoadEffectShaders", "CreateDisplayLists", "ResetEffectCamera",
                                "ResetProjectileRecords", "ResetItemRecords", "SetupTrails", "ResetActionEffects",
                                "ResetStageEffects", "LoadWeather", "CreateEffectRenderTarget",
                                "SetupCustomParticles", "CreateClothDraw", "ResetOperations"}));
  EXPECT_TRUE(m_pHub->IsBattleReady());

  m_pHub->BeginPlay();
  EXPECT_EQ(TakeSteps(), (Lines{"BindScreenCopies", "CreateBillboards"}));

  ASSERT_TRUE(m_pHub->Update());
  // The managers update before the shimmer constants are written and the queued operations are
  // carried out; the normal effects come last.
  EXPECT_EQ(TakeSteps(), (Lines{"UpdateTrails", "UpdateActionEffects", "UpdateStageEffects", "UpdateWeather",
                                "UpdateProjectiles", "UpdateItemEffects", "WriteShimmerConstants",
                                "AdvanceLinkEffects", "ExecuteOperations", "UpdateNormalEffects"}));
  EXPECT_EQ(m_pHub->GetFrameCounter(), 1u);

  ASSERT_TRUE(m_pHub->DrawView(0));
  // With one view the posted bits clear straight after the normal effects are drawn, before
  // weather, trails and particles.
  EXPECT_EQ(TakeSteps(), (Lines{"DrawNormalEffects 0", "ClearPostedFlags", "DrawWeather 0", "DrawTrails 0",
                                "DrawCustomParticles 0"}));

  ASSERT_TRUE(m_pHub->RestartBattle());
  // A restart ends and sets up the managers again but leaves the shaders, display lists, render
  // target and cloth draw in place; none of their load, create or release steps may appear here.
  EXPECT_EQ(TakeSteps(), (Lines{"ResetEffectCamera", "ResetProjectileRecords", "ResetItemRecords", "EndTrails",
                                "SetupTrails", "EndActionEffects", "ResetActionEffects", "ResetStageEffects",
                                "ReleaseWeather", "LoadWeather", "EndCustomParticles", "SetupCustomParticles"}));
  // The restarting bit must be off again on return, or the next EndBattle would keep the render
  // target.
  EXPECT_EQ(m_pHub->GetFlags() & kEffectHubRestarting, 0u);

  ASSERT_TRUE(m_pHub->EndBattle());
  // The end runs the set-up backwards, from the cloth draw down to the display lists. The camera
  // reset is the exception: it follows the lists, and the shader files go last of all.
  EXPECT_EQ(TakeSteps(), (Lines{"ReleaseClothDraw", "EndCustomParticles", "ReleaseEffectRenderTarget", "ReleaseWeather",
                                "ResetStageEffects", "EndActionEffects", "EndTrails", "ResetItemRecords",
                                "ResetProjectileRecords", "ReleaseDisplayLists", "ClearPostedFlags",
                                "ResetEffectCamera", "ReleaseEffectShaderFiles"}));
  EXPECT_FALSE(m_pHub->IsBattleReady());
  EXPECT_EQ(m_pHub->GetDisplayList(0, 0), nullptr);
  EXPECT_EQ(m_pHub->GetShaderSlot(1), kEffectShaderSlotNone);
}

TEST_F(EffectHubBattleTest, RestartingKeepsTheRenderTargetsAndStageOneDrawsWeatherOnlyThroughAReadyTarget) {
  ASSERT_TRUE(m_pHub->BeginBattle(&m_Table));
  // A battle set up during a device rebuild or restart keeps its render target.
  m_pHub->SetFlags(m_pHub->GetFlags() | kEffectHubRestarting);
  // With the restarting bit set, neither this end nor the begin below touches the render target,
  // so the one made by the first BeginBattle carries over.
  ASSERT_TRUE(m_pHub->EndBattle());
  Lines steps = TakeSteps();
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "ReleaseEffectRenderTarget"), 0);
  ASSERT_TRUE(m_pHub->BeginBattle(&m_Table));
  steps = TakeSteps();
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "CreateEffectRenderTarget"), 0);
  // The test set this bit by hand and has to clear it by hand before drawing an ordinary frame.
  m_pHub->SetFlags(m_pHub->GetFlags() & ~kEffectHubRestarting);

  GetGameFlow()->m_iStage = 1;
  ASSERT_TRUE(m_pHub->DrawView(0));
  // On stage 1 the readiness query takes the place of the weather step. No "DrawWeather 0" follows
  // it, so the target did not count as ready in this test.
  EXPECT_EQ(TakeSteps(), (Lines{"DrawNormalEffects 0", "ClearPostedFlags", "IsEffectRenderTargetReady",
                                "DrawTrails 0", "DrawCustomParticles 0"}));
}

TEST_F(EffectHubBattleTest, AFailedShaderLoadSetsNothingUp) {
  // The file is removed and the set written again, so the loader meets a missing shader.
  Remove(Effect::kEffectShader30DataFileId);
  WriteFiles();
  EXPECT_FALSE(m_pHub->BeginBattle(&m_Table));
  EXPECT_EQ(TakeSteps(), (Lines{"LoadEffectShaders"}));
  EXPECT_FALSE(m_pHub->IsBattleReady());
  EXPECT_EQ(m_pHub->GetDisplayList(0, 0), nullptr);
  // Shaders that loaded before the missing one must not stay behind in the table.
  EXPECT_EQ(m_Table.GetCount(), 0u);
  EXPECT_TRUE(Calls("Reset").empty()) << "no instance was reset";
  // Nothing to draw without a set-up battle.
  EXPECT_FALSE(m_pHub->DrawView(0));
  EXPECT_TRUE(TakeSteps().empty());
}

TEST_F(EffectHubBattleTest, OnlyViewsZeroAndOneSubmitAndDraw) {
  ASSERT_TRUE(m_pHub->BeginBattle(&m_Table));
  // Instances are running, so a view that was not refused would leave calls in the log. Both logs
  // are emptied after this, since starting the instances may have written to them.
  StartSome();
  TakeSteps();
  test_support::EffectCallLog().clear();
  // 2 is the first view out of range. 0xFFFFFFFF catches a signed comparison, in which it would be
  // -1 and pass as less than 2.
  for (uint32_t dwView : {2u, 7u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(m_pHub->SubmitView(dwView));
    EXPECT_FALSE(m_pHub->DrawView(dwView));
  }
  EXPECT_TRUE(test_support::EffectCallLog().empty());
  EXPECT_TRUE(TakeSteps().empty());
}

TEST_F(EffectHubBattleTest, WithoutChannelsAFrameRunsOnTheMainThreadAndClosesItsList) {
  ASSERT_TRUE(m_pHub->BeginBattle(&m_Table));
  StartSome();
  test_support::EffectCallLog().clear();
  // This bit decides whether a frame goes to the workers; while it is off, the instances are
  // called directly.
  ASSERT_EQ(m_pHub->GetFlags() & kEffectHubChannels, 0u);

  ASSERT_TRUE(m_pHub->Update());
  // The two running instances update at once, in type and instance order.
  const auto updates = Calls("Update");
  // Two calls for two running instances: the idle ones of the same types are not updated.
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].pInstance, Instance(kThree, 0));
  EXPECT_EQ(updates[1].pInstance, Instance(kOne, 0));

  test_support::EffectCallLog().clear();
  ASSERT_TRUE(m_pHub->SubmitView(0));
  const auto submits = Calls("Submit");
  ASSERT_EQ(submits.size(), 2u);
  EXPECT_EQ(submits[0].dwValue, 0u);
  // No worker is there to close the passes, so SubmitView has to do it itself. An open pass would
  // leave the pending count below above zero.
  EXPECT_EQ(m_pHub->GetEffectSystem()->GetCurrentList(), nullptr) << "the list is closed after the submission";
  EXPECT_EQ(m_pHub->GetDisplayList(0, 0)->GetPendingPasses(), 0u);
}

TEST_F(EffectHubBattleTest, PostedBitsClearAfterTheFramesLastView) {
  ASSERT_TRUE(m_pHub->BeginBattle(&m_Table));
  const auto Post = [&] {
    // The bits are set by hand on idle instances, since without channels nothing posts. Clearing
    // must therefore cover instances that are not playing as well.
    for (uint32_t i = 0; i < 3; ++i) Instance(kThree, i)->m_dwFlags |= Effect::kNormalEffectPosted;
  };
  // Looks at the last of the three instances, so a clearing loop that stopped early would be
  // noticed.
  const auto Posted = [&] { return (Instance(kThree, 2)->m_dwFlags & Effect::kNormalEffectPosted) != 0; };

  // One view: cleared after view 0.
  Post();
  ASSERT_TRUE(m_pHub->DrawView(0));
  EXPECT_FALSE(Posted());

  // Two views: kept after view 0, cleared after view 1.
  GetGameModeState().m_dwFlags = kGameModeFlagTwoPlayers;
  Post();
  ASSERT_TRUE(m_pHub->DrawView(0));
  EXPECT_TRUE(Posted());
  ASSERT_TRUE(m_pHub->DrawView(1));
  EXPECT_FALSE(Posted());
}

TEST_F(EffectHubBattleTest, DisplayListsDrawWithTheirShaderSlots) {
  // Lists 0 and 1 share entry 1, and lists 5 and 6 share entry 0. An index past the table also
  // gives 0, as the last check shows, and is not read from memory.
  const uint32_t aExpected[] = {1, 1, 2, 3, 4, 0, 0};
  for (uint32_t dwList = 0; dwList < 7; ++dwList)
    EXPECT_EQ(CEffectHub::GetDisplayListShaderSlot(dwList), aExpected[dwList]) << dwList;
  EXPECT_EQ(CEffectHub::GetDisplayListShaderSlot(0xFFFFFFFFu), 0u);
}

TEST_F(EffectHubBattleTest, ShimmerConstantsCarryTheBattleTime) {
  // BeginBattle is not called: Update fills the constants even without a battle set up.
  for (uint32_t i = 0; i < 90; ++i) m_pHub->Update();
  const float* pConstants = m_pHub->GetShimmerConstants();
  // The update runs before the frame counter moves: 89 frames.
  EXPECT_FLOAT_EQ(pConstants[0], 89.0f / 60.0f);
  // These are the constants after the time. The loop compares aRest[i] with constant i + 1,
  // because entry 0 is the only one that moves with the frame counter.
  const float aRest[] = {0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 8.0f, 3.0f, 10.0f, 0.02f, 5.0f, 1.0f, 0.02f, 720.0f};
  for (uint32_t i = 0; i < 13; ++i) EXPECT_FLOAT_EQ(pConstants[i + 1], aRest[i]) << i + 1;
}

TEST_F(EffectHubBattleTest, EachUpdateWritesTheShimmerConstantsIntoTheShimmerShader) {
  ASSERT_TRUE(m_pHub->BeginBattle(&m_Table));
  // The slot is looked up through the hub, since the table decides where a shader lands. The cast
  // gives null if another shader type sits there.
  auto* pShimmer = dynamic_cast<Effect::CPTShimmerEffectShader*>(m_Table.GetShader(m_pHub->GetShaderSlot(4)));
  ASSERT_NE(pShimmer, nullptr);
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(m_pHub->Update());
    const float* pConstants = m_pHub->GetShimmerConstants();
    // Copying both ranges into vectors compares all the constants at once and prints them on a
    // mismatch. The check runs after each update, so a shader written only on the first frame
    // would fail from the second on.
    EXPECT_EQ(std::vector<float>(pShimmer->GetFields(), pShimmer->GetFields() + kShimmerConstantCount),
              std::vector<float>(pConstants, pConstants + kShimmerConstantCount))
        << "frame " << i;
  }
  // The third update still sees the counter at 2, so the shader holds 2 / 60 of a second.
  EXPECT_FLOAT_EQ(pShimmer->GetFields()[Effect::CPTShimmerEffectShader::kTime], 2.0f / 60.0f);
  ASSERT_TRUE(m_pHub->EndBattle());
}

// A fresh hub per case: the far plane is chosen at the first call only.
TEST_F(EffectHubTest, TheEffectCameraTakesItsFarPlaneOnceAndTheScreenEveryTime) {
  struct S_CASE {
    int32_t iViewDistance;
    float fFar;
  };
  // 0 and 1 have far planes of their own. 2 gives the shortest, and 7 shows that a value outside
  // the settings' range gets that one too.
  const S_CASE aCases[] = {{0, 150000.0f}, {1, 50000.0f}, {2, 10000.0f}, {7, 10000.0f}};
  WriteFiles();
  CGameData* pData = GetGameData();
  const int32_t iDistanceBefore = pData->m_Settings.m_iViewDistance;
  const int32_t iResolutionBefore = pData->m_Settings.m_iResolution;
  CApplication* pApplication = GetApplication();
  const int32_t nPictureXBefore = pApplication->m_Display.m_nPictureX;
  for (const S_CASE& c : aCases) {
    // The setting has to be in place before the first camera reset, which fixes the far plane for
    // the life of the hub.
    pData->m_Settings.m_iViewDistance = c.iViewDistance;
    CEffectHub* pHub = StartUp();
    ASSERT_NE(pHub, nullptr);
    test_support::EffectCallLog().clear();
    ASSERT_TRUE(pHub->ResetEffectCamera());
    EXPECT_EQ(pHub->GetCameraBlock()[2], c.fFar) << c.iViewDistance;
    EXPECT_EQ(pHub->GetEffectSystem()->GetCamera()->m_fFar, c.fFar);
    // The angle is kept in radians: 35 degrees is about 0.611.
    EXPECT_FLOAT_EQ(pHub->GetEffectSystem()->GetCamera()->m_fFieldOfView, 35.0f * kViewDegreesToRadians);
    EXPECT_EQ(pHub->GetEffectSystem()->GetCamera()->m_fNear, 64.0f);

    // A later call keeps the far plane but takes the picture's offset and size again.
    pData->m_Settings.m_iViewDistance = (c.iViewDistance + 1) % 3;
    pData->m_Settings.m_iResolution = 0;
    pApplication->m_Display.m_nPictureX = 32;
    // Emptied again, so the Reset count below covers the second call only.
    test_support::EffectCallLog().clear();
    ASSERT_TRUE(pHub->ResetEffectCamera());
    EXPECT_EQ(pHub->GetCameraBlock()[2], c.fFar);
    EXPECT_EQ(pHub->GetCameraBlock()[3], 32.0f);
    EXPECT_EQ(pHub->GetCameraBlock()[5], static_cast<float>(pData->GetResolutionWidth()));
    // The block holds the full width but half the height, and the aspect is their quotient. A
    // picture of 1280 by 720 would give 1280 / 360, about 3.56.
    EXPECT_EQ(pHub->GetCameraBlock()[6], static_cast<float>(pData->GetResolutionHeight()) / 2.0f);
    EXPECT_FLOAT_EQ(pHub->GetEffectSystem()->GetCamera()->m_fAspect,
                    pHub->GetCameraBlock()[5] / pHub->GetCameraBlock()[6]);
    // Every instance of every type is reset.
    uint32_t dwInstances = 0;
    for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) dwInstances += pHub->GetInstanceCount(t);
    // Without this, a hub with no instances would pass the next check as 0 equal to 0.
    EXPECT_GT(dwInstances, 0u);
    EXPECT_EQ(Calls("Reset").size(), dwInstances);
    // The far plane is kept by the hub, so the next case needs a new one to choose again.
    CEffectHub::Destroy();
    // Resolution and picture offset go back in every round, so each first reset starts from the
    // same values. The view distance can wait until after the loop, because each case sets its
    // own.
    pData->m_Settings.m_iResolution = iResolutionBefore;
    pApplication->m_Display.m_nPictureX = nPictureXBefore;
  }
  pData->m_Settings.m_iViewDistance = iDistanceBefore;
}

// Each battle method of the services against the hub steps it runs.
TEST_F(EffectHubBattleTest, TheBattleServicesMapOntoTheHub) {
  CBattleEffectServices services;
  IBattleEffectServices& battle = services;
  S_STAGE_RENDER render = GetStageRender();
  const S_STAGE_RENDER renderBefore = render;
  // StartBattleEffects takes no arguments, so the fixture's table reaches it through the stage
  // render. The copy taken above puts the former state back at the end.
  render.pTable = &m_Table;
  SetStageRender(render);

  battle.StartBattleEffects();
  EXPECT_TRUE(m_pHub->IsBattleReady());
  EXPECT_TRUE(services.AreBattleResourcesBuilt());
  EXPECT_NE(m_pHub->GetFlags() & kEffectHubChannels, 0u) << "the frame-shown bit";
  // Only the first step is compared; the full order is fixed by
  // BattleStepsRunInTheirOrderWithEveryManagerPlace.
  EXPECT_EQ(TakeSteps().front(), "LoadEffectShaders");

  struct S_CASE {
    const char* pszCall;
    // The calls go through the interface, as the battle makes them. Lambdas without captures
    // convert to this plain pointer type.
    void (*pfnCall)(IBattleEffectServices&);
    Lines steps;
  };
  // The rows share one battle and run from top to bottom, so their order matters. The channel bit
  // goes off first, which keeps the frame rows on the main thread even once the channels exist.
  // The channels are created before they are released, and the last row needs the battle already
  // ended.
  const S_CASE aCases[] = {
      {"SetEffectFrameShown 0", [](IBattleEffectServices& b) { b.SetEffectFrameShown(false); }, {}},
      {"BeginBattleEffectSteps", [](IBattleEffectServices& b) { b.BeginBattleEffectSteps(); },
       {"BindScreenCopies", "CreateBillboards"}},
      {"CreateEffectChannels", [](IBattleEffectServices& b) { b.CreateEffectChannels(); },
       {"CreateSecondMemberResources"}},
      {"SetupEffectTargets", [](IBattleEffectServices& b) { b.SetupEffectTargets(nullptr); },
       {"SetupEffectTargets"}},
      {"UpdateEffectHub", [](IBattleEffectServices& b) { b.UpdateEffectHub(); },
       {"UpdateTrails", "UpdateActionEffects", "UpdateStageEffects", "UpdateWeather", "UpdateProjectiles",
        "UpdateItemEffects", "WriteShimmerConstants", "AdvanceLinkEffects", "ExecuteOperations",
        "UpdateNormalEffects"}},
      {"StepEffectView 0", [](IBattleEffectServices& b) { b.StepEffectView(0); },
       {"SubmitView 0", "SubmitTrails 0", "SubmitCustomParticles 0"}},
      {"StepEffectView 2", [](IBattleEffectServices& b) { b.StepEffectView(2); }, {}},
      {"DrawEffects 0", [](IBattleEffectServices& b) { b.DrawEffects(0); },
       {"DrawNormalEffects 0", "ClearPostedFlags", "DrawWeather 0", "DrawTrails 0", "DrawCustomParticles 0"}},
      {"RebuildEffectDeviceResources", [](IBattleEffectServices& b) { b.RebuildEffectDeviceResources(); },
       {"ReleaseDeviceResources", "RestoreDeviceResources"}},
      {"ReleaseEffectTargets", [](IBattleEffectServices& b) { b.ReleaseEffectTargets(); },
       {"ReleaseEffectTargets"}},
      {"ReleaseEffectChannels", [](IBattleEffectServices& b) { b.ReleaseEffectChannels(); },
       {"ReleaseBillboards"}},
      {"RestartBattleEffects", [](IBattleEffectServices& b) { b.RestartBattleEffects(); },
       {"ResetEffectCamera", "ResetProjectileRecords", "ResetItemRecords", "EndTrails", "SetupTrails",
        "EndActionEffects", "ResetActionEffects", "ResetStageEffects", "ReleaseWeather", "LoadWeather",
        "EndCustomParticles", "SetupCustomParticles"}},
      {"EndBattleEffects", [](IBattleEffectServices& b) { b.EndBattleEffects(); },
       {"ReleaseClothDraw", "EndCustomParticles", "ReleaseEffectRenderTarget", "ReleaseWeather",
        "ResetStageEffects", "EndActionEffects", "EndTrails", "ResetItemRecords", "ResetProjectileRecords", "ReleaseDisplayLists",
        "ClearPostedFlags", "ResetEffectCamera", "ReleaseEffectShaderFiles"}},
      // After the battle's end nothing is rebuilt.
      {"RebuildEffectDeviceResources", [](IBattleEffectServices& b) { b.RebuildEffectDeviceResources(); }, {}},
  };
  for (const S_CASE& c : aCases) {
    c.pfnCall(battle);
    // An empty list is a check too: view 2 and the rebuild after the end must run no step at all.
    EXPECT_EQ(TakeSteps(), c.steps) << c.pszCall;
    // Made a std::string so that == compares the text and not the addresses of two literals.
    const std::string call = c.pszCall;
    if (call == "SetEffectFrameShown 0") {
      EXPECT_EQ(m_pHub->GetFlags() & kEffectHubChannels, 0u);
    } else if (call == "CreateEffectChannels") {
      EXPECT_NE(m_pHub->GetChannel(0), nullptr);
      EXPECT_NE(m_pHub->GetChannel(1), nullptr);
    } else if (call == "ReleaseEffectChannels") {
      EXPECT_EQ(m_pHub->GetChannel(0), nullptr);
    }
    // Checked after every row, because a restart or rebuild that left the bit on would change how
    // the later end treats the render target.
    EXPECT_EQ(m_pHub->GetFlags() & kEffectHubRestarting, 0u) << c.pszCall;
  }
  EXPECT_FALSE(services.AreBattleResourcesBuilt());
  SetStageRender(renderBefore);
}

TEST_F(EffectHubBattleTest, TheLinkBeamsCountTheirFramesAndFillTheViewsLists) {
  ASSERT_TRUE(m_pHub->BeginBattle(&m_Table));
  Effect::CCustomParticleManager* pParticles = m_pHub->GetCustomParticles();
  Effect::CGekiRavokLinkEffect* pLink = pParticles->GetLink(0);
  // The link is filled in by hand rather than started by an effect: two ends 500 apart and the
  // active byte are enough for it to count and draw.
  pLink->m_vStart = S_VECTOR4{0.0f, 100.0f, 0.0f, 1.0f};
  pLink->m_vEnd = S_VECTOR4{500.0f, 100.0f, 0.0f, 1.0f};
  pLink->m_byActive = 1;
  // The count goes up by one per update while the link is active, in the AdvanceLinkEffects step.
  for (uint32_t i = 0; i < 3; ++i) m_pHub->Update();
  EXPECT_EQ(pLink->m_dwFrame, 3u);
  EXPECT_EQ(pParticles->GetLink(1)->m_dwFrame, 0u) << "an inactive link does not count";

  m_pHub->SubmitCustomParticles(0);
  // The one active link adds a quad to both lists of view 0. The first index is the view, so list
  // (1, 0) stays empty until view 1 is submitted.
  EXPECT_EQ(pParticles->GetList(0, 0)->GetQuadCount(), 1u);
  EXPECT_EQ(pParticles->GetList(0, 1)->GetQuadCount(), 1u);
  EXPECT_EQ(pParticles->GetList(1, 0)->GetQuadCount(), 0u);

  // A restart resets the links; the battle's end lets the lists' streams go.
  ASSERT_TRUE(m_pHub->RestartBattle());
  // pLink and pParticles were taken before the restart and are still used after it and after the
  // end, so both must reset the objects in place and not replace them.
  EXPECT_EQ(pLink->m_byActive, 0);
  EXPECT_EQ(pLink->m_dwFrame, 0u);
  ASSERT_TRUE(m_pHub->EndBattle());
  EXPECT_EQ(pParticles->GetList(0, 0)->GetVertexStream(), nullptr);
}

}  // namespace
}  // namespace effect_test

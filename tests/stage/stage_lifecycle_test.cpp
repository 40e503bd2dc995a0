// The stage's life in a battle: the per-stage facts, the singletons and shader set made
// in order, the flags StageInit sets from the stage and the display settings, the
// per-view buffers, the restart, and StageTerm returning the game heap, the engine
// allocator and the device to where they were, after success and after each failure.

#include "stage/stage_lifecycle.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader_decorator.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene.h"
#include "platform/gfx.h"
#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_scenario_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/managers/stage_siege_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/stage_fixture.h"
#include "tests/stage/stage_lifecycle_fixture.h"
#include "tests/stage/stage_view_draw.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"
#include "tools/stage/cell_map_writer.h"
#include "tools/sample/stage/sample_sky.h"
#include "tools/engine/sdf_builder.h"
#include "tools/stage/stage_event_file_writer.h"
#include "engine/shader/shader_param_block.h"
#include "engine/shader/shader_state_manager.h"
#include "stage/stage_build.h"
#include "stage/world/stage_ground_sky.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "view/terrain/landscape.h"
#include "view/sky/sky_plane.h"
#include "view/sky/sky_shaders.h"
#include "stage/world/stage_env.h"
#include "view/sky/sun_moon.h"

namespace {

using stage_test::StageLifecycleTest;

TEST(StageFactsTest, PerStageTablesAndBoundFactor) {
  struct Case {
    int32_t nStage;
    bool bWater, bFar, bReflect, bShadow;
    float fBound;
  };
  const Case cases[] = {
      {0, false, false, false, true, 1.0f},         {1, false, true, false, false, 1.0f},
      {2, true, false, true, true, 1.0f},           {6, true, true, true, true, 2.7171774f},
      {11, true, true, true, true, 3.7320509f},     {15, false, true, false, true, 1.0f},
      {18, false, false, false, false, 1.0f},       {20, true, false, true, true, 3.7320509f},
      {22, false, false, false, true, 1.0f},        {23, false, false, false, false, 3.7320509f},
      {-1, false, false, false, false, 3.7320509f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nStage);
    EXPECT_EQ(StageHasWater(c.nStage), c.bWater);
    EXPECT_EQ(StageHasFarGround(c.nStage), c.bFar);
    EXPECT_EQ(StageAllowsWaterReflection(c.nStage), c.bReflect);
    EXPECT_EQ(StageAllowsShadows(c.nStage), c.bShadow);
    EXPECT_FLOAT_EQ(StageBoundFactor(StageBoundFactorClass(c.nStage)), c.fBound);
  }
  int nWater = 0;
  for (int32_t s = 0; s < kStageCount; ++s) nWater += StageHasWater(s) ? 1 : 0;
  EXPECT_EQ(nWater, 17);
}

// The flags StageInit derives from the stage, the play and the display settings, with
// the nineteen shaders made and the water rows' files following them.
TEST_F(StageLifecycleTest, InitSetsTheStageFlagsAndMakesTheShaderSet) {
  struct Case {
    const char* pszName;
    int32_t nStage;
    bool bSplit;
    int32_t nDetailOff;  // display option 63
    int32_t nReduced;    // display option 65
    uint32_t dwPixelShader;
    uint8_t byWater, byReflection, byShadow;
    uint32_t dwRow2File, dwRow7File, dwRow8File;
  };
  const Case cases[] = {
      {"stage 2, full detail", 2, false, 0, 0, 3, 1, 1, 1, 312, 299, 300},
      {"stage 2, option 63: no shadows, row 7 from file 311", 2, false, 1, 0, 3, 1, 1, 0, 312, 311, 300},
      {"stage 2, option 65: standard water, no reflection", 2, false, 0, 1, 3, 1, 0, 1, 311, 299, 299},
      {"stage 2, pixel shaders 2: standard water, no reflection", 2, false, 0, 0, 2, 1, 0, 1, 311, 299, 299},
      {"stage 2, split screen: no shadows", 2, true, 0, 0, 3, 1, 1, 0, 312, 311, 300},
      {"stage 1: no water, no shadows", 1, false, 0, 0, 3, 0, 0, 0, 312, 311, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    SetSplit(c.bSplit);
    GetGameData()->m_Settings.m_iStageDetailOff = c.nDetailOff;
    GetGameData()->m_Settings.m_iReducedShaders = c.nReduced;
    S_DEVICE_FACTS facts;
    facts.m_dwPixelShaderMajor = c.dwPixelShader;
    GetGpuTier(facts);
    CloseLinkDataArchive();
    OpenStage(c.nStage, StageFiles(c.nStage));

    ASSERT_TRUE(StageInit(m_pStage));
    EXPECT_EQ(m_pStage->m_nStage, c.nStage);
    EXPECT_EQ(m_pStage->m_byReady, 1);
    EXPECT_EQ(m_pStage->m_byWater, c.byWater);
    EXPECT_EQ(m_pStage->m_byWaterReflection, c.byReflection);
    EXPECT_EQ(m_pStage->m_byStageShadow, c.byShadow);
    EXPECT_EQ(m_pStage->m_byShadowedModels, c.byShadow);
    EXPECT_EQ(m_pStage->m_bySplitScreen, c.bSplit ? 1 : 0);
    // Nineteen shaders, the kept files in table order.
    ASSERT_EQ(m_Table.GetCount(), 19u);
    ASSERT_EQ(m_pStage->m_ShaderFiles.dwCount, 19u);
    const uint32_t adwFile[19] = {311, c.dwRow2File, 314, 315, 316, 317, c.dwRow7File, c.dwRow8File, 303, 304,
                                  305, 310,          290, 291, 292, 294, 293,          297,          289};
    for (uint32_t r = 0; r < 19; ++r) {
      EXPECT_EQ(m_pStage->m_ShaderFiles.adwSize[r], SampleLibrary(adwFile[r]).size()) << "row " << r + 1;
    }
    EXPECT_EQ(m_pStage->m_anStageShaderSlot[0], 6) << "objects slot: row 7";
    EXPECT_EQ(m_pStage->m_nSkyPlaneShaderSlot, 17);
    EXPECT_EQ(m_pStage->m_nCloudBackdropShaderSlot, 18);
    // Buffers for each view; the reflection target only with water at full detail.
    EXPECT_TRUE(m_pStage->m_Passes.HasDrawBuffers());
    EXPECT_EQ(m_pStage->m_Passes.GetReflectionTarget() != nullptr, c.byWater != 0 && c.byReflection != 0)
        << "stage 2 allows the reflection, so the texture follows the detail";
    EXPECT_EQ(m_pStage->m_Passes.GetParams().dwStaticCapacity, c.bSplit ? 320u : 640u) << "halved for two views";

    StageTerm(m_pStage);
    ExpectBaselineAfterTerm(c.pszName);
  }
}

TEST_F(StageLifecycleTest, CreatorsKeepTheirSingletonsAndTheHashIsCleared) {
  OpenStage(3, StageFiles(3));
  g_StageCollHash.dwStamp = 77;
  ASSERT_TRUE(CreateStageSingletons(m_pStage));
  EXPECT_EQ(g_StageCollHash.dwStamp, 0u) << "the spatial hash starts empty";
  CStageActionManager* pActions = CStageActionManager::Get();
  CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  CCellMaps* pMaps = g_pCellMaps;
  ASSERT_NE(pActions, nullptr);
  ASSERT_NE(pGimmicks, nullptr);
  ASSERT_NE(pMaps, nullptr);
  EXPECT_NE(COpl::Get(), nullptr);
  EXPECT_NE(CFervr::Get(), nullptr);
  EXPECT_NE(COplw::Get(), nullptr);
  EXPECT_NE(CStageScenarioManager::Get(), nullptr);
  EXPECT_NE(CRegisterPiecesManager::Get(), nullptr);
  // The accessory kinds of the stage libraries are known.
  bool bBillboard = false;
  for (const zeb2::CShaderAccessoryCreator* p = zeb2::CShaderAccessoryCreator::GetListHead(); p != nullptr;
       p = p->GetNext()) {
    bBillboard = bBillboard || std::string(p->GetName()) == "Billboard";
  }
  EXPECT_TRUE(bBillboard);
  EXPECT_EQ(CStageActionManager::Create(), pActions);
  EXPECT_EQ(CStageGimmickManager::Create(), pGimmicks);
  StageTerm(m_pStage);
  ExpectBaselineAfterTerm("singletons only");
}

// Each file missing or each shader library damaged: the set-up says false, and
// StageTerm gives everything back.
TEST_F(StageLifecycleTest, TermAfterAFailureAtEachStepReturnsToTheBaseline) {
  const int32_t s = 2;
  struct Case {
    std::string name;
    uint32_t dwDropFile;
  };
  std::vector<Case> cases;
  for (const S_STAGE_SHADER_FILE& f : kStageShaderFiles) {
    if (f.dwId == 311 || f.dwId == 312 || f.dwId == 299 || f.dwId == 300 || f.dwId == 289) {
      cases.push_back({std::string("shader file ") + f.pszName, f.dwId});
    }
  }
  cases.push_back({"placement file", kStagePlacementFileBase + s});
  cases.push_back({"water placement file", kStageWaterPlacementFileBase + s});
  cases.push_back({"cell map", CCellMaps::FileId(CCellMaps::kStepHigh, s)});
  cases.push_back({"event file", tools::StageEventFileId(s)});
  cases.push_back({"collision file", kStageCollisionFileBase + s});
  for (uint32_t k = 0; k < CStageScene::kModelSetCount; ++k) {
    cases.push_back({"model set " + std::to_string(k), kStageModelFileBase[k] + s});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<uint32_t, std::vector<uint8_t>> files = StageFiles(s);
    ASSERT_EQ(files.erase(c.dwDropFile), 1u);
    CloseLinkDataArchive();
    OpenStage(s, files);
    EXPECT_FALSE(StageInit(m_pStage));
    StageTerm(m_pStage);
    ExpectBaselineAfterTerm(c.name);
    StageTerm(m_pStage);  // a second teardown finds nothing left
    ExpectBaselineAfterTerm(c.name + ", twice");
  }
}

TEST_F(StageLifecycleTest, UpdateAndRestartMoveTheClocksAndParity) {
  OpenStage(2, StageFiles(2));
  ASSERT_TRUE(StageInit(m_pStage));
  const uint32_t dwParity = m_pStage->m_dwFrameParity;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(StageUpdate(m_pStage, i == 2));
  EXPECT_EQ(m_pStage->m_dwStageFrameCounter, 3u);
  EXPECT_FLOAT_EQ(m_pStage->m_fStageTimeStep, 1.0f / 60.0f);
  EXPECT_EQ(m_pStage->m_dwFrameParity, dwParity ^ 1u);
  EXPECT_EQ(m_pStage->m_Passes.GetParity(), m_pStage->m_dwFrameParity);
  // Moving state the restart puts back: a rigid piece in flight and the gimmick
  // movers' states.
  CStageActionManager* pActions = CStageActionManager::Get();
  ASSERT_NE(pActions, nullptr);
  const S_VECTOR4 vZero{0, 0, 0, 1};
  const S_VECTOR4 vBox{10, 10, 10, 1};
  ASSERT_TRUE(pActions->AddPiece(4, 0, vZero, vZero, vBox, vZero, vZero));
  EXPECT_EQ(pActions->FindPieceKey(4), 1);
  S_GIMMICK_SWITCH aMovers[2] = {};
  aMovers[0].m_nState = 3;
  aMovers[1].m_nState = 1;
  CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  ASSERT_NE(pGimmicks, nullptr);
  S_GIMMICK_SWITCH* pSavedMovers = pGimmicks->m_pMovers;
  const uint32_t nSavedMovers = pGimmicks->m_nMoverCount;
  pGimmicks->m_pMovers = aMovers;
  pGimmicks->m_nMoverCount = 2;
  EXPECT_TRUE(StageRestart(m_pStage));
  pGimmicks->m_pMovers = pSavedMovers;
  pGimmicks->m_nMoverCount = nSavedMovers;
  EXPECT_EQ(aMovers[0].m_nState, 0u);
  EXPECT_EQ(aMovers[1].m_nState, 0u);
  EXPECT_EQ(pActions->m_nPieceCount, 0);
  EXPECT_NE(pActions->FindPieceKey(4), 1) << "every piece slot is free again";
  EXPECT_EQ(m_pStage->m_dwStageFrameCounter, 0u);
  EXPECT_EQ(m_pStage->m_fStageTimeStep, 0.0f);
  EXPECT_EQ(m_pStage->m_nStage, 2) << "the restart keeps the stage built";
  EXPECT_EQ(m_pStage->m_byReady, 1);
}

}  // namespace

namespace {

// The three view draw steps run in order, each after the stage's render state; the
// ground and sky step draws the stage's own sky plane (the caller's lens-flare hook is
// not the stage's: the stage draws its own flare).
TEST_F(StageLifecycleTest, TheThreeDrawStepsDrawTheStagesOwnSky) {
  OpenStage(1, StageFiles(1));
  ASSERT_TRUE(StageInit(m_pStage));
  ASSERT_NE(m_pStage->m_pSkyPlane, nullptr) << "the sky plane needs no file";
  // Beyond the near fade of fixed pieces.
  const S_VECTOR4 vEye{0, 500, -2300, 1};
  const S_VECTOR4 vTarget{100, 0, 200, 1};
  StageUpdateVisibility(m_pStage, &vEye, &vTarget);
  StagePrepareDraw(m_pStage, 0);
  EXPECT_NE(m_pStage->m_Passes.GetGrid().GetVisibleHead(0), nullptr) << "the placed objects' pieces are seen";
  // The first frame fades the pieces in: they go to the translucent pass.
  EXPECT_GT(m_pStage->m_Passes.GetTranslucentCount(0), 0u);
  stage_test::S_TEST_VIEW_DRAW view;
  stage_test::SetUpTestViewDraw(&view, m_pScene, vEye, vTarget);
  zeb2::CSceneContext* pContext = view.draw.pContext;
  ASSERT_NE(pContext, nullptr);
  S_STAGE_VIEW_DRAW& draw = view.draw;
  static int s_nCallerFlare = 0;
  s_nCallerFlare = 0;
  draw.pfnLensFlare = [](void*, int) { ++s_nCallerFlare; };
  Log().Clear();
  ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
  StageDrawScene(m_pStage, 0, draw);
  const size_t nSceneDraws = Calls(plat::GfxCall::DrawPrimitive).size();
  StageDrawGroundAndSky(m_pStage, 0, draw);
  const size_t nSkyDraws = Calls(plat::GfxCall::DrawPrimitive).size() - nSceneDraws;
  EXPECT_GT(nSkyDraws, 0u) << "the sky plane";
  StageDrawOverlay(m_pStage, 0, draw);
  m_pDevice->EndScene();
  EXPECT_EQ(s_nCallerFlare, 0);
  // Every draw was one the device took.
  for (const plat::GfxLogRecord& r : Calls(plat::GfxCall::DrawPrimitive)) EXPECT_EQ(r.hr, plat::D3D_OK) << r.ToString();
  // Each step left the stage's render state behind it.
  EXPECT_FALSE(Calls(plat::GfxCall::SetRenderState).empty());
  // A view without buffers draws nothing.
  Log().Clear();
  StageDrawGroundAndSky(m_pStage, 1, draw);
  EXPECT_TRUE(Calls(plat::GfxCall::DrawPrimitive).empty());
  zeb2::CDX9System::ReleaseResource(pContext);
}

}  // namespace

namespace {

// Split-screen play updates both views' visibility cameras; one view leaves the second
// as it was.
TEST_F(StageLifecycleTest, VisibilityFollowsOneOrBothViews) {
  for (const bool bSplit : {false, true}) {
    SCOPED_TRACE(bSplit ? "split screen" : "one view");
    SetSplit(bSplit);
    CloseLinkDataArchive();
    OpenStage(2, StageFiles(2));
    ASSERT_TRUE(StageInit(m_pStage));
    const S_VECTOR4 avEye[2] = {{100, 500, -1000, 1}, {-300, 700, 2000, 1}};
    const S_VECTOR4 avTarget[2] = {{0, 0, 0, 1}, {50, 0, 50, 1}};
    StageUpdateVisibility(m_pStage, avEye, avTarget);
    const CHGridForRender& grid = m_pStage->m_Passes.GetGrid();
    EXPECT_FLOAT_EQ(grid.GetCamera(0).m_vEye.x, 100.0f);
    EXPECT_EQ(grid.GetCamera(1).m_vEye.x == -300.0f, bSplit);
    StageTerm(m_pStage);
    ExpectBaselineAfterTerm(bSplit ? "split screen" : "one view");
  }
}

}  // namespace

namespace {

using landscape_test::MakeGround;

// A stage with its grounds (and their clones in split-screen play), sun, lens flare, sky
// plane and cloud backdrop: the build makes each, the update turns the clouds, and the
// teardown gives every device object and heap block back once.
TEST_F(StageLifecycleTest, GroundsAndSkyAreMadeByTheBuildAndReleasedOnce) {
  const int32_t nSavedDistance = GetGameData()->m_Settings.m_iViewDistance;
  GetGameData()->m_Settings.m_iViewDistance = 0;  // the lens flare is wanted
  for (const bool bSplit : {false, true}) {
    SCOPED_TRACE(bSplit ? "split screen" : "one view");
    SetSplit(bSplit);
    CloseLinkDataArchive();
    OpenStage(1, WithGroundAndSky(StageFiles(1), 1));
    ASSERT_TRUE(StageInit(m_pStage));
    ASSERT_NE(m_pStage->m_apNearGround[0], nullptr);
    EXPECT_EQ(g_pLandscape, m_pStage->m_apNearGround[0]);
    EXPECT_EQ(m_pStage->m_apNearGround[0]->m_nShadowMode, 1u);
    EXPECT_NE(m_pStage->m_apFarGround[0], nullptr) << "stage 1 has a far ground";
    // The second view's clones need the battle's view set, which this stage has not.
    EXPECT_EQ(m_pStage->m_apNearGround[1], nullptr);
    EXPECT_EQ(m_pStage->m_apFarGround[1], nullptr);
    EXPECT_NE(m_pStage->m_pSun, nullptr);
    EXPECT_EQ(m_pStage->m_pMoon, nullptr);
    EXPECT_NE(m_pStage->m_pLensFlare, nullptr);
    EXPECT_NE(m_pStage->m_pSkyPlane, nullptr);
    ASSERT_NE(m_pStage->m_pCloudBackdrop, nullptr);
    const float fAngle = m_pStage->m_pCloudBackdrop->m_fAngle;
    StageUpdate(m_pStage, false);
    EXPECT_FLOAT_EQ(m_pStage->m_pCloudBackdrop->m_fAngle - fAngle, CCloudBackdrop::kTurnRate / 60.0f);

    StageTerm(m_pStage);
    EXPECT_EQ(g_pLandscape, nullptr);
    for (int v = 0; v < 2; ++v) {
      EXPECT_EQ(m_pStage->m_apNearGround[v], nullptr);
      EXPECT_EQ(m_pStage->m_apFarGround[v], nullptr);
    }
    EXPECT_EQ(m_pStage->m_pSun, nullptr);
    EXPECT_EQ(m_pStage->m_pLensFlare, nullptr);
    EXPECT_EQ(m_pStage->m_pSkyPlane, nullptr);
    EXPECT_EQ(m_pStage->m_pCloudBackdrop, nullptr);
    ExpectBaselineAfterTerm(bSplit ? "split screen" : "one view");
    StageTerm(m_pStage);
    ExpectBaselineAfterTerm("a second teardown");
  }
  GetGameData()->m_Settings.m_iViewDistance = nSavedDistance;
}

// A damaged ground file: the ground is left out, nothing answers heights, the stage is
// built all the same.
TEST_F(StageLifecycleTest, ADamagedGroundIsLeftOutAndTheStageStillBuilds) {
  std::map<uint32_t, std::vector<uint8_t>> files = WithGroundAndSky(StageFiles(1), 1);
  std::vector<uint8_t>& ground = files[kNearGroundFileBase + 1];
  // Without index lists at its end, so the cut reaches data the ground needs.
  ground = tools::BuildSdfFile(MakeGround(16, 16, 9, 3, 1));
  ground.resize(ground.size() / 2);
  OpenStage(1, files);
  ASSERT_TRUE(StageInit(m_pStage));
  EXPECT_EQ(m_pStage->m_apNearGround[0], nullptr);
  EXPECT_EQ(g_pLandscape, nullptr);
  EXPECT_NE(m_pStage->m_apFarGround[0], nullptr) << "placed as if no near ground were there";
  StageTerm(m_pStage);
  ExpectBaselineAfterTerm("damaged ground");
}

// The restart on a built stage: the objects of the collapse list come back whole, the
// movable ones close, and their drawable pieces stay in the grid.
TEST_F(StageLifecycleTest, RestartPutsBackRealPlacedObjects) {
  OpenStage(2, StageFiles(2));
  ASSERT_TRUE(StageInit(m_pStage));
  CStageActionManager* pActions = CStageActionManager::Get();
  ASSERT_NE(pActions, nullptr);
  ASSERT_GT(pActions->m_nListB, 0u);
  ASSERT_GT(pActions->m_nListC, 0u);
  S_COLL_PIECE* pStruck = pActions->m_ppListB[0];
  S_COLL_PIECE* pGate = pActions->m_ppListC[0];
  pStruck->dwDamageState = 2;
  pStruck->dwKind = kStageKindRemoved;
  pStruck->pGroup->fHitPoints = 0.0f;
  ASSERT_TRUE(SetStageObjectOpen(pGate));
  EXPECT_EQ(pGate->dwMotionState, kStageMotionOpen);
  const S_STAGE_PIECE* pGatePiece = GetStagePieceOf(m_pStage, pGate);
  ASSERT_NE(pGatePiece, nullptr);

  EXPECT_TRUE(StageRestart(m_pStage));
  EXPECT_EQ(pStruck->dwDamageState, 0u);
  EXPECT_EQ(pStruck->dwKind, kStageKindStanding);
  EXPECT_EQ(pStruck->pGroup->fHitPoints, pStruck->pGroup->fMaxHitPoints);
  EXPECT_EQ(pGate->dwMotionState, kStageMotionClosed);
  EXPECT_EQ(pGate->pGroup->dwRequest, kStageRequestClosed);
  EXPECT_EQ(GetStagePieceOf(m_pStage, pGate), pGatePiece) << "the restart keeps the pieces";
  StageTerm(m_pStage);
  ExpectBaselineAfterTerm("restart");
}

// On a stage with water the update runs the water clock by the stage's time step.
TEST_F(StageLifecycleTest, UpdateRunsTheWaterClockOnStagesWithWater) {
  for (const int32_t s : {1, 2}) {
    SCOPED_TRACE(s);
    CloseLinkDataArchive();
    OpenStage(s, StageFiles(s));
    ASSERT_TRUE(StageInit(m_pStage));
    // The stage shaders hold the shader state manager.
    zeb2::CShaderStateManager* pManager = zeb2::CShaderStateManager::Get();
    ASSERT_NE(pManager, nullptr);
    zeb2::CShaderParamBlock* pSwitch = pManager->GetSwitchBlock();
    ASSERT_NE(pSwitch, nullptr);
    const auto timer = [pSwitch] {
      return pSwitch->GetParam(zeb2::CShaderStateManager::kSwitchVTimer)->value.af[0];
    };
    const float fBefore = timer();
    StageUpdate(m_pStage, false);
    if (StageHasWater(s)) {
      EXPECT_FLOAT_EQ(timer() - fBefore, 1.0f / 60.0f);
      EXPECT_FLOAT_EQ(pSwitch->GetParam(zeb2::CShaderStateManager::kSwitchVTimer)->value.af[3], 1.0f / 60.0f);
    } else {
      EXPECT_EQ(timer(), fBefore) << "no water, no clock";
    }
    StageTerm(m_pStage);
    ExpectBaselineAfterTerm("water clock");
  }
}

}  // namespace

namespace {

// Applying the environment sets the cloud layer's fades, the four texture-scale values
// of the cloud shader the stage bound into the battle scene, to 3; with no scene given,
// the layer is left alone.
TEST_F(StageLifecycleTest, ApplySetsTheCloudLayerFades) {
  OpenStage(1, StageFiles(1));
  ASSERT_TRUE(StageInit(m_pStage));
  const int32_t nLayer = m_pScene->FindLayer("CLD");
  ASSERT_GE(nLayer, 0) << "the cloud backdrop shader is bound under its layer";
  auto* pShader = dynamic_cast<CCloudBackdropShader*>(m_pScene->GetLayerShader(static_cast<uint32_t>(nLayer)));
  ASSERT_NE(pShader, nullptr);
  CStageEnvironment env;
  for (const bool bScene : {false, true}) {
    SCOPED_TRACE(bScene ? "with the scene" : "without a scene");
    pShader->SetTextureScale(S_VECTOR4{1.0f, 0.5f, 0.25f, 2.0f});
    S_STAGE_ENV_APPLY_TARGETS targets;
    targets.pCloudScene = bScene ? m_pScene : nullptr;
    env.Apply(0, targets);
    const float* pf = pShader->GetTextureScale();
    const float afWant[4] = {bScene ? 3.0f : 1.0f, bScene ? 3.0f : 0.5f, bScene ? 3.0f : 0.25f, bScene ? 3.0f : 2.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pf[i], afWant[i]) << i;
  }
  // The running battle's targets name no scene while there is no view set.
  EXPECT_EQ(GetStageEnvApplyTargets(nullptr).pCloudScene, nullptr);
  StageTerm(m_pStage);
  ExpectBaselineAfterTerm("cloud fades");
}

}  // namespace

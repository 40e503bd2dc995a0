// The view preparation with and without the battle's shadow map: the mapper follows
// the view's own camera in one- and two-player play, the caster pass is built only when
// the stage draws shadows, and a battle without a shadow map prepares its views as
// before.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/shader/lsp_shadow_mapper.h"
#include "engine/scene/battle_light_set.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/stage_lifecycle_fixture.h"
#include "view/stage_draw/battle_shadow_map.h"
#include "view/core/view_set.h"

namespace stage_test {
namespace {

class StagePrepareDrawTest : public StageLifecycleTest {
 protected:
  void TearDown() override {
    ReleaseShadowMap();
    DestroyBattleViewSet();
    GetGameData()->m_Settings.m_iStageDetailOff = 0;
    SetSplit(false);
    StageLifecycleTest::TearDown();
  }

  // A shadow map with its mapper and scratch stack only (no shader files needed), the
  // distances its Create would set.
  CBattleShadowMap* MakeShadowMap() {
    m_Lights.Setup(2);
    m_pShadow = std::make_unique<CBattleShadowMap>();
    m_pShadow->SetContext(S_BATTLE_SHADOW_CONTEXT{m_pDevice, m_pScene, GetGameHeap().GetEngineAllocator(), &m_Table,
                                                  &m_Lights, 3});
    m_pShadow->CreateMapper();
    m_pShadow->CreateScratch();
    m_pShadow->m_fShadowNear = 100.0f;
    m_pShadow->m_fShadowFar = 7500.0f;
    m_pShadow->m_fFocusMargin = 5000.0f;
    m_pShadow->m_fPlayerHalfWidth = 1000.0f;
    m_pShadow->m_fPlayerHalfHeight = 1000.0f;
    return m_pShadow.get();
  }
  void ReleaseShadowMap() {
    if (m_pShadow != nullptr) m_pShadow->Release();
    m_pShadow.reset();
    S_STAGE_RENDER render = GetStageRender();
    render.pShadowMap = nullptr;
    SetStageRender(render);
  }
  static void UseShadowMap(CBattleShadowMap* pShadow) {
    S_STAGE_RENDER render = GetStageRender();
    render.pShadowMap = pShadow;
    SetStageRender(render);
  }
  // The view set's player views looking at the placed objects from two places.
  static void AimViews() {
    ASSERT_NE(CreateBattleViewSet(), nullptr);
    const S_VECTOR4 avEye[2] = {{0, 500, -2300, 1}, {400, 700, -2000, 1}};
    const S_VECTOR4 avTarget[2] = {{100, 0, 200, 1}, {-100, 0, 300, 1}};
    for (uint32_t v = 0; v < 2; ++v) {
      CView* pView = GetPlayerView(v);
      ASSERT_NE(pView, nullptr);
      pView->Setup(nullptr);
      pView->m_vEye = avEye[v];
      pView->m_vTarget = avTarget[v];
    }
  }

  zeb2::CBattleLightSet m_Lights;
  std::unique_ptr<CBattleShadowMap> m_pShadow;
};

// Each view's preparation focuses the mapper on that view's camera (shadow near and
// far, the view's eye and target), whether or not the stage itself draws shadows; the
// caster pass takes pool objects only when it does.
TEST_F(StagePrepareDrawTest, TheShadowMapperFollowsEachViewsCamera) {
  struct Case {
    const char* pszName;
    bool bSplit;
    int32_t nDetailOff;  // display option 63
    bool bShadowMap;
    bool bCasterPass;
  };
  const Case cases[] = {
      {"one player with a shadow map", false, 0, true, true},
      {"one player without a shadow map", false, 0, false, true},
      {"split screen: both views focus, no caster pass", true, 0, true, false},
      {"option 63: focus, no caster pass", false, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    SetSplit(c.bSplit);
    GetGameData()->m_Settings.m_iStageDetailOff = c.nDetailOff;
    CloseLinkDataArchive();
    OpenStage(2, StageFiles(2));
    ASSERT_TRUE(StageInit(m_pStage));
    AimViews();
    CBattleShadowMap* pShadow = c.bShadowMap ? MakeShadowMap() : nullptr;
    if (c.bShadowMap) {
      ASSERT_NE(pShadow->GetMapper(), nullptr);
    }
    UseShadowMap(pShadow);

    const int nViews = c.bSplit ? 2 : 1;
    S_VECTOR4 avEye[2], avTarget[2];
    for (int v = 0; v < 2; ++v) {
      avEye[v] = GetPlayerView(static_cast<uint32_t>(v))->m_vEye;
      avTarget[v] = GetPlayerView(static_cast<uint32_t>(v))->m_vTarget;
    }
    StageUpdateVisibility(m_pStage, avEye, avTarget);
    for (int v = 0; v < nViews; ++v) {
      SCOPED_TRACE("view " + std::to_string(v));
      // The seen pieces become moving placed objects, which cast shadow.
      for (S_STAGE_PIECE* p = m_pStage->m_Passes.GetGrid().GetVisibleHead(v); p != nullptr; p = p->apVisibleNext[v]) {
        p->placement.bPlaced = 1;
        p->placement.nKind = 2;
        p->placement.nState = 1;
      }
      const S_MATRIX44 mTextureBefore =
          pShadow != nullptr ? pShadow->GetMapper()->GetLightViewProjection() : S_MATRIX44{};
      const uint32_t dwPoolBefore = m_pStage->m_Passes.GetPool1Count();
      StagePrepareDraw(m_pStage, v);
      ASSERT_NE(m_pStage->m_Passes.GetGrid().GetVisibleHead(v), nullptr) << "the view sees the placed objects";
      EXPECT_GT(m_pStage->m_Passes.GetPool1Count(), dwPoolBefore);
      if (pShadow != nullptr) {
        const zeb2::S_CAMERA& focus = pShadow->GetMapper()->GetCamera();
        EXPECT_FLOAT_EQ(focus.m_vEye.x, avEye[v].x);
        EXPECT_FLOAT_EQ(focus.m_vEye.z, avEye[v].z);
        EXPECT_FLOAT_EQ(focus.m_vTarget.x, avTarget[v].x);
        EXPECT_FLOAT_EQ(focus.m_fNear, 100.0f);
        EXPECT_FLOAT_EQ(focus.m_fFar, 7500.0f);
        EXPECT_EQ(pShadow->GetScratchUsed(), 1u) << "the frame's lists are given back";
        EXPECT_NE(std::memcmp(&pShadow->GetMapper()->GetLightViewProjection(), &mTextureBefore, sizeof(S_MATRIX44)), 0)
            << "the map was fitted to this view";
      }
      // The caster pass: the listed casters take pool objects of their own.
      const S_STAGE_CASTER_LIST& casters = m_pStage->m_Passes.GetCasters(v);
      uint32_t nListed = 0;
      for (uint32_t i = 0; i < casters.dwCount; ++i) nListed += casters.apPiece[i] != nullptr ? 1 : 0;
      EXPECT_EQ(m_pStage->m_byStageShadow != 0, c.bCasterPass);
      EXPECT_EQ(nListed > 0, c.bCasterPass) << "casters are listed only when the stage draws shadows";
      // The caster pass took a run of this view's pool objects, one per listed caster in
      // list order (the water pass may follow it).
      if (c.bCasterPass) {
        std::vector<const zeb2::CModelData*> models;
        for (uint32_t i = 0; i < casters.dwCount; ++i) {
          if (casters.apPiece[i] != nullptr && casters.apPiece[i]->apModel[0] != nullptr) {
            models.push_back(casters.apPiece[i]->apModel[0]);
          }
        }
        ASSERT_FALSE(models.empty());
        bool bRun = false;
        for (uint32_t j = dwPoolBefore; !bRun && j + models.size() <= m_pStage->m_Passes.GetPool1Count(); ++j) {
          bRun = true;
          for (size_t i = 0; bRun && i < models.size(); ++i) {
            bRun = m_pStage->m_Passes.GetPool1Object(j + static_cast<uint32_t>(i))->pModelData == models[i];
          }
        }
        EXPECT_TRUE(bRun) << "the caster pass drew the listed casters";
      }
    }
    ReleaseShadowMap();
    DestroyBattleViewSet();
    StageTerm(m_pStage);
    ExpectBaselineAfterTerm(c.pszName);
  }
}

// A shadow map without a view set to take a camera from, or without a mapper, leaves
// the mapper untouched and the preparation runs.
TEST_F(StagePrepareDrawTest, NoCameraOrNoMapperLeavesTheMapperAlone) {
  OpenStage(2, StageFiles(2));
  ASSERT_TRUE(StageInit(m_pStage));
  CBattleShadowMap* pShadow = MakeShadowMap();
  ASSERT_NE(pShadow->GetMapper(), nullptr);
  UseShadowMap(pShadow);
  const S_VECTOR4 vEye{0, 500, -2300, 1};
  const S_VECTOR4 vTarget{100, 0, 200, 1};
  StageUpdateVisibility(m_pStage, &vEye, &vTarget);
  const zeb2::S_CAMERA before = pShadow->GetMapper()->GetCamera();
  StagePrepareDraw(m_pStage, 0);
  EXPECT_EQ(pShadow->GetMapper()->GetCamera().m_vEye.z, before.m_vEye.z) << "no view set, no camera";
  EXPECT_GT(m_pStage->m_Passes.GetPool1Count(), 0u);

  // A map whose mapper could not be made.
  CBattleShadowMap bare;
  UseShadowMap(&bare);
  AimViews();
  StageUpdateVisibility(m_pStage, &vEye, &vTarget);
  StagePrepareDraw(m_pStage, 0);
  EXPECT_GT(m_pStage->m_Passes.GetPool1Count(), 0u);
  UseShadowMap(nullptr);
  ReleaseShadowMap();
  DestroyBattleViewSet();
  StageTerm(m_pStage);
  ExpectBaselineAfterTerm("no camera, no mapper");
}

}  // namespace
}  // namespace stage_test

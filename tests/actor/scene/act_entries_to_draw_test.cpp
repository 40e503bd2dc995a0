// The visibility pass and the draw pass together: entries that UpdateActor binds and
// keeps over a few battle frames reach the coordinators (the crowd limit through the
// near list the pass fills, shadow casters, the receive-shadow flag), an afterimage
// trail's copies get entries and are drawn, and the pass hands blob shadows to the
// battle's blob-shadow list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "actor/scene/act_blob_shadows.h"
#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_ops.h"
#include "actor/scene/act_reserve.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "actor/scene/model_entry.h"
#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "platform/gfx.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "tests/engine/scene/model/coordinator_fixture.h"
#include "tests/support/flat_landscape.h"
#include "tests/support/scoped_game_heap.h"

namespace {

using zeb2::coordinator_test::LayeredModelFile;
using ModelSet = std::set<const zeb2::CModelObject*>;

// Humans and horses of body radius 50 and 120 (the blob shadows' sizes).
float FlowHumanRadius(CActData*) { return 50.0f; }
float FlowHorseRadius(CActData*) { return 120.0f; }
const S_ACT_DATA_OPS* FlowOps(bool bHorse) {
  static const S_ACT_DATA_OPS human = [] {
    S_ACT_DATA_OPS t = g_ActHumanOps;
    t.pfnGetBodyParamA = &FlowHumanRadius;
    return t;
  }();
  static const S_ACT_DATA_OPS horse = [] {
    S_ACT_DATA_OPS t = g_ActHorseOps;
    t.pfnGetBodyParamA = &FlowHorseRadius;
    return t;
  }();
  return bHorse ? &horse : &human;
}

class ActEntriesToDrawTest : public zeb2::coordinator_test::CoordinatorTest {
 protected:
  void SetUp() override {
    CoordinatorTest::SetUp();
    m_Saved = GetGameData()->m_Settings;
    m_dwSavedFlags = GetGameModeState().GetFlags();
    GetGameModeState().ClearFlagBits(kGameModeFlagsUsed);
    GetGameData()->m_Settings.m_iActorDetailLimit = 0;
    GetGameData()->m_Settings.m_iModelDetail = 0;
    SetActFrameStep(1.0f);
    m_pRegion = static_cast<uint8_t*>(std::aligned_alloc(16, kHeapSize));
    ASSERT_NE(m_pRegion, nullptr);
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pRegion, kHeapSize));
    ASSERT_NE(CStageScene::Create(), nullptr);
    m_pModels = std::make_unique<CActModelWorld>();
    ASSERT_TRUE(m_pModels->Setup(&m_Allocator, false));
    m_pData = Model(LayeredModelFile({1}, {2}));  // one opaque mesh, one translucent
    ASSERT_NE(m_pData, nullptr);
    S_STAGE_RENDER render;
    render.pDevice = m_pDevice;
    render.pScene = m_pScene;
    SetStageRender(render);
    m_pWorld = std::make_unique<CActWorld>();
    m_pReserve = std::make_unique<CActReserve>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    m_Mgr.m_pReserve = m_pReserve.get();
    m_Mgr.m_pModelWorld = m_pModels.get();
    SetBattleActionMgr(&m_Mgr);
    m_pWorld->ResetAll();
    m_pReserve->ResetAll();
  }
  void TearDown() override {
    m_pReserve->ClearBlink();
    m_pWorld->DeactivateAll();
    SetBattleActionMgr(nullptr);
    SetStageRender(S_STAGE_RENDER{});
    m_pModels->EndBattle();
    m_pModels->Release();
    m_pModels.reset();
    if (m_pData != nullptr) m_pData->Release();
    CStageScene::Destroy();
    if (m_pRegion != nullptr) {
      EXPECT_TRUE(GetGameHeap().ForgetRegion());
      std::free(m_pRegion);
    }
    GetGameData()->m_Settings = m_Saved;
    GetGameModeState().ClearFlagBits(kGameModeFlagsUsed);
    GetGameModeState().SetFlagBits(m_dwSavedFlags);
    CoordinatorTest::TearDown();
  }

  // An active actor of the kind in officer slot n at (x, 0, 0), with a weapon in hand 0
  // when asked.
  CActData* Actor(uint32_t n, int32_t nKind, uint8_t byType, float fX, bool bWeapon) {
    CActData* p = m_pWorld->CreateKindInOfficerSlot(n, nKind);
    p->Activate();
    p->m_nActKind = nKind;
    p->m_nOfficer = static_cast<int16_t>(n);
    p->m_bUnitType = byType;
    p->SetPosition(fX, 0.0f, 0.0f, 1.0f);
    if (bWeapon) {
      CActWeapon* w = &m_pWorld->m_aWeapon[n * 2];
      w->Activate();
      w->m_bUnitType = 10;
      p->m_pWeapon = w;
      // Held, as the motion change hands it over (a new actor holds nothing).
      p->m_abHeldObject[0] = p->m_abHeldObject[1] = 10;
    }
    return p;
  }

  // The model the actor resource set would have bound: every listed entry without one
  // gets the test model.
  void GiveEntriesTheModel() {
    for (CModelObj* p = m_pModels->m_pHead; p != nullptr; p = p->m_pNext) {
      if (p->m_Model.pModelData == nullptr) p->m_Model.SetModelData(m_pData);
    }
  }

  // Battle frames of the visibility pass over view 0 (the actor at its x distance).
  void Frames(const std::vector<CActData*>& actors, int nFrames) {
    for (int f = 0; f < nFrames; ++f) {
      m_pModels->RollCounters();
      m_pModels->RollFades(1.0f);
      for (CActData* p : actors) m_pModels->UpdateActor(p, 0, p->m_vPos[0], false, true, false);
      m_pModels->MarkShadowCasters(CStageScene::Get()->m_byStageShadow != 0);
    }
    GiveEntriesTheModel();
  }

  static ModelSet Models(const zeb2::S_SG_PRIMSET_BASE& set) {
    ModelSet out;
    for (uint32_t i = 0; i < set.dwOpaqueTotal + set.dwTranslucentTotal; ++i) {
      if (set.pRecords[i].pState != nullptr) out.insert(set.pRecords[i].pState->pModel);
    }
    return out;
  }
  static const zeb2::CModelObject* Body(const CActData* p) { return &p->m_pModelObj->m_Model; }
  static const zeb2::CModelObject* Weapon(const CActData* p) { return &p->m_pWeapon->m_pModelObj->m_Model; }

  S_ACT_VIEW_DRAW Draw() { return S_ACT_VIEW_DRAW{&m_Camera, nullptr, m_pContext}; }
  uint32_t Draws() const { return static_cast<uint32_t>(Calls(plat::GfxCall::DrawIndexedPrimitive).size()); }

  static constexpr size_t kHeapSize = 8u << 20;
  uint8_t* m_pRegion = nullptr;
  S_GAME_SETTINGS m_Saved;
  uint32_t m_dwSavedFlags = 0;
  std::unique_ptr<CActModelWorld> m_pModels;
  std::unique_ptr<CActWorld> m_pWorld;
  std::unique_ptr<CActReserve> m_pReserve;
  CActionMgr m_Mgr;
  zeb2::CModelData* m_pData = nullptr;
  zeb2::S_CAMERA m_Camera{};
};

TEST_F(ActEntriesToDrawTest, TheCrowdLimitKeepsTheNearestSoldiersTheVisibilityPassListed) {
  GetGameData()->m_Settings.m_iActorDetailLimit = 2;  // 24 bodies
  // 30 soldiers met far ones first, a horse and a catapult beyond all of them.
  std::vector<CActData*> actors, soldiers;
  for (uint32_t i = 0; i < 30; ++i) {
    soldiers.push_back(Actor(i, kActKindOfficer, 50, 2000.0f - 50.0f * static_cast<float>(i), true));
  }
  actors = soldiers;
  actors.push_back(Actor(40, kActKindHorse, 60, 2500.0f, false));
  actors.push_back(Actor(41, kActKindCatapult, 64, 2600.0f, false));
  Frames(actors, 6);  // faded in to 16: opaque
  ASSERT_EQ(m_pModels->m_aNearList[0].dwCount, 24u);
  EXPECT_EQ(actors[30]->m_pModelObj->m_bKind, kEntryKindHorse);
  EXPECT_EQ(actors[31]->m_pModelObj->m_bKind, kEntryKindSiege);

  m_pModels->SubmitView(0);
  ModelSet bodies, weapons;
  for (uint32_t i = 6; i < 30; ++i) {  // the 24 nearest: met last
    bodies.insert(Body(soldiers[i]));
    weapons.insert(Weapon(soldiers[i]));
  }
  bodies.insert(Body(actors[30]));
  bodies.insert(Body(actors[31]));
  EXPECT_EQ(Models(m_pModels->m_aOpaqueCloth[0].GetPrimSet()), bodies);
  EXPECT_EQ(Models(m_pModels->m_aWeaponCloth[0].GetPrimSet()), weapons);
  EXPECT_TRUE(Models(m_pModels->m_aTranslucentCloth[0].GetPrimSet()).empty());

  // Drawn: two meshes for each of the 26 bodies and each of the 24 weapons.
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  MakeShader({1, 2});
  m_pModels->SubmitView(0);
  Log().Clear();
  m_pModels->DrawOpaque(0, Draw());
  EXPECT_EQ(Draws(), 2u * (26u + 24u));
  m_pDevice->EndScene();
}

TEST_F(ActEntriesToDrawTest, NearSoldiersCastIntoTheShadowMapAndThoseWithin3000ReceiveIt) {
  CStageScene::Get()->m_byStageShadow = 1;  // shadow maps, no near ground: no blob shadows
  // 1000 and 1300 are under the shadow budget (class 92), 2000 is not; 3200 is beyond
  // the receiving distance.
  const float afX[] = {1000.0f, 1300.0f, 2000.0f, 3200.0f};
  std::vector<CActData*> actors;
  for (uint32_t i = 0; i < 4; ++i) actors.push_back(Actor(i, kActKindOfficer, 50, afX[i], true));
  Frames(actors, 6);
  m_pModels->SubmitView(0);
  const ModelSet casters = {Body(actors[0]), Weapon(actors[0]), Body(actors[1]), Weapon(actors[1])};
  EXPECT_EQ(Models(m_pModels->m_aShadowCloth[0].GetPrimSet()), casters);

  const uint32_t awReceive[] = {1, 1, 1, 0};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ((actors[i]->m_pModelObj->m_wFlags & kEntryReceivesShadow) != 0, awReceive[i] != 0) << afX[i];
  }
  const zeb2::S_SG_PRIMSET_BASE& opaque = m_pModels->m_aOpaqueCloth[0].GetPrimSet();
  ASSERT_EQ(opaque.dwOpaqueTotal, 4u) << "one opaque mesh per body";
  for (uint32_t r = 0; r < opaque.dwOpaqueTotal; ++r) {
    const zeb2::S_SG_PRIMSET_ITEM& item = opaque.pRecords[r];
    for (uint32_t i = 0; i < 4; ++i) {
      if (item.pState->pModel == Body(actors[i])) {
        EXPECT_EQ(item.pState->wFlags, awReceive[i]) << afX[i];
      }
    }
  }

  // The shadow map off: no casters and no receiving, whatever the entries carried.
  CStageScene::Get()->m_byStageShadow = 0;
  Frames(actors, 1);
  m_pModels->SubmitView(0);
  EXPECT_TRUE(Models(m_pModels->m_aShadowCloth[0].GetPrimSet()).empty());
  for (uint32_t r = 0; r < opaque.dwOpaqueTotal; ++r) EXPECT_EQ(opaque.pRecords[r].pState->wFlags, 0);
}

TEST_F(ActEntriesToDrawTest, AnAfterimageTrailDrawsItsCopies) {
  CActData* pOwner = Actor(0, kActKindOfficer, 50, 0.0f, true);
  m_pReserve->StartBlink(pOwner, 2, 100.0f);
  for (int f = 0; f < 30; ++f) m_pReserve->UpdateBlink();
  const CActBlinkTrail* pTrail = nullptr;
  for (const CActBlinkTrail& t : m_pReserve->m_aBlink) {
    if (t.m_bActive != 0 && t.m_pOwner == pOwner) pTrail = &t;
  }
  ASSERT_NE(pTrail, nullptr);
  ASSERT_EQ(pTrail->m_cCount, 2);
  std::vector<CActData*> drawn;
  for (uint32_t i = 0; i < 2; ++i) {
    const CActBlinkList* pRecord = pTrail->m_apHistory[kBlinkSpacing * i + kBlinkFirstAge];
    ASSERT_NE(pRecord, nullptr);
    ASSERT_NE(pRecord->m_pActor, nullptr);
    drawn.push_back(pRecord->m_pActor);
  }

  float afOpen[24] = {};
  for (uint32_t p = 0; p < 6; ++p) afOpen[p * 4 + 3] = 1.0f;
  const float vEye[3] = {300.0f, 100.0f, 0.0f};
  m_pReserve->DrawBlink(0, vEye, afOpen);

  // The two copies, and no other snapshot, have entries: highlighted, fading in, the
  // copy's weapon attached to its body.
  uint32_t dwWithEntry = 0;
  for (const CActData& copy : m_pReserve->m_aActorCopy) dwWithEntry += copy.m_pModelObj != nullptr ? 1 : 0;
  EXPECT_EQ(dwWithEntry, 2u);
  ModelSet copies;
  for (CActData* p : drawn) {
    ASSERT_NE(p->m_pModelObj, nullptr);
    EXPECT_NE(p->m_pModelObj->m_wFlags & kEntryHighlighted, 0);
    EXPECT_EQ(p->m_pModelObj->m_afFade[0], 4.0f);
    copies.insert(Body(p));
    ASSERT_NE(p->m_pWeapon, nullptr);
    ASSERT_NE(p->m_pWeapon->m_pModelObj, nullptr);
    EXPECT_EQ(p->m_pWeapon->m_pModelObj->m_pParentEntry, p->m_pModelObj);
    copies.insert(Weapon(p));
  }
  EXPECT_EQ(pOwner->m_pModelObj, nullptr) << "the owner is drawn by its own pass, not the trail's";

  // A quarter faded in: the copies are drawn translucent, every mesh of each.
  GiveEntriesTheModel();
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  MakeShader({1, 2});
  m_pModels->SubmitView(0);
  EXPECT_EQ(Models(m_pModels->m_aTranslucentCloth[0].GetPrimSet()), copies);
  EXPECT_TRUE(Models(m_pModels->m_aOpaqueCloth[0].GetPrimSet()).empty());
  Log().Clear();
  m_pModels->DrawOpaque(0, Draw());
  EXPECT_EQ(Draws(), 0u);
  m_pModels->DrawTranslucent(0, Draw());
  EXPECT_EQ(Draws(), 2u * 4u);
  m_pDevice->EndScene();
}

// --- blob shadows from the visibility pass --------------------------------------------------

struct CFlowHuman : CActHuman {};

class ActEntriesBlobShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Saved = GetGameData()->m_Settings;
    m_dwSavedFlags = GetGameModeState().GetFlags();
    GetGameModeState().ClearFlagBits(kGameModeFlagsUsed);
    SetActFrameStep(1.0f);
    m_Ground.Lay(0);  // a near ground and no stage scene: blob shadows are in use
    m_Shadows.m_fDarkness = 0.6f;
    m_Models.m_pBlobShadows = &m_Shadows;
  }
  void TearDown() override {
    m_Models.ReleaseEntries();
    GetGameData()->m_Settings = m_Saved;
    GetGameModeState().ClearFlagBits(kGameModeFlagsUsed);
    GetGameModeState().SetFlagBits(m_dwSavedFlags);
  }
  void Prepare(CActData& a, bool bHorse, int16_t nOfficer, float fHeight) {
    a.SetOps(FlowOps(bHorse));
    a.Activate();
    a.m_nActKind = bHorse ? kActKindHorse : kActKindOfficer;
    a.m_nOfficer = nOfficer;
    a.m_bUnitType = bHorse ? 60 : 50;
    a.m_pUnitData = &m_Unit;
    a.m_nMotion = 0;
    a.m_vGroundNormal[1] = 1.0f;
    a.m_vPos[1] = fHeight;
  }

  S_GAME_SETTINGS m_Saved;
  uint32_t m_dwSavedFlags = 0;
  CFlatLandscape m_Ground;
  CUnitMotionData m_Unit;
  CActBlobShadows m_Shadows;
  test_support::CScopedGameHeap m_GameHeap;  // the world's entry pools
  CActModelWorld m_Models;
};

TEST_F(ActEntriesBlobShadowTest, TheVisibilityPassHandsItsShadowsToTheBattlesList) {
  CFlowHuman soldier;
  Prepare(soldier, false, 7, 120.0f);
  CFlowHuman rider;
  Prepare(rider, false, 8, 0.0f);
  CActHorse horse;
  Prepare(horse, true, 200, 0.0f);
  rider.m_pMount = &horse;

  m_Models.UpdateActor(&soldier, 0, 800.0f, false, true, false);
  m_Models.UpdateActor(&rider, 1, 800.0f, false, true, false);
  ASSERT_EQ(m_Shadows.m_dwCount, 2u);
  const S_BLOB_SHADOW& s = m_Shadows.m_aEntries[0];
  EXPECT_EQ(s.wOwner, 7);
  EXPECT_EQ(s.byShape, kBlobShapeRound);
  EXPECT_EQ(s.byViewMask, 1u);
  EXPECT_NEAR(s.vParams[2], 0.54f * 0.92f, 1e-5f) << "120 above the ground";
  const S_BLOB_SHADOW& h = m_Shadows.m_aEntries[1];
  EXPECT_EQ(h.wOwner, 200) << "a rider's shadow is its horse's";
  EXPECT_EQ(h.byShape, kBlobShapeElongated);
  EXPECT_EQ(h.byViewMask, 2u);
  EXPECT_NEAR(h.vParams[2], 0.6f, 1e-5f);

  // The same soldier seen by view 1 only gains the view.
  m_Models.UpdateActor(&soldier, 1, 800.0f, false, true, false);
  EXPECT_EQ(m_Shadows.m_dwCount, 2u);
  EXPECT_EQ(m_Shadows.m_aEntries[0].byViewMask, 3u);
}

TEST_F(ActEntriesBlobShadowTest, NoShadowForTheUnseenTheHighlightedTheFarOrWithoutANearGround) {
  struct S_CASE {
    const char* pszName;
    float fDistance;
    bool bVisible;
    bool bHighlighted;
    bool bNoNearGround;
  } aCases[] = {
      {"unseen", 800.0f, false, false, false},
      {"highlighted", 800.0f, true, true, false},
      {"past the shadow budget", 2000.0f, true, false, false},
      {"a stage without a near ground", 800.0f, true, false, true},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    if (c.bNoNearGround) m_Ground.Remove();
    CFlowHuman soldier;
    Prepare(soldier, false, 7, 0.0f);
    m_Models.UpdateActor(&soldier, 0, c.fDistance, false, c.bVisible, c.bHighlighted);
    EXPECT_NE(soldier.m_pModelObj, nullptr);
    EXPECT_EQ(m_Shadows.m_dwCount, 0u);
    m_Models.ReleaseEntries();
    m_Ground.Lay(0);
  }
}

}  // namespace

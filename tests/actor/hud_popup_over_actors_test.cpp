// A notice pushed through the battle HUD services lands over a real actor's head in a
// real player view: the actor services read the actor world and its model entry, the
// view services the view set's camera.
#include <gtest/gtest.h>

#include <memory>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/model_obj.h"
#include "actor/hud_actor_services_impl.h"
#include "battle/services/battle_hud_services.h"
#include "tests/support/link_data_archive_fixture.h"
#include "ui/battle_hud_services_impl.h"
#include "ui/hud/hud_popup_ring.h"
#include "view/core/view.h"
#include "view/core/view_set.h"
#include "view/hud_view_services_impl.h"

namespace {

class HudPopupOverActorsTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    if (HasFatalFailure()) return;
    m_pWorld = std::make_unique<CActWorld>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    m_pWorld->ResetAll();
    CBattleViewSet* pSet = CreateBattleViewSet();
    ASSERT_NE(pSet, nullptr);
    // Eye at (0, 116, -600) looking along +z.
    pSet->m_aPlayerView[0].Setup(nullptr);
    pSet->m_aPlayerView[0].UpdateMatrices();
    RegisterHudActorServicesImpl();
    RegisterHudViewServicesImpl();
    RegisterBattleHudServicesImpl();
  }
  void TearDown() override {
    CHudPopupRing::Destroy();
    RegisterBattleHudServices(nullptr);
    RegisterHudViewServices(nullptr);
    RegisterHudActorServices(nullptr);
    DestroyBattleViewSet();
    SetBattleActionMgr(nullptr);
    ArchiveTestBase::TearDown();
  }

  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pWorld;
};

TEST_F(HudPopupOverActorsTest, APushLandsAboveTheActorsHead) {
  CActData* pOfficer = m_pWorld->CreateKindInOfficerSlot(4, kActKindOfficer);
  ASSERT_NE(pOfficer, nullptr);
  pOfficer->Activate();
  // The model entry, shown, with its node matrix at (30, 100, 0).
  CModelObj entry;
  S_MATRIX44 mNode{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 30, 100, 0, 1}};
  entry.m_Model.pNodeMatrices = &mNode;
  entry.m_afFade[0] = 16.0f;
  pOfficer->m_pModelObj = &entry;

  CHudPopupRing::Create(false);
  CHudPopupRing* pRing = GetHudPopupRing();
  ASSERT_NE(pRing, nullptr);
  PushHudPopup(4, 9, 1);
  PushHudPopup(5, 9, 1);  // no actor there
  EXPECT_EQ(pRing->GetNext(), 1u);
  for (int i = 0; i < 30; ++i) pRing->Update();  // risen into place
  pRing->LayoutView(0);
  ASSERT_EQ(pRing->GetViewBlock(0)->m_nUsedGroups, 1);

  // The head node on this view's screen; the whole board lies above it, its rows
  // centred on it.
  const CView* pView = GetPlayerView(0);
  const S_VECTOR4 vNode{30.0f, 100.0f, 0.0f, 1.0f};
  S_VECTOR4 vScreen{};
  Vec4Transform(&vScreen, &pView->m_mWorldToScreen, &vNode);
  const float fNodeX = vScreen.x / vScreen.w, fNodeY = vScreen.y / vScreen.w;
  const CPrimSprt* s = pRing->GetViewBlock(0)->m_aSprite;
  for (int j = 0; j < 6; ++j) {
    if (s[j].m_Prim.IsHidden()) continue;
    EXPECT_LT(s[j].m_fY1, fNodeY) << j;
    EXPECT_LT(s[j].m_fY0, s[j].m_fY1) << j;
  }
  EXPECT_NEAR((s[0].m_fX0 + s[1].m_fX1) * 0.5f, fNodeX, 0.01f);
  EXPECT_LT(s[0].m_fX0, s[1].m_fX0);  // read left to right, not mirrored
  EXPECT_GT(s[0].m_fDepth, 0.0f);
  EXPECT_LT(s[0].m_fDepth, 1.0f);

  // Hidden by its model, the notice is dropped.
  entry.m_afFade[0] = 0.0f;
  pRing->LayoutView(0);
  EXPECT_EQ(pRing->GetViewBlock(0)->m_nUsedGroups, 0);
  EXPECT_EQ(pRing->GetSlot(0).m_byActive, 0);
  pOfficer->m_pModelObj = nullptr;
}

TEST_F(HudPopupOverActorsTest, TheActorQueriesAnswerForLiveActorsOnly) {
  CActData* pOfficer = m_pWorld->CreateKindInOfficerSlot(4, kActKindOfficer);
  ASSERT_NE(pOfficer, nullptr);
  pOfficer->Activate();
  pOfficer->m_Life = S_LIFE_BLOCK{800.0f, 300.0f, 450.0f};
  pOfficer->m_dwStateClass = 5;
  S_HUD_LIFE life;
  ASSERT_TRUE(HudGetActorLife(4, &life));
  EXPECT_EQ(life.m_fLifeMax, 800.0f);
  EXPECT_EQ(life.m_fLife, 300.0f);
  EXPECT_EQ(life.m_fLifePrev, 450.0f);
  EXPECT_TRUE(HudIsActorActive(4));
  EXPECT_EQ(HudGetActorStateNumber(4), 5u);
  // No model entry: not shown, no head.
  EXPECT_FALSE(HudIsActorModelVisible(4));
  S_VECTOR4 vHead{};
  EXPECT_FALSE(HudGetActorHeadPoint(4, &vHead));
  // An entry without node matrices has no head either.
  CModelObj entry;
  entry.m_afFade[1] = 1.0f;
  pOfficer->m_pModelObj = &entry;
  EXPECT_TRUE(HudIsActorModelVisible(4));
  EXPECT_FALSE(HudGetActorHeadPoint(4, &vHead));
  entry.m_wFlags |= kEntryHidden;
  EXPECT_FALSE(HudIsActorModelVisible(4));
  pOfficer->m_pModelObj = nullptr;

  // Not in play, a number far out, and no battle manager: nothing.
  for (uint32_t dwActor : {9u, 0x7fffu, 0xFFFFFFFFu}) {
    EXPECT_FALSE(HudGetActorLife(dwActor, &life)) << dwActor;
    EXPECT_EQ(life.m_fLifeMax, 0.0f);
    EXPECT_FALSE(HudIsActorActive(dwActor));
    EXPECT_EQ(HudGetActorStateNumber(dwActor), kHudNoActorState);
  }
  SetBattleActionMgr(nullptr);
  EXPECT_FALSE(HudIsActorActive(4));
  SetBattleActionMgr(&m_Mgr);
}

TEST_F(HudPopupOverActorsTest, TheViewMatricesAreThoseOfThePlayerViews) {
  S_HUD_VIEW_MATRICES m{};
  ASSERT_TRUE(HudGetViewMatrices(0, &m));
  const CView* pView = GetPlayerView(0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(m.m_mWorldToScreen.m[i], pView->m_mWorldToScreen.m[i]) << i;
    EXPECT_EQ(m.m_mViewProjection.m[i], pView->m_mViewProjection.m[i]) << i;
  }
  // The billboard turns the board's axes onto the camera's: through the view they come
  // back unchanged.
  S_MATRIX44 mBack{};
  Matrix44MultiplyAffine(&mBack, &pView->m_mView, &m.m_mBillboard);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(mBack.m[r * 4 + c], r == c ? 1.0f : 0.0f, 1e-5f) << r << c;
  }
  EXPECT_FALSE(HudGetViewMatrices(2, &m));
  DestroyBattleViewSet();
  EXPECT_FALSE(HudGetViewMatrices(0, &m));
}

}  // namespace

// Notices over actors: queueing of pushes for one actor, the ring's overwrite, the
// per-view projection over the actor's head and the checks that drop or skip a notice,
// over scripted actor and view services.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "engine/system/math_helpers.h"
#include "tests/ui/hud/hud_fixture.h"
#include "ui/hud/hud_popup_ring.h"
#include "ui/services/hud_services.h"
#include "ui/draw/prim_queue.h"

namespace {

struct S_SCRIPTED_ACTOR {
  bool bActive = true;
  uint32_t dwState = 0;
  bool bVisible = true;
  S_VECTOR4 vHead{0.0f, 0.0f, 500.0f, 1.0f};
};

class CScriptedActors final : public IHudActorServices {
 public:
  uint32_t GetActorOfficerEntry(uint32_t dwActor) override { return dwActor < 150 ? dwActor : kHudNoOfficerEntry; }
  bool GetActorLife(uint32_t, S_HUD_LIFE*) override { return false; }
  bool IsActorActive(uint32_t dwActor) override { return Find(dwActor) != nullptr && Find(dwActor)->bActive; }
  uint32_t GetActorStateNumber(uint32_t dwActor) override {
    return Find(dwActor) != nullptr ? Find(dwActor)->dwState : kHudNoActorState;
  }
  bool IsActorModelVisible(uint32_t dwActor) override { return Find(dwActor) != nullptr && Find(dwActor)->bVisible; }
  bool GetActorHeadPoint(uint32_t dwActor, S_VECTOR4* pvHead) override {
    if (Find(dwActor) == nullptr) return false;
    *pvHead = Find(dwActor)->vHead;
    return true;
  }
  S_SCRIPTED_ACTOR* Find(uint32_t dwActor) {
    auto it = m_Actors.find(dwActor);
    return it != m_Actors.end() ? &it->second : nullptr;
  }
  std::map<uint32_t, S_SCRIPTED_ACTOR> m_Actors;
};

// Cameras at the origin, 1280 x 720 pixels, 90 degrees wide: view 0 looks along +z,
// view 1 along -z.
class CScriptedViews final : public IHudViewServices {
 public:
  bool GetViewMatrices(uint32_t dwView, S_HUD_VIEW_MATRICES* pMatrices) override {
    const float fNear = 10.0f, fFar = 10000.0f;
    const float a = fFar / (fFar - fNear), b = -fNear * fFar / (fFar - fNear);
    const float s = dwView == 0 ? 1.0f : -1.0f;  // view 1 turned half round about y
    const S_MATRIX44 mView{{s, 0, 0, 0, 0, 1, 0, 0, 0, 0, s, 0, 0, 0, 0, 1}};
    const S_MATRIX44 mProj{{1, 0, 0, 0, 0, 1.7777778f, 0, 0, 0, 0, a, 1, 0, 0, b, 0}};
    const S_MATRIX44 mViewport{{640, 0, 0, 0, 0, -360, 0, 0, 0, 0, 1, 0, 640, 360, 0, 1}};
    Matrix44Multiply(&pMatrices->m_mViewProjection, &mProj, &mView);
    Matrix44Multiply(&pMatrices->m_mWorldToScreen, &mViewport, &pMatrices->m_mViewProjection);
    Matrix44Transpose(&pMatrices->m_mBillboard, &mView);
    return true;
  }
};

class HudPopupRingTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterHudActorServices(&m_Actors);
    RegisterHudViewServices(&m_Views);
    for (uint32_t a : {1u, 2u, 3u, 4u, 5u, 6u, 7u}) m_Actors.m_Actors[a] = S_SCRIPTED_ACTOR{};
  }
  void TearDown() override {
    CHudPopupRing::Destroy();
    RegisterHudActorServices(nullptr);
    RegisterHudViewServices(nullptr);
    HudTest::TearDown();
  }
  CHudPopupRing* MakeRing(bool bTwoPlayers) {
    CHudPopupRing::Create(bTwoPlayers);
    return GetHudPopupRing();
  }
  static int32_t Groups(CHudPopupRing* pRing, uint32_t dwView) {
    pRing->LayoutView(dwView);
    return pRing->GetViewBlock(dwView)->m_nUsedGroups;
  }
  static void Frames(CHudPopupRing* pRing, int n) {
    for (int i = 0; i < n; ++i) pRing->Update();
  }

  CScriptedActors m_Actors;
  CScriptedViews m_Views;
};

TEST_F(HudPopupRingTest, ASecondPushForOneActorWaitsTwentyTwoFramesBehindTheFirst) {
  CHudPopupRing* pRing = MakeRing(false);
  ASSERT_NE(pRing, nullptr);
  pRing->Push(1, 0, 0);
  pRing->Push(1, 4, 0);
  pRing->Push(2, 4, 0);  // another actor does not wait
  EXPECT_EQ(pRing->GetSlot(0).m_dwTimer, 88u);
  EXPECT_EQ(pRing->GetSlot(1).m_dwTimer, 110u);
  EXPECT_EQ(pRing->GetSlot(2).m_dwTimer, 88u);
  Frames(pRing, 1);
  EXPECT_EQ(Groups(pRing, 0), 2);
  Frames(pRing, 21);
  EXPECT_EQ(Groups(pRing, 0), 2);  // the second is still waiting
  Frames(pRing, 1);
  EXPECT_EQ(Groups(pRing, 0), 3);
  // A push once the newest has risen far enough shows at once.
  Frames(pRing, 44);
  pRing->Push(1, 5, 0);
  EXPECT_EQ(pRing->GetSlot(3).m_dwTimer, 88u);
  // Each runs out after its 87 shown frames.
  Frames(pRing, 88);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(pRing->GetSlot(i).m_byActive, 0) << i;
}

TEST_F(HudPopupRingTest, ASeventhPushOverwritesTheOldestAndIgnoresItsTimer) {
  CHudPopupRing* pRing = MakeRing(false);
  // Six notices for one actor: each waits 22 frames more; the seventh does not count
  // the slot it overwrites.
  for (uint32_t i = 0; i < 6; ++i) pRing->Push(1, i, 0);
  EXPECT_EQ(pRing->GetSlot(5).m_dwTimer, 88u + 5 * 22);
  pRing->Push(7, 19, 2);
  EXPECT_EQ(pRing->GetSlot(0).m_dwActor, 7u);
  EXPECT_EQ(pRing->GetSlot(0).m_dwKind, 19u);
  EXPECT_EQ(pRing->GetNext(), 1u);
  pRing->Push(1, 3, 0);  // slot 1 goes; the newest other of actor 1 is slot 5
  EXPECT_EQ(pRing->GetSlot(1).m_dwTimer, 88u + 6 * 22);
}

TEST_F(HudPopupRingTest, KindTwentyAMissingActorAndOutOfRangeExtrasAreHandled) {
  CHudPopupRing* pRing = MakeRing(false);
  pRing->Push(1, 20, 0);
  pRing->Push(99, 0, 0);     // no such actor
  pRing->Push(0xFFFFFFFFu, 0, 0);
  EXPECT_EQ(pRing->GetNext(), 0u);
  pRing->Push(1, 19, 9);  // an extra past 2 shows none
  EXPECT_EQ(pRing->GetNext(), 1u);
  EXPECT_EQ(pRing->GetSlot(0).m_byExtra, 0);
  // Without actor services nothing is in play.
  RegisterHudActorServices(nullptr);
  pRing->Push(1, 0, 0);
  EXPECT_EQ(pRing->GetNext(), 1u);
}

TEST_F(HudPopupRingTest, TheBoardRisesAboveTheHeadCentredOnIt) {
  CHudPopupRing* pRing = MakeRing(false);
  pRing->Push(1, 0, 1);
  Frames(pRing, 1);  // u = 87: row 1 just above the head
  ASSERT_EQ(Groups(pRing, 0), 1);
  const CPrimSprt* s = pRing->GetViewBlock(0)->m_aSprite;
  // Head at (0, 40, 500): the screen centre 640, 360 - 40 / 500 x 640 = 308.8.
  const float fHeadY = 360.0f - 40.0f / 500.0f * 640.0f;
  const float fRisenEarly = s[0].m_fY1;
  EXPECT_LT(s[0].m_fY0, fHeadY);
  EXPECT_NEAR(s[0].m_fX0, 640.0f - 0.5f * (180.0f + 256.0f) / 2.0f * 1.28f, 0.01f);
  EXPECT_NEAR(s[1].m_fX1, 640.0f + 0.5f * (180.0f + 256.0f) / 2.0f * 1.28f, 0.01f);
  EXPECT_NEAR(s[0].m_fX1, s[1].m_fX0, 1e-3f);  // pieces 0 and 1 touch
  EXPECT_NEAR(s[0].m_fDepth, (500.0f * 10000.0f / 9990.0f - 10.0f * 10000.0f / 9990.0f) / 500.0f, 1e-5f);
  // Pieces of the page: kind 0 is 14, 6, 26, 18; extra 1 is 26, 27.
  EXPECT_FLOAT_EQ(s[0].m_fU1, 180.0f / 256.0f);
  EXPECT_FLOAT_EQ(s[1].m_fV0, 64.0f / 512.0f);
  EXPECT_FLOAT_EQ(s[5].m_fU0, 0.0f);
  EXPECT_FLOAT_EQ(s[5].m_fV0, 384.0f / 512.0f);
  for (int j = 0; j < 6; ++j) {
    EXPECT_FALSE(s[j].m_Prim.IsHidden()) << j;
    EXPECT_EQ(s[j].m_Prim.GetPixelOrigin(), 1u) << j;
  }
  Frames(pRing, 30);  // u = 57: row 1 in place, 48 units up
  Groups(pRing, 0);
  EXPECT_NEAR(fRisenEarly - s[0].m_fY1, (48.0f - 2.0f) * 0.5f * 640.0f / 500.0f, 0.01f);
}

TEST_F(HudPopupRingTest, RowAlphasFollowTheTimerAndNoExtraHidesRowThree) {
  struct S_CASE {
    int nFrames;  // updates after the push: u = 88 - frames
    uint32_t adwAlpha[3];
  };
  const S_CASE aCase[] = {{1, {255, 0, 0}}, {7, {255, 0, 0}}, {8, {255, 255, 0}}, {11, {255, 255, 0}},
                          {12, {255, 255, 255}}, {72, {255, 255, 255}}, {73, {225, 225, 225}}, {87, {15, 15, 15}}};
  for (const S_CASE& c : aCase) {
    SCOPED_TRACE(c.nFrames);
    CHudPopupRing* pRing = MakeRing(false);
    pRing->Push(1, 7, 2);
    pRing->Push(2, 0, 0);
    Frames(pRing, c.nFrames);
    ASSERT_EQ(Groups(pRing, 0), 2);
    const CPrimSprt* s = pRing->GetViewBlock(0)->m_aSprite;
    for (int j = 0; j < 6; ++j) EXPECT_EQ(Alpha(s[j].m_dwColor), c.adwAlpha[j / 2]) << j;
    EXPECT_TRUE(s[6 + 4].m_Prim.IsHidden());
    EXPECT_TRUE(s[6 + 5].m_Prim.IsHidden());
    CHudPopupRing::Destroy();
  }
}

TEST_F(HudPopupRingTest, ANoticeBehindOneCameraIsSkippedForThatViewOnly) {
  CHudPopupRing* pRing = MakeRing(true);
  ASSERT_NE(pRing->GetViewBlock(1), nullptr);
  pRing->Push(1, 0, 0);
  Frames(pRing, 1);
  EXPECT_EQ(Groups(pRing, 0), 1);
  EXPECT_EQ(Groups(pRing, 1), 0);
  EXPECT_EQ(pRing->GetSlot(0).m_byActive, 1);
  // Off to the side of view 0's screen too.
  m_Actors.Find(1)->vHead = S_VECTOR4{2000.0f, 0.0f, 500.0f, 1.0f};
  EXPECT_EQ(Groups(pRing, 0), 0);
  // A head point whose projection is no number skips the notice and keeps it.
  m_Actors.Find(1)->vHead.x = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Groups(pRing, 0), 0);
  m_Actors.Find(1)->vHead.x = std::numeric_limits<float>::infinity();
  EXPECT_EQ(Groups(pRing, 0), 0);
  EXPECT_EQ(pRing->GetSlot(0).m_byActive, 1);
  m_Actors.Find(1)->vHead = S_VECTOR4{0.0f, 0.0f, -500.0f, 1.0f};
  EXPECT_EQ(Groups(pRing, 0), 0);
  EXPECT_EQ(Groups(pRing, 1), 1);
}

TEST_F(HudPopupRingTest, AnActorThatLeftPlayOrHidesDropsItsNotice) {
  struct S_CASE {
    const char* pszName;
    void (*pfnChange)(S_SCRIPTED_ACTOR*);
    bool bDropped;
  };
  const S_CASE aCase[] = {
      {"inactive", [](S_SCRIPTED_ACTOR* a) { a->bActive = false; }, true},
      {"state 7", [](S_SCRIPTED_ACTOR* a) { a->dwState = 7; }, true},
      {"state 6", [](S_SCRIPTED_ACTOR* a) { a->dwState = 6; }, false},
      {"model hidden", [](S_SCRIPTED_ACTOR* a) { a->bVisible = false; }, true},
  };
  for (const S_CASE& c : aCase) {
    SCOPED_TRACE(c.pszName);
    CHudPopupRing* pRing = MakeRing(false);
    m_Actors.m_Actors[1] = S_SCRIPTED_ACTOR{};
    pRing->Push(1, 0, 0);
    Frames(pRing, 1);
    c.pfnChange(m_Actors.Find(1));
    EXPECT_EQ(Groups(pRing, 0), c.bDropped ? 0 : 1);
    EXPECT_EQ(pRing->GetSlot(0).m_byActive, c.bDropped ? 0 : 1);
    CHudPopupRing::Destroy();
  }
  // A waiting notice is not checked until it shows.
  CHudPopupRing* pRing = MakeRing(false);
  pRing->Push(1, 0, 0);
  m_Actors.Find(1)->bActive = false;
  EXPECT_EQ(Groups(pRing, 0), 0);
  EXPECT_EQ(pRing->GetSlot(0).m_byActive, 1);
}

TEST_F(HudPopupRingTest, DrawQueuesTheGroupsLaidOutAndResetEmptiesTheRing) {
  CHudPopupRing* pRing = MakeRing(false);
  CPrimQueue* pQueue = GetPrimQueue();
  pRing->DrawView(0);
  EXPECT_EQ(pQueue->GetRangeCount(), 0);
  pRing->Push(1, 0, 0);
  pRing->Push(2, 0, 0);
  Frames(pRing, 1);
  pRing->LayoutView(0);
  pRing->DrawView(0);
  pRing->DrawView(1);  // no block for view 1 in a one-player battle
  ASSERT_EQ(pQueue->GetRangeCount(), 1);
  const CPrimQueue::S_RANGE& r = pQueue->GetRanges()[0];
  EXPECT_EQ(reinterpret_cast<const char*>(r.pEnd) - reinterpret_cast<const char*>(r.pFirst),
            static_cast<ptrdiff_t>(12 * sizeof(CPrimSprt)));
  Log().Clear();
  pQueue->Flush();
  EXPECT_GT(CountCalls(plat::GfxCall::DrawIndexedPrimitive), 0u);

  pRing->Reset();
  EXPECT_EQ(pRing->GetNext(), 0u);
  for (uint32_t i = 0; i < CHudPopupRing::kSlotCount; ++i) EXPECT_EQ(pRing->GetSlot(i).m_byActive, 0);
  EXPECT_EQ(pRing->GetViewBlock(0)->m_nUsedGroups, 0);
  // Without view services nothing is laid out.
  pRing->Push(1, 0, 0);
  Frames(pRing, 1);
  RegisterHudViewServices(nullptr);
  EXPECT_EQ(Groups(pRing, 0), 0);
}

}  // namespace

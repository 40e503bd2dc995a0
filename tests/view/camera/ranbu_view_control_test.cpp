/*
 * Steps the ranbu view control one Update at a time and compares its two halves' states, times,
 * speeds and effect calls with worked values. The fixture registers an actor double, which
 * supplies the orbit's centre, and an effect double, which logs each call with half 0's state at
 * that moment. Some tests play a sequence from Start until the half stops running; others write a
 * half's fields directly to reach a single branch. SetUp puts the shared player count, time-stop
 * flag and node position into a known state, and tests that need something else change them before
 * stepping.
 */
#include "view/camera/ranbu_view_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "tests/support/doubles/view_actor_services_double.h"
#include "tests/support/doubles/view_effect_services_double.h"
#include "tests/view/view_fixture.h"
#include "view/core/view.h"
#include "view/core/view_actor_services.h"
#include "view/camera/view_control_manager.h"
#include "view/core/view_effect_services.h"
#include "view/core/view_set.h"

namespace {

// The players' node 22, the orbit's centre.
S_VECTOR4 g_vNode22{0.0f, 150.0f, 0.0f, 1.0f};

class Actors : public CViewActorServicesDouble {
 public:
  bool GetPlayerActorSnapshot(uint32_t dwPlayer, S_VIEW_ACTOR_SNAPSHOT* pOut) override {
    if (dwPlayer > 1) return false;
    *pOut = aSnap[dwPlayer];
    // Node 22 is written after the copy, so moving g_vNode22 moves the centre for both players
    // whatever aSnap holds.
    pOut->bHasNode22 = 1;
    pOut->vNode22 = g_vNode22;
    return true;
  }
  S_VIEW_ACTOR_SNAPSHOT aSnap[2]{};
};

// Every effect call, with the state of half 0 when it came.
class Effects : public CViewEffectServicesDouble {
 public:
  uint32_t AcquireEffect(uint32_t dwType) override {
    calls.push_back({'a', dwType, 0, State()});
    // The handle keeps the type in its low 16 bits and a mark of 3 above them, while PlayEffect
    // marks its handles with 5. A later start or stop therefore shows which call its handle came
    // from. All bits set is the answer when no instance is free.
    return bFreeInstance ? (dwType | (3u << 16)) : 0xFFFFFFFFu;
  }
  void StartAcquiredEffect(uint32_t dwHandle, const S_VECTOR4&, float fScale) override {
    EXPECT_EQ(fScale, 1.0f);
    calls.push_back({'s', dwHandle, 0, State()});
  }
  uint32_t PlayEffect(uint32_t dwType, const S_VECTOR4&, float fScale, uint32_t dwVariant) override {
    EXPECT_EQ(fScale, 1.0f);
    calls.push_back({'p', dwType, dwVariant, State()});
    return dwType | (5u << 16);
  }
  void StopEffect(uint32_t dwHandle) override { calls.push_back({'x', dwHandle, 0, State()}); }

  // Read at the moment of the call, because the half may change state again before the same Update
  // returns. Without a control the answer is -9, which no test expects.
  int32_t State() const { return pControl != nullptr ? pControl->m_aHalf[0].nState : -9; }

  struct S_CALL {
    char cOp;
    uint32_t dwValue;
    uint32_t dwVariant;
    int32_t nState;
  };
  std::vector<S_CALL> calls;
  const CRanbuViewControl* pControl = nullptr;
  bool bFreeInstance = true;
};

class RanbuViewTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_NE(CreateBattleViewSet(), nullptr);
    SetTwoPlayers(true);
    ASSERT_TRUE(GetBattleViewSet()->Setup(kSceneBytes, true));
    RegisterViewActorServices(&m_Actors);
    RegisterViewEffectServices(&m_Effects);
    m_Effects.pControl = &m_Control;
    m_dwSavedPlayers = GetPlayerInfo().m_dwPlayerCount;
    GetPlayerInfo().m_dwPlayerCount = 1;
    GetGameModeState().SetFlagBits(kGameModeFlagTimeStop);
    // This variable outlives a test and one test moves it, so the position is put back for each.
    g_vNode22 = S_VECTOR4{0.0f, 150.0f, 0.0f, 1.0f};
    for (S_VIEW_ACTOR_SNAPSHOT& snap : m_Actors.aSnap) snap.vPosition = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
    m_Control.Reset();
  }
  // The registered doubles are members of the fixture, so they are unregistered before it is
  // destroyed.
  void TearDown() override {
    RegisterViewActorServices(nullptr);
    RegisterViewEffectServices(nullptr);
    GetPlayerInfo().m_dwPlayerCount = m_dwSavedPlayers;
    ViewTest::TearDown();
  }

  // Update comes after both setters, so that what the view derives from its eye and target fits
  // them before the control reads it.
  void Look(uint32_t dwPlayer, const S_VECTOR4& vEye, const S_VECTOR4& vTarget) {
    CView* pView = GetPlayerView(dwPlayer);
    pView->SetEye(&vEye);
    pView->SetTarget(&vTarget);
    pView->Update(true, false);
  }

  CRanbuViewControl m_Control;
  Actors m_Actors;
  Effects m_Effects;
  uint32_t m_dwSavedPlayers = 0;
};

// Height is left out because the orbit's radius is measured in the ground plane, while the eye may
// be above or below the node.
float Horizontal(const S_VECTOR4& a, const S_VECTOR4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

TEST_F(RanbuViewTest, StartIndices) {
  // Indices 0 and 2 start half 0, and 1 and 3 start half 1, even over a running state such as 9.
  // Index 4 sets the pairing and starts the half at -1 only when the other is running: {5, -1}
  // becomes {5, 0}, but {-1, -1} stays. Indices 5 and 99 start nothing and clear the pairing.
  struct {
    uint32_t dwIndex;
    int32_t anBefore[2];
    int32_t anAfter[2];
    uint8_t bPaired;
  } const kCases[] = {
      {0, {-1, -1}, {0, -1}, 0}, {2, {-1, 5}, {0, 5}, 0},   {1, {-1, -1}, {-1, 0}, 0}, {3, {9, -1}, {9, 0}, 0},
      {4, {5, -1}, {5, 0}, 1},   {4, {-1, 6}, {0, 6}, 1},   {4, {-1, -1}, {-1, -1}, 1},
      {5, {5, 6}, {5, 6}, 0},    {99, {-1, -1}, {-1, -1}, 0},
  };
  for (const auto& c : kCases) {
    for (uint32_t i = 0; i < 2; ++i) {
      m_Control.m_aHalf[i] = S_RANBU_HALF{};
      m_Control.m_aHalf[i].nState = c.anBefore[i];
      m_Control.m_aHalf[i].fTotalTime = 33.0f;
    }
    // Set beforehand, so that an expected 0 proves Start cleared it.
    m_Control.m_bPaired = 1;
    // The result is true even for indices that start no half, so it does not tell whether anything
    // began.
    EXPECT_TRUE(m_Control.Start(c.dwIndex));
    for (uint32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(m_Control.m_aHalf[i].nState, c.anAfter[i]) << c.dwIndex << " half " << i;
      // A started half begins from nothing; another keeps its time.
      EXPECT_EQ(m_Control.m_aHalf[i].fTotalTime, c.anAfter[i] == 0 && c.anBefore[i] != 0 ? 0.0f : 33.0f);
    }
    EXPECT_EQ(m_Control.m_bPaired, c.bPaired) << c.dwIndex;
  }
  const S_RANBU_HALF& started = m_Control.m_aHalf[0];
  m_Control.StartHalf(0);
  EXPECT_EQ(started.fSpeed, 1.0f);
  EXPECT_EQ(started.dwEffect, kRanbuNoEffect);
  EXPECT_EQ(started.vSavedEye.w, 1.0f);
}

TEST_F(RanbuViewTest, PairedHalvesAreKeptInStep) {
  // The half that is ahead gets its speed times 0.9 and the one behind gets it divided by 0.9. At
  // 1.9 the division gives 2.11, which is held at 2, while the other becomes 1.71. Totals of 7.9
  // and 7.0 count as in step, so both speeds return to 1 from 0.7.
  struct {
    float afTotal[2];
    float fSpeedBefore;
    float afSpeed[2];
  } const kCases[] = {
      {{11.5f, 10.2f}, 1.0f, {0.8999999761581421f, 1.1111111640930176f}},
      {{3.0f, 4.9f}, 1.0f, {1.1111111640930176f, 0.8999999761581421f}},
      {{3.0f, 4.9f}, 1.9f, {2.0f, 1.9f * 0.8999999761581421f}},  // kept within 0.5 to 2
      {{7.9f, 7.0f}, 0.7f, {1.0f, 1.0f}},
  };
  for (const auto& c : kCases) {
    for (uint32_t i = 0; i < 2; ++i) {
      m_Control.StartHalf(i);
      m_Control.m_aHalf[i].nState = 10;  // waiting for the end: no camera, no speed change
      m_Control.m_aHalf[i].fTotalTime = c.afTotal[i];
      m_Control.m_aHalf[i].fSpeed = c.fSpeedBefore;
    }
    m_Control.m_bPaired = 1;
    m_Control.Update();
    for (uint32_t i = 0; i < 2; ++i) {
      EXPECT_FLOAT_EQ(m_Control.m_aHalf[i].fSpeed, c.afSpeed[i]) << c.afTotal[0];
      // The new speed already applies to this step's time: 11.5 becomes 12.4 and 10.2 becomes
      // about 11.31.
      EXPECT_FLOAT_EQ(m_Control.m_aHalf[i].fTotalTime, c.afTotal[i] + c.afSpeed[i]);
    }
    EXPECT_EQ(m_Control.m_bPaired, 1);
  }
  // Both done: the pairing ends.
  m_Control.m_aHalf[0].fTotalTime = 95.0f;
  m_Control.m_aHalf[1].fTotalTime = 95.0f;
  m_Control.Update();
  EXPECT_EQ(m_Control.m_aHalf[0].nState, kRanbuIdle);
  EXPECT_EQ(m_Control.m_bPaired, 0);
}

// The whole sequence at normal speed with the time stopped: every state in order, the
// effects where they belong, and the camera back where it was in state 6.
TEST_F(RanbuViewTest, FullSequenceReturnsTheCameraAndStopsTheHeldEffect) {
  const S_VECTOR4 vEye{0.0f, 300.0f, -800.0f, 1.0f};
  const S_VECTOR4 vTarget{0.0f, 120.0f, 0.0f, 1.0f};
  Look(0, vEye, vTarget);
  m_Actors.aSnap[0].dwPlayerFlags = 2;  // variant 16
  m_Control.Start(0);
  CView* pView = GetPlayerView(0);
  std::vector<int32_t> states;
  S_VECTOR4 vLastOf6{};
  float fFarthest = 0.0f;
  int32_t nFrames = 0;
  // The limit stops a sequence that never ends from hanging the test; the check on nFrames below
  // then fails.
  while (m_Control.m_aHalf[0].IsRunning() && nFrames < 400) {
    // Taken before the step, so a state entered and left within one Update is not listed, and
    // vLastOf6 ends as the eye after the last step that began in state 6.
    const int32_t nState = m_Control.m_aHalf[0].nState;
    if (states.empty() || states.back() != nState) states.push_back(nState);
    m_Control.Update();
    ++nFrames;
    if (nState == 6) vLastOf6 = pView->m_vEye;
    if (nState == 5) {
      // The orbit runs 150 units from the centre line round the lowered node.
      EXPECT_NEAR(Horizontal(pView->m_vEye, g_vNode22), 150.0f, 0.05f);
      fFarthest = std::max(fFarthest, std::fabs(pView->m_vEye.x));
    }
  }
  // 1 runs inside the start's step, 9 starts inside the last step of 8; 7 never comes.
  EXPECT_EQ(states, (std::vector<int32_t>{0, 2, 3, 4, 5, 6, 8, 9, 10}));
  EXPECT_LT(nFrames, 400);
  EXPECT_NEAR(m_Control.m_aHalf[0].fTotalTime, 91.0f, 10.0f);
  // The centre and the starting eye both have x = 0, so a large x proves the camera really swung
  // sideways; the radius check alone would also pass for an eye standing still on the circle.
  EXPECT_GT(fFarthest, 100.0f);
  EXPECT_EQ(m_Control.m_aHalf[0].vSavedEye.z, -800.0f);
  EXPECT_EQ(m_Control.m_aHalf[0].vSavedTarget.y, 120.0f);
  EXPECT_NEAR(vLastOf6.x, vEye.x, 1.0f);
  EXPECT_NEAR(vLastOf6.y, vEye.y, 1.0f);
  EXPECT_NEAR(vLastOf6.z, vEye.z, 1.0f);

  // Effects: 167 taken and started, 166 held from state 3, 167 (variant 16) and 168 at
  // the end, and 166 stopped on every frame of state 10.
  const auto& calls = m_Effects.calls;
  // Stops the test here if calls are lacking, since the fixed indices below would read past the
  // vector.
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls[0].cOp, 'a');
  EXPECT_EQ(calls[0].dwValue, kRanbuEffectBurst);
  EXPECT_EQ(calls[1].cOp, 's');
  EXPECT_EQ(calls[1].dwValue, kRanbuEffectBurst | (3u << 16));
  EXPECT_EQ(calls[2].cOp, 'p');
  EXPECT_EQ(calls[2].dwValue, kRanbuEffectHold);
  EXPECT_EQ(calls[2].nState, 3);
  EXPECT_EQ(calls[3].cOp, 'p');
  EXPECT_EQ(calls[3].dwValue, kRanbuEffectBurst);
  EXPECT_EQ(calls[3].dwVariant, 16u);
  EXPECT_EQ(calls[4].cOp, 'p');
  EXPECT_EQ(calls[4].dwValue, kRanbuEffectEnd);
  EXPECT_EQ(calls[4].dwVariant, 0u);
  size_t nStops = 0;
  for (size_t i = 5; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].cOp, 'x');
    // The mark 5 ties the stop to the handle PlayEffect returned for the held effect.
    EXPECT_EQ(calls[i].dwValue, kRanbuEffectHold | (5u << 16));
    EXPECT_EQ(calls[i].nState, 10);
    ++nStops;
  }
  EXPECT_GT(nStops, 5u);
}

// With the time running, the states up to 3 still play, then the half goes straight to
// its end state and finishes at total 90.
TEST_F(RanbuViewTest, WithoutTimeStopTheSequenceJumpsToItsEnd) {
  GetGameModeState().ClearFlagBits(kGameModeFlagTimeStop);
  Look(0, S_VECTOR4{0.0f, 300.0f, -800.0f, 1.0f}, S_VECTOR4{0.0f, 120.0f, 0.0f, 1.0f});
  m_Effects.bFreeInstance = false;  // no free instance: nothing is started from it
  m_Control.Start(0);
  std::vector<int32_t> states;
  uint32_t dwSteps = 0;
  while (m_Control.m_aHalf[0].IsRunning() && dwSteps < 200) {
    if (states.empty() || states.back() != m_Control.m_aHalf[0].nState) states.push_back(m_Control.m_aHalf[0].nState);
    const float fTotal = m_Control.m_aHalf[0].fTotalTime;
    m_Control.Update();
    ++dwSteps;
    EXPECT_EQ(m_Control.m_aHalf[0].IsRunning(), fTotal < 90.0f) << fTotal;
  }
  EXPECT_EQ(states, (std::vector<int32_t>{0, 2, 3, 10}));
  // Time grows by 1 a step from 0, so update 91 is the first to begin at a total of 90, and it
  // ends the half.
  EXPECT_EQ(dwSteps, 91u);
  ASSERT_GE(m_Effects.calls.size(), 3u);
  EXPECT_EQ(m_Effects.calls[0].cOp, 'a');
  // After the failed acquisition the next call is already the held effect's, so the invalid handle
  // was never passed on.
  EXPECT_NE(m_Effects.calls[1].cOp, 's');
  EXPECT_EQ(m_Effects.calls[1].dwValue, kRanbuEffectHold);
  EXPECT_EQ(m_Effects.calls.back().cOp, 'x');
}

// The eye straight above the orbit's centre: the side offset follows the view's right
// and the swing stays finite.
TEST_F(RanbuViewTest, EyeAboveTheCentreUsesTheViewsRight) {
  g_vNode22 = S_VECTOR4{100.0f, 150.0f, 200.0f, 1.0f};
  // The eye shares x and z with the centre, so the horizontal direction between them has no length
  // to normalise. The target's extra 0.01 in z keeps the view from looking exactly straight down.
  Look(0, S_VECTOR4{100.0f, 900.0f, 200.0f, 1.0f}, S_VECTOR4{100.0f, 0.0f, 200.01f, 1.0f});
  m_Control.Start(0);
  CView* pView = GetPlayerView(0);
  for (int i = 0; i < 40 && m_Control.m_aHalf[0].nState != 5; ++i) m_Control.Update();
  ASSERT_EQ(m_Control.m_aHalf[0].nState, 5);
  EXPECT_TRUE(std::isfinite(pView->m_vEye.x) && std::isfinite(pView->m_vEye.z));
  EXPECT_NEAR(Horizontal(pView->m_vEye, g_vNode22), 150.0f, 0.5f);
}

TEST_F(RanbuViewTest, PairedHalfWaitsForItsPartnerBeforeTheEnd) {
  GetPlayerInfo().m_dwPlayerCount = 2;
  m_Control.StartHalf(0);
  // Written after StartHalf, which would set the state back to 0. Half 0 may not go on to 9 while
  // half 1 is still in 6.
  m_Control.m_aHalf[0].nState = 8;
  m_Control.StartHalf(1);
  m_Control.m_aHalf[1].nState = 6;
  m_Control.m_aHalf[1].fStateTime = 2.0f;
  m_Control.m_bPaired = 1;
  m_Control.Update();
  EXPECT_EQ(m_Control.m_aHalf[0].nState, 8);
  EXPECT_TRUE(m_Effects.calls.empty());
}

// The manager steps the view and a battle start makes it idle.
TEST_F(RanbuViewTest, ManagerStepsAndResetsIt) {
  CViewControlManager* pManager = CreateViewControlManager();
  ASSERT_NE(pManager, nullptr);
  pManager->StartBattle();
  pManager->m_Ranbu.Start(0);
  pManager->Update();
  // One step passes through state 1 and arrives in 2, as in the full sequence.
  EXPECT_EQ(pManager->m_Ranbu.m_aHalf[0].nState, 2);
  // Called without EndBattle in between, so the half is still running when the reset reaches it.
  pManager->StartBattle();
  EXPECT_EQ(pManager->m_Ranbu.m_aHalf[0].nState, kRanbuIdle);
  EXPECT_EQ(pManager->m_Ranbu.m_aHalf[0].dwEffect, kRanbuNoEffect);
  pManager->EndBattle();
  DestroyViewControlManager();
}

}  // namespace

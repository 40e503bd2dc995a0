// The visibility pass of the views and the tick throttling it feeds: plane tests at the
// distance edges, the players in their own views, one or two views, objects, and how
// often actors run their full tick with real model entries; the return to a base.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/action/act_frame.h"
#include "actor/action/act_return_to_base.h"
#include "app/save/game_data.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "view/core/view.h"
#include "tests/support/scoped_game_heap.h"

namespace {

// At file scope because the ops table takes plain functions, which cannot carry a test's own
// state.
uint32_t g_dwCullSideMask = 0;

float CullRadius(CActData*) { return 50.0f; }
void CullNoUpdate(CActBase*) {}
bool CullNoFullUpdate(CActBase*) { return false; }
uint32_t CullSideMask(CActData*, uint32_t) { return g_dwCullSideMask; }

// Humans of radius 50 whose update does nothing, so a full tick shows only in the
// previous position it copies.
const S_ACT_DATA_OPS* CullOps() {
  // Copied on the first call, while a test runs, so it does not depend on when g_ActHumanOps is
  // initialized. Entries not replaced below keep the human behaviour.
  static const S_ACT_DATA_OPS ops = [] {
    S_ACT_DATA_OPS t = g_ActHumanOps;
    t.pfnGetBodyParamD = &CullRadius;
    t.pfnUpdate = &CullNoUpdate;
    t.pfnNeedsFullUpdate = &CullNoFullUpdate;
    t.pfnGetSideRecordValue = &CullSideMask;
    return t;
  }();
  return &ops;
}

// Wires a manager to worlds the fixture owns. Settings and mode flags are global, so they are
// saved before each test and put back after it.
class CullingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Saved = GetGameData()->m_Settings;
    m_dwSavedFlags = GetGameModeState().GetFlags();
    // Bits left set from outside could otherwise select two views or a finished battle.
    GetGameModeState().ClearFlagBits(kGameModeFlagsUsed);
    m_pWorld = std::make_unique<CActWorld>();
    m_pModels = std::make_unique<CActModelWorld>();
    m_pBullets = std::make_unique<CBulletWorld>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    m_Mgr.m_pModelWorld = m_pModels.get();
    m_Mgr.m_pBulletWorld = m_pBullets.get();
    // Identity view-projections: the planes hold the cube [-1, 1] widened by the
    // radius. Eyes far above so nothing counts as near.
    for (CView& v : m_aView) {
      v.m_mViewProjection = S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
      v.m_vEye = {0.0f, 5000.0f, 0.0f, 1.0f};
    }
  }
  void TearDown() override {
    // A test may have set a battle state that lived on its own stack and is gone by now.
    SetActBattleState(nullptr);
    GetGameData()->m_Settings = m_Saved;
    // Cleared before the saved bits are set, so bits a test switched on do not survive.
    GetGameModeState().ClearFlagBits(kGameModeFlagsUsed);
    GetGameModeState().SetFlagBits(m_dwSavedFlags);
  }
  // Puts an officer slot into the actor list, by default at the centre of the planes. View
  // distance 2000 is within the plane-tested range but beyond the 1000 up to which unseen actors
  // get an entry. Clear the list before using a slot again, or the actor is appended twice.
  CActData* Actor(uint32_t dwSlot, float fX = 0.0f) {
    CActData& a = m_pWorld->m_aOfficer[dwSlot];
    a.SetOps(CullOps());
    a.Activate();
    a.m_nOfficer = static_cast<int16_t>(dwSlot);
    a.m_bUnitType = 50;
    a.m_nActKind = 0;
    a.m_vPos[0] = fX;
    a.m_afViewDist[0] = a.m_afViewDist[1] = 2000.0f;
    m_pWorld->m_ActorList.Append(&a);
    return &a;
  }
  // Index 0 gives officer 100 with the first player's flag, index 1 officer 101 with the second's.
  // Life 100 makes the player count as living.
  CActPlayer* Player(uint32_t i, float fX) {
    CActPlayer& p = m_pWorld->m_aPlayer[i];
    p.SetOps(CullOps());
    p.Activate();
    p.m_nOfficer = static_cast<int16_t>(100 + i);
    p.m_bUnitType = 20;
    p.m_vPos[0] = fX;
    p.m_Life.m_fLife = 100.0f;
    p.m_afViewDist[0] = p.m_afViewDist[1] = 3000.0f;
    p.m_dwActFlags |= i == 0 ? kActFlagPlayer1 : kActFlagPlayer2;
    m_pWorld->m_anPlayerOfficer[i] = p.m_nOfficer;
    m_pWorld->m_ActorList.Append(&p);
    return &p;
  }
  // One frame's visibility pass: the players are registered in their own views before the views
  // are culled.
  void Cull() {
    CView* const apViews[2] = {&m_aView[0], &m_aView[1]};
    m_Mgr.RegisterPlayerModels(apViews);
    m_Mgr.CullForViews(apViews);
  }

  S_GAME_SETTINGS m_Saved;
  uint32_t m_dwSavedFlags = 0;
  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pWorld;
  // Declared before m_pModels, so it is destroyed after the model world that takes its pools from
  // it.
  test_support::CScopedGameHeap m_GameHeap;  // the model world's entry pools
  std::unique_ptr<CActModelWorld> m_pModels;
  std::unique_ptr<CBulletWorld> m_pBullets;
  CView m_aView[2];
};

// Both limits are inclusive: 100 and 10000 pass, while 99.9 and 10000.1 leave the actor hidden
// although it stands inside the planes.
TEST_F(CullingTest, OnlyDistancesFrom100To10000ArePlaneTested) {
  struct S_CASE {
    float fDistance;
    uint8_t bVisible;
  } aCases[] = {{100.0f, 1}, {10000.0f, 1}, {99.9f, 0}, {10000.1f, 0}, {5000.0f, 1}};
  for (const S_CASE& c : aCases) {
    CActData* a = Actor(0);  // inside the planes
    a->m_afViewDist[0] = c.fDistance;
    Cull();
    EXPECT_EQ(a->m_abDisplayFlag[0], c.bVisible) << c.fDistance;
    // Each case uses slot 0 again, so the list and the model entries must be emptied before the
    // next one.
    m_pWorld->m_ActorList.Clear();
    m_pModels->ReleaseEntries();
  }
  CActData* pOutside = Actor(1, 60.0f);  // beyond 1 + radius 50
  Cull();
  EXPECT_EQ(pOutside->m_abDisplayFlag[0], 0);
  EXPECT_EQ(pOutside->m_pModelObj, nullptr) << "unseen beyond 1000: not registered";
  // The actor still fails the planes, but at 900 it gets an entry that is marked not visible.
  pOutside->m_afViewDist[0] = 900.0f;
  Cull();
  ASSERT_NE(pOutside->m_pModelObj, nullptr) << "unseen within 1000: registered";
  EXPECT_FALSE(pOutside->m_pModelObj->IsVisible());
}

// At x = 500 player 0 is far beyond 1 + 50, so being shown in view 0 can only come from owning
// that view.
TEST_F(CullingTest, PlayersAreNeverCulledInTheirOwnViews) {
  GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
  CActPlayer* p0 = Player(0, 500.0f);  // outside both views' planes
  CActPlayer* p1 = Player(1, 0.0f);    // inside
  Cull();
  EXPECT_EQ(p0->m_abDisplayFlag[0], 1) << "shown in its own view";
  EXPECT_EQ(p0->m_abDisplayFlag[1], 0) << "culled in the other";
  EXPECT_EQ(p1->m_abDisplayFlag[1], 1);
  EXPECT_EQ(p1->m_abDisplayFlag[0], 1);
  EXPECT_EQ(p0->m_pModelObj->m_abDistance[0], 0) << "registered at distance 0";
  // The eye is 5000 above the origin, so 500 shows that height is left out; with it the distance
  // would be about 5025.
  EXPECT_EQ(m_Mgr.m_afPlayerCamDist[0], 500.0f);
}

TEST_F(CullingTest, OnePlayerBattlesCullViewZeroOnly) {
  CActData* a = Actor(0);
  // 7 is a marker the pass would not write, so finding it afterwards proves that view 1's flag was
  // left alone.
  a->m_abDisplayFlag[1] = 7;
  Player(0, 0.0f);
  CActPlayer* p1 = Player(1, 0.0f);
  p1->m_abDisplayFlag[1] = 7;
  Cull();
  EXPECT_EQ(a->m_abDisplayFlag[0], 1);
  EXPECT_EQ(a->m_abDisplayFlag[1], 7) << "view 1 is not culled";
  EXPECT_EQ(p1->m_abDisplayFlag[1], 7) << "player 1 is not registered in a view of its own";
  // The shift turns view 0's seen bit into view 1's.
  EXPECT_EQ(a->m_pModelObj->m_wFlags & (kEntrySeenView0 << 1), 0);
}

// With the battle over and the player at life 100, the actor gets no entry. At life 0.5 the view
// is culled again, so a remainder below one point already counts as not living.
TEST_F(CullingTest, AWonBattleSkipsTheLivingPlayersView) {
  CBattleState state;
  SetActBattleState(&state);
  GetGameModeState().SetFlagBits(kGameModeFlagBattleOver);
  CActData* a = Actor(0);
  Player(0, 0.0f);
  Cull();
  EXPECT_EQ(a->m_pModelObj, nullptr);
  m_pWorld->m_aPlayer[0].m_Life.m_fLife = 0.5f;
  Cull();
  EXPECT_NE(a->m_pModelObj, nullptr);
}

TEST_F(CullingTest, ItemsAndProjectilesAreTestedAndRegisteredOncePerFrame) {
  CActItem& item = m_pWorld->m_aItem[0];
  item.Activate();
  item.m_vPos[1] = -50.0f;  // lifted by 50 into the planes
  m_pWorld->m_ItemList.Append(&item);
  CActItem& far = m_pWorld->m_aItem[1];
  far.Activate();
  far.m_vPos[0] = 102.0f;  // beyond 1 + radius 100
  m_pWorld->m_ItemList.Append(&far);
  S_BULLET_DATA_ROW row{};
  row.wRadius = 10;
  row.byModel = 20;
  // Model number 255 stands for no model, which keeps this bullet hidden in both views.
  S_BULLET_DATA_ROW hidden{};
  hidden.byModel = 255;
  CBullet& b = m_pBullets->m_aBullets[0];
  b.m_bActive = 1;
  b.m_pData = &row;
  m_pBullets->m_Live.Append(&b);
  CBullet& h = m_pBullets->m_aBullets[1];
  h.m_bActive = 1;
  h.m_pData = &hidden;
  m_pBullets->m_Live.Append(&h);
  // With two views, whatever is seen in both could be entered twice; the count below rules that
  // out.
  GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
  Cull();
  EXPECT_EQ(item.m_abDisplayFlag[0], 1);
  EXPECT_EQ(far.m_abDisplayFlag[0], 0);
  EXPECT_NE(item.m_pPlainEntry, nullptr);
  EXPECT_EQ(far.m_pPlainEntry, nullptr);
  EXPECT_EQ(b.m_abVisible[0], 1);
  EXPECT_EQ(b.m_abVisible[1], 1);
  EXPECT_EQ(h.m_abVisible[0], 0) << "a bullet without a model is never shown";
  // The item and the bullet with a model make 2. One entry per view would make 4.
  uint32_t dwPlain = 0;
  for (CModelObjUnunit* p = m_pModels->m_pPlainHead; p != nullptr; p = p->m_pNext) ++dwPlain;
  EXPECT_EQ(dwPlain, 2u) << "one item and one projectile, not one per view";
  // Still 2 after a second pass, so the first frame's entries are not left to pile up.
  Cull();  // the next frame rebuilds them
  dwPlain = 0;
  for (CModelObjUnunit* p = m_pModels->m_pPlainHead; p != nullptr; p = p->m_pNext) ++dwPlain;
  EXPECT_EQ(dwPlain, 2u);
  EXPECT_NE(b.m_pPlainEntry, nullptr);
}

// Index 2 means not a player. With both flags set the first player's wins, giving 0.
TEST(ActorPlayerIndex, FollowsThePlayerFlags) {
  CActData a;
  EXPECT_EQ(GetActorPlayerIndex(&a), 2u);
  a.m_dwActFlags = kActFlagPlayer2;
  EXPECT_EQ(GetActorPlayerIndex(&a), 1u);
  a.m_dwActFlags = kActFlagPlayer1 | kActFlagPlayer2;
  EXPECT_EQ(GetActorPlayerIndex(&a), 0u);
}

// --- the tick on the entries the pass leaves ----------------------------------------------

// Frames (of n) on which the actor ran a full tick: its previous position follows.
std::vector<int> FullTickFrames(CActWorld* pWorld, CActModelWorld* pModels, CActData* a, int n, float fDistance,
                                bool bVisible) {
  std::vector<int> frames;
  for (int f = 0; f < n; ++f) {
    pModels->RollFades(1.0f);
    // A negative distance skips the update, which leaves the actor without a model entry.
    if (fDistance >= 0.0f) pModels->UpdateActor(a, 0, fDistance, false, bVisible, false);
    // Each frame's value is new and never 0, so the previous position can match it only if this
    // very tick copied it.
    a->m_vPos[2] = static_cast<float>(f + 1);
    TickActors(pWorld);
    if (a->m_vPrevPos[2] == a->m_vPos[2]) frames.push_back(f);
  }
  return frames;
}

// The full ticks are 13 frames apart for an unseen actor or one without an entry, 4 for a near one
// and 7 for a far one.
TEST_F(CullingTest, UnseenNearAndFarActorsTickFullyEvery13th4thAnd7thFrame) {
  struct S_CASE {
    const char* pszName;
    float fDistance;
    bool bVisible;
    std::vector<int> frames;
  } aCases[] = {
      {"unseen", 500.0f, false, {0, 13, 26}},
      {"without an entry", -1.0f, false, {0, 13, 26}},
      {"near", 500.0f, true, {0, 4, 8, 12, 16, 20, 24}},
      {"far", 3000.0f, true, {0, 7, 14, 21}},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    CActData* a = Actor(0);
    // A timer at 0 is due at once, so each series starts at frame 0. The 28 frames end at 27, just
    // before the far actor's next tick at 28.
    a->m_fTickTimer = 0.0f;
    EXPECT_EQ(FullTickFrames(m_pWorld.get(), m_pModels.get(), a, 28, c.fDistance, c.bVisible), c.frames);
    m_pWorld->m_ActorList.Clear();
    m_pModels->ReleaseEntries();
  }
}

// At distance 3000 a visible actor would tick fully on every seventh frame, as the test above
// shows; these cases must do so on all six.
TEST_F(CullingTest, SiegeEnginesPlayersAndNegativeTimersTickFully) {
  struct S_CASE {
    const char* pszName;
    int32_t nKind;
    uint32_t dwFlags;
    float fTimer;
  } aCases[] = {
      {"catapult", kActKindCatapult, 0, 5.0f},
      {"tiger tank", kActKindTigerTank, 0, 5.0f},
      {"player", 0, kActFlagPlayer1, 5.0f},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    CActData* a = Actor(0);
    a->m_nActKind = c.nKind;
    a->m_dwActFlags = c.dwFlags;
    a->m_fTickTimer = c.fTimer;
    std::vector<int> all;
    for (int f = 0; f < 6; ++f) all.push_back(f);
    EXPECT_EQ(FullTickFrames(m_pWorld.get(), m_pModels.get(), a, 6, 3000.0f, true), all);
    m_pWorld->m_ActorList.Clear();
    m_pModels->ReleaseEntries();
  }
  CActData* a = Actor(0);
  a->m_fTickTimer = -3.0f;
  EXPECT_EQ(FullTickFrames(m_pWorld.get(), m_pModels.get(), a, 1, 3000.0f, true), std::vector<int>{0});
}

// --- the return to a base -------------------------------------------------------------------

class ReturnToBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pState = std::make_unique<CBattleState>();
    // Kind 2 keeps a base out of the search until Base() gives it another kind.
    for (S_BASE& b : m_pState->m_Base) b.m_dwKind = 2;  // none takes part
  }
  // A base has no position of its own here: it names an area node, and fX is written to that node,
  // so each base needs a different one. dwState goes into m_dwKind, where 0 lets the base take
  // part and 2 leaves it out.
  void Base(uint32_t b, uint32_t dwSide, uint32_t dwNode, float fX, uint32_t dwPlaceKind = 0, uint32_t dwState = 0) {
    S_BASE& base = m_pState->m_Base[b];
    base.m_dwSide = dwSide;
    base.m_dwPlaceNode = dwNode;
    base.m_dwPlaceKind = dwPlaceKind;
    base.m_dwKind = dwState;
    m_pState->m_AreaNode[dwNode].m_vPos[0] = fX;
    m_pState->m_AreaNode[dwNode].m_vPos[1] = 0.0f;
    m_pState->m_AreaNode[dwNode].m_vPos[2] = 0.0f;
  }
  std::unique_ptr<CBattleState> m_pState;
};

TEST_F(ReturnToBaseTest, NearestBaseOutsideTheSideMaskElseTheNearest) {
  const float vAt[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // 20 is the answer for no base at all, so callers must check for it before using the result as
  // an index.
  EXPECT_EQ(FindReturnBase(*m_pState, vAt, 0), 20u) << "no base takes part";
  Base(3, 0, 10, 1000.0f);
  Base(5, 1, 11, 5000.0f);
  Base(7, 2, 12, 300.0f, 4);     // kind 4: passed over
  Base(8, 2, 13, 200.0f, 0, 2);  // state 2: passed over
  Base(9, 1, 14, 8000.0f);
  // Bit n of the mask excludes side n. Base 3 at 1000 is therefore skipped, and base 5 at 5000
  // beats base 9 at 8000.
  EXPECT_EQ(FindReturnBase(*m_pState, vAt, 0b001), 5u) << "side 0's bases are in the mask";
  EXPECT_EQ(FindReturnBase(*m_pState, vAt, 0b000), 3u);
  // Sides 0 and 1 are masked, and side 2's bases 7 and 8 are passed over for their kinds. With no
  // candidate left the mask is dropped, and base 3 at 1000 is the nearest.
  EXPECT_EQ(FindReturnBase(*m_pState, vAt, 0b011), 3u) << "every base masked: the nearest";
}

TEST_F(ReturnToBaseTest, WithoutABaseSpotTheActorGoesToTheStartPointAndStopsAsking) {
  // The first troop's coordinates serve as the start point, the last resort when the base offers
  // no spot.
  m_pState->m_Army.m_Troop[0].m_nX = 4000;
  m_pState->m_Army.m_Troop[0].m_nZ = 7000;
  Base(3, 0, 10, 1000.0f);  // no stage object: no spot
  SetActBattleState(m_pState.get());
  CActData a;
  a.SetOps(CullOps());
  a.Activate();
  a.m_Life.m_fLife = 0.0f;
  // This flag is the request for a return; the tick clears it once the actor has been moved.
  a.m_dwActFlags = kActFlagStuck;
  // The turn target and pitch start away from zero, so the zeros checked below prove the return
  // resets them.
  a.m_fTurnYawTarget = 1.0f;
  a.m_fPitch = 0.5f;
  a.m_fTickTimer = 0.0f;
  ActDataTick(&a, true);  // a full tick in a battle answers the request
  EXPECT_EQ(a.m_vPos[0], 4000.0f);
  EXPECT_EQ(a.m_vPos[2], 7000.0f);
  EXPECT_EQ(a.m_fTurnYawTarget, 0.0f);
  EXPECT_EQ(a.m_fPitch, 0.0f);
  EXPECT_EQ(a.m_dwActFlags & kActFlagStuck, 0u);
  // This fixture has no TearDown, so the pointer is taken back here, before m_pState is destroyed
  // with the fixture.
  SetActBattleState(nullptr);
}

}  // namespace

// The manager's frame entry points over a manager made by Create: each actor updated
// once by the action pass even when one leaves the list mid-pass, the players by their
// own step, the view distances per player count, what the cut-in freeze and the
// end-of-battle sequence stop, and the skeletons of the listed model entries.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "actor/combat/actor_contacts.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/boat_sink.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "tests/support/doubles/battle_sound_services_double.h"
#include "tests/support/link_data_archive_fixture.h"
#include "view/core/view_set.h"

namespace {

// What the counting slots saw, per actor.
struct S_MGR_FRAME_CALLS {
  int nAction = 0;
  int nMove = 0;
  int nInput = 0;
  int nCamera = 0;
  int nTimers = 0;
  int nSkeleton = 0;
};
// Keyed by the actor's address. Looking up an actor that was never called creates a zero record,
// so an expected count of 0 needs no special handling. Reset actors can come back at the same
// address, so the map is cleared before a new set is used.
std::map<const CActBase*, S_MGR_FRAME_CALLS> g_MgrFrameCalls;

S_ACT_DATA_OPS MakeCountingOps(const S_ACT_DATA_OPS& base) {
  // Starting from a real table keeps the slots not replaced below at their real behaviour; the six
  // replaced ones count and do nothing else.
  S_ACT_DATA_OPS ops = base;
  ops.pfnCreateUpdateAction = [](CActBase* p) { ++g_MgrFrameCalls[p].nAction; };
  ops.pfnMove = [](CActBase* p) { ++g_MgrFrameCalls[p].nMove; };
  ops.pfnUpdateInput = [](CActBase* p) { ++g_MgrFrameCalls[p].nInput; };
  ops.pfnUpdateCamera = [](CActBase* p) { ++g_MgrFrameCalls[p].nCamera; };
  ops.pfnUpdateTimers = [](CActBase* p) { ++g_MgrFrameCalls[p].nTimers; };
  ops.pfnEvaluateSkeleton = [](CActBase* p) { ++g_MgrFrameCalls[p].nSkeleton; };
  return ops;
}
// Further actors and players start from different base tables but count into the same map.
const S_ACT_DATA_OPS g_MgrFrameHumanOps = MakeCountingOps(g_ActHumanOps);
const S_ACT_DATA_OPS g_MgrFramePlayerOps = MakeCountingOps(g_ActPlayerOps);

class CMgrFrameSound final : public CBattleSoundServicesDouble {
 public:
  void StepBattleSoundFrame() override { ++m_nSteps; }
  int m_nSteps = 0;
};

// No distance calculation gives a negative result, so finding this value after a frame proves that
// the view distance was not written.
constexpr float kUnsetDistance = -7.0f;

class ActionMgrFrameTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    // A fatal failure inside the base SetUp only leaves that function, so it has to be asked for
    // here before anything is built on the archive.
    if (HasFatalFailure()) return;
    // Mode flags and player count are shared by the whole process; they are kept here before the
    // test changes them and put back in TearDown.
    m_dwSavedFlags = GetGameModeState().GetFlags();
    m_dwSavedPlayers = GetPlayerInfo().m_dwPlayerCount;
    GetGameModeState().ClearFlagBits(~0u);
    GetPlayerInfo().m_dwPlayerCount = 1;
    g_MgrFrameCalls.clear();
    m_pMgr = CActionMgr::Create();
    ASSERT_NE(m_pMgr, nullptr);
    ASSERT_TRUE(m_pMgr->CreateBattleBuffers(false));
    m_pMgr->m_pActWorld->ResetAll();
    CBattleViewSet* pViews = CreateBattleViewSet();
    ASSERT_NE(pViews, nullptr);
    // The two eyes are at x = 0 and x = 1000, so an actor at x = 300 is 300 away from the first
    // view and 700 from the second.
    pViews->GetPlayerView(0)->m_vEye = {0.0f, 0.0f, 0.0f, 1.0f};
    pViews->GetPlayerView(1)->m_vEye = {1000.0f, 0.0f, 0.0f, 1.0f};
    RegisterBattleSoundServices(&m_Sound);
  }
  void TearDown() override {
    // The sound double is a member of this fixture, so it must no longer be registered when the
    // fixture goes.
    RegisterBattleSoundServices(nullptr);
    // The actors are deactivated while their world still exists. The manager can be null when
    // SetUp stopped early.
    if (m_pMgr != nullptr) m_pMgr->m_pActWorld->DeactivateAll();
    CActionMgr::Delete(m_pMgr);
    DestroyBattleViewSet();
    // The registered state is owned by m_pState and goes with the fixture, so the pointer is
    // withdrawn here.
    SetActBattleState(nullptr);
    SetActBattleRunning(false);
    // Setting bits only adds to those present; without clearing first, flags raised by a test
    // would survive the restore.
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(m_dwSavedFlags);
    GetPlayerInfo().m_dwPlayerCount = m_dwSavedPlayers;
    ArchiveTestBase::TearDown();
  }

  // Kept out of SetUp because some tests run without a battle state. The fixture owns the object
  // and registers only its address.
  void EnterBattle() {
    m_pState = std::make_unique<CBattleState>();
    SetActBattleState(m_pState.get());
    SetActBattleRunning(true);
  }
  // A further actor at (x, 0, 0), listed, counting its slots.
  CActData* AddActor(float fX) {
    int16_t nNumber = 0;
    CActData* pActor = m_pMgr->m_pActWorld->AllocFurtherHuman(&nNumber);
    // Passed on to the caller, because the ASSERT macros can only be used in functions returning
    // void.
    if (pActor == nullptr) return nullptr;
    pActor->Activate();
    pActor->m_bActive = 1;
    pActor->m_nOfficer = nNumber;
    pActor->SetOps(&g_MgrFrameHumanOps);
    pActor->m_vPos[0] = fX;
    pActor->m_vPos[1] = pActor->m_vPos[2] = 0.0f;
    pActor->m_afViewDist[0] = pActor->m_afViewDist[1] = kUnsetDistance;
    // Life above zero keeps the removal check away from the actor until Defeat takes it.
    pActor->m_Life.m_fLife = 100.0f;
    // Listed last, once its fields are set, since the manager's passes go through this list.
    m_pMgr->m_pActWorld->m_ActorList.Append(pActor);
    return pActor;
  }
  CActPlayer& Player(uint32_t i) {
    CActPlayer& player = m_pMgr->m_pActWorld->m_aPlayer[i];
    // Only the table is replaced. The player is not put in the actor list; a test that wants it
    // there appends it itself.
    player.SetOps(&g_MgrFramePlayerOps);
    return player;
  }
  // Down and through its last fall: the removal check takes it away.
  static void Defeat(CActData* pActor) {
    pActor->m_Life.m_fLife = 0.0f;
    pActor->m_nMotion = 307;
    pActor->m_fMotionFrame = 1.0f;
  }

  CActionMgr* m_pMgr = nullptr;
  std::unique_ptr<CBattleState> m_pState;
  CMgrFrameSound m_Sound;
  uint32_t m_dwSavedFlags = 0;
  uint32_t m_dwSavedPlayers = 0;
};

TEST_F(ActionMgrFrameTest, EachActorIsUpdatedOnceAndAMidPassRemovalSkipsNoOne) {
  EnterBattle();
  CActData* apActor[5];
  for (int i = 0; i < 5; ++i) ASSERT_NE(apActor[i] = AddActor(100.0f * (i + 1)), nullptr);
  CActPlayer& player = Player(0);
  player.m_nOfficer = 7;
  m_pMgr->m_pActWorld->m_anPlayerOfficer[0] = 7;
  // Listed on purpose, so the action pass meets the player too. Its single action update below
  // shows that the pass leaves it to the player step.
  m_pMgr->m_pActWorld->m_ActorList.Append(&player);
  Player(1);
  // The defeated actor has others behind it: a walk that moved on by index after the removal would
  // miss apActor[3].
  Defeat(apActor[2]);

  m_pMgr->UpdateWorldObjects();

  EXPECT_EQ(m_pMgr->m_pActWorld->m_ActorList.Count(), 5u) << "the defeated actor left the list";
  for (int i : {0, 1, 3, 4}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_MgrFrameCalls[apActor[i]].nAction, 1);
    EXPECT_EQ(g_MgrFrameCalls[apActor[i]].nMove, 1);
  }
  EXPECT_EQ(g_MgrFrameCalls[apActor[2]].nAction, 0);
  EXPECT_EQ(g_MgrFrameCalls[&player].nAction, 1) << "a player runs in the player step only";
  EXPECT_EQ(g_MgrFrameCalls[&player].nInput, 1);
  EXPECT_EQ(g_MgrFrameCalls[&m_pMgr->m_pActWorld->m_aPlayer[1]].nInput, 0) << "one player";
  EXPECT_EQ(m_pMgr->m_fFrameClock, 1.0f);
  // The updating mark has to be down again after the call, also in a frame that removed an actor.
  EXPECT_EQ(m_pMgr->m_bUpdating, 0);
  EXPECT_EQ(m_Sound.m_nSteps, 1);
}

TEST_F(ActionMgrFrameTest, ViewDistancesFollowThePlayerCount) {
  CActData* pActor = AddActor(300.0f);
  ASSERT_NE(pActor, nullptr);
  Player(0);
  CActPlayer& second = Player(1);
  second.m_vPos[0] = 1000.0f;
  // At the x of the second view but 400 away in z, so the distance to that view is 400.
  second.m_vPos[2] = 400.0f;
  second.m_afViewDist[1] = kUnsetDistance;

  m_pMgr->UpdateWorldObjects();
  m_pMgr->UpdatePlayers();
  EXPECT_FLOAT_EQ(pActor->m_afViewDist[0], 300.0f);
  EXPECT_EQ(pActor->m_afViewDist[1], kUnsetDistance) << "one player: view 1 keeps its value";
  EXPECT_EQ(g_MgrFrameCalls[&second].nCamera, 0);

  // The same two calls follow with only the mode flag and the player count changed, so the new
  // distances and the camera step come from these.
  GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
  GetPlayerInfo().m_dwPlayerCount = 2;
  m_pMgr->UpdateWorldObjects();
  m_pMgr->UpdatePlayers();
  // From x = 300 to the second eye at x = 1000.
  EXPECT_FLOAT_EQ(pActor->m_afViewDist[1], 700.0f);
  EXPECT_EQ(g_MgrFrameCalls[&second].nCamera, 1);
  EXPECT_FLOAT_EQ(second.m_afViewDist[1], 400.0f);
}

TEST_F(ActionMgrFrameTest, TheFreezeAndTheBattleOverStopTheirSteps) {
  struct S_CASE {
    const char* pName;
    bool bBattle;
    uint32_t dwFlags;
    int nActions;    // the actor's action updates
    float fClock;    // the frame clock after the frame
    int nTimers;     // the actor's timer steps
    float fBoatTime; // the sinking boat's time
  };
  // The freeze stops all four steps, while the end of the battle stops only the sinking boat. The
  // last row raises both flags without a running battle and must come out like the first.
  const S_CASE aCases[] = {
      {"a running battle", true, 0, 1, 1.0f, 1, 1.0f},
      {"a cut-in freeze", true, kGameModeFlagTimeStop, 0, 0.0f, 0, 0.0f},
      {"the end-of-battle sequence", true, kGameModeFlagBattleOver, 1, 1.0f, 1, 0.0f},
      {"a menu scene ignores both", false, kGameModeFlagTimeStop | kGameModeFlagBattleOver, 1, 1.0f, 1, 1.0f},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pName);
    g_MgrFrameCalls.clear();
    // The cases share one manager, so actors, clock, sound count and boat list are put back before
    // each one.
    m_pMgr->m_pActWorld->DeactivateAll();
    m_pMgr->m_pActWorld->ResetAll();
    m_pMgr->m_fFrameClock = 0.0f;
    m_Sound.m_nSteps = 0;
    // Emptied before the sinking starts, so that the new entry is the one at index 0 that is read
    // below.
    InitBoatSinkList(m_pMgr->m_aBoatSink);
    StartBoatSink(m_pMgr->m_aBoatSink, 4);
    SetActBattleRunning(c.bBattle);
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(c.dwFlags);
    CActData* pActor = AddActor(50.0f);
    ASSERT_NE(pActor, nullptr);

    m_pMgr->UpdateWorldObjects();
    m_pMgr->UpdateHits();

    EXPECT_EQ(m_Sound.m_nSteps, 1) << "the sound step always runs";
    EXPECT_EQ(g_MgrFrameCalls[pActor].nAction, c.nActions);
    EXPECT_EQ(m_pMgr->m_fFrameClock, c.fClock);
    EXPECT_EQ(g_MgrFrameCalls[pActor].nTimers, c.nTimers);
    EXPECT_EQ(m_pMgr->m_aBoatSink[0].fTime, c.fBoatTime);
    EXPECT_EQ(m_pMgr->m_bUpdating, 0);
  }
}

TEST_F(ActionMgrFrameTest, SkeletonsOfTheListedActorEntriesAreEvaluated) {
  CActData* pA = AddActor(0.0f);
  CActData* pB = AddActor(0.0f);
  CActModelWorld& models = *m_pMgr->m_pModelWorld;
  CModelObj* pEntryA = models.GetBodyEntry(pA);
  CModelObj* pEntryB = models.GetBodyEntry(pB);
  ASSERT_NE(pEntryA, nullptr);
  ASSERT_NE(pEntryB, nullptr);

  m_pMgr->EvaluateSkeletons();
  EXPECT_EQ(g_MgrFrameCalls[pA].nSkeleton, 1);
  EXPECT_EQ(g_MgrFrameCalls[pB].nSkeleton, 1);

  // Only the model entry is taken away and the test does not unlist the actor, so the unchanged
  // count shows that evaluation goes by the model entries.
  models.ReleaseActorModel(pA);
  m_pMgr->EvaluateSkeletons();
  EXPECT_EQ(g_MgrFrameCalls[pA].nSkeleton, 1) << "its entry went";
  EXPECT_EQ(g_MgrFrameCalls[pB].nSkeleton, 2);
  models.ReleaseActorModel(pB);
}

TEST_F(ActionMgrFrameTest, ASteadyFrameTakesNothingFromTheHeaps) {
  EnterBattle();
  // Forty actors in a row, 30 units apart, together with both players, give the passes of the
  // frame a filled list to work on.
  for (int i = 0; i < 40; ++i) ASSERT_NE(AddActor(30.0f * i), nullptr);
  Player(0);
  Player(1);
  // The battle screen's order of the actor steps, with the contact pass between them.
  auto runFrame = [this] {
    CActModelWorld& models = *m_pMgr->m_pModelWorld;
    m_pMgr->UpdateWorldObjects();
    m_pMgr->UpdatePlayers();
    m_pMgr->UpdateVisibility();
    models.PostMotionUpdates();
    ResolveActorContacts(m_pMgr->m_pContacts, models.m_pHead, models.m_pActorEnd, models.m_bPrevNear);
    m_pMgr->TickActors();
    models.PostNodeUpdates();
    models.PostRiderUpdates();
    m_pMgr->UpdateHits();
    m_pMgr->EndFrame();
  };
  // One frame runs before the measurement, so memory taken on first use does not count. The 600
  // frames after it must leave both figures as they are.
  runFrame();
  const uint32_t dwHeap = HeapFreeBytes();
  const uint32_t dwEngine = EngineUsedBytes();
  for (int f = 0; f < 600; ++f) runFrame();
  // Compared once at the end, where even a small loss per frame would have added up.
  EXPECT_EQ(HeapFreeBytes(), dwHeap);
  EXPECT_EQ(EngineUsedBytes(), dwEngine);
  // One frame before the measurement and 600 after it. Index 39 is the last of the forty actors,
  // so its count also shows that none left the list on the way.
  EXPECT_EQ(m_pMgr->m_fFrameClock, 601.0f);
  EXPECT_EQ(g_MgrFrameCalls[m_pMgr->m_pActWorld->m_ActorList[39]].nAction, 601);
}

}  // namespace

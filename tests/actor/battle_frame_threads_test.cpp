// A whole battle frame: the battle load's actor half on the job thread (the stage
// built, the manager created and started) while the main thread serves the device,
// then the battle's frames on the main thread in the battle screen's order over the
// mini stage, the sample actors and the member spawner's officers: hits, bullets,
// items, removals, the freeze flags, a restart, the end, and the heaps over it all.
#include <gtest/gtest.h>

#include <vector>

#include "actor/scene/act_blob_shadows.h"
#include "actor/core/act_base.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/boat_sink.h"
#include "actor/bullets/bullet_world.h"
#include "actor/kinds/act_items.h"
#include "actor/action/act_lookups.h"
#include "app/core/game_heap.h"
#include "battle/battle_setup.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/unit_member_spawner.h"
#include "platform/gfx.h"
#include "stage/stage_lifecycle.h"
#include "tests/stage/stage_lifecycle_fixture.h"
#include "tests/actor/battle_frame_fixture.h"

namespace actor_test {
namespace {

constexpr float kBattleFrameUnset = -7.0f;

class BattleFrameJobTest : public BattleFrameTest {
 protected:
  // The load and the battle screen's entry, then frames until the spawner has brought
  // the officers in.
  void StartWholeBattle() {
    OpenBattle();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(LoadBattleOnJob());
    EnterBattle();
    ASSERT_FALSE(HasFatalFailure());
    for (int f = 0; f < 5; ++f) RunBattleFrame();
  }
  // The listed computer officers of a side.
  std::vector<CActData*> ListedOfficers(uint32_t dwSide) const {
    std::vector<CActData*> apFound;
    const CActWorld& world = *m_pMgr->m_pActWorld;
    for (CActData* pActor : world.m_ActorList) {
      if (pActor->m_nOfficer < 0 || pActor->m_nOfficer >= 150) continue;
      if (pActor->m_nOfficer == world.m_anPlayerOfficer[0]) continue;
      if (pActor->GetSide(3) == dwSide) apFound.push_back(pActor);
    }
    return apFound;
  }
  bool Listed(const CActData* pActor) const {
    for (const CActData* p : m_pMgr->m_pActWorld->m_ActorList) {
      if (p == pActor) return true;
    }
    return false;
  }
  // Down and through its last fall: the next action pass takes it away.
  static void Defeat(CActData* pActor) {
    pActor->m_Life.m_fLife = 0.0f;
    pActor->m_nMotion = 307;
    pActor->m_fMotionFrame = 1.0f;
  }
};

TEST_F(BattleFrameJobTest, TheLoadRunsOnTheJobAndSixtyFramesRunTheWholeBattle) {
  OpenBattle();
  ASSERT_FALSE(HasFatalFailure());
  const uint32_t dwForeign = plat::GetGfxForeignCallCount(D3D());
  ASSERT_TRUE(LoadBattleOnJob());
  EXPECT_EQ(plat::GetGfxForeignCallCount(D3D()), dwForeign) << "the device was used outside a hand-over";
  EXPECT_EQ(GetActiveActionMgr(), m_pMgr);
  EXPECT_TRUE(IsActBattleRunning());
  EnterBattle();
  ASSERT_FALSE(HasFatalFailure());
  CActWorld& world = *m_pMgr->m_pActWorld;
  const CActPlayer& player = world.m_aPlayer[0];
  ASSERT_EQ(player.m_bActive, 1);
  EXPECT_TRUE(Listed(&player));
  const uint32_t dwBattleFrame = GetGameModeState().m_dwFrame;
  for (int f = 0; f < 5; ++f) RunBattleFrame();

  // The spawner gave the fought side's officers bodies.
  const std::vector<CActData*> apFoes = ListedOfficers(1);
  ASSERT_GE(apFoes.size(), 2u);
  CActData* pTarget = apFoes[0];
  CActData* pDoomed = apFoes[1];
  // An officer's body lingers for a second: the doomed one is a named officer.
  for (CActData* p : apFoes) {
    if (p != pTarget && p->m_bUnitType <= 46) pDoomed = p;
  }
  const float fLife = 200.0f;
  pTarget->m_Life.m_fLifeMax = pTarget->m_Life.m_fLife = fLife;

  // A bullet from 300 units off, flying at the target's chest.
  const float vFrom[4] = {pTarget->m_vPos[0] - 300.0f, pTarget->m_vPos[1] + 40.0f, pTarget->m_vPos[2], 1.0f};
  const float vDirection[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  FireActorBullet(0, 1u << 1, 0, vFrom, vDirection);
  ASSERT_EQ(m_pMgr->m_pBulletWorld->m_Live.Count(), 1u);
  const CBullet* pBullet = m_pMgr->m_pBulletWorld->m_Live[0];
  // An item at the player's feet.
  const float vDrop[4] = {player.m_vPos[0] + 200.0f, player.m_vPos[1], player.m_vPos[2], 1.0f};
  DropItemAt(vDrop, 1, 600.0f, 0.0f);
  ASSERT_EQ(world.m_ItemList.Count(), 1u);

  // A removal in the middle of the pass: the actor after it still moves this frame.
  Defeat(pDoomed);
  CActData* pAfter = nullptr;
  for (uint32_t i = 0; i + 1 < world.m_ActorList.Count(); ++i) {
    if (world.m_ActorList[i] == pDoomed) pAfter = world.m_ActorList[i + 1];
  }
  ASSERT_NE(pAfter, nullptr) << "the removed actor is not the last listed";
  for (CActData* pActor : world.m_ActorList) pActor->m_afViewDist[0] = pActor->m_afViewDist[1] = kBattleFrameUnset;
  const int32_t nLingering = m_pMgr->m_pModelWorld->m_nLingering;
  RunBattleFrame();
  EXPECT_FALSE(Listed(pDoomed));
  EXPECT_EQ(pDoomed->m_bActive, 0);
  EXPECT_EQ(m_pMgr->m_pModelWorld->m_nLingering, nLingering + 1) << "its body lingers";
  EXPECT_NE(pAfter->m_afViewDist[0], kBattleFrameUnset) << "the actor after the removed one was skipped";
  for (CActData* pActor : world.m_ActorList) {
    EXPECT_EQ(pActor->m_afViewDist[1], kBattleFrameUnset) << "one player: no view-1 distance";
  }
  EXPECT_GT(pBullet->m_vPos[0], vFrom[0]) << "the bullet flies";

  while (m_dwFrames < 60) RunBattleFrame();
  EXPECT_LT(pTarget->m_Life.m_fLife, fLife) << "the bullet's hit landed";
  EXPECT_EQ(m_pMgr->m_pBulletWorld->m_Live.Count(), 0u) << "the hit ended the bullet";
  EXPECT_EQ(world.m_ItemList.Count(), 1u);
  EXPECT_EQ(m_pMgr->m_fFrameClock, 60.0f);
  EXPECT_EQ(GetGameModeState().m_dwFrame, dwBattleFrame + 60) << "the battle-state step ran each frame";
  for (int f = 0; f < 60; ++f) RunBattleFrame();
  EXPECT_EQ(m_pMgr->m_pModelWorld->m_nLingering, nLingering) << "the lingering body was released";
}

TEST_F(BattleFrameJobTest, TheFreezeFlagsStopTheirSteps) {
  StartWholeBattle();
  ASSERT_FALSE(HasFatalFailure());
  struct S_CASE {
    const char* pName;
    uint32_t dwFlag;
    bool bActions;  // the action pass and the manager's clock
    bool bModels;   // the model world's steps
    bool bRules;    // the battle-state step (the battle clock)
  };
  const S_CASE aCases[] = {
      {"a running battle", 0, true, true, true},
      {"a cut-in's time stop", kGameModeFlagTimeStop, false, true, false},
      {"the opening fly-through freezes every actor step", kGameModeFlagFlyThrough, false, false, true},
  };
  CActWorld& world = *m_pMgr->m_pActWorld;
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pName);
    CActData* pActor = world.m_ActorList[1];
    ASSERT_NE(pActor, nullptr);
    pActor->m_afViewDist[0] = kBattleFrameUnset;
    const float fClock = m_pMgr->m_fFrameClock;
    const uint32_t dwModels = m_pMgr->m_pModelWorld->m_dwFrame;
    const uint32_t dwBattle = GetGameModeState().m_dwFrame;
    GetGameModeState().SetFlagBits(c.dwFlag);
    RunBattleFrame();
    GetGameModeState().ClearFlagBits(c.dwFlag);
    EXPECT_EQ(pActor->m_afViewDist[0] != kBattleFrameUnset, c.bActions);
    EXPECT_EQ(m_pMgr->m_fFrameClock, fClock + (c.bActions ? 1.0f : 0.0f));
    EXPECT_EQ(m_pMgr->m_pModelWorld->m_dwFrame, dwModels + (c.bModels ? 1u : 0u));
    EXPECT_EQ(GetGameModeState().m_dwFrame, dwBattle + (c.bRules ? 1u : 0u));
    EXPECT_EQ(m_pMgr->m_bUpdating, 0);
  }
}

TEST_F(BattleFrameJobTest, ARestartLeavesNoDarknessAndNoSinkingBoats) {
  StartWholeBattle();
  ASSERT_FALSE(HasFatalFailure());
  for (int f = 0; f < 25; ++f) RunBattleFrame();
  StartBoatSink(m_pMgr->m_aBoatSink, 3);
  m_pMgr->m_pBlobShadows->m_fDarkness = 0.6f;
  ASSERT_GT(ListedOfficers(1).size(), 0u);

  RestartWholeBattle();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(m_pMgr->m_pBlobShadows->m_fDarkness, 0.0f);
  for (const S_BOAT_SINK& record : m_pMgr->m_aBoatSink) {
    EXPECT_EQ(record.bActive, 0);
    EXPECT_EQ(record.bBoat, kBoatSinkNone);
  }
  EXPECT_TRUE(ListedOfficers(1).empty()) << "the computer officers wait for the spawner again";
  const CActPlayer& player = m_pMgr->m_pActWorld->m_aPlayer[0];
  EXPECT_EQ(player.m_bActive, 1);
  for (int f = 0; f < 10; ++f) RunBattleFrame();
  EXPECT_FALSE(ListedOfficers(1).empty()) << "the restarted battle brings them in";
}

TEST_F(BattleFrameJobTest, TheEndAndTheDeleteGiveTheHeapsBack) {
  StartWholeBattle();
  ASSERT_FALSE(HasFatalFailure());
  for (int f = 0; f < 60; ++f) RunBattleFrame();
  EndAndDelete();
  EXPECT_EQ(GetActiveActionMgr(), nullptr);
  StageTerm(m_pStage);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwHeapBaseline);
  EXPECT_EQ(stage_test::EngineAllocatorUsed(), m_nEngineBaseline);
}

TEST_F(BattleFrameJobTest, AManagerMemberTheHeapCannotHoldFailsTheLoadCleanly) {
  OpenBattle();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(LoadBattleOnJob(true));
  // The block held the manager and not its first member.
  EXPECT_GE(m_nCreateRoom, CGameHeap::GetAlignedBlockSize(sizeof(CActionMgr), 16));
  EXPECT_LT(m_nCreateRoom, CGameHeap::GetAlignedBlockSize(sizeof(CActionMgr), 16) +
                               CGameHeap::GetAlignedBlockSize(sizeof(CActWorld), 16));
  EXPECT_EQ(m_pMgr, nullptr);
  EXPECT_EQ(GetActiveActionMgr(), nullptr);
  StageTerm(m_pStage);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwHeapBaseline) << "what the creation made went back";
}

TEST_F(BattleFrameJobTest, SteadyBattleFramesTakeNothingFromTheHeaps) {
  StartWholeBattle();
  ASSERT_FALSE(HasFatalFailure());
  // The spawner's officers come in and settle first.
  for (int f = 0; f < 60; ++f) RunBattleFrame();
  const uint32_t dwHeap = GetGameHeap().GetFreeBytes();
  const size_t nEngine = stage_test::EngineAllocatorUsed();
  const uint32_t dwListed = m_pMgr->m_pActWorld->m_ActorList.Count();
  for (int f = 0; f < 600; ++f) RunBattleFrame();
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwHeap);
  EXPECT_EQ(stage_test::EngineAllocatorUsed(), nEngine);
  EXPECT_EQ(m_pMgr->m_pActWorld->m_ActorList.Count(), dwListed) << "the battle stayed as it was";
}

}  // namespace
}  // namespace actor_test

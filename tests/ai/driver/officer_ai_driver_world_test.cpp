// The officer action driver wired into the battle world: the hooks the AI's start-up
// sets, the world's action-AI step running the driver and the record timers, the AI
// services starting and stopping an officer's record, and the actor and view queries
// answering from started records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/services/actor_ai_services.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_ai_driver.h"
#include "ai/driver/officer_link.h"
#include "ai/battle_ai_providers.h"
#include "ai/battle_world.h"
#include "ai/unit/unit_ai_think.h"
#include "ai/world/officer_ai_hooks.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_ai_services.h"
#include "battle/tables/param_tables.h"
#include "tests/ai/ai_battle_fixture.h"
#include "view/core/view_crowd_query.h"

namespace {

uint32_t g_dwWorldProbeDecisions = 0;
int32_t DecideWorldProbe(S_OFFICER_AI& officer) {
  ++g_dwWorldProbeDecisions;
  return officer.m_nAction;
}
void ExecuteWorldProbe(S_OFFICER_AI& /*officer*/) {}

constexpr int32_t kWorldProbeAction = 27;
constexpr uint32_t kWorldTypeRow = 330;

class OfficerAiDriverWorldTest : public ai_test::AiBattleTest {
 protected:
  void SetUp() override {
    AiBattleTest::SetUp();
    m_SavedThinkHooks = GetUnitThinkHooks();
    m_Saved = GetOfficerActionHandlers(kWorldProbeAction);
    m_SavedType = *GetUnitTypeData(kWorldTypeRow);
    g_dwWorldProbeDecisions = 0;
  }
  void TearDown() override {
    SetOfficerActionHandlers(kWorldProbeAction, m_Saved.m_pfnDecide, m_Saved.m_pfnExecute);
    *GetUnitTypeData(kWorldTypeRow) = m_SavedType;
    SetOfficerAiHooks(S_OFFICER_AI_HOOKS{});
    SetUnitThinkHooks(m_SavedThinkHooks);
    RegisterActorAiServices(nullptr);
    RegisterViewCrowdQuery(nullptr);
    RegisterBattleAiServices(nullptr);
    SetBattleActionMgr(nullptr);
    AiBattleTest::TearDown();
  }

  // The battle with the AI's providers registered and an actor world.
  void OpenDriverBattle() {
    OpenBattle();
    RegisterBattleAiProviders();
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_Mgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_Mgr);
  }
  // Officer i of unit u on the field at x, z: its entry and its actor in play.
  void PlaceOfficer(uint32_t i, uint32_t dwUnit, uint32_t dwSide, float x, float z) {
    S_OFFICER_ENTRY& entry = State().m_OfficerEntry[i];
    entry.m_dwActor = i;
    entry.m_dwUnit = dwUnit;
    entry.m_dwSide = dwSide;
    entry.m_dwMember = 0;
    entry.m_dwUnitType = kWorldTypeRow;
    CActData& actor = m_pActors->m_aOfficer[i];
    actor.m_bActive = 1;
    actor.m_vPos[0] = x;
    actor.m_vPos[2] = z;
    actor.m_vPos[3] = 1.0f;
  }
  void Frame() {
    World().UpdateActionAi();
    ++World().m_dwFrameCounter;
  }

  S_UNIT_THINK_HOOKS m_SavedThinkHooks;
  S_OFFICER_ACTION_HANDLERS m_Saved;
  S_UNIT_TYPE m_SavedType{};
  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pActors;
};

// The start-up sets the driver and the two refreshes; the world's step then runs the
// driver once a frame, and the record timers lower only the action timer.
TEST_F(OfficerAiDriverWorldTest, WorldStepRunsTheDriverOnceAFrame) {
  OpenDriverBattle();
  const S_OFFICER_AI_HOOKS& hooks = GetOfficerAiHooks();
  EXPECT_NE(hooks.m_pfnUpdateOfficerAi, nullptr);
  EXPECT_EQ(hooks.m_pfnRefreshOfficerAiPosition, &RefreshOfficerAiPosition);
  EXPECT_EQ(hooks.m_pfnCheckOfficerAiMovement, &CheckOfficerAiMovement);

  SetOfficerActionHandlers(kWorldProbeAction, &DecideWorldProbe, &ExecuteWorldProbe);
  World().m_dwFrameCounter = 1;
  // The officer stands in node 1 with its unit, so it is not cut off from it.
  PlaceOfficer(5, 7, 0, 2500.0f, 500.0f);
  StartOfficerAi(7);
  World().m_UnitAi[7].m_byNode = 1;
  S_OFFICER_AI& record = World().m_OfficerAi[5];
  ASSERT_NE(record.m_dwFlags & kOfficerAiActive, 0u);
  record.m_nAction = kWorldProbeAction;
  record.m_dwThinkTimer = 3;
  record.m_dwActionTimer = 30;
  for (uint32_t dwFrame = 1; dwFrame <= 3; ++dwFrame) {
    Frame();
    EXPECT_EQ(g_dwWorldProbeDecisions, dwFrame == 3 ? 1u : 0u) << "frame " << dwFrame;
  }
  EXPECT_EQ(record.m_dwActionTimer, 27u);
  for (int i = 0; i < 26; ++i) Frame();
  EXPECT_EQ(record.m_dwActionTimer, 1u);
  Frame();
  EXPECT_EQ(record.m_dwActionTimer, 0u) << "an action timer of 30 runs out after 30 frames";
  EXPECT_EQ(g_dwWorldProbeDecisions, 2u) << "thinks on frames 3 and 27, 24 frames apart";
}

// Inactive records are re-filed every 12 frames into the bucket of cell (0, 0).
TEST_F(OfficerAiDriverWorldTest, InactiveRecordIsReFiledIntoCellZero) {
  OpenDriverBattle();
  World().m_dwFrameCounter = 0;
  for (int i = 0; i < 12; ++i) Frame();
  const COfficerSpatialHash& hash = World().m_NavMap.GetHash();
  bool bFound = false;
  for (const COfficerSpatialHash::S_NODE* p = hash.GetBucketHead(0).m_pNext; p != nullptr; p = p->m_pNext) {
    bFound = bFound || p->m_dwOfficer == 9;
  }
  EXPECT_TRUE(bFound);
  EXPECT_EQ(World().m_OfficerAi[9].m_dwFlags, 0u);
}

// The services start the unit's placed officers and stop an entry's record; the actor
// and view queries answer from the started record.
TEST_F(OfficerAiDriverWorldTest, ServicesStartAndStopAndQueriesAnswer) {
  OpenDriverBattle();
  GetUnitTypeData(kWorldTypeRow)->m_nWord[S_UNIT_TYPE::kWordKind] = 3;
  PlaceOfficer(5, 7, 1, 1250.0f, 1250.0f);
  PlaceOfficer(6, 7, 1, 1300.0f, 1250.0f);
  m_pActors->m_aOfficer[6].m_bActive = 0;  // not placed yet
  IActorAiServices* pActorAi = GetActorAiServices();
  ASSERT_NE(pActorAi, nullptr);
  uint8_t byLevel = 0;
  EXPECT_FALSE(pActorAi->GetOfficerAiLevel(5, &byLevel));

  StartOfficerAi(7);
  S_OFFICER_AI& record = World().m_OfficerAi[5];
  EXPECT_NE(record.m_dwFlags & kOfficerAiActive, 0u);
  EXPECT_EQ(World().m_OfficerAi[6].m_dwFlags, 0u);
  EXPECT_EQ(record.m_pUnitAi, &World().m_UnitAi[7]);
  record.m_nLevel = 17;
  ASSERT_TRUE(pActorAi->GetOfficerAiLevel(5, &byLevel));
  EXPECT_EQ(byLevel, 17);

  World().m_dwFrameCounter = 5;  // officer 5's hash phase
  record.m_dwThinkTimer = 100;
  Frame();
  IViewCrowdQuery* pCrowd = GetViewCrowdQuery();
  ASSERT_NE(pCrowd, nullptr);
  EXPECT_EQ(pCrowd->CountSideOfficers(1, 5, 5, 1), 1u);
  EXPECT_EQ(pCrowd->CountSideOfficers(0, 5, 5, 1), 0u);

  StopOfficerAi(5);
  EXPECT_EQ(record.m_dwFlags, 0u);
  EXPECT_EQ(World().m_NavMap.GetHash().GetNode(5).m_pPrev, nullptr) << "unlinked from its bucket";
  EXPECT_EQ(pCrowd->CountSideOfficers(1, 5, 5, 1), 0u);
  EXPECT_FALSE(pActorAi->GetOfficerAiLevel(5, &byLevel));
}

// A leader placed during the battle starts its unit from where it stands; a leader
// placed again by a resume finds its unit's movement as the save restored it.
TEST_F(OfficerAiDriverWorldTest, ALeaderPlacedByAResumeKeepsItsUnitsRestoredMovement) {
  OpenDriverBattle();
  for (const bool bResume : {false, true}) {
    SCOPED_TRACE(bResume ? "resume" : "in play");
    S_UNIT_AI& unit = World().m_UnitAi[7];
    const float vPos[4] = {1250.0f, 0.0f, 1250.0f, 1.0f};
    const float vWaypoint[4] = {4000.0f, 0.0f, 900.0f, 1.0f};
    std::copy(std::begin(vPos), std::end(vPos), unit.m_vPos);
    std::copy(std::begin(vWaypoint), std::end(vWaypoint), unit.m_vWaypoint);
    unit.m_byNode = 1;
    unit.m_byWaypointNode = 3;
    unit.m_dwFlags = kUnitAiActive | kUnitAiMoving | kUnitAiStuck;
    unit.m_byActionRequest = 2;
    unit.m_nActionSlot[0] = 4;
    PlaceOfficer(5, 7, 0, 1250.0f, 1250.0f);
    if (bResume) GetGameModeState().SetFlagBits(kGameModeFlagResume);
    StartOfficerAi(7);
    GetGameModeState().ClearFlagBits(kGameModeFlagResume);
    ASSERT_NE(World().m_OfficerAi[5].m_dwFlags & kOfficerAiActive, 0u);
    EXPECT_NE(unit.m_dwFlags & kUnitAiThinkNow, 0u) << "the unit thinks at once either way";
    const float* pExpected = bResume ? vWaypoint : vPos;
    EXPECT_TRUE(std::equal(pExpected, pExpected + 4, unit.m_vWaypoint));
    EXPECT_EQ(unit.m_byWaypointNode, bResume ? 3 : 1);
    EXPECT_EQ(unit.m_dwFlags & (kUnitAiMoving | kUnitAiStuck), bResume ? kUnitAiMoving | kUnitAiStuck : 0u);
    EXPECT_EQ(unit.m_byActionRequest, bResume ? 2 : 0);
    EXPECT_EQ(unit.m_nActionSlot[0], bResume ? 4 : -1);
    StopOfficerAi(5);
  }
}

// A hit's attacker, handed over by the actors through the services, is the one the hit
// officer's next link search offers, before a nearer opponent.
TEST_F(OfficerAiDriverWorldTest, AHitsLastAttackerIsOfferedByTheNextLinkSearch) {
  OpenDriverBattle();
  GetUnitTypeData(kWorldTypeRow)->m_nWord[S_UNIT_TYPE::kWordKind] = 10;
  PlaceOfficer(5, 7, 1, 1250.0f, 500.0f);  // the hit officer
  PlaceOfficer(6, 3, 0, 1350.0f, 500.0f);  // an opponent close by
  PlaceOfficer(8, 9, 0, 1700.0f, 500.0f);  // the attacker, farther off
  for (uint32_t dwUnit : {7u, 3u, 9u}) StartOfficerAi(dwUnit);
  S_OFFICER_AI& hit = World().m_OfficerAi[5];
  ASSERT_NE(hit.m_dwFlags & kOfficerAiActive, 0u);
  ASSERT_NE(World().m_OfficerAi[8].m_dwFlags & kOfficerAiActive, 0u);

  S_OFFICER_AI* pWithout = FindLinkCandidate(hit);
  ASSERT_EQ(pWithout, &World().m_OfficerAi[6]) << "without a hit the nearer opponent is found";

  IActorAiServices* pActorAi = GetActorAiServices();
  ASSERT_NE(pActorAi, nullptr);
  pActorAi->SetOfficerLastAttacker(5, 8);
  EXPECT_EQ(hit.m_pRemembered, &World().m_OfficerAi[8]);
  EXPECT_EQ(FindLinkCandidate(hit), &World().m_OfficerAi[8]);
}

}  // namespace

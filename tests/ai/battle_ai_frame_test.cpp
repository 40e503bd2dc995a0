// The battle world's two frame steps over a writer-built battle, with the officer and
// horse AI as logging doubles; the AI's load on the background job while the main
// thread waits; the restart's scheduler against a fresh battle's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "app/core/background_job.h"
#include "ai/battle_ai_load.h"
#include "ai/battle_world.h"
#include "ai/rules/battle_requests.h"
#include "ai/rules/officer_defeat.h"
#include "ai/rules/side_events.h"
#include "ai/route/route_search.h"
#include "ai/world/officer_ai_hooks.h"
#include "battle/battle_setup.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/side_plan.h"
#include "battle/services/battle_ai_services.h"
#include "platform/os.h"
#include "tests/ai/ai_battle_fixture.h"

namespace {

// The doubles append to this in call order, so comparing it with an expected list checks the order
// and the number of calls together.
std::vector<std::string> g_FrameLog;
// The doubles subtract this world's array bases to find record numbers, so it has to be set before
// a hook runs. OpenFrameBattle sets it and TearDown drops it.
CBattleWorld* g_pFrameWorld = nullptr;
// The drivers AND their check into this, so a single wrong pointer keeps it false until the next
// SetUp.
bool g_bFrameHandedTheWorld = true;

// The record must lie inside the world's own m_OfficerAi array, because the index is a plain
// pointer difference.
uint32_t FrameOfficerIndex(const S_OFFICER_AI* pRecord) {
  return static_cast<uint32_t>(pRecord - g_pFrameWorld->m_OfficerAi);
}

void FrameLogOfficerDriver(CAttackPartyTable* pTable) {
  g_bFrameHandedTheWorld &= pTable == &g_pFrameWorld->m_AttackParties;
  g_FrameLog.push_back("officers");
}
void FrameLogHorseDriver(S_HORSE_AI** ppSlot) {
  g_bFrameHandedTheWorld &= ppSlot == &g_pFrameWorld->m_pHorseDriver;
  g_FrameLog.push_back("horses");
}
void FrameLogPosition(S_OFFICER_AI* pRecord) { g_FrameLog.push_back("position " + std::to_string(FrameOfficerIndex(pRecord))); }
void FrameLogMovement(S_OFFICER_AI* pRecord) { g_FrameLog.push_back("movement " + std::to_string(FrameOfficerIndex(pRecord))); }
void FrameLogHorseRecord(S_HORSE_AI* pRecord) {
  g_FrameLog.push_back("horse " + std::to_string(pRecord - g_pFrameWorld->m_HorseAi));
}

S_OFFICER_AI_HOOKS FrameLoggingHooks() {
  S_OFFICER_AI_HOOKS hooks;
  hooks.m_pfnUpdateOfficerAi = &FrameLogOfficerDriver;
  hooks.m_pfnUpdateHorseAi = &FrameLogHorseDriver;
  hooks.m_pfnRefreshOfficerAiPosition = &FrameLogPosition;
  hooks.m_pfnCheckOfficerAiMovement = &FrameLogMovement;
  hooks.m_pfnRefreshHorseAiRecord = &FrameLogHorseRecord;
  return hooks;
}

using FrameTaskRow = std::tuple<PFN_BATTLE_TASK, uint32_t, uint32_t, uint32_t>;

// Copies the rows out, so a list taken early can be compared after the scheduler has changed. The
// countdown is part of a row, so two lists match just when the tasks, their order and their
// remaining waits all agree.
std::vector<FrameTaskRow> FrameSchedulerRows() {
  CBattleTaskScheduler& scheduler = CBattleTaskScheduler::GetInstance();
  std::vector<FrameTaskRow> rows;
  for (uint32_t i = 0; i < scheduler.GetCount(); ++i) {
    const S_BATTLE_TASK& task = scheduler.GetEntries()[i];
    rows.emplace_back(task.m_pfnCallback, task.m_dwArgument, task.m_dwPeriod, task.m_dwCountdown);
  }
  return rows;
}

class BattleAiFrameTest : public ai_test::AiBattleTest {
 protected:
  void SetUp() override {
    AiBattleTest::SetUp();
    g_FrameLog.clear();
    g_bFrameHandedTheWorld = true;
  }
  // The hooks and the action manager are registered globally, while m_Mgr belongs to the fixture.
  // The registration must go before the fixture is destroyed, or the next test would find a
  // dangling pointer.
  void TearDown() override {
    SetOfficerAiHooks(S_OFFICER_AI_HOOKS{});
    SetBattleActionMgr(nullptr);
    g_pFrameWorld = nullptr;
    CRouteSearch::Destroy();
    CBattleRequestBlock::Destroy();
    battle_ai::SetUpgradeItemReserve(0);
    AiBattleTest::TearDown();
  }

  void OpenFrameBattle() {
    OpenBattle();
    g_pFrameWorld = &World();
    // Starts with no officer record active, so the log holds just the records that a test switches
    // on itself.
    for (S_OFFICER_AI& record : World().m_OfficerAi) record.m_dwFlags = 0;
  }

  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pActors;
};

TEST_F(BattleAiFrameTest, ActionAiStepRunsTimersOccupancyAssaultThenHorsesAndOfficers) {
  OpenFrameBattle();
  SetOfficerAiHooks(FrameLoggingHooks());
  m_pActors = std::make_unique<CActWorld>();
  m_pActors->ResetAll();
  m_Mgr.m_pActWorld = m_pActors.get();
  SetBattleActionMgr(&m_Mgr);
  // Horse 9 goes in before horse 3, so the log can tell list order from index order.
  ASSERT_TRUE(m_pActors->m_HorseList.Append(&m_pActors->m_aHorse[9]));
  ASSERT_TRUE(m_pActors->m_HorseList.Append(&m_pActors->m_aHorse[3]));
  World().m_HorseAi[3].m_vPos[0] = 1000.0f;
  World().m_HorseAi[3].m_vPos[2] = 2000.0f;

  // Frame 5: records on phase 5 of six (5, 35) refresh their position, those on phase
  // 5 of thirty (5, 35) check their movement, a player's unit (7) refreshes every
  // frame; inactive record 11 is on the phase but does nothing.
  World().m_dwFrameCounter = 5;
  // The phases follow from the record number: 5 and 35 both leave 5 when divided by 6 and by 30.
  // Record 7 leaves 1 and 7, so its refresh comes from the player flag alone. Record 11 leaves 5
  // for six but 11 for thirty.
  S_OFFICER_AI& five = World().m_OfficerAi[5];
  five.m_dwFlags = kOfficerAiActive;
  five.m_dwActionTimer = 2;
  five.m_dwThinkTimer = 4;
  five.m_nSeconds = 7;
  World().m_OfficerAi[7].m_dwFlags = kOfficerAiActive | kOfficerAiPlayerUnit;
  World().m_OfficerAi[35].m_dwFlags = kOfficerAiActive;
  World().m_OfficerAi[35].m_nSeconds = 255;
  World().m_OfficerAi[11].m_dwActionTimer = 3;

  World().UpdateActionAi();

  // Position and movement are interleaved per record, which shows one pass over the officers
  // rather than two. The horse records follow in list order, and the two drivers run last, horses
  // before officers.
  const std::vector<std::string> expected = {"position 5", "movement 5", "position 7", "position 35", "movement 35",
                                             "horse 9",    "horse 3",    "horses",     "officers"};
  EXPECT_EQ(g_FrameLog, expected);
  EXPECT_TRUE(g_bFrameHandedTheWorld) << "the drivers get the world's horse slot and attack-party table";
  EXPECT_EQ(five.m_dwActionTimer, 1u);
  EXPECT_EQ(five.m_dwThinkTimer, 4u) << "the think timer belongs to the officer AI";
  EXPECT_EQ(five.m_nSeconds, 8) << "record 5's second falls on frame 5";
  EXPECT_EQ(World().m_OfficerAi[35].m_nSeconds, 255) << "the seconds stop at 255";
  EXPECT_EQ(World().m_OfficerAi[11].m_dwActionTimer, 3u);
  EXPECT_EQ(World().m_BaseAssault.m_dwFrameCount, 1u);
  const S_NAV_CELL_COORDS cell = GetNavCellCoords(World().m_HorseAi[3].m_vPos);
  EXPECT_TRUE(World().m_NavMap.IsOccupied(cell.m_dwX, cell.m_dwZ)) << "the horse occupancy is marked";
  EXPECT_EQ(World().m_dwFrameCounter, 5u) << "only Update advances the counter";

  // Under flag bit 14 the assault holds; without hooks their steps are skipped and the
  // rest runs.
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  SetOfficerAiHooks(S_OFFICER_AI_HOOKS{});
  g_FrameLog.clear();
  // The first call lowers the action timer from 1 to 0. The second shows that the unsigned timer
  // stays there instead of wrapping round.
  World().UpdateActionAi();
  World().UpdateActionAi();
  EXPECT_TRUE(g_FrameLog.empty());
  EXPECT_EQ(World().m_BaseAssault.m_dwFrameCount, 1u);
  EXPECT_EQ(five.m_dwActionTimer, 0u) << "lowered to 0 and no further";
}

TEST_F(BattleAiFrameTest, UpdateSeesOneFrameNumberAndAdvancesTheCounterAfterTheDrain) {
  OpenFrameBattle();
  LoadBattleAi();
  ASSERT_TRUE(CBattleRequestBlock::Create());
  GetBattleRequestBlock()->ResetRequests();
  GetGameModeState().m_nDifficulty = 3;
  ASSERT_TRUE(IsSideEventEligible(World().m_SideEvent[1])) << "side 1 fights the players' side";
  // Frame 1 makes a wrong order visible. Census record 1 mod 100 = 1 is due and so is side 1's
  // second; had the counter moved first, the work would have been done for frame 2.
  World().m_dwFrameCounter = 1;
  // The 9 is a marker that the recount has to replace with 0.
  World().m_Census[1].m_byPresent[0] = 9;
  ASSERT_TRUE(PostBattleRequest(0, 1, 80, 20));

  World().Update();

  EXPECT_EQ(World().m_dwFrameCounter, 2u);
  // Both think worlds still hold 1 although the counter now reads 2, so they were given the number
  // before it advanced.
  EXPECT_EQ(World().m_TroopThinkWorld.m_dwFrame, 1u);
  EXPECT_EQ(World().m_UnitThinkWorld.m_dwFrame, 1u);
  EXPECT_EQ(World().m_UnitThink.m_pWorld, &World().m_UnitThinkWorld);
  EXPECT_EQ(World().m_Census[1].m_byPresent[0], 0) << "census record frame mod 100 is recounted";
  EXPECT_GT(World().m_SideEvent[1].m_dwGauge, 0u) << "side 1's second falls on frame 1, before the counter moves";
  EXPECT_EQ(World().m_SideEvent[0].m_dwGauge, 0u);
  EXPECT_EQ(GetBattleRequestBlock()->m_Request[0].m_byKind, kBattleRequestFree) << "the requests are drained";
}

TEST_F(BattleAiFrameTest, SideEventsNeedDifficultyThreeAndNoFlagBit14) {
  struct Case {
    int32_t nDifficulty;
    bool bBit14;
    bool bGauge;
  };
  // The cases sit on both sides of the limit: 2 fails, 3 and 4 pass, and 4 fails again once the
  // flag is set.
  for (const Case& c : {Case{3, false, true}, Case{4, false, true}, Case{2, false, false}, Case{0, false, false},
                        Case{4, true, false}}) {
    SCOPED_TRACE("difficulty " + std::to_string(c.nDifficulty) + (c.bBit14 ? " bit 14" : ""));
    OpenFrameBattle();
    GetGameModeState().m_nDifficulty = c.nDifficulty;
    if (c.bBit14) GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
    World().m_dwFrameCounter = 1;
    World().Update();
    EXPECT_EQ(World().m_SideEvent[1].m_dwGauge > 0, c.bGauge);
    EXPECT_EQ(World().m_SideEvent[1].m_byKind, kSideEventKindCount) << "no event starts";
    // The flag and the battle are both cleared at the end of each pass, so the next
    // OpenFrameBattle starts from nothing and no case inherits the flag.
    GetGameModeState().ClearFlagBits(kGameModeFlagChallenge);
    CBattleWorld::Destroy();
    DestroyBattleState();
  }
}

void FrameLoadJob() { LoadBattleAi(); }

TEST_F(BattleAiFrameTest, LoadOnTheBackgroundJobWhileTheMainThreadWaits) {
  OpenFrameBattle();
  // A value other than zero, so that reading 0 after the load proves that the load reset it.
  battle_ai::SetUpgradeItemReserve(4);
  const uint32_t dwTasksBefore = CBattleTaskScheduler::GetInstance().GetCount();
  ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
  ASSERT_TRUE(StartBackgroundJob(&FrameLoadJob));
  while (!IsBackgroundJobDone()) plat::Sleep(1);
  // The job is closed once it reports done and before the first check, so the main thread reads
  // the results when the worker has finished writing them.
  CloseBackgroundJob();

  ASSERT_NE(g_pRouteSearch, nullptr);
  EXPECT_LT(GetCurrentRouteCost(0, 5, false), kRouteUnreached) << "the route rows are built and published";
  EXPECT_EQ(World().m_Census[0].m_byNode, 0) << "the AI files were read";
  EXPECT_EQ(battle_ai::GetUpgradeItemReserve(), 0u);
  EXPECT_GT(CBattleTaskScheduler::GetInstance().GetCount(), dwTasksBefore) << "the rule tasks are registered";
}

TEST_F(BattleAiFrameTest, RestartLeavesTheSchedulerOfAFreshBattleAndTheReserveAtZero) {
  OpenFrameBattle();
  LoadBattleAi();
  // Taken straight after the load and before the first Run, so the countdowns are still at their
  // starting values.
  const std::vector<FrameTaskRow> fresh = FrameSchedulerRows();
  ASSERT_FALSE(fresh.empty());
  // Ninety full frames, in the order action step, Update, scheduler, move the countdowns and the
  // frame counter away from their start.
  for (int i = 0; i < 90; ++i) {
    World().UpdateActionAi();
    World().Update();
    CBattleTaskScheduler::GetInstance().Run();
  }
  // The reserve and the member count are dirtied after the loop, so the frames cannot change them
  // before the restart has to clear them.
  battle_ai::SetUpgradeItemReserve(3);
  World().m_AttackParties.m_Party[2].m_nMemberCount = 4;

  // The battle is restarted first and the AI second, because the AI's restart works on the battle
  // state that the first call has put back.
  RestartBattle();
  RestartBattleAi();

  EXPECT_EQ(FrameSchedulerRows(), fresh);
  EXPECT_EQ(battle_ai::GetUpgradeItemReserve(), 0u);
  EXPECT_EQ(World().m_AttackParties.m_Party[2].m_nMemberCount, 0u);
  EXPECT_EQ(World().m_dwFrameCounter, 0u);
  EXPECT_LT(GetCurrentRouteCost(0, 5, false), kRouteUnreached);
}

TEST_F(BattleAiFrameTest, RestartPutsARunPlanBackToItsStartAndRegistersItsTask) {
  OpenFrameBattle();
  LoadBattleAi();
  // This reference is taken before the restart and read after it, so the test relies on the
  // restart resetting the side plans in place.
  S_SIDE_PLAN& plan = State().m_SidePlan[0];
  plan.m_nSide = 0;
  // These values all differ from what a restart gives. The attacker goes from 1 back to 3 and the
  // first value from 4 to 10, while m_bDone and m_nTimerPeriod must come through unchanged.
  plan.m_nAttacker = 1;
  plan.m_nState = S_SIDE_PLAN::kStateInRect;
  plan.m_nTimer = 17;
  plan.m_nValue[0] = 4;
  plan.m_byFlag[2] = 1;
  plan.m_bHalfReported = 1;
  plan.m_bDone = 1;
  plan.m_nTimerPeriod = 90;

  RestartBattle();
  RestartBattleAi();

  EXPECT_EQ(plan.m_nState, S_SIDE_PLAN::kStateIdle);
  EXPECT_EQ(plan.m_nAttacker, 3) << "the defending side is found again";
  EXPECT_EQ(plan.m_nTimer, 0);
  EXPECT_EQ(plan.m_nValue[0], 10);
  EXPECT_EQ(plan.m_byFlag[0], 1);
  EXPECT_EQ(plan.m_byFlag[2], 0);
  EXPECT_EQ(plan.m_bHalfReported, 0);
  EXPECT_EQ(plan.m_bDone, 1) << "the script's gate-only flag stays";
  EXPECT_EQ(plan.m_nTimerPeriod, 90);
  const std::vector<FrameTaskRow> rows = FrameSchedulerRows();
  // Matches the callback and its argument, here plan number 0, and ignores the period and the
  // countdown.
  const auto planTask = std::find_if(rows.begin(), rows.end(), [](const FrameTaskRow& row) {
    return std::get<0>(row) == &SidePlanTask && std::get<1>(row) == 0;
  });
  EXPECT_NE(planTask, rows.end()) << "plan 0's task is registered again";
}

}  // namespace

/*
 * Drives the battle's spawn rules step by step on a small built battle: registration on the
 * scheduler, node control, outpost growth, the pickers, the spawn and the upkeep of spawned
 * troops. The tasks share the coarse grid: a picker fills its one pending spawn, the spawn task
 * turns that into a troop and a spawned-troop record, and upkeep later releases, withdraws, marks
 * or recruits that troop. Node control feeds outpost growth, which in turn decides what the
 * outpost picker may choose. Tests call the tasks directly and set the clock themselves, so each
 * case starts from state written by hand.
 */
#include "ai/rules/battle_rule_tasks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <utility>

#include "app/core/game_random.h"
#include "ai/route/route_search.h"
#include "ai/rules/coarse_grid_ops.h"
#include "ai/unit/troop_setup.h"
#include "ai/world/player_troop_join.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "tests/ai/unit/troop_setup_fixture.h"
#include "tests/support/doubles/battle_actor_services_double.h"
#include "tests/support/random_draws.h"

namespace {

using troop_setup_test::TroopSetupTest;

// Player actors at the places a test gives them.
class CRuleTaskActors : public CBattleActorServicesDouble {
 public:
  // An actor without an entry yields false and leaves the output untouched, so a test must place a
  // player before a distance rule can see him.
  bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) override {
    const auto it = m_Pos.find(dwActor);
    if (it == m_Pos.end()) return false;
    vPosition[0] = it->second.first;
    vPosition[1] = 0.0f;
    vPosition[2] = it->second.second;
    vPosition[3] = 1.0f;
    return true;
  }
  std::map<uint32_t, std::pair<float, float>> m_Pos;
};

// Player p uses actor 140 + p, so player 1 would be actor 141.
constexpr uint32_t kRuleTaskPlayerActor = 140;
constexpr uint32_t kRuleTaskLevyType = 400;  // unit-type kind 9

// The writer-built battle of the troop set-up tests (nodes 0, 1 and 2 over area cells
// x 0-7, z 0-7; side 0 fights side 1 and side 1 side 0; side 2 absent), with its route
// search built, an empty scheduler and player 0 of side 0 at a chosen place.
class RuleTasksTest : public TroopSetupTest {
 protected:
  void SetUp() override {
    TroopSetupTest::SetUp();
    RegisterBattleActorServices(&m_Actors);
    // The join flags live outside the battle state, so they are cleared on both sides of a test to
    // keep one test's flag from leaking into the next.
    ResetPlayerTroopJoinFlags();
  }
  void TearDown() override {
    RegisterBattleActorServices(nullptr);
    ResetPlayerTroopJoinFlags();
    // The route search that Open creates is a global, so it is destroyed before the base fixture
    // takes the battle down.
    CRouteSearch::Destroy();
    TroopSetupTest::TearDown();
  }

  void Open() {
    // The templates are filled before the battle is opened. The spawn test relies on them when it
    // expects two members in its troop.
    for (uint32_t n : {5u, 6u, 7u, 8u, 9u, 10u, 11u}) m_aTemplates[n] = TemplateRow(2);
    OpenBattle({});
    ASSERT_TRUE(CRouteSearch::Create());
    // Node control waits for a finished open-links pass, so the search is built completely here
    // and tests need no stepping.
    g_pRouteSearch->BuildAll();
    // Setting the storage also empties the scheduler, which is why the registration tests can
    // compare the count exactly.
    Scheduler().SetStorage(Scheduler().GetBuiltInEntries(), CBattleTaskScheduler::kBuiltInCount);
    GetUnitTypeData(kRuleTaskLevyType)->m_nWord[S_UNIT_TYPE::kWordKind] = 9;
    // The scenario has no troops, which leaves every side refusing spawns.
    for (S_BATTLE_SIDE& side : State().m_Side) side.m_byFlags = 0;
    CPlayerInfo& info = GetPlayerInfo();
    info.m_dwPlayerCount = 1;
    info.m_Player[0].m_nSide = 0;
    info.m_Player[0].m_nOfficer = static_cast<int32_t>(kRuleTaskPlayerActor);
    SetSecond(0);
  }

  static CBattleTaskScheduler& Scheduler() { return CBattleTaskScheduler::GetInstance(); }
  static CCoarseCellGrid& Grid() { return State().m_CoarseGrid; }
  static S_AREA_NODE& Node(uint32_t n) { return State().m_AreaNode[n]; }
  // The array runs column by column: square (1, 0) is element 24. The cell number in spawn records
  // is a different numbering, in which the same square is 1, so the two must not be exchanged.
  static CCoarseCellGrid::S_OUTPOST& Outpost(uint32_t x, uint32_t z) { return Grid().m_Outpost[x * 24 + z]; }
  // The rules read time from the frame counter at 60 frames a second; second 30 is frame 1800.
  static void SetSecond(uint32_t dwSecond) { GetGameModeState().m_dwFrame = dwSecond * 60; }
  void PlacePlayer(uint32_t p, float fX, float fZ) {
    GetPlayerInfo().m_Player[p].m_nOfficer = static_cast<int32_t>(kRuleTaskPlayerActor + p);
    m_Actors.m_Pos[kRuleTaskPlayerActor + p] = {fX, fZ};
  }

  // Troop t of the side at (x, z), in play, on the side's troop list.
  static S_TROOP& ListedTroop(uint32_t t, uint32_t dwSide, float fX, float fZ) {
    S_TROOP& troop = Troop(t);
    // The record is initialised before its fields are set, because the initialisation would
    // overwrite them.
    InitTroopRecord(&troop, t);
    troop.m_dwSide = dwSide;
    troop.m_vPos[0] = fX;
    troop.m_vPos[2] = fZ;
    troop.m_vPos[3] = 1.0f;
    // Rules that search a side walk this list, so a troop that is not appended stays invisible to
    // them even with a valid record.
    State().m_Side[dwSide].m_TroopList.Append(static_cast<uint8_t>(t));
    return troop;
  }
  // A member unit of the troop: capacity c, alive a, slot masks as given.
  static S_UNIT& AddUnit(uint32_t t, uint32_t u, uint32_t c, uint32_t a, uint32_t dwFirst, uint32_t dwSecond) {
    S_UNIT& unit = State().m_Unit[u];
    InitUnitRecord(&unit, u);
    unit.m_dwTroop = t;
    unit.m_byFlags = 0;
    UnitCapacity(unit) = c;
    UnitSoldiersAlive(unit) = a;
    unit.m_dwFirstMask = dwFirst;
    unit.m_dwSecondMask = dwSecond;
    // The strength and fighter checks reach units through the member list, so the unit needs this
    // entry as well as its own troop number.
    Troop(t).m_Members.Append(static_cast<uint16_t>(u));
    return unit;
  }

  CRuleTaskActors m_Actors;
};

// ---- registration --------------------------------------------------------------------------

TEST_F(RuleTasksTest, RegistersTheTasksOnTheirPhases) {
  Open();
  for (uint32_t dwPlayers : {1u, 2u}) {
    SCOPED_TRACE(dwPlayers);
    Scheduler().SetStorage(Scheduler().GetBuiltInEntries(), CBattleTaskScheduler::kBuiltInCount);
    GetPlayerInfo().m_dwPlayerCount = dwPlayers;
    RegisterBattleRuleTasks(&Grid(), nullptr);
    // One player gives 44 tasks and two give 45, since only the outpost picker is registered once
    // for each player.
    ASSERT_EQ(Scheduler().GetCount(), 3 + dwPlayers + 16 + 24);
    const S_BATTLE_TASK* pTask = Scheduler().GetEntries();
    const struct {
      uint32_t m_dwPhase, m_dwPeriod;
      PFN_BATTLE_TASK m_pfn;
      uint32_t m_dwArgument;
    } kHead[] = {{0, 14, PickAreaSpawnTask, 0}, {1, 60, SpawnPendingTroopTask, 0}, {2, 60, UpkeepSpawnedTroopsTask, 0}};
    // Each task's first countdown equals its index in the table, here and in the loops below, so
    // the first runs fall on different frames instead of piling up on one.
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(pTask[i].m_dwCountdown, kHead[i].m_dwPhase);
      EXPECT_EQ(pTask[i].m_dwPeriod, kHead[i].m_dwPeriod);
      EXPECT_EQ(pTask[i].m_pfnCallback, kHead[i].m_pfn);
    }
    for (uint32_t p = 0; p < dwPlayers; ++p) {
      EXPECT_EQ(pTask[3 + p].m_dwCountdown, 3 + p);
      EXPECT_EQ(pTask[3 + p].m_pfnCallback, PickOutpostSpawnTask);
      EXPECT_EQ(pTask[3 + p].m_dwArgument, p);
    }
    const uint32_t dwNodes = 3 + dwPlayers;
    // One player: node tasks on phases 4 to 19, column tasks on 20 to 43.
    for (uint32_t j = 0; j < 16; ++j) {
      EXPECT_EQ(pTask[dwNodes + j].m_dwCountdown, 3 + dwPlayers + j);
      // 600 frames are 10 seconds between two runs for the same node; the columns below take 1800
      // frames, or 30 seconds.
      EXPECT_EQ(pTask[dwNodes + j].m_dwPeriod, 600u);
      EXPECT_EQ(pTask[dwNodes + j].m_pfnCallback, UpdateNodeControlTask);
      EXPECT_EQ(pTask[dwNodes + j].m_dwArgument, j);
    }
    for (uint32_t j = 0; j < 24; ++j) {
      EXPECT_EQ(pTask[dwNodes + 16 + j].m_dwCountdown, 19 + dwPlayers + j);
      EXPECT_EQ(pTask[dwNodes + 16 + j].m_dwPeriod, 1800u);
      EXPECT_EQ(pTask[dwNodes + 16 + j].m_pfnCallback, GrowOutpostColumnTask);
      EXPECT_EQ(pTask[dwNodes + 16 + j].m_dwArgument, j);
    }
  }
}

TEST_F(RuleTasksTest, ChallengeBattlesRegisterNothingAndResumedSavesKeepTheirGrid) {
  Open();
  // A nonzero count tells the two cases apart: a challenge leaves it at 4, while a resumed battle
  // clears it and keeps the rest of the grid.
  Grid().m_dwLinkChangeCount = 4;
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  RegisterBattleRuleTasks(&Grid(), nullptr);
  EXPECT_EQ(Scheduler().GetCount(), 0u);
  EXPECT_EQ(Grid().m_dwLinkChangeCount, 4u);
  GetGameModeState().ClearFlagBits(kGameModeFlagChallenge);

  // An interim save brings its node control and outposts: the tasks come, the state stays.
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  Node(1).m_byOwner = 2;
  Node(1).m_byHold = 33;
  Node(1).m_byBase = 7;
  // The values are cell x, cell z, area node, side, control, stationed troop and ready. Troop 80
  // means that nobody is stationed.
  Outpost(1, 0) = {5, 2, 1, 2, 40, 80, 0};
  // A record holds the troop, the second it was spawned and its outpost cell. Here that is troop
  // 44, second 9, cell 1.
  Grid().m_SpawnedTroop[2] = {44, 9, 1};
  Grid().m_PendingSpawn.m_dwKind = 0;
  // Placing outposts draws random numbers, so an unchanged seed proves that the saved outposts
  // were not placed anew.
  const uint32_t dwSeed = GetRandomSeed();
  RegisterBattleRuleTasks(&Grid(), nullptr);
  EXPECT_EQ(Grid().m_SpawnedTroop[2].m_dwTroop, 44u);
  EXPECT_EQ(Grid().m_PendingSpawn.m_dwKind, 0u);
  EXPECT_EQ(Scheduler().GetCount(), 44u);
  EXPECT_EQ(Node(1).m_byOwner, 2);
  EXPECT_EQ(Node(1).m_byHold, 33);
  EXPECT_EQ(Node(1).m_byBase, 7);
  EXPECT_EQ(Outpost(1, 0).m_byCellX, 5);
  EXPECT_EQ(Outpost(1, 0).m_byControl, 40);
  EXPECT_EQ(GetRandomSeed(), dwSeed) << "no outpost draws";
  EXPECT_EQ(Grid().m_dwLinkChangeCount, 0u);
}

// A restart registers again: what the battle before left in the grid goes.
TEST_F(RuleTasksTest, ANewRegistrationStartsWithoutSpawns) {
  Open();
  Node(1).m_byOwner = 1;
  Grid().m_SpawnedTroop[2] = {44, 9, 1};
  // The values after the position are area node, radius, kind, delay and cell: an outpost spawn,
  // kind 2, at cell 1 with one run still to wait.
  Grid().m_PendingSpawn = {{1.0f, 0.0f, 1.0f, 1.0f}, 1, 500.0f, 2, 1, 1};
  Grid().m_dwLinkChangeCount = 2;
  RegisterBattleRuleTasks(&Grid(), nullptr);
  // Empty entries use one past the last valid index: kTroopCount for the troop, 576 for a cell of
  // the 24 by 24 grid, kAreaNodeCount for the node. Kind 3 means that nothing is pending.
  EXPECT_EQ(Grid().m_SpawnedTroop[2].m_dwTroop, kTroopCount);
  EXPECT_EQ(Grid().m_SpawnedTroop[2].m_dwCell, 576u);
  EXPECT_EQ(Grid().m_PendingSpawn.m_dwKind, 3u);
  EXPECT_EQ(Grid().m_PendingSpawn.m_dwAreaNode, kAreaNodeCount);
  EXPECT_EQ(Grid().m_dwLinkChangeCount, 0u);
  EXPECT_EQ(Node(1).m_byOwner, kSideCount) << "node control set again: no base reaches node 1";
  EXPECT_EQ(Node(1).m_byHold, 0);
}

// Registration goes in phase order, so five entries hold the three single tasks, the one player's
// picker and the task of node 0. Running out of room is no error.
TEST_F(RuleTasksTest, AFullSchedulerKeepsTheFirstTasksAndDropsTheRest) {
  Open();
  std::array<S_BATTLE_TASK, 5> aEntries{};
  Scheduler().SetStorage(aEntries.data(), aEntries.size());
  RegisterBattleRuleTasks(&Grid(), nullptr);
  EXPECT_EQ(Scheduler().GetCount(), 5u);
  EXPECT_EQ(aEntries[3].m_pfnCallback, PickOutpostSpawnTask);
  EXPECT_EQ(aEntries[4].m_pfnCallback, UpdateNodeControlTask);
  EXPECT_EQ(aEntries[4].m_dwArgument, 0u);
  // The scheduler still points into the local array, so the built-in storage must be back before
  // the array goes out of scope.
  Scheduler().SetStorage(Scheduler().GetBuiltInEntries(), CBattleTaskScheduler::kBuiltInCount);
}

// ---- node control ----------------------------------------------------------------------------

TEST_F(RuleTasksTest, NodeControlFollowsTheNearestBaseOverOpenLinks) {
  Open();
  S_BASE& base = State().m_Base[0];
  base.m_dwSide = 1;
  base.m_dwKind = 0;
  base.m_dwPlaceNode = 0;
  // Only base 0 stays in the fight, so whatever a node takes over can come from that base alone.
  for (uint32_t b = 1; b < kBaseCount; ++b) State().m_Base[b].m_dwKind = 2;  // not in the battle
  Node(0).m_byBaseIndex = 0;
  Node(3).m_nStatus = 0;  // in use, no links: no base reaches it
  Grid().m_dwLinkChangeCount = 3;

  // Before the open-links pass is through, nothing changes, not even the counter.
  g_pRouteSearch->Invalidate(nullptr);
  // Three steps leave the open-links pass unfinished. Recomputing now would work with partial
  // distances, so the call must leave everything as it is and keep the change counter for a later
  // try.
  for (uint32_t dwStep = 0; dwStep < 3; ++dwStep) g_pRouteSearch->Step(nullptr);
  RecomputeNodeControl(&Grid(), true);
  EXPECT_EQ(Grid().m_dwLinkChangeCount, 3u);
  EXPECT_EQ(Node(1).m_byBase, kBaseCount);
  EXPECT_EQ(Node(1).m_byOwner, kSideCount);
  // A full build completes the pass at once, its cursor still at the first row.
  g_pRouteSearch->BuildAll();
  // The cursor stands at the first row after a full build as well, so its position alone cannot
  // tell whether the pass is complete.
  ASSERT_EQ(g_pRouteSearch->m_byNextOpenSource, 0);

  // With false only the nearest base and the node leading to it are renewed. That lets links
  // change in mid-battle without throwing away the control values built up so far.
  RecomputeNodeControl(&Grid(), false);
  EXPECT_EQ(Grid().m_dwLinkChangeCount, 0u);
  EXPECT_EQ(Node(0).m_byBase, 0);
  EXPECT_EQ(Node(0).m_byLinkedNode, kAreaNodeCount);
  EXPECT_EQ(Node(1).m_byBase, 0);
  EXPECT_EQ(Node(1).m_byLinkedNode, 0) << "over its open link to the base's node";
  EXPECT_EQ(Node(3).m_byBase, kBaseCount);
  EXPECT_EQ(Node(3).m_byLinkedNode, kAreaNodeCount);
  EXPECT_EQ(Node(1).m_byOwner, kSideCount) << "sides and values untouched";

  // With true, as at the start of a battle, a node reached by a base gets that base's side and
  // full control at once. Unreached nodes get no owner and 0.
  RecomputeNodeControl(&Grid(), true);
  EXPECT_EQ(Node(0).m_byOwner, 1);
  EXPECT_EQ(Node(0).m_byHold, 100);
  EXPECT_EQ(Node(1).m_byOwner, 1);
  EXPECT_EQ(Node(1).m_byHold, 100);
  EXPECT_EQ(Node(3).m_byOwner, kSideCount);
  EXPECT_EQ(Node(3).m_byHold, 0);
}

TEST_F(RuleTasksTest, NodeControlStepsTowardItsLinkNodesValue) {
  Open();
  S_BASE& base = State().m_Base[0];
  base.m_dwSide = 1;
  base.m_dwKind = 0;
  // Node 1 (task 1) takes base 0's control through node 0.
  auto prepare = [](uint32_t dwHold, uint32_t dwTarget) {
    // The target value sits on node 0, which node 1 follows through its linked node. Both carry
    // side 1, since a different owner would turn the target into 0.
    Node(0).m_byOwner = 1;
    Node(0).m_byHold = static_cast<uint8_t>(dwTarget);
    Node(1).m_byOwner = 1;
    Node(1).m_byBase = 0;
    Node(1).m_byLinkedNode = 0;
    Node(1).m_byHold = static_cast<uint8_t>(dwHold);
  };
  // A run adds 10, capped at 100, but only if that does not pass the target: 50 toward 60 gives
  // 60, 50 toward 59 stays at 50, and 95 toward 100 gives 100. A value above the target drops to
  // it at once, so 70 toward 59 becomes 59.
  const struct {
    uint32_t m_dwHold, m_dwTarget, m_dwFirst, m_dwSecond;
  } kCases[] = {{50, 60, 60, 60}, {50, 59, 50, 50}, {70, 59, 59, 59}, {95, 100, 100, 100}, {0, 0, 0, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.m_dwHold << " toward " << c.m_dwTarget);
    prepare(c.m_dwHold, c.m_dwTarget);
    UpdateNodeControlTask(1);
    EXPECT_EQ(Node(1).m_byHold, c.m_dwFirst);
    UpdateNodeControlTask(1);
    EXPECT_EQ(Node(1).m_byHold, c.m_dwSecond);
  }

  // Another owner on the link node gives target 0; no link node, target 100.
  prepare(40, 80);
  Node(0).m_byOwner = 0;
  UpdateNodeControlTask(1);
  EXPECT_EQ(Node(1).m_byHold, 0);
  prepare(40, 0);
  // Without a linked node the node is at the head of the chain, where the base itself stands, so
  // node 0's value of 0 is not used and 40 grows to 50.
  Node(1).m_byLinkedNode = kAreaNodeCount;
  UpdateNodeControlTask(1);
  EXPECT_EQ(Node(1).m_byHold, 50);
  // The base changed hands: the node starts over under the new side.
  prepare(80, 100);
  // The change of side takes the whole run: the owner is replaced and the value becomes 0, with no
  // growth added until the next run.
  base.m_dwSide = 0;
  UpdateNodeControlTask(1);
  EXPECT_EQ(Node(1).m_byOwner, 0);
  EXPECT_EQ(Node(1).m_byHold, 0);
  // A base out of the fight holds nothing.
  prepare(80, 100);
  base.m_dwSide = 1;
  base.m_dwKind = 1;
  UpdateNodeControlTask(1);
  EXPECT_EQ(Node(1).m_byHold, 0);
  // Task 0 leaves node 1 alone.
  base.m_dwKind = 0;
  prepare(50, 60);
  UpdateNodeControlTask(0);
  EXPECT_EQ(Node(1).m_byHold, 50);
}

// ---- outposts ----------------------------------------------------------------------------------

uint32_t AdvanceRuleTaskSeed(uint32_t dwSeed, uint32_t dwDraws) {
  // This repeats the generator's own recurrence, wrapping at 32 bits, so a test can tell from the
  // seed how many draws were made.
  for (uint32_t i = 0; i < dwDraws; ++i) dwSeed = dwSeed * 1103515245u + 12345u;
  return dwSeed;
}

TEST_F(RuleTasksTest, OutpostsStandOnlyOnPlainNodes) {
  Open();
  Node(0).m_byBaseIndex = 3;  // square (0, 0): a base's node
  Node(2).m_nStatus = 1;      // square (0, 1): not plain ground
  Node(1).m_byOwner = 1;      // square (1, 0): plain, held by side 1
  uint32_t dwPlaced = 0;
  for (uint32_t dwSeed = 1; dwSeed <= 30; ++dwSeed) {
    SetRandomSeed(dwSeed);
    PlaceOutposts(&Grid());
    // Two draws a square, a third only for square (1, 0), the one that qualifies.
    EXPECT_EQ(GetRandomSeed(), AdvanceRuleTaskSeed(dwSeed, 2 * 576 + 1));
    for (uint32_t x = 0; x < 24; ++x) {
      for (uint32_t z = 0; z < 24; ++z) {
        if (x == 1 && z == 0) continue;
        ASSERT_EQ(Outpost(x, z).m_byCellX, kAreaGridSize) << x << "," << z;
      }
    }
    const CCoarseCellGrid::S_OUTPOST& outpost = Outpost(1, 0);
    // A cell x equal to the grid size marks a square without an outpost; its side must then be
    // empty too.
    if (outpost.m_byCellX == kAreaGridSize) {
      EXPECT_EQ(outpost.m_bySide, kSideCount);
      continue;
    }
    ++dwPlaced;
    // A square is four area cells wide, so square (1, 0) spans x 4 to 7 and z 0 to 3. The outpost
    // stands on one of those cells and takes node 1's owner.
    EXPECT_GE(outpost.m_byCellX, 4);
    EXPECT_LE(outpost.m_byCellX, 7);
    EXPECT_LE(outpost.m_byCellZ, 3);
    EXPECT_EQ(outpost.m_byAreaNode, 1);
    EXPECT_EQ(outpost.m_bySide, 1);
    EXPECT_EQ(outpost.m_byControl, 100);
    EXPECT_EQ(outpost.m_byReady, 1);
    EXPECT_EQ(outpost.m_byTroop, kTroopCount);
  }
  // Two in three of 30 seeds is about 20. The loose bounds catch an outpost that is placed too
  // rarely or without fail, and the fixed seeds keep the result the same on each run.
  EXPECT_GT(dwPlaced, 10u) << "two chances in three";
  EXPECT_LT(dwPlaced, 30u);
}

TEST_F(RuleTasksTest, OutpostsGrowOnlyUpToTheirNodesValue) {
  Open();
  Node(1).m_byOwner = 1;
  Node(1).m_byHold = 90;
  CCoarseCellGrid::S_OUTPOST& outpost = Outpost(1, 0);
  // The outpost starts at control 0, under the same side as its node, with no troop stationed.
  // Only the node's value of 90 can hold it back.
  outpost = {5, 1, 1, 1, 0, 80, 0};
  for (int i = 0; i < 20; ++i) GrowOutpostColumnTask(1);
  EXPECT_EQ(outpost.m_byControl, 90);
  EXPECT_EQ(outpost.m_byReady, 0) << "never ready below a node value of 100";

  // A stationed troop keeps it from being ready; without one it is ready at 100.
  Node(1).m_byHold = 100;
  outpost.m_byTroop = 40;
  for (int i = 0; i < 20; ++i) GrowOutpostColumnTask(1);
  EXPECT_EQ(outpost.m_byControl, 100);
  EXPECT_EQ(outpost.m_byReady, 0);
  outpost.m_byTroop = 80;
  // Control is already 100, so this run changes nothing but the ready flag: it is set again once
  // the stationed troop is gone.
  GrowOutpostColumnTask(1);
  EXPECT_EQ(outpost.m_byReady, 1);
  GrowOutpostColumnTask(0);  // another column
  EXPECT_EQ(outpost.m_byControl, 100);

  // The node's owner changed: it drains by 5 and changes hands at 0.
  Node(1).m_byOwner = 0;
  outpost.m_byControl = 12;
  GrowOutpostColumnTask(1);
  EXPECT_EQ(outpost.m_byControl, 7);
  EXPECT_EQ(outpost.m_bySide, 1);
  // The two runs go from 7 to 2 and then to 0, not below. The side changes in the same run that
  // reaches 0, and the outpost then has to grow again for its new owner.
  GrowOutpostColumnTask(1);
  GrowOutpostColumnTask(1);
  EXPECT_EQ(outpost.m_byControl, 0);
  EXPECT_EQ(outpost.m_bySide, 0);
  EXPECT_EQ(outpost.m_byReady, 0);
}

// ---- pickers -----------------------------------------------------------------------------------

TEST_F(RuleTasksTest, AreaSpawnsComeBetween5000And15000FromThePlayer) {
  Open();
  PlacePlayer(0, 500.0f, 500.0f);
  // Every node a quiet one of 100 cells at one place, so any draw picks a candidate.
  static uint16_t s_awCells[100] = {};
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    Node(n).m_nStatus = 1;
    Node(n).m_byBaseIndex = kBaseCount;
    Node(n).m_byBaseSlot = kBaseSlotCount;
    // The nodes only borrow the static array and none of them owns it. Attaching gives the
    // capacity and the count is set separately.
    Node(n).m_Cells.Attach(s_awCells, 100);
    Node(n).m_Cells.m_dwCount = 100;
  }
  const struct {
    float m_fDistance;
    bool m_bTaken;
  } kCases[] = {{5000.0f, true}, {15000.0f, true}, {4999.9f, false}, {15000.5f, false}, {9000.0f, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.m_fDistance);
    // The picker does nothing while a spawn is pending, so each case needs the empty one from a
    // fresh grid.
    Grid().m_PendingSpawn = CCoarseCellGrid().m_PendingSpawn;
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
      Node(n).m_vPos[0] = 500.0f + c.m_fDistance;
      Node(n).m_vPos[2] = 500.0f;
    }
    PickAreaSpawnTask(0);
    const CCoarseCellGrid::S_PENDING_SPAWN& pending = Grid().m_PendingSpawn;
    if (!c.m_bTaken) {
      EXPECT_EQ(pending.m_dwKind, 3u);
      continue;
    }
    EXPECT_EQ(pending.m_dwKind, 0u);
    EXPECT_LT(pending.m_dwAreaNode, kAreaNodeCount);
    // The radius is the distance at picking time plus 100, so a spawn picked at 5000 allows the
    // player to be 5100 away when it is carried out.
    EXPECT_FLOAT_EQ(pending.m_fRadius, c.m_fDistance + 100.0f);
    EXPECT_EQ(pending.m_dwDelay, 1u);
    EXPECT_EQ(pending.m_dwCell, 576u);
    EXPECT_FLOAT_EQ(pending.m_vPos[0], 500.0f + c.m_fDistance);
  }

  // Walls and gates give kind 1; a pending spawn or halted AI stops the picker.
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) Node(n).m_nStatus = 4;
  // The last distance case left a spawn of kind 0 pending. The nodes would now give kind 1, so an
  // unchanged 0 shows that the picker did not run.
  PickAreaSpawnTask(0);
  EXPECT_EQ(Grid().m_PendingSpawn.m_dwKind, 0u) << "the pending spawn stays";
  Grid().m_PendingSpawn = CCoarseCellGrid().m_PendingSpawn;
  GetGameModeState().SetFlagBits(kGameModeFlagHaltAll);
  PickAreaSpawnTask(0);
  EXPECT_EQ(Grid().m_PendingSpawn.m_dwKind, 3u);
  GetGameModeState().ClearFlagBits(kGameModeFlagHaltAll);
  PickAreaSpawnTask(0);
  EXPECT_EQ(Grid().m_PendingSpawn.m_dwKind, 1u);
  // The cell lists are detached so that the nodes do not keep pointing at the test's array.
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) Node(n).m_Cells.Attach(nullptr, 0);
}

TEST_F(RuleTasksTest, OutpostSpawnsComeBetween4000And8000FromThePlayer) {
  Open();
  // Outposts at area cell (4, 0), centre (4500, 500), and (8, 0), centre (8500, 500).
  const struct {
    uint32_t m_dwSquare;
    float m_fPlayerX;
    bool m_bTaken;
  } kCases[] = {{1, 500.0f, true}, {1, 500.5f, false}, {2, 500.0f, true}, {2, 499.0f, false}};
  // Both limits are inclusive. For square 1, a player at 500 is exactly 4000 away and at 500.5
  // only 3999.5; for square 2, 500 gives 8000 and 499 gives 8001.
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.m_dwSquare << " " << c.m_fPlayerX);
    Grid() = CCoarseCellGrid();
    Outpost(c.m_dwSquare, 0) = {static_cast<uint8_t>(4 * c.m_dwSquare), 0, 1, 1, 100, 80, 1};
    PlacePlayer(0, c.m_fPlayerX, 500.0f);
    PickOutpostSpawnTask(0);
    const CCoarseCellGrid::S_PENDING_SPAWN& pending = Grid().m_PendingSpawn;
    if (!c.m_bTaken) {
      EXPECT_EQ(pending.m_dwKind, 3u);
      continue;
    }
    EXPECT_EQ(pending.m_dwKind, 2u);
    EXPECT_EQ(pending.m_dwCell, c.m_dwSquare);  // z 0: cell number x
    EXPECT_EQ(pending.m_dwAreaNode, 1u);
    EXPECT_FLOAT_EQ(pending.m_vPos[0], 4000.0f * c.m_dwSquare + 500.0f);
    EXPECT_FLOAT_EQ(pending.m_fRadius, 4000.0f * c.m_dwSquare + 100.0f);
  }

  // An outpost not ready is no candidate.
  Grid() = CCoarseCellGrid();
  Outpost(1, 0) = {4, 0, 1, 1, 100, 80, 0};
  // The player still stands at 499 from the last case, 4001 from this outpost and so within range.
  // Only the ready flag can rule it out.
  PickOutpostSpawnTask(0);
  EXPECT_EQ(Grid().m_PendingSpawn.m_dwKind, 3u);
}

TEST_F(RuleTasksTest, AnOwnersTroopAt4000HoldsTheOutpost) {
  Open();
  PlacePlayer(0, 500.0f, 500.0f);
  for (float fDistance : {4000.0f, 4000.5f}) {
    SCOPED_TRACE(fDistance);
    Grid() = CCoarseCellGrid();
    Outpost(1, 0) = {4, 0, 1, 1, 100, 80, 1};
    // The list is emptied because the same troop is appended again for the second distance.
    State().m_Side[1].m_TroopList.Clear();
    ListedTroop(5, 1, 4500.0f, 500.0f + fDistance);
    PickOutpostSpawnTask(0);
    if (fDistance <= 4000.0f) {
      EXPECT_EQ(Grid().m_PendingSpawn.m_dwKind, 3u);
      // The picker also writes to the outpost it rejects: an owner's troop within 4000 takes its
      // ready flag and all its control, so it must grow from 0 again.
      EXPECT_EQ(Outpost(1, 0).m_byReady, 0);
      EXPECT_EQ(Outpost(1, 0).m_byControl, 0);
    } else {
      EXPECT_EQ(Grid().m_PendingSpawn.m_dwKind, 2u);
      EXPECT_EQ(Outpost(1, 0).m_byReady, 1);
    }
  }
}

// ---- the spawn ----------------------------------------------------------------------------------

TEST_F(RuleTasksTest, ASpawnActsAtTheSecondRunAndAFailedOneIsDropped) {
  Open();
  PlacePlayer(0, 500.0f, 500.0f);
  CCoarseCellGrid::S_PENDING_SPAWN& pending = Grid().m_PendingSpawn;
  // The player is about 5099 from the spawn place, inside the radius of 6000. The delay of 1 makes
  // the first run only count down and the second one act.
  pending = {{5500.0f, 0.0f, 1500.0f, 1.0f}, 1, 6000.0f, 0, 1, 576};
  SetSecond(30);
  SpawnPendingTroopTask(0);
  EXPECT_EQ(pending.m_dwDelay, 0u);
  EXPECT_EQ(Grid().m_SpawnedTroop[0].m_dwTroop, kTroopCount);
  SpawnPendingTroopTask(0);
  EXPECT_EQ(pending.m_dwKind, 3u);
  EXPECT_EQ(pending.m_dwAreaNode, kAreaNodeCount);
  const uint32_t t = Grid().m_SpawnedTroop[0].m_dwTroop;
  ASSERT_LT(t, kTroopCount);
  EXPECT_EQ(Grid().m_SpawnedTroop[0].m_dwSecond, 30u);
  EXPECT_EQ(Grid().m_SpawnedTroop[0].m_dwCell, 576u);
  EXPECT_EQ(Troop(t).m_dwSide, 1u) << "quiet-node spawns fight for side 1";
  EXPECT_EQ(Troop(t).m_Members.m_dwCount, 2u);
  EXPECT_NEAR(Troop(t).m_vPos[0], 5500.0f, 1.0f);

  // The player moved beyond the radius: lost at its run, not tried again.
  pending = {{5500.0f, 0.0f, 1500.0f, 1.0f}, 1, 4000.0f, 0, 0, 576};
  // The same 5099 now exceeds the radius of 4000. Slot 1 is checked because slot 0 still holds the
  // first troop.
  SpawnPendingTroopTask(0);
  EXPECT_EQ(pending.m_dwKind, 3u);
  EXPECT_EQ(Grid().m_SpawnedTroop[1].m_dwTroop, kTroopCount);
  // A side that refuses spawns loses its spawn too.
  State().m_Side[1].m_byFlags |= 1;
  // The radius is back to 6000, so bit 0 of the side's flags is the only reason left for the
  // refusal.
  pending = {{5500.0f, 0.0f, 1500.0f, 1.0f}, 1, 6000.0f, 0, 0, 576};
  SpawnPendingTroopTask(0);
  EXPECT_EQ(pending.m_dwKind, 3u);
  EXPECT_EQ(Grid().m_SpawnedTroop[1].m_dwTroop, kTroopCount);
}

TEST_F(RuleTasksTest, AnOutpostSpawnStationsItsTroop) {
  Open();
  PlacePlayer(0, 500.0f, 500.0f);
  Outpost(1, 0) = {4, 0, 1, 1, 100, 80, 1};
  // Cell 1 leads back to square (1, 0), which lets the spawn task put the new troop on its outpost
  // and clear the ready flag. Otherwise the same outpost could be picked again.
  Grid().m_PendingSpawn = {{4500.0f, 0.0f, 500.0f, 1.0f}, 1, 4100.0f, 2, 0, 1};
  SpawnPendingTroopTask(0);
  const uint32_t t = Grid().m_SpawnedTroop[0].m_dwTroop;
  ASSERT_LT(t, kTroopCount);
  EXPECT_EQ(Grid().m_SpawnedTroop[0].m_dwCell, 1u);
  EXPECT_EQ(Troop(t).m_dwSide, 1u);
  EXPECT_EQ(Outpost(1, 0).m_byTroop, t);
  EXPECT_EQ(Outpost(1, 0).m_byReady, 0);

  // An outpost without an owner sends nobody.
  Outpost(2, 0) = {8, 0, 1, 3, 0, 80, 1};
  // Side 3 is kSideCount, meaning no owner. The distance of 8000 is within 8100, so the missing
  // side alone drops the spawn.
  Grid().m_PendingSpawn = {{8500.0f, 0.0f, 500.0f, 1.0f}, 1, 8100.0f, 2, 0, 2};
  SpawnPendingTroopTask(0);
  EXPECT_EQ(Grid().m_SpawnedTroop[1].m_dwTroop, kTroopCount);
  EXPECT_EQ(Grid().m_PendingSpawn.m_dwKind, 3u);

  // A spawn naming no outpost cell or no node (as a damaged save may hold) indexes
  // nothing and is dropped.
  for (const auto& bad : {std::pair<uint32_t, uint32_t>{1, 576}, std::pair<uint32_t, uint32_t>{128, 1}}) {
    // Each pair holds the area node first and the cell second. Both values are one past the end,
    // so they must be tested before the node or outpost is looked up.
    Grid().m_PendingSpawn = {{8500.0f, 0.0f, 500.0f, 1.0f}, bad.first, 8100.0f, 2, 0, bad.second};
    SpawnPendingTroopTask(0);
    EXPECT_EQ(Grid().m_SpawnedTroop[1].m_dwTroop, kTroopCount);
    EXPECT_EQ(Grid().m_PendingSpawn.m_dwKind, 3u);
  }
  // Nor does an outpost whose node names none.
  Outpost(3, 0) = {12, 0, 200, 1, 50, 80, 0};
  // Node 200 lies outside the node table. Growing skips the outpost, which keeps its control of 50
  // instead of following memory past the table.
  GrowOutpostColumnTask(3);
  EXPECT_EQ(Outpost(3, 0).m_byControl, 50);
}

TEST_F(RuleTasksTest, AFreeSpotLiesInsideTheNode) {
  Open();
  float vSpot[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  ASSERT_TRUE(FindFreeSpotInAreaNode(vSpot, 1));
  // Node 1 covers area cells x 4-7, z 0-3; without a near ground every centre is clear,
  // so the spot is the first navigation cell of the area cell drawn.
  EXPECT_GE(vSpot[0], 4000.0f);
  EXPECT_LT(vSpot[0], 8000.0f);
  EXPECT_LT(vSpot[2], 4000.0f);
  // The centre of the first navigation cell lies 125 into its area cell of 1000, so area cell (5,
  // 2) would give the spot (5125, 2125).
  EXPECT_EQ(static_cast<int>(vSpot[0]) % 1000, 125);
  EXPECT_EQ(static_cast<int>(vSpot[2]) % 1000, 125);
  EXPECT_EQ(vSpot[3], 1.0f);
  EXPECT_FALSE(FindFreeSpotInAreaNode(vSpot, 5)) << "a node without cells";
  EXPECT_FALSE(FindFreeSpotInAreaNode(vSpot, kAreaNodeCount));
}

// ---- spawned-troop upkeep ----------------------------------------------------------------------

TEST_F(RuleTasksTest, ASpawnedTroopIsReleasedOnlyAfter10SecondsWithNoFighterOnTheField) {
  Open();
  ListedTroop(40, 1, 4500.0f, 500.0f);
  AddUnit(40, 200, 5, 5, 1, 0);
  AddUnit(40, 201, 5, 5, 1, 0);
  const CCoarseCellGrid::S_SPAWNED_TROOP record = {40, 100, 1};
  const struct {
    uint32_t m_dwSecond;
    uint32_t m_dwSecondMask;
    bool m_bReleasable;
  } kCases[] = {{110, 0, false}, {111, 0, true}, {111, 1, false}, {500, 4, false}};
  // The age must exceed 10 seconds: 110 - 100 is not enough, 111 - 100 is. Only unit 201 changes
  // its second mask, so a single member on the field holds the whole troop, however old the record
  // is.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.m_dwSecond);
    SetSecond(c.m_dwSecond);
    State().m_Unit[201].m_dwSecondMask = c.m_dwSecondMask;
    EXPECT_EQ(IsSpawnedTroopReleasable(record), c.m_bReleasable);
  }
  State().m_Unit[201].m_dwSecondMask = 0;
  Troop(40).m_wFlags |= 1u << 2;
  EXPECT_FALSE(IsSpawnedTroopReleasable(record)) << "finished";
  // A record without a troop is refused before its number is used, since kTroopCount is no valid
  // index into the troops.
  EXPECT_FALSE(IsSpawnedTroopReleasable({kTroopCount, 0, 1}));
}

TEST_F(RuleTasksTest, AReleasedTroopHandsItsStrengthToItsOutpost) {
  Open();
  for (uint32_t dwAlive : {20u, 19u}) {
    SCOPED_TRACE(dwAlive);
    // Troop 40 is used in both rounds, so its members are cleared before the three units are
    // appended again.
    Troop(40).m_Members.Clear();
    ListedTroop(40, 1, 4500.0f, 500.0f);
    AddUnit(40, 200, 20, 20, 1, 0);
    AddUnit(40, 201, 20, 20, 1, 0);
    AddUnit(40, 202, 20, dwAlive, 1, 0);
    Outpost(1, 0) = {4, 0, 1, 1, 0, 40, 0};
    Grid().m_SpawnedTroop[3] = {40, 100, 1};
    SetSecond(200);
    // With one soldier short the share is 116 x 100 / 117, about 99.1, which is cut to 99. The
    // outpost therefore is not ready, although a single soldier is missing.
    ReleaseDueSpawnedTroops(&Grid());
    EXPECT_EQ(Grid().m_SpawnedTroop[3].m_dwTroop, kTroopCount);
    EXPECT_EQ(Grid().m_SpawnedTroop[3].m_dwCell, 576u);
    EXPECT_EQ(Outpost(1, 0).m_byTroop, kTroopCount);
    // (20 + 19) x 3 = 117 whole; one soldier short is 116 / 117.
    EXPECT_EQ(Outpost(1, 0).m_byControl, dwAlive == 20 ? 100 : 99);
    EXPECT_EQ(Outpost(1, 0).m_byReady, dwAlive == 20 ? 1 : 0);
  }
}

TEST_F(RuleTasksTest, FriendlySpawnedLeviesWithdrawAfter180Seconds) {
  Open();
  S_TROOP& friendly = ListedTroop(41, 0, 4500.0f, 500.0f);
  friendly.m_dwUnitType = kRuleTaskLevyType;
  S_TROOP& hostile = ListedTroop(42, 1, 4500.0f, 500.0f);
  hostile.m_dwUnitType = kRuleTaskLevyType;
  S_TROOP& regular = ListedTroop(43, 0, 4500.0f, 500.0f);
  regular.m_dwUnitType = 340;
  // All three records have the same age, so the troops differ only in side and unit kind. Just the
  // first is both a levy and on a side that player 0 does not fight.
  Grid().m_SpawnedTroop[0] = {41, 20, 576};
  Grid().m_SpawnedTroop[1] = {42, 20, 576};
  Grid().m_SpawnedTroop[2] = {43, 20, 576};
  // The limit is inclusive: at 199 the troops are 179 seconds old and stay, at 200 they are 180
  // and the friendly levy gets bit 3.
  SetSecond(199);
  MarkOldSpawnedTroopsWithdrawing(&Grid());
  EXPECT_EQ(friendly.m_wFlags & (1u << 3), 0);
  SetSecond(200);
  MarkOldSpawnedTroopsWithdrawing(&Grid());
  EXPECT_NE(friendly.m_wFlags & (1u << 3), 0);
  EXPECT_EQ(hostile.m_wFlags & (1u << 3), 0) << "a side player 0 fights";
  EXPECT_EQ(regular.m_wFlags & (1u << 3), 0) << "no levy kind";
}

TEST_F(RuleTasksTest, HostileLeviesNearARegularTroopMarkTheirOfficers) {
  Open();
  S_TROOP& levy = ListedTroop(45, 1, 20000.0f, 20000.0f);
  levy.m_dwUnitType = kRuleTaskLevyType;
  S_UNIT& unit = AddUnit(45, 210, 5, 5, 1, 1);
  S_OFFICER_ENTRY& officer = State().m_OfficerEntry[100];
  S_OFFICER_ENTRY& defeated = State().m_OfficerEntry[101];
  defeated.m_byFlags = S_OFFICER_ENTRY::kFlagDefeated;
  // The unit links one officer still in the battle and one already defeated. The defeated one must
  // stay unmarked when the rule finally applies.
  AppendUnitLink(&unit, &officer);
  AppendUnitLink(&unit, &defeated);
  Grid().m_SpawnedTroop[5] = {45, 0, 576};
  S_TROOP& regular = ListedTroop(46, 0, 20000.0f, 21500.0f);
  regular.m_dwUnitType = 340;

  // A player's troop is no regular.
  regular.m_wFlags2 = S_TROOP::kFlags2PlayerTroop;
  // The other troop is 1500 away and in range, so the player-troop flag alone keeps the levy from
  // being marked.
  DisbandSpawnedTroopsNearRegulars(&Grid());
  EXPECT_EQ(officer.m_byFlags & S_OFFICER_ENTRY::kFlagMarked, 0);
  regular.m_wFlags2 = 0;
  // This is 2000.5 from the levy. The flag has been cleared, so now only the distance prevents the
  // marking.
  regular.m_vPos[2] = 22000.5f;  // beyond 2,000
  DisbandSpawnedTroopsNearRegulars(&Grid());
  EXPECT_EQ(officer.m_byFlags & S_OFFICER_ENTRY::kFlagMarked, 0);
  regular.m_vPos[2] = 21500.0f;
  DisbandSpawnedTroopsNearRegulars(&Grid());
  EXPECT_NE(officer.m_byFlags & S_OFFICER_ENTRY::kFlagMarked, 0);
  EXPECT_EQ(defeated.m_byFlags & S_OFFICER_ENTRY::kFlagMarked, 0);
}

TEST_F(RuleTasksTest, HostileLeviesJoinAPlayerWhoseTroopJoinByteIsSet) {
  Open();
  S_TROOP& player = ListedTroop(3, 0, 10000.0f, 10000.0f);
  GetPlayerInfo().m_Player[0].m_nTroop = 3;
  S_TROOP& levy = ListedTroop(44, 1, 10400.0f, 10000.0f);
  levy.m_dwUnitType = kRuleTaskLevyType;
  Grid().m_SpawnedTroop[0] = {44, 20, 576};
  SetSecond(300);
  // A seed whose next draw passes the one-in-ten test.
  const uint32_t dwSeed = test_support::SeedDrawing(0);

  // The draw would succeed, and the levy is only 400 away, so the missing join byte is the one
  // thing that stops it. The unchanged seed shows that the byte is tested before a number is
  // drawn.
  SetRandomSeed(dwSeed);
  RecruitSpawnedTroopsNearPlayers(&Grid(), &GetBattleWorld()->m_Messages);
  EXPECT_EQ(levy.m_dwSide, 1u) << "without the byte nobody joins";
  EXPECT_EQ(GetRandomSeed(), dwSeed);

  SetPlayerTroopJoinFlag(0, 1);
  SetRandomSeed(dwSeed);
  RecruitSpawnedTroopsNearPlayers(&Grid(), &GetBattleWorld()->m_Messages);
  EXPECT_EQ(levy.m_dwSide, 0u);
  // The record's second is renewed on joining. Left at 20, the levy would be 280 seconds old,
  // friendly by now, and due at once under the 180-second withdrawal rule.
  EXPECT_EQ(Grid().m_SpawnedTroop[0].m_dwSecond, 300u);
  bool bPosted = false;
  for (const S_BATTLE_MESSAGE& message : GetBattleWorld()->m_Messages.m_General) {
    if (message.m_dwAddressee != 44) continue;
    bPosted = true;
    EXPECT_EQ(message.m_dwTacticalOrder, 7u);
    EXPECT_EQ(message.m_dwTargetTroop, 3u);
    EXPECT_EQ(message.m_dwLifetime, 7200u);
  }
  // The checks inside the loop would pass unseen if no message were addressed to troop 44, so this
  // makes sure that one was found.
  EXPECT_TRUE(bPosted);
  (void)player;
}

}  // namespace

// The unit AI's timers and think: the think schedule and when the target search runs,
// the 5 % draw of a lone unit, long idle and the ambush with the troop's reaction, the
// target score, the mode choice, the action request, a player's unit, and the guards
// against stale targets and out-of-range nodes and cells.
#include "ai/unit/unit_ai_think.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/core/game_random.h"
#include "ai/battle_spots.h"
#include "ai/unit/unit_think_context.h"
#include "ai/world/ai_world_parts.h"
#include "tests/ai/ai_units_fixture.h"
#include "tests/support/random_draws.h"

namespace {

using ai_test::AiUnitsTest;

// Job 3 walks with an attack range of 500; job 2 is immobile.
constexpr uint32_t kThinkJobWalker = 3;
constexpr uint32_t kThinkJobImmobile = 2;

// One recorded call of the reaction hook, with its arguments as they came, so that a test can
// check which troop reacted, to which other troop and how strongly.
struct S_REACTION_CALL {
  S_TROOP_AI* m_pRecord;
  uint32_t m_dwPlayerTroop;
  bool m_bStrong;
};
// Global because the hook is a plain function pointer and cannot carry the fixture. SetUp empties
// it, so the counts a test expects start from zero.
std::vector<S_REACTION_CALL> g_ThinkTestReactions;

void RecordReaction(S_TROOP_AI* pRecord, uint32_t dwPlayerTroop, bool bStrong) {
  g_ThinkTestReactions.push_back({pRecord, dwPlayerTroop, bStrong});
}

// Fixture for two mutually hostile sides, 0 and 1, with one think context that the helpers and
// tests point at the unit under test. Code that takes m_Context works on m_pRecord, so a test
// calling such a function directly has to set that pointer first; Search and TargetStep do it
// themselves.
class UnitThinkTest : public AiUnitsTest {
 protected:
  void SetUp() override {
    AiUnitsTest::SetUp();
    // The two job records differ in fields 3 and 6 alone: the walker sets field 6 and leaves 3 at
    // zero, the immobile job the reverse. Fields 0 and 7 are the same in both.
    JobFileRecord walker{}, immobile{};
    walker[0] = immobile[0] = 1;
    walker[6] = 5, walker[7] = 10;
    immobile[3] = 1, immobile[7] = 10;
    WriteJobs({{kThinkJobWalker, walker}, {kThinkJobImmobile, immobile}});
    SetHostile(0, 1);
    SetHostile(1, 0);
    for (uint8_t n : {1, 2, 3}) m_pState->m_AreaNode[n].m_nStatus = 0;
    // Node 1 reaches itself at no cost. A test that needs a way to another node, or needs one to
    // be barred, sets that route itself.
    SetRouteCost(1, 1, 0);
    // The think world points into the fixture's own arrays, so what a test later changes through
    // World() is what the think code reads. m_Goals is a member of m_World, which lets a test take
    // away its nav map without touching the fixture's.
    m_World.m_pTroopAi = World().m_TroopAi;
    m_World.m_pUnitAi = World().m_UnitAi;
    m_World.m_pSpots = &World().m_Spots;
    m_World.m_pbyPlayerMarks = World().m_abyPlayerMarked;
    m_World.m_Goals = MakeUnitGoalWorld(World());
    m_Context.m_pWorld = &m_World;
    // The hooks outlive a single test, so the previous set is kept here and put back in TearDown.
    // The new set starts from a default object, with the reaction hook as its one explicit entry.
    m_SavedHooks = GetUnitThinkHooks();
    S_UNIT_THINK_HOOKS hooks;
    hooks.m_pfnOnPlayerEngagesTroop = &RecordReaction;
    SetUnitThinkHooks(hooks);
    g_ThinkTestReactions.clear();
  }
  void TearDown() override {
    SetUnitThinkHooks(m_SavedHooks);
    // The player test binds parts whose pointers lead into this fixture's world. They are unbound
    // before the base class tears down, so that no later lookup goes through them.
    BindAiWorldParts(nullptr);
    AiUnitsTest::TearDown();
  }

  // A unit of the troop that walks, its S_UNIT in the node too.
  S_UNIT_AI& Walker(uint32_t dwUnit, uint32_t dwTroop, uint8_t byNode, float fX, float fZ) {
    // The AI record and the S_UNIT each hold a node of their own, and a tick that finds them
    // different treats it as a crossing. Both start at byNode, so a unit has crossed nothing until
    // a test changes one of them.
    S_UNIT_AI& record = PlaceUnit(dwUnit, dwTroop, byNode, fX, fZ);
    m_pState->m_Unit[dwUnit].m_dwJob = kThinkJobWalker;
    m_pState->m_Unit[dwUnit].m_dwAreaNode = byNode;
    return record;
  }
  // Troop t joins side s's first troop list, where the full search looks.
  void ListTroop(uint32_t dwSide, uint32_t dwTroop) {
    m_pState->m_Side[dwSide].m_TroopList.Append(static_cast<uint8_t>(dwTroop));
  }
  // Runs the search alone and returns what it found. Think-now is raised before every call because
  // the search clears it, so without this a second call in the same test would start from a
  // different state.
  S_UNIT_AI* Search(S_UNIT_AI& record) {
    m_Context.m_pRecord = &record;
    record.m_dwFlags |= kUnitAiThinkNow;
    return FindUnitTarget(m_Context);
  }
  // Runs the whole target step, which also stores the target and keeps the idle count and the long
  // idle and ambush flags. Tests that look at those use this helper, not Search.
  void TargetStep(S_UNIT_AI& record) {
    m_Context.m_pRecord = &record;
    record.m_dwFlags |= kUnitAiThinkNow;
    UpdateUnitTarget(m_Context);
  }
  // A seed whose next draw mod 100 lies right below (or, with bBelow false, at) the limit.
  static uint32_t SeedWithDraw(uint32_t dwLimit, bool bBelow) {
    // With a limit of 95 this gives a seed that draws 94 or, with bBelow false, 95: the two values
    // on either side of the threshold.
    return test_support::SeedDrawing(bBelow ? dwLimit - 1 : dwLimit);
  }

  S_UNIT_THINK_WORLD m_World;
  S_UNIT_THINK_CONTEXT m_Context;
  S_UNIT_THINK_HOOKS m_SavedHooks;
};

// ---- schedule ---------------------------------------------------------------------------

TEST_F(UnitThinkTest, UnitThirtySevenThinksEveryThirtySixFramesAndSearchesOnlyAfterItsThinkNowFrame) {
  PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(37, 0, 1, 10000.0f, 10000.0f);
  // 37 mod 36 is 1, so the very first call brings the countdown to zero and the unit thinks on
  // frame 0. It is then reloaded with 36, which gives thinks on frames 36 and 72.
  unit.m_dwThinkCountdown = 37 % 36;
  PlaceTroop(1, 1, 1, 10500.0f, 10000.0f);
  S_UNIT_AI& enemy = Walker(20, 1, 1, 10500.0f, 10000.0f);
  ListTroop(1, 1);
  // With the enemy side marked near the node the full search takes no random draw, so the frame on
  // which the target is found depends on the schedule alone.
  World().m_NavMap.GetHash().MarkSideNear(1, 1);

  std::vector<uint32_t> thinks;
  for (uint32_t dwFrame = 0; dwFrame <= 100; ++dwFrame) {
    m_World.m_dwFrame = dwFrame;
    ThinkUnitAi(m_Context, &unit);
    EXPECT_EQ(m_Context.m_pRecord, &unit);
    // A think reloads the countdown with 36 and every call without one leaves it lower, so the
    // value 36 right after a call shows that this call was a think.
    if (unit.m_dwThinkCountdown == 36) thinks.push_back(dwFrame);
    // Think-now comes on frames 37 and 97 (37 mod 60); the first waits for the think at 72.
    const bool bWaiting = (dwFrame >= 37 && dwFrame < 72) || dwFrame >= 97;
    EXPECT_EQ((unit.m_dwFlags & kUnitAiThinkNow) != 0, bWaiting) << "frame " << dwFrame;
    if (dwFrame < 72) {
      EXPECT_EQ(unit.m_pTarget, nullptr) << "frame " << dwFrame;
    }
  }
  EXPECT_EQ(thinks, (std::vector<uint32_t>{0, 36, 72}));
  // The think at frame 36 finds nothing because think-now is first raised at 37. The think at 72
  // is the first one with the flag set, and it both takes the enemy and clears the flag.
  EXPECT_EQ(unit.m_pTarget, &enemy);
  EXPECT_NE(unit.m_dwFlags & kUnitAiHasTarget, 0u);
}

// Starting from 5, the calls on frames 0 to 4 count down to zero, so the first think falls on
// frame 4 and the next ones 36 frames apart, on 40 and 76.
TEST_F(UnitThinkTest, AUnitWhoseFirstThinkIsLaterCountsDownFromItsIndex) {
  PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(5, 0, 1, 10000.0f, 10000.0f);
  unit.m_dwThinkCountdown = 5;
  std::vector<uint32_t> thinks;
  for (uint32_t dwFrame = 0; dwFrame < 80; ++dwFrame) {
    m_World.m_dwFrame = dwFrame;
    ThinkUnitAi(m_Context, &unit);
    if (unit.m_dwThinkCountdown == 36) thinks.push_back(dwFrame);
  }
  EXPECT_EQ(thinks, (std::vector<uint32_t>{4, 40, 76}));
}

TEST_F(UnitThinkTest, WithoutAnEnemySideInItsNodeTheFullSearchRunsOnAFivePercentDraw) {
  PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  PlaceTroop(1, 1, 1, 10500.0f, 10000.0f);
  S_UNIT_AI& enemy = Walker(20, 1, 1, 10500.0f, 10000.0f);
  ListTroop(1, 1);

  // A draw of 94 ends the search empty-handed and 95 lets it run, so the draws 95 to 99 pass: five
  // in a hundred. The enemy stands in the same place both times, which leaves the draw as the one
  // difference.
  SetRandomSeed(SeedWithDraw(95, true));
  EXPECT_EQ(Search(unit), nullptr);
  EXPECT_EQ(unit.m_dwFlags & kUnitAiThinkNow, 0u) << "the search clears think-now";
  SetRandomSeed(SeedWithDraw(95, false));
  EXPECT_EQ(Search(unit), &enemy);

  // With the enemy side marked near the node no draw is taken.
  World().m_NavMap.GetHash().MarkSideNear(1, 1);
  // An unchanged seed afterwards proves that no number was drawn, which a found target alone would
  // not show.
  SetRandomSeed(777);
  EXPECT_EQ(Search(unit), &enemy);
  EXPECT_EQ(GetRandomSeed(), 777u);
}

TEST_F(UnitThinkTest, TroopSearchesComeFirstAndAHuntingTroopLooksNowhereElse) {
  S_TROOP_AI& troop = PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  PlaceTroop(1, 1, 1, 0.0f, 0.0f);
  S_UNIT_AI& near = Walker(20, 1, 1, 10200.0f, 10000.0f);
  PlaceTroop(2, 1, 1, 0.0f, 0.0f);
  S_UNIT_AI& chased = Walker(30, 2, 1, 12000.0f, 10000.0f);
  ListTroop(1, 1);
  ListTroop(1, 2);
  World().m_NavMap.GetHash().MarkSideNear(1, 1);

  // The chased unit is 2000 away and the other one 200, so a choice by distance alone would take
  // the near one. In move state 6 the search of the pursued troop 2 comes first and wins all the
  // same.
  troop.m_dwMoveState = 6;
  troop.m_dwMoveTroop = 2;
  EXPECT_EQ(Search(unit), &chased) << "the chased troop before the nearer enemy";
  troop.m_dwMoveState = 7;
  // Without its active flag the chased unit can no longer be found. The near enemy still could be,
  // so the null result shows that state 7 does not go on to the full search.
  chased.m_dwFlags &= ~kUnitAiActive;
  EXPECT_EQ(Search(unit), nullptr) << "state 7 answers its troop's search even when empty";
  troop.m_dwMoveState = 0;
  EXPECT_EQ(Search(unit), &near);
}

// ---- idle and ambush ------------------------------------------------------------------

TEST_F(UnitThinkTest, AfterTenEmptySearchesATargetThatCameOverAOneWayLinkIsAnAmbush) {
  S_TROOP_AI& troop = PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  PlaceTroop(1, 1, 1, 10500.0f, 10000.0f);
  S_UNIT_AI& enemy = Walker(20, 1, 1, 10500.0f, 10000.0f);
  enemy.m_dwFlags &= ~kUnitAiActive;  // not there yet

  // The first ten empty searches raise the idle count from 1 to 10 and leave long idle unset; the
  // eleventh, after the loop, sets it. An enemy seen by then would not count as ambushed.
  for (int i = 1; i <= 10; ++i) {
    TargetStep(unit);
    EXPECT_EQ(unit.m_byIdleCount, i);
    EXPECT_EQ(unit.m_dwFlags & kUnitAiLongIdle, 0u);
  }
  TargetStep(unit);
  EXPECT_NE(unit.m_dwFlags & kUnitAiLongIdle, 0u);

  // The enemy arrives in the node over a one-way link; the unit's troop meets its troop.
  enemy.m_dwFlags |= kUnitAiActive | kUnitAiOneWayEntry;
  // No troop is put on a side's list in this test, so the contact is what leads the search to the
  // enemy's troop.
  troop.m_pContact = &World().m_TroopAi[1];
  TargetStep(unit);
  // One step both uses and ends the long idle state: the flag makes this target an ambush, then
  // the flag and the idle count are cleared because the unit has a target again.
  EXPECT_EQ(unit.m_pTarget, &enemy);
  EXPECT_NE(unit.m_dwFlags & kUnitAiAmbush, 0u);
  EXPECT_EQ(unit.m_dwFlags & (kUnitAiAmbushMarked | kUnitAiLongIdle), 0u);
  EXPECT_EQ(unit.m_byIdleCount, 0);

  // Unit 10 leads troop 0 and its target leads troop 1: the troop reacts.
  SyncUnitAiRecord(m_Context, &unit);
  ASSERT_EQ(g_ThinkTestReactions.size(), 1u);
  EXPECT_EQ(g_ThinkTestReactions[0].m_pRecord, &troop);
  EXPECT_EQ(g_ThinkTestReactions[0].m_dwPlayerTroop, 1u);
  EXPECT_FALSE(g_ThinkTestReactions[0].m_bStrong);
  // A troop still busy with a player does not react again.
  troop.m_byEngagedSeconds = 60;
  SyncUnitAiRecord(m_Context, &unit);
  EXPECT_EQ(g_ThinkTestReactions.size(), 1u);

  // The next think-now clears the ambush.
  TargetStep(unit);
  EXPECT_EQ(unit.m_dwFlags & kUnitAiAmbush, 0u);
}

TEST_F(UnitThinkTest, AnAmbushNeedsTheSameNodeNoSidePlanAndLongIdle) {
  struct Case {
    const char* name;
    bool bLongIdle;
    uint8_t byTargetNode;
    uint8_t bySidePlan;
    bool bAmbush;
  };
  // The first row meets every condition for an ambush and each later row breaks exactly one. Side
  // plan 3 stands for no plan, 0 for a real one. The target is found in all four rows, so just the
  // ambush flag tells them apart.
  const Case cases[] = {
      {"ambush", true, 1, 3, true},
      {"not idle long", false, 1, 3, false},
      {"other node", true, 2, 3, false},
      {"side plan", true, 1, 0, false},
  };
  S_TROOP_AI& troop = PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  PlaceTroop(1, 1, 1, 10500.0f, 10000.0f);
  S_UNIT_AI& enemy = Walker(20, 1, 1, 10500.0f, 10000.0f);
  enemy.m_dwFlags |= kUnitAiOneWayEntry;
  troop.m_pContact = &World().m_TroopAi[1];
  // Node 2 opens onto node 1, so the enemy there stays within reach.
  m_pState->m_AreaNode[1].m_Link[0] = {2, 2, 2};
  SetRouteCost(1, 2, 100);
  for (const Case& c : cases) {
    // The flags are written as a whole, which removes an ambush or a cleared long idle left by the
    // row before.
    unit.m_dwFlags = kUnitAiActive | (c.bLongIdle ? kUnitAiLongIdle : 0u);
    unit.m_bySidePlan = c.bySidePlan;
    enemy.m_byNode = c.byTargetNode;
    TargetStep(unit);
    EXPECT_EQ(unit.m_pTarget, &enemy) << c.name;
    EXPECT_EQ((unit.m_dwFlags & kUnitAiAmbush) != 0, c.bAmbush) << c.name;
  }
}

TEST_F(UnitThinkTest, AMarkedPlayerAmbushMakesAnOfficerTroopReactStrongly) {
  S_TROOP_AI& troop = PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  // Placed before unit 10, so it becomes the first member and unit 10 is a plain follower. The
  // reaction expected below therefore cannot come from the rule for leaders.
  Walker(9, 0, 1, 10000.0f, 10000.0f);  // the leader
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  PlaceTroop(1, 1, 1, 10500.0f, 10000.0f);
  S_UNIT_AI& player = Walker(20, 1, 1, 10500.0f, 10000.0f);
  SetUpPlayer(0, 1, 5, 20);
  World().m_abyPlayerMarked[0] = 1;
  player.m_dwFlags |= kUnitAiOneWayEntry;
  troop.m_pContact = &World().m_TroopAi[1];
  // Set directly in place of running the eleven empty target steps that would lead to it.
  unit.m_dwFlags |= kUnitAiLongIdle;

  TargetStep(unit);
  EXPECT_EQ(unit.m_pTarget, &player);
  EXPECT_NE(unit.m_dwFlags & kUnitAiAmbushMarked, 0u);
  EXPECT_EQ(unit.m_dwFlags & kUnitAiAmbush, 0u);
  // Not the leader, but troop 0 is an officer troop and the player is marked.
  SyncUnitAiRecord(m_Context, &unit);
  ASSERT_EQ(g_ThinkTestReactions.size(), 1u);
  EXPECT_TRUE(g_ThinkTestReactions[0].m_bStrong);
}

// A target pointer can outlive the unit it points to, since losing the active flag does not reset
// the pointers of those watching it. Both entry points, the sync and the think, have to drop such
// a pointer before they use it.
TEST_F(UnitThinkTest, AStaleTargetIsDroppedBeforeAnythingReadsThroughIt) {
  PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  PlaceTroop(1, 1, 1, 10500.0f, 10000.0f);
  S_UNIT_AI& enemy = Walker(20, 1, 1, 10500.0f, 10000.0f);
  unit.m_pTarget = &enemy;
  unit.m_dwFlags |= kUnitAiHasTarget | kUnitAiAmbush;
  enemy.m_dwFlags &= ~kUnitAiActive;
  // The sync of an ambushing leader would otherwise read the target.
  SyncUnitAiRecord(m_Context, &unit);
  EXPECT_EQ(unit.m_pTarget, nullptr);
  EXPECT_EQ(unit.m_dwFlags & kUnitAiHasTarget, 0u);
  EXPECT_TRUE(g_ThinkTestReactions.empty());
  // A think between thinks drops it too.
  unit.m_pTarget = &enemy;
  unit.m_dwFlags |= kUnitAiHasTarget;
  // With 10 left on the countdown this call runs no think and no search, so it is the check at the
  // start that drops the target.
  unit.m_dwThinkCountdown = 10;
  ThinkUnitAi(m_Context, &unit);
  EXPECT_EQ(unit.m_pTarget, nullptr);
  EXPECT_EQ(unit.m_dwFlags & kUnitAiHasTarget, 0u);
}

// ---- score ------------------------------------------------------------------------------

TEST_F(UnitThinkTest, EqualScoresKeepTheFirstMemberAndPenaltiesAddThreeThousand) {
  S_TROOP_AI& troop = PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  // The step point lies on the unit's own place, so the two enemies, 1000 away on either side
  // along z, are equally far from both points. Each scores 2000, and the lowest score wins.
  troop.m_vStepPoint[0] = 10000.0f, troop.m_vStepPoint[2] = 10000.0f;
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& other = Walker(11, 0, 1, 10000.0f, 10000.0f);
  PlaceTroop(1, 1, 1, 0.0f, 0.0f);
  S_UNIT_AI& a = Walker(20, 1, 1, 10000.0f, 11000.0f);
  S_UNIT_AI& b = Walker(21, 1, 1, 10000.0f, 9000.0f);
  m_Context.m_pRecord = &unit;

  EXPECT_FLOAT_EQ(ScoreUnitTarget(&unit, &a), 2000.0f);
  EXPECT_EQ(FindTargetInTroop(m_Context, 1), &a) << "equal scores: the first member";
  // Swapping the two entries changes nothing but the order of the walk, so the other enemy winning
  // shows that a tie goes to the member met first.
  m_pState->m_Troop[1].m_Members.m_pElement[0] = 21;
  m_pState->m_Troop[1].m_Members.m_pElement[1] = 20;
  EXPECT_EQ(FindTargetInTroop(m_Context, 1), &b);

  struct Case {
    const char* name;
    bool bWallPost;
    S_UNIT_AI* pTheirTarget;
    float fScore;
  };
  const Case cases[] = {
      {"plain", false, nullptr, 2000.0f},
      {"wall post", true, nullptr, 5000.0f},
      {"watching another unit", false, &other, 5000.0f},
      {"watching this unit", false, &unit, 2000.0f},
      {"both", true, &other, 8000.0f},
  };
  // Unit b now comes first and wins at its plain 2000. One penalty makes it 5000 and both make it
  // 8000, and then a, still at 2000, is taken. A unit that already watches the searcher pays no
  // penalty.
  for (const Case& c : cases) {
    b.m_dwFlags = kUnitAiActive | (c.bWallPost ? kUnitAiWallPost : 0u);
    b.m_pTarget = c.pTheirTarget;
    EXPECT_FLOAT_EQ(ScoreUnitTarget(&unit, &b), c.fScore) << c.name;
    EXPECT_EQ(FindTargetInTroop(m_Context, 1), c.fScore > 2000.0f ? &a : &b) << c.name;
  }
}

TEST_F(UnitThinkTest, TheTroopSearchReadsNoMemberPastTheCountOrAnUnplacedTroop) {
  PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  PlaceTroop(1, 1, 1, 0.0f, 0.0f);
  Walker(20, 1, 1, 10000.0f, 11000.0f);
  m_Context.m_pRecord = &unit;
  // Just the count is changed: unit 20 is still in the first element, so a walk that ignored the
  // count would find it.
  m_pState->m_Troop[1].m_Members.m_dwCount = 0;
  EXPECT_EQ(FindTargetInTroop(m_Context, 1), nullptr);
  m_pState->m_Troop[1].m_Members.m_dwCount = 1;
  m_pState->m_Troop[1].m_Members.m_pElement[0] = 300;
  EXPECT_EQ(FindTargetInTroop(m_Context, 1), nullptr) << "a member of 300 ends the walk";
  m_pState->m_Troop[1].m_dwSide = 3;
  EXPECT_EQ(FindTargetInTroop(m_Context, 1), nullptr);
  EXPECT_EQ(FindTargetInTroop(m_Context, 80), nullptr);
}

// The post's position is the same in all rows of the table; what varies is the node stored with
// it. The node of the formation place is taken if it is the troop's own or an open neighbour that
// is no wall; otherwise the troop's node is used.
TEST_F(UnitThinkTest, AFollowersPostIsItsFormationPlaceOnlyInANodeItsTroopOpensOnto) {
  m_World.m_Goals.m_pNavMap = nullptr;  // posts as asked, no path point
  S_TROOP_AI& troop = PlaceTroop(0, 0, 1, 20500.0f, 20500.0f);
  troop.m_vStepPoint[0] = 30000.0f;
  troop.m_byStepNode = 3;
  S_UNIT_AI& leader = Walker(9, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  m_Context.m_pRecord = &leader;
  UpdateUnitPost(m_Context);
  EXPECT_EQ(leader.m_byPostNode, 3) << "the leader's post is the troop's goal";
  EXPECT_FLOAT_EQ(leader.m_vPost[0], 30000.0f);

  struct Case {
    const char* name;
    uint8_t byPlaceNode;  // main node of the formation place's cell
    bool bLinked;         // node 1 opens onto it (flag and kind 2)
    int32_t nStatus;
    uint8_t byTroopNode;
    uint8_t byPost;
  };
  const Case cases[] = {
      {"own node", 1, false, 0, 1, 1},
      {"open neighbour", 2, true, 0, 1, 2},
      {"closed neighbour", 2, false, 0, 1, 1},
      {"wall neighbour", 2, true, 3, 1, 1},
      {"troop off the nodes", 1, false, 0, 128, 128},
  };
  m_Context.m_pRecord = &unit;
  for (const Case& c : cases) {
    // Cells are 1000 wide, so the place at 20500 falls into cell 20 on both axes. Changing this
    // cell's main node moves the formation place to another node without moving the troop.
    SetCell(20, 20, 128, c.byPlaceNode, 0);
    m_pState->m_AreaNode[1].m_Link[0] = c.bLinked ? S_AREA_LINK{2, 2, 2} : S_AREA_LINK{2, 1, 1};
    m_pState->m_AreaNode[2].m_nStatus = c.nStatus;
    troop.m_byNode = c.byTroopNode;
    UpdateUnitPost(m_Context);
    EXPECT_EQ(unit.m_byPostNode, c.byPost) << c.name;
    EXPECT_FLOAT_EQ(unit.m_vPost[0], 20500.0f) << c.name;
  }
}

// The slot follows from the unit's position in the member list, so unit 40 must be placed before
// unit 41 to make the latter member 1. Troop 60 takes its posts from base 0.
TEST_F(UnitThinkTest, AGarrisonPostIsItsBaseSlotElseSlotZeroElseTheBaseNode) {
  m_World.m_Goals.m_pNavMap = nullptr;
  PlaceTroop(60, 0, 1, 10000.0f, 10000.0f);
  Walker(40, 60, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(41, 60, 1, 10000.0f, 10000.0f);  // member 1: slot 1
  S_BASE& base = m_pState->m_Base[0];
  base.m_dwPlaceNode = 7;
  m_pState->m_AreaNode[7].m_vPos[0] = 7500.0f;
  base.m_Point[0].m_vPos[0] = 5500.0f, base.m_Point[0].m_vPos[2] = 5500.0f;
  base.m_Point[1].m_vPos[0] = 6500.0f, base.m_Point[1].m_vPos[2] = 5500.0f;
  m_Context.m_pRecord = &unit;
  struct Case {
    const char* name;
    uint8_t bySlot1Node, bySlot0Node;
    uint8_t byPost;
    float fPostX;
  };
  const Case cases[] = {
      {"its slot", 4, 6, 4, 6500.0f},
      {"slot outside the nodes", 0, 6, 6, 5500.0f},
      {"slot off the map", 128, 6, 6, 5500.0f},
      {"no slot in a node", 0, 0, 7, 7500.0f},
  };
  for (const Case& c : cases) {
    // Slot 1 at 6500, 5500 lies in cell 6, 5 and slot 0 at 5500, 5500 in cell 5, 5. A slot counts
    // if its cell has a usable node, which 0 and 128 are not; when both slots fail, the post is
    // the position of the base's place node 7.
    SetCell(6, 5, 128, c.bySlot1Node, 0);
    SetCell(5, 5, 128, c.bySlot0Node, 0);
    UpdateUnitPost(m_Context);
    EXPECT_EQ(unit.m_byPostNode, c.byPost) << c.name;
    EXPECT_FLOAT_EQ(unit.m_vPost[0], c.fPostX) << c.name;
  }
}

TEST_F(UnitThinkTest, SituationFlagsFollowTheTroopsNodeStateAndHold) {
  S_TROOP_AI& troop = PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  SetRouteCost(1, 3, 0xffff);  // node 3 lies out of reach
  m_Context.m_pRecord = &unit;
  struct Case {
    const char* name;
    uint8_t byTroopNode;
    uint32_t dwMoveState;
    uint32_t dwTactical;
    uint8_t byPostNode;
    uint32_t dwJob;
    uint32_t dwFlags;
  };
  const Case cases[] = {
      {"with the troop", 1, 0, 0, 1, kThinkJobWalker, 0},
      {"troop out of reach", 3, 0, 0, 1, kThinkJobWalker, kUnitAiFarFromTroop},
      {"marching without a route", 1, 4, 0, 1, kThinkJobWalker, kUnitAiBlockedAhead},
      {"holding, post near", 1, 0, 5, 1, kThinkJobWalker, 0},
      {"holding, post far", 1, 0, 5, 3, kThinkJobWalker, kUnitAiGuarding},
      {"waiting by a spot, post far", 1, 3, 0, 3, kThinkJobWalker, kUnitAiGuarding},
      {"an officer's job never guards", 1, 0, 5, 3, kThinkJobImmobile, 0},
  };
  constexpr uint32_t kSituation = kUnitAiFarFromTroop | kUnitAiBlockedAhead | kUnitAiGuarding;
  for (const Case& c : cases) {
    troop.m_byNode = c.byTroopNode;
    // Node 3 is out of reach in every row, but this matters for the blocked flag just in the row
    // with move state 4, where the troop is marching.
    troop.m_byMoveNode = 3;
    troop.m_dwMoveState = c.dwMoveState;
    troop.m_dwTacticalOrder = c.dwTactical;
    unit.m_byPostNode = c.byPostNode;
    m_pState->m_Unit[10].m_dwJob = c.dwJob;
    // Each situation flag starts as the opposite of what the row expects, so the update must both
    // set and clear. In the row with the troop out of reach, the unit begins blocked and guarding
    // and must end with the far flag alone.
    unit.m_dwFlags = kUnitAiActive | (kSituation & ~c.dwFlags);
    UpdateUnitSituationFlags(m_Context);
    EXPECT_EQ(unit.m_dwFlags & kSituation, c.dwFlags) << c.name;
  }
}

// ---- mode choice ------------------------------------------------------------------------

TEST_F(UnitThinkTest, ModeChoiceKeepsStickyModesAndOrdersTroopGoalRejoinAndPlan) {
  S_TROOP_AI& troop = PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  Walker(9, 0, 1, 10000.0f, 10000.0f);  // the leader
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  m_Context.m_pRecord = &unit;
  struct Case {
    const char* name;
    uint32_t dwMode;
    uint32_t dwTactical;
    float fPostDistance;
    uint8_t bySidePlan;
    bool bSideStarted;
    uint32_t dwChosen;
  };
  // The value 17 is expected wherever no new mode is chosen. Rejoining needs a distance above
  // 8000, so 8001 gives mode 3 and 8000 does not. At 9000 with side plan 0 the plan move wins over
  // rejoining, and once the side AI has started neither happens.
  const Case cases[] = {
      {"spot is sticky", 4, 9, 9000.0f, 0, false, 17},
      {"gate is sticky", 7, 9, 9000.0f, 0, false, 17},
      {"troop goal", 0, 9, 0.0f, 3, false, 2},
      {"troop goal kept", 2, 0, 9000.0f, 3, false, 17},
      {"rejoin beyond 8000", 0, 0, 8001.0f, 3, false, 3},
      {"no rejoin at 8000", 0, 0, 8000.0f, 3, false, 17},
      {"rejoin kept", 3, 0, 0.0f, 0, false, 17},
      {"plan move", 0, 0, 9000.0f, 0, false, 9},
      {"plan move kept", 9, 0, 9000.0f, 0, false, 17},
      {"side AI started", 0, 0, 9000.0f, 0, true, 17},
  };
  for (const Case& c : cases) {
    unit.m_dwMode = c.dwMode;
    troop.m_dwTacticalOrder = c.dwTactical;
    unit.m_byPostNode = 1;
    unit.m_vPost[0] = 10000.0f + c.fPostDistance, unit.m_vPost[2] = 10000.0f;
    unit.m_bySidePlan = c.bySidePlan;
    World().m_SideAi[0].m_byFlags = c.bSideStarted ? kSideAiStarted : 0;
    // Seeding anew for each row keeps its draws independent of how many numbers the rows before it
    // used.
    SetRandomSeed(99);
    EXPECT_EQ(ChooseUnitBehaviourMode(m_Context), c.dwChosen) << c.name;
  }
}

TEST_F(UnitThinkTest, RejoinIsRefusedForLeadersThatMoveAndMarksAnUnreachablePost) {
  PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& leader = Walker(9, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  // Both posts lie 10000 away in a reachable node, beyond the 8000 limit, so distance and route
  // allow a rejoin and the refusals below come from other rules.
  for (S_UNIT_AI* p : {&leader, &unit}) {
    p->m_byPostNode = 1;
    p->m_vPost[0] = 20000.0f, p->m_vPost[2] = 10000.0f;
  }
  m_Context.m_pRecord = &leader;
  EXPECT_FALSE(ShouldRejoinTroop(m_Context)) << "a leader that does not hold ground";
  World().m_TroopAi[0].m_dwTacticalOrder = 5;
  EXPECT_TRUE(ShouldRejoinTroop(m_Context)) << "a holding leader";

  m_Context.m_pRecord = &unit;
  EXPECT_TRUE(ShouldRejoinTroop(m_Context));
  // The distance is unchanged, but no route leads to node 3. The refusal also leaves a flag on the
  // unit, so the check has a side effect and is not a pure question.
  unit.m_byPostNode = 3;  // no route
  EXPECT_FALSE(ShouldRejoinTroop(m_Context));
  EXPECT_NE(unit.m_dwFlags & kUnitAiPostUnreachable, 0u);
  unit.m_byPostNode = 1;
  m_pState->m_Unit[10].m_dwJob = kThinkJobImmobile;
  EXPECT_FALSE(ShouldRejoinTroop(m_Context));
}

TEST_F(UnitThinkTest, ATroopTargetNodeOffTheRouteTablesSendsNoUnitToASpot) {
  S_TROOP_AI& troop = PlaceTroop(0, 0, 4, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 4, 10000.0f, 10000.0f);
  m_pState->m_AreaNode[4].m_nStatus = 3;
  SetCell(10, 10, 128, 4, 0);
  m_pState->m_Unit[10].m_dwFirstMask = m_pState->m_Unit[10].m_dwSecondMask = 0;
  const float vSpot[4] = {10500.0f, 0.0f, 10000.0f, 1.0f};
  // An assertion and not an expectation, because without a registered spot every later refusal
  // would pass for the wrong reason.
  ASSERT_GE(RegisterBattleSpotB(&World().m_Spots, vSpot, 0.0f, 0), 0);
  m_Context.m_pRecord = &unit;
  // A draw of 80 lets the unit go and 79 holds it back, so 80 of 100 draws refuse. The passing
  // seed is set again before each later check, which leaves the troop's node as the cause of the
  // refusal.
  const uint32_t dwPass = SeedWithDraw(80, false);

  troop.m_byMoveNode = 1;
  SetRandomSeed(dwPass);
  EXPECT_TRUE(ShouldGoToSpot(m_Context));
  SetRandomSeed(SeedWithDraw(80, true));
  EXPECT_FALSE(ShouldGoToSpot(m_Context)) << "the 80 % draw";
  for (uint8_t byNode : {uint8_t{128}, uint8_t{200}, uint8_t{255}}) {
    troop.m_byMoveNode = byNode;
    SetRandomSeed(dwPass);
    EXPECT_FALSE(ShouldGoToSpot(m_Context)) << int{byNode};
  }
}

// ---- after the behaviour ----------------------------------------------------------------

TEST_F(UnitThinkTest, TheActionRequestFollowsTheModeTheTargetRangeAndTheMoveGoal) {
  PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  PlaceTroop(1, 1, 1, 0.0f, 0.0f);
  S_UNIT_AI& enemy = Walker(20, 1, 1, 10500.0f, 10000.0f);
  m_Context.m_pRecord = &unit;
  struct Case {
    const char* name;
    uint32_t dwMode;
    float fTargetDistance;  // 0: no target
    bool bAtMoveGoal;
    uint8_t byRequest;
  };
  // The walker's attack range of 500 is inclusive: 500 asks for action 1 and 501 for none. The
  // gate row needs no target, modes 8 and 14 ask once the unit stands at its move goal, and idle
  // asks nothing even with a target in range and the goal reached.
  const Case cases[] = {
      {"fight in range", 5, 500.0f, false, 1},     {"fight out of range", 5, 501.0f, false, 0},
      {"fight without target", 5, 0.0f, false, 0}, {"stand B in range", 16, 400.0f, false, 1},
      {"gate", 7, 0.0f, false, 2},                 {"state 10 at goal", 8, 0.0f, true, 3},
      {"state 10 on the way", 8, 0.0f, false, 0},  {"far rally at goal", 14, 0.0f, true, 4},
      {"idle", 0, 500.0f, true, 0},
  };
  for (const Case& c : cases) {
    unit.m_dwMode = c.dwMode;
    unit.m_pTarget = c.fTargetDistance > 0.0f ? &enemy : nullptr;
    enemy.m_vPos[0] = 10000.0f + c.fTargetDistance;
    unit.m_byMoveGoalNode = 1;
    // The goal is either the unit's own place or 5000 away from it, in the same node both times,
    // so the distance decides.
    unit.m_vMoveGoal[0] = c.bAtMoveGoal ? 10000.0f : 15000.0f, unit.m_vMoveGoal[2] = 10000.0f;
    UpdateUnitActionRequest(m_Context);
    EXPECT_EQ(unit.m_byActionRequest, c.byRequest) << c.name;
  }
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  unit.m_dwMode = 7;
  UpdateUnitActionRequest(m_Context);
  EXPECT_EQ(unit.m_byActionRequest, 0) << "a challenge battle asks nothing";
}

// ---- a player's unit --------------------------------------------------------------------

TEST_F(UnitThinkTest, APlayersUnitWatchesItsOfficersLinkedOpponentAndRunsNoBehaviour) {
  PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  PlaceTroop(1, 1, 1, 0.0f, 0.0f);
  S_UNIT_AI& enemy = Walker(20, 1, 1, 10500.0f, 10000.0f);
  SetUpPlayer(0, 0, 5, 10);
  const S_AI_WORLD_PARTS parts{World().m_TroopAi, World().m_UnitAi, World().m_OfficerAi, World().m_Census,
                               &World().m_NavMap};
  BindAiWorldParts(&parts);
  S_OFFICER_AI& officer = World().m_OfficerAi[5];
  officer.m_dwFlags |= kOfficerAiLinked;
  officer.m_pLinked = &World().m_OfficerAi[7];
  World().m_OfficerAi[7].m_pUnitAi = &enemy;
  unit.m_dwMode = 1;
  // For a unit driven by the AI a countdown of zero would mean a think now and a reload to 36, as
  // the demo battle at the end shows. Staying at zero proves that the player's unit took the other
  // path.
  unit.m_dwThinkCountdown = 0;

  ThinkUnitAi(m_Context, &unit);
  EXPECT_EQ(unit.m_pTarget, &enemy);
  EXPECT_NE(unit.m_dwFlags & kUnitAiHasTarget, 0u);
  EXPECT_EQ(unit.m_dwMode, 1u);
  EXPECT_EQ(unit.m_dwThinkCountdown, 0u) << "no think ran";

  // The pointer to the linked officer stays set, so it is the flag that decides whether the link
  // counts.
  officer.m_dwFlags &= ~kOfficerAiLinked;
  ThinkUnitAi(m_Context, &unit);
  EXPECT_EQ(unit.m_pTarget, nullptr);

  // The sync hands the player's place to its troop.
  unit.m_vPos[0] = 12345.0f;
  SyncUnitAiRecord(m_Context, &unit);
  EXPECT_FLOAT_EQ(World().m_TroopAi[0].m_vPos[0], 12345.0f);

  // In a demo battle the AI drives the players' units too.
  GetGameModeState().SetFlagBits(kGameModeFlagDemo);
  ThinkUnitAi(m_Context, &unit);
  EXPECT_EQ(unit.m_dwThinkCountdown, 36u);
}

// ---- timers and situation ---------------------------------------------------------------

TEST_F(UnitThinkTest, EnteringOverAOneWayLinkFlagsTheUnitForFiveSeconds) {
  PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  // 1 -> 2 passes (flag 2), 2 -> 1 is closed (flag 0).
  m_pState->m_AreaNode[1].m_Link[0] = {2, 2, 2};
  m_pState->m_AreaNode[2].m_Link[0] = {1, 0, 0};
  m_pState->m_Unit[10].m_dwAreaNode = 2;
  unit.m_dwBehaviourTimer = 2;
  // The tick finds the record in node 1 and the S_UNIT in node 2, and as node 2 has no open link
  // back it marks a one-way entry. The same tick takes over the new node and lowers the behaviour
  // timer from 2 to 1.
  TickUnitAiRecord(&unit, 1);
  EXPECT_NE(unit.m_dwFlags & kUnitAiOneWayEntry, 0u);
  EXPECT_EQ(unit.m_byCrossingTimer, 5);
  EXPECT_EQ(unit.m_byNode, 2);
  EXPECT_EQ(unit.m_dwBehaviourTimer, 1u);
  uint32_t dwCleared = 0;
  // The crossing timer drops on frames divisible by 60: from 5 to 4 at 60, then at 120, 180 and
  // 240, and to zero at 300, where the flag goes. The bound of 400 ends the loop if it never
  // clears.
  for (uint32_t dwFrame = 2; dwFrame <= 400 && dwCleared == 0; ++dwFrame) {
    TickUnitAiRecord(&unit, dwFrame);
    if ((unit.m_dwFlags & kUnitAiOneWayEntry) == 0) dwCleared = dwFrame;
  }
  EXPECT_EQ(dwCleared, 300u) << "five whole seconds on the 60-frame marks";

  // A way back, or leaving a wall node, sets nothing.
  m_pState->m_AreaNode[2].m_Link[0] = {1, 2, 2};
  m_pState->m_Unit[10].m_dwAreaNode = 1;
  TickUnitAiRecord(&unit, 401);
  m_pState->m_Unit[10].m_dwAreaNode = 2;
  TickUnitAiRecord(&unit, 402);
  EXPECT_EQ(unit.m_dwFlags & kUnitAiOneWayEntry, 0u);

  // A troop index of 80 is out of range, and the tick answers by taking the record's active flag
  // away, so the searches no longer see the unit.
  m_pState->m_Unit[10].m_dwTroop = 80;
  TickUnitAiRecord(&unit, 403);
  EXPECT_EQ(unit.m_dwFlags & kUnitAiActive, 0u);
}

// The unit's cell 10, 10 belongs to no node, so the record goes to the middle of the neighbouring
// cell 11, 10, which has node 5: 11 * 1000 + 500 = 11500 and 10 * 1000 + 500 = 10500.
TEST_F(UnitThinkTest, AUnitOutsideEveryAreaIsMovedToTheNearestUsableCell) {
  PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 0, 10200.0f, 10300.0f);
  SetCell(10, 10, 128, 0, 0);
  SetCell(11, 10, 128, 5, 0);
  TickUnitAiRecord(&unit, 1);
  EXPECT_EQ(unit.m_byNode, 5);
  EXPECT_FLOAT_EQ(unit.m_vPos[0], 11500.0f);
  EXPECT_FLOAT_EQ(unit.m_vPos[2], 10500.0f);
  EXPECT_FLOAT_EQ(m_pState->m_Unit[10].m_vPos[0], 10200.0f) << "the unit itself is the strategy AI's to move";
}

TEST_F(UnitThinkTest, ACachedCellOffTheGridOrOutsideTheNodeIsDropped) {
  PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  SetCell(12, 10, 128, 1, 0);
  SetCell(13, 10, 128, 2, 0);
  struct Case {
    int32_t nX, nZ;
    bool bKept;
  };
  // The cell is kept if it lies on the grid and its main node is the unit's node 1. Cell 13, 10 is
  // on the grid but belongs to node 2. The rows with -1, 96 and 1000 need the range check before
  // the cell is read.
  const Case cases[] = {{12, 10, true}, {13, 10, false}, {10, 10, false}, {-1, 10, false}, {96, 10, false},
                        {12, 1000, false}};
  for (const Case& c : cases) {
    // Set again for each row because a dropped cell clears the flag.
    unit.m_dwFlags |= kUnitAiCachedCell;
    unit.m_nCachedCellX = c.nX, unit.m_nCachedCellZ = c.nZ;
    CheckUnitCachedCell(&unit);
    EXPECT_EQ((unit.m_dwFlags & kUnitAiCachedCell) != 0, c.bKept) << c.nX << ", " << c.nZ;
  }
}

TEST_F(UnitThinkTest, TheSidePlanComesFromTheTroopOrItsRoleWhileThePlanRuns) {
  PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
  S_UNIT_AI& unit = Walker(10, 0, 1, 10000.0f, 10000.0f);
  // Starts from the hooks in force, so the recording hook set in SetUp stays in place. The lambda
  // captures nothing, which is what lets it turn into a plain function pointer.
  S_UNIT_THINK_HOOKS hooks = GetUnitThinkHooks();
  hooks.m_pfnFindSidePlanOfTroopRole = [](uint32_t) -> uint32_t { return 2; };
  SetUnitThinkHooks(hooks);
  unit.m_byPlanRole = 4;
  World().m_TroopAi[0].m_bySidePlan = 1;
  UpdateUnitSidePlan(&unit);
  // The role would give plan 2, so the result 1 shows that the troop's own plan comes first. The
  // role is asked once the troop has plan 3, that is none.
  EXPECT_EQ(unit.m_bySidePlan, 1);
  World().m_TroopAi[0].m_bySidePlan = 3;
  UpdateUnitSidePlan(&unit);
  EXPECT_EQ(unit.m_bySidePlan, 2);
  // When the plan found through the role has finished, the unit goes back to 3 and loses its role
  // too, so the next update does not pick the same finished plan again.
  m_pState->m_SidePlan[2].m_nState = S_SIDE_PLAN::kStateFinished;
  UpdateUnitSidePlan(&unit);
  EXPECT_EQ(unit.m_bySidePlan, 3);
  EXPECT_EQ(unit.m_byPlanRole, kUnitNoPlanRole);
}

}  // namespace

// Side posts: joining with its refusals (defenders absent, warning flags, full posts,
// soldiers out of range), the kind order by member place, re-joining, the random
// start among assignments, finding a soldier's post, the post choices away from the
// players, the one-post operations on the siege object, and the plan predicates.
#include "ai/side/side_posts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/game_random.h"
#include "ai/officer/officer_ai_record.h"
#include "battle/troops/player_info.h"
#include "tests/ai/side/side_plan_fixture.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_stage_double.h"

namespace {

using side_test::SidePlanTest;

// The officer number for a soldier without an officer. It also replaces an officer number past the
// records on joining, and the duty check refuses it as an index.
constexpr uint32_t kOfficerNone = 150;

// Packs a post handle for plan 0: the kind in the second byte, the index in the low byte. Kind 3,
// slot 1 is 3 x 256 + 1 = 769. Other plans add their number from bit 16 up, so a test that changes
// m_byPlan must add that part itself.
int32_t Handle(uint32_t dwKind, uint32_t dwIndex) { return static_cast<int32_t>(dwKind * 256 + dwIndex); }

// Counts the manned places of a post. Unit number 300 marks a vacant place. Taking the array by
// reference keeps its length of four in the type, so a worker list of another size does not
// compile.
uint32_t WorkerCount(const S_SIDE_WORKER (&workers)[4]) {
  uint32_t n = 0;
  for (const S_SIDE_WORKER& worker : workers) n += worker.m_wUnit != 300 ? 1u : 0u;
  return n;
}

// Troop 2 of the attacking side with members: units 10, 11 and 12 at places 0, 1, 2;
// troop 3 of the defending side (a player's side once a test sets the player) with
// unit 20.
class SidePostsTest : public SidePlanTest {
 protected:
  void SetUp() override {
    SidePlanTest::SetUp();
    PlaceTroop(2, kAttacker, 1, 0.0f, 0.0f);
    // The units get member places 0, 1 and 2 of troop 2. The expected kinds in the member-place
    // test follow from these places, so another order here changes its results.
    for (uint32_t u = 10; u < 13; ++u) PlaceUnit(u, 2, 1, 0.0f, 0.0f);
    PlaceTroop(3, kDefender, 1, 0.0f, 0.0f);
    PlaceUnit(20, 3, 1, 0.0f, 0.0f);
  }
  void TearDown() override {
    // The player info is one global record, so a player set by one test would still be there for
    // the next if it were not reset.
    ResetPlayers();
    SidePlanTest::TearDown();
  }
  // Makes player 0 the one player of the battle and puts it on the given side. It needs no fixture
  // object because it writes to the global player info alone; TearDown undoes it.
  static void SetPlayerSide(uint32_t dwSide) {
    CPlayerInfo& info = GetPlayerInfo();
    info.m_dwPlayerCount = 1;
    info.m_Player[0].m_nSide = static_cast<int32_t>(dwSide);
    info.m_Player[0].m_nOfficer = 0;
  }
};

// Three different units take the three single joins, so none of them is a re-join. With kind-3
// slot 0 closed, the closed join has a slot to find and the open join has to pass it by, which is
// why unit 12 lands in slot 1.
TEST_F(SidePostsTest, DefendersAbsentRefusesOnlyTheSidePostJoin) {
  Side().m_byFlags |= kSideAiDefendersAbsent;
  Side().m_Kind3[0].m_byFlags |= kSidePostClosed;
  EXPECT_EQ(JoinSidePost(&Side(), 10, 0, kOfficerNone), kNoSidePost);
  EXPECT_NE(JoinKind5Assignment(&Side(), 10, 0, kOfficerNone), kNoSidePost);
  EXPECT_EQ(JoinClosedKind3Slot(&Side(), 11, 0, kOfficerNone), Handle(3, 0));
  EXPECT_EQ(JoinKind3Slot(&Side(), 12, 0, kOfficerNone), Handle(3, 1)) << "the single joins still take soldiers";
  // Clears the one bit and leaves the other side flags, such as the active one, as they were. The
  // complement is computed as an int, hence the cast back to a byte.
  Side().m_byFlags = static_cast<uint8_t>(Side().m_byFlags & ~kSideAiDefendersAbsent);
  EXPECT_NE(JoinSidePost(&Side(), 10, 0, kOfficerNone), kNoSidePost);
}

// The combined join tries the kinds in an order that depends on the unit's place in its troop, and
// passes on to the next kind when a post cannot take the soldier. The later steps shut kinds one
// after another to make that order visible.
TEST_F(SidePostsTest, JoinSidePostOrdersTheKindsByMemberPlace) {
  // Units 10, 11, 12 stand at places 0, 1, 2: kinds 3, 1 and 2 first.
  EXPECT_EQ(JoinSidePost(&Side(), 10, 0, kOfficerNone), Handle(3, 0));
  EXPECT_EQ(JoinSidePost(&Side(), 11, 0, kOfficerNone), Handle(1, 0));
  EXPECT_EQ(JoinSidePost(&Side(), 12, 0, kOfficerNone), Handle(2, 0));
  // With the first kind closed the next one takes the soldier: place 1 goes to kind 3.
  Side().m_Kind1.m_byFlags |= kSidePostClosed;
  // Member 1 is used because member 0 of unit 11 already stands at the kind-1 post. Unit 10's
  // soldier holds one place of kind-3 slot 0, and this one takes a second.
  EXPECT_EQ(JoinSidePost(&Side(), 11, 1, kOfficerNone), Handle(3, 0));
  // A post on its cooldown takes nobody.
  for (S_SIDE_AI_SLOT& slot : Side().m_Kind2) slot.m_byCooldown = 2;
  // Again a new member, since member 0 of unit 12 is at kind 2. With kinds 2 and 1 both refusing,
  // the search ends at kind 3, whose slot 0 now holds three soldiers.
  EXPECT_EQ(JoinSidePost(&Side(), 12, 1, kOfficerNone), Handle(3, 0)) << "kind 2 cooling down, kind 1 closed";
  // The side AI's handle carries the side.
  Side().m_byPlan = 2;
  // This soldier takes the fourth and last place of slot 0. The plan number sits above the kind
  // byte: 2 x 65536 + 768 = 131840.
  EXPECT_EQ(JoinKind3Slot(&Side(), 10, 2, kOfficerNone), 2 * 65536 + Handle(3, 0));
}

// A soldier is known by unit and member together. Joining again with the same pair finds the old
// place and overwrites its officer, so the post does not fill up with copies of one soldier.
TEST_F(SidePostsTest, ARejoinChangesOnlyTheOfficer) {
  ASSERT_EQ(JoinKind3Slot(&Side(), 10, 4, 7), Handle(3, 0));
  ASSERT_EQ(JoinKind3Slot(&Side(), 10, 4, 9), Handle(3, 0));
  const S_SIDE_AI_SLOT& slot = Side().m_Kind3[0];
  EXPECT_EQ(WorkerCount(slot.m_Worker), 1u);
  // An empty post is filled from its last place, so the first soldier stands at index 3. Several
  // tests below read place 3 for this reason.
  EXPECT_EQ(slot.m_Worker[3].m_wUnit, 10);
  EXPECT_EQ(slot.m_Worker[3].m_wMember, 4);
  EXPECT_EQ(slot.m_Worker[3].m_wOfficer, 9);
  // Another member of the same unit is another soldier; a full post sends the fifth on.
  for (uint32_t m = 5; m < 8; ++m) ASSERT_EQ(JoinKind3Slot(&Side(), 10, m, kOfficerNone), Handle(3, 0));
  // Members 4 to 7 fill the four places of slot 0, so member 8 is sent on to slot 1.
  EXPECT_EQ(JoinKind3Slot(&Side(), 10, 8, kOfficerNone), Handle(3, 1));
}

// Unit 300 is also the mark of a vacant place, so storing it would book a place that still counts
// as free. A unit or member out of range refuses the join, while an officer out of range is
// replaced and the soldier still joins.
TEST_F(SidePostsTest, SoldiersOutOfRangeJoinNothing) {
  EXPECT_EQ(JoinKind3Slot(&Side(), 300, 0, kOfficerNone), kNoSidePost);
  EXPECT_EQ(JoinKind3Slot(&Side(), 10, 30, kOfficerNone), kNoSidePost);
  EXPECT_EQ(JoinSidePost(&Side(), 1000, 0, kOfficerNone), kNoSidePost);
  // An officer past the records joins as none.
  ASSERT_EQ(JoinKind3Slot(&Side(), 10, 0, 4000), Handle(3, 0));
  EXPECT_EQ(Side().m_Kind3[0].m_Worker[3].m_wOfficer, kOfficerNone);
}

// A warning flag bars soldiers of a player's side from the post it stands for. The same posts stay
// open to the other side, as the last two joins show with the flags still set.
TEST_F(SidePostsTest, WarningFlagsBarPlayersSoldiersFromKinds1And2) {
  // Unit 20 belongs to troop 3 of the defending side, so this makes it a player's soldier and
  // leaves unit 10 outside the rule.
  SetPlayerSide(kDefender);
  Plan().m_byFlag[0] = 1;  // part 2
  Plan().m_byFlag[1] = 1;  // kind-2 target 0
  EXPECT_EQ(JoinKind1Slot(&Side(), 20, 0, kOfficerNone), kNoSidePost);
  // The flag covers slot 0 of kind 2 and not the whole kind, so the join moves on to slot 1. Kind
  // 1 has no second slot to offer and refuses.
  EXPECT_EQ(JoinKind2Slot(&Side(), 20, 0, kOfficerNone), Handle(2, 1));
  EXPECT_EQ(JoinKind3Slot(&Side(), 20, 0, kOfficerNone), Handle(3, 0));
  // The attackers' soldiers are not the player's.
  EXPECT_EQ(JoinKind1Slot(&Side(), 10, 0, kOfficerNone), Handle(1, 0));
  EXPECT_EQ(JoinKind2Slot(&Side(), 10, 0, kOfficerNone), Handle(2, 0));
}

// The random seed serves as the witness for draws: a seed left as it was means that no number was
// drawn, and a changed one shows how many were.
TEST_F(SidePostsTest, AssignmentJoinStartsAtRandomAmongTheActiveOnes) {
  // Switches off all assignments but number 0, so there is nothing to choose between.
  for (uint32_t i = 1; i < S_SIDE_AI::kAssignmentCount; ++i) Side().m_Assignment[i].m_byFlags = 0;
  g_dwRandomSeed = 99;
  EXPECT_EQ(JoinKind5Assignment(&Side(), 10, 0, kOfficerNone), Handle(5, 0));
  EXPECT_EQ(g_dwRandomSeed, 99u) << "one active assignment: no draw";
  // Three active: one draw, s = 0 starts at assignment 1.
  Side().m_Assignment[1].m_byFlags = Side().m_Assignment[2].m_byFlags = kSidePostActive;
  g_dwRandomSeed = 0;
  EXPECT_EQ(JoinKind5Assignment(&Side(), 10, 1, kOfficerNone), Handle(5, 1));
  // One step of the generator from seed 0 leaves its additive constant, 12345, because the
  // multiplied part is 0. Any further draw would have changed this value again.
  EXPECT_EQ(g_dwRandomSeed, 12345u);
  // A burning fuse, a closed post: the next one.
  Side().m_Assignment[1].m_byFireCountdown = 100;
  Side().m_Assignment[2].m_byFlags |= kSidePostClosed;
  g_dwRandomSeed = 0;
  // Seed 0 starts the search at assignment 1 once more. Its fuse burns, assignment 2 is closed,
  // and the search wraps round to assignment 0, where one soldier already stands and places are
  // left.
  EXPECT_EQ(JoinKind5Assignment(&Side(), 11, 1, kOfficerNone), Handle(5, 0));
  for (S_SIDE_AI_ASSIGNMENT& post : Side().m_Assignment) post.m_byFlags = 0;
  EXPECT_EQ(JoinKind5Assignment(&Side(), 11, 1, kOfficerNone), kNoSidePost);
}

// Finding a post also writes the given officer into the worker entry that was found. The search
// stops at the first match, so a soldier booked at two posts is renamed at one of them.
TEST_F(SidePostsTest, FindingASoldiersPostRenamesItsOfficer) {
  // The single joins do not look at the other kinds, so the same soldier can stand at kind 1 and
  // kind 3 at once. The test needs this to show the search order.
  ASSERT_EQ(JoinKind1Slot(&Side(), 10, 0, 1), Handle(1, 0));
  ASSERT_EQ(JoinKind3Slot(&Side(), 10, 0, 2), Handle(3, 0));
  // Kind 3 is searched before kind 1.
  EXPECT_EQ(FindOpenPostOfWorker(&Side(), 10, 0, 5), Handle(3, 0));
  EXPECT_EQ(Side().m_Kind3[0].m_Worker[3].m_wOfficer, 5);
  // The kind-1 entry keeps officer 1, which proves that the search ended at kind 3.
  EXPECT_EQ(Side().m_Kind1.m_Worker[3].m_wOfficer, 1);
  Side().m_Kind3[0].m_byFlags |= kSidePostClosed;
  // The open search passes over the closed kind-3 slot and reaches kind 1. The closed search on
  // the next line finds what this one skipped, so the two share no slot.
  EXPECT_EQ(FindOpenPostOfWorker(&Side(), 10, 0, 6), Handle(1, 0));
  EXPECT_EQ(FindClosedKind3PostOfWorker(&Side(), 10, 0, 7), Handle(3, 0));
  EXPECT_EQ(Side().m_Kind3[0].m_Worker[3].m_wOfficer, 7);
  EXPECT_EQ(FindOpenPostOfWorker(&Side(), 11, 0, 6), kNoSidePost);
  ASSERT_NE(JoinKind5Assignment(&Side(), 12, 3, kOfficerNone), kNoSidePost);
  const int32_t nHandle = FindKind5PostOfWorker(&Side(), 12, 3, 8);
  ASSERT_NE(nHandle, kNoSidePost);
  // The join may start at any active assignment, so the test takes the index from the low byte of
  // the handle and does not assume a fixed one.
  EXPECT_EQ(Side().m_Assignment[nHandle & 0xff].m_Worker[3].m_wOfficer, 8);
  uint32_t dwWorker = UpdateSlotTripleValue(Side().m_Kind1.m_Worker, 10, 0, 3);
  EXPECT_EQ(dwWorker, 3u);
  // The result is the worker's index in the post. 4, one past the last place, means that this unit
  // and member are not there, so a caller must check it before using it as an index.
  EXPECT_EQ(UpdateSlotTripleValue(Side().m_Kind1.m_Worker, 10, 1, 3), 4u);
}

// The picks apply two conditions, a vacant post and no player near it, and draw a number if more
// than one post is left. The separate vacancy test ignores the players, which the steps below tell
// apart.
TEST_F(SidePostsTest, PostChoicesStayAwayFromThePlayers) {
  // Leaves assignments 0 and 1 active; stage entries 20 and 21 below give their positions, far
  // apart from each other.
  for (uint32_t i = 2; i < S_SIDE_AI::kAssignmentCount; ++i) Side().m_Assignment[i].m_byFlags = 0;
  SetEntry(20, 10000.0f, 10000.0f, 0.0f);
  SetEntry(21, 40000.0f, 40000.0f, 0.0f);
  // 99 is none of the results expected below, so a pick that reports success without writing its
  // index would be noticed.
  uint32_t dwIndex = 99;
  // No player in the battle: every vacant assignment counts, one draw among two.
  g_dwRandomSeed = 0;
  ASSERT_TRUE(PickVacantKind5Assignment(Side(), &dwIndex));
  EXPECT_EQ(dwIndex, 0u);
  EXPECT_EQ(g_dwRandomSeed, 12345u);
  // The player 1000 from assignment 0's rear point: only assignment 1, no draw.
  CBattleActorDouble actors;
  SetPlayerSide(kDefender);
  actors.m_Actors[0].m_vPos[0] = 10000.0f;
  actors.m_Actors[0].m_vPos[2] = 8750.0f;
  g_dwRandomSeed = 5;
  ASSERT_TRUE(PickVacantKind5Assignment(Side(), &dwIndex));
  EXPECT_EQ(dwIndex, 1u);
  EXPECT_EQ(g_dwRandomSeed, 5u);
  EXPECT_TRUE(HasVacantKind5Assignment(Side()));
  // One soldier in any of the places makes an assignment count as manned. Place 0 is used here and
  // place 2 for the other assignment.
  Side().m_Assignment[1].m_Worker[0].m_wUnit = 10;
  EXPECT_FALSE(PickVacantKind5Assignment(Side(), &dwIndex)) << "the far one is manned";
  // Assignment 0 is still vacant although the player stands near it, so the vacancy test says yes
  // while the pick has just failed.
  EXPECT_TRUE(HasVacantKind5Assignment(Side()));
  Side().m_Assignment[0].m_Worker[2].m_wUnit = 11;
  EXPECT_FALSE(HasVacantKind5Assignment(Side()));
  EXPECT_FALSE(PickVacantKind5Assignment(Side(), &dwIndex));

  // Closed kind-3 slots by their target's distance.
  SetEntry(10, 10000.0f, 9000.0f, 0.0f);
  SetEntry(11, 50000.0f, 50000.0f, 0.0f);
  EXPECT_FALSE(PickFarClosedKind3Slot(Side(), &dwIndex)) << "none closed";
  Side().m_Kind3[0].m_byFlags |= kSidePostClosed;
  EXPECT_FALSE(PickFarClosedKind3Slot(Side(), &dwIndex)) << "the player is near";
  Side().m_Kind3[1].m_byFlags |= kSidePostClosed;
  ASSERT_TRUE(PickFarClosedKind3Slot(Side(), &dwIndex));
  EXPECT_EQ(dwIndex, 1u);
}

// The same values are stored at several positions, so a search can meet more than one match and
// must settle on the lower index. Both kinds search the same array but give different indices for
// the same value.
TEST_F(SidePostsTest, WatchedIndexGivesTheLowerNumberOfTwo) {
  Plan().m_nValue[0] = 10;
  Plan().m_nValue[1] = 4;
  Plan().m_nValue[2] = 4;
  Plan().m_nValue[3] = 4;
  Plan().m_nValue[5] = 6;
  Plan().m_nValue[6] = 6;
  EXPECT_EQ(FindKind1WatchedIndex(Side(), 4), 1u);
  EXPECT_EQ(FindKind1WatchedIndex(Side(), 6), 3u);
  EXPECT_EQ(FindKind2WatchedIndex(Side(), 6), 2u);
  EXPECT_EQ(FindKind2WatchedIndex(Side(), 4), 0u);
  // Position 0 holds the 10, and the kind-2 search does not count it. The result 4 means no match
  // and is no index.
  EXPECT_EQ(FindKind2WatchedIndex(Side(), 10), 4u) << "no member position";
}

// A release works on a closed slot only. It drops the closed and engaged flags, empties the
// places, starts a cooldown of 5 and sets the percentage of the slot's siege part to 0.
TEST_F(SidePostsTest, ReleasingAClosedKind3SlotReopensItAndTakesItsPartDown) {
  CBattleStageDouble stage;
  stage.AddSiegePart(32, 45).m_nPercent = 100;  // kind-3 target 2
  S_SIDE_AI_SLOT& slot = Side().m_Kind3[2];
  EXPECT_FALSE(ReleaseKind3Slot(&slot)) << "open";
  // The closed join finds nothing while all kind-3 slots are open, so the booking two lines below
  // succeeds because of the flag and not because of the soldier.
  ASSERT_EQ(JoinClosedKind3Slot(&Side(), 10, 0, kOfficerNone), kNoSidePost);
  slot.m_byFlags |= kSidePostClosed | kSidePostEngaged;
  ASSERT_EQ(JoinClosedKind3Slot(&Side(), 10, 0, kOfficerNone), Handle(3, 2));
  ASSERT_TRUE(ReleaseKind3Slot(&slot));
  // Comparing the whole byte, and not single bits, shows that the active flag is all that is left.
  EXPECT_EQ(slot.m_byFlags, kSidePostActive);
  EXPECT_EQ(slot.m_byCooldown, 5);
  EXPECT_EQ(WorkerCount(slot.m_Worker), 0u);
  EXPECT_EQ(stage.SiegePart(32, 45)->m_nPercent, 0);
  EXPECT_FALSE(ReleaseKind3Slot(&Side().m_Kind1));
}

// The open test and the wear are separate operations. The wear lowers the object's value while
// something above 0 is left; otherwise it leaves the value alone and starts the motion.
TEST_F(SidePostsTest, TheKind4SlotWearsTheSiegeObjectDownThenStartsIt) {
  CBattleStageDouble stage;
  S_SIDE_AI_SLOT& slot = Side().m_Kind4;
  EXPECT_FALSE(IsKind4SlotOpen(slot)) << "no siege object";
  WearKind4Target(slot, 3);
  EXPECT_TRUE(stage.m_aSiegeCalls.empty());
  // A reference into the stage double, so the changes made to it below are what the slot
  // operations see.
  auto& main = stage.AddSiegePart(32, 1);
  main.m_fValue = 10.0f;
  main.m_fMax = 100.0f;
  main.m_dwMotionState = 0;
  EXPECT_FALSE(IsKind4SlotOpen(slot)) << "closed";
  main.m_dwMotionState = 1;
  EXPECT_TRUE(IsKind4SlotOpen(slot)) << "moving";
  main.m_dwDamageState = 2;
  EXPECT_FALSE(IsKind4SlotOpen(slot)) << "broken";
  // The object still counts as broken here and the slot as not open, yet the wear goes through: 10
  // - 3 = 7. A caller that wants to spare such an object has to ask IsKind4SlotOpen first.
  WearKind4Target(slot, 3);
  EXPECT_EQ(main.m_fValue, 7.0f);
  WearKind4Target(slot, 7);
  EXPECT_EQ(main.m_fValue, 7.0f) << "nothing left above 0: the motion starts instead";
  // The call log shows one value written and one motion started. The wear of 7 did not write a 0
  // before starting the motion.
  EXPECT_EQ(stage.m_aSiegeCalls, std::vector<std::string>({"value 1 7.000000", "close 32"}));
  WearKind4Target(Side().m_Kind1, 3);
  EXPECT_EQ(main.m_fValue, 7.0f) << "another slot";
}

// The role of a troop is read from its flag bits, starting at bit 4 for role 0, and the lowest set
// bit counts. A plan matches if it has an attacking side and names the troop at exactly that role.
// 3, one past the last plan, means none.
TEST_F(SidePostsTest, TheRoleBitsNameTheTroopsPlan) {
  S_TROOP& troop = m_pState->m_Troop[7];
  troop.m_wFlags2 = 0x30;  // roles 0 and 1: role 0
  EXPECT_EQ(FindSidePlanOfTroopRole(7), 3u);
  m_pState->m_SidePlan[2].m_nSide = 1;
  m_pState->m_SidePlan[2].m_nTroop[1] = 7;
  EXPECT_EQ(FindSidePlanOfTroopRole(7), 3u) << "role 1 is not the troop's role";
  m_pState->m_SidePlan[2].m_nTroop[0] = 7;
  EXPECT_EQ(FindSidePlanOfTroopRole(7), 2u);
  m_pState->m_SidePlan[2].m_nSide = 3;
  EXPECT_EQ(FindSidePlanOfTroopRole(7), 3u) << "a plan without attacking side";
  m_pState->m_SidePlan[2].m_nSide = 1;
  troop.m_wFlags2 = 0;
  EXPECT_EQ(FindSidePlanOfTroopRole(7), 3u) << "no role bit";
  // Troop 80 is out of range and gets the same answer as a troop without a plan.
  EXPECT_EQ(FindSidePlanOfTroopRole(80), 3u);
}

// A troop belongs to the plan by holding a role in it, with its side being one of the plan's two,
// or by being an attacker with an inactive record close to the gate. The table covers both ways
// and their refusals.
TEST_F(SidePostsTest, TroopsBelongToThePlanByRoleOrNearItsGate) {
  SetRoleTroop(3, 4, kAttacker);
  SetRoleTroop(4, 5, kDefender);
  SetRoleTroop(5, 6, 2);  // role 5 but of a side outside the plan
  PlaceTroop(8, kAttacker, 1, 0.0f, 0.0f);
  PlaceTroop(9, kDefender, 1, 0.0f, 0.0f);
  // Troop 8 has no role; its record inactive at the gate, or active.
  World().m_TroopAi[8].m_dwFlags = 0;
  // The span looks at the world's own array and copies nothing, so the record changes further down
  // reach the later calls without building it again.
  const std::span<const S_TROOP_AI> records(World().m_TroopAi);
  // The gate: entry 0 at (10000, 0, 10000) looking along +z; node 1 is the area ahead.
  SetEntry(0, 10000.0f, 10000.0f, 0.0f);
  // Cells are 1000 wide and stored as x cell x 96 + z cell. The point ahead of the gate, at z
  // 10200, lies in cell (10, 10), whose node must equal the one in troop 8's record.
  m_pState->m_AreaCell[10 * 96 + 10].m_byDefaultNode = 1;
  World().m_TroopAi[8].m_vPos[0] = 10000.0f;
  World().m_TroopAi[8].m_vPos[2] = 15000.0f;
  World().m_TroopAi[8].m_byNode = 1;
  struct S_CASE {
    uint32_t dwTroop;
    bool bIn;
  };
  const S_CASE aCase[] = {{4, true}, {5, true}, {6, false}, {8, true}, {9, false}, {80, false}};
  for (const S_CASE& c : aCase) EXPECT_EQ(IsTroopInSidePlan(Side(), records, c.dwTroop), c.bIn) << c.dwTroop;

  // Only the distance changes: at z 15000 the troop was 4800 from the point ahead and was
  // accepted.
  World().m_TroopAi[8].m_vPos[2] = 21000.0f;
  EXPECT_FALSE(IsTroopInSidePlan(Side(), records, 8)) << "10800 from the point ahead";
  World().m_TroopAi[8].m_vPos[2] = 15000.0f;
  World().m_TroopAi[8].m_dwFlags = kTroopAiActive;
  EXPECT_FALSE(IsTroopInSidePlan(Side(), records, 8)) << "an active record";
  // From here on troop 4 is tested, which belongs by role, so position and record play no part.
  // Idle keeps the membership, and finished ends it.
  Plan().m_nState = S_SIDE_PLAN::kStateIdle;
  EXPECT_TRUE(IsTroopInSidePlan(Side(), records, 4)) << "role troops belong while the plan rests";
  Plan().m_nState = S_SIDE_PLAN::kStateFinished;
  EXPECT_FALSE(IsTroopInSidePlan(Side(), records, 4)) << "an ended plan";
  Plan().m_nState = S_SIDE_PLAN::kStateAttack;
  Side().m_byFlags = 0;
  EXPECT_FALSE(IsTroopInSidePlan(Side(), records, 4)) << "an inactive side AI";
}

// The link is a pair of area nodes without direction, so both orders are accepted. Both nodes must
// match, which rules out the same node twice and a pair with one foreign node.
TEST_F(SidePostsTest, TheGateLinkIsThePairBehindAndAheadOfTheSiegeObject) {
  // The object at (10500, 11000) looking along +z: 200 behind lies in cell (10, 10),
  // 200 ahead in cell (10, 11).
  SetEntry(0, 10500.0f, 11000.0f, 0.0f);
  // 200 ahead is z 11200 and so z cell 11; 200 behind is z 10800 and so z cell 10. The second
  // number of the index is the z cell.
  m_pState->m_AreaCell[10 * 96 + 11].m_byDefaultNode = 5;
  m_pState->m_AreaCell[10 * 96 + 10].m_byDefaultNode = 4;
  EXPECT_TRUE(IsSidePlanGateLink(Side(), 4, 5));
  EXPECT_TRUE(IsSidePlanGateLink(Side(), 5, 4));
  EXPECT_FALSE(IsSidePlanGateLink(Side(), 4, 4));
  EXPECT_FALSE(IsSidePlanGateLink(Side(), 5, 6));
  Plan().m_nState = S_SIDE_PLAN::kStateFinished;
  EXPECT_FALSE(IsSidePlanGateLink(Side(), 4, 5));
}

// Pairs each duty with the post kind it serves. Kind 3 accepts neither of the duties tried with
// it, and kind 6 is refused even for a duty that fits another kind.
TEST_F(SidePostsTest, OfficerDutiesFitTheirPostKinds) {
  S_OFFICER_AI& officer = World().m_OfficerAi[12];
  officer.m_dwFlags = kOfficerAiActive;
  struct S_CASE {
    uint8_t byDuty;
    uint32_t dwKind;
    bool bFits;
  };
  const S_CASE aCase[] = {{4, 0, true}, {8, 1, true}, {5, 2, true}, {2, 4, true}, {3, 5, true},
                          {0, 3, false}, {3, 3, false}, {4, 1, false}, {8, 6, false}};
  for (const S_CASE& c : aCase) {
    officer.m_nGroupClass = c.byDuty;
    // The duty is a byte, which a stream would print as a character; the conversion to int makes a
    // failure message readable.
    EXPECT_EQ(IsOfficerOnDutyForKind(World().m_OfficerAi, 12, c.dwKind), c.bFits) << int{c.byDuty} << " " << c.dwKind;
  }
  officer.m_nGroupClass = 4;
  officer.m_dwFlags = 0;
  EXPECT_FALSE(IsOfficerOnDutyForKind(World().m_OfficerAi, 12, 0)) << "inactive";
  // 150 is the number stored for a soldier without an officer, so the check must refuse it and not
  // read a record there.
  EXPECT_FALSE(IsOfficerOnDutyForKind(World().m_OfficerAi, 150, 0));
}

}  // namespace

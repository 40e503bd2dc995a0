/*
 * Builds small troops by hand, runs one member step on them and compares unit and troop fields
 * with exact values. Covered are the hand-over of abstract soldiers, slot compaction, damage,
 * retiring, defeat, leader tracking, spawning and revival. MakeTroop has to come before AddMember,
 * because AddMember appends to the troop's member list; the masks and counts are then overwritten
 * to give the wanted state. The steps work on the shared battle state, and some tests also change
 * the random seed, the game mode flags or the step hooks.
 */
#include "ai/unit/member_steps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/core/game_random.h"
#include "ai/battle_ai_services_impl.h"
#include "ai/troop/troop_release.h"
#include "battle/troops/record_operations.h"
#include "tests/ai/unit/member_steps_fixture.h"
#include "tests/support/random_draws.h"

namespace ai_test {
namespace {

// Bits of the unit's flag byte. A unit that is removed has both, 2 + 4 = 6, and some tests compare
// the whole byte, so a further bit set by a step would make them fail.
constexpr uint8_t kMemberTestNoLeader = 1u << 1;
constexpr uint8_t kMemberTestOutOfAction = 1u << 2;

using MemberHandOverTest = MemberStepsTest;

// A leaderless unit hands its abstract soldiers to a mate of the same class within
// 3,000; a farther mate, or one of the other class, gets nothing.
TEST_F(MemberHandOverTest, HandsAbstractSoldiersOnlyToANearMateOfTheSameClass) {
  // 3,000 itself is still in range and 3,001 is not. The mate of the other class stands at 100, so
  // distance can't be what refuses it.
  struct S_CASE {
    const char* m_pName;
    uint32_t m_dwMateJob;
    float m_fMateX;
    bool m_bHandsOver;
  };
  const S_CASE aCases[] = {
      {"near mate", kJobFour, 3000.0f, true},
      {"mate beyond 3,000", kJobFour, 3001.0f, false},
      {"mate of the other class", kJobFourClass, 100.0f, false},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    // AddMember takes units out of the free ring and the loop doesn't push them back, so the pools
    // are rebuilt for each case.
    State().m_SpawnPools.Rebuild();
    MakeTroop(10, 0, 0.0f, 500.0f);
    const uint32_t dwMate = AddMember(10, c.m_dwMateJob, c.m_fMateX, 500.0f);
    const uint32_t dwLost = AddMember(10, kJobFour, 0.0f, 500.0f);
    // The mate lost two soldiers (slots 2 and 3); the lost unit its leader.
    Unit(dwMate).m_dwFirstMask = 0x3;
    // The counts have to agree with the mask: 0x3 is two occupied slots, so word 8 is 2. Word 17
    // leaves out the leader and is 1, as AddMember sets it to one less than the fighters.
    Unit(dwMate).m_dwWord8 = 2;
    Unit(dwMate).m_dwWord17 = 1;
    Unit(dwLost).m_byFlags = kMemberTestNoLeader;
    // 0xe is slots 1 to 3 without the leader's slot 0, hence a word 8 of 3.
    Unit(dwLost).m_dwFirstMask = 0xe;
    Unit(dwLost).m_dwWord8 = 3;
    HandOverUnitFighters(dwLost);
    if (c.m_bHandsOver) {
      // The mate has two free slots and the lost unit three soldiers, so two move: 0x3 becomes 0xf
      // and 2 + 2 = 4. Slots 3 and 2 of the lost unit are emptied, which leaves slot 1, mask 0x2.
      EXPECT_EQ(Unit(dwMate).m_dwFirstMask, 0xfu);
      EXPECT_EQ(Unit(dwMate).m_dwWord8, 4u);
      EXPECT_EQ(Unit(dwMate).m_dwWord17, 3u);
      EXPECT_EQ(Unit(dwLost).m_dwWord8, 1u);
      EXPECT_EQ(Unit(dwLost).m_dwFirstMask, 0x2u) << "the highest abstract soldiers leave first";
    } else {
      // A refused hand-over must leave both units as they were, with no soldier lost on the way.
      EXPECT_EQ(Unit(dwMate).m_dwFirstMask, 0x3u);
      EXPECT_EQ(Unit(dwLost).m_dwFirstMask, 0xeu);
      EXPECT_EQ(Unit(dwLost).m_dwWord8, 3u);
    }
  }
}

// Both mates have three free slots, so either could take the two soldiers, and the draw alone
// decides. Candidates count in member order: 0 is the first one added, 1 the second.
TEST_F(MemberHandOverTest, ADrawPicksAmongTheCandidatesAndTheLastEmptiedUnitRetires) {
  MakeTroop(10, 0, 0.0f, 500.0f);
  const uint32_t dwA = AddMember(10, kJobFour, 100.0f, 500.0f);
  const uint32_t dwB = AddMember(10, kJobFour, 200.0f, 500.0f);
  const uint32_t dwLost = AddMember(10, kJobFour, 0.0f, 500.0f);
  for (uint32_t u : {dwA, dwB}) {
    Unit(u).m_dwFirstMask = 0x1;
    Unit(u).m_dwWord8 = 1;
    Unit(u).m_dwWord17 = 0;
  }
  Unit(dwLost).m_byFlags = kMemberTestNoLeader;
  Unit(dwLost).m_dwFirstMask = 0x6;
  Unit(dwLost).m_dwWord8 = 2;
  Unit(dwLost).m_dwWord17 = 2;
  // Seeded right before the call, so the first number drawn is the one that picks the mate.
  SetRandomSeed(test_support::SeedDrawing(1));  // RandomInt(2) gives 1
  HandOverUnitFighters(dwLost);
  // 1 + 2 = 3 soldiers in the drawn mate. The other keeps its 1, so the soldiers go to one mate
  // and are not shared out.
  EXPECT_EQ(Unit(dwB).m_dwWord8, 3u) << "the second candidate was drawn";
  EXPECT_EQ(Unit(dwA).m_dwWord8, 1u);
  EXPECT_EQ(Unit(dwLost).m_dwWord8, 0u);
  EXPECT_NE(Unit(dwLost).m_byFlags & kMemberTestOutOfAction, 0) << "emptied, the unit leaves the fight";
}

// The troop's last respawn hands over to its template unit when near it, and the
// troop forgets both once it is empty.
TEST_F(MemberHandOverTest, TheLastRespawnHandsOverToItsTemplateUnit) {
  // The template stands 2,500 away and in another area node than the respawn, so being near goes
  // by distance and not by node.
  S_TROOP& troop = MakeTroop(10, 0, 0.0f, 500.0f);
  const uint32_t dwTemplate = AddMember(10, kJobFour, 2500.0f, 500.0f, 2);
  const uint32_t dwLast = AddMember(10, kJobFour, 0.0f, 500.0f, 1);
  // Unit A of the troop is the last respawn and unit B its template. Both are unit numbers, not
  // positions in the member list.
  troop.m_dwUnitA = dwLast;
  troop.m_dwUnitB = dwTemplate;
  Unit(dwTemplate).m_dwFirstMask = 0x1;
  Unit(dwTemplate).m_dwWord8 = 1;
  Unit(dwTemplate).m_dwWord17 = 0;
  Unit(dwLast).m_dwFirstMask = 0xe;  // no leader slot, three abstract soldiers
  Unit(dwLast).m_byFlags = kMemberTestNoLeader;
  Unit(dwLast).m_dwWord8 = 3;
  Unit(dwLast).m_dwWord17 = 3;
  HandOverUnitFighters(dwLast);
  // The three soldiers fill the template's slots 1 to 3, 0x1 becoming 0xf, and nothing stays
  // behind in the respawn.
  EXPECT_EQ(Unit(dwTemplate).m_dwFirstMask, 0xfu);
  EXPECT_EQ(Unit(dwLast).m_dwWord8, 0u);
  // kUnitCount is one past the last unit number and stands for no unit.
  EXPECT_EQ(troop.m_dwUnitA, kUnitCount);
  EXPECT_EQ(troop.m_dwUnitB, kUnitCount);
}

// A unit with one slot has 1 - 1 = 0 slots for soldiers, so a share of the pool per soldier has
// zero to divide by. The transfer has to get through this without a division by zero.
TEST_F(MemberHandOverTest, TransferOfASingleSlotUnitDividesByNothing) {
  MakeTroop(10, 0, 0.0f, 500.0f);
  const uint32_t dwDest = AddMember(10, kJobFour, 0.0f, 500.0f);
  const uint32_t dwSource = AddMember(10, kJobOne, 0.0f, 500.0f);
  Unit(dwDest).m_dwFirstMask = 0x1;
  Unit(dwDest).m_dwWord8 = 1;
  Unit(dwDest).m_dwWord13 = 0;
  // A one-slot unit with a respawned count that claims soldiers it has no slots for.
  Unit(dwSource).m_dwWord17 = 2;
  // The job of one fighter has a pool of 0, so 50 is set by hand; the source then does hold a
  // pool, and the result still comes from the minimum of one per soldier.
  Unit(dwSource).m_dwWord13 = 50;
  Unit(dwSource).m_dwWord14 = 50;
  Unit(dwSource).m_byFlags = kMemberTestNoLeader;
  Unit(dwSource).m_dwFirstMask = 0;
  TransferAbstractFighters(dwSource, dwDest);
  // Two soldiers are claimed, so 1 + 2 = 3 fighters, and the pool grows from 0 by one for each of
  // them to 2.
  EXPECT_EQ(Unit(dwDest).m_dwWord8, 3u);
  EXPECT_EQ(Unit(dwDest).m_dwWord13, 2u) << "a pool of 0 per soldier still gives one per soldier";
}

// The draw runs over the occupied slots above the leader. With mask 0xb these are slots 1 and 3,
// so a draw of 0 means slot 1 and a draw of 1 means slot 3.
TEST_F(MemberStepsTest, CompactionMovesTheDrawnFighterDownOnlyWhenItLiesAboveAFreeSlotOfItsKind) {
  MakeTroop(10, 0, 0.0f, 500.0f);
  const uint32_t u = AddMember(10, kJobFour, 0.0f, 500.0f);
  // Slots 1 and 3 occupied, 2 empty; slot 3 on the field with its officer.
  auto reset = [&] {
    // 0xb is slots 0, 1 and 3. The second mask marks the slots that are on the field, here slot 3.
    Unit(u).m_dwFirstMask = 0xb;
    Unit(u).m_dwSecondMask = 0x8;
    Unit(u).m_dwWord8 = 3;
  };
  reset();
  SetRandomSeed(test_support::SeedDrawing(0));  // RandomInt(2) gives 0
  CompactFighterSlots(u);
  EXPECT_EQ(Unit(u).m_dwFirstMask, 0xbu) << "slot 1 drawn: nothing lies below it";

  reset();
  // The entry names its slot in m_dwMember. When slot 3 moves down, the entry has to be renumbered
  // with the masks, or it would go on naming a slot that is now empty.
  S_OFFICER_ENTRY& entry = State().m_OfficerEntry[7];
  entry.m_dwUnit = u;
  entry.m_dwMember = 3;
  AppendUnitLink(&Unit(u), &entry);
  SetRandomSeed(test_support::SeedDrawing(1));  // RandomInt(2) gives 1
  CompactFighterSlots(u);
  EXPECT_EQ(Unit(u).m_dwFirstMask, 0x7u);
  EXPECT_EQ(Unit(u).m_dwSecondMask, 0x4u) << "slot 2 takes slot 3's state";
  EXPECT_EQ(entry.m_dwMember, 2u);

  // Slot 2 of another kind takes nothing.
  reset();
  // The entry now names slot 2 while the masks are back at slot 3, so the field bit is cleared and
  // slot 3 counts as an abstract soldier.
  Unit(u).m_dwSecondMask = 0;
  const int32_t nKind = GetUnitTypeData(kSoldierType)->m_nWord[S_UNIT_TYPE::kWordKind];
  // The job file is built from a full set of rows, so changing one type means writing the other
  // rows again. Column 69 holds slot 1's type, which makes 69 + 1 that of slot 2.
  std::vector<JobFileRecord> aJobs(kJobCount, JobFileRecord{});
  for (JobFileRecord& job : aJobs) job[0] = 1;
  aJobs[kJobFour] = Job(4, 300, false);
  aJobs[kJobFour][69 + 1] = 341;  // slot 2's type
  const std::vector<uint8_t> abyJobs = BuildJobFile(aJobs);
  ASSERT_TRUE(ParseJobFile(abyJobs.data(), abyJobs.size()));
  // Set relative to the kind of type 340, so the two differ whatever the unit type table holds.
  GetUnitTypeData(341)->m_nWord[S_UNIT_TYPE::kWordKind] = nKind + 1;
  SetRandomSeed(test_support::SeedDrawing(1));  // RandomInt(2) gives 1
  CompactFighterSlots(u);
  // Slot 3 is drawn again, but slot 1 is taken and slot 2 is of another kind, so the fighter
  // stays.
  EXPECT_EQ(Unit(u).m_dwFirstMask, 0xbu);
}

// The percentage is taken of the full value, not of what is left: 60 percent costs 600 of 1,000
// strength and 180 of a pool of 300. A floor stops the loss but doesn't heal, so a value already
// below its floor stays as it is.
TEST_F(MemberStepsTest, DamageByPercentStopsAtItsFloors) {
  struct S_CASE {
    uint32_t m_dwValue, m_dwPercent, m_dwValueAfter;
    uint32_t m_dwPool, m_dwPoolAfter;
  };
  const S_CASE aCases[] = {
      {900, 60, 500, 300, 120},  // 900 - 600 raised to 500; 300 - 180
      {400, 60, 400, 300, 120},  // below the floor already: kept
      {1000, 10, 900, 3, 3},     // the pool's floor is the capacity (4): never raised to it
      {0, 50, 0, 0, 0},
  };
  MakeTroop(10, 0, 0.0f, 500.0f);
  const uint32_t u = AddMember(10, kJobFour, 0.0f, 500.0f);
  // One unit serves all the cases, as both damaged fields are set anew each time.
  for (const S_CASE& c : aCases) {
    Unit(u).m_dwStrength = c.m_dwValue;
    Unit(u).m_dwWord13 = c.m_dwPool;
    DamageUnitByPercent(u, c.m_dwPercent);
    EXPECT_EQ(Unit(u).m_dwStrength, c.m_dwValueAfter) << c.m_dwValue;
    EXPECT_EQ(Unit(u).m_dwWord13, c.m_dwPoolAfter) << c.m_dwPool;
  }
}

// Two members are retired one after the other, since the troop may finish only with the last. The
// halt flag and bit 12 of the second flag word each prevent that end.
TEST_F(MemberStepsTest, TheLastMemberOutFinishesTheTroopUnlessHaltedOrAPlanTroop) {
  struct S_CASE {
    const char* m_pName;
    bool m_bHalted;
    uint16_t m_wFlags2;
    bool m_bFinished;
  };
  const S_CASE aCases[] = {
      {"plain troop", false, 0, true},
      {"battle halted", true, 0, false},
      {"side-plan troop", false, 1u << 12, false},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    State().m_SpawnPools.Rebuild();
    S_TROOP& troop = MakeTroop(10, 0, 0.0f, 500.0f);
    troop.m_wFlags2 = c.m_wFlags2;
    const uint32_t a = AddMember(10, kJobFour, 0.0f, 500.0f);
    const uint32_t b = AddMember(10, kJobFour, 0.0f, 500.0f);
    // Set active by hand, so that a finished troop can be seen to stop its AI.
    World().m_TroopAi[10].m_dwFlags = kTroopAiActive;
    if (c.m_bHalted) GetGameModeState().SetFlagBits(kGameModeFlagHaltAll);
    // A word 8 of 0 is what makes the unit count as empty.
    Unit(a).m_dwWord8 = 0;
    RetireUnitIfEmpty(a);
    EXPECT_EQ(troop.m_wFlags & 4u, 0u) << "a member is still in action";
    Unit(b).m_dwWord8 = 0;
    RetireUnitIfEmpty(b);
    // The unit itself leaves the fight in all three cases; what differs is the fate of its troop.
    EXPECT_NE(Unit(b).m_byFlags & kMemberTestOutOfAction, 0);
    EXPECT_EQ((troop.m_wFlags & 4u) != 0, c.m_bFinished);
    EXPECT_EQ((World().m_TroopAi[10].m_dwFlags & kTroopAiActive) == 0, c.m_bFinished);
    // The game mode is shared, so a halt left on would carry over into the next case and into
    // later tests.
    GetGameModeState().ClearFlagBits(kGameModeFlagHaltAll);
  }
}

// The hooks are plain function pointers and can't carry state of their own, so they count in these
// globals. The test sets both to zero before use.
uint32_t g_dwMemberTestAnnounced = 0;
uint32_t g_dwMemberTestCrewCounted = 0;
bool MemberTestCountAnnouncement(uint32_t, uint32_t) {
  ++g_dwMemberTestAnnounced;
  return true;
}
void MemberTestCountCrew(uint32_t) { ++g_dwMemberTestCrewCounted; }

// A quiet defeat reports nothing but still counts the siege crew and sends the
// leaderless troop into withdrawal.
TEST_F(MemberStepsTest, QuietDefeatsRunTheTroopHooksAndLoudOnesAnnounce) {
  // The hooks are global; the old set is kept here and put back at the end of the test.
  const S_MEMBER_STEP_HOOKS saved = GetMemberStepHooks();
  S_MEMBER_STEP_HOOKS hooks;
  hooks.m_pfnAnnounceOfficerDefeat = &MemberTestCountAnnouncement;
  hooks.m_pfnAnnounceSiegeCrewCount = &MemberTestCountCrew;
  SetMemberStepHooks(hooks);
  g_dwMemberTestAnnounced = g_dwMemberTestCrewCounted = 0;

  S_TROOP& troop = MakeTroop(10, 0, 0.0f, 500.0f);
  troop.m_wFlags2 = (1u << 7) | 1u;  // siege crew, scenario troop
  const uint32_t dwLeader = AddMember(10, kJobFour, 0.0f, 500.0f);
  Unit(dwLeader).m_dwUnitType = 3;  // a named officer
  State().m_Side[0].m_dwStrength = 100;
  // An order is set beforehand so that the withdrawal has something to store in the troop's
  // m_dwKind.
  World().m_TroopAi[10].m_dwCampaignOrder = 4;
  // The last argument asks for a quiet defeat, and kUnitCount names no unit.
  MarkUnitDefeated(dwLeader, kUnitCount, true);
  EXPECT_EQ(g_dwMemberTestAnnounced, 0u);
  EXPECT_EQ(g_dwMemberTestCrewCounted, 1u);
  EXPECT_NE(Unit(dwLeader).m_byFlags & kMemberTestNoLeader, 0);
  EXPECT_EQ(Unit(dwLeader).m_dwStrength, 0u);
  EXPECT_NE(troop.m_wFlags & 0x2u, 0u) << "withdrawing";
  EXPECT_NE(troop.m_wFlags & 0x8u, 0u) << "marked";
  // The defeat costs the side 25, 100 - 25 = 75, and sets the mark 0x8 that keeps the cost from
  // being taken twice.
  EXPECT_EQ(State().m_Side[0].m_dwStrength, 75u);
  EXPECT_EQ(troop.m_dwKind, 4u) << "the campaign order is kept in the snapshot";

  // The same unit is defeated again, this time loudly. The announcement comes, but the mark is
  // already set and the strength stays at 75.
  MarkUnitDefeated(dwLeader, kUnitCount, false);
  EXPECT_EQ(g_dwMemberTestAnnounced, 1u);
  EXPECT_EQ(State().m_Side[0].m_dwStrength, 75u) << "a marked troop loses strength once";
  SetMemberStepHooks(saved);
}

TEST_F(MemberStepsTest, TrackTroopLeadersCopiesTheLeaderIntoTroopsInPlay) {
  S_TROOP& troop = MakeTroop(10, 0, 0.0f, 500.0f);
  AddMember(10, kJobFour, 0.0f, 500.0f);
  const uint32_t dwLeader = AddMember(10, kJobFour, 4321.0f, 765.0f);
  Unit(dwLeader).m_fValue6 = 1.25f;
  // A position in the member list, not a unit number: 1 is the second member added.
  troop.m_dwLeaderPosition = 1;
  // The member stands far from its troop, so a copy made by mistake would show.
  S_TROOP& finished = MakeTroop(11, 0, 7.0f, 7.0f);
  AddMember(11, kJobFour, 9000.0f, 500.0f);
  finished.m_wFlags = 4;
  TrackTroopLeaders();
  EXPECT_EQ(troop.m_vPos[0], 4321.0f);
  EXPECT_EQ(troop.m_vPos[2], 765.0f);
  EXPECT_EQ(troop.m_fWord10, 1.25f);
  EXPECT_EQ(finished.m_vPos[0], 7.0f) << "a finished troop stays where it was";

  troop.m_dwLeaderPosition = 5;  // beyond the list: unit 0 leads
  TrackTroopLeaders();
  EXPECT_EQ(troop.m_vPos[0], State().m_Unit[0].m_vPos[0]);
}

// The answer is the node that holds the point, if it is the start node or linked to it openly, and
// otherwise 128 for no node. The points fit nodes 2,000 wide along x: 2500 lies in node 1, 4500 in
// node 2, 6500 in node 3.
TEST_F(MemberStepsTest, AreaNodeNearANodeTakesOnlyTheNodeOrItsOpenNeighbours) {
  // Node 1 links open to node 2, not to node 3 (the fixture's links are closed).
  State().m_AreaNode[1].m_Link[1] = {2, 2, 2};
  struct S_CASE {
    float m_fX, m_fY;
    uint32_t m_dwNode;
  };
  const S_CASE aCases[] = {
      {2500.0f, 0.0f, 1},    // node 1 itself
      {4500.0f, 0.0f, 2},    // open neighbour
      {6500.0f, 0.0f, 128},  // not linked open
      {2500.0f, -1.0f, 128}, // below the ground
      {96000.0f, 0.0f, 128}, // the map's far edge
  };
  for (const S_CASE& c : aCases) {
    const float p[4] = {c.m_fX, c.m_fY, 500.0f, 1.0f};
    EXPECT_EQ(GetAreaNodeNearNode(1, p), c.m_dwNode) << c.m_fX << " " << c.m_fY;
  }
  // The x here is good for node 1, so it is the z at the far edge that is refused.
  const float vEdgeZ[4] = {2500.0f, 0.0f, 96000.0f, 1.0f};
  EXPECT_EQ(GetAreaNodeNearNode(1, vEdgeZ), 128u);
}

TEST_F(MemberStepsTest, SpawnedMembersStandInFormationOrAtTheOriginOutsideTheLinkedNodes) {
  // Offsets are in hundreds, so member 1 stands 1,000 and member 2 stands 6,000 from the origin
  // along x: 3500 is accepted, 8500 is not.
  WriteFormation({{0, 0}, {10, 0}, {60, 0}});
  S_TROOP& troop = MakeTroop(10, 0, 2500.0f, 500.0f);
  troop.m_fWord10 = 0.0f;
  troop.m_wFlags = 1;  // not placed
  const float vOrigin[4] = {2500.0f, 0.0f, 500.0f, 1.0f};
  // Taken straight from the ring and not through AddMember, because the spawn fills in the unit
  // record itself.
  const uint32_t a = State().m_SpawnPools.m_FreeUnits.Pop(kUnitCount);
  const uint32_t b = State().m_SpawnPools.m_FreeUnits.Pop(kUnitCount);
  // The form asks for type 500 and job 40, but the unit gets type 466 and job 28, so the form's
  // values may be replaced on the way.
  SpawnTroopMember(a, 10, 1, S_MEMBER_FORM{500, 40}, vOrigin, 1);
  EXPECT_FLOAT_EQ(Unit(a).m_vPos[0], 3500.0f) << "1,000 along x, still node 1";
  EXPECT_EQ(Unit(a).m_dwAreaNode, 1u);
  EXPECT_EQ(Unit(a).m_dwUnitType, 466u);
  EXPECT_EQ(Unit(a).m_dwJob, 28u);
  EXPECT_NE(Unit(a).m_byFlags & 1u, 0) << "not placed, as its troop";

  SpawnTroopMember(b, 10, 2, S_MEMBER_FORM{kSoldierType, kJobFour}, vOrigin, 1);
  EXPECT_FLOAT_EQ(Unit(b).m_vPos[0], 2500.0f) << "6,000 along x lies in node 4, not linked";
  EXPECT_EQ(Unit(b).m_dwAreaNode, 1u);
  // The job's four fighters all start as abstract soldiers: first mask 0xf, none on the field,
  // three besides the leader, and the job's pool of 300.
  EXPECT_EQ(Unit(b).m_dwWord7, 4u);
  EXPECT_EQ(Unit(b).m_dwWord8, 4u);
  EXPECT_EQ(Unit(b).m_dwWord17, 3u);
  EXPECT_EQ(Unit(b).m_dwFirstMask, 0xfu);
  EXPECT_EQ(Unit(b).m_dwSecondMask, 0u);
  EXPECT_EQ(Unit(b).m_dwWord13, 300u);
}

TEST_F(MemberStepsTest, RemoveAndReviveEmptyAndRefillTheUnit) {
  S_TROOP& troop = MakeTroop(10, 0, 0.0f, 500.0f);
  troop.m_wFlags2 = 1u << 11;  // no withdrawal
  const uint32_t u = AddMember(10, kJobFour, 0.0f, 500.0f);
  // A second member keeps the troop from finishing when the first is removed.
  AddMember(10, kJobFour, 0.0f, 500.0f);
  RemoveUnitFromPlay(u);
  EXPECT_EQ(Unit(u).m_byFlags, kMemberTestNoLeader | kMemberTestOutOfAction);
  EXPECT_EQ(Unit(u).m_dwFirstMask, 0u);
  EXPECT_EQ(Unit(u).m_dwWord8, 0u);
  EXPECT_EQ(Unit(u).m_dwWord13, 0u);

  const float vAt[4] = {4500.0f, 0.0f, 500.0f, 1.0f};
  // Strength and pool come back in full, 1000 and 300, and are not scaled by the 0.5. The node
  // follows from the new position: 4500 lies in node 2, though the unit was in node 1.
  ReviveUnit(u, 0.5f, &vAt);
  EXPECT_EQ(Unit(u).m_byFlags, 0);
  EXPECT_EQ(Unit(u).m_dwWord8, 4u);
  EXPECT_EQ(Unit(u).m_dwFirstMask, 0xfu);
  EXPECT_EQ(Unit(u).m_dwWord13, 300u);
  EXPECT_EQ(Unit(u).m_dwAreaNode, 2u);
  EXPECT_EQ(Unit(u).m_dwStrength, 1000u);
  EXPECT_NE(World().m_UnitAi[u].m_dwFlags & kUnitAiActive, 0u);
}

// The battle state's unit refresh after the member spawner took a leader off the field.
TEST_F(MemberStepsTest, UnitStateUpdateDefeatsAUnitWhoseLeaderSlotEmptied) {
  S_TROOP& troop = MakeTroop(10, 0, 0.0f, 500.0f);
  troop.m_wFlags2 = 1u << 11;
  const uint32_t u = AddMember(10, kJobOne, 0.0f, 500.0f);
  // This member stays in action, so the troop must not be finished when the other unit goes.
  AddMember(10, kJobFour, 0.0f, 500.0f);
  // The spawner despawned the defeated leader: its slot and its soldier are gone.
  Unit(u).m_dwFirstMask = 0;
  // No flag is set by hand; the update has to find the defeat from the empty slot mask and the
  // count of 0.
  Unit(u).m_dwWord8 = 0;
  CBattleAiServices services;
  services.UpdateUnitAiState(u);
  EXPECT_EQ(Unit(u).m_byFlags, kMemberTestNoLeader | kMemberTestOutOfAction);
  EXPECT_EQ(troop.m_wFlags & 4u, 0u);
}

}  // namespace
}  // namespace ai_test

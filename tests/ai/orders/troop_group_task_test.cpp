// The troop's once-a-second group task: the order of its steps, the release and
// out-of-play rules, the halted AI, and the simple group steps (leader value, anchor,
// garrison leader, level) on the battle's records.
#include "ai/orders/troop_group_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "battle/troops/record_operations.h"
#include "tests/ai/troop/troop_think_fixture.h"

namespace {

using ai_test::TroopThinkTest;

// The steps are plain function pointers without a context argument, so the log is reached through
// this global. It is null outside a running test, and LogGroup then drops the entry.
std::vector<std::string>* g_pGroupLog = nullptr;

void LogGroup(const std::string& step) {
  if (g_pGroupLog != nullptr) g_pGroupLog->push_back(step);
}

// The name is a template argument, so each instantiation is a separate function that fits a step
// pointer and still knows what to log.
template <const char* kName>
void LogStep(const S_TROOP_THINK_WORLD&, S_TROOP&) {
  LogGroup(kName);
}

// Named arrays are needed because a string literal cannot be a template argument. Static storage
// gives each name a fixed address to instantiate LogStep with.
constexpr char kRaise[] = "raise";
constexpr char kAnchor[] = "anchor";
constexpr char kEncounter[] = "encounter";
constexpr char kRefill[] = "refill";
constexpr char kReplace[] = "replace";
constexpr char kLevel[] = "level";
constexpr char kCall[] = "call";
constexpr char kExit[] = "exit";
constexpr char kFar[] = "far";

// Replaces each step with one that just logs, so the task's order and its skip rules can be
// checked without the steps changing any record.
S_TROOP_GROUP_STEPS LoggingSteps() {
  S_TROOP_GROUP_STEPS steps;
  // The member step takes a unit and not the think world, so it cannot use LogStep. It logs the
  // unit's number to show which members were visited and in which order.
  steps.m_pfnMemberStep = [](S_UNIT& unit, const S_TROOP&) { LogGroup("member " + std::to_string(unit.m_dwIndex)); };
  steps.m_pfnRaiseLeaderValue = LogStep<kRaise>;
  steps.m_pfnUpdateAnchor = LogStep<kAnchor>;
  steps.m_pfnEncounter = LogStep<kEncounter>;
  steps.m_pfnRefill = LogStep<kRefill>;
  steps.m_pfnReplaceLeader = LogStep<kReplace>;
  steps.m_pfnUpdateLevel = LogStep<kLevel>;
  steps.m_pfnCall = LogStep<kCall>;
  steps.m_pfnWithdrawAtExit = LogStep<kExit>;
  steps.m_pfnDropFarOfficers = LogStep<kFar>;
  return steps;
}

class TroopGroupTaskTest : public TroopThinkTest {
 protected:
  void SetUp() override {
    TroopThinkTest::SetUp();
    g_pGroupLog = &m_Log;
  }
  void TearDown() override {
    g_pGroupLog = nullptr;
    TroopThinkTest::TearDown();
  }
  S_TROOP& TroopRecord(uint32_t t) { return m_pState->m_Troop[t]; }
  S_UNIT& Unit(uint32_t u) { return m_pState->m_Unit[u]; }
  static void SetSecond(uint32_t dwSecond) { GetGameModeState().m_dwFrame = dwSecond * 60; }
  void UnitSoldiers(uint32_t u, uint32_t dwAlive) { Unit(u).m_dwWord8 = dwAlive; }
  // Troop 4 of side 0 with members 10 and 11, leader 10.
  S_TROOP& TwoMemberTroop() {
    Troop(4, 0, 1, 0.0f, 0.0f, 10);
    PlaceUnit(11, 4, 1, 100.0f, 0.0f);
    return TroopRecord(4);
  }
  // Clears the log first, so the result holds the steps of this one run and can be compared as a
  // whole.
  std::vector<std::string> Run(uint32_t t) {
    m_Log.clear();
    TroopGroupThinkTask(ThinkWorld(), t, LoggingSteps());
    return m_Log;
  }

  std::vector<std::string> m_Log;
};

using Log = std::vector<std::string>;

// ---- the task ------------------------------------------------------------------------

TEST_F(TroopGroupTaskTest, StepsRunInTheirOrder) {
  TwoMemberTroop();
  EXPECT_EQ(Run(4), (Log{"member 10", "member 11", "raise", "anchor", "encounter", "refill", "replace", "level", "call",
                         "exit", "far"}));
}

TEST_F(TroopGroupTaskTest, AHaltedAiOrTheChallengeModeSkipsOnlyTheGroupSteps) {
  TwoMemberTroop();
  // Each flag is tried alone and then both together. The seven steps from raise to call drop out,
  // while the member steps before them and the exit and far-officer steps after them still run.
  for (uint32_t dwFlag : {kGameModeFlagHaltAll, kGameModeFlagChallenge}) {
    GetGameModeState().m_dwFlags = dwFlag;
    EXPECT_EQ(Run(4), (Log{"member 10", "member 11", "exit", "far"})) << "mode flag " << dwFlag;
  }
  GetGameModeState().m_dwFlags = kGameModeFlagHaltAll | kGameModeFlagChallenge;
  EXPECT_EQ(Run(4), (Log{"member 10", "member 11", "exit", "far"}));
}

TEST_F(TroopGroupTaskTest, ReleasedFinishedUnplacedAndSidelessTroopsRunNoStep) {
  S_TROOP& troop = TwoMemberTroop();
  PopFreeUnit();  // room in the free ring for the two members
  PopFreeUnit();
  // Taken after the two pops, so a correct release ends at exactly this count plus 2.
  const uint32_t dwFree = m_pState->m_SpawnPools.m_FreeUnits.m_dwCount;

  // A finished scenario troop of disband mode 0 keeps its members, every second.
  troop.m_wFlags = 1u << 2;
  troop.m_wFlags2 = S_TROOP::kFlags2FromScenario;
  troop.m_dwWord20 = 0;
  // Run twice, because a troop of mode 0 must stay intact on later seconds too and not just on the
  // first one.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Run(4).empty());
  EXPECT_EQ(troop.m_Members.m_dwCount, 2u);
  EXPECT_EQ(troop.m_wFlags & (1u << 5), 0u);

  // Disband mode 1: released, its members back in the free ring.
  troop.m_dwWord20 = 1;
  EXPECT_TRUE(Run(4).empty());
  // Bit 5 marks the troop as released. The next run relies on it: a second release would put units
  // 10 and 11 into the ring twice.
  EXPECT_NE(troop.m_wFlags & (1u << 5), 0u);
  EXPECT_EQ(troop.m_Members.m_dwCount, 0u);
  EXPECT_EQ(m_pState->m_SpawnPools.m_FreeUnits.m_dwCount, dwFree + 2);
  // Released already: not released again.
  EXPECT_TRUE(Run(4).empty());
  EXPECT_EQ(m_pState->m_SpawnPools.m_FreeUnits.m_dwCount, dwFree + 2);

  S_TROOP& other = TwoMemberTroop();
  other.m_wFlags = 1u << 0;
  EXPECT_TRUE(Run(4).empty()) << "not placed";
  other.m_wFlags = 0;
  other.m_dwSide = 3;
  EXPECT_TRUE(Run(4).empty()) << "no side";
  EXPECT_TRUE(Run(80).empty());
}

TEST_F(TroopGroupTaskTest, TheTasksOwnStepsKeepAnchorAndLevel) {
  S_TROOP& troop = TwoMemberTroop();
  troop.m_vPos[0] = 800.0f;
  troop.m_dwLevel = 2;
  troop.m_Gauge[4] = {1, 9999};
  // A multiple of ten, so the anchor step is due in this run.
  SetSecond(30);
  // Called without a step table, so the task uses its own steps. The anchor, 800 behind, snaps to
  // the troop, and the fifth timer goes from 1 to 0, which leaves level 1.
  TroopGroupThinkTask(ThinkWorld(), 4);
  EXPECT_EQ(troop.m_vGoal[0], 800.0f);
  EXPECT_EQ(troop.m_dwLevelCopy, 1u);
  EXPECT_EQ(troop.m_Gauge[4].m_dwValue, 0u);
}

TEST_F(TroopGroupTaskTest, BoundedCounterClampsBothWays) {
  S_BOUNDED_VALUE counter{3, 10};
  // The value is unsigned, so 3 - 5 must stop at 0 and not wrap round to a huge number. Upwards, 3
  // + 20 stops at the bound of 10.
  AddToBoundedCounter(&counter, -5);
  EXPECT_EQ(counter.m_dwValue, 0u);
  counter.m_dwValue = 3;
  AddToBoundedCounter(&counter, 20);
  EXPECT_EQ(counter.m_dwValue, 10u);
}

// ---- the leader's value -------------------------------------------------------------------

TEST_F(TroopGroupTaskTest, LeaderValueRisesBy10UpTo810) {
  S_TROOP& troop = TwoMemberTroop();
  S_UNIT& leader = Unit(10);
  struct S_CASE {
    const char* m_pszName;
    uint32_t m_dwValue, m_dwFirst, m_dwSecond;
    uint16_t m_wFlags;
    bool m_bContact;
    uint32_t m_dwLeaderSlot;
    uint32_t m_dwExpected;
  };
  // The limit is tested before the 10 is added: 800 still rises, to 810, while 801 stays. Each
  // later row starts from a low 500 and breaks one other condition, so the value must not move.
  const S_CASE cases[] = {
      {"795 rises", 795, 1, 0, 0, false, 0, 805},
      {"800 rises to 810", 800, 1, 0, 0, false, 0, 810},
      {"801 stays", 801, 1, 0, 0, false, 0, 801},
      {"leader absent", 500, 0, 0, 0, false, 0, 500},
      {"leader on the field", 500, 1, 1, 0, false, 0, 500},
      {"troop in contact", 500, 1, 0, 0, true, 0, 500},
      {"troop withdrawing", 500, 1, 0, 1u << 1, false, 0, 500},
      {"leader slot past the members", 500, 1, 0, 0, false, 5, 500},
  };
  for (const S_CASE& c : cases) {
    leader.m_dwStrength = c.m_dwValue;
    leader.m_dwFirstMask = c.m_dwFirst;
    leader.m_dwSecondMask = c.m_dwSecond;
    troop.m_wFlags = c.m_wFlags;
    troop.m_dwLeaderPosition = c.m_dwLeaderSlot;
    // Assigned whole, so the contact flag of one case does not carry over into the next.
    World().m_TroopAi[4].m_dwFlags = kTroopAiActive | (c.m_bContact ? kTroopAiInContact : 0u);
    // Unit 0 is what a careless lookup could hit when the leader slot lies past the two members.
    // It would then read 510.
    Unit(0).m_dwStrength = 500;
    RaiseTroopLeaderValue(ThinkWorld(), troop);
    EXPECT_EQ(leader.m_dwStrength, c.m_dwExpected) << c.m_pszName;
    EXPECT_EQ(Unit(0).m_dwStrength, 500u) << c.m_pszName << ": unit 0 is another troop's";
  }
}

// ---- the anchor ---------------------------------------------------------------------------

TEST_F(TroopGroupTaskTest, AnchorFollowsTheTroopByDistance) {
  S_TROOP& troop = TwoMemberTroop();
  struct S_CASE {
    float m_fDistance;  // the anchor this far along -x from the troop at (10000, 50, 10000)
    float m_vExpected[3];
    bool m_bFar;
  };
  // The far rows begin at 1500, and beyond 5000 the anchor trails by the excess: 7000 - 5000
  // leaves it 2000 behind, at x 8000. For 12000 the excess of 7000 is cut to 5000. The 1200 row
  // steps from 8800 to 9800 and keeps the anchor's own height of 0.
  const S_CASE cases[] = {
      {1000.0f, {10000.0f, 50.0f, 10000.0f}, false},  // snaps
      {1200.0f, {9800.0f, 0.0f, 10000.0f}, false},    // steps 1000 toward the troop
      {1500.0f, {10000.0f, 50.0f, 10000.0f}, true},   // far: stamps and snaps
      {5000.0f, {10000.0f, 50.0f, 10000.0f}, true},
      {7000.0f, {8000.0f, 50.0f, 10000.0f}, true},    // trails 2000 behind
      {12000.0f, {5000.0f, 50.0f, 10000.0f}, true},   // trails 5000 at most
  };
  SetSecond(120);
  for (const S_CASE& c : cases) {
    const float vTroop[4] = {10000.0f, 50.0f, 10000.0f, 1.0f};
    std::copy(vTroop, vTroop + 4, troop.m_vPos);
    // The fourth component starts at 0.5 so that the check for 1 shows the step writes it in each
    // case.
    const float vAnchor[4] = {10000.0f - c.m_fDistance, 0.0f, 10000.0f, 0.5f};
    std::copy(vAnchor, vAnchor + 4, troop.m_vGoal);
    // A marker value: it must survive the near cases and become 120, the current second, in the
    // far ones.
    troop.m_dwTimeStamp = 7;
    UpdateTroopAnchor(ThinkWorld(), troop);
    EXPECT_NEAR(troop.m_vGoal[0], c.m_vExpected[0], 0.5f) << c.m_fDistance;
    EXPECT_NEAR(troop.m_vGoal[1], c.m_vExpected[1], 0.5f) << c.m_fDistance;
    EXPECT_NEAR(troop.m_vGoal[2], c.m_vExpected[2], 0.5f) << c.m_fDistance;
    EXPECT_EQ(troop.m_vGoal[3], 1.0f) << c.m_fDistance;
    EXPECT_EQ(troop.m_dwTimeStamp, c.m_bFar ? 120u : 7u) << c.m_fDistance;
  }
  // Only on every tenth second.
  troop.m_vGoal[0] = 0.0f;
  SetSecond(121);
  UpdateTroopAnchor(ThinkWorld(), troop);
  EXPECT_EQ(troop.m_vGoal[0], 0.0f);
}

TEST_F(TroopGroupTaskTest, AFarAnchorTrailsOnTheOldAnchorsSideInAnyDirection) {
  S_TROOP& troop = TwoMemberTroop();
  // Second 0 counts as a tenth second, so the anchor step runs.
  SetSecond(0);
  const float vTroop[4] = {1000.0f, 0.0f, 2000.0f, 1.0f};
  std::copy(vTroop, vTroop + 4, troop.m_vPos);
  // 12000 away diagonally (up +x, down -z).
  const float fStep = 12000.0f / std::sqrt(2.0f);
  troop.m_vGoal[0] = 1000.0f + fStep;
  troop.m_vGoal[2] = 2000.0f - fStep;
  UpdateTroopAnchor(ThinkWorld(), troop);
  // The trail of 5000 is split over two equal axes, about 3535.5 each. The anchor ends near
  // (4535.5, -1535.5), on the same side of the troop as before; a lost sign would put it on the
  // opposite side.
  const float fLeg = 5000.0f / std::sqrt(2.0f);
  EXPECT_NEAR(troop.m_vGoal[0], 1000.0f + fLeg, 1.0f);
  EXPECT_NEAR(troop.m_vGoal[2], 2000.0f - fLeg, 1.0f);
}

// ---- the garrison leader ------------------------------------------------------------------

TEST_F(TroopGroupTaskTest, AGarrisonTakesItsFirstMemberInActionAsLeader) {
  S_TROOP& troop = TwoMemberTroop();
  PlaceUnit(12, 4, 1, 300.0f, 700.0f);
  // Bit 2 marks the troop as a garrison, the kind that may replace its leader.
  troop.m_wFlags2 = 1u << 2;
  // Flag value 4 puts a unit out of action. With members 10 and 11 out, the search has to pass
  // slots 0 and 1 and settle on slot 2.
  Unit(10).m_byFlags = 4;
  Unit(11).m_byFlags = 4;
  // Type, value and place differ from the old leader's, so the checks below show that the troop
  // record takes them over from the new leader and does not just change the slot.
  Unit(12).m_dwUnitType = 350;
  Unit(12).m_fValue6 = 1.25f;
  ReplaceDefeatedTroopLeader(ThinkWorld(), troop);
  EXPECT_EQ(troop.m_dwLeaderPosition, 2u);
  EXPECT_EQ(troop.m_dwUnitType, 350u);
  EXPECT_EQ(troop.m_vPos[0], 300.0f);
  EXPECT_EQ(troop.m_vPos[2], 700.0f);
  EXPECT_EQ(troop.m_fWord10, 1.25f);

  // Every member out of action: nothing changes.
  Unit(12).m_byFlags = 4;
  troop.m_dwLeaderPosition = 0;
  ReplaceDefeatedTroopLeader(ThinkWorld(), troop);
  EXPECT_EQ(troop.m_dwLeaderPosition, 0u);

  // Not a garrison: the leader stays even when it is out.
  Unit(11).m_byFlags = 0;
  troop.m_wFlags2 = 0;
  ReplaceDefeatedTroopLeader(ThinkWorld(), troop);
  EXPECT_EQ(troop.m_dwLeaderPosition, 0u);
  // A garrison's leader in action stays.
  troop.m_wFlags2 = 1u << 2;
  Unit(10).m_byFlags = 0;
  ReplaceDefeatedTroopLeader(ThinkWorld(), troop);
  EXPECT_EQ(troop.m_dwLeaderPosition, 0u);
}

// ---- the level ----------------------------------------------------------------------------

TEST_F(TroopGroupTaskTest, LevelFollowsTheModifierTimers) {
  S_TROOP& troop = TwoMemberTroop();
  struct S_CASE {
    const char* m_pszName;
    uint32_t m_adwTimer[5];
    uint32_t m_dwLevel;
    uint32_t m_adwAfter[5];
  };
  // The rows fit a base of 2 with the first timer adding 2, the second adding 1, the third and
  // fourth taking 1 each and the fifth taking 2; all five give 2 + 2 + 1 - 1 - 1 - 2 = 1. The
  // timers are then counted down, and the extremes hold only while their own timer still runs: 4
  // drops to 3 without the first, 0 rises to 1 without the fifth.
  const S_CASE cases[] = {
      {"no timer", {0, 0, 0, 0, 0}, 2, {0, 0, 0, 0, 0}},
      {"fifth at 1: 0 computed, the timer ran out", {0, 0, 0, 0, 1}, 1, {0, 0, 0, 0, 0}},
      {"fifth at 2: stays 0", {0, 0, 0, 0, 2}, 0, {0, 0, 0, 0, 1}},
      {"first at 1: 4 computed, the timer ran out", {1, 0, 0, 0, 0}, 3, {0, 0, 0, 0, 0}},
      {"first at 5: stays 4", {5, 0, 0, 0, 0}, 4, {4, 0, 0, 0, 0}},
      {"second: 3", {0, 3, 0, 0, 0}, 3, {0, 2, 0, 0, 0}},
      {"all running cancel to 1", {2, 2, 2, 2, 2}, 1, {1, 1, 1, 1, 1}},
      {"third and fourth: 0, fifth not running", {0, 0, 4, 4, 0}, 1, {0, 0, 3, 3, 0}},
  };
  for (const S_CASE& c : cases) {
    troop.m_dwLevel = 2;
    // Counter 0 against a limit of 100 keeps the respawn rule from starting the third timer, so
    // just the timers of the row take effect.
    troop.m_dwWord29 = 0;
    troop.m_dwWord30 = 100;  // never reached by the soldier count
    for (uint32_t i = 0; i < 5; ++i) troop.m_Gauge[i] = {c.m_adwTimer[i], 9999};
    UpdateTroopLevel(ThinkWorld(), troop);
    EXPECT_EQ(troop.m_dwLevelCopy, c.m_dwLevel) << c.m_pszName;
    for (uint32_t i = 0; i < 5; ++i) {
      EXPECT_EQ(troop.m_Gauge[i].m_dwValue, c.m_adwAfter[i]) << c.m_pszName << " timer " << i;
    }
  }
  // A withdraw-marked troop keeps its level and timers.
  troop.m_wFlags = 1u << 3;
  troop.m_Gauge[0] = {5, 9999};
  UpdateTroopLevel(ThinkWorld(), troop);
  EXPECT_EQ(troop.m_Gauge[0].m_dwValue, 5u);
}

TEST_F(TroopGroupTaskTest, TheRespawnCounterStartsTheWeakTimerAndResets) {
  S_TROOP& troop = TwoMemberTroop();
  troop.m_dwLevel = 2;
  // The two members hold 3 + 4 = 7 soldiers, the total that the reset further down is compared
  // with.
  UnitSoldiers(10, 3);
  UnitSoldiers(11, 4);
  // Used up: the third timer runs 180 s (less under a lower cap); it is counted down at once.
  troop.m_dwWord29 = 20;
  troop.m_dwWord30 = 20;
  troop.m_Gauge[2] = {0, 9999};
  // Contact blocks the reset of the counter, so it is still 20 and starts the timer again in the
  // second step.
  World().m_TroopAi[4].m_dwFlags = kTroopAiActive | kTroopAiInContact;
  UpdateTroopLevel(ThinkWorld(), troop);
  EXPECT_EQ(troop.m_Gauge[2].m_dwValue, 179u);
  EXPECT_EQ(troop.m_dwLevelCopy, 1u);
  EXPECT_EQ(troop.m_dwWord29, 20u) << "in contact: not reset";
  troop.m_Gauge[2] = {0, 50};
  UpdateTroopLevel(ThinkWorld(), troop);
  EXPECT_EQ(troop.m_Gauge[2].m_dwValue, 49u);

  // Out of contact and back at the set-up soldier total: the counter starts over.
  troop.m_dwWord30 = 7;
  troop.m_dwWord29 = 3;
  World().m_TroopAi[4].m_dwFlags = kTroopAiActive;
  UpdateTroopLevel(ThinkWorld(), troop);
  EXPECT_EQ(troop.m_dwWord29, 0u);
  // A running raise timer starts it over too.
  troop.m_dwWord30 = 100;
  troop.m_dwWord29 = 3;
  troop.m_Gauge[1] = {5, 9999};
  UpdateTroopLevel(ThinkWorld(), troop);
  EXPECT_EQ(troop.m_dwWord29, 0u);
}

}  // namespace

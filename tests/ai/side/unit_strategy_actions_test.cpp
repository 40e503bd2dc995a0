// The abstract action requests: the once-a-second schedule, the damage between units
// with its level, morale and kind factors, the split of a hit between the leader's value
// and the soldier pool, soldier losses and the fighters they kill, the gate strike with
// its one-use handle, and the workers booked at gates and side posts.
#include "ai/side/unit_strategy_actions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "app/core/game_random.h"
#include "ai/side/side_ai.h"
#include "ai/side/side_posts.h"
#include "ai/troop/base_ai_gates.h"
#include "ai/world/side_workers.h"
#include "battle/records/base_record.h"
#include "stage/managers/base_post_operations.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_object.h"
#include "tests/ai/base_gate_stage.h"
#include "tests/ai/side/unit_strategy_fixture.h"
#include "tests/support/random_draws.h"

namespace {

using strategy_test::NextDraw;
using strategy_test::UnitStrategyTest;

constexpr uint32_t kFightAttackerUnit = 10;
constexpr uint32_t kFightDefenderUnit = 20;

// Unit 10 of troop 2 (side 0) fights unit 20 of troop 3 (side 1), 500 apart.
class StrategyFightTest : public UnitStrategyTest {
 protected:
  // The fight tests start from a pair that may engage: hostile sides, 500 apart with a range of
  // 1000, both records active. Each unit has an abstract leader of value 1000 and four abstract
  // soldiers.
  void SetUp() override {
    UnitStrategyTest::SetUp();
    AbstractUnit(kFightAttackerUnit, 2, 0, kJobFive, 1000.0f, 1000.0f);
    AbstractUnit(kFightDefenderUnit, 3, 1, kJobFive, 1000.0f, 1500.0f);
    // The target is a pointer into the world's own array of records, so changes to that record are
    // seen through it.
    World().m_UnitAi[kFightAttackerUnit].m_pTarget = &World().m_UnitAi[kFightDefenderUnit];
    World().m_UnitAi[kFightAttackerUnit].m_byActionRequest = 1;
  }
  S_UNIT& A() { return Unit(kFightAttackerUnit); }
  S_UNIT& B() { return Unit(kFightDefenderUnit); }
};

// One row of the damage table. The expected damage is a whole number because the result is
// truncated: 12.5 becomes 12.
struct S_DAMAGE_CASE {
  const char* m_pszName;
  int32_t m_nKindA;     // unit-type kind of the attacker
  uint32_t m_dwSoldiersA;  // its abstract soldiers
  bool m_bLeadA;        // its leader is abstract
  uint32_t m_dwLevelA, m_dwLevelB;
  uint32_t m_dwStrengthA, m_dwStrengthB;  // the sides' strength values
  uint32_t m_dwTypeB;
  int32_t m_nKindB;
  int32_t m_nExpected;
};

// The damage is a base from the fighters times a level factor, a morale factor from the two sides'
// strengths, and a factor for the defender's kind. Each row sets all of these inputs, so the rows
// do not depend on their order.
TEST_F(StrategyFightTest, DamageFollowsLevelsMoraleAndKinds) {
  const S_DAMAGE_CASE aCases[] = {
      // 100 x 0.125 x 1 x (1 x 1 x 1) x 1 = 12.5.
      {"named defender, equal levels and sides", 1, 0, true, 2, 2, 500, 500, kOfficerType, 0, 12},
      {"level-4 defender takes nothing", 1, 4, true, 4, 4, 500, 500, kPlainType, 1, 0},
      {"level-0 attacker deals nothing", 1, 4, true, 0, 0, 900, 0, kPlainType, 0, 0},
      // 8 x 4 x 5 = 160 is used as 32: 100 x 0.125 x 1 x 32 = 400.
      {"level and morale capped at 32", 1, 0, true, 4, 0, 900, 500, kOfficerType, 0, 400},
      // Soldiers 4 / (5 - 1) x 100 / 100 = 1, plus the leader: 20 x 0.125 x 2 = 5.
      {"soldiers and leader, generic kind 0 defender x 5", 0, 4, true, 2, 2, 500, 500, kPlainType, 0, 25},
      {"generic kind-1 defender x 2", 0, 4, true, 2, 2, 500, 500, kPlainType, 1, 10},
      {"embodied leader: soldiers only", 0, 4, false, 2, 2, 500, 500, kPlainType, 0, 12},
      // Morale 150 / 100 + 1 = 2.5; -200 / 400 + 1 = 0.5; below -300 0.25.
      {"morale ahead by 150", 1, 0, true, 2, 2, 650, 500, kOfficerType, 0, 31},
      {"morale behind by 200", 1, 0, true, 2, 2, 300, 500, kOfficerType, 0, 6},
      {"morale behind by 300", 1, 0, true, 2, 2, 200, 500, kOfficerType, 0, 3},
      {"morale behind by 301", 1, 0, true, 2, 2, 199, 500, kOfficerType, 0, 3},
      {"morale ahead by 400 or more", 1, 0, true, 2, 2, 950, 500, kOfficerType, 0, 62},
  };
  for (const S_DAMAGE_CASE& c : aCases) {
    // The kind is written to the unit type and not to the unit. Attacker and defender therefore
    // need different types here, or the second write would replace the first.
    UnitType(kSoldierType).m_nWord[S_UNIT_TYPE::kWordKind] = c.m_nKindA;
    UnitType(kPlainType).m_nWord[S_UNIT_TYPE::kWordKind] = c.m_nKindB;
    A().m_dwWord17 = c.m_dwSoldiersA;
    // Bit 0 of the second mask marks the leader as embodied, and an embodied leader adds nothing
    // to the abstract damage.
    A().m_dwSecondMask = c.m_bLeadA ? 0u : 1u;
    m_pState->m_Troop[2].m_dwLevelCopy = c.m_dwLevelA;
    m_pState->m_Troop[3].m_dwLevelCopy = c.m_dwLevelB;
    m_pState->m_Side[0].m_dwStrength = c.m_dwStrengthA;
    m_pState->m_Side[1].m_dwStrength = c.m_dwStrengthB;
    B().m_dwUnitType = c.m_dwTypeB;
    EXPECT_EQ(ComputeStrategicDamage(kFightAttackerUnit, kFightDefenderUnit), c.m_nExpected) << c.m_pszName;
  }
}

// The refusals are tried one at a time, with the previous condition restored in between. The range
// is inclusive: 1000 apart is still in range, 1001 is not.
TEST_F(StrategyFightTest, EngagementNeedsHostilityStrengthAndRange) {
  EXPECT_TRUE(CanEngageStrategically(Strategy(), kFightAttackerUnit, kFightDefenderUnit));
  B().m_vPos[2] = 2000.0f;  // exactly the range of 10 x 100
  EXPECT_TRUE(CanEngageStrategically(Strategy(), kFightAttackerUnit, kFightDefenderUnit));
  B().m_vPos[2] = 2001.0f;
  EXPECT_FALSE(CanEngageStrategically(Strategy(), kFightAttackerUnit, kFightDefenderUnit)) << "out of range";
  B().m_vPos[2] = 1500.0f;
  // Clearing the attacker's own mask is enough to stop the attack.
  m_pState->m_Side[0].m_dwHostileMask = 0;
  EXPECT_FALSE(CanEngageStrategically(Strategy(), kFightAttackerUnit, kFightDefenderUnit)) << "side 0 does not fight side 1";
  SetHostile(0, 1);
  // No soldier and an embodied leader together leave nobody to be hit in numbers.
  B().m_dwWord17 = 0;
  B().m_dwSecondMask = 1;
  EXPECT_FALSE(CanEngageStrategically(Strategy(), kFightAttackerUnit, kFightDefenderUnit)) << "no abstract fighter left";
  B().m_dwSecondMask = 0;
  World().m_UnitAi[kFightDefenderUnit].m_dwFlags = 0;
  EXPECT_FALSE(CanEngageStrategically(Strategy(), kFightAttackerUnit, kFightDefenderUnit)) << "inactive record";
}

// Each unit thinks once in 60 frames, on the frame whose remainder is its own number. For unit 10
// these are frames 10, 70 and so on, which spreads the units over the second.
TEST_F(StrategyFightTest, TheThinkRunsOnTheUnitsSecondForComputerUnitsOnly) {
  m_pState->m_Troop[2].m_dwLevelCopy = 3;
  // The stored opposing level starts below the attacker's 3, so the raise to 3 can be seen after
  // the attack.
  m_pState->m_Troop[3].m_dwWord24 = 1;
  EXPECT_FALSE(ThinkUnitStrategy(Strategy(kFightAttackerUnit + 1), kFightAttackerUnit)) << "not the unit's frame";
  EXPECT_EQ(B().m_dwStrength, 1000u);
  EXPECT_TRUE(ThinkUnitStrategy(Strategy(60 + kFightAttackerUnit), kFightAttackerUnit));
  EXPECT_LT(B().m_dwStrength, 1000u);
  EXPECT_EQ(m_pState->m_Troop[3].m_dwWord24, 3u) << "the target's troop saw a level-3 troop";
  // Troop 40 is no officer troop: its opposing level stays.
  m_pState->m_Troop[3].m_dwWord24 = 0;
  // The troop number comes from the AI record. With 40 in it the attack still takes place, but no
  // troop's opposing level is written.
  World().m_TroopAi[3].m_dwTroop = 40;
  EXPECT_TRUE(ThinkUnitStrategy(Strategy(kFightAttackerUnit), kFightAttackerUnit));
  EXPECT_EQ(m_pState->m_Troop[3].m_dwWord24, 0u);
  World().m_TroopAi[3].m_dwTroop = 3;

  SetUpPlayer(1, 0, 5, kFightAttackerUnit);
  EXPECT_FALSE(ThinkUnitStrategy(Strategy(kFightAttackerUnit), kFightAttackerUnit)) << "player 1's unit";
  ResetPlayers();
  World().m_UnitAi[kFightAttackerUnit].m_byActionRequest = 5;
  EXPECT_FALSE(ThinkUnitStrategy(Strategy(kFightAttackerUnit), kFightAttackerUnit)) << "no such request";
  World().m_UnitAi[kFightAttackerUnit].m_byActionRequest = 1;
  World().m_UnitAi[kFightAttackerUnit].m_pTarget = nullptr;
  EXPECT_FALSE(ThinkUnitStrategy(Strategy(kFightAttackerUnit), kFightAttackerUnit)) << "no target";
  World().m_UnitAi[kFightAttackerUnit].m_dwFlags = 0;
  // The target is put back, so the cleared flags are what refuse this last call.
  World().m_UnitAi[kFightAttackerUnit].m_pTarget = &World().m_UnitAi[kFightDefenderUnit];
  EXPECT_FALSE(ThinkUnitStrategy(Strategy(kFightAttackerUnit), kFightAttackerUnit)) << "inactive";
}

// B of one fighter without a pool: the whole hit falls on the leader's value.
TEST_F(StrategyFightTest, TheValueFloorKeeps666ForEver) {
  AbstractUnit(kFightDefenderUnit, 3, 1, kJobOne, 1000.0f, 1500.0f);
  B().m_dwStrength = 700;
  B().m_byFlags = 1u << 3;
  ApplyStrategicDamage(kFightAttackerUnit, kFightDefenderUnit, 100);
  EXPECT_EQ(B().m_dwStrength, 666u);
  ApplyStrategicDamage(kFightAttackerUnit, kFightDefenderUnit, 100);
  EXPECT_EQ(B().m_dwStrength, 666u);
  // No defeat was reported; kUnitCount is the number that stands for no unit.
  EXPECT_EQ(s_dwDefeated, kUnitCount);

  B().m_byFlags = 0;
  // The floor flag is already off at this point, so the kind alone prevents the loss.
  UnitType(kSoldierType).m_nWord[S_UNIT_TYPE::kWordKind] = 8;
  ApplyStrategicDamage(kFightAttackerUnit, kFightDefenderUnit, 100);
  EXPECT_EQ(B().m_dwStrength, 666u) << "kind 8 loses nothing";
  UnitType(kSoldierType).m_nWord[S_UNIT_TYPE::kWordKind] = 0;
  ApplyStrategicDamage(kFightAttackerUnit, kFightDefenderUnit, 100);
  EXPECT_EQ(B().m_dwStrength, 566u);
}

// A value below the hit ends at 0 and the leader falls. The unit then loses its leader's slot, its
// last fighter and, having no soldiers, its place in the action, and the defeat is reported with
// the attacker as its cause.
TEST_F(StrategyFightTest, ALeaderWithoutValueFallsToItsAttacker) {
  AbstractUnit(kFightDefenderUnit, 3, 1, kJobOne, 1000.0f, 1500.0f, kOfficerType);
  B().m_dwStrength = 50;
  ApplyStrategicDamage(kFightAttackerUnit, kFightDefenderUnit, 100);
  EXPECT_EQ(B().m_dwStrength, 0u);
  EXPECT_EQ(B().m_dwFirstMask & 1u, 0u) << "the leader's slot is cleared";
  EXPECT_EQ(B().m_dwWord8, 0u);
  EXPECT_NE(B().m_byFlags & 0x2, 0) << "no leader";
  EXPECT_NE(B().m_byFlags & 0x4, 0) << "no soldier left: out of action";
  EXPECT_EQ(s_dwDefeated, kFightDefenderUnit);
  EXPECT_EQ(s_dwDefeater, kFightAttackerUnit);
}

// B's pool of 400 takes 400 / 1400 of a hit, its abstract leader 1000 / 1400; each
// share gets a tenth of its draw before it is truncated: a hit of 10 is 7.14 and 2.86.
TEST_F(StrategyFightTest, AHitIsSplitBetweenLeaderAndPool) {
  // Two draws of 9 and 0 mod 10: losses 8 (7.14 + 0.9) and 2 (2.86 + 0.0).
  test_support::SeedWithDraws({9, 0});
  ApplyStrategicDamage(kFightAttackerUnit, kFightDefenderUnit, 10);
  EXPECT_EQ(B().m_dwStrength, 992u);
  EXPECT_EQ(B().m_dwWord13, 398u);
  EXPECT_EQ(B().m_dwWord17, 4u) << "a deficit below one soldier's pool costs nobody";

  // An embodied leader takes nothing; the pool its share.
  B().m_dwSecondMask = 1;
  ApplyStrategicDamage(kFightAttackerUnit, kFightDefenderUnit, 140);
  EXPECT_EQ(B().m_dwStrength, 992u);
  EXPECT_EQ(B().m_dwWord13, 358u);
  // The pool runs short of three soldiers' share: the losses cost soldiers.
  ApplyStrategicDamage(kFightAttackerUnit, kFightDefenderUnit, 1050);  // 300 off the pool
  EXPECT_EQ(B().m_dwWord13, 58u);
  EXPECT_EQ(B().m_dwWord17, 1u) << "loss 300 / 100 = 3 soldiers";
  // Two fighters remain, the leader and one soldier, so the embodied leader still counts in this
  // number.
  EXPECT_EQ(B().m_dwWord8, 2u);
}

// One row of the soldier-loss table: the soldiers and pool before the loss, the loss itself, and
// the soldiers expected to be left.
struct S_LOSS_CASE {
  const char* m_pszName;
  uint32_t m_dwJob;
  uint32_t m_dwSoldiers;  // n
  uint32_t m_dwPool;      // m
  int32_t m_nLoss;
  uint32_t m_dwSoldiersAfter;
};

// Job five: 100 of the pool per soldier.
TEST_F(StrategyFightTest, SoldierLossesFollowThePool) {
  const S_LOSS_CASE aCases[] = {
      {"a pool of 0 costs every soldier", kJobFive, 4, 0, 0, 0},
      {"a deficit under one soldier costs nobody", kJobFive, 4, 350, 500, 4},
      {"loss / per-soldier pool", kJobFive, 4, 200, 250, 2},
      {"a loss beyond the soldiers takes them all", kJobFive, 4, 100, 900, 0},
      {"a worn pool costs one", kJobFive, 4, 150, 0, 3},  // 250 / 4 = 62.5 > 0.56 x 100
      {"a job of one fighter loses nobody", kJobOne, 4, 0, 500, 4},
      {"a per-soldier pool of 0 loses nobody", kJobNoPool, 4, 0, 500, 4},
      {"no abstract soldier left", kJobFive, 0, 0, 500, 0},
  };
  for (const S_LOSS_CASE& c : aCases) {
    AbstractUnit(kFightDefenderUnit, 3, 1, c.m_dwJob, 1000.0f, 1500.0f);
    // Five slots and five fighters, whatever the row's number of soldiers, so the fighters left
    // can be checked as 5 minus the killed.
    B().m_dwWord7 = B().m_dwWord8 = 5;
    // Bit 0 is the leader and the bits above it are the soldiers: 4 soldiers give 0x1f, and none
    // gives 0x1.
    B().m_dwFirstMask = (1u << (c.m_dwSoldiers + 1)) - 1;
    B().m_dwWord17 = c.m_dwSoldiers;
    B().m_dwWord13 = c.m_dwPool;
    SetRandomSeed(5);
    ApplySoldierLoss(kFightDefenderUnit, c.m_nLoss);
    EXPECT_EQ(B().m_dwWord17, c.m_dwSoldiersAfter) << c.m_pszName;
    const uint32_t dwKilled = c.m_dwSoldiers - c.m_dwSoldiersAfter;
    EXPECT_EQ(B().m_dwWord8, 5u - dwKilled) << c.m_pszName;
    // The shift leaves the leader out. Count and slots are two records of the same soldiers and
    // must be lowered together.
    EXPECT_EQ(static_cast<uint32_t>(std::popcount(B().m_dwFirstMask >> 1)), c.m_dwSoldiersAfter)
        << c.m_pszName << ": the slots follow the count";
    // Rows with another job must return before drawing. Job five is left out, because its rows may
    // draw even where nobody dies.
    if (dwKilled == 0 && c.m_dwSoldiers == c.m_dwSoldiersAfter && c.m_dwJob != kJobFive) {
      EXPECT_EQ(GetRandomSeed(), 5u) << c.m_pszName << ": nothing drawn";
    }
  }
}

// Goes from the highest slot down and draws for each abstract soldier until the kills owed are
// made. A draw of 4 kills and one of 5 spares. The result is the number of kills still owed, for
// the caller to settle in another way.
TEST_F(StrategyFightTest, ChanceKillsTakeFivePercentFromTheTopSlotDown) {
  // A first draw that spares the top soldier (slot 4) and a second that kills slot 3.
  const uint32_t dwStart = 1;
  test_support::SeedWithDraws({5, 4}, dwStart);
  EXPECT_EQ(KillAbstractFightersByChance(kFightDefenderUnit, 1), 0u);
  // Bit 3 is gone from 0x1f, while slot 4, which was asked first, survived.
  EXPECT_EQ(B().m_dwFirstMask, 0x17u) << "slot 3 died";
  uint32_t dwAfter = dwStart;
  NextDraw(&dwAfter);
  NextDraw(&dwAfter);
  EXPECT_EQ(GetRandomSeed(), dwAfter) << "the kill ends the draws";

  // Embodied slots are skipped without a draw; a unit of one slot owes every kill.
  B().m_dwFirstMask = 0x1f;
  // All four soldiers are embodied and the leader is not. No draw takes place, so the leader is no
  // candidate for these kills either.
  B().m_dwSecondMask = 0x1e;
  const uint32_t dwSeed = GetRandomSeed();
  EXPECT_EQ(KillAbstractFightersByChance(kFightDefenderUnit, 2), 2u);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  // A unit of one slot has no soldier's slot to go through, so all three kills come back as owed.
  B().m_dwWord7 = 1;
  EXPECT_EQ(KillAbstractFightersByChance(kFightDefenderUnit, 3), 3u);
}

// Unlike the kills by chance, this makes all the kills asked for as long as there are soldiers.
// The seed decides who dies but not how many.
TEST_F(StrategyFightTest, EvenKillsTakeExactlyTheKillsOwed) {
  for (uint32_t dwSeed : {1u, 2u, 3u, 99u}) {
    B().m_dwFirstMask = 0x1f;
    SetRandomSeed(dwSeed);
    EXPECT_EQ(KillAbstractFightersEvenly(kFightDefenderUnit, 2), 0u);
    EXPECT_EQ(std::popcount(B().m_dwFirstMask >> 1), 2) << "seed " << dwSeed;
    EXPECT_EQ(B().m_dwFirstMask & 1u, 1u) << "the leader is never taken";
  }
  // The leader and two soldiers: both soldiers die and 5 - 2 = 3 kills are returned.
  B().m_dwFirstMask = 0x7;
  EXPECT_EQ(KillAbstractFightersEvenly(kFightDefenderUnit, 5), 3u) << "two to kill, three owed still";
  EXPECT_EQ(B().m_dwFirstMask, 0x1u);
}

// Base 3's gate 2 is a stage object of life 300, closed and standing; unit 10 has four
// abstract soldiers and its abstract leader.
class StrategyGateTest : public UnitStrategyTest {
 protected:
  static constexpr uint32_t kGateBase = 3;
  static constexpr uint32_t kGate = 2;

  void SetUp() override {
    UnitStrategyTest::SetUp();
    // A fatal check inside Build ends only Build itself. The wrapper stops the set-up as well, so
    // that no test runs on a half-built stage.
    ASSERT_NO_FATAL_FAILURE(m_Stage.Build(kGateBase, kGate, 300.0f, 300.0f));

    S_BASE& base = m_pState->m_Base[kGateBase];
    base.m_dwIndex = kGateBase;
    // Makes sure that the base's post really leads to the built gate before any test relies on its
    // life value.
    ASSERT_EQ(GetBasePostObject(base, kGate), &m_Gate);
    base.m_dwSide = 1;
    base.m_Post[kGate].m_dwState = 1;  // closed
    S_BASE_GATE_AI& entry = Entry();
    entry.m_byBase = kGateBase;
    entry.m_byGate = kGate;
    entry.m_byActive = 1;
    AbstractUnit(kFightAttackerUnit, 2, 0, kJobFive, 1000.0f, 1000.0f);
    Record().m_byActionRequest = 2;
  }
  void TearDown() override {
    // The stage is taken down before the base fixture's own teardown, in the reverse order of the
    // set-up.
    ai_test::CBaseGateStage::Destroy();
    UnitStrategyTest::TearDown();
  }
  S_BASE_GATE_AI& Entry() { return World().m_BaseAi[kGateBase].m_Gate[kGate]; }
  S_UNIT_AI& Record() { return World().m_UnitAi[kFightAttackerUnit]; }

  ai_test::CBaseGateStage m_Stage;
  // The two references reach into m_Stage. Members are initialised in the order of their
  // declaration, so m_Stage must stay above them.
  S_STAGE_GROUP_STATE& m_Group = m_Stage.m_Group;
  S_COLL_PIECE& m_Gate = m_Stage.m_Gate;
};

// The handle is spent by the strike, so one order gives one strike. A second call without a new
// handle reports false and leaves the gate alone.
TEST_F(StrategyGateTest, AGateHandleStrikesOnce) {
  EXPECT_EQ(GetGateDamage(kFightAttackerUnit), 10) << "2 x (4 soldiers + the leader)";
  // The same packing as for the side posts: base in the second byte, gate in the low byte, here 3
  // x 256 + 2 = 770.
  Record().m_nActionSlot[1] = static_cast<int32_t>(kGateBase * 256 + kGate);
  EXPECT_TRUE(UnitStrategyType2(Strategy(), kFightAttackerUnit));
  EXPECT_EQ(GetBaseObjectValue(m_pState->m_Base[kGateBase], kGate), 290);
  EXPECT_EQ(Record().m_nActionSlot[1], kNoGateHandle);
  EXPECT_FALSE(UnitStrategyType2(Strategy(), kFightAttackerUnit)) << "the handle is used";
  EXPECT_EQ(GetBaseObjectValue(m_pState->m_Base[kGateBase], kGate), 290);

  // An open gate is not struck, but the handle is used all the same.
  m_pState->m_Base[kGateBase].m_Post[kGate].m_dwState = 2;
  Record().m_nActionSlot[1] = static_cast<int32_t>(kGateBase * 256 + kGate);
  // True means that the handle named a gate and was used, not that the gate lost anything.
  EXPECT_TRUE(UnitStrategyType2(Strategy(), kFightAttackerUnit));
  EXPECT_EQ(GetBaseObjectValue(m_pState->m_Base[kGateBase], kGate), 290);
  EXPECT_EQ(Record().m_nActionSlot[1], kNoGateHandle);
}

// 29 soldiers and the leader are 30 fighters, counted as 10, so the damage stops at 2 x 10 = 20.
// With no soldier and an embodied leader nobody is left to strike in numbers.
TEST_F(StrategyGateTest, GateDamageCountsTenFightersAtMost) {
  Unit(kFightAttackerUnit).m_dwWord17 = 29;
  EXPECT_EQ(GetGateDamage(kFightAttackerUnit), 20);
  Unit(kFightAttackerUnit).m_dwWord17 = 0;
  Unit(kFightAttackerUnit).m_dwSecondMask = 1;
  EXPECT_EQ(GetGateDamage(kFightAttackerUnit), 0);
}

// A base out of range, two gates out of range and a negative number. The handle is cleared in
// these cases too, so a bad one is not tried again every second.
TEST_F(StrategyGateTest, AHandleNamingNoGateDoesNothing) {
  for (int32_t nHandle : {20 * 256 + 0, 3 * 256 + 4, 3 * 256 + 255, -7}) {
    Record().m_nActionSlot[1] = nHandle;
    EXPECT_FALSE(UnitStrategyType2(Strategy(), kFightAttackerUnit)) << nHandle;
    EXPECT_EQ(Record().m_nActionSlot[1], kNoGateHandle) << nHandle;
  }
  EXPECT_EQ(GetBaseObjectValue(m_pState->m_Base[kGateBase], kGate), 300);
}

// Gate work needs a target base and movement state 10 together, so each is tried without the other
// before the booking.
TEST_F(StrategyGateTest, GateWorkBooksAFighterAtTheTargetBase) {
  S_TROOP_AI& troop = World().m_TroopAi[2];
  Record().m_byActionRequest = 3;
  troop.m_dwMoveState = 10;
  troop.m_byMoveSpot = kAiNoSpot;
  EXPECT_FALSE(UnitStrategyType3(Strategy(), kFightAttackerUnit)) << "no target base";
  troop.m_byMoveSpot = kGateBase;
  troop.m_dwMoveState = 9;
  EXPECT_FALSE(UnitStrategyType3(Strategy(), kFightAttackerUnit)) << "not at work";
  troop.m_dwMoveState = 10;

  // A unit of one slot sends its leader without a draw; again it stays where it is.
  Unit(kFightAttackerUnit).m_dwWord7 = 1;
  SetRandomSeed(9);
  // The first booking goes through the scheduler, which shows that request 3 leads to the gate
  // work. The second calls the work directly to show that it does not book twice.
  ASSERT_TRUE(ThinkUnitStrategy(Strategy(kFightAttackerUnit), kFightAttackerUnit));
  EXPECT_EQ(GetRandomSeed(), 9u);
  ASSERT_TRUE(UnitStrategyType3(Strategy(), kFightAttackerUnit));
  uint32_t dwBooked = 0;
  for (const S_SIDE_WORKER& worker : Entry().m_Worker) {
    if (worker.m_wUnit == kFightAttackerUnit) {
      ++dwBooked;
      EXPECT_EQ(worker.m_wMember, 0);
      // Workers booked in numbers carry this mark in place of an officer.
      EXPECT_EQ(worker.m_wOfficer, kAbstractWorkerOfficer);
    }
  }
  EXPECT_EQ(dwBooked, 1u);
  // An embodied leader is nobody's worker in numbers.
  Entry() = S_BASE_GATE_AI{};
  Entry().m_byBase = kGateBase, Entry().m_byGate = kGate, Entry().m_byActive = 1;
  Unit(kFightAttackerUnit).m_dwWord7 = 0;
  Unit(kFightAttackerUnit).m_dwSecondMask = 1;
  UnitStrategyType3(Strategy(), kFightAttackerUnit);
  EXPECT_EQ(Entry().m_Worker[0].m_wUnit, kAiNoUnit);
}

// Unit 10 of the attacking side works for plan 0 (movement state 11).
class StrategyPostTest : public UnitStrategyTest {
 protected:
  // Job one has a single fighter, so the worker sent is member 0, and Holds can look for exactly
  // that pair.
  void SetUp() override {
    UnitStrategyTest::SetUp();
    AbstractUnit(kFightAttackerUnit, 2, 0, kJobOne, 1000.0f, 1000.0f);
    World().m_TroopAi[2].m_dwMoveState = 11;
    Record().m_bySidePlan = 0;
    Record().m_byActionRequest = 4;
  }
  S_UNIT_AI& Record() { return World().m_UnitAi[kFightAttackerUnit]; }
  // Writes the class to the unit type, so it applies to all units of this type and not to unit 10
  // alone.
  void SetClass(int32_t nClass) { UnitType(kSoldierType).m_nWord[S_UNIT_TYPE::kWordVariant] = nClass; }
  // Tells whether unit 10's leader is booked at a post, in whichever place.
  static bool Holds(const S_SIDE_WORKER (&workers)[kPostWorkerCount]) {
    for (const S_SIDE_WORKER& worker : workers) {
      if (worker.m_wUnit == kFightAttackerUnit && worker.m_wMember == 0) return true;
    }
    return false;
  }
};

// Both conditions are needed: a side plan in the unit's record and movement state 11 in its
// troop's. State 10, which serves for gate work, does not do.
TEST_F(StrategyPostTest, PostWorkNeedsThePlanAndTheWorkState) {
  SetClass(29);
  Record().m_bySidePlan = kAiNoSide;
  EXPECT_FALSE(UnitStrategyType4(Strategy(), kFightAttackerUnit)) << "no side plan";
  Record().m_bySidePlan = 0;
  World().m_TroopAi[2].m_dwMoveState = 10;
  EXPECT_FALSE(UnitStrategyType4(Strategy(), kFightAttackerUnit));
  World().m_TroopAi[2].m_dwMoveState = 11;
  ASSERT_TRUE(ThinkUnitStrategy(Strategy(kFightAttackerUnit), kFightAttackerUnit));
  // Unit 10 is member 0 of its troop: the kind-3 slots come first.
  EXPECT_TRUE(Holds(Side().m_Kind3[0].m_Worker));
  ASSERT_TRUE(UnitStrategyType4(Strategy(), kFightAttackerUnit));
  // The second call finds the worker at slot 0 and does not book it again at the next one.
  EXPECT_FALSE(Holds(Side().m_Kind3[1].m_Worker)) << "a booked worker stays at its post";
  SetClass(7);
  // Copying the empty slot over slot 0 removes the worker, so a new booking there would be seen.
  Side().m_Kind3[0] = Side().m_Kind3[1];
  // The request still counts as handled for a class that works at no post; it just books nobody.
  ASSERT_TRUE(UnitStrategyType4(Strategy(), kFightAttackerUnit));
  EXPECT_FALSE(Holds(Side().m_Kind3[0].m_Worker)) << "no worker class";
}

// This class moves one step per call: into a closed kind-3 slot, from there to a kind-5 crew, and
// then to starting the fire. The test checks the state after each call, since two steps in one
// call would show the wrong order.
TEST_F(StrategyPostTest, CrewWorkersMoveFromAClosedSlotToAKind5Crew) {
  SetClass(31);
  UnitStrategyType4(Strategy(), kFightAttackerUnit);
  for (const S_SIDE_AI_SLOT& slot : Side().m_Kind3) EXPECT_FALSE(Holds(slot.m_Worker)) << "no slot closed yet";
  // The worker joins the closed kind-3 slot, then leaves it for a crew, which reopens it.
  Side().m_Kind3[2].m_byFlags |= kSidePostClosed;
  UnitStrategyType4(Strategy(), kFightAttackerUnit);
  ASSERT_TRUE(Holds(Side().m_Kind3[2].m_Worker));
  // Leaving for the crew releases the slot, so it loses its closed flag and its worker together.
  UnitStrategyType4(Strategy(), kFightAttackerUnit);
  EXPECT_EQ(Side().m_Kind3[2].m_byFlags & kSidePostClosed, 0) << "released";
  EXPECT_FALSE(Holds(Side().m_Kind3[2].m_Worker));
  // The count is one past the last assignment and means not found. The crew may be any vacant one,
  // so the test looks for the worker.
  uint32_t dwCrew = S_SIDE_AI::kAssignmentCount;
  for (uint32_t i = 0; i < S_SIDE_AI::kAssignmentCount; ++i) {
    if (Holds(Side().m_Assignment[i].m_Worker)) dwCrew = i;
  }
  ASSERT_LT(dwCrew, S_SIDE_AI::kAssignmentCount);
  // Joining the crew does not start the countdown yet; that is left to the next call.
  EXPECT_EQ(Side().m_Assignment[dwCrew].m_byFireCountdown, kKind5FireIdle);
  // At its crew the worker starts the fire countdown.
  UnitStrategyType4(Strategy(), kFightAttackerUnit);
  EXPECT_EQ(Side().m_Assignment[dwCrew].m_byFireCountdown, kKind5FireDelay);
}

}  // namespace

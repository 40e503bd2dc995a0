// The siege attrition of a side plan: its five-second schedule per side, the defenders'
// pressure, the wear of the attackers' role troop 3 and of the defenders' role-1 leader,
// the siege object worn through the kind-4 post, and the shift of work to a kind-5 crew.
#include "ai/side/siege_attrition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/core/game_random.h"
#include "ai/side/side_ai.h"
#include "ai/side/side_posts.h"
#include "battle/core/side_plan.h"
#include "tests/ai/side/unit_strategy_fixture.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_stage_double.h"
#include "tests/support/random_draws.h"

namespace {

using strategy_test::NextDraw;
using strategy_test::UnitStrategyTest;

constexpr uint32_t kRole3Troop = 4;   // attackers (side 0), units 30 and 31
constexpr uint32_t kRole1Troop = 5;   // defenders (side 1), unit 40
constexpr uint32_t kRole3First = 30;
constexpr uint32_t kRole3Second = 31;
constexpr uint32_t kRole1Leader = 40;

// Plan 0 in state 2 with its rectangle (40000, 40000)-(60000, 60000); side 0 attacks,
// side 1 defends.
class SiegeAttritionTest : public UnitStrategyTest {
 protected:
  // Sets up the state that the tests below disturb one condition at a time: an attack inside the
  // rectangle, two abstract units in role troop 3, and one abstract leader in role troop 1, all
  // standing inside the rectangle.
  void SetUp() override {
    UnitStrategyTest::SetUp();
    S_SIDE_PLAN& plan = Plan();
    plan.m_nState = S_SIDE_PLAN::kStateInRect;
    plan.m_nRectX0 = plan.m_nRectZ0 = 40000;
    plan.m_nRectX1 = plan.m_nRectZ1 = 60000;
    AbstractUnit(kRole3First, kRole3Troop, 0, kStrategyJob, 50000.0f, 50000.0f);
    // The officer type makes this unit's leader a named one, which the defeat at the end of the
    // pressure test depends on.
    AbstractUnit(kRole3Second, kRole3Troop, 0, kStrategyJob, 50000.0f, 50000.0f, kOfficerType);
    AbstractUnit(kRole1Leader, kRole1Troop, 1, kStrategyJob, 50000.0f, 50000.0f);
    plan.m_nTroop[3] = static_cast<int32_t>(kRole3Troop);
    plan.m_nTroop[1] = static_cast<int32_t>(kRole1Troop);
  }
  static constexpr uint32_t kStrategyJob = kJobFive;

  // Troop t of the defending side working for plan 0.
  void DefendingTroop(uint32_t dwTroop) {
    S_TROOP_AI& record = PlaceTroop(dwTroop, 1, 1, 50000.0f, 50000.0f);
    // The pressure counts a defending troop only if its record works for the plan in question, so
    // placing the troop alone would not be enough.
    record.m_bySidePlan = 0;
  }
  // Player p stands with troop t at (x, z) on the side.
  void PlayerTroopAt(uint32_t p, uint32_t dwSide, uint32_t dwTroop, float fX, float fZ) {
    SetUpPlayer(p, dwSide, 0);
    // The rectangle test goes by the position of the player's troop, so the player has to be tied
    // to a troop before that troop is placed.
    GetPlayerInfo().m_Player[p].m_nTroop = static_cast<int32_t>(dwTroop);
    m_pState->m_Troop[dwTroop].m_vPos[0] = fX;
    m_pState->m_Troop[dwTroop].m_vPos[2] = fZ;
  }
};

// The attrition runs once in 300 frames, shifted by the number passed in: for 1 these are frames
// 1, 301 and 601. The shift keeps different sides from working on the same frame.
TEST_F(SiegeAttritionTest, ASidesAttritionRunsOnItsFramesOnly) {
  S_SIDE_PLAN& plan = m_pState->m_SidePlan[1];
  plan.m_nSide = 1;
  plan.m_nState = S_SIDE_PLAN::kStateInRect;
  std::vector<uint32_t> aRan;
  for (uint32_t f = 0; f < 700; ++f) {
    // Nothing else in the loop draws a random number, so a changed seed shows that the step did
    // its work on this frame.
    const uint32_t dwSeed = GetRandomSeed();
    StepSideSiegeAttrition(Strategy(f), 1);
    if (GetRandomSeed() != dwSeed) aRan.push_back(f);
  }
  EXPECT_EQ(aRan, std::vector<uint32_t>({1, 301, 601}));

  const uint32_t dwSeed = GetRandomSeed();
  // Frame 301 is one on which the step would run, so the state, the missing attacker and the
  // number without a plan are what stop the three calls.
  plan.m_nState = S_SIDE_PLAN::kStateAttack;
  StepSideSiegeAttrition(Strategy(301), 1);
  plan.m_nState = S_SIDE_PLAN::kStateInRect;
  plan.m_nSide = 3;
  StepSideSiegeAttrition(Strategy(301), 1);
  StepSideSiegeAttrition(Strategy(301), 3);
  EXPECT_EQ(GetRandomSeed(), dwSeed) << "no attack in the rectangle, no attacker, no plan";
}

// The pressure is 25 x the counted troops, at most 2, x 2 if no player defends, x 4 if another
// plan's siege has finished. Three troops with both factors give 25 x 2 x 2 x 4 = 400.
TEST_F(SiegeAttritionTest, DefenderPressureCountsTwoTroopsAtMost) {
  EXPECT_EQ(GetDefenderPressure(Strategy(), 0), 0);
  DefendingTroop(6);
  EXPECT_EQ(GetDefenderPressure(Strategy(), 0), 50) << "25 x 1, doubled without a player defending";
  DefendingTroop(7);
  DefendingTroop(8);
  EXPECT_EQ(GetDefenderPressure(Strategy(), 0), 100) << "three troops count 2";
  // Player 1 on side 1 removes the doubling: 25 x 2 = 50.
  SetUpPlayer(1, 1, 0);
  EXPECT_EQ(GetDefenderPressure(Strategy(), 0), 50) << "a player defends";
  m_pState->m_SidePlan[2].m_nSide = 2;
  m_pState->m_SidePlan[2].m_nState = S_SIDE_PLAN::kStateFinished;
  EXPECT_EQ(GetDefenderPressure(Strategy(), 0), 200) << "another plan's siege is over";
  ResetPlayers();
  EXPECT_EQ(GetDefenderPressure(Strategy(), 0), 400);
  // Without an attacking side the finished plan no longer counts, so the fourfold factor is gone
  // for the checks that follow.
  m_pState->m_SidePlan[2].m_nSide = 3;

  // Troops that do not count: another plan, another side, inactive, a player's, 36 on.
  World().m_TroopAi[6].m_bySidePlan = 1;
  m_pState->m_Troop[7].m_dwSide = 0;
  World().m_TroopAi[8].m_dwFlags = 0;
  EXPECT_EQ(GetDefenderPressure(Strategy(), 0), 0);
  DefendingTroop(8);
  // Troop 8 was just made valid again, so its belonging to a player is what keeps it out.
  PlayerTroopAt(0, 0, 8, 0.0f, 0.0f);
  DefendingTroop(36);
  EXPECT_EQ(GetDefenderPressure(Strategy(), 0), 0);
}

// The wear picks a unit of role troop 3 whose leader is abstract and takes the whole pressure from
// that leader's value. Units with an embodied leader are left to the fight on the field.
TEST_F(SiegeAttritionTest, RoleTroop3LosesThePressureFromAnAbstractLedMember) {
  DefendingTroop(6);
  DefendingTroop(7);  // pressure 100
  Unit(kRole3First).m_dwSecondMask = 1;  // on the field: no victim
  // Several seeds are tried because the victim is drawn. With one unit ruled out, each of them
  // must end at the other.
  for (uint32_t dwSeed : {3u, 4u, 5u, 6u}) {
    SetRandomSeed(dwSeed);
    Unit(kRole3Second).m_dwStrength = 1000;
    WearRoleTroop3(Strategy(), 0);
    EXPECT_EQ(Unit(kRole3Second).m_dwStrength, 900u) << "seed " << dwSeed;
    EXPECT_EQ(Unit(kRole3First).m_dwStrength, 1000u);
  }
  // A player in the rectangle keeps the siege for the fight; the edge x1 is outside.
  PlayerTroopAt(0, 0, 9, 60000.0f, 50000.0f);
  WearRoleTroop3(Strategy(), 0);
  EXPECT_EQ(Unit(kRole3Second).m_dwStrength, 900u - 100u);
  // Just inside the edge. The wear stops before the victim is chosen, which the unchanged seed
  // confirms.
  m_pState->m_Troop[9].m_vPos[0] = 59999.9f;
  const uint32_t dwSeed = GetRandomSeed();
  WearRoleTroop3(Strategy(), 0);
  EXPECT_EQ(Unit(kRole3Second).m_dwStrength, 800u);
  EXPECT_EQ(GetRandomSeed(), dwSeed) << "nothing drawn";
  ResetPlayers();

  // The last of the value defeats the named leader, by no unit.
  Unit(kRole3Second).m_dwStrength = 60;
  WearRoleTroop3(Strategy(), 0);
  EXPECT_EQ(Unit(kRole3Second).m_dwStrength, 0u);
  EXPECT_EQ(Unit(kRole3Second).m_dwFirstMask & 1u, 0u);
  EXPECT_EQ(s_dwDefeated, kRole3Second);
  // kUnitCount is one past the last unit and stands for a defeat that no unit caused.
  EXPECT_EQ(s_dwDefeater, kUnitCount);
}

// The leader of role troop 1 loses a drawn amount while role troop 3 still has a unit in play. The
// table then breaks one condition per row and expects the value to stay.
TEST_F(SiegeAttritionTest, TheRole1LeaderWearsWhileRoleTroop3Holds) {
  SetRandomSeed(11);
  uint32_t dwSeed = 11;
  // The expected loss is worked out from a copy of the seed, so the game's own generator is not
  // moved. The two low bits give 0 to 3, hence 4 to 7 times 50, or 200 to 350.
  const uint32_t dwWear = ((NextDraw(&dwSeed) & 3u) + 4u) * 50u;
  WearRole1Leader(Strategy(), 0);
  EXPECT_EQ(Unit(kRole1Leader).m_dwStrength, 1000u - dwWear);
  EXPECT_GE(dwWear, 200u);
  EXPECT_LE(dwWear, 350u);

  struct S_CASE {
    const char* m_pszName;
    std::function<void()> m_Set;
  };
  const S_CASE aCases[] = {
      {"role troop 3 out of play",
       [this] {
         // The two units get different flag bits, so the row shows that either bit takes a unit
         // out of play.
         Unit(kRole3First).m_byFlags = 4;
         Unit(kRole3Second).m_byFlags = 1;
       }},
      {"no kind-0 target", [this] { Plan().m_nGroup2Count = 0; }},
      {"the leader on the field", [this] { Unit(kRole1Leader).m_dwSecondMask = 1; }},
      {"the leader out of play", [this] { Unit(kRole1Leader).m_byFlags = 2; }},
      // The place past the members names no leader (not unit 0).
      {"the leader's place past the members", [this] { m_pState->m_Troop[kRole1Troop].m_dwLeaderPosition = 3; }},
      {"no role troop 1", [this] { Plan().m_nTroop[1] = 80; }},
      {"a player in the rectangle", [this] { PlayerTroopAt(1, 0, 9, 45000.0f, 45000.0f); }},
  };
  // If a leader that cannot be found were read as unit 0, this unit would take the loss. It is put
  // in play so that the check in the loop can notice that.
  AbstractUnit(0, 10, 2, kStrategyJob, 0.0f, 0.0f);  // another side's unit, in play
  for (const S_CASE& c : aCases) {
    // The value is read afresh for each row, because the wear before the table has already lowered
    // it.
    const uint32_t dwValue = Unit(kRole1Leader).m_dwStrength;
    S_SIDE_PLAN saved = Plan();
    const uint8_t abyFlags[3] = {Unit(kRole3First).m_byFlags, Unit(kRole3Second).m_byFlags, Unit(kRole1Leader).m_byFlags};
    const uint32_t dwSecondMask = Unit(kRole1Leader).m_dwSecondMask;
    c.m_Set();
    WearRole1Leader(Strategy(), 0);
    EXPECT_EQ(Unit(kRole1Leader).m_dwStrength, dwValue) << c.m_pszName;
    EXPECT_EQ(Unit(0).m_dwStrength, 1000u) << c.m_pszName;
    // All that a row may have changed is put back, so that the next row is stopped by its own
    // condition and not by one left from the row before.
    Plan() = saved;
    Unit(kRole3First).m_byFlags = abyFlags[0];
    Unit(kRole3Second).m_byFlags = abyFlags[1];
    Unit(kRole1Leader).m_byFlags = abyFlags[2];
    Unit(kRole1Leader).m_dwSecondMask = dwSecondMask;
    m_pState->m_Troop[kRole1Troop].m_dwLeaderPosition = 0;
    ResetPlayers();
  }
}

// The siege object is worn only when no unit of role troop 3 is in play, the kind-4 post is open
// and the leader of role troop 1 is still abstract. Each of these is broken once.
TEST_F(SiegeAttritionTest, TheSiegeObjectWearsOnceRoleTroop3IsGone) {
  CBattleStageDouble stage;
  auto& main = stage.AddSiegePart(32, 1);
  main.m_fValue = 5000.0f;
  main.m_fMax = 10000.0f;
  main.m_dwMotionState = 1;
  WearPlanSiegeObject(Strategy(), 0);
  EXPECT_EQ(main.m_fValue, 5000.0f) << "role troop 3 holds its places";
  Unit(kRole3First).m_byFlags = 4;
  Unit(kRole3Second).m_byFlags = 4;
  // 10000 x 0.002 = 20, x 2 without a player defending, x 5: 200 x the loss factor.
  const struct {
    int32_t m_nLosses;
    float m_fWear;
  } aCases[] = {{0, 200.0f}, {1, 240.0f}, {2, 360.0f}, {3, 660.0f}, {4, 1000.0f}, {5, 1120.0f}, {6, 1260.0f}, {9, 1260.0f}};
  // The loss factor grows from 1 to 6.3 and stays there from 6 losses on: 200 x 6.3 = 1260 for
  // both 6 and 9. The value goes back to 5000 each time so that the rows do not add up.
  for (const auto& c : aCases) {
    main.m_fValue = 5000.0f;
    Plan().m_nCount = c.m_nLosses;
    WearPlanSiegeObject(Strategy(), 0);
    EXPECT_EQ(main.m_fValue, 5000.0f - c.m_fWear) << "losses " << c.m_nLosses;
  }
  Plan().m_nCount = 0;
  main.m_fValue = 5000.0f;
  SetUpPlayer(0, 1, 0);
  WearPlanSiegeObject(Strategy(), 0);
  // The factor 2 falls away with a player on the defending side: 20 x 5 = 100.
  EXPECT_EQ(main.m_fValue, 4900.0f) << "a player defends";
  ResetPlayers();
  main.m_dwMotionState = 0;
  WearPlanSiegeObject(Strategy(), 0);
  EXPECT_EQ(main.m_fValue, 4900.0f) << "the object is closed: the kind-4 post is not open";
  main.m_dwMotionState = 1;
  Unit(kRole1Leader).m_dwSecondMask = 1;
  WearPlanSiegeObject(Strategy(), 0);
  EXPECT_EQ(main.m_fValue, 4900.0f) << "the leader fights on the field";
}

// A draw of 95 or more shifts the work: the closed kind-3 slot is released and one vacant kind-5
// crew gets its fire countdown. The seeds for 94 and 95 test both sides of that limit.
TEST_F(SiegeAttritionTest, WorkShiftsToAKind5CrewOneTimeInTwenty) {
  Side().m_Kind3[4].m_byFlags |= kSidePostClosed;
  Side().m_Kind3[4].m_Worker[0] = S_SIDE_WORKER{kRole3First, 150, 1};
  // Seeds whose draw is 95 and 94; no player, so every far test passes.
  const uint32_t dwShift = test_support::SeedDrawing(95);
  SetRandomSeed(test_support::SeedDrawing(94));
  ShiftSideWorkToKind5(Strategy(), 0);
  EXPECT_NE(Side().m_Kind3[4].m_byFlags & kSidePostClosed, 0) << "below 95: nothing";

  // A crew gathering keeps the work where it is.
  Side().m_Assignment[7].m_byFlags |= kSidePostClosed;
  SetRandomSeed(dwShift);
  ShiftSideWorkToKind5(Strategy(), 0);
  EXPECT_NE(Side().m_Kind3[4].m_byFlags & kSidePostClosed, 0);
  Side().m_Assignment[7].m_byFlags = static_cast<uint8_t>(Side().m_Assignment[7].m_byFlags & ~kSidePostClosed);

  SetRandomSeed(dwShift);
  ShiftSideWorkToKind5(Strategy(), 0);
  EXPECT_EQ(Side().m_Kind3[4].m_byFlags & kSidePostClosed, 0) << "the closed slot is released";
  EXPECT_EQ(Side().m_Kind3[4].m_Worker[0].m_wUnit, kAiNoUnit);
  uint32_t dwFiring = 0;
  // The crew is chosen at random among the vacant ones, so the test counts the countdowns that
  // were started and does not look at a fixed index.
  for (const S_SIDE_AI_ASSIGNMENT& assignment : Side().m_Assignment) {
    dwFiring += assignment.m_byFireCountdown == kKind5FireDelay ? 1u : 0u;
  }
  EXPECT_EQ(dwFiring, 1u) << "one vacant crew set to fire";
}

}  // namespace

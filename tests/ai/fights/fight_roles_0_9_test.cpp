#include "ai/fights/fight_roles_0_9.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/driver/officer_action_ids.h"
#include "ai/route/ai_geometry.h"
#include "battle/core/game_mode_state.h"
#include "tests/ai/fights/linked_fight_fixture.h"

namespace linked_fight_test {
namespace {

constexpr uint64_t kDefenceButtons = kOfficerButton13 | kOfficerButtonGuard;

class FightRoles09Test : public LinkedFightTest {
 protected:
  void SetUp() override {
    LinkedFightTest::SetUp();
    if (HasFatalFailure()) return;
    Me().m_nRole = 0;
    // Every attack choice of roles 0 and 9 is a rush, in front of the opponent or not.
    SetColumn(0, 0, 100);
    SetColumn(0, 9, 100);
  }
};

// A face-off against a player's officer that is attacking holds back (unless the
// officer is of kinds 9-21): whatever the draws, it only defends, with the step timer.
TEST_F(FightRoles09Test, FaceOffYieldsToAttackingPlayerOfficer) {
  Them().m_dwFlags |= kOfficerAiPlayerUnit;
  PlaceOpponentAt(300.0f);
  for (const int16_t nMotion : {kAttackFlag4Motion, kAttackFlag6Motion, kAttackFlag13Motion}) {
    for (uint32_t dwSeed = 1; dwSeed <= 20; ++dwSeed) {
      SCOPED_TRACE(testing::Message() << "motion " << nMotion << " seed " << dwSeed);
      Actor(kOpponent).m_nMotion = nMotion;
      SetAction(ACT_R0_FACE_OFF);
      SetRandomSeed(dwSeed);
      ExecuteR0FaceOff(Me());
      EXPECT_FALSE(Done());
      EXPECT_EQ(Me().m_nNextAction, ACT_KEEP);
      EXPECT_EQ(Me().m_dwActionTimer, 30u);
      EXPECT_NE(Buttons() & kDefenceButtons, 0u) << "a defence, never an attack button";
      EXPECT_EQ(Buttons() & (kOfficerButton0 | kOfficerButton1 | kOfficerButton3), 0u);
    }
  }
  // The same opponent not attacking is attacked.
  Actor(kOpponent).m_nMotion = kBusyMotion;
  SetAction(ACT_R0_FACE_OFF);
  ExecuteR0FaceOff(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Me().m_nNextAction, ACT_R0_RUSH);
}

// A face-off that must turn first sets the facing wish and zeroes the step timer, so
// the choice comes at the next think that finds it facing the opponent.
TEST_F(FightRoles09Test, FaceOffTurnResetsStepTimer) {
  PlaceOpponentAt(300.0f);
  SetAction(ACT_R0_FACE_OFF);
  Me().m_fFacing = kPi / 2;
  Me().m_dwActionTimer = 17;
  ExecuteR0FaceOff(Me());
  EXPECT_EQ(Me().m_dwActionTimer, 0u);
  EXPECT_FLOAT_EQ(Me().m_fWantFacing, 0.0f);
  EXPECT_FALSE(Done());
  Me().m_fFacing = 0.1f;  // within pi/8
  ExecuteR0FaceOff(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Me().m_nNextAction, ACT_R0_RUSH);
}

// The back-off point 500 behind the officer lies past the field edge: the officer walks
// to the point kept on the map. With neither area of the point open to the officer's
// own it only turns to the opponent and finishes.
TEST_F(FightRoles09Test, BackOffWalksToClampedPointOrOnlyTurns) {
  Place(kOfficer, 200.0f, 0.0f, 20000.0f, kPi / 2);
  Place(kOpponent, 600.0f, 0.0f, 20000.0f, -kPi / 2);  // along +x
  SetAreaCellNode(0, 20, 0);
  SetAction(ACT_R0_BACK_OFF);
  ExecuteR0BackOff(Me());
  ASSERT_EQ(g_MoveTarget.m_nCalls, 1);
  EXPECT_FLOAT_EQ(g_MoveTarget.m_vTarget[0], 0.0f);
  EXPECT_NEAR(g_MoveTarget.m_vTarget[2], 20000.0f, 0.01f);
  EXPECT_EQ(g_MoveTarget.m_dwArea, 0u);
  EXPECT_FALSE(Done());

  // The officer stands in another area with no open link to the point's.
  g_MoveTarget = S_MOVE_TARGET{};
  Me().m_nAreaId = 7;
  SetAction(ACT_R0_BACK_OFF);
  Me().m_fFacing = 0.0f;  // the opponent lies at +x: a turn first
  ExecuteR0BackOff(Me());
  EXPECT_EQ(g_MoveTarget.m_nCalls, 0);
  EXPECT_FLOAT_EQ(Me().m_fWantFacing, kPi / 2);
  EXPECT_FALSE(Done());
  Me().m_fFacing = kPi / 2;
  ExecuteR0BackOff(Me());
  EXPECT_EQ(g_MoveTarget.m_nCalls, 0);
  EXPECT_TRUE(Done());
}

// A close-combat officer, or one facing a player's officer, backs off guarding in place.
TEST_F(FightRoles09Test, BackOffOfCloseCombatOfficerDefendsInPlace) {
  SetKind(kOfficer, 10);
  SetAction(ACT_R0_BACK_OFF);
  ExecuteR0BackOff(Me());
  EXPECT_EQ(g_MoveTarget.m_nCalls, 0);
  EXPECT_NE(Buttons(), 0u);
  EXPECT_FALSE(Done());
  SetAction(ACT_R0_BACK_OFF, 121);
  ExecuteR0BackOff(Me());
  EXPECT_TRUE(Done()) << "after 120 frames";
}

// Circling: under 500 finishes at once; otherwise the officer walks 30 degrees round the
// circle through it, the way given by the parity of its id.
TEST_F(FightRoles09Test, CircleBandAndDirectionByIdParity) {
  PlaceOpponentAt(499.0f);
  SetAction(ACT_R0_CIRCLE);
  ExecuteR0Circle(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(g_MoveTarget.m_nCalls, 0);

  for (uint32_t x = 19; x <= 20; ++x) SetAreaCellNode(x, 19, 0);
  for (const uint32_t dwId : {10u, 11u}) {
    SCOPED_TRACE(dwId);
    Activate(dwId, 1, 1, 20000.0f, 0.0f, 19000.0f, 0.0f);
    S_OFFICER_AI& officer = Record(dwId);
    officer.m_nAreaId = 0;
    officer.m_nAiKind = 0;
    officer.m_pLinked = &Them();
    officer.m_nAction = ACT_R0_CIRCLE;
    officer.m_dwActionFrame = m_dwFrame;
    Place(kOpponent, 20000.0f, 0.0f, 20000.0f, kPi);
    Them().m_nAreaId = 0;
    g_MoveTarget = S_MOVE_TARGET{};
    ExecuteR0Circle(officer);
    ASSERT_EQ(g_MoveTarget.m_nCalls, 1);
    // From the opponent the officer lies at heading pi; the target 30 degrees round.
    const float fExpected = dwId % 2 == 0 ? -kPi + kPi / 6 : kPi - kPi / 6;
    EXPECT_NEAR(GetYawTo(Them().m_vPos, g_MoveTarget.m_vTarget), fExpected, 1e-3f);
    EXPECT_NEAR(GetDistanceXZ(Them().m_vPos, g_MoveTarget.m_vTarget), 1000.0f, 0.5f);
  }
}

// A rush that has not reached its opponent within 120 frames gives up unpressed.
TEST_F(FightRoles09Test, RushGivesUpAfterItsWindow) {
  PlaceOpponentAt(120.0f);  // within the approach distance (100 + 50)
  SetAction(ACT_R0_RUSH, 121);
  ExecuteR0Rush(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), 0u);
  SetAction(ACT_R0_RUSH, 120);
  ExecuteR0Rush(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), kOfficerButton0) << "pressed, kept for the actor";
  EXPECT_FLOAT_EQ(Me().m_fWantFacing, 0.0f);
  // Out of reach: walks first.
  PlaceOpponentAt(800.0f);
  SetAction(ACT_R0_RUSH);
  ExecuteR0Rush(Me());
  EXPECT_FALSE(Done());
  EXPECT_EQ(g_MoveTarget.m_nCalls, 1);
}

// The combo's chances all 0: nothing pressed, the officer walks on and finishes; with
// column 24 at 100 it presses button 0 and goes on.
TEST_F(FightRoles09Test, ComboWithoutChancesWalksOnAndFinishes) {
  PlaceOpponentAt(120.0f);
  SetColumn(0, 23, 5);  // hit count needed to end the string
  Actor(kOfficer).m_nMotion = kAttackFlag4Motion;
  SetAction(ACT_R0_COMBO);
  ExecuteR0Combo(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons() & kOfficerButton2, kOfficerButton2) << "walking along the heading";
  EXPECT_EQ(Buttons() & (kOfficerButton0 | kOfficerButton1), 0u);

  SetColumn(0, 24, 100);
  SetAction(ACT_R0_COMBO);
  ExecuteR0Combo(Me());
  EXPECT_FALSE(Done());
  EXPECT_EQ(Buttons() & kOfficerButton0, kOfficerButton0);

  // Out of the attack motion the combo is over.
  Actor(kOfficer).m_nMotion = kBusyMotion;
  SetAction(ACT_R0_COMBO);
  ExecuteR0Combo(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), 0u);
}

// The dash charge ends in one think either way, with the link lost only cleared.
TEST_F(FightRoles09Test, DashChargeSetsDoneEvenWithLinkLost) {
  SetAction(ACT_R0_DASH_CHARGE);
  ExecuteR0DashCharge(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), kOfficerButton1);
  EXPECT_FLOAT_EQ(Me().m_fWantFacing, 0.0f);
  EXPECT_NE(Me().m_dwFlags & kOfficerAiKeepFacing, 0u);

  Them().m_dwFlags = 0;
  SetAction(ACT_R0_DASH_CHARGE);
  ExecuteR0DashCharge(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_EQ(Me().m_fWantFacing, kNoFacing);
}

// The guard wait holds its guard for as long as the actor stays out of idle motions and
// no reaction is chosen; an idle motion ends it.
TEST_F(FightRoles09Test, GuardWaitNeverFinishesOutOfIdleWithoutAChoice) {
  PlaceOpponentAt(120.0f);
  Actor(kOpponent).m_nMotion = kAttackFlag4Motion;
  SetAction(ACT_R0_GUARD_WAIT);
  for (uint32_t i = 0; i < 20; ++i) {
    m_dwFrame += 12;
    if (Me().m_dwActionTimer > 12) {
      Me().m_dwActionTimer -= 12;
    } else {
      Me().m_dwActionTimer = 0;
    }
    ExecuteR0GuardWait(Me());
    ASSERT_FALSE(Done()) << "think " << i;
  }
  EXPECT_EQ(Buttons() & kOfficerButtonGuard, kOfficerButtonGuard);
  Actor(kOfficer).m_nMotion = kIdleMotion;
  ExecuteR0GuardWait(Me());
  EXPECT_TRUE(Done());
  // A lost link only lets go.
  Actor(kOfficer).m_nMotion = kBusyMotion;
  SetAction(ACT_R0_GUARD_WAIT);
  Them().m_dwFlags = 0;
  ExecuteR0GuardWait(Me());
  EXPECT_FALSE(Done());
  EXPECT_EQ(Buttons(), 0u);
}

// The guard strike guards first (second phase marked, 30-frame timer), guards while the
// timer runs, then strikes from a guard motion or finishes without one.
TEST_F(FightRoles09Test, GuardStrikePhases) {
  SetAction(ACT_R0_GUARD_STRIKE);
  ExecuteR0GuardStrike(Me());
  EXPECT_NE(Me().m_dwFlags & kOfficerAiActionState1, 0u);
  EXPECT_EQ(Me().m_dwActionTimer, 30u);
  EXPECT_EQ(Buttons(), kOfficerButtonGuard);
  ExecuteR0GuardStrike(Me());
  EXPECT_FALSE(Done());
  Me().m_dwActionTimer = 0;
  ExecuteR0GuardStrike(Me());
  EXPECT_TRUE(Done()) << "no guard motion: nothing to strike from";
  EXPECT_EQ(Buttons(), 0u);

  SetAction(ACT_R0_GUARD_STRIKE);
  ExecuteR0GuardStrike(Me());
  Me().m_dwActionTimer = 0;
  Actor(kOfficer).m_nMotion = 12;
  SetColumn(0, 19, 100);
  ExecuteR0GuardStrike(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons() & kOfficerButton0, kOfficerButton0);
}

// The guard (also 82) guards once and is done; the special finish lasts while the
// attack keeps attack flag 13.
TEST_F(FightRoles09Test, GuardAndSpecialFinish) {
  SetAction(ACT_R0_GUARD);
  ExecuteR0Guard(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), kOfficerButtonGuard);

  PlaceOpponentAt(120.0f);
  SetAction(54);
  Actor(kOfficer).m_nMotion = kAttackFlag13Motion;
  ExecuteR0SpecialFinish(Me());
  EXPECT_FALSE(Done());
  EXPECT_NE(Buttons() & kOfficerButton3, 0u);
  SetAction(54, 181);
  ExecuteR0SpecialFinish(Me());
  EXPECT_TRUE(Done());
  SetAction(54);
  Actor(kOfficer).m_nMotion = kBusyMotion;
  ExecuteR0SpecialFinish(Me());
  EXPECT_TRUE(Done());
}

// The evade presses its step and waits for the step motions; out of them it finishes.
TEST_F(FightRoles09Test, EvadeStepsThenFinishes) {
  SetAction(ACT_R0_EVADE);
  SetRandomSeed(officer_action_test::SeedDrawing(5));
  ExecuteR0Evade(Me());
  EXPECT_NE(Me().m_dwFlags & kOfficerAiActionState1, 0u);
  EXPECT_NE(Buttons() & kOfficerButton4, 0u);
  Actor(kOfficer).m_nMotion = 360;
  ExecuteR0Evade(Me());
  EXPECT_FALSE(Done());
  Actor(kOfficer).m_nMotion = kBusyMotion;
  ExecuteR0Evade(Me());
  EXPECT_TRUE(Done());
}

}  // namespace
}  // namespace linked_fight_test

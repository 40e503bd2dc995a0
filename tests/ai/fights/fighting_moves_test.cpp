/*
 * Drives single officer actions on a simulated clock and checks what each think leaves behind:
 * buttons, wanted facing, flags, effects and the follow-up action. A test first sets the motion,
 * flags or opponent that the action reads, then enters the action and executes one think at a
 * time, advancing the frame counter in between. Ages are measured from the frame of entry, so the
 * clock must not move between entering and the first think. Once an action reports done, its
 * decide function names what comes next.
 */
#include "ai/fights/fighting_moves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ai/driver/officer_commands.h"
#include "battle/core/game_mode_state.h"
#include "tests/ai/driver/officer_moves_fixture.h"

namespace {

using officer_moves_test::OfficerMovesTest;
namespace moves = officer_moves_test;
using officer_action_test::Bit;

constexpr uint32_t kFightId = 7;
// Not activated by the fixture: a test that needs an opponent activates this record itself, on
// side 1 against the officer's side 0.
constexpr uint32_t kFoeId = 40;
constexpr int32_t kFightKind = 12;
// Opponents are placed as offsets from this point, so the distance and heading a test expects can
// be read from the offset: +z is heading 0, +x is pi/2.
constexpr float kFightX = 30000.0f;
constexpr float kFightZ = 30000.0f;

class FightingMovesTest : public OfficerMovesTest {
 protected:
  void SetUp() override {
    OfficerMovesTest::SetUp();
    // A fatal assertion in the base set-up returns from that function alone, so without this check
    // the officer would be activated on a half-built battle.
    if (HasFatalFailure()) return;
    Activate(kFightId, 0, kFightKind, kFightX, 0.0f, kFightZ);
  }
  // Thinks every 12 frames from entry until the action is left or the frame limit
  // passes; the frames (ages) at which the button's pressed bit was set.
  std::vector<uint32_t> RunPressing(int32_t nAction, uint64_t qwButton, uint32_t dwLimit) {
    Enter(kFightId, nAction);
    const uint32_t dwStart = m_dwFrame;
    std::vector<uint32_t> ages;
    Execute(kFightId);
    // Buttons are sampled before the clock moves, so an age belongs to the think that pressed.
    // With a limit of 400 the last sample is at 396, because 408 is past it.
    while (m_dwFrame - dwStart <= dwLimit) {
      // Comparing with the whole mask means that a multi-button argument counts when every one of
      // its bits is down.
      if ((Buttons(kFightId) & qwButton) == qwButton) ages.push_back(m_dwFrame - dwStart);
      Advance(12);
      // Leaving here, before the next sample, keeps a press made by the follow-up action out of
      // the list.
      if (Think(kFightId) != nAction) break;
    }
    return ages;
  }
};

TEST_F(FightingMovesTest, MotionGuardGuardsThroughFlag9ThenStrikesMoreOftenTheHigherTheLevel) {
  Motion(kFightId, moves::kMotionFlag9);
  Enter(kFightId, ACT_MOTION_GUARD);
  Execute(kFightId);
  EXPECT_EQ(Buttons(kFightId), kOfficerButtonGuard);
  EXPECT_FALSE(Flag(kFightId, 10)) << "a press, renewed at every think";
  EXPECT_FALSE(Done(kFightId));

  Motion(kFightId, moves::kMotionFlag14);
  struct {
    uint8_t m_nLevel;
    int m_nLeast;
    // Bounds on strikes in 200 entries: 70 to 130 at level 15 is a share of 35 to 65 percent,
    // while level 0 must never strike.
    int m_nMost;
  } const kCases[] = {{15, 70, 130}, {0, 0, 0}};
  for (const auto& c : kCases) {
    Record(kFightId).m_nLevel = c.m_nLevel;
    // Seeded once per level, not per entry: the 200 entries draw different numbers, yet every run
    // of the test repeats the same sequence.
    SetRandomSeed(777);
    int nStrikes = 0;
    for (int i = 0; i < 200; ++i) {
      Enter(kFightId, ACT_MOTION_GUARD);
      Execute(kFightId);
      ASSERT_TRUE(Done(kFightId));
      const int32_t nNext = DecideMotionGuard(Record(kFightId));
      if (Record(kFightId).m_nNextAction == ACT_STRIKE_LINKED) {
        ++nStrikes;
        EXPECT_EQ(nNext, ACT_STRIKE_LINKED);
      } else {
        EXPECT_EQ(nNext, ACT_IDLE);
      }
    }
    EXPECT_GE(nStrikes, c.m_nLeast) << "level " << int{c.m_nLevel};
    EXPECT_LE(nStrikes, c.m_nMost) << "level " << int{c.m_nLevel};
  }
}

TEST_F(FightingMovesTest, RallyCryPressesBetweenFrames60And180AndPlaysItsEffectOnlyWhenAsked) {
  UseRecordingEffects();
  Motion(kFightId, moves::kMotionIdle);
  for (const bool bEffect : {false, true}) {
    // Emptied for each pass, so the count of one below belongs to that pass alone. Bit 14 is set
    // again too, since the previous run cleared it.
    m_Effects.m_Played.clear();
    Record(kFightId).m_dwFlags |= Bit(14);
    if (bEffect) Record(kFightId).m_dwFlags |= Bit(15);
    const std::vector<uint32_t> ages = RunPressing(ACT_RALLY_CRY, kOfficerButton16, 400);
    // Must be fatal: front() and back() on an empty vector are undefined.
    ASSERT_FALSE(ages.empty());
    EXPECT_GE(ages.front(), 60u);
    EXPECT_LE(ages.back(), 180u);
    EXPECT_EQ(Record(kFightId).m_nAction, ACT_IDLE) << "done after 180 frames";
    EXPECT_FALSE(Flag(kFightId, 14));
    EXPECT_FALSE(Flag(kFightId, 15));
    if (bEffect) {
      ASSERT_EQ(m_Effects.m_Played.size(), 1u) << "once per entry";
      EXPECT_EQ(m_Effects.m_Played[0], kRallyCryEffectType);
      EXPECT_EQ(m_Effects.m_fLastX, kFightX);
    } else {
      EXPECT_TRUE(m_Effects.m_Played.empty());
    }
  }
  // Outside motions 0 and 68 the cry waits, standing.
  Motion(kFightId, moves::kMotionPlain);
  EXPECT_TRUE(RunPressing(ACT_RALLY_CRY, kOfficerButton16, 400).empty());
}

TEST_F(FightingMovesTest, RavokAttackWithoutItsStartFlagStandsThenFinishesWithoutButton7) {
  UseRecordingEffects();
  Motion(kFightId, moves::kMotionPlain);
  Enter(kFightId, ACT_RAVOK_ATTACK);
  uint32_t dwLastAge = 0;
  for (;;) {
    Execute(kFightId);
    EXPECT_EQ(Buttons(kFightId) & kOfficerButton7, 0u);
    // The finishing think leaves before the age is stored, so dwLastAge keeps the last think that
    // was still standing. At 12-frame steps that is 300, and 312 is the first age beyond it.
    if (Done(kFightId)) break;
    EXPECT_EQ(Buttons(kFightId), 0u) << "stands";
    dwLastAge = GetActionAge(Record(kFightId));
    Advance(12);
  }
  EXPECT_EQ(GetActionAge(Record(kFightId)), 312u);
  EXPECT_EQ(dwLastAge, 300u);
  EXPECT_EQ(m_Effects.m_nStarted, 0);
  EXPECT_EQ(DecideRavokAttack(Record(kFightId)), ACT_IDLE);
}

TEST_F(FightingMovesTest, RavokAttackChargesSixtyFramesWithOneEffectThenReleases) {
  UseRecordingEffects();
  Motion(kFightId, moves::kMotionFlag2);
  Enter(kFightId, ACT_RAVOK_ATTACK);
  Execute(kFightId);
  EXPECT_EQ(Buttons(kFightId), kOfficerButtonGuard);
  EXPECT_TRUE(Flag(kFightId, 10)) << "the guard is held through the charge";
  EXPECT_EQ(m_Effects.m_nStarted, 1);
  ASSERT_EQ(m_Effects.m_Live.size(), 1u);
  EXPECT_EQ(m_Effects.m_Live[0].first, &Actor(kFightId));
  EXPECT_EQ(m_Effects.m_Live[0].second, kRavokChargeEffectKind);
  // Age 48 is the last think short of the 60-frame charge; the next 12 frames reach 60 exactly,
  // which already releases.
  Advance(48);
  Execute(kFightId);
  EXPECT_EQ(Buttons(kFightId) & kOfficerButton7, 0u);
  Advance(12);
  Execute(kFightId);
  EXPECT_EQ(Buttons(kFightId), kOfficerButton7);
  EXPECT_TRUE(Done(kFightId));

  // A second entry while the first charge effect lives starts none.
  Enter(kFightId, ACT_RAVOK_ATTACK);
  // Flag 12 shows that the charge itself begins again, although the effect still alive from the
  // first entry keeps the start count at 1.
  Execute(kFightId);
  EXPECT_TRUE(Flag(kFightId, 12));
  EXPECT_EQ(m_Effects.m_nStarted, 1);

  // The start flag lost during the charge ends it without the attack.
  Enter(kFightId, ACT_RAVOK_ATTACK);
  Execute(kFightId);
  // The motion changes at age 12, well inside the charge, so the finish comes from the lost flag
  // and not from the 60 frames running out.
  Motion(kFightId, moves::kMotionPlain);
  Advance(12);
  Execute(kFightId);
  EXPECT_TRUE(Done(kFightId));
  EXPECT_EQ(Buttons(kFightId), 0u);
}

// Needs both the game mode bit and the player-unit flag. The first think has no start flag and
// presses nothing; the second, at age 12, releases at once where the charging case would still be
// guarding.
TEST_F(FightingMovesTest, RavokAttackOfADrivenPlayerUnitReleasesAtTheFirstAllowedThink) {
  GetGameModeState().SetFlagBits(Bit(1));
  Record(kFightId).m_dwFlags |= kOfficerAiPlayerUnit;
  Motion(kFightId, moves::kMotionPlain);
  Enter(kFightId, ACT_RAVOK_ATTACK);
  Execute(kFightId);
  EXPECT_EQ(Buttons(kFightId), 0u);
  Motion(kFightId, moves::kMotionFlag2);
  Advance(12);
  Execute(kFightId);
  EXPECT_EQ(Buttons(kFightId), kOfficerButton7);
  EXPECT_TRUE(Done(kFightId));
  EXPECT_FALSE(Flag(kFightId, 12)) << "no charge";
}

TEST_F(FightingMovesTest, WithoutEffectServicesRallyCryAndRavokAttackRunToTheirEnds) {
  Motion(kFightId, moves::kMotionIdle);
  // Asks for the cry's effect, so the run passes through the effect request with no recording
  // service installed.
  Record(kFightId).m_dwFlags |= Bit(15);
  EXPECT_FALSE(RunPressing(ACT_RALLY_CRY, kOfficerButton16, 400).empty());
  EXPECT_EQ(Record(kFightId).m_nAction, ACT_IDLE);
  Motion(kFightId, moves::kMotionFlag2);
  const std::vector<uint32_t> ages = RunPressing(ACT_RAVOK_ATTACK, kOfficerButton7, 400);
  // The release at age 60 also finishes the action, so the think at 72 leaves it and no second
  // press is recorded.
  ASSERT_EQ(ages.size(), 1u);
  EXPECT_EQ(ages[0], 60u);
  EXPECT_EQ(Record(kFightId).m_nAction, ACT_IDLE);
}

TEST_F(FightingMovesTest, StrikeLinkedReachesExactly500) {
  Activate(kFoeId, 1, kFightKind, kFightX, 0.0f, kFightZ);
  Record(kFightId).m_pLinked = &Record(kFoeId);
  struct {
    float m_fDistance;
    bool m_bStrikes;
  } const kCases[] = {{500.0f, true}, {500.1f, false}};
  for (const auto& c : kCases) {
    Place(kFoeId, kFightX + c.m_fDistance, 0.0f, kFightZ);
    Enter(kFightId, ACT_STRIKE_LINKED);
    Execute(kFightId);
    EXPECT_TRUE(Done(kFightId));
    EXPECT_EQ(Buttons(kFightId), c.m_bStrikes ? kOfficerButton1 : 0u) << c.m_fDistance;
    if (c.m_bStrikes) {
      EXPECT_NEAR(Record(kFightId).m_fWantFacing, zeb2::kPi / 2.0f, 1e-5f);
      EXPECT_TRUE(Flag(kFightId, 9));
    }
    EXPECT_EQ(DecideStrikeLinked(Record(kFightId)), ACT_SETTLE);
  }
  // An inactive opponent is none.
  Place(kFoeId, kFightX + 100.0f, 0.0f, kFightZ);
  // The link still points at the record and 100 is well within reach, so the missing press can
  // come from the cleared flags alone.
  Record(kFoeId).m_dwFlags = 0;
  Enter(kFightId, ACT_STRIKE_LINKED);
  Execute(kFightId);
  EXPECT_EQ(Buttons(kFightId), 0u);
}

TEST_F(FightingMovesTest, StrikeNearPlayerTurnsByOneDrawAndFinishesWithoutOne) {
  Enter(kFightId, ACT_STRIKE_NEAR_PLAYER);
  Execute(kFightId);
  EXPECT_TRUE(Done(kFightId));
  EXPECT_EQ(Buttons(kFightId), 0u) << "no near-player officer";

  Activate(kFoeId, 1, kFightKind, kFightX, 0.0f, kFightZ + 800.0f);  // heading 0
  // Slot 2 holds the id of the near player's officer; the first entry above ran without it being
  // set.
  Record(kFightId).m_nOfficer[2] = kFoeId;
  // Draw 35 falls in the second share (30..39): the strike turns round.
  SetRandomSeed(officer_action_test::SeedDrawing(35));
  Enter(kFightId, ACT_STRIKE_NEAR_PLAYER);
  Execute(kFightId);
  EXPECT_TRUE(Done(kFightId));
  EXPECT_EQ(Buttons(kFightId), kOfficerButton4);
  // A half turn may be stored as +pi or -pi, hence the absolute value.
  EXPECT_NEAR(std::fabs(Record(kFightId).m_fWantFacing), zeb2::kPi, 1e-5f);
  // Parameter set B has no such share: draw 35 turns a quarter right instead.
  Record(kFightId).m_dwFlags |= kOfficerAiParameterSetB;
  Parties().m_Header.m_nState = kStandoffIdle;
  // Seeded again because the earlier strike consumed its draw; both parameter sets must be
  // compared on the same 35.
  SetRandomSeed(officer_action_test::SeedDrawing(35));
  Enter(kFightId, ACT_STRIKE_NEAR_PLAYER);
  Execute(kFightId);
  EXPECT_NEAR(Record(kFightId).m_fWantFacing, zeb2::kPi / 4.0f, 1e-5f);
}

TEST_F(FightingMovesTest, BackOffWalksAwayAndEndsByTheFirstThinkAfter180Frames) {
  UseMoverFakes();
  AreaCells(25, 35, 25, 35, 1);
  AreaNode(1, 0, 30500.0f, 30500.0f);
  Record(kFightId).m_nAreaId = 1;
  // The opponent stands 300 behind on z, so straight away from it is +z, heading 0.
  Activate(kFoeId, 1, kFightKind, kFightX, 0.0f, kFightZ - 300.0f);
  Record(kFightId).m_nOfficer[2] = kFoeId;
  Enter(kFightId, ACT_BACK_OFF_NEAR_PLAYER);
  const uint32_t dwStart = m_dwFrame;
  Execute(kFightId);
  EXPECT_FALSE(Done(kFightId)) << "walking away";
  EXPECT_NE(Buttons(kFightId), 0u);
  EXPECT_NEAR(Record(kFightId).m_fWantFacing, 0.0f, 1e-4f) << "straight away from the player's officer";
  // Thinks come every 24 frames here: 168 is still within the 180 and 192 is the first past it,
  // hence the exact age below.
  while (!Done(kFightId)) {
    Advance(24);
    Execute(kFightId);
  }
  EXPECT_EQ(m_dwFrame - dwStart, 192u);
  EXPECT_EQ(DecideBackOffNearPlayer(Record(kFightId)), ACT_SETTLE);
}

TEST_F(FightingMovesTest, GuardWaitHoldsTheGuardAtMost90Frames) {
  Enter(kFightId, ACT_GUARD_WAIT);
  Execute(kFightId);
  EXPECT_EQ(Buttons(kFightId), kOfficerButtonGuard);
  EXPECT_FALSE(Done(kFightId));
  // One frame more than the 90 allowed, so this think must finish, and it still presses the guard.
  Advance(91);
  Execute(kFightId);
  EXPECT_TRUE(Done(kFightId));
  EXPECT_EQ(Buttons(kFightId), kOfficerButtonGuard) << "the guard carries into the follow-up";
  EXPECT_EQ(DecideGuardWait(Record(kFightId)), ACT_SETTLE);
}

TEST_F(FightingMovesTest, MotionPressB0AndMountedGuardEndWithoutTheirSituation) {
  Motion(kFightId, moves::kMotionPlain);
  Enter(kFightId, ACT_MOTION_PRESS_B0);
  Execute(kFightId);
  EXPECT_TRUE(Done(kFightId));
  // Motion 417 is one in which the action keeps pressing; the plain motion above ended it on the
  // first think.
  Motion(kFightId, 417);
  Enter(kFightId, ACT_MOTION_PRESS_B0);
  Execute(kFightId);
  EXPECT_FALSE(Done(kFightId));
  EXPECT_EQ(Buttons(kFightId), kOfficerButton0);
  // A rider with no player's officer on the field has nothing to guard against.
  Motion(kFightId, moves::kMotionRiding);
  Enter(kFightId, ACT_MOUNTED_GUARD_PLAYER);
  Execute(kFightId);
  EXPECT_TRUE(Done(kFightId));
  EXPECT_EQ(DecideMountedGuardPlayer(Record(kFightId)), ACT_IDLE);
}

}  // namespace

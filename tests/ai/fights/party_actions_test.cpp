/*
 * Drives the execute steps of the party attacks, ids 63 to 66, 73, 85, 86, 98 and 99, one call at
 * a time for one officer against one opponent. A test fills a party entry, sets the action id and
 * AI kind, calls the execute function directly and reads back the buttons, the done flag, the
 * facing wish and the party slot. The party steps go from marking ready while the party is open to
 * striking once it is closed. No game loop runs here: motions, facings and action ages are written
 * by hand between calls, and the done flag persists until a test clears it.
 */
#include "ai/fights/party_actions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "ai/fights/linked_fight.h"
#include "ai/driver/officer_commands.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/navigation_map.h"
#include "ai/side/attack_parties.h"
#include "tests/ai/driver/officer_action_fixture.h"

namespace party_actions_test {

using officer_action_test::Bit;

constexpr uint32_t kMember = 7;
constexpr uint32_t kTarget = 8;
// Motions of the test unit: 40 the drawn shot (row flag 0), 41 with row flag 23, 401 an
// attack with attack flag 13; 12 the guard hit, 22 the jump, 322 a foot finish motion.
constexpr int16_t kDrawnMotion = 40;
constexpr int16_t kFlag23Motion = 41;
constexpr int16_t kFlag13Attack = 401;
constexpr int16_t kFinishMotion = 322;
constexpr int32_t kFootKind = 1;

using FnExecute = void (*)(S_OFFICER_AI&);

// The member (side 1) stands at the party's spot facing the target (side 0) 300 ahead,
// which faces it back; both records carry the area under them.
class PartyActionsTest : public officer_action_test::OfficerActionTest {
 protected:
  // Flags 0 and 23 go into motion rows and flag 13 into an attack row, hence the two setters. The
  // tests later only set m_nMotion, and these rows are what make that number count as drawn or as
  // an attack to quit on.
  void ConfigureMotions(tools::UnitMotionFile& file) override {
    tools::SetUnitMotionRowFlags(file, kDrawnMotion, Bit(0), 0);
    tools::SetUnitMotionRowFlags(file, kFlag23Motion, Bit(23), 0);
    tools::SetUnitAttackRowFlags(file, kFlag13Attack, Bit(13), 0);
  }
  void SetUp() override {
    OfficerActionTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    Activate(kMember, 1, kFootKind, 10000.0f, 0.0f, 10000.0f, 0.0f);
    Activate(kTarget, 0, kFootKind, 10000.0f, 0.0f, 10300.0f, zeb2::kPi);
    // Looked up from the positions just set, so this has to follow both Activate calls.
    for (uint32_t id : {kMember, kTarget}) Record(id).m_nAreaId = static_cast<uint8_t>(GetAreaNodeOfRecord(Record(id).m_vPos));
    Member().m_pLinked = &Record(kTarget);
    // The action starts at the current frame and so has age 0. Tests age it by moving
    // m_dwActionFrame back, and 1000 leaves room for the largest step, 241.
    m_dwFrame = 1000;
    Member().m_dwActionFrame = m_dwFrame;
  }

  S_OFFICER_AI& Member() { return Record(kMember); }
  // Party k with the member in slot 0, its spot where the member stands.
  S_ATTACK_PARTY& Party(uint32_t k, bool bClosed, bool bReady) {
    // A reference into the shared party table, so the caller sees what the execute step writes.
    // Only slot 0 is filled; the other slots keep what they hold.
    S_ATTACK_PARTY& party = Parties().m_Party[k];
    // Copied at the time of the call: moving the member afterwards does not move the spot.
    for (int i = 0; i < 4; ++i) party.m_vPos[i] = Member().m_vPos[i];
    party.m_fAngle = 0.0f;
    party.m_nMember[0] = kMember;
    party.m_nMemberCount = 1;
    party.m_nTarget = kTarget;
    party.m_byReady[0] = bReady ? 1 : 0;
    party.m_byClosed = bClosed ? 1 : 0;
    party.m_bySide = 1;
    return party;
  }
  // Leaves the done flag, the action frame and the motion alone; a test that enters a second
  // action has to reset those it depends on.
  void Enter(int32_t nAction, uint8_t byAiKind) {
    Member().m_nAction = nAction;
    Member().m_nAiKind = byAiKind;
  }
  bool Done() { return (Member().m_dwFlags & kOfficerAiDone) != 0; }
  uint64_t Buttons() { return GetOfficerButtons(Member()); }
  bool Holds(const S_ATTACK_PARTY& party) { return party.m_nMember[0] == kMember; }
};

// dwParty has to be the party that the action and AI kind lead to, or the execute step works on
// another entry than the one prepared. Action 64 takes the mid party, for example, which is 5 for
// kind 1, 2 for kind 0 and 8 for kind 2.
struct PartyCase {
  const char* szName;
  int32_t nAction;
  uint8_t byAiKind;
  uint32_t dwParty;
  FnExecute pfn;
};
const PartyCase kStrikingCases[] = {
    {"63 charge", 63, 0, 1, ExecutePartyCharge},       {"64 second charge", 64, 1, 5, ExecutePartyChargeSecond},
    {"65 strike", 65, 0, 3, ExecutePartyStrike},       {"73 volley", 73, 3, 0, ExecutePartyVolley},
    {"99 role-16 strike", 99, 28, 11, ExecutePartyR16Strike},
};

TEST_F(PartyActionsTest, MemberNotReadyWhenThePartyClosesFinishesWithoutStriking) {
  for (const PartyCase& c : kStrikingCases) {
    SCOPED_TRACE(c.szName);
    S_ATTACK_PARTY& party = Party(c.dwParty, true, false);
    Enter(c.nAction, c.byAiKind);
    // The previous case ended done; a flag left over from it would satisfy the check below by
    // itself.
    Member().m_dwFlags &= ~kOfficerAiDone;
    Actor(kMember).m_nMotion = kDrawnMotion;  // even a drawn shot is not released
    c.pfn(Member());
    EXPECT_TRUE(Done());
    EXPECT_EQ(Buttons(), 0u);
    // Empties the entry and sets it up again under its own number, so the member does not linger
    // in this party while the next case uses another.
    party = S_ATTACK_PARTY{};
    InitAttackParty(&party, c.dwParty);
  }
}

TEST_F(PartyActionsTest, KindTwoChargerGuardsUntilItsGuardHitMotionThenStrikes) {
  S_ATTACK_PARTY& party = Party(7, true, true);
  Enter(63, 2);
  Actor(kMember).m_nMotion = 1;
  ExecutePartyCharge(Member());
  EXPECT_EQ(Buttons(), kOfficerButtonGuard);
  EXPECT_FALSE(Done());
  EXPECT_TRUE(Holds(party));

  Actor(kMember).m_nMotion = 12;
  ExecutePartyCharge(Member());
  // Masked, so other buttons may be held along with the strike; the kinds without a guard are
  // checked for button 1 alone.
  EXPECT_EQ(Buttons() & kOfficerButton1, kOfficerButton1);
  EXPECT_TRUE(Done());
  EXPECT_FALSE(Holds(party));
}

// The same closed and ready party as for kind 2, but the strike, the done flag and the leaving of
// the slot all come in the first call, whatever the motion.
TEST_F(PartyActionsTest, OtherKindsChargeAtOnceWhenReady) {
  const PartyCase cases[] = {{"63", 63, 0, 1, ExecutePartyCharge}, {"64", 64, 1, 5, ExecutePartyChargeSecond}};
  for (const PartyCase& c : cases) {
    SCOPED_TRACE(c.szName);
    S_ATTACK_PARTY& party = Party(c.dwParty, true, true);
    Enter(c.nAction, c.byAiKind);
    Member().m_dwFlags &= ~kOfficerAiDone;
    c.pfn(Member());
    EXPECT_EQ(Buttons(), kOfficerButton1);
    EXPECT_FLOAT_EQ(Member().m_fWantFacing, 0.0f);
    EXPECT_TRUE(Done());
    EXPECT_FALSE(Holds(party));
  }
}

TEST_F(PartyActionsTest, GatheringMarksReadyAtTheSpotFacingTheTarget) {
  S_ATTACK_PARTY& party = Party(1, false, false);
  Enter(63, 0);
  ExecutePartyCharge(Member());
  // The party is still open, so the member only reports itself and waits: no button, not done.
  EXPECT_EQ(party.m_byReady[0], 1);
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_FALSE(Done());

  // Kind 2 stands with its guard up.
  S_ATTACK_PARTY& guarded = Party(8, false, false);
  Enter(64, 2);
  ExecutePartyChargeSecond(Member());
  EXPECT_EQ(guarded.m_byReady[0], 1);
  EXPECT_EQ(Buttons(), kOfficerButtonGuard);

  // Turned away from the target: the turn comes first, no ready mark.
  Party(1, false, false);
  Enter(63, 0);
  Member().m_fFacing = zeb2::kPi;
  ExecutePartyCharge(Member());
  // Party() has put this byte back to 0 after the first step set it, so a 1 could only come from
  // the last call.
  EXPECT_EQ(Parties().m_Party[1].m_byReady[0], 0);
  EXPECT_FLOAT_EQ(Member().m_fWantFacing, 0.0f);
}

TEST_F(PartyActionsTest, RideChargeGathersOnTheLineAngleAndStaysAMemberIntoRideOn) {
  S_ATTACK_PARTY& party = Party(9, false, false);
  // A quarter turn away from the target, which lies at yaw 0, so the wish below shows that the
  // ride lines up on the party's angle and not on its opponent.
  party.m_fAngle = zeb2::kHalfPi;
  Enter(85, 5);
  ExecutePartyRideCharge(Member());
  EXPECT_FLOAT_EQ(Member().m_fWantFacing, zeb2::kHalfPi);
  EXPECT_EQ(party.m_byReady[0], 0);

  Member().m_fFacing = zeb2::kHalfPi;
  ExecutePartyRideCharge(Member());
  EXPECT_EQ(party.m_byReady[0], 1);

  party.m_byClosed = 1;
  ExecutePartyRideCharge(Member());
  EXPECT_EQ(Buttons(), kOfficerButton1);
  // The charge hands over to 86 through the stored next action and keeps its slot, where the other
  // charges leave the party as they finish.
  EXPECT_EQ(Member().m_nNextAction, 86);
  EXPECT_TRUE(Done());
  EXPECT_TRUE(Holds(party));

  Member().m_dwFlags &= ~kOfficerAiDone;
  Enter(86, 5);
  ExecutePartyRideOn(Member());
  EXPECT_FALSE(Done());
  EXPECT_NE(Buttons(), 0u);
  // Age 241, from 1000 - 759, ends the ride and lets go of the buttons.
  Member().m_dwActionFrame = m_dwFrame - 241;
  ExecutePartyRideOn(Member());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), 0u);
}

TEST_F(PartyActionsTest, VolleySlotOnABlockedCellGivesUp) {
  auto pMap = std::make_unique<CNavigationMap>();
  // Every cell of the first plane is set, so the slot is blocked wherever its offset puts it. The
  // fixed-size spans below need exactly kNavPlaneBytes in each vector.
  std::vector<uint8_t> blocked(kNavPlaneBytes, 0xFF);
  std::vector<uint8_t> open(kNavPlaneBytes, 0);
  pMap->Build(std::span<const uint8_t, kNavPlaneBytes>(blocked.data(), kNavPlaneBytes),
              std::span<const uint8_t, kNavPlaneBytes>(open.data(), kNavPlaneBytes));
  // A copy of the bound parts with only the map exchanged, so the rest of the world stays as the
  // fixture made it.
  S_AI_WORLD_PARTS parts = *GetAiWorldParts();
  parts.m_pNavMap = pMap.get();
  BindAiWorldParts(&parts);

  Party(0, false, false);
  Enter(73, 3);
  ExecutePartyVolley(Member());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), 0u);
  // Has to come before the end of the test, where pMap and parts are destroyed; the bound world
  // would otherwise keep pointing at a dead map.
  BindParts();
}

TEST_F(PartyActionsTest, VolleyAimsFromItsLinePlaceAndReleasesTogether) {
  S_ATTACK_PARTY& party = Party(0, false, false);
  Enter(73, 3);
  float vOffset[4];
  GetAttackPartySlotOffset(party, kMember, vOffset);
  // Stand on the line place already.
  for (int i = 0; i < 3; ++i) party.m_vPos[i] = Member().m_vPos[i] - vOffset[i];
  // The aim point is the target shifted by the member's own line offset, so the shot runs parallel
  // to the party's line instead of converging on the target. The member is then turned to it, so
  // no turn has to come before the aiming.
  const float vAim[4] = {Record(kTarget).m_vPos[0] + vOffset[0], 0.0f, Record(kTarget).m_vPos[2] + vOffset[2], 1.0f};
  Place(kMember, Member().m_vPos[0], 0.0f, Member().m_vPos[2], GetYawTo(Member().m_vPos, vAim));
  ExecutePartyVolley(Member());
  ASSERT_FALSE(Done());
  EXPECT_EQ(Buttons(), kOfficerButton14);
  EXPECT_FLOAT_EQ(Actor(kMember).m_vAimPoint[0], Record(kTarget).m_vPos[0] + vOffset[0]);
  EXPECT_FLOAT_EQ(Actor(kMember).m_vAimPoint[2], Record(kTarget).m_vPos[2] + vOffset[2]);
  EXPECT_EQ(party.m_byReady[0], 0);  // not drawn yet

  Actor(kMember).m_nMotion = kDrawnMotion;
  ExecutePartyVolley(Member());
  EXPECT_EQ(party.m_byReady[0], 1);

  // The closed party's release is button 1, without a facing wish.
  party.m_byClosed = 1;
  // A wish set on purpose, so that the two pi below proves the release clears it.
  Member().m_fWantFacing = 1.0f;
  ExecutePartyVolley(Member());
  EXPECT_EQ(Buttons(), kOfficerButton1);
  EXPECT_FLOAT_EQ(Member().m_fWantFacing, zeb2::kTwoPi);
  EXPECT_TRUE(Done());
  EXPECT_FALSE(Holds(party));
}

TEST_F(PartyActionsTest, RoleSixteenChargeMarksReadyWhereItStands) {
  S_ATTACK_PARTY& party = Party(10, false, false);
  party.m_vPos[0] += 5000.0f;  // far from the spot: no gathering walk
  Enter(98, 28);
  ExecutePartyR16Charge(Member());
  EXPECT_EQ(party.m_byReady[0], 1);
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_FALSE(Done());

  // The ready mark from the call before now lets the closed party strike, still 5000 away from the
  // spot.
  party.m_byClosed = 1;
  ExecutePartyR16Charge(Member());
  EXPECT_EQ(Buttons(), kOfficerButton1);
  EXPECT_TRUE(Done());
  EXPECT_FALSE(Holds(party));
}

TEST_F(PartyActionsTest, ChargesQuitOnTheTargetsFlagThirteenAttackRoleSixteenPartiesDoNot) {
  struct QuitCase {
    PartyCase party;
    int16_t nTargetMotion;
    bool bQuits;
  };
  const QuitCase cases[] = {
      {{"63", 63, 0, 1, ExecutePartyCharge}, kFlag13Attack, true},
      {{"63 flag 23", 63, 0, 1, ExecutePartyCharge}, kFlag23Motion, true},
      {{"64", 64, 0, 2, ExecutePartyChargeSecond}, kFlag13Attack, true},
      {{"65", 65, 1, 6, ExecutePartyStrike}, kFlag13Attack, true},
      {{"98", 98, 28, 10, ExecutePartyR16Charge}, kFlag13Attack, false},
      {{"99", 99, 28, 11, ExecutePartyR16Strike}, kFlag13Attack, false},
  };
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.party.szName);
    // Parties are not emptied between cases. Party() rewrites slot 0 and the ready byte, which is
    // enough even for party 1, used twice in a row.
    S_ATTACK_PARTY& party = Party(c.party.dwParty, false, false);
    Enter(c.party.nAction, c.party.byAiKind);
    Member().m_dwFlags &= ~kOfficerAiDone;
    Actor(kTarget).m_nMotion = c.nTargetMotion;
    c.party.pfn(Member());
    EXPECT_EQ(Done(), c.bQuits);
    // A member that does not quit marks itself ready in the same call, so the byte is the opposite
    // of bQuits.
    EXPECT_EQ(party.m_byReady[0], c.bQuits ? 0 : 1);
  }
}

TEST_F(PartyActionsTest, NoPartyForTheKindNoSlotOrNoLinkFinishes) {
  // AI kind 3 has no charge party; kind 0's party without the member; no link.
  Enter(63, 3);
  ExecutePartyCharge(Member());
  EXPECT_TRUE(Done());

  Member().m_dwFlags &= ~kOfficerAiDone;
  S_ATTACK_PARTY& party = Party(1, false, false);
  // Slot 0 now names the target, so the party exists for this kind but does not hold the member.
  party.m_nMember[0] = kTarget;
  Enter(63, 0);
  ExecutePartyCharge(Member());
  EXPECT_TRUE(Done());

  Member().m_dwFlags &= ~kOfficerAiDone;
  Party(1, false, false);
  // The link pointer stays set; an opponent that is no longer active is enough to lose it.
  Record(kTarget).m_dwFlags &= ~kOfficerAiActive;
  ExecutePartyCharge(Member());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Parties().m_Party[1].m_byReady[0], 0);
}

TEST_F(PartyActionsTest, StrikeGoesFromButtonOneThroughTheJumpToTheStrike) {
  S_ATTACK_PARTY& party = Party(3, true, true);
  Enter(65, 0);
  Actor(kMember).m_nMotion = 1;
  ExecutePartyStrike(Member());
  EXPECT_EQ(Buttons(), kOfficerButton1);
  EXPECT_FALSE(Done());

  Actor(kMember).m_nMotion = kFinishMotion;
  ExecutePartyStrike(Member());
  // This flag records that the finish motion was reached. The next call runs with motion 1, just
  // like the first one, and only the flag tells it to jump instead of pressing button 1 again.
  EXPECT_NE(Member().m_dwFlags & kOfficerAiActionState1, 0u);
  EXPECT_FALSE(Done());

  // Out of the finish motion, within 500 of the target: the jump.
  Actor(kMember).m_nMotion = 1;
  ExecutePartyStrike(Member());
  EXPECT_EQ(Buttons(), kOfficerButton2);
  EXPECT_NE(Member().m_dwFlags & kOfficerAiKeepMovement, 0u);

  Actor(kMember).m_nMotion = 22;
  ExecutePartyStrike(Member());
  EXPECT_EQ(Buttons(), kOfficerButton1);
  EXPECT_TRUE(Done());
  EXPECT_FALSE(Holds(party));
}

TEST_F(PartyActionsTest, FollowChargeRunsWhileTheFinishLastsUpTo120Frames) {
  // No party is set up: the follow charge goes by the member's own motion and the action's age.
  Enter(66, 1);
  Actor(kMember).m_nMotion = kFinishMotion;
  ExecutePartyFollowCharge(Member());
  EXPECT_EQ(Buttons(), kOfficerButton1);
  EXPECT_FALSE(Done());

  Actor(kMember).m_nMotion = 1;
  ExecutePartyFollowCharge(Member());
  EXPECT_TRUE(Done());

  Member().m_dwFlags &= ~kOfficerAiDone;
  Actor(kMember).m_nMotion = kFinishMotion;
  // The finish motion is still running, so only the age of 121 frames can end the action here.
  Member().m_dwActionFrame = m_dwFrame - 121;
  ExecutePartyFollowCharge(Member());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), 0u);
}

}  // namespace party_actions_test

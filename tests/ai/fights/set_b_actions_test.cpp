#include "ai/fights/set_b_actions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/core/game_random.h"
#include "ai/driver/officer_action_table.h"
#include "ai/route/ai_geometry.h"
#include "ai/side/attack_parties.h"
#include "tests/ai/fights/linked_fight_fixture.h"

namespace set_b_actions_test {

using linked_fight_test::kOfficer;
using linked_fight_test::kOpponent;
using linked_fight_test::kPi;

constexpr float kDeg85 = 1.4835298f;
// The motion of the test unit whose row has flag 0 (a drawn shot).
constexpr int16_t kDrawnMotion = 40;

float Wrap(float f) { return WrapAngleDelta(f, 0.0f); }

// The linked-fight pair (officer 10 facing opponent 20, 400 ahead along +z) as a
// parameter-set-B officer without a side-plan task, the stand-off header 1200 behind it
// (-z) in a ring.
class SetBActionsTest : public linked_fight_test::LinkedFightTest {
 protected:
  void ConfigureMotions(tools::UnitMotionFile& file) override {
    LinkedFightTest::ConfigureMotions(file);
    tools::SetUnitMotionRowFlags(file, kDrawnMotion, officer_action_test::Bit(0), 0);
  }
  void SetUp() override {
    LinkedFightTest::SetUp();
    if (HasFatalFailure()) return;
    Me().m_dwFlags |= kOfficerAiParameterSetB;
    Me().m_nPlanSide = kOfficerAiNoPlanSide;
    Me().m_nRole = 0;
    Me().m_nStance = 0;
    SetHeader(kStandoffRing, Me().m_vPos[0], Me().m_vPos[2] - 1200.0f);
  }
  void SetHeader(uint32_t dwState, float x, float z) {
    S_STANDOFF_HEADER& header = Parties().m_Header;
    header.m_vPos[0] = x;
    header.m_vPos[1] = 0.0f;
    header.m_vPos[2] = z;
    header.m_vPos[3] = 1.0f;
    header.m_nState = dwState;
    header.m_nSide = 1;
  }
  // The officer dA from the header straight along +z of it, facing away from it.
  void PlaceFromHeader(float dA) {
    const S_STANDOFF_HEADER& header = Parties().m_Header;
    Place(kOfficer, header.m_vPos[0], 0.0f, header.m_vPos[2] + dA, 0.0f);
  }
  float HeadingToHeader() { return GetYawTo(Me().m_vPos, Parties().m_Header.m_vPos); }
  // An open party k already started by officer 11 of the officer's side against the
  // opponent, with its spot where the officer stands.
  S_ATTACK_PARTY& OpenParty(uint32_t k) {
    S_ATTACK_PARTY& party = Parties().m_Party[k];
    for (int i = 0; i < 4; ++i) party.m_vPos[i] = Me().m_vPos[i];
    party.m_nMember[0] = 11;
    party.m_nMemberCount = 1;
    party.m_nTarget = kOpponent;
    party.m_bySide = 1;
    return party;
  }
};

// ---- Decisions ----

TEST_F(SetBActionsTest, ASidePlanTaskOrNoSetBFlagSendsTheOfficerBackToIdle) {
  const int32_t kGuarded[] = {110, 111, 117, 118, 119, 120, 121};
  const int32_t kOneShots[] = {112, 113, 114, 115, 116};
  RegisterOfficerActions();
  Me().m_nPlanSide = 1;
  for (int32_t nId : kGuarded) {
    SetAction(nId);
    EXPECT_EQ(GetOfficerActionHandlers(nId).m_pfnDecide(Me()), ACT_IDLE) << nId;
  }
  // The one-shot attacks test the flag only: a planned officer finishes its strike.
  for (int32_t nId : kOneShots) {
    SetAction(nId);
    EXPECT_EQ(GetOfficerActionHandlers(nId).m_pfnDecide(Me()), nId) << nId;
    Me().m_dwFlags |= kOfficerAiDone;
    EXPECT_EQ(GetOfficerActionHandlers(nId).m_pfnDecide(Me()), ACT_SETTLE) << nId;
  }
  Me().m_nPlanSide = kOfficerAiNoPlanSide;
  Me().m_dwFlags &= ~kOfficerAiParameterSetB;
  for (int32_t nId : kGuarded) {
    SetAction(nId);
    EXPECT_EQ(GetOfficerActionHandlers(nId).m_pfnDecide(Me()), ACT_IDLE) << nId;
  }
  for (int32_t nId : kOneShots) {
    SetAction(nId);
    EXPECT_EQ(GetOfficerActionHandlers(nId).m_pfnDecide(Me()), ACT_IDLE) << nId;
  }
}

TEST_F(SetBActionsTest, GatherDoneMovesOnByStance) {
  const struct {
    int32_t nStance;
    int32_t nNext;
  } kCases[] = {{0, ACT_SETB_HOLD_FACE}, {1, ACT_SETB_FACE_OFF}, {2, ACT_SETB_HOLD},
                {3, ACT_SETB_WATCH},     {4, ACT_SETB_GATHER}};
  Me().m_nAiKind = 4;  // takes no party
  for (const auto& c : kCases) {
    SetAction(ACT_SETB_GATHER);
    Me().m_nStance = static_cast<uint8_t>(c.nStance);
    EXPECT_EQ(DecideSetBGather(Me()), ACT_SETB_GATHER) << c.nStance;
    Me().m_dwFlags |= kOfficerAiDone;
    EXPECT_EQ(DecideSetBGather(Me()), c.nNext) << c.nStance;
  }
  Me().m_nRole = 10;
  EXPECT_EQ(DecideSetBGather(Me()), ACT_DISMOUNT);
}

TEST_F(SetBActionsTest, FaceOffFallsBackToGatherBeyond1000FromTheHeader) {
  Me().m_nAiKind = 4;
  SetAction(ACT_SETB_FACE_OFF);
  PlaceFromHeader(1000.0f);
  EXPECT_EQ(DecideSetBFaceOff(Me()), ACT_SETB_FACE_OFF);
  PlaceFromHeader(1001.0f);
  EXPECT_EQ(DecideSetBFaceOff(Me()), ACT_SETB_GATHER);
  // Done: the queued follow-up, else back to gathering.
  PlaceFromHeader(900.0f);
  Me().m_dwFlags |= kOfficerAiDone;
  Me().m_nNextAction = ACT_SETB_CIRCLE;
  EXPECT_EQ(DecideSetBFaceOff(Me()), ACT_SETB_CIRCLE);
  Me().m_nNextAction = ACT_KEEP;
  EXPECT_EQ(DecideSetBFaceOff(Me()), ACT_SETB_GATHER);
}

// ---- Party entry ----

TEST_F(SetBActionsTest, StrikePartyJoinsTheMiddlePartyOnlyInFrontWithin800OutsideALine) {
  PlaceOpponentAt(799.0f);
  S_ATTACK_PARTY& party = OpenParty(2);
  EXPECT_TRUE(TryJoinSetBStrikeParty(Me()));
  EXPECT_EQ(party.m_nMember[4], kOfficer);  // the last free slot taken
  LeaveAttackParty(&party, kOfficer);

  PlaceOpponentAt(800.0f);
  EXPECT_FALSE(TryJoinSetBStrikeParty(Me()));
  PlaceOpponentAt(400.0f);
  Parties().m_Header.m_nState = kStandoffLine;
  EXPECT_FALSE(TryJoinSetBStrikeParty(Me()));
  Parties().m_Header.m_nState = kStandoffRing;
  Me().m_nAiKind = 3;
  EXPECT_FALSE(TryJoinSetBStrikeParty(Me()));
  Me().m_nAiKind = 0;
  // The opponent turned away: the officer stands behind it.
  Place(kOpponent, Me().m_vPos[0], 0.0f, Me().m_vPos[2] + 400.0f, 0.0f);
  EXPECT_FALSE(TryJoinSetBStrikeParty(Me()));
}

TEST_F(SetBActionsTest, VolleyPartyNeedsAiKind3AndTheOpponentBelowItsReach) {
  Me().m_nAiKind = 3;
  SetRange(3, 8, 500);
  S_ATTACK_PARTY& party = OpenParty(0);
  PlaceOpponentAt(500.0f);
  EXPECT_FALSE(TryJoinSetBVolleyParty(Me()));
  PlaceOpponentAt(499.0f);
  EXPECT_TRUE(TryJoinSetBVolleyParty(Me()));
  EXPECT_EQ(party.m_nMemberCount, 2u);
  // From the gather decision the joined party gives 116.
  LeaveAttackParty(&party, kOfficer);
  SetAction(ACT_SETB_GATHER);
  EXPECT_EQ(DecideSetBGather(Me()), ACT_SETB_PARTY_VOLLEY);
}

// ---- The gathering place ----

TEST_F(SetBActionsTest, GatherPointFollowsTheStanceAndStaysOnTheMap) {
  const S_STANDOFF_HEADER& header = Parties().m_Header;
  const struct {
    uint8_t byStance;
    uint32_t dwState;
    bool bMarked;
    float fRadius;  // 0: the officer's own position
  } kCases[] = {
      {0, kStandoffRing, false, 1000.0f}, {1, kStandoffRing, false, 500.0f}, {1, kStandoffLine, true, 500.0f},
      {1, kStandoffLine, false, 800.0f},  {2, kStandoffRing, false, 800.0f}, {3, kStandoffRing, false, 1300.0f},
      {4, kStandoffRing, false, 0.0f},
  };
  for (const auto& c : kCases) {
    Me().m_nStance = c.byStance;
    Parties().m_Header.m_nState = c.dwState;
    Me().m_nActionParam = c.bMarked ? kStandoffHold : 0;
    float v[4];
    GetSetBGatherPoint(Me(), v);
    if (c.fRadius == 0.0f) {
      EXPECT_EQ(v[0], Me().m_vPos[0]);
      EXPECT_EQ(v[2], Me().m_vPos[2]);
    } else {
      EXPECT_NEAR(GetDistanceXZ(v, header.m_vPos), c.fRadius, 0.5f) << int(c.byStance) << " " << c.dwState;
    }
  }
  // Stance 3 lies on the officer's side of the header.
  Me().m_nStance = 3;
  Parties().m_Header.m_nState = kStandoffRing;
  float v[4];
  GetSetBGatherPoint(Me(), v);
  EXPECT_NEAR(v[2], header.m_vPos[2] + 1300.0f, 0.5f);
  // Near the map's edge the point is kept on it.
  SetHeader(kStandoffRing, 95500.0f, 95500.0f);
  Place(kOfficer, 95900.0f, 0.0f, 95900.0f);
  GetSetBGatherPoint(Me(), v);
  EXPECT_LE(v[0], kMapClampMax);
  EXPECT_LE(v[2], kMapClampMax);
  // An idle header offers no spread: the officer's own place.
  Me().m_nStance = 0;
  Parties().m_Header.m_nState = kStandoffIdle;
  GetSetBGatherPoint(Me(), v);
  EXPECT_EQ(v[0], Me().m_vPos[0]);
}

// ---- Executions ----

TEST_F(SetBActionsTest, GatherWalksAroundTheHeaderAndFinishesOnArrival) {
  Me().m_nStance = 3;  // the place 1300 out on the officer's side
  SetAction(ACT_SETB_GATHER);
  // 1150 from the header, facing it: the place lies 150 behind, within 300, so the
  // officer keeps facing the header and holds its defence toward the place.
  PlaceFromHeader(1150.0f);
  Place(kOfficer, Me().m_vPos[0], 0.0f, Me().m_vPos[2], kPi);
  ExecuteSetBGather(Me());
  EXPECT_FALSE(Done());
  EXPECT_EQ(Buttons(), kOfficerButton13);

  // Standing on the place: finished.
  PlaceFromHeader(1300.0f);
  Place(kOfficer, Me().m_vPos[0], 0.0f, Me().m_vPos[2], kPi);
  SetAction(ACT_SETB_GATHER);
  ExecuteSetBGather(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), 0u);

  // Kind 2 holds its guard instead of a plain finish.
  Me().m_nAiKind = 2;
  SetAction(ACT_SETB_GATHER);
  ExecuteSetBGather(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), kOfficerButtonGuard);

  // Far off on the far side of the header: the walk skirts it by a quarter turn.
  Me().m_nAiKind = 0;
  Me().m_nStance = 0;  // ring place (officer id 10: 100 degrees round from +z)
  PlaceFromHeader(-1500.0f);
  SetAction(ACT_SETB_GATHER);
  float vG[4];
  GetSetBGatherPoint(Me(), vG);
  const float hG = GetYawTo(Me().m_vPos, vG);
  const float hA = HeadingToHeader();
  ExecuteSetBGather(Me());
  const float fExpected = Wrap(WrapAngleDelta(hG, hA) < 0.0f ? hG - kPi / 4 : hG + kPi / 4);
  ASSERT_GT(GetDistanceXZ(Me().m_vPos, vG), GetDistanceXZ(Me().m_vPos, Parties().m_Header.m_vPos));
  EXPECT_NEAR(AbsAngleDelta(Me().m_fWantFacing, fExpected), 0.0f, 1e-3f);
}

TEST_F(SetBActionsTest, HoldFaceQueuesTheHighStrikeFrom180Up) {
  SetRange(0, 8, 100);
  const struct {
    float fRise;
    int32_t nNext;
  } kCases[] = {{180.0f, ACT_SETB_HIGH_STRIKE}, {179.9f, ACT_SETB_STRIKE}, {0.0f, ACT_SETB_STRIKE}};
  for (const auto& c : kCases) {
    SetAction(ACT_SETB_HOLD_FACE);
    Place(kOpponent, Me().m_vPos[0], c.fRise, Me().m_vPos[2] + 50.0f, kPi);
    ExecuteSetBHoldFace(Me());
    EXPECT_TRUE(Done()) << c.fRise;
    EXPECT_EQ(Me().m_nNextAction, c.nNext) << c.fRise;
  }
}

TEST_F(SetBActionsTest, HoldFaceOfARole1OfficerQueuesTheAimedShotWithin500OutsideALine) {
  Me().m_nRole = 1;
  PlaceOpponentAt(500.0f);
  SetAction(ACT_SETB_HOLD_FACE);
  ExecuteSetBHoldFace(Me());
  EXPECT_EQ(Me().m_nNextAction, ACT_SETB_AIM_SHOT);
  // In a line stand-off the officer holds its place instead (100 off it: it is pushed
  // off and done without a queued attack).
  Parties().m_Header.m_nState = kStandoffLine;
  SetAction(ACT_SETB_HOLD_FACE);
  ExecuteSetBHoldFace(Me());
  EXPECT_EQ(Me().m_nNextAction, ACT_KEEP);
}

TEST_F(SetBActionsTest, HoldFaceOnItsPlaceHoldsFor30Frames) {
  Me().m_nRole = 2;  // no attack of its own
  SetHeader(kStandoffRing, 20000.0f, 20000.0f);
  // Officer 10's ring place at 1000: (10 mod 36) x 10 degrees round the header.
  float vG[4];
  GetSetBGatherPoint(Me(), vG);
  Place(kOfficer, vG[0], 0.0f, vG[2], 0.0f);
  Place(kOpponent, vG[0], 0.0f, vG[2] + 400.0f, kPi);
  SetAction(ACT_SETB_HOLD_FACE);
  ExecuteSetBHoldFace(Me());
  EXPECT_FALSE(Done());
  EXPECT_EQ(Me().m_dwActionTimer, 30u);
  // While the timer runs nothing is written.
  SetOfficerButtons(Me(), 0);
  ExecuteSetBHoldFace(Me());
  EXPECT_EQ(Buttons(), 0u);
}

TEST_F(SetBActionsTest, AimShotAtDistance4AimsExactlyWithoutADraw) {
  PlaceOpponentAt(4.0f);
  SetAction(ACT_SETB_AIM_SHOT);
  const uint32_t dwSeed = GetRandomSeed();
  ExecuteSetBAimShot(Me());
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  for (int i : {0, 1, 2}) EXPECT_EQ(Actor(kOfficer).m_vAimPoint[i], Them().m_vPos[i]) << i;
  EXPECT_NE(Me().m_dwFlags & kOfficerAiActionState1, 0u);
  EXPECT_EQ(Buttons(), kOfficerButton14);
  // The error is drawn once per action.
  PlaceOpponentAt(300.0f);
  ExecuteSetBAimShot(Me());
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  // The shot drawn: button 0 and done.
  Actor(kOfficer).m_nMotion = kDrawnMotion;
  ExecuteSetBAimShot(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), kOfficerButton0);
}

TEST_F(SetBActionsTest, AimShotErrorStaysWithinAFifthOfTheCappedDistance) {
  // 300 away: two draws, each axis off by at most 60.
  PlaceOpponentAt(300.0f);
  SetAction(ACT_SETB_AIM_SHOT);
  const uint32_t dwSeed = GetRandomSeed();
  ExecuteSetBAimShot(Me());
  EXPECT_EQ(officer_action_test::DrawsBetween(dwSeed, GetRandomSeed()), 2);
  EXPECT_LE(std::fabs(Actor(kOfficer).m_vAimPoint[0] - Them().m_vPos[0]), 60.0f);
  EXPECT_LE(std::fabs(Actor(kOfficer).m_vAimPoint[2] - Them().m_vPos[2]), 60.0f);
  // An opponent at a distance past any number: the cap of 20000 gives at most 4000, and
  // the aim point stays on the map.
  Place(kOpponent, Me().m_vPos[0], 0.0f, 1e30f, kPi);
  SetAction(ACT_SETB_AIM_SHOT);
  ExecuteSetBAimShot(Me());
  const float* vAim = Actor(kOfficer).m_vAimPoint;
  EXPECT_LE(std::fabs(vAim[0] - Me().m_vPos[0]), 4000.0f);
  EXPECT_GE(vAim[0], 0.0f);
  EXPECT_EQ(vAim[2], kMapClampMax);
}

TEST_F(SetBActionsTest, StrikesPressTheirVariantOrFinishWithoutAnAttackableOpponent) {
  PlaceOpponentAt(100.0f);
  SetAction(ACT_SETB_STRIKE);
  ExecuteSetBStrike(Me());
  EXPECT_TRUE(Done());
  EXPECT_NE(Buttons() & kOfficerButton1, 0u);
  // The high strike: button 2 walking toward the opponent until the jump plays.
  SetAction(ACT_SETB_HIGH_STRIKE);
  ExecuteSetBHighStrike(Me());
  EXPECT_FALSE(Done());
  EXPECT_EQ(Buttons(), kOfficerButton2);
  // Past its 120 frames it gives up.
  SetAction(ACT_SETB_HIGH_STRIKE, 121);
  ExecuteSetBHighStrike(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), 0u);
  // A lost opponent finishes every handler that needs one.
  Them().m_dwFlags &= ~kOfficerAiActive;
  for (auto pfn : {&ExecuteSetBStrike, &ExecuteSetBHighStrike, &ExecuteSetBAimShot, &ExecuteSetBPartyStrike,
                   &ExecuteSetBPartyVolley, &ExecuteSetBHoldFace, &ExecuteSetBFaceOff, &ExecuteSetBCircle,
                   &ExecuteSetBHold}) {
    SetAction(ACT_SETB_STRIKE);
    SetOfficerButtons(Me(), kOfficerButton2);
    pfn(Me());
    EXPECT_TRUE(Done());
    EXPECT_EQ(Buttons(), 0u);
  }
}

TEST_F(SetBActionsTest, PartyStrikeGathersReadyThenStrikesAndLeaves) {
  PlaceOpponentAt(300.0f);
  S_ATTACK_PARTY& party = OpenParty(2);
  party.m_nMember[1] = kOfficer;
  party.m_nMemberCount = 2;
  SetAction(ACT_SETB_PARTY_STRIKE);
  ExecuteSetBPartyStrike(Me());
  EXPECT_TRUE(IsAttackPartyMemberReady(party, kOfficer));
  EXPECT_FALSE(Done());
  party.m_byClosed = 1;
  ExecuteSetBPartyStrike(Me());
  EXPECT_TRUE(Done());
  EXPECT_NE(Buttons() & kOfficerButton1, 0u);
  EXPECT_EQ(party.m_nMember[1], kAttackPartyNoOfficer);
  // No longer a member: finished at once.
  SetAction(ACT_SETB_PARTY_STRIKE);
  ExecuteSetBPartyStrike(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), 0u);
}

TEST_F(SetBActionsTest, PartyVolleyAimsAtItsLinePlaceAndLoosesOnceClosed) {
  Me().m_nAiKind = 3;
  PlaceOpponentAt(300.0f);
  S_ATTACK_PARTY& party = OpenParty(0);
  party.m_nMember[1] = kOfficer;
  party.m_nMemberCount = 2;
  SetAction(ACT_SETB_PARTY_VOLLEY);
  Actor(kOfficer).m_nMotion = kDrawnMotion;
  ExecuteSetBPartyVolley(Me());
  float vOffset[4];
  GetAttackPartySlotOffset(party, kOfficer, vOffset);
  EXPECT_NEAR(Actor(kOfficer).m_vAimPoint[0], Them().m_vPos[0] + vOffset[0], 1e-2f);
  EXPECT_EQ(Buttons(), kOfficerButton14);
  EXPECT_TRUE(IsAttackPartyMemberReady(party, kOfficer));
  party.m_byClosed = 1;
  ExecuteSetBPartyVolley(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), kOfficerButton1);
  EXPECT_EQ(party.m_nMember[1], kAttackPartyNoOfficer);
}

TEST_F(SetBActionsTest, FaceOffHandsOverToCirclingWhenNoAttackIsQueued) {
  // An unmarked officer in a line stand-off only faces: no attack choice, on to 118.
  Parties().m_Header.m_nState = kStandoffLine;
  SetAction(ACT_SETB_FACE_OFF);
  const uint32_t dwSeed = GetRandomSeed();
  ExecuteSetBFaceOff(Me());
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  EXPECT_TRUE(Done());
  EXPECT_EQ(Me().m_nNextAction, ACT_SETB_CIRCLE);
  // Turned away from the opponent: it turns first.
  Place(kOfficer, Me().m_vPos[0], 0.0f, Me().m_vPos[2], kPi);
  SetAction(ACT_SETB_FACE_OFF);
  ExecuteSetBFaceOff(Me());
  EXPECT_FALSE(Done());
}

TEST_F(SetBActionsTest, WatchFinishesOutside1000To1500AndOrbitsInARing) {
  const struct {
    float dA;
    uint32_t dwState;
    bool bDone;
    int32_t nNext;
  } kCases[] = {
      {999.0f, kStandoffRing, true, ACT_KEEP},     {1501.0f, kStandoffRing, true, ACT_KEEP},
      {1000.0f, kStandoffRing, true, ACT_SETB_ORBIT}, {1500.0f, kStandoffRing, true, ACT_SETB_ORBIT},
      {1200.0f, kStandoffLine, false, ACT_KEEP},
  };
  for (const auto& c : kCases) {
    Parties().m_Header.m_nState = c.dwState;
    PlaceFromHeader(c.dA);
    SetAction(ACT_SETB_WATCH);
    ExecuteSetBWatch(Me());
    EXPECT_EQ(Done(), c.bDone) << c.dA;
    EXPECT_EQ(Me().m_nNextAction, c.nNext) << c.dA;
  }
}

TEST_F(SetBActionsTest, OrbitWalksAt85DegreesOffTheHeaderByStateParity) {
  const struct {
    uint32_t dwState;
    float fTurn;
  } kCases[] = {{kStandoffRing, kDeg85}, {kStandoffLine, -kDeg85}};
  for (const auto& c : kCases) {
    Parties().m_Header.m_nState = c.dwState;
    PlaceFromHeader(1200.0f);
    // Facing the way it is to walk, so the walk needs no turn first.
    const float fWalk = Wrap(HeadingToHeader() + c.fTurn);
    Place(kOfficer, Me().m_vPos[0], 0.0f, Me().m_vPos[2], fWalk);
    SetAction(ACT_SETB_ORBIT);
    ExecuteSetBOrbit(Me());
    EXPECT_FALSE(Done());
    EXPECT_NEAR(AbsAngleDelta(Me().m_fWantFacing, fWalk), 0.0f, 1e-3f) << c.dwState;
  }
  PlaceFromHeader(1501.0f);
  SetAction(ACT_SETB_ORBIT);
  ExecuteSetBOrbit(Me());
  EXPECT_TRUE(Done());
}

TEST_F(SetBActionsTest, EveryIdOfTheGroupHasBothHandlers) {
  RegisterOfficerActions();
  for (int32_t nId = kSetBFirstId; nId <= kSetBLastId; ++nId) {
    EXPECT_NE(GetOfficerActionHandlers(nId).m_pfnDecide, nullptr) << nId;
    EXPECT_NE(GetOfficerActionHandlers(nId).m_pfnExecute, nullptr) << nId;
  }
}

}  // namespace set_b_actions_test

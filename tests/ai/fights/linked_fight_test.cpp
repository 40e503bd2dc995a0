#include "ai/fights/linked_fight.h"

#include <gtest/gtest.h>

#include <vector>

#include "actor/services/actor_effect_services.h"
#include "ai/driver/officer_action_table.h"
#include "ai/side/attack_parties.h"
#include "battle/core/game_mode_state.h"
#include "tests/ai/fights/linked_fight_fixture.h"

namespace linked_fight_test {
namespace {

using LinkedFightDecisionTest = LinkedFightTest;

// Every id of the group answers 0 at the next think once the link is gone (the opponent
// left the field or there is none), except the two special finishes, which end by
// their own test.
TEST_F(LinkedFightDecisionTest, LostLinkReturnsIdleFromEveryIdButTheSpecialFinishes) {
  for (const bool bNull : {false, true}) {
    for (int32_t nId = kLinkedFightFirstId; nId <= kLinkedFightLastId; ++nId) {
      SCOPED_TRACE(testing::Message() << "id " << nId << (bNull ? " no link" : " inactive opponent"));
      SetAction(nId);
      Them().m_dwFlags = bNull ? kOfficerAiActive : 0u;
      Me().m_pLinked = bNull ? nullptr : &Them();
      const int32_t nExpected = (nId == 54 || nId == 96) ? nId : ACT_IDLE;
      EXPECT_EQ(DecideLinkedFight(Me()), nExpected);
    }
  }
}

// What each id answers once done, with every rule of its row quiet (parties barred by
// the challenge mode, the opponent between wClose and wLeash, out of the job band):
// the own id while running, then the done form. A stored follow-up counts only for the
// follow-up rows.
TEST_F(LinkedFightDecisionTest, DoneFormsOfEveryRow) {
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  PlaceOpponentAt(400.0f);
  struct S_CASE {
    int32_t m_nId;
    int32_t m_nDone;      // done, no follow-up stored
    int32_t m_nFollowUp;  // done with follow-up 60 stored
  };
  const S_CASE kCases[] = {
      {46, 45, 60}, {47, 45, 45}, {48, 45, 45}, {49, 42, 42}, {50, 52, 52}, {51, 52, 52}, {52, 42, 42},
      {53, 54, 54}, {54, 42, 42}, {55, 42, 42}, {56, 42, 42}, {57, 42, 42}, {58, 42, 42}, {59, 42, 42},
      {60, 42, 60}, {61, 62, 62}, {62, 42, 60}, {63, 42, 42}, {64, 42, 42}, {65, 42, 42}, {66, 42, 42},
      {67, 45, 45}, {68, 42, 42}, {69, 45, 60}, {70, 45, 45}, {71, 45, 45}, {72, 42, 42}, {73, 42, 42},
      {74, 45, 60}, {75, 45, 45}, {76, 75, 75}, {77, 79, 79}, {78, 79, 79}, {79, 42, 42}, {80, 81, 81},
      {81, 42, 42}, {82, 83, 83}, {83, 42, 42}, {84, 45, 45}, {85, 45, 60}, {86, 42, 42}, {87, 0, 0},
      {88, 45, 60}, {89, 45, 45}, {90, 45, 45}, {91, 42, 42}, {92, 94, 94}, {93, 94, 94}, {94, 42, 42},
      {95, 96, 96}, {96, 42, 42}, {97, 42, 42}, {98, 42, 42}, {99, 42, 42}, {100, 45, 60}, {101, 45, 45},
      {102, 42, 42}, {103, 42, 42}, {104, 45, 60}, {105, 42, 42}, {106, 45, 60}, {107, 42, 42},
      {108, 45, 60}, {109, 42, 42},
  };
  ASSERT_EQ(std::size(kCases), 64u);  // every id but 45, which never finishes
  for (const S_CASE& c : kCases) {
    SCOPED_TRACE(testing::Message() << "id " << c.m_nId);
    SetAction(c.m_nId);
    EXPECT_EQ(DecideLinkedFight(Me()), c.m_nId) << "running";
    Me().m_dwFlags |= kOfficerAiDone;
    EXPECT_EQ(DecideLinkedFight(Me()), c.m_nDone) << "done";
    Me().m_nNextAction = 60;
    EXPECT_EQ(DecideLinkedFight(Me()), c.m_nFollowUp) << "done with a follow-up";
  }
}

// The party charge of AI kind 1 goes on into the follow charge; the visit lets its
// escorted officer go once done.
TEST_F(LinkedFightDecisionTest, PartyChargeOfKindOneAndVisitRelease) {
  SetAction(63);
  Me().m_dwFlags |= kOfficerAiDone;
  Me().m_nAiKind = 1;
  EXPECT_EQ(DecideLinkedFight(Me()), 66);
  SetAction(68);
  Me().m_nOfficer[0] = 42;
  EXPECT_EQ(DecideLinkedFight(Me()), 68);
  EXPECT_EQ(Me().m_nOfficer[0], 42) << "kept while visiting";
  Me().m_dwFlags |= kOfficerAiDone;
  EXPECT_EQ(DecideLinkedFight(Me()), 42);
  EXPECT_EQ(Me().m_nOfficer[0], kOfficerAiNoOfficer);
}

// The guarded decisions give up the fight for a side-plan task or parameter set B; the
// others do not.
TEST_F(LinkedFightDecisionTest, GuardedRowsYieldToPlanAndSetB) {
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  PlaceOpponentAt(400.0f);
  for (const int32_t nId : {45, 46, 69, 74, 47, 88}) {
    const bool bGuarded = nId == 45 || nId == 46 || nId == 69 || nId == 74;
    SCOPED_TRACE(testing::Message() << "id " << nId);
    SetAction(nId);
    Me().m_nRole = 3;
    Me().m_nPlanSide = 1;
    EXPECT_EQ(DecideLinkedFight(Me()) == ACT_IDLE, bGuarded);
    Me().m_nPlanSide = kOfficerAiNoPlanSide;
    Me().m_dwFlags |= kOfficerAiParameterSetB;
    EXPECT_EQ(DecideLinkedFight(Me()) == ACT_IDLE, bGuarded);
    Me().m_dwFlags &= ~kOfficerAiParameterSetB;
    EXPECT_NE(DecideLinkedFight(Me()), ACT_IDLE);
  }
}

// The face-off falls back to engaging only beyond the leash: at exactly wLeash (1000) it
// stays, half a unit further it goes back to 45.
TEST_F(LinkedFightDecisionTest, FaceOffLeashIsStrictlyBeyond) {
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  for (const int32_t nId : {46, 69, 88}) {
    SCOPED_TRACE(testing::Message() << "id " << nId);
    Me().m_nRole = 0;
    SetAction(nId);
    PlaceOpponentAt(1000.0f);
    // 1000 sits in the job band of 46 and 88: keep its draw from choosing anything.
    Me().m_nOfficer[2] = kOfficerAiNoOfficer;
    officer_action_test::SeedWithDraws({95, 95, 95});
    EXPECT_EQ(DecideLinkedFight(Me()), nId);
    PlaceOpponentAt(1000.5f);
    EXPECT_EQ(DecideLinkedFight(Me()), ACT_ENGAGE);
  }
}

// 45's role dispatch, for the roles whose answer needs no chooser.
TEST_F(LinkedFightDecisionTest, EngageDispatchByRole) {
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  SetKind(kOfficer, 10);  // close combat: the roles' special choices stay quiet
  struct S_CASE {
    uint8_t m_byRole;
    float m_fDistance;
    int32_t m_nExpected;
  };
  const S_CASE kCases[] = {
      {3, 100.0f, 45},   {4, 100.0f, 45},   {18, 100.0f, 45},  {19, 100.0f, 45},  {3, 5000.0f, 45},
      {7, 100.0f, 87},   {7, 5000.0f, 87},  {12, 900.0f, 106}, {12, 1001.0f, 45}, {13, 900.0f, 108},
      {13, 1001.0f, 45}, {14, 900.0f, 104}, {14, 1001.0f, 45}, {11, 900.0f, 100}, {15, 1001.0f, 45},
      {1, 900.0f, 69},   {5, 1001.0f, 45},  {6, 900.0f, 74},   {10, 1001.0f, 45}, {0, 900.0f, 46},
  };
  for (const S_CASE& c : kCases) {
    SCOPED_TRACE(testing::Message() << "role " << int(c.m_byRole) << " at " << c.m_fDistance);
    SetAction(ACT_ENGAGE);
    Me().m_nRole = c.m_byRole;
    PlaceOpponentAt(c.m_fDistance);
    EXPECT_EQ(DecideLinkedFight(Me()), c.m_nExpected);
    EXPECT_EQ(DecideEngage(Me()), c.m_nExpected) << "the named entry";
  }
}

// Roles 11 and 15 within wClose back off with their own move whenever the special
// choice succeeds (its draw), else face off.
TEST_F(LinkedFightDecisionTest, Roles11And15CloseSpecialBecomesTheirBackOff) {
  PlaceOpponentAt(250.0f);
  for (const uint8_t byRole : {11, 15}) {
    SCOPED_TRACE(testing::Message() << "role " << int(byRole));
    SetAction(ACT_ENGAGE);
    Me().m_nRole = byRole;
    SetRandomSeed(officer_action_test::SeedDrawing(10));
    EXPECT_EQ(DecideEngage(Me()), 101);
    SetRandomSeed(officer_action_test::SeedDrawing(90));
    EXPECT_EQ(DecideEngage(Me()), 100);
  }
}

// ---- attack parties ----

class LinkedFightPartyTest : public LinkedFightTest {
 protected:
  // Party k already opened by another officer of the same side against the opponent.
  S_ATTACK_PARTY& OpenParty(uint32_t k) {
    S_ATTACK_PARTY& party = Parties().m_Party[k];
    party.m_nMemberCount = 1;
    party.m_nMember[0] = 99;
    party.m_nTarget = kOpponent;
    party.m_bySide = 1;
    for (int i = 0; i < 4; ++i) party.m_vPos[i] = Me().m_vPos[i];
    return party;
  }
  void OpenAll() {
    for (uint32_t k = 0; k < kAttackPartyCount; ++k) OpenParty(k);
  }
  bool Holds(uint32_t k) { return GetPartyHolding(&Parties().m_Party[k], Me()) != nullptr; }
};

// The distance bands of the party chooser: 400.0 already belongs to the mid party, 1200.0
// to none.
TEST_F(LinkedFightPartyTest, ChoosePartyActionBands) {
  struct S_CASE {
    float m_fDistance;
    int32_t m_nExpected;
    int32_t m_nParty;  // the party joined; -1 none
  };
  const S_CASE kCases[] = {
      {1.0f, 63, 1}, {399.9f, 63, 1}, {400.0f, 64, 2}, {799.9f, 64, 2}, {800.0f, 65, 3}, {1199.9f, 65, 3},
      {1200.0f, ACT_KEEP, -1}, {3000.0f, ACT_KEEP, -1},
  };
  for (const S_CASE& c : kCases) {
    SCOPED_TRACE(testing::Message() << "d " << c.m_fDistance);
    OpenAll();
    PlaceOpponentAt(c.m_fDistance);
    EXPECT_EQ(ChoosePartyAction(Me()), c.m_nExpected);
    for (uint32_t k = 1; k <= 3; ++k) EXPECT_EQ(Holds(k), static_cast<int32_t>(k) == c.m_nParty) << "party " << k;
    for (S_ATTACK_PARTY& party : Parties().m_Party) LeaveAttackParty(&party, kOfficer);
  }
}

// The R16 bands (AI kind 28): near below 600, far below 1200.
TEST_F(LinkedFightPartyTest, ChooseR16PartyActionBands) {
  Me().m_nAiKind = 28;
  const std::pair<float, int32_t> kCases[] = {{599.0f, 98}, {600.0f, 99}, {1199.0f, 99}, {1200.0f, ACT_KEEP}};
  for (const auto& [d, nExpected] : kCases) {
    SCOPED_TRACE(testing::Message() << "d " << d);
    OpenAll();
    PlaceOpponentAt(d);
    EXPECT_EQ(ChooseR16PartyAction(Me()), nExpected);
    for (S_ATTACK_PARTY& party : Parties().m_Party) LeaveAttackParty(&party, kOfficer);
  }
}

// No party is joined in a challenge battle, by a kind that may not use parties, behind
// the opponent, or while it may not be attacked.
TEST_F(LinkedFightPartyTest, EntryGatesStopEveryChooser) {
  PlaceOpponentAt(300.0f);
  const char* const kCases[] = {"challenge mode", "AI kind 4", "behind the opponent",
                                "opponent in a flag-13 attack", "officer out of life"};
  for (int nCase = 0; nCase < 5; ++nCase) {
    SCOPED_TRACE(kCases[nCase]);
    OpenAll();
    switch (nCase) {
      case 0: GetGameModeState().SetFlagBits(kGameModeFlagChallenge); break;
      case 1: Me().m_nAiKind = 4; break;
      case 2: Place(kOpponent, 20000.0f, 0.0f, 20300.0f, 0.0f); break;
      case 3: Actor(kOpponent).m_nMotion = kAttackFlag13Motion; break;
      default: Actor(kOfficer).m_Life.m_fLife = 0.0f; break;
    }
    EXPECT_EQ(ChoosePartyAction(Me()), ACT_KEEP);
    EXPECT_FALSE(Holds(1));
    // Restore.
    GetGameModeState().ClearFlagBits(kGameModeFlagChallenge);
    Me().m_nAiKind = 0;
    PlaceOpponentAt(300.0f);
    Actor(kOpponent).m_nMotion = kBusyMotion;
    Actor(kOfficer).m_Life.m_fLife = 200.0f;
    EXPECT_EQ(ChoosePartyAction(Me()), 63) << "the same situation passes without the bar";
    LeaveAttackParty(&Parties().m_Party[1], kOfficer);
  }
}

// The volley party of AI kind 3 is joined within wReach only.
TEST_F(LinkedFightPartyTest, VolleyPartyWithinReach) {
  Me().m_nAiKind = 3;
  SetRange(3, 8, 800);
  OpenAll();
  PlaceOpponentAt(800.5f);
  EXPECT_FALSE(TryJoinVolleyParty(Me()));
  PlaceOpponentAt(800.0f);
  EXPECT_TRUE(TryJoinVolleyParty(Me()));
  EXPECT_TRUE(Holds(0));
}

TEST_F(LinkedFightPartyTest, PartyGettersByAiKind) {
  struct S_CASE {
    uint8_t m_byKind;
    int m_aParty[7];  // near, mid, far, volley, ride, r16 near, r16 far; -1 none
  };
  const S_CASE kCases[] = {
      {0, {1, 2, 3, -1, -1, -1, -1}},   {1, {4, 5, 6, -1, -1, -1, -1}},     {2, {7, 8, -1, -1, -1, -1, -1}},
      {3, {-1, -1, -1, 0, -1, -1, -1}}, {5, {-1, -1, -1, -1, 9, -1, -1}},   {28, {-1, -1, -1, -1, -1, 10, 11}},
      {4, {-1, -1, -1, -1, -1, -1, -1}}, {43, {-1, -1, -1, -1, -1, -1, -1}},
  };
  S_ATTACK_PARTY* (*const kGetters[7])(const S_OFFICER_AI&) = {
      &GetPartyNear, &GetPartyMid, &GetPartyFar, &GetVolleyParty, &GetRideParty, &GetR16PartyNear, &GetR16PartyFar};
  for (const S_CASE& c : kCases) {
    Me().m_nAiKind = c.m_byKind;
    for (int g = 0; g < 7; ++g) {
      SCOPED_TRACE(testing::Message() << "kind " << int(c.m_byKind) << " getter " << g);
      S_ATTACK_PARTY* pExpected = c.m_aParty[g] < 0 ? nullptr : &Parties().m_Party[c.m_aParty[g]];
      EXPECT_EQ(kGetters[g](Me()), pExpected);
    }
  }
  // A party that does not hold the officer is no party of its action.
  EXPECT_EQ(GetPartyHolding(nullptr, Me()), nullptr);
  S_ATTACK_PARTY& party = OpenParty(2);
  EXPECT_EQ(GetPartyHolding(&party, Me()), nullptr);
  party.m_nMember[3] = kOfficer;
  EXPECT_EQ(GetPartyHolding(&party, Me()), &party);
}

TEST_F(LinkedFightPartyTest, CanUseAttackPartyByKind) {
  for (uint8_t byKind = 0; byKind < 44; ++byKind) {
    Me().m_nAiKind = byKind;
    const bool bExpected = byKind == 0 || byKind == 1 || byKind == 2 || byKind == 3 || byKind == 5 || byKind == 28;
    EXPECT_EQ(CanUseAttackParty(Me()), bExpected) << "kind " << int(byKind);
  }
  Me().m_nAiKind = 3;
  Me().m_dwFlags |= kOfficerAiInWater;
  EXPECT_FALSE(CanUseAttackParty(Me())) << "a shooter in the water";
}

// ---- engagement ----

class LinkedFightEngageTest : public LinkedFightTest {
 protected:
  void SetUp() override {
    LinkedFightTest::SetUp();
    SetAction(ACT_ENGAGE);
    SetOfficerButtons(Me(), kOfficerButton0);
    Me().m_fWantFacing = 1.0f;
    Me().m_dwFlags |= kOfficerAiKeepFacing;
  }
  bool Cleared() { return Buttons() == 0 && Me().m_fWantFacing == kNoFacing; }
};

// Siege and fixed-aim units never walk to their opponent: they only clear.
TEST_F(LinkedFightEngageTest, FixedKindsOnlyClear) {
  PlaceOpponentAt(5000.0f);
  for (const int32_t nKind : {22, 24, 25}) {
    SCOPED_TRACE(nKind);
    SetKind(kOfficer, nKind);
    mover_test::g_MoverFake.m_nKind = nKind;
    g_MoveTarget.m_nCalls = 0;
    SetOfficerButtons(Me(), kOfficerButton0);
    ExecuteEngage(Me());
    EXPECT_TRUE(Cleared());
    EXPECT_EQ(g_MoveTarget.m_nCalls, 0);
    EXPECT_FALSE(Done());
  }
  SetKind(kOfficer, 23);
  mover_test::g_MoverFake.m_nKind = 10;
  ExecuteEngage(Me());
  EXPECT_EQ(g_MoveTarget.m_nCalls, 1) << "other kinds walk to the opponent beyond the leash";
  EXPECT_FLOAT_EQ(g_MoveTarget.m_vTarget[2], Them().m_vPos[2]);
}

// A lost link clears without finishing; inside the leash the officer faces and clears.
TEST_F(LinkedFightEngageTest, LostLinkClearsAndInsideLeashFaces) {
  Them().m_dwFlags = 0;
  ExecuteEngage(Me());
  EXPECT_TRUE(Cleared());
  EXPECT_FALSE(Done());

  Them().m_dwFlags = kOfficerAiActive;
  Me().m_nRole = 3;
  PlaceOpponentAt(800.0f);
  Me().m_fFacing = kPi / 2;  // looking along +x, the opponent along +z
  ExecuteEngage(Me());
  EXPECT_EQ(g_MoveTarget.m_nCalls, 0);
  EXPECT_FLOAT_EQ(Me().m_fWantFacing, 0.0f) << "turned toward the opponent";
  Me().m_fFacing = 0.0f;
  ExecuteEngage(Me());
  EXPECT_TRUE(Cleared());
}

// Crowded around by its own side or unable to reach the opponent: the officer holds
// off, defending on the spot with a 30-frame step timer.
TEST_F(LinkedFightEngageTest, HoldOffDefendsAndWaits) {
  PlaceOpponentAt(300.0f);
  Place(kOpponent, 20000.0f, 600.0f, 20300.0f, kPi);  // 600 higher, within 500: out of reach
  EXPECT_TRUE(ShouldHoldOffLinked(Me()));
  ExecuteEngage(Me());
  EXPECT_EQ(Me().m_dwActionTimer, 30u);
  EXPECT_EQ(g_MoveTarget.m_nCalls, 0);
  const uint64_t qwButtons = Buttons();
  EXPECT_NE(qwButtons, 0u) << "a defence";
  // The timer runs: nothing changes.
  SetOfficerButtons(Me(), kOfficerButton0);
  ExecuteEngage(Me());
  EXPECT_EQ(Buttons(), kOfficerButton0);
}

TEST_F(LinkedFightEngageTest, ShouldHoldOffLinkedRules) {
  PlaceOpponentAt(300.0f);
  EXPECT_FALSE(ShouldHoldOffLinked(Me())) << "reachable, alone, no player near";
  // The nearest player's officer stands by the opponent: a support officer keeps back.
  Activate(kPlayerOfficer, 0, 1, 20000.0f, 0.0f, 21000.0f);
  Me().m_nOfficer[2] = kPlayerOfficer;
  EXPECT_TRUE(ShouldHoldOffLinked(Me()));
  Place(kPlayerOfficer, 20000.0f, 0.0f, 21400.0f);
  EXPECT_FALSE(ShouldHoldOffLinked(Me())) << "1100 from the opponent";
  Place(kPlayerOfficer, 20000.0f, 0.0f, 21000.0f);
  SetKind(kOfficer, 10);
  EXPECT_FALSE(ShouldHoldOffLinked(Me())) << "close-combat officers press on";
  SetKind(kOfficer, 1);
  PlaceOpponentAt(700.0f);
  Place(kPlayerOfficer, 20000.0f, 0.0f, 21000.0f);
  EXPECT_FALSE(ShouldHoldOffLinked(Me())) << "beyond the join radius";
}

// ---- the action-effect cue ----

class FakeCueEffects : public IActorEffectServices {
 public:
  bool HasActionEffect(const CActData* pActor, uint32_t dwKind) override {
    m_Asked.push_back(dwKind);
    return pActor == m_pAttached;
  }
  bool StartActionEffect(CActData* pActor, uint32_t dwKind) override {
    m_Started.push_back(dwKind);
    m_pAttached = pActor;
    return true;
  }
  void NotifyMotionChange(CActData*, int16_t) override {}
  const CActData* m_pAttached = nullptr;
  std::vector<uint32_t> m_Asked;
  std::vector<uint32_t> m_Started;
};

TEST_F(LinkedFightTest, ActionEffectCueStartsOneKind51Effect) {
  alignas(16) static unsigned char s_byModel[64];
  Actor(kOfficer).m_pModelObj = reinterpret_cast<CModelObj*>(s_byModel);
  FakeCueEffects effects;

  // Unregistered: the timer alone.
  RunActionEffectCue(Me());
  EXPECT_EQ(Me().m_dwActionTimer, 30u);

  RegisterActorEffectServices(&effects);
  Me().m_dwActionTimer = 0;
  RunActionEffectCue(Me());
  RunActionEffectCue(Me());
  EXPECT_EQ(Me().m_dwActionTimer, 30u);
  EXPECT_EQ(effects.m_Started, std::vector<uint32_t>{51}) << "a second cue finds the first effect attached";
  EXPECT_EQ(effects.m_Asked, (std::vector<uint32_t>{51, 51}));

  // A player's officer in a demonstration battle: no cue at all.
  effects = FakeCueEffects{};
  Me().m_dwActionTimer = 0;
  Me().m_dwFlags |= kOfficerAiPlayerUnit;
  GetGameModeState().SetFlagBits(kGameModeFlagDemo);
  RunActionEffectCue(Me());
  EXPECT_EQ(Me().m_dwActionTimer, 0u);
  EXPECT_TRUE(effects.m_Asked.empty());

  // Without a model the effect has nothing to attach to.
  GetGameModeState().ClearFlagBits(kGameModeFlagDemo);
  Actor(kOfficer).m_pModelObj = nullptr;
  RunActionEffectCue(Me());
  EXPECT_EQ(Me().m_dwActionTimer, 30u);
  EXPECT_TRUE(effects.m_Started.empty());
  RegisterActorEffectServices(nullptr);
}

// The group's registration covers every id 45..109 with the table's decision.
TEST_F(LinkedFightTest, RegistrationCoversTheGroup) {
  RegisterOfficerActions();
  for (int32_t nId = kLinkedFightFirstId; nId <= kLinkedFightLastId; ++nId) {
    const S_OFFICER_ACTION_HANDLERS& handlers = GetOfficerActionHandlers(nId);
    EXPECT_NE(handlers.m_pfnDecide, nullptr) << nId;
  }
  for (const int32_t nId : {45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 82, 91, 92, 95,
                            96, 97, 102}) {
    EXPECT_NE(GetOfficerActionHandlers(nId).m_pfnExecute, nullptr) << nId;
  }
  EXPECT_EQ(GetOfficerActionHandlers(45).m_pfnDecide, &DecideEngage);
  EXPECT_EQ(GetLinkedFightDecisionRow(44), nullptr);
  EXPECT_EQ(GetLinkedFightDecisionRow(110), nullptr);
}

}  // namespace
}  // namespace linked_fight_test

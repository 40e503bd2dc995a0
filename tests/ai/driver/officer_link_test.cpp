#include "ai/driver/officer_link.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "app/core/game_random.h"
#include "ai/driver/officer_rules.h"
#include "ai/driver/officer_sensing.h"
#include "ai/side/attack_parties.h"
#include "battle/services/battle_sound_services.h"
#include "tests/support/doubles/battle_sound_services_double.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "tests/ai/driver/officer_action_fixture.h"

namespace officer_link_test {

using officer_action_test::DrawsBetween;
using officer_action_test::SeedDrawing;
using officer_action_test::SeedWithDraws;

// Officers of sides 0 and 1 (hostile to each other) in area node 0, unclaimed, with no
// side plan; no player has an officer unless a test gives one.
class OfficerLinkTest : public officer_action_test::OfficerActionTest {
 protected:
  void TearDown() override {
    for (S_PLAYER_RECORD& player : GetPlayerInfo().m_Player) player.m_nOfficer = kOfficerEntryCount;
    OfficerActionTest::TearDown();
  }
  S_OFFICER_AI& Start(uint32_t dwId, uint32_t dwSide, int32_t nKind, float x, float z) {
    Activate(dwId, dwSide, nKind, x, 0.0f, z);
    S_OFFICER_AI& record = Record(dwId);
    record.m_nAreaId = 0;
    record.m_nClaimTroop = kOfficerAiUnclaimed;
    record.m_nPlanSide = kOfficerAiNoPlanSide;
    return record;
  }
  // Draws of the game generator that fn takes.
  template <class Fn>
  int32_t CountDraws(Fn&& fn) {
    const uint32_t dwBefore = GetRandomSeed();
    fn();
    return DrawsBetween(dwBefore, GetRandomSeed());
  }
};

TEST_F(OfficerLinkTest, FollowableOpponentsAreHostileOfficersOfTheNode) {
  S_OFFICER_AI& a = Start(0, 0, 10, 1000.0f, 1000.0f);
  Start(1, 0, 10, 1100.0f, 1000.0f);
  Start(2, 1, 10, 1200.0f, 1000.0f);
  EXPECT_FALSE(CanFollowLinked(a, Record(1)));
  EXPECT_TRUE(CanFollowLinked(a, Record(2)));
}

// A player's unit links the lowest-indexed followable officer within 2000, not the
// nearest, and searches again every frame since the think-now bit stays.
TEST_F(OfficerLinkTest, PlayerUnitLinksLowestIndexWithin2000EveryFrame) {
  S_OFFICER_AI& a = Start(0, 0, 10, 10000.0f, 10000.0f);
  a.m_dwFlags |= kOfficerAiThinkNow | kOfficerAiPlayerUnit;
  Start(1, 0, 10, 10050.0f, 10000.0f);   // a friend
  Start(3, 1, 10, 12500.0f, 10000.0f);   // too far
  Start(5, 1, 10, 11900.0f, 10000.0f);   // lowest within 2000
  Start(7, 1, 10, 10100.0f, 10000.0f);   // nearest
  UpdatePlayerUnitLink(a);
  EXPECT_EQ(a.m_pLinked, &Record(5));
  EXPECT_NE(a.m_dwFlags & kOfficerAiLinked, 0u);
  EXPECT_NE(a.m_dwFlags & kOfficerAiThinkNow, 0u);

  Place(5, 12100.0f, 0.0f, 10000.0f);
  UpdatePlayerUnitLink(a);
  EXPECT_EQ(a.m_pLinked, &Record(7));

  Place(7, 15000.0f, 0.0f, 10000.0f);
  Place(5, 15000.0f, 0.0f, 10000.0f);
  UpdatePlayerUnitLink(a);
  EXPECT_EQ(a.m_pLinked, nullptr);
  EXPECT_EQ(a.m_dwFlags & kOfficerAiLinked, 0u);
}

TEST_F(OfficerLinkTest, PlayerUnitWithoutThinkNowKeepsOnlyAFollowableLink) {
  S_OFFICER_AI& a = Start(0, 0, 10, 10000.0f, 10000.0f);
  Start(4, 1, 10, 10100.0f, 10000.0f);
  LinkOfficerAi(a, Record(4));
  UpdatePlayerUnitLink(a);
  EXPECT_EQ(a.m_pLinked, &Record(4));
  Record(4).m_dwFlags &= ~kOfficerAiActive;
  UpdatePlayerUnitLink(a);
  EXPECT_EQ(a.m_pLinked, nullptr);
  EXPECT_EQ(a.m_dwFlags & kOfficerAiLinked, 0u);
}

// Only a close-combat officer (6-21, 27) linking an officer of another kind lays its
// troop's claim on it.
TEST_F(OfficerLinkTest, ClaimRule) {
  struct S_CASE {
    int32_t nOwnKind;
    int32_t nTargetKind;
    bool bClaims;
  };
  const S_CASE cases[] = {
      {10, 3, true}, {27, 22, true}, {6, 5, true}, {10, 12, false}, {21, 27, false}, {3, 3, false}, {22, 10, false},
  };
  for (const S_CASE& c : cases) {
    S_OFFICER_AI& a = Start(0, 0, c.nOwnKind, 1000.0f, 1000.0f);
    S_OFFICER_AI& b = Start(2, 1, c.nTargetKind, 1200.0f, 1000.0f);
    UnitAi(0).m_pTroopAi = &TroopAi(17);
    LinkOfficerAi(a, b);
    EXPECT_EQ(a.m_pLinked, &b);
    EXPECT_EQ(b.m_nClaimTroop, c.bClaims ? 17 : kOfficerAiUnclaimed) << c.nOwnKind << " -> " << c.nTargetKind;
  }
}

// With the unit AI's flag 12 (and flags 7, 23 clear) a valid link is kept without a
// draw; an invalid one ends the search without an opponent on draws below 80.
TEST_F(OfficerLinkTest, LongIdleUnitKeepsItsLinkOrGoesWithoutFourTimesInFive) {
  S_OFFICER_AI& a = Start(0, 0, 10, 1000.0f, 1000.0f);
  Start(2, 1, 10, 1200.0f, 1000.0f);
  Start(3, 1, 10, 1300.0f, 1000.0f);
  UnitAi(0).m_dwFlags |= kUnitAiLongIdle;
  LinkOfficerAi(a, Record(3));
  EXPECT_EQ(CountDraws([&] { EXPECT_EQ(FindLinkCandidate(a), &Record(3)); }), 0);

  Record(3).m_dwFlags &= ~kOfficerAiActive;
  SetRandomSeed(SeedDrawing(79));
  EXPECT_EQ(FindLinkCandidate(a), nullptr);
  // A draw of 80 or more lets the search go on to the other searches.
  SeedWithDraws({80, 50});
  EXPECT_EQ(FindLinkCandidate(a), &Record(2));

  SetRandomSeed(777);
  uint32_t dwNone = 0;
  for (int i = 0; i < 1000; ++i) dwNone += FindLinkCandidate(a) == nullptr ? 1 : 0;
  EXPECT_NEAR(static_cast<double>(dwNone), 800.0, 40.0);

  // A cut-off officer (flag 7) does not take the shortcut.
  a.m_dwFlags |= kOfficerAiCutOff;
  SeedWithDraws({10, 50});
  EXPECT_EQ(FindLinkCandidate(a), &Record(2));
}

TEST_F(OfficerLinkTest, RememberedOpponentMayBeReturnedOnTheSearchThatForgetsIt) {
  S_OFFICER_AI& a = Start(0, 0, 10, 1000.0f, 1000.0f);
  Start(2, 1, 10, 1200.0f, 1000.0f);
  a.m_pRemembered = &Record(2);
  SetRandomSeed(SeedDrawing(9));
  EXPECT_EQ(TakeRememberedOpponent(a), &Record(2));
  EXPECT_EQ(a.m_pRemembered, nullptr);

  a.m_pRemembered = &Record(2);
  SetRandomSeed(SeedDrawing(10));
  EXPECT_EQ(TakeRememberedOpponent(a), &Record(2));
  EXPECT_EQ(a.m_pRemembered, &Record(2));

  // One that may not be followed is not returned, and the draw is still taken.
  Record(2).m_dwFlags &= ~kOfficerAiActive;
  EXPECT_EQ(CountDraws([&] { EXPECT_EQ(TakeRememberedOpponent(a), nullptr); }), 1);
}

// The search order: a close-combat officer prefers the nearest player's officer within
// 2000; others take the remembered opponent, then a near link, then the player.
TEST_F(OfficerLinkTest, SearchOrder) {
  S_OFFICER_AI& a = Start(0, 0, 10, 1000.0f, 1000.0f);
  Start(2, 1, 10, 1200.0f, 1000.0f);
  Start(3, 1, 10, 2500.0f, 1000.0f);
  Start(4, 1, 10, 1400.0f, 1000.0f);
  GetPlayerInfo().m_Player[0].m_nOfficer = 3;
  GetPlayerInfo().m_Player[1].m_nOfficer = 4;
  a.m_pRemembered = &Record(2);
  a.m_dwFlags |= kOfficerAiThinkNow;
  EXPECT_EQ(FindLinkCandidate(a), &Record(4));
  EXPECT_EQ(a.m_dwFlags & kOfficerAiThinkNow, 0u);

  SetKind(0, 5);  // not close combat: the remembered opponent comes first
  EXPECT_EQ(FindLinkCandidate(a), &Record(2));

  // Without a remembered opponent and a link beyond 500, the nearest player wins.
  a.m_pRemembered = nullptr;
  LinkOfficerAi(a, Record(3));
  EXPECT_EQ(FindNearestPlayerOpponent(a), &Record(4));
  Place(3, 3100.0f, 0.0f, 1000.0f);
  Place(4, 3500.0f, 0.0f, 1000.0f);
  EXPECT_EQ(FindNearestPlayerOpponent(a), nullptr);  // both players beyond 2000
  // Then the held link, then the first followable officer.
  EXPECT_EQ(FindLinkCandidate(a), &Record(3));
  UnlinkOfficerAi(a);
  EXPECT_EQ(FindLinkCandidate(a), &Record(2));
}

TEST_F(OfficerLinkTest, NearbySearchKeepsALinkWithin500) {
  S_OFFICER_AI& a = Start(0, 0, 10, 1000.0f, 1000.0f);
  Start(2, 1, 10, 1200.0f, 1000.0f);
  Start(3, 1, 10, 1450.0f, 1000.0f);
  LinkOfficerAi(a, Record(3));
  EXPECT_EQ(FindNearbyOpponent(a), &Record(3));
  Place(3, 1600.0f, 0.0f, 1000.0f);
  // Without the navigation map's hash there is nothing else to walk.
  EXPECT_EQ(FindNearbyOpponent(a), nullptr);
}

TEST_F(OfficerLinkTest, ElevatedSearchTakesTheFirstOfficerNoHigherThan500Above) {
  S_OFFICER_AI& a = Start(0, 0, 10, 1000.0f, 1000.0f);
  Start(2, 1, 10, 1200.0f, 1000.0f);
  Start(3, 1, 10, 1300.0f, 1000.0f);
  Place(2, 1200.0f, 501.0f, 1000.0f);
  Place(3, 1300.0f, 500.0f, 1000.0f);
  EXPECT_EQ(FindElevatedOpponent(a), &Record(3));
}

// Parameter set B: away from the alert point, the nearest player's officer within 500
// (for an officer not of a player's side); at the point, the first stance-1 officer the
// header holds there.
TEST_F(OfficerLinkTest, AlertOpponent) {
  S_OFFICER_AI& a = Start(0, 0, 10, 1000.0f, 1000.0f);
  a.m_dwFlags |= kOfficerAiParameterSetB;
  Start(2, 1, 10, 1400.0f, 1000.0f);
  Start(3, 1, 10, 5000.0f, 1000.0f);
  S_STANDOFF_HEADER& header = Parties().m_Header;
  header.m_nState = kStandoffRing;
  header.m_vPos[0] = 5100.0f;
  header.m_vPos[2] = 1000.0f;

  a.m_nStance = 0;
  a.m_nOfficer[2] = 2;
  EXPECT_EQ(FindLinkCandidate(a), &Record(2));
  Place(2, 1600.0f, 0.0f, 1000.0f);
  EXPECT_EQ(FindAlertOpponent(a), nullptr);

  a.m_nStance = 1;
  EXPECT_EQ(FindAlertOpponent(a), nullptr);  // nobody of stance 1 yet
  Record(3).m_nStance = 1;
  EXPECT_EQ(FindAlertOpponent(a), &Record(3));
  // In a line stand-off only officers holding (600) count, and the officer itself
  // must hold to look at the point.
  header.m_nState = kStandoffLine;
  a.m_nActionParam = 600;
  EXPECT_EQ(FindAlertOpponent(a), nullptr);
  Record(3).m_nActionParam = 600;
  EXPECT_EQ(FindAlertOpponent(a), &Record(3));
  Place(3, 6500.0f, 0.0f, 1000.0f);
  EXPECT_EQ(FindAlertOpponent(a), nullptr);
}

TEST_F(OfficerLinkTest, UpdateLinkDropsSearchesAndHolds) {
  S_OFFICER_AI& a = Start(0, 0, 10, 1000.0f, 1000.0f);
  Start(2, 1, 10, 1200.0f, 1000.0f);
  a.m_dwFlags |= kOfficerAiThinkNow | kOfficerAiPlanHome;
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);  // no alert draw
  UpdateLink(a);
  EXPECT_EQ(a.m_pLinked, &Record(2));
  EXPECT_EQ(a.m_dwFlags & (kOfficerAiThinkNow | kOfficerAiPlanHome), 0u);

  // Between searches the link holds while it may be followed.
  UpdateLink(a);
  EXPECT_EQ(a.m_pLinked, &Record(2));
  Record(2).m_dwFlags &= ~kOfficerAiActive;
  UpdateLink(a);
  EXPECT_EQ(a.m_pLinked, nullptr);

  // An officer that may hold no link drops it at once.
  Record(2).m_dwFlags |= kOfficerAiActive;
  LinkOfficerAi(a, Record(2));
  a.m_dwFlags |= kOfficerAiPlanHome;
  TroopAi(0).m_dwFlags |= kTroopAiCallBit;
  UpdateLink(a);
  EXPECT_EQ(a.m_pLinked, nullptr);
  EXPECT_EQ(a.m_dwFlags & (kOfficerAiLinked | kOfficerAiPlanHome), 0u);
}

// The alert takes one draw outside challenge battles, and a second (the ring or line
// choice) only below 10 for a link to an active player's unit within 1000 with both
// stances 1.
TEST_F(OfficerLinkTest, AlertDrawsOnlyForANearPlayerUnitWithBothStances1) {
  S_OFFICER_AI& a = Start(0, 0, 10, 1000.0f, 1000.0f);
  S_OFFICER_AI& p = Start(2, 1, 10, 2000.0f, 1000.0f);
  p.m_dwFlags |= kOfficerAiPlayerUnit;
  a.m_nStance = 1;
  p.m_nStance = 1;
  LinkOfficerAi(a, p);
  struct S_CASE {
    const char* pszName;
    std::function<void()> fnSetUp;
    uint32_t dwFirst;
    int32_t nDraws;
  };
  const S_CASE cases[] = {
      {"all hold", [] {}, 9, 2},
      {"draw of 10", [] {}, 10, 1},
      {"player beyond 1000", [&] { Place(2, 2001.0f, 0.0f, 1000.0f); }, 0, 1},
      {"own stance 0", [&] { a.m_nStance = 0; }, 0, 1},
      {"player stance 2", [&] { p.m_nStance = 2; }, 0, 1},
      {"not a player's unit", [&] { p.m_dwFlags &= ~kOfficerAiPlayerUnit; }, 0, 1},
      {"player inactive", [&] { p.m_dwFlags &= ~kOfficerAiActive; }, 0, 1},
      {"challenge battle", [] { GetGameModeState().SetFlagBits(kGameModeFlagChallenge); }, 0, 0},
  };
  for (const S_CASE& c : cases) {
    Place(2, 2000.0f, 0.0f, 1000.0f);
    a.m_nStance = 1;
    p.m_nStance = 1;
    p.m_dwFlags |= kOfficerAiPlayerUnit;
    GetGameModeState().ClearFlagBits(kGameModeFlagChallenge);
    p.m_dwFlags |= kOfficerAiActive;
    c.fnSetUp();
    SetRandomSeed(SeedDrawing(c.dwFirst));
    EXPECT_EQ(CountDraws([&] { UpdateLink(a); }), c.nDraws) << c.pszName;
  }
}

}  // namespace officer_link_test

namespace officer_link_test {

// Once an alert is raised (the header as a stand-off start leaves it), a computer
// officer of stance 1 that senses it within 300 frames calls it out (situation 12);
// after the stand-off winds down with its player away from the point, it calls
// situation 13. Each call takes the header's voice turn, heard or not.
TEST_F(OfficerLinkTest, RaisedAlertIsCalledOutThroughTheCharacterVoice) {
  CBattleSoundRecordingDouble sound;
  RegisterBattleSoundServices(&sound);
  S_OFFICER_AI& a = Start(0, 1, 10, 5000.0f, 5000.0f);
  a.m_nStance = 1;
  S_OFFICER_AI& p = Start(2, 0, 10, 5200.0f, 5000.0f);
  p.m_dwFlags |= kOfficerAiPlayerUnit;
  m_dwFrame = 9000;
  S_STANDOFF_HEADER& header = Parties().m_Header;
  header.m_nState = kStandoffRing;
  header.m_nSide = 1;
  header.m_nFocusOfficer = 2;
  header.m_nAreaId = 0;
  header.m_vPos[0] = 5200.0f;
  header.m_vPos[2] = 5000.0f;
  header.m_dwStartFrame = 8900;

  SenseAlert(a);
  ASSERT_EQ(sound.m_Voices.size(), 1u);
  EXPECT_EQ(sound.m_Voices[0].dwActor, 0u);
  EXPECT_EQ(sound.m_Voices[0].dwSituation, 12u);
  EXPECT_FLOAT_EQ(sound.m_Voices[0].fVolume, 1.0f);
  EXPECT_NE(a.m_dwFlags & kOfficerAiParameterSetB, 0u);
  EXPECT_NE(header.m_byCooldown, 0);

  header.m_byFinished = 1;
  header.m_byCooldown = 0;
  p.m_dwFlags |= kOfficerAiAwayFromAlertPoint;
  SenseAlert(a);
  ASSERT_EQ(sound.m_Voices.size(), 2u);
  EXPECT_EQ(sound.m_Voices[1].dwSituation, 13u);

  // Without the sound managers nothing is heard, and the turn is still taken.
  RegisterBattleSoundServices(nullptr);
  a.m_dwFlags &= ~kOfficerAiParameterSetB;
  header.m_byFinished = 0;
  header.m_byCooldown = 0;
  SenseAlert(a);
  EXPECT_NE(header.m_byCooldown, 0);
  EXPECT_EQ(sound.m_Voices.size(), 2u);
}

// ---- the side-plan task's opponent -------------------------------------------------------------

// Side 0 attacks plan 0 held by side 1. Officer 0 leads unit 0, member 1 of troop 0, the
// plan's attacking troop. Defenders: troop 5 (the kind-1 target's, led by officer 2's
// unit) and troop 6 (the kind-2 targets', officers 3 and 4 in member order); attackers
// at the kind-0 targets: troop 7, officers 10 to 13 in member order.
class PlanOpponentTest : public OfficerLinkTest {
 protected:
  void SetUp() override {
    OfficerLinkTest::SetUp();
    if (HasFatalFailure()) return;
    S_OFFICER_AI& attacker = Start(0, 0, 10, 10000.0f, 10000.0f);
    attacker.m_nPlanSide = 0;
    Troop(0, 0, {40, 0}).m_wFlags2 |= 1u << 9;
    for (uint32_t id : {2u, 3u, 4u}) Start(id, 1, 10, 10000.0f + 100.0f * static_cast<float>(id), 10000.0f);
    Troop(5, 1, {2});
    Troop(6, 1, {3, 4});
    for (uint32_t id : {10u, 11u, 12u, 13u}) Start(id, 0, 10, 11000.0f, 10000.0f + 100.0f * static_cast<float>(id));
    Troop(7, 0, {10, 11, 12, 13});
    S_SIDE_PLAN& plan = Plan();
    plan.m_nTroop[1] = 5;
    plan.m_nTroop[2] = 6;
    plan.m_nTroop[3] = 7;
  }
  // Troop t of a side with the given member units, each unit led by the officer of
  // the same number.
  S_TROOP& Troop(uint32_t t, uint32_t dwSide, std::initializer_list<uint16_t> units) {
    S_TROOP& troop = m_pState->m_Troop[t];
    troop.m_dwSide = dwSide;
    troop.m_dwLeaderPosition = 0;
    for (uint16_t u : units) {
      troop.m_Members.Append(u);
      m_pState->m_Unit[u].m_dwTroop = t;
      m_pState->m_Unit[u].m_dwOfficerEntry = u;
      m_pState->m_Unit[u].m_byFlags = 0;
    }
    return troop;
  }

 public:
  using OfficerActionTest::m_pState;
  S_SIDE_PLAN& Plan() { return m_pState->m_SidePlan[0]; }
};

TEST_F(PlanOpponentTest, AnAttackersWatchedPlaceNamesItsDefender) {
  struct S_CASE {
    const char* pszName;
    uint32_t dwWatched;  // the watched-member slot holding officer 0's place (1)
    void (*pfnSetUp)(PlanOpponentTest&);
    int32_t nExpected;   // officer id, -1 none
  };
  const S_CASE cases[] = {
      {"first list: the kind-1 troop's leader", 2, [](PlanOpponentTest&) {}, 2},
      {"second list slot 1: the kind-2 troop's member 1", 4, [](PlanOpponentTest&) {}, 4},
      {"second list slot 0: member 0", 3, [](PlanOpponentTest&) {}, 3},
      {"second list past the troop's members", 6, [](PlanOpponentTest&) {}, -1},
      {"not watched", 7, [](PlanOpponentTest&) {}, -1},
      {"kind-1 troop out of play", 0, [](PlanOpponentTest& t) { t.m_pState->m_Troop[5].m_wFlags |= 1u << 1; }, -1},
      {"kind-1 troop of no side", 0, [](PlanOpponentTest& t) { t.m_pState->m_Troop[5].m_dwSide = 3; }, -1},
      {"no kind-1 troop", 0, [](PlanOpponentTest& t) { t.Plan().m_nTroop[1] = 80; }, -1},
      {"the defender's unit out of play", 0, [](PlanOpponentTest& t) { t.m_pState->m_Unit[2].m_byFlags = 1; }, -1},
      {"a defender it may not follow", 0, [](PlanOpponentTest& t) { t.m_pState->m_OfficerEntry[2].m_dwSide = 0; }, -1},
  };
  for (const S_CASE& c : cases) {
    TearDown();
    SetUp();
    S_SIDE_PLAN& plan = Plan();
    for (int32_t& nWatched : plan.m_nValue) nWatched = 10;
    if (c.dwWatched < S_SIDE_PLAN::kValueCount) plan.m_nValue[c.dwWatched] = 1;
    c.pfnSetUp(*this);
    const S_OFFICER_AI* pFound = FindPlanOpponent(Record(0));
    EXPECT_EQ(pFound, c.nExpected < 0 ? nullptr : &Record(static_cast<uint32_t>(c.nExpected))) << c.pszName;
  }
}

// A defending unit (plan role 1) faces one of four kind-0 attackers by one draw.
TEST_F(PlanOpponentTest, ADefenderFacesAKind0AttackerByADraw) {
  S_OFFICER_AI& defender = Record(3);
  defender.m_nPlanSide = 0;
  UnitAi(3).m_byPlanRole = 1;
  for (uint32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    SetRandomSeed(SeedDrawing(k));
    const uint32_t dwSeed = GetRandomSeed();
    EXPECT_EQ(FindPlanOpponent(defender), &Record(10 + k));
    EXPECT_EQ(DrawsBetween(dwSeed, GetRandomSeed()), 1);
  }
  // No draw without a kind-0 troop.
  Plan().m_nTroop[3] = 80;
  EXPECT_EQ(CountDraws([&] { EXPECT_EQ(FindPlanOpponent(defender), nullptr); }), 0);
  // Another task: the escorted officer.
  UnitAi(3).m_byPlanRole = 2;
  defender.m_nOfficer[0] = 12;
  EXPECT_EQ(FindPlanOpponent(defender), &Record(12));
}

}  // namespace officer_link_test

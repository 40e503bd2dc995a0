// The troops' calls to the players: the alert of a troop of a player's side, the support
// call of a player's troop with its rank pick, and the encounter step's first meeting,
// gauge, ally and flank calls. Posts are recorded instead of announced.
#include "ai/orders/troop_call_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/core/game_random.h"
#include "tests/ai/troop/troop_think_fixture.h"
#include "tests/support/doubles/battle_actor_services_double.h"
#include "tests/support/random_draws.h"

namespace {

using ai_test::TroopThinkTest;

// Raw pointer, because the posts are lambdas without captures and cannot reach the fixture. SetUp
// points it at the fixture's log and TearDown sets it back to null before that log is destroyed.
std::vector<std::string>* g_pCallLog = nullptr;
// Answer of the busy post. SetUp resets it, so a test that leaves it true cannot affect the next
// one.
bool g_bCallBusy = false;

void LogCall(const std::string& call) {
  if (g_pCallLog != nullptr) g_pCallLog->push_back(call);
}

// Initialised by position, so the order here must follow the struct's members. line20 and line21
// have the same signature: swapping them would still compile and only show as a wrong word in the
// log.
const S_TROOP_CALL_POSTS kLoggingPosts{
    [](const S_TROOP_THINK_WORLD&, uint32_t t, uint32_t p) {
      LogCall("encounter " + std::to_string(t) + " " + std::to_string(p));
    },
    [](uint32_t t, uint32_t p) { LogCall("line20 " + std::to_string(t) + " " + std::to_string(p)); },
    [](uint32_t t, uint32_t p) { LogCall("line21 " + std::to_string(t) + " " + std::to_string(p)); },
    [](uint32_t p, uint32_t t, uint32_t c) {
      // The player comes first here, then the speaking troop, then the companion: "greeting 0 5 7"
      // is troop 5 greeting player 0 beside troop 7.
      LogCall("greeting " + std::to_string(p) + " " + std::to_string(t) + " " + std::to_string(c));
    },
    [](uint32_t t, uint32_t l) { LogCall("alert " + std::to_string(t) + " " + std::to_string(l)); },
    [](uint32_t t) { LogCall("support " + std::to_string(t)); },
    [] { return g_bCallBusy; },
};

// Actors at the positions the test gives them.
class CCallActors : public CBattleActorServicesDouble {
 public:
  // An actor without an entry gives false and leaves the caller's vector untouched. The stored
  // pair is x and z; the height is fixed at 0.
  bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) override {
    const auto it = m_Pos.find(dwActor);
    if (it == m_Pos.end()) return false;
    vPosition[0] = it->second.first;
    vPosition[1] = 0.0f;
    vPosition[2] = it->second.second;
    vPosition[3] = 1.0f;
    return true;
  }
  std::map<uint32_t, std::pair<float, float>> m_Pos;
};

using Log = std::vector<std::string>;

// Installs the recording posts and the actor positions around each test. Derived fixtures must
// call this SetUp before placing troops, since the battle records come from the base fixture.
class TroopCallStepsTest : public TroopThinkTest {
 protected:
  void SetUp() override {
    TroopThinkTest::SetUp();
    g_pCallLog = &m_Log;
    g_bCallBusy = false;
    SetTroopCallPosts(&kLoggingPosts);
    RegisterBattleActorServices(&m_Actors);
  }
  // Undoes the registrations before the base fixture is torn down. m_Actors and m_Log are members,
  // so a pointer left registered would dangle once the fixture is gone.
  void TearDown() override {
    RegisterBattleActorServices(nullptr);
    SetTroopCallPosts(nullptr);
    g_pCallLog = nullptr;
    TroopThinkTest::TearDown();
  }
  // The clock is a frame count at 60 frames a second, so second 1000 is frame 60000. The steps'
  // time stamps are compared in whole seconds.
  static void SetSecond(uint32_t dwSecond) { GetGameModeState().m_dwFrame = dwSecond * 60; }
  S_TROOP& TroopRecord(uint32_t t) { return m_pState->m_Troop[t]; }
  S_TROOP_AI& Record(uint32_t t) { return World().m_TroopAi[t]; }
  // Troop t of the side at (x, z) with leader u, on its side's troop list, its record's
  // position and anchor there too.
  S_TROOP& ListedTroop(uint32_t t, uint32_t dwSide, float fX, float fZ, uint32_t u) {
    Troop(t, dwSide, 1, fX, fZ, u);
    S_TROOP& troop = TroopRecord(t);
    // Assigned, not or-ed: the scenario mark becomes the sole flag. Set-ups that need the player
    // troop mark must add it with |= afterwards, or the troop would lose its scenario mark.
    troop.m_wFlags2 = S_TROOP::kFlags2FromScenario;
    // Position and anchor start out equal, so a troop counts as standing at its anchor until a
    // test moves m_vGoal away.
    troop.m_vPos[0] = troop.m_vGoal[0] = fX;
    troop.m_vPos[2] = troop.m_vGoal[2] = fZ;
    m_pState->m_Side[dwSide].m_TroopList.Append(static_cast<uint8_t>(t));
    return troop;
  }
  // Hands over the calls since the last Take and empties the log, so each expectation judges just
  // the steps run after the previous one.
  Log Take() {
    Log log = m_Log;
    m_Log.clear();
    return log;
  }

  CCallActors m_Actors;
  Log m_Log;
};

// ---- the alert ----------------------------------------------------------------------------

class TroopAlertTest : public TroopCallStepsTest {
 protected:
  void SetUp() override {
    TroopCallStepsTest::SetUp();
    // Troop 5 of player 0's side 0 at the origin, a hostile troop 6 of side 1 at 2,500.
    SetHostile(0, 1);
    // Hostility is stored per direction, so both entries are set to make the two sides enemies of
    // each other.
    SetHostile(1, 0);
    // Troop 5's own level is 2. The opposing level in m_dwWord24 is measured against it: 3
    // outmatches the troop, 2 is an even match.
    ListedTroop(5, 0, 0.0f, 0.0f, 10).m_dwLevelCopy = 2;
    ListedTroop(6, 1, 2500.0f, 0.0f, 11);
    SetUpPlayer(0, 0, 20);
    // At 10000 the player is beyond both the 3000 near-by limit and the hostile troop at 2500, so
    // the player's place does not hold back an alert unless a test moves it.
    PlayerAt(10000.0f);
  }
  void PlayerAt(float fX) { m_Actors.m_Pos[20] = {fX, 0.0f}; }
  void Leader(uint32_t dwValue) { m_pState->m_Unit[10].m_dwStrength = dwValue; }
  void Step(uint32_t dwSecond) {
    SetSecond(dwSecond);
    TroopCallStep(ThinkWorld(), TroopRecord(5));
  }
  // The level the last step stored. It is written even when the call itself is held back, so it
  // can be 3 while the log is empty.
  uint32_t LastLevel() { return TroopRecord(5).m_dwWord31; }
};

TEST_F(TroopAlertTest, LevelsFromTheLeadersValueAndTheOpposingLevel) {
  struct S_CASE {
    const char* m_pszName;
    uint32_t m_dwValue, m_dwOpposing;
    uint32_t m_dwLevel;  // 0: no call
  };
  // A higher level is more urgent. Being outmatched (3 against the troop's 2) raises the result: a
  // leader at 500 goes from level 2 to 3, and one at 800 calls level 2 where an even match calls
  // nothing.
  const S_CASE cases[] = {
      {"value 250", 250, 0, 3},
      {"value 500", 500, 0, 2},
      {"value 500, outmatched", 500, 3, 3},
      {"value 800, outmatched", 800, 3, 2},
      {"value 800, even, no target", 800, 2, 0},
      {"value 1000", 1000, 0, 0},
  };
  uint32_t dwSecond = 1000;
  for (const S_CASE& c : cases) {
    Leader(c.m_dwValue);
    TroopRecord(5).m_dwWord24 = c.m_dwOpposing;
    // Clearing the stored level makes each case a rise from 0. Otherwise the level 3 of the first
    // case would turn the second case's 2 into a silent lowering.
    TroopRecord(5).m_dwWord31 = 0;
    // Cases run 200 s apart, past the 120 s gap between calls, so a missing call can come only
    // from the level.
    Step(dwSecond += 200);
    const Log expected = c.m_dwLevel != 0 ? Log{"alert 5 " + std::to_string(c.m_dwLevel)} : Log{};
    EXPECT_EQ(Take(), expected) << c.m_pszName;
    EXPECT_EQ(LastLevel(), c.m_dwLevel) << c.m_pszName;
    EXPECT_EQ(TroopRecord(5).m_dwWord24, 0u) << c.m_pszName;
  }
}

// Leader value 700 and an opposing level equal to the troop's own 2 give no call by themselves.
// Level 1 comes from the opposing leader's 900 together with a side strength 80 higher (180
// against 100).
TEST_F(TroopAlertTest, AnEvenMatchCallsLevel1AgainstAStrongerSideWithABetterLeader) {
  Leader(700);
  TroopRecord(5).m_dwWord24 = 2;
  TroopRecord(6).m_dwLevelCopy = 2;
  m_pState->m_Unit[11].m_dwStrength = 900;
  Fight(10, 11);
  m_pState->m_Side[0].m_dwStrength = 100;
  m_pState->m_Side[1].m_dwStrength = 180;
  Step(1000);
  EXPECT_EQ(Take(), (Log{"alert 5 1"}));

  // 179 against 100 is a margin of 79, one short. The opposing level must be set again because the
  // step before cleared it, and second 2000 rules out the repeat gap as the cause.
  m_pState->m_Side[1].m_dwStrength = 179;
  TroopRecord(5).m_dwWord24 = 2;
  Step(2000);
  EXPECT_TRUE(Take().empty()) << "strength margin 80 not reached";
  EXPECT_EQ(LastLevel(), 0u);
}

TEST_F(TroopAlertTest, AFallingLevelOnlyLowersAndAnEqualOneRepeatsAfter120Seconds) {
  Leader(200);
  Step(1000);
  EXPECT_EQ(Take(), (Log{"alert 5 3"}));
  Leader(400);
  // The lowering does not restart the gap: it is still counted from the call at 1000, which is why
  // the step at 1121 may already call level 2.
  Step(1120);
  EXPECT_TRUE(Take().empty()) << "3 to 2 calls nothing";
  EXPECT_EQ(LastLevel(), 2u);
  Step(1121);
  EXPECT_EQ(Take(), (Log{"alert 5 2"}));
  // Level 4 would outmatch the troop and raise the call to 3. The step at 1240 discards it while
  // waiting, so the call at 1241 is still level 2.
  TroopRecord(5).m_dwWord24 = 4;
  Step(1240);
  EXPECT_TRUE(Take().empty()) << "119 s later";
  EXPECT_EQ(TroopRecord(5).m_dwWord24, 0u) << "the opposing level is cleared while waiting";
  Step(1241);
  EXPECT_EQ(Take(), (Log{"alert 5 2"}));
  // Level 0 resets the stored level, so a lower call is allowed again.
  Leader(1000);
  Step(1400);
  EXPECT_EQ(LastLevel(), 0u);
  Leader(400);
  // 160 s after the call at 1241, so the gap is open. The stored 0 from the step before makes
  // level 2 a rise again.
  Step(1401);
  EXPECT_EQ(Take(), (Log{"alert 5 2"}));
}

TEST_F(TroopAlertTest, NoCallWithAPlayerNearByNoHostileInReachOrABusyEventManager) {
  Leader(200);
  // The limit includes 3000 itself. The level is stored although nothing is posted, so the test
  // clears it before the next try.
  PlayerAt(3000.0f);
  Step(1000);
  EXPECT_TRUE(Take().empty()) << "nearest player at exactly 3000";
  EXPECT_EQ(LastLevel(), 3u);
  TroopRecord(5).m_dwWord31 = 0;
  PlayerAt(3001.0f);
  Step(1001);
  EXPECT_EQ(Take(), (Log{"alert 5 3"}));

  // The hostile troop must stand no farther than the nearest player.
  TroopRecord(5).m_nWord32 = -32768;
  PlayerAt(2400.0f);
  Step(1200);
  EXPECT_TRUE(Take().empty());
  // 3500 away on the other side: the player is no longer near and the hostile troop at 2500 is
  // closer. What is left to stop the call is the withdraw mark.
  PlayerAt(-3500.0f);
  TroopRecord(6).m_wFlags = 1u << 3;
  Step(1201);
  EXPECT_TRUE(Take().empty()) << "a withdraw-marked hostile troop does not count";
  TroopRecord(6).m_wFlags = 0;
  // A busy answer leaves the time stamp alone. If it did not, the step one second later would fall
  // inside the 120 s gap and could not stamp 1203.
  g_bCallBusy = true;
  Step(1202);
  EXPECT_TRUE(Take().empty()) << "busy";
  g_bCallBusy = false;
  Record(5).m_dwMoveState = 4;
  Step(1203);
  EXPECT_TRUE(Take().empty()) << "marching: held back";
  EXPECT_EQ(TroopRecord(5).m_nWord32, 1203) << "but the call counts as made";
}

TEST_F(TroopAlertTest, OnlyScenarioTroopsOfAPlayersSideInPlayCall) {
  Leader(200);
  TroopRecord(5).m_dwLeaderPosition = 4;  // past the members: no leader, no alert
  // Unit 0 at value 0 would raise the highest alert if the step fell back to it for a troop whose
  // leader position lies past its members.
  m_pState->m_Unit[0].m_dwStrength = 0;
  Step(999);
  TroopRecord(5).m_dwLeaderPosition = 0;
  TroopRecord(5).m_wFlags2 = 0;
  Step(1000);
  TroopRecord(5).m_wFlags2 = S_TROOP::kFlags2FromScenario;
  TroopRecord(5).m_wFlags = 1u << 1;
  Step(1001);
  TroopRecord(5).m_wFlags = 0;
  // Side 2 has no player, so there is nobody to alert. The one Take below covers all four steps,
  // and the stored level of 0 shows that none of them got as far as storing a level.
  TroopRecord(5).m_dwSide = 2;
  Step(1002);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(LastLevel(), 0u);
}

// A plain TEST without the fixture, so no battle is set up here. The search must answer false
// before it reads any troop or side record.
TEST(TroopHostileWithinTest, NoBattleOrNoTroopMeansNone) {
  EXPECT_FALSE(HasHostileTroopWithin(0, 1000.0f));
}

// ---- the support call ---------------------------------------------------------------------

class TroopSupportTest : public TroopCallStepsTest {
 protected:
  // Builds a player who just meets each condition of the support call: level 9, leader value 500,
  // a hostile home side and two candidates ranked above the player. Tests then push one value over
  // its limit.
  void SetUp() override {
    TroopCallStepsTest::SetUp();
    SetHostile(0, 1);
    // Player 0's troop 3 on side 0, home side 1 hostile; two officers of rank 3.
    S_TROOP& own = ListedTroop(3, 0, 0.0f, 0.0f, 9);
    own.m_wFlags2 |= S_TROOP::kFlags2PlayerTroop;
    m_pState->m_Unit[9].m_dwStrength = 500;
    S_PLAYER_RECORD& player = SetUpPlayer(0, 0, 20);
    player.m_nTroop = 3;
    player.m_nHomeSide = 1;
    m_Chara.m_dwLevel = 9;
    // The player record keeps a pointer to this fixture member, so a test can change the
    // character's level through m_Chara without linking it again.
    player.m_pFlowPlayer = &m_Chara;
    // The rank the candidates are compared with. Tests lower it to 0 to tell the "above the
    // player" rule from the fixed floor of 2.
    UnitType(465).m_nWord[1] = 1;
    ListedTroop(5, 0, 5000.0f, 0.0f, 10).m_dwUnitType = 100;
    ListedTroop(6, 0, 6000.0f, 0.0f, 11).m_dwUnitType = 101;
    UnitType(100).m_nWord[1] = 3;
    UnitType(101).m_nWord[1] = 3;
  }
  Log Step(uint32_t dwSecond) {
    SetSecond(dwSecond);
    TroopCallStep(ThinkWorld(), TroopRecord(3));
    return Take();
  }
  S_CHARA_RECORD m_Chara;
};

TEST_F(TroopSupportTest, EqualRanksAreSeparatedByTheirDraws) {
  // The two troops' draws, the second higher and then lower.
  for (const bool bSecondHigher : {true, false}) {
    const uint32_t adwDraws[2] = {bSecondHigher ? 100u : 200u, bSecondHigher ? 200u : 100u};
    // Moves the last call far into the past. Both rounds run at second 1000, so without this the
    // second would be held by the 300 s gap.
    TroopRecord(3).m_nWord32 = -32768;
    // Fixes the next two random draws, one for each candidate, and so has to come right before the
    // step. With draws 100 and 200 troop 6 wins; with 200 and 100 troop 5 does.
    test_support::SeedWithDraws(adwDraws);
    EXPECT_EQ(Step(1000), (Log{bSecondHigher ? "support 6" : "support 5"})) << "second higher " << bSecondHigher;
    EXPECT_EQ(TroopRecord(3).m_nWord32, 1000);
  }
}

TEST_F(TroopSupportTest, RanksAboveThePlayersAndAtLeast2Only) {
  UnitType(100).m_nWord[1] = 1;  // not above the player's rank
  UnitType(101).m_nWord[1] = 2;
  EXPECT_EQ(Step(1000), (Log{"support 6"}));
  // With the player's rank at 0, a candidate of rank 1 is above the player yet still refused,
  // which isolates the floor of 2.
  UnitType(465).m_nWord[1] = 0;
  UnitType(101).m_nWord[1] = 1;
  EXPECT_TRUE(Step(2000).empty()) << "rank 1 is below the floor";
  EXPECT_EQ(TroopRecord(3).m_nWord32, 1000) << "no call, no time stamp";
}

TEST_F(TroopSupportTest, TheSupportCallNeedsAHurtNewPlayerInHostileSurroundingsAndA300SecondGap) {
  EXPECT_EQ(Step(1000).size(), 1u);
  EXPECT_TRUE(Step(1299).empty()) << "within 300 s";
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
  struct S_CASE {
    const char* m_pszName;
    void (*m_pfnSpoil)(S_PLAYER_RECORD& player, S_CHARA_RECORD& chara, S_UNIT& leader);
  };
  const S_CASE cases[] = {
      {"surroundings friendly", [](S_PLAYER_RECORD& p, S_CHARA_RECORD&, S_UNIT&) { p.m_nHomeSide = 0; }},
      {"level 10", [](S_PLAYER_RECORD&, S_CHARA_RECORD& c, S_UNIT&) { c.m_dwLevel = 10; }},
      {"500 KOs", [](S_PLAYER_RECORD& p, S_CHARA_RECORD&, S_UNIT&) { p.m_nKoCount = 500; }},
      {"8 kinds beaten", [](S_PLAYER_RECORD& p, S_CHARA_RECORD&, S_UNIT&) { p.m_nDefeatedCount = 8; }},
      {"leader above half", [](S_PLAYER_RECORD&, S_CHARA_RECORD&, S_UNIT& l) { l.m_dwStrength = 501; }},
  };
  uint32_t dwSecond = 2000;
  for (const S_CASE& c : cases) {
    // Each round first puts every value back on the allowed side of its limit and expects a call,
    // so the silence that follows can be due to the one spoiled value alone. The steps are 400 s
    // apart to clear the 300 s gap: the first case calls at 2400 and is spoiled at 2800.
    player.m_nHomeSide = 1;
    m_Chara.m_dwLevel = 9;
    player.m_nKoCount = 499;
    player.m_nDefeatedCount = 7;
    m_pState->m_Unit[9].m_dwStrength = 500;
    EXPECT_EQ(Step(dwSecond += 400).size(), 1u) << c.m_pszName << ": the case before the change";
    c.m_pfnSpoil(player, m_Chara, m_pState->m_Unit[9]);
    EXPECT_TRUE(Step(dwSecond += 400).empty()) << c.m_pszName;
  }
}

// ---- the encounter ------------------------------------------------------------------------

class TroopEncounterTest : public TroopCallStepsTest {
 protected:
  // Leaves the two sides without hostility, so the speaker counts as friendly to the player. Tests
  // of a hostile meeting or a flank call add it themselves.
  void SetUp() override {
    TroopCallStepsTest::SetUp();
    // Player 0's troop 3 on side 0 at the origin; the speaking troop 5 at (1000, 0).
    S_TROOP& own = ListedTroop(3, 0, 0.0f, 0.0f, 9);
    own.m_wFlags2 |= S_TROOP::kFlags2PlayerTroop;
    S_PLAYER_RECORD& player = SetUpPlayer(0, 0, 20);
    player.m_nTroop = 3;
    S_TROOP& speaker = ListedTroop(5, 1, 1000.0f, 0.0f, 10);
    speaker.m_dwTypeWord = 12;
  }
  Log Step() {
    TroopEncounterStep(ThinkWorld(), TroopRecord(5));
    return Take();
  }
  S_TROOP& Speaker() { return TroopRecord(5); }
};

TEST_F(TroopEncounterTest, AHostileNamedOfficerMeetsThePlayerOnce) {
  SetHostile(1, 0);
  SetHostile(0, 1);
  EXPECT_EQ(Step(), (Log{"encounter 5 0"}));
  // Bit 9 records that this troop has had its meeting. It is set with the call and blocks a second
  // one.
  EXPECT_NE(Speaker().m_wFlags & (1u << 9), 0u);
  EXPECT_TRUE(Step().empty()) << "met already";

  // Clearing the flags removes the met mark, so the refusals below come from the type word and the
  // scenario flag and not from the earlier meeting.
  Speaker().m_wFlags = 0;
  Speaker().m_dwTypeWord = 332;
  EXPECT_TRUE(Step().empty()) << "a generic officer";
  Speaker().m_dwTypeWord = 12;
  Speaker().m_wFlags2 = 0;
  EXPECT_TRUE(Step().empty()) << "not a scenario troop";
  Speaker().m_wFlags2 = S_TROOP::kFlags2FromScenario;
  Record(5).m_dwMoveState = 4;
  EXPECT_TRUE(Step().empty()) << "marching: held back";
  EXPECT_NE(Speaker().m_wFlags & (1u << 9), 0u) << "but the meeting counts";
}

TEST_F(TroopEncounterTest, AFriendlyOfficerAnswersAFullChainGauge) {
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
  player.m_nGaugeAMax = 50;
  player.m_nGaugeA = 49;
  // Gauge B is not needed for the call; its 7 is there to show that the answer empties both
  // gauges. The two refused steps must leave gauge A and bit 9 alone, or the third could not call.
  player.m_nGaugeB = 7;
  EXPECT_TRUE(Step().empty());
  player.m_nGaugeA = 50;
  Speaker().m_dwWord31 = 1;
  EXPECT_TRUE(Step().empty()) << "a call level above 0";
  Speaker().m_dwWord31 = 0;
  EXPECT_EQ(Step(), (Log{"line21 5 0"}));
  EXPECT_EQ(player.m_nGaugeA, 0);
  EXPECT_EQ(player.m_nGaugeB, 0);
  EXPECT_NE(Speaker().m_wFlags & (1u << 9), 0u);
}

TEST_F(TroopEncounterTest, AnAllyInContactJoinsAPlayerOnTheMove) {
  // The met mark and a call level above 0 keep the first meeting and the gauge answer out, leaving
  // the ally call as the one under test.
  Speaker().m_wFlags = 1u << 9;
  Speaker().m_dwWord31 = 1;
  Record(5).m_dwFlags |= kTroopAiInContact;
  // Resting: 15 s since the far time and near its anchor.
  SetSecond(100);
  TroopRecord(3).m_dwTimeStamp = 85;
  EXPECT_TRUE(Step().empty()) << "the player rests";
  // 14 s since the far time, one short of resting, so the same troop now counts as on the move.
  // Bit 8 then keeps the ally call from repeating.
  TroopRecord(3).m_dwTimeStamp = 86;
  EXPECT_EQ(Step(), (Log{"line20 5 0"}));
  EXPECT_NE(Speaker().m_wFlags & (1u << 8), 0u);
  EXPECT_TRUE(Step().empty()) << "once";
}

// The flank call: troop 5 far from its anchor meets player troop 3 far from its own;
// the headings are compared as plain signed differences.
TEST_F(TroopEncounterTest, AFlankCallComparesSignedHeadingDifferences) {
  SetHostile(1, 0);
  SetHostile(0, 1);
  Speaker().m_wFlags = 1u << 9;
  S_TROOP_AI& record = Record(5);
  record.m_dwFlags |= kTroopAiPlayerDuel;
  record.m_dwTacticalOrder = 3;
  record.m_dwTacticalTroop = 3;
  Speaker().m_vGoal[2] = -6000.0f;  // heading from its anchor: 0
  // A named companion of the player's side beside them.
  S_TROOP& companion = ListedTroop(7, 0, 500.0f, 0.0f, 12);
  companion.m_dwUnitType = 100;
  companion.m_dwLevelCopy = 2;
  UnitType(100).m_nWord[0] = 40;
  struct S_CASE {
    float m_fPlayerHeading;  // from the player's anchor to the player
    bool m_bCall;
  };
  // The sign decides, not the size: 3.0 calls although it is farther from the speaker's heading of
  // 0 than -0.6, which does not. The limit lies between -0.5 and -0.6.
  const S_CASE cases[] = {{3.0f, true}, {-0.5f, true}, {-0.6f, false}};
  for (const S_CASE& c : cases) {
    // The fourth timer is 60 after a call and would block the next case, so each case starts it at
    // 0.
    Speaker().m_Gauge[3] = {0, 9999};
    S_TROOP& player = TroopRecord(3);
    // The player stands at the origin, so an anchor at minus 6000 times (sin, cos) gives exactly
    // the wanted heading from anchor to player. Heading 0 would put the anchor at (0, -6000).
    player.m_vGoal[0] = -6000.0f * std::sin(c.m_fPlayerHeading);
    player.m_vGoal[2] = -6000.0f * std::cos(c.m_fPlayerHeading);
    EXPECT_EQ(Step(), c.m_bCall ? Log{"greeting 0 5 7"} : Log{}) << c.m_fPlayerHeading;
    EXPECT_EQ(Speaker().m_Gauge[3].m_dwValue, c.m_bCall ? 60u : 0u) << c.m_fPlayerHeading;
  }
  // The timer running holds the next call.
  EXPECT_TRUE(Step().empty());
}

TEST_F(TroopEncounterTest, AFlankCallNeedsTheTroopAloneAndANamedCompanionAtHand) {
  SetHostile(1, 0);
  SetHostile(0, 1);
  Speaker().m_wFlags = 1u << 9;
  S_TROOP_AI& record = Record(5);
  record.m_dwFlags |= kTroopAiPlayerDuel;
  record.m_dwTacticalOrder = 3;
  record.m_dwTacticalTroop = 3;
  Speaker().m_vGoal[2] = -6000.0f;
  // Both headings are now 0, so the heading rule is met and the refusals below come from the
  // companion and the other troop.
  TroopRecord(3).m_vGoal[2] = -6000.0f;
  S_TROOP& companion = ListedTroop(7, 0, 500.0f, 0.0f, 12);
  companion.m_dwUnitType = 100;
  companion.m_dwLevelCopy = 1;
  UnitType(100).m_nWord[0] = 40;
  EXPECT_TRUE(Step().empty()) << "companion of level 1";
  companion.m_dwLevelCopy = 2;
  S_TROOP& mate = ListedTroop(8, 1, 4000.0f, 0.0f, 13);
  EXPECT_TRUE(Step().empty()) << "another troop of its side within 4000";
  // The withdraw mark takes troop 8, 3000 from the speaker, out of the count, so the speaker is
  // alone again. The companion's march then suppresses the post but not the timer.
  mate.m_wFlags = 1u << 3;
  Record(7).m_dwMoveState = 4;
  EXPECT_TRUE(Step().empty()) << "the companion marches: held back";
  EXPECT_EQ(Speaker().m_Gauge[3].m_dwValue, 60u) << "but the timer runs";
}

}  // namespace

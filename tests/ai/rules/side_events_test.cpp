// Side events: eligibility, the gauge's fill, the kind draw, the start handlers with
// their notices and refusals, the running event's countdown and cancellation, and the
// battle world's gate by game mode and difficulty.
#include "ai/rules/side_events.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "app/core/game_random.h"
#include "ai/orders/troop_side_events.h"
#include "ai/troop/troop_ai_orders.h"
#include "tests/ai/troop/troop_think_fixture.h"
#include "tests/support/random_draws.h"

namespace ai_test {
namespace {

constexpr uint32_t kSideEventsNoKind = 7;

class SideEventsTest : public TroopThinkTest {
 protected:
  // Side 1 fights side 0, which is player 0's; the side events stand at their reset.
  void SetUp() override {
    TroopThinkTest::SetUp();
    for (uint32_t s = 0; s < kSideCount; ++s) {
      ResetSideEvent(&World().m_SideEvent[s], s);
      m_pState->m_Side[s].m_dwArmy = s;
      m_pState->m_Side[s].m_dwCommanderTroop = kAiNoTroop;
      m_pState->m_Side[s].m_dwWord18 = kAiNoTroop;
    }
    for (S_BASE& base : m_pState->m_Base) base.m_dwKind = 2;
    SetHostile(1, 0);
    SetHostile(0, 1);
    S_PLAYER_RECORD& player = SetUpPlayer(0, 0, 20);
    player.m_nTroop = 3;
    m_dwSavedSeed = GetRandomSeed();
  }
  void TearDown() override {
    SetRandomSeed(m_dwSavedSeed);
    TroopThinkTest::TearDown();
  }

  S_SIDE_EVENT& Event(uint32_t s = 1) { return World().m_SideEvent[s]; }
  // Second n of side s: the frame whose phase is the side's.
  static uint32_t FrameOf(uint32_t dwSecond, uint32_t dwSide) { return dwSecond * 60 + dwSide; }
  void Step(uint32_t dwSecond, uint32_t dwSide = 1) {
    UpdateSideEvent(ThinkWorld(FrameOf(dwSecond, dwSide)), &Event(dwSide));
  }
  // The kinds' cumulative draw bounds (of 100).
  static constexpr uint32_t kKindBounds[] = {7, 27, 47, 62, 87, 90, 100};
  // Puts the generator where its next kind draw gives k (its band's lowest draw).
  static void SeedForKind(uint32_t dwKind) {
    SetRandomSeed(test_support::SeedDrawing(dwKind == 0 ? 0 : kKindBounds[dwKind - 1]));
  }
  // Sets the players' defeated-officer lists to these lengths.
  static void SetDefeated(int32_t nFirst, int32_t nSecond) {
    GetPlayerInfo().m_Player[0].m_nDefeatedCount = nFirst;
    GetPlayerInfo().m_Player[1].m_nDefeatedCount = nSecond;
  }
  // The seconds until the gauge is full: the first step that draws a kind.
  uint32_t SecondsToFill() {
    for (uint32_t dwSecond = 1; dwSecond <= 1000; ++dwSecond) {
      const uint32_t dwSeed = GetRandomSeed();
      Step(dwSecond);
      if (GetRandomSeed() != dwSeed) return dwSecond;
    }
    return 0;
  }
  // The notices in the general block of the message queue.
  std::vector<S_BATTLE_MESSAGE> Notices() {
    std::vector<S_BATTLE_MESSAGE> notices;
    for (const S_BATTLE_MESSAGE& message : World().m_Messages.m_General) {
      if (message.m_dwState != kBattleMessageFree) notices.push_back(message);
    }
    return notices;
  }
  // Base b in play, held by the side, its node n.
  void HoldBase(uint32_t dwBase, uint32_t dwSide, uint32_t dwNode = 0) {
    S_BASE& base = m_pState->m_Base[dwBase];
    base.m_dwKind = 0;
    base.m_dwSide = dwSide;
    base.m_byFlag = 1;
    base.m_dwPlaceNode = dwNode;
  }
  // Officer troop t of side 1, free for the side's events: campaign kind 1, a named
  // officer's unit type, its leader at full value.
  void FreeTroop(uint32_t dwTroop, uint32_t dwLeader) {
    S_TROOP_AI& record = Troop(dwTroop, 1, 1, 1000.0f + 100.0f * dwTroop, 1000.0f, dwLeader);
    record.m_dwCampaignOrder = 1;
    m_pState->m_Troop[dwTroop].m_dwUnitType = kNamedType;
    UnitType(kNamedType).m_nWord[S_UNIT_TYPE::kWordType] = 100;
  }
  // Free officer troops 5, 6, 7 and 9 of side 1 (leaders 10-13); troop 5 is the side's
  // commander, on campaign order 4 in contact at node 1, which is base 1's; player 0's
  // troop 3 at node 0, base 0 nearest to it. Side 1 holds bases 0-2.
  void SetUpSides() {
    SetDefeated(10, 0);
    for (uint32_t b = 0; b < 3; ++b) HoldBase(b, 1, b);
    FreeTroop(5, 10);
    FreeTroop(6, 11);
    FreeTroop(7, 12);
    FreeTroop(9, 13);
    m_pState->m_Side[0].m_dwCommanderTroop = 3;
    m_pState->m_Side[1].m_dwCommanderTroop = 5;
    S_TROOP_AI& commander = World().m_TroopAi[5];
    commander.m_dwCampaignOrder = 4;
    commander.m_dwFlags |= kTroopAiInContact;
    m_pState->m_AreaNode[1].m_byBaseIndex = 1;
    PlaceTroop(3, 0, 0, 0.0f, 0.0f);
    for (uint32_t b = 0; b < 3; ++b) SetRouteCost(0, b, static_cast<uint16_t>(10 + b));
  }
  static constexpr uint32_t kNamedType = 40;

  uint32_t m_dwSavedSeed = 0;
};

TEST_F(SideEventsTest, OnlyASideFightingAPlayerSideIsEligible) {
  struct S_CASE {
    const char* pName;
    uint32_t m_dwSide;
    uint32_t m_dwArmy;
    uint32_t m_dwMask;
    bool m_bEligible;
  };
  const S_CASE cases[] = {
      {"fights the player's side", 1, 1, 1u << 0, true},
      {"army 16", 1, 16, 1u << 0, true},
      {"army 17 takes no part", 1, 17, 1u << 0, false},
      {"fights only side 2", 1, 1, 1u << 2, false},
      {"fights nobody", 1, 1, 0, false},
      {"the player's own side", 0, 0, 1u << 1, false},
  };
  for (const S_CASE& c : cases) {
    m_pState->m_Side[c.m_dwSide].m_dwArmy = c.m_dwArmy;
    m_pState->m_Side[c.m_dwSide].m_dwHostileMask = c.m_dwMask;
    EXPECT_EQ(IsSideEventEligible(Event(c.m_dwSide)), c.m_bEligible) << c.pName;
  }
  // Player 1's side counts as a player's side too.
  m_pState->m_Side[1].m_dwHostileMask = 1u << 2;
  SetUpPlayer(1, 2, 21);
  EXPECT_TRUE(IsSideEventEligible(Event(1)));
  EXPECT_FALSE(IsSideEventEligible(Event(2)));
  // Without players nobody is a player's side.
  ResetPlayers();
  EXPECT_FALSE(IsSideEventEligible(Event(1)));
}

TEST_F(SideEventsTest, TheGaugeFillsByTheDefeatedOfficers) {
  SetUpPlayer(1, 0, 21);
  SetDefeated(15, 15);
  EXPECT_EQ(GetSideEventGaugeGain(), 40u) << "20 + at most 20";
  EXPECT_EQ(SecondsToFill(), 225u);

  ResetSideEvent(&Event(), 1);
  SetDefeated(0, 0);
  EXPECT_EQ(GetSideEventGaugeGain(), 20u);
  EXPECT_EQ(SecondsToFill(), 450u);

  SetDefeated(3, 4);
  EXPECT_EQ(GetSideEventGaugeGain(), 27u);
  ResetPlayers();
  EXPECT_EQ(GetSideEventGaugeGain(), 20u) << "without players";
}

TEST_F(SideEventsTest, ASideFightingNoPlayerNeverFillsAndOffPhaseFramesDoNothing) {
  m_pState->m_Side[1].m_dwHostileMask = 1u << 2;
  Event().m_byKind = 1;
  Event().m_byFlags = 1;
  Event().m_dwRemaining = 30;
  for (uint32_t dwSecond = 1; dwSecond <= 600; ++dwSecond) Step(dwSecond);
  EXPECT_EQ(Event().m_dwGauge, 0u);
  EXPECT_EQ(Event().m_byKind, 1) << "a running event neither counts down nor ends";
  EXPECT_EQ(Event().m_dwRemaining, 30u);

  m_pState->m_Side[1].m_dwHostileMask = 1u << 0;
  UpdateSideEvent(ThinkWorld(FrameOf(5, 2)), &Event());
  EXPECT_EQ(Event().m_dwGauge, 0u) << "side 2's phase is not side 1's";
  Step(5);
  EXPECT_EQ(Event().m_dwGauge, 20u);
  EXPECT_EQ(Event().m_dwRemaining, 29u);
}

TEST_F(SideEventsTest, TheDrawFollowsTheKindsBounds) {
  // r = (seed' >> 16) mod 100 against the bounds 7, 27, 47, 62, 87, 90, 100.
  const auto& kBounds = kKindBounds;
  for (uint32_t dwSeed = 0; dwSeed < 2000; ++dwSeed) {
    SetRandomSeed(dwSeed);
    const uint32_t r = ((dwSeed * 1103515245u + 12345u) >> 16) % 100;
    uint32_t dwExpected = 0;
    while (r >= kBounds[dwExpected]) ++dwExpected;
    ASSERT_EQ(DrawSideEventKind(), dwExpected) << "seed " << dwSeed;
  }
}

TEST_F(SideEventsTest, KindZeroLowersAFullGaugeTo85To94PerCent) {
  std::set<uint32_t> gauges;
  for (uint32_t dwSeed = 0; dwSeed < 300; ++dwSeed) {
    SetRandomSeed(dwSeed);
    Event().m_dwGauge = 9000;
    StartSideEventKind(ThinkWorld(), &Event(), 0);
    ASSERT_GE(Event().m_dwGauge, 7650u);
    ASSERT_LE(Event().m_dwGauge, 8460u);
    ASSERT_EQ(Event().m_dwGauge % 90, 0u);
    EXPECT_EQ(Event().m_byKind, kSideEventsNoKind);
    EXPECT_EQ(Event().m_dwRemaining, 0u);
    gauges.insert(Event().m_dwGauge);
  }
  EXPECT_EQ(gauges.size(), 10u) << "every step of 85 .. 94 %";
  EXPECT_TRUE(Notices().empty());

  // Drawn by a full gauge: the next second fills it again and draws again.
  Event().m_dwGauge = 8980;
  SeedForKind(0);
  Step(1);
  EXPECT_LT(Event().m_dwGauge, 8461u);
  EXPECT_EQ(Event().m_byKind, kSideEventsNoKind);
}

TEST_F(SideEventsTest, EachStartedKindPostsItsNotice) {
  // Kind 3 needs 10 defeated officers; kind 4 three bases of the side and no event
  // troop; kinds 5 and 6 three free officer troops of the side, kind 5 after 12 minutes
  // with the players holding fewer bases, kind 6 before 7 minutes with a commander in
  // contact on its own base's node.
  SetUpSides();

  struct S_CASE {
    uint32_t m_dwKind;
    uint32_t m_dwFrame;
    uint32_t m_dwOrder;
    uint32_t m_dwTargetTroop;
    uint8_t m_bySpot;
    uint8_t m_byDecided;
    uint32_t m_dwDuration;
  };
  const S_CASE cases[] = {
      {1, 0, 4, 80, 100, 0, 60},         {2, 0, 6, 80, 100, 0, 120},
      {3, 0, 3, 3, 100, 0, 300},         {4, 0, 6, 80, 0, 0, 120},
      {5, 43200, 3, 3, 100, 1, 300},     {6, 25200, 7, 5, 100, 1, 300},
  };
  for (const S_CASE& c : cases) {
    World().m_Messages.Reset();
    ResetSideEvent(&Event(), 1);
    Event().m_dwGauge = 9000;
    Event().m_byFlags = 1;  // a start leaves the flags alone; the step clears bit 0
    StartSideEventKind(ThinkWorld(c.m_dwFrame), &Event(), c.m_dwKind);
    EXPECT_EQ(Event().m_byKind, c.m_dwKind);
    EXPECT_EQ(Event().m_dwRemaining, c.m_dwDuration) << c.m_dwKind;
    EXPECT_EQ(Event().m_dwGauge, 0u) << c.m_dwKind;
    const std::vector<S_BATTLE_MESSAGE> notices = Notices();
    ASSERT_EQ(notices.size(), 1u) << c.m_dwKind;
    const S_BATTLE_MESSAGE& n = notices[0];
    EXPECT_EQ(n.m_bySide, 1) << c.m_dwKind;
    EXPECT_EQ(n.m_dwSideEvent, c.m_dwKind);
    EXPECT_EQ(n.m_dwTacticalOrder, c.m_dwOrder) << c.m_dwKind;
    EXPECT_EQ(n.m_dwTargetTroop, c.m_dwTargetTroop) << c.m_dwKind;
    EXPECT_EQ(n.m_byTargetSpot, c.m_bySpot) << c.m_dwKind;
    EXPECT_EQ(n.m_byDecided, c.m_byDecided) << c.m_dwKind;
    EXPECT_EQ(n.m_dwState, 0u) << c.m_dwKind;
    EXPECT_EQ(n.m_dwLifetime, 30u) << c.m_dwKind;
    EXPECT_EQ(n.m_dwAddressee, kAiNoTroop) << c.m_dwKind;
  }

  // Kind 3 hunts player 1's troop once player 1 (a character) has KOs.
  S_PLAYER_RECORD& second = SetUpPlayer(1, 0, 21);
  second.m_nTroop = 4;
  World().m_Messages.Reset();
  StartSideEventKind(ThinkWorld(), &Event(), 3);
  EXPECT_EQ(Notices().at(0).m_dwTargetTroop, 3u) << "no KOs yet";
  second.m_nKoCount = 1;
  World().m_Messages.Reset();
  StartSideEventKind(ThinkWorld(), &Event(), 3);
  EXPECT_EQ(Notices().at(0).m_dwTargetTroop, 4u);
}

TEST_F(SideEventsTest, StartsWhoseConditionsFailChangeNothing) {
  SetUpSides();
  struct S_CASE {
    const char* pName;
    uint32_t m_dwKind;
    uint32_t m_dwFrame;
    void (*pfnBreak)(CBattleState& state, CBattleWorld& world);
  };
  const S_CASE cases[] = {
      {"kind 3: 9 defeated", 3, 0,
       [](CBattleState&, CBattleWorld&) { GetPlayerInfo().m_Player[0].m_nDefeatedCount = 9; }},
      {"kind 3: no player", 3, 0, [](CBattleState&, CBattleWorld&) { GetPlayerInfo().m_dwPlayerCount = 0; }},
      {"kind 4: an event troop is out", 4, 0, [](CBattleState& s, CBattleWorld&) { s.m_Side[1].m_dwWord18 = 40; }},
      {"kind 4: two bases", 4, 0, [](CBattleState& s, CBattleWorld&) { s.m_Base[2].m_dwKind = 2; }},
      {"kind 4: no base near a player", 4, 0,
       [](CBattleState& s, CBattleWorld&) { for (uint32_t b = 0; b < 3; ++b) s.m_Base[b].m_byFlag = 0; }},
      {"kind 5: before 12 minutes", 5, 43199, [](CBattleState&, CBattleWorld&) {}},
      {"kind 5: succeeded before", 5, 43200, [](CBattleState&, CBattleWorld& w) { w.m_SideEvent[1].m_byFlags = 2; }},
      {"kind 5: players hold as many bases", 5, 43200,
       [](CBattleState& s, CBattleWorld&) {
         for (uint32_t b = 3; b < 6; ++b) s.m_Base[b].m_dwKind = 0, s.m_Base[b].m_dwSide = 0;
       }},
      {"kind 5: a leader below 0.7", 5, 43200, [](CBattleState& s, CBattleWorld&) { s.m_Unit[12].m_dwStrength = 699; }},
      {"kind 5: the player side has no commander", 5, 43200,
       [](CBattleState& s, CBattleWorld&) { s.m_Side[0].m_dwCommanderTroop = 80; }},
      {"kind 6: after 7 minutes", 6, 25201, [](CBattleState&, CBattleWorld&) {}},
      {"kind 6: succeeded before", 6, 0, [](CBattleState&, CBattleWorld& w) { w.m_SideEvent[1].m_byFlags = 2; }},
      {"kind 6: two free troops", 6, 0, [](CBattleState&, CBattleWorld& w) { w.m_TroopAi[7].m_dwCampaignOrder = 5; }},
      {"kind 6: no commander", 6, 0, [](CBattleState& s, CBattleWorld&) { s.m_Side[1].m_dwCommanderTroop = 80; }},
      {"kind 6: commander out of contact", 6, 0,
       [](CBattleState&, CBattleWorld& w) { w.m_TroopAi[5].m_dwFlags &= ~uint32_t{kTroopAiInContact}; }},
      {"kind 6: commander on another order", 6, 0,
       [](CBattleState&, CBattleWorld& w) { w.m_TroopAi[5].m_dwCampaignOrder = 1; }},
      {"kind 6: commander off any base", 6, 0, [](CBattleState& s, CBattleWorld&) { s.m_AreaNode[1].m_byBaseIndex = 20; }},
      {"kind 6: commander on a hostile base", 6, 0, [](CBattleState& s, CBattleWorld&) { s.m_Base[1].m_dwSide = 0; }},
  };
  for (const S_CASE& c : cases) {
    // Everything as it was, then one condition broken.
    GetPlayerInfo().m_dwPlayerCount = 1;
    GetPlayerInfo().m_Player[0].m_nDefeatedCount = 10;
    m_pState->m_Side[1].m_dwWord18 = kAiNoTroop;
    m_pState->m_Side[0].m_dwCommanderTroop = 3;
    m_pState->m_Side[1].m_dwCommanderTroop = 5;
    for (uint32_t b = 0; b < 3; ++b) HoldBase(b, 1, b);
    for (uint32_t b = 3; b < 6; ++b) m_pState->m_Base[b].m_dwKind = 2;
    for (uint32_t u = 10; u < 14; ++u) m_pState->m_Unit[u].m_dwStrength = 1000;
    m_pState->m_AreaNode[1].m_byBaseIndex = 1;
    World().m_TroopAi[5].m_dwFlags |= kTroopAiInContact;
    World().m_TroopAi[5].m_dwCampaignOrder = 4;
    World().m_TroopAi[7].m_dwCampaignOrder = 1;
    World().m_Messages.Reset();
    ResetSideEvent(&Event(), 1);
    Event().m_dwGauge = 9000;
    c.pfnBreak(*m_pState, World());
    const uint8_t byFlags = Event().m_byFlags;
    StartSideEventKind(ThinkWorld(c.m_dwFrame), &Event(), c.m_dwKind);
    EXPECT_EQ(Event().m_byKind, kSideEventsNoKind) << c.pName;
    EXPECT_EQ(Event().m_dwGauge, 9000u) << c.pName;
    EXPECT_EQ(Event().m_byFlags, byFlags) << c.pName;
    EXPECT_TRUE(Notices().empty()) << c.pName;
  }
}

TEST_F(SideEventsTest, KindsFiveAndSixRunOnceABattle) {
  SetUpSides();
  World().m_TroopAi[8].m_dwFlags = kTroopAiActive;  // the troop that takes the event up
  m_pState->m_Troop[8].m_dwSide = 1;
  const S_TROOP_THINK_WORLD world = ThinkWorld(43200);
  StartSideEventKind(world, &Event(), 5);
  ASSERT_EQ(Event().m_byKind, 5);
  SetTacticalOrderTroop(&World().m_TroopAi[8], 3, 3);
  ASSERT_TRUE(CheckSideEventForTroop(world, 8, 5));
  EXPECT_EQ(Event().m_byFlags, 3);

  // Over, drawn again: the kind no longer starts, for either final kind.
  ResetSideEvent(&Event(), 1);
  Event().m_byFlags = 2;
  Event().m_dwGauge = 9000;
  for (const uint32_t dwKind : {5u, 6u}) {
    StartSideEventKind(ThinkWorld(dwKind == 5 ? 43200 : 0), &Event(), dwKind);
    EXPECT_EQ(Event().m_byKind, kSideEventsNoKind) << dwKind;
  }
}

TEST_F(SideEventsTest, AnUnconfirmedEventIsCancelledAtItsFifthSecond) {
  Event().m_dwGauge = 9000;
  SeedForKind(1);
  Step(100);
  ASSERT_EQ(Event().m_byKind, 1);
  ASSERT_EQ(Event().m_dwRemaining, 60u);
  for (uint32_t dwSecond = 101; dwSecond <= 104; ++dwSecond) {
    Step(dwSecond);
    ASSERT_EQ(Event().m_byKind, 1) << dwSecond;
    EXPECT_EQ(Event().m_dwRemaining, 160u - dwSecond);
  }
  // The cancel leaves the gauge full, and the same step draws again: kind 3 with too
  // few defeated officers starts nothing.
  SeedForKind(3);
  Step(105);
  EXPECT_EQ(Event().m_byKind, kSideEventsNoKind);
  EXPECT_EQ(Event().m_dwRemaining, 0u);
  EXPECT_EQ(Event().m_dwGauge, 9000u);
  EXPECT_EQ(Event().m_byFlags, 0);
  EXPECT_EQ(Event().m_bySuccesses, 0);
}

TEST_F(SideEventsTest, AConfirmedEventRunsItsTimeAndEndsOneSecondLater) {
  Event().m_dwGauge = 9000;
  SeedForKind(1);
  Step(100);
  ASSERT_EQ(Event().m_byKind, 1);
  Event().m_byFlags |= 1;  // a troop confirmed it
  Event().m_bySuccesses = 2;
  for (uint32_t dwSecond = 101; dwSecond <= 160; ++dwSecond) Step(dwSecond);
  EXPECT_EQ(Event().m_byKind, 1);
  EXPECT_EQ(Event().m_dwRemaining, 0u);
  EXPECT_EQ(Event().m_dwGauge, 60u * 20u) << "the gauge fills again while it runs";
  Step(161);
  EXPECT_EQ(Event().m_byKind, kSideEventsNoKind);
  EXPECT_EQ(Event().m_bySuccesses, 2) << "cleared only by the next draw";
}

TEST_F(SideEventsTest, ThePlayersHoldAsManyBasesAsTheOthers) {
  struct S_CASE {
    const char* pName;
    std::vector<std::pair<uint32_t, uint32_t>> bases;  // (side, kind)
    bool m_bHold;
  };
  const std::vector<S_CASE> cases = {
      {"no base", {}, true},
      {"one each", {{0, 0}, {1, 1}}, true},
      {"fewer", {{0, 0}, {1, 0}, {2, 0}}, false},
      {"a base out of play does not count", {{0, 0}, {1, 0}, {2, 2}}, true},
      {"an unowned base counts for nobody", {{0, 0}, {3, 0}}, true},
      {"only others", {{1, 0}}, false},
  };
  for (const S_CASE& c : cases) {
    for (S_BASE& base : m_pState->m_Base) base.m_dwKind = 2;
    for (uint32_t b = 0; b < c.bases.size(); ++b) {
      HoldBase(b, c.bases[b].first);
      m_pState->m_Base[b].m_dwKind = c.bases[b].second;
    }
    EXPECT_EQ(DoPlayersHoldAsManyBases(), c.m_bHold) << c.pName;
  }
}

TEST_F(SideEventsTest, NoSideEventsUnderFlagBit14OrBelowDifficulty3) {
  struct S_CASE {
    const char* pName;
    int32_t m_nDifficulty;
    uint32_t m_dwFlags;
    bool m_bRuns;
  };
  const S_CASE cases[] = {
      {"difficulty 0", 0, 0, false},
      {"difficulty 2", 2, 0, false},
      {"difficulty 3", 3, 0, true},
      {"difficulty 4", 4, 0, true},
      {"difficulty 4, bit 14", 4, kGameModeFlagChallenge, false},
  };
  for (const S_CASE& c : cases) {
    GetGameModeState().m_nDifficulty = c.m_nDifficulty;
    GetGameModeState().m_dwFlags = c.m_dwFlags;
    for (uint32_t s = 0; s < kSideCount; ++s) ResetSideEvent(&World().m_SideEvent[s], s);
    for (uint32_t dwSecond = 0; dwSecond < 10; ++dwSecond) {
      for (uint32_t s = 0; s < kSideCount; ++s) UpdateSideEvents(ThinkWorld(FrameOf(dwSecond, s)));
    }
    EXPECT_EQ(Event(1).m_dwGauge, c.m_bRuns ? 200u : 0u) << c.pName;
    EXPECT_EQ(Event(1).m_byKind, kSideEventsNoKind) << c.pName;
    EXPECT_EQ(Event(0).m_dwGauge, 0u) << c.pName << ": the player's side";
  }
}

}  // namespace
}  // namespace ai_test

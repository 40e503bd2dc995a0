// The override check in its order, the fall-back and meeting tests, the at-hand queries
// and a troop's reaction to a player's engagement.
#include "ai/orders/troop_overrides.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "app/core/game_random.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/route_search.h"
#include "ai/unit/troop_at_hand.h"
#include "tests/ai/troop/troop_think_fixture.h"
#include "tests/support/random_draws.h"

namespace ai_test {
namespace {

// The tests put one officer troop, number 5, into a chosen state and ask CheckTroopOverrides which
// reason, if any, takes it away from its current order. Check() prepares the troop's record, runs
// the check and confirms that an override cleared the order and the movement. The later tests call
// the at-hand queries and OnPlayerEngagesTroop directly. State carries over between the steps of a
// test, so many steps undo the previous one first, and moving a line can change which reason wins.
constexpr uint32_t kOverrideTestType = 400;

// A seed whose next RandomInt(300) gives 0, and one whose next gives 1.
uint32_t OverrideSeedDrawing(bool bZero) { return test_support::SeedDrawing(bZero ? 0 : 1); }

class TroopOverridesTest : public TroopThinkTest {
 protected:
  // Officer troop 5 of side 1 (leader unit 10, four soldier slots all alive) at node 1,
  // advancing; its side's base 0 at node 1 in play. Side 1 fights side 0.
  void SetUp() override {
    TroopThinkTest::SetUp();
    SetHostile(1, 0);
    UnitType(kOverrideTestType).m_nWord[S_UNIT_TYPE::kWordType] = 5;
    S_TROOP_AI& record = Troop(5, 1, 1, 1000.0f, 1000.0f, 10);
    record.m_dwCampaignOrder = 1;
    S_TROOP& troop = m_pState->m_Troop[5];
    troop.m_dwUnitType = kOverrideTestType;
    // Equal levels give a difference of 0, so a test gets a fall-back by level only after it
    // changes one of them.
    troop.m_dwLevel = troop.m_dwLevelCopy = 2;
    // kUnitCount names no unit, so the soldier share leaves no unit out until a test sets one
    // here.
    troop.m_dwUnitA = kUnitCount;
    Soldiers(10, 4, 4);
    S_BASE& base = m_pState->m_Base[0];
    base.m_dwKind = 0;
    base.m_dwPlaceSlot = 0;
    base.m_dwSide = 1;
    base.m_dwPlaceNode = 1;
    SetRouteCost(1, 1, 0);
    // The context keeps the addresses of the battle world's record and of the fixture's m_World,
    // so changes made through Record(5) later in a test reach the check without another setup.
    m_Context.m_pRecord = &record;
    m_World = ThinkWorld();
    m_Context.m_pWorld = &m_World;
  }
  void TearDown() override {
    // The first test creates the global route search and marks its tables published. Destroying it
    // here keeps that state out of the next test.
    CRouteSearch::Destroy();
    TroopThinkTest::TearDown();
  }
  S_TROOP_AI& Record(uint32_t t) { return World().m_TroopAi[t]; }
  void Soldiers(uint32_t dwUnit, uint32_t dwSlots, uint32_t dwAlive) {
    m_pState->m_Unit[dwUnit].m_dwWord7 = dwSlots;
    m_pState->m_Unit[dwUnit].m_dwWord8 = dwAlive;
  }
  // The check on troop 5 with a tactical order and movement state to clear.
  uint32_t Check() {
    S_TROOP_AI& record = Record(5);
    // An order of 0 is replaced by 5 so that the clearing checked below has something to clear.
    // Any other order a test has set is kept, but an override resets it to 0, so it must be set
    // again before the next check.
    record.m_dwTacticalOrder = record.m_dwTacticalOrder == 0 ? 5 : record.m_dwTacticalOrder;
    record.m_dwMoveState = m_dwMoveState;
    // With the pointer reset, a claim seen after the call comes from this call and not from an
    // earlier one.
    m_Context.m_pClaimed = nullptr;
    CheckTroopOverrides(m_Context);
    if (m_Context.m_dwOverride != kTroopNoOverride) {
      EXPECT_EQ(record.m_dwTacticalOrder, 0u);
      EXPECT_EQ(record.m_dwMoveState, 0u);
    }
    return m_Context.m_dwOverride;
  }
  // Player 0 (side 0) with troop 3 at the node and x, leader unit 20.
  void PlayerTroopAt(uint8_t byNode, float fX) {
    // Troop 5 stands at x 1000 with the same third coordinate, so an x of 2500 at node 1 puts the
    // player 1,500 away, inside the 2,000 limit of the at-hand queries.
    Troop(3, 0, byNode, fX, 1000.0f, 20);
    SetUpPlayer(0, 0, 9, 20).m_nTroop = 3;
  }

  S_TROOP_THINK_WORLD m_World;
  S_TROOP_THINK_CONTEXT m_Context;
  // Copied into the record before each check, because an override clears the record's own state.
  // It stays in force until the test changes it.
  uint32_t m_dwMoveState = 0;
};

TEST_F(TroopOverridesTest, ReasonsInTheirOrder) {
  EXPECT_EQ(Check(), kTroopNoOverride);

  // An unreachable movement node counts only with complete, published tables.
  ASSERT_TRUE(CRouteSearch::Create());
  // Both searches count as complete from here on, so the first check below depends on the
  // published flag alone.
  g_pRouteSearch->m_byNextOpenSource = g_pRouteSearch->m_byNextAllSource = kRouteSearchDone;
  // The working row and the published row both call node 4 unreachable from node 1, so the result
  // does not depend on which of them is read.
  m_pState->m_AreaNode[1].m_wRoute[kRouteRowWorkingAll][4] = kRouteUnreached;
  m_pState->m_AreaNode[1].m_wRoute[kRouteRowPublishedAll][4] = kRouteUnreached;
  Record(5).m_byMoveNode = 4;
  m_dwMoveState = 4;
  EXPECT_EQ(Check(), kTroopNoOverride) << "not published";
  g_pRouteSearch->m_byPublished = 1;
  Record(5).m_byMoveNode = 4;
  // The withdrawing mark is set while the node is still unreachable. Both reasons now hold, and
  // the result shows which comes first.
  m_pState->m_Troop[5].m_wFlags |= 1u << 3;
  EXPECT_EQ(Check(), kTroopOverrideUnreachable) << "before withdrawing";
  // A source other than kRouteSearchDone means the table is incomplete. The unreachable node stops
  // counting and the check goes on to the withdrawing mark.
  g_pRouteSearch->m_byNextAllSource = 7;
  Record(5).m_byMoveNode = 4;
  EXPECT_EQ(Check(), kTroopOverrideWithdrawing) << "a table still being rebuilt";
  m_dwMoveState = 0;

  // Withdrawing by the troop's mark or by tactical kind 9, before its mailbox.
  World().m_Messages.m_MailboxB[5].m_dwAddressee = 5;
  EXPECT_EQ(Check(), kTroopOverrideWithdrawing);
  m_pState->m_Troop[5].m_wFlags = 0;
  // This order lasts for one check: the override clears it, Check() then starts from order 5, and
  // the mailbox is reached.
  Record(5).m_dwTacticalOrder = 9;
  EXPECT_EQ(Check(), kTroopOverrideWithdrawing);

  // The mailbox: the first block before the second.
  EXPECT_EQ(Check(), kTroopOverrideMailbox);
  EXPECT_EQ(m_Context.m_pClaimed, &World().m_Messages.m_MailboxB[5]);
  World().m_Messages.m_MailboxA[5].m_dwAddressee = 5;
  EXPECT_EQ(Check(), kTroopOverrideMailbox);
  EXPECT_EQ(m_Context.m_pClaimed, &World().m_Messages.m_MailboxA[5]);
  // Both mailboxes must be emptied, or they would hide the later reasons.
  World().m_Messages.m_MailboxA[5].m_dwAddressee = kAiNoTroop;
  World().m_Messages.m_MailboxB[5].m_dwAddressee = kAiNoTroop;

  // A decided message of the troop's side, before the fall-back of a weak troop.
  m_pState->m_Unit[10].m_dwStrength = 100;
  m_pState->m_Unit[10].m_dwFirstMask = 0;
  S_BATTLE_MESSAGE& message = World().m_Messages.m_General[0];
  message.m_dwState = 0;
  message.m_bySide = 1;
  message.m_byTargetNode = 1;
  message.m_dwCampaignOrder = 4;
  message.m_byDecided = 1;
  EXPECT_EQ(Check(), kTroopOverrideSideMessage);
  EXPECT_EQ(m_Context.m_pClaimed, &message);
  // The leader's value of 100 is a life of 0.1, so the troop was already weak enough to fall back
  // while the message won. Clearing the message lets that reason through.
  message = S_BATTLE_MESSAGE{};
  EXPECT_EQ(Check(), kTroopOverrideFallBack);
}

TEST_F(TroopOverridesTest, APlayersTroopReadsNoMailboxWhileTheAiDrivesIt) {
  SetUpPlayer(0, 1, 9, 10).m_nTroop = 5;
  World().m_Messages.m_MailboxA[5].m_dwAddressee = 5;
  Record(5).m_dwCampaignOrder = 0;
  EXPECT_EQ(Check(), kTroopOverrideMailbox);
  // The demo flag is the only thing the test changes between the two checks, so it alone accounts
  // for the different result.
  GetGameModeState().m_dwFlags |= kGameModeFlagDemo;
  EXPECT_EQ(Check(), kTroopNoOverride);
}

TEST_F(TroopOverridesTest, FallBackByLifeOrTroopLevel) {
  struct S_CASE {
    const char* m_pszName;
    uint32_t m_dwValue;  // leader value, /1000
    uint32_t m_dwBase;
    uint32_t m_dwCurrent;
    uint32_t m_dwAlive;  // of four slots
    bool m_bFallsBack;
  };
  // The difference d is m_dwBase less m_dwCurrent. With 3 - 2 = 1 the troop falls back at 1 of 4
  // soldiers but not at 2 of 4; with 4 - 2 = 2 it falls back with all four alive. The case 4 - 3 =
  // 1 stays even with no soldiers, because its current level is above 2. Life counts on its own:
  // 400 / 1000 = 0.4 is weak at d = 0.
  const S_CASE cases[] = {
      {"healthy at its base level (d = 0)", 1000, 2, 2, 4, false},
      {"d = 1 with a quarter of the soldiers", 1000, 3, 2, 1, true},
      {"d = 1 with half the soldiers", 1000, 3, 2, 2, false},
      {"d = 2", 1000, 4, 2, 4, true},
      {"a current level above 2", 1000, 4, 3, 0, false},
      {"life 0.4 is weak", 400, 2, 2, 4, true},
      {"life 0.41 is not", 410, 2, 2, 4, false},
  };
  for (const S_CASE& c : cases) {
    m_pState->m_Unit[10].m_dwStrength = c.m_dwValue;
    m_pState->m_Unit[10].m_dwFirstMask = 0;
    m_pState->m_Troop[5].m_dwLevel = c.m_dwBase;
    m_pState->m_Troop[5].m_dwLevelCopy = c.m_dwCurrent;
    Soldiers(10, 4, c.m_dwAlive);
    // Any result other than a fall-back counts as false here, not just kTroopNoOverride.
    EXPECT_EQ(Check() == kTroopOverrideFallBack, c.m_bFallsBack) << c.m_pszName;
  }
}

TEST_F(TroopOverridesTest, TheSoldierShareSkipsTheLastRespawnedUnitAndNeedsSlots) {
  // Level 3 against a current level of 2 gives d = 1, the case in which the soldier share decides.
  m_pState->m_Troop[5].m_dwLevel = 3;
  Soldiers(10, 4, 1);
  PlaceUnit(11, 5, 1, 1000.0f, 1000.0f);
  Soldiers(11, 4, 4);
  EXPECT_EQ(Check(), kTroopNoOverride) << "5 of 8 soldiers";
  // Leaving out unit 11 takes its four soldiers and four slots away. The share drops from 5 of 8
  // to 1 of 4, low enough to fall back.
  m_pState->m_Troop[5].m_dwUnitA = 11;
  EXPECT_EQ(Check(), kTroopOverrideFallBack);
  // Unit 11 is still left out, so the slots add up to 0. That must give no fall-back rather than a
  // share of zero or a division by zero.
  Soldiers(10, 0, 0);
  EXPECT_EQ(Check(), kTroopNoOverride) << "no soldier slots at all";
}

TEST_F(TroopOverridesTest, FallBackNeedsAFreeOfficerTroopAndAFriendlyBaseOnAClearRoute) {
  m_pState->m_Unit[10].m_dwStrength = 100;
  m_pState->m_Unit[10].m_dwFirstMask = 0;
  EXPECT_EQ(Check(), kTroopOverrideFallBack);
  // Moving, with no player's troop at hand.
  m_dwMoveState = 5;
  EXPECT_EQ(Check(), kTroopNoOverride);
  m_dwMoveState = 0;
  GetGameModeState().m_dwFlags |= kGameModeFlagChallenge;
  EXPECT_EQ(Check(), kTroopNoOverride);
  // Each obstacle is removed before the next is set, so each refusal has a single cause.
  GetGameModeState().m_dwFlags = 0;
  Record(5).m_dwTacticalOrder = 8;
  EXPECT_EQ(Check(), kTroopNoOverride) << "already falling back";
  Record(5).m_dwTacticalOrder = 0;
  Record(5).m_dwCampaignOrder = 4;
  EXPECT_EQ(Check(), kTroopNoOverride) << "not a free officer troop";
  Record(5).m_dwCampaignOrder = 1;
  m_pState->m_Base[0].m_dwSide = 0;
  EXPECT_EQ(Check(), kTroopNoOverride) << "no friendly base";
}

TEST_F(TroopOverridesTest, ThePlayerAtHandDrawIsSkippedForAPlayerSideTroopOutOfContact) {
  m_pState->m_Unit[10].m_dwStrength = 100;
  m_pState->m_Unit[10].m_dwFirstMask = 0;
  // A moving troop falls back only with a player's troop at hand, which makes the draw decide the
  // result.
  m_dwMoveState = 5;
  PlayerTroopAt(1, 2500.0f);

  // Another side's troop draws: 0 in 300 lets the player at hand count.
  SetRandomSeed(OverrideSeedDrawing(false));
  EXPECT_EQ(Check(), kTroopNoOverride);
  const uint32_t dwZero = OverrideSeedDrawing(true);
  SetRandomSeed(dwZero);
  EXPECT_EQ(Check(), kTroopOverrideFallBack);
  // A changed seed proves that a number was drawn. The checks below use an unchanged seed to prove
  // the opposite.
  EXPECT_NE(GetRandomSeed(), dwZero);

  // A troop of a player's side out of contact skips the draw.
  SetUpPlayer(1, 1, 8, 30);
  SetRandomSeed(1234);
  EXPECT_EQ(Check(), kTroopOverrideFallBack);
  EXPECT_EQ(GetRandomSeed(), 1234u);
  // In contact: a life of 0.2 or less, then still the draw.
  Record(5).m_dwFlags |= kTroopAiInContact;
  // A life of 0.21 is over the limit, so the check refuses before it draws and the seed stays
  // 1234. At 200 / 1000 = 0.2 the limit is met and the draw decides.
  m_pState->m_Unit[10].m_dwStrength = 210;
  EXPECT_EQ(Check(), kTroopNoOverride);
  EXPECT_EQ(GetRandomSeed(), 1234u);
  m_pState->m_Unit[10].m_dwStrength = 200;
  SetRandomSeed(OverrideSeedDrawing(false));
  EXPECT_EQ(Check(), kTroopNoOverride);
  SetRandomSeed(dwZero);
  EXPECT_EQ(Check(), kTroopOverrideFallBack);
}

TEST_F(TroopOverridesTest, NoPlayerAtHandInsideABaseOfASideThatDoesNotFightTheTroop) {
  m_pState->m_Unit[10].m_dwStrength = 100;
  m_pState->m_Unit[10].m_dwFirstMask = 0;
  m_dwMoveState = 5;
  PlayerTroopAt(1, 2500.0f);
  const uint32_t dwZero = OverrideSeedDrawing(true);
  // Node 1 is base 0's, held by the troop's own side.
  m_pState->m_AreaNode[1].m_byBaseIndex = 0;
  // This seed would draw the 0 that lets the player count, so the refusal must come from the base
  // and not from chance.
  SetRandomSeed(dwZero);
  EXPECT_EQ(Check(), kTroopNoOverride);
  // Base 0 taken by side 0, which fights side 1; base 1 at the same node is the troop's
  // base to fall back to.
  m_pState->m_Base[1] = m_pState->m_Base[0];
  m_pState->m_Base[0].m_dwSide = 0;
  // SetUp made side 1 fight side 0 only. The relation is set for each direction, and this case
  // needs the base's side fighting the troop's.
  SetHostile(0, 1);
  SetRandomSeed(dwZero);
  EXPECT_EQ(Check(), kTroopOverrideFallBack) << "a base of a side that fights the troop";
}

TEST_F(TroopOverridesTest, MeetAPlayerInContact) {
  PlayerTroopAt(1, 2500.0f);
  World().m_OfficerAi[9].m_dwFlags |= kOfficerAiAwayFromAlertPoint;
  // Contact is a pointer to the other troop's record, here the player's troop 3.
  Record(5).m_pContact = &Record(3);
  EXPECT_EQ(Check(), kTroopOverrideMeetPlayer);

  Troop(6, 1, 1, 0.0f, 0.0f, 11);
  // Troop 6 is on the same side, and order 3 with target troop 3 makes it a pursuer of the same
  // player.
  Record(6).m_dwTacticalOrder = 3;
  Record(6).m_dwTacticalTroop = 3;
  EXPECT_EQ(Check(), kTroopNoOverride) << "another troop pursues the player already";
  Record(6).m_dwTacticalOrder = 0;
  // 690 / 1000 = 0.69 is just under the limit, while 0.7 itself passes. Both are well above the
  // 0.4 at which a fall-back would come instead.
  m_pState->m_Unit[10].m_dwStrength = 690;
  m_pState->m_Unit[10].m_dwFirstMask = 0;
  EXPECT_EQ(Check(), kTroopNoOverride) << "life below 0.7";
  m_pState->m_Unit[10].m_dwStrength = 700;
  EXPECT_EQ(Check(), kTroopOverrideMeetPlayer);
  World().m_OfficerAi[9].m_dwFlags = 0;
  EXPECT_EQ(Check(), kTroopNoOverride) << "the player's officer is at its alert point";
}

// ---- at hand -------------------------------------------------------------------------------

TEST_F(TroopOverridesTest, TroopsAtHandByNodeLinkDistanceAndLeader) {
  struct S_CASE {
    const char* m_pszName;
    uint32_t m_dwSide;
    uint8_t m_byNode;
    float m_fX;
    S_AREA_LINK m_Link;  // node 1's link to node 2
    bool m_bHostile;
    bool m_bFriendly;
  };
  // Troop 5 stands at x 1000, so 3000 is exactly 2,000 apart and still at hand, while 3001 is not.
  // The link matters only when the nodes differ: the first case is at hand with no link at all.
  const S_CASE cases[] = {
      {"same node, 2,000 apart", 0, 1, 3000.0f, {128, 0, 0}, true, false},
      {"same node, 2,001 apart", 0, 1, 3001.0f, {128, 0, 0}, false, false},
      {"an open link", 0, 2, 2000.0f, {2, 2, 2}, true, false},
      {"a flag-2 link of kind 1", 0, 2, 2000.0f, {2, 2, 1}, false, false},
      {"no link", 0, 2, 2000.0f, {128, 0, 0}, false, false},
      {"a friend", 1, 1, 2000.0f, {128, 0, 0}, false, true},
  };
  for (const S_CASE& c : cases) {
    Troop(3, c.m_dwSide, c.m_byNode, c.m_fX, 1000.0f, 20);
    m_pState->m_AreaNode[1].m_Link[0] = c.m_Link;
    EXPECT_EQ(IsHostileTroopAtHand(Record(5), 3), c.m_bHostile) << c.m_pszName;
    EXPECT_EQ(IsFriendlyTroopAtHand(Record(5), 3), c.m_bFriendly) << c.m_pszName;
  }
  // The last case left troop 3 on the asker's own side. It is made hostile and near again, so that
  // each refusal below comes from the one thing changed.
  Troop(3, 0, 1, 2000.0f, 1000.0f, 20);
  EXPECT_TRUE(IsHostileTroopAtHand(Record(5), 3));
  EXPECT_FALSE(IsHostileTroopAtHand(Record(5), 5)) << "itself";
  World().m_UnitAi[20].m_dwFlags |= 1u << 6;
  EXPECT_FALSE(IsHostileTroopAtHand(Record(5), 3)) << "its leader's unit flag 6";
  World().m_UnitAi[20].m_dwFlags &= ~(1u << 6);
  Record(3).m_dwFlags |= kTroopAiCallBit;
  EXPECT_FALSE(IsHostileTroopAtHand(Record(5), 3)) << "a halted troop's leader seeks no target";
  // Assigning the flags instead of adding to them also drops the call bit, leaving the no-target
  // flag as the only cause.
  Record(3).m_dwFlags = kTroopAiActive | kTroopAiNoTarget;
  EXPECT_FALSE(IsHostileTroopAtHand(Record(5), 3));
  EXPECT_FALSE(IsFriendlyTroopAtHand(Record(5), 3)) << "still hostile";
  Record(5).m_dwFlags = 0;
  // Troop 3 is a valid target again, so only the asker's own cleared flags can refuse it.
  Record(3).m_dwFlags = kTroopAiActive;
  EXPECT_FALSE(IsHostileTroopAtHand(Record(5), 3)) << "an inactive asker";
}

// ---- a player engages ------------------------------------------------------------------------

TEST_F(TroopOverridesTest, APlayersEngagementMarksTheTroopAndPostsWhereItMay) {
  struct S_CASE {
    const char* m_pszName;
    uint32_t m_dwTroop;
    bool m_bGradeRaised;
    bool m_bFriendlyOfficerBeside;
    bool m_bStrong;
    uint32_t m_dwCap;
    uint32_t m_dwTimer;    // the fifth modifier timer afterwards
    uint8_t m_byRequest;   // request kind, 16 none
  };
  // A strong engagement sets 30 seconds and a weak one 15, held to the timer's cap: min(15, 10) =
  // 10. A raised grade leaves the timer at 0 and turns an officer troop's request from kind 0 into
  // kind 1. Field troops post nothing, and a garrison posts only without a friendly officer troop
  // beside it.
  const S_CASE cases[] = {
      {"officer troop, strong", 5, false, false, true, 9999, 30, 0},
      {"officer troop, weak, capped", 5, false, false, false, 10, 10, 0},
      {"officer troop of raised grade", 5, true, false, true, 9999, 0, 1},
      {"field troop", 40, false, false, true, 9999, 30, 16},
      {"field troop of raised grade", 40, true, false, true, 9999, 0, 16},
      {"garrison alone", 62, false, false, false, 9999, 15, 0},
      {"garrison beside a friendly officer troop", 62, false, true, false, 9999, 15, 16},
  };
  // The player's troop is at another node and 5,000 away from the engaged troop, so these results
  // do not depend on it being at hand.
  PlayerTroopAt(2, 9000.0f);
  for (const S_CASE& c : cases) {
    Requests().ResetRequests();
    S_TROOP_AI& record = Troop(c.m_dwTroop, 1, 4, 4000.0f, 1000.0f, 40);
    record.m_dwFlags = kTroopAiActive | (c.m_bGradeRaised ? uint32_t{kTroopAiGradeRaised} : 0u);
    record.m_byEngagedSeconds = 0;
    S_TROOP& troop = m_pState->m_Troop[c.m_dwTroop];
    troop.m_wFlags = 0;
    troop.m_Gauge[4] = {0, c.m_dwCap};
    // Troop 5 doubles as the friendly officer troop, at node 4 beside the garrison or away at node
    // 1. In the first three cases it is the engaged troop itself, so this moves that troop to node
    // 1.
    Record(5).m_byNode = c.m_bFriendlyOfficerBeside ? 4 : 1;
    OnPlayerEngagesTroop(m_World, &record, 3, c.m_bStrong);
    EXPECT_EQ(troop.m_Gauge[4].m_dwValue, c.m_dwTimer) << c.m_pszName;
    // The engaged flag is set exactly when the grade is not raised, whereas the 60 seconds and
    // troop flag 9 below are set in every case.
    EXPECT_EQ((record.m_dwFlags & kTroopAiPlayerEngaged) != 0, !c.m_bGradeRaised) << c.m_pszName;
    EXPECT_EQ(record.m_byEngagedSeconds, 60) << c.m_pszName;
    EXPECT_NE(troop.m_wFlags & (1u << 9), 0u) << c.m_pszName;
    const S_BATTLE_REQUEST& request = Requests().m_Request[0];
    EXPECT_EQ(request.m_byKind, c.m_byRequest) << c.m_pszName;
    if (c.m_byRequest != kBattleRequestFree) {
      EXPECT_EQ(request.m_byTroop, c.m_dwTroop);
      EXPECT_EQ(request.m_bySecond, 3);
      EXPECT_EQ(request.m_byBase, 20);
    }
  }
}

TEST_F(TroopOverridesTest, AnEngagementChangesNothingForPlanTroopsNonPlayersAndChallenges) {
  PlayerTroopAt(2, 9000.0f);
  S_TROOP_AI& record = Record(5);
  // Nothing is reset between the three calls, so a change made by one of them would also fail the
  // checks after it.
  const auto expectUntouched = [&](const char* pszWhy) {
    EXPECT_EQ(record.m_byEngagedSeconds, 0) << pszWhy;
    EXPECT_EQ(record.m_dwFlags & kTroopAiPlayerEngaged, 0u) << pszWhy;
    EXPECT_EQ(m_pState->m_Troop[5].m_wFlags & (1u << 9), 0u) << pszWhy;
    EXPECT_EQ(Requests().m_Request[0].m_byKind, kBattleRequestFree) << pszWhy;
  };
  record.m_bySidePlan = 0;
  OnPlayerEngagesTroop(m_World, &record, 3, true);
  expectUntouched("a plan troop");
  // Taking the troop out of the plan again leaves the engaging troop, which is no player's, as the
  // only reason to refuse.
  record.m_bySidePlan = kAiNoSide;
  OnPlayerEngagesTroop(m_World, &record, 6, true);
  expectUntouched("troop 6 is no player's");
  GetGameModeState().m_dwFlags |= kGameModeFlagChallenge;
  OnPlayerEngagesTroop(m_World, &record, 3, true);
  expectUntouched("a challenge battle");
}

}  // namespace
}  // namespace ai_test

/*
 * Checks what the battle's announcement functions put into the event queue, by reading the queued
 * runtime events back as lists of words and comparing them whole. A builder gathers an optional
 * condition, a first stream of actions and sometimes a second stream, then posts them as one
 * record to the event manager. Troops, bases, units and players come from the shared battle state,
 * which the fixtures fill before a call. EndBattle followed by Init empties the manager's queue
 * between cases, but leaves the battle state alone, so a message class recorded on a troop or the
 * mission still counts afterwards.
 */
#include "ai/rules/battle_announcements.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ai/battle_ai_services_impl.h"
#include "ai/rules/battle_end_events.h"
#include "ai/rules/plan_messages.h"
#include "ai/rules/runtime_event_builder.h"
#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_ai_services.h"
#include "battle/troops/player_info.h"
#include "tests/ai/rules/announcement_fixture.h"

namespace ann_test {
namespace {

constexpr uint32_t kNamed = 100;      // person of troop 3's leader
constexpr uint32_t kNamedType = 200;  // troop 3's unit type
// Person and unit type of the leader of troop 4, which is the player's troop on side 0.
constexpr uint32_t kFoePerson = 120;
constexpr uint32_t kFoeType = 210;

// The condition of an event that lasts while troop t stays in play on side s.
Words InPlay(uint32_t t, uint32_t s) { return {99998, 0, 1, 4, 10000, 0, t, s}; }

// A small cast for the builders: troop 3 is side 1's with a named leader, troop 4 is the player's
// on side 0 with a named leader, and troop 5 is side 1's with a generic one. The expected streams
// below depend on these persons, types and positions.
class BattleAnnouncementsTest : public AnnouncementTest {
 protected:
  void SetUp() override {
    AnnouncementTest::SetUp();
    // Pings by position use cells of 1,000 units, so (2500, 7500) becomes the {290, 2, 7} that the
    // outpost hunt row expects.
    MakeTroop(3, 1, kNamed, kNamedType, 2500.0f, 7500.0f);
    MakeTroop(4, 0, kFoePerson, kFoeType, 3000.0f, 7000.0f);
    MakeTroop(5, 1, 400, 300, 100.0f, 100.0f);  // led by a generic officer
    S_PLAYER_RECORD& player = SetUpPlayer(0, 0, 0);
    player.m_nTroop = 4;
    // Base 2's node stands in cell (12, 40).
    m_pState->m_Base[2].m_dwPlaceSlot = 5;
    // The position is found in steps: base 2 names place slot 5, the slot names node 7, and the
    // node holds the place. 12500 and 40500 then give cells 12 and 40, so breaking one link moves
    // the {290, 12, 40} pings.
    m_pState->m_BaseSlot[5].m_byNode = 7;
    m_pState->m_AreaNode[7].m_vPos[0] = 12500.0f;
    m_pState->m_AreaNode[7].m_vPos[2] = 40500.0f;
    // 465 is the player's unit type in the expected lines. The person 5 set here is what the KO
    // milestone messages carry.
    UnitType(465).m_nWord[S_UNIT_TYPE::kWordType] = 5;
  }
};

// One builder call with the whole event it must queue. An empty condition means the event has
// none, and the first stream holds one word list per action, in order.
struct S_ROW {
  const char* m_pszName;
  std::function<bool()> m_Post;
  uint32_t m_dwId;
  Words m_Condition;
  std::vector<Words> m_First;
};

// Compares complete streams, so a word added, dropped or moved in a builder shows up under the
// name of its row.
TEST_F(BattleAnnouncementsTest, EachTableBuilderQueuesItsWordStream) {
  // The tag words follow the side of the troop spoken of: 1 with side 1's troops 3 and 5, 0 with
  // side 0's troop 4 and the player.
  const uint32_t tag1 = 1, tag0 = 0;
  // In a condition that opens with 99998, the third word counts the tests and the fourth the words
  // they take. The encounter line has one test of 4 words and one of 6, hence 2 and 10; the
  // greeting has two of 4 words, hence 2 and 8.
  const std::vector<S_ROW> rows = {
      {"troop line", [] { return AnnounceTroopLine(26, 3); }, 1000, InPlay(3, 1),
       {{30, 3, 0}, {10002, 26, tag1, kNamedType}}},
      {"callout", [] { return AnnounceTroopCallout(3); }, 1000, InPlay(3, 1),
       {{30, 3, 0}, {10002, 9, tag1, kNamedType}, {30, 3, 0}, {10000, 11, 0, 5, kNamed, 0, tag1, 3}}},
      {"clash", [] { return AnnounceTroopClash(3, 4); }, 1000, InPlay(3, 1),
       {{30, 3, 0}, {10002, 11, tag1, kNamedType}, {30, 4, 0}, {10000, 13, 0, 0, kNamed, kFoePerson, tag1, tag0}}},
      {"at base", [] { return AnnounceTroopAtBase(10, 12, 3, 2); }, 1000, InPlay(3, 1),
       {{30, 3, 0}, {10002, 10, tag1, kNamedType}, {50, 2}, {10000, 12, 0, 1, kNamed, 2, tag1, 3}}},
      {"army versus officer", [] { return AnnounceArmyVersusOfficer(13, 34, 3, 4); }, 1000, {},
       {{30, 3, 0}, {10002, 13, tag1, kNamedType}, {30, 4, 0}, {10000, 34, 2, 0, 5, kFoePerson, tag1, tag0}}},
      {"encounter line", [] { return PostEncounterLine(1, 3, 4); }, 1000,
       {99998, 0, 2, 10, 10000, 0, 3, 1, 10001, 0, 3, 4, 30, 1}, {{30, 3, 0}, {10004, 1, tag1, kNamedType, kFoeType}}},
      {"pair line", [] { return AnnounceTroopPairLine(6, 3, 4); }, 1000, InPlay(3, 1),
       {{30, 3, 0}, {10003, 6, kNamedType, kFoeType}}},
      {"greeting", [] { return AnnounceGreeting(0, 5, 3); }, 1000, {99998, 0, 2, 8, 10000, 0, 5, 1, 10000, 0, 3, 1},
       {{30, 3, 0}, {10003, 3, kNamedType, kFoeType}, {30, 5, 0}, {10002, 19, tag1, 300}}},
      {"alert call, named", [] { return TroopAlertCall(3, 3); }, 4999, InPlay(3, 1),
       {{30, 3, 0}, {10002, 5, tag1, kNamedType}, {30, 3, 0}, {10000, 30, 0, 5, kNamed, 0, 0, 3}}},
      {"alert call, generic", [] { return TroopAlertCall(5, 1); }, 4999, InPlay(5, 1),
       {{30, 5, 0}, {10000, 30, 0, 5, 400, 0, 0, 3}}},
      {"player troop call", [] { return PlayerTroopCall(5); }, 1000, InPlay(5, 1),
       {{30, 5, 0}, {10002, 29, tag1, 300}}},
      {"outpost hunt", [] { return AnnounceOutpostHunt(3, 4); }, 1000, {},
       {{290, 2, 7}, {10000, 31, 0, 0, kFoePerson, kNamed, tag0, tag0}}},
      {"base entry", [] { return AnnounceBaseEntry(3, 2); }, 4999, {},
       {{290, 12, 40}, {10000, 18, 0, 1, kNamed, 2, tag1, tag1}}},
      {"base exit", [] { return AnnounceBaseExit(3, 2); }, 4999, {},
       {{290, 12, 40}, {10000, 19, 0, 1, kNamed, 2, tag1, tag1}}},
      {"gimmick on", [] { return AnnounceGimmickState(true); }, 3000, {}, {{10000, 38, 5, 5, 0, 0, 3, 3}}},
      {"capture by a player's side, player 0", [] { return AnnounceBaseCapture(0, 2, 0); }, 3000, {},
       {{10002, 1, tag0, 465}, {290, 12, 40}, {10000, 0, 1, 2, 2, 4, 3, 0}}},
      {"capture by a player's side, player index 2", [] { return AnnounceBaseCapture(0, 2, 2); }, 3000, {},
       {{290, 12, 40}, {10000, 0, 1, 2, 2, 4, 3, tag0}}},
      {"capture by another side", [] { return AnnounceBaseCapture(1, 2, 2); }, 3000, {},
       {{290, 12, 40}, {10000, 1, 1, 2, 2, 5, 3, tag1}}},
      {"KO milestone", [] { return AnnounceKoMilestone(0, 2100); }, 1000, {},
       {{290, 0, 0}, {10000, 2, 0, 4, 5, 2100, 0, 3}}},
      {"KO thousand", [] { return AnnounceKoMilestone(0, 2000); }, 1000, {},
       {{290, 0, 0}, {10000, 2, 0, 4, 5, 2000, 0, 3}, {10002, 6, tag0, 465}}},
  };
  for (const S_ROW& row : rows) {
    SCOPED_TRACE(row.m_pszName);
    // Emptying the queue before each row makes the one event read back the row's own.
    m_pManager->EndBattle();
    m_pManager->Init();
    ASSERT_TRUE(row.m_Post());
    const S_QUEUED_EVENT event = Only();
    EXPECT_EQ(event.m_Header.m_dwId, row.m_dwId);
    EXPECT_EQ(event.m_Condition, row.m_Condition);
    EXPECT_EQ(event.m_First, row.m_First);
    // The header's action count must agree with the stream, one for each action and not for each
    // word.
    EXPECT_EQ(event.m_Header.m_dwThenCount, row.m_First.size());
    // None of these rows has an alternative for a condition that fails; the base threat tests
    // cover that form.
    EXPECT_TRUE(event.m_Second.empty());
  }
}

// The event number carries the record's size in bytes beside the runtime bit, which makes the
// layout checkable by arithmetic.
TEST_F(BattleAnnouncementsTest, SizesFollowFromTheWords) {
  ASSERT_TRUE(AnnounceTroopLine(26, 3));
  ASSERT_TRUE(AnnounceTroopCallout(3));
  ASSERT_TRUE(AnnounceTroopAtBase(10, 12, 3, 2));
  const std::vector<S_QUEUED_EVENT> events = Queued();
  ASSERT_EQ(events.size(), 3u);
  // A 32-byte header and an 8-word condition of 32 bytes come first. The troop line then adds a
  // 3-word ping and a 4-word line, 12 + 16 bytes: 64 + 28 = 92.
  EXPECT_EQ(events[0].m_Header.m_dwNumber, kRuntimeEventBit | 92u);
  // The callout adds to those 92 bytes a second ping of 12 and an 8-word message of 32, which
  // gives 136.
  EXPECT_EQ(events[1].m_Header.m_dwNumber, kRuntimeEventBit | 136u);
  // Here the second ping is the 2-word base ping of 8 bytes, so the size is 92 + 8 + 32 = 132.
  EXPECT_EQ(events[2].m_Header.m_dwNumber, kRuntimeEventBit | 132u);
  // Offsets from the record start, never addresses.
  EXPECT_EQ(events[1].m_Header.m_dwBranch, 32u);
  // The actions start after the header and the condition, 32 + 32 bytes in.
  EXPECT_EQ(events[1].m_Header.m_dwThenActions, 64u);
}

// The refusal belongs to these builders and not to troop 5 itself: in the table above the same
// troop is accepted for the greeting, the alert call and the player troop call.
TEST_F(BattleAnnouncementsTest, GenericLeadersAreNotGivenSpeech) {
  EXPECT_FALSE(AnnounceTroopLine(26, 5));
  EXPECT_FALSE(AnnounceTroopCallout(5));
  EXPECT_FALSE(AnnounceTroopClash(5, 4));
  EXPECT_FALSE(PostEncounterLine(0, 5, 4));
  EXPECT_FALSE(AnnounceTroopPairLine(1, 5, 4));
  EXPECT_FALSE(AnnounceRallyChoice(3, 5, 0));
  EXPECT_FALSE(AnnounceTroopLine(26, 80)) << "out of range";
  // A refused call returns false and leaves nothing behind in the queue.
  EXPECT_TRUE(Queued().empty());
}

TEST_F(BattleAnnouncementsTest, KoMilestoneLineIsHeldUnderChallengeMode) {
  GetGameModeState().m_dwFlags |= kGameModeFlagChallenge;
  ASSERT_TRUE(AnnounceKoMilestone(0, 2000));
  EXPECT_EQ(Only().m_First.size(), 2u);
}

TEST_F(BattleAnnouncementsTest, RallyChoiceKinds) {
  // Troop 62 has the same generic person as troop 5, yet kind 0 accepts it, because that form
  // speaks about a base and has no line from the leader.
  MakeTroop(62, 1, 400, 300);
  ASSERT_TRUE(AnnounceRallyChoice(0, 62, 0));
  ASSERT_TRUE(AnnounceRallyChoice(3, 3, 0));
  ASSERT_TRUE(AnnounceRallyChoice(2, 3, 0));
  ASSERT_TRUE(AnnounceRallyChoice(4, 3, 0));
  const std::vector<S_QUEUED_EVENT> events = Queued();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_TRUE(events[0].m_Condition.empty());
  EXPECT_EQ(events[0].m_First, (std::vector<Words>{{50, 2}, {10001, 0, 51, 0, 334}, {50, 2}, {10000, 20, 1, 5, 2, 0, 0, 3}}));
  // Kinds 3 and 2 share this closing message and differ in the spoken line: kind 3 names the
  // leader's type alone, while kind 2 names the player's type 465 as well.
  const Words message = {10000, 21, 0, 5, kNamed, 0, 0, 3};
  EXPECT_EQ(events[1].m_First, (std::vector<Words>{{30, 3, 0}, {10002, 2, 1, kNamedType}, {30, 3, 0}, message}));
  EXPECT_EQ(events[2].m_First, (std::vector<Words>{{30, 3, 0}, {10003, 5, kNamedType, 465}, {30, 3, 0}, message}));
  EXPECT_EQ(events[3].m_First[1], (Words{10003, 0, kNamedType, 465})) << "any other kind speaks line 0";
  EXPECT_EQ(events[3].m_Condition, InPlay(3, 1));
}

// The condition rests on the answering troop and not on the threatening one, since it is the
// answering leader who speaks.
TEST_F(BattleAnnouncementsTest, BaseThreatWithAnAnsweringTroopHasASecondStream) {
  ASSERT_TRUE(AnnounceBaseThreat(4, 2, 3));
  const S_QUEUED_EVENT event = Only();
  const Words threat = {10000, 23, 0, 1, kFoePerson, 2, 0, 3};
  EXPECT_EQ(event.m_Condition, InPlay(3, 1));
  // While troop 3 is in play, the first stream gives the threat, then the leader's line and his
  // answer, message 28.
  EXPECT_EQ(event.m_First, (std::vector<Words>{{50, 2}, threat, {30, 3, 0}, {10002, 15, 1, kNamedType}, {30, 3, 0},
                                               {10000, 28, 0, 5, kNamed, 0, 1, 3}}));
  // The second stream repeats the base ping and the threat without the answer, so the warning is
  // still given if troop 3 has gone.
  EXPECT_EQ(event.m_Second, (std::vector<Words>{{50, 2}, threat}));

  m_pManager->EndBattle();
  m_pManager->Init();
  // Troop 80 is out of range and stands for no answering troop. The event then needs no condition,
  // and the threat alone becomes its first stream.
  ASSERT_TRUE(AnnounceBaseThreat(4, 2, 80));
  const S_QUEUED_EVENT alone = Only();
  EXPECT_TRUE(alone.m_Condition.empty());
  EXPECT_EQ(alone.m_First, (std::vector<Words>{{50, 2}, threat}));
  EXPECT_TRUE(alone.m_Second.empty());
}

TEST_F(BattleAnnouncementsTest, BaseThreatRunsItsSecondStreamOnceTheTroopHasLeft) {
  ASSERT_TRUE(AnnounceBaseThreat(4, 2, 3));
  // The flag is set after the event was queued, so this shows that the condition is tested when
  // the event runs, not when it is posted.
  m_pState->m_Troop[3].m_wFlags |= 1u << 0;  // out of play before its turn
  // Several updates give the queued event time to come up and show its message.
  for (int i = 0; i < 8; ++i) m_pManager->Update();
  // The first stream would have shown two messages, 23 and 28; a single one means the second
  // stream ran.
  ASSERT_EQ(m_Hud.m_Shown.size(), 1u);
  EXPECT_NE(m_Hud.m_Shown[0].find(":23|"), std::string::npos) << m_Hud.m_Shown[0];
  EXPECT_EQ(m_Hud.m_Pings.size(), 1u) << "only the base is pinged";
}

// Officer defeat: unit 10 of troop 3 (side 1) or of troop 4 (player 0's side 0).
class OfficerDefeatTest : public BattleAnnouncementsTest {
 protected:
  // The units' persons decide the form of a defeat. Types 50, 40 and 60 lead to persons 20, 30 and
  // 10, which the messages quote, and type 70 leads to the generic person 400.
  void SetUp() override {
    BattleAnnouncementsTest::SetUp();
    Unit(10, 4, 50, 40500.0f, 1500.0f);  // defeated, on player 0's side
    Unit(11, 3, 60, 0.0f, 0.0f);          // a named defeater (person 10)
    Unit(12, 3, 70, 0.0f, 0.0f);          // a generic defeater in a named troop
    Unit(13, 5, 70, 0.0f, 0.0f);          // a generic defeater in a generic troop
    Unit(14, 3, 40, 0.0f, 0.0f);          // defeated, on side 1
    UnitType(50).m_nWord[S_UNIT_TYPE::kWordType] = 20;
    UnitType(40).m_nWord[S_UNIT_TYPE::kWordType] = 30;
    UnitType(60).m_nWord[S_UNIT_TYPE::kWordType] = 10;
    UnitType(70).m_nWord[S_UNIT_TYPE::kWordType] = 400;
  }
  // Sets the unit's own link to its troop but does not add it to the troop's member list, so a
  // unit placed here is not yet that troop's leader.
  void Unit(uint32_t u, uint32_t t, uint32_t dwType, float fX, float fZ) {
    S_UNIT& unit = m_pState->m_Unit[u];
    unit.m_dwTroop = t;
    unit.m_dwUnitType = dwType;
    unit.m_vPos[0] = fX;
    unit.m_vPos[2] = fZ;
  }
};

// The defeater's person is tried first, then the leader of his troop; when both are generic the
// plain message is used.
TEST_F(OfficerDefeatTest, ThreeFormsAndTheirMessages) {
  struct S_CASE {
    uint32_t d, k;
    Words message;
  };
  // The fallen unit's side picks the message and its word order. With unit 14 on side 1 the
  // defeater comes first, as in 10, 30; with unit 10 on the player's side the fallen comes first,
  // as in 20, 10.
  const std::vector<S_CASE> cases = {
      {14, 300, {10000, 6, 0, 5, 30, 0, 1, 3}},   // plain
      {14, 13, {10000, 6, 0, 5, 30, 0, 1, 3}},    // generic defeater of a generic troop: plain
      {14, 11, {10000, 4, 0, 0, 10, 30, 1, 1}},   // named defeater
      {14, 12, {10000, 5, 0, 0, kNamed, 30, 1, 1}},  // troop form: the troop leader's person
      {10, 11, {10000, 32, 0, 0, 20, 10, 0, 1}},  // named defeater, player's side
      {10, 12, {10000, 27, 0, 0, 20, kNamed, 0, 1}},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << "defeated " << c.d << " by " << c.k);
    m_pManager->EndBattle();
    m_pManager->Init();
    ASSERT_TRUE(AnnounceOfficerDefeat(c.d, c.k));
    const S_QUEUED_EVENT event = Only();
    EXPECT_EQ(event.m_Header.m_dwId, 3000u);
    EXPECT_TRUE(event.m_Condition.empty());
    ASSERT_FALSE(event.m_First.empty());
    // The message closes the stream whatever lines or pings go before it, so the last action can
    // be compared in all of the cases.
    EXPECT_EQ(event.m_First.back(), c.message);
  }
}

TEST_F(OfficerDefeatTest, LastWordsOfThePlayersSide) {
  // Unit type 50 has last words; the leader of a troop with flags bit 7 speaks line 8
  // under id 5999.
  // In a campaign, a unit type outside the chapter's marked sides speaks line 7.
  m_pState->m_Mission.m_abPlayable[50 / 8] |= 1u << (50 % 8);
  // The bit just set is bit 2 of byte 6, for unit type 50. The campaign flag brings the chapter's
  // marked sides into play, and type 50 is not among them.
  GetGameModeState().m_dwFlags |= kGameModeFlagCampaign;
  ASSERT_TRUE(AnnounceOfficerDefeat(10, 300));
  S_QUEUED_EVENT event = Only();
  // Unit 10 fell at (40500, 1500), so the ping names cell (40, 1). His last words come before the
  // ping and the message.
  EXPECT_EQ(event.m_First, (std::vector<Words>{{10002, 7, 0, 50}, {290, 40, 1}, {10000, 6, 0, 5, 20, 0, 0, 3}}));

  m_pManager->EndBattle();
  m_pManager->Init();
  m_pState->m_Troop[4].m_wFlags |= 1u << 7;
  m_pState->m_Troop[4].m_Members.Append(10);
  ASSERT_TRUE(AnnounceOfficerDefeat(10, 300));
  event = Only();
  EXPECT_EQ(event.m_Header.m_dwId, 5999u);
  EXPECT_EQ(event.m_First.front(), (Words{10002, 8, 0, 50}));

  // Outside a campaign the second test always holds: line 8, under the usual id.
  m_pManager->EndBattle();
  m_pManager->Init();
  m_pState->m_Troop[4].m_wFlags = 0;
  GetGameModeState().m_dwFlags &= ~kGameModeFlagCampaign;
  ASSERT_TRUE(AnnounceOfficerDefeat(10, 300));
  event = Only();
  EXPECT_EQ(event.m_Header.m_dwId, 3000u);
  EXPECT_EQ(event.m_First.front(), (Words{10002, 8, 0, 50}));
  GetGameModeState().m_dwFlags |= kGameModeFlagCampaign;

  // A player's character defeating one with last words: his line to the fallen and
  // the player's own line.
  m_pManager->EndBattle();
  m_pManager->Init();
  m_pState->m_Troop[4].m_wFlags = 0;
  // The defeater has the player's unit type 465, which is what brings in the two extra lines.
  Unit(15, 3, 465, 0.0f, 0.0f);
  UnitType(465).m_nWord[S_UNIT_TYPE::kWordType] = 3;
  ASSERT_TRUE(AnnounceOfficerDefeat(10, 15));
  event = Only();
  // The last words stay at index 0, and the exchange with the player's character goes in at 1 and
  // 2.
  ASSERT_EQ(event.m_First.size(), 5u);
  EXPECT_EQ(event.m_First[1], (Words{10004, 5, 0, 50, 465}));
  EXPECT_EQ(event.m_First[2], (Words{10002, 0, 0, 465}));
}

// Requests go through a check of their message class before the builder is called, which the
// direct builder calls in the tests above do not.
TEST_F(BattleAnnouncementsTest, RequestsCallTheirBuilderBehindTheirClass) {
  // Kinds 10 and 16 are refused and do not take up a class, so the next request still passes.
  EXPECT_FALSE(AnnounceRequest(10, 3, 0, 0));
  EXPECT_FALSE(AnnounceRequest(16, 3, 0, 0));
  ASSERT_TRUE(AnnounceRequest(2, 3, 0, 0));
  EXPECT_EQ(m_pState->m_Mission.m_nLastTroopMessage, 0) << "kind 2 is class 0";
  EXPECT_FALSE(AnnounceRequest(2, 3, 0, 0)) << "the same class again within 60 seconds";
  // Kind 5 belongs to class 8, so it passes although kind 2 was announced a moment before; the
  // 60-second hold applies to a repeated class.
  ASSERT_TRUE(AnnounceRequest(5, 3, 0, 2));
  EXPECT_EQ(m_pState->m_Troop[3].m_dwLastMessage, 8u);
  const std::vector<S_QUEUED_EVENT> events = Queued();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].m_First[1], (Words{10002, 26, 1, kNamedType}));
  // Kind 5 hands base 2 on to the at-base builder, which ends with message 12.
  EXPECT_EQ(events[1].m_First.back(), (Words{10000, 12, 0, 1, kNamed, 2, 1, 3}));
}

// Both troops must carry bit 0 of the second flag word.
TEST_F(BattleAnnouncementsTest, ScenarioTroopMeetingsTestTheOtherTroopFirst) {
  m_pState->m_Troop[3].m_wFlags2 |= 1u << 0;
  const int32_t nBefore = m_pState->m_Mission.m_nLastTroopMessage;
  EXPECT_FALSE(AnnounceRequest(0, 3, 4, 0)) << "troop 4 is no scenario troop";
  // The order of the checks matters: had the refused call already recorded its class, the valid
  // request below would be turned away as a repeat.
  EXPECT_EQ(m_pState->m_Mission.m_nLastTroopMessage, nBefore) << "no class taken";
  m_pState->m_Troop[4].m_wFlags2 |= 1u << 0;
  ASSERT_TRUE(AnnounceRequest(0, 3, 4, 0));
  // In the closing message the other troop's person comes before the speaker's, and the tags
  // follow in the same order, 0 then 1.
  EXPECT_EQ(Only().m_First, (std::vector<Words>{{30, 3, 0}, {10002, 17, 1, kNamedType}, {30, 3, 0},
                                               {10000, 14, 0, 0, kFoePerson, kNamed, 0, 1}}));
}

TEST_F(BattleAnnouncementsTest, EncounterTakesTheFirstFormAndARefusedClassEndsIt) {
  S_TROOP_AI troopAi[kTroopCount];
  S_SIDE_EVENT events[kSideCount];
  // The records are local to the test, so each one has to be given its own troop number before the
  // encounter code reads it.
  for (uint32_t t = 0; t < kTroopCount; ++t) troopAi[t].m_dwTroop = t;
  GetPlayerInfo().m_Player[0].m_nHomeSide = 1;  // hostile surroundings

  // Troop 80 is out of range, so the encounter has no third troop.
  ASSERT_TRUE(AnnounceEncounter(troopAi, events, 3, 0, 80));
  EXPECT_EQ(m_pState->m_Troop[3].m_dwLastMessage, 17u);
  EXPECT_EQ(Only().m_First.back(), (Words{10004, 1, 1, kNamedType, kFoeType}));

  // The same class again is refused: nothing else is tried.
  m_pManager->EndBattle();
  m_pManager->Init();
  // Restarting the manager emptied the queue but not the class recorded in the battle state. The
  // refusal ends the whole attempt and does not fall through to a later form.
  EXPECT_FALSE(AnnounceEncounter(troopAi, events, 3, 0, 80));
  EXPECT_TRUE(Queued().empty());

  // Escorting the player in a side event of kind 3 comes first.
  GetGameModeState().m_dwFrame = 600 * 60;
  troopAi[3].m_dwFlags |= kTroopAiInSideEvent;
  // Troop 4 is the player's, so troop 3 now escorts him. The side event is looked up by the
  // troop's side, which is why entry 1 gets kind 3.
  troopAi[3].m_dwTacticalTroop = 4;
  events[1].m_byKind = 3;
  ASSERT_TRUE(AnnounceEncounter(troopAi, events, 3, 0, 80));
  EXPECT_EQ(m_pState->m_Troop[3].m_dwLastMessage, 13u);
  // The mode state is reached through a global accessor, so the clock is put back for whatever
  // runs next.
  GetGameModeState().m_dwFrame = 0;
}

// The player stands on side 0, and his home side decides the surroundings: home side 1 makes them
// hostile, while his own side does not.
TEST_F(BattleAnnouncementsTest, SurroundingHostility) {
  GetPlayerInfo().m_Player[0].m_nHomeSide = 1;
  EXPECT_TRUE(IsSideHostileToPlayer(0, 1));
  EXPECT_FALSE(IsSideHostileToPlayer(0, 2));
  EXPECT_FALSE(IsSideHostileToPlayer(0, 3));
  EXPECT_TRUE(IsSurroundingSideHostileToPlayer(0));
  GetPlayerInfo().m_Player[0].m_nHomeSide = 0;
  EXPECT_FALSE(IsSurroundingSideHostileToPlayer(0));
  EXPECT_FALSE(IsSurroundingSideHostileToPlayer(2));
}

TEST_F(BattleAnnouncementsTest, SidePlanEntryIsOpenOutsideCampaignsAndBoundedInside) {
  EXPECT_TRUE(IsSidePlanEntryEnabled(400));
  GetGameModeState().m_dwFlags |= kGameModeFlagCampaign;
  // Entry 7 is bit 7 of byte 0. Entry 8 falls in the next byte, so the pair also checks the step
  // from one byte to the next.
  m_pState->m_Mission.m_abCampaignSide[7 / 8] |= 1u << (7 % 8);
  EXPECT_TRUE(IsSidePlanEntryEnabled(7));
  EXPECT_FALSE(IsSidePlanEntryEnabled(8));
  EXPECT_FALSE(IsSidePlanEntryEnabled(466)) << "beyond the bit set, never read";
}

// ---- the builder itself ----------------------------------------------------------------

TEST_F(AnnouncementTest, AFullAllocatorDropsTheWholeEvent) {
  CRuntimeEventBuilder event(1000);
  event.AddTroopInPlay(3, 1);
  event.PingTroop(3);
  event.Message(11, 0, 1, 5, 0, 1, 3);
  event.PingTroop(3);
  event.UnitLine(9, 1, 200);
  ASSERT_EQ(event.GetSize(), 136u);
  // Take every block the region has.
  std::vector<uint8_t*> blocks;
  while (uint8_t* p = m_pManager->AllocRuntimeEvent(1024)) blocks.push_back(p);
  while (uint8_t* p = m_pManager->AllocRuntimeEvent(32)) blocks.push_back(p);
  // Blocks of 1,024 bytes are taken first and then blocks of 32 until those fail too, so no room
  // is left for the record. Post reports the failure and queues no shortened event.
  EXPECT_FALSE(event.Post());
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListNormal), 0u);
}

// A builder collects actions without reporting an error; the record is judged as a whole when it
// is posted.
TEST_F(AnnouncementTest, BuilderRefusesWhatIsNoRecord) {
  CRuntimeEventBuilder event(1000);
  EXPECT_FALSE(event.Post()) << "no actions";
  event.Action(30, {3});  // a ping troop record has two operands
  event.PingTroop(3);
  // The correct ping added second does not make up for the short one: one malformed action rejects
  // the event.
  EXPECT_FALSE(event.Post());
  CRuntimeEventBuilder big(1000);
  // Forty messages of 8 words take 40 x 32 = 1,280 bytes, over the limit before the header is
  // counted.
  for (int i = 0; i < 40; ++i) big.Message(1, 5, 0, 5, 0, 3, 3);
  EXPECT_FALSE(big.Post()) << "larger than the 1,024 bytes an event may take";
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListNormal), 0u);
}

TEST_F(AnnouncementTest, EndOfBattleEvents) {
  ASSERT_TRUE(PostPlayerOfficerDefeat(1));
  // The officer's defeat goes to the immediate list, so the event read back below is the time-up
  // event alone.
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListImmediate), 1u);
  ASSERT_TRUE(PostBattleTimeUpEvent());
  const S_QUEUED_EVENT event = Only();
  // There is no condition, so the size is the 32-byte header and one 2-word action: 32 + 8 = 40.
  EXPECT_EQ(event.m_Header.m_dwNumber, kRuntimeEventBit | 40u);
  EXPECT_EQ(event.m_Header.m_dwId, 5999u);
  EXPECT_EQ(event.m_First, (std::vector<Words>{{170, 4}}));
  EXPECT_FALSE(PostPlayerOfficerDefeat(2));

  CRuntimeEventBuilder defeat(6000);
  defeat.Action(160, {1});
  defeat.Action(170, {1});
  // Two 2-word actions after the header: 32 + 8 + 8 = 48.
  EXPECT_EQ(defeat.GetSize(), 48u);
}

// ---- plan messages ---------------------------------------------------------------------

TEST_F(BattleAnnouncementsTest, RoleTroopPingsStopAtTheirCapacity) {
  S_SIDE_PLAN& plan = m_pState->m_SidePlan[1];
  plan.m_nSide = 1;
  plan.m_nAttacker = 0;
  // Role 3 is announced by itself, while roles 1 and 2 together make up the siege crews.
  plan.m_nTroop[3] = 3;
  plan.m_nTroop[1] = 4;
  plan.m_nTroop[2] = 5;
  // Troop 3: six members in cells (m, 0), member 1 out of play; troops 4 and 5 three each.
  for (uint32_t m = 0; m < 6; ++m) {
    S_UNIT& unit = m_pState->m_Unit[20 + m];
    // The extra 10 keeps each unit inside its cell, so member m lies in cell (m, 0) and the pings
    // show which members were chosen.
    unit.m_vPos[0] = 1000.0f * static_cast<float>(m) + 10.0f;
    unit.m_byFlags = m == 1 ? 1 : 0;
    m_pState->m_Troop[3].m_Members.Append(static_cast<uint16_t>(20 + m));
  }
  // Troops 4 and 5 share out the same six units, 20 to 22 and 23 to 25, so the member out of play
  // is skipped in the crews' message too.
  for (uint32_t m = 0; m < 3; ++m) {
    m_pState->m_Troop[4].m_Members.Append(static_cast<uint16_t>(20 + m));
    m_pState->m_Troop[5].m_Members.Append(static_cast<uint16_t>(23 + m));
  }
  ASSERT_TRUE(PostRoleTroop3Message(1));
  ASSERT_TRUE(PostSiegeCrewsMessage(1));
  const std::vector<S_QUEUED_EVENT> events = Queued();
  ASSERT_EQ(events.size(), 2u);
  // Higher ids go first: the crews' 4999 before the 1000.
  EXPECT_EQ(events[0].m_Header.m_dwId, 4999u);
  // The crews have five members in play and all five are pinged.
  EXPECT_EQ(events[0].m_First, (std::vector<Words>{{290, 0, 0}, {290, 2, 0}, {290, 3, 0}, {290, 4, 0}, {290, 5, 0},
                                                  {10000, 51, 5, 5, 0, 0, 3, 3}}));
  // Troop 3 also has five in play but its message stops at four pings: member 5 is left out, and
  // the closing message is still added.
  EXPECT_EQ(events[1].m_First, (std::vector<Words>{{290, 0, 0}, {290, 2, 0}, {290, 3, 0}, {290, 4, 0},
                                                  {10000, 50, 5, 5, 0, 0, 3, 3}}));
}

TEST_F(BattleAnnouncementsTest, PlanMessagesNameTheirSides) {
  S_SIDE_PLAN& plan = m_pState->m_SidePlan[1];
  plan.m_nSide = 1;
  plan.m_nAttacker = 0;
  plan.m_Object.m_vPos[0] = 95999.9f;  // clamped into the last cell
  // A negative coordinate becomes cell 0, so the object's ping is {290, 95, 0}.
  plan.m_Object.m_vPos[2] = -50.0f;
  // At x 1500 this unit lies in cell (1, 0), which is what the two crew count events ping.
  m_pState->m_Unit[30].m_vPos[0] = 1500.0f;
  ASSERT_TRUE(PostPlanTakenMessage(1));
  ASSERT_TRUE(PostSiegeTargetMessage(1, 0, true));
  ASSERT_TRUE(PostSiegeCrewCountMessage(1, 30, 3));
  ASSERT_TRUE(PostSiegeCrewCountMessage(1, 30, 0));
  ASSERT_TRUE(PostSiegeHalfDamageMessage(1));
  // Target 4 and plan 3 are refused, so the count of five below covers the accepted posts alone.
  EXPECT_FALSE(PostSiegeTargetMessage(1, 4, false));
  EXPECT_FALSE(PostPlanTakenMessage(3));
  // The queue's order is not the posting order: the two crew counts, posted third and fourth, are
  // read back last.
  const std::vector<S_QUEUED_EVENT> events = Queued();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].m_First, (std::vector<Words>{{290, 95, 0}, {10000, 42, 2, 3, 5, 1, 1, 3}}));
  EXPECT_EQ(events[1].m_First, (std::vector<Words>{{290, 95, 0}, {10000, 52, 3, 5, 1, 0, 1, 3}}));
  EXPECT_EQ(events[2].m_First, (std::vector<Words>{{290, 0, 0}, {10000, 45, 2, 5, 4, 0, 0, 3}}));
  // A crew of 3 puts its count into message 48; a count of 0 uses message 49 instead.
  EXPECT_EQ(events[3].m_First, (std::vector<Words>{{290, 1, 0}, {10000, 48, 3, 4, 1, 3, 1, 3}}));
  EXPECT_EQ(events[4].m_First, (std::vector<Words>{{290, 1, 0}, {10000, 49, 3, 5, 1, 0, 1, 3}}));
}

// ---- through the registered services --------------------------------------------------

TEST_F(BattleAnnouncementsTest, ServicesBuildTheirAnnouncements) {
  CBattleAiServices services;
  RegisterBattleAiServices(&services);  // in place of the fixture's double until the end
  // One KO short of a hundred, so that the next one registered reaches a milestone. A hundred gets
  // the message without the spoken line that 2,000 adds.
  GetPlayerInfo().m_Player[0].m_nKoCount = 99;
  RegisterPlayerKo(&GetPlayerInfo().m_Player[0]);
  EXPECT_EQ(GetPlayerInfo().m_Player[0].m_nKoCount, 100);
  EXPECT_FALSE(PostBattleMessageEvent(36));
  EXPECT_TRUE(PostBattleMessageEvent(37));
  // With no valid answering troop, the claim gives the plain base threat, message 23.
  PostBaseClaimEvent(4, 2, 80);
  AnnounceTroopDispatch(3, 3, 0);
  // The service object is local to this test, so it is unregistered before it goes out of scope.
  RegisterBattleAiServices(nullptr);

  const std::vector<S_QUEUED_EVENT> events = Queued();
  ASSERT_EQ(events.size(), 4u);
  // Message 37 was posted after the KO milestone but comes first, because its id 3000 is above the
  // milestone's 1000.
  EXPECT_EQ(events[0].m_Header.m_dwId, 3000u);
  EXPECT_EQ(events[0].m_First, (std::vector<Words>{{10000, 37, 5, 5, 0, 0, 3, 3}}));
  EXPECT_EQ(events[1].m_First, (std::vector<Words>{{290, 0, 0}, {10000, 2, 0, 4, 5, 100, 0, 3}}));
  EXPECT_EQ(events[2].m_First.back(), (Words{10000, 23, 0, 1, kFoePerson, 2, 0, 3}));
  EXPECT_EQ(events[3].m_First[1], (Words{10002, 2, 1, kNamedType}));
}

}  // namespace
}  // namespace ann_test

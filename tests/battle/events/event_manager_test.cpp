/*
 * Drives the battle's event system through scripts built in memory. CEventScriptWriter turns
 * events into a binary section, CEventManager loads it and keeps waiting events in a normal and an
 * immediate list, and each Update is one frame that tests triggers and runs actions. Results are
 * read from the script counters, the list counts, the runner and the HUD, sound and AI doubles.
 * Further tests hand single condition or action records to the evaluator, and the last group saves
 * and restores a battle in mid-event. The manager reads script events in place, so the section
 * must outlive them.
 */
#include "battle/events/event_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "battle/events/event_actions.h"
#include "battle/events/event_conditions.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/record_operations.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/troops/battle_players_fixture.h"
#include "tests/battle/services/event_services_double.h"
#include "tools/battle/event_script_writer.h"

namespace {

// Registers a fresh manager for each test and holds the script section it reads. Player 0 belongs
// to troop 5, which many operands below rely on. The HUD double keeps a shown message open until a
// test clears m_bShowing; with m_bMessagesStay off, messages do not hold up the events behind
// them.
class EventManagerTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    m_pManager = new CEventManager();
    m_pManager->Init();
    SetEventManager(m_pManager);
    SetUpPlayer(0, 0, 0).m_nTroop = 5;
  }
  // The battle ends before the manager is deleted, and the global pointer is cleared before the
  // base fixture takes the battle state down.
  void TearDown() override {
    m_pManager->EndBattle();
    delete m_pManager;
    SetEventManager(nullptr);
    BattlePlayersTest::TearDown();
  }

  // The bytes go into a member and not a local, since the loaded events stay inside this buffer
  // until the battle ends or another script is loaded.
  void Load(const CEventScriptWriter& writer) {
    m_Section = writer.Build(&m_Layout);
    ASSERT_TRUE(m_pManager->LoadEvents(m_Section));
  }
  // Leaves the branch condition and the else actions at their defaults; a test that needs them
  // sets them on the returned source.
  static S_EVENT_SOURCE Event(uint32_t dwNumber, uint32_t dwId, EventWords trigger, std::vector<EventWords> then) {
    S_EVENT_SOURCE event;
    event.m_dwNumber = dwNumber;
    event.m_dwId = dwId;
    event.m_Trigger = std::move(trigger);
    event.m_Then = std::move(then);
    return event;
  }
  int32_t Counter(uint32_t n) const { return m_pManager->GetVariables().m_anCounter[n]; }

  CEventHudDouble m_Hud;
  CEventSoundDouble m_Sound;
  CEventAiDouble m_Ai;
  CEventManager* m_pManager = nullptr;
  std::vector<uint8_t> m_Section;
  std::vector<S_EVENT_LAYOUT> m_Layout;
};

// Condition 40 takes no operands and holds for every player in the battle: mask 1 with one player,
// 3 with two.
const EventWords kAlways = EventCondition(40, {});

TEST_F(EventManagerTest, HigherIdRunsFirstAndItsMessageHoldsTheOtherUntilTheWindowCloses) {
  CEventScriptWriter writer;
  // Action 0 shows a message and action 120 writes a counter. Event 0 has the lower id, 100
  // against 200, so it has to wait although it comes first in the script.
  writer.Add(Event(0, 100, kAlways, {EventAction(0, {1}), EventAction(120, {0, 5})}));
  writer.Add(Event(1, 200, kAlways, {EventAction(0, {2})}));
  Load(writer);

  m_pManager->Update();
  ASSERT_EQ(m_Hud.m_Shown.size(), 1u);
  // The double records a message as list, colon, number, so "0:2" is message 2 of list 0.
  EXPECT_EQ(m_Hud.m_Shown[0].substr(0, 3), "0:2");
  EXPECT_TRUE(m_pManager->GetVariables().IsFired(1));
  EXPECT_FALSE(m_pManager->GetVariables().IsFired(0));

  m_pManager->Update();  // the window is still open
  EXPECT_EQ(m_Hud.m_Shown.size(), 1u);

  // Stands for the player closing the window; nothing else in the double would end the message.
  m_Hud.m_bShowing = false;
  m_pManager->Update();
  ASSERT_EQ(m_Hud.m_Shown.size(), 2u);
  EXPECT_EQ(m_Hud.m_Shown[1].substr(0, 3), "0:1");
  EXPECT_EQ(Counter(0), 0) << "the next action waits for the message";
  // Event 0 has shown its message and stays the running event, parked before its second action.
  EXPECT_NE(m_pManager->GetRunner().m_pEvent, nullptr);

  m_Hud.m_bShowing = false;
  m_pManager->Update();
  EXPECT_EQ(Counter(0), 5);
  EXPECT_EQ(m_pManager->GetRunner().m_pEvent, nullptr);
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListNormal), 0u);
}

TEST_F(EventManagerTest, ImmediateEventRunsAllItsActionsUnderAShownMessage) {
  CEventScriptWriter writer;
  // Id 6000 puts the event in the immediate list, while 5999 in the next test still counts as
  // normal. Immediate events neither wait for an open window nor pause between their own messages,
  // so one Update runs all three actions.
  writer.Add(Event(0, 6000, kAlways, {EventAction(0, {1}), EventAction(0, {2}), EventAction(120, {3, 4})}));
  Load(writer);
  m_Hud.m_bShowing = true;
  m_pManager->Update();
  EXPECT_EQ(m_Hud.m_Shown.size(), 2u);
  EXPECT_EQ(Counter(3), 4);
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListImmediate), 0u);
}

TEST_F(EventManagerTest, HaltAllHoldsScriptEventsWithoutCondition330AndStopsTimers) {
  m_Hud.m_bMessagesStay = false;
  CEventScriptWriter writer;
  writer.Add(Event(0, 100, kAlways, {EventAction(120, {0, 1})}));
  writer.Add(Event(1, 90, EventAnd({kAlways, EventCondition(330, {})}), {EventAction(120, {1, 1})}));
  Load(writer);
  // The third argument is the message number and the fourth the id. During the halt the runtime
  // events with ids 3000 and 5999 still run, while the one with id 80 is held like a script event.
  m_pManager->CreateRuntimeEvent(0, 3, 4, 3000, 5, 0, 5, 0, nullptr);
  m_pManager->CreateRuntimeEvent(0, 3, 5, 5999, 5, 0, 5, 0, nullptr);
  m_pManager->CreateRuntimeEvent(0, 3, 6, 80, 5, 0, 5, 0, nullptr);
  GetGameModeState().SetFlagBits(kGameModeFlagHaltAll);
  // Taken before the halted frame, so that the checks below can tell a stopped timer from one that
  // advances by 1 per Update.
  const uint32_t dwTimer = m_pManager->GetVariables().m_adwTimer[0];

  m_pManager->Update();
  EXPECT_EQ(Counter(0), 0) << "held";
  EXPECT_EQ(Counter(1), 1) << "condition 330 lets it fire";
  ASSERT_EQ(m_Hud.m_Shown.size(), 2u);
  EXPECT_EQ(m_Hud.m_Shown[0].substr(0, 3), "2:5") << "id 5999 before 3000";
  EXPECT_EQ(m_Hud.m_Shown[1].substr(0, 3), "2:4");
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListNormal), 2u) << "event 0 and the runtime event of id 80";
  EXPECT_EQ(m_pManager->GetVariables().m_adwTimer[0], dwTimer);

  GetGameModeState().ClearFlagBits(kGameModeFlagHaltAll);
  m_pManager->Update();
  EXPECT_EQ(Counter(0), 1);
  EXPECT_EQ(m_pManager->GetVariables().m_adwTimer[0], dwTimer + 1);
}

TEST_F(EventManagerTest, ElseBranchRunsWithTheTriggerMaskAndRearmNeedsAFiredEvent) {
  m_Hud.m_bMessagesStay = false;
  CEventScriptWriter writer;
  S_EVENT_SOURCE event = Event(3, 100, kAlways, {EventAction(130, {0, 1})});
  // A negated condition 40 holds for nobody, so the event takes its else actions. They still run
  // for the players of the trigger, not for the empty mask of the branch.
  event.m_Branch = EventCondition(40, {}, true);
  // Action 150 makes a fired event ready again. Event 3 re-arms itself, so three Updates bring
  // counter 1 to 3; re-arming event 4, which has not fired, must change nothing.
  event.m_Else = {EventAction(130, {1, 1}), EventAction(150, {3}), EventAction(150, {4})};
  writer.Add(event);
  writer.Add(Event(4, 50, EventCondition(30, {0, 1}), {EventAction(130, {2, 1})}));
  Load(writer);
  m_pManager->Update();  // fires, re-arms itself; event 4 had not fired
  EXPECT_EQ(Counter(1), 1);
  EXPECT_EQ(Counter(0), 0);
  m_pManager->Update();
  m_pManager->Update();
  EXPECT_EQ(Counter(1), 3) << "re-armed each frame";
  EXPECT_EQ(Counter(2), 0);
}

TEST_F(EventManagerTest, SidePlanAnnouncementPingsThePlanObjectsCellAndNamesArmyAndPlan) {
  m_pState->m_Side[1].m_dwArmy = 4;
  m_pState->m_Side[1].m_dwTeam = 2;
  S_SIDE_PLAN& plan = m_pState->m_SidePlan[2];
  plan.m_nAttacker = 1;
  // The position (2500, 7300) lies in cell (2, 7), and the ping goes to that cell's centre: (2500,
  // 7500).
  plan.m_Object.m_vPos[0] = 2500.0f;
  plan.m_Object.m_vPos[2] = 7300.0f;
  AnnounceSidePlan(10, plan);
  ASSERT_EQ(m_pManager->GetListCount(CEventManager::kListNormal), 1u);
  m_pManager->Update();
  EXPECT_EQ(m_Hud.m_Pings, std::vector<std::string>({"2500,7500"}));
  ASSERT_EQ(m_Hud.m_Shown.size(), 1u);
  // The two names come from the attacking side's army, 4, and from the plan's index, 2.
  EXPECT_EQ(m_Hud.m_Shown[0], "2:10|name2.4|name3.2|0");
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListNormal), 0u) << "a runtime event leaves after its actions";

  uint32_t adwOperands[3];
  // With player 0 moved to side 1, the second operand of the voice line is that side's team, 2.
  GetPlayerInfo().m_Player[0].m_nSide = 1;
  FillPlayerVoiceLine(0, 33, adwOperands);
  EXPECT_EQ(adwOperands[0], 33u);
  EXPECT_EQ(adwOperands[1], 2u);
  EXPECT_EQ(adwOperands[2], 465u);
}

TEST_F(EventManagerTest, WithoutARegionRuntimeEventsAreRefusedAndResetReloadsTheScript) {
  CEventScriptWriter writer;
  writer.Add(Event(0, 100, kAlways, {EventAction(130, {0, 1})}));
  Load(writer);
  m_Hud.m_bMessagesStay = false;
  m_pManager->Update();
  EXPECT_EQ(Counter(0), 1);
  // Reset clears the counters and the fired bits and lists the script's events again, reading the
  // same section, which therefore must still be alive.
  m_pManager->Reset();
  EXPECT_EQ(Counter(0), 0);
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListNormal), 1u);
  m_pManager->EndBattle();
  EXPECT_FALSE(m_pManager->HasRegion());
  // Runtime events live in the region that EndBattle released, so the request is dropped and the
  // list stays empty.
  m_pManager->CreateRuntimeEvent(0, 1, 2, 3000, 5, 0, 5, 0, nullptr);
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListNormal), 0u);
}

// The battle state, which holds the script's section, goes before the event manager at
// the battle's end: ending the battle then reads no script event (AddressSanitizer sees
// a read of the released section) and still frees the runtime events.
TEST_F(EventManagerTest, EndingTheBattleAfterTheScriptWasReleasedReadsNoScriptEvent) {
  CEventScriptWriter writer;
  // Event 0 waits on its message, so it is still the running event at the end.
  writer.Add(Event(0, 100, kAlways, {EventAction(0, {1}), EventAction(120, {0, 5})}));
  writer.Add(Event(1, 90, kAlways, {EventAction(120, {1, 1})}));
  Load(writer);
  m_pManager->Update();
  ASSERT_NE(m_pManager->GetRunner().m_pEvent, nullptr);
  // Adds an event from the manager's own region beside the script events, so that the end of the
  // battle meets both kinds in one list.
  m_pManager->CreateRuntimeEvent(0, 1, 2, 3000, 5, 0, 5, 0, nullptr);
  const uint32_t dwRuntime = m_pManager->GetListCount(CEventManager::kListNormal);
  ASSERT_GE(dwRuntime, 2u);
  // clear() alone keeps the allocation. shrink_to_fit gives the memory back, which is what lets a
  // later read of a script event be noticed.
  m_Section.clear();
  m_Section.shrink_to_fit();
  // TearDown calls EndBattle once more, so it also has to cope with a battle that has already
  // ended.
  m_pManager->EndBattle();
  EXPECT_FALSE(m_pManager->HasRegion());
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListNormal), 0u);
}

// --- conditions ---------------------------------------------------------------------

class EventConditionTest : public EventManagerTest {
 protected:
  // Runs one condition tree and returns its player mask: bit 0 for player 0, bit 1 for player 1.
  // The tree starts at offset 4 behind an empty word, and pdwNext receives the offset where
  // reading ended.
  uint32_t Evaluate(const EventWords& words, uint32_t* pdwNext = nullptr) {
    m_Code.assign(4, 0);  // offset 0 names no tree
    m_Code.resize(4 + 4 * words.size());
    std::memcpy(m_Code.data() + 4, words.data(), 4 * words.size());
    // A start value that is no player mask, so an evaluator that leaves the result unwritten fails
    // the comparison.
    uint32_t dwResult = 0xDEAD;
    const uint32_t dwNext =
        EvaluateEventCondition(S_EVENT_CODE{m_Code.data(), static_cast<uint32_t>(m_Code.size())}, 4, &dwResult);
    if (pdwNext != nullptr) *pdwNext = dwNext;
    return dwResult;
  }
  // Gives the two players different answers to one question: player 0's troop 5 is intact and
  // player 1's troop 6 is defeated, both on side 0.
  void TwoPlayers() {
    GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
    SetUpPlayer(1, 0, 1).m_nTroop = 6;
    m_pState->m_Troop[5].m_dwSide = 0;
    m_pState->m_Troop[6].m_dwSide = 0;
    m_pState->m_Troop[6].m_wFlags = 1;  // defeated
  }
  std::vector<uint8_t> m_Code;
};

TEST_F(EventConditionTest, PlayerMasksNegationAndGroups) {
  TwoPlayers();
  // Troop operand 36 stands for the troop of the player being asked, so the result can differ per
  // player. A plain troop number gives both players the same answer.
  const EventWords intact = EventCondition(80, {36, 0});
  const EventWords defeated = EventCondition(80, {36, 1});
  // Negation works on the whole mask, not bit by bit: a result of 1 becomes 0 and not 2, and 0
  // becomes everyone, 3. A troop out of range or an unknown comparison gives 0, and for the troop
  // this holds even when negated.
  struct {
    const char* m_pszName;
    EventWords m_Words;
    uint32_t m_dwExpected;
  } const cases[] = {
      {"player 0 intact", intact, 1},
      {"player 1 defeated", defeated, 2},
      {"negated one-player result", EventCondition(80, {36, 0}, true), 0},
      {"negated nobody", EventCondition(80, {36, 3}, true), 3},
      {"AND of the two players", EventAnd({intact, defeated}), 0},
      {"OR of the two players", EventOr({intact, defeated}), 3},
      {"plain troop", EventCondition(80, {5, 0}), 3},
      {"troop out of range", EventCondition(80, {81, 0}, true), 0},
      {"comparison kind 5", EventCondition(20, {0, 0, 5}), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Evaluate(c.m_Words), c.m_dwExpected) << c.m_pszName;

  GetGameModeState().ClearFlagBits(kGameModeFlagTwoPlayers);
  // With one player the negation of an empty mask gives 1, not 3, because player 1 does not take
  // part.
  EXPECT_EQ(Evaluate(EventCondition(80, {36, 0}, true)), 0u) << "one player: held for player 0";
  EXPECT_EQ(Evaluate(EventCondition(80, {36, 1}, true)), 1u) << "one player: held for nobody";
}

TEST_F(EventConditionTest, TimerStrengthAndAreaReaders) {
  TwoPlayers();
  // Timers count frames. The operands 0 and 1 come to 60 frames, so 59 fails and 60 holds for both
  // players.
  m_pManager->GetVariables().m_adwTimer[0] = 59;
  EXPECT_EQ(Evaluate(EventCondition(10, {0, 0, 1, 3})), 0u);
  m_pManager->GetVariables().m_adwTimer[0] = 60;
  EXPECT_EQ(Evaluate(EventCondition(10, {0, 0, 1, 3})), 3u);
  EXPECT_EQ(Evaluate(EventCondition(10, {16, 0, 1, 3}, true)), 0u) << "timer 16 does not exist";

  S_TROOP& troop = m_pState->m_Troop[7];
  troop.m_wFlags = 1;
  // The strength is ignored while the troop's defeated flag is set. Once the flag is cleared, a
  // strength of 300 matches an operand of 30.
  m_pState->m_Unit[0].m_dwStrength = 300;
  EXPECT_EQ(Evaluate(EventCondition(90, {7, 100, 2})), 3u) << "a defeated troop reports 100";
  troop.m_wFlags = 0;
  EXPECT_EQ(Evaluate(EventCondition(90, {7, 30, 2})), 3u);

  // The second area id of the cell is 200. Ids above 127 name no area, so the condition is false
  // with either value of its last operand.
  SetCell(10, 20, 3, 200, 0);
  EXPECT_EQ(Evaluate(EventCondition(130, {7, 10, 20, 0, 0})), 0u);
  EXPECT_EQ(Evaluate(EventCondition(130, {7, 10, 20, 0, 1})), 0u) << "area ids above 127 are false even inverted";
  EXPECT_EQ(Evaluate(EventCondition(130, {7, 96, 20, 0, 1})), 0u) << "cell off the grid";
}

TEST_F(EventConditionTest, StateReadersAsATable) {
  TwoPlayers();
  CBattleState& state = *m_pState;
  CPlayerInfo& players = GetPlayerInfo();
  players.m_Player[0].m_nCharacter = 7;
  players.m_Player[1].m_nCharacter = 9;
  // The shift is done in 64 bits because officer bit 40 does not fit into 32. It is set for player
  // 1 alone, yet the condition holds for both players.
  players.m_Player[1].m_qwDefeatedMask = uint64_t{1} << 40;
  // The two counts are added, 300 + 200 = 500, and the sum is what the condition compares.
  players.m_Player[0].m_nKoCount = 300;
  players.m_Player[1].m_nKoCount = 200;
  players.m_Player[0].m_nDefeatedNamed = 2;
  m_pManager->GetVariables().SetFired(200, true);
  // Flag numbers wrap at 32, so an operand of 36 reads bit 4.
  m_pManager->GetVariables().m_dwFlags = 1u << 4;
  m_pManager->GetVariables().m_anCounter[3] = -2;
  state.m_Base[4].m_dwSide = 2;
  state.m_Base[4].m_dwKind = 1;
  // Bases 4 and 5 both belong to side 2, but only kind 1 counts as in play; condition 320 has to
  // tell them apart.
  state.m_Base[5].m_dwSide = 2;
  state.m_Base[5].m_dwKind = 2;
  state.m_SidePlan[1].m_nState = 2;
  state.m_Side[1].m_dwCommanderTroop = 6;
  state.m_Troop[12].m_dwTroopLink = 6;
  // The troops are 450 apart in x and 1500 in z, about 1566 in a straight line. This has to read
  // as 15 hundreds and not be rounded up to 16.
  state.m_Troop[5].m_vPos[0] = 1000.0f;
  state.m_Troop[6].m_vPos[0] = 1450.0f;
  state.m_Troop[6].m_vPos[2] = 1500.0f;
  struct {
    const char* m_pszName;
    EventWords m_Words;
    uint32_t m_dwExpected;
  } const cases[] = {
      {"fired bit set", EventCondition(0, {200, 1}), 3},
      {"fired bit expected clear", EventCondition(0, {200, 0}), 0},
      {"event 256", EventCondition(0, {256, 0}), 0},
      {"counter -2 below -1", EventCondition(20, {3, static_cast<uint32_t>(-1), 0}), 3},
      {"counter 16", EventCondition(20, {16, 0, 2}), 0},
      {"flag 36 is flag 4", EventCondition(30, {36, 1}), 3},
      {"character of player 1, asking player 1", EventCondition(50, {9, 1}), 3},
      {"character of player 1, asking player 0", EventCondition(50, {9, 0}), 0},
      {"character of player 1, its bit", EventCondition(50, {9, 2}), 2},
      {"defeated bit 40", EventCondition(60, {40}), 3},
      {"defeated bit 64", EventCondition(60, {64}), 0},
      {"KO sum 500", EventCondition(70, {500, 2}), 3},
      {"base 4 of side 2", EventCondition(120, {4, 2}), 3},
      {"base 20", EventCondition(120, {20, 3}), 0},
      {"two bases of side 2, one in play", EventCondition(320, {2, 1, 2}), 3},
      {"plan 1 attacking", EventCondition(180, {1, 1}), 3},
      {"plan 3", EventCondition(180, {3, 1}), 0},
      {"commander of side 1 defeated", EventCondition(290, {1, 1}), 3},
      {"link of troop 12 names player 1's troop", EventCondition(190, {36, 12}), 2},
      {"link of troop 12 is troop 6", EventCondition(190, {6, 12}), 3},
      {"troops 5 and 6 within 6 hundreds", EventCondition(10001, {5, 6, 6, 0}), 0},
      {"troops 5 and 6 at 15 hundreds", EventCondition(10001, {5, 6, 15, 2}), 3},
      {"troop 5 intact on side 0", EventCondition(10000, {5, 0}), 3},
      {"defeated named sum", EventCondition(310, {2, 2}), 3},
      {"stage event 4 not run", EventCondition(270, {4, 0}), 3},
  };
  for (const auto& c : cases) EXPECT_EQ(Evaluate(c.m_Words), c.m_dwExpected) << c.m_pszName;
}

TEST_F(EventConditionTest, GroupsEndAtTheirSizeAndBadRecordsEndTheGroup) {
  const EventWords group = EventOr({EventCondition(40, {}), EventCondition(80, {5, 0}), EventCondition(40, {})});
  uint32_t dwNext = 0;
  EXPECT_EQ(Evaluate(group, &dwNext), 1u);
  // A group is 4 header words, 16 bytes, followed by as many words as header word 3 states. Adding
  // the start offset of 4 gives the expected end, whichever record settled the result.
  EXPECT_EQ(dwNext, 4 + 16 + 4 * group[3]);

  // An unknown opcode is false, and the group still ends at its size.
  EventWords bad = EventAnd({EventCondition(40, {}), EventCondition(40, {})});
  bad[4 + 2] = 12345;
  EXPECT_EQ(Evaluate(bad, &dwNext), 0u);
  EXPECT_EQ(dwNext, 4 + 16 + 4 * bad[3]);

  EventWords huge = EventAnd({EventCondition(40, {})});
  // The single record is true, but the count asks for more than the size holds. Running out of
  // records has to make the group false and end the loop early.
  huge[2] = 0xFFFFFFFFu;  // count of 2^32 - 1 over one record
  EXPECT_EQ(Evaluate(huge), 0u);
}

// An opcode outside the table reads as false before the negate flag, and the reader
// stays on it: inside a group the same record stands for every remaining sub-record,
// and the group still ends at its own size.
TEST_F(EventConditionTest, UnknownOpcodesAreFalseBeforeNegationAndAreReadAgainInAGroup) {
  const EventWords unknown = EventUnknownCondition(12345);
  const EventWords negated = EventUnknownCondition(12345, true);
  const EventWords never = EventCondition(80, {5, 1});  // troop 5 is not defeated
  const EventWords always = EventCondition(40, {});
  uint32_t dwNext = 0;
  EXPECT_EQ(Evaluate(unknown, &dwNext), 0u);
  // An unknown record has no known length, so the evaluator cannot step over it and returns the
  // offset it started from.
  EXPECT_EQ(dwNext, 4u) << "the position does not advance";
  EXPECT_EQ(Evaluate(negated, &dwNext), 1u) << "one player: negated false is player 0";
  EXPECT_EQ(dwNext, 4u);
  GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
  EXPECT_EQ(Evaluate(negated), 3u);

  // In the first case the reader takes the true record, then the negated unknown, and then the
  // same unknown again for the third place. The false record is never reached, so the AND holds.
  // The second case loses its true record in the same way.
  struct {
    const char* m_pszName;
    EventWords m_Words;
    uint32_t m_dwOnePlayer;
    uint32_t m_dwTwoPlayers;
  } const cases[] = {
      {"AND: negated unknown stands for the false record after it", EventAnd({always, negated, never}), 1, 3},
      {"OR: unknown stands for the true record after it", EventOr({unknown, always}), 0, 0},
      {"OR: negated unknown first", EventOr({negated, never}), 1, 3},
      {"negated AND of an unknown", EventAnd({always, unknown, always}, true), 1, 3},
      {"a group after an inner group that stopped on an unknown", EventOr({EventAnd({unknown, always}), always}), 1,
       3},
  };
  for (const auto& c : cases) {
    GetGameModeState().ClearFlagBits(kGameModeFlagTwoPlayers);
    EXPECT_EQ(Evaluate(c.m_Words, &dwNext), c.m_dwOnePlayer) << c.m_pszName;
    // The outer group ends at its own size even when reading got stuck inside it, so a record
    // behind the group would still be found.
    EXPECT_EQ(dwNext, 4 + 4 * c.m_Words.size()) << c.m_pszName;
    GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
    EXPECT_EQ(Evaluate(c.m_Words), c.m_dwTwoPlayers) << c.m_pszName;
  }
}

TEST_F(EventManagerTest, EventsWithUnknownOpcodesLoadAndRun) {
  CEventScriptWriter writer;
  // Fires on a negated unknown condition; its then stream stops at the unknown action.
  writer.Add(Event(0, 6000, EventAnd({kAlways, EventUnknownCondition(777, true)}),
                   {EventAction(120, {0, 5}), EventAction(120, {1, 6}), EventUnknownAction(80),
                    EventAction(120, {2, 7})}));
  // Never fires: an unknown condition is false.
  writer.Add(Event(1, 6001, EventUnknownCondition(777), {EventAction(120, {3, 8})}));
  // A normal event with the same stream.
  writer.Add(Event(2, 100, kAlways,
                   {EventAction(120, {4, 1}), EventUnknownAction(180), EventAction(120, {5, 1})}));
  Load(writer);
  // Ids 6000 and 6001 go to the immediate list and id 100 to the normal one.
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListImmediate), 2u);
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListNormal), 1u);

  m_pManager->Update();
  m_pManager->Update();
  EXPECT_EQ(Counter(0), 5);
  EXPECT_EQ(Counter(1), 6);
  EXPECT_EQ(Counter(2), 0) << "the record after the unknown action does not run";
  EXPECT_EQ(Counter(3), 0);
  EXPECT_EQ(Counter(4), 1);
  EXPECT_EQ(Counter(5), 0);
  EXPECT_TRUE(m_pManager->GetVariables().IsFired(0));
  EXPECT_TRUE(m_pManager->GetVariables().IsFired(2));
  EXPECT_EQ(m_pManager->GetRunner().m_pEvent, nullptr) << "the normal event finished";
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListNormal), 0u);
  // Event 1 is still listed: its trigger stays false, so it goes on waiting.
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListImmediate), 1u);
}

// --- actions ------------------------------------------------------------------------

class EventActionTest : public EventManagerTest {
 protected:
  // Executes one action record for player 0 and returns the offset of the record after it. The
  // record sits at offset 4, as in the condition tests.
  uint32_t Run(const EventWords& words) {
    m_Code.assign(4, 0);
    m_Code.resize(4 + 4 * words.size());
    std::memcpy(m_Code.data() + 4, words.data(), 4 * words.size());
    return ExecuteEventAction(0, S_EVENT_CODE{m_Code.data(), static_cast<uint32_t>(m_Code.size())}, 4);
  }
  std::vector<uint8_t> m_Code;
};

TEST_F(EventActionTest, CountersAndTimeLimitSaturate) {
  Run(EventAction(120, {2, 3}));
  // 3 - 10 would be -7, and the counter stops at 0. Further down, INT32_MAX + 5 stays at INT32_MAX
  // instead of wrapping round.
  Run(EventAction(130, {2, static_cast<uint32_t>(-10)}));
  EXPECT_EQ(Counter(2), 0);
  Run(EventAction(120, {2, static_cast<uint32_t>(INT32_MAX)}));
  Run(EventAction(130, {2, 5}));
  EXPECT_EQ(Counter(2), INT32_MAX);

  // The limit is stored in frames, 3600 to the minute, and capped at 90 minutes: 90 * 3600 =
  // 324000. The two large values exceed 32 bits once multiplied, so the cap must not depend on the
  // wrapped product.
  for (uint32_t dwMinutes : {100u, 4294967u, 0xFFFFFFFFu}) {
    // Cleared on each pass, since a cap left over from the previous value would hide a failure.
    GetGameModeState().m_dwTimeLimit = 0;
    Run(EventAction(540, {dwMinutes}));
    EXPECT_EQ(GetGameModeState().m_dwTimeLimit, 324000u) << dwMinutes;
  }
  Run(EventAction(540, {2}));
  EXPECT_EQ(GetGameModeState().m_dwTimeLimit, 7200u);
}

TEST_F(EventActionTest, MissionRewardPaysOnceAndNeverAfterItFailed) {
  GetPlayerInfo().m_dwPlayerCount = 1;
  m_pState->m_Mission.m_Mission[0].m_nReward = 1000;
  m_pState->m_Mission.m_Mission[1].m_nReward = 500;
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
  Run(EventAction(190, {0}));
  // A second payment for a mission already done changes neither the points nor the messages.
  Run(EventAction(190, {0}));
  EXPECT_EQ(player.m_nPoints[2], 1000);
  ASSERT_EQ(m_Hud.m_Shown.size(), 1u);
  EXPECT_EQ(m_Hud.m_Shown[0], "2:17|||1000");

  // Action 530 marks mission 1 as failed, stored as 2. The reward action after it must leave that
  // state alone and not pay the 500.
  Run(EventAction(530, {1}));
  Run(EventAction(190, {1}));
  EXPECT_EQ(player.m_nPoints[2], 1000);
  EXPECT_EQ(m_pState->m_Mission.m_nMissionDone[1], 2);
  Run(EventAction(190, {3}));  // no mission 3
  EXPECT_EQ(m_Hud.m_Shown.size(), 1u);
}

// The voice loads for a fixed number of frames, then the line waits for it, shows and
// stays for the voice's length: its frames never follow the load's thread or the sound
// device.
TEST_F(EventActionTest, VoicedLineShowsAtItsLoadFrameAndStaysForItsVoice) {
  constexpr uint32_t kLoad = S_EVENT_VOICE_MESSAGE::kLoadFrames;
  m_Sound.m_dwVoiceFrames = 30;
  Run(EventAction(10001, {2, 1, 2, 3}));
  // Sent while the first line is still loading. It is dropped and not queued, so no second voice
  // is requested and the text stays that of the first line.
  Run(EventAction(10001, {3, 1, 2, 3}));
  EXPECT_EQ(m_Sound.m_Voices, std::vector<uint32_t>({777})) << "a line during another is dropped";
  EXPECT_STREQ(m_pManager->GetVoice().m_szText, "3:2|||0");
  EXPECT_TRUE(m_pManager->IsBusy());
  // One Update fewer than the load takes. Until the last one the text stays hidden, and the
  // manager must not block on the load.
  for (uint32_t i = 1; i < kLoad; ++i) m_pManager->Update();
  EXPECT_TRUE(m_Hud.m_Voiced.empty());
  EXPECT_TRUE(m_Sound.m_FinishedLoads.empty()) << "the load is not waited for before its frame";
  m_pManager->Update();
  EXPECT_EQ(m_Sound.m_FinishedLoads, std::vector<uint32_t>({777}));
  ASSERT_EQ(m_Hud.m_Voiced.size(), 1u);
  EXPECT_EQ(m_Hud.m_Voiced[0], "3:2|||0 1 2 3");
  EXPECT_EQ(m_Sound.m_nStops, 0);
  // 29 of the voice's 30 frames; the Update after this loop is the thirtieth and ends the line.
  for (int i = 1; i < 30; ++i) m_pManager->Update();
  EXPECT_TRUE(m_pManager->IsBusy()) << "the voice's 30 frames are not over";
  m_pManager->Update();
  EXPECT_FALSE(m_pManager->IsBusy());
  EXPECT_EQ(m_Sound.m_FinishedLoads.size(), 1u);
}

TEST_F(EventActionTest, VoicedLineWithoutAVoiceIsShownAtItsLoadFrameAndHeld180Frames) {
  // The HUD double keeps the messages that belong in the log as list * 1000 + number, so this is
  // message 4 of list 1.
  m_Hud.m_Logged.insert(1000 + 4);  // second list, message 4
  m_pState->m_Side[2].m_dwTeam = 1;
  Run(EventAction(20, {11, 33, 0, 2, 4}));
  ASSERT_EQ(m_Sound.m_Voices.size(), 1u);
  EXPECT_EQ(m_pManager->GetVoice().m_nLogMessage, 4);
  // Changed after the line was requested but before its load frame, which is when the length is
  // asked for. A length of 0 stands for a voice that failed.
  m_Sound.m_dwVoiceFrames = 0;  // the voice cannot be loaded
  for (uint32_t i = 1; i < S_EVENT_VOICE_MESSAGE::kLoadFrames; ++i) m_pManager->Update();
  EXPECT_TRUE(m_Hud.m_Voiced.empty());
  m_pManager->Update();
  ASSERT_EQ(m_Hud.m_Voiced.size(), 1u);
  EXPECT_EQ(m_Hud.m_Voiced[0], "1:4|||0 11 1 33");
  EXPECT_EQ(m_Sound.m_nStops, 1);
  EXPECT_EQ(m_pState->m_Log.GetNewestEntry(0).m_byType, S_BATTLE_LOG_ENTRY::kTypeScriptMessage);
  EXPECT_EQ(m_pState->m_Log.GetNewestEntry(0).m_byText, 4);
  // Without a voice the line is held for 180 frames after the one that showed it, and the next
  // Update releases it.
  for (int i = 0; i < 180; ++i) m_pManager->Update();
  EXPECT_TRUE(m_pManager->IsBusy());
  m_pManager->Update();
  EXPECT_FALSE(m_pManager->IsBusy());
}

TEST_F(EventActionTest, UnknownOpcodeDoesNotAdvanceAndLevelMovesOnlyItsWay) {
  // Returning the starting offset of 4 is the sign of an unknown action; the caller has to stop
  // there or it would read the same record for ever.
  EXPECT_EQ(Run({12345, 0}), 4u);
  S_TROOP& troop = m_pState->m_Troop[9];
  troop.m_dwLevel = 2;
  // The operand is read as signed: -5 leaves the level at 1 and does not wrap the unsigned field
  // round.
  Run(EventAction(300, {9, 1, static_cast<uint32_t>(-5), 0}));
  EXPECT_EQ(troop.m_dwLevel, 1u);
  troop.m_dwLevel = 4;
  Run(EventAction(300, {9, 0, 1, 0}));
  EXPECT_EQ(troop.m_dwLevel, 4u);
  Run(EventAction(230, {80, 2, 0}));  // no troop 80: nothing
}

TEST_F(EventActionTest, AreaSweepsWeakenAndMoveTheSidesUnitsInTheRecordsAreas) {
  // Side 1's troop 3 led by unit 10 in area 4, which side-area record 0 holds; area 4
  // leads out to area 5.
  InitBattleSide(&m_pState->m_Side[1], 1);
  m_pState->m_Side[1].m_TroopList.Append(3);
  S_TROOP& troop = m_pState->m_Troop[3];
  troop.m_dwSide = 1;
  troop.m_Members.Append(10);
  troop.m_dwLeaderPosition = 0;
  S_UNIT& unit = m_pState->m_Unit[10];
  unit.m_dwTroop = 3;
  unit.m_dwAreaNode = 4;
  // The node list works on this local array while the side-area record belongs to the battle
  // state. It has to be detached before the test returns, or the record would keep a pointer into
  // a dead stack frame.
  uint8_t abyNodes[4];
  S_SIDE_EXTRA& extra = m_pState->m_SideExtra[0];
  extra.m_Nodes.Attach(abyNodes, 4);
  extra.m_Nodes.Append(4);
  m_pState->m_AreaNode[4].m_Link[0].m_byNeighbour = 5;
  m_pState->m_AreaNode[5].m_vPos[0] = 5500.0f;
  m_pState->m_AreaNode[5].m_vPos[2] = 1500.0f;

  // The operands are the side-area record, the side and the amount. Unit 10 qualifies because its
  // troop is on side 1 and its node, 4, is in record 0.
  Run(EventAction(340, {0, 1, 30}));
  EXPECT_EQ(m_Ai.m_Calls, std::vector<std::string>({"weaken unit 10 30"}));
  Run(EventAction(340, {0, 2, 30}));  // no unit of side 2 there
  Run(EventAction(340, {3, 1, 30}));  // no record 3
  EXPECT_EQ(m_Ai.m_Calls.size(), 1u);

  Run(EventAction(350, {0, 1}));
  // The move follows node 4's link to a node outside the record, here 5, and puts the unit on that
  // node's position.
  EXPECT_EQ(unit.m_dwAreaNode, 5u);
  EXPECT_EQ(unit.m_vPos[0], 5500.0f);
  EXPECT_EQ(troop.m_vPos[2], 1500.0f) << "the troop follows its leader";
  EXPECT_EQ(m_Ai.m_Calls.back(), "reset unit 10");
  extra.m_Nodes.Attach(nullptr, 0);
}

// The officers of the swept units: a computer officer standing in the areas is taken
// out (no defeater) and drops its item; the entry itself is left to the AI's defeat
// handling, which owns the officer's timer. A player's own character is set down at its
// unit's new place; officers elsewhere, or defeated, are left alone. The players'
// actors in the areas go to the frontier node, at ground height when there is ground.
TEST_F(EventActionTest, AreaMoveTakesOutComputerOfficersAndSetsDownPlayersCharacters) {
  CBattleActorDouble actors;
  InitBattleSide(&m_pState->m_Side[1], 1);
  m_pState->m_Side[1].m_TroopList.Append(3);
  S_TROOP& troop = m_pState->m_Troop[3];
  troop.m_dwSide = 1;
  troop.m_Members.Append(10);
  S_UNIT& unit = m_pState->m_Unit[10];
  unit.m_dwTroop = 3;
  unit.m_dwAreaNode = 4;
  unit.m_dwFirstMask = unit.m_dwSecondMask = 0xF;
  uint8_t abyNodes[4];
  S_SIDE_EXTRA& extra = m_pState->m_SideExtra[0];
  extra.m_Nodes.Attach(abyNodes, 4);
  extra.m_Nodes.Append(4);
  m_pState->m_AreaNode[4].m_Link[0].m_byNeighbour = 5;
  m_pState->m_AreaNode[5].m_vPos[0] = 5500.0f;
  m_pState->m_AreaNode[5].m_vPos[1] = 7.0f;
  m_pState->m_AreaNode[5].m_vPos[2] = 1500.0f;
  // Officers and players are matched by the cell they stand in, not by their unit. Position (4500,
  // 2500) falls into cell (4, 2) with area 4, and (7500, 2500) into cell (7, 2) with area 7.
  SetCell(4, 2, 4, 4, 0);  // area 4
  SetCell(7, 2, 7, 7, 0);  // area 7, not the record's
  const auto place = [&](uint32_t dwActor, float fX) {
    CBattleActorDouble::S_ACTOR& actor = actors.m_Actors[dwActor];
    actor.m_vPos[0] = fX;
    actor.m_vPos[2] = 2500.0f;
    actor.m_fLife = actor.m_fLifeMax = 100.0f;
  };
  // Entries 20 and 21 computer officers in area 4, 21 defeated already; 22 a player's
  // character in area 4; 23 a computer officer in area 7.
  for (uint32_t e = 20; e < 24; ++e) {
    // All four entries hang on the same swept unit, so what happens to each depends on its flags
    // and position alone. Entry numbers double as actor numbers here.
    S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[e];
    entry.m_dwUnit = 10;
    AppendUnitLink(&unit, &entry);
    place(e, e == 23 ? 7500.0f : 4500.0f);
  }
  m_pState->m_OfficerEntry[21].m_byFlags |= S_OFFICER_ENTRY::kFlagDefeated;
  m_pState->m_OfficerEntry[22].m_byFlags |= S_OFFICER_ENTRY::kFlagPlayerCharacter;
  place(0, 4200.0f);  // player 1's actor (officer 0) in area 4
  // Copied before the sweep to show that taking the officer out leaves its entry untouched.
  const uint16_t wValue = m_pState->m_OfficerEntry[20].m_wValue;
  const uint8_t byFlags = m_pState->m_OfficerEntry[20].m_byFlags;

  Run(EventAction(350, {0, 1}));
  // The log proves both the order and the choice: the unit is reset first, then officer 20 is
  // reported defeated, then it drops its item. Officers 21, 22 and 23 do not appear.
  EXPECT_EQ(m_Ai.m_Calls,
            std::vector<std::string>({"reset unit 10", "defeated 20 by 150 attached", "drop item 20"}));
  EXPECT_EQ(m_pState->m_OfficerEntry[20].m_wValue, wValue) << "no field of the entry takes the timer";
  EXPECT_EQ(m_pState->m_OfficerEntry[20].m_byFlags, byFlags);
  const float(&vCharacter)[4] = actors.m_Actors[22].m_vPos;
  EXPECT_EQ(vCharacter[0], 5500.0f);
  EXPECT_EQ(vCharacter[1], 40.0f) << "at ground height";
  EXPECT_EQ(vCharacter[2], 1500.0f);
  EXPECT_EQ(actors.m_Actors[23].m_vPos[0], 7500.0f) << "outside the areas";
  EXPECT_EQ(actors.m_Actors[21].m_vPos[0], 4500.0f) << "defeated";
  EXPECT_EQ(actors.m_Actors[0].m_vPos[0], 5500.0f) << "the player's actor goes to the frontier node";
  EXPECT_EQ(actors.m_Actors[0].m_vPos[1], 40.0f);

  // Without ground the player keeps the node's height; a player outside the areas
  // stays.
  actors.m_bGround = false;
  place(0, 4200.0f);
  SetUpPlayer(1, 0, 1).m_nTroop = 6;
  place(1, 7200.0f);
  // The first sweep left the unit in area 5, so it has to return to area 4 before the second one
  // can find it.
  unit.m_dwAreaNode = 4;
  Run(EventAction(350, {0, 1}));
  // The node's own height of 7 is kept, where the ground height was 40 before.
  EXPECT_EQ(actors.m_Actors[0].m_vPos[1], 7.0f);
  EXPECT_EQ(actors.m_Actors[1].m_vPos[0], 7200.0f);
  extra.m_Nodes.Attach(nullptr, 0);
}

TEST_F(EventActionTest, StateWritersChangeWhatTheySayAndNothingOutOfRange) {
  CBattleState& state = *m_pState;
  S_TROOP_TEMPLATE& templ = state.m_Army.m_Troop[4];
  // Flag numbers wrap at 32 here as they do in the conditions: 35 writes bit 3.
  Run(EventAction(140, {35, 1}));
  EXPECT_EQ(m_pManager->GetVariables().m_dwFlags, 1u << 3);
  // Positions are given in hundreds and cut to the map: 12 becomes 1200, and 2000 would be 200000
  // but stops at 95999. Heading 5 is five steps of 45 degrees, 225, stored as -135.
  Run(EventAction(430, {4, 12, 2000, 5}));
  EXPECT_EQ(templ.m_nX, 1200);
  EXPECT_EQ(templ.m_nZ, 95999);
  EXPECT_EQ(templ.m_nHeading, -135);
  Run(EventAction(440, {4, 12}));
  EXPECT_EQ(templ.m_nValueC, 8);
  // Only the low byte counts, and it is signed: 0x1FF gives 0xFF, which is -1.
  Run(EventAction(450, {4, 0x1FF}));
  EXPECT_EQ(templ.m_nKeepPlayerStart, -1);
  Run(EventAction(490, {4, 1}));
  EXPECT_EQ(templ.m_nValueA, 5);
  Run(EventAction(560, {4, static_cast<uint32_t>(-3)}));
  EXPECT_EQ(templ.m_nState, 0);
  // 335 is the last bit of the 42-byte array, since 42 * 8 = 336. The next number has to be
  // refused, not written behind the array.
  Run(EventAction(460, {335, 1}));
  EXPECT_TRUE(TestBitArray(state.m_Mission.m_abPlayable, 335));
  Run(EventAction(460, {336, 1}));  // beyond the 42 bytes: nothing
  // One action changes both sides: side 0 gets bit 2 and side 2 gets bit 0.
  Run(EventAction(390, {0, 2, 1}));
  EXPECT_EQ(state.m_Side[0].m_dwHostileMask & 4u, 4u);
  EXPECT_EQ(state.m_Side[2].m_dwHostileMask & 1u, 1u);
  Run(EventAction(400, {1, 1}));
  EXPECT_EQ(state.m_Side[1].m_byFlags & S_BATTLE_SIDE::kFlagAllTroopsOut, S_BATTLE_SIDE::kFlagAllTroopsOut);
  Run(EventAction(400, {1, 2}));  // neither 0 nor 1
  EXPECT_EQ(state.m_Side[1].m_byFlags & S_BATTLE_SIDE::kFlagAllTroopsOut, S_BATTLE_SIDE::kFlagAllTroopsOut);
  state.m_SidePlan[0].m_nState = 0;
  Run(EventAction(500, {0, 0x101}));
  EXPECT_EQ(state.m_SidePlan[0].m_bDone, 1);
  Run(EventAction(520, {3, 2}));
  EXPECT_EQ(state.m_Base[3].m_dwSide, 2u);
  Run(EventAction(520, {3, 7}));  // no side 7
  EXPECT_EQ(state.m_Base[3].m_dwSide, 2u);
  // The result is drawn below the operand. With 1 it can only be 0, while with 10 the test can
  // check no more than the range from 0 to 9.
  Run(EventAction(510, {6, 1}));
  EXPECT_EQ(Counter(6), 0);
  Run(EventAction(510, {6, 10}));
  EXPECT_GE(Counter(6), 0);
  EXPECT_LT(Counter(6), 10);

  // The troop writers, 36 taken as a troop number only where the action allows it.
  S_TROOP& troop = state.m_Troop[8];
  troop.m_dwIndex = 8;
  Run(EventAction(240, {8}));
  EXPECT_EQ(troop.m_wFlags & S_TROOP::kFlagHalted, S_TROOP::kFlagHalted);
  Run(EventAction(270, {8, 2}));
  // The mask covers bits 10 to 12, so this also checks that the neighbouring bits stay clear.
  EXPECT_EQ(troop.m_wFlags & 0x1C00u, 1u << 11);
  Run(EventAction(480, {8, 77}));
  EXPECT_EQ(troop.m_dwRole, 77u);
  Run(EventAction(550, {8}));
  EXPECT_NE(troop.m_wFlags & (1u << 9), 0u);
  // Operand 36 becomes troop 5, the troop of player 0. Cell number 3 becomes the middle of that
  // cell, 3500.
  Run(EventAction(220, {8, 1, 2, 1, 36, 1, 50, 1, 3, 4, 0}));
  ASSERT_EQ(m_Ai.m_Orders.size(), 1u);
  EXPECT_EQ(m_Ai.m_Orders[0].m_dwTarget, 5u) << "the running player's troop";
  EXPECT_EQ(m_Ai.m_Orders[0].m_byValue, 50);
  EXPECT_EQ(m_Ai.m_Orders[0].m_vPos[0], 3500.0f);
  EXPECT_EQ(m_Ai.m_Orders[0].m_dwLifetime, 18000u);
  state.m_Troop[5].m_wFlags = 1;
  Run(EventAction(220, {8, 1, 2, 1, 36, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(m_Ai.m_Orders.size(), 1u) << "a defeated target drops the order";
}

TEST_F(EventActionTest, LinkActionInvalidatesRoutesOnlyWhenALinkOpensOrCloses) {
  SetCell(1, 1, 128, 3, 0);
  SetCell(2, 1, 128, 4, 0);
  // The nodes name each other as neighbours. The action reaches them through the two cells and
  // writes one flag for each direction.
  m_pState->m_AreaNode[3].m_Link[0].m_byNeighbour = 4;
  m_pState->m_AreaNode[4].m_Link[0].m_byNeighbour = 3;
  Run(EventAction(320, {1, 1, 0, 2, 1, 0, 2, 1}));
  EXPECT_EQ(m_Ai.m_nInvalidations, 1);
  EXPECT_EQ(m_pState->m_dwAreaChangeCount, 1u);
  // The new flags are still stored, as the check of 5 below shows. Routes depend on a link being
  // open or closed, so a change between two open values costs no recalculation.
  Run(EventAction(320, {1, 1, 0, 2, 1, 0, 5, 7}));  // non-zero to non-zero
  EXPECT_EQ(m_Ai.m_nInvalidations, 1);
  Run(EventAction(320, {1, 1, 0, 96, 1, 0, 0, 0}));  // no such cell
  EXPECT_EQ(m_Ai.m_nInvalidations, 1);
  EXPECT_EQ(m_pState->m_AreaNode[3].m_Link[0].m_byFlag, 5);
}

// --- the interim save ---------------------------------------------------------------

TEST_F(EventManagerTest, SnapshotTakenMidEventResumesAtTheNextAction) {
  CEventScriptWriter writer;
  // The first Update shows message 1 and parks this event before the counter action, which is the
  // place the snapshot has to keep.
  writer.Add(Event(0, 100, kAlways, {EventAction(0, {1}), EventAction(120, {0, 7}), EventAction(0, {2})}));
  writer.Add(Event(1, 6000, kAlways, {EventAction(130, {1, 9})}));
  Load(writer);
  // With id 50 this runtime event ranks below the running event and is still waiting when the
  // snapshot is taken. Its bytes are not in the script, so the snapshot must carry them.
  m_pManager->CreateRuntimeEvent(1, 2, 7, 50, 5, 0, 5, 0, nullptr);
  m_pManager->Update();
  ASSERT_EQ(Counter(1), 9);
  ASSERT_EQ(m_Hud.m_Shown.size(), 1u);

  std::vector<uint8_t> snapshot(kEventSnapshotSize);
  ASSERT_TRUE(m_pManager->SaveToSnapshot(snapshot));
  // One byte less than the full size is refused; SaveToSnapshot does not write a shortened part.
  ASSERT_FALSE(m_pManager->SaveToSnapshot(std::span<uint8_t>(snapshot.data(), kEventSnapshotSize - 1)));

  m_pManager->EndBattle();
  delete m_pManager;
  m_pManager = new CEventManager();
  SetEventManager(m_pManager);
  m_pManager->Init();
  // The script is loaded first because the snapshot refers to script events without holding them.
  // Restoring then puts the saved counters, lists and runner over the freshly loaded state.
  ASSERT_TRUE(m_pManager->LoadEvents(m_Section));
  ASSERT_TRUE(m_pManager->RestoreFromSnapshot(snapshot));
  EXPECT_EQ(Counter(1), 9);
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListImmediate), 0u) << "fired immediate events stay fired";
  // The half-run script event and the runtime event.
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListNormal), 2u);
  // Index 1 is the counter action; resuming at 0 would show the first message a second time.
  EXPECT_EQ(m_pManager->GetRunner().m_dwActionIndex, 1u);

  m_Hud.m_bShowing = false;
  m_Hud.m_bMessagesStay = false;
  m_pManager->Update();
  EXPECT_EQ(Counter(0), 7);
  EXPECT_EQ(Counter(1), 9);
  ASSERT_GE(m_Hud.m_Shown.size(), 2u);
  EXPECT_EQ(m_Hud.m_Shown[1].substr(0, 3), "0:2") << "the first message is not shown again";
  EXPECT_EQ(m_Hud.m_Shown.back().substr(0, 3), "2:7") << "the runtime event came back";
}

TEST_F(EventManagerTest, DamagedSnapshotsRestoreWhatChecks) {
  CEventScriptWriter writer;
  writer.Add(Event(0, 100, kAlways, {EventAction(0, {1}), EventAction(120, {0, 7})}));
  Load(writer);
  m_pManager->Update();
  std::vector<uint8_t> snapshot(kEventSnapshotSize);
  ASSERT_TRUE(m_pManager->SaveToSnapshot(snapshot));
  // A voiced text without its zero, an action offset off the record boundary.
  std::vector<uint8_t> damaged = snapshot;
  S_EVENT_SNAPSHOT_HEADER header;
  std::memcpy(&header, damaged.data(), sizeof(header));
  // Fills the whole text field, so no zero ends it. The restore has to put one in the last byte,
  // which leaves 199 characters.
  std::memset(header.m_Voice.m_szText, 'x', sizeof(header.m_Voice.m_szText));
  // Two bytes further is the middle of a word, where no action record starts. The runner is
  // dropped, but the restore still succeeds with the rest.
  header.m_dwActionOffset += 2;
  std::memcpy(damaged.data(), &header, sizeof(header));
  ASSERT_TRUE(m_pManager->RestoreFromSnapshot(damaged));
  EXPECT_EQ(std::strlen(m_pManager->GetVoice().m_szText), 199u);
  EXPECT_EQ(m_pManager->GetRunner().m_pEvent, nullptr);
  // A list of 2^32 events of which a runtime one claims more bytes than are left.
  damaged = snapshot;
  const uint32_t adwList[3] = {0xFFFFFFFFu, kRuntimeEventBit | 1000, 1000};
  // The list follows directly behind the header: its count comes first, then the entries.
  std::memcpy(damaged.data() + sizeof(S_EVENT_SNAPSHOT_HEADER), adwList, sizeof(adwList));
  ASSERT_TRUE(m_pManager->RestoreFromSnapshot(damaged));
  EXPECT_LE(m_pManager->GetListCount(CEventManager::kListNormal), 1u) << "a script event is listed once";
}

TEST_F(EventManagerTest, SnapshotCannotPlaceTheRunnerPastAnUnknownAction) {
  CEventScriptWriter writer;
  writer.Add(Event(0, 100, kAlways, {EventAction(0, {1}), EventAction(120, {0, 7}), EventUnknownAction(80)}));
  m_Section = writer.Build(&m_Layout);
  // A count far beyond the records: the stream ends at the unknown action anyway.
  const uint32_t dwCount = 0xFFFFFFFFu;
  // The count is patched into the built section before it is loaded, so the loader and the runner
  // both meet it.
  std::memcpy(m_Section.data() + m_Layout[0].m_dwRecord + offsetof(S_EVENT, m_dwThenCount), &dwCount, 4);
  ASSERT_TRUE(m_pManager->LoadEvents(m_Section));
  m_pManager->Update();
  ASSERT_EQ(m_Hud.m_Shown.size(), 1u);
  std::vector<uint8_t> snapshot(kEventSnapshotSize);
  ASSERT_TRUE(m_pManager->SaveToSnapshot(snapshot));

  // A saved place behind the unknown action is no boundary the runner can reach.
  std::vector<uint8_t> damaged = snapshot;
  S_EVENT_SNAPSHOT_HEADER header;
  std::memcpy(&header, damaged.data(), sizeof(header));
  // This index is still below the patched count, so checking against the count would accept it.
  // Walking the records from the start stops at the unknown action and cannot get there.
  header.m_dwActionIndex = 0xFFFFFFF0u;
  std::memcpy(damaged.data(), &header, sizeof(header));
  ASSERT_TRUE(m_pManager->RestoreFromSnapshot(damaged));
  EXPECT_EQ(m_pManager->GetRunner().m_pEvent, nullptr);

  // The intact snapshot goes into the same manager after the damaged one, so a dropped runner must
  // not stand in the way of a later restore.
  ASSERT_TRUE(m_pManager->RestoreFromSnapshot(snapshot));
  EXPECT_EQ(m_pManager->GetRunner().m_dwActionIndex, 1u);
  m_Hud.m_bShowing = false;
  m_Hud.m_bMessagesStay = false;
  m_pManager->Update();
  EXPECT_EQ(Counter(0), 7);
  EXPECT_EQ(m_pManager->GetRunner().m_pEvent, nullptr);
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListNormal), 0u) << "the event finished at the unknown action";
}

TEST_F(EventManagerTest, SnapshotDropsRuntimeEventsThatDoNotFit) {
  // 100 waiting script events and a region full of AI-built events of 512 bytes need
  // more than the part's 10,240 bytes of list.
  CEventScriptWriter writer;
  // The trigger is a negated condition 40, which holds for nobody, so all 100 events stay in the
  // list.
  for (uint32_t n = 0; n < 100; ++n) writer.Add(Event(n, 10 + n, EventCondition(40, {}, true), {}));
  Load(writer);
  uint32_t dwAdded = 0;
  // The size is checked below because the loop asks for blocks of exactly 512 bytes and copies
  // this event into each.
  const std::vector<uint8_t> bytes = BuildRuntimeEvent(5, std::vector<EventWords>(60, EventAction(110, {1})));
  ASSERT_EQ(bytes.size(), 512u);
  // Runs until the region is full and the allocation returns null. AddEvent comes after the copy
  // because it needs a complete event.
  while (uint8_t* pEvent = m_pManager->AllocRuntimeEvent(512)) {
    std::memcpy(pEvent, bytes.data(), bytes.size());
    ASSERT_TRUE(m_pManager->AddEvent(pEvent));
    ++dwAdded;
  }
  // The count takes 4 bytes, each script event 4, and each runtime event 520: its 512 bytes and 8
  // more. The script part comes to 404 bytes, so at most 18 runtime events fit into the 10,240.
  ASSERT_GT(4 + 100 * 4 + dwAdded * 520, kEventSnapshotSize - sizeof(S_EVENT_SNAPSHOT_HEADER));
  // The 64 bytes behind the part hold a pattern that shows a write past the end. A buffer larger
  // than needed is accepted.
  std::vector<uint8_t> snapshot(kEventSnapshotSize + 64, 0xAB);
  ASSERT_TRUE(m_pManager->SaveToSnapshot(snapshot));
  EXPECT_EQ(snapshot[kEventSnapshotSize], 0xAB) << "nothing written past the part";
  ASSERT_TRUE(m_pManager->RestoreFromSnapshot(snapshot));
  // Fewer than all events come back, because some were left out, but more than the 100 of the
  // script, so the runtime events that fitted were kept.
  EXPECT_LT(m_pManager->GetListCount(CEventManager::kListNormal), 100 + dwAdded);
  EXPECT_GT(m_pManager->GetListCount(CEventManager::kListNormal), 100u);
}

}  // namespace

// The troop think: its schedule, the dispatch through the handler table, the per-frame
// timers, the refresh and contact steps and the record queries.
#include "ai/orders/troop_think_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/troop/troop_ai_orders.h"
#include "tests/ai/troop/troop_think_fixture.h"

namespace ai_test {
namespace {

// ---- a recording handler table -------------------------------------------------------------

struct S_THINK_TRACE {
  uint32_t m_dwTroop;
  // Index into the handler table. A movement state is its own index, a tactical kind k sits at 13
  // + k and a campaign kind k at 27 + k, so tactical kind 4 is entry 17 and campaign kind 2 is
  // entry 29.
  uint32_t m_dwEntry;
};
// Global because the handlers are plain functions and receive nothing but the context. SetUp
// empties it, as it outlives a test.
std::vector<S_THINK_TRACE> g_ThinkTrace;
// Has no effect while g_bDecideByCampaign is set.
uint32_t g_dwDecideKind = 0;         // the tactical kind entry 13 leaves
bool g_bDecideByCampaign = false;    // entry 13 runs the campaign order
// Not owned. The message has to live until the think ends.
S_BATTLE_MESSAGE* g_pHeldMessage = nullptr;  // entry 0 holds this message

// A handler is not told which entry it was called for, so every table position gets an instance of
// its own with the index built in as N.
template <uint32_t N>
void ThinkTraceEntry(S_TROOP_THINK_CONTEXT& context) {
  // Recorded before acting. Entry 13 may run a campaign handler from inside itself, and this keeps
  // the trace in call order, for example 13 before 29.
  g_ThinkTrace.push_back({context.m_pRecord->m_dwTroop, N});
  // Stands in for a handler that claims a message and leaves it claimed, so that the end of the
  // think has something to deal with.
  if constexpr (N == 0) {
    if (g_pHeldMessage != nullptr) context.m_pClaimed = g_pHeldMessage;
  }
  if constexpr (N == kTroopAiTacticalEntry) {
    if (g_bDecideByCampaign) {
      // Goes through the context's own table, so the campaign handler is traced too.
      RunTroopCampaignOrder(context);
    } else {
      context.m_pRecord->m_dwTacticalOrder = g_dwDecideKind;
    }
  }
}

// Declared only. The specialization below is the usable form, since it can name the indices of the
// sequence.
template <typename Sequence>
struct S_THINK_TRACE_TABLE;
template <uint32_t... N>
struct S_THINK_TRACE_TABLE<std::integer_sequence<uint32_t, N...>> {
  // The pack expands in order, so position k holds the handler that reports k. Its static storage
  // lets a context keep a pointer to it.
  static constexpr TroopAiHandlerTable kTable = {&ThinkTraceEntry<N>...};
};
// The sequence runs from 0 to kTroopAiHandlerCount - 1 and fills the table without a gap, whatever
// its size.
constexpr const TroopAiHandlerTable& kThinkTraceTable =
    S_THINK_TRACE_TABLE<std::make_integer_sequence<uint32_t, kTroopAiHandlerCount>>::kTable;

// Leaves out the troop numbers, which suits tests in which a single troop thinks.
std::vector<uint32_t> ThinkTracedEntries() {
  std::vector<uint32_t> entries;
  for (const S_THINK_TRACE& trace : g_ThinkTrace) entries.push_back(trace.m_dwEntry);
  return entries;
}

class TroopThinkLoopTest : public TroopThinkTest {
 protected:
  // The trace globals outlive a test. Without this reset a kind, a mode or a pointer to a message
  // of an earlier world would steer the handlers of the next test.
  void SetUp() override {
    TroopThinkTest::SetUp();
    g_ThinkTrace.clear();
    g_dwDecideKind = 0;
    g_bDecideByCampaign = false;
    g_pHeldMessage = nullptr;
    // Set once per test; the thinks that share this context all run the tracing handlers.
    m_Context.m_pHandlers = &kThinkTraceTable;
  }
  // The world view is built anew for every call, but the context is the member, so tests can read
  // what the think left in it.
  void Think(S_TROOP_AI& record, uint32_t dwFrame = 0) {
    const S_TROOP_THINK_WORLD world = ThinkWorld(dwFrame);
    ThinkTroopAi(world, m_Context, &record);
  }
  S_TROOP_THINK_CONTEXT m_Context;
};

// ---- schedule ----------------------------------------------------------------------------

TEST_F(TroopThinkLoopTest, EightyTroopsThinkOnceInEveryTwelveFramesStaggeredByIndex) {
  for (uint32_t t = 0; t < kTroopCount; ++t) {
    EXPECT_EQ(World().m_TroopAi[t].m_dwThinkCountdown, t % 12);
    // Inactive records do not think. Assigning the whole word also leaves no other flag set.
    World().m_TroopAi[t].m_dwFlags = kTroopAiActive;
  }
  std::vector<std::vector<uint32_t>> thinks(kTroopCount);
  for (uint32_t f = 0; f < 36; ++f) {
    g_ThinkTrace.clear();
    for (S_TROOP_AI& record : World().m_TroopAi) Think(record, f);
    for (const S_THINK_TRACE& trace : g_ThinkTrace) {
      // Entry 0 is counted as the mark of one think. Entry 13 follows it in the same think and
      // would count it twice.
      if (trace.m_dwEntry == 0) thinks[trace.m_dwTroop].push_back(f);
    }
  }
  for (uint32_t t = 0; t < kTroopCount; ++t) {
    // A countdown of 0 or 1 thinks on the first frame; then every 12 frames.
    const uint32_t dwFirst = t % 12 == 0 ? 0 : t % 12 - 1;
    // Troop 17 starts with countdown 5, so it thinks at frames 4, 16 and 28.
    EXPECT_EQ(thinks[t], (std::vector<uint32_t>{dwFirst, dwFirst + 12, dwFirst + 24})) << "troop " << t;
    // For troop 17 the last think is at frame 28 and sets 12; the seven frames 29 to 35 bring it
    // down to 5. The formula gives the same: 12 - (35 - 4) % 12 = 12 - 7.
    EXPECT_EQ(World().m_TroopAi[t].m_dwThinkCountdown, 12 - (35 - dwFirst) % 12) << "troop " << t;
  }
}

TEST_F(TroopThinkLoopTest, APlayersTroopOnlyRefreshesAndTakesCampaignKindZeroEveryFrame) {
  S_TROOP_AI& record = Troop(5, 0, 1, 1000.0f, 1000.0f, 10);
  SetUpPlayer(0, 0, 7, 10).m_nTroop = 5;
  // Low enough to run out within the 24 frames if it were counted, which makes the unchanged 3
  // below a real check.
  record.m_dwThinkCountdown = 3;
  for (uint32_t f = 0; f < 24; ++f) {
    // Set back to 4 every frame, so that the reset to 0 is proved for each frame and not just for
    // the first.
    record.m_dwCampaignOrder = 4;
    Think(record, f);
    EXPECT_EQ(record.m_dwCampaignOrder, 0u);
  }
  EXPECT_TRUE(g_ThinkTrace.empty());
  EXPECT_EQ(record.m_dwThinkCountdown, 3u) << "no countdown runs for a player's troop";

  // While the AI drives the players it thinks as any troop.
  GetGameModeState().m_dwFlags |= kGameModeFlagDemo;
  // The countdown still holds 3, so only the third of these frames thinks, and one pair of entries
  // is traced.
  for (uint32_t f = 0; f < 3; ++f) Think(record, f);
  EXPECT_EQ(ThinkTracedEntries(), (std::vector<uint32_t>{0, 13}));
}

// The decided flag settles what happens to a claimed message: undecided it is freed together with
// its side, decided it stays. The context lets go of it in both cases.
TEST_F(TroopThinkLoopTest, AHeldUndecidedMessageIsFreedAtTheEndOfTheThink) {
  S_TROOP_AI& record = Troop(3, 1, 1, 1000.0f, 1000.0f, 10);
  for (const uint8_t byDecided : {uint8_t{0}, uint8_t{1}}) {
    S_BATTLE_MESSAGE& message = World().m_Messages.m_General[4];
    // The first pass ends with the message freed, so it is filled in again for the second.
    message = S_BATTLE_MESSAGE{};
    message.m_dwState = 0;
    message.m_bySide = 1;
    message.m_dwCampaignOrder = 2;
    message.m_byDecided = byDecided;
    g_pHeldMessage = &message;
    // A countdown of 1 makes this very call think.
    record.m_dwThinkCountdown = 1;
    Think(record);
    EXPECT_EQ(m_Context.m_pClaimed, nullptr);
    EXPECT_EQ(record.m_dwThinkCountdown, 12u);
    if (byDecided == 0) {
      EXPECT_EQ(message.m_dwState, kBattleMessageFree);
      EXPECT_EQ(message.m_bySide, kAiNoSide);
    } else {
      EXPECT_EQ(message.m_dwState, 0u) << "a decided message stays for the troops it is meant for";
    }
  }
}

TEST_F(TroopThinkLoopTest, AnInactiveRecordDoesNothing) {
  // Taken straight from the world without the Troop helper, so the active bit is not set.
  S_TROOP_AI& record = World().m_TroopAi[7];
  record.m_dwThinkCountdown = 1;
  Think(record);
  EXPECT_EQ(record.m_dwThinkCountdown, 1u);
  EXPECT_TRUE(g_ThinkTrace.empty());
  // The context is bound to the record and its override cleared even though nothing ran, so a
  // context shared by all troops does not keep the previous troop's values.
  EXPECT_EQ(m_Context.m_pRecord, &record);
  EXPECT_EQ(m_Context.m_dwOverride, kTroopNoOverride);
}

// ---- dispatch -----------------------------------------------------------------------------

TEST_F(TroopThinkLoopTest, DispatchChainsDecisionEntriesWithinOneThink) {
  // One row is the state before a think, what entry 13 leaves, and the exact chain of entries
  // expected. Row one runs entry 0 for state 0, then 13 for tactical kind 0, which writes kind 5,
  // and so 13 + 5 = 18.
  struct S_CASE {
    const char* m_pszName;
    uint32_t m_dwState;
    uint32_t m_dwTactical;
    uint32_t m_dwCampaign;
    uint32_t m_dwDecided;  // what entry 13 leaves
    // True makes entry 13 run the campaign order, and m_dwDecided is then ignored.
    bool m_bByCampaign;
    std::vector<uint32_t> m_Entries;
  };
  const S_CASE cases[] = {
      {"decide then the new tactical kind", 0, 0, 1, 5, false, {0, 13, 18}},
      {"decide and stay undecided", 0, 0, 1, 0, false, {0, 13}},
      {"state 0 goes straight to its tactical kind", 0, 4, 1, 0, false, {0, 17}},
      {"a movement state runs alone", 5, 0, 1, 3, false, {5}},
      {"campaign handlers only from entry 13", 0, 0, 2, 0, true, {0, 13, 29}},
      {"campaign kind 8", 0, 0, 8, 0, true, {0, 13, 35}},
      {"a tactical kind past the table", 0, 14, 1, 0, false, {0}},
  };
  // The last row guards the table bounds. Tactical kind 14 would give 13 + 14 = 27, the place of
  // campaign kind 0, so the dispatch has to stop before adding.
  for (const S_CASE& c : cases) {
    S_TROOP_AI& record = Troop(9, 1, 1, 1000.0f, 1000.0f, 10);
    record.m_dwMoveState = c.m_dwState;
    record.m_dwTacticalOrder = c.m_dwTactical;
    record.m_dwCampaignOrder = c.m_dwCampaign;
    // Makes the call below think at once; otherwise the trace would stay empty.
    record.m_dwThinkCountdown = 1;
    g_dwDecideKind = c.m_dwDecided;
    g_bDecideByCampaign = c.m_bByCampaign;
    g_ThinkTrace.clear();
    Think(record);
    EXPECT_EQ(ThinkTracedEntries(), c.m_Entries) << c.m_pszName;
  }
}

// A campaign kind outside the table must not index it. The troop stands instead: no tactical
// order, and its own node, place and facing as the step target.
TEST_F(TroopThinkLoopTest, ACampaignKindWithoutHandlerStands) {
  S_TROOP_AI& record = Troop(9, 1, 1, 1000.0f, 1000.0f, 10);
  record.m_fFacing = 1.25f;
  record.m_dwCampaignOrder = kAiNoCampaignOrder;
  // Order, step node and step point start out different from the expected result, so the test sees
  // each of them being written.
  record.m_dwTacticalOrder = 6;
  record.m_byStepNode = 4;
  record.m_vStepPoint[0] = 9000.0f;
  S_TROOP_THINK_CONTEXT context;
  context.m_pRecord = &record;
  context.m_pHandlers = &kThinkTraceTable;
  RunTroopCampaignOrder(context);
  EXPECT_TRUE(g_ThinkTrace.empty());
  EXPECT_EQ(record.m_dwTacticalOrder, 0u);
  EXPECT_EQ(record.m_byStepNode, 1);
  EXPECT_EQ(record.m_vStepPoint[0], 1000.0f);
  EXPECT_EQ(record.m_fStepFacing, 1.25f);
}

// ---- timers ---------------------------------------------------------------------------------

class TroopAiTimersTest : public TroopThinkTest {
 protected:
  // Nodes 1-3 in use, node n's cells (2n, 10) and (2n + 1, 10), centre at the first.
  void SetUp() override {
    TroopThinkTest::SetUp();
    for (uint32_t n = 0; n < 4; ++n) {
      S_AREA_NODE& node = m_pState->m_AreaNode[n];
      // Status 0 counts as in use here, against kStatusUnused.
      node.m_nStatus = 0;
      // Cells are 1000 wide and give their centre, so node 1 at cell (2, 10) lies at (2500,
      // 10500).
      AreaCellToPosition(2 * n, 10, node.m_vPos);
      for (uint32_t x = 2 * n; x < 2 * n + 2; ++x) {
        // The grid is stored by x first: cell (2, 10) is at 2 * kAreaGridSize + 10.
        S_AREA_CELL& cell = m_pState->m_AreaCell[x * kAreaGridSize + 10];
        cell.m_byDefaultNode = static_cast<uint8_t>(n);
        cell.m_bySplit = 0;
      }
    }
  }
  // The record itself starts at the origin in node 0 and the real place is given to leader unit 20
  // alone, so values found on the record later were copied by the timers.
  S_TROOP_AI& LeaderAt(float fX, float fZ, uint32_t dwNode) {
    S_TROOP_AI& record = Troop(4, 0, 0, 0.0f, 0.0f, 20);
    S_UNIT& leader = m_pState->m_Unit[20];
    leader.m_vPos[0] = fX;
    leader.m_vPos[2] = fZ;
    leader.m_dwAreaNode = dwNode;
    // The timers carry this value over to the record as m_fFacing.
    leader.m_fValue6 = 0.75f;
    return record;
  }
};

// A leader's node 0 counts as no node. The search goes from the cells around it to the nearest
// node centre and, failing both, leaves the leader's own place.
TEST_F(TroopAiTimersTest, ALeaderInNodeZeroMovesTheRecordToTheNearestUsablePlace) {
  // At cell (0, 10) of node 0: the ring finds node 1's cell (2, 10).
  S_TROOP_AI& record = LeaderAt(500.0f, 10500.0f, 0);
  UpdateTroopAiTimers(&record, 1);
  EXPECT_EQ(record.m_byNode, 1);
  EXPECT_EQ(record.m_vPos[0], 2500.0f);
  EXPECT_EQ(record.m_vPos[2], 10500.0f);
  EXPECT_EQ(record.m_fFacing, 0.75f);

  // Far from every cell: the centre of the nearest node in use (node 3).
  LeaderAt(30500.0f, 10500.0f, 0);
  // Column 30 is far beyond the last node cell, column 7. Of the centres at 2500, 4500 and 6500
  // the last is nearest.
  UpdateTroopAiTimers(&record, 1);
  EXPECT_EQ(record.m_byNode, 3);
  EXPECT_EQ(record.m_vPos[0], 6500.0f);

  // No node in use: the leader's place and node 0 stay.
  for (uint32_t n = 1; n < 4; ++n) m_pState->m_AreaNode[n].m_nStatus = S_AREA_NODE::kStatusUnused;
  // Node 0 still has status 0 with its centre at x 500, yet it is not chosen as a way out.
  UpdateTroopAiTimers(&record, 1);
  EXPECT_EQ(record.m_byNode, 0);
  EXPECT_EQ(record.m_vPos[0], 30500.0f);

  // A leader in a node keeps it.
  LeaderAt(4500.0f, 10500.0f, 2);
  // Nodes 1 to 3 are still marked unused at this point, so a leader's own node other than 0 is
  // taken over without regard to its status.
  UpdateTroopAiTimers(&record, 1);
  EXPECT_EQ(record.m_byNode, 2);
  EXPECT_EQ(record.m_vPos[0], 4500.0f);
}

TEST_F(TroopAiTimersTest, TheLeaderIsTheFirstMemberWhenItsSlotIsPastTheCount) {
  S_TROOP_AI& record = LeaderAt(4500.0f, 10500.0f, 2);
  PlaceUnit(21, 4, 3, 6500.0f, 10500.0f);
  m_pState->m_Unit[21].m_dwAreaNode = 3;
  // Position 1 is the second member, unit 21 in node 3.
  m_pState->m_Troop[4].m_dwLeaderPosition = 1;
  UpdateTroopAiTimers(&record, 1);
  EXPECT_EQ(record.m_byNode, 3);
  // The troop has two members, so position 9 is past the count and falls back to unit 20 in node
  // 2.
  m_pState->m_Troop[4].m_dwLeaderPosition = 9;
  UpdateTroopAiTimers(&record, 1);
  EXPECT_EQ(record.m_byNode, 2);

  // A troop without members has no leader: its record keeps its place.
  m_pState->m_Troop[4].m_Members.m_dwCount = 0;
  // No leader here is in node 5, so a copy from some unit would show.
  record.m_byNode = 5;
  UpdateTroopAiTimers(&record, 1);
  EXPECT_EQ(record.m_byNode, 5);
  EXPECT_NE(record.m_dwFlags & kTroopAiActive, 0u);

  // Out of play: the active bit goes, nothing else changes.
  m_pState->m_Troop[4].m_wFlags = 1u << 2;
  record.m_dwFlags |= kTroopAiSentToPlayer;
  // 72 is a frame on which the sent bit would be cleared. That it survives shows the update ends
  // once the troop is found out of play.
  UpdateTroopAiTimers(&record, 72);
  EXPECT_EQ(record.m_dwFlags, kTroopAiSentToPlayer);
}

TEST_F(TroopAiTimersTest, SentToPlayerClearsOnMultiplesOf72AndEngagedSecondsCountDown) {
  S_TROOP_AI& record = LeaderAt(4500.0f, 10500.0f, 2);
  record.m_dwFlags |= kTroopAiSentToPlayer;
  UpdateTroopAiTimers(&record, 71);
  EXPECT_NE(record.m_dwFlags & kTroopAiSentToPlayer, 0u);
  UpdateTroopAiTimers(&record, 72);
  EXPECT_EQ(record.m_dwFlags & kTroopAiSentToPlayer, 0u);

  record.m_byEngagedSeconds = 60;
  // Frames 1 to 3599 hold 59 multiples of 60, so 60 seconds go down to 1, and frame 3600 takes the
  // last.
  for (uint32_t f = 1; f < 3600; ++f) UpdateTroopAiTimers(&record, f);
  EXPECT_EQ(record.m_byEngagedSeconds, 1);
  UpdateTroopAiTimers(&record, 3600);
  EXPECT_EQ(record.m_byEngagedSeconds, 0);
  // One more full second at 0: the byte has to stay there and not wrap to 255.
  UpdateTroopAiTimers(&record, 3660);
  EXPECT_EQ(record.m_byEngagedSeconds, 0);
}

// ---- refresh steps ---------------------------------------------------------------------------

TEST_F(TroopThinkLoopTest, RefreshSetsLayersAgainWhoseNodeWentNone) {
  S_TROOP_AI& record = Troop(6, 1, 1, 1000.0f, 1000.0f, 10);
  S_TROOP_AI& other = Troop(7, 0, 4, 9000.0f, 1000.0f, 11);
  record.m_dwTacticalOrder = 3;
  // The target troop is still known, so the refresh can find the lost node again through troop 7.
  record.m_dwTacticalTroop = 7;
  record.m_byTacticalNode = kAiNoNode;
  record.m_dwMoveState = 5;
  record.m_byMoveNode = kAiNoNode;
  // With neither spot nor troop to go by, the movement layer falls back to the troop's own node
  // and place.
  record.m_byMoveSpot = kAiNoSpot;
  record.m_dwMoveTroop = kAiNoTroop;
  record.m_dwCampaignOrder = 2;
  RefreshTroopTargets(&record);
  EXPECT_EQ(record.m_dwTacticalOrder, 3u);
  EXPECT_EQ(record.m_byTacticalNode, other.m_byNode);
  EXPECT_EQ(record.m_vTacticalPoint[0], 9000.0f);
  EXPECT_EQ(record.m_dwMoveState, 5u);
  EXPECT_EQ(record.m_byMoveNode, 1);
  EXPECT_EQ(record.m_vMovePoint[0], 1000.0f);
  EXPECT_EQ(record.m_dwCampaignOrder, 2u) << "only a player's troop loses its campaign kind";

  // Kind 0 keeps its none node.
  record.m_dwTacticalOrder = 0;
  // Kind 0 has no target, so a none node is its normal value and not one to repair.
  record.m_byTacticalNode = kAiNoNode;
  RefreshTroopTargets(&record);
  EXPECT_EQ(record.m_byTacticalNode, kAiNoNode);
}

TEST_F(TroopThinkLoopTest, AnEndedSideEventEndsTheTroopsRoleAndWithdrawsTheEventTroop) {
  S_TROOP_AI& record = Troop(40, 1, 1, 1000.0f, 1000.0f, 10);
  // Names troop 40 as side 1's event troop, which is why the end of the event also sets its
  // withdrawn bit.
  m_pState->m_Side[1].m_dwWord18 = 40;
  record.m_dwFlags |= kTroopAiInSideEvent;
  record.m_dwTacticalOrder = 6;
  record.m_dwMoveState = 5;
  World().m_SideEvent[1].m_byKind = 2;
  EndTroopSideEventRole(&record, World().m_SideEvent);
  EXPECT_NE(record.m_dwFlags & kTroopAiInSideEvent, 0u) << "the event still runs";

  // The none kind is the sign that the event is over. Until then the role, the order and the
  // movement state are left alone.
  World().m_SideEvent[1].m_byKind = kAiNoSideEvent;
  EndTroopSideEventRole(&record, World().m_SideEvent);
  EXPECT_EQ(record.m_dwFlags & kTroopAiInSideEvent, 0u);
  EXPECT_EQ(record.m_dwTacticalOrder, 0u);
  EXPECT_EQ(record.m_dwMoveState, 0u);
  EXPECT_NE(m_pState->m_Troop[40].m_wFlags & (1u << 3), 0u);
}

TEST_F(TroopThinkLoopTest, GradeBitByTroopClassLevelAndSideGrade) {
  struct S_CASE {
    uint32_t m_dwTroop;
    uint32_t m_dwLevel;
    uint32_t m_dwGrade;
    bool m_bRaised;
  };
  // For troop 5 both conditions count: level 1 or grade 3 is too low by one. Troop 40 is not
  // raised with the very values that raise troop 5, so the troop's index class matters as well.
  const S_CASE cases[] = {
      {5, 2, 4, true}, {5, 1, 4, false}, {5, 2, 3, false}, {62, 3, 4, true}, {40, 2, 4, false},
  };
  for (const S_CASE& c : cases) {
    S_TROOP_AI& record = Troop(c.m_dwTroop, 1, 1, 0.0f, 0.0f, 10);
    // The grade bit starts as the opposite of the expected result, so both setting and clearing it
    // are tested.
    record.m_dwFlags |= kTroopAiPlayerEngaged | (c.m_bRaised ? 0u : uint32_t{kTroopAiGradeRaised});
    // With no engaged seconds left, the refresh has to take the engaged bit away.
    record.m_byEngagedSeconds = 0;
    m_pState->m_Troop[c.m_dwTroop].m_dwLevelCopy = c.m_dwLevel;
    m_pState->m_Side[1].m_dwAlertStep = c.m_dwGrade;
    RefreshTroopFlags(&record);
    EXPECT_EQ((record.m_dwFlags & kTroopAiGradeRaised) != 0, c.m_bRaised) << c.m_dwTroop << " " << c.m_dwLevel;
    EXPECT_EQ(record.m_dwFlags & kTroopAiPlayerEngaged, 0u);
  }
}

TEST_F(TroopThinkLoopTest, WithdrawnTroopsAndGarrisonsHoldNoSidePlan) {
  const S_TROOP_THINK_WORLD world = ThinkWorld();
  S_TROOP_AI& garrison = Troop(61, 1, 1, 0.0f, 0.0f, 10);
  // Filled in beforehand so that the refresh has a plan to remove.
  garrison.m_bySidePlan = 1;
  RefreshTroopSidePlan(world, &garrison);
  EXPECT_EQ(garrison.m_bySidePlan, kAiNoSide);
  // An inactive side AI holds no troop in its plan.
  S_TROOP_AI& field = Troop(8, 1, 1, 0.0f, 0.0f, 11);
  field.m_bySidePlan = 2;
  RefreshTroopSidePlan(world, &field);
  EXPECT_EQ(field.m_bySidePlan, kAiNoSide);
}

// ---- contact -------------------------------------------------------------------------------

class TroopContactTest : public TroopThinkLoopTest {
 protected:
  // Troop 2 (side 0, leader 10, member 11) against troop 3 (side 1, unit 20) and troop
  // 4 (side 0, unit 30); side 0 fights side 1.
  void SetUp() override {
    TroopThinkLoopTest::SetUp();
    // Hostility is entered for side 0 toward side 1 only. The queries below rely on the other
    // direction being unset.
    SetHostile(0, 1);
    Troop(2, 0, 1, 1000.0f, 1000.0f, 10);
    // The second member lets the tests tell a contact found through the leader from one found
    // through the members.
    PlaceUnit(11, 2, 1, 1200.0f, 1000.0f);
    Troop(3, 1, 1, 1500.0f, 1000.0f, 20);
    Troop(4, 0, 1, 1500.0f, 1000.0f, 30);
  }
  S_TROOP_AI& Record(uint32_t t) { return World().m_TroopAi[t]; }
};

// The leader's target is asked first and the fighting members after it. Every refusal is undone
// before the next one is set up, so a single cause is at work at a time.
TEST_F(TroopContactTest, ContactIsTheLeadersHostileTargetElseAFightingMembers) {
  EXPECT_EQ(FindContactTroop(Record(2)), nullptr);
  Fight(10, 20);
  EXPECT_EQ(FindContactTroop(Record(2)), &Record(3));

  // A friendly target of the leader: the members answer.
  Fight(10, 30);
  EXPECT_EQ(FindContactTroop(Record(2)), nullptr);
  // The leader keeps its friendly target, unit 30, so the answer can only come from member 11.
  Fight(11, 20);
  EXPECT_EQ(FindContactTroop(Record(2)), &Record(3));
  World().m_UnitAi[11].m_dwFlags |= kUnitAiFarFromTroop;
  EXPECT_EQ(FindContactTroop(Record(2)), nullptr) << "a member far from its troop does not count";
  World().m_UnitAi[11].m_dwFlags &= ~kUnitAiFarFromTroop;

  // Targets that are no contact.
  Record(3).m_dwFlags |= kTroopAiNoTarget;
  EXPECT_EQ(FindContactTroop(Record(2)), nullptr);
  Record(3).m_dwFlags &= ~kTroopAiNoTarget;
  World().m_UnitAi[20].m_dwFlags &= ~kUnitAiActive;
  EXPECT_EQ(FindContactTroop(Record(2)), nullptr) << "an inactive target record";
  World().m_UnitAi[20].m_dwFlags |= kUnitAiActive;
  S_TROOP_AI stray;
  stray.m_dwTroop = 80;
  // Active, so that the troop number 80, one past the last troop, is the only reason to refuse it.
  stray.m_dwFlags = kTroopAiActive;
  World().m_UnitAi[20].m_pTroopAi = &stray;
  EXPECT_EQ(FindContactTroop(Record(2)), nullptr) << "a target's troop of 80";
  // The stray record is a local variable, so the unit must not keep pointing to it after the test.
  World().m_UnitAi[20].m_pTroopAi = &Record(3);
  m_pState->m_Troop[3].m_wFlags |= 1u << 3;
  EXPECT_EQ(FindContactTroop(Record(2)), nullptr) << "a withdrawn target troop";
  m_pState->m_Troop[3].m_wFlags = 0;
  // This one is about the asking troop, not the target: bit 2 on troop 2 itself ends the search.
  m_pState->m_Troop[2].m_wFlags |= 1u << 2;
  EXPECT_EQ(FindContactTroop(Record(2)), nullptr) << "a finished troop";
}

// The duel bit needs two things at once: tactical kind 3 and a pursued troop that belongs to a
// player. The step also uses up its own request flag and keeps the count of calm thinks.
TEST_F(TroopContactTest, ContactStepKeepsTheDuelOnlyWhilePursuingAPlayer) {
  S_TROOP_AI& record = Record(2);
  SetUpPlayer(0, 1, 9, 20).m_nTroop = 3;
  record.m_dwFlags |= kTroopAiPlayerDuel | kTroopAiContactStep;
  record.m_dwTacticalOrder = 3;
  record.m_dwTacticalTroop = 3;
  // A count other than 0, so that the reset by a contact can be seen.
  record.m_byCalmThinks = 7;
  Fight(10, 20);
  UpdateTroopContact(&record);
  EXPECT_EQ(record.m_pContact, &Record(3));
  EXPECT_NE(record.m_dwFlags & kTroopAiInContact, 0u);
  EXPECT_NE(record.m_dwFlags & kTroopAiPlayerDuel, 0u);
  EXPECT_EQ(record.m_dwFlags & kTroopAiContactStep, 0u);
  EXPECT_EQ(record.m_byCalmThinks, 0);

  // The leader calm, the pursuit dropped: no contact, no duel, one calm think more.
  World().m_UnitAi[10].m_dwFlags &= ~kUnitAiHasTarget;
  World().m_UnitAi[10].m_pTarget = nullptr;
  record.m_dwTacticalOrder = 5;
  UpdateTroopContact(&record);
  EXPECT_EQ(record.m_pContact, nullptr);
  EXPECT_EQ(record.m_dwFlags & (kTroopAiInContact | kTroopAiPlayerDuel), 0u);
  EXPECT_EQ(record.m_byCalmThinks, 1);
  // The count stops at the top of its byte. Wrapping to 0 would make a long calm look like a fresh
  // contact.
  record.m_byCalmThinks = 255;
  UpdateTroopContact(&record);
  EXPECT_EQ(record.m_byCalmThinks, 255);
}

TEST_F(TroopContactTest, APlayersTroopTakesContactFromThePlayersUnit) {
  SetUpPlayer(0, 1, 9, 20).m_nTroop = 3;
  S_TROOP_AI& record = Record(3);
  // A contact bit from before must go when the player's unit has no target.
  record.m_dwFlags |= kTroopAiInContact;
  UpdatePlayerTroopContact(&record);
  EXPECT_EQ(record.m_dwFlags & kTroopAiInContact, 0u);
  // Here side 1 strikes side 0, while SetUp entered hostility from side 0 only. The contact is
  // still taken from the unit's target.
  Fight(20, 10);
  UpdatePlayerTroopContact(&record);
  EXPECT_EQ(record.m_pContact, &Record(2));
  EXPECT_NE(record.m_dwFlags & kTroopAiInContact, 0u);
}

// ---- queries ----------------------------------------------------------------------------------

TEST_F(TroopContactTest, RecordQueries) {
  // The life ratio of a leader without an actor on the field is its value.
  m_pState->m_Unit[10].m_dwFirstMask = 0;
  // The value counts in thousandths, so 350 gives 0.35.
  m_pState->m_Unit[10].m_dwStrength = 350;
  EXPECT_FLOAT_EQ(GetTroopLeaderLifeRatio(Record(2)), 0.35f);
  m_pState->m_Unit[10].m_dwStrength = 1000;
  EXPECT_FLOAT_EQ(GetTroopLeaderLifeRatio(Record(2)), 1.0f);
  // Without members there is no leader, and the ratio is 0 rather than a read of a missing unit.
  m_pState->m_Troop[2].m_Members.m_dwCount = 0;
  EXPECT_EQ(GetTroopLeaderLifeRatio(Record(2)), 0.0f) << "no leader";

  EXPECT_TRUE(IsActiveHostileTroop(&Record(3), Record(2)));
  EXPECT_FALSE(IsActiveHostileTroop(&Record(4), Record(2)));
  EXPECT_FALSE(IsActiveHostileTroop(&Record(2), Record(3))) << "side 1's word has no side 0";
  EXPECT_FALSE(IsActiveHostileTroop(nullptr, Record(2)));

  // Reaching the campaign point: the node and 500 on the ground.
  S_TROOP_AI& record = Record(2);
  record.m_byCampaignNode = 1;
  // From (1000, 1000) this is 300 and 400 away, exactly 500 in a straight line, and still counts
  // as reached. One more on z is too far.
  record.m_vCampaignPoint[0] = 1300.0f;
  record.m_vCampaignPoint[2] = 1400.0f;
  EXPECT_TRUE(HasReachedCampaignTarget(record));
  record.m_vCampaignPoint[2] = 1401.0f;
  EXPECT_FALSE(HasReachedCampaignTarget(record));
  record.m_vCampaignPoint[2] = 1000.0f;
  // Only 300 away now, but in another node, so the distance alone does not count as arrival.
  record.m_byCampaignNode = 2;
  EXPECT_FALSE(HasReachedCampaignTarget(record));
}

TEST_F(TroopContactTest, ALeaderOnTheFieldGivesItsActorsWholeLifeRatio) {
  auto pActors = std::make_unique<CActWorld>();
  pActors->ResetAll();
  CActionMgr mgr;
  mgr.m_pActWorld = pActors.get();
  // Registers a local manager for the whole battle code, so it has to be taken out again before
  // the test ends.
  SetBattleActionMgr(&mgr);
  S_UNIT& leader = m_pState->m_Unit[10];
  leader.m_dwOfficerEntry = 5;
  // Gives 0.9 as the fallback, well apart from the actor's 0.25, so the result shows which source
  // was used.
  leader.m_dwStrength = 900;
  pActors->m_aOfficer[5].m_Life.m_fLifeMax = 200.7f;
  // 50.9 and 200.7 are cut to 50 and 200, which gives 0.25; unrounded it would be about 0.254.
  pActors->m_aOfficer[5].m_Life.m_fLife = 50.9f;
  EXPECT_FLOAT_EQ(GetTroopLeaderLifeRatio(Record(2)), 0.25f) << "each rounded down first";
  leader.m_dwSecondMask = 0;
  EXPECT_FLOAT_EQ(GetTroopLeaderLifeRatio(Record(2)), 0.9f) << "not materialised";
  // Set again, so that the maximum is the only thing wrong in the last case.
  leader.m_dwSecondMask = 1;
  // Rounds down to 0 and cannot be divided by, so the unit's own value is used.
  pActors->m_aOfficer[5].m_Life.m_fLifeMax = 0.5f;
  EXPECT_FLOAT_EQ(GetTroopLeaderLifeRatio(Record(2)), 0.9f) << "no whole maximum";
  SetBattleActionMgr(nullptr);
}

}  // namespace
}  // namespace ai_test

// The officer action driver on the action fixture's records: the think schedule and the
// between-think decay of the commands, the change of action, the think timer's rules,
// the hand-over to the actor with its spot placement, the record's start, stop and
// refreshes, and the no-operation and settle actions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "actor/core/act_ai_block.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_ai_driver.h"
#include "ai/side/side_ai.h"
#include "ai/side/side_plan_points.h"
#include "ai/troop/base_ai_gates.h"
#include "battle/troops/player_info.h"
#include "tests/ai/driver/officer_action_fixture.h"
#include "tests/support/doubles/battle_actor_services_double.h"

namespace {

using officer_action_test::Bit;

// The action the probe handlers stand in for; its own handlers are put back after.
constexpr int32_t kProbeAction = ACT_NOP;

constexpr uint8_t kProbeArea = 1;

// The handlers are plain function pointers without a context argument, so the probe counts its
// calls and takes its orders through these globals. SetUp resets them, or one test's counts would
// leak into the next.
uint32_t g_dwProbeDecisions = 0;
uint32_t g_dwProbeExecutions = 0;
int32_t g_nProbeNext = kProbeAction;
uint32_t g_adwProbePress[2] = {0, 0};

int32_t DecideProbe(S_OFFICER_AI& /*officer*/) {
  ++g_dwProbeDecisions;
  return g_nProbeNext;
}
// Both words are assigned whole, so a think replaces whatever presses the record still held, and
// with the default of zero it clears them. The facing wish is left alone, which lets tests see
// what the decay does to it.
void ExecuteProbe(S_OFFICER_AI& officer) {
  ++g_dwProbeExecutions;
  officer.m_dwButtons[0] = g_adwProbePress[0];
  officer.m_dwButtons[1] = g_adwProbePress[1];
}

// Players' actors stand where the test puts them.
class DriverPlayerActors : public CBattleActorServicesDouble {
 public:
  // Answers for one actor id. For another id it returns false and leaves the caller's vector
  // untouched.
  bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) override {
    if (dwActor != m_dwActor) return false;
    for (uint32_t k = 0; k < 4; ++k) vPosition[k] = m_vPos[k];
    return true;
  }
  uint32_t m_dwActor = 150;
  float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

class OfficerAiDriverTest : public officer_action_test::OfficerActionTest {
 protected:
  void SetUp() override {
    OfficerActionTest::SetUp();
    if (HasFatalFailure()) return;
    // Copied before the probe is registered, since the registration overwrites this row of the
    // global table.
    m_Saved = GetOfficerActionHandlers(kProbeAction);
    SetOfficerActionHandlers(kProbeAction, &DecideProbe, &ExecuteProbe);
    g_dwProbeDecisions = 0;
    g_dwProbeExecutions = 0;
    g_nProbeNext = kProbeAction;
    g_adwProbePress[0] = 0;
    g_adwProbePress[1] = 0;
    m_SavedPlayers = GetPlayerInfo().m_dwPlayerCount;
    // With no players the distance to a player cannot shorten a think timer, so the waits are
    // predictable until a test calls PlacePlayer.
    GetPlayerInfo().m_dwPlayerCount = 0;
    RegisterBattleActorServices(&m_Players);
  }
  void TearDown() override {
    // The registered double is a member of this fixture, so it has to be unregistered before the
    // fixture object goes away. The base TearDown comes last because it takes down the battle the
    // other steps were set up on.
    RegisterBattleActorServices(nullptr);
    GetPlayerInfo().m_dwPlayerCount = m_SavedPlayers;
    SetOfficerActionHandlers(kProbeAction, m_Saved.m_pfnDecide, m_Saved.m_pfnExecute);
    OfficerActionTest::TearDown();
  }

  // Officer id in the probe action, waiting dwTimer frames to think. It stands in area 1
  // with its unit, so no override (area 0 veers, cut off from the unit returns) takes
  // the think away from the probe.
  S_OFFICER_AI& Probe(uint32_t dwId, uint32_t dwTimer) {
    Activate(dwId, 0, 10, 5000.0f, 0.0f, 5000.0f);
    S_OFFICER_AI& record = Record(dwId);
    record.m_nAction = kProbeAction;
    record.m_dwThinkTimer = dwTimer;
    // In its unit's own area, so no override calls it back to the unit.
    record.m_nAreaId = kProbeArea;
    UnitAi(dwId).m_byNode = kProbeArea;
    return record;
  }
  // One battle frame of the driver, then the world's counter moves on.
  void RunFrame() {
    // The driver sees the counter's value from before the increment, so the first frame of a test
    // runs as frame 0.
    Parties().UpdateOfficerAi();
    ++m_dwFrame;
  }
  // A player actor at x, z (officer 140 stands for it).
  void PlacePlayer(float x, float z) {
    GetPlayerInfo().m_dwPlayerCount = 1;
    GetPlayerInfo().m_Player[0].m_nOfficer = 140;
    m_Players.m_dwActor = 140;
    m_Players.m_vPos[0] = x;
    m_Players.m_vPos[2] = z;
  }

  S_OFFICER_ACTION_HANDLERS m_Saved;
  DriverPlayerActors m_Players;
  uint32_t m_SavedPlayers = 0;
};

// An inactive record stays exactly as init left it, and its actor gets nothing.
TEST_F(OfficerAiDriverTest, InactiveRecordIsNeverStepped) {
  S_OFFICER_AI& record = Record(9);
  S_OFFICER_AI fresh{};
  InitOfficerAiRecord(&fresh, 9);
  // Taken before any frame runs, so the byte comparison below still catches an area written later
  // by the driver.
  fresh.m_nAreaId = record.m_nAreaId;
  Actor(9).m_adwStateFlags[0] = 0x1234u;
  // 130 frames cover more than two of the 60-frame rounds and one full 120-frame round, so work
  // done on a slower schedule than every frame would show too.
  for (int i = 0; i < 130; ++i) RunFrame();
  EXPECT_EQ(std::memcmp(&record, &fresh, sizeof(fresh)), 0);
  EXPECT_EQ(Actor(9).m_adwStateFlags[0], 0x1234u);
}

// A think timer of 5: four frames only decay the commands, the fifth decays and thinks.
TEST_F(OfficerAiDriverTest, TimerOfFiveDecaysFiveFramesAndThinksOnTheFifth) {
  S_OFFICER_AI& record = Probe(3, 5);
  for (uint32_t dwFrame = 1; dwFrame <= 5; ++dwFrame) {
    SCOPED_TRACE(dwFrame);
    record.m_dwButtons[0] = Bit(0);  // a press left from before: gone after every frame
    record.m_fWantFacing = 1.0f;
    RunFrame();
    EXPECT_EQ(record.m_dwButtons[0], 0u);
    EXPECT_EQ(record.m_fWantFacing, zeb2::kTwoPi);
    // The timer counts down once a frame, 5 to 0, and the think falls in the frame that reaches 0.
    // The decay runs in that frame as well, which is why the wish is gone there although the probe
    // never touches it.
    EXPECT_EQ(g_dwProbeDecisions, dwFrame == 5 ? 1u : 0u);
  }
  EXPECT_EQ(g_dwProbeExecutions, 1u);
  EXPECT_EQ(record.m_dwThinkTimer, 24u) << "a leader with no player near waits 24 frames";
}

TEST_F(OfficerAiDriverTest, ReleaseHoldsKeepsOnlyHeldBitsUnderBit10) {
  S_OFFICER_AI record{};
  InitOfficerAiRecord(&record, 1);
  // All 64 bits start set, so each bit found clear afterwards was cleared by the call. Held button
  // n sits at bit 19 + n: button 1 is bit 20, and button 14 is bit 33, which lies in the second
  // word as its bit 1.
  record.m_dwButtons[0] = ~0u;
  record.m_dwButtons[1] = ~0u;
  record.m_fWantFacing = 1.5f;
  record.m_dwFlags = kOfficerAiKeepMovement | kOfficerAiKeepFacing;
  ReleaseHolds(&record);
  const uint64_t qwSet = uint64_t{record.m_dwButtons[0]} | uint64_t{record.m_dwButtons[1]} << 32;
  EXPECT_NE(qwSet & (uint64_t{1} << 20), 0u) << "held button 1";
  EXPECT_NE(qwSet & (uint64_t{1} << 33), 0u) << "held button 14";
  EXPECT_EQ(qwSet & ((uint64_t{1} << 19) - 1), 0u) << "presses 0-18";
  EXPECT_EQ(qwSet >> 38, 0u) << "bits 38-63";
  EXPECT_EQ(record.m_fWantFacing, 1.5f) << "bit 9 keeps the wish";

  // With neither keep flag the held buttons go too, and the wish falls back to two pi, the value
  // that stands for no wish.
  record.m_dwFlags = 0;
  ReleaseHolds(&record);
  EXPECT_EQ(record.m_dwButtons[0], 0u);
  EXPECT_EQ(record.m_dwButtons[1], 0u);
  EXPECT_EQ(record.m_fWantFacing, zeb2::kTwoPi);
}

// A player drives its own unit's officer: no think, no commands to its actor; in the
// attract-mode battle the same record runs like any other.
TEST_F(OfficerAiDriverTest, PlayerUnitOutsideDemoNeverThinksNorCommands) {
  S_OFFICER_AI& record = Probe(4, 1);
  record.m_dwFlags |= kOfficerAiPlayerUnit;
  // A held button that is also flagged to be kept would survive the decay, so it would turn up in
  // the actor's mask if the record were handed over at all.
  record.m_dwButtons[0] = Bit(19);
  record.m_dwFlags |= kOfficerAiKeepMovement;
  for (int i = 0; i < 90; ++i) RunFrame();
  EXPECT_EQ(g_dwProbeDecisions, 0u);
  EXPECT_EQ(Actor(4).m_adwStateFlags[0], 0u);
  // The timer is not even counted down for a player's unit. It still stands at 1, so the first
  // frame after the demo flag is set thinks at once.
  EXPECT_EQ(record.m_dwThinkTimer, 1u);

  GetGameModeState().SetFlagBits(kGameModeFlagDemo);
  g_adwProbePress[0] = Bit(5) | Bit(24);
  // The probe's press replaces the old held bit 19, so the actor must receive exactly bits 5 and
  // 24. The record still carries the player unit flag; the demo flag alone lets it run.
  RunFrame();
  EXPECT_EQ(g_dwProbeDecisions, 1u);
  EXPECT_EQ(Actor(4).m_adwStateFlags[0], Bit(5) | Bit(24));
}

// Returning the current id keeps the action; the same id once done enters it afresh.
TEST_F(OfficerAiDriverTest, SetActionKeepsARunningActionAndReentersADoneOne) {
  S_OFFICER_AI& record = Probe(6, 5);
  record.m_dwActionFrame = 40;
  record.m_dwActionTimer = 17;
  record.m_nNextAction = 8;
  record.m_dwFlags |= Bit(3) | Bit(12);
  m_dwFrame = 100;
  // SetAction takes no record: it works on the table's current one, so this has to be set before
  // the call.
  Parties().m_pCurrent = &record;
  SetAction(Parties(), kProbeAction);
  EXPECT_EQ(record.m_dwActionFrame, 40u);
  EXPECT_EQ(record.m_dwActionTimer, 17u);
  EXPECT_EQ(record.m_nNextAction, 8);
  EXPECT_NE(record.m_dwFlags & Bit(12), 0u);

  // The done flag is what turns the same id into a fresh start. Entering stamps the action with
  // the frame counter, here 100, zeroes its timer, drops the queued next action and clears the
  // per-action flags, while the active flag stays.
  record.m_dwFlags |= kOfficerAiDone | Bit(4) | Bit(13);
  SetAction(Parties(), kProbeAction);
  EXPECT_EQ(record.m_dwActionFrame, 100u);
  EXPECT_EQ(GetActionAge(record), 0u);
  EXPECT_EQ(record.m_dwActionTimer, 0u);
  EXPECT_EQ(record.m_nNextAction, ACT_KEEP);
  EXPECT_EQ(record.m_dwFlags & (Bit(3) | Bit(4) | Bit(11) | Bit(12) | Bit(13)), 0u);
  EXPECT_NE(record.m_dwFlags & kOfficerAiActive, 0u);
}

// Every id of the table has both handlers; an id past 144 is kept and runs nothing,
// and a decision naming an id outside the table keeps the current one.
TEST_F(OfficerAiDriverTest, DecisionOutsideTheTableKeepsTheAction) {
  S_OFFICER_AI& record = Probe(7, 5);
  Parties().m_pCurrent = &record;
  EXPECT_EQ(CountMissingOfficerActions(), 0u);
  // The ids run from 0 to 144, so 145 and -1 are the nearest values outside on either side.
  g_nProbeNext = 145;
  record.m_nAction = kProbeAction;
  EXPECT_EQ(DecideAction(Parties()), kProbeAction);
  g_nProbeNext = -1;
  EXPECT_EQ(DecideAction(Parties()), kProbeAction);
  // Here the record's own id is the one outside the table. There is no decision handler to ask, so
  // the id comes back unchanged, and executing it calls nothing.
  record.m_nAction = 145;
  EXPECT_EQ(DecideAction(Parties()), 145);
  ExecuteAction(Parties(), 145);
  EXPECT_EQ(g_dwProbeExecutions, 0u);
  record.m_nAction = kProbeAction;
  g_nProbeNext = kProbeAction;
  EXPECT_EQ(DecideAction(Parties()), kProbeAction);
  EXPECT_EQ(Parties().m_ActionsA.m_pCurrent, &record) << "the group object points at the record";
}

TEST_F(OfficerAiDriverTest, ThinkTimerRules) {
  struct S_CASE {
    const char* m_pName;
    int32_t m_nAction;
    bool m_bDone;
    bool m_bChallenge;
    bool m_bLeader;
    // A value of 3 means no plan side. A member with plan side 1 waits 36 frames even with an
    // active link, where the same member without a plan waits 24.
    uint8_t m_byPlanSide;
    int m_nLink;  // 0 none, 1 inactive, 2 active computer, 3 active player unit
    float m_fPlayerAt;  // x of a player at z 5000; 0 none
    uint32_t m_dwTimer;
  };
  // The action can settle the wait by itself: 35 in the challenge gives 6, 4 gives 12 and a
  // finished 42 gives 2. Otherwise a leader waits 24 frames, or 12 with a player near, whatever
  // its plan or link. A member without an active link waits 36 and a linked one 24; a near player
  // shortens that to 12 only if the link is a player's unit.
  const S_CASE aCases[] = {
      {"wander in the challenge", 35, false, true, false, 3, 0, 0.0f, 6},
      {"wander outside it", 35, false, false, true, 3, 0, 0.0f, 24},
      {"motion press", 4, false, false, false, 3, 0, 0.0f, 12},
      {"settled", 42, true, false, false, 3, 0, 0.0f, 2},
      {"settling", 42, false, false, true, 3, 0, 5500.0f, 12},
      {"member with a plan", 27, false, false, false, 1, 2, 0.0f, 36},
      {"member without a link", 27, false, false, false, 3, 0, 0.0f, 36},
      {"member linked to an inactive", 27, false, false, false, 3, 1, 0.0f, 36},
      {"member linked to a computer officer", 27, false, false, false, 3, 2, 5500.0f, 24},
      {"member linked to a player's unit, player near", 27, false, false, false, 3, 3, 7000.0f, 12},
      {"member linked to a player's unit, player far", 27, false, false, false, 3, 3, 7001.0f, 24},
      {"leader, no player", 27, false, false, true, 1, 2, 0.0f, 24},
      {"leader, player at 2000", 27, false, false, true, 3, 0, 7000.0f, 12},
  };
  // Officer 20 is the link target for all cases. It is started once, and its flags are rewritten
  // in each pass to make it inactive, a computer officer or a player's unit.
  Activate(20, 1, 10, 9000.0f, 0.0f, 9000.0f);
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    S_OFFICER_AI& record = Probe(5, 0);
    // Must follow Probe, which has just made the officer member 0, the leader.
    m_pState->m_OfficerEntry[5].m_dwMember = c.m_bLeader ? 0 : 2;
    record.m_nAction = c.m_nAction;
    if (c.m_bDone) record.m_dwFlags |= kOfficerAiDone;
    record.m_nPlanSide = c.m_byPlanSide;
    // The mode flags are global, so the challenge set by one case has to be cleared before the
    // next.
    GetGameModeState().ClearFlagBits(kGameModeFlagChallenge);
    if (c.m_bChallenge) GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
    S_OFFICER_AI& other = Record(20);
    other.m_dwFlags = c.m_nLink == 1 ? 0u : uint32_t{kOfficerAiActive};
    if (c.m_nLink == 3) other.m_dwFlags |= kOfficerAiPlayerUnit;
    record.m_pLinked = c.m_nLink == 0 ? nullptr : &other;
    GetPlayerInfo().m_dwPlayerCount = 0;
    // The player shares the officer's z of 5000, so the distance is the difference in x: 7000
    // gives 2000, which still counts as near, and 7001 gives 2001, which does not.
    if (c.m_fPlayerAt > 0.0f) PlacePlayer(c.m_fPlayerAt, 5000.0f);
    Parties().m_pCurrent = &record;
    SetThinkTimer(Parties());
    EXPECT_EQ(record.m_dwThinkTimer, c.m_dwTimer);
  }
}

// A press without bit 10 reaches the actor on the think frame only; the wish comes
// with its two vectors.
TEST_F(OfficerAiDriverTest, PressReachesTheActorOnOneFrame) {
  S_OFFICER_AI& record = Probe(8, 1);
  g_adwProbePress[0] = Bit(0) | Bit(19);
  // Zero is a real wish, straight along +z, and not the absence of one. Its vector is sin 0 * 127
  // = 0 and cos 0 * 127 = 127. The keep flag is needed because the decay runs before the think and
  // would otherwise reset it to two pi.
  record.m_fWantFacing = 0.0f;
  record.m_dwFlags |= kOfficerAiKeepFacing;
  RunFrame();
  EXPECT_EQ(Actor(8).m_adwStateFlags[0], Bit(0) | Bit(19));
  EXPECT_EQ(Actor(8).m_fPresetYaw, 0.0f);
  EXPECT_EQ(Actor(8).m_anCounter[0], 0);
  EXPECT_EQ(Actor(8).m_anCounter[1], 127);
  EXPECT_EQ(Actor(8).m_anCounter[4], 127);
  // The think has just refilled the timer, so this frame only decays: both bits go, since the
  // record does not keep its movement.
  RunFrame();
  EXPECT_EQ(Actor(8).m_adwStateFlags[0], 0u);
  EXPECT_EQ(Actor(8).m_fPresetYaw, 0.0f) << "bit 9 keeps the wish";

  CActData& actor = Actor(8);
  const uint32_t adwNone[2] = {0, 0};
  // Two pi must be treated as no wish before any sine or cosine is taken; as an angle it would
  // give the vector 0, 127, the same as a wish along +z.
  SetActorAiCommand(actor, adwNone, zeb2::kTwoPi);
  EXPECT_EQ(actor.m_anCounter[0], 0);
  EXPECT_EQ(actor.m_anCounter[1], 0);
  actor.m_anCounter[2] = 5;
  SetActorAiCommand(actor, adwNone, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(actor.m_anCounter[4], 0);
  EXPECT_EQ(actor.m_fPresetYaw, zeb2::kTwoPi) << "a stray wish is handed over as none";
  EXPECT_EQ(actor.m_anCounter[2], 5) << "the struggle count is the actor's own";
  // A quarter turn points along +x, so the x parts become 127 and the z parts 0.
  SetActorAiCommand(actor, adwNone, zeb2::kHalfPi);
  EXPECT_EQ(actor.m_anCounter[3], 127);
  EXPECT_EQ(actor.m_anCounter[4], 0);
}

// The claim of record 100 lapses on its think-now frame, once a second.
TEST_F(OfficerAiDriverTest, ClaimOfRecord100ResetsOnceASecond) {
  S_OFFICER_AI& record = Probe(100, 200);
  uint32_t dwResets = 0;
  for (int i = 0; i < 120; ++i) {
    // Claimed again before every frame, so an unclaimed value afterwards means that this very
    // frame reset it.
    record.m_nClaimTroop = 5;
    const uint32_t dwFrame = m_dwFrame;
    RunFrame();
    if (record.m_nClaimTroop == kOfficerAiUnclaimed) {
      ++dwResets;
      // The record's number sets its frame within the second: 100 % 60 = 40. Frames 0 to 119
      // therefore hold two resets, at 40 and at 100.
      EXPECT_EQ(dwFrame % 60, 40u);
      EXPECT_NE(record.m_dwFlags & kOfficerAiThinkNow, 0u);
    }
  }
  EXPECT_EQ(dwResets, 2u);
}

TEST_F(OfficerAiDriverTest, PositionsStayOnTheFieldWithTheActorOutside) {
  Activate(2, 0, 10, 100.0f, 0.0f, 100.0f, 0.5f);
  S_OFFICER_AI& record = Record(2);
  CActData& actor = Actor(2);
  // The four values try below the range, far above it, not a number, and the first whole number
  // past the top, 95999. A NaN fails both comparisons in the loop, so passing them proves it was
  // replaced by a number on the field.
  actor.m_vPos[0] = -300.0f;
  actor.m_vPos[1] = 150000.0f;
  actor.m_vPos[2] = std::numeric_limits<float>::quiet_NaN();
  actor.m_vPos[3] = 96000.0f;
  RefreshOfficerAiPosition(&record);
  for (float f : record.m_vPos) {
    EXPECT_GE(f, 0.0f);
    EXPECT_LE(f, 95999.0f);
  }
  EXPECT_EQ(record.m_vPos[0], 0.0f);
  EXPECT_EQ(record.m_vPos[1], 95999.0f);
  EXPECT_EQ(record.m_fFacing, 0.5f);
}

// The movement check marks an officer standing while it moved less than its limit.
TEST_F(OfficerAiDriverTest, MovementCheckMarksStandingAndWatchesARecoveryTurn) {
  Activate(2, 0, 10, 1000.0f, 0.0f, 1000.0f);
  S_OFFICER_AI& record = Record(2);
  // The officer stands at x 1000, so this is a move of 39, just under the limit of 40. The check
  // also stores the current position as the previous one, which makes the next call measure from
  // here.
  record.m_vPrevPos[0] = 1039.0f;
  record.m_vPrevPos[2] = 1000.0f;
  record.m_fFacingRef = 0.0f;
  CheckOfficerAiMovement(&record);
  // Standing is marked while a facing is being watched, and the watch then ends: the reference
  // goes back to two pi.
  EXPECT_NE(record.m_dwFlags & kOfficerAiStanding, 0u);
  EXPECT_EQ(record.m_fFacingRef, zeb2::kTwoPi);
  EXPECT_EQ(record.m_vPrevPos[0], 1000.0f);

  record.m_vPrevPos[0] = 1040.0f;
  record.m_fFacingRef = 0.0f;
  CheckOfficerAiMovement(&record);
  EXPECT_EQ(record.m_dwFlags & kOfficerAiStanding, 0u) << "40 is not below the limit";

  record.m_vPrevPos[0] = 1000.0f;
  // With two pi as the reference nothing is watched, so even a move of 0 does not mark the officer
  // as standing.
  record.m_fFacingRef = zeb2::kTwoPi;
  CheckOfficerAiMovement(&record);
  EXPECT_EQ(record.m_dwFlags & kOfficerAiStanding, 0u) << "no facing watched";
}

TEST_F(OfficerAiDriverTest, StartActivatesAndRefusesAUnitPastTheRecords) {
  S_OFFICER_AI& record = Record(12);
  InitOfficerAiRecord(&record, 12);
  Activate(12, 0, 10, 2000.0f, 0.0f, 3000.0f, 1.0f);
  // Activate is used for the actor and the entry; clearing the flags makes the record look
  // stopped, so flags found later come from the start call.
  record.m_dwFlags = 0;
  StartOfficerAi(&record, 300);
  EXPECT_EQ(record.m_dwFlags, 0u);
  EXPECT_EQ(record.m_pUnitAi, &UnitAi(12)) << "left as it was";

  S_UNIT_AI& unit = UnitAi(40);
  unit.m_vPos[0] = 777.0f;
  unit.m_byNode = 9;
  // Leftovers of an earlier use of the unit. Starting must drop all of them, or the unit would go
  // on with an old move; what remains is the request to think now.
  unit.m_dwFlags = kUnitAiMoving | kUnitAiStuck | kUnitAiCachedCell;
  unit.m_nActionSlot[1] = 4;
  // Player 1 owns unit 40, which is what gives the officer the player unit flag. The player count
  // is 0 here, so the comparison does not depend on it.
  GetPlayerInfo().m_Player[1].m_nUnit = 40;
  m_dwFrame = 321;
  StartOfficerAi(&record, 40);
  GetPlayerInfo().m_Player[1].m_nUnit = 300;
  EXPECT_EQ(record.m_dwFlags, kOfficerAiActive | kOfficerAiThinkNow | kOfficerAiPlayerUnit);
  EXPECT_EQ(record.m_pUnitAi, &unit);
  EXPECT_EQ(record.m_dwActionFrame, 321u);
  EXPECT_EQ(record.m_vPos[0], 2000.0f);
  EXPECT_EQ(record.m_fFacing, 1.0f);
  EXPECT_EQ(unit.m_dwFlags, kUnitAiThinkNow);
  // The waypoint begins at the unit's own position and node, so a fresh unit has no distance to
  // cover.
  EXPECT_EQ(unit.m_vWaypoint[0], 777.0f);
  EXPECT_EQ(unit.m_byWaypointNode, 9);
  EXPECT_EQ(unit.m_nActionSlot[1], -1);
}

// The officer's horse is the active horse numbered with the officer's unit type.
TEST_F(OfficerAiDriverTest, StartTakesTheOfficersOwnHorse) {
  Activate(12, 0, 10, 2000.0f, 0.0f, 3000.0f);
  S_OFFICER_AI& record = Record(12);
  record.m_dwFlags = 0;
  // Horse 6 carries number 312, which is 300 + 12, while its index has nothing to do with the
  // officer. The match must therefore come from the number, and it is recorded on both sides: the
  // horse in the officer, the owner in the horse.
  CActHorse& horse = m_pWorld->m_aHorse[6];
  horse.m_bActive = 1;
  horse.m_nHorseNumber = static_cast<int16_t>(officer_action_test::kFirstTypeRow + 12);
  StartOfficerAi(&record, 12);
  EXPECT_EQ(record.m_nHorse, 6);
  EXPECT_EQ(HorseAi(6).m_nOwner, 12u);
}

class OfficerAiSpotTest : public OfficerAiDriverTest {
 protected:
  // Officer 11 of unit 11, member 2, guarding gate 1 of base 4 held by its troop.
  S_OFFICER_AI& GateGuard() {
    Activate(11, 0, 10, 100.0f, 0.0f, 100.0f);
    m_pState->m_OfficerEntry[11].m_dwMember = 2;
    S_OFFICER_AI& record = Record(11);
    record.m_nAction = 16;
    // The gate comes from the officer's target, the base from its troop's tactical spot, so both
    // have to be right for a place to be found.
    record.m_nTarget[1] = 1;
    record.m_dwFlags |= kOfficerAiPlaceOnSpot;
    S_TROOP_AI& troop = *record.m_pUnitAi->m_pTroopAi;
    troop.m_dwTacticalOrder = 10;
    troop.m_byTacticalSpot = 4;
    S_BASE_GATE_AI& gate = m_pRecords->bases[4].m_Gate[1];
    gate.m_byBase = 4;
    gate.m_byGate = 1;
    gate.m_byActive = 1;
    gate.m_Worker[2] = {11, 150, 2};
    return record;
  }
  // ApplyToActor works on the table's current record, so that is set first. Calling it directly
  // keeps the think and the decay out of these tests.
  void Apply(S_OFFICER_AI& record) {
    Parties().m_pCurrent = &record;
    ApplyToActor(Parties());
  }
};

TEST_F(OfficerAiSpotTest, GateGuardIsPutOnItsFlankSpot) {
  S_OFFICER_AI& record = GateGuard();
  float vSpot[4];
  float fFacing = 0.0f;
  GetBaseGateFlankPosition(m_pRecords->bases[4].m_Gate[1], 2, vSpot, &fFacing);
  // Tilted beforehand, so the zero expected below shows that placing the officer also levels it.
  Actor(11).m_fPitch = 0.3f;
  Apply(record);
  EXPECT_EQ(record.m_dwFlags & kOfficerAiPlaceOnSpot, 0u);
  EXPECT_EQ(Actor(11).m_vPos[0], vSpot[0]);
  EXPECT_EQ(Actor(11).m_vPos[2], vSpot[2]);
  EXPECT_EQ(Actor(11).m_fYaw, fFacing);
  EXPECT_EQ(Actor(11).m_fPitch, 0.0f);
  EXPECT_EQ(m_pRecords->bases[4].m_Gate[1].m_Worker[2].m_wOfficer, 11) << "the triple takes the officer";
}

// Keys that name nothing place nothing (and clear the request).
TEST_F(OfficerAiSpotTest, GateKeysThatNameNothingPlaceNothing) {
  struct S_CASE {
    const char* m_pName;
    int32_t m_nKey;
    uint8_t m_byBase;
    uint16_t m_wMember;
  };
  const S_CASE aCases[] = {
      {"gate index 4", 0x0104, 4, 2},
      {"gate index 255", 0xff, 4, 2},
      {"no base", 1, 20, 2},
      {"base past the rows", 1, 200, 2},
      {"no triple of the officer", 1, 4, 3},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    // GateGuard rebuilds the officer, the troop's spot and the gate in each pass, so a case starts
    // from a valid guard at 100, 100 and spoils one thing.
    S_OFFICER_AI& record = GateGuard();
    record.m_nTarget[1] = c.m_nKey;
    record.m_pUnitAi->m_pTroopAi->m_byTacticalSpot = c.m_byBase;
    m_pRecords->bases[4].m_Gate[1].m_Worker[2].m_wMember = c.m_wMember;
    Apply(record);
    EXPECT_EQ(record.m_dwFlags & kOfficerAiPlaceOnSpot, 0u);
    EXPECT_EQ(Actor(11).m_vPos[0], 100.0f);
    EXPECT_EQ(Actor(11).m_vPos[2], 100.0f);
  }
}

TEST_F(OfficerAiSpotTest, SidePlanActionsArePutOnTheirPoints) {
  Activate(13, 1, 10, 100.0f, 0.0f, 100.0f);
  S_OFFICER_AI& record = Record(13);
  S_SIDE_AI& side = m_pRecords->sides[1];
  S_SIDE_AI_ASSIGNMENT& post = side.m_Assignment[2];
  post.m_byKind = 5;
  post.m_byPlan = 0;
  post.m_byTarget = 2;
  S_SIDE_AI_SLOT& slot = side.m_Kind3[1];
  slot.m_byKind = 3;
  slot.m_byPlan = 0;
  slot.m_byTarget = 1;
  slot.m_Worker[3] = {13, 150, 0};
  struct S_CASE {
    int32_t m_nAction;
    int32_t m_nKey;
    uint8_t m_byPlanSide;
    bool m_bPlaced;
  };
  // A key packs side, kind and index as side << 16 | kind << 8 | index. Side 1, kind 5, index 2
  // gives 0x010502 and names the assignment filled above; 0x010301 names entry 1 of the kind 3
  // slots.
  const int32_t nKey5 = (1 << 16) | (5 << 8) | 2;
  const int32_t nKey3 = (1 << 16) | (3 << 8) | 1;
  const S_CASE aCases[] = {
      {134, nKey5, 1, true},
      {133, nKey3, 1, true},
      {131, nKey3, 1, true},
      {134, nKey5, 3, false},                        // no plan side
      {134, (3 << 16) | (5 << 8) | 2, 1, false},     // side 3 names nothing
      {134, (1 << 16) | (5 << 8) | 20, 1, false},    // index past the 20 assignments
      {131, (1 << 16) | (3 << 8) | 2, 1, false},     // not among that slot's workers
      {5, nKey5, 1, false},                          // another action has no spot
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_nAction);
    SCOPED_TRACE(c.m_nKey);
    // A case that places the officer moves its actor, so the start pose is restored each time. The
    // facing of 0.25 lets an untouched yaw be recognised.
    Place(13, 100.0f, 0.0f, 100.0f, 0.25f);
    record.m_nAction = c.m_nAction;
    record.m_nTarget[2] = c.m_nKey;
    record.m_nPlanSide = c.m_byPlanSide;
    record.m_dwFlags |= kOfficerAiPlaceOnSpot;
    Apply(record);
    // The expected pose starts as the untouched one and is replaced when the case places the
    // officer. The three actions use three different points; 131 takes the pose of worker 3, the
    // entry that holds officer 13.
    float vWant[4] = {100.0f, 0.0f, 100.0f, 1.0f};
    float fWant = 0.25f;
    if (c.m_bPlaced && c.m_nAction == 134) GetSidePlanRearPointC(post, vWant, &fWant);
    if (c.m_bPlaced && c.m_nAction == 133) GetSidePlanRearPoint(slot, vWant, &fWant);
    if (c.m_bPlaced && c.m_nAction == 131) GetSidePlanTargetPose(slot, 3, vWant, &fWant);
    EXPECT_EQ(record.m_dwFlags & kOfficerAiPlaceOnSpot, 0u);
    EXPECT_EQ(Actor(13).m_vPos[0], vWant[0]);
    EXPECT_EQ(Actor(13).m_vPos[2], vWant[2]);
    EXPECT_EQ(Actor(13).m_fYaw, fWant);
  }
}

// A deliverer taken off near its point, with no player close, counts as delivered.
TEST_F(OfficerAiSpotTest, StopMarksAPendingDeliveryTaken) {
  Activate(13, 1, 10, 100.0f, 0.0f, 100.0f);
  S_OFFICER_AI& record = Record(13);
  S_SIDE_AI_ASSIGNMENT& post = m_pRecords->sides[1].m_Assignment[2];
  post.m_byKind = 5;
  post.m_byPlan = 0;
  post.m_byTarget = 2;
  float vRear[4];
  // The distance in the cases is measured from this point along x. 4000 still counts as near and
  // 4600 does not, so the limit lies between them.
  GetSidePlanRearPointB(post, vRear);
  struct S_CASE {
    const char* m_pName;
    int32_t m_nKey;
    uint8_t m_byFlags;
    float m_fAway;
    bool m_bTaken;
  };
  const int32_t nKey = (1 << 16) | (5 << 8) | 2;
  const S_CASE aCases[] = {
      {"near, open", nKey, kSidePostActive, 4000.0f, true},
      {"too far", nKey, kSidePostActive, 4600.0f, false},
      {"closed", nKey, kSidePostActive | kSidePostClosed, 0.0f, false},
      {"not in use", nKey, 0, 0.0f, false},
      {"side 3 in the key", (3 << 16) | (5 << 8) | 2, kSidePostActive, 0.0f, false},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    // Stopping clears the flags and targets, so each case starts the officer again.
    Activate(13, 1, 10, vRear[0] + c.m_fAway, 0.0f, vRear[2]);
    record.m_nAction = 134;
    record.m_nTarget[2] = c.m_nKey;
    record.m_nPlanSide = 1;
    post.m_byFlags = c.m_byFlags;
    post.m_byFireCountdown = kKind5FireIdle;
    StopOfficerAi(&record);
    // Taking the delivery moves the countdown from idle to its delay; a refused one leaves it
    // idle. The record is cleared in either case.
    EXPECT_EQ(post.m_byFireCountdown, c.m_bTaken ? kKind5FireDelay : kKind5FireIdle);
    EXPECT_EQ(record.m_dwFlags, 0u);
    EXPECT_EQ(record.m_nTarget[2], -1);
  }
}

TEST_F(OfficerAiDriverTest, SpecialFlagFollowsComputerOfficersEvery120Frames) {
  Activate(30, 0, 10, 100.0f, 0.0f, 100.0f);
  Activate(31, 0, 10, 100.0f, 0.0f, 100.0f);
  Record(30).m_nAction = 36;
  Record(30).m_dwFlags |= kOfficerAiPlayerUnit;
  m_dwFrame = 120;
  UpdateSpecialFlag(Parties());
  EXPECT_EQ(Parties().m_bSpecialActive, 0) << "a player's unit does not count";
  // Set between two refresh frames: the flag must stay off at 121 and come on at 240, the next
  // multiple of 120.
  Actor(31).m_aEffectTimer[kEffectTimerSpecial].fTime = 10.0f;
  m_dwFrame = 121;
  UpdateSpecialFlag(Parties());
  EXPECT_EQ(Parties().m_bSpecialActive, 0) << "only every 120 frames";
  m_dwFrame = 240;
  UpdateSpecialFlag(Parties());
  EXPECT_EQ(Parties().m_bSpecialActive, 1);
}

// The no-operation action stops the officer and goes back to idle at the next think.
TEST_F(OfficerAiDriverTest, NopStopsAndReturnsToIdle) {
  // The fixture put the probe in place of this very action, so the real handlers have to come back
  // before there is anything to test.
  SetOfficerActionHandlers(kProbeAction, m_Saved.m_pfnDecide, m_Saved.m_pfnExecute);
  S_OFFICER_AI& record = Probe(14, 3);
  record.m_nAction = 0;
  record.m_dwButtons[0] = Bit(2) | Bit(21);
  record.m_fWantFacing = 1.0f;
  record.m_dwFlags |= kOfficerAiKeepFacing | kOfficerAiKeepMovement;
  Parties().m_pCurrent = &record;
  SetAction(Parties(), ACT_NOP);
  ExecuteAction(Parties(), ACT_NOP);
  EXPECT_EQ(record.m_dwButtons[0], 0u);
  EXPECT_EQ(record.m_fWantFacing, zeb2::kTwoPi);
  EXPECT_EQ(record.m_dwFlags & (kOfficerAiKeepFacing | kOfficerAiKeepMovement), 0u);
  EXPECT_TRUE(IsActionDone(record));
  EXPECT_EQ(DecideAction(Parties()), ACT_IDLE);
  // Unlike DecideBackToIdle, which keeps its own id until done, this decision gives idle even
  // while the done flag is clear.
  record.m_dwFlags &= ~kOfficerAiDone;
  EXPECT_EQ(DecideAction(Parties()), ACT_IDLE) << "whatever its state";
}

// Settle holds the officer while a non-idle motion plays, then hands over within two
// frames of the think that sees it idle.
TEST_F(OfficerAiDriverTest, SettleHoldsThroughAHitReactionThenHandsOver) {
  S_OFFICER_AI& record = Probe(15, 1);
  record.m_nAction = ACT_SETTLE;
  // Any think during these 100 frames finds the actor in a motion that is not idle, so the action
  // may not finish.
  Actor(15).m_nMotion = 120;  // a hit reaction
  for (int i = 0; i < 100; ++i) {
    record.m_dwButtons[0] = Bit(0);
    RunFrame();
    ASSERT_EQ(record.m_nAction, ACT_SETTLE);
    EXPECT_FALSE(IsActionDone(record));
  }
  Actor(15).m_nMotion = 0;
  int nFrames = 0;
  // The cap keeps a failure from looping forever. It is above the longest wait of the timer rules,
  // 36 frames, so at least one think falls within it.
  while (!IsActionDone(record) && nFrames < 40) {
    RunFrame();
    ++nFrames;
  }
  ASSERT_TRUE(IsActionDone(record));
  EXPECT_EQ(record.m_dwThinkTimer, 2u);
  EXPECT_EQ(record.m_dwButtons[0], 0u);
  // The timer goes from 2 to 1, so there is no think yet and the action stays; the next frame
  // reaches 0 and decides.
  RunFrame();
  EXPECT_EQ(record.m_nAction, ACT_SETTLE);
  RunFrame();
  EXPECT_NE(record.m_nAction, ACT_SETTLE) << "the follow-up starts on the second frame";
}

}  // namespace

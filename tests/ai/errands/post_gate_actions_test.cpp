/*
 * Unit tests for the officer actions 5, 8, 10, 11, 15, 16, 17, 28, 29 and 33, and for the lookup
 * of the base a troop is bound to. A typical case enters an action by hand, shapes the shared
 * world records, runs the action's Execute function and reads back the done bit, buttons, wanted
 * facing and target key. The matching Decide function is then asked whether the action goes on or
 * which one follows. Execute leaves its result in the officer's record and Decide reads it there,
 * so the order of the two calls matters. Time is the fixture's frame counter, which the cases move
 * by hand to reach a limit exactly.
 */
#include "ai/errands/post_gate_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "actor/services/actor_ai_services.h"
#include "app/core/game_random.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/driver/troop_base.h"
#include "ai/navigation/navigation_map.h"
#include "ai/troop/base_ai_gates.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/math_values.h"
#include "tests/ai/driver/officer_action_fixture.h"

namespace post_gate_actions_test {

using officer_action_test::SeedAfter;
using officer_action_test::SeedDrawing;

constexpr uint32_t kOfficer = 20;
constexpr uint32_t kOther = 21;
constexpr uint8_t kArea = 5;
constexpr uint8_t kBaseArea = 9;
constexpr uint32_t kBase = 4;
// A full turn serves as the wanted facing that means no turn is wished, so tests compare against
// it exactly rather than with a tolerance.
constexpr float kNoFacing = zeb2::kTwoPi;
constexpr float kPi = zeb2::kPi;
constexpr float kDegree = kPi / 180.0f;

// Common ground for the action tests: two officers 500 apart along x, both in area 5, with the
// first one's unit in troop 0. Cases that need another troop, a base or an opponent add it
// themselves through the helpers below.
class PostGateTest : public officer_action_test::OfficerActionTest {
 protected:
  void SetUp() override {
    OfficerActionTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the code below would go on with a world that may be half built.
    if (HasFatalFailure()) return;
    // The fixture's parts, and the base assault besides.
    S_AI_WORLD_PARTS parts = *GetAiWorldParts();
    parts.m_pBaseAssault = &m_Assault;
    BindAiWorldParts(&parts);
    Activate(kOfficer, 0, 8, 10000.0f, 0.0f, 10000.0f);
    Activate(kOther, 1, 8, 10500.0f, 0.0f, 10000.0f);
    Record(kOfficer).m_nAreaId = kArea;
    Record(kOther).m_nAreaId = kArea;
    m_pState->m_Unit[kOfficer].m_dwTroop = 0;
    // A start frame well above zero leaves the elapsed time of an action, frame minus action
    // frame, clearly different from the frame counter itself.
    m_dwFrame = 1000;
    Enter(kOfficer, 0);
  }

  // The officer's action as the driver enters it: stamp, timer, follow-up, state bits.
  void Enter(uint32_t dwId, int32_t nAction) {
    S_OFFICER_AI& officer = Record(dwId);
    officer.m_nAction = nAction;
    officer.m_dwActionFrame = m_dwFrame;
    officer.m_dwActionTimer = 0;
    officer.m_nNextAction = ACT_KEEP;
    officer.m_dwFlags &= ~(kOfficerAiStoredAreaCell | kOfficerAiStoredNavCell | kOfficerAiDone |
                           kOfficerAiActionState1 | kOfficerAiActionState2);
  }
  // Both the pointer and the flag are set, as a link consists of the two together; a case that
  // removes the link has to clear both as well.
  void Link(uint32_t dwId, uint32_t dwTo) {
    Record(dwId).m_pLinked = &Record(dwTo);
    Record(dwId).m_dwFlags |= kOfficerAiLinked;
  }
  // The officer's unit belongs to troop t (on both the battle state's unit and the AI's).
  void JoinTroop(uint32_t dwId, uint32_t dwTroop) {
    m_pState->m_Unit[dwId].m_dwTroop = dwTroop;
    UnitAi(dwId).m_pTroopAi = &TroopAi(dwTroop);
  }
  // Base b with its node (centre given) and gate g standing at the position.
  void SetUpGate(uint32_t dwBase, uint32_t dwGate, float x, float z, float fHeading) {
    S_BASE& base = m_pState->m_Base[dwBase];
    base.m_dwPlaceNode = kBaseArea;
    base.m_Post[dwGate].m_vPos[0] = x;
    base.m_Post[dwGate].m_vPos[2] = z;
    base.m_Post[dwGate].m_vPos[3] = 1.0f;
    base.m_Post[dwGate].m_fHeading = fHeading;
    base.m_Post[dwGate].m_dwState = 1;
    S_BASE_GATE_AI& gate = m_pRecords->bases[dwBase].m_Gate[dwGate];
    gate.m_byBase = static_cast<uint8_t>(dwBase);
    gate.m_byGate = static_cast<uint8_t>(dwGate);
    gate.m_byActive = 1;
    gate.m_byIdle = 0;
  }
  uint64_t Buttons(uint32_t dwId) { return GetOfficerButtons(Record(dwId)); }
  bool IsDone(uint32_t dwId) { return IsActionDone(Record(dwId)); }

  S_BASE_ASSAULT m_Assault;
};

// Looks each action up by its number, as opposed to the later tests, which call the functions
// directly. A missing handler would therefore show up only here.
TEST_F(PostGateTest, EveryIdOfTheFileIsRegistered) {
  for (int32_t nId : {5, 8, 10, 11, 15, 16, 17, 28, 29, 33}) {
    SCOPED_TRACE(nId);
    const S_OFFICER_ACTION_HANDLERS& handlers = GetOfficerActionHandlers(nId);
    EXPECT_NE(handlers.m_pfnDecide, nullptr);
    EXPECT_NE(handlers.m_pfnExecute, nullptr);
  }
}

// ---- 5 ------------------------------------------------------------------------------------------

TEST_F(PostGateTest, HoldingThePostLastsWhileTheTroopHoldsItsPlace) {
  S_OFFICER_AI& officer = Record(kOfficer);
  Enter(kOfficer, ACT_HOLD_UNIT_POST);
  // Movement state 9 is the troop holding its place, the condition under which action 5 goes on;
  // state 0 further down ends it.
  TroopAi(0).m_dwMoveState = 9;
  EXPECT_EQ(DecideHoldUnitPost(officer), ACT_HOLD_UNIT_POST);
  // Done or not: a done action 5 starts afresh.
  officer.m_dwFlags |= kOfficerAiDone;
  EXPECT_EQ(DecideHoldUnitPost(officer), ACT_HOLD_UNIT_POST);
  // The movement state is still 9 here, so the blocked route alone ends the action. The bit is
  // cleared again before the state changes, so that the next check also has a single cause.
  officer.m_dwFlags |= kOfficerAiRouteBlocked1;
  EXPECT_EQ(DecideHoldUnitPost(officer), ACT_IDLE);
  officer.m_dwFlags &= ~kOfficerAiRouteBlocked1;
  TroopAi(0).m_dwMoveState = 0;
  EXPECT_EQ(DecideHoldUnitPost(officer), ACT_IDLE);
}

TEST_F(PostGateTest, HoldingThePostDrawsTheRestartOnlyForTheWatchingRoles) {
  struct S_CASE {
    uint8_t byRole;
    int32_t nKind;
    bool bNoSideEvents;
    int32_t nDraws;
  };
  // With kind 8, roles 0, 1, 6, 9 and 10 draw one random number per think, while 2 and 3 draw
  // none. Role 0 also loses its draw when mode flag bit 14 is set or the kind is 22 or 33. The
  // count of draws matters because an additional one would shift every later result of the shared
  // random sequence.
  const S_CASE cases[] = {
      {0, 8, false, 1}, {1, 8, false, 1}, {6, 8, false, 1}, {9, 8, false, 1}, {10, 8, false, 1},
      {2, 8, false, 0}, {3, 8, false, 0}, {0, 8, true, 0},  {0, 22, false, 0}, {0, 33, false, 0},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE("role " + std::to_string(c.byRole) + " kind " + std::to_string(c.nKind));
    // Wipes the mode flags so that bit 14 from the row that sets it does not suppress the draw in
    // the rows after it.
    GetGameModeState().ClearFlagBits(~0u);
    if (c.bNoSideEvents) GetGameModeState().SetFlagBits(1u << 14);
    SetKind(kOfficer, c.nKind);
    Enter(kOfficer, ACT_HOLD_UNIT_POST);
    Record(kOfficer).m_nRole = c.byRole;
    // A draw of 50: no restart.
    const uint32_t dwSeed = SeedDrawing(50);
    // The seed is planted just before the call, and the draws are counted by comparing it with the
    // seed left afterwards. Anything random in between would spoil the count.
    SetRandomSeed(dwSeed);
    ExecuteHoldUnitPost(Record(kOfficer));
    EXPECT_EQ(officer_action_test::DrawsBetween(dwSeed, GetRandomSeed()), c.nDraws);
    EXPECT_FALSE(IsDone(kOfficer));
  }
  // A draw below 3 finishes the think.
  SetKind(kOfficer, 8);
  GetGameModeState().ClearFlagBits(~0u);
  Record(kOfficer).m_nRole = 0;
  Enter(kOfficer, ACT_HOLD_UNIT_POST);
  // The limit is 3, so a draw of 2 is the highest that still finishes the action, while the 50
  // used above lets it go on.
  SetRandomSeed(SeedDrawing(2));
  ExecuteHoldUnitPost(Record(kOfficer));
  EXPECT_TRUE(IsDone(kOfficer));
}

TEST_F(PostGateTest, HoldingThePostGuardsAgainstANearHostilePlayerForItsFirst300Frames) {
  S_OFFICER_AI& officer = Record(kOfficer);
  // Role 0 is one that normally draws. An unchanged seed below therefore shows that guarding takes
  // the place of the draw, not that the role has none.
  officer.m_nRole = 0;
  officer.m_nOfficer[2] = kOther;
  Place(kOfficer, 10000.0f, 0.0f, 10000.0f, kPi / 2);  // facing the other officer (along +x)
  Enter(kOfficer, ACT_HOLD_UNIT_POST);
  const uint32_t dwSeed = GetRandomSeed();
  ExecuteHoldUnitPost(officer);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  EXPECT_EQ(Buttons(kOfficer), kOfficerButton13);
  // Once only the defence is held, the wish points away from the other officer.
  SetOfficerButtons(officer, OfficerButtonHeld(13));
  ExecuteHoldUnitPost(officer);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  EXPECT_NEAR(officer.m_fWantFacing, -kPi / 2, 1e-5);

  // Past the window it no longer watches: the draw comes back.
  m_dwFrame += 300;
  ExecuteHoldUnitPost(officer);
  EXPECT_EQ(GetRandomSeed(), SeedAfter(dwSeed, 1));
}

// The horse calls the actions hand to the actors' services, with the officer's horse and id.
class CPostGateHorseCalls : public IActorAiServices {
 public:
  bool GetOfficerAiLevel(uint32_t, uint8_t*) override { return false; }
  void SetHorseOwner(uint32_t dwHorse, uint32_t dwOfficer) override {
    m_dwHorse = dwHorse;
    m_dwOfficer = dwOfficer;
    ++m_nCalls;
  }
  uint32_t m_dwHorse = 0;
  uint32_t m_dwOfficer = 0;
  int m_nCalls = 0;
};

// ---- 8 ------------------------------------------------------------------------------------------

TEST_F(PostGateTest, AGarrisonOfficerInsideItsBaseFinishesReturningAtOnce) {
  // Garrison troops are numbered from 60 by base, so troop 64 is the garrison of base 4.
  JoinTroop(kOfficer, 60 + kBase);
  m_pState->m_Base[kBase].m_dwPlaceNode = kBaseArea;
  // Two areas count as being inside: the base's own node, 9, and the unit's post node, 12. The
  // loop tries the officer in each.
  UnitAi(kOfficer).m_byPostNode = 12;
  CPostGateHorseCalls calls;
  RegisterActorAiServices(&calls);
  for (uint8_t byArea : {kBaseArea, uint8_t{12}}) {
    SCOPED_TRACE(byArea);
    calls.m_nCalls = 0;
    Enter(kOfficer, ACT_RETURN_TO_UNIT);
    Record(kOfficer).m_nAreaId = byArea;
    Record(kOfficer).m_nHorse = 3;
    ExecuteReturnToUnit(Record(kOfficer));
    EXPECT_TRUE(IsDone(kOfficer));
    EXPECT_EQ(DecideReturnToUnit(Record(kOfficer)), ACT_IDLE);
    // Its horse is called along.
    EXPECT_EQ(calls.m_nCalls, 1);
    EXPECT_EQ(calls.m_dwHorse, 3u);
    EXPECT_EQ(calls.m_dwOfficer, kOfficer);
  }
  // The stub is a local of this test, so its registration is withdrawn before it goes out of
  // scope; otherwise the services would keep a pointer to a dead object.
  RegisterActorAiServices(nullptr);
}

TEST_F(PostGateTest, AFieldOfficerReturnsByItsUnitsModeAndItsCutOffBit) {
  struct S_CASE {
    uint32_t dwMode;
    bool bCutOff;
    bool bOpponent;
    bool bGoesOn;
  };
  // In mode 3 the officer goes on when not cut off, even with an opponent, and finishes when cut
  // off. In mode 0 it is the other way round: not cut off finishes, and cut off goes on only
  // without an opponent.
  const S_CASE cases[] = {
      {3, false, true, true},  {3, true, false, false}, {0, false, false, false},
      {0, true, true, false},  {0, true, false, true},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.dwMode) + (c.bCutOff ? " cut off" : "") +
                 (c.bOpponent ? " opponent" : ""));
    Enter(kOfficer, ACT_RETURN_TO_UNIT);
    S_OFFICER_AI& officer = Record(kOfficer);
    // Cut-off and link bits outlive Enter, so both are cleared here, and the pointer with them,
    // before the row's own values are applied.
    officer.m_dwFlags = (officer.m_dwFlags & ~(kOfficerAiCutOff | kOfficerAiLinked)) |
                        (c.bCutOff ? kOfficerAiCutOff : 0u);
    officer.m_pLinked = nullptr;
    if (c.bOpponent) Link(kOfficer, kOther);
    S_UNIT_AI& unit = UnitAi(kOfficer);
    unit.m_dwMode = c.dwMode;
    // The unit's place lies 3000 away in the officer's area.
    unit.m_vMoveGoal[0] = 13000.0f;
    unit.m_vMoveGoal[2] = 10000.0f;
    unit.m_byMoveGoalNode = kArea;
    ExecuteReturnToUnit(officer);
    EXPECT_EQ(IsDone(kOfficer), !c.bGoesOn);
  }
}

// ---- 10, 11 -------------------------------------------------------------------------------------

TEST_F(PostGateTest, BoostTurnsAreStaggeredByOfficerId) {
  for (uint32_t dwId : {130u, 119u}) {
    SCOPED_TRACE(dwId);
    Activate(dwId, 0, 8, 20000.0f, 0.0f, 20000.0f);
    Enter(dwId, ACT_BOOST_FACE);
    // The wait is the id modulo 120: officer 130 waits 10 frames and officer 119 waits 119. The
    // think one frame earlier must do nothing, and the one on the frame itself must act.
    const uint32_t dwWait = dwId % 120;
    m_dwFrame += dwWait - 1;
    ExecuteBoostFace(Record(dwId));
    EXPECT_FALSE(IsDone(dwId));
    EXPECT_EQ(Buttons(dwId), 0u);
    // Without an opponent or a target there is nothing to turn to: the turn is over.
    m_dwFrame += 1;
    ExecuteBoostFace(Record(dwId));
    EXPECT_TRUE(IsDone(dwId));
    EXPECT_EQ(DecideBoostFace(Record(dwId)), ACT_BOOST_HOLD);
    m_dwFrame += 1000;
  }
}

TEST_F(PostGateTest, TheBoostTurnFacesTheUnitsTargetAndEndsAfter180Frames) {
  S_OFFICER_AI& officer = Record(kOfficer);
  Activate(kOfficer, 0, 8, 10000.0f, 0.0f, 10000.0f, kPi);
  Enter(kOfficer, ACT_BOOST_FACE);
  // The target stands 2000 straight along +z, which is heading 0, while the officer faces pi. The
  // wish must therefore be the target's direction and cannot be the officer's own facing.
  UnitAi(kOfficer).m_pTarget = &UnitAi(kOther);
  UnitAi(kOther).m_vPos[0] = 10000.0f;
  UnitAi(kOther).m_vPos[2] = 12000.0f;
  // Officer 20 waits 20 frames (20 % 120), so this is the first frame on which it may turn.
  m_dwFrame += kOfficer;
  ExecuteBoostFace(officer);
  EXPECT_FALSE(IsDone(kOfficer));
  EXPECT_EQ(officer.m_fWantFacing, 0.0f);
  EXPECT_EQ(DecideBoostFace(officer), ACT_BOOST_FACE);
  m_dwFrame = officer.m_dwActionFrame + 181;
  EXPECT_EQ(DecideBoostFace(officer), ACT_IDLE);
  // Steps back to 10 frames after entry, well inside the 180, so that the mode flag, bit 2, is the
  // only thing left that can end the turn. The same bit ends the hold too.
  m_dwFrame = officer.m_dwActionFrame + 10;
  GetGameModeState().SetFlagBits(1u << 2);
  EXPECT_EQ(DecideBoostFace(officer), ACT_IDLE);
  EXPECT_EQ(DecideBoostHold(officer), ACT_IDLE);
}

// The hold ends once more frames have passed than its seconds times 60, strictly more. With a
// count of 0 the first think, at 0 frames, is not past the limit, and the one a frame later is.
TEST_F(PostGateTest, ABoostHoldOfNoSecondsEndsByItsSecondThink) {
  S_OFFICER_AI& officer = Record(kOfficer);
  Enter(kOfficer, ACT_BOOST_HOLD);
  officer.m_nActionCount = 0;
  ExecuteBoostHold(officer);
  EXPECT_FALSE(IsDone(kOfficer));
  EXPECT_EQ(DecideBoostHold(officer), ACT_BOOST_HOLD);
  m_dwFrame += 1;
  ExecuteBoostHold(officer);
  EXPECT_TRUE(IsDone(kOfficer));
  EXPECT_EQ(DecideBoostHold(officer), ACT_IDLE);

  // Two seconds last 120 frames.
  Enter(kOfficer, ACT_BOOST_HOLD);
  officer.m_nActionCount = 2;
  // 2 * 60 = 120, so frame 120 still holds and frame 121 is the first that finishes.
  m_dwFrame += 120;
  ExecuteBoostHold(officer);
  EXPECT_FALSE(IsDone(kOfficer));
  m_dwFrame += 1;
  ExecuteBoostHold(officer);
  EXPECT_TRUE(IsDone(kOfficer));
}

TEST_F(PostGateTest, ABoostHoldOfAShooterHoldsButton17AfterItsFirstTurn) {
  // A kind outside the close-combat kinds, in motion 0.
  SetKind(kOfficer, 3);
  Actor(kOfficer).m_nMotion = 0;
  S_OFFICER_AI& officer = Record(kOfficer);
  Enter(kOfficer, ACT_BOOST_HOLD);
  officer.m_nActionCount = 5;
  // Bit 6 is set beforehand to show that the action changes only its own bit 1: 0x40 becomes 0x42
  // on the first press and returns to 0x40 on the next.
  Actor(kOfficer).m_bAttackFlags = 0x40;  // bit 6 is another's
  ExecuteBoostHold(officer);
  EXPECT_EQ(Buttons(kOfficer), kOfficerButton17);
  EXPECT_EQ(officer.m_fWantFacing, kNoFacing);
  // This state bit remembers that the first press has been made. The second think relies on it to
  // hold the officer's own facing and drop the opening pose.
  EXPECT_NE(officer.m_dwFlags & kOfficerAiActionState1, 0u);
  EXPECT_EQ(Actor(kOfficer).m_bAttackFlags, 0x42) << "the first press opens with pose 56";
  ExecuteBoostHold(officer);
  EXPECT_EQ(officer.m_fWantFacing, officer.m_fFacing);
  EXPECT_EQ(Actor(kOfficer).m_bAttackFlags, 0x40) << "later presses hold pose 57";
  // Outside motions 0 and 56-58 it only stands.
  Actor(kOfficer).m_nMotion = 1;
  ExecuteBoostHold(officer);
  EXPECT_EQ(Buttons(kOfficer), 0u);
}

// ---- 28 -----------------------------------------------------------------------------------------

TEST_F(PostGateTest, ALeaderAtItsPostTurnsToThePostHeadingThenFinishes) {
  S_OFFICER_AI& officer = Record(kOfficer);
  S_UNIT_AI& unit = UnitAi(kOfficer);
  // The post is 300 away along x, which already counts as arrived, so what remains is the turn to
  // the post's heading.
  unit.m_vMoveGoal[0] = 10300.0f;
  unit.m_vMoveGoal[2] = 10000.0f;
  unit.m_byMoveGoalNode = kArea;
  unit.m_fGoalFacing = kPi / 2;
  Enter(kOfficer, ACT_GO_TO_POST);
  ExecuteGoToPost(officer);
  EXPECT_EQ(officer.m_fWantFacing, kPi / 2);
  EXPECT_FALSE(IsDone(kOfficer));
  // Stands in for the turn itself: the officer is put at the wanted heading, and the next think
  // finds nothing left to do and finishes.
  Place(kOfficer, 10000.0f, 0.0f, 10000.0f, kPi / 2);
  ExecuteGoToPost(officer);
  EXPECT_TRUE(IsDone(kOfficer));
  EXPECT_EQ(DecideGoToPost(officer), ACT_IDLE);
}

TEST_F(PostGateTest, GoingToThePostEndsForALiveOpponentOrAHorseToFetch) {
  S_OFFICER_AI& officer = Record(kOfficer);
  Enter(kOfficer, ACT_GO_TO_POST);
  EXPECT_EQ(DecideGoToPost(officer), ACT_GO_TO_POST);
  // A horse to fetch and a linked opponent are tried one at a time. The horse is set back to none
  // before the link, so each proves itself as a cause.
  officer.m_nHorse = 6;
  EXPECT_EQ(DecideGoToPost(officer), ACT_IDLE);
  officer.m_nHorse = kOfficerAiNoHorse;
  Link(kOfficer, kOther);
  EXPECT_EQ(DecideGoToPost(officer), ACT_IDLE);
}

// The map's last valid x is 95999, so a slot at 96100 has to be pulled back to it. The two
// distances are chosen so that arrival depends on which radius is used, the path point's 200 or
// the member point's 1000.
TEST_F(PostGateTest, AFormationSlotPastTheMapEdgeIsClampedBeforeItsPathPointIsAsked) {
  // Area cells 93-95 of row 10 belong to the officer's area, on a free navigation map.
  auto pMap = std::make_unique<CNavigationMap>();
  for (uint32_t x = 93; x < kAreaGridSize; ++x) {
    // Cells are indexed by column first, x * kAreaGridSize + row, so the loop walks x along row
    // 10.
    S_AREA_CELL& cell = m_pState->m_AreaCell[x * kAreaGridSize + 10];
    cell.m_byFirstNode = 128;
    cell.m_byDefaultNode = kArea;
    cell.m_bySplit = 0;
  }
  m_pState->m_AreaNode[kArea].m_nStatus = 1;
  S_AI_WORLD_PARTS parts = *GetAiWorldParts();
  parts.m_pNavMap = pMap.get();
  BindAiWorldParts(&parts);

  // A member whose slot lies at x 96100 (no job: no formation offset).
  m_pState->m_OfficerEntry[kOfficer].m_dwMember = 3;
  S_UNIT_AI& unit = UnitAi(kOfficer);
  unit.m_vStand[0] = 96100.0f;
  unit.m_vStand[2] = 10500.0f;
  unit.m_byStandNode = kArea;
  S_OFFICER_AI& officer = Record(kOfficer);
  // 299 from the clamped slot: not there yet within the path point's 200. Unclamped,
  // the slot has no path point and the member point's 1000 would count it as arrived.
  Place(kOfficer, 95700.0f, 0.0f, 10500.0f);
  Enter(kOfficer, ACT_GO_TO_POST);
  ExecuteGoToPost(officer);
  EXPECT_FALSE(IsDone(kOfficer));
  // Within 200 of x 95999 it has arrived.
  Place(kOfficer, 95850.0f, 0.0f, 10500.0f);
  ExecuteGoToPost(officer);
  EXPECT_TRUE(IsDone(kOfficer));
  // The navigation map belongs to this test and is freed when it returns, so the world parts are
  // bound again without it first.
  parts.m_pNavMap = nullptr;
  BindAiWorldParts(&parts);
}

// ---- 29 -----------------------------------------------------------------------------------------

TEST_F(PostGateTest, AnOfficerInThePlanTroopsWayStepsAsideAcrossItsHeading) {
  constexpr uint32_t kTroop = 30;
  constexpr uint32_t kLeaderUnit = 40;
  // The troop works on this local array through Attach and does not own it, hence the detach at
  // the end of the test.
  uint16_t awMembers[1] = {kLeaderUnit};
  S_TROOP& troop = m_pState->m_Troop[kTroop];
  troop.m_dwSide = 1;
  troop.m_wFlags = 0;
  troop.m_dwLeaderPosition = 0;
  troop.m_Members.Attach(awMembers, 1);
  troop.m_Members.m_dwCount = 1;
  // Entry 60 gives the troop an officer to lead it. The last check changes the entry to 150, which
  // names no officer, and the troop then has no path worth clearing.
  m_pState->m_Unit[kLeaderUnit].m_dwOfficerEntry = 60;
  m_pState->m_SidePlan[1].m_nTroop[0] = kTroop;
  S_TROOP_AI& troopAi = TroopAi(kTroop);
  troopAi.m_vPos[0] = 10000.0f;
  troopAi.m_vPos[2] = 9600.0f;
  troopAi.m_fFacing = 0.0f;  // along +z: the point ahead is (10000, 10100)
  troopAi.m_byNode = kArea;
  S_OFFICER_AI& officer = Record(kOfficer);
  officer.m_nPlanSide = 1;

  struct S_CASE {
    const char* pszName;
    float x;
    float z;
    bool bDone;
    float fHeading;
  };
  // The point ahead is the troop's place plus 500 along its heading: 9600 + 500 = 10100. The first
  // two positions are about 141 from it, one on either side of the line, and the third is 500
  // away, already far enough to be out of the way. The officer is placed at the heading it should
  // step toward.
  const S_CASE cases[] = {
      {"right of the troop's line", 10100.0f, 10000.0f, false, kPi / 2},
      {"left of it", 9900.0f, 10000.0f, false, -kPi / 2},
      {"500 from the point ahead", 10000.0f, 10600.0f, true, 0.0f},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    Place(kOfficer, c.x, 0.0f, c.z, c.fHeading);
    Enter(kOfficer, ACT_CLEAR_TROOP_PATH);
    ExecuteClearTroopPath(officer);
    EXPECT_EQ(IsDone(kOfficer), c.bDone);
    if (!c.bDone) {
      EXPECT_NEAR(officer.m_fWantFacing, c.fHeading, 1e-5);
    }
  }
  // The troop out of play, in another area, or without an officer to lead it: nothing to clear.
  Place(kOfficer, 10100.0f, 0.0f, 10000.0f, kPi / 2);
  troop.m_wFlags = 1;
  Enter(kOfficer, ACT_CLEAR_TROOP_PATH);
  ExecuteClearTroopPath(officer);
  EXPECT_TRUE(IsDone(kOfficer));
  // Each obstacle is taken back before the next is set, so only one reason to finish is present at
  // a time.
  troop.m_wFlags = 0;
  troopAi.m_byNode = kArea + 1;
  Enter(kOfficer, ACT_CLEAR_TROOP_PATH);
  ExecuteClearTroopPath(officer);
  EXPECT_TRUE(IsDone(kOfficer));
  troopAi.m_byNode = kArea;
  m_pState->m_Unit[kLeaderUnit].m_dwOfficerEntry = 150;
  Enter(kOfficer, ACT_CLEAR_TROOP_PATH);
  ExecuteClearTroopPath(officer);
  EXPECT_TRUE(IsDone(kOfficer));
  troop.m_Members.Attach(nullptr, 0);
}

// ---- 33 -----------------------------------------------------------------------------------------

TEST_F(PostGateTest, ARallyingOfficerWaitsWithin500OfTheRallyPoint) {
  constexpr uint32_t kPlan = 2;
  // Troop 0 is role troop 3 of plan 2, whose object stands at (30000, 30000) facing +z:
  // the rally point lies 2200 ahead, at (30000, 32200).
  m_pState->m_Troop[0].m_wFlags2 = 0x10u << 3;
  S_SIDE_PLAN& plan = m_pState->m_SidePlan[kPlan];
  plan.m_nSide = kPlan;
  plan.m_nTroop[3] = 0;
  plan.m_Object.m_vPos[0] = 30000.0f;
  plan.m_Object.m_vPos[2] = 30000.0f;
  plan.m_Object.m_vPos[3] = 1.0f;
  plan.m_Object.m_fHeading = 0.0f;
  plan.m_Object.m_bValid = 1;
  S_SIDE_AI_SLOT& kind4 = m_pRecords->sides[kPlan].m_Kind4;
  kind4.m_byKind = 4;
  kind4.m_byPlan = kPlan;
  kind4.m_byTarget = 0;
  m_pRecords->sides[kPlan].m_byPlan = kPlan;
  S_OFFICER_AI& officer = Record(kOfficer);

  // 32700 - 32200 = 500, so the limit itself still counts as near. The heading of 1.0 points
  // nowhere in particular, which shows that a waiting officer is not asked to turn.
  Place(kOfficer, 30000.0f, 0.0f, 32700.0f, 1.0f);
  Enter(kOfficer, ACT_RALLY_SIDE_PLAN);
  // A button left from before, so that the empty button set checked below shows the wait releasing
  // it.
  SetOfficerButtons(officer, kOfficerButton2);
  ExecuteRallySidePlan(officer);
  EXPECT_FALSE(IsDone(kOfficer));
  EXPECT_EQ(Buttons(kOfficer), 0u);
  EXPECT_EQ(officer.m_fWantFacing, kNoFacing);

  // Beyond it, on the far side of the rally point from the object: it faces the point.
  Place(kOfficer, 30000.0f, 0.0f, 32701.0f, kPi);
  ExecuteRallySidePlan(officer);
  EXPECT_FALSE(IsDone(kOfficer));
  EXPECT_NE(officer.m_fWantFacing, kNoFacing);

  // A troop without a plan: nothing to rally to.
  m_pState->m_Troop[0].m_wFlags2 = 0;
  ExecuteRallySidePlan(officer);
  EXPECT_TRUE(IsDone(kOfficer));
  EXPECT_EQ(DecideRallySidePlan(officer), ACT_IDLE);
}

// ---- 15 -----------------------------------------------------------------------------------------

TEST_F(PostGateTest, StrikingAGateEndsWithoutAGateWhenItFallsOrAfter300Frames) {
  S_OFFICER_AI& officer = Record(kOfficer);
  Enter(kOfficer, ACT_ATTACK_GATE);
  ExecuteAttackGate(officer);
  EXPECT_TRUE(IsDone(kOfficer));
  EXPECT_EQ(officer.m_nTarget[1], -1);
  EXPECT_EQ(DecideAttackGate(officer), ACT_IDLE);

  // A standing gate 150 along +x: turned toward it, the officer strikes.
  SetUpGate(3, 2, 10150.0f, 10000.0f, 0.0f);
  Enter(kOfficer, ACT_ATTACK_GATE);
  // A gate key is base * 256 + gate, here 3 * 256 + 2 = 770. Finishing the action sets it to -1,
  // so it has to be written again before each new run.
  officer.m_nTarget[1] = 3 * 256 + 2;
  Place(kOfficer, 10000.0f, 0.0f, 10000.0f, kPi / 2);
  ExecuteAttackGate(officer);
  EXPECT_FALSE(IsDone(kOfficer));
  EXPECT_EQ(Buttons(kOfficer), kOfficerButton0);
  EXPECT_NEAR(officer.m_fWantFacing, kPi / 2, 1e-5);
  EXPECT_EQ(DecideAttackGate(officer), ACT_ATTACK_GATE);

  // 301 frames after entry, the first frame past the limit of 300, with the gate still standing,
  // so that time alone ends the strike.
  m_dwFrame += 301;
  ExecuteAttackGate(officer);
  EXPECT_TRUE(IsDone(kOfficer));
  EXPECT_EQ(officer.m_nTarget[1], -1);

  // The gate falls.
  Enter(kOfficer, ACT_ATTACK_GATE);
  officer.m_nTarget[1] = 3 * 256 + 2;
  m_pState->m_Base[3].m_Post[2].m_dwState = 3;
  ExecuteAttackGate(officer);
  EXPECT_TRUE(IsDone(kOfficer));
  EXPECT_EQ(officer.m_nTarget[1], -1);

  // A stored key naming no gate (gate index 4 or more) is dropped the same way.
  Enter(kOfficer, ACT_ATTACK_GATE);
  officer.m_nTarget[1] = 3 * 256 + 9;
  ExecuteAttackGate(officer);
  EXPECT_TRUE(IsDone(kOfficer));
  EXPECT_EQ(officer.m_nTarget[1], -1);
}

// ---- 16 -----------------------------------------------------------------------------------------

class GuardGateTest : public PostGateTest {
 protected:
  void SetUp() override {
    PostGateTest::SetUp();
    if (HasFatalFailure()) return;
    // A troop holding the base (movement state 9).
    TroopAi(0).m_dwMoveState = 9;
    TroopAi(0).m_byMoveSpot = kBase;
    SetUpGate(kBase, 0, 20000.0f, 20000.0f, 0.0f);
    S_SIDE_WORKER& worker = m_pRecords->bases[kBase].m_Gate[0].m_Worker[2];
    // The slot names the officer by unit and member. Its officer field is left for the action to
    // fill in when it finds the slot by itself.
    worker.m_wUnit = static_cast<uint16_t>(kOfficer);
    worker.m_wMember = 0;
    // The spot and heading are taken from the same function that works out flank positions, so the
    // tests place the officer relative to them without repeating the geometry.
    GetBaseGateFlankPosition(m_pRecords->bases[kBase].m_Gate[0], 2, m_vFlank, &m_fFlankHeading);
    Enter(kOfficer, ACT_GUARD_GATE);
    Record(kOfficer).m_nTarget[1] = kBase * 256;
  }
  float m_vFlank[4] = {};
  float m_fFlankHeading = 0.0f;
};

TEST_F(GuardGateTest, AGuardWithoutABaseFinishes) {
  struct S_CASE {
    const char* pszName;
    uint32_t dwTacticalOrder;
    uint32_t dwMoveState;
    uint8_t byMoveSpot;
  };
  // The base comes from the troop's order or movement state, not from the officer's key. Even with
  // a valid key to a standing gate, the guard finishes if the troop is bound to no base. In the
  // last row the order's empty spot decides, although the movement spot names base 4.
  const S_CASE cases[] = {
      {"a base-bound state without a base", 0, 9, kAiNoBase},
      {"a base spot without a base-bound state", 0, 3, kBase},
      {"a garrison order whose spot is none", 10, 9, kBase},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    TroopAi(0).m_dwTacticalOrder = c.dwTacticalOrder;
    TroopAi(0).m_dwMoveState = c.dwMoveState;
    TroopAi(0).m_byMoveSpot = c.byMoveSpot;
    Enter(kOfficer, ACT_GUARD_GATE);
    Record(kOfficer).m_nTarget[1] = kBase * 256;
    ExecuteGuardGate(Record(kOfficer));
    EXPECT_TRUE(IsDone(kOfficer));
    EXPECT_EQ(Record(kOfficer).m_nTarget[1], -1);
    EXPECT_EQ(DecideGuardGate(Record(kOfficer)), ACT_SETTLE);
  }
}

TEST_F(GuardGateTest, AGuardWithoutAGateFindsItsSlotAndWaits) {
  S_OFFICER_AI& officer = Record(kOfficer);
  // With no key, the think is spent on finding a slot: it stores 4 * 256 + 0 = 1024 and writes the
  // officer into worker 2. Movement is left to later thinks, so no button is pressed yet.
  officer.m_nTarget[1] = -1;
  ExecuteGuardGate(officer);
  EXPECT_EQ(officer.m_nTarget[1], static_cast<int32_t>(kBase * 256));
  EXPECT_EQ(m_pRecords->bases[kBase].m_Gate[0].m_Worker[2].m_wOfficer, kOfficer);
  EXPECT_EQ(Buttons(kOfficer), 0u);
  EXPECT_FALSE(IsDone(kOfficer));
}

TEST_F(GuardGateTest, ABrokenGateEndsTheGuardWithOnePressOf18AndTheSettle) {
  S_OFFICER_AI& officer = Record(kOfficer);
  m_pRecords->bases[kBase].m_Gate[0].m_byIdle = 1;
  // A wish and both keep bits are planted first, so the checks show them being cleared and not
  // merely absent.
  officer.m_fWantFacing = 1.0f;
  officer.m_dwFlags |= kOfficerAiKeepFacing | kOfficerAiKeepMovement;
  ExecuteGuardGate(officer);
  EXPECT_EQ(Buttons(kOfficer), kOfficerButton18);
  EXPECT_EQ(officer.m_dwFlags & (kOfficerAiKeepFacing | kOfficerAiKeepMovement), 0u);
  EXPECT_EQ(officer.m_fWantFacing, kNoFacing);
  EXPECT_TRUE(IsDone(kOfficer));
  EXPECT_EQ(officer.m_nTarget[1], -1);
  EXPECT_EQ(DecideGuardGate(officer), ACT_SETTLE);
}

TEST_F(GuardGateTest, AKeyWithAGateIndexPastThreeNamesNoGate) {
  S_OFFICER_AI& officer = Record(kOfficer);
  // Gates are numbered 0 to 3, so index 4 is the first invalid one. Unlike a broken gate, it ends
  // the guard without a press of button 18, as there was no gate to leave.
  officer.m_nTarget[1] = kBase * 256 + 4;
  ExecuteGuardGate(officer);
  EXPECT_TRUE(IsDone(kOfficer));
  EXPECT_EQ(officer.m_nTarget[1], -1);
  EXPECT_EQ(Buttons(kOfficer), 0u);
  EXPECT_EQ(officer.m_dwFlags & kOfficerAiPlaceOnSpot, 0u);
}

TEST_F(GuardGateTest, AGuardOnItsSpotFacingAstrayIsPlacedByTheFrameStep) {
  S_OFFICER_AI& officer = Record(kOfficer);
  struct S_CASE {
    float fOff;
    bool bPlaced;
  };
  // The limit for facing astray lies between these two angles: at 23 degrees off the guard is
  // placed again, at 20 it is left as it stands. Both count as being at the post, so button 18 and
  // the kept movement are the same.
  for (const S_CASE& c : {S_CASE{23.0f * kDegree, true}, S_CASE{20.0f * kDegree, false}}) {
    SCOPED_TRACE(c.fOff);
    Place(kOfficer, m_vFlank[0], 0.0f, m_vFlank[2], m_fFlankHeading + c.fOff);
    // The first state bit marks a guard that has arrived before. Without it the think would follow
    // the first-arrival path, which places the officer even when it is turned right.
    officer.m_dwFlags = (officer.m_dwFlags & ~kOfficerAiPlaceOnSpot) | kOfficerAiActionState1;
    ExecuteGuardGate(officer);
    EXPECT_EQ((officer.m_dwFlags & kOfficerAiPlaceOnSpot) != 0, c.bPlaced);
    EXPECT_EQ(Buttons(kOfficer), kOfficerButton18);
    EXPECT_NE(officer.m_dwFlags & kOfficerAiKeepMovement, 0u);
    EXPECT_EQ(officer.m_fWantFacing, kNoFacing);
    EXPECT_FALSE(IsDone(kOfficer));
  }
  // The first arrival, turned right: placed once and remembered.
  Place(kOfficer, m_vFlank[0], 0.0f, m_vFlank[2], m_fFlankHeading);
  officer.m_dwFlags &= ~(kOfficerAiPlaceOnSpot | kOfficerAiActionState1);
  ExecuteGuardGate(officer);
  EXPECT_NE(officer.m_dwFlags & kOfficerAiPlaceOnSpot, 0u);
  EXPECT_NE(officer.m_dwFlags & kOfficerAiActionState1, 0u);
  // The first arrival, turned away: it turns first.
  Place(kOfficer, m_vFlank[0], 0.0f, m_vFlank[2], m_fFlankHeading + kPi / 2);
  officer.m_dwFlags &= ~(kOfficerAiPlaceOnSpot | kOfficerAiActionState1);
  ExecuteGuardGate(officer);
  // The state bit has to stay clear while the guard is still turning, or the placing that belongs
  // to the first arrival would be skipped.
  EXPECT_EQ(officer.m_dwFlags & (kOfficerAiPlaceOnSpot | kOfficerAiActionState1), 0u);
  EXPECT_NEAR(officer.m_fWantFacing, m_fFlankHeading, 1e-5);
}

TEST_F(GuardGateTest, AGuardWhoseTripleIsGoneFinishes) {
  // The key still names a standing gate, but the slot no longer names the officer's unit, so it
  // has lost its claim to the post and finishes.
  m_pRecords->bases[kBase].m_Gate[0].m_Worker[2].m_wUnit = static_cast<uint16_t>(kAiNoUnit);
  ExecuteGuardGate(Record(kOfficer));
  EXPECT_TRUE(IsDone(kOfficer));
  EXPECT_EQ(Record(kOfficer).m_nTarget[1], -1);
}

// ---- 17 -----------------------------------------------------------------------------------------

class BaseDefenceTest : public PostGateTest {
 protected:
  void SetUp() override {
    PostGateTest::SetUp();
    if (HasFatalFailure()) return;
    m_pState->m_Base[kBase].m_dwPlaceNode = kBaseArea;
    S_AREA_NODE& node = m_pState->m_AreaNode[kBaseArea];
    node.m_vPos[0] = 10000.0f;
    node.m_vPos[2] = 12000.0f;
    m_Assault.m_dwBase = kBase;
    m_Assault.m_dwFrameCount = 10;
    m_Assault.m_dwRunLength = 300;
    // The assault comes from 3000 along +x of the base's centre.
    m_Assault.m_vPos[0] = 13000.0f;
    m_Assault.m_vPos[2] = 12000.0f;
    JoinTroop(kOfficer, 60 + kBase);
    Enter(kOfficer, ACT_BASE_DEFENCE_FIRE);
  }
};

TEST_F(BaseDefenceTest, TheGarrisonAimsOutwardAndHoldsButton14) {
  S_OFFICER_AI& officer = Record(kOfficer);
  // The officer stands 2000 from the centre along -z. Its aim runs parallel to the line from the
  // centre to the assault point, starting at its own place, so it expects (13000, 10000) and not
  // the assault point's z of 12000.
  Place(kOfficer, 10000.0f, 0.0f, 10000.0f, kPi / 2);
  ExecuteBaseDefenceFire(officer);
  EXPECT_FALSE(IsDone(kOfficer));
  EXPECT_EQ(Buttons(kOfficer), kOfficerButton14);
  EXPECT_NEAR(Actor(kOfficer).m_vAimPoint[0], 13000.0f, 0.5f);
  EXPECT_NEAR(Actor(kOfficer).m_vAimPoint[2], 10000.0f, 0.5f);
  EXPECT_EQ(DecideBaseDefenceFire(officer), ACT_BASE_DEFENCE_FIRE);

  // An assault point on the centre aims at the officer's own place.
  m_Assault.m_vPos[0] = 10000.0f;
  Place(kOfficer, 10000.0f, 0.0f, 10000.0f, 0.0f);
  ExecuteBaseDefenceFire(officer);
  EXPECT_NEAR(Actor(kOfficer).m_vAimPoint[0], 10000.0f, 0.01f);
  EXPECT_NEAR(Actor(kOfficer).m_vAimPoint[2], 10000.0f, 0.01f);
}

TEST_F(BaseDefenceTest, OnlyTheAssaultedBasesGarrisonFiresWhileTheAssaultLasts) {
  struct S_CASE {
    const char* pszName;
    uint32_t dwTroop;
    uint32_t dwAssaultBase;
    uint32_t dwFrameCount;
  };
  // Troop 59 is the last number before the garrisons and 61 belongs to base 1, so both sides of
  // the numbering are covered. A frame count of 300 equal to the run length already counts as run
  // out.
  const S_CASE cases[] = {
      {"a field troop", 10, kBase, 10},
      {"a field troop past the garrisons", 59, kBase, 10},
      {"another base's garrison", 61, kBase, 10},
      {"no assault", 60 + kBase, kAiNoBase, 10},
      {"the assault run out", 60 + kBase, kBase, 300},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    JoinTroop(kOfficer, c.dwTroop);
    m_Assault.m_dwBase = c.dwAssaultBase;
    m_Assault.m_dwFrameCount = c.dwFrameCount;
    Enter(kOfficer, ACT_BASE_DEFENCE_FIRE);
    ExecuteBaseDefenceFire(Record(kOfficer));
    EXPECT_TRUE(IsDone(kOfficer));
    EXPECT_EQ(Buttons(kOfficer), 0u);
    EXPECT_EQ(DecideBaseDefenceFire(Record(kOfficer)), ACT_SETTLE);
  }
}

// ---- the troop's bound base ------------------------------------------------------------------

TEST(TroopBoundBase, OrderSpotFirstThenMovementSpot) {
  struct S_CASE {
    uint32_t dwOrder;
    uint32_t dwState;
    uint8_t byTacticalSpot;
    uint8_t byMoveSpot;
    uint32_t dwBase;
  };
  const S_CASE cases[] = {
      {10, 9, 3, 7, 3},     // garrison order: its spot, over the holding state's
      {11, 0, 4, 7, 4},     // go-to-base order
      {11, 9, 20, 7, 20},   // an order spot naming no base gives none, not the state's
      {5, 9, 3, 7, 7},      // other orders: the holding state's spot
      {5, 10, 3, 8, 8},     // heading for a base
      {5, 11, 3, 8, 20},    // no base-bound state
      {5, 10, 3, 255, 20},  // a movement spot past the bases
  };
  for (const S_CASE& c : cases) {
    // Zeroed for each row, so that only the four fields set below can influence the result.
    S_TROOP_AI troop{};
    troop.m_dwTacticalOrder = c.dwOrder;
    troop.m_dwMoveState = c.dwState;
    troop.m_byTacticalSpot = c.byTacticalSpot;
    troop.m_byMoveSpot = c.byMoveSpot;
    EXPECT_EQ(GetTroopBoundBase(&troop), c.dwBase) << c.dwOrder << "/" << c.dwState;
  }
  // Without a troop the answer is 20, the same value as for no base, so a caller can pass a
  // missing troop and needs no check of its own.
  EXPECT_EQ(GetTroopBoundBase(nullptr), 20u);
}

}  // namespace post_gate_actions_test

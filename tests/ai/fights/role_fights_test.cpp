/*
 * Runs the role fight handlers one think at a time, with no frame loop, and checks what each think
 * leaves in the officer record: done flag, next action, timer, wanted facing, buttons and aim
 * point. The fixture sets up two officers 1000 apart; a test then sets distance, facing, motion,
 * action age and choice weights before it calls a handler. Nothing advances between calls, so a
 * test moves time on by rewriting the timer or the action's start frame. Chance is controlled
 * through the random seed: a seed made for a known draw, or a comparison of seeds to count draws.
 * Service doubles are registered globally and have to be unregistered before the test that owns
 * them ends.
 */
#include "ai/fights/role_fights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "actor/services/actor_effect_services.h"
#include "ai/fights/linked_fight.h"
#include "ai/movers/mover_probes.h"
#include "ai/driver/officer_action_ids.h"
#include "ai/driver/officer_commands.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/navigation_map.h"
#include "battle/core/area_grid.h"
#include "battle/services/battle_actor_services.h"
#include "tests/support/doubles/battle_actor_services_double.h"
#include "tests/actor/action_effects_double.h"
#include "tests/ai/driver/officer_action_fixture.h"

namespace role_fights_test {

using officer_action_test::Bit;
using officer_action_test::DrawsBetween;
using officer_action_test::SeedDrawing;

constexpr uint32_t kOfficer = 7;
constexpr uint32_t kLinked = 8;
constexpr uint32_t kVisited = 9;
constexpr float kPi = zeb2::kPi;
// A full turn serves as the mark for "no facing wanted": Reset writes it, and a test that still
// finds it knows the handler asked for no turn.
constexpr float kNoFacing = zeb2::kTwoPi;
// Motions of the test unit: 40 the drawn shot (row flag 0), 45 with row flag 13, attack
// motions 400 (attack flag 4) and 402 (attack flag 13).
constexpr int16_t kDrawnMotion = 40;
constexpr int16_t kFlag13Motion = 45;
constexpr int16_t kFlag4Attack = 400;
constexpr int16_t kFlag13Attack = 402;
constexpr uint8_t kAiKind = 4;

// Records the item effects handed to actors.
class ItemRecorder : public CBattleActorServicesDouble {
 public:
  // Records the call and applies nothing, so a test sees both that the handover happened and at
  // which think.
  void ApplyItemEffect(uint32_t dwActor, uint32_t dwItem) override { aItems.emplace_back(dwActor, dwItem); }
  std::vector<std::pair<uint32_t, uint32_t>> aItems;
};

// The officer (side 1) faces its linked officer (side 0), which stands d ahead along +z
// and faces it back; both carry the area under them.
class RoleFightsTest : public officer_action_test::OfficerActionTest {
 protected:
  // The handlers tell the stage of a shot or attack from row flags, so these rows must carry them
  // before a test puts one of the motions on an actor.
  void ConfigureMotions(tools::UnitMotionFile& file) override {
    tools::SetUnitMotionRowFlags(file, kDrawnMotion, Bit(0), 0);
    tools::SetUnitMotionRowFlags(file, kFlag13Motion, Bit(13), 0);
    tools::SetUnitAttackRowFlags(file, kFlag4Attack, Bit(4), 0);
    tools::SetUnitAttackRowFlags(file, kFlag13Attack, Bit(13), 0);
  }
  void SetUp() override {
    OfficerActionTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function; without this test the
    // lines below would use records that were never set up.
    if (HasFatalFailure()) return;
    Activate(kOfficer, 1, 1, 10000.0f, 0.0f, 10000.0f, 0.0f);
    Activate(kLinked, 0, 1, 10000.0f, 0.0f, 11000.0f, kPi);
    Self().m_pLinked = &Record(kLinked);
    Self().m_nAiKind = kAiKind;
    Record(kLinked).m_nAiKind = kAiKind;
    SetAreas();
    // The frame count starts well above zero so that an action can be given an age: Age(181) puts
    // its start at frame 819, with no unsigned wrap.
    m_dwFrame = 1000;
    Self().m_dwActionFrame = m_dwFrame;
  }
  void SetAreas() {
    // The area id is stored in the record and does not follow the position by itself, so it is
    // looked up again whenever the pair is moved through LinkedAt.
    for (uint32_t id : {kOfficer, kLinked}) {
      Record(id).m_nAreaId = static_cast<uint8_t>(GetAreaNodeOfRecord(Record(id).m_vPos));
    }
  }
  // The linked officer d ahead of the officer along +z (at height y).
  void LinkedAt(float d, float y = 0.0f) {
    // The distance is measured from where the officer stands now, so a test that moves the officer
    // too must do that first.
    Place(kLinked, Self().m_vPos[0], y, Self().m_vPos[2] + d, kPi);
    SetAreas();
  }
  // Rewrites the start of the action rather than the clock. The age must not exceed m_dwFrame,
  // since the subtraction is unsigned.
  void Age(uint32_t dwFrames) { Self().m_dwActionFrame = m_dwFrame - dwFrames; }
  void Reset() {
    // Assigns the flags instead of clearing one, which drops the done flag and any other state of
    // the last action. Position, facing, role, motion, life and the link are left alone, so later
    // steps of a test still build on them.
    Self().m_dwFlags = kOfficerAiActive;
    Self().m_nNextAction = ACT_KEEP;
    Self().m_dwActionTimer = 0;
    Self().m_fWantFacing = kNoFacing;
    SetOfficerButtons(Self(), 0);
    Age(0);
  }
  // Attack weights: group A (column 0) and B (column 9) give the first bucket always.
  void AlwaysChooseFirst() {
    SetColumn(kAiKind, 0, 100);
    SetColumn(kAiKind, 9, 100);
  }

  S_OFFICER_AI& Self() { return Record(kOfficer); }
  bool Done() { return (Self().m_dwFlags & kOfficerAiDone) != 0; }
  uint64_t Buttons() { return GetOfficerButtons(Self()); }
};

// ---- Roles 1 and 5 -------------------------------------------------------------------------

TEST_F(RoleFightsTest, ShooterFaceOffBeyond2000ChoosesWithoutAskingCanAttack) {
  Self().m_nRole = 1;
  SetKind(kOfficer, 3);
  // A reach of 3000 covers the 2500 used first, so range cannot be what prevents the shot.
  SetRange(kAiKind, 8, 3000);  // the ranged reach
  AlwaysChooseFirst();
  Actor(kOfficer).m_Life.m_fLife = 0.0f;  // CanAttackOfficer fails

  LinkedAt(2500.0f);
  ExecuteR1FaceOff(Self());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Self().m_nNextAction, ACT_R1_SHOOT);

  Reset();
  // At 1500 the attack check counts again and fails on the life of 0, so instead of a shot the
  // officer starts a timed step of 30.
  LinkedAt(1500.0f);
  ExecuteR1FaceOff(Self());
  EXPECT_FALSE(Done());
  EXPECT_EQ(Self().m_dwActionTimer, 30u);
}

TEST_F(RoleFightsTest, ShooterFaceOffTurnsFirstAndWaitsForItsStepTimer) {
  Self().m_nRole = 1;
  // The linked officer lies at yaw 0, half a turn away. Turning comes before the wait and drops
  // the running timer from 20 to 0.
  Self().m_fFacing = kPi;
  Self().m_dwActionTimer = 20;
  ExecuteR1FaceOff(Self());
  EXPECT_FLOAT_EQ(Self().m_fWantFacing, 0.0f);
  EXPECT_EQ(Self().m_dwActionTimer, 0u);

  Self().m_fFacing = 0.0f;
  Self().m_dwActionTimer = 20;
  // An unchanged seed proves that no number was drawn, so the running timer stopped the handler
  // before it made a choice.
  const uint32_t dwSeed = GetRandomSeed();
  ExecuteR1FaceOff(Self());
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  EXPECT_FALSE(Done());
}

TEST_F(RoleFightsTest, RaisedKind32ShooterDefendsWithItsOwnChances) {
  struct Case {
    const char* szName;
    uint8_t byAiKind;
    float fHeight;
    float fFacing;  // the draw of 50 lands on h (first chance) or h - pi/2 (fourth)
  };
  const Case cases[] = {
      {"kind 32, 501 above", 32, 501.0f, 0.0f},
      {"kind 32, 500 above", 32, 500.0f, -zeb2::kHalfPi},
      {"other kind, 501 above", kAiKind, 501.0f, -zeb2::kHalfPi},
  };
  Self().m_nRole = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    Reset();
    Self().m_nAiKind = c.byAiKind;
    // Only the officer is raised; the linked officer stays at height 0, so fHeight is the full
    // height difference and 500 against 501 tests the edge.
    Place(kOfficer, 10000.0f, c.fHeight, 10000.0f, 0.0f);
    Actor(kOfficer).m_Life.m_fLife = 0.0f;  // no attack choice
    // The defence button counts as already held, because the facing is written only once it is.
    SetOfficerButtons(Self(), OfficerButtonHeld(13));
    SetRandomSeed(SeedDrawing(50));
    ExecuteR1FaceOff(Self());
    EXPECT_NEAR(Self().m_fWantFacing, c.fFacing, 1e-5f);
    EXPECT_EQ(Self().m_dwActionTimer, 30u);
  }
}

TEST_F(RoleFightsTest, Kind32ShooterReaimsEveryThinkAndWarnsAPlayersOfficer) {
  actor_test::CActionEffectsDouble effects;
  RegisterActorEffectServices(&effects);
  Self().m_nAiKind = 32;
  Record(kLinked).m_dwFlags |= kOfficerAiPlayerUnit;
  ExecuteR1Shoot(Self());
  EXPECT_FLOAT_EQ(Actor(kOfficer).m_vAimPoint[2], 11000.0f);
  EXPECT_EQ(Buttons(), kOfficerButton14);
  // The target moves from z 11000 to 10800 and the aim follows without a Reset, unlike the aim of
  // other shooters, which is fixed at the first think.
  LinkedAt(800.0f);
  ExecuteR1Shoot(Self());
  EXPECT_FLOAT_EQ(Actor(kOfficer).m_vAimPoint[2], 10800.0f);
  EXPECT_TRUE(effects.aShotWarnings.empty());

  // The warning belongs to the release of the shot: the two thinks before this motion only aimed
  // and left the list empty.
  Actor(kOfficer).m_nMotion = kDrawnMotion;
  ExecuteR1Shoot(Self());
  ASSERT_EQ(effects.aShotWarnings.size(), 1u);
  EXPECT_EQ(effects.aShotWarnings[0].first, &Actor(kOfficer));
  EXPECT_EQ(effects.aShotWarnings[0].second, &Actor(kLinked));
  EXPECT_EQ(Buttons(), kOfficerButton0);
  EXPECT_FLOAT_EQ(Self().m_fWantFacing, kNoFacing);
  EXPECT_TRUE(Done());

  // A computer officer gets no warning.
  Reset();
  Record(kLinked).m_dwFlags &= ~kOfficerAiPlayerUnit;
  // The drawn motion is still set, so this think releases again; the list keeps its one entry from
  // the player's case because Reset does not clear it.
  ExecuteR1Shoot(Self());
  EXPECT_EQ(effects.aShotWarnings.size(), 1u);
  // The double is a local of this test, so the global registration has to end before it does.
  RegisterActorEffectServices(nullptr);
}

TEST_F(RoleFightsTest, ShotAimErrorGrowsWithDistanceAndIsDrawnOnce) {
  struct Case {
    float fDistance;
    float fBound;
    int32_t nDraws;
  };
  // 4 aims exactly without a draw; far positions are capped at 20000 (error 4000).
  const Case cases[] = {{4.0f, 0.0f, 0}, {1000.0f, 200.0f, 2}, {85000.0f, 4000.0f, 2}};
  // The bound is a fifth of the distance: 1000 gives 200, and 85000 is first cut to 20000, giving
  // 4000. A drawn error costs two draws, while distance 4 costs none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fDistance);
    Reset();
    Place(kOfficer, 10000.0f, 0.0f, 10000.0f, 0.0f);
    LinkedAt(c.fDistance);
    const uint32_t dwSeed = GetRandomSeed();
    ExecuteR1Shoot(Self());
    EXPECT_EQ(DrawsBetween(dwSeed, GetRandomSeed()), c.nDraws);
    const float* pAim = Actor(kOfficer).m_vAimPoint;
    EXPECT_LE(std::fabs(pAim[0] - Record(kLinked).m_vPos[0]), c.fBound);
    EXPECT_LE(std::fabs(pAim[2] - Record(kLinked).m_vPos[2]), c.fBound);
    EXPECT_EQ(Buttons(), kOfficerButton14);
    EXPECT_FALSE(Done());
  }
  // The aim drawn at the first think stays while the linked officer moves.
  const float fAimZ = Actor(kOfficer).m_vAimPoint[2];
  // Continues the last case without a Reset, which would begin a new action and allow a new draw,
  // as it does in the loop above.
  LinkedAt(3000.0f);
  const uint32_t dwSeed = GetRandomSeed();
  ExecuteR1Shoot(Self());
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  EXPECT_FLOAT_EQ(Actor(kOfficer).m_vAimPoint[2], fAimZ);

  Actor(kOfficer).m_nMotion = kDrawnMotion;
  ExecuteR1Shoot(Self());
  EXPECT_EQ(Buttons(), kOfficerButton0);
  EXPECT_TRUE(Done());
}

TEST_F(RoleFightsTest, BackOffTurnsAwayFirstAndEndsFacingAfter180Frames) {
  Age(10);
  ExecuteR1BackOff(Self());
  // Marks the defence button as held from the think before, so that the second think writes the
  // facing away from the linked officer.
  SetOfficerButtons(Self(), OfficerButtonHeld(13));
  ExecuteR1BackOff(Self());
  EXPECT_NEAR(std::fabs(Self().m_fWantFacing), kPi, 1e-5f);
  EXPECT_FALSE(Done());

  // 181 is the first age past the window. The officer still looks away, so this think only starts
  // the turn back; it finishes once the facing is 0.
  Age(181);
  Self().m_fFacing = kPi;
  ExecuteR1BackOff(Self());
  EXPECT_FALSE(Done());
  Self().m_fFacing = 0.0f;
  ExecuteR1BackOff(Self());
  EXPECT_TRUE(Done());
}

TEST_F(RoleFightsTest, CircleLeavesTheBandAtOnce) {
  // Both values lie one unit outside the band from 500 to 1500.
  for (float d : {499.0f, 1501.0f}) {
    SCOPED_TRACE(d);
    Reset();
    LinkedAt(d);
    ExecuteR1Circle(Self());
    EXPECT_TRUE(Done());
  }
}

// ---- Roles 2, 8 and 7 ---------------------------------------------------------------------

TEST_F(RoleFightsTest, ReturnToUnitWithin500OnlyTurnsAndFinishes) {
  S_UNIT_AI& unit = UnitAi(kOfficer);
  unit.m_vPos[0] = 10000.0f;
  // The unit stands 499 behind the officer, at yaw pi. The wanted facing of 0 therefore shows a
  // turn toward the linked officer, not toward the unit.
  unit.m_vPos[2] = 10000.0f - 499.0f;
  unit.m_byNode = Self().m_nAreaId;
  Self().m_fFacing = kPi;
  ExecuteR2ReturnToUnit(Self());
  EXPECT_FLOAT_EQ(Self().m_fWantFacing, 0.0f);
  EXPECT_FALSE(Done());
  Self().m_fFacing = 0.0f;
  ExecuteR2ReturnToUnit(Self());
  EXPECT_TRUE(Done());
}

TEST_F(RoleFightsTest, VisitHandsOverAnItemThroughTheActorServices) {
  ItemRecorder items;
  RegisterBattleActorServices(&items);
  Activate(kVisited, 1, 1, 10000.0f, 0.0f, 10200.0f, kPi);
  Record(kVisited).m_nAreaId = Self().m_nAreaId;
  // The first officer slot names whom to visit; the linked officer plays no part in the handover.
  Self().m_nOfficer[0] = kVisited;

  Actor(kOfficer).m_nMotion = 0;
  ExecuteR2VisitOfficer(Self());
  EXPECT_EQ(Buttons(), kOfficerButton16);
  EXPECT_EQ(Self().m_dwActionTimer, 36u);
  EXPECT_TRUE(items.aItems.empty());

  ExecuteR2VisitOfficer(Self());  // the timer still runs
  EXPECT_TRUE(items.aItems.empty());
  EXPECT_EQ(Buttons(), 0u);

  // No frame loop counts the timer down here, so the test ends the wait by hand. Only the think
  // that finds 0 hands over the item.
  Self().m_dwActionTimer = 0;
  ExecuteR2VisitOfficer(Self());
  ASSERT_EQ(items.aItems.size(), 1u);
  EXPECT_EQ(items.aItems[0].first, kVisited);
  EXPECT_TRUE(Done());

  // A visited officer taken off the field ends the visit.
  Reset();
  Record(kVisited).m_dwFlags = 0;
  ExecuteR2VisitOfficer(Self());
  EXPECT_TRUE(Done());
  RegisterBattleActorServices(nullptr);
}

TEST_F(RoleFightsTest, PursuerWithin2000StandsAndKeepsItsAction) {
  LinkedAt(2000.0f);
  // A walking button left from before must be released, which a check starting from no buttons
  // could not show.
  SetOfficerButtons(Self(), kOfficerButton2);
  ExecuteR7Pursue(Self());
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_FALSE(Done());
  // The link still points at the record, but an officer without the active flag counts as lost.
  Record(kLinked).m_dwFlags = 0;
  ExecuteR7Pursue(Self());
  EXPECT_TRUE(Done());
}

// ---- Roles 6 and 10 -----------------------------------------------------------------------

TEST_F(RoleFightsTest, FaceOffOfRidersNeverWaits) {
  Self().m_nRole = 6;
  Actor(kOfficer).m_Life.m_fLife = 0.0f;
  // A running timer of 20 would hold back the role 1 face-off; here the choice is made in the same
  // think.
  Self().m_dwActionTimer = 20;
  ExecuteR6FaceOff(Self());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Self().m_nNextAction, ACT_R6_KEEP_DISTANCE);
}

TEST_F(RoleFightsTest, KeepDistanceByBand) {
  struct Case {
    float d;
    bool bDone;
    uint64_t qwButtons;
    float fFacing;
  };
  // At 500 it backs off (no step-back point without a map: stands), just beyond it
  // guards facing away, beyond 1000 it faces the linked officer and finishes.
  const Case cases[] = {
      {500.0f, false, 0u, kNoFacing},
      {500.5f, false, OfficerButtonHeld(5), kPi},
      {1000.0f, false, OfficerButtonHeld(5), kPi},
      {1000.5f, true, 0u, kNoFacing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    Reset();
    LinkedAt(c.d);
    SetOfficerButtons(Self(), OfficerButtonHeld(5));  // guard already held: the facing follows
    ExecuteR6KeepDistance(Self());
    EXPECT_EQ(Done(), c.bDone);
    EXPECT_EQ(Buttons(), c.qwButtons);
    // Compares absolute values because pi and -pi are the same direction, and either may come out
    // of the angle arithmetic.
    EXPECT_NEAR(std::fabs(Self().m_fWantFacing), c.fFacing, 1e-5f);
  }
}

// The fixture's world has no routes, so the real waypoint chain keeps a mover where it
// stands; here the chain answers its target as a straight run, and the map is open with
// area node 1 under both officers, so the step back 500 from the rider is accepted.
float g_vRetreatTarget[4];
// The waypoint lambda captures nothing, so what the mover asked for is passed to the test through
// these globals.
uint32_t g_dwRetreatArea = 0;

TEST_F(RoleFightsTest, KeepDistanceAt500WalksToTheStepBackPoint) {
  auto pMap = std::make_unique<CNavigationMap>();
  std::vector<uint8_t> open(kNavPlaneBytes, 0);
  pMap->Build(std::span<const uint8_t, kNavPlaneBytes>(open.data(), kNavPlaneBytes),
              std::span<const uint8_t, kNavPlaneBytes>(open.data(), kNavPlaneBytes));
  // Works on a copy of the fixture's parts, so that only the navigation map differs and BindParts
  // can restore the rest.
  S_AI_WORLD_PARTS parts = *GetAiWorldParts();
  parts.m_pNavMap = pMap.get();
  BindAiWorldParts(&parts);
  for (uint32_t x = 8; x <= 12; ++x) {
    for (uint32_t z = 8; z <= 12; ++z) {
      // With no split and a first node one past the last valid index, the cell answers its default
      // node 1, as the area check below confirms.
      S_AREA_CELL& cell = m_pState->m_AreaCell[AreaCellIndex({x, z})];
      cell.m_byDefaultNode = 1;
      cell.m_byFirstNode = kAreaNodeCount;
      cell.m_bySplit = 0;
    }
  }
  // Starts as "no area", so the later check for 1 can pass only if the waypoint hook was really
  // called.
  g_dwRetreatArea = kOfficerAiNoArea;
  GetMoverProbes().pfnChooseMoveWaypoint = [](S_OFFICER_AI*, float (&vOut)[4], uint32_t* pdwArea,
                                              const float (&vTarget)[4], uint32_t dwTargetArea) {
    for (int i = 0; i < 4; ++i) vOut[i] = g_vRetreatTarget[i] = vTarget[i];
    *pdwArea = g_dwRetreatArea = dwTargetArea;
    return false;
  };

  Reset();
  Self().m_nRole = 6;
  // Must come after the cells are filled, because LinkedAt looks up the areas of both officers
  // from them.
  LinkedAt(500.0f);
  EXPECT_EQ(Self().m_nAreaId, 1u);
  // Facing pi already points at the step-back point, 10000 - 500 = 9500 on z, so the handler walks
  // at once instead of spending this think on a turn.
  Place(kOfficer, Self().m_vPos[0], 0.0f, Self().m_vPos[2], kPi);  // already turned away
  ExecuteR6KeepDistance(Self());
  // The hook and the world parts are shared with other tests, and the map and the parts copy are
  // locals here, so both are put back before the test ends.
  RestoreMoverProbes();
  BindParts();

  EXPECT_FALSE(Done());
  EXPECT_EQ(g_dwRetreatArea, 1u);
  EXPECT_FLOAT_EQ(g_vRetreatTarget[0], 10000.0f);
  EXPECT_NEAR(g_vRetreatTarget[2], 9500.0f, 1e-2f);
  EXPECT_NE(Buttons() & kOfficerButton2, 0u);  // walking
  EXPECT_NEAR(std::fabs(Self().m_fWantFacing), kPi, 1e-4f);
}

TEST_F(RoleFightsTest, RiderChargeTurnsSideOnAndGuardsOnlyBeyond200) {
  struct Case {
    float d;
    uint64_t qwButtons;
    float fFacing;
  };
  const Case cases[] = {
      {200.0f, kOfficerButton0, kNoFacing},
      {201.0f, kOfficerButton0Guard, 0.0f},
  };
  SetRange(kAiKind, 8, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    Reset();
    LinkedAt(c.d);
    Self().m_fFacing = zeb2::kHalfPi;  // the right side toward the linked officer
    ExecuteR6ChargeNormal(Self());
    EXPECT_EQ(Buttons(), c.qwButtons);
    EXPECT_FLOAT_EQ(Self().m_fWantFacing, c.fFacing);
    EXPECT_TRUE(Done());
  }
  // Facing the linked officer it turns first.
  Reset();
  LinkedAt(200.0f);
  // With the linked officer at yaw 0, side-on means yaw pi/2. The handler asks for that turn and
  // does not charge until it is made.
  Self().m_fFacing = 0.0f;
  ExecuteR6ChargeNormal(Self());
  EXPECT_FLOAT_EQ(Self().m_fWantFacing, zeb2::kHalfPi);
  EXPECT_FALSE(Done());
}

TEST_F(RoleFightsTest, RiderComboTakesColumns25And26TogetherForButtonOne) {
  // The four columns add up to 5 + 0 + 30 + 30 = 65, above the draw of 50. With column 26 at 0
  // they reach only 35, so the same draw falls past them.
  SetRange(kAiKind, 8, 1000);
  SetColumn(kAiKind, 23, 5);
  SetColumn(kAiKind, 24, 0);
  SetColumn(kAiKind, 25, 30);
  SetColumn(kAiKind, 26, 30);
  LinkedAt(150.0f);
  Actor(kOfficer).m_nMotion = kFlag4Attack;
  SetRandomSeed(SeedDrawing(50));
  ExecuteR6Combo(Self());
  EXPECT_EQ(Buttons(), kOfficerButton1);
  EXPECT_FALSE(Done());

  // Without column 26 the draw of 50 presses nothing: the combo ends.
  SetColumn(kAiKind, 26, 0);
  Reset();
  // The first run used up its draw, so the seed is set again to give both runs the same 50. The
  // attack motion survives Reset, leaving column 26 as the only difference.
  SetRandomSeed(SeedDrawing(50));
  ExecuteR6Combo(Self());
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_TRUE(Done());
}

TEST_F(RoleFightsTest, RiderSpecialKeepsPressingWhateverTheAngle) {
  Actor(kOfficer).m_nMotion = kFlag13Attack;
  // Half a turn away from the target, so an angle test in the handler would end the action here;
  // only the age of 181 does.
  Self().m_fFacing = kPi;
  LinkedAt(150.0f);
  ExecuteR6SpecialFinish(Self());
  EXPECT_EQ(Buttons() & kOfficerButton3, kOfficerButton3);
  EXPECT_FALSE(Done());
  Age(181);
  ExecuteR6SpecialFinish(Self());
  EXPECT_TRUE(Done());
}

TEST_F(RoleFightsTest, GuardHoldDropsOutWhenTheLinkedOfficerStopsAttacking) {
  // The limit is 200 beyond the reach: 900 + 200 = 1100 still guards, and 1100.5 lets go.
  SetRange(kAiKind, 8, 900);
  Actor(kLinked).m_nMotion = kFlag4Attack;
  LinkedAt(1100.0f);
  ExecuteR6GuardHold(Self());
  EXPECT_EQ(Buttons(), kOfficerButtonGuard);
  EXPECT_FALSE(Done());
  LinkedAt(1100.5f);
  ExecuteR6GuardHold(Self());
  EXPECT_TRUE(Done());

  Reset();
  // 500 is well inside that limit, so only the change to a motion that is no attack can end the
  // guard.
  LinkedAt(500.0f);
  Actor(kLinked).m_nMotion = 1;
  ExecuteR6GuardHold(Self());
  EXPECT_TRUE(Done());
}

// ---- Roles 16, 11 and the fixed shooters ---------------------------------------------------

TEST_F(RoleFightsTest, RoleSixteenAttacksAPlayersAttackingOfficer) {
  Self().m_nRole = 16;
  // Takes chance out of the choice, so the result depends on the role, the player flag and the
  // attack motion set here.
  AlwaysChooseFirst();
  Record(kLinked).m_dwFlags |= kOfficerAiPlayerUnit;
  Actor(kLinked).m_nMotion = kFlag4Attack;
  ExecuteR16FaceOff(Self());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Self().m_nNextAction, ACT_R16_RUSH_TO_COMBO);
}

TEST_F(RoleFightsTest, RoleSixteenBackOffWithItsPointInAnotherAreaTurnsAndFinishes) {
  // The next id modulo 100 always differs from the present one, so the back-off point lies in
  // another area than the stored one. LinkedAt must not be called afterwards, as it would look up
  // the true area again.
  Self().m_nAreaId = static_cast<uint8_t>((Self().m_nAreaId + 1) % 100);
  Self().m_fFacing = kPi;
  ExecuteR16BackOff(Self());
  EXPECT_FLOAT_EQ(Self().m_fWantFacing, 0.0f);
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_FALSE(Done());
  Self().m_fFacing = 0.0f;
  ExecuteR16BackOff(Self());
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_TRUE(Done());
}

TEST_F(RoleFightsTest, RoleElevenBackOffEndsOnlyByItsWindow) {
  // The window includes its last frame: 120 still backs off and 121 ends it. Neither distance nor
  // facing changes, so age alone decides.
  for (uint32_t dwAge : {0u, 60u, 120u}) {
    Age(dwAge);
    ExecuteR11BackOff(Self());
    EXPECT_FALSE(Done()) << dwAge;
  }
  Age(121);
  ExecuteR11BackOff(Self());
  EXPECT_TRUE(Done());
}

TEST_F(RoleFightsTest, StationaryShooterNeverTurnsAndKeepsItsFirstAim) {
  Self().m_nRole = 14;
  SetKind(kOfficer, 24);
  SetRange(kAiKind, 8, 3000);  // the ranged reach
  AlwaysChooseFirst();
  Place(kOfficer, 10000.0f, 0.0f, 10000.0f, kPi);  // the linked officer stands behind
  ExecuteStationaryFaceOff(Self());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Self().m_nNextAction, ACT_R14_SHOOT);
  EXPECT_FLOAT_EQ(Self().m_fWantFacing, kNoFacing);

  Reset();
  ExecuteStationaryShoot(Self());
  EXPECT_FLOAT_EQ(Actor(kOfficer).m_vAimPoint[2], 11000.0f);
  EXPECT_EQ(Buttons(), kOfficerButton14);
  // The target moves on to z 11500 while the aim stays at 11000: this shooter keeps its first
  // point, and that point carries no random error.
  LinkedAt(1500.0f);
  ExecuteStationaryShoot(Self());
  EXPECT_FLOAT_EQ(Actor(kOfficer).m_vAimPoint[2], 11000.0f);
  EXPECT_FLOAT_EQ(Self().m_fWantFacing, kNoFacing);
  Actor(kOfficer).m_nMotion = kDrawnMotion;
  ExecuteStationaryShoot(Self());
  EXPECT_EQ(Buttons(), kOfficerButton0);
  EXPECT_TRUE(Done());
}

TEST_F(RoleFightsTest, EveryExecutionFinishesOnALostLink) {
  using FnExecute = void (*)(S_OFFICER_AI&);
  // A handler is covered only once it is listed here; the trace in the loop prints its index in
  // this table.
  const FnExecute handlers[] = {
      ExecuteR1FaceOff,      ExecuteR1BackOff,         ExecuteR1Circle,       ExecuteR1Shoot,
      ExecuteR7Pursue,       ExecuteR6FaceOff,         ExecuteR6KeepDistance, ExecuteR6PassAttack,
      ExecuteR6ChargeNormal, ExecuteR6ChargeHeavy,     ExecuteR6Combo,        ExecuteR6SpecialToFinish,
      ExecuteR6SpecialFinish, ExecuteR6GuardHold,      ExecuteR6RidePast,     ExecuteR16FaceOff,
      ExecuteR16BackOff,     ExecuteR16ChargeToCombo,  ExecuteR16Combo,       ExecuteR11FaceOff,
      ExecuteR11BackOff,     ExecuteR11RushCharge,     ExecuteStationaryFaceOff, ExecuteStationaryShoot,
  };
  for (size_t i = 0; i < std::size(handlers); ++i) {
    SCOPED_TRACE(i);
    Reset();
    Self().m_pLinked = nullptr;
    // Starts with a walking button pressed, so the check for 0 shows that losing the link also
    // releases the buttons and does not leave the officer walking.
    SetOfficerButtons(Self(), kOfficerButton2);
    handlers[i](Self());
    EXPECT_TRUE(Done());
    EXPECT_EQ(Buttons(), 0u);
  }
}

}  // namespace role_fights_test

// The abstract units' movement and the unit strategy pass: embodied units following
// their officer records, the once-a-second walk toward the waypoint (arrival, nodes,
// detours, turns, water), ship rides, stuck units, spots, units outside every area,
// outpost wear, and the pass over the battle world.
//
// The battlefield: node 1 on area cells x 0-9, node 2 on x 10-19, node 3 (a gimmick
// floor, status 5) on x 20-29, all for z 0-19. The stage's water and ship answers come
// from the test's probes.
#include "ai/unit/unit_abstract_move.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "app/core/game_random.h"
#include "ai/battle_world.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/route/stage_probes.h"
#include "ai/unit_strategy_ai.h"
#include "battle/core/game_mode_state.h"
#include "tests/ai/ai_units_fixture.h"

namespace {

constexpr float kMovePi = 3.14159265f;
constexpr float kMoveHalfPi = kMovePi / 2.0f;

// What the stage answers in these tests.
struct S_MOVE_TEST_STAGE {
  // The defaults describe a calm stage: no current, no gimmick underfoot and a ship without a
  // node. A test therefore sets just the answers it needs, and SetUp puts these values back before
  // each test.
  float fFlowHeading = kAiNoHeading;
  float fFlowStrength = 0.0f;
  uint32_t dwGimmickUnder = kNoGimmick;
  float vShip[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t dwShipNode = kAiNoNode;
};
// The probes are plain function pointers without a context argument, so their answers have to live
// in a global that both the tests and the probe functions can reach.
S_MOVE_TEST_STAGE g_MoveTestStage;

// The position is ignored, so the current is the same at each point of the field. A test can move
// a unit without changing the flow that acts on it.
void MoveTestWaterFlow(const float (&)[4], float* pfHeading, float* pfStrength) {
  *pfHeading = g_MoveTestStage.fFlowHeading;
  *pfStrength = g_MoveTestStage.fFlowStrength;
}
uint32_t MoveTestGimmickUnder(const float (&)[4]) { return g_MoveTestStage.dwGimmickUnder; }
// The gimmick number is ignored and the facing is always 0. Because the ship never turns, a
// rider's offset is a plain difference of positions, which is what the ship tests calculate with.
void MoveTestShipPose(uint32_t, float* pfFacing, float (&vPosition)[4], uint32_t* pdwNode) {
  *pfFacing = 0.0f;
  for (uint32_t i = 0; i < 4; ++i) vPosition[i] = g_MoveTestStage.vShip[i];
  *pdwNode = g_MoveTestStage.dwShipNode;
}

// Most tests build a unit with Abstract, give it a waypoint with WalkTo, then run one step with
// the world from Moves and read the battle state back. The frame passed to Moves decides whether
// the step falls on the unit's phase. Game mode, random seed and stage answers are globals, so
// SetUp and TearDown must save, reset and restore them around each test.
class UnitStrategyMoveTest : public ai_test::AiUnitsTest {
 protected:
  // A step is 60 units for each point of job speed: 5 gives 300 and 2 gives 120. The expected
  // positions below are built on these two lengths, so changing a speed in SetUp changes them too.
  static constexpr uint32_t kWalkJob = 1;  // speed 5: 300 a step
  static constexpr uint32_t kSlowJob = 2;  // speed 2: 120 a step
  static constexpr uint32_t kUnit = 7;     // its phase is frame 7
  static constexpr uint32_t kTroop = 4;
  // The phase returns every 60 frames: unit 7 steps on frames 7 and 67, and units 1 and 61 share
  // frame 1. Tests that need a second step therefore pass kPhase + 60 or simply repeat kPhase.
  static constexpr uint32_t kPhase = kUnit;
  static constexpr uint32_t kOffPhase = kUnit + 1;

  void SetUp() override {
    AiUnitsTest::SetUp();
    m_dwSavedSeed = GetRandomSeed();
    // A fixed seed makes the random detours and scatter points repeatable. Without it, checks such
    // as "the unit has left its start" would depend on whatever ran before.
    SetRandomSeed(12345);
    CGameModeState& mode = GetGameModeState();
    m_dwSavedFlags = mode.m_dwFlags;
    m_nSavedStage = mode.m_nStage;
    mode.m_dwFlags = 0;
    mode.m_nStage = 0;
    g_MoveTestStage = S_MOVE_TEST_STAGE{};
    // The cells are blanked before painting, so ground outside the three strips belongs to none of
    // nodes 1 to 3. The tests for a node without cells and for a unit outside every area depend on
    // this.
    for (S_AREA_CELL& cell : m_pState->m_AreaCell) cell = S_AREA_CELL{};
    Paint(0, 9, 1);
    Paint(10, 19, 2);
    Paint(20, 29, 3);
    m_pState->m_AreaNode[3].m_nStatus = 5;
    WriteJobs({{kWalkJob, Job(5)}, {kSlowJob, Job(2)}});
    // Side 0 is made hostile to side 1 because the outpost and fighting tests use a unit of side 0
    // against side 1.
    SetHostile(0, 1);
  }
  void TearDown() override {
    CGameModeState& mode = GetGameModeState();
    mode.m_dwFlags = m_dwSavedFlags;
    mode.m_nStage = m_nSavedStage;
    SetRandomSeed(m_dwSavedSeed);
    AiUnitsTest::TearDown();
  }

  static JobFileRecord Job(int32_t nSpeed) {
    JobFileRecord job{};
    job[0] = 1;
    job[6] = 10;  // range 1,000
    job[7] = nSpeed;
    return job;
  }
  // Area cells x0..x1 (z 0-19) become plain cells of the node.
  void Paint(uint32_t dwX0, uint32_t dwX1, uint8_t byNode) {
    for (uint32_t x = dwX0; x <= dwX1; ++x) {
      for (uint32_t z = 0; z < 20; ++z) {
        // Cells are stored column by column, x first. A cell covers 1000 units, so x 9900 lies in
        // column 9 (node 1) and x 10200 in column 10 (node 2).
        S_AREA_CELL& cell = m_pState->m_AreaCell[x * kAreaGridSize + z];
        cell.m_byDefaultNode = byNode;
        // With no first node and no split, the whole cell counts as the default node, so a node
        // lookup depends on the column alone and not on the place inside the cell.
        cell.m_byFirstNode = kAiNoNode;
        cell.m_bySplit = 0;
      }
    }
  }

  S_UNIT_MOVE_WORLD Moves(uint32_t dwFrame) {
    // The move world refers to the battle world's own records, so a step's changes show up in the
    // references the tests hold. Only the frame and the three probes are supplied by the test.
    S_UNIT_MOVE_WORLD world;
    world.unitAi = World().m_UnitAi;
    world.officerAi = World().m_OfficerAi;
    world.pNavMap = &World().m_NavMap;
    world.pSpots = &World().m_Spots;
    world.dwFrame = dwFrame;
    world.probes = {&MoveTestWaterFlow, &MoveTestGimmickUnder, &MoveTestShipPose};
    return world;
  }

  // Unit u, the only member of troop t of the side, abstract (its leader without an
  // actor) at (x, 0, z) in the node, heading 0, standing still.
  S_UNIT_AI& Abstract(uint32_t dwUnit, uint32_t dwTroop, uint32_t dwNode, float fX, float fZ, uint32_t dwSide = 0) {
    // Placing the troop and the unit again resets position and node, so loops over cases call this
    // at the start of each round to begin from the same spot.
    PlaceTroop(dwTroop, dwSide, static_cast<uint8_t>(dwNode), fX, fZ);
    S_UNIT_AI& record = PlaceUnit(dwUnit, dwTroop, static_cast<uint8_t>(dwNode), fX, fZ);
    S_UNIT& unit = Unit(dwUnit);
    // An empty second mask is what makes the unit abstract. The embodied test sets it back to 1 so
    // that the unit follows its officer record instead of walking.
    unit.m_dwSecondMask = 0;
    unit.m_dwJob = kWalkJob;
    // The node and position exist twice, in the battle state's unit and in its AI record. The
    // steps move the battle state's copy, so both are given the same start here and tests compare
    // the unit, not the record.
    unit.m_dwAreaNode = dwNode;
    unit.m_vPos[1] = 0.0f;
    unit.m_vPos[3] = 1.0f;
    unit.m_fValue6 = 0.0f;
    return record;
  }
  static void WalkTo(S_UNIT_AI& record, float fX, float fY, float fZ, uint32_t dwNode) {
    record.m_vWaypoint[0] = fX;
    record.m_vWaypoint[1] = fY;
    record.m_vWaypoint[2] = fZ;
    record.m_vWaypoint[3] = 1.0f;
    record.m_byWaypointNode = static_cast<uint8_t>(dwNode);
    // The moving flag is what makes the step walk to the waypoint. Without it the unit stays where
    // it is and only turns toward its goal facing.
    record.m_dwFlags |= kUnitAiMoving;
  }
  S_UNIT& Unit(uint32_t dwUnit) { return m_pState->m_Unit[dwUnit]; }
  CCoarseCellGrid::S_OUTPOST& Outpost(uint32_t dwX, uint32_t dwZ) {
    return m_pState->m_CoarseGrid.m_Outpost[dwX * CCoarseCellGrid::kGridSize + dwZ];
  }
  void ReadyOutpost(uint32_t dwX, uint32_t dwZ, uint8_t bySide, uint8_t byNode) {
    CCoarseCellGrid::S_OUTPOST& outpost = Outpost(dwX, dwZ);
    outpost.m_byReady = 1;
    outpost.m_bySide = bySide;
    // 60 is chosen so that both kinds of wear can be told apart: the usual wear of 25 leaves 35,
    // while a wear of 100 empties the outpost.
    outpost.m_byControl = 60;
    outpost.m_byAreaNode = byNode;
  }

  uint32_t m_dwSavedSeed = 0;
  uint32_t m_dwSavedFlags = 0;
  int32_t m_nSavedStage = 0;
};

// ---- which step a unit takes -----------------------------------------------------------

TEST_F(UnitStrategyMoveTest, AnInactiveRecordIsNotTouchedEvenByTheRideTracking) {
  GetGameModeState().m_dwFlags = kGameModeFlagGimmickFloors;
  S_UNIT_AI& record = Abstract(kUnit, kTroop, 3, 22000.0f, 5000.0f);
  // Assigning the flags outright drops the active bit. Stuck, spot and moving are all set and a
  // gimmick lies underfoot, so each kind of step would have something to do if the active bit were
  // not tested first.
  record.m_dwFlags = kUnitAiStuck | kUnitAiAtSpot;  // active bit clear
  WalkTo(record, 22000.0f, 0.0f, 6000.0f, 3);
  record.m_dwFlags &= ~static_cast<uint32_t>(kUnitAiActive);
  g_MoveTestStage.dwGimmickUnder = 7;
  const S_UNIT_AI before = record;
  for (uint32_t f : {kPhase, kOffPhase}) StepUnitStrategy(Moves(f), kUnit, false);
  EXPECT_EQ(record.m_dwFlags, before.m_dwFlags);
  EXPECT_EQ(record.m_nAwaitedGimmick, kAiNoGimmick);
  EXPECT_EQ(record.m_byStrategyCount, 0u);
  EXPECT_EQ(Unit(kUnit).m_vPos[2], 5000.0f);
}

TEST_F(UnitStrategyMoveTest, AnEmbodiedUnitFollowsItsOfficerRecordEveryFrame) {
  S_UNIT_AI& record = Abstract(kUnit, kTroop, 1, 5000.0f, 5000.0f);
  S_UNIT& unit = Unit(kUnit);
  unit.m_dwSecondMask = 1;  // the leader stands on the field
  unit.m_dwOfficerEntry = 12;
  S_OFFICER_AI& officer = World().m_OfficerAi[12];
  for (uint32_t f : {kPhase, kOffPhase}) {
    // The place differs between the two frames (3007, then 3008), so the second round can't pass
    // on what the first one left behind. The officer's height of 55 must not be copied: the unit's
    // height is expected to be 0.
    const float fX = 3000.0f + static_cast<float>(f);
    officer.m_vPos[0] = fX;
    officer.m_vPos[1] = 55.0f;
    officer.m_vPos[2] = 4000.0f;
    officer.m_fFacing = 1.0f;
    officer.m_nAreaId = kAiNoNode;  // 128 is kept as 127
    WalkTo(record, 9000.0f, 0.0f, 9000.0f, 1);
    record.m_byActionRequest = 3;
    StepUnitStrategy(Moves(f), kUnit, false);
    EXPECT_EQ(unit.m_vPos[0], fX) << f;
    EXPECT_EQ(unit.m_vPos[1], 0.0f);
    EXPECT_EQ(unit.m_vPos[2], 4000.0f);
    EXPECT_EQ(unit.m_fValue6, 1.0f);
    EXPECT_EQ(unit.m_dwAreaNode, 127u);
    // These are the marks of a reset target, as ResetUnitAiTarget leaves them: no action request,
    // no moving flag, and the waypoint back at the record's own place.
    EXPECT_EQ(record.m_byActionRequest, 0u);
    EXPECT_EQ(record.m_dwFlags & kUnitAiMoving, 0u);
    EXPECT_EQ(record.m_vWaypoint[0], record.m_vPos[0]);
  }
}

TEST_F(UnitStrategyMoveTest, AnAbstractUnitStepsOnlyOnItsPhaseAtHalfSpeedAfterActing) {
  struct Case {
    uint32_t dwFrame;
    bool bActed;
    float fZ;
  };
  // Frame 8 is off the phase, so nothing moves. Frame 7 gives the full 300, and frame 67, the next
  // phase, gives 150 because the unit has already acted.
  for (const Case& c : {Case{kOffPhase, false, 5000.0f}, Case{kPhase, false, 5300.0f}, Case{kPhase + 60, true, 5150.0f}}) {
    S_UNIT_AI& record = Abstract(kUnit, kTroop, 1, 5000.0f, 5000.0f);
    WalkTo(record, 5000.0f, 0.0f, 9000.0f, 1);
    StepUnitStrategy(Moves(c.dwFrame), kUnit, c.bActed);
    EXPECT_EQ(Unit(kUnit).m_vPos[2], c.fZ) << c.dwFrame << " " << c.bActed;
  }
}

// ---- the walk ----------------------------------------------------------------------------

TEST_F(UnitStrategyMoveTest, WalkEndsByNode) {
  struct Case {
    const char* pszName;
    float fStartX;
    float fWaypointX, fWaypointY, fWaypointZ;
    uint32_t dwWaypointNode;
    bool bDetour;      // a random point within 2,000 inside node 1
    float fX, fY, fZ;  // else the end
    uint32_t dwNode;
  };
  // All cases step 300. In the first the waypoint is 200 away, so the unit lands exactly on it and
  // takes its height of 77; in the second it is 4000 away and the height stays 0. The others would
  // end at x 10200 in node 2, which is allowed only when the waypoint's node is 2. The last guards
  // against a match through the cell's empty first node, which holds the same "no node" value.
  const Case aCases[] = {
      {"exact arrival takes the waypoint's height", 5000.0f, 5000.0f, 77.0f, 5200.0f, 1, false, 5000.0f, 77.0f, 5200.0f, 1},
      {"a shorter step keeps the height", 5000.0f, 5000.0f, 77.0f, 9000.0f, 1, false, 5000.0f, 0.0f, 5300.0f, 1},
      {"into the waypoint's node", 9900.0f, 10500.0f, 0.0f, 5000.0f, 2, false, 10200.0f, 0.0f, 5000.0f, 2},
      {"neither node: a detour in its own", 9900.0f, 10500.0f, 0.0f, 5000.0f, 3, true, 0.0f, 0.0f, 0.0f, 1},
      {"a waypoint without a node is no cell's empty part", 9900.0f, 10500.0f, 0.0f, 5000.0f, kAiNoNode, true, 0.0f,
       0.0f, 0.0f, 1},
  };
  for (const Case& c : aCases) {
    S_UNIT_AI& record = Abstract(kUnit, kTroop, 1, c.fStartX, 5000.0f);
    WalkTo(record, c.fWaypointX, c.fWaypointY, c.fWaypointZ, c.dwWaypointNode);
    StepUnitAbstractMove(Moves(kPhase), kUnit, false);
    const S_UNIT& unit = Unit(kUnit);
    EXPECT_EQ(unit.m_dwAreaNode, c.dwNode) << c.pszName;
    if (c.bDetour) {
      // The detour point is random, so its exact place is not compared. It must lie within 2000 of
      // the start, still be on node 1's ground, and differ from the start.
      const float vStart[4] = {c.fStartX, 0.0f, 5000.0f, 1.0f};
      EXPECT_LE(GetDistanceXZ(unit.m_vPos, vStart), 2000.0f) << c.pszName;
      EXPECT_EQ(GetAreaNodeOfRecord(unit.m_vPos), 1u) << c.pszName;
      EXPECT_NE(unit.m_vPos[0], c.fStartX) << c.pszName;
    } else {
      EXPECT_EQ(unit.m_vPos[0], c.fX) << c.pszName;
      EXPECT_EQ(unit.m_vPos[1], c.fY) << c.pszName;
      EXPECT_EQ(unit.m_vPos[2], c.fZ) << c.pszName;
    }
  }
}

TEST_F(UnitStrategyMoveTest, ADetourThatFindsNoPointOfItsNodeStays) {
  // The unit's node has no cells: ten random points miss it.
  S_UNIT_AI& record = Abstract(kUnit, kTroop, 5, 9900.0f, 5000.0f);
  // A full step would reach x 10200 in node 2, which is neither the unit's node 5 nor the
  // waypoint's node 3, so a detour is tried. When it finds nothing, the unit must keep both its
  // place and its node.
  WalkTo(record, 10500.0f, 0.0f, 5000.0f, 3);
  StepUnitAbstractMove(Moves(kPhase), kUnit, false);
  EXPECT_EQ(Unit(kUnit).m_vPos[0], 9900.0f);
  EXPECT_EQ(Unit(kUnit).m_vPos[2], 5000.0f);
  EXPECT_EQ(Unit(kUnit).m_dwAreaNode, 5u);
}

TEST_F(UnitStrategyMoveTest, TurnsAreLimitedToAQuarterTurn) {
  struct Case {
    float fTarget, fCurrent, fExpected;
  };
  // The turn is measured the short way round, capped at pi/2 and then wrapped. From 2.9 to -1.0
  // the short way is +2.383, so the cap applies: 2.9 + 1.571 = 4.471, which wraps to -1.812.
  const Case aCases[] = {
      {kMovePi, 0.0f, kMoveHalfPi},          // more than a quarter left
      {-2.0f, 0.0f, -kMoveHalfPi},           // more than a quarter right
      {1.0f, 0.0f, 1.0f},                    // within reach
      {-3.0f, 3.0f, -3.0f},                  // across the seam, within reach
      {0.0f, 3.0f, 3.0f - kMoveHalfPi},      // the short way round
      {-1.0f, 2.9f, 2.9f + kMoveHalfPi - 2.0f * kMovePi},  // the result wrapped into (-pi, pi]
  };
  for (const Case& c : aCases) {
    EXPECT_NEAR(TurnTowardLimited(c.fTarget, c.fCurrent), c.fExpected, 1e-5f) << c.fTarget << " from " << c.fCurrent;
  }
  // Standing still, the unit turns toward its goal facing a quarter turn a second.
  S_UNIT_AI& record = Abstract(kUnit, kTroop, 1, 5000.0f, 5000.0f);
  record.m_fGoalFacing = kMovePi;
  StepUnitAbstractMove(Moves(kPhase), kUnit, false);
  EXPECT_NEAR(Unit(kUnit).m_fValue6, kMoveHalfPi, 1e-6f);
  StepUnitAbstractMove(Moves(kPhase + 60), kUnit, false);
  EXPECT_NEAR(Unit(kUnit).m_fValue6, kMovePi, 1e-6f);
  EXPECT_EQ(Unit(kUnit).m_vPos[0], 5000.0f);
  EXPECT_EQ(Unit(kUnit).m_vPos[2], 5000.0f);
}

TEST_F(UnitStrategyMoveTest, WaterCurrentsLengthenShortenOrReverseTheStep) {
  g_MoveTestStage.fFlowStrength = 120.0f;
  g_MoveTestStage.fFlowHeading = 0.0f;
  struct Case {
    float fYaw, fChange;
  };
  // The change is not a cosine of the angle. At 0, 45, 90 and 180 degrees from a flow of 120 it is
  // 1, 0.25, -0.5 and -1 times the strength, so even a current straight across slows the unit by
  // 60.
  for (const Case& c : {Case{0.0f, 120.0f}, Case{kMovePi / 4.0f, 30.0f}, Case{kMoveHalfPi, -60.0f}, Case{kMovePi, -120.0f}}) {
    // The outputs start at 9 so that a call which leaves them unwritten fails the checks.
    float fHeading = 9.0f;
    float fChange = 9.0f;
    const float vAt[4] = {5000.0f, 0.0f, 5000.0f, 1.0f};
    GetWaterCurrentEffect(Moves(0), vAt, c.fYaw, &fHeading, &fChange);
    EXPECT_NEAR(fChange, c.fChange, 1e-3f) << c.fYaw;
    EXPECT_EQ(fHeading, 0.0f);
  }
  g_MoveTestStage.fFlowStrength = 0.0f;
  g_MoveTestStage.fFlowHeading = 1.0f;
  float fHeading = 9.0f;
  float fChange = 9.0f;
  const float vAt[4] = {5000.0f, 0.0f, 5000.0f, 1.0f};
  GetWaterCurrentEffect(Moves(0), vAt, 0.0f, &fHeading, &fChange);
  // A current without strength has no direction either: the probe's heading of 1 is not passed on,
  // and both results are 0.
  EXPECT_EQ(fHeading, 0.0f);
  EXPECT_EQ(fChange, 0.0f);
}

TEST_F(UnitStrategyMoveTest, AgainstAStrongerCurrentTheUnitDriftsDownstreamInsideItsNode) {
  m_pState->m_AreaNode[1].m_nStatus = 3;
  g_MoveTestStage.fFlowStrength = 140.0f;  // against a step of 120: 20 downstream
  // Current toward +z, the unit walking toward -z.
  S_UNIT_AI& record = Abstract(kUnit, kTroop, 1, 5000.0f, 5000.0f);
  // The starting heading of 0.5 matches neither the walk toward -z nor the flow toward +z, so
  // finding it unchanged shows that a drifting unit isn't turned either way.
  Unit(kUnit).m_fValue6 = 0.5f;
  Unit(kUnit).m_dwJob = kSlowJob;
  g_MoveTestStage.fFlowHeading = 0.0f;
  WalkTo(record, 5000.0f, 0.0f, 1000.0f, 1);
  StepUnitAbstractMove(Moves(kPhase), kUnit, false);
  EXPECT_NEAR(Unit(kUnit).m_vPos[2], 5020.0f, 1e-3f);
  EXPECT_NEAR(Unit(kUnit).m_vPos[0], 5000.0f, 1e-3f);
  EXPECT_EQ(Unit(kUnit).m_fValue6, 0.5f) << "the heading is kept";
  EXPECT_EQ(Unit(kUnit).m_dwAreaNode, 1u);

  // Current toward +x at the node's edge: the drift would leave node 1 and is refused.
  S_UNIT_AI& edge = Abstract(kUnit, kTroop, 1, 9990.0f, 5000.0f);
  Unit(kUnit).m_dwJob = kSlowJob;
  g_MoveTestStage.fFlowHeading = kMoveHalfPi;
  WalkTo(edge, 5000.0f, 0.0f, 5000.0f, 1);
  StepUnitAbstractMove(Moves(kPhase), kUnit, false);
  EXPECT_EQ(Unit(kUnit).m_vPos[0], 9990.0f);
  EXPECT_EQ(Unit(kUnit).m_dwAreaNode, 1u);
}

TEST_F(UnitStrategyMoveTest, Stage22InTheChallengeModeHasNoAbstractMoves) {
  S_UNIT_AI& record = Abstract(kUnit, kTroop, 1, 2000.0f, 5000.0f);
  ReadyOutpost(1, 1, 1, 1);  // next to the unit's coarse cell (0, 1)
  CGameModeState& mode = GetGameModeState();
  mode.m_nStage = 22;
  mode.m_dwFlags = kGameModeFlagChallenge;
  WalkTo(record, 2000.0f, 0.0f, 9000.0f, 1);
  StepUnitStrategy(Moves(kPhase), kUnit, false);
  EXPECT_EQ(Unit(kUnit).m_vPos[2], 5000.0f);
  EXPECT_EQ(Outpost(1, 1).m_byControl, 60u);
  // The same stage outside the challenge mode walks and wears.
  mode.m_dwFlags = 0;
  // The first step changed nothing, so the same unit and waypoint serve again. A single phase step
  // now does both jobs: it walks 300 and wears the neighbouring outpost from 60 to 35.
  StepUnitStrategy(Moves(kPhase), kUnit, false);
  EXPECT_EQ(Unit(kUnit).m_vPos[2], 5300.0f);
  EXPECT_EQ(Outpost(1, 1).m_byControl, 35u);
}

// ---- placement ---------------------------------------------------------------------------

TEST_F(UnitStrategyMoveTest, PlacementStoresTheNodeCappedAndLeadersMayKeepTheirGoalFacing) {
  S_UNIT_AI& record = Abstract(kUnit, kTroop, 1, 5000.0f, 5000.0f);
  record.m_fGoalFacing = 2.0f;
  const float vAt[4] = {6000.0f, 10.0f, 7000.0f, 1.0f};
  PlaceUnitAt(Moves(0), kUnit, kAiNoNode, vAt, 1.0f);
  EXPECT_EQ(Unit(kUnit).m_dwAreaNode, 127u);
  EXPECT_EQ(Unit(kUnit).m_vPos[1], 10.0f);
  EXPECT_EQ(Unit(kUnit).m_fValue6, 1.0f);
  // Bit 5 of the troop's second flags lets its leader keep the goal facing of 2.0 instead of the
  // heading of 1.0 passed in. The earlier call without the bit used the passed heading.
  m_pState->m_Troop[kTroop].m_wFlags2 |= 1u << 5;
  PlaceUnitAt(Moves(0), kUnit, 2, vAt, 1.0f);
  EXPECT_EQ(Unit(kUnit).m_dwAreaNode, 2u);
  EXPECT_EQ(Unit(kUnit).m_fValue6, 2.0f) << "the troop's leader";
  // Position 1 no longer points to this unit, so the flag has no effect on it and the passed
  // heading of 1.0 is stored again.
  m_pState->m_Troop[kTroop].m_dwLeaderPosition = 1;  // another member leads
  PlaceUnitAt(Moves(0), kUnit, 2, vAt, 1.0f);
  EXPECT_EQ(Unit(kUnit).m_fValue6, 1.0f);
}

TEST_F(UnitStrategyMoveTest, MoveUnitToFindsTheNodeMovesTheLeadersTroopAndForgetsTheTarget) {
  S_UNIT_AI& record = Abstract(kUnit, kTroop, 1, 5000.0f, 5000.0f);
  WalkTo(record, 9000.0f, 0.0f, 9000.0f, 1);
  record.m_byActionRequest = 1;
  Unit(kUnit).m_fValue6 = 0.75f;
  const float vTo[4] = {15000.0f, 0.0f, 6000.0f, 1.0f};
  // No node is passed: it is looked up from the target, and x 15000 is column 15, so node 2. The
  // heading is kept, and the troop moves along because the unit is its leader.
  MoveUnitTo(Moves(0), kUnit, vTo);
  EXPECT_EQ(Unit(kUnit).m_vPos[0], 15000.0f);
  EXPECT_EQ(Unit(kUnit).m_dwAreaNode, 2u);
  EXPECT_EQ(Unit(kUnit).m_fValue6, 0.75f);
  EXPECT_EQ(m_pState->m_Troop[kTroop].m_vPos[0], 15000.0f);
  EXPECT_EQ(record.m_dwFlags & kUnitAiMoving, 0u);
  EXPECT_EQ(record.m_byActionRequest, 0u);
  // An inactive record is not moved.
  record.m_dwFlags = 0;
  const float vBack[4] = {1000.0f, 0.0f, 1000.0f, 1.0f};
  MoveUnitTo(Moves(0), kUnit, vBack);
  EXPECT_EQ(Unit(kUnit).m_vPos[0], 15000.0f);
}

// ---- stuck units, spots, units outside every area -----------------------------------------

TEST_F(UnitStrategyMoveTest, AStuckUnitScattersWithin3000InsideItsNode) {
  S_UNIT_AI& record = Abstract(kUnit, kTroop, 1, 5000.0f, 5000.0f);
  WalkTo(record, 9000.0f, 0.0f, 9000.0f, 1);
  // With both flags set, one step handles only the stuck flag and leaves the spot flag for a later
  // step, so the unit is not moved twice at once.
  record.m_dwFlags |= kUnitAiStuck | kUnitAiAtSpot;
  StepUnitStrategy(Moves(kPhase), kUnit, false);
  const float vStart[4] = {5000.0f, 0.0f, 5000.0f, 1.0f};
  EXPECT_EQ(record.m_dwFlags & kUnitAiStuck, 0u);
  EXPECT_NE(record.m_dwFlags & kUnitAiAtSpot, 0u) << "one flag a step";
  EXPECT_EQ(record.m_dwFlags & kUnitAiMoving, 0u);
  EXPECT_LE(GetDistanceXZ(Unit(kUnit).m_vPos, vStart), 3000.0f);
  EXPECT_EQ(GetAreaNodeOfRecord(Unit(kUnit).m_vPos), 1u);
  EXPECT_EQ(Unit(kUnit).m_dwAreaNode, 1u);
}

TEST_F(UnitStrategyMoveTest, AUnitAtASpotStands250BehindTheNearestReachableSpot) {
  S_BATTLE_SPOT& spot = World().m_Spots.m_B[2];
  spot.m_vPos[0] = 15000.0f;
  spot.m_vPos[2] = 5000.0f;
  spot.m_fFacing = 0.0f;
  spot.m_nKey = 1505;
  spot.m_byNode = 2;
  S_UNIT_AI& record = Abstract(kUnit, kTroop, 1, 5000.0f, 5000.0f);
  record.m_fFacing = 0.25f;
  record.m_dwFlags |= kUnitAiAtSpot;
  // The unreachable spot still uses up the flag although the unit doesn't move, which is why the
  // flag has to be set again before the second half of the test.
  m_pState->m_AreaNode[1].m_wRoute[3][2] = 0xffff;  // unreachable: only the flag goes
  StepUnitStrategy(Moves(kPhase), kUnit, false);
  EXPECT_EQ(record.m_dwFlags & kUnitAiAtSpot, 0u);
  EXPECT_EQ(Unit(kUnit).m_vPos[0], 5000.0f);

  m_pState->m_AreaNode[1].m_wRoute[3][2] = 10;
  record.m_dwFlags |= kUnitAiAtSpot;
  StepUnitStrategy(Moves(kPhase), kUnit, false);
  EXPECT_NEAR(Unit(kUnit).m_vPos[0], 15000.0f, 1e-2f);
  // The spot faces 0, which is +z, so 250 behind it is z 5000 - 250 = 4750.
  EXPECT_NEAR(Unit(kUnit).m_vPos[2], 4750.0f, 1e-2f);
  EXPECT_EQ(Unit(kUnit).m_dwAreaNode, 2u);
  // The heading comes from the unit's AI record (0.25), not from the spot, whose facing is 0.
  EXPECT_EQ(Unit(kUnit).m_fValue6, 0.25f);
}

TEST_F(UnitStrategyMoveTest, AUnitOutsideEveryAreaIsPutIntoTheNearestOne) {
  // z 20500 is row 20, one past the painted rows 0 to 19, and the unit is stored with node 0. The
  // nearest ground is just one row away, so a move of at most 1500 is enough.
  S_UNIT_AI& record = Abstract(kUnit, kTroop, 0, 10500.0f, 20500.0f);
  WalkTo(record, 9000.0f, 0.0f, 9000.0f, 1);
  StepUnitStrategy(Moves(kOffPhase), kUnit, false);  // off its phase too
  const S_UNIT& unit = Unit(kUnit);
  EXPECT_NE(unit.m_dwAreaNode, 0u);
  // The test doesn't insist on a particular node. What matters is that the stored node agrees with
  // the one looked up from the new position.
  EXPECT_EQ(unit.m_dwAreaNode, GetAreaNodeOfRecord(unit.m_vPos));
  const float vStart[4] = {10500.0f, 0.0f, 20500.0f, 1.0f};
  EXPECT_LE(GetDistanceXZ(unit.m_vPos, vStart), 1500.0f);
  EXPECT_EQ(record.m_dwFlags & kUnitAiMoving, 0u);
}

// ---- ships -------------------------------------------------------------------------------

class UnitStrategyShipTest : public UnitStrategyMoveTest {
 protected:
  void SetUp() override {
    // The base SetUp must run first, because it clears the game mode flags and the stage answers
    // that are set right after it.
    UnitStrategyMoveTest::SetUp();
    GetGameModeState().m_dwFlags = kGameModeFlagGimmickFloors;
    g_MoveTestStage.dwGimmickUnder = 7;
    SetShip(21000.0f, 4000.0f);
    g_MoveTestStage.dwShipNode = 3;
  }
  static void SetShip(float fX, float fZ) {
    g_MoveTestStage.vShip[0] = fX;
    g_MoveTestStage.vShip[1] = 30.0f;
    g_MoveTestStage.vShip[2] = fZ;
    g_MoveTestStage.vShip[3] = 1.0f;
  }
};

TEST_F(UnitStrategyShipTest, AUnitOnADeckRidesWithTheShipAtItsOffset) {
  S_UNIT_AI& record = Abstract(kUnit, kTroop, 3, 22000.0f, 5000.0f);
  StepUnitStrategy(Moves(kOffPhase), kUnit, false);
  EXPECT_EQ(record.m_nAwaitedGimmick, 7);
  // The first step on the deck only records the offset, unit minus ship: 22000 - 21000 = 1000, 0 -
  // 30 = -30 and 5000 - 4000 = 1000.
  EXPECT_EQ(record.m_vStrategy[0], 1000.0f);
  EXPECT_EQ(record.m_vStrategy[1], -30.0f);
  EXPECT_EQ(record.m_vStrategy[2], 1000.0f);

  // The ship sails 200: the unit comes along (height 0); within 250 of its record's
  // place its target is kept.
  SetShip(21200.0f, 4000.0f);
  record.m_vPos[0] = 22000.0f;
  WalkTo(record, 22000.0f, 0.0f, 9000.0f, 3);
  StepUnitStrategy(Moves(kOffPhase), kUnit, false);
  // The new place is the ship plus the offset: 21200 + 1000 = 22200, with a height of 30 - 30 = 0.
  // That is 200 from the record's x of 22000, within the 250 that keeps the target.
  EXPECT_EQ(Unit(kUnit).m_vPos[0], 22200.0f);
  EXPECT_EQ(Unit(kUnit).m_vPos[1], 0.0f);
  EXPECT_EQ(Unit(kUnit).m_vPos[2], 5000.0f);
  EXPECT_EQ(Unit(kUnit).m_dwAreaNode, 3u);
  EXPECT_NE(record.m_dwFlags & kUnitAiMoving, 0u);

  // 251 from the record's place: the target is reset before the unit is placed.
  struct Case {
    float fRecordX;
    bool bReset;
  };
  // The ship carries the unit to 21700 + 1000 = 22700. That is 249 from a record at 22451, so the
  // walk goes on, but 251 from one at 22449, so the target is reset.
  for (const Case& c : {Case{22451.0f, false}, Case{22449.0f, true}}) {
    SetShip(21700.0f, 4000.0f);  // carries the unit to x 22700
    record.m_vStrategy[0] = 1000.0f;
    record.m_vPos[0] = c.fRecordX;
    WalkTo(record, 22000.0f, 0.0f, 9000.0f, 3);
    RideGimmickStep(Moves(kOffPhase), kUnit, 7);
    EXPECT_EQ(Unit(kUnit).m_vPos[0], 22700.0f);
    EXPECT_EQ((record.m_dwFlags & kUnitAiMoving) == 0, c.bReset) << c.fRecordX;
  }
}

TEST_F(UnitStrategyShipTest, OnItsPhaseARiderWalksTheDeckWhileItsShipIsUnderfoot) {
  struct Case {
    uint32_t dwUnder;
    float fX;  // where it ends
  };
  // The step ends on gimmick 7's floor: it walks; on no floor: the ship carries it.
  for (const Case& c : {Case{7, 22300.0f}, Case{kNoGimmick, 22000.0f}}) {
    S_UNIT_AI& record = Abstract(kUnit, kTroop, 3, 22000.0f, 5000.0f);
    // The ride is entered by hand. The ship at (21000, 4000) plus this offset is exactly where the
    // unit stands, so being carried leaves x at 22000 and only a walked step can bring it to
    // 22300.
    record.m_nAwaitedGimmick = 7;
    record.m_vStrategy[0] = 1000.0f;
    record.m_vStrategy[2] = 1000.0f;
    record.m_vPos[0] = 22000.0f;
    WalkTo(record, 29000.0f, 0.0f, 5000.0f, 3);
    g_MoveTestStage.dwGimmickUnder = c.dwUnder;
    RideGimmickStep(Moves(kPhase), kUnit, 7);
    EXPECT_EQ(Unit(kUnit).m_vPos[0], c.fX) << c.dwUnder;
  }
}

TEST_F(UnitStrategyShipTest, ThirtyStepsWithoutAFloorReleaseTheRider) {
  S_UNIT_AI& record = Abstract(kUnit, kTroop, 3, 22000.0f, 5000.0f);
  StepUnitStrategy(Moves(kOffPhase), kUnit, false);
  ASSERT_EQ(record.m_nAwaitedGimmick, 7);
  g_MoveTestStage.dwGimmickUnder = kNoGimmick;
  // Each step without a floor counts, off the phase too. The ride survives counts 1 to 30 and the
  // next step ends it, so a short gap in the floor answers doesn't throw a rider off.
  for (uint32_t i = 1; i <= 30; ++i) {
    StepUnitStrategy(Moves(kOffPhase), kUnit, false);
    ASSERT_EQ(record.m_byStrategyCount, i);
    ASSERT_EQ(record.m_nAwaitedGimmick, 7);
  }
  StepUnitStrategy(Moves(kOffPhase), kUnit, false);
  EXPECT_EQ(record.m_nAwaitedGimmick, kAiNoGimmick);
  EXPECT_EQ(record.m_vStrategy[0], 0.0f);
  EXPECT_EQ(record.m_vStrategy[3], 1.0f);
  // Off the floor nodes the ride is forgotten at once.
  record.m_nAwaitedGimmick = 7;
  record.m_byStrategyCount = 12;
  // Node 1 is not a gimmick floor, so the wait of 30 steps doesn't apply: a single call drops the
  // ride and clears the count.
  Unit(kUnit).m_dwAreaNode = 1;
  TrackUnitGimmickRide(Moves(kOffPhase), kUnit);
  EXPECT_EQ(record.m_nAwaitedGimmick, kAiNoGimmick);
  EXPECT_EQ(record.m_byStrategyCount, 0u);
}

// ---- outposts ----------------------------------------------------------------------------

TEST_F(UnitStrategyMoveTest, OutpostsAreWornFromTheNeighbouringCoarseCellsInOrder) {
  // The unit in coarse cell (0, 5); its own cell and its neighbours hold hostile outposts.
  Abstract(kUnit, kTroop, 1, 2000.0f, 22000.0f);
  const uint32_t aCells[][2] = {{0, 5}, {1, 5}, {0, 4}, {0, 6}};
  for (const auto& cell : aCells) ReadyOutpost(cell[0], cell[1], 1, 1);
  // Each call wears one outpost, the first suitable one in the order +x, -z, +z. The -x side lies
  // off the grid here because the unit is in column 0. Each change below disqualifies the current
  // choice, so the next call moves on to the next neighbour.
  ASSERT_TRUE(WearNearbyOutposts(kUnit));
  EXPECT_EQ(Outpost(1, 5).m_byControl, 35u);
  EXPECT_EQ(Outpost(0, 4).m_byControl, 60u);
  Outpost(1, 5).m_byReady = 0;
  ASSERT_TRUE(WearNearbyOutposts(kUnit));
  EXPECT_EQ(Outpost(0, 4).m_byControl, 35u);
  Outpost(0, 4).m_bySide = 0;  // the unit's own side
  ASSERT_TRUE(WearNearbyOutposts(kUnit));
  EXPECT_EQ(Outpost(0, 6).m_byControl, 35u);
  Outpost(0, 6).m_byAreaNode = 9;  // not linked to the unit's node
  // By now (1, 5) is not ready, (0, 4) belongs to the unit's side and (0, 6) lies in an unlinked
  // node, so no neighbour qualifies and the call returns false.
  EXPECT_FALSE(WearNearbyOutposts(kUnit));
  EXPECT_EQ(Outpost(0, 5).m_byControl, 60u) << "the unit's own cell is never worn";

  // A troop of level 3 or more wears 100: the outpost falls and is no longer ready.
  Outpost(0, 6).m_byAreaNode = 1;
  m_pState->m_Troop[kTroop].m_dwLevelCopy = 3;
  ASSERT_TRUE(WearNearbyOutposts(kUnit));
  // The outpost was already down to 35, so a wear of 100 must stop at 0 and not wrap around in the
  // unsigned control value.
  EXPECT_EQ(Outpost(0, 6).m_byControl, 0u);
  EXPECT_EQ(Outpost(0, 6).m_byReady, 0u);
}

// ---- the pass ----------------------------------------------------------------------------

TEST_F(UnitStrategyMoveTest, ThePassActsThenStepsEachUnitAndTracksTroopLeaders) {
  CBattleWorld& world = World();
  // On frame 1 units 1 and 61 step, since 61 leaves remainder 1 when divided by 60. Unit 2 has a
  // waypoint as well but has to wait for frame 2, so its position must not change.
  world.m_dwFrameCounter = 1;  // unit 1's phase
  S_UNIT_AI& fighter = Abstract(1, 5, 1, 5000.0f, 5000.0f, 0);
  WalkTo(fighter, 5000.0f, 0.0f, 9000.0f, 1);
  S_UNIT_AI& target = Abstract(2, 6, 1, 5500.0f, 5000.0f, 1);
  WalkTo(target, 5500.0f, 0.0f, 9000.0f, 1);
  fighter.m_byActionRequest = 1;
  fighter.m_pTarget = &target;
  S_UNIT_AI& walker = Abstract(61, 7, 1, 7000.0f, 5000.0f, 0);  // also on frame 1's phase
  WalkTo(walker, 7000.0f, 0.0f, 9000.0f, 1);
  const uint32_t dwStrength = Unit(2).m_dwStrength;

  UpdateUnitStrategyAi(world);
  EXPECT_EQ(Unit(1).m_vPos[2], 5150.0f) << "it fought, then walked at half speed";
  EXPECT_EQ(Unit(61).m_vPos[2], 5300.0f);
  EXPECT_EQ(Unit(2).m_vPos[2], 5000.0f) << "not its phase";
  // The size of the loss is left open here. That the fighter acted is shown by its half step of
  // 150 next to the walker's full 300.
  EXPECT_LE(Unit(2).m_dwStrength, dwStrength);
  EXPECT_EQ(m_pState->m_Troop[5].m_vPos[2], 5150.0f) << "troops follow their leaders";
  EXPECT_EQ(m_pState->m_Troop[7].m_vPos[2], 5300.0f);
}

}  // namespace

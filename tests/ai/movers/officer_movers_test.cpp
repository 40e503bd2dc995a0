#include "ai/movers/officer_movers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/driver/officer_commands.h"
#include "ai/world/ai_records.h"
#include "engine/system/math_values.h"
#include "tests/ai/movers/mover_probe_fakes.h"

namespace {

using mover_test::g_MoverFake;
using mover_test::PointAlong;

constexpr float kMoverDeg = zeb2::kPi / 180.0f;
constexpr float kMoverNoWish = zeb2::kTwoPi;
constexpr uint32_t kMoverArea = 5;
constexpr float kMoverX = 50125.0f;  // the centre of a navigation cell
constexpr float kMoverZ = 50125.0f;

class OfficerMoverTest : public mover_test::MoverFakeTest {
 protected:
  void SetUp() override {
    MoverFakeTest::SetUp();
    InitOfficerAiRecord(&m_Officer, 3);
    m_Officer.m_dwFlags = kOfficerAiActive;
    m_Officer.m_vPos[0] = kMoverX;
    m_Officer.m_vPos[2] = kMoverZ;
    m_Officer.m_vPos[3] = 1.0f;
    m_Officer.m_nAreaId = kMoverArea;
    m_Officer.m_fFacing = 0.0f;
    m_Officer.m_fWantFacing = kMoverNoWish;
    m_Officer.m_pUnitAi = &m_Unit;
    WaypointAt(0.0f, 2000.0f);
  }
  // The chain answers a waypoint at this heading and distance, in the officer's area.
  void WaypointAt(float fHeading, float fDistance) {
    PointAlong(kMoverX, kMoverZ, fHeading, fDistance, g_MoverFake.m_vWaypoint);
    g_MoverFake.m_dwWaypointArea = kMoverArea;
  }
  bool Move(float fStop = 50.0f) {
    const float vTarget[4] = {kMoverX, 0.0f, kMoverZ + 5000.0f, 1.0f};
    return MoveTowardPosition(&m_Officer, vTarget, kMoverArea, fStop);
  }
  uint64_t Buttons() const { return GetOfficerButtons(m_Officer); }
  bool Flag(uint32_t dwBit) const { return (m_Officer.m_dwFlags & dwBit) != 0; }
  void ExpectTurnedInPlace(float fHeading) {
    EXPECT_EQ(Buttons(), 0u);
    EXPECT_NEAR(m_Officer.m_fWantFacing, fHeading, 1e-5f);
    EXPECT_TRUE(Flag(kOfficerAiKeepFacing));
    EXPECT_FALSE(Flag(kOfficerAiKeepMovement));
  }

  S_OFFICER_AI m_Officer{};
  S_UNIT_AI m_Unit{};
};

TEST_F(OfficerMoverTest, WithinTheStopDistanceInTheTargetAreaNothingMoves) {
  SetOfficerButtons(m_Officer, kOfficerButtonGuard);
  const float vNear[4] = {kMoverX + 30.0f, 0.0f, kMoverZ + 30.0f, 1.0f};
  EXPECT_FALSE(MoveTowardPosition(&m_Officer, vNear, kMoverArea, 50.0f));
  EXPECT_EQ(Buttons(), kOfficerButtonGuard);
  EXPECT_EQ(g_MoverFake.m_nChainCalls, 0);
  // The same point counted in another area is still to be reached.
  EXPECT_TRUE(MoveTowardPosition(&m_Officer, vNear, kMoverArea + 1, 50.0f));
  EXPECT_EQ(g_MoverFake.m_nChainCalls, 1);
}

TEST_F(OfficerMoverTest, AWaypointInTheOwnCellStopsTheOfficerButTheMoveGoesOn) {
  WaypointAt(0.0f, 40.0f);
  // A unit told to stand holds button 15.
  m_Unit.m_dwFlags = kUnitAiLongIdle;
  EXPECT_TRUE(Move(50.0f));
  EXPECT_EQ(Buttons(), kOfficerButton15);
  EXPECT_TRUE(Flag(kOfficerAiKeepMovement));
  EXPECT_FALSE(Flag(kOfficerAiKeepFacing));
  EXPECT_EQ(m_Officer.m_fWantFacing, kMoverNoWish);
  // Held already: the set is left as it is (no second press).
  SetOfficerButtons(m_Officer, OfficerButtonHeld(15));
  EXPECT_TRUE(Move(50.0f));
  EXPECT_EQ(Buttons(), OfficerButtonHeld(15));
  // Any other unit just stops.
  m_Unit.m_dwFlags = 0;
  EXPECT_TRUE(Move(50.0f));
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_FALSE(Flag(kOfficerAiKeepMovement));
  // Outside the stop distance, or counted in another area, it walks on.
  g_MoverFake.m_dwWaypointArea = kMoverArea + 1;
  EXPECT_TRUE(Move(50.0f));
  EXPECT_EQ(Buttons(), kOfficerButton2);
}

TEST_F(OfficerMoverTest, FarOffHeadingsTurnInPlaceAndNearOnesWalk) {
  struct Case {
    float m_fOffDeg;
    bool m_bRiding;
    uint64_t m_qwButtons;  // 0: turned in place
  };
  const Case aCases[] = {
      {46.0f, false, 0}, {-46.0f, false, 0}, {44.0f, false, kOfficerButton2}, {-44.0f, false, kOfficerButton2},
      {0.0f, false, kOfficerButton2}, {44.0f, true, kOfficerButton4}, {170.0f, false, 0},
  };
  for (const Case& c : aCases) {
    SetUp();
    g_MoverFake.m_bRiding = c.m_bRiding;
    m_Officer.m_fFacing = 1.0f;
    const float fHeading = 1.0f + c.m_fOffDeg * kMoverDeg;
    WaypointAt(fHeading, 3000.0f);
    EXPECT_TRUE(Move()) << c.m_fOffDeg;
    EXPECT_EQ(Buttons(), c.m_qwButtons) << c.m_fOffDeg;
    EXPECT_NEAR(AbsAngleDelta(m_Officer.m_fWantFacing, fHeading), 0.0f, 1e-4f) << c.m_fOffDeg;
    EXPECT_TRUE(Flag(kOfficerAiKeepFacing)) << c.m_fOffDeg;
    EXPECT_EQ(Flag(kOfficerAiKeepMovement), c.m_qwButtons == kOfficerButton2) << c.m_fOffDeg;
    TearDown();
  }
}

TEST_F(OfficerMoverTest, ABlockedWayAheadTurnsInPlaceAndLooksFurtherWhenRiding) {
  g_MoverFake.m_bDropAhead = true;
  EXPECT_TRUE(Move());
  ExpectTurnedInPlace(0.0f);
  EXPECT_FALSE(g_MoverFake.m_bDropFromAhead);
  g_MoverFake.m_bRiding = true;
  SetRandomSeed(1);  // first draw 16838 % 100 = 38: no random turn
  EXPECT_TRUE(Move());
  ExpectTurnedInPlace(0.0f);
  EXPECT_TRUE(g_MoverFake.m_bDropFromAhead);
}

TEST_F(OfficerMoverTest, ANonFiniteWaypointLeavesTheOfficerInPlaceWithoutAFlag) {
  SetOfficerButtons(m_Officer, kOfficerButton2);
  m_Officer.m_dwFlags |= kOfficerAiKeepMovement | kOfficerAiKeepFacing;
  const uint32_t dwFlagsBefore = m_Officer.m_dwFlags & ~(kOfficerAiKeepMovement | kOfficerAiKeepFacing);
  g_MoverFake.m_vWaypoint[0] = std::nanf("");
  EXPECT_TRUE(Move());
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_EQ(m_Officer.m_fWantFacing, kMoverNoWish);
  EXPECT_EQ(m_Officer.m_dwFlags, dwFlagsBefore);
  g_MoverFake.m_vWaypoint[0] = INFINITY;
  EXPECT_TRUE(MoveTowardPositionGuarded(&m_Officer, g_MoverFake.m_vWaypoint, kMoverArea, 50.0f));
  EXPECT_EQ(Buttons(), 0u);
  WalkTowardHeading(&m_Officer, std::nanf(""));
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_EQ(m_Officer.m_dwFlags, dwFlagsBefore);
}

TEST_F(OfficerMoverTest, SteeringTakesTheFirstOpenQuarterTurnInTheSidesSense) {
  struct Case {
    uint32_t m_dwSide;
    bool m_bRiding;
    float m_fExpected;  // relative to the heading
    int m_nBlockedTurns;
  };
  // Side bit 0 set turns one way (+), clear the other (-); each blocked candidate adds a
  // further quarter turn; the fourth candidate is the heading again.
  const Case aCases[] = {
      {1, false, 0.5f, 0}, {2, false, -0.5f, 0}, {1, true, 1.0f, 1}, {0, false, -1.5f, 2},
  };
  const float fHeading = 0.3f;
  for (const Case& c : aCases) {
    SetUp();
    g_MoverFake.m_dwSide = c.m_dwSide;
    g_MoverFake.m_bRiding = c.m_bRiding;
    g_MoverFake.m_NavBlocked = {fHeading};
    const float fSense = (c.m_dwSide & 1u) != 0 ? 1.0f : -1.0f;
    for (int k = 1; k <= c.m_nBlockedTurns; ++k) {
      // Alternate the blocking probe: the map for odd turns, the stage for even ones.
      const float f = WrapAngleDelta(fHeading, -fSense * k * zeb2::kHalfPi);
      (k % 2 ? g_MoverFake.m_StageBlocked : g_MoverFake.m_NavBlocked).push_back(f);
    }
    const float fSteered = SteerAroundObstacles(&m_Officer, fHeading);
    EXPECT_NEAR(AbsAngleDelta(fSteered, WrapAngleDelta(fHeading, -c.m_fExpected * zeb2::kPi)), 0.0f, 1e-5f)
        << c.m_dwSide << " " << c.m_nBlockedTurns;
    EXPECT_TRUE(Flag(kOfficerAiSteered));
    EXPECT_EQ(g_MoverFake.m_fLastProbeDistance, c.m_bRiding ? 300.0f : 100.0f);
    TearDown();
  }
  // An open way ahead keeps the heading and sets no flag.
  SetUp();
  EXPECT_EQ(SteerAroundObstacles(&m_Officer, fHeading), fHeading);
  EXPECT_FALSE(Flag(kOfficerAiSteered));
  EXPECT_EQ(g_MoverFake.m_NavProbes.size(), 1u);
  // A stage piece ahead alone is enough to search.
  g_MoverFake.m_StageBlocked = {fHeading};
  EXPECT_NE(SteerAroundObstacles(&m_Officer, fHeading), fHeading);
  EXPECT_TRUE(Flag(kOfficerAiSteered));
}

TEST_F(OfficerMoverTest, AllCandidatesBlockedGiveARandomHeadingAndBit5) {
  g_MoverFake.m_bAllBlocked = true;
  for (uint32_t dwSeed : {0u, 1u, 77u, 0xffffffffu, 123456789u}) {
    SetRandomSeed(dwSeed);
    m_Officer.m_dwFlags = kOfficerAiActive;
    g_MoverFake.m_NavProbes.clear();
    const float fSteered = SteerAroundObstacles(&m_Officer, 0.3f);
    const uint32_t dwDraw = (dwSeed * 1103515245u + 12345u) >> 16;
    EXPECT_FLOAT_EQ(fSteered, static_cast<float>(dwDraw * (2.0 * 3.14159265358979323846) / 65536.0 -
                                                 3.14159265358979323846));
    EXPECT_GE(fSteered, -zeb2::kPi);
    EXPECT_LT(fSteered, zeb2::kPi);
    EXPECT_TRUE(Flag(kOfficerAiSteered));
    EXPECT_EQ(g_MoverFake.m_NavProbes.size(), 8u);  // the heading and seven candidates
  }
}

TEST_F(OfficerMoverTest, ARiderTurnsAtRandomOnOneThinkInFive) {
  g_MoverFake.m_bRiding = true;
  const float fHeading = 90.0f * kMoverDeg;
  WaypointAt(fHeading, 3000.0f);
  const uint32_t dwSeed = 99;
  SetRandomSeed(dwSeed);
  constexpr int kThinks = 1000;
  int nRandomTurns = 0;
  for (int i = 0; i < kThinks; ++i) {
    m_Officer.m_dwFlags = kOfficerAiActive;
    ASSERT_TRUE(Move());
    // The random turn clears bit 9; the ordinary turn in place sets it.
    EXPECT_EQ(Buttons(), 0u);
    if (!Flag(kOfficerAiKeepFacing)) ++nRandomTurns;
  }
  EXPECT_EQ(nRandomTurns, mover_test::CountDrawsAtLeast(dwSeed, kThinks, 80));
  EXPECT_NEAR(nRandomTurns, kThinks / 5, kThinks / 20);
  // On foot no draw is taken.
  g_MoverFake.m_bRiding = false;
  const uint32_t dwBefore = GetRandomSeed();
  Move();
  EXPECT_EQ(GetRandomSeed(), dwBefore);
}

TEST_F(OfficerMoverTest, MoveTowardLinkedWithoutALinkWritesNothing) {
  m_Officer.m_pLinked = nullptr;
  m_Officer.m_dwFlags |= kOfficerAiKeepMovement;
  SetOfficerButtons(m_Officer, kOfficerButton2);
  S_OFFICER_AI before;
  std::memcpy(&before, &m_Officer, sizeof before);
  EXPECT_FALSE(MoveTowardLinked(&m_Officer, 50.0f));
  EXPECT_FALSE(TurnTowardLinked(&m_Officer, 0.1f));
  EXPECT_EQ(std::memcmp(&before, &m_Officer, sizeof before), 0);
  EXPECT_EQ(g_MoverFake.m_nChainCalls, 0);
  // With a link the officer heads for it, and arrives at its side.
  S_OFFICER_AI linked{};
  std::memcpy(&linked, &m_Officer, sizeof linked);
  linked.m_vPos[2] = kMoverZ + 40.0f;
  m_Officer.m_pLinked = &linked;
  EXPECT_FALSE(MoveTowardLinked(&m_Officer, 50.0f));
  linked.m_vPos[0] = kMoverX + 1000.0f;
  EXPECT_TRUE(MoveTowardLinked(&m_Officer, 50.0f));
  EXPECT_TRUE(TurnTowardLinked(&m_Officer, 0.1f));
  EXPECT_NEAR(m_Officer.m_fWantFacing, GetYawTo(m_Officer.m_vPos, linked.m_vPos), 1e-6f);
}

TEST_F(OfficerMoverTest, TheGuardedMoverGuardsWhereThePlainOneStopsOrTurns) {
  // Waypoint within 120 in the own cell: guard held.
  WaypointAt(0.0f, 100.0f);
  const float vTarget[4] = {kMoverX, 0.0f, kMoverZ + 5000.0f, 1.0f};
  EXPECT_TRUE(MoveTowardPositionGuarded(&m_Officer, vTarget, kMoverArea, 50.0f));
  EXPECT_EQ(Buttons(), kOfficerButtonGuard);
  // Blocked ahead: the guard goes up first, facing follows once it is held alone.
  SetUp();
  g_MoverFake.m_bDropAhead = true;
  EXPECT_TRUE(MoveTowardPositionGuarded(&m_Officer, vTarget, kMoverArea, 50.0f));
  EXPECT_EQ(Buttons(), kOfficerButtonGuard);
  EXPECT_EQ(m_Officer.m_fWantFacing, kMoverNoWish);
  SetOfficerButtons(m_Officer, OfficerButtonHeld(5));
  EXPECT_TRUE(MoveTowardPositionGuarded(&m_Officer, vTarget, kMoverArea, 50.0f));
  EXPECT_NEAR(m_Officer.m_fWantFacing, 0.0f, 1e-6f);
  // Open and aligned on foot: button 2 held; riding: button 4, never a random turn.
  SetUp();
  EXPECT_TRUE(MoveTowardPositionGuarded(&m_Officer, vTarget, kMoverArea, 50.0f));
  EXPECT_EQ(Buttons(), kOfficerButton2);
  EXPECT_TRUE(Flag(kOfficerAiKeepMovement));
  g_MoverFake.m_bRiding = true;
  WaypointAt(90.0f * kMoverDeg, 3000.0f);
  const uint32_t dwSeed = GetRandomSeed();
  EXPECT_TRUE(MoveTowardPositionGuarded(&m_Officer, vTarget, kMoverArea, 50.0f));
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  ExpectTurnedInPlace(90.0f * kMoverDeg);
}

TEST_F(OfficerMoverTest, WalkingAHeadingHonoursTheTurnOnlyAndNoRandomActions) {
  m_Officer.m_nAction = 44;
  WalkTowardHeading(&m_Officer, 0.1f);
  ExpectTurnedInPlace(0.1f);
  m_Officer.m_nAction = 1;
  WalkTowardHeading(&m_Officer, 0.1f);
  EXPECT_EQ(Buttons(), kOfficerButton2);
  // Action 35 draws nothing even riding.
  g_MoverFake.m_bRiding = true;
  m_Officer.m_nAction = 35;
  const uint32_t dwSeed = GetRandomSeed();
  WalkTowardHeading(&m_Officer, 0.1f);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  EXPECT_EQ(Buttons(), kOfficerButton4);
}

TEST_F(OfficerMoverTest, KindsThatOnlyTurnUseTheAltMover) {
  g_MoverFake.m_nKind = 23;
  WaypointAt(0.2f, 3000.0f);
  EXPECT_TRUE(Move());
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_NEAR(m_Officer.m_fWantFacing, 0.2f, 1e-5f);
  EXPECT_TRUE(Flag(kOfficerAiKeepFacing));
  // Far off outside an idle motion: it waits.
  g_MoverFake.m_nKind = 26;
  g_MoverFake.m_bIdle = false;
  WaypointAt(1.0f, 3000.0f);
  EXPECT_TRUE(Move());
  EXPECT_EQ(m_Officer.m_fWantFacing, kMoverNoWish);
  // On its waypoint: everything dropped, no button 15 even for standing units.
  m_Unit.m_dwFlags = kUnitAiLongIdle;
  WaypointAt(0.0f, 30.0f);
  EXPECT_TRUE(Move());
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_FALSE(Flag(kOfficerAiKeepFacing));
}

TEST_F(OfficerMoverTest, TurningOperationsByAngleAndMotion) {
  struct Case {
    const char* m_pName;
    float m_fHeading;
    bool m_bIdle;
    float m_fWish;  // kMoverNoWish: waits
    uint64_t m_qwButtons;
  };
  // The officer faces 0; TurnOrGuard measures from its back (pi).
  const Case aCases[] = {
      {"turn near", 0.3f, false, 0.3f, 0},          {"turn far busy", 0.5f, false, kMoverNoWish, 0},
      {"turn far idle", 0.5f, true, 0.5f, 0},       {"b18 far idle", 0.5f, true, 0.5f, kOfficerButton18},
      {"b18 far busy", 0.5f, false, kMoverNoWish, 0},    {"guard behind", 3.0f, false, 3.0f, kOfficerButtonGuard},
      {"guard front busy", 0.0f, false, kMoverNoWish, 0}, {"guard front idle", 0.0f, true, 0.0f, kOfficerButtonGuard},
  };
  for (const Case& c : aCases) {
    SetUp();
    g_MoverFake.m_bIdle = c.m_bIdle;
    const std::string name = c.m_pName;
    if (name.rfind("turn", 0) == 0) TurnTowardHeading(&m_Officer, c.m_fHeading);
    if (name.rfind("b18", 0) == 0) TurnTowardHeadingB18(&m_Officer, c.m_fHeading);
    if (name.rfind("guard", 0) == 0) TurnOrGuard(&m_Officer, c.m_fHeading);
    EXPECT_EQ(m_Officer.m_fWantFacing, c.m_fWish) << name;
    EXPECT_EQ(Buttons(), c.m_qwButtons) << name;
    EXPECT_EQ(Flag(kOfficerAiKeepFacing), c.m_fWish != kMoverNoWish) << name;
    TearDown();
  }
  SetUp();
  EXPECT_FALSE(TurnIfAngleAbove(&m_Officer, 0.5f, 0.4f));
  EXPECT_EQ(m_Officer.m_fWantFacing, kMoverNoWish);
  EXPECT_TRUE(TurnIfAngleAbove(&m_Officer, 0.5f, -0.6f));
  EXPECT_EQ(m_Officer.m_fWantFacing, -0.6f);
  EXPECT_FALSE(Flag(kOfficerAiKeepFacing));
}

TEST_F(OfficerMoverTest, TheWideTurnFacesTheFollowWaypointWithoutAButton) {
  const float vTarget[4] = {kMoverX, 0.0f, kMoverZ + 5000.0f, 1.0f};
  const float vNear[4] = {kMoverX, 0.0f, kMoverZ + 450.0f, 1.0f};
  EXPECT_FALSE(FaceTowardPositionWide(&m_Officer, vNear, kMoverArea));
  // Cannot approach along the heading, ground ahead outside the SoukaArea: turn in place.
  g_MoverFake.m_bCanApproach = false;
  WaypointAt(0.2f, 3000.0f);
  EXPECT_TRUE(FaceTowardPositionWide(&m_Officer, vTarget, kMoverArea));
  ExpectTurnedInPlace(0.2f);
  // No ground there (or SoukaArea): the fine turn rule; 0.2 is within pi/8, so no wish.
  g_MoverFake.m_bGround = false;
  EXPECT_TRUE(FaceTowardPositionWide(&m_Officer, vTarget, kMoverArea));
  EXPECT_EQ(m_Officer.m_fWantFacing, kMoverNoWish);
  EXPECT_FALSE(Flag(kOfficerAiKeepFacing));
  g_MoverFake.m_bCanApproach = true;
  g_MoverFake.m_bGround = true;
  WaypointAt(0.5f, 3000.0f);
  SetOfficerButtons(m_Officer, kOfficerButton2);
  EXPECT_TRUE(FaceTowardPositionWide(&m_Officer, vTarget, kMoverArea));
  ExpectTurnedInPlace(0.5f);
  // The follow waypoint within 500 in the own cell and area: everything dropped.
  WaypointAt(0.5f, 100.0f);
  EXPECT_TRUE(FaceTowardPositionWide(&m_Officer, vTarget, kMoverArea));
  EXPECT_EQ(m_Officer.m_fWantFacing, kMoverNoWish);
}

}  // namespace

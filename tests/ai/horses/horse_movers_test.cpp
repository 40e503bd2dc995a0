/*
 * Checks how a horse's AI record is steered, walked, run and warped against faked answers for
 * area, route, obstacles and player distance. The fixture binds one horse record to an action
 * context and fills g_MoverFake; a test adjusts the fake, calls a mover and reads the outcome from
 * the record's buttons, flags, wanted facing or goal. MoveHorseTo and RunHorseTo return false on
 * arrival and true otherwise, so a horse that was just stopped can still report true. Random
 * choices draw from a shared seed, so tests that depend on a draw set it first.
 */
#include "ai/horses/horse_movers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/driver/officer_commands.h"
#include "engine/system/math_values.h"
#include "tests/ai/movers/mover_probe_fakes.h"

namespace {

using mover_test::g_MoverFake;
using mover_test::PointAlong;

constexpr float kHorseDeg = zeb2::kPi / 180.0f;
// A stopped horse carries this in m_fWantFacing. A full turn lies outside the -pi to pi range of
// steered headings, so it cannot be mistaken for one.
constexpr float kHorseNoWish = zeb2::kTwoPi;
constexpr uint32_t kHorseArea = 5;
constexpr float kHX = 30125.0f;
constexpr float kHZ = 60125.0f;

class HorseMoverTest : public mover_test::MoverFakeTest {
 protected:
  void SetUp() override {
    MoverFakeTest::SetUp();
    InitHorseAiRecord(&m_Horse, 4);
    m_Horse.m_vPos[0] = kHX;
    m_Horse.m_vPos[2] = kHZ;
    m_Horse.m_vPos[3] = 1.0f;
    m_Horse.m_fFacing = 0.0f;
    m_Context.m_pCurrent = &m_Horse;
    g_MoverFake.m_dwArea = kHorseArea;
    WaypointAt(0.0f, 2000.0f);
  }
  void WaypointAt(float fHeading, float fDistance) {
    PointAlong(kHX, kHZ, fHeading, fDistance, g_MoverFake.m_vWaypoint);
    g_MoverFake.m_dwWaypointArea = kHorseArea;
  }
  // Joins both button words, so a comparison with 0 also catches a bit left in the upper word.
  uint64_t Buttons() const {
    return m_Horse.m_dwButtons[0] | (static_cast<uint64_t>(m_Horse.m_dwButtons[1]) << 32);
  }
  bool Flag(uint32_t dwBit) const { return (m_Horse.m_dwFlags & dwBit) != 0; }
  const float m_vTarget[4] = {kHX, 0.0f, kHZ + 6000.0f, 1.0f};

  S_HORSE_AI m_Horse{};
  CHorseActions m_Context;
};

TEST_F(HorseMoverTest, AnArrivedHorseIsLeftAsItWas) {
  // Bits set beforehand tell a record that was left alone from one that was stopped, since
  // stopping clears them.
  m_Horse.m_dwButtons[0] = 0x800010;
  m_Horse.m_dwFlags |= kHorseAiKeepMovement;
  // 60 away with a reach of 100 and in the same area, so the horse has arrived; the zero chain
  // calls below show that this is settled before a route is looked up.
  const float vNear[4] = {kHX + 60.0f, 0.0f, kHZ, 1.0f};
  EXPECT_FALSE(MoveHorseTo(&m_Context, vNear, kHorseArea, 100.0f));
  EXPECT_FALSE(RunHorseTo(&m_Context, vNear, kHorseArea, 100.0f));
  EXPECT_EQ(m_Horse.m_dwButtons[0], 0x800010u);
  EXPECT_TRUE(Flag(kHorseAiKeepMovement));
  EXPECT_EQ(g_MoverFake.m_nChainCalls, 0);
  // Its area is taken from the position: counted elsewhere it still moves.
  g_MoverFake.m_dwArea = kHorseArea + 1;
  EXPECT_TRUE(MoveHorseTo(&m_Context, vNear, kHorseArea, 100.0f));
}

TEST_F(HorseMoverTest, AWaypointWithin120InTheOwnCellStopsTheHorse) {
  WaypointAt(0.0f, 110.0f);
  m_Horse.m_dwButtons[0] = 0x800010;
  // The waypoint is 110 away but the target 6000, so the horse stops while the move itself still
  // counts as unfinished.
  EXPECT_TRUE(MoveHorseTo(&m_Context, m_vTarget, kHorseArea, 100.0f));
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_EQ(m_Horse.m_fWantFacing, kHorseNoWish);
  EXPECT_FALSE(Flag(kHorseAiKeepFacing));
}

TEST_F(HorseMoverTest, FiftyDegreesOffTurnsInPlaceOnAboutOneThinkInTen) {
  const float fHeading = 50.0f * kHorseDeg;
  WaypointAt(fHeading, 3000.0f);
  const uint32_t dwSeed = 4321;
  SetRandomSeed(dwSeed);
  constexpr int kThinks = 2000;
  int nTurnsInPlace = 0;
  for (int i = 0; i < kThinks; ++i) {
    // Cleared on each pass because KeepFacing is the one sign that separates the two outcomes; the
    // buttons are 0 in both.
    m_Horse.m_dwFlags = 0;
    ASSERT_TRUE(MoveHorseTo(&m_Context, m_vTarget, kHorseArea, 100.0f));
    EXPECT_EQ(Buttons(), 0u);
    EXPECT_NEAR(m_Horse.m_fWantFacing, fHeading, 1e-5f);
    // The random turn stops the horse (bit 3 clear); facing while standing keeps bit 3.
    if (!Flag(kHorseAiKeepFacing)) ++nTurnsInPlace;
  }
  // The helper gets the same seed, number of thinks and threshold of 90, so the counts agree only
  // while the mover consumes its draws in step with it. An additional draw per think would break
  // this line even if the rate stayed near a tenth.
  EXPECT_EQ(nTurnsInPlace, mover_test::CountDrawsAtLeast(dwSeed, kThinks, 90));
  // 2000 thinks should give about 200 turns, with 50 allowed either way.
  EXPECT_NEAR(nTurnsInPlace, kThinks / 10, kThinks / 40);
  // Within 45 degrees it walks on button 4.
  WaypointAt(40.0f * kHorseDeg, 3000.0f);
  EXPECT_TRUE(MoveHorseTo(&m_Context, m_vTarget, kHorseArea, 100.0f));
  EXPECT_EQ(Buttons(), kOfficerButton4);
  EXPECT_TRUE(Flag(kHorseAiKeepFacing));
  EXPECT_FALSE(Flag(kHorseAiKeepMovement));
  // A drop ahead (looked for from 100 ahead) only faces.
  g_MoverFake.m_bDropAhead = true;
  EXPECT_TRUE(MoveHorseTo(&m_Context, m_vTarget, kHorseArea, 100.0f));
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_TRUE(g_MoverFake.m_bDropFromAhead);
}

TEST_F(HorseMoverTest, AnUnstickingHorseOnlyTurns) {
  m_Horse.m_nAction = kHorseActUnstick;
  for (uint32_t dwSeed = 0; dwSeed < 200; ++dwSeed) {
    SetRandomSeed(dwSeed);
    m_Horse.m_dwButtons[0] = 0;
    m_Horse.m_dwButtons[1] = 0;
    // Headings run from 0 to 1.9 in steps of 0.1, ten seeds each, so they fall on both sides of
    // the 45 degree limit (about 0.785).
    WalkHorseOnHeading(&m_Context, 0.1f * static_cast<float>(dwSeed % 20));
    EXPECT_EQ(Buttons(), 0u) << dwSeed;
  }
  // Control case: with another action a small heading does press button 4, so the zeros above come
  // from the unstick action.
  m_Horse.m_nAction = 1;
  SetRandomSeed(1);
  WalkHorseOnHeading(&m_Context, 0.2f);
  EXPECT_EQ(Buttons(), kOfficerButton4);
}

TEST_F(HorseMoverTest, RunningHoldsButton5WhereMovingPressesButton4) {
  WaypointAt(0.1f, 3000.0f);
  SetRandomSeed(1);
  EXPECT_TRUE(MoveHorseTo(&m_Context, m_vTarget, kHorseArea, 100.0f));
  EXPECT_EQ(Buttons(), kOfficerButton4);
  // Clears button 4 left by the move, so the buttons read after the run are its own.
  StopHorse(&m_Context);
  const uint32_t dwSeed = GetRandomSeed();
  EXPECT_TRUE(RunHorseTo(&m_Context, m_vTarget, kHorseArea, 100.0f));
  EXPECT_EQ(Buttons(), kOfficerButtonGuard);  // button 5 pressed and held
  EXPECT_TRUE(Flag(kHorseAiKeepMovement));
  EXPECT_EQ(GetRandomSeed(), dwSeed);  // no random turn
  // Held alone on the next think, button 5 steers the horse.
  m_Horse.m_dwButtons[0] = 1u << 24;
  EXPECT_TRUE(RunHorseTo(&m_Context, m_vTarget, kHorseArea, 100.0f));
  EXPECT_NEAR(m_Horse.m_fWantFacing, 0.1f, 1e-5f);
  EXPECT_TRUE(Flag(kHorseAiKeepFacing));
  // Beyond 45 degrees the run stops to turn.
  WaypointAt(1.0f, 3000.0f);
  // 1.0 radian is about 57 degrees, past the 45 degree limit.
  EXPECT_TRUE(RunHorseTo(&m_Context, m_vTarget, kHorseArea, 100.0f));
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_NEAR(m_Horse.m_fWantFacing, 1.0f, 1e-5f);
}

TEST_F(HorseMoverTest, WarpingAsksForAWholeCellAndPlayersFarEnough) {
  struct Case {
    const char* m_pName;
    uint32_t m_dwSplit;
    float m_fToHorse, m_fToPoint, m_fMinimum;
    bool m_bWarped;
  };
  // Close to the largest float, so a distance with no player near passes whatever minimum is asked
  // for.
  constexpr float kFar = 3.4e38f;
  const Case aCases[] = {
      {"no player, minimum 0", 0, kFar, kFar, 0.0f, true},
      {"players far", 0, 5000.0f, 5000.0f, 2000.0f, true},
      {"player near the horse", 0, 1000.0f, 5000.0f, 2000.0f, false},
      {"player near the point", 0, 5000.0f, 1999.0f, 2000.0f, false},
      {"split cell", 1, kFar, kFar, 0.0f, false},
      {"shared split", 5, kFar, kFar, 0.0f, false},
      {"off the field", 6, kFar, kFar, 0.0f, false},
  };
  const float vPoint[4] = {12000.0f, 0.0f, 13000.0f, 1.0f};
  for (const Case& c : aCases) {
    // Rebuilds horse and fakes for each case, so a warp flag or goal from the previous one cannot
    // leak in.
    SetUp();
    g_MoverFake.m_dwSplit = c.m_dwSplit;
    g_MoverFake.m_fPlayerToHorse = c.m_fToHorse;
    g_MoverFake.m_fPlayerToPoint = c.m_fToPoint;
    g_MoverFake.m_fFloor = 321.0f;
    m_Horse.m_dwButtons[0] = 0x800010;
    EXPECT_EQ(WarpHorseTo(&m_Context, vPoint, c.m_fMinimum), c.m_bWarped) << c.m_pName;
    EXPECT_EQ(Flag(kHorseAiWarp), c.m_bWarped) << c.m_pName;
    EXPECT_EQ(Buttons(), 0u) << c.m_pName;  // stopped in every case
    if (c.m_bWarped) {
      EXPECT_EQ(m_Horse.m_vGoal[0], 12000.0f);
      // The height comes from the floor under the point, not from the point's own 0.
      EXPECT_EQ(m_Horse.m_vGoal[1], 321.0f);
      EXPECT_EQ(m_Horse.m_vGoal[2], 13000.0f);
      EXPECT_EQ(m_Horse.m_vGoal[3], 1.0f);
    }
    TearDown();
  }
  // Sets the fixture up again after the loop's last TearDown, which also gives the framework's own
  // TearDown something to undo.
  SetUp();
  const float vBroken[4] = {std::nanf(""), 0.0f, 100.0f, 1.0f};
  EXPECT_FALSE(WarpHorseTo(&m_Context, vBroken, 0.0f));
  EXPECT_FALSE(Flag(kHorseAiWarp));
}

TEST_F(HorseMoverTest, SteeringProbes300InThePoolIndexSenseAndSetsNoFlag) {
  // The lowest index bit picks the side tried: with 0.2 blocked, horse 4 turns to 0.2 - pi/2,
  // about -1.37, and horse 7 to 0.2 + pi/2, about 1.77.
  for (uint32_t dwIndex : {4u, 7u}) {
    SetUp();
    m_Horse.m_nHorseIndex = dwIndex;
    g_MoverFake.m_NavBlocked = {0.2f};
    const float fSteered = SteerHorseAround(&m_Context, 0.2f);
    const float fExpected = 0.2f + ((dwIndex & 1u) != 0 ? 1.0f : -1.0f) * zeb2::kHalfPi;
    EXPECT_NEAR(fSteered, fExpected, 1e-5f) << dwIndex;
    EXPECT_EQ(g_MoverFake.m_fLastProbeDistance, 300.0f);
    EXPECT_EQ(m_Horse.m_dwFlags, 0u);
    TearDown();
  }
  SetUp();
  // With no free heading left the result is a random one, so just its range can be checked.
  g_MoverFake.m_bAllBlocked = true;
  const float fRandom = SteerHorseAround(&m_Context, 0.2f);
  EXPECT_GE(fRandom, -zeb2::kPi);
  EXPECT_LT(fRandom, zeb2::kPi);
  EXPECT_EQ(m_Horse.m_dwFlags, 0u);
}

TEST_F(HorseMoverTest, ANonFiniteWaypointOrHeadingStopsTheHorseInPlace) {
  m_Horse.m_dwButtons[0] = 0x800010;
  m_Horse.m_dwFlags = kHorseAiKeepFacing | kHorseAiKeepMovement;
  g_MoverFake.m_vWaypoint[2] = std::nanf("");
  EXPECT_TRUE(MoveHorseTo(&m_Context, m_vTarget, kHorseArea, 100.0f));
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_EQ(m_Horse.m_dwFlags, 0u);
  EXPECT_EQ(m_Horse.m_fWantFacing, kHorseNoWish);
  // The first call cleared the buttons, so they are set again to show that the infinite heading
  // stops the horse too.
  m_Horse.m_dwButtons[0] = 0x800010;
  WalkHorseOnHeading(&m_Context, INFINITY);
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_EQ(m_Horse.m_dwFlags, 0u);
}

}  // namespace

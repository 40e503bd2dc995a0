// The shared geometry and colour operations: the ground under an effect over water,
// stage collision and terrain; random points drawn in the generator's order; colours
// unpacked and tinted by the stage.
#include "effect/effect_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/core/game_random.h"
#include "app/game_flow.h"
#include "battle/troops/player_info.h"
#include "tests/effect/effect_hub_fixture.h"

namespace effect_test {
namespace {

// A stage of switches: which parts exist and what each answers.
struct SGroundStage {
  bool bGimmick = false;
  float fGimmick = 0.0f;
  bool bWater = false;
  float fWater = 0.0f;
  bool bBurned = false;  // cell flag bit 1
  bool bColl = false;
  float fColl = 0.0f;
  bool bTerrain = false;
  float fTerrain = 0.0f;
};
// The callbacks below capture nothing, as plain function pointers require, so they reach the stage
// through this global. Each case overwrites it and TearDown puts back the defaults.
SGroundStage g_Stage;
// A unit vector (0.64 + 0.36 = 1) whose z differs from the 0 of a straight-up normal, so z alone
// tells which of the two was returned.
const S_VECTOR4 kSlope{0.0f, 0.8f, 0.6f, 0.0f};

// In each height callback the comma expression writes the output and then yields true. With the
// switch off, && stops before the write, so the caller's variable stays as it was.
const Effect::S_EFFECT_GROUND_SOURCE kStageSource = {
    [](const S_VECTOR4&, float* pf) { return g_Stage.bGimmick && (*pf = g_Stage.fGimmick, true); },
    [](const S_VECTOR4&, float* pf) { return g_Stage.bWater && (*pf = g_Stage.fWater, true); },
    [](uint32_t dwBit, const S_VECTOR4&) { return dwBit == 1 && g_Stage.bBurned; },
    [](const S_VECTOR4&, float* pf, S_VECTOR4* pv) {
      return g_Stage.bColl && (*pf = g_Stage.fColl, *pv = kSlope, true);
    },
    [](const S_VECTOR4&, float* pf, S_VECTOR4* pv) {
      // Terrain and collision hand out the same normal; the cases tell them apart by height, 12
      // against 40.
      return g_Stage.bTerrain && (*pf = g_Stage.fTerrain, *pv = kSlope, true);
    },
};

class EffectGroundTest : public testing::Test {
 protected:
  void SetUp() override { Effect::SetEffectGroundSource(&kStageSource); }
  void TearDown() override {
    // Takes the pointer to these callbacks away, so that later tests do not get their ground from
    // g_Stage.
    Effect::SetEffectGroundSource(nullptr);
    g_Stage = {};
  }
};

// Runs the height query and the placement on the same stage, so the two must agree on whether
// there is ground and how high it is. The cases fix the precedence: a gimmick floor wins when
// asked for, a burned cell swaps the terrain for the stage collision, and water only raises ground
// that was found. Water at 20 over terrain at 12 gives 20, while water at 5 gives 12.
TEST_F(EffectGroundTest, TheGroundUnderAnEffect) {
  struct SCase {
    const char* pszName;
    SGroundStage stage;
    bool bGimmickFloor;
    bool bFound;
    float fHeight;
    bool bSloped;  // the ground's own normal, not straight up
  };
  const SCase kCases[] = {
      {"terrain", {.bTerrain = true, .fTerrain = 12.0f}, false, true, 12.0f, true},
      {"water over the terrain", {.bWater = true, .fWater = 20.0f, .bTerrain = true, .fTerrain = 12.0f}, false, true,
       20.0f, false},
      {"terrain over the water", {.bWater = true, .fWater = 5.0f, .bTerrain = true, .fTerrain = 12.0f}, false, true,
       12.0f, true},
      {"burned cell: the stage collision, not the terrain",
       {.bBurned = true, .bColl = true, .fColl = 40.0f, .bTerrain = true, .fTerrain = 12.0f}, false, true, 40.0f, true},
      {"burned cell without collision ground",
       {.bWater = true, .fWater = 3.0f, .bBurned = true, .bTerrain = true, .fTerrain = 12.0f}, false, false, 0, false},
      {"water alone is no ground", {.bWater = true, .fWater = 3.0f}, false, false, 0.0f, false},
      {"below-zero terrain without water: the missing water counts as 0", {.bTerrain = true, .fTerrain = -8.0f},
       false, true, 0.0f, false},
      {"gimmick floor asked for", {.bGimmick = true, .fGimmick = 90.0f, .bTerrain = true, .fTerrain = 12.0f}, true,
       true, 90.0f, false},
      {"gimmick floor not asked for", {.bGimmick = true, .fGimmick = 90.0f, .bTerrain = true, .fTerrain = 12.0f},
       false, true, 12.0f, true},
      {"gimmick floor asked for, none there", {.bTerrain = true, .fTerrain = 12.0f}, true, true, 12.0f, true},
      {"nothing", {}, true, false, 0.0f, false},
  };
  const S_VECTOR4 kAt{300.0f, 50.0f, 400.0f, 1.0f};
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.pszName);
    g_Stage = c.stage;
    // No case expects -1, so finding it afterwards proves that a failed query left the output
    // alone.
    float fHeight = -1.0f;
    S_VECTOR4 vContact{};
    ASSERT_EQ(Effect::GetEffectGroundHeight(kAt, &fHeight, &vContact, c.bGimmickFloor), c.bFound);
    // The offset is added to the ground only: terrain at 12 places the effect at 14.5, but without
    // ground y stays 50, not 52.5.
    const S_VECTOR4 vPlaced = Effect::PlaceOnEffectGround(kAt, 2.5f, c.bGimmickFloor);
    EXPECT_EQ(vPlaced.x, kAt.x);
    EXPECT_EQ(vPlaced.z, kAt.z);
    if (!c.bFound) {
      EXPECT_EQ(fHeight, -1.0f) << "nothing written";
      EXPECT_EQ(vPlaced.y, kAt.y) << "the position unchanged";
      continue;
    }
    EXPECT_EQ(fHeight, c.fHeight);
    EXPECT_EQ(vPlaced.y, c.fHeight + 2.5f);
    // Water, the gimmick floor and the zero level give a straight-up normal, so z must be 0 there
    // and 0.6 on terrain or collision.
    EXPECT_EQ(vContact.z, c.bSloped ? kSlope.z : 0.0f);
  }
}

// The generator's draws by hand: seed = seed * 1103515245 + 12345, value seed >> 16.
uint32_t NextDraw(uint32_t* pSeed) {
  *pSeed = *pSeed * 1103515245u + 12345u;
  // Unsigned arithmetic wraps the seed at 32 bits, and the upper half is the draw, 0 to 65535.
  // From seed 1 the new seed is 1103527590 and the draw 16838.
  return *pSeed >> 16;
}

TEST(EffectRandomPointTest, PointsFollowTheGeneratorsSequence) {
  const S_VECTOR4 kCentre{100.0f, 7.0f, -50.0f, 0.5f};
  for (uint32_t dwSeed : {1u, 0x12345678u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(dwSeed);
    SetRandomSeed(dwSeed);
    // This copy is stepped by hand beside the real generator and carries on from the circle to the
    // sphere. Comparing the seeds afterwards catches an extra or missing draw even when the point
    // looks right.
    uint32_t dwExpect = dwSeed;
    const S_VECTOR4 vCircle = Effect::RandomPointOnCircle(kCentre, 30.0f);
    // Dividing by 65536 keeps the angle below 360 degrees. A draw of 16384 is 90 degrees, which
    // puts the point at x = 130, z = -50.
    const float fAngle = static_cast<float>(NextDraw(&dwExpect)) * 360.0f / 65536.0f * 3.14159265358979f / 180.0f;
    EXPECT_NEAR(vCircle.x, 100.0f + std::sin(fAngle) * 30.0f, 1e-3f);
    EXPECT_EQ(vCircle.y, 7.0f);
    EXPECT_NEAR(vCircle.z, -50.0f + std::cos(fAngle) * 30.0f, 1e-3f);
    // The circle sets w to 1 although the centre has 0.5; the sphere below keeps the centre's w.
    EXPECT_EQ(vCircle.w, 1.0f);
    EXPECT_EQ(GetRandomSeed(), dwExpect) << "one draw";

    const S_VECTOR4 vSphere = Effect::RandomPointInSphere(kCentre, 40.0f);
    // The components are drawn z first, then y, then x; another order would use the same number of
    // draws but give another point. Each draw maps to -1 up to just below 1, with 0 giving -1 and
    // 32768 giving 0.
    const float fZ = static_cast<float>(NextDraw(&dwExpect)) * 2.0f / 65536.0f - 1.0f;
    const float fY = static_cast<float>(NextDraw(&dwExpect)) * 2.0f / 65536.0f - 1.0f;
    const float fX = static_cast<float>(NextDraw(&dwExpect)) * 2.0f / 65536.0f - 1.0f;
    const float fDistance = static_cast<float>(NextDraw(&dwExpect)) * 40.0f / 65536.0f;
    const float fLength = std::sqrt(fX * fX + fY * fY + fZ * fZ);
    // The direction is normalised first, so the fourth draw alone decides how far from the centre
    // the point lies, from 0 to just below 40.
    EXPECT_NEAR(vSphere.x, 100.0f + fX / fLength * fDistance, 1e-3f);
    EXPECT_NEAR(vSphere.y, 7.0f + fY / fLength * fDistance, 1e-3f);
    EXPECT_NEAR(vSphere.z, -50.0f + fZ / fLength * fDistance, 1e-3f);
    EXPECT_EQ(vSphere.w, 0.5f);
    EXPECT_EQ(GetRandomSeed(), dwExpect) << "four draws";
  }
}

TEST(EffectRandomPointTest, AZeroDirectionGivesTheCentre) {
  // Three draws of 32768 make every component 0; the fourth is the distance.
  const uint32_t adwDraws[] = {32768, 32768, 32768, 65535};
  // The queued values stand in for the generator's draws, since a seed that yields 32768 three
  // times running would be hard to come by.
  ASSERT_TRUE(QueueRandomDraws(adwDraws));
  const S_VECTOR4 kCentre{1.0f, 2.0f, 3.0f, 1.0f};
  const S_VECTOR4 v = Effect::RandomPointInSphere(kCentre, 10.0f);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 2.0f);
  EXPECT_EQ(v.z, 3.0f);
  // Dividing the zero direction by its zero length would give NaN here.
  EXPECT_FALSE(std::isnan(v.x));
  // Empties the queue, so that later tests draw from the generator again.
  QueueRandomDraws({});
}

// The device's layout (blue lowest, then green, red, alpha) into red, green, blue, alpha:
// the order of an effect's colour parameters (9 red to 12 alpha).
TEST(EffectColourTest, UnpackReadsTheDevicesLayoutAsRedGreenBlueAlpha) {
  // The bytes are chosen so that a swapped pair of channels shows: alpha 0x80, red 0xFF, green
  // 0x33 (51 / 255 = 0.2) and blue 0.
  const S_VECTOR4 v = Effect::UnpackColor(0x80FF3300u);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_FLOAT_EQ(v.y, 0x33 / 255.0f);
  EXPECT_EQ(v.z, 0.0f);
  EXPECT_FLOAT_EQ(v.w, 0x80 / 255.0f);
}

TEST_F(EffectHubTest, TheStageTintComesFromTheTableForStagesBelow23) {
  tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
  tables.adwTints[3] = 0x80FF4000u;  // alpha 0x80, red 0xFF, green 0x40, blue 0
  PutFixTables(tables);
  WriteFiles();
  CGameFlow* pFlow = GetGameFlow();
  const int32_t iStage = pFlow->m_iStage;
  pFlow->m_iStage = 3;
  // Taken before StartUp, with stage 3 already set: the table entry exists, but without a hub it
  // must not be used.
  const S_VECTOR4 vNoHub = Effect::GetStageTint();
  EXPECT_EQ(vNoHub.x, 1.0f) << "white without the hub";
  ASSERT_NE(StartUp(), nullptr);

  const S_VECTOR4 vTint = Effect::GetStageTint();
  EXPECT_EQ(vTint.x, 1.0f) << "red";
  EXPECT_FLOAT_EQ(vTint.y, 0x40 / 255.0f);
  EXPECT_EQ(vTint.z, 0.0f) << "blue";
  EXPECT_FLOAT_EQ(vTint.w, 0x80 / 255.0f);
  // Each byte of a packed colour times its own channel of the tint.
  EXPECT_EQ(Effect::ApplyStageTint(0xFF80FFFFu), 0x80804000u);
  // The full red byte meets the tint's red of 1 and stays 0xFF. If red and blue were swapped, it
  // would meet the tint's 0 and vanish.
  EXPECT_EQ(Effect::ApplyStageTint(0xFFFF0000u), 0x80FF0000u) << "red stays red";

  // 23 is the first stage past the tinted range, and -1 must not be used as an index. White
  // multiplies by 1, so the packed colour comes back bit for bit.
  for (int32_t iWhite : {23, 24, -1}) {
    SCOPED_TRACE(iWhite);
    pFlow->m_iStage = iWhite;
    const S_VECTOR4 vWhite = Effect::GetStageTint();
    EXPECT_EQ(vWhite.x, 1.0f);
    EXPECT_EQ(vWhite.w, 1.0f);
    EXPECT_EQ(Effect::ApplyStageTint(0x12345678u), 0x12345678u);
  }
  pFlow->m_iStage = iStage;
}

TEST(EffectViewDistanceTest, WithoutPlayersNothingIsNear) {
  const uint32_t dwPlayers = GetPlayerInfo().m_dwPlayerCount;
  GetPlayerInfo().m_dwPlayerCount = 0;
  // The largest float keeps an effect from passing as near in any distance comparison when there
  // is no player to measure from.
  EXPECT_EQ(Effect::GetNearestViewDistance({1.0f, 2.0f, 3.0f, 1.0f}), std::numeric_limits<float>::max());
  GetPlayerInfo().m_dwPlayerCount = dwPlayers;
}

}  // namespace
}  // namespace effect_test

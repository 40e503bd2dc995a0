/*
 * Runs the weather effects without a renderer, on a world double that supplies flags, tint,
 * cameras and the heap for their particle arrays. A test sets an effect up, since that fixes its
 * particle count, box and colour, then starts and steps it, or skips the stepping and calls a
 * single stage such as the spawn or the quad builder. Particles are read and overwritten directly
 * in the effect's array, so one known particle can be followed into its four vertices. Random
 * numbers come from a generator shared by the whole program, which is reseeded before each test or
 * fed a queue of fixed draws.
 */
#include "effect/weather/weather_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/core/game_random.h"
#include "battle/core/game_mode_state.h"
#include "tests/effect/weather/weather_world_double.h"

namespace {

using Effect::CWeatherBaseParticle;
using Effect::S_WEATHER_VERTEX;
using weather_test::CWeatherWorldDouble;

// 180 / pi, for the angles that atan2 returns in radians.
constexpr float kRadToDeg = 57.29577951f;

// Takes float pointers because a vertex stores its position as a plain array. Only three elements
// are read and w becomes 0, so the result is a direction.
S_VECTOR4 Sub(const float* a, const float* b) { return S_VECTOR4{a[0] - b[0], a[1] - b[1], a[2] - b[2], 0.0f}; }
float Dot(const S_VECTOR4& a, const S_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const S_VECTOR4& a) { return std::sqrt(Dot(a, a)); }

class WeatherEffectTest : public testing::Test {
 protected:
  void SetUp() override { SetRandomSeed(12345); }
  // The effects are locals of the test bodies, so they are destroyed before this world and the
  // heap their arrays come from.
  CWeatherWorldDouble m_World;
};

TEST_F(WeatherEffectTest, SplitScreenHeavyRainRunsAThirdOfItsParticlesInASmallerBox) {
  // Has to be set before SetupKind, which reads it to choose the count and the box. The second
  // half therefore sets up a fresh effect after clearing it.
  m_World.dwFlags = kGameModeFlagTwoPlayers;
  Effect::CWeatherRainEffect rain;
  rain.SetupKind(1, &m_World);
  // 400 / 3 = 133.3, truncated. The box shrinks to 0.7 of its sides: 1600 * 0.7 = 1120.
  EXPECT_EQ(rain.GetParticleCount(), 133u);
  EXPECT_FLOAT_EQ(rain.m_vExtent.x, 1120.0f);
  EXPECT_FLOAT_EQ(rain.m_vExtent.y, 100.0f);
  EXPECT_FLOAT_EQ(rain.m_vExtent.z, 1120.0f);
  EXPECT_FALSE(rain.IsActive());
  m_World.dwFlags = 0;
  Effect::CWeatherRainEffect single;
  single.SetupKind(1, &m_World);
  EXPECT_EQ(single.GetParticleCount(), 400u);
  EXPECT_FLOAT_EQ(single.m_vExtent.x, 1600.0f);
}

TEST_F(WeatherEffectTest, TheColourGoesThroughTheStageTint) {
  // The double XORs the colour with this value, so 0x71 in the red byte becomes 0x8E. A tint
  // applied twice would cancel out and fail as surely as one left out.
  m_World.dwTintXor = 0x00FF0000u;
  Effect::CWeatherSandSmokeEffect smoke;
  smoke.SetupKind(&m_World);
  EXPECT_EQ(smoke.m_dwColour, 0x5D7192A6u ^ 0x00FF0000u);
  EXPECT_EQ(smoke.m_dwBlendMode, Effect::kWeatherBlendAlpha);
}

TEST_F(WeatherEffectTest, ARateOfThreeTenthsSpawnsOnEveryThirdOrFourthFrame) {
  Effect::CWeatherMistEffect mist;
  mist.SetupKind(0, &m_World);
  mist.Start();
  std::vector<int> aSpawnFrames;
  uint32_t dwAlive = 0;
  for (int frame = 1; frame <= 30; ++frame) {
    mist.Step();
    // A rise in the live count stands for a spawn. That holds because 30 frames are half a second,
    // too short for a mist particle with a lifetime of seconds to die and hide one.
    if (mist.CountAlive() > dwAlive) aSpawnFrames.push_back(frame);
    dwAlive = mist.CountAlive();
    if (frame <= 3) {
      EXPECT_NEAR(mist.m_fBudget, 0.3f * frame, 1e-5f) << frame;
    }
    if (frame == 4) {
      EXPECT_NEAR(mist.m_fBudget, 0.2f, 1e-5f) << "1.2: one spawn, 0.2 carried";
    }
  }
  // With the first spawn on frame 4 and gaps of at most 4, the seventh falls on frame 28 at the
  // latest.
  ASSERT_GE(aSpawnFrames.size(), 7u);
  EXPECT_EQ(aSpawnFrames[0], 4);
  // The budget runs 0.2, 0.5, 0.8, 1.1 after the first spawn, a gap of 3. Later sums come close to
  // exactly 1.0, where float rounding decides between a gap of 3 and one of 4.
  for (size_t i = 1; i < aSpawnFrames.size(); ++i) {
    const int gap = aSpawnFrames[i] - aSpawnFrames[i - 1];
    EXPECT_TRUE(gap == 3 || gap == 4) << "gap " << gap << " before frame " << aSpawnFrames[i];
  }
}

TEST_F(WeatherEffectTest, AStoppedEffectSpawnsNothingFadesOverOneSecondAndEnds) {
  Effect::CWeatherRainEffect rain;
  rain.SetupKind(0, &m_World);
  rain.Start();
  for (int i = 0; i < 90; ++i) rain.Step();
  const uint32_t dwAlive = rain.CountAlive();
  ASSERT_GT(dwAlive, 50u);
  rain.Stop(Effect::kWeatherStopSeconds);
  // Stops one frame short of the 60 that make up the second; the step after the loop is the
  // sixtieth.
  for (int i = 1; i <= 59; ++i) {
    rain.Step();
    ASSERT_TRUE(rain.IsActive()) << i;
    EXPECT_LE(rain.CountAlive(), dwAlive) << "nothing spawns while stopping";
    // Alpha is at most twice the fade factor times the age share, which peaks at 1.
    const float fFade = (60.0f - i) / 60.0f;
    for (uint32_t k = 0; k < rain.GetParticleCount(); ++k) {
      const CWeatherBaseParticle& q = rain.GetParticles()[k];
      // Takes one step back off the age, to pick the particles that were still within their
      // lifetime when this step began. Other slots may hold an alpha from an earlier, brighter
      // frame.
      if (q.m_fAge - 1.0f / 60.0f < q.m_fLifetime) {
        EXPECT_LE(q.m_fAlpha, 2.0f * fFade + 1e-4f) << "frame " << i;
      }
    }
  }
  rain.Step();
  EXPECT_FALSE(rain.IsActive()) << "the second is over";
  EXPECT_FALSE(rain.IsStopping());

  // With its last particle gone it ends at once.
  rain.Start();
  for (int i = 0; i < 30; ++i) rain.Step();
  rain.Stop(Effect::kWeatherStopSeconds);
  // Kills the particles behind the effect's back, so the next Step has to notice by itself that
  // none is left, with most of the fade time still to run.
  for (uint32_t k = 0; k < rain.GetParticleCount(); ++k) rain.GetParticles()[k].Kill();
  rain.Step();
  EXPECT_FALSE(rain.IsActive());
}

TEST_F(WeatherEffectTest, AnEffectWithoutParticlesStaysInactive) {
  // Makes GetAllocator return null, so set-up ends with no particle array. Start, Step and
  // BuildQuads must then all cope with a count of 0.
  m_World.bAllocator = false;
  Effect::CWeatherSparkEffect spark;
  spark.SetupKind(&m_World);
  EXPECT_EQ(spark.GetParticleCount(), 0u);
  spark.Start();
  EXPECT_FALSE(spark.IsActive());
  spark.Step();
  S_WEATHER_VERTEX aQuad[4];
  EXPECT_EQ(spark.BuildQuads(m_World.aCamera[0], aQuad, 1), 0u);
}

TEST_F(WeatherEffectTest, ReleaseFreesTheParticles) {
  const int32_t nBefore = m_World.BlocksInUse();
  {
    Effect::CWeatherMistEffect mist;
    mist.SetupKind(3, &m_World);
    EXPECT_EQ(m_World.BlocksInUse(), nBefore + 1);
    // Set up again with no Release in between: an old array left behind would show as nBefore + 2.
    mist.SetupKind(3, &m_World);
    EXPECT_EQ(m_World.BlocksInUse(), nBefore + 1) << "a second set-up reuses nothing it leaks";
    mist.Release();
    EXPECT_EQ(m_World.BlocksInUse(), nBefore);
  }
}

TEST_F(WeatherEffectTest, ASpawnTakesItsDrawsInOrder) {
  Effect::CWeatherMistEffect mist;
  mist.SetupKind(0, &m_World);  // 600 x 200, speed 0.1, lifetime 5, 2 x 1 atlas
  mist.m_vCentre = S_VECTOR4{1000.0f, 50.0f, -2000.0f, 1.0f};
  // z, y, x; heading, elevation, speed; size; lifetime; frame.
  const uint32_t kDraws[] = {0, 32768, 49152, 32768, 32768, 32768, 0, 16384, 5};
  ASSERT_TRUE(QueueRandomDraws(kDraws));
  CWeatherBaseParticle p;
  ASSERT_TRUE(mist.InitParticle(&p));
  // A draw maps to centre + 800 * (2 * fraction - 1). For z, 0 gives -2000 - 800 = -2800; for x,
  // three quarters gives 1000 + 400 = 1400; for y, a half gives the centre itself.
  EXPECT_FLOAT_EQ(p.m_vPosition.z, -2800.0f);
  EXPECT_FLOAT_EQ(p.m_vPosition.y, 50.0f);
  EXPECT_FLOAT_EQ(p.m_vPosition.x, 1400.0f);
  EXPECT_FLOAT_EQ(p.m_vPosition.w, 1.0f);
  // Half-way draws for heading and elevation mean straight along +z and level, so the whole speed
  // ends up in z.
  EXPECT_NEAR(p.m_vVelocity.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.m_vVelocity.y, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(p.m_vVelocity.z, 0.1f);
  // One draw scales both sides, which keeps the shape: a draw of 0 gives 0.8 * 600 = 480 and 0.8 *
  // 200 = 160.
  EXPECT_FLOAT_EQ(p.m_fWidth, 480.0f);
  EXPECT_FLOAT_EQ(p.m_fHeight, 160.0f);
  EXPECT_FLOAT_EQ(p.m_fLifetime, 3.75f);
  // The atlas has two cells, and 5 modulo 2 picks cell 1.
  EXPECT_EQ(p.m_dwFrame, 1u);
  EXPECT_EQ(p.m_fAge, 0.0f);
  EXPECT_EQ(p.m_fEdgeFade, 1.0f);
  EXPECT_EQ(g_dwQueuedRandomDraws, 0u) << "nine draws";
}

TEST_F(WeatherEffectTest, HeadingsAndLeansFollowTheKind) {
  struct SCase {
    const char* pszKind;
    Effect::CWeatherBaseEffect* pEffect;
    float fMaxHeading;  // degrees from +z
    float fMaxLean;     // degrees from straight down; < 0: horizontal within 10°
  };
  Effect::CWeatherRainEffect rain;
  Effect::CWeatherSnowEffect snow;
  Effect::CWeatherSandSmokeEffect smoke;
  Effect::CWeatherMistEffect mist;
  Effect::CWeatherSandDustEffect dust;
  rain.SetupKind(0, &m_World);
  snow.SetupKind(0, &m_World);
  smoke.SetupKind(&m_World);
  mist.SetupKind(2, &m_World);
  dust.SetupKind(&m_World);
  const SCase kCases[] = {{"rain", &rain, 30.0f, 10.5f},   {"snow", &snow, 30.0f, 20.5f},
                          {"smoke", &smoke, 30.0f, -1.0f}, {"mist", &mist, 180.0f, -1.0f},
                          {"dust", &dust, 180.0f, -1.0f}};
  for (const SCase& c : kCases) {
    float fWidest = 0.0f;
    for (int i = 0; i < 300; ++i) {
      const S_VECTOR4 v = c.pEffect->RandomVelocity();
      const float fHorizontal = std::sqrt(v.x * v.x + v.z * v.z);
      // The absolute value folds left and right together, so the heading runs from 0 to 180
      // degrees: x = -1, z = -1 gives 135.
      const float fHeading = std::atan2(std::fabs(v.x), v.z) * kRadToDeg;
      fWidest = std::fmax(fWidest, fHeading);
      // For a velocity that is almost vertical the heading is mostly rounding noise, so it is not
      // checked.
      if (fHorizontal > 1e-3f * Length(v)) {
        EXPECT_LE(fHeading, c.fMaxHeading + 1e-3f) << c.pszKind;
      }
      if (c.fMaxLean >= 0.0f) {
        EXPECT_LT(v.y, 0.0f) << c.pszKind;
        // With -v.y as the second argument, 0 degrees is straight down and 90 is level.
        EXPECT_LE(std::atan2(fHorizontal, -v.y) * kRadToDeg, c.fMaxLean) << c.pszKind;
      } else {
        EXPECT_LE(std::fabs(std::atan2(v.y, fHorizontal)) * kRadToDeg, 10.01f) << c.pszKind;
      }
    }
    // An upper limit of 180 degrees can't fail, so this makes sure that some draws really do point
    // backwards.
    if (c.fMaxHeading > 90.0f) {
      EXPECT_GT(fWidest, 90.0f) << c.pszKind << " drifts any way";
    }
  }
}

TEST_F(WeatherEffectTest, ARainStreakRunsAlongItsVelocityAndFacesTheCamera) {
  Effect::CWeatherRainEffect rain;
  rain.SetupKind(0, &m_World);
  rain.Start();
  // Fills slot 0 by hand after Start and takes no Step, so it is the only live particle and
  // BuildQuads must return exactly 1.
  CWeatherBaseParticle& p = rain.GetParticles()[0];
  p = CWeatherBaseParticle{};
  p.m_vPosition = S_VECTOR4{100.0f, 200.0f, 300.0f, 1.0f};
  p.m_vVelocity = S_VECTOR4{3.0f, -40.0f, 5.0f, 0.0f};
  p.m_fLifetime = 2.0f;
  p.m_fAge = 1.0f;
  p.m_fAlpha = 1.0f;
  p.m_fWidth = 5.0f;
  p.m_fHeight = 250.0f;
  m_World.SetCamera(0, {-400.0f, 600.0f, -900.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
  S_WEATHER_VERTEX aQuad[4];
  ASSERT_EQ(rain.BuildQuads(m_World.aCamera[0], aQuad, 1), 1u);
  const S_VECTOR4 vLong = Sub(aQuad[0].afPosition, aQuad[2].afPosition);  // top minus bottom
  const S_VECTOR4 vSide = Sub(aQuad[1].afPosition, aQuad[0].afPosition);
  EXPECT_NEAR(Length(vLong), 250.0f, 1e-2f);
  EXPECT_NEAR(Dot(vLong, p.m_vVelocity) / (Length(vLong) * Length(p.m_vVelocity)), -1.0f, 1e-5f)
      << "the top lies against the velocity";
  // The side runs across both the streak and the line to the eye, so the face turns to
  // the camera as far as the streak allows; its width shrinks as the streak points at
  // the eye.
  const S_VECTOR4 vToEye{-500.0f, 400.0f, -1200.0f, 0.0f};
  EXPECT_NEAR(Dot(vSide, vToEye) / (Length(vSide) * Length(vToEye)), 0.0f, 1e-5f);
  EXPECT_NEAR(Dot(vSide, vLong) / (Length(vSide) * Length(vLong)), 0.0f, 1e-5f);
  const float fCos = Dot(vToEye, p.m_vVelocity) / (Length(vToEye) * Length(p.m_vVelocity));
  // The width is multiplied by the sine of the angle between streak and view line. Here the cosine
  // is about -0.427, so 5 shrinks to about 4.52.
  EXPECT_NEAR(Length(vSide), 5.0f * std::sqrt(1.0f - fCos * fCos), 1e-3f);
  for (const S_WEATHER_VERTEX& v : aQuad) {
    EXPECT_EQ(v.afPosition[3], 1.0f);
    EXPECT_EQ(v.dwColour, 0x18FFFFFFu);
  }
  // A particle that stops, and one at the eye, keep the last orientation.
  p.m_vVelocity = S_VECTOR4{};
  p.m_vPosition = m_World.aCamera[0].m_vEye;
  S_WEATHER_VERTEX aAgain[4];
  ASSERT_EQ(rain.BuildQuads(m_World.aCamera[0], aAgain, 1), 1u);
  const S_VECTOR4 vLongAgain = Sub(aAgain[0].afPosition, aAgain[2].afPosition);
  for (const S_WEATHER_VERTEX& v : aAgain)
    for (float f : v.afPosition) {
      EXPECT_TRUE(std::isfinite(f));
    }
  EXPECT_NEAR(vLongAgain.x, vLong.x, 1e-3f);
  EXPECT_NEAR(vLongAgain.y, vLong.y, 1e-3f);
}

TEST_F(WeatherEffectTest, AtlasCellsPickTheirTextureCoordinates) {
  Effect::CWeatherSnowEffect snow;
  snow.SetupKind(0, &m_World);
  snow.Start();
  CWeatherBaseParticle& p = snow.GetParticles()[0];
  p.m_fLifetime = 4.0f;
  p.m_fAge = 1.0f;
  p.m_fAlpha = 0.5f;
  p.m_fWidth = p.m_fHeight = 6.0f;
  // Cell 3 of a 2 x 2 atlas is column 3 % 2 = 1 and row 3 / 2 = 1, so both coordinates run from
  // 0.5 to 1.
  p.m_dwFrame = 3;
  S_WEATHER_VERTEX aQuad[4];
  ASSERT_EQ(snow.BuildQuads(m_World.aCamera[0], aQuad, 1), 1u);
  const float kUV[4][2] = {{0.5f, 0.5f}, {1.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 1.0f}};
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(aQuad[c].afUV[0], kUV[c][0]) << c;
    EXPECT_FLOAT_EQ(aQuad[c].afUV[1], kUV[c][1]) << c;
  }
  EXPECT_EQ(aQuad[0].dwColour, 0x7FFFFFFFu) << "alpha 0.5 of 255, truncated";
  // The camera's rotation: with the identity view the quad lies in the x-y plane.
  EXPECT_FLOAT_EQ(aQuad[1].afPosition[0] - aQuad[0].afPosition[0], 6.0f);
  // Vertices 0 and 1 form the upper edge in the world, although their v coordinate is the smaller
  // one.
  EXPECT_FLOAT_EQ(aQuad[0].afPosition[1] - aQuad[2].afPosition[1], 6.0f);
  EXPECT_FLOAT_EQ(aQuad[0].afPosition[2], aQuad[3].afPosition[2]);
}

TEST_F(WeatherEffectTest, QuadsStopAtTheRoomGiven) {
  Effect::CWeatherRainEffect rain;
  rain.SetupKind(1, &m_World);
  rain.Start();
  for (int i = 0; i < 10; ++i) rain.Step();
  ASSERT_EQ(rain.CountAlive(), 20u);
  std::vector<S_WEATHER_VERTEX> aVertices(4 * 20);
  EXPECT_EQ(rain.BuildQuads(m_World.aCamera[0], aVertices.data(), 20), 20u);
  // The room is counted in quads, not vertices: 7 means 28 vertices written.
  EXPECT_EQ(rain.BuildQuads(m_World.aCamera[0], aVertices.data(), 7), 7u);
  rain.Stop(1.0f);
  for (int i = 0; i < 60; ++i) rain.Step();
  EXPECT_EQ(rain.BuildQuads(m_World.aCamera[0], aVertices.data(), 20), 0u) << "an inactive effect writes none";
}

TEST_F(WeatherEffectTest, BoxesFollowTheKind) {
  Effect::CWeatherRainEffect rain;
  Effect::CWeatherMistEffect mist;
  rain.SetupKind(0, &m_World);
  mist.SetupKind(1, &m_World);
  rain.m_vCentre = mist.m_vCentre = S_VECTOR4{10.0f, 1000.0f, 20.0f, 1.0f};
  S_VECTOR4 lo, hi;
  rain.GetBounds(&lo, &hi);
  // The rain box reaches 50 above the centre and then 1,500 down from there, while the mist box
  // below extends 300 both ways. Sideways the rain reaches 800 from the centre: 10 - 800 = -790
  // and 20 + 800 = 820.
  EXPECT_FLOAT_EQ(hi.y, 1050.0f);
  EXPECT_FLOAT_EQ(lo.y, -450.0f) << "1,500 below the top";
  EXPECT_FLOAT_EQ(lo.x, -790.0f);
  EXPECT_FLOAT_EQ(hi.z, 820.0f);
  mist.GetBounds(&lo, &hi);
  EXPECT_FLOAT_EQ(lo.y, 1000.0f - 100.0f - 200.0f);
  EXPECT_FLOAT_EQ(hi.y, 1000.0f + 100.0f + 200.0f);
}

}  // namespace

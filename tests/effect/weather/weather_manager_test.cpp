/*
 * Drives the weather manager for two views against a world double, with a null device, and reads
 * the outcome from the effect sets and from the calls the double records. Setup comes first;
 * PickWeather then starts a view's set from the stage number, and Update advances the running
 * sets, reacts to the marked area, starts splashes and swaps the display lists. Sets end by fading
 * over sixty frames, so tests that change the weather must run updates before the old set counts
 * as inactive. World flags that affect the set-up are put in place before Setup.
 */
#include "effect/weather/weather_manager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/core/game_random.h"
#include "battle/core/game_mode_state.h"
#include "tests/effect/weather/weather_world_double.h"

namespace {

using Effect::CWeatherEffectManager;
using weather_test::CWeatherWorldDouble;

class WeatherManagerTest : public testing::Test {
 protected:
  void SetUp() override { SetRandomSeed(777); }
  // Runs before the members are destroyed, so the manager gives its memory back while the world's
  // heap still exists. It also follows tests that have already called Release themselves.
  void TearDown() override { m_Manager.Release(); }

  // Not part of SetUp, because some tests must change the world's flags first. The null device
  // means that no display list can be made.
  void SetUpManager() { m_Manager.Setup(&m_World, nullptr); }
  bool IsSetActive(uint32_t v, uint32_t i) const { return m_Manager.GetSet(v, i)->IsActive(); }
  // The indices of the view's active sets, as a bit mask.
  uint32_t ActiveSets(uint32_t v) const {
    // Bit i stands for set i, so one comparison proves both that the wanted set runs and that no
    // other does.
    uint32_t dwMask = 0;
    for (uint32_t i = 0; i < Effect::kWeatherSetCount; ++i) dwMask |= IsSetActive(v, i) ? 1u << i : 0u;
    return dwMask;
  }

  CWeatherWorldDouble m_World;
  // Declared after the world so that it is destroyed before it.
  CWeatherEffectManager m_Manager;
};

TEST_F(WeatherManagerTest, EachStagePicksItsSet) {
  struct SCase {
    int32_t iStage;
    uint32_t dwSet;
  };
  // One manager goes through these in order, so a case also checks that the set of the case before
  // it has been stopped. Stages 22, 23 and -1 must leave the view without weather.
  const SCase kCases[] = {{0, Effect::kWeatherSetSandStormWeak}, {1, Effect::kWeatherSetSnowStorm},
                          {2, Effect::kWeatherSetMistDense},     {8, Effect::kWeatherSetMistWeak},
                          {9, Effect::kWeatherSetRain},          {12, Effect::kWeatherSetRainHeavy},
                          {16, Effect::kWeatherSetMistWeak},     {3, Effect::kWeatherSetNone},
                          {22, Effect::kWeatherSetNone},         {23, Effect::kWeatherSetNone},
                          {-1, Effect::kWeatherSetNone}};
  SetUpManager();
  for (const SCase& c : kCases) {
    m_World.iStage = c.iStage;
    m_Manager.PickWeather(0);
    m_Manager.PickWeather(1);
    // What the last stage started is stopping now: let it fade out.
    for (int i = 0; i < 61; ++i) m_Manager.Update();
    // Picks again for view 0 only, with its set already running. Both views are then expected to
    // show the same mask, so a repeated pick must neither stop the set nor add another.
    m_Manager.PickWeather(0);
    // The "none" value is not a set index, so it must become an empty mask and not a shift.
    const uint32_t dwWant = c.dwSet == Effect::kWeatherSetNone ? 0u : 1u << c.dwSet;
    EXPECT_EQ(ActiveSets(0), dwWant) << "stage " << c.iStage;
    EXPECT_EQ(ActiveSets(1), dwWant) << "stage " << c.iStage;
  }
}

TEST_F(WeatherManagerTest, Stage12StartsHeavyRainWithItsMistAndFiveSplashesAFrame) {
  m_World.iStage = 12;
  m_World.bGround = true;
  // Differs from the player's height of 30, so the splash height shows which of the two was used.
  m_World.fGround = 40.0f;
  m_World.avPlayer[0] = S_VECTOR4{0.0f, 30.0f, 0.0f, 1.0f};
  SetUpManager();
  m_Manager.PickWeather(0);
  m_Manager.PickWeather(1);
  for (uint32_t v = 0; v < 2; ++v) {
    const Effect::CWeatherEffectSet* pSet = m_Manager.GetSet(v, Effect::kWeatherSetRainHeavy);
    ASSERT_EQ(pSet->GetEntryCount(), 2u);
    EXPECT_TRUE(pSet->GetEffect(0)->IsActive()) << "rain";
    EXPECT_TRUE(pSet->GetEffect(1)->IsActive()) << "mist";
  }
  m_Manager.Update();
  ASSERT_EQ(m_World.aSplash.size(), 10u) << "five for each view";
  // The player at the origin seen from -z: the splashes lie within 1,000 of (0, 1000).
  for (size_t k = 0; k < 5; ++k) {
    // The centre (0, 1000) lies 1,000 beyond the player, on the line from the camera at z = -1000.
    const S_VECTOR4& s = m_World.aSplash[k];
    EXPECT_LE(std::hypot(s.x, s.z - 1000.0f), 1000.0f + 1e-2f);
    // 5 above the ground: 40 + 5. Without ground the height is plain 0, with no 5 added.
    EXPECT_FLOAT_EQ(s.y, 45.0f);
    EXPECT_EQ(s.w, 1.0f);
  }
  m_World.bGround = false;
  m_World.aSplash.clear();
  m_Manager.Update();
  ASSERT_EQ(m_World.aSplash.size(), 10u);
  EXPECT_EQ(m_World.aSplash[0].y, 0.0f) << "no ground: height 0";
}

TEST_F(WeatherManagerTest, SplitScreenAndLightRainSplashLess) {
  struct SCase {
    int32_t iStage;
    uint32_t dwFlags;
    size_t nPerView;
  };
  // Single player gives five splashes for heavy rain and two for light rain; split screen brings
  // both down to one. Stage 2 has only mist, which makes none.
  const SCase kCases[] = {{12, 0, 5}, {12, kGameModeFlagTwoPlayers, 1}, {9, 0, 2}, {9, kGameModeFlagTwoPlayers, 1},
                          {2, 0, 0}};
  for (const SCase& c : kCases) {
    m_World.iStage = c.iStage;
    // Set before the manager's Setup, as the effects read the flag while they are set up. The
    // Release at the end of the round lets the next case start afresh.
    m_World.dwFlags = c.dwFlags;
    m_World.aSplash.clear();
    SetUpManager();
    m_Manager.PickWeather(0);
    m_Manager.PickWeather(1);
    m_Manager.Update();
    EXPECT_EQ(m_World.aSplash.size(), 2 * c.nPerView) << "stage " << c.iStage << " flags " << c.dwFlags;
    m_Manager.Release();
  }
}

TEST_F(WeatherManagerTest, AMarkedAreaBringsSparksAndTheColourFilter) {
  m_World.iStage = 3;
  SetUpManager();
  m_Manager.PickWeather(0);
  m_Manager.PickWeather(1);
  EXPECT_EQ(ActiveSets(0), 0u) << "stage 3 has no weather";
  m_World.bMarked = true;
  // The value climbs by 0.1 / 600, about 0.00017 a frame. At frame 599 it is still one such step
  // short, far more than the 1e-6 of slack.
  for (int frame = 1; frame <= 600; ++frame) {
    m_Manager.Update();
    // No pick started this set: Update does it from the marked area, already on the first frame.
    EXPECT_EQ(ActiveSets(0), 1u << Effect::kWeatherSetSpark);
    if (frame == 599) {
      EXPECT_LT(m_Manager.GetPostValue(0), 0.1f - 1e-6f);
    }
  }
  EXPECT_NEAR(m_Manager.GetPostValue(0), 0.1f, 1e-6f) << "600 frames to reach 0.1";
  ASSERT_FALSE(m_World.aFilter.empty());
  // The views are handled in order, so the last recorded call belongs to view 1.
  EXPECT_EQ(m_World.aFilter.back().dwView, 1u);
  EXPECT_GT(m_World.aFilter.back().fValue, 0.0f);
  EXPECT_TRUE(m_World.aSplash.empty());

  // Leaving: the sparks stop in that frame's area step and fade out over the next
  // sixty; the value falls to 0 in 180 frames.
  m_World.bMarked = false;
  // Drops the calls made while inside, so that the count at the end covers only the way out.
  m_World.aFilter.clear();
  for (int frame = 1; frame <= 180; ++frame) {
    m_Manager.Update();
    const Effect::CWeatherEffectSet* pSparks = m_Manager.GetSet(0, Effect::kWeatherSetSpark);
    // The stop comes after the effects have stepped in frame 1, so the sixty fading steps fall on
    // frames 2 to 61.
    if (frame <= 60) {
      EXPECT_TRUE(pSparks->IsActive() && pSparks->IsStopping()) << frame;
    }
    if (frame == 61) {
      EXPECT_FALSE(pSparks->IsActive());
    }
    if (frame == 179) {
      EXPECT_GT(m_Manager.GetPostValue(0), 0.0f);
    }
  }
  // Exactly 0, not merely near it: 180 subtractions of a rounded step would not be sure to land
  // there, so the value has to be clamped.
  EXPECT_EQ(m_Manager.GetPostValue(0), 0.0f);
  // One call for each view in each frame, 180 * 2, including the last one that passes 0.
  ASSERT_EQ(m_World.aFilter.size(), 360u);
  EXPECT_EQ(m_World.aFilter.back().fValue, 0.0f) << "the filter is switched off at 0";
}

TEST_F(WeatherManagerTest, SplitScreenLeavesTheColourFilterAlone) {
  m_World.dwFlags = kGameModeFlagTwoPlayers;
  m_World.bMarked = true;
  SetUpManager();
  for (int i = 0; i < 30; ++i) m_Manager.Update();
  EXPECT_TRUE(IsSetActive(0, Effect::kWeatherSetSpark));
  EXPECT_TRUE(IsSetActive(1, Effect::kWeatherSetSpark));
  // Without split screen, 30 frames would have brought this to 0.005.
  EXPECT_EQ(m_Manager.GetPostValue(0), 0.0f);
  EXPECT_TRUE(m_World.aFilter.empty());
}

TEST_F(WeatherManagerTest, TheSetsSitBeyondThePlayerOrAheadOfTheOpeningCamera) {
  m_World.SetCamera(0, {0.0f, 500.0f, -1000.0f, 1.0f}, {0.0f, 500.0f, 0.0f, 1.0f});
  m_World.avPlayer[0] = S_VECTOR4{100.0f, 0.0f, 200.0f, 1.0f};
  SetUpManager();
  m_Manager.UpdateView(0);
  // The distance from the eye to the player, about 1303.8. The set goes 300 further along that
  // line: x = 100 + 23.0 and z = 200 + 276.1. The drop of 500 counts in the length, but y stays at
  // the player's height.
  const float L = std::sqrt(100.0f * 100.0f + 500.0f * 500.0f + 1200.0f * 1200.0f);
  const S_VECTOR4& p = m_Manager.GetSet(0, Effect::kWeatherSetRain)->GetPosition();
  EXPECT_FLOAT_EQ(p.x, 100.0f + 300.0f * 100.0f / L);
  EXPECT_FLOAT_EQ(p.y, 0.0f);
  EXPECT_FLOAT_EQ(p.z, 200.0f + 300.0f * 1200.0f / L);
  const Effect::CWeatherBaseEffect* pRain = m_Manager.GetSet(0, Effect::kWeatherSetRain)->GetEffect(0);
  EXPECT_FLOAT_EQ(pRain->m_vCentre.y, 1000.0f) << "the rain box sits 1,000 above the set";
  // With either flag the player is ignored and the set goes 1,000 along the view direction: z =
  // -1000 + 1000 = 0.
  for (uint32_t dwFlag : {kGameModeFlagFlyThrough, kGameModeFlagOpeningCamera}) {
    m_World.dwFlags = dwFlag;
    m_Manager.UpdateView(0);
    const S_VECTOR4& q = m_Manager.GetSet(0, Effect::kWeatherSetSpark)->GetPosition();
    EXPECT_FLOAT_EQ(q.x, 0.0f) << dwFlag;
    EXPECT_FLOAT_EQ(q.y, 500.0f) << dwFlag;
    EXPECT_FLOAT_EQ(q.z, 0.0f) << "1,000 in front of the eye";
  }
  // A camera with its target at its eye keeps the last direction.
  m_World.SetCamera(0, {0.0f, 500.0f, -1000.0f, 1.0f}, {0.0f, 500.0f, -1000.0f, 1.0f});
  // The flag from the loop's last round is still set, so the camera alone places the set. Eye and
  // target coincide and give no direction; the remembered +z leads to z = 0 again.
  m_Manager.UpdateView(0);
  const S_VECTOR4& r = m_Manager.GetSet(0, Effect::kWeatherSetSpark)->GetPosition();
  EXPECT_FLOAT_EQ(r.z, 0.0f);
  EXPECT_TRUE(std::isfinite(r.x));
}

TEST_F(WeatherManagerTest, RespawningWithNoActiveSetOnlyMovesThePositions) {
  SetUpManager();
  m_World.avPlayer[1] = S_VECTOR4{5000.0f, 0.0f, 0.0f, 1.0f};
  // A single random draw would change the seed, so comparing it later proves that nothing spawned.
  const uint32_t dwSeed = GetRandomSeed();
  m_Manager.RespawnAllParticles();
  EXPECT_EQ(GetRandomSeed(), dwSeed) << "no particle spawned";
  // The player at x = 5000 puts the set near 5293; the loose limit only has to show that it left
  // the origin.
  EXPECT_GT(m_Manager.GetSet(1, Effect::kWeatherSetSnow)->GetPosition().x, 4000.0f);
  for (uint32_t v = 0; v < 2; ++v) {
    EXPECT_EQ(ActiveSets(v), 0u);
    for (uint32_t i = 0; i < Effect::kWeatherSetCount; ++i) {
      const Effect::CWeatherEffectSet* pSet = m_Manager.GetSet(v, i);
      for (uint32_t e = 0; e < pSet->GetEntryCount(); ++e) {
        EXPECT_EQ(pSet->GetEffect(e)->CountAlive(), 0u);
      }
    }
  }
  // With a set running, the hundred steps fill its box.
  m_World.iStage = 9;
  m_Manager.PickWeather(0);
  m_Manager.RespawnAllParticles();
  // No Update has run since the pick, so these particles come from the respawn alone.
  EXPECT_GT(m_Manager.GetSet(0, Effect::kWeatherSetRain)->GetEffect(0)->CountAlive(), 90u);
}

TEST_F(WeatherManagerTest, AViewWithoutItsPlayerGetsNoWeather) {
  m_World.iStage = 9;
  m_World.abPlayer[1] = false;
  m_World.bMarked = true;
  SetUpManager();
  m_Manager.PickWeather(0);
  m_Manager.PickWeather(1);
  // 2 is neither view's index; view 0 gets the snow, and view 1 gets none because its player is
  // absent.
  m_Manager.SetWeatherSet(Effect::kWeatherSetSnow, 2, true);
  EXPECT_EQ(ActiveSets(0), (1u << Effect::kWeatherSetRain) | (1u << Effect::kWeatherSetSnow));
  EXPECT_EQ(ActiveSets(1), 0u);
  for (int i = 0; i < 10; ++i) m_Manager.Update();
  EXPECT_EQ(ActiveSets(1), 0u) << "no sparks either";
  EXPECT_EQ(m_Manager.GetSet(1, Effect::kWeatherSetRain)->GetPosition().y, 0.0f) << "not moved";
  // Ten updates with two splashes each. View 1 would have doubled this.
  EXPECT_EQ(m_World.aSplash.size(), 20u) << "view 0's two a frame";
  for (const auto& call : m_World.aFilter) {
    EXPECT_EQ(call.dwView, 0u);
  }
  // The count is one past the last set index.
  m_Manager.SetWeatherSet(Effect::kWeatherSetCount, 2, true);  // no such set: nothing
  // Masks out the three sets that may run by now, sparks included since the area is marked;
  // whatever is left would be a set started by the bad index.
  EXPECT_EQ(ActiveSets(0) & ~((1u << Effect::kWeatherSetRain) | (1u << Effect::kWeatherSetSnow) |
                              (1u << Effect::kWeatherSetSpark)),
            0u);
}

TEST_F(WeatherManagerTest, TheListsAlternateAndAnUnmadeListIsSkipped) {
  SetUpManager();  // no device: the lists cannot be made
  EXPECT_EQ(m_Manager.GetToggle(), 0u);
  m_Manager.Update();
  EXPECT_EQ(m_Manager.GetToggle(), 1u);
  // Compares addresses, so view 1 with the toggle at 1 must yield list 3 itself and not a copy.
  EXPECT_EQ(&m_Manager.GetCurrentList(1), &m_Manager.GetDisplayList(3));
  m_Manager.Update();
  EXPECT_EQ(m_Manager.GetToggle(), 0u);
  // Gives the view something to draw, so that the empty batch count below comes from the unmade
  // list and not from idle weather.
  m_World.iStage = 12;
  m_Manager.PickWeather(0);
  m_Manager.Update();
  m_Manager.Draw(0);
  m_Manager.DrawList(0);
  EXPECT_FALSE(m_Manager.GetCurrentList(0).IsLocked());
  EXPECT_EQ(m_Manager.GetCurrentList(0).GetBatchCount(), 0u);
}

TEST_F(WeatherManagerTest, TheSameSeedGivesTheSameWeather) {
  auto Run = [&](CWeatherEffectManager* pManager) {
    // Reseeding comes first, as the generator is shared and the first run has moved it on. Both
    // runs can use one world, because nothing they record there is read back by a manager.
    SetRandomSeed(4242);
    m_World.iStage = 12;
    pManager->Setup(&m_World, nullptr);
    pManager->PickWeather(0);
    for (int i = 0; i < 50; ++i) pManager->Update();
  };
  CWeatherEffectManager other;
  Run(&m_Manager);
  Run(&other);
  const Effect::CWeatherBaseEffect* a = m_Manager.GetSet(0, Effect::kWeatherSetRainHeavy)->GetEffect(0);
  const Effect::CWeatherBaseEffect* b = other.GetSet(0, Effect::kWeatherSetRainHeavy)->GetEffect(0);
  ASSERT_EQ(a->CountAlive(), b->CountAlive());
  // Goes over the dead slots too and compares for exact equality: the same draws through the same
  // arithmetic must give the same bits.
  for (uint32_t k = 0; k < a->GetParticleCount(); ++k) {
    EXPECT_EQ(a->GetParticles()[k].m_vPosition.x, b->GetParticles()[k].m_vPosition.x);
    EXPECT_EQ(a->GetParticles()[k].m_fLifetime, b->GetParticles()[k].m_fLifetime);
  }
  // TearDown releases only the fixture's manager.
  other.Release();
}

}  // namespace

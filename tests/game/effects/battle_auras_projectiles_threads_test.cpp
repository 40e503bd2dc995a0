// The players' services and the projectile effects in the two-player sample battle
// with the game's effect services: full gauges put on their auras and a rolling
// projectile's trail follows it, on the effect workers, in a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/act_base.h"
#include "actor/core/model_obj.h"
#include "actor/services/actor_effect_services.h"
#include "actor/view_actor_services_impl.h"
#include "effect/effect_hub.h"
#include "effect/normal_effect_object.h"
#include "tests/game/sample_game_run_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/sample_entries.h"

namespace auras_projectiles_test {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t kDemoRowSampleBattle = 0;
constexpr int32_t kTwoPlayerDemo = 2;
constexpr uint32_t kAuraType = 160;
constexpr uint32_t kRollingTrail = 266;
// Work starts at this frame. The picture is taken 30 frames later, at 150, so the auras and the
// trail have time to build up.
constexpr uint32_t kFrom = 120;

struct SSeen {
  uint32_t dwAuraFrames = 0;
  uint32_t dwTrailFrames = 0;
  uint32_t dwNodes = 0;  // the fewer of the two players' model nodes
};

// True as soon as one instance of the type plays; a type with no instances gives false.
bool Running(CEffectHub* pHub, uint32_t dwType) {
  for (uint32_t i = 0; i < pHub->GetInstanceCount(dwType); ++i)
    if (IsNormalEffectPlaying(pHub->GetInstances(dwType)[i])) return true;
  return false;
}

// From kFrom: both players' gauges full; a rolling rock trails past player 0.
void FillAndRoll(uint32_t dwFrame, SSeen* pSeen, CBullet* pRock) {
  CEffectHub* pHub = GetEffectHub();
  IActorEffectServices* pEffects = GetActorEffectServices();
  CActData* apPlayer[2] = {FindLivePlayerActor(0), FindLivePlayerActor(1)};
  // Leaving here keeps the counters unchanged, so a battle that never has both players live fails
  // the checks for counts above zero.
  if (dwFrame < kFrom || pHub == nullptr || pEffects == nullptr || apPlayer[0] == nullptr || apPlayer[1] == nullptr)
    return;
  // Refilled every frame, so a gauge spent in the battle is full again before the effects are
  // counted.
  for (CActData* pPlayer : apPlayer) pPlayer->m_fRavokGauge = pPlayer->m_fRavokGaugeMax;
  // The offset is 60 in y and 150 in x and z: a player at (0, 0, 0) has the rock at (150, 60,
  // 150).
  for (int i = 0; i < 3; ++i) pRock->m_vPos[i] = apPlayer[0]->m_vPos[i] + (i == 1 ? 60.0f : 150.0f);
  pRock->m_fAge = static_cast<float>(dwFrame - kFrom);
  // The trail starts once, before its first update; later frames only update it, with the same
  // rock at its new place and age.
  if (dwFrame == kFrom) pEffects->StartBulletTrail(pRock);
  pEffects->UpdateBulletEffect(pRock);
  // Start value for the minimum, above the node counts expected. A player without a model counts
  // as 0, and the last frame's result is the one the test reads.
  pSeen->dwNodes = 1000;
  for (CActData* pPlayer : apPlayer) {
    const uint32_t n = pPlayer->m_pModelObj != nullptr ? pPlayer->m_pModelObj->GetNodeCount() : 0;
    if (n < pSeen->dwNodes) pSeen->dwNodes = n;
  }
  if (Running(pHub, kAuraType)) ++pSeen->dwAuraFrames;
  if (Running(pHub, kRollingTrail)) ++pSeen->dwTrailFrames;
}

class BattleAurasProjectilesTest : public game_test::SampleDataTest {};

TEST_F(BattleAurasProjectilesTest, FullGaugesWearAurasAndARockItsTrail) {
  TV_REQUIRE_OFFSCREEN_GL();
  constexpr uint32_t kPictureFrame = kFrom + 30;
  // The frame callback holds references to these locals, so they must outlive the run.
  SSeen seen;
  S_BULLET_DATA_ROW row{};
  row.byModel = 174;
  row.wRadius = 50;
  row.bySound = 255;
  CBullet rock{};
  rock.ResetRecord();
  // Set after the reset, so that it cannot overwrite them. The rock only points to the row, which
  // must live as long.
  rock.m_wType = 12;
  rock.m_pData = &row;
  game_test::SAttractDemoOptions options = SampleOptions();
  options.atBattleFrame = [&seen, &rock](uint32_t dwFrame) { FillAndRoll(dwFrame, &seen, &rock); };
  options.bDrawOnlyWatchedFrames = true;
  options.dirScreenshots = m_dir / "pictures";
  options.adwPictureFrames = {kPictureFrame};
  options.dwQuitAfterBattleFrames = kPictureFrame + 2;
  const game_test::SAttractDemoRun run =
      game_test::RunAttractDemoStep(m_dir / "run", kTwoPlayerDemo, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_GT(seen.dwAuraFrames, 0u) << "the full gauges' auras ran";
  EXPECT_GT(seen.dwNodes, 40u) << "the players' models carry the aura's nodes";
  EXPECT_GT(seen.dwTrailFrames, 0u) << "the rock's trail ran";
  // Stops the test here if the picture is missing, since its first element is read next.
  ASSERT_EQ(run.pictures.size(), 1u);
  game_test::SKeptPicture picture;
  ASSERT_TRUE(game_test::KeepPicture(run.pictures[0], m_dir / "battle_auras_projectiles.png", &picture));
  const auto& [w, h, argb] = picture;
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 450u);
}

}  // namespace
}  // namespace auras_projectiles_test

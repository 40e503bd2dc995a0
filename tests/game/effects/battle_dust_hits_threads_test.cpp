// The action effects in the two-player sample battle with the game's effect services:
// the players' footsteps and landings raise dust on the real ground under their feet,
// and a hit between them shows its spark, on the effect workers, in a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "actor/core/act_base.h"
#include "actor/core/unit_motion_data.h"
#include "actor/services/actor_effect_services.h"
#include "actor/view_actor_services_impl.h"
#include "effect/effect_hub.h"
#include "effect/normal_effect_object.h"
#include "tests/game/sample_game_run_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/sample_entries.h"

namespace dust_hits_test {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t kDemoRowSampleBattle = 0;
constexpr int32_t kTwoPlayerDemo = 2;
// The step and landing dust types, and the hit sparks.
constexpr uint32_t kDustTypes[] = {59, 60, 61, 62, 63, 69, 70, 71, 72, 73};
constexpr uint32_t kSparkTypes[] = {124, 125};
constexpr uint32_t kEventsFrom = 120;

struct SSeen {
  uint32_t dwDustFrames = 0;
  uint32_t dwSparkFrames = 0;
};

bool AnyRunning(CEffectHub* pHub, const uint32_t* pdwTypes, size_t dwCount) {
  for (size_t i = 0; i < dwCount; ++i) {
    if (pHub->GetInstanceCount(pdwTypes[i]) == 0) continue;
    if (IsNormalEffectPlaying(pHub->GetInstances(pdwTypes[i])[0])) return true;
  }
  return false;
}

// Each frame from kEventsFrom: both players step and land, and player 0 hits player 1.
void StepAndHit(uint32_t dwFrame, SSeen* pSeen, const S_ATTACK_ROW* pRow) {
  CEffectHub* pHub = GetEffectHub();
  IActorEffectServices* pEffects = GetActorEffectServices();
  CActData* pFirst = FindLivePlayerActor(0);
  CActData* pSecond = FindLivePlayerActor(1);
  if (dwFrame < kEventsFrom || pHub == nullptr || pEffects == nullptr || pFirst == nullptr || pSecond == nullptr)
    return;
  pEffects->OnActionEvent(pFirst, 35 + dwFrame % 2);
  pEffects->OnActionEvent(pSecond, 55);
  if (AnyRunning(pHub, kDustTypes, std::size(kDustTypes))) ++pSeen->dwDustFrames;
  const float vPoint[4] = {pSecond->m_vPos[0], pSecond->m_vPos[1] + 100.0f, pSecond->m_vPos[2], 1.0f};
  pEffects->PlayHitFeedback(pRow, pFirst, pSecond, vPoint, 0, 0, 256);
  if (AnyRunning(pHub, kSparkTypes, std::size(kSparkTypes))) ++pSeen->dwSparkFrames;
}

class BattleDustHitsTest : public game_test::SampleDataTest {};

TEST_F(BattleDustHitsTest, PlayersStepsRaiseDustAndTheirHitShowsASpark) {
  TV_REQUIRE_OFFSCREEN_GL();
  constexpr uint32_t kPictureFrame = kEventsFrom + 30;
  SSeen seen;
  const S_ATTACK_ROW row{};
  game_test::SAttractDemoOptions options = SampleOptions();
  options.atBattleFrame = [&seen, &row](uint32_t dwFrame) { StepAndHit(dwFrame, &seen, &row); };
  options.bDrawOnlyWatchedFrames = true;
  options.dirScreenshots = m_dir / "pictures";
  options.adwPictureFrames = {kPictureFrame};
  options.dwQuitAfterBattleFrames = kPictureFrame + 2;
  const game_test::SAttractDemoRun run =
      game_test::RunAttractDemoStep(m_dir / "run", kTwoPlayerDemo, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_GT(seen.dwDustFrames, 0u) << "footstep or landing dust played";
  EXPECT_GT(seen.dwSparkFrames, 0u) << "the hit's spark played";
  ASSERT_EQ(run.pictures.size(), 1u);
  game_test::SKeptPicture picture;
  ASSERT_TRUE(game_test::KeepPicture(run.pictures[0], m_dir / "battle_dust_hits.png", &picture));
  const auto& [w, h, argb] = picture;
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 450u);
}

}  // namespace
}  // namespace dust_hits_test

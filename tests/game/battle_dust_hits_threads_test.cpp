// The action effects in the two-player sample battle with the game's effect services:
// the players' footsteps and landings raise dust on the real ground under their feet,
// and a hit between them shows its spark, on the effect workers, in a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "actor/core/act_base.h"
#include "actor/core/unit_motion_data.h"
#include "actor/services/actor_effect_services.h"
#include "actor/view_actor_services_impl.h"
#include "effect/effect_hub.h"
#include "effect/normal_effect_object.h"
#include "tests/game/attract_demo_run.h"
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
// Frames before this one pass without events. The picture frame is also counted from here, so
// moving it moves both.
constexpr uint32_t kEventsFrom = 120;

// StepAndHit raises each counter at most once a frame, however many effects run. The test needs
// only one frame of each kind.
struct SSeen {
  uint32_t dwDustFrames = 0;
  uint32_t dwSparkFrames = 0;
};

// Only the first instance of each type is looked at, and a type with no instances is skipped
// before its index 0 is read.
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
  // A frame without the hub, the services or either player plays nothing and counts nothing, so
  // the counters stay at zero if this holds throughout the run.
  if (dwFrame < kEventsFrom || pHub == nullptr || pEffects == nullptr || pFirst == nullptr || pSecond == nullptr)
    return;
  // The event alternates with the frame's parity: frame 120 sends 35, frame 121 sends 36.
  pEffects->OnActionEvent(pFirst, 35 + dwFrame % 2);
  pEffects->OnActionEvent(pSecond, 55);
  if (AnyRunning(pHub, kDustTypes, std::size(kDustTypes))) ++pSeen->dwDustFrames;
  // The hit point is 100 units above the second player's position, with w = 1 for a point.
  const float vPoint[4] = {pSecond->m_vPos[0], pSecond->m_vPos[1] + 100.0f, pSecond->m_vPos[2], 1.0f};
  pEffects->PlayHitFeedback(pRow, pFirst, pSecond, vPoint, 0, 0, 256);
  if (AnyRunning(pHub, kSparkTypes, std::size(kSparkTypes))) ++pSeen->dwSparkFrames;
}

class BattleDustHitsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tv_dust_hits_XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so the path is taken from pattern only
    // afterwards. If this fails, the test body is skipped but TearDown still runs.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    test_support::WriteSampleGameData(m_dir / "data");
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(m_dir, ec);
  }
  fs::path m_dir;
};

TEST_F(BattleDustHitsTest, PlayersStepsRaiseDustAndTheirHitShowsASpark) {
  TV_REQUIRE_OFFSCREEN_GL();
  // 120 + 30 = 150, so events have been sent for thirty frames before the picture's frame; the run
  // is asked to quit after 152.
  constexpr uint32_t kPictureFrame = kEventsFrom + 30;
  SSeen seen;
  const S_ATTACK_ROW row{};
  game_test::SAttractDemoOptions options;
  options.dirSampleData = m_dir / "data";
  // The callback holds references to seen and row, so both must outlive the run.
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
  // Fatal, because pictures[0] is read next.
  ASSERT_EQ(run.pictures.size(), 1u);
  const fs::path kept = m_dir / "battle_dust_hits.png";
  fs::copy_file(run.pictures[0], kept, fs::copy_options::overwrite_existing);
  // TearDown deletes m_dir with the picture in it; setting this variable to an existing folder
  // keeps a copy.
  if (const char* pszKeep = std::getenv("TV_KEEP_PICTURES")) {
    fs::copy_file(kept, fs::path(pszKeep) / kept.filename(), fs::copy_options::overwrite_existing);
  }
  uint32_t w = 0;
  uint32_t h = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(plat_test::ReadPngFile(kept.string(), &w, &h, &argb)) << kept;
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 450u);
}

}  // namespace
}  // namespace dust_hits_test

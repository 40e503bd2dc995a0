// The demo battle repeats on every battle frame whatever the model workers do: one,
// two or all cores' worth of them, finishing in an order a seeded delay shuffles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "tests/game/battle_replay_fixture.h"

namespace {

[[maybe_unused]] testing::Environment* const g_pReference =
    testing::AddGlobalTestEnvironment(new game_test::CDemoReferenceEnvironment);

using game_test::BattleReplayTest;
using game_test::CDemoReferenceEnvironment;
using game_test::FindFirstDifference;
using game_test::SBattleReplay;
using game_test::SBattleReplaySpec;

// One run for each worker set-up, compared with the reference on every frame.
struct SWorkerCase {
  const char* pszName;
  uint32_t dwModelWorkers;
  uint32_t dwClothWorkers;
  bool bShuffle;
};

class BattleReplayWorkersTest : public BattleReplayTest, public testing::WithParamInterface<SWorkerCase> {};

TEST_P(BattleReplayWorkersTest, TheDemoBattleRepeatsOnEveryFrame) {
  const SWorkerCase& c = GetParam();
  const SBattleReplay* pReference = CDemoReferenceEnvironment::Get();
  ASSERT_NE(pReference, nullptr);
  ASSERT_EQ(pReference->pDigest->FrameCount(), game_test::kWorkerTestFrames);
  SBattleReplaySpec spec;
  spec.dwModelWorkers = c.dwModelWorkers;
  spec.dwClothWorkers = c.dwClothWorkers;
  spec.bShuffle = c.bShuffle;
  spec.dwShuffleSeed = 7;
  spec.dwFrames = game_test::kWorkerTestFrames;
  const SBattleReplay run = Run(spec);
  ASSERT_EQ(run.pDigest->FrameCount(), game_test::kWorkerTestFrames);
  EXPECT_EQ(FindFirstDifference(*pReference->pDigest, 1, *run.pDigest, 1, game_test::kWorkerTestFrames), "");
}

const uint32_t kAllCores = std::max(1u, std::thread::hardware_concurrency());

INSTANTIATE_TEST_SUITE_P(Workers, BattleReplayWorkersTest,
                         testing::Values(SWorkerCase{"OneWorker", 1, 1, false}, SWorkerCase{"TwoWorkers", 2, 2, false},
                                         SWorkerCase{"AllCores", 4, kAllCores, false},
                                         SWorkerCase{"OneWorkerShuffled", 1, 1, true},
                                         SWorkerCase{"FourWorkersShuffled", 4, 4, true}),
                         [](const testing::TestParamInfo<SWorkerCase>& info) { return std::string(info.param.pszName); });

}  // namespace

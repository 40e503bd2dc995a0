// The replay tests' fixture: a temporary folder for the runs, and the demo battle run
// once per process as the reference the other runs of the process compare with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

#include "tests/game/battle_replay.h"

namespace game_test {

namespace fs = std::filesystem;

class BattleReplayTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tv_replay_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  SBattleReplay Run(const SBattleReplaySpec& spec) {
    SBattleReplay run = RunBattleReplay(m_dir, spec);
    EXPECT_TRUE(run.bStarted);
    EXPECT_EQ(run.sStopReason, "");
    EXPECT_GE(run.dwBattleFrames, spec.dwFrames) << "the battle ran to its last frame";
    return run;
  }
  fs::path m_dir;
};

// The demo battle's frames the worker tests compare: its whole minute; under
// ThreadSanitizer, whose runs take ten times as long, its first 1,200 (the workers run
// the same kinds of record on every frame, and the fight has begun by then).
#if defined(__SANITIZE_THREAD__)
inline constexpr uint32_t kWorkerTestFrames = 1200;
#else
inline constexpr uint32_t kWorkerTestFrames = 3600;
#endif

// The demo battle with the design's four model workers, run once per process before its
// tests (the program that uses it registers CDemoReferenceEnvironment) as the reference
// its runs compare with.
class CDemoReferenceEnvironment final : public testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tv_replay_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    SBattleReplaySpec spec;
    spec.dwFrames = kWorkerTestFrames;
    Reference() = std::make_unique<SBattleReplay>(RunBattleReplay(pattern, spec));
    std::error_code ec;
    fs::remove_all(pattern, ec);
  }
  void TearDown() override { Reference().reset(); }
  // Null before the environment's set-up.
  static const SBattleReplay* Get() { return Reference().get(); }

 private:
  static std::unique_ptr<SBattleReplay>& Reference() {
    static std::unique_ptr<SBattleReplay> pReference;
    return pReference;
  }
};

}  // namespace game_test

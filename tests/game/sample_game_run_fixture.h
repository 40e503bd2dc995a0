// Whole runs of the game in this process on the sample data (attract_demo_run.h): the
// suite's sample data and folders, the runs of the screens a player goes through with
// the key pilot, and the pictures the battle runs write.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/app_states.h"
#include "app/routine.h"
#include "screens/battle_menus.h"
#include "tests/game/attract_demo_run.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/battle/sample_actors.h"
#include "tools/sample/sample_data.h"

namespace game_test {

// The sample game data, written once for the suite (each run copies it), and a folder
// of its own for each test.
class SampleDataTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tv_run_data_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    s_dirSuite = pattern;
    test_support::WriteSampleGameData(s_dirSuite / "data");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(s_dirSuite, ec);
  }
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tv_run_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  static std::filesystem::path SampleData() { return s_dirSuite / "data"; }
  // The run's options on the suite's sample data.
  static SAttractDemoOptions SampleOptions() {
    SAttractDemoOptions options;
    options.dirSampleData = SampleData();
    return options;
  }

  std::filesystem::path m_dir;
  static inline std::filesystem::path s_dirSuite;
};

class SampleGameRunTest : public SampleDataTest {
 protected:
  // The run's options: the suite's sample data, and the battle's own picture left out
  // (the screens and menus are what these runs look at).
  static SAttractDemoOptions Options() {
    SAttractDemoOptions options = SampleOptions();
    options.bDrawBattle = false;
    return options;
  }
  // The run's save file (in the helper's documents folder), while the run lasts.
  std::filesystem::path SaveFile() const {
    return m_dir / "attract_demo" / "docs" / "VARNEK" / "TORVALEN 6" / "Savedata" / "save.dat";
  }
};

// A picture a run wrote, kept as the file named (and copied into the folder that
// TV_KEEP_PICTURES names, if set), and its pixels read back.
struct SKeptPicture {
  uint32_t w = 0;
  uint32_t h = 0;
  std::vector<uint32_t> argb;
};
inline testing::AssertionResult KeepPicture(const std::filesystem::path& taken, const std::filesystem::path& kept,
                                            SKeptPicture* pPicture) {
  namespace fs = std::filesystem;
  fs::copy_file(taken, kept, fs::copy_options::overwrite_existing);
  if (const char* pszKeep = std::getenv("TV_KEEP_PICTURES")) {
    fs::copy_file(kept, fs::path(pszKeep) / kept.filename(), fs::copy_options::overwrite_existing);
  }
  if (!plat_test::ReadPngFile(kept.string(), &pPicture->w, &pPicture->h, &pPicture->argb))
    return testing::AssertionFailure() << "no picture read from " << kept;
  return testing::AssertionSuccess();
}

// How many pixels of the box [x0, x1) x [y0, y1) show a strong colour (channels more than
// 100 apart): the sample effect texture's cells, where the ground and the sky are pale.
inline uint32_t CountStrongColours(const SKeptPicture& picture, uint32_t x0, uint32_t y0, uint32_t x1,
                                   uint32_t y1) {
  uint32_t dwStrong = 0;
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      const uint32_t c = picture.argb[size_t{y} * picture.w + x];
      const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      dwStrong += std::max({r, g, b}) - std::min({r, g, b}) > 100 ? 1 : 0;
    }
  }
  return dwStrong;
}

// A run's play step that enters the sample battle at once, with the players given (the
// first two demo characters unless named): the game's loading screen (which waits for
// confirm once loaded) and the briefing (which waits for start) left out, so the battle
// starts with the load.
inline void PlaySampleBattleAtOnce(int32_t iPlayers, int32_t iFirst = tools::kSampleDemoCharacters[0],
                                   int32_t iSecond = tools::kSampleDemoCharacters[1]) {
  RegisterBattleLoadingScreen(nullptr);
  RegisterBattlePauseMenu(nullptr);
  S_BATTLE_ARGS args;
  if (IGameFlowDriver* pDriver = GetGameFlowDriver()) {
    pDriver->PrepareDemoBattle(0, static_cast<uint32_t>(iFirst), static_cast<uint32_t>(iSecond), iPlayers);
  }
  RunRoutineOfKind(kRoutineBattle, &args);
}

}  // namespace game_test

// Whole runs of the game in this process on the sample data (attract_demo_run.h), for
// the tests of the screens a player goes through with the key pilot. The sample data is
// written once for the suite; each run copies it into the test's folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "tests/game/attract_demo_run.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/sample_data.h"

namespace game_test {

class SampleGameRunTest : public testing::Test {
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
  // The run's options: the suite's sample data, and the battle's own picture left out
  // (the screens and menus are what these runs look at).
  static SAttractDemoOptions Options() {
    SAttractDemoOptions options;
    options.dirSampleData = s_dirSuite / "data";
    options.bDrawBattle = false;
    return options;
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
  // The run's save file (in the helper's documents folder), while the run lasts.
  std::filesystem::path SaveFile() const {
    return m_dir / "attract_demo" / "docs" / "VARNEK" / "TORVALEN 6" / "Savedata" / "save.dat";
  }

  std::filesystem::path m_dir;
  static inline std::filesystem::path s_dirSuite;
};

}  // namespace game_test

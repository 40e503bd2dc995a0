// Runs the built game as a child process, headless on the sample data, in a folder of
// its own, and reads what it printed. Shared by the executable's run tests and the tour.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/sample_entries.h"
#include "tests/support/suite_folder.h"
#include "tools/savedata/savedata_tool.h"

extern char** environ;

namespace game_test {

namespace fs = std::filesystem;

struct S_RUN {
  int nExit = -1;
  std::string sOut;
  std::string sErr;
  std::vector<std::string> lines;  // stdout lines without the program's prefix
  int64_t llCpuMicroseconds = 0;    // processor time of the run, user and system
  bool bKilled = false;             // still running at the time limit, and killed
};

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> With(std::vector<std::string> env, const std::vector<std::string>& more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// Whether the lines appear in this order (other lines may lie between).
inline ::testing::AssertionResult InOrder(const S_RUN& run, const std::vector<std::string>& wanted) {
  size_t i = 0;
  for (const std::string& line : run.lines) {
    if (i < wanted.size() && line == wanted[i]) ++i;
  }
  if (i == wanted.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing or out of order: \"" << wanted[i] << "\"\n" << run.sOut;
}

inline bool Has(const S_RUN& run, const std::string& wanted) {
  for (const std::string& line : run.lines) {
    if (line == wanted) return true;
  }
  return false;
}

// The value of a "name = value" line the savedata tool showed; empty when missing.
inline std::string ShownValue(const std::string& sShown, const std::string& sName) {
  const size_t nAt = sShown.find("\n" + sName + " = ");
  if (nAt == std::string::npos) return "";
  const size_t nFrom = nAt + sName.size() + 4;
  return sShown.substr(nFrom, sShown.find('\n', nFrom) - nFrom);
}

// A fixture whose tests each run the game on a copy of the sample data. The sample data
// is written once for the suite; each test copies it, as a test may take files away and
// a run writes beside its data.
class CGameProcessTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dirSample = test_support::WriteSuiteFolder([](const fs::path& dir) { test_support::WriteSampleGameData(dir); });
    ASSERT_FALSE(s_dirSample.empty());
  }
  static void TearDownTestSuite() { test_support::RemoveSuiteFolder(&s_dirSample); }

  void SetUp() override {
    ASSERT_FALSE(s_dirSample.empty());
    std::string pattern = (fs::temp_directory_path() / "tv_game_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    test_support::CopySuiteFolder(s_dirSample, m_dir / "data");
    fs::create_directories(m_dir / "docs");
    fs::create_directories(m_dir / "runtime");
    fs::permissions(m_dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }

  // The folder the game keeps its save file and key maps in.
  fs::path GameFolder() const { return m_dir / "docs" / "VARNEK" / "TORVALEN 6"; }
  fs::path SaveFile() const { return GameFolder() / "Savedata" / "save.dat"; }

  // The environment of a child run: this process's, without the variables that would
  // script or show it, with the test's own folders and the given extra variables.
  std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extraEnv) const {
    std::vector<std::string> env;
    for (char** pp = environ; *pp; ++pp) {
      const std::string_view var(*pp);
      // No window and no screenshots: the run stays on the headless back end.
      if (var.starts_with("TV_HEADLESS_") || var.starts_with("XDG_DOCUMENTS_DIR=") ||
          var.starts_with("XDG_RUNTIME_DIR=") || var.starts_with("DISPLAY=") || var.starts_with("WAYLAND_DISPLAY=") ||
          var.starts_with("TV_SCREENSHOT_")) {
        continue;
      }
      env.emplace_back(var);
    }
    env.push_back("XDG_DOCUMENTS_DIR=" + (m_dir / "docs").string());
    env.push_back("XDG_RUNTIME_DIR=" + (m_dir / "runtime").string());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return env;
  }

  // Runs the game in the sample-data folder with the documents and runtime folders of
  // the test, the given extra environment and command-line arguments.
  S_RUN Run(const std::vector<std::string>& extraEnv = {}, const std::vector<std::string>& args = {}) {
    std::vector<std::string> env = ChildEnvironment(extraEnv);
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    const fs::path pathOut = m_dir / "stdout.txt";
    const fs::path pathErr = m_dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, (m_dir / "data").c_str());
    posix_spawn_file_actions_addopen(&actions, 1, pathOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, pathErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string exe = TORVALEN6_EXE;
    std::vector<std::string> argStrings = args;
    std::vector<char*> argv{exe.data()};
    for (std::string& arg : argStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    S_RUN run;
    const int nSpawn = posix_spawn(&pid, TORVALEN6_EXE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(nSpawn, 0);
    if (nSpawn != 0) return run;
    int nStatus = 0;
    rusage usage{};
    pid_t waited = 0;
    if (m_RunLimit.count() > 0) {
      const auto deadline = std::chrono::steady_clock::now() + m_RunLimit;
      while ((waited = wait4(pid, &nStatus, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() < deadline) {
        ::usleep(20000);
      }
      if (waited == 0) {
        ::kill(pid, SIGKILL);
        run.bKilled = true;
        waited = wait4(pid, &nStatus, 0, &usage);
      }
    } else {
      waited = wait4(pid, &nStatus, 0, &usage);
    }
    EXPECT_EQ(waited, pid);
    run.llCpuMicroseconds = (int64_t{usage.ru_utime.tv_sec} + usage.ru_stime.tv_sec) * 1000000 +
                            usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    run.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    run.sOut = ReadText(pathOut);
    run.sErr = ReadText(pathErr);
    std::istringstream in(run.sOut);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("torvalen6: ")) run.lines.push_back(line.substr(11));
    }
    return run;
  }

  // What the savedata tool shows of the run's save file; empty when there is none.
  std::string ShowSave() const {
    const fs::path save = SaveFile();
    if (!fs::exists(save)) return "";
    std::string sPath = save.string();
    char szProgram[] = "savedata", szShow[] = "show";
    char* argv[] = {szProgram, szShow, sPath.data()};
    std::FILE* pOut = std::tmpfile();
    if (pOut == nullptr) return "";
    const int nExit = RunSaveDataTool(3, argv, pOut, stderr);
    std::rewind(pOut);
    std::string sShown;
    for (int c = std::fgetc(pOut); c != EOF; c = std::fgetc(pOut)) sShown += static_cast<char>(c);
    std::fclose(pOut);
    return nExit == kSaveDataExitOk ? sShown : "";
  }

  static inline fs::path s_dirSample;
  fs::path m_dir;
  // A run still going after this long is killed (S_RUN::bKilled); zero: no limit.
  std::chrono::seconds m_RunLimit{0};
};

}  // namespace game_test

// The tour's legs of bad input from the player's side: game data that lacks its sound
// banks, and a disk that fills up while the game saves. Each runs the real executable
// (headless, on the virtual clock, keys from the headless script), shows the message or
// fallback the game gives, and leaves the earlier save and key maps byte for byte.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/save/game_data.h"
#include "tests/game/run/game_key_scripts.h"
#include "tests/game/run/game_process_run.h"
#include "tools/link_data_writer.h"
#include "tools/sound/se_data_writer.h"

// A namespace of its own: the tour's files share one unity batch.
namespace tour_bad_input {

namespace fs = std::filesystem;
using game_test::Has;
using game_test::InOrder;
using game_test::S_RUN;

std::string Keys(const std::string& sKeys) { return "TV_HEADLESS_KEYS=" + sKeys; }

const std::string kFrames = "TV_HEADLESS_FRAMES=12000";

// Every file under a folder with its bytes, by path relative to it.
std::map<std::string, std::string> FilesUnder(const fs::path& dir) {
  std::map<std::string, std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = game_test::ReadText(entry.path());
  }
  return files;
}

// Whether the run's start-up screen read a save file.
bool ReadTheSave(const S_RUN& run) {
  for (const std::string& line : run.lines) {
    if (line.starts_with("start-up screen: ") && line.ends_with("frames presented; save file read")) return true;
  }
  return false;
}

class TourBadInputTest : public game_test::CGameProcessTest {
 protected:
  // Runs the game as Run does (its output discarded) and returns the run's peak
  // resident memory in KiB; -1 when it could not be run or did not end with 0.
  long RunForPeakMemory(const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env = ChildEnvironment(extraEnv);
    // Under AddressSanitizer freed blocks wait in a quarantine of up to 256 MiB, which
    // would count as growth: the run keeps none.
    bool bAsanOptions = false;
    for (std::string& sVar : env) {
      if (sVar.starts_with("ASAN_OPTIONS=")) {
        sVar += ":quarantine_size_mb=0";
        bAsanOptions = true;
      }
    }
    if (!bAsanOptions) env.push_back("ASAN_OPTIONS=quarantine_size_mb=0");
    std::vector<char*> envp;
    for (std::string& sVar : env) envp.push_back(sVar.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, (m_dir / "data").c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string sExe = TORVALEN6_EXE;
    char* argv[] = {sExe.data(), nullptr};
    pid_t pid = 0;
    const int nSpawn = posix_spawn(&pid, TORVALEN6_EXE, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (nSpawn != 0) return -1;
    int nStatus = 0;
    rusage usage{};
    if (wait4(pid, &nStatus, 0, &usage) != pid || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0) return -1;
    return usage.ru_maxrss;
  }

  // A save an earlier game left: a whole image with its own brightness.
  void WriteEarlierSave() {
    CGameData saved;
    saved.m_Settings.m_iBrightness = 9;
    fs::create_directories(SaveFile().parent_path());
    std::ofstream(SaveFile(), std::ios::binary)
        .write(reinterpret_cast<const char*>(saved.GetImage()), kGameDataImageSize);
  }
};

// Free mode's first scenario from the title into its battle (the attract movies
// skipped): the briefing's start chosen and its pages read, the loading screen
// confirmed once its load has ended, the battle closed 200 frames after its start.
std::string FreeBattleKeys() {
  return Keys(game_test::kSkipAttractMoviesKeys +
              ",1.60:Down,1.100:Return,4.80:Return,4.120:Return,4.160:Return,3.100:Return," +
              game_test::PreBattleStartOnTheLoadedFrameKeys() + ",12." +
              std::to_string(game_test::kBattleStartFrame + 200) + ":Close");
}

// The sound effects' data file is in the archive but holds no bank: the start-up and
// the battle say their banks could not be loaded, the menus and the battle go on
// without their sounds to the battle's close, and the earlier save is read and left as
// it was.
TEST_F(TourBadInputTest, MissingSoundBanksLeaveTheBattleSilentAndTheSaveWhole) {
  CLinkDataWriter writer;
  for (const tools::S_SAMPLE_ENTRY& entry : test_support::SampleEntries()) {
    if (entry.dwId == tools::kSeDataFileId) continue;
    writer.SetPlain(entry.dwId, entry.bytes);
  }
  writer.SetPlain(tools::kSeDataFileId, {});
  writer.Write(m_dir / "data");
  WriteEarlierSave();
  const std::string sSaved = game_test::ReadText(SaveFile());

  const S_RUN run = Run({kFrames, FreeBattleKeys()});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(ReadTheSave(run)) << run.sOut;
  EXPECT_TRUE(InOrder(run, {"state machine: state 1 -> 3", "routine kind 4 (CSnSelRoutine): result 0",
                            "routine kind 3 (CCharaSelRoutine): result 0",
                            "battle sound manager: created", "routine kind 12 (CMainRoutine): result 3",
                            "shut-down: complete", "exit code 0"}));
  for (const char* pszSaid : {"sound effects: 22 of the 22 start-up banks could not be loaded; their sounds do not play",
                              "battle sound: the battle bank could not be loaded; its sounds do not play"}) {
    EXPECT_NE(run.sErr.find(pszSaid), std::string::npos) << pszSaid << "\n" << run.sErr;
  }
  EXPECT_EQ(game_test::ReadText(SaveFile()), sSaved);
}

// Options from the title (the attract movies skipped): the save page's save, answered
// yes, its message acknowledged; with bChange the game settings page first steps its
// first row, so the data saved differs from the data on disk. Closed 50 frames after
// the message is read.
std::string OptionsSaveKeys(bool bChange) {
  std::string sKeys = "0.20:Escape,0.20:Escape,0.20:Escape,1.100:Up,1.140:Up,1.180:Return";
  int32_t iFrame = 60;
  if (bChange) {
    sKeys += ",10.60:Return,10.110:Right,10.130:Escape";
    iFrame = 200;
  }
  for (int32_t i = 0; i < 3; ++i, iFrame += 2) sKeys += ",10." + std::to_string(iFrame) + ":Down";
  sKeys += ",10." + std::to_string(iFrame) + ":Return";
  sKeys += ",10." + std::to_string(iFrame + 50) + ":Return";   // the save row
  sKeys += ",10." + std::to_string(iFrame + 80) + ":Return";   // yes
  sKeys += ",10." + std::to_string(iFrame + 150) + ":Return";  // the message read
  sKeys += ",10." + std::to_string(iFrame + 200) + ":Close";
  return Keys(sKeys);
}

// A save through the options screen's save page on a disk that fills up part way
// through the save file (and has no room left for the key maps): the page says neither
// the game data nor the key maps were saved, the save file and key maps the run before
// wrote stay byte for byte, no half-written file is left beside them, and the next
// start reads the save.
TEST_F(TourBadInputTest, AFullDiskWhileSavingSaysNotSavedAndKeepsTheEarlierSave) {
  const S_RUN saved = Run({kFrames, OptionsSaveKeys(false)});
  EXPECT_EQ(saved.nExit, 0) << saved.sErr;
  EXPECT_TRUE(InOrder(saved, {"state machine: state 1 -> 7", "message box: Данные игры сохранены.",
                              "routine kind 10 (COptionRoutine): result 3", "exit code 0"}));
  const std::map<std::string, std::string> before = FilesUnder(GameFolder());
  ASSERT_TRUE(before.contains("Savedata/save.dat"));
  ASSERT_TRUE(before.contains("inputmap1.dat"));
  ASSERT_TRUE(before.contains("inputmap2.dat"));

  const S_RUN full = Run({kFrames, OptionsSaveKeys(true), "TV_HEADLESS_DISK_FREE=100000"});
  EXPECT_EQ(full.nExit, 0) << full.sErr;
  EXPECT_TRUE(ReadTheSave(full)) << full.sOut;
  EXPECT_TRUE(InOrder(full, {"state machine: state 1 -> 7",
                             "message box: Данные игры не сохранены. Настройки клавиш не сохранены.",
                             "routine kind 10 (COptionRoutine): result 3", "exit code 0"}));
  EXPECT_FALSE(Has(full, "message box: Данные игры сохранены."));
  const std::map<std::string, std::string> after = FilesUnder(GameFolder());
  EXPECT_EQ(after.size(), before.size()) << "a file left beside the save";
  for (const auto& [sName, sBytes] : before) {
    const auto it = after.find(sName);
    ASSERT_NE(it, after.end()) << sName;
    EXPECT_EQ(it->second, sBytes) << sName << " changed";
  }

  const S_RUN next = Run({"TV_HEADLESS_FRAMES=30"});
  EXPECT_EQ(next.nExit, 0) << next.sErr;
  EXPECT_TRUE(ReadTheSave(next)) << next.sOut;
}

// A player who leaves the game on one screen: the story's campaign select shown for
// 2,000 more frames takes no more memory than shown for a few, as the graphics device
// keeps only its last call records.
TEST_F(TourBadInputTest, AScreenLeftOpenDoesNotGrowTheGamesMemory) {
  const long nShort = RunForPeakMemory({kFrames, Keys("1.60:Return,1.200:Return,2.300:Close")});
  const long nLong = RunForPeakMemory({kFrames, Keys("1.60:Return,1.200:Return,2.2300:Close")});
  ASSERT_GT(nShort, 0);
  ASSERT_GT(nLong, 0);
  EXPECT_LT(nLong - nShort, 32 * 1024) << "peak resident KiB: " << nShort << " after 300 frames, " << nLong
                                       << " after 2,300";
}

}  // namespace tour_bad_input

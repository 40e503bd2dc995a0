// The tour's legs of bad input from the player's side: game data that lacks its sound
// banks, an archive file that is missing, an archive whose entries are damaged, a
// battle that cannot be set up, and a disk that fills up while the game saves. Each
// runs the real executable (headless, on the virtual clock, keys from the headless
// script), shows the message or fallback the game gives, and leaves the earlier save
// and key maps byte for byte.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/system_utils.h"
#include "app/save/game_data.h"
#include "battle/core/battle_files.h"
#include "platform/shell.h"
#include "tests/game/run/game_key_scripts.h"
#include "tests/game/run/game_process_run.h"
#include "tools/link_data_writer.h"
#include "tools/sound/se_data_writer.h"
#include "ui/atlases/screen_atlases.h"
#include "ui/resources/ui_common_resources.h"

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

// The sample archive written over the run's data with some entries' bytes replaced.
void WriteSampleArchiveReplacing(const fs::path& dir, const std::map<uint32_t, std::vector<uint8_t>>& replaced) {
  CLinkDataWriter writer;
  for (const tools::S_SAMPLE_ENTRY& entry : test_support::SampleEntries()) {
    const auto it = replaced.find(entry.dwId);
    writer.SetPlain(entry.dwId, it != replaced.end() ? it->second : entry.bytes);
  }
  writer.Write(dir);
}

const std::vector<uint8_t>& SampleEntryBytes(uint32_t dwId) {
  for (const tools::S_SAMPLE_ENTRY& entry : test_support::SampleEntries()) {
    if (entry.dwId == dwId) return entry.bytes;
  }
  ADD_FAILURE() << "no sample entry " << dwId;
  static const std::vector<uint8_t> kNone;
  return kNone;
}

// The sample archive written over the run's data with a 4 KiB block of entry dwId's
// bytes overwritten, so that its block cannot be unpacked.
void WriteSampleArchiveDamaging(const fs::path& dir, uint32_t dwId) {
  std::vector<uint8_t> abyDamaged = SampleEntryBytes(dwId);
  ASSERT_GT(abyDamaged.size(), 8192u) << "entry " << dwId;
  for (size_t i = 4096; i < 8192; ++i) abyDamaged[i] = static_cast<uint8_t>(i * 37 + 11);
  WriteSampleArchiveReplacing(dir, {{dwId, abyDamaged}});
}

// A message box's line in the run's log, as the player reads the box.
std::string BoxLine(const std::string& sText) { return "message box: " + sText; }
const std::string kQuitHint = " «Нет» — выход из игры.";
// The box that names a damaged entry a screen needs.
std::string DamagedEntryBoxLine(uint32_t dwId) {
  return BoxLine("Не удалось загрузить данные игры: LINKDATA_RU.BIN, запись " + std::to_string(dwId) + ". Продолжить?" +
                 kQuitHint);
}

// A missing archive file: the start-up names it in a box and on stderr and asks whether
// to try again, the game quits when the player says no or nobody answers, and the run
// ends cleanly with exit code 3. The index is asked for until the player gives up; the
// data file is missing from the first read of the start-up's game systems.
TEST_F(TourBadInputTest, AMissingArchiveFileIsNamedAndTheGameQuitsWithExitCode3) {
  struct SCase {
    const char* pszFile;
    std::string sAnswers;      // the player's answers, in order; none left: no answer
    int nTries;                // boxes shown
    const char* pszAfterQuit;  // the start-up's line once the player has quit
  };
  const SCase aCases[] = {
      {"LINKDATA_RU.IDX", "TV_HEADLESS_ANSWERS=yes", 2, "start-up: the archive could not be opened"},
      {"LINKDATA_RU.BIN", "", 1, "start-up: complete"},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszFile);
    const fs::path file = m_dir / "data" / c.pszFile;
    const std::string sFileBytes = game_test::ReadText(file);
    fs::remove(file);
    std::vector<std::string> env = {kFrames};
    if (!c.sAnswers.empty()) env.push_back(c.sAnswers);
    const S_RUN run = Run(env);
    EXPECT_EQ(run.nExit, 3) << run.sErr;
    const std::string sBox =
        BoxLine(std::string("Не удалось прочитать файл ") + c.pszFile + ". Повторить попытку?" + kQuitHint);
    std::vector<std::string> wanted = {"start-up: game: archive"};
    for (int i = 1; i < c.nTries; ++i) {
      wanted.push_back(sBox);
      wanted.push_back("game data: the player chose to try again");
    }
    for (const char* pszLine : {sBox.c_str(), "game data: the player chose to quit", c.pszAfterQuit,
                                "shut-down: complete", "exit code 3"}) {
      wanted.emplace_back(pszLine);
    }
    EXPECT_TRUE(InOrder(run, wanted));
    EXPECT_FALSE(Has(run, "state machine: start in state 0"));
    const std::string sSaid = "game data: \"" + file.lexically_normal().string() + "\" cannot be read";
    EXPECT_NE(run.sErr.find(sSaid), std::string::npos) << sSaid << "\n" << run.sErr;
    std::ofstream(file, std::ios::binary).write(sFileBytes.data(), static_cast<std::streamsize>(sFileBytes.size()));
  }
}

// The title's texture pack damaged in the archive (a 4 KiB block of it overwritten):
// after the attract movies the title names the entry and the data file instead of
// ending as if the player had left it idle, and nobody answering quits the game with
// exit code 3.
TEST_F(TourBadInputTest, ADamagedTitlePackIsNamedAndTheGameQuitsWithExitCode3) {
  WriteSampleArchiveDamaging(m_dir / "data", kTitlePackFileId);
  if (HasFatalFailure()) return;

  const S_RUN run = Run({kFrames, Keys(game_test::kSkipAttractMoviesKeys)});
  EXPECT_EQ(run.nExit, 3) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"state machine: state 0 -> 1",
                            DamagedEntryBoxLine(kTitlePackFileId),
                            "game data: the player chose to quit", "routine kind 1 (CTitleRoutine): result 3",
                            "state machine: state 1 -> 8", "shut-down: complete", "exit code 3"}));
  const std::string sSaid = "game data: entry 28 of \"" + (m_dir / "data" / "LINKDATA_RU.BIN").lexically_normal().string() +
                            "\" cannot be loaded; the title screen cannot be shown";
  EXPECT_NE(run.sErr.find(sSaid), std::string::npos) << sSaid << "\n" << run.sErr;
}

// The common UI sheet damaged in the archive: the start-up's loading of what the screens
// share, before the first screen after the attract movies, names the entry and the data
// file as a screen's own damaged pack is named, and nobody answering quits the game
// with exit code 3.
TEST_F(TourBadInputTest, ADamagedCommonSheetIsNamedAndTheGameQuitsWithExitCode3) {
  WriteSampleArchiveDamaging(m_dir / "data", kUiCommonSheetFileId);
  if (HasFatalFailure()) return;

  const S_RUN run = Run({kFrames, Keys(game_test::kSkipAttractMoviesKeys)});
  EXPECT_EQ(run.nExit, 3) << run.sErr;
  EXPECT_TRUE(InOrder(run, {DamagedEntryBoxLine(kUiCommonSheetFileId),
                            "game data: the player chose to quit", "shut-down: complete", "exit code 3"}));
  EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(),
                          [](const std::string& sLine) { return sLine.starts_with("message box: "); }),
            1)
      << "one box";
  const std::string sSaid = "game data: entry 5 of \"" +
                            (m_dir / "data" / "LINKDATA_RU.BIN").lexically_normal().string() +
                            "\" cannot be loaded; no screen can show the pictures of the common UI sheet";
  EXPECT_NE(run.sErr.find(sSaid), std::string::npos) << sSaid << "\n" << run.sErr;
}

// A player who goes on past the damaged common sheet gets the title and free mode's
// scenario select without the sheet's pictures (the screens' own packs and the text
// still show), back to the title and out, asked once in the run.
TEST_F(TourBadInputTest, GoingOnPastADamagedCommonSheetReachesTheScreensAndAsksOnce) {
  WriteSampleArchiveDamaging(m_dir / "data", kUiCommonSheetFileId);
  if (HasFatalFailure()) return;
  const std::string sBox = DamagedEntryBoxLine(kUiCommonSheetFileId);

  const S_RUN run = Run({kFrames, "TV_HEADLESS_ANSWERS=yes",
                         Keys(game_test::kSkipAttractMoviesKeys + ",1.60:Down,1.100:Return,4.100:Escape,1.60:Close")});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {sBox, "game data: the player chose to go on", "state machine: state 1 -> 3",
                            "routine kind 4 (CSnSelRoutine): result 1", "state machine: state 3 -> 1",
                            "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"}));
  EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), sBox), 1) << "asked once in the run";
}

// A player who goes on past the damaged title pack gets the title's menu without its
// pictures, chooses the options from it and comes back to the title, which does not ask
// again in the run.
TEST_F(TourBadInputTest, GoingOnPastADamagedTitlePackReachesItsMenuAndAsksOnce) {
  WriteSampleArchiveDamaging(m_dir / "data", kTitlePackFileId);
  if (HasFatalFailure()) return;
  const std::string sBox = DamagedEntryBoxLine(kTitlePackFileId);

  const S_RUN run = Run({kFrames, "TV_HEADLESS_ANSWERS=yes",
                         Keys(game_test::kSkipAttractMoviesKeys +
                              ",1.100:Up,1.140:Up,1.180:Return,10.60:Escape,1.60:Close")});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"state machine: state 0 -> 1", sBox, "game data: the player chose to go on",
                            "routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 7",
                            "state machine: state 7 -> 1", "routine kind 1 (CTitleRoutine): result 3",
                            "shut-down: complete", "exit code 0"}));
  EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), sBox), 1) << "asked once in the run";
  EXPECT_NE(run.sErr.find("title: texture pack 28 cannot be read; the screen goes on without its pictures"),
            std::string::npos)
      << run.sErr;
}

// Free mode's first scenario cut short in the archive: the battle screen says the
// battle cannot be set up and names the scenario's entry; the player goes on, the game
// returns to the title and quits from there as usual.
TEST_F(TourBadInputTest, ABattleThatCannotBeSetUpSaysSoBeforeTheTitle) {
  const uint32_t dwScenarioFile = kScenarioFileId + 0;
  const std::vector<uint8_t>& abyScenario = SampleEntryBytes(dwScenarioFile);
  ASSERT_GT(abyScenario.size(), 64u);
  WriteSampleArchiveReplacing(m_dir / "data",
                              {{dwScenarioFile, std::vector<uint8_t>(abyScenario.begin(), abyScenario.begin() + 64)}});

  const S_RUN run =
      Run({kFrames, "TV_HEADLESS_ANSWERS=yes",
           Keys(game_test::kSkipAttractMoviesKeys +
                ",1.60:Down,1.100:Return,4.80:Return,4.120:Return,4.160:Return,3.100:Return,1.30:Close")});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"state machine: state 1 -> 3", "routine kind 3 (CCharaSelRoutine): result 0",
                            BoxLine("Не удалось подготовить битву: не загружается LINKDATA_RU.BIN, запись 201. "
                                    "Продолжить?" + kQuitHint),
                            "game data: the player chose to go on", "routine kind 12 (CMainRoutine): result 2",
                            "state machine: state 3 -> 1", "routine kind 1 (CTitleRoutine): result 3",
                            "shut-down: complete", "exit code 0"}));
  EXPECT_FALSE(Has(run, "battle: scenario 0 started at battle frame 0"));
  EXPECT_NE(run.sErr.find("game data: entry 201 of "), std::string::npos) << run.sErr;
  EXPECT_NE(run.sErr.find("cannot be loaded; the battle cannot be set up"), std::string::npos) << run.sErr;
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

// The lines of a run that say where the game went: its states, screens and battles.
std::vector<std::string> FlowLines(const S_RUN& run) {
  std::vector<std::string> lines;
  for (const std::string& line : run.lines) {
    if (line.starts_with("state machine: ") || line.starts_with("routine kind ") || line.starts_with("battle: ")) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The lines of a run that show a message box, without the "message box: " before them.
std::vector<std::string> BoxTexts(const S_RUN& run) {
  std::vector<std::string> texts;
  for (const std::string& line : run.lines) {
    if (line.starts_with("message box: ")) texts.push_back(line.substr(13));
  }
  return texts;
}

// A save file of the right size that holds random bytes: the start-up takes it with
// every value out of its range at its default (stderr names them) and the interim save
// its owners cannot resume from dropped, keeps a copy of its bytes and says so in a box;
// the title's first entry is the story (no interim battle is offered) and the attract
// loop plays its demo battles with no word of damaged game data; the next start-up with
// the same file names the same copy. A file cut short is not read: copied and told too, the demos are a new game's, and the first-run display
// defaults are chosen as without a save file.
TEST_F(TourBadInputTest, ASaveFileOfRandomBytesIsRepairedCopiedAndTold) {
  std::mt19937 random(20240606u);
  std::string sRandom(kGameDataImageSize, '\0');
  for (char& c : sRandom) c = static_cast<char>(random());
  const auto WriteSave = [&](const std::string& sBytes) {
    fs::create_directories(SaveFile().parent_path());
    std::ofstream(SaveFile(), std::ios::binary).write(sBytes.data(), static_cast<std::streamsize>(sBytes.size()));
  };
  const auto Copy = [&](int n) { return game_test::ReadText(SaveFile().parent_path() / ("save.dat.damaged-" + std::to_string(n))); };
  const std::string sRepaired = "Файл данных игры повреждён. Сброшены повреждённые значения: ";
  const std::vector<std::string> demoEnv = {kFrames, Keys(game_test::kSkipAttractMoviesKeys)};

  WriteSave(sRandom);
  const S_RUN demos = Run(demoEnv);
  EXPECT_EQ(demos.nExit, 0) << demos.sErr;
  EXPECT_TRUE(ReadTheSave(demos)) << demos.sOut;
  EXPECT_NE(demos.sErr.find("out of range; reset to its default"), std::string::npos) << demos.sErr;
  ASSERT_FALSE(BoxTexts(demos).empty()) << demos.sOut;
  EXPECT_TRUE(BoxTexts(demos)[0].starts_with(sRepaired)) << BoxTexts(demos)[0];
  EXPECT_NE(BoxTexts(demos)[0].find("Промежуточное сохранение битвы удалено."), std::string::npos);
  EXPECT_TRUE(BoxTexts(demos)[0].ends_with("Копия исходного файла: " +
                                           (SaveFile().parent_path() / "save.dat.damaged-1").string()));
  EXPECT_EQ(Copy(1), sRandom);
  EXPECT_TRUE(InOrder(demos, {"routine kind 1 (CTitleRoutine): result 1", "state machine: state 1 -> 0",
                              "routine kind 12 (CMainRoutine): result 0", "routine kind 1 (CTitleRoutine): result 1",
                              "state machine: state 1 -> 0", "routine kind 12 (CMainRoutine): result 0"}));
  const std::vector<std::string> flow = FlowLines(demos);
  EXPECT_GE(std::count_if(flow.begin(), flow.end(), [](const std::string& l) { return l.starts_with("battle: "); }), 2)
      << demos.sOut;
  EXPECT_EQ(demos.sErr.find("game data:"), std::string::npos) << demos.sErr;
  EXPECT_EQ(game_test::ReadText(SaveFile()), sRandom) << "nothing saved: the file stays as it was";

  const S_RUN title = Run({kFrames, Keys(game_test::kSkipAttractMoviesKeys + ",1.60:Return,2.60:Close")});
  EXPECT_EQ(title.nExit, 0) << title.sErr;
  EXPECT_TRUE(InOrder(title, {"routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 2",
                              "routine kind 2 (CCamSelRoutine): result 3", "exit code 0"}));
  ASSERT_FALSE(BoxTexts(title).empty()) << title.sOut;
  EXPECT_EQ(BoxTexts(title)[0], BoxTexts(demos)[0]) << "the same file: the same copy named";
  EXPECT_FALSE(fs::exists(SaveFile().parent_path() / "save.dat.damaged-2")) << "one copy for one content";
  EXPECT_EQ(Copy(1), sRandom);

  const std::string sCut = sRandom.substr(0, kGameDataImageSize / 2);
  WriteSave(sCut);
  const S_RUN cut = Run(demoEnv);
  EXPECT_EQ(cut.nExit, 0) << cut.sErr;
  EXPECT_FALSE(ReadTheSave(cut)) << cut.sOut;
  ASSERT_FALSE(BoxTexts(cut).empty()) << cut.sOut;
  EXPECT_EQ(BoxTexts(cut)[0], "Файл данных игры повреждён и не прочитан: игра начинается с начальными данными. "
                              "Копия исходного файла: " +
                                  (SaveFile().parent_path() / "save.dat.damaged-2").string());
  EXPECT_EQ(Copy(2), sCut);
  EXPECT_TRUE(Has(cut, "start-up: first run: display defaults chosen for the hardware")) << "nothing of it was taken";
  EXPECT_FALSE(Has(demos, "start-up: first run: display defaults chosen for the hardware")) << "its settings were";
  const std::vector<std::string> cutFlow = FlowLines(cut);
  EXPECT_GE(std::count_if(cutFlow.begin(), cutFlow.end(), [](const std::string& l) { return l.starts_with("battle: "); }),
            2)
      << cut.sOut;
  EXPECT_EQ(cut.sErr.find("game data:"), std::string::npos) << cut.sErr;
}

// A save the game wrote, holding a played game (music volume 3, character 3 at level 30,
// a campaign in slot 2, a view distance of 3, which counts as 2) and one value out of
// its range (the minimap's): the start-up takes every good value and tells the player
// the settings were reset; saved again from the options page, the file holds every good
// value and the minimap's default, and the copy beside it is the first file byte for
// byte.
TEST_F(TourBadInputTest, OneValueOutOfRangeCostsThatValueAloneThroughTheNextSave) {
  auto pPlayed = std::make_unique<CGameData>();
  pPlayed->m_Settings.m_iMusicVolume = 3;
  pPlayed->m_Settings.m_iViewDistance = 3;
  S_CHARA_RECORD& chara = pPlayed->m_aCharaRecord[3];
  chara.m_dwExperience = 44000;
  chara.UpdateLevel();
  chara.m_byUnlocked = 1;
  ASSERT_EQ(chara.m_dwLevel, 30u);
  S_SAVE_SLOT slot;
  slot.m_iCampaign = 3;
  slot.m_iDifficulty = 1;
  slot.m_iStep = 4;
  pPlayed->StoreSaveSlot(2, &slot);
  auto pFile = std::make_unique<CGameData>(*pPlayed);
  pFile->m_Settings.m_iMinimap = 7;
  // Written by the game's own writer, as a save from the options page writes it.
  plat::SetDocumentsFolderOverride((m_dir / "docs").c_str());
  const uint32_t dwWritten = ::WriteSaveFile(pFile->GetImage());
  plat::SetDocumentsFolderOverride(nullptr);
  ASSERT_EQ(dwWritten, 0u);
  const std::string sFile = game_test::ReadText(SaveFile());
  ASSERT_EQ(sFile.size(), kGameDataImageSize);

  const S_RUN run = Run({kFrames, OptionsSaveKeys(false)});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(ReadTheSave(run)) << run.sOut;
  EXPECT_NE(run.sErr.find("save file: options: minimap out of range; reset to its default"), std::string::npos)
      << run.sErr;
  const std::string sCopyPath = (SaveFile().parent_path() / "save.dat.damaged-1").string();
  EXPECT_TRUE(InOrder(run, {"message box: Файл данных игры повреждён. Сброшены повреждённые значения: настройки. "
                            "Остальные данные сохранены. Копия исходного файла: " + sCopyPath,
                            "state machine: state 1 -> 7", "message box: Данные игры сохранены.", "exit code 0"}));
  EXPECT_EQ(game_test::ReadText(sCopyPath), sFile) << "the copy is the first file byte for byte";

  const std::string sSaved = game_test::ReadText(SaveFile());
  ASSERT_EQ(sSaved.size(), kGameDataImageSize);
  auto pSaved = std::make_unique<CGameData>();
  std::memcpy(static_cast<void*>(pSaved.get()), sSaved.data(), kGameDataImageSize);
  EXPECT_EQ(pSaved->m_Settings.m_iMinimap, 0) << "the bad value is its default";
  EXPECT_EQ(pSaved->m_Settings.m_iMusicVolume, 3);
  EXPECT_EQ(pSaved->m_Settings.m_iViewDistance, 3);
  EXPECT_EQ(pSaved->m_aCharaRecord[3].m_dwLevel, 30u);
  EXPECT_EQ(pSaved->m_aSaveSlot[2].m_iCampaign, 3);
  // Every other byte is the played game's, but for the music this run played, which
  // it unlocked.
  pSaved->m_Settings.m_iMinimap = pPlayed->m_Settings.m_iMinimap;
  for (size_t i = 0; i < std::size(pSaved->m_Settings.m_abyMusicUnlock); ++i) {
    const uint8_t byPlayed = pPlayed->m_Settings.m_abyMusicUnlock[i];
    EXPECT_EQ(pSaved->m_Settings.m_abyMusicUnlock[i] & byPlayed, byPlayed) << "music row byte " << i;
    pSaved->m_Settings.m_abyMusicUnlock[i] = byPlayed;
  }
  std::vector<size_t> differing;
  for (size_t i = 0; i < kGameDataImageSize; ++i) {
    if (pSaved->GetImage()[i] != pPlayed->GetImage()[i]) differing.push_back(i);
  }
  EXPECT_EQ(differing, std::vector<size_t>{});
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

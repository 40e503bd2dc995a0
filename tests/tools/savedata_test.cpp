// The savedata commands, run in-process on files in a temporary folder.

#include "tools/savedata/savedata_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_flow.h"
#include "battle/core/game_mode_state.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace savedata_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// What one run left behind. The two streams are kept apart so that a test can require silence on
// one while it searches the other.
struct S_RUN {
  int nExit = -1;
  std::string sOut;
  std::string sErr;
};

// The tool has just written through this same handle, so the position is at the end and output may
// still be buffered; flushing and rewinding come before the first read. Text longer than the
// buffer arrives in pieces, and the counted append keeps zero bytes. The caller still closes the
// stream.
std::string ReadStream(std::FILE* pFile) {
  std::fflush(pFile);
  std::rewind(pFile);
  std::string text;
  char szBuffer[4096];
  size_t n;
  while ((n = std::fread(szBuffer, 1, sizeof(szBuffer), pFile)) > 0) text.append(szBuffer, n);
  return text;
}

// Builds the arguments as main would get them: program name first, then a closing null that the
// count leaves out. For {"show", path} the count is 3 and the array has 4 entries.
S_RUN RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "savedata");
  std::vector<char*> argv;
  // These pointers go into the strings of args itself, so the program name has to be inserted
  // before this loop and args must not change until the run is over.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::FILE* pOut = std::tmpfile();
  std::FILE* pErr = std::tmpfile();
  S_RUN run;
  run.nExit = RunSaveDataTool(static_cast<int>(args.size()), argv.data(), pOut, pErr);
  run.sOut = ReadStream(pOut);
  run.sErr = ReadStream(pErr);
  std::fclose(pOut);
  std::fclose(pErr);
  return run;
}

// The "name = value" lines of a show.
std::map<std::string, std::string> ParseLines(const std::string& text) {
  std::map<std::string, std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // The first separator splits the line, so a value may hold commas, spaces or a further " = ".
    // The 3 added below is the separator's length.
    const size_t nEquals = line.find(" = ");
    if (nEquals == std::string::npos) {
      ADD_FAILURE() << "not a name = value line: " << line;
      continue;
    }
    // emplace refuses a name it already has, so a field printed twice fails the test and the first
    // value stays.
    EXPECT_TRUE(lines.emplace(line.substr(0, nEquals), line.substr(nEquals + 3)).second) << "repeated " << line;
  }
  return lines;
}

// A file that can't be opened gives an empty vector, not an error. The stream buffer iterators
// take every byte, where formatted reading would skip whitespace.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SaveDataToolTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tv_savedata_XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string and m_dir
    // is set only afterwards. If this assertion fails, gtest skips the test body.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    fs::remove_all(m_dir, error);
  }
  std::string PathOf(const char* pName) const { return (m_dir / pName).string(); }

  fs::path m_dir;
};

TEST_F(SaveDataToolTest, NewWritesTheImageOfANewGame) {
  const S_RUN run = RunTool({"new", PathOf("save.dat")});
  EXPECT_EQ(run.nExit, kSaveDataExitOk) << run.sErr;
  const Bytes file = ReadFile(m_dir / "save.dat");
  // This has to stop the test on a mismatch, since the memcmp below reads a full image from the
  // vector.
  ASSERT_EQ(file.size(), kGameDataImageSize);
  const auto pFresh = std::make_unique<CGameData>();
  EXPECT_EQ(std::memcmp(file.data(), pFresh->GetImage(), kGameDataImageSize), 0);
  EXPECT_FALSE(fs::exists(m_dir / "save.dat.tmp"));
}

TEST_F(SaveDataToolTest, ShowPrintsWhatTheFileHolds) {
  ASSERT_EQ(RunTool({"new", PathOf("save.dat")}).nExit, kSaveDataExitOk);
  S_RUN run = RunTool({"show", PathOf("save.dat")});
  ASSERT_EQ(run.nExit, kSaveDataExitOk) << run.sErr;
  EXPECT_EQ(run.sErr, "");
  std::map<std::string, std::string> lines = ParseLines(run.sOut);
  const std::map<std::string, std::string> kExpected = {
      {"version", "0x07090400"},
      {"last_slot", "20"},
      {"settings.key_config.0.rows", "13,20,20,4,20,20,5,20,8,14,11,12,10,7,6,9"},
      {"settings.effect_volume", "15"},
      {"settings.resolution", "2"},
      {"settings.brightness", "8"},
      {"settings.graphics_preset", "1"},
      {"unlock.music", "0000000000"},
      {"scenario.15", "available 1, cleared 0, objectives 0, score 0, ko 0, time 324000"},
      {"campaign.12", "available 1, completed 0"},
      {"campaign.13", "available 0, completed 0"},
      {"slot.19.campaign", "17"},
      {"slot.0.stage.5", "score 0, ko 0, time 324000, cleared 0, objectives 0"},
      {"chara.12", "id 12, unlocked 1, level 0, experience 0, growth 0, variant 0, skills 0x0000000000000, "
                   "battle_word 0, current_slot 0"},
      {"horse.3", "breed 3, names 3/3, growth_type 2, aptitude 0x1, type 0, experience 0, model 60, temperament 3, "
                  "skills 0x000, stats 340,160,200,310,140"},
      {"horse.7", "breed 6, names 0/0, growth_type 1, aptitude 0x0, type 0, experience 0, model 60, temperament 3, "
                  "skills 0x000, stats 1,1,1,1,1"},
      {"ranking.2.0", "value 12600, chara 20, flag 0"},
      {"ranking.4.9", "value 780, chara 34, flag 0"},
      {"interim", "valid 0"},
  };
  // Indexing with a name that show did not print yields an empty string, so a missing line fails
  // as a wrong value, under its name.
  for (const auto& [name, value] : kExpected) EXPECT_EQ(lines[name], value) << name;
  // One line per slot field, per record and per ranking place.
  EXPECT_TRUE(lines.count("slot.19.stage.5"));
  EXPECT_TRUE(lines.count("chara.40.weapons"));
  EXPECT_TRUE(lines.count("scenario.44"));
  EXPECT_FALSE(lines.count("scenario.45"));

  // A changed file shows its values as stored, even out-of-range ones.
  Bytes file = ReadFile(m_dir / "save.dat");
  CGameData data;
  // GetImage exposes the object's own storage: after this copy the member edits below change the
  // image that is written out again.
  std::memcpy(data.GetImage(), file.data(), file.size());
  data.UnlockMusic(25);
  data.m_Settings.m_iResolution = -7;
  data.m_aCharaRecord[5].m_dwLevel = 12;
  data.m_aCharaRecord[5].m_weaponSlots[2].m_dwWeaponId = 99;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the tool opens it.
  std::ofstream(m_dir / "changed.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(data.GetImage()), kGameDataImageSize);
  run = RunTool({"show", PathOf("changed.dat")});
  ASSERT_EQ(run.nExit, kSaveDataExitOk) << run.sErr;
  lines = ParseLines(run.sOut);
  // Two hex digits for each byte in stored order, lowest bit first within a byte: 0x20 is bit 5 of
  // byte 3, and 3 * 8 + 5 = 29. Music 25 therefore lands on row 29, not on a bit of its own
  // number.
  EXPECT_EQ(lines["unlock.music"], "0000002000");  // row 29
  EXPECT_EQ(lines["settings.resolution"], "-7");
  EXPECT_NE(lines["chara.5"].find("level 12,"), std::string::npos);
  // The comma on each side places the entry between others. Only the weapon id was changed, so
  // 0/3/0x000 are the values a new game gives that slot.
  EXPECT_NE(lines["chara.5.weapons"].find(", 99/0/3/0x000,"), std::string::npos) << lines["chara.5.weapons"];
}

// An interim save shows the game it resumes, as its flow section stores it (an
// out-of-range value included), and the battle frame its rules section goes on from.
TEST_F(SaveDataToolTest, ShowPrintsTheInterimSavesGame) {
  auto pData = std::make_unique<CGameData>();
  auto pFlow = std::make_unique<CGameFlow>();
  pFlow->m_iMode = kFlowModeFreeMode;
  pFlow->m_iScenario = 7;
  pFlow->m_iStage = 3;
  pFlow->m_iDifficulty = 1;
  pFlow->m_iPlayers = 2;
  pFlow->m_aiCharacterId[0] = 11;
  pFlow->m_aiCharacterId[1] = 12;
  pFlow->m_aiHorse[0] = 2;
  // 99 stands in for a horse out of range; show has to print it as it is.
  pFlow->m_aiHorse[1] = 99;
  pFlow->CaptureImage(pData->m_InterimSave.m_abyFlow, CInterimSave::kFlowSize);
  S_GAME_MODE_IMAGE mode{};
  mode.m_dwFrame = 4321;
  // The rest of the rules section keeps its initial bytes. The frame is found only if show looks
  // for the mode image at this same offset.
  std::memcpy(pData->m_InterimSave.m_abyRules + kGameModeImageOffset, &mode, sizeof(mode));
  // A new game's interim line is just "valid 0"; the details are expected once this flag is set.
  pData->m_InterimSave.SetValid(true);
  std::ofstream(m_dir / "interim.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(pData->GetImage()), kGameDataImageSize);
  const S_RUN run = RunTool({"show", PathOf("interim.dat")});
  ASSERT_EQ(run.nExit, kSaveDataExitOk) << run.sErr;
  EXPECT_EQ(ParseLines(run.sOut)["interim"],
            "valid 1, mode 3, scenario 7, stage 3, difficulty 1, players 2, chara 11/12, horse 2/99, battle frame 4321");
}

TEST_F(SaveDataToolTest, AFileOfTheWrongSizeIsReportedWithAFailure) {
  // Covers an empty file, one byte off on either side, and an exact multiple of the image size,
  // which must be refused as well.
  for (size_t nSize : {size_t{0}, size_t{100}, size_t{kGameDataImageSize - 1}, size_t{kGameDataImageSize + 1},
                       size_t{3 * kGameDataImageSize}}) {
    std::ofstream(m_dir / "odd.dat", std::ios::binary) << std::string(nSize, '\0');
    const S_RUN run = RunTool({"show", PathOf("odd.dat")});
    EXPECT_EQ(run.nExit, kSaveDataExitFailed) << nSize;
    EXPECT_EQ(run.sOut, "") << nSize;
    EXPECT_NE(run.sErr.find("not a save image"), std::string::npos) << run.sErr;
  }
  const S_RUN missing = RunTool({"show", PathOf("missing.dat")});
  EXPECT_EQ(missing.nExit, kSaveDataExitFailed);
  EXPECT_NE(missing.sErr.find("cannot open"), std::string::npos) << missing.sErr;
  // The parent folders don't exist, and new has to report that instead of creating them.
  const S_RUN unwritable = RunTool({"new", PathOf("no/such/folder/save.dat")});
  EXPECT_EQ(unwritable.nExit, kSaveDataExitFailed);
}

TEST_F(SaveDataToolTest, BadArgumentsPrintTheUsage) {
  // No command, a command without its path, an unknown command, and one argument too many. The
  // first element spells out its type so that the braced list has one to deduce.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"new"}, {"show"}, {"list", "x"}, {"new", "a", "b"}}) {
    const S_RUN run = RunTool(args);
    EXPECT_EQ(run.nExit, kSaveDataExitUsage);
    EXPECT_NE(run.sErr.find("usage: savedata"), std::string::npos);
  }
}

}  // namespace savedata_test
}  // namespace

namespace {
namespace savedata_test {

TEST_F(SaveDataToolTest, RankingWritesOneRowWithAnyOfficerByte) {
  ASSERT_EQ(RunTool({"new", PathOf("save.dat")}).nExit, kSaveDataExitOk);
  // Arguments are file, table, place, value and officer. 65535 is the largest value accepted, and
  // 200 shows that the officer need only fit a byte.
  S_RUN run = RunTool({"ranking", PathOf("save.dat"), "2", "9", "65535", "200"});
  ASSERT_EQ(run.nExit, kSaveDataExitOk) << run.sErr;
  const std::map<std::string, std::string> lines = ParseLines(RunTool({"show", PathOf("save.dat")}).sOut);
  EXPECT_EQ(lines.at("ranking.2.9"), "value 65535, chara 200, flag 0");
  EXPECT_EQ(lines.at("ranking.2.8"), "value 22200, chara 40, flag 0") << "the other rows stay";
  EXPECT_FALSE(fs::exists(m_dir / "save.dat.tmp"));
  // Out of the table or of a field's range: the usage, and the file is unchanged.
  const Bytes before = ReadFile(m_dir / "save.dat");
  // Each set breaks a single limit: table 5, place 10, value 65536, officer 256, then a negative
  // value.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ranking", PathOf("save.dat"), "5", "0", "1", "1"},
        {"ranking", PathOf("save.dat"), "0", "10", "1", "1"},
        {"ranking", PathOf("save.dat"), "0", "0", "65536", "1"},
        {"ranking", PathOf("save.dat"), "0", "0", "1", "256"},
        {"ranking", PathOf("save.dat"), "0", "0", "-1", "1"}}) {
    EXPECT_EQ(RunTool(args).nExit, kSaveDataExitUsage) << args[2] << " " << args[3];
  }
  EXPECT_EQ(ReadFile(m_dir / "save.dat"), before);
  // The arguments are in range here, so the missing file gives the failure code and not the usage
  // code.
  EXPECT_EQ(RunTool({"ranking", PathOf("missing.dat"), "0", "0", "1", "1"}).nExit, kSaveDataExitFailed);
  const auto pData = std::make_unique<CGameData>();
  EXPECT_FALSE(SetRankingRow(pData.get(), 0, 10, 1, 1));
  // The last table and the last place, the upper corner of what is accepted.
  EXPECT_TRUE(SetRankingRow(pData.get(), 4, 9, 7, 44));
  EXPECT_EQ(pData->m_aRanking[4][9].m_byCharaId, 44);
}

}  // namespace savedata_test
}  // namespace

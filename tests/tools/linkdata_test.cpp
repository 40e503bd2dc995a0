// Runs the linkdata program on archives in a temporary folder.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/archive/link_data_format.h"
#include "tools/block_codec.h"
#include "tools/link_data_writer.h"

// POSIX leaves this declaration to the program; it hands the test's own environment to the child.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// What one run of the program left behind. nExit stays -1 when the program could not be started, a
// value no test expects.
struct S_RUN {
  int nExit = -1;
  std::string sOut;
  std::string sErr;
};

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike to
// the caller.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const Bytes& aby) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(aby.data()), std::streamsize(aby.size()));
}

// Repeatable data that compresses, but not trivially: about a third of the bytes are random and
// the others are the index divided by 100, which gives stretches of a common value. The same size
// and seed give the same bytes, so a test may call it again instead of keeping a copy.
Bytes Sample(size_t n, uint32_t dwSeed) {
  Bytes aby(n);
  std::mt19937 rng(dwSeed);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = rng();
    // The cast wraps the divided index at 256, so the slow pattern starts over at byte 25600.
    aby[i] = (r % 3 == 0) ? uint8_t(r >> 8) : uint8_t(i / 100);
  }
  return aby;
}

// One entry of `linkdata list`.
struct S_LISTED {
  uint32_t dwSize = 0;
  // 0 for an entry kept plain, even when it has content.
  uint32_t dwStored = 0;
  // Kept as text, because a damaged entry is listed with "?" in place of a number.
  std::string sBlocks;
  uint32_t dwOffset = 0;
};

// Gives each test a folder of its own and runs the program there as a child process, so that exit
// codes, messages and files are checked from outside. Run does the work; List and Extract call it
// and turn the result into entries or bytes.
class LinkdataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process number and the test's name keep runs in parallel apart. A folder left under the
    // same name by a run that died is removed before the new one is made.
    m_dir = fs::temp_directory_path() /
            ("linkdata_test_" + std::to_string(::getpid()) + "_" + pInfo->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Runs linkdata with the arguments, its output captured in files of the folder.
  S_RUN Run(const std::vector<std::string>& asArgs) {
    // Files cannot fill up and block the child as pipes could while the parent waits for it. Each
    // run truncates them, so the texts are copied into the result.
    const fs::path pathOut = m_dir / "stdout.txt";
    const fs::path pathErr = m_dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, pathOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, pathErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> asArgv{LINKDATA_EXE};
    asArgv.insert(asArgv.end(), asArgs.begin(), asArgs.end());
    std::vector<char*> apszArgv;
    // The pointers refer to the strings inside asArgv, which must not be changed or resized from
    // here until the spawn.
    for (std::string& s : asArgv) {
      apszArgv.push_back(s.data());
    }
    apszArgv.push_back(nullptr);
    pid_t pid = 0;
    S_RUN run;
    const int nSpawn = posix_spawn(&pid, LINKDATA_EXE, &actions, nullptr, apszArgv.data(), environ);
    // Needed only for the spawn itself; destroyed before the result is looked at, so that both
    // ways out release them.
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(nSpawn, 0);
    // posix_spawn returns its error number directly. Without a child there is nothing to wait for.
    if (nSpawn != 0) {
      return run;
    }
    int nStatus = 0;
    EXPECT_EQ(waitpid(pid, &nStatus, 0), pid);
    // A child ended by a signal gets 128 plus the signal's number, as in a shell: an abort (6)
    // gives 134, so a crash cannot pass for the expected 1 or 2.
    run.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    const Bytes abyOut = ReadFile(pathOut);
    const Bytes abyErr = ReadFile(pathErr);
    run.sOut.assign(abyOut.begin(), abyOut.end());
    run.sErr.assign(abyErr.begin(), abyErr.end());
    return run;
  }

  // Runs the list command and keys its lines by identifier. A damaged archive can be listed with
  // nExpectedExit 1, as the lines are parsed whatever the exit code.
  std::map<uint32_t, S_LISTED> List(const fs::path& dirArchive, int nExpectedExit = 0) {
    const S_RUN run = Run({"list", dirArchive.string()});
    EXPECT_EQ(run.nExit, nExpectedExit) << run.sErr;
    std::map<uint32_t, S_LISTED> mapListed;
    std::istringstream in(run.sOut);
    std::string sLine;
    while (std::getline(in, sLine)) {
      if (sLine.starts_with("#")) {
        continue;
      }
      std::istringstream line(sLine);
      uint32_t dwId = 0;
      S_LISTED listed;
      line >> dwId >> listed.dwSize >> listed.dwStored >> listed.sBlocks >> listed.dwOffset;
      EXPECT_FALSE(line.fail()) << sLine;
      mapListed[dwId] = listed;
    }
    // Identifiers without a file are listed too, and an identifier listed twice would leave the
    // map one short.
    EXPECT_EQ(mapListed.size(), kLinkDataFileCount);
    return mapListed;
  }

  // Returns the bytes the program wrote for one entry. A failed run is recorded but does not stop
  // the test, and the result is then empty if no file was made.
  Bytes Extract(const fs::path& dirArchive, uint32_t dwId) {
    const fs::path pathOut = m_dir / ("extracted_" + std::to_string(dwId));
    const S_RUN run = Run({"extract", dirArchive.string(), std::to_string(dwId), pathOut.string()});
    EXPECT_EQ(run.nExit, 0) << run.sErr;
    return ReadFile(pathOut);
  }

  fs::path m_dir;
};

// Packs a folder, then checks the listing and the extracted bytes of plain, compressed, empty and
// absent entries.
TEST_F(LinkdataTest, PackListExtractRoundTrip) {
  const fs::path dirSource = m_dir / "src";
  const fs::path dirArchive = m_dir / "archive";
  fs::create_directories(dirSource);
  const Bytes abyPlain = Sample(5000, 1);
  const Bytes abyMarked = Sample(200000, 2);
  const Bytes abyOther = Sample(2049, 3);
  WriteFile(dirSource / "0", abyPlain);
  // Leading zeros do not matter and the .z ending asks for compression: this becomes entry 42, the
  // only one here with a stored size.
  WriteFile(dirSource / "0042.z", abyMarked);
  WriteFile(dirSource / "100", abyOther);
  // The highest identifier there is; 1572 is refused in the tests further down.
  WriteFile(dirSource / "1571", {});

  const S_RUN run = Run({"pack", "--block-size", "65536", dirSource.string(), dirArchive.string()});
  ASSERT_EQ(run.nExit, 0) << run.sErr;

  const std::map<uint32_t, S_LISTED> mapListed = List(dirArchive);
  EXPECT_EQ(mapListed.at(0).dwSize, 5000u);
  EXPECT_EQ(mapListed.at(0).dwStored, 0u);
  EXPECT_EQ(mapListed.at(0).sBlocks, "0");
  EXPECT_EQ(mapListed.at(42).dwSize, 200000u);
  EXPECT_NE(mapListed.at(42).dwStored, 0u);
  // A smaller stored size shows that the data was really compressed and not just wrapped in
  // blocks.
  EXPECT_LT(mapListed.at(42).dwStored, 200000u);
  // 200000 bytes make three blocks of 65536 (196608 bytes) and a fourth of 3392.
  EXPECT_EQ(mapListed.at(42).sBlocks, "4");
  // 6144 is 3 x 2048, the first multiple of 2048 past the 5000 bytes of entry 0.
  EXPECT_EQ(mapListed.at(42).dwOffset, 6144u);
  EXPECT_EQ(mapListed.at(100).dwStored, 0u);
  EXPECT_EQ(mapListed.at(100).dwOffset % kLinkDataEntryAlignment, 0u);
  EXPECT_EQ(mapListed.at(1571).dwSize, 0u);
  // No source file is named 7, and the archive treats it just like the empty 1571: size 0, and
  // extracting it succeeds with no bytes.
  EXPECT_EQ(mapListed.at(7).dwSize, 0u);

  EXPECT_EQ(Extract(dirArchive, 0), abyPlain);
  EXPECT_EQ(Extract(dirArchive, 42), abyMarked);
  EXPECT_EQ(Extract(dirArchive, 100), abyOther);
  EXPECT_EQ(Extract(dirArchive, 1571), Bytes{});
  EXPECT_EQ(Extract(dirArchive, 7), Bytes{});
}

// With --compress, files are compressed without the .z ending. The block size comes after the
// folders here, so options must be accepted in either place.
TEST_F(LinkdataTest, CompressAllWithChosenBlockSize) {
  const fs::path dirSource = m_dir / "src";
  const fs::path dirArchive = m_dir / "archive";
  fs::create_directories(dirSource);
  const Bytes abyA = Sample(10000, 4);
  const Bytes abyB = Sample(3, 5);
  WriteFile(dirSource / "0005", abyA);
  WriteFile(dirSource / "0006", abyB);
  WriteFile(dirSource / "0007", {});

  const S_RUN run = Run({"pack", "--compress", dirSource.string(), dirArchive.string(), "--block-size", "4096"});
  ASSERT_EQ(run.nExit, 0) << run.sErr;
  const std::map<uint32_t, S_LISTED> mapListed = List(dirArchive);
  EXPECT_NE(mapListed.at(5).dwStored, 0u);
  // 10000 bytes are cut into 4096 + 4096 + 1808.
  EXPECT_EQ(mapListed.at(5).sBlocks, "3");
  // Only that it is compressed is checked, not that it got smaller: three bytes leave nothing much
  // to gain.
  EXPECT_NE(mapListed.at(6).dwStored, 0u);
  EXPECT_EQ(mapListed.at(6).sBlocks, "1");
  // An empty file stays plain: a stored size of 0 means plain.
  EXPECT_EQ(mapListed.at(7).dwStored, 0u);
  EXPECT_EQ(Extract(dirArchive, 5), abyA);
  EXPECT_EQ(Extract(dirArchive, 6), abyB);
}

// Each case starts from the same sound archive, damages one thing, and expects both list and
// extract to exit with 1 and the case's message. The damage is done either to the finished image
// or through the writer, followed by a new build.
TEST_F(LinkdataTest, DamagedArchivesFailWithAMessage) {
  struct S_CASE {
    const char* pszName;
    void (*pfnDamage)(CLinkDataWriter& writer, S_LINKDATA_ARCHIVE_IMAGE& image);
    const char* pszMessage;
  };
  // Static, so that the lambdas below can use it without a capture; with one they would not
  // convert to the plain function pointer in S_CASE.
  static const Bytes abyData = Sample(9000, 6);
  const S_CASE aCases[] = {
      {"truncated index",
       [](CLinkDataWriter&, S_LINKDATA_ARCHIVE_IMAGE& image) { image.m_abyIndex.resize(kLinkDataIndexTableSize - 1); },
       "damaged index"},
      {"block list past the tail",
       [](CLinkDataWriter&, S_LINKDATA_ARCHIVE_IMAGE& image) {
         S_LINKDATA_INDEX_RECORD record = GetLinkDataIndexRecord(image, 9);
         // The offset counts from the end of the index table, so the tail's full length points
         // just behind its last byte.
         record.m_dwBlockListOffset = uint32_t(image.m_abyIndex.size() - kLinkDataIndexTableSize);
         SetLinkDataIndexRecord(image, 9, record);
       },
       "past the index tail"},
      {"block longer than the stored size",
       [](CLinkDataWriter& writer, S_LINKDATA_ARCHIVE_IMAGE& image) {
         const S_LINKDATA_PACKED_ENTRY packed = PackLinkDataEntry(abyData, 4096);
         std::vector<uint32_t> adwWords = packed.m_adwBlockLengths;
         // The last block claims one byte more than was packed, while the stored size and the data
         // stay right.
         adwWords.back() += 1;
         adwWords.push_back(0);
         writer.SetRaw(9, uint32_t(abyData.size()), uint32_t(packed.m_abyData.size()), packed.m_abyData, adwWords);
         image = writer.Build();
       },
       "runs past the stored size"},
      {"unpacked sizes that do not add up",
       [](CLinkDataWriter& writer, S_LINKDATA_ARCHIVE_IMAGE& image) {
         // The blocks are intact and make 9000 bytes, but the entry claims 9001.
         writer.SetPacked(9, uint32_t(abyData.size()) + 1, PackLinkDataEntry(abyData, 4096));
         image = writer.Build();
       },
       "do not add up"},
      {"truncated data file",
       [](CLinkDataWriter&, S_LINKDATA_ARCHIVE_IMAGE& image) {
         // Guards the iterator arithmetic below, which would start before the first byte of a
         // smaller image. A failed assertion leaves only this lambda, not the test.
         ASSERT_GT(image.m_abyData.size(), 2500u);
         image.m_abyData.erase(image.m_abyData.end() - 2500, image.m_abyData.end());
       },
       "data file ends inside the entry"},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    CLinkDataWriter writer;
    writer.SetPlain(1, Bytes(100, 1));
    writer.SetCompressed(9, abyData, 4096);
    S_LINKDATA_ARCHIVE_IMAGE image = writer.Build();
    c.pfnDamage(writer, image);
    const fs::path dirArchive = m_dir / "archive";
    fs::create_directories(dirArchive);
    WriteLinkDataArchive(dirArchive, image);

    const S_RUN runList = Run({"list", dirArchive.string()});
    EXPECT_EQ(runList.nExit, 1);
    EXPECT_NE(runList.sErr.find(c.pszMessage), std::string::npos) << runList.sErr;

    const fs::path pathOut = m_dir / "out.bin";
    // Removes what an earlier case may have left, so the check for a missing output file speaks
    // for this run alone.
    fs::remove(pathOut);
    const S_RUN runExtract = Run({"extract", dirArchive.string(), "9", pathOut.string()});
    EXPECT_EQ(runExtract.nExit, 1);
    EXPECT_NE(runExtract.sErr.find(c.pszMessage), std::string::npos) << runExtract.sErr;
    EXPECT_FALSE(fs::exists(pathOut));
  }
}

// Entry 4 claims 10 bytes while its block makes 20. The listing must report that entry and exit
// with 1, yet still describe the others.
TEST_F(LinkdataTest, ListNamesOnlyTheDamagedEntry) {
  CLinkDataWriter writer;
  writer.SetCompressed(3, Sample(5000, 7), 2048);
  writer.SetPacked(4, 10, PackLinkDataEntry(Sample(20, 8), 2048));
  writer.Write(m_dir);
  const std::map<uint32_t, S_LISTED> mapListed = List(m_dir, 1);
  // 5000 bytes in blocks of 2048 make 2048 + 2048 + 904.
  EXPECT_EQ(mapListed.at(3).sBlocks, "3");
  EXPECT_EQ(mapListed.at(4).sBlocks, "?");
  const S_RUN run = Run({"list", m_dir.string()});
  EXPECT_NE(run.sErr.find("entry 4: "), std::string::npos) << run.sErr;
  EXPECT_EQ(run.sErr.find("entry 3: "), std::string::npos) << run.sErr;
  // The sound entry still extracts.
  EXPECT_EQ(Extract(m_dir, 3), Sample(5000, 7));
}

TEST_F(LinkdataTest, DamagedBlockFailsExtract) {
  // The header claims as many bytes as the entry has, but the codes make fewer.
  CLinkDataBlockWriter blockWriter;
  blockWriter.WriteLiteral(Bytes(10, 0x5A));
  Bytes abyBlock = blockWriter.Finish();
  // With 12 here and 12 as the entry's size the totals agree, so the damage shows only when the
  // block is unpacked and yields ten bytes.
  abyBlock[kLinkDataBlockUnpackedSizeOffset] = 12;
  S_LINKDATA_PACKED_ENTRY packed{abyBlock, {uint32_t(abyBlock.size())}};
  CLinkDataWriter writer;
  writer.SetPacked(2, 12, packed);
  writer.Write(m_dir);

  const fs::path pathOut = m_dir / "out.bin";
  const S_RUN run = Run({"extract", m_dir.string(), "2", pathOut.string()});
  EXPECT_EQ(run.nExit, 1);
  EXPECT_NE(run.sErr.find("entry 2: damaged block 0"), std::string::npos) << run.sErr;
  // A block that fails midway must not leave a partial file behind.
  EXPECT_FALSE(fs::exists(pathOut));
}

// Exit code 2 stands for a command line that is refused as written, 1 for a well-formed command
// that fails on its identifier, file or folder.
TEST_F(LinkdataTest, BadArgumentsAndFiles) {
  // A valid archive with no entry set, so that each extract case fails on the argument it is about
  // and not on the archive.
  CLinkDataWriter().Write(m_dir);
  const std::string sDir = m_dir.string();
  const std::string sOut = (m_dir / "out.bin").string();
  struct S_CASE {
    std::vector<std::string> asArgs;
    int nExit;
    const char* pszMessage;
  };
  const S_CASE aCases[] = {
      {{}, 2, "usage:"},
      {{"frobnicate"}, 2, "usage:"},
      {{"list"}, 2, "usage:"},
      {{"extract", sDir, "5"}, 2, "usage:"},
      {{"pack", sDir}, 2, "usage:"},
      {{"pack", "--level", "9", sDir, sDir}, 2, "usage:"},
      {{"pack", "--block-size", "0", sDir, sDir}, 2, "bad block size"},
      {{"pack", "--block-size", "64k", sDir, sDir}, 2, "bad block size"},
      {{"pack", sDir, sDir, "--block-size"}, 2, "usage:"},
      {{"extract", sDir, "1572", sOut}, 1, "bad identifier '1572'"},
      {{"extract", sDir, "-1", sOut}, 1, "bad identifier"},
      {{"extract", sDir, "12a", sOut}, 1, "bad identifier"},
      {{"extract", sDir, "", sOut}, 1, "bad identifier"},
      {{"list", (m_dir / "missing").string()}, 1, "cannot open"},
      {{"extract", sDir, "0", (m_dir / "missing" / "out").string()}, 1, "cannot create"},
      {{"pack", (m_dir / "missing").string(), sDir}, 1, "cannot read folder"},
  };
  for (const S_CASE& c : aCases) {
    std::string sArgs;
    for (const std::string& s : c.asArgs) {
      // The quotes make an empty argument visible in the trace.
      sArgs += " '" + s + "'";
    }
    SCOPED_TRACE(sArgs);
    const S_RUN run = Run(c.asArgs);
    EXPECT_EQ(run.nExit, c.nExit);
    EXPECT_NE(run.sErr.find(c.pszMessage), std::string::npos) << run.sErr;
  }
}

TEST_F(LinkdataTest, PackRefusesBadSourceNames) {
  // 1572 is one past the last identifier, 0042.bin has an ending other than .z, and .z has no
  // number in front of it.
  const std::pair<const char*, const char*> aCases[] = {
      {"1572", "not named by an archive file identifier"},
      {"0042.bin", "not named by an archive file identifier"},
      {".z", "not named by an archive file identifier"},
      {"readme.txt", "not named by an archive file identifier"},
  };
  for (const auto& [pszName, pszMessage] : aCases) {
    SCOPED_TRACE(pszName);
    const fs::path dirSource = m_dir / "src";
    fs::remove_all(dirSource);
    fs::create_directories(dirSource);
    // A good file beside the bad one: a single bad name must refuse the whole folder, not just be
    // skipped.
    WriteFile(dirSource / "5", Bytes{1});
    WriteFile(dirSource / pszName, Bytes{2});
    const S_RUN run = Run({"pack", dirSource.string(), (m_dir / "out").string()});
    EXPECT_EQ(run.nExit, 1);
    EXPECT_NE(run.sErr.find(pszMessage), std::string::npos) << run.sErr;
    // No index may be left that could pass for a finished archive.
    EXPECT_FALSE(fs::exists(m_dir / "out" / kLinkDataIndexFileName));
  }
  // Two names for one identifier.
  const fs::path dirSource = m_dir / "src";
  fs::remove_all(dirSource);
  fs::create_directories(dirSource);
  WriteFile(dirSource / "42", Bytes{1});
  // Without its zeros and ending this is 42 again. Neither file may silently win, whichever one is
  // met first.
  WriteFile(dirSource / "0042.z", Bytes{2});
  const S_RUN run = Run({"pack", dirSource.string(), (m_dir / "out").string()});
  EXPECT_EQ(run.nExit, 1);
  EXPECT_NE(run.sErr.find("identifier 42 already given"), std::string::npos) << run.sErr;
  // A folder in place of a file.
  fs::remove_all(dirSource);
  // The name itself is valid, so being a folder is the only reason left to refuse it.
  fs::create_directories(dirSource / "7");
  EXPECT_EQ(Run({"pack", dirSource.string(), (m_dir / "out").string()}).nExit, 1);
}

}  // namespace

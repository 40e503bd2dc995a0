/*
 * Runs the save-data worker against a real temporary folder and checks what it leaves on disk, in
 * its buffer and in its results. A test stores game data in the worker's buffer, starts a command,
 * polls until the worker is idle and only then reads the result; loaded data is copied out in a
 * separate step. The key-map routines are replaced by doubles that log their calls from the worker
 * thread and can fail or block on request. The fixture builds and tears down the engine system and
 * the worker around each test, because the worker is one shared object.
 */
#include "app/save/save_data_worker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/save/game_data.h"
#include "engine/system/dx9_system.h"
#include "platform/disk_space.h"
#include "platform/os.h"
#include "platform/shell.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Key-map routines that record their calls; a write can be held until a gate opens.
std::mutex g_logLock;
// Filled on the worker thread and emptied on the test thread, so it is accessed only under
// g_logLock.
std::vector<std::string> g_keyMapLog;
// Null means that writes pass without waiting. A test must create the gate before it starts a
// command, since the worker reads this handle without a lock.
plat::HANDLE g_hWriteGate = nullptr;
std::atomic<bool> g_bWritesDone{false};
std::atomic<int> g_nFailingWrite{-1};  // the player whose key-map write fails; -1 none

void RecordKeyMap(const std::string& entry) {
  std::lock_guard<std::mutex> lock(g_logLock);
  g_keyMapLog.push_back(entry);
}
// The entry texts are compared literally by the tests, and their order in the log is the order in
// which the worker made the calls.
void ReadKeyMapDouble(uint32_t dwPlayer) { RecordKeyMap("read " + std::to_string(dwPlayer)); }
bool WriteKeyMapDouble(uint32_t dwPlayer) {
  // The wait comes before the log entry, so a held write has not been recorded yet. Both players'
  // writes wait here and a single SetEvent lets both through, which needs an event that stays set.
  if (g_hWriteGate) plat::WaitForSingleObject(g_hWriteGate, plat::INFINITE);
  RecordKeyMap("write " + std::to_string(dwPlayer));
  // Player 1 is written last, so this flag marks the end of the key-map writes.
  if (dwPlayer == 1) g_bWritesDone = true;
  // A failing write is still logged, which lets a test see that it was attempted. The comparison
  // is made as int, so -1 matches neither player 0 nor player 1.
  return static_cast<int>(dwPlayer) != g_nFailingWrite;
}

// Swapping under the lock hands over the entries and empties the log in one step, so each call
// returns only what was recorded since the last one.
std::vector<std::string> TakeKeyMapLog() {
  std::lock_guard<std::mutex> lock(g_logLock);
  std::vector<std::string> log;
  log.swap(g_keyMapLog);
  return log;
}

// A file that is missing or cannot be opened gives an empty vector, the same as an empty file. A
// test that has to tell these apart also needs fs::exists.
Bytes ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SaveDataWorkerTest : public testing::Test {
 protected:
  static constexpr size_t kSystemBlockSize = 1 << 20;

  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string.
    // The unique folder keeps tests that run at the same time apart.
    std::string pattern = (fs::temp_directory_path() / "tv_saveworker_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_documents = pattern;
    plat::SetDocumentsFolderOverride(m_documents.c_str());
    // aligned_alloc needs a size that is a multiple of the alignment: 1048576 is 256 x 4096.
    m_pSystemBlock.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, kSystemBlockSize)));
    ASSERT_NE(zeb2::CDX9System::Create(m_pSystemBlock.get(), kSystemBlockSize), nullptr);
    // Init must follow the creation of the engine system, because the worker's lock depends on it;
    // the last test in this file shows Init failing without one.
    ASSERT_TRUE(m_pWorker->Init());
    SetKeyMapFileRoutines({ReadKeyMapDouble, WriteKeyMapDouble});
    TakeKeyMapLog();
    g_bWritesDone = false;
    g_nFailingWrite = -1;
  }
  void TearDown() override {
    // The worker goes first. Release waits for a running command, so the gate, the key-map doubles
    // and the engine system are not taken away while the worker thread still uses them.
    m_pWorker->Release();
    SetKeyMapFileRoutines({});
    if (g_hWriteGate) {
      plat::CloseHandle(g_hWriteGate);
      g_hWriteGate = nullptr;
    }
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
    // The loop ends when no instance is left, so the next SetUp can create its own on a new block.
    // The memory block itself is freed later, with the fixture.
    plat::SetDocumentsFolderOverride(nullptr);
    std::error_code error;
    fs::remove_all(m_documents, error);
  }

  fs::path SaveFolder() const { return fs::path(m_documents) / "VARNEK" / "TORVALEN 6" / "Savedata"; }
  fs::path SavePath() const { return SaveFolder() / "save.dat"; }
  void WriteSaveFile(const Bytes& bytes) const {
    fs::create_directories(SaveFolder());
    std::ofstream(SavePath(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
  }

  // Polls as a screen does, once a frame; false when the command never finished.
  bool WaitForIdle() {
    // The bound is a number of polls, not a time. It keeps a command that hangs from blocking the
    // test run forever.
    for (int i = 0; i < 20000; ++i) {
      if (!m_pWorker->IsBusy()) return true;
    }
    return false;
  }
  // Runs a command to its end and returns its result.
  bool RunCommand(uint32_t dwCommand) {
    // These are EXPECT checks and not ASSERT, because the function has to return a value. After a
    // refused start the result returned belongs to an earlier command, but the test is already
    // marked as failed.
    EXPECT_TRUE(m_pWorker->Start(dwCommand));
    EXPECT_TRUE(WaitForIdle());
    return m_pWorker->GetResult();
  }

  // A game data that differs from a new one in many places.
  static std::unique_ptr<CGameData> MakePlayedGame() {
    // Every value set here must be one that loading accepts. Loading replaces values out of range
    // by defaults, and the byte comparisons below would then fail. Each call builds the same data,
    // so two separate calls can stand for the same game.
    auto pData = std::make_unique<CGameData>();
    pData->UnlockMusic(29);
    pData->UnlockEvent(55);
    pData->m_Settings.m_iBrightness = 12;
    pData->m_Settings.m_iResolution = 9;
    pData->m_aSaveSlot[4].m_iCampaign = 3;
    pData->m_aSaveSlot[4].m_iStep = 2;
    pData->m_aSaveSlot[4].m_aStage[1].m_dwScore = 4242;
    pData->m_dwLastSlot = 4;
    pData->m_aCharaRecord[3].m_dwExperience = 20000;
    // The level is derived from the experience, so it is updated after the experience has been
    // set.
    pData->m_aCharaRecord[3].UpdateLevel();
    pData->m_aCharaRecord[3].m_byUnlocked = 1;
    pData->m_aHorseRecord[6].m_iBreed = 4;
    pData->InsertRankingEntry(1, {190, 3, 0});
    pData->m_InterimSave.m_abyBattleWorld[1000] = 0x42;
    pData->m_InterimSave.SetValid(true);
    return pData;
  }

  struct FreeDeleter {
    // The block comes from aligned_alloc and must be returned with free; the default deleter would
    // use delete.
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeDeleter> m_pSystemBlock;
  std::string m_documents;
  // The worker is shared by all tests and not owned by the fixture, so whatever a test leaves in
  // it lasts until TearDown releases it.
  CSaveDataWorker* m_pWorker = GetSaveDataWorker();
};

TEST_F(SaveDataWorkerTest, ASavedGameReadsBackByteForByte) {
  const auto pPlayed = MakePlayedGame();
  ASSERT_TRUE(m_pWorker->StoreGameData(*pPlayed));
  EXPECT_TRUE(RunCommand(CSaveDataWorker::kCommandWrite));
  const Bytes file = ReadHostFile(SavePath());
  // The file is the plain image of the game data, with no header or trailer around it.
  ASSERT_EQ(file.size(), kGameDataImageSize);
  EXPECT_EQ(std::memcmp(file.data(), pPlayed->GetImage(), kGameDataImageSize), 0);

  // The buffer is overwritten by the read.
  ASSERT_TRUE(m_pWorker->StoreGameData(CGameData()));
  // The buffer now holds a new game, so the comparison below can only succeed if the read really
  // brought the file's bytes in.
  EXPECT_TRUE(RunCommand(CSaveDataWorker::kCommandReadSave));
  auto pCurrent = std::make_unique<CGameData>();
  ASSERT_TRUE(m_pWorker->CopyLoadedImageTo(pCurrent.get()));
  EXPECT_EQ(std::memcmp(pCurrent->GetImage(), pPlayed->GetImage(), kGameDataImageSize), 0);
}

TEST_F(SaveDataWorkerTest, CommandThreeWritesExactlyWhatCommandZeroWrites) {
  const auto pPlayed = MakePlayedGame();
  ASSERT_TRUE(m_pWorker->StoreGameData(*pPlayed));
  EXPECT_TRUE(RunCommand(CSaveDataWorker::kCommandWrite));
  const Bytes first = ReadHostFile(SavePath());
  const std::vector<std::string> firstLog = TakeKeyMapLog();
  // With the first file gone, the comparison cannot be met by old contents. The log was emptied
  // above for the same reason, so the second one holds only the calls of the second command.
  fs::remove(SavePath());
  EXPECT_TRUE(RunCommand(CSaveDataWorker::kCommandWriteAgain));
  EXPECT_EQ(ReadHostFile(SavePath()), first);
  EXPECT_EQ(TakeKeyMapLog(), firstLog);
}

TEST_F(SaveDataWorkerTest, AFailedLoadLeavesTheCurrentGameDataUntouched) {
  struct S_CASE {
    const char* pName;
    long nSize;  // -1: no save file
  };
  // Only the exact image size is accepted. The sizes one byte below and above show that there is
  // no tolerance and that a longer file is not simply cut.
  const S_CASE kCases[] = {{"no file", -1}, {"empty", 0}, {"one byte short", kGameDataImageSize - 1},
                           {"one byte long", kGameDataImageSize + 1}, {"twice as long", 2 * kGameDataImageSize}};
  for (const S_CASE& c : kCases) {
    std::error_code error;
    fs::remove(SavePath(), error);
    if (c.nSize >= 0) WriteSaveFile(Bytes(static_cast<size_t>(c.nSize), 0xAB));
    const auto pBuffer = MakePlayedGame();
    ASSERT_TRUE(m_pWorker->StoreGameData(*pBuffer));
    for (uint32_t dwCommand : {CSaveDataWorker::kCommandReadAll, CSaveDataWorker::kCommandReadSave}) {
      EXPECT_FALSE(RunCommand(dwCommand)) << c.pName;
      const S_SAVE_FILE_FINDING finding = m_pWorker->GetReadFinding();
      EXPECT_EQ(finding.eFound, c.nSize < 0 ? ESaveFileFound::kNone : ESaveFileFound::kWrongSize) << c.pName;
      EXPECT_EQ(finding.nSize, c.nSize) << c.pName;
      auto pCurrent = std::make_unique<CGameData>();
      // A volume set by the test makes the data differ from a new game, so a failed load that
      // reset it to defaults would be noticed as well.
      pCurrent->m_Settings.m_iMusicVolume = 3;
      const CGameData before(*pCurrent);
      EXPECT_FALSE(m_pWorker->CopyLoadedImageTo(pCurrent.get())) << c.pName;
      EXPECT_EQ(std::memcmp(pCurrent->GetImage(), before.GetImage(), kGameDataImageSize), 0) << c.pName;
      EXPECT_EQ(std::memcmp(m_pWorker->GetImage().GetImage(), pBuffer->GetImage(), kGameDataImageSize), 0)
          << c.pName << ": the file buffer keeps what it held";
    }
  }
}

TEST_F(SaveDataWorkerTest, OnlyASuccessfulReadIsCopiedOut) {
  auto pCurrent = std::make_unique<CGameData>();
  ASSERT_TRUE(m_pWorker->StoreGameData(*MakePlayedGame()));
  EXPECT_TRUE(RunCommand(CSaveDataWorker::kCommandWrite));
  // The write succeeded, so a good result alone is not enough for the copy: the last command must
  // also have been a read.
  EXPECT_FALSE(m_pWorker->CopyLoadedImageTo(pCurrent.get())) << "after a write there is nothing to load";
  EXPECT_TRUE(RunCommand(CSaveDataWorker::kCommandReadAll));
  m_pWorker->ClearResult();  // the save screen clears the result itself
  EXPECT_FALSE(m_pWorker->CopyLoadedImageTo(pCurrent.get()));
  EXPECT_EQ(std::memcmp(pCurrent->GetImage(), CGameData().GetImage(), kGameDataImageSize), 0);
}

// A file of the right size with a value out of its range is taken over with that value
// at its default and everything else as the file holds it; the file itself stays as it
// was until the next save.
TEST_F(SaveDataWorkerTest, ALoadedValueOutOfRangeGetsItsDefaultAndTheRestIsTakenOver) {
  auto pBad = MakePlayedGame();
  // This is the only value out of range, so exactly one repair must be logged, with its part,
  // record index and value name.
  pBad->m_aSaveSlot[2].m_iCampaign = -5;
  Bytes bytes(pBad->GetImage(), pBad->GetImage() + kGameDataImageSize);
  WriteSaveFile(bytes);
  EXPECT_TRUE(RunCommand(CSaveDataWorker::kCommandReadSave));
  EXPECT_EQ(m_pWorker->GetReadFinding().eFound, ESaveFileFound::kWhole);
  auto pCurrent = std::make_unique<CGameData>();
  CSaveRepairLog log;
  ASSERT_TRUE(m_pWorker->CopyLoadedImageTo(pCurrent.get(), &log));
  ASSERT_EQ(log.GetCount(), 1u);
  EXPECT_EQ(log.GetRepair(0).ePart, ESavePart::kSaveSlot);
  EXPECT_EQ(log.GetRepair(0).iRecord, 2);
  EXPECT_STREQ(log.GetRepair(0).pszValue, "campaign");
  // The expected image is the damaged one with just this field reset, which proves that the repair
  // touched nothing else.
  auto pExpected = std::make_unique<CGameData>(*pBad);
  pExpected->m_aSaveSlot[2].m_iCampaign = kCampaignNone;
  EXPECT_EQ(std::memcmp(pCurrent->GetImage(), pExpected->GetImage(), kGameDataImageSize), 0);
  EXPECT_EQ(ReadHostFile(SavePath()), bytes) << "the file is left as it was";

  pBad->m_aSaveSlot[2].m_iCampaign = kCampaignNone;
  WriteSaveFile(Bytes(pBad->GetImage(), pBad->GetImage() + kGameDataImageSize));
  EXPECT_TRUE(RunCommand(CSaveDataWorker::kCommandReadSave));
  // The log still holds the repair from the first load. A count of 0 after this call shows that
  // each copy starts the log anew.
  ASSERT_TRUE(m_pWorker->CopyLoadedImageTo(pCurrent.get(), &log));
  EXPECT_EQ(log.GetCount(), 0u);
  EXPECT_EQ(std::memcmp(pCurrent->GetImage(), pBad->GetImage(), kGameDataImageSize), 0) << "in range: taken as it is";
}

// The copy of a damaged save file: its bytes exactly, whatever its size, under the first
// free number; an earlier copy, or a folder of the same name, is never written over.
TEST_F(SaveDataWorkerTest, TheDamagedCopyKeepsTheFilesBytesUnderAFreeName) {
  std::mt19937 random(7u);
  Bytes longFile(3 * kGameDataImageSize + 17);
  for (uint8_t& by : longFile) by = static_cast<uint8_t>(random());
  // The four contents all differ, so none can be matched to an earlier copy and each takes a
  // number of its own. Number 3 is taken by the folder, so the third file gets 4 and the fourth
  // gets 5.
  const Bytes files[] = {Bytes(kGameDataImageSize, 0x5A), Bytes(1000, 0x07), Bytes(), longFile};
  fs::create_directories(SaveFolder() / "save.dat.damaged-3");  // a name taken by a folder
  const char* const kNames[] = {"save.dat.damaged-1", "save.dat.damaged-2", "save.dat.damaged-4",
                                "save.dat.damaged-5"};
  for (size_t i = 0; i < std::size(files); ++i) {
    WriteSaveFile(files[i]);
    ASSERT_TRUE(RunCommand(CSaveDataWorker::kCommandKeepDamagedCopy)) << i;
    const fs::path copy = SaveFolder() / kNames[i];
    EXPECT_EQ(fs::path(m_pWorker->GetDamagedCopyPath()), copy);
    EXPECT_EQ(ReadHostFile(copy), files[i]) << kNames[i];
    EXPECT_EQ(ReadHostFile(SavePath()), files[i]) << "the save file stays as it was";
  }
  // The first two copies are read again after all the later ones were made, to show that those did
  // not replace them.
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(ReadHostFile(SaveFolder() / kNames[i]), files[i]) << "not written over";
  RunCommand(CSaveDataWorker::kCommandReadSave);
  EXPECT_STREQ(m_pWorker->GetDamagedCopyPath(), "") << "another command ran last";
}

// One copy for each content: a file whose bytes an existing copy holds names that copy
// and makes none; one that differs, even in its last byte only or in its size alone,
// gets the next free name. Files longer than one compared piece are compared whole.
TEST_F(SaveDataWorkerTest, TheDamagedCopyIsMadeOnceForEachContent) {
  std::mt19937 random(11u);
  Bytes longFile(64 * 1024 + 17);  // past one compared piece
  for (uint8_t& by : longFile) by = static_cast<uint8_t>(random());
  Bytes longChangedAtEnd = longFile;
  // Flipping one bit keeps the size the same and puts the only difference in the last 17 bytes,
  // past the first piece of 64 KiB. A comparison that stopped after one piece would take the two
  // files for equal.
  longChangedAtEnd.back() ^= 0x01;
  Bytes longOneShorter(longFile.begin(), longFile.end() - 1);
  const struct {
    const char* pszCase;
    Bytes file;
    const char* pszCopy;
  } kCases[] = {
      {"a first file", longFile, "save.dat.damaged-1"},
      {"the same bytes again", longFile, "save.dat.damaged-1"},
      {"its last byte changed", longChangedAtEnd, "save.dat.damaged-2"},
      {"one byte shorter", longOneShorter, "save.dat.damaged-3"},
      {"the first bytes once more", longFile, "save.dat.damaged-1"},
      {"the changed bytes once more", longChangedAtEnd, "save.dat.damaged-2"},
      {"empty", Bytes(), "save.dat.damaged-4"},
      {"empty again", Bytes(), "save.dat.damaged-4"},
  };
  // The order of the cases matters, since each one finds the copies made before it. Eight runs
  // leave four copies: the long file, its changed form, the shorter one and the empty one.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszCase);
    WriteSaveFile(c.file);
    ASSERT_TRUE(RunCommand(CSaveDataWorker::kCommandKeepDamagedCopy));
    EXPECT_EQ(fs::path(m_pWorker->GetDamagedCopyPath()), SaveFolder() / c.pszCopy);
    EXPECT_EQ(ReadHostFile(SaveFolder() / c.pszCopy), c.file);
  }
  EXPECT_FALSE(fs::exists(SaveFolder() / "save.dat.damaged-5"));
  EXPECT_EQ(ReadHostFile(SaveFolder() / "save.dat.damaged-1"), longFile) << "not written over";
  EXPECT_EQ(ReadHostFile(SaveFolder() / "save.dat.damaged-3"), longOneShorter) << "not written over";
}

// No copy without a save file, and none left half-written when the disk is full.
TEST_F(SaveDataWorkerTest, ADamagedCopyThatCannotBeMadeLeavesNoFile) {
  EXPECT_FALSE(RunCommand(CSaveDataWorker::kCommandKeepDamagedCopy)) << "no save file";
  EXPECT_STREQ(m_pWorker->GetDamagedCopyPath(), "");
  WriteSaveFile(Bytes(kGameDataImageSize, 0x33));
  // 1000 bytes are fewer than one image needs, so the copy runs out of space. Nothing may remain
  // under the first name, or a later run would find a broken copy there.
  plat::SetDiskFreeBytes(1000);
  EXPECT_FALSE(RunCommand(CSaveDataWorker::kCommandKeepDamagedCopy)) << "a full disk";
  plat::SetDiskFreeBytes(-1);
  EXPECT_STREQ(m_pWorker->GetDamagedCopyPath(), "");
  EXPECT_FALSE(fs::exists(SaveFolder() / "save.dat.damaged-1"));
  EXPECT_EQ(ReadHostFile(SavePath()), Bytes(kGameDataImageSize, 0x33));

  // A save file that is there but cannot be read.
  fs::remove(SavePath());
  // A folder under the name of the save file exists but cannot be read as a file. This must be
  // reported as unreadable and not as a missing save.
  fs::create_directories(SavePath());
  EXPECT_FALSE(RunCommand(CSaveDataWorker::kCommandReadSave));
  EXPECT_EQ(m_pWorker->GetReadFinding().eFound, ESaveFileFound::kUnreadable);
  EXPECT_FALSE(RunCommand(CSaveDataWorker::kCommandKeepDamagedCopy));
}

TEST_F(SaveDataWorkerTest, KeyMapStepsFollowTheCommandWhateverTheSaveFileDid) {
  struct S_CASE {
    uint32_t dwCommand;
    std::vector<std::string> log;
  };
  // The commands are given by number, so the table also fixes which number does what. The last
  // entry is no known command and must not reach the key maps.
  const S_CASE kCases[] = {{0, {"write 0", "write 1"}},
                           {1, {"read 0", "read 1"}},
                           {2, {}},
                           {3, {"write 0", "write 1"}},
                           {4, {}},
                           {0xFFFFFFFFu, {}}};
  // With a file where the save folder should be, every save-file step fails.
  fs::create_directories(fs::path(m_documents) / "VARNEK");
  std::ofstream(fs::path(m_documents) / "VARNEK" / "TORVALEN 6") << "not a folder";
  for (const S_CASE& c : kCases) {
    // Every command fails here, yet the key-map calls are the same as in the second loop: a failed
    // save-file step must not skip them.
    EXPECT_FALSE(RunCommand(c.dwCommand)) << c.dwCommand;
    EXPECT_EQ(TakeKeyMapLog(), c.log) << c.dwCommand;
  }
  fs::remove(fs::path(m_documents) / "VARNEK" / "TORVALEN 6");
  // The order counts again: command 0 creates the save file that commands 1, 2 and 4 need.
  for (const S_CASE& c : kCases) {
    // The copy command finds the save file the write commands before it left.
    EXPECT_EQ(RunCommand(c.dwCommand), c.dwCommand <= 4) << c.dwCommand;
    EXPECT_EQ(TakeKeyMapLog(), c.log) << c.dwCommand;
  }
}

// A key map that cannot be written is reported on its own: the save file's result stays
// what the save file did, and the other map is still written.
TEST_F(SaveDataWorkerTest, AFailedKeyMapWriteIsReportedApartFromTheSaveFile) {
  struct S_CASE {
    int nFailing;          // the key map whose write fails, -1 none
    bool bSaveFileWrites;  // false: a file stands where the save folder should be
    uint32_t dwCommand;
    bool bResult;
    bool bKeyMapsFailed;
  };
  // The result and the key-map flag are independent. With player 0 failing, a good save file gives
  // true and true, a blocked one false and true; with no failing key map, the blocked one gives
  // false and false.
  const S_CASE kCases[] = {
      {-1, true, CSaveDataWorker::kCommandWrite, true, false},
      {0, true, CSaveDataWorker::kCommandWrite, true, true},
      {1, true, CSaveDataWorker::kCommandWriteAgain, true, true},
      {0, false, CSaveDataWorker::kCommandWrite, false, true},
      {-1, false, CSaveDataWorker::kCommandWrite, false, false},
      {0, true, CSaveDataWorker::kCommandReadAll, true, false},  // a load writes no key map
  };
  const fs::path blocker = fs::path(m_documents) / "VARNEK" / "TORVALEN 6";
  for (const S_CASE& c : kCases) {
    SCOPED_TRACE(testing::Message() << "failing " << c.nFailing << ", save file " << c.bSaveFileWrites
                                    << ", command " << c.dwCommand);
    std::error_code error;
    // remove_all clears either kind of leftover from the case before, the save folder or the file
    // that stood in its place.
    fs::remove_all(blocker, error);
    if (c.bSaveFileWrites) {
      WriteSaveFile(Bytes(kGameDataImageSize, 0));
    } else {
      fs::create_directories(blocker.parent_path());
      std::ofstream(blocker) << "not a folder";
    }
    g_nFailingWrite = c.nFailing;
    EXPECT_EQ(RunCommand(c.dwCommand), c.bResult);
    EXPECT_EQ(m_pWorker->GetKeyMapsWriteFailed(), c.bKeyMapsFailed);
    const std::vector<std::string> written = {"write 0", "write 1"};
    // Both writes are expected even if the first one fails. The call after this block empties the
    // log for the load case too, whose entries are not compared here.
    if (c.dwCommand != CSaveDataWorker::kCommandReadAll) {
      EXPECT_EQ(TakeKeyMapLog(), written);
    }
    TakeKeyMapLog();
  }
  // The next command starts clean.
  g_nFailingWrite = 0;
  // The save file is written normally while a key map fails. The read after it must clear the
  // flag, although the double is still set to fail.
  EXPECT_TRUE(RunCommand(CSaveDataWorker::kCommandWrite));
  EXPECT_TRUE(m_pWorker->GetKeyMapsWriteFailed());
  EXPECT_TRUE(RunCommand(CSaveDataWorker::kCommandReadSave));
  EXPECT_FALSE(m_pWorker->GetKeyMapsWriteFailed());
}

TEST_F(SaveDataWorkerTest, AnUnknownCommandTouchesNoFile) {
  // 5 is the first number after the known commands. Not even the save folder may be created for
  // it.
  EXPECT_FALSE(RunCommand(5));
  EXPECT_FALSE(fs::exists(SaveFolder()));
  WriteSaveFile(Bytes(10, 1));
  EXPECT_FALSE(RunCommand(17));
  EXPECT_EQ(ReadHostFile(SavePath()), Bytes(10, 1));
}

TEST_F(SaveDataWorkerTest, ASecondStartWhileBusyIsDropped) {
  // The gate starts closed and holds the command at its first key-map write, so the worker is
  // certain to be busy during the checks below.
  g_hWriteGate = plat::CreateEvent(true, false);
  ASSERT_TRUE(m_pWorker->StoreGameData(*MakePlayedGame()));
  ASSERT_TRUE(m_pWorker->Start(CSaveDataWorker::kCommandWrite));
  EXPECT_TRUE(m_pWorker->IsBusy()) << "busy in the frame the command started";
  EXPECT_FALSE(m_pWorker->Start(CSaveDataWorker::kCommandReadAll));
  EXPECT_FALSE(m_pWorker->StoreGameData(CGameData())) << "the buffer belongs to the worker";
  EXPECT_FALSE(m_pWorker->CopyLoadedImageTo(std::make_unique<CGameData>().get()));
  EXPECT_TRUE(m_pWorker->IsBusy());
  plat::SetEvent(g_hWriteGate);
  ASSERT_TRUE(WaitForIdle());
  EXPECT_TRUE(m_pWorker->GetResult());
  // The refused command would have logged key-map reads, so a log with the two writes alone shows
  // that it was dropped and not queued.
  EXPECT_EQ(TakeKeyMapLog(), (std::vector<std::string>{"write 0", "write 1"})) << "the read never ran";
}

TEST_F(SaveDataWorkerTest, TheExitWaitLetsARunningSaveFinish) {
  for (bool bRelease : {false, true}) {
    g_bWritesDone = false;
    if (!g_hWriteGate) g_hWriteGate = plat::CreateEvent(true, false);
    // The gate stays open after the first pass and has to be closed again, or the second write
    // would not be held.
    plat::ResetEvent(g_hWriteGate);
    // In the first pass the worker is already initialised by SetUp, and a second Init must still
    // succeed. The pass with Release comes last, because no command is accepted after it.
    ASSERT_TRUE(m_pWorker->Init());
    ASSERT_TRUE(m_pWorker->StoreGameData(*MakePlayedGame()));
    ASSERT_TRUE(m_pWorker->Start(CSaveDataWorker::kCommandWrite));
    // The command is held until well after the exit path has begun to wait.
    std::thread opener([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      plat::SetEvent(g_hWriteGate);
    });
    if (bRelease) {
      m_pWorker->Release();
    } else {
      WaitForSaveDataWorker();
    }
    // The flag is set at the last key-map write. If the wait had returned before the gate opened,
    // it would still be false.
    EXPECT_TRUE(g_bWritesDone) << (bRelease ? "Release" : "WaitForSaveDataWorker") << " returned early";
    opener.join();
    EXPECT_EQ(ReadHostFile(SavePath()).size(), kGameDataImageSize);
    TakeKeyMapLog();
  }
  EXPECT_FALSE(m_pWorker->Start(CSaveDataWorker::kCommandWrite)) << "no command after the release";
  // Init works again after Release, so a release is not final for the shared worker.
  EXPECT_TRUE(m_pWorker->Init());
}

TEST_F(SaveDataWorkerTest, TheWorkerRunsAtOnePriorityStepBelowNormal) {
  // The priority is read from inside the command through the key-map step.
  static std::atomic<int> s_nPriority{0};
  // The read routine may stay null, since a write command does not call it. TearDown replaces this
  // pair as well.
  SetKeyMapFileRoutines({nullptr, [](uint32_t) {
                           s_nPriority = plat::GetThreadPriority(plat::GetCurrentThread());
                           return true;
                         }});
  EXPECT_TRUE(RunCommand(CSaveDataWorker::kCommandWrite));
  EXPECT_EQ(s_nPriority.load(), plat::THREAD_PRIORITY_BELOW_NORMAL);
}

TEST(SaveDataWorkerWithoutInit, CommandsAreRefusedBeforeInit) {
  // This test does not use the fixture, so there is no engine system. It holds before or after the
  // fixture's tests, because their TearDown releases both the shared worker and the system.
  CSaveDataWorker* pWorker = GetSaveDataWorker();
  EXPECT_FALSE(pWorker->Start(CSaveDataWorker::kCommandWrite));
  EXPECT_FALSE(pWorker->IsBusy());
  EXPECT_FALSE(pWorker->Init()) << "the lock needs the engine system";
}

}  // namespace

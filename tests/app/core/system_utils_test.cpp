/*
 * Exercises the save file routines, the plain file calls, handle waits, local time stamps and the
 * sizing of the heap region. The file tests work in a temporary sandbox and compare what the
 * routines report with what the host's own file functions see on disk. The save tests also point
 * the platform's global documents folder into that sandbox and reset it afterwards. The memory
 * probes depend on state that is set once per process, so they run in child processes judged by
 * exit code and printed text.
 */
#include "app/core/system_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/disk_space.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/os.h"
#include "platform/shell.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace system_utils_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMiB = 1u << 20;

// A fresh folder under the system's temporary folder, removed with its contents.
class CSandbox {
 public:
  CSandbox() {
    // mkdtemp replaces the six X characters in place. If it fails, m_path stays empty, which the
    // fixtures assert against and the destructor takes as nothing to remove.
    std::string pattern = (fs::temp_directory_path() / "tv_sysutils_XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
  }
  ~CSandbox() {
    // The overload taking an error_code reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code error;
    if (!m_path.empty()) fs::remove_all(m_path, error);
  }
  // A copy would remove the same folder a second time, possibly while the first owner still uses
  // it.
  CSandbox(const CSandbox&) = delete;
  CSandbox& operator=(const CSandbox&) = delete;

  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

  // A folder path inside the sandbox exactly nLength characters long (created).
  std::string MakeFolderOfLength(size_t nLength) const {
    // Adds one folder per turn, so create_directory, which makes a single level, always finds its
    // parent. A sandbox path that already has nLength characters or more is returned unchanged.
    std::string path = m_path;
    while (path.size() < nLength) {
      // With a 30-character path and a goal of 232, the first segment would be 200 and leave 1
      // character. It is cut to 199, giving 230, and the next turn adds a separator and one letter
      // to reach 232.
      size_t nSegment = std::min<size_t>(200, nLength - path.size() - 1);
      // Never leave a single character for the next segment: it needs a separator.
      if (nLength - path.size() - 1 - nSegment == 1) --nSegment;
      // Appended piecewise: g++ 12 at -O3 warns falsely (-Wrestrict) on "/" + std::string.
      path += '/';
      path.append(nSegment, 'd');
      fs::create_directory(path);
    }
    return path;
  }

 private:
  std::string m_path;
};

// The same size and seed give the same bytes, so a test can rebuild the expected content instead
// of keeping it, while different seeds tell one image from another. With seed 1 the first state is
// 1103527590, whose bits 16 to 23 give the byte 198.
Bytes Pattern(size_t n, uint32_t dwSeed) {
  Bytes aby(n);
  for (auto& b : aby) {
    dwSeed = dwSeed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(dwSeed >> 16);
  }
  return aby;
}

// Writes through the standard library rather than the routines under test, so a test can plant any
// content or size. The stream closes on return, which puts the bytes in the file before the next
// call looks at it.
void WriteHostFile(const std::string& path, const Bytes& aby) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(aby.data()), static_cast<std::streamsize>(aby.size()));
}

// A file that cannot be opened reads as empty, so a comparison with a real image fails instead of
// throwing.
Bytes ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string CurrentFolder() {
  char sz[4096];
  return ::getcwd(sz, sizeof sz) ? std::string(sz) : std::string();
}

// Each test gets a documents folder in a sandbox; it does not exist until the save
// code asks for it.
class SaveFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_sandbox.Path().empty());
    m_documents = m_sandbox / "Documents";
    plat::SetDocumentsFolderOverride(m_documents.c_str());
  }
  // The override is global to the process. TearDown runs before m_sandbox is destroyed, so the
  // platform no longer points at the folder when it is removed.
  void TearDown() override { plat::SetDocumentsFolderOverride(nullptr); }

  // These are host paths with forward slashes, for looking at the disk directly; the save code
  // itself builds its path with backslashes and a trailing separator.
  std::string SaveFolder() const { return m_documents + "/VARNEK/TORVALEN 6/Savedata"; }
  std::string SavePath() const { return SaveFolder() + "/save.dat"; }
  std::string TempPath() const { return SaveFolder() + "/save.tmp"; }

  CSandbox m_sandbox;
  std::string m_documents;
};

TEST_F(SaveFileTest, SaveFolderLiesUnderTheDocumentsFolder) {
  char szPath[plat::MAX_PATH];
  ASSERT_TRUE(GetSaveFolderPath(szPath));
  EXPECT_EQ(std::string(szPath), m_documents + "\\VARNEK\\TORVALEN 6\\Savedata\\");
  EXPECT_EQ(plat::MapHostPath(szPath), SaveFolder() + "/");
  // The documents folder is made when missing; the save folder is not.
  EXPECT_TRUE(fs::is_directory(m_documents));
  EXPECT_FALSE(SaveFolderExists());

  // Making the folder must leave the process's working folder alone, since relative paths
  // elsewhere depend on it. The second EnsureSaveFolder call shows that an existing folder counts
  // as success.
  const std::string cwd = CurrentFolder();
  ASSERT_TRUE(EnsureSaveFolder());
  EXPECT_TRUE(fs::is_directory(SaveFolder()));
  EXPECT_TRUE(SaveFolderExists());
  EXPECT_TRUE(EnsureSaveFolder());
  EXPECT_EQ(CurrentFolder(), cwd);
}

TEST_F(SaveFileTest, WithoutSaveFolderReadFailsAndWriteCreatesIt) {
  // The buffer starts with a known pattern, not zeros, so that a failed read which touched even
  // part of it would show up.
  Bytes image = Pattern(kSaveFileSize, 1);
  const Bytes before = image;
  EXPECT_FALSE(SaveFileExists());
  EXPECT_EQ(OpenSaveFileForRead(), plat::INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadSaveFile(image.data()), kSaveFileResultFailed);
  EXPECT_EQ(image, before);
  // Asking for the file or trying to read it must not create the folder as a side effect; only the
  // write below does.
  EXPECT_FALSE(fs::exists(SaveFolder()));

  const Bytes saved = Pattern(kSaveFileSize, 2);
  ASSERT_EQ(WriteSaveFile(saved.data()), 0u);
  EXPECT_TRUE(SaveFolderExists());
  EXPECT_TRUE(SaveFileExists());
  // The file is the raw image, and no temporary file stays behind.
  EXPECT_EQ(ReadHostFile(SavePath()), saved);
  EXPECT_FALSE(fs::exists(TempPath()));

  ASSERT_EQ(ReadSaveFile(image.data()), 0u);
  EXPECT_EQ(image, saved);

  // A second save replaces the first.
  const Bytes next = Pattern(kSaveFileSize, 3);
  ASSERT_EQ(WriteSaveFile(next.data()), 0u);
  ASSERT_EQ(ReadSaveFile(image.data()), 0u);
  EXPECT_EQ(image, next);

  // Null buffers are refused by both calls, and the refused write must not have replaced or
  // emptied the existing save.
  EXPECT_EQ(ReadSaveFile(nullptr), kSaveFileResultFailed);
  EXPECT_EQ(WriteSaveFile(nullptr), kSaveFileResultFailed);
  EXPECT_EQ(ReadHostFile(SavePath()), next);
}

TEST_F(SaveFileTest, SaveFileOfAnyOtherSizeIsRefused) {
  ASSERT_TRUE(EnsureSaveFolder());
  // The sizes sit just below and just above the valid one, plus empty, tiny and double. The longer
  // files matter as much as the short ones: a reader that stopped after kSaveFileSize bytes would
  // accept them.
  for (const size_t nSize : {size_t{0}, size_t{1}, size_t{kSaveFileSize - 1}, size_t{kSaveFileSize + 1},
                             size_t{2 * kSaveFileSize}}) {
    SCOPED_TRACE(nSize);
    WriteHostFile(SavePath(), Pattern(nSize, 4));
    Bytes image = Pattern(kSaveFileSize, 5);
    const Bytes before = image;
    // Existence says nothing about the size, so a caller can see true here and still have the read
    // fail.
    EXPECT_TRUE(SaveFileExists());
    EXPECT_EQ(ReadSaveFile(image.data()), kSaveFileResultFailed);
    EXPECT_EQ(image, before);
  }
}

// The cases run in order on one save: the first three must leave the old image in place, and the
// last one replaces it. Each case has to undo its obstacle, or the next would fail for the wrong
// reason.
TEST_F(SaveFileTest, FailedWriteLeavesThePreviousSave) {
  const Bytes old = Pattern(kSaveFileSize, 6);
  const Bytes fresh = Pattern(kSaveFileSize, 7);
  ASSERT_EQ(WriteSaveFile(old.data()), 0u);

  // The save file is open elsewhere without delete sharing: the new save is written
  // in full but cannot replace it.
  {
    plat::HANDLE hReader = OpenSaveFileForRead();
    ASSERT_NE(hReader, plat::INVALID_HANDLE_VALUE);
    EXPECT_EQ(WriteSaveFile(fresh.data()), kSaveFileResultFailed);
    plat::CloseHandle(hReader);
    EXPECT_EQ(ReadHostFile(SavePath()), old);
    EXPECT_FALSE(fs::exists(TempPath()));
  }
  // The temporary file cannot be made.
  {
    // A folder with the temporary file's name blocks its creation. It is removed again so that the
    // later cases can use the name.
    fs::create_directory(TempPath());
    EXPECT_EQ(WriteSaveFile(fresh.data()), kSaveFileResultFailed);
    EXPECT_EQ(ReadHostFile(SavePath()), old);
    fs::remove(TempPath());
  }
  // The disk fills up part way through the new save.
  {
    plat::SetDiskFreeBytes(1000);
    EXPECT_EQ(WriteSaveFile(fresh.data()), kSaveFileResultFailed);
    // The limit has to be lifted before the last case, which needs a complete write to succeed.
    plat::SetDiskFreeBytes(-1);
    EXPECT_EQ(ReadHostFile(SavePath()), old);
    EXPECT_FALSE(fs::exists(TempPath()));
  }
  // A crash left a half-written temporary file: the save is untouched, and the next
  // save goes through.
  {
    // The stale file is 1000 bytes of other data. The next save must fully replace that content,
    // since the final file is compared with the fresh image byte for byte.
    WriteHostFile(TempPath(), Pattern(1000, 8));
    Bytes image(kSaveFileSize);
    ASSERT_EQ(ReadSaveFile(image.data()), 0u);
    EXPECT_EQ(image, old);
    ASSERT_EQ(WriteSaveFile(fresh.data()), 0u);
    EXPECT_EQ(ReadHostFile(SavePath()), fresh);
    EXPECT_FALSE(fs::exists(TempPath()));
  }
}

TEST_F(SaveFileTest, ReadOnlySaveFileIsMadeWritableAndReplaced) {
  const Bytes old = Pattern(kSaveFileSize, 9);
  const Bytes fresh = Pattern(kSaveFileSize, 10);
  ASSERT_EQ(WriteSaveFile(old.data()), 0u);
  ASSERT_TRUE(plat::SetFileAttributesA(SavePath().c_str(), plat::FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(plat::GetFileAttributesA(SavePath().c_str()), plat::FILE_ATTRIBUTE_READONLY);

  // The replacement must not inherit the read-only mark, or each later save would have to clear it
  // again.
  ASSERT_EQ(WriteSaveFile(fresh.data()), 0u);
  EXPECT_EQ(ReadHostFile(SavePath()), fresh);
  EXPECT_EQ(plat::GetFileAttributesA(SavePath().c_str()), plat::FILE_ATTRIBUTE_NORMAL);
}

// With the terminating null, 223 + 28 + 8 + 1 = 260 just fits, while 224 makes 261 for the file
// but only 253 for the folder. For 232 the folder alone needs 232 + 28 + 1 = 261.
TEST_F(SaveFileTest, LongDocumentsPathsFailCleanly) {
  // The save folder suffix is 28 characters and "save.dat" 8: a documents folder of
  // 223 characters leaves room for everything in the 260-character buffer, one of 224
  // for the folder only, one of 232 not even for the folder.
  struct SCase {
    size_t nDocuments;
    bool bFolderFits;
    bool bFileFits;
  };
  for (const SCase& c : {SCase{223, true, true}, SCase{224, true, false}, SCase{232, false, false}}) {
    SCOPED_TRACE(c.nDocuments);
    const std::string documents = m_sandbox.MakeFolderOfLength(c.nDocuments);
    ASSERT_EQ(documents.size(), c.nDocuments);
    plat::SetDocumentsFolderOverride(documents.c_str());

    char szPath[plat::MAX_PATH];
    // The filler shows whether a refused call wrote to the caller's buffer; its first character
    // must still be 'z'.
    std::memset(szPath, 'z', sizeof szPath);
    EXPECT_EQ(GetSaveFolderPath(szPath), c.bFolderFits);
    if (!c.bFolderFits) {
      EXPECT_EQ(szPath[0], 'z');
    }
    // At 224 the folder can be made although no save file can be named in it, so success here does
    // not promise that a write will work.
    EXPECT_EQ(EnsureSaveFolder(), c.bFolderFits);

    const Bytes saved = Pattern(kSaveFileSize, 11);
    Bytes image = Pattern(kSaveFileSize, 12);
    const Bytes before = image;
    EXPECT_EQ(WriteSaveFile(saved.data()), c.bFileFits ? 0u : kSaveFileResultFailed);
    EXPECT_EQ(ReadSaveFile(image.data()), c.bFileFits ? 0u : kSaveFileResultFailed);
    EXPECT_EQ(image, c.bFileFits ? saved : before);
    EXPECT_EQ(SaveFileExists(), c.bFileFits);
  }
}

TEST_F(SaveFileTest, UnknownDocumentsFolderFailsEverySaveRoutine) {
  plat::SetDocumentsFolderOverride("");
  // The text is a marker: a failing call must leave the caller's buffer as it was.
  char szPath[plat::MAX_PATH] = "unchanged";
  EXPECT_FALSE(GetSaveFolderPath(szPath));
  EXPECT_STREQ(szPath, "unchanged");
  EXPECT_FALSE(SaveFolderExists());
  EXPECT_FALSE(EnsureSaveFolder());
  EXPECT_EQ(OpenSaveFileForWrite(), plat::INVALID_HANDLE_VALUE);
  const Bytes image = Pattern(kSaveFileSize, 13);
  EXPECT_EQ(WriteSaveFile(image.data()), kSaveFileResultFailed);
}

// --- plain file calls ---------------------------------------------------------------

class PlatformFileTest : public testing::Test {
 protected:
  // The tests rebuild the content of a.bin from its size 1234 and seed 14, so these two numbers
  // must stay in step with them.
  void SetUp() override {
    ASSERT_FALSE(m_sandbox.Path().empty());
    fs::create_directory(m_sandbox / "data");
    WriteHostFile(m_sandbox / "data/a.bin", Pattern(1234, 14));
  }
  CSandbox m_sandbox;
};

TEST_F(PlatformFileTest, OpensRelativePathsWithEitherSeparator) {
  const std::string cwd = CurrentFolder();
  // Both opens happen while the sandbox is the working folder, and their results are checked only
  // after the old folder is restored. A failed assertion in between would leave the process in a
  // folder about to be deleted.
  ASSERT_EQ(::chdir(m_sandbox.Path().c_str()), 0);
  const char szPath[] = "data/a.bin";
  plat::HANDLE hFile = OpenPlatformFile(szPath, 0);
  plat::HANDLE hSecond = OpenPlatformFile("data\\a.bin", 0);
  ASSERT_EQ(::chdir(cwd.c_str()), 0);

  ASSERT_NE(hFile, plat::INVALID_HANDLE_VALUE);
  // The path is changed, if at all, in a copy: the caller's string keeps its own separators.
  EXPECT_STREQ(szPath, "data/a.bin");
  // Shared for reading.
  ASSERT_NE(hSecond, plat::INVALID_HANDLE_VALUE);
  Bytes aby(1234);
  uint64_t qwDone = 0;
  // Asking for 2000 bytes of a 1234-byte file is a success with a short count, so callers must
  // look at qwDone and not only at the result code.
  EXPECT_EQ(ReadPlatformFile(hFile, aby.data(), 2000, &qwDone), 0u);
  EXPECT_EQ(qwDone, 1234u);
  EXPECT_EQ(aby, Pattern(1234, 14));
  // Opened for reading only.
  EXPECT_EQ(WritePlatformFile(hFile, aby.data(), 4, &qwDone), kPlatformFileResultFailed);
  plat::CloseHandle(hFile);
  plat::CloseHandle(hSecond);
}

TEST_F(PlatformFileTest, OpenForWriteTruncatesAnExistingFileOnly) {
  plat::HANDLE hFile = OpenPlatformFile((m_sandbox / "data/a.bin").c_str(), kPlatformFileOpenWrite);
  ASSERT_NE(hFile, plat::INVALID_HANDLE_VALUE);
  // Both fields start at 7 to prove that the call writes them, the reserved one included.
  S_PLATFORM_FILE_SIZE size{7, 7};
  EXPECT_EQ(GetPlatformFileSize(hFile, &size), 0u);
  EXPECT_EQ(size.qwReserved, 0u);
  EXPECT_EQ(size.qwSize, 0u);

  const char abyText[] = "abcdef";
  uint64_t qwDone = 0;
  EXPECT_EQ(WritePlatformFile(hFile, abyText, 6, &qwDone), 0u);
  EXPECT_EQ(qwDone, 6u);
  // The handle opened for writing can also read. From position 2 of "abcdef" three bytes give
  // "cde", the next read of 8 gets only the 'f', and the one after gets 0 bytes and still reports
  // success, which is how the end of the file shows.
  uint64_t qwPosition = 0;
  EXPECT_EQ(SeekPlatformFile(hFile, 2, &qwPosition), 0u);
  EXPECT_EQ(qwPosition, 2u);
  char abyRead[8] = {};
  EXPECT_EQ(ReadPlatformFile(hFile, abyRead, 3, &qwDone), 0u);
  EXPECT_EQ(qwDone, 3u);
  EXPECT_STREQ(abyRead, "cde");
  EXPECT_EQ(ReadPlatformFile(hFile, abyRead, 8, &qwDone), 0u);
  EXPECT_EQ(qwDone, 1u);
  EXPECT_EQ(ReadPlatformFile(hFile, abyRead, 8, &qwDone), 0u);
  EXPECT_EQ(qwDone, 0u);
  EXPECT_EQ(GetPlatformFileSize(hFile, &size), 0u);
  EXPECT_EQ(size.qwSize, 6u);
  plat::CloseHandle(hFile);

  // Opening for writing needs an existing file: a missing one is refused and must not be created
  // by the attempt.
  EXPECT_EQ(OpenPlatformFile((m_sandbox / "data/missing.bin").c_str(), kPlatformFileOpenWrite),
            plat::INVALID_HANDLE_VALUE);
  EXPECT_FALSE(fs::exists(m_sandbox / "data/missing.bin"));
  EXPECT_EQ(OpenPlatformFile((m_sandbox / "data/missing.bin").c_str(), 0), plat::INVALID_HANDLE_VALUE);
}

TEST_F(PlatformFileTest, PathsBeyondTheBufferAreRefused) {
  // An existing file whose path is 259 characters long opens; with one character more
  // the path is refused before anything is copied.
  const std::string folder = m_sandbox.MakeFolderOfLength(200);
  // The extra 1 taken off is the separator. A path of 259 characters and its null fill a
  // 260-character buffer exactly.
  const std::string fits = folder + "/" + std::string(259 - folder.size() - 1, 'f');
  const std::string tooLong = folder + "/" + std::string(260 - folder.size() - 1, 'f');
  ASSERT_EQ(fits.size(), 259u);
  WriteHostFile(fits, Pattern(10, 15));
  WriteHostFile(tooLong, Pattern(10, 15));
  ASSERT_TRUE(fs::exists(tooLong));

  plat::HANDLE hFile = OpenPlatformFile(fits.c_str(), 0);
  EXPECT_NE(hFile, plat::INVALID_HANDLE_VALUE);
  plat::CloseHandle(hFile);
  EXPECT_EQ(OpenPlatformFile(tooLong.c_str(), 0), plat::INVALID_HANDLE_VALUE);
  // Over 5000 characters past the limit must be refused just like one too many, so the length has
  // to be checked before any copying.
  EXPECT_EQ(OpenPlatformFile((tooLong + std::string(5000, 'x')).c_str(), 0), plat::INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenPlatformFile(nullptr, 0), plat::INVALID_HANDLE_VALUE);
}

TEST_F(PlatformFileTest, CallsOnBadHandlesReportTheirCodes) {
  // Null and INVALID_HANDLE_VALUE are treated alike. The size call has a code of its own and
  // zeroes its output even on failure, and a failed read sets its count to 0, so the starting 99
  // does not survive.
  for (plat::HANDLE hBad : {static_cast<plat::HANDLE>(nullptr), plat::INVALID_HANDLE_VALUE}) {
    S_PLATFORM_FILE_SIZE size{7, 7};
    EXPECT_EQ(GetPlatformFileSize(hBad, &size), kPlatformFileResultBadHandle);
    EXPECT_EQ(size.qwReserved, 0u);
    EXPECT_EQ(size.qwSize, 0u);
    uint64_t qwResult = 99;
    char aby[4];
    EXPECT_EQ(SeekPlatformFile(hBad, 0, &qwResult), kPlatformFileResultFailed);
    EXPECT_EQ(ReadPlatformFile(hBad, aby, 4, &qwResult), kPlatformFileResultFailed);
    EXPECT_EQ(qwResult, 0u);
    EXPECT_EQ(WritePlatformFile(hBad, aby, 4, &qwResult), kPlatformFileResultFailed);
  }
  plat::HANDLE hFile = OpenPlatformFile((m_sandbox / "data/a.bin").c_str(), 0);
  ASSERT_NE(hFile, plat::INVALID_HANDLE_VALUE);
  uint64_t qwPosition = 5;
  // An offset of 2^63 is one more than a signed 64-bit position can hold. The seek fails and
  // leaves the caller's position at 5.
  EXPECT_EQ(SeekPlatformFile(hFile, uint64_t{1} << 63, &qwPosition), kPlatformFileResultFailed);
  EXPECT_EQ(qwPosition, 5u);
  plat::CloseHandle(hFile);
}

// --- wait, time stamp -----------------------------------------------------------------

TEST(WaitForHandleTest, ResultCodes) {
  // A null handle has its own result code, apart from the general failure that
  // INVALID_HANDLE_VALUE gives below.
  EXPECT_EQ(WaitForHandle(nullptr), kWaitResultNullHandle);
  plat::HANDLE hEvent = plat::CreateEvent(true, true);
  ASSERT_NE(hEvent, nullptr);
  EXPECT_EQ(WaitForHandle(hEvent), 0u);
  plat::CloseHandle(hEvent);
  EXPECT_EQ(WaitForHandle(plat::INVALID_HANDLE_VALUE), kWaitResultFailed);
}

TEST(LocalTimeStampTest, FillsFromTheLocalTime) {
  EXPECT_EQ(GetLocalTimeStamp(nullptr), -1);
  // The virtual clock's local time starts at 2010-01-01 00:00:00.
  plat::UseVirtualClock();
  // The clock moves on by 3723 seconds and 456 milliseconds, which should read as 01:02:03 and
  // 456000 microseconds.
  plat::AdvanceVirtualClock(((1 * 60 + 2) * 60 + 3) * plat::kCounterFrequency + 456 * (plat::kCounterFrequency / 1000));
  S_LOCAL_TIME_STAMP stamp{};
  // The result is kept so that the real clock is back before the checks run and the virtual one
  // does not leak into other tests.
  const int32_t nResult = GetLocalTimeStamp(&stamp);
  plat::UseRealClock();
  EXPECT_EQ(nResult, 0);
  EXPECT_EQ(stamp.wYear, 2010);
  EXPECT_EQ(stamp.wMonth, 1);
  EXPECT_EQ(stamp.wDay, 1);
  EXPECT_EQ(stamp.wHour, 1);
  EXPECT_EQ(stamp.wMinute, 2);
  EXPECT_EQ(stamp.wSecond, 3);
  EXPECT_EQ(stamp.dwMicroseconds, 456000u);
}

// --- memory probe ---------------------------------------------------------------------

TEST(HeapRegionSizeTest, RuleAndFallbacks) {
  struct SCase {
    uint32_t dwProbe, dwLargest, dwRegion;
  };
  // The rows follow one rule: round down to whole MiB and take off 8 MiB of headroom. The probe is
  // used if that leaves at least 1 MiB, even when the largest block is bigger; otherwise the
  // largest block is used, and failing that kHeapRegionUnit. For 200 MiB - 4096 this gives 199 - 8
  // = 191 MiB, while 9 MiB - 1 rounds to 8 and leaves nothing.
  const SCase aCases[] = {
      {256 * kMiB, 512 * kMiB - 65536, 248 * kMiB},       // the usual start-up
      {256 * kMiB + kMiB / 2, 0, 248 * kMiB},             // whole MiB only
      {9 * kMiB, 0, 1 * kMiB},                            // the smallest probe the rule serves
      {0, 200 * kMiB - 4096, 191 * kMiB},                 // no block above 256 MiB: sized from the largest
      {5 * kMiB, 100 * kMiB, 92 * kMiB},                  // a later, small probe
      {0, 9 * kMiB, 1 * kMiB},
      {0, 9 * kMiB - 1, kHeapRegionUnit},                 // too little for the headroom
      {0, 0, kHeapRegionUnit},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.dwProbe << " " << c.dwLargest);
    EXPECT_EQ(ComputeHeapRegionSize(c.dwProbe, c.dwLargest), c.dwRegion);
  }
}

// The reservation is made once per process, so each probe runs in a process of its
// own that first sizes the reservation. Prints what went wrong and exits with 1, or
// prints "probe ok" and exits with 0.
#define PROBE_CHECK(condition)                                                       \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "failed: %s (line %d)\n", #condition, __LINE__);          \
      std::exit(1);                                                                  \
    }                                                                                \
  } while (0)

// Ends the process on every path, so it may only run inside a death test. The first probe sets the
// baseline for the process and therefore has to come before the 100 MiB block is taken.
void ProbeReservationOf300MiB() {
  PROBE_CHECK(plat::SetReservationSize(300 * kMiB));
  // The first page is never handed out; the probe finds the rest to within 64 KiB.
  const uint32_t dwGrantable = 300 * kMiB - 4096;
  const uint32_t dwFirst = ProbeLargestAllocation();
  const uint32_t dwLargest = GetLastProbedLargestBlock();
  std::fprintf(stderr, "first %u, largest %u\n", dwFirst, dwLargest);
  PROBE_CHECK(dwFirst == 256 * kMiB);
  // The upper bound forbids reporting more than can be granted, and the lower one limits the
  // shortfall to less than 64 KiB.
  PROBE_CHECK(dwLargest <= dwGrantable && dwLargest + 65536 > dwGrantable);
  // The baseline, about 44 MiB, is what the later probes are measured against.
  const uint32_t dwBaseline = dwLargest - 256 * kMiB;
  PROBE_CHECK(dwBaseline > 44 * kMiB - 65536 && dwBaseline <= 44 * kMiB);
  PROBE_CHECK(ProbeLargestAllocation() == 256 * kMiB);
  plat::HGLOBAL hBlock = plat::GlobalAlloc(plat::GMEM_FIXED, 100 * kMiB);
  PROBE_CHECK(hBlock != nullptr);
  // With 100 MiB taken, about 200 MiB are left, and 200 - 44 = 156 MiB. Two steps of 64 KiB are
  // allowed because both the largest block and the baseline are inexact.
  const uint32_t dwLater = ProbeLargestAllocation();
  PROBE_CHECK(dwLater == GetLastProbedLargestBlock() - dwBaseline);
  PROBE_CHECK(dwLater > 156 * kMiB - 2 * 65536 && dwLater <= 156 * kMiB);
  // The block must go back first: with it held, about 200 MiB would remain, too little for the 248
  // MiB region requested below.
  plat::GlobalFree(hBlock);

  const uint32_t dwRegion = ComputeHeapRegionSize(dwFirst, dwLargest);
  PROBE_CHECK(dwRegion == 248 * kMiB);
  hBlock = plat::GlobalAlloc(plat::GMEM_FIXED, dwRegion);
  PROBE_CHECK(hBlock != nullptr);
  std::fprintf(stderr, "probe ok\n");
  std::exit(0);
}

// The whole reservation is below 256 MiB, so the first probe yields 0 and the region must be sized
// from the largest block instead: 199 whole MiB less 8 is 191. The final allocation shows that the
// system really grants the computed size.
void ProbeReservationOf200MiB() {
  PROBE_CHECK(plat::SetReservationSize(200 * kMiB));
  const uint32_t dwFirst = ProbeLargestAllocation();
  const uint32_t dwLargest = GetLastProbedLargestBlock();
  std::fprintf(stderr, "first %u, largest %u\n", dwFirst, dwLargest);
  PROBE_CHECK(dwFirst == 0);
  PROBE_CHECK(dwLargest <= 200 * kMiB - 4096 && dwLargest + 65536 > 200 * kMiB - 4096);
  // Nothing grew beyond the baseline.
  PROBE_CHECK(ProbeLargestAllocation() == 0);

  const uint32_t dwRegion = ComputeHeapRegionSize(dwFirst, dwLargest);
  PROBE_CHECK(dwRegion == 191 * kMiB);
  PROBE_CHECK(plat::GlobalAlloc(plat::GMEM_FIXED, dwRegion) != nullptr);
  std::fprintf(stderr, "probe ok\n");
  std::exit(0);
}

TEST(ProbeLargestAllocationTest, SystemGranting300MiB) {
  // The threadsafe style starts the test program afresh for the child, where a plain fork would
  // inherit a reservation already made by an earlier test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ProbeReservationOf300MiB(), testing::ExitedWithCode(0), "probe ok");
}

TEST(ProbeLargestAllocationTest, SystemGranting200MiB) {
  // Needed here as well: this child must be able to set 200 MiB regardless of what the parent or
  // the other probe has reserved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ProbeReservationOf200MiB(), testing::ExitedWithCode(0), "probe ok");
}

}  // namespace system_utils_test
}  // namespace

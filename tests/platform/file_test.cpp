/*
 * Checks the Win32-style file calls against real files in a temporary folder: opening, reading,
 * writing, seeking, attributes, sharing, renaming, deleting, a full disk and path names. Most
 * tests act through a handle or a path and then look at the result from the other side, by reading
 * the file through the folder helper or asking for its attributes. A refused call is checked
 * twice, by its return value and by GetLastError, which has to be read before another call can
 * replace it. Handles are closed before the next step wherever their sharing mode would get in its
 * way.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/disk_space.h"
#include "platform/os.h"
#include "tests/platform/test_temp_folder.h"

using namespace std::string_literals;

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace file_test {

using plat_test::CTempFolder;
using namespace plat;

// The path is taken by value, so the caller keeps the host form and can use both.
std::string GamePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// By default other readers are let in, but a writer, a delete or a rename of the file is refused
// while the handle is open.
HANDLE OpenForRead(const std::string& path, uint32_t share = FILE_SHARE_READ) {
  return CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// CREATE_ALWAYS empties an existing file, so a successful call loses the old contents. The default
// share of 0 keeps other opens out until the handle is closed.
HANDLE CreateForWrite(const std::string& path, uint32_t share = 0) {
  return CreateFileA(path.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(File, WriteThenReadBackThroughBackslashPaths) {
  CTempFolder folder;
  ASSERT_TRUE(CreateDirectoryA(GamePath(folder / "Savedata").c_str(), nullptr));
  const std::string path = GamePath(folder / "Savedata/save.dat");

  HANDLE hFile = CreateForWrite(path);
  ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // the file is new
  // The s suffix builds the string from the literal's full length, so the embedded zero and the
  // text after it count: 10 + 1 + 9 = 20 bytes.
  const std::string data = "save image\0with zero"s;
  uint32_t nWritten = 0;
  EXPECT_TRUE(WriteFile(hFile, data.data(), static_cast<uint32_t>(data.size()), &nWritten, nullptr));
  EXPECT_EQ(nWritten, data.size());
  EXPECT_TRUE(FlushFileBuffers(hFile));
  EXPECT_TRUE(CloseHandle(hFile));
  EXPECT_EQ(folder.ReadFile("Savedata/save.dat"), data);

  hFile = OpenForRead(path);
  ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(hFile, nullptr), data.size());
  char buffer[64] = {};
  uint32_t nRead = 0;
  EXPECT_TRUE(ReadFile(hFile, buffer, 4, &nRead, nullptr));
  EXPECT_EQ(std::string(buffer, nRead), "save");
  // A read past the end is short; at the end it succeeds with nothing.
  EXPECT_TRUE(ReadFile(hFile, buffer, sizeof buffer, &nRead, nullptr));
  // After the first 4 of 20 bytes, 16 are left, so the 64-byte request comes back short and still
  // succeeds.
  EXPECT_EQ(std::string(buffer, nRead), data.substr(4));
  EXPECT_TRUE(ReadFile(hFile, buffer, sizeof buffer, &nRead, nullptr));
  EXPECT_EQ(nRead, 0u);
  EXPECT_TRUE(CloseHandle(hFile));

  // Creating it again truncates and reports that it existed.
  hFile = CreateForWrite(path);
  ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
  // The open succeeds and yet sets an error code: this is how a caller tells a replaced file from
  // a new one, for which the code was ERROR_SUCCESS.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileSize(hFile, nullptr), 0u);
  CloseHandle(hFile);
}

TEST(File, DispositionsAndTheirErrors) {
  CTempFolder folder;
  folder.WriteFile("a.bin", "abc");
  ::mkdir((folder / "dir").c_str(), 0700);
  ::mkfifo((folder / "pipe").c_str(), 0600);  // would block a plain open
  // One open attempt: the name inside the folder, the access and disposition asked for, and the
  // error expected.
  struct Case {
    const char* name;
    uint32_t access;
    uint32_t disposition;
    uint32_t error;  // 0: must succeed
  };
  // A missing last component gives FILE_NOT_FOUND, while a missing or non-folder parent gives
  // PATH_NOT_FOUND, as in a.bin/x, where a.bin is a file. Dispositions 0 and 6 lie just outside
  // the valid 1 to 5, and TRUNCATE_EXISTING is refused without write access. The rows share one
  // folder and run in order, so fresh.bin must not be created by an earlier row.
  const Case cases[] = {
      {"missing.bin", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"nofolder/missing.bin", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"a.bin/x", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"nofolder/new.bin", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"missing.bin", GENERIC_WRITE, TRUNCATE_EXISTING, ERROR_FILE_NOT_FOUND},
      {"a.bin", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
      {"a.bin", GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
      {"a.bin", GENERIC_READ, 6, ERROR_INVALID_PARAMETER},
      {"a.bin", GENERIC_READ | 0x1, OPEN_EXISTING, ERROR_INVALID_PARAMETER},
      {"a.bin", GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
      {"dir", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"pipe", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"a.bin", GENERIC_READ, OPEN_EXISTING, 0},
      {"a.bin", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, 0},
      {"fresh.bin", GENERIC_WRITE, CREATE_NEW, 0},
  };
  for (const Case& c : cases) {
    const std::string path = *c.name ? folder / c.name : std::string();
    HANDLE hFile = CreateFileA(path.c_str(), c.access, FILE_SHARE_READ, nullptr, c.disposition, 0, nullptr);
    if (c.error) {
      EXPECT_EQ(hFile, INVALID_HANDLE_VALUE) << c.name;
      EXPECT_EQ(GetLastError(), c.error) << c.name << " disposition " << c.disposition;
    } else {
      EXPECT_NE(hFile, INVALID_HANDLE_VALUE) << c.name;
      // Closing at once matters: a.bin is opened by two successful rows in turn, and the second
      // asks for write access, which the first handle does not share.
      CloseHandle(hFile);
    }
  }
  // Nothing of the failed opens changed the existing file.
  EXPECT_EQ(folder.ReadFile("a.bin"), "abc");
  EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(File, HandleAccessIsEnforced) {
  CTempFolder folder;
  folder.WriteFile("a.bin", "abc");
  char c = 0;
  // Starting at 99 lets the later check for 0 prove that a refused write resets the count instead
  // of leaving it alone.
  uint32_t n = 99;

  HANDLE hRead = OpenForRead(folder / "a.bin");
  ASSERT_NE(hRead, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(hRead, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(FlushFileBuffers(hRead));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(hRead);

  // The reader had to be closed first, since it shares reading only and this open asks to write.
  // OPEN_EXISTING keeps the contents.
  HANDLE hWrite = CreateFileA((folder / "a.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hWrite, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReadFile(hWrite, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(hWrite);

  // Closed, null and invalid handles, and handles that are not files.
  for (HANDLE h : {hWrite, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // INVALID_FILE_SIZE is also a possible low half of a real size, so the error code is what
    // marks this as a failure.
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  }
  // An event is a live handle of another kind, so being open is not enough: the file calls must
  // also check what the handle refers to.
  HANDLE hEvent = CreateEvent(false, false);
  EXPECT_FALSE(ReadFile(hEvent, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(hEvent);
}

TEST(File, FilePointerForms) {
  CTempFolder folder;
  folder.WriteFile("a.bin", "0123456789");
  HANDLE hFile = CreateFileA((folder / "a.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             0, nullptr);
  ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
  // The file has 10 bytes, so the three moves give 4, then 4 + 3 = 7, then 10 - 2 = 8.
  int64_t pos = -1;
  EXPECT_TRUE(SetFilePointerEx(hFile, 4, &pos, FILE_BEGIN));
  EXPECT_EQ(pos, 4);
  EXPECT_TRUE(SetFilePointerEx(hFile, 3, &pos, FILE_CURRENT));
  EXPECT_EQ(pos, 7);
  EXPECT_TRUE(SetFilePointerEx(hFile, -2, &pos, FILE_END));
  EXPECT_EQ(pos, 8);

  // A move before the start fails and leaves the position alone.
  EXPECT_FALSE(SetFilePointerEx(hFile, -9, &pos, FILE_CURRENT));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(hFile, -20, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(hFile, 0, nullptr, FILE_CURRENT), 8u);
  // Method 3 is the first value after FILE_END, which is 2.
  EXPECT_FALSE(SetFilePointerEx(hFile, 0, &pos, 3));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // 32-bit form: the high half moves beyond 4 GiB; without it the result must fit.
  int32_t high = 1;
  // The target is 4 GiB + 5: the low half 5 is returned and the high half 1 is written back
  // through the pointer.
  EXPECT_EQ(SetFilePointer(hFile, 5, &high, FILE_BEGIN), 5u);
  EXPECT_EQ(high, 1);
  // Without a high half the distance is a signed 32-bit number, so this really means -1.
  EXPECT_EQ(SetFilePointer(hFile, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  high = 0;
  // With a high half given, the same -1 is only the low 32 bits of a 64-bit distance, here
  // 4294967295. The result equals INVALID_SET_FILE_POINTER, so only NO_ERROR in GetLastError shows
  // that the move worked.
  EXPECT_EQ(SetFilePointer(hFile, -1, &high, FILE_BEGIN), 0xFFFFFFFFu);  // 4 GiB - 1 is a real position
  EXPECT_EQ(GetLastError(), NO_ERROR);
  // One step further is exactly 4 GiB, which does not fit in 32 bits, and no pointer was given to
  // receive the high half.
  EXPECT_EQ(SetFilePointer(hFile, 1, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Writing there makes a file above 4 GiB (sparse) whose size has a high half.
  high = 1;
  // These steps are asserted because the size checks below depend on them: one byte written at
  // offset 4 GiB + 2 makes a size of 4 GiB + 3, a high half of 1 and a low half of 3.
  ASSERT_EQ(SetFilePointer(hFile, 2, &high, FILE_BEGIN), 2u);
  uint32_t n = 0;
  ASSERT_TRUE(WriteFile(hFile, "z", 1, &n, nullptr));
  uint32_t sizeHigh = 0;
  EXPECT_EQ(GetFileSize(hFile, &sizeHigh), 3u);
  EXPECT_EQ(sizeHigh, 1u);
  int64_t size = 0;
  EXPECT_TRUE(GetFileSizeEx(hFile, &size));
  EXPECT_EQ(size, (int64_t{1} << 32) + 3);
  CloseHandle(hFile);
}

TEST(File, ReadOnlyAttribute) {
  CTempFolder folder;
  folder.WriteFile("save.dat", "old");
  const std::string path = folder / "save.dat";
  // A file with no special attribute reports NORMAL rather than 0.
  EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(folder.Path().c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA((folder / "none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_READONLY);
  // Refused even for a user the host would let write (root).
  EXPECT_EQ(CreateForWrite(path), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  folder.WriteFile("tmp.dat", "new");
  // The replacement is refused because of the target's attribute; the source tmp.dat is an
  // ordinary file.
  EXPECT_FALSE(MoveFileExA((folder / "tmp.dat").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE hFile = OpenForRead(path);
  EXPECT_NE(hFile, INVALID_HANDLE_VALUE);
  CloseHandle(hFile);
  // The refused create, delete and rename must have left the contents alone; a create that emptied
  // the file before checking the attribute would show here.
  EXPECT_EQ(folder.ReadFile("save.dat"), "old");

  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_NORMAL);
  hFile = CreateForWrite(path);
  EXPECT_NE(hFile, INVALID_HANDLE_VALUE);
  CloseHandle(hFile);

  // A new file can be created read-only and still written through its handle.
  hFile = CreateFileA((folder / "ro.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY,
                      nullptr);
  ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
  uint32_t n = 0;
  EXPECT_TRUE(WriteFile(hFile, "ro", 2, &n, nullptr));
  CloseHandle(hFile);
  // The attribute belongs to the file and takes effect for later opens, so the creating handle
  // could write while the file already reports READONLY.
  EXPECT_EQ(GetFileAttributesA((folder / "ro.bin").c_str()), FILE_ATTRIBUTE_READONLY);
}

// Each open is weighed against the handles already open on the same file: what it asks for must be
// allowed by their share flags. The test goes through reader with reader, writer against readers,
// reader against writer, and delete against readers.
TEST(File, SharingBetweenHandlesOfTheProcess) {
  CTempFolder folder;
  folder.WriteFile("save.dat", "data");
  const std::string path = folder / "save.dat";

  HANDLE hReader = OpenForRead(path, FILE_SHARE_READ);
  ASSERT_NE(hReader, INVALID_HANDLE_VALUE);
  HANDLE hSecondReader = OpenForRead(path, FILE_SHARE_READ);
  EXPECT_NE(hSecondReader, INVALID_HANDLE_VALUE);
  // A writer conflicts with readers that do not share writing, and must not truncate.
  EXPECT_EQ(CreateForWrite(path, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // CREATE_ALWAYS truncates, so the sharing check has to come before the file is emptied.
  EXPECT_EQ(folder.ReadFile("save.dat"), "data");
  // Deleting needs FILE_SHARE_DELETE from the open handles, and both readers share reading only.
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(hReader);
  CloseHandle(hSecondReader);

  // An unshared writer keeps readers out until it is closed.
  HANDLE hWriter = CreateForWrite(path, 0);
  ASSERT_NE(hWriter, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenForRead(path), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(hWriter);
  // The same open that was just refused now succeeds, so closing the writer must also drop its
  // sharing record.
  hReader = OpenForRead(path);
  EXPECT_NE(hReader, INVALID_HANDLE_VALUE);
  CloseHandle(hReader);

  // Sharing deletion allows the delete.
  hReader = OpenForRead(path, FILE_SHARE_READ | FILE_SHARE_DELETE);
  EXPECT_TRUE(DeleteFileA(path.c_str()));
  CloseHandle(hReader);
  // The name is looked up after the reader is closed, so the test does not settle whether it
  // vanishes at the delete or at the last close.
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(File, ReplaceByRenameDeleteAndFolders) {
  CTempFolder folder;
  folder.WriteFile("save.dat", "old");
  folder.WriteFile("save.tmp", "new");
  const std::string target = folder / "save.dat";
  const std::string temp = folder / "save.tmp";

  // Without MOVEFILE_REPLACE_EXISTING an existing target stops the rename, and both files stay as
  // they were.
  EXPECT_FALSE(MoveFileExA(temp.c_str(), target.c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(folder.ReadFile("save.dat"), "old");

  // The open handle is on the source, not the target: a rename takes the old name away, so it
  // needs delete sharing just as a delete does.
  HANDLE hOpen = OpenForRead(temp, FILE_SHARE_READ);
  EXPECT_FALSE(MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(hOpen);

  EXPECT_TRUE(MoveFileExA(GamePath(temp).c_str(), GamePath(target).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(folder.ReadFile("save.dat"), "new");
  EXPECT_EQ(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES);
  // No replace flag is needed when the new name is free. The old name is then gone, so moving it
  // again finds no file.
  EXPECT_TRUE(MoveFileExA(target.c_str(), (folder / "moved.dat").c_str(), 0));
  EXPECT_FALSE(MoveFileExA(target.c_str(), (folder / "x.dat").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_TRUE(DeleteFileA((folder / "moved.dat").c_str()));
  EXPECT_FALSE(DeleteFileA((folder / "moved.dat").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(DeleteFileA((folder / "no/moved.dat").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  EXPECT_TRUE(CreateDirectoryA((folder / "A").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA((folder / "A").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only the last folder of a path is created; B does not exist, so the call fails instead of
  // making both.
  EXPECT_FALSE(CreateDirectoryA((folder / "B/C").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(DeleteFileA((folder / "A").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// A disk with room for 10 more bytes: a write that needs more writes what fits and
// fails as the host does on a full disk; later writes get nothing; no limit again
// writes in full.
TEST(File, AFullDiskWritesWhatFitsThenRefuses) {
  CTempFolder folder;
  const std::string path = folder / "save.tmp";
  HANDLE hFile = CreateForWrite(path);
  ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
  // The limit is set without naming a handle or folder, so it is shared state and has to be lifted
  // before the test ends. It is set after the file is created and counts down as bytes are
  // written.
  SetDiskFreeBytes(10);
  uint32_t nWritten = 99;
  EXPECT_TRUE(WriteFile(hFile, "0123", 4, &nWritten, nullptr));
  EXPECT_EQ(nWritten, 4u);
  EXPECT_EQ(GetDiskFreeBytes(), 6);
  // Ten bytes are asked for and 6 are left, so 456789 is stored. The call fails but still reports
  // the 6 bytes, so the count is meaningful on failure too.
  EXPECT_FALSE(WriteFile(hFile, "456789abcd", 10, &nWritten, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(nWritten, 6u);
  EXPECT_FALSE(WriteFile(hFile, "e", 1, &nWritten, nullptr));
  EXPECT_EQ(nWritten, 0u);
  EXPECT_EQ(GetDiskFreeBytes(), 0);
  // A write of nothing still succeeds.
  EXPECT_TRUE(WriteFile(hFile, "", 0, &nWritten, nullptr));
  // A negative value means no limit, and -5 reads back as -1.
  SetDiskFreeBytes(-5);
  EXPECT_EQ(GetDiskFreeBytes(), -1);
  EXPECT_TRUE(WriteFile(hFile, "ef", 2, &nWritten, nullptr));
  EXPECT_EQ(nWritten, 2u);
  CloseHandle(hFile);
  // The parts are 4 + 6 + 0 + 0 + 2 = 12 bytes. The abcd that did not fit and the refused single e
  // are absent; the final e comes from the last write.
  EXPECT_EQ(folder.ReadFile("save.tmp"), "0123456789ef");
}

TEST(File, FullPathNamesAreHostNamesWithoutDriveLetters) {
  char szCwd[1024];
  ASSERT_NE(::getcwd(szCwd, sizeof szCwd), nullptr);
  const std::string cwd = szCwd;
  struct SCase {
    const char* pPath;
    std::string expected;
  };
  // Relative names are joined to the working folder, separators become forward slashes, and dot
  // parts are resolved. In the second row bgm is entered, left by the double dot and entered
  // again, which leaves a single bgm. A double dot at the root stays at the root.
  const SCase cases[] = {
      {"music\\bgm01.xovs", cwd + "/music/bgm01.xovs"},
      {".\\bgm\\..\\bgm\\.\\BGMLink.g1l", cwd + "/bgm/BGMLink.g1l"},
      {"/a//b/../c", "/a/c"},
      {"\\\\server\\share\\x", "//server/share/x"},  // a network-style name keeps both separators
      {"/../..", "/"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pPath);
    char szFull[MAX_PATH];
    char* pFile = nullptr;
    const uint32_t nLength = GetFullPathNameA(c.pPath, sizeof szFull, szFull, &pFile);
    EXPECT_EQ(nLength, c.expected.size());
    EXPECT_EQ(std::string(szFull), c.expected);
    // The root has no last component, so the file part pointer is checked only for the other rows.
    if (c.expected != "/") {
      ASSERT_NE(pFile, nullptr);
      EXPECT_EQ(std::string(pFile), c.expected.substr(c.expected.find_last_of('/') + 1));
    }
  }
  // Too small a buffer: the size needed with the zero, the buffer untouched.
  char szSmall[4] = "xyz";
  // The path has 5 characters, and the terminating zero makes 6. A successful call returns the
  // length without the zero, so a result larger than the buffer tells the caller to retry.
  EXPECT_EQ(GetFullPathNameA("/abcd", sizeof szSmall, szSmall, nullptr), 6u);
  EXPECT_STREQ(szSmall, "xyz");
  EXPECT_EQ(GetFullPathNameA(nullptr, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(GetFullPathNameA("", 0, nullptr, nullptr), 0u);

  EXPECT_EQ(GetDriveTypeA("/"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA(nullptr), DRIVE_FIXED);
  // There are no drive letters here, so C: names no root, while / and a null path count as a fixed
  // drive.
  EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_NO_ROOT_DIR);
}

}  // namespace file_test
}  // namespace

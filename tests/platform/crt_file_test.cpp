/*
 * Checks the read-only descriptor calls crt_open, crt_read, crt_lseek and crt_close against real
 * files in a temporary folder that each test makes for itself. A test writes a file through the
 * folder, opens it by host or backslash path, and follows the descriptor's position through reads
 * and seeks. Failures are expected as -1, while a read at the end of the file gives 0.
 */
#include "platform/crt_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/platform/test_temp_folder.h"

namespace {

using plat_test::CTempFolder;

constexpr int kReadFlags = plat::_O_RDONLY | plat::_O_BINARY;

// Converts a host path to the game's `\` form.
std::string GamePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

TEST(CrtFile, ReadsThroughBackslashPathInPiecesUntilEnd) {
  CTempFolder folder;
  ::mkdir((folder / "sub").c_str(), 0700);
  // The length 14 is passed because the text holds a NUL: ten digits, CR, LF, NUL and x. Without
  // it the string would end after 12 bytes.
  folder.WriteFile("sub/music.lnk", std::string("0123456789\r\n\0x", 14));

  const int fd = plat::crt_open(GamePath(folder / "sub/music.lnk").c_str(), kReadFlags);
  ASSERT_GE(fd, 0);
  char buffer[16] = {};
  EXPECT_EQ(plat::crt_read(fd, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // Binary mode: CR LF and NUL come through untouched; a read past the end is short.
  EXPECT_EQ(plat::crt_read(fd, buffer, 16), 10);
  // Of the 14 bytes 4 were read before, so 10 are left although 16 were asked for.
  EXPECT_EQ(std::string(buffer, 10), std::string("456789\r\n\0x", 10));
  EXPECT_EQ(plat::crt_read(fd, buffer, 16), 0);
  EXPECT_EQ(plat::crt_read(fd, buffer, 0), 0);
  EXPECT_EQ(plat::crt_close(fd), 0);
}

TEST(CrtFile, SeekOrigins) {
  CTempFolder folder;
  folder.WriteFile("f.bin", "abcdefghij");
  const int fd = plat::crt_open((folder / "f.bin").c_str(), kReadFlags);
  ASSERT_GE(fd, 0);

  EXPECT_EQ(plat::crt_lseek(fd, 3, plat::CRT_SEEK_SET), 3);
  EXPECT_EQ(plat::crt_lseek(fd, 2, plat::CRT_SEEK_CUR), 5);
  char c = 0;
  EXPECT_EQ(plat::crt_read(fd, &c, 1), 1);
  EXPECT_EQ(c, 'f');
  EXPECT_EQ(plat::crt_lseek(fd, -1, plat::CRT_SEEK_END), 9);
  EXPECT_EQ(plat::crt_read(fd, &c, 1), 1);
  EXPECT_EQ(c, 'j');
  // Past the end is allowed and reads nothing; before the start fails and keeps the position.
  EXPECT_EQ(plat::crt_lseek(fd, 100, plat::CRT_SEEK_SET), 100);
  EXPECT_EQ(plat::crt_read(fd, &c, 1), 0);
  EXPECT_EQ(plat::crt_lseek(fd, 4, plat::CRT_SEEK_SET), 4);
  // From position 4 a move of -5 would land at -1; the zero move after it reads the position back.
  EXPECT_EQ(plat::crt_lseek(fd, -5, plat::CRT_SEEK_CUR), -1);
  EXPECT_EQ(plat::crt_lseek(fd, 0, plat::CRT_SEEK_CUR), 4);
  // Origin 3 is the first value after SET, CUR and END, which are 0 to 2.
  EXPECT_EQ(plat::crt_lseek(fd, 0, 3), -1);
  EXPECT_EQ(plat::crt_close(fd), 0);
}

TEST(CrtFile, FailuresReturnMinusOne) {
  CTempFolder folder;
  folder.WriteFile("f.bin", "x");
  EXPECT_EQ(plat::crt_open((folder / "missing.bin").c_str(), kReadFlags), -1);
  EXPECT_EQ(plat::crt_open(folder.Path().c_str(), kReadFlags), -1);  // a folder
  ::mkfifo((folder / "pipe").c_str(), 0600);
  EXPECT_EQ(plat::crt_open((folder / "pipe").c_str(), kReadFlags), -1);  // no writer: must not block
  EXPECT_EQ(plat::crt_open(nullptr, kReadFlags), -1);
  EXPECT_EQ(plat::crt_open((folder / "f.bin").c_str(), 0x0001 /* write only */), -1);

  char c;
  EXPECT_EQ(plat::crt_read(-1, &c, 1), -1);
  EXPECT_EQ(plat::crt_lseek(-1, 0, plat::CRT_SEEK_SET), -1);
  EXPECT_EQ(plat::crt_close(-1), -1);

  const int fd = plat::crt_open((folder / "f.bin").c_str(), kReadFlags);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(plat::crt_read(fd, nullptr, 1), -1);
  // The count is 2147483648, one more than a signed 32-bit result can report.
  EXPECT_EQ(plat::crt_read(fd, &c, 0x80000000u), -1);
  EXPECT_EQ(plat::crt_close(fd), 0);
  // Nothing is opened between the two closes, so the descriptor's number cannot have been given
  // out again.
  EXPECT_EQ(plat::crt_close(fd), -1);
  EXPECT_EQ(plat::crt_read(fd, &c, 1), -1);
}

}  // namespace

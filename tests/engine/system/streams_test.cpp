/*
 * Pins down what the byte streams over memory and over files report: how many bytes a read, skip
 * or write counts, where the position ends up, and what stays untouched at the end or on failure.
 * Two small helper streams implement just the per-byte call, so the interface's own loops run
 * against known bytes. The file tests share a fixture that makes a fresh folder, writes files into
 * it and clears it afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/system/file_stream.h"

namespace zeb2 {
namespace {

// Each byte equals its own index, so a value read back tells which source offset it came from.
const uint8_t kTen[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Exercises only the interface's default Skip and Read through ReadByte.
class CByteByByteStream final : public IInputStream {
 public:
  explicit CByteByByteStream(uint32_t uLeft) : m_uLeft(uLeft) {}
  int32_t ReadByte(uint8_t* pByte) override {
    // Leaves the output byte and the call count alone, so m_nCalls holds successful reads and not
    // the one that ends a loop.
    if (m_uLeft == 0) return m_nAtEnd;
    // Counting down first makes the value follow the bytes left: a stream of 4 gives 0xA3, 0xA2,
    // 0xA1, 0xA0.
    --m_uLeft;
    *pByte = static_cast<uint8_t>(0xA0 + m_uLeft);
    ++m_nCalls;
    return 1;
  }
  uint32_t m_uLeft;
  // Result once the bytes run out: 0 stands for the end, and a test sets -1 to stand for an error.
  int32_t m_nAtEnd = 0;
  int m_nCalls = 0;
};

// Takes three bytes and then refuses with 0, so the inherited Write has to stop short and report a
// partial count.
class CSmallSink final : public IOutputStream {
 public:
  int32_t WriteByte(uint8_t byValue) override {
    if (m_bytes.size() >= 3) return 0;
    m_bytes.push_back(byValue);
    return 1;
  }
  std::vector<uint8_t> m_bytes;
};

TEST(ByteArrayInputStream, ReadAndSkipStopAtTheEnd) {
  CByteArrayInputStream s;
  ASSERT_TRUE(s.Open(kTen, 0, 10));
  EXPECT_EQ(s.Skip(8), 8u);

  uint8_t buffer[8] = {};
  EXPECT_EQ(s.Read(buffer, 0, 5), 2u);
  EXPECT_EQ(buffer[0], 8);
  EXPECT_EQ(buffer[1], 9);
  uint8_t by = 0x55;
  EXPECT_EQ(s.ReadByte(&by), 0);
  // The marker survives because a read at the end must not store anything.
  EXPECT_EQ(by, 0x55);
  EXPECT_EQ(s.Read(buffer, 0, 5), 0u);

  CByteArrayInputStream t;
  t.Open(kTen, 0, 10);
  t.Skip(8);
  // Over memory a skip is cut to what is left, 2 of 100; the file stream counts such a skip in
  // full.
  EXPECT_EQ(t.Skip(100), 2u);
  EXPECT_EQ(t.GetPosition(), 10u);
  EXPECT_EQ(t.Skip(1), 0u);
}

TEST(ByteArrayInputStream, RemainingBytesFollowThePosition) {
  CByteArrayInputStream s;
  EXPECT_EQ(s.GetRemaining(), 0u);
  ASSERT_TRUE(s.Open(kTen, 2, 8));
  EXPECT_EQ(s.GetRemaining(), 8u);
  uint8_t buffer[8] = {};
  s.Read(buffer, 0, 3);
  EXPECT_EQ(s.GetRemaining(), 5u);
  s.Skip(100);
  EXPECT_EQ(s.GetRemaining(), 0u);
  // A stream that cannot tell gives a count no size exceeds.
  CByteByByteStream unknown(3);
  EXPECT_EQ(unknown.GetRemaining(), IInputStream::kUnknownRemaining);
}

TEST(ByteArrayInputStream, OffsetsAddressBothTheSourceAndTheBuffer) {
  CByteArrayInputStream s;
  ASSERT_TRUE(s.Open(kTen, 3, 4));  // bytes 3..6
  uint8_t buffer[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(s.Read(buffer, 2, 3), 3u);
  // One source byte is left, and it fills the last buffer slot. A larger result would mean a write
  // past the buffer.
  EXPECT_EQ(s.Read(buffer, 5, 3), 1u);
  const uint8_t expected[6] = {0xEE, 0xEE, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(buffer, expected, 6), 0);
  uint8_t by = 0;
  EXPECT_EQ(s.ReadByte(&by), 0);
}

TEST(ByteArrayInputStream, OpenWithNullBaseFailsAndKeepsTheStream) {
  CByteArrayInputStream s;
  ASSERT_TRUE(s.Open(kTen, 0, 10));
  s.Skip(4);
  // The refused open must leave size, position and source as they were, so the next byte is still
  // 4. The file stream differs: there a failed open closes it.
  EXPECT_FALSE(s.Open(nullptr, 0, 5));
  EXPECT_EQ(s.GetSize(), 10u);
  EXPECT_EQ(s.GetPosition(), 4u);
  uint8_t by = 0;
  EXPECT_EQ(s.ReadByte(&by), 1);
  EXPECT_EQ(by, 4);

  s.Close();
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.GetPosition(), 0u);
  EXPECT_EQ(s.ReadByte(&by), 0);
}

TEST(InputStreamDefaults, SkipAndReadGoByteByByteUntilAReadFails) {
  CByteByByteStream s(3);
  EXPECT_EQ(s.Skip(5), 3u);
  EXPECT_EQ(s.m_nCalls, 3);

  CByteByByteStream t(4);
  uint8_t buffer[8] = {};
  // Three of the four bytes land in slots 1 to 3 as 0xA3, 0xA2, 0xA1, leaving one for the next
  // read.
  EXPECT_EQ(t.Read(buffer, 1, 3), 3u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 0xA3);
  EXPECT_EQ(buffer[3], 0xA1);
  EXPECT_EQ(t.Read(buffer, 0, 8), 1u);

  // An error result ends the loop like the end does; nothing is counted for it.
  CByteByByteStream u(2);
  u.m_nAtEnd = -1;
  EXPECT_EQ(u.Read(buffer, 0, 8), 2u);
  EXPECT_EQ(u.Skip(8), 0u);
}

TEST(ByteArrayOutputStream, WritesStopWhenFull) {
  uint8_t target[8];
  std::memset(target, 0xEE, sizeof target);
  CByteArrayOutputStream s;
  EXPECT_FALSE(s.Open(nullptr, 0, 4));
  ASSERT_TRUE(s.Open(target, 2, 4));
  EXPECT_EQ(s.WriteByte(1), 1);
  // One of the four target bytes is already used, so 5, 6 and 7 fit and the count is 3, not 10.
  EXPECT_EQ(s.Write(kTen, 5, 10), 3u);
  EXPECT_EQ(s.WriteByte(2), 0);
  EXPECT_EQ(s.Write(kTen, 0, 1), 0u);
  // The 0xEE on both sides shows that nothing was written outside the window of bytes 2 to 5.
  const uint8_t expected[8] = {0xEE, 0xEE, 1, 5, 6, 7, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(target, expected, 8), 0);

  CSmallSink sink;
  EXPECT_EQ(sink.Write(kTen, 4, 6), 3u);
  EXPECT_EQ(sink.m_bytes, (std::vector<uint8_t>{4, 5, 6}));
}

// A temporary folder with files the tests write themselves.
class FileStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char szTemplate[] = "/tmp/tv_file_stream_XXXXXX";
    ASSERT_NE(mkdtemp(szTemplate), nullptr);
    m_strDir = szTemplate;
  }
  void TearDown() override {
    // The files go first, since rmdir removes only an empty folder.
    for (const auto& path : m_files) std::remove(path.c_str());
    rmdir(m_strDir.c_str());
  }
  std::string Write(const char* pName, const std::vector<uint8_t>& bytes) {
    std::string path = m_strDir + "/" + pName;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    // An empty vector may have a null data pointer; opening with "wb" has already created the
    // empty file.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    m_files.push_back(path);
    return path;
  }
  std::string m_strDir;
  std::vector<std::string> m_files;
};

TEST_F(FileStreamTest, ReadsSkipsAndReportsTheEnd) {
  std::vector<uint8_t> bytes(300);
  // Neighbouring bytes differ, so a position off by one shows: byte 100 is 1300 mod 256 = 20, byte
  // 101 is 33.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
  const std::string path = Write("music.lnk", bytes);

  CSimpleFileInputStream s;
  ASSERT_TRUE(s.Open(path.c_str()));
  uint8_t by = 0;
  EXPECT_EQ(s.GetRemaining(), 300u);
  EXPECT_EQ(s.ReadByte(&by), 1);
  EXPECT_EQ(by, bytes[0]);
  EXPECT_EQ(s.Skip(99), 99u);
  // Asking leaves the position where it was.
  EXPECT_EQ(s.GetRemaining(), 200u);
  EXPECT_EQ(s.ReadByte(&by), 1);
  EXPECT_EQ(by, bytes[100]);
  EXPECT_EQ(s.GetRemaining(), 199u);

  std::vector<uint8_t> buffer(260, 0xEE);
  EXPECT_EQ(s.Read(buffer.data(), 10, 250), 199u);  // 101..299, then the end
  EXPECT_EQ(std::memcmp(buffer.data() + 10, bytes.data() + 101, 199), 0);
  EXPECT_EQ(buffer[9], 0xEE);
  EXPECT_EQ(s.Read(buffer.data(), 0, 10), 0u);
  EXPECT_EQ(s.ReadByte(&by), 0);

  // A seek past the end of the file counts in full; nothing remains then.
  EXPECT_EQ(s.Skip(1000), 1000u);
  EXPECT_EQ(s.GetRemaining(), 0u);
  EXPECT_EQ(s.ReadByte(&by), 0);
  s.Close();
  EXPECT_FALSE(s.IsOpen());
}

TEST_F(FileStreamTest, OpeningASecondFileClosesTheFirst) {
  const std::string first = Write("a.bin", {1, 2, 3});
  const std::string second = Write("b.bin", {7, 8});
  CSimpleFileInputStream s;
  ASSERT_TRUE(s.Open(first.c_str()));
  s.Skip(1);
  ASSERT_TRUE(s.Open(second.c_str()));
  uint8_t buffer[4] = {};
  // Reading starts at the second file's first byte; the skip made in the first file does not carry
  // over.
  EXPECT_EQ(s.Read(buffer, 0, 4), 2u);
  EXPECT_EQ(buffer[0], 7);

  // Each reopening returns the previous descriptor, or the process would run out.
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(s.Open(i % 2 ? first.c_str() : second.c_str())) << i;
  s.Close();
}

TEST_F(FileStreamTest, FailuresReadAsNothing) {
  CSimpleFileInputStream s;
  EXPECT_FALSE(s.Open((m_strDir + "/missing.bin").c_str()));
  EXPECT_FALSE(s.Open(nullptr));
  EXPECT_FALSE(s.Open(m_strDir.c_str()));  // a folder

  // Without an open file every read is an error: no bytes, never a wrapped count.
  uint8_t buffer[16];
  uint8_t by = 0;
  EXPECT_EQ(s.Read(buffer, 0, sizeof buffer), 0u);
  // No open file gives -1, unlike the 0 at the end of an open one.
  EXPECT_EQ(s.ReadByte(&by), -1);
  EXPECT_EQ(s.Skip(10), 0u);
  EXPECT_EQ(s.GetRemaining(), 0u);
  // The interface's byte loop stops at the error too.
  EXPECT_EQ(s.IInputStream::Read(buffer, 0, sizeof buffer), 0u);
  EXPECT_EQ(s.IInputStream::Skip(10), 0u);

  // A failed open after a good one leaves the stream closed.
  const std::string path = Write("c.bin", {1});
  ASSERT_TRUE(s.Open(path.c_str()));
  EXPECT_FALSE(s.Open((m_strDir + "/missing.bin").c_str()));
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(s.ReadByte(&by), -1);
}

TEST_F(FileStreamTest, EmptyFileIsAtItsEndAtOnce) {
  const std::string path = Write("empty.bin", {});
  CSimpleFileInputStream s;
  ASSERT_TRUE(s.Open(path.c_str()));
  uint8_t by = 0;
  uint8_t buffer[4];
  EXPECT_EQ(s.ReadByte(&by), 0);
  EXPECT_EQ(s.Read(buffer, 0, 4), 0u);
}

}  // namespace
}  // namespace zeb2

// The file of sample entries that one set-up test writes for a ctest run and every test
// program reads in place of building its own: a round trip gives the entries back byte
// for byte, and a file that is not whole is refused, so the reader builds them itself.
#include "tests/support/sample_entries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class SampleEntriesFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tv_entries_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  fs::path m_dir;
};

const std::vector<tools::S_SAMPLE_ENTRY> kEntries = {
    {7, "ui/a.tex", {1, 2, 3, 0, 255}}, {8, "empty", {}}, {0x12345678u, "", {9}}};

bool Same(const std::vector<tools::S_SAMPLE_ENTRY>& a, const std::vector<tools::S_SAMPLE_ENTRY>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].dwId != b[i].dwId || a[i].name != b[i].name || a[i].bytes != b[i].bytes) return false;
  }
  return true;
}

TEST_F(SampleEntriesFileTest, RoundTripKeepsEveryEntryAndLeavesNoPartFile) {
  const fs::path file = m_dir / "entries.bin";
  ASSERT_TRUE(test_support::WriteSampleEntriesFile(file, kEntries));
  EXPECT_FALSE(fs::exists(m_dir / "entries.bin.part"));
  std::vector<tools::S_SAMPLE_ENTRY> read;
  ASSERT_TRUE(test_support::ReadSampleEntriesFile(file, &read));
  EXPECT_TRUE(Same(read, kEntries));
  // The program's own entries survive the trip too.
  const std::vector<tools::S_SAMPLE_ENTRY>& sample = test_support::SampleEntries();
  ASSERT_FALSE(sample.empty());
  ASSERT_TRUE(test_support::WriteSampleEntriesFile(file, sample));
  ASSERT_TRUE(test_support::ReadSampleEntriesFile(file, &read));
  EXPECT_TRUE(Same(read, sample));
}

TEST_F(SampleEntriesFileTest, FilesThatAreNotWholeAreRefusedAndLeaveTheEntriesAlone) {
  const fs::path file = m_dir / "entries.bin";
  ASSERT_TRUE(test_support::WriteSampleEntriesFile(file, kEntries));
  const std::string whole = ReadBytes(file);
  std::string badMagic = whole;
  badMagic[0] ^= 1;
  std::string hugeSize = whole;
  // The first entry's byte count (after the magic, the count, its id, name size and name).
  const size_t nSize = 16 + 4 + 4 + 4 + kEntries[0].name.size();
  for (size_t i = 0; i < 8; ++i) hugeSize[nSize + i] = static_cast<char>(0xFF);
  const std::vector<std::string> bad = {"",       whole.substr(0, 10),    whole.substr(0, 20),
                                        whole.substr(0, whole.size() - 1), whole + "x", badMagic, hugeSize};
  for (size_t i = 0; i < bad.size(); ++i) {
    WriteBytes(file, bad[i]);
    std::vector<tools::S_SAMPLE_ENTRY> read = {{1, "kept", {1}}};
    EXPECT_FALSE(test_support::ReadSampleEntriesFile(file, &read)) << "case " << i;
    ASSERT_EQ(read.size(), 1u) << "case " << i;
    EXPECT_EQ(read[0].name, "kept") << "case " << i;
  }
  std::vector<tools::S_SAMPLE_ENTRY> read;
  EXPECT_FALSE(test_support::ReadSampleEntriesFile(m_dir / "missing.bin", &read));
}

}  // namespace

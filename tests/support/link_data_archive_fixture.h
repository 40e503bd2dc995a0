// Shared set-up of the archive and file-layer tests: an engine system, the game heap
// laid over a test region with its engine allocator, the background job object, and
// a fresh working folder (the archive's paths are relative to it). Each test writes
// the archive files it reads with the archive writer of tools/.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/watchdog.h"
#include "tools/link_data_writer.h"

namespace archive_test {

using test_support::CWatchdog;

// Bytes that compress well but not trivially: runs, phrases repeated from far back
// (so matches cross block boundaries) and noise, from a seed.
std::vector<uint8_t> MakeCompressibleBytes(size_t nSize, uint32_t uSeed);
// Bytes that hardly compress, from a seed.
std::vector<uint8_t> MakeNoiseBytes(size_t nSize, uint32_t uSeed);

class ArchiveTestBase : public testing::Test {
 protected:
  // Region of the game heap the tests lay out.
  static constexpr size_t kHeapRegionSize = 64u << 20;
  static constexpr size_t kSystemBlockSize = 1u << 20;

  // bVirtualClock: sleeps and waits run on the virtual clock.
  explicit ArchiveTestBase(bool bVirtualClock = true) : m_bVirtualClock(bVirtualClock) {}

  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& Folder() const { return m_Folder; }
  // Folder for the host double's single-instance lock files.
  std::string RegistryFolder() const { return (m_Folder / "instances").string(); }

  // Writes the writer's archive into the working folder.
  void WriteArchive(const CLinkDataWriter& writer) const { writer.Write(m_Folder); }
  void WriteImage(const S_LINKDATA_ARCHIVE_IMAGE& image) const { WriteLinkDataArchive(m_Folder, image); }
  // Copies a folder written once for the suite (tests/support/suite_folder.h) into the
  // working folder.
  void CopySuiteFiles(const std::filesystem::path& dirSuite) const;
  // Replaces one file of the working folder with the given bytes.
  void WriteFile(const std::string& sName, std::span<const uint8_t> abyBytes) const;
  void RemoveFile(const std::string& sName) const;

  static uint32_t HeapFreeBytes();
  static uint32_t EngineUsedBytes();
  // Virtual time in milliseconds (reading does not move it).
  static int64_t NowMs();

 private:
  bool m_bVirtualClock;
  std::filesystem::path m_Folder;
  std::filesystem::path m_PreviousFolder;
  CWatchdog m_Watchdog{std::chrono::seconds(120)};
};

}  // namespace archive_test

/*
 * Makes seeded test bytes and puts up and takes down the process-wide state that archive tests run
 * in. SetUp enters a new temporary folder, then creates the engine system, the heap region, its
 * engine allocator and the background job, in that order. TearDown first waits for the job to end,
 * then closes the archive and undoes those steps in reverse. The working folder and the clock are
 * global too, so both are put back at the end.
 */
#include "tests/support/link_data_archive_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "app/core/background_job.h"
#include "app/archive/file_retry_host.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/system/dx9_system.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "tests/support/reused_block.h"
#include "tests/support/suite_folder.h"

namespace archive_test {

std::vector<uint8_t> MakeCompressibleBytes(size_t nSize, uint32_t uSeed) {
  std::mt19937 rng(uSeed);
  std::vector<uint8_t> aby;
  aby.reserve(nSize);
  while (aby.size() < nSize) {
    const uint32_t uKind = rng() % 4;
    // Kind 0 adds 4 to 303 equal bytes and kind 1 copies 3 to 42 earlier ones. Kinds 2 and 3 add 1
    // to 24 random bytes, as does kind 1 until more than 64 bytes exist to copy from.
    if (uKind == 0) {  // a run
      aby.insert(aby.end(), 4 + rng() % 300, static_cast<uint8_t>(rng()));
    } else if (uKind == 1 && aby.size() > 64) {  // a phrase from up to 2 KiB back
      const size_t nBack = 1 + rng() % std::min<size_t>(aby.size(), 2048);
      const size_t nLength = 3 + rng() % 40;
      // The source moves on as the vector grows, so a phrase may overlap itself: going 3 back
      // after "abc" for 7 bytes appends "abcabca".
      for (size_t i = 0; i < nLength; ++i) aby.push_back(aby[aby.size() - nBack]);
    } else {  // a little noise
      const size_t nLength = 1 + rng() % 24;
      for (size_t i = 0; i < nLength; ++i) aby.push_back(static_cast<uint8_t>(rng()));
    }
  }
  // The last piece may overshoot the requested size, so the surplus is cut off.
  aby.resize(nSize);
  return aby;
}

std::vector<uint8_t> MakeNoiseBytes(size_t nSize, uint32_t uSeed) {
  std::mt19937 rng(uSeed);
  std::vector<uint8_t> aby(nSize);
  for (uint8_t& by : aby) by = static_cast<uint8_t>(rng());
  return aby;
}

void ArchiveTestBase::SetUp() {
  if (m_bVirtualClock) plat::UseVirtualClock();
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char szTemplate[] = "/tmp/archive_test_XXXXXX";
  const char* pFolder = ::mkdtemp(szTemplate);
  ASSERT_NE(pFolder, nullptr);
  m_Folder = pFolder;
  std::filesystem::create_directory(m_Folder / "instances");
  m_PreviousFolder = std::filesystem::current_path();
  std::filesystem::current_path(m_Folder);

  using test_support::EReusedBlock;
  using test_support::ReusedBlock;
  uint8_t* pSystemBlock = ReusedBlock(EReusedBlock::kSystemBlock, kSystemBlockSize);
  uint8_t* pHeapRegion = ReusedBlock(EReusedBlock::kHeapRegion, kHeapRegionSize);
  uint8_t* pEngineBlock = ReusedBlock(EReusedBlock::kEngineBlock, CGameHeap::kEngineHeapBlockSize + 4084);
  ASSERT_EQ(zeb2::CDX9System::GetInstance(), nullptr) << "an earlier test left the engine system alive";
  ASSERT_NE(zeb2::CDX9System::Create(pSystemBlock, kSystemBlockSize), nullptr);
  ASSERT_TRUE(GetGameHeap().LayRegion(pHeapRegion, kHeapRegionSize));
  ASSERT_TRUE(GetGameHeap().InitEngineAllocator(pEngineBlock));
  ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
  SetLinkDataLoadingFlag(0);
  SetLinkDataStartupMode(false);
}

void ArchiveTestBase::TearDown() {
  // A job a failed test left behind: sleeping waits, which let the virtual clock move.
  RequestBackgroundJobStop();
  // Serving device access each round lets a job that waits for the device run to its end.
  while (!IsBackgroundJobDone()) {
    ServeBackgroundJobDeviceAccess();
    plat::Sleep(1);
  }
  CloseLinkDataArchive();
  CloseBackgroundJob();
  SetFileRetryHost(nullptr);
  SetFileReadMusicHold(nullptr);
  SetLinkDataLoadingFlag(0);
  SetLinkDataStartupMode(false);
  GetGameHeap().ReleaseEngineAllocator();
  GetGameHeap().ForgetRegion();
  while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
  // TearDown runs even when an assertion stopped SetUp early; an empty path marks a step not
  // reached. The process leaves the folder before it is deleted.
  if (!m_PreviousFolder.empty()) std::filesystem::current_path(m_PreviousFolder);
  if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder);
  if (m_bVirtualClock) plat::UseRealClock();
}

void ArchiveTestBase::WriteFile(const std::string& sName, std::span<const uint8_t> abyBytes) const {
  std::ofstream file(m_Folder / sName, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(abyBytes.data()), static_cast<std::streamsize>(abyBytes.size()));
  ASSERT_TRUE(file.good());
}

void ArchiveTestBase::CopySuiteFiles(const std::filesystem::path& dirSuite) const {
  ASSERT_FALSE(dirSuite.empty()) << "the suite's files were not written";
  test_support::CopySuiteFolder(dirSuite, m_Folder);
}

void ArchiveTestBase::RemoveFile(const std::string& sName) const { std::filesystem::remove(m_Folder / sName); }

uint32_t ArchiveTestBase::HeapFreeBytes() { return GetGameHeap().GetFreeBytes(); }

// Gives 0 also when there is no engine allocator.
uint32_t ArchiveTestBase::EngineUsedBytes() {
  zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
  return pAllocator ? pAllocator->GetUsedSize() : 0;
}

int64_t ArchiveTestBase::NowMs() {
  int64_t n = 0;
  plat::QueryPerformanceCounter(&n);
  // Whole milliseconds, rounded down: at 10,000,000 ticks a second, 25,000 ticks give 2.
  return n / (plat::kCounterFrequency / 1000);
}

}  // namespace archive_test

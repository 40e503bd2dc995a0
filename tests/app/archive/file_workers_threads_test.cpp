/*
 * Packs generated bytes into compressed blocks, writes them into a file and checks what the file
 * workers' ReadCompressed makes of them. WriteEntry puts the packed entry behind filler, and Read
 * hands its stored size and block lengths to the workers, which the fixture starts before each
 * test and stops after it. Guard bytes in the output buffers show writes that should not happen,
 * while the retry host double counts pause frames and pump turns. The last test makes the same
 * call from the background job thread, passing its arguments through a global.
 */
#include "app/archive/file_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/core/background_job.h"
#include "app/archive/retry_file.h"
#include "platform/os.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tests/app/archive/test_file_retry_host.h"
#include "tools/block_codec.h"

namespace archive_test {
namespace {

// Where the entry starts in its file: past some bytes that are not part of it.
constexpr uint64_t kEntryPosition = 3 * 2048;

class FileWorkersTest : public ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    ASSERT_TRUE(GetFileWorkers().Start());
    // Only the path is set here. The file stays closed until a read goes ahead, so a test can use
    // IsOpen to tell whether a refused call got that far.
    m_File.SetPath("./entry.bin");
  }
  // Runs even when the ASSERT in SetUp fails, so StopWorker has to accept a slot that is not
  // running.
  void TearDown() override {
    m_File.Close();
    GetFileWorkers().StopWorker(CFileWorkers::kReadSlot);
    GetFileWorkers().StopWorker(CFileWorkers::kDecodeSlot);
    ArchiveTestBase::TearDown();
  }

  // Packs the bytes and writes them at kEntryPosition of "entry.bin".
  S_LINKDATA_PACKED_ENTRY WriteEntry(const std::vector<uint8_t>& aby, uint32_t dwBlockSize) {
    S_LINKDATA_PACKED_ENTRY packed = PackLinkDataEntry(aby, dwBlockSize);
    // The filler makes a read from the wrong offset visible: the decoder would get 0x5A bytes
    // instead of the first block.
    std::vector<uint8_t> abyFile(kEntryPosition + packed.m_abyData.size(), 0x5A);
    std::copy(packed.m_abyData.begin(), packed.m_abyData.end(), abyFile.begin() + kEntryPosition);
    WriteFile("entry.bin", abyFile);
    return packed;
  }

  // dwEntrySize is the unpacked size and is passed apart from the buffer, so a test can hand in a
  // larger buffer and inspect what lies behind the entry.
  bool Read(std::vector<uint8_t>& abyDestination, uint32_t dwEntrySize, const S_LINKDATA_PACKED_ENTRY& packed) {
    return GetFileWorkers().ReadCompressed(abyDestination.data(), dwEntrySize, &m_File, kEntryPosition,
                                           static_cast<uint32_t>(packed.m_abyData.size()), packed.m_adwBlockLengths);
  }

  CRetryFile m_File;
};

TEST_F(FileWorkersTest, DecodesBlocksOneAfterAnotherWithMatchesAcrossThem) {
  // The block size counts unpacked bytes: 150000 bytes make 74 blocks of 2048, 30 of 5000 or 5 of
  // 32768, so even the largest size passes the check for more than 4 blocks.
  for (const uint32_t dwBlockSize : {2048u, 5000u, 32768u}) {
    SCOPED_TRACE(dwBlockSize);
    const std::vector<uint8_t> aby = MakeCompressibleBytes(150000, dwBlockSize);
    const S_LINKDATA_PACKED_ENTRY packed = WriteEntry(aby, dwBlockSize);
    m_File.Close();  // the file was replaced
    ASSERT_GT(packed.m_adwBlockLengths.size(), 4u);
    const uint32_t dwEngineBefore = EngineUsedBytes();
    // The 100 bytes behind the entry must keep 0xA5, which catches a decoder that writes past the
    // entry's size.
    std::vector<uint8_t> abyOut(aby.size() + 100, 0xA5);
    ASSERT_TRUE(Read(abyOut, static_cast<uint32_t>(aby.size()), packed));
    EXPECT_TRUE(std::equal(aby.begin(), aby.end(), abyOut.begin()));
    EXPECT_TRUE(std::all_of(abyOut.begin() + aby.size(), abyOut.end(), [](uint8_t by) { return by == 0xA5; }));
    EXPECT_EQ(EngineUsedBytes(), dwEngineBefore);
  }
}

TEST_F(FileWorkersTest, OneBlockTakesThreeStepsAndAnEmptyListNone) {
  CFileRetryHostDouble host(RegistryFolder());
  const std::vector<uint8_t> aby = MakeCompressibleBytes(9000, 1);
  const S_LINKDATA_PACKED_ENTRY packed = WriteEntry(aby, 65536);
  ASSERT_EQ(packed.m_adwBlockLengths.size(), 1u);
  std::vector<uint8_t> abyOut(aby.size());
  ASSERT_TRUE(Read(abyOut, static_cast<uint32_t>(aby.size()), packed));
  EXPECT_EQ(abyOut, aby);
  // Step 0 reads the block, step 1 decodes it, step 2 finds both lists' ends: a pump
  // turn after each of the first two, and one with the read's pause frame.
  EXPECT_EQ(host.GetBlackFrames(), 1);
  EXPECT_EQ(host.GetPumps(), 3);

  std::vector<uint8_t> abyUntouched(64, 0xA5);
  // An entry size of 0 agrees with an empty block list, so the call succeeds although a stored
  // size of 2048 is given.
  EXPECT_TRUE(GetFileWorkers().ReadCompressed(abyUntouched.data(), 0, &m_File, kEntryPosition, 2048, {}));
  EXPECT_EQ(abyUntouched, std::vector<uint8_t>(64, 0xA5));
  EXPECT_EQ(host.GetBlackFrames(), 1);  // nothing was read
  // Without blocks an entry with data cannot be produced.
  EXPECT_FALSE(GetFileWorkers().ReadCompressed(abyUntouched.data(), 64, &m_File, kEntryPosition, 2048, {}));
  EXPECT_EQ(abyUntouched, std::vector<uint8_t>(64, 0xA5));
}

TEST_F(FileWorkersTest, LayoutIsCheckedBeforeAnythingIsRead) {
  CFileRetryHostDouble host(RegistryFolder());
  const std::vector<uint8_t> aby = MakeCompressibleBytes(40000, 2);
  S_LINKDATA_PACKED_ENTRY packed = WriteEntry(aby, 8192);
  ASSERT_GE(packed.m_adwBlockLengths.size(), 3u);
  const uint32_t dwStored = static_cast<uint32_t>(packed.m_abyData.size());
  std::vector<uint8_t> abyOut(aby.size(), 0xA5);
  const uint32_t dwEngineBefore = EngineUsedBytes();

  struct SCase {
    const char* pName;
    std::vector<uint32_t> adwLengths;
    uint32_t dwStoredSize;
  };
  std::vector<uint32_t> adwLastTooLong = packed.m_adwBlockLengths;
  // The block lengths add up to exactly dwStored, so one more byte makes the sum dwStored + 1.
  adwLastTooLong.back() += 1;
  std::vector<uint32_t> adwShortBlock = packed.m_adwBlockLengths;
  // A smaller length keeps the sum within dwStored, so the refusal has to come from this block's
  // own length.
  adwShortBlock[1] = 15;
  const SCase aCases[] = {
      {"last block past the stored size", adwLastTooLong, dwStored},
      {"block shorter than its header", adwShortBlock, dwStored},
      {"stored size too small for the blocks", packed.m_adwBlockLengths, dwStored - 1},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pName);
    EXPECT_FALSE(GetFileWorkers().ReadCompressed(abyOut.data(), static_cast<uint32_t>(aby.size()), &m_File,
                                                 kEntryPosition, c.dwStoredSize, c.adwLengths));
    EXPECT_EQ(host.GetBlackFrames(), 0);  // no read was issued
    EXPECT_FALSE(m_File.IsOpen());
    EXPECT_TRUE(std::all_of(abyOut.begin(), abyOut.end(), [](uint8_t by) { return by == 0xA5; }));
    EXPECT_EQ(EngineUsedBytes(), dwEngineBefore);
  }
  // The workers are still good for a sound entry.
  ASSERT_TRUE(Read(abyOut, static_cast<uint32_t>(aby.size()), packed));
  EXPECT_EQ(abyOut, aby);
}

TEST_F(FileWorkersTest, StoppedWorkersRefuseAndStartAgain) {
  const std::vector<uint8_t> aby = MakeCompressibleBytes(20000, 3);
  const S_LINKDATA_PACKED_ENTRY packed = WriteEntry(aby, 4096);
  std::vector<uint8_t> abyOut(aby.size());
  EXPECT_TRUE(GetFileWorkers().Start());  // running slots are left alone
  EXPECT_TRUE(GetFileWorkers().IsStarted());

  GetFileWorkers().StopWorker(CFileWorkers::kDecodeSlot);
  // Both slots must run for IsStarted to be true; here the read worker is still running.
  EXPECT_FALSE(GetFileWorkers().IsStarted());
  EXPECT_FALSE(Read(abyOut, static_cast<uint32_t>(aby.size()), packed));
  GetFileWorkers().StopWorker(CFileWorkers::kDecodeSlot);  // already stopped
  GetFileWorkers().StopWorker(CFileWorkers::kReadSlot);
  GetFileWorkers().StopWorker(7);  // not a slot

  ASSERT_TRUE(GetFileWorkers().Start());
  ASSERT_TRUE(Read(abyOut, static_cast<uint32_t>(aby.size()), packed));
  EXPECT_EQ(abyOut, aby);
}

// StartBackgroundJob takes a function without arguments, so the job finds its input and leaves its
// result here. The pointers refer to the test's own objects, which must outlive the job.
struct SPipelineJob {
  CRetryFile* pFile = nullptr;
  const S_LINKDATA_PACKED_ENTRY* pPacked = nullptr;
  std::vector<uint8_t>* pOut = nullptr;
  bool bResult = false;
} g_PipelineJob;

// The size of pOut is passed as the entry size, so the vector must be exactly as long as the
// unpacked entry.
void PipelineJob() {
  g_PipelineJob.bResult = GetFileWorkers().ReadCompressed(
      g_PipelineJob.pOut->data(), static_cast<uint32_t>(g_PipelineJob.pOut->size()), g_PipelineJob.pFile,
      kEntryPosition, static_cast<uint32_t>(g_PipelineJob.pPacked->m_abyData.size()),
      g_PipelineJob.pPacked->m_adwBlockLengths);
}

TEST_F(FileWorkersTest, OnTheJobThreadTheDriverPumpsWithoutWaitingAndNothingIsDrawn) {
  CFileRetryHostDouble host(RegistryFolder());
  const std::vector<uint8_t> aby = MakeCompressibleBytes(60000, 4);
  // 60000 bytes in blocks of 8192 make 8 blocks. Reading runs one step ahead of decoding and a
  // last step finds both lists finished, which gives 10 steps and 9 pump turns.
  const S_LINKDATA_PACKED_ENTRY packed = WriteEntry(aby, 8192);
  std::vector<uint8_t> abyOut(aby.size());
  // bResult starts out false again, so the test cannot pass on a result the job never wrote.
  g_PipelineJob = SPipelineJob{&m_File, &packed, &abyOut};
  ASSERT_TRUE(StartBackgroundJob(&PipelineJob));
  while (!IsBackgroundJobDone()) plat::Sleep(1);
  EXPECT_TRUE(g_PipelineJob.bResult);
  EXPECT_EQ(abyOut, aby);
  // One pump turn per step but the last; the job thread's queue is empty, so none
  // of them waited. Its pause steps only slept.
  EXPECT_EQ(host.GetPumps(), static_cast<int>(packed.m_adwBlockLengths.size()) + 1);
  EXPECT_EQ(host.GetBlackFrames(), 0);
}

}  // namespace
}  // namespace archive_test

#include "app/archive/link_data_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/core/background_job.h"
#include "app/archive/file_workers.h"
#include "app/archive/retry_file.h"
#include "app/core/game_heap.h"
#include "platform/os.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tests/app/archive/test_file_retry_host.h"
#include "tools/block_codec.h"
#include "tools/link_data_writer.h"

namespace archive_test {
namespace {

// Identifiers of the archive most tests read.
enum : uint32_t {
  kPlain = 0,           // 5,000 bytes
  kCompressed = 1,      // 300,000 bytes in blocks of 32 KiB
  kEmpty = 2,           // never set
  kOneByte = 3,         // running offsets: 1 byte takes 2,048 bytes of the data file,
  kExactBlock = 4,      // 2,048 takes 2,048,
  kBlockAndOne = 5,     // 2,049 takes 4,096
  kOneBlock = 6,        // compressed, one block
  kAfterSmallOnes = 7,  // plain, read from the offset the ones before give it
  kChunk = 10,          // 1,048,576 bytes: one chunk
  kChunkAndOne = 11,    // 1,048,577 bytes: two chunks
  kLast = kLinkDataFileCount - 1,
};

uint32_t Size32(const std::vector<uint8_t>& aby) { return static_cast<uint32_t>(aby.size()); }

class ArchiveTest : public ArchiveTestBase {
 protected:
  explicit ArchiveTest(bool bVirtualClock = true) : ArchiveTestBase(bVirtualClock) {}

  void SetUp() override {
    ArchiveTestBase::SetUp();
    m_Contents[kPlain] = MakeNoiseBytes(5000, 1);
    m_Contents[kCompressed] = MakeCompressibleBytes(300000, 2);
    m_Contents[kOneByte] = MakeNoiseBytes(1, 3);
    m_Contents[kExactBlock] = MakeNoiseBytes(2048, 4);
    m_Contents[kBlockAndOne] = MakeNoiseBytes(2049, 5);
    m_Contents[kOneBlock] = MakeCompressibleBytes(10000, 6);
    m_Contents[kAfterSmallOnes] = MakeNoiseBytes(3000, 7);
    m_Contents[kLast] = MakeNoiseBytes(777, 8);
    for (const auto& [dwId, aby] : m_Contents) {
      if (dwId == kCompressed)
        m_Writer.SetCompressed(dwId, aby, 32 * 1024);
      else if (dwId == kOneBlock)
        m_Writer.SetCompressed(dwId, aby, 64 * 1024);
      else
        m_Writer.SetPlain(dwId, aby);
    }
  }

  void AddChunkEntries() {
    m_Contents[kChunk] = MakeNoiseBytes(kLinkDataChunkSize, 10);
    m_Contents[kChunkAndOne] = MakeNoiseBytes(kLinkDataChunkSize + 1, 11);
    m_Writer.SetPlain(kChunk, m_Contents[kChunk]);
    m_Writer.SetPlain(kChunkAndOne, m_Contents[kChunkAndOne]);
  }

  void WriteAndOpen() {
    WriteArchive(m_Writer);
    ASSERT_TRUE(OpenLinkDataArchive());
  }

  // Loads into a new heap block, compares with the contents, frees it.
  void ExpectLoads(uint32_t dwId) {
    SCOPED_TRACE("file " + std::to_string(dwId));
    const std::vector<uint8_t>& abyExpected = m_Contents.at(dwId);
    uint8_t* pby = LoadLinkDataFile(dwId, nullptr, 0, 0);
    ASSERT_NE(pby, nullptr);
    EXPECT_EQ(0, std::memcmp(pby, abyExpected.data(), abyExpected.size()));
    GetGameHeap().Free(pby);
  }

  std::map<uint32_t, std::vector<uint8_t>> m_Contents;
  CLinkDataWriter m_Writer;
};

// --- reading back ------------------------------------------------------------------

TEST_F(ArchiveTest, EveryKindOfEntryReadsBackByteExact) {
  CFileRetryHostDouble host(RegistryFolder());
  WriteAndOpen();
  const uint32_t dwFreeBefore = HeapFreeBytes();
  const uint32_t dwEngineBefore = EngineUsedBytes();

  for (const auto& [dwId, aby] : m_Contents) {
    EXPECT_EQ(GetLinkDataFileSize(dwId), Size32(aby));
    ExpectLoads(dwId);
    // Into the caller's buffer, which is returned and not written past the entry.
    std::vector<uint8_t> abyBuffer(aby.size() + 64, 0xA5);
    EXPECT_EQ(LoadLinkDataFile(dwId, abyBuffer.data(), 0, 0), abyBuffer.data());
    EXPECT_TRUE(std::equal(aby.begin(), aby.end(), abyBuffer.begin()));
    EXPECT_TRUE(std::all_of(abyBuffer.begin() + aby.size(), abyBuffer.end(), [](uint8_t by) { return by == 0xA5; }));
  }
  EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
  EXPECT_EQ(EngineUsedBytes(), dwEngineBefore);  // staging buffers went back
  // Every pause frame, the compressed loads' included, was drawn on this thread.
  for (uint32_t dwThread : host.GetFrameThreads()) EXPECT_EQ(dwThread, plat::GetCurrentThreadId());

  CLoadedFile file;
  ASSERT_NE(file.Load(kCompressed), nullptr);
  EXPECT_TRUE(file.m_bOwned);
  EXPECT_EQ(0, std::memcmp(file.m_pbyData, m_Contents[kCompressed].data(), m_Contents[kCompressed].size()));
  file.Release();
  EXPECT_EQ(file.m_pbyData, nullptr);
  file.Release();
  EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
  CLoadedFile missing;
  EXPECT_EQ(missing.Load(kEmpty), nullptr);
  EXPECT_FALSE(missing.m_bOwned);
}

TEST_F(ArchiveTest, CompressedLoadOnTheMainThreadDrawsOnePauseFramePerBlockHere) {
  CFileRetryHostDouble host(RegistryFolder());
  WriteAndOpen();
  const size_t nBlocks = PackLinkDataEntry(m_Contents[kCompressed], 32 * 1024).m_adwBlockLengths.size();
  ASSERT_GT(nBlocks, 5u);
  const int nFramesBefore = host.GetBlackFrames();  // the index read's
  ExpectLoads(kCompressed);
  // Each block read's pause step, handed from the read worker to this thread.
  EXPECT_EQ(host.GetBlackFrames() - nFramesBefore, static_cast<int>(nBlocks));
  for (uint32_t dwThread : host.GetFrameThreads()) EXPECT_EQ(dwThread, plat::GetCurrentThreadId());
  EXPECT_GE(host.GetPumps(), static_cast<int>(nBlocks));
}

TEST_F(ArchiveTest, OffsetsAndLengthsSelectARangeOfAPlainEntry) {
  WriteAndOpen();
  const std::vector<uint8_t>& aby = m_Contents[kPlain];
  struct SCase {
    uint32_t dwOffset, dwLength;  // asked
    uint32_t dwStart, dwCount;    // read
  };
  // A length past what is left reads to the end; an offset at or past the size reads
  // from 0.
  const SCase aCases[] = {
      {0, 0, 0, 5000},        {100, 0, 100, 4900},    {100, 50, 100, 50}, {4999, 0, 4999, 1},
      {100, 4900, 100, 4900}, {100, 4901, 100, 4900}, {5000, 0, 0, 5000}, {6000, 10, 0, 10},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(std::to_string(c.dwOffset) + "+" + std::to_string(c.dwLength));
    std::vector<uint8_t> abyBuffer(5100, 0xA5);
    ASSERT_EQ(LoadLinkDataFile(kPlain, abyBuffer.data(), c.dwOffset, c.dwLength), abyBuffer.data());
    EXPECT_TRUE(std::equal(aby.begin() + c.dwStart, aby.begin() + c.dwStart + c.dwCount, abyBuffer.begin()));
    EXPECT_TRUE(std::all_of(abyBuffer.begin() + c.dwCount, abyBuffer.end(), [](uint8_t by) { return by == 0xA5; }));

    uint8_t* pby = LoadLinkDataFile(kPlain, nullptr, c.dwOffset, c.dwLength);
    ASSERT_NE(pby, nullptr);
    EXPECT_TRUE(std::equal(aby.begin() + c.dwStart, aby.begin() + c.dwStart + c.dwCount, pby));
    GetGameHeap().Free(pby);
  }
}

TEST_F(ArchiveTest, CompressedEntriesAreOnlyReadWhole) {
  WriteAndOpen();
  const uint32_t dwSize = Size32(m_Contents[kCompressed]);
  const uint32_t dwFreeBefore = HeapFreeBytes();
  std::vector<uint8_t> abyBuffer(dwSize, 0xA5);
  EXPECT_EQ(LoadLinkDataFile(kCompressed, nullptr, 10, 0), nullptr);
  EXPECT_EQ(LoadLinkDataFile(kCompressed, nullptr, 0, 100), nullptr);
  EXPECT_EQ(LoadLinkDataFile(kCompressed, abyBuffer.data(), 0, dwSize - 1), nullptr);
  EXPECT_TRUE(std::all_of(abyBuffer.begin(), abyBuffer.end(), [](uint8_t by) { return by == 0xA5; }));
  EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
  // Ranges that come to the whole entry are fine.
  EXPECT_EQ(LoadLinkDataFile(kCompressed, abyBuffer.data(), 0, dwSize), abyBuffer.data());
  EXPECT_EQ(abyBuffer, m_Contents[kCompressed]);
  uint8_t* pby = LoadLinkDataFile(kCompressed, nullptr, dwSize + 5, dwSize + 1);
  ASSERT_NE(pby, nullptr);
  EXPECT_EQ(0, std::memcmp(pby, m_Contents[kCompressed].data(), dwSize));
  GetGameHeap().Free(pby);
}

TEST_F(ArchiveTest, EmptyEntriesAndBadIdentifiers) {
  // A compressed entry of size 0 with an empty block list.
  m_Writer.SetRaw(8, 0, 2048, {}, std::vector<uint32_t>{0});
  WriteAndOpen();
  uint8_t aby[16];
  std::memset(aby, 0xA5, sizeof aby);
  for (const uint32_t dwId : {uint32_t{kEmpty}, uint32_t{8}}) {
    SCOPED_TRACE(dwId);
    EXPECT_EQ(GetLinkDataFileSize(dwId), 0u);
    // The game heap refuses an empty block, so there is nothing to return.
    EXPECT_EQ(LoadLinkDataFile(dwId, nullptr, 0, 0), nullptr);
    EXPECT_EQ(LoadLinkDataFile(dwId, aby, 0, 0), aby);
    EXPECT_TRUE(std::all_of(std::begin(aby), std::end(aby), [](uint8_t by) { return by == 0xA5; }));
  }
  EXPECT_EQ(LoadLinkDataFile(kLinkDataFileCount, aby, 0, 0), nullptr);
  EXPECT_EQ(LoadLinkDataFile(0xFFFFFFFFu, nullptr, 0, 0), nullptr);
  EXPECT_EQ(GetLinkDataFileSize(kLinkDataFileCount), 0u);
}

// A closed archive names no files. Its data file may be gone by then (a test's folder,
// a swapped disc): a load must find nothing at once, not wait for the file to return.
TEST_F(ArchiveTest, AClosedArchiveLoadsNothingEvenWhenItsDataFileIsGone) {
  WriteAndOpen();
  ASSERT_NE(GetLinkDataFileSize(kCompressed), 0u);
  CloseLinkDataArchive();
  std::filesystem::remove(kLinkDataDataFileName);  // the archive is read from the working folder
  EXPECT_EQ(GetLinkDataFileSize(kCompressed), 0u);
  EXPECT_EQ(LoadLinkDataFile(kCompressed, nullptr, 0, 0), nullptr);
  CLoadedFile file;
  EXPECT_EQ(file.Load(kCompressed), nullptr);
  EXPECT_FALSE(file.m_bOwned);
}

// --- chunks and their pauses --------------------------------------------------------

TEST_F(ArchiveTest, PlainEntriesAreReadInMebibyteChunksWithAPauseAfterEach) {
  AddChunkEntries();
  CFileRetryHostDouble host(RegistryFolder());
  WriteAndOpen();
  struct SCase {
    uint32_t dwId;
    int32_t nLoading;
    bool bStartup;
    int nChunks;
    int64_t nMs;  // virtual time the load takes
  };
  const SCase aCases[] = {
      {kChunk, 0, false, 1, 50},      {kChunkAndOne, 0, false, 2, 100}, {kChunk, 1, false, 1, 1},
      {kChunkAndOne, 1, false, 2, 2}, {kChunkAndOne, 0, true, 2, 0},    {kChunkAndOne, 1, true, 2, 2},
      {kPlain, 0, false, 1, 50},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE("file " + std::to_string(c.dwId) + " loading " + std::to_string(c.nLoading) + " start-up " +
                 std::to_string(c.bStartup));
    SetLinkDataLoadingFlag(c.nLoading);
    SetLinkDataStartupMode(c.bStartup);
    const int nFramesBefore = host.GetBlackFrames();
    const int64_t nStart = NowMs();
    ExpectLoads(c.dwId);
    EXPECT_EQ(NowMs() - nStart, c.nMs);
    // One pause step, and so one black frame, before each chunk's read.
    EXPECT_EQ(host.GetBlackFrames() - nFramesBefore, c.nChunks);
  }
}

// --- a data file that cannot be read ------------------------------------------------

TEST_F(ArchiveTest, MissingDataFileWaitsWithBlackFramesUntilTheWindowIsClosed) {
  WriteAndOpen();
  RemoveFile(kLinkDataDataFileName);
  for (const uint32_t dwId : {uint32_t{kPlain}, uint32_t{kCompressed}}) {
    SCOPED_TRACE("file " + std::to_string(dwId));
    CFileRetryHostDouble host(RegistryFolder());
    host.CloseAfterFrames(4);
    const uint32_t dwFreeBefore = HeapFreeBytes();
    const uint32_t dwEngineBefore = EngineUsedBytes();
    EXPECT_EQ(LoadLinkDataFile(dwId, nullptr, 0, 0), nullptr);
    EXPECT_EQ(host.GetBlackFrames(), 4);
    EXPECT_FALSE(host.IsWindowAlive());
    for (uint32_t dwThread : host.GetFrameThreads()) EXPECT_EQ(dwThread, plat::GetCurrentThreadId());
    EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
    EXPECT_EQ(EngineUsedBytes(), dwEngineBefore);
    // While the application quits every load gives up at once.
    EXPECT_EQ(LoadLinkDataFile(kPlain, nullptr, 0, 0), nullptr);
    EXPECT_EQ(host.GetBlackFrames(), 4);
  }
}

TEST_F(ArchiveTest, DataFileThatComesBackIsReadByTheWaitingLoad) {
  const S_LINKDATA_ARCHIVE_IMAGE image = m_Writer.Build();
  WriteImage(image);
  ASSERT_TRUE(OpenLinkDataArchive());
  for (const uint32_t dwId : {uint32_t{kPlain}, uint32_t{kCompressed}}) {
    SCOPED_TRACE("file " + std::to_string(dwId));
    CloseLinkDataArchive();
    RemoveFile(kLinkDataDataFileName);
    ASSERT_TRUE(OpenLinkDataArchive());
    CFileRetryHostDouble host(RegistryFolder());
    host.SetOnFrame([&](int nFrame) {
      if (nFrame == 3) WriteFile(kLinkDataDataFileName, image.m_abyData);
    });
    ExpectLoads(dwId);
    EXPECT_GE(host.GetBlackFrames(), 3);
  }
}

// --- the background job -------------------------------------------------------------

struct SJobLoad {
  uint32_t dwId = 0;
  plat::HANDLE hGate = nullptr;  // waited on once before the load, when set
  uint8_t* pbyResult = nullptr;
  bool bLoaded = false;
} g_JobLoad;

void LoadJob() {
  if (g_JobLoad.hGate) plat::WaitForSingleObject(g_JobLoad.hGate, plat::INFINITE);
  g_JobLoad.pbyResult = LoadLinkDataFile(g_JobLoad.dwId, nullptr, 0, 0);
  g_JobLoad.bLoaded = true;
}

TEST_F(ArchiveTest, StopRequestEndsALoadWaitingOnTheJobThread) {
  CFileRetryHostDouble host(RegistryFolder());
  WriteAndOpen();
  RemoveFile(kLinkDataDataFileName);
  const int nFramesBefore = host.GetBlackFrames();  // the index read's
  for (const uint32_t dwId : {uint32_t{kPlain}, uint32_t{kCompressed}}) {
    SCOPED_TRACE("file " + std::to_string(dwId));
    const uint32_t dwFreeBefore = HeapFreeBytes();
    const uint32_t dwEngineBefore = EngineUsedBytes();
    g_JobLoad = SJobLoad{dwId};
    ASSERT_TRUE(StartBackgroundJob(&LoadJob));
    // The job's load retries once per virtual millisecond meanwhile.
    plat::Sleep(20);
    EXPECT_FALSE(IsBackgroundJobDone());
    RequestBackgroundJobStop();
    // A sleeping wait: the stop loop's yields would hold the virtual clock still.
    while (!IsBackgroundJobDone()) plat::Sleep(1);
    EXPECT_TRUE(g_JobLoad.bLoaded);
    EXPECT_EQ(g_JobLoad.pbyResult, nullptr);
    EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
    EXPECT_EQ(EngineUsedBytes(), dwEngineBefore);
  }
  // The job thread never draws: its pause steps only sleep.
  EXPECT_EQ(host.GetBlackFrames(), nFramesBefore);
}

TEST_F(ArchiveTest, LoadsAfterAStopRequestReturnNullOnEveryThread) {
  WriteAndOpen();
  plat::HANDLE hGate = plat::CreateEvent(false, false);
  g_JobLoad = SJobLoad{kPlain, hGate};
  ASSERT_TRUE(StartBackgroundJob(&LoadJob));
  RequestBackgroundJobStop();
  EXPECT_EQ(LoadLinkDataFile(kPlain, nullptr, 0, 0), nullptr);
  std::vector<uint8_t> aby(16, 0xA5);
  EXPECT_EQ(LoadLinkDataFile(kCompressed, aby.data(), 0, 0), nullptr);
  plat::SetEvent(hGate);
  while (!IsBackgroundJobDone()) plat::Sleep(1);
  EXPECT_TRUE(g_JobLoad.bLoaded);
  EXPECT_EQ(g_JobLoad.pbyResult, nullptr);
  plat::CloseHandle(hGate);
  // Reaped: loads work again.
  ExpectLoads(kPlain);
}

TEST_F(ArchiveTest, JobThreadLoadsWhileTheMainThreadWaits) {
  CFileRetryHostDouble host(RegistryFolder());
  WriteAndOpen();
  const int nFramesBefore = host.GetBlackFrames();  // the index read's
  for (const uint32_t dwId : {uint32_t{kPlain}, uint32_t{kCompressed}, uint32_t{kOneBlock}}) {
    g_JobLoad = SJobLoad{dwId};
    ASSERT_TRUE(StartBackgroundJob(&LoadJob));
    while (!IsBackgroundJobDone()) {
      ServeBackgroundJobDeviceAccess();
      plat::Sleep(1);
    }
    ASSERT_NE(g_JobLoad.pbyResult, nullptr);
    EXPECT_EQ(0, std::memcmp(g_JobLoad.pbyResult, m_Contents[dwId].data(), m_Contents[dwId].size()));
    GetGameHeap().Free(g_JobLoad.pbyResult);
  }
  EXPECT_EQ(host.GetBlackFrames(), nFramesBefore);
}

// --- damaged archives ----------------------------------------------------------------

constexpr uint32_t kDamaged = 20;

struct SDamageCase {
  const char* pName;
  // Sets up the damaged entry kDamaged on a writer that already holds good entries.
  std::function<void(CLinkDataWriter&)> setEntry;
  // Edits the built image before it is written (may be empty).
  std::function<void(S_LINKDATA_ARCHIVE_IMAGE&)> editImage;
};

S_LINKDATA_PACKED_ENTRY PackedSample() { return PackLinkDataEntry(MakeCompressibleBytes(100000, 20), 16 * 1024); }

void PatchU32(std::vector<uint8_t>& aby, size_t nAt, uint32_t dw) {
  for (int i = 0; i < 4; ++i) aby[nAt + i] = static_cast<uint8_t>(dw >> (8 * i));
}

// A one-block entry whose block is made by hand.
void SetHandBlock(CLinkDataWriter& writer, uint32_t dwSize, std::vector<uint8_t> abyBlock, uint32_t dwListLength = 0) {
  S_LINKDATA_PACKED_ENTRY packed;
  packed.m_adwBlockLengths = {dwListLength != 0 ? dwListLength : Size32(abyBlock)};
  packed.m_abyData = std::move(abyBlock);
  writer.SetPacked(kDamaged, dwSize, packed);
}

std::vector<uint8_t> LiteralBlock(uint32_t dwBytes) {
  CLinkDataBlockWriter block;
  block.WriteLiteral(MakeNoiseBytes(dwBytes, 21));
  return block.Finish();
}

std::vector<SDamageCase> DamageCases() {
  return {
      {"block list past the tail", [](CLinkDataWriter& w) { w.SetPacked(kDamaged, 100000, PackedSample()); },
       [](S_LINKDATA_ARCHIVE_IMAGE& image) {
         S_LINKDATA_INDEX_RECORD record = GetLinkDataIndexRecord(image, kDamaged);
         record.m_dwBlockListOffset = Size32(image.m_abyIndex) - kLinkDataIndexTableSize;
         SetLinkDataIndexRecord(image, kDamaged, record);
       }},
      {"block list without its end",
       [](CLinkDataWriter& w) {
         // The last words of the tail, with no 0 after them.
         w.SetRaw(kDamaged, 100, 8192, LiteralBlock(100), std::vector<uint32_t>{100, 100});
       },
       {}},
      {"block shorter than its header",
       [](CLinkDataWriter& w) {
         w.SetRaw(kDamaged, 100, 2048, LiteralBlock(100), std::vector<uint32_t>{8, 0});
       },
       {}},
      {"block longer than the stored size",
       [](CLinkDataWriter& w) {
         w.SetRaw(kDamaged, 100, 200, LiteralBlock(100), std::vector<uint32_t>{201, 0});
       },
       {}},
      {"empty block list for an entry with data",
       [](CLinkDataWriter& w) { w.SetRaw(kDamaged, 100, 2048, {}, std::vector<uint32_t>{0}); },
       {}},
      {"unpacked sizes short of the entry size",
       [](CLinkDataWriter& w) { w.SetPacked(kDamaged, 100000 + 100, PackedSample()); },
       {}},
      {"unpacked sizes past the entry size",
       [](CLinkDataWriter& w) { w.SetPacked(kDamaged, 100000 - 100, PackedSample()); },
       {}},
      {"header size larger than the block decodes to",
       [](CLinkDataWriter& w) {
         std::vector<uint8_t> aby = LiteralBlock(100);
         PatchU32(aby, kLinkDataBlockUnpackedSizeOffset, 150);
         SetHandBlock(w, 150, aby);
       },
       {}},
      {"header size smaller than the block decodes to",
       [](CLinkDataWriter& w) {
         std::vector<uint8_t> aby = LiteralBlock(100);
         PatchU32(aby, kLinkDataBlockUnpackedSizeOffset, 50);
         SetHandBlock(w, 50, aby);
       },
       {}},
      {"block cut before its end byte",
       [](CLinkDataWriter& w) {
         std::vector<uint8_t> aby = LiteralBlock(100);
         SetHandBlock(w, 100, aby, Size32(aby) - 2);
       },
       {}},
      {"match before the start of the entry",
       [](CLinkDataWriter& w) {
         CLinkDataBlockWriter block;
         block.WriteLiteral(MakeNoiseBytes(10, 22));
         block.WriteMatch(100, 10);
         SetHandBlock(w, 20, block.Finish());
       },
       {}},
      {"data file shorter than a compressed entry",
       [](CLinkDataWriter& w) { w.SetPacked(kDamaged, 100000, PackedSample()); },
       [](S_LINKDATA_ARCHIVE_IMAGE& image) {
         const S_LINKDATA_INDEX_RECORD record = GetLinkDataIndexRecord(image, kDamaged);
         image.m_abyData.resize(image.m_abyData.size() - RoundUpLinkDataSize(record.m_dwStoredSize) +
                                record.m_dwStoredSize - 1);
       }},
      {"data file shorter than a plain entry",
       [](CLinkDataWriter& w) { w.SetPlain(kDamaged, MakeNoiseBytes(5000, 23)); },
       [](S_LINKDATA_ARCHIVE_IMAGE& image) { image.m_abyData.resize(image.m_abyData.size() - 4096 + 1000); }},
  };
}

TEST_F(ArchiveTest, DamagedEntriesFailCleanlyAndLeaveTheArchiveUsable) {
  CFileRetryHostDouble host(RegistryFolder());
  m_Writer.Clear(kLast);  // the damaged entry is the last in the data file
  m_Contents.erase(kLast);
  for (const SDamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.pName);
    CloseLinkDataArchive();
    CLinkDataWriter writer = m_Writer;
    c.setEntry(writer);
    S_LINKDATA_ARCHIVE_IMAGE image = writer.Build();
    if (c.editImage) c.editImage(image);
    WriteImage(image);
    ASSERT_TRUE(OpenLinkDataArchive());

    const uint32_t dwFreeBefore = HeapFreeBytes();
    const uint32_t dwEngineBefore = EngineUsedBytes();
    TakeUnreadableLinkDataFile();
    // Nothing closes the window here: a load that waited for a better file would
    // never return.
    EXPECT_EQ(LoadLinkDataFile(kDamaged, nullptr, 0, 0), nullptr);
    EXPECT_EQ(TakeUnreadableLinkDataFile(), kDamaged) << "noted for the player";
    EXPECT_EQ(TakeUnreadableLinkDataFile(), kNoLinkDataFile);
    EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
    EXPECT_EQ(EngineUsedBytes(), dwEngineBefore);

    // A caller's buffer is never written past the entry's size.
    const uint32_t dwSize = GetLinkDataFileSize(kDamaged);
    std::vector<uint8_t> abyBuffer(size_t{dwSize} + 4096, 0xA5);
    EXPECT_EQ(LoadLinkDataFile(kDamaged, abyBuffer.data(), 0, 0), nullptr);
    EXPECT_TRUE(std::all_of(abyBuffer.begin() + dwSize, abyBuffer.end(), [](uint8_t by) { return by == 0xA5; }));
    EXPECT_EQ(TakeUnreadableLinkDataFile(), kDamaged);

    ExpectLoads(kPlain);
    ExpectLoads(kCompressed);
    EXPECT_EQ(TakeUnreadableLinkDataFile(), kNoLinkDataFile);
  }
}

// --- the player asked about a file that keeps failing -------------------------------

// Pause frames until a read that keeps failing on the main thread (or on a worker whose
// frames it draws) asks: the one before the first try, then one a frame apart after
// each failed try until a second has passed.
constexpr int kFramesUntilAsked =
    1 + static_cast<int>((kFileRetryMsBeforeAsking + kFileRetryFrameMs - 1) / kFileRetryFrameMs);

// The data file gone: a plain load on the main thread and a compressed one (its blocks
// read on the read worker) ask about the data file once their reads have failed long
// enough, on the main thread; the answer no gives up the load, which frees what it took
// and notes no damaged entry. The index missing at start-up is asked about the same way.
TEST_F(ArchiveTest, AFileThatKeepsFailingIsAskedAboutAndNoEndsTheWait) {
  const std::vector<std::string> kDataFileAsked(2, std::string("./") + kLinkDataDataFileName);
  WriteAndOpen();
  RemoveFile(kLinkDataDataFileName);
  for (const uint32_t dwId : {uint32_t{kPlain}, uint32_t{kCompressed}}) {
    SCOPED_TRACE("file " + std::to_string(dwId));
    CFileRetryHostDouble host(RegistryFolder());
    host.SetAnswers({true, false});
    const uint32_t dwFreeBefore = HeapFreeBytes();
    const uint32_t dwEngineBefore = EngineUsedBytes();
    TakeUnreadableLinkDataFile();
    EXPECT_EQ(LoadLinkDataFile(dwId, nullptr, 0, 0), nullptr);
    EXPECT_EQ(host.GetAskedPaths(), kDataFileAsked);
    EXPECT_EQ(host.GetBlackFrames(), 2 * kFramesUntilAsked - 1);
    for (uint32_t dwThread : host.GetFrameThreads()) EXPECT_EQ(dwThread, plat::GetCurrentThreadId());
    for (uint32_t dwThread : host.GetAskedThreads()) EXPECT_EQ(dwThread, plat::GetCurrentThreadId());
    EXPECT_EQ(TakeUnreadableLinkDataFile(), kNoLinkDataFile);
    EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
    EXPECT_EQ(EngineUsedBytes(), dwEngineBefore);
  }
  CloseLinkDataArchive();

  RemoveFile(kLinkDataIndexFileName);
  CFileRetryHostDouble host(RegistryFolder());
  host.SetAnswers({false});
  EXPECT_FALSE(OpenLinkDataArchive());
  EXPECT_EQ(host.GetAskedPaths(), std::vector<std::string>{std::string("./") + kLinkDataIndexFileName});
  EXPECT_FALSE(GetFileWorkers().IsStarted());
}

// A read that keeps failing on the background job's thread, or on the read worker of a
// compressed load the job drives, hands its question to the main thread, which asks it
// while it waits for the job; the answer goes back to the reading thread. On the job a
// failed try sleeps only 1 ms, yet the question still waits for a second of tries.
TEST_F(ArchiveTest, AFileThatKeepsFailingOnTheJobIsAskedAboutOnTheMainThread) {
  // A question that never reaches the main thread leaves both threads waiting.
  const CWatchdog deadline(std::chrono::seconds(30));
  WriteAndOpen();
  RemoveFile(kLinkDataDataFileName);
  for (const uint32_t dwId : {uint32_t{kPlain}, uint32_t{kCompressed}}) {
    SCOPED_TRACE("file " + std::to_string(dwId));
    CFileRetryHostDouble host(RegistryFolder());
    host.SetAnswers({true, false});
    const uint32_t dwFreeBefore = HeapFreeBytes();
    g_JobLoad = SJobLoad{dwId};
    const int64_t llStart = NowMs();
    ASSERT_TRUE(StartBackgroundJob(&LoadJob));
    WaitForBackgroundJob();
    EXPECT_TRUE(g_JobLoad.bLoaded);
    EXPECT_EQ(g_JobLoad.pbyResult, nullptr);
    EXPECT_EQ(host.GetAskedPaths().size(), 2u);
    for (uint32_t dwThread : host.GetAskedThreads()) EXPECT_EQ(dwThread, plat::GetCurrentThreadId());
    const std::vector<uint32_t> adwTicks = host.GetAskedTicks();
    ASSERT_EQ(adwTicks.size(), 2u);
    // The first try follows a 1 ms pause step; a try fails each millisecond after it.
    EXPECT_GE(adwTicks[0] - llStart, int64_t{kFileRetryMsBeforeAsking});
    EXPECT_LT(adwTicks[0] - llStart, int64_t{kFileRetryMsBeforeAsking} + 3);
    EXPECT_GE(adwTicks[1] - adwTicks[0], kFileRetryMsBeforeAsking);
    EXPECT_LT(adwTicks[1] - adwTicks[0], kFileRetryMsBeforeAsking + 3);
    EXPECT_EQ(host.GetBlackFrames(), 0) << "nothing is drawn while the job runs";
    EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
  }
}

// The main thread wanting the archive while the job's load waits for the player's
// answer: its wait for the archive asks the question, the job's load gives up at the
// answer no, and the main thread's load is then refused for the quit.
TEST_F(ArchiveTest, TheMainThreadWaitingForTheArchiveAsksTheJobsQuestion) {
  // Without the question asked in the wait, both threads would wait for ever.
  const CWatchdog deadline(std::chrono::seconds(30));
  WriteAndOpen();
  RemoveFile(kLinkDataDataFileName);
  CFileRetryHostDouble host(RegistryFolder());
  host.SetAnswers({false});
  g_JobLoad = SJobLoad{kPlain};
  ASSERT_TRUE(StartBackgroundJob(&LoadJob));
  plat::Sleep(20);  // the job's load holds the archive and retries
  EXPECT_FALSE(IsBackgroundJobDone());
  EXPECT_EQ(LoadLinkDataFile(kCompressed, nullptr, 0, 0), nullptr);
  EXPECT_EQ(host.GetAskedPaths(), std::vector<std::string>{std::string("./") + kLinkDataDataFileName});
  EXPECT_EQ(host.GetAskedThreads(), std::vector<uint32_t>{plat::GetCurrentThreadId()});
  EXPECT_TRUE(host.IsQuitRequested());
  WaitForBackgroundJob();
  EXPECT_TRUE(g_JobLoad.bLoaded);
  EXPECT_EQ(g_JobLoad.pbyResult, nullptr);
}

// --- the index at start-up ----------------------------------------------------------

TEST_F(ArchiveTest, StartUpWaitsForAValidIndexUntilTheWindowIsClosed) {
  const S_LINKDATA_ARCHIVE_IMAGE good = m_Writer.Build();
  S_LINKDATA_ARCHIVE_IMAGE past4GiB = good;
  SetLinkDataIndexRecord(past4GiB, 100, {0xFFFFF000u, 0, 0});
  SetLinkDataIndexRecord(past4GiB, 101, {0x2000u, 0, 0});
  struct SCase {
    const char* pName;
    bool bPresent;
    std::vector<uint8_t> abyIndex;
  };
  const SCase aCases[] = {
      {"missing", false, {}},
      {"empty", true, {}},
      {"one byte short of its record table", true,
       std::vector<uint8_t>(good.m_abyIndex.begin(), good.m_abyIndex.begin() + kLinkDataIndexTableSize - 1)},
      {"entries past 4 GiB of data", true, past4GiB.m_abyIndex},
  };
  WriteFile(kLinkDataDataFileName, good.m_abyData);
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pName);
    for (const bool bFixed : {false, true}) {
      SCOPED_TRACE(bFixed ? "a valid index appears" : "the window is closed");
      RemoveFile(kLinkDataIndexFileName);
      if (c.bPresent) WriteFile(kLinkDataIndexFileName, c.abyIndex);
      const uint32_t dwFreeBefore = HeapFreeBytes();
      const uint32_t dwEngineBefore = EngineUsedBytes();
      CFileRetryHostDouble host(RegistryFolder());
      if (bFixed) {
        host.SetOnFrame([&](int nFrame) {
          if (nFrame == 3) WriteFile(kLinkDataIndexFileName, good.m_abyIndex);
        });
        ASSERT_TRUE(OpenLinkDataArchive());
        ExpectLoads(kCompressed);
        CloseLinkDataArchive();
      } else {
        host.CloseAfterFrames(3);
        EXPECT_FALSE(OpenLinkDataArchive());
        EXPECT_EQ(host.GetBlackFrames(), 3);
        EXPECT_FALSE(GetFileWorkers().IsStarted());
      }
      EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
      EXPECT_EQ(EngineUsedBytes(), dwEngineBefore);
    }
  }
}

TEST_F(ArchiveTest, ReopeningKeepsOneTail) {
  WriteAndOpen();
  const uint32_t dwFree = HeapFreeBytes();
  ASSERT_TRUE(GetLinkDataArchive()->Open());
  EXPECT_EQ(HeapFreeBytes(), dwFree);
  ExpectLoads(kCompressed);
  CloseLinkDataArchive();
  EXPECT_GT(HeapFreeBytes(), dwFree);  // the tail went back
  CloseLinkDataArchive();              // twice is harmless
}

// --- many loads from the job while the main thread serves its hand-overs ---------------

class ArchiveRealClockTest : public ArchiveTest {
 protected:
  ArchiveRealClockTest() : ArchiveTest(false) {}
};

struct SManyLoads {
  const std::map<uint32_t, std::vector<uint8_t>>* pContents = nullptr;
  int nLoads = 0;
  int nMismatches = 0;
  int nDeviceTurns = 0;
} g_ManyLoads;

void ManyLoadsJob() {
  std::vector<uint32_t> adwIds;
  for (const auto& entry : *g_ManyLoads.pContents) adwIds.push_back(entry.first);
  std::mt19937 rng(99);
  for (int i = 0; i < 200 && !IsBackgroundJobStopRequested(); ++i) {
    const uint32_t dwId = adwIds[rng() % adwIds.size()];
    const std::vector<uint8_t>& aby = g_ManyLoads.pContents->at(dwId);
    uint8_t* pby = LoadLinkDataFile(dwId, nullptr, 0, 0);
    ++g_ManyLoads.nLoads;
    if (!pby || std::memcmp(pby, aby.data(), aby.size()) != 0) ++g_ManyLoads.nMismatches;
    GetGameHeap().Free(pby);
    if (i % 4 == 0) {  // some device work between loads
      BeginJobDeviceAccess();
      ++g_ManyLoads.nDeviceTurns;
      EndJobDeviceAccess();
    }
  }
}

TEST_F(ArchiveRealClockTest, TwoHundredRandomLoadsOnTheJobThread) {
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t dwId = 30 + i;
    m_Contents[dwId] = MakeCompressibleBytes(20000 + 9000 * i, 30 + i);
    m_Writer.SetCompressed(dwId, m_Contents[dwId], i % 2 ? 4096 : 32 * 1024);
  }
  CFileRetryHostDouble host(RegistryFolder());
  WriteAndOpen();
  const int nFramesBefore = host.GetBlackFrames();  // the index read's
  SetLinkDataLoadingFlag(1);
  m_Contents.erase(kEmpty);
  g_ManyLoads = SManyLoads{&m_Contents};
  const uint32_t dwFreeBefore = HeapFreeBytes();
  ASSERT_TRUE(StartBackgroundJob(&ManyLoadsJob));
  // The main loop in miniature: serve the job's device turn once a pass, and sleep
  // between passes (this test runs on the real clock) rather than spin, which would
  // take the processor from the job and its file workers on a small machine.
  while (!IsBackgroundJobDone()) {
    ServeBackgroundJobDeviceAccess();
    plat::Sleep(1);
  }
  EXPECT_EQ(g_ManyLoads.nLoads, 200);
  EXPECT_EQ(g_ManyLoads.nMismatches, 0);
  EXPECT_EQ(g_ManyLoads.nDeviceTurns, 50);
  EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
  EXPECT_EQ(host.GetBlackFrames(), nFramesBefore);
}

}  // namespace
}  // namespace archive_test

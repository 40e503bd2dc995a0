// Loading a 16 MiB compressed archive entry through the file workers, from archive
// files on a memory-backed folder (/dev/shm when there is one), for blocks of 32,
// 64 and 128 KiB. Besides the time per load it reports the time per block, the time
// a direct decode of the same blocks takes per block, and the difference: what the
// pipeline (reads, hand-offs between the threads, checks) adds to each block.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/archive/file_workers.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "app/archive/link_data_format.h"
#include "engine/system/dx9_system.h"
#include "tools/block_codec.h"
#include "tools/link_data_writer.h"

namespace {

// Writes an archive, loads one entry from it again and again, and sets the cost against decoding
// the same blocks from memory. CArchiveBench does the setup in its constructor and undoes it in
// its destructor. BM_LoadCompressedEntry times the direct decodes first, then the loads into the
// same buffer, and compares that buffer with the source bytes before it reports. The working
// folder and the game heap are shared by the whole process, so only one CArchiveBench may exist at
// a time.
constexpr size_t kEntrySize = 16u << 20;
constexpr uint32_t kEntryId = 100;
constexpr size_t kHeapRegionSize = 64u << 20;
constexpr size_t kSystemBlockSize = 1u << 20;

// Data that compresses to about a third: runs, phrases from up to 2 KiB back, noise.
std::vector<uint8_t> MakeEntryBytes(size_t nSize) {
  // The fixed seed gives each block size the same data, so their results can be compared.
  std::mt19937 rng(12345);
  std::vector<uint8_t> aby;
  aby.reserve(nSize);
  while (aby.size() < nSize) {
    const uint32_t uKind = rng() % 8;
    // Of the eight kinds, 0 and 1 give a run of 4 to 203 equal bytes, 2 to 5 a phrase of 3 to 62
    // bytes, and the rest 1 to 16 random bytes. Until more than 64 bytes exist, the phrase kinds
    // give random bytes too.
    if (uKind < 2) {
      aby.insert(aby.end(), 4 + rng() % 200, static_cast<uint8_t>(rng()));
    } else if (uKind < 6 && aby.size() > 64) {
      const size_t nBack = 1 + rng() % std::min<size_t>(aby.size(), 2048);
      const size_t nLength = 3 + rng() % 60;
      // Goes byte by byte because a phrase may overlap its own output: with nBack 2 after "ab", a
      // length of 5 appends "ababa".
      for (size_t i = 0; i < nLength; ++i) aby.push_back(aby[aby.size() - nBack]);
    } else {
      const size_t nLength = 1 + rng() % 16;
      for (size_t i = 0; i < nLength; ++i) aby.push_back(static_cast<uint8_t>(rng()));
    }
  }
  // The last piece can run past nSize, by up to 202 bytes after a run of 203, so the excess is cut
  // off.
  aby.resize(nSize);
  return aby;
}

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

// Engine system, game heap with its engine allocator, the archive files in a folder
// of their own (the working folder while the benchmark runs) and the file workers.
class CArchiveBench {
 public:
  // Init stops at the first step that fails. The caller has to check IsReady before using the
  // object; GetError names the failed step.
  explicit CArchiveBench(uint32_t dwBlockSize) { m_bReady = Init(dwBlockSize); }
  // Members are destroyed after this body, so the archive, heap and engine system let go of the
  // three memory blocks before their owners free them.
  ~CArchiveBench() {
    CloseLinkDataArchive();
    GetGameHeap().ReleaseEngineAllocator();
    GetGameHeap().ForgetRegion();
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
    // Steps out of the folder before deleting it. An empty path means that Init failed before
    // setting it.
    if (!m_PreviousFolder.empty()) std::filesystem::current_path(m_PreviousFolder);
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder);
  }

  bool IsReady() const { return m_bReady; }
  const std::string& GetError() const { return m_sError; }
  const std::vector<uint8_t>& GetBytes() const { return m_Bytes; }
  const S_LINKDATA_PACKED_ENTRY& GetPacked() const { return m_Packed; }

 private:
  bool Init(uint32_t dwBlockSize) {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    // mkdtemp replaces the six X characters in place, so it needs a writable string. The name goes
    // into m_Folder only on success, which keeps the destructor from deleting a folder that was
    // not made here.
    std::string sTemplate = (base / "archive_bench_XXXXXX").string();
    if (!::mkdtemp(sTemplate.data())) return Fail("cannot make a folder for the archive");
    m_Folder = sTemplate;
    m_PreviousFolder = std::filesystem::current_path();

    m_Bytes = MakeEntryBytes(kEntrySize);
    m_Packed = PackLinkDataEntry(m_Bytes, dwBlockSize);
    CLinkDataWriter writer;
    writer.SetPlain(0, std::vector<uint8_t>(5000, 1));
    writer.SetPacked(kEntryId, static_cast<uint32_t>(kEntrySize), m_Packed);
    writer.Write(m_Folder);
    // OpenLinkDataArchive takes no path, so the switch has to come before that call.
    std::filesystem::current_path(m_Folder);

    m_pSystemBlock.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, kSystemBlockSize)));
    m_pHeapRegion.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, kHeapRegionSize)));
    m_pEngineBlock.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, CGameHeap::kEngineHeapBlockSize + 4084)));
    if (!zeb2::CDX9System::Create(m_pSystemBlock.get(), kSystemBlockSize)) return Fail("no engine system");
    if (!GetGameHeap().LayRegion(m_pHeapRegion.get(), kHeapRegionSize)) return Fail("no game heap");
    if (!GetGameHeap().InitEngineAllocator(m_pEngineBlock.get())) return Fail("no engine allocator");
    if (!OpenLinkDataArchive()) return Fail("the archive did not open");
    return true;
  }
  bool Fail(const char* pWhy) {
    m_sError = pWhy;
    return false;
  }

  bool m_bReady = false;
  std::string m_sError;
  std::filesystem::path m_Folder;
  std::filesystem::path m_PreviousFolder;
  std::vector<uint8_t> m_Bytes;
  S_LINKDATA_PACKED_ENTRY m_Packed;
  std::unique_ptr<uint8_t, FreeDeleter> m_pSystemBlock;
  std::unique_ptr<uint8_t, FreeDeleter> m_pHeapRegion;
  std::unique_ptr<uint8_t, FreeDeleter> m_pEngineBlock;
};

void BM_LoadCompressedEntry(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  CArchiveBench bench(static_cast<uint32_t>(state.range(0)));
  if (!bench.IsReady()) {
    state.SkipWithError(bench.GetError().c_str());
    return;
  }
  const S_LINKDATA_PACKED_ENTRY& packed = bench.GetPacked();
  const double dBlocks = static_cast<double>(packed.m_adwBlockLengths.size());
  // The vector zeroes its memory here, before any clock starts, so neither the decodes nor the
  // loads pay for touching fresh pages.
  std::vector<uint8_t> abyOut(kEntrySize);

  // The same blocks decoded directly from memory, for the comparison.
  double dDecodeSeconds = 0;
  constexpr int kDecodeRuns = 5;
  for (int i = 0; i < kDecodeRuns; ++i) {
    const auto start = Clock::now();
    const ELinkDataEntryResult eResult =
        DecodeLinkDataEntry(packed.m_abyData.data(), packed.m_abyData.size(), packed.m_adwBlockLengths, abyOut.data(),
                            static_cast<uint32_t>(kEntrySize));
    // The clock stops before the result is checked, and the sum is averaged over the five runs
    // below.
    dDecodeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (eResult != ELinkDataEntryResult::Ok) {
      state.SkipWithError("the entry does not decode");
      return;
    }
  }
  dDecodeSeconds /= kDecodeRuns;

  double dLoadSeconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    uint8_t* pby = LoadLinkDataFile(kEntryId, abyOut.data(), 0, 0);
    dLoadSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    // Success is the caller's own buffer coming back; any other pointer, null included, ends the
    // benchmark.
    if (pby != abyOut.data()) {
      state.SkipWithError("the load failed");
      return;
    }
    benchmark::DoNotOptimize(pby);
  }
  // Compared once after the loop, which keeps the 16 MiB comparison out of the load times.
  if (std::memcmp(abyOut.data(), bench.GetBytes().data(), kEntrySize) != 0) {
    state.SkipWithError("the load read wrong bytes");
    return;
  }

  // Seconds per load, divided by blocks and scaled to microseconds: 0.0256 s for an entry of 256
  // blocks gives 100 us per block.
  const double dLoadPerBlockUs = dLoadSeconds / static_cast<double>(state.iterations()) / dBlocks * 1e6;
  const double dDecodePerBlockUs = dDecodeSeconds / dBlocks * 1e6;
  state.counters["blocks"] = dBlocks;
  state.counters["stored_MiB"] = static_cast<double>(packed.m_abyData.size()) / (1 << 20);
  state.counters["load_us_per_block"] = dLoadPerBlockUs;
  state.counters["decode_us_per_block"] = dDecodePerBlockUs;
  state.counters["overhead_us_per_block"] = dLoadPerBlockUs - dDecodePerBlockUs;
  // Counts unpacked bytes, so the reported rate is output speed, not the speed of reading the
  // stored data.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kEntrySize));
}
// Wall time is needed because the file workers run on other threads, whose work the CPU time of
// this thread would leave out.
BENCHMARK(BM_LoadCompressedEntry)
    ->Arg(32 * 1024)
    ->Arg(64 * 1024)
    ->Arg(128 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

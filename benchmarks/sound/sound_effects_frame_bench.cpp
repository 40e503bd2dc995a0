// The sound-effect manager's frame step (UpdateSoundEffects) with its tables full: 128
// sounds playing (100 plain, 28 positional) and 80 requests waiting after evictions,
// on the headless sound device and the virtual clock, from writer-made banks. The
// target is 20 microseconds a frame and no allocation: the "allocations" counter
// counts operator new calls inside the timed step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "benchmarks/bench_allocations.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "sound/effects/se_manager.h"
#include "tools/link_data_writer.h"
#include "tools/sound/se_data_writer.h"

namespace {


constexpr size_t kHeapRegionSize = 32u << 20;
constexpr size_t kSystemBlockSize = 1u << 20;
constexpr uint32_t kPoolSize = 0x800000;

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeDeleter>;
Block AllocBlock(size_t n) { return Block(static_cast<uint8_t*>(std::aligned_alloc(4096, n))); }

// Engine system, game heap, the sound device and an archive of the sound-effect files
// in a folder of its own; the sound-effect manager made over them.
class CSoundEffectsBench {
 public:
  CSoundEffectsBench() { m_bReady = Init(); }
  ~CSoundEffectsBench() {
    DestroySEManager();
    if (m_pDevice) m_pDevice->Release();
    CloseLinkDataArchive();
    GetGameHeap().ReleaseEngineAllocator();
    GetGameHeap().ForgetRegion();
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
    if (!m_PreviousFolder.empty()) std::filesystem::current_path(m_PreviousFolder);
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder);
    plat::UseRealClock();
  }
  bool IsReady() const { return m_bReady; }
  void Service() { XolDeviceUpdate(m_pDevice->GetLibraryDevice()); }

 private:
  bool Init() {
    plat::UseVirtualClock();
    m_Folder = std::filesystem::temp_directory_path() / ("sound_effects_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_Folder);
    m_PreviousFolder = std::filesystem::current_path();
    std::filesystem::current_path(m_Folder);
    m_System = AllocBlock(kSystemBlockSize);
    m_Region = AllocBlock(kHeapRegionSize);
    m_Engine = AllocBlock(CGameHeap::kEngineHeapBlockSize + 4096);
    if (!zeb2::CDX9System::Create(m_System.get(), kSystemBlockSize)) return false;
    if (!GetGameHeap().LayRegion(m_Region.get(), kHeapRegionSize)) return false;
    if (!GetGameHeap().InitEngineAllocator(m_Engine.get())) return false;
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id <= 16; ++id) ids.push_back(id);
    const tools::SeDataFiles se = tools::BuildSeDataFiles(tools::SeProgramsForIds(ids));
    CLinkDataWriter writer;
    writer.SetPlain(tools::kSeIndexFileId, se.index);
    writer.SetPlain(tools::kSeDataFileId, se.data);
    writer.Write(m_Folder);
    SetLinkDataStartupMode(true);
    if (!OpenLinkDataArchive()) return false;
    m_Pool = AllocBlock(kPoolSize + 0x100000);
    if (!m_Heap.Initialize(m_Pool.get(), kPoolSize + 0x100000, 4, 4, 16)) return false;
    zeb2::S_SOUND_DEVICE_DESC desc{};
    desc.hWnd = reinterpret_cast<plat::HWND>(uintptr_t{0x1000});
    desc.dwCoopLevel = plat::DSSCL_PRIORITY;
    desc.dwSampleRate = 49152;
    desc.wChannels = 2;
    desc.wBitsPerSample = 16;
    desc.dwPoolSize = kPoolSize;
    m_pDevice = zeb2::CSoundDevice::Create(0, desc, &m_Heap);
    if (!m_pDevice) return false;
    CSEManager* pSe = CSEManager::Create();
    return pSe && pSe->Init();
  }

  bool m_bReady = false;
  std::filesystem::path m_Folder;
  std::filesystem::path m_PreviousFolder;
  Block m_System, m_Region, m_Engine, m_Pool;
  zeb2::CMemoryAllocator m_Heap;
  zeb2::CSoundDevice* m_pDevice = nullptr;
};

uint32_t InUse(const CSEManager& se, bool* pbPositional = nullptr) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < kSePlayingEntries; ++i) {
    if (se.GetEntry(i).dwHandle && (!pbPositional || ((se.GetEntry(i).wIdMarks & CSEManager::kMarkPositional) != 0) ==
                                                         *pbPositional)) {
      ++n;
    }
  }
  return n;
}

uint32_t Pending(const CSEManager& se) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < kSePendingEntries; ++i) n += se.GetPending(i).dwCountdown != 0;
  return n;
}

// Plays until 100 plain and 28 positional sounds play.
void Fill(CSEManager& se, CSoundEffectsBench& bench) {
  bench.Service();
  const float vAt[4] = {0.0f, 0.0f, 100.0f, 1.0f};
  bool bPlain = false, bPositional = true;
  for (uint32_t i = 0; i < 400 && InUse(se, &bPlain) < 100; ++i) PlaySE(i % 17, 1.0f, kSeFlagIgnoreCooldown);
  for (uint32_t i = 0; i < 400 && InUse(se, &bPositional) < 28; ++i) {
    PlaySEPositional(vAt, i % 17, kSeFlagIgnoreCooldown);
  }
}

void BM_UpdateSoundEffectsFull(benchmark::State& state) {
  CSoundEffectsBench bench;
  if (!bench.IsReady()) {
    state.SkipWithError("set-up failed");
    return;
  }
  CSEManager& se = *GetSEManager();
  Fill(se, bench);
  uint64_t qwFrames = 0;
  uint64_t qwAllocations = 0;
  uint32_t dwMinPlaying = kSePlayingEntries, dwMinPending = kSePendingEntries;
  for (auto _ : state) {
    state.PauseTiming();
    // Urgent requests over a full table: each evicts one sound and waits; the freed
    // place is played again at once. Every timed step starts with both tables full.
    Fill(se, bench);
    for (uint32_t i = 0; i < 200 && Pending(se) < kSePendingEntries; ++i) {
      PlaySE(i % 17, 1.0f, kSeFlagUrgent);
      Fill(se, bench);
    }
    dwMinPlaying = std::min(dwMinPlaying, InUse(se));
    dwMinPending = std::min(dwMinPending, Pending(se));
    const uint64_t qwBefore = BenchAllocationCount();
    state.ResumeTiming();
    UpdateSoundEffects();
    state.PauseTiming();
    qwAllocations += BenchAllocationCount() - qwBefore;
    ++qwFrames;
    state.ResumeTiming();
  }
  state.counters["playing"] = dwMinPlaying;
  state.counters["pending"] = dwMinPending;
  state.counters["allocations"] = static_cast<double>(qwAllocations) / static_cast<double>(qwFrames ? qwFrames : 1);
  if (qwAllocations != 0) state.SkipWithError("the frame step allocated");
}
BENCHMARK(BM_UpdateSoundEffectsFull)->Unit(benchmark::kMicrosecond);

}  // namespace


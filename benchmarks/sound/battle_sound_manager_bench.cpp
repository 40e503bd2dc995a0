// The battle sound manager's frame step (CBattleSoundManager::Update) in a two-player
// battle with its tables full: 10 point sounds and 50 tracked sounds playing, ambience
// and crowd on, on the headless sound device and the virtual clock, from writer-made
// banks and stage table. The target is 30 microseconds a frame and no allocation: the
// "allocations" counter counts operator new calls inside the timed step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "benchmarks/bench_allocations.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "sound/battle/battle_sound_manager.h"
#include "sound/battle/battle_sound_world.h"
#include "sound/effects/se_manager.h"
#include "tools/link_data_writer.h"
#include "tools/sound/se_data_writer.h"
#include "tools/sound/stage_sound_writer.h"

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
class CBattleSoundBench {
 public:
  CBattleSoundBench() { m_bReady = Init(); }
  ~CBattleSoundBench() {
    DestroyBattleSound();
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
    m_Folder = std::filesystem::temp_directory_path() / ("battle_sound_bench_" + std::to_string(::getpid()));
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
    for (uint32_t id = 260; id <= 315; ++id) ids.push_back(id);
    const tools::SeDataFiles se = tools::BuildSeDataFiles(tools::SeProgramsForIds(ids));
    CLinkDataWriter writer;
    writer.SetPlain(tools::kSeIndexFileId, se.index);
    writer.SetPlain(tools::kSeDataFileId, se.data);
    std::vector<tools::StageSoundRecord> points;
    for (int32_t k = 0; k < 12; ++k) points.push_back({1000 + 200 * k, 0, 1500, k});
    writer.SetPlain(tools::kStageSoundFirstFileId, tools::BuildStageSoundFile(points, {}));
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

// Two players near the table's points, the second turned; a crowd all around.
class CBenchWorld final : public IBattleSoundWorld {
 public:
  uint32_t GetModeFlags() override { return kBattleSoundModeTwoPlayers; }
  uint32_t GetBattleFrame() override { return dwFrame; }
  bool IsBattleLoaded() override { return true; }
  uint32_t GetStage() override { return 0; }
  uint32_t CollectCharacters(uint32_t*, uint32_t) override { return 0; }
  bool GetPlayerPosition(uint32_t dwPlayer, float (&v)[4]) override {
    const float afAt[2][4] = {{1000.0f, 0.0f, 1000.0f, 1.0f}, {3000.0f, 0.0f, 2000.0f, 1.0f}};
    std::memcpy(v, afAt[dwPlayer & 1], sizeof v);
    return true;
  }
  float GetViewYaw(uint32_t dwView) override { return dwView ? 1.0f : 0.0f; }
  bool GetAreaAt(const float (&)[4], S_BATTLE_SOUND_AREA* pArea) override {
    *pArea = {4, {1, 3, 3}, 2};
    return true;
  }
  bool IsInActiveAreaMarker(const float (&)[4]) override { return true; }
  uint32_t CountOfficers(uint32_t, uint32_t, uint32_t, uint32_t) override { return 20; }
  bool GetActor(int32_t, S_BATTLE_SOUND_ACTOR*) override { return false; }
  void UpdateListener() override {}
  bool UsesSecondStageVariant() override { return false; }
  uint32_t dwFrame = 0;
};

// The seed whose next draw gives 0.
uint32_t SeedBeforeZeroDraw() {
  uint32_t dwInverse = 1103515245u;
  for (int i = 0; i < 5; ++i) dwInverse *= 2u - 1103515245u * dwInverse;
  return (0u - 12345u) * dwInverse;
}

void BM_BattleSoundUpdateFull(benchmark::State& state) {
  CBattleSoundBench bench;
  CBenchWorld world;
  if (!bench.IsReady() || !CreateBattleSound(&world)) {
    state.SkipWithError("set-up failed");
    return;
  }
  CBattleSoundManager& manager = *GetBattleSound();
  manager.UpdateTwoPlayerMapping();
  // Ten point-sound passes, each sure to choose the first record that does not play.
  for (uint32_t k = 1; k <= 10; ++k) {
    world.dwFrame = 60 * k;
    manager.SetPointSoundSeed(SeedBeforeZeroDraw());
    manager.Update();
  }
  const float vAt[4] = {3000.0f, 0.0f, 2100.0f, 1.0f};
  for (uint32_t i = 0; i < kBattleTrackedSounds; ++i) {
    uint32_t dwHandle = 0;
    PlaySEPositional(vAt, 260 + i % 20, kSeFlagUrgent | kSeFlagIgnoreCooldown, &dwHandle);
    if (dwHandle) manager.TrackSound(260 + i % 20, dwHandle, vAt);
  }
  uint32_t nPoints = 0, nTracked = 0;
  for (uint32_t i = 0; i < kBattlePointSlots; ++i) nPoints += manager.GetPointSlot(i).dwRecord != kBattleSoundNoRecord;
  for (uint32_t i = 0; i < kBattleTrackedSounds; ++i) nTracked += manager.GetTracked(i).dwId != kSeIdNone;
  uint64_t qwFrames = 0, qwAllocations = 0;
  for (auto _ : state) {
    // Every frame a multiple of 60: the crowd and the point pass run too.
    world.dwFrame += 60;
    const uint64_t qwBefore = BenchAllocationCount();
    manager.Update();
    state.PauseTiming();
    qwAllocations += BenchAllocationCount() - qwBefore;
    ++qwFrames;
    state.ResumeTiming();
  }
  state.counters["points"] = nPoints;
  state.counters["tracked"] = nTracked;
  state.counters["allocations"] = static_cast<double>(qwAllocations) / static_cast<double>(qwFrames ? qwFrames : 1);
  if (qwAllocations != 0) state.SkipWithError("the frame step allocated");
}
BENCHMARK(BM_BattleSoundUpdateFull)->Unit(benchmark::kMicrosecond);

}  // namespace

// The effect hub: taking an instance of a type whose instances all run (the round-robin
// take-over, the path of every play) and reading the sample pack's 291 effect
// definitions with their instances, as the start-up does; the operate manager's replay
// of a full queue and a frame's update and submission of the instances (object layer).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/core/game_heap.h"
#include "effect/effect_hub.h"
#include "effect/effect_operate_manager.h"
#include "effect/normal_effect_object.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"
#include "platform/memory.h"
#include "tools/effect/effect_pack_writer.h"

namespace {

constexpr size_t kHubSystemBlockSize = 8u << 20;
constexpr size_t kHubHeapRegionSize = size_t{64} << 20;

// The engine system, the game heap over a reservation block, a headless device and the
// hub with its heap, effect system and the sample tables; made once.
CEffectHub* UseHub() {
  static CEffectHub* s_pHub = [] {
    void* pBlock = std::aligned_alloc(4096, kHubSystemBlockSize);
    zeb2::CDX9System* pSystem = zeb2::CDX9System::Create(pBlock, kHubSystemBlockSize);
    if (!GetGameHeap().LayRegion(plat::GlobalAlloc(0, kHubHeapRegionSize), kHubHeapRegionSize) ||
        !GetGameHeap().InitEngineAllocator(plat::GlobalAlloc(0, CGameHeap::kEngineHeapBlockSize + 4096)))
      return static_cast<CEffectHub*>(nullptr);
    const plat::HWND hWindow = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
    zeb2::S_DX9_GD_CREATE_PARAM param =
        *zeb2::MakeDeviceCreateParam(hWindow, hWindow, plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
    zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::Create(nullptr, &param, pSystem);
    const zeb2::S_DX9_GD_DISPLAY_MODE mode{640, 480, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8, 0, 0, 0,
                                           640, 480, 0};
    if (pDevice == nullptr || !pDevice->CreateOrResetDevice(mode, true)) return static_cast<CEffectHub*>(nullptr);
    CEffectHub* pHub = CEffectHub::Create();
    const tools::S_EFFECT_PACK_FILES tables =
        tools::BuildEffectPack(tools::BuildEffectFixItems(tools::SampleEffectFixTables()));
    if (pHub == nullptr || !pHub->CreateHeap() || !pHub->CreateEffectSystem() ||
        !pHub->ReadEffectTables(tables.abyIndex.data(), static_cast<uint32_t>(tables.abyIndex.size()),
                                tables.abyData.data(), static_cast<uint32_t>(tables.abyData.size())))
      return static_cast<CEffectHub*>(nullptr);
    return pHub;
  }();
  return s_pHub;
}

const tools::S_EFFECT_PACK_FILES& Definitions() {
  static const tools::S_EFFECT_PACK_FILES s_Files = tools::BuildEffectPack(tools::SampleEffectDefinitionItems());
  return s_Files;
}

bool ReadDefinitions(CEffectHub* pHub) {
  const tools::S_EFFECT_PACK_FILES& files = Definitions();
  return pHub->ReadEffectDefinitions(files.abyIndex.data(), static_cast<uint32_t>(files.abyIndex.size()),
                                     files.abyData.data(), static_cast<uint32_t>(files.abyData.size()));
}

// Budget: 50 ns a take.
void BM_TakeInstance(benchmark::State& state) {
  CEffectHub* pHub = UseHub();
  if (pHub == nullptr || (pHub->GetInstanceCount(119) == 0 && !ReadDefinitions(pHub))) {
    state.SkipWithError("no hub");
    return;
  }
  for (uint32_t i = 0; i < 3; ++i) pHub->TakeInstance(119, nullptr);  // all three run
  uint32_t dwHandle = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pHub->TakeInstance(119, &dwHandle));
    benchmark::DoNotOptimize(dwHandle);
  }
}
BENCHMARK(BM_TakeInstance);

void BM_ReadEffectDefinitions(benchmark::State& state) {
  CEffectHub* pHub = UseHub();
  if (pHub == nullptr) {
    state.SkipWithError("no hub");
    return;
  }
  for (auto _ : state) {
    if (!ReadDefinitions(pHub)) {
      state.SkipWithError("the sample definitions were refused");
      break;
    }
    state.PauseTiming();
    pHub->ReleaseEffectDefinitions();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReadEffectDefinitions)->Unit(benchmark::kMillisecond);

// Budget: 5 us for 50 queued requests replayed.
void BM_ExecuteFiftyRequests(benchmark::State& state) {
  CEffectHub* pHub = UseHub();
  if (pHub == nullptr || (pHub->GetInstanceCount(119) == 0 && !ReadDefinitions(pHub))) {
    state.SkipWithError("no hub");
    return;
  }
  Effect::CEffectOperateManager* pOperate = pHub->GetOperateManager();
  Effect::CNormalEffectObject* pInstance = pHub->GetInstances(119)[0];
  const S_VECTOR4 vAt = {10.0f, 0.0f, 20.0f, 1.0f};
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t i = 0; i < Effect::CEffectOperateManager::kRequestCount; ++i) {
      if (i % 2 == 0) {
        pOperate->QueueSetTranslation(pInstance, vAt);
      } else {
        pOperate->QueueSetScale(pInstance, 1.0f);
      }
    }
    state.ResumeTiming();
    pOperate->Execute();
  }
}
BENCHMARK(BM_ExecuteFiftyRequests);

// Budget: 30 us for every instance of the sample pack's update and submission, 48 of
// them running: the object layer only (the hub marked as working on channels, the
// instances without one, so no engine work is posted).
void BM_UpdateAndSubmitInstances(benchmark::State& state) {
  CEffectHub* pHub = UseHub();
  if (pHub == nullptr || (pHub->GetInstanceCount(119) == 0 && !ReadDefinitions(pHub))) {
    state.SkipWithError("no hub");
    return;
  }
  std::vector<Effect::CNormalEffectObject*> instances;
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < pHub->GetInstanceCount(t); ++i) instances.push_back(pHub->GetInstances(t)[i]);
  }
  const S_VECTOR4 vAt = {10.0f, 0.0f, 20.0f, 1.0f};
  for (size_t i = 0; i < instances.size() && i < 48; ++i) {
    instances[i]->Start(vAt, 1.0f, Effect::kEffectOptionNoGroundAlign);
    instances[i]->m_dwFlags |= Effect::kNormalEffectRunning;
  }
  pHub->SetFlags(pHub->GetFlags() | kEffectHubChannels);
  for (auto _ : state) {
    for (Effect::CNormalEffectObject* p : instances) {
      p->Update(1.0f / 60.0f);
      p->Submit(0);
    }
  }
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubChannels);
  for (Effect::CNormalEffectObject* p : instances) p->Reset();
}
BENCHMARK(BM_UpdateAndSubmitInstances)->Unit(benchmark::kMicrosecond);

}  // namespace

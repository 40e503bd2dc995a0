// The effect hub's frame with one running instance of a definition whose emitter feeds
// many units: N units of particles that die at their age (capacity 65 each), a spawn
// link of count 64 into each, point-shape emitters of rate 1e9 an update, each feeding
// 16 of the links. Each update spends the effect's whole spawn budget however many units
// there are, so the frame should not grow with N (BM_EffectSpawnWorkFrame/1, /16, /64);
// "tries" is the spawn tries of the last update. BM_EffectSpawnWorkReproFrame plays the outside check's
// sixteen-unit file.
//
// Budget: a small part of a 16.7 ms frame for any N.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <span>
#include <vector>

#include "app/core/game_heap.h"
#include "effect/effect_hub.h"
#include "effect/normal_effect_object.h"
#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"
#include "platform/memory.h"
#include "tests/fuzz/regressions/effect_data/spawn_work_16_units.h"
#include "tools/effect/effect_pack_writer.h"
#include "tools/engine/effect/effect_data_writer.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_emit_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"
#include "view/core/view_set.h"

namespace {

constexpr uint32_t kSpawnWorkType = 10;
constexpr size_t kSpawnWorkSystemBlockSize = 8u << 20;
constexpr size_t kSpawnWorkHeapRegionSize = size_t{64} << 20;

std::vector<uint8_t> SpawnWorkDefinition(uint32_t dwUnits) {
  std::vector<uint8_t> bytes;
  tools::CEffectEmitWriter emit(&bytes);
  tools::SEffectImageSpec spec;
  tools::SEffectUnitSpec unit;
  unit.dwCapacityA = 1;
  unit.dwCapacityB = 65;
  unit.byLifeFlags = zeb2::kEffectLifeKillAtAge;
  unit.fLife = 0.0f;
  for (uint32_t i = 0; i < dwUnits; ++i) spec.units.push_back(tools::WriteEffectUnit(&bytes, unit).nUnitAt);
  tools::CEffectExpressionWriter count(&bytes);
  const size_t nCount = count.ExpressionBlockHead();
  count.Immediate(64.0f);
  for (size_t nUnit : spec.units) {
    spec.spawnLinks.push_back(emit.SpawnLink({}, nUnit));
    emit.PointExpression(spec.spawnLinks.back() + tools::kEffectSpawnLinkWriterCountAt, nCount);
  }
  const size_t nPoint = tools::CEffectElementWriter(&bytes).Shape(10, {});
  tools::SEffectEmitterSpec emitter;
  emitter.fRate = 1e9f;
  for (size_t i = 0; i < spec.spawnLinks.size(); i += 16) {
    const size_t n = std::min<size_t>(16, spec.spawnLinks.size() - i);
    spec.emitters.push_back(emit.Emitter(emitter, nPoint, std::span<const size_t>(spec.spawnLinks).subspan(i, n), {}));
  }
  tools::FinishEffectImage(&bytes, emit.ImageAt(), spec);
  tools::CEffectDataWriter writer;
  writer.AddEffect(writer.AddContainer(), zeb2::kEffectKindParticle, {}, bytes);
  return writer.Build();
}

// The engine, a headless device, the game heap, the battle's views and the hub with
// the sample tables, made once; one instance of the spawn-work type only.
CEffectHub* UseSpawnWorkHub() {
  static CEffectHub* s_pHub = []() -> CEffectHub* {
    void* pBlock = std::aligned_alloc(4096, kSpawnWorkSystemBlockSize);
    zeb2::CDX9System* pSystem = zeb2::CDX9System::Create(pBlock, kSpawnWorkSystemBlockSize);
    if (!GetGameHeap().LayRegion(plat::GlobalAlloc(0, kSpawnWorkHeapRegionSize), kSpawnWorkHeapRegionSize) ||
        !GetGameHeap().InitEngineAllocator(plat::GlobalAlloc(0, CGameHeap::kEngineHeapBlockSize + 4096)))
      return nullptr;
    const plat::HWND hWindow = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
    zeb2::S_DX9_GD_CREATE_PARAM param =
        *zeb2::MakeDeviceCreateParam(hWindow, hWindow, plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
    zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::Create(nullptr, &param, pSystem);
    const zeb2::S_DX9_GD_DISPLAY_MODE mode{640, 480, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8, 0, 0, 0,
                                           640, 480, 0};
    if (pDevice == nullptr || !pDevice->CreateOrResetDevice(mode, true)) return nullptr;
    CBattleViewSet* pViews = CreateBattleViewSet();
    if (pViews == nullptr || !pViews->Setup(8u << 20, false)) return nullptr;
    tools::S_EFFECT_FIX_TABLES fix = tools::SampleEffectFixTables();
    for (auto& type : fix.aTypes) type = {0, 0};
    fix.aTypes[kSpawnWorkType] = {1, 0};
    const tools::S_EFFECT_PACK_FILES tables = tools::BuildEffectPack(tools::BuildEffectFixItems(fix));
    CEffectHub* pHub = CEffectHub::Create();
    if (pHub == nullptr || !pHub->CreateHeap() || !pHub->CreateEffectSystem() ||
        !pHub->ReadEffectTables(tables.abyIndex.data(), static_cast<uint32_t>(tables.abyIndex.size()),
                                tables.abyData.data(), static_cast<uint32_t>(tables.abyData.size())))
      return nullptr;
    pHub->ResetEffectCamera();
    return pHub;
  }();
  return s_pHub;
}

// Frames of the hub with one instance of the definition running.
void RunSpawnWorkFrames(benchmark::State& state, std::vector<uint8_t> definition) {
  CEffectHub* pHub = UseSpawnWorkHub();
  if (pHub == nullptr) {
    state.SkipWithError("no hub");
    return;
  }
  std::vector<std::vector<uint8_t>> items = tools::SampleEffectDefinitionItems();
  items[kSpawnWorkType] = std::move(definition);
  const tools::S_EFFECT_PACK_FILES pack = tools::BuildEffectPack(items);
  if (!pHub->ReadEffectDefinitions(pack.abyIndex.data(), static_cast<uint32_t>(pack.abyIndex.size()),
                                   pack.abyData.data(), static_cast<uint32_t>(pack.abyData.size()))) {
    state.SkipWithError("the definitions were not read");
    return;
  }
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubChannels);
  uint32_t dwHandle = kEffectHandleNone;
  if (!pHub->PlayEffectInstance(kSpawnWorkType, S_VECTOR4{0.0f, 100.0f, 400.0f, 1.0f}, 1.0f,
                                Effect::kEffectOptionNoGroundAlign, &dwHandle)) {
    state.SkipWithError("the instance did not start");
    return;
  }
  auto* pEffect = static_cast<zeb2::CParticleEffect*>(
      pHub->GetNormalEffectObject(dwHandle)->m_pObject->GetContainer(0)->GetEffect(0));
  for (auto _ : state) pHub->Update();
  // The tries every unit took in the last update.
  uint64_t nTries = 0;
  const uint32_t dwUnits = zeb2::EffectImageCount(pEffect->GetImage(), zeb2::kEffectListUnits);
  for (uint32_t u = 0; u < dwUnits; ++u)
    nTries += zeb2::EffectUnitSpawnsSpent(zeb2::EffectImageElement(pEffect->GetImage(), zeb2::kEffectListUnits, u));
  state.counters["tries"] = static_cast<double>(nTries);
  pHub->StopInstance(dwHandle, 0);
  pHub->ReleaseEffectDefinitions();
}
void BM_EffectSpawnWorkFrame(benchmark::State& state) {
  RunSpawnWorkFrames(state, SpawnWorkDefinition(static_cast<uint32_t>(state.range(0))));
}
BENCHMARK(BM_EffectSpawnWorkFrame)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// The same with the outside check's sixteen-unit file (a fuzz regression input).
void BM_EffectSpawnWorkReproFrame(benchmark::State& state) {
  const auto& file = fuzz::regression::kSpawnWork16Units;
  RunSpawnWorkFrames(state, std::vector<uint8_t>(file.begin(), file.end()));
}
BENCHMARK(BM_EffectSpawnWorkReproFrame)->Unit(benchmark::kMillisecond);

}  // namespace

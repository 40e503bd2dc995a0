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

#include <cstdint>
#include <utility>
#include <vector>

#include "benchmarks/bench_battle_views.h"
#include "effect/effect_hub.h"
#include "effect/normal_effect_object.h"
#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/unit/effect_unit.h"
#include "tests/fuzz/regressions/effect_data/spawn_work_16_units.h"
#include "tests/support/spawn_work_definition.h"
#include "tools/effect/effect_pack_writer.h"

namespace {

constexpr uint32_t kSpawnWorkType = 10;

// The engine and the battle's views, and the hub with the sample tables, made once; one instance of the spawn-work type only.
CEffectHub* UseSpawnWorkHub() {
  static CEffectHub* s_pHub = []() -> CEffectHub* {
    static bench::SBattleViews s_Engine;
    if (!s_Engine.Start()) return nullptr;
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
  RunSpawnWorkFrames(state, test_support::SpawnWorkDefinition(static_cast<uint32_t>(state.range(0))));
}
BENCHMARK(BM_EffectSpawnWorkFrame)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// The same with the outside check's sixteen-unit file (a fuzz regression input).
void BM_EffectSpawnWorkReproFrame(benchmark::State& state) {
  const auto& file = fuzz::regression::kSpawnWork16Units;
  RunSpawnWorkFrames(state, std::vector<uint8_t>(file.begin(), file.end()));
}
BENCHMARK(BM_EffectSpawnWorkReproFrame)->Unit(benchmark::kMillisecond);

}  // namespace

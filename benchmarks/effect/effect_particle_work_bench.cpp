// The effect hub's update (one frame of its normal effects, on the main thread) with
// definitions whose per-particle and per-try work the file decides, and with the
// sample's busiest frame:
//   - BM_EffectParticleWorkReproFrame/<file>: one running instance of each of the outside
//     check's four particle-work files (64 attribute operations of a 128-term stream on
//     every try; a 32-entry table of a 128-term track, 64 forces of a 16-term stream and
//     1,023 forces of a 1-term stream on every particle);
//   - BM_EffectParticleWorkLargestFrame/<loop>: one running instance of a definition at
//     the largest count the load allows of each loop (track events, the terms of a track's
//     stream, force entries, the terms of a force's stream, the terms of the expression 64
//     attribute operations evaluate), the count found by loading (tests/support/
//     particle_work_definition.h);
//   - BM_EffectParticleWorkDearestFrame/<term>: the track table's sums at the largest
//     count with the dearest terms (noise, random draws, matrix products);
//   - BM_EffectSampleBusiestFrame: every instance of every sample type running, their
//     particles grown to what the sample's effects hold at their most.
// "terms" is what the running effects spent in the last update, "asked" what they asked
// (spent and cut), "particles" the live particles; the counters of the definitions at the
// largest counts add the count.
//
// Budget: a few milliseconds of one core for any definition that loads (the effect's own
// update: kEffectWorkPerUpdate terms; the frame: kEffectHubWorkPerFrame); the sample's
// busiest frame within the effect layer's share of the battle frame times its crowd.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "benchmarks/bench_battle_views.h"
#include "effect/effect_hub.h"
#include "effect/effect_object_ops.h"
#include "effect/normal_effect_object.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/objects/effect_container.h"
#include "tests/fuzz/regressions/effect_data/particle_work_forces_1023_1.h"
#include "tests/fuzz/regressions/effect_data/particle_work_forces_64_16.h"
#include "tests/fuzz/regressions/effect_data/particle_work_ops_128.h"
#include "tests/fuzz/regressions/effect_data/particle_work_tracks_128.h"
#include "tests/support/particle_work_definition.h"
#include "tools/effect/effect_pack_writer.h"

namespace {

constexpr uint32_t kWorkType = 10;
constexpr S_VECTOR4 kAt{0.0f, 100.0f, 400.0f, 1.0f};

// The engine and the battle's views, and the hub with the sample tables; the instances
// each benchmark asks for (re-read with the definitions).
CEffectHub* UseWorkHub() {
  static bench::SBattleViews s_Engine;
  static CEffectHub* s_pHub = []() -> CEffectHub* {
    if (!s_Engine.Start()) return nullptr;
    CEffectHub* pHub = CEffectHub::Create();
    if (pHub == nullptr || !pHub->CreateHeap() || !pHub->CreateEffectSystem()) return nullptr;
    pHub->ResetEffectCamera();
    return pHub;
  }();
  return s_pHub;
}

bool ReadPack(CEffectHub* pHub, const tools::S_EFFECT_FIX_TABLES& fix, const std::vector<std::vector<uint8_t>>& items) {
  pHub->ReleaseEffectDefinitions();
  const tools::S_EFFECT_PACK_FILES tables = tools::BuildEffectPack(tools::BuildEffectFixItems(fix));
  const tools::S_EFFECT_PACK_FILES pack = tools::BuildEffectPack(items);
  return pHub->ReadEffectTables(tables.abyIndex.data(), static_cast<uint32_t>(tables.abyIndex.size()),
                                tables.abyData.data(), static_cast<uint32_t>(tables.abyData.size())) &&
         pHub->ReadEffectDefinitions(pack.abyIndex.data(), static_cast<uint32_t>(pack.abyIndex.size()),
                                     pack.abyData.data(), static_cast<uint32_t>(pack.abyData.size()));
}

struct SFrameWork {
  uint64_t qwGiven = 0;
  uint64_t qwAsked = 0;
  uint32_t dwParticles = 0;
};

// What the running instances' effects spent and asked in their last update.
SFrameWork TakeFrameWork(CEffectHub* pHub) {
  SFrameWork work;
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < pHub->GetInstanceCount(t); ++i) {
      Effect::CNormalEffectObject* pInstance = pHub->GetInstances(t)[i];
      if (!IsNormalEffectPlaying(pInstance)) continue;
      Effect::ForEachEffectObjectEffect(pInstance->m_pObject, [&](zeb2::CEffect& effect) {
        work.qwGiven += effect.GetWorkBudget().qwGiven;
        work.qwAsked += effect.GetWorkBudget().qwAsked;
        uint32_t dwBytes = 0;
        effect.GetStatistics(&work.dwParticles, &dwBytes);
      });
    }
  }
  return work;
}

void Report(benchmark::State& state, CEffectHub* pHub) {
  const SFrameWork work = TakeFrameWork(pHub);
  state.counters["terms"] = static_cast<double>(work.qwGiven);
  state.counters["asked"] = static_cast<double>(work.qwAsked);
  state.counters["particles"] = work.dwParticles;
}

// Frames of the hub with one instance of the definition running, after a second of
// frames to let its particles grow.
void RunOne(benchmark::State& state, std::vector<uint8_t> definition) {
  CEffectHub* pHub = UseWorkHub();
  tools::S_EFFECT_FIX_TABLES fix = tools::SampleEffectFixTables();
  for (auto& type : fix.aTypes) type = {0, 0};
  fix.aTypes[kWorkType] = {1, 0};
  std::vector<std::vector<uint8_t>> items = tools::SampleEffectDefinitionItems();
  items[kWorkType] = std::move(definition);
  if (pHub == nullptr || !ReadPack(pHub, fix, items)) {
    state.SkipWithError("no hub, or the definitions were not read");
    return;
  }
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubChannels);
  uint32_t dwHandle = kEffectHandleNone;
  if (!pHub->PlayEffectInstance(kWorkType, kAt, 1.0f, Effect::kEffectOptionNoGroundAlign, &dwHandle)) {
    state.SkipWithError("the instance did not start");
    return;
  }
  for (int i = 0; i < 60; ++i) pHub->Update();
  for (auto _ : state) pHub->Update();
  Report(state, pHub);
  pHub->StopInstance(dwHandle, 0);
  pHub->ReleaseEffectDefinitions();
}

void BM_EffectParticleWorkReproFrame(benchmark::State& state) {
  auto copy = [](const auto& a) { return std::vector<uint8_t>(a.begin(), a.end()); };
  switch (state.range(0)) {
    case 0:
      state.SetLabel("particle-work-ops-128");
      return RunOne(state, copy(fuzz::regression::kParticleWorkOps128));
    case 1:
      state.SetLabel("particle-work-tracks-128");
      return RunOne(state, copy(fuzz::regression::kParticleWorkTracks128));
    case 2:
      state.SetLabel("particle-work-forces-64-16");
      return RunOne(state, copy(fuzz::regression::kParticleWorkForces6416));
    default:
      state.SetLabel("particle-work-forces-1023-1");
      return RunOne(state, copy(fuzz::regression::kParticleWorkForces10231));
  }
}
BENCHMARK(BM_EffectParticleWorkReproFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_EffectParticleWorkLargestFrame(benchmark::State& state) {
  const auto eKind = static_cast<test_support::EParticleWork>(state.range(0));
  const uint32_t dwCount = test_support::LargestLoadableCount(eKind);
  state.SetLabel(test_support::ParticleWorkName(eKind));
  RunOne(state, test_support::ParticleWorkDefinition(eKind, dwCount));
  state.counters["count"] = dwCount;
}
BENCHMARK(BM_EffectParticleWorkLargestFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The track table's sums at the largest count the load allows, of the dearest terms:
// 16-octave noise, random draws under the effect lock, matrix products. What a term of
// each costs in time shows against the immediates' (BM_EffectParticleWorkLargestFrame/1).
void BM_EffectParticleWorkDearestFrame(benchmark::State& state) {
  const auto eTerm = static_cast<test_support::EParticleTerm>(state.range(0));
  const uint32_t dwCount = test_support::LargestLoadableCount(test_support::EParticleWork::TrackTerms, eTerm);
  static const char* const kNames[] = {"Immediate", "Noise", "Random", "Matrix"};
  state.SetLabel(kNames[state.range(0)]);
  RunOne(state, test_support::ParticleWorkDefinition(test_support::EParticleWork::TrackTerms, dwCount, eTerm));
  state.counters["count"] = dwCount;
}
BENCHMARK(BM_EffectParticleWorkDearestFrame)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

// Every instance of every sample type started in front of the camera, with a burst on
// each type's first instance every tenth frame; after three seconds of frames their
// units hold what the sample's effects hold at their most.
void BM_EffectSampleBusiestFrame(benchmark::State& state) {
  CEffectHub* pHub = UseWorkHub();
  const tools::S_EFFECT_FIX_TABLES fix = tools::SampleEffectFixTables();
  if (pHub == nullptr || !ReadPack(pHub, fix, tools::SampleEffectDefinitionItems())) {
    state.SkipWithError("no hub, or the definitions were not read");
    return;
  }
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubChannels);
  uint32_t dwRunning = 0;
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < pHub->GetInstanceCount(t); ++i) {
      uint32_t dwHandle = kEffectHandleNone;
      const S_VECTOR4 at{static_cast<float>(i) * 3.0f, 100.0f, 400.0f + static_cast<float>(t % 16), 1.0f};
      if (pHub->PlayEffectInstance(t, at, 1.0f, Effect::kEffectOptionNoGroundAlign, &dwHandle)) ++dwRunning;
    }
  }
  auto frame = [&](uint32_t dwFrame) {
    if (dwFrame % 10 == 0) {
      for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t)
        if (pHub->GetInstanceCount(t) != 0) pHub->PlayEffect(t, kAt, nullptr, 8);
    }
    pHub->Update();
  };
  uint32_t dwFrame = 0;
  for (; dwFrame < 180; ++dwFrame) frame(dwFrame);
  for (auto _ : state) frame(dwFrame++);
  Report(state, pHub);
  state.counters["instances"] = dwRunning;
  pHub->ReleaseEffectDefinitions();
}
BENCHMARK(BM_EffectSampleBusiestFrame)->Unit(benchmark::kMillisecond);

}  // namespace

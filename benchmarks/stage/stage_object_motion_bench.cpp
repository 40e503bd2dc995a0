// One frame of the movable objects' motion steps: 200 gates, mirrored gates and tilts
// swinging back and forth by request, each step turning its angle and rebuilding its
// world matrix and boxes. Budget: 20 us per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/core/game_heap.h"
#include "battle/services/battle_sound_services.h"
#include "benchmarks/bench_silent_sound.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "tools/stage/placement_writer.h"

namespace {

void BM_StageObjectMotionFrame200(benchmark::State& state) {
  constexpr size_t kHeap = 4u << 20;
  void* pRegion = std::aligned_alloc(16, kHeap);
  GetGameHeap().LayRegion(static_cast<uint8_t*>(pRegion), kHeap);
  bench::CSilentSound sound;
  RegisterBattleSoundServices(&sound);

  tools::COplWriter writer;
  writer.aTypes.resize(4);
  writer.aTypes[1].kind = 1;
  writer.aTypes[2].kind = 2;
  writer.aTypes[3].kind = 6;
  const std::vector<uint8_t> file = writer.Build();
  COpl::Create()->BindSections(file.data(), file.size());

  constexpr uint32_t kObjects = 200;
  std::vector<S_STAGE_GROUP_STATE> groups(kObjects);
  std::vector<S_COLL_PIECE> objects(kObjects);
  for (uint32_t i = 0; i < kObjects; ++i) {
    groups[i] = S_STAGE_GROUP_STATE{};
    groups[i].fHitPoints = groups[i].fMaxHitPoints = 100.0f;
    groups[i].dwRequest = kStageRequestOpen;
    S_COLL_PIECE& o = objects[i];
    o = S_COLL_PIECE{};
    o.dwType = 1 + i % 3;
    o.pGroup = &groups[i];
    o.vPosition = {static_cast<float>(i) * 100.0f, 0.0f, 500.0f, 1.0f};
    o.vAltPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    o.vModelMin = o.vLocalMin = {-100.0f, 0.0f, -10.0f, 1.0f};
    o.vModelMax = o.vLocalMax = {100.0f, 300.0f, 10.0f, 1.0f};
    // Spread over the swing so that every frame mixes moving and resting objects.
    for (uint32_t f = 0; f < i % 100; ++f) StepStageObjectMotion(&o);
  }
  for (auto _ : state) {
    for (S_COLL_PIECE& o : objects) {
      // Turn round at either end.
      if (o.dwMotionState == kStageMotionOpen) o.pGroup->dwRequest = kStageRequestClose;
      if (o.dwMotionState == kStageMotionClosed) o.pGroup->dwRequest = kStageRequestOpen;
      StepStageObjectMotion(&o);
    }
    benchmark::DoNotOptimize(objects.data());
  }
  COpl::Destroy();
  RegisterBattleSoundServices(nullptr);
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_StageObjectMotionFrame200)->Unit(benchmark::kMicrosecond);

}  // namespace

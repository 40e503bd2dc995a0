// The battle sound manager's frame step (CBattleSoundManager::Update) in a two-player
// battle with its tables full: 10 point sounds and 50 tracked sounds playing, ambience
// and crowd on, on the headless sound device and the virtual clock, from writer-made
// banks and stage table. The target is 30 microseconds a frame and no allocation: the
// "allocations" counter counts operator new calls inside the timed step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "benchmarks/bench_allocations.h"
#include "benchmarks/sound/bench_sound_effects.h"
#include "sound/battle/battle_sound_manager.h"
#include "sound/battle/battle_sound_world.h"
#include "sound/effects/se_manager.h"
#include "tools/sound/stage_sound_writer.h"

namespace {

using bench::CBenchSoundEffects;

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
  bool IsPlayerSide(uint32_t dwSide) override { return dwSide == 0; }
  uint32_t dwFrame = 0;
};

// The seed whose next draw gives 0.
uint32_t SeedBeforeZeroDraw() {
  uint32_t dwInverse = 1103515245u;
  for (int i = 0; i < 5; ++i) dwInverse *= 2u - 1103515245u * dwInverse;
  return (0u - 12345u) * dwInverse;
}

void BM_BattleSoundUpdateFull(benchmark::State& state) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 260; id <= 315; ++id) ids.push_back(id);
  std::vector<tools::StageSoundRecord> points;
  for (int32_t k = 0; k < 12; ++k) points.push_back({1000 + 200 * k, 0, 1500, k});
  CBenchSoundEffects bench("battle_sound_bench", ids,
                           {{tools::kStageSoundFirstFileId, tools::BuildStageSoundFile(points, {})}});
  CBenchWorld world;
  // The manager goes before the sound-effect manager the set-up releases.
  struct SDestroyBattleSound {
    ~SDestroyBattleSound() { DestroyBattleSound(); }
  } destroyBattleSound;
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

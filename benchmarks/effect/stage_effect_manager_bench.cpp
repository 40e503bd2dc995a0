// The stage effect manager's frame (its pending step and the five frame steps) with all
// 100 records in use, a stage with an ambient feature and five moving boats, over a
// host whose instance operations only count: the manager's own work per frame, which
// allocates nothing (the counter of operator new is read around the timed frames).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "battle/services/battle_sound_services.h"
#include "benchmarks/bench_allocations.h"
#include "effect/stage/stage_effect_manager.h"

namespace {

// Answers the manager's questions with fixed or computed values, while each request to start,
// move, scale, stop or play an effect only adds to one shared tally. The benchmark registers a
// silent sound service, builds the manager over this host, selects the stage's features and fills
// the records before timing. Each timed pass runs the pending step ahead of the five updates, then
// advances the frame number that the host reports. After the loop the tally and the allocation
// count become counters.
class CBenchHost final : public Effect::IEffectManagerHost {
 public:
  // Kinds 0 to 63 map to 100 to 163, so kind 30 gives 130 and none of them meets the 255 returned
  // from 64 on.
  uint32_t GetStageEffectType(uint32_t dwKind) const override { return dwKind < 64 ? 100 + dwKind : 255; }
  uint32_t GetStageEffectSound(uint32_t dwKind) const override { return dwKind < 64 ? dwKind % 40 : 255; }
  uint32_t GetFrameCounter() const override { return m_dwFrame; }
  // The type serves as its own handle, so finding and taking the same type agree without a table.
  uint32_t FindInstance(uint32_t dwType) override { return dwType; }
  uint32_t TakeInstance(uint32_t dwType) override { return dwType; }
  bool HasInstance(uint32_t) override { return true; }
  // True for every handle, even after StopInstance, so no instance ever appears to have ended.
  bool IsInstanceRunning(uint32_t) override { return true; }
  bool StartInstance(uint32_t, const S_VECTOR4&, float, uint32_t) override { return Count(); }
  bool StartInstanceWithMatrix(uint32_t, const S_MATRIX44&, float, uint32_t) override { return Count(); }
  bool StartInstanceAtEmitterMatrix(uint32_t, uint32_t, const S_MATRIX44&, uint32_t) override { return Count(); }
  void SetInstanceScale(uint32_t, float) override { Count(); }
  void SetInstanceTranslation(uint32_t, const S_VECTOR4&) override { Count(); }
  void StopInstance(uint32_t, bool) override { Count(); }
  bool PlayEffect(uint32_t, const S_VECTOR4&, const S_VECTOR4*, uint32_t) override { return Count(); }
  bool PlayEffectMatrix(uint32_t, const S_MATRIX44&, uint32_t) override { return Count(); }
  int32_t GetStageNumber() const override { return m_nStage; }
  bool IsTimeStopped() const override { return false; }
  uint32_t GetPlayerCount() const override { return 2; }
  bool GetPlayerCamera(uint32_t p, S_VECTOR4* pEye, S_VECTOR4* pTarget) const override {
    *pEye = {1000.0f * static_cast<float>(p), 200.0f, 0.0f, 1.0f};
    *pTarget = {1000.0f * static_cast<float>(p), 200.0f, 100.0f, 1.0f};
    return true;
  }
  // Measured from the world origin, not from the cameras above: (300, 0, 400) gives 500.
  float GetNearestViewDistance(const S_VECTOR4& v) const override {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  }
  S_VECTOR4 PlaceOnGround(const S_VECTOR4& v, float fOffset) const override { return {v.x, fOffset, v.z, v.w}; }
  uint32_t GetBoatCount() const override { return 5; }
  bool GetBoat(uint32_t i, S_MATRIX44* pWorld, S_VECTOR4* pVelocity) const override {
    *pWorld = {};
    pWorld->m[0] = pWorld->m[5] = pWorld->m[10] = pWorld->m[15] = 1.0f;
    // Boats stand 300 apart along x, so boat 4 is at 1200. The velocity is constant but the
    // position never advances.
    pWorld->m[12] = 300.0f * static_cast<float>(i);
    *pVelocity = {2.0f, 0.0f, 1.0f, 0.0f};
    return true;
  }
  uint32_t GetGimmickCount(uint32_t dwGroup) const override { return dwGroup == 0 ? 3 : 5; }
  bool GetGimmick(uint32_t, uint32_t i, S_MATRIX44* pWorld, uint32_t* pdwState) const override {
    *pWorld = {};
    pWorld->m[0] = pWorld->m[5] = pWorld->m[10] = pWorld->m[15] = 1.0f;
    // The group is ignored, so equal indices in different groups share a place.
    pWorld->m[12] = 2000.0f * static_cast<float>(i);
    *pdwState = 0;
    return true;
  }

  uint32_t m_dwFrame = 0;
  int32_t m_nStage = 0;
  uint64_t m_qwCalls = 0;

 private:
  // Returns true so that a request can count itself and report success in one expression.
  bool Count() {
    ++m_qwCalls;
    return true;
  }
};

// Sounds that go nowhere, so the frame measures no debug output.
class CSilentSound final : public IBattleSoundServices {
 public:
  bool IsBattleMusicPlaying() override { return false; }
  void StopBattleMusic(uint32_t) override {}
  void RequestBattleMusic(int32_t, float) override {}
  int32_t GetPlayingBattleMusicTrack() override { return -1; }
  bool PlaySEAt(uint32_t, const float (&)[4], uint32_t* pdwHandle, float, float, uint32_t) override {
    // Incremented before use, so the first handle is 1; a null pointer uses up no number.
    if (pdwHandle != nullptr) *pdwHandle = ++m_dwNext;
    return true;
  }
  uint32_t m_dwNext = 0;
};

// Emitting, static, water, looping-sound and random-sound kinds, spread within reach of
// the cameras.
constexpr uint32_t kKinds[] = {0, 2, 3, 6, 9, 12, 14, 16, 18, 20, 21, 25, 27, 29, 30};

void BM_StageEffectFrame(benchmark::State& state) {
  CSilentSound sound;
  RegisterBattleSoundServices(&sound);
  CBenchHost host;
  host.m_nStage = static_cast<int32_t>(state.range(0));
  Effect::CStageEffectManager manager(&host);
  manager.SelectStageFeatures();
  for (uint32_t i = 0; i < Effect::kStageEffectRecordCount; ++i) {
    // A grid of ten columns, 40 units apart: record 37 lands at x 280, z 120.
    const S_VECTOR4 vAt{40.0f * static_cast<float>(i % 10), 0.0f, 40.0f * static_cast<float>(i / 10), 1.0f};
    // The 15 kinds repeat in turn, so record 37 takes index 7, kind 16.
    manager.Register(kKinds[i % std::size(kKinds)], vAt, {0.0f, 0.1f * static_cast<float>(i), 0.0f, 0.0f}, i);
  }
  // One pending step runs before the allocation count is read, which keeps its first-pass
  // allocations out of the result.
  manager.UpdatePending();
  const uint64_t qwAllocations = BenchAllocationCount();
  for (auto _ : state) {
    manager.UpdatePending();
    manager.Update();
    manager.UpdateStageFeatures();
    manager.UpdateBoatWakes();
    manager.UpdateGimmickEffectsA();
    manager.UpdateGimmickEffectsB();
    // Advanced last, so all six steps of a pass see the same frame number.
    ++host.m_dwFrame;
  }
  const uint64_t qwMade = BenchAllocationCount() - qwAllocations;
  // There is no return here, so the counters are still set and the sound service is still
  // unregistered.
  if (qwMade != 0) state.SkipWithError("a steady frame allocated");
  state.counters["allocations"] = static_cast<double>(qwMade);
  state.counters["effect_calls_per_frame"] =
      benchmark::Counter(static_cast<double>(host.m_qwCalls), benchmark::Counter::kAvgIterations);
  // The registered object is a local, and its pointer would dangle once this function returns.
  RegisterBattleSoundServices(nullptr);
}
// Stage 9: the far effect; stage 3: the first near effect; stage 6: the second.
BENCHMARK(BM_StageEffectFrame)->Arg(9)->Arg(3)->Arg(6);

}  // namespace

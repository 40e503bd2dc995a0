// The sword trails in a full battle: the manager's update over 150 officers, 30 of them
// swinging a blade (30 line trails) and 5 a chain weapon (5 chain trails), and the
// vertex build of all 35 ribbons. Both count operator new over the timed loop: a steady
// frame allocates nothing. The headless device's call log (a rolling deque) allocates as
// it rolls on stream locks, so the build's count is given beside the count of as many
// bare locks of the same streams.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "benchmarks/bench_allocations.h"
#include "benchmarks/bench_headless_device.h"
#include "effect/trails/locus_effect_manager.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/vertex_stream_lock.h"
#include "engine/scene/model/model_object.h"
#include "engine/system/math_values.h"

namespace {

constexpr uint32_t kTrailOfficers = 150;
constexpr uint32_t kTrailBlades = 30;
constexpr uint32_t kTrailChains = 5;

// A model whose nodes turn with the frame, as a swinging arm's do.
class CTrailSwingModel final : public zeb2::CModelObject {
 public:
  CTrailSwingModel() { pModelData = reinterpret_cast<zeb2::CModelData*>(&m_byData); }
  ~CTrailSwingModel() override { pModelData = nullptr; }
  void GetNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override {
    const float a = m_fAngle + 0.05f * static_cast<float>(dwBone);
    const float s = std::sin(a), k = std::cos(a);
    *pOut = S_MATRIX44{{k, 0, -s, 0, 0, 1, 0, 0, s, 0, k, 0, 10.0f * s, 100.0f, 10.0f * k, 1}};
  }
  float m_fAngle = 0.0f;

 private:
  uint8_t m_byData = 0;
};

class CQuietTrailHub final : public Effect::ITrailHubServices {
 public:
  void BeginDeviceWork() override {}
  void EndDeviceWork() override {}
  const zeb2::S_DX9_GD_TEX_CTX* GetEffectTexture(uint32_t) override { return nullptr; }
  uint32_t ApplyStageTint(uint32_t dwColour) override { return dwColour; }
  zeb2::CShader* GetTrailShader() override { return nullptr; }
  uint32_t AttachEffectInstance(uint32_t, zeb2::IModelAttachment*, uint32_t, const S_VECTOR4&, float) override {
    return Effect::kTrailHandleNone;
  }
  void SetEffectInstanceColour(uint32_t, const S_VECTOR4&) override {}
  void StopEffectInstance(uint32_t) override {}
  bool EmitParticles(uint32_t, const S_VECTOR4&) override { return true; }
};

struct STrailBattle {
  bench::SHeadlessDevice device;
  CQuietTrailHub hub;
  std::unique_ptr<CUnitMotionData> pData = std::make_unique<CUnitMotionData>();
  std::vector<std::unique_ptr<CActData>> apActors;
  std::vector<std::unique_ptr<CTrailSwingModel>> apBodies;
  std::vector<std::unique_ptr<CTrailSwingModel>> apWeapons;
  CActWeapon weapon;
  std::unique_ptr<Effect::CLocusEffectManager> pManager;
};
STrailBattle* g_pTrailBattle = nullptr;

uint32_t TrailActorIndex(const CActData* pActor) {
  for (uint32_t i = 0; i < g_pTrailBattle->apActors.size(); ++i) {
    if (g_pTrailBattle->apActors[i].get() == pActor) return i;
  }
  return 0;
}
CActData* FindTrailBenchOfficer(uint32_t n) { return n < kTrailOfficers ? g_pTrailBattle->apActors[n].get() : nullptr; }
Effect::S_LOCUS_MODEL TrailBenchBody(const CActData* pActor) {
  CTrailSwingModel* p = g_pTrailBattle->apBodies[TrailActorIndex(pActor)].get();
  return {p, p};
}
Effect::S_LOCUS_MODEL TrailBenchWeapon(const CActData* pActor, uint32_t) {
  CTrailSwingModel* p = g_pTrailBattle->apWeapons[TrailActorIndex(pActor)].get();
  return {p, p};
}
constexpr Effect::S_LOCUS_ACTOR_SOURCE kTrailBenchSource = {&FindTrailBenchOfficer, &TrailBenchBody, &TrailBenchWeapon};

// 150 officers; the first 30 swing a blade and the next 5 a chain weapon, with a window
// that stays open; the others stand.
STrailBattle* UseTrailBattle() {
  if (g_pTrailBattle != nullptr) return g_pTrailBattle;
  g_pTrailBattle = new STrailBattle();
  STrailBattle& b = *g_pTrailBattle;
  if (!b.device.StartDevice()) return nullptr;
  S_ATTACK_ROW& row = b.pData->m_aAttackRows[10];
  row.aHit[0].byVolumeKind = 1;
  row.aHit[0].byStartFrame = 0;
  row.aHit[0].byEndFrame = 255;
  row.abyProjectile[0][0] = 255;
  row.abyProjectile[1][0] = 0;
  row.byAttackLevel = 3;
  for (uint32_t i = 0; i < kTrailOfficers; ++i) {
    auto pActor = std::make_unique<CActData>();
    pActor->m_pUnitData = b.pData.get();
    pActor->m_pWeapon = &b.weapon;
    pActor->m_nMotion = static_cast<int16_t>(i < kTrailBlades + kTrailChains ? 330 : 5);
    pActor->m_abHeldObject[1] = static_cast<uint8_t>(i < kTrailBlades ? 0 : 45);
    b.apActors.push_back(std::move(pActor));
    b.apBodies.push_back(std::make_unique<CTrailSwingModel>());
    b.apWeapons.push_back(std::make_unique<CTrailSwingModel>());
  }
  b.pManager = std::make_unique<Effect::CLocusEffectManager>(&b.hub, &kTrailBenchSource);
  b.pManager->Initialize();
  return g_pTrailBattle;
}

void SwingTrailWeapons(STrailBattle& b) {
  for (auto& p : b.apWeapons) p->m_fAngle += 0.2f;
}

// Budget: 60 us a frame.
void BM_LocusUpdate150Officers(benchmark::State& state) {
  STrailBattle* pBattle = UseTrailBattle();
  if (pBattle == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  for (int i = 0; i < 10; ++i) SwingTrailWeapons(*pBattle), pBattle->pManager->Update();
  const uint64_t qwBefore = BenchAllocationCount();
  for (auto _ : state) {
    SwingTrailWeapons(*pBattle);
    pBattle->pManager->Update();
  }
  state.counters["allocations"] = static_cast<double>(BenchAllocationCount() - qwBefore);
}
BENCHMARK(BM_LocusUpdate150Officers);

// Budget: 40 us for the 35 ribbons.
void BM_LocusBuildVertices(benchmark::State& state) {
  STrailBattle* pBattle = UseTrailBattle();
  if (pBattle == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  for (int i = 0; i < 10; ++i) SwingTrailWeapons(*pBattle), pBattle->pManager->Update();
  const uint64_t qwBefore = BenchAllocationCount();
  uint64_t qwIterations = 0;
  for (auto _ : state) {
    pBattle->pManager->BuildVertices();
    ++qwIterations;
  }
  const uint64_t qwBuild = BenchAllocationCount() - qwBefore;
  // The same number of bare locks, for the device log's share.
  Effect::CLocusEffectManager& m = *pBattle->pManager;
  const uint64_t qwBare = BenchAllocationCount();
  for (uint64_t n = 0; n < qwIterations; ++n) {
    for (uint32_t i = 0; i < Effect::kLocusLineTrailCount + Effect::kLocusChainTrailCount; ++i) {
      Effect::CLocusEffect& t = i < Effect::kLocusLineTrailCount
                                    ? static_cast<Effect::CLocusEffect&>(m.GetLineTrail(i))
                                    : m.GetChainTrail(i - Effect::kLocusLineTrailCount);
      if (!t.IsRunning()) continue;
      void* p = nullptr;
      zeb2::LockVertexStream(t.m_pVertices, &p, zeb2::kStreamLockWrite);
      if (p != nullptr) t.m_pVertices->Unlock();
    }
  }
  state.counters["allocations"] = static_cast<double>(qwBuild);
  state.counters["device_log_allocations"] = static_cast<double>(BenchAllocationCount() - qwBare);
}
BENCHMARK(BM_LocusBuildVertices);

// The headless device's share of the build: the 35 streams locked and unlocked alone.
void BM_LocusStreamLocksOnly(benchmark::State& state) {
  STrailBattle* pBattle = UseTrailBattle();
  if (pBattle == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  for (int i = 0; i < 10; ++i) SwingTrailWeapons(*pBattle), pBattle->pManager->Update();
  Effect::CLocusEffectManager& m = *pBattle->pManager;
  for (auto _ : state) {
    for (uint32_t i = 0; i < Effect::kLocusLineTrailCount + Effect::kLocusChainTrailCount; ++i) {
      Effect::CLocusEffect& t = i < Effect::kLocusLineTrailCount
                                    ? static_cast<Effect::CLocusEffect&>(m.GetLineTrail(i))
                                    : m.GetChainTrail(i - Effect::kLocusLineTrailCount);
      if (!t.IsRunning()) continue;
      void* p = nullptr;
      zeb2::LockVertexStream(t.m_pVertices, &p, zeb2::kStreamLockWrite);
      if (p != nullptr) t.m_pVertices->Unlock();
    }
  }
}
BENCHMARK(BM_LocusStreamLocksOnly);

}  // namespace

// One battle frame of the bullet world: 100 live arrows flying over 600 actors on the
// model world's chain (150 officers the actor test looks at closely, the rest numbered
// past them), each bullet moved and tested against the ground and every actor. The
// arrows fly above the crowd, so every frame runs the whole walk. Budget: 0.1 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/model_obj.h"

namespace {

constexpr int kBulletBenchActors = 600;
constexpr uint32_t kBulletBenchType = 100;

struct S_BULLET_BENCH_SCENE {
  std::unique_ptr<CActWorld> pWorld = std::make_unique<CActWorld>();
  std::unique_ptr<CBulletWorld> pBullets = std::make_unique<CBulletWorld>();
  std::vector<std::unique_ptr<CActData>> actors;
  std::unique_ptr<CModelObj[]> aEntries = std::make_unique<CModelObj[]>(kBulletBenchActors);
  std::vector<S_BULLET_DATA_ROW> aRows = std::vector<S_BULLET_DATA_ROW>(kBulletTypeCount);
  CActionMgr mgr;

  S_BULLET_BENCH_SCENE() {
    std::memset(aRows.data(), 0, aRows.size() * sizeof(S_BULLET_DATA_ROW));
    S_BULLET_DATA_ROW& row = aRows[kBulletBenchType];
    row.bySpeed = 30;
    row.wRadius = 20;
    row.attack.byAttackLevel = 3;
    row.attack.aHit[0].byEndFrame = 0xff;
    row.dwFlags = kBulletDeflectable;
    SetBulletDataTable(aRows.data(), aRows.size() * sizeof(S_BULLET_DATA_ROW));
    mgr.m_pActWorld = pWorld.get();
    mgr.m_pBulletWorld = pBullets.get();
    SetBattleActionMgr(&mgr);
    for (int i = 0; i < kBulletBenchActors; ++i) {
      actors.push_back(std::make_unique<CActData>());
      CActData& a = *actors.back();
      a.SetOps(GetActKindOps(kActKindOfficer));
      a.Activate();
      a.m_nOfficer = static_cast<int16_t>(i < 150 ? i : 250 + i % 50);
      a.m_nActKind = kActKindOfficer;
      a.m_nNextMotion = -1;
      const float fAngle = 0.37f * static_cast<float>(i);
      const float fRadius = 200.0f + 8.0f * static_cast<float>(i);
      a.m_vPos[0] = 5000.0f + fRadius * std::cos(fAngle);
      a.m_vPos[2] = 5000.0f + fRadius * std::sin(fAngle);
      a.m_vPos[3] = 1.0f;
      CModelObj& entry = aEntries[i];
      entry.m_pOwner = &a;
      entry.m_bKind = kEntryKindBody;
      if (i > 0) aEntries[i - 1].m_pNext = &entry;
    }
  }
  ~S_BULLET_BENCH_SCENE() {
    SetBattleActionMgr(nullptr);
    ClearBulletDataTable();
  }

  // 100 arrows at 2000 over the crowd, crossing it in every direction.
  void Fire() {
    pBullets->Reset();
    for (int i = 0; i < static_cast<int>(CBulletWorld::kBulletCount); ++i) {
      S_BULLET_LAUNCH launch;
      launch.dwSideMask = 7;
      const float fAngle = 0.0628f * static_cast<float>(i);
      const float v[4] = {5000.0f - 3000.0f * std::cos(fAngle), 2000.0f, 5000.0f - 3000.0f * std::sin(fAngle), 1.0f};
      std::memcpy(launch.vPos, v, sizeof(v));
      std::memcpy(launch.vPrevPos, v, sizeof(v));
      launch.vDir[0] = std::cos(fAngle);
      launch.vDir[1] = 0.0f;
      launch.vDir[2] = std::sin(fAngle);
      FireBullet(pBullets.get(), kBulletBenchType, launch);
    }
  }
};

void BM_BulletWorldUpdate(benchmark::State& state) {
  S_BULLET_BENCH_SCENE scene;
  scene.Fire();
  int nFrames = 0;
  for (auto _ : state) {
    // Every 150 frames the arrows start over, so they always fly over the crowd.
    if (++nFrames == 150) {
      state.PauseTiming();
      scene.Fire();
      nFrames = 0;
      state.ResumeTiming();
    }
    scene.pBullets->Update(&scene.aEntries[0], nullptr);
    benchmark::DoNotOptimize(scene.pBullets->m_Live.m_apItem[0]);
  }
  state.counters["live"] = static_cast<double>(scene.pBullets->m_Live.Count());
}
BENCHMARK(BM_BulletWorldUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

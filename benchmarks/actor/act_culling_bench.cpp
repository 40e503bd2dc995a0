// The visibility pass of a split-screen battle frame: the two players registered, then
// both views culled over 600 actors spread around the cameras (about half inside each
// view), with the model world's entries kept from frame to frame as in a battle
// (RollFades and the counters each frame). Budget: 0.2 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_world.h"
#include "battle/core/game_mode_state.h"
#include "benchmarks/bench_game_heap.h"
#include "engine/scene/camera.h"
#include "view/core/view.h"

namespace {

// With the two players this makes the 600 actors of the list.
constexpr int kCullActors = 598;

// Members are destroyed in reverse order, so gameHeap, declared before pModels, outlives the model
// world that uses it. The manager and the actor list hold raw pointers into this object.
struct S_CULL_SCENE {
  std::unique_ptr<CActWorld> pWorld = std::make_unique<CActWorld>();
  bench::CBenchGameHeap gameHeap;  // the model world's entry pools
  std::unique_ptr<CActModelWorld> pModels = std::make_unique<CActModelWorld>();
  std::unique_ptr<CBulletWorld> pBullets = std::make_unique<CBulletWorld>();
  std::vector<std::unique_ptr<CActData>> actors;
  CActionMgr mgr;
  CView aView[2];

  S_CULL_SCENE() {
    mgr.m_pActWorld = pWorld.get();
    mgr.m_pModelWorld = pModels.get();
    mgr.m_pBulletWorld = pBullets.get();
    for (uint32_t v = 0; v < 2; ++v) {
      // The eyes stand 3,000 to either side of the origin and look towards each other across the
      // crowd.
      const S_VECTOR4 vEye = {v == 0 ? -3000.0f : 3000.0f, 400.0f, 0.0f, 1.0f};
      const S_VECTOR4 vTarget = {0.0f, 100.0f, 0.0f, 1.0f};
      // The qualified name calls the CCamera version directly, whatever CView itself may declare
      // under that name.
      aView[v].zeb2::CCamera::Setup(&vEye, &vTarget, zeb2::GetVec4UnitY(), 0.0f, 0.9f, 10.0f, 20000.0f, 16.0f / 9.0f,
                                     1.0f);
    }
    // Reads the eye positions, so the cameras must be set up first. It stores the actor's distance
    // to both eyes: at x = -2500 and y = z = 0, view 0 gets sqrt(500² + 400²), about 640, and view
    // 1 about 5,515.
    auto place = [&](CActData& a, float fX, float fZ) {
      a.m_vPos[0] = fX;
      a.m_vPos[2] = fZ;
      for (uint32_t v = 0; v < 2; ++v) {
        const float dx = fX - aView[v].m_vEye.x;
        const float dy = a.m_vPos[1] - aView[v].m_vEye.y;
        const float dz = fZ - aView[v].m_vEye.z;
        a.m_afViewDist[v] = std::sqrt(dx * dx + dy * dy + dz * dz);
      }
      pWorld->m_ActorList.Append(&a);
    };
    for (uint32_t i = 0; i < 2; ++i) {
      CActPlayer& p = pWorld->m_aPlayer[i];
      p.SetOps(&g_ActPlayerOps);
      p.Activate();
      p.m_nOfficer = static_cast<int16_t>(200 + i);
      p.m_bUnitType = 10;
      // The world's table repeats the officer number held by the player's actor, so the two must
      // agree.
      pWorld->m_anPlayerOfficer[i] = p.m_nOfficer;
      place(p, i == 0 ? -2500.0f : 2500.0f, 0.0f);
    }
    for (int i = 0; i < kCullActors; ++i) {
      actors.push_back(std::make_unique<CActData>());
      CActData& a = *actors.back();
      a.SetOps(GetActKindOps(kActKindOfficer));
      a.Activate();
      a.m_nOfficer = static_cast<int16_t>(i);
      a.m_nActKind = kActKindOfficer;
      a.m_bUnitType = static_cast<uint8_t>(47 + i % 13);
      // A spiral: each actor is 0.37 further round and 8 further out, from radius 200 to 4,976.
      // From i = 350 the radius reaches 3,000, the cameras' own distance, so part of the crowd
      // lies beyond them.
      const float fAngle = 0.37f * static_cast<float>(i);
      const float fRadius = 200.0f + 8.0f * static_cast<float>(i);
      place(a, fRadius * std::cos(fAngle), fRadius * std::sin(fAngle));
    }
  }
};

void BM_CullForViewsTwoViews(benchmark::State& state) {
  // The game mode state is shared by the whole process, so the flag is cleared again after the
  // loop to keep it out of other benchmarks.
  GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
  S_CULL_SCENE scene;
  CView* const apViews[2] = {&scene.aView[0], &scene.aView[1]};
  uint32_t dwVisible = 0;
  for (auto _ : state) {
    // Counters and fades roll before the players are registered and the views culled, so each
    // iteration is one whole frame over the entries the last one left.
    scene.pModels->RollCounters();
    scene.pModels->RollFades(1.0f);
    scene.mgr.RegisterPlayerModels(apViews);
    scene.mgr.CullForViews(apViews);
    // Overwritten each time: the reported counter is the last frame's value, not a sum.
    dwVisible = scene.pModels->m_bVisible;
  }
  GetGameModeState().ClearFlagBits(kGameModeFlagTwoPlayers);
  state.counters["visible"] = static_cast<double>(dwVisible);
}
BENCHMARK(BM_CullForViewsTwoViews)->Unit(benchmark::kMicrosecond);

}  // namespace

// One player's camera step in the normal follow mode: the actor runs a wide circle over
// a gently rolling stage (height queries and segment tests answered by a small stand-in
// of the stage), with enemies round it, so the profile, crowd zoom, distance, height,
// box and band steps all work every frame. The budget is 20 µs per player.
#include <benchmark/benchmark.h>

#include <cmath>

#include "battle/core/game_mode_state.h"
#include "tests/support/doubles/view_actor_services_double.h"
#include "tests/support/doubles/view_stage_services_double.h"
#include "view/camera/player_camera.h"
#include "view/core/view.h"
#include "view/core/view_actor_services.h"
#include "view/core/view_crowd_query.h"
#include "view/core/view_stage_services.h"

namespace {

class RunningActor : public CViewActorServicesDouble {
 public:
  bool GetPlayerActorSnapshot(uint32_t /*dwPlayer*/, S_VIEW_ACTOR_SNAPSHOT* pOut) override {
    *pOut = snapshot;
    return true;
  }
  S_VIEW_ACTOR_SNAPSHOT snapshot{};
};

// Open ground: the segment tests meet nothing, the ground rolls under the points.
class RollingStage : public CViewStageServicesDouble {
 public:
  bool TestCellFlag(uint32_t dwBit, const S_VECTOR4&) override { return dwBit == 1; }
  bool StageCollFindCameraGround(const S_VECTOR4& v, float* pfHeight, S_VECTOR4* pvNormal) override {
    *pfHeight = Height(v.x, v.z);
    *pvNormal = S_VECTOR4{0.0f, 1.0f, 0.0f, 0.0f};
    return true;
  }
  bool StageCollFindGround(const S_VECTOR4& v, float* pfHeight, S_VECTOR4* pvNormal) override {
    return StageCollFindCameraGround(v, pfHeight, pvNormal);
  }
  static float Height(float x, float z) { return 80.0f * std::sin(x * 0.001f) * std::cos(z * 0.001f); }
  int32_t CameraCollideStage(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4*, S_VECTOR4*) override {
    benchmark::DoNotOptimize(vFrom.x + vTo.x);
    return 0;
  }
  bool StageCollTestSegment(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4*, S_VECTOR4*) override {
    benchmark::DoNotOptimize(vFrom.x + vTo.x);
    return false;
  }
};

class Crowd : public IViewCrowdQuery {
 public:
  uint32_t CountSideOfficers(uint32_t dwSide, int32_t, int32_t, int32_t) override { return dwSide == 1 ? 12 : 3; }
};

// One player's camera step with the actor running a wide circle over rolling ground;
// dwActorFlags bit 2 asks for the swing behind instead of the normal follow.
void RunPlayerCamera(benchmark::State& state, uint32_t dwActorFlags) {
  RunningActor actor;
  RollingStage stage;
  Crowd crowd;
  RegisterViewActorServices(&actor);
  RegisterViewStageServices(&stage);
  RegisterViewCrowdQuery(&crowd);
  CView view;
  view.Setup(nullptr);
  CPlayerCamera camera;
  camera.Reset(0);
  camera.m_pView = &view;
  actor.snapshot.byShipBinding = kViewNoShip;
  actor.snapshot.nMotion = 1;
  actor.snapshot.dwActorFlags = dwActorFlags;
  float fAngle = 0.0f;
  uint32_t dwFrame = 0;
  for (auto _ : state) {
    fAngle += 0.004f;
    const float x = 3000.0f * std::sin(fAngle);
    const float z = 3000.0f * std::cos(fAngle);
    const float y = RollingStage::Height(x, z);
    actor.snapshot.vPosition = S_VECTOR4{x, y, z, 1.0f};
    actor.snapshot.vRotation = S_VECTOR4{0.0f, fAngle + 1.5707963f, 0.0f, 0.0f};
    actor.snapshot.fGroundHeight = y;
    GetGameModeState().m_dwFrame = ++dwFrame;
    camera.Update();
    benchmark::DoNotOptimize(view.m_vEye);
  }
  RegisterViewActorServices(nullptr);
  RegisterViewStageServices(nullptr);
  RegisterViewCrowdQuery(nullptr);
}
void BM_PlayerCameraUpdateNormal(benchmark::State& state) { RunPlayerCamera(state, 0); }
BENCHMARK(BM_PlayerCameraUpdateNormal)->Unit(benchmark::kMicrosecond);

void BM_PlayerCameraUpdateSwingBehind(benchmark::State& state) { RunPlayerCamera(state, 1u << 2); }
BENCHMARK(BM_PlayerCameraUpdateSwingBehind)->Unit(benchmark::kMicrosecond);

}  // namespace

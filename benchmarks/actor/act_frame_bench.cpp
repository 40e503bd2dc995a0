// The actor frame over a full actor list walking a 40-frame motion whose root travels
// forward (so UpdateTimers runs the motion advance and Move samples the root travel).
// Budgets for 600 actors: UpdateTimers 0.3 ms; Move followed by Update (ground answered
// by a flat-ground double) 0.5 ms.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/services/act_ground_query.h"
#include "actor/core/act_kinds.h"
#include "actor/motion/act_motion_player.h"
#include "actor/core/unit_motion_data.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "tools/engine/a1g_builder.h"

namespace {

constexpr int kActorCount = 600;

// Stands in for the stage as a plane tilted along x: the height climbs 1 unit for each 100 of x,
// so x = 500 answers 5, and the normal (-0.01, 1) is perpendicular to that slope.
class CFlatGround final : public IActGroundQuery {
 public:
  void GetGroundAt(const float (&vPos)[4], S_GROUND_HIT* pHit) override {
    pHit->fHeight = vPos[0] * 0.01f;
    pHit->vNormal[0] = -0.01f;
    pHit->vNormal[1] = 1.0f;
  }
  // False reports that nothing was pushed out, and the output record is left unwritten.
  bool StageCollPushOut(CActData*, const float (&)[4], const float (&)[4], S_STAGE_PUSH_OUT*) override {
    return false;
  }
  void ReactToWall(CActData*, const S_STAGE_PUSH_OUT&) override {}
  void ReactToPlatform(CActData*, float) override {}
};

// Both benchmarks build their own set, outside the timed loop. The actors hold raw pointers to
// pUnit and the motion, and the scene's memory comes from pRegion, so member order matters:
// pRegion is declared before the allocator and is therefore destroyed after it.
struct S_ACTORS {
  std::unique_ptr<CUnitMotionData> pUnit = std::make_unique<CUnitMotionData>();
  std::vector<std::unique_ptr<CActData>> actors;
  static constexpr size_t kRegion = 4u << 20;
  std::unique_ptr<uint8_t, decltype(&std::free)> pRegion{nullptr, &std::free};
  zeb2::CMemoryAllocator allocator;
  zeb2::CScene* pScene = nullptr;
  zeb2::CMotionData* pWalk = nullptr;

  S_ACTORS() {
    pRegion.reset(static_cast<uint8_t*>(std::aligned_alloc(64, kRegion)));
    allocator.Initialize(pRegion.get(), kRegion, 4, 4, 16);
    pScene = zeb2::CScene::Create(nullptr, 1u << 20, &allocator);
    tools::A1gTrack root;
    root.dwKind = zeb2::kMotionTrackQuatPos;
    root.dwBone = 1;
    // The curves follow the order of the track kind: an identity quaternion (0, 0, 0, 1), then x
    // and y held at 0. The z curve added next runs from 0 to 100 over 40 frames, 2.5 units a
    // frame.
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) root.aCurves.push_back(tools::A1gConstantCurve(f, 40.0f));
    root.aCurves.push_back(tools::A1gLinearCurve(0.0f, 100.0f, 40.0f));
    tools::A1gEntry entry;
    entry.aTracks = {root};
    tools::A1gFile file;
    file.fLength = 40.0f;
    file.aEntries = {entry};
    const std::vector<uint8_t> abyFile = tools::BuildA1gFile(file);
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    pWalk = pScene != nullptr ? pScene->LoadMotionData(&stream) : nullptr;
    pUnit->m_apRowMotion[1] = pWalk;
    pUnit->m_aMotionRows[1].adwFlags[0] = 1u << 11;  // walking rows
    // Row 1 names itself as its successor, so the walk repeats however many iterations the
    // benchmark runs.
    pUnit->m_aMotionRows[1].wNextMotion = 1;
    pUnit->m_aMotionRows[1].byTransitionFrames = 6;
    pUnit->m_aMotionRows[1].cLaunchH = -1;
    for (int i = 0; i < kActorCount; ++i) {
      auto pActor = std::make_unique<CActData>();
      pActor->SetOps(GetActKindOps(kActKindOfficer));
      pActor->Activate();
      pActor->m_nActKind = kActKindOfficer;
      pActor->m_pUnitData = pUnit.get();
      // The unit data must be set by now, since the motion number refers to a row in it. The start
      // frame is written afterwards so that the staggered value is the one that stays.
      SetMotion(pActor.get(), 1);
      // Start frames 0 to 29 are shared by 20 actors each and lie below the length of 40, which
      // keeps the actors from all reaching the end on the same frame.
      pActor->m_fMotionFrame = static_cast<float>(i % 30);
      pActor->m_fYaw = static_cast<float>(i) * 0.01f;
      pActor->m_fSlopeAngle = 0.1f;
      pActor->m_bBlinkPhase = static_cast<uint8_t>(i % 3);
      pActor->m_fBlinkTimer = 5.0f;
      actors.push_back(std::move(pActor));
    }
  }
  // The actors go first because they point at the motion; the motion and the scene are then
  // released while the allocator is still attached to its region.
  ~S_ACTORS() {
    actors.clear();
    if (pWalk != nullptr) pWalk->Release();
    if (pScene != nullptr) pScene->Release();
    allocator.Detach();
  }
};

void BM_ActUpdateTimers(benchmark::State& state) {
  S_ACTORS set;
  // After SkipWithError the timed loop runs no iterations, so a failed load is reported instead of
  // timing actors without a motion.
  if (set.actors[0]->m_pMotionData == nullptr) state.SkipWithError("the walking motion did not load");
  for (auto _ : state) {
    for (auto& pActor : set.actors) pActor->UpdateTimers();
    benchmark::DoNotOptimize(set.actors[0]->m_fBlinkTimer);
  }
}
BENCHMARK(BM_ActUpdateTimers)->Unit(benchmark::kMicrosecond);

void BM_ActMoveAndUpdate(benchmark::State& state) {
  S_ACTORS set;
  CFlatGround ground;
  SetActGroundQuery(&ground);
  for (auto _ : state) {
    for (auto& pActor : set.actors) pActor->Move();
    for (auto& pActor : set.actors) pActor->Update();
    benchmark::DoNotOptimize(set.actors[0]->m_vPos[0]);
  }
  // The query is a local of this function, so the global pointer is cleared before it goes out of
  // scope.
  SetActGroundQuery(nullptr);
}
BENCHMARK(BM_ActMoveAndUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

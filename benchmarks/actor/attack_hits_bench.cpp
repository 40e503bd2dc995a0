// One battle frame of the attack-volume pass: 600 actors on the model world's chain in
// the bullet world benchmark's crowd, 100 officers at its core swinging blades at body
// height through their neighbours; after the first frame the hit memory holds those
// already struck. Budget: 0.3 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/combat/attack_hits.h"
#include "actor/core/act_kinds.h"
#include "actor/action_mgr.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "benchmarks/bench_game_heap.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "actor/scene/act_model_world.h"
#include "tools/engine/m1g_builder.h"

namespace {

constexpr int kAtkBenchActors = 600;
constexpr uint32_t kAtkBenchBones = 43;

S_MATRIX44 AtkBenchTranslation(float x, float y, float z) {
  S_MATRIX44 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

struct S_ATTACK_HITS_BENCH_SCENE {
  static constexpr size_t kRegion = 4u << 20;
  std::unique_ptr<uint8_t, decltype(&std::free)> pRegion{nullptr, &std::free};
  zeb2::CMemoryAllocator allocator;
  zeb2::CScene* pScene = nullptr;
  zeb2::CModelData* pModel = nullptr;
  bench::CBenchGameHeap gameHeap;  // the model world's entry pools
  std::unique_ptr<CActModelWorld> pWorld = std::make_unique<CActModelWorld>();
  std::unique_ptr<CUnitMotionData> pUnit = std::make_unique<CUnitMotionData>();
  std::vector<std::unique_ptr<CActData>> actors;
  std::unique_ptr<CModelObj[]> aEntries = std::make_unique<CModelObj[]>(kAtkBenchActors);
  std::vector<std::vector<S_MATRIX44>> nodes = std::vector<std::vector<S_MATRIX44>>(kAtkBenchActors);
  CActionMgr mgr;
  S_ATTACK_HIT_WORK work;

  S_ATTACK_HITS_BENCH_SCENE() {
    pRegion.reset(static_cast<uint8_t*>(std::aligned_alloc(64, kRegion)));
    allocator.Initialize(pRegion.get(), kRegion, 4, 4, 16);
    pScene = zeb2::CScene::Create(nullptr, 1u << 20, &allocator);
    tools::M1gFile file;
    file.bGeometry = true;
    file.meshGroups.push_back(tools::M1gMeshGroup{});
    tools::M1gSkeleton skeleton;
    for (uint32_t i = 0; i < kAtkBenchBones; ++i) {
      skeleton.boneMap.push_back(static_cast<int16_t>(i));
      skeleton.restPoses.push_back(tools::M1gRestPose(i == 0 ? -1 : 0, 0.0f, 0.0f, 0.0f));
    }
    file.skeletons.push_back(skeleton);
    const std::vector<uint8_t> abyFile = tools::BuildM1g(file);
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    pModel = pScene != nullptr ? pScene->LoadModelData(&stream, false) : nullptr;

    // Motion 320 sweeps kind 20 on bone 20 for its whole length.
    S_ATTACK_ROW& row = pUnit->m_aAttackRows[0];
    row.aHit[0].byVolumeKind = 20;
    row.aHit[0].byStartFrame = 0;
    row.aHit[0].byEndFrame = 254;
    row.aHit[1].byVolumeKind = 0xff;
    row.abyProjectile[0][0] = row.abyProjectile[1][0] = 0xff;
    row.byAttackLevel = 3;

    mgr.m_pModelWorld = pWorld.get();
    work.m_pActionMgr = &mgr;
    for (int i = 0; i < kAtkBenchActors; ++i) {
      actors.push_back(std::make_unique<CActData>());
      CActData& a = *actors.back();
      a.SetOps(GetActKindOps(kActKindOfficer));
      a.Activate();
      a.m_nOfficer = static_cast<int16_t>(i < 150 ? i : 250 + i % 50);
      a.m_nActKind = kActKindOfficer;
      a.m_nNextMotion = -1;
      a.m_pUnitData = pUnit.get();
      a.m_nMotion = 10;
      // The bullet world's crowd: a spiral out to 5000, the officers at its dense core.
      const float fAngle = 0.37f * static_cast<float>(i);
      const float fRadius = 200.0f + 8.0f * static_cast<float>(i);
      a.m_vPos[0] = 5000.0f + fRadius * std::cos(fAngle);
      a.m_vPos[2] = 5000.0f + fRadius * std::sin(fAngle);
      a.m_vPos[3] = 1.0f;
      CModelObj& entry = aEntries[i];
      entry.m_Model.pModelData = pModel;
      nodes[i].assign(kAtkBenchBones, AtkBenchTranslation(a.m_vPos[0], 0.0f, a.m_vPos[2]));
      entry.m_Model.pNodeMatrices = nodes[i].data();
      entry.m_wFlags = kEntryInUse | kEntryNodesComplete;
      entry.m_pOwner = &a;
      entry.m_bKind = kEntryKindBody;
      a.m_pModelObj = &entry;
      if (i > 0) aEntries[i - 1].m_pNext = &entry;
      // Two of every three officers swing, 100 in all; their blades pass overhead.
      if (i < 150 && i % 3 != 2) {
        a.m_nMotion = 320;
        a.m_fMotionFrame = 10.0f;
        a.m_fMotionSpeed = 1.0f;
        nodes[i][20] = AtkBenchTranslation(a.m_vPos[0] - 100.0f, 80.0f, a.m_vPos[2]);
      }
    }
    pWorld->m_pHead = &aEntries[0];
    pWorld->m_pActorEnd = nullptr;
  }
  ~S_ATTACK_HITS_BENCH_SCENE() {
    // The chain is this scene's, not the world's own entries.
    pWorld->m_pHead = nullptr;
    for (int i = 0; i < kAtkBenchActors; ++i) aEntries[i].m_Model.pModelData = nullptr;
    actors.clear();
    if (pModel != nullptr) pModel->Release();
    if (pScene != nullptr) pScene->Release();
    allocator.Detach();
  }
};

void BM_ProcessAttackHits(benchmark::State& state) {
  S_ATTACK_HITS_BENCH_SCENE scene;
  if (scene.pModel == nullptr) {
    state.SkipWithError("the skeleton did not load");
    return;
  }
  ProcessAttackHits(&scene.work);  // the first frame stores the poses
  for (auto _ : state) {
    ProcessAttackHits(&scene.work);
    benchmark::DoNotOptimize(scene.work.m_vHitPoint[0]);
  }
}
BENCHMARK(BM_ProcessAttackHits)->Unit(benchmark::kMicrosecond);

}  // namespace

// One battle frame of the actor model world for 600 bodies of 60 nodes on its real
// channels, every owner blending from a previous motion with an older one fading (the
// heaviest motion posting): steps A to D and the frame's last flip. The main thread's
// share of the frame is the posting; its budget is 0.6 ms. The flips wait blocked on
// the workers, so the main thread's CPU time ("CPU") is the posting alone, and the
// workers' CPU time per frame is given beside it ("workers_us"); "Time" is the wall
// time of the whole frame, waits included.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/unit_motion_data.h"
#include "actor/scene/model_entry.h"
#include "actor/motion/act_motion_commands.h"
#include "benchmarks/bench_game_heap.h"
#include "benchmarks/bench_motion.h"
#include "engine/scene/channels/worker_channel.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"
#include "engine/system/safe_memory_allocator.h"
#include "tools/engine/a1g_builder.h"
#include "tools/engine/m1g_builder.h"

namespace {

constexpr uint32_t kWorldBodies = 600;
constexpr uint32_t kWorldBodyNodes = 60;
constexpr uint32_t kWorldMotionKeys = 30;
constexpr size_t kWorldSceneRegion = 16u << 20;
constexpr size_t kWorldRegion = 96u << 20;
constexpr size_t kWorldSystemBlock = 8u << 20;

std::vector<uint8_t> BuildWorldBody() {
  tools::M1gFile f;
  f.bGeometry = true;
  f.meshGroups.push_back(tools::M1gMeshGroup{});
  tools::M1gSkeleton skeleton;
  for (uint32_t n = 0; n < kWorldBodyNodes; ++n) {
    skeleton.boneMap.push_back(static_cast<int16_t>(n));
    skeleton.restPoses.push_back(tools::M1gRestPose(n == 0 ? -1 : static_cast<int32_t>(n - 1), 0.0f, 1.0f, 0.0f));
  }
  f.skeletons.push_back(skeleton);
  return tools::BuildM1g(f);
}

double WorldCpuMicroseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

void BM_ModelWorldStepsAToDFor600Bodies(benchmark::State& state) {
  // The engine system the channels' workers run under.
  void* pSystemBlock = std::aligned_alloc(4096, kWorldSystemBlock);
  zeb2::CDX9System::Create(pSystemBlock, kWorldSystemBlock);
  void* pSceneRegion = std::aligned_alloc(64, kWorldSceneRegion);
  void* pWorldRegion = std::aligned_alloc(64, kWorldRegion);
  zeb2::CMemoryAllocator sceneHeap;
  sceneHeap.Initialize(pSceneRegion, kWorldSceneRegion, 4, 4, 16);
  // The workers allocate from it too.
  zeb2::CSafeMemoryAllocator worldHeap;
  worldHeap.Initialize(pWorldRegion, kWorldRegion, 4, 4, 16);
  zeb2::CScene* pScene = zeb2::CScene::Create(nullptr, 12u << 20, &sceneHeap);
  zeb2::CMotionData* apMotion[3] = {};
  zeb2::CModelData* pBody = nullptr;
  if (pScene != nullptr) {
    for (uint32_t i = 0; i < 3; ++i) {
      const std::vector<uint8_t> abyFile = bench::BuildPoseMotion(1.0f + static_cast<float>(i), kWorldBodyNodes, kWorldMotionKeys);
      zeb2::CByteArrayInputStream stream;
      stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
      apMotion[i] = pScene->LoadMotionData(&stream);
    }
    const std::vector<uint8_t> abyBody = BuildWorldBody();
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyBody.data(), 0, static_cast<uint32_t>(abyBody.size()));
    pBody = pScene->LoadModelData(&stream, false);
  }
  bench::CBenchGameHeap gameHeap;  // the world's entry pools
  auto pWorld = std::make_unique<CActModelWorld>();
  auto pUnit = std::make_unique<CUnitMotionData>();
  std::vector<CActData> actors(kWorldBodies);
  if (apMotion[0] == nullptr || apMotion[1] == nullptr || apMotion[2] == nullptr || pBody == nullptr) {
    state.SkipWithError("model or motions not loaded");
  } else if (!pWorld->Setup(&worldHeap)) {
    state.SkipWithError("model world not set up");
  } else {
    pUnit->m_aMotionRows[7].adwFlags[0] = kRowTurnHalf;
    const float vCloth[4] = {};
    for (uint32_t i = 0; i < kWorldBodies; ++i) {
      CActData& a = actors[i];
      a.SetOps(&g_ActHumanOps);
      a.Activate();
      a.m_nOfficer = static_cast<int32_t>(i);
      a.m_pUnitData = pUnit.get();
      a.m_pMotionData = apMotion[0];
      a.m_nMotion = 400;
      a.m_fMotionFrame = -6.0f;
      a.m_fBlendLength = 12.0f;
      a.m_fRealFrame = 10.0f + static_cast<float>(i % 50);
      a.m_pPrevMotion = apMotion[1];
      a.m_fPrevFrame = 60.0f + static_cast<float>(i % 30);
      a.m_nPrevMotion = 7;
      a.m_pOlderMotion = apMotion[2];
      a.m_fOlderFrame = 20.0f;
      a.m_fOlderWeight = 0.3f;
      a.m_vAnchorPos[0] = static_cast<float>(i % 25) * 200.0f;
      a.m_vAnchorPos[2] = static_cast<float>(i / 25) * 200.0f;
      CModelObj* pEntry = pWorld->FindFreeEntry();
      pEntry->m_pOwner = &a;
      pEntry->m_bKind = kEntryKindBody;
      pEntry->m_cChannel = static_cast<int8_t>(i % 4);
      pEntry->m_wModelId = 72;
      pEntry->m_bMaxLod = 1;
      pEntry->m_wFlags = kEntryInUse;
      a.m_pModelObj = pEntry;
      BindModelEntry(pEntry, &worldHeap, pBody, nullptr, vCloth);
      pWorld->InsertEntry(pEntry);
    }
    double fWorkerMicros = 0.0;
    double afStepMicros[3] = {};
    for (auto _ : state) {
      const double fProcess0 = WorldCpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
      const double fThread0 = WorldCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
      pWorld->PostMotionUpdates();
      const double fThreadA = WorldCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
      pWorld->PostNodeUpdates();
      const double fThreadB = WorldCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
      pWorld->PostRiderUpdates();
      pWorld->CompleteFrame();
      pWorld->FlipChannels();
      const double fThreadEnd = WorldCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
      afStepMicros[0] += fThreadA - fThread0;
      afStepMicros[1] += fThreadB - fThreadA;
      afStepMicros[2] += fThreadEnd - fThreadB;
      fWorkerMicros += WorldCpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - fProcess0 - (fThreadEnd - fThread0);
    }
    // Main-thread CPU of step A, of step B, and of steps C and D with the last flip.
    state.counters["A_us"] = benchmark::Counter(afStepMicros[0], benchmark::Counter::kAvgIterations);
    state.counters["B_us"] = benchmark::Counter(afStepMicros[1], benchmark::Counter::kAvgIterations);
    state.counters["CD_us"] = benchmark::Counter(afStepMicros[2], benchmark::Counter::kAvgIterations);
    state.counters["workers_us"] = benchmark::Counter(fWorkerMicros, benchmark::Counter::kAvgIterations);
    uint32_t dwPosed = 0;
    for (const CActData& a : actors) dwPosed += (a.m_pModelObj->m_wFlags & kEntryNodesComplete) != 0 ? 1 : 0;
    state.counters["posed"] = dwPosed;
  }
  pWorld->EndBattle();
  pWorld->Release();
  pWorld.reset();
  if (pBody != nullptr) pBody->Release();
  for (zeb2::CMotionData* p : apMotion) {
    if (p != nullptr) p->Release();
  }
  if (pScene != nullptr) pScene->Release();
  std::free(pWorldRegion);
  std::free(pSceneRegion);
  while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
  std::free(pSystemBlock);
}
BENCHMARK(BM_ModelWorldStepsAToDFor600Bodies)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

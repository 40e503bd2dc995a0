// The actor side of one whole battle frame: the manager's entry points in the battle
// screen's order (action pass, players, visibility, step A, contacts, tick, steps B
// and C, hits with the wait for the workers, end of frame) and the actor draw of view
// 0 on the headless device, over 600 posed bodies with their model entries on the
// model world's real worker channels, on the battle-sized ground. The whole process
// (main thread and model workers) is pinned to one core, so "Time" is the frame's
// whole cost on that core; its budget is 2.1 ms. The counters split it: the main
// thread's CPU per step (the waits for the workers included in "hits_us") and the
// workers' CPU ("workers_us").
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/act_blob_shadows.h"
#include "actor/combat/actor_contacts.h"
#include "actor/core/act_cloth_sway.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_model_world.h"
#include "actor/core/act_reserve.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr.h"
#include "actor/core/bullet_world.h"
#include "actor/core/unit_motion_data.h"
#include "actor/model_entry.h"
#include "actor/motion/act_ground_query.h"
#include "actor/motion/actor_ground_query.h"
#include "benchmarks/bench_ground_stage.h"
#include "battle/state/troops/player_info.h"
#include "benchmarks/bench_motion.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "engine/system/safe_memory_allocator.h"
#include "tools/m1g_builder.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace battle_actor_frame_bench {

constexpr int kFrameActors = 600;
constexpr uint32_t kFrameBodyNodes = 60;
constexpr uint32_t kFrameMotionKeys = 30;
constexpr size_t kFrameSceneRegion = 16u << 20;
constexpr size_t kFrameWorldRegion = 96u << 20;

double FrameCpuMicroseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

std::vector<uint8_t> BuildFrameBody() {
  tools::M1gFile f;
  f.bGeometry = true;
  f.meshGroups.push_back(tools::M1gMeshGroup{});
  tools::M1gSkeleton skeleton;
  for (uint32_t n = 0; n < kFrameBodyNodes; ++n) {
    skeleton.boneMap.push_back(static_cast<int16_t>(n));
    skeleton.restPoses.push_back(tools::M1gRestPose(n == 0 ? -1 : static_cast<int32_t>(n - 1), 0.0f, 1.0f, 0.0f));
  }
  f.skeletons.push_back(skeleton);
  return tools::BuildM1g(f);
}

// The steps whose main-thread CPU the counters report, in frame order.
enum E_FRAME_STEP : uint32_t { kStepAction, kStepVisibility, kStepA, kStepContacts, kStepTick, kStepBC, kStepHits, kStepEnd, kStepDraw, kStepCount };
constexpr const char* kFrameStepNames[kStepCount] = {"action_us",   "visibility_us", "stepA_us", "contacts_us", "tick_us",
                                                     "stepsBC_us", "hits_us",       "end_us",   "draw_us"};

struct SBattleActorFrame {
  SBattleActorFrame() {
    if (!stage.bReady) return;
    SetActGroundQuery(GetActorGroundQuery());
    pSceneRegion = std::aligned_alloc(64, kFrameSceneRegion);
    pWorldRegion = std::aligned_alloc(64, kFrameWorldRegion);
    sceneHeap.Initialize(pSceneRegion, kFrameSceneRegion, 4, 4, 16);
    worldHeap.Initialize(pWorldRegion, kFrameWorldRegion, 4, 4, 16);
    pScene = zeb2::CScene::Create(nullptr, 12u << 20, &sceneHeap);
    if (pScene == nullptr) return;
    for (uint32_t i = 0; i < 2; ++i) {
      const std::vector<uint8_t> abyFile =
          bench::BuildPoseMotion(1.0f + static_cast<float>(i), kFrameBodyNodes, kFrameMotionKeys);
      zeb2::CByteArrayInputStream stream;
      stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
      apMotion[i] = pScene->LoadMotionData(&stream);
      if (apMotion[i] == nullptr) return;
    }
    const std::vector<uint8_t> abyBody = BuildFrameBody();
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyBody.data(), 0, static_cast<uint32_t>(abyBody.size()));
    pBody = pScene->LoadModelData(&stream, false);
    if (pBody == nullptr) return;
    // The model world with its four worker channels: made after the pinning, so the
    // workers share the core.
    if (!models->Setup(&worldHeap)) return;
    models->m_pBlobShadows = shadows.get();
    shadows->LoadShadowShaders(stage.device.pDevice);

    for (int n = 0; n < 512; ++n) {
      S_MOTION_ROW& row = unit->m_aMotionRows[n];
      row.wNextMotion = 0;
      for (auto& cue : row.awCue) cue[0] = cue[1] = 0xff;
    }
    unit->m_aMotionRows[1].adwFlags[0] = 1u << 17;  // a walk
    mgr.m_pActWorld = world.get();
    mgr.m_pModelWorld = models.get();
    mgr.m_pBulletWorld = bullets.get();
    mgr.m_pReserve = reserve.get();
    mgr.m_pClothSway = &sway;
    mgr.m_pContacts = &contacts;
    mgr.m_pBlobShadows = shadows.get();
    contacts.m_pTree = tree.get();
    InitContactTree(tree.get());
    InitClothSway(&sway, kDefaultClothSwayDirection);
    world->ResetAll();
    reserve->ResetAll();
    bullets->Reset();
    SetBattleActionMgr(&mgr);
    SetActBattleRunning(true);

    // The player's view over the whole crowd.
    pViews = CreateBattleViewSet();
    if (pViews == nullptr) return;
    // The camera as the culling benchmark sets it; with no player in the battle the
    // players' step leaves the view as it is.
    dwSavedPlayers = GetPlayerInfo().m_dwPlayerCount;
    GetPlayerInfo().m_dwPlayerCount = 0;
    const S_VECTOR4 vEye = {4000.0f, 3000.0f, -1500.0f, 1.0f};
    const S_VECTOR4 vTarget = {4000.0f, 0.0f, 3500.0f, 1.0f};
    pViews->GetPlayerView(0)->zeb2::CCamera::Setup(&vEye, &vTarget, zeb2::GetVec4UnitY(), 0.0f, 0.9f, 10.0f, 20000.0f,
                                                    16.0f / 9.0f, 1.0f);
    pViews->GetPlayerView(0)->zeb2::CCamera::Update(true, true);

    const int16_t anMotions[] = {0, 1, 1, 5, 0, 1};
    actors.resize(kFrameActors);
    const float vCloth[4] = {};
    for (int i = 0; i < kFrameActors; ++i) {
      CActData& a = actors[static_cast<size_t>(i)];
      a.SetOps(GetActKindOps(1 + i % 5));
      a.Activate();
      a.m_nActKind = 1 + i % 5;
      a.m_nOfficer = static_cast<int16_t>(i % 150);
      a.m_pUnitData = unit.get();
      a.m_pMotionData = apMotion[i % 2];
      a.m_nMotion = anMotions[i % 6];
      a.m_fMotionEnd = 40.0f;
      a.m_fMotionFrame = static_cast<float>(i % 39);
      a.m_fRealFrame = a.m_fMotionFrame;
      a.m_fMotionSpeed = 1.0f;
      a.m_Life.m_fLife = 200.0f;
      a.m_fTickTimer = static_cast<float>(i % 13);
      const float fX = 2000.0f + 150.0f * static_cast<float>(i % 30);
      const float fZ = 2000.0f + 150.0f * static_cast<float>(i / 30);
      // The kinds' position slot takes its own arguments: the place is written as is.
      a.m_vPos[0] = a.m_vAnchorPos[0] = fX;
      a.m_vPos[2] = a.m_vAnchorPos[2] = fZ;
      a.m_vPos[3] = a.m_vAnchorPos[3] = 1.0f;
      CModelObj* pEntry = models->FindFreeEntry();
      if (pEntry == nullptr) return;
      pEntry->m_pOwner = &a;
      pEntry->m_bKind = kEntryKindBody;
      pEntry->m_cChannel = static_cast<int8_t>(i % 4);
      pEntry->m_wModelId = 72;
      pEntry->m_bMaxLod = 1;
      // Seen in the frame before: the visibility pass keeps the entry while it sees it.
      pEntry->m_wFlags = kEntryInUse | kEntrySeenView0;
      a.m_pModelObj = pEntry;
      BindModelEntry(pEntry, &worldHeap, pBody, nullptr, vCloth);
      models->InsertEntry(pEntry);
      world->m_ActorList.Append(&a);
    }
    bReady = true;
  }
  ~SBattleActorFrame() {
    if (world != nullptr) world->DeactivateAll();
    models->EndBattle();
    models->Release();
    shadows->ReleaseShadowShaders();
    DestroyBattleViewSet();
    GetPlayerInfo().m_dwPlayerCount = dwSavedPlayers;
    SetBattleActionMgr(nullptr);
    SetActBattleRunning(false);
    SetActGroundQuery(nullptr);
    if (pBody != nullptr) pBody->Release();
    for (zeb2::CMotionData* p : apMotion) {
      if (p != nullptr) p->Release();
    }
    if (pScene != nullptr) pScene->Release();
    std::free(pWorldRegion);
    std::free(pSceneRegion);
  }

  // One frame; the main thread's CPU of each step is added to afStep.
  void RunFrame(double (&afStep)[kStepCount]) {
    double fLast = FrameCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
    auto mark = [&](E_FRAME_STEP eStep) {
      const double fNow = FrameCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
      afStep[eStep] += fNow - fLast;
      fLast = fNow;
    };
    mgr.UpdateWorldObjects();
    mark(kStepAction);
    mgr.UpdatePlayers();
    mgr.UpdateVisibility();
    mark(kStepVisibility);
    models->PostMotionUpdates();
    mark(kStepA);
    ResolveActorContacts(&contacts, models->m_pHead, models->m_pActorEnd, models->m_bPrevNear);
    mark(kStepContacts);
    mgr.TickActors();
    mark(kStepTick);
    models->PostNodeUpdates();
    models->PostRiderUpdates();
    mark(kStepBC);
    mgr.UpdateHits();
    mark(kStepHits);
    mgr.EndFrame();
    mark(kStepEnd);
    mgr.Draw(0);
    mark(kStepDraw);
    for (CActData& a : actors) {
      // Keep the mix: each actor loops its motion and stays alive.
      if (a.m_fMotionFrame >= a.m_fMotionEnd) a.m_fMotionFrame = 0.0f;
      a.m_Life.m_fLife = 200.0f;
    }
  }

  bench::SGroundStage& stage = bench::GroundStage();
  void* pSceneRegion = nullptr;
  void* pWorldRegion = nullptr;
  zeb2::CMemoryAllocator sceneHeap;
  zeb2::CSafeMemoryAllocator worldHeap;  // the workers allocate from it too
  zeb2::CScene* pScene = nullptr;
  zeb2::CMotionData* apMotion[2] = {};
  zeb2::CModelData* pBody = nullptr;
  CBattleViewSet* pViews = nullptr;
  std::unique_ptr<CUnitMotionData> unit = std::make_unique<CUnitMotionData>();
  std::unique_ptr<CActWorld> world = std::make_unique<CActWorld>();
  std::unique_ptr<CActModelWorld> models = std::make_unique<CActModelWorld>();
  std::unique_ptr<CBulletWorld> bullets = std::make_unique<CBulletWorld>();
  std::unique_ptr<CActReserve> reserve = std::make_unique<CActReserve>();
  std::unique_ptr<CActBlobShadows> shadows = std::make_unique<CActBlobShadows>();
  std::unique_ptr<S_CONTACT_TREE> tree = std::make_unique<S_CONTACT_TREE>();
  S_ACTOR_CONTACTS contacts{};
  S_CLOTH_SWAY sway{};
  CActionMgr mgr;
  std::vector<CActData> actors;
  uint32_t dwSavedPlayers = 0;
  bool bReady = false;
};

void BM_BattleActorFrame600OneCore(benchmark::State& state) {
  // One core for the whole process before any worker exists.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(0, &cpus);
  if (sched_setaffinity(0, sizeof(cpus), &cpus) != 0) {
    state.SkipWithError("could not pin to one core");
    return;
  }
  {
    SBattleActorFrame frame;
    if (!frame.bReady) {
      state.SkipWithError("the battle frame could not be set up");
    } else {
      double afStep[kStepCount] = {};
      double fWorkers = 0.0;
      for (auto _ : state) {
        const double fProcess0 = FrameCpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
        const double fThread0 = FrameCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
        frame.RunFrame(afStep);
        fWorkers += FrameCpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - fProcess0 -
                    (FrameCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID) - fThread0);
      }
      for (uint32_t s = 0; s < kStepCount; ++s) {
        state.counters[kFrameStepNames[s]] = benchmark::Counter(afStep[s], benchmark::Counter::kAvgIterations);
      }
      state.counters["workers_us"] = benchmark::Counter(fWorkers, benchmark::Counter::kAvgIterations);
      uint32_t dwPosed = 0;
      for (const CActData& a : frame.actors) {
        dwPosed += a.m_pModelObj != nullptr && (a.m_pModelObj->m_wFlags & kEntryNodesComplete) != 0 ? 1 : 0;
      }
      state.counters["posed"] = dwPosed;
    }
  }
  CPU_ZERO(&cpus);
  for (int c = 0; c < CPU_SETSIZE; ++c) CPU_SET(c, &cpus);
  sched_setaffinity(0, sizeof(cpus), &cpus);
}
BENCHMARK(BM_BattleActorFrame600OneCore)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace battle_actor_frame_bench

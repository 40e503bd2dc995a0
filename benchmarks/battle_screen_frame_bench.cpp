// One whole battle frame as the battle screen runs it (RunBattleFrame with its real
// steps): the AI of 80 troops of sides 0 and 1 at war on a row of linked nodes, 300
// units and 150 active officer records, the rules step, and 600 posed actors with their
// model entries on the model world's real worker channels, on the battle-sized ground.
// The AI's world and the battle state live in the ground stage's game heap (it lays the
// heap once for the program). The whole process (main thread and model workers) is
// pinned to one core, so "Time" is the frame's whole cost on that core; its budget is
// 2.1 ms (1/8 of a 60 Hz frame). "workers_us" is the workers' share of it.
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
#include "battle/ai/battle_world.h"
#include "battle/ai/route/route_search.h"
#include "battle/ai/troop/troop_ai_record.h"
#include "battle/ai/unit/unit_ai_record.h"
#include "battle/ai/world/officer_ai_hooks.h"
#include "battle/state/core/battle_state.h"
#include "battle/state/core/game_mode_state.h"
#include "battle/state/tables/param_tables.h"
#include "battle/state/troops/player_info.h"
#include "benchmarks/bench_ground_stage.h"
#include "benchmarks/bench_motion.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "engine/system/safe_memory_allocator.h"
#include "game/battle/battle_frame.h"
#include "game/battle/main_routine.h"
#include "tools/m1g_builder.h"
#include "tools/param_table_writer.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace battle_screen_frame_bench {

constexpr int kScreenActors = 600;
constexpr uint32_t kScreenBodyNodes = 60;
constexpr uint32_t kScreenMotionKeys = 30;
// Both regions are MiB counts shifted into bytes, so they are multiples of the 64-byte alignment
// that aligned_alloc is asked for. The scene region (16 MiB) has to stay larger than the 12 MiB
// passed to CScene::Create in SetupActors.
constexpr size_t kScreenSceneRegion = 16u << 20;
constexpr size_t kScreenWorldRegion = 96u << 20;
// Area nodes are numbered from 1, so these are nodes 1 to 8, and loops over them run up to and
// including this count.
constexpr uint32_t kScreenNodes = 8;
constexpr uint32_t kScreenJob = 1;
// Frames run before measuring, so the thinks and the spots reach their rhythm.
constexpr uint32_t kScreenSettleFrames = 600;

// Reads one CPU clock in microseconds: 2 s and 500 ns become 2000000.5. Only the difference
// between two reads of the same clock is used.
double ScreenCpuMicroseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// Builds the body file in memory: one mesh group and a skeleton that is a single chain. Node 0
// gets parent -1 and node n gets n - 1, so node 59 hangs below 58 others, and the bone map sends
// each index to itself. The node count must match the one given to BuildPoseMotion.
std::vector<uint8_t> BuildScreenBody() {
  tools::M1gFile f;
  f.bGeometry = true;
  f.meshGroups.push_back(tools::M1gMeshGroup{});
  tools::M1gSkeleton skeleton;
  for (uint32_t n = 0; n < kScreenBodyNodes; ++n) {
    skeleton.boneMap.push_back(static_cast<int16_t>(n));
    skeleton.restPoses.push_back(tools::M1gRestPose(n == 0 ? -1 : static_cast<int32_t>(n - 1), 0.0f, 1.0f, 0.0f));
  }
  f.skeletons.push_back(skeleton);
  return tools::BuildM1g(f);
}

// Owns everything a battle frame touches and registers it in the program's globals. The
// constructor stops at the first step that fails and leaves bReady false, so a caller must test
// bReady before RunFrame. The destructor runs in either case, which is why it tests the scene
// objects for null.
struct SBattleScreenFrame {
  SBattleScreenFrame() {
    if (!stage.bReady) return;
    // The AI side comes first, and the actors are not set up at all when it fails.
    if (!SetupAi() || !SetupActors()) return;
    GetGameModeState().m_dwFlags = 0;
    routine.m_iResult = kRoutineResultRunning;
    ResetBattleFrameSteps();
    bReady = true;
  }
  ~SBattleScreenFrame() {
    // The actors are deactivated and the model world released while the actors, the body and the
    // world heap still exist, since the entries point to all of them.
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
    // The regions go last because the scene, its motions and body, and the model world live in
    // heaps laid over them. A region that was never allocated is null, which free ignores.
    std::free(pWorldRegion);
    std::free(pSceneRegion);
    // These three go in the reverse of the order in which SetupAi creates them.
    CRouteSearch::Destroy();
    CBattleWorld::Destroy();
    DestroyBattleState();
    GetGameModeState().m_nDifficulty = nSavedDifficulty;
    ParseJobFile(nullptr, 0);
  }

  // The battle state and the AI's world as the battle-AI frame benchmark lays them out.
  bool SetupAi() {
    std::vector<JobFileRecord> jobs(kJobCount, JobFileRecord{});
    for (JobFileRecord& job : jobs) job[0] = 1;
    jobs[kScreenJob][6] = 5;   // attack range 500
    jobs[kScreenJob][7] = 10;  // walks
    const std::vector<uint8_t> file = BuildJobFile(jobs);
    ParseJobFile(file.data(), file.size());
    SetOfficerAiHooks(S_OFFICER_AI_HOOKS{});
    // The game mode state is global and outlives this object, so the old difficulty is kept here
    // for the destructor to put back.
    nSavedDifficulty = GetGameModeState().m_nDifficulty;
    GetGameModeState().m_nDifficulty = 3;
    CBattleState* pState = CreateBattleState();
    if (pState == nullptr || !CBattleWorld::Create() || !CRouteSearch::Create()) return false;
    CBattleState& state = *pState;
    // Each mask has one bit per hostile side: side 0 holds 2 (bit 1) and side 1 holds 1 (bit 0),
    // so the two are at war with each other.
    state.m_Side[0].m_dwHostileMask = 1u << 1;
    state.m_Side[1].m_dwHostileMask = 1u << 0;
    for (uint32_t n = 1; n <= kScreenNodes; ++n) {
      S_AREA_NODE& node = state.m_AreaNode[n];
      node.m_nStatus = 0;
      node.m_vPos[0] = static_cast<float>(n * 4000);
      node.m_vPos[2] = 500.0f;
      uint32_t dwLink = 0;
      // Neighbours outside 1 to 8 are dropped: node 1 links only to 2, node 8 only to 7, and the
      // others both ways. For n = 1 the unsigned n - 1 is 0, which the lower bound rejects. dwLink
      // moves only on a kept link, so the links are packed from slot 0.
      for (uint32_t m : {n - 1, n + 1}) {
        if (m >= 1 && m <= kScreenNodes) node.m_Link[dwLink++] = {static_cast<uint8_t>(m), 2, 2};
      }
    }
    // Comes after the loop so that the routes are built over the finished row of nodes.
    g_pRouteSearch->BuildAll();
    CBattleWorld& ai = *GetBattleWorld();
    // Troops go in pairs of opposing sides, and a pair shares a node: troops 0 and 1 stand at node
    // 1, 2 and 3 at node 2, and 16 and 17 are back at node 1. Both sides are therefore present at
    // all eight nodes.
    for (uint32_t t = 0; t < kTroopCount; ++t) {
      S_TROOP& troop = state.m_Troop[t];
      InitTroopRecord(&troop, t);
      troop.m_dwSide = t % 2;
      troop.m_wFlags = 0;
      state.m_Side[t % 2].m_TroopList.Append(static_cast<uint8_t>(t));
      S_TROOP_AI& record = ai.m_TroopAi[t];
      record.m_dwTroop = t;
      record.m_dwFlags = kTroopAiActive;
      record.m_byNode = static_cast<uint8_t>(1 + (t / 2) % kScreenNodes);
      record.m_vPos[0] = static_cast<float>(record.m_byNode * 4000);
      record.m_vPos[2] = 500.0f;
    }
    // Units are dealt to the troops in turn, and each further round stands 100 further along x.
    // With 80 troops, unit 165 joins troop 5 at node 3 in round 2, so its x is 12000 + 200 =
    // 12200.
    for (uint32_t u = 0; u < kUnitCount; ++u) {
      const uint32_t t = u % kTroopCount;
      S_UNIT& unit = state.m_Unit[u];
      InitUnitRecord(&unit, u);
      unit.m_dwTroop = t;
      unit.m_dwJob = kScreenJob;
      unit.m_dwStrength = 1000;
      unit.m_dwAreaNode = 1 + (t / 2) % kScreenNodes;
      unit.m_vPos[0] = static_cast<float>(unit.m_dwAreaNode * 4000 + (u / kTroopCount) * 100);
      unit.m_vPos[2] = 500.0f;
      unit.m_byFlags = 0;
      state.m_Troop[t].m_Members.Append(static_cast<uint16_t>(u));
      // Reads the troop AI records, so the troop loop above must have filled them first.
      StartUnitAiRecord(&ai.m_UnitAi[u], u, ai.m_TroopAi, nullptr);
    }
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_AI& officer = ai.m_OfficerAi[i];
      officer.m_dwFlags |= kOfficerAiActive;
      officer.m_vPos[0] = static_cast<float>((1 + i % kScreenNodes) * 4000);
      officer.m_vPos[2] = 500.0f;
    }
    // The census is indexed from 0 while nodes count from 1, so slot 0 stands for node 1.
    for (uint32_t c = 0; c < kScreenNodes; ++c) ai.m_Census[c].m_byNode = static_cast<uint8_t>(1 + c);
    for (uint32_t n = 1; n <= kScreenNodes; ++n) {
      ai.m_NavMap.GetHash().MarkSideNear(n, 0);
      ai.m_NavMap.GetHash().MarkSideNear(n, 1);
    }
    return true;
  }

  // The posed crowd as the battle-actor frame benchmark lays it out.
  bool SetupActors() {
    SetActGroundQuery(GetActorGroundQuery());
    pSceneRegion = std::aligned_alloc(64, kScreenSceneRegion);
    pWorldRegion = std::aligned_alloc(64, kScreenWorldRegion);
    sceneHeap.Initialize(pSceneRegion, kScreenSceneRegion, 4, 4, 16);
    worldHeap.Initialize(pWorldRegion, kScreenWorldRegion, 4, 4, 16);
    pScene = zeb2::CScene::Create(nullptr, 12u << 20, &sceneHeap);
    if (pScene == nullptr) return false;
    for (uint32_t i = 0; i < 2; ++i) {
      const std::vector<uint8_t> abyFile =
          bench::BuildPoseMotion(1.0f + static_cast<float>(i), kScreenBodyNodes, kScreenMotionKeys);
      zeb2::CByteArrayInputStream stream;
      stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
      apMotion[i] = pScene->LoadMotionData(&stream);
      if (apMotion[i] == nullptr) return false;
    }
    const std::vector<uint8_t> abyBody = BuildScreenBody();
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyBody.data(), 0, static_cast<uint32_t>(abyBody.size()));
    pBody = pScene->LoadModelData(&stream, false);
    if (pBody == nullptr) return false;
    // The model world's workers start here. A new thread inherits the affinity of the thread that
    // creates it, so the pinning in the benchmark function must already have happened.
    if (!models->Setup(&worldHeap)) return false;
    models->m_pBlobShadows = shadows.get();
    shadows->LoadShadowShaders(stage.device.pDevice);

    for (int n = 0; n < 512; ++n) {
      S_MOTION_ROW& row = unit->m_aMotionRows[n];
      row.wNextMotion = 0;
      for (auto& cue : row.awCue) cue[0] = cue[1] = 0xff;
    }
    unit->m_aMotionRows[1].adwFlags[0] = 1u << 17;  // a walk
    // The manager gets plain pointers; the objects stay owned by this struct. All are wired and
    // reset before SetBattleActionMgr makes the manager visible to the rest of the battle code.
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

    pViews = CreateBattleViewSet();
    if (pViews == nullptr) return false;
    dwSavedPlayers = GetPlayerInfo().m_dwPlayerCount;
    // With no player in the battle, the players' step leaves view 0 as it is aimed below.
    GetPlayerInfo().m_dwPlayerCount = 0;
    const S_VECTOR4 vEye = {4000.0f, 3000.0f, -1500.0f, 1.0f};
    const S_VECTOR4 vTarget = {4000.0f, 0.0f, 3500.0f, 1.0f};
    // The qualified name calls the camera's own Setup even if CView has one of the same name.
    pViews->GetPlayerView(0)->zeb2::CCamera::Setup(&vEye, &vTarget, zeb2::GetVec4UnitY(), 0.0f, 0.9f, 10.0f, 20000.0f,
                                                    16.0f / 9.0f, 1.0f);
    pViews->GetPlayerView(0)->zeb2::CCamera::Update(true, true);

    // Half of the slots hold motion 1, the row flagged as a walk above, so 300 of the 600 actors
    // walk.
    const int16_t anMotions[] = {0, 1, 1, 5, 0, 1};
    // Sized once, before the loop: the model entries and the actor list keep the addresses of
    // these elements, so growing the vector later would leave them dangling.
    actors.resize(kScreenActors);
    const float vCloth[4] = {};
    // Everything is derived from the index, so each run gets the same crowd. Actor 100 has kind 1,
    // officer 100, motion 0 at frame 22 and tick timer 9, and stands at x = 3500, z = 2450. The
    // whole grid covers x 2000 to 6350 and z 2000 to 4850.
    for (int i = 0; i < kScreenActors; ++i) {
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
      a.m_vPos[0] = a.m_vAnchorPos[0] = fX;
      a.m_vPos[2] = a.m_vAnchorPos[2] = fZ;
      a.m_vPos[3] = a.m_vAnchorPos[3] = 1.0f;
      CModelObj* pEntry = models->FindFreeEntry();
      if (pEntry == nullptr) return false;
      pEntry->m_pOwner = &a;
      pEntry->m_bKind = kEntryKindBody;
      // Deals the bodies evenly over the four worker channels, 150 to each.
      pEntry->m_cChannel = static_cast<int8_t>(i % 4);
      pEntry->m_wModelId = 72;
      pEntry->m_bMaxLod = 1;
      // Marked as seen in the frame before, because the visibility pass keeps an entry only while
      // it sees it.
      pEntry->m_wFlags = kEntryInUse | kEntrySeenView0;
      a.m_pModelObj = pEntry;
      // The entry is filled in and bound before InsertEntry links it into the model world's list.
      BindModelEntry(pEntry, &worldHeap, pBody, nullptr, vCloth);
      models->InsertEntry(pEntry);
      world->m_ActorList.Append(&a);
    }
    return true;
  }

  void RunFrame() {
    RunBattleFrame(routine);
    for (CActData& a : actors) {
      // Keep the mix: each actor loops its motion and stays alive.
      if (a.m_fMotionFrame >= a.m_fMotionEnd) a.m_fMotionFrame = 0.0f;
      a.m_Life.m_fLife = 200.0f;
    }
  }

  // Member initialisers run before the constructor's body, so the shared ground stage has been
  // requested by the time bReady is tested there.
  bench::SGroundStage& stage = bench::GroundStage();
  void* pSceneRegion = nullptr;
  void* pWorldRegion = nullptr;
  zeb2::CMemoryAllocator sceneHeap;
  zeb2::CSafeMemoryAllocator worldHeap;  // the workers allocate from it too
  zeb2::CScene* pScene = nullptr;
  zeb2::CMotionData* apMotion[2] = {};
  zeb2::CModelData* pBody = nullptr;
  CBattleViewSet* pViews = nullptr;
  // One motion table shared by all the actors, which hold plain pointers to it.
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
  CMainRoutine routine;
  uint32_t dwSavedPlayers = 0;
  int32_t nSavedDifficulty = 0;
  bool bReady = false;
};

void BM_BattleScreenFrameOneCore(benchmark::State& state) {
  // One core for the whole process before any worker exists.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(0, &cpus);
  // Pid 0 means the calling thread; threads it creates afterwards inherit the mask.
  if (sched_setaffinity(0, sizeof(cpus), &cpus) != 0) {
    state.SkipWithError("could not pin to one core");
    return;
  }
  {
    // The enclosing block ends this object's life, and with it the model world, before the
    // affinity is widened again below.
    SBattleScreenFrame frame;
    if (!frame.bReady) {
      state.SkipWithError("the battle frame could not be set up");
    } else {
      // Runs outside the measured loop, so these frames cost no reported time. The library may
      // call this function several times while it looks for an iteration count, and each call sets
      // up and settles anew.
      for (uint32_t f = 0; f < kScreenSettleFrames; ++f) frame.RunFrame();
      double fWorkers = 0.0;
      for (auto _ : state) {
        // The process clock counts all threads and the thread clock only this one, so the
        // difference of their advances is the workers' share: 2000 us for the process and 1200 us
        // for the main thread leave 800 us.
        const double fProcess0 = ScreenCpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
        const double fThread0 = ScreenCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
        frame.RunFrame();
        fWorkers += ScreenCpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - fProcess0 -
                    (ScreenCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID) - fThread0);
      }
      // fWorkers is a sum over all iterations; kAvgIterations divides it into a cost per frame.
      state.counters["workers_us"] = benchmark::Counter(fWorkers, benchmark::Counter::kAvgIterations);
      state.counters["battle_frames"] = static_cast<double>(GetGameModeState().m_dwFrame);
    }
  }
  // Asks for every CPU the set can name, and the kernel keeps those that exist. Without this,
  // later benchmarks in the same program would stay on core 0.
  CPU_ZERO(&cpus);
  for (int c = 0; c < CPU_SETSIZE; ++c) CPU_SET(c, &cpus);
  sched_setaffinity(0, sizeof(cpus), &cpus);
}
// Real time is needed because the default CPU time covers only the main thread; on one shared
// core, the wall clock also includes the workers' turns.
BENCHMARK(BM_BattleScreenFrameOneCore)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace battle_screen_frame_bench

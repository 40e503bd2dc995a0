// One whole battle frame as the battle screen runs it (RunBattleFrame with its real
// steps): the AI of 80 troops of sides 0 and 1 at war on a row of linked nodes, 300
// units and 150 active officer records, the rules step, and 600 posed actors with their
// model entries on the model world's real worker channels, on the battle-sized ground;
// the frame resources are the battle screen's own (AcquireFrameResources). The AI's
// world and the battle state live in the ground stage's game heap (it lays the heap
// once for the program). The whole process (main thread and model workers) is pinned
// to one core, so "Time" is the frame's whole cost on that core; its budget is 2.1 ms
// (1/8 of a 60 Hz frame). "workers_us" is the workers' share of it, "allocations" the
// operator new calls a frame makes once the battle has settled. The second
// benchmark is the battle screen's draw of that battle (DrawBattle) on the headless
// device, with one view and with two.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/game_systems.h"
#include "app/save/game_data.h"
#include "ai/battle_world.h"
#include "ai/route/route_search.h"
#include "ai/troop/troop_ai_record.h"
#include "ai/unit/unit_ai_record.h"
#include "ai/world/officer_ai_hooks.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "benchmarks/bench_ai_battle.h"
#include "benchmarks/bench_actor_crowd.h"
#include "benchmarks/bench_allocations.h"
#include "game/battle/battle_frame.h"
#include "game/battle/battle_setup_screen.h"
#include "game/battle/main_routine.h"
#include "platform/headless/gfx_log.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "tools/battle/param_table_writer.h"
#include "tools/sample/stage/sample_blob_shadow.h"

namespace battle_screen_frame_bench {

constexpr uint32_t kScreenNodes = 8;
constexpr uint32_t kScreenJob = 1;
// Frames run before measuring, so the thinks and the spots reach their rhythm.
constexpr uint32_t kScreenSettleFrames = 600;

double ScreenMicroseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// The battle: its state and AI, the crowd, and the frame resources the battle screen
// acquires (the model world's buffers and workers, the contact tree, the list buffer,
// the scene targets of one view or two) on the ground stage's headless device.
struct SBattleScreenFrame {
  explicit SBattleScreenFrame(bool bTwoViews) {
    if (!bench::GroundStage().bReady || !SetupAi()) return;
    GetGameModeState().m_dwFlags = bTwoViews ? kGameModeFlagTwoPlayers : 0;
    crowd = std::make_unique<bench::SActorCrowd>();
    if (!crowd->bMade) return;
    SetupViews(bTwoViews);
    // The record start-up makes; it stays for the program, as in the game.
    if (GetSceneTargets() == nullptr && CreateSceneTargets() == nullptr) return;
    routine.AcquireFrameResources();
    if (!crowd->Populate()) return;
    LoadBlobShadowPrograms();
    if (!SetupStageScene(bTwoViews)) return;
    routine.m_iResult = kRoutineResultRunning;
    ResetBattleFrameSteps();
    bReady = true;
  }
  ~SBattleScreenFrame() {
    if (crowd != nullptr) {
      crowd->world->DeactivateAll();
      crowd->models->EndBattle();
    }
    routine.ReleaseFrameResources();
    ReleaseStageScene();
    crowd.reset();
    CRouteSearch::Destroy();
    CBattleWorld::Destroy();
    DestroyBattleState();
    GetGameModeState().m_dwFlags = 0;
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
    nSavedDifficulty = GetGameModeState().m_nDifficulty;
    GetGameModeState().m_nDifficulty = 3;
    CBattleState* pState = CreateBattleState();
    if (pState == nullptr || !CBattleWorld::Create() || !CRouteSearch::Create()) return false;
    LayOutBenchAiBattle(*pState, kScreenNodes, kScreenJob);
    return true;
  }

  // The views over the picture as the view set lays them out (one view the whole
  // picture, two one above the other), each aimed over the crowd.
  void SetupViews(bool bTwoViews) {
    const CGameData* pData = GetGameData();
    const auto fWidth = static_cast<float>(pData->GetResolutionWidth());
    const auto fHeight = static_cast<float>(pData->GetResolutionHeight());
    const float fViewHeight = bTwoViews ? fHeight * 0.5f : fHeight;
    for (uint32_t v = 0; v < (bTwoViews ? 2u : 1u); ++v) {
      const S_VIEW_PARAMS params{60.0f, 10.0f, 20000.0f, 0.0f, fViewHeight * static_cast<float>(v), fWidth, fViewHeight};
      crowd->pViews->GetPlayerView(v)->Setup(&params);
      crowd->AimView(v);
    }
  }

  // The blob shadows' programs as the sample data's archive holds them (the ground
  // stage has no archive), so the actors' draw draws their shadows.
  void LoadBlobShadowPrograms() {
    CActBlobShadows& shadows = *crowd->shadows;
    zeb2::CDX9GraphicsDevice* pDevice = bench::GroundStage().device.pDevice;
    const std::vector<uint8_t> vs = tools::BuildBlobShadowVertexProgram();
    const std::vector<uint8_t> ps = tools::BuildBlobShadowPixelProgram();
    if (shadows.m_pVertexProgram == nullptr) shadows.m_pVertexProgram = pDevice->CreateVertexShader(vs.data(), vs.size());
    if (shadows.m_pPixelProgram == nullptr) shadows.m_pPixelProgram = pDevice->CreatePixelShader(ps.data(), ps.size());
    if (shadows.m_pVertexProgram != nullptr) {
      shadows.m_hMatL2C = shadows.m_pVertexProgram->GetConstantByName(nullptr, "g_matL2C");
      shadows.m_hShadowParams = shadows.m_pVertexProgram->GetConstantByName(nullptr, "g_vShadowParams");
    }
  }

  // The battle screen's stage scene over the ground stage's near ground in each view,
  // with the views' plane blocks and the crowd's scene as the stage's render scene.
  bool SetupStageScene(bool bTwoViews) {
    CStageScene* pStage = CStageScene::Create();
    if (pStage == nullptr) return false;
    for (int v = 0; v < (bTwoViews ? 2 : 1); ++v) {
      pStage->m_apNearGround[v] = bench::GroundStage().pGround;
      pStage->m_apViewPlaneBlock[v] = &aafPlaneBlock[v];
    }
    pStage->m_bySplitScreen = bTwoViews ? 1 : 0;
    GetBattleScreenObjects().pStageScene = pStage;
    S_STAGE_RENDER render = GetStageRender();
    render.pDevice = bench::GroundStage().device.pDevice;
    render.pScene = crowd->pScene;
    SetStageRender(render);
    return true;
  }
  void ReleaseStageScene() {
    GetBattleScreenObjects().pStageScene = nullptr;
    SetStageRender(S_STAGE_RENDER{});
    CStageScene::Destroy();
  }

  void RunFrame() {
    RunBattleFrame(routine);
    crowd->KeepMix();
  }

  std::unique_ptr<bench::SActorCrowd> crowd;
  CMainRoutine routine;
  alignas(16) float aafPlaneBlock[2][24] = {};
  int32_t nSavedDifficulty = 0;
  bool bReady = false;
};

// Pins the whole process for its life to the first core it may run on (core 0, or the
// first one `taskset` gave it): made before any worker exists, so the model workers
// share the core.
class COneCore {
 public:
  COneCore() {
    CPU_ZERO(&m_Saved);
    if (sched_getaffinity(0, sizeof(m_Saved), &m_Saved) != 0) return;
    int nFirst = 0;
    while (nFirst < CPU_SETSIZE && !CPU_ISSET(nFirst, &m_Saved)) ++nFirst;
    if (nFirst == CPU_SETSIZE) return;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(nFirst, &cpus);
    bPinned = sched_setaffinity(0, sizeof(cpus), &cpus) == 0;
  }
  ~COneCore() {
    if (bPinned) sched_setaffinity(0, sizeof(m_Saved), &m_Saved);
  }
  COneCore(const COneCore&) = delete;
  COneCore& operator=(const COneCore&) = delete;
  bool bPinned = false;

 private:
  cpu_set_t m_Saved;
};

void BM_BattleScreenFrameOneCore(benchmark::State& state) {
  COneCore core;
  if (!core.bPinned) {
    state.SkipWithError("could not pin to one core");
    return;
  }
  SBattleScreenFrame frame(false);
  if (!frame.bReady) {
    state.SkipWithError("the battle frame could not be set up");
    return;
  }
  for (uint32_t f = 0; f < kScreenSettleFrames; ++f) frame.RunFrame();
  double fWorkers = 0.0;
  const uint64_t uAllocations0 = BenchAllocationCount();
  for (auto _ : state) {
    const double fProcess0 = ScreenMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
    const double fThread0 = ScreenMicroseconds(CLOCK_THREAD_CPUTIME_ID);
    frame.RunFrame();
    fWorkers += ScreenMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - fProcess0 -
                (ScreenMicroseconds(CLOCK_THREAD_CPUTIME_ID) - fThread0);
  }
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(BenchAllocationCount() - uAllocations0), benchmark::Counter::kAvgIterations);
  state.counters["workers_us"] = benchmark::Counter(fWorkers, benchmark::Counter::kAvgIterations);
  state.counters["battle_frames"] = static_cast<double>(GetGameModeState().m_dwFrame);
}
BENCHMARK(BM_BattleScreenFrameOneCore)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The battle screen's draw of that battle, one view or two (argument), each after a
// whole battle frame that is not timed: "Time" is DrawBattle alone on the same core,
// "cpu_us" the main thread's CPU in it; "device_calls" and "draws" count one draw's
// calls on the device. Per view: the scene target's clear, the stage's steps over the
// ground stage, the model world's passes, the actors' draw, the composite. The
// synthetic bodies carry no material, so the model passes submit no mesh; on the
// headless device the software clears of the targets weigh most.
void BM_BattleScreenDrawOneCore(benchmark::State& state) {
  COneCore core;
  if (!core.bPinned) {
    state.SkipWithError("could not pin to one core");
    return;
  }
  SBattleScreenFrame frame(state.range(0) == 2);
  if (!frame.bReady) {
    state.SkipWithError("the battle frame could not be set up");
    return;
  }
  for (uint32_t f = 0; f < kScreenSettleFrames; ++f) frame.RunFrame();
  // One draw recorded whole, outside the timing: the device calls it makes.
  plat::GfxLog& log = plat::GfxGetLog(bench::GroundStage().device.pDevice->GetD3DDevice());
  log.SetLimit(0);
  log.Clear();
  frame.RunFrame();
  log.Clear();
  frame.routine.DrawBattle();
  const size_t nDeviceCalls = log.Size();
  const size_t nDraws = log.Count(plat::GfxCall::DrawPrimitive) + log.Count(plat::GfxCall::DrawIndexedPrimitive) +
                        log.Count(plat::GfxCall::DrawPrimitiveUP) + log.Count(plat::GfxCall::DrawIndexedPrimitiveUP);
  log.Clear();
  log.SetLimit(1024);
  double fCpu = 0.0;
  const uint64_t uAllocations0 = BenchAllocationCount();
  for (auto _ : state) {
    frame.RunFrame();
    const double fWall0 = ScreenMicroseconds(CLOCK_MONOTONIC);
    const double fThread0 = ScreenMicroseconds(CLOCK_THREAD_CPUTIME_ID);
    frame.routine.DrawBattle();
    fCpu += ScreenMicroseconds(CLOCK_THREAD_CPUTIME_ID) - fThread0;
    state.SetIterationTime((ScreenMicroseconds(CLOCK_MONOTONIC) - fWall0) * 1e-6);
  }
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(BenchAllocationCount() - uAllocations0), benchmark::Counter::kAvgIterations);
  state.counters["cpu_us"] = benchmark::Counter(fCpu, benchmark::Counter::kAvgIterations);
  state.counters["device_calls"] = static_cast<double>(nDeviceCalls);
  state.counters["draws"] = static_cast<double>(nDraws);
}
BENCHMARK(BM_BattleScreenDrawOneCore)->ArgName("views")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace battle_screen_frame_bench

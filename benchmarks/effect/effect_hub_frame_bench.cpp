// The effect hub's battle frame with 48 running instances of the sample pack and 40
// projectile records placed on their projectiles every frame: on the
// main thread alone (the update, the view's submission and the slot's build as the
// registration ends), and with both effect workers (the main thread's part: the update
// and the submission posted, the frame's end, which waits for the workers; its CPU
// time is the main thread's, its real time the whole frame's). A steady frame takes
// nothing from the game heap, the hub heap (which holds the particle pools' buddy heap)
// or the engine allocator: their counts at frame 60 and frame 600 are reported and must
// match.
//
// Budgets (the effect layer's 0.3 ms of the 2.1 ms battle frame): 0.25 ms a frame on one
// thread; 0.1 ms of the main thread's with the workers. The effect layer's whole share
// on one core adds a battle's action effects to the hub frame (BM_EffectLayerFrame):
// 0.3 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "actor/bullets/bullet_world.h"
#include "actor/core/act_base.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_heap.h"
#include "benchmarks/bench_battle_views.h"
#include "effect/action_effect_world_impl.h"
#include "effect/actions/action_effect_kinds.h"
#include "effect/actions/action_effect_manager.h"
#include "effect/actions/action_effect_world.h"
#include "effect/bullet_effect_manager.h"
#include "effect/effect_hub.h"
#include "effect/normal_effect_object.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/scene/material_shader_table.h"
#include "tests/support/effect_layer_battle.h"
#include "tools/effect/effect_pack_writer.h"

namespace {

constexpr uint32_t kHubFrameInstances = 48;
constexpr uint32_t kHubFrameProjectiles = 40;

zeb2::CMaterialShaderTable g_FrameTable;

bool ReadHubFramePack(CEffectHub* pHub, const tools::S_EFFECT_PACK_FILES& files, bool bShaders) {
  const auto dwIndex = static_cast<uint32_t>(files.abyIndex.size());
  const auto dwData = static_cast<uint32_t>(files.abyData.size());
  return bShaders ? pHub->ReadEffectShaders(&g_FrameTable, files.abyIndex.data(), dwIndex, files.abyData.data(), dwData)
                  : pHub->ReadEffectDefinitions(files.abyIndex.data(), dwIndex, files.abyData.data(), dwData);
}

// The engine, a headless device, the game heap over a reservation block, the battle's
// view set, and the hub with the sample pack, its shaders and display lists, 48 of its
// instances running; made once.
CEffectHub* UseBattleHub() {
  static CEffectHub* s_pHub = []() -> CEffectHub* {
    static bench::SBattleViews s_Engine;
    if (!s_Engine.Start()) return nullptr;
    g_FrameTable.Init(s_Engine.pViews->m_pBattleScene);

    CEffectHub* pHub = CEffectHub::Create();
    const tools::S_EFFECT_PACK_FILES tables =
        tools::BuildEffectPack(tools::BuildEffectFixItems(tools::SampleEffectFixTables()));
    if (pHub == nullptr || !pHub->CreateHeap() || !pHub->CreateEffectSystem() ||
        !pHub->ReadEffectTables(tables.abyIndex.data(), static_cast<uint32_t>(tables.abyIndex.size()),
                                tables.abyData.data(), static_cast<uint32_t>(tables.abyData.size())) ||
        !ReadHubFramePack(pHub, tools::BuildEffectPack(tools::SampleEffectDefinitionItems()), false) ||
        !ReadHubFramePack(pHub, tools::BuildEffectPack(tools::SampleEffectShaderItems()), true) ||
        !pHub->CreateDisplayLists())
      return nullptr;
    pHub->ResetEffectCamera();
    // 48 instances in type order, started in front of the default camera.
    const S_VECTOR4 vAt = {0.0f, 100.0f, 400.0f, 1.0f};
    uint32_t dwRunning = 0;
    for (uint32_t t = 0; t < Effect::kEffectTypeCount && dwRunning < kHubFrameInstances; ++t) {
      for (uint32_t i = 0; i < pHub->GetInstanceCount(t) && dwRunning < kHubFrameInstances; ++i, ++dwRunning) {
        Effect::CNormalEffectObject* pInstance = pHub->GetInstances(t)[i];
        pInstance->m_dwFlags |= Effect::kNormalEffectRunning;
        pInstance->Start(vAt, 1.0f, Effect::kEffectOptionNoGroundAlign);
      }
    }
    // 40 projectiles, each with a record on one of the running types.
    static CBullet s_aBullets[kHubFrameProjectiles];
    for (uint32_t i = 0; i < kHubFrameProjectiles; ++i) {
      CBullet& bullet = s_aBullets[i];
      bullet.ResetRecord();
      bullet.m_vPos[0] = static_cast<float>(i) * 20.0f;
      bullet.m_vPos[2] = 400.0f;
      bullet.m_vAngles[0] = 0.1f * static_cast<float>(i % 7);
      bullet.m_vAngles[1] = 0.2f * static_cast<float>(i % 5);
      bullet.m_fSpin = 0.05f * static_cast<float>(i);
      for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
        if (pHub->GetInstanceCount(t) == 0) continue;
        pHub->GetProjectiles()->StartEffect(&bullet, t, 1.0f, nullptr);
        break;
      }
    }
    return pHub;
  }();
  return s_pHub;
}

// The counts a steady frame must leave as they are. (Operator new is not among them:
// the headless device's call log allocates for the records it keeps.)
struct S_HUB_FRAME_COUNTS {
  uint32_t dwGameHeapFree;
  uint32_t dwHubHeapUsed;
  uint32_t dwEngineUsed;
  bool operator==(const S_HUB_FRAME_COUNTS&) const = default;
};

S_HUB_FRAME_COUNTS TakeHubFrameCounts(CEffectHub* pHub) {
  zeb2::IMemoryAllocator* pEngine = GetGameHeap().GetEngineAllocator();
  return S_HUB_FRAME_COUNTS{GetGameHeap().GetFreeBytes(), pHub->GetHeap()->GetUsedSize(),
                        pEngine != nullptr ? pEngine->GetUsedSize() : 0};
}

// One battle frame of the hub's: its update, view 0's submission and the frame's end as
// the last view's draw makes it (the draw itself needs a battle's scene): the marks
// cleared once the workers have finished the frame. The next update never overlaps a
// worker still serving this frame, whose last pass builds the view's slot from the
// particles' primitives.
void RunHubFrame(CEffectHub* pHub) {
  pHub->Update();
  pHub->SubmitView(0);
  pHub->ClearPostedFlags();
}

void ReportHubSteadyCounts(benchmark::State& state, CEffectHub* pHub) {
  S_HUB_FRAME_COUNTS at60{};
  for (uint32_t dwFrame = 1; dwFrame <= 600; ++dwFrame) {
    RunHubFrame(pHub);
    if (dwFrame == 60) at60 = TakeHubFrameCounts(pHub);
  }
  const S_HUB_FRAME_COUNTS at600 = TakeHubFrameCounts(pHub);
  state.counters["particles"] = test_support::CountHubParticles(pHub);
  state.counters["game_heap_free_60"] = at60.dwGameHeapFree;
  state.counters["game_heap_free_600"] = at600.dwGameHeapFree;
  state.counters["hub_heap_used_60"] = at60.dwHubHeapUsed;
  state.counters["hub_heap_used_600"] = at600.dwHubHeapUsed;
  state.counters["engine_used_60"] = at60.dwEngineUsed;
  state.counters["engine_used_600"] = at600.dwEngineUsed;
  if (!(at60 == at600)) {
    static char s_szError[200];
    std::snprintf(s_szError, sizeof s_szError,
                  "a steady frame allocated: game heap free %u -> %u, hub heap %u -> %u, engine %u -> %u",
                  at60.dwGameHeapFree, at600.dwGameHeapFree, at60.dwHubHeapUsed, at600.dwHubHeapUsed,
                  at60.dwEngineUsed, at600.dwEngineUsed);
    state.SkipWithError(s_szError);
  }
}

// Budget: 0.25 ms a frame.
void BM_HubFrameOnOneThread(benchmark::State& state) {
  CEffectHub* pHub = UseBattleHub();
  if (pHub == nullptr) {
    state.SkipWithError("no hub");
    return;
  }
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubChannels);
  for (auto _ : state) RunHubFrame(pHub);
  ReportHubSteadyCounts(state, pHub);
}
BENCHMARK(BM_HubFrameOnOneThread)->Unit(benchmark::kMicrosecond);

// Budget: 0.1 ms of the main thread's a frame (the CPU column).
void BM_HubFrameWithBothWorkers(benchmark::State& state) {
  CEffectHub* pHub = UseBattleHub();
  if (pHub == nullptr || !pHub->CreateChannels()) {
    state.SkipWithError("no hub or no channels");
    return;
  }
  pHub->SetFlags(pHub->GetFlags() | kEffectHubChannels);
  for (auto _ : state) RunHubFrame(pHub);
  ReportHubSteadyCounts(state, pHub);
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubChannels);
  pHub->ReleaseChannels();
}
BENCHMARK(BM_HubFrameWithBothWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- the effect layer's whole frame ---------------------------------------------------
// The battle (tests/support/effect_layer_battle.h) is the crowd's: 600 actors with the
// 150 officers' action effects; its projectiles are the hub's 40 records above.

// The effect layer's frame: the battle's action effects (the hub's own manager runs the
// running game's world, which has no battle here) and the hub's frame.
void RunLayerFrame(CEffectHub* pHub, Effect::CActionEffectManager* pActions) {
  pActions->Update();
  RunHubFrame(pHub);
}

// Budget: 0.3 ms a frame, workers off.
void BM_EffectLayerFrame(benchmark::State& state) {
  CEffectHub* pHub = UseBattleHub();
  if (pHub == nullptr) {
    state.SkipWithError("no hub");
    return;
  }
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubChannels);
  auto pBattle = std::make_unique<test_support::S_LAYER_BATTLE>();
  Effect::CActionEffectManager* pActions = &pBattle->manager;
  for (auto _ : state) RunLayerFrame(pHub, pActions);
  S_HUB_FRAME_COUNTS at60{};
  for (uint32_t dwFrame = 1; dwFrame <= 600; ++dwFrame) {
    RunLayerFrame(pHub, pActions);
    if (dwFrame == 60) at60 = TakeHubFrameCounts(pHub);
  }
  const S_HUB_FRAME_COUNTS at600 = TakeHubFrameCounts(pHub);
  state.counters["live_slots"] = test_support::CountLiveSlots(pActions);
  state.counters["particles"] = test_support::CountHubParticles(pHub);
  state.counters["projectile_records"] = test_support::CountProjectileRecords(pHub);
  state.counters["steady_allocated"] = at60 == at600 ? 0 : 1;
  if (!(at60 == at600)) state.SkipWithError("a steady frame allocated");
}
BENCHMARK(BM_EffectLayerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

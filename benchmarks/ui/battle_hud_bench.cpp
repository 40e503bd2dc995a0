// One frame of the battle HUD manager in a two-player battle: the update, the world
// layout of both views, the screen layout, both views' world draws and the screen draw
// (queue and flush, no device), with six notices over actors shown in both views, the
// officer panels showing the officer last hit, the KO counts climbing, the level-up
// banners flashing and the struggle gauges up. Budget: 100 us a frame.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/core/game_heap.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "ui/hud/battle_hud_manager.h"
#include "ui/hud/hud_level_up_banner.h"
#include "ui/hud/hud_officer_panel.h"
#include "ui/hud/hud_popup_ring.h"
#include "ui/hud/hud_target_gauge.h"
#include "ui/services/hud_services.h"
#include "ui/draw/prim_queue.h"

namespace {

// Six actors standing in a row 500 units in front of both cameras.
class CBattleHudBenchActors final : public IHudActorServices {
 public:
  // Ids below 150 map to themselves, so actors 0 to 5 double as officers 0 to 5 and no lookup
  // table is needed.
  uint32_t GetActorOfficerEntry(uint32_t dwActor) override { return dwActor < 150 ? dwActor : kHudNoOfficerEntry; }
  bool GetActorLife(uint32_t dwActor, S_HUD_LIFE* pLife) override {
    // Ids from 6 up are refused before pLife is written, so a caller must test the result before
    // reading it.
    if (dwActor >= 6) return false;
    *pLife = S_HUD_LIFE{1000.0f, 600.0f, 700.0f};
    return true;
  }
  bool IsActorActive(uint32_t dwActor) override { return dwActor < 6; }
  uint32_t GetActorStateNumber(uint32_t dwActor) override { return dwActor < 6 ? 0u : kHudNoActorState; }
  bool IsActorModelVisible(uint32_t dwActor) override { return dwActor < 6; }
  bool GetActorHeadPoint(uint32_t dwActor, S_VECTOR4* pvHead) override {
    if (dwActor >= 6) return false;
    *pvHead = S_VECTOR4{-250.0f + 100.0f * static_cast<float>(dwActor), 100.0f, 500.0f, 1.0f};
    return true;
  }
};

class CBattleHudBenchViews final : public IHudViewServices {
 public:
  bool GetViewMatrices(uint32_t dwView, S_HUD_VIEW_MATRICES* pMatrices) override {
    // Depth is mapped as a * (z - 10) / z, so z = 10 gives 0 and z = 10000 gives 1.
    const float a = 10000.0f / 9990.0f, b = -10.0f * a;
    const S_MATRIX44 mProj{{1, 0, 0, 0, 0, 3.5555556f, 0, 0, 0, 0, a, 1, 0, 0, b, 0}};
    // Each view is a 1280 x 360 strip, the second one 360 lower. Actor 0's head at (-250, 100,
    // 500) lands at x = 640 - 320 = 320 and y = 180 - 128 = 52 in view 0, or y = 412 in view 1, so
    // the whole row is on screen in both.
    const S_MATRIX44 mViewport{{640, 0, 0, 0, 0, -180, 0, 0, 0, 0, 1, 0, 640, 180 + 360.0f * static_cast<float>(dwView),
                                0, 1}};
    // The projection stands alone as the view-projection, which puts the camera at the origin
    // looking along +z.
    pMatrices->m_mViewProjection = mProj;
    Matrix44Multiply(&pMatrices->m_mWorldToScreen, &mViewport, &mProj);
    pMatrices->m_mBillboard = S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    return true;
  }
};

class CBattleHudBench {
 public:
  CBattleHudBench() {
    // The size is rounded down to a multiple of 16 because std::aligned_alloc expects a multiple
    // of the alignment.
    m_nBattleHudBenchRegionSize = (sizeof(CBattleState) + 2 * 1024 * 1024) / 16 * 16;
    m_pBattleHudBenchRegion = std::aligned_alloc(16, m_nBattleHudBenchRegionSize);
    GetGameHeap().LayRegion(m_pBattleHudBenchRegion, m_nBattleHudBenchRegionSize);
    CreateBattleState();
    CPrimQueue::Create();
    CGameModeState& mode = GetGameModeState();
    mode.ClearFlagBits(~0u);
    mode.m_dwPrevFlags = 0;
    mode.SetFlagBits(kGameModeFlagTwoPlayers);
    mode.m_dwTimeLimit = 324000;
    mode.m_dwFrame = 310000;
    for (uint32_t p = 0; p < 2; ++p) {
      // Players 0 and 1 get officers 2 and 3, both within the six actors that report a life.
      GetPlayerInfo().m_Player[p].m_nLastHitOfficer = static_cast<int32_t>(2 + p);
      GetPlayerInfo().m_Player[p].m_nKoCount = 0;
    }
    // The services are registered before the HUD is made and withdrawn only after it is released,
    // so it never runs without them.
    RegisterHudActorServices(&m_Actors);
    RegisterHudViewServices(&m_Views);
    InitBattleHud();
  }
  // Teardown undoes the constructor in reverse, and the region is freed last because the heap is
  // laid over it.
  ~CBattleHudBench() {
    ReleaseBattleHud();
    for (uint32_t p = 0; p < 2; ++p) {
      GetPlayerInfo().m_Player[p].m_nLastHitOfficer = 150;
      GetPlayerInfo().m_Player[p].m_nKoCount = 0;
    }
    RegisterHudViewServices(nullptr);
    RegisterHudActorServices(nullptr);
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().m_dwPrevFlags = 0;
    CPrimQueue::Destroy();
    DestroyBattleState();
    GetGameHeap().ForgetRegion();
    std::free(m_pBattleHudBenchRegion);
  }

  void Frame(uint32_t dwFrame) {
    // The frame number cycles through 310000 to 319999, which keeps it below the 324000 limit
    // however many iterations run.
    GetGameModeState().m_dwFrame = 310000 + dwFrame % 10000;
    // Frame 0 already pushes the six notices, so even a run of one iteration has them for the
    // final check.
    if (dwFrame % 60 == 0) {
      if (CHudPopupRing* pRing = GetHudPopupRing()) {
        for (uint32_t a = 0; a < 6; ++a) pRing->Push(a, a * 3, a % 3);
      }
    }
    for (uint32_t p = 0; p < 2; ++p) {
      if (dwFrame % 40 == 0) CHudLevelUpBanner::Start(p);
      // The count rises by one every 30 frames and wraps after 9998; frame 90 gives 3.
      if (dwFrame % 30 == 0) GetPlayerInfo().m_Player[p].m_nKoCount = static_cast<int32_t>((dwFrame / 30) % 9999);
      if (CHudTargetGauge* pGauge = GetHudTargetGauge(p)) pGauge->SetValue(0.25f + 0.5f * static_cast<float>(p), 7);
    }
    // One update serves both views. All layouts come before the first draw, and the world parts of
    // both views go ahead of the screen part.
    UpdateBattleHud();
    PrepareBattleHudWorld(0);
    PrepareBattleHudWorld(1);
    PrepareBattleHud();
    DrawBattleHudWorld(0);
    DrawBattleHudWorld(1);
    DrawBattleHud();
  }

 private:
  size_t m_nBattleHudBenchRegionSize = 0;
  void* m_pBattleHudBenchRegion = nullptr;
  CBattleHudBenchActors m_Actors;
  CBattleHudBenchViews m_Views;
};

void BM_BattleHudTwoPlayerFrameSixNotices(benchmark::State& state) {
  CBattleHudBench bench;
  uint32_t dwFrame = 0;
  for (auto _ : state) {
    bench.Frame(dwFrame++);
    benchmark::ClobberMemory();
  }
  // The frames measured must have laid out what they claim to.
  const CHudPopupRing* pRing = GetHudPopupRing();
  // Exactly six used groups are required in each view, which ties the measured time to the six
  // pushed notices. An error here marks the whole run as failed.
  if (pRing == nullptr || pRing->GetViewBlock(1) == nullptr || pRing->GetViewBlock(0)->m_nUsedGroups != 6 ||
      pRing->GetViewBlock(1)->m_nUsedGroups != 6 || GetHudTargetGauge(1) == nullptr ||
      GetHudOfficerPanel(1) == nullptr || !GetHudOfficerPanel(1)->IsShown()) {
    state.SkipWithError("the two-player HUD with six notices was not made or not shown");
  }
}
BENCHMARK(BM_BattleHudTwoPlayerFrameSixNotices)->Unit(benchmark::kMicrosecond);

}  // namespace

// One battle frame of the player's HUD elements of a two-player battle: both players'
// status gauges (life falling and healing, the trail shrinking, the gauge full and
// flashing, level 3 scrolling, two timed effects and an animated stock), both hit
// counters rolling, and the message window's speaker window open; update, prepare and
// draw (queue and flush, no device). Budget: 20 us a frame.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/core/game_heap.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "ui/hud/battle_message_window.h"
#include "ui/hud/hud_player_counter.h"
#include "ui/hud/hud_player_gauge.h"
#include "ui/services/hud_services.h"
#include "ui/draw/prim_queue.h"

namespace {

// Two players in a busy fight: the values move every frame.
class CPlayerBenchActors final : public IHudActorServices {
 public:
  uint32_t GetActorOfficerEntry(uint32_t) override { return kHudNoOfficerEntry; }
  bool GetActorLife(uint32_t, S_HUD_LIFE*) override { return false; }
  bool IsActorActive(uint32_t) override { return false; }
  uint32_t GetActorStateNumber(uint32_t) override { return kHudNoActorState; }
  bool IsActorModelVisible(uint32_t) override { return false; }
  bool GetActorHeadPoint(uint32_t, S_VECTOR4*) override { return false; }
  bool GetPlayerHudState(uint32_t dwPlayer, S_HUD_PLAYER_STATE* pState) override {
    const float f = static_cast<float>(m_dwPlayerBenchFrame % 240);
    S_HUD_PLAYER_STATE s;
    s.m_fLifeMax = 1000.0f;
    s.m_fLife = 1000.0f - 3.0f * f;
    s.m_fGaugeMax = 300.0f;
    s.m_fGauge = 300.0f;
    s.m_fLevelGauge = 500.0f + f;
    s.m_nLevel = 2;
    s.m_afEffectDuration[0] = s.m_afEffectDuration[2] = 600.0f;
    s.m_afEffectRemaining[0] = s.m_afEffectRemaining[2] = 600.0f - f;
    if (dwPlayer == 1) s.m_afEffectDuration[4] = s.m_afEffectRemaining[4] = 300.0f;
    s.m_fSpecialDuration = 240.0f;
    s.m_fSpecialRemaining = 240.0f - f;
    s.m_nStockSlots = 3;
    s.m_nStocks = 2;
    s.m_nHitCount = static_cast<int32_t>(m_dwPlayerBenchFrame / 8 % 9999);
    *pState = s;
    return true;
  }

  uint32_t m_dwPlayerBenchFrame = 0;
};

class CPlayerElementsBench {
 public:
  CPlayerElementsBench() {
    m_nPlayerBenchRegionSize = (sizeof(CBattleState) + 1024 * 1024) / 16 * 16;
    m_pPlayerBenchRegion = std::aligned_alloc(16, m_nPlayerBenchRegionSize);
    GetGameHeap().LayRegion(m_pPlayerBenchRegion, m_nPlayerBenchRegionSize);
    CreateBattleState();
    CPrimQueue::Create();
    CGameModeState& mode = GetGameModeState();
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(kGameModeFlagTwoPlayers);
    RegisterHudActorServices(&m_Actors);
    CHudPlayerGauge::Create(true);
    CHudPlayerCounter::Create(true);
    CBattleMessageWindow::Create(true);
  }
  ~CPlayerElementsBench() {
    CBattleMessageWindow::Release();
    CHudPlayerCounter::Release();
    CHudPlayerGauge::Release();
    RegisterHudActorServices(nullptr);
    GetGameModeState().ClearFlagBits(~0u);
    CPrimQueue::Destroy();
    DestroyBattleState();
    GetGameHeap().ForgetRegion();
    std::free(m_pPlayerBenchRegion);
  }

  // The HUD manager's order for these three elements.
  void Frame(uint32_t dwFrame) {
    m_Actors.m_dwPlayerBenchFrame = dwFrame;
    CBattleMessageWindow* pWindow = GetBattleMessageWindow();
    if (pWindow != nullptr && !pWindow->IsShowing()) pWindow->ShowSpeakerText(5, 12, 1, "");
    if (pWindow != nullptr) pWindow->Update();
    for (uint32_t p = 0; p < 2; ++p) {
      if (CHudPlayerGauge* pGauge = GetHudPlayerGauge(p)) pGauge->Update();
      if (CHudPlayerCounter* pCounter = GetHudPlayerCounter(p)) pCounter->Update();
    }
    if (pWindow != nullptr) pWindow->Prepare();
    for (uint32_t p = 0; p < 2; ++p) {
      if (CHudPlayerGauge* pGauge = GetHudPlayerGauge(p)) pGauge->Prepare();
      if (CHudPlayerCounter* pCounter = GetHudPlayerCounter(p)) pCounter->Prepare();
    }
    for (uint32_t p = 0; p < 2; ++p) {
      if (CHudPlayerGauge* pGauge = GetHudPlayerGauge(p)) pGauge->Draw();
      if (CHudPlayerCounter* pCounter = GetHudPlayerCounter(p)) pCounter->Draw();
    }
    if (pWindow != nullptr) pWindow->Draw();
    if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  }

 private:
  size_t m_nPlayerBenchRegionSize = 0;
  void* m_pPlayerBenchRegion = nullptr;
  CPlayerBenchActors m_Actors;
};

void BM_HudPlayerElementsTwoPlayerFrame(benchmark::State& state) {
  CPlayerElementsBench bench;
  uint32_t dwFrame = 0;
  for (auto _ : state) {
    bench.Frame(dwFrame++);
    benchmark::ClobberMemory();
  }
  // The frames measured must have shown what they claim to.
  const CHudPlayerGauge* pGauge = GetHudPlayerGauge(1);
  if (pGauge == nullptr || GetHudPlayerCounter(1) == nullptr || GetBattleMessageWindow() == nullptr ||
      pGauge->m_nLevel != 3 || !GetBattleMessageWindow()->IsShowing()) {
    state.SkipWithError("the two-player elements were not made or not shown");
  }
}
BENCHMARK(BM_HudPlayerElementsTwoPlayerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// One battle frame of the per-player HUD elements of a two-player battle: the update
// and the layout of the base and siege-object panel (both parts shown, the gauge
// shaking from a falling durability), the level-up banner mid-flash, the struggle
// gauge easing after a push, the side strength bars and the battle clock in its last
// minutes, plus the demo prompt's pulse. Budget: 30 us a frame.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/core/game_heap.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "ui/hud/hud_base_info.h"
#include "ui/hud/hud_battle_clock.h"
#include "ui/hud/hud_level_up_banner.h"
#include "ui/hud/hud_press_any_button.h"
#include "ui/hud/hud_side_bars.h"
#include "ui/hud/hud_target_gauge.h"
#include "ui/services/hud_services.h"

namespace {

// The battle AI's answers: every player at base 3's first gate, its durability falling.
class CHudBenchAi final : public IHudAiServices {
 public:
  bool FindPlayerSiegeTarget(uint32_t dwPlayer, S_HUD_SIEGE_TARGET* pTarget) override {
    (void)dwPlayer;
    pTarget->m_dwBase = 3;
    pTarget->m_dwObject = 0;
    return true;
  }
  bool FindPlayerStageObject(uint32_t dwPlayer, S_HUD_STAGE_OBJECT* pObject) override {
    (void)dwPlayer, (void)pObject;
    return false;
  }
  int32_t GetBaseStrength(uint32_t dwBase) override { return static_cast<int32_t>(dwBase) * 111; }
  void GetBaseObjectValues(uint32_t dwBase, uint32_t dwObject, int32_t* pnValue, int32_t* pnMax) override {
    (void)dwBase, (void)dwObject;
    m_nHudBenchValue = m_nHudBenchValue > 0 ? m_nHudBenchValue - 3 : 3000;
    *pnValue = m_nHudBenchValue;
    *pnMax = 3000;
  }

 private:
  int32_t m_nHudBenchValue = 3000;
};

class CHudElementsBench {
 public:
  CHudElementsBench() {
    m_nHudBenchRegionSize = (sizeof(CBattleState) + 1024 * 1024) / 16 * 16;
    m_pHudBenchRegion = std::aligned_alloc(16, m_nHudBenchRegionSize);
    GetGameHeap().LayRegion(m_pHudBenchRegion, m_nHudBenchRegionSize);
    CBattleState* pState = CreateBattleState();
    CGameModeState& mode = GetGameModeState();
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(kGameModeFlagTwoPlayers);
    mode.m_dwTimeLimit = 324000;
    mode.m_dwFrame = 310000;
    if (pState != nullptr) {
      for (uint32_t s = 0; s < kSideCount; ++s) pState->m_Side[s].m_dwTeam = s;
      pState->m_AreaNode[10].m_byBaseIndex = 3;
      pState->m_Base[3].m_dwSide = 1;
      for (uint32_t p = 0; p < 2; ++p) {
        GetPlayerInfo().m_Player[p].m_nUnit = static_cast<int32_t>(5 + p);
        pState->m_Unit[5 + p].m_dwAreaNode = 10;
      }
    }
    RegisterHudAiServices(&m_Ai);
    CHudBaseInfo::Create(true);
    CHudLevelUpBanner::Create(true);
    CHudTargetGauge::Create(true);
    CHudSideBars::Create(true);
    CHudBattleClock::Create(true);
    CHudPressAnyButton::Create(true);
  }
  ~CHudElementsBench() {
    CHudPressAnyButton::Destroy();
    CHudBattleClock::Destroy();
    CHudSideBars::Destroy();
    CHudTargetGauge::Destroy();
    CHudLevelUpBanner::Destroy();
    CHudBaseInfo::Destroy();
    RegisterHudAiServices(nullptr);
    for (uint32_t p = 0; p < 2; ++p) GetPlayerInfo().m_Player[p].m_nUnit = static_cast<int32_t>(kUnitCount);
    GetGameModeState().ClearFlagBits(~0u);
    DestroyBattleState();
    GetGameHeap().ForgetRegion();
    std::free(m_pHudBenchRegion);
  }

  // The HUD manager's order: shared steps, then each player's updates, then the layouts.
  void Frame(uint32_t dwFrame) {
    GetGameModeState().m_dwFrame = 310000 + dwFrame % 10000;
    CHudSideBars::Update();
    CHudBattleClock::Update();
    for (uint32_t p = 0; p < 2; ++p) {
      if (dwFrame % 40 == 0) CHudLevelUpBanner::Start(p);
      if (CHudTargetGauge* pGauge = GetHudTargetGauge(p)) {
        if (dwFrame % 20 == 0) pGauge->SetValue(static_cast<float>(dwFrame % 100) / 100.0f, 7);
        pGauge->Step();
      }
      if (CHudLevelUpBanner* pBanner = GetHudLevelUpBanner(p)) pBanner->Step();
      if (CHudBaseInfo* pInfo = GetHudBaseInfo(p)) {
        pInfo->UpdateNamePart();
        pInfo->UpdateGaugePart();
      }
    }
    if (CHudPressAnyButton* pPrompt = GetHudPressAnyButton()) {
      pPrompt->Step();
      pPrompt->Layout();
    }
    for (uint32_t p = 0; p < 2; ++p) {
      if (CHudTargetGauge* pGauge = GetHudTargetGauge(p)) pGauge->Layout();
      if (CHudLevelUpBanner* pBanner = GetHudLevelUpBanner(p)) pBanner->Layout();
      if (CHudSideBars* pBars = GetHudSideBars(p)) pBars->Layout();
      if (CHudBattleClock* pClock = GetHudBattleClock(p)) pClock->Layout();
      if (CHudBaseInfo* pInfo = GetHudBaseInfo(p)) {
        if (pInfo->IsNameShown()) pInfo->LayoutNamePart();
        if (pInfo->IsGaugeShown()) pInfo->LayoutGaugePart();
      }
    }
  }

 private:
  size_t m_nHudBenchRegionSize = 0;
  void* m_pHudBenchRegion = nullptr;
  CHudBenchAi m_Ai;
};

void BM_HudElementsTwoPlayerFrame(benchmark::State& state) {
  CHudElementsBench bench;
  uint32_t dwFrame = 0;
  for (auto _ : state) {
    bench.Frame(dwFrame++);
    benchmark::ClobberMemory();
  }
  // The frames measured must have shown what they claim to.
  const CHudBaseInfo* pInfo = GetHudBaseInfo(1);
  if (pInfo == nullptr || !pInfo->IsNameShown() || !pInfo->IsGaugeShown() || GetHudLevelUpBanner(1) == nullptr) {
    state.SkipWithError("the two-player HUD elements were not made or not shown");
  }
}
BENCHMARK(BM_HudElementsTwoPlayerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

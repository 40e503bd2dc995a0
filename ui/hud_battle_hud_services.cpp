// The battle HUD services that reach the HUD elements: the notices over actors, the
// struggle gauge of a clash and the level-up banner. The rest of the services are in ui/battle_hud_services_impl.cpp.
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_actor_services.h"
#include "battle/troops/player_info.h"
#include "ui/battle_hud_services_impl.h"
#include "ui/hud/hud_level_up_banner.h"
#include "ui/hud/hud_popup_ring.h"
#include "ui/hud/hud_target_gauge.h"

void CBattleHudServicesImpl::PushHudPopup(uint32_t dwActor, uint32_t dwKind, uint32_t dwFlag) {
  if (CHudPopupRing* pRing = GetHudPopupRing()) pRing->Push(dwActor, dwKind, dwFlag);
}

void CBattleHudServicesImpl::SetClashGauge(float fRatio, uint32_t dwActor) {
  // The clash names only the opponent: the gauge shown is that of the player whose
  // officer stands nearest to it, the one locked with it.
  uint32_t dwPlayer = 0;
  if (GetGameModeState().TestFlags(kGameModeFlagTwoPlayers)) {
    float vOpponent[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (GetActorPosition(dwActor, vOpponent)) {
      const uint32_t dwNearest = FindNearestPlayer(GetPlayerInfo(), vOpponent);
      if (dwNearest < kMaxPlayers) dwPlayer = dwNearest;
    }
  }
  if (CHudTargetGauge* pGauge = GetHudTargetGauge(dwPlayer)) pGauge->SetValue(fRatio, dwActor);
}

void CBattleHudServicesImpl::StartLevelUpBanner(uint32_t dwPlayer) { CHudLevelUpBanner::Start(dwPlayer); }

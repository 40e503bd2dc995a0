// The battle HUD services that reach the HUD elements: the notices over actors, the
// struggle gauge of a clash, the level-up banner and the message window. The rest of the
// services are in ui/battle_hud_services_impl.cpp.
#include <algorithm>
#include <cstdint>

#include "battle/core/game_mode_state.h"
#include "battle/services/battle_actor_services.h"
#include "battle/troops/player_info.h"
#include "ui/battle_hud_services_impl.h"
#include "ui/hud/battle_message_window.h"
#include "ui/hud/hud_level_up_banner.h"
#include "ui/hud/hud_popup_ring.h"
#include "ui/hud/minimap/hud_minimap.h"
#include "ui/hud/world/hud_player_head_marker.h"
#include "ui/hud/hud_target_gauge.h"

void CBattleHudServicesImpl::PushHudPopup(uint32_t dwActor, uint32_t dwKind, uint32_t dwFlag) {
  if (CHudPopupRing* pRing = GetHudPopupRing()) pRing->Push(dwActor, dwKind, dwFlag);
}

void CBattleHudServicesImpl::AddMinimapPing(const float (&vPosition)[4]) {
  if (CHudMinimap* pMinimap = GetHudMinimap()) pMinimap->AddPing(vPosition[0], vPosition[2]);
}

void CBattleHudServicesImpl::RaisePlayerHeadMarker(uint32_t dwPlayer) { CHudPlayerHeadMarker::Raise(dwPlayer); }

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

bool CBattleHudServicesImpl::IsBattleMessageShowing() {
  const CBattleMessageWindow* pWindow = GetBattleMessageWindow();
  return pWindow != nullptr && pWindow->IsShowing();
}

void CBattleHudServicesImpl::ShowBattleMessage(const char* pszText) {
  if (CBattleMessageWindow* pWindow = GetBattleMessageWindow()) pWindow->ShowText(m_nBannerColour, pszText);
}

// The display arguments come in the order the event manager keeps them (idle: 72, 3,
// 394): the icon, the name colour (the speaker's team) and the speaker's name row.
void CBattleHudServicesImpl::ShowVoicedLine(const char* pszText, uint32_t dwIcon, uint32_t dwNameColour,
                                            uint32_t dwSpeaker) {
  // Huge values stay out of range rather than turning negative.
  const auto arg = [](uint32_t dw) { return static_cast<int32_t>(std::min<uint32_t>(dw, INT32_MAX)); };
  if (CBattleMessageWindow* pWindow = GetBattleMessageWindow()) {
    pWindow->ShowSpeakerText(arg(dwIcon), arg(dwSpeaker), arg(dwNameColour), pszText);
  }
}

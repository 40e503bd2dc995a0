#include "ui/hud/battle_hud_manager.h"

#include "app/application.h"
#include "battle/core/game_mode_state.h"
#include "ui/hud/battle_hud_elements.h"

// The elements of the officers' name tags and the world marker come later;
// their steps go at the places marked "later:" below.

namespace {

constexpr uint32_t kHudOffFlag = kGameModeFlagFlyThrough;  // bit 21: nothing of the HUD shows

struct S_HUD_MODE {
  bool bTwoPlayers;
  bool bDemo;
  bool bChallenge;
  bool bOff;
  uint32_t dwPlayers;
};

S_HUD_MODE ReadHudMode() {
  const uint32_t dwFlags = GetGameModeState().GetFlags();
  S_HUD_MODE mode{};
  mode.bTwoPlayers = (dwFlags & kGameModeFlagTwoPlayers) != 0;
  mode.bDemo = (dwFlags & kGameModeFlagDemo) != 0;
  mode.bChallenge = (dwFlags & kGameModeFlagChallenge) != 0;
  mode.bOff = (dwFlags & kHudOffFlag) != 0;
  mode.dwPlayers = mode.bTwoPlayers ? 2u : 1u;
  return mode;
}

bool PrevFlagSet(uint32_t dwBit) { return (GetGameModeState().m_dwPrevFlags & dwBit) != 0; }

}  // namespace

void InitBattleHud() {
  if (GetApplication()->m_bQuit.load(std::memory_order_acquire)) return;
  const S_HUD_MODE mode = ReadHudMode();
  IBattleHudElements& e = *GetBattleHudElements();
  // later: the world marker before the ring; the name tags after it.
  e.Create(kHudElementPopupRing, mode.bTwoPlayers);
  e.Create(kHudElementMessageWindow, mode.bTwoPlayers);
  e.Create(kHudElementMinimap, mode.bTwoPlayers);
  e.Create(kHudElementPlayerGauge, mode.bTwoPlayers);
  e.Create(kHudElementOfficerPanel, mode.bTwoPlayers);
  e.Create(kHudElementKoCounter, mode.bTwoPlayers);
  e.Create(kHudElementPlayerCounter, mode.bTwoPlayers);
  e.Create(kHudElementTargetGauge, mode.bTwoPlayers);
  if (!mode.bChallenge) {
    e.Create(kHudElementLevelUpBanner, mode.bTwoPlayers);
    e.Create(kHudElementSideBars, mode.bTwoPlayers);
  }
  e.Create(kHudElementBattleClock, mode.bTwoPlayers);
  e.Create(kHudElementBaseInfo, mode.bTwoPlayers);
  e.Create(kHudElementBattleAnnounce, false);
  if (mode.bDemo) e.Create(kHudElementPressAnyButton, mode.bTwoPlayers);
}

void UpdateBattleHud() {
  const S_HUD_MODE mode = ReadHudMode();
  IBattleHudElements& e = *GetBattleHudElements();
  if (mode.bDemo) {
    e.Update(kHudElementPopupRing, 0);
    e.Update(kHudElementMessageWindow, 0);
    e.Update(kHudElementPressAnyButton, 0);
    return;
  }
  if (mode.bOff) return;
  e.Update(kHudElementPopupRing, 0);
  e.Update(kHudElementMessageWindow, 0);
  e.Update(kHudElementMinimap, 0);
  if (!mode.bChallenge) e.Update(kHudElementSideBars, 0);
  e.Update(kHudElementBattleClock, 0);
  for (uint32_t p = 0; p < mode.dwPlayers; ++p) {
    // later: the name tags of view p and the world marker's countdown of view p, before
    // the player gauge.
    e.Update(kHudElementPlayerGauge, p);
    e.Update(kHudElementOfficerPanel, p);
    e.Update(kHudElementKoCounter, p);
    e.Update(kHudElementPlayerCounter, p);
    e.Update(kHudElementTargetGauge, p);
    if (!mode.bChallenge) e.Update(kHudElementLevelUpBanner, p);
    e.Update(kHudElementBaseInfo, p);
  }
  e.Update(kHudElementBattleAnnounce, 0);
}

void PrepareBattleHudWorld(uint32_t dwView) {
  const S_HUD_MODE mode = ReadHudMode();
  if (mode.bOff || dwView > 1) return;
  // later: unless the demo battle, the world marker and the name tags of the view.
  GetBattleHudElements()->Layout(kHudElementPopupRing, dwView);
}

void PrepareBattleHud() {
  const S_HUD_MODE mode = ReadHudMode();
  IBattleHudElements& e = *GetBattleHudElements();
  if (mode.bDemo) {
    e.Layout(kHudElementMessageWindow, 0);
    e.Layout(kHudElementPressAnyButton, 0);
    return;
  }
  if (mode.bOff) return;
  e.Layout(kHudElementMessageWindow, 0);
  e.Layout(kHudElementMinimap, 0);
  for (uint32_t p = 0; p < mode.dwPlayers; ++p) {
    e.Layout(kHudElementPlayerGauge, p);
    e.Layout(kHudElementOfficerPanel, p);
    e.Layout(kHudElementKoCounter, p);
    e.Layout(kHudElementPlayerCounter, p);
    e.Layout(kHudElementTargetGauge, p);
    if (!mode.bChallenge) {
      e.Layout(kHudElementLevelUpBanner, p);
      e.Layout(kHudElementSideBars, p);
    }
    e.Layout(kHudElementBattleClock, p);
    e.Layout(kHudElementBaseInfo, p);
  }
  e.Layout(kHudElementBattleAnnounce, 0);
}

void DrawBattleHudWorld(uint32_t dwView) {
  if (PrevFlagSet(kHudOffFlag) || dwView > 1) return;
  IBattleHudElements& e = *GetBattleHudElements();
  // later: unless the demo battle or a halt (previous bit 2), the world marker and the
  // name tags of the view.
  if (!PrevFlagSet(kGameModeFlagBattleOver)) e.Draw(kHudElementPopupRing, dwView);
  e.Flush();
}

void DrawBattleHud() {
  const S_HUD_MODE mode = ReadHudMode();
  IBattleHudElements& e = *GetBattleHudElements();
  if (mode.bDemo) {
    e.Draw(kHudElementMessageWindow, 0);
    e.Draw(kHudElementPressAnyButton, 0);
    e.Flush();
    return;
  }
  if (PrevFlagSet(kHudOffFlag)) return;
  if (!PrevFlagSet(kGameModeFlagHaltAll)) {
    e.Draw(kHudElementMinimap, 0);
    for (uint32_t p = 0; p < mode.dwPlayers; ++p) {
      e.Draw(kHudElementPlayerGauge, p);
      e.Draw(kHudElementOfficerPanel, p);
      e.Draw(kHudElementBaseInfo, p);
      if (!mode.bChallenge) e.Draw(kHudElementSideBars, p);
      e.Draw(kHudElementBattleClock, p);
      e.Draw(kHudElementKoCounter, p);
      e.Draw(kHudElementPlayerCounter, p);
      e.Draw(kHudElementTargetGauge, p);
      if (!mode.bChallenge) e.Draw(kHudElementLevelUpBanner, p);
    }
  }
  // A flashing level-up banner once more, over everything else and also while the
  // halt hides the gauges (its draw queues nothing unless it flashes).
  if (!mode.bChallenge) {
    for (uint32_t p = 0; p < mode.dwPlayers; ++p) e.Draw(kHudElementLevelUpBanner, p);
  }
  e.Draw(kHudElementMessageWindow, 0);
  e.Draw(kHudElementBattleAnnounce, 0);
  e.Flush();
}

void RestartBattleHud() {
  const S_HUD_MODE mode = ReadHudMode();
  IBattleHudElements& e = *GetBattleHudElements();
  // later: the world marker before the ring; the name tags after it.
  e.Reset(kHudElementPopupRing);
  e.Reset(kHudElementMessageWindow);
  e.Reset(kHudElementMinimap);
  e.Reset(kHudElementPlayerGauge);
  e.Reset(kHudElementOfficerPanel);
  e.Reset(kHudElementKoCounter);
  e.Reset(kHudElementPlayerCounter);
  e.Reset(kHudElementTargetGauge);
  if (!mode.bChallenge) {
    e.Reset(kHudElementLevelUpBanner);
    e.Reset(kHudElementSideBars);
  }
  e.Reset(kHudElementBattleClock);
  e.Reset(kHudElementBaseInfo);
  e.Reset(kHudElementBattleAnnounce);
}

void StartBattleHudMinimap() { GetBattleHudElements()->Start(kHudElementMinimap); }

void ReleaseBattleHud() {
  const S_HUD_MODE mode = ReadHudMode();
  IBattleHudElements& e = *GetBattleHudElements();
  if (mode.bDemo) e.Destroy(kHudElementPressAnyButton);
  e.Destroy(kHudElementBattleAnnounce);
  e.Destroy(kHudElementBaseInfo);
  e.Destroy(kHudElementBattleClock);
  if (!mode.bChallenge) {
    e.Destroy(kHudElementSideBars);
    e.Destroy(kHudElementLevelUpBanner);
  }
  e.Destroy(kHudElementTargetGauge);
  e.Destroy(kHudElementPlayerCounter);
  e.Destroy(kHudElementKoCounter);
  e.Destroy(kHudElementOfficerPanel);
  e.Destroy(kHudElementPlayerGauge);
  e.Destroy(kHudElementMinimap);
  // later: the name tags after the message window, and the world marker last.
  e.Destroy(kHudElementMessageWindow);
  e.Destroy(kHudElementPopupRing);
}

#include "ui/hud/battle_hud_manager.h"

#include "app/application.h"
#include "battle/core/game_mode_state.h"
#include "ui/hud/battle_hud_elements.h"

// The elements of the minimap, the officers' name tags, the player gauge and counter,
// the world marker and the message window come later; their steps go at the places
// marked "later:" below.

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
  // later: the world marker before the ring; the name tags, message window, minimap
  // and player gauge after it; the player counter after the KO counter.
  e.Create(kHudElementPopupRing, mode.bTwoPlayers);
  e.Create(kHudElementOfficerPanel, mode.bTwoPlayers);
  e.Create(kHudElementKoCounter, mode.bTwoPlayers);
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
    // later: the message window's step while it holds a message.
    e.Update(kHudElementPressAnyButton, 0);
    return;
  }
  if (mode.bOff) return;
  e.Update(kHudElementPopupRing, 0);
  // later: the message window's step while it holds a message, then the minimap.
  if (!mode.bChallenge) e.Update(kHudElementSideBars, 0);
  e.Update(kHudElementBattleClock, 0);
  for (uint32_t p = 0; p < mode.dwPlayers; ++p) {
    // later: the name tags of view p, the world marker's countdown of view p and the
    // player gauge, before the officer panel; the player counter after the KO counter.
    e.Update(kHudElementOfficerPanel, p);
    e.Update(kHudElementKoCounter, p);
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
    // later: the message window while it holds a message.
    e.Layout(kHudElementPressAnyButton, 0);
    return;
  }
  if (mode.bOff) return;
  // later: the message window while it holds a message, and the minimap.
  for (uint32_t p = 0; p < mode.dwPlayers; ++p) {
    // later: the player gauge's five steps before the officer panel; the player
    // counter after the KO counter.
    e.Layout(kHudElementOfficerPanel, p);
    e.Layout(kHudElementKoCounter, p);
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
    // later: the message window first.
    e.Draw(kHudElementPressAnyButton, 0);
    e.Flush();
    return;
  }
  if (PrevFlagSet(kHudOffFlag)) return;
  if (!PrevFlagSet(kGameModeFlagHaltAll)) {
    // later: the minimap first; the player gauge first of each player, the player
    // counter after the KO counter.
    for (uint32_t p = 0; p < mode.dwPlayers; ++p) {
      e.Draw(kHudElementOfficerPanel, p);
      e.Draw(kHudElementBaseInfo, p);
      if (!mode.bChallenge) e.Draw(kHudElementSideBars, p);
      e.Draw(kHudElementBattleClock, p);
      e.Draw(kHudElementKoCounter, p);
      e.Draw(kHudElementTargetGauge, p);
      if (!mode.bChallenge) e.Draw(kHudElementLevelUpBanner, p);
    }
  }
  // A flashing level-up banner once more, over everything else and also while the
  // halt hides the gauges (its draw queues nothing unless it flashes).
  if (!mode.bChallenge) {
    for (uint32_t p = 0; p < mode.dwPlayers; ++p) e.Draw(kHudElementLevelUpBanner, p);
  }
  // later: the message window before the announcement.
  e.Draw(kHudElementBattleAnnounce, 0);
  e.Flush();
}

void RestartBattleHud() {
  const S_HUD_MODE mode = ReadHudMode();
  IBattleHudElements& e = *GetBattleHudElements();
  // later: the world marker before the ring; the name tags, the message window (its
  // message cleared first), the minimap and the player gauges after it; the player
  // counters after the KO counter.
  e.Reset(kHudElementPopupRing);
  e.Reset(kHudElementOfficerPanel);
  e.Reset(kHudElementKoCounter);
  e.Reset(kHudElementTargetGauge);
  if (!mode.bChallenge) {
    e.Reset(kHudElementLevelUpBanner);
    e.Reset(kHudElementSideBars);
  }
  e.Reset(kHudElementBattleClock);
  e.Reset(kHudElementBaseInfo);
  e.Reset(kHudElementBattleAnnounce);
}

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
  // later: the player counters before the KO counter; the player gauges after the
  // officer panel; the minimap's release, the message window and the name tags before
  // the ring, and the world marker last.
  e.Destroy(kHudElementKoCounter);
  e.Destroy(kHudElementOfficerPanel);
  e.Destroy(kHudElementPopupRing);
}

/*
 * Turns the battle's mode bits into ordered calls on the element set and keeps no state of its
 * own. The bits are read at the time of the call, so a mode change takes effect at the next step
 * rather than at the next creation. Creation and release test the same demo and challenge bits,
 * which must therefore read the same at both for every family that was made to be destroyed.
 * Within a frame the update comes first, then the layout, then the drawing of what the layout
 * placed.
 */
#include "ui/hud/battle_hud_manager.h"

#include "app/application.h"
#include "battle/core/game_mode_state.h"
#include "ui/hud/battle_hud_elements.h"
#include "ui/hud/base/hud_element_heap.h"

namespace {

constexpr uint32_t kHudOffFlag = kGameModeFlagFlyThrough;  // bit 21: nothing of the HUD shows

// One reading of the current flag word, taken at the start of a step so that all its tests agree
// with each other.
struct S_HUD_MODE {
  bool bTwoPlayers;
  bool bDemo;
  bool bChallenge;
  bool bOff;
  uint32_t dwPlayers;
};

// Fetches the word once and masks it. Bits 0 and 14 set (0x4001) give two players and a challenge,
// with dwPlayers 2; a zero word gives one player and every flag false.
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

// Counterpart of ReadHudMode for the draw steps: tests the word the frame was laid out under, so a
// bit committed since then does not hide or show half a frame.
bool PrevFlagSet(uint32_t dwBit) { return (GetGameModeState().m_dwPrevFlags & dwBit) != 0; }

}  // namespace

void InitBattleHud() {
  if (GetApplication()->m_bQuit.load(std::memory_order_acquire)) return;
  const S_HUD_MODE mode = ReadHudMode();
  IBattleHudElements& e = *GetBattleHudElements();
  e.Create(kHudElementWorldMarker, mode.bTwoPlayers);
  e.Create(kHudElementPopupRing, mode.bTwoPlayers);
  e.Create(kHudElementNameTags, mode.bTwoPlayers);
  e.Create(kHudElementMessageWindow, mode.bTwoPlayers);
  e.Create(kHudElementMinimap, mode.bTwoPlayers);
  e.Create(kHudElementPlayerGauge, mode.bTwoPlayers);
  e.Create(kHudElementOfficerPanel, mode.bTwoPlayers);
  e.Create(kHudElementKoCounter, mode.bTwoPlayers);
  e.Create(kHudElementPlayerCounter, mode.bTwoPlayers);
  e.Create(kHudElementTargetGauge, mode.bTwoPlayers);
  // A challenge never makes these two families, which is why the later steps repeat this test
  // before touching them.
  if (!mode.bChallenge) {
    e.Create(kHudElementLevelUpBanner, mode.bTwoPlayers);
    e.Create(kHudElementSideBars, mode.bTwoPlayers);
  }
  e.Create(kHudElementBattleClock, mode.bTwoPlayers);
  e.Create(kHudElementBaseInfo, mode.bTwoPlayers);
  // Gets false even with two players, and the later steps address it with index 0 alone, outside
  // the player loops.
  e.Create(kHudElementBattleAnnounce, false);
  if (mode.bDemo) e.Create(kHudElementPressAnyButton, mode.bTwoPlayers);
}

void UpdateBattleHud() {
  const S_HUD_MODE mode = ReadHudMode();
  IBattleHudElements& e = *GetBattleHudElements();
  // The demo is tested before the HUD-off bit, so with bits 1 and 21 both set these three families
  // still update.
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
  // Side bars and clock are stepped once a frame with index 0 although they are laid out and drawn
  // for each player. Moving them into the loop would step them twice a frame with two players.
  if (!mode.bChallenge) e.Update(kHudElementSideBars, 0);
  e.Update(kHudElementBattleClock, 0);
  for (uint32_t p = 0; p < mode.dwPlayers; ++p) {
    e.Update(kHudElementNameTags, p);
    e.Update(kHudElementWorldMarker, p);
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
  // The view is checked against 1, not against the player count, so view 1 also passes in a
  // one-player battle. Unlike in PrepareBattleHud, the HUD-off bit stops the demo here too.
  if (mode.bOff || dwView > 1) return;
  IBattleHudElements& e = *GetBattleHudElements();
  if (!mode.bDemo) {
    e.Layout(kHudElementWorldMarker, dwView);
    e.Layout(kHudElementNameTags, dwView);
  }
  // The popup ring is updated once a frame but laid out for each view, since its place on the
  // screen depends on the view.
  e.Layout(kHudElementPopupRing, dwView);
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
  // The halt hides markers and name tags but not the popup ring, which has its own battle-over
  // test below.
  if (!hud_detail::IsDemoBattle() && !PrevFlagSet(kGameModeFlagHaltAll)) {
    e.Draw(kHudElementWorldMarker, dwView);
    e.Draw(kHudElementNameTags, dwView);
  }
  if (!PrevFlagSet(kGameModeFlagBattleOver)) e.Draw(kHudElementPopupRing, dwView);
  // Flushing here draws this view's primitives before another view or the screen elements can add
  // theirs to the queue.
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
  // The halt covers the minimap and the per-player elements; the message window and the
  // announcements are queued after this block and so stay visible during it.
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

// Puts the existing instances back to their initial state in creation order, without freeing or
// making any.
void RestartBattleHud() {
  const S_HUD_MODE mode = ReadHudMode();
  IBattleHudElements& e = *GetBattleHudElements();
  e.Reset(kHudElementWorldMarker);
  e.Reset(kHudElementPopupRing);
  e.Reset(kHudElementNameTags);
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

// Goes through the element set like the other steps; a set that does not override Start does
// nothing here.
void StartBattleHudMinimap() { GetBattleHudElements()->Start(kHudElementMinimap); }

// Destroys in the reverse of the order in InitBattleHud. A family added there needs its line here
// under the same condition.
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
  e.Destroy(kHudElementMessageWindow);
  e.Destroy(kHudElementNameTags);
  e.Destroy(kHudElementPopupRing);
  e.Destroy(kHudElementWorldMarker);
}

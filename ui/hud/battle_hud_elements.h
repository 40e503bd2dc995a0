// The operations the battle HUD manager runs on its element families. The manager
// decides which family runs when (the game mode's bits, the order of the steps); each
// family does its own work, skipping instances the heap had no room for. The one
// implementation reaches the elements through their global pointers; tests put a
// recording set in its place to read the manager's order of calls.
//
// Main thread only.
#pragma once

#include <cstdint>

enum E_BATTLE_HUD_ELEMENT : uint32_t {
  kHudElementPopupRing,
  kHudElementOfficerPanel,
  kHudElementKoCounter,
  kHudElementTargetGauge,
  kHudElementLevelUpBanner,
  kHudElementSideBars,
  kHudElementBattleClock,
  kHudElementBaseInfo,
  kHudElementBattleAnnounce,
  kHudElementPressAnyButton,
  kHudElementMessageWindow,
  kHudElementPlayerGauge,
  kHudElementPlayerCounter,
  kHudElementMinimap,
  kHudElementNameTags,
  kHudElementWorldMarker,
  kHudElementCount,
};

// The family's name, for logs and diagnostics.
const char* GetBattleHudElementName(E_BATTLE_HUD_ELEMENT eElement);

class IBattleHudElements {
 public:
  virtual ~IBattleHudElements() = default;

  // Makes the family's missing instances; per-player families store the two-player
  // flag as their layout flag.
  virtual void Create(E_BATTLE_HUD_ELEMENT eElement, bool bTwoPlayers) = 0;
  virtual void Destroy(E_BATTLE_HUD_ELEMENT eElement) = 0;
  // Every existing instance back to its initial state.
  virtual void Reset(E_BATTLE_HUD_ELEMENT eElement) = 0;
  // dwIndex is the player for per-player families, the view for the popup ring, and
  // unused for the families with one instance or shared state.
  virtual void Update(E_BATTLE_HUD_ELEMENT eElement, uint32_t dwIndex) = 0;
  virtual void Layout(E_BATTLE_HUD_ELEMENT eElement, uint32_t dwIndex) = 0;
  virtual void Draw(E_BATTLE_HUD_ELEMENT eElement, uint32_t dwIndex) = 0;
  // The battle starts after its load: the families that wait for it (the minimap's
  // options and render target) take their start.
  virtual void Start(E_BATTLE_HUD_ELEMENT /*eElement*/) {}
  // Draws what the primitive queue holds and empties it.
  virtual void Flush() = 0;
};

// The elements the manager drives: the real ones unless a set was put in their place.
IBattleHudElements* GetBattleHudElements();
// Puts a set in place of the real elements; null puts the real ones back.
void SetBattleHudElements(IBattleHudElements* pElements);

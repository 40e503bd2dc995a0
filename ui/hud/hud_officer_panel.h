// The officer panel: a per-player panel in the upper left of the player's view that
// shows the officer the player hit last: a backdrop, the officer's portrait, the name
// plate of the officer's troop, the officer's own name plate and a slanted life gauge
// whose damage trail fades away two life units a frame. Shown while the player record
// names such an officer whose actor is in play; hidden otherwise. In a two-player
// battle the panel is smaller and has no portrait and no troop plate.
//
// Main thread only; the battle HUD drives it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

class alignas(16) CHudOfficerPanel {
 public:
  static constexpr int32_t kNoOfficer = 150;
  static constexpr int32_t kLifeMax = 1000;
  static constexpr int32_t kTrailFade = 2;  // trail lost every frame
  static constexpr int32_t kNoPortrait = 72;
  static constexpr int32_t kNoPlate = 394;

  explicit CHudOfficerPanel(int32_t nPlayer) : m_nPlayer(nPlayer) {}

  // Stores the two-player layout flag and makes the missing instances in the game heap,
  // each without an officer and reset; an instance the heap has no room for is not made.
  static void Create(bool bTwoPlayers);
  // Destroys both instances and empties their pointers.
  static void Destroy();
  // Every existing instance without an officer, its layout and gauge reset.
  static void Reset();

  // The static layout and the gauge at their initial state.
  void ResetLayout();
  // One frame: which officer the player hit last, its pictures and life, the trail.
  void Update();
  // While shown: the portrait and the two name plates.
  void LayoutPlates();
  // While shown: the gauge frame and the two slanted bars.
  void LayoutGauge();
  // While shown, queues the block as one range.
  void Draw();

  bool IsShown() const { return m_nOfficer < kNoOfficer; }

  int32_t m_nPlayer;
  CPrimSprt m_Backdrop;
  CPrimSprt m_Portrait;
  CPrimSprt m_TroopPlate;
  CPrimSprt m_NamePlate;
  CPrimSprt m_aFrame[3];  // left cap, middle, right cap
  CPrimQuad m_TrailBar;
  CPrimQuad m_LifeBar;
  int32_t m_nOfficer = kNoOfficer;
  int32_t m_nPrevOfficer = kNoOfficer;
  int32_t m_nPortrait = kNoPortrait;
  int32_t m_nNamePlate = kNoPlate;
  int32_t m_nTroopPlate = kNoPlate;
  int32_t m_nColourSlot = 3;
  int32_t m_nLifeMax = 0;
  int32_t m_nLife = 0;
  int32_t m_nLifePrev = 0;      // life before the last change
  int32_t m_nLastLifePrev = 0;  // that value at the previous update
  int32_t m_nTrail = 0;         // never negative

  static constexpr size_t kBlockBytes =
      PrimRunBytes<CPrimSprt, CPrimSprt, CPrimSprt, CPrimSprt, CPrimSprt, CPrimSprt, CPrimSprt, CPrimQuad, CPrimQuad>();
};

static_assert(offsetof(CHudOfficerPanel, m_LifeBar) + sizeof(CPrimQuad) - offsetof(CHudOfficerPanel, m_Backdrop) ==
              CHudOfficerPanel::kBlockBytes);

// The player's instance, or null.
CHudOfficerPanel* GetHudOfficerPanel(uint32_t dwPlayer);

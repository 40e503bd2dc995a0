// Notices over actors: short picture notices (an item picked up, a gauge raised, a KO
// milestone) that rise into place over an actor's head in three staggered rows, stay
// and fade. The ring keeps the six latest; notices for one actor queue one behind the
// other. Each 3D view lays the shown notices out as camera-facing boards projected
// onto its screen, in a primitive block of its own.
//
// A notice keeps the actor's number as the pusher gave it; the actor is read only
// through the HUD's actor services, so a notice outlives nothing it points at.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

struct S_HUD_POPUP_SLOT {
  uint32_t m_dwActor = 0;
  uint32_t m_dwKind = 0;   // 0 to 19
  uint32_t m_dwTimer = 0;  // frames left: 88 and above waiting, 87 to 1 shown
  uint8_t m_byExtra = 0;   // 0 none, 1 or 2 the extra pieces of row 3
  uint8_t m_byActive = 0;
};

// One view's sprites: six groups of six pieces, one group per notice laid out.
struct alignas(16) S_HUD_POPUP_VIEW_BLOCK {
  static constexpr uint32_t kGroups = 6;
  static constexpr uint32_t kPieces = 6;

  int32_t m_nView = 0;
  CPrimSprt m_aSprite[kGroups * kPieces];
  int32_t m_nUsedGroups = 0;
};

class alignas(16) CHudPopupRing {
 public:
  static constexpr uint32_t kSlotCount = 6;
  static constexpr uint32_t kKindCount = 20;
  static constexpr uint32_t kShowTimer = 88;   // a notice shows while its timer is below this
  static constexpr uint32_t kQueueGap = 22;    // frames a queued notice waits behind the one before
  static constexpr uint32_t kPiecePage = 25;   // the common sheet's page of word pieces
  static constexpr uint32_t kNoPiece = 29;
  static constexpr uint32_t kMaxStateNumber = 6;
  static constexpr float kHeadLift = 40.0f;

  // Makes the ring in the game heap unless it exists (two-player: a block for each
  // view), cleared; a block or the ring the heap has no room for is not made.
  static void Create(bool bTwoPlayers);
  static void Destroy();

  // All slots inactive, next 0, every block empty and its sprites set up.
  void Reset();
  // A notice of kind dwKind over actor dwActor with extra pieces dwExtra (0 to 2; more
  // counts as none). Ignored for kind 20 or more and for an actor that is not in play.
  void Push(uint32_t dwActor, uint32_t dwKind, uint32_t dwExtra);
  // Once a frame: counts the timers down; a slot at 0 turns inactive.
  void Update();
  // The shown notices of view 0 or 1 as boards over their actors' heads.
  void LayoutView(uint32_t dwView);
  // Queues the groups laid out for the view as one range.
  void DrawView(uint32_t dwView);

  const S_HUD_POPUP_SLOT& GetSlot(uint32_t dwSlot) const { return m_aSlot[dwSlot % kSlotCount]; }
  uint32_t GetNext() const { return m_dwNext; }
  uint32_t GetViewCount() const { return m_dwViews; }
  // The view's block; null for a view without one.
  S_HUD_POPUP_VIEW_BLOCK* GetViewBlock(uint32_t dwView) const { return dwView < 2 ? m_apBlock[dwView] : nullptr; }

  S_HUD_POPUP_SLOT m_aSlot[kSlotCount];
  uint32_t m_dwNext = 0;
  uint32_t m_dwViews = 1;
  S_HUD_POPUP_VIEW_BLOCK* m_apBlock[2] = {};

 private:
  static void ResetBlock(S_HUD_POPUP_VIEW_BLOCK* pBlock);
};

static_assert(sizeof(S_HUD_POPUP_VIEW_BLOCK::m_aSprite) ==
              PrimRunBytes<CPrimSprt>() * S_HUD_POPUP_VIEW_BLOCK::kGroups * S_HUD_POPUP_VIEW_BLOCK::kPieces);

// The ring, or null.
CHudPopupRing* GetHudPopupRing();

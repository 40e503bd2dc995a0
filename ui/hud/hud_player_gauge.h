// The player's status gauges: the life bar with a trail of recent damage, the gauge bar
// that flashes while full, the level orb that fills through the four levels of the
// level gauge, five timed-effect icons and up to three special-attack stocks, over a
// panel with the character's portrait (one-player battles only). One instance per
// player, behind a global pointer; every frame it copies the numbers from the player's
// actor, animates them and lays its primitives out, queued as one range.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/services/hud_services.h"
#include "ui/draw/prim.h"

class alignas(16) CHudPlayerGauge {
 public:
  enum : uint32_t {
    kPanel,
    kOrbBack,
    kOrbMask,
    kOrbFill,
    kOrbFrame,
    kLevelBadge,
    kLevelUpFlash,
    kLevelNumber,
    kPortrait,
    kPanelSprites,
  };
  static constexpr uint32_t kEffects = kHudTimedEffects;
  static constexpr uint32_t kStocks = 3;
  static constexpr int32_t kFlashFrames = 12;

  explicit CHudPlayerGauge(int32_t nPlayer) : m_nPlayer(nPlayer) {}

  // Stores the two-player layout flag and makes each player's missing instance in the
  // game heap, set up; no room: no instance.
  static void Create(bool bTwoPlayers);
  static void Release();
  // Every existing instance set up again.
  static void Restart();

  // Lays out the fixed pieces and clears the numbers; nothing in a demo battle.
  void Setup();
  // One frame: the numbers from the player's actor (nothing without one) and their
  // animation counters.
  void Update();
  // The five steps of the frame's layout.
  void PrepareLifeBar();
  void PrepareGaugeBar();
  void PrepareOrb();
  void PrepareEffects();
  void PrepareStocks();
  void Prepare() {
    PrepareLifeBar();
    PrepareGaugeBar();
    PrepareOrb();
    PrepareEffects();
    PrepareStocks();
  }
  // Queues every piece, panel first, as one range.
  void Draw();

  // The gauge bar's colour at full counter c.
  static uint32_t GaugeColour(int32_t nFullCounter);

  int32_t m_nPlayer;
  CPrimSprt m_aPanel[kPanelSprites];
  CPrimSprt m_aLifePlate[3];
  CPrimSprt m_aGaugePlate[3];
  CPrimQuad m_TrailBar;
  CPrimQuad m_LifeBar;
  CPrimQuad m_GaugeBar;
  CPrimSprt m_aEffectBack[kEffects];
  CPrimSprt m_aEffectIcon[kEffects];
  CPrimSprt m_aEffectGlow[kEffects];
  CPrimSprt m_aStock[kStocks];

  int32_t m_nLifeMax = 1, m_nLife = 0, m_nShownLife = 0, m_nTrail = 0;
  int32_t m_nGaugeMax = 1, m_nGauge = 0, m_nFullCounter = 0;
  int32_t m_nLevel = 0, m_nPrevLevel = 0, m_nSegmentSize = 1, m_nSegmentFill = 0, m_nLevelUpFlash = 0,
          m_nLevel3Counter = 0;
  int32_t m_anEffectDuration[kEffects] = {}, m_anEffectRemaining[kEffects] = {}, m_anEffectCounter[kEffects] = {};
  int32_t m_nStockSlots = 3, m_nStocksHeld = 3, m_nPrevStocksHeld = 3, m_nSpecialDuration = 0, m_nSpecialRemaining = 0,
          m_nStockCounter = 0, m_nStockFlash = 0;
};

// The pieces lie back to back from the panel to the last stock, so one range holds them.
static_assert(offsetof(CHudPlayerGauge, m_TrailBar) - offsetof(CHudPlayerGauge, m_aPanel) ==
              PrimRunBytes<CPrimSprt>() * (CHudPlayerGauge::kPanelSprites + 6));
static_assert(offsetof(CHudPlayerGauge, m_aEffectBack) - offsetof(CHudPlayerGauge, m_TrailBar) ==
              PrimRunBytes<CPrimQuad>() * 3);
static_assert(offsetof(CHudPlayerGauge, m_nLifeMax) - offsetof(CHudPlayerGauge, m_aEffectBack) ==
              PrimRunBytes<CPrimSprt>() * (3 * CHudPlayerGauge::kEffects + CHudPlayerGauge::kStocks));

// The player's instance, or null.
CHudPlayerGauge* GetHudPlayerGauge(uint32_t dwPlayer);

// The battle clock: the time left of the battle's limit as minutes, seconds and
// hundredths on the right of each player's view. Hidden while more than ten minutes
// remain (except in scenarios 45 to 49), white in the ten minutes before the last
// five, red in the last five, and "ВРЕМЯ ВЫШЛО" once the limit is reached. Scenario
// 47 shows the time played instead. The clock state is shared by both players.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

enum E_HUD_CLOCK_URGENCY : int32_t {
  kHudClockTimeUp = 0,
  kHudClockLastMinutes = 1,
  kHudClockShown = 2,
  kHudClockHidden = 3,
};

class alignas(16) CHudBattleClock {
 public:
  static constexpr uint32_t kGlyphCount = 18;

  explicit CHudBattleClock(int32_t nPlayer) : m_nPlayer(nPlayer) {}

  // Stores the two-player layout flag, hides the clock (shown 0), reads the limit and
  // the scenario from the game-mode state and makes the missing instances in the game
  // heap; an instance the heap has no room for is not made.
  static void Create(bool bTwoPlayers);
  static void Destroy();
  // Hidden again, shown 0; the limit and the scenario keep their values.
  static void Restart();
  // The shown frames and the urgency from the battle's frame counter.
  static void Update();
  static int32_t GetUrgency();
  static int32_t GetShown();
  static int32_t GetLimit();

  // Unless hidden: the text, its colour and its glyphs.
  void Layout();
  // Unless hidden, queues the 18 glyphs as one range.
  void Draw();

  int32_t m_nPlayer;
  CPrimSprt m_aGlyph[kGlyphCount];
};

static_assert(sizeof(CHudBattleClock::m_aGlyph) == PrimRunBytes<CPrimSprt>() * CHudBattleClock::kGlyphCount);

// The player's instance, or null.
CHudBattleClock* GetHudBattleClock(uint32_t dwPlayer);

// The level-up banner: a per-player flash across the player's view when the player's
// character gains a level in battle. A band fades in behind the picture, six ghost
// copies fly in from both sides and merge into it, the picture holds, then seven
// copies swell and fade out: 54 frames in all. Not made in a challenge battle.
//
// Main thread only; the battle HUD drives it, the level rule starts it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

class alignas(16) CHudLevelUpBanner {
 public:
  static constexpr int32_t kFlashFrames = 54;
  static constexpr uint32_t kCopyCount = 7;  // copies 0-5 the ghosts, 6 the picture

  explicit CHudLevelUpBanner(int32_t nPlayer) : m_nPlayer(nPlayer) {}

  // Stores the two-player layout flag and makes the missing instances (player 0, and
  // player 1 in a two-player battle) in the game heap, each reset; an instance the
  // heap has no room for is not made.
  static void Create(bool bTwoPlayers);
  // Destroys both instances and empties their pointers.
  static void Destroy();
  // Starts (or restarts) the flash of the player's instance; nothing in a demo
  // battle, for a player without an instance or out of range.
  static void Start(uint32_t dwPlayer);

  // Idle, with the band and the copies set up.
  void Reset();
  // One frame: counts the flash on and ends it after its last frame.
  void Step();
  // While flashing, the rectangles and alphas of the frame.
  void Layout();
  // While flashing, queues the eight sprites as one range.
  void Draw();

  bool IsFlashing() const { return m_byFlashing != 0; }
  int32_t GetCounter() const { return m_nCounter; }

  int32_t m_nPlayer;
  CPrimSprt m_Band;
  CPrimSprt m_aCopy[kCopyCount];
  uint8_t m_byFlashing = 0;
  int32_t m_nCounter = 0;
};

static_assert(offsetof(CHudLevelUpBanner, m_aCopy) + sizeof(CHudLevelUpBanner::m_aCopy) -
                  offsetof(CHudLevelUpBanner, m_Band) ==
              PrimRunBytes<CPrimSprt>() * (1 + CHudLevelUpBanner::kCopyCount));

// The player's instance, or null.
CHudLevelUpBanner* GetHudLevelUpBanner(uint32_t dwPlayer);

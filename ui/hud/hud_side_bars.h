// The side strength bar: a per-player framed bar in the upper right of the player's
// view, split into three segments in the sides' colours whose widths show the balance
// of the sides' strengths. The lengths are worked out once a frame for both players.
// Not made in a challenge battle.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

class alignas(16) CHudSideBars {
 public:
  static constexpr uint32_t kSlotCount = 3;
  static constexpr int32_t kFullLength = 234;

  explicit CHudSideBars(int32_t nPlayer) : m_nPlayer(nPlayer) {}

  // Sets the shared lengths to 1, stores the two-player layout flag and makes the
  // missing instances in the game heap, each laid out; an instance the heap has no
  // room for is not made.
  static void Create(bool bTwoPlayers);
  static void Destroy();
  // Sets the shared lengths to 1 and lays every instance out again.
  static void Reset();
  // The shared lengths from the battle state's sides: a present side's length is 234
  // less its shortfall behind the strongest side (at least 0); an absent side's is 0.
  // Nothing without a battle state.
  static void Update();
  // The shared length of colour slot 0 to 2.
  static int32_t GetLength(uint32_t dwSlot);

  // The frame, the overlay and the segments' pictures and places (all but widths).
  void LayoutStatic();
  // The segments' widths from the shared lengths.
  void Layout();
  // Queues the nine sprites as one range.
  void Draw();

  int32_t m_nPlayer;
  CPrimSprt m_aFrame[3];    // left cap, stretched middle, right cap
  CPrimSprt m_aSegment[kSlotCount];
  CPrimSprt m_aOverlay[3];
};

static_assert(offsetof(CHudSideBars, m_aOverlay) + sizeof(CHudSideBars::m_aOverlay) -
                  offsetof(CHudSideBars, m_aFrame) ==
              PrimRunBytes<CPrimSprt>() * 9);

// The player's instance, or null.
CHudSideBars* GetHudSideBars(uint32_t dwPlayer);

// The KO counter: a per-player element in the lower right of the player's view that
// shows the player's KO count (0 to 9,999) in large digits under a label (single
// player only). When the count changes the digits blank out and pop back one after
// another, right to left, each with a burst of fading, growing copies; whenever the
// count reaches a multiple of 50 the reached number flashes in the middle of the
// player's view.
//
// Main thread only; the battle HUD drives it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

class alignas(16) CHudKoCounter {
 public:
  static constexpr uint32_t kCounterSprites = 17;  // the label and up to 4 x 4 digit sprites
  static constexpr uint32_t kMilestoneSprites = 16;
  static constexpr int32_t kPulseStart = 16;
  static constexpr int32_t kMilestoneFrames = 24;
  static constexpr int32_t kMilestoneStep = 50;

  explicit CHudKoCounter(int32_t nPlayer) : m_nPlayer(nPlayer) {}

  // Stores the two-player layout flag and makes the missing instances in the game heap,
  // each with the player's count read and reset; an instance the heap has no room for
  // is not made.
  static void Create(bool bTwoPlayers);
  // Destroys both instances and empties their pointers.
  static void Destroy();
  // Every existing instance: the count read again, the label and the milestone reset.
  static void Reset();

  // The player's KO count, 0 to 9,999 (0 without a player record).
  int32_t ReadCount() const;
  // The label (single player only), the sprites' texture and the milestone.
  void ResetLabel();
  // One frame: the count, the pulse and the milestone timer.
  void Update();
  // The digits (with their bursts while the pulse runs).
  void LayoutDigits();
  // While the milestone runs, the flashing number.
  void LayoutMilestone();
  // Queues the counter sprites written by the last layout, and the milestone sprites
  // while it runs.
  void Draw();

  bool IsMilestoneActive() const { return m_byMilestoneActive != 0; }

  int32_t m_nPlayer;
  CPrimSprt m_aCounter[kCounterSprites];
  CPrimSprt m_aMilestone[kMilestoneSprites];
  int32_t m_nCount = 0;
  int32_t m_nLabelSprites = 0;
  int32_t m_nCounterUsed = 0;
  int32_t m_nPulse = 0;
  uint8_t m_byMilestoneActive = 0;
  int32_t m_nMilestoneUsed = 0;
  int32_t m_nNextMilestone = kMilestoneStep;  // while the flash runs, the number it shows
  int32_t m_nMilestoneTimer = 0;
};

static_assert(offsetof(CHudKoCounter, m_aMilestone) - offsetof(CHudKoCounter, m_aCounter) ==
              PrimRunBytes<CPrimSprt>() * CHudKoCounter::kCounterSprites);

// The player's instance, or null.
CHudKoCounter* GetHudKoCounter(uint32_t dwPlayer);

// The player's hit counter: up to four digits of the hit count the player's actor keeps.
// A rise rolls the digits like an odometer from the value shown to the new one over 59
// frames; a fall shows at once; a count of 0 shows nothing. One instance per player,
// behind a global pointer, driven by the battle HUD.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

class alignas(16) CHudPlayerCounter {
 public:
  static constexpr uint32_t kPlaces = 4;
  static constexpr uint32_t kDigitSprites = 2 * kPlaces;  // up to two rows a place
  static constexpr int32_t kMaxCount = 9999;
  static constexpr int32_t kRollFrames = 59;

  explicit CHudPlayerCounter(int32_t nPlayer) : m_nPlayer(nPlayer) {}

  // Stores the two-player layout flag and makes each player's missing instance in the
  // game heap, set up; no room: no instance.
  static void Create(bool bTwoPlayers);
  // Destroys the instances and empties their pointers.
  static void Release();
  // Every existing instance set up again.
  static void Restart();

  // Nothing shown, no count read yet; the label (one player) and the digit page.
  void Setup();
  // One frame: reads the player's hit count (nothing changes without a player actor).
  void Update();
  // The digit sprites of the count shown this frame.
  void Prepare();
  // Queues the label (one player) and the digits in one range; nothing while no digit shows.
  void Draw();

  // The value on the counter now (a fraction while rolling).
  float DisplayedValue() const;

  int32_t m_nPlayer;
  CPrimSprt m_Label;
  CPrimSprt m_aDigit[kDigitSprites];
  int32_t m_nDigitCount = 0;
  int32_t m_nTarget = -1;
  int32_t m_nShown = -1;
  int32_t m_nCountdown = 0;
  float m_fRollStart = 0.0f;
};

static_assert(offsetof(CHudPlayerCounter, m_aDigit) - offsetof(CHudPlayerCounter, m_Label) ==
              PrimRunBytes<CPrimSprt>());

// The player's instance, or null.
CHudPlayerCounter* GetHudPlayerCounter(uint32_t dwPlayer);

// A picture that flashes over a player's own head for 16 frames when the player's actor
// raises it, fading out over its last frames. One per player; the HUD's update counts
// it down.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"

class alignas(16) CHudPlayerHeadMarker {
 public:
  static constexpr int32_t kShowFrames = 16;
  static constexpr uint32_t kAtlasEntry = 72;

  // One marker per player, inactive, unless it exists; none when the heap is short.
  static void Create(bool bTwoPlayers);
  static void Release();
  // Every marker inactive with countdown 0 and its picture set again.
  static void Restart();
  // Raised by the player's actor: active for 16 frames. Nothing in the demo battle.
  static void Raise(uint32_t dwPlayer);

  explicit CHudPlayerHeadMarker(int32_t nPlayer);

  // One frame: an active marker's countdown falls by 1, and at 0 it becomes inactive.
  void CountDown();
  // Over the head of the player's actor in the player's view; inactive when the actor is
  // out of play.
  void Prepare();
  void Draw();

  bool IsActive() const { return m_bActive; }
  int32_t GetCountdown() const { return m_nCountdown; }
  const CPrimSprt& GetSprite() const { return m_Sprite; }

 private:
  void SetPicture();

  CPrimSprt m_Sprite;
  bool m_bActive = false;
  bool m_bPlaced = false;  // this frame's projection fell on the screen
  int32_t m_nCountdown = 0;
  int32_t m_nPlayer;
};

// Player 0 or 1's marker, or null.
CHudPlayerHeadMarker* GetHudPlayerHeadMarker(uint32_t dwPlayer);

// The struggle gauge: a per-player tug-of-war bar across the lower middle of the
// player's view while the player's officer is locked in a struggle. The actor code
// pushes the player's share (0 to 1) and the opponent every frame; the bar shows the
// share from the left in the player's colour and the rest from the right in the colour
// of the opponent's side, with a glow and two spinning sparks where they meet. It
// hides itself in the first frame without a push.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

class alignas(16) CHudTargetGauge {
 public:
  static constexpr int32_t kEaseFrames = 16;
  static constexpr int32_t kValueMax = 1000;

  explicit CHudTargetGauge(int32_t nPlayer) : m_nPlayer(nPlayer) {}

  // Stores the two-player layout flag and makes the missing instances in the game heap,
  // each reset; an instance the heap has no room for is not made.
  static void Create(bool bTwoPlayers);
  static void Destroy();

  // Hidden, with the pictures, rectangles and blend modes set up.
  void Reset();
  // A push of the player's share (clamped to 0 to 1; not finite counts as 0) against
  // the officer dwActor, whose side gives the right bar's colour. Ignored in a demo
  // battle. The first push shows the value at once; a changed value eases over 16
  // frames from the value shown at that moment.
  void SetValue(float fShare, uint32_t dwActor);
  // One frame while visible: counts the ease down and hides the bar when a frame
  // passed without a push.
  void Step();
  // While visible: the bars, the sparks and the glow for this frame.
  void Layout();
  // While visible, queues the eight primitives as one range.
  void Draw();

  bool IsVisible() const { return m_byVisible != 0; }
  // The value the bar shows now, 0 to 1,000.
  int32_t GetShownValue() const;

  int32_t m_nPlayer;
  CPrimSprt m_Frame;
  CPrimSprt m_LeftBar;
  CPrimSprt m_RightBar;
  CPrimSprt m_FrameOverlay;
  CPrimQuad m_aSpark[2];
  CPrimSprt m_Glow;
  uint8_t m_byVisible = 0;
  int32_t m_nColourSlot = 1;
  int32_t m_nFramesSincePush = 0;
  int32_t m_nAnimCounter = 0;
  int32_t m_nTarget = 0;
  int32_t m_nFrom = 0;
  int32_t m_nEase = 0;
};

static_assert(offsetof(CHudTargetGauge, m_Glow) + sizeof(CPrimSprt) - offsetof(CHudTargetGauge, m_Frame) ==
              PrimRunBytes<CPrimSprt, CPrimSprt, CPrimSprt, CPrimSprt, CPrimQuad, CPrimQuad, CPrimSprt>());

// The player's instance, or null.
CHudTargetGauge* GetHudTargetGauge(uint32_t dwPlayer);

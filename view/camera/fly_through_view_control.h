// The fly-through over the battlefield at the start of a one-player battle: while the
// game-mode flags ask for it, player view 0 follows the scenario's path of three
// straight segments from "common/viewdata.bin", one frame per battle frame. A player
// may skip it (the pause button of either player, or F12): the screen fades out and
// the fly-through ends once the fade has finished. At its end, or after 540 frames,
// it asks the game mode to hand the view to the player camera's arrival view.
//
// Owned by the event-view manager. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "view/camera/view_data_format.h"

// No fly-through for the scenario.
constexpr uint32_t kFlyThroughNone = 0xFF;

// The path entry of a scenario; kFlyThroughNone past the 19 entries and for any number
// outside 0 to 49 (50 is the game flow's "no scenario").
uint32_t GetFlyThroughEntry(int32_t nScenario);

// Copies entry dwEntry of a view data image; false, leaving *pOut alone, when the
// image is too short for the table offset or the entry lies outside it.
bool ReadFlyThroughEntry(std::span<const uint8_t> image, uint32_t dwEntry, S_FLY_THROUGH_ENTRY* pOut);

class CFlyThroughViewControl {
 public:
  static constexpr uint32_t kIdle = 0xFFFFFFFF;
  // The last frame a path may show.
  static constexpr uint32_t kLastFrame = 540;
  static constexpr float kFadeSeconds = 0.25f;
  // The pause bit of the players' input records, and F12.
  static constexpr uint64_t kSkipInputMask = 0x100;
  static constexpr uint32_t kSkipKey = 0x58;

  CFlyThroughViewControl() = default;
  virtual ~CFlyThroughViewControl() = default;

  // Frame counter idle, skip flag clear.
  void MakeIdle();
  // The per-frame step; false when the game mode does not ask for a fly-through.
  bool Update();
  // Places view 0 on the path for the current frame and advances it. True when the
  // scenario has no path (or the image none for it) or the path has ended.
  bool UpdateCamera();

  uint32_t m_dwFrame = kIdle;
  uint8_t m_bySkip = 0;
};

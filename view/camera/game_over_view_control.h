// The battle-end view of one player: when the battle ends, the player's view either
// plays one of two camera moves authored for the player's character (read from
// "camera/wlview.bin" at the battle start and placed where the character stood when
// the view started) or slowly follows the own character. The event-view manager holds
// one per player and steps it once a battle frame.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {
class CMotionData;
}

// States of the control.
constexpr int32_t kGameOverIdle = -1;
constexpr int32_t kGameOverMotion0 = 0;
constexpr int32_t kGameOverMotion1 = 1;
constexpr int32_t kGameOverFollow = 2;

// Player field of a control bound to no player.
constexpr uint32_t kGameOverNoPlayer = 2;

// Seconds the view advances each frame.
constexpr float kGameOverFrameTime = 0.01666666753590107f;
// The follow closes in only while the character is farther than this, by this share of
// the distance a frame.
constexpr float kGameOverFollowNear = 300.0f;
constexpr float kGameOverFollowRate = 0.008333333767950535f;

class CGameOverViewControl {
 public:
  CGameOverViewControl() = default;
  CGameOverViewControl(const CGameOverViewControl&) = delete;
  CGameOverViewControl& operator=(const CGameOverViewControl&) = delete;
  virtual ~CGameOverViewControl();

  // Battle start: the player's two camera motions read into the battle scene. A player
  // without an active actor gets no motions and the player field 2 (true). False at
  // once when a motion is missing from the file or does not read; motions read before
  // stay held. Time 0 and idle on success. Motions held from an earlier load are
  // released first.
  bool Load(uint32_t dwPlayer);
  // Drops both motions (each destroyed with its last reference); true.
  bool Release();
  // Starts the view in a state; the anchor is the player's actor's position and angles
  // at this moment when the actor is active (kept otherwise). True.
  bool Start(int32_t nState);
  // Once a frame: the motion step in states 0 and 1, the follow step in state 2,
  // nothing otherwise. A motion that did not load is replaced by the follow step.
  void Update();
  // Plays the state's motion relative to the anchor on the player's view; true.
  bool UpdateMotion();
  // Follows the player's actor with the view; false when the actor is not active.
  bool UpdateFollow();

  uint32_t m_dwPlayer = kGameOverNoPlayer;
  float m_fTime = 0.0f;
  int32_t m_nState = kGameOverIdle;
  zeb2::CMotionData* m_apMotion[2] = {nullptr, nullptr};
  S_VECTOR4 m_vAnchorPosition{0.0f, 0.0f, 0.0f, 1.0f};
  S_VECTOR4 m_vAnchorAngles{0.0f, 0.0f, 0.0f, 0.0f};
};

// The camera set (0 to 27) of a character number: characters 48 and above and the
// characters the table leaves out use set 0.
uint32_t GetWinLoseCameraSet(uint32_t dwCharacter);

// The bytes of part 0 or 1 of the camera set of the player's (0 or 1) character in the
// loaded win/lose view image, and their size; null for a player above 1, a part above
// 1, a player whose actor is not active, no loaded image, or a slot that leaves the
// image.
const uint8_t* FindWinLoseView(uint32_t dwPlayer, uint32_t dwPart, uint32_t* pdwSize);

// The special-attack view: when a player starts the special attack, the player's view
// runs a scripted sequence of 90 time units (one a frame at normal speed): a shake, a
// swing to the character's side, half an orbit round it, the way back to where the
// camera was, another shake, while three effects play at the character. One half per
// player; in a two-player battle both halves can run paired, their speeds nudged so
// they stay in step. The event-view manager steps it once a battle frame.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

constexpr int32_t kRanbuIdle = -1;
constexpr uint32_t kRanbuStateCount = 11;
constexpr uint32_t kRanbuNoEffect = 0xFFFFFFFFu;
// Effects of the sequence: the running one of state 3, and the two of the start and
// of the end.
constexpr uint32_t kRanbuEffectHold = 166;
constexpr uint32_t kRanbuEffectBurst = 167;
constexpr uint32_t kRanbuEffectEnd = 168;
// Time units of the whole sequence.
constexpr float kRanbuLength = 90.0f;

struct S_RANBU_HALF {
  int32_t nState = kRanbuIdle;  // -1 idle; 0 to 6 and 8 to 10 while running
  float fTotalTime = 0.0f;
  float fStateTime = 0.0f;
  float fSpeed = 1.0f;  // time units a frame, within 0.5 to 2.0
  S_VECTOR4 vSavedEye{0.0f, 0.0f, 0.0f, 1.0f};
  S_VECTOR4 vSavedTarget{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t dwEffect = kRanbuNoEffect;  // low 16 bits type, high 16 bits instance

  bool IsRunning() const { return static_cast<uint32_t>(nState) < kRanbuStateCount; }
};

class CRanbuViewControl {
 public:
  CRanbuViewControl() = default;
  virtual ~CRanbuViewControl() = default;

  // Both halves idle, no effect, not paired (battle start).
  void Reset();
  // Clears the paired flag; 0 or 2 starts half 0, 1 or 3 half 1; 4 starts the idle
  // half beside a running one and pairs them. True.
  bool Start(uint32_t dwIndex);
  // A half from its first state with speed 1 and no effect.
  void StartHalf(uint32_t dwHalf);
  // Once a frame: paired halves kept in step and both stepped, else the halves of the
  // battle's players. True.
  bool Update();
  // One step of a half; true when it is idle afterwards.
  bool StepHalf(uint32_t dwHalf);

  S_RANBU_HALF m_aHalf[2];
  uint8_t m_bPaired = 0;
};

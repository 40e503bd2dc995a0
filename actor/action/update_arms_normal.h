// The siege engines' normal strategies. Both keep the shared first and second stages
// and replace only the third: a moving engine (battering ram, tiger tank) turns on the
// spot until it faces the stick, then rolls, with a fixed slow turn; a firing engine
// (catapult, ballista, spread bow) only keeps or ends its aim.
#pragma once

#include <cstdint>

#include "actor/action/update_action_normal.h"

// Moving-engine motions.
enum : int16_t {
  kMoveArmsMotionIdle = 0,
  kMoveArmsMotionMove = 144,
  kMoveArmsMotionFast = 145,
  kMoveArmsMotionPush = 146,
  kMoveArmsMotionTurn = 147,
};
// Within this angle of the stick a turning engine starts to move (5 degrees).
inline constexpr float kMoveArmsFacingTolerance = 0.0872664600610733f;

class CUpdateMoveArmsActionNormal : public CUpdateActionNormal {
 public:
  using CUpdateActionNormal::CUpdateActionNormal;
  bool DecideStage3() override { return DecideMoveArmsStage3(); }
  // The frame step times 2 degrees, whatever step is asked.
  float TurnToward(float fAngle, float fStep) override;
  bool DecideMoveArmsStage3();
};

class CUpdateFireArmsActionNormal : public CUpdateActionNormal {
 public:
  using CUpdateActionNormal::CUpdateActionNormal;
  bool DecideStage3() override { return DecideFireArmsStage3(); }
  bool DecideFireArmsStage3();
};

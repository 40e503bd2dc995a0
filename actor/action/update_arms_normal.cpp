/*
 * Chooses a moving siege engine's next motion as a small state machine whose state is the motion
 * now playing, so each call takes at most one step. The choice goes into the strategy's own
 * record, and StartChosenMotion then hands it to the actor.
 */
#include "actor/action/update_arms_normal.h"

#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/system/yaw_wrap.h"

namespace {

constexpr float kArmsTurnStep = 0.03490658476948738f;  // 2 degrees a frame
constexpr float kArmsFastBlend = 180.0f;

}  // namespace

float CUpdateMoveArmsActionNormal::TurnToward(float fAngle, float) {
  return CUpdateActionNormal::TurnToward(fAngle, kArmsTurnStep);
}

bool CUpdateMoveArmsActionNormal::DecideMoveArmsStage3() {
  CActData* pEngine = m_pActor;
  if (pEngine == nullptr) return false;
  const bool bStick = IsStickActive();
  const float d = WrapYaw(GetMoveDirection() - pEngine->m_fYaw);
  switch (pEngine->m_nMotion) {
    case kMoveArmsMotionIdle:
      if (bStick) m_nChosenMotion = HasCommand(24) ? kMoveArmsMotionPush : kMoveArmsMotionTurn;
      break;
    case kMoveArmsMotionTurn:
      if (!bStick) {
        m_nChosenMotion = kMoveArmsMotionIdle;
      } else if (std::fabs(d) <= kMoveArmsFacingTolerance) {
        m_nChosenMotion = kMoveArmsMotionMove;
      } else {
        // A frame spent turning chooses no motion, so the closing StartChosenMotion reports false
        // although the yaw has changed.
        TurnToward(d, kArmsTurnStep);
      }
      break;
    case kMoveArmsMotionMove:
      if (!bStick) {
        m_nChosenMotion = kMoveArmsMotionIdle;
      } else if (HasCommand(18)) {
        // The fast roll at the same phase; a motion without length starts it at 0.
        ChoosePhaseKept(this, kMoveArmsMotionMove, kMoveArmsMotionFast, kArmsFastBlend);
      }
      break;
    // Neither motion tests the angle or command 18 again; releasing the stick is the only way out
    // here.
    case kMoveArmsMotionFast:
    case kMoveArmsMotionPush:
      if (!bStick) m_nChosenMotion = kMoveArmsMotionIdle;
      break;
    default:
      break;
  }
  return StartChosenMotion();
}

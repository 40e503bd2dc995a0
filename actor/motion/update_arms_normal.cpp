/*
 * Chooses the next arms-moving motion from the current one, the stick and two commands, then hands
 * the choice to StartChosenMotion. Idle leads to a turn or a push, the turn to the move once the
 * actor faces the stick, and the move to the fast motion. Releasing the stick returns each of them
 * to idle.
 */
#include "actor/motion/update_arms_normal.h"

#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/system/yaw_wrap.h"

namespace {

constexpr float kArmsTurnStep = 0.03490658476948738f;  // 2 degrees a frame
constexpr float kArmsFastBlend = 180.0f;
constexpr uint8_t kArmsSwitchPhaseKept = 4;

float ArmsMotionLength(const CActData* pActor, int32_t nMotion) {
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  const zeb2::CMotionData* pMotion = pUnit != nullptr ? pUnit->GetRowMotion(nMotion) : nullptr;
  return pMotion != nullptr ? pMotion->GetLength() : 0.0f;
}

}  // namespace

// The second argument is ignored, so the base turn gets 2 degrees whatever step a caller passes.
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
        // No motion is chosen here, so the turn motion stays current until the angle is within
        // tolerance.
        TurnToward(d, kArmsTurnStep);
      }
      break;
    case kMoveArmsMotionMove:
      if (!bStick) {
        m_nChosenMotion = kMoveArmsMotionIdle;
      } else if (HasCommand(18)) {
        // The fast roll at the same phase; a motion without length starts it at 0.
        const float fFrom = ArmsMotionLength(pEngine, kMoveArmsMotionMove);
        float fStart = 0.0f;
        if (m_fEndFrame >= 0.0f && fFrom > 0.0f) {
          // Keeps the fraction already played: at frame 30 of a 60-frame move, a 40-frame fast
          // motion starts at 30 * 40 / 60 = 20.
          fStart = m_fEndFrame * ArmsMotionLength(pEngine, kMoveArmsMotionFast) / fFrom;
        }
        m_nChosenMotion = kMoveArmsMotionFast;
        m_fStartFrame = fStart;
        m_fBlendFrames = kArmsFastBlend;
        m_nSwitchFlags = kArmsSwitchPhaseKept;
      }
      break;
    case kMoveArmsMotionFast:
    case kMoveArmsMotionPush:
      if (!bStick) m_nChosenMotion = kMoveArmsMotionIdle;
      break;
    default:
      break;
  }
  return StartChosenMotion();
}

/*
 * Decides what follows the motion an actor is playing, from the motion number, the stick and the
 * held commands. DecideStage3 works out the stick's angle relative to the body and runs the rules
 * of the current motion. Unless the held flag is set, the rules of the unit type follow and may
 * replace that choice. StartChosenMotion comes last on each path with an actor, because the
 * helpers only leave motion, blend, start frame and overlay in the strategy. Turn targets, timers,
 * flags and aim values are written straight to the actor, so they last from one pass to the next.
 */
#include "actor/action/act_normal_stage3.h"

#include <algorithm>
#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/core/act_life.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_steering.h"
#include "actor/motion/act_utility.h"
#include "actor/action/update_action_normal.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/system/math_values.h"
#include "engine/system/yaw_wrap.h"
#include "stage/world/stage_object.h"

namespace {
constexpr float kStage3FiveDegrees = 0.0872664600610733f;
// Multiplied by the frame step, this limits the yaw or heading change of one pass.
constexpr float kStage3TwoDegrees = 0.03490658476948738f;
constexpr float kStage3AimTolerance = 0.00349065848f;   // 0.2 degrees
constexpr float kStage3AimPitchStep = 0.0392699093f;    // 2.25 degrees a frame
constexpr float kStage3PhaseBlend = 20.0f;
constexpr uint8_t kStage3SwitchWalkStart = 8;
constexpr uint32_t kStage3FlagMarked = 1u << 3;
constexpr uint32_t kStage3FlagHeld = 1u << 5;
constexpr uint32_t kStage3FlagFallBegun = 1u << 17;
constexpr uint32_t kStage3FlagDazed = 1u << 23;
constexpr uint32_t kStage3FlagRideStance = 1u << 27;
constexpr uint32_t kStage3FlagGuardKept = 1u << 2;
// Bit 5 of the officer AI's attack-order word: jump straight ahead.
constexpr uint16_t kStage3OrderStraightJump = 1u << 5;

bool Stage3InSpan(int32_t n, int32_t lo, int32_t hi) { return n >= lo && n <= hi; }

// A motion without a row reads as a word of 0, so callers can pass the result on without a null
// test.
uint32_t Stage3RowWordA(const CActData* pActor, int32_t nMotion) {
  const S_MOTION_ROW* pRow = GetActMotionRow(pActor, nMotion);
  return pRow != nullptr ? pRow->adwFlags[0] : 0u;
}

bool Stage3HasFlag(const CActData* pActor, uint32_t dwFlag) { return (pActor->m_dwActFlags & dwFlag) != 0; }

// An end motion started where the release leaves off: the end's length minus the
// current frame (never before its first frame).
void Stage3StartEndMirrored(CUpdateActionNormal* p) {
  // The chosen motion must already be set, since its length is read here. With an end motion of 20
  // frames, a release at frame 6 starts it at frame 14, and a release at frame 25 starts it at 0.
  const float fLength = GetActMotionLength(p->m_pActor, p->m_nChosenMotion);
  p->m_fStartFrame = std::max(fLength - p->m_pActor->m_fMotionFrame, 0.0f);
}

// The turn a climb's end at the top takes: pitch back to level over motion 47.
void Stage3ChooseLadderTop(CUpdateActionNormal* p) {
  CActData* pActor = p->m_pActor;
  p->m_nChosenMotion = 47;
  pActor->m_fTurnPitchTarget = 0.0f;
  // The pitch gets the whole length of the motion, so it is level just as the motion ends.
  pActor->m_fTurnPitchTime = GetActMotionLength(pActor, 47);
}

// How far the actor stands below the ladder's upper end and above its lower end.
struct S_STAGE3_LADDER_REACH {
  float fBelowTop;
  float fAboveBottom;
};
bool Stage3GetLadderReach(const CActData* pActor, S_STAGE3_LADDER_REACH* pReach) {
  // The stage object is taken as a collision piece without a check, so this may only be called in
  // the ladder motions. On failure the caller's struct is left as it was.
  const auto* pLadder = static_cast<const S_COLL_PIECE*>(pActor->m_pStageObject);
  S_VECTOR4 vLower{};
  S_VECTOR4 vUpper{};
  S_VECTOR4 vDirection{};
  if (pLadder == nullptr || !TransformOplRecordPoints(pLadder, &vLower, &vUpper, &vDirection)) return false;
  // With ladder ends at heights 0 and 400 and the actor at 320, this gives 80 below the top and
  // 320 above the bottom.
  pReach->fBelowTop = vUpper.y - pActor->m_vPos[1];
  pReach->fAboveBottom = pActor->m_vPos[1] - vLower.y;
  return true;
}

// The raw vertical stick is negative while pushed forward.
bool Stage3IsStickForward(const CActData* pActor) { return pActor->m_anCounter[4] < 0; }

void Stage3DecideLadderIdle(CUpdateActionNormal* p, bool bStick) {
  CActData* pActor = p->m_pActor;
  S_STAGE3_LADDER_REACH reach{};
  if (!bStick || !Stage3GetLadderReach(pActor, &reach)) return;
  // The two resting motions lead to different steps, 44 to 45 or 46 and 91 to 92 or 93, so the
  // climb resumes with the step that is due.
  const bool bFirst = pActor->m_nMotion == 44;
  if (Stage3IsStickForward(pActor)) {
    // The resting limits of 100 and 120 are tighter than the 150 and 170 used at the end of a
    // step.
    if (reach.fBelowTop <= 100.0f) {
      Stage3ChooseLadderTop(p);
    } else {
      p->m_nChosenMotion = bFirst ? 45 : 92;
    }
  } else if (reach.fAboveBottom <= 120.0f) {
    p->ChooseLadderExit();
  } else {
    p->m_nChosenMotion = bFirst ? 46 : 93;
  }
}

// At the end of a climbing step: up alternates 45 and 92 (or reaches the top), down
// alternates 93 and 46 (or leaves at the bottom); anything else rests on the ladder.
void Stage3DecideLadderClimb(CUpdateActionNormal* p, bool bStick, bool bUp) {
  CActData* pActor = p->m_pActor;
  if (!IsMotionNearEnd(pActor)) return;
  const bool bFirst = pActor->m_nMotion == 45 || pActor->m_nMotion == 46;
  S_STAGE3_LADDER_REACH reach{};
  // The result is kept because a failed query leaves the distances at 0, which would read as
  // standing at both ends. Without a ladder the climb just goes on to its next step.
  const bool bLadder = Stage3GetLadderReach(pActor, &reach);
  // Command 24 stops the climb even with the stick pushed. Steps 45 and 46 rest in 91, while 92
  // and 93 rest in 44, which keeps the alternation when climbing resumes.
  if (!bStick || p->HasCommand(24)) {
    p->m_nChosenMotion = bFirst ? 91 : 44;
  } else if (Stage3IsStickForward(pActor)) {
    // Only an upward step can reach the top. After a downward step the actor first takes a step
    // up, however near the end is.
    if (bUp && bLadder && reach.fBelowTop <= 150.0f) {
      Stage3ChooseLadderTop(p);
    } else {
      p->m_nChosenMotion = bFirst ? 92 : 45;
    }
  } else if (!bUp && bLadder && reach.fAboveBottom <= 170.0f) {
    p->ChooseLadderExit();
  } else {
    p->m_nChosenMotion = bFirst ? 93 : 46;
  }
}

void Stage3DecideDaze(CUpdateActionNormal* p) {
  CActData* pActor = p->m_pActor;
  if (!Stage3HasFlag(pActor, kStage3FlagDazed)) return;
  const float fFrame = pActor->m_fMotionFrame;
  const float fStep = GetActFrameStep();
  // This catches the pass in which the frame goes beyond 5: frame 4.8 at speed 0.5 would reach
  // 5.3. The speed is reset first, so the frame advances by the normal speed and not the slowed
  // one, and then the motion pauses for as long as the dizzy timer runs.
  if (fFrame <= 5.0f && fFrame + pActor->m_fMotionSpeed > 5.0f) {
    pActor->ResetMotionSpeed();
    pActor->m_fMotionFrame += pActor->m_fMotionSpeed;
    pActor->SetMotionPause(180.0f);
    pActor->m_fDizzyTimer = 180.0f;
  } else if (fFrame < 5.0f && fFrame + fStep > 0.0f) {
    // Slows the fall into the daze so that frame 5 arrives one frame later each frame.
    pActor->SetMotionSpeed(fStep / (fFrame + fStep));
  }
}

void Stage3DecideCharge(CUpdateActionNormal* p) {
  CActData* pActor = p->m_pActor;
  const bool bFull = pActor->m_fRavokGauge >= pActor->m_fRavokGaugeMax;
  // A full gauge ends the charge just as letting go of command 22 does.
  if (!p->HasCommand(22) || bFull) {
    p->ChooseChargeEnd();
    return;
  }
  const float fStep = GetActFrameStep();
  float& fTimer = ActChargeTimer(pActor);
  const float fBefore = fTimer;
  fTimer += fStep;
  // The timer has to pass 30 before the gauge rises. After that a step of 1 offers 0.2, or one
  // point in five frames.
  if (fTimer <= 30.0f) return;
  if (pActor->AddGaugeValue(fStep * 0.2f)) {
    pActor->SetVibration(60, 40, 200);
  } else if (pActor->m_fRavokGaugeMax - pActor->m_fRavokGauge > 4.0f &&
             std::floor(fTimer / 16.0f) != std::floor(fBefore / 16.0f)) {
    // The floor changes only when the timer crosses a multiple of 16, for example from 47.5 to
    // 48.5, so the pulse does not repeat on every pass. It stops when 4 points or fewer are left
    // to fill.
    pActor->SetVibration(0, 25, 70);
  }
}

void Stage3DecideHeldByEnemy(CUpdateActionNormal* p) {
  CActData* pActor = p->m_pActor;
  // An actor with less than one point of life cannot break free.
  if (pActor->m_Life.m_fLife < 1.0f) return;
  const int32_t nRepeat = pActor->m_bRepeatCount;
  const int32_t nPresses = ActStruggleCount(pActor);
  // Each earlier hold makes escape easier: the first needs four presses, the second one, and from
  // a repeat count of 2 none is needed.
  if (nRepeat >= 2 || (nRepeat == 1 && nPresses >= 1) || (nRepeat == 0 && nPresses >= 4)) {
    // Each hold has its own release two numbers apart: 303 gives 96, 304 gives 98, and 306 gives
    // 102.
    p->m_nChosenMotion = static_cast<int16_t>(2 * pActor->m_nMotion - 510);
    ActHoldTime(pActor) = 0.0f;
    ApplyLowLifeSkillBuffs(pActor);
  }
}

// The rules of stage 3 by current motion (nothing chosen for a motion without one).
void Stage3DecideByMotion(CUpdateActionNormal* p, float d, bool bStick) {
  CActData* pActor = p->m_pActor;
  const int32_t n = pActor->m_nMotion;
  // This is the absolute stick direction, which the strafe and guard moves store, while d is
  // relative to the body and selects the motion.
  const float fMove = p->GetMoveDirection();
  switch (n) {
    case 0:
      if (bStick) {
        if (p->HasCommand(32)) {
          StartStrafe(p, d);
        } else {
          StartWalk(p, d);
        }
      }
      return;
    case 1: case 2: case 3: case 4:
      if (bStick) {
        SteerWalk(p, d);
      } else {
        p->ChooseStand();
      }
      return;
    case 5:
      // The swap is chosen first, and a released stick then overwrites it with motion 0.
      if (Stage3HasFlag(pActor, kStage3FlagMarked)) ChoosePhaseKept(p, 5, 6, kStage3PhaseBlend);
      if (bStick) {
        p->TurnToward(d, 0.0f);
      } else {
        p->m_nChosenMotion = 0;
      }
      return;
    case 6:
      if (!bStick) {
        p->m_nChosenMotion = 0;
      } else if (Stage3HasFlag(pActor, kStage3FlagMarked)) {
        p->TurnToward(d, 0.0f);
      } else {
        ChoosePhaseKept(p, 6, 5, kStage3PhaseBlend);
      }
      return;
    case 7: case 8: case 9: case 10:
      if (p->HasCommand(32) && bStick) {
        StartStrafe(p, d);
        // Strafing on in the same direction yields the motion already playing; -1 keeps it from
        // being chosen again.
        if (p->m_nChosenMotion == n) p->m_nChosenMotion = -1;
        pActor->m_fActionAngle = fMove;
      } else {
        p->ChooseStand();
      }
      return;
    case 11: case 73:
      // The flag is set while the guard goes up and stays through the later guard motions until
      // command 24 is let go.
      pActor->m_dwActFlags |= kStage3FlagGuardKept;
      if (!p->HasCommand(24)) {
        p->ChooseGuardEnd();
        // This follows ChooseGuardEnd because it measures the motion chosen there. A guard dropped
        // halfway up comes down from about the same height.
        Stage3StartEndMirrored(p);
        pActor->m_dwActFlags &= ~kStage3FlagGuardKept;
      }
      return;
    case 12: case 14: case 15: case 16: case 17: case 18: case 19: case 20: case 21: case 74: case 76:
      if (!p->HasCommand(24)) {
        p->ChooseGuardEnd();
        pActor->m_dwActFlags &= ~kStage3FlagGuardKept;
        return;
      }
      if (bStick) {
        p->ChooseGuardMove(d);
        pActor->m_fActionAngle = fMove;
      } else {
        p->ChooseGuardHold();
      }
      if (p->m_nChosenMotion == n) p->m_nChosenMotion = -1;
      return;
    case 22:
      if (p->HasCommand(21)) {
        // The straight jump order replaces the measured speed with a fixed 15. Once command 21 is
        // released the last stored value stands, and it also becomes the blend into motion 23.
        const bool bStraight = (pActor->m_wMotionFlags & kStage3OrderStraightJump) != 0;
        pActor->m_afActionValue[1] = std::clamp(bStraight ? 15.0f : pActor->GetSpeedC(), -20.0f, 64.0f);
      }
      if (IsMotionNearEnd(pActor)) {
        p->m_nChosenMotion = 23;
        p->m_fBlendFrames = pActor->m_afActionValue[1];
      }
      return;
    case 31:
      if (bStick && !(pActor->m_fMotionFrame < 0.0f && pActor->m_nPrevMotion == 30)) StartSwim(p, d);
      return;
    case 32: case 33: case 34: case 35:
      if (bStick) {
        SteerWalk(p, d);
      } else {
        p->m_nChosenMotion = 31;
      }
      return;
    case 36:
      if (bStick) {
        p->TurnToward(d, 0.0f);
      } else {
        p->m_nChosenMotion = 31;
      }
      return;
    case 44: case 91:
      Stage3DecideLadderIdle(p, bStick);
      return;
    case 45: case 92:
      Stage3DecideLadderClimb(p, bStick, true);
      return;
    case 46: case 93:
      Stage3DecideLadderClimb(p, bStick, false);
      return;
    case 94: case 95:
      if (!p->HasCommand(24)) p->m_nChosenMotion = n == 94 ? 44 : 91;
      return;
    case 52: case 53: case 87:
      if (!p->HasCommand(34)) {
        p->ChooseStanceEnd();
      } else if (bStick) {
        StartStanceMove(p);
      }
      return;
    case 54: case 68: case 89:
      if (bStick) StartWalk(p, d);
      return;
    case 55:
      if (!p->HasCommand(34)) {
        if (bStick) {
          StartWalk(p, d);
        } else {
          p->ChooseStanceEnd();
        }
      } else if (bStick) {
        p->TurnToward(d, 0.0f);
      } else {
        // The run has ended but the stance is still held, so the actor returns to the stance's
        // resting motion, mounted or on foot.
        p->m_nChosenMotion = p->IsRiding() ? 88 : 53;
      }
      return;
    case 88:
      if (!p->HasCommand(34)) {
        if (bStick) {
          StartWalk(p, d);
        } else {
          p->ChooseStanceEnd();
        }
      }
      return;
    case 57:
      if (!p->HasCommand(36)) p->m_nChosenMotion = 58;
      // Turning goes on even in the pass that chose 58. Angles of five degrees or less are
      // ignored, so small stick changes do not shift the facing.
      if (bStick && std::fabs(d) > kStage3FiveDegrees) p->TurnToward(d, kStage3TwoDegrees);
      return;
    case 66:
      if (IsMotionNearEnd(pActor)) FinishDismount(pActor);
      return;
    case 69:
      // The frame test puts the swap off until the motion has reached its first frame, so that
      // there is a phase to carry over.
      if (Stage3HasFlag(pActor, kStage3FlagMarked) && !Stage3HasFlag(pActor, kStage3FlagRideStance) &&
          pActor->m_fMotionFrame >= 0.0f) {
        ChoosePhaseKept(p, 69, 70, kStage3PhaseBlend);
      }
      if (bStick) {
        p->TurnToward(d, 0.0f);
      } else {
        p->m_nChosenMotion = 68;
      }
      return;
    case 70:
      if (!bStick) {
        p->m_nChosenMotion = 71;
      } else if (Stage3HasFlag(pActor, kStage3FlagMarked)) {
        p->TurnToward(d, 0.0f);
      } else {
        ChoosePhaseKept(p, 70, 69, kStage3PhaseBlend);
      }
      return;
    case 104: case 105: case 106: case 107:
      Stage3DecideDaze(p);
      return;
    case 117:
      // Either enough time or enough presses ends the hold, and the time is zeroed so the next one
      // starts afresh.
      if (ActHoldTime(pActor) >= 120.0f || ActStruggleCount(pActor) >= 8) {
        p->m_nChosenMotion = 118;
        ActHoldTime(pActor) = 0.0f;
      }
      return;
    case 129: case 132:
      if (!p->HasCommand(22)) {
        p->ChooseChargeEnd();
        // The end motion enters at the point matching how far the start had got, as with the
        // guard.
        Stage3StartEndMirrored(p);
      }
      return;
    case 130: case 133:
      Stage3DecideCharge(p);
      return;
    case 303: case 304: case 305: case 306:
      Stage3DecideHeldByEnemy(p);
      return;
    default:
      return;
  }
}

// The per-motion rules of the kind-55 unit type's own locomotion set.
void Stage3DecideUnitType55(CUpdateActionNormal* p, float d, bool bStick) {
  // These motion numbers lie above the range DecideStage3 passes to the general rules, so this is
  // where they are handled.
  const int32_t n = p->m_pActor->m_nMotion;
  if (n == 158) {
    if (bStick) StartWalk(p, d);
  } else if (Stage3InSpan(n, 159, 162)) {
    if (bStick) {
      SteerWalk(p, d);
    } else {
      p->ChooseStand();
    }
  } else if (n == 163) {
    if (bStick) {
      p->TurnToward(d, 0.0f);
    } else {
      p->ChooseStand();
    }
  } else if (Stage3InSpan(n, 170, 175)) {
    // Both commands must be up before the motion ends; either one alone keeps it going.
    if (!p->HasCommand(18) && !p->HasCommand(37)) p->m_nChosenMotion = 0;
  }
}

// The pitch overlay of an aim: none for a level aim, else the family of the pitch's
// side held at the pitch's share of a quarter turn.
void Stage3ChooseAimOverlay(CUpdateActionNormal* p, int16_t nAbove, int16_t nBelow) {
  CActData* pActor = p->m_pActor;
  const float fPitch = ActAimPitch(pActor);
  if (fPitch == 0.0f) {
    // A level aim drops the running overlay and leaves the strategy's overlay choice untouched.
    pActor->ClearSubMotion();
    return;
  }
  p->m_nOverlayMotion = fPitch > 0.0f ? nAbove : nBelow;
  // The sign has already picked the family, so only the size counts here: 22.5 degrees up or down
  // gives 0.5, and 45 degrees gives 1.
  p->m_fOverlayFrame = std::fabs(fPitch) / (zeb2::kPi * 0.25f);
}
}  // namespace

// --- actor fields ------------------------------------------------------------------------

float& ActHoldTime(CActData* pActor) { return pActor->m_fChainTimer; }
int16_t& ActStruggleCount(CActData* pActor) { return pActor->m_anCounter[2]; }
float& ActChargeTimer(CActData* pActor) { return pActor->m_fChargeTimer; }
float& ActAimPitch(CActData* pActor) { return pActor->m_afSpare2[0]; }
float& ActLaunchSpeed(CActData* pActor) { return pActor->m_afSpare2[1]; }
float& ActAimYaw(CActData* pActor) { return pActor->m_afSpare2[2]; }

// --- locomotion ------------------------------------------------------------------------------

void StartWalk(CUpdateActionNormal* p, float fRelativeAngle) {
  CActData* pActor = p->m_pActor;
  const int32_t nClass = GetDirectionClass(fRelativeAngle);
  if (p->IsRiding()) {
    p->m_nChosenMotion = 69;
    // The rider takes its blend length from the mount's own walk motion of the same class, so that
    // the two change over together. Class 2 reads the span of motion 3.
    p->m_fBlendFrames = GetMotionSpan(pActor->m_pMount, 1 + nClass);
    return;
  }
  // Direction class 2 gives motion 3, or 161 when the row has bit 40.
  const int16_t nMotion = static_cast<int16_t>((p->HasRowBit(40) ? 159 : 1) + nClass);
  p->m_nChosenMotion = nMotion;
  p->m_fStartFrame = 4.0f;
  // The row's facing offset is taken off so that the motion, not the bare body yaw, points along
  // the stick. A direction of 90 degrees with an offset of 30 gives a target of 60.
  pActor->m_fTurnYawTarget = WrapYaw(p->GetMoveDirection() - GetRowFacingOffset(Stage3RowWordA(pActor, nMotion)));
  pActor->m_fTurnYawTime = 3.0f;
  p->m_nSwitchFlags = kStage3SwitchWalkStart;
}

void SteerWalk(CUpdateActionNormal* p, float fRelativeAngle) {
  CActData* pActor = p->m_pActor;
  // The timed turn from the walk's start still owns the yaw; steering on top of it would turn the
  // body twice.
  if (pActor->m_fTurnYawTime != 0.0f) return;
  // The offset comes from the motion now playing, because that is the one being steered.
  const float a = WrapYaw(fRelativeAngle - GetRowFacingOffset(Stage3RowWordA(pActor, pActor->m_nMotion)));
  // The anchor is turned by what TurnToward returns, so it follows the turn actually made and not
  // the one asked for.
  RotateAnchor(pActor, p->TurnToward(a, 0.0f));
}

void StartStrafe(CUpdateActionNormal* p, float fRelativeAngle) {
  // A rider has no strafe, and the strategy's choice is left as it was.
  if (p->IsRiding()) return;
  p->m_nChosenMotion = static_cast<int16_t>(7 + GetDirectionClass(fRelativeAngle));
}

void StartStanceMove(CUpdateActionNormal* p) {
  if (p->IsRiding()) {
    p->m_nChosenMotion = 88;
    return;
  }
  p->m_nChosenMotion = 55;
  // The body faces the stick itself here; unlike a walk, no facing offset is taken off.
  p->m_pActor->m_fTurnYawTarget = WrapYaw(p->GetMoveDirection());
  p->m_pActor->m_fTurnYawTime = 8.0f;
}

void StartSwim(CUpdateActionNormal* p, float fRelativeAngle) {
  CActData* pActor = p->m_pActor;
  // Class 1 gives motion 33. Apart from the motion number, the start is the same as that of a walk
  // on foot.
  const int16_t nMotion = static_cast<int16_t>(32 + GetDirectionClass(fRelativeAngle));
  p->m_nChosenMotion = nMotion;
  p->m_fStartFrame = 4.0f;
  pActor->m_fTurnYawTarget = WrapYaw(p->GetMoveDirection() - GetRowFacingOffset(Stage3RowWordA(pActor, nMotion)));
  pActor->m_fTurnYawTime = 3.0f;
  p->m_nSwitchFlags = kStage3SwitchWalkStart;
}

void SteerKindZero(CUpdateActionNormal* p) {
  CActData* pActor = p->m_pActor;
  const bool bStick = p->IsStickActive();
  // The heading is kept in the action angle, so that is what gets compared and turned, not the
  // body yaw.
  const float a = WrapYaw(p->GetMoveDirection() - pActor->m_fActionAngle);
  const float fStep = GetActFrameStep() * kStage3TwoDegrees;
  const bool bAligned = std::fabs(a) <= kStage3FiveDegrees;
  if (pActor->m_nMotion == 178) {
    if (!bStick) return;
    if (bAligned) {
      p->m_nChosenMotion = 179;
    } else {
      // With a step of 1 and a difference of 30 degrees, thirteen passes of two degrees leave 4,
      // and the next pass finds it aligned and chooses 179.
      pActor->m_fActionAngle = WrapYaw(pActor->m_fActionAngle + std::clamp(a, -fStep, fStep));
    }
  } else if (pActor->m_nMotion == 179) {
    if (!bStick) {
      p->m_nChosenMotion = 178;
    } else if (!bAligned) {
      // The first part of the turn is made in the same pass that goes back to 178, so no frame is
      // lost.
      pActor->m_fActionAngle = WrapYaw(pActor->m_fActionAngle + std::clamp(a, -fStep, fStep));
      p->m_nChosenMotion = 178;
    }
  }
}

void UpdateAimByCommand(CUpdateActionNormal* p) {
  switch (p->m_pActor->m_nMotion) {
    // These are the motions of an aim in progress. The even numbers between them are left alone,
    // so an aim that is already ending is not ended again.
    case 145: case 147: case 149: case 151: case 153: case 155:
      if (p->HasCommand(33)) {
        ContinueAim(p);
      } else {
        EndAim(p);
      }
      return;
    default:
      return;
  }
}

void ContinueAim(CUpdateActionNormal* p) {
  CActData* pActor = p->m_pActor;
  float fTargetPitch = 0.0f;
  float fTargetYaw = 0.0f;
  float fSpeed = 0.0f;
  pActor->ComputeAim(&fTargetPitch, &fTargetYaw, &fSpeed);
  // The speed is stored on every pass, even before the aim has come round to its target.
  ActLaunchSpeed(pActor) = fSpeed;
  const float fStep = GetActFrameStep();
  bool bTurning = false;
  if (pActor->m_nActKind == kActKindCatapult) {
    // The catapult's arm aims; its body stays.
    ActAimYaw(pActor) = fTargetYaw;
  } else {
    const float fYawDiff = WrapYaw(fTargetYaw - pActor->m_fYaw);
    // Within the tolerance the body counts as still, which keeps the aim from flipping between 149
    // and 151. With a step of 1, a difference of 5 degrees is closed in passes of 2, 2 and 1.
    if (std::fabs(fYawDiff) > kStage3AimTolerance) {
      const float fYawStep = fStep * kStage3TwoDegrees;
      pActor->m_fYaw = WrapYaw(pActor->m_fYaw + std::clamp(fYawDiff, -fYawStep, fYawStep));
      bTurning = true;
    }
  }
  bool bPitchMoved = false;
  const float fPitchDiff = fTargetPitch - ActAimPitch(pActor);
  if (std::fabs(fPitchDiff) > kStage3AimTolerance) {
    const float fPitchStep = fStep * kStage3AimPitchStep;
    ActAimPitch(pActor) += std::clamp(fPitchDiff, -fPitchStep, fPitchStep);
    bPitchMoved = true;
  }
  const int32_t n = pActor->m_nMotion;
  const bool bTurningMotion = n == 147 || n == 151 || n == 155;
  // A new base motion is chosen only when the motion playing disagrees with whether the body
  // turned. Otherwise the base motion runs on, and the overlay is applied at once if the pitch has
  // moved.
  if (bTurningMotion && !bTurning) {
    p->m_nChosenMotion = 149;
  } else if (!bTurningMotion && bTurning) {
    p->m_nChosenMotion = 151;
  } else {
    p->m_bOverlayNow = bPitchMoved ? 1 : 0;
  }
  // Both families are offered by turning state, and the sign of the pitch picks one: 155 or 147
  // while turning, 153 or 145 while still.
  Stage3ChooseAimOverlay(p, bTurning ? 155 : 153, bTurning ? 147 : 145);
}

void EndAim(CUpdateActionNormal* p) {
  CActData* pActor = p->m_pActor;
  p->m_nChosenMotion = 150;
  // The end overlays follow the families of the aim: 152-155 above, 144-147 below.
  Stage3ChooseAimOverlay(p, 154, 146);
  // The fraction set from the pitch is replaced by the layer's present weight, so the end overlay
  // carries on from what is showing.
  if (p->m_nOverlayMotion >= 0) p->m_fOverlayFrame = pActor->m_fLayerWeight;
}

void FinishDismount(CActData* pActor) {
  if (CActHorse* pHorse = pActor->m_pMount) {
    // Only the horse this actor rides goes back to the free horses (once).
    if (pHorse->m_pRider == pActor) {
      // The rider link is cut before Dismount runs, so the horse is already without a rider there.
      pHorse->m_pRider = nullptr;
      pHorse->Dismount(false);
    }
  }
  CModelObj* pEntry = pActor->m_pModelObj;
  // The node matrix is used only when the model's nodes are complete. Otherwise the actor keeps
  // its position and the fall flag is not set, but the hop values below are still written.
  if (pEntry != nullptr && (pEntry->m_wFlags & kEntryNodesComplete) != 0) {
    if (const S_MATRIX44* pNode = CModelObjectPair(pEntry).GetNodeMatrix(0)) {
      const float afNode[3] = {pNode->m[12], pNode->m[13], pNode->m[14]};
      for (int i = 0; i < 3; ++i) {
        pActor->m_vPos[i] = afNode[i];
        // Position and anchor move together, so no offset from the old place in the saddle remains
        // between them.
        pActor->m_vAnchorPos[i] = afNode[i];
      }
      pActor->m_fGroundHeight = afNode[1];
      pActor->m_dwActFlags |= kStage3FlagFallBegun;
    }
  }
  pActor->m_pMount = nullptr;
  pActor->m_afActionValue[0] = 6.0f;
  // The heading is 135 degrees off the facing, so the hop goes backwards and to one side.
  pActor->m_fActionAngle = WrapYaw(pActor->m_fYaw + zeb2::kPi * 0.75f);
  pActor->m_afActionValue[1] = -10.0f;
}

// --- the stage ---------------------------------------------------------------------------

bool CUpdateActionNormal::DecideStage3() {
  CActData* pActor = m_pActor;
  if (pActor == nullptr) return false;
  // Kind 0 steers by its heading alone and skips the rules by motion and by unit type.
  if (pActor->m_nActKind == 0) {
    SteerKindZero(this);
    return StartChosenMotion();
  }
  const bool bStick = IsStickActive();
  const float d = WrapYaw(GetMoveDirection() - pActor->m_fYaw);
  const int32_t n = pActor->m_nMotion;
  if (n <= 133 || Stage3InSpan(n, 303, 306)) Stage3DecideByMotion(this, d, bStick);

  // While the flag is set the unit type's rules are skipped, but a choice made by motion is still
  // started.
  if (Stage3HasFlag(pActor, kStage3FlagHeld)) return StartChosenMotion();
  switch (pActor->m_bUnitType) {
    case 55:
      UpdateAimByCommand(this);
      Stage3DecideUnitType55(this, d, bStick);
      break;
    case 52: case 53: case 60: case 62: case 63:
      UpdateAimByCommand(this);
      break;
    case 59:
      // Without the ride stance flag these two motions give way to 68.
      if ((n == 387 || n == 388) && !Stage3HasFlag(pActor, kStage3FlagRideStance)) m_nChosenMotion = 68;
      break;
    default:
      break;
  }
  return StartChosenMotion();
}

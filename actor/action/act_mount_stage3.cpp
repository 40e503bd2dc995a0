// The last decision stage of the horse's and the firing engines' normal strategies:
// they continue the current motion with the walk, swim, stance and aim operations the
// human's stage shares, so they sit beside it.
#include <algorithm>
#include <cmath>

#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "actor/action/act_normal_stage3.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_utility.h"
#include "actor/action/update_arms_normal.h"
#include "actor/action/update_horse_normal.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/system/yaw_wrap.h"

namespace {

// These bits are tested in m_dwActFlags, and only the guard bit and the land turn bit are cleared
// in this stage.
constexpr uint32_t kMountFlagGuardKept = 1u << 2;
constexpr uint32_t kMountFlagMarked = 1u << 3;
constexpr uint32_t kMountFlagLandTurn = 1u << 18;
constexpr uint32_t kMountFlagRideStance = 1u << 27;
constexpr float kMountPhaseBlend = 20.0f;
constexpr int16_t kMountRiderStop = 71;

bool MountHasFlag(const CActData* pActor, uint32_t dwFlag) { return (pActor->m_dwActFlags & dwFlag) != 0; }

}  // namespace

bool CUpdateHorseActionNormal::TryHorseStanceCommand() {
  // A horse in motion 0 is turned away here, so the caller goes on to its other rules. Once past
  // this test the command counts as handled, whichever way the stick is.
  if (!HasCommand(34) || !HasRowBit(6) || m_pActor->m_nMotion == 0) return false;
  if (IsStickActive()) {
    StartStanceMove(this);
  } else {
    ChooseStanceEnd();
  }
  return true;
}

bool CUpdateHorseActionNormal::DecideHorseStage3() {
  CActData* pHorse = m_pActor;
  if (pHorse == nullptr) return false;
  const bool bStick = IsStickActive();
  // The angle is relative to the horse's own yaw and wrapped, so a difference across the yaw seam
  // still gives the short turn.
  const float d = WrapYaw(GetMoveDirection() - pHorse->m_fYaw);
  const int32_t n = pHorse->m_nMotion;
  // Horse and rider motions are set together, so that neither stops without the other.
  auto stopRun = [this]() {
    m_nChosenMotion = kHorseMotionStopRun;
    m_nRiderMotion = kMountRiderStop;
  };

  if (n == 0) {
    if (bStick && MountHasFlag(pHorse, kMountFlagGuardKept)) {
      ChooseGuardMove(d);
      // The move is chosen by the relative angle, but the stored yaw is the absolute stick
      // direction.
      KnockYaw() = GetMoveDirection();
    } else if (bStick) {
      StartWalk(this, d);
    }
  } else if (n >= 1 && n <= 4) {
    if (bStick) {
      SteerWalk(this, d);
    } else {
      ChooseStand();
    }
  } else if (n == 5) {
    // The swap to motion 6 comes before the stick test, so with the stick released stopRun writes
    // the chosen motion last.
    if (MountHasFlag(pHorse, kMountFlagMarked) && !MountHasFlag(pHorse, kMountFlagRideStance)) {
      ChoosePhaseKept(this, 5, 6, kMountPhaseBlend);
    }
    if (bStick) {
      TurnTowardFixed(d);
    } else {
      stopRun();
    }
  } else if (n == 6) {
    if (bStick && !MountHasFlag(pHorse, kMountFlagMarked)) {
      ChoosePhaseKept(this, 6, 5, kMountPhaseBlend);
    } else if (bStick) {
      TurnTowardFixed(d);
    } else {
      stopRun();
    }
  } else if (n >= 14 && n <= 17) {
    if (!HasCommand(24)) {
      m_nChosenMotion = 0;
      // If this bit stayed set, the next stick push in motion 0 would choose a guard move instead
      // of a walk.
      pHorse->m_dwActFlags &= ~kMountFlagGuardKept;
    } else if (bStick) {
      ChooseGuardMove(d);
      // A choice equal to the motion already playing becomes -1, so it is not handed over as a new
      // one.
      if (m_nChosenMotion == n) m_nChosenMotion = -1;
      KnockYaw() = GetMoveDirection();
    } else {
      ChooseGuardHold();
    }
  } else if (n == 22) {
    // The value is refreshed on every pass, so the last one before the end of the motion becomes
    // the blend into 23. A speed of 80 gives 64, and -30 gives -20.
    KnockRise() = std::clamp(pHorse->GetSpeedC(), -20.0f, 64.0f);
    if (IsMotionNearEnd(pHorse)) {
      m_nChosenMotion = 23;
      m_fBlendFrames = KnockRise();
    }
  } else if (n == 25 || n == 26) {
    if (MountHasFlag(pHorse, kMountFlagLandTurn) && IsMotionNearEnd(pHorse)) {
      m_nChosenMotion = kHorseMotionLandTurn;
      // The request is used up together with the choice, so one landing turns once.
      pHorse->m_dwActFlags &= ~kMountFlagLandTurn;
    }
  } else if (n == 31) {
    // While the frame is still negative after motion 30, the stroke waits, and the stick is read
    // again on the next pass.
    const bool bBlendingFrom30 = pHorse->m_fMotionFrame < 0.0f && pHorse->m_nPrevMotion == 30;
    if (bStick && !bBlendingFrom30) StartSwim(this, d);
  } else if (n >= 32 && n <= 35) {
    if (bStick) {
      SteerWalk(this, d);
    } else {
      m_nChosenMotion = 31;
    }
  } else if (n == 36) {
    if (bStick) {
      TurnTowardFixed(d);
    } else {
      m_nChosenMotion = 31;
    }
  } else if (n == 55) {
    // Releasing the stick goes to motion 0 even while command 34 is held; the command only decides
    // between turning on and walking.
    if (!bStick) {
      m_nChosenMotion = 0;
    } else if (HasCommand(34)) {
      TurnTowardFixed(d);
    } else {
      StartWalk(this, d);
    }
  }
  return StartChosenMotionHorse();
}

bool CUpdateFireArmsActionNormal::DecideFireArmsStage3() {
  if (m_pActor == nullptr) return false;
  // Only the aiming motions react here. In any other motion the call changes nothing, and the
  // choice goes on as it stands.
  UpdateAimByCommand(this);
  return StartChosenMotion();
}

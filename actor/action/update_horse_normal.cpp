/*
 * Decides a horse's motion for one frame and keeps its rider in a matching one. The stages write
 * into a record that is reset first, and StartChosenMotionHorse hands over the rider's explicit
 * choice before the horse's. SyncRider then runs after a successful stage and covers the horse
 * motions that have a fixed rider counterpart. Jumps and slides also write the flight yaw, speed
 * and rise, which stay on the actor and are read back by later frames.
 */
#include "actor/action/update_horse_normal.h"

#include <algorithm>
#include <cmath>

#include "actor/core/act_kinds.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_row_access.h"
#include "actor/motion/act_steering.h"
#include "engine/system/math_values.h"
#include "engine/system/yaw_wrap.h"

namespace {

constexpr float kHorseTurnStep = 0.03490658476948738f;  // 2 degrees a frame
// Slope limits in radians. From 80 degrees the slide uses motion 24 instead of a sideways one;
// from 60 degrees a sideways slide gains speed faster.
constexpr float kHorseSlope80 = 1.3962634f;
constexpr float kHorseSlope60 = 1.047198f;
constexpr float kHorseMaxSlideSpeed = 20.0f;
constexpr float kHorseSlideBlend = 4.0f;
constexpr uint32_t kHorseEffectSlide = 0;
// Below this length the horse's own move of the last frame is no move at all.
constexpr float kHorseJumpDegenerate = 0.0000119209f;
constexpr int16_t kRiderMotionMountedStand = 68;
constexpr uint32_t kHorseRowSwimming = 17;
constexpr uint32_t kRiderRowRiding = 18;
constexpr uint32_t kAttackBitFinisher = 1u << 12;
constexpr uint32_t kAttackBitRavok = 1u << 13;

bool HorseRowBitOf(const CActData* pActor, uint32_t dwBit) {
  const S_MOTION_ROW* pRow = pActor != nullptr ? GetActMotionRow(pActor, pActor->m_nMotion) : nullptr;
  return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit);
}

// The rider, while it plays a riding motion (the only time it follows the horse).
CActData* RidingRider(const CActHorse* pHorse) {
  CActData* pRider = pHorse != nullptr ? pHorse->m_pRider : nullptr;
  // A rider link that points back at the horse counts as no rider, so the horse's own motion is
  // never overwritten as if it were the rider's.
  if (pRider == nullptr || pRider == static_cast<const CActData*>(pHorse)) return nullptr;
  return HorseRowBitOf(pRider, kRiderRowRiding) ? pRider : nullptr;
}

float HorseFlatLength(const float (&v)[4]) { return std::sqrt(v[0] * v[0] + v[2] * v[2]); }

}  // namespace

int16_t GetRiderMotionForHorse(int32_t nHorseMotion) {
  switch (nHorseMotion) {
    case 22: return 77;
    case 23: return 78;
    case 24: return 79;
    case 25: return 80;
    case 26: return 81;
    case 29: return 68;
    case 30: return 85;
    case kHorseMotionSlideRight: return 82;
    case kHorseMotionSlideLeft: return 83;
    case kHorseMotionLandTurn: return 72;
    // Horse motions such as 0 and 31 have no counterpart here, so the choices that need the rider
    // to follow them set m_nRiderMotion themselves.
    default: return -1;
  }
}

CUpdateHorseActionNormal::CUpdateHorseActionNormal(CActHorse* pHorse)
    : CUpdateActionNormal(pHorse), m_pOwnerHorse(pHorse) {
  ResetHorse();
}

void CUpdateHorseActionNormal::ResetHorse() {
  // The base version is named explicitly because the virtual Reset leads back to this method and
  // would recurse without end.
  CUpdateActionNormal::Reset();
  const CActData* pRider = m_pOwnerHorse != nullptr ? m_pOwnerHorse->m_pRider : nullptr;
  m_fRiderEndFrame = pRider != nullptr ? pRider->m_fMotionFrame : 0.0f;
  m_fRiderStartFrame = 0.0f;
  m_fRiderBlendFrames = -1.0f;
  // A negative motion means no explicit rider choice; StartChosenMotionHorse then leaves the rider
  // alone.
  m_nRiderMotion = -1;
  m_nRiderSwitchFlags = 1;
}

bool CUpdateHorseActionNormal::RunHorse() {
  if (m_pActor == nullptr || m_pActor->GetUnitData() == nullptr) return false;
  ResetHorse();
  const bool bChose = DecideStage1() || DecideHorseStage2() || DecideHorseStage3();
  if (bChose) SyncRider();
  return bChose;
}

void CUpdateHorseActionNormal::SyncRider() {
  CActData* pRider = RidingRider(m_pOwnerHorse);
  if (pRider == nullptr) return;
  const int16_t nMotion = GetRiderMotionForHorse(m_nChosenMotion);
  // Skipping a motion the rider already plays keeps it from being restarted.
  if (nMotion < 0 || nMotion == pRider->m_nMotion) return;
  if (m_bStartNow != 0) {
    SetMotion(pRider, nMotion);
  } else {
    pRider->QueueMotion(nMotion, m_fBlendFrames, pRider->m_fMotionFrame, 0.0f, 0);
  }
}

bool CUpdateHorseActionNormal::StartChosenMotionHorse() {
  if (m_nRiderMotion >= 0) {
    CActData* pRider = RidingRider(m_pOwnerHorse);
    // A rider whose current attack row has the finisher bit keeps its motion; the horse's own
    // choice still goes through below.
    if (pRider != nullptr && !TestAttackRowOfMotion(pRider, pRider->m_nMotion, kAttackBitFinisher)) {
      if (m_bStartNow != 0) {
        SetMotion(pRider, m_nRiderMotion);
      } else {
        pRider->QueueMotion(m_nRiderMotion, m_fRiderBlendFrames, m_fRiderEndFrame, m_fRiderStartFrame,
                            m_nRiderSwitchFlags);
      }
    }
  }
  return CUpdateActionNormal::StartChosenMotion();
}

// --- stage 2 -------------------------------------------------------------------------------

bool CUpdateHorseActionNormal::TestHorseJumpCommand() {
  if (!HasCommand(4) || !HasRowBit(4)) return false;
  const CActData* pRider = m_pOwnerHorse->m_pRider;
  return pRider == nullptr || !TestAttackRowOfMotion(pRider, pRider->m_nMotion, kAttackBitFinisher);
}

bool CUpdateHorseActionNormal::DecideHorseStage2() {
  CActData* pHorse = m_pActor;
  if (pHorse == nullptr || pHorse->GetUnitData() == nullptr) return false;
  // With row bit 14 set the stage ends here, so jump, guard, stance and charge are not tried. The
  // stick only bends the flight, by adding a push of 0.15 to the horizontal velocity: at speed 10
  // and yaw 0, a stick at pi/2 gives x 0.15 and z 10, a yaw of about 0.015.
  if (HasRowBit(14)) {
    if (!HasRowBit(57) && !HasRowBit(22) && IsStickActive()) {
      const float fMove = GetMoveDirection();
      const float fX = KnockSpeed() * std::sin(KnockYaw()) + 0.15f * std::sin(fMove);
      const float fZ = KnockSpeed() * std::cos(KnockYaw()) + 0.15f * std::cos(fMove);
      const float fLength = std::sqrt(fX * fX + fZ * fZ);
      // A zero vector has no direction, so the old yaw is kept.
      if (fLength != 0.0f) KnockYaw() = std::atan2(fX, fZ);
      KnockSpeed() = std::clamp(fLength, 0.0f, 24.0f);
    }
    return StartChosenMotionHorse();
  }

  bool bActed = false;
  if (TestHorseJumpCommand()) {
    // The whole of the last frame's move carries into the jump.
    const float* pFrom = pHorse->m_nMotion == 0 ? pHorse->m_vAnchorPos : pHorse->m_vMovedPos;
    const float fCarrierX = pHorse->m_afShipDrift[0];
    const float fCarrierZ = pHorse->m_afShipDrift[1];
    // The frame's move is split into the carrier's drift and the horse's own part, so that a
    // negligible own part can be dropped. With a drift of 2 and a total move of 7 along x, the own
    // part is 5 and the jump starts at speed 7; with no own move it starts at 2.
    const float fOwnX = pFrom[0] - pHorse->m_vRootStart[0] - fCarrierX;
    const float fOwnZ = pFrom[2] - pHorse->m_vRootStart[2] - fCarrierZ;
    float fX = fCarrierX;
    float fZ = fCarrierZ;
    if (std::sqrt(fOwnX * fOwnX + fOwnZ * fOwnZ) >= kHorseJumpDegenerate) {
      fX += fOwnX;
      fZ += fOwnZ;
    }
    const float fLength = std::sqrt(fX * fX + fZ * fZ);
    if (fLength != 0.0f) KnockYaw() = std::atan2(fX, fZ);
    KnockSpeed() = fLength;
    KnockRise() = std::clamp(pHorse->GetSpeedC(), -20.0f, 64.0f);
    m_nChosenMotion = 22;
    bActed = true;
  }
  if (!bActed) bActed = TryGuardCommand() || TryStanceCommand();
  if (!bActed) {
    // The riding charge: the rider's commands, gauge and riding motion decide, the
    // horse stops for it.
    CActData* pRider = m_pOwnerHorse->m_pRider;
    // The attack test looks at the rider's next motion, so a charge already queued also blocks a
    // new one.
    if (pRider != nullptr && pRider != pHorse && !TestAttackRowOfMotion(pRider, pRider->m_nNextMotion, kAttackBitRavok)) {
      // This temporary strategy serves only to query the rider's commands and row bits; it chooses
      // nothing for the rider.
      const CUpdateActionNormal rider(pRider);
      const bool bRiding = rider.HasRowBit(kRiderRowRiding);
      if (rider.HasCommand(22) && pRider->m_fRavokGauge < pRider->m_fRavokGaugeMax && !rider.HasRowBit(13) &&
          !rider.HasRowBit(kRowBitOnStageObject) && (bRiding ? rider.HasRowBit(0) : rider.HasRowBit(4))) {
        ChooseChargeStart();
        pRider->m_fChargeTimer = 0.0f;
        bActed = true;
      }
    }
  }
  // False when nothing was chosen, which lets RunHorse go on to stage 3.
  return bActed && StartChosenMotionHorse();
}

// --- slides ----------------------------------------------------------------------------------

bool CUpdateHorseActionNormal::TryStartHorseSlide() {
  CActData* pHorse = m_pActor;
  if (!IsOnSteepSlope()) return false;
  const float fSlopeDir = pHorse->m_fSlopeDirection;
  pHorse->m_dwActFlags |= kNormalFlagSliding;
  StartEffectOnce(kHorseEffectSlide);
  if (pHorse->m_fSlopeAngle >= kHorseSlope80) {
    m_nChosenMotion = 24;
  } else {
    // Sideways to the slope, the downhill side ahead of the turn.
    const bool bRight = WrapYaw(fSlopeDir - pHorse->m_fYaw) > 0.0f;
    m_nChosenMotion = bRight ? kHorseMotionSlideRight : kHorseMotionSlideLeft;
    // The target puts downhill a quarter turn to the side of the chosen slide. With yaw 0 and
    // slope direction 0.5 the right slide is chosen and the target is about -1.07, leaving
    // downhill at +pi/2 from the new facing.
    pHorse->m_fTurnYawTarget = WrapYaw(bRight ? fSlopeDir - zeb2::kHalfPi : fSlopeDir + zeb2::kHalfPi);
    pHorse->m_fTurnYawTime = kHorseSlideBlend;
  }
  m_fBlendFrames = kHorseSlideBlend;
  const float v = KnockRise();
  // Falling speed is redirected along the slope. With a rise of -10 and a unit normal whose y is
  // 0.6 and flat length 0.8, the speed becomes 6 and the rise -8, so the total stays 10. A horse
  // that is not falling keeps its speeds.
  if (v < 0.0f) {
    KnockYaw() = fSlopeDir;
    KnockSpeed() = std::max(0.0f, -v * pHorse->m_vGroundNormal[1]);
    KnockRise() = -HorseFlatLength(pHorse->m_vGroundNormal) * -v;
  }
  return true;
}

bool CUpdateHorseActionNormal::ContinueHorseSlide() {
  CActData* pHorse = m_pActor;
  if ((pHorse->m_dwActFlags & kNormalFlagSliding) == 0) return false;
  // Once the slope is no longer steep the slide ends, trying deep water first, then a ledge, then
  // the stand. The result is true in each case, since the slide was handled this frame.
  if (!IsOnSteepSlope()) {
    pHorse->m_dwActFlags &= ~kNormalFlagSliding;
    if (TrySinkInDeepWater()) {
      KnockSpeed() = std::max(0.0f, KnockSpeed() * 3.0f);
    } else if (!TryFallFromLedge()) {
      KnockSpeed() = std::max(0.0f, KnockSpeed() * 5.0f);
      m_nChosenMotion = 0;
      // Stand motion 0 has no entry in GetRiderMotionForHorse, so the rider's return to the
      // mounted stand must be asked for here.
      m_nRiderMotion = kRiderMotionMountedStand;
      const S_MOTION_ROW* pStand = GetActMotionRow(pHorse, 0);
      m_fRiderBlendFrames = pStand != nullptr ? static_cast<float>(pStand->byTransitionFrames) : -1.0f;
    }
    return true;
  }
  const float fSlopeDir = pHorse->m_fSlopeDirection;
  // The speed along the slope is rebuilt from its two stored parts, raised and capped at 20, then
  // split again by the current normal. A speed of 6 and a rise of -8 give 10, which becomes 10.8
  // on a 65 degree slope.
  float s = std::sqrt(KnockSpeed() * KnockSpeed() + KnockRise() * KnockRise());
  if (pHorse->m_fSlopeAngle >= kHorseSlope80) {
    if (pHorse->m_nMotion != 24) {
      m_nChosenMotion = 24;
      m_fBlendFrames = kHorseSlideBlend;
    }
    s = std::min(s + 1.0f, kHorseMaxSlideSpeed);
  } else {
    int32_t nSide = pHorse->m_nMotion;
    // A side already playing is kept, so the horse does not swap sides as its yaw turns; the
    // target below is still refreshed to follow a changing slope direction.
    if (nSide != kHorseMotionSlideRight && nSide != kHorseMotionSlideLeft) {
      nSide = WrapYaw(fSlopeDir - pHorse->m_fYaw) > 0.0f ? kHorseMotionSlideRight : kHorseMotionSlideLeft;
      m_nChosenMotion = static_cast<int16_t>(nSide);
      m_fBlendFrames = kHorseSlideBlend;
    }
    pHorse->m_fTurnYawTarget =
        WrapYaw(nSide == kHorseMotionSlideRight ? fSlopeDir - zeb2::kHalfPi : fSlopeDir + zeb2::kHalfPi);
    pHorse->m_fTurnYawTime = kHorseSlideBlend;
    s = std::min(s + (pHorse->m_fSlopeAngle >= kHorseSlope60 ? 0.8f : 0.5f), kHorseMaxSlideSpeed);
  }
  KnockYaw() = fSlopeDir;
  KnockSpeed() = std::max(0.0f, s * pHorse->m_vGroundNormal[1]);
  KnockRise() = -HorseFlatLength(pHorse->m_vGroundNormal) * s;
  return true;
}

// --- choices -----------------------------------------------------------------------------------

void CUpdateHorseActionNormal::ChooseHorseStand() {
  m_nChosenMotion = 0;
  // Coming out of a swimming motion, the rider needs an explicit motion because the horse's motion
  // 0 maps to none.
  if (HasRowBit(kHorseRowSwimming)) {
    m_nRiderMotion = kRiderMotionMountedStand;
    m_fRiderBlendFrames = GetMotionSpan(m_pActor, 0);
  }
}

void CUpdateHorseActionNormal::ChooseHorseGuardHold() {
  const int32_t n = m_pActor->m_nMotion;
  m_nChosenMotion = (n == 5 || n == 6) ? kHorseMotionStopRun : 0;
}

void CUpdateHorseActionNormal::ChooseHorseZero() { m_nChosenMotion = 0; }

void CUpdateHorseActionNormal::ChooseHorseGuardMove(float fRelativeAngle) {
  const int32_t n = m_pActor->m_nMotion;
  // Outside motions 5 and 6 the direction class selects 14 front, 15 back, 16 right or 17 left.
  m_nChosenMotion = (n == 5 || n == 6) ? static_cast<int16_t>(kHorseMotionStopRun)
                                       : static_cast<int16_t>(14 + GetDirectionClass(fRelativeAngle));
}

void CUpdateHorseActionNormal::ChooseHorseSurface() {
  m_nChosenMotion = 31;
  m_nRiderMotion = kRiderMotionMountedStand;
}

void CUpdateHorseActionNormal::ChooseHorseChargeStart() {
  const int32_t n = m_pActor->m_nMotion;
  // Swimming is tested first, so a horse in water goes to motion 31 rather than to a ground stop.
  if (HasRowBit(kHorseRowSwimming)) {
    m_nChosenMotion = 31;
  } else {
    m_nChosenMotion = (n == 5 || n == 6) ? kHorseMotionStopRun : 0;
  }
}

void CUpdateHorseActionNormal::ChooseHorseChargeEnd() { m_nChosenMotion = HasRowBit(kHorseRowSwimming) ? 31 : 0; }

// The requested step is ignored, so shared code that turns through this slot also gets the horse's
// slow rate.
float CUpdateHorseActionNormal::TurnToward(float fAngle, float) {
  return CUpdateActionNormal::TurnToward(fAngle, kHorseTurnStep);
}

float CUpdateHorseActionNormal::TurnTowardFixed(float fAngle) { return TurnToward(fAngle, kHorseTurnStep); }

bool RunHorseNormal(CActHorse* pHorse) {
  // The constructor and RunHorse both reset the record, so no choice carries over from an earlier
  // frame.
  CUpdateHorseActionNormal normal(pHorse);
  return normal.RunHorse();
}

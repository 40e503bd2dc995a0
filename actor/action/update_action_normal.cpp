/*
 * Gathers one motion decision in its members and then hands it to the actor. Run resets them and
 * tries three stages until one returns true; the Choose functions fill in the motion, and
 * StartChosenMotion passes it on with the frames, blend and switch flags. Some steps skip that
 * path and write to the actor directly: TurnToward changes the yaw, the guard command sets a flag
 * and the stance command can set a turn target.
 */
#include "actor/action/update_action_normal.h"

#include <algorithm>
#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_utility.h"
#include "engine/system/math_values.h"
#include "engine/system/yaw_wrap.h"

namespace {
constexpr float kNormalTurnStepDefault = 0.17453292f;  // 10 degrees a frame
constexpr float kNormalTurnStepTiger = 0.0349065848f;  // 2 degrees a frame
constexpr float kNormalSteepSlope = 0.6632251f;        // 38 degrees
constexpr float kNormalDeepWater = 150.0f;
}  // namespace

float GetRowFacingOffset(uint32_t dwRowWordA) {
  // If several bits are set, the lowest of 28 to 30 wins.
  if ((dwRowWordA & (1u << 28)) != 0) return zeb2::kPi;
  if ((dwRowWordA & (1u << 29)) != 0) return zeb2::kHalfPi;
  if ((dwRowWordA & (1u << 30)) != 0) return -zeb2::kHalfPi;
  return 0.0f;
}

int32_t GetDirectionClass(float fAngle) {
  const float a = WrapYaw(fAngle);
  const float fAbs = std::fabs(a);
  // Both borders are inclusive: 45 degrees is still class 0 and 135 already class 1. An angle of
  // 350 degrees wraps to -10 and gives 0, and -90 gives 3.
  if (fAbs <= zeb2::kPi * 0.25f) return 0;
  if (fAbs >= zeb2::kPi * 0.75f) return 1;
  return a > 0.0f ? 2 : 3;
}

CUpdateActionNormal::CUpdateActionNormal(CActData* pActor) : m_pActor(pActor) {
  // Reset is virtual; the constructor writes the base reset values directly.
  CUpdateActionNormal::Reset();
}

void CUpdateActionNormal::Reset() {
  // Ending at the frame the motion is on means a chosen motion takes over at once, unless a stage
  // moves the end frame.
  m_fEndFrame = m_pActor != nullptr ? m_pActor->m_fMotionFrame : 0.0f;
  m_fStartFrame = 0.0f;
  m_fBlendFrames = -1.0f;
  m_nChosenMotion = -1;
  m_nSwitchFlags = 1;
  m_bStartNow = 0;
  m_bOverlayNow = 0;
  m_nOverlayMotion = -1;
  m_fOverlayFrame = 0.0f;
}

bool CUpdateActionNormal::Run() {
  if (m_pActor == nullptr || m_pActor->GetUnitData() == nullptr) return false;
  Reset();
  return DecideStage1() || DecideStage2() || DecideStage3();
}

bool CUpdateActionNormal::StartChosenMotion() {
  CActData* pActor = m_pActor;
  if (pActor == nullptr) return false;
  // The overlay is handled before the main motion is tested, so it can change even when the
  // function returns false.
  if (m_nOverlayMotion >= 0) {
    if (m_bOverlayNow != 0) {
      SetOverlayMotion(pActor, m_nOverlayMotion, m_fOverlayFrame);
    } else {
      pActor->m_nNextLayerMotion = m_nOverlayMotion;
      pActor->m_fNextLayerWeight = m_fOverlayFrame;
    }
  }
  if (m_nChosenMotion < 0) return false;
  if (m_bStartNow != 0) {
    SetMotion(pActor, m_nChosenMotion);
  } else {
    pActor->QueueMotion(m_nChosenMotion, m_fBlendFrames, m_fEndFrame, m_fStartFrame, m_nSwitchFlags);
  }
  return true;
}

// --- queries ----------------------------------------------------------------------------

bool CUpdateActionNormal::HasCommand(uint32_t dwBit) const {
  return TestRowBit(m_pActor->m_adwStateFlags, dwBit);
}

bool CUpdateActionNormal::HasNoCommand() const {
  return m_pActor->m_adwStateFlags[0] == 0 && m_pActor->m_adwStateFlags[1] == 0;
}

bool CUpdateActionNormal::IsStickActive() const { return m_pActor->m_fPresetYaw != kActTwoPi; }

float CUpdateActionNormal::GetMoveDirection() const { return m_pActor->m_fPresetYaw; }

bool CUpdateActionNormal::HasRowBit(uint32_t dwBit) const {
  const S_MOTION_ROW* pRow = GetActMotionRow(m_pActor, m_pActor->m_nMotion);
  return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit);
}

bool CUpdateActionNormal::IsRiding() const { return m_pActor->m_pMount != nullptr; }

bool CUpdateActionNormal::IsDeepWater() const {
  return m_pActor->m_fWaterHeight - m_pActor->m_fGroundHeight >= kNormalDeepWater;
}

bool CUpdateActionNormal::IsOnSteepSlope() const {
  const CActData* pActor = m_pActor;
  // Attributes 1 and 2 overrule the slope. Otherwise ground under water is not steep, whatever its
  // angle, and 38 degrees itself counts as steep.
  if (pActor->m_bGroundAttribute == 1) return true;
  if (pActor->m_bGroundAttribute == 2) return false;
  return !(pActor->m_fWaterHeight > pActor->m_fGroundHeight) && pActor->m_fSlopeAngle >= kNormalSteepSlope;
}

bool CUpdateActionNormal::IsLowLife() const { return m_pActor->m_Life.m_fLife < 1.0f; }

void CUpdateActionNormal::ClearTurnTargets() {
  m_pActor->m_fTurnYawTime = 0.0f;
  m_pActor->m_fTurnPitchTime = 0.0f;
}

// --- slots 7 to 22 -------------------------------------------------------------------

bool CUpdateActionNormal::TestJumpCommand() { return HasCommand(2) && HasRowBit(4); }

bool CUpdateActionNormal::TryGuardCommand() {
  const int32_t nMotion = m_pActor->m_nMotion;
  if (!HasCommand(24) || !HasRowBit(3) || (nMotion >= 320 && nMotion <= 511)) return false;
  // The start is chosen once; while the kept flag stays set the call still returns true but leaves
  // m_nChosenMotion alone.
  if ((m_pActor->m_dwActFlags & kNormalFlagGuardKept) == 0) ChooseGuardStart();
  m_pActor->m_dwActFlags |= kNormalFlagGuardKept;
  return true;
}

bool CUpdateActionNormal::TryStanceCommand() {
  if (!HasCommand(34) || !HasRowBit(6)) return false;
  if (IsStickActive()) {
    if (IsRiding()) {
      m_nChosenMotion = 88;
    } else {
      m_nChosenMotion = 55;
      m_pActor->m_fTurnYawTarget = GetMoveDirection();
      m_pActor->m_fTurnYawTime = 8.0f;
    }
  } else {
    ChooseStanceStart();
  }
  return true;
}

void CUpdateActionNormal::ChooseStand() {
  // Row bit 40 goes before riding, and a held stance command matters only on foot.
  if (HasRowBit(40)) {
    m_nChosenMotion = 158;
  } else if (IsRiding()) {
    m_nChosenMotion = 68;
  } else {
    m_nChosenMotion = HasCommand(34) ? 53 : 0;
  }
}

void CUpdateActionNormal::ChooseGuardHold() { m_nChosenMotion = IsRiding() ? 74 : 12; }
void CUpdateActionNormal::ChooseGuardStart() { m_nChosenMotion = IsRiding() ? 73 : 11; }
void CUpdateActionNormal::ChooseGuardEnd() { m_nChosenMotion = IsRiding() ? 75 : 13; }

void CUpdateActionNormal::ChooseGuardMove(float fRelativeAngle) {
  if (IsRiding()) {
    m_nChosenMotion = 76;
    return;
  }
  const bool bPlayer = (m_pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) != 0;
  // The direction class is added to a base: at 90 degrees class 2 gives 16 for a player and 20 for
  // others.
  m_nChosenMotion = static_cast<int16_t>((bPlayer ? 14 : 18) + GetDirectionClass(fRelativeAngle));
}

void CUpdateActionNormal::ChooseStanceStart() { m_nChosenMotion = IsRiding() ? 87 : 52; }
void CUpdateActionNormal::ChooseStanceEnd() { m_nChosenMotion = IsRiding() ? 89 : 54; }
void CUpdateActionNormal::ChooseSurface() { m_nChosenMotion = IsLowLife() ? 307 : 31; }
void CUpdateActionNormal::ChooseChargeStart() { m_nChosenMotion = IsRiding() ? 132 : 129; }
void CUpdateActionNormal::ChooseChargeEnd() { m_nChosenMotion = IsRiding() ? 134 : 131; }

// fAngle is the turn still to make, not a target yaw. A step of 0 or less picks the default for
// the kind: with a frame step of 1 and 90 degrees asked, the actor turns 10 degrees, or 2 for the
// tiger. The return value is the amount really turned.
float CUpdateActionNormal::TurnToward(float fAngle, float fStep) {
  const float fFrameStep = GetActFrameStep();
  float fLimit = 0.0f;
  if (fStep <= 0.0f) {
    fLimit = fFrameStep * (m_pActor->m_nActKind == kActKindTiger ? kNormalTurnStepTiger : kNormalTurnStepDefault);
  } else {
    fLimit = fFrameStep * fStep;
  }
  // A negative frame step would make the clamp's bounds cross; it turns nothing.
  fLimit = std::max(fLimit, 0.0f);
  const float fTurn = std::clamp(fAngle, -fLimit, fLimit);
  m_pActor->m_fYaw = WrapYaw(m_pActor->m_fYaw + fTurn);
  return fTurn;
}

// Enters nTo at the same fraction of its length, so the movement does not jump. The end frame must
// be set before the call: ending at 15 of 60 and going to a motion of 40 starts it at 10. A
// negative end frame or a source without length starts at 0.
void ChoosePhaseKept(CUpdateActionNormal* pNormal, int16_t nFrom, int16_t nTo, float fBlend) {
  const CActData* pActor = pNormal->m_pActor;
  const float fFromLength = GetActMotionLength(pActor, nFrom);
  float fStart = 0.0f;
  if (pNormal->m_fEndFrame >= 0.0f && fFromLength > 0.0f) {
    fStart = pNormal->m_fEndFrame * GetActMotionLength(pActor, nTo) / fFromLength;
  }
  pNormal->m_nChosenMotion = nTo;
  pNormal->m_fStartFrame = fStart;
  pNormal->m_fBlendFrames = fBlend;
  pNormal->m_nSwitchFlags = 4;  // the phase is kept
}

// Stage 1 of the normal strategy: flight, landing and bouncing, deep water, slopes,
// ledges and ladders that went away. It runs regardless of commands.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/action_mgr_state.h"
#include "actor/services/actor_effect_services.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_row_access.h"
#include "actor/motion/act_steering.h"
#include "actor/action/linked_attacks.h"
#include "actor/action/update_action_normal.h"
#include "engine/system/math_values.h"
#include "engine/system/yaw_wrap.h"
#include "stage/world/stage_object.h"

namespace {
// These limits are radians: 38, 60 and 80 degrees. The slope angle is compared with them directly,
// without conversion.
constexpr float kStage1Slope38 = 0.6632251f;
constexpr float kStage1Slope60 = 1.047198f;
constexpr float kStage1Slope80 = 1.3962634f;
constexpr float kStage1MaxSlideSpeed = 20.0f;
constexpr uint32_t kStage1EffectSlide = 0;
constexpr uint32_t kStage1EffectWall = 24;
constexpr uint32_t kStage1EffectSplash = 25;
constexpr uint32_t kStage1ShockWaveBullet = 74;
constexpr uint32_t kStage1ShockWaveSkill = 72;

bool InMotionRange(int32_t nMotion, int32_t nLow, int32_t nHigh) { return nMotion >= nLow && nMotion <= nHigh; }

// Length of the x and z parts. For a unit ground normal this is the sine of the slope angle, while
// component 1 is the cosine; the slide code splits its speed with this pair.
float FlatLength(const float (&v)[4]) { return std::sqrt(v[0] * v[0] + v[2] * v[2]); }

void ReleaseLinkAndClash(CActData* pActor) {
  ReleaseLink(pActor, false);
  EndClash(pActor, false);
}

// The bounce speed of a knocked landing on flat ground or a moderate slope.
float BouncedSpeed(float h) {
  // The two formulas nearly meet at 28: the quadratic gives about 14.04 there and the half gives
  // 14. The quadratic peaks near that speed and would fall back towards zero, so faster landings
  // take the half instead.
  if (h >= 28.0f) return h * 0.5f;
  return std::max(0.0f, (1.0f - 0.0178f * h) * h);
}
}  // namespace

// These three return references into the actor, so assigning to them changes its flight directly.
// Yaw 0 points along +z, the speed is horizontal and the rise is vertical, negative when falling.
float& CUpdateActionNormal::KnockYaw() { return m_pActor->m_fActionAngle; }
float& CUpdateActionNormal::KnockSpeed() { return m_pActor->m_afActionValue[0]; }
float& CUpdateActionNormal::KnockRise() { return m_pActor->m_afActionValue[1]; }

// Callers ask for the splash on every pass spent in the water, so the running effect is looked up
// first and is not started again on top of itself.
void CUpdateActionNormal::StartEffectOnce(uint32_t dwKind) {
  IActorEffectServices* pEffects = GetActorEffectServices();
  if (pEffects == nullptr || m_pActor->m_pModelObj == nullptr) return;
  if (!pEffects->HasActionEffect(m_pActor, dwKind)) pEffects->StartActionEffect(m_pActor, dwKind);
}

// The bits are tested in the order 24, 26, 27 and the first match wins; a row with none of them
// gets 271. The method only records the motion, and the caller must still run StartChosenMotion.
void CUpdateActionNormal::ChooseBounceHigh() {
  m_nChosenMotion = HasRowBit(24) ? 270 : HasRowBit(26) ? 272 : HasRowBit(27) ? 273 : 271;
}
// LandKnocked recognises exactly this range, 298 to 301, as the last bounce, so a motion added
// here must also be added to its range test.
void CUpdateActionNormal::ChooseBounceLow() {
  m_nChosenMotion = HasRowBit(24) ? 298 : HasRowBit(26) ? 300 : HasRowBit(27) ? 301 : 299;
}
// Serves both a knocked landing on a slope of 80 degrees or more and a bounce off a wall.
void CUpdateActionNormal::ChooseBounceSteep() {
  m_nChosenMotion = HasRowBit(24) ? 274 : HasRowBit(26) ? 276 : HasRowBit(27) ? 277 : 275;
}

// The pitch that TryGrabLadder gave the actor is turned back to level over the whole length of
// motion 51, so that lean and motion end together.
void CUpdateActionNormal::ChooseLadderExit() {
  m_nChosenMotion = 51;
  m_pActor->m_fTurnPitchTarget = 0.0f;
  const CUnitMotionData* pUnit = m_pActor->GetUnitData();
  const zeb2::CMotionData* pMotion = pUnit != nullptr ? pUnit->GetRowMotion(51) : nullptr;
  m_pActor->m_fTurnPitchTime = GetMotionFrameCount(pMotion);
}

// The rules are tried in order and the first one that applies ends the pass. Held actors come
// first, then flight, water and ladder rows, and only then the checks for an actor on the ground.
// A false result means that this stage started nothing.
bool CUpdateActionNormal::DecideStage1() {
  CActData* pActor = m_pActor;
  if (pActor == nullptr || pActor->GetUnitData() == nullptr) return false;
  if ((pActor->m_dwActFlags & kNormalFlagSuspended) != 0 || pActor->m_nActKind == 0 || IsRiding()) return false;

  // A holder that is no longer active holds nothing.
  CActData* pParent = pActor->m_pParent;
  if (pParent != nullptr && pParent->m_bActive != 0 && pParent->m_nActKind == kActKindWolf &&
      (pActor->m_dwActFlags & kNormalFlagHeld) != 0) {
    // Until the counter reaches 8 the hold skips every other rule of this stage, falling included.
    // At 8 the holder is sent to motion 148 from its current frame and the actor takes motion 417.
    if (pActor->m_anCounter[2] < 8) return false;
    pParent->QueueMotion(148, 0.0f, pParent->m_fMotionFrame, 0.0f, 1);
    m_nChosenMotion = 417;
    return StartChosenMotion();
  }

  if (HasRowBit(14)) return DecideAirborne();

  if (HasRowBit(17)) {
    if (!IsDeepWater()) {
      if (IsLowLife()) {
        m_nChosenMotion = 304;
      } else {
        ChooseStand();
      }
      return StartChosenMotion();
    }
    if (pActor->m_nMotion != 30) return false;
    // The depth of the actor below the surface decides: at 150 or less it surfaces, and deeper
    // down it stays in motion 30 and goes on to the speed changes below.
    if (pActor->m_fWaterHeight - pActor->m_vPos[1] <= 150.0f) {
      ChooseSurface();
      return StartChosenMotion();
    }
    // The horizontal speed loses 1 on each pass and stops at zero: 2.5 becomes 1.5, then 0.5, then
    // 0.
    KnockSpeed() = std::max(0.0f, KnockSpeed() - 1.0f);
    AddKnockRiseCapped(pActor, 1.1f, 0.4f);
    return StartChosenMotion();
  }
  if (HasRowBit(49)) return false;

  if (HasRowBit(kRowBitOnStageObject)) {
    // The ladder's object is gone or no longer offers the ladder: climb off it.
    const auto* pLadder = static_cast<const S_COLL_PIECE*>(pActor->m_pStageObject);
    // The climb goes on only while the pointer is set and the state is neither 0 nor 2. A null
    // pointer therefore also leads to the exit.
    if (pLadder != nullptr && pLadder->dwMotionState != 0 && pLadder->dwMotionState != 2) return false;
    ChooseLadderExit();
    pActor->m_pStageObject = nullptr;
    return StartChosenMotion();
  }

  if (TryFallFromLedge()) {
    // Motion 24 is used for a fall and for a slide on the steepest slopes. DecideAirborne tests
    // the flag first, so leaving it set would make it handle this fall as a slide.
    pActor->m_dwActFlags &= ~kNormalFlagSliding;
    return StartChosenMotion();
  }
  // The order matters. A running slide is continued before a new one may start, which keeps its
  // speed from being set up afresh, and sinking is tried before entering because TryEnterDeepWater
  // accepts deep water at any depth.
  if (ContinueSlide() || TryStartSlide() || TrySinkInDeepWater() || TryEnterDeepWater()) return StartChosenMotion();
  return false;
}

bool CUpdateActionNormal::DecideAirborne() {
  CActData* pActor = m_pActor;
  if ((pActor->m_dwActFlags & kNormalFlagSliding) != 0) {
    // The result can be ignored: with the sliding flag set, ContinueSlide returns true on each of
    // its paths.
    ContinueSlide();
    return StartChosenMotion();
  }

  const float fWater = pActor->m_fWaterHeight;
  const float fHeight = pActor->m_vPos[1];
  // An actor that is still rising, or is over a steep slope, skips the water rules and keeps the
  // ordinary flight below.
  if (IsDeepWater() && fWater > fHeight && KnockRise() <= 0.0f && !IsOnSteepSlope()) {
    if (fWater - fHeight > 150.0f) {
      m_nChosenMotion = IsLowLife() ? 307 : 30;
      // The fall speed sets the blend length, so a rise of -12 blends over 12 frames.
      m_fBlendFrames = std::fabs(KnockRise());
      return StartChosenMotion();
    }
    // A fall that has slowed to 1.1 or less within 150 of the surface ends here: the anchor is
    // placed exactly 150 under the surface and both speeds are cleared.
    if (KnockRise() >= -1.1f && KnockRise() < 0.0f) {
      ChooseSurface();
      pActor->m_vAnchorPos[1] = fWater - 150.0f;
      KnockSpeed() = 0.0f;
      KnockRise() = 0.0f;
      return StartChosenMotion();
    }
    // Lift grows with the square of the horizontal speed and is taken before that speed loses its
    // 1. At speed 20 it is 1.1, leaving +0.1 after the 1 is subtracted; at speed 10 it is 0.275,
    // leaving -0.725. The second value grows with depth, 0.4 at 100 below the surface.
    const float k = KnockSpeed() * KnockSpeed() * 0.0025f * 1.1f;
    const float m = (fWater - fHeight) * 0.01f * 0.4f;
    KnockSpeed() = std::max(0.0f, KnockSpeed() - 1.0f);
    AddKnockRiseCapped(pActor, k - 1.0f, m);
    StartEffectOnce(kStage1EffectSplash);
    return false;
  }

  // An ordinary jump cannot land while it rises. Rows with bit 52 and knocked rows, bit 22, are
  // tested at any rise.
  const bool bTest = HasRowBit(52) || (HasRowBit(14) && HasRowBit(22)) || KnockRise() < 0.0f;
  // The test looks one step ahead: with the anchor at 105, a rise of -8 and ground at 100, the
  // next height would be 97, so the actor lands now instead of passing through the ground.
  if (bTest && pActor->m_fGroundHeight > pActor->m_vAnchorPos[1] + KnockRise()) {
    if (HasRowBit(22)) {
      LandKnocked();
      pActor->SetVibration(0, 15, 200);
    } else {
      LandOnFeet();
    }
    pActor->m_vAnchorPos[1] = pActor->m_fGroundHeight;
    pActor->m_vPos[1] = pActor->m_fGroundHeight;
    return StartChosenMotion();
  }

  const int32_t nMotion = pActor->m_nMotion;
  const bool bDragged = nMotion == 24 || nMotion == 355 || nMotion == 358;
  auto drag = [&] {
    // Drag stops once the speed is under 12, so 12.0 still drops to 11.85 and then stays. It runs
    // again after a row launch, which lets it reduce the speed the row has just set.
    if (bDragged && KnockSpeed() >= 12.0f) KnockSpeed() -= 0.15f;
  };
  drag();
  const S_MOTION_ROW* pRow = GetActMotionRow(pActor, nMotion);
  if (HasRowBit(52)) {
    // A zero in the row means that the current value is kept. A negative horizontal launch becomes
    // 0, and the vertical one is held between -20 and 64.
    if (pRow->cLaunchH != 0) KnockSpeed() = std::max(0.0f, static_cast<float>(pRow->cLaunchH));
    if (pRow->cLaunchV != 0) KnockRise() = std::clamp(static_cast<float>(pRow->cLaunchV), -20.0f, 64.0f);
    drag();
  } else if (nMotion == 357 && pActor->m_fMotionFrame <= 10.0f) {
    // During the first 10 frames of motion 357 the rise is not pulled down; it is held at the
    // row's value, or left alone when that value is zero.
    if (pRow->cLaunchV != 0) KnockRise() = std::clamp(static_cast<float>(pRow->cLaunchV), -20.0f, 64.0f);
  } else {
    const S_ATTACK_ROW* pAttack = GetActAttackRow(pActor, nMotion);
    // Knocked rows, and attacks with flag bit 4, fall with half the usual pull: 0.5 instead of 1
    // on each pass.
    const bool bLight = HasRowBit(22) || (pAttack != nullptr && (pAttack->adwFlags[0] & (1u << 4)) != 0);
    AddKnockRiseClamped(pActor, bLight ? -0.5f : -1.0f);
  }
  if (fWater - pActor->m_fGroundHeight > 50.0f && fHeight < fWater && KnockRise() <= 0.0f) {
    StartEffectOnce(kStage1EffectSplash);
  }
  return StartChosenMotion();
}

// Splits a knocked landing into flat ground, moderate slope and steep slope. Each case sets the
// flight values for the next bounce, and DecideAirborne then snaps the actor to the ground and
// starts the motion.
void CUpdateActionNormal::LandKnocked() {
  CActData* pActor = m_pActor;
  const float h = KnockSpeed();
  const float fSlope = pActor->m_fSlopeAngle;
  const bool bSteep = IsOnSteepSlope();
  if (!bSteep && fSlope < kStage1Slope38) {
    // A landing out of the low bounce ends the series: no new motion is chosen and only the rise
    // is cleared.
    if (InMotionRange(pActor->m_nMotion, 298, 301)) {
      KnockRise() = 0.0f;
      return;
    }
    // Landing at 20 gives a high bounce at 12.88. If nothing else changes that speed, the next
    // landing is under 14 and gives a low bounce at 9.66, and the one after that ends the series.
    if (h >= 14.0f) {
      KnockSpeed() = BouncedSpeed(h);
      KnockRise() = 7.0f;
      ChooseBounceHigh();
    } else {
      KnockSpeed() = 0.75f * h;
      KnockRise() = 5.0f;
      ChooseBounceLow();
    }
    return;
  }

  const S_VECTOR4 vNormal{pActor->m_vGroundNormal[0], pActor->m_vGroundNormal[1], pActor->m_vGroundNormal[2], 0.0f};
  const float fSlopeDir = pActor->m_fSlopeDirection;
  const bool bModerate = fSlope < kStage1Slope80;
  float fFlight = KnockYaw();
  float d = WrapYaw(fFlight - fSlopeDir);
  // More than a right angle away from the downhill direction means flying into the slope, so the
  // flight is mirrored on the ground normal. From 80 degrees up it is mirrored whatever the
  // direction.
  if (!bModerate || std::fabs(d) > zeb2::kHalfPi) {
    fFlight = ReflectYaw(fFlight, vNormal);
    d = WrapYaw(fFlight - fSlopeDir);
  }
  // On a moderate slope a third of the angle is taken away, which draws the bounce towards
  // downhill: 0.9 becomes about 0.6 before the random spread.
  const float fBase = bModerate ? d * 0.66667f : d;
  const float fDeflection = RandomDeviationAngle(fBase, 2.0f, zeb2::kHalfPi, 10.0f);
  KnockYaw() = WrapYaw(fSlopeDir + fDeflection);
  if (bModerate) {
    KnockSpeed() = h >= 14.0f ? BouncedSpeed(h) : 7.0f;
    KnockRise() = 7.0f;
    ChooseBounceHigh();
  } else {
    KnockSpeed() = h >= 14.0f ? h * 0.0625f : 7.0f;
    KnockRise() = 0.0f;
    ChooseBounceSteep();
  }
}

void CUpdateActionNormal::LandOnFeet() {
  CActData* pActor = m_pActor;
  // This has to run before the speeds are cleared, because a starting slide turns the fall speed
  // into speed along the slope. The early return keeps those values.
  if (TryStartSlide()) return;
  const int32_t nMotion = pActor->m_nMotion;
  if (HasRowBit(kRowBitOnStageObject)) {
    m_nChosenMotion = 49;
  } else if (InMotionRange(nMotion, kFirstAttackMotion, 511)) {
    m_nChosenMotion = nMotion == 358 ? 359 : 356;
  } else if (nMotion == 23 && pActor->m_fMotionFrame < 40.0f) {
    // Motion 23 lands softly as 25 only in its first 40 frames. Later it takes 26, the one landing
    // here that can fire the shock wave.
    m_nChosenMotion = 25;
  } else {
    m_nChosenMotion = 26;
    CActionMgrState* pMgr = GetActiveActionMgrState();
    if (pMgr != nullptr && pMgr->m_pBulletWorld != nullptr && pActor->HasSkill(kStage1ShockWaveSkill)) {
      int32_t nOfficer = pActor->m_nOfficer;
      if (pActor->m_nActKind == kActKindHorse) {
        const CActData* pRider = static_cast<CActHorse*>(pActor)->m_pRider;
        nOfficer = pRider != nullptr ? pRider->m_nOfficer : 150;
      }
      // The shock wave leaves along the actor's facing.
      S_BULLET_LAUNCH launch;
      launch.nOwner = nOfficer;
      launch.dwSideMask = pActor->GetSideRecordValue(0);
      std::memcpy(launch.vPos, pActor->m_vPos, sizeof(launch.vPos));
      std::memcpy(launch.vPrevPos, pActor->m_vPos, sizeof(launch.vPrevPos));
      // Yaw and pitch become a unit direction. Positive pitch points down, and with both angles at
      // zero the wave travels along +z.
      const float fCosPitch = std::cos(pActor->m_fPitch);
      launch.vDir[0] = std::sin(pActor->m_fYaw) * fCosPitch;
      launch.vDir[1] = -std::sin(pActor->m_fPitch);
      launch.vDir[2] = std::cos(pActor->m_fYaw) * fCosPitch;
      launch.vDir[3] = 0.0f;
      FireBullet(pMgr->m_pBulletWorld, kStage1ShockWaveBullet, launch);
    }
  }
  KnockSpeed() = 0.0f;
  KnockRise() = 0.0f;
}

// Only an airborne, knocked actor bounces. The wall effect starts even when the bounce is then
// refused for a speed under 14 or for the angle of impact; 0.7071 is the cosine of 45 degrees.
bool CUpdateActionNormal::TryWallBounce(const S_VECTOR4& vWallNormal) {
  if (m_pActor == nullptr || !HasRowBit(14) || !HasRowBit(22)) return false;
  StartEffectOnce(kStage1EffectWall);
  const float fFlight = KnockYaw();
  const S_VECTOR4 vFlight{std::sin(fFlight), 0.0f, std::cos(fFlight), 0.0f};
  float fReflected = fFlight;
  if (!(KnockSpeed() >= 14.0f) || !ReflectYawIfFacing(&fReflected, 0.7071f, vFlight, vWallNormal)) return false;
  KnockYaw() = WrapYaw(fReflected);
  KnockSpeed() = std::max(0.0f, KnockSpeed() * 0.0625f);
  KnockRise() = 0.0f;
  Reset();
  ChooseBounceSteep();
  return StartChosenMotion();
}

bool CUpdateActionNormal::TryStartSlide() {
  CActData* pActor = m_pActor;
  if (!IsOnSteepSlope()) return false;
  // A positive timer blocks one attempt and is spent by it, so the next call may slide.
  // TryFallFromLedge spends the same timer, and whichever check meets it first uses it up.
  if (pActor->m_fTickTimer > 0.0f) {
    pActor->m_fTickTimer = -1.0f;
    return false;
  }
  const float fSlopeDir = pActor->m_fSlopeDirection;
  if (!IsLowLife()) {
    pActor->m_dwActFlags |= kNormalFlagSliding;
    StartEffectOnce(kStage1EffectSlide);
    if (pActor->m_fSlopeAngle >= kStage1Slope80) {
      m_nChosenMotion = 24;
    } else {
      // Facing within a quarter turn of downhill slides forwards, otherwise backwards with the
      // face turned uphill. With downhill at 3.0 and yaw 0.2 the gap is 2.8, so motion 28 is
      // chosen and the target is about -0.14.
      const bool bDownhill = std::fabs(WrapYaw(fSlopeDir - pActor->m_fYaw)) < zeb2::kHalfPi;
      m_nChosenMotion = bDownhill ? 27 : 28;
      pActor->m_fTurnYawTarget = bDownhill ? fSlopeDir : WrapYaw(fSlopeDir - zeb2::kPi);
      pActor->m_fTurnYawTime = 4.0f;
    }
    m_fBlendFrames = 4.0f;
    const float v = KnockRise();
    // The fall speed is redirected along the slope without loss, given a unit normal. Falling at
    // 10 onto 60 degrees gives a speed of 5 and a rise of -8.66. An actor that is not falling
    // keeps its flight values.
    if (v < 0.0f) {
      KnockYaw() = fSlopeDir;
      KnockSpeed() = std::max(0.0f, -v * pActor->m_vGroundNormal[1]);
      KnockRise() = -FlatLength(pActor->m_vGroundNormal) * -v;
    }
  } else {
    // With low life the actor is thrown down the slope instead of sliding, and the sliding flag
    // stays clear. The motion depends on where downhill lies: within 45 degrees of the front, to
    // either side, or behind.
    const float d = WrapYaw(fSlopeDir - pActor->m_fYaw);
    const float fAbs = std::fabs(d);
    if (fAbs <= zeb2::kPi * 0.25f) {
      m_nChosenMotion = 261;
    } else if (fAbs <= zeb2::kPi * 0.75f) {
      m_nChosenMotion = d >= 0.0f ? 263 : 262;
    } else {
      m_nChosenMotion = 260;
    }
    KnockYaw() = fSlopeDir;
    KnockSpeed() = 8.0f;
    KnockRise() = 6.0f;
  }
  ReleaseLinkAndClash(pActor);
  return true;
}

bool CUpdateActionNormal::ContinueSlide() {
  CActData* pActor = m_pActor;
  if ((pActor->m_dwActFlags & kNormalFlagSliding) == 0) return false;
  if (!IsOnSteepSlope()) {
    // The flag is cleared before the follow-up is chosen, so the next pass treats the actor as no
    // longer sliding. Sinking and falling are tried before getting up or standing.
    pActor->m_dwActFlags &= ~kNormalFlagSliding;
    if (!TrySinkInDeepWater() && !TryFallFromLedge()) {
      if (IsLowLife()) {
        m_nChosenMotion = 304;
      } else {
        ChooseStand();
      }
    }
    KnockSpeed() = std::max(0.0f, KnockSpeed() * 5.0f);
    return true;
  }
  const float fSlopeDir = pActor->m_fSlopeDirection;
  // Joins the horizontal and vertical parts back into one speed along the slope, so that it can be
  // raised and capped before being split again below.
  float s = std::sqrt(KnockSpeed() * KnockSpeed() + KnockRise() * KnockRise());
  if (pActor->m_fSlopeAngle >= kStage1Slope80) {
    if (pActor->m_nMotion != 24) {
      m_nChosenMotion = 24;
      m_fBlendFrames = 4.0f;
    }
    s = std::min(s + 1.0f, kStage1MaxSlideSpeed);
  } else {
    const bool bDownhill = std::fabs(WrapYaw(fSlopeDir - pActor->m_fYaw)) < zeb2::kHalfPi;
    // A new motion is chosen only when the slope has eased from the steepest kind. Otherwise the
    // running one goes on and its blend is not restarted.
    if (pActor->m_nMotion == 24) {
      m_nChosenMotion = bDownhill ? 27 : 28;
      m_fBlendFrames = 4.0f;
    }
    pActor->m_fTurnYawTarget = bDownhill ? fSlopeDir : WrapYaw(fSlopeDir - zeb2::kPi);
    pActor->m_fTurnYawTime = 4.0f;
    // Steeper slopes speed up faster: 0.5 on each pass, 0.8 from 60 degrees and 1.0 from 80. At
    // 0.5 a slide from rest needs 40 passes to reach the cap of 20.
    s = std::min(s + (pActor->m_fSlopeAngle >= kStage1Slope60 ? 0.8f : 0.5f), kStage1MaxSlideSpeed);
  }
  KnockYaw() = fSlopeDir;
  KnockSpeed() = std::max(0.0f, s * pActor->m_vGroundNormal[1]);
  KnockRise() = -FlatLength(pActor->m_vGroundNormal) * s;
  return true;
}

bool CUpdateActionNormal::TryFallFromLedge() {
  CActData* pActor = m_pActor;
  if (pActor->m_fWaterHeight > pActor->m_vPos[1] || HasRowBit(kRowBitOnStageObject) ||
      !(pActor->m_vPos[1] - pActor->m_fGroundHeight > 120.0f)) {
    return false;
  }
  if (pActor->m_fTickTimer > 0.0f) {
    // While the grace timer holds, the ground is set to the actor's own height, which closes the
    // gap for this pass. The timer is spent, so a drop found again later starts the fall.
    pActor->m_fGroundHeight = pActor->m_vPos[1];
    pActor->m_fTickTimer = -1.0f;
    return false;
  }
  m_nChosenMotion = IsLowLife() ? 260 : 24;
  // Only the rise is cleared. The horizontal speed is kept and carries the actor on past the edge.
  KnockRise() = 0.0f;
  ReleaseLinkAndClash(pActor);
  pActor->m_dwActFlags |= kNormalFlagFallBegun;
  return true;
}

bool CUpdateActionNormal::TrySinkInDeepWater() {
  if (!IsDeepWater() || !(m_pActor->m_fWaterHeight - m_pActor->m_vPos[1] > 150.0f)) return false;
  m_nChosenMotion = IsLowLife() ? 307 : 30;
  m_fBlendFrames = 15.0f;
  return true;
}

bool CUpdateActionNormal::TryEnterDeepWater() {
  CActData* pActor = m_pActor;
  if (!IsDeepWater()) return false;
  ClearTurnTargets();
  KnockSpeed() = 0.0f;
  KnockRise() = 0.0f;
  pActor->m_dwActFlags &= ~kNormalFlagSliding;
  // On level ground the actor turns towards the way it has moved since the root start, over 4
  // frames. On a slope it turns downhill over 8.
  if (pActor->m_fSlopeAngle <= 0.0f) {
    pActor->m_fTurnYawTarget =
        std::atan2(pActor->m_vPos[0] - pActor->m_vRootStart[0], pActor->m_vPos[2] - pActor->m_vRootStart[2]);
    pActor->m_fTurnYawTime = 4.0f;
  } else {
    pActor->m_fTurnYawTarget = pActor->m_fSlopeDirection;
    pActor->m_fTurnYawTime = 8.0f;
  }
  m_nChosenMotion = IsLowLife() ? 307 : 29;
  ReleaseLinkAndClash(pActor);
  pActor->m_dwActFlags |= kNormalFlagFallBegun;
  return true;
}

/*
 * Carries an actor and its two weapons from one motion to the next and steps their frames.
 * AdvanceMotion drives it: while a motion has frames left it moves the frame on, and near the end
 * it calls PrepareNextMotion, ProcessMotion and SwitchToNextMotion, in that order, because the
 * first fills in the queue, the second compares both motions while the old one is still current,
 * and the third makes the change through ChangeMotion. A negative m_fMotionFrame means a blend is
 * under way; it counts up towards 0 while m_fRealFrame holds the new motion's own frame. Values of
 * -1 in the queue fields mean "not set". The anchor, m_vAnchorPos, is corrected at a change so
 * that root travel carries on from where the actor stands.
 */
#include "actor/motion/act_motion_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/core/act_kinds.h"
#include "actor/core/act_life.h"
#include "actor/core/model_obj.h"
#include "actor/motion/act_row_access.h"
#include "actor/motion/act_row_queries.h"
#include "actor/motion/act_utility.h"
#include "actor/services/actor_effect_services.h"
#include "actor/motion/motion_node_sample.h"
#include "actor/core/unit_motion_data.h"
#include "app/save/game_data.h"
#include "app/core/game_random.h"
#include "engine/system/math_values.h"
#include "engine/scene/motion/motion_data.h"
#include "stage/world/stage_object.h"

namespace {


// Row bits of the two flag words.
constexpr uint32_t kRowOwnRootTravel = 14;
constexpr uint32_t kRowGroundFree = 16;
constexpr uint32_t kRowRateFixed = 17;
constexpr uint32_t kRowKeepChain = 21;
constexpr uint32_t kRowHighlight = 22;
constexpr uint32_t kRowKeepRiding = 23;
constexpr uint32_t kRowNoBlendOut = 31;
// Numbers written as 32 + n name bit n of the second flag word; those below 32 belong to the
// first.
constexpr uint32_t kRowKeepAnchor = 32 + 2;
constexpr uint32_t kRowCarriedPose = 32 + 10;
constexpr uint32_t kRowRootLink = 32 + 11;
constexpr uint32_t kRowHandFormA = 32 + 14;
constexpr uint32_t kRowRiderModeA = 32 + 18;
constexpr uint32_t kRowRiderModeB = 32 + 19;
constexpr uint32_t kRowHighlightReset = 32 + 24;
constexpr uint32_t kRowClearAction = 32 + 26;
// Attack-row bits.
constexpr uint32_t kAttackChains = 19;
constexpr uint32_t kAttackKeepFlags = 24;

// With this blend flag both motions of a blend keep advancing at matching phase (see StepBlendOn);
// without it their frames stand still while the weight moves.
constexpr uint8_t kBlendPhaseLock = 1u << 2;
// With this blend flag StepMotionBlend feeds the new motion's root displacement into the anchor in
// shares while the blend runs.
constexpr uint8_t kBlendRootFromPair = 1u << 3;

// Change-flag bits that last one motion: every motion change clears them.
constexpr uint8_t kChangeFlagPerMotion3 = 1u << 3;
constexpr uint8_t kChangeFlagPerMotion4 = 1u << 4;
// Actor flag bits 13 to 16: a normal attack, power attack, command-4 attack and guard
// buffered during the motion; an attack row's keep bit carries them into the next.
constexpr uint32_t kActFlagsBufferedCommands = (1u << 13) | (1u << 14) | (1u << 15) | (1u << 16);

// The command-4 attack's two motions, which end facing the preset yaw when one is set.
constexpr int16_t kMotionCommand4Attack = 360;
constexpr int16_t kMotionCommand4AttackSecond = 361;
// The two motions after which the player camera swings behind the actor (11 is the
// guard cancel).
constexpr int16_t kMotionGuardCancel = 11;
constexpr int16_t kMotionGuardCancelSecond = 12;

// A missing row counts as having no bit set, so a negated test is true for it: ChangeMotion, for
// example, clears the chain flag when the new motion has no row.
bool RowBit(const S_MOTION_ROW* pRow, uint32_t dwBit) { return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit); }
bool AttackBit(const S_ATTACK_ROW* pRow, uint32_t dwBit) {
  return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit);
}
// The upper end is exclusive: the range holds exactly kAttackRowCount motions from
// kFirstAttackMotion on.
bool IsAttackMotion(int32_t n) { return n >= kFirstAttackMotion && n < kFirstAttackMotion + int32_t(kAttackRowCount); }
bool InRange(int32_t n, int32_t lo, int32_t hi) { return n >= lo && n <= hi; }

// Wraps any finite angle into (-pi, pi].
float WrapAnyAngle(float fAngle) {
  // A NaN or infinity becomes 0 here, since fmod would hand back NaN and the yaw would stay NaN
  // from then on.
  if (!std::isfinite(fAngle)) return 0.0f;
  // fmod keeps the sign and leaves a value within one turn either way, so a single correction is
  // enough: 5.0 becomes 5.0 - 6.283 = -1.283.
  float f = std::fmod(fAngle, kActTwoPi);
  if (f > zeb2::kPi) f -= kActTwoPi;
  if (f <= -zeb2::kPi) f += kActTwoPi;
  return f;
}

// x wrapped into [0, n); x itself when n is not positive.
float WrapFrame(float fFrame, float fCount) {
  // Written as a negated comparison so that a NaN count is caught as well as 0 and negative ones.
  if (!(fCount > 0.0f)) return fFrame;
  float f = std::fmod(fFrame, fCount);
  // fmod of a negative frame is negative: -3 in a motion of 10 frames gives -3, which becomes 7.
  if (f < 0.0f) f += fCount;
  return f;
}

// Either weapon can be null, so callers test the result; any index other than 0 gives the second
// one.
CActWeapon* Weapon(CActData* pActor, uint32_t i) { return i == 0 ? pActor->m_pWeapon : pActor->m_pWeapon2; }

const zeb2::CMotionData* RowMotion(const CActData* pActor, int32_t nMotion) {
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  return pUnit != nullptr ? pUnit->GetRowMotion(nMotion) : nullptr;
}
const S_ATTACK_ROW* AttackRow(const CActData* pActor, int32_t nMotion) {
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  return pUnit != nullptr ? pUnit->GetAttackRow(nMotion) : nullptr;
}


// Indexed by unit type, 0 to 71. GetMotionRate divides one entry by another, so an entry must not
// be 0.
constexpr float kUnitSize[72] = {
    120.8259f, 124.0785f, 110.799f,  117.234f,  110.5299f, 114.075f,  107.5815f, 104.2722f, 113.7825f,
    113.7825f, 117.585f,  134.082f,  115.976f,  114.075f,  110.214f,  108.173f,  134.4096f, 112.8695f,
    112.8695f, 117.0f,    124.6752f, 106.0025f, 114.075f,  120.8259f, 113.7825f, 120.5334f, 127.647f,
    121.1535f, 110.5299f, 113.7825f, 117.585f,  114.2647f, 113.7825f, 110.5299f, 96.3015f,  94.218f,
    111.071f,  117.234f,  104.5902f, 100.753f,  107.484f,  110.5299f, 117.234f,  117.234f,  123.2245f,
    110.214f,  114.075f,  104.4547f, 104.4547f, 104.4547f, 104.2722f, 107.91f,   107.91f,   107.91f,
    106.0025f, 104.7163f, 100.9776f, 106.0025f, 101.261f,  104.4547f, 167.625f,  167.625f,  167.625f,
    167.625f,  209.5312f, 100.0f,    100.0f,    100.0f,    100.0f,    100.0f,    100.0f,    100.0f,
};
// Size indices of the authored types 19-64 (0-18 map to themselves).
constexpr uint8_t kAuthoredSize[46] = {24, 28, 24, 22, 28, 24, 17, 18, 21, 28, 22, 28, 18, 17, 24, 37,
                                       17, 22, 37, 15, 39, 7,  22, 18, 28, 24, 17, 37, 39, 47, 47, 47,
                                       47, 47, 47, 54, 56, 60, 66, 65, 47, 67, 68, 69, 70, 71};

// The turn-to-fit of the motion's end (an animal kind uses the same row bits).
void TurnToFit(CActData* pActor, const S_MOTION_ROW* pRow) {
  float fTurn = 0.0f;
  if (pRow == nullptr || !GetAnimalTurnAngle(pRow->adwFlags[0], &fTurn) || fTurn == 0.0f) return;
  // Turns still running are cut to one motion step and stepped once before the yaw jumps, unless
  // the next motion is 29, in which case their timers are left alone.
  if (pActor->m_nNextMotion != 29 && (pActor->m_fTurnPitchTime > 0.0f || pActor->m_fTurnYawTime > 0.0f)) {
    if (pActor->m_fTurnPitchTime > 0.0f) pActor->m_fTurnPitchTime = pActor->m_fMotionSpeed;
    if (pActor->m_fTurnYawTime > 0.0f) pActor->m_fTurnYawTime = pActor->m_fMotionSpeed;
    pActor->StepTurn();
  }
  pActor->m_fYaw = WrapActAngle(pActor->m_fYaw + fTurn);
}

// The blend step of StepMotionBlend's steps 2 and 3 on any motion actor.
void StepBlendOn(CActMotion* pActor) {
  // The frame has reached 0, so the blend is over. The real frame must be copied before
  // ClearMotionBlend, because clearing a blend sets m_fRealFrame back to 0.
  if (pActor->m_fMotionFrame >= 0.0f) {
    pActor->m_fMotionFrame = pActor->m_fRealFrame;
    pActor->m_fMotionEnd = GetMotionFrameCount(pActor->m_pMotionData);
    pActor->ClearMotionBlend();
    return;
  }
  // A blend without the phase lock changes only m_fMotionFrame. A speed of 0 is turned away
  // because it is the divisor below.
  if ((pActor->m_bBlendFlags & kBlendPhaseLock) == 0 || !(pActor->m_fMotionSpeed > 0.0f)) return;
  const float fSpeed = pActor->m_fMotionSpeed;
  // The number of steps left in the blend: frame -2 at speed 1 gives 2.
  const float r = -pActor->m_fMotionFrame / fSpeed;
  const float fCount = GetMotionFrameCount(pActor->m_pMotionData);
  const float fPrevCount = GetMotionFrameCount(pActor->m_pPrevMotion);
  if (r > 0.0f) {
    // Each step takes 1/r of the remaining difference, so the rates change evenly and arrive as
    // the blend ends. Take a new motion of 40 frames, an old one of 20, speed 1 and blend length
    // 4. The rates start at 2 and 1. With r = 2 they become 1.5 and 0.75, and with r = 1 they
    // become 1 and 0.5. At both steps 1.5/40 = 0.75/20 and 1/40 = 0.5/20, so the two motions stay
    // at the same phase.
    pActor->m_fBlendRate += (fSpeed - pActor->m_fBlendRate) / r;
    if (fCount > 0.0f) pActor->m_fPrevSpeed += (fSpeed * fPrevCount / fCount - pActor->m_fPrevSpeed) / r;
  }
  pActor->m_fRealFrame = WrapFrame(pActor->m_fRealFrame + pActor->m_fBlendRate, fCount);
  pActor->m_fPrevFrame = WrapFrame(pActor->m_fPrevFrame + pActor->m_fPrevSpeed, fPrevCount);
}

}  // namespace

// The lowest bit wins when several are set: bits 28 and 29 together give a half turn. Without any
// of the three it answers false and leaves the output alone; a null pfAngle just asks whether
// there is a turn.
bool GetAnimalTurnAngle(uint32_t dwFlagsA, float* pfAngle) {
  float fAngle = 0.0f;
  if ((dwFlagsA & (1u << 28)) != 0) {
    fAngle = zeb2::kPi;
  } else if ((dwFlagsA & (1u << 29)) != 0) {
    fAngle = zeb2::kHalfPi;
  } else if ((dwFlagsA & (1u << 30)) != 0) {
    fAngle = -zeb2::kHalfPi;
  } else {
    return false;
  }
  if (pfAngle != nullptr) *pfAngle = fAngle;
  return true;
}

// An unknown type gives 0, so a caller that divides by the size has to check for that first.
float GetUnitSize(uint32_t dwUnitType) { return dwUnitType < 72 ? kUnitSize[dwUnitType] : 0.0f; }

// Type 20 reads entry 20 - 19 = 1 of the table and gives size index 28. Types above 64 give -1,
// which GetMotionRate answers with a rate of 1.
int32_t GetAuthoredSizeIndex(uint32_t dwAuthoredType) {
  if (dwAuthoredType <= 18) return static_cast<int32_t>(dwAuthoredType);
  if (dwAuthoredType <= 64) return kAuthoredSize[dwAuthoredType - 19];
  return -1;
}

// A missing motion and a length that is negative or not finite all count as 0 frames, so callers
// need just one test before dividing or wrapping by the count.
float GetMotionFrameCount(const zeb2::CMotionData* pMotion) {
  if (pMotion == nullptr) return 0.0f;
  const float f = pMotion->GetLength();
  return std::isfinite(f) && f > 0.0f ? f : 0.0f;
}

// A motion without a track for the root node counts as height 0, which makes the height
// corrections at a motion change drop out for it.
float GetMotionRootHeight(const zeb2::CMotionData* pMotion, float fFrame) {
  S_QUATERNION q;
  S_VECTOR4 v;
  if (!EvaluateMotionNode(pMotion, fFrame, kMotionRootNode, &q, &v)) return 0.0f;
  return v.y;
}

const S_MOTION_ROW* GetActMotionRow(const CActData* pActor, int32_t nMotion) {
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  return pUnit != nullptr ? pUnit->GetMotionRow(nMotion) : nullptr;
}

// Accepts a null actor and returns the length exactly as stored; GetMotionFrameCount is the one
// that filters out unusable lengths.
float GetActMotionLength(const CActData* pActor, int32_t nMotion) {
  const zeb2::CMotionData* pMotion = pActor != nullptr ? RowMotion(pActor, nMotion) : nullptr;
  return pMotion != nullptr ? pMotion->GetLength() : 0.0f;
}

// The code divided by 3 and its remainder are used separately in ChangeMotion. The four fixed
// codes are all multiples of 3, so only a row code of -1, which hands back the actor's own code,
// can give the remainder 1 that the counter chance asks for.
uint8_t GetHeldObjectCode(const CActData* pActor, int8_t cRowCode) {
  switch (cRowCode) {
    case -1:
      return pActor->m_abHeldObject[0];
    case 1:
      return 165;
    case 2:
      return 171;
    case 3:
      return 168;
    default:
      return 174;
  }
}

bool TestMotionFlags(const CActData* pActor, uint32_t dwMaskA, uint32_t dwMaskB) {
  return TestMotionRowFlags(pActor, pActor->m_nMotion, dwMaskA, dwMaskB);
}

// Makes the new motion current. The old number and row are read first because the steps below
// compare old with new. fStartFrame is negative when a blend begins. The blend and next-motion
// fields are left to the caller, and the effect services are told last, when the actor's fields
// already describe the new motion.
void ChangeMotion(CActData* pActor, int16_t nMotion, float fStartFrame, float fFrameLimit) {
  const int16_t nOld = pActor->m_nMotion;
  const S_MOTION_ROW* pOldRow = GetActMotionRow(pActor, nOld);
  const S_MOTION_ROW* pRow = GetActMotionRow(pActor, nMotion);
  const CUnitMotionData* pUnit = pActor->GetUnitData();

  // 1. The motion and its end.
  pActor->m_nMotion = nMotion;
  pActor->m_pMotionData = RowMotion(pActor, nMotion);
  pActor->m_fMotionFrame = fStartFrame;
  // Without a motion the frame count is 0, so the end cannot lie above 0 whatever the limit.
  pActor->m_fMotionEnd = std::min(GetMotionFrameCount(pActor->m_pMotionData), fFrameLimit);

  // 2. The weapons play the row's weapon motions; a carried actor's weapons take a
  // fixed motion by what it holds.
  int16_t nWeaponMotion = nMotion;
  // This still reads the code held during the old motion, as step 7 replaces it later. Codes 6 to
  // 8 give 2 after the division and choose motion 24; 45 to 47 and 114 to 116 give 15 and 38 and
  // choose motion 0. Other codes keep the actor's own motion number.
  if ((pActor->m_dwActFlags & kActFlagCarried) != 0) {
    const uint32_t dwThird = pActor->m_abHeldObject[1] / 3u;
    if (dwThird == 2) nWeaponMotion = 24;
    if (dwThird == 15 || dwThird == 38) nWeaponMotion = 0;
  }
  for (uint32_t i = 0; i < 2; ++i) {
    CActWeapon* pWeapon = Weapon(pActor, i);
    if (pWeapon == nullptr) continue;
    // A row without a model motion passes null, which SetMotionRow treats as clearing the weapon's
    // motion. The weapon gets the same start frame as the actor, so a negative one makes it blend
    // over the same steps.
    pWeapon->SetMotionRow(pUnit != nullptr ? pUnit->GetRowModelMotion(nWeaponMotion, i) : nullptr, nWeaponMotion,
                          fStartFrame);
  }

  // 3. Repeat count.
  bool bCountUp = false;
  // Within 270 to 277 the count rises when one motion follows a different one of the group and
  // life equals m_fLifePrev; repeating the same number resets it. Elsewhere it is the repeat that
  // counts: the same motion started three times in a row gives 0, 1, 2.
  if (InRange(nOld, 270, 277) && InRange(nMotion, 270, 277)) {
    bCountUp = nMotion != nOld && pActor->m_Life.m_fLife == pActor->m_Life.m_fLifePrev;
  } else {
    bCountUp = nMotion == nOld;
  }
  // The count is kept to eight bits, so 255 is followed by 0.
  pActor->m_bRepeatCount = bCountUp ? static_cast<uint8_t>(pActor->m_bRepeatCount + 1) : 0;
  if (pActor->m_bRepeatCount == 1 && InRange(nMotion, 303, 307)) pActor->m_anCounter[2] = 0;

  // 4. Chain step.
  if (nMotion == 333 || nMotion == 387) pActor->m_nChainStep = std::min<int16_t>(pActor->m_nChainStep + 1, 4);

  // 5. A highlighted motion that resets the chain state.
  if (!RowBit(pOldRow, kRowHighlightReset) && RowBit(pRow, kRowHighlightReset)) {
    // Only entering from a row without the bit resets these; going from one such motion to another
    // keeps the combo count.
    pActor->m_Charge.m_nComboCount = 0;
    pActor->m_bChainFlag = 0;
    pActor->m_fChainTimer = 0.0f;
    pActor->m_anCounter[2] = 0;
  }

  // 6. Per-change flags.
  pActor->m_bChangeFlags &= static_cast<uint8_t>(~kChangeFlagPerMotion3);
  if (nOld != 117 && nMotion == 117) {
    pActor->m_fChainTimer = 0.0f;
    pActor->m_anCounter[2] = 0;
  }
  // Motion flag bit 5 survives a change only when the new motion is 22.
  if (nMotion != 22) pActor->m_wMotionFlags &= static_cast<uint16_t>(~(1u << 5));
  // The counter chance has to be cleared before step 10, which may set it afresh for the new
  // motion.
  pActor->m_dwActFlags &= ~((1u << 9) | (1u << 10) | kActFlagCounterChance);
  if (!RowBit(pRow, kRowKeepChain)) pActor->m_bChainFlag = 0;

  // 7. What the actor holds (its display follows the code).
  if (pRow != nullptr) {
    // The order matters: step 2 needs the previous code and step 10 needs the new one. Without a
    // row the held code stays as it was.
    const uint8_t byCode = GetHeldObjectCode(pActor, pRow->cLaunchH);
    if (byCode != pActor->m_abHeldObject[1]) pActor->m_abHeldObject[1] = byCode;
  }

  // 8. The mount's rider modes.
  if (pActor->m_pMount != nullptr) {
    pActor->m_pMount->m_adwRiderMode[0] = RowBit(pRow, kRowRiderModeA) ? 1u : 2u;
    pActor->m_pMount->m_adwRiderMode[1] = RowBit(pRow, kRowRiderModeB) ? 0u : 2u;
  }

  // 9. The body's cloth collides with the body itself on foot, unless the row plays on
  // a stage object.
  if (pActor->m_pModelObj != nullptr && pActor->m_pMount == nullptr) {
    if (!RowBit(pRow, kRowBitOnStageObject)) {
      SetClothCollision(pActor->m_pModelObj, 2, pActor->m_pModelObj);
    } else {
      ClearClothCollision(pActor->m_pModelObj, 2);
    }
  }

  // 10. Counter-attack chance.
  if (pActor->m_abHeldObject[1] % 3 == 1 && pActor->IsChargeFeatureOn()) {
    // The chance is in thousandths: 250 succeeds for draws 0 to 249, a quarter of them. The
    // generator is drawn from only when both conditions above hold, so changing them also shifts
    // the random numbers that later callers get.
    const uint32_t dwDraw = DrawRandom() % 1000u;
    if (dwDraw < static_cast<uint32_t>(GetCounterChance(pActor->GetChargeLevel()))) pActor->m_dwActFlags |= kActFlagCounterChance;
  }

  // 11. The second per-motion change flag ends with the motion.
  pActor->m_bChangeFlags &= static_cast<uint8_t>(~kChangeFlagPerMotion4);

  // 12. Flash of highlighted motions (officers and soldiers).
  if (pActor->m_nActKind >= 0 && pActor->m_nActKind <= 6) {
    // Either highlight bit is enough, in the old row as in the new.
    const bool bNew = RowBit(pRow, kRowHighlight) || RowBit(pRow, kRowHighlightReset);
    const bool bOld = RowBit(pOldRow, kRowHighlight) || RowBit(pOldRow, kRowHighlightReset);
    if (bNew) {
      // A flash already in phase 1 is not restarted, so consecutive highlighted motions share one
      // flash.
      if (pActor->m_bBlinkPhase != 1) {
        pActor->m_fBlinkTimer = 10.0f;
        pActor->m_bBlinkPhase = 1;
        pActor->m_bBlinkOn = 1;
        pActor->m_bBlinkClass = pActor->m_bUnitType;
      }
    } else if (bOld) {
      // Leaving a highlighted motion for a plain one ends the flash with the same values
      // StepFlashTimer uses. Class 72 lies just past the unit types 0 to 71, so it matches none of
      // them.
      pActor->m_bBlinkPhase = 2;
      pActor->m_bBlinkOn = 2;
      pActor->m_bBlinkClass = 72;
      pActor->m_fBlinkTimer = 0.0f;
    }
  }

  // 13. The effects hear of the change.
  if (IActorEffectServices* pEffects = GetActorEffectServices()) pEffects->NotifyMotionChange(pActor, nOld);
}

// Starts at frame 0 without a blend and leaves the queue alone, so a motion already queued still
// follows this one.
void SetMotion(CActData* pActor, int16_t nMotion) {
  ChangeMotion(pActor, nMotion, 0.0f, GetMotionFrameCount(RowMotion(pActor, nMotion)));
}

// Besides emptying the queue this gives the current motion its full length back, since QueueMotion
// may have brought its end forward. Blend flags of 1 have neither the phase lock nor the root bit
// set.
void ResetNextMotion(CActData* pActor) {
  pActor->m_nNextMotion = -1;
  pActor->m_fNextBlend = -1.0f;
  pActor->m_fNextStartFrame = 0.0f;
  pActor->m_fMotionEnd = GetMotionFrameCount(pActor->m_pMotionData);
  pActor->m_bBlendFlags = 1;
}

// This also unsets m_fNextEnd, which SwitchToNextMotion then reads as "play to the last frame".
void ResetSecondQueue(CActData* pActor) {
  pActor->m_nSubMotion = -1;
  pActor->m_fNextEnd = -1.0f;
  pActor->m_fSubStartFrame = 0.0f;
  pActor->m_fSubBlend = -1.0f;
}

// Tells whether a hand holds at the current frame: the output is 1 for a hold inside the window, 2
// for the row's second form, and 0 together with a false result.
bool TestHandWindow(const CActData* pActor, uint32_t dwHand, uint8_t* pbyOut) {
  *pbyOut = 0;
  const S_MOTION_ROW* pRow = GetActMotionRow(pActor, pActor->m_nMotion);
  // These two cases hold whatever the window says, and they come before the row check, so the
  // carried case works even without a row.
  if (((pActor->m_bTypeC == 54 || pActor->m_bTypeC == 55) && (pActor->m_dwActFlags & kActFlagCarried) != 0) ||
      (pActor->m_abHeldObject[1] == 171 && RowBit(pRow, kRowHighlight))) {
    *pbyOut = 1;
    return true;
  }
  if (pRow == nullptr || dwHand > 1) return false;
  const uint8_t byStart = pRow->abyHandWindow[dwHand * 2];
  const uint8_t byEnd = pRow->abyHandWindow[dwHand * 2 + 1];
  // A start of 255 means the hand has no window, and that answers false for the second form too.
  if (byStart == 255) return false;
  // While blending in the frame is negative and counts as frame 0.
  const float fFrame = std::max(0.0f, pActor->m_fMotionFrame);
  // The window closes 8 frames before its stored end: 10 to 40 holds from frame 10 through 32. A
  // window shorter than 8 frames is never inside.
  const bool bInside = fFrame >= float(byStart) && fFrame <= float(byEnd) - 8.0f;
  // The form bits of the two hands are neighbours, so adding the hand number picks the right one.
  if (RowBit(pRow, kRowHandFormA + dwHand)) {
    // The second form: the hand holds outside its window.
    if (bInside) return false;
    *pbyOut = 2;
    return true;
  }
  if (!bInside) return false;
  *pbyOut = 1;
  return true;
}

// Sets the anchor to the actor's position and, when the next motion brings its own root travel,
// shifts it by the difference in root height so the body does not jump.
void InitMotionRootOffset(CActData* pActor, int16_t nNextMotion) {
  std::memcpy(pActor->m_vAnchorPos, pActor->m_vPos, sizeof(pActor->m_vAnchorPos));
  const S_MOTION_ROW* pRow = GetActMotionRow(pActor, pActor->m_nMotion);
  if (RowBit(pRow, kRowGroundFree) || !RowBit(GetActMotionRow(pActor, nNextMotion), kRowOwnRootTravel)) return;
  // With a root height of 90 now and 20 at the next motion's first frame the anchor rises by 70. A
  // height below 0 counts as 0 here.
  const float fNow = std::max(0.0f, GetMotionRootHeight(pActor->m_pMotionData, pActor->m_fMotionFrame));
  pActor->m_vAnchorPos[1] += fNow - GetMotionRootHeight(RowMotion(pActor, nNextMotion), 0.0f);
}

// Turns the anchor about the vertical axis through the actor, in the same sense as TurnByYaw, and
// keeps its height. A quarter turn moves an anchor one unit ahead in z to one unit along x.
void RotateAnchor(CActData* pActor, float fAngle) {
  const float dx = pActor->m_vAnchorPos[0] - pActor->m_vPos[0];
  const float dz = pActor->m_vAnchorPos[2] - pActor->m_vPos[2];
  const float c = std::cos(fAngle);
  const float s = std::sin(fAngle);
  pActor->m_vAnchorPos[0] = pActor->m_vPos[0] + c * dx + s * dz;
  pActor->m_vAnchorPos[2] = pActor->m_vPos[2] + c * dz - s * dx;
}

// Reports what lies under the actor and at which height. Update has to run first, as the ground
// and water heights are read from the actor after it.
uint32_t SettleOnGround(CActData* pActor, bool bAllowAir, float* pfHeight) {
  pActor->Update();
  // Shallow water counts as ground: with the ground at 0, water at 100 is ignored and water at 200
  // is used.
  if (pActor->m_fWaterHeight > pActor->m_fGroundHeight + 150.0f) {
    // The level is copied because Update runs again below and the comparison needs the value found
    // first.
    const float fWater = pActor->m_fWaterHeight;
    pActor->m_vPos[1] = fWater + 200.0f;
    pActor->m_vAnchorPos[1] = fWater + 200.0f;
    pActor->Update();
    // Seen from above the water the ground may be at or over the surface; then that ground is the
    // answer, not the water.
    if (pActor->m_fGroundHeight >= fWater) {
      *pfHeight = pActor->m_fGroundHeight;
      return kSettleGround;
    }
    *pfHeight = fWater;
    return kSettleWater;
  }
  if (bAllowAir && pActor->m_vPos[1] > pActor->m_fGroundHeight) {
    *pfHeight = pActor->m_vPos[1];
    return kSettleAir;
  }
  *pfHeight = pActor->m_fGroundHeight;
  return kSettleGround;
}

// Warps the actor, then picks a falling, floating or standing motion from what SettleOnGround
// finds; the mounted actor has its own number for each of the three.
void PlaceOnGround(CActData* pActor, const float (&vPosition)[4], bool bMounted) {
  pActor->WarpTo(vPosition);
  float fHeight = 0.0f;
  switch (SettleOnGround(pActor, true, &fHeight)) {
    case kSettleAir: {
      // Falling, then standing when it lands.
      const int16_t nStand = bMounted ? 304 : 0;
      SetMotion(pActor, bMounted ? 260 : 24);
      // Queued after SetMotion because both m_fMotionEnd and the frame count used by QueueMotion
      // must be those of the falling motion. The blend of -1 leaves its length to
      // PrepareNextMotion.
      pActor->QueueMotion(nStand, -1.0f, pActor->m_fMotionEnd, 0.0f, 1);
      break;
    }
    case kSettleWater:
      SetMotion(pActor, bMounted ? 307 : 31);
      break;
    default:
      SetMotion(pActor, bMounted ? 304 : 0);
      break;
  }
}

// One frame of an actor's or weapon's motion. When bit 0 of m_bMotionChanged is set, the call only
// clears it and returns, so a motion just put in place is shown at its start frame before it
// moves.
void AdvanceMotion(CActMotion* pActor) {
  if ((pActor->m_bMotionChanged & 1) != 0) {
    pActor->m_bMotionChanged &= static_cast<uint8_t>(~1u);
    return;
  }
  if (pActor->m_pMotionData == nullptr) return;
  // The end is tested ahead of the step, so the change happens before the frame can run past the
  // end.
  const float fLookAhead = pActor->m_fMotionFrame + pActor->m_fMotionSpeed * kMotionLookAhead;
  // A pause comes before the end test: a motion already at its end waits for the pause to run out,
  // while turning goes on below.
  if (pActor->m_fMotionPause > 0.0f) {
    pActor->StepPauseTimer();
  } else if (fLookAhead >= pActor->m_fMotionEnd) {
    // All three work on the same queue fields and cannot change places. The frame is not stepped
    // on this pass; a blend's start value, speed minus length, already counts the first step.
    pActor->PrepareNextMotion();
    pActor->ProcessMotion();
    pActor->SwitchToNextMotion();
  } else {
    // Taken before the step, because the step that brings the frame to 0 must still call
    // StepMotionBlend, which finishes the blend.
    const bool bBlending = pActor->m_fMotionFrame < 0.0f;
    pActor->m_fMotionFrame += pActor->m_fMotionSpeed;
    if (bBlending) pActor->StepMotionBlend();
  }
  pActor->StepTurn();
}

// Saves the current motion as the one to blend from. It has to run before ChangeMotion replaces
// the motion and before m_fRealFrame gets the new start, since an unfinished blend hands over that
// frame.
void StartMotionBlend(CActMotion* pActor, float fBlendLength) {
  pActor->m_pPrevMotion = pActor->m_pMotionData;
  // A motion still blending in hands over its own frame.
  pActor->m_fPrevFrame = pActor->m_fMotionFrame < 0.0f ? pActor->m_fRealFrame : pActor->m_fMotionFrame;
  pActor->m_fPrevSpeed = pActor->m_fMotionSpeed;
  pActor->m_nPrevMotion = pActor->m_nMotion;
  pActor->m_fBlendLength = fBlendLength;
  pActor->m_fBlendRate = pActor->m_fMotionSpeed;
}

void StepFlashTimer(CActData* pActor, float fStep) {
  // Reduced model detail or shaders switch the flashes off: their timers stand still.
  const CGameData* pGame = GetGameData();
  if (pGame != nullptr && (pGame->m_Settings.m_iModelDetail != 0 || pGame->m_Settings.m_iReducedShaders != 0)) return;
  // Phase 1 keeps calling this with its timer at 0: it drops below 0 and is put back to 0 further
  // down, so the flash stays until ChangeMotion ends it.
  if (pActor->m_fBlinkTimer > 0.0f || pActor->m_bBlinkPhase == 1) pActor->m_fBlinkTimer -= fStep;
  if (pActor->m_fBlinkTimer > 0.0f) return;
  // A timed flash whose timer is out (or was never set) still runs its second phase
  // and ends, rather than staying on.
  if (pActor->m_bBlinkPhase == 0 && pActor->m_bBlinkOn == 1) {
    // A timed flash goes off here for 7 more units of fStep; when those run out the next branch
    // ends it with phase 2.
    pActor->m_fBlinkTimer = 7.0f;
    pActor->m_bBlinkOn = 0;
  } else if (pActor->m_bBlinkPhase == 0) {
    pActor->m_bBlinkPhase = 2;
    pActor->m_bBlinkOn = 2;
    pActor->m_bBlinkClass = 72;
    pActor->m_fBlinkTimer = 0.0f;
  } else if (pActor->m_bBlinkPhase == 1) {
    pActor->m_fBlinkTimer = 0.0f;
  }
}

// --- the character layer ----------------------------------------------------------------

void CActMotionPlayer::UpdateTimers(CActBase* pActor) { AdvanceMotion(static_cast<CActMotion*>(pActor)); }

// The root share is added before StepBlendOn, because the last step of a blend clears the length
// and the real frame that the share is worked out from.
void CActMotionPlayer::StepMotionBlend(CActBase* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  if ((pActor->m_bBlendFlags & kBlendRootFromPair) != 0 && pActor->m_fBlendLength > 0.0f) {
    float vRoot[4];
    GetMotionRootDisplacement(pActor->m_pMotionData, pActor->m_fRealFrame, vRoot);
    // The part of the blend covered by one step: speed 1 in a blend of 8 adds an eighth of the
    // displacement.
    const float k = pActor->m_fMotionSpeed / pActor->m_fBlendLength;
    float fX = 0.0f;
    float fZ = 0.0f;
    TurnByYaw(vRoot[0] * k, vRoot[2] * k, pActor->m_fYaw, &fX, &fZ);
    pActor->m_vAnchorPos[0] += fX;
    pActor->m_vAnchorPos[2] += fZ;
  }
  StepBlendOn(pActor);
}

// Fills in only what is still unset: the next motion, its overlay and its blend length. Values
// given to QueueMotion stay as they are.
void CActMotionPlayer::PrepareNextMotion(CActBase* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  const S_MOTION_ROW* pRow = GetActMotionRow(pActor, pActor->m_nMotion);
  if (pActor->m_nNextMotion == -1) {
    // A row without a next motion repeats the current one.
    const int32_t nNext = pRow != nullptr ? GetRowNextMotion(*pRow) : -1;
    pActor->m_nNextMotion = nNext < 0 ? pActor->m_nMotion : static_cast<int16_t>(nNext);
    // The overlay follows its own row only when the body's next motion was also left to the row.
    // Without a row follow-up nothing is queued for it.
    if (pActor->m_bOverlayActive != 0 && pActor->m_nNextLayerMotion == -1) {
      const S_MOTION_ROW* pLayer = GetActMotionRow(pActor, pActor->m_nLayerMotion);
      if (pLayer != nullptr && GetRowNextMotion(*pLayer) >= 0) {
        pActor->m_nNextLayerMotion = static_cast<int16_t>(GetRowNextMotion(*pLayer));
        pActor->m_fNextLayerWeight = pActor->m_fLayerWeight;
      }
    }
  }
  if (pActor->m_fNextBlend == -1.0f) {
    const S_MOTION_ROW* pNext = GetActMotionRow(pActor, pActor->m_nNextMotion);
    if (pNext == nullptr) {
      pActor->m_fNextBlend = 0.0f;
    } else {
      const int32_t nRowNext = GetRowNextMotion(*pNext);
      const int16_t nNextNext = nRowNext < 0 ? pActor->m_nNextMotion : static_cast<int16_t>(nRowNext);
      // When the next motion leads back to the current one there is no blend. That covers a plain
      // loop, where next and current are the same, and a pair of motions that alternate. Otherwise
      // the next row's transition frames are the blend length.
      pActor->m_fNextBlend = nNextNext == pActor->m_nMotion ? 0.0f : float(pNext->byTransitionFrames);
    }
  }
}

// Settles the anchor, yaw and kept travel for the coming motion. The actor's motion fields still
// describe the outgoing motion here, so c and its root heights are the old motion's and n is the
// new one.
void CActMotionPlayer::ProcessMotion(CActBase* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  const int16_t c = pActor->m_nMotion;
  const int16_t n = pActor->m_nNextMotion;
  const S_MOTION_ROW* pRowC = GetActMotionRow(pActor, c);
  const S_MOTION_ROW* pRowN = GetActMotionRow(pActor, n);
  const zeb2::CMotionData* pMotionN = RowMotion(pActor, n);
  // A negative frame only counts the blend and is no position in the motion, so it is read as 0.
  const float fClampedFrame = std::max(0.0f, pActor->m_fMotionFrame);

  // 1. Attack chains start the follow-up at its chain frame, unblended.
  if (IsAttackMotion(c) && IsAttackMotion(n) && AttackBit(AttackRow(pActor, c), kAttackChains)) {
    const S_ATTACK_ROW* pNextAttack = AttackRow(pActor, n);
    const uint8_t byFrame = pNextAttack != nullptr ? pNextAttack->byChainFrame : 255;
    // A chain frame of 255 means none is given, and the follow-up starts at its beginning.
    pActor->m_fNextStartFrame = byFrame == 255 ? 0.0f : float(byFrame);
    pActor->m_fNextBlend = 0.0f;
  }

  // 2. A carried actor takes its pose from the carrier's attack.
  if ((pActor->m_dwActFlags & (kActFlagRider | kActFlagCarried)) != 0 && !RowBit(pRowN, kRowKeepRiding) &&
      (pActor->m_dwActFlags & kActFlagCarried) != 0 && pActor->m_pParent != nullptr &&
      (pActor->m_pParent->m_dwActFlags & kActFlagRider) != 0 && RowBit(pRowC, kRowCarriedPose)) {
    const CActData* pParent = pActor->m_pParent;
    // The direction from the carrier to the actor, with 0 along z. It is taken now because
    // SwitchToNextMotion drops the rider and carried flags for a next motion that does not keep
    // riding.
    const float fAngle = std::atan2(pActor->m_vPos[0] - pParent->m_vPos[0], pActor->m_vPos[2] - pParent->m_vPos[2]);
    pActor->SetActionFromHitEntry(GetCurrentAttackRow(pParent), 0, fAngle);
  }

  // 3. A motion that does not blend out hands over at once.
  if (RowBit(pRowC, kRowNoBlendOut)) pActor->m_fNextBlend = 0.0f;

  // 4. Root hand-over.
  const bool bCFree = RowBit(pRowC, kRowGroundFree);
  const bool bNFree = RowBit(pRowN, kRowGroundFree);
  const bool bCTravel = RowBit(pRowC, kRowOwnRootTravel);
  const bool bNTravel = RowBit(pRowN, kRowOwnRootTravel);
  if (bNFree && bNTravel) {
    // If the current motion already has its own root travel the anchor is left alone and the
    // travel continues on it.
    if (!bCTravel) {
      std::memcpy(pActor->m_vAnchorPos, pActor->m_vPos, sizeof(pActor->m_vAnchorPos));
      pActor->m_vAnchorPos[1] -= GetMotionRootHeight(pMotionN, pActor->m_fNextStartFrame);
      const float dx = pActor->m_vPos[0] - pActor->m_vRootStart[0];
      const float dy = pActor->m_vPos[1] - pActor->m_vRootStart[1];
      const float dz = pActor->m_vPos[2] - pActor->m_vRootStart[2];
      // The distance from m_vRootStart is kept as travel along the current yaw; the root link in
      // step 7 adds to the same two values.
      pActor->m_afActionValue[0] = std::sqrt(dx * dx + dy * dy + dz * dz);
      pActor->m_fActionAngle = pActor->m_fYaw;
    }
  } else if (bNFree) {
    std::memcpy(pActor->m_vAnchorPos, pActor->m_vPos, sizeof(pActor->m_vAnchorPos));
    const auto* pObject = static_cast<const S_COLL_PIECE*>(pActor->m_pStageObject);
    S_VECTOR4 a{};
    S_VECTOR4 b{};
    S_VECTOR4 cPoint{};
    // Motions 44 and 91 and actors without a usable stage object keep the anchor at the actor's
    // position.
    if (c != 44 && c != 91 && pObject != nullptr && TransformOplRecordPoints(pObject, &a, &b, &cPoint)) {
      // Motion 43 starts from the second point itself, while 42 starts from the first and, like
      // the other motions, is then moved along the line between the two.
      if (n == 43) {
        pActor->m_vAnchorPos[0] = b.x;
        pActor->m_vAnchorPos[1] = b.y;
        pActor->m_vAnchorPos[2] = b.z;
      } else {
        if (n == 42) {
          pActor->m_vAnchorPos[0] = a.x;
          pActor->m_vAnchorPos[1] = a.y;
          pActor->m_vAnchorPos[2] = a.z;
        }
        float d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
        const float fLen = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Points that practically coincide have no direction; a zero vector avoids the division
        // and leaves the anchor in place.
        if (fLen < 1.1920929e-05f) {
          d[0] = d[1] = d[2] = 0.0f;
        } else {
          for (float& f : d) f /= fLen;
        }
        float fScale = 0.0f;
        // The distance along the line is a fixed 50 either way after these four motions. For
        // others it is the root height reached so far, read along the line instead of straight up.
        if (c == 45 || c == 92) {
          fScale = 50.0f;
        } else if (c == 46 || c == 93) {
          fScale = -50.0f;
        } else {
          const float fReal = pActor->m_fMotionFrame < 0.0f ? pActor->m_fRealFrame : pActor->m_fMotionFrame;
          fScale = GetMotionRootHeight(pActor->m_pMotionData, fReal);
        }
        for (int i = 0; i < 3; ++i) pActor->m_vAnchorPos[i] += d[i] * fScale;
      }
    }
  } else if (bCFree) {
    if (bNTravel) {
      std::memcpy(pActor->m_vAnchorPos, pActor->m_vPos, sizeof(pActor->m_vAnchorPos));
      // Anchor plus root height has to give the present height: an actor at 100 whose next motion
      // starts with its root at 30 gets an anchor of 70. Step 6 does not run in this case, as the
      // current motion is ground-free.
      pActor->m_vAnchorPos[1] -= GetMotionRootHeight(pMotionN, pActor->m_fNextStartFrame);
    } else if (!bCTravel) {
      // Neither motion supplies a height here, so the actor is put on the ground before the anchor
      // copies its position.
      pActor->m_vPos[1] = pActor->m_fGroundHeight;
      std::memcpy(pActor->m_vAnchorPos, pActor->m_vPos, sizeof(pActor->m_vAnchorPos));
    }
  } else if (!RowBit(pRowN, kRowKeepAnchor)) {
    // Two ground motions simply restart the anchor at the actor, unless the next row asks to keep
    // it.
    std::memcpy(pActor->m_vAnchorPos, pActor->m_vPos, sizeof(pActor->m_vAnchorPos));
  }

  // 5. A next motion started part-way in does not replay its root travel so far.
  if (pActor->m_fNextStartFrame > 0.0f) RewindAnchorByRootTravel(pActor, pMotionN, pActor->m_fNextStartFrame);

  // 6. Vertical root travel continues from where the current motion left it.
  if (!bCFree && bNTravel && n != 22 &&
      (RowBit(pRowC, kRowOwnRootTravel) || (!InRange(n, 256, 259) && !InRange(n, 264, 267)))) {
    // With the root at 90 now and at 20 where the next motion starts, the anchor rises by 70.
    // Motion 22 is left out, and 256 to 259 and 264 to 267 take part only if the current motion
    // has its own root travel.
    pActor->m_vAnchorPos[1] += GetMotionRootHeight(pActor->m_pMotionData, fClampedFrame) -
                               GetMotionRootHeight(pMotionN, pActor->m_fNextStartFrame);
  }

  // 7. Root link: the next motion keeps the last step's travel.
  if (RowBit(pRowC, kRowRootLink) && pRowC != nullptr &&
      (GetRowNextMotion(*pRowC) < 0 ? c : static_cast<int16_t>(GetRowNextMotion(*pRowC))) == n) {
    // The travel of the last step is the root displacement now less that one speed step earlier.
    // It is kept only if the next motion is the row's own follow-up, or a repeat when the row
    // names none.
    float vNow[4];
    float vBefore[4];
    GetMotionRootDisplacement(pActor->m_pMotionData, fClampedFrame, vNow);
    // The earlier frame stops at 0, so a motion still at its first frame adds no travel.
    GetMotionRootDisplacement(pActor->m_pMotionData, std::max(0.0f, fClampedFrame - pActor->m_fMotionSpeed),
                              vBefore);
    float fX = 0.0f;
    float fZ = 0.0f;
    // Uses the yaw the motion was played with, which is why this comes before the turn in step 8.
    TurnByYaw(vNow[0] - vBefore[0], vNow[2] - vBefore[2], pActor->m_fYaw, &fX, &fZ);
    const float fY = GetMotionRootHeight(pActor->m_pMotionData, fClampedFrame) -
                     GetMotionRootHeight(pActor->m_pMotionData, std::max(0.0f, fClampedFrame - pActor->m_fMotionSpeed));
    // The travel kept so far (angle and ground-plane speed, and the vertical part).
    const float fKeptAngle = pActor->m_fActionAngle == kActTwoPi ? 0.0f : pActor->m_fActionAngle;
    fX += std::sin(fKeptAngle) * pActor->m_afActionValue[0];
    fZ += std::cos(fKeptAngle) * pActor->m_afActionValue[0];
    const float fGround = std::sqrt(fX * fX + fZ * fZ);
    pActor->m_fActionAngle = WrapAnyAngle(std::atan2(fX, fZ));
    pActor->m_afActionValue[0] = std::max(0.0f, fGround);
    // The second value joins ground and vertical travel: 3 along the ground and 4 upwards give 5.
    // It is capped at 64.
    pActor->m_afActionValue[1] = std::clamp(std::sqrt(fGround * fGround + fY * fY), -20.0f, 64.0f);
  } else if (RowBit(pRowN, kRowClearAction)) {
    pActor->m_fActionAngle = 0.0f;
    pActor->m_afActionValue[0] = 0.0f;
  }

  // 8. Turn to fit the motion's end.
  if (!(RowBit(pRowN, kRowHighlight) && RowBit(pRowN, kRowKeepRiding)) && !bNFree && n != 64 && n != 65) {
    // This must come before step 9, which replaces the yaw outright with the preset one.
    TurnToFit(pActor, pRowC);
  }

  // 9. The command-4 attack's motions take the preset yaw when one is set.
  if ((n == kMotionCommand4Attack || n == kMotionCommand4AttackSecond) && pActor->m_fPresetYaw != kActTwoPi) {
    pActor->m_fYaw = pActor->m_fPresetYaw;
  }

  // 10. Buffered commands end with the motion unless its attack row keeps them.
  if (!IsAttackMotion(c) || !AttackBit(AttackRow(pActor, c), kAttackKeepFlags)) {
    pActor->m_dwActFlags &= ~kActFlagsBufferedCommands;
  }

  // 11. The guard cancels ask the player camera to swing behind.
  if (n == kMotionGuardCancel || n == kMotionGuardCancelSecond) pActor->m_dwActFlags |= kActFlagSwingBehind;
}

// Makes the queued motion current. PrepareNextMotion must have filled in the number and the blend,
// since a blend still at -1 would be taken here as no blend.
void CActMotionPlayer::SwitchToNextMotion(CActBase* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  const int16_t n = pActor->m_nNextMotion;
  const S_MOTION_ROW* pRowN = GetActMotionRow(pActor, n);

  // 1. A next motion that does not keep riding ends the rider link.
  if ((pActor->m_dwActFlags & (kActFlagRider | kActFlagCarried)) != 0 && !RowBit(pRowN, kRowKeepRiding)) {
    pActor->m_dwActFlags &= ~(kActFlagRider | kActFlagCarried | kActFlagLinkBit6);
  }
  // 2. An unset end plays the next motion to its last frame.
  if (pActor->m_fNextEnd == -1.0f) pActor->m_fNextEnd = GetMotionFrameCount(RowMotion(pActor, n));

  // 3 and 4. With a blend the new motion fades in over the current one (a blend still
  // under way moves to the older pair); without, it starts at once.
  const float fBlend = pActor->m_fNextBlend;
  // Blend and start are copied out now, because step 6 refills the queue fields.
  const float fStart = pActor->m_fNextStartFrame;
  if (fBlend > 0.0f) {
    if (pActor->m_fMotionFrame < 0.0f && (pActor->m_bBlendFlags & kBlendPhaseLock) == 0 &&
        pActor->m_fBlendLength > 0.0f) {
      // The pair being faded from must be saved before StartMotionBlend overwrites it. At most
      // three motions take part; an older one than these is dropped.
      pActor->m_pOlderMotion = pActor->m_pPrevMotion;
      pActor->m_fOlderFrame = pActor->m_fPrevFrame;
      pActor->m_nOlderMotion = pActor->m_nPrevMotion;
      // The share the older motion still had: frame -2 in a blend of 8 leaves 0.25.
      pActor->m_fOlderWeight = -pActor->m_fMotionFrame / pActor->m_fBlendLength;
    } else {
      pActor->m_pOlderMotion = nullptr;
      pActor->m_fOlderFrame = 0.0f;
      pActor->m_nOlderMotion = -1;
      pActor->m_fOlderWeight = -1.0f;
    }
    StartMotionBlend(pActor, fBlend);
    for (uint32_t i = 0; i < 2; ++i) {
      if (CActWeapon* pWeapon = Weapon(pActor, i)) StartMotionBlend(pWeapon, fBlend);
    }
    const float fSpeed = pActor->m_fMotionSpeed;
    // A blend of 8 at speed 1 starts at -7 and reaches 0 after seven more steps. ChangeMotion
    // comes after StartMotionBlend, which needs the outgoing motion still in place.
    ChangeMotion(pActor, n, fSpeed - fBlend, pActor->m_fNextEnd);
    pActor->m_fRealFrame = fStart;
    for (uint32_t i = 0; i < 2; ++i) {
      if (CActWeapon* pWeapon = Weapon(pActor, i)) pWeapon->m_fRealFrame = fStart;
    }
    if ((pActor->m_bBlendFlags & kBlendPhaseLock) != 0) {
      const float fPrevCount = GetMotionFrameCount(pActor->m_pPrevMotion);
      // The new motion starts at the rate that covers the same share of its length per step as the
      // old one: 40 frames against 20 at speed 1 gives 2. StepBlendOn then eases both rates.
      pActor->m_fBlendRate =
          fPrevCount > 0.0f ? GetMotionFrameCount(pActor->m_pMotionData) * fSpeed / fPrevCount : fSpeed;
      pActor->m_fPrevSpeed = fSpeed;
    }
  } else {
    // The zero length tells step 6, and the next switch, that no blend is running.
    pActor->m_fBlendLength = 0.0f;
    ChangeMotion(pActor, n, fStart, pActor->m_fNextEnd);
  }

  // 5. The weapons skip their next frame step: their new motion starts where it is.
  for (uint32_t i = 0; i < 2; ++i) {
    if (CActWeapon* pWeapon = Weapon(pActor, i)) pWeapon->m_bMotionChanged |= 1;
  }

  // 6. The second queue moves up.
  if (pActor->m_nSubMotion != -1) {
    // The fields are copied before ResetSecondQueue sets them to -1.
    pActor->m_nNextMotion = pActor->m_nSubMotion;
    pActor->m_fNextStartFrame = pActor->m_fSubStartFrame;
    pActor->m_fNextBlend = pActor->m_fSubBlend;
    ResetSecondQueue(pActor);
    if (pActor->m_fBlendLength == 0.0f) {
      // Normally ClearMotionBlend brings the queued flags forward when a blend ends. Without a
      // blend that call does not come, so it is done here.
      pActor->m_bBlendFlags = pActor->m_bNextBlendFlags;
      pActor->m_bNextBlendFlags = 1;
    }
  } else {
    // Back to the unset values, so that PrepareNextMotion takes the row's own follow-up next time.
    pActor->m_nNextMotion = -1;
    pActor->m_fNextStartFrame = 0.0f;
    pActor->m_fNextBlend = -1.0f;
  }

  // 7. The end is unset again, and a queued overlay starts.
  pActor->m_fNextEnd = -1.0f;
  if (pActor->m_nNextLayerMotion != -1) {
    SetOverlayMotion(pActor, pActor->m_nNextLayerMotion, pActor->m_fNextLayerWeight);
    pActor->m_nNextLayerMotion = -1;
    pActor->m_fNextLayerWeight = -1.0f;
  }
}

// A plain looping step beside AdvanceMotion: the frame returns to 0 at the end and no next motion
// is chosen. The weapons get yaw 0 rather than the actor's.
void CActMotionPlayer::StepMotionFrame(CActMotion* pBase, float fYaw) {
  CActData* pActor = static_cast<CActData*>(pBase);
  WeaponStepMotionFrame(pActor, fYaw);
  for (uint32_t i = 0; i < 2; ++i) {
    if (CActWeapon* pWeapon = Weapon(pActor, i)) pWeapon->StepMotionFrame(0.0f);
  }
  StepFlashTimer(pActor, 1.0f);
}

// A null motion clears the slot: number, frame and end all become -1, and AdvanceMotion then does
// nothing for it. The blend fields are not touched.
void CActMotionPlayer::SetMotionRow(CActMotion* pActor, const zeb2::CMotionData* pMotion, int16_t nMotion,
                                    float fFrame) {
  if (pMotion != nullptr) {
    pActor->m_pMotionData = pMotion;
    pActor->m_nMotion = nMotion;
    pActor->m_fMotionFrame = fFrame;
    pActor->m_fMotionEnd = GetMotionFrameCount(pMotion);
  } else {
    pActor->m_pMotionData = nullptr;
    pActor->m_nMotion = -1;
    pActor->m_fMotionFrame = -1.0f;
    pActor->m_fMotionEnd = -1.0f;
  }
}

// Drops the overlay being played and the queued one together; otherwise SwitchToNextMotion would
// start the queued one at the next change.
void CActMotionPlayer::ClearSubMotion(CActMotion* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  WeaponClearSubMotion(pActor);
  pActor->m_fNextLayerWeight = -1.0f;
  pActor->m_nNextLayerMotion = -1;
  for (uint32_t i = 0; i < 2; ++i) {
    if (CActWeapon* pWeapon = Weapon(pActor, i)) pWeapon->ClearSubMotion();
  }
}

// The actor's size relative to the size the motion was made for. Unit type 20 in a motion of
// source set 19 gives (124.6752 + 5) / 113.7825, about 1.14. Rows that are ground-free or have a
// fixed rate, motions 64 and 65, and unknown types give 1.
float CActMotionPlayer::GetMotionRate(CActMotion* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  const int16_t m = pActor->m_nMotion;
  const S_MOTION_ROW* pRow = GetActMotionRow(pActor, m);
  if (m == 64 || m == 65 || RowBit(pRow, kRowGroundFree) || RowBit(pRow, kRowRateFixed)) return 1.0f;
  if (pRow == nullptr) return 1.0f;
  const uint32_t dwUnit = pActor->m_bUnitType;
  const int32_t nAuthored = GetAuthoredSizeIndex(pRow->dwSourceSet);
  if (dwUnit >= 72 || nAuthored < 0) return 1.0f;
  float fBonus = 0.0f;
  if (dwUnit == 15 || dwUnit == 38) fBonus = 3.0f;
  if (dwUnit == 20) fBonus = 5.0f;
  if (dwUnit == 40) fBonus = 4.0f;
  return (kUnitSize[dwUnit] + fBonus) / kUnitSize[nAuthored];
}

// The flags queued for the next blend become current only once the old blend is cleared, so a
// running blend keeps its own.
void CActMotionPlayer::ClearMotionBlend(CActMotion* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  WeaponClearMotionBlend(pActor);
  pActor->m_bBlendFlags = pActor->m_bNextBlendFlags;
  pActor->m_bNextBlendFlags = 1;
}

// Replaces whatever was queued and brings the current motion's end forward to fEndFrame, which is
// where AdvanceMotion will switch. A blend of -1 leaves the length to the next row.
void CActMotionPlayer::QueueMotion(CActData* pActor, int16_t nMotion, float fBlend, float fEndFrame, float fStartFrame,
                                   uint8_t byBlendFlags) {
  pActor->m_nNextMotion = nMotion;
  pActor->m_fNextBlend = fBlend;
  pActor->m_fMotionEnd = std::min(fEndFrame, GetMotionFrameCount(pActor->m_pMotionData));
  // The start stays at least one step before the last frame: asking for 40 in a motion of 30
  // frames at speed 1 gives 29. For a missing motion this is negative and the start becomes 0.
  const float fLast = GetMotionFrameCount(RowMotion(pActor, nMotion)) - pActor->m_fMotionSpeed;
  pActor->m_fNextStartFrame = std::max(0.0f, std::min(fStartFrame, fLast));
  pActor->m_bNextBlendFlags = byBlendFlags;
}

// --- the weapon layer -------------------------------------------------------------------

void CActMotionPlayer::WeaponUpdateTimers(CActBase* pActor) { AdvanceMotion(static_cast<CActMotion*>(pActor)); }

void CActMotionPlayer::WeaponStepMotionBlend(CActBase* pActor) { StepBlendOn(static_cast<CActMotion*>(pActor)); }

// A weapon repeats its motion from frame 0; a different one reaches it only through its owner's
// ChangeMotion.
void CActMotionPlayer::WeaponSwitchToNextMotion(CActBase* pBase) {
  CActMotion* pActor = static_cast<CActMotion*>(pBase);
  pActor->m_fMotionFrame = 0.0f;
  pActor->m_fMotionEnd = GetMotionFrameCount(pActor->m_pMotionData);
  if (pActor->m_fBlendLength > 0.0f) pActor->ClearMotionBlend();
}

void CActMotionPlayer::WeaponStepMotionFrame(CActMotion* pActor, float fYaw) {
  if (pActor->m_pMotionData != nullptr) {
    pActor->m_fMotionFrame += pActor->m_fMotionSpeed;
    // The part of the step beyond the end is dropped, not carried into the next round.
    if (pActor->m_fMotionFrame >= pActor->m_fMotionEnd) pActor->m_fMotionFrame = 0.0f;
  }
  pActor->m_fYaw = WrapAnyAngle(fYaw);
}

void CActMotionPlayer::WeaponClearSubMotion(CActMotion* pActor) {
  pActor->m_pLayerMotion = nullptr;
  pActor->m_fLayerWeight = -1.0f;
  pActor->m_nLayerMotion = -1;
  pActor->m_bOverlayActive = 0;
}

// Puts the blend back to its idle values. The actor's own ClearMotionBlend calls this first and
// then moves the queued flags forward.
void CActMotionPlayer::WeaponClearMotionBlend(CActMotion* pActor) {
  pActor->m_pPrevMotion = nullptr;
  pActor->m_pOlderMotion = nullptr;
  pActor->m_fPrevFrame = 0.0f;
  pActor->m_fPrevSpeed = 0.0f;
  pActor->m_fOlderFrame = 0.0f;
  pActor->m_fRealFrame = 0.0f;
  pActor->m_fBlendRate = 0.0f;
  pActor->m_nPrevMotion = -1;
  pActor->m_nOlderMotion = -1;
  pActor->m_fOlderWeight = -1.0f;
  pActor->m_fBlendLength = 0.0f;
}

// Turns a vector from the motion's axes to the world's. Yaw 0 leaves it alone, and a quarter turn
// takes (0, 1) to (1, 0).
void TurnByYaw(float fX, float fZ, float fYaw, float* pfX, float* pfZ) {
  const float c = std::cos(fYaw);
  const float s = std::sin(fYaw);
  *pfX = fX * c + fZ * s;
  *pfZ = fZ * c - fX * s;
}

// Moves the anchor back by what the motion's root covers up to fFrame, so a start part-way in does
// not push the actor ahead. At yaw 0 with the root at z = 50 the anchor moves by -50 in z. Height
// is not touched; ProcessMotion deals with that separately.
void RewindAnchorByRootTravel(CActData* pActor, const zeb2::CMotionData* pMotion, float fFrame) {
  float vRoot[4];
  GetMotionRootDisplacement(pMotion, fFrame, vRoot);
  float fX = 0.0f;
  float fZ = 0.0f;
  TurnByYaw(-vRoot[0], -vRoot[2], pActor->m_fYaw, &fX, &fZ);
  pActor->m_vAnchorPos[0] += fX;
  pActor->m_vAnchorPos[2] += fZ;
}

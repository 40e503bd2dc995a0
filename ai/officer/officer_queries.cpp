/*
 * Answers questions about one officer for the action AI: its motion and attack, its unit kind, and
 * the state of its action record. Most queries rest on two lookups, OfficerActor for the live
 * actor and UnitKind for the kind stored in the battle state. Both report failure with a value,
 * null or -1, which the tests built on them must handle. No result is kept between calls, so an
 * answer holds only for the moment it was asked.
 */
#include "ai/officer/officer_queries.h"

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "ai/officer/officer_ai_record.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"

namespace {

// The kind of an officer whose unit type cannot be read: outside every named range.
constexpr int32_t kNoUnitKind = -1;

constexpr uint32_t kActFlagDazed = 1u << 23;
constexpr float kHoldFrames = 120.0f;
// Tested on the horse, not the rider; the rider's own recovery list also contains 36.
constexpr int16_t kHorseRecoveryMotion = 36;

constexpr uint32_t Bit(uint32_t n) { return 1u << n; }

// Both ends count, so a range of 348 to 348 matches exactly one motion.
bool InRange(int32_t n, int32_t nLow, int32_t nHigh) { return n >= nLow && n <= nHigh; }

// A null record gives a null actor, so the queries below can pass their argument on unchecked and
// test only the actor.
const CActData* OfficerActor(const S_OFFICER_AI* pOfficer) {
  // An id that does not fit a signed number is out of range as well.
  return pOfficer != nullptr ? FindOfficerActor(static_cast<int32_t>(pOfficer->m_nId)) : nullptr;
}

// Reads the record without a null check; callers test the pointer first.
bool IsActive(const S_OFFICER_AI* pOfficer) { return (pOfficer->m_dwFlags & kOfficerAiActive) != 0; }

// The kind word of the unit type of the officer's entry, read afresh.
int32_t UnitKind(const S_OFFICER_AI* pOfficer) {
  const CBattleState* pState = GetBattleState();
  // The id indexes the officer entries, so it is bounded before use. The -1 returned here fails
  // every range test, but passes tests written as exclusions, such as IsOtherFoot.
  if (pOfficer == nullptr || pState == nullptr || pOfficer->m_nId >= kOfficerEntryCount) return kNoUnitKind;
  const S_UNIT_TYPE* pType = GetUnitTypeData(pState->m_OfficerEntry[pOfficer->m_nId].m_dwUnitType);
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordKind] : kNoUnitKind;
}

bool IsFighter(int32_t nKind) { return InRange(nKind, 6, 21); }
bool IsCloseCombat(int32_t nKind) { return IsFighter(nKind) || nKind == 27; }
bool IsKind23Or26(int32_t nKind) { return nKind == 23 || nKind == 26; }
// Defined by exclusion: kinds 0 to 5, 22, 24, 25 and everything from 28 up pass, and so does the
// -1 of an unreadable kind.
bool IsOtherFoot(int32_t nKind) { return !IsCloseCombat(nKind) && !IsKind23Or26(nKind); }
bool IsNotKind22To28Or33(int32_t nKind) { return !InRange(nKind, 22, 28) && nKind != 33; }

// Row flag n (0-63) of the actor's current motion.
bool CurrentRowFlag(const CActData* pActor, uint32_t dwFlag) {
  // The 64 flags are split over two 32-bit masks, and the unused mask stays 0. Flag 40 gives mask
  // A 0 and mask B bit 8. The conditions also keep the shift below 32, beyond which it is
  // undefined.
  const uint32_t dwMaskA = dwFlag < 32 ? Bit(dwFlag) : 0;
  const uint32_t dwMaskB = dwFlag >= 32 ? Bit(dwFlag - 32) : 0;
  return pActor != nullptr && TestMotionRowFlags(pActor, pActor->m_nMotion, dwMaskA, dwMaskB);
}

bool OfficerRowFlag(const S_OFFICER_AI* pOfficer, uint32_t dwFlag) {
  return CurrentRowFlag(OfficerActor(pOfficer), dwFlag);
}

// The current motion, or -1 (no motion of any test) without an actor.
int32_t OfficerMotion(const CActData* pActor) { return pActor != nullptr ? pActor->m_nMotion : -1; }
int32_t OfficerMotion(const S_OFFICER_AI* pOfficer) { return OfficerMotion(OfficerActor(pOfficer)); }

// Judges by the motion alone and does not look at the mount pointer, so code that goes on to read
// the horse must test m_pMount itself.
bool ActorRides(const CActData* pActor) {
  return pActor != nullptr && (CurrentRowFlag(pActor, 18) || InRange(pActor->m_nMotion, 64, 67));
}

// The kind must match as well, so an officer of another kind in the same motion number is not
// counted.
bool FighterInMotions(const S_OFFICER_AI* pOfficer, int32_t nLow, int32_t nHigh) {
  return IsFighter(UnitKind(pOfficer)) && InRange(OfficerMotion(pOfficer), nLow, nHigh);
}

}  // namespace

// --- motion and attack tests -------------------------------------------------------------------

bool IsOfficerAttackFlag6Set(int32_t nOfficer) { return IsAttackFlag6Set(FindOfficerActor(nOfficer)); }

// Like the flag 6 test above, takes an officer id instead of a record.
bool IsOfficerAttackFlag13Set(int32_t nOfficer) { return IsAttackFlag13Set(FindOfficerActor(nOfficer)); }

bool IsAttackFlag4Set(const S_OFFICER_AI* pOfficer) {
  return TestAttackRecordFlags(OfficerActor(pOfficer), Bit(4), 0);
}

bool IsAttackFlag4Or6Or13Set(const S_OFFICER_AI* pOfficer) {
  return TestAttackRecordFlags(OfficerActor(pOfficer), Bit(4) | Bit(6) | Bit(13), 0);
}

// The number in each name is the row flag asked for. Of this group only flag 40 falls into the
// second mask.
bool IsMotionFlag0Set(const S_OFFICER_AI* pOfficer) { return OfficerRowFlag(pOfficer, 0); }
bool IsMotionFlag9Set(const S_OFFICER_AI* pOfficer) { return OfficerRowFlag(pOfficer, 9); }
bool IsMotionFlag13Set(const S_OFFICER_AI* pOfficer) { return OfficerRowFlag(pOfficer, 13); }
bool IsMotionFlag14Set(const S_OFFICER_AI* pOfficer) { return OfficerRowFlag(pOfficer, 14); }
bool IsMotionFlag22Set(const S_OFFICER_AI* pOfficer) { return OfficerRowFlag(pOfficer, 22); }
bool IsMotionFlag23Set(const S_OFFICER_AI* pOfficer) { return OfficerRowFlag(pOfficer, 23); }
bool IsMotionFlag40Set(const S_OFFICER_AI* pOfficer) { return OfficerRowFlag(pOfficer, 40); }

bool IsMotionFlag2Active(const S_OFFICER_AI* pOfficer) {
  const CActData* pActor = OfficerActor(pOfficer);
  // CurrentRowFlag is false for a null actor, so it has to stay on the left: it guards the read of
  // m_dwActFlags.
  return CurrentRowFlag(pActor, 2) && (pActor->m_dwActFlags & kActFlagDazed) == 0;
}

bool IsHoldingMotionFlag11(const S_OFFICER_AI* pOfficer) {
  const CActData* pActor = OfficerActor(pOfficer);
  // The row flag test again guards the actor read. The limit is inclusive: a time of exactly 120
  // frames passes.
  return CurrentRowFlag(pActor, 11) && pActor->m_fMotion5Time >= kHoldFrames;
}

bool IsInMotion12(const S_OFFICER_AI* pOfficer) { return OfficerMotion(pOfficer) == 12; }

bool IsInMotion22Or23(const S_OFFICER_AI* pOfficer) { return InRange(OfficerMotion(pOfficer), 22, 23); }

bool IsInMotion0Or68(const S_OFFICER_AI* pOfficer) {
  // A missing actor reads as -1, not 0, so it is not mistaken for an officer in motion 0.
  const int32_t nMotion = OfficerMotion(pOfficer);
  return nMotion == 0 || nMotion == 68;
}

bool IsInMotion0Or56To58(const S_OFFICER_AI* pOfficer) {
  const int32_t nMotion = OfficerMotion(pOfficer);
  return nMotion == 0 || InRange(nMotion, 56, 58);
}

bool IsInMotion364To372(const S_OFFICER_AI* pOfficer) { return InRange(OfficerMotion(pOfficer), 364, 372); }

bool IsInMotion157Or158(const S_OFFICER_AI* pOfficer) {
  // Kinds 23 and 26 are refused whatever their motion.
  return !IsKind23Or26(UnitKind(pOfficer)) && InRange(OfficerMotion(pOfficer), 157, 158);
}

bool IsInIdleMotion(const S_OFFICER_AI* pOfficer) {
  switch (OfficerMotion(pOfficer)) {
    case 0:
    case 31:
    case 44:
    case 68:
    case 86:
    case 91:
      return true;
    case 158:
    case 178:
      // Motions 158 and 178 depend on the kind: 158 is idle for kind 6 but not for kind 23.
      return !IsKind23Or26(UnitKind(pOfficer));
    default:
      return false;
  }
}

bool IsInRecoveryMotion(const S_OFFICER_AI* pOfficer) {
  const CActData* pActor = OfficerActor(pOfficer);
  if (pActor == nullptr) return false;
  // For these two kinds motion 144 is the whole answer; neither the list below nor the horse is
  // consulted.
  if (IsKind23Or26(UnitKind(pOfficer))) return pActor->m_nMotion == 144;
  switch (pActor->m_nMotion) {
    case 5:
    case 6:
    case 36:
    case 69:
    case 70:
    case 163:
      return true;
    default:
      break;
  }
  // A rider whose horse pointer is gone answers from its own motion alone.
  return ActorRides(pActor) && pActor->m_pMount != nullptr && pActor->m_pMount->m_nMotion == kHorseRecoveryMotion;
}

// This range includes the four charge motions 341, 343, 345 and 347 that IsFighterInChargedMotion
// picks out by level.
bool IsFighterInMotion340To347(const S_OFFICER_AI* pOfficer) { return FighterInMotions(pOfficer, 340, 347); }

bool IsFighterInMotion348(const S_OFFICER_AI* pOfficer) { return FighterInMotions(pOfficer, 348, 348); }

bool IsFighterInMotion416To418(const S_OFFICER_AI* pOfficer) { return FighterInMotions(pOfficer, 416, 418); }

bool IsFighterInChargedMotion(const S_OFFICER_AI* pOfficer) {
  const CActData* pActor = OfficerActor(pOfficer);
  if (pActor == nullptr || !IsFighter(UnitKind(pOfficer))) return false;
  // The charge motions of levels 0-3; another level has none.
  const int32_t nLevel = pActor->GetChargeLevel();
  // Level 2 gives 341 + 2 * 2 = 345. Only the motion of the actor's present level matches, so 343
  // at level 2 is false. Without the range test, level 4 would accept motion 349.
  return InRange(nLevel, 0, 3) && pActor->m_nMotion == 341 + 2 * nLevel;
}

// The kind decides which motions count. Fighters are settled by 339 and 419 alone, kind 27 has
// only 419, and the foot list applies to the remaining kinds except 23 and 26, which have no
// finish motion here. Without an actor the motion is -1 and matches nothing.
bool IsInFinishMotion(const S_OFFICER_AI* pOfficer) {
  const int32_t nKind = UnitKind(pOfficer);
  const int32_t nMotion = OfficerMotion(pOfficer);
  if (IsFighter(nKind)) return nMotion == 339 || nMotion == 419;
  if (nKind == 27 && nMotion == 419) return true;
  if (IsOtherFoot(nKind)) {
    switch (nMotion) {
      case 322:
      case 325:
      case 327:
      case 329:
      case 330:
        return true;
      default:
        break;
    }
  }
  return false;
}

bool IsRiding(const S_OFFICER_AI* pOfficer) { return ActorRides(OfficerActor(pOfficer)); }

bool IsStunned(const S_OFFICER_AI* pOfficer) {
  const CActData* pActor = OfficerActor(pOfficer);
  if (pActor == nullptr) return false;
  // The officer's own row settles it first. Otherwise flag 17 on the horse counts for the rider
  // too, but only while ActorRides agrees; a mount pointer alone is not enough.
  if (CurrentRowFlag(pActor, 17)) return true;
  // The horse's row comes from the horse's own unit data.
  return pActor->m_pMount != nullptr && ActorRides(pActor) && CurrentRowFlag(pActor->m_pMount, 17);
}

bool HasStatusTimer(const S_OFFICER_AI* pOfficer) {
  const CActData* pActor = OfficerActor(pOfficer);
  // One running timer is enough, and a timer at exactly 0 counts as ended.
  return pActor != nullptr && (pActor->m_fFrenzyTimer > 0.0f || pActor->m_fSlowTimer > 0.0f ||
                               pActor->m_fMarkTimer > 0.0f);
}

bool HasHitCountAtLeast(const S_OFFICER_AI* pOfficer, int32_t nCount) {
  // Without an actor the answer is false even for a count of 0.
  const CActData* pActor = OfficerActor(pOfficer);
  // The attack counter of the current motion (kept through an attack string).
  return pActor != nullptr && static_cast<int32_t>(pActor->m_bChainFlag) >= nCount;
}

// --- unit-kind predicates ----------------------------------------------------------------------

bool IsFighterKind(const S_OFFICER_AI* pOfficer) { return IsFighter(UnitKind(pOfficer)); }

bool IsCloseCombatKind(const S_OFFICER_AI* pOfficer) { return IsCloseCombat(UnitKind(pOfficer)); }

// Narrower than IsFighterKind: kinds 6 to 8 are left out.
bool IsKind9To21(const S_OFFICER_AI* pOfficer) { return InRange(UnitKind(pOfficer), 9, 21); }

bool IsOtherFootKind(const S_OFFICER_AI* pOfficer) { return IsOtherFoot(UnitKind(pOfficer)); }

bool IsRangedKind(const S_OFFICER_AI* pOfficer) {
  switch (UnitKind(pOfficer)) {
    case 3:
    case 4:
    case 22:
    case 24:
    case 25:
    case 32:
    case 33:
      return true;
    default:
      return false;
  }
}

bool IsFixedAimKind(const S_OFFICER_AI* pOfficer) {
  const int32_t nKind = UnitKind(pOfficer);
  // All three are ranged kinds too, so IsRangedKind is also true for them.
  return nKind == 22 || nKind == 24 || nKind == 25;
}

bool IsNotKind22To28Or33(const S_OFFICER_AI* pOfficer) { return IsNotKind22To28Or33(UnitKind(pOfficer)); }

bool IsActiveNotKind22To28Or33(const S_OFFICER_AI* pOfficer) {
  // The null test must come first, because IsActive reads the record.
  return pOfficer != nullptr && IsActive(pOfficer) && IsNotKind22To28Or33(UnitKind(pOfficer));
}

bool IsSpecialKindOrRiding(const S_OFFICER_AI* pOfficer) {
  const int32_t nKind = UnitKind(pOfficer);
  // Kind 32 is not in this list and passes only while riding. The listed kinds pass even without
  // an actor.
  if (nKind == 5 || InRange(nKind, 22, 31) || nKind == 33) return true;
  return IsRiding(pOfficer);
}

// --- kind values -------------------------------------------------------------------------------

float GetStopDistance(const S_OFFICER_AI* pOfficer) {
  // Riding is tested before the kind, so a mounted officer of kind 22 gets 100, not 400.
  if (IsRiding(pOfficer)) return 100.0f;
  return InRange(UnitKind(pOfficer), 22, 26) ? 400.0f : 50.0f;
}

float GetMaxAimPitch(const S_OFFICER_AI* pOfficer) {
  // The upper limit is 27 degrees in radians. Kind 32 has this limit but no lower one in
  // GetMinAimPitch.
  switch (UnitKind(pOfficer)) {
    case 3:
    case 4:
    case 24:
    case 25:
    case 32:
      return 0.4712389f;
    default:
      return kNoAimPitchLimit;
  }
}

float GetMinAimPitch(const S_OFFICER_AI* pOfficer) {
  // The lower limit is 45 degrees downward, in radians.
  switch (UnitKind(pOfficer)) {
    case 3:
    case 4:
    case 24:
    case 25:
      return -0.7853982f;
    default:
      return kNoAimPitchLimit;
  }
}

// No distance is below -1, so the other kinds have in effect no minimum.
float GetMinRangedDistance(const S_OFFICER_AI* pOfficer) { return UnitKind(pOfficer) == 22 ? 2000.0f : -1.0f; }

// --- action-record predicates ------------------------------------------------------------------

bool IsGroupClassBusy(const S_OFFICER_AI* pOfficer) {
  if (pOfficer == nullptr || !IsActive(pOfficer)) return false;
  // Classes 4 and 5 are busy whatever they do, while class 2 is busy only in action 131 and class
  // 3 only in action 134. Class 2 in action 134 is therefore not busy, nor is a freshly
  // initialised record, whose class is 10.
  switch (pOfficer->m_nGroupClass) {
    case 4:
    case 5:
      return true;
    case 2:
      return pOfficer->m_nAction == 131;
    case 3:
      return pOfficer->m_nAction == 134;
    default:
      return false;
  }
}

bool IsUngroupedSupportOfficer(const S_OFFICER_AI* pOfficer) {
  // All conditions must hold, and the pointer test has to lead. Class 0 must have been assigned,
  // since a record starts with class 10. An unreadable kind is not close combat and does not
  // exclude the officer.
  return pOfficer != nullptr && IsActive(pOfficer) && pOfficer->m_nGroupClass == 0 &&
         !IsCloseCombat(UnitKind(pOfficer)) && !IsRiding(pOfficer) && (pOfficer->m_dwFlags & kOfficerAiPlayerUnit) == 0;
}

bool IsJobByte9Set(const S_OFFICER_AI* pOfficer) {
  const CBattleState* pState = GetBattleState();
  if (pOfficer == nullptr || pState == nullptr || pOfficer->m_nId >= kOfficerEntryCount) return false;
  // Goes from the officer's entry to its unit and from there to the unit's job row. Each index is
  // bounded before it is used, and a break in the chain answers false.
  const uint32_t dwUnit = pState->m_OfficerEntry[pOfficer->m_nId].m_dwUnit;
  if (dwUnit >= kUnitCount) return false;
  const S_JOB_DATA* pJob = GetJobData(pState->m_Unit[dwUnit].m_dwJob);
  // Byte 9 of the row: the second of its flag bytes.
  return pJob != nullptr && pJob->m_abyFlag[1] != 0;
}

bool IsInStatus3Or4Area(const S_OFFICER_AI* pOfficer) {
  const CBattleState* pState = GetBattleState();
  // The bound keeps an area id that names no node from indexing the node array.
  if (pOfficer == nullptr || pState == nullptr || pOfficer->m_nAreaId >= kAreaNodeCount) return false;
  const int32_t nStatus = pState->m_AreaNode[pOfficer->m_nAreaId].m_nStatus;
  return nStatus == 3 || nStatus == 4;
}

bool IsLinkedActive(const S_OFFICER_AI* pOfficer) {
  // Tests the opponent's active flag, not the officer's own: a link can still be set when the
  // record it points to is no longer active.
  return pOfficer != nullptr && pOfficer->m_pLinked != nullptr && IsActive(pOfficer->m_pLinked);
}

bool PassesLifeAndTimeDraw(const S_OFFICER_AI* pOfficer) {
  const CActData* pActor = OfficerActor(pOfficer);
  if (pActor == nullptr) return false;
  const float fRatio = pActor->m_Life.m_fLife / pActor->m_Life.m_fLifeMax;
  const uint32_t dwSeconds = pOfficer->m_nSeconds;
  // At a quarter of its life or less the officer passes from 15 seconds on, with no draw.
  if (fRatio <= 0.25f) return dwSeconds >= 15;
  if (dwSeconds < 30) return false;
  // The draw is 0 to 99. With 40 of 100 life after 31 seconds the ratio is 0.4, so 50 to 99 pass,
  // about half the calls; above half life only 75 to 99 pass, about a quarter. Each call past 30
  // seconds draws anew, so asking twice in a frame can give two answers and raises the chance of
  // passing.
  const uint32_t dwDraw = DrawRandom() % 100;
  return dwDraw >= (fRatio <= 0.5f ? 50u : 75u);
}

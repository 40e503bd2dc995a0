/*
 * Works out a single hit on the stack of whoever built it, with each step leaving its answer in a
 * member that later steps read. The constructors all pass through InitCommon, which fixes the
 * geometry and the target's motion row; Apply then picks the steps by hit kind. For an attack,
 * CalcDamage and TestGuard must come first, because CreditAttacker and ApplyDamage act on
 * m_fDamage and m_bGuarded. The two contact hits use the row held inside the object and skip
 * guarding and crediting.
 */
#include "actor/combat/received_attack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/combat/calc_damage.h"
#include "actor/combat/hit_reactions.h"
#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_life.h"
#include "actor/scene/act_reserve.h"
#include "actor/core/action_mgr_state.h"
#include "actor/bullets/bullet_data.h"
#include "actor/motion/act_row_access.h"
#include "actor/motion/act_row_queries.h"
#include "actor/action/linked_attacks.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_ai_services.h"
#include "engine/system/yaw_wrap.h"

namespace {

constexpr float kRecvPi = 3.14159265358979f;
constexpr uint32_t kRecvOfficerNone = 150;
constexpr int16_t kRecvComboLimit = 9999;
// Game-mode bits during which a battle deals no damage: the halt, the battle's end,
// the movie phases, the time stop and the opening views.
constexpr uint32_t kRecvNoDamageModes = 0x700e0c;
// Within this bearing of its facing a hit counts for the attacker's nearest-hit aim.
constexpr float kRecvNearestHitArc = kRecvPi / 3.0f;

// A missing row counts as one with no bits set, so callers can test flags without a null check of
// their own.
bool RecvRowBit(const S_ATTACK_ROW* pRow, uint32_t dwBit) { return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit); }
bool RecvMotionBit(const S_MOTION_ROW* pRow, uint32_t dwBit) {
  return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit);
}
bool RecvIsPlayer(const CActData* pActor) { return (pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) != 0; }
bool RecvFullChargeRuns(const CActData* pActor) {
  return pActor->m_aEffectTimer[kEffectTimerFullCharge].fTime > 0.0f;
}
// Both ends are checked because the number indexes m_OfficerEntry; an actor without an officer
// holds -1.
bool RecvIsOfficerNumber(int32_t nNumber) { return nNumber >= 0 && nNumber < static_cast<int32_t>(kOfficerEntryCount); }
// Gives 150 for a null actor or a negative officer number, so a defeat can be reported without an
// officer on either side.
uint32_t RecvNumberOf(const CActData* pActor) {
  return pActor != nullptr && pActor->m_nOfficer >= 0 ? static_cast<uint32_t>(pActor->m_nOfficer) : kRecvOfficerNone;
}
// Attack kinds whose follow-up window is bounded by the attack row's frame limit.
bool RecvIsWindowedKind(int32_t nKind) {
  return nKind == 13 || nKind == 14 || nKind == 34 || nKind == 95 || nKind == 206;
}
// The actor that a hit is credited to: a reserve copy credits its trail's owner.
CActData* RecvCreditedActor(CActData* pAttacker) {
  if (pAttacker->m_nActKind != kActKindReserveCopy) return pAttacker;
  const CActionMgrState* pMgr = GetActiveActionMgrState();
  // With no reserve manager, or no owner found, the copy itself takes the credit, so the result is
  // never null.
  CActData* pOwner = pMgr != nullptr && pMgr->m_pReserve != nullptr ? pMgr->m_pReserve->FindBlinkOwner(pAttacker) : nullptr;
  return pOwner != nullptr ? pOwner : pAttacker;
}

}  // namespace

// These four accessors return references into the actor, so assigning to the call changes the
// field that ResetDataFields initialises.
float& ActComboTimerA(CActData* pActor) { return pActor->m_afSpare0[0]; }
float& ActComboTimerB(CActData* pActor) { return pActor->m_afSpare0[1]; }
float& ActNearestHitYaw(CActData* pActor) { return pActor->m_fSpare1; }
float& ActNearestHitDist(CActData* pActor) { return pActor->m_fSpareDistance; }
// The horse's third parameter value (300 for a plain horse) is its attack level.
int16_t GetHorseAttackLevel(const CActHorse* pHorse) { return pHorse->m_nStamina; }

void ResetReceivedAttackScratch(S_ATTACK_ROW* pRow) {
  // Bytes 0-52: the flags, bytes 8-11, both hit entries and bytes 40-52.
  std::memset(pRow, 0, 53);
}

// --- construction ------------------------------------------------------------------------

CReceivedAttack::CReceivedAttack(CActData* pAttacker, CActData* pTarget, const S_ATTACK_ROW* pAttackRow,
                                 uint32_t dwHitEntry, const float (&vSource)[4], int32_t nAttackKind,
                                 uint8_t bCanFollowUp, int32_t nAttackLevel, uint8_t bFullCharge,
                                 const float (&vHitPoint)[4]) {
  InitCommon(kHitKindAttack, pAttacker, pTarget, pAttackRow, dwHitEntry, vSource, nAttackKind, bCanFollowUp,
             nAttackLevel, bFullCharge, vHitPoint);
}

CReceivedAttack::CReceivedAttack(S_TRAMPLE, CActHorse* pHorse, CActData* pTarget, const float (&vSource)[4],
                                 const float (&vHitPoint)[4]) {
  // Only the address of m_ContactRow is stored here and InitCommon does not read the row, so
  // filling it afterwards is in time.
  InitCommon(kHitKindTrample, pHorse, pTarget, &m_ContactRow, 0, vSource, kAttackKindMelee, 0,
             static_cast<int32_t>(pHorse->GetStateClass()), 0, vHitPoint);
  InitContactRow(kContactSparkTrample);
}

CReceivedAttack::CReceivedAttack(S_BODY_CONTACT, CActData* pAttacker, CActData* pTarget, const float (&vSource)[4],
                                 const float (&vHitPoint)[4]) {
  InitCommon(kHitKindBodyContact, pAttacker, pTarget, &m_ContactRow, 0, vSource, kAttackKindMelee, 0, 3, 0,
             vHitPoint);
  InitContactRow(kContactSparkBody);
}

void CReceivedAttack::InitCommon(int32_t nHitKind, CActData* pAttacker, CActData* pTarget,
                                 const S_ATTACK_ROW* pAttackRow, uint32_t dwHitEntry, const float (&vSource)[4],
                                 int32_t nAttackKind, uint8_t bCanFollowUp, int32_t nAttackLevel, uint8_t bFullCharge,
                                 const float (&vHitPoint)[4]) {
  m_nHitKind = nHitKind;
  m_pAttacker = pAttacker;
  m_pTarget = pTarget;
  m_pAttackRow = pAttackRow;
  // The target is used without a null test, here and in the later steps. Its motion row is looked
  // up once, so TestGuard judges the motion the target had when the hit was built.
  const CUnitMotionData* pUnit = pTarget->GetUnitData();
  m_pTargetMotionRow = pUnit != nullptr ? pUnit->GetMotionRow(pTarget->m_nMotion) : nullptr;
  // An entry other than 0 or 1 falls back to 0, which keeps the later index into aHit within its
  // two entries.
  m_nHitEntry = static_cast<int16_t>(dwHitEntry < 2 ? dwHitEntry : 0);
  m_nAttackKind = static_cast<int16_t>(nAttackKind);
  m_bCanFollowUp = bCanFollowUp;
  m_nAttackLevel = nAttackLevel;
  m_bFullCharge = bFullCharge;
  m_bShowEffects = 1;
  for (int i = 0; i < 4; ++i) {
    m_vSource[i] = vSource[i];
    m_vHitPoint[i] = vHitPoint[i];
    m_vFromSource[i] = static_cast<float>(static_cast<double>(pTarget->m_vPos[i]) - static_cast<double>(vSource[i]));
  }
  // The yaw points from the source to the target, with 0 along +z: an offset of x = 1, z = 0 gives
  // pi/2.
  m_fHitYaw = std::atan2(m_vFromSource[0], m_vFromSource[2]);
  m_bGuarded = 0;
  m_bFollowUp = 0;
  m_nResult = 0;
  m_bTargetDown = 0;
  m_bDefeated = 0;
  m_bHitStop = 0;
}

void CReceivedAttack::InitContactRow(uint8_t bySpark) {
  // The clear comes before the spark is written so that it cannot wipe it.
  ResetReceivedAttackScratch(&m_ContactRow);
  m_ContactRow.abyHitSpark[0] = bySpark;
}

// --- the steps ---------------------------------------------------------------------------

int32_t CReceivedAttack::Apply() {
  switch (m_nHitKind) {
    case kHitKindAttack:
      // The damage must be known before CreditAttacker, whose skill 60 test reads it, and the
      // guard before both crediting and damage.
      CalcDamage();
      TestGuard();
      CreditAttacker();
      ApplyToTarget();
      break;
    case kHitKindTrample:
      // A trample cannot be guarded: TestGuard is not run, so m_bGuarded keeps its 0 and
      // ApplyDamage goes ahead. The horse earns no combo count or gauge here.
      CalcDamage();
      ApplyDamage();
      ::ApplyTrample(this);
      ::RequestHitFeedback(this);
      break;
    // No damage is sized or taken by this function for a body contact; m_fDamage is still 0 when
    // the reaction is called.
    default:
      ::ApplyBodyContact(this);
      break;
  }
  return m_nResult;
}

void CReceivedAttack::CalcDamage() {
  switch (m_nHitKind) {
    case kHitKindAttack: {
      const CCalcDamage calc(m_pTarget, static_cast<uint32_t>(m_nHitEntry), m_pAttackRow, m_pAttacker, m_nAttackKind,
                             m_bFullCharge != 0);
      m_fDamage = calc.m_fDamage;
      // Bullets made against engines hit them twice as hard.
      if (m_nAttackKind != kAttackKindMelee && m_nAttackKind >= 0 && m_pTarget->m_nActKind >= kActKindCatapult &&
          m_pTarget->m_nActKind <= kActKindTigerTank) {
        // Here the attack kind serves as the bullet's row number. With bit 21 set, a damage of 40
        // becomes 80.
        const S_BULLET_DATA_ROW* pBullet = GetBulletData(static_cast<uint32_t>(m_nAttackKind));
        if (pBullet != nullptr && (pBullet->dwFlags & (1u << 21)) != 0) m_fDamage *= 2.0f;
      }
      break;
    }
    case kHitKindTrample: {
      CCalcDamage calc;
      const CActHorse* pHorse = static_cast<const CActHorse*>(m_pAttacker);
      // The damage is sized from the rider and the horse's level; the target is not passed in.
      calc.InitFromLevel(pHorse->m_pRider, GetHorseAttackLevel(pHorse));
      m_fDamage = calc.m_fDamage;
      break;
    }
    default: {
      CCalcDamage calc;
      if (m_pAttacker != nullptr) calc.InitFromPower(m_pTarget, m_pAttacker);
      m_fDamage = calc.m_fDamage;
      break;
    }
  }
}

// A guard needs motion bit 13 on the target and is ruled out by bit 25 of the attack row. Two
// narrower tests follow, and m_bGuarded is set only when the hit gets through them all.
void CReceivedAttack::TestGuard() {
  m_bGuarded = 0;
  const S_ATTACK_ROW* pRow = m_pAttackRow;
  if (RecvRowBit(pRow, 25) || !RecvMotionBit(m_pTargetMotionRow, 13)) return;
  // With motion bit 16 set and row bit 4 clear, the guard holds only if row bit 6 is set and
  // either the attack is not melee or the target is in special state 1 with skill 29.
  if (RecvMotionBit(m_pTargetMotionRow, 16) && !RecvRowBit(pRow, 4)) {
    const bool bBypass = m_nAttackKind != kAttackKindMelee && RecvRowBit(pRow, 6);
    if (!bBypass &&
        !(m_pTarget->IsSpecialStateOf(1) && m_pTarget->HasSkill(29) && RecvRowBit(pRow, 6)))
      return;
  }
  // Shield bearers guard only what comes from the front.
  const uint8_t byType = m_pTarget->m_bUnitType;
  if ((byType >= 48 && byType <= 53) || byType == 59) {
    // Adding pi turns the hit's direction round to point back at the source. For a target facing 0
    // with the source straight ahead, the hit yaw is pi, the sum wraps to 0 and the guard holds;
    // from behind, the difference is pi and it fails. Exactly pi/2 still guards.
    const float d = WrapYaw(WrapYaw(m_fHitYaw + kRecvPi) - m_pTarget->m_fYaw);
    if (std::fabs(d) > kRecvPi * 0.5f) return;
  }
  m_bGuarded = 1;
  m_nGuardValue = pRow != nullptr ? pRow->aHit[m_nHitEntry].byGuardReaction : 0;
}

// A guarded hit only marks the attacker and goes on to the aiming part. An unguarded one pays out
// gauge and combo, then may link a follow-up, which returns early and leaves aim and last opponent
// alone.
void CReceivedAttack::CreditAttacker() {
  CActData* pAttacker = m_pAttacker;
  if (pAttacker == nullptr) return;
  if (m_bGuarded != 0) {
    pAttacker->m_dwActFlags |= kActFlagWasGuarded;
  } else {
    CActData* pCredited = RecvCreditedActor(pAttacker);
    pCredited->ChargeGaugeUnlessSpecial(1.0f);
    // The sum is made in 32 bits and then clamped, so a count of 9999 stays at 9999.
    const int32_t nCount = pCredited->m_Charge.m_nComboCount + 1;
    pCredited->m_Charge.m_nComboCount = static_cast<int16_t>(std::clamp<int32_t>(nCount, 0, kRecvComboLimit));
    ActComboTimerA(pCredited) = 0.0f;
    ActComboTimerB(pCredited) = 0.0f;
    pCredited->m_dwActFlags |= kActFlagLandedHit;
    // The player's extra gauge is withheld if bit 13 is set for either the credited actor or the
    // attacker, which differ when a reserve copy struck.
    if (RecvIsPlayer(pCredited) && !TestAttackRecordFlags(pCredited, 1u << 13, 0) &&
        !TestAttackRecordFlags(pAttacker, 1u << 13, 0))
      pCredited->AddGaugeValue(1.5f);
    // A positive amount gives life back, where ApplyDamage passes a negative one. At 50 damage a
    // quarter is 12.5, so the cap of 5 decides the amount.
    if (pCredited->HasSkill(60) && m_pTarget->m_bUnitClass < 47 && m_fDamage >= 50.0f)
      pCredited->ApplyLifeDamage(std::min(m_fDamage * 0.25f, 5.0f), false);

    if (pAttacker->m_nActKind != kActKindReserveCopy && m_bCanFollowUp != 0) {
      // A melee hit always has its window open; a windowed kind has it only while the attacker's
      // motion frame is before the limit taken from its own attack row.
      bool bWindow = m_nAttackKind == kAttackKindMelee;
      if (!bWindow && RecvIsWindowedKind(m_nAttackKind)) {
        const S_ATTACK_ROW* pOwn = GetActAttackRow(pAttacker, pAttacker->m_nMotion);
        bWindow = pOwn != nullptr && pAttacker->m_fMotionFrame < GetAttackEntryFrame(*pOwn, true);
      }
      // The link attempt stands last in the condition, so it is made only once window and motion
      // allow it.
      if (bWindow && (pAttacker->m_nMotion == 381 || pAttacker->m_nMotion == 383) &&
          TryLinkFollowUp(pAttacker, m_pTarget)) {
        // Indexed by the charge level: level 1 gains 28, and levels above 3 count as 3.
        static constexpr float kFollowUpGain[4] = {10.0f, 28.0f, 50.0f, 5.0f};
        m_bFollowUp = 1;
        m_nResult = 1;
        pAttacker->ChargeGaugeUnlessSpecial(kFollowUpGain[std::clamp(pAttacker->GetChargeLevel(), 0, 3)]);
        pAttacker->ClearMotionPause();
        return;
      }
      // The wolf's throw does not depend on bWindow, only on motion 323 and a successful link.
      if (pAttacker->m_nActKind == kActKindWolf && pAttacker->m_nMotion == 323 && TryLinkThrow(pAttacker, m_pTarget)) {
        m_bFollowUp = 1;
        m_nResult = 1;
        pAttacker->ClearMotionPause();
        return;
      }
    }
  }

  // The nearest hit in front steers the attacker's aim; the two become each other's
  // last opponent.
  if ((pAttacker->m_dwActFlags & kActFlagLinkedAttacker) != 0 || m_nAttackKind != kAttackKindMelee) return;
  const double x = m_vFromSource[0];
  const double z = m_vFromSource[2];
  const float fDist = static_cast<float>(std::sqrt(x * x + z * z));
  const float d = WrapYaw(m_fHitYaw - pAttacker->m_fYaw);
  // Only a nearer hit replaces the stored one: after hits at 120 and 80, one at 100 changes
  // nothing. The arc reaches 60 degrees to either side of the attacker's facing.
  if (fDist < ActNearestHitDist(pAttacker) && std::fabs(d) <= kRecvNearestHitArc) {
    ActNearestHitDist(pAttacker) = fDist;
    ActNearestHitYaw(pAttacker) = WrapYaw(m_fHitYaw);
  }
  // Actors in a link keep their m_pParent, the same pointer that GetUnitData follows for a carried
  // actor.
  constexpr uint32_t kLinked = kActFlagLinkedAttacker | kActFlagLinkedVictim;
  if ((pAttacker->m_dwActFlags & kLinked) == 0) pAttacker->m_pParent = m_pTarget;
  if ((m_pTarget->m_dwActFlags & kLinked) == 0) m_pTarget->m_pParent = pAttacker;
}

void CReceivedAttack::ApplyToTarget() {
  CActData* pTarget = m_pTarget;
  // Damage goes first so that the reaction chosen below can see m_bTargetDown and m_bDefeated.
  ApplyDamage();
  if (m_bGuarded == 0 && RecvIsPlayer(pTarget)) pTarget->AddGaugeValue(2.0f);
  // This drop and the combo break below depend on the row's bits alone, not on m_bGuarded.
  if (RecvRowBit(m_pAttackRow, 18) && !pTarget->IsSpecialStateOf(1) && !RecvFullChargeRuns(pTarget))
    DropChargeLevel(&pTarget->m_Charge);
  if (RecvRowBit(m_pAttackRow, 6)) {
    // A combo breaker: the target loses its hit chain and charge.
    static constexpr float kComboBreakLoss[4] = {-19.0f, -55.0f, -91.0f, -10.0f};
    ActComboTimerA(pTarget) = 0.0f;
    pTarget->m_Charge.m_nComboCount = 0;
    // Special state 1 or a running full charge selects the last entry, a loss of 10; otherwise a
    // charge of 1 loses 55. The charge is read after any drop made above.
    const int32_t nLevel = (pTarget->IsSpecialStateOf(1) || RecvFullChargeRuns(pTarget))
                               ? 3
                               : std::clamp<int32_t>(pTarget->m_Charge.m_cCharge, 0, 3);
    pTarget->ChargeGaugeUnlessSpecial(kComboBreakLoss[nLevel]);
  }
  ::ChooseReaction(this);
  ::RequestHitFeedback(this);
  // The respite is started only when none is running, so further hits do not extend it.
  if (pTarget->m_nActKind == 5 && pTarget->m_fRespiteTimer <= 0.0f) pTarget->m_fRespiteTimer = 120.0f;
}

void CReceivedAttack::ApplyDamage() {
  CActData* pTarget = m_pTarget;
  // A target already below 1 life counts as down but not as defeated, so one defeat is not
  // reported again by later hits.
  if (pTarget->m_Life.m_fLife < 1.0f) {
    m_bTargetDown = 1;
    m_bDefeated = 0;
    return;
  }
  if (m_fDamage == 0.0f || m_bGuarded != 0 ||
      (IsActBattleRunning() && GetGameModeState().TestFlags(kRecvNoDamageModes))) {
    m_bTargetDown = 0;
    m_bDefeated = 0;
    return;
  }
  CBattleState* pState = GetActBattleState();
  bool bKeepOne = pTarget->m_nActKind == 5;
  // An objective officer cannot be taken below two thirds of its life by the computer.
  if (pState != nullptr && RecvIsOfficerNumber(pTarget->m_nOfficer) &&
      (pState->m_OfficerEntry[pTarget->m_nOfficer].m_byFlags & S_OFFICER_ENTRY::kFlagObjectiveTarget) != 0 &&
      (m_pAttacker == nullptr || !RecvIsPlayer(m_pAttacker))) {
    // With a maximum of 200 the floor is about 133.3: at 150 life a hit of 40 is cut to about
    // 16.7, and below the floor the limit is 0. A hit without an attacker is limited too.
    const float fLimit = std::max(pTarget->m_Life.m_fLife - pTarget->m_Life.m_fLifeMax * 0.66667f, 0.0f);
    m_fDamage = std::min(std::max(m_fDamage, 0.0f), fLimit);
    bKeepOne = true;
  }
  // A false result means the target still stands; both outcome flags then keep the 0 set at
  // construction.
  if (!pTarget->ApplyLifeDamage(-m_fDamage, bKeepOne)) return;
  if (pState != nullptr) {
    uint32_t dwDefeater = kRecvOfficerNone;
    if (m_pAttacker != nullptr) {
      // A horse's kill is reported under its rider's officer number.
      dwDefeater = m_pAttacker->m_nActKind == kActKindHorse
                       ? RecvNumberOf(static_cast<const CActHorse*>(m_pAttacker)->m_pRider)
                       : RecvNumberOf(m_pAttacker);
    }
    OnOfficerDefeated(dwDefeater, RecvNumberOf(pTarget), (pTarget->m_dwActFlags & kActFlagLinkedVictim) != 0, false);
  }
  m_bTargetDown = 1;
  m_bDefeated = 1;
}

/*
 * Works out the damage of one hit in m_fDamage, from a base value through multipliers to flat
 * bonuses and limits. The constructor and InitFromPower normally run ApplyModifiers and then
 * Finish; that order keeps the flat bonuses from being multiplied. InitFromLevel and
 * InitForWeaponHit know no target, so they apply a short list of attacker factors themselves and
 * go straight to the clamp and the stage rule. Skill 66 draws random numbers on the way, so
 * working out the same hit twice can give different results.
 */
#include "actor/combat/calc_damage.h"

#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/action_mgr_state.h"
#include "actor/bullets/bullet_data.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/math_division.h"

namespace {

// Level-hit multipliers by difficulty 0 to 4.
constexpr float kCalcDamageLevelFactor[5] = {1.0f, 1.3f, 1.6f, 1.6f, 2.0f};
constexpr int32_t kCalcDamageHardest = 4;
constexpr int32_t kCalcDamageForcedStage = 19;
// Classes below 47 count as officers and 47 to 59 as soldiers; from 60 up a target is neither, so
// the two tests are not opposites.
constexpr uint8_t kCalcDamageFirstSoldier = 47;
constexpr uint8_t kCalcDamageLastSoldier = 59;

bool CalcDamageIsPlayer(const CActData* pActor) {
  return (pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) != 0;
}
bool CalcDamageTimerRuns(const CActData* pActor, uint32_t dwTimer) {
  return pActor->m_aEffectTimer[dwTimer].fTime > 0.0f;
}
bool CalcDamageInSpecial(const CActData* pActor) { return pActor->IsSpecialStateOf(1); }
// The charge multipliers apply while the actor is charged in any way.
bool CalcDamageIsCharged(const CActData* pActor) {
  return CalcDamageInSpecial(pActor) || CalcDamageTimerRuns(pActor, kEffectTimerFullCharge) ||
         pActor->m_Charge.m_cCharge > 0;
}
float CalcDamageChargeFactor(const CActData* pActor) {
  // Level 3 gives 1.3, and level 0 would still give 1.15.
  return static_cast<float>(pActor->GetChargeLevel()) * 0.05f + 1.15f;
}
bool CalcDamageIsSoldier(const CActData* pActor) {
  return pActor->m_bUnitClass >= kCalcDamageFirstSoldier && pActor->m_bUnitClass <= kCalcDamageLastSoldier;
}
bool CalcDamageIsOfficer(const CActData* pActor) { return pActor->m_bUnitClass < kCalcDamageFirstSoldier; }
int32_t CalcDamageDifficulty() { return GetGameModeState().m_nDifficulty; }
// 20 percent below 101 life, else 10: one draw.
bool CalcDamageRollSkill66(const CActData* pTarget) {
  return RandomPercent(pTarget->m_Life.m_fLife < 101.0f ? 20u : 10u);
}
uint8_t CalcDamageByte(const S_ATTACK_ROW* pRow, uint32_t dwEntry) {
  // An entry above 1 falls back to entry 0. A missing row gives 0, which the clamp later lifts to
  // 1 if nothing is added.
  return pRow != nullptr ? pRow->aHit[dwEntry < 2 ? dwEntry : 0].byBaseDamage : 0;
}
float CalcDamageClamp(float fDamage) {
  // Needs its own test: a value that is not a number fails both comparisons and would otherwise be
  // returned as it is.
  if (std::isnan(fDamage) || fDamage >= kDamageMax) return kDamageMax;
  return fDamage < kDamageMin ? kDamageMin : fDamage;
}
// Every hit of one challenge stage is deadly.
float CalcDamageStageRule(float fDamage) {
  const CGameModeState& mode = GetGameModeState();
  // Callers apply this after the clamp, so even a hit of 1 becomes 1000 here.
  if (GetActBattleState() != nullptr && mode.TestFlags(kGameModeFlagChallenge) && mode.m_nStage == kCalcDamageForcedStage)
    return kDamageMax;
  return fDamage;
}

}  // namespace

float GetLevelHitDamage(int32_t nLevel, int32_t nDifficulty) {
  const int32_t nIndex = nDifficulty < 0 ? 0 : (nDifficulty > 4 ? 4 : nDifficulty);
  // Level 6 on difficulty 1 gives (10 + 10) × 1.3 = 26. The division is done in floating point, so
  // levels between multiples of 6 count too.
  return (static_cast<float>(nLevel) * 10.0f / 6.0f + 10.0f) * kCalcDamageLevelFactor[nIndex];
}

CCalcDamage::CCalcDamage(CActData* pTarget, uint32_t dwEntry, const S_ATTACK_ROW* pRow, CActData* pAttacker,
                         int32_t nAttackKind, bool bFullCharge) {
  if (pAttacker == nullptr) {
    if (nAttackKind == kAttackKindLevelHit) {
      const CGameModeState& mode = GetGameModeState();
      m_fDamage = GetLevelHitDamage(mode.m_nLevel, mode.m_nDifficulty);
    } else {
      m_fDamage = CalcDamageByte(pRow, dwEntry);
    }
    // Without an attacker the multiplier chain is skipped, and Finish does no more than clamp and
    // apply the stage rule.
    Finish(pTarget, nullptr, bFullCharge);
    return;
  }
  // Success skips the multipliers, so none of them can shrink the full-life value; the cap of 1000
  // still holds.
  if (pAttacker->HasSkill(66) && TryInstantDefeat(pTarget, &m_fDamage)) {
    Finish(pTarget, pAttacker, bFullCharge);
    return;
  }
  // A defence of 0 gives an infinite quotient (0 / 0 not a number), which the clamp
  // turns into the cap.
  const float fQuotient = pTarget != nullptr ? Quotient(pAttacker->GetAttackPower(), pTarget->GetDefencePower()) : 1.0f;
  // The power ratio counts twice: a byte of 10 gives 40 at twice the target's defence and 2.5 at
  // half of it.
  m_fDamage = static_cast<float>(CalcDamageByte(pRow, dwEntry)) * fQuotient * fQuotient;
  ApplyModifiers(pTarget, pAttacker, nAttackKind);
  Finish(pTarget, pAttacker, bFullCharge);
}

bool CCalcDamage::TryInstantDefeat(CActData* pTarget, float* pfDamage) {
  // Officers are left out here and are the only ones RollSkill66Bonus accepts, so a hit draws for
  // one of the two at most. On failure *pfDamage is left alone.
  if (pTarget == nullptr || pTarget->m_bUnitClass <= 46 ||
      (pTarget->m_bUnitClass >= 67 && pTarget->m_bUnitClass <= 71))
    return false;
  if (!CalcDamageRollSkill66(pTarget)) return false;
  *pfDamage = pTarget->m_Life.m_fLifeMax;
  return true;
}

float CCalcDamage::RollSkill66Bonus(CActData* pAttacker, CActData* pTarget) {
  // Both conditions come before the draw, so a hit that does not qualify uses up no random number.
  if (!pAttacker->HasSkill(66) || !CalcDamageIsOfficer(pTarget)) return 0.0f;
  return CalcDamageRollSkill66(pTarget) ? 0.2f * pTarget->m_Life.m_fLifeMax : 0.0f;
}

void CCalcDamage::InitFromLevel(CActData* pAttacker, int32_t nLevel) {
  // Without a rider there is no power to size the trample from.
  if (pAttacker == nullptr) {
    // This 0 bypasses the clamp, so it is the one result below the usual minimum of 1.
    m_fDamage = 0.0f;
    return;
  }
  float fDamage = pAttacker->GetAttackPower() * static_cast<float>(nLevel) / 2500.0f;
  if (pAttacker->HasSkill(73)) fDamage += 50.0f;
  if (pAttacker->HasSkill(16)) fDamage += 20.0f;
  // Applied after the flat bonuses, so they shrink as well: power 500 at level 250 gives 50, both
  // skills make it 120, and a player on the hardest setting is left with 12.
  if (CalcDamageDifficulty() == kCalcDamageHardest && CalcDamageIsPlayer(pAttacker)) fDamage *= 0.1f;
  m_fDamage = CalcDamageStageRule(CalcDamageClamp(fDamage));
}

void CCalcDamage::InitFromPower(CActData* pTarget, CActData* pAttacker) {
  // Returns before the multipliers and the clamp, so the soldier's maximum life is used exactly.
  if (CalcDamageIsSoldier(pTarget) && TestMotionRowFlags(pAttacker, pAttacker->m_nMotion, 1u << 12, 0) &&
      pAttacker->HasSkill(25)) {
    m_fDamage = pTarget->m_Life.m_fLifeMax;
    return;
  }
  const float fBase = CalcDamageIsOfficer(pTarget) ? 50.0f : 100.0f;
  // Here the power ratio counts once, not squared as in the constructor: 200 against 100 gives 100
  // for an officer and 200 for others.
  m_fDamage = Quotient(pAttacker->GetAttackPower() * fBase, pTarget->GetDefencePower());
  ApplyModifiers(pTarget, pAttacker, kAttackKindMelee);
  Finish(pTarget, pAttacker, false);
}

void CCalcDamage::InitForWeaponHit(uint32_t dwEntry, const S_ATTACK_ROW* pRow, CActData* pAttacker) {
  float fDamage = static_cast<float>(CalcDamageByte(pRow, dwEntry)) * 0.25f;
  if (CalcDamageInSpecial(pAttacker)) {
    // Skill 32 takes precedence over 31, and neither counts outside the special state. A byte of 8
    // starts at 2 and becomes 80 or 40.
    if (pAttacker->HasSkill(32)) {
      fDamage *= 40.0f;
    } else if (pAttacker->HasSkill(31)) {
      fDamage *= 20.0f;
    }
  }
  if (CalcDamageTimerRuns(pAttacker, kEffectTimerAttackUp)) fDamage *= 1.5f;
  if (CalcDamageDifficulty() == kCalcDamageHardest && CalcDamageIsPlayer(pAttacker)) fDamage *= 0.4f;
  if (CalcDamageIsCharged(pAttacker)) fDamage *= CalcDamageChargeFactor(pAttacker);
  m_fDamage = CalcDamageStageRule(CalcDamageClamp(fDamage));
}

// Scales whatever m_fDamage holds, so the base must be set first and a second call would multiply
// again.
void CCalcDamage::ApplyModifiers(CActData* pTarget, CActData* pAttacker, int32_t nAttackKind) {
  float f = m_fDamage;
  const bool bTarget = pTarget != nullptr;
  const bool bTargetPlayer = bTarget && CalcDamageIsPlayer(pTarget);
  const bool bAttackerPlayer = CalcDamageIsPlayer(pAttacker);
  const float fTargetLife = bTarget ? pTarget->m_Life.m_fLife : 0.0f;
  // A player low on life takes less.
  if (bTargetPlayer) {
    // The bands are checked from the lowest: 100 life halves the damage, 150 takes three quarters,
    // and 201 or more takes it in full.
    if (fTargetLife < 101.0f) {
      f *= 0.5f;
    } else if (fTargetLife < 201.0f) {
      f *= 0.75f;
    }
  }
  if (CalcDamageInSpecial(pAttacker)) {
    // The better skill replaces the other, and the bonus for a weak target is added to the factor,
    // not multiplied: 1.3 becomes 1.7.
    float m = pAttacker->HasSkill(30) ? 2.0f : (pAttacker->HasSkill(29) ? 1.6f : 1.3f);
    if (bTarget && fTargetLife < 101.0f) m += 0.4f;
    f *= m;
  }
  if (bTarget && (pTarget->m_dwActFlags & (1u << 23)) != 0) {
    const float fDaze = (pTarget->m_dwActFlags & (1u << 25)) != 0 ? 1.4f : 1.2f;
    f *= pTarget->HasSkill(4) ? fDaze - 0.1f : fDaze;
  }
  if (bTarget && pTarget->m_fFrenzyTimer > 0.0f) f *= 1.5f;
  if (pAttacker->HasSkill(63)) f *= 1.5f;
  // Skill 63 works both ways; when attacker and target both have it, the damage rises by 2.25.
  if (bTarget && pTarget->HasSkill(63)) f *= 1.5f;
  if (pAttacker->HasSkill(61) && TestAttackRecordFlags(pAttacker, 1u << 13, 0)) f *= 1.5f;
  if (CalcDamageTimerRuns(pAttacker, kEffectTimerAttackUp)) f *= 1.5f;
  if (bTarget && CalcDamageTimerRuns(pTarget, kEffectTimerDefenseUp)) f *= 0.66667f;
  if (bTarget && TestMotionRowFlags(pTarget, pTarget->m_nMotion, 1u << 14, 0) &&
      !TestAttackRecordFlags(pAttacker, 0, 1u << (35 - 32)))
    f *= 0.5f;
  // Computer officers fighting each other last longer.
  if (bTarget && !bTargetPlayer && !bAttackerPlayer && CalcDamageIsOfficer(pTarget)) f *= 0.5f;
  // Melee and negative kinds are ruled out before the kind is cast and used to look up a bullet
  // row.
  if (bTarget && pTarget->HasSkill(6) && nAttackKind != kAttackKindMelee && nAttackKind >= 0) {
    const S_BULLET_DATA_ROW* pBullet = GetBulletData(static_cast<uint32_t>(nAttackKind));
    if (pBullet != nullptr && (pBullet->dwFlags & (1u << 12)) != 0) f *= 0.5f;
  }
  if (CalcDamageDifficulty() == kCalcDamageHardest) {
    // A player hitting a player gets both factors, 0.4 × 3 = 1.2.
    if (bAttackerPlayer) f *= 0.4f;
    if (bTargetPlayer) f *= 3.0f;
  }
  if (CalcDamageIsCharged(pAttacker)) f *= CalcDamageChargeFactor(pAttacker);
  // Stands last because it overwrites the product; any factor after it would change the cap value.
  if (bTarget && (nAttackKind == kAttackKindLevelHit || nAttackKind == kAttackKindSpecialHit) &&
      pTarget->m_bUnitClass == 55)
    f = kDamageMax;
  m_fDamage = f;
}

void CCalcDamage::Finish(CActData* pTarget, CActData* pAttacker, bool bFullCharge) {
  if (pAttacker != nullptr) {
    if (pTarget != nullptr) {
      // Added after the multipliers, so a soldier with 100 maximum life takes a plain 75 more.
      if (CalcDamageInSpecial(pAttacker) && pAttacker->HasSkill(33) && CalcDamageIsSoldier(pTarget))
        m_fDamage += 0.75f * pTarget->m_Life.m_fLifeMax;
      m_fDamage += RollSkill66Bonus(pAttacker, pTarget);
    }
    // Needs just the attacker, so it counts without a target too: charge level 3 adds 30.
    if (bFullCharge) m_fDamage += static_cast<float>(pAttacker->GetChargeLevel() * 10);
  }
  m_fDamage = CalcDamageStageRule(CalcDamageClamp(m_fDamage));
}

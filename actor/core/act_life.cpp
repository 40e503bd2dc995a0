/*
 * Applies life, Ravok and charge changes to an actor and works out its power, weapon charge, state
 * class and defeat. The functions up to GetCounterChance work on bare blocks and numbers; the
 * CActData members further down collect skills, effect timers, the officer entry and the current
 * motion's attack row, then pass the result to them. The charge level is stored beside its gauge,
 * so gauge writes here go through SetChargeGauge, which keeps the two in step. Readers use
 * GetChargeLevel, since a running timer can override the stored level. The battle state may be
 * absent, and lookups then fall back to defaults.
 */
#include "actor/core/act_life.h"

#include <algorithm>
#include <cmath>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/services/actor_ai_services.h"
#include "actor/core/pad_command.h"
#include "actor/core/unit_motion_data.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_hud_services.h"
#include "engine/scene/motion/motion_data.h"

namespace {

constexpr float kTroopGain[5] = {2.0f, 4.0f, 8.0f, 16.0f, 32.0f};

// Rows: scaling modes 1 to 4; columns: difficulties 0 to 4.
constexpr float kAttackFactor[4][5] = {
    {1.05f, 1.1f, 1.15f, 1.2f, 1.25f},
    {1.15f, 1.25f, 1.3f, 1.35f, 1.4f},
    {1.75f, 1.8f, 1.85f, 1.9f, 2.0f},
    {1.05f, 1.1f, 1.15f, 1.2f, 1.2f},
};
// Difficulty makes no difference in row 3: a mode 3 defence is four times the players' value
// throughout.
constexpr float kDefenceFactor[4][5] = {
    {1.8f, 2.0f, 2.2f, 2.4f, 2.6f},
    {2.0f, 2.2f, 2.4f, 2.6f, 2.8f},
    {4.0f, 4.0f, 4.0f, 4.0f, 4.0f},
    {1.05f, 1.1f, 1.15f, 1.2f, 1.2f},
};

float Factor(const float (&table)[4][5], int32_t nMode, int32_t nDifficulty) {
  // The mode is tested before it becomes a row index, while the difficulty is only clamped. Mode 2
  // with difficulty 7 reads row 1, column 4: 1.4 for attack, 2.8 for defence.
  if (nMode < 1 || nMode > 4) return 1.0f;
  return table[nMode - 1][std::clamp(nDifficulty, 0, 4)];
}

}  // namespace

int32_t ClampChargeMaxLevel(int8_t cMaxLevel) { return std::clamp<int32_t>(cMaxLevel, 0, 3); }

float GetChargeGaugeCap(const S_CHARGE_GAUGE_BLOCK& gauge) {
  // The caps for maximum levels 0 to 3 are 99, 399, 949 and 1000, so a capped gauge stops one
  // short of the level it may not reach.
  return std::min(kChargeThresholds[ClampChargeMaxLevel(gauge.m_cChargeMax)] - 1.0f, kChargeGaugeLimit);
}

int8_t ComputeChargeLevel(const S_CHARGE_GAUGE_BLOCK& gauge) {
  // Counting stops at 3, so the fourth threshold is never taken for a level. A gauge of 450 counts
  // 2, but a maximum level of 1 brings the answer down to 1.
  int32_t nLevel = 0;
  while (nLevel < 3 && gauge.m_fChargeGauge >= kChargeThresholds[nLevel]) ++nLevel;
  return static_cast<int8_t>(std::min(nLevel, ClampChargeMaxLevel(gauge.m_cChargeMax)));
}

void SetChargeGauge(S_CHARGE_GAUGE_BLOCK* pGauge, float fValue) {
  // The value must be stored first, because ComputeChargeLevel reads it back from the block. The
  // clamp here is the general limit of 1000, not the cap of the maximum level, which
  // AddChargeGauge applies.
  pGauge->m_fChargeGauge = std::clamp(fValue, 0.0f, kChargeGaugeLimit);
  pGauge->m_cCharge = ComputeChargeLevel(*pGauge);
}

float GetChargeGainFactor(uint32_t dwClass, int16_t nChainCount) {
  if (dwClass < 5) return kTroopGain[dwClass];
  // The tests run upwards and the first match wins, so a chain of 120 gives 2.0 and one of exactly
  // 50 already gives 1.5.
  if (nChainCount < 50) return 1.0f;
  if (nChainCount < 100) return 1.5f;
  if (nChainCount < 150) return 2.0f;
  if (nChainCount < 200) return 2.5f;
  if (nChainCount < 300) return 3.0f;
  if (nChainCount < 400) return 3.5f;
  if (nChainCount < 500) return 4.0f;
  return 5.0f;
}

void AddChargeGauge(S_CHARGE_GAUGE_BLOCK* pGauge, uint32_t dwClass, float fAmount) {
  // Losses are taken unscaled. With the chain class, a count of 120, a gauge of 380 and a gain of
  // 15, the sum is 380 + 30 = 410; a maximum level of 1 then holds it at 399.
  if (fAmount > 0.0f) fAmount *= GetChargeGainFactor(dwClass, pGauge->m_nComboCount);
  SetChargeGauge(pGauge, std::min(pGauge->m_fChargeGauge + fAmount, GetChargeGaugeCap(*pGauge)));
}

void DropChargeLevel(S_CHARGE_GAUGE_BLOCK* pGauge) {
  // The band comes from the gauge value itself, not from the stored level, which the maximum level
  // may have lowered.
  int32_t i = 0;
  while (i < 3 && pGauge->m_fChargeGauge >= kChargeThresholds[i]) ++i;
  float fValue = 0.0f;
  if (i > 0) {
    // Band [t(i−1), t(i)) onto [t(i−2), t(i−1)), with t(−1) = 0.
    const float fLow = kChargeThresholds[i - 1];
    // With i = 3 this reads 1001, which closes the top band; since the gauge ends at 1000, the
    // ratio below stays under 1 and the result stays under the next threshold.
    const float fHigh = kChargeThresholds[i];
    const float fBelow = i >= 2 ? kChargeThresholds[i - 2] : 0.0f;
    // A gauge of 700 lies 300/550 of the way through 400 to 950, so it lands at 100 + 0.545 * 300,
    // about 264, which is level 1.
    fValue = fBelow + (pGauge->m_fChargeGauge - fLow) / (fHigh - fLow) * (fLow - fBelow);
  }
  SetChargeGauge(pGauge, fValue);
}

bool ApplyToLifeBlock(S_LIFE_BLOCK* pLife, float fAmount, bool bKeepOne) {
  // A life already below 1 can be neither healed nor brought down again, so the true answer comes
  // once per defeat.
  if (pLife->m_fLife < 1.0f) return false;
  const float fMax = std::max(pLife->m_fLifeMax, 0.0f);
  // The previous life has to be saved before the change. Life 30 of 100 with an amount of -50
  // leaves 30 here and 0 in the life, or 1 with bKeepOne.
  pLife->m_fLifePrev = std::clamp(pLife->m_fLife, 0.0f, fMax);
  pLife->m_fLife = std::clamp(pLife->m_fLife + fAmount, 0.0f, fMax);
  if (pLife->m_fLife < 1.0f) {
    if (!bKeepOne) return true;
    pLife->m_fLife = std::min(1.0f, fMax);
  }
  return false;
}

bool AddRavokGauge(float* pfGauge, float fMax, float fAmount, bool bGainSkill, bool bLossSkill) {
  const float fBefore = *pfGauge;
  if (fAmount > 0.0f) {
    // Gains grow with the gauge's size: at a maximum of 500 an amount of 10 becomes 20, or 30 with
    // the gain skill.
    fAmount *= fMax / 250.0f;
    if (bGainSkill) fAmount *= 1.5f;
  } else if (fAmount < 0.0f && bLossSkill) {
    fAmount *= 2.0f;
  }
  *pfGauge = std::clamp(fBefore + fAmount, 0.0f, std::max(fMax, 0.0f));
  // The exact comparison works because the clamp returns the maximum itself. A gauge that was
  // already full answers false, so filling it is reported once.
  return fBefore < fMax && *pfGauge == fMax;
}

float GetAttackFactor(int32_t nMode, int32_t nDifficulty) { return Factor(kAttackFactor, nMode, nDifficulty); }
float GetDefenceFactor(int32_t nMode, int32_t nDifficulty) { return Factor(kDefenceFactor, nMode, nDifficulty); }

float ScalePower(int32_t nMode, int32_t nDifficulty, float fOwn, float fPlayersValue, bool bAttack) {
  const float fFactor = bAttack ? GetAttackFactor(nMode, nDifficulty) : GetDefenceFactor(nMode, nDifficulty);
  if (nMode == 4) return std::min(fOwn * fFactor, kPowerCap);
  // The actor's own value plays no part here. A players' value of 300 in mode 3 gives a defence of
  // 1200, cut to 1000.
  if (nMode >= 1 && nMode <= 3) return std::min(fPlayersValue * fFactor, kPowerCap);
  return fOwn;
}

int32_t GetCounterChance(int32_t nLevel) {
  switch (nLevel) {
    case 1:
      return 125;
    case 2:
      return 250;
    case 3:
      return 750;
    default:
      return 0;
  }
}

// --- the actor operations --------------------------------------------------------------

namespace {

bool IsOfficerSlot(int16_t nOfficer) { return nOfficer >= 0 && nOfficer < static_cast<int16_t>(kOfficerEntryCount); }

bool EffectTimerRuns(const CActData* pActor, uint32_t dwTimer) { return pActor->m_aEffectTimer[dwTimer].fTime > 0.0f; }

// The special state or the full-charge timer holds the charge level at 3.
bool ChargeHeld(const CActData* pActor) {
  // Of the special modes only mode 1 holds the level, and only while its timer runs.
  return pActor->IsSpecialStateOf(1) || EffectTimerRuns(pActor, kEffectTimerFullCharge);
}

S_OFFICER_ENTRY* OfficerEntry(const CActData* pActor) {
  CBattleState* pState = GetActBattleState();
  // Null stands for both no battle state and a number outside the entry table. A non-null result
  // therefore also proves that the battle state exists, which callers rely on when they fetch it
  // again unchecked.
  if (pState == nullptr || !IsOfficerSlot(pActor->m_nOfficer)) return nullptr;
  return &pState->m_OfficerEntry[pActor->m_nOfficer];
}

bool IsAnimalKind(int32_t nKind) { return nKind == kActKindWolf || nKind == kActKindTiger; }

// The active players' actors of the world the actor manager holds.
uint32_t GetPowerPlayers(const CActData* (&apOut)[2]) {
  const CActionMgrState* pMgr = GetActiveActionMgrState();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return 0;
  uint32_t n = 0;
  for (const CActPlayer& player : pMgr->m_pActWorld->m_aPlayer) {
    // Entries are packed from the front: if only the second player is active, it is in apOut[0]
    // and the count is 1. Entries past the count are left untouched.
    if (player.m_bActive != 0) apOut[n++] = &player;
  }
  return n;
}

// A player's own power: its stored value through its own mode, with modes 1 to 3 (which
// would follow the players again) taken as the stored value.
float PlayerOwnPower(const CActData* pPlayer, bool bAttack) {
  const float fOwn = bAttack ? pPlayer->m_fAttack : pPlayer->m_fDefense;
  const int32_t nMode = pPlayer->m_cPowerMode;
  if (nMode >= 1 && nMode <= 3) return fOwn;
  // The own value fills both places, since the modes that would read the players' value have
  // already returned.
  return ScalePower(nMode, GetGameModeState().m_nDifficulty, fOwn, fOwn, bAttack);
}

float ActorPower(const CActData* pActor, bool bAttack) {
  const float fOwn = bAttack ? pActor->m_fAttack : pActor->m_fDefense;
  const int32_t nMode = pActor->m_cPowerMode;
  // The own value is the fallback for modes 1 to 3 when no player is active; it still gets the
  // mode's factor.
  float fPlayers = fOwn;
  if (nMode >= 1 && nMode <= 3) {
    // The attack follows the players' defence, the defence their attack.
    bool bAny = false;
    float fBest = 0.0f;
    const CActData* apPlayers[2] = {};
    const uint32_t dwPlayers = GetPowerPlayers(apPlayers);
    for (uint32_t i = 0; i < dwPlayers; ++i) {
      // The inverted flag crosses the two powers. An actor in mode 1 at difficulty 2, facing
      // players with defences of 200 and 260, gets an attack of 260 * 1.15 = 299.
      const float f = PlayerOwnPower(apPlayers[i], !bAttack);
      if (!bAny || f > fBest) fBest = f;
      bAny = true;
    }
    if (bAny) fPlayers = fBest;
  }
  return ScalePower(nMode, GetGameModeState().m_nDifficulty, fOwn, fPlayers, bAttack);
}

// A missing row answers false for every bit, so callers can test bits without checking the row
// first.
bool RowBit(const S_ATTACK_ROW* pRow, uint32_t dwBit) { return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit); }

uint32_t HeldObject(const CActData* pActor) { return pActor->m_abHeldObject[1]; }

// Takes the held object number divided by 3, not the number itself: objects 6 to 8, 45 to 47 and
// 114 to 116 qualify.
bool IsChargeWeaponClass(uint32_t dwClass) { return dwClass == 2 || dwClass == 15 || dwClass == 38; }

bool RidesUnitType64(const CActData* pActor) {
  return pActor->m_pMount != nullptr && pActor->m_pMount->m_bUnitType == 64;
}

}  // namespace

bool CActData::ApplyLifeDamage(float fAmount, bool bKeepOne) {
  CActData* pActor = this;
  const bool bAnimal = IsAnimalKind(pActor->m_nActKind);
  // The amount is added, so damage is passed as a negative number. Wolves and tigers always keep
  // one life, which makes the answer false for them; the flag in their officer entry reports the
  // defeat instead.
  const bool bDown = ApplyToLifeBlock(&pActor->m_Life, fAmount, bKeepOne || bAnimal);
  if (bAnimal && pActor->m_Life.m_fLife <= 1.0f) {
    if (S_OFFICER_ENTRY* pEntry = OfficerEntry(pActor)) pEntry->m_byFlags |= S_OFFICER_ENTRY::kFlagLifeDownToOne;
  }
  return bDown;
}

bool CActData::AddGaugeValue(float fAmount) {
  CActData* pActor = this;
  // The gauge is frozen only when both hold: a battle is running and its over flag is set.
  if (IsActBattleRunning() && GetGameModeState().TestFlags(kGameModeFlagBattleOver)) return false;
  const bool bGain = fAmount > 0.0f && pActor->HasSkill(1);
  const bool bLoss = fAmount < 0.0f && pActor->HasSkill(61);
  return AddRavokGauge(&pActor->m_fRavokGauge, pActor->m_fRavokGaugeMax, fAmount, bGain, bLoss);
}

uint32_t GetChargeGainClass(const CActData* pActor) {
  if (const_cast<CActData*>(pActor)->IsPlayerControlled() != 0) return kChargeClassChain;
  const S_OFFICER_ENTRY* pEntry = OfficerEntry(pActor);
  if (pEntry == nullptr || pEntry->m_dwUnit >= kUnitCount) return kChargeClassChain;
  const uint32_t dwTroop = GetActBattleState()->m_Unit[pEntry->m_dwUnit].m_dwTroop;
  if (dwTroop >= kTroopCount) return kChargeClassChain;
  // The limit of 4 also keeps a high troop level from turning into 5, the chain class. Level 7
  // gives class 4 and so a factor of 32.
  return std::min<uint32_t>(GetActBattleState()->m_Troop[dwTroop].m_dwLevel, 4);
}

void CActData::ChargeGaugeUnlessSpecial(float fAmount) {
  CActData* pActor = this;
  // While the level is held, gains and losses are both dropped, so the stored gauge is unchanged
  // when the hold ends.
  if (ChargeHeld(pActor)) return;
  AddChargeGauge(&pActor->m_Charge, GetChargeGainClass(pActor), fAmount);
}

int32_t CActData::GetChargeLevel() const { return ChargeHeld(this) ? 3 : m_Charge.m_cCharge; }

bool CActData::IsSpecialStateOf(uint32_t dwKind) const {
  return EffectTimerRuns(this, kEffectTimerSpecial) && m_nSpecialMode == dwKind;
}

const S_ATTACK_ROW* GetCurrentAttackRow(const CActData* pActor) {
  const CUnitMotionData* pData = pActor->GetUnitData();
  return pData != nullptr ? pData->GetAttackRow(pActor->m_nMotion) : nullptr;
}

bool CActData::IsChargeFeatureOn() const {
  const CActData* pActor = this;
  // Charge level n looks at row bit 30 + n. A held level counts as 3 and so tests bit 33; level 0
  // has no bit and is off.
  const S_ATTACK_ROW* pRow = GetCurrentAttackRow(pActor);
  switch (pActor->GetChargeLevel()) {
    case 1:
      return RowBit(pRow, 31);
    case 2:
      return RowBit(pRow, 32);
    case 3:
      return RowBit(pRow, 33);
    default:
      return false;
  }
}

bool HasSkillBit(const CActData* pActor, uint32_t dwSkill) {
  // The count is in bits and is checked before the byte is read. Skill 11 is bit 3 of byte 1.
  return pActor->m_SkillBits != nullptr && dwSkill < pActor->m_dwSkillBitCount &&
         ((pActor->m_SkillBits[dwSkill >> 3] >> (dwSkill & 7)) & 1u) != 0;
}

float CActData::GetAttackPower() const { return ActorPower(this, true); }
float CActData::GetDefencePower() const { return ActorPower(this, false); }

void CActData::GetAttackBonus(uint32_t dwAttack, float* pfScale, float* pfBonus) const {
  const CActData* pActor = this;
  float fScale = 1.0f;
  int32_t nBonus = 0;
  const uint32_t dwHeld = HeldObject(pActor);
  // For attacks 0 to 7 the charge weapon classes get no bonus here; ComputeWeaponChargeValue works
  // out a value for those classes.
  if (!(dwAttack < 8 && IsChargeWeaponClass(dwHeld / 3))) {
    const S_ATTACK_ROW* pRow = GetCurrentAttackRow(pActor);
    if (RowBit(pRow, 27)) nBonus = 100;
    // The mount's 100 replaces the charge bonus rather than joining it. With row bit 27 a rider
    // gets 200, while an actor on foot at charge level 3 that meets the bit conditions gets 100 +
    // 150 = 250.
    if (RidesUnitType64(pActor)) {
      nBonus += 100;
    } else if (dwHeld % 3 == 0 && (RowBit(pRow, 4) || RowBit(pRow, 13)) && !RowBit(pRow, 9) && !RowBit(pRow, 10) &&
               !RowBit(pRow, 11) && !RowBit(pRow, 12) && !RowBit(pRow, 14)) {
      nBonus += pActor->GetChargeLevel() * 50;
    }
  }
  if (pfScale != nullptr) *pfScale = fScale;
  if (pfBonus != nullptr) *pfBonus = static_cast<float>(nBonus);
}

void ComputeWeaponChargeValue(const CActData* pActor, float* pfValue, uint32_t* pdwMode) {
  float fValue = 0.0f;
  uint32_t dwMode = 2;
  const uint32_t dwClass = HeldObject(pActor) / 3;
  const S_ATTACK_ROW* pRow = GetCurrentAttackRow(pActor);
  if (pRow != nullptr && IsChargeWeaponClass(dwClass)) {
    const bool bClass2 = dwClass == 2;
    // Bit 27 is worth 25 for class 2 and 12.5 for the other two classes.
    fValue = (RowBit(pRow, 27) ? 100.0f : 0.0f) * (bClass2 ? 0.25f : 0.125f);
    if (RidesUnitType64(pActor)) {
      fValue += bClass2 ? 20.0f : 15.0f;
    } else if (HeldObject(pActor) % 3 == 0 && RowBit(pRow, 4) && !RowBit(pRow, 9) && !RowBit(pRow, 10) &&
               !RowBit(pRow, 11) && !RowBit(pRow, 12)) {
      const int32_t nLevel = pActor->GetChargeLevel();
      if (bClass2) {
        fValue += static_cast<float>(nLevel * 10);
      } else if (nLevel >= 1) {
        fValue += static_cast<float>((nLevel - 1) * 5 + 10);
      }
    }
    dwMode = bClass2 ? 0 : 1;
  }
  if (pfValue != nullptr) *pfValue = fValue;
  if (pdwMode != nullptr) *pdwMode = dwMode;
}

void CActData::SetWeaponChargeValue() {
  float fValue = 0.0f;
  uint32_t dwMode = 2;
  ComputeWeaponChargeValue(this, &fValue, &dwMode);
  // Both weapons are written even when the result is 0 and mode 2, which clears what an earlier
  // motion left on them.
  for (CActWeapon* pWeapon : {m_pWeapon, m_pWeapon2}) {
    if (pWeapon == nullptr) continue;
    pWeapon->m_fChargeValue = fValue;
    pWeapon->m_dwChargeMode = dwMode;
  }
}

uint32_t CActData::DataGetSide(CActData* pActor, uint32_t dwDefault) {
  const S_OFFICER_ENTRY* pEntry = OfficerEntry(pActor);
  return pEntry != nullptr ? pEntry->m_dwSide : dwDefault;
}

uint32_t CActData::DataGetSideRecordValue(CActData* pActor, uint32_t dwDefault) {
  if (GetActBattleState() == nullptr) return dwDefault;
  const S_OFFICER_ENTRY* pEntry = OfficerEntry(pActor);
  // The default serves only when there is no battle state; inside a battle, an actor without an
  // officer entry or a valid side gets 0.
  if (pEntry == nullptr || pEntry->m_dwSide >= kSideCount) return 0;
  return GetActBattleState()->m_Side[pEntry->m_dwSide].m_dwHostileMask;
}

uint32_t CActData::DataGetStateClass(CActData* pActor) {
  const S_ATTACK_ROW* pRow = GetCurrentAttackRow(pActor);
  // The order of the tests sets their priority: an attack level of 0 to 2 in the row wins over the
  // Ravok flags, and those win over the AI and charge rules.
  if (pRow != nullptr && pRow->byAttackLevel < 3) return pRow->byAttackLevel;
  if ((pActor->m_dwActFlags & (kActFlagRavokA | kActFlagRavokB)) != 0) return 0;
  if (GetActBattleState() != nullptr && pActor->IsPlayerControlled() == 0) {
    // Without the AI (or an AI record) the rule is skipped.
    IActorAiServices* pAi = GetActorAiServices();
    uint8_t byLevel = 0;
    if (pAi != nullptr && pActor->m_nOfficer >= 0 &&
        pAi->GetOfficerAiLevel(static_cast<uint32_t>(pActor->m_nOfficer), &byLevel) && byLevel < 10) {
      return 3;
    }
  }
  // A motion without an attack row also ends here, since RowBit is false for it.
  if (!RowBit(pRow, 29)) return 3;
  if (ChargeHeld(pActor) || pActor->m_Charge.m_cCharge == 3 || RowBit(pRow, 6) ||
      (pActor->m_dwActFlags & kActFlagCounterChance) != 0) {
    return pActor->m_dwStateClass;
  }
  return 3;
}

bool CActData::IsDefeatDone() {
  CActData* pActor = this;
  if (pActor->m_nActKind == kActKindHorse) {
    // A horse is judged by its motion alone, not its life. It is done on the last step: with
    // length 60 and speed 1.5, from frame 58.5 on.
    if (pActor->m_nMotion != 148 && pActor->m_nMotion != 149) return false;
    const float fLength = pActor->m_pMotionData != nullptr ? pActor->m_pMotionData->GetLength() : 0.0f;
    return pActor->m_fMotionFrame >= fLength - pActor->m_fMotionSpeed;
  }
  if (!(pActor->m_Life.m_fLife < 1.0f)) return false;
  if (pActor->m_nActKind >= kActKindCatapult && pActor->m_nActKind <= kActKindTigerTank) {
    // The test runs every frame the engine lies defeated; its debris is made once.
    if (pActor->m_bDebrisRegistered == 0) {
      pActor->m_bDebrisRegistered = 1;
      pActor->RegisterCollisionPieces();
    }
    return true;
  }
  // Motions 303 to 306 must also have brought the body to less than 120 above the ground height;
  // 307 needs no height test.
  if (pActor->m_nMotion >= 303 && pActor->m_nMotion <= 307 && pActor->m_fMotionFrame > 0.0f) {
    return pActor->m_nMotion == 307 || pActor->m_vPos[1] - pActor->m_fGroundHeight < 120.0f;
  }
  return false;
}

bool CActData::DataHasSkill(CActData* pActor, uint32_t dwSkill) { return HasSkillBit(pActor, dwSkill); }

// --- timed effects ---------------------------------------------------------------------------

namespace {

constexpr uint32_t kSkillTimerBoost = 11;
constexpr float kSkillTimerBoostFactor = 1.25f;
constexpr float kLowLife = 101.0f;
// The notices of the attack-, defence- and speed-up items (item kinds 9 to 11).
constexpr uint32_t kNoticeAttackUp = 9;
constexpr uint32_t kNoticeDefenceUp = 10;
constexpr uint32_t kNoticeSpeedUp = 11;

}  // namespace

void SetEffectTimer(CActData* pActor, uint32_t dwTimer, float fLength) {
  // The new length replaces whatever time was left, so repeated effects do not add up, and a
  // length of 0 stops the timer. The index is not checked, so it must be a valid timer.
  pActor->m_aEffectTimer[dwTimer] = {fLength, fLength};
}

float TimerLength(CActData* pActor, float fFrames, bool* pbBoosted) {
  const bool bBoost = pActor->HasSkill(kSkillTimerBoost);
  if (pbBoosted != nullptr) *pbBoosted = bBoost;
  return bBoost ? fFrames * kSkillTimerBoostFactor : fFrames;
}

void PushItemNotice(const CActData* pActor, uint32_t dwKind, uint32_t dwMark) {
  // A negative number would become a huge index in the unsigned cast below.
  if (pActor->m_nOfficer < 0) return;
  PushHudPopup(static_cast<uint32_t>(pActor->m_nOfficer), dwKind, dwMark);
}

bool ApplyLowLifeSkillBuffs(CActData* pActor) {
  if (pActor == nullptr || !(pActor->m_Life.m_fLife < kLowLife)) return false;
  struct S_BUFF {
    uint32_t dwSkill;
    uint32_t dwTimer;
    uint32_t dwNotice;
  };
  constexpr S_BUFF kBuffs[3] = {{0, kEffectTimerAttackUp, kNoticeAttackUp},
                                {2, kEffectTimerDefenseUp, kNoticeDefenceUp},
                                {9, kEffectTimerSpeedUp, kNoticeSpeedUp}};
  for (const S_BUFF& buff : kBuffs) {
    if (!pActor->HasSkill(buff.dwSkill)) continue;
    // The timers restart at full length on each call: 1,800 frames, or 2,250 with the boost.
    SetEffectTimer(pActor, buff.dwTimer, TimerLength(pActor, 1800.0f, nullptr));
    PushItemNotice(pActor, buff.dwNotice, 0);
  }
  // True says that the life was low, not that a buff was given; an actor with none of the three
  // skills gets it too.
  return true;
}

// One-shot requests of the actors, combat and the officer AI: a received hit's voice,
// spark and lasting effects, hit sounds on actors and stage objects, the impact effect
// on a stage object, action voices, the special state, pick-ups and the high-target
// marker.
#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_sound_services.h"
#include "effect/actions/action_effect_actor.h"
#include "effect/actions/action_effect_manager.h"
#include "effect/actions/action_effect_world.h"
#include "stage/world/opl_format.h"

namespace Effect {

namespace {

// Means that no voice is played for the hit.
constexpr uint32_t kSituationNone = 0xFFFFFFFFu;
constexpr uint32_t kSituationDefeated = 7;
// The upper bound also filters out kEffectTypeNone, which is far above it.
constexpr uint32_t kEffectTypeLast = 290;
constexpr uint32_t kEffectTypeNone = 0xFFFFFFFFu;

// Of the five sparks, only this one and kSparkNormal are held back by the spark budget in OnHit.
constexpr uint32_t kSparkRationedA = 124;
constexpr uint32_t kSparkNormal = 125;
constexpr uint32_t kSparkDefeat = 126;
constexpr uint32_t kSparkGuarded = 127;
constexpr uint32_t kSparkHitStop = 128;
constexpr uint32_t kEffectSiegeDefeat = 132;
constexpr uint32_t kHitStopSound = 196;

// The lasting effects of a hit by class, with the state bit that asks for them.
constexpr uint32_t kLastingKind[3] = {14, 16, 18};
// Indexed by the hit class, so a caller must first check that the class is at most 2.
constexpr uint32_t kLastingStateBit[3] = {1u << 22, 1u << 23, 1u << 24};

constexpr uint32_t kHitCodeLast = 20;
constexpr uint32_t kHitCodeBlunt = 17;
constexpr uint32_t kHitCodeMetal = 20;
// Lies above kHitCodeLast on purpose: one range test then skips the sound.
constexpr uint32_t kHitCodeNone = 0xFFFFFFFFu;

constexpr uint32_t kEffectStageImpact = 125;
constexpr uint32_t kEffectNormalImpact = 131;

constexpr uint32_t kVoiceCodeLast = 18;

constexpr uint32_t kEffectSpecialStart = 288;
constexpr uint32_t kSoundSpecialStart = 29;
constexpr uint32_t kPickupSound = 8;
constexpr uint32_t kPickupPriority = 60;
constexpr uint32_t kPickupLastingCode = 6;
constexpr uint32_t kPickupLastingKind = 23;

constexpr uint32_t kEffectAboveTarget = 277;
constexpr float kAboveTargetHeight = 200.0f;
constexpr float kAboveTargetReach = 1000.0f;
constexpr uint32_t kRowFlagOnStageObject = 1u << 16;

constexpr uint32_t kStateBitRavokA = 1u << 20;
constexpr uint32_t kStateBitRavokB = 1u << 21;

// Relies on the human kinds being numbered from 0 up to kActKindOfficer; a negative kind isn't
// human.
bool IsHuman(const CActData* pActor) { return pActor->m_nActKind >= 0 && pActor->m_nActKind <= kActKindOfficer; }
float SpecialTimerA(const CActData* pActor) { return pActor->m_aEffectTimer[kEffectTimerSpecial].fTime; }

// The hit voice situation of an attack row's reaction class.
uint32_t SituationOfReaction(uint32_t dwReaction, uint32_t dwOther) {
  switch (dwReaction) {
    case 0: return 4;
    case 1: return 5;
    case 2:
    case 3:
    case 10: return 6;
    default: return dwOther;
  }
}

void ToArray(const S_VECTOR4& v, float (&vOut)[4]) { vOut[0] = v.x, vOut[1] = v.y, vOut[2] = v.z, vOut[3] = 1.0f; }

// The officer number is widened as a signed value before it becomes unsigned, so a negative number
// keeps its sign bits: -1 becomes 0xFFFFFFFF.
void PlayVoice(const CActData* pActor, uint32_t dwSituation) {
  PlayCharacterVoice(static_cast<uint32_t>(static_cast<int32_t>(pActor->m_nOfficer)), dwSituation, 1.0f);
}

}  // namespace

// The first matching rule wins: no life, guarded, the skill cases, then hit stop or normal. A
// target below 1 life gets no spark here, which is why OnHit picks the defeat spark without
// asking. The const cast serves the HasSkill calls.
uint32_t CActionEffectManager::GetHitSparkType(const CActData* pTarget, uint32_t dwClass, uint32_t dwFlags,
                                               uint32_t dwBullet) {
  CActData* pActor = const_cast<CActData*>(pTarget);
  if (pTarget->m_Life.m_fLife < 1.0f) return kEffectTypeNone;
  if ((dwFlags & kHitFlagGuarded) != 0) return kSparkGuarded;
  // Classes 0, 1 and 2 are matched by skills 3, 4 and 5.
  if (dwClass <= 2 && pActor->HasSkill(3 + dwClass)) return kSparkRationedA;
  if (pActor->HasSkill(6) && dwBullet != kHitBulletNone && m_pWorld->IsBulletFlag12(dwBullet)) return kSparkRationedA;
  // Needs all three: the special timer running, mode 1 and skill 30.
  if (SpecialTimerA(pTarget) > 0.0f && pTarget->m_nSpecialMode == 1 && pActor->HasSkill(30)) return kSparkRationedA;
  return (dwFlags & kHitFlagHitStop) != 0 ? kSparkHitStop : kSparkNormal;
}

// Works in the order voice, hit-stop sound, spark, lasting effect, defeat extras. The attacker may
// be null, which only skips the impact view; a null target or attack row refuses the hit before
// anything plays.
bool CActionEffectManager::OnHit(CActData* pAttacker, CActData* pTarget, const S_VECTOR4& vPosition,
                                 uint32_t dwClass, uint32_t dwFlags, uint32_t dwBullet,
                                 const S_ATTACK_ROW* pRecord) {
  if (pTarget == nullptr || pRecord == nullptr) return false;
  if (IsHuman(pTarget)) {
    uint32_t dwSituation = kSituationNone;
    if ((dwFlags & kHitFlagDefeated) != 0) {
      dwSituation = kSituationDefeated;
    } else if ((dwFlags & (kHitFlagGuarded | kHitFlagHitStop)) == 0) {
      // A guarded or hit-stop hit never gets here and so has no reaction voice. A reaction class
      // without its own situation also stays silent.
      dwSituation = SituationOfReaction(pRecord->byAttackLevel, kSituationNone);
    }
    if (dwSituation != kSituationNone) {
      // A player's reaction voice is queued, while a defeat cry and the voices of non-players go
      // straight to playback.
      if (IsPlayerActor(pTarget) && dwSituation != kSituationDefeated) {
        if (IBattleSoundServices* pSound = GetBattleSoundServices())
          pSound->QueueCharacterVoice(static_cast<uint32_t>(static_cast<int32_t>(pTarget->m_nOfficer)), dwSituation,
                                      1.0f);
      } else {
        PlayVoice(pTarget, dwSituation);
      }
    }
  }
  float vAt[4];
  ToArray(vPosition, vAt);
  if ((dwFlags & kHitFlagHitStop) != 0) {
    if (IBattleSoundServices* pSound = GetBattleSoundServices())
      pSound->PlayActionSound(kHitStopSound, vAt, pTarget->m_nOfficer, 1.0f, nullptr);
  }

  // Defeat has to be tested first, because the target's life may already be below 1 and
  // GetHitSparkType would then return none.
  const uint32_t dwSpark = (dwFlags & kHitFlagDefeated) != 0 ? kSparkDefeat
                                                             : GetHitSparkType(pTarget, dwClass, dwFlags, dwBullet);
  // The defeat, guarded and hit-stop sparks skip the budget test, but every spark shown is
  // recorded, so they still reduce what is left for the two rationed ones.
  const bool bRationed = dwSpark == kSparkRationedA || dwSpark == kSparkNormal;
  if (dwSpark <= kEffectTypeLast && (!bRationed || MaySpawn(pTarget, kBudgetHitSpark))) {
    m_pWorld->PlayEffect(dwSpark, vPosition);
    m_aBudget[kBudgetHitSpark].Record();
  }

  // Start refuses a live kind, and kinds 14 and 18 on a target without a model.
  if (dwClass <= 2 && pTarget->m_Life.m_fLife >= 1.0f && (pTarget->m_dwActFlags & kLastingStateBit[dwClass]) != 0)
    Start(kLastingKind[dwClass], pTarget);

  if ((dwFlags & kHitFlagDefeated) != 0) {
    // A range test over the enum, so the siege kinds must stay numbered without a break from
    // catapult to tiger tank.
    if (pTarget->m_nActKind >= kActKindCatapult && pTarget->m_nActKind <= kActKindTigerTank)
      m_pWorld->PlayEffect(kEffectSiegeDefeat, ActorPosition(pTarget));
    // The impact view needs a player as attacker, a target of unit type 40 or lower and a mode
    // without the challenge flag. View 0 belongs to the first player, view 1 to the second.
    if (pAttacker != nullptr && (m_pWorld->GetGameModeFlags() & kGameModeFlagChallenge) == 0 &&
        IsPlayerActor(pAttacker) && pTarget->m_bUnitType <= 40) {
      m_pWorld->StartImpactView((pAttacker->m_dwActFlags & kActFlagPlayer1) != 0 ? 0 : 1, pTarget);
    }
  }
  return true;
}

// The code is checked before unit types 67 to 71 replace it, so a bad code fails for them as well.
// A null actor is allowed and plays with actor number -1.
bool CActionEffectManager::PlayHitReactionSound(const CActData* pActor, uint32_t dwCode, const S_VECTOR4& vPosition) {
  if (dwCode > kHitCodeLast) return false;
  int32_t nActor = -1;
  if (pActor != nullptr) {
    if (pActor->m_bUnitType >= 67 && pActor->m_bUnitType <= 71) dwCode = kHitCodeBlunt;
    nActor = pActor->m_nOfficer;
  }
  IBattleSoundServices* pSound = GetBattleSoundServices();
  float vAt[4];
  ToArray(vPosition, vAt);
  return pSound != nullptr && pSound->PlayHitSound(dwCode, vAt, nActor, 1.0f);
}

// The object's number, kind, siege role and role are applied in that order, and a later rule
// overrides an earlier one. An object of kind 11 is first silenced, but with role 8 it still ends
// up with the metal code. A null object or one without a type keeps the caller's code.
bool CActionEffectManager::PlayStageHitSound(const void* pObject, uint32_t dwCode, const S_VECTOR4& vPosition) {
  if (dwCode > kHitCodeLast) return false;
  const S_OPL_TYPE* pType = pObject != nullptr ? m_pWorld->GetStageObjectType(pObject) : nullptr;
  const uint32_t dwNumber = pObject != nullptr ? m_pWorld->GetStageObjectNumber(pObject) : 0;
  const int32_t nKind = pType != nullptr ? pType->kind : 0;
  const int32_t nSubKind = pType != nullptr ? pType->siegeRole : 0;
  const int32_t nMaterial = pType != nullptr ? pType->role : 0;
  if (pType != nullptr && dwNumber >= 12 && dwNumber <= 16) dwCode = kHitCodeBlunt;
  switch (nKind) {
    case 1:
    case 2:
    case 6:
    case 16:
    case 20:
    case 21:
    case 23:
    case 24:
    case 25:
    case 26: dwCode = kHitCodeBlunt; break;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: dwCode = kHitCodeNone; break;
    default: break;
  }
  if (nSubKind >= 1 && nSubKind <= 7) dwCode = kHitCodeBlunt;
  if (nMaterial == 2 || nMaterial == 7) dwCode = kHitCodeBlunt;
  if (nMaterial == 8) dwCode = kHitCodeMetal;
  // Role 9 is refused outright, unlike the silenced kinds, which count as handled and return true.
  if (nMaterial == 9) return false;
  if (dwCode > kHitCodeLast) return true;
  IBattleSoundServices* pSound = GetBattleSoundServices();
  float vAt[4];
  ToArray(vPosition, vAt);
  if (pSound != nullptr) pSound->PlayHitSound(dwCode, vAt, -1, 1.0f);
  return true;
}

// The kind is tested before the role, so an object of kind 16 with role 8 still shows its effect.
// Roles 8 and 9 otherwise show nothing but return true; false is returned only when dwFlag is 0.
bool CActionEffectManager::SpawnHitImpactEffect(const void* pObject, uint32_t dwFlag, const S_VECTOR4& vPosition) {
  if (dwFlag == 0) return false;
  const S_OPL_TYPE* pType = pObject != nullptr ? m_pWorld->GetStageObjectType(pObject) : nullptr;
  uint32_t dwType = kEffectNormalImpact;
  if (pType != nullptr) {
    if (pType->kind == 16 || pType->kind == 25 || pType->kind == 26) {
      dwType = kEffectStageImpact;
    } else if (pType->role == 8 || pType->role == 9) {
      dwType = kEffectTypeNone;
    }
  }
  if (dwType != kEffectTypeNone) m_pWorld->PlayEffect(dwType, vPosition);
  return true;
}

// A code without its own case is used directly as the voice situation.
bool CActionEffectManager::PlayActionVoice(const CActData* pActor, uint32_t dwCode) {
  if (pActor == nullptr || dwCode > kVoiceCodeLast) return false;
  uint32_t dwSituation = dwCode;
  switch (dwCode) {
    case 0:
    case 1: {
      const uint32_t r = RandomInt(100);
      // Four calls in ten stay silent. For code 0, rolls 0 to 39 give situation 0 and 40 to 59
      // give 1; for code 1 the split is at 20, so situation 1 is twice as likely.
      if (r >= 60) return true;
      dwSituation = r < (dwCode == 0 ? 40u : 20u) ? 0 : 1;
      break;
    }
    case 4:
    case 5:
    case 6:
    case 7:
      // An actor without life gives the defeat cry whatever the code. Otherwise the parent's
      // current attack row picks the situation, and the code itself remains when there is no
      // parent, no row or no match.
      if (pActor->m_Life.m_fLife <= 0.0f) {
        dwSituation = kSituationDefeated;
      } else if (pActor->m_pParent != nullptr) {
        const S_ATTACK_ROW* pRow = m_pWorld->GetCurrentAttackRow(pActor->m_pParent);
        if (pRow != nullptr) dwSituation = SituationOfReaction(pRow->byAttackLevel, dwCode);
      }
      break;
    case 10:
      if ((pActor->m_dwActFlags & (kStateBitRavokA | kStateBitRavokB)) == 0) {
        dwSituation = RandomInt(100) < 50 ? 2 : 3;
      } else {
        dwSituation = 10;
      }
      break;
    default: break;
  }
  PlayVoice(pActor, dwSituation);
  return true;
}

// bQuiet drops only the opening effect and sound; the lasting kinds start either way.
bool CActionEffectManager::OnSpecialState(CActData* pActor, bool bQuiet) {
  if (pActor == nullptr) return false;
  if (!bQuiet) {
    const S_VECTOR4 vAt = ActorPosition(pActor);
    m_pWorld->PlayEffect(kEffectSpecialStart, vAt);
    if (IBattleSoundServices* pSound = GetBattleSoundServices()) {
      const float vPosition[4] = {vAt.x, vAt.y, vAt.z, 1.0f};
      pSound->PlayActionSound(kSoundSpecialStart, vPosition, pActor->m_nOfficer, 1.0f, nullptr);
    }
  }
  // The timer must be set before this call. Without it no glow is started, and the glow kinds
  // would end on their first update anyway.
  if (SpecialTimerA(pActor) <= 0.0f) return true;
  if (pActor->m_nSpecialMode == 0) {
    Start(40, pActor);
    // Kinds 44 and 43 exclude each other: skill 25 wins when the actor has both.
    if (pActor->HasSkill(25)) {
      Start(44, pActor);
    } else if (pActor->HasSkill(24)) {
      Start(43, pActor);
    }
  } else if (pActor->m_nSpecialMode == 1) {
    // Kind 47 is added to the glow on the next line, not chosen instead of it.
    if (pActor->HasSkill(30)) Start(47, pActor);
    Start(pActor->HasSkill(29) ? 46 : 45, pActor);
  }
  return true;
}

// The sound plays for every code; only code 6 also starts a lasting kind, and whether that start
// succeeds doesn't change the result.
bool CActionEffectManager::OnItemPickup(CActData* pActor, uint32_t dwCode) {
  if (pActor == nullptr || pActor->m_pModelObj == nullptr) return false;
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) pSound->PlaySoundEffect(kPickupSound, 1.0f, kPickupPriority);
  if (dwCode == kPickupLastingCode) Start(kPickupLastingKind, pActor);
  return true;
}

// The target must stand on a blocked area position at least 200 above the actor. The marker itself
// is placed at the actor.
bool CActionEffectManager::SpawnEffectAboveTarget(const CActData* pActor, const CActData* pTarget) {
  if (pActor == nullptr || pTarget == nullptr) return false;
  const float vTarget[4] = {pTarget->m_vPos[0], pTarget->m_vPos[1], pTarget->m_vPos[2], 1.0f};
  if (!m_pWorld->IsAreaPositionBlocked(vTarget)) return false;
  if (pTarget->m_vPos[1] - pActor->m_vPos[1] < kAboveTargetHeight) return false;
  const S_MOTION_ROW* pRow = m_pWorld->GetCurrentMotionRow(pActor);
  // The flag lifts the distance limit; a missing row counts as the flag being clear.
  if (pRow == nullptr || (pRow->adwFlags[0] & kRowFlagOnStageObject) == 0) {
    const float fX = pTarget->m_vPos[0] - pActor->m_vPos[0];
    const float fZ = pTarget->m_vPos[2] - pActor->m_vPos[2];
    // Measured on the ground plane only. Offsets of 600 and 800 give exactly 1000, which still
    // passes.
    if (std::sqrt(fX * fX + fZ * fZ) > kAboveTargetReach) return false;
  }
  m_pWorld->PlayEffect(kEffectAboveTarget, ActorPosition(pActor));
  return true;
}

}  // namespace Effect

// Tactic starts, resumes and the tactic actors' frame step and fires.
#include "actor/act_tactics.h"

#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/act_gauges.h"
#include "actor/core/act_placement_services.h"
#include "actor/scene/act_reserve.h"
#include "actor/core/act_snapshot.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/services/actor_effect_services.h"
#include "actor/bullets/bullet_world.h"
#include "actor/action/act_lookups.h"
#include "actor/kinds/act_data_ops.h"
#include "actor/motion/act_row_queries.h"
#include "actor/action/act_update_action.h"
#include "battle/core/battle_state.h"
#include "battle/rules/area_attrition.h"
#include "battle/services/battle_sound_services.h"
#include "battle/tables/param_tables.h"

// The pool's records are sized for the base class and the kinds are built in place inside them, so
// a kind may override Fire but may not add fields of its own.
static_assert(sizeof(CActTechVolley) == sizeof(CActTechBase));
static_assert(sizeof(CActTechFire) == sizeof(CActTechBase));
static_assert(sizeof(CActTechRock) == sizeof(CActTechBase));

namespace {

// Frames, indexed by tactic type. The entry for the charge counts too: StartTactic passes it to
// the officer action effects and to the effect timer, although no tactic actor is made.
constexpr float kTacticBaseDuration[kTacticTypeCount] = {600.0f, 900.0f, 600.0f, 300.0f, 300.0f};
constexpr uint32_t kTacticBlockFlag = 1u << 23;  // a player may not call a tactic now
constexpr uint32_t kTacticMarkFlag = 1u << 3;    // the faster-run mark of tactic type 0
constexpr uint32_t kTacticMotionRowFlag = 1u << 4;
constexpr uint32_t kTacticAttackRecordFlag = 0x2000;
constexpr float kTacticBoostRange = 2000.0f;
constexpr float kTacticRingInner = 100.0f;
constexpr float kTacticDropHeight = 500.0f;
constexpr uint32_t kTacticVoiceKind = 11;
constexpr int32_t kTacticVoiceSetLast = 53;
constexpr int32_t kTacticVoiceSetNone = 54;
constexpr int16_t kTacticOwnerNone = 150;

CActTechPool g_TacticOwnPool;
CActTechPool* g_pTacticActivePool = nullptr;

bool TacticIsPlayer(const CActData* pActor) {
  return (pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) != 0;
}

CActWorld* TacticWorld() {
  CActionMgr* pMgr = GetActiveActionMgr();
  return pMgr != nullptr ? pMgr->m_pActWorld : nullptr;
}

// The sound set of the actor's unit type (its officer entry's), or none.
int32_t TacticVoiceSet(const CActData* pActor) {
  // A missing battle state, an officer number outside the table, a unit type out of range or
  // absent type data ends in the same "none" set, so the caller has one case to handle.
  CBattleState* pState = GetActBattleState();
  if (pState == nullptr || pActor->m_nOfficer < 0 || pActor->m_nOfficer >= static_cast<int16_t>(kOfficerEntryCount)) {
    return kTacticVoiceSetNone;
  }
  const uint32_t dwType = pState->m_OfficerEntry[pActor->m_nOfficer].m_dwUnitType;
  if (dwType >= kUnitTypeCount) return kTacticVoiceSetNone;
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwType);
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordSoundSet] : kTacticVoiceSetNone;
}

// The handle is zeroed even when the sound has already ended, so that a later call cannot stop
// another sound through a stale handle.
void TacticStopSound(CActTechBase* pTech) {
  if (pTech->m_hSound != 0 && IsSEPlaying(pTech->m_hSound)) StopSE(pTech->m_hSound);
  pTech->m_hSound = 0;
}

// Both steps are needed: the cleared bit lets BuildRecord take the record again, and Remove takes
// it off the list that UpdateTactics walks. The object itself stays in its bytes until the record
// is rebuilt.
void TacticEnd(CActTechPool* pPool, CActTechBase* pTech) {
  pTech->m_bTechFlags = static_cast<uint8_t>(pTech->m_bTechFlags & ~kTechInUse);
  TacticStopSound(pTech);
  pPool->Remove(pTech);
}

void TacticStartTrails(CActData* pActor, float fDuration) {
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr || pMgr->m_pReserve == nullptr) return;
  if (pActor->HasSkill(28)) {
    pMgr->m_pReserve->StartBlink(pActor, 4, fDuration);
  } else if (pActor->HasSkill(27)) {
    pMgr->m_pReserve->StartBlink(pActor, 2, fDuration);
  }
}

// The type's tactic actor with the duration, appended to the list; nothing when all
// ten records are in use.
void TacticCreateActor(CActTechPool* pPool, CActData* pActor, uint32_t dwType, float fDuration) {
  // BuildRecord hands back a record that still counts as free. It becomes taken when the flags are
  // written below, so no second record may be asked for in between.
  CActTechBase* pTech = pPool->BuildRecord(dwType);
  if (pTech == nullptr) return;
  uint8_t bOptions = 0;
  auto skill = [pActor](uint32_t n) { return pActor->HasSkill(n); };
  switch (dwType) {
    case kTacticVolley:
      pTech->m_nShotFactor = 2;
      // Skill 37 halves the interval and also sets option bit 5. CActTechVolley::Fire reads that
      // bit to double its counts for the special arrows, which keeps their pace in frames
      // unchanged.
      pTech->m_fInterval = skill(37) ? 5.0f : 10.0f;
      pTech->m_fRadius = skill(36) ? 2000.0f : 1000.0f;
      if (skill(34)) bOptions |= 1u << 0;
      if (skill(35)) bOptions |= 1u << 1;
      if (skill(37)) bOptions |= 1u << 5;
      if (skill(38)) bOptions |= 1u << 2;
      if (skill(39)) bOptions |= 1u << 3;
      if (skill(40)) bOptions |= 1u << 4;
      break;
    case kTacticFire:
      pTech->m_nShotFactor = 1;
      // The stronger skill is asked first, so an actor with both 43 and 44 gets the values of 44:
      // a fire every 10 frames within 1500.
      pTech->m_fInterval = skill(44) ? 10.0f : (skill(43) ? 15.0f : 20.0f);
      pTech->m_fRadius = skill(44) ? 1500.0f : (skill(43) ? 1000.0f : 500.0f);
      bOptions = skill(42) ? 2 : (skill(41) ? 1 : 0);
      break;
    default:  // rock
      pTech->m_nShotFactor = 1;
      pTech->m_fInterval = 15.0f;
      pTech->m_fRadius = skill(48) ? 1500.0f : (skill(47) ? 1000.0f : 500.0f);
      bOptions = skill(46) ? 2 : (skill(45) ? 1 : 0);
      break;
  }
  pTech->m_fAge = 0.0f;
  // Zero makes the first fire due at the first UpdateTactics step rather than one interval later.
  pTech->m_fNextFire = 0.0f;
  pTech->m_fDuration = fDuration;
  pTech->m_nOwner = pActor->m_nOfficer;
  pTech->m_bTechFlags = static_cast<uint8_t>(bOptions | kTechInUse);
  pTech->m_bFireCount = 0;
  pTech->m_hSound = 0;
  pPool->Append(pTech);
  if (dwType == kTacticVolley) {
    // The handle is written straight into the record, so this has to come after m_hSound is zeroed
    // above.
    PlaySE3D(pActor->m_vPos, skill(37) ? 68u : 67u, 0, &pTech->m_hSound, 1.0f, 0.0f);
  }
}

// The hooks ask for the active pool on each call, so a pool set after registration is the one
// used.
void TacticStartHook(CActData* pActor) { StartTactic(GetActiveTechPool(), pActor); }
void TacticResumeHook(CActData* pActor, float fRemaining) { ResumeTactic(GetActiveTechPool(), pActor, fRemaining); }
void TacticStopHook(CActData* pActor) { StopTactic(GetActiveTechPool(), pActor); }

}  // namespace

CActTechPool::CActTechPool() {
  // Each record holds a live base object from the start, because GetRecord and IsInUse read the
  // records before any tactic has been built in them.
  for (S_RECORD& record : m_aRecord) new (record.abyBytes) CActTechBase();
}

CActTechPool::~CActTechPool() {
  // The list is emptied before the records it points into are destroyed.
  Clear();
  for (uint32_t i = 0; i < kTechRecordCount; ++i) GetRecord(i)->~CActTechBase();
}

// The old object is destroyed and the new kind built in the same bytes, which also resets the
// fields to their defaults. The in-use bit is left clear for the caller to set.
CActTechBase* CActTechPool::BuildRecord(uint32_t dwType) {
  if (dwType < kTacticVolley || dwType > kTacticRock) return nullptr;
  for (uint32_t i = 0; i < kTechRecordCount; ++i) {
    CActTechBase* pOld = GetRecord(i);
    if (pOld->IsInUse()) continue;
    pOld->~CActTechBase();
    void* pBytes = m_aRecord[i].abyBytes;
    switch (dwType) {
      case kTacticVolley:
        return new (pBytes) CActTechVolley();
      case kTacticFire:
        return new (pBytes) CActTechFire();
      default:
        return new (pBytes) CActTechRock();
    }
  }
  return nullptr;
}

void CActTechVolley::Fire(CActData* pOwner) {
  m_bFireCount = static_cast<uint8_t>(m_bFireCount + 1);
  const int32_t nShots = GetTacticShotCount(m_nShotFactor, m_fRadius);
  const bool bSlow = (m_bTechFlags & (1u << 5)) != 0;
  const uint32_t dwSideMask = pOwner->GetSideRecordValue(255);
  const float vDown[4] = {0.0f, -1.0f, 0.0f, 0.0f};
  const S_VECTOR4 vCentre{pOwner->m_vPos[0], pOwner->m_vPos[1], pOwner->m_vPos[2], pOwner->m_vPos[3]};
  for (int32_t i = 0; i < nShots; ++i) {
    S_VECTOR4 vPoint;
    RandomPointInRing(vCentre, kTacticRingInner, m_fRadius, &vPoint);
    const float vDrop[4] = {vPoint.x, pOwner->m_vPos[1] + kTacticDropHeight, vPoint.z, vPoint.w};
    uint32_t dwType = 240;
    // The count is raised before this test, so with a 10-frame interval the first arrow of the 6th
    // fire is type 3, 60 frames' worth of fires. With bit 5 the interval is 5 and the 12th fire is
    // needed, again 60 frames. The second arrow works the same way with 4 and 8, or 40 frames.
    if ((m_bTechFlags & (1u << 2)) != 0 && i == 0 && m_bFireCount % (bSlow ? 12 : 6) == 0) {
      dwType = 3;
    } else if ((m_bTechFlags & (1u << 3)) != 0 && i == 1 && m_bFireCount % (bSlow ? 8 : 4) == 0) {
      dwType = 241;
    }
    // Levels 0 to 2 belong to the plain arrow, type 240, with option bit 0 ahead of bit 1 and bit
    // 1 ahead of bit 4. The special arrows keep level 3.
    int32_t nLevel = 3;
    if (dwType == 240) {
      if ((m_bTechFlags & (1u << 0)) != 0) {
        nLevel = 0;
      } else if ((m_bTechFlags & (1u << 1)) != 0) {
        nLevel = 1;
      } else if ((m_bTechFlags & (1u << 4)) != 0) {
        nLevel = 2;
      }
    }
    FireOwnedBullet(dwType, pOwner->m_nOfficer, dwSideMask, nLevel, vDrop, vDown);
  }
  // The sound was started at the owner's place, so each fire moves it to where the owner stands
  // now, for as long as it is still playing.
  if (m_hSound != 0 && IsSEPlaying(m_hSound)) {
    const float vAt[4] = {pOwner->m_vPos[0], pOwner->m_vPos[1] + 100.0f, pOwner->m_vPos[2], pOwner->m_vPos[3]};
    MoveSE(m_hSound, vAt);
  }
}

void CActTechFire::Fire(CActData* pOwner) {
  const S_VECTOR4 vCentre{pOwner->m_vPos[0], pOwner->m_vPos[1], pOwner->m_vPos[2], pOwner->m_vPos[3]};
  S_VECTOR4 vPoint;
  RandomPointInRing(vCentre, kTacticRingInner, m_fRadius, &vPoint);
  const float vAt[4] = {vPoint.x, vPoint.y, vPoint.z, vPoint.w};
  const float vStill[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t dwType = 242;
  // TacticCreateActor stores 1 or 2 here, not both, so the order of the two tests does not matter.
  if ((m_bTechFlags & (1u << 0)) != 0) {
    dwType = 243;
  } else if ((m_bTechFlags & (1u << 1)) != 0) {
    dwType = 244;
  }
  FireGroundBullet(dwType, pOwner->m_nOfficer, &pOwner->m_bShipSlot, pOwner->GetSideRecordValue(255), vAt, vStill);
}

void CActTechRock::Fire(CActData* pOwner) {
  m_bFireCount = static_cast<uint8_t>(m_bFireCount + 1);
  const int32_t nShots = GetTacticShotCount(m_nShotFactor, m_fRadius);
  const uint8_t bOption = m_bTechFlags & 0x3;
  const int32_t nEvery = (bOption & 0x2) != 0 ? 10 : 6;
  const uint32_t dwSideMask = pOwner->GetSideRecordValue(255);
  const float vDown[4] = {0.0f, -1.0f, 0.0f, 0.0f};
  const S_VECTOR4 vCentre{pOwner->m_vPos[0], pOwner->m_vPos[1], pOwner->m_vPos[2], pOwner->m_vPos[3]};
  for (int32_t i = 0; i < nShots; ++i) {
    uint32_t dwType = kBulletTypeRockSmall;
    // The large rock's index moves on by one with each fire and wraps at nEvery. With option 1 and
    // 4 shots, fires 1, 2 and 3 have it at index 1, 2 and 3, fires 4 and 5 have none, and fire 6
    // has it at index 0.
    if (bOption != 0 && i == m_bFireCount % nEvery) dwType = (bOption & 0x2) != 0 ? 247u : 246u;
    // The rock's own radius keeps it clear of the owner.
    const float fRockRadius = dwType == 245 ? 50.0f : (dwType == 246 ? 100.0f : 150.0f);
    S_VECTOR4 vPoint;
    // The inner edge of the ring is twice the rock's radius: 200 for type 246 and 300 for type
    // 247.
    RandomPointInRing(vCentre, 2.0f * fRockRadius, m_fRadius, &vPoint);
    const float vDrop[4] = {vPoint.x, pOwner->m_vPos[1] + kTacticDropHeight, vPoint.z, vPoint.w};
    FireOwnedBullet(dwType, pOwner->m_nOfficer, dwSideMask, 3, vDrop, vDown);
  }
}

float GetTacticDuration(CActData* pActor, uint32_t dwType) {
  if (dwType >= kTacticTypeCount) return 0.0f;
  float fDuration = kTacticBaseDuration[dwType];
  // Skill 50 replaces skill 49 rather than adding to it: a volley's 600 frames become 1200 with 49
  // alone and 1800 with 50.
  if (pActor->HasSkill(50)) {
    fDuration *= 3.0f;
  } else if (pActor->HasSkill(49)) {
    fDuration *= 2.0f;
  }
  return fDuration;
}

void StartTactic(CActTechPool* pPool, CActData* pActor) {
  if (pPool == nullptr || pActor == nullptr || pActor->m_nSpecialMode >= kTacticTypeCount) return;
  const bool bPlayer = TacticIsPlayer(pActor);
  if (bPlayer) {
    if (pActor->m_cLevel < 1 || (pActor->m_dwActFlags & kTacticBlockFlag) != 0) return;
    // Either the current motion's row or the attack record may give leave; a player is turned away
    // only when both lack the flag.
    if (!TestMotionRowFlags(pActor, pActor->m_nMotion, kTacticMotionRowFlag, 0) &&
        !TestAttackRecordFlags(pActor, kTacticAttackRecordFlag, 0)) {
      return;
    }
  } else if (pActor->m_nActKind > kActKindOfficer) {
    return;
  }
  const uint32_t dwType = pActor->m_nSpecialMode;
  const float fDuration = GetTacticDuration(pActor, dwType);

  CBattleState* pState = GetActBattleState();
  if (pState != nullptr && pActor->m_nOfficer >= 0 && pActor->m_nOfficer < static_cast<int16_t>(kOfficerEntryCount)) {
    ApplyOfficerActionEffects(static_cast<uint32_t>(pActor->m_nOfficer), static_cast<uint32_t>(fDuration));
  }
  const int32_t nVoiceSet = TacticVoiceSet(pActor);
  const bool bSilentSet = nVoiceSet < 0 || nVoiceSet > kTacticVoiceSetLast;
  // Players speak whatever their set is. An officer without a player stays silent only when a
  // battle state exists and the set lies outside 0 to 53.
  if (bPlayer || !(pState != nullptr && pActor->m_nActKind <= kActKindOfficer && bSilentSet)) {
    PlayUnitVoice(static_cast<uint32_t>(nVoiceSet), kTacticVoiceKind, pActor->m_vPos);
  }
  pActor->SetVibration(60, 40, 200);

  switch (dwType) {
    case kTacticBoost:
      ApplyTacticBoost(pActor, fDuration);
      break;
    case kTacticCharge:
      pActor->ChargeGaugeUnlessSpecial(1000.0f);
      break;
    default:
      TacticCreateActor(pPool, pActor, dwType, fDuration);
      break;
  }
  FireTacticAuras(pActor);
  // Both values of the timer start at the full duration. This, the auras and the effect run for
  // every type, even when the pool had no free record for a tactic actor.
  pActor->m_aEffectTimer[kEffectTimerSpecial] = {fDuration, fDuration};
  if (IActorEffectServices* pEffects = GetActorEffectServices()) pEffects->PlayTacticStartEffect(pActor);
}

// Only the lasting part comes back: no voice, vibration, auras, start effect or officer effects
// run here. The negated test also turns away a NaN remainder.
void ResumeTactic(CActTechPool* pPool, CActData* pActor, float fRemaining) {
  if (pPool == nullptr || pActor == nullptr || !(fRemaining > 0.0f)) return;
  switch (pActor->m_nSpecialMode) {
    case kTacticBoost:
      TacticStartTrails(pActor, fRemaining);
      break;
    case kTacticCharge:
      pActor->ChargeGaugeUnlessSpecial(1000.0f);
      break;
    case kTacticVolley:
    case kTacticFire:
    case kTacticRock:
      TacticCreateActor(pPool, pActor, pActor->m_nSpecialMode, fRemaining);
      break;
    default:
      break;
  }
  pActor->m_bAttackFlags = static_cast<uint8_t>(pActor->m_bAttackFlags | (1u << 6));
}

void StopTactic(CActTechPool* pPool, CActData* pActor) {
  if (pPool == nullptr || pActor == nullptr || pActor->m_nOfficer < 0 || pActor->m_nOfficer == kTacticOwnerNone) return;
  for (CActTechBase* pTech : *pPool) {
    if (pTech->m_nOwner == pActor->m_nOfficer) {
      TacticEnd(pPool, pTech);
      // Returning at once matters, since TacticEnd has just taken an entry out of the list this
      // loop is walking. Only the first record of the owner is ended.
      return;
    }
  }
}

// Sound handles are dropped here without being stopped. ClearTactics is the one that stops them,
// so it has to come first if tactic sounds may still be playing.
void ResetTactics(CActTechPool* pPool) {
  if (pPool == nullptr) return;
  pPool->Clear();
  for (uint32_t i = 0; i < kTechRecordCount; ++i) {
    CActTechBase* pTech = pPool->GetRecord(i);
    pTech->m_fAge = pTech->m_fDuration = pTech->m_fNextFire = pTech->m_fInterval = pTech->m_fRadius = 0.0f;
    pTech->m_nShotFactor = 0;
    pTech->m_nOwner = kTacticOwnerNone;
    pTech->m_bTechFlags = 0;
    pTech->m_bFireCount = 0;
    pTech->m_hSound = 0;
  }
}

void ClearTactics(CActTechPool* pPool) {
  if (pPool == nullptr) return;
  pPool->Clear();
  // The list is already empty at this point, so the records themselves are searched by their
  // in-use bit.
  for (uint32_t i = 0; i < kTechRecordCount; ++i) {
    CActTechBase* pTech = pPool->GetRecord(i);
    if (!pTech->IsInUse()) continue;
    pTech->m_bTechFlags = static_cast<uint8_t>(pTech->m_bTechFlags & ~kTechInUse);
    TacticStopSound(pTech);
  }
}

void UpdateTactics(CActTechPool* pPool) {
  if (pPool == nullptr) return;
  const float fStep = GetActFrameStep();
  CActWorld* pWorld = TacticWorld();
  uint32_t i = 0;
  while (CActTechBase* pTech = (*pPool)[i]) {
    pTech->m_fAge += fStep;
    CActData* pOwner = pWorld != nullptr ? pWorld->FindActorByNumber(pTech->m_nOwner) : nullptr;
    // The end is tested before the fire, so nothing is fired on the frame that reaches the
    // duration. Without a world no owner is found and each tactic ends.
    if (pTech->m_fAge >= pTech->m_fDuration || pOwner == nullptr || pOwner->m_bActive == 0 ||
        pOwner->m_Life.m_fLife < 1.0f) {
      TacticEnd(pPool, pTech);  // the next record moves into slot i
      continue;
    }
    if (pTech->m_fAge >= pTech->m_fNextFire) {
      pTech->Fire(pOwner);
      // The interval is added to the due age, not to the present age, so the pace does not slip.
      // With a step of 3 and an interval of 10, fires come at ages 3, 12 and 21. At most one fire
      // happens per step.
      pTech->m_fNextFire += pTech->m_fInterval;
    }
    ++i;
  }
}

// The actor gets the mark and the trails; officers reached through skill 26 get the mark and its
// timer but no trails.
void ApplyTacticBoost(CActData* pActor, float fDuration) {
  pActor->m_dwActFlags |= kTacticMarkFlag;
  pActor->m_fMarkTimer = fDuration;
  TacticStartTrails(pActor, fDuration);
  if (!pActor->HasSkill(26)) return;
  CActWorld* pWorld = TacticWorld();
  if (pWorld == nullptr) return;
  const uint32_t dwSideMask = pActor->GetSideRecordValue(0);
  for (CActData* pOther : pWorld->m_ActorList) {
    if (pOther == pActor || pOther->m_nOfficer < 0 || pOther->m_nOfficer >= static_cast<int16_t>(kOfficerSlotCount)) {
      continue;
    }
    const uint32_t dwSide = pOther->GetSide(3);
    // A side of 32 or more cannot be shifted into the mask, so it is treated as not being in it
    // and the officer may receive the mark.
    if (dwSide < 32 && (dwSideMask & (1u << dwSide)) != 0) continue;
    const float fDx = pOther->m_vPos[0] - pActor->m_vPos[0];
    const float fDz = pOther->m_vPos[2] - pActor->m_vPos[2];
    // The two axis checks reject distant officers before the square root is taken. Height is
    // ignored.
    if (std::fabs(fDx) > kTacticBoostRange || std::fabs(fDz) > kTacticBoostRange ||
        std::sqrt(fDx * fDx + fDz * fDz) > kTacticBoostRange) {
      continue;
    }
    pOther->m_dwActFlags |= kTacticMarkFlag;
    pOther->m_fMarkTimer = fDuration;
  }
}

// There are three independent groups, so one start can fire up to three bullets. Within a pair the
// higher skill replaces the lower: with 51 and 52 only type 249 is fired.
void FireTacticAuras(CActData* pActor) {
  const float vAt[4] = {pActor->m_vPos[0], pActor->m_vPos[1] + 100.0f, pActor->m_vPos[2], pActor->m_vPos[3]};
  const float vStill[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const uint32_t dwSideMask = pActor->GetSideRecordValue(255);
  auto fire = [&](uint32_t dwType) {
    FireGroundBullet(dwType, pActor->m_nOfficer, &pActor->m_bShipSlot, dwSideMask, vAt, vStill);
  };
  if (pActor->HasSkill(52)) {
    fire(249);
  } else if (pActor->HasSkill(51)) {
    fire(248);
  }
  if (pActor->HasSkill(54)) {
    fire(251);
  } else if (pActor->HasSkill(53)) {
    fire(250);
  }
  if (pActor->HasSkill(55)) fire(252);
}

// Passing null goes back to the pool of this file, so GetActiveTechPool does not return null.
void SetActiveTechPool(CActTechPool* pPool) { g_pTacticActivePool = pPool; }

CActTechPool* GetActiveTechPool() { return g_pTacticActivePool != nullptr ? g_pTacticActivePool : &g_TacticOwnPool; }

void RegisterActorTacticHooks() {
  GetActUpdateHooks().pfnStartTactic = &TacticStartHook;
  SetActResumeTacticHook(&TacticResumeHook);
  SetActStopTacticHook(&TacticStopHook);
}

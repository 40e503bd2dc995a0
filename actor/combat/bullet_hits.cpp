// The bullet world's actor test: a bullet's hit volume against the bodies along the
// model world's chain, bullets turned back by a skilled attack or guard, and each hit
// delivered as a received attack.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/combat/actor_contacts.h"
#include "actor/combat/received_attack.h"
#include "actor/core/act_base.h"
#include "actor/core/act_placement_services.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/services/actor_ai_services.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"

namespace {

// Compared with a squared horizontal length, so anything shorter than about 0.00345 counts as
// having no direction.
constexpr float kBulletHitEpsilon = 0.0000119209f;
constexpr float kBulletHitPi = 3.14159265358979f;
constexpr uint32_t kBulletHitRecordOwnRow = 1u << 26;  // the shooter's record is the hit's
constexpr uint32_t kBulletHitLowRule = 1u << 22;
constexpr uint32_t kBulletHitLowOnlyRow = 1u << 20;     // motion flag word 0: only low hits land
constexpr uint32_t kBulletHitLowPartRow = 1u << 24;     // motion flag word 1
constexpr uint32_t kBulletHitGuardRow = 1u << 18;       // motion flag word 0
constexpr uint32_t kBulletHitGuardStance = 0x1800u;     // motion flag word 0
constexpr uint32_t kBulletHitSkillParry = 65;
constexpr uint32_t kBulletHitSkillGuard = 67;
constexpr float kBulletHitTimer = 600.0f;

// The bullet's hit volume as an upright cylinder (base point, height, radius).
void BulletHitVolume(const CBullet* b, S_BODY_SHAPE* pShape) {
  const S_BULLET_DATA_ROW* pRow = b->m_pData;
  const uint32_t dwFlags = pRow->dwFlags;
  float r = static_cast<float>(pRow->wRadius);
  // The age scales the radius alone; the half height further down is used as stored.
  if ((dwFlags & kBulletGrowing) != 0) r *= b->m_fAge;
  std::memset(pShape, 0, sizeof(*pShape));
  pShape->vCentre[0] = b->m_vPos[0];
  pShape->vCentre[2] = b->m_vPos[2];
  pShape->vCentre[3] = b->m_vPos[3];
  if (pRow->byShape == 0) {
    // The volume is described by its base point, so the centre is lowered by r: radius 50 at
    // height 120 spans 70 to 170.
    pShape->vCentre[1] = b->m_vPos[1] - r;
    pShape->fHeight = 2.0f * r;
    pShape->fHalfWidth = r;
    return;
  }
  float h = static_cast<float>(pRow->wHalfHeight);
  if (pRow->byShape == 1) {
    // A box turned by its yaw, taken by the cylinder around its turned extent.
    const float c = std::cos(b->m_fShapeYaw);
    const float s = std::sin(b->m_fShapeYaw);
    // Held in a temporary because the next line still needs the unturned r.
    const float fRadius = std::max(std::fabs(c * r), std::fabs(s * h));
    h = std::max(std::fabs(s * r), std::fabs(c * h));
    r = fRadius;
  }
  pShape->fHalfWidth = r;
  // In the air the position is the middle of the volume, on the ground it is the foot: with h =
  // 100 at height 20 the first spans -80 to 120, the second 20 to 120.
  if ((dwFlags & kBulletOnGround) == 0) {
    pShape->vCentre[1] = b->m_vPos[1] - h;
    pShape->fHeight = 2.0f * h;
  } else {
    pShape->vCentre[1] = b->m_vPos[1];
    pShape->fHeight = h;
  }
}

const S_MOTION_ROW* BulletHitMotionRow(const CActData* pActor) {
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  return pUnit != nullptr ? pUnit->GetMotionRow(pActor->m_nMotion) : nullptr;
}

// An attack motion with a used hit entry that lasts past the actor's motion speed.
bool BulletHitCanParry(CActData* pActor) {
  if (pActor->m_nMotion < kFirstAttackMotion || pActor->m_nMotion > 511) return false;
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  const S_ATTACK_ROW* pRow = pUnit != nullptr ? pUnit->GetAttackRow(pActor->m_nMotion) : nullptr;
  if (pRow == nullptr) return false;
  // One lasting entry is enough. An end of 0xff means open-ended and becomes 10000. The comparison
  // is strict: an end of 20 passes against a value of 12 but fails against 20.
  for (const S_HIT_ENTRY& entry : pRow->aHit) {
    if (entry.byVolumeKind == 0xff) continue;
    const float fEnd = entry.byEndFrame == 0xff ? 10000.0f : static_cast<float>(entry.byEndFrame);
    if (fEnd > pActor->m_fMotionSpeed) return true;
  }
  return false;
}

bool BulletHitCanGuard(const CActData* pActor) {
  const S_MOTION_ROW* pRow = BulletHitMotionRow(pActor);
  // Either bit of the stance mask will do, but the guard bit must be set along with it.
  return pRow != nullptr && (pRow->adwFlags[0] & kBulletHitGuardRow) != 0 &&
         (pRow->adwFlags[0] & kBulletHitGuardStance) != 0;
}

// The direction a turned-back bullet leaves in: back along the flight, else away from
// the deflector's centre, else one random bearing.
void BulletHitDeflectDirection(const CBullet* b, const CActData* pActor, const float (&vContact)[4], float fY,
                               float (&vDir)[4]) {
  vDir[0] = -b->m_vVelocity[0];
  vDir[1] = fY;
  vDir[2] = -b->m_vVelocity[2];
  vDir[3] = 0.0f;
  // A usable flight direction is returned unscaled, with fY as given; just the fallbacks below are
  // brought to length 1.
  if (vDir[0] * vDir[0] + vDir[2] * vDir[2] >= kBulletHitEpsilon) return;
  vDir[0] = vContact[0] - pActor->m_vPos[0];
  vDir[2] = vContact[2] - pActor->m_vPos[2];
  float fLength = std::sqrt(vDir[0] * vDir[0] + vDir[1] * vDir[1] + vDir[2] * vDir[2]);
  // Contact straight above or below the centre leaves no bearing either. The random one also drops
  // fY; a draw of 16384 gives a quarter turn, which is the direction (1, 0, 0).
  if (vDir[0] * vDir[0] + vDir[2] * vDir[2] < kBulletHitEpsilon) {
    const float fYaw = WrapActAngle(static_cast<float>(DrawRandom()) * 2.0f * kBulletHitPi / 65536.0f);
    vDir[0] = std::sin(fYaw);
    vDir[1] = 0.0f;
    vDir[2] = std::cos(fYaw);
    fLength = 1.0f;
  }
  if (fLength > 0.0f) {
    for (int i = 0; i < 3; ++i) vDir[i] /= fLength;
  }
}

// The chain's actors that may be hit at all: an entry of a body with an officer number.
CActData* BulletHitChainActor(CModelObj* pEntry) {
  // The kind is checked before the cast, since the owner may be read as an actor only for these
  // kinds. The number's range matters too: callers use it as an index into the officer entries and
  // the hit set.
  if (pEntry->m_pOwner == nullptr || pEntry->m_bKind > kEntryKindSiege) return nullptr;
  CActData* pActor = static_cast<CActData*>(pEntry->m_pOwner);
  return pActor->m_nOfficer >= 0 && pActor->m_nOfficer < kBulletActorCount ? pActor : nullptr;
}

}  // namespace

// Lists the chain's actors once so that several bullets can share the list and its body volumes.
// TestActorHits recognises the list by its two end pointers alone, so a change in the middle of
// the chain, or an actor that moves, goes unnoticed until this runs again.
void CBulletWorld::GatherHitCandidates(CModelObj* pFirst, CModelObj* pEnd) {
  S_HIT_CANDIDATES& c = m_Candidates;
  c.pFirst = pFirst;
  c.pEnd = pEnd;
  c.dwCount = 0;
  // Stays false until the whole chain has fitted. On overflow the early return leaves it so, and
  // TestActorHits walks the chain itself instead of missing the actors left over. Exactly
  // kCandidateCount actors still fit.
  c.bValid = false;
  for (CModelObj* pEntry = pFirst; pEntry != nullptr && pEntry != pEnd; pEntry = pEntry->m_pNext) {
    CActData* pActor = BulletHitChainActor(pEntry);
    if (pActor == nullptr) continue;
    if (c.dwCount == kCandidateCount) return;
    // Volumes are worked out on first use, by whichever bullet reaches the actor first.
    c.abBodyKnown[c.dwCount] = false;
    c.apActor[c.dwCount++] = pActor;
  }
  c.bValid = true;
}

// Returns true when the bullet has been ended by a hit or a deflection, which also stops the walk.
// False means it flies on, though a piercing bullet may have hit several actors by then.
bool CBulletWorld::TestActorHits(CBullet* b, CModelObj* pFirst, CModelObj* pEnd) {
  const S_BULLET_DATA_ROW* pData = b->m_pData;
  if (pData == nullptr) return false;
  const uint32_t dwFlags = pData->dwFlags;
  S_BODY_SHAPE volume;
  BulletHitVolume(b, &volume);

  const S_ATTACK_ROW* pRecord = &pData->attack;
  // The shooter's record replaces the bullet row's own attack only when it carries the flag for
  // it.
  if (b->m_pRecord != nullptr && (b->m_pRecord->adwFlags[0] & kBulletHitRecordOwnRow) != 0) pRecord = b->m_pRecord;
  const bool bLowRule = (pRecord->adwFlags[0] & kBulletHitLowRule) != 0;
  const int32_t nLevel = b->GetAttackLevel();
  const bool bOwned = b->m_nOwner >= 0 && b->m_nOwner < kBulletActorCount;
  // The shooter may be gone while its number is still valid, so later steps that need just the
  // number test bOwned and not this pointer.
  CActData* pShooter = bOwned ? FindLiveActorByNumber(static_cast<uint32_t>(b->m_nOwner)) : nullptr;
  CBattleState* pState = GetActBattleState();
  const bool bHideRiders = pState != nullptr && IsTimedStage22();
  S_HIT_CANDIDATES& cands = m_Candidates;
  const bool bListed = cands.bValid && cands.pFirst == pFirst && cands.pEnd == pEnd;

  // One actor of the walk; true when the bullet ended.
  auto visit = [&](CActData* pActor, S_BODY_SHAPE* pBody, bool* pbBodyKnown) -> bool {
    const int32_t nNumber = pActor->m_nOfficer;
    if (nNumber < 0 || nNumber >= kBulletActorCount) return false;
    // The tests before the hit are all questions without effects; the overlap, the one
    // that turns most actors away, is asked first, its cheapest part inline.
    if (!*pbBodyKnown) {
      std::memset(pBody, 0, sizeof(*pBody));
      pActor->GetBodyVolume(pBody);
      *pbBodyKnown = true;
    }
    // A square test around both radii: with 40 and 20 an offset of 59 on either axis goes on to
    // the exact test, while 60 is turned away. The negated form also rejects offsets that are not
    // numbers.
    const float fReach = pBody->fHalfWidth + volume.fHalfWidth;
    const float dx = volume.vCentre[0] - pBody->vCentre[0];
    const float dz = volume.vCentre[2] - pBody->vCentre[2];
    if (!(dx > -fReach && dx < fReach && dz > -fReach && dz < fReach)) return false;
    float vContact[4];
    if (!TestBodyOverlap(pBody, &volume, vContact)) return false;
    if (pActor->m_nActKind == kActKindReserveCopy) return false;
    if (bHideRiders && pActor->m_pMount != nullptr) return false;
    if (nNumber == b->m_nOwner) return false;
    // Set after a piercing hit, so one bullet strikes the same actor once.
    if (TestActorBit(nNumber, b->m_dwHitSet)) return false;
    if (IsQueuedEscapeMotion(pActor->m_nNextMotion)) return false;
    if (pState != nullptr) {
      // The mask has one bit per side: 2 lets the bullet hit side 1 alone. Sides from 3 up are
      // never hit, and without a battle state the side is not asked.
      const uint32_t dwSide = pState->m_OfficerEntry[nNumber].m_dwSide;
      if (dwSide >= 3 || (b->m_bSideMask & (1u << dwSide)) == 0) return false;
    }
    if ((pActor->m_dwActFlags & 0x10u) != 0) return false;
    const S_MOTION_ROW* pRow = BulletHitMotionRow(pActor);
    const bool bLowPart = pRow != nullptr && (pRow->adwFlags[1] & kBulletHitLowPartRow) != 0;
    // Such a motion is hit only if the attack has the low rule and the motion row has the low
    // part; an actor without a motion row passes.
    if (pRow != nullptr && (pRow->adwFlags[0] & kBulletHitLowOnlyRow) != 0 && !(bLowRule && bLowPart)) return false;


    if ((dwFlags & kBulletDeflectable) != 0) {
      const bool bParry = pActor->HasSkill(kBulletHitSkillParry) && BulletHitCanParry(pActor);
      // Guarding is considered only when parrying fails, and the choice sets the vertical part
      // below: 0 for a parry, -1 for a guard.
      const bool bGuard = !bParry && pActor->HasSkill(kBulletHitSkillGuard) && BulletHitCanGuard(pActor);
      if (bParry || bGuard) {
        S_BULLET_LAUNCH launch;
        launch.nOwner = nNumber;
        // The sides swap: a bullet that could hit side 0 alone (mask 1) comes back with 0xFE,
        // which allows sides 1 and 2.
        launch.dwSideMask = static_cast<uint8_t>(~b->m_bSideMask);
        // This points into the old bullet, so the new one must be fired before the old one is
        // ended.
        launch.pGroundKind = &b->m_bGroundKind;
        launch.pModel = b->m_pModel;
        launch.nNode = b->m_cNode;
        launch.bOwnerFlag = b->m_bOwnerFlag;
        launch.nAttackLevel = nLevel;
        std::memcpy(launch.vPos, b->m_vPos, sizeof(launch.vPos));
        // Both positions are the same, so the new flight starts without a stretch already
        // travelled.
        std::memcpy(launch.vPrevPos, b->m_vPos, sizeof(launch.vPrevPos));
        BulletHitDeflectDirection(b, pActor, vContact, bParry ? 0.0f : -1.0f, launch.vDir);
        // The speed comes from a different row than the type fired below.
        const S_BULLET_DATA_ROW* pSpeedRow = GetBulletData(kBulletTypeDeflectSpeed);
        launch.fSpeed = pSpeedRow != nullptr ? static_cast<float>(pSpeedRow->bySpeed) : 0.0f;
        FireBullet(this, kBulletTypeDeflected, launch);
        EndBullet(b, false);
        return true;
      }
    }

    // A low attack in the air must touch the lowest third: on a body 180 high, contact 70 above
    // the actor's position is ignored. The actor is not entered in the hit set, so a later test
    // may still hit.
    if (bLowRule && bLowPart && (dwFlags & kBulletOnGround) == 0 &&
        vContact[1] - pActor->m_vPos[1] > 0.333333f * pBody->fHeight) {
      return false;
    }

    // Both timers restart at 600 instead of adding up. They are set before the attack is applied,
    // so a frenzy begun by this hit is already running when the hit is worked out.
    if (b->m_wType == 248 || b->m_wType == 249) pActor->m_fFrenzyTimer = kBulletHitTimer;
    if (b->m_wType == 250 || b->m_wType == 251) pActor->m_fSlowTimer = kBulletHitTimer;

    float vOrigin[4];
    if (b->m_wType >= kBulletTypeArrowA && b->m_wType <= kBulletTypeArrowC) {
      // For these types the origin is placed one velocity behind the actor, so the hit comes from
      // along the flight and not from the bullet's exact position.
      for (int i = 0; i < 3; ++i) vOrigin[i] = pActor->m_vPos[i] - b->m_vVelocity[i];
      vOrigin[3] = pActor->m_vPos[3];
    } else {
      std::memcpy(vOrigin, b->m_vPos, sizeof(vOrigin));
    }
    CReceivedAttack attack(pShooter, pActor, pRecord, 0, vOrigin, b->m_wType, b->m_bFirstHit, nLevel, b->m_bOwnerFlag,
                           vContact);
    // The first-hit mark is used up only by a result of 1; after any other result the next actor
    // still gets it.
    if (attack.Apply() == 1) b->m_bFirstHit = 0;
    // A hit may move or turn any actor it touches: the volumes are worked out anew.
    *pbBodyKnown = false;
    // The whole list is cleared, as its volumes are shared with the actors still to come and with
    // later bullets.
    if (bListed) std::memset(cands.abBodyKnown, 0, sizeof(cands.abBodyKnown));

    if ((dwFlags & (kBulletDeflectable | kBulletHitsObjects)) == (kBulletDeflectable | kBulletHitsObjects) && bOwned) {
      if (IActorAiServices* pAi = GetActorAiServices()) {
        // The two calls take their numbers in opposite order: the victim first here, the shooter
        // first below.
        pAi->SetOfficerLastAttacker(static_cast<uint32_t>(nNumber), static_cast<uint32_t>(b->m_nOwner));
      }
      SetPlayerLastHitOfficer(&GetPlayerInfo(), static_cast<uint32_t>(b->m_nOwner), static_cast<uint32_t>(nNumber));
    }

    if ((dwFlags & kBulletPiercing) == 0) {
      EndBullet(b, false);
      return true;
    }
    // A count of 0 sets no limit. Starting from 3, the first two hits let the bullet through and
    // the third ends it.
    if (b->m_bPierce > 0 && --b->m_bPierce == 0) {
      EndBullet(b, false);
      return true;
    }
    SetActorBit(nNumber, b->m_dwHitSet);
    return false;
  };

  if (bListed) {
    for (uint32_t i = 0; i < cands.dwCount; ++i) {
      if (visit(cands.apActor[i], &cands.aBody[i], &cands.abBodyKnown[i])) return true;
    }
    return false;
  }
  // Without a matching list the chain is walked directly, with a fresh volume for each actor. Same
  // order and same tests, just without sharing.
  for (CModelObj* pEntry = pFirst; pEntry != nullptr && pEntry != pEnd; pEntry = pEntry->m_pNext) {
    CActData* pActor = BulletHitChainActor(pEntry);
    S_BODY_SHAPE body;
    bool bKnown = false;
    if (pActor != nullptr && visit(pActor, &body, &bKnown)) return true;
  }
  return false;
}

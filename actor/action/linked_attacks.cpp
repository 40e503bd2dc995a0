#include "actor/action/linked_attacks.h"

#include <cmath>
#include <cstdint>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_row_access.h"
#include "actor/action/actor_ground_query.h"
#include "engine/system/math_values.h"

namespace {

constexpr uint32_t kLinkFlags = kActFlagRider | kActFlagCarried | kActFlagLinkBit6;
// Motion-row bit of a motion in which the actor cannot be seized.
constexpr uint32_t kLinkRowImmune = 55;
// Attack-row bit of a link motion that makes the variant link.
constexpr uint32_t kLinkAttackVariant = 6;
// The wolf's pin, the motions a link ends in, and the clash motion.
constexpr int16_t kLinkThrowMotion = 330;
constexpr int16_t kLinkDownMotion = 278;
constexpr int16_t kLinkNeutralMotion = 0;
constexpr int16_t kLinkClashMotion = 416;
constexpr int16_t kLinkClashRecoilMotion = 124;
// The command value that counts a held actor's struggle presses.
constexpr uint32_t kLinkStruggleCounter = 2;
// Only humans other than kind 5 can be seized.
constexpr int32_t kLinkLastVictimKind = 6;
constexpr int32_t kLinkExcludedKind = 5;

void LinkStartNow(CActData* pActor, int16_t nMotion) {
  pActor->QueueMotion(nMotion, 0.0f, pActor->m_fMotionFrame, 0.0f, 1);
}

void LinkResetQueue(CActData* pActor) {
  ResetNextMotion(pActor);
  ResetSecondQueue(pActor);
}

// The victim's motion for the attacker's link motion m (from the attacker's rows); false
// when m has no attack row or the row names no real motion.
bool LinkVictimMotion(const CActData* pAttacker, int32_t nMotion, int16_t* pnVictim, bool* pbVariant) {
  const S_ATTACK_ROW* pRow = GetActAttackRow(pAttacker, nMotion);
  if (pRow == nullptr || pRow->wLinkMotion >= kMotionRowCount) return false;
  *pnVictim = static_cast<int16_t>(pRow->wLinkMotion);
  *pbVariant = TestRowBit(pRow->adwFlags, kLinkAttackVariant);
  return true;
}

bool CanBeLinked(const CActData* pVictim) {
  if (pVictim->m_nActKind < 0 || pVictim->m_nActKind > kLinkLastVictimKind ||
      pVictim->m_nActKind == kLinkExcludedKind) {
    return false;
  }
  const S_MOTION_ROW* pRow = GetActMotionRow(pVictim, pVictim->m_nMotion);
  return pRow == nullptr || !TestRowBit(pRow->adwFlags, kLinkRowImmune);
}

S_VECTOR4 LinkPosition(const CActData* pActor) {
  return S_VECTOR4{pActor->m_vPos[0], pActor->m_vPos[1], pActor->m_vPos[2], pActor->m_vPos[3]};
}

// The victim test both starters share; the bearing on success.
bool TestLinkVictim(CActData* pAttacker, CActData* pVictim, float fArc, int32_t nMotion, float* pfBearing) {
  if (pAttacker == nullptr || pVictim == nullptr || pAttacker == pVictim || !CanBeLinked(pVictim)) return false;
  int16_t nVictimMotion = 0;
  bool bVariant = false;
  if (!LinkVictimMotion(pAttacker, nMotion, &nVictimMotion, &bVariant)) return false;
  float fOffset = 0.0f;
  if (!TestLinkBearing(pAttacker, pVictim, fArc, pfBearing, &fOffset)) return false;
  return !IsLineBlocked(pAttacker, LinkPosition(pAttacker), LinkPosition(pVictim));
}

void ClearLink(CActData* pActor) {
  pActor->m_dwActFlags &= ~kLinkFlags;
  pActor->m_pParent = nullptr;
}

// The player's actor of the clash pair (the actor first), or null.
CActPlayer* ClashPlayer(CActData* pActor, CActData* pPartner) {
  for (CActData* p : {pActor, pPartner}) {
    if (p->GetOps() == &g_ActPlayerOps && p->IsPlayerControlled() != 0) return static_cast<CActPlayer*>(p);
  }
  return nullptr;
}

}  // namespace

bool TryLinkFollowUp(CActData* pAttacker, CActData* pVictim) {
  if (pAttacker == nullptr) return false;
  const int32_t nMotion = pAttacker->m_nMotion + 1;
  float fBearing = 0.0f;
  if (!TestLinkVictim(pAttacker, pVictim, kLinkFollowUpArc, nMotion, &fBearing)) return false;
  StartLinkedMotions(pAttacker, pVictim, static_cast<int16_t>(nMotion), fBearing, false);
  return true;
}

bool TryLinkThrow(CActData* pAttacker, CActData* pVictim) {
  float fBearing = 0.0f;
  if (!TestLinkVictim(pAttacker, pVictim, kLinkThrowArc, kLinkThrowMotion, &fBearing)) return false;
  StartLinkedMotions(pAttacker, pVictim, kLinkThrowMotion, fBearing, false);
  pVictim->m_anCounter[kLinkStruggleCounter] = 0;
  return true;
}

bool TestLinkBearing(const CActData* pAttacker, const CActData* pVictim, float fArc, float* pfBearing,
                     float* pfOffset) {
  const float fBearing = std::atan2(pVictim->m_vPos[0] - pAttacker->m_vPos[0], pVictim->m_vPos[2] - pAttacker->m_vPos[2]);
  const float fOffset = WrapActAngle(fBearing - pAttacker->m_fYaw);
  *pfBearing = fBearing;
  *pfOffset = fOffset;
  return std::fabs(fOffset) <= fArc * 0.5f;
}

bool IsLineBlocked(CActData* pActor, const S_VECTOR4& vFrom, const S_VECTOR4& vTo) {
  S_VECTOR4 vStop{};
  S_VECTOR4 vNormal{};
  uint8_t byKind = 0;
  bool bStopped = false;
  GetActorGroundQuery()->TestActorMoveSegment(pActor, vFrom, vTo, 0.0f, &vStop, &vNormal, &byKind, &bStopped);
  return bStopped;
}

void StartLinkedMotions(CActData* pAttacker, CActData* pVictim, int16_t nMotion, float fBearing, bool bImmediate) {
  int16_t nVictimMotion = 0;
  bool bVariant = false;
  if (pAttacker == nullptr || pVictim == nullptr || pAttacker == pVictim ||
      !LinkVictimMotion(pAttacker, nMotion, &nVictimMotion, &bVariant)) {
    return;
  }
  const float vAt[4] = {pAttacker->m_vPos[0], pAttacker->m_vPos[1], pAttacker->m_vPos[2], pAttacker->m_vPos[3]};
  pAttacker->WarpTo(vAt);
  pVictim->WarpTo(vAt);
  pAttacker->m_fYaw = WrapActAngle(fBearing);
  pVictim->m_fYaw = WrapActAngle(fBearing + zeb2::kPi);
  for (CActData* p : {pAttacker, pVictim}) {
    p->m_fTurnYawTarget = p->m_fTurnYawTime = 0.0f;
    p->m_fTurnPitchTarget = p->m_fTurnPitchTime = 0.0f;
  }
  // Old link flags go first: a stale victim flag on the attacker would hand its rows to
  // the victim.
  ClearLink(pAttacker);
  ClearLink(pVictim);
  pAttacker->m_pParent = pVictim;
  pVictim->m_pParent = pAttacker;
  const uint32_t dwVariant = bVariant ? kActFlagLinkBit6 : 0u;
  pAttacker->m_dwActFlags |= kActFlagRider | dwVariant;
  pVictim->m_dwActFlags |= kActFlagCarried | dwVariant;
  LinkResetQueue(pAttacker);
  LinkResetQueue(pVictim);
  if (bImmediate) {
    // The victim's motion is looked up in its partner's rows, which it now plays.
    ChangeMotion(pAttacker, nMotion, 0.0f, GetMotionFrameCount(pAttacker->GetUnitData()->GetRowMotion(nMotion)));
    ChangeMotion(pVictim, nVictimMotion, 0.0f,
                 GetMotionFrameCount(pVictim->GetUnitData()->GetRowMotion(nVictimMotion)));
  } else {
    pAttacker->QueueMotion(nMotion, 0.0f, pAttacker->m_fMotionFrame, 0.0f, 1);
    pVictim->QueueMotion(nVictimMotion, 0.0f, pVictim->m_fMotionFrame, 0.0f, 1);
  }
}

void ReleaseLink(CActData* pActor, bool bToNeutral) {
  if (pActor == nullptr) return;
  CActData* pPartner = pActor->m_pParent;
  constexpr uint32_t kLinked = kActFlagRider | kActFlagCarried;
  if (pPartner == nullptr || (pActor->m_dwActFlags & kLinked) == 0 || (pPartner->m_dwActFlags & kLinked) == 0) return;
  if (pActor->m_Life.m_fLife < 1.0f) {
    LinkStartNow(pActor, kLinkDownMotion);
  } else if (bToNeutral) {
    LinkStartNow(pActor, kLinkNeutralMotion);
  }
  LinkStartNow(pPartner, pPartner->m_Life.m_fLife < 1.0f ? kLinkDownMotion : kLinkNeutralMotion);
  // Neither keeps following the other's unit data or position once released, and the
  // next link starts clean. A partner held in another link keeps that one.
  if (pPartner->m_pParent == pActor) ClearLink(pPartner);
  ClearLink(pActor);
}

void EndClash(CActData* pActor, bool bToNeutral) {
  if (pActor == nullptr || pActor->m_nMotion != kLinkClashMotion || pActor->m_pParent == nullptr) return;
  CActPlayer* pPlayer = ClashPlayer(pActor, pActor->m_pParent);
  if (pPlayer == nullptr || pPlayer->m_Clash.bActive == 0) return;
  ReleaseClash(&pPlayer->m_Clash, pPlayer, bToNeutral);
}

void ReleaseClash(S_CLASH_RECORD* pRecord, CActData* pPlayer, bool bToNeutral) {
  if (pRecord == nullptr) return;
  const int16_t nMotion = bToNeutral ? kLinkNeutralMotion : kLinkClashRecoilMotion;
  if (pPlayer != nullptr) LinkStartNow(pPlayer, nMotion);
  CActData* pOpponent = pRecord->pOpponent;
  if (pOpponent != nullptr && pOpponent->m_bActive != 0) LinkStartNow(pOpponent, nMotion);
  *pRecord = S_CLASH_RECORD{};
}

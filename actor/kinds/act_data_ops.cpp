// The character layer's deactivation (weapons, mount, crew, afterimages, tactic and
// paired motion let go) and the movement layer's simple operations that the kinds'
// tables share. The slots that need nothing above the records (the motion setters that
// hand their values to the weapon actors, the stored speeds and positions, and the
// defaults the kinds replace) are with the records, in actor/core/act_base.cpp.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_reserve.h"
#include "actor/kinds/act_data_ops.h"
#include "actor/kinds/act_spawn.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/unit_motion_data.h"

namespace {
PFN_ACT_STOP_TACTIC g_pfnDataStopTactic = nullptr;
}  // namespace

void SetActStopTacticHook(PFN_ACT_STOP_TACTIC pfnStop) { g_pfnDataStopTactic = pfnStop; }

void CActData::DataDeactivate(CActBase* pActor) {
  CActData* pData = static_cast<CActData*>(pActor);
  CActWeapon* apWeapon[2] = {pData->m_pWeapon, pData->m_pWeapon2};
  pData->m_pWeapon = nullptr;
  pData->m_pWeapon2 = nullptr;
  for (CActWeapon* pWeapon : apWeapon) {
    if (pWeapon != nullptr) pWeapon->Deactivate();
  }
  if (pData->m_pMount != nullptr) pData->m_pMount->Deactivate();
  ReleaseCarriedGroup(pData);
  RemoveActorFromBlinkLists(pData);
  if (g_pfnDataStopTactic != nullptr) g_pfnDataStopTactic(pData);
  if (pData->m_pParent != nullptr && pData->m_nActKind != kActKindReserveCopy) {
    CActData* pParent = pData->m_pParent;
    if ((pData->m_dwActFlags & kActFlagRider) != 0) {
      pParent->m_dwActFlags &= ~(kActFlagCarried | kActFlagLinkBit6);
      pParent->m_pParent = nullptr;
    }
    EndPairedMotion(pData, pParent);
    if (pParent->m_pParent == pData) EndPairedMotion(pParent, pData);
  }
  pData->m_bActive = 0;
}

// The human and horse tables deactivate as the character layer does.
void CActHuman::HumanDeactivate(CActBase* pActor) { CActData::DataDeactivate(pActor); }
void CActHorse::HorseDeactivate(CActBase* pActor) { CActData::DataDeactivate(pActor); }

// --- the movement layer's simple operations --------------------------------------------------

float ActDataGetSpeedAScaled(CActBase* pActor) { return pActor->GetSpeedA() * (5.0f / 3.0f); }
float ActDataGetSpeedLimitA(CActBase*) { return 2.0f; }
float ActDataGetSpeedLimitB(CActBase*) { return 5.0f; }
float ActDataGetSpeedBAdjusted(CActBase* pActor) { return pActor->GetSpeedB(); }

void ActDataWarpTo(CActData* pActor, const float (&vPosition)[4]) {
  std::memcpy(pActor->m_vPos, vPosition, sizeof(pActor->m_vPos));
  std::memcpy(pActor->m_vAnchorPos, vPosition, sizeof(pActor->m_vAnchorPos));
  std::memcpy(pActor->m_vRootStart, vPosition, sizeof(pActor->m_vRootStart));
  std::memcpy(pActor->m_vPrevPos, vPosition, sizeof(pActor->m_vPrevPos));
}

bool ActDataHasUnitFlag13(CActData* pActor) {
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  const S_MOTION_ROW* pRow = pUnit != nullptr ? pUnit->GetMotionRow(pActor->m_nMotion) : nullptr;
  return pRow != nullptr && TestRowBit(pRow->adwFlags, 32 + 13);
}

float ActDataScaleSpeedBySlope(CActData* pActor, float fSpeed) {
  const float fSlope = pActor->m_fSlopeAngle;
  if (pActor->HasSkill(8) || fSlope == 0.0f || fSpeed == 0.0f) return fSpeed;
  const float fD = std::fabs(WrapActAngle(pActor->m_fSlopeDirection - pActor->m_fYaw));
  const float fCosT = std::cos(fSlope);
  const float fCosD = std::cos(fD);
  const float fSinD = std::sin(fD);
  const float fQ = fCosT * fCosT * fCosD * fCosD + fSinD * fSinD;
  // A wall-steep slope walked straight along leaves q at 0 up to rounding: keep the speed
  // there rather than dividing by (nearly) nothing.
  if (fD <= 1.57079632679f) return fQ > 1.1920929e-07f ? fSpeed / std::sqrt(fQ) : fSpeed;
  return fSpeed * fQ;
}

// --- Deactivate's helpers --------------------------------------------------------------------

namespace {
// The player actor among the two whose pair link is set, if either is one.
CActPlayer* FindPairedPlayer(CActData* pFirst, CActData* pSecond) {
  for (CActData* pActor : {pFirst, pSecond}) {
    if (pActor == nullptr || pActor->GetOps() != &g_ActPlayerOps) continue;
    if ((pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) == 0) continue;
    CActPlayer* pPlayer = static_cast<CActPlayer*>(pActor);
    if (pPlayer->m_pPairPartner != nullptr) return pPlayer;
  }
  return nullptr;
}

// Ends the current motion at its frame and switches to motion 0 at once.
void SwitchToIdle(CActData* pActor) { pActor->QueueMotion(0, 0.0f, pActor->m_fMotionFrame, 0.0f, 1); }
}  // namespace

void EndPairedMotion(CActData* pActor, CActData* pParent) {
  constexpr int16_t kPairedMotion = 416;
  if (pActor->m_nMotion != kPairedMotion) return;
  CActPlayer* pPlayer = FindPairedPlayer(pActor, pParent);
  if (pPlayer == nullptr) return;
  CActData* pPartner = pPlayer->m_pPairPartner;
  SwitchToIdle(pPlayer);
  if (pPartner != pPlayer) SwitchToIdle(pPartner);
  pPlayer->m_pPairPartner = nullptr;
  pPlayer->m_adwPairWord[0] = 0;
  pPlayer->m_adwPairWord[1] = 0;
  pPlayer->m_abPairFlag[0] = 0;
  pPlayer->m_abPairFlag[1] = 0;
}

void RemoveActorFromBlinkLists(CActData* pActor) {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  if (pMgr != nullptr && pMgr->m_pReserve != nullptr) pMgr->m_pReserve->StopBlink(pActor);
}

// The CActData operations that the actor core itself provides: the lifecycle, the
// motion setters that hand their values to the weapon actors, the stored speeds and
// positions, and the defaults the kinds replace.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_reserve.h"
#include "actor/kinds/act_data_ops.h"
#include "actor/core/action_mgr.h"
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

void CActData::DataStepPauseTimer(CActBase* pActor) {
  CActData* pData = static_cast<CActData*>(pActor);
  pData->m_fMotionPause -= pData->m_fMotionSpeed;
}

void CActData::DataSetDisplayFlag(CActBase* pActor, uint32_t dwIndex, uint8_t byValue) {
  CActData* pData = static_cast<CActData*>(pActor);
  CActBase::BaseSetDisplayFlag(pData, dwIndex, byValue);
  if (pData->m_pWeapon != nullptr) pData->m_pWeapon->SetDisplayFlag(dwIndex, byValue);
  if (pData->m_pWeapon2 != nullptr) pData->m_pWeapon2->SetDisplayFlag(dwIndex, byValue);
}

float CActData::DataGetSpeedA(CActBase* pActor) { return static_cast<CActData*>(pActor)->m_fSpeedA; }
float CActData::DataGetSpeedB(CActBase* pActor) { return static_cast<CActData*>(pActor)->m_fSpeedB; }
float CActData::DataGetSpeedC(CActBase* pActor) { return static_cast<CActData*>(pActor)->m_fSpeedC; }
float* CActData::DataGetPrevPosition(CActBase* pActor) { return static_cast<CActData*>(pActor)->m_vPrevPos; }
float* CActData::DataGetAnchorPosition(CActBase* pActor) { return static_cast<CActData*>(pActor)->m_vAnchorPos; }

void CActData::DataSetMotionSpeed(CActMotion* pActor, float fSpeed) {
  CActData* pData = static_cast<CActData*>(pActor);
  pData->m_fMotionSpeed = fSpeed;
  if (pData->m_pWeapon != nullptr) pData->m_pWeapon->SetMotionSpeed(fSpeed);
  if (pData->m_pWeapon2 != nullptr) pData->m_pWeapon2->SetMotionSpeed(fSpeed);
}

void CActData::DataResetMotionSpeed(CActMotion* pActor) { DataSetMotionSpeed(pActor, GetActFrameStep()); }

void CActData::DataSetMotionPause(CActMotion* pActor, float fPause) {
  CActData* pData = static_cast<CActData*>(pActor);
  pData->m_fMotionPause = fPause;
  if (pData->m_pWeapon != nullptr) pData->m_pWeapon->SetMotionPause(fPause);
  if (pData->m_pWeapon2 != nullptr) pData->m_pWeapon2->SetMotionPause(fPause);
}

void CActData::DataClearMotionPause(CActMotion* pActor) { DataSetMotionPause(pActor, 0.0f); }

void CActData::DataSetVibration(CActData*, uint32_t, uint32_t, uint32_t) {}
bool CActData::DataFalse(CActData*) { return false; }
bool CActData::DataTrue(CActData*) { return true; }
void CActData::DataNothing(CActData*) {}
S_ACT_NODE_OVERRIDE* CActData::DataNoKindParams(CActData*, uint32_t) { return nullptr; }
void CActData::DataGetCenterPosition(CActData*, float (&)[4]) {}
float CActData::DataZeroParam(CActData*) { return 0.0f; }
float CActData::DataZeroParamAt(CActData*, float) { return 0.0f; }
uint32_t CActData::DataZero(CActData*) { return 0; }
void CActData::DataGetBodyVolume(CActData*, S_BODY_SHAPE*) {}
bool CActData::DataStepIK(CActData*, S_POSE_OVERRIDES*) { return false; }
uint32_t CActData::DataGetPlayerIndex(CActData*) { return 2; }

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
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr != nullptr && pMgr->m_pReserve != nullptr) pMgr->m_pReserve->StopBlink(pActor);
}

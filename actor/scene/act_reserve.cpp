#include "actor/scene/act_reserve.h"

#include <cmath>
#include <new>
#include <type_traits>

#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/model_obj.h"
#include "actor/scene/act_model_world.h"
#include "view/core/view_set.h"

namespace {

// Afterimages are drawn faded in, at the copy's own level of detail.
constexpr float kBlinkDrawFade = 0.0f;
constexpr uint32_t kBlinkDrawMode = 0;
constexpr uint32_t kBlinkDrawA = 1;
constexpr uint32_t kBlinkDrawB = 1;
// The view test: trails between 100 and 10,000 from the eye are culled by the
// frustum; outside the frustum (or outside that band) only near ones are drawn.
constexpr float kBlinkCullNear = 100.0f;
constexpr float kBlinkCullFar = 10000.0f;
constexpr float kBlinkDrawAlways = 1000.0f;

CActModelWorld* GetModelWorld() {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  return pMgr != nullptr ? pMgr->m_pModelWorld : nullptr;
}

// Gives the copy's model object back to the model world.
void ReturnModelObject(CActData* pCopy) {
  if (pCopy == nullptr || pCopy->m_pModelObj == nullptr) return;
  if (CActModelWorld* pModels = GetModelWorld()) pModels->ReleaseActorModel(pCopy);
  pCopy->m_pModelObj = nullptr;
}

void ReturnModelObject(CActWeapon* pCopy) {
  if (pCopy == nullptr || pCopy->m_pModelObj == nullptr) return;
  if (CActModelWorld* pModels = GetModelWorld()) pModels->ReleaseModelObject(pCopy->m_pModelObj);
  pCopy->m_pModelObj = nullptr;
}

// Hands the model object of the older copy to the younger one (or drops the younger
// copy's link when the older has none), so that the object the model world bound to
// the drawn age stays at that age after the history moves.
template <class T>
void HandOverModel(T* pYounger, T* pOlder) {
  if (pYounger == nullptr) return;
  if (pOlder == nullptr) {
    pYounger->m_pModelObj = nullptr;
    return;
  }
  pYounger->m_pModelObj = pOlder->m_pModelObj;
  // A character's entry points back at its actor; a weapon's entry belongs to the
  // weapon's holder.
  if constexpr (std::is_base_of_v<CActData, T>) {
    if (pYounger->m_pModelObj != nullptr) pYounger->m_pModelObj->m_pOwner = pYounger;
  }
  pOlder->m_pModelObj = nullptr;
}

template <class T>
void CopyAllButTable(T* pCopy, const T& source) {
  const S_ACT_BASE_OPS* pOps = pCopy->GetOps();
  *pCopy = source;
  pCopy->SetOps(pOps);
}

}  // namespace

void CActBlinkTrail::Clear() {
  for (CActBlinkList*& p : m_apHistory) p = nullptr;
  for (CActBlinkList& record : m_aSnapshot) record.Clear();
  m_bActive = 0;
  m_cCount = 0;
  m_fElapsed = 0.0f;
  m_fDuration = 0.0f;
  m_pOwner = nullptr;
}

uint32_t CActBlinkTrail::HistoryLength() const {
  uint32_t n = 0;
  while (n < kBlinkSnapshotCount && m_apHistory[n] != nullptr) ++n;
  return n;
}

CActReserve::~CActReserve() {
  for (CActBlinkTrail& trail : m_aBlink) {
    if (trail.m_bActive != 0) EndTrail(trail);
  }
}

CActData* CActReserve::CreateKind(const CActData* pSource) {
  for (CActData& copy : m_aActorCopy) {
    if (copy.m_bActive != 0) continue;
    // Kind 5 stays a plain copy here, unlike in the officer slots.
    const int32_t nKind = pSource->m_nActKind;
    if (nKind == 5) return &copy;
    return BuildActKindInPlace(&copy, nKind);
  }
  return nullptr;
}

void CActReserve::ResetAll() {
  for (CActData& copy : m_aActorCopy) copy.Reset();
  for (CActWeapon& copy : m_aWeaponCopy) copy.Reset();
  for (CActHorse& copy : m_aHorseCopy) copy.Reset();
}

void CActReserve::DeactivateAll() {
  for (CActData& copy : m_aActorCopy) {
    if (copy.m_bActive != 0) copy.Deactivate();
  }
  for (CActWeapon& copy : m_aWeaponCopy) {
    if (copy.m_bActive != 0) copy.Deactivate();
  }
  for (CActHorse& copy : m_aHorseCopy) {
    if (copy.m_bActive != 0) copy.Deactivate();
  }
}

uint32_t CActReserve::FreeWeaponCopies() const {
  uint32_t n = 0;
  for (const CActWeapon& copy : m_aWeaponCopy) n += copy.m_bActive == 0 ? 1u : 0u;
  return n;
}

bool CActReserve::HasFreeHorseCopy() const {
  for (const CActHorse& copy : m_aHorseCopy) {
    if (copy.m_bActive == 0) return true;
  }
  return false;
}

CActWeapon* CActReserve::CopyWeapon(const CActWeapon* pSource) {
  for (CActWeapon& copy : m_aWeaponCopy) {
    if (copy.m_bActive != 0) continue;
    CopyAllButTable(&copy, *pSource);
    copy.m_pModelObj = nullptr;
    copy.m_dwOwnWord = 0;
    copy.m_bOwnFlag = 1;
    return &copy;
  }
  return nullptr;
}

CActHorse* CActReserve::CopyHorse(const CActHorse* pSource) {
  for (CActHorse& copy : m_aHorseCopy) {
    if (copy.m_bActive != 0) continue;
    CopyAllButTable(&copy, *pSource);
    copy.m_pModelObj = nullptr;
    copy.m_apModelRef[0] = copy.m_apModelRef[1] = nullptr;
    // The copy belongs to no rider group, list or owner of the source.
    copy.m_nOfficer = -1;
    copy.m_pParent = nullptr;
    copy.m_pCrew = nullptr;
    copy.m_pMount = nullptr;
    copy.m_pWeapon = copy.m_pWeapon2 = nullptr;
    return &copy;
  }
  return nullptr;
}

bool CActReserve::TakeSnapshot(CActBlinkList* pRecord, const CActData* pSource) {
  // A snapshot is whole or not taken: check every pool first, so that a full pool
  // never leaves half a snapshot or a copy that no record holds.
  uint32_t dwWeapons = 0;
  if (pSource->m_pWeapon != nullptr) ++dwWeapons;
  if (pSource->m_pWeapon2 != nullptr) ++dwWeapons;
  if (FreeWeaponCopies() < dwWeapons) return false;
  if (pSource->m_pMount != nullptr && !HasFreeHorseCopy()) return false;
  CActData* pCopy = CreateKind(pSource);
  if (pCopy == nullptr) return false;

  CopyAllButTable(pCopy, *pSource);
  pCopy->m_pModelObj = nullptr;
  pCopy->m_nActKind = kActKindReserveCopy;
  // Links that belong to the source alone: releasing the copy must not release the
  // source's crew, unlink its partner or end its special state and technique.
  pCopy->m_nOfficer = -1;
  pCopy->m_pParent = nullptr;
  pCopy->m_pCrew = nullptr;
  pCopy->m_dwActFlags &= ~(kActFlagPlayer1 | kActFlagPlayer2 | kActFlagRider | kActFlagCarried | kActFlagLinkBit6);
  pCopy->m_pCommandView = nullptr;
  pCopy->m_dwPlayerNumber = 2;
  pCopy->m_aEffectTimer[kEffectTimerSpecial] = S_ACT_EFFECT_TIMER{};
  pCopy->m_pWeapon = pCopy->m_pWeapon2 = nullptr;
  pCopy->m_pMount = nullptr;

  *pRecord = CActBlinkList{};
  pRecord->m_pActor = pCopy;
  const CActWeapon* apSourceWeapon[2] = {pSource->m_pWeapon, pSource->m_pWeapon2};
  CActWeapon** appCopyWeapon[2] = {&pCopy->m_pWeapon, &pCopy->m_pWeapon2};
  for (uint32_t i = 0; i < 2; ++i) {
    if (apSourceWeapon[i] == nullptr) continue;
    CActWeapon* pWeapon = CopyWeapon(apSourceWeapon[i]);
    pRecord->m_apWeapon[i] = pWeapon;
    *appCopyWeapon[i] = pWeapon;
  }
  if (pSource->m_pMount != nullptr) {
    CActHorse* pHorse = CopyHorse(pSource->m_pMount);
    pHorse->m_pRider = pCopy;
    pCopy->m_pMount = pHorse;
    pRecord->m_pHorse = pHorse;
  }
  return true;
}

void CActReserve::ReleaseSnapshot(CActBlinkList* pRecord) {
  CActData* pCopy = pRecord->m_pActor;
  if (pCopy != nullptr) {
    if (CActHorse* pHorse = pCopy->m_pMount) {
      ReturnModelObject(pHorse);
      pHorse->Deactivate();
      pCopy->m_pMount = nullptr;
    }
    for (CActWeapon* pWeapon : pRecord->m_apWeapon) ReturnModelObject(pWeapon);
    ReturnModelObject(pCopy);
    pCopy->Deactivate();
  }
  // A horse or weapon copy that its actor copy no longer points at.
  if (pRecord->m_pHorse != nullptr && pRecord->m_pHorse->m_bActive != 0) {
    ReturnModelObject(pRecord->m_pHorse);
    pRecord->m_pHorse->Deactivate();
  }
  for (CActWeapon* pWeapon : pRecord->m_apWeapon) {
    if (pWeapon != nullptr && pWeapon->m_bActive != 0) pWeapon->Deactivate();
  }
  pRecord->Clear();
}

void CActReserve::EndTrail(CActBlinkTrail& trail) {
  for (CActBlinkList& record : trail.m_aSnapshot) {
    if (record.m_pActor != nullptr || record.m_pHorse != nullptr || record.m_apWeapon[0] != nullptr ||
        record.m_apWeapon[1] != nullptr) {
      ReleaseSnapshot(&record);
    }
  }
  trail.Clear();
}

void CActReserve::StartBlink(CActData* pOwner, int32_t nCount, float fDuration) {
  if (pOwner == nullptr) return;
  for (CActBlinkTrail& trail : m_aBlink) {
    if (trail.m_bActive != 0) continue;
    trail.Clear();
    trail.m_bActive = 1;
    // 1 to 4 afterimages: the history holds four trails' worth at most.
    trail.m_cCount = static_cast<int8_t>(nCount < 1 ? 1 : (nCount > 4 ? 4 : nCount));
    trail.m_fDuration = fDuration;
    trail.m_pOwner = pOwner;
    trail.m_fElapsed = 0.0f;
    return;
  }
}

void CActReserve::StopBlink(const CActData* pActor) {
  for (CActBlinkTrail& trail : m_aBlink) {
    if (trail.m_bActive != 0 && trail.m_pOwner == pActor) EndTrail(trail);
  }
}

bool CActReserve::StepTrail(CActBlinkTrail& trail) {
  trail.m_fElapsed += GetActFrameStep();
  if (trail.m_fElapsed >= trail.m_fDuration) return true;
  CActData* pOwner = trail.m_pOwner;
  if (pOwner == nullptr || pOwner->m_bActive == 0 || pOwner->m_Life.m_fLife < 1.0f) return true;

  const uint32_t dwCount = static_cast<uint32_t>(trail.m_cCount);
  const uint32_t dwKept = dwCount * kBlinkSpacing;
  // Keep the model objects bound to the drawn ages with those ages.
  for (uint32_t i = 0; i < dwCount; ++i) {
    const uint32_t dwOld = kBlinkSpacing * i + kBlinkFirstAge;
    CActBlinkList* pOlder = trail.m_apHistory[dwOld];
    CActBlinkList* pYounger = trail.m_apHistory[dwOld - 1];
    if (pOlder == nullptr || pYounger == nullptr) continue;
    HandOverModel(pYounger->m_pActor, pOlder->m_pActor);
    HandOverModel(pYounger->m_apWeapon[0], pOlder->m_apWeapon[0]);
    HandOverModel(pYounger->m_apWeapon[1], pOlder->m_apWeapon[1]);
    CActHorse* pYoungHorse = pYounger->m_pHorse;
    CActHorse* pOldHorse = pOlder->m_pHorse;
    if (pYoungHorse != nullptr) {
      ReturnModelObject(pYoungHorse);
      if (pOldHorse != nullptr) {
        pYoungHorse->m_pModelObj = pOldHorse->m_pModelObj;
        if (pYoungHorse->m_pModelObj != nullptr) pYoungHorse->m_pModelObj->m_pOwner = pYoungHorse;
        for (uint32_t r = 0; r < 2; ++r) {
          pYoungHorse->m_apModelRef[r] = pOldHorse->m_apModelRef[r];
          pOldHorse->m_apModelRef[r] = nullptr;
        }
        pYoungHorse->m_pReins = pOldHorse->m_pReins;
        pOldHorse->m_pReins = nullptr;
        pOldHorse->m_pModelObj = nullptr;
      }
    } else if (pOldHorse != nullptr) {
      ReturnModelObject(pOldHorse);
    }
  }

  // The record for this frame's snapshot: the oldest kept one once the trail is full.
  const uint32_t dwLength = trail.HistoryLength();
  CActBlinkList* pRecord = nullptr;
  if (dwLength >= dwKept) {
    pRecord = trail.m_apHistory[dwKept - 1];
    ReleaseSnapshot(pRecord);
    // Entries past the kept ones stay null, so no record is listed twice.
    for (uint32_t i = dwKept - 1; i < kBlinkSnapshotCount; ++i) trail.m_apHistory[i] = nullptr;
  } else {
    for (CActBlinkList& record : trail.m_aSnapshot) {
      if (record.m_pActor == nullptr) {
        pRecord = &record;
        break;
      }
    }
  }
  if (pRecord == nullptr || !TakeSnapshot(pRecord, pOwner)) return false;
  for (uint32_t i = kBlinkSnapshotCount - 1; i > 0; --i) trail.m_apHistory[i] = trail.m_apHistory[i - 1];
  trail.m_apHistory[0] = pRecord;
  trail.m_apHistory[kBlinkSnapshotCount] = nullptr;
  return false;
}

void CActReserve::UpdateBlink() {
  for (CActBlinkTrail& trail : m_aBlink) {
    if (trail.m_bActive != 0 && StepTrail(trail)) EndTrail(trail);
  }
}

void CActReserve::ClearBlink() {
  for (CActBlinkTrail& trail : m_aBlink) {
    if (trail.m_bActive != 0) EndTrail(trail);
  }
  DeactivateAll();
}

void CActReserve::DrawBlink(uint32_t dwView, const float (&afPlanes)[24]) {
  CBattleViewSet* pSet = GetBattleViewSet();
  if (pSet == nullptr) return;
  const S_VECTOR4& eye = pSet->GetPlayerView(dwView)->m_vEye;
  const float vEye[3] = {eye.x, eye.y, eye.z};
  DrawBlink(dwView, vEye, afPlanes);
}

void CActReserve::DrawBlink(uint32_t dwView, const float (&vEye)[3], const float (&afPlanes)[24]) {
  CActModelWorld* pModels = GetModelWorld();
  if (pModels == nullptr) return;
  for (CActBlinkTrail& trail : m_aBlink) {
    if (trail.m_bActive == 0 || trail.m_pOwner == nullptr) continue;
    CActData* pOwner = trail.m_pOwner;
    const float dx = pOwner->m_vPos[0] - vEye[0];
    const float dy = pOwner->m_vPos[1] - vEye[1];
    const float dz = pOwner->m_vPos[2] - vEye[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    bool bDraw = d < kBlinkDrawAlways;
    if (d >= kBlinkCullNear && d <= kBlinkCullFar) {
      CActData* pBody = pOwner->m_pMount != nullptr ? static_cast<CActData*>(pOwner->m_pMount) : pOwner;
      const float r = pBody->GetBodyParamA();
      bool bInside = true;
      for (uint32_t p = 0; p < 6 && bInside; ++p) {
        const float* pl = &afPlanes[p * 4];
        bInside = pl[0] * pBody->m_vPos[0] + pl[1] * pBody->m_vPos[1] + pl[2] * pBody->m_vPos[2] + pl[3] >= -r;
      }
      bDraw = bDraw || bInside;
    }
    if (!bDraw) continue;
    const uint32_t dwCount = static_cast<uint32_t>(trail.m_cCount);
    for (uint32_t i = 0; i < dwCount; ++i) {
      const CActBlinkList* pRecord = trail.m_apHistory[kBlinkSpacing * i + kBlinkFirstAge];
      if (pRecord == nullptr || pRecord->m_pActor == nullptr) continue;
      pModels->DrawActorCopy(pRecord->m_pActor, dwView, kBlinkDrawFade, kBlinkDrawMode, kBlinkDrawA, kBlinkDrawB);
    }
  }
}

CActData* CActReserve::FindBlinkOwner(const CActData* pCopy) const {
  if (pCopy == nullptr) return nullptr;
  for (const CActBlinkTrail& trail : m_aBlink) {
    if (trail.m_bActive == 0) continue;
    const uint32_t dwRecords = static_cast<uint32_t>(trail.m_cCount) * kBlinkSpacing;
    for (uint32_t i = 0; i < dwRecords && i < kBlinkSnapshotCount; ++i) {
      if (trail.m_aSnapshot[i].m_pActor == pCopy) return trail.m_pOwner;
    }
  }
  return nullptr;
}

#include "actor/hud_actor_services_impl.h"

#include "actor/core/act_world.h"
#include "actor/core/model_obj.h"
#include "view/core/camera_math.h"

static_assert(kOfficerSlotCount == kHudNoOfficerEntry, "officer actors are numbered as the officer entries");

namespace {

CHudActorServices g_HudActorServices;
constexpr int32_t kHudHeadNode = 22;

}  // namespace

uint32_t CHudActorServices::GetActorOfficerEntry(uint32_t dwActor) {
  if (dwActor >= kOfficerSlotCount || FindLiveActorByNumber(dwActor) == nullptr) return kHudNoOfficerEntry;
  return dwActor;
}

bool CHudActorServices::GetActorLife(uint32_t dwActor, S_HUD_LIFE* pLife) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  if (pActor == nullptr) return false;
  if (pLife != nullptr) *pLife = S_HUD_LIFE{pActor->m_Life.m_fLifeMax, pActor->m_Life.m_fLife, pActor->m_Life.m_fLifePrev};
  return true;
}

bool CHudActorServices::IsActorActive(uint32_t dwActor) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  return pActor != nullptr && pActor->m_bActive != 0;
}

uint32_t CHudActorServices::GetActorStateNumber(uint32_t dwActor) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  return pActor != nullptr ? pActor->m_dwStateClass : kHudNoActorState;
}

bool CHudActorServices::IsActorModelVisible(uint32_t dwActor) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  return pActor != nullptr && pActor->m_pModelObj != nullptr && pActor->m_pModelObj->IsVisible();
}

bool CHudActorServices::GetActorHeadPoint(uint32_t dwActor, S_VECTOR4* pvHead) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  if (pActor == nullptr || pActor->m_pModelObj == nullptr) return false;
  const S_MATRIX44* pNode = GetModelNodeMatrix(&pActor->m_pModelObj->m_Model, kHudHeadNode);
  if (pNode == nullptr) return false;
  if (pvHead != nullptr) *pvHead = S_VECTOR4{pNode->m[12], pNode->m[13], pNode->m[14], 1.0f};
  return true;
}

void RegisterHudActorServicesImpl() { RegisterHudActorServices(&g_HudActorServices); }

#include "actor/hud_actor_services_impl.h"

#include "actor/core/act_world.h"
#include "actor/core/model_obj.h"
#include "actor/view_actor_services_impl.h"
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

bool CHudActorServices::GetPlayerHudState(uint32_t dwPlayer, S_HUD_PLAYER_STATE* pState) {
  const CActData* pActor = FindLivePlayerActor(dwPlayer);
  if (pActor == nullptr || pState == nullptr) return false;
  const CActPlayer& player = *static_cast<const CActPlayer*>(pActor);
  S_HUD_PLAYER_STATE s;
  s.m_fLifeMax = player.m_Life.m_fLifeMax;
  s.m_fLife = player.m_Life.m_fLife;
  s.m_fGaugeMax = player.m_fRavokGaugeMax;
  s.m_fGauge = player.m_fRavokGauge;
  s.m_fLevelGauge = player.m_Charge.m_fChargeGauge;
  s.m_nLevel = player.m_Charge.m_cCharge;
  static_assert(kHudTimedEffects == kEffectTimerSpecial, "the HUD shows the timers before the special one");
  for (uint32_t i = 0; i < kHudTimedEffects; ++i) {
    s.m_afEffectDuration[i] = player.m_aEffectTimer[i].fTime;
    s.m_afEffectRemaining[i] = player.m_aEffectTimer[i].fValue;
  }
  s.m_fSpecialDuration = player.m_aEffectTimer[kEffectTimerSpecial].fTime;
  s.m_fSpecialRemaining = player.m_aEffectTimer[kEffectTimerSpecial].fValue;
  s.m_nSpecialState = static_cast<int32_t>(player.m_nSpecialMode);
  s.m_nStockSlots = player.m_cLevelMax;
  s.m_nStocks = player.m_cLevel;
  s.m_nHitCount = player.m_Charge.m_nComboCount;
  s.m_dwCharacter = player.m_bCharacter;
  *pState = s;
  return true;
}

void RegisterHudActorServicesImpl() { RegisterHudActorServices(&g_HudActorServices); }

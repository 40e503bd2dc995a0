#include "actor/core/action_mgr.h"

#include <cstring>

#include "actor/core/act_base.h"
#include "actor/core/act_model_world.h"

namespace {
CActionMgr* g_pBattleActionMgr = nullptr;
CActionMgr* g_pInterfaceActionMgr = nullptr;
CBattleState* g_pActBattleState = nullptr;
float g_fActFrameStep = 1.0f;
bool g_bActBattleRunning = false;
}  // namespace

CActionMgr* GetActiveActionMgr() { return g_pBattleActionMgr != nullptr ? g_pBattleActionMgr : g_pInterfaceActionMgr; }
void SetBattleActionMgr(CActionMgr* pMgr) { g_pBattleActionMgr = pMgr; }
void SetInterfaceActionMgr(CActionMgr* pMgr) { g_pInterfaceActionMgr = pMgr; }

CBattleState* GetActBattleState() { return g_pActBattleState; }
void SetActBattleState(CBattleState* pState) { g_pActBattleState = pState; }

float GetActFrameStep() { return g_fActFrameStep; }
void SetActFrameStep(float fStep) { g_fActFrameStep = fStep; }

bool IsActBattleRunning() { return g_bActBattleRunning; }
void SetActBattleRunning(bool bRunning) { g_bActBattleRunning = bRunning; }

void CActionMgr::ClearCarriedGroups() {
  for (S_CARRIED_GROUP& group : m_aCrewGroups) group = {};
}

void ReleaseCarriedGroup(CActData* pActor) {
  S_CARRIED_GROUP* pGroup = pActor->m_pCrew;
  if (pGroup == nullptr) return;
  pActor->m_pCrew = nullptr;
  CActionMgr* pMgr = GetActiveActionMgr();
  CActModelWorld* pModels = pMgr != nullptr ? pMgr->m_pModelWorld : nullptr;
  const int16_t nCount = pGroup->nCount < 0 ? 0 : (pGroup->nCount > 4 ? 4 : pGroup->nCount);
  for (int16_t i = 0; i < nCount; ++i) {
    CActData* pMember = pGroup->apMember[i];
    pGroup->apMember[i] = nullptr;
    // A member that is the carrier itself would come back here without end.
    if (pMember == nullptr || pMember == pActor) continue;
    if (pModels != nullptr) pModels->ReleaseActorModel(pMember);
    if (pMember->m_bActive != 0) pMember->Deactivate();
  }
  *pGroup = {};
}

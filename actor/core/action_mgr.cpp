/*
 * Keeps the global links and switches that actor code reads through plain getters and setters, and
 * empties a manager's carried groups. The pointers are only stored, so whoever sets one also
 * clears it.
 */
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

// Clearing the battle manager brings the interface one back without setting it again.
CActionMgr* GetActiveActionMgr() { return g_pBattleActionMgr != nullptr ? g_pBattleActionMgr : g_pInterfaceActionMgr; }
void SetBattleActionMgr(CActionMgr* pMgr) { g_pBattleActionMgr = pMgr; }
void SetInterfaceActionMgr(CActionMgr* pMgr) { g_pInterfaceActionMgr = pMgr; }

CBattleState* GetActBattleState() { return g_pActBattleState; }
void SetActBattleState(CBattleState* pState) { g_pActBattleState = pState; }

float GetActFrameStep() { return g_fActFrameStep; }
void SetActFrameStep(float fStep) { g_fActFrameStep = fStep; }

bool IsActBattleRunning() { return g_bActBattleRunning; }
void SetActBattleRunning(bool bRunning) { g_bActBattleRunning = bRunning; }

// Only the records are emptied; the member actors themselves are not touched.
void CActionMgr::ClearCarriedGroups() {
  for (S_CARRIED_GROUP& group : m_aCrewGroups) group = {};
}

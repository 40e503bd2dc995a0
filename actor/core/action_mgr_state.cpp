/*
 * Holds the state that the actor code shares through file-level variables with plain getters and
 * setters, and works the carried groups and area markers inside the manager. The setters only
 * store a pointer and free nothing, so a manager or battle state has to be unset here before it is
 * destroyed. The area markers form a fixed pool in which bActive alone tells a used slot from a
 * free one.
 */
#include "actor/core/action_mgr_state.h"

#include <cstring>

#include "actor/core/act_base.h"

namespace {
CActionMgrState* g_pBattleActionMgr = nullptr;
CActionMgrState* g_pInterfaceActionMgr = nullptr;
CBattleState* g_pActBattleState = nullptr;
float g_fActFrameStep = 1.0f;
bool g_bActBattleRunning = false;
}  // namespace

CActionMgrState* GetActiveActionMgrState() {
  return g_pBattleActionMgr != nullptr ? g_pBattleActionMgr : g_pInterfaceActionMgr;
}
void SetBattleActionMgrState(CActionMgrState* pMgr) { g_pBattleActionMgr = pMgr; }
void SetInterfaceActionMgrState(CActionMgrState* pMgr) { g_pInterfaceActionMgr = pMgr; }

uint32_t GetActorPlayerIndex(const CActData* pActor) {
  // Player 0's bit is tested first, so an actor carrying both flags counts as 0.
  if ((pActor->m_dwActFlags & kActFlagPlayer1) != 0) return 0;
  if ((pActor->m_dwActFlags & kActFlagPlayer2) != 0) return 1;
  return 2;
}

CBattleState* GetActBattleState() { return g_pActBattleState; }
void SetActBattleState(CBattleState* pState) { g_pActBattleState = pState; }

float GetActFrameStep() { return g_fActFrameStep; }
void SetActFrameStep(float fStep) { g_fActFrameStep = fStep; }

bool IsActBattleRunning() { return g_bActBattleRunning; }
void SetActBattleRunning(bool bRunning) { g_bActBattleRunning = bRunning; }

void CActionMgrState::ClearCarriedGroups() {
  for (S_CARRIED_GROUP& group : m_aCrewGroups) group = {};
}

void CActionMgrState::ClearAreaMarkers() {
  for (S_AREA_MARKER& marker : m_aAreaMarkers) marker.bActive = 0;
}

void CActionMgrState::AddAreaMarker(const float (&vPos)[4], float fAngle, uint8_t bId, uint8_t bKind) {
  // One marker per id: a gimmick that places its zone again leaves the first in place.
  for (const S_AREA_MARKER& marker : m_aAreaMarkers) {
    if (marker.bActive != 0 && marker.bId == bId) return;
  }
  // The id search above has to cover the whole array first: with slot 0 free and the id active in
  // slot 3, a single pass would add a duplicate.
  for (S_AREA_MARKER& marker : m_aAreaMarkers) {
    if (marker.bActive != 0) continue;
    std::memcpy(marker.vPos, vPos, sizeof(marker.vPos));
    marker.fAngle = fAngle;
    marker.bId = bId;
    marker.bKind = bKind;
    marker.bActive = 1;
    return;
  }
}

void CActionMgrState::RemoveAreaMarker(uint8_t bId) {
  for (S_AREA_MARKER& marker : m_aAreaMarkers) {
    if (marker.bActive != 0 && marker.bId == bId) marker.bActive = 0;
  }
}
